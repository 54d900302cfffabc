// The template page as the main window hosts it, on two categories with fields, records and
// base documents: deleting a category, filling and moving base documents, changing a field's
// type, and the codes and ids a clerk needs for the command line.
#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/TfrmMain.h"
#include "catalogue/CatalogueMessages.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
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

using namespace tess::all;

namespace {

// Fixture for the template page. The first window is made and dropped so the data directory and
// store exist. The store is then filled through its own TDM while no window is open. A second
// window is made, activated and switched to the template page, so it loads the filled data. model
// stays null if the page did not open.
struct TemplatePage {
    MainFixture f;
    std::unique_ptr<TfrmMain> w;
    TfrmContractModel* model = nullptr;

    TemplatePage() {
        { auto first = f.make(); }
        {
            TDM dm(f.dbDir());
            // ModelFiles is passed so the base-document files are written where the page looks for
            // them.
            AddTwoOfEverything(dm, modelDir());
        }
        w = f.make();
        EXPECT_TRUE(w->FormActivate());
        w->cmdModClick();
        model = w->templateWindow();
    }
    QString modelDir() const { return f.dbDir() + QStringLiteral("ModelFiles/"); }
    // Runs SQL through the window's own TDM and returns the single value as text, so a test sees
    // what the page wrote on the same connection.
    QString scalar(const QString& sql, const QVariantList& params = {}) {
        return w->dm()->GetDataBySQL(sql, params);
    }
    QTreeWidget* tree() { return model->findChild<QTreeWidget*>(QStringLiteral("TreeDesign")); }
    QTableWidget* grid(const char* name) {
        return model->findChild<QTableWidget*>(QString::fromLatin1(name));
    }
    void press(const char* name) { model->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    // Selects a category by code, searching the whole tree from its top because the start item is
    // nullptr.
    void select(const QString& code) { tree()->setCurrentItem(FindTreeItemByCode(tree(), nullptr, code)); }
    // Returns the first row whose cell in column holds text, or -1. Each row must have an item in
    // that column, so this is used only on filled grids.
    int rowOf(const char* gridName, int column, const QString& text) {
        QTableWidget* g = grid(gridName);
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, column)->text() == text)
                return r;
        return -1;
    }
};

// File names are sorted by name, so a list compared with this one must be in the same order.
QStringList modelFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}
} // namespace

