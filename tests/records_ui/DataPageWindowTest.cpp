// The data page as a user drives it: record list, record editor and production window, with
// scripted answers to every dialog.
#include "support/DataPageFixture.h"
#include "support/WidgetLookup.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "produce/ui/TfrmProduct.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmEditAContract.h"
#include "records/ui/TfrmLongTxtEdtSel.h"
#include "support/DamagedStore.h"
#include "support/PackageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestEnv.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;

// Clicks the middle of the cell in viewport coordinates, so the cell must be inside the visible
// area of the view.
void clickCell(QTableView* view, int row, int column) {
    const QRect rect = view->visualRect(view->model()->index(row, column));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
}

class DataPageWindowTest : public ::testing::Test {
protected:
    // Category 0002 is a folder with child 00020001. Category 0001 gets six fields with fixed
    // columns in the order the tests index them: rows 0 to 5 are 合同编号, 金额, 大写金额, 签订日期, 客户 and 条款.
    void SetUp() override {
        store.addCategory(QStringLiteral("0001"), QStringLiteral(u"买卖合同"));
        store.addCategory(QStringLiteral("0002"), QStringLiteral(u"文件夹"));
        store.addCategory(QStringLiteral("00020001"), QStringLiteral(u"借款"), QStringLiteral("0002"), 2);
        const QString c = QStringLiteral("0001");
        store.addField(c, Spec{QStringLiteral(u"合同编号"), 0, QStringLiteral("Data1")});
        // With this format, 1234.5 is stored as 1234.50.
        store.addField(
            c, Spec{QStringLiteral(u"金额"), 1, QStringLiteral("Data2"), QStringLiteral("99999999999.99")});
        // 大写金额 is computed from 金额: 1234.50 becomes 壹仟贰佰叁拾肆元伍角. It has no editor.
        store.addField(c, Spec{QStringLiteral(u"大写金额"),
                               0,
                               QStringLiteral("Data3"),
                               {},
                               0,
                               QStringLiteral(u"[MONEY_STOB][金额]")});
        store.addField(c, Spec{QStringLiteral(u"签订日期"), 2, QStringLiteral("Data4")});
        // 客户 is the field whose editor EditorChoicesLongTextAndRowHeight expects to offer earlier
        // values.
        store.addField(c, Spec{QStringLiteral(u"客户"), 0, QStringLiteral("Data5"), {}, 0, {}, 0, 1});
        store.addField(c, Spec{QStringLiteral(u"条款"), 3, QStringLiteral("Memo1")});
    }

    TfrmContractMag* openList() {
        // Each call builds a new list, and the unique_ptr destroys the previous one.
        list = std::make_unique<TfrmContractMag>(*store.dm, store.session, prompt);
        // The live model is checked through every command the tests click.
        new QAbstractItemModelTester(list->model(), QAbstractItemModelTester::FailureReportingMode::Fatal,
                                     list->model());
        list->resize(1200, 700);
        list->show();
        // The tree is built after show. On this fixture's data, it leaves category 0001 selected.
        list->ReadyTreeDesign();
        return list.get();
    }

    DataPageStore store;
    ScriptedUserPrompt prompt;
    std::unique_ptr<TfrmContractMag> list;
};

