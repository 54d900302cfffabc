// The production window's preview: the document a run would write for one record, shown as pages.
#include "common/Namespaces.h"
#include "produce/PdfConverter.h"
#include "produce/ProductionEngine.h"
#include "produce/ui/TfrmPreview.h"
#include "produce/ui/TfrmProduct.h"
#include "support/DataPageFixture.h"
#include "support/FakePrograms.h"
#include "support/PackageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestEnv.h"
#include "support/WidgetLookup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
using Spec = DataPageStore::FieldSpec;

// A real PDF of that many A4 pages.
void WritePdf(const QString& path, int pages) {
    QPdfWriter writer(path);
    writer.setPageSize(QPageSize(QPageSize::A4));
    QPainter painter(&writer);
    for (int i = 0; i < pages; ++i) {
        if (i > 0)
            writer.newPage();
        painter.drawText(QPointF(100, 100), QStringLiteral("page %1").arg(i + 1));
    }
}

// The entries of the temporary directory: a preview leaves none behind.
QStringList TempEntries() {
    return QDir(QDir::tempPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
}

class ProductPreviewTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString c = QStringLiteral("0001");
        store.addCategory(c, QStringLiteral(u"租赁"));
        store.addCategory(QStringLiteral("0002"), QStringLiteral(u"借款"));
        store.addField(c, Spec{QStringLiteral(u"客户"), 0, QStringLiteral("Data1")});
        store.addField(
            c, Spec{QStringLiteral(u"租金"), 1, QStringLiteral("Data2"), QStringLiteral("99999999999.99")});
        ids << store.addRecord(c, {{QStringLiteral("Data1"), QStringLiteral(u"张三")},
                                   {QStringLiteral("Data2"), QStringLiteral("1200")}});
        ids << store.addRecord(c, {{QStringLiteral("Data1"), QStringLiteral(u"李四")},
                                   {QStringLiteral("Data2"), QStringLiteral("88.5")}});
        other = store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data1"), QStringLiteral(u"王五")}});
        // Ordered by title: 收据 (left out of runs), 租赁合同 (DOCX), 租赁合同 (XLSX).
        const QString text = QStringLiteral(u"[<客户>]|[<租金>]|[<租金:大写>]");
        addDoc(0, QStringLiteral(u"租赁合同"), 0, MakeDocx(Para({text})));
        const QStringList shared{QStringLiteral("<t>[&lt;客户&gt;]</t>")};
        addDoc(1, QStringLiteral(u"租赁合同"), 0,
               MakeXlsx(&shared, {{1,
                                   {QStringLiteral("<c r=\"A1\" t=\"s\"><v>0</v></c>"),
                                    QStringLiteral("<c r=\"B1\" t=\"inlineStr\"><is><t>[&lt;租金&gt;]</t>"
                                                   "</is></c>")}}}));
        addDoc(0, QStringLiteral(u"收据"), 1, MakeDocx(Para({text})));
        bin = FreshTestDir(QStringLiteral("bin"));
    }
    void TearDown() override { SetPdfConverterProgram(QStringLiteral("soffice")); }

    void addDoc(int type, const QString& title, int defaultSelect, const QByteArray& bytes) {
        store.dm->db().exec(
            QStringLiteral("Insert into TDataModel (MainTypeCode,DocType,DocTitle,DefaultSelect,PrintCopys)"
                           " values ('0001',?,?,?,1)"),
            {type, title, defaultSelect});
        WriteBytes(templatePath(store.dm->db().lastInsertId(), type), bytes);
    }
    QString templatePath(qint64 id, int type) const {
        return store.dir + QStringLiteral("ModelFiles/%1.%2")
                               .arg(id)
                               .arg(type == 0 ? QStringLiteral("docx") : QStringLiteral("xlsx"));
    }

    // A production window on both records.
    std::unique_ptr<TfrmProduct> openWindow() {
        auto window = std::make_unique<TfrmProduct>(*store.dm, store.session, prompt);
        EXPECT_TRUE(window->ReadyData(QStringLiteral("0001"), ids));
        return window;
    }

    // Presses "预览" and waits until the preview was shown or a message said why not.
    void preview(TfrmProduct& window, int ms = 20'000) {
        const size_t before = prompt.shown.size();
        Child<QPushButton>(window, "TextPreview")->click();
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                for (size_t i = before; i < prompt.shown.size(); ++i)
                    if (prompt.shown[i].kind != QLatin1String("information") ||
                        prompt.shown[i].text != QStringLiteral(u"正在生成预览，请稍候。"))
                        return true;
                return false;
            },
            ms));
    }

    DataPageStore store;
    ScriptedUserPrompt prompt;
    QList<qint64> ids;
    qint64 other = 0;
    QString bin;
};

