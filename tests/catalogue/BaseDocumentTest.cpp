/*
 * Tests the base-document store, the file-copy helper and the formula catalogue. Each store test
 * builds its own CatalogueTestStore and a BaseDocumentStore over that store's data model and
 * directory. It then checks rows through the store's SQL helpers and files through readAll. The
 * parameterised tests run once per storage engine. Two FileCopy tests change process-wide settings
 * (the file-size limit with the SIGXFSZ handler, and the umask) and restore them right after the
 * copy, before any EXPECT runs.
 */
#include "CatalogueTestStore.h"
#include "catalogue/BaseDocumentStore.h"
#include "catalogue/FileCopy.h"
#include "catalogue/FormulaCatalogue.h"
#include "common/Namespaces.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace tess::all;

namespace {
// An unopenable file yields an empty array, so a missing file compares equal to an empty one.
QByteArray readAll(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
// ASSERT_TRUE in a void helper returns only from this helper, so the calling test keeps running
// after a failed open.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
// Builds an unsaved document in category "0001". Save assigns its ID through the reference, which
// later calls read back as d.ID.
BaseDocument doc(const QString& title, DocumentType type = kDocTypeDocx) {
    BaseDocument d;
    d.MainTypeCode = QStringLiteral("0001");
    d.DocTitle = title;
    d.DocType = type;
    return d;
}
} // namespace

// The good titles show that apostrophes, percent signs, parentheses, dots and non-Latin text are
// allowed; only the listed path and shell characters are refused.
TEST(BaseDocumentStore, TitlesWithPathCharactersAreRefused) {
    for (const char* bad : {"a/b", "a\\b", "c:", "*", "why?", "<x", "x>", "a|b", "say \"hi\""})
        EXPECT_FALSE(BaseDocumentStore::IsValidDocTitle(QString::fromLatin1(bad))) << bad;
    for (const QString& good : {QStringLiteral(u"借款合同"), QStringLiteral("O'Neil 100% (v2).final")})
        EXPECT_TRUE(BaseDocumentStore::IsValidDocTitle(good));
}

namespace {
class BaseDocumentStoreOn : public ::testing::TestWithParam<StoreKind> {};
// Instantiates the fixture once for each StoreKind engine.
TESS_ON_BOTH_ENGINES(BaseDocumentStoreOn);
} // namespace

TEST_P(BaseDocumentStoreOn, SaveChecksTitleAndCopies) {
    CatalogueTestStore s(GetParam());
    BaseDocumentStore store(*s.dm, s.dir);
    BaseDocument bad = doc(QStringLiteral("a/b"));
    EXPECT_EQ(store.Save(bad), BaseDocumentStore::SaveStatus::BadTitle);
    BaseDocument blank = doc(QStringLiteral("   "));
    // A title of spaces alone counts as empty, so titles are checked after trimming.
    EXPECT_EQ(store.Save(blank), BaseDocumentStore::SaveStatus::EmptyTitle);
    // Neither refused save may leave a row behind.
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataModel")), QStringLiteral("0"));

    BaseDocument d = doc(QStringLiteral("O'Neil 5%"), kDocTypeXlsx);
    // A copy count of 0 is stored as 1, as the LoadOne check below shows; the quote and percent in
    // the title must survive the SQL round trip.
    d.PrintCopys = 0;
    d.DefaultSelect = 1;
    ASSERT_EQ(store.Save(d), BaseDocumentStore::SaveStatus::Saved);
    const BaseDocument stored = store.LoadOne(d.ID).value();
    EXPECT_EQ(stored.DocTitle, QStringLiteral("O'Neil 5%"));
    EXPECT_EQ(stored.PrintCopys, 1);
    EXPECT_EQ(stored.DocType, kDocTypeXlsx);
    EXPECT_EQ(stored.DefaultSelect, 1);

    // Saving the same object again updates its row: the table must then hold exactly one row,
    // "renamed" joined with 3.
    d.DocTitle = QStringLiteral("renamed");
    d.PrintCopys = 3;
    ASSERT_EQ(store.Save(d), BaseDocumentStore::SaveStatus::Saved);
    EXPECT_EQ(s.column(QStringLiteral("Select DocTitle||PrintCopys from TDataModel")),
              QStringList{QStringLiteral("renamed3")});
}

TEST_P(BaseDocumentStoreOn, FilesAreCreatedOnDemandAndSurviveTheirRow) {
    CatalogueTestStore s(GetParam());
    BaseDocumentStore store(*s.dm, s.dir);
    BaseDocument w = doc(QStringLiteral("word"));
    BaseDocument x = doc(QStringLiteral("book"), kDocTypeXlsx);
    store.Save(w);
    store.Save(x);
    // For an ID of 5 the path is s.dir + "ModelFiles/5.docx", so s.dir ends with a separator.
    const QString wordPath = store.FilePath(w.ID, kDocTypeDocx);
    EXPECT_EQ(wordPath, s.dir + QStringLiteral("ModelFiles/%1.docx").arg(w.ID));
    EXPECT_FALSE(QFile::exists(wordPath)); // no file until it is needed

    // EnsureFile fills a missing file with the Empty.docx template from the store directory and
    // returns its path.
    EXPECT_EQ(store.EnsureFile(w.ID, kDocTypeDocx), wordPath);
    EXPECT_EQ(readAll(wordPath), readAll(s.dir + QStringLiteral("Empty.docx")));
    // An existing file is kept as it is.
    writeAll(wordPath, "edited in the office program");
    store.EnsureFile(w.ID, kDocTypeDocx);
    EXPECT_EQ(readAll(wordPath), QByteArray("edited in the office program"));

    // Only a document of the same kind fills another: a workbook never goes into a Word document.
    const QString bookPath = store.EnsureFile(x.ID, kDocTypeXlsx);
    // The source is named relative to ModelFiles, and a mismatched extension is refused in both
    // directions without touching either file.
    EXPECT_EQ(store.FillFrom(w.ID, kDocTypeDocx, QStringLiteral("%1.xlsx").arg(x.ID)),
              BaseDocumentStore::FillStatus::OtherKind);
    EXPECT_EQ(store.FillFrom(x.ID, kDocTypeXlsx, QStringLiteral("%1.docx").arg(w.ID)),
              BaseDocumentStore::FillStatus::OtherKind);
    EXPECT_EQ(readAll(wordPath), QByteArray("edited in the office program"));
    EXPECT_EQ(readAll(bookPath), readAll(s.dir + QStringLiteral("Empty.xlsx")));
    BaseDocument w2 = doc(QStringLiteral("word 2"));
    store.Save(w2);
    // Same-kind fill copies the bytes of w's edited file into w2's file.
    ASSERT_EQ(store.FillFrom(w2.ID, kDocTypeDocx, QStringLiteral("%1.docx").arg(w.ID)),
              BaseDocumentStore::FillStatus::Filled);
    EXPECT_EQ(readAll(store.FilePath(w2.ID, kDocTypeDocx)), QByteArray("edited in the office program"));
    QString error;
    // A source that does not exist gives CopyFailed with a message, and the target keeps its
    // content.
    EXPECT_EQ(store.FillFrom(w.ID, kDocTypeDocx, QStringLiteral("999.docx"), &error),
              BaseDocumentStore::FillStatus::CopyFailed);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(wordPath), QByteArray("edited in the office program")); // a failed fill leaves it alone

