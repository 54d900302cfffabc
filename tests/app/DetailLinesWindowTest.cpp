// Detail lines in the record editor opened from the record list of the main window: lines typed
// and pasted, their total and its capital amount, saved with the record and read back; a locked
// record's lines only shown.
#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/TfrmMain.h"
#include "common/Namespaces.h"
#include "records/ui/DetailLinesGrid.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmEditAContract.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestText.h"
#include "support/WidgetLookup.h"

#include <QApplication>
#include <QClipboard>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

// Readable QString values in failure output.
namespace {
DetailColumn column(const QString& name, DetailColumnType type, const QString& format = QString(),
                    const QString& formula = QString()) {
    DetailColumn c;
    c.name = name;
    c.type = type;
    c.format = format;
    c.formula = formula;
    return c;
}

// Two of everything, and in the first category a goods list (品名, 数量, 单价, 金额 = 数量 × 单价)
// with a total field and its capital amount. The older record of the category (the second row
// of the list, which shows the newest first) is locked and has two lines.
void prepareStore(MainFixture& f) {
    { auto first = f.make(); }
    TDM dm(f.dbDir());
    AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
    dm.db().exec(QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                                "DataFieldA, CalcStr, FormatStr) values "
                                "('0001', 3, '合计', 1, 'Data3', '[SUMDETAIL]{1:金额}', '99999999999.99'), "
                                "('0001', 4, '合计大写', 0, 'Data4', '[MONEY_STOB][合计]', '')"));
    DetailStore details(dm.db());
    const qint64 table = details.AddTable(QStringLiteral("0001"), S(u"货物清单"));
    details.AddColumn(table, column(S(u"品名"), DetailColumnType::Text));
    details.AddColumn(table, column(S(u"数量"), DetailColumnType::Number));
    details.AddColumn(table, column(S(u"单价"), DetailColumnType::Number, QStringLiteral("0.00")));
    details.AddColumn(
        table, column(S(u"金额"), DetailColumnType::Number, QStringLiteral("0.00"), S(u"[数量]*[单价]")));
    const QString lockedId =
        dm.db().scalar(QStringLiteral("Select min(ID) from TContractMain where MainTypeCode='0001'"));
    dm.db().exec(QStringLiteral("Update TContractMain set LockStu=1, Data3='5.00', Data4='伍元' where ID=?"),
                 {lockedId});
    details.WriteLines(lockedId.toLongLong(), details.Tables(QStringLiteral("0001")).first(),
                       {{S(u"螺栓"), QStringLiteral("1"), QStringLiteral("2.00"), QStringLiteral("2.00")},
                        {S(u"螺母"), QStringLiteral("3"), QStringLiteral("1.00"), QStringLiteral("3.00")}});
}

struct ListPage {
    TfrmContractMag* list;
    QTableView* records;
};

ListPage openFirstCategory(TfrmMain& w) {
    TfrmContractMag* list = w.recordList();
    auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
    return {list, list->findChild<QTableView*>(QStringLiteral("GridData"))};
}

// Shows the editor and makes it the active window, so that keys reach the focused control.
DetailLinesGrid* showEditor(QDialog& d) {
    d.show();
    QApplication::setActiveWindow(&d);
    EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
    auto& editor = static_cast<TfrmEditAContract&>(d);
    EXPECT_EQ(editor.detailGrids().size(), 1);
    if (editor.detailGrids().isEmpty())
        return nullptr;
    EXPECT_FALSE(Child<QTabWidget>(d, "DetailTabs")->isHidden());
    return editor.detailGrids().first();
}

// Types text key by key, also characters no key of the keyboard has (as an input method gives them).
void typeText(QWidget* widget, const QString& text) {
    for (const QChar ch : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(ch), Qt::NoModifier);
}

QStringList column(const DetailLinesGrid& grid, int c) {
    QStringList values;
    for (int r = 0; r < grid.grid()->rowCount(); ++r)
        values << grid.grid()->item(r, c)->text();
    return values;
}
} // namespace

