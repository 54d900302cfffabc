/*
 * Builds the field editor window and moves one field definition between its controls and storage.
 * ReadyData fills m_field and the controls from FieldStore, or prepares a new field's sort
 * position. SaveData copies the controls back over a copy of m_field, lets FieldStore save it, and
 * accepts only when the save succeeds. Three helpers fill the formula box: the formula picker and
 * the link-setting window replace its text, while the field picker inserts a bracketed name at the
 * cursor. IsAutoLoad is raised while stored values are loaded, so the type handler leaves the
 * stored format alone.
 */
#include "catalogue/ui/TfrmPropertyEdit.h"

#include "catalogue/CatalogueMessages.h"
#include "catalogue/FieldStore.h"
#include "catalogue/FormulaCatalogue.h"
#include "catalogue/ui/TfrmOutLinkSet.h"
#include "catalogue/ui/TfrmPropertySel.h"
#include "catalogue/ui/TfrmSelectFormula.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "convert/RegistryChecks.h"
#include "storage/TDM.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

namespace {

// Selects the first entry, so an untouched list saves index 0.
QComboBox* makeList(QWidget* parent, const char* name, const QStringList& items) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    box->setCurrentIndex(0);
    return box;
}

QLineEdit* makeEdit(QWidget* parent, const char* name, int maxLength) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setMaxLength(maxLength);
    return edit;
}

// Falls back to the first entry for a stored value the list cannot show; with 3 entries, both 5
// and -1 become 0.
void setIndex(QComboBox* box, int index) {
    box->setCurrentIndex(index >= 0 && index < box->count() ? index : 0);
}
} // namespace

