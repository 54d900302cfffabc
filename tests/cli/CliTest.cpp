/*
 * Runs the built tessarin-cli and tessarin programs as child processes through RunCli and checks
 * their exit status, what they print and the files they write. Each test builds its templates and
 * inputs with the fixture helpers in a fresh test directory, then reads the outputs back as
 * archive entries and compares their paragraph or shared-string texts. Across the tests, status 0
 * means success, 1 a failed run and 2 a usage error. streamSource and WriteStreamedZip let libzip
 * pull one very large entry piece by piece while the archive is closed, so oversized templates are
 * written without being held in memory. Several tests run the same fill with and without
 * --reference and expect the same result.
 */
#include "CliRun.h"
#include "support/FakePrograms.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "storage/TDM.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zip.h>

using namespace tess::all;

namespace {

using Result = CliResult;
Result cli(const QStringList& args) {
    // No PATH is passed, so the child inherits this process's environment unchanged. Tests that
    // must control which converter is found call RunCli with a path instead.
    return RunCli(args);
}

// The name has a CJK part and a space, and the batch tests expect output names such as "A_合同
// 模板.docx" built from it, so both must survive file naming.
QString docxTemplate(const QString& dir) {
    const QString path = dir + QStringLiteral("/合同 模板.docx");
    // Two placeholders are split across runs: "[<甲方" / "名称>]" in the body and "[<" / "编号>]" in the
    // header part. A fill or a listing that did not join runs first would miss both of them.
    WriteBytes(
        path,
        MakeDocx(Para({QStringLiteral("甲方：[<甲方"), QStringLiteral("名称>]，金额[<金额>]元，[<备注>]")}),
                 {{"word/header1.xml", Para({QStringLiteral("[<"), QStringLiteral("编号>]")})}}));
    return path;
}

// One entry written to an archive a piece at a time: head, units 0 … count-1, tail.
struct StreamedEntry {
    // Archive entry name, passed to libzip as UTF-8.
    std::string name;
    QByteArray head;
    // Number of units between head and tail. The unit function is called once for each index from
    // 0 to count-1, in order.
    qint64 count = 0;
    std::function<QByteArray(qint64)> unit;
    QByteArray tail;
};

// Owned by the libzip source once WriteStreamedZip hands it over, and deleted in the
// ZIP_SOURCE_FREE branch.
struct StreamState {
    StreamedEntry entry;
    qint64 next = -1; // -1: the head comes next; count: the tail
    // Piece currently being copied out, with offset marking how much of it has already been
    // returned to libzip.
    QByteArray pending;
    qsizetype offset = 0;
    // Holds the error reported back to libzip for commands this source does not handle.
    zip_error_t error;
};

// Source callback for zip_source_function: it produces the entry as head, units and tail without
// ever building the whole entry. Commands not listed in the SUPPORTS bitmap fall to the default
// branch and fail with ZIP_ER_OPNOTSUPP.
zip_int64_t streamSource(void* user, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* s = static_cast<StreamState*>(user);
    switch (command) {
    case ZIP_SOURCE_OPEN:
        // Resets the cursor so that an open after an earlier read starts again from the head.
        s->next = -1, s->pending.clear(), s->offset = 0;
        return 0;
    case ZIP_SOURCE_READ: {
        // Refills only when the current piece is used up. An empty unit is skipped, because the
        // loop simply fetches the next one. After the tail, next becomes count+1 and the loop
        // stops, so the read returns 0, which libzip treats as end of data. Example with count 2:
        // next goes -1 (head), 0, 1 (units), 2 (tail), then 3 ends the stream.
        while (s->pending.size() - s->offset == 0 && s->next <= s->entry.count) {
            s->pending = s->next < 0                ? s->entry.head
                         : s->next < s->entry.count ? s->entry.unit(s->next)
                                                    : s->entry.tail;
            s->offset = 0;
            ++s->next;
        }
        // Returns at most what libzip asked for. A large piece is handed out over several READ
        // calls while offset advances.
        const qsizetype n = std::min<qsizetype>(qsizetype(length), s->pending.size() - s->offset);
        std::memcpy(data, s->pending.constData() + s->offset, size_t(n));
        s->offset += n;
        return n;
    }
    case ZIP_SOURCE_CLOSE:
        return 0;
    // The stat is left with no valid fields, so no size or CRC is claimed. libzip must read the
    // whole stream to learn them.
    case ZIP_SOURCE_STAT:
        zip_stat_init(static_cast<zip_stat_t*>(data));
        return sizeof(zip_stat_t);
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&s->error, data, length);
    case ZIP_SOURCE_FREE:
        // The only place the state is freed. WriteStreamedZip deliberately does not delete it.
        delete s;
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&s->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

// An archive of the entries held in memory followed by one streamed entry.
void WriteStreamedZip(const QString& path, const std::vector<FixtureEntry>& entries, StreamedEntry streamed) {
    // Archive written at path: the in-memory entries first, then the streamed one, all named in
    // UTF-8.
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(zip, nullptr);
    for (const FixtureEntry& e : entries)
        ASSERT_GE(zip_file_add(zip, e.name.c_str(),
                               zip_source_buffer(zip, e.data.constData(), zip_uint64_t(e.data.size()), 0),
                               ZIP_FL_ENC_UTF_8),
                  0);
    auto* state = new StreamState{std::move(streamed)};
    // Must come before the source is created, because the default branch may write into this
    // error.
    zip_error_init(&state->error);
    zip_source_t* source = zip_source_function(zip, streamSource, state);
    ASSERT_GE(zip_file_add(zip, state->entry.name.c_str(), source, ZIP_FL_ENC_UTF_8), 0);
    // All data, including every streamed unit, is pulled here. zip_strerror reports why the close
    // failed.
    ASSERT_EQ(zip_close(zip), 0) << zip_strerror(zip);
}

} // namespace

// Fills one docx from a values file and one xlsx, checking that split placeholders are joined and
// the header part is filled too.
TEST(Cli, FillWithValues) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/v.json"),
               R"({"甲方名称": "某某 & 公司", "金额": 1200.5, "备注": "", "编号": "HT-1"})");
    const Result r =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
             QStringLiteral("--out"), dir + QStringLiteral("/out.docx")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const auto out = ReadEntries(dir + QStringLiteral("/out.docx"));
    // The empty 备注 leaves a single space at the end of the paragraph.
    EXPECT_EQ(ParagraphTexts(out.at("word/document.xml")),
              QStringList{QStringLiteral("甲方：某某 & 公司，金额1200.5元， ")});
    EXPECT_EQ(ParagraphTexts(out.at("word/header1.xml")), QStringList{QStringLiteral("HT-1")});

    // The placeholder sits in the shared string table with escaped brackets, so the xlsx path must
    // unescape it before matching.
    const QStringList shared = {QStringLiteral("<t>[&lt;编号&gt;]</t>")};
    WriteBytes(dir + QStringLiteral("/t.xlsx"),
               MakeXlsx(&shared, {{1, {QStringLiteral("<c t=\"s\"><v>0</v></c>")}}}));
    // Uses the attached "--values=path" form instead of two separate arguments.
    EXPECT_EQ(cli({QStringLiteral("fill"), dir + QStringLiteral("/t.xlsx"),
                   QStringLiteral("--values=") + dir + QStringLiteral("/v.json"), QStringLiteral("--out"),
                   dir + QStringLiteral("/out.xlsx")})
                  .status,
              0);
    EXPECT_EQ(SharedStringTexts(ReadEntries(dir + QStringLiteral("/out.xlsx")).at("xl/sharedStrings.xml")),
              QStringList{QStringLiteral("HT-1")});
}

