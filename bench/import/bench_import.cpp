// Imports a generated workbook of N rows × C columns (default 100 000 × 40) into a category of
// as many fields (with a capital-amount formula and a bill number per record), as the import
// window does, and reads the same workbook with a spreadsheet library's streaming reader for
// comparison. The workbook is written as a spreadsheet program writes it: texts as shared
// strings, amounts with a money format, dates as date serials with a date format.
// Prints one figure line:
//
//   rows=… cols=… read_s=… import_s=… total_s=… rows_per_s=… peak_rss_mb=… peer_read_s=…
//
// read_s: opening the workbook and reading every cell's value; total_s: the whole import (open,
// read and store); import_s: what storing adds (total_s - read_s); peak_rss_mb: the largest
// resident size over both; peer_read_s: exceljs's streaming reader on the same file in Node.js
// (installed into the build tree on first use; "-" when Node.js or npm is missing).
//
//   bench_import [rows] [cols] [--no-peer]
#include "common/Namespaces.h"
#include "common/Session.h"
#include "import/ExcelImport.h"
#include "import/TXLSXReader.h"
#include "storage/TDM.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <zip.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

using namespace tess::all;

namespace {

// The peer is pinned so that its figures compare from run to run.
const char* const kPeerPackage = "exceljs@4.4.0";

// Returns the process's peak resident size in kB, taken from the VmHWM line of /proc/self/status,
// or 0 when no such line is found.
long peakKb() {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stol(line.substr(6));
    return 0;
}

// Starts a new peak measurement from the current resident size (the generator's buffers do not
// count: a clerk's workbook comes from disk).
void resetPeak() {
    // Writing 5 to clear_refs makes Linux reset VmHWM to the current resident size, so the next
    // peakKb reading covers only what happens after this call.
    std::ofstream("/proc/self/clear_refs") << "5";
}

// Gives the header text for column c: the first three columns carry the names that the category's
// amount and date fields are matched by; every later column is numbered from 1, so c = 3 gives
// 指标4.
QString header(int c) {
    switch (c) {
    case 0:
        return QStringLiteral(u"客户名称");
    case 1:
        return QStringLiteral(u"金额");
    case 2:
        return QStringLiteral(u"签订日期");
    default:
        return QStringLiteral(u"指标%1").arg(c + 1);
    }
}

// Turns a zero-based column index into its spreadsheet letters by bijective base 26; for example c
// = 27 starts at n = 28, giving 'B' from (28-1)%26 = 1, then n = 1 gives 'A', so the result is
// "AB".
QByteArray columnName(int c) {
    QByteArray name;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        name.prepend(char('A' + (n - 1) % 26));
    return name;
}

// Writes the workbook to path, its large parts through files so that the generator's memory
// stays small whatever the size.
bool writeWorkbook(const QString& path, const QString& scratch, int rows, int cols) {
    // Both parts are first written as scratch files: sharedStrings.xml holds only the <si>
    // entries, because the count attributes of its <sst> wrapper are known only after every row is
    // generated.
    const QString sheetPath = scratch + QStringLiteral("/sheet1.xml");
    const QString sharedPath = scratch + QStringLiteral("/sharedStrings.xml");
    QFile sheet(sheetPath), shared(sharedPath);
    if (!sheet.open(QIODevice::WriteOnly) || !shared.open(QIODevice::WriteOnly))
        return false;
    // Running number of shared entries; it is both the index handed out for the next text and, at
    // the end, the uniqueCount.
    qint64 sharedCount = 0;
    QByteArray sst;
    // Appends one escaped <si> entry, flushes the buffer to the scratch file once it passes 1 MiB,
    // and returns the index the cell's <v> must refer to.
    auto text = [&](const QString& t) {
        sst += "<si><t>" + t.toHtmlEscaped().toUtf8() + "</t></si>";
        if (sst.size() > (1 << 20)) {
            shared.write(sst);
            sst.clear();
        }
        return QByteArray::number(sharedCount++);
    };
    // The dimension covers the header row plus every data row; with the default 40 columns and 100
    // 000 rows it reads A1:AN100001.
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<worksheet "
                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                     "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                     "<dimension ref=\"A1:" +
                     columnName(cols - 1) + QByteArray::number(rows + 1) +
                     "\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                     "<sheetFormatPr defaultRowHeight=\"13.5\"/><sheetData>";
    // A few repeated texts per column, as a real table has (regions, kinds), beside unique ones.
    const QStringList kinds{QStringLiteral(u"租赁"), QStringLiteral(u"买卖"), QStringLiteral(u"借款"),
                            QStringLiteral(u"服务")};
    // Shared-string indices of the four kinds, filled on first use so that every column with c % 5
    // == 4 refers to the same four entries instead of adding new ones.
    std::vector<QByteArray> kindIndex;
    // Row 1 is the header row, so the sheet has rows + 1 rows and the data rows run from r = 2 to
    // rows + 1.
    for (int r = 1; r <= rows + 1; ++r) {
        out += "<row r=\"" + QByteArray::number(r) + "\" spans=\"1:" + QByteArray::number(cols) + "\">";
        for (int c = 0; c < cols; ++c) {
            const QByteArray ref = columnName(c) + QByteArray::number(r);
            if (r == 1) {
                out += "<c r=\"" + ref + "\" t=\"s\"><v>" + text(header(c)) + "</v></c>";
            } else if (c == 1) {
                // Amounts are plain numbers with style 1 (the money format); for r = 2 the value
                // is (2 * 7919) % 100000000 / 100.0 = 158.38, and 17 significant digits keep the
                // double exact in the text.
                out += "<c r=\"" + ref + "\" s=\"1\"><v>" +
                       QByteArray::number((qint64(r) * 7919) % 100000000 / 100.0, 'g', 17) + "</v></c>";
            } else if (c == 2) {
                // Dates are stored as serial numbers with style 2, which uses built-in number
                // format 14, a date format; r % 2000 keeps the serials within a 2000-day span.
                out += "<c r=\"" + ref + "\" s=\"2\"><v>" + QByteArray::number(44000 + r % 2000) + "</v></c>";
            } else if (c % 5 == 4) {
                if (kindIndex.empty())
                    for (const QString& k : kinds)
                        kindIndex.push_back(text(k));
                // Row r takes kind r % 4, so consecutive rows cycle through the four repeated
                // texts.
                out += "<c r=\"" + ref + "\" t=\"s\"><v>" + kindIndex[size_t(r % kinds.size())] + "</v></c>";
            } else {
                // Every other cell gets a text unique to its row and column, so the shared-string
                // table grows by about one entry per such cell.
                out += "<c r=\"" + ref + "\" t=\"s\"><v>" + text(QStringLiteral(u"值%1-%2").arg(r).arg(c)) +
                       "</v></c>";
            }
        }
        out += "</row>";
        // Whole rows are flushed once the buffer passes 1 MiB, which bounds the generator's memory
        // regardless of rows and cols.
        if (out.size() > (1 << 20)) {
            sheet.write(out);
            out.clear();
        }
    }
    out += "</sheetData><pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" bottom=\"0.75\" header=\"0.3\" "
           "footer=\"0.3\"/></worksheet>";
    sheet.write(out);
    shared.write(sst);
    sheet.close();
    shared.close();
    {
        QFile sstFile(scratch + QStringLiteral("/sst.xml"));
        sstFile.open(QIODevice::WriteOnly);
        // count is every shared-string cell: all (rows + 1) * cols cells minus the amount and date
        // cells of the data rows; for rows = 2 and cols = 3 that is 9 - 4 = 5, the three headers
        // plus column 0 of both data rows.
        sstFile.write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<sst "
                      "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"" +
                      QByteArray::number(qint64(rows + 1) * cols - 2 * rows) + "\" uniqueCount=\"" +
                      QByteArray::number(sharedCount) + "\">");
        // The body is copied in 1 MiB pieces behind the header, so the full table is never held in
        // memory.
        QFile body(sharedPath);
        body.open(QIODevice::ReadOnly);
        while (!body.atEnd())
            sstFile.write(body.read(1 << 20));
        sstFile.write("</sst>");
    }

