/*
 * Edits a link setting that ties fields of the current category to fields of another category: the
 * linked category code, a key field of that category, and local/linked field pairs listed in Grid.
 * ReadyLinkSet loads an existing setting, and cmdSelClassClick chooses a new category and pairs
 * same-named fields. cmdAddClick and cmdDelClick edit the pairs, and cmdOKClick validates and
 * stores the text from GetRtnLinkSet before accepting. OutLinkTypeCode and EditParPath together
 * record the chosen category, and loadLinkedCategory sets both and refills both field combos.
 * EditLinkSet runs the whole round trip.
 */
#include "catalogue/ui/TfrmOutLinkSet.h"

#include "catalogue/CategoryStore.h"
#include "catalogue/FieldStore.h"
#include "catalogue/RecordLink.h"
#include "catalogue/ui/TfrmSelectClass.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

namespace {
QComboBox* makeList(QWidget* parent, const char* name) {
    auto* box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Shown for any name IsLinkableName rejects, whether local, linked or key field.
QString unlinkableMessage(const QString& name) {
    return QStringLiteral(u"指标名称 [") + name +
           QStringLiteral(u"] 含有 : } = ; 中的字符，外链设置无法保存它，请先修改指标名称！");
}

} // namespace

TfrmOutLinkSet::TfrmOutLinkSet(TDM& dm, UserPrompt& prompt, const QString& orderTypeCode,
                               const QStringList& curPryList, const QString& curDealNewPty, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), OrderTypeCode(orderTypeCode) {
    setObjectName(QStringLiteral("TfrmOutLinkSet"));
    setWindowTitle(QStringLiteral(u"基础资料外链"));
    resize(560, 520);

    cmdBack = MakeButton(this, "cmdBack", QStringLiteral("<"));
    cmdBack->setFixedWidth(40);
    auto* header = MakeLabel(this, QStringLiteral(u"基础资料外链"));
    header->setObjectName(QStringLiteral("lblTitle"));
    cmdOK = MakeButton(this, "cmdOK", QStringLiteral(u"确认"));

    EditParPath = new QLineEdit(this);
    EditParPath->setObjectName(QStringLiteral("EditParPath"));
    EditParPath->setReadOnly(true);
    // The path box is read-only, so a double-click is a second way into the category chooser
    // besides the button.
    OnDoubleClick(EditParPath, [this] { cmdSelClassClick(); });
    cmdSelClass = MakeButton(this, "cmdSelClass", QStringLiteral(u"选择分类"));
    cmbBaseTblField = makeList(this, "cmbBaseTblField");
    cmbBase = makeList(this, "cmbBase");
    cmlLocal = makeList(this, "cmlLocal");
    cmdAdd = MakeButton(this, "cmdAdd", QStringLiteral(u"添加对应"));
    Grid =
        MakeGrid(this, QStringLiteral("Grid"), {QStringLiteral(u"本表指标"), QStringLiteral(u"外链表指标")});
    Grid->horizontalHeader()->setStretchLastSection(true);
    Grid->setColumnWidth(0, 220);
    cmdDel = MakeButton(this, "cmdDel", QStringLiteral(u"删除对应"));

    // Local fields: public fields ("P_…") cannot take linked values.
    for (const QString& name : curPryList)
        if (!name.startsWith(QLatin1String("P_")))
            cmlLocal->addItem(name);
    // This extra name is appended after the list without the "P_" test.
    if (!curDealNewPty.isEmpty())
        cmlLocal->addItem(curDealNewPty);
    // No local field starts out chosen, so cmdAddClick demands an explicit choice.
    cmlLocal->setCurrentIndex(-1);

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdOK);

