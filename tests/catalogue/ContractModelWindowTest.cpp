/*
 * Drives the category design window TfrmContractModel through its named widgets and actions on a
 * fresh SQLite store, with a ScriptedUserPrompt supplying the user's answers. Tests queue
 * inputAnswers, questionAnswers, fileAnswers or dialogHandlers before pressing a button, then
 * check the prompts shown, the rows in the database and the files on disk. Dialog handlers run in
 * the order the window opens dialogs and act on that dialog's children, so a dialog opened from
 * inside another runs its handler while the outer one waits. TearDown fails a test that leaves a
 * handler unused. The document opener is replaced to record paths, and categoriesChanged is
 * counted.
 */
#include "CatalogueTestStore.h"
#include "catalogue/CatalogueMessages.h"
#include "catalogue/FieldStore.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "storage/RowTypes.h"
#include "support/FakePrograms.h"
#include "support/PackageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestEnv.h"
#include "support/WidgetLookup.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <memory>

using namespace tess::all;

namespace {

// Clicks a push button found by object name under any parent, either the window or an open dialog.
void clickIn(QObject& parent, const char* name) {
    Child<QPushButton>(parent, name)->click();
}

struct WindowFixture : ::testing::Test {
    CatalogueTestStore s;
    Session session;
    ScriptedUserPrompt prompt;
    std::unique_ptr<TfrmContractModel> w;
    // Paths handed to the replaced document opener, in call order.
    QStringList opened;
    // Number of times categoriesChanged fired during the test.
    int changes = 0;

    void SetUp() override {
        // The store directory becomes the session's DBPath, and the tests below find the window's
        // model files under s.dir.
        session.DBPath = s.dir;
        w = std::make_unique<TfrmContractModel>(*s.dm, session, prompt);
        // The recording opener keeps these tests from starting a real program;
        // OpeningABaseDocumentSaysWhyItFailed builds a second window to test the shipped opener.
        w->setDocumentOpener([this](const QString& path) { opened << path; });
        QObject::connect(w.get(), &TfrmContractModel::categoriesChanged, [this] { ++changes; });
        // The window is shown at a fixed size so the tree and grids have real geometry, which the
        // mouse tests need for visualItemRect.
        w->resize(1200, 700);
        w->show();
    }
    void TearDown() override {
        // A handler still queued means a dialog the test expected never opened.
        EXPECT_TRUE(prompt.dialogHandlers.empty()) << "a scripted dialog never opened";
    }

    QTreeWidget* tree() { return Child<QTreeWidget>(*w, "TreeDesign"); }
    QTableWidget* grid(const char* name) { return Child<QTableWidget>(*w, name); }
    void press(const char* name) { clickIn(*w, name); }
    // Fails when the code has no tree item, as happens for an orphan, which the tree leaves out.
    void selectCategory(const QString& code) {
        QTreeWidgetItem* item = FindTreeItemByCode(tree(), nullptr, code);
        ASSERT_TRUE(item) << code.toStdString();
        tree()->setCurrentItem(item);
    }
    void trigger(const char* action) { Child<QAction>(*w, action)->trigger(); }
    // Reads one column's texts from top to bottom; every row must have an item in that column,
    // since item() gives null for an empty cell.
    QStringList gridColumn(const char* name, int column) {
        QStringList out;
        QTableWidget* g = grid(name);
        for (int r = 0; r < g->rowCount(); ++r)
            out << g->item(r, column)->text();
        return out;
    }
    // One leaf category 0001 with plain fields, shown in the window.
    void leafWithFields(const QStringList& names) {
        // The fields are numbered from 1 in name order: the second name gets SortIdx 2 and column
        // Data2, all as plain type 0.
        s.addCategory(QStringLiteral("0001"), QStringLiteral(u"借款"), QString(), 0);
        int i = 0;
        for (const QString& n : names) {
            ++i;
            s.dm->db().exec(
                QStringLiteral(
                    "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
                    "values ('0001', ?, ?, 0, ?)"),
                {i, n, QStringLiteral("Data%1").arg(i)});
        }
        // Reloads the tree so that the rows inserted directly appear in the window.
        w->ReadyTreeDesign();
    }
};
} // namespace

TEST_F(WindowFixture, EmptyStoreShowsAnEmptyTreeAndRefusesFieldsAndDocuments) {
    // With no category, nothing is selected for editing and the field panel stays hidden; both add
    // buttons answer with the NoCategory message.
    w->ReadyTreeDesign();
    EXPECT_EQ(tree()->topLevelItemCount(), 0);
    EXPECT_TRUE(w->ActSelectClassDesign().isEmpty());
    EXPECT_TRUE(Child<QWidget>(*w, "PanelParas")->isHidden());
    w->cmdAddPClick();
    w->cmdAddModClick();
    EXPECT_EQ(prompt.messages(),
              (QStringList{CatalogueMessages::NoCategory(), CatalogueMessages::NoCategory()}));
}

