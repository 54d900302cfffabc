// The record editor's inline editors: which editor a field row gets, how the typed value is
// checked and written back, and the keys that move between rows.
#include "records/ui/TfrmEditAContract.h"

#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "convert/RegistryChecks.h"
#include "convert/TextHelpers.h"
#include "records/FormulaEngine.h"
#include "records/FormulaTags.h"
#include "records/FormulaText.h"
#include "records/PictureFiles.h"
#include "records/RecordCommands.h"
#include "records/RecordStore.h"
#include "records/ui/TfrmLongTxtEdtSel.h"
#include "records/ui/TypedDateEdit.h"
#include "storage/TDM.h"

#include <QActionGroup>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPixmap>
#include <QPushButton>
#include <QScrollBar>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tess::records::ui {

namespace {
// A date pattern of a field as the date editor shows it: year, month and day runs as the
// stored text writes them (FormatDateText), everything else quoted so the editor never takes a
// letter for a time field.
QString QtDateFormat(const QString& formatStr) {
    QString out;
    for (const DatePart& part : SplitDatePattern(formatStr)) {
        if (part.field == u'y')
            out += part.run >= 3 ? QStringLiteral(u"yyyy") : QStringLiteral(u"yy");
        else if (part.field == u'm')
            out += part.run >= 2 ? QStringLiteral(u"MM") : QStringLiteral(u"M");
        else if (part.field == u'd')
            out += part.run >= 2 ? QStringLiteral(u"dd") : QStringLiteral(u"d");
        else
            out += u'\'' + QString(part.text).replace(u'\'', QStringLiteral(u"''")) + u'\'';
    }
    return out;
}

// Tab moves to the next field, Shift+Tab (Backtab, or Tab with Shift) to the previous; 0 for
// any other key.
int tabStep(const QKeyEvent* key) {
    if (key->key() == Qt::Key_Backtab ||
        (key->key() == Qt::Key_Tab && (key->modifiers() & Qt::ShiftModifier)))
        return -1;
    return key->key() == Qt::Key_Tab ? 1 : 0;
}

bool isNumberKey(const QKeyEvent* key) {
    // Selecting, copying, cutting and undoing stay available; pasting would bring any text.
    for (QKeySequence::StandardKey allowed : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                              QKeySequence::Undo, QKeySequence::Redo})
        if (key->matches(allowed))
            return true;
    switch (key->key()) {
    case Qt::Key_Backspace:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Delete:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
        return true;
    default:
        break;
    }
    const QString text = key->text();
    if (text.isEmpty())
        return true; // modifiers alone
    for (QChar c : text)
        if (!(c.isDigit() && c.unicode() < 128) && c != u'.' && c != u'-')
            return false;
    return true;
}
} // namespace

void TfrmEditAContract::hideEditors() {
    EditText->hide();
    cmbSelect->hide();
    EditDate->hide();
    PanelLink->hide();
    ListMulti->hide();
    ImagePreview->hide();
    CurIsInputNum = false;
    m_editRow = -1;
}

void TfrmEditAContract::placeEditor(QWidget* editor, int row) {
    const QRect rect = Grid->visualRect(Grid->model()->index(row, ColValue));
    editor->setGeometry(rect);
    editor->show();
    editor->raise();
    editor->setFocus();
}

