/*
 * Tests the StoredRows readers: ReadFields and ReadField for TDataPara rows and ReadBaseDocument
 * and ReadBaseDocuments for TDataModel rows, each test on a fresh store of each engine. Rows are
 * put in with raw SQL rather than through the program's writers, so the tests see how stored
 * values become typed fields: display order, kind codes, unknown codes, and copy counts that are
 * missing, out of range or not numbers.
 */
#include "storage/StoredRows.h"
#include "common/Namespaces.h"
#include "storage/TDM.h"
#include "support/EngineFixture.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// The values bind in column order: type goes to PropertyType and sortKind to IsSortField.
// DataFieldA is Data<sortIdx>, so two fields at the same position share a column name, which these
// reader tests allow. Returns the new row's ID.
qint64 addField(TDM& dm, const QString& cat, int sortIdx, const QString& name, const QVariant& sortKind = 0,
                const QVariant& checkKind = 0, int type = 0) {
    dm.db().exec(QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                                "IsSortField, CheckKind, DataFieldA) VALUES (?,?,?,?,?,?,?)"),
                 {cat, sortIdx, name, type, sortKind, checkKind, QStringLiteral("Data%1").arg(sortIdx)});
    return dm.db().lastInsertId();
}

// Gives the PropertyName of each field in the order read, for comparing order in a single check.
QStringList names(const QList<FieldDefinition>& fields) {
    QStringList out;
    for (const FieldDefinition& f : fields)
        out << f.PropertyName;
    return out;
}

// The fixture holds no state; each test opens its own store with FreshStoreOn.
class StoredRows : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(StoredRows);

} // namespace

// Every reader of field definitions sees the same order: by position, equal positions by ID,
// other categories left out.
TEST_P(StoredRows, FieldsComeInDisplayOrderWithTheirCodedColumns) {
    std::unique_ptr<TDM> store = FreshStoreOn(GetParam());
    TDM& dm = *store;
    // Put in out of order: b at 2, a field of 0002, then a at 1 (sort 2, check 1), then b2 at 2
    // (sort 1, check 99, type 3). Read back: a, then b before b2 because their positions are equal
    // and b has the lower ID.
    addField(dm, QStringLiteral("0001"), 2, QStringLiteral("b"));
    addField(dm, QStringLiteral("0002"), 1, QStringLiteral("other"));
    const qint64 first = addField(dm, QStringLiteral("0001"), 1, QStringLiteral("a"), 2, 1);
    addField(dm, QStringLiteral("0001"), 2, QStringLiteral("b2"), 1, 99, 3);

    const QList<FieldDefinition> fields = ReadFields(dm, QStringLiteral("0001"));
    EXPECT_EQ(names(fields), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("b2")}));
    EXPECT_EQ(fields[0].ID, first);
    EXPECT_EQ(fields[0].MainTypeCode, QStringLiteral("0001"));
    // The test expects stored sort 2 to read as kSortDescending and check 1 as kCheckIdCard.
    EXPECT_EQ(fields[0].IsSortField, kSortDescending);
    EXPECT_EQ(fields[0].CheckKind, kCheckIdCard);
    EXPECT_EQ(fields[0].DataFieldA, QStringLiteral("Data1"));
    // b2's stored sort 1 and type 3 read as kSortAscending and kTypeLongText.
    EXPECT_EQ(fields[2].IsSortField, kSortAscending);
    EXPECT_EQ(fields[2].PropertyType, kTypeLongText);
    EXPECT_EQ(fields[2].CheckKind, kCheckNone) << "a check this program does not know is none";

    const std::optional<FieldDefinition> one = ReadField(dm, first);
    ASSERT_TRUE(one);
    EXPECT_EQ(one->PropertyName, QStringLiteral("a"));
    EXPECT_EQ(one->IsSortField, kSortDescending);
    // ReadField gives an empty optional for an unknown ID, and ReadFields an empty list for an
    // unknown category.
    EXPECT_FALSE(ReadField(dm, 9999));
    EXPECT_TRUE(ReadFields(dm, QStringLiteral("9999")).isEmpty());
}