TEST_F(WindowFixture, AddsCategoriesAndChildrenThroughTheButtons) {
    w->ReadyTreeDesign();
    // Answers are used in order: the first names the top category, nullopt cancels the first child
    // prompt, and the third names the child. The first name holds a quote and a percent sign and
    // must be stored as typed.
    prompt.inputAnswers = {QStringLiteral(u"买卖'合同 100%"), std::nullopt, QStringLiteral(u"子类")};
    press("cmdNewClass");
    ASSERT_EQ(tree()->topLevelItemCount(), 1);
    // The concatenation shows the name, an empty ParTypeCode between the two bars, and level 0.
    EXPECT_EQ(
        s.scalar(QStringLiteral(
            "Select TypeName||'|'||ParTypeCode||'|'||ClassLeveal from TContractClass where TypeCode='0001'")),
        QStringLiteral(u"买卖'合同 100%||0"));
    // The first category becomes the edited one at once.
    EXPECT_EQ(w->ActSelectClassDesign(), QStringLiteral("0001"));
    EXPECT_FALSE(Child<QWidget>(*w, "PanelParas")->isHidden());
    EXPECT_EQ(Child<QLabel>(*w, "lblHeader")->text(), QStringLiteral(u"买卖'合同 100%"));
    // Adding sets the session's JGChangeStu flag as well as emitting categoriesChanged once.
    EXPECT_TRUE(session.JGChangeStu);
    EXPECT_EQ(changes, 1);

    press("cmdNewSon"); // cancelled
    EXPECT_EQ(tree()->topLevelItem(0)->childCount(), 0);
    press("cmdNewSon");
    ASSERT_EQ(tree()->topLevelItem(0)->childCount(), 1);
    EXPECT_EQ(TreeItemCode(tree()->topLevelItem(0)->child(0)), QStringLiteral("00010001"));
    EXPECT_TRUE(tree()->topLevelItem(0)->isExpanded());
    // Level 2 followed by parent code 0001 reads "20001".
    EXPECT_EQ(s.scalar(QStringLiteral(
                  "Select ClassLeveal||ParTypeCode from TContractClass where TypeCode='00010001'")),
              QStringLiteral("20001"));
    EXPECT_EQ(changes, 2);
    // The two prompts have different titles: the top-level add asks for a main category name and
    // the child add for a category name.
    EXPECT_EQ(prompt.shown[1].title, QStringLiteral(u"输入分类名称"));
    EXPECT_EQ(prompt.shown[0].title, QStringLiteral(u"输入主分类名称"));
}

TEST_F(WindowFixture, RefusesAFifthLevelAndDeletingAFolder) {
    // The chain a, b, c, d fills every allowed level. 00090001 names a parent 0009 that does not
    // exist, so the tree leaves it out.
    s.addCategory(QStringLiteral("0001"), QStringLiteral("a"), QString(), 0);
    s.addCategory(QStringLiteral("00010001"), QStringLiteral("b"), QStringLiteral("0001"), 2);
    s.addCategory(QStringLiteral("000100010001"), QStringLiteral("c"), QStringLiteral("00010001"), 3);
    s.addCategory(QStringLiteral("0001000100010001"), QStringLiteral("d"), QStringLiteral("000100010001"), 4);
    s.addCategory(QStringLiteral("00090001"), QStringLiteral("orphan"), QStringLiteral("0009"), 2);
    w->ReadyTreeDesign();
    EXPECT_EQ(FindTreeItemByCode(tree(), nullptr, QStringLiteral("00090001")), nullptr);
    selectCategory(QStringLiteral("0001000100010001"));
    // The header shows the selected category's path of names joined by backslashes.
    EXPECT_EQ(Child<QLabel>(*w, "lblHeader")->text(), QStringLiteral("a\\b\\c\\d"));
    press("cmdNewSon");
    EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::TooDeep());

    selectCategory(QStringLiteral("000100010001"));
    // A category with children cannot be deleted; all five rows are still there afterwards.
    press("cmdDelClass");
    EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::HasChildren());
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("5"));

    // A parent whose last child is numbered 9999 takes no further child.
    s.addCategory(QStringLiteral("00019999"), QStringLiteral("last"), QStringLiteral("0001"), 2);
    w->ReadyTreeDesign();
    selectCategory(QStringLiteral("0001"));
    prompt.inputAnswers = {QStringLiteral("one too many")};
    press("cmdNewSon");
    EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::ParentFull());
    // The refused add leaves six rows (five seeded plus 00019999), and no step of this test
    // emitted categoriesChanged.
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractClass")), QStringLiteral("6"));
    EXPECT_EQ(changes, 0);
}

TEST_F(WindowFixture, DeletesAndRenamesTheSelectedCategory) {
    leafWithFields({QStringLiteral("x")});
    s.addCategory(QStringLiteral("0002"), QStringLiteral("b"), QString(), 0);
    // Two records and one document belong to 0001 and one record to 0002; the delete question
    // names the first two counts.
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1) values "
                                   "('0001', 'r1'), ('0001', 'r2'), ('0002', 'kept')"));
    s.dm->db().exec(
        QStringLiteral("Insert into TDataModel (MainTypeCode, DocType, DocTitle) values ('0001', 0, 'd')"));
    // The document's file is ModelFiles/<id>.docx, built from the id just inserted, so the test
    // can see the delete remove it.
    const QString file =
        s.dir +
        QStringLiteral("ModelFiles/%1.docx").arg(s.scalar(QStringLiteral("Select max(ID) from TDataModel")));
    QDir().mkpath(s.dir + QStringLiteral("ModelFiles"));
    WriteBytes(file, "document");
    w->ReadyTreeDesign();
    // Each item names the code the command line asks for.
    EXPECT_EQ(tree()->topLevelItem(1)->toolTip(0), QStringLiteral(u"分类编号：0002"));
    prompt.inputAnswers = {QStringLiteral(u"新名称")};
    press("cmdEditClassName");
    EXPECT_EQ(tree()->topLevelItem(0)->text(0), QStringLiteral(u"新名称"));
    EXPECT_EQ(s.scalar(QStringLiteral("Select TypeName from TContractClass where TypeCode='0001'")),
              QStringLiteral(u"新名称"));

    // The question names what goes with the category; "no" keeps everything.
    prompt.questionAnswers = {false, true};
    press("cmdDelClass");
    EXPECT_EQ(prompt.shown.back().text,
              QStringLiteral(u"您确认删除选定分类吗？\r\n将同时删除 2 条记录和 1 个底版。"));
    // The first answer, false, declined: both tree items and all three records are still there.
    EXPECT_EQ(tree()->topLevelItemCount(), 2);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TContractMain")), QStringLiteral("3"));
    // This press uses the queued true and deletes 0001 with its fields, its records, its document
    // row and the document's file.
    press("cmdDelClass");
    EXPECT_EQ(tree()->topLevelItemCount(), 1);
    EXPECT_EQ(s.column(QStringLiteral("Select TypeCode from TContractClass")),
              QStringList{QStringLiteral("0002")});
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataPara")), QStringLiteral("0"));
    EXPECT_EQ(s.column(QStringLiteral("Select Data1 from TContractMain")),
              QStringList{QStringLiteral("kept")});
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataModel")), QStringLiteral("0"));
    EXPECT_FALSE(QFile::exists(file));
    // The remaining category becomes the edited one, no message was shown, and categoriesChanged
    // fired twice: once for the rename and once for the delete.
    EXPECT_EQ(w->ActSelectClassDesign(), QStringLiteral("0002"));
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
    EXPECT_EQ(changes, 2);

    // A category added later never takes the deleted one's code.
    prompt.inputAnswers = {QStringLiteral(u"再加")};
    press("cmdNewClass");
    // The next top code is 0003, not the freed 0001, and the new category is the second top item.
    EXPECT_EQ(TreeItemCode(tree()->topLevelItem(1)), QStringLiteral("0003"));
    EXPECT_EQ(tree()->topLevelItem(1)->toolTip(0), QStringLiteral(u"分类编号：0003"));
}

