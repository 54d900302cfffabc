// The link settings window as the field editor opens it, and the record picker.
#include "CatalogueTestStore.h"
#include "catalogue/ui/LinkedRecordModel.h"
#include "catalogue/ui/TfrmOutLinkDataSel.h"
#include "catalogue/ui/TfrmOutLinkSet.h"
#include "catalogue/ui/TfrmPropertyEdit.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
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
// If the exact text is missing, ASSERT marks the test failed but only returns from this helper, so
// the caller goes on.
void choose(QComboBox* box, const QString& text) {
    const int i = box->findText(text, Qt::MatchExactly);
    ASSERT_GE(i, 0) << text.toStdString();
    box->setCurrentIndex(i);
}
// Renders each grid row as "local=linked", expecting both cells to hold an item.
QStringList gridRows(QTableWidget* grid) {
    QStringList rows;
    for (int r = 0; r < grid->rowCount(); ++r)
        rows << grid->item(r, 0)->text() + u'=' + grid->item(r, 1)->text();
    return rows;
}
// Answers the category picker with the category of this code.
std::function<int(QDialog&)> pickCategory(const QString& code) {
    // The handler checks that it received the category selection dialog, selects the tree node of
    // that code, and confirms with cmdOK.
    return [code](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TfrmSelectClass"));
        auto* tree = Child<QTreeWidget>(d, "Tree");
        tree->setCurrentItem(FindTreeItemByCode(tree, nullptr, code));
        ClickButton(d, "cmdOK");
        return -1;
    };
}

// A contract category 0001 and a customer category 0002 that share the name 客户名称.
class LinkWindows : public ::testing::Test {
protected:
    // Category 0001 holds a P_ field, which the window treats as public, and a name containing "="
    // and ";". Category 0002 adds a type 1 field, 授信额, and a type 3 memo field, 简介, in Memo1, so
    // the picker has numeric and long-text columns.
    void SetUp() override {
        s.addCategory(QStringLiteral("0001"), QStringLiteral(u"合同"), QString(), 0);
        s.addCategory(QStringLiteral("0002"), QStringLiteral(u"客户"), QString(), 0);
        field(QStringLiteral("0001"), 1, QStringLiteral(u"客户名称"), 0, QStringLiteral("Data1"));
        field(QStringLiteral("0001"), 2, QStringLiteral(u"电话"), 0, QStringLiteral("Data2"));
        field(QStringLiteral("0001"), 3, QStringLiteral(u"P_公共"), 0, QStringLiteral("Data3"));
        field(QStringLiteral("0001"), 4, QStringLiteral(u"比例=1;2"), 0, QStringLiteral("Data4"));
        field(QStringLiteral("0002"), 1, QStringLiteral(u"客户名称"), 0, QStringLiteral("Data1"));
        field(QStringLiteral("0002"), 2, QStringLiteral(u"联系电话"), 0, QStringLiteral("Data2"));
        field(QStringLiteral("0002"), 3, QStringLiteral(u"授信额"), 1, QStringLiteral("Data3"));
        field(QStringLiteral("0002"), 4, QStringLiteral(u"简介"), 3, QStringLiteral("Memo1"));
    }
    // Inserts one field definition row into TDataPara.
    void field(const QString& code, int sort, const QString& name, int type, const QString& column) {
        s.dm->db().exec(
            QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                           "DataFieldA) values (?,?,?,?,?)"),
            {code, sort, name, type, column});
    }
    // Finds a field of category 0001 by name, so the editor can be opened on it.
    qint64 fieldId(const QString& name) {
        return s
            .scalar(QStringLiteral("Select ID from TDataPara where MainTypeCode='0001' and PropertyName=?"),
                    {name})
            .toLongLong();
    }
    // Inserts one customer record into category 0002.
    void customer(const QString& name, const QString& phone, const QString& credit, const QString& memo) {
        s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2, Data3, Memo1) "
                                       "values ('0002',?,?,?,?)"),
                        {name, phone, credit, memo});
    }
    // The contract's own field names in SortIdx order, as the editor and window receive them.
    const QStringList localNames{QStringLiteral(u"客户名称"), QStringLiteral(u"电话"),
                                 QStringLiteral(u"P_公共"), QStringLiteral(u"比例=1;2")};
    CatalogueTestStore s;
    ScriptedUserPrompt prompt;
};

