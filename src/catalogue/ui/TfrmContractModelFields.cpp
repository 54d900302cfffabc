// The tab "填写要素" of the template window: the field grid and its commands.
#include "catalogue/ui/TfrmContractModel.h"

#include "catalogue/CatalogueMessages.h"
#include "catalogue/DetailDefinitions.h"
#include "catalogue/FieldStore.h"
#include "catalogue/FieldStructureFile.h"
#include "catalogue/ui/TfrmPropertyEdit.h"
#include "catalogue/ui/TfrmSelectClass.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "storage/TDM.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

namespace {
// Column indices of GridParas. ColID and ColSort are hidden but are still filled on every reload.
enum FieldColumn {
    ColID,
    ColSortIdx,
    ColName,
    ColType,
    ColFormat,
    ColNoNull,
    ColDefault,
    ColSelect,
    ColCalc,
    ColSort,
    ColDesp
};

QTableWidgetItem* cell(const QString& text) {
    return new QTableWidgetItem(text);
}

// A batch of fields that found no free value column for one of them.
QString noColumnMessage() {
    // Shown by both the copy-from and the import command when the store reports
    // BatchStatus::NoColumn.
    return CatalogueMessages::BatchTooManyFields() + CatalogueMessages::ShortFieldLimit() +
           QStringLiteral("\r\n") + CatalogueMessages::LongTextLimit();
}

// kSortAscending shows 升 and kSortDescending shows 降; any other value shows 否.
QString sortName(FieldSortKind isSortField) {
    switch (isSortField) {
    case kSortAscending:
        return QStringLiteral(u"升");
    case kSortDescending:
        return QStringLiteral(u"降");
    default:
        return QStringLiteral(u"否");
    }
}
} // namespace

// Builds the field grid with the command panel below it, and a context menu that runs the same
// slots. Double-clicking a row edits that field.
QWidget* TfrmContractModel::buildFieldTab() {
    auto* page = new QWidget;
    GridParas = MakeGrid(page, QStringLiteral("GridParas"),
                         {QStringLiteral("ID"), QStringLiteral(u"序号"), QStringLiteral(u"指标名称"),
                          QStringLiteral(u"类型"), QStringLiteral(u"格式"), QStringLiteral(u"必填"),
                          QStringLiteral(u"默认值"), QStringLiteral(u"默认可选"), QStringLiteral(u"计算公式"),
                          QStringLiteral(u"排序By"), QStringLiteral(u"指标说明")});
    GridParas->setColumnHidden(ColID, true);
    GridParas->setColumnHidden(ColSort, true);
    GridParas->setColumnWidth(ColSortIdx, 45);
    GridParas->setColumnWidth(ColName, 140);
    GridParas->setColumnWidth(ColType, 55);
    GridParas->setColumnWidth(ColFormat, 110);
    GridParas->setColumnWidth(ColNoNull, 45);
    GridParas->setColumnWidth(ColDefault, 80);
    GridParas->setColumnWidth(ColSelect, 90);
    GridParas->setColumnWidth(ColCalc, 180);
    GridParas->setWordWrap(false);
    GridParas->horizontalHeader()->setStretchLastSection(true);

    PanelParas = buildCommandPanel(
        page, QStringLiteral("PanelParas"),
        {
            {"cmdAddP", QStringLiteral(u"增加指标"), &TfrmContractModel::cmdAddPClick},
            {"cmdEditP", QStringLiteral(u"修改指标"), &TfrmContractModel::cmdEditPClick},
            {"cmdDelPty", QStringLiteral(u"删除指标"), &TfrmContractModel::cmdDelPtyClick},
            {"cmdMoveUp", QStringLiteral(u"前移"), &TfrmContractModel::cmdMoveUpClick},
            {"cmdMoveDown", QStringLiteral(u"后移"), &TfrmContractModel::cmdMoveDownClick},
            {"cmdCopyFrom", QStringLiteral(u"从..复制"), &TfrmContractModel::cmdCopyFromClick},
            {"cmdCopyPty", QStringLiteral(u"复制指标名称"), &TfrmContractModel::cmdCopyPtyClick},
        });

    // The context menu runs the same commands as the buttons.
    PopupMenuParas = new QMenu(this);
    PopupMenuParas->setObjectName(QStringLiteral("PopupMenuParas"));
    addMenuCommands(
        PopupMenuParas,
        {
            {"mnuCopyPty", QStringLiteral(u"复制指标名称"), &TfrmContractModel::cmdCopyPtyClick, true},
            {"mnuAddP", QStringLiteral(u"增加指标"), &TfrmContractModel::cmdAddPClick},
            {"mnuEditP", QStringLiteral(u"修改指标"), &TfrmContractModel::cmdEditPClick},
            {"mnuDelPty", QStringLiteral(u"删除指标"), &TfrmContractModel::cmdDelPtyClick, true},
            {"mnuMoveUp", QStringLiteral(u"前移"), &TfrmContractModel::cmdMoveUpClick},
            {"mnuMoveDown", QStringLiteral(u"后移"), &TfrmContractModel::cmdMoveDownClick, true},
            {"mnuCopyFrom", QStringLiteral(u"从其它分类复制指标"), &TfrmContractModel::cmdCopyFromClick,
             true},
            {"MenuItem8", QStringLiteral(u"从Tessarin单机Windows版的指标结构文件导入"),
             &TfrmContractModel::MenuItem8Click},
            {"mnuExportFields", QStringLiteral(u"导出指标结构文件"),
             &TfrmContractModel::mnuExportFieldsClick},
        });
    // CustomContextMenu makes the grid emit customContextMenuRequested. Its position is in
    // viewport coordinates, so it is mapped to global before the menu pops up.
    GridParas->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(GridParas, &QWidget::customContextMenuRequested, this, [this](const QPoint& pos) {
        // The menu belongs to a leaf category being edited, like the command panel.
        if (!PanelParas->isHidden())
            PopupMenuParas->popup(GridParas->viewport()->mapToGlobal(pos));
    });
    connect(GridParas, &QTableWidget::cellDoubleClicked, this, [this] { cmdEditPClick(); });

    auto* layout = new QVBoxLayout(page);
    layout->addWidget(GridParas, 1);
    layout->addWidget(PanelParas);
    return page;
}