// Adds a record through the editor with a computed field, locks it, and produces its document.
TEST_F(DataPageWindowTest, AddLockAndProduce) {
    const qint64 docId = [&] {
        store.dm->db().exec(
            QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,PrintCopys)"
                           " values ('0001',0,?,0,1)"),
            {QStringLiteral(u"买卖合同书")});
        // The template's new ID names its file under ModelFiles.
        return store.dm->db().lastInsertId();
    }();
    WriteBytes(store.dir + QStringLiteral("ModelFiles/%1.docx").arg(docId),
               MakeDocx(Para({QStringLiteral(u"编号[<合同编号>]金额[<大写金额>]日期[<签订日期>]")})));
    // A second template with DefaultSelect 1 and no file. The production window lists it as "No",
    // so it is never produced.
    store.dm->db().exec(
        QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,PrintCopys)"
                       " values ('0001',0,?,1,1)"),
        {QStringLiteral(u"不生成")});

    openList();
    EXPECT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
    auto* grid = Child<QTableView>(*list, "GridData");
    ASSERT_EQ(grid->model()->rowCount(), 0);

    // Each handler takes the next dialog the prompt opens. The emptiness check after the click
    // proves the dialog was opened and handled.
    prompt.dialogHandlers.push_back([](QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmEditAContract*>(&dialog);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        dialog.show();
        auto* text = Child<QLineEdit>(dialog, "EditText");
        // GridCellClick returns whether the row got an inline editor. Return moves on to the next
        // row.
        EXPECT_TRUE(editor->GridCellClick(0));
        QTest::keyClicks(text, QStringLiteral("HT-001"));
        QTest::keyClick(text, Qt::Key_Return);
        // Now on the number field: letters are refused by the number editor.
        EXPECT_FALSE(text->isHidden());
        QTest::keyClicks(text, QStringLiteral("12a34.5"));
        // The number editor drops the letter as it is typed.
        EXPECT_EQ(text->text(), QStringLiteral("1234.5"));
        QTest::keyClick(text, Qt::Key_Return);
        // The amount is formatted by its field's format, and the computed field follows at once.
        EXPECT_EQ(editor->form().value(QStringLiteral(u"金额")), QStringLiteral("1234.50"));
        EXPECT_EQ(editor->form().value(QStringLiteral(u"大写金额")), QStringLiteral(u"壹仟贰佰叁拾肆元伍角"));
        // The computed field offers no editor.
        EXPECT_FALSE(editor->GridCellClick(2));
        // A date field without format is written as yyyy-MM-dd.
        EXPECT_TRUE(editor->GridCellClick(3));
        auto* date = Child<QDateEdit>(dialog, "EditDate");
        date->setDate(QDate(2024, 3, 5));
        QTest::keyClick(date, Qt::Key_Return);
        // Date fields without a format are stored as yyyy-MM-dd.
        EXPECT_EQ(editor->form().value(QStringLiteral(u"签订日期")), QStringLiteral("2024-03-05"));
        Child<QPushButton>(dialog, "btnSave")->click();
        return -1;
    });
    Child<QPushButton>(*list, "cmdAdd")->click();
    ASSERT_TRUE(prompt.dialogHandlers.empty());
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const qint64 id = list->model()->idAt(0);
    EXPECT_EQ(store.column(id, QStringLiteral("Data1")), QStringLiteral("HT-001"));
    EXPECT_EQ(store.column(id, QStringLiteral("Data3")), QStringLiteral(u"壹仟贰佰叁拾肆元伍角"));
    // Grid column 4 is the second field, 金额, and shows the stored formatted text.
    EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("1234.50"));

    // Tick the row and lock it.
    clickCell(grid, 0, RecordListModel::kCheckCol);
    EXPECT_EQ(grid->model()->index(0, RecordListModel::kCheckCol).data().toString(), QStringLiteral(u"√"));
    Child<QPushButton>(*list, "cmdLock")->click();
    EXPECT_EQ(store.lockStu(id), 1);
    EXPECT_EQ(grid->model()->index(0, list->model()->lockCol()).data().toString(), QStringLiteral(u"∞"));

    // A locked record opens read-only.
    prompt.dialogHandlers.push_back([](QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmEditAContract*>(&dialog);
        EXPECT_TRUE(Child<QPushButton>(dialog, "btnSave")->isHidden());
        EXPECT_TRUE(Child<QLabel>(dialog, "lblTitle")->text().endsWith(QStringLiteral(u" 已审核锁定")));
        EXPECT_FALSE(editor->GridCellClick(0));
        return int(QDialog::Rejected);
    });
    // Edit opens the selected row, not the ticked one.
    grid->selectRow(0);
    Child<QPushButton>(*list, "cmdEdit")->click();
    ASSERT_TRUE(prompt.dialogHandlers.empty());

    // Produce the ticked record's documents.
    const QString outDir = FreshTestDir(QStringLiteral("out"));
    QStringList opened;
    QStringList printed;
    // This answer is taken when TextEditRec asks for a folder, and EditPath then shows it with a
    // trailing "/".
    prompt.fileAnswers.push_back(outDir);
    prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto* product = dynamic_cast<TfrmProduct*>(&dialog);
        EXPECT_NE(product, nullptr);
        if (!product)
            return int(QDialog::Rejected);
        // Opener and printer are replaced, so no outside program starts. Each call is recorded,
        // and the printer reports success through done.
        product->setDirectoryOpener([&](const QString& dir) { opened << dir; });
        product->setPrinter([&](const QString& file, PrintTool tool, int, const LaunchDone& done) {
            // W or L records which tool was chosen. The radio button below makes it L.
            printed << file + (tool == PrintTool::Wps ? u'W' : u'L');
            done(LaunchResult{true, 0, QString()});
        });
        auto* mods = Child<QTableWidget>(dialog, "GridMod");
        EXPECT_EQ(mods->rowCount(), 2);
        // Ordered by title: "不生成" first, left out of the run and painted light yellow.
        EXPECT_EQ(mods->item(0, 3)->text(), QStringLiteral(u"不生成"));
        EXPECT_EQ(mods->item(0, 4)->text(), QStringLiteral("No"));
        EXPECT_EQ(mods->item(0, 4)->background().color(), QColor(0xFF, 0xFA, 0xCD));
        EXPECT_EQ(mods->item(1, 4)->text(), QStringLiteral("Yes"));
        Child<QPushButton>(dialog, "TextEditRec")->click();
        EXPECT_EQ(Child<QLineEdit>(dialog, "EditPath")->text(), outDir + u'/');
        // The chosen field's value prefixes each output name: HT-001 gives HT-001_买卖合同书.docx.
        Child<QComboBox>(dialog, "cmbTitleFields")->setCurrentText(QStringLiteral(u"合同编号"));
        Child<QPushButton>(dialog, "TextStartProduct")->click();
        // One ticked record and one selected template give one document.
        EXPECT_EQ(Child<QLabel>(dialog, "LabelHint")->text(), QStringLiteral(u"处理进度：1/1"));
        auto* outputs = Child<QListWidget>(dialog, "ListBoxSuccess");
        EXPECT_EQ(outputs->count(), 1);
        if (outputs->count() == 1) {
            EXPECT_EQ(outputs->item(0)->text(), QStringLiteral(u"HT-001_买卖合同书.docx"));
            outputs->setCurrentRow(0);
            Child<QRadioButton>(dialog, "rbLibre")->setChecked(true);
            Child<QPushButton>(dialog, "TextPrintOne")->click();
        }
        Child<QPushButton>(dialog, "TextClose")->click();
        return -1;
    });
    Child<QPushButton>(*list, "cmdProduct")->click();
    ASSERT_TRUE(prompt.dialogHandlers.empty());
    const QString output = outDir + QStringLiteral(u"/HT-001_买卖合同书.docx");
    ASSERT_TRUE(QFile::exists(output));
    // The template marked No produced no file.
    EXPECT_EQ(QDir(outDir).entryList(QDir::Files).size(), 1);
    // Each [<name>] placeholder is replaced by the record's stored value, with the date as stored.
    EXPECT_EQ(ParagraphTexts(ReadEntries(output)["word/document.xml"]),
              QStringList({QStringLiteral(u"编号HT-001金额壹仟贰佰叁拾肆元伍角日期2024-03-05")}));
    EXPECT_EQ(opened, QStringList({outDir + u'/'}));
    EXPECT_EQ(printed, QStringList({output + u'L'}));
    // Output directory and prefix choice are remembered.
    EXPECT_TRUE(QFile::exists(DataFiles::LastPathFile()));
    QFile fj(store.dir + QStringLiteral("FileFJRem.Txt"));
    ASSERT_TRUE(fj.open(QIODevice::ReadOnly));
    // The prefix choice is kept as category:field, one line per category.
    EXPECT_EQ(QString::fromUtf8(fj.readAll()).trimmed(), QStringLiteral(u"0001:合同编号"));
}

