/*
 * Tests how field definitions of a category are stored in TDataPara and how each one gets a value
 * column in TContractMain: short types take a Data column and long text takes a Memo column,
 * counted per category. Each test gets a fresh CatalogueTestStore from the fixture and a
 * FieldStore on its data manager. The save helper appends at the next position and expects Saved.
 * namesInOrder and columns read the result back through Load. Several tests fill TDataPara or
 * TContractMain with direct SQL to set up occupied columns or stored values before calling the
 * store. The structure-file tests run parsing, encoding and decoding of the same definitions
 * without any store.
 */
#include "catalogue/FieldStore.h"
#include "CatalogueTestStore.h"
#include "catalogue/FieldStructureFile.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Two category codes, so tests can show that names, positions, columns and record values in one
// category do not affect the other.
const QString kCat = QStringLiteral("0001");
const QString kOther = QStringLiteral("0002");

FieldDefinition field(const QString& name, FieldType type = kTypeText, const QString& category = kCat) {
    FieldDefinition f;
    f.MainTypeCode = category;
    f.PropertyName = name;
    f.PropertyType = type;
    return f;
}

struct FieldFixture : ::testing::TestWithParam<StoreKind> {
    CatalogueTestStore s{GetParam()};
    FieldStore store{*s.dm};

    // The position is one past the category's current maximum, so the first field in an empty
    // category gets SortIdx 1. Save fills in DataFieldA and ID on the definition it is given, and
    // the returned copy carries them.
    FieldDefinition save(const QString& name, FieldType type = kTypeText, const QString& category = kCat) {
        FieldDefinition f = field(name, type, category);
        f.SortIdx = store.MaxSortIdx(category) + 1;
        EXPECT_EQ(store.Save(f), FieldStore::SaveStatus::Saved) << name.toStdString();
        return f;
    }
    // One "SortIdx:name" string per field in Load order, for example "1:a".
    QStringList namesInOrder(const QString& category = kCat) {
        QStringList out;
        for (const FieldDefinition& f : store.Load(category))
            out << QStringLiteral("%1:%2").arg(f.SortIdx).arg(f.PropertyName);
        return out;
    }
    QStringList columns(const QString& category = kCat) {
        QStringList out;
        for (const FieldDefinition& f : store.Load(category))
            out << f.DataFieldA;
        return out;
    }
};
} // namespace

TESS_ON_BOTH_ENGINES(FieldFixture);

// 条款 is the second field but its first long text, so it gets Memo1. The field in kOther gets Data1
// again, because columns are handed out per category and per range.
TEST_P(FieldFixture, FirstFieldsGetFirstColumnsOfTheirRange) {
    FieldDefinition text = save(QStringLiteral(u"甲方"));
    FieldDefinition memo = save(QStringLiteral(u"条款"), kTypeLongText);
    FieldDefinition other = save(QStringLiteral(u"甲方"), kTypeNumber, kOther); // same name elsewhere is fine
    EXPECT_EQ(text.SortIdx, 1);
    EXPECT_EQ(text.DataFieldA, QStringLiteral("Data1"));
    EXPECT_EQ(memo.DataFieldA, QStringLiteral("Memo1"));
    EXPECT_EQ(other.DataFieldA, QStringLiteral("Data1"));
}

// The direct inserts take Data1, Data2 and Data4. Allocation picks the lowest free column, Data3,
// and not the one after the highest, Data5.
TEST_P(FieldFixture, AllocationFillsTheFirstGap) {
    for (const char* col : {"Data1", "Data2", "Data4"})
        s.dm->db().exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode, PropertyName, DataFieldA, SortIdx) values (?,?,?,1)"),
            {kCat, QString::fromLatin1(col), QString::fromLatin1(col)});
    EXPECT_EQ(save(QStringLiteral("new")).DataFieldA, QStringLiteral("Data3"));
}

