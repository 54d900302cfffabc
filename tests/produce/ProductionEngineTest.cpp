/*
 * Tests ProductionEngine, which fills a category's base documents (DOCX and XLSX templates stored
 * as ModelFiles/<TDataModel id>.<ext>) with each record's field values and writes one file per
 * record and document into an output directory. A Store fixture builds field definitions in
 * TDataPara, records in TContractMain and templates in TDataModel. Each test fills a
 * ProductionRequest (category, record ids, documents, title fields, output directory, job count,
 * Finished and Cancelled callbacks) and calls Run, which returns one ProducedDocument per category
 * record and document, ordered by record and then by document. The cases cover naming and
 * numbering, empty values, failures, progress, worker threads, compiled versus processor filling,
 * cancellation, a failing store, pictures, numbers, detail lines, sections and formatted
 * placeholders. Most cases run on both store engines.
 */
#include "support/EngineFixture.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/ProductionEngine.h"
#include "records/PictureFiles.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// Category code shared by every field, record and template here; the record inserted with code
// '0009' lies outside it.
const QString kCat = QStringLiteral("00010002");

// A database directory with one category: fields 客户名称 (Data2, first), 合同编号 (Data1),
// 金额 (Data3), 条款 (Memo1); three records; a DOCX and an XLSX base document titled 合同/书
// and a DOCX whose template file is missing.
struct Store {
    // Ends with "/", so file paths are built by plain concatenation, e.g. dir +
    // "ModelFiles/5.docx".
    QString dir;
    // Owns the open store; one test resets and reopens it to damage the database file in between.
    std::unique_ptr<TDM> dm;
    // The three category records in insertion order, then the other-category record last, so
    // RecordIds taken from here always includes a record Run must skip.
    QList<qint64> ids;

    explicit Store(StoreKind kind) {
        dir = FreshTestDir(QStringLiteral("db")) + QStringLiteral("/");
        QDir(dir).mkdir(QStringLiteral("ModelFiles"));
        dm = FreshStoreIn(kind, dir);
        // sort is pre-incremented, so SortIdx runs 1 to 4 in the listed order; this order, not the
        // order in which title fields are chosen, decides the prefix.
        int sort = 0;
        for (const auto& [name, column] : {std::pair{u"客户名称", u"Data2"},
                                           {u"合同编号", u"Data1"},
                                           {u"金额", u"Data3"},
                                           {u"条款", u"Memo1"}}) {
            // DataFieldA names the TContractMain column that holds the field's value.
            dm->db().exec(
                QStringLiteral(
                    "INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, DataFieldA) "
                    "VALUES (?,?,?,0,?)"),
                {kCat, ++sort, QString::fromUtf16(name), QString::fromUtf16(column)});
        }
        // Each row gives Data1, Data2, Data3 and Memo1 in that order. The HT-2 row leaves amount
        // and terms empty to exercise the one-space rule, and "甲/公司" carries a slash that must
        // disappear from the file name.
        const QList<QStringList> rows = {
            {QStringLiteral("HT-1"), QStringLiteral("甲/公司"), QStringLiteral("100.50"),
             QStringLiteral("一\n二")},
            {QStringLiteral("HT-2"), QStringLiteral("乙"), QString(), QString()},
            {QStringLiteral("HT-3"), QStringLiteral("丙"), QStringLiteral("7"), QString()}};
        for (const QStringList& r : rows) {
            dm->db().exec(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1, Data2, Data3, "
                                         "Memo1) VALUES (?,?,?,?,?)"),
                          {kCat, r[0], r[1], r[2], r[3]});
            ids.append(dm->db().lastInsertId());
        }
        // A record of another category is never produced.
        dm->db().exec(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1) VALUES ('0009', 'x')"));
        // Run must ignore this id, which is why three records produce documents although four ids
        // are passed.
        ids.append(dm->db().lastInsertId());

        // The customer placeholder is split over two runs ("[<客户" and "名称>]") to check that
        // matching works across runs; the footer part checks that parts other than the body are
        // filled too. The title's slash is dropped from output names, giving "合同书".
        addDoc(0, QStringLiteral("合同/书"),
               MakeDocx(Para({QStringLiteral("客户：[<客户"), QStringLiteral("名称>]，金额[<金额>]")}) +
                            Para({QStringLiteral("[<条款>]")}),
                        {{"word/footer1.xml", Para({QStringLiteral("编号[<合同编号>]")})}}));
        // Brackets are XML-escaped inside shared strings; the second string names no field, so it
        // has to stay as written.
        const QStringList shared = {QStringLiteral("<t>[&lt;合同编号&gt;]</t>"),
                                    QStringLiteral("<t>[&lt;未知&gt;]</t>")};
        // The workbook shares the Word document's title, so their output names differ only by
        // extension.
        addDoc(1, QStringLiteral("合同/书"),
               MakeXlsx(&shared, {{1, {QStringLiteral("<c t=\"s\"><v>0</v></c><c t=\"s\"><v>1</v></c>")}}}));
        // The template row exists in TDataModel, but its file is deleted, so every record fails
        // this document.
        const qint64 missing = addDoc(0, QStringLiteral("缺失"), {});
        QFile::remove(dir + QStringLiteral("ModelFiles/%1.docx").arg(missing));
    }

    // Inserts a template row and stores its bytes under the new row's id: ModelFiles/<id>.docx for
    // type 0, .xlsx for any other type. Returns the id so callers can pick out or delete the file.
    qint64 addDoc(int type, const QString& title, const QByteArray& bytes) {
        dm->db().exec(
            QStringLiteral(
                "INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, PrintCopys) "
                "VALUES (?,?,?,0,1)"),
            {kCat, type, title});
        const qint64 id = dm->db().lastInsertId();
        WriteBytes(dir + QStringLiteral("ModelFiles/%1.%2").arg(id).arg(type == 0 ? u"docx" : u"xlsx"),
                   bytes);
        return id;
    }
};

} // namespace