// The production window, its print run and the base-document editor all show the copies as
// read here: anything below 1, empty or not a number is one copy.
TEST_P(StoredRows, BaseDocumentCopiesBelowOneReadAsOne) {
    std::unique_ptr<TDM> store = FreshStoreOn(GetParam());
    TDM& dm = *store;
    // Each case is a stored PrintCopys value and the copies it must read as: 3 stays 3, while 0,
    // -2, NULL, empty text and "x" all become 1.
    const struct {
        QVariant stored;
        int copies;
    } cases[] = {{3, 3}, {1, 1}, {0, 1}, {-2, 1}, {QVariant(), 1}, {QString(), 1}, {QStringLiteral("x"), 1}};
    QList<qint64> ids;
    QList<int> expected;
    for (const auto& c : cases) {
        // Only a SQLite file holds a text in an integer column; a server refuses it.
        if (dm.db().isServer() && c.stored.typeId() == QMetaType::QString)
            continue;
        // ids and expected are appended only after the skip, so the two lists stay index-aligned
        // on both engines.
        expected << c.copies;
        // DocType is stored as 1, which the test expects back as kDocTypeXlsx.
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES ('0001', 1, ?, 0, ?)"),
                     {QStringLiteral("t%1").arg(ids.size()), c.stored});
        ids << dm.db().lastInsertId();
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const std::optional<BaseDocument> doc = ReadBaseDocument(dm, ids[i]);
        ASSERT_TRUE(doc);
        EXPECT_EQ(doc->PrintCopys, expected[i]) << "row " << i;
        EXPECT_EQ(doc->DocType, kDocTypeXlsx);
        EXPECT_EQ(doc->MainTypeCode, QStringLiteral("0001"));
    }
    // The list reader must apply the same floor of 1 as the single-row reader.
    const QList<BaseDocument> docs = ReadBaseDocuments(dm, QStringLiteral("0001"));
    ASSERT_EQ(docs.size(), ids.size());
    for (const BaseDocument& d : docs)
        EXPECT_GE(d.PrintCopys, 1);
    EXPECT_FALSE(ReadBaseDocument(dm, 9999));
}

TEST_P(StoredRows, BaseDocumentsByTitleThenIdOrById) {
    std::unique_ptr<TDM> store = FreshStoreOn(GetParam());
    TDM& dm = *store;
    QList<qint64> ids;
    // Four titles in category 0001, ids[0] to ids[3] in insert order, with 乙 twice.
    for (const char* title : {"乙", "甲", "乙", "丙"}) {
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES ('0001', 0, ?, 1, 2)"),
                     {QString::fromUtf8(title)});
        ids << dm.db().lastInsertId();
    }
    // A row of category 0002 that neither reader call below may return.
    dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                "PrintCopys) VALUES ('0002', 0, 'x', 0, 1)"));
    auto idsOf = [](const QList<BaseDocument>& docs) {
        QList<qint64> out;
        for (const BaseDocument& d : docs)
            out << d.ID;
        return out;
    };
    // Titles sort by their code points: 丙 (4E19) < 乙 (4E59) < 甲 (7532); the two 乙 by ID.
    EXPECT_EQ(idsOf(ReadBaseDocuments(dm, QStringLiteral("0001"))),
              (QList<qint64>{ids[3], ids[0], ids[2], ids[1]}));
    // ById gives insert order, the same as ids.
    EXPECT_EQ(idsOf(ReadBaseDocuments(dm, QStringLiteral("0001"), BaseDocumentOrder::ById)), ids);
    const BaseDocument first = ReadBaseDocuments(dm, QStringLiteral("0001")).first();
    EXPECT_EQ(first.DocTitle, QStringLiteral(u"丙"));
    // DefaultSelect 1 and PrintCopys 2 come back as inserted.
    EXPECT_EQ(first.DefaultSelect, 1);
    EXPECT_EQ(first.PrintCopys, 2);
}