TEST_F(WindowFixture, AddsAFieldWithAFormulaFromTheCatalogue) {
    leafWithFields({});
    // This handler serves the field editor. Its click on cmdFormula opens the formula catalogue,
    // whose handler below runs before the editor's handler goes on to the next check.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"新增/修改指标信息"));
        Child<QLineEdit>(d, "EditPropertyName")->setText(QStringLiteral(u"大写金额"));
        // Choosing the number type fills in the default format that the next line checks.
        Child<QComboBox>(d, "cmbPropertyType")->setCurrentIndex(kTypeNumber);
        EXPECT_EQ(Child<QComboBox>(d, "EditFormatStr")->currentText(), QStringLiteral("99999999999.99"));
        Child<QComboBox>(d, "cmbNoNull")->setCurrentIndex(1);
        // The text is set first to show that the chosen formula replaces it rather than being
        // appended.
        Child<QPlainTextEdit>(d, "EditCalcStr")->setPlainText(QStringLiteral("old text"));
        clickIn(d, "cmdFormula");
        EXPECT_EQ(Child<QPlainTextEdit>(d, "EditCalcStr")->toPlainText(), QStringLiteral("[MONEY_STOB_Z]"));
        clickIn(d, "cmdSave");
        return -1;
    });
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"常用公式选择"));
        auto* list = Child<QTreeWidget>(d, "TreeShareClass");
        // The second entry in the catalogue is picked; its text is the expected formula.
        list->setCurrentItem(list->topLevelItem(1));
        clickIn(d, "cmdSelect");
        return -1;
    });
    press("cmdAddP");
    // The new field is the category's first, so it gets SortIdx 1 and column Data1. Type 1 and
    // NoNull 1 come from the combo indices chosen in the editor.
    EXPECT_EQ(s.scalar(QStringLiteral(
                  "Select PropertyName||'|'||PropertyType||'|'||FormatStr||'|'||NoNull||'|'||CalcStr||'|'||"
                  "DataFieldA||'|'||SortIdx||'|'||MainTypeCode from TDataPara")),
              QStringLiteral(u"大写金额|1|99999999999.99|1|[MONEY_STOB_Z]|Data1|1|0001"));
    // Grid columns used here: 2 holds the name, 3 the type label and 5 the not-null flag shown as
    // yes.
    EXPECT_EQ(gridColumn("GridParas", 2), QStringList{QStringLiteral(u"大写金额")});
    EXPECT_EQ(gridColumn("GridParas", 3), QStringList{QStringLiteral(u"数值")});
    EXPECT_EQ(gridColumn("GridParas", 5), QStringList{QStringLiteral(u"是")});
}

TEST_F(WindowFixture, FieldEditorRefusesBadNamesAndWarnsAboutLongText) {
    leafWithFields({QStringLiteral(u"甲方")});
    // All the checks run inside one dialog. A blank name and a name already used in the category
    // are refused with messages, and the dialog stays open. Switching the type then rewrites the
    // format: long text shows a note and clears it, and picture sets 150*150. Backing out leaves
    // only the original field.
    prompt.dialogHandlers.push_back([this](QDialog& d) {
        auto* name = Child<QLineEdit>(d, "EditPropertyName");
        name->setText(QStringLiteral("  "));
        clickIn(d, "cmdSave");
        EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::EmptyFieldName());
        name->setText(QStringLiteral(u"甲方"));
        clickIn(d, "cmdSave");
        EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::FieldExists(QStringLiteral(u"甲方")));
        EXPECT_NE(d.result(), QDialog::Accepted);
        auto* format = Child<QComboBox>(d, "EditFormatStr");
        format->setEditText(QStringLiteral("99"));
        Child<QComboBox>(d, "cmbPropertyType")->setCurrentIndex(kTypeLongText);
        EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::LongTextNote());
        EXPECT_EQ(format->currentText(), QString());
        Child<QComboBox>(d, "cmbPropertyType")->setCurrentIndex(kTypePicture);
        EXPECT_EQ(format->currentText(), QStringLiteral("150*150"));
        clickIn(d, "cmdBack");
        return -1;
    });
    press("cmdAddP");
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataPara")), QStringLiteral("1"));
}

