// "预览" in the production window opened from the record list of the real main window.
#include "AppTestSupport.h"
#include "MainWindowFixture.h"
#include "app/ui/TfrmMain.h"
#include "common/Namespaces.h"
#include "produce/PdfConverter.h"
#include "produce/ui/TfrmPreview.h"
#include "produce/ui/TfrmProduct.h"
#include "records/ui/TfrmContractMag.h"
#include "storage/TDM.h"
#include "support/FakePrograms.h"
#include "support/PackageFixture.h"
#include "support/ScriptedUserPrompt.h"
#include "support/TestEnv.h"

#include <QLabel>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tess::all;

TEST(MainWindow, ProductionWindowPreviewsTheChosenDocumentForTheChosenRecord) {
    MainFixture f;
    { auto first = f.make(); }
    {
        // The store is filled through a TDM of its own, whose scope ends before the window under
        // test is made.
        TDM dm(f.dbDir());
        AddTwoOfEverything(dm, f.dbDir() + QStringLiteral("ModelFiles/"));
    }
    const QString bin = FreshTestDir(QStringLiteral("bin"));
    const QString pdf = bin + QStringLiteral("/page.pdf");
    {
        // A one-page A4 PDF is written in its own scope. The painter and writer are destroyed at
        // the closing brace, which finishes the file before any converter run copies it.
        QPdfWriter writer(pdf);
        writer.setPageSize(QPageSize(QPageSize::A4));
        QPainter painter(&writer);
        painter.drawText(QPointF(100, 100), QStringLiteral("page"));
    }
    // Production's PDF step now runs a program that copies that single page, so the preview below
    // must show exactly one page.
    SetPdfConverterProgram(WriteCopyingPdfConverter(bin, pdf));
    // Puts the usual converter back when the test leaves, including after a failed ASSERT returns
    // early.
    struct Restore {
        ~Restore() { SetPdfConverterProgram(QStringLiteral("soffice")); }
    } restore;

    auto w = f.make();
    ASSERT_TRUE(w->FormActivate());
    TfrmContractMag* list = w->recordList();
    auto* tree = list->findChild<QTreeWidget*>(QStringLiteral("TreeProduct"));
    ASSERT_EQ(tree->topLevelItemCount(), 2);
    tree->setCurrentItem(tree->topLevelItem(0));
    // The first category is chosen and all its records are ticked before the production window
    // opens.
    list->SelectAllClick();

    QString expectedTitle, title;
    int pages = 0;
    // Handlers are taken in queue order: this one meets the production window, and the next one
    // meets the preview that it opens.
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        auto* window = qobject_cast<TfrmProduct*>(&dialog);
        EXPECT_NE(window, nullptr);
        if (!window)
            return int(QDialog::Rejected);
        // The workbook, left out of the run, for the second record.
        auto* mods = window->findChild<QTableWidget*>(QStringLiteral("GridMod"));
        int row = 0;
        // Finds the row of the "清单" document by the text in column 3. Running off the end fails
        // the check that follows.
        while (row < mods->rowCount() && mods->item(row, 3)->text() != QStringLiteral(u"清单"))
            ++row;
        EXPECT_LT(row, mods->rowCount());
        // The double-click switches the document out of the run, as column 4 then reads "No". The
        // preview must still work for it.
        window->GridModCellDblClick(row, 3);
        EXPECT_EQ(mods->item(row, 4)->text(), QStringLiteral("No"));
        mods->setCurrentCell(row, 3);
        auto* records = window->findChild<QTableView*>(QStringLiteral("GridData"));
        // Row 1 is the second record, and its column 3 value goes into the expected title.
        records->setCurrentIndex(records->model()->index(1, 3));
        expectedTitle =
            QStringLiteral(u"预览 — 清单（%1）").arg(records->model()->index(1, 3).data().toString());
        window->findChild<QPushButton*>(QStringLiteral("TextPreview"))->click();
        // Waits up to 20 seconds for the preview's handler to take its turn, so this handler
        // returns only after the preview was seen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return f.prompt.dialogHandlers.empty(); }, 20'000));
        return int(QDialog::Accepted);
    });
    f.prompt.dialogHandlers.push_back([&](QDialog& dialog) {
        title = dialog.windowTitle();
        if (auto* preview = qobject_cast<TfrmPreview*>(&dialog))
            pages = int(preview->pageLabels().size());
        return int(QDialog::Rejected);
    });
    list->findChild<QPushButton*>(QStringLiteral("cmdProduct"))->click();
    EXPECT_TRUE(f.prompt.dialogHandlers.empty()) << f.prompt.lastMessage().toStdString();
    // For example, a record value 乙公司 gives the title 预览 — 清单（乙公司）. The workbook check below cuts
    // that back to 乙公司 and expects the single shared string 乙公司:100.
    EXPECT_EQ(title, expectedTitle);
    EXPECT_EQ(pages, 1);
    // The workbook was filled with the second record's values.
    EXPECT_EQ(SharedStringTexts(ReadEntries(bin + QStringLiteral("/input.xlsx")).at("xl/sharedStrings.xml")),
              QStringList{expectedTitle.section(u'（', 1).chopped(1) + QStringLiteral(u":100")});
}
