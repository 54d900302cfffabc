// What the record editor opens beside its inline editors: the record picker of a linked field,
// the long-text editor with the dictionary, the dictionary window itself, picture files and the
// check list of a multi-select field.
#include "catalogue/ui/TfrmOutLinkDataSel.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "records/ui/TfrmEditAContract.h"
#include "records/ui/TfrmLongTxtBase.h"
#include "records/ui/TfrmLongTxtEdit.h"
#include "records/ui/TfrmLongTxtEdtSel.h"
#include "support/DataPageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;

// Makes the item current and then emits itemClicked directly, since the dictionary window reacts
// to that signal; no mouse events are sent.
void clickItem(QTreeWidget* tree, QTreeWidgetItem* item) {
    tree->setCurrentItem(item);
    emit tree->itemClicked(item, 0);
}

// Clicks the value cell once and then double-clicks it, both at the cell's centre in viewport
// coordinates. The double click is what opens the long-text editor in the test that uses this
// helper.
void doubleClick(TfrmEditAContract& editor, int row) {
    const QRect cell = editor.grid()->visualItemRect(editor.grid()->item(row, TfrmEditAContract::ColValue));
    QTest::mouseClick(editor.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(editor.grid()->viewport(), Qt::LeftButton, {}, cell.center());
}

// Each test gets a fresh store, with contracts (0001) linked to customers (0002), and a scripted
// prompt that answers dialogs, questions and file choices in the order they were queued.
class RecordEditorPickers : public ::testing::Test {
protected:
    // Customers (0002) as base data for contracts (0001).
    void SetUp() override {
        store.addCategory(QStringLiteral("0001"), QStringLiteral(u"买卖合同"));
        store.addCategory(QStringLiteral("0002"), QStringLiteral(u"客户"));
        const QString c = QStringLiteral("0001");
        store.addField(c, Spec{QStringLiteral(u"编号"), 0, QStringLiteral("Data1")});
        // The link field: the picker lists category 0002 by 名称, and the pairs in the second braces
        // copy the picked 名称 into 客户 and its 授信额 into 额度.
        store.addField(c, Spec{QStringLiteral(u"客户"),
                               0,
                               QStringLiteral("Data2"),
                               {},
                               0,
                               QStringLiteral(u"[KEYLINK]{0002:名称}{客户=名称;额度=授信额;}")});
        // An amount with a wide two-decimal format; 额度大写 below is computed from it.
        store.addField(
            c, Spec{QStringLiteral(u"额度"), 1, QStringLiteral("Data3"), QStringLiteral("99999999999.99")});
        store.addField(c, Spec{QStringLiteral(u"额度大写"),
                               0,
                               QStringLiteral("Data4"),
                               {},
                               0,
                               QStringLiteral(u"[MONEY_STOB][额度]")});
        // A long-text field whose formula names dictionary node 00010002, which is the node shown
        // first when its editor opens.
        store.addField(c, Spec{QStringLiteral(u"条款"),
                               3,
                               QStringLiteral("Memo1"),
                               {},
                               0,
                               QStringLiteral("[LONGTXTLINK]{00010002}")});
        // Type 4 is the picture field. Its value is the name of a file in the data's picture
        // directory.
        store.addField(c,
                       Spec{QStringLiteral(u"照片"), 4, QStringLiteral("Data5"), QStringLiteral("150*150")});
        const QString k = QStringLiteral("0002");
        store.addField(k, Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
        store.addField(k, Spec{QStringLiteral(u"授信额"), 1, QStringLiteral("Data2")});
        // Two customers, of which only 乙公司 matches the filter 乙 used in the picker test.
        store.addRecord(k, {{QStringLiteral("Data1"), QStringLiteral(u"甲公司")},
                            {QStringLiteral("Data2"), QStringLiteral("100")}});
        store.addRecord(k, {{QStringLiteral("Data1"), QStringLiteral(u"乙公司")},
                            {QStringLiteral("Data2"), QStringLiteral("2500")}});
    }
    // The parent code is the code without its last four characters: 00010002 gets parent 0001, and
    // a four-character top-level code gets an empty parent.
    void addNode(const QString& code, const QString& title, const QString& content, int level) {
        store.dm->db().exec(
            QStringLiteral("Insert into TLongTxtModN (TypeCode,Title,Content,ParTypeCode,nLeveal) "
                           "values (?,?,?,?,?)"),
            {code, title, content, code.left(code.size() - 4), level});
    }
    // Payment terms with two clauses, and warranties.
    void sampleDictionary() {
        // Builds 付款 (0001) with children 预付 (00010001) and 尾款 (00010002), and a second top-level
        // node 质保 (0002), each with its text.
        addNode(QStringLiteral("0001"), QStringLiteral(u"付款"), QStringLiteral(u"付款总则"), 0);
        addNode(QStringLiteral("00010001"), QStringLiteral(u"预付"), QStringLiteral(u"预付30%"), 1);
        addNode(QStringLiteral("00010002"), QStringLiteral(u"尾款"), QStringLiteral(u"验收后付清"), 1);
        addNode(QStringLiteral("0002"), QStringLiteral(u"质保"), QStringLiteral(u"质保一年"), 0);
    }
    // id -1 opens a new record. The window is shown but not activated; tests that send keys
    // activate it themselves.
    std::unique_ptr<TfrmEditAContract> openEditor(qint64 id = -1) {
        auto editor = std::make_unique<TfrmEditAContract>(*store.dm, store.session, prompt);
        EXPECT_TRUE(editor->ReadyDataFD(id, QStringLiteral("0001"), false, QStringLiteral(u"买卖合同")));
        editor->show();
        return editor;
    }
    int rowOf(TfrmEditAContract& e, const char16_t* name) { return e.form().rowOf(QString::fromUtf16(name)); }
    // Counts the rows in TLongTxtModN, which the tests use to check adds and deletes.
    int nodeCount() {
        return store.dm->db().scalar(QStringLiteral("Select count(*) from TLongTxtModN")).toInt();
    }

    DataPageStore store;
    ScriptedUserPrompt prompt;
};

} // namespace

// The link field's row shows the link panel. btnLink opens the picker, whose dialog is handed to
// the next queued handler.
TEST_F(RecordEditorPickers, LinkedFieldIsFilledFromAPickedRecord) {
    auto editor = openEditor();
    const int row = rowOf(*editor, u"客户");
    ASSERT_TRUE(editor->GridCellClick(row));
    ASSERT_FALSE(Child<QWidget>(*editor, "PanelLink")->isHidden());

    // "<" in the picker changes nothing.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        ClickButton(d, "cmdBack");
        return -1;
    });
    ClickButton(*editor, "btnLink");
    EXPECT_EQ(editor->form().value(QStringLiteral(u"客户")), QString());

    ASSERT_TRUE(editor->GridCellClick(row));
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_NE(dynamic_cast<TfrmOutLinkDataSel*>(&d), nullptr);
        Child<QLineEdit>(d, "EditFindField")->setText(QStringLiteral(u"乙"));
        ClickButton(d, "cmdRefresh");
        // After filtering by 乙 and refreshing, one customer is left, and selecting it copies its
        // values into the record.
        EXPECT_EQ(Child<QTableView>(d, "GridData")->model()->rowCount(), 1);
        ClickButton(d, "cmdSelect");
        return -1;
    });
    ClickButton(*editor, "btnLink");
    // The empty queue shows that the picker was opened and its handler was used.
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    EXPECT_EQ(editor->form().value(QStringLiteral(u"客户")), QStringLiteral(u"乙公司"));
    EXPECT_EQ(editor->form().value(QStringLiteral(u"额度")), QStringLiteral("2500"));
    // Values that depend on the picked ones follow, as if typed.
    EXPECT_TRUE(editor->form().value(QStringLiteral(u"额度大写")).startsWith(QStringLiteral(u"贰仟伍佰")))
        << editor->form().value(QStringLiteral(u"额度大写")).toStdString();
    // The grid cell shows the new value as well, not only the form.
    EXPECT_EQ(editor->grid()->item(row, TfrmEditAContract::ColValue)->text(), QStringLiteral(u"乙公司"));

    ASSERT_TRUE(editor->SaveData());
    // The saved record is the newest row of TContractMain, and its columns hold the picked values.
    const qint64 id = store.dm->db().scalar(QStringLiteral("Select max(ID) from TContractMain")).toLongLong();
    EXPECT_EQ(store.column(id, QStringLiteral("Data2")), QStringLiteral(u"乙公司"));
    EXPECT_EQ(store.column(id, QStringLiteral("Data3")), QStringLiteral("2500"));
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
}