// Turning a long-text field into a short one takes its values along, or, while one record holds
// more than a short field takes, says which record and changes nothing.
TEST_F(WindowFixture, FieldTypeChangeKeepsTheValuesOrNamesTheRecordInTheWay) {
    s.addCategory(QStringLiteral("0001"), QStringLiteral(u"借款"), QString(), 0);
    // The field is type 3 stored in Memo1. The first record's value fits a short field, while the
    // second is one character longer than FieldStore::kMaxShortValueLength.
    s.dm->db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                       "DataFieldA) values ('0001', 1, ?, 3, 'Memo1')"),
        {QStringLiteral(u"条款")});
    const QString tooLong(FieldStore::kMaxShortValueLength + 1, u'长');
    s.dm->db().exec(
        QStringLiteral("Insert into TContractMain (MainTypeCode, Memo1) values ('0001', 'first')"));
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Memo1) values ('0001', ?)"),
                    {tooLong});
    // The id of the record in the way, which the refusal message must name.
    const qint64 blocking = s.dm->db().lastInsertId();
    w->ReadyTreeDesign();
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        // The first save is refused with a message naming the field, that record's id, the value's
        // length and the limit, and the field keeps its type and column.
        Child<QComboBox>(d, "cmbPropertyType")->setCurrentIndex(kTypeText);
        clickIn(d, "cmdSave");
        EXPECT_EQ(prompt.lastMessage(),
                  CatalogueMessages::ValueTooLongForShortField(
                      QStringLiteral(u"条款"), blocking, tooLong.size(), FieldStore::kMaxShortValueLength));
        EXPECT_NE(d.result(), QDialog::Accepted);
        EXPECT_EQ(s.scalar(QStringLiteral("Select PropertyType||DataFieldA from TDataPara")),
                  QStringLiteral("3Memo1"));
        // The clerk shortens that record and saves again.
        s.dm->db().exec(QStringLiteral("Update TContractMain Set Memo1='second' where ID=?"), {blocking});
        // No value is over the limit now, so the same dialog saves and is accepted.
        clickIn(d, "cmdSave");
        EXPECT_EQ(d.result(), QDialog::Accepted);
        return -1;
    });
    press("cmdEditP");
    // The field is now type 0 in Data1. Each record's Memo1 value moved to Data1 and left Memo1
    // empty, which ifnull reads as '-'.
    EXPECT_EQ(s.scalar(QStringLiteral("Select PropertyType||DataFieldA from TDataPara")),
              QStringLiteral("0Data1"));
    EXPECT_EQ(s.column(QStringLiteral(
                  "Select ifnull(Data1,'-')||ifnull(Memo1,'-') from TContractMain Order By ID")),
              (QStringList{QStringLiteral("first-"), QStringLiteral("second-")}));
}

TEST_F(WindowFixture, EditingKeepsTheFieldAndTheFieldPickerInsertsAReference) {
    leafWithFields({QStringLiteral(u"甲方"), QStringLiteral(u"P_公司名称"), QStringLiteral(u"金额")});
    // Row 2 is made current so cmdEditP opens the third field.
    grid("GridParas")->setCurrentCell(2, 2);
    prompt.dialogHandlers.push_back([](QDialog& d) {
        auto* name = Child<QLineEdit>(d, "EditPropertyName");
        EXPECT_EQ(name->text(), QStringLiteral(u"金额"));
        auto* formula = Child<QPlainTextEdit>(d, "EditCalcStr");
        // The cursor goes after the '=' so the picked reference is inserted there, turning "=*2"
        // into "=[P_公司名称]*2".
        formula->setPlainText(QStringLiteral("=*2"));
        QTextCursor cursor = formula->textCursor();
        cursor.setPosition(1);
        formula->setTextCursor(cursor);
        clickIn(d, "cmdParam");
        clickIn(d, "cmdSave");
        return -1;
    });
    prompt.dialogHandlers.push_back([](QDialog& d) {
        // The picker's own-field list has two entries, and the public list shows the P_ field
        // without its prefix. Choosing on the second tab inserts the public field's reference.
        EXPECT_EQ(Child<QListWidget>(d, "ListSlf")->count(), 2);
        auto* pub = Child<QListWidget>(d, "ListPub");
        EXPECT_EQ(pub->item(0)->text(), QStringLiteral(u"公司名称"));
        Child<QTabWidget>(d, "TabControl1")->setCurrentIndex(1);
        clickIn(d, "cmdSelect");
        return -1;
    });
    press("cmdEditP");
    EXPECT_EQ(
        s.scalar(QStringLiteral(
                     "Select CalcStr||'|'||DataFieldA||'|'||SortIdx from TDataPara where PropertyName=?"),
                 {QStringLiteral(u"金额")}),
        QStringLiteral(u"=[P_公司名称]*2|Data3|3"));
    // The inserted reference is also placed on the clipboard, and the edited field keeps its
    // column Data3, its SortIdx 3 and its grid row.
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral(u"[P_公司名称]"));
    EXPECT_EQ(grid("GridParas")->currentRow(), 2);
}