    // The small fixed parts of the package; styles.xml defines cellXfs index 1 with the custom
    // money format 176 and index 2 with format 14, matching the s="1" and s="2" attributes used
    // above.
    const std::vector<std::pair<const char*, QByteArray>> small{
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\"><Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/><Default "
         "Extension=\"xml\" "
         "ContentType=\"application/xml\"/><Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/"
         "><Override "
         "PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/"
         "><Override "
         "PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/><Override "
         "PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/></"
         "Types>"},
        {"_rels/.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
         "Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<workbook "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
         "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><workbookPr/>"
         "<sheets><sheet name=\"合同\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/><Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/></Relationships>"},
        {"xl/styles.xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<styleSheet "
         "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts count=\"1\"><numFmt "
         "numFmtId=\"176\" formatCode=\"&quot;¥&quot;#,##0.00;&quot;¥&quot;\\-#,##0.00\"/></numFmts>"
         "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"等线\"/></font></fonts><fills "
         "count=\"1\"><fill>"
         "<patternFill patternType=\"none\"/></fill></fills><borders count=\"1\"><border/></borders>"
         "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" "
         "borderId=\"0\"/></cellStyleXfs>"
         "<cellXfs count=\"3\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>"
         "<xf numFmtId=\"176\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>"
         "</cellXfs></styleSheet>"},
    };
    int error = 0;
    // ZIP_TRUNCATE replaces any existing file at path, so a rerun starts from an empty archive.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive)
        return false;
    for (const auto& [name, data] : small) {
        // The buffers are not freed by libzip (freep is 0) and are read only when the archive is
        // closed, so small must outlive zip_close, which it does as a local of this function.
        zip_source_t* src = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(archive, name, src, ZIP_FL_ENC_UTF_8);
    }
    for (const auto& [name, file] :
         {std::pair{"xl/worksheets/sheet1.xml", sheetPath},
          std::pair{"xl/sharedStrings.xml", scratch + QStringLiteral("/sst.xml")}}) {
        // A file source is read when the archive is closed, so the scratch files must stay on disk
        // until zip_close returns; main removes them only afterwards.
        zip_source_t* src = zip_source_file(archive, QFile::encodeName(file).constData(), 0, -1);
        const zip_int64_t index = zip_file_add(archive, name, src, ZIP_FL_ENC_UTF_8);
        // Only the two large parts are set to deflate at level 6, so their size on disk resembles
        // a spreadsheet program's output.
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    }
    // zip_close writes the whole archive, so its result decides whether the workbook was written.
    return zip_close(archive) == 0;
}

