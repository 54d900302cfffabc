// tessarin-cli: the headless front end. Fills templates from JSON values, lists the
// placeholders of a template, runs a production run or an Excel import on a data directory,
// and backs a data directory up or restores it.
#include "app/Backup.h"
#include "app/Startup.h"
#include "common/DataFiles.h"
#include "common/Session.h"
#include "convert/TextHelpers.h"
#include "import/ExcelImport.h"
#include "import/ImportError.h"
#include "import/TXLSXReader.h"
#include "import/TXLSXWorksheet.h"
#include "produce/BaseDocumentCheck.h"
#include "produce/DocumentError.h"
#include "produce/DocumentFiller.h"
#include "produce/OoxmlPackage.h"
#include "produce/PdfConverter.h"
#include "produce/Placeholders.h"
#include "produce/ProductionEngine.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"
#include "records/RecordAudit.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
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
#include <QThread>

#include <cstdio>
#include <optional>
#include <thread>
#include <vector>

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
       tessarin-cli --help | --version

Commands:
  fill          fill one DOCX or XLSX template from JSON values
  placeholders  list the placeholder names a template holds
  produce       run a production from a data directory's database
  import        import the rows of an XLSX workbook as records of a category
  check         check the base documents of a category against its fields
  backup        save a database directory into a ZIP archive
  restore       put a database directory back from a ZIP archive

Run "tessarin-cli COMMAND --help" for the options of a command. Options take their value as
"--name value" or "--name=value"; after "--" every argument is a file name, even one that
begins with "-".

Exit status: 0 when the command did all it was asked, 1 when it failed (the reason is printed
on stderr), 2 for wrong usage.
)";

const char kCheckHelp[] =
    R"(Usage: tessarin-cli check --data-dir DIR --category CODE
       tessarin-cli check --data-dir DIR --category CODE --records all|ID,ID,... [--recompute]

Checks every base document of the category against its fields, as "检查底版" does: placeholders
that name no field (with the closest field name), placeholders filling never reaches (in
footnotes, comments, charts, drawings, field codes, formulas), base documents that cannot be
read, and the fields no base document uses. The report goes to stdout; the exit status is 0
when every base document is readable and free of unknown and unreachable placeholders (unused
fields alone do not count), else 1.

With --records, checks the records instead, as the production window does before a run: every
computed field (capital and English amounts, Chinese dates, values from identity numbers, cut
texts, arithmetic) is recomputed from its sources and compared with the stored value, and the
values of fields with a check (身份证号, 统一社会信用代码, 银行卡号, ...) are checked. Each finding
goes to stdout on a line of its own, then the count; formula failures go to stderr.
--recompute stores the recomputed values (locked records are left as they are). The exit status
is 0 when nothing is left to report, else 1.
)";

const char kFillHelp[] = R"(Usage:
  tessarin-cli fill TEMPLATE --values VALUES.json --out OUTPUT [--pdf] [--reference]
  tessarin-cli fill TEMPLATE --records RECORDS.jsonl --out-dir DIR [--name-field NAME]
                             [--jobs N] [--pdf] [--reference]

Fills a DOCX or XLSX template. VALUES.json is one JSON object {"field name": "value", ...};
each key fills the placeholder "[<key>]", an empty value becomes one space, and placeholders
without a key stay as they are. With --records, every non-empty line of RECORDS.jsonl is such an
object and gives one output in DIR (created when missing), named by the value of the field
NAME (or the line number when there is none) plus "_" and the template's file name; equal
names are numbered: A_t.docx, A_t (2).docx, A_t (3).docx. Numbers and booleans are written
exactly as the JSON text shows them; null is empty. --jobs N fills N documents at once (default:
one per processor core); outputs and errors are still printed in line order. With --pdf every
written document is also converted to PDF beside it, with one LibreOffice process for all of
them (exit status 1 when LibreOffice is missing or a conversion fails).
A template is prepared once and then filled from its prepared pieces; --reference fills it
through the document processors alone, as a check on one's own templates: the outputs are the
same, only slower.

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
                           [--prefix FIELD[,FIELD2]] [--documents default|all|ID,ID...]
                           [--jobs N] [--pdf] --out DIR

