// Customers kept once as base data and picked into a contract, clauses kept in the dictionary:
// every window of it opened the way the program opens it, from the main window.
#include "AppTestSupport.h"
#include "app/ui/TfrmMain.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmEditAContract.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Looks the code up from the tree's top level. A failed ASSERT_TRUE only leaves this helper, so
// the test goes on with the current item unchanged.
void selectCode(QTreeWidget* tree, const QString& code) {
    QTreeWidgetItem* item = FindTreeItemByCode(tree, nullptr, code);
    ASSERT_TRUE(item) << code.toStdString();
    tree->setCurrentItem(item);
}
// Wraps a handler so that a window opening out of turn fails the name check instead of running a
// body whose Child lookups could return null. The result is -1 whatever the body does.
std::function<int(QDialog&)> expectWindow(const char* name, std::function<void(QDialog&)> body) {
    return [name, body](QDialog& d) {
        EXPECT_EQ(d.objectName(), QString::fromLatin1(name));
        if (d.objectName() == QString::fromLatin1(name))
            body(d);
        return -1;
    };
}

// Contracts (0001) and customers (0002) with two customers, and one clause in the dictionary.
void addBaseData(TDM& dm) {
    // Writes straight into the store, with no window involved. Category 0001 is the contract and
    // 0002 the customers. Both keep 客户 in Data1, which lets the link later pair 客户 with 客户.
    auto& db = dm.db();
    db.exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) values "
                           "('0001', '买卖合同', '', 0), ('0002', '客户', '', 0)"));
    db.exec(QStringLiteral(
        "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
        "values ('0001', 1, '客户', 0, 'Data1'), ('0001', 2, '条款', 3, 'Memo1'), "
        "('0002', 1, '客户', 0, 'Data1'), ('0002', 2, '电话', 0, 'Data2')"));
    // 甲公司 goes in before 乙公司, so 甲公司 is the older customer. The contract editor later picks row 1
    // and expects 甲公司.
    db.exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2) values "
                           "('0002', '甲公司', '010'), ('0002', '乙公司', '021')"));
    // Two clauses. Only 0001 is used: it is edited through the menu, linked into the template and
    // inserted into the contract.
    db.exec(QStringLiteral("Insert into TLongTxtModN (TypeCode, Title, Content, ParTypeCode, nLeveal) values "
                           "('0001', '付款', '预付30%', '', 0), ('0002', '质保', '质保一年', '', 0)"));
}
} // namespace

