// The record editor from the keyboard: moving between fields, typed dates, the number editor's
// keys and closing with unsaved changes.
#include "common/Namespaces.h"
#include "records/ui/TfrmEditAContract.h"
#include "records/ui/TypedDateEdit.h"
#include "support/DataPageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;

class RecordEditorKeys : public ::testing::Test {
protected:
    // The order of the addField calls fixes the grid rows that the tests use by number: 0 名称, 1
    // 金额, 2 大写, 3 签订日期, 4 条款, 5 客户.
    void SetUp() override {
        store.addCategory(QStringLiteral("0001"), QStringLiteral(u"买卖合同"));
        store.addCategory(QStringLiteral("0002"), QStringLiteral(u"借款合同"));
        const QString c = QStringLiteral("0001");
        store.addField(c, Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
        // The amount's format gives two decimals, so a typed 1200 is kept as "1200.00" and a typed
        // 5 as "5.00" in the tests below.
        store.addField(c,
                       Spec{QStringLiteral(u"金额"), 1, QStringLiteral("Data2"), QStringLiteral("99999.99")});
        // There is no format and a formula stands in its place: the capital amount is computed
        // from 金额, so Tab, Enter and Shift+Tab all step over its row.
        store.addField(c, Spec{QStringLiteral(u"大写"),
                               0,
                               QStringLiteral("Data3"),
                               {},
                               0,
                               QStringLiteral(u"[MONEY_STOB][金额]")});
        // Dates are stored in this format whatever form they were typed in, as the typed-date
        // cases check.
        store.addField(
            c, Spec{QStringLiteral(u"签订日期"), 2, QStringLiteral("Data4"), QStringLiteral("yyyy/MM/dd")});
        // Type 3 has no inline editor, so shownEditor returns empty on this row and the grid keeps
        // focus.
        store.addField(c, Spec{QStringLiteral(u"条款"), 3, QStringLiteral("Memo1")});
        store.addField(c, Spec{QStringLiteral(u"客户"), 0, QStringLiteral("Data5")});
        // A record of the second category; it never enters the 0001 record counts that the tests
        // compare.
        store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data1"), QStringLiteral(u"别类")}});
    }

    // A record with the given date, open in a shown editor.
    std::unique_ptr<TfrmEditAContract> openEditor(const QString& date = QString()) {
        // Each call adds a new 0001 record, so the count grows with every editor opened this way.
        // The date defaults to empty, so the date field then starts empty.
        const qint64 id =
            store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral(u"甲")},
                                                     {QStringLiteral("Data4"), date}});
        auto editor = std::make_unique<TfrmEditAContract>(*store.dm, store.session, prompt);
        // The third argument is false here; the picture test passes true to open a record as a
        // copy.
        EXPECT_TRUE(editor->ReadyDataFD(id, QStringLiteral("0001"), false, QStringLiteral(u"买卖合同")));
        editor->show();
        // Activation gives the window keyboard focus, which key() needs because it sends to
        // QApplication::focusWidget.
        QApplication::setActiveWindow(editor.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor.get()));
        return editor;
    }
    // The inline editor now shown, by object name; empty when none is.
    static QString shownEditor(TfrmEditAContract& editor) {
        // All four inline editors must exist as named children. The first visible one in this
        // order is returned.
        for (const char* name : {"EditText", "cmbSelect", "EditDate", "PanelLink"})
            if (!editor.findChild<QWidget*>(QString::fromLatin1(name))->isHidden())
                return QString::fromLatin1(name);
        return QString();
    }
    // Types text key by key; characters beyond ASCII arrive as an input method commits them,
    // as key presses that carry the text.
    static void type(QWidget* widget, const QString& text) {
        // ASCII characters go as ordinary key clicks. Any other character is sent as a Key_unknown
        // press that carries it as its text.
        for (QChar c : text) {
            if (c.unicode() < 128)
                QTest::keyClick(widget, char(c.unicode()));
            else
                QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
    // Keys go to whichever widget has focus, so the tests follow focus as the editor moves it. A
    // failing ASSERT_NE ends only this helper, not the calling test.
    static void key(Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClick(focus, k, modifiers);
    }

    DataPageStore store;
    ScriptedUserPrompt prompt;
};

// Traced on the fixture's rows: Tab goes from row 0 to row 1. After typing, Tab skips the computed
// row 2 and lands on the date at row 3. Shift+Tab skips row 2 again on the way back to row 1, and
// Enter moves forward just as Tab does.
TEST_F(RecordEditorKeys, EnterAndTabMoveOverComputedFieldsAndShiftTabGoesBack) {
    auto editor = openEditor(QStringLiteral("2024/05/06"));
    QTableWidget* grid = editor->grid();
    auto* text = Child<QLineEdit>(*editor, "EditText");
    ASSERT_TRUE(editor->GridCellClick(0));
    ASSERT_TRUE(text->hasFocus());

    key(Qt::Key_Tab);
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(shownEditor(*editor), QStringLiteral("EditText"));
    QTest::keyClicks(text, QStringLiteral("1200"));
    key(Qt::Key_Tab); // over the computed capital amount
    // Leaving the field stores the formatted amount and recomputes the capital amount that depends
    // on it.
    EXPECT_EQ(editor->form().value(QStringLiteral(u"金额")), QStringLiteral("1200.00"));
    EXPECT_FALSE(editor->form().value(QStringLiteral(u"大写")).isEmpty());
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(shownEditor(*editor), QStringLiteral("EditDate"));

    key(Qt::Key_Tab, Qt::ShiftModifier); // back over the computed field as well
    EXPECT_EQ(grid->currentRow(), 1);
    EXPECT_EQ(shownEditor(*editor), QStringLiteral("EditText"));
    key(Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 3);

    // The long text has no inline editor: its row waits for Enter, Tab goes on.
    key(Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 4);
    EXPECT_EQ(shownEditor(*editor), QString());
    EXPECT_TRUE(grid->hasFocus());
    key(Qt::Key_Tab);
    EXPECT_EQ(grid->currentRow(), 5);
    EXPECT_EQ(shownEditor(*editor), QStringLiteral("EditText"));

    // The last field keeps its editor and its typed value.
    type(text, QStringLiteral(u"乙"));
    // On the last row neither Tab nor Enter moves on: the row and its editor stay, and the typed 乙
    // is committed.
    key(Qt::Key_Tab);
    key(Qt::Key_Return);
    EXPECT_EQ(grid->currentRow(), 5);
    EXPECT_EQ(shownEditor(*editor), QStringLiteral("EditText"));
    EXPECT_EQ(editor->form().value(QStringLiteral(u"客户")), QStringLiteral(u"乙"));
    // Going back passes the long-text row 4 and stops on the date, whose stored value the keys
    // that passed over it never changed.
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentRow(), 4);
    key(Qt::Key_Tab, Qt::ShiftModifier);
    EXPECT_EQ(grid->currentRow(), 3);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"签订日期")), QStringLiteral("2024/05/06"));
    // No message may have been shown; the last one is printed if this fails.
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
}