TEST_P(FieldFixture, SaveRefusesEmptyAndDuplicateNamesWithoutWriting) {
    // The quote and percent sign in the name must reach the database unchanged.
    FieldDefinition first = save(QStringLiteral("O'Neil 5%"));
    FieldDefinition blank = field(QStringLiteral("   "));
    // A name of spaces counts as empty. Neither refused save adds a row, so the count stays at 1.
    EXPECT_EQ(store.Save(blank), FieldStore::SaveStatus::EmptyName);
    FieldDefinition dup = field(QStringLiteral("O'Neil 5%"));
    EXPECT_EQ(store.Save(dup), FieldStore::SaveStatus::NameExists);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataPara")), QStringLiteral("1"));
    // The field itself keeps its name when edited.
    first.FieldDesp = QStringLiteral("changed");
    // Saving first again is allowed because the duplicate-name check skips the field's own ID.
    EXPECT_EQ(store.Save(first), FieldStore::SaveStatus::Saved);
    EXPECT_EQ(store.LoadOne(first.ID)->FieldDesp, QStringLiteral("changed"));
    EXPECT_EQ(store.LoadOne(first.ID)->PropertyName, QStringLiteral("O'Neil 5%"));
}

// A field changed between long text and another type takes every value along to its new
// column; the old column is left empty, and another category using the same columns is untouched.
TEST_P(FieldFixture, TypeChangeMovesTheValuesBetweenDataAndMemoColumns) {
    save(QStringLiteral("a"));
    FieldDefinition f = save(QStringLiteral("b"));
    // b is the second short field, so it holds Data2. This is the column whose values get moved.
    EXPECT_EQ(f.DataFieldA, QStringLiteral("Data2"));
    const QString multiLine = QStringLiteral(u"第一条\n第二条");
    // Three records go into kCat: the second has a multi-line Data2 and the third has NULL. One
    // record goes into kOther and uses the same column names.
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2) values "
                                   "(?, 'a1', 'b1'), (?, 'a2', ?), (?, 'a3', NULL), (?, 'other', 'other b')"),
                    {kCat, kCat, multiLine, kCat, kOther});
    // Each record reads as Data1|Data2|Memo1, with "-" for NULL, ordered by ID and joined by ";".
    const auto values = [&](const QString& category = kCat) {
        return s
            .column(QStringLiteral("Select coalesce(Data1,'-')||'|'||coalesce(Data2,'-')||'|'||"
                                   "coalesce(Memo1,'-') from TContractMain where MainTypeCode=? Order By ID"),
                    {category})
            .join(u';');
    };

    f.PropertyType = kTypeLongText;
    ASSERT_EQ(store.Save(f), FieldStore::SaveStatus::Saved);
    EXPECT_EQ(store.LoadOne(f.ID)->DataFieldA, QStringLiteral("Memo1"));
    // Changing to long text moves b to Memo1. Every kCat value is copied from Data2 to Memo1, and
    // Data2 is set to NULL. The NULL in the third record stays NULL.
    EXPECT_EQ(values(), QStringLiteral(u"a1|-|b1;a2|-|第一条\n第二条;a3|-|-"));

    f.PropertyType = kTypeDate;
    ASSERT_EQ(store.Save(f), FieldStore::SaveStatus::Saved);
    // Changing back to a short type gives the field Data2 again, as the lowest free Data column.
    // The multi-line value goes back into it unchanged.
    EXPECT_EQ(store.LoadOne(f.ID)->DataFieldA, QStringLiteral("Data2"));
    EXPECT_EQ(values(), QStringLiteral(u"a1|b1|-;a2|第一条\n第二条|-;a3|-|-"));

    f.PropertyType = kTypePicture; // within the Data range the column and its values stay
    ASSERT_EQ(store.Save(f), FieldStore::SaveStatus::Saved);
    EXPECT_EQ(store.LoadOne(f.ID)->DataFieldA, QStringLiteral("Data2"));
    EXPECT_EQ(values(), QStringLiteral(u"a1|b1|-;a2|第一条\n第二条|-;a3|-|-"));
    // The kOther record still holds "other b" in Data2, because each move only touches records of
    // the field's category.
    EXPECT_EQ(values(kOther), QStringLiteral("other|other b|-"));
}