TEST_F(DataPageWindowTest, ListCommandsAndMessages) {
    const qint64 a =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("A")}});
    const qint64 b =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("B")}}, 1);
    openList();
    auto* grid = Child<QTableView>(*list, "GridData");
    ASSERT_EQ(grid->model()->rowCount(), 2);

    // With nothing ticked, lock only shows this message.
    Child<QPushButton>(*list, "cmdLock")->click();
    EXPECT_EQ(prompt.lastMessage(),
              QStringLiteral(u"您没有选中任何锁定 或  撤销锁定的行！\r 点【选中】列数据切换勾选行！"));

    // "全选", then delete: cancelled first, then confirmed; the locked row stays.
    list->SelectAllClick();
    // Answers are used in order: the first delete is cancelled and the second is confirmed.
    prompt.questionAnswers = {false, true};
    Child<QPushButton>(*list, "cmdDel")->click();
    // After the cancelled delete, both records remain.
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), 2);
    Child<QPushButton>(*list, "cmdDel")->click();
    // Only the unlocked A is deleted, and reading a column of its gone ID gives empty text.
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), 1);
    EXPECT_EQ(store.lockStu(b), 1);
    EXPECT_TRUE(store.column(a, QStringLiteral("Data1")).isEmpty());
    EXPECT_EQ(grid->model()->rowCount(), 1);

    // Filter with the Enter key.
    auto* value = Child<QLineEdit>(*list, "cmbValue");
    value->setText(QStringLiteral("zzz"));
    // Return in the value box applies the filter. "zzz" matches no record.
    QTest::keyClick(value, Qt::Key_Return);
    EXPECT_EQ(grid->model()->rowCount(), 0);

    // Resizing a column writes this category's width file; a new list reads it back.
    grid->setColumnWidth(3, 180);
    // The width file appears only some time after the change, hence the wait below of up to 5000
    // ms. The last width, 222, is the one kept.
    grid->setColumnWidth(3, 222);
    const QString widths = store.dir + QStringLiteral("0001ColWidth.Txt");
    ASSERT_TRUE(QTest::qWaitFor([&] { return QFile::exists(widths); }, 5000));
    // The new list replaces the old one and reads this category's width file.
    openList();
    EXPECT_EQ(Child<QTableView>(*list, "GridData")->columnWidth(3), 222);

    // A folder shows no records, and adding asks for a category first.
    auto* tree = Child<QTreeWidget>(*list, "TreeProduct");
    // The second top-level item is folder 0002, after category 0001.
    QTreeWidgetItem* folder = tree->topLevelItem(1);
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(folder).center());
    EXPECT_TRUE(folder->isExpanded());
    // A folder selects no data category, so there is nothing to list.
    EXPECT_TRUE(list->ActSelectClassData().isEmpty());
    // A second click on the current folder closes it; the keyboard moves on to its child.
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(folder).center());
    EXPECT_FALSE(folder->isExpanded());
    folder->setExpanded(true);
    QTest::keyClick(tree, Qt::Key_Down);
    // Down from the expanded folder moves to its child category 00020001.
    EXPECT_EQ(list->ActSelectClassData(), QStringLiteral("00020001"));
    tree->setCurrentItem(folder);
    EXPECT_EQ(Child<QTableView>(*list, "GridData")->model()->columnCount(), 0);
    Child<QPushButton>(*list, "cmdAdd")->click();
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"请先增加或选择一个数据所属分类？"));
    // No width file is written for a category whose columns were never resized.
    EXPECT_FALSE(QFile::exists(store.dir + QStringLiteral("00020001ColWidth.Txt")));
}