// Each case opens a fresh editor whose record holds 2020/01/02, types into the date editor on row
// 3 and presses Enter. Dashes, single-digit parts, eight digits and the Chinese year/month/day
// signs are all accepted and stored as yyyy/MM/dd. 2024-13-45, with month 13, is refused, and so
// is 2024-5, which has no day.
TEST_F(RecordEditorKeys, TypedDatesAreReadAndWrittenInTheFieldsFormat) {
    const struct {
        const char16_t* typed;
        const char16_t* stored; // empty: refused, the earlier value stays
    } cases[] = {
        {u"2024/12/01", u"2024/12/01"},
        {u"2024-5-6", u"2024/05/06"},
        {u"2024/5/6", u"2024/05/06"},
        {u"20240506", u"2024/05/06"},
        {u"2024年5月6日", u"2024/05/06"},
        {u"2024-13-45", u""},
        {u"2024-5", u""},
    };
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf16(c.typed);
        // Clears the earlier cases' messages, so the empty-message check below sees only this
        // case.
        prompt.shown.clear();
        auto editor = openEditor(QStringLiteral("2020/01/02"));
        ASSERT_TRUE(editor->GridCellClick(3));
        auto* date = Child<TypedDateEdit>(*editor, "EditDate");
        type(date, typed);
        // The editor shows the typed text unchanged until Enter; the conversion happens only when
        // the value is committed.
        EXPECT_EQ(date->text(), typed);
        QTest::keyClick(date, Qt::Key_Return);
        const QString value = editor->form().value(QStringLiteral(u"签订日期"));
        // An empty expected string marks a case that must be refused.
        if (c.stored[0]) {
            EXPECT_EQ(value, QString::fromUtf16(c.stored)) << typed.toStdString();
            EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
            // An accepted date moves the grid on to the long-text row.
            EXPECT_EQ(editor->grid()->currentRow(), 4);
        } else {
            // Said in Chinese; the stored date and the typed text are both kept.
            EXPECT_EQ(value, QStringLiteral("2020/01/02")) << typed.toStdString();
            EXPECT_TRUE(prompt.lastMessage().contains(QStringLiteral(u"不是有效的日期")))
                << prompt.lastMessage().toStdString();
            EXPECT_EQ(shownEditor(*editor), QStringLiteral("EditDate"));
            EXPECT_EQ(date->text(), typed);
        }
    }
}