TEST_F(WindowFixture, FieldGridCommandsMoveDeleteAndCopy) {
    leafWithFields({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    QTableWidget* g = grid("GridParas");
    g->setCurrentCell(2, 2);
    // Moving c up swaps it with b, and the current row follows it to row 1.
    press("cmdMoveUp");
    EXPECT_EQ(gridColumn("GridParas", 2),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    EXPECT_EQ(g->currentRow(), 1);
    g->setCurrentCell(2, 2);
    // Moving the last row down changes nothing; the menu item, which runs the same command, leaves
    // it unchanged too.
    press("cmdMoveDown");   // last row: nothing
    trigger("mnuMoveDown"); // the menu runs the same command
    EXPECT_EQ(gridColumn("GridParas", 2),
              (QStringList{QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("b")}));
    g->setCurrentCell(0, 2);
    // From row 0, a moves down below c.
    trigger("mnuMoveDown");
    EXPECT_EQ(gridColumn("GridParas", 2),
              (QStringList{QStringLiteral("c"), QStringLiteral("a"), QStringLiteral("b")}));

    press("cmdCopyPty");
    // The current row followed a to row 1, so the copied reference is [<a>].
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("[<a>]"));

    prompt.questionAnswers = {true};
    g->setCurrentCell(0, 2);
    // Deleting c, confirmed by the queued true, renumbers the remaining fields 1 and 2 in both the
    // grid and the table.
    press("cmdDelPty");
    EXPECT_EQ(prompt.shown.back().text, QStringLiteral(u"您确认删除选定指标吗？"));
    EXPECT_EQ(gridColumn("GridParas", 1), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    EXPECT_EQ(s.column(QStringLiteral("Select PropertyName||SortIdx from TDataPara Order By SortIdx")),
              (QStringList{QStringLiteral("a1"), QStringLiteral("b2")}));

    // Copy from another category: only the missing names arrive.
    s.addCategory(QStringLiteral("0002"), QStringLiteral("src"), QString(), 0);
    s.dm->db().exec(QStringLiteral(
        "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) values "
        "('0002', 1, 'a', 0, 'Data1'), ('0002', 2, 'n', 3, 'Memo1')"));
    w->ReadyTreeDesign();
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(Child<QLabel>(d, "lblTitle")->text(), QStringLiteral(u"选择要复制指标的分类"));
        auto* t = Child<QTreeWidget>(d, "Tree");
        t->setCurrentItem(FindTreeItemByCode(t, nullptr, QStringLiteral("0002")));
        clickIn(d, "cmdOK");
        return -1;
    });
    // 0002 holds a and n. Since a already exists in 0001, only n is copied, keeping Memo1 and
    // taking SortIdx 3 after the two existing fields.
    press("cmdCopyFrom");
    EXPECT_EQ(gridColumn("GridParas", 2),
              (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("n")}));
    EXPECT_EQ(
        s.scalar(QStringLiteral(
            "Select DataFieldA||SortIdx from TDataPara where MainTypeCode='0001' and PropertyName='n'")),
        QStringLiteral("Memo13"));
}

TEST_F(WindowFixture, ImportsAStructureFileFromTheMenu) {
    leafWithFields({QStringLiteral("a")});
    // The file holds one field per CRLF line: a tab-separated name, type and, for the first, a
    // format, with the name in the legacy encoding shown.
    const QString path = FreshTestDir(QStringLiteral("import")) + QStringLiteral("/fields.Txt");
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\xBD\xF0\xB6\xEE\t1\t99999999999.99\r\nmemo\t3\r\n"); // GBK, as exported on Windows
    }
    prompt.fileAnswers = {path};
    // MenuItem8 asks for the file through the prompt, which answers with the queued path.
    trigger("MenuItem8");
    EXPECT_EQ(prompt.shown.back().title, QStringLiteral(u"请选择Tessarin单机版Windows版导出的指标文件"));
    // The imported fields follow the existing one with SortIdx 2 and 3, and each takes a column by
    // its type: Data2 for the number field and Memo1 for the long-text one.
    EXPECT_EQ(s.column(QStringLiteral(
                  "Select PropertyName||'|'||PropertyType||'|'||DataFieldA||'|'||SortIdx from TDataPara "
                  "Order By SortIdx")),
              (QStringList{QStringLiteral("a|0|Data1|1"), QStringLiteral(u"金额|1|Data2|2"),
                           QStringLiteral("memo|3|Memo1|3")}));
    EXPECT_EQ(gridColumn("GridParas", 2).size(), 3);
}