TEST_F(DataPageWindowTest, EditorChoicesLongTextAndRowHeight) {
    // Two records give 客户 its earlier values. The third stores 150 characters in Memo1.
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data5"), QStringLiteral(u"张三")}});
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data5"), QStringLiteral(u"李四")}});
    const QString longValue(150, u'长');
    const qint64 id = store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), longValue}});

    TfrmEditAContract editor(*store.dm, store.session, prompt);
    ASSERT_TRUE(editor.ReadyDataFD(id, QStringLiteral("0001"), false, QStringLiteral(u"买卖合同")));
    editor.show();
    QTableWidget* grid = editor.grid();
    // The six fields are followed by kEmptyRows blank rows.
    EXPECT_EQ(grid->rowCount(), 6 + TfrmEditAContract::kEmptyRows);
    // The grid shows only the first 100 of the 150 long-text characters.
    EXPECT_EQ(grid->item(5, TfrmEditAContract::ColValue)->text().size(), 100);

    // Earlier values of the customer field, newest first.
    ASSERT_TRUE(editor.GridCellClick(4));
    auto* combo = Child<QComboBox>(editor, "cmbSelect");
    ASSERT_FALSE(combo->isHidden());
    // Two distinct earlier values are offered. 李四 was stored last, so it comes first.
    ASSERT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(0), QStringLiteral(u"李四"));
    combo->setEditText(QStringLiteral(u"王五"));
    QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
    EXPECT_EQ(editor.form().value(QStringLiteral(u"客户")), QStringLiteral(u"王五"));
    EXPECT_EQ(grid->currentRow(), 5); // on to the long-text row, which has no inline editor
    EXPECT_TRUE(combo->isHidden());

    // A double click on the long-text row opens the long-text editor.
    prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        EXPECT_NE(dynamic_cast<TfrmLongTxtEdtSel*>(&dialog), nullptr);
        EXPECT_EQ(Child<QLabel>(dialog, "lblTitle")->text(), QStringLiteral(u"修改条款"));
        Child<QPlainTextEdit>(dialog, "Memo1")->setPlainText(QStringLiteral(u"第一条\n第二条"));
        // cmdSelect accepts the edited text into the field.
        Child<QPushButton>(dialog, "cmdSelect")->click();
        return -1;
    });
    // A single click first makes the cell current. The double click then opens the long-text
    // editor, whose title is 修改 plus the field name.
    const QRect cell = grid->visualItemRect(grid->item(5, TfrmEditAContract::ColValue));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    EXPECT_EQ(editor.form().value(QStringLiteral(u"条款")), QStringLiteral(u"第一条\n第二条"));

    // Row height choice is remembered for the next editor.
    editor.SaveRowStep(3);
    EXPECT_EQ(grid->verticalHeader()->defaultSectionSize(), 78);
    TfrmEditAContract second(*store.dm, store.session, prompt);
    EXPECT_EQ(second.grid()->verticalHeader()->defaultSectionSize(), 78);
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
}