// A new edit selects the whole date, and clicking inside one part selects just that part, so
// digits typed afterwards replace only it.
TEST_F(RecordEditorKeys, AClickIntoTheDateSelectsThePartThatTypingReplaces) {
    auto editor = openEditor(QStringLiteral("2024/05/06"));
    ASSERT_TRUE(editor->GridCellClick(3));
    auto* date = Child<TypedDateEdit>(*editor, "EditDate");
    auto* line = date->findChild<QLineEdit*>();
    ASSERT_NE(line, nullptr);
    EXPECT_EQ(line->selectedText(), QStringLiteral("2024/05/06")) << "a new edit offers the whole date";
    // Somewhere inside the month.
    QPoint month;
    // Scans across the line edit for the x at which the cursor would fall at position 6, between
    // the two month digits of "2024/05/06". The y is half the height, so a found point is never
    // null.
    for (int x = 0; x < line->width() && month.isNull(); ++x)
        if (line->cursorPositionAt(QPoint(x, line->height() / 2)) == 6)
            month = QPoint(x, line->height() / 2);
    ASSERT_FALSE(month.isNull());
    QTest::mouseClick(line, Qt::LeftButton, {}, month);
    // The part is selected once the click has been handled, on a later turn of the event loop.
    EXPECT_TRUE(QTest::qWaitFor([&] { return line->selectedText() == QLatin1String("05"); }, 5000))
        << line->selectedText().toStdString();
    // Typing 11 over the selected 05 gives 2024/11/06; the year and the day stay as they were.
    QTest::keyClicks(date, QStringLiteral("11"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"签订日期")), QStringLiteral("2024/11/06"));

    // Erasing the whole date starts a typed one.
    ASSERT_TRUE(editor->GridCellClick(3));
    // When the date is opened again the whole of it is selected, so a single Backspace empties it.
    QTest::keyClick(date, Qt::Key_Backspace);
    EXPECT_TRUE(line->text().isEmpty());
    // Dots as separators and single digits are read too: 2025.1.2 is stored as 2025/01/02.
    QTest::keyClicks(date, QStringLiteral("2025.1.2"));
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"签订日期")), QStringLiteral("2025/01/02"));
}

