// Reads a generated workbook of N rows × 40 columns and imports it into a category of 40 fields
// (with a capital-amount formula and a bill number per record), as the import window does.
// Prints one figure line at the end.
//
//   bench_import [rows]
#include "common/Session.h"
#include "import/ExcelImport.h"
#include "import/TXLSXReader.h"
#include "storage/TDM.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <zip.h>

#include <malloc.h>

#include <cstdio>
#include <fstream>
#include <string>

namespace {
constexpr int kCols = 40;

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
    std::ofstream("/proc/self/clear_refs") << "5";
}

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

QString columnName(int c) {
    QString name;
    for (int n = c + 1; n > 0; n = (n - 1) / 26)
        name.prepend(QChar(u'A' + (n - 1) % 26));
    return name;
}

// A workbook as spreadsheet programs write it: shared strings for texts, numbers as numbers.
QByteArray makeWorkbook(int rows) {
    QByteArray sheet = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet "
                       "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    QStringList shared;
    auto text = [&](const QString& t) {
        shared << t;
        return QByteArray::number(shared.size() - 1);
    };
    for (int r = 1; r <= rows + 1; ++r) {
        sheet += "<row r=\"" + QByteArray::number(r) + "\">";
        for (int c = 0; c < kCols; ++c) {
            const QByteArray ref = columnName(c).toLatin1() + QByteArray::number(r);
            if (r == 1)
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + text(header(c)) + "</v></c>";
            else if (c == 1)
                sheet += "<c r=\"" + ref + "\"><v>" +
                         QByteArray::number((r * 7919) % 1000000 / 100.0, 'f', 2) + "</v></c>";
            else if (c == 2)
                sheet += "<c r=\"" + ref + "\"><v>" + QByteArray::number(44000 + r % 2000) + "</v></c>";
            else
                sheet += "<c r=\"" + ref + "\" t=\"s\"><v>" + text(QStringLiteral(u"值%1-%2").arg(r).arg(c)) +
                         "</v></c>";
        }
        sheet += "</row>";
    }
    sheet += "</sheetData></worksheet>";
    QByteArray sst = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst "
                     "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
    for (const QString& s : shared)
        sst += "<si><t>" + s.toHtmlEscaped().toUtf8() + "</t></si>";
    sst += "</sst>";

    const std::vector<std::pair<const char*, QByteArray>> entries{
        {"[Content_Types].xml", "<?xml version=\"1.0\"?><Types/>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\"?><workbook/>"},
        {"xl/sharedStrings.xml", sst},
        {"xl/worksheets/sheet1.xml", sheet}};
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* out = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_source_keep(out);
    zip_t* archive = zip_open_from_source(out, ZIP_TRUNCATE, &error);
    for (const auto& [name, data] : entries) {
        zip_source_t* src = zip_source_buffer(archive, data.constData(), zip_uint64_t(data.size()), 0);
        zip_file_add(archive, name, src, ZIP_FL_OVERWRITE);
    }
    zip_close(archive);
    zip_source_open(out);
    zip_source_seek(out, 0, SEEK_END);
    const zip_int64_t size = zip_source_tell(out);
    zip_source_seek(out, 0, SEEK_SET);
    QByteArray bytes(size, '\0');
    zip_source_read(out, bytes.data(), zip_uint64_t(size));
    zip_source_close(out);
    zip_source_free(out);
    return bytes;
}
} // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::atoi(argv[1]) : 10000;
    QTemporaryDir dir;
    const QString dbPath = dir.path() + QStringLiteral("/");
    QFile::copy(QStringLiteral(TESS_SHARE_DIR "/DB/ZYDB.db"), dbPath + QStringLiteral("ZYDB.db"));
    QFile::setPermissions(dbPath + QStringLiteral("ZYDB.db"), QFile::ReadOwner | QFile::WriteOwner);
    Session session;
    session.DBPath = dbPath;
    Session::setCurrent(&session);
    TDM dm(dbPath);
    dm.db().exec(QStringLiteral("Insert into TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                                "values ('0001', '合同', '', 0)"));
    for (int c = 0; c < kCols; ++c) {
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
    dm.db().exec(
        QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, CalcStr, "
                       "DataFieldA) values ('0001', 41, '大写金额', 0, '[MONEY_STOB_Z][金额]', 'Data41'), "
                       "('0001', 42, '合同编号', 0, '[GETBILLID]{HT[YYYY][IIIII]}', 'Data42')"));

    const QString file = dbPath + QStringLiteral("bench.xlsx");
    {
        QFile out(file);
        out.open(QIODevice::WriteOnly);
        out.write(makeWorkbook(rows));
    }

    malloc_trim(0);
    resetPeak();
    QElapsedTimer timer;
    timer.start();
    TXLSXReader reader;
    if (!reader.LoadFromFile(file)) {
        std::fprintf(stderr, "no sheet read\n");
        return 1;
    }
    const double readS = timer.nsecsElapsed() / 1e9;

    timer.restart();
    ExcelImport import(dm, dbPath, QStringLiteral("0001"));
    const TXLSXWorksheet& sheet = *reader.GetSheet(0);
    const ExcelImport::Summary summary = import.Run(sheet, import.AutoMapping(sheet), {});
    const double importS = timer.nsecsElapsed() / 1e9;
    std::fprintf(stderr, "%s\n", qPrintable(ExcelImport::SummaryText(summary)));
    if (summary.added != rows)
        return 1;
    std::printf("rows=%d cols=%d read_s=%.3f import_s=%.3f rows_per_s=%.0f peak_rss_mb=%.1f\n", rows, kCols,
                readS, importS, rows / (readS + importS), peakKb() / 1024.0);
    return 0;
}
