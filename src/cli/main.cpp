// tessarin-cli: the headless front end. Fills templates from JSON values, lists the
// placeholders of a template, lists, produces, checks and imports on a data directory, and backs
// a data directory up or restores it. Each command is a class of its own (cli/*Command.cpp).
#include "cli/Command.h"
#include "cli/Commands.h"
#include "common/Namespaces.h"

#include <QCoreApplication>

using namespace tess::all;

namespace {

const char kMainHelp[] = R"(Usage: tessarin-cli COMMAND [OPTIONS]
       tessarin-cli --help | --version

Commands:
  fill          fill one DOCX or XLSX template from JSON values
  placeholders  list the placeholder names a template holds
  list          list the categories of a data directory, or a category's base documents and records
  produce       run a production from a data directory's database
  import        import the rows of an XLSX workbook as records of a category
  check         check the base documents of a category against its fields, or its records
  backup        save a database directory into a ZIP archive
  restore       put a database directory back from a ZIP archive

Run "tessarin-cli COMMAND --help" for the options of a command. Options take their value as
"--name value" or "--name=value"; after "--" every argument is a file name, even one that
begins with "-". Every command that works on a data directory first checks its store as the
desktop program does at start; import and restore also lock the directory against other
programs for their run.

Exit status: 0 when the command did all it was asked, 1 when it failed (the reason is printed
on stderr), 2 for wrong usage.
)";

// Looks the name up in a fixed table of eight factories by exact, case-sensitive comparison. Any
// other name, such as "List" or an empty string, yields nullptr.
std::unique_ptr<Command> makeCommand(const QString& name) {
    const std::pair<const char*, std::unique_ptr<Command> (*)()> commands[] = {
        {"fill", MakeFillCommand},     {"placeholders", MakePlaceholdersCommand},
        {"list", MakeListCommand},     {"produce", MakeProduceCommand},
        {"import", MakeImportCommand}, {"check", MakeCheckCommand},
        {"backup", MakeBackupCommand}, {"restore", MakeRestoreCommand}};
    for (const auto& [command, make] : commands)
        if (name == QLatin1String(command))
            return make();
    return nullptr;
}

// An unknown name is reported with the main help as a usage error; a known command then parses all
// its own arguments.
int dispatch(const QString& name, const QStringList& args) {
    const std::unique_ptr<Command> command = makeCommand(name);
    if (!command)
        return Usage(QStringLiteral(u"未知的命令：") + name, kMainHelp);
    return command->run(args);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarin-cli"));
    // TESS_VERSION is fixed when the program is built; --version prints it back through
    // applicationVersion.
    QCoreApplication::setApplicationVersion(QStringLiteral(TESS_VERSION));

    // Options before the command are the program's; everything from the command on is the command's.
    QStringList args = QCoreApplication::arguments().mid(1);
    bool help = false;
    // Only arguments before the command are read here. -v or --version prints the version and
    // returns at once, even after --help. -h or --help only sets a flag. Any other leading dash
    // argument, "--" included, is a usage error.
    while (!args.isEmpty() && args.first().startsWith(u'-')) {
        const QString option = args.takeFirst();
        if (option == QStringLiteral("-v") || option == QStringLiteral("--version")) {
            Out(QStringLiteral("tessarin-cli ") + QCoreApplication::applicationVersion());
            return kOk;
        }
        if (option == QStringLiteral("-h") || option == QStringLiteral("--help"))
            help = true;
        else
            return Usage(QStringLiteral(u"未知选项：") + option, kMainHelp);
    }
    // "tessarin-cli --help [COMMAND]" and "tessarin-cli help [COMMAND]".
    const bool helpWord = !args.isEmpty() && args.first() == QStringLiteral("help");
    // "help list" and "--help list" both run "list --help", and any words after the command name
    // are ignored. With no command name, the main help goes to stdout with status kOk.
    if (help || helpWord) {
        if (helpWord)
            args.removeFirst();
        if (args.isEmpty()) {
            Out(QString::fromUtf8(kMainHelp));
            return kOk;
        }
        return dispatch(args.first(), {QStringLiteral("--help")});
    }
    // With no command at all, the help goes to stderr and the status is kUsage, not kOk.
    if (args.isEmpty()) {
        Err(QString::fromUtf8(kMainHelp));
        return kUsage;
    }
    const QString command = args.takeFirst();
    return dispatch(command, args);
}