// On the amount row the line edit drops the x from 12x3.5 and keeps the digits and the point.
TEST_F(RecordEditorKeys, NumberEditorSelectsAllWithCtrlAAndTakesOnlyNumberKeys) {
    auto editor = openEditor();
    ASSERT_TRUE(editor->GridCellClick(1));
    auto* text = Child<QLineEdit>(*editor, "EditText");
    QTest::keyClicks(text, QStringLiteral("12x3.5"));
    EXPECT_EQ(text->text(), QStringLiteral("123.5"));
    // The cursor is first moved inside the text, so the test shows that Ctrl+A selects everything
    // rather than from the cursor on.
    text->setCursorPosition(2);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(text->selectedText(), QStringLiteral("123.5"));
    // Typing over a full selection replaces it, leaving only 8.
    QTest::keyClicks(text, QStringLiteral("8"));
    EXPECT_EQ(text->text(), QStringLiteral("8"));
}

// Each category is opened for a new record (id -1). firstField is the row the keyboard starts on:
// 0 for 0001 and 1 for 0002.
TEST_F(RecordEditorKeys, EnterRightAfterOpeningEditsTheFirstFieldAndNeverCloses) {
    // A category whose first field is computed: the keyboard starts on the one after it.
    const QString c = QStringLiteral("0002");
    store.addField(c, Spec{QStringLiteral(u"大写"),
                           0,
                           QStringLiteral("Data2"),
                           {},
                           0,
                           QStringLiteral(u"[MONEY_STOB][金额]")});
    store.addField(c, Spec{QStringLiteral(u"金额"), 1, QStringLiteral("Data3")});
    for (const auto& [category, firstField] :
         {std::pair{QStringLiteral("0001"), 0}, std::pair{QStringLiteral("0002"), 1}}) {
        SCOPED_TRACE(category.toStdString());
        TfrmEditAContract editor(*store.dm, store.session, prompt);
        ASSERT_TRUE(editor.ReadyDataFD(-1, category, false, QStringLiteral(u"新")));
        editor.show();
        QApplication::setActiveWindow(&editor);
        ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
        // Right after opening, the grid has focus on the first field the keyboard can edit.
        EXPECT_EQ(QApplication::focusWidget(), editor.grid());
        EXPECT_EQ(editor.grid()->currentRow(), firstField);
        // Checked for every push button in the window; a failure names the button by its object
        // name.
        for (QPushButton* b : editor.findChildren<QPushButton*>())
            EXPECT_FALSE(b->isDefault()) << b->objectName().toStdString();

        // Enter to the window itself (no default button takes it), then to the grid: editing starts.
        QTest::keyClick(&editor, Qt::Key_Return);
        EXPECT_TRUE(editor.isVisible());
        // Enter on the grid opens the first field's text editor. Key_Enter, the keypad key,
        // pressed on that editor also leaves the window open.
        key(Qt::Key_Return);
        EXPECT_TRUE(editor.isVisible());
        EXPECT_EQ(shownEditor(editor), QStringLiteral("EditText"));
        EXPECT_EQ(editor.grid()->currentRow(), firstField);
        key(Qt::Key_Enter);
        EXPECT_TRUE(editor.isVisible());
    }
    // The prompt showed nothing at all in either category.
    EXPECT_TRUE(prompt.shown.empty());
}