// Three records have long text. The one being edited is added last, so its 开头结尾 is the field's
// newest value, and 旧条款A is newer than 旧条款B.
TEST_F(RecordEditorPickers, LongTextEditorUsesTheDictionaryAndEarlierValues) {
    sampleDictionary();
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), QStringLiteral(u"旧条款B")}});
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), QStringLiteral(u"旧条款A")}});
    const qint64 id =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), QStringLiteral(u"开头结尾")}});
    auto editor = openEditor(id);
    const int row = rowOf(*editor, u"条款");

    QString shown;
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto* memo = Child<QPlainTextEdit>(d, "Memo1");
        auto* tabs = Child<QTabWidget>(d, "Tabs");
        auto* tree = Child<QTreeWidget>(d, "TreeDepart");
        auto* ok = Child<QPushButton>(d, "cmdSelect");
        // The title is 修改 followed by the field name, and the text box starts on the first tab,
        // holding the field's current value.
        EXPECT_EQ(Child<QLabel>(d, "lblTitle")->text(), QStringLiteral(u"修改条款"));
        EXPECT_EQ(memo->toPlainText(), QStringLiteral(u"开头结尾"));
        EXPECT_EQ(tabs->currentIndex(), 0);
        // The node the field's formula names is shown first.
        EXPECT_EQ(TreeItemCode(tree->currentItem()), QStringLiteral("00010002"));
        // lblClass shows the node's path from the top, its parts joined with a backslash.
        EXPECT_EQ(Child<QLabel>(d, "lblClass")->text(), QStringLiteral(u"付款\\尾款 的内容"));
        EXPECT_EQ(Child<QPlainTextEdit>(d, "MemoCnt")->toPlainText(), QStringLiteral(u"验收后付清"));
        // On the dictionary tab the select button is hidden; it returns along with the text tab.
        tabs->setCurrentIndex(1);
        EXPECT_TRUE(ok->isHidden());

        // Pasted at the caret, appended at the end; both return to the text.
        QTextCursor caret = memo->textCursor();
        // Position 2 lies between 开头 and 结尾, so the pasted text goes in the middle.
        caret.setPosition(2);
        memo->setTextCursor(caret);
        ClickButton(d, "cmdDictPaste");
        EXPECT_EQ(tabs->currentIndex(), 0);
        EXPECT_FALSE(ok->isHidden());
        EXPECT_EQ(memo->toPlainText(), QStringLiteral(u"开头验收后付清结尾"));
        // Pasting also leaves the node's text on the clipboard.
        EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(u"验收后付清"));
        ClickButton(d, "cmdDictAppend");
        // Append adds the node's text on a new line after all of the text and puts the caret at
        // the end.
        EXPECT_EQ(memo->toPlainText(), QStringLiteral(u"开头验收后付清结尾\n验收后付清"));
        EXPECT_EQ(memo->textCursor().position(), memo->toPlainText().size());

        // With "自动追加", each clicked leaf is appended and marked; a folder only opens.
        memo->clear();
        tabs->setCurrentIndex(1);
        // Ticking 自动追加 shows the single hint message, which is checked after the dialog closes.
        ClickButton(d, "chkAutoZJ");
        QTreeWidgetItem* pay = tree->topLevelItem(0);
        // The clicks come in this order: 尾款, 质保, the folder 付款, then 预付. Each of the three leaves
        // is appended on its own line and its title gains a √, while the folder adds no text and
        // keeps its title.
        clickItem(tree, pay->child(1));
        clickItem(tree, tree->topLevelItem(1));
        clickItem(tree, pay);
        clickItem(tree, pay->child(0));
        EXPECT_EQ(memo->toPlainText(), QStringLiteral(u"验收后付清\n质保一年\n预付30%"));
        EXPECT_EQ(pay->child(0)->text(0), QStringLiteral(u"√ 预付"));
        EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral(u"√ 质保"));
        EXPECT_EQ(pay->text(0), QStringLiteral(u"付款"));

        // Earlier values of the field, newest first, each once.
        tabs->setCurrentIndex(2);
        // The field has three values across the records, with the current one first.
        auto* list = Child<QListWidget>(d, "ListTitle");
        EXPECT_EQ(list->count(), 3);
        EXPECT_EQ(list->item(0)->text(), QStringLiteral(u"开头结尾"));
        list->setCurrentRow(1);
        EXPECT_EQ(Child<QPlainTextEdit>(d, "MemoCntHis")->toPlainText(), QStringLiteral(u"旧条款A"));
        // Appends the selected earlier value, 旧条款A, as one more line.
        ClickButton(d, "cmdHisAppend");
        shown = memo->toPlainText();
        ClickButton(d, "cmdSelect");
        return -1;
    });
    // Double-clicking the long-text row opens the editor. Its handler runs while the editor is
    // open and keeps the final text in shown.
    doubleClick(*editor, row);
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    EXPECT_EQ(shown, QStringLiteral(u"验收后付清\n质保一年\n预付30%\n旧条款A"));
    EXPECT_EQ(editor->form().value(QStringLiteral(u"条款")), shown);
    // The only message during the whole edit was the hint from ticking 自动追加.
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral(
                                     u"勾选自动追加后，点击分类，分类对应的文本内容自动追加到编辑框尾部！")});

    // Opened from the keyboard, typing goes into the text after what is there, and Ctrl+Enter
    // takes it.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        d.show();
        d.activateWindow();
        auto* memo = Child<QPlainTextEdit>(d, "Memo1");
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        EXPECT_EQ(QApplication::focusWidget(), memo);
        QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("+"));
        // Ctrl+Return accepts the dialog, and the field takes the text with the + added.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ControlModifier);
        EXPECT_EQ(d.result(), int(QDialog::Accepted));
        return -1;
    });
    doubleClick(*editor, row);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"条款")), shown + u'+');
    shown += u'+';

    // Closed with "<", the field keeps its text.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        // The text is changed and then given up with the back button, so the field keeps what it
        // had.
        Child<QPlainTextEdit>(d, "Memo1")->setPlainText(QStringLiteral("x"));
        ClickButton(d, "cmdBack");
        return -1;
    });
    doubleClick(*editor, row);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"条款")), shown);
}