Runs a production exactly as the production window does: for every record and chosen base
document of the category it writes prefix + "_" + title + ".docx"/".xlsx" into the output
directory. DIR is the database directory holding ZYDB.db and ModelFiles/ (or a data directory
with such a DB/ inside).
  --records    the record ids, or "all" records of the category (the default)
  --prefix     one or two field names whose values, in field order, prefix the output names
  --documents  "default": the base documents chosen by default (the default); "all"; or ids
  --jobs       documents filled at once (default: one per processor core); the outputs and
               the progress still come in record order
  --pdf        also convert every written document to PDF beside it, with one LibreOffice
               process for the run (exit status 1 when LibreOffice is missing)
Outputs whose names come out equal within the run are numbered: _t.docx, _t (2).docx, ...
Prints each written file; failures are printed on stderr and give exit status 1.
)";

const char kImportHelp[] =
    R"(Usage: tessarin-cli import --data-dir DIR --category CODE --xlsx FILE [--sheet NAME|N]
                          [--key FIELD [--update]]

Imports the rows of a worksheet as records of the category CODE, as the import window does:
row 1 holds the headers, and each column whose header equals a field name (spaces and the
characters a file name cannot hold left out) fills that field; every further row with a value
in such a column becomes a record, with default values, calculated fields and bill numbers like
a new record of the record editor. The import is written completely or not at all. DIR is the
database directory holding ZYDB.db (or a data directory with such a DB/ inside).
  --sheet   the worksheet by name, or by its position from 1 (the default: the first sheet)
  --key     a field whose value identifies a record: a row whose key is already stored is
            skipped, and a row without a key is skipped
  --update  with --key: a row whose key is stored updates those records instead (locked
            records are never changed)
Prints the summary ("导入完成：新增 N 条，…") on stdout and each formula failure on stderr.

Exit status: 0 when the rows were imported, 1 when the import was refused (the reason is
printed on stderr; nothing was written), 2 for wrong usage.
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

int usage(const QString& message, const char* help) {
    err(QStringLiteral("tessarin-cli: ") + message);
    err(QString::fromUtf8(help));
    return kUsage;
}

// The arguments of one command, parsed: options as "--name value" or "--name=value", "--" ending
// the options, and the positional arguments.
class CommandLine {
public:
    CommandLine(const QString& command, const char* help, const QList<QCommandLineOption>& options)
        : m_command(command), m_help(help) {
        m_parser.addOptions(options);
        m_parser.addOption(m_helpOption);
    }

    // Parses args: std::nullopt when the command is to run, else the exit status after the help
    // text (0) or a usage error (2) has been printed.
    std::optional<int> parse(const QStringList& args) {
        if (!m_parser.parse(QStringList{QStringLiteral("tessarin-cli ") + m_command} + args))
            return usage(m_parser.errorText(), m_help);
        if (m_parser.isSet(m_helpOption)) {
            out(QString::fromUtf8(m_help));
            return kOk;
        }
        return std::nullopt;
    }

    bool has(const QString& name) const { return m_parser.isSet(name); }
    QString value(const QString& name, const QString& fallback = QString()) const {
        return m_parser.isSet(name) ? m_parser.value(name) : fallback;
    }
    QStringList positional() const { return m_parser.positionalArguments(); }
    // A usage error of this command: the message, then its help, on stderr.
    int usageError(const QString& message) const { return usage(message, m_help); }
    // The first of names that is not given, or an empty text.
    QString missing(std::initializer_list<const char*> names) const {
        for (const char* name : names)
            if (!m_parser.isSet(QString::fromLatin1(name)))
                return QString::fromLatin1(name);
        return QString();
    }

private:
    QString m_command;
    const char* m_help;
    QCommandLineParser m_parser;
    QCommandLineOption m_helpOption{QStringList{QStringLiteral("h"), QStringLiteral("help")}};
};

