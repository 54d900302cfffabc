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
#include "records/ui/TfrmContractMag.h"
#include "storage/TDM.h"
#include "support/ScriptedUserPrompt.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

struct TemplatePage {
    MainFixture f;
    std::unique_ptr<TfrmMain> w;
    TfrmContractModel* model = nullptr;

    TemplatePage() {
        { auto first = f.make(); }
        {
            TDM dm(f.dbDir());
            AddTwoOfEverything(dm, modelDir());
        }
        w = f.make();
        EXPECT_TRUE(w->FormActivate());
        w->cmdModClick();
        model = w->templateWindow();
    }
    QString modelDir() const { return f.dbDir() + QStringLiteral("ModelFiles/"); }
    QString scalar(const QString& sql, const QVariantList& params = {}) {
        return w->dm()->GetDataBySQL(sql, params);
    }
    QTreeWidget* tree() { return model->findChild<QTreeWidget*>(QStringLiteral("TreeDesign")); }
    QTableWidget* grid(const char* name) {
        return model->findChild<QTableWidget*>(QString::fromLatin1(name));
    }
    void press(const char* name) { model->findChild<QPushButton*>(QString::fromLatin1(name))->click(); }
    void select(const QString& code) { tree()->setCurrentItem(FindTreeItemByCode(tree(), nullptr, code)); }
    int rowOf(const char* gridName, int column, const QString& text) {
        QTableWidget* g = grid(gridName);
        for (int r = 0; r < g->rowCount(); ++r)
            if (g->item(r, column)->text() == text)
                return r;
        return -1;
    }
};

QStringList modelFiles(const QString& dir) {
    return QDir(dir).entryList(QDir::Files, QDir::Name);
}
} // namespace

TEST(TemplatePage, DeletingACategoryTakesItsRecordsAndDocumentsAndTheDataPageForgetsIt) {
    TemplatePage p;
    ASSERT_NE(p.model, nullptr);
    ASSERT_EQ(p.tree()->topLevelItemCount(), 2);
    EXPECT_EQ(p.tree()->topLevelItem(0)->toolTip(0), QStringLiteral(u"分类编号：0001"));
    ASSERT_EQ(modelFiles(p.modelDir()).size(), 5);
    QStringList secondsFiles;
    for (const char* title : {"借据", "台账"})
        secondsFiles << p.scalar(
            QStringLiteral("Select ID || case DocType when 0 then '.docx' else '.xlsx' end "
                           "from TDataModel where DocTitle=?"),
            {QString::fromUtf8(title)});

    const QString deletedName =
        p.scalar(QStringLiteral("Select TypeName from TContractClass where TypeCode='0001'"));
    ASSERT_FALSE(deletedName.isEmpty());
    p.select(QStringLiteral("0001"));
    p.f.prompt.questionAnswers = {true};
    p.press("cmdDelClass");
    ASSERT_FALSE(p.f.prompt.shown.empty());
    EXPECT_EQ(p.f.prompt.shown.back().kind, QStringLiteral("question"));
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
    EXPECT_EQ(modelFiles(p.modelDir()), secondsFiles);
    EXPECT_TRUE(p.f.prompt.messages().isEmpty()) << p.f.prompt.lastMessage().toStdString();
    // The status bar no longer counts the records of the deleted category.
    auto* status = p.w->findChild<QLabel*>(QStringLiteral("lblStatusCategory"));
    EXPECT_FALSE(status->text().contains(deletedName)) << status->text().toStdString();

    // The data page rebuilds its tree without it; its items name their codes too.
    p.w->cmdHomeClick();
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
    const int contractRow = p.rowOf("GridMod", 2, QStringLiteral(u"合同"));
    ASSERT_GE(contractRow, 0);
    EXPECT_EQ(p.grid("GridMod")->item(contractRow, 2)->toolTip(), QStringLiteral(u"底版ID：") + contract);

    auto readFile = [&](const QString& id, const char* ext) {
        QFile file(p.modelDir() + id + QLatin1Char('.') + QString::fromLatin1(ext));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const QByteArray contractBytes = readFile(contract, "docx");
    // Pick a document of the picker's list by title.
    auto pick = [&](const QString& title) {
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
            if (d.result() != QDialog::Accepted)
                d.findChild<QPushButton*>(QStringLiteral("cmdBack"))->click();
            return -1;
        };
    };
    p.grid("GridMod")->setCurrentCell(contractRow, 2);
    p.f.prompt.dialogHandlers.push_back(pick(QStringLiteral(u"清单"))); // a workbook: refused
    p.press("Button14");
    EXPECT_EQ(p.f.prompt.lastMessage(), CatalogueMessages::OtherKindOfDocument(QStringLiteral("DOCX")));
    EXPECT_EQ(readFile(contract, "docx"), contractBytes);

    // Word into Word works as before.
    QFile annexFile(p.modelDir() + annex + QStringLiteral(".docx"));
    ASSERT_TRUE(annexFile.open(QIODevice::WriteOnly | QIODevice::Truncate));
    annexFile.write("annex bytes");
    annexFile.close();
    p.f.prompt.dialogHandlers.push_back(pick(QStringLiteral(u"附件")));
    p.press("Button14");
    EXPECT_EQ(readFile(contract, "docx"), QByteArray("annex bytes"));

    // "移动到..." refuses a category that has children.
    p.f.prompt.inputAnswers = {QStringLiteral(u"子类")};
    p.select(QStringLiteral("0002"));
    p.press("cmdNewSon");
    p.select(QStringLiteral("0001"));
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
    const QString values = QStringLiteral("Select group_concat(ifnull(Data1,'')||ifnull(Memo1,''), ',') from "
                                          "(Select * from TContractMain where MainTypeCode=? Order By ID)");
    const QString before = p.scalar(values, {QStringLiteral("0001")});
    ASSERT_EQ(before, QStringLiteral(u"甲公司,乙公司"));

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
    p.select(QStringLiteral("0002"));
    p.select(QStringLiteral("0001"));
    p.grid("GridParas")->setCurrentCell(p.rowOf("GridParas", 2, QStringLiteral(u"金额")), 2);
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
    p.w->dm()->db().exec(QStringLiteral("Update TDataModel set PrintCopys=0 where DocTitle=?"),
                         {QStringLiteral(u"附件")});
    p.select(QStringLiteral("0001"));
    p.model->findChild<QTabWidget*>(QStringLiteral("TabControl1"))->setCurrentIndex(1);
    const int row = p.rowOf("GridMod", 2, QStringLiteral(u"附件"));
    ASSERT_GE(row, 0);
    p.grid("GridMod")->setCurrentCell(row, 2);
    QString shown;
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