// Each invalid step below leaves exactly one message, and they are compared in order afterwards.
// In sequence: OK with no category, Add with no linked field, own category, Add with no linked
// field, Add with no local field, the unsavable name, and OK with no key field.
TEST_F(LinkWindows, FieldEditorBuildsASettingAndReopensIt) {
    TfrmPropertyEdit editor(*s.dm, prompt, fieldId(QStringLiteral(u"电话")), QStringLiteral("0001"),
                            localNames);
    // Loads the field before its buttons are used.
    editor.ReadyData();
    QString reopened;
    // The handler answers the settings dialog that cmdOutLink opens.
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"基础资料外链"));
        auto* local = Child<QComboBox>(d, "cmlLocal");
        QStringList offered;
        for (int i = 0; i < local->count(); ++i)
            offered << local->itemText(i);
        // Public fields take no linked values; an existing field adds no name of its own.
        EXPECT_EQ(offered, (QStringList{QStringLiteral(u"客户名称"), QStringLiteral(u"电话"),
                                        QStringLiteral(u"比例=1;2")}));
        // Nothing chosen yet.
        ClickButton(d, "cmdOK");
        ClickButton(d, "cmdAdd");
        // The own category cannot be linked and leaves the window as it was.
        prompt.dialogHandlers.push_front(pickCategory(QStringLiteral("0001")));
        ClickButton(d, "cmdSelClass");
        EXPECT_TRUE(Child<QLineEdit>(d, "EditParPath")->text().isEmpty());
        EXPECT_EQ(Child<QComboBox>(d, "cmbBase")->count(), 0);

        prompt.dialogHandlers.push_front(pickCategory(QStringLiteral("0002")));
        ClickButton(d, "cmdSelClass");
        // The chosen category is shown as "code|name".
        EXPECT_EQ(Child<QLineEdit>(d, "EditParPath")->text(), QStringLiteral(u"0002|客户"));
        auto* grid = Child<QTableWidget>(d, "Grid");
        // Alike names are paired at once.
        EXPECT_EQ(gridRows(grid), QStringList{QStringLiteral(u"客户名称=客户名称")});
        ClickButton(d, "cmdAdd"); // no linked field chosen
        choose(Child<QComboBox>(d, "cmbBase"), QStringLiteral(u"联系电话"));
        ClickButton(d, "cmdAdd"); // no local field chosen
        choose(local, QStringLiteral(u"比例=1;2"));
        ClickButton(d, "cmdAdd"); // a name the setting would cut apart
        choose(local, QStringLiteral(u"电话"));
        ClickButton(d, "cmdAdd");
        // Adding the same pair again raises no message. That is why the grid reaches three rows
        // and row 2, the duplicate, is deleted.
        ClickButton(d, "cmdAdd");
        EXPECT_EQ(gridRows(grid).size(), 3);
        grid->selectRow(2);
        ClickButton(d, "cmdDel");
        ClickButton(d, "cmdOK"); // the key field is missing
        choose(Child<QComboBox>(d, "cmbBaseTblField"), QStringLiteral(u"客户名称"));
        ClickButton(d, "cmdOK");
        return -1;
    });
    ClickButton(editor, "cmdOutLink");
    const QString setting = QStringLiteral(u"[KEYLINK]{0002:客户名称}{客户名称=客户名称;电话=联系电话;}");
    // The formula lists the pairs in grid order, with the automatically paired name first.
    EXPECT_EQ(Child<QPlainTextEdit>(editor, "EditCalcStr")->toPlainText(), setting);
    EXPECT_EQ(prompt.messages(),
              (QStringList{QStringLiteral(u"外链分类未指定！"), QStringLiteral(u"基础资料表数据字段未指定！"),
                           QStringLiteral(u"外链表与本表不能是同一个分类！"),
                           QStringLiteral(u"基础资料表数据字段未指定！"),
                           QStringLiteral(u"本资料表外链字段未指定！"),
                           QStringLiteral(u"指标名称 [比例=1;2] 含有 : } = ; 中的字符，外链设置无法保存它，"
                                          u"请先修改指标名称！"),
                           QStringLiteral(u"基础资料表主关键字 未指定！")}));

    // Opened again, the setting is shown whole and "确认" keeps it without choosing anything.
    prompt.dialogHandlers.push_back([&](QDialog& d) {
        EXPECT_EQ(Child<QLineEdit>(d, "EditParPath")->text(), QStringLiteral(u"0002|客户"));
        EXPECT_EQ(Child<QComboBox>(d, "cmbBaseTblField")->currentText(), QStringLiteral(u"客户名称"));
        // cmbBase again offers all four fields of 0002, including the numeric and memo ones.
        EXPECT_EQ(Child<QComboBox>(d, "cmbBase")->count(), 4);
        EXPECT_EQ(gridRows(Child<QTableWidget>(d, "Grid")),
                  (QStringList{QStringLiteral(u"客户名称=客户名称"), QStringLiteral(u"电话=联系电话")}));
        // Read before OK, showing that the reopened window already rebuilds the same text.
        reopened = static_cast<TfrmOutLinkSet&>(d).GetRtnLinkSet();
        ClickButton(d, "cmdOK");
        return -1;
    });
    ClickButton(editor, "cmdOutLink");
    EXPECT_EQ(reopened, setting);
    EXPECT_EQ(Child<QPlainTextEdit>(editor, "EditCalcStr")->toPlainText(), setting);

    // "<" leaves the formula alone.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        ClickButton(d, "cmdBack");
        return -1;
    });
    ClickButton(editor, "cmdOutLink");
    EXPECT_EQ(Child<QPlainTextEdit>(editor, "EditCalcStr")->toPlainText(), setting);
    // Every queued handler was consumed, so each expected dialog really opened.
    EXPECT_TRUE(prompt.dialogHandlers.empty());
}

