/*
 * Edits the metadata of a base document, new or read from storage, and saves it through
 * BaseDocumentStore. The constructor only builds widgets; ReadyData must run before the dialog is
 * shown, to reset m_doc for the type code and, for a positive SelID, fill the widgets from the
 * stored row. SaveData copies the widgets onto m_doc, and only when the store reports Saved does
 * it update m_doc and SelID and accept. The copies box is limited by eventFilter and stepped by
 * changeCopies through the ＋ and － buttons.
 */
#include "catalogue/ui/TfrmEditADoc.h"

#include "catalogue/BaseDocumentStore.h"
#include "catalogue/CatalogueMessages.h"
#include "common/Namespaces.h"
#include "common/UserPrompt.h"
#include "storage/TDM.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace tess::catalogue::ui {

TfrmEditADoc::TfrmEditADoc(TDM& dm, UserPrompt& prompt, qint64 selId, const QString& actParTypeCode,
                           QWidget* parent)
    : QDialog(parent), m_dm(dm), m_prompt(prompt), SelID(selId), ActParTypeCode(actParTypeCode) {
    setObjectName(QStringLiteral("TfrmEditADoc"));
    setWindowTitle(QStringLiteral(u"新增/修改模板"));
    resize(396, 197);

    cmdBack = new QPushButton(QStringLiteral("<"), this);
    cmdBack->setObjectName(QStringLiteral("cmdBack"));
    cmdBack->setFixedWidth(40);
    auto* header = new QLabel(QStringLiteral(u"新增/修改底版"), this);
    header->setObjectName(QStringLiteral("lblTitle"));
    cmdSave = new QPushButton(QStringLiteral(u"保存"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));

    EditDocTitle = new QLineEdit(this);
    EditDocTitle->setObjectName(QStringLiteral("EditDocTitle"));
    EditDocTitle->setMaxLength(150);
    cmbDocType = new QComboBox(this);
    cmbDocType->setObjectName(QStringLiteral("cmbDocType"));
    // Index 0 is DocX and 1 is XlsX; ReadyData and SaveData both rely on this order.
    cmbDocType->addItems({QStringLiteral(u"Word文档DocX"), QStringLiteral(u"Excel文档XlsX")});
    cmbDefaultSelect = new QComboBox(this);
    cmbDefaultSelect->setObjectName(QStringLiteral("cmbDefaultSelect"));
    // The index is stored as DefaultSelect: 0 preselects the document, 1 does not.
    cmbDefaultSelect->addItems(
        {QStringLiteral(u"生成文书时默认选中"), QStringLiteral(u"本文书时默认不生成")});
    EditPrintCopys = new QLineEdit(QStringLiteral("1"), this);
    EditPrintCopys->setObjectName(QStringLiteral("EditPrintCopys"));
    // The dialog filters this box's key presses itself in eventFilter.
    EditPrintCopys->installEventFilter(this);
    cmdPlus = new QPushButton(QStringLiteral(u"＋"), this);
    cmdPlus->setObjectName(QStringLiteral("cmdPlus"));
    cmdMinus = new QPushButton(QStringLiteral(u"－"), this);
    cmdMinus->setObjectName(QStringLiteral("cmdMinus"));

    auto* bar = new QHBoxLayout;
    bar->addWidget(cmdBack);
    bar->addWidget(header, 1, Qt::AlignCenter);
    bar->addWidget(cmdSave);
    auto* copiesRow = new QHBoxLayout;
    copiesRow->addWidget(EditPrintCopys, 1);
    copiesRow->addWidget(cmdPlus);
    copiesRow->addWidget(cmdMinus);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral(u"底版命名"), EditDocTitle);
    form->addRow(QStringLiteral(u"底版类型"), cmbDocType);
    form->addRow(QStringLiteral(u"默认选中"), cmbDefaultSelect);
    form->addRow(QStringLiteral(u"打印份数"), copiesRow);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addLayout(form);
    layout->addStretch(1);

    connect(cmdBack, &QPushButton::clicked, this, &QDialog::reject);
    connect(cmdSave, &QPushButton::clicked, this, &TfrmEditADoc::SaveData);
    connect(cmdPlus, &QPushButton::clicked, this, [this] { changeCopies(+1); });
    connect(cmdMinus, &QPushButton::clicked, this, [this] { changeCopies(-1); });
}