// Manages the dictionary through OpenLongTxtBase: it adds a root and four levels of children,
// checks the depth limit and the deletion rules, edits an entry, then reopens the window to read
// the tree back. The input, confirmation and entry dialogs are answered by handlers queued just
// before the click that opens each one.
TEST_F(RecordEditorPickers, DictionaryWindowKeepsTheTreeAndTheTable) {
    // Answers of the input and confirmation windows the dictionary opens.
    const auto typeInput = [&](const QString& label, const QString& offered, const QString& text) {
        prompt.dialogHandlers.push_back([=](QDialog& in) {
            EXPECT_EQ(in.objectName(), QStringLiteral("TfrmInputValue"));
            EXPECT_EQ(Child<QLabel>(in, "lblTitle")->text(), label);
            auto* edit = Child<QPlainTextEdit>(in, "EditInput");
            EXPECT_EQ(edit->toPlainText(), offered);
            edit->setPlainText(text);
            ClickButton(in, "cmdSelect");
            return -1;
        });
    };
    // Queues an answer for the delete confirmation, whose text names the deepest node's title, 5.
    const auto confirm = [&](bool yes) {
        prompt.dialogHandlers.push_back([yes](QDialog& box) {
            EXPECT_EQ(Child<QPlainTextEdit>(box, "Memo1")->toPlainText(),
                      QStringLiteral(u"您确认删除选定分类【5】吗？"));
            ClickButton(box, yes ? "cmdYes" : "cmdNo");
            return -1;
        });
    };
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto* tree = Child<QTreeWidget>(d, "TreeDepart");
        // The pick button is hidden when the dictionary is opened for managing.
        EXPECT_TRUE(Child<QPushButton>(d, "cmdEnsure")->isHidden());
        // Nothing to work on yet.
        ClickButton(d, "cmdShare");
        ClickButton(d, "Image1");

        typeInput(QStringLiteral(u"请输入一级分类名称："), QString(), QStringLiteral(u"付款"));
        ClickButton(d, "cmdAddRoot");
        EXPECT_EQ(TreeItemCode(tree->currentItem()), QStringLiteral("0001"));
        // Five levels: every level up to the fourth takes a child.
        const QStringList titles{QStringLiteral(u"预付"), QStringLiteral("3"), QStringLiteral("4"),
                                 QStringLiteral("5")};
        // Each child gets its parent's code plus four digits, starting at 0001. After four
        // children the deepest code is 0001 repeated five times, twenty characters in all.
        for (int depth = 1; depth < 5; ++depth) {
            // The parent's title is offered as the child's.
            typeInput(QStringLiteral(u"请输入子分类名称："), tree->currentItem()->text(0), titles[depth - 1]);
            ClickButton(d, "Image3");
            QTreeWidgetItem* parent = tree->currentItem();
            EXPECT_EQ(parent->childCount(), 1);
            // Leaves the handler rather than reaching for a child that is not there.
            if (parent->childCount() != 1)
                return -1;
            EXPECT_TRUE(parent->isExpanded());
            tree->setCurrentItem(parent->child(0));
        }
        EXPECT_EQ(TreeItemCode(tree->currentItem()), QStringLiteral("00010001000100010001"));
        // A sixth level is refused with a message and nothing is added, so there are still five
        // nodes.
        ClickButton(d, "Image3");
        EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"最多5级分类！"));
        EXPECT_EQ(nodeCount(), 5);

        QTreeWidgetItem* deepest = tree->currentItem();
        tree->setCurrentItem(deepest->parent());
        // A node that has a child cannot be deleted.
        ClickButton(d, "Image1");
        EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"选定分类下存在子分类！"));
        tree->setCurrentItem(deepest);
        confirm(false);
        // Declining the confirmation keeps the node; accepting it deletes the node, leaving four.
        ClickButton(d, "Image1");
        EXPECT_EQ(nodeCount(), 5);
        confirm(true);
        ClickButton(d, "Image1");
        EXPECT_EQ(nodeCount(), 4);

        // The entry editor's save shows at once.
        QTreeWidgetItem* second = tree->topLevelItem(0)->child(0);
        tree->setCurrentItem(second);
        // push_front puts this handler first in the queue, so it answers the entry editor that
        // cmdShare opens next.
        prompt.dialogHandlers.push_front([](QDialog& e) {
            EXPECT_NE(dynamic_cast<TfrmLongTxtEdit*>(&e), nullptr);
            EXPECT_EQ(Child<QLabel>(e, "lblTitle")->text(), QStringLiteral(u"修改【付款\\预付】"));
            EXPECT_EQ(Child<QLineEdit>(e, "EditDocTitle")->text(), QStringLiteral(u"预付"));
            Child<QLineEdit>(e, "EditDocTitle")->setText(QStringLiteral(u"预付款"));
            // The single quotes check that content containing quotes is stored intact, as the
            // database check after the window closes shows.
            Child<QPlainTextEdit>(e, "EditContent")->setPlainText(QStringLiteral(u"合同签订后预付'30%'"));
            ClickButton(e, "cmdSave");
            return -1;
        });
        ClickButton(d, "cmdShare");
        // After the save, the tree item's title and the shown content change without reopening the
        // window.
        EXPECT_EQ(second->text(0), QStringLiteral(u"预付款"));
        EXPECT_EQ(Child<QPlainTextEdit>(d, "MemoCnt")->toPlainText(), QStringLiteral(u"合同签订后预付'30%'"));
        ClickButton(d, "cmdBack");
        return -1;
    });
    OpenLongTxtBase(*store.dm, prompt);
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    // The edited node keeps its code and its level of 1, now with the new title and content.
    EXPECT_EQ(
        store.dm->db().scalar(QStringLiteral("Select Title||'|'||Content||'|'||nLeveal from TLongTxtModN "
                                             "where TypeCode='00010001'")),
        QStringLiteral(u"预付款|合同签订后预付'30%'|1"));
    // The first two messages come from the edit and delete clicks made with nothing selected.
    EXPECT_EQ(prompt.messages().mid(0, 2), (QStringList{QStringLiteral(u"请先选择一个需要修改的分类！"),
                                                        QStringLiteral(u"请先选择一个需要删除的分类！")}));

    // Reopened, the tree is read back in the same shape.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        auto* tree = Child<QTreeWidget>(d, "TreeDepart");
        QTreeWidgetItem* item = tree->topLevelItem(0);
        int depth = 1;
        while (item->childCount() > 0) {
            item = item->child(0);
            ++depth;
        }
        EXPECT_EQ(depth, 4);
        ClickButton(d, "cmdBack");
        return -1;
    });
    OpenLongTxtBase(*store.dm, prompt);
}