    // Importing a picked file.
    const QString picked = FreshTestDir(QStringLiteral("pick")) + QStringLiteral("/mine.docx");
    writeAll(picked, "picked bytes");
    // ImportFile takes an absolute path outside ModelFiles.
    ASSERT_TRUE(store.ImportFile(w.ID, kDocTypeDocx, picked));
    EXPECT_EQ(readAll(wordPath), QByteArray("picked bytes"));

    // Moving keeps id and file, and goes only to a category that exists and has no children.
    s.addCategory(QStringLiteral("0002"), QStringLiteral("folder"), QString(), 0);
    s.addCategory(QStringLiteral("00020001"), QStringLiteral("leaf"), QStringLiteral("0002"), 2);
    for (const char* refused : {"0002", "0009"})
        EXPECT_EQ(store.MoveTo(w.ID, QString::fromLatin1(refused)), BaseDocumentStore::MoveStatus::NotALeaf)
            << refused;
    // A refused move leaves the document in its old category.
    EXPECT_EQ(store.LoadOne(w.ID)->MainTypeCode, QStringLiteral("0001"));
    EXPECT_EQ(store.MoveTo(w.ID, QStringLiteral("00020001")), BaseDocumentStore::MoveStatus::Moved);
    ASSERT_EQ(store.Load(QStringLiteral("00020001")).size(), 1);
    EXPECT_EQ(store.Load(QStringLiteral("00020001"))[0].ID, w.ID);
    // Remove deletes only the row; the file under ModelFiles stays.
    store.Remove(w.ID);
    EXPECT_FALSE(store.LoadOne(w.ID).has_value());
    EXPECT_TRUE(QFile::exists(wordPath));
}

