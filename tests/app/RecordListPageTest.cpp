// The record list as the main window hosts it: a category larger than one read of rows, the
// column order the clerk arranged, across a restart, and the editor it opens from the keyboard.
#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/TfrmMain.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "produce/ui/TfrmProduct.h"
#include "records/ui/RecordListModel.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmEditAContract.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// Counts the records of one category straight from the table, so it also sees rows the list model
// has not loaded yet.
int recordCount(TDM& dm, const char* code) {
    return dm.db()
        .scalar(QStringLiteral("Select count(*) from TContractMain where MainTypeCode=?"),
                {QString::fromLatin1(code)})
        .toInt();
}

// Headers of the record list in the order they are shown, the hidden ID column left out.
QStringList shownHeaders(TfrmContractMag& list) {
    // Walks the header by visual position and maps each position to its logical column, so a
    // dragged column is reported where the clerk put it.
    const QHeaderView* header = list.findChild<QTableView*>(QStringLiteral("GridData"))->horizontalHeader();
    QStringList out;
    for (int visual = 0; visual < header->count(); ++visual) {
        const int logical = header->logicalIndex(visual);
        if (!header->isSectionHidden(logical))
            out << list.model()->headerText(logical);
    }
    return out;
}
} // namespace

TEST(RecordListPage, CountsAndCommandsCoverRecordsNotShownYet) {
    MainFixture f;
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    AddTwoOfEverything(*w->dm(), f.dbDir() + QStringLiteral("ModelFiles/"));
    {
        // One transaction keeps the thousand inserts to a single commit.
        Transaction fill(w->dm()->db());
        // The two seeded records plus 1000 more in 0001 give the 1002 counted below. Every tenth
        // one (i % 10 == 0) is locked, 100 in all.
        for (int i = 0; i < 1000; ++i)
            w->dm()->db().exec(
                QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2, LockStu) "
                               "values ('0001', ?, '1', ?)"),
                {QStringLiteral(u"客户%1").arg(i), i % 10 == 0 ? 1 : 0});
        fill.commit();
    }
    TfrmContractMag* list = w->recordList();
    // Reloads the list. The model is still reading rows afterwards, which the next asserts rely
    // on.
    list->ReadyTreeDesign();
    auto* status = w->findChild<QLabel*>(QStringLiteral("lblStatusCategory"));
    ASSERT_TRUE(list->model()->isLoading()) << "the commands below must meet rows still to come";
    EXPECT_LT(list->model()->rowCount(), 1002);
    // The status line counts the whole category, not just the rows the model holds so far.
    EXPECT_EQ(status->text(), QStringLiteral(u"租赁合同：共 1002 条，选中 0 条"));
    list->SelectAllClick();
    EXPECT_EQ(status->text(), QStringLiteral(u"租赁合同：共 1002 条，选中 1002 条"));

    // The production window gets every ticked record.
    int produced = -1;
    // Records how many rows the production window's grid holds, then closes it.
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        if (auto* grid = dialog.findChild<QTableView*>(QStringLiteral("GridData")))
            produced = grid->model()->rowCount();
        return int(QDialog::Rejected);
    });
    // Checked again so the command really runs while rows are still arriving.
    ASSERT_TRUE(list->model()->isLoading());
    list->findChild<QPushButton*>(QStringLiteral("cmdProduct"))->click();
    EXPECT_EQ(produced, 1002);

    // Delete takes every ticked unlocked record; the 100 locked ones stay.
    ASSERT_TRUE(list->model()->isLoading());
    // Answers yes to the delete question.
    f.prompt.questionAnswers.push_back(true);
    list->findChild<QPushButton*>(QStringLiteral("cmdDel"))->click();
    // Of the 1002 ticked records, the 902 unlocked ones (900 added plus the 2 seeded) are deleted,
    // leaving the 100 locked ones. Category 0002 keeps its 2.
    EXPECT_EQ(recordCount(*w->dm(), "0001"), 100);
    EXPECT_EQ(recordCount(*w->dm(), "0002"), 2);
    EXPECT_EQ(status->text(), QStringLiteral(u"租赁合同：共 100 条，选中 0 条"));
    EXPECT_TRUE(f.prompt.messages().isEmpty()) << f.prompt.lastMessage().toStdString();
}

