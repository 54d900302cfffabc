// tessarin-cli: the headless front end. Fills templates from JSON values, lists the
// placeholders of a template, and runs a production run from a data directory.
#include "app/Backup.h"
#include "convert/TextHelpers.h"
#include "produce/DocumentError.h"
#include "produce/DocumentFiller.h"
#include "produce/OoxmlPackage.h"
#include "produce/Placeholders.h"
#include "produce/ProductionEngine.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMap>
#include <QTextStream>

#include <cstdio>
#include <optional>

namespace {

constexpr int kOk = 0;
constexpr int kFailed = 1;
constexpr int kUsage = 2;

void out(const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
}

void err(const QString& text) {
    const QByteArray bytes = (text + QLatin1Char('\n')).toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stderr);
}

const char kMainHelp[] = R"(Usage: tessarin-cli COMMAND [OPTIONS]

Commands:
  fill          fill one DOCX or XLSX template from JSON values
  placeholders  list the placeholder names a template holds
  produce       run a production from a data directory's database
  backup        save a database directory into a ZIP archive
  restore       put a database directory back from a ZIP archive

Run "tessarin-cli COMMAND --help" for the options of a command.
)";

const char kFillHelp[] = R"(Usage:
  tessarin-cli fill TEMPLATE --values VALUES.json --out OUTPUT
  tessarin-cli fill TEMPLATE --records RECORDS.jsonl --out-dir DIR [--name-field NAME]

Fills a DOCX or XLSX template. VALUES.json is one JSON object {"field name": "value", ...};
each key fills the placeholder "[<key>]", an empty value becomes one space, and placeholders
without a key stay as they are. With --records, every non-empty line of RECORDS.jsonl is such an
object and gives one output in DIR (created when missing), named by the value of the field
NAME (or the line number when there is none) plus "_" and the template's file name; equal
names are numbered: A_t.docx, A_t (2).docx, A_t (3).docx. Numbers and booleans are written
exactly as the JSON text shows them; null is empty.

Exit status: 0 when every output was written, 1 when one failed (the error is printed on
stderr), 2 for wrong usage.
)";

const char kPlaceholdersHelp[] = R"(Usage: tessarin-cli placeholders TEMPLATE

Prints the field names of the placeholders "[<name>]" that a DOCX or XLSX template holds,
one per line in order of first appearance: body, tables, text boxes, headers and footers of a
DOCX (placeholders split over runs are repaired first), shared strings and cells of an XLSX.
)";

const char kProduceHelp[] =
    R"(Usage: tessarin-cli produce --data-dir DIR --category CODE [--records all|ID,ID...]
                           [--prefix FIELD[,FIELD2]] [--documents default|all|ID,ID...] --out DIR

Runs a production exactly as the production window does: for every record and chosen base
document of the category it writes prefix + "_" + title + ".docx"/".xlsx" into the output
directory. DIR is the database directory holding ZYDB.db and ModelFiles/ (or a data directory
with such a DB/ inside).
  --records    the record ids, or "all" records of the category (the default)
  --prefix     one or two field names whose values, in field order, prefix the output names
  --documents  "default": the base documents chosen by default (the default); "all"; or ids
Outputs whose names come out equal within the run are numbered: _t.docx, _t (2).docx, ...
Prints each written file; failures are printed on stderr and give exit status 1.
)";

const char kBackupHelp[] = R"(Usage: tessarin-cli backup --data-dir DIR --out FILE.ZIP

Saves the database directory DIR (the one holding ZYDB.db, ModelFiles/, AreaSF.txt; or a data
directory with such a DB/ inside) into FILE.ZIP, as the menu entry "数据库备份" does. The
database enters as a consistent snapshot, so the program may keep running; the archive is
written beside FILE.ZIP, read back and checked, and only then renamed into place, so a failed
backup never leaves a partial file nor replaces an earlier one.

Exit status: 0 when the archive was written, 1 when the backup failed (the reason is printed
on stderr), 2 for wrong usage.
)";

const char kRestoreHelp[] = R"(Usage: tessarin-cli restore --data-dir DIR FILE.ZIP

Puts the database directory DIR (or the DB/ of a data directory) back from a backup archive,
as the menu entry "数据库还原" does. The whole archive is unpacked and checked beside DIR first
(backup marker, size limits, the database's integrity and tables); entries with absolute paths,
".." or database journal files are never written. Only then is DIR swapped for the restored
directory; the previous one is kept as DIR.before-restore-<date-time> and printed on stdout.
Close the desktop program before restoring.

Exit status: 0 when the directory was restored, 1 when the archive was refused or the restore
failed (the reason is printed on stderr; DIR is then unchanged), 2 for wrong usage.
)";

