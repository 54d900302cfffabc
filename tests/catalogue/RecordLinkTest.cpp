// Link settings as stored in a field's formula, and the records the picker offers.
#include "catalogue/RecordLink.h"
#include "CatalogueTestStore.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
struct ParseCase {
    const char16_t* text;
    bool isLink;
    const char16_t* code;
    const char16_t* key;
    QList<LinkPair> pairs;
};

// Shows the stored format: "[KEYLINK]", then "{code:key}", then "{...}" with pairs each ended by
// ";" and split at the first "=". Parts that are absent come back empty, so "{0002}" gives the
// code 0002 and an empty key, and a bare "[KEYLINK]" is still a setting. Text that does not begin
// exactly with the tag is not a setting; a single leading space is enough to reject it.
TEST(RecordLink, ParsesSettings) {
    // Builds a LinkPair from two UTF-16 literals so the table rows stay short.
    const auto p = [](const char16_t* a, const char16_t* b) {
        return LinkPair{QString::fromUtf16(a), QString::fromUtf16(b)};
    };
    const ParseCase cases[] = {
        {u"[KEYLINK]{0002:客户名称}{客户=客户名称;电话=联系电话;}",
         true,
         u"0002",
         u"客户名称",
         {p(u"客户", u"客户名称"), p(u"电话", u"联系电话")}},
        {u"[KEYLINK]{0002:客户名称}{}", true, u"0002", u"客户名称", {}},
        // Only what ends in ";" is a pair; an entry without "=" names no linked field.
        {u"[KEYLINK]{0002:K}{a=b;c}", true, u"0002", u"K", {p(u"a", u"b")}},
        {u"[KEYLINK]{0002:K}{a;}", true, u"0002", u"K", {p(u"a", u"")}},
        // The first "=" splits: the linked name keeps any further one.
        {u"[KEYLINK]{0002:K}{a=b=c;}", true, u"0002", u"K", {p(u"a", u"b=c")}},
        {u"[KEYLINK]{0002}{a=b;}", true, u"0002", u"", {p(u"a", u"b")}},
        {u"[KEYLINK]", true, u"", u"", {}},
        {u"[MONEY_STOB][金额]", false, u"", u"", {}},
        {u" [KEYLINK]{0002:K}{}", false, u"", u"", {}},
        {u"", false, u"", u"", {}},
    };
    for (const ParseCase& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        // Every case runs in one loop, so the trace labels any failure with the input text.
        SCOPED_TRACE(text.toStdString());
        const std::optional<LinkSetting> s = ParseLinkSetting(text);
        // ASSERT rather than EXPECT ends the whole test on a mismatch, so the later lines never
        // dereference an empty optional.
        ASSERT_EQ(s.has_value(), c.isLink);
        if (!s)
            continue;
        EXPECT_EQ(s->OutLinkTypeCode, QString::fromUtf16(c.code));
        EXPECT_EQ(s->KeyField, QString::fromUtf16(c.key));
        EXPECT_EQ(s->pairs, c.pairs);
    }
}

