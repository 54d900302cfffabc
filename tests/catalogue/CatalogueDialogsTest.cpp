/*
 * Tests the tree helpers on a hand-built QTreeWidget and the modal dialogs for class selection,
 * formula selection, text input and confirmation. Each dialog test pushes a handler onto a
 * ScriptedUserPrompt before calling the function that shows the dialog. The handler receives the
 * dialog, inspects widgets found by object name, and clicks a named button. The function's result
 * then reflects that button.
 */
#include "CatalogueTestStore.h"
#include "catalogue/ui/TfrmSelectClass.h"
#include "catalogue/ui/TfrmSelectFormula.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/ui/TfrmInputValue.h"
#include "common/ui/TfrmMessageDlgExd.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// a (b (c (d (e))), f), g
void buildSample(QTreeWidget& tree) {
    // A null parent adds a top-level item, and each level's code extends its parent's by four
    // characters.
    QTreeWidgetItem* a = AddTreeItem(&tree, nullptr, QStringLiteral("a"), QStringLiteral("0001"));
    QTreeWidgetItem* b = AddTreeItem(&tree, a, QStringLiteral("b"), QStringLiteral("00010001"));
    QTreeWidgetItem* c = AddTreeItem(&tree, b, QStringLiteral("c"), QStringLiteral("000100010001"));
    QTreeWidgetItem* d = AddTreeItem(&tree, c, QStringLiteral("d"), QStringLiteral("0001000100010001"));
    // "e" and "f" share the code "dup" to expose the order of the search.
    AddTreeItem(&tree, d, QStringLiteral("e"), QStringLiteral("dup"));
    AddTreeItem(&tree, a, QStringLiteral("f"), QStringLiteral("dup"));
    AddTreeItem(&tree, nullptr, QStringLiteral("g"), QStringLiteral("0002"));
}
} // namespace

TEST(TreeHelpers, FindPathCopyAndFontSize) {
    QTreeWidget tree;
    buildSample(tree);
    QTreeWidgetItem* d = FindTreeItemByCode(&tree, nullptr, QStringLiteral("0001000100010001"));
    ASSERT_TRUE(d);
    // The path joins item texts from the top with backslashes, and a top-level item has depth 1.
    EXPECT_EQ(TreeItemPath(d), QStringLiteral("a\\b\\c\\d"));
    EXPECT_EQ(TreeItemDepth(d), 4);
    // Depth first in item order: the deep "e" comes before its uncle "f".
    EXPECT_EQ(FindTreeItemByCode(&tree, nullptr, QStringLiteral("dup"))->text(0), QStringLiteral("e"));
    // A search starting at "g" does not find "a", which comes before it.
    EXPECT_EQ(FindTreeItemByCode(&tree, tree.topLevelItem(1), QStringLiteral("0001")), nullptr);
    EXPECT_EQ(FindTreeItemByCode(&tree, nullptr, QStringLiteral("none")), nullptr);

    // The size reaches c at depth 3 but not d at depth 4.
    SetTreeFontSize(&tree, 21);
    EXPECT_EQ(tree.topLevelItem(0)->font(0).pointSize(), 21);
    EXPECT_EQ(FindTreeItemByCode(&tree, nullptr, QStringLiteral("000100010001"))->font(0).pointSize(), 21);
    EXPECT_NE(d->font(0).pointSize(), 21);

    QTreeWidget copy;
    AddTreeItem(&copy, nullptr, QStringLiteral("old"), QStringLiteral("x"));
    // Copying replaces the target's "old" item: only a and g remain at the top, with children down
    // to e.
    CopyTree(&tree, &copy);
    ASSERT_EQ(copy.topLevelItemCount(), 2);
    QTreeWidgetItem* copiedD = FindTreeItemByCode(&copy, nullptr, QStringLiteral("0001000100010001"));
    ASSERT_TRUE(copiedD);
    EXPECT_EQ(TreeItemPath(copiedD), QStringLiteral("a\\b\\c\\d"));
    EXPECT_EQ(copiedD->child(0)->text(0), QStringLiteral("e"));
}