TEST(BaseDataWindows, LinkAndDictionaryFromTheMainWindow) {
    const QString install = MakeInstallDir();
    const QString home = UseFreshHome();
    Session session;
    ScriptedUserPrompt prompt;
    // Every main window built here shares the same session and scripted prompt, so handlers queued
    // on the prompt serve whichever window is open.
    auto make = [&] { return std::make_unique<TfrmMain>(session, prompt, install); };
    { auto first = make(); }
    {
        // Runs after a first main window has been created and destroyed. The scope ends this TDM
        // before the window the test drives is made.
        TDM dm(home + QStringLiteral("MerrowLinuxV5Data/DB/"));
        addBaseData(dm);
    }
    auto w = make();
    ASSERT_TRUE(w->FormActivate());

    // Settings menu: "长文本字典" opens the dictionary for maintenance.
    auto* entry = Child<QAction>(*w, "MenuItem3");
    ASSERT_TRUE(entry);
    // Handlers are used in the order the windows open: the dictionary first, then the editor that
    // cmdShare opens from it. Opened for maintenance, the dictionary hides cmdEnsure.
    prompt.dialogHandlers.push_back(expectWindow("TfrmLongTxtBase", [](QDialog& d) {
        EXPECT_TRUE(Child<QPushButton>(d, "cmdEnsure")->isHidden());
        selectCode(Child<QTreeWidget>(d, "TreeDepart"), QStringLiteral("0001"));
        ClickButton(d, "cmdShare");
        ClickButton(d, "cmdBack");
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmLongTxtEdit", [](QDialog& d) {
        Child<QPlainTextEdit>(d, "EditContent")->setPlainText(QStringLiteral(u"合同签订后预付30%"));
        ClickButton(d, "cmdSave");
    }));
    entry->trigger();
    // An empty queue shows that every expected window opened.
    EXPECT_TRUE(prompt.dialogHandlers.empty());

    // Template page: 客户 takes its values from the customers, 条款 is linked to the clause.
    w->cmdModClick();
    TfrmContractModel* model = w->templateWindow();
    selectCode(Child<QTreeWidget>(*model, "TreeDesign"), QStringLiteral("0001"));
    auto* fields = Child<QTableWidget>(*model, "GridParas");
    // Row 0 is 客户, the field with SortIdx 1.
    fields->selectRow(0);
    // The windows nest: cmdOutLink opens the link settings, and cmdSelClass opens the class picker
    // inside them. So these three handlers are queued outer first, and cmdSave runs only after
    // both inner windows close.
    prompt.dialogHandlers.push_back(expectWindow("TfrmPropertyEdit", [](QDialog& d) {
        ClickButton(d, "cmdOutLink");
        ClickButton(d, "cmdSave");
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmOutLinkSet", [](QDialog& d) {
        ClickButton(d, "cmdSelClass");
        auto* key = Child<QComboBox>(d, "cmbBaseTblField");
        key->setCurrentIndex(key->findText(QStringLiteral(u"客户")));
        ClickButton(d, "cmdOK");
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmSelectClass", [](QDialog& d) {
        selectCode(Child<QTreeWidget>(d, "Tree"), QStringLiteral("0002"));
        ClickButton(d, "cmdOK");
    }));
    // Opens the property window for the selected row, which runs the three handlers queued above.
    model->cmdEditPClick();
    fields->selectRow(1);
    prompt.dialogHandlers.push_back(expectWindow("TfrmPropertyEdit", [](QDialog& d) {
        ClickButton(d, "cmdFormula");
        ClickButton(d, "cmdSave");
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmSelectFormula", [](QDialog& d) {
        // If several top-level entries start with LONGTXTLINK, the last one stays selected.
        auto* tree = Child<QTreeWidget>(d, "TreeShareClass");
        for (int i = 0; i < tree->topLevelItemCount(); ++i)
            if (tree->topLevelItem(i)->text(0).startsWith(QStringLiteral("LONGTXTLINK")))
                tree->setCurrentItem(tree->topLevelItem(i));
        ClickButton(d, "cmdSelect");
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmLongTxtBase", [](QDialog& d) {
        // Opened from the formula picker, the dictionary shows cmdEnsure, unlike the maintenance
        // case above.
        EXPECT_FALSE(Child<QPushButton>(d, "cmdEnsure")->isHidden());
        selectCode(Child<QTreeWidget>(d, "TreeDepart"), QStringLiteral("0001"));
        ClickButton(d, "cmdEnsure");
    }));
    model->cmdEditPClick();
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    // Fields are joined in SortIdx order. 客户 carries the key link to category 0002 matched on 客户,
    // and 条款 the long-text link to clause 0001.
    EXPECT_EQ(
        w->dm()->db().scalar(QStringLiteral(
            "Select group_concat(CalcStr, '|') from (Select CalcStr from TDataPara where MainTypeCode='0001' "
            "order by SortIdx)")),
        QStringLiteral(u"[KEYLINK]{0002:客户}{客户=客户;}|[LONGTXTLINK]{0001}"));

    // Data page: a new contract picks its customer and inserts the clause.
    w->cmdHomeClick();
    TfrmContractMag* list = w->recordList();
    selectCode(Child<QTreeWidget>(*list, "TreeProduct"), QStringLiteral("0001"));
    prompt.dialogHandlers.push_back(expectWindow("TfrmEditAContract", [](QDialog& d) {
        // Safe to cast only because expectWindow has already matched the name.
        auto& editor = static_cast<TfrmEditAContract&>(d);
        editor.show(); // the clerk's clicks land on a shown window
        // Row 0 is 客户. Clicking it and then btnLink opens the customer picker queued next.
        EXPECT_TRUE(editor.GridCellClick(0));
        ClickButton(d, "btnLink");
        EXPECT_EQ(editor.form().value(QStringLiteral(u"客户")), QStringLiteral(u"甲公司"));
        // Row 1 is 条款. A click and then a double click on its value cell open the clause picker.
        const QRect cell = editor.grid()->visualItemRect(editor.grid()->item(1, TfrmEditAContract::ColValue));
        QTest::mouseClick(editor.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(editor.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        editor.SaveData();
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmOutLinkDataSel", [](QDialog& d) {
        auto* grid = Child<QTableView>(d, "GridData");
        EXPECT_EQ(grid->model()->rowCount(), 2);
        grid->selectRow(1); // the older one
        ClickButton(d, "cmdSelect");
    }));
    prompt.dialogHandlers.push_back(expectWindow("TfrmLongTxtEdtSel", [](QDialog& d) {
        // The text saved from the dictionary editor earlier in this test, not the inserted value
        // 预付30%.
        EXPECT_EQ(Child<QPlainTextEdit>(d, "MemoCnt")->toPlainText(), QStringLiteral(u"合同签订后预付30%"));
        ClickButton(d, "cmdDictAppend");
        ClickButton(d, "cmdSelect");
    }));
    // The whole chain of the editor, customer picker and clause picker runs inside this click.
    ClickButton(*list, "cmdAdd");
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    // Category 0001 has only this one contract, so the scalar reads it.
    EXPECT_EQ(w->dm()->db().scalar(
                  QStringLiteral("Select Data1||'|'||Memo1 from TContractMain where MainTypeCode='0001'")),
              QStringLiteral(u"甲公司|合同签订后预付30%"));
    // Any message box shown during the run is listed on failure.
    EXPECT_TRUE(prompt.messages().isEmpty()) << prompt.messages().join(u'\n').toStdString();
}
