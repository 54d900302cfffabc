/*
 * Edits one column of a detail table in a modal dialog. The constructor fills the widgets from the
 * column, and typeChanged rebuilds the format choices on each type change. insertColumnName writes
 * references to other columns into the formula. save checks an edited copy with DetailColumnError
 * and only then replaces m_column and accepts, so column() holds the original until a save
 * succeeds. The type combo's index is cast straight to DetailColumnType, so the order of
 * DetailColumnTypeNames must match the enum.
 */
#include "catalogue/ui/TfrmDetailColumnEdit.h"

#include "catalogue/DetailDefinitions.h"
#include "catalogue/FormulaCatalogue.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

namespace {
// The formats the field editor offers, by kind.
QStringList numberFormats() {
    return {QStringLiteral("99999999999.9999"), QStringLiteral("99999999999.99"),
            QStringLiteral("99999999999"), QStringLiteral("###,###0.00"), QStringLiteral("###,###0")};
}
// The type-change handler tests membership in this list to tell date formats from others, so every
// date format offered must be listed here.
QStringList dateFormats() {
    return {QStringLiteral("yyyy-MM-dd"), QStringLiteral(u"yyyy年MM月dd日"), QStringLiteral("MM/dd/yyyy")};
}
// Limits the name as typed; save trims it afterwards, so the stored name can be shorter.
constexpr int kMaxNameLength = 100;
} // namespace

TfrmDetailColumnEdit::TfrmDetailColumnEdit(UserPrompt& prompt, const DetailTable& table,
                                           const DetailColumn& column, QWidget* parent)
    : QDialog(parent), m_prompt(prompt), m_table(table), m_column(column) {
    setObjectName(QStringLiteral("TfrmDetailColumnEdit"));
    setWindowTitle(QStringLiteral(u"新增/修改明细列 — ") + table.name);
    resize(520, 240);

    EditColName = new QLineEdit(column.name, this);
    EditColName->setObjectName(QStringLiteral("EditColName"));
    EditColName->setMaxLength(kMaxNameLength);
    cmbColType = new QComboBox(this);
    cmbColType->setObjectName(QStringLiteral("cmbColType"));
    cmbColType->addItems(DetailColumnTypeNames());
    EditColFormat = new QComboBox(this);
    EditColFormat->setObjectName(QStringLiteral("EditColFormat"));
    EditColFormat->setEditable(true);
    EditColFormula = new QLineEdit(column.formula, this);
    EditColFormula->setObjectName(QStringLiteral("EditColFormula"));
    EditColFormula->setMaxLength(kMaxFormulaLength);
    EditColFormula->setPlaceholderText(QStringLiteral(u"例如 [数量]*[单价]；只有数值列可以计算"));
    cmbOtherCols = new QComboBox(this);
    cmbOtherCols->setObjectName(QStringLiteral("cmbOtherCols"));
    // The column being edited is left out by id, so a formula can only name other columns; a new
    // column's id matches none of them, so every column is listed.
    for (const DetailColumn& c : table.columns)
        if (c.id != column.id)
            cmbOtherCols->addItem(c.name);
    cmdInsertCol = MakeButton(this, "cmdInsertCol", QStringLiteral(u"插入列名"));
    cmdInsertCol->setToolTip(QStringLiteral(u"把所选列的“[列名]”插入公式的光标处"));
    // With no other column there is nothing to insert, so the button starts disabled.
    cmdInsertCol->setEnabled(cmbOtherCols->count() > 0);

    auto* cmdBack = MakeButton(this, "cmdBack", QStringLiteral("<"));
    cmdBack->setFixedWidth(40);
    auto* cmdSave = MakeButton(this, "cmdSave", QStringLiteral(u"保存"));
    cmdSave->setDefault(true);
    auto* header = new QLabel(QStringLiteral(u"新增/修改明细列"), this);
    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdSave);

    auto* insertRow = new QHBoxLayout;
    insertRow->addWidget(cmbOtherCols, 1);
    insertRow->addWidget(cmdInsertCol);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral(u"列名"), EditColName);
    form->addRow(QStringLiteral(u"类型"), cmbColType);
    form->addRow(QStringLiteral(u"格式"), EditColFormat);
    form->addRow(QStringLiteral(u"计算公式"), EditColFormula);
    form->addRow(QString(), insertRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(form);
    layout->addStretch(1);

    // The index is set and typeChanged called before the connect below, so the handler's format
    // reset never touches the stored column; the stored format is set last because typeChanged
    // reuses the current text.
    cmbColType->setCurrentIndex(int(column.type));
    typeChanged(int(column.type));
    EditColFormat->setEditText(column.format);
    connect(cmbColType, &QComboBox::currentIndexChanged, this, [this](int index) {
        typeChanged(index);
        // A format of the other kind means nothing to this one.
        const QString format = EditColFormat->currentText();
        // Example: Number with "###,###0" switched to Date becomes "yyyy-MM-dd"; Date with
        // "MM/dd/yyyy" switched to Number becomes empty.
        if (index == int(DetailColumnType::Date) && !dateFormats().contains(format))
            EditColFormat->setEditText(dateFormats().first());
        else if (index != int(DetailColumnType::Date) && dateFormats().contains(format))
            EditColFormat->setEditText(QString());
    });
    connect(cmdInsertCol, &QPushButton::clicked, this, &TfrmDetailColumnEdit::insertColumnName);
    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSave, &QPushButton::clicked, this, &TfrmDetailColumnEdit::save);
}

// The edit text is read before clear() so a typed format survives the rebuild; Text gets no items,
// an empty format and a disabled box.
void TfrmDetailColumnEdit::typeChanged(int index) {
    const QString format = EditColFormat->currentText();
    EditColFormat->clear();
    const auto type = DetailColumnType(index);
    if (type == DetailColumnType::Number)
        EditColFormat->addItems(numberFormats());
    else if (type == DetailColumnType::Date)
        EditColFormat->addItems(dateFormats());
    EditColFormat->setEditText(type == DetailColumnType::Text ? QString() : format);
    EditColFormat->setEnabled(type != DetailColumnType::Text);
}

void TfrmDetailColumnEdit::insertColumnName() {
    if (cmbOtherCols->currentIndex() < 0)
        return;
    // The reference goes in at the cursor: a column named 数量 gives "[数量]". Focus returns so typing
    // continues in the formula.
    EditColFormula->insert(u'[' + cmbOtherCols->currentText() + u']');
    EditColFormula->setFocus();
}

void TfrmDetailColumnEdit::save() {
    // Starting from m_column keeps the id and any fields the dialog does not show.
    DetailColumn edited = m_column;
    edited.name = EditColName->text().trimmed();
    edited.type = DetailColumnType(cmbColType->currentIndex());
    edited.format =
        edited.type == DetailColumnType::Text ? QString() : EditColFormat->currentText().trimmed();
    edited.formula = EditColFormula->text().trimmed();
    const QString error = DetailColumnError(m_table, edited);
    // On an error the dialog stays open and m_column is unchanged, so going back afterwards leaves
    // the original column.
    if (!error.isEmpty()) {
        m_prompt.warning(error);
        return;
    }
    m_column = edited;
    accept();
}

} // namespace tess::catalogue::ui