// The one-document fill is the run itself: the same bytes for every kind of base document, a
// form of a value included; what it cannot fill it says.
TEST_F(ProductPreviewTest, FillOneWritesWhatARunWrites) {
    ProductionEngine engine(*store.dm, store.dir, store.session.TempPath);
    const QList<BaseDocument> docs = engine.BaseDocuments(QStringLiteral("0001"));
    ASSERT_EQ(docs.size(), 3);
    const QString dir = FreshTestDir(QStringLiteral("one"));
    for (qint64 id : ids) {
        for (const BaseDocument& doc : docs) {
            const QString runDir = FreshTestDir(QStringLiteral("run"));
            ProductionRequest request;
            request.TypeCode = QStringLiteral("0001");
            request.RecordIds = {id};
            request.Documents = {doc};
            request.OutputDir = runDir;
            const QList<ProducedDocument> run = engine.Run(request);
            ASSERT_EQ(run.size(), 1);
            ASSERT_TRUE(run.first().Ok) << run.first().Error.toStdString();

            const QString target = dir + QStringLiteral("/preview.") + doc.Extension();
            const ProducedDocument one = engine.FillOne(QStringLiteral("0001"), id, doc, target);
            ASSERT_TRUE(one.Ok) << one.Error.toStdString();
            EXPECT_EQ(one.FilePath, target);
            EXPECT_EQ(ReadBytes(target), ReadBytes(run.first().FilePath)) << doc.DocTitle.toStdString();
            // Nothing of the work is left beside the target.
            EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{QFileInfo(target).fileName()});
            QFile::remove(target);
        }
    }
    const QString target = dir + QStringLiteral("/x.docx");
    // A record of another category.
    ProducedDocument wrong = engine.FillOne(QStringLiteral("0001"), other, docs[1], target);
    EXPECT_FALSE(wrong.Ok);
    EXPECT_EQ(wrong.Error, QStringLiteral(u"该类别中没有这条记录。"));
    // A template that is gone.
    ASSERT_TRUE(QFile::remove(engine.TemplatePath(docs[1])));
    wrong = engine.FillOne(QStringLiteral("0001"), ids[0], docs[1], target);
    EXPECT_FALSE(wrong.Ok);
    EXPECT_TRUE(wrong.Error.contains(engine.TemplatePath(docs[1]))) << wrong.Error.toStdString();
    EXPECT_FALSE(QFileInfo::exists(target));
    EXPECT_TRUE(QDir(dir).isEmpty());
}

