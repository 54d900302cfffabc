// Every window of the program, opened the way the program opens it, on a 1366×768 desktop: it
// fits the screen, none of its controls lies outside it and no label is cut. CTest runs this
// program twice: at scale 1 on a 1366×768 screen and at QT_SCALE_FACTOR=2 on a screen with twice
// the pixels, so that the desktop is 1366×768 either way.
#include "AppTestSupport.h"
#include "app/ui/TfrmMain.h"
#include "catalogue/ui/TfrmContractModel.h"
#include "catalogue/ui/TreeHelpers.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "produce/ui/TfrmProduct.h"
#include "records/ui/TfrmContractMag.h"
#include "records/ui/TfrmEditAContract.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"
#include "support/WidgetLookup.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QTextLayout>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

QString describe(const QWidget* w) {
    return QStringLiteral("%1 \"%2\"")
        .arg(QString::fromLatin1(w->metaObject()->className()), w->objectName());
}

// Content of a scrolled view may lie beyond its window; it is shown by scrolling.
bool scrolls(const QWidget* w, const QWidget* window) {
    for (const QWidget* p = w; p && p != window; p = p->parentWidget())
        if (auto* area = qobject_cast<const QAbstractScrollArea*>(p->parentWidget());
            area && area->viewport() == p)
            return true;
    return false;
}

// The checks on one window as it is shown now.
void checkShown(QWidget* window, const QString& name) {
    // The test platform draws no title bar; a window manager adds one above the window.
    constexpr int kTitleBar = 40;
    const QRect desktop = window->screen()->availableGeometry();
    const QRect frame = window->frameGeometry();
    EXPECT_TRUE(desktop.contains(frame) && frame.height() + kTitleBar <= desktop.height())
        << name.toStdString() << ": window " << frame.width() << "x" << frame.height() << " at " << frame.x()
        << "," << frame.y() << " with its title bar on a " << desktop.width() << "x" << desktop.height()
        << " desktop";
    for (QWidget* w : window->findChildren<QWidget*>()) {
        if (w->isWindow() || !w->isVisibleTo(window))
            continue;
        const QRect rect(w->mapTo(window, QPoint(0, 0)), w->size());
        if (!rect.isEmpty() && !scrolls(w, window)) {
            EXPECT_TRUE(window->rect().contains(rect))
                << name.toStdString() << ": " << describe(w).toStdString() << " at " << rect.x() << ","
                << rect.y() << " " << rect.width() << "x" << rect.height() << " outside " << window->width()
                << "x" << window->height();
        }
        if (auto* label = qobject_cast<QLabel*>(w); label && !label->wordWrap() && !label->text().isEmpty()) {
            EXPECT_LE(label->sizeHint().width(), label->width())
                << name.toStdString() << ": label \"" << label->text().toStdString() << "\" is cut";
        }
    }
}

// Shows the window as the program would and checks it with every page of its tabs.
void checkWindow(QWidget* window, const QString& name) {
    window->show();
    QApplication::processEvents();
    if (window->layout())
        window->layout()->activate();
    checkShown(window, name);
    for (QTabWidget* tabs : window->findChildren<QTabWidget*>()) {
        if (!tabs->isVisibleTo(window))
            continue;
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i) {
            if (i == current)
                continue;
            tabs->setCurrentIndex(i);
            QApplication::processEvents();
            checkShown(window, name + QStringLiteral(" / ") + tabs->tabText(i));
        }
        tabs->setCurrentIndex(current);
    }
}

void selectCode(QTreeWidget* tree, const QString& code) {
    QTreeWidgetItem* item = FindTreeItemByCode(tree, nullptr, code);
    ASSERT_TRUE(item) << code.toStdString();
    tree->setCurrentItem(item);
}

class WindowSizes : public ::testing::Test {
protected:
    void SetUp() override {
        install = MakeInstallDir();
        home = UseFreshHome();
        { TfrmMain first(session, prompt, install); }
        {
            TDM dm(home + QStringLiteral("MerrowLinuxV5Data/DB/"));
            addData(dm, home + QStringLiteral("MerrowLinuxV5Data/DB/ModelFiles/"));
        }
        main = std::make_unique<TfrmMain>(session, prompt, install);
        main->setOpener([](const QString&) {});
        main->show();
        ASSERT_TRUE(main->FormActivate());
    }
    void TearDown() override { EXPECT_TRUE(prompt.dialogHandlers.empty()) << "a window did not open"; }

