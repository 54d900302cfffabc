// The Excel import window, opened from the record list of the real main window.
#include "AppTestSupport.h"
#include "app/ui/TfrmMain.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "import/WorkbookFixture.h"
#include "import/ui/TfrmExcelLoadIn.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/DetailTables.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestText.h"
#include "support/WidgetLookup.h"

#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Builds a started main window over a fresh home whose store holds two categories with two records
// each, then selects the first category in the record list. Every test therefore starts from that
// category's two records.
struct ImportFixture {
    // A throwaway TfrmMain is built and destroyed in its own scope first, so the data directory
    // exists before a separate TDM opens it to seed records and base documents.
    ImportFixture() : install(MakeInstallDir()), home(UseFreshHome()) {
        { TfrmMain first(session, prompt, install); }
        // This TDM stays open until the constructor returns, which is after the kept window has
        // been made and activated.
        TDM dm(dbDir());
        AddTwoOfEverything(dm, dbDir() + QStringLiteral("ModelFiles/"));
        window = std::make_unique<TfrmMain>(session, prompt, install);
        // EXPECT rather than ASSERT, so a failed start is recorded and construction still
        // finishes; the members after it are set either way.
        EXPECT_TRUE(window->FormActivate());
        list = window->recordList();
        // The current item of TreeProduct chooses which category's records the list shows.
        auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
        tree->setCurrentItem(tree->topLevelItem(0)); // 租赁合同: 甲公司 and 乙公司
    }
    // The trailing separator lets callers append a file name directly, as in dbDir() + "ZYDB.db".
    QString dbDir() const { return home + QStringLiteral("MerrowLinuxV5Data/DB/"); }
    // A workbook whose first row names the columns, written where the clerk would pick it.
    QString workbook(const QList<QStringList>& rows) const {
        // shared collects one <t> entry per cell in reading order, so a cell's index is
        // shared.size() at the moment it is written. For the first test's rows, A1..C1 get 0..2,
        // A2 and B2 get 3 and 4, and A3 and B3 get 5 and 6.
        QStringList shared, rowXml;
        for (int r = 0; r < rows.size(); ++r) {
            QString cells;
            // Short rows simply produce fewer cells; a missing cell is left out, not written
            // empty.
            for (int c = 0; c < rows[r].size(); ++c) {
                // The column letter comes from 'A' + c, one letter per column, and the row number
                // is 1-based, so the header row is row 1.
                cells += QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>")
                             .arg(QChar(u'A' + c))
                             .arg(r + 1)
                             .arg(shared.size());
                // toHtmlEscaped keeps characters such as &, < and > literal inside the XML text.
                shared << QStringLiteral("<t>") + rows[r][c].toHtmlEscaped() + QStringLiteral("</t>");
            }
            rowXml << cells;
        }
        // Each call writes to a fresh test directory but always under the file name 客户.xlsx.
        const QString path = FreshTestDir(QStringLiteral("xlsx")) + QStringLiteral(u"/客户.xlsx");
        // The row strings become the sheet's rows in order, all referring to the shared-string
        // list built above.
        WriteBytes(path, MakeXlsx(&shared, {{1, rowXml}}));
        return path;
    }

    QString install;
    QString home;
    Session session;
    ScriptedUserPrompt prompt;
    std::unique_ptr<TfrmMain> window;
    TfrmContractMag* list = nullptr;
};

} // namespace