namespace {
// Parameterised over StoreKind so each TEST_P runs on both store engines.
class ProductionEngineOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(ProductionEngineOn);
} // namespace

TEST_P(ProductionEngineOn, ProducesEveryRecordAndDocumentAndReportsFailures) {
    Store store(GetParam());
    ProductionEngine engine(*store.dm, store.dir);
    // Base documents come back in insertion order: the Word and Excel "合同/书" templates, then "缺失".
    const QList<BaseDocument> docs = engine.BaseDocuments(kCat);
    ASSERT_EQ(docs.size(), 3);
    EXPECT_EQ(docs[0].DocTitle, QStringLiteral("合同/书"));
    EXPECT_EQ(docs[2].DocTitle, QStringLiteral("缺失"));

    const QString out = FreshTestDir(QStringLiteral("out"));
    ProductionRequest request;
    request.TypeCode = kCat;
    request.RecordIds = store.ids;
    request.Documents = docs;
    // Chosen in the opposite order of the fields: the prefix still follows field order.
    request.TitleField = QStringLiteral("合同编号");
    request.TitleField2 = QStringLiteral("客户名称");
    request.OutputDir = out;
    QList<std::pair<int, int>> progress;
    const QList<ProducedDocument> produced = engine.Run(request, [&](int done, int total) {
        progress.append({done, total});
    });

    // Progress is reported once per category record with a total of 3; the other-category record
    // is neither counted nor produced.
    EXPECT_EQ(progress, (QList<std::pair<int, int>>{{1, 3}, {2, 3}, {3, 3}}));
    ASSERT_EQ(produced.size(), 9);
    // The prefix is the customer (field sorted first) followed by the contract number, with the
    // slash dropped; then "_", the title without its slash, and the extension: "甲/公司" and "HT-1"
    // give "甲公司HT-1_合同书.docx".
    EXPECT_EQ(produced[0].FileName, QStringLiteral("甲公司HT-1_合同书.docx"));
    EXPECT_EQ(produced[1].FileName, QStringLiteral("甲公司HT-1_合同书.xlsx"));
    EXPECT_TRUE(produced[0].Ok && produced[1].Ok);
    // produced[2] is the first record's missing template; its error names either the title or the
    // template directory.
    EXPECT_FALSE(produced[2].Ok);
    EXPECT_TRUE(produced[2].Error.contains(QStringLiteral("缺失")) ||
                produced[2].Error.contains(QStringLiteral("ModelFiles")))
        << produced[2].Error.toStdString();

    const auto docx = ReadEntries(out + QStringLiteral("/甲公司HT-1_合同书.docx"));
    // The memo's line break stays inside its single paragraph.
    EXPECT_EQ(ParagraphTexts(docx.at("word/document.xml")),
              (QStringList{QStringLiteral("客户：甲/公司，金额100.50"), QStringLiteral("一\n二")}));
    EXPECT_EQ(ParagraphTexts(docx.at("word/footer1.xml")), QStringList{QStringLiteral("编号HT-1")});
    // Empty values become one space.
    const auto second = ReadEntries(out + QStringLiteral("/乙HT-2_合同书.docx"));
    EXPECT_EQ(ParagraphTexts(second.at("word/document.xml")),
              (QStringList{QStringLiteral("客户：乙，金额 "), QStringLiteral(" ")}));
    // Shared string 0 takes HT-3, while the unknown placeholder is left as it was.
    const auto xlsx = ReadEntries(out + QStringLiteral("/丙HT-3_合同书.xlsx"));
    EXPECT_EQ(SharedStringTexts(xlsx.at("xl/sharedStrings.xml")),
              (QStringList{QStringLiteral("HT-3"), QStringLiteral("[<未知>]")}));
    // The six files are three records times the two templates that exist; failed documents leave
    // no file.
    EXPECT_EQ(QDir(out).entryList(QDir::Files | QDir::Hidden).size(), 6);
}

TEST(ProductionEngine, NamesAndDataLists) {
    QList<FieldDefinition> fields(2);
    fields[0].PropertyName = QStringLiteral("A");
    fields[0].DataFieldA = QStringLiteral("Data1");
    fields[1].PropertyName = QStringLiteral("B");
    fields[1].DataFieldA = QStringLiteral("Data2");
    const QStringList values = {QStringLiteral("1"), QString()};
    // Each entry is "[<name>]==value" in field order; an empty value leaves nothing after "==".
    EXPECT_EQ(ProductionEngine::BuildDataList(fields, values),
              (QStringList{QStringLiteral("[<A>]==1"), QStringLiteral("[<B>]==")}));
    // With both title fields set to "A", its value appears twice: "1" + "1".
    EXPECT_EQ(ProductionEngine::BuildPrefix(fields, values, QStringLiteral("A"), QStringLiteral("A")),
              QStringLiteral("11"));
    // A title field that names no field adds nothing to the prefix.
    EXPECT_EQ(ProductionEngine::BuildPrefix(fields, values, QStringLiteral("none"), QString()), QString());
    // The "_" separator is kept even with an empty prefix.
    EXPECT_EQ(ProductionEngine::OutputFileName(QString(), QStringLiteral("标题"), QStringLiteral("docx")),
              QStringLiteral("_标题.docx"));
    // Whatever could leave the output directory or cut the name short is dropped alike.
    EXPECT_EQ(ProductionEngine::OutputFileName(QStringLiteral("../x"), QStringLiteral("a\\b"),
                                               QStringLiteral("xlsx")),
              QStringLiteral("..x_ab.xlsx"));
    // Newline, carriage return, NUL and slash are all removed, joining the remaining characters.
    EXPECT_EQ(
        ProductionEngine::OutputFileName(QStringLiteral("甲\n乙\r丙") + QChar(0) + QStringLiteral("丁/"),
                                         QStringLiteral("合同"), QStringLiteral("docx")),
        QStringLiteral("甲乙丙丁_合同.docx"));
    const QSet<QString> taken = {QStringLiteral("a.docx"), QStringLiteral("a (2).docx"), QStringLiteral("b")};
    EXPECT_EQ(ProductionEngine::UniqueOutputName(QStringLiteral("c.docx"), taken), QStringLiteral("c.docx"));
    // "a.docx" and "a (2).docx" are taken, so the next free number, 3, goes in before the
    // extension.
    EXPECT_EQ(ProductionEngine::UniqueOutputName(QStringLiteral("a.docx"), taken),
              QStringLiteral("a (3).docx"));
    // A name without an extension gets the number at its end.
    EXPECT_EQ(ProductionEngine::UniqueOutputName(QStringLiteral("b"), taken), QStringLiteral("b (2)"));
    // The split happens at the first "==" only, so the value keeps any later "=="; an empty value
    // becomes one space, matching the one-space rule in filled documents.
    const ReplacementList pairs =
        ProductionEngine::PairsFromDataList({QStringLiteral("[<A>]==x==y"), QStringLiteral("[<B>]==")});
    ASSERT_EQ(pairs.size(), 2u);
    EXPECT_EQ(pairs[0].second, QStringLiteral("x==y"));
    EXPECT_EQ(pairs[1].second, QStringLiteral(" "));
}