// Three fields of 0001 are made required in TDataPara directly. The test then fills 名称 and leaves
// 金额 and 客户 empty.
TEST_F(RecordEditorKeys, RequiredFieldsLeftEmptyAreNamedAndNothingIsSaved) {
    store.dm->db().exec(QStringLiteral("Update TDataPara set NoNull=1 where MainTypeCode='0001' and "
                                       "PropertyName in (?,?,?)"),
                        {QStringLiteral(u"名称"), QStringLiteral(u"金额"), QStringLiteral(u"客户")});
    // Counted before the editor opens. The editor works on a new record (-1), which adds nothing
    // until it is saved.
    const int records = store.recordCount(QStringLiteral("0001"));
    TfrmEditAContract editor(*store.dm, store.session, prompt);
    ASSERT_TRUE(editor.ReadyDataFD(-1, QStringLiteral("0001"), false, QStringLiteral(u"买卖合同")));
    editor.show();
    QApplication::setActiveWindow(&editor);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&editor));
    ASSERT_TRUE(editor.GridCellClick(0));
    auto* text = Child<QLineEdit>(editor, "EditText");
    type(text, QStringLiteral(u"甲"));
    key(Qt::Key_Return);

    // Ctrl+S as well as the button: the message names both empty fields, the clerk is taken
    // to the first of them and nothing is written.
    key(Qt::Key_S, Qt::ControlModifier);
    // The missing fields follow a CRLF, joined with 、 in grid order.
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"以下必填指标尚未填写，记录未保存：\r\n金额、客户"));
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), records);
    EXPECT_TRUE(editor.isVisible());
    // The editor moves to the first missing field, 金额 on row 1, and opens its inline editor.
    EXPECT_EQ(editor.grid()->currentRow(), 1);
    EXPECT_EQ(shownEditor(editor), QStringLiteral("EditText"));

    QTest::keyClicks(text, QStringLiteral("5"));
    // Clicking another row commits the typed 5. The customer's 乙 is then typed but not committed
    // by any key, yet SaveData still takes it.
    ASSERT_TRUE(editor.GridCellClick(5));
    type(text, QStringLiteral(u"乙"));
    EXPECT_TRUE(editor.SaveData());
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), records + 1);
    // Only the earlier refusal was shown; the successful save added no message.
    EXPECT_EQ(prompt.messages().size(), 1);
}

// The first editor lives only in the inner block. For the second editor the count is taken after
// openEditor has already added its record, so an unchanged count means that closing saved nothing.
TEST_F(RecordEditorKeys, EscapeClosesLikeTheBackButtonAndAsksOnlyAboutChanges) {
    // Unchanged: Esc closes at once.
    {
        auto editor = openEditor();
        ASSERT_TRUE(editor->GridCellClick(0));
        key(Qt::Key_Escape);
        EXPECT_FALSE(editor->isVisible());
        // Closing with Esc rejects the dialog.
        EXPECT_EQ(editor->result(), QDialog::Rejected);
        EXPECT_TRUE(prompt.shown.empty());
    }
    // A value typed and not yet finished counts: "no" keeps the window and the value.
    auto editor = openEditor();
    const int records = store.recordCount(QStringLiteral("0001"));
    ASSERT_TRUE(editor->GridCellClick(1));
    QTest::keyClicks(Child<QLineEdit>(*editor, "EditText"), QStringLiteral("5"));
    // The scripted prompt answers the next question with no.
    prompt.questionAnswers.push_back(false);
    key(Qt::Key_Escape);
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("question"));
    EXPECT_TRUE(prompt.shown.back().text.contains(QStringLiteral(u"放弃修改")));
    EXPECT_TRUE(editor->isVisible());
    // After the question is answered, the pending 5 is in the form, formatted with two decimals.
    EXPECT_EQ(editor->form().value(QStringLiteral(u"金额")), QStringLiteral("5.00"));

    // A typed text that is no date is not said on closing: the question covers it, and "no"
    // leaves it in its editor.
    key(Qt::Key_Tab);
    auto* date = Child<TypedDateEdit>(*editor, "EditDate");
    ASSERT_TRUE(date->hasFocus());
    // 2024-99 is not a valid date, yet Esc brings only the question: shown grows to two entries,
    // not three.
    type(date, QStringLiteral("2024-99"));
    prompt.questionAnswers.push_back(false);
    key(Qt::Key_Escape);
    ASSERT_EQ(prompt.shown.size(), 2u);
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("question"));
    EXPECT_EQ(date->text(), QStringLiteral("2024-99"));
    EXPECT_FALSE(date->isHidden());

    // "<" asks the same; "yes" closes without saving.
    prompt.questionAnswers.push_back(true);
    // The back button goes through the same question, and the third answer, yes, closes the
    // window.
    Child<QPushButton>(*editor, "btnBack")->click();
    EXPECT_EQ(prompt.shown.size(), 3u);
    EXPECT_FALSE(editor->isVisible());
    // The record count is unchanged: nothing that was typed was saved.
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), records);
}
} // namespace