TEST_F(WindowFixture, BaseDocumentsAreAddedOpenedImportedAndFilled) {
    leafWithFields({});
    press("cmdModContent");
    press("Button14");
    press("cmdCopyPty");
    // Before any document exists, all three buttons refuse with messages; cmdCopyPty reports the
    // missing field because this category has none.
    EXPECT_EQ(prompt.messages(),
              (QStringList{CatalogueMessages::NoBaseDocument(), QStringLiteral(u"请先增加底版命名！"),
                           QStringLiteral(u"请先增加一个指标命名！")}));

    prompt.dialogHandlers.push_back([this](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"新增/修改模板"));
        auto* title = Child<QLineEdit>(d, "EditDocTitle");
        // A title containing '/' is refused and the dialog stays open for the second attempt.
        title->setText(QStringLiteral("a/b"));
        clickIn(d, "cmdSave");
        EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::BadDocTitle());
        title->setText(QStringLiteral(u"借款合同"));
        Child<QComboBox>(d, "cmbDocType")->setCurrentIndex(1);
        // The copy count does not drop below 1, so minus then plus leaves 2.
        clickIn(d, "cmdMinus");
        EXPECT_EQ(Child<QLineEdit>(d, "EditPrintCopys")->text(), QStringLiteral("1"));
        clickIn(d, "cmdPlus");
        clickIn(d, "cmdSave");
        return -1;
    });
    press("cmdAddMod");
    EXPECT_EQ(s.scalar(QStringLiteral(
                  "Select DocTitle||'|'||DocType||'|'||DefaultSelect||'|'||PrintCopys||'|'||MainTypeCode "
                  "from TDataModel")),
              QStringLiteral(u"借款合同|1|0|2|0001"));
    EXPECT_EQ(gridColumn("GridMod", 1), QStringList{QStringLiteral("XLSX")});
    const QString id = s.scalar(QStringLiteral("Select ID from TDataModel"));
    const QString file = s.dir + QStringLiteral("ModelFiles/") + id + QStringLiteral(".xlsx");
    // Adding a document writes only its row; the file at ModelFiles/<id>.xlsx does not exist yet.
    EXPECT_FALSE(QFile::exists(file));

    press("cmdModContent");
    EXPECT_EQ(opened, QStringList{file});
    // Opening the content creates the missing file and hands its path to the opener.
    ASSERT_TRUE(QFile::exists(file));

    const QString picked = FreshTestDir(QStringLiteral("pick")) + QStringLiteral("/book.xlsx");
    {
        QFile f(picked);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("workbook bytes");
    }
    prompt.fileAnswers = {picked};
    // The import is kept even when the check cannot read the file; the report says so.
    QString report;
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        report = Child<QPlainTextEdit>(d, "MemoReport")->toPlainText();
        return int(QDialog::Accepted);
    });
    // The picked bytes replace the document's file. The chooser's filter offers *.xlsx because the
    // document is an XLSX.
    press("cmdLoadDB");
    EXPECT_TRUE(report.startsWith(QStringLiteral(u"已将 %1 导入为底版【借款合同】。\n\n"
                                                 u"底版【借款合同】（XLSX）：\n  无法读取底版文件")
                                      .arg(picked)))
        << report.toStdString();
    const auto chooser =
        std::find_if(prompt.shown.begin(), prompt.shown.end(),
                     [](const ScriptedUserPrompt::Shown& sh) { return sh.kind == QLatin1String("open"); });
    ASSERT_NE(chooser, prompt.shown.end());
    EXPECT_TRUE(chooser->text.contains(QStringLiteral("*.xlsx")));
    QFile stored(file);
    ASSERT_TRUE(stored.open(QIODevice::ReadOnly));
    EXPECT_EQ(stored.readAll(), QByteArray("workbook bytes"));

    // Filling a document from itself is refused; the picker stays open until "<".
    prompt.dialogHandlers.push_back([this](QDialog& d) {
        auto* t = Child<QTreeWidget>(d, "Tree");
        QTreeWidgetItem* leaf = FindTreeItemByCode(t, nullptr, QStringLiteral("0001"));
        t->setCurrentItem(leaf);
        // The click signal is emitted as a user click would be, so the dialog fills its GridMod
        // with the leaf's documents.
        emit t->itemClicked(leaf, 0);
        EXPECT_EQ(Child<QTableWidget>(d, "GridMod")->item(0, 1)->text(), QStringLiteral("xlsx"));
        clickIn(d, "cmdOK");
        EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"选定的底版和导入的底版不能一样！"));
        clickIn(d, "cmdBack");
        return -1;
    });
    press("Button14");

    // A workbook never fills a Word document: the picker says why and stays open.
    s.dm->db().exec(
        QStringLiteral("Insert into TDataModel (MainTypeCode, DocType, DocTitle) values ('0001', 0, 'w')"));
    const QString wordId = s.scalar(QStringLiteral("Select max(ID) from TDataModel"));
    w->ReadyTreeDesign();
    ASSERT_EQ(gridColumn("GridMod", 2), (QStringList{QStringLiteral("w"), QStringLiteral(u"借款合同")}));
    // Tooltips on the title and type cells carry each document's id.
    EXPECT_EQ(grid("GridMod")->item(1, 2)->toolTip(), QStringLiteral(u"底版ID：") + id);
    EXPECT_EQ(grid("GridMod")->item(0, 1)->toolTip(), QStringLiteral(u"底版ID：") + wordId);
    prompt.dialogHandlers.push_back([this](QDialog& d) {
        auto* t = Child<QTreeWidget>(d, "Tree");
        QTreeWidgetItem* leaf = FindTreeItemByCode(t, nullptr, QStringLiteral("0001"));
        EXPECT_EQ(leaf->toolTip(0), QStringLiteral(u"分类编号：0001"));
        t->setCurrentItem(leaf);
        emit t->itemClicked(leaf, 0);
        EXPECT_EQ(Child<QTableWidget>(d, "GridMod")->item(0, 1)->text(), QStringLiteral("xlsx"));
        clickIn(d, "cmdOK");
        EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::OtherKindOfDocument(QStringLiteral("DOCX")));
        EXPECT_NE(d.result(), QDialog::Accepted);
        clickIn(d, "cmdBack");
        return -1;
    });
    press("Button14"); // onto "w", the selected row
    // The refused fill leaves w without a file.
    EXPECT_FALSE(QFile::exists(s.dir + QStringLiteral("ModelFiles/") + wordId + QStringLiteral(".docx")));

    // Moving hands the document to another leaf category with its id; a folder is refused.
    s.addCategory(QStringLiteral("0002"), QStringLiteral("other"), QString(), 0);
    s.addCategory(QStringLiteral("0003"), QStringLiteral("folder"), QString(), 0);
    s.addCategory(QStringLiteral("00030001"), QStringLiteral("child"), QStringLiteral("0003"), 2);
    w->ReadyTreeDesign();
    grid("GridMod")->setCurrentCell(1, 2); // 借款合同
    // 0003 has a child, so it is refused with MoveNeedsLeaf; 0002 is a leaf and takes the
    // document, which keeps its id and leaves 0001's grid.
    for (const char* target : {"0003", "0002"}) {
        prompt.dialogHandlers.push_back([target](QDialog& d) {
            auto* t = Child<QTreeWidget>(d, "Tree");
            t->setCurrentItem(FindTreeItemByCode(t, nullptr, QString::fromLatin1(target)));
            clickIn(d, "cmdOK");
            return -1;
        });
        press("cmdMoveMod");
    }
    EXPECT_EQ(prompt.messages().filter(CatalogueMessages::MoveNeedsLeaf()).size(), 1);
    EXPECT_EQ(gridColumn("GridMod", 2), QStringList{QStringLiteral("w")});
    EXPECT_EQ(s.scalar(QStringLiteral("Select ID||MainTypeCode from TDataModel where ID=?"), {id}),
              id + QStringLiteral("0002"));

    prompt.questionAnswers = {true};
    selectCategory(QStringLiteral("0002"));
    // Deleting the moved document removes only its row; the file at its old path is still there
    // afterwards.
    press("cmdDelMod");
    EXPECT_EQ(prompt.shown.back().text, QStringLiteral(u"您确认删除选定底版【借款合同】吗？"));
    EXPECT_EQ(s.column(QStringLiteral("Select ID from TDataModel")), QStringList{wordId});
    EXPECT_TRUE(QFile::exists(file));
}