// BuildLinkSetting writes the same format that ParseLinkSetting reads, ending each pair with ";".
// Both a full setting and one with no pairs survive the round trip unchanged.
TEST(RecordLink, BuildsWhatItReadsBack) {
    const LinkSetting two{QStringLiteral("0002"),
                          QStringLiteral(u"客户名称"),
                          {{QStringLiteral(u"客户"), QStringLiteral(u"客户名称")},
                           {QStringLiteral(u"电话"), QStringLiteral(u"联系电话")}}};
    const QString text = BuildLinkSetting(two);
    EXPECT_EQ(text, QStringLiteral(u"[KEYLINK]{0002:客户名称}{客户=客户名称;电话=联系电话;}"));
    EXPECT_EQ(ParseLinkSetting(text), two);
    const LinkSetting none{QStringLiteral("0003"), QStringLiteral("K"), {}};
    EXPECT_EQ(ParseLinkSetting(BuildLinkSetting(none)), none);

    // Names holding a separator come back cut apart, so none of them is linkable.
    for (const char16_t* bad : {u"a:b", u"a}b", u"a=b", u"a;b"})
        EXPECT_FALSE(IsLinkableName(QString::fromUtf16(bad)));
    EXPECT_TRUE(IsLinkableName(QStringLiteral(u"客户(名称)[1]{")));
    // Each setting puts a separator in the local name, the linked name or the key. For example,
    // local "a=b" with "x" is written as "a=b=x;", which reads back as "a" paired with "b=x".
    // Likewise "x;y" becomes the pair a=x plus a pair "y" with an empty linked name.
    const LinkSetting cut[] = {
        {QStringLiteral("0002"), QStringLiteral("K"), {{QStringLiteral("a=b"), QStringLiteral("x")}}},
        {QStringLiteral("0002"), QStringLiteral("K"), {{QStringLiteral("a"), QStringLiteral("x;y")}}},
        {QStringLiteral("0002"), QStringLiteral("a}b"), {{QStringLiteral("a"), QStringLiteral("x")}}},
    };
    for (const LinkSetting& setting : cut)
        EXPECT_NE(ParseLinkSetting(BuildLinkSetting(setting)), setting);
}

// Each header is matched to the first pair whose linked name equals it, and "local=value" is
// produced. 名称 goes to 买方, so 收货人 gets nothing. 金额大写 has no header. The 金额 and 地址 headers have no
// pair, so only two values come out.
TEST(RecordLink, ValuesGoToTheFirstPairNamingTheColumn) {
    const QList<LinkPair> pairs{{QStringLiteral(u"买方"), QStringLiteral(u"名称")},
                                {QStringLiteral(u"收货人"), QStringLiteral(u"名称")},
                                {QStringLiteral(u"金额大写"), QStringLiteral(u"金额大写")},
                                {QStringLiteral(u"电话"), QStringLiteral(u"电话")}};
    const QStringList headers{QStringLiteral(u"名称"), QStringLiteral(u"金额"), QStringLiteral(u"地址"),
                              QStringLiteral(u"电话")};
    const QStringList values{QStringLiteral(u"甲公司"), QStringLiteral("100"), QStringLiteral(u"北京"),
                             QStringLiteral("123")};
    EXPECT_EQ(LinkedValues(pairs, headers, values),
              (QStringList{QStringLiteral(u"买方=甲公司"), QStringLiteral(u"电话=123")}));
}

// Parameterized by StoreKind, so the same queries run against each kind of store.
class LinkedQuery : public ::testing::TestWithParam<StoreKind> {
protected:
    // Only category 0002 gets field definitions: 名称 in Data1, 编号 in Data2 (type 1) and 备注 in Memo1
    // (type 3). The ++sort numbering gives them SortIdx 1 to 3, and the field order checked later
    // follows it. Category 0003 exists only to hold a record that must be left out.
    void SetUp() override {
        s.addCategory(QStringLiteral("0002"), QStringLiteral(u"客户"), QString(), 0);
        s.addCategory(QStringLiteral("0003"), QStringLiteral(u"其它"), QString(), 0);
        int sort = 0;
        for (const auto& [name, type, column] :
             {std::tuple{u"名称", 0, "Data1"}, std::tuple{u"编号", 1, "Data2"},
              std::tuple{u"备注", 3, "Memo1"}})
            s.dm->db().exec(QStringLiteral("Insert into TDataPara (MainTypeCode, SortIdx, PropertyName, "
                                           "PropertyType, DataFieldA) values ('0002',?,?,?,?)"),
                            {++sort, QString::fromUtf16(name), type, QString::fromLatin1(column)});
    }
    // Inserts one record row and returns the ID that lastInsertId reports for it.
    qint64 add(const QString& code, const QString& data1, const QString& data2, const QString& memo1) {
        s.dm->db().exec(
            QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2, Memo1) values (?,?,?,?)"),
            {code, data1, data2, memo1});
        return s.dm->db().lastInsertId();
    }
    // Reduces a result to the first value of each row, the 名称 column, so results compare as plain
    // lists.
    QStringList names(const LinkedRecords& r) {
        QStringList out;
        for (const QStringList& row : r.rows)
            out << row.value(0);
        return out;
    }
    CatalogueTestStore s{GetParam()};
};
TESS_ON_BOTH_ENGINES(LinkedQuery);