TEST(DetailLinesWindow, LinesTypedAndPastedAreTotalledSavedAndReadBack) {
    MainFixture f;
    prepareStore(f);
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    w->show();
    ListPage page = openFirstCategory(*w);
    ASSERT_EQ(page.records->model()->rowCount(), 2);

    qint64 recordId = -1;
    f.prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto& editor = static_cast<TfrmEditAContract&>(d);
        DetailLinesGrid* lines = showEditor(d);
        if (!lines)
            return int(QDialog::Rejected);
        recordId = editor.form().SelID;
        // With the lines below, the field rows are shorter but still as high as a value's line.
        QTableWidgetItem* firstValue = editor.grid()->item(0, TfrmEditAContract::ColValue);
        EXPECT_GE(editor.grid()->rowHeight(0), QFontMetrics(firstValue->font()).height())
            << "the values are clipped";
        QLineEdit* cell = lines->cellEditor();
        const auto type = [&](const QString& text, Qt::Key next = Qt::Key_Tab) {
            typeText(cell, text);
            QTest::keyClick(cell, next);
        };

        ClickButton(*lines, "btnAddLine");
        EXPECT_FALSE(cell->isHidden());
        EXPECT_EQ(QApplication::focusWidget(), cell);
        // A number column refuses a word, names line and column, and keeps the cell.
        type(S(u"钢管"));
        QTest::keyClick(cell, Qt::Key_Backtab); // back to the name, kept as typed
        EXPECT_EQ(lines->editColumn(), 0);
        EXPECT_EQ(cell->text(), S(u"钢管"));
        QTest::keyClick(cell, Qt::Key_Tab);
        type(QStringLiteral("abc"));
        EXPECT_EQ(f.prompt.shown.back().text, S(u"第 1 行“数量”：“abc”不是数值"));
        EXPECT_EQ(lines->editColumn(), 1);
        EXPECT_EQ(QApplication::focusWidget(), cell);
        cell->clear();
        type(QStringLiteral("2"));
        // The amount follows as the price is typed, before the cell is left.
        typeText(cell, QStringLiteral("10.5"));
        EXPECT_EQ(lines->grid()->item(0, 3)->text(), QStringLiteral("21.00"));
        // Tab after the last typed cell goes past the computed amount to the next line.
        QTest::keyClick(cell, Qt::Key_Tab);
        EXPECT_EQ(lines->editLine(), 1);
        EXPECT_EQ(lines->editColumn(), 0);
        type(S(u"阀门"));
        type(QStringLiteral("1"));
        type(QStringLiteral("3"), Qt::Key_Return);
        type(S(u"法兰"));
        type(QStringLiteral("4"));
        type(QStringLiteral("0.25"), Qt::Key_Return);
        EXPECT_EQ(editor.form().value(S(u"合计")), QStringLiteral("25.00"));

        // A rectangle wider than the table pastes nothing.
        EXPECT_EQ(lines->editLine(), 3);
        QApplication::clipboard()->setText(QStringLiteral("a\tb\tc\td\te\r\n"));
        QTest::keyClick(cell, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(f.prompt.shown.back().text, S(u"粘贴的内容有 5 列，从“品名”列起只能放下 4 列，未粘贴。"));
        EXPECT_EQ(column(*lines, 0), (QStringList{S(u"钢管"), S(u"阀门"), S(u"法兰"), QString()}));
        // A line copied from a spreadsheet lands on the new line, its amount computed.
        QApplication::clipboard()->setText(S(u"弯头\t10\t1.5\r\n"));
        QTest::keyClick(lines->grid(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(column(*lines, 0), (QStringList{S(u"钢管"), S(u"阀门"), S(u"法兰"), S(u"弯头")}));
        EXPECT_EQ(column(*lines, 3), (QStringList{QStringLiteral("21.00"), QStringLiteral("3.00"),
                                                  QStringLiteral("1.00"), QStringLiteral("15.00")}));

        // The total and its capital amount in the field rows.
        EXPECT_EQ(editor.form().value(S(u"合计")), QStringLiteral("40.00"));
        EXPECT_EQ(editor.form().value(S(u"合计大写")), S(u"肆拾元"));
        EXPECT_EQ(editor.grid()->item(3, TfrmEditAContract::ColValue)->text(), S(u"肆拾元"));

        // Insert, then Delete on the selected line (after "yes"), leaves the four lines.
        lines->grid()->setCurrentCell(1, 0);
        lines->grid()->setFocus();
        QTest::keyClick(lines->grid(), Qt::Key_Insert);
        EXPECT_EQ(lines->grid()->rowCount(), 5);
        // Esc asks about the unsaved lines; "no" keeps the window.
        f.prompt.questionAnswers.push_back(false);
        QTest::keyClick(cell, Qt::Key_Escape);
        EXPECT_EQ(f.prompt.shown.back().text, S(u"记录已修改，尚未保存。\r\n放弃修改并关闭吗？"));
        EXPECT_TRUE(d.isVisible());
        lines->grid()->setCurrentCell(1, 0);
        lines->grid()->setFocus();
        f.prompt.questionAnswers.push_back(true);
        QTest::keyClick(lines->grid(), Qt::Key_Delete);
        EXPECT_EQ(f.prompt.shown.back().text, S(u"删除第 2 行明细吗？"));
        EXPECT_EQ(lines->grid()->rowCount(), 4);
        // Moved down and back up: the order is the typed one again.
        lines->grid()->setCurrentCell(0, 0);
        ClickButton(*lines, "btnLineDown");
        EXPECT_EQ(column(*lines, 0).first(), S(u"阀门"));
        ClickButton(*lines, "btnLineUp");
        EXPECT_EQ(column(*lines, 0).first(), S(u"钢管"));

        ClickButton(d, "btnSave");
        return -1;
    });
    page.records->selectRow(0);
    ClickButton(*page.list, "cmdEdit");
    ASSERT_TRUE(f.prompt.dialogHandlers.empty()) << "the record editor did not open";
    ASSERT_GE(recordId, 1);
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select Data3 from TContractMain where ID=?"), {recordId}),
              QStringLiteral("40.00"));
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select Data4 from TContractMain where ID=?"), {recordId}),
              S(u"肆拾元"));

    // Opened again: the lines as saved, in order.
    bool reopened = false;
    f.prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto& editor = static_cast<TfrmEditAContract&>(d);
        DetailLinesGrid* lines = showEditor(d);
        if (!lines)
            return int(QDialog::Rejected);
        reopened = editor.form().SelID == recordId;
        EXPECT_EQ(column(*lines, 0), (QStringList{S(u"钢管"), S(u"阀门"), S(u"法兰"), S(u"弯头")}));
        EXPECT_EQ(column(*lines, 2), (QStringList{QStringLiteral("10.50"), QStringLiteral("3.00"),
                                                  QStringLiteral("0.25"), QStringLiteral("1.50")}));
        EXPECT_FALSE(editor.hasChanges());
        editor.reject();
        return int(QDialog::Rejected);
    });
    page.records->selectRow(0);
    ClickButton(*page.list, "cmdEdit");
    EXPECT_TRUE(reopened);
}

