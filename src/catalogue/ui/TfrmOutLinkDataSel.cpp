/*
 * Lets the user pick one record of the category named by a link setting and turns it into
 * "local=value" lines for the paired fields. ReadyData parses LinkSet, builds the columns and
 * first rows through QueryLinkedRecords and fills the search-field combo. RefDataOnly reruns the
 * query with the chosen field and text, headerClicked sorts the model, and choose converts the
 * current row with LinkedValues and accepts. SelectLinkedRecord runs ReadyData before showing the
 * dialog and returns nullopt when reading fails or the user goes back.
 */
#include "catalogue/ui/TfrmOutLinkDataSel.h"

#include "catalogue/ui/LinkedRecordModel.h"
#include "common/AppError.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "convert/TextHelpers.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmOutLinkDataSel::TfrmOutLinkDataSel(TDM& dm, UserPrompt& prompt, const QString& linkSet, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), LinkSet(linkSet) {
    setObjectName(QStringLiteral("TfrmOutLinkDataSel"));
    setWindowTitle(QStringLiteral(u"外链数据选择"));
    resize(900, 600);

    cmdBack = MakeButton(this, "cmdBack", QStringLiteral("<"));
    cmdBack->setFixedWidth(40);
    auto* header = MakeLabel(this, QStringLiteral(u"外链数据选择"));
    header->setObjectName(QStringLiteral("lblTitle"));
    cmdSelect = MakeButton(this, "cmdSelect", QStringLiteral(u"选中(&S)"));
    cmbPropertyName = new QComboBox(this);
    cmbPropertyName->setObjectName(QStringLiteral("cmbPropertyName"));
    cmbPropertyName->setMinimumWidth(140);
    EditFindField = new QLineEdit(this);
    EditFindField->setObjectName(QStringLiteral("EditFindField"));
    cmdRefresh = MakeButton(this, "cmdRefresh", QStringLiteral(u"筛选刷新"));

    m_model = new LinkedRecordModel(this);
    GridData = new QTableView(this);
    GridData->setObjectName(QStringLiteral("GridData"));
    GridData->setModel(m_model);
    GridData->setSelectionBehavior(QAbstractItemView::SelectRows);
    GridData->setSelectionMode(QAbstractItemView::SingleSelection);
    GridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridData->verticalHeader()->setVisible(false);
    GridData->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    GridData->verticalHeader()->setDefaultSectionSize(26);
    GridData->horizontalHeader()->setSectionsClickable(true);

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdSelect);
    auto* filter = new QHBoxLayout;
    filter->addWidget(MakeLabel(this, QStringLiteral(u"查询指标")));
    filter->addWidget(cmbPropertyName);
    filter->addWidget(MakeLabel(this, QStringLiteral(u"包含")));
    filter->addWidget(EditFindField, 1);
    filter->addWidget(cmdRefresh);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(filter);
    layout->addWidget(GridData, 1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSelect, &QPushButton::clicked, this, &TfrmOutLinkDataSel::choose);
    connect(cmdRefresh, &QPushButton::clicked, this, &TfrmOutLinkDataSel::RefDataOnly);
    connect(EditFindField, &QLineEdit::returnPressed, this, &TfrmOutLinkDataSel::RefDataOnly);
    connect(GridData, &QTableView::doubleClicked, this, [this] { choose(); });
    connect(GridData->horizontalHeader(), &QHeaderView::sectionClicked, this,
            &TfrmOutLinkDataSel::headerClicked);
}

