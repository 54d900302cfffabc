// The tab "DocX/XlsX底版" of the template window: the base-document grid and its commands.
#include "catalogue/ui/TfrmContractModel.h"

#include "catalogue/BaseDocumentStore.h"
#include "catalogue/CatalogueMessages.h"
#include "catalogue/ui/TfrmEditADoc.h"
#include "catalogue/ui/TfrmSelectClass.h"
#include "catalogue/ui/TfrmSelectMod.h"
#include "common/Session.h"
#include "common/UserPrompt.h"

#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
enum ModColumn { ModID, ModType, ModTitle };
}

QWidget* TfrmContractModel::buildModTab() {
    auto* page = new QWidget;
    GridMod = new QTableWidget(0, 3, page);
    GridMod->setObjectName(QStringLiteral("GridMod"));
    GridMod->setHorizontalHeaderLabels(
        {QStringLiteral("ID"), QStringLiteral(u"类别"), QStringLiteral(u"底版命名")});
    GridMod->setColumnHidden(ModID, true);
    GridMod->setColumnWidth(ModType, 80);
    GridMod->setColumnWidth(ModTitle, 250);
    GridMod->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridMod->setSelectionMode(QAbstractItemView::SingleSelection);
    GridMod->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridMod->verticalHeader()->setVisible(false);
    GridMod->verticalHeader()->setDefaultSectionSize(26);
    connect(GridMod, &QTableWidget::cellDoubleClicked, this, [this] { cmdEditModClick(); });

    PanelMod = new QWidget(page);
    PanelMod->setObjectName(QStringLiteral("PanelMod"));
    auto* buttons = new QHBoxLayout(PanelMod);
    buttons->setContentsMargins(0, 0, 0, 0);
    struct Command {
        const char* name;
        QString text;
        void (TfrmContractModel::*slot)();
    };
    const Command commands[] = {
        {"cmdAddMod", QStringLiteral(u"添加底版"), &TfrmContractModel::cmdAddModClick},
        {"cmdDelMod", QStringLiteral(u"删除底版"), &TfrmContractModel::cmdDelModClick},
        {"cmdModContent", QStringLiteral(u"底版内容"), &TfrmContractModel::cmdModContentClick},
        {"cmdEditMod", QStringLiteral(u"编辑底版"), &TfrmContractModel::cmdEditModClick},
        {"cmdMoveMod", QStringLiteral(u"移动到..."), &TfrmContractModel::cmdMoveModClick},
        {"cmdLoadDB", QStringLiteral(u"导入底版"), &TfrmContractModel::cmdLoadDBClick},
        {"Button14", QStringLiteral(u"从..复制"), &TfrmContractModel::Button14Click},
    };
    for (const Command& c : commands) {
        auto* button = new QPushButton(c.text, PanelMod);
        button->setObjectName(QString::fromLatin1(c.name));
        connect(button, &QPushButton::clicked, this, c.slot);
        buttons->addWidget(button);
    }
    buttons->addStretch(1);

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(GridMod, 1);
    layout->addWidget(PanelMod);
    return page;
}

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
    }
    if (!docs.isEmpty())
        selectModRow(0);
}

void TfrmContractModel::selectModRow(int row) {
    if (row < 0 || row >= GridMod->rowCount())
        return;
    GridMod->setCurrentCell(row, ModTitle);
    GridMod->selectRow(row);
}

int TfrmContractModel::selectedModRow() const {
    const int row = GridMod->currentRow();
    return row >= 0 && row < GridMod->rowCount() ? row : -1;
}

qint64 TfrmContractModel::modIdAt(int row) const {
    return GridMod->item(row, ModID)->text().toLongLong();
}

int TfrmContractModel::modTypeAt(int row) const {
    return GridMod->item(row, ModType)->text() == QLatin1String("XLSX") ? kDocTypeXlsx : kDocTypeDocx;
}

void TfrmContractModel::EditDocument(qint64 docId, const QString& typeCode) {
    TfrmEditADoc dialog(m_dm, m_prompt, docId, typeCode, this);
    guarded([&] {
        dialog.ReadyData();
        m_prompt.execDialog(dialog);
    });
}

