// Value checks and the check before a production run, in the windows the main window opens: the
// record editor marks a code that fails its check, the production window asks before writing
// contracts whose amounts in words no longer follow their figures.
#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/TfrmMain.h"
#include "common/Namespaces.h"
#include "convert/RegistryChecks.h"
#include "produce/ui/TfrmProduct.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmEditAContract.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// The store of a first start with two of everything, plus fieldSql run on it.
void prepareStore(MainFixture& f, const QString& fieldSql, const QVariantList& params = {}) {
    { auto first = f.make(); }
    TDM dm(f.dbDir());
    AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
    dm.db().exec(fieldSql, params);
}

TfrmContractMag* listOnFirstCategory(TfrmMain& w) {
    TfrmContractMag* list = w.recordList();
    auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    tree->setCurrentItem(tree->topLevelItem(0));
    EXPECT_EQ(list->ActSelectClassData(), QStringLiteral("0001"));
    return list;
}
} // namespace

TEST(ValueChecksWindows, RecordEditorMarksAFailingCodeAndAsksBeforeStoringIt) {
    MainFixture f;
    prepareStore(f,
                 QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                                "DataFieldA, CheckKind) values ('0001', 3, '信用代码', 0, 'Data3', ?)"),
                 {int(kCheckCreditCode)});
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = listOnFirstCategory(*w);

    const QString wrong = QStringLiteral("91440300MA5F00001B");
    f.prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto* editor = qobject_cast<TfrmEditAContract*>(&d);
        EXPECT_NE(editor, nullptr);
        if (!editor)
            return int(QDialog::Rejected);
        editor->show();
        auto* text = Child<QLineEdit>(d, "EditText");
        auto* status = Child<QLabel>(d, "lblCheck");
        QTableWidgetItem* cell = editor->grid()->item(2, TfrmEditAContract::ColValue);
        const auto enter = [&](const QString& typed) {
            EXPECT_TRUE(editor->GridCellClick(2));
            text->setText(typed);
            editor->GridCellClick(0); // leaving the cell ends its edit
        };

        // Pasted full-width with spaces: stored the way it is checked, and marked at once.
        editor->GridCellClick(0);
        text->setText(QStringLiteral(u"甲公司"));
        enter(QStringLiteral(u"９１４４０３００ ＭＡ５Ｆ ００００１Ｂ"));
        EXPECT_EQ(editor->form().value(QStringLiteral(u"信用代码")), wrong);
        EXPECT_EQ(cell->toolTip(), QStringLiteral(u"统一社会信用代码校验位不符"));
        EXPECT_NE(cell->background().color(), QColor(Qt::white));
        EXPECT_FALSE(status->isHidden());
        EXPECT_EQ(status->text(),
                  QStringLiteral(u"“信用代码”未通过统一社会信用代码校验：统一社会信用代码校验位不符"));
        // Leaving the next field the clerk passes through keeps the line.
        editor->GridCellClick(1);
        EXPECT_FALSE(status->isHidden()) << "the line went while the value still fails";

        // Saving asks; "no" keeps the window open with nothing written.
        f.prompt.questionAnswers.push_back(false);
        EXPECT_FALSE(editor->SaveData());
        EXPECT_TRUE(f.prompt.shown.back().text.contains(
            QStringLiteral(u"信用代码「91440300MA5F00001B」：统一社会信用代码校验位不符")))
            << f.prompt.shown.back().text.toStdString();

        // Corrected, the mark goes.
        enter(QStringLiteral("91440300MA5F00001A"));
        EXPECT_TRUE(cell->toolTip().isEmpty());
        EXPECT_EQ(cell->background().color(), QColor(Qt::white));
        EXPECT_TRUE(status->isHidden());

        // A code that has to be kept as printed is stored after "yes".
        enter(wrong);
        f.prompt.questionAnswers.push_back(true);
        EXPECT_TRUE(editor->SaveData());
        return -1;
    });
    const int before = w->dm()->db().scalar(QStringLiteral("Select count(*) from TContractMain")).toInt();
    ClickButton(*list, "cmdAdd");
    EXPECT_TRUE(f.prompt.dialogHandlers.empty()) << "the record editor did not open";
    EXPECT_TRUE(f.prompt.questionAnswers.empty());
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select count(*) from TContractMain")).toInt(), before + 1);
    EXPECT_EQ(
        w->dm()->db().scalar(QStringLiteral("Select Data3 from TContractMain order by ID desc limit 1")),
        wrong);
}