// Numbers are written as the JSON text shows them: never through a double and back, so they
// neither gain digits nor lose those of integers beyond any machine type.
TEST(Cli, FillWritesNumbersAsWritten) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    const QString out = dir + QStringLiteral("/out.docx");
    // Each JSON number paired with the text expected in the output. "0.1" and "-0.30" would change
    // through a double, the 23-digit integer overflows 64-bit types, and the exponent forms must
    // keep their own spelling.
    const std::pair<const char*, const char*> cases[] = {
        {"0.1", "0.1"},
        {"1234.56", "1234.56"},
        {"-0.30", "-0.30"},
        {"12345678901234567890123", "12345678901234567890123"},
        {"-9.3e18", "-9.3e18"},
        {"1E+300", "1E+300"},
        {"7", "7"},
    };
    for (const auto& [json, written] : cases) {
        SCOPED_TRACE(json);
        // The name is written with an escape and the number follows nested values.
        WriteBytes(dir + QStringLiteral("/v.json"),
                   QByteArray("{\"x\": {\"y\": [1.5, {\"\u91d1\u989d\": 2}]}, \"\\u91d1\\u989d\" : ") + json +
                       ", \"编号\": \"A\"}");
        const Result r = cli({QStringLiteral("fill"), templ, QStringLiteral("--values"),
                              dir + QStringLiteral("/v.json"), QStringLiteral("--out"), out});
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        // value(0) yields an empty string rather than throwing if no paragraph comes back, so the
        // contains check fails with the text printed.
        const QString text = ParagraphTexts(ReadEntries(out).at("word/document.xml")).value(0);
        EXPECT_TRUE(text.contains(QStringLiteral(u"金额%1元").arg(QString::fromLatin1(written))))
            << text.toStdString();
    }
}

namespace {

// A goods list: header row, the row of a line, total row.
QString goodsTemplate(const QString& dir) {
    // Builds one table row holding one paragraph per cell.
    const auto cells = [](const QStringList& texts) {
        QString row = QStringLiteral("<w:tr>");
        for (const QString& t : texts)
            row += QStringLiteral("<w:tc>") + Para({t}) + QStringLiteral("</w:tc>");
        return row + QStringLiteral("</w:tr>");
    };
    const QString path = dir + QStringLiteral("/清单.docx");
    // The total row has two cells, not three. The line row is the one holding 货物.* fields, so it
    // is the row that gets repeated.
    WriteBytes(path,
               MakeDocx(QStringLiteral("<w:tbl>") +
                        cells({QStringLiteral(u"序号"), QStringLiteral(u"品名"), QStringLiteral(u"数量")}) +
                        cells({QStringLiteral(u"[<货物.序号>]"), QStringLiteral(u"[<货物.品名>]"),
                               QStringLiteral(u"[<货物.数量>]")}) +
                        cells({QStringLiteral(u"合计"), QStringLiteral(u"[<合计>]")}) +
                        QStringLiteral("</w:tbl>")));
    return path;
}

} // namespace

// A detail table is an array of objects: its row is repeated per object, numbers as written, on
// the compiled path as through the processors; an empty array removes the row.
TEST(Cli, FillWithDetailLines) {
    // Runs the goods table first from one values file with and without --reference, then from
    // records where each record has its own number of lines.
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = goodsTemplate(dir);
    const QString values = dir + QStringLiteral("/v.json");
    // Rewrites the shared values file before each run, so every call sees only the JSON given to
    // it.
    const auto fill = [&](const QByteArray& json, const QString& out, bool reference = false) {
        WriteBytes(values, json);
        QStringList args{QStringLiteral("fill"),  templ, QStringLiteral("--values"), values,
                         QStringLiteral("--out"), out};
        if (reference)
            args << QStringLiteral("--reference");
        return cli(args);
    };
    const QByteArray two =
        R"({"货物": [{"品名": "钢材", "数量": 2.50}, {"数量": "3", "品名": "水泥"}], "合计": 5.50})";
    for (const bool reference : {false, true}) {
        const QString out = dir + (reference ? QStringLiteral("/ref.docx") : QStringLiteral("/out.docx"));
        const Result r = fill(two, out, reference);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ParagraphTexts(ReadEntries(out).at("word/document.xml")),
                  (QStringList{QStringLiteral(u"序号"), QStringLiteral(u"品名"), QStringLiteral(u"数量"),
                               QStringLiteral("1"), QStringLiteral(u"钢材"), QStringLiteral("2.50"),
                               QStringLiteral("2"), QStringLiteral(u"水泥"), QStringLiteral("3"),
                               QStringLiteral(u"合计"), QStringLiteral("5.50")}));
    }
    // Both paths must give identical archives, entry for entry, not just the same texts.
    EXPECT_EQ(ReadEntries(dir + QStringLiteral("/out.docx")), ReadEntries(dir + QStringLiteral("/ref.docx")));
    // An empty array removes the line row and leaves the header and total rows.
    ASSERT_EQ(fill(R"({"货物": [], "合计": "0"})", dir + QStringLiteral("/none.docx")).status, 0);
    EXPECT_EQ(ParagraphTexts(ReadEntries(dir + QStringLiteral("/none.docx")).at("word/document.xml")),
              (QStringList{QStringLiteral(u"序号"), QStringLiteral(u"品名"), QStringLiteral(u"数量"),
                           QStringLiteral(u"合计"), QStringLiteral("0")}));

    // Lines of records: each record its own number of lines.
    WriteBytes(dir + QStringLiteral("/r.jsonl"),
               QByteArray(R"({"合计": "A", "货物": [{"品名": "甲"}]})") + "\n" +
                   R"({"合计": "B", "货物": [{"品名": "乙"}, {"品名": "丙"}]})" + "\n");
    // The name-field is 合计, so record B is written as "B_清单.docx": the value, an underscore and
    // the template's base name.
    const Result many =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--records"), dir + QStringLiteral("/r.jsonl"),
             QStringLiteral("--out-dir"), dir + QStringLiteral("/many"), QStringLiteral("--name-field"),
             QStringLiteral(u"合计")});
    ASSERT_EQ(many.status, 0) << many.err.toStdString();
    // Record B gives no 数量, so that placeholder stays as written in each repeated row, while 序号
    // still numbers 1 and 2.
    EXPECT_EQ(ParagraphTexts(ReadEntries(dir + QStringLiteral(u"/many/B_清单.docx")).at("word/document.xml")),
              (QStringList{QStringLiteral(u"序号"), QStringLiteral(u"品名"), QStringLiteral(u"数量"),
                           QStringLiteral("1"), QStringLiteral(u"乙"), QStringLiteral(u"[<货物.数量>]"),
                           QStringLiteral("2"), QStringLiteral(u"丙"), QStringLiteral(u"[<货物.数量>]"),
                           QStringLiteral(u"合计"), QStringLiteral("B")}));
}