TEST(TemplatePage, DeletingACategoryTakesItsRecordsAndDocumentsAndTheDataPageForgetsIt) {
    TemplatePage p;
    ASSERT_NE(p.model, nullptr);
    ASSERT_EQ(p.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(p.tree()->topLevelItem(0)->toolTip(0), QStringLiteral(u"分类编号：0001"));
    // Five files in all: three base documents under 0001 and the two, 借据 and 台账, under 0002.
    ASSERT_EQ(modelFiles(p.modelDir()).size(), 5);
    QStringList secondsFiles;
    // A model file is named by its ID, with .docx for DocType 0 and .xlsx otherwise; these are the
    // files that must remain.
    for (const char* title : {"借据", "台账"})
        secondsFiles << p.scalar(
            QStringLiteral("Select ID || case DocType when 0 then '.docx' else '.xlsx' end "
                           "from TDataModel where DocTitle=?"),
            {QString::fromUtf8(title)});

    const QString deletedName =
        p.scalar(QStringLiteral("Select TypeName from TContractClass where TypeCode='0001'"));
    ASSERT_FALSE(deletedName.isEmpty());
    p.select(QStringLiteral("0001"));
    // The scripted yes answers the confirmation; prompt.shown records each prompt that appeared.
    p.f.prompt.questionAnswers = {true};
    p.press("cmdDelClass");
    ASSERT_FALSE(p.f.prompt.shown.empty());
    EXPECT_EQ(p.f.prompt.shown.back().kind, QStringLiteral("question"));
    // The question counts what goes with the category: 2 records and 3 base documents.
    EXPECT_EQ(p.f.prompt.shown.back().text,
              QStringLiteral(u"您确认删除选定分类吗？\r\n将同时删除 2 条记录和 3 个底版。"));
    EXPECT_EQ(p.tree()->topLevelItemCount(), 1);
    for (const char* table : {"TContractMain", "TDataPara", "TDataModel"})
        EXPECT_EQ(p.scalar(QStringLiteral("Select count(*) from %1 where MainTypeCode='0001'")
                               .arg(QString::fromLatin1(table))),
                  QStringLiteral("0"))
            << table;
    EXPECT_EQ(p.scalar(QStringLiteral("Select count(*) from TContractMain where MainTypeCode='0002'")),
              QStringLiteral("2"));
    // Only 0002's files remain, so each file of 0001 was removed from disk along with its row.
    EXPECT_EQ(modelFiles(p.modelDir()), secondsFiles);
    EXPECT_TRUE(p.f.prompt.messages().isEmpty()) << p.f.prompt.lastMessage().toStdString();
    // The status bar no longer counts the records of the deleted category.
    auto* status = p.w->findChild<QLabel*>(QStringLiteral("lblStatusCategory"));
    EXPECT_FALSE(status->text().contains(deletedName)) << status->text().toStdString();

    // The data page rebuilds its tree without it; its items name their codes too.
    p.w->cmdHomeClick();
    // After going home, the record list's tree holds only 0002. The status label then names its
    // first category followed by a full-width colon.
    auto* dataTree = p.w->recordList()->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    ASSERT_EQ(dataTree->topLevelItemCount(), 1);
    EXPECT_EQ(dataTree->topLevelItem(0)->toolTip(0), QStringLiteral(u"分类编号：0002"));
    EXPECT_TRUE(status->text().startsWith(dataTree->topLevelItem(0)->text(0) + u'：'))
        << status->text().toStdString();
}

TEST(TemplatePage, BaseDocumentsCopyOnlyBetweenTheSameKindAndShowTheirIds) {
    TemplatePage p;
    p.select(QStringLiteral("0001"));
    p.model->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    const QString contract =
        p.scalar(QStringLiteral("Select ID from TDataModel where DocTitle=?"), {QStringLiteral(u"合同")});
    const QString annex =
        p.scalar(QStringLiteral("Select ID from TDataModel where DocTitle=?"), {QStringLiteral(u"附件")});
    // Column 2 holds the title; its tooltip carries the base document's ID.
    const int contractRow = p.rowOf("GridMod", 2, QStringLiteral(u"合同"));
    ASSERT_GE(contractRow, 0);
    EXPECT_EQ(p.grid("GridMod")->item(contractRow, 2)->toolTip(), QStringLiteral(u"底版ID：") + contract);

    // Returns empty bytes when the file cannot be opened, so a missing file never matches real
    // content.
    auto readFile = [&](const QString& id, const char* ext) {
        QFile file(p.modelDir() + id + QLatin1Char('.') + QString::fromLatin1(ext));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray contractBytes = readFile(contract, "docx");
    // Pick a document of the picker's list by title.
    auto pick = [&](const QString& title) {
        // Selects 0001 in the picker and picks the row titled title, then presses OK.
        // setCurrentItem does not emit itemClicked, so the handler emits it itself to make the
        // picker react as to a click.
        return [title](QDialog& d) {
            auto* t = d.findChild<QTreeWidget*>(QStringLiteral("Tree"));
            QTreeWidgetItem* leaf = FindTreeItemByCode(t, nullptr, QStringLiteral("0001"));
            t->setCurrentItem(leaf);
            emit t->itemClicked(leaf, 0);
            auto* docs = d.findChild<QTableWidget*>(QStringLiteral("GridMod"));
            for (int r = 0; r < docs->rowCount(); ++r)
                if (docs->item(r, 2)->text() == title)
                    docs->setCurrentCell(r, 2);
            d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
            // When the pick is refused, OK leaves the dialog open, so cmdBack closes it and the
            // test can go on.
            if (d.result() != QDialog::Accepted)
                d.findChild<QPushButton*>(QStringLiteral("cmdBack"))->click();
            return -1;
        };
    };
    // The contract is a Word document; picking the workbook 清单 is refused with the DOCX message,
    // and the contract file keeps its bytes.
    p.grid("GridMod")->setCurrentCell(contractRow, 2);
    p.f.prompt.dialogHandlers.push_back(pick(QStringLiteral(u"清单"))); // a workbook: refused
    p.press("Button14");
    EXPECT_EQ(p.f.prompt.lastMessage(), CatalogueMessages::OtherKindOfDocument(QStringLiteral("DOCX")));
    EXPECT_EQ(readFile(contract, "docx"), contractBytes);

    // Word into Word works as before.
    QFile annexFile(p.modelDir() + annex + QStringLiteral(".docx"));
    // Known bytes in the annex file show the copy: afterwards the contract file holds exactly
    // them.
    ASSERT_TRUE(annexFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    annexFile.write("annex bytes");
    annexFile.close();
    p.f.prompt.dialogHandlers.push_back(pick(QStringLiteral(u"附件")));
    p.press("Button14");
    EXPECT_EQ(readFile(contract, "docx"), QByteArray("annex bytes"));

    // "移动到..." refuses a category that has children.
    p.f.prompt.inputAnswers = {QStringLiteral(u"子类")};
    // A child is added under 0002 so it is no longer a leaf. Moving the contract there is refused
    // with MoveNeedsLeaf, and its MainTypeCode stays 0001.
    p.select(QStringLiteral("0002"));
    p.press("cmdNewSon");
    p.select(QStringLiteral("0001"));
    // The tab and the current row are set again after the selection changes, before the move is
    // tried.
    p.model->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    p.grid("GridMod")->setCurrentCell(p.rowOf("GridMod", 2, QStringLiteral(u"合同")), 2);
    p.f.prompt.dialogHandlers.push_back([](QDialog& d) {
        auto* t = d.findChild<QTreeWidget*>(QStringLiteral("Tree"));
        t->setCurrentItem(FindTreeItemByCode(t, nullptr, QStringLiteral("0002")));
        d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return -1;
    });
    p.press("cmdMoveMod");
    EXPECT_EQ(p.f.prompt.lastMessage(), CatalogueMessages::MoveNeedsLeaf());
    EXPECT_EQ(p.scalar(QStringLiteral("Select MainTypeCode from TDataModel where ID=?"), {contract}),
              QStringLiteral("0001"));
}

// A field turned into long text and back keeps every value; the field picker's public fields
// go into the formula under their full names.
TEST(TemplatePage, FieldTypeChangeKeepsEveryValueAndPublicFieldsResolve) {
    TemplatePage p;
    p.select(QStringLiteral("0001"));
    const int customer = p.rowOf("GridParas", 2, QStringLiteral(u"客户"));
    ASSERT_GE(customer, 0);
    // ifnull turns the empty column of each record into '', so each record gives its value whether
    // it lives in Data1 or Memo1. Rows are in ID order, so before and after compare in the same
    // order.
    const QString values = QStringLiteral("Select group_concat(ifnull(Data1,'')||ifnull(Memo1,''), ',') from "
                                          "(Select * from TContractMain where MainTypeCode=? Order By ID)");
    const QString before = p.scalar(values, {QStringLiteral("0001")});
    ASSERT_EQ(before, QStringLiteral(u"甲公司,乙公司"));

    // Long text moves the field to Memo1 and text moves it back to Data1. After each change,
    // DataFieldA names the column, and that column alone must hold every value. The combo index is
    // set from the FieldType value itself.
    for (FieldType type : {kTypeLongText, kTypeText}) {
        p.grid("GridParas")->setCurrentCell(customer, 2);
        p.f.prompt.dialogHandlers.push_back([type](QDialog& d) {
            d.findChild<QComboBox*>(QStringLiteral("cmbPropertyType"))->setCurrentIndex(type);
            d.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
            return -1;
        });
        p.press("cmdEditP");
        const QString column = type == kTypeLongText ? QStringLiteral("Memo1") : QStringLiteral("Data1");
        EXPECT_EQ(p.scalar(QStringLiteral("Select DataFieldA from TDataPara where MainTypeCode='0001' and "
                                          "PropertyName=?"),
                           {QStringLiteral(u"客户")}),
                  column);
        EXPECT_EQ(
            p.scalar(QStringLiteral("Select group_concat(%1, ',') from (Select * from TContractMain where "
                                    "MainTypeCode='0001' Order By ID)")
                         .arg(column)),
            before);
    }
    // The other category, whose 客户 also lives in Data1, was never touched.
    EXPECT_EQ(p.scalar(values, {QStringLiteral("0002")}), QStringLiteral(u"甲公司,乙公司"));

    // A public field picked in the formula editor is referenced with its "P_".
    p.w->dm()->db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                       "DataFieldA) values ('0001', 3, 'P_公司', 0, 'Data3')"));
    // Re-selecting 0001 reloads its field grid, so the inserted P_公司 row is listed.
    p.select(QStringLiteral("0002"));
    p.select(QStringLiteral("0001"));
    p.grid("GridParas")->setCurrentCell(p.rowOf("GridParas", 2, QStringLiteral(u"金额")), 2);
    // The handlers run in order: the first serves the field editor, and the second the picker that
    // cmdParam opens inside it. The picker lists 公司 without its prefix, cmdSelect inserts it, and
    // the editor then saves [P_公司] as the formula.
    p.f.prompt.dialogHandlers.push_back([](QDialog& d) {
        d.findChild<QPlainTextEdit*>(QStringLiteral("EditCalcStr"))->clear();
        d.findChild<QPushButton*>(QStringLiteral("cmdParam"))->click();
        d.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        return -1;
    });
    p.f.prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.findChild<QListWidget*>(QStringLiteral("ListPub"))->item(0)->text(),
                  QStringLiteral(u"公司"));
        d.findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
        d.findChild<QPushButton*>(QStringLiteral("cmdSelect"))->click();
        return -1;
    });
    p.press("cmdEditP");
    EXPECT_EQ(
        p.scalar(QStringLiteral("Select CalcStr from TDataPara where MainTypeCode='0001' and PropertyName=?"),
                 {QStringLiteral(u"金额")}),
        QStringLiteral(u"[P_公司]"));
}