QCommandLineOption valueOption(const char* name) {
    return QCommandLineOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
}

QString S(const char* latin1) {
    return QString::fromLatin1(latin1);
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

// --jobs: 0 when not given (one per processor core), -1 when not a number from 1 to 256.
int jobsOption(const CommandLine& args) {
    if (!args.has(S("jobs")))
        return 0;
    bool ok = false;
    const int jobs = args.value(S("jobs")).toInt(&ok);
    return ok && jobs >= 1 && jobs <= 256 ? jobs : -1;
}

// Converts the documents written to PDF beside them, with one LibreOffice process for all;
// prints each PDF written. kFailed when LibreOffice is missing or a document was not converted.
int convertWritten(const QStringList& written) {
    if (written.isEmpty())
        return kOk;
    const PdfConversion pdf = ConvertToPdf(written, [](int done, int total) {
        err(QStringLiteral(u"PDF转换进度：%1/%2").arg(done).arg(total));
    });
    for (const PdfOutput& o : pdf.outputs)
        if (o.ok)
            out(o.pdf);
    if (!pdf.started || pdf.failedCount() > 0) {
        err(pdf.error.isEmpty() ? QStringLiteral(u"有文档未能转换为 PDF") : pdf.error);
        return kFailed;
    }
    return kOk;
}

int fillCommand(const QStringList& list) {
    CommandLine args(S("fill"), kFillHelp,
                     {valueOption("values"), valueOption("out"), valueOption("records"),
                      valueOption("out-dir"), valueOption("name-field"), valueOption("jobs"),
                      QCommandLineOption(S("pdf")), QCommandLineOption(S("reference"))});
    if (const auto status = args.parse(list))
        return *status;
    if (args.positional().size() != 1)
        return args.usageError(QStringLiteral("fill needs exactly one TEMPLATE"));
    const QString templ = args.positional().first();
    const bool single = args.has(S("values"));
    const bool many = args.has(S("records"));
    if (single == many)
        return args.usageError(QStringLiteral("give either --values or --records"));

    const bool compiling = !args.has(S("reference"));
    DocumentFiller filler;
    filler.SetCompiling(compiling);
    if (single) {
        if (!args.has(S("out")))
            return args.usageError(QStringLiteral("--values needs --out"));
        QFile file(args.value(S("values")));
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
        const QString error = filler.Fill(templ, args.value(S("out")), pairsFrom(*object));
        if (!error.isEmpty()) {
            err(error);
            return kFailed;
        }
        return args.has(S("pdf")) ? convertWritten({args.value(S("out"))}) : kOk;
    }

    if (!args.has(S("out-dir")))
        return args.usageError(QStringLiteral("--records needs --out-dir"));
    const QString outDir = args.value(S("out-dir"));
    const QString nameField = args.value(S("name-field"));
    QFile file(args.value(S("records")));
    if (!file.open(QIODevice::ReadOnly)) {
        err(QStringLiteral("cannot read %1: %2").arg(file.fileName(), file.errorString()));
        return kFailed;
    }
    if (!QDir().mkpath(outDir)) {
        err(QStringLiteral("cannot create %1").arg(outDir));
        return kFailed;
    }
    const int jobs = jobsOption(args);
    if (jobs < 0)
        return args.usageError(QStringLiteral("--jobs takes a number from 1 to 256"));
    const int threads = jobs > 0 ? jobs : std::max(1, QThread::idealThreadCount());
    const QString base = QFileInfo(templ).fileName();
    QSet<QString> written; // equal names within one run are told apart, as in a production run
    QStringList targets;   // in the order written, for the PDF conversion
    int status = kOk;
    int lineNumber = 0;

    // Lines are read and named a chunk at a time on this thread, filled on several threads
    // (each with its own filler, so each reads the template once), and reported in line order.
    struct Job {
        int line = 0;
        QString fileName, target, error;
        ReplacementList pairs;
    };
    std::vector<DocumentFiller> fillers(static_cast<size_t>(threads));
    for (DocumentFiller& f : fillers)
        f.SetCompiling(compiling);
    const size_t chunk = size_t(threads) * 16;
    std::vector<Job> pending;
    const auto fillPending = [&] {
        const auto work = [&](size_t worker) {
            for (size_t i = worker; i < pending.size(); i += fillers.size())
                pending[i].error = fillers[worker].Fill(templ, pending[i].target, pending[i].pairs);
        };
        std::vector<std::thread> pool;
        for (size_t w = 1; w < fillers.size() && w < pending.size(); ++w)
            pool.emplace_back(work, w);
        work(0);
        for (std::thread& t : pool)
            t.join();
        for (const Job& job : pending) {
            if (!job.error.isEmpty()) {
                err(QStringLiteral("line %1: %2").arg(job.line).arg(job.error));
                written.remove(job.fileName); // a later line may take the name
                status = kFailed;
            } else {
                targets << job.target;
                out(job.target);
            }
        }
        pending.clear();
    };
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        ++lineNumber;
        if (line.isEmpty())
            continue;
        QString why;
        const auto object = readObject(line, &why);
        if (!object) {
            fillPending(); // errors and outputs stay in line order
            err(QStringLiteral("%1 line %2: %3").arg(file.fileName()).arg(lineNumber).arg(why));
            status = kFailed;
            continue;
        }
        QString name = nameField.isEmpty() ? QString() : SafeFileName(jsonText(*object, nameField));
        if (name.isEmpty())
            name = QString::number(lineNumber);
        Job job;
        job.line = lineNumber;
        job.fileName = ProductionEngine::UniqueOutputName(name + QLatin1Char('_') + base, written);
        job.target = QDir(outDir).filePath(job.fileName);
        job.pairs = pairsFrom(*object);
        written.insert(job.fileName);
        pending.push_back(std::move(job));
        if (pending.size() >= chunk)
            fillPending();
    }
    fillPending();
    if (args.has(S("pdf")) && convertWritten(targets) != kOk)
        status = kFailed;
    return status;
}