// A long text that a short column cannot take keeps the field as it was and names the record;
// the limit counts UTF-16 units, so a character beyond the BMP counts twice.
TEST_P(FieldFixture, LongTextTooLongForAShortColumnKeepsTheFieldAsItWas) {
    const qsizetype limit = FieldStore::kMaxShortValueLength;
    // One code point outside the BMP, which is two UTF-16 units.
    const QString emoji = QString::fromUcs4(U"\U0001F600");
    struct Case {
        const char* what;
        QString value;
        bool fits;
    } cases[] = {
        {"exactly the limit", QString(limit, u'x'), true},
        {"one over", QString(limit + 1, u'x'), false},
        {"pairs over the limit", emoji.repeated(limit / 2 + 1), false},
    };
    for (const Case& c : cases) {
        // Each case gets its own store, so the field starts again as Memo1 with only these two
        // records.
        CatalogueTestStore fresh(GetParam());
        FieldStore st(*fresh.dm);
        FieldDefinition f = field(QStringLiteral(u"条款"), kTypeLongText);
        ASSERT_EQ(st.Save(f), FieldStore::SaveStatus::Saved);
        // A short record goes first, so the too-long record is not the first one. This way
        // tooLong.recordId has to name the right record.
        fresh.dm->db().exec(
            QStringLiteral("Insert into TContractMain (MainTypeCode, Memo1) values (?, 'short')"), {kCat});
        fresh.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Memo1) values (?, ?)"),
                            {kCat, c.value});
        const qint64 longRecord = fresh.dm->db().lastInsertId();

        f.PropertyType = kTypeText;
        FieldStore::TooLongValue tooLong;
        // Save reports the first value that does not fit through the optional pointer.
        const FieldStore::SaveStatus status = st.Save(f, &tooLong);
        const QString memo = QStringLiteral("Select Memo1 from TContractMain where ID=?");
        if (c.fits) {
            EXPECT_EQ(status, FieldStore::SaveStatus::Saved) << c.what;
            // When the value fits, it is copied in full into the Data column the field now uses.
            EXPECT_EQ(
                fresh.scalar(QStringLiteral("Select Data1 from TContractMain where ID=?"), {longRecord}),
                c.value)
                << c.what;
            continue;
        }
        EXPECT_EQ(status, FieldStore::SaveStatus::ValueTooLong) << c.what;
        EXPECT_EQ(tooLong.recordId, longRecord) << c.what;
        // The reported length is QString::size(), which counts UTF-16 units, so the emoji case
        // reports twice its character count.
        EXPECT_EQ(tooLong.length, c.value.size()) << c.what;
        const FieldDefinition kept = st.LoadOne(f.ID).value();
        EXPECT_EQ(kept.PropertyType, kTypeLongText) << c.what;
        EXPECT_EQ(kept.DataFieldA, QStringLiteral("Memo1")) << c.what;
        EXPECT_EQ(fresh.scalar(memo, {longRecord}), c.value) << c.what;
        // No record has Data1 set, not even "short", so a refused change leaves no values half
        // moved.
        EXPECT_EQ(fresh.scalar(QStringLiteral("Select count(*) from TContractMain where Data1 is not null")),
                  QStringLiteral("0"))
            << c.what;
    }
}

TEST_P(FieldFixture, FullCategoryRefusesTheNextFieldOfThatRange) {
    // The transaction groups the 180 direct inserts and is committed before the store is used.
    Transaction tx(s.dm->db());
    for (int i = 1; i <= 180; ++i)
        s.dm->db().exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode, PropertyName, DataFieldA, SortIdx) values (?,?,?,?)"),
            {kCat, QStringLiteral("f%1").arg(i), QStringLiteral("Data%1").arg(i), i});
    tx.commit();
    FieldDefinition extra = field(QStringLiteral("extra"), kTypeNumber);
    // With Data1 to Data180 taken, a new Number field gets NoColumn, and the field count stays at
    // 180.
    EXPECT_EQ(store.Save(extra), FieldStore::SaveStatus::NoColumn);
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataPara")), QStringLiteral("180"));
    // Long text still has room, and a long-text field cannot turn into a 181st short one.
    FieldDefinition memo = save(QStringLiteral("memo"), kTypeLongText);
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Memo1) values (?, 'kept')"),
                    {kCat});
    memo.PropertyType = kTypeText;
    // The change from long text to text needs a Data column that does not exist. The field keeps
    // Memo1, and its record keeps "kept".
    EXPECT_EQ(store.Save(memo), FieldStore::SaveStatus::NoColumn);
    EXPECT_EQ(store.LoadOne(memo.ID)->DataFieldA, QStringLiteral("Memo1"));
    EXPECT_EQ(s.scalar(QStringLiteral("Select Memo1 from TContractMain")), QStringLiteral("kept"));
}