// In pick mode the managing buttons are hidden. The chosen node's code is returned, and closing
// with the back button returns nullopt.
TEST_F(RecordEditorPickers, PickModeReturnsTheChosenNode) {
    sampleDictionary();
    prompt.dialogHandlers.push_back([](QDialog& d) {
        for (const char* command : {"cmdShare", "Image1", "cmdAddRoot", "Image3"})
            EXPECT_TRUE(Child<QToolButton>(d, command)->isHidden()) << command;
        auto* tree = Child<QTreeWidget>(d, "TreeDepart");
        // Confirming with no node selected only shows a message and leaves the window open.
        tree->setCurrentItem(nullptr);
        ClickButton(d, "cmdEnsure");
        tree->setCurrentItem(FindTreeItemByCode(tree, nullptr, QStringLiteral("00010001")));
        ClickButton(d, "cmdEnsure");
        return -1;
    });
    // The second confirm, made with 00010001 current, closes the window and returns that code.
    EXPECT_EQ(PickLongTxtClass(*store.dm, prompt), QStringLiteral("00010001"));
    EXPECT_EQ(prompt.messages(), QStringList{QStringLiteral(u"请先选择一个具体分类再确认！")});
    prompt.dialogHandlers.push_back([](QDialog& d) {
        ClickButton(d, "cmdBack");
        return -1;
    });
    EXPECT_EQ(PickLongTxtClass(*store.dm, prompt), std::nullopt);
}