// Reloads the category's fields from FieldStore. Unlike the detail-column grid, the 序号 column
// shows the stored SortIdx. 必填 shows 是 only when NoNull is exactly 1.
void TfrmContractModel::ReadyDataPropertyFD() {
    GridParas->setRowCount(0);
    if (m_actSelectClassDesign.isEmpty())
        return;
    const QList<FieldDefinition> fields = FieldStore(m_dm).Load(m_actSelectClassDesign);
    GridParas->setRowCount(int(fields.size()));
    for (int row = 0; row < fields.size(); ++row) {
        const FieldDefinition& f = fields.at(row);
        GridParas->setItem(row, ColID, cell(QString::number(f.ID)));
        GridParas->setItem(row, ColSortIdx, cell(QString::number(f.SortIdx)));
        GridParas->setItem(row, ColName, cell(f.PropertyName));
        GridParas->setItem(row, ColType, cell(FieldTypeName(f.PropertyType)));
        GridParas->setItem(row, ColFormat, cell(f.FormatStr));
        GridParas->setItem(row, ColNoNull,
                           cell(f.NoNull == 1 ? QStringLiteral(u"是") : QStringLiteral(u"否")));
        GridParas->setItem(row, ColDefault, cell(f.DefaultValue));
        GridParas->setItem(row, ColSelect, cell(f.DefaultSelect));
        GridParas->setItem(row, ColCalc, cell(f.CalcStr));
        GridParas->setItem(row, ColSort, cell(sortName(f.IsSortField)));
        GridParas->setItem(row, ColDesp, cell(f.FieldDesp));
    }
    if (!fields.isEmpty())
        selectFieldRow(0);
}

// Scrolls only when selectGridRow reports a selection, so a row of -1 after deleting the last
// field never reaches item().
void TfrmContractModel::selectFieldRow(int row) {
    if (selectGridRow(GridParas, row, ColName))
        GridParas->scrollToItem(GridParas->item(row, ColName));
}

qint64 TfrmContractModel::fieldIdAt(int row) const {
    return GridParas->item(row, ColID)->text().toLongLong();
}

// These are the names as currently shown in the grid, and they are passed to the field dialog.
QStringList TfrmContractModel::fieldNamesInGrid() const {
    QStringList names;
    for (int row = 0; row < GridParas->rowCount(); ++row)
        names << GridParas->item(row, ColName)->text();
    return names;
}

// Returns the saved field's ID only when the dialog is accepted. Cancelling, or a storage error
// while loading or showing the dialog, returns -1.
qint64 TfrmContractModel::EditProperty(qint64 fieldId, const QString& typeCode) {
    TfrmPropertyEdit dialog(m_dm, m_prompt, fieldId, typeCode, fieldNamesInGrid(), this);
    if (m_pickLongTextClass)
        dialog.setLongTextClassPicker(m_pickLongTextClass);
    qint64 saved = -1;
    RunGuarded(
        m_prompt,
        [&] {
            dialog.ReadyData();
            if (m_prompt.execDialog(dialog) == QDialog::Accepted)
                saved = dialog.field().ID;
        },
        StorageErrorText());
    return saved;
}