TEST_P(FieldFixture, DeleteRenumbersTheLaterFields) {
    for (const char* n : {"a", "b", "c", "d", "e"})
        save(QString::fromLatin1(n));
    save(QStringLiteral("other"), kTypeText, kOther);
    // Load returns fields in position order, so index 1 is b.
    const qint64 b = store.Load(kCat)[1].ID;
    store.Delete(b);
    // Every field after the deleted one moves up by one. kOther's positions stay unchanged.
    EXPECT_EQ(namesInOrder(), (QStringList{QStringLiteral("1:a"), QStringLiteral("2:c"),
                                           QStringLiteral("3:d"), QStringLiteral("4:e")}));
    EXPECT_EQ(namesInOrder(kOther), QStringList{QStringLiteral("1:other")});
    // The freed column goes to the next new field.
    EXPECT_EQ(save(QStringLiteral("f")).DataFieldA, QStringLiteral("Data2"));
}

TEST_P(FieldFixture, MoveSwapsNeighboursAndStopsAtTheEnds) {
    for (const char* n : {"a", "b", "c"})
        save(QString::fromLatin1(n));
    save(QStringLiteral("x"), kTypeText, kOther);
    // This is a snapshot taken before any move. The IDs still name a, b and c while their
    // positions change.
    const QList<FieldDefinition> fields = store.Load(kCat);
    // The first field cannot move up and the last cannot move down. Both calls return false
    // without changing anything.
    EXPECT_FALSE(store.MoveUp(fields[0].ID));
    EXPECT_FALSE(store.MoveDown(fields[2].ID));
    EXPECT_TRUE(store.MoveUp(fields[2].ID));
    EXPECT_EQ(namesInOrder(),
              (QStringList{QStringLiteral("1:a"), QStringLiteral("2:c"), QStringLiteral("3:b")}));
    // a is still at position 1 after the first swap, so moving it down swaps it with c.
    EXPECT_TRUE(store.MoveDown(fields[0].ID));
    EXPECT_EQ(namesInOrder(),
              (QStringList{QStringLiteral("1:c"), QStringLiteral("2:a"), QStringLiteral("3:b")}));
    EXPECT_EQ(namesInOrder(kOther), QStringList{QStringLiteral("1:x")});
}

// kCat already has shared, so only amount, terms and date are missing by name. Each copied field
// gets a new column from kCat's own free columns (Data2, Memo1, Data3), not the source's column.
TEST_P(FieldFixture, CopyFromAddsMissingFieldsWithTheirOwnColumns) {
    save(QStringLiteral("shared"));
    FieldDefinition src = field(QStringLiteral("shared"), kTypeText, kOther);
    src.SortIdx = 1;
    store.Save(src);
    FieldDefinition rich = field(QStringLiteral("amount"), kTypeNumber, kOther);
    rich.SortIdx = 2;
    rich.FormatStr = QStringLiteral("99999999999.99");
    rich.Unit = QStringLiteral(u"元");
    rich.ColWidth = 120;
    rich.CalcStr = QStringLiteral("[a]*[b]");
    rich.InsertToYM = 1;
    rich.NoNull = 1;
    store.Save(rich);
    FieldDefinition memo = field(QStringLiteral("terms"), kTypeLongText, kOther);
    memo.SortIdx = 3;
    store.Save(memo);
    FieldDefinition third = field(QStringLiteral("date"), kTypeDate, kOther);
    third.SortIdx = 4;
    store.Save(third);

    const FieldStore::BatchResult result = store.CopyModFrom(kOther, kCat);
    EXPECT_EQ(result.status, FieldStore::BatchStatus::Written);
    EXPECT_EQ(result.added, 3);
    EXPECT_EQ(namesInOrder(), (QStringList{QStringLiteral("1:shared"), QStringLiteral("2:amount"),
                                           QStringLiteral("3:terms"), QStringLiteral("4:date")}));
    EXPECT_EQ(columns(), (QStringList{QStringLiteral("Data1"), QStringLiteral("Data2"),
                                      QStringLiteral("Memo1"), QStringLiteral("Data3")}));
    const FieldDefinition copied = store.Load(kCat)[1];
    EXPECT_EQ(copied.Unit, QStringLiteral(u"元"));
    EXPECT_EQ(copied.ColWidth, 120);
    EXPECT_EQ(copied.CalcStr, QStringLiteral("[a]*[b]"));
    EXPECT_EQ(copied.NoNull, 1);
    // Unit, ColWidth, CalcStr and NoNull are copied, but InsertToYM is reset to 0 in the copy.
    EXPECT_EQ(copied.InsertToYM, 0);

    // A second copy finds every name present and adds nothing.
    EXPECT_EQ(store.CopyModFrom(kOther, kCat).added, 0);
    EXPECT_EQ(store.Load(kCat).size(), 4);
}