bool TfrmOutLinkDataSel::ReadyData() {
    // A setting that does not parse falls back to a default LinkSetting instead of stopping here.
    m_setting = ParseLinkSetting(LinkSet).value_or(LinkSetting{});
    QStringList names;
    QList<bool> numeric;
    // The leading empty entry lines FieldList up with the "全部" item, so combo index i picks
    // FieldList[i] as the storage column to search.
    FieldList = {QString()};
    const bool read = RunGuarded(m_prompt, [&] {
        // An empty search reads the columns and the newest records at once.
        const LinkedRecords records =
            QueryLinkedRecords(m_dm, m_setting.OutLinkTypeCode, QString(), QString());
        for (const FieldDefinition& f : records.fields) {
            names.append(f.PropertyName);
            numeric.append(f.PropertyType == kTypeNumber);
            FieldList.append(f.DataFieldA);
        }
        m_model->setFields(names, numeric);
        m_model->setRows(records.ids, records.rows);
        // Field columns start at FirstFieldColumn in the order of records.fields, the same order
        // the names went to setFields; numbers get 60, dates 110, others 80 pixels.
        int col = LinkedRecordModel::FirstFieldColumn;
        for (const FieldDefinition& f : records.fields) {
            const int width = f.PropertyType == kTypeNumber ? 60 : f.PropertyType == kTypeDate ? 110 : 80;
            GridData->setColumnWidth(col++, width);
        }
    });
    // These settings run even when the read failed, so the fixed columns look the same either way;
    // ReadyData still returns false then.
    GridData->setColumnHidden(LinkedRecordModel::ColID, true);
    GridData->setColumnHidden(LinkedRecordModel::ColCheck, true); // single choice
    GridData->setColumnWidth(LinkedRecordModel::ColNo, 60);
    GridData->setColumnWidth(LinkedRecordModel::ColDate, 70);
    cmbPropertyName->clear();
    cmbPropertyName->addItem(QStringLiteral(u"全部"));
    cmbPropertyName->addItems(names);
    cmbPropertyName->setCurrentIndex(0);
    // Selecting the first row lets the select button and Enter work without a click.
    if (m_model->rowCount() > 0)
        GridData->selectRow(0);
    return read;
}

void TfrmOutLinkDataSel::RefDataOnly() {
    // QStringList::value gives an empty string for an index out of range, so having no selection
    // searches like "全部".
    const QString column = FieldList.value(cmbPropertyName->currentIndex());
    RunGuarded(m_prompt, [&] {
        const LinkedRecords records =
            QueryLinkedRecords(m_dm, m_setting.OutLinkTypeCode, column, EditFindField->text());
        m_model->setRows(records.ids, records.rows);
    });
    // The new rows come in query order, so the remembered sort column and direction are reset and
    // HeaderSortDirection sees no earlier sort.
    ActSortCol = -1;
    ActSortType = 0;
    if (m_model->rowCount() > 0)
        GridData->selectRow(0);
}

void TfrmOutLinkDataSel::headerClicked(int column) {
    // Columns numbered up to ColCheck, the hidden ones among them, are not sortable.
    if (column <= LinkedRecordModel::ColCheck)
        return;
    const int direction = HeaderSortDirection(column, ActSortCol, ActSortType);
    ActSortCol = column;
    ActSortType = direction;
    // Direction 1 sorts descending, any other value ascending.
    m_model->sort(column, direction == 1 ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void TfrmOutLinkDataSel::choose() {
    // With no rows the click does nothing and the dialog stays open.
    if (m_model->rowCount() == 0)
        return;
    const QModelIndex current = GridData->currentIndex();
    // Without a current index the first row is taken, the one ReadyData and RefDataOnly select.
    const int row = current.isValid() ? current.row() : 0;
    m_exchange = LinkedValues(m_setting.pairs, m_model->fieldNames(), m_model->fieldValues(row));
    accept();
}

std::optional<QStringList> SelectLinkedRecord(TDM& dm, UserPrompt& prompt, const QString& LinkSet,
                                              QWidget* parent) {
    TfrmOutLinkDataSel dialog(dm, prompt, LinkSet, parent);
    // A failed read has already been told to the user, so the dialog is not shown at all.
    if (!dialog.ReadyData())
        return std::nullopt;
    if (prompt.execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.OutLinkExchangeData();
}

} // namespace tess::catalogue::ui