void TfrmContractModel::cmdAddPClick() {
    if (!categoryChosen())
        return;
    const qint64 saved = EditProperty(-1, m_actSelectClassDesign);
    if (saved > 0)
        markCategoriesChanged(); // the record list shows a column per field
    // The category is reloaded even after a cancel, when -1 is passed as the id.
    reloadCategory(saved);
}

void TfrmContractModel::cmdEditPClick() {
    const int row = selectedRow(GridParas);
    if (GridParas->rowCount() == 0 || row < 0)
        return;
    const qint64 id = fieldIdAt(row);
    // The categories are marked changed only when the dialog saved; the reload with this id runs
    // either way.
    if (EditProperty(id, m_actSelectClassDesign) > 0)
        markCategoriesChanged();
    reloadCategory(id);
}

void TfrmContractModel::cmdDelPtyClick() {
    const int row = selectedRow(GridParas);
    if (row < 0)
        return;
    if (!m_prompt.question(QStringLiteral(u"您确认删除选定指标吗？")))
        return;
    RunGuarded(
        m_prompt,
        [&] {
            // The id is read from the grid before the reload. The selection is then clamped:
            // deleting the last of 5 fields selects the new row 4.
            FieldStore(m_dm).Delete(fieldIdAt(row));
            markCategoriesChanged();
            ReadyDataPropertyFD();
            selectFieldRow(qMin(row, GridParas->rowCount() - 1));
        },
        StorageErrorText());
}

void TfrmContractModel::cmdMoveUpClick() {
    const int row = selectedRow(GridParas);
    // A row of 0, the top field, or no selection leaves nothing to move up.
    if (row <= 0)
        return;
    RunGuarded(
        m_prompt,
        [&] {
            if (FieldStore(m_dm).MoveUp(fieldIdAt(row))) {
                markCategoriesChanged();
                ReadyDataPropertyFD();
                // The selection follows the moved field to its new row. Nothing is reloaded when
                // MoveUp returns false.
                selectFieldRow(row - 1);
            }
        },
        StorageErrorText());
}

void TfrmContractModel::cmdMoveDownClick() {
    const int row = selectedRow(GridParas);
    // The last row, or no selection, leaves nothing to move down.
    if (GridParas->rowCount() == 0 || row < 0 || row >= GridParas->rowCount() - 1)
        return;
    RunGuarded(
        m_prompt,
        [&] {
            if (FieldStore(m_dm).MoveDown(fieldIdAt(row))) {
                markCategoriesChanged();
                ReadyDataPropertyFD();
                selectFieldRow(row + 1);
            }
        },
        StorageErrorText());
}

void TfrmContractModel::cmdCopyFromClick() {
    if (!categoryChosen())
        return;
    const SelectedClass source = SelectClass(m_dm, m_prompt, QStringLiteral("TContractClass"),
                                             QStringLiteral(u"选择要复制指标的分类"), this);
    if (source.CurSelTypeCode.isEmpty())
        return;
    // DbError is caught here rather than through RunGuarded. Whatever the outcome (copied,
    // NoColumn, or failed), the categories are marked changed and the category is reloaded below.
    try {
        const FieldStore::BatchResult result =
            FieldStore(m_dm).CopyModFrom(source.CurSelTypeCode, m_actSelectClassDesign);
        if (result.status == FieldStore::BatchStatus::NoColumn) {
            m_prompt.warning(noColumnMessage());
        } else {
            // The detail tables come along; a table of a name the category has stays as it is.
            DetailStore details(m_dm.db());
            const qsizetype offered = details.Tables(source.CurSelTypeCode).size();
            if (offered > 0) {
                const int copied = details.CopyTables(source.CurSelTypeCode, m_actSelectClassDesign);
                QString text = QStringLiteral(u"已复制 %1 个明细表。").arg(copied);
                // The shortfall is the number of same-named tables that were skipped. For example,
                // 3 offered and 1 copied reports 2 as already existing.
                if (copied < offered)
                    text +=
                        QStringLiteral(u"\r\n另有 %1 个同名的明细表已经存在，未复制。").arg(offered - copied);
                m_prompt.information(text);
            }
        }
    } catch (const DbError& e) {
        // A failed copy writes nothing (one transaction); the clerk learns why.
        m_prompt.warning(StorageErrorText(e.message()));
    }
    markCategoriesChanged();
    reloadCategory();
}