int placeholdersCommand(const QStringList& list) {
    CommandLine args(S("placeholders"), kPlaceholdersHelp, {});
    if (const auto status = args.parse(list))
        return *status;
    if (args.positional().size() != 1)
        return args.usageError(QStringLiteral("placeholders needs exactly one TEMPLATE"));
    const QString templ = args.positional().first();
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

// The database directory named by --data-dir: DIR itself, or DIR/DB when only that holds the store.
QString databaseDirOf(const QString& dataDir) {
    const QString nested = QDir(dataDir).filePath(QStringLiteral("DB"));
    if (!QFileInfo::exists(DataFiles::Database(dataDir)) && QFileInfo::exists(DataFiles::Database(nested)))
        return nested;
    return dataDir;
}

// A data directory opened as the desktop program opens it after start-up: the store, and the
// parameter row loaded into the session of this process (the money unit of capital amounts).
// Throws DbError.
class OpenedDataDir {
public:
    explicit OpenedDataDir(const QString& dbPath) : dm(dbPath) {
        m_session.DBPath = dbPath;
        m_session.ClientVer = QString::fromUtf16(kClientVersion);
        LoadRegPara(m_session, dm);
        Session::setCurrent(&m_session);
    }
    ~OpenedDataDir() { Session::setCurrent(nullptr); }
    OpenedDataDir(const OpenedDataDir&) = delete;
    OpenedDataDir& operator=(const OpenedDataDir&) = delete;

    TDM dm;

private:
    Session m_session;
};

// The database directory of --data-dir with "/" at its end, or an empty text after the reason
// has been printed.
QString storeDirOf(const QString& dataDir) {
    const QString dbPath = DataFiles::DirWithSlash(QDir(databaseDirOf(dataDir)).absolutePath());
    if (!QFileInfo::exists(DataFiles::Database(dbPath))) {
        err(QStringLiteral("no %1 in %2").arg(QString::fromUtf16(DataFiles::kDatabaseName), dataDir));
        return QString();
    }
    return dbPath;
}

int produceCommand(const QStringList& list) {
    CommandLine args(S("produce"), kProduceHelp,
                     {valueOption("data-dir"), valueOption("category"), valueOption("records"),
                      valueOption("prefix"), valueOption("documents"), valueOption("out"),
                      valueOption("jobs"), QCommandLineOption(S("pdf"))});
    if (const auto status = args.parse(list))
        return *status;
    if (!args.positional().isEmpty())
        return args.usageError(QStringLiteral("unexpected argument %1").arg(args.positional().first()));
    if (const QString name = args.missing({"data-dir", "category", "out"}); !name.isEmpty())
        return args.usageError(QStringLiteral("--%1 is required").arg(name));

    const QString dbPath = storeDirOf(args.value(S("data-dir")));
    if (dbPath.isEmpty())
        return kFailed;
    const QString category = args.value(S("category"));
    const int jobs = jobsOption(args);
    if (jobs < 0)
        return args.usageError(QStringLiteral("--jobs takes a number from 1 to 256"));

    try {
        OpenedDataDir data(dbPath);
        TDM& dm = data.dm;
        // Pictures stored by older versions lie in the temporary directory.
        ProductionEngine engine(dm, dbPath, DataFiles::DirWithSlash(QDir::tempPath()));
        ProductionRequest request;
        request.Jobs = jobs;
        request.TypeCode = category;
        request.OutputDir = args.value(S("out"));

        const QString recordSpec = args.value(S("records"), S("all"));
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
                    return args.usageError(QStringLiteral("not a record id: %1").arg(part));
                request.RecordIds.append(id);
            }
        }

        const QStringList prefix = args.value(S("prefix")).split(QLatin1Char(','));
        if (prefix.size() > 2)
            return args.usageError(QStringLiteral("--prefix takes at most two fields"));
        request.TitleField = prefix.value(0).trimmed();
        request.TitleField2 = prefix.value(1).trimmed();

        const QString docSpec = args.value(S("documents"), S("default"));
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
                    return args.usageError(
                        QStringLiteral("no base document %1 in category %2").arg(part, category));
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
        QStringList written;
        for (const ProducedDocument& d : produced) {
            if (d.Ok) {
                out(d.FilePath);
                written << d.FilePath;
            } else {
                err(QStringLiteral("%1: %2").arg(d.FileName, d.Error));
                status = kFailed;
            }
        }
        if (args.has(S("pdf")) && convertWritten(written) != kOk)
            status = kFailed;
        return status;
    } catch (const DbError& e) {
        err(StorageErrorText(e.message()).remove(u'\r'));
        return kFailed;
    }
}