// Three files are offered before a real picture: none (an empty answer), a file that is not an
// image, and a file over 20MB. Each one is refused and leaves the field empty.
TEST_F(RecordEditorPickers, PictureIsCopiedIntoTheDataDirectoryAndShown) {
    const QString original = store.session.RootPath + QStringLiteral("photo.png");
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(original));
    const QString fake = store.session.RootPath + QStringLiteral("fake.png");
    {
        QFile f(fake);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A short file that cannot be read as an image.
        f.write(QByteArray("\x89PNG\r\n\x1a\n but not really", 24));
    }
    const QString big = store.session.RootPath + QStringLiteral("big.png");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // 20 × 1024 × 1024 + 1 = 20971521 bytes, one byte over the limit.
        ASSERT_TRUE(f.resize(20LL * 1024 * 1024 + 1));
    }

    auto editor = openEditor();
    const int row = rowOf(*editor, u"照片");
    auto* preview = Child<QLabel>(*editor, "ImagePreview");
    // Answers the file dialog in order. The empty answer cancels without a message, and the next
    // two give the two messages checked below.
    prompt.fileAnswers = {QString(), fake, big, original};
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(editor->GridCellClick(row));
        ClickButton(*editor, "btnLink");
        EXPECT_EQ(editor->form().value(QStringLiteral(u"照片")), QString());
    }
    EXPECT_EQ(prompt.messages(),
              (QStringList{QStringLiteral(u"所选文件不是可用的图片（PNG、JPEG、BMP、GIF）！"),
                           QStringLiteral(u"图片文件超过20MB，不能使用！")}));
    EXPECT_TRUE(preview->isHidden());

    ASSERT_TRUE(editor->GridCellClick(row));
    ClickButton(*editor, "btnLink");
    // The chosen picture is copied in under a new name, not under the source file's name.
    const QString name = editor->form().value(QStringLiteral(u"照片"));
    ASSERT_FALSE(name.isEmpty());
    EXPECT_NE(name, QStringLiteral("photo.png"));
    // The copy in the picture directory has the source's content: its first pixel is blue.
    const QString stored = DataFiles::PictureFile(store.session.DBPath, name);
    EXPECT_EQ(QImage(stored).pixelColor(0, 0), QColor(Qt::blue));
    EXPECT_EQ(Child<QLineEdit>(*editor, "EditLink")->text(), name);
    EXPECT_FALSE(preview->isHidden());
    ASSERT_TRUE(editor->SaveData());

    // The record keeps its picture when the original goes away.
    ASSERT_TRUE(QFile::remove(original));
    const qint64 id = store.dm->db().scalar(QStringLiteral("Select max(ID) from TContractMain")).toLongLong();
    // Reopened by id, the saved record previews its picture from the copy in the data directory.
    auto again = openEditor(id);
    ASSERT_TRUE(again->GridCellClick(row));
    EXPECT_FALSE(Child<QLabel>(*again, "ImagePreview")->isHidden());
}