// Lines that are no objects, or values that are neither text nor number, are refused naming the
// table, the line and the column; with --records only that record fails.
TEST(Cli, FillRefusesDetailLinesItCannotRead) {
    // Checks the message format "values path：message" for a single fill and "records path 第 N
    // 行：message" for a batch. Table rows count from 1.
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = goodsTemplate(dir);
    const QString values = dir + QStringLiteral("/v.json");
    const std::pair<QByteArray, QString> cases[] = {
        {R"({"货物": [{"品名": "钢材"}, "水泥"]})", QStringLiteral(u"明细表“货物”第 2 行不是 JSON 对象")},
        {R"({"货物": [1, 2]})", QStringLiteral(u"明细表“货物”第 1 行不是 JSON 对象")},
        {R"({"货物": [{"品名": true}]})", QStringLiteral(u"明细表“货物”第 1 行“品名”的值须为文本或数字")},
        {R"({"货物": [{"品名": "a"}, {"数量": null}]})",
         QStringLiteral(u"明细表“货物”第 2 行“数量”的值须为文本或数字")},
        {R"({"货物": [{"品名": ["a"]}]})", QStringLiteral(u"明细表“货物”第 1 行“品名”的值须为文本或数字")},
    };
    // Each refusal must exit 1, print exactly the expected message and write no output.
    for (const auto& [json, message] : cases) {
        SCOPED_TRACE(json.toStdString());
        WriteBytes(values, json);
        const Result r = cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), values,
                              QStringLiteral("--out"), dir + QStringLiteral("/out.docx")});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err.trimmed(), values + QStringLiteral(u"：") + message);
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out.docx")));
    }
    // The first record is valid and the second has a non-object line, so only the second fails.
    WriteBytes(dir + QStringLiteral("/r.jsonl"), QByteArray(R"({"合计": "A", "货物": [{"品名": "甲"}]})") +
                                                     "\n" + R"({"合计": "B", "货物": [7]})" + "\n");
    const Result many =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--records"), dir + QStringLiteral("/r.jsonl"),
             QStringLiteral("--out-dir"), dir + QStringLiteral("/many"), QStringLiteral("--name-field"),
             QStringLiteral(u"合计")});
    EXPECT_EQ(many.status, 1);
    EXPECT_EQ(many.err.trimmed(),
              dir + QStringLiteral(u"/r.jsonl 第 2 行：明细表“货物”第 1 行不是 JSON 对象"));
    // Record A is still written. A failing record does not stop the run or remove earlier outputs.
    EXPECT_EQ(QDir(dir + QStringLiteral("/many")).entryList(QDir::Files),
              QStringList{QStringLiteral(u"A_清单.docx")});
}

// Status 1 for failures found while running (missing or broken template, bad JSON, missing values
// file, output equal to the template) and 2 for usage errors (missing --out, unknown option or
// command).
TEST(Cli, FillFailuresAndUsage) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/v.json"), "{\"a\": 1}");
    WriteBytes(dir + QStringLiteral("/bad.json"), "[1, 2");
    // Not a ZIP archive, so opening it as DOCX fails with the archive message checked below.
    WriteBytes(dir + QStringLiteral("/broken.docx"), "not a package");

    const Result missing =
        cli({QStringLiteral("fill"), dir + QStringLiteral("/none.docx"), QStringLiteral("--values"),
             dir + QStringLiteral("/v.json"), QStringLiteral("--out"), dir + QStringLiteral("/o.docx")});
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("none.docx")));
    const Result broken =
        cli({QStringLiteral("fill"), dir + QStringLiteral("/broken.docx"), QStringLiteral("--values"),
             dir + QStringLiteral("/v.json"), QStringLiteral("--out"), dir + QStringLiteral("/o.docx")});
    EXPECT_EQ(broken.status, 1);
    EXPECT_TRUE(broken.err.contains(QStringLiteral(u"无法打开 DOCX 文件: 不是 ZIP 格式的文件")))
        << broken.err.toStdString();
    // Neither failing run may leave an output file behind.
    EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/o.docx")));
    EXPECT_EQ(
        cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/bad.json"),
             QStringLiteral("--out"), dir + QStringLiteral("/o.docx")})
            .status,
        1);
    // --out is missing, which is a usage error, not a failed run.
    EXPECT_EQ(
        cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json")})
            .status,
        2);
    EXPECT_EQ(cli({QStringLiteral("fill"), templ, QStringLiteral("--bogus"), QStringLiteral("x")}).status, 2);
    // The output never replaces the template it is filled from, whatever path names it.
    const QByteArray original = ReadBytes(templ);
    // A symlink to the template names the same file by a different path, so the check must compare
    // the files themselves, not their paths.
    const QString link = dir + QStringLiteral("/link.docx");
    ASSERT_TRUE(QFile::link(templ, link));
    for (const QString& target : {templ, link}) {
        const Result same = cli({QStringLiteral("fill"), templ, QStringLiteral("--values"),
                                 dir + QStringLiteral("/v.json"), QStringLiteral("--out"), target});
        EXPECT_EQ(same.status, 1);
        EXPECT_TRUE(same.err.contains(QStringLiteral(u"输出文件就是模板本身，未写入：")))
            << same.err.toStdString();
    }
    // The template bytes are unchanged after both refusals.
    EXPECT_EQ(ReadBytes(templ), original);
    const Result noValues =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/none.json"),
             QStringLiteral("--out"), dir + QStringLiteral("/o.docx")});
    EXPECT_EQ(noValues.status, 1);
    EXPECT_EQ(noValues.err.trimmed(), QStringLiteral(u"文件不存在：") + dir + QStringLiteral("/none.json"));
    EXPECT_EQ(cli({QStringLiteral("nosuchcommand")}).status, 2);
    // --help for each command exits 0 and prints its usage on stdout.
    for (const char* command : {"fill", "placeholders", "produce"}) {
        const Result help = cli({QString::fromLatin1(command), QStringLiteral("--help")});
        EXPECT_EQ(help.status, 0);
        EXPECT_TRUE(help.out.contains(QStringLiteral("tessarin-cli ") + QString::fromLatin1(command)))
            << command;
    }
}