// A copies count an older version left at 0 is one copy everywhere: the base-document editor
// shows 1, as the production window lists it and its print run prints it, and saving stores 1.
TEST(TemplatePage, BaseDocumentWithNoCopiesStoredShowsAndSavesOne) {
    TemplatePage p;
    // The stored count is set to 0 directly, as an older store could hold it.
    p.w->dm()->db().exec(QStringLiteral("Update TDataModel set PrintCopys=0 where DocTitle=?"),
                         {QStringLiteral(u"附件")});
    p.select(QStringLiteral("0001"));
    p.model->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    const int row = p.rowOf("GridMod", 2, QStringLiteral(u"附件"));
    ASSERT_GE(row, 0);
    p.grid("GridMod")->setCurrentCell(row, 2);
    QString shown;
    // The handler records the copies count the editor shows and saves without changing it, so the
    // stored 1 comes from the editor's own value.
    p.f.prompt.dialogHandlers.push_back([&shown](QDialog& d) {
        shown = d.findChild<QLineEdit*>(QStringLiteral("EditPrintCopys"))->text();
        d.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        return -1;
    });
    p.press("cmdEditMod");
    EXPECT_EQ(shown, QStringLiteral("1"));
    EXPECT_EQ(p.scalar(QStringLiteral("Select PrintCopys from TDataModel where DocTitle=?"),
                       {QStringLiteral(u"附件")}),
              QStringLiteral("1"));
}