// Given a current field name that is not among localNames, the window appends it last to cmlLocal.
// A setting that points at an unknown category, 0009, leaves the path empty, so OK asks for a
// category.
TEST_F(LinkWindows, NewFieldIsOfferedAndUnknownCategoryAsksAgain) {
    TfrmOutLinkSet d(*s.dm, prompt, QStringLiteral("0001"), localNames, QStringLiteral(u"联系电话"));
    d.ReadyLinkSet(QStringLiteral(u"[KEYLINK]{0009:客户名称}{联系电话=联系电话;}"));
    auto* local = Child<QComboBox>(d, "cmlLocal");
    EXPECT_EQ(local->itemText(local->count() - 1), QStringLiteral(u"联系电话"));
    EXPECT_TRUE(Child<QLineEdit>(d, "EditParPath")->text().isEmpty());
    ClickButton(d, "cmdOK");
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"外链分类未指定！"));
    // Choosing the category pairs the new field with its namesake.
    prompt.dialogHandlers.push_back(pickCategory(QStringLiteral("0002")));
    ClickButton(d, "cmdSelClass");
    EXPECT_EQ(gridRows(Child<QTableWidget>(d, "Grid")),
              (QStringList{QStringLiteral(u"客户名称=客户名称"), QStringLiteral(u"联系电话=联系电话")}));
}

