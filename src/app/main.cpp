// Program entry: the main window, the session and the event loop.
#include "app/ui/TfrmMain.h"
#include "common/Session.h"
#include "common/ui/QtUserPrompt.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessarin"));
    // The standard buttons and dialogs of the toolkit speak Chinese like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    Session session;
    Session::setCurrent(&session);
    QtUserPrompt prompt;
    TfrmMain window(session, prompt, QCoreApplication::applicationDirPath());
    prompt.setParent(&window);
    int status = 0;
    QObject::connect(&window, &TfrmMain::quitRequested, &app, [&](int code) {
        status = code;
        window.hide();
        QCoreApplication::exit(code);
    });
    window.show();
    const int loop = QApplication::exec();
    Session::setCurrent(nullptr);
    return status != 0 ? status : loop;
}