// The list shows the beginning of a long text; the editor opened from it has the whole text.
TEST_F(DataPageWindowTest, LongTextIsShortInTheListAndWholeInTheEditor) {
    QString whole;
    // Numbered clauses are appended until the text holds at least 4000 characters.
    for (int i = 0; whole.size() < 4000; ++i)
        whole += QStringLiteral(u"第%1条 双方应当按照约定全面履行自己的义务。\n").arg(i);
    store.addRecord(QStringLiteral("0001"),
                    {{QStringLiteral("Data1"), QStringLiteral("HT-1")}, {QStringLiteral("Memo1"), whole}});
    openList();
    auto* grid = Child<QTableView>(*list, "GridData");
    ASSERT_EQ(grid->model()->rowCount(), 1);
    const int clause = RecordListModel::kFirstFieldCol + 5;
    ASSERT_EQ(list->model()->headerText(clause), QStringLiteral(u"条款"));
    const QString listed = grid->model()->index(0, clause).data().toString();
    // The list keeps only the first kListPrefixChars characters and marks the cut with an
    // ellipsis.
    EXPECT_EQ(listed, whole.left(kListPrefixChars) + u'…');

    bool opened = false;
    prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmEditAContract*>(&dialog);
        EXPECT_NE(editor, nullptr);
        if (editor) {
            opened = true;
            // The editor reads the record from the store, not the list's shortened text.
            EXPECT_EQ(editor->form().value(QStringLiteral(u"条款")), whole);
        }
        return int(QDialog::Rejected);
    });
    grid->selectRow(0);
    Child<QPushButton>(*list, "cmdEdit")->click();
    EXPECT_TRUE(opened);
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.lastMessage().toStdString();
}

