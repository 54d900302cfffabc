#include "records/ui/TypedDateEdit.h"

#include "common/Namespaces.h"
#include "records/FormulaText.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace tess::records::ui {

namespace {
// Characters a typed date may hold: digits, the usual separators and the Chinese date marks.
bool isDateChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'/' || c == u'.' || c == u' ' || c == u'年' ||
           c == u'月' || c == u'日';
}

bool isTypedText(const QKeyEvent* event) {
    const QString text = event->text();
    return !text.isEmpty() && text.at(0).isPrint() &&
           !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
} // namespace

TypedDateEdit::TypedDateEdit(QWidget* parent) : QDateEdit(parent) {
    lineEdit()->installEventFilter(this);
}

void TypedDateEdit::setTyping(bool typing) {
    m_typing = typing;
    // The date editor follows every change of its text and puts its date back into a text it
    // cannot read; typed text is left alone until the edit ends.
    lineEdit()->blockSignals(typing);
}

void TypedDateEdit::startEditing(const QString& pattern) {
    m_pattern = pattern;
    setTyping(false);
    m_starting = true;
    lineEdit()->selectAll();
}

void TypedDateEdit::focusInEvent(QFocusEvent* event) {
    QDateEdit::focusInEvent(event);
    // The date editor selects its first part on focus; a fresh edit offers the whole date.
    if (m_starting)
        lineEdit()->selectAll();
}

void TypedDateEdit::focusOutEvent(QFocusEvent* event) {
    if (m_typing) {
        // A message or a menu taking the focus for a moment leaves the typed text as it is.
        if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason) {
            QWidget::focusOutEvent(event);
            return;
        }
        // Leaving the editor: typed text that names no date is given up (the window has said
        // so already) and the editor shows its date again.
        if (!settleTyping())
            setTyping(false);
    }
    QDateEdit::focusOutEvent(event);
}

std::optional<QDate> TypedDateEdit::chosenDate() const {
    if (!m_typing)
        return date();
    return ReadTypedDate(lineEdit()->text(), m_pattern);
}

QValidator::State TypedDateEdit::validate(QString& input, int& pos) const {
    if (!m_typing)
        return QDateEdit::validate(input, pos);
    // While typing, any text made of date characters stands; it is read when the edit ends.
    for (QChar c : input)
        if (!isDateChar(c))
            return QValidator::Invalid;
    return QValidator::Intermediate;
}

bool TypedDateEdit::settleTyping() {
    if (!m_typing)
        return true;
    const std::optional<QDate> typed = chosenDate();
    if (!typed)
        return false;
    setTyping(false);
    setDate(*typed);
    return true;
}

void TypedDateEdit::keyPressEvent(QKeyEvent* event) {
    if (m_forwarding) {
        // Passed back up from the text field: not ours to handle.
        event->ignore();
        return;
    }
    m_starting = false;
    QLineEdit* edit = lineEdit();
    const bool allSelected = edit->hasSelectedText() && edit->selectedText() == edit->text();
    const bool erases = event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete;
    if (!m_typing && allSelected && (isTypedText(event) || erases)) {
        // The selected date is replaced by what is typed; erasing it starts an empty text.
        setTyping(true);
        edit->clear();
        if (erases)
            return;
    }
    if (!m_typing) {
        QDateEdit::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // Stepping works on a date: a typed one first becomes the editor's.
        if (settleTyping())
            QDateEdit::keyPressEvent(event);
        return;
    default:
        break;
    }
    // While typing, the text is edited as plain text, without jumps between the date's parts.
    m_forwarding = true;
    QApplication::sendEvent(edit, event);
    m_forwarding = false;
}

bool TypedDateEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonPress) {
        m_starting = false;
        // A click into typed text that names a date shows that date, with its parts.
        settleTyping();
    } else if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease && !m_typing &&
               static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // The part clicked into is selected, so that typing replaces it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!m_typing && !lineEdit()->hasSelectedText())
                    setSelectedSection(currentSection());
            },
            Qt::QueuedConnection);
    }
    return QDateEdit::eventFilter(watched, event);
}

} // namespace tess::records::ui