// Both programs answer --help and --version without a display and refuse what they do not know.
TEST(Cli, CommandLineManners) {
    // Covers argument parsing for both programs: "--", help, version, unknown options, missing
    // values, and the GUI without a display.
    const QString dir = FreshTestDir(QStringLiteral("manners"));
    const QString dashed = dir + QStringLiteral("/-t.docx");
    QFile::copy(docxTemplate(dir), dashed);
    // Restores the working directory when the test ends, even if an ASSERT returns early, so later
    // tests resolve relative paths as before.
    struct Cwd {
        QString before = QDir::currentPath();
        ~Cwd() { QDir::setCurrent(before); }
    } cwd;
    // The child inherits this directory, so the relative "-t.docx" below names the copied
    // template.
    QDir::setCurrent(dir);
    // After "--" an argument that begins with "-" is a file name.
    const Result afterDashes =
        cli({QStringLiteral("placeholders"), QStringLiteral("--"), QStringLiteral("-t.docx")});
    EXPECT_EQ(afterDashes.status, 0) << afterDashes.err.toStdString();
    EXPECT_EQ(afterDashes.out, QStringLiteral("甲方名称\n金额\n备注\n编号\n"));
    // Without "--" the same argument is taken as an unknown option, which is usage status 2.
    EXPECT_EQ(cli({QStringLiteral("placeholders"), QStringLiteral("-t.docx")}).status, 2);

    // The whole of stdout must be one line: the program name and a three-part version.
    const QRegularExpression version(QStringLiteral("^(tessarin-cli|Tessarin) \\d+\\.\\d+\\.\\d+\n$"));
    struct Case {
        QString program;
        QStringList args;
        int status;
        // Text expected on stdout when status is 0, otherwise on stderr.
        QString stdoutHas; // or, for a refusal, stderr
    };
    const QString gui = QStringLiteral(TESS_BIN_DIR "/tessarin");
    const QString tool = QStringLiteral(TESS_BIN_DIR "/tessarin-cli");
    // For "--out=a=b" and "--data-dir=" the only usage error is the missing --category, so neither
    // attached value is refused.
    const Case cases[] = {
        {tool, {QStringLiteral("--version")}, 0, QStringLiteral("tessarin-cli ")},
        {tool, {QStringLiteral("--help")}, 0, QStringLiteral("Exit status:")},
        {tool,
         {QStringLiteral("help"), QStringLiteral("import")},
         0,
         QStringLiteral("tessarin-cli import --data-dir")},
        {tool,
         {QStringLiteral("import"), QStringLiteral("-h")},
         0,
         QStringLiteral("tessarin-cli import --data-dir")},
        {tool, {QStringLiteral("--frob"), QStringLiteral("fill")}, 2, QStringLiteral(u"未知选项：--frob")},
        {tool,
         {QStringLiteral("fill"), dashed, QStringLiteral("--values")},
         2,
         QStringLiteral(u"选项 --values 缺少值")},
        {tool,
         {QStringLiteral("produce"), QStringLiteral("--out=a=b"), QStringLiteral("--data-dir=")},
         2,
         QStringLiteral(u"缺少选项 --category")},
        {gui, {QStringLiteral("--version")}, 0, QStringLiteral("Tessarin ")},
        {gui, {QStringLiteral("--help")}, 0, QStringLiteral("TESSARIN_DATA_DIR")},
        {gui, {QStringLiteral("--frob")}, 2, QStringLiteral("Unknown option 'frob'")},
        {gui, {QStringLiteral("contract.docx")}, 2, QStringLiteral("unexpected argument contract.docx")},
    };
    // Runs each program directly, not through RunCli, because the GUI binary is also exercised.
    for (const Case& c : cases) {
        QProcess p;
        p.start(c.program, c.args);
        ASSERT_TRUE(p.waitForFinished(60000));
        const QString out = QString::fromUtf8(p.readAllStandardOutput());
        const QString err = QString::fromUtf8(p.readAllStandardError());
        const std::string what = (QFileInfo(c.program).fileName() + u' ' + c.args.join(u' ')).toStdString();
        EXPECT_EQ(p.exitCode(), c.status) << what << "\n" << err.toStdString();
        // The stream checked depends on the expected status: stdout for success, stderr for a
        // refusal.
        EXPECT_TRUE((c.status == 0 ? out : err).contains(c.stdoutHas)) << what;
        if (c.args == QStringList{QStringLiteral("--version")}) {
            EXPECT_TRUE(version.match(out).hasMatch()) << out.toStdString();
        }
    }

    // Without a display the program ends with a message in Chinese and status 1, not an abort.
    QProcess headless;
    // With every display variable removed, the GUI cannot pick a platform, so it must leave on its
    // own with status 1 and not crash.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    headless.setProcessEnvironment(env);
    headless.start(gui, {});
    ASSERT_TRUE(headless.waitForFinished(60000));
    // NormalExit rules out an abort or a signal, which would report CrashExit.
    EXPECT_EQ(headless.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(headless.exitCode(), 1);
    EXPECT_TRUE(
        QString::fromUtf8(headless.readAllStandardError()).contains(QStringLiteral(u"没有可用的图形显示")));
}

// One output for each records line, named from 编号 or, without it, from the line number.
TEST(Cli, FillRecordsOneOutputPerLine) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(
        dir + QStringLiteral("/r.jsonl"),
        "{\"编号\": \"A/1\", \"甲方名称\": \"甲\"}\n\n{\"甲方名称\": \"乙\"}\nnot json\n{\"编号\": \"C\"}\n"
        "{\"编号\": \"C\\n\"}\n");
    const QString outDir = dir + QStringLiteral("/out/sub");
    const Result r =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--records"), dir + QStringLiteral("/r.jsonl"),
             QStringLiteral("--out-dir"), outDir, QStringLiteral("--name-field"), QStringLiteral("编号")});
    EXPECT_EQ(r.status, 1) << "the line that is not JSON fails";
    EXPECT_TRUE(r.err.contains(QStringLiteral(u"第 4 行"))) << r.err.toStdString();
    QStringList files = QDir(outDir).entryList(QDir::Files);
    files.sort();
    // Names lose what a file name cannot hold; equal names are numbered, not overwritten.
    EXPECT_EQ(files,
              (QStringList{QStringLiteral("3_合同 模板.docx"), QStringLiteral("A1_合同 模板.docx"),
                           QStringLiteral("C_合同 模板 (2).docx"), QStringLiteral("C_合同 模板.docx")}));
    const auto second = ReadEntries(outDir + QStringLiteral("/3_合同 模板.docx"));
    EXPECT_TRUE(ParagraphTexts(second.at("word/document.xml"))
                    .first()
                    .startsWith(QStringLiteral("甲方：乙，金额[<金额>]")));
}