    auto* form = new QGridLayout;
    form->addWidget(MakeLabel(this, QStringLiteral(u" 指定外链分类 ")), 0, 0);
    form->addWidget(EditParPath, 0, 1);
    form->addWidget(cmdSelClass, 0, 2);
    form->addWidget(MakeLabel(this, QStringLiteral(u"基础资料表主关键字")), 1, 0);
    form->addWidget(cmbBaseTblField, 1, 1);
    form->addWidget(MakeLabel(this, QStringLiteral(u"基础资料表数据字段")), 2, 0);
    form->addWidget(cmbBase, 2, 1);
    form->addWidget(MakeLabel(this, QStringLiteral(u"本资料表外链字段")), 3, 0);
    form->addWidget(cmlLocal, 3, 1);
    form->addWidget(cmdAdd, 3, 2);

    auto* gridButtons = new QHBoxLayout;
    gridButtons->addStretch(1);
    gridButtons->addWidget(cmdDel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(form);
    layout->addWidget(Grid, 1);
    layout->addLayout(gridButtons);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmOutLinkSet::cmdOKClick);
    connect(cmdSelClass, &QPushButton::clicked, this, &TfrmOutLinkSet::cmdSelClassClick);
    connect(cmdAdd, &QPushButton::clicked, this, &TfrmOutLinkSet::cmdAddClick);
    connect(cmdDel, &QPushButton::clicked, this, &TfrmOutLinkSet::cmdDelClick);
}

void TfrmOutLinkSet::ReadyLinkSet(const QString& LinkSet) {
    const std::optional<LinkSetting> setting = ParseLinkSetting(LinkSet);
    // A text that does not parse leaves the dialog empty, as for a new setting.
    if (!setting)
        return;
    // The linked category is shown and its names offered, so that the key field can be chosen
    // again and "确认" keeps the pairs without choosing the category anew.
    loadLinkedCategory(setting->OutLinkTypeCode);
    // loadLinkedCategory clears the code when the category is not found, and this line sets it
    // back from the setting; EditParPath stays empty then, so cmdOKClick still refuses to accept.
    OutLinkTypeCode = setting->OutLinkTypeCode;
    Grid->setRowCount(0);
    // findText gives -1 when the stored key field no longer exists, leaving no key chosen. Pairs
    // are restored as stored, without IsLinkableName checks or checks that the fields still exist.
    cmbBaseTblField->setCurrentIndex(cmbBaseTblField->findText(setting->KeyField, Qt::MatchExactly));
    for (const LinkPair& pair : setting->pairs)
        appendPair(pair.local, pair.linked);
}

void TfrmOutLinkSet::loadLinkedCategory(const QString& code) {
    OutLinkTypeCode = code;
    cmbBaseTblField->clear();
    cmbBase->clear();
    EditParPath->clear();
    // An empty code leaves the path and both combos empty.
    if (code.isEmpty())
        return;
    RunGuarded(m_prompt, [&] {
        for (const CategoryRow& row : CategoryStore(m_dm).ReadAll())
            if (row.TypeCode == code)
                EditParPath->setText(code + u'|' + row.TypeName);
        for (const FieldDefinition& f : FieldStore(m_dm).Load(code)) {
            cmbBaseTblField->addItem(f.PropertyName);
            cmbBase->addItem(f.PropertyName);
        }
    });
    // A category that no longer exists is not offered as chosen.
    if (EditParPath->text().isEmpty())
        OutLinkTypeCode.clear();
    // Both lists hold the same names but start with nothing chosen, so the key field and data
    // field are picked separately.
    cmbBaseTblField->setCurrentIndex(-1);
    cmbBase->setCurrentIndex(-1);
}

void TfrmOutLinkSet::cmdSelClassClick() {
    const SelectedClass chosen = SelectClass(m_dm, m_prompt, QStringLiteral("TContractClass"),
                                             QStringLiteral(u"选择外链基础资料表"), this);
    // An empty code means the chooser closed without a choice; the current setting stays as it is.
    if (chosen.CurSelTypeCode.isEmpty())
        return;
    if (chosen.CurSelTypeCode == OrderTypeCode) {
        m_prompt.information(QStringLiteral(u"外链表与本表不能是同一个分类！"));
        return;
    }
    // The previous category's pairs are dropped before the new one loads, since they name that
    // category's fields.
    Grid->setRowCount(0);
    loadLinkedCategory(chosen.CurSelTypeCode);
    // Fields named alike in both categories are paired at once.
    for (int i = 0; i < cmlLocal->count(); ++i) {
        const QString local = cmlLocal->itemText(i);
        // Example: a local field 客户名称 that also exists in the linked category adds the row 客户名称 /
        // 客户名称; names IsLinkableName rejects are skipped without a message, unlike in cmdAddClick.
        if (cmbBase->findText(local, Qt::MatchExactly) >= 0 && IsLinkableName(local))
            appendPair(local, local);
    }
}