// A missing output directory fails each document rather than throwing: three records times two
// documents gives six failures.
TEST_P(ProductionEngineOn, AMissingOutputDirectoryFailsEveryDocument) {
    Store store(GetParam());
    ProductionEngine engine(*store.dm, store.dir);
    ProductionRequest request;
    request.TypeCode = kCat;
    request.RecordIds = store.ids;
    request.Documents = engine.BaseDocuments(kCat).mid(0, 2);
    request.OutputDir = store.dir + QStringLiteral("no/such/dir");
    const auto produced = engine.Run(request);
    ASSERT_EQ(produced.size(), 6);
    for (const ProducedDocument& d : produced)
        EXPECT_FALSE(d.Ok);
}

// Records with equal prefixes (here: none chosen) each keep their own output; a second run
// replaces the files of the first instead of adding more.
TEST_P(ProductionEngineOn, EqualOutputNamesWithinARunAreNumbered) {
    Store store(GetParam());
    ProductionEngine engine(*store.dm, store.dir);
    const QString out = FreshTestDir(QStringLiteral("same"));
    ProductionRequest request;
    request.TypeCode = kCat;
    request.RecordIds = store.ids;
    request.Documents = engine.BaseDocuments(kCat); // the missing template fails for every record
    request.OutputDir = out;
    // Running twice into the same directory gives the same names again, so numbering depends only
    // on names within the run, not on files already on disk.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const QList<ProducedDocument> produced = engine.Run(request);
        QStringList names;
        for (const ProducedDocument& d : produced) {
            if (d.Ok)
                names.append(d.FileName);
            else
                EXPECT_EQ(d.FileName, QStringLiteral("_缺失.docx"));
        }
        // The first record's names stay unnumbered and the second and third get (2) and (3); DOCX
        // and XLSX are numbered separately because their names differ by extension. The failed
        // "_缺失.docx" is never numbered.
        EXPECT_EQ(names,
                  (QStringList{QStringLiteral("_合同书.docx"), QStringLiteral("_合同书.xlsx"),
                               QStringLiteral("_合同书 (2).docx"), QStringLiteral("_合同书 (2).xlsx"),
                               QStringLiteral("_合同书 (3).docx"), QStringLiteral("_合同书 (3).xlsx")}));
        QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        QStringList sorted = names;
        sorted.sort();
        // Files on disk match exactly the successful names, so the second run overwrote the first
        // run's files instead of adding new ones.
        EXPECT_EQ(files, sorted);
        // Each file holds its own record, in the order of the list.
        EXPECT_EQ(ParagraphTexts(ReadEntries(out + QStringLiteral("/_合同书.docx")).at("word/footer1.xml")),
                  QStringList{QStringLiteral("编号HT-1")});
        EXPECT_EQ(
            ParagraphTexts(ReadEntries(out + QStringLiteral("/_合同书 (3).docx")).at("word/footer1.xml")),
            QStringList{QStringLiteral("编号HT-3")});
    }
}