// Inserts 502 records in 0002 plus one in 0003. Newest first, c502 down to c3 is 500 rows, and
// that is the count the row-limit and last-row checks expect from kLinkedRecordLimit. The 0003
// record must not appear.
TEST_P(LinkedQuery, NewestFirstLimitedAndOnlyTheCategory) {
    // Groups all 503 inserts under a single commit.
    Transaction t(s.dm->db());
    for (int i = 1; i <= 502; ++i)
        add(QStringLiteral("0002"), QStringLiteral("c%1").arg(i), QString::number(i), QString());
    add(QStringLiteral("0003"), QStringLiteral("other"), QString(), QString());
    t.commit();
    const LinkedRecords r = QueryLinkedRecords(*s.dm, QStringLiteral("0002"), QString(), QString());
    ASSERT_EQ(r.fields.size(), 3);
    EXPECT_EQ(r.fields[1].PropertyName, QStringLiteral(u"编号"));
    ASSERT_EQ(r.rows.size(), kLinkedRecordLimit);
    // Row values follow the field order, and the empty Memo1 comes back as an empty string.
    EXPECT_EQ(r.rows.front(), (QStringList{QStringLiteral("c502"), QStringLiteral("502"), QString()}));
    EXPECT_EQ(r.rows.back().value(0), QStringLiteral("c3"));
    EXPECT_GT(r.ids.front(), r.ids.back());
}

// An empty column means every Data column. The text is trimmed, so "  10 " matches Data2 "10",
// Data2 "510" and Data1 "100%满意". "%" and "_" match only themselves. All-spaces text matches every
// record, newest first. An injection-like string finds nothing.
TEST_P(LinkedQuery, SearchIsLiteralAndAllMeansDataColumns) {
    add(QStringLiteral("0002"), QStringLiteral(u"甲公司"), QStringLiteral("10"),
        QStringLiteral(u"长文本里的乙"));
    add(QStringLiteral("0002"), QStringLiteral(u"乙公司"), QStringLiteral("20"), QString());
    add(QStringLiteral("0002"), QStringLiteral(u"100%满意"), QStringLiteral("30"), QString());
    add(QStringLiteral("0002"), QStringLiteral(u"a_b"), QStringLiteral("40"), QString());
    add(QStringLiteral("0002"), QStringLiteral(u"axb"), QStringLiteral("510"), QString());
    const struct {
        const char* column;
        const char16_t* text;
        QStringList found;
    } cases[] = {
        // "全部": any Data column; the long-text column is not searched.
        {"", u"乙", {QStringLiteral(u"乙公司")}},
        {"", u"  10 ", {QStringLiteral(u"axb"), QStringLiteral(u"100%满意"), QStringLiteral(u"甲公司")}},
        {"", u"%", {QStringLiteral(u"100%满意")}},
        {"", u"_", {QStringLiteral(u"a_b")}},
        {"",
         u"   ",
         {QStringLiteral(u"axb"), QStringLiteral(u"a_b"), QStringLiteral(u"100%满意"),
          QStringLiteral(u"乙公司"), QStringLiteral(u"甲公司")}},
        {"Data2", u"10", {QStringLiteral(u"axb"), QStringLiteral(u"甲公司")}},
        {"Data1", u"10", {QStringLiteral(u"100%满意")}},
        {"Memo1", u"乙", {QStringLiteral(u"甲公司")}},
        {"Data1", u"' or 1=1 --", {}},
        // A column name that is not a value column is never written into a statement.
        {"ID", u"1", {}},
    };
    // The trace names both the column and the text of the failing case.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.column) + " " + QString::fromUtf16(c.text).toStdString());
        EXPECT_EQ(names(QueryLinkedRecords(*s.dm, QStringLiteral("0002"), QString::fromLatin1(c.column),
                                           QString::fromUtf16(c.text))),
                  c.found);
    }
}
} // namespace