// The prompt answers the open-file question with the workbook and hands the import dialog to the
// queued handler. One cmdExcelIn click therefore runs the whole import before it returns.
TEST(ImportWindow, ImportsFromTheRecordListWithAKeyAndReloadsTheList) {
    ImportFixture f;
    // Two records in the selected category before the import.
    ASSERT_EQ(f.list->model()->rowCount(), 2);
    auto* excelIn = Child<QPushButton>(*f.list, "cmdExcelIn");
    ASSERT_FALSE(excelIn->isHidden()) << "the main window installs the import";

    // 乙公司 exists and is updated; 丙公司 is new; the header "金 额" matches the field 金额.
    f.prompt.fileAnswers.push_back(f.workbook({{S(u"客户"), S(u"金 额"), S(u"备注")},
                                               {S(u"乙公司"), QStringLiteral("250")},
                                               {S(u"丙公司"), QStringLiteral("1,000")}}));
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto* w = qobject_cast<TfrmExcelLoadIn*>(&dialog);
        EXPECT_NE(w, nullptr);
        // On a wrong dialog type the handler bails out, so the failure is reported without
        // dereferencing null.
        if (!w)
            return int(QDialog::Rejected);
        EXPECT_EQ(w->windowTitle(), S(u"Excel数据导入"));
        // TextLoadXlsx reads the workbook the prompt supplied; only after it are the sheet combo,
        // the source preview and the mapping grid filled.
        Child<QPushButton>(*w, "TextLoadXlsx")->click();
        EXPECT_EQ(Child<QComboBox>(*w, "cmbTables")->currentText(), QStringLiteral("Sheet1"));
        // Three sheet rows give two preview rows, because the header row names columns and is not
        // data.
        EXPECT_EQ(Child<QTableView>(*w, "GridSou")->model()->rowCount(), 2);
        // Grid has one row per field of the category, and column 5 shows the Excel header matched
        // to it. 客户 matches exactly and 金额 matches the header "金 额" despite its space.
        auto* grid = Child<QTableWidget>(*w, "Grid");
        EXPECT_EQ(grid->item(0, 5)->text(), S(u"客户"));
        EXPECT_EQ(grid->item(1, 5)->text(), S(u"金额"));
        Child<QComboBox>(*w, "cmbRepeatField")->setCurrentText(S(u"客户"));
        // Index 1 is the choice under which a record already holding the key is updated: 乙公司 keeps
        // one row and its amount becomes 250.
        Child<QComboBox>(*w, "cmbRepeatDealType")->setCurrentIndex(1);
        Child<QPushButton>(*w, "TextLoad")->click();
        return -1;
    });
    excelIn->click();
    // An empty queue proves the handler was actually called.
    ASSERT_TRUE(f.prompt.dialogHandlers.empty());
    // 丙公司 is new (1) and 乙公司 is updated (1); nothing is skipped for duplicates, locks or empty
    // keys.
    EXPECT_EQ(
        f.prompt.lastMessage(),
        S(u"导入完成：新增 1 条，更新 1 条，跳过 0 条（重复 0，锁定 0，空关键字 0），日期未能识别 0 处"));
    // The list reloads after the import: 2 + 1 = 3 rows.
    EXPECT_EQ(f.list->model()->rowCount(), 3);
    TDM& dm = *f.window->dm();
    // In this category Data1 holds the 客户 value and Data2 the amount taken from the sheet.
    EXPECT_EQ(dm.GetDataBySQL(
                  QStringLiteral("Select Data2 from TContractMain where MainTypeCode='0001' and Data1=?"),
                  {S(u"乙公司")}),
              QStringLiteral("250"));
    // The other category, 0002, still has its two records: the import writes only into the
    // selected category.
    EXPECT_EQ(dm.GetDataBySQL(QStringLiteral("Select count(*) from TContractMain where MainTypeCode='0002'")),
              QStringLiteral("2"));
}