// Many records on several threads: the same files, the same list and the same progress as on
// one thread, in record order.
TEST_P(ProductionEngineOn, WorkerThreadsWriteWhatOneThreadWritesInRecordOrder) {
    Store store(GetParam());
    QList<qint64> ids = store.ids;
    // The forty added records cycle over three customer names, so prefixes repeat and names get
    // numbered; each memo holds a tab and a newline.
    for (int i = 0; i < 40; ++i) {
        store.dm->db().exec(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1, Data2, Memo1) "
                                           "VALUES (?,?,?,?)"),
                            {kCat, QStringLiteral("N-%1").arg(i), QStringLiteral("客户%1").arg(i % 3),
                             QStringLiteral("条\t%1\n").arg(i)});
        ids.append(store.dm->db().lastInsertId());
    }
    ProductionEngine engine(*store.dm, store.dir);
    // Collects what one run returned: the documents, each done count, and the entries of every
    // output file keyed by file name for a byte-level comparison.
    struct Result {
        QList<ProducedDocument> produced;
        QList<int> progress;
        std::map<QString, std::map<std::string, QByteArray>> files;
    };
    const auto run = [&](int jobs) {
        Result r;
        const QString out = FreshTestDir(QStringLiteral("jobs%1").arg(jobs));
        ProductionRequest request;
        request.TypeCode = kCat;
        request.RecordIds = ids;
        request.Documents = engine.BaseDocuments(kCat);
        request.TitleField = QStringLiteral("客户名称"); // equal prefixes: numbered names
        request.OutputDir = out;
        request.Jobs = jobs;
        // Each document is told when finished, in output order, before its record's progress.
        QStringList told;
        // Finished is called for failed documents too, since told is compared with every produced
        // name.
        request.Finished = [&](const ProducedDocument& d) { told << d.FileName; };
        r.produced = engine.Run(request, [&](int done, int) {
            r.progress.append(done);
            // At each progress report, told holds done × 3 names, so all of a record's documents
            // are told before that record's progress.
            EXPECT_EQ(told.size(), done * request.Documents.size());
        });
        QStringList names;
        for (const ProducedDocument& d : r.produced)
            names << d.FileName;
        EXPECT_EQ(told, names);
        for (const QString& f : QDir(out).entryList(QDir::Files | QDir::Hidden))
            r.files[f] = ReadEntries(out + QLatin1Char('/') + f);
        return r;
    };
    const Result one = run(1);
    // 3 fixture records plus 40 added ones, times 3 documents.
    ASSERT_EQ(one.produced.size(), 43 * 3);
    QList<int> expected;
    for (int i = 1; i <= 43; ++i)
        expected.append(i);
    // Compiled templates, and (with compiling off) templates the processors fill on every thread.
    for (const auto& [jobs, compiling] : {std::pair{2, true}, {5, true}, {3, false}}) {
        SCOPED_TRACE(jobs);
        engine.SetCompiling(compiling);
        const Result many = run(jobs);
        // With several workers, progress still counts 1 to 43 in order.
        EXPECT_EQ(many.progress, expected);
        ASSERT_EQ(many.produced.size(), one.produced.size());
        for (qsizetype i = 0; i < one.produced.size(); ++i) {
            EXPECT_EQ(many.produced[i].RecordId, one.produced[i].RecordId);
            EXPECT_EQ(many.produced[i].FileName, one.produced[i].FileName);
            EXPECT_EQ(many.produced[i].Ok, one.produced[i].Ok);
            EXPECT_EQ(many.produced[i].Error, one.produced[i].Error);
        }
        // The output files match the one-thread run entry for entry and byte for byte.
        EXPECT_TRUE(many.files == one.files);
    }
}

// Stopping half-way keeps the documents written and lists exactly those.
TEST_P(ProductionEngineOn, ACancelledRunKeepsWhatWasWritten) {
    Store store(GetParam());
    ProductionEngine engine(*store.dm, store.dir);
    for (const int jobs : {1, 3}) {
        SCOPED_TRACE(jobs);
        const QString out = FreshTestDir(QStringLiteral("cancel%1").arg(jobs));
        ProductionRequest request;
        request.TypeCode = kCat;
        request.RecordIds = store.ids;
        request.Documents = engine.BaseDocuments(kCat).mid(0, 2);
        request.TitleField = QStringLiteral("合同编号");
        request.OutputDir = out;
        request.Jobs = jobs;
        int asked = 0;
        // asked is shared by all workers: the first query returns false and every later one
        // returns true.
        request.Cancelled = [&] { return ++asked > 1; }; // stop is pressed during the first record
        const QList<ProducedDocument> produced = engine.Run(request);
        // Nothing after the stop is started; what is listed was written; a record is produced
        // whole or not at all.
        QStringList listed;
        for (const ProducedDocument& d : produced) {
            // Every listed document succeeded and belongs to the first record.
            EXPECT_TRUE(d.Ok) << d.Error.toStdString();
            EXPECT_EQ(d.RecordId, store.ids.first());
            listed.append(d.FileName);
        }
        // With one job the first record is always finished; with three workers the stop may come
        // before any record is handed back, so an empty list is allowed, but a non-empty one must
        // be exactly the first record's two documents.
        if (jobs == 1 || !listed.isEmpty()) {
            EXPECT_EQ(listed,
                      (QStringList{QStringLiteral("HT-1_合同书.docx"), QStringLiteral("HT-1_合同书.xlsx")}));
        }
        QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        listed.sort();
        // The files on disk equal the list, so nothing is written beyond what was reported.
        EXPECT_EQ(files, listed);
    }
}