// --jobs 3 must give the same names, in the same printed order and with the same contents, as
// --jobs 1 and as --reference.
TEST(Cli, FillRecordsOnSeveralThreadsKeepsLineOrderAndOutputs) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    // Forty lines with repeated names and a bad line in the middle.
    QByteArray lines;
    // The broken line is added before record 17, so it is the 17th line of the file. i % 7 repeats
    // the names N0 to N6, so "(2)", "(3)" suffixes appear, and these must follow line order
    // whatever the thread count.
    for (int i = 1; i <= 40; ++i) {
        if (i == 17)
            lines += "{broken\n";
        lines += QStringLiteral(u"{\"编号\": \"N%1\", \"甲方名称\": \"甲%2\"}\n").arg(i % 7).arg(i).toUtf8();
    }
    WriteBytes(dir + QStringLiteral("/r.jsonl"), lines);
    const auto run = [&](const QString& jobs, const QString& outDir) {
        return cli({QStringLiteral("fill"), templ, QStringLiteral("--records"),
                    dir + QStringLiteral("/r.jsonl"), QStringLiteral("--out-dir"), outDir,
                    QStringLiteral("--name-field"), QStringLiteral("编号"), QStringLiteral("--jobs"), jobs});
    };
    const Result one = run(QStringLiteral("1"), dir + QStringLiteral("/one"));
    const Result three = run(QStringLiteral("3"), dir + QStringLiteral("/three"));
    EXPECT_EQ(one.status, 1);
    EXPECT_EQ(three.status, 1);
    EXPECT_TRUE(three.err.contains(QStringLiteral(u"第 17 行"))) << three.err.toStdString();
    // The same names in the same order, and the same contents.
    EXPECT_EQ(QString(three.out).replace(QStringLiteral("/three/"), QStringLiteral("/one/")), one.out);
    // One printed line for each of the 40 good records. The broken line prints nothing on stdout.
    EXPECT_EQ(one.out.count(u'\n'), 40);
    for (const QString& name : QDir(dir + QStringLiteral("/one")).entryList(QDir::Files)) {
        const auto a = ReadEntries(dir + QStringLiteral("/one/") + name);
        const auto b = ReadEntries(dir + QStringLiteral("/three/") + name);
        EXPECT_EQ(a.at("word/document.xml"), b.at("word/document.xml")) << name.toStdString();
    }
    // A job count of 0 is a usage error.
    EXPECT_EQ(run(QStringLiteral("0"), dir + QStringLiteral("/zero")).status, 2);

    // Through the processors alone the outputs are the same.
    const Result reference =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--records"), dir + QStringLiteral("/r.jsonl"),
             QStringLiteral("--out-dir"), dir + QStringLiteral("/reference"), QStringLiteral("--name-field"),
             QStringLiteral("编号"), QStringLiteral("--reference")});
    EXPECT_EQ(QString(reference.out).replace(QStringLiteral("/reference/"), QStringLiteral("/one/")),
              one.out);
    for (const QString& name : QDir(dir + QStringLiteral("/one")).entryList(QDir::Files))
        EXPECT_TRUE(ReadEntries(dir + QStringLiteral("/one/") + name) ==
                    ReadEntries(dir + QStringLiteral("/reference/") + name))
            << name.toStdString();
}

// --pdf in a batch must start the converter once for all records. A single fill converts next to
// its output. With no converter found, the documents are still written.
TEST(Cli, FillConvertsEveryOutputToPdfWithOneConverterStart) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = docxTemplate(dir);
    WriteBytes(dir + QStringLiteral("/r.jsonl"), "{\"编号\": \"A\"}\n{\"编号\": \"B\"}\n");
    WriteBytes(dir + QStringLiteral("/v.json"), "{\"编号\": \"C\"}");
    const QString bin = FreshTestDir(QStringLiteral("bin"));
    const QString converter = WriteFakePdfConverter(bin);
    // The fake converter's directory comes first on PATH, so it is found before any real one.
    const QString path = bin + QStringLiteral(":/usr/bin:/bin");
    const QString outDir = dir + QStringLiteral("/out");
    const QStringList many{
        QStringLiteral("fill"),      templ,  QStringLiteral("--records"),    dir + QStringLiteral("/r.jsonl"),
        QStringLiteral("--out-dir"), outDir, QStringLiteral("--name-field"), QStringLiteral("编号"),
        QStringLiteral("--pdf")};
    const Result r = RunCli(many, path);
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    for (const QString& name : {QStringLiteral("A_合同 模板.pdf"), QStringLiteral("B_合同 模板.pdf")}) {
        EXPECT_TRUE(QFile::exists(outDir + u'/' + name)) << name.toStdString();
        EXPECT_TRUE(r.out.contains(name)) << r.out.toStdString();
    }
    // The fake program logs START once per launch, so a count of 1 shows every record shared one
    // converter start.
    EXPECT_EQ(FakeProgramLog(converter).count(QStringLiteral("START")), 1) << "one start for all records";

    const QString single = dir + QStringLiteral("/one.docx");
    const Result one =
        RunCli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                QStringLiteral("--out"), single, QStringLiteral("--pdf")},
               path);
    EXPECT_EQ(one.status, 0) << one.err.toStdString();
    // The PDF takes the output's base name in the same directory: one.docx gives one.pdf.
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/one.pdf")));

    // Without LibreOffice the documents are still written, and the run says why it failed.
    const QString noOffice = FreshTestDir(QStringLiteral("nobin"));
    const Result missing =
        RunCli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                QStringLiteral("--out"), dir + QStringLiteral("/two.docx"), QStringLiteral("--pdf")},
               noOffice);
    EXPECT_EQ(missing.status, 1);
    EXPECT_TRUE(missing.err.contains(QStringLiteral("libreoffice"))) << missing.err.toStdString();
    EXPECT_TRUE(QFile::exists(dir + QStringLiteral("/two.docx")));
}