// Copying a locked record gives an editable new record with the same values.
TEST_F(DataPageWindowTest, CopyOfLockedRecordIsSavedAsNew) {
    const qint64 id = store.addRecord(
        QStringLiteral("0001"),
        {{QStringLiteral("Data1"), QStringLiteral("HT-9")}, {QStringLiteral("Data2"), QStringLiteral("10")}},
        1);
    openList();
    auto* grid = Child<QTableView>(*list, "GridData");
    grid->selectRow(0);
    prompt.dialogHandlers.push_back([](QDialog& dialog) {
        // The copy offers saving even though its source is locked.
        EXPECT_FALSE(Child<QPushButton>(dialog, "btnSave")->isHidden());
        // Ctrl+S saves as the button does.
        dialog.show();
        // The dialog must be the active window for the Ctrl+S shortcut to reach it.
        QApplication::setActiveWindow(&dialog);
        QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
        return -1;
    });
    Child<QPushButton>(*list, "cmdCopyNew")->click();
    EXPECT_EQ(store.recordCount(QStringLiteral("0001")), 2);
    EXPECT_EQ(grid->model()->rowCount(), 2);
    // The copy is the list's first row and has an ID of its own.
    const qint64 copy = list->model()->idAt(0);
    EXPECT_NE(copy, id);
    EXPECT_EQ(store.column(copy, QStringLiteral("Data1")), QStringLiteral("HT-9"));
    EXPECT_EQ(store.lockStu(copy), 0);
}
// Enter in the text editor fills an empty date field below with today, in the field's format; a
// number the field's format cannot read is refused, one left empty stays empty, and text stays
// as typed whatever format its field has.
TEST_F(DataPageWindowTest, EnterFillsEmptyDateAndKeepsWhatWasTyped) {
    const QString c = QStringLiteral("0003");
    store.addCategory(c, QStringLiteral(u"简表"));
    store.addField(c, Spec{QStringLiteral(u"名称"), 0, QStringLiteral("Data1")});
    store.addField(c,
                   Spec{QStringLiteral(u"日期"), 2, QStringLiteral("Data2"), QStringLiteral("yyyy/MM/dd")});
    store.addField(c, Spec{QStringLiteral(u"数量"), 1, QStringLiteral("Data3"), QStringLiteral("99999.99")});
    store.addField(c, Spec{QStringLiteral(u"备注"), 0, QStringLiteral("Data4"), QStringLiteral("99999.99")});
    TfrmEditAContract editor(*store.dm, store.session, prompt);
    ASSERT_TRUE(editor.ReadyDataFD(-1, c, false, QStringLiteral(u"简表")));
    editor.show();
    auto* text = Child<QLineEdit>(editor, "EditText");
    ASSERT_TRUE(editor.GridCellClick(0));
    text->setText(QStringLiteral(u"甲"));
    // Return on 名称 moves to the empty 日期 row, fills it with today in yyyy/MM/dd and opens the date
    // editor on today.
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(editor.form().value(QStringLiteral(u"日期")),
              QDate::currentDate().toString(QStringLiteral(u"yyyy/MM/dd")));
    auto* date = Child<QDateEdit>(editor, "EditDate");
    EXPECT_FALSE(date->isHidden());
    EXPECT_EQ(date->date(), QDate::currentDate());
    date->setDate(QDate(2024, 12, 1));
    // The picked date is written in the field's format, and Return moves on to 数量.
    QTest::keyClick(date, Qt::Key_Return);
    EXPECT_EQ(editor.form().value(QStringLiteral(u"日期")), QStringLiteral("2024/12/01"));

    // On the number field now; "1.2.3" is no number.
    ASSERT_FALSE(text->isHidden());
    text->setText(QStringLiteral("1.2.3"));
    QTest::keyClick(text, Qt::Key_Return);
    // "1.2.3" gets exactly one message and the value stays empty.
    EXPECT_EQ(prompt.messages().size(), 1);
    EXPECT_TRUE(editor.form().value(QStringLiteral(u"数量")).isEmpty());
    text->setText(QStringLiteral("7"));
    QTest::keyClick(text, Qt::Key_Return);
    // 7 is formatted by 99999.99 as 7.00.
    EXPECT_EQ(editor.form().value(QStringLiteral(u"数量")), QStringLiteral("7.00"));

    // On the text field with a number format: spaces and all stay, and empty stays empty.
    ASSERT_FALSE(text->isHidden());
    // Row 3 is 备注, a text field carrying a number format.
    EXPECT_EQ(editor.grid()->currentRow(), 3);
    text->setText(QStringLiteral(u" A 01 号"));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(editor.form().value(QStringLiteral(u"备注")), QStringLiteral(u" A 01 号"));
    text->clear();
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(editor.form().value(QStringLiteral(u"备注")), QString());
    // A number taken out again is saved empty, not as 0.00.
    ASSERT_TRUE(editor.GridCellClick(2));
    // White space only empties the number without a new message.
    text->setText(QStringLiteral("  "));
    QTest::keyClick(text, Qt::Key_Return);
    EXPECT_EQ(editor.form().value(QStringLiteral(u"数量")), QString());
    EXPECT_EQ(prompt.messages().size(), 1);
    ASSERT_TRUE(editor.SaveData());
    // This category's record is the only one this test inserts, so the highest ID is the one just
    // saved.
    const qint64 id = store.dm->db().scalar(QStringLiteral("Select max(ID) from TContractMain")).toLongLong();
    EXPECT_EQ(store.column(id, QStringLiteral("Data3")), QString());
    EXPECT_EQ(store.column(id, QStringLiteral("Data1")), QStringLiteral(u"甲"));
}
// A picture field shows its file from the temporary directory beside the value; a click on the
// preview enlarges it.
TEST_F(DataPageWindowTest, PicturePreview) {
    const QString c = QStringLiteral("0004");
    store.addCategory(c, QStringLiteral(u"图"));
    // Type 4 is the picture kind. Its value names a file in the session's temporary directory.
    store.addField(c, Spec{QStringLiteral(u"照片"), 4, QStringLiteral("Data1"), QStringLiteral("150*150")});
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::red);
    ASSERT_TRUE(image.save(store.session.TempPath + QStringLiteral("p.png")));
    const qint64 id = store.addRecord(c, {{QStringLiteral("Data1"), QStringLiteral("p.png")}});
    TfrmEditAContract editor(*store.dm, store.session, prompt);
    ASSERT_TRUE(editor.ReadyDataFD(id, c, false, QStringLiteral(u"图")));
    editor.show();
    ASSERT_TRUE(editor.GridCellClick(0));
    EXPECT_FALSE(Child<QWidget>(editor, "PanelLink")->isHidden());
    EXPECT_EQ(Child<QLineEdit>(editor, "EditLink")->text(), QStringLiteral("p.png"));
    auto* preview = Child<QLabel>(editor, "ImagePreview");
    ASSERT_FALSE(preview->isHidden());
    // A click enlarges the preview, and a second click returns it to 168 by 200.
    EXPECT_EQ(preview->size(), QSize(168, 200));
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_GT(preview->width(), 168);
    QTest::mouseClick(preview, Qt::LeftButton);
    EXPECT_EQ(preview->size(), QSize(168, 200));
}
} // namespace