void TfrmContractModel::cmdAddModClick() {
    if (m_actSelectClassDesign.isEmpty()) {
        m_prompt.warning(CatalogueMessages::NoCategory());
        return;
    }
    EditDocument(-1, m_actSelectClassDesign);
    guarded([this] { ReadyDataMod(); });
}

void TfrmContractModel::cmdEditModClick() {
    if (GridMod->rowCount() == 0)
        return;
    if (m_actSelectClassDesign.isEmpty()) {
        m_prompt.warning(CatalogueMessages::NoCategory());
        return;
    }
    const int row = selectedModRow();
    if (row < 0)
        return;
    const qint64 id = modIdAt(row);
    EditDocument(id, m_actSelectClassDesign);
    guarded([&] {
        ReadyDataMod();
        for (int r = 0; r < GridMod->rowCount(); ++r)
            if (modIdAt(r) == id)
                selectModRow(r);
    });
}

void TfrmContractModel::cmdDelModClick() {
    const int row = selectedModRow();
    if (row < 0)
        return;
    const QString title = GridMod->item(row, ModTitle)->text();
    if (!m_prompt.question(QStringLiteral(u"您确认删除选定底版【") + title + QStringLiteral(u"】吗？")))
        return;
    guarded([&] {
        BaseDocumentStore(m_dm, m_session.DBPath).Remove(modIdAt(row));
        GridMod->removeRow(row);
        selectModRow(qMin(row, GridMod->rowCount() - 1));
    });
}

void TfrmContractModel::cmdModContentClick() {
    if (GridMod->rowCount() == 0) {
        m_prompt.warning(CatalogueMessages::NoBaseDocument());
        return;
    }
    const int row = selectedModRow();
    if (row < 0)
        return;
    const QString path = BaseDocumentStore(m_dm, m_session.DBPath).EnsureFile(modIdAt(row), modTypeAt(row));
    if (m_openDocument)
        m_openDocument(path);
}

void TfrmContractModel::cmdLoadDBClick() {
    if (GridMod->rowCount() == 0) {
        m_prompt.warning(CatalogueMessages::NoBaseDocument());
        return;
    }
    const int row = selectedModRow();
    if (row < 0)
        return;
    const int type = modTypeAt(row);
    const QString filter =
        type == kDocTypeXlsx ? QStringLiteral(u"Excel文件 (*.xlsx)") : QStringLiteral(u"Word (*.docx)");
    const QString source = m_prompt.openFileName(QStringLiteral(u"导入底版"), QDir::homePath(), filter);
    if (source.isEmpty())
        return;
    QString error;
    if (!BaseDocumentStore(m_dm, m_session.DBPath).ImportFile(modIdAt(row), type, source, &error))
        m_prompt.warning(CatalogueMessages::CopyTemplateFailed() + QLatin1Char('\r') + error);
}

void TfrmContractModel::Button14Click() {
    if (GridMod->rowCount() == 0) {
        m_prompt.warning(QStringLiteral(u"请先增加底版命名！"));
        return;
    }
    const int row = selectedModRow();
    if (row < 0) {
        m_prompt.warning(QStringLiteral(u"请先选择一个要填入的的底版！"));
        return;
    }
    const qint64 id = modIdAt(row);
    const QString chosen = SelectBaseDocument(m_dm, m_prompt, TreeDesign, id, this);
    if (chosen.isEmpty())
        return;
    QString error;
    if (!BaseDocumentStore(m_dm, m_session.DBPath).FillFrom(id, modTypeAt(row), chosen, &error))
        m_prompt.warning(CatalogueMessages::CopyTemplateFailed() + QLatin1Char('\r') + error);
}

void TfrmContractModel::cmdMoveModClick() {
    const int row = selectedModRow();
    if (row < 0)
        return;
    const SelectedClass target = SelectClass(m_dm, m_prompt, QStringLiteral("TContractClass"),
                                             QStringLiteral(u"移动底版文档到.."), this);
    if (target.CurSelTypeCode.isEmpty())
        return;
    guarded([&] {
        BaseDocumentStore(m_dm, m_session.DBPath).MoveTo(modIdAt(row), target.CurSelTypeCode);
        ReadyDataMod();
    });
}