// Options of one command: "--name value" or "--name=value", plus positional arguments.
struct Args {
    QMap<QString, QString> options;
    QStringList positional;
    bool help = false;
    QString error;
};

Args parse(const QStringList& list, const QStringList& known) {
    Args args;
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QString& a = list.at(i);
        if (a == QStringLiteral("--help") || a == QStringLiteral("-h")) {
            args.help = true;
            continue;
        }
        if (a.startsWith(QStringLiteral("--"))) {
            QString name = a.mid(2), value;
            const qsizetype eq = name.indexOf(QLatin1Char('='));
            if (eq >= 0) {
                value = name.mid(eq + 1);
                name = name.left(eq);
            } else if (i + 1 < list.size()) {
                value = list.at(++i);
            } else {
                args.error = QStringLiteral("option --%1 needs a value").arg(name);
                return args;
            }
            if (!known.contains(name)) {
                args.error = QStringLiteral("unknown option --%1").arg(name);
                return args;
            }
            args.options.insert(name, value);
            continue;
        }
        args.positional.append(a);
    }
    return args;
}

int usage(const QString& message, const char* help) {
    err(QStringLiteral("tessarin-cli: ") + message);
    err(QString::fromUtf8(help));
    return kUsage;
}

// One JSON object as read, with the text of every member whose value is a number: numbers
// are written as the JSON text shows them, never through a double and back.
struct JsonValues {
    QJsonObject object;
    QHash<QString, QString> numberTexts;
};

// The texts of the numbers among the members of the top-level object of json, which the JSON
// parser has accepted; a later member of the same name replaces an earlier one.
QHash<QString, QString> numberTexts(const QByteArray& json) {
    QHash<QString, QString> texts;
    const char* p = json.constData();
    const char* const end = p + json.size();
    const auto skipSpace = [&] {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    };
    const auto skipString = [&] { // from the opening quote to after the closing one
        for (++p; p < end && *p != '"'; ++p) {
            if (*p == '\\')
                ++p;
        }
        ++p;
    };
    const auto isNumberChar = [](char c) {
        return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
    };
    if (json.startsWith("\xEF\xBB\xBF"))
        p += 3;
    skipSpace();
    if (p >= end || *p != '{')
        return texts;
    ++p;
    while (true) {
        skipSpace();
        if (p >= end || *p != '"')
            break;
        const char* keyStart = p;
        skipString();
        // The name decoded exactly as the parser decodes it.
        const QByteArray keyToken = '[' + QByteArray(keyStart, p - keyStart) + ']';
        const QString key = QJsonDocument::fromJson(keyToken).array().at(0).toString();
        skipSpace();
        ++p; // ':'
        skipSpace();
        if (p < end && (*p == '-' || (*p >= '0' && *p <= '9'))) {
            const char* start = p;
            while (p < end && isNumberChar(*p))
                ++p;
            texts.insert(key, QString::fromLatin1(start, p - start));
        } else {
            texts.remove(key);
            // Any other value, up to the comma or brace that ends it.
            for (int depth = 0; p < end;) {
                if (*p == '"') {
                    skipString();
                    continue;
                }
                if (depth == 0 && (*p == ',' || *p == '}'))
                    break;
                if (*p == '{' || *p == '[')
                    ++depth;
                else if (*p == '}' || *p == ']')
                    --depth;
                ++p;
            }
        }
        skipSpace();
        if (p < end && *p == ',') {
            ++p;
            continue;
        }
        break;
    }
    return texts;
}

QString jsonText(const JsonValues& values, const QString& key) {
    const QJsonValue v = values.object.value(key);
    switch (v.type()) {
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double: {
        const QString text = values.numberTexts.value(key);
        if (!text.isEmpty() && text.toDouble() == v.toDouble())
            return text;
        return QString::number(v.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Array:
    case QJsonValue::Object:
        return QString::fromUtf8(QJsonDocument::fromVariant(v.toVariant()).toJson(QJsonDocument::Compact));
    default:
        return QString();
    }
}

ReplacementList pairsFrom(const JsonValues& values) {
    QStringList names, texts;
    for (auto it = values.object.begin(); it != values.object.end(); ++it) {
        names.append(it.key());
        texts.append(jsonText(values, it.key()));
    }
    return PlaceholderValues(names, texts);
}

std::optional<JsonValues> readObject(const QByteArray& bytes, QString* why) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError) {
        *why = error.errorString();
        return std::nullopt;
    }
    if (!doc.isObject()) {
        *why = QStringLiteral("not a JSON object");
        return std::nullopt;
    }
    return JsonValues{doc.object(), numberTexts(bytes)};
}