TEST(ImportWindow, MapsByHandAndRefusesWhatCannotBeImported) {
    ImportFixture f;
    const QString first =
        f.workbook({{QStringLiteral("Name"), QStringLiteral("Sum")}, {S(u"丁公司"), QStringLiteral("5")}});
    f.prompt.fileAnswers.push_back(first);
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        // static_cast trusts the queue order: this handler is the first dialog the click opens.
        auto& w = static_cast<TfrmExcelLoadIn&>(dialog);
        // Nothing to import before a workbook is chosen.
        Child<QPushButton>(w, "TextLoad")->click();
        EXPECT_EQ(f.prompt.lastMessage(), S(u"请选择要导入的数据表！"));
        Child<QPushButton>(w, "TextLoadXlsx")->click();
        // mapping() holds one entry per field, where 0 means no column and n means the n-th sheet
        // column. The headers Name and Sum match no field, so both entries are 0.
        EXPECT_EQ(w.mapping(), (QList<int>{0, 0}));
        // Nothing mapped: said before anything is written.
        Child<QPushButton>(w, "TextLoad")->click();
        EXPECT_EQ(f.prompt.lastMessage(), S(u"没有任何指标对应到Excel列，未导入任何数据。"));
        // The picker offers the sheet's headers; "Name" becomes the column of 客户.
        Child<QTableWidget>(w, "Grid")->setCurrentCell(0, 0);
        // push_front puts the picker's handler ahead of anything queued, because the picker opens
        // nested inside the Button3 click while this handler is still running.
        f.prompt.dialogHandlers.push_front([](QDialog& picker) {
            EXPECT_EQ(picker.windowTitle(), S(u"选择"));
            auto* items = picker.findChild<QListWidget*>(QStringLiteral("ListGroup"));
            // The two items are the sheet's two headers, Name and Sum.
            EXPECT_EQ(items->count(), 2);
            items->setCurrentRow(0);
            picker.findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
            return -1;
        });
        // Button3 opens the picker for the current Grid row, which is row 0 (客户), set above.
        Child<QPushButton>(w, "Button3")->click();
        // Picking item 0 maps 客户 to column 1 (Name) and leaves 金额 unmapped, giving {1, 0}.
        EXPECT_EQ(w.mapping(), (QList<int>{1, 0}));
        EXPECT_EQ(Child<QTableWidget>(w, "Grid")->item(0, 5)->text(), QStringLiteral("Name"));
        // A key field without a column is refused.
        Child<QComboBox>(w, "cmbRepeatField")->setCurrentText(S(u"金额"));
        Child<QPushButton>(w, "TextLoad")->click();
        EXPECT_EQ(f.prompt.lastMessage(), S(u"你指定了重复性判断指标，但该指标没有指定对应的数据列！"));
        // TextCLose leaves the window without importing, so the list still shows two rows.
        Child<QPushButton>(w, "TextCLose")->click();
        return -1;
    });
    Child<QPushButton>(*f.list, "cmdExcelIn")->click();
    EXPECT_EQ(f.list->model()->rowCount(), 2);

    // A file that is not a workbook is reported with the reader's message.
    const QString junk = FreshTestDir(QStringLiteral("junk")) + QStringLiteral("/a.xlsx");
    // These bytes are not a zip archive, so reading the .xlsx fails.
    WriteBytes(junk, QByteArrayLiteral("not a zip"));
    f.prompt.fileAnswers.push_back(junk);
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        Child<QPushButton>(dialog, "TextLoadXlsx")->click();
        // The fixed prefix is followed by the reader's own message, hence startsWith rather than
        // equality.
        EXPECT_TRUE(f.prompt.lastMessage().startsWith(S(u"读取XLSX文件失败: ")))
            << f.prompt.lastMessage().toStdString();
        return int(QDialog::Rejected);
    });
    Child<QPushButton>(*f.list, "cmdExcelIn")->click();
    // The next import starts in the directory of the workbook chosen before.
    ASSERT_FALSE(f.prompt.fileDirs.isEmpty());
    // The start directory is the one given to the second open-file question, and it comes from the
    // first workbook, not from the junk file chosen after it.
    EXPECT_EQ(f.prompt.fileDirs.last(), QFileInfo(first).absolutePath());
}

