/*
 * Shared plumbing for the command-line tool: output helpers, the option parser behind every
 * Command, parsers for id lists and --jobs, an input-file check and the PDF step after documents
 * are written. Command::run first parses the arguments into m_values and m_positional and only
 * then calls execute(). has(), value(), requireOptions() and refuseExtraArguments() read only what
 * parse stored. Usage errors go through usageError, which prints the message and the command's
 * help on stderr and yields kUsage.
 */
#include "cli/Command.h"

#include "common/Namespaces.h"
#include "produce/PdfConverter.h"

#include <QFileInfo>

#include <algorithm>
#include <cstdio>

namespace tess::cli {

void Out(const QString& text) {
    // Every "\r" is removed and one "\n" appended, so "a\r\nb" prints as two lines, a and b.
    // stdout is flushed each time so its lines go out at once, in step with stderr.
    const QByteArray bytes = (QString(text).remove(u'\r') + u'\n').toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

void Err(const QString& text) {
    const QByteArray bytes = (QString(text).remove(u'\r') + u'\n').toUtf8();
    // stderr is not flushed here because the C library leaves it unbuffered by default.
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

int Usage(const QString& message, const char* help) {
    Err(QStringLiteral("tessarin-cli: ") + message);
    Err(QString::fromUtf8(help));
    return kUsage;
}

Command::Command(const char* name, const char* help, std::initializer_list<OptionSpec> options)
    : m_name(QString::fromLatin1(name)), m_help(help), m_options(options) {}

int Command::run(const QStringList& args) {
    // After help or a usage error the run ends with that status, and execute() is not called.
    if (const auto status = parse(args))
        return *status;
    return execute();
}

QString Command::value(const char* name, const QString& fallback) const {
    return m_values.value(QString::fromLatin1(name), fallback);
}

std::optional<int> Command::parse(const QStringList& args) {
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Everything after "--" is positional, even an argument that begins with "-".
        if (arg == QStringLiteral("--")) {
            m_positional += args.mid(i + 1);
            break;
        }
        // Help is printed only if it comes before any bad option; an earlier unknown option
        // returns its usage error first.
        if (arg == QStringLiteral("-h") || arg == QStringLiteral("--help")) {
            Out(QString::fromUtf8(m_help));
            return kOk;
        }
        // Plain words and a lone "-" are positional.
        if (!arg.startsWith(u'-') || arg == QStringLiteral("-")) {
            m_positional << arg;
            continue;
        }
        const qsizetype equals = arg.indexOf(u'=');
        // The name skips the first two characters and stops before "=": "--out=b.zip" has equals
        // at 5, so the name is mid(2, 3), "out". A single-dash argument such as "-x" fails the
        // "--" test below and is reported whole.
        const QString name = arg.mid(2, equals < 0 ? -1 : equals - 2);
        const auto spec = std::find_if(m_options.begin(), m_options.end(),
                                       [&](const OptionSpec& o) { return QLatin1String(o.name) == name; });
        if (!arg.startsWith(QStringLiteral("--")) || spec == m_options.end())
            return usageError(QStringLiteral(u"未知选项：") + (equals < 0 ? arg : arg.left(equals)));
        // A flag is stored with an empty value, since has() tests only presence.
        if (!spec->takesValue) {
            if (equals >= 0)
                return usageError(QStringLiteral(u"选项 --%1 不带值").arg(name));
            m_values.insert(name, QString());
        } else if (equals >= 0) {
            m_values.insert(name, arg.mid(equals + 1));
        } else if (i + 1 < args.size()) {
            // The next argument is taken as the value whatever it looks like, so "--out --help"
            // stores "--help". Inserting replaces an earlier value, so the last of a repeated
            // option wins.
            m_values.insert(name, args[++i]);
        } else {
            return usageError(QStringLiteral(u"选项 --%1 缺少值").arg(name));
        }
    }
    return std::nullopt;
}

std::optional<int> Command::requireOptions(std::initializer_list<const char*> names) const {
    for (const char* name : names)
        if (!has(name))
            return usageError(QStringLiteral(u"缺少选项 --%1").arg(QString::fromLatin1(name)));
    return std::nullopt;
}

std::optional<int> Command::refuseExtraArguments(qsizetype count) const {
    // The extra argument reported is the one at index count: with count 0, "a b" reports a.
    if (m_positional.size() > count)
        return usageError(QStringLiteral(u"多余的参数：") + m_positional.at(count));
    return std::nullopt;
}

std::optional<int> Command::jobsOption(int* jobs) const {
    *jobs = 0;
    if (!has("jobs"))
        return std::nullopt;
    // "0", "257" and "4x" are refused, while "8" gives 8; *jobs keeps the converted number even
    // when the value is refused.
    bool ok = false;
    *jobs = value("jobs").toInt(&ok);
    if (!ok || *jobs < 1 || *jobs > 256)
        return usageError(QStringLiteral(u"--jobs 应为 1 到 256 之间的整数"));
    return std::nullopt;
}

std::optional<QList<qint64>> IdList(const QString& text, QString* bad) {
    QList<qint64> ids;
    // Empty parts are skipped: "3,,5" gives 3 and 5, and an empty text gives an empty list rather
    // than nullopt. Each part is trimmed before parsing, but *bad receives it untrimmed.
    for (const QString& part : text.split(u',', Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok) {
            *bad = part;
            return std::nullopt;
        }
        ids.append(id);
    }
    return ids;
}

QString JoinedIds(const QList<qint64>& ids) {
    QStringList parts;
    for (qint64 id : ids)
        parts << QString::number(id);
    return parts.join(QStringLiteral(u"、"));
}

bool CheckInputFile(const QString& path) {
    // QFileInfo follows symbolic links, so a link to a regular file passes and a link to nothing
    // counts as missing.
    const QFileInfo info(path);
    if (!info.exists()) {
        Err(QStringLiteral(u"文件不存在：") + path);
        return false;
    }
    if (!info.isFile()) {
        Err(QStringLiteral(u"不是普通文件，未读取：") + path);
        return false;
    }
    return true;
}

int ConvertWritten(const QStringList& written) {
    // With nothing written there is nothing to convert; the result is kOk and no conversion
    // starts.
    if (written.isEmpty())
        return kOk;
    const PdfConversion pdf = ConvertToPdf(written, [](int done, int total) {
        Err(QStringLiteral(u"PDF转换进度：%1/%2").arg(done).arg(total));
    });
    // Each PDF that was produced is listed even when others failed.
    for (const PdfOutput& o : pdf.outputs)
        if (o.ok)
            Out(o.pdf);
    // The step fails when conversion never started or any output failed; the converter's own error
    // is printed in place of the generic message when it has one.
    if (!pdf.started || pdf.failedCount() > 0) {
        Err(pdf.error.isEmpty() ? QStringLiteral(u"有文档未能转换为 PDF") : pdf.error);
        return kFailed;
    }
    return kOk;
}

} // namespace tess::cli