void TfrmOutLinkSet::appendPair(const QString& local, const QString& linked) {
    const int row = Grid->rowCount();
    Grid->insertRow(row);
    Grid->setItem(row, 0, new QTableWidgetItem(local));
    Grid->setItem(row, 1, new QTableWidgetItem(linked));
}

void TfrmOutLinkSet::cmdAddClick() {
    if (cmbBase->currentIndex() < 0) {
        m_prompt.information(QStringLiteral(u"基础资料表数据字段未指定！"));
        return;
    }
    if (cmlLocal->currentIndex() < 0) {
        m_prompt.information(QStringLiteral(u"本资料表外链字段未指定！"));
        return;
    }
    const QString local = cmlLocal->currentText();
    const QString linked = cmbBase->currentText();
    // Rows already in Grid are not compared, so adding the same pair again appends a second row.
    for (const QString& name : {local, linked}) {
        if (!IsLinkableName(name)) {
            m_prompt.information(unlinkableMessage(name));
            return;
        }
    }
    appendPair(local, linked);
}

void TfrmOutLinkSet::cmdDelClick() {
    const int row = Grid->currentRow();
    // Without a current row currentRow is -1 and nothing is removed.
    if (row >= 0 && row < Grid->rowCount())
        Grid->removeRow(row);
}

QString TfrmOutLinkSet::GetRtnLinkSet() const {
    LinkSetting setting;
    setting.OutLinkTypeCode = OutLinkTypeCode;
    // With no key chosen an empty key field is written.
    setting.KeyField = cmbBaseTblField->currentIndex() >= 0 ? cmbBaseTblField->currentText() : QString();
    for (int row = 0; row < Grid->rowCount(); ++row)
        setting.pairs.append({Grid->item(row, 0)->text(), Grid->item(row, 1)->text()});
    return BuildLinkSetting(setting);
}

void TfrmOutLinkSet::cmdOKClick() {
    // Both are checked because ReadyLinkSet can leave OutLinkTypeCode set while the path stays
    // empty.
    if (EditParPath->text().isEmpty() || OutLinkTypeCode.isEmpty()) {
        m_prompt.information(QStringLiteral(u"外链分类未指定！"));
        return;
    }
    if (cmbBaseTblField->currentIndex() < 0) {
        m_prompt.information(QStringLiteral(u"基础资料表主关键字 未指定！"));
        return;
    }
    // Only the key field is checked here; pair names are checked when added, not when restored by
    // ReadyLinkSet.
    if (!IsLinkableName(cmbBaseTblField->currentText())) {
        m_prompt.information(unlinkableMessage(cmbBaseTblField->currentText()));
        return;
    }
    m_result = GetRtnLinkSet();
    accept();
}

std::optional<QString> EditLinkSet(TDM& dm, UserPrompt& prompt, const QString& OrderTypeCode,
                                   const QString& LinkSet, const QStringList& CurPryList,
                                   const QString& CurDealNewPty, QWidget* parent) {
    // ReadyLinkSet runs before the dialog shows, so the stored setting appears at once; going back
    // returns nullopt and leaves the caller's setting as it was.
    TfrmOutLinkSet dialog(dm, prompt, OrderTypeCode, CurPryList, CurDealNewPty, parent);
    dialog.ReadyLinkSet(LinkSet);
    if (prompt.execDialog(dialog) != QDialog::Accepted)
        return std::nullopt;
    return dialog.CurOutLinkSet();
}

} // namespace tess::catalogue::ui
