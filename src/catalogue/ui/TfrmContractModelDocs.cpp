// The tab "DocX/XlsX底版" of the template window: the base-document grid and its commands.
#include "catalogue/ui/TfrmContractModel.h"

#include "catalogue/BaseDocumentStore.h"
#include "catalogue/CatalogueMessages.h"
#include "catalogue/FieldStore.h"
#include "catalogue/ui/TfrmCheckReport.h"
#include "catalogue/ui/TfrmEditADoc.h"
#include "catalogue/ui/TfrmSelectClass.h"
#include "catalogue/ui/TfrmSelectMod.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "produce/BaseDocumentCheck.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QDir>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

namespace {
// ModID is hidden. Its item also carries the document type under Qt::UserRole, although modTypeAt
// reads the type back from the label in ModType.
enum ModColumn { ModID, ModType, ModTitle };
}

QWidget* TfrmContractModel::buildModTab() {
    auto* page = new QWidget;
    GridMod = MakeGrid(page, QStringLiteral("GridMod"),
                       {QStringLiteral("ID"), QStringLiteral(u"类别"), QStringLiteral(u"底版命名")});
    GridMod->setColumnHidden(ModID, true);
    GridMod->setColumnWidth(ModType, 80);
    GridMod->setColumnWidth(ModTitle, 250);
    connect(GridMod, &QTableWidget::cellDoubleClicked, this, [this] { cmdEditModClick(); });

    // Each entry gives a button's object name, text and slot, in the order the buttons appear on
    // the panel.
    PanelMod = buildCommandPanel(
        page, QStringLiteral("PanelMod"),
        {
            {"cmdAddMod", QStringLiteral(u"添加底版"), &TfrmContractModel::cmdAddModClick},
            {"cmdDelMod", QStringLiteral(u"删除底版"), &TfrmContractModel::cmdDelModClick},
            {"cmdModContent", QStringLiteral(u"底版内容"), &TfrmContractModel::cmdModContentClick},
            {"cmdEditMod", QStringLiteral(u"编辑底版"), &TfrmContractModel::cmdEditModClick},
            {"cmdMoveMod", QStringLiteral(u"移动到..."), &TfrmContractModel::cmdMoveModClick},
            {"cmdLoadDB", QStringLiteral(u"导入底版"), &TfrmContractModel::cmdLoadDBClick},
            {"Button14", QStringLiteral(u"从..复制"), &TfrmContractModel::Button14Click},
            {"cmdCheckMod", QStringLiteral(u"检查底版"), &TfrmContractModel::cmdCheckModClick},
        });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(GridMod, 1);
    layout->addWidget(PanelMod);
    return page;
}

// Reloads the category's base documents through BaseDocumentStore, which is given the session's
// database path. An empty category code leaves the grid empty. The first row is selected whenever
// there is one.
void TfrmContractModel::ReadyDataMod() {
    GridMod->setRowCount(0);
    if (m_actSelectClassDesign.isEmpty())
        return;
    const QList<BaseDocument> docs = BaseDocumentStore(m_dm, m_session.DBPath).Load(m_actSelectClassDesign);
    GridMod->setRowCount(int(docs.size()));
    for (int row = 0; row < docs.size(); ++row) {
        const BaseDocument& d = docs.at(row);
        auto* id = new QTableWidgetItem(QString::number(d.ID));
        id->setData(Qt::UserRole, d.DocType);
        GridMod->setItem(row, ModID, id);
        GridMod->setItem(row, ModType, new QTableWidgetItem(DocTypeLabel(d.DocType)));
        GridMod->setItem(row, ModTitle, new QTableWidgetItem(d.DocTitle));
        // The id is what tessarin-cli's --documents takes; the grid keeps its column hidden.
        const QString tip = CatalogueMessages::BaseDocumentToolTip(d.ID);
        GridMod->item(row, ModType)->setToolTip(tip);
        GridMod->item(row, ModTitle)->setToolTip(tip);
    }
    if (!docs.isEmpty())
        selectGridRow(GridMod, 0, ModTitle);
}

// Warns only when the grid has no rows. When there are rows but none is selected, selectedRow's
// result is returned without a message. Callers stop on any value below 0.
int TfrmContractModel::modRowForCommand() {
    if (GridMod->rowCount() == 0) {
        m_prompt.warning(CatalogueMessages::NoBaseDocument());
        return -1;
    }
    return selectedRow(GridMod);
}