// Lists placeholder names once each, in order: body before header in the docx, shared strings
// before inline strings in the xlsx.
TEST(Cli, PlaceholdersListsEveryPartAfterRunRepair) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const Result r = cli({QStringLiteral("placeholders"), docxTemplate(dir)});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, QStringLiteral("甲方名称\n金额\n备注\n编号\n"));

    // One shared string holds two placeholders, and the inline cell holds a third.
    const QStringList shared = {QStringLiteral("<t>[&lt;甲&gt;] [&lt;乙&gt;]</t>")};
    WriteBytes(
        dir + QStringLiteral("/t.xlsx"),
        MakeXlsx(&shared,
                 {{1,
                   {QStringLiteral(
                       "<c t=\"s\"><v>0</v></c><c t=\"inlineStr\"><is><t>[&lt;丙&gt;]</t></is></c>")}}}));
    // Output is one name per line, each followed by a newline.
    EXPECT_EQ(cli({QStringLiteral("placeholders"), dir + QStringLiteral("/t.xlsx")}).out,
              QStringLiteral("甲\n乙\n丙\n"));

    // Runs of an inline string are joined as written, without the space the sheet text puts between them.
    WriteBytes(
        dir + QStringLiteral("/split.xlsx"),
        MakeXlsx(nullptr,
                 {{1,
                   {QStringLiteral(
                       "<c t=\"inlineStr\"><is><r><t>[&lt;合同</t></r><r><t>编号&gt;]</t></r></is></c>")}}}));
    EXPECT_EQ(cli({QStringLiteral("placeholders"), dir + QStringLiteral("/split.xlsx")}).out,
              QStringLiteral("合同编号\n"));

    // A package that is neither a document nor a workbook is an error, not an empty list.
    WriteBytes(dir + QStringLiteral("/empty.docx"),
               MakeZip({{"[Content_Types].xml", QByteArray("<Types/>")}}));
    const Result bad = cli({QStringLiteral("placeholders"), dir + QStringLiteral("/empty.docx")});
    EXPECT_NE(bad.status, 0);
    // Nothing partial is printed before the error.
    EXPECT_TRUE(bad.out.isEmpty());
}

// Builds a data directory from the shipped database and checks produce and check against it:
// record selection, name prefixes, numbering of clashes, progress, PDF conversion and parallel
// jobs.
TEST(Cli, ProduceFromADataDirectory) {
    const QString data = FreshTestDir(QStringLiteral("data"));
    const QString db = data + QStringLiteral("/DB/");
    QDir().mkpath(db + QStringLiteral("ModelFiles"));
    ASSERT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), db + QStringLiteral("ZYDB.db")));
    QList<qint64> ids;
    {
        // Scoped so that TDM is destroyed, and the database released, before the command line
        // programs open it.
        TDM dm(db);
        const QString cat = QStringLiteral("0001");
        dm.db().exec(
            QStringLiteral("INSERT INTO TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                           "VALUES (?, '借款', '', 0)"),
            {cat});
        // The two fields map 编号 to column Data1 and 甲方名称 to Data2. SortIdx sets the field order
        // that the name prefix follows.
        dm.db().exec(QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, DataFieldA) "
                                    "VALUES (?,1,'编号','Data1'),(?,2,'甲方名称','Data2')"),
                     {cat, cat});
        for (const char* n : {"1", "2", "3"}) {
            dm.db().exec(
                QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1, Data2) VALUES (?,?,?)"),
                {cat, QStringLiteral("HT-") + QString::fromLatin1(n),
                 QStringLiteral("客户") + QString::fromLatin1(n)});
            // Kept so that records can be chosen by id below. ids[0] is HT-1 and ids[2] is HT-3.
            ids.append(dm.db().lastInsertId());
        }
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES (?,0,'借款合同',0,1)"),
                     {cat});
        // The template file is named by the new model row's id in ModelFiles. The second model row
        // added next gets no file.
        WriteBytes(db + QStringLiteral("ModelFiles/%1.docx").arg(dm.db().lastInsertId()),
                   MakeDocx(Para({QStringLiteral("[<甲方名称>]/[<编号>]")})));
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES (?,0,'不选',1,1)"),
                     {cat});
    }
    const QString out = FreshTestDir(QStringLiteral("out"));
    // Records are given as the third then the first, and the prefix lists 甲方名称 before 编号.
    const Result r = cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data,
                          QStringLiteral("--category"), QStringLiteral("0001"), QStringLiteral("--records"),
                          QStringLiteral("%1,%2").arg(ids[2]).arg(ids[0]), QStringLiteral("--prefix"),
                          QStringLiteral("甲方名称,编号"), QStringLiteral("--out"), out});
    // The prefix follows field order (编号 before 甲方名称), not the order given.
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    QStringList files = QDir(out).entryList(QDir::Files);
    files.sort();
    // Only 借款合同 is written for each chosen record. The prefix joins the values in field order,
    // giving "HT-3客户3" for the third record.
    EXPECT_EQ(files, (QStringList{QStringLiteral("HT-1客户1_借款合同.docx"),
                                  QStringLiteral("HT-3客户3_借款合同.docx")}));
    EXPECT_EQ(
        ParagraphTexts(ReadEntries(out + QStringLiteral("/HT-3客户3_借款合同.docx")).at("word/document.xml")),
        QStringList{QStringLiteral("客户3/HT-3")});
    // Progress is reported on stderr as done/total.
    EXPECT_TRUE(r.err.contains(QStringLiteral(u"处理进度：2/2")));

    // All records, all documents: the one without a template file fails and is reported.
    const QString out2 = FreshTestDir(QStringLiteral("out"));
    // --data-dir is given the DB subdirectory here, and the run must still find the database.
    const Result all =
        cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data + QStringLiteral("/DB"),
             QStringLiteral("--category"), QStringLiteral("0001"), QStringLiteral("--documents"),
             QStringLiteral("all"), QStringLiteral("--out"), out2});
    EXPECT_EQ(all.status, 1);
    QStringList same = QDir(out2).entryList(QDir::Files);
    same.sort();
    // Three records without a prefix all produce "_借款合同.docx", numbered within the run. 不选 has no
    // template file, so it fails and the run exits 1.
    EXPECT_EQ(same, (QStringList{QStringLiteral("_借款合同 (2).docx"), QStringLiteral("_借款合同 (3).docx"),
                                 QStringLiteral("_借款合同.docx")}))
        << "no prefix: every record writes the same name, numbered within the run";
    EXPECT_TRUE(all.err.contains(QStringLiteral("_不选.docx")));
    // check: the base document without a file makes the category fail the check and is named.
    const Result check = cli({QStringLiteral("check"), QStringLiteral("--data-dir"), data,
                              QStringLiteral("--category"), QStringLiteral("0001")});
    EXPECT_EQ(check.status, 1) << check.err.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral(u"不选"))) << check.out.toStdString();
    EXPECT_TRUE(check.out.contains(QStringLiteral(u"借款合同"))) << check.out.toStdString();
    // check without --category is a usage error.
    EXPECT_EQ(cli({QStringLiteral("check"), QStringLiteral("--data-dir"), data}).status, 2);
    // --pdf: one converter start for the run; without LibreOffice the documents stay and exit 1.
    const QString bin = FreshTestDir(QStringLiteral("bin"));
    const QString converter = WriteFakePdfConverter(bin);
    const QString outPdf = FreshTestDir(QStringLiteral("out"));
    const QStringList pdfArgs{QStringLiteral("produce"),
                              QStringLiteral("--data-dir"),
                              data,
                              QStringLiteral("--category"),
                              QStringLiteral("0001"),
                              QStringLiteral("--pdf"),
                              QStringLiteral("--prefix"),
                              QStringLiteral("编号"),
                              QStringLiteral("--out"),
                              outPdf};
    // No --documents, so the run writes the 借款合同 files for all three records, each converted with
    // one shared converter start.
    const Result pdf = RunCli(pdfArgs, bin + QStringLiteral(":/usr/bin:/bin"));
    EXPECT_EQ(pdf.status, 0) << pdf.err.toStdString();
    EXPECT_TRUE(QFile::exists(outPdf + QStringLiteral(u"/HT-1_借款合同.pdf")));
    EXPECT_EQ(FakeProgramLog(converter).count(QStringLiteral("START")), 1);
    const QString empty = FreshTestDir(QStringLiteral("nobin"));
    const Result noOffice = RunCli(pdfArgs, empty);
    EXPECT_EQ(noOffice.status, 1);
    EXPECT_TRUE(noOffice.err.contains(QStringLiteral("libreoffice"))) << noOffice.err.toStdString();
    // Without a converter the run exits 1 but the documents written before conversion remain.
    EXPECT_TRUE(QFile::exists(outPdf + QStringLiteral(u"/HT-1_借款合同.docx")));
    // Two workers give the same files, still numbered in record order; a bad count is a usage error.
    const QString out3 = FreshTestDir(QStringLiteral("out"));
    const Result jobs =
        cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data, QStringLiteral("--category"),
             QStringLiteral("0001"), QStringLiteral("--documents"), QStringLiteral("all"),
             QStringLiteral("--jobs=2"), QStringLiteral("--out"), out3});
    EXPECT_EQ(jobs.status, 1);
    QStringList parallel = QDir(out3).entryList(QDir::Files);
    parallel.sort();
    // Two workers must give exactly the file names of the single-worker run, numbering included.
    EXPECT_EQ(parallel, same);
    EXPECT_EQ(cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data,
                   QStringLiteral("--category"), QStringLiteral("0001"), QStringLiteral("--jobs"),
                   QStringLiteral("0"), QStringLiteral("--out"), out3})
                  .status,
              2);
    // A missing output directory is made.
    EXPECT_EQ(
        cli({QStringLiteral("produce"), QStringLiteral("--data-dir"), data, QStringLiteral("--category"),
             QStringLiteral("0001"), QStringLiteral("--out"), out + QStringLiteral("/missing")})
            .status,
        0);
    // The output directory did not exist and is created. Three records with the default document
    // give three files.
    EXPECT_EQ(QDir(out + QStringLiteral("/missing")).entryList(QDir::Files).size(), 3);
}