namespace {
// Fills the detail column editor and saves it; the formula is typed, or built with the button
// that inserts a column name when insert lists names.
std::function<int(QDialog&)> columnEditor(const QString& name, int type, const QString& formula,
                                          const QStringList& insert = {}) {
    // When insert lists names, each is chosen in cmbOtherCols and inserted with cmdInsertCol, with
    // "*" typed between them. For {数量, 单价} the formula becomes [数量]*[单价], as the detail-table test
    // checks.
    return [=](QDialog& d) {
        d.findChild<QLineEdit*>(QStringLiteral("EditColName"))->setText(name);
        d.findChild<QComboBox*>(QStringLiteral("cmbColType"))->setCurrentIndex(type);
        auto* edit = d.findChild<QLineEdit*>(QStringLiteral("EditColFormula"));
        edit->setText(formula);
        auto* others = d.findChild<QComboBox*>(QStringLiteral("cmbOtherCols"));
        for (int i = 0; i < insert.size(); ++i) {
            if (i > 0)
                edit->insert(QStringLiteral("*"));
            others->setCurrentIndex(others->findText(insert[i]));
            d.findChild<QPushButton*>(QStringLiteral("cmdInsertCol"))->click();
        }
        d.findChild<QPushButton*>(QStringLiteral("cmdSave"))->click();
        return -1;
    };
}

// Collects one column's text for every row; each row must have an item there.
QStringList gridColumn(QTableWidget* grid, int column) {
    QStringList out;
    for (int r = 0; r < grid->rowCount(); ++r)
        out << grid->item(r, column)->text();
    return out;
}
} // namespace