// The mapping starts with 已删除, which is not a field of 0003. That line is reported in one message,
// and the remaining lines are still copied. 抬头 and 大写 are then recomputed from the copied 客户 and
// 额度.
TEST_F(RecordEditorPickers, LinkCopiesPastAMissingFieldAndRecomputesFromTheFirstRow) {
    // The linked field first: what depends on it must follow as well.
    const QString c = QStringLiteral("0003");
    store.addCategory(c, QStringLiteral(u"借据"));
    store.addField(c, Spec{QStringLiteral(u"客户"),
                           0,
                           QStringLiteral("Data1"),
                           {},
                           0,
                           QStringLiteral(u"[KEYLINK]{0002:名称}{已删除=授信额;客户=名称;额度=授信额;}")});
    store.addField(c, Spec{QStringLiteral(u"抬头"),
                           0,
                           QStringLiteral("Data2"),
                           {},
                           0,
                           QStringLiteral(u"[COMBIN]{致[客户]}")});
    store.addField(c, Spec{QStringLiteral(u"额度"), 1, QStringLiteral("Data3")});
    store.addField(c, Spec{QStringLiteral(u"大写"),
                           0,
                           QStringLiteral("Data4"),
                           {},
                           0,
                           QStringLiteral(u"[MONEY_STOB][额度]")});
    TfrmEditAContract editor(*store.dm, store.session, prompt);
    ASSERT_TRUE(editor.ReadyDataFD(-1, c, false, QStringLiteral(u"借据")));
    editor.show();
    // The lines a picked record gives, the missing field first.
    editor.setLinkPicker([](const QString&) {
        return std::optional<QStringList>(
            {QStringLiteral(u"已删除=2500"), QStringLiteral(u"客户=乙公司"), QStringLiteral(u"额度=2500")});
    });
    ASSERT_TRUE(editor.GridCellClick(0));
    ClickButton(editor, "btnLink");
    EXPECT_EQ(editor.form().value(QStringLiteral(u"客户")), QStringLiteral(u"乙公司"));
    // The combination formula puts the picked customer after 致.
    EXPECT_EQ(editor.form().value(QStringLiteral(u"抬头")), QStringLiteral(u"致乙公司"));
    EXPECT_EQ(editor.form().value(QStringLiteral(u"额度")), QStringLiteral("2500"));
    EXPECT_TRUE(editor.form().value(QStringLiteral(u"大写")).startsWith(QStringLiteral(u"贰仟伍佰")));
    // The panel is back for the keyboard to go on from, showing the picked value.
    EXPECT_FALSE(Child<QWidget>(editor, "PanelLink")->isHidden());
    EXPECT_EQ(Child<QLineEdit>(editor, "EditLink")->text(), QStringLiteral(u"乙公司"));
    ASSERT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(prompt.lastMessage().contains(QStringLiteral(u"不存在")) &&
                prompt.lastMessage().contains(QStringLiteral(u"已删除")))
        << prompt.lastMessage().toStdString();
}