TEST(RecordListPage, ColumnOrderIsKeptPerCategoryAcrossStarts) {
    MainFixture f;
    {
        // The first window lives only in this block. Its end stands for closing the program before
        // the second window starts.
        auto first = f.make();
        ASSERT_TRUE(first->FormActivate());
        AddTwoOfEverything(*first->dm(), f.dbDir() + QStringLiteral("ModelFiles/"));
        TfrmContractMag* list = first->recordList();
        list->ReadyTreeDesign();
        ASSERT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
        EXPECT_EQ(shownHeaders(*list),
                  (QStringList{QStringLiteral(u"序号"), QStringLiteral(u"选中"), QStringLiteral(u"客户"),
                               QStringLiteral(u"金额"), QStringLiteral(u"锁定")}));
        // The clerk drags "金额" to the front.
        QHeaderView* header = list->findChild<QTableView*>(QStringLiteral("GridData"))->horizontalHeader();
        EXPECT_TRUE(header->sectionsMovable());
        // Section kFirstFieldCol + 1 is 金额. Moving it to visual 1, right after the hidden ID
        // column at 0, makes it the first shown header.
        header->moveSection(header->visualIndex(RecordListModel::kFirstFieldCol + 1), 1);
        // Since then a field was added and one removed.
        first->dm()->db().exec(QStringLiteral(
            "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
            "values ('0001', 3, '备注', 0, 'Data3')"));
        // With 客户 removed and 备注 added, the saved order must be applied to the columns that still
        // exist: 客户 drops out and 备注 comes last.
        first->dm()->db().exec(
            QStringLiteral("Delete from TDataPara where MainTypeCode='0001' and PropertyName='客户'"));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    ASSERT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
    EXPECT_EQ(shownHeaders(*list),
              (QStringList{QStringLiteral(u"金额"), QStringLiteral(u"序号"), QStringLiteral(u"选中"),
                           QStringLiteral(u"锁定"), QStringLiteral(u"备注")}));
    // Both seeded records of 0001 are listed again after the restart.
    EXPECT_EQ(list->model()->rowCount(), 2);
    // The other category keeps its own (untouched) order, also after the first was shown.
    auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    // Switching to the second category checks that 0001's saved order does not leak into 0002.
    tree->setCurrentItem(tree->topLevelItem(1));
    ASSERT_EQ(list->ActSelectClassData(), QStringLiteral("0002"));
    EXPECT_EQ(shownHeaders(*list),
              (QStringList{QStringLiteral(u"序号"), QStringLiteral(u"选中"), QStringLiteral(u"客户"),
                           QStringLiteral(u"金额"), QStringLiteral(u"锁定")}));
}

TEST(RecordListPage, EnterInTheEditorJustOpenedEditsTheFirstField) {
    MainFixture f;
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    AddTwoOfEverything(*w->dm(), f.dbDir() + QStringLiteral("ModelFiles/"));
    TfrmContractMag* list = w->recordList();
    list->ReadyTreeDesign();
    // The window is shown and made active so that key clicks reach real focus widgets.
    w->show();
    QApplication::setActiveWindow(w.get());
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.get()));
    auto* grid = list->findChild<QTableView*>(QStringLiteral("GridData"));
    ASSERT_EQ(grid->model()->rowCount(), 2);

    // The clerk's first keys in the editor: Enter edits the first field, the next Enter moves on,
    // Esc closes what was not changed.
    int opened = 0;
    // Runs once for the editor opened by Enter on a row and once for the editor opened by the add
    // button.
    const auto firstKeys = [&](QDialog& d) {
        ++opened;
        auto* editor = dynamic_cast<TfrmEditAContract*>(&d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        d.show();
        QApplication::setActiveWindow(&d);
        EXPECT_TRUE(QTest::qWaitForWindowActive(&d));
        // The editor opens with its grid focused, so the first Enter edits field 0.
        EXPECT_EQ(QApplication::focusWidget(), editor->grid());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_FALSE(Child<QLineEdit>(d, "EditText")->isHidden());
        EXPECT_EQ(editor->grid()->currentRow(), 0);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(d.isVisible());
        EXPECT_EQ(editor->grid()->currentRow(), 1);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        EXPECT_FALSE(d.isVisible());
        // Returns -1 after Esc has already closed the dialog.
        return -1;
    };
    grid->setFocus();
    grid->selectRow(0);
    f.prompt.dialogHandlers.push_back(firstKeys);
    // Enter on the selected row opens the editor for that record.
    QTest::keyClick(grid, Qt::Key_Return);
    f.prompt.dialogHandlers.push_back(firstKeys);
    list->findChild<QPushButton*>(QStringLiteral("cmdAdd"))->click();
    EXPECT_EQ(opened, 2);
    EXPECT_TRUE(f.prompt.dialogHandlers.empty());
    // Still two records: Esc left the new record's editor without adding one.
    EXPECT_EQ(recordCount(*w->dm(), "0001"), 2);
    EXPECT_TRUE(f.prompt.messages().isEmpty()) << f.prompt.lastMessage().toStdString();
}