// The store fails in the middle of a run on two workers (a damaged page of the record table,
// met when a later chunk of records is read), with progress told or not: the run ends with the
// store's error, and every document on disk was told, those before the failure in order. The
// engine serves the next run as before. The damage is done to a page of the SQLite file, so this
// case runs on that engine only.
TEST(ProductionEngine, AStoreFailingMidRunEndsTheRunCleanly) {
    // counted chooses between a progress callback and an empty ProductionProgress, so both paths
    // are exercised.
    for (const bool counted : {true, false}) {
        SCOPED_TRACE(counted);
        Store store(StoreKind::SQLite);
        QList<qint64> ids;
        // Records of some 1.5 KB, a few to a page; the page holding record 100 is damaged, which
        // is read after the run has handed back its first records whatever the threads' speed.
        const QString filler = QStringLiteral("条").repeated(500);
        for (int i = 0; i < 120; ++i) {
            store.dm->db().exec(
                QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1, Data2, Memo1) "
                               "VALUES (?,?,?,?)"),
                {kCat, QStringLiteral("R-%1").arg(i, 3, 10, QLatin1Char('0')), QStringLiteral("客户"),
                 QStringLiteral("MARK-%1-").arg(i, 3, 10, QLatin1Char('0')) + filler});
            ids.append(store.dm->db().lastInsertId());
        }
        const qint64 damagedId = ids.at(100);
        // The page size is read while the store is still open; the store is then closed so the raw
        // file can be edited.
        const qint64 pageSize = store.dm->db().scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        store.dm.reset();
        const QString dbFile = store.dir + QStringLiteral("ZYDB.db");
        {
            QFile file(dbFile);
            ASSERT_TRUE(file.open(QIODevice::ReadWrite));
            // Byte offset of record 100's mark in the raw database file.
            const qint64 at = file.readAll().indexOf("MARK-100-");
            // The offset must lie past the first page, so the file's header page stays intact and
            // the store still opens.
            ASSERT_GT(at, pageSize);
            // Rounds down to the start of the page holding the mark (page size 4096 and offset
            // 10000 give 8192) and overwrites its first 16 bytes with 0xFF.
            ASSERT_TRUE(file.seek(at / pageSize * pageSize));
            ASSERT_EQ(file.write(QByteArray(16, '\xff')), 16);
        }
        store.dm = std::make_unique<TDM>(store.dir);

        ProductionEngine engine(*store.dm, store.dir);
        const QString out = FreshTestDir(QStringLiteral("failing"));
        ProductionRequest request;
        request.TypeCode = kCat;
        request.RecordIds = ids;
        request.Documents = engine.BaseDocuments(kCat).mid(0, 2);
        request.TitleField = QStringLiteral("合同编号");
        request.OutputDir = out;
        request.Jobs = 2;
        QStringList told;
        // Only successful documents of records before the damaged one may be told.
        request.Finished = [&](const ProducedDocument& d) {
            EXPECT_TRUE(d.Ok) << d.Error.toStdString();
            EXPECT_LT(d.RecordId, damagedId);
            told << d.FileName;
        };
        // The store's DbError propagates out of Run in both progress modes.
        EXPECT_THROW(
            engine.Run(request, counted ? ProductionProgress([](int, int) {}) : ProductionProgress()),
            DbError);
        // Record 0's two documents are told, first and in order.
        ASSERT_GE(told.size(), 2);
        EXPECT_EQ(told.mid(0, 2),
                  (QStringList{QStringLiteral("R-000_合同书.docx"), QStringLiteral("R-000_合同书.xlsx")}));
        QStringList files = QDir(out).entryList(QDir::Files | QDir::Hidden);
        files.sort();
        told.sort();
        EXPECT_EQ(files, told) << "a document on disk that was not told, or a leftover";

        // A second run on the first ten records, into a fresh directory and without Finished,
        // shows the engine still works after the throw: 20 documents, the last being R-009's
        // workbook.
        request.RecordIds = ids.mid(0, 10);
        request.OutputDir = FreshTestDir(QStringLiteral("after"));
        request.Finished = {};
        const QList<ProducedDocument> again = engine.Run(request);
        ASSERT_EQ(again.size(), 20);
        EXPECT_EQ(again.last().FileName, QStringLiteral("R-009_合同书.xlsx"));
        EXPECT_TRUE(again.last().Ok);
    }
}