// Detail tables are defined on their own tab: a table, columns with a line formula built with the
// insert button, a rename that the formula follows, a move, and a delete by key after the question.
TEST(TemplatePage, DetailTablesAreDefinedOnTheirTab) {
    TemplatePage p;
    auto* tabs = p.model->findChild<QTabWidget*>(QStringLiteral("TabControl1"));
    p.select(QStringLiteral("0001"));
    ASSERT_EQ(tabs->tabText(2), QStringLiteral(u"明细表"));
    EXPECT_TRUE(tabs->isTabVisible(2));
    tabs->setCurrentIndex(2);

    // The name is typed with spaces around it and stored trimmed; the new table gets number 1 in
    // column 1.
    p.f.prompt.inputAnswers = {QStringLiteral(u" 货物 ")};
    p.press("cmdAddTable");
    auto* tables = p.grid("GridDetailTables");
    auto* cols = p.grid("GridDetailCols");
    ASSERT_EQ(tables->rowCount(), 1);
    EXPECT_EQ(tables->item(0, 1)->text(), QStringLiteral("1"));
    EXPECT_EQ(tables->item(0, 2)->text(), QStringLiteral(u"货物"));

    // Type index 1 makes a numeric column, which the grid shows as 数值 in column 3.
    p.f.prompt.dialogHandlers.push_back(columnEditor(QStringLiteral(u"数量"), 1, QString()));
    p.press("cmdAddCol");
    p.f.prompt.dialogHandlers.push_back(columnEditor(QStringLiteral(u"单价"), 1, QString()));
    p.press("cmdAddCol");
    p.f.prompt.dialogHandlers.push_back(columnEditor(QStringLiteral(u"金额"), 1, QString(),
                                                     {QStringLiteral(u"数量"), QStringLiteral(u"单价")}));
    p.press("cmdAddCol");
    EXPECT_TRUE(p.f.prompt.messages().isEmpty()) << p.f.prompt.lastMessage().toStdString();
    EXPECT_EQ(gridColumn(cols, 2),
              (QStringList{QStringLiteral(u"数量"), QStringLiteral(u"单价"), QStringLiteral(u"金额")}));
    EXPECT_EQ(cols->item(2, 3)->text(), QStringLiteral(u"数值"));
    EXPECT_EQ(cols->item(2, 5)->text(), QStringLiteral(u"[数量]*[单价]"));
    // The newly added column must be the current row, because the later buttons act on the current
    // row.
    EXPECT_EQ(cols->currentRow(), 2) << "the added column is selected";

    // Renaming 数量 rewrites the formula that names it.
    cols->setCurrentCell(0, 2);
    // Renaming row 0 to 件数 also rewrites 金额's formula. This is checked in the store through a
    // DetailStore on the same connection.
    p.f.prompt.dialogHandlers.push_back(columnEditor(QStringLiteral(u"件数"), 1, QString()));
    p.press("cmdEditCol");
    DetailStore store(p.w->dm()->db());
    QList<DetailTable> stored = store.Tables(QStringLiteral("0001"));
    ASSERT_EQ(stored.size(), 1);
    ASSERT_EQ(stored[0].columns.size(), 3);
    EXPECT_EQ(stored[0].columns[0].name, QStringLiteral(u"件数"));
    EXPECT_EQ(stored[0].columns[2].formula, QStringLiteral(u"[件数]*[单价]"));

    // 金额 moves up; up again and once more at the top does nothing.
    cols->setCurrentCell(2, 2);
    // Up moves 金额 from row 2 to row 1, the next press to row 0, and a press at the top changes
    // nothing; down then moves it back to row 1.
    p.press("cmdColUp");
    EXPECT_EQ(gridColumn(cols, 2),
              (QStringList{QStringLiteral(u"件数"), QStringLiteral(u"金额"), QStringLiteral(u"单价")}));
    EXPECT_EQ(cols->currentRow(), 1);
    p.press("cmdColUp");
    p.press("cmdColUp");
    EXPECT_EQ(gridColumn(cols, 2),
              (QStringList{QStringLiteral(u"金额"), QStringLiteral(u"件数"), QStringLiteral(u"单价")}));
    p.press("cmdColDown");
    EXPECT_EQ(gridColumn(cols, 2),
              (QStringList{QStringLiteral(u"件数"), QStringLiteral(u"金额"), QStringLiteral(u"单价")}));

    // A column a formula names is not deleted; another goes with the Delete key after the question.
    cols->setCurrentCell(0, 2);
    // 件数 cannot be deleted because 金额's formula names it; the message names both columns.
    p.press("cmdDelCol");
    EXPECT_EQ(p.f.prompt.lastMessage(), QStringLiteral(u"列“件数”被列“金额”的计算公式引用，不能删除！"));
    p.f.prompt.dialogHandlers.push_back(columnEditor(QStringLiteral(u"备注"), 0, QString()));
    p.press("cmdAddCol");
    ASSERT_EQ(cols->currentRow(), 3);
    // The window is shown and activated so the key presses reach the focused grid. The first
    // Delete is declined and the row stays; the second is accepted and 备注 goes.
    p.w->show();
    QApplication::setActiveWindow(p.w.get());
    cols->setFocus();
    p.f.prompt.questionAnswers = {false, true};
    QTest::keyClick(cols, Qt::Key_Delete);
    EXPECT_EQ(cols->rowCount(), 4) << "declined";
    QTest::keyClick(cols, Qt::Key_Delete);
    EXPECT_EQ(p.f.prompt.shown.back().text,
              QStringLiteral(u"您确认删除列“备注”吗？\r\n已填写的该列的值将不再显示。"));
    EXPECT_EQ(gridColumn(cols, 2),
              (QStringList{QStringLiteral(u"件数"), QStringLiteral(u"金额"), QStringLiteral(u"单价")}));

    // Enter on the table list renames the table.
    tables->setFocus();
    // Return on the table list asks for the new name, answered here by inputAnswers.
    p.f.prompt.inputAnswers = {QStringLiteral(u"货物清单")};
    QTest::keyClick(tables, Qt::Key_Return);
    EXPECT_EQ(tables->item(0, 2)->text(), QStringLiteral(u"货物清单"));

    // A folder shows no detail tab.
    p.f.prompt.inputAnswers = {QStringLiteral(u"子类")};
    // A child under 0002 makes it a folder. The detail tab is hidden for it and shown for the leaf
    // 0001.
    p.select(QStringLiteral("0002"));
    p.press("cmdNewSon");
    p.select(QStringLiteral("0001"));
    EXPECT_TRUE(tabs->isTabVisible(2));
    p.select(QStringLiteral("0002"));
    EXPECT_FALSE(tabs->isTabVisible(2));
}

