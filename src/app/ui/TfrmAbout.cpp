/*
 * Builds the about dialog: a header whose back button and title label both close it through
 * reject(), centred lines for name, version and edition, and a homepage button. The button shows
 * only when the session has a web address and passes that address to the supplied opener. Each
 * time it is shown, the dialog centres itself on its screen.
 */
#include "app/ui/TfrmAbout.h"

#include "common/Namespaces.h"
#include "common/Session.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace tess::app::ui {

// The homepage address is copied when the dialog is built; a later change to the session does not
// reach an open dialog.
TfrmAbout::TfrmAbout(const Session& session, std::function<void(const QString&)> opener, QWidget* parent)
    : QDialog(parent), m_homePage(session.HomePage), m_opener(std::move(opener)) {
    setObjectName(QStringLiteral("TfrmAbout"));
    setWindowTitle(QStringLiteral(u"关于Tessarin"));

    auto* back = new QPushButton(QStringLiteral(u" 〈"), this);
    back->setObjectName(QStringLiteral("Text2"));
    back->setFlat(true);
    connect(back, &QPushButton::clicked, this, &QDialog::reject);
    Label78 = new QLabel(QStringLiteral(u"关于Tessarin生成"), this);
    Label78->setObjectName(QStringLiteral("Label78"));
    Label78->setCursor(Qt::PointingHandCursor);
    // The filter lets a click on the title close the dialog, like the back button.
    Label78->installEventFilter(this);
    auto* header = new QHBoxLayout;
    header->addWidget(back);
    header->addWidget(Label78, 1);

    // Every line spans the window's width and centres its text, so it stays centred on resizing.
    const auto centred = [this](const char* name, const QString& text) {
        auto* label = new QLabel(text, this);
        label->setObjectName(QString::fromLatin1(name));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
        return label;
    };
    auto* name = centred("Text11", QStringLiteral("Tessarin"));
    QFont big = name->font();
    // 1.8 times the inherited size: a 10-point font becomes 18 points.
    big.setPointSizeF(big.pointSizeF() * 1.8);
    big.setBold(true);
    name->setFont(big);
    auto* version = centred("TextVer", QStringLiteral("V ") + session.ClientVer);
    auto* notice = centred("Text1", QStringLiteral(u"合同文档填写与生成软件，数据只保存在本机。"));
    auto* homepage = new QPushButton(QStringLiteral(u"官方网站：") + m_homePage, this);
    homepage->setObjectName(QStringLiteral("cmdHomepage"));
    homepage->setFlat(true);
    homepage->setCursor(Qt::PointingHandCursor);
    homepage->setVisible(!m_homePage.isEmpty());
    connect(homepage, &QPushButton::clicked, this, &TfrmAbout::cmdHomepageClick);
    auto* edition = centred("Text3", QStringLiteral(u"LINUX专版"));

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(header);
    layout->addSpacing(16);
    layout->addWidget(name);
    layout->addWidget(version);
    layout->addSpacing(12);
    layout->addWidget(notice);
    // Centred, the button keeps its natural width instead of spanning the dialog.
    layout->addWidget(homepage, 0, Qt::AlignHCenter);
    layout->addWidget(edition);
    layout->addStretch();
    resize(420, 300);
}

// Centring waits until the base class has shown the dialog, so rect() has its final size; screen()
// may be null, and then the dialog stays where it was placed.
void TfrmAbout::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (QScreen* s = screen())
        move(s->availableGeometry().center() - rect().center());
}

bool TfrmAbout::eventFilter(QObject* watched, QEvent* event) {
    // Acting on the release, not the press, gives the label the same timing as a button click.
    if (watched == Label78 && event->type() == QEvent::MouseButtonRelease) {
        reject();
        return true;
    }
    // Every other event, and every other watched object, goes to the default handling.
    return QDialog::eventFilter(watched, event);
}

void TfrmAbout::cmdHomepageClick() {
    // Without an address or an opener, the click does nothing.
    if (!m_homePage.isEmpty() && m_opener)
        m_opener(m_homePage);
}

} // namespace tess::app::ui