// A picture field and a number field: the picture goes into the document (none when the record
// has none, or its file is gone), the amount into the workbook as a number.
TEST_P(ProductionEngineOn, PicturesAndNumbersAreFilledByTheirFieldsKinds) {
    const QString dir = FreshTestDir(QStringLiteral("kinds")) + QStringLiteral("/");
    QDir(dir).mkdir(QStringLiteral("ModelFiles"));
    const std::unique_ptr<TDM> opened = FreshStoreIn(GetParam(), dir);
    TDM& dm = *opened;
    int sort = 0;
    // A picture field in Data1 with no format, and a number field in Data2 with format "#,##0.00".
    for (const auto& [name, type, column, format] :
         {std::tuple{u"印章", kTypePicture, u"Data1", u""}, {u"金额", kTypeNumber, u"Data2", u"#,##0.00"}}) {
        dm.db().exec(
            QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                           "DataFieldA, FormatStr) VALUES (?,?,?,?,?,?)"),
            {kCat, ++sort, QString::fromUtf16(name), int(type), QString::fromUtf16(column),
             QString::fromUtf16(format)});
    }
    // StorePicture copies the PNG into the database directory; records refer to it by stored.name.
    const QString source = FreshTestDir(QStringLiteral("seal")) + QStringLiteral("/seal.png");
    WriteBytes(source, MakePng(20, 10));
    const PictureResult stored = StorePicture(dir, source);
    ASSERT_EQ(stored.status, PictureStatus::Stored);
    QList<qint64> ids;
    // Three records: a stored picture with a formatted amount, no picture with a plain number, and
    // a missing picture file with an amount that is not a number.
    for (const auto& [picture, amount] : {std::pair{stored.name, QStringLiteral("1,500.00")},
                                          {QString(), QStringLiteral("20")},
                                          {QStringLiteral("gone.png"), QStringLiteral(u"待定")}}) {
        dm.db().exec(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1, Data2) VALUES (?,?,?)"),
                     {kCat, picture, amount});
        ids.append(dm.db().lastInsertId());
    }
    const auto addDoc = [&](DocumentType type, const QByteArray& bytes) {
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES (?,?,?,0,1)"),
                     {kCat, int(type), QStringLiteral(u"合同")});
        WriteBytes(
            dir + QStringLiteral("ModelFiles/%1.%2").arg(dm.db().lastInsertId()).arg(DocTypeExtension(type)),
            bytes);
    };
    addDoc(kDocTypeDocx, MakeDocx(Para({QStringLiteral(u"盖章：[<印章>]，金额[<金额>]")})));
    const QStringList shared = {QStringLiteral("<t>[&lt;金额&gt;]</t>")};
    // Cell A1 uses style index 1 and shows shared string 0; the style sheet has two cellXfs
    // entries, so a copied style becomes index 2.
    addDoc(kDocTypeXlsx,
           OfficeXlsx(
               shared, {QStringLiteral("<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>")},
               "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><cellXfs "
               "count=\"2\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\" fontId=\"0\"/></cellXfs></styleSheet>"));

    // The engine is given a fresh directory as its third argument.
    ProductionEngine engine(dm, dir, FreshTestDir(QStringLiteral("tmp")));
    const QString out = FreshTestDir(QStringLiteral("out"));
    ProductionRequest request;
    request.TypeCode = kCat;
    request.RecordIds = ids;
    request.Documents = engine.BaseDocuments(kCat);
    // Names start with the amount as stored, e.g. "1,500.00_合同.docx".
    request.TitleField = QStringLiteral(u"金额");
    request.OutputDir = out;
    request.Jobs = 2;
    // The record whose picture file is gone fails its Word document, naming the file; the
    // workbook, which shows no picture, and the other records are written.
    for (const ProducedDocument& d : engine.Run(request)) {
        const bool lost = d.FileName == QStringLiteral(u"待定_合同.docx");
        EXPECT_EQ(d.Ok, !lost) << d.FileName.toStdString() << ": " << d.Error.toStdString();
        if (lost) {
            EXPECT_TRUE(d.Error.contains(QStringLiteral("gone.png"))) << d.Error.toStdString();
        }
    }
    // The failed Word document leaves no file behind.
    EXPECT_FALSE(QFile::exists(out + QStringLiteral(u"/待定_合同.docx")));

    const auto withPicture = ReadEntries(out + QStringLiteral(u"/1,500.00_合同.docx"));
    // The stored picture's bytes go into the package unchanged and are drawn; the placeholder
    // itself leaves no text.
    EXPECT_EQ(withPicture.at("word/media/tessarin_image1.png"), ReadBytes(source));
    EXPECT_TRUE(withPicture.at("word/document.xml").contains("<w:drawing>"));
    EXPECT_EQ(ParagraphTexts(withPicture.at("word/document.xml")),
              QStringList{QStringLiteral(u"盖章：，金额1,500.00")});
    const auto without = ReadEntries(out + QStringLiteral(u"/20_合同.docx"));
    // Without a picture, no media entry and no drawing are added, and the placeholder is still
    // removed.
    EXPECT_FALSE(without.count("word/media/tessarin_image1.png"));
    EXPECT_FALSE(without.at("word/document.xml").contains("<w:drawing>"));
    EXPECT_FALSE(without.at("word/document.xml").contains("[&lt;"));
    // Shown as typed: style 1 copied with the amount's format "#,##0.00" (built in as 4).
    const auto amount = ReadEntries(out + QStringLiteral(u"/1,500.00_合同.xlsx"));
    // The amount is written as the numeric value 1500, without t="s", and points to the new style
    // 2.
    EXPECT_TRUE(amount.at("xl/worksheets/sheet1.xml").contains("<c r=\"A1\" s=\"2\"><v>1500</v></c>"));
    EXPECT_TRUE(
        amount.at("xl/styles.xml").contains("<xf numFmtId=\"4\" fontId=\"0\" applyNumberFormat=\"1\"/>"))
        << amount.at("xl/styles.xml").toStdString();
    // A value that is no number stays text.
    EXPECT_TRUE(ReadEntries(out + QStringLiteral(u"/待定_合同.xlsx"))
                    .at("xl/worksheets/sheet1.xml")
                    .contains("<c r=\"A1\" s=\"1\" t=\"s\"><v>0</v></c>"));
}