// "底版内容" hands the file to the desktop's opener without waiting for it; an opener that is
// missing or fails is named in one line when it answers, and one that works says nothing.
TEST_F(WindowFixture, OpeningABaseDocumentSaysWhyItFailed) {
    leafWithFields({});
    s.dm->db().exec(
        QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,PrintCopys)"
                       " values ('0001',0,'合同',0,1)"));
    TfrmContractModel real(*s.dm, session, prompt); // with the desktop opener it ships with
    real.show();
    real.ReadyTreeDesign();
    auto* realTree = Child<QTreeWidget>(real, "TreeDesign");
    realTree->setCurrentItem(FindTreeItemByCode(realTree, nullptr, QStringLiteral("0001")));
    ASSERT_EQ(Child<QTableWidget>(real, "GridMod")->rowCount(), 1);

    // The local struct's destructor restores PATH even when an ASSERT leaves the test early.
    const QByteArray oldPath = qgetenv("PATH");
    struct RestorePath {
        QByteArray path;
        ~RestorePath() { qputenv("PATH", path); }
    } restore{oldPath};
    const QString bin = FreshTestDir(QStringLiteral("opener"));
    // PATH holds only the new test directory, so at first no xdg-open can be found.
    qputenv("PATH", QFile::encodeName(bin));
    // Waits up to ten seconds for a new message, since the opener runs without blocking the
    // window.
    const auto openAndWait = [&] {
        const qsizetype before = prompt.messages().size();
        clickIn(real, "cmdModContent");
        return QTest::qWaitFor([&] { return prompt.messages().size() > before; }, 10'000);
    };
    ASSERT_TRUE(openAndWait());
    EXPECT_TRUE(prompt.lastMessage().startsWith(QStringLiteral(u"无法打开底版：")))
        << prompt.lastMessage().toStdString();
    EXPECT_TRUE(prompt.lastMessage().contains(QStringLiteral(u"找不到程序 xdg-open")))
        << prompt.lastMessage().toStdString();

    // A fake xdg-open that exits with code 4 and prints a line gives a two-line message whose
    // second line names code 4.
    WriteFakeProgram(bin, QStringLiteral("xdg-open"), 4,
                     QStringLiteral("no method available for opening it"));
    ASSERT_TRUE(openAndWait());
    const QStringList lines = prompt.lastMessage().split(QStringLiteral("\r\n"));
    ASSERT_EQ(lines.size(), 2) << prompt.lastMessage().toStdString();
    EXPECT_EQ(lines[1], QStringLiteral(u"没有可以打开它的程序，或该程序未能打开它（xdg-open 错误代码 4）。"));

    // An opener that exits with 0 must receive the .docx path and show nothing for half a second.
    const QString opener = WriteFakeProgram(bin, QStringLiteral("xdg-open"), 0);
    const auto shown = prompt.shown.size();
    clickIn(real, "cmdModContent");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !FakeProgramLog(opener).isEmpty(); }, 10'000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return prompt.shown.size() > shown; }, 500)) << "success says nothing";
    EXPECT_TRUE(FakeProgramLog(opener).last().endsWith(QStringLiteral(".docx")))
        << FakeProgramLog(opener).last().toStdString();
}

TEST_F(WindowFixture, ImportedAndCheckedBaseDocumentsReportMisspeltNames) {
    // Three fields, and of the two documents only 收据 gets a file, using 金额.
    leafWithFields({QStringLiteral(u"客户名称"), QStringLiteral(u"金额"), QStringLiteral(u"备注")});
    selectCategory(QStringLiteral("0001"));
    for (const char* title : {"合同", "收据"})
        s.dm->db().exec(
            QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,PrintCopys)"
                           " values ('0001',0,?,0,1)"),
            {QString::fromUtf8(title)});
    w->ReadyTreeDesign();
    selectCategory(QStringLiteral("0001"));
    ASSERT_EQ(gridColumn("GridMod", 2), QStringList({QStringLiteral(u"合同"), QStringLiteral(u"收据")}));
    ASSERT_TRUE(QDir().mkpath(s.dir + QStringLiteral("ModelFiles")));
    // Column 0 of GridMod holds each document's id, which names its file.
    WriteBytes(s.dir + QStringLiteral("ModelFiles/") + grid("GridMod")->item(1, 0)->text() +
                   QStringLiteral(".docx"),
               MakeDocx(Para({QStringLiteral(u"[<金额>]")})));

    // Importing a contract with a typo: the file is taken and the report names the typo.
    const QString picked = FreshTestDir(QStringLiteral("pick")) + QStringLiteral(u"/合同.docx");
    // The imported file misspells 客户名称 as 客户明称; the report points this out and suggests the
    // nearest field name.
    WriteBytes(picked, MakeDocx(Para({QStringLiteral(u"甲方 [<客户明称>] 金额 [<金额>]")})));
    grid("GridMod")->setCurrentCell(0, 2);
    prompt.fileAnswers = {picked};
    QString report;
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        report = Child<QPlainTextEdit>(d, "MemoReport")->toPlainText();
        // cmdCopy places the whole report text on the clipboard, which is compared below.
        clickIn(d, "cmdCopy");
        clickIn(d, "cmdClose");
        return -1;
    });
    press("cmdLoadDB");
    EXPECT_EQ(report,
              QStringLiteral(
                  u"已将 %1 导入为底版【合同】。\n\n"
                  u"底版【合同】（DOCX）：\n  没有对应字段的占位符：[<客户明称>]，是否应为 [<客户名称>]？")
                  .arg(picked));
    EXPECT_EQ(QApplication::clipboard()->text(), report);
    EXPECT_EQ(ReadBytes(s.dir + QStringLiteral("ModelFiles/") + grid("GridMod")->item(0, 0)->text() +
                        QStringLiteral(".docx")),
              ReadBytes(picked));

    // The button checks every base document of the category and lists the unused fields.
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        report = Child<QPlainTextEdit>(d, "MemoReport")->toPlainText();
        return int(QDialog::Accepted);
    });
    // The check reports each document of the category, 收据 with no problems, and ends with the
    // fields that no document uses.
    press("cmdCheckMod");
    EXPECT_TRUE(report.contains(QStringLiteral(u"底版【收据】（DOCX）：\n  未发现问题。")))
        << report.toStdString();
    EXPECT_TRUE(report.contains(QStringLiteral(u"[<客户明称>]"))) << report.toStdString();
    EXPECT_TRUE(report.endsWith(QStringLiteral(u"没有任何底版使用的字段：客户名称、备注")))
        << report.toStdString();
}