// Faults of the store reach the clerk: a lock the database refuses is not shown as done, and a
// damaged record table is reported instead of showing an empty list.
TEST_F(DataPageWindowTest, StoreFaultsAreShownNeverHidden) {
    const qint64 a =
        store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data1"), QStringLiteral("A")}});
    openList();
    ASSERT_EQ(list->model()->rowCount(), 1);

    // The trigger aborts every update of LockStu with the text "disk I/O error", which the list
    // has to show.
    store.dm->db().execScript(
        QStringLiteral("CREATE TRIGGER NoLock BEFORE UPDATE OF LockStu ON TContractMain "
                       "BEGIN SELECT RAISE(ABORT, 'disk I/O error'); END;"));
    list->SelectAllClick();
    Child<QPushButton>(*list, "cmdLock")->click();
    EXPECT_TRUE(prompt.lastMessage().contains(QStringLiteral("disk I/O error")))
        << prompt.lastMessage().toStdString();
    EXPECT_FALSE(list->model()->isLocked(0)) << "the grid shows only what the database holds";
    EXPECT_EQ(store.lockStu(a), 0);

    // The store is closed so that the table's file can be damaged. The next filter must then
    // report the failed read with the database's "malformed" text.
    store.dm->close();
    DamageTableRootPage(store.dir + QStringLiteral("ZYDB.db"), QStringLiteral("TContractMain"));
    list->cmdFilterClick();
    EXPECT_TRUE(prompt.lastMessage().startsWith(QStringLiteral(u"读取合同数据失败")))
        << prompt.lastMessage().toStdString();
    EXPECT_TRUE(prompt.lastMessage().contains(QStringLiteral("malformed")))
        << prompt.lastMessage().toStdString();
}