// A category with a goods table: each record's stored lines fill the repeated rows of its
// document, a record without lines loses the row, on worker threads as on one, compiled or not.
TEST_P(ProductionEngineOn, StoredDetailLinesFillTheRepeatedRows) {
    const QString dir = FreshTestDir(QStringLiteral("lines")) + QStringLiteral("/");
    QDir(dir).mkdir(QStringLiteral("ModelFiles"));
    const std::unique_ptr<TDM> opened = FreshStoreIn(GetParam(), dir);
    TDM& dm = *opened;
    // The category has one plain field, the contract number, in Data1.
    dm.db().exec(QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                                "DataFieldA) VALUES (?,1,?,0,'Data1')"),
                 {kCat, QStringLiteral(u"合同编号")});
    // DetailStore works on the same database: it adds table "货物" with text, number (format "0")
    // and date (format "yyyy-MM-dd") columns.
    DetailStore store(dm.db());
    const qint64 tableId = store.AddTable(kCat, QStringLiteral(u"货物"));
    for (const auto& [name, type, format] : {std::tuple{u"品名", DetailColumnType::Text, u""},
                                             {u"数量", DetailColumnType::Number, u"0"},
                                             {u"交货", DetailColumnType::Date, u"yyyy-MM-dd"}}) {
        DetailColumn column;
        column.name = QString::fromUtf16(name);
        column.type = type;
        column.format = QString::fromUtf16(format);
        store.AddColumn(tableId, column);
    }
    // The table is read back so the lines are written against its stored columns.
    const DetailTable goods = store.Tables(kCat).first();
    // Per record: two lines (the second with an empty date), no lines, and one line.
    const QList<QList<DetailLine>> lines = {
        {{QStringLiteral(u"钢材"), QStringLiteral("2"), QStringLiteral("2026-01-05")},
         {QStringLiteral(u"水泥"), QStringLiteral("3"), QString()}},
        {},
        {{QStringLiteral(u"木材"), QStringLiteral("1"), QStringLiteral("2026-02-01")}}};
    QList<qint64> ids;
    for (qsizetype r = 0; r < lines.size(); ++r) {
        dm.db().exec(QStringLiteral("INSERT INTO TContractMain (MainTypeCode, Data1) VALUES (?,?)"),
                     {kCat, QStringLiteral("HT-%1").arg(r + 1)});
        ids.append(dm.db().lastInsertId());
        store.WriteLines(ids.last(), goods, lines.at(r));
    }
    dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                "PrintCopys) VALUES (?,0,?,0,1)"),
                 {kCat, QStringLiteral(u"清单")});
    // The first table row repeats once per line: the 序号 placeholder gives 1, 2, and so on, one
    // placeholder is split over runs, and the date is shown as stored, in a custom form, and as
    // text asked in 大写 form. The second row, "完", is not repeated.
    WriteBytes(
        dir + QStringLiteral("ModelFiles/%1.docx").arg(dm.db().lastInsertId()),
        MakeDocx(Para({QStringLiteral(u"编号[<合同编号>]")}) + QStringLiteral("<w:tbl><w:tr><w:tc>") +
                 Para({QStringLiteral(u"[<货物.序号>]")}) + QStringLiteral("</w:tc><w:tc>") +
                 Para({QStringLiteral(u"[<货物."), QStringLiteral(u"品名>]×[<货物.数量>]")}) +
                 QStringLiteral("</w:tc><w:tc>") +
                 Para({QStringLiteral(u"[<货物.交货>]|[<货物.交货:yyyy年M月d日>]|[<货物.品名:大写>]")}) +
                 QStringLiteral("</w:tc></w:tr><w:tr><w:tc>") + Para({QStringLiteral(u"完")}) +
                 QStringLiteral("</w:tc></w:tr></w:tbl>")));
    // A cover that shows no line is filled as in a category without tables.
    dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                "PrintCopys) VALUES (?,0,?,0,1)"),
                 {kCat, QStringLiteral(u"封面")});
    // "[<货物>]" names no field, so it stays literal on the cover.
    WriteBytes(dir + QStringLiteral("ModelFiles/%1.docx").arg(dm.db().lastInsertId()),
               MakeDocx(Para({QStringLiteral(u"封面[<合同编号>] [<货物>]")})));

    // A column in another form: each line's value so, or as stored (and noted) when it does not fit.
    const QList<QStringList> expected = {
        {QStringLiteral(u"编号HT-1"), QStringLiteral("1"), QStringLiteral(u"钢材×2"),
         QStringLiteral(u"2026-01-05|2026年1月5日|钢材"), QStringLiteral("2"), QStringLiteral(u"水泥×3"),
         QStringLiteral(u" | |水泥"), QStringLiteral(u"完")},
        {QStringLiteral(u"编号HT-2"), QStringLiteral(u"完")},
        {QStringLiteral(u"编号HT-3"), QStringLiteral("1"), QStringLiteral(u"木材×1"),
         QStringLiteral(u"2026-02-01|2026年2月1日|木材"), QStringLiteral(u"完")}};
    // Note text expected for each line whose goods name cannot be written in the 大写 form.
    const auto note = [](const char16_t* goods) {
        return QStringLiteral(u"[<货物.品名:大写>]：值“%1”不能写成“大写”，已按原值填写")
            .arg(QString::fromUtf16(goods));
    };
    const QList<QStringList> notes = {{note(u"钢材"), note(u"水泥")}, {}, {note(u"木材")}};
    ProductionEngine engine(dm, dir);
    // Indexed by compiling (false is 0, true is 1) so both modes' documents can be compared at the
    // end.
    std::vector<std::map<std::string, QByteArray>> documents[2];
    for (const bool compiling : {true, false}) {
        engine.SetCompiling(compiling);
        const QString out = FreshTestDir(QStringLiteral("out"));
        ProductionRequest request;
        request.TypeCode = kCat;
        request.RecordIds = ids;
        request.Documents = engine.BaseDocuments(kCat);
        request.TitleField = QStringLiteral(u"合同编号");
        request.OutputDir = out;
        request.Jobs = 2;
        const QList<ProducedDocument> produced = engine.Run(request);
        ASSERT_EQ(produced.size(), 6); // two documents per record
        for (qsizetype d = 0; d < produced.size(); ++d) {
            SCOPED_TRACE(produced[d].FileName.toStdString());
            ASSERT_TRUE(produced[d].Ok) << produced[d].Error.toStdString();
            documents[compiling].push_back(ReadEntries(produced[d].FilePath));
            const QStringList texts = ParagraphTexts(documents[compiling].back().at("word/document.xml"));
            if (produced[d].Document.DocTitle == QStringLiteral(u"封面")) {
                // Documents come two per record in record order, so d / 2 + 1 is the record
                // number; the cover gets no notes.
                EXPECT_EQ(texts, QStringList{QStringLiteral(u"封面HT-%1 [<货物>]").arg(d / 2 + 1)});
                EXPECT_TRUE(produced[d].Notes.isEmpty());
            } else {
                // The record without lines loses the repeated row and keeps only its number and
                // "完".
                EXPECT_EQ(texts, expected.at(d / 2));
                EXPECT_EQ(produced[d].Notes, notes.at(d / 2));
            }
        }
    }
    // Compiled and processor filling produce the same entries.
    EXPECT_EQ(documents[0], documents[1]);
}