TEST_P(FieldFixture, BatchThatDoesNotFitWritesNothing) {
    Transaction tx(s.dm->db());
    // With 179 Data columns taken, only one is left for the two text fields.
    for (int i = 1; i <= 179; ++i)
        s.dm->db().exec(
            QStringLiteral(
                "Insert into TDataPara (MainTypeCode, PropertyName, DataFieldA, SortIdx) values (?,?,?,?)"),
            {kCat, QStringLiteral("f%1").arg(i), QStringLiteral("Data%1").arg(i), i});
    tx.commit();
    const FieldStore::BatchResult result =
        store.AppendFields(kCat, {field(QStringLiteral("x")), field(QStringLiteral("y"))});
    EXPECT_EQ(result.status, FieldStore::BatchStatus::NoColumn);
    // The count stays at 179, so even x, which would fit on its own, is not written: the batch is
    // written in full or not at all.
    EXPECT_EQ(s.scalar(QStringLiteral("Select count(*) from TDataPara")), QStringLiteral("179"));
}

TEST(FieldStructureFile, ParsesTwelveTabSeparatedColumns) {
    // The columns in order are name, type, format, unit, default value, default select, HisSelect,
    // CalcStr, NoNull, IsSortField, an ignored column, and the description. Lines may end in CRLF
    // or LF.
    const QString text = QStringLiteral(
        u"金额\t1\t99999999999.99\t元\t0\t\t1\t[单价]*[数量]\t1\t2\tignored\t合同金额\textra\r\n"
        u"数量\t1\r\n"
        u"\r\n"
        u"条款\t3\n"
        u"坏类型\t9\n");
    const QList<FieldDefinition> fields = ParseFieldStructure(text);
    ASSERT_EQ(fields.size(), 5);
    const FieldDefinition& a = fields[0];
    EXPECT_EQ(a.PropertyName, QStringLiteral(u"金额"));
    EXPECT_EQ(a.PropertyType, kTypeNumber);
    EXPECT_EQ(a.FormatStr, QStringLiteral("99999999999.99"));
    EXPECT_EQ(a.Unit, QStringLiteral(u"元"));
    EXPECT_EQ(a.DefaultValue, QStringLiteral("0"));
    EXPECT_EQ(a.DefaultSelect, QString());
    EXPECT_EQ(a.HisSelect, 1);
    EXPECT_EQ(a.CalcStr, QStringLiteral(u"[单价]*[数量]"));
    EXPECT_EQ(a.NoNull, 1);
    EXPECT_EQ(a.IsSortField, 2);
    EXPECT_EQ(a.FieldDesp, QStringLiteral(u"合同金额"));
    EXPECT_EQ(a.CheckKind, kCheckNone); // text after the description is not a check

    const FieldDefinition& b = fields[1];
    // A line with only a name and a type leaves every other text empty and every flag at 0.
    EXPECT_EQ(b.PropertyType, kTypeNumber);
    EXPECT_TRUE(b.FormatStr.isEmpty() && b.CalcStr.isEmpty() && b.FieldDesp.isEmpty() && b.Unit.isEmpty());
    EXPECT_EQ(b.NoNull + b.HisSelect + b.IsSortField, 0);
    EXPECT_EQ(fields[2].PropertyName, QString()); // a blank line is a field with an empty name
    EXPECT_EQ(fields[3].PropertyType, kTypeLongText);
    // Type 3 reads as long text. The unknown type 9 falls back to text.
    EXPECT_EQ(fields[4].PropertyType, kTypeText);
}