TEST(DetailLinesWindow, LockedRecordShowsItsLinesReadOnlyAndItsCopyTakesThem) {
    MainFixture f;
    prepareStore(f);
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    w->show();
    ListPage page = openFirstCategory(*w);

    bool opened = false;
    f.prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto& editor = static_cast<TfrmEditAContract&>(d);
        DetailLinesGrid* lines = showEditor(d);
        if (!lines)
            return int(QDialog::Rejected);
        opened = editor.form().isLocked();
        EXPECT_EQ(column(*lines, 0), (QStringList{S(u"螺栓"), S(u"螺母")}));
        EXPECT_TRUE(Child<QPushButton>(*lines, "btnAddLine")->isHidden());
        EXPECT_FALSE(lines->startEdit(0, 0));
        lines->grid()->setCurrentCell(0, 0);
        QTest::keyClick(lines->grid(), Qt::Key_Delete);
        QTest::keyClick(lines->grid(), Qt::Key_Insert);
        EXPECT_FALSE(lines->paste(QStringLiteral("x\t1")));
        EXPECT_EQ(lines->grid()->rowCount(), 2);
        EXPECT_EQ(editor.form().value(S(u"合计")), QStringLiteral("5.00"));
        editor.reject();
        return int(QDialog::Rejected);
    });
    page.records->selectRow(1);
    ClickButton(*page.list, "cmdEdit");
    EXPECT_TRUE(opened);
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select count(*) from TDetailLine")), QStringLiteral("2"));

    // Its copy is a new record that takes the lines and may change them.
    bool copied = false;
    f.prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto& editor = static_cast<TfrmEditAContract&>(d);
        DetailLinesGrid* lines = showEditor(d);
        if (!lines)
            return int(QDialog::Rejected);
        copied = editor.form().isNewRecord() && !editor.form().isLocked();
        EXPECT_EQ(column(*lines, 0), (QStringList{S(u"螺栓"), S(u"螺母")}));
        EXPECT_FALSE(Child<QPushButton>(*lines, "btnAddLine")->isHidden());
        lines->addLine();
        EXPECT_TRUE(lines->paste(S(u"垫圈\t10\t0.1")));
        EXPECT_EQ(editor.form().value(S(u"合计")), QStringLiteral("6.00"));
        ClickButton(d, "btnSave");
        return -1;
    });
    page.records->selectRow(1);
    ClickButton(*page.list, "cmdCopyNew");
    EXPECT_TRUE(copied);
    const QString copyId = w->dm()->db().scalar(QStringLiteral("Select max(ID) from TContractMain"));
    EXPECT_EQ(
        w->dm()->db().scalar(QStringLiteral("Select count(*) from TDetailLine where ContractID=?"), {copyId}),
        QStringLiteral("3"));
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select Data3 from TContractMain where ID=?"), {copyId}),
              QStringLiteral("6.00"));
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select count(*) from TDetailLine")), QStringLiteral("5"));
}
