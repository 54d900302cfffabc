/*
 * Builds the settings dialog with its three fields filled from the session, checks and stores the
 * edited values through SaveParaSet, and copies them into the session only after that write
 * succeeds. The dialog is re-centred on its screen every time it is shown.
 */
#include "app/ui/TfrmParaSet.h"

#include "app/ParaSettings.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/UserPrompt.h"
#include "common/ui/WidgetHelpers.h"
#include "storage/Database.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tess::app::ui {

TfrmParaSet::TfrmParaSet(TDM& dm, Session& session, UserPrompt& prompt, QWidget* parent)
    : QDialog(parent), m_dm(dm), m_session(session), m_prompt(prompt) {
    setObjectName(QStringLiteral("TfrmParaSet"));
    setWindowTitle(QStringLiteral(u"基本参数设置"));

    EditSoftName = new QLineEdit(m_session.SoftName, this);
    EditSoftName->setObjectName(QStringLiteral("EditSoftName"));
    // The display name is capped at 150 characters as it is typed.
    EditSoftName->setMaxLength(150);
    cmbMoneyUnit = new QComboBox(this);
    cmbMoneyUnit->setObjectName(QStringLiteral("cmbMoneyUnit"));
    // The combo is editable with NoInsert, so a unit typed by hand becomes currentText without
    // being added to the list, and setCurrentText below shows a stored unit even when it is none
    // of the three entries.
    cmbMoneyUnit->setEditable(true);
    cmbMoneyUnit->setInsertPolicy(QComboBox::NoInsert);
    cmbMoneyUnit->addItems({QStringLiteral(u"圆"), QStringLiteral(u"元"), QStringLiteral("RMB")});
    cmbMoneyUnit->setCurrentText(m_session.MoneyUnit);
    EditHomePage = new QLineEdit(m_session.HomePage, this);
    EditHomePage->setObjectName(QStringLiteral("EditHomePage"));
    EditHomePage->setPlaceholderText(QStringLiteral("https://"));

    auto* form = new QFormLayout;
    // Each label is made the buddy of its field, so activating the label moves the focus to the
    // field.
    const auto addRow = [&](const char* name, const QString& text, QWidget* field) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setBuddy(field);
        form->addRow(label, field);
    };
    addRow("Label3", QStringLiteral(u"软件显示名称"), EditSoftName);
    addRow("Label1", QStringLiteral(u"金额大写单位"), cmbMoneyUnit);
    addRow("LabelHomePage", QStringLiteral(u"官方网站地址"), EditHomePage);

    QPushButton* save = MakeButton(this, "TextSave", QStringLiteral(u"保存"));
    save->setDefault(true);
    QPushButton* close = MakeButton(this, "TextCLose", QStringLiteral(u"关闭"));
    connect(save, &QPushButton::clicked, this, &TfrmParaSet::TextSaveClick);
    connect(close, &QPushButton::clicked, this, &TfrmParaSet::TextCLoseClick);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(MakeButtonRow({save, close}));
    // The width is fixed at 460 and the height follows the layout's own size hint.
    resize(460, sizeHint().height());
}

// The base class runs first, then the dialog is moved so its centre lies on the centre of the
// available screen area. For example, a 1920x1040 area has centre (960,520) and a 460x150 dialog
// has rect centre (229,74), so the top-left corner goes to (731,446).
void TfrmParaSet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

// Only the address is trimmed. The address is checked before anything is written, and the session
// changes only after SaveParaSet returns. A rejected address or a DbError therefore leaves both
// the stored row and the session as they were.
bool TfrmParaSet::SaveData() {
    ParaSetValues values;
    values.SoftName = EditSoftName->text();
    values.MoneyUnit = cmbMoneyUnit->currentText();
    values.HomePage = EditHomePage->text().trimmed();
    if (!IsAcceptableHomePage(values.HomePage)) {
        m_prompt.information(
            QStringLiteral(u"官方网站地址须以 http:// 或 https:// 开头，例如 https://www.example.com"));
        EditHomePage->setFocus();
        return false;
    }
    try {
        SaveParaSet(m_dm, values);
    } catch (const DbError& e) {
        m_prompt.warning(QStringLiteral(u"存储数据发生错误！\r\n错误原因：") + e.message());
        return false;
    }
    m_session.SoftName = values.SoftName;
    m_session.MoneyUnit = values.MoneyUnit;
    m_session.HomePage = values.HomePage;
    return true;
}

// The dialog stays open when saving fails, so the user can correct the value.
void TfrmParaSet::TextSaveClick() {
    if (SaveData())
        accept();
}

void TfrmParaSet::TextCLoseClick() {
    reject();
}

} // namespace tess::app::ui
