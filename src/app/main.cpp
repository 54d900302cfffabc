// Program entry: the main window, the session and the event loop.
#include "app/Startup.h"
#include "app/ui/TfrmMain.h"
#include "app/ui/ToolbarIcons.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "common/ui/QtUserPrompt.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include <cstdio>
#include <optional>

using namespace tess::all;

namespace {

const char kHelp[] = R"(Usage: tessarin [--help | --version]

Tessarin produces filled-in contract documents from Word and Excel base documents. It keeps its
data in ~/MerrowLinuxV5Data/ (or the directory TESSARIN_DATA_DIR names) and the clerk's remembered
choices in ~/.config/tessarin/. The toolkit's own options (-platform NAME, -style NAME, ...) are
accepted as well. For work without a display see tessarin-cli(1).

Exit status: 0 when the program was closed, 1 when it ended because the data could not be
opened or the login password was wrong, 2 for wrong usage.
)";

void print(std::FILE* stream, const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
}

// Answers --help and --version before a display is needed; an exit status when the program
// should end at once, std::nullopt when the window is to start.
std::optional<int> handleArguments(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    // The toolkit takes "-platform offscreen" and the like itself: they are known here, so that
    // only a real mistake is refused.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    for (const char* name : {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry",
                             "qwindowicon", "qwindowtitle", "display", "geometry", "title", "name", "style",
                             "stylesheet", "session", "qmljsdebugger", "visual"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value")));
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"})
        parser.addOption(QCommandLineOption(QString::fromLatin1(name)));
    if (!parser.parse(args)) {
        print(stderr, QStringLiteral("tessarin: %1\n%2").arg(parser.errorText(), QString::fromUtf8(kHelp)));
        return 2;
    }
    if (parser.isSet(help)) {
        print(stdout, QString::fromUtf8(kHelp));
        return 0;
    }
    if (parser.isSet(version)) {
        print(stdout, QStringLiteral("Tessarin " TESS_VERSION "\n"));
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        print(stderr, QStringLiteral("tessarin: unexpected argument %1\n%2")
                          .arg(parser.positionalArguments().first(), QString::fromUtf8(kHelp)));
        return 2;
    }
    return std::nullopt;
}

// The display platform the toolkit will try: "-platform NAME", else QT_QPA_PLATFORM (a list
// separated by ";" is tried in order), else the desktop's default.
QStringList platformCandidates(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (qstrcmp(argv[i], "-platform") == 0 || qstrcmp(argv[i], "--platform") == 0)
            return {QString::fromLocal8Bit(argv[i + 1])};
    }
    const QString chosen = qEnvironmentVariable("QT_QPA_PLATFORM");
    return chosen.isEmpty() ? QStringList{QString()} : chosen.split(u';', Qt::SkipEmptyParts);
}

// Whether one of the platforms can open a window. Without this check the toolkit ends the
// process with an abort and a message in English when there is no display at all.
bool displayAvailable(const QStringList& platforms) {
    const bool x11 = !qEnvironmentVariableIsEmpty("DISPLAY");
    const bool wayland = !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
    for (QString name : platforms) {
        name = name.section(u':', 0, 0); // "offscreen:configfile=…"
        const bool usable = name.isEmpty()                               ? x11 || wayland
                            : name == QStringLiteral("xcb")              ? x11
                            : name.startsWith(QStringLiteral("wayland")) ? wayland
                                                                         : true; // offscreen, vnc, eglfs, …
        if (usable)
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv) {
    if (const auto status = handleArguments(argc, argv))
        return *status;
    if (!displayAvailable(platformCandidates(argc, argv))) {
        print(stderr, QStringLiteral(
                          u"无法启动 Tessarin：没有可用的图形显示（DISPLAY 与 WAYLAND_DISPLAY 均未设置）。\n"
                          u"请在桌面环境中启动；不带图形界面的工作请使用 tessarin-cli。\n"));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessarin"));
    QApplication::setApplicationDisplayName(QStringLiteral("Tessarin"));
    QApplication::setApplicationVersion(QStringLiteral(TESS_VERSION));
    // Ties the windows to the desktop entry (task bar grouping, icon under Wayland).
    QGuiApplication::setDesktopFileName(QStringLiteral("org.tessarin.Tessarin"));
    QApplication::setWindowIcon(ProgramIcon());
    // The standard buttons and dialogs of the toolkit speak Chinese like the rest of the program.
    QTranslator qtTranslator;
    if (qtTranslator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTranslator);

    Session session;
    Session::setCurrent(&session);
    QtUserPrompt prompt;
    TfrmMain window(session, prompt, ShippedFilesDir(QCoreApplication::applicationDirPath()));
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