int fillCommand(const QStringList& list) {
    const Args args = parse(list, {QStringLiteral("values"), QStringLiteral("out"), QStringLiteral("records"),
                                   QStringLiteral("out-dir"), QStringLiteral("name-field")});
    if (args.help) {
        out(QString::fromUtf8(kFillHelp));
        return kOk;
    }
    if (!args.error.isEmpty())
        return usage(args.error, kFillHelp);
    if (args.positional.size() != 1)
        return usage(QStringLiteral("fill needs exactly one TEMPLATE"), kFillHelp);
    const QString templ = args.positional.first();
    const bool single = args.options.contains(QStringLiteral("values"));
    const bool many = args.options.contains(QStringLiteral("records"));
    if (single == many)
        return usage(QStringLiteral("give either --values or --records"), kFillHelp);

    DocumentFiller filler;
    if (single) {
        if (!args.options.contains(QStringLiteral("out")))
            return usage(QStringLiteral("--values needs --out"), kFillHelp);
        QFile file(args.options.value(QStringLiteral("values")));
        if (!file.open(QIODevice::ReadOnly)) {
            err(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
            return kFailed;
        }
        QString why;
        const auto object = readObject(file.readAll(), &why);
        if (!object) {
            err(QStringLiteral("%1: %2").arg(file.fileName(), why));
            return kFailed;
        }
        const QString error =
            filler.Fill(templ, args.options.value(QStringLiteral("out")), pairsFrom(*object));
        if (!error.isEmpty()) {
            err(error);
            return kFailed;
        }
        return kOk;
    }

    if (!args.options.contains(QStringLiteral("out-dir")))
        return usage(QStringLiteral("--records needs --out-dir"), kFillHelp);
    const QString outDir = args.options.value(QStringLiteral("out-dir"));
    const QString nameField = args.options.value(QStringLiteral("name-field"));
    QFile file(args.options.value(QStringLiteral("records")));
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return kFailed;
    }
    if (!QDir().mkpath(outDir)) {
        err(QStringLiteral("cannot create %1").arg(outDir));
        return kFailed;
    }
    const QString base = QFileInfo(templ).fileName();
    QSet<QString> written; // equal names within one run are told apart, as in a production run
    int status = kOk;
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        QString why;
        const auto object = readObject(line, &why);
        if (!object) {
            err(QStringLiteral("%1 line %2: %3").arg(file.fileName()).arg(lineNumber).arg(why));
            status = kFailed;
            continue;
        }
        QString name = nameField.isEmpty() ? QString() : SafeFileName(jsonText(*object, nameField));
        if (name.isEmpty())
            name = QString::number(lineNumber);
        const QString fileName = ProductionEngine::UniqueOutputName(name + QLatin1Char('_') + base, written);
        const QString target = QDir(outDir).filePath(fileName);
        const QString error = filler.Fill(templ, target, pairsFrom(*object));
        if (!error.isEmpty()) {
            err(QStringLiteral("line %1: %2").arg(lineNumber).arg(error));
            status = kFailed;
        } else {
            written.insert(fileName);
            out(target);
        }
    }
    return status;
}

int placeholdersCommand(const QStringList& list) {
    const Args args = parse(list, {});
    if (args.help) {
        out(QString::fromUtf8(kPlaceholdersHelp));
        return kOk;
    }
    if (!args.error.isEmpty())
        return usage(args.error, kPlaceholdersHelp);
    if (args.positional.size() != 1)
        return usage(QStringLiteral("placeholders needs exactly one TEMPLATE"), kPlaceholdersHelp);
    const QString templ = args.positional.first();
    if (!QFileInfo(templ).isFile()) {
        err(QStringLiteral(u"文件不存在: ") + templ);
        return kFailed;
    }
    try {
        DocumentFiller filler;
        const auto package = filler.Template(templ);
        QStringList names;
        if (package->find("word/document.xml")) {
            TDocXProcessor p;
            p.OpenDocX(package, templ);
            names = p.PlaceholderNames();
        } else if (package->find("xl/workbook.xml")) {
            TXLSXProcessor p;
            p.OpenXLSX(package, templ);
            names = p.PlaceholderNames();
        } else {
            // Neither a Word document nor a workbook: saying nothing would read as "no fields".
            err(QStringLiteral(u"无法打开文件: 缺少 word/document.xml 或 xl/workbook.xml"));
            return kFailed;
        }
        for (const QString& n : names)
            out(n);
        return kOk;
    } catch (const DocumentError& e) {
        err(QStringLiteral(u"无法打开文件: ") + e.message());
        return kFailed;
    }
}

