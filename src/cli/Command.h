#pragma once

#include "common/Namespaces.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

namespace tess::cli {

// Exit statuses of tessarin-cli.
inline constexpr int kOk = 0;     // everything asked was done
inline constexpr int kFailed = 1; // something failed; the reason is on stderr
inline constexpr int kUsage = 2;  // wrong usage; the message and the help are on stderr

// A line on stdout / stderr in UTF-8. Messages shared with the desktop program end their lines
// in "\r\n" there; here the "\r" goes.
void Out(const QString& text);
void Err(const QString& text);

// Prints "tessarin-cli: " + message and the help text on stderr; returns kUsage.
int Usage(const QString& message, const char* help);

// One option of a command: "--name value" / "--name=value", or a flag "--name".
struct OptionSpec {
    const char* name;
    bool takesValue = true;
};
inline OptionSpec Flag(const char* name) {
    return {name, false};
}

// One command of tessarin-cli: its name, help text and options. run() parses the arguments and
// calls execute(). Options take their value as "--name value" or "--name=value" (a later one of
// the same name wins), "-h"/"--help" prints the help, "--" ends the options, and any other
// argument beginning with "-" is refused.
class Command {
public:
    virtual ~Command() = default;
    Command(const Command&) = delete;
    Command& operator=(const Command&) = delete;

    const QString& name() const { return m_name; }
    const char* help() const { return m_help; }
    int run(const QStringList& args);

protected:
    Command(const char* name, const char* help, std::initializer_list<OptionSpec> options);
    virtual int execute() = 0;

    bool has(const char* name) const { return m_values.contains(QString::fromLatin1(name)); }
    QString value(const char* name, const QString& fallback = QString()) const;
    const QStringList& positional() const { return m_positional; }
    // Prints the message and this command's help on stderr; returns kUsage.
    int usageError(const QString& message) const { return Usage(message, m_help); }
    // The usage error for the first of names that is not given, if any.
    std::optional<int> requireOptions(std::initializer_list<const char*> names) const;
    // The usage error for positional arguments beyond count, if any.
    std::optional<int> refuseExtraArguments(qsizetype count = 0) const;
    // --jobs: 0 when not given (one per processor core); the usage error when it is not a
    // number from 1 to 256.
    std::optional<int> jobsOption(int* jobs) const;

private:
    // nullopt when the command is to run, else the status after the help or a usage error.
    std::optional<int> parse(const QStringList& args);

    QString m_name;
    const char* m_help;
    QList<OptionSpec> m_options;
    QHash<QString, QString> m_values;
    QStringList m_positional;
};

// The ids of a comma-separated list ("3,5, 8"), or nullopt with the first part that is no
// number in *bad.
std::optional<QList<qint64>> IdList(const QString& text, QString* bad);
// "3、5、8", as the messages name ids.
QString JoinedIds(const QList<qint64>& ids);

// Whether path is a regular file to read (links followed); prints "文件不存在：…" or
// "不是普通文件，未读取：…" when not. A pipe would leave the command waiting for a writer.
bool CheckInputFile(const QString& path);

// Converts the documents written to PDF beside them with one LibreOffice process; prints each
// PDF written. kFailed when LibreOffice is missing or a document was not converted.
int ConvertWritten(const QStringList& written);

} // namespace tess::cli