TfrmPropertyEdit::TfrmPropertyEdit(TDM& dm, UserPrompt& prompt, qint64 selId, const QString& actParTypeCode,
                                   const QStringList& curPryList, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), SelID(selId), ActParTypeCode(actParTypeCode),
      CurPryList(curPryList) {
    setObjectName(QStringLiteral("TfrmPropertyEdit"));
    setWindowTitle(QStringLiteral(u"新增/修改指标信息"));
    resize(560, 470);

    cmdBack = new QPushButton(QStringLiteral("<"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setFixedWidth(40);
    auto* header = new QLabel(QStringLiteral(u"新增/修改项目资料"), this);
    header->setObjectName(QStringLiteral("lblTitle"));
    cmdSave = new QPushButton(QStringLiteral(u"保存"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));

    EditPropertyName = makeEdit(this, "EditPropertyName", 100);
    cmbPropertyType = makeList(this, "cmbPropertyType", FieldTypeNames());
    EditFormatStr = makeList(this, "EditFormatStr",
                             {QStringLiteral("99999999999.9999"), QStringLiteral("99999999999.99"),
                              QStringLiteral("99999999999"), QStringLiteral("###,###0.00"),
                              QStringLiteral("###,###0"), QStringLiteral("yyyy-MM-dd"),
                              QStringLiteral(u"yyyy年MM月dd日"), QStringLiteral("MM/dd/yyyy")});
    EditFormatStr->setEditable(true);
    // Unlike the other lists, no format is preset; a new field starts with an empty format until a
    // type change supplies one.
    EditFormatStr->setCurrentIndex(-1);
    EditFormatStr->setEditText(QString());
    cmbNoNull = makeList(this, "cmbNoNull", {QStringLiteral(u"允许"), QStringLiteral(u"不允许")});
    EditDefaultValue = makeEdit(this, "EditDefaultValue", 100);
    EditDefaultSelect = makeEdit(this, "EditDefaultSelect", 100);
    cmbHisSelect = makeList(this, "cmbHisSelect", {QStringLiteral(u"不允许"), QStringLiteral(u"允许")});
    EditCalcStr = new QPlainTextEdit(this);
    EditCalcStr->setObjectName(QStringLiteral("EditCalcStr"));
    EditCalcStr->setFixedHeight(90);
    cmdFormula = new QPushButton(QStringLiteral(u"公式"), this);
    cmdFormula->setObjectName(QStringLiteral("cmdFormula"));
    cmdParam = new QPushButton(QStringLiteral(u"参数"), this);
    cmdParam->setObjectName(QStringLiteral("cmdParam"));
    cmdOutLink = new QPushButton(QStringLiteral(u"基础资料外链"), this);
    cmdOutLink->setObjectName(QStringLiteral("cmdOutLink"));
    EditFieldDesp = makeEdit(this, "EditFieldDesp", 100);
    cmbIsSortField = makeList(this, "cmbIsSortField",
                              {QStringLiteral(u"否"), QStringLiteral(u"升序"), QStringLiteral(u"降序")});
    cmbInsertToYM = makeList(this, "cmbInsertToYM", {QStringLiteral(u"否"), QStringLiteral(u"是")});
    cmbCheckKind = makeList(this, "cmbCheckKind", RegistryCheckNames());
    cmbCheckKind->setToolTip(QStringLiteral(u"录入、导入和生成文档前按所选规则检查该文本指标的值"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdSave);

    auto* selectRow = new QVBoxLayout;
    selectRow->setContentsMargins(0, 0, 0, 0);
    selectRow->addWidget(EditDefaultSelect);
    auto* note = new QLabel(QStringLiteral(u"说明：多个可选项之间用；分隔"), this);
    note->setObjectName(QStringLiteral("lblSelectNote"));
    selectRow->addWidget(note);

    auto* formulaButtons = new QVBoxLayout;
    formulaButtons->addWidget(cmdFormula);
    formulaButtons->addWidget(cmdParam);
    formulaButtons->addWidget(cmdOutLink);
    formulaButtons->addStretch(1);
    auto* formulaRow = new QHBoxLayout;
    formulaRow->addWidget(EditCalcStr, 1);
    formulaRow->addLayout(formulaButtons);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral(u"指标名称"), EditPropertyName);
    form->addRow(QStringLiteral(u"指标类型"), cmbPropertyType);
    form->addRow(QStringLiteral(u"格式"), EditFormatStr);
    form->addRow(QStringLiteral(u"校验"), cmbCheckKind);
    form->addRow(QStringLiteral(u"允许空"), cmbNoNull);
    form->addRow(QStringLiteral(u"默认值"), EditDefaultValue);
    form->addRow(QStringLiteral(u"默认可选值"), selectRow);
    form->addRow(QStringLiteral(u"历史选择"), cmbHisSelect);
    form->addRow(QStringLiteral(u"计算公式"), formulaRow);
    form->addRow(QStringLiteral(u"指标说明"), EditFieldDesp);
    form->addRow(QStringLiteral(u"排序字段"), cmbIsSortField);
    form->addRow(QStringLiteral(u"插入页眉"), cmbInsertToYM);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(form);
    layout->addStretch(1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSave, &QPushButton::clicked, this, &TfrmPropertyEdit::SaveData);
    connect(cmdFormula, &QPushButton::clicked, this, &TfrmPropertyEdit::cmdFormulaClick);
    connect(cmdParam, &QPushButton::clicked, this, &TfrmPropertyEdit::cmdParamClick);
    connect(cmdOutLink, &QPushButton::clicked, this, &TfrmPropertyEdit::cmdOutLinkClick);
    // This slot and the lambda below both fire on every index change; the lambda is not guarded by
    // IsAutoLoad, so loading a stored type also sets the check list's enabled state.
    connect(cmbPropertyType, &QComboBox::currentIndexChanged, this, &TfrmPropertyEdit::cmbPropertyTypeChange);
    // Only text fields carry registry numbers and addresses.
    connect(cmbPropertyType, &QComboBox::currentIndexChanged, this,
            [this](int index) { cmbCheckKind->setEnabled(index == kTypeText); });
    // The formula box has no length limit of its own; cut what goes beyond it.
    connect(EditCalcStr, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = EditCalcStr->toPlainText();
        // Replacing the text raises textChanged again, but the second pass finds the length at the
        // limit and stops.
        if (text.length() > kMaxFormulaLength) {
            EditCalcStr->setPlainText(text.left(kMaxFormulaLength));
            // Puts the cursor back after the kept text so typing continues at the end.
            EditCalcStr->moveCursor(QTextCursor::End);
        }
    });
}

void TfrmPropertyEdit::ReadyData() {
    FieldStore store(m_dm);
    m_field = FieldDefinition();
    m_field.MainTypeCode = ActParTypeCode;
    // A new field is placed after the known fields: with 4 names in CurPryList, SortIdx becomes 5.
    if (SelID < 1) {
        m_field.SortIdx = int(CurPryList.size()) + 1;
        return;
    }
    const std::optional<FieldDefinition> stored = store.LoadOne(SelID);
    // The ID no longer loads, so the field is placed after the highest stored sort index instead,
    // and the controls stay empty.
    if (!stored) {
        m_field.SortIdx = store.MaxSortIdx(ActParTypeCode) + 1;
        return;
    }
    m_field = *stored;
    // The category passed to the window wins over the stored one.
    m_field.MainTypeCode = ActParTypeCode;
    // Setting cmbPropertyType below raises cmbPropertyTypeChange; the flag stops it from replacing
    // the format before the stored format is written on the next line.
    IsAutoLoad = true;
    EditPropertyName->setText(m_field.PropertyName);
    setIndex(cmbPropertyType, m_field.PropertyType);
    EditFormatStr->setEditText(m_field.FormatStr);
    setIndex(cmbNoNull, m_field.NoNull);
    EditDefaultValue->setText(m_field.DefaultValue);
    EditDefaultSelect->setText(m_field.DefaultSelect);
    setIndex(cmbHisSelect, m_field.HisSelect);
    EditCalcStr->setPlainText(m_field.CalcStr);
    EditFieldDesp->setText(m_field.FieldDesp);
    setIndex(cmbIsSortField, m_field.IsSortField);
    setIndex(cmbInsertToYM, m_field.InsertToYM);
    setIndex(cmbCheckKind, m_field.CheckKind);
    IsAutoLoad = false;
}

void TfrmPropertyEdit::cmbPropertyTypeChange(int index) {
    // While stored values are loaded the stored format follows right after; leave it alone.
    if (IsAutoLoad)
        return;
    // Keeps a format that already fits the new type and proposes one only otherwise.
    const QString format = EditFormatStr->currentText();
    switch (index) {
    case kTypeNumber:
        // Number formats are recognised by "99": switching from "###,###0.00" to a number gives
        // "99999999999.99", while "99999999999.9999" is kept.
        if (!format.contains(QLatin1String("99")))
            EditFormatStr->setEditText(QStringLiteral("99999999999.99"));
        break;
    case kTypeDate:
        if (!format.contains(QLatin1String("yy")))
            EditFormatStr->setEditText(QStringLiteral(u"yyyy年MM月dd日"));
        break;
    // A long-text field takes no format, so the format is always cleared, and the user gets a
    // note.
    case kTypeLongText:
        EditFormatStr->setEditText(QString());
        m_prompt.information(CatalogueMessages::LongTextNote());
        break;
    case kTypePicture:
        // Width*height in pixels, the size syntax the filler reads (also "40*30mm", "4*3cm").
        if (!format.contains(u'*'))
            EditFormatStr->setEditText(QStringLiteral("150*150"));
        break;
    default:
        break;
    }
}

void TfrmPropertyEdit::SaveData() {
    // Starts from m_field so that values not shown in the controls, such as SortIdx and the value
    // column, reach Save unchanged.
    FieldDefinition f = m_field;
    f.ID = SelID;
    f.MainTypeCode = ActParTypeCode;
    f.PropertyName = EditPropertyName->text();
    f.PropertyType = FieldType(cmbPropertyType->currentIndex());
    f.FormatStr = EditFormatStr->currentText();
    f.NoNull = cmbNoNull->currentIndex();
    f.DefaultValue = EditDefaultValue->text();
    f.DefaultSelect = EditDefaultSelect->text();
    f.HisSelect = cmbHisSelect->currentIndex();
    f.CalcStr = EditCalcStr->toPlainText();
    f.FieldDesp = EditFieldDesp->text();
    f.IsSortField = FieldSortKindOf(cmbIsSortField->currentIndex());
    f.InsertToYM = cmbInsertToYM->currentIndex();
    // The check is stored only for text fields; any other type saves kCheckNone, whatever the
    // disabled list shows.
    f.CheckKind = f.PropertyType == kTypeText ? RegistryCheckOf(cmbCheckKind->currentIndex()) : kCheckNone;

    FieldStore::SaveStatus status;
    FieldStore::TooLongValue tooLong;
    try {
        status = FieldStore(m_dm).Save(f, &tooLong);
    } catch (const DbError& e) {
        // The window stays open so that nothing typed is lost.
        m_prompt.warning(StorageErrorText(e.message()));
        return;
    }
    // Every outcome except Saved warns and returns with the window open, so the user can correct
    // the input and save again.
    switch (status) {
    case FieldStore::SaveStatus::EmptyName:
        m_prompt.warning(CatalogueMessages::EmptyFieldName());
        return;
    case FieldStore::SaveStatus::NameExists:
        m_prompt.warning(CatalogueMessages::FieldExists(f.PropertyName));
        return;
    case FieldStore::SaveStatus::NoColumn:
        m_prompt.warning(f.PropertyType == kTypeLongText ? CatalogueMessages::LongTextLimit()
                                                         : CatalogueMessages::ShortFieldLimit());
        return;
    case FieldStore::SaveStatus::ValueTooLong:
        // tooLong is read only in this case, for the record and length that blocked the change.
        m_prompt.warning(CatalogueMessages::ValueTooLongForShortField(
            f.PropertyName, tooLong.recordId, tooLong.length, FieldStore::kMaxShortValueLength));
        return;
    case FieldStore::SaveStatus::Saved:
        break;
    }
    // SelID is refreshed from f.ID, so field() and any later save refer to the stored record.
    m_field = f;
    SelID = f.ID;
    accept();
}

void TfrmPropertyEdit::cmdFormulaClick() {
    const QString formula = SelectFormula(m_prompt, this);
    // An empty result means the picker was closed without a choice; the formula box is left as it
    // was.
    if (formula.isEmpty())
        return;
    QString text = formula;
    // The long-text link asks for a category when a picker was set; cancelling it drops the whole
    // insertion, and choosing "A01" yields the tag followed by "{A01}".
    if (formula == LongTextLinkFormula() && m_pickLongTextClass) {
        const std::optional<QString> category = m_pickLongTextClass();
        if (!category)
            return;
        text = LongTextLinkFormula() + QLatin1Char('{') + *category + QLatin1Char('}');
    }
    // A chosen formula replaces the whole box; the field picker below inserts instead.
    EditCalcStr->setPlainText(text);
    EditCalcStr->moveCursor(QTextCursor::End);
    EditCalcStr->setFocus();
}

void TfrmPropertyEdit::cmdParamClick() {
    const QString name = SelectProperty(m_prompt, CurPryList, this);
    if (name.isEmpty())
        return;
    // Inserts at the cursor, so names can be built into a formula; a public field arrives as
    // "[P_name]" because the picker returns full names.
    EditCalcStr->insertPlainText(QLatin1Char('[') + name + QLatin1Char(']'));
    EditCalcStr->setFocus();
}

void TfrmPropertyEdit::cmdOutLinkClick() {
    // A field being created is not in the list yet; it can still take a linked value.
    const QString CurDealNewPty = SelID < 1 ? EditPropertyName->text() : QString();
    std::optional<QString> setting;
    // setting is assigned only when EditLinkSet returns inside RunGuarded; otherwise it stays
    // nullopt and the formula is untouched. The current formula text is passed so the window can
    // start from an existing setting.
    RunGuarded(m_prompt, [&] {
        setting = EditLinkSet(m_dm, m_prompt, ActParTypeCode, EditCalcStr->toPlainText(), CurPryList,
                              CurDealNewPty, this);
    });
    if (!setting)
        return;
    // The confirmed setting replaces the whole formula.
    EditCalcStr->setPlainText(*setting);
    EditCalcStr->moveCursor(QTextCursor::End);
}

} // namespace tess::catalogue::ui