TEST(ValueChecksWindows, ProductionWindowAsksWhenAmountsInWordsDrifted) {
    MainFixture f;
    prepareStore(f,
                 QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                                "DataFieldA, CalcStr) values ('0001', 3, '金额大写', 0, 'Data3', "
                                "'[MONEY_STOB_Z][金额]')"));
    {
        TDM dm(f.dbDir());
        // Both records hold 100; the second one's words were edited in the database.
        dm.db().exec(QStringLiteral("Update TContractMain set Data3=case Data1 when '甲公司' then '壹佰元整' "
                                    "else '壹万元整' end where MainTypeCode='0001'"));
    }
    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = listOnFirstCategory(*w);
    list->SelectAllClick();
    QSignalSpy reloaded(list, &TfrmContractMag::recordsChanged);
    const QString out = FreshTestDir(QStringLiteral("outputs")) + QStringLiteral("/");

    QStringList listedPerRun;
    QString reportText;
    bool recomputeOffered = false;
    f.prompt.dialogHandlers.push_back([&](QDialog& d) {
        auto* window = qobject_cast<TfrmProduct*>(&d);
        EXPECT_NE(window, nullptr);
        if (!window)
            return int(QDialog::Rejected);
        window->setDirectoryOpener([](const QString&) {});
        Child<QLineEdit>(d, "EditPath")->setText(out);
        Child<QComboBox>(d, "cmbTitleFields")->setCurrentText(QStringLiteral(u"客户"));
        auto* outputs = Child<QListWidget>(d, "ListBoxSuccess");
        for (int run = 0; run < 4; ++run) {
            ClickButton(d, "TextStartProduct");
            listedPerRun << QString::number(outputs->count());
        }
        return int(QDialog::Accepted);
    });
    const auto answer = [&](const char* button) {
        return [&, button](QDialog& d) {
            EXPECT_EQ(d.objectName(), QStringLiteral("TfrmAuditReport"));
            reportText = Child<QPlainTextEdit>(d, "MemoAudit")->toPlainText();
            recomputeOffered = Child<QPushButton>(d, "btnRecompute")->isEnabled();
            ClickButton(d, button);
            return -1;
        };
    };
    f.prompt.dialogHandlers.push_back(answer("btnStop"));
    f.prompt.dialogHandlers.push_back(answer("btnProduceAnyway"));
    f.prompt.dialogHandlers.push_back(answer("btnRecompute"));
    // The fourth run finds nothing to ask about: an unexpected window would fail the test.
    ClickButton(*list, "cmdProduct");
    EXPECT_TRUE(f.prompt.dialogHandlers.empty());

    EXPECT_EQ(reportText,
              QStringLiteral(u"记录 ID 2（乙公司） 金额大写：存储为「壹万元整」，按金额应为「壹佰元整」"));
    EXPECT_TRUE(recomputeOffered);
    // Stopped: nothing written; anyway, recomputed, and once more clean: every document.
    EXPECT_EQ(listedPerRun, (QStringList{QStringLiteral("0"), QStringLiteral("6"), QStringLiteral("6"),
                                         QStringLiteral("6")}));
    EXPECT_EQ(w->dm()->db().scalar(QStringLiteral("Select group_concat(Data3, '|') from (Select Data3 from "
                                                  "TContractMain where MainTypeCode='0001' order by ID)")),
              QStringLiteral(u"壹佰元整|壹佰元整"));
    EXPECT_EQ(reloaded.count(), 1) << "the record list shows the recomputed values";
    EXPECT_TRUE(f.prompt.messages().isEmpty()) << f.prompt.messages().join(u'\n').toStdString();
}
