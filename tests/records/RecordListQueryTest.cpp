/*
 * Tests ReadRecordListIds, which turns a RecordListQuery into the ordered IDs of one category's
 * records, sorting by typed keys and filtering one column by literal text. listed maps those IDs
 * to each record's Data3 label, and queryOf builds a query over kCat with three columns and the
 * given keys, so each case compares a string of labels.
 */
#include "RecordsFixture.h"

#include "common/Namespaces.h"
#include "records/RecordCommands.h"
#include "storage/Database.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// The labels (column Data3) of the listed records, in list order.
QStringList listed(Store& store, const RecordListQuery& query) {
    QStringList labels;
    for (const qint64 id : ReadRecordListIds(store.dm->db(), query))
        labels << store.column(id, QStringLiteral("Data3"));
    return labels;
}

RecordListQuery queryOf(const QList<RecordSortKey>& keys) {
    RecordListQuery q;
    q.TypeCode = kCat;
    q.Columns = {QStringLiteral("Data1"), QStringLiteral("Data2"), QStringLiteral("Data3")};
    q.SortKeys = keys;
    return q;
}

} // namespace

namespace {
class RecordListQueryOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(RecordListQueryOn);
} // namespace

TEST_P(RecordListQueryOn, SortFieldsOrderByTheFieldsType) {
    Store store(GetParam());
    // Data1 a number, Data2 a date written "yyyy年M月d日", Data3 a label.
    const char16_t* rows[][3] = {{u"1000", u"2024年10月1日", u"a"},
                                 {u"200", u"2024年9月30日", u"b"},
                                 {u"1,500.5", u"2023年12月31日", u"c"},
                                 {u"待定", u"", u"d"},
                                 {u"-3", u"不详", u"e"},
                                 {u"200", u"2024年9月5日", u"f"}};
    for (const auto& r : rows)
        store.addRecord(kCat, {{QStringLiteral("Data1"), QString::fromUtf16(r[0])},
                               {QStringLiteral("Data2"), QString::fromUtf16(r[1])},
                               {QStringLiteral("Data3"), QString::fromUtf16(r[2])}});
    store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data3"), QStringLiteral("other category")}});

    // A sort key names the column, whether it descends, the field's type and the format its values
    // were written in.
    const RecordSortKey number{QStringLiteral("Data1"), false, kTypeNumber, QStringLiteral("#,##0.00")};
    const RecordSortKey date{QStringLiteral("Data2"), false, kTypeDate, QStringLiteral(u"yyyy年M月d日")};
    const RecordSortKey text{QStringLiteral("Data3"), false, kTypeText, QString()};
    const auto desc = [](RecordSortKey k) {
        k.Descending = true;
        return k;
    };
    const struct {
        const char* what;
        QList<RecordSortKey> keys;
        const char* order; // labels in list order
    } cases[] = {
        // Values that cannot be read come first ascending, last descending; equal values newest first.
        {"number", {number}, "defbac"},
        {"number descending", {desc(number)}, "cafbed"},
        {"date", {date}, "decfba"},
        {"date descending", {desc(date)}, "abfced"},
        {"number then date descending", {number, desc(date)}, "debfac"},
        {"text", {text}, "abcdef"},
        {"no sort field: newest first", {}, "fedcba"},
        {"a column that is no value column is left out",
         {RecordSortKey{QStringLiteral("ID;"), false}},
         "fedcba"},
    };
    // Number ascending: 待定 cannot be read (d), then -3 (e), 200 twice with the newer f before b,
    // 1000 (a), and 1,500.5 read as 1500.5 (c). By date, 2024年9月5日 comes before 2024年9月30日 and
    // 2024年10月1日 comes last, which text order would not give.
    for (const auto& c : cases) {
        QString order;
        for (const QString& label : listed(store, queryOf(c.keys)))
            order += label;
        EXPECT_EQ(order, QString::fromLatin1(c.order)) << c.what;
    }
}

TEST_P(RecordListQueryOn, FilterTextIsTakenLiterally) {
    Store store(GetParam());
    // The labels hold %, _ and a backslash, which LIKE patterns treat specially, along with mixed
    // case and a non-ASCII letter.
    for (const char* label : {"50%", "5_0", "500", "a\\b", "A\\B", "Abc", "Éx"})
        store.addRecord(kCat, {{QStringLiteral("Data3"), QString::fromUtf8(label)}});
    const struct {
        const char* filter;
        QStringList expected;
    } cases[] = {
        {"%", {QStringLiteral("50%")}},
        {"_", {QStringLiteral("5_0")}},
        {"5_", {QStringLiteral("5_0")}},
        {"\\", {QStringLiteral("A\\B"), QStringLiteral("a\\b")}},
        {"0", {QStringLiteral("500"), QStringLiteral("5_0"), QStringLiteral("50%")}},
        {"  ",
         {S(u"Éx"), QStringLiteral("Abc"), QStringLiteral("A\\B"), QStringLiteral("a\\b"),
          QStringLiteral("500"), QStringLiteral("5_0"), QStringLiteral("50%")}},
        // ASCII letters match in either case, every other character only itself.
        {"aBC", {QStringLiteral("Abc")}},
        {"B", {QStringLiteral("Abc"), QStringLiteral("A\\B"), QStringLiteral("a\\b")}},
        {"Éx", {S(u"Éx")}},
        {"éX", {}},
    };
    for (const auto& c : cases) {
        RecordListQuery q = queryOf({});
        q.FilterColumn = QStringLiteral("Data3");
        q.FilterText = QString::fromUtf8(c.filter);
        // Matches are listed newest first, as the "0" case shows with 500, 5_0, 50%; a filter of
        // two spaces lists every record, and é is not matched to É.
        EXPECT_EQ(listed(store, q), c.expected) << c.filter;
    }
}