// The worksheet --sheet names: by name first (a sheet may be called "2"), else by its position
// from 1; the first sheet without --sheet. nullptr when there is no such sheet.
const TXLSXWorksheet* chosenSheet(const TXLSXReader& reader, const QString& spec) {
    if (spec.isNull())
        return reader.GetSheet(0);
    for (int i = 0; i < reader.GetSheetCount(); ++i)
        if (reader.GetSheet(i)->FName == spec)
            return reader.GetSheet(i);
    bool ok = false;
    const int position = spec.toInt(&ok);
    return ok && position >= 1 ? reader.GetSheet(position - 1) : nullptr;
}

int importCommand(const QStringList& list) {
    CommandLine args(S("import"), kImportHelp,
                     {valueOption("data-dir"), valueOption("category"), valueOption("xlsx"),
                      valueOption("sheet"), valueOption("key"), QCommandLineOption(S("update"))});
    if (const auto status = args.parse(list))
        return *status;
    if (!args.positional().isEmpty())
        return args.usageError(QStringLiteral("unexpected argument %1").arg(args.positional().first()));
    if (const QString name = args.missing({"data-dir", "category", "xlsx"}); !name.isEmpty())
        return args.usageError(QStringLiteral("--%1 is required").arg(name));
    if (args.has(S("update")) && args.value(S("key")).isEmpty())
        return args.usageError(QStringLiteral("--update needs --key"));

    const QString dbPath = storeDirOf(args.value(S("data-dir")));
    if (dbPath.isEmpty())
        return kFailed;
    const QString category = args.value(S("category"));
    const QString workbook = args.value(S("xlsx"));
    try {
        TXLSXReader reader;
        if (!reader.LoadFromFile(workbook)) {
            err(QStringLiteral(u"工作簿中没有工作表：") + workbook);
            return kFailed;
        }
        const TXLSXWorksheet* sheet =
            chosenSheet(reader, args.has(S("sheet")) ? args.value(S("sheet")) : QString());
        if (!sheet) {
            QStringList names;
            for (int i = 0; i < reader.GetSheetCount(); ++i)
                names.append(reader.GetSheet(i)->FName);
            err(QStringLiteral(u"工作簿中没有工作表“%1”（有：%2）")
                    .arg(args.value(S("sheet")), names.join(QStringLiteral(u"、"))));
            return kFailed;
        }

        OpenedDataDir data(dbPath);
        if (data.dm.db()
                .scalar(QStringLiteral("Select count(*) from TContractClass where TypeCode=?"), {category})
                .toInt() == 0) {
            err(QStringLiteral(u"分类不存在：") + category);
            return kFailed;
        }
        ExcelImport import(data.dm, dbPath, category);
        ExcelImport::Options options;
        options.keyField = args.value(S("key"));
        options.overwrite = args.has(S("update"));
        if (!options.keyField.isEmpty() &&
            std::none_of(import.Fields().begin(), import.Fields().end(),
                         [&](const RecordField& f) { return f.PropertyName == options.keyField; })) {
            err(QStringLiteral(u"分类 %1 没有指标“%2”").arg(category, options.keyField));
            return kFailed;
        }
        const ExcelImport::Summary summary = import.Run(*sheet, import.AutoMapping(*sheet), options);
        for (const QString& failure : summary.formulaErrors)
            err(failure);
        out(ExcelImport::SummaryText(summary));
        return kOk;
    } catch (const ImportError& e) {
        err(e.message());
        return kFailed;
    } catch (const DbError& e) {
        err(QStringLiteral(u"存储错误！错误原因：") + e.message());
        return kFailed;
    }
}