// Clears a picture or a link value three ways: the panel's button, Delete on the grid and the
// grid's context menu. fileAnswers holds one path for each of the two picture choices.
TEST_F(RecordEditorPickers, LinkedAndPictureValuesAreClearedByKeyButtonAndMenu) {
    const QString photo = store.session.RootPath + QStringLiteral("photo.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(photo));
    // The record starts with 甲公司 in the link field and no picture.
    const qint64 id =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data2"), QStringLiteral(u"甲公司")}});
    auto editor = openEditor(id);
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    const int link = rowOf(*editor, u"客户");
    const int picture = rowOf(*editor, u"照片");
    prompt.fileAnswers = {photo, photo};
    ASSERT_TRUE(editor->GridCellClick(picture));
    ClickButton(*editor, "btnLink");
    ASSERT_FALSE(editor->form().value(QStringLiteral(u"照片")).isEmpty());

    // The panel's "清除" empties the picture and leaves the panel open for another choice.
    ClickButton(*editor, "btnClear");
    EXPECT_EQ(editor->form().value(QStringLiteral(u"照片")), QString());
    EXPECT_FALSE(Child<QWidget>(*editor, "PanelLink")->isHidden());
    // The link line and the preview are emptied along with the value.
    EXPECT_TRUE(Child<QLineEdit>(*editor, "EditLink")->text().isEmpty());
    EXPECT_TRUE(Child<QLabel>(*editor, "ImagePreview")->isHidden());

    // Delete on the selected row of a linked field, without an editor open.
    editor->grid()->setFocus();
    // Clicking the name column selects the row without opening its inline editor, so Delete goes
    // to the grid.
    QTest::mouseClick(
        editor->grid()->viewport(), Qt::LeftButton, {},
        editor->grid()->visualItemRect(editor->grid()->item(link, TfrmEditAContract::ColName)).center());
    ASSERT_EQ(editor->grid()->currentRow(), link);
    QTest::keyClick(editor->grid(), Qt::Key_Delete);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"客户")), QString());
    EXPECT_EQ(editor->grid()->item(link, TfrmEditAContract::ColValue)->text(), QString());

    // The grid's menu offers "清除" on such rows only.
    ASSERT_TRUE(editor->GridCellClick(picture));
    ClickButton(*editor, "btnLink");
    ASSERT_FALSE(editor->form().value(QStringLiteral(u"照片")).isEmpty());
    auto* menu = Child<QMenu>(*editor, "PopupMenuValue");
    auto* clear = Child<QAction>(*editor, "actClear");
    // Emits the menu request for a row's name cell and reports whether the menu appeared, then
    // hides the menu so the next call starts with it closed.
    const auto openMenuOn = [&](int row) {
        const QPoint at =
            editor->grid()->visualItemRect(editor->grid()->item(row, TfrmEditAContract::ColName)).center();
        emit editor->grid()->customContextMenuRequested(at);
        const bool shown = menu->isVisible();
        menu->hide();
        return shown;
    };
    // The plain text field 编号 gets no menu. The picture row does, and its actClear empties the
    // value.
    EXPECT_FALSE(openMenuOn(rowOf(*editor, u"编号")));
    EXPECT_TRUE(openMenuOn(picture));
    clear->trigger();
    EXPECT_EQ(editor->form().value(QStringLiteral(u"照片")), QString());
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();

    ASSERT_TRUE(editor->SaveData());
    // Both values are saved as empty.
    EXPECT_EQ(store.column(id, QStringLiteral("Data2")), QString());
    EXPECT_EQ(store.column(id, QStringLiteral("Data5")), QString());
    // Neither chosen picture was kept by the record: both files are gone.
    EXPECT_TRUE(QDir(DataFiles::PictureDir(store.session.DBPath)).entryList(QDir::Files).isEmpty());
}