bool TfrmContractModel::CopyTextToClipboard(const QString& text) {
    QClipboard* clipboard = QGuiApplication::clipboard();
    // QGuiApplication::clipboard() is checked for null before use, and the caller is told whether
    // the text was placed.
    if (!clipboard) {
        m_prompt.warning(QStringLiteral(u"系统不支持剪贴板服务"));
        return false;
    }
    clipboard->setText(text);
    return true;
}

void TfrmContractModel::cmdCopyPtyClick() {
    if (GridParas->rowCount() == 0) {
        m_prompt.warning(QStringLiteral(u"请先增加一个指标命名！"));
        return;
    }
    const int row = selectedRow(GridParas);
    if (row < 0)
        return;
    // The field name is copied wrapped in [< and >]; for example, 金额 becomes [<金额>].
    CopyTextToClipboard(QStringLiteral("[<") + GridParas->item(row, ColName)->text() + QStringLiteral(">]"));
}

void TfrmContractModel::MenuItem8Click() {
    if (!categoryChosen())
        return;
    const QString path =
        m_prompt.openFileName(QStringLiteral(u"请选择Tessarin单机版Windows版导出的指标文件"),
                              QDir::homePath(), QStringLiteral(u"TXT文件 (*.Txt *.txt *.TXT)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        m_prompt.warning(QStringLiteral(u"无法读取文件：") + path + QStringLiteral("\r\n") +
                         file.errorString());
        return;
    }
    // The file is decoded once, and both the fields and the detail tables are parsed from the same
    // text.
    const QString text = DecodeStructureFile(file.readAll());
    const QList<FieldDefinition> fields = ParseFieldStructure(text);
    const QList<DetailTable> tables = ParseDetailStructure(text);
    RunGuarded(
        m_prompt,
        [&] {
            const FieldStore::BatchResult result =
                FieldStore(m_dm).AppendFields(m_actSelectClassDesign, fields);
            // If the fields could not all be given a column, the detail tables are not imported
            // either.
            if (result.status == FieldStore::BatchStatus::NoColumn) {
                m_prompt.warning(noColumnMessage());
                return;
            }
            // With no detail tables in the file, the import ends without a message.
            if (tables.isEmpty())
                return;
            const DetailImportResult added = AddMissingDetailTables(m_dm, m_actSelectClassDesign, tables);
            QString said = QStringLiteral(u"已导入 %1 个明细表。").arg(added.added);
            if (!added.notes.isEmpty())
                said +=
                    QStringLiteral(u"\r\n以下内容未导入：\r\n") + added.notes.join(QStringLiteral("\r\n"));
            m_prompt.information(said);
        },
        StorageErrorText());
    // The categories are marked changed and reloaded after any outcome of the guarded import,
    // including a failure.
    markCategoriesChanged();
    reloadCategory();
}

void TfrmContractModel::mnuExportFieldsClick() {
    if (!categoryChosen())
        return;
    QList<FieldDefinition> fields;
    QList<DetailTable> tables;
    // Fields and tables are read before the save dialog, so a storage error ends the command
    // before any path is asked for.
    if (!RunGuarded(
            m_prompt,
            [&] {
                fields = FieldStore(m_dm).Load(m_actSelectClassDesign);
                tables = DetailStore(m_dm.db()).Tables(m_actSelectClassDesign);
            },
            StorageErrorText()))
        return;
    const QString path = m_prompt.saveFileName(QStringLiteral(u"导出指标结构文件"),
                                               QDir::home().filePath(QStringLiteral(u"指标结构.txt")),
                                               QStringLiteral(u"TXT文件 (*.Txt *.txt *.TXT)"));
    if (path.isEmpty())
        return;
    QString error;
    // The text is encoded for the structure file and written in one step. On failure the file name
    // and the error text are shown.
    if (!WriteFileAtomically(path, EncodeStructureFile(FieldStructureText(fields, tables)), &error)) {
        m_prompt.warning(QStringLiteral(u"无法写入文件：") + path + QStringLiteral("\r\n") + error);
        return;
    }
    // The confirmation names the detail-table count only when the category has detail tables.
    if (tables.isEmpty())
        m_prompt.information(QStringLiteral(u"已导出 %1 个指标：\r\n%2").arg(fields.size()).arg(path));
    else
        m_prompt.information(QStringLiteral(u"已导出 %1 个指标和 %2 个明细表：\r\n%3")
                                 .arg(fields.size())
                                 .arg(tables.size())
                                 .arg(path));
}

} // namespace tess::catalogue::ui