TEST(TfrmSelectClass, ChoosesAnyCategoryOrNothing) {
    CatalogueTestStore s;
    s.addCategory(QStringLiteral("0001"), QStringLiteral("folder"), QString(), 0);
    s.addCategory(QStringLiteral("00010001"), QStringLiteral("leaf"), QStringLiteral("0001"), 2);
    ScriptedUserPrompt prompt;
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"选择分类"));
        EXPECT_EQ(Child<QLabel>(d, "lblTitle")->text(), QStringLiteral(u"选择底版分类"));
        // The tree opens on the first category, and OK accepts it even though it has a child.
        EXPECT_EQ(TreeItemCode(Child<QTreeWidget>(d, "Tree")->currentItem()), QStringLiteral("0001"));
        ClickButton(d, "cmdOK"); // a folder may be chosen too
        return -1;
    });
    // With an empty fourth argument, the label shows the text checked in the handler above.
    SelectedClass chosen = SelectClass(*s.dm, prompt, QStringLiteral("TContractClass"), QString());
    EXPECT_EQ(chosen.CurSelTypeCode, QStringLiteral("0001"));
    EXPECT_EQ(chosen.CurSelTypeName, QStringLiteral("folder"));

    prompt.dialogHandlers.push_back([](QDialog& d) {
        // Back returns an empty selection while the prompt still records that a dialog was shown.
        ClickButton(d, "cmdBack");
        return -1;
    });
    chosen =
        SelectClass(*s.dm, prompt, QStringLiteral("TContractClass"), QStringLiteral(u"移动底版文档到.."));
    EXPECT_TRUE(chosen.CurSelTypeCode.isEmpty());
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("dialog"));
}

TEST(TfrmSelectFormula, BackAndChoiceResults) {
    ScriptedUserPrompt prompt;
    prompt.dialogHandlers.push_back([](QDialog& d) {
        ClickButton(d, "cmdBack");
        return -1;
    });
    // Back yields an empty formula.
    EXPECT_EQ(SelectFormula(prompt), QString());
    prompt.dialogHandlers.push_back([](QDialog& d) {
        auto* tree = Child<QTreeWidget>(d, "TreeShareClass");
        EXPECT_EQ(tree->currentItem(), tree->topLevelItem(0));
        EXPECT_EQ(tree->topLevelItem(19)->text(0), QStringLiteral(u"GETBILLID自动合同编号 【自动编号】"));
        tree->setCurrentItem(tree->topLevelItem(19));
        // Choosing the GETBILLID item returns its full template with the braces.
        ClickButton(d, "cmdSelect");
        return -1;
    });
    EXPECT_EQ(SelectFormula(prompt), QStringLiteral("[GETBILLID]{C[YYYY][MM][DD][IIII]}"));
}

TEST(CommonDialogs, InputValueConfirmsEvenAnEmptyText) {
    ScriptedUserPrompt prompt;
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"输入标题"));
        EXPECT_EQ(Child<QLabel>(d, "lblTitle")->text(), QStringLiteral(u"输入标题"));
        auto* edit = Child<QPlainTextEdit>(d, "EditInput");
        EXPECT_EQ(edit->toPlainText(), QStringLiteral(u"默认"));
        // The edit keeps only 200 of 250 pasted characters.
        edit->setPlainText(QString(250, QChar(u'字')));
        EXPECT_EQ(edit->toPlainText().size(), 200);
        edit->clear();
        ClickButton(d, "cmdSelect");
        return -1;
    });
    InputValueResult r = InputValue(prompt, QStringLiteral(u"输入标题"), QStringLiteral(u"默认"));
    // Confirming an empty text still reports success, with an empty result.
    EXPECT_TRUE(r.InputStu);
    EXPECT_EQ(r.InputStr, QString());

    prompt.dialogHandlers.push_back([](QDialog& d) {
        Child<QPlainTextEdit>(d, "EditInput")->setPlainText(QStringLiteral("typed"));
        // This button cancels: the typed text is discarded and the status is false.
        ClickButton(d, "txtRtnB3");
        return -1;
    });
    r = InputValue(prompt, QStringLiteral("p"), QString());
    EXPECT_FALSE(r.InputStu);
    EXPECT_EQ(r.InputStr, QString());
}

TEST(CommonDialogs, MessageDlgExdIsYesOnlyWhenConfirmed) {
    ScriptedUserPrompt prompt;
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral(u"警告提示选择"));
        auto* memo = Child<QPlainTextEdit>(d, "Memo1");
        EXPECT_EQ(memo->toPlainText(), QStringLiteral(u"删除吗？"));
        // The message is shown in a disabled edit, so it cannot be changed.
        EXPECT_FALSE(memo->isEnabled());
        ClickButton(d, "cmdYes");
        return -1;
    });
    EXPECT_TRUE(MessageDlgExd(prompt, QStringLiteral(u"删除吗？")));
    prompt.dialogHandlers.push_back([](QDialog& d) {
        ClickButton(d, "cmdNo");
        return -1;
    });
    // Only cmdYes gives true; No and closing the window both give false.
    EXPECT_FALSE(MessageDlgExd(prompt, QStringLiteral("x")));
    prompt.dialogHandlers.push_back([](QDialog& d) {
        d.close(); // the window frame's close button
        return -1;
    });
    EXPECT_FALSE(MessageDlgExd(prompt, QStringLiteral("x")));
}