// exceljs's streaming reader on the workbook, in seconds; negative when it could not run.
double peerReadSeconds(const QString& workbook) {
    // The peer is installed once into this build-tree directory and reused while exceljs's
    // package.json is present there.
    const QString dir = QStringLiteral(TESS_PEER_DIR);
    QDir().mkpath(dir);
    if (!QFile::exists(dir + QStringLiteral("/node_modules/exceljs/package.json"))) {
        std::fprintf(stderr, "installing %s into %s\n", kPeerPackage, qPrintable(dir));
        QProcess npm;
        npm.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        npm.start(QStringLiteral("npm"), {QStringLiteral("install"), QStringLiteral("--prefix"), dir,
                                          QStringLiteral("--no-audit"), QStringLiteral("--no-fund"),
                                          QStringLiteral("--no-save"), QString::fromLatin1(kPeerPackage)});
        // npm gets up to ten minutes; a timeout or a non-zero exit makes the peer figure "-"
        // instead of stopping the benchmark.
        if (!npm.waitForFinished(600000) || npm.exitCode() != 0) {
            std::fprintf(stderr, "npm install failed\n");
            return -1;
        }
    }
    const QString script = dir + QStringLiteral("/read.js");
    {
        // The script is rewritten on every run so it always matches the code here; it reports
        // rows, cells, seconds and resident size as one JSON line on stdout.
        QFile js(script);
        js.open(QIODevice::WriteOnly | QIODevice::Truncate);
        js.write(R"(// Reads every cell's value of a workbook with exceljs's streaming reader.
const ExcelJS = require('exceljs');
(async () => {
  const start = process.hrtime.bigint();
  const reader = new ExcelJS.stream.xlsx.WorkbookReader(process.argv[2], {
    sharedStrings: 'cache', styles: 'cache', hyperlinks: 'ignore', worksheets: 'emit', entries: 'emit'});
  let rows = 0, cells = 0;
  for await (const sheet of reader) {
    for await (const row of sheet) {
      rows++;
      row.eachCell((cell) => { if (cell.value !== undefined) cells++; });
    }
  }
  const seconds = Number(process.hrtime.bigint() - start) / 1e9;
  console.log(JSON.stringify({rows, cells, seconds, rss_mb: process.memoryUsage().rss / 1048576}));
})().catch((e) => { console.error(e); process.exit(1); });
)");
    }
    QProcess node;
    node.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    node.setWorkingDirectory(dir);
    // The script and the workbook path are passed as arguments; the script reads the workbook path
    // as process.argv[2].
    node.start(QStringLiteral("node"), {script, workbook});
    // The reader gets up to one hour; its stderr is forwarded, so only its JSON result comes back
    // on stdout.
    if (!node.waitForFinished(3600000) || node.exitCode() != 0) {
        std::fprintf(stderr, "the exceljs reader did not run\n");
        return -1;
    }
    const QJsonObject result = QJsonDocument::fromJson(node.readAllStandardOutput()).object();
    std::fprintf(stderr, "exceljs: %d rows, %lld cells\n", result.value(QStringLiteral("rows")).toInt(),
                 qint64(result.value(QStringLiteral("cells")).toDouble()));
    // The seconds are measured inside Node.js, so Node.js start-up and module loading do not
    // count; a missing key gives -1, which prints as "-".
    return result.value(QStringLiteral("seconds")).toDouble(-1);
}
} // namespace