// Three customers are inserted in the order 甲, 乙, 丙, so 丙_公司 is the newest. The memo of 甲公司
// contains 乙, and that must not match under "全部".
TEST_F(LinkWindows, PickerFiltersSortsAndHandsOverThePairedValues) {
    customer(QStringLiteral(u"甲公司"), QStringLiteral("010-1"), QStringLiteral("9"),
             QStringLiteral(u"乙的朋友"));
    customer(QStringLiteral(u"乙公司"), QStringLiteral("021-2"), QStringLiteral("100"), QString());
    customer(QStringLiteral(u"丙_公司"), QStringLiteral("0755"), QStringLiteral("20"), QString());
    const QString setting = QStringLiteral(u"[KEYLINK]{0002:客户名称}{客户名称=客户名称;电话=联系电话;}");

    TfrmOutLinkDataSel d(*s.dm, prompt, setting);
    // With Fatal mode, any inconsistency the model shows during the test aborts at once.
    QAbstractItemModelTester tester(d.model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    ASSERT_TRUE(d.ReadyData());
    auto* view = Child<QTableView>(d, "GridData");
    LinkedRecordModel* m = d.model();
    ASSERT_EQ(m->rowCount(), 3);
    EXPECT_EQ(m->headerData(LinkedRecordModel::FirstFieldColumn, Qt::Horizontal).toString(),
              QStringLiteral(u"客户名称"));
    // The ID and check columns stay in the model but are hidden from view.
    EXPECT_TRUE(view->isColumnHidden(LinkedRecordModel::ColID));
    EXPECT_TRUE(view->isColumnHidden(LinkedRecordModel::ColCheck));
    EXPECT_EQ(m->fieldValues(0).value(0), QStringLiteral(u"丙_公司")); // newest first
    auto* names = Child<QComboBox>(d, "cmbPropertyName");
    EXPECT_EQ(names->currentText(), QStringLiteral(u"全部"));

    // "全部" searches the Data columns only; "_" is a plain character.
    auto* find_ = Child<QLineEdit>(d, "EditFindField");
    find_->setText(QStringLiteral(u"乙"));
    ClickButton(d, "cmdRefresh");
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->fieldValues(0).value(0), QStringLiteral(u"乙公司"));
    find_->setText(QStringLiteral("_"));
    // Return in the search box refreshes just as cmdRefresh does.
    QTest::keyClick(find_, Qt::Key_Return);
    ASSERT_EQ(m->rowCount(), 1);
    EXPECT_EQ(m->fieldValues(0).value(0), QStringLiteral(u"丙_公司"));
    find_->setText(QStringLiteral("0"));
    choose(names, QStringLiteral(u"授信额"));
    ClickButton(d, "cmdRefresh");
    // The 授信额 values are "9", "100" and "20", and only "100" and "20" contain "0".
    EXPECT_EQ(m->rowCount(), 2);

    // Header clicks sort as numbers, first ascending then descending, and renumber.
    find_->clear();
    ClickButton(d, "cmdRefresh");
    // The fields run 客户名称, 联系电话, 授信额, so credit is the third field column.
    const int credit = LinkedRecordModel::FirstFieldColumn + 2;
    // A text sort would put "100" before "9". Ascending numbers put "9" first, and the second
    // click reverses the order so "100" leads.
    view->horizontalHeader()->sectionClicked(credit);
    EXPECT_EQ(m->data(m->index(0, credit)).toString(), QStringLiteral("9"));
    view->horizontalHeader()->sectionClicked(credit);
    EXPECT_EQ(m->data(m->index(0, credit)).toString(), QStringLiteral("100"));
    EXPECT_EQ(m->data(m->index(0, LinkedRecordModel::ColNo)).toString(), QStringLiteral("1"));

    // After the descending sort the rows are 100 (乙公司), 20 (丙_公司) and 9 (甲公司). Row 1 is therefore
    // 丙_公司, whose values are handed over through the two pairs.
    view->selectRow(1);
    ClickButton(d, "cmdSelect");
    EXPECT_EQ(d.result(), int(QDialog::Accepted));
    EXPECT_EQ(d.OutLinkExchangeData(),
              (QStringList{QStringLiteral(u"客户名称=丙_公司"), QStringLiteral(u"电话=0755")}));
    EXPECT_TRUE(prompt.messages().isEmpty());
}

// Category 0002 has no records here, so cmdSelect does not accept, cmdBack closes the dialog, and
// SelectLinkedRecord returns no value.
TEST_F(LinkWindows, PickerWithoutRecordsChoosesNothing) {
    prompt.dialogHandlers.push_back([](QDialog& d) {
        ClickButton(d, "cmdSelect");
        EXPECT_NE(d.result(), int(QDialog::Accepted));
        ClickButton(d, "cmdBack");
        return -1;
    });
    EXPECT_EQ(SelectLinkedRecord(*s.dm, prompt, QStringLiteral(u"[KEYLINK]{0002:客户名称}{电话=联系电话;}")),
              std::nullopt);
}
} // namespace