// "预览" fills the base document of the current row (ticked or not) for the current record,
// converts it in the background while the window goes on, and shows its pages as wide as the
// window; the temporary files go with the preview window.
TEST_F(ProductPreviewTest, PreviewShowsTheCurrentDocumentForTheCurrentRecord) {
    const QString pdf = FreshTestDir(QStringLiteral("pdf")) + QStringLiteral("/two.pdf");
    WritePdf(pdf, 2);
    SetPdfConverterProgram(WriteCopyingPdfConverter(bin, pdf));
    auto window = openWindow();
    auto* mods = Child<QTableWidget>(*window, "GridMod");
    ASSERT_EQ(mods->item(0, 3)->text(), QStringLiteral(u"收据"));
    ASSERT_EQ(mods->item(0, 4)->text(), QStringLiteral("No"));
    mods->setCurrentCell(0, 3);
    auto* records = Child<QTableView>(*window, "GridData");
    records->setCurrentIndex(records->model()->index(1, 3));

    window->show();
    const QStringList tempBefore = TempEntries();
    QString title;
    QList<QSize> pages;
    int fitted = -1, viewport = -1;
    prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto* preview = qobject_cast<TfrmPreview*>(&dialog);
        EXPECT_NE(preview, nullptr);
        if (!preview)
            return int(QDialog::Rejected);
        EXPECT_EQ(dialog.objectName(), QStringLiteral("TfrmPreview"));
        EXPECT_NE(TempEntries(), tempBefore) << "the document lies in a temporary directory";
        title = dialog.windowTitle();
        for (QLabel* page : preview->pageLabels())
            pages << page->pixmap().deviceIndependentSize().toSize();
        // Shown and made narrower, the pages follow the window's width.
        dialog.show();
        dialog.resize(600, 700);
        auto* scroll = Child<QScrollArea>(dialog, "PreviewPages");
        QLabel* first = preview->pageLabels().value(0);
        EXPECT_TRUE(first &&
                    QTest::qWaitFor([&] { return first->width() == scroll->viewport()->width() - 24; }));
        fitted = first ? first->width() : -1;
        viewport = scroll->viewport()->width();
        EXPECT_EQ(Child<QPushButton>(dialog, "TextClose")->text(), QStringLiteral(u"关闭"));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    Child<QPushButton>(*window, "TextPreview")->click();
    // While LibreOffice works the window answers, says what goes on and takes no second preview.
    EXPECT_EQ(Child<QLabel>(*window, "LabelHint")->text(), QStringLiteral(u"正在生成预览…"));
    EXPECT_EQ(window->cursor().shape(), Qt::WaitCursor);
    EXPECT_FALSE(Child<QPushButton>(*window, "TextPreview")->isEnabled());
    EXPECT_FALSE(Child<QPushButton>(*window, "TextStartProduct")->isEnabled());
    window->TextPreviewClick();
    EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"正在生成预览，请稍候。"));
    window->reject(); // closing waits for the preview
    EXPECT_TRUE(window->isVisible());
    ASSERT_TRUE(QTest::qWaitFor([&] { return prompt.dialogHandlers.empty(); }, 20'000));

    EXPECT_EQ(title, QStringLiteral(u"预览 — 收据（李四）"));
    ASSERT_EQ(pages.size(), 2);
    for (const QSize& page : pages) {
        EXPECT_GE(page.width(), 400);
        EXPECT_NEAR(double(page.height()) / page.width(), 297.0 / 210.0, 0.01);
    }
    EXPECT_LT(fitted, pages.first().width());
    EXPECT_EQ(fitted, viewport - 24);
    // The second record filled into the base document of the current row, as a run fills it.
    EXPECT_EQ(ParagraphTexts(ReadEntries(bin + QStringLiteral("/input.docx"))["word/document.xml"]),
              QStringList({QStringLiteral(u"李四|88.5|捌拾捌元伍角")}));
    EXPECT_EQ(TempEntries(), tempBefore);
    EXPECT_EQ(Child<QLabel>(*window, "LabelHint")->text(), QStringLiteral(u"输出进度提示："));
    EXPECT_EQ(window->cursor().shape(), Qt::ArrowCursor);
    EXPECT_TRUE(Child<QPushButton>(*window, "TextPreview")->isEnabled());
    EXPECT_TRUE(Child<QPushButton>(*window, "TextStartProduct")->isEnabled());

    // Without a current record the first one is shown.
    records->setCurrentIndex(QModelIndex());
    prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        title = dialog.windowTitle();
        return int(QDialog::Rejected);
    });
    preview(*window);
    EXPECT_TRUE(prompt.dialogHandlers.empty());
    EXPECT_EQ(title, QStringLiteral(u"预览 — 收据（张三）"));
    EXPECT_EQ(ParagraphTexts(ReadEntries(bin + QStringLiteral("/input.docx"))["word/document.xml"]),
              QStringList({QStringLiteral(u"张三|1200|壹仟贰佰元")}));
}

// What cannot be previewed is said in Chinese, and nothing else happens: no window, no file left.
TEST_F(ProductPreviewTest, PreviewSaysWhyItCannotShowADocument) {
    const QString pdf = FreshTestDir(QStringLiteral("pdf")) + QStringLiteral("/one.pdf");
    WritePdf(pdf, 1);
    const QStringList tempBefore = TempEntries();
    {
        // No base document chosen.
        auto window = openWindow();
        Child<QPushButton>(*window, "TextPreview")->click();
        EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"请先在底版列表中选中要预览的底版。"));
    }
    {
        // No record.
        TfrmProduct window(*store.dm, store.session, prompt);
        ASSERT_TRUE(window.ReadyData(QStringLiteral("0001"), {}));
        Child<QTableWidget>(window, "GridMod")->setCurrentCell(1, 3);
        Child<QPushButton>(window, "TextPreview")->click();
        EXPECT_EQ(prompt.lastMessage(), QStringLiteral(u"没有可预览的记录。"));
    }
    struct Case {
        const char* what;
        QString converter;
        QString expected; // the message, or its start when it ends in "…"
    };
    const Case cases[] = {
        {"LibreOffice missing", bin + QStringLiteral("/none"), LibreOfficeMissingText()},
        {"conversion failed", WriteCopyingPdfConverter(FreshTestDir(QStringLiteral("fails")), pdf, 3),
         QStringLiteral(u"无法生成预览：文档未能转换为PDF。\nLibreOffice 返回错误代码 3。")},
        {"not a PDF", WriteFakePdfConverter(FreshTestDir(QStringLiteral("fake"))),
         QStringLiteral(u"无法显示预览：PDF文件格式无效。")},
    };
    for (const Case& c : cases) {
        SetPdfConverterProgram(c.converter);
        auto window = openWindow();
        Child<QTableWidget>(*window, "GridMod")->setCurrentCell(1, 3);
        preview(*window);
        EXPECT_EQ(prompt.lastMessage(), c.expected) << c.what;
        EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("warning")) << c.what;
        EXPECT_TRUE(Child<QPushButton>(*window, "TextPreview")->isEnabled()) << c.what;
        EXPECT_EQ(TempEntries(), tempBefore) << c.what;
    }

    // A template file that is gone: said before LibreOffice is started.
    SetPdfConverterProgram(WriteCopyingPdfConverter(bin, pdf));
    auto window = openWindow();
    auto* mods = Child<QTableWidget>(*window, "GridMod");
    mods->setCurrentCell(1, 3);
    const QString missing = templatePath(mods->item(1, 0)->text().toLongLong(), 0);
    ASSERT_TRUE(QFile::remove(missing));
    Child<QPushButton>(*window, "TextPreview")->click();
    EXPECT_EQ(prompt.shown.back().kind, QStringLiteral("warning"));
    EXPECT_TRUE(prompt.lastMessage().startsWith(QStringLiteral(u"无法生成预览：\n")));
    EXPECT_TRUE(prompt.lastMessage().contains(missing)) << prompt.lastMessage().toStdString();
    EXPECT_FALSE(QFileInfo::exists(bin + QStringLiteral("/input.docx")));
    EXPECT_EQ(Child<QLabel>(*window, "LabelHint")->text(), QStringLiteral(u"输出进度提示："));
    EXPECT_EQ(TempEntries(), tempBefore);
    EXPECT_TRUE(prompt.dialogHandlers.empty());
}