// A stored date is shown as the date it is and saved back unchanged unless the clerk picks
// another; one the editor cannot read is shown as stored, with a word that it could not be read.
TEST_F(DataPageWindowTest, StoredDatesSurviveOpeningAndSaving) {
    const struct {
        const char16_t* format;
        const char16_t* stored;
        QDate shown; // invalid: not readable
    } cases[] = {
        {u"MM/dd/yyyy", u"05/06/2024", QDate(2024, 5, 6)},
        {u"yy-MM-dd", u"24-05-06", QDate(2024, 5, 6)},
        {u"yyyy年MM月dd日", u"2024年5月6日", QDate(2024, 5, 6)}, // an older unpadded text is kept as it is
        {u"yyyy-MM-dd", u"明年春天", QDate()},
        {u"MM/dd/yyyy", u"13/45/2024", QDate()},
    };
    int n = 0;
    for (const auto& c : cases) {
        // n++ gives the categories 0010 to 0014, one per case. The last case, format MM/dd/yyyy,
        // is category 0014.
        const QString category = QStringLiteral("00%1").arg(10 + n++);
        store.addCategory(category, QStringLiteral(u"日期"));
        store.addField(category, Spec{QStringLiteral(u"签订日期"), 2, QStringLiteral("Data1"),
                                      QString::fromUtf16(c.format)});
        const qint64 id =
            store.addRecord(category, {{QStringLiteral("Data1"), QString::fromUtf16(c.stored)}});
        // Earlier cases' messages are cleared, so the checks below see only this case.
        prompt.shown.clear();
        TfrmEditAContract editor(*store.dm, store.session, prompt);
        ASSERT_TRUE(editor.ReadyDataFD(id, category, false, QStringLiteral(u"日期")));
        editor.show();
        ASSERT_TRUE(editor.GridCellClick(0));
        auto* date = Child<QDateEdit>(editor, "EditDate");
        if (c.shown.isValid()) {
            EXPECT_EQ(date->date(), c.shown) << QString::fromUtf16(c.stored).toStdString();
            EXPECT_TRUE(prompt.messages().isEmpty());
        } else {
            // An unreadable value stays in the date editor as the stored text, and a message
            // containing 无法按格式 is shown.
            EXPECT_EQ(date->text(), QString::fromUtf16(c.stored));
            EXPECT_TRUE(prompt.lastMessage().contains(u"无法按格式")) << prompt.lastMessage().toStdString();
        }
        ASSERT_TRUE(editor.SaveData());
        // Saving without picking a date keeps the stored text exactly, even the unpadded
        // 2024年5月6日.
        EXPECT_EQ(store.column(id, QStringLiteral("Data1")), QString::fromUtf16(c.stored));
    }

    // Picking a date replaces even an unreadable text, written in the field's format.
    const qint64 id =
        store.addRecord(QStringLiteral("0014"), {{QStringLiteral("Data1"), QStringLiteral("13/45/2024")}});
    TfrmEditAContract editor(*store.dm, store.session, prompt);
    ASSERT_TRUE(editor.ReadyDataFD(id, QStringLiteral("0014"), false, QStringLiteral(u"日期")));
    editor.show();
    ASSERT_TRUE(editor.GridCellClick(0));
    Child<QDateEdit>(editor, "EditDate")->setDate(QDate(2025, 1, 2));
    ASSERT_TRUE(editor.SaveData());
    // 2 January 2025 is written as MM/dd/yyyy, which gives 01/02/2025.
    EXPECT_EQ(store.column(id, QStringLiteral("Data1")), QStringLiteral("01/02/2025"));
}