// What would break a placeholder or a formula is refused in Chinese and nothing is stored.
TEST(TemplatePage, DetailTablesRefuseBadNamesAndFormulas) {
    TemplatePage p;
    DetailStore store(p.w->dm()->db());
    // The table and its two columns are made through DetailStore directly; selecting 0002 and then
    // 0001 makes the page load them.
    const qint64 goods = store.AddTable(QStringLiteral("0001"), QStringLiteral(u"货物"));
    DetailColumn name;
    name.name = QStringLiteral(u"品名");
    store.AddColumn(goods, name);
    DetailColumn qty;
    qty.name = QStringLiteral(u"数量");
    qty.type = DetailColumnType::Number;
    store.AddColumn(goods, qty);
    p.select(QStringLiteral("0002"));
    p.select(QStringLiteral("0001"));
    ASSERT_EQ(p.grid("GridDetailTables")->rowCount(), 1);

    struct TableCase {
        QString name;
        QString message;
    };
    // The refused table names are blank after trimming, a duplicate, and one containing ".".
    for (const TableCase& c :
         {TableCase{QStringLiteral("  "), QStringLiteral(u"明细表名称不能为空！")},
          TableCase{QStringLiteral(u"货物"), QStringLiteral(u"名称为 [货物] 的明细表已经存在！")},
          TableCase{QStringLiteral(u"货.物"), QStringLiteral(u"明细表名称不能包含“[”、“]”、“.”！")}}) {
        p.f.prompt.inputAnswers = {c.name};
        p.press("cmdAddTable");
        EXPECT_EQ(p.f.prompt.lastMessage(), c.message);
    }

    struct ColumnCase {
        QString name;
        int type;
        QString formula;
        QString message;
    };
    // Column names also refuse ":", which table names allow. A formula naming a missing column is
    // refused. Formulas are allowed only on numeric columns (type 1), so the text column (0) and
    // the type 2 column are refused.
    const ColumnCase cases[] = {
        {QString(), 0, QString(), QStringLiteral(u"列名不能为空！")},
        {QStringLiteral(u"数量"), 1, QString(), QStringLiteral(u"名称为 [数量] 的列已经存在！")},
        {QStringLiteral(u"单[价"), 1, QString(), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {QStringLiteral(u"单.价"), 1, QString(), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {QStringLiteral(u"单:价"), 1, QString(), QStringLiteral(u"列名不能包含“[”、“]”、“.”、“:”！")},
        {QStringLiteral(u"金额"), 1, QStringLiteral(u"[数量]*[单价]"),
         QStringLiteral(u"公式中的列“单价”不存在！")},
        {QStringLiteral(u"说明"), 0, QStringLiteral(u"[数量]"),
         QStringLiteral(u"只有数值列可以有计算公式！")},
        {QStringLiteral(u"到期"), 2, QStringLiteral(u"[数量]"),
         QStringLiteral(u"只有数值列可以有计算公式！")},
    };
    for (const ColumnCase& c : cases) {
        bool stillOpen = false;
        // The handler fills and saves the editor, records whether the refused editor stayed open,
        // and returns Rejected so it ends without adding a column. The store still holds two
        // columns afterwards.
        p.f.prompt.dialogHandlers.push_back([&](QDialog& d) {
            columnEditor(c.name, c.type, c.formula)(d);
            stillOpen = d.result() != QDialog::Accepted;
            return int(QDialog::Rejected);
        });
        p.press("cmdAddCol");
        EXPECT_EQ(p.f.prompt.lastMessage(), c.message) << c.name.toStdString();
        EXPECT_TRUE(stillOpen) << c.name.toStdString();
    }
    const QList<DetailTable> stored = store.Tables(QStringLiteral("0001"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].columns.size(), 2);

    // Deleting the table says how many records lose their lines.
    const QString record =
        p.scalar(QStringLiteral("Select min(ID) from TContractMain where MainTypeCode='0001'"));
    // One line is written for the first 0001 record, so the delete question counts 1 record, and
    // deleting the table leaves TDetailLine empty.
    store.WriteLines(record.toLongLong(), stored[0], {{QStringLiteral(u"螺丝"), QStringLiteral("3")}});
    p.f.prompt.questionAnswers = {true};
    p.press("cmdDelTable");
    EXPECT_EQ(p.f.prompt.shown.back().text,
              QStringLiteral(u"您确认删除明细表“货物”吗？\r\n将同时删除 1 条记录的明细行。"));
    EXPECT_TRUE(store.Tables(QStringLiteral("0001")).isEmpty());
    EXPECT_EQ(p.scalar(QStringLiteral("Select count(*) from TDetailLine")), QStringLiteral("0"));
    EXPECT_EQ(p.grid("GridDetailTables")->rowCount(), 0);
}

// "从..复制" brings the other category's detail tables along with its fields and says how many.
TEST(TemplatePage, CopyingFieldsFromAnotherCategoryCopiesItsDetailTables) {
    TemplatePage p;
    DetailStore store(p.w->dm()->db());
    // 0002 gets two tables, each with a numeric 金额. 0001 already has 担保物, so only 还款计划 is copied,
    // numbered 2 after the existing table, and one table is reported as skipped.
    for (const QString& table : {QStringLiteral(u"还款计划"), QStringLiteral(u"担保物")}) {
        const qint64 id = store.AddTable(QStringLiteral("0002"), table);
        DetailColumn c;
        c.name = QStringLiteral(u"金额");
        c.type = DetailColumnType::Number;
        store.AddColumn(id, c);
    }
    store.AddTable(QStringLiteral("0001"), QStringLiteral(u"担保物"));
    p.select(QStringLiteral("0001"));
    p.f.prompt.dialogHandlers.push_back([](QDialog& d) {
        auto* t = d.findChild<QTreeWidget*>(QStringLiteral("Tree"));
        t->setCurrentItem(FindTreeItemByCode(t, nullptr, QStringLiteral("0002")));
        d.findChild<QPushButton*>(QStringLiteral("cmdOK"))->click();
        return -1;
    });
    // The dialog handler picks 0002 in the source tree before this button runs.
    p.press("cmdCopyFrom");
    EXPECT_EQ(p.f.prompt.lastMessage(),
              QStringLiteral(u"已复制 1 个明细表。\r\n另有 1 个同名的明细表已经存在，未复制。"));
    const QList<DetailTable> copied = store.Tables(QStringLiteral("0001"));
    ASSERT_EQ(copied.size(), 2);
    EXPECT_EQ(copied[1].name, QStringLiteral(u"还款计划"));
    EXPECT_EQ(copied[1].number, 2);
    ASSERT_EQ(copied[1].columns.size(), 1);
    EXPECT_EQ(copied[1].columns[0].type, DetailColumnType::Number);
    EXPECT_EQ(gridColumn(p.grid("GridDetailTables"), 2),
              (QStringList{QStringLiteral(u"担保物"), QStringLiteral(u"还款计划")}));
}

// The structure file written by "导出指标结构文件" brings the detail tables into another category
// through "从…指标结构文件导入", which creates only those the category does not have.
TEST(TemplatePage, StructureFileCarriesDetailTablesBetweenCategories) {
    TemplatePage p;
    DetailStore store(p.w->dm()->db());
    const qint64 goods = store.AddTable(QStringLiteral("0001"), QStringLiteral(u"货物"));
    DetailColumn qty;
    qty.name = QStringLiteral(u"数量");
    qty.type = DetailColumnType::Number;
    store.AddColumn(goods, qty);
    // The second column copies the first column's type and adds a format and a formula, so the
    // file must carry both fields.
    DetailColumn amount = qty;
    amount.name = QStringLiteral(u"金额");
    amount.format = QStringLiteral("###,###0.00");
    amount.formula = QStringLiteral(u"[数量]*2");
    store.AddColumn(goods, amount);
    // 0002's own empty 货物 blocks an import under the same name.
    store.AddTable(QStringLiteral("0002"), QStringLiteral(u"货物")); // kept as it is
    p.select(QStringLiteral("0001"));

    const QString file = QDir(p.f.dbDir()).filePath(QStringLiteral("structure.txt"));
    p.f.prompt.fileAnswers = {file};
    // The menu handlers are called by name through the meta-object system; fileAnswers supplies
    // the path the file dialog would return.
    QMetaObject::invokeMethod(p.model, "mnuExportFieldsClick");
    EXPECT_TRUE(p.f.prompt.lastMessage().startsWith(QStringLiteral(u"已导出 2 个指标和 1 个明细表：")))
        << p.f.prompt.lastMessage().toStdString();

    // Into 0002, whose 货物 exists, nothing is added; after renaming it the table comes in.
    p.select(QStringLiteral("0002"));
    p.f.prompt.fileAnswers = {file};
    QMetaObject::invokeMethod(p.model, "MenuItem8Click");
    // Nothing is imported while the names clash. After the rename to 旧货物, one table comes in with
    // both columns, keeping the format and formula, and is listed after the renamed one.
    EXPECT_EQ(p.f.prompt.lastMessage(), QStringLiteral(u"已导入 0 个明细表。"));
    const QList<DetailTable> before = store.Tables(QStringLiteral("0002"));
    ASSERT_EQ(before.size(), 1);
    EXPECT_TRUE(before[0].columns.isEmpty());
    store.RenameTable(before[0].id, QStringLiteral(u"旧货物"));
    p.f.prompt.fileAnswers = {file};
    QMetaObject::invokeMethod(p.model, "MenuItem8Click");
    EXPECT_EQ(p.f.prompt.lastMessage(), QStringLiteral(u"已导入 1 个明细表。"));
    const QList<DetailTable> after = store.Tables(QStringLiteral("0002"));
    ASSERT_EQ(after.size(), 2);
    EXPECT_EQ(after[1].name, QStringLiteral(u"货物"));
    ASSERT_EQ(after[1].columns.size(), 2);
    EXPECT_EQ(after[1].columns[1].format, QStringLiteral("###,###0.00"));
    EXPECT_EQ(after[1].columns[1].formula, QStringLiteral(u"[数量]*2"));
    EXPECT_EQ(gridColumn(p.grid("GridDetailTables"), 2),
              (QStringList{QStringLiteral(u"旧货物"), QStringLiteral(u"货物")}));
}