TEST_P(FieldFixture, ChecksTravelThroughTheStoreCopiesAndTheStructureFile) {
    FieldDefinition code = field(QStringLiteral(u"信用代码"));
    code.SortIdx = 1;
    code.CheckKind = kCheckCreditCode;
    code.FormatStr = QStringLiteral("x");
    code.Unit = QStringLiteral(u"个");
    code.DefaultValue = QStringLiteral(u"默认");
    code.DefaultSelect = QStringLiteral(u"甲;乙");
    code.HisSelect = 1;
    code.CalcStr = QStringLiteral(u"[KEYLINK]{0002}");
    code.NoNull = 1;
    code.IsSortField = kSortDescending;
    // The description holds a tab and a CRLF, which must not break the line-per-field,
    // tab-per-column file format.
    code.FieldDesp = QStringLiteral(u"说明\t带制表符\r\n和换行");
    ASSERT_EQ(store.Save(code), FieldStore::SaveStatus::Saved);
    save(QStringLiteral(u"金额"), kTypeNumber);
    const QList<FieldDefinition> stored = store.Load(kCat);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].CheckKind, kCheckCreditCode);
    EXPECT_EQ(stored[1].CheckKind, kCheckNone);

    store.CopyModFrom(kCat, kOther);
    // The check kind is copied along with the field into the other category.
    EXPECT_EQ(store.Load(kOther).value(0).CheckKind, kCheckCreditCode);

    const QByteArray file = EncodeStructureFile(FieldStructureText(stored));
    const QList<FieldDefinition> read = ParseFieldStructure(DecodeStructureFile(file));
    ASSERT_EQ(read.size(), 2) << "a tab or line break inside a value must not split the field";
    for (int i = 0; i < 2; ++i) {
        const FieldDefinition& a = stored[i];
        const FieldDefinition& b = read[i];
        EXPECT_EQ(b.PropertyName, a.PropertyName);
        EXPECT_EQ(b.PropertyType, a.PropertyType);
        EXPECT_EQ(b.FormatStr, a.FormatStr);
        EXPECT_EQ(b.Unit, a.Unit);
        EXPECT_EQ(b.DefaultValue, a.DefaultValue);
        EXPECT_EQ(b.DefaultSelect, a.DefaultSelect);
        EXPECT_EQ(b.HisSelect, a.HisSelect);
        EXPECT_EQ(b.CalcStr, a.CalcStr);
        EXPECT_EQ(b.NoNull, a.NoNull);
        EXPECT_EQ(b.IsSortField, a.IsSortField);
        EXPECT_EQ(b.CheckKind, a.CheckKind);
    }
    // After the round trip, the tab became one space and the CRLF became two spaces, so the
    // description is the only value compared apart from the others.
    EXPECT_EQ(read[0].FieldDesp, QStringLiteral(u"说明 带制表符  和换行"));
    // A check this program does not know (a newer version's) reads as none.
    EXPECT_EQ(ParseFieldStructure(QStringLiteral("a\t0\t\t\t\t\t0\t\t0\t0\t\t\t42")).value(0).CheckKind,
              kCheckNone);
}

TEST(FieldStructureFile, DecodesByMarkThenUtf8ThenGbk) {
    const QString expected = QStringLiteral(u"金额\t1");
    // A UTF-8 byte order mark followed by UTF-8 text.
    QByteArray utf8Bom = QByteArray("\xEF\xBB\xBF") + expected.toUtf8();
    EXPECT_EQ(DecodeStructureFile(utf8Bom), expected);
    QByteArray utf16le("\xFF\xFE", 2);
    // Builds UTF-16LE by hand, low byte first. Both characters and the tab are in the BMP, so each
    // one is a single unit.
    for (QChar c : expected) {
        utf16le.append(char(c.unicode() & 0xFF));
        utf16le.append(char(c.unicode() >> 8));
    }
    EXPECT_EQ(DecodeStructureFile(utf16le), expected);
    // With no mark, valid UTF-8 is read as UTF-8. Otherwise the bytes are read as GBK.
    EXPECT_EQ(DecodeStructureFile(expected.toUtf8()), expected);
    EXPECT_EQ(DecodeStructureFile(QByteArray("\xBD\xF0\xB6\xEE\t1")), expected); // GBK bytes of 金额
}