bool TfrmEditADoc::eventFilter(QObject* watched, QEvent* event) {
    // The copies box takes digits and Backspace only.
    if (watched == EditPrintCopys && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const QString text = key->text();
        // Only ASCII digits pass, so full-width digits typed through an input method are dropped
        // like letters; returning true swallows the key, while Backspace, Left, Right, Tab and
        // Backtab reach the default handling.
        const bool digit = text.size() == 1 && text.at(0).isDigit() && text.at(0).unicode() < 128;
        const bool navigation = key->key() == Qt::Key_Left || key->key() == Qt::Key_Right ||
                                key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab;
        if (!digit && key->key() != Qt::Key_Backspace && !navigation)
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TfrmEditADoc::changeCopies(int delta) {
    const int copies = EditPrintCopys->text().toInt();
    // The floor is 1 when decreasing and 0 when increasing. Example: "5" minus gives 4, empty text
    // (toInt gives 0) plus gives 1, "0" minus gives max(1, -1) = 1, and "1" minus returns early
    // unchanged.
    if (delta < 0 && EditPrintCopys->text() == QLatin1String("1"))
        return;
    EditPrintCopys->setText(QString::number(qMax(delta < 0 ? 1 : 0, copies + delta)));
}

void TfrmEditADoc::ReadyData() {
    // m_doc is reset first so a non-positive or unknown SelID still leaves a new document for
    // ActParTypeCode; the widgets then keep their constructor defaults.
    m_doc = BaseDocument();
    m_doc.MainTypeCode = ActParTypeCode;
    if (SelID <= 0)
        return;
    const std::optional<BaseDocument> stored = BaseDocumentStore(m_dm, QString()).LoadOne(SelID);
    if (!stored)
        return;
    m_doc = *stored;
    EditDocTitle->setText(m_doc.DocTitle);
    // Any stored type other than kDocTypeXlsx shows as DocX, and any DefaultSelect other than 1 as
    // preselected.
    cmbDocType->setCurrentIndex(m_doc.DocType == kDocTypeXlsx ? 1 : 0);
    cmbDefaultSelect->setCurrentIndex(m_doc.DefaultSelect == 1 ? 1 : 0);
    EditPrintCopys->setText(QString::number(m_doc.PrintCopys));
}

void TfrmEditADoc::SaveData() {
    // Copying m_doc keeps the stored fields the dialog does not show; the title is taken
    // untrimmed.
    BaseDocument doc = m_doc;
    doc.ID = SelID;
    doc.MainTypeCode = ActParTypeCode;
    doc.DocTitle = EditDocTitle->text();
    doc.DocType = DocumentTypeOf(cmbDocType->currentIndex());
    doc.DefaultSelect = cmbDefaultSelect->currentIndex();
    const QString copies = EditPrintCopys->text().trimmed();
    // An empty box counts as one copy, while "0" is stored as 0.
    doc.PrintCopys = copies.isEmpty() ? 1 : copies.toInt();
    switch (BaseDocumentStore(m_dm, QString()).Save(doc)) {
    case BaseDocumentStore::SaveStatus::BadTitle:
        m_prompt.warning(CatalogueMessages::BadDocTitle());
        return;
    case BaseDocumentStore::SaveStatus::EmptyTitle:
        // Both failure cases keep the dialog open with m_doc and SelID unchanged.
        m_prompt.warning(CatalogueMessages::EmptyFieldName());
        return;
    case BaseDocumentStore::SaveStatus::Saved:
        break;
    }
    m_doc = doc;
    // SelID takes doc.ID after the save, so whatever ID Save leaves in doc is the one the dialog
    // holds from now on.
    SelID = doc.ID;
    accept();
}

} // namespace tess::catalogue::ui