// A template with sections is resolved for each record, on one thread and on several, compiled
// or not; one whose markers do not pair fails for every record with the marker named, and the
// other documents of the run are written.
TEST_P(ProductionEngineOn, SectionsFollowEachRecordAndUnpairedMarkersFailOnlyTheirDocument) {
    Store store(GetParam());
    // Paragraphs between "[<#金额>]" and "[</金额>]" are kept when the amount is non-empty, and the
    // "[<^金额>]" section when it is empty; the marker paragraphs leave no text, so HT-2, which has
    // no amount, shows "未定价".
    store.addDoc(0, QStringLiteral(u"条件"),
                 MakeDocx(Para({QStringLiteral(u"[<合同编号>]")}) + Para({QStringLiteral(u"[<#金额>]")}) +
                          Para({QStringLiteral(u"金额：[<金额>]")}) + Para({QStringLiteral(u"[</金额>]")}) +
                          Para({QStringLiteral(u"[<^金额>]未定价[</金额>]")})));
    // An opening marker with no closing one.
    store.addDoc(0, QStringLiteral(u"错误"), MakeDocx(Para({QStringLiteral(u"[<#金额>]未闭合")})));
    const std::map<qint64, QStringList> expected = {
        {store.ids[0], {QStringLiteral("HT-1"), QStringLiteral(u"金额：100.50")}},
        {store.ids[1], {QStringLiteral("HT-2"), QStringLiteral(u"未定价")}},
        {store.ids[2], {QStringLiteral("HT-3"), QStringLiteral(u"金额：7")}}};
    ProductionEngine engine(*store.dm, store.dir);
    for (const auto& [jobs, compiling] : {std::pair{1, true}, {2, true}, {2, false}}) {
        SCOPED_TRACE(std::to_string(jobs) + (compiling ? " compiled" : " processor"));
        engine.SetCompiling(compiling);
        ProductionRequest request;
        request.TypeCode = kCat;
        request.RecordIds = store.ids;
        request.Documents = engine.BaseDocuments(kCat);
        request.OutputDir = FreshTestDir(QStringLiteral("sections"));
        request.Jobs = jobs;
        const QList<ProducedDocument> produced = engine.Run(request);
        ASSERT_EQ(produced.size(), 3 * request.Documents.size());
        for (const ProducedDocument& d : produced) {
            SCOPED_TRACE(d.Document.DocTitle.toStdString());
            if (d.Document.DocTitle == QStringLiteral(u"错误")) {
                EXPECT_FALSE(d.Ok);
                EXPECT_EQ(d.Error,
                          QStringLiteral(u"底版中的区段标记不成对：[<#金额>] 没有对应的 [</金额>]（正文）"));
                // The failed document leaves no file at its path.
                EXPECT_FALSE(QFile::exists(d.FilePath));
            } else if (d.Document.DocTitle == QStringLiteral(u"条件")) {
                ASSERT_TRUE(d.Ok) << d.Error.toStdString();
                EXPECT_EQ(ParagraphTexts(ReadEntries(d.FilePath).at("word/document.xml")),
                          expected.at(d.RecordId));
            } else {
                // The remaining fixture documents succeed except the missing template.
                EXPECT_EQ(d.Ok, d.Document.DocTitle != QStringLiteral(u"缺失")) << d.Error.toStdString();
            }
        }
    }
}

TEST_P(ProductionEngineOn, PlaceholdersWithAFormWriteTheValueSoOrAsStoredWithANote) {
    Store store(GetParam());
    // The forms are 大写, "#,##0.00", none, 大写 on a text field split over runs, and an unknown form,
    // which stays literal.
    const qint64 id =
        store.addDoc(0, QStringLiteral(u"格式"),
                     MakeDocx(Para({QStringLiteral(u"[<金额:大写>]|[<金额:#,##0.00>]|[<金额>]|[<客户"),
                                    QStringLiteral(u"名称:大写>]|[<合同编号:未知>]")})));
    const QString out = FreshTestDir(QStringLiteral("out"));
    ProductionRequest request;
    request.TypeCode = kCat;
    request.RecordIds = store.ids;
    request.TitleField = QStringLiteral("合同编号");
    request.OutputDir = out;
    QList<ProducedDocument> produced[2];
    for (bool compiling : {true, false}) {
        // A fresh engine for each mode; the chosen documents are the two "合同/书" templates and this
        // one, in BaseDocuments order, so this one is third for each record.
        ProductionEngine engine(*store.dm, store.dir);
        engine.SetCompiling(compiling);
        for (const BaseDocument& d : engine.BaseDocuments(kCat))
            if (d.ID == id || d.DocTitle == QStringLiteral("合同/书"))
                request.Documents.append(d);
        // Separate subdirectories keep the two modes' same-named outputs apart.
        request.OutputDir = out + (compiling ? QStringLiteral("/c") : QStringLiteral("/p"));
        QDir().mkpath(request.OutputDir);
        produced[compiling] = engine.Run(request);
        // Cleared so the next mode does not append its documents to this mode's list.
        request.Documents.clear();
    }
    ASSERT_EQ(produced[1].size(), 9);
    // An empty amount gives one space whatever the form, and "7" becomes "7.00" under "#,##0.00".
    const QStringList expected = {
        QStringLiteral(u"壹佰元伍角|100.50|100.50|甲/公司|[<合同编号:未知>]"),
        QStringLiteral(u" | | |乙|[<合同编号:未知>]"),
        QStringLiteral(u"柒元|7.00|7|丙|[<合同编号:未知>]"),
    };
    for (int r = 0; r < 3; ++r) {
        // Index r * 3 + 2 is record r's third document, the formatted template.
        const ProducedDocument& d = produced[1][r * 3 + 2];
        ASSERT_TRUE(d.Ok) << d.Error.toStdString();
        EXPECT_EQ(d.Document.ID, id);
        const auto c = ReadEntries(d.FilePath);
        EXPECT_EQ(ParagraphTexts(c.at("word/document.xml")), QStringList{expected[r]}) << r;
        // The processors alone write the same.
        EXPECT_EQ(ReadEntries(produced[0][r * 3 + 2].FilePath).at("word/document.xml"),
                  c.at("word/document.xml"));
        // Text asked as a capital amount is written as stored and said, on that document only.
        const QString customers[] = {QStringLiteral(u"甲/公司"), QStringLiteral(u"乙"),
                                     QStringLiteral(u"丙")};
        EXPECT_EQ(
            d.Notes,
            QStringList{
                QStringLiteral(u"[<客户名称:大写>]：值“%1”不能写成“大写”，已按原值填写").arg(customers[r])});
        // The first "合同/书" document uses no form, so it carries no notes.
        EXPECT_TRUE(produced[1][r * 3].Notes.isEmpty());
    }
}