bool TfrmEditAContract::GridCellClick(int row) {
    finishEdit();
    hideEditors();
    if (m_form.isLocked() || row < 0 || row >= fieldRowCount())
        return false;
    const RecordField& f = m_form.rows[row];
    if (IsComputedFormula(f.CalcStr))
        return false;
    Grid->selectRow(row);
    Grid->scrollToItem(Grid->item(row, ColValue));
    CurEditDataType = f.PropertyType;
    switch (f.PropertyType) {
    case kTypeNumber:
        m_editRow = row;
        CurIsInputNum = true;
        EditText->setText(RemoveCommas(f.Value));
        EditText->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        placeEditor(EditText, row);
        EditText->selectAll();
        return true;
    case kTypeDate: {
        m_editRow = row;
        EditDate->startEditing(f.FormatStr);
        EditDate->setDisplayFormat(QtDateFormat(f.FormatStr));
        EditDate->setSpecialValueText(QString());
        std::optional<QDate> date;
        if (f.Value.isEmpty()) {
            date = QDate::currentDate();
        } else if (!(date = ReadDateText(f.Value, f.FormatStr))) {
            bool failed = false;
            const QDateTime read = StrToDateLoose(f.Value, f.FormatStr, failed);
            if (!failed)
                date = read.date();
        }
        if (date) {
            EditDate->setDate(*date);
        } else {
            // Shown as it is stored, and kept unless the clerk picks a date: the editor's
            // lowest date stands for the stored text.
            EditDate->setSpecialValueText(f.Value);
            EditDate->setDate(EditDate->minimumDate());
            m_prompt.information(
                QStringLiteral(u"“%1”的日期值“%2”无法按格式“%3”读取，原值保留不变；"
                               u"如需修改，请选择新的日期。")
                    .arg(f.PropertyName, f.Value,
                         f.FormatStr.isEmpty() ? QStringLiteral(u"yyyy-MM-dd") : f.FormatStr));
        }
        m_dateShown = EditDate->date();
        placeEditor(EditDate, row);
        EditDate->selectAll();
        return true;
    }
    case kTypeLongText: // edited by a double click
        return false;
    case kTypePicture: {
        m_editRow = row;
        EditLink->setText(f.Value);
        placeEditor(PanelLink, row);
        const QString file = PicturePath(m_session.DBPath, m_session.TempPath, f.Value);
        if (!file.isEmpty()) {
            m_previewLarge = false;
            ImagePreview->setPixmap(
                QPixmap(file).scaled(168, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
            const QRect cellRect = Grid->visualRect(Grid->model()->index(row, ColValue));
            const QPoint inWindow = Grid->viewport()->mapTo(this, cellRect.topLeft());
            const int top = std::min(inWindow.y(), height() - 300);
            ImagePreview->setGeometry(width() - 168 - 4, top, 168, 200);
            ImagePreview->show();
            ImagePreview->raise();
        }
        return true;
    }
    default: // text
        m_editRow = row;
        EditText->setInputMethodHints(Qt::ImhNone);
        if (const std::optional<MultiSelectSetting> multi = MultiSelectOf(f.CalcStr)) {
            showMultiSelect(row, *multi);
            return true;
        }
        if (IsKeyLinkFormula(f.CalcStr)) {
            EditLink->setText(f.Value);
            placeEditor(PanelLink, row);
            return true;
        }
        if (!f.DefaultSelect.isEmpty() || f.HisSelect == 1) {
            const QSignalBlocker blocker(cmbSelect);
            cmbSelect->clear();
            if (!f.DefaultSelect.isEmpty()) {
                cmbSelect->addItems(f.DefaultSelect.split(u';'));
            } else {
                // The field can still be typed, but a failing store is never hidden.
                RunGuarded(
                    m_prompt,
                    [&] { cmbSelect->addItems(HistoryValues(m_dm, m_form.SelTypeCode, f.DataFieldA)); },
                    QStringLiteral(u"读取历史值失败！\r\n错误原因："));
            }
            cmbSelect->setEditText(f.Value);
            placeEditor(cmbSelect, row);
            return true;
        }
        EditText->setText(f.Value);
        placeEditor(EditText, row);
        return true;
    }
}

bool TfrmEditAContract::finishEdit(bool quiet) {
    if (m_finishing || m_editRow < 0 || m_editRow >= fieldRowCount())
        return true;
    m_finishing = true;
    const int row = m_editRow;
    const RecordField& f = m_form.rows[row];
    bool ok = true;
    QString value;
    if (!EditText->isHidden()) {
        const QString typed = EditText->text();
        // Text is kept as typed, and a number left empty stays empty; only a number with a
        // format is read and written in that format.
        if (f.PropertyType != kTypeNumber || f.FormatStr.isEmpty()) {
            value = typed;
        } else if (typed.trimmed().isEmpty()) {
            value = QString();
        } else {
            bool isNumber = false;
            const QString normal = NormalizeNumText(typed);
            const double number = normal.toDouble(&isNumber);
            if (!isNumber) {
                if (!quiet)
                    m_prompt.warning(QStringLiteral(u"“") + typed + QStringLiteral(u"”不是有效的数值。"));
                ok = false;
            } else {
                value = FormatFloat(number, FormatToZeroMask(f.FormatStr));
            }
        }
    } else if (!ListMulti->isHidden()) {
        // Passing through without a change keeps the value as stored (an empty one stays empty).
        const QList<bool> ticks = multiSelectTicks();
        value = ticks == m_multiShown ? f.Value : MultiSelectText(m_multi, ticks);
    } else if (!cmbSelect->isHidden()) {
        value = cmbSelect->currentText();
    } else if (!EditDate->isHidden()) {
        const std::optional<QDate> date = EditDate->chosenDate();
        if (!date) {
            // The typed text stays in the editor to be corrected; the stored value is kept.
            if (!quiet)
                m_prompt.warning(
                    QStringLiteral(u"“%1”不是有效的日期。\r\n请按“%2”的格式输入，"
                                   u"或输入 2024-5-6、2024/5/6、20240506、2024年5月6日 这样的日期。")
                        .arg(EditDate->text(),
                             f.FormatStr.isEmpty() ? QStringLiteral(u"yyyy-MM-dd") : f.FormatStr));
            ok = false;
        } else {
            // A date the clerk did not change keeps its stored text, whatever its layout.
            const bool unchanged = !f.Value.isEmpty() && *date == m_dateShown;
            value = unchanged ? f.Value : FormatDateText(*date, f.FormatStr);
        }
    } else if (!PanelLink->isHidden()) {
        value = EditLink->text();
    } else {
        m_finishing = false;
        return true;
    }
    if (ok) // a pasted code is kept the way it is checked: half-width, without spaces or hyphens
        value = NormalizeRegistryValue(f.CheckKind, value);
    if (ok && value != f.Value)
        setRowValue(row, value);
    else if (ok)
        showRowValue(row);
    if (ok)
        showCheckStatus();
    m_finishing = false;
    return ok;
}

bool TfrmEditAContract::isKeyboardStop(int row) const {
    return row >= 0 && row < fieldRowCount() && !IsComputedFormula(m_form.rows[row].CalcStr);
}

void TfrmEditAContract::moveToField(int step) {
    const int row = m_editRow >= 0 ? m_editRow : Grid->currentRow();
    const bool fromText = !EditText->isHidden();
    if (!finishEdit())
        return;
    int next = row + step;
    while (next >= 0 && next < fieldRowCount() && !isKeyboardStop(next))
        next += step;
    if (m_form.isLocked() || next < 0 || next >= fieldRowCount())
        return; // the first or last field keeps its editor
    hideEditors();
    if (fromText && step > 0 && m_form.rows[next].PropertyType == kTypeDate &&
        m_form.rows[next].Value.isEmpty())
        setRowValue(next, FormatDateText(QDate::currentDate(), m_form.rows[next].FormatStr));
    Grid->setCurrentCell(next, ColValue);
    Grid->selectRow(next);
    Grid->scrollToItem(Grid->item(next, ColValue));
    // A long text has no editor in the grid: the row waits, selected, for Enter.
    if (!GridCellClick(next))
        Grid->setFocus();
}

bool TfrmEditAContract::eventFilter(QObject* watched, QEvent* event) {
    if (!ImagePreview) // still being built
        return QDialog::eventFilter(watched, event);
    if (watched == Grid && event->type() == QEvent::Resize) {
        // The single height follows the grid's height; a height below 25 is too small to read.
        if (m_rowStep == 1 || Grid->verticalHeader()->defaultSectionSize() < 25)
            applyRowHeight(m_rowStep);
        return false;
    }
    if (watched == Grid && event->type() == QEvent::KeyPress && m_editRow < 0) {
        // The selected row without an editor: Enter edits it, Tab and Shift+Tab move on.
        auto* key = static_cast<QKeyEvent*>(event);
        const int row = Grid->currentRow();
        if (const int step = tabStep(key)) {
            moveToField(step);
            return true;
        }
        if (key->key() == Qt::Key_Delete && isClearable(row)) {
            clearRowValue(row);
            return true;
        }
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && row >= 0 &&
            row < fieldRowCount()) {
            if (m_form.rows[row].PropertyType == kTypeLongText)
                GridCellDblClick(row);
            else
                GridCellClick(row);
            return true;
        }
        return false;
    }
    if (watched == Grid->viewport() && event->type() == QEvent::Wheel) {
        finishEdit();
        hideEditors();
        return false;
    }
    if (watched == ImagePreview && event->type() == QEvent::MouseButtonRelease) {
        // A click switches between the small view and one that fills the window below the top bar.
        m_previewLarge = !m_previewLarge;
        const QPixmap pixmap(
            PicturePath(m_session.DBPath, m_session.TempPath, m_form.rows.value(m_editRow).Value));
        if (m_previewLarge) {
            const QRect area(0, 44, width(), height() - 44);
            ImagePreview->setGeometry(area);
            ImagePreview->setPixmap(
                pixmap.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        } else {
            ImagePreview->setGeometry(width() - 172, 44, 168, 200);
            ImagePreview->setPixmap(pixmap.scaled(168, 200, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        }
        return true;
    }
    if ((watched == btnLink || watched == btnClear) && event->type() == QEvent::KeyPress) {
        // Enter presses the button, Delete clears; Tab and Shift+Tab move on as from any editor.
        auto* key = static_cast<QKeyEvent*>(event);
        if (const int step = tabStep(key)) {
            moveToField(step);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            static_cast<QPushButton*>(watched)->click();
            return true;
        }
        if (key->key() == Qt::Key_Delete) {
            clearRowValue(m_editRow);
            return true;
        }
        return false;
    }
    if (watched == ListMulti && event->type() == QEvent::KeyPress) {
        // Space ticks the highlighted choice, Enter takes the ticks and goes to the next field.
        auto* key = static_cast<QKeyEvent*>(event);
        if (const int step = tabStep(key)) {
            moveToField(step);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            moveToField(1);
            return true;
        }
        if (key->key() == Qt::Key_Space) {
            if (QListWidgetItem* item = ListMulti->currentItem())
                item->setCheckState(item->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
            return true;
        }
        return false;
    }
    if (watched == ListMulti && event->type() == QEvent::FocusOut) {
        if (static_cast<QFocusEvent*>(event)->reason() != Qt::PopupFocusReason)
            finishEdit();
        return false;
    }
    const bool isEditor = watched == EditText || watched == cmbSelect || watched == cmbSelect->lineEdit() ||
                          watched == EditDate;
    if (!isEditor)
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (watched == EditText && CurIsInputNum && !isNumberKey(key))
            return true;
        // The last field keeps its editor; the empty rows below only give scroll room.
        if (const int step = tabStep(key)) {
            moveToField(step);
            return true;
        }
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            moveToField(1);
            return true;
        }
    } else if (event->type() == QEvent::FocusOut) {
        auto* focus = static_cast<QFocusEvent*>(event);
        // An open choice list takes the focus for a moment; nothing is stored then.
        if (focus->reason() == Qt::PopupFocusReason)
            return false;
        QWidget* now = QApplication::focusWidget();
        if (now && (now == cmbSelect || now == cmbSelect->lineEdit() || now == EditDate ||
                    EditDate->isAncestorOf(now)))
            return false;
        finishEdit();
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmEditAContract::GridCellDblClick(int row) {
    if (m_form.isLocked() || row < 0 || row >= fieldRowCount())
        return;
    const RecordField& f = m_form.rows[row];
    if (f.PropertyType != kTypeLongText)
        return;
    const std::optional<QString> text =
        EditLongTxtSel(m_dm, m_prompt, LongTxtLinkCode(f.CalcStr), f.Value,
                       QStringLiteral(u"修改") + f.PropertyName, m_form.SelTypeCode, f.DataFieldA, this);
    if (text)
        setRowValue(row, *text);
}

void TfrmEditAContract::choosePicture(int row) {
    const QString source =
        m_prompt.openFileName(QStringLiteral(u"选择图片"), m_session.RootPath,
                              QStringLiteral(u"图片文件 (*.png *.jpg *.jpeg *.bmp *.gif)"));
    if (source.isEmpty())
        return;
    // A file that starts like a picture but cannot be drawn is refused as well.
    const bool tooLarge = QFileInfo(source).size() > kMaxPictureBytes;
    if (!tooLarge && QImageReader(source).read().isNull()) {
        m_prompt.information(QStringLiteral(u"所选文件不是可用的图片（PNG、JPEG、BMP、GIF）！"));
        return;
    }
    const PictureResult stored = StorePicture(m_session.DBPath, source);
    switch (stored.status) {
    case PictureStatus::TooLarge:
        m_prompt.information(QStringLiteral(u"图片文件超过20MB，不能使用！"));
        return;
    case PictureStatus::NotAnImage:
        m_prompt.information(QStringLiteral(u"所选文件不是可用的图片（PNG、JPEG、BMP、GIF）！"));
        return;
    case PictureStatus::WriteFailed:
        m_prompt.warning(StorageErrorText(stored.errorText));
        return;
    case PictureStatus::Stored:
        break;
    }
    m_storedPictures << stored.name;
    hideEditors(); // the panel still holds the old name
    setRowValue(row, stored.name);
    GridCellClick(row); // shows the new name and its preview
}

void TfrmEditAContract::showMultiSelect(int row, const MultiSelectSetting& setting) {
    m_multi = setting;
    m_multiShown = MultiSelectTicked(setting, m_form.rows[row].Value);
    ListMulti->clear();
    for (qsizetype i = 0; i < setting.choices.size(); ++i) {
        auto* item = new QListWidgetItem(setting.choices[i], ListMulti);
        // Ticked by a click anywhere on the choice or by Space, not by the box alone.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        item->setCheckState(m_multiShown[i] ? Qt::Checked : Qt::Unchecked);
    }
    ListMulti->setCurrentRow(0);
    // The list opens over the value and as tall as its choices, within the grid.
    const QRect cell = Grid->visualRect(Grid->model()->index(row, ColValue));
    const int wanted =
        ListMulti->sizeHintForRow(0) * int(setting.choices.size()) + 2 * ListMulti->frameWidth();
    const int room = Grid->viewport()->height();
    const int height = std::min(std::max(wanted, cell.height()), room);
    const int top = std::max(0, std::min(cell.top(), room - height));
    ListMulti->setGeometry(cell.left(), top, cell.width(), height);
    ListMulti->show();
    ListMulti->raise();
    ListMulti->setFocus();
}

QList<bool> TfrmEditAContract::multiSelectTicks() const {
    QList<bool> ticks;
    for (int i = 0; i < ListMulti->count(); ++i)
        ticks << (ListMulti->item(i)->checkState() == Qt::Checked);
    return ticks;
}

} // namespace tess::records::ui