int produceCommand(const QStringList& list) {
    const Args args =
        parse(list, {QStringLiteral("data-dir"), QStringLiteral("category"), QStringLiteral("records"),
                     QStringLiteral("prefix"), QStringLiteral("documents"), QStringLiteral("out")});
    if (args.help) {
        out(QString::fromUtf8(kProduceHelp));
        return kOk;
    }
    if (!args.error.isEmpty())
        return usage(args.error, kProduceHelp);
    if (!args.positional.isEmpty())
        return usage(QStringLiteral("unexpected argument %1").arg(args.positional.first()), kProduceHelp);
    for (const char* required : {"data-dir", "category", "out"}) {
        if (!args.options.contains(QString::fromLatin1(required)))
            return usage(QStringLiteral("--%1 is required").arg(QString::fromLatin1(required)), kProduceHelp);
    }

    QString dbPath = QDir(args.options.value(QStringLiteral("data-dir"))).absolutePath() + QLatin1Char('/');
    if (!QFileInfo::exists(dbPath + QStringLiteral("ZYDB.db")) &&
        QFileInfo::exists(dbPath + QStringLiteral("DB/ZYDB.db")))
        dbPath += QStringLiteral("DB/");
    if (!QFileInfo::exists(dbPath + QStringLiteral("ZYDB.db"))) {
        err(QStringLiteral("no ZYDB.db in %1").arg(args.options.value(QStringLiteral("data-dir"))));
        return kFailed;
    }
    const QString category = args.options.value(QStringLiteral("category"));

    try {
        TDM dm(dbPath);
        ProductionEngine engine(dm, dbPath);
        ProductionRequest request;
        request.TypeCode = category;
        request.OutputDir = args.options.value(QStringLiteral("out"));

        const QString recordSpec = args.options.value(QStringLiteral("records"), QStringLiteral("all"));
        if (recordSpec == QStringLiteral("all")) {
            Statement st = dm.db().prepare(
                QStringLiteral("SELECT ID FROM TContractMain WHERE MainTypeCode = ? ORDER BY ID"));
            st.bind(1, category);
            while (st.step())
                request.RecordIds.append(st.integer(0));
        } else {
            for (const QString& part : recordSpec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 id = part.trimmed().toLongLong(&ok);
                if (!ok)
                    return usage(QStringLiteral("not a record id: %1").arg(part), kProduceHelp);
                request.RecordIds.append(id);
            }
        }

        const QStringList prefix = args.options.value(QStringLiteral("prefix")).split(QLatin1Char(','));
        if (prefix.size() > 2)
            return usage(QStringLiteral("--prefix takes at most two fields"), kProduceHelp);
        request.TitleField = prefix.value(0).trimmed();
        request.TitleField2 = prefix.value(1).trimmed();

        const QString docSpec = args.options.value(QStringLiteral("documents"), QStringLiteral("default"));
        const QList<BaseDocument> docs = engine.BaseDocuments(category);
        if (docSpec == QStringLiteral("default") || docSpec == QStringLiteral("all")) {
            for (const BaseDocument& d : docs) {
                if (docSpec == QStringLiteral("all") || d.DefaultSelect == 0)
                    request.Documents.append(d);
            }
        } else {
            for (const QString& part : docSpec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                const qint64 id = part.trimmed().toLongLong(&ok);
                auto it =
                    std::find_if(docs.begin(), docs.end(), [&](const BaseDocument& d) { return d.ID == id; });
                if (!ok || it == docs.end())
                    return usage(QStringLiteral("no base document %1 in category %2").arg(part, category),
                                 kProduceHelp);
                request.Documents.append(*it);
            }
        }
        if (request.Documents.isEmpty()) {
            err(QStringLiteral("category %1 has no base documents to produce").arg(category));
            return kFailed;
        }
        if (!QFileInfo(request.OutputDir).isDir()) {
            err(QStringLiteral(u"目录不存在: ") + request.OutputDir);
            return kFailed;
        }

        int status = kOk;
        const QList<ProducedDocument> produced = engine.Run(request, [](int done, int total) {
            err(QStringLiteral(u"处理进度：%1/%2").arg(done).arg(total));
        });
        for (const ProducedDocument& d : produced) {
            if (d.Ok) {
                out(d.FilePath);
            } else {
                err(QStringLiteral("%1: %2").arg(d.FileName, d.Error));
                status = kFailed;
            }
        }
        return status;
    } catch (const DbError& e) {
        err(StorageErrorText(e.message()).remove(u'\r'));
        return kFailed;
    }
}