TEST(ImportWindow, ShowsTheFirstRowsAndACancelWritesNothing) {
    ImportFixture f;
    QList<QStringList> rows{{S(u"客户"), S(u"金额")}};
    // Keys 客户1 to 客户1500 are all distinct and absent from the store, so each row becomes a new
    // record.
    for (int r = 1; r <= 1500; ++r)
        rows.append({S(u"客户%1").arg(r), QString::number(r)});
    f.prompt.fileAnswers.push_back(f.workbook(rows));
    QString cancelledWith;
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto& w = static_cast<TfrmExcelLoadIn&>(dialog);
        Child<QPushButton>(w, "TextLoadXlsx")->click();
        // A preview of the first rows; the import reads them all.
        EXPECT_EQ(Child<QTableView>(w, "GridSou")->model()->rowCount(), 200);
        EXPECT_TRUE(Child<QLabel>(w, "lblPreview")->text().startsWith(S(u"预览前 200 行")))
            << Child<QLabel>(w, "lblPreview")->text().toStdString();
        // Cancel pressed while the rows are being written: the window answers at once.
        auto* cancel = Child<QPushButton>(w, "cmdCancel");
        // The zero-delay timer fires only once control reaches the event loop. That happens while
        // TextLoad is writing rows, so the import must process events for the click to land; the
        // check inside proves the button is visible mid-import.
        QTimer::singleShot(0, cancel, [cancel] {
            EXPECT_FALSE(cancel->isHidden());
            cancel->click();
        });
        // This click returns once the import has stopped on the cancel.
        Child<QPushButton>(w, "TextLoad")->click();
        cancelledWith = f.prompt.lastMessage();
        // The cancel button is hidden again once the run ends.
        EXPECT_TRUE(cancel->isHidden());
        // Imported in full the second time; the progress ends on the last row.
        Child<QPushButton>(w, "TextLoad")->click();
        EXPECT_EQ(Child<QLabel>(w, "lblHint1")->text(), S(u"导入进度：已读 1500 行"));
        return -1;
    });
    Child<QPushButton>(*f.list, "cmdExcelIn")->click();
    // The cancelled run reports that it wrote nothing.
    EXPECT_TRUE(cancelledWith.contains(S(u"没有写入任何数据"))) << cancelledWith.toStdString();
    EXPECT_TRUE(cancelledWith.contains(S(u"导入已取消"))) << cancelledWith.toStdString();
    EXPECT_TRUE(f.prompt.lastMessage().startsWith(S(u"导入完成：新增 1500 条")))
        << f.prompt.lastMessage().toStdString();
    // 1502 = 2 seeded records + 1500 from the second run; the cancelled run added none.
    EXPECT_EQ(f.window->dm()->GetDataBySQL(
                  QStringLiteral("Select count(*) from TContractMain where MainTypeCode='0001'")),
              QStringLiteral("1502"));
}