// Follows one picture file through a copy of its record, a discarded choice and a replacement,
// checking after each step whether the file is kept or deleted.
TEST_F(RecordEditorPickers, APictureFileStaysWhileAnyRecordUsesIt) {
    const QString photo = store.session.RootPath + QStringLiteral("photo.png");
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(photo));
    const auto fileOf = [&](const QString& name) {
        return DataFiles::PictureFile(store.session.DBPath, name);
    };

    // Chosen and saved: the record's own file.
    prompt.fileAnswers = {photo, photo, photo};
    auto first = openEditor();
    const int picture = rowOf(*first, u"照片");
    ASSERT_TRUE(first->GridCellClick(picture));
    ClickButton(*first, "btnLink");
    const QString name = first->form().value(QStringLiteral(u"照片"));
    ASSERT_TRUE(first->SaveData());
    // SelID holds the id of the record that was just saved.
    const qint64 id = first->form().SelID;

    // A copy shares the file; clearing it in the copy leaves the file to the original.
    TfrmEditAContract copy(*store.dm, store.session, prompt);
    // true opens the record as a copy. Clearing the picture in the copy and saving it leaves the
    // original record's file in place.
    ASSERT_TRUE(copy.ReadyDataFD(id, QStringLiteral("0001"), true, QStringLiteral(u"买卖合同")));
    copy.show();
    ASSERT_TRUE(copy.GridCellClick(picture));
    ClickButton(copy, "btnClear");
    ASSERT_TRUE(copy.SaveData());
    EXPECT_TRUE(QFileInfo::exists(fileOf(name)));

    // A picture chosen and given up with the unsaved record goes; the record's own stays.
    auto unsaved = openEditor(id);
    ASSERT_TRUE(unsaved->GridCellClick(picture));
    ClickButton(*unsaved, "btnLink");
    const QString dropped = unsaved->form().value(QStringLiteral(u"照片"));
    ASSERT_NE(dropped, name);
    // reject() asks about the unsaved change. The answer yes discards it and deletes the file
    // chosen during this edit.
    prompt.questionAnswers.push_back(true);
    unsaved->reject();
    EXPECT_FALSE(QFileInfo::exists(fileOf(dropped)));
    EXPECT_TRUE(QFileInfo::exists(fileOf(name)));

    // Replaced in the last record that used it: gone after the save; the new one stays.
    auto replace = openEditor(id);
    ASSERT_TRUE(replace->GridCellClick(picture));
    ClickButton(*replace, "btnLink");
    const QString replacement = replace->form().value(QStringLiteral(u"照片"));
    ASSERT_TRUE(replace->SaveData());
    // This record was the last one using the old file, so after the save that file is deleted and
    // the column holds the new name.
    EXPECT_FALSE(QFileInfo::exists(fileOf(name)));
    EXPECT_TRUE(QFileInfo::exists(fileOf(replacement)));
    EXPECT_EQ(store.column(id, QStringLiteral("Data5")), replacement);
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
}

// The multi-select formula lists the choices, then the marks for an unticked and a ticked choice.
// The field is added last, after the fixture's fields.
TEST_F(RecordEditorPickers, MultiSelectFieldIsTickedFromItsList) {
    store.addField(QStringLiteral("0001"), Spec{QStringLiteral(u"付款方式"),
                                                0,
                                                QStringLiteral("Data6"),
                                                {},
                                                0,
                                                QStringLiteral(u"[MULTISELECT]{现金;转账;支票}{□;■}")});
    auto editor = openEditor();
    QApplication::setActiveWindow(editor.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor.get()));
    const int row = rowOf(*editor, u"付款方式");
    auto* list = Child<QListWidget>(*editor, "ListMulti");

    // Passing through changes nothing: an empty value stays empty.
    ASSERT_TRUE(editor->GridCellClick(row));
    ASSERT_FALSE(list->isHidden());
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(list->hasFocus());
    // Enter with nothing ticked leaves the value empty rather than writing three unticked choices.
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"付款方式")), QString());

    // Space ticks the highlighted choice, a click ticks another, Enter takes them.
    ASSERT_TRUE(editor->GridCellClick(row));
    // Space ticks the current item, 现金, and a click ticks 支票. The value lists every choice with
    // its mark, separated by spaces.
    QTest::keyClick(list, Qt::Key_Space);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(2)).center());
    QTest::keyClick(list, Qt::Key_Return);
    EXPECT_EQ(editor->form().value(QStringLiteral(u"付款方式")), QStringLiteral(u"■现金 □转账 ■支票"));

    // Opened again, the list shows the ticks; unticking one is written at once on leaving.
    ASSERT_TRUE(editor->GridCellClick(row));
    // Reopening the list reads the ticks back from the stored text.
    EXPECT_EQ(list->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(list->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(list->item(2)->checkState(), Qt::Checked);
    // Space unticks 现金. Clicking row 0 then leaves the list, which writes the change without
    // Enter.
    QTest::keyClick(list, Qt::Key_Space);
    ASSERT_TRUE(editor->GridCellClick(0));
    EXPECT_EQ(editor->form().value(QStringLiteral(u"付款方式")), QStringLiteral(u"□现金 □转账 ■支票"));
    ASSERT_TRUE(editor->SaveData());
    // The saved column holds the same marked text.
    const qint64 id = store.dm->db().scalar(QStringLiteral("Select max(ID) from TContractMain")).toLongLong();
    EXPECT_EQ(store.column(id, QStringLiteral("Data6")), QStringLiteral(u"□现金 □转账 ■支票"));
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
}