    // Contracts (0001) whose customer comes from the customers (0002), with a computed amount in
    // words, a date, a clause from the dictionary and two base documents; a folder with a leaf.
    static void addData(TDM& dm, const QString& modelDir) {
        auto& db = dm.db();
        db.exec(QStringLiteral(
            "Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) values "
            "('0001', '房屋租赁合同', '', 0), ('0002', '客户', '', 0), ('0003', '借款类', '', 0), "
            "('00030001', '个人借款合同', '0003', 1)"));
        db.exec(QStringLiteral(
            "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA, "
            "FormatStr, "
            "CalcStr, FieldDesp) values "
            "('0001', 1, '客户', 0, 'Data1', '', '[KEYLINK]{0002:客户}{客户=客户;电话=电话;}', "
            "'承租方名称'), "
            "('0001', 2, '电话', 0, 'Data2', '', '', ''), "
            "('0001', 3, '月租金', 1, 'Data3', '99999999999.99', '', '每月应付的租金'), "
            "('0001', 4, '月租金大写', 0, 'Data4', '', '[MONEY_STOB][月租金]', ''), "
            "('0001', 5, '签订日期', 2, 'Data5', 'yyyy年MM月dd日', '', ''), "
            "('0001', 6, '付款条款', 3, 'Memo1', '', '[LONGTXTLINK]{0001}', ''), "
            "('0002', 1, '客户', 0, 'Data1', '', '', ''), ('0002', 2, '电话', 0, 'Data2', '', '', '')"));
        db.exec(QStringLiteral(
            "Insert into TContractMain (MainTypeCode, Data1, Data2, Data3, Data4, Data5) values "
            "('0001', '北京某某商贸有限公司', '010-12345678', '12,000.00', '壹万贰仟元整', "
            "'2024年05月06日'), "
            "('0001', '上海某某实业有限公司', '021-87654321', '8,500.00', '捌仟伍佰元整', '2024年06月01日'), "
            "('0002', '北京某某商贸有限公司', '010-12345678', '', '', ''), "
            "('0002', '上海某某实业有限公司', '021-87654321', '', '', '')"));
        // A rent schedule under the contract's fields, so that the editor is measured with its
        // detail lines.
        DetailStore details(db);
        const qint64 schedule = details.AddTable(QStringLiteral("0001"), QStringLiteral(u"租金明细"));
        for (const auto& [name, type] : {std::pair{QStringLiteral(u"期数"), DetailColumnType::Number},
                                         std::pair{QStringLiteral(u"日期"), DetailColumnType::Date},
                                         std::pair{QStringLiteral(u"金额"), DetailColumnType::Number}}) {
            DetailColumn c;
            c.name = name;
            c.type = type;
            details.AddColumn(schedule, c);
        }
        db.exec(
            QStringLiteral("Insert into TLongTxtModN (TypeCode, Title, Content, ParTypeCode, nLeveal) values "
                           "('0001', '付款方式', '', '', 0), "
                           "('00010001', '按月支付', '租金按月支付，每月五日前付清。', '0001', 1)"));
        const QString text = QStringLiteral(u"[<客户>]:[<月租金>]");
        const QStringList shared{QStringLiteral("<t>") + text.toHtmlEscaped() + QStringLiteral("</t>")};
        for (int type : {0, 1}) {
            db.exec(QStringLiteral("Insert into TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                   "PrintCopys) values ('0001', ?, ?, 0, 2)"),
                    {type, type == 0 ? QStringLiteral(u"房屋租赁合同正本") : QStringLiteral(u"租金明细表")});
            WriteBytes(modelDir + QString::number(db.lastInsertId()) +
                           (type == 0 ? QStringLiteral(".docx") : QStringLiteral(".xlsx")),
                       type == 0
                           ? MakeDocx(Para({text, QStringLiteral(u"[<未知字段>]")}))
                           : MakeXlsx(&shared, {{1, {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>")}}}));
        }
    }

    // A handler that checks the window the program opens, then does what more it is given.
    std::function<int(QDialog&)> checked(const char* name, std::function<void(QDialog&)> then = {}) {
        return [name, then](QDialog& d) {
            EXPECT_EQ(d.objectName(), QString::fromLatin1(name));
            checkWindow(&d, QString::fromLatin1(name));
            if (then)
                then(d);
            return int(QDialog::Rejected);
        };
    }

    QString install;
    QString home;
    Session session;
    ScriptedUserPrompt prompt;
    std::unique_ptr<TfrmMain> main;
};

} // namespace

// The desktop is the one the test means, and Chinese is drawn with a font that has it.
TEST_F(WindowSizes, DesktopIs1366x768AndChineseHasAFont) {
    EXPECT_EQ(main->screen()->availableGeometry().size(), QSize(1366, 768));
    QTextLayout layout(QStringLiteral(u"合同文档生成"), QApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    const QString family = runs.first().rawFont().familyName();
    EXPECT_TRUE(QFontDatabase::writingSystems(family).contains(QFontDatabase::SimplifiedChinese))
        << family.toStdString() << ": install fonts-noto-cjk";
}

TEST_F(WindowSizes, MainWindowAndItsPages) {
    checkWindow(main.get(), QStringLiteral(u"主页"));
    main->cmdModClick();
    selectCode(Child<QTreeWidget>(*main->templateWindow(), "TreeDesign"), QStringLiteral("0001"));
    checkWindow(main.get(), QStringLiteral(u"模板设计"));
    main->cmdHomeClick();
    selectCode(Child<QTreeWidget>(*main->recordList(), "TreeProduct"), QStringLiteral("0001"));
    main->recordList()->SelectAllClick();
    checkWindow(main.get(), QStringLiteral(u"主页 租赁合同"));
}

TEST_F(WindowSizes, WindowsOfTheRecordList) {
    TfrmContractMag* list = main->recordList();
    selectCode(Child<QTreeWidget>(*list, "TreeProduct"), QStringLiteral("0001"));
    list->SelectAllClick();

    // The record editor, with the record picker of its customer and the long-text editor.
    prompt.dialogHandlers.push_back(checked("TfrmEditAContract", [](QDialog& d) {
        auto& editor = static_cast<TfrmEditAContract&>(d);
        ASSERT_TRUE(editor.GridCellClick(0));
        checkWindow(&editor, QStringLiteral("TfrmEditAContract / PanelLink"));
        ClickButton(editor, "btnLink");
        ASSERT_TRUE(editor.GridCellClick(4));
        checkWindow(&editor, QStringLiteral("TfrmEditAContract / EditDate"));
        const QRect cell = editor.grid()->visualItemRect(editor.grid()->item(5, TfrmEditAContract::ColValue));
        QTest::mouseClick(editor.grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(editor.grid()->viewport(), Qt::LeftButton, {}, cell.center());
    }));
    prompt.dialogHandlers.push_back(checked("TfrmOutLinkDataSel"));
    prompt.dialogHandlers.push_back(checked("TfrmLongTxtEdtSel"));
    ClickButton(*list, "cmdEdit");

    // The production window as it opens, and after a run and a print.
    prompt.dialogHandlers.push_back(checked("TfrmProduct", [this](QDialog& d) {
        auto& window = static_cast<TfrmProduct&>(d);
        window.setDirectoryOpener([](const QString&) {});
        window.setPrinter([](const QString&, PrintTool, int, const LaunchDone& done) {
            done(LaunchResult{true, 0, QString()});
        });
        Child<QLineEdit>(window, "EditPath")->setText(FreshTestDir(QStringLiteral(u"输出")));
        prompt.questionAnswers.push_back(true); // a placeholder that names no field
        ClickButton(window, "TextStartProduct");
        ClickButton(window, "TextPrintAll");
        EXPECT_EQ(Child<QListWidget>(window, "ListBoxSuccess")->count(), 4)
            << prompt.lastMessage().toStdString();
        checkWindow(&window, QStringLiteral("TfrmProduct / printed"));
    }));
    // The check before the run: the stored amounts in words end in 整, which [MONEY_STOB] does
    // not write.
    prompt.dialogHandlers.push_back([](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TfrmAuditReport"));
        checkWindow(&d, QStringLiteral("TfrmAuditReport"));
        ClickButton(d, "btnProduceAnyway");
        return -1;
    });
    ClickButton(*list, "cmdProduct");

    // The import window with a workbook loaded, and its column picker.
    QStringList shared, cells;
    const QStringList headers{QStringLiteral(u"客户"), QStringLiteral(u"电话"), QStringLiteral(u"月租金")};
    for (int c = 0; c < headers.size(); ++c) {
        cells << QStringLiteral("<c r=\"%1%2\" t=\"s\"><v>%3</v></c>").arg(QChar(u'A' + c)).arg(1).arg(c);
        shared << QStringLiteral("<t>") + headers[c] + QStringLiteral("</t>");
    }
    const QString workbook = FreshTestDir(QStringLiteral("xlsx")) + QStringLiteral(u"/客户名单.xlsx");
    WriteBytes(workbook, MakeXlsx(&shared, {{1, cells}}));
    prompt.fileAnswers.push_back(workbook);
    prompt.dialogHandlers.push_back([this](QDialog& d) {
        EXPECT_EQ(d.objectName(), QStringLiteral("TfrmExcelLoadIn"));
        ClickButton(d, "TextLoadXlsx");
        checkWindow(&d, QStringLiteral("TfrmExcelLoadIn"));
        Child<QTableWidget>(d, "Grid")->setCurrentCell(0, 0);
        prompt.dialogHandlers.push_back(checked("TfrmSelectGroup"));
        ClickButton(d, "Button3");
        return int(QDialog::Rejected);
    });
    ClickButton(*list, "cmdExcelIn");
}

TEST_F(WindowSizes, WindowsOfTheTemplatePage) {
    main->cmdModClick();
    TfrmContractModel* model = main->templateWindow();
    selectCode(Child<QTreeWidget>(*model, "TreeDesign"), QStringLiteral("0001"));
    Child<QTableWidget>(*model, "GridParas")->selectRow(0);

    // The field editor with its formula picker, field picker and link settings.
    prompt.dialogHandlers.push_back(checked("TfrmPropertyEdit", [](QDialog& d) {
        ClickButton(d, "cmdFormula");
        ClickButton(d, "cmdParam");
        ClickButton(d, "cmdOutLink");
    }));
    prompt.dialogHandlers.push_back(checked("TfrmSelectFormula"));
    prompt.dialogHandlers.push_back(checked("TfrmPropertySel"));
    prompt.dialogHandlers.push_back(
        checked("TfrmOutLinkSet", [](QDialog& d) { ClickButton(d, "cmdSelClass"); }));
    prompt.dialogHandlers.push_back(checked("TfrmSelectClass"));
    ClickButton(*model, "cmdEditP");

    auto* docs = Child<QTableWidget>(*model, "GridMod");
    docs->selectRow(0);
    prompt.dialogHandlers.push_back(checked("TfrmEditADoc"));
    ClickButton(*model, "cmdEditMod");
    prompt.dialogHandlers.push_back(checked("TfrmSelectClass"));
    ClickButton(*model, "cmdMoveMod");
    prompt.dialogHandlers.push_back(checked("TfrmSelectMod"));
    ClickButton(*model, "Button14");
    prompt.dialogHandlers.push_back(checked("TfrmCheckReport"));
    ClickButton(*model, "cmdCheckMod");
}

TEST_F(WindowSizes, WindowsOfTheMenus) {
    prompt.dialogHandlers.push_back(checked("TfrmParaSet"));
    Child<QAction>(*main, "MenuItem1")->trigger();
    prompt.dialogHandlers.push_back(checked("TfrmPassReset"));
    Child<QAction>(*main, "MenuItem2")->trigger();
    prompt.dialogHandlers.push_back(checked("TfrmAbout"));
    Child<QAction>(*main, "MenuItem8")->trigger();

    // The dictionary with its text editor, its name input and its question.
    prompt.dialogHandlers.push_back(checked("TfrmLongTxtBase", [](QDialog& d) {
        selectCode(Child<QTreeWidget>(d, "TreeDepart"), QStringLiteral("00010001"));
        ClickButton(d, "cmdShare");
        ClickButton(d, "Image3");
        ClickButton(d, "Image1");
    }));
    prompt.dialogHandlers.push_back(checked("TfrmLongTxtEdit"));
    prompt.dialogHandlers.push_back(checked("TfrmInputValue"));
    prompt.dialogHandlers.push_back(checked("TfrmMessageDlgExd"));
    Child<QAction>(*main, "MenuItem3")->trigger();
}

// The first start: no category yet, the record list shows its guide.
TEST_F(WindowSizes, FirstStartGuide) {
    main.reset();
    {
        TDM dm(home + QStringLiteral("MerrowLinuxV5Data/DB/"));
        dm.db().exec(QStringLiteral("Delete from TContractClass"));
    }
    main = std::make_unique<TfrmMain>(session, prompt, install);
    main->show();
    ASSERT_TRUE(main->FormActivate());
    QApplication::processEvents(); // the hosted list is shown from the event loop
    ASSERT_TRUE(Child<QWidget>(*main->recordList(), "PanelGuide")->isVisibleTo(main.get()));
    checkWindow(main.get(), QStringLiteral(u"主页 首次使用"));
}

// The login window of a store with a password.
TEST_F(WindowSizes, LoginWindow) {
    main.reset();
    {
        TDM dm(home + QStringLiteral("MerrowLinuxV5Data/DB/"));
        dm.db().exec(QStringLiteral("Insert into TPara (LogPass) values ('888888')"));
    }
    main = std::make_unique<TfrmMain>(session, prompt, install);
    main->show();
    prompt.dialogHandlers.push_back(checked("TfrmPassInput"));
    EXPECT_FALSE(main->FormActivate());
}