// A workbook with a sheet named as a detail table brings the records' lines: the window says
// beforehand what becomes of the sheet, refuses a bad line as the import does, and counts the
// lines in its summary.
TEST(ImportWindow, ASheetNamedAsADetailTableBringsTheRecordsLines) {
    ImportFixture f;
    TDM& dm = *f.window->dm();
    // DetailStore works on the same database connection as the window's TDM. The 货物 table belongs
    // to category 0001, and 数量 is typed Number, so a non-numeric quantity is rejected.
    DetailStore details(dm.db());
    const qint64 tableId = details.AddTable(QStringLiteral("0001"), S(u"货物"));
    details.AddColumn(tableId, DetailColumn{-1, S(u"品名")});
    details.AddColumn(tableId, DetailColumn{-1, S(u"数量"), DetailColumnType::Number});
    // The table is read back to obtain its id, which ReadLines keys its result by.
    const DetailTable goods = details.Tables(QStringLiteral("0001")).first();
    // Each call writes a fresh two-sheet workbook: Sheet1 holds the records and 货物 holds their
    // lines. quantity fills the 数量 of the first line, so one call yields a bad file and another a
    // good one.
    auto file = [&](const QString& quantity) {
        const QString path = FreshTestDir(QStringLiteral("lines")) + QStringLiteral(u"/明细.xlsx");
        WriteBytes(path, Workbook::OfTextSheets({{QStringLiteral("Sheet1"),
                                                  {{S(u"客户"), S(u"金额")},
                                                   {S(u"乙公司"), QStringLiteral("250")},
                                                   {S(u"丙公司"), QStringLiteral("80")}}},
                                                 {S(u"货物"),
                                                  {{S(u"客户"), S(u"品名"), S(u"数量")},
                                                   {S(u"丙公司"), S(u"钢管"), quantity},
                                                   {S(u"乙公司"), S(u"阀门"), QStringLiteral("1")},
                                                   {S(u"丙公司"), S(u"法兰"), QStringLiteral("3")}}}})
                             .bytes());
        return path;
    };
    // The queued answers are taken in order: the first TextLoadXlsx gets the "abc" file and the
    // second, after the failure, gets the "2" file.
    f.prompt.fileAnswers.push_back(file(QStringLiteral("abc")));
    f.prompt.fileAnswers.push_back(file(QStringLiteral("2")));
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto& w = static_cast<TfrmExcelLoadIn&>(dialog);
        Child<QPushButton>(w, "TextLoadXlsx")->click();
        auto* lines = Child<QLabel>(w, "lblLines");
        EXPECT_FALSE(lines->isHidden());
        // Without a key field the line sheet cannot be tied to records, so the label says it will
        // not be imported.
        EXPECT_EQ(lines->text(), S(u"未选择关键字段，明细表“货物”未导入"));
        Child<QComboBox>(w, "cmbRepeatField")->setCurrentText(S(u"客户"));
        // With a key and deal type 0, lines of records that already exist are not overwritten.
        EXPECT_EQ(lines->text(), S(u"明细表“货物”按关键字段“客户”导入（已有记录的明细不覆盖）"));
        Child<QComboBox>(w, "cmbRepeatDealType")->setCurrentIndex(1);
        EXPECT_EQ(lines->text(), S(u"明细表“货物”按关键字段“客户”导入"));
        // A bad quantity: said with sheet, row and column; nothing written, the window stays.
        Child<QPushButton>(w, "TextLoad")->click();
        // Row 2 is the first data row (钢管, quantity "abc"), because the header counts as row 1.
        // Nothing is written and the dialog stays open for another try.
        EXPECT_EQ(f.prompt.lastMessage(), S(u"导入在工作表“货物”第 2 行停止，没有写入任何数据。\n"
                                            u"原因：第 2 行“数量”：“abc”不是数值"));
        // Reloading takes the second queued file, whose first line has quantity 2.
        Child<QPushButton>(w, "TextLoadXlsx")->click();
        Child<QPushButton>(w, "TextLoad")->click();
        return -1;
    });
    Child<QPushButton>(*f.list, "cmdExcelIn")->click();
    ASSERT_TRUE(f.prompt.dialogHandlers.empty());
    // The three imported lines are 钢管, 阀门 and 法兰.
    EXPECT_EQ(f.prompt.lastMessage(),
              S(u"导入完成：新增 1 条，更新 1 条，跳过 0 条（重复 0，锁定 0，空关键字 0），"
                u"日期未能识别 0 处，导入明细 3 行"));
    EXPECT_EQ(f.list->model()->rowCount(), 3);
    // The record id is looked up by its 客户 value in category 0001; value() yields an empty list
    // for a record without lines.
    auto linesOf = [&](const char16_t* client) {
        const qint64 id =
            dm.GetDataBySQL(
                  QStringLiteral("Select ID from TContractMain where MainTypeCode='0001' and Data1=?"),
                  {S(client)})
                .toLongLong();
        return details.ReadLines(id, {goods}).value(goods.id);
    };
    // Lines are grouped by key in sheet order: 丙公司 gets 钢管 then 法兰, with the corrected quantity 2.
    EXPECT_EQ(linesOf(u"丙公司"),
              (QList<DetailLine>{{S(u"钢管"), QStringLiteral("2")}, {S(u"法兰"), QStringLiteral("3")}}));
    EXPECT_EQ(linesOf(u"乙公司"), (QList<DetailLine>{{S(u"阀门"), QStringLiteral("1")}}));
    // 甲公司 does not appear in the line sheet, so it gets no lines.
    EXPECT_TRUE(linesOf(u"甲公司").isEmpty());
}