int backupCommand(const QStringList& list) {
    CommandLine args(S("backup"), kBackupHelp, {valueOption("data-dir"), valueOption("out")});
    if (const auto status = args.parse(list))
        return *status;
    if (!args.positional().isEmpty() || !args.missing({"data-dir", "out"}).isEmpty())
        return args.usageError(QStringLiteral("backup needs --data-dir and --out"));
    try {
        ZipDataDir(args.value(S("out")), databaseDirOf(args.value(S("data-dir"))));
    } catch (const BackupError& e) {
        err(e.message());
        return kFailed;
    }
    out(QFileInfo(args.value(S("out"))).absoluteFilePath());
    return kOk;
}

int restoreCommand(const QStringList& list) {
    CommandLine args(S("restore"), kRestoreHelp, {valueOption("data-dir")});
    if (const auto status = args.parse(list))
        return *status;
    if (args.positional().size() != 1 || !args.has(S("data-dir")))
        return args.usageError(QStringLiteral("restore needs --data-dir and one archive"));
    try {
        const RestoreResult result =
            RestoreDataDir(args.positional().first(), databaseDirOf(args.value(S("data-dir"))));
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

// check --records: the audit the production window runs before "开始生成".
int checkRecords(const CommandLine& args, const QString& dbPath) {
    const QString category = args.value(S("category"));
    try {
        OpenedDataDir data(dbPath); // capital amounts carry the store's money unit
        QList<qint64> ids;
        const QString spec = args.value(S("records"));
        if (spec == QStringLiteral("all")) {
            Statement st = data.dm.db().prepare(
                QStringLiteral("SELECT ID FROM TContractMain WHERE MainTypeCode = ? ORDER BY ID"));
            st.bind(1, category);
            while (st.step())
                ids.append(st.integer(0));
        } else {
            for (const QString& part : spec.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                bool ok = false;
                ids.append(part.trimmed().toLongLong(&ok));
                if (!ok)
                    return args.usageError(QStringLiteral("not a record id: %1").arg(part));
            }
        }
        RecordAudit audit(data.dm, dbPath);
        AuditResult result = audit.Run(category, ids);
        for (const QString& failure : result.formulaErrors)
            err(failure);
        if (!result.clean())
            out(result.Report(int(result.findings.size())));
        out(result.Summary());
        if (args.has(S("recompute")) && result.recomputable() > 0) {
            const int changed = audit.SaveRecomputed(category, result);
            out(QStringLiteral(u"已重新计算并保存 %1 条记录").arg(changed));
            result.findings.removeIf(
                [](const AuditFinding& f) { return f.kind == AuditFinding::Difference && !f.Locked; });
        }
        return result.clean() ? kOk : kFailed;
    } catch (const DbError& e) {
        err(StorageErrorText(e.message()).remove(u'\r'));
        return kFailed;
    }
}

int checkCommand(const QStringList& list) {
    CommandLine args(S("check"), kCheckHelp,
                     {valueOption("data-dir"), valueOption("category"), valueOption("records"),
                      QCommandLineOption(S("recompute"))});
    if (const auto status = args.parse(list))
        return *status;
    if (!args.positional().isEmpty())
        return args.usageError(QStringLiteral("unexpected argument %1").arg(args.positional().first()));
    if (const QString name = args.missing({"data-dir", "category"}); !name.isEmpty())
        return args.usageError(QStringLiteral("--%1 is required").arg(name));
    if (args.has(S("recompute")) && !args.has(S("records")))
        return args.usageError(QStringLiteral("--recompute needs --records"));
    const QString dbPath = storeDirOf(args.value(S("data-dir")));
    if (dbPath.isEmpty())
        return kFailed;
    if (args.has(S("records")))
        return checkRecords(args, dbPath);
    try {
        TDM dm(dbPath);
        const CategoryCheck check = CheckCategory(dm, dbPath, args.value(S("category")));
        out(CategoryCheckText(check));
        return check.clean() ? kOk : kFailed;
    } catch (const DbError& e) {
        err(StorageErrorText(e.message()).remove(u'\r'));
        return kFailed;
    }
}

int dispatch(const QString& command, const QStringList& args) {
    const std::pair<const char*, int (*)(const QStringList&)> commands[] = {
        {"fill", fillCommand},       {"placeholders", placeholdersCommand},
        {"produce", produceCommand}, {"import", importCommand},
        {"backup", backupCommand},   {"restore", restoreCommand},
        {"check", checkCommand}};
    for (const auto& [name, run] : commands)
        if (command == QLatin1String(name))
            return run(args);
    return usage(QStringLiteral("unknown command %1").arg(command), kMainHelp);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tessarin-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TESS_VERSION));

    // Options before the command are the program's; everything from the command on is the command's.
    QCommandLineParser parser;
    parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsPositionalArguments);
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    const QCommandLineOption version(QStringList{QStringLiteral("v"), QStringLiteral("version")});
    parser.addOption(help);
    parser.addOption(version);
    if (!parser.parse(QCoreApplication::arguments()))
        return usage(parser.errorText(), kMainHelp);
    if (parser.isSet(version)) {
        out(QStringLiteral("tessarin-cli ") + QCoreApplication::applicationVersion());
        return kOk;
    }
    QStringList args = parser.positionalArguments();
    // "tessarin-cli --help [COMMAND]" and "tessarin-cli help [COMMAND]".
    const bool helpWord = !args.isEmpty() && args.first() == QStringLiteral("help");
    if (parser.isSet(help) || helpWord) {
        if (helpWord)
            args.removeFirst();
        if (args.isEmpty()) {
            out(QString::fromUtf8(kMainHelp));
            return kOk;
        }
        return dispatch(args.first(), {QStringLiteral("--help")});
    }
    if (args.isEmpty()) {
        err(QString::fromUtf8(kMainHelp));
        return kUsage;
    }
    const QString command = args.takeFirst();
    return dispatch(command, args);
}