// A long document: pages are rendered as they come into view, and the ones far from it let go,
// so its pages are not all held at once; the temporary directory goes with the window.
TEST_F(ProductPreviewTest, LongDocumentsRenderThePagesInView) {
    auto dir = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(dir->isValid());
    const QString path = dir->path();
    const QString pdf = dir->filePath(QStringLiteral("long.pdf"));
    WritePdf(pdf, 30);
    {
        TfrmPreview preview(std::move(dir), pdf, QStringLiteral(u"预览 — 长文档（甲）"));
        ASSERT_TRUE(preview.loadError().isEmpty());
        preview.resize(700, 800);
        preview.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&preview));
        const auto rendered = [&] {
            QList<int> pages;
            for (int i = 0; i < preview.pageLabels().size(); ++i)
                if (!preview.pageLabels()[i]->pixmap().isNull())
                    pages << i;
            return pages;
        };
        ASSERT_EQ(preview.pageCount(), 30);
        ASSERT_TRUE(QTest::qWaitFor([&] { return rendered().contains(0); }));
        EXPECT_LE(rendered().size(), 4);
        auto* bar = Child<QScrollArea>(preview, "PreviewPages")->verticalScrollBar();
        bar->setValue(bar->maximum());
        const QList<int> atEnd = rendered();
        EXPECT_TRUE(atEnd.contains(29));
        EXPECT_FALSE(atEnd.contains(0));
        EXPECT_LE(atEnd.size(), 4);
        EXPECT_TRUE(QFileInfo::exists(pdf));
    }
    EXPECT_FALSE(QFileInfo::exists(path));

    // What is not a PDF is said.
    auto bad = std::make_unique<QTemporaryDir>();
    const QString text = bad->filePath(QStringLiteral("x.pdf"));
    WriteBytes(text, "not a pdf");
    TfrmPreview preview(std::move(bad), text, QString());
    EXPECT_EQ(preview.loadError(), QStringLiteral(u"PDF文件格式无效。"));
    EXPECT_EQ(preview.pageCount(), 0);
}

// With LibreOffice installed: a real DOCX shown as at least one page of a sensible size.
TEST_F(ProductPreviewTest, PreviewThroughLibreOffice) {
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    auto window = openWindow();
    auto* mods = Child<QTableWidget>(*window, "GridMod");
    mods->setCurrentCell(1, 3);
    WriteBytes(templatePath(mods->item(1, 0)->text().toLongLong(), 0),
               OfficeDocx(Para({QStringLiteral(u"甲方：[<客户>]，租金：[<租金:大写>]")})));
    QString title;
    QList<QSize> pages;
    prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        title = dialog.windowTitle();
        if (auto* preview = qobject_cast<TfrmPreview*>(&dialog))
            for (QLabel* page : preview->pageLabels())
                pages << page->pixmap().deviceIndependentSize().toSize();
        return int(QDialog::Rejected);
    });
    preview(*window, 180'000);
    ASSERT_TRUE(prompt.dialogHandlers.empty()) << prompt.lastMessage().toStdString();
    EXPECT_EQ(title, QStringLiteral(u"预览 — 租赁合同（张三）"));
    ASSERT_GE(pages.size(), 1);
    EXPECT_GE(pages.first().width(), 400);
    EXPECT_GT(pages.first().height(), pages.first().width()); // a portrait page
}

} // namespace