void TfrmContractModel::warnCopyTemplateFailed(const QString& error) {
    m_prompt.warning(CatalogueMessages::CopyTemplateFailed() + QLatin1Char('\r') + error);
}

// Reads the id back from the hidden ID cell, so row must be an existing row. Text that is not a
// number gives 0.
qint64 TfrmContractModel::modIdAt(int row) const {
    return GridMod->item(row, ModID)->text().toLongLong();
}

DocumentType TfrmContractModel::modTypeAt(int row) const {
    // Only a type label of exactly "XLSX" yields the xlsx type; any other label is taken as docx.
    return GridMod->item(row, ModType)->text() == QLatin1String("XLSX") ? kDocTypeXlsx : kDocTypeDocx;
}

// A docId of -1 opens the dialog for a new document, as cmdAddModClick does. Loading and showing
// the dialog share one guard, so a storage error while loading means the dialog is never shown.
void TfrmContractModel::EditDocument(qint64 docId, const QString& typeCode) {
    TfrmEditADoc dialog(m_dm, m_prompt, docId, typeCode, this);
    RunGuarded(
        m_prompt,
        [&] {
            dialog.ReadyData();
            m_prompt.execDialog(dialog);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdAddModClick() {
    if (!categoryChosen())
        return;
    EditDocument(-1, m_actSelectClassDesign);
    // The grid is reloaded whether the dialog was accepted or cancelled.
    RunGuarded(
        m_prompt, [this] { ReadyDataMod(); }, StorageErrorText());
}

void TfrmContractModel::cmdEditModClick() {
    if (GridMod->rowCount() == 0 || !categoryChosen())
        return;
    const int row = selectedRow(GridMod);
    if (row < 0)
        return;
    const qint64 id = modIdAt(row);
    EditDocument(id, m_actSelectClassDesign);
    // ReadyDataMod resets the selection to the first row, so the loop then selects the row that
    // holds the edited document's id again.
    RunGuarded(
        m_prompt,
        [&] {
            ReadyDataMod();
            for (int r = 0; r < GridMod->rowCount(); ++r)
                if (modIdAt(r) == id)
                    selectGridRow(GridMod, r, ModTitle);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdDelModClick() {
    const int row = selectedRow(GridMod);
    if (row < 0)
        return;
    const QString title = GridMod->item(row, ModTitle)->text();
    if (!m_prompt.question(QStringLiteral(u"您确认删除选定底版【") + title + QStringLiteral(u"】吗？")))
        return;
    RunGuarded(
        m_prompt,
        [&] {
            // The id is read from the row before removeRow drops it. The grid is then trimmed by
            // hand rather than reloaded, and the selection is clamped to the new last row.
            BaseDocumentStore(m_dm, m_session.DBPath).Remove(modIdAt(row));
            GridMod->removeRow(row);
            selectGridRow(GridMod, qMin(row, GridMod->rowCount() - 1), ModTitle);
        },
        StorageErrorText());
}

void TfrmContractModel::cmdModContentClick() {
    const int row = modRowForCommand();
    if (row < 0)
        return;
    // EnsureFile returns a path for the document's file. The path is opened only when an open
    // callback was set; otherwise the command does nothing.
    const QString path = BaseDocumentStore(m_dm, m_session.DBPath).EnsureFile(modIdAt(row), modTypeAt(row));
    if (m_openDocument)
        m_openDocument(path);
}

void TfrmContractModel::cmdLoadDBClick() {
    const int row = modRowForCommand();
    if (row < 0)
        return;
    const DocumentType type = modTypeAt(row);
    const QString filter =
        type == kDocTypeXlsx ? QStringLiteral(u"Excel文件 (*.xlsx)") : QStringLiteral(u"Word (*.docx)");
    const QString source = m_prompt.openFileName(QStringLiteral(u"导入底版"), QDir::homePath(), filter);
    if (source.isEmpty())
        return;
    QString error;
    BaseDocumentStore store(m_dm, m_session.DBPath);
    const qint64 id = modIdAt(row);
    // If the import fails, the copy-failed warning is shown with the store's error text and no
    // check is run.
    if (!store.ImportFile(id, type, source, &error)) {
        warnCopyTemplateFailed(error);
        return;
    }
    // The imported document is kept whatever the check finds; the clerk reads the report.
    QString report;
    if (!RunGuarded(
            m_prompt,
            [&] {
                const QList<FieldDefinition> fields = FieldStore(m_dm).Load(m_actSelectClassDesign);
                // The file is checked against the category's field names, its detail tables and
                // its never-empty fields, all read fresh from storage.
                DocumentCheck check = CheckBaseDocumentFile(
                    store.FilePath(id, type), type, fieldNames(m_actSelectClassDesign),
                    DetailStore(m_dm.db()).Tables(m_actSelectClassDesign), NeverEmptyFields(fields));
                check.title = GridMod->item(row, ModTitle)->text();
                // Which file became which base document comes first, then what the check found.
                report = QStringLiteral(u"已将 %1 导入为底版【%2】。\n\n")
                             .arg(QDir::toNativeSeparators(source), check.title) +
                         DocumentCheckText(check);
            },
            StorageErrorText()))
        return;
    ShowCheckReport(m_prompt, report, this);
}

// Returns the PropertyName of each field the store loads for the category, in load order.
QStringList TfrmContractModel::fieldNames(const QString& typeCode) {
    QStringList names;
    for (const FieldDefinition& f : FieldStore(m_dm).Load(typeCode))
        names << f.PropertyName;
    return names;
}

// Checks every base document of the selected category in one pass and shows a single report. A
// storage error stops the command before any report appears.
void TfrmContractModel::cmdCheckModClick() {
    if (!categoryChosen())
        return;
    QString report;
    if (!RunGuarded(
            m_prompt,
            [&] {
                const QList<BaseDocument> docs =
                    BaseDocumentStore(m_dm, m_session.DBPath).Load(m_actSelectClassDesign);
                report = CategoryCheckText(
                    CheckBaseDocuments(docs, m_session.DBPath, fieldNames(m_actSelectClassDesign),
                                       DetailStore(m_dm.db()).Tables(m_actSelectClassDesign),
                                       NeverEmptyFields(FieldStore(m_dm).Load(m_actSelectClassDesign))));
            },
            StorageErrorText()))
        return;
    ShowCheckReport(m_prompt, report, this);
}

void TfrmContractModel::Button14Click() {
    if (GridMod->rowCount() == 0) {
        m_prompt.warning(QStringLiteral(u"请先增加底版命名！"));
        return;
    }
    const int row = selectedRow(GridMod);
    if (row < 0) {
        m_prompt.warning(QStringLiteral(u"请先选择一个要填入的的底版！"));
        return;
    }
    const qint64 id = modIdAt(row);
    // SelectBaseDocument returns an empty string when nothing was chosen, and the command then
    // stops.
    const QString chosen = SelectBaseDocument(m_dm, m_prompt, TreeDesign, id, this);
    if (chosen.isEmpty())
        return;
    QString error;
    // FillFrom copies the chosen document into this one. Filled needs no message. OtherKind warns
    // with this document's type label, and CopyFailed shows the store's error text. The grid is
    // not reloaded.
    switch (BaseDocumentStore(m_dm, m_session.DBPath).FillFrom(id, modTypeAt(row), chosen, &error)) {
    case BaseDocumentStore::FillStatus::OtherKind:
        m_prompt.warning(CatalogueMessages::OtherKindOfDocument(DocTypeLabel(modTypeAt(row))));
        break;
    case BaseDocumentStore::FillStatus::CopyFailed:
        warnCopyTemplateFailed(error);
        break;
    case BaseDocumentStore::FillStatus::Filled:
        break;
    }
}

void TfrmContractModel::cmdMoveModClick() {
    const int row = selectedRow(GridMod);
    if (row < 0)
        return;
    const SelectedClass target = SelectClass(m_dm, m_prompt, QStringLiteral("TContractClass"),
                                             QStringLiteral(u"移动底版文档到.."), this);
    // An empty type code from the class picker means the choice was cancelled.
    if (target.CurSelTypeCode.isEmpty())
        return;
    RunGuarded(
        m_prompt,
        [&] {
            // A target that is not a leaf category is refused with a warning and the grid is left
            // as it was. Otherwise the grid is reloaded from the current category.
            if (BaseDocumentStore(m_dm, m_session.DBPath).MoveTo(modIdAt(row), target.CurSelTypeCode) ==
                BaseDocumentStore::MoveStatus::NotALeaf) {
                m_prompt.warning(CatalogueMessages::MoveNeedsLeaf());
                return;
            }
            ReadyDataMod();
        },
        StorageErrorText());
}

} // namespace tess::catalogue::ui