// IDs grow in save order, so b, c, a sorted by ID keeps save order, while the default sorts by
// title.
TEST_P(BaseDocumentStoreOn, ListsByTitleOrById) {
    CatalogueTestStore s(GetParam());
    BaseDocumentStore store(*s.dm, s.dir);
    for (const char* t : {"b", "c", "a"}) {
        BaseDocument d = doc(QString::fromLatin1(t));
        store.Save(d);
    }
    QStringList byTitle, byId;
    for (const BaseDocument& d : store.Load(QStringLiteral("0001")))
        byTitle << d.DocTitle;
    for (const BaseDocument& d : store.Load(QStringLiteral("0001"), true))
        byId << d.DocTitle;
    EXPECT_EQ(byTitle, (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
    EXPECT_EQ(byId, (QStringList{QStringLiteral("b"), QStringLiteral("c"), QStringLiteral("a")}));
}

TEST(FileCopy, CopiesLargeFilesWholeAndReplacesLongerTargets) {
    const QString dir = FreshTestDir(QStringLiteral("copy"));
    QByteArray big;
    // A non-repeating byte pattern, so a misplaced chunk in the copy would show.
    for (int i = 0; i < 2'600'000; ++i)
        big.append(char(i * 7 % 251));
    writeAll(dir + QStringLiteral("/src"), big);
    // The longer target checks that the copy truncates rather than overwrites in place.
    writeAll(dir + QStringLiteral("/dst"), QByteArray(3'000'000, 'x'));
    ASSERT_TRUE(CopyFileTo(dir + QStringLiteral("/src"), dir + QStringLiteral("/dst")));
    EXPECT_EQ(readAll(dir + QStringLiteral("/dst")), big);

    QString error;
    EXPECT_FALSE(CopyFileTo(dir + QStringLiteral("/missing"), dir + QStringLiteral("/dst"), &error));
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readAll(dir + QStringLiteral("/dst")), big);
    // QDir::Hidden also counts dot-prefixed files, so a leftover temporary of that kind would
    // raise the count above 2.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2); // no temporary left behind
}

// A copy that the system refuses part-way (a full disk, here a file-size limit) reports the
// system's own reason and leaves the old target and no temporary file behind.
TEST(FileCopy, FailedWriteReportsTheSystemsReason) {
    const QString dir = FreshTestDir(QStringLiteral("full"));
    // A 3 MiB source against a 64 KiB soft limit makes a write fail part-way.
    writeAll(dir + QStringLiteral("/src"), QByteArray(3 * 1024 * 1024, 's'));
    writeAll(dir + QStringLiteral("/dst"), QByteArrayLiteral("old"));
    struct rlimit saved {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    struct rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    // With SIGXFSZ ignored, writing past the limit fails with EFBIG instead of ending the process.
    const sighandler_t previous = std::signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    QString error;
    const bool copied = CopyFileTo(dir + QStringLiteral("/src"), dir + QStringLiteral("/dst"), &error);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_FALSE(copied);
    // The message must be the system text for EFBIG, not a generic one.
    EXPECT_EQ(error, QString::fromLocal8Bit(std::strerror(EFBIG)));
    EXPECT_EQ(readAll(dir + QStringLiteral("/dst")), QByteArrayLiteral("old"));
    EXPECT_EQ(QDir(dir).entryList(QDir::Files | QDir::Hidden).size(), 2);
}

// Base documents are the clerk's contracts: only the owner reads them, whatever the umask, and
// also when an imported file replaces one that was readable by others.
TEST(FileCopy, CopiesAreReadableByTheOwnerOnly) {
    // umask(0) makes the 0600 result come from the copy itself; the old file is made 0644 so a
    // replace that kept its mode would fail.
    const QString dir = FreshTestDir(QStringLiteral("modes"));
    writeAll(dir + QStringLiteral("/src"), QByteArrayLiteral("doc"));
    writeAll(dir + QStringLiteral("/old"), QByteArrayLiteral("x"));
    ASSERT_EQ(::chmod(QFile::encodeName(dir + QStringLiteral("/old")).constData(), 0644), 0);
    const mode_t umaskBefore = ::umask(0);
    const bool fresh = CopyFileTo(dir + QStringLiteral("/src"), dir + QStringLiteral("/new"));
    const bool replaced = CopyFileTo(dir + QStringLiteral("/src"), dir + QStringLiteral("/old"));
    ::umask(umaskBefore);
    ASSERT_TRUE(fresh && replaced);
    for (const char* name : {"/new", "/old"}) {
        struct stat st {};
        ASSERT_EQ(::stat(QFile::encodeName(dir + QString::fromLatin1(name)).constData(), &st), 0);
        // Masking with 07777 drops the file-type bits from st_mode, leaving only permission bits.
        EXPECT_EQ(st.st_mode & 07777, 0600u) << name;
    }
}

TEST(FormulaCatalogue, EveryEntryInsertsAFormulaStartingWithItsTag) {
    const QList<FormulaEntry>& entries = FormulaCatalogue();
    // The 24 tags are not contiguous: index 21 holds tag 27.
    ASSERT_EQ(entries.size(), 24);
    EXPECT_EQ(entries.first().tag, 1);
    EXPECT_EQ(entries[21].tag, 27);
    QSet<int> tags;
    for (const FormulaEntry& e : entries) {
        EXPECT_FALSE(tags.contains(e.tag)) << e.tag;
        tags.insert(e.tag);
        EXPECT_TRUE(e.formula.startsWith(QLatin1Char('['))) << e.tag;
        // The tag word of the caption is the tag of the formula (NOWADDX inserts [NOWADD]).
        const QString word =
            e.caption.section(QLatin1Char(' '), 0, 0).left(e.formula.indexOf(QLatin1Char(']')) - 1);
        // The caption's first word is cut to the length of the formula's bracketed tag, which is
        // indexOf(']') - 1. For "[NOWADD]0", ']' is at 7, so 6 characters of "NOWADDX" give
        // "NOWADD".
        EXPECT_TRUE(e.formula.startsWith(QLatin1Char('[') + word)) << e.tag;
    }
    EXPECT_EQ(FormulaTemplate(3), QStringLiteral("[GETBILLID]{C[YYYY][MM][DD][IIII]}"));
    EXPECT_EQ(FormulaTemplate(8), QStringLiteral("[NOWADD]0"));
    EXPECT_EQ(FormulaTemplate(19), QStringLiteral("[DATEADDM]{,,0}"));
    EXPECT_EQ(FormulaTemplate(22), QStringLiteral("[CUTTXT]{[]}{////}"));
    EXPECT_EQ(FormulaTemplate(20), QStringLiteral(u"[MULTISELECT]{选项1;选项2;选项3}{□;■}"));
    EXPECT_EQ(FormulaTemplate(29), QStringLiteral("[MONEY_STOB_Z]"));
    // An unknown tag yields an empty template.
    EXPECT_EQ(FormulaTemplate(999), QString());
}
