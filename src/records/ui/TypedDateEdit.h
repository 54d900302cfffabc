#pragma once

#include "common/Namespaces.h"

#include <QDateEdit>
#include <optional>

namespace tess::records::ui {

// The record editor's date editor. It opens with its whole text selected: typing then replaces
// the date with free text (the field's layout or a usual form such as 2024-5-6, read by
// ReadTypedDate when the edit ends). A click into the year, month or day selects that part, so
// digits typed there replace it and the next part is selected once it is complete; the arrow
// keys and the calendar work as in any date editor.
class TypedDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TypedDateEdit(QWidget* parent = nullptr);

    // Starts an edit of a field with this date pattern (FormatDateText's letters), which typed
    // text is read with first: nothing typed yet, the whole text selected once shown.
    void startEditing(const QString& pattern);
    // The date the editor holds: the chosen one, or the one the typed text names; nullopt when
    // the typed text is no date.
    std::optional<QDate> chosenDate() const;
    // True while the text is the clerk's own typing rather than the editor's date.
    bool isTyping() const { return m_typing; }

    QValidator::State validate(QString& input, int& pos) const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Turns typed text that names a date back into the editor's date; false when it names none.
    bool settleTyping();
    void setTyping(bool typing);
    QString m_pattern;
    bool m_typing = false;
    bool m_forwarding = false;
    bool m_starting = false; // opened, nothing typed or clicked yet
};

} // namespace tess::records::ui