// fill and placeholders refuse the same templates, with the open message and nothing written:
// broken parts, packages that are neither document nor workbook, and packages whose XML is
// above the parse limits. The latter are refused quickly and in bounded memory.
TEST(Cli, FillAndPlaceholdersRefuseTheSameTemplates) {
    // Five templates: an undeclared namespace prefix, a character reference to code point 1, a
    // package without a known main part, and two oversized ones.
    const QString dir = FreshTestDir(QStringLiteral("refuse"));
    WriteBytes(dir + QStringLiteral("/v.json"), "{\"A\": \"v\"}");
    const char* const names[] = {"undeclared prefix.docx", "control character.docx", "neither.docx",
                                 "huge.docx", "inline cells.xlsx"};
    WriteBytes(dir + QLatin1Char('/') + QString::fromUtf8(names[0]),
               MakeDocx(QStringLiteral("<w:p><x:r/></w:p>")));
    WriteBytes(dir + QLatin1Char('/') + QString::fromUtf8(names[1]),
               MakeZip({{"word/document.xml", DocumentXml(QStringLiteral("<w:p>&#1;</w:p>"))}}));
    WriteBytes(dir + QLatin1Char('/') + QString::fromUtf8(names[2]), MakeZip({{"content.xml", "<a/>"}}));
    // The two large ones are streamed into their archives, so that this process stays small:
    // a child inherits its parent's peak memory in the figures the system keeps.
    const QByteArray doc = DocumentXml(QString());
    // The streamed entry is split at "</w:body>": head before it, paragraphs in between, and the
    // closing tags as tail.
    const qsizetype body = doc.indexOf("</w:body>");
    // Integer division gives 2034237 units. Each unit is 153 bytes plus the digits of its index,
    // so the entry is over 300 MB while the compressed archive stays below 10 MiB.
    const qint64 paragraphs = 291LL * 1024 * 1024 / 150; // numbered paragraphs of about 150 bytes
    WriteStreamedZip(dir + QLatin1Char('/') + QString::fromUtf8(names[3]), {},
                     {"word/document.xml", doc.left(body), paragraphs,
                      [](qint64 i) {
                          // Only the first paragraph of each unit is numbered, and the twenty
                          // empty paragraphs add bulk and element count.
                          return "<w:p><w:r><w:t>" + QByteArray::number(i) + "</w:t></w:r></w:p>" +
                                 QByteArrayLiteral("<w:p/>").repeated(20);
                      },
                      doc.mid(body)});
    EXPECT_LT(QFileInfo(dir + QStringLiteral("/huge.docx")).size(), 10 * 1024 * 1024);
    // A million inline cells: below the byte limit, far above what may be parsed.
    std::vector<FixtureEntry> workbook = XlsxEntries(nullptr, {{1, {}}});
    const QByteArray sheet = workbook.back().data;
    workbook.pop_back();
    ASSERT_EQ(sheet.count("<sheetData>"), 1);
    // 11 is the length of "<sheetData>", so the rows are inserted right after the opening tag.
    const qsizetype rows = sheet.indexOf("<sheetData>") + 11;
    WriteStreamedZip(
        dir + QLatin1Char('/') + QString::fromUtf8(names[4]), workbook,
        {"xl/worksheets/sheet1.xml", sheet.left(rows), 1000,
         [](qint64) {
             // 38 bytes per cell, 1000 cells per row and 1000 rows: about 38 MB in one million
             // elements.
             return "<row>" + QByteArrayLiteral("<c t=\"inlineStr\"><is><t>x</t></is></c>").repeated(1000) +
                    "</row>";
         },
         sheet.mid(rows)});
    // Each template must be refused by both commands with the open message, no output and no
    // stdout, within 10 s for the pair.
    for (const char* name : names) {
        SCOPED_TRACE(name);
        const QString templ = dir + QLatin1Char('/') + QString::fromUtf8(name);
        QElapsedTimer timer;
        timer.start();
        const Result fill =
            cli({QStringLiteral("fill"), templ, QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                 QStringLiteral("--out"), dir + QStringLiteral("/out")});
        EXPECT_EQ(fill.status, 1);
        EXPECT_TRUE(fill.err.contains(QStringLiteral(u"无法打开"))) << fill.err.toStdString();
        EXPECT_FALSE(QFile::exists(dir + QStringLiteral("/out")));
        const Result list = cli({QStringLiteral("placeholders"), templ});
        EXPECT_EQ(list.status, 1);
        EXPECT_TRUE(list.err.contains(QStringLiteral(u"无法打开"))) << list.err.toStdString();
        EXPECT_EQ(list.out, QString());
        EXPECT_LT(timer.elapsed(), 10000);
    }
#ifndef TESS_SANITIZED
    // The largest of the command runs so far, these included. The sanitizers' shadow memory
    // and quarantine make the instrumented programs larger, so only the plain build is measured.
    rusage children{};
    // ru_maxrss for children is the peak resident size of any waited-for child, in KiB on Linux,
    // so the bound is 300 MiB.
    getrusage(RUSAGE_CHILDREN, &children);
    EXPECT_LT(children.ru_maxrss, 300 * 1024) << "KiB";
#endif
}