// Builds a scratch database with one category whose fields mirror the generated columns, writes
// the workbook, times a read-only pass and then a full import, and finally runs the peer.
int main(int argc, char** argv) {
    int rows = 100000;
    int cols = 40;
    bool peer = true;
    int positional = 0;
    // --no-peer may appear anywhere; the first other argument sets rows and each later one sets
    // cols.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--no-peer")
            peer = false;
        else if (positional++ == 0)
            rows = std::atoi(argv[i]);
        else
            cols = std::atoi(argv[i]);
    }
    // atoi yields 0 for a non-numeric argument, which this check rejects; at least three columns
    // are needed because columns 1 and 2 are the amount and date fields.
    if (rows < 1 || cols < 3) {
        std::fprintf(stderr, "usage: bench_import [rows] [cols >= 3] [--no-peer]\n");
        return 2;
    }
    QTemporaryDir dir;
    const QString dbPath = dir.path() + QStringLiteral("/");
    // The database is copied into the temporary directory and made owner-writable, so the inserts
    // and the import write to the copy, which disappears with the directory.
    QFile::copy(QStringLiteral(TESS_SHARE_DIR "/DB/ZYDB.db"), dbPath + QStringLiteral("ZYDB.db"));
    QFile::setPermissions(dbPath + QStringLiteral("ZYDB.db"), QFile::ReadOwner | QFile::WriteOwner);
    Session session;
    session.DBPath = dbPath;
    Session::setCurrent(&session);
    TDM dm(dbPath);
    dm.db().exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                                "values ('0001', '合同', '', 0)"));
    for (int c = 0; c < cols; ++c) {
        // Field types follow the workbook: type 1 with a money format for the amount column, type
        // 2 with a date format for the date column, type 0 without a format for every other
        // column.
        const int type = c == 1 ? 1 : c == 2 ? 2 : 0;
        const QString format = c == 1   ? QStringLiteral("99999999999.99")
                               : c == 2 ? QStringLiteral(u"yyyy年MM月dd日")
                                        : QString();
        dm.db().exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, FormatStr, "
                "DataFieldA) values ('0001', ?, ?, ?, ?, ?)"),
            {c + 1, header(c), type, format, QStringLiteral("Data%1").arg(c + 1)});
    }
    // Two computed fields follow the column fields at SortIdx cols + 1 and cols + 2; the first
    // takes the amount field by its name 金额, so it relies on header(1).
    dm.db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, CalcStr, "
                       "DataFieldA) values ('0001', ?, '大写金额', 0, '[MONEY_STOB_Z][金额]', ?), "
                       "('0001', ?, '合同编号', 0, '[GETBILLID]{HT[YYYY][IIIIII]}', ?)"),
        {cols + 1, QStringLiteral("Data%1").arg(cols + 1), cols + 2, QStringLiteral("Data%1").arg(cols + 2)});

    const QString file = dbPath + QStringLiteral("bench.xlsx");
    if (!writeWorkbook(file, dir.path(), rows, cols)) {
        std::fprintf(stderr, "cannot write the workbook\n");
        return 1;
    }
    // The scratch XML files are no longer needed once the archive has been closed.
    QFile::remove(dir.path() + QStringLiteral("/sheet1.xml"));
    QFile::remove(dir.path() + QStringLiteral("/sharedStrings.xml"));
    QFile::remove(dir.path() + QStringLiteral("/sst.xml"));

    // Returning freed heap to the system before resetting the peak keeps the generator's buffers
    // out of peak_rss_mb.
    malloc_trim(0);
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    qint64 cells = 0;
    {
        // Reading alone: every cell's value as the import takes it.
        TXLSXReader reader;
        if (!reader.LoadFromFile(file)) {
            std::fprintf(stderr, "no sheet read\n");
            return 1;
        }
        const TXLSXWorksheet& sheet = *reader.GetSheet(0);
        // Each non-empty shown value counts; the callback returns true on every row, so the whole
        // sheet is read.
        sheet.ReadRows([&](const SheetRow& row) {
            for (const SheetCell& cell : row.cells)
                cells += sheet.Value(row, cell).shown.isEmpty() ? 0 : 1;
            return true;
        });
    }
    const double readS = timer.nsecsElapsed() / 1e9;
    // Every generated cell, header row included, has a non-empty value, so any other count means
    // the reader lost cells and the figures would be meaningless.
    if (cells != qint64(rows + 1) * cols) {
        std::fprintf(stderr, "read %lld cells, expected %lld\n", cells, qint64(rows + 1) * cols);
        return 1;
    }

    malloc_trim(0);
    // The import opens the workbook again, so total_s includes opening, reading and storing, and
    // total_s - read_s is the storing cost.
    timer.restart();
    ExcelImport::Summary summary;
    {
        TXLSXReader reader;
        reader.LoadFromFile(file);
        ExcelImport import(dm, dbPath, QStringLiteral("0001"));
        const TXLSXWorksheet& sheet = *reader.GetSheet(0);
        // AutoMapping maps the sheet's columns for the import; the third argument is left empty.
        summary = import.Run(sheet, import.AutoMapping(sheet), {});
    }
    const double totalS = timer.nsecsElapsed() / 1e9;
    // The peak was reset only before the read pass, so this value covers both passes.
    const double peakMb = peakKb() / 1024.0;
    std::fprintf(stderr, "%s\n", qPrintable(ExcelImport::SummaryText(summary)));
    // Only data rows become records, so a successful import adds exactly rows records; any other
    // count ends the run with status 1 and prints no figure line.
    if (summary.added != rows)
        return 1;

    double peerS = -1;
    if (peer)
        peerS = peerReadSeconds(file);
    // import_s is clamped at 0 because timing noise can make the full import look faster than
    // reading alone on small inputs.
    std::printf("rows=%d cols=%d read_s=%.3f import_s=%.3f total_s=%.3f rows_per_s=%.0f peak_rss_mb=%.1f "
                "peer_read_s=%s\n",
                rows, cols, readS, std::max(0.0, totalS - readS), totalS, rows / totalS, peakMb,
                peerS < 0 ? "-" : qPrintable(QString::number(peerS, 'f', 3)));
    return 0;
}