TEST_F(WindowFixture, MouseClicksOpenFoldersAndPickLeaves) {
    // The folder 0001 holds the leaf 00010001, and only the leaf has a field.
    s.addCategory(QStringLiteral("0001"), QStringLiteral("folder"), QString(), 0);
    s.addCategory(QStringLiteral("00010001"), QStringLiteral("leaf"), QStringLiteral("0001"), 2);
    s.addCategory(QStringLiteral("0002"), QStringLiteral("other"), QString(), 0);
    s.dm->db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, DataFieldA) values "
                       "('00010001', 1, 'x', 'Data1')"));
    w->ReadyTreeDesign();
    QTreeWidgetItem* folder = tree()->topLevelItem(0);
    QTreeWidgetItem* leaf = folder->child(0);
    EXPECT_TRUE(folder->isExpanded()); // the first item was selected and its handler opened it
    EXPECT_TRUE(Child<QWidget>(*w, "PanelParas")->isHidden());
    auto clickItem = [this](QTreeWidgetItem* item) {
        // Each click lands at the centre of the item's visual rectangle, which needs the shown,
        // sized window.
        QTest::mouseClick(tree()->viewport(), Qt::LeftButton, {}, tree()->visualItemRect(item).center());
    };
    clickItem(leaf);
    EXPECT_EQ(w->ActSelectClassDesign(), QStringLiteral("00010001"));
    EXPECT_FALSE(Child<QWidget>(*w, "PanelParas")->isHidden());
    EXPECT_EQ(gridColumn("GridParas", 2), QStringList{QStringLiteral("x")});
    // Clicking a folder toggles it and hides the field panel, but the leaf stays the edited
    // category.
    clickItem(folder);
    EXPECT_FALSE(folder->isExpanded());
    EXPECT_TRUE(Child<QWidget>(*w, "PanelParas")->isHidden());
    EXPECT_EQ(grid("GridParas")->rowCount(), 0);
    EXPECT_EQ(w->ActSelectClassDesign(), QStringLiteral("00010001")); // a folder keeps the edited category
    clickItem(folder);
    EXPECT_TRUE(folder->isExpanded());

    // A double click on a field row opens the editor for that field.
    clickItem(leaf);
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(Child<QLineEdit>(d, "EditPropertyName")->text(), QStringLiteral("x"));
        clickIn(d, "cmdBack");
        return -1;
    });
    QTableWidget* g = grid("GridParas");
    const QPoint cellCentre = g->visualItemRect(g->item(0, 2)).center();
    // The single click makes the cell current before the double click opens the editor for that
    // row's field.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cellCentre);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cellCentre);
}

TEST_F(WindowFixture, FiftyFirstLongTextFieldIsRefusedInTheEditor) {
    leafWithFields({});
    // Fifty long-text fields using Memo1 to Memo50 are inserted in one transaction.
    Transaction tx(s.dm->db());
    for (int i = 1; i <= 50; ++i)
        s.dm->db().exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
                "values ('0001', ?, ?, 3, ?)"),
            {i, QStringLiteral("m%1").arg(i), QStringLiteral("Memo%1").arg(i)});
    tx.commit();
    w->ReadyTreeDesign();
    prompt.dialogHandlers.push_back([this](QDialog& d) {
        Child<QLineEdit>(d, "EditPropertyName")->setText(QStringLiteral("m51"));
        Child<QComboBox>(d, "cmbPropertyType")->setCurrentIndex(kTypeLongText);
        clickIn(d, "cmdSave");
        EXPECT_EQ(prompt.lastMessage(), CatalogueMessages::LongTextLimit());
        EXPECT_NE(d.result(), QDialog::Accepted);
        Child<QComboBox>(d, "cmbPropertyType")->setCurrentIndex(kTypeText); // a short field still fits
        clickIn(d, "cmdSave");
        return -1;
    });
    press("cmdAddP");
    // The short field was accepted as Data1 with SortIdx 51, which the concatenation reads as
    // "Data151".
    EXPECT_EQ(s.scalar(QStringLiteral("Select DataFieldA||SortIdx from TDataPara where PropertyName='m51'")),
              QStringLiteral("Data151"));
}