// A detail column in a form: each line's value so; values it does not fit are written as they
// are and named, for one output and for many.
TEST(Cli, FillWritesDetailColumnsInTheFormAsked) {
    // Formats on a detail column apply to each repeated line. A text value that cannot take a
    // format is written unchanged and reported.
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = dir + QStringLiteral(u"/t.docx");
    WriteBytes(
        templ,
        MakeDocx(QStringLiteral("<w:tbl><w:tr><w:tc>") +
                 Para({QStringLiteral(u"[<货物.序号:中文数字>]|[<货物.金额:#,##0.00>]|[<货物.金额:大写>]")}) +
                 QStringLiteral("</w:tc></w:tr></w:tbl>")));
    // The first line's amount is a number and the second's is text, so the second cannot take
    // either number format.
    const QByteArray values = R"({"货物": [{"金额": 1234.5}, {"金额": "另议"}]})";
    WriteBytes(dir + QStringLiteral("/v.json"), values);
    WriteBytes(dir + QStringLiteral("/r.jsonl"), values + "\n");
    // 序号 becomes 一 and 二. 1234.5 becomes "1,234.50" and the capital amount. "另议" is written
    // unchanged in both formatted columns.
    const QStringList expected = {QStringLiteral(u"一|1,234.50|壹仟贰佰叁拾肆元伍角"),
                                  QStringLiteral(u"二|另议|另议")};
    const QString misfit = QStringLiteral(u"[<货物.金额:大写>]：值“另议”不能写成“大写”，已按原值填写");
    for (const bool reference : {false, true}) {
        const QString out = dir + (reference ? QStringLiteral("/ref.docx") : QStringLiteral("/out.docx"));
        QStringList args{QStringLiteral("fill"),     templ,
                         QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                         QStringLiteral("--out"),    out};
        if (reference)
            args << QStringLiteral("--reference");
        const Result r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(ParagraphTexts(ReadEntries(out).at("word/document.xml")), expected);
        // Two misfits are counted, one for each formatted amount column of the second line, and
        // the 大写 one is named.
        EXPECT_TRUE(r.err.contains(QStringLiteral(u"共 2 处值不能写成底版要求的格式")) &&
                    r.err.contains(misfit))
            << r.err.toStdString();
    }
    // No --name-field, so the single record is named by its line number, giving "1_t.docx".
    const Result many =
        cli({QStringLiteral("fill"), templ, QStringLiteral("--records"), dir + QStringLiteral("/r.jsonl"),
             QStringLiteral("--out-dir"), dir + QStringLiteral("/many")});
    ASSERT_EQ(many.status, 0) << many.err.toStdString();
    EXPECT_EQ(ParagraphTexts(ReadEntries(dir + QStringLiteral("/many/1_t.docx")).at("word/document.xml")),
              expected);
    // For records the same notice is prefixed with the line it came from.
    EXPECT_TRUE(many.err.contains(QStringLiteral(u"第 1 行：") + misfit)) << many.err.toStdString();
}

// Formats on plain fields: a capital amount, a grouped number and a Chinese date. A misfit is
// written unchanged, and a key that itself contains the separator still matches its field.
TEST(Cli, FillWritesValuesInTheFormThePlaceholderAsks) {
    const QString dir = FreshTestDir(QStringLiteral("cli"));
    const QString templ = dir + QStringLiteral(u"/t.docx");
    WriteBytes(templ, MakeDocx(Para({QStringLiteral(u"[<金额:大写>]|[<金额:#,##0.00>]|[<日期:中文日期>]|"
                                                    u"[<名称:大写>]|[<a:b>]")})));
    // "a:b" exists as a whole key, so "[<a:b>]" is filled from it and not read as field a with
    // format b.
    WriteBytes(dir + QStringLiteral("/v.json"),
               R"({"金额": 12345.6, "日期": "2024-05-06", "名称": "甲", "a:b": "x"})");
    for (const bool reference : {false, true}) {
        const QString out = dir + (reference ? QStringLiteral("/ref.docx") : QStringLiteral("/out.docx"));
        QStringList args{QStringLiteral("fill"),     templ,
                         QStringLiteral("--values"), dir + QStringLiteral("/v.json"),
                         QStringLiteral("--out"),    out};
        if (reference)
            args << QStringLiteral("--reference");
        const Result r = cli(args);
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        // A key with the separator is a field of its own; text asked as a capital amount is
        // written as it is and said.
        EXPECT_EQ(ParagraphTexts(ReadEntries(out).at("word/document.xml")),
                  QStringList{QStringLiteral(u"壹万贰仟叁佰肆拾伍元陆角|12,345.60|二○二四年五月六日|甲|x")});
        // "甲" is text, so 大写 cannot apply. It is written as is, and the notice goes to stderr
        // while the run still exits 0.
        EXPECT_TRUE(r.err.contains(QStringLiteral(u"[<名称:大写>]：值“甲”不能写成“大写”，已按原值填写")))
            << r.err.toStdString();
    }
}
