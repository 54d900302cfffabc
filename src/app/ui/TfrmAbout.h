#pragma once

#include "common/Namespaces.h"

#include <QDialog>
#include <functional>

class QLabel;

namespace tess::common {
struct Session;
} // namespace tess::common

namespace tess::app::ui {

// The about window: product name, version and the web address of the parameter row.
class TfrmAbout : public QDialog {
    Q_OBJECT
public:
    // opener hands the web address to the desktop; the address line is hidden while the
    // session has none.
    TfrmAbout(const Session& session, std::function<void(const QString&)> opener, QWidget* parent = nullptr);

    void cmdHomepageClick();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QString m_homePage;
    std::function<void(const QString&)> m_opener;
    QLabel* Label78 = nullptr;
};

} // namespace tess::app::ui