// The database directory named by --data-dir: DIR itself, or DIR/DB when only that holds the store.
QString databaseDirOf(const QString& dataDir) {
    const QString nested = QDir(dataDir).filePath(QStringLiteral("DB"));
    if (!QFileInfo::exists(QDir(dataDir).filePath(QStringLiteral("ZYDB.db"))) &&
        QFileInfo::exists(QDir(nested).filePath(QStringLiteral("ZYDB.db"))))
        return nested;
    return dataDir;
}

int backupCommand(const QStringList& list) {
    const Args args = parse(list, {QStringLiteral("data-dir"), QStringLiteral("out")});
    if (args.help) {
        out(QString::fromUtf8(kBackupHelp));
        return kOk;
    }
    if (!args.error.isEmpty())
        return usage(args.error, kBackupHelp);
    if (!args.positional.isEmpty() || !args.options.contains(QStringLiteral("data-dir")) ||
        !args.options.contains(QStringLiteral("out")))
        return usage(QStringLiteral("backup needs --data-dir and --out"), kBackupHelp);
    try {
        ZipDataDir(args.options.value(QStringLiteral("out")),
                   databaseDirOf(args.options.value(QStringLiteral("data-dir"))));
    } catch (const BackupError& e) {
        err(e.message());
        return kFailed;
    }
    out(QFileInfo(args.options.value(QStringLiteral("out"))).absoluteFilePath());
    return kOk;
}

int restoreCommand(const QStringList& list) {
    const Args args = parse(list, {QStringLiteral("data-dir")});
    if (args.help) {
        out(QString::fromUtf8(kRestoreHelp));
        return kOk;
    }
    if (!args.error.isEmpty())
        return usage(args.error, kRestoreHelp);
    if (args.positional.size() != 1 || !args.options.contains(QStringLiteral("data-dir")))
        return usage(QStringLiteral("restore needs --data-dir and one archive"), kRestoreHelp);
    try {
        const RestoreResult result = RestoreDataDir(
            args.positional.first(), databaseDirOf(args.options.value(QStringLiteral("data-dir"))));
        for (const QString& skipped : result.skipped)
            err(QStringLiteral(u"未写入不安全的条目：") + skipped);
        if (!result.keptAs.isEmpty())
            out(result.keptAs);
    } catch (const BackupError& e) {
        err(e.message());
        return kFailed;
    }
    return kOk;
}

int dispatch(const QString& command, const QStringList& args) {
    if (command == QStringLiteral("fill"))
        return fillCommand(args);
    if (command == QStringLiteral("placeholders"))
        return placeholdersCommand(args);
    if (command == QStringLiteral("produce"))
        return produceCommand(args);
    if (command == QStringLiteral("backup"))
        return backupCommand(args);
    if (command == QStringLiteral("restore"))
        return restoreCommand(args);
    err(QStringLiteral("tessarin-cli: unknown command %1").arg(command));
    err(QString::fromUtf8(kMainHelp));
    return kUsage;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = QCoreApplication::arguments();
    args.removeFirst();
    if (args.isEmpty()) {
        err(QString::fromUtf8(kMainHelp));
        return kUsage;
    }
    const QString command = args.takeFirst();
    if (command == QStringLiteral("--help") || command == QStringLiteral("-h") ||
        command == QStringLiteral("help")) {
        if (args.isEmpty()) {
            out(QString::fromUtf8(kMainHelp));
            return kOk;
        }
        return dispatch(args.first(), {QStringLiteral("--help")});
    }
    return dispatch(command, args);
}