TEST_P(FieldFixture, ImportedFieldsGetPositionsAndColumnsPerRange) {
    save(QStringLiteral("existing"));
    const QList<FieldDefinition> parsed =
        ParseFieldStructure(QStringLiteral(u"a\t0\nb\t3\nc\t2\nd\t3\na\t0\n"));
    EXPECT_EQ(store.AppendFields(kCat, parsed).added, 5);
    EXPECT_EQ(namesInOrder(),
              (QStringList{QStringLiteral("1:existing"), QStringLiteral("2:a"), QStringLiteral("3:b"),
                           QStringLiteral("4:c"), QStringLiteral("5:d"), QStringLiteral("6:a")}));
    // Positions follow existing, and each range counts on by itself. Types 0 and 2 take Data2,
    // Data3 and Data4, while the two type 3 fields take Memo1 and Memo2.
    EXPECT_EQ(columns(),
              (QStringList{QStringLiteral("Data1"), QStringLiteral("Data2"), QStringLiteral("Memo1"),
                           QStringLiteral("Data3"), QStringLiteral("Memo2"), QStringLiteral("Data4")}));
}

// A value column handed to a new field starts empty in the category's records; other
// categories and other columns keep their values.
TEST_P(FieldFixture, ReusedColumnIsEmptiedForTheNewField) {
    const FieldDefinition old = save(QStringLiteral(u"旧指标"));
    const FieldDefinition kept = save(QStringLiteral(u"保留"));
    const FieldDefinition oldMemo = save(QStringLiteral(u"旧条款"), kTypeLongText);
    auto addRecord = [&](const QString& category) {
        s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1, Data2, Memo1) "
                                       "values (?, 'old', 'keep', 'old memo')"),
                        {category});
    };
    // Both categories get a record with values in Data1, Data2 and Memo1, so clearing a column in
    // one category can be checked against the other.
    addRecord(kCat);
    addRecord(kOther);
    store.Delete(old.ID);
    store.Delete(oldMemo.ID);

    FieldDefinition added = field(QStringLiteral(u"新指标"));
    ASSERT_EQ(store.Save(added), FieldStore::SaveStatus::Saved);
    // Deleting 旧指标 freed Data1, the lowest free Data column, so the new field gets it.
    EXPECT_EQ(added.DataFieldA, old.DataFieldA);
    // A structure-file import hands out the long-text column again.
    FieldDefinition memo = field(QStringLiteral(u"新条款"), kTypeLongText);
    ASSERT_EQ(store.AppendFields(kCat, {memo}).added, 1);
    EXPECT_EQ(columns().last(), oldMemo.DataFieldA);

    const QString row =
        QStringLiteral("Select coalesce(Data1,'-') || '|' || Data2 || '|' || coalesce(Memo1,'-') "
                       "from TContractMain where MainTypeCode=?");
    // In kCat, the reused Data1 and Memo1 are now NULL, while Data2, which 保留 still holds, keeps
    // "keep". In kOther, the record keeps all three values.
    EXPECT_EQ(s.scalar(row, {kCat}), QStringLiteral("-|keep|-"));
    EXPECT_EQ(s.scalar(row, {kOther}), QStringLiteral("old|keep|old memo"));
    EXPECT_EQ(kept.DataFieldA, QStringLiteral("Data2"));
}

TEST_P(FieldFixture, FieldWithoutANewColumnKeepsItsValues) {
    FieldDefinition f = save(QStringLiteral(u"金额"));
    s.dm->db().exec(QStringLiteral("Insert into TContractMain (MainTypeCode, Data1) values (?, '5')"),
                    {kCat});
    f.PropertyName = QStringLiteral(u"总金额");
    // Renaming keeps the field's column, so its stored value stays in place.
    ASSERT_EQ(store.Save(f), FieldStore::SaveStatus::Saved);
    EXPECT_EQ(s.scalar(QStringLiteral("Select Data1 from TContractMain")), QStringLiteral("5"));
}
