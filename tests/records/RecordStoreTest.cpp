/*
 * Tests that RecordForm loads a category's field definitions and a record's stored values, and
 * that SaveData writes them back, on each StoreKind that TESS_ON_BOTH_ENGINES supplies. Each test
 * builds a fresh Store and defines four fields with defineCategory. It then prepares a form with
 * formFor and calls ReadyDataFD before reading or changing values. After an insert, SaveData sets
 * the form's SelID to the new ID, so a later save of the same form updates that record. Further
 * tests cover locked records and their copies, writes refused by refuseBoom or RefuseWrites, saves
 * inside a caller's transaction, required fields, linked values, the duplicate-key lookup, and
 * detail lines saved with a record.
 */
#include "RecordsFixture.h"
#include "support/TestText.h"

#include "common/Namespaces.h"
#include "records/RecordStore.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// A category with a text, a number with a default, a date and a long text field.
void defineCategory(Store& store) {
    // Type 0 is plain text. The tests below rely on the columns handed out here: 客户 in Data1, 数量
    // in Data2 and 条款 in Memo1.
    store.addField(kCat, S(u"客户"), 0);
    // Type 1 is the number kind (TypeName 数值). Its default "1" is what a new form shows, and it is
    // what a new record stores in Data2 when the value is never changed.
    store.addField(kCat, S(u"数量"), 1, QString(), QStringLiteral("0.00"), QStringLiteral("1"));
    // The default date text is shown as given and is not rewritten into the field's format: the
    // form shows "2024-01-01" while FormatStr stays yyyy年MM月dd日.
    store.addField(kCat, S(u"日期"), 2, QString(), S(u"yyyy年MM月dd日"), QStringLiteral("2024-01-01"));
    // Type 3 is the long-text kind, so addField gives it a Memo column instead of the next Data
    // column.
    store.addField(kCat, S(u"条款"), 3);
}

// An SelID of -1 makes a new record. With copy set, ReadyDataFD loads the record's values but
// leaves SelID at -1 and the lock off, so the save inserts a new row.
RecordForm formFor(qint64 id, bool copy = false) {
    RecordForm form;
    form.SelID = id;
    form.SelTypeCode = kCat;
    form.IsCopyNew = copy;
    return form;
}
} // namespace

namespace {
// The three fixtures only carry the StoreKind parameter. TESS_ON_BOTH_ENGINES runs each TEST_P of
// a fixture once for every kind it supplies, and GetParam passes that kind to Store.
class RecordFormOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(RecordFormOn);
class RecordStoreOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(RecordStoreOn);
class RecordDetailsOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(RecordDetailsOn);
} // namespace

// Rows come in SortIdx order, and addField numbers SortIdx from 1 in the order fields are added.
// TypeName and FieldDesp (the name plus 说明) are derived from the stored definition.
TEST_P(RecordFormOn, NewRecordShowsDefaultsInFieldOrder) {
    Store store(GetParam());
    defineCategory(store);
    RecordForm form = formFor(-1);
    ASSERT_TRUE(form.ReadyDataFD(*store.dm));
    ASSERT_EQ(form.rows.size(), 4);
    EXPECT_EQ(form.rows[0].PropertyName, S(u"客户"));
    EXPECT_EQ(form.rows[1].TypeName, S(u"数值"));
    EXPECT_EQ(form.rows[1].Value, QStringLiteral("1"));
    EXPECT_EQ(form.rows[2].Value, QStringLiteral("2024-01-01"));
    EXPECT_EQ(form.rows[2].FormatStr, S(u"yyyy年MM月dd日"));
    EXPECT_EQ(form.rows[3].DataFieldA, QStringLiteral("Memo1"));
    EXPECT_EQ(form.rows[3].TypeName, S(u"长文本"));
    EXPECT_EQ(form.rows[0].FieldDesp, S(u"客户说明"));
    EXPECT_TRUE(form.isNewRecord());
    EXPECT_FALSE(form.isLocked());
}

TEST_P(RecordFormOn, StoredValuesReplaceDefaultsEvenWhenEmpty) {
    Store store(GetParam());
    defineCategory(store);
    // Data2 is stored as an empty string, and Data3 (日期) is left out, so it stays NULL.
    const qint64 id = store.addRecord(
        kCat, {{QStringLiteral("Data1"), S(u"甲公司")}, {QStringLiteral("Data2"), QString()}});
    RecordForm form = formFor(id);
    form.ReadyDataFD(*store.dm);
    EXPECT_EQ(form.value(S(u"客户")), S(u"甲公司"));
    EXPECT_EQ(form.value(S(u"数量")), QString()); // stored empty: the default does not come back
    EXPECT_EQ(form.value(S(u"日期")), QString()); // never stored (NULL) reads as empty too
    EXPECT_FALSE(form.isNewRecord());
}

TEST_P(RecordFormOn, LockedRecordAndItsCopy) {
    Store store(GetParam());
    defineCategory(store);
    // A LockStu of 1 marks the record as locked.
    const qint64 id = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"乙")}}, 1);

    RecordForm locked = formFor(id);
    locked.ReadyDataFD(*store.dm);
    EXPECT_TRUE(locked.isLocked());
    locked.setValue(S(u"客户"), S(u"改了"));
    // A locked record is refused before anything is written, so Data1 keeps its stored value 乙.
    const SaveResult refused = SaveData(*store.dm, locked);
    EXPECT_EQ(refused.status, SaveStatus::Locked);
    EXPECT_EQ(store.column(id, QStringLiteral("Data1")), S(u"乙"));

    // A copy of a locked record is unlocked and new, but it carries the locked record's values.
    RecordForm copy = formFor(id, true);
    copy.ReadyDataFD(*store.dm);
    EXPECT_FALSE(copy.isLocked());
    EXPECT_EQ(copy.SelID, -1);
    EXPECT_EQ(copy.value(S(u"客户")), S(u"乙"));
    ASSERT_EQ(SaveData(*store.dm, copy).status, SaveStatus::Saved);
    EXPECT_NE(copy.SelID, id);
    EXPECT_EQ(store.recordCount(), 2);
    // The inserted copy is stored with LockStu 0 and does not inherit the lock.
    EXPECT_EQ(store.column(copy.SelID, QStringLiteral("LockStu")), QStringLiteral("0"));
}

TEST_P(RecordStoreOn, SaveAndReloadKeepsTextExactly) {
    Store store(GetParam());
    defineCategory(store);
    // Quotes, a semicolon and a statement fragment must come back unchanged, and the record table
    // must still answer the count queries afterwards.
    const QString tricky = S(u"O'Brien's \"x\"; '); Delete from TContractMain; --");
    // 20000 characters plus a CRLF and quotes check that the long-text column keeps length and
    // line ends.
    const QString longText = QString(20000, u'条') + S(u"\r\n'末尾'");

    RecordForm form = formFor(-1);
    form.ReadyDataFD(*store.dm);
    form.setValue(S(u"客户"), tricky);
    form.setValue(S(u"条款"), longText);
    ASSERT_EQ(SaveData(*store.dm, form).status, SaveStatus::Saved);
    // A saved new record gets its inserted ID in SelID, and the form's SelTypeCode becomes its
    // MainTypeCode.
    ASSERT_GE(form.SelID, 1);
    EXPECT_EQ(store.column(form.SelID, QStringLiteral("MainTypeCode")), kCat);

    RecordForm again = formFor(form.SelID);
    again.ReadyDataFD(*store.dm);
    EXPECT_EQ(again.value(S(u"客户")), tricky);
    EXPECT_EQ(again.value(S(u"条款")), longText);
    // 数量 was never set, so the first save stored the field's default "1".
    EXPECT_EQ(again.value(S(u"数量")), QStringLiteral("1"));

    // Update in place: no new row.
    again.setValue(S(u"数量"), QStringLiteral("2.50"));
    // Saving a form with SelID set updates that row: the count stays 1, Data2 changes, and Memo1
    // keeps the long text.
    ASSERT_EQ(SaveData(*store.dm, again).status, SaveStatus::Saved);
    EXPECT_EQ(store.recordCount(), 1);
    EXPECT_EQ(store.column(form.SelID, QStringLiteral("Data2")), QStringLiteral("2.50"));
    EXPECT_EQ(store.column(form.SelID, QStringLiteral("Memo1")), longText);
}

// Makes the database refuse any write of the value "boom", as a full disk or a lock would.
void refuseBoom(Store& store) {
    // Any TContractMain write whose new Data1 is "boom" fails with the reason "write refused",
    // which reaches SaveResult.message.
    RefuseWrites(store.dm->db(), QStringLiteral("TContractMain"), QStringLiteral("NEW.Data1 = 'boom'"),
                 QStringLiteral("write refused"), true);
}

TEST_P(RecordStoreOn, FailedSaveRollsBackAndReportsTheReason) {
    Store store(GetParam());
    defineCategory(store);
    refuseBoom(store);
    RecordForm form = formFor(-1);
    form.ReadyDataFD(*store.dm);
    form.setValue(S(u"客户"), QStringLiteral("boom"));
    const SaveResult r = SaveData(*store.dm, form);
    EXPECT_EQ(r.status, SaveStatus::Failed);
    // The message is a fixed prefix, a CRLF, then the database's reason followed by a lone CR.
    EXPECT_EQ(r.message, S(u"存储错误！\r\n错误原因：write refused\r"));
    EXPECT_EQ(store.recordCount(), 0);
    // The failed save leaves no transaction open behind it.
    EXPECT_FALSE(store.dm->db().inTransaction());
    // SelID stays -1 after a failed insert, so the next save of the same form inserts again.
    EXPECT_EQ(form.SelID, -1);
    EXPECT_EQ(form.value(S(u"客户")), QStringLiteral("boom")); // the values stay for another try

    // An update that fails leaves the stored record as it was.
    form.setValue(S(u"客户"), S(u"甲"));
    // This retry inserts the record with 客户 甲 and 数量 at its default 1, and sets SelID.
    ASSERT_EQ(SaveData(*store.dm, form).status, SaveStatus::Saved);
    form.setValue(S(u"数量"), QStringLiteral("9"));
    form.setValue(S(u"客户"), QStringLiteral("boom"));
    EXPECT_EQ(SaveData(*store.dm, form).status, SaveStatus::Failed);
    EXPECT_EQ(store.column(form.SelID, QStringLiteral("Data1")), S(u"甲"));
    // Both changes of the failed update are undone together: Data2 keeps the default 1, not 9.
    EXPECT_EQ(store.column(form.SelID, QStringLiteral("Data2")), QStringLiteral("1"));

    // A column name that is no value column never reaches a statement.
    RecordForm forged = formFor(-1);
    // The form is not loaded with ReadyDataFD, so this forged row is its only field.
    forged.rows << Field(S(u"x"), S(u"v"), QString(), QString(), QStringLiteral("Data1=1;--"));
    const SaveResult f = SaveData(*store.dm, forged);
    EXPECT_EQ(f.status, SaveStatus::Failed);
    // The refusal names the bad column, and the count shows that nothing new was stored.
    EXPECT_TRUE(f.message.contains(QStringLiteral("Data1=1;--")));
    EXPECT_EQ(store.recordCount(), 1);
}

TEST_P(RecordStoreOn, SaveInsideAnOpenTransactionUsesASavepoint) {
    Store store(GetParam());
    defineCategory(store);
    refuseBoom(store);
    Database& db = store.dm->db();
    // The caller's transaction is open before SaveData runs, so SaveData has to work inside it
    // instead of opening its own.
    Transaction outer(db);
    RecordForm good = formFor(-1);
    // A row added by hand with only column Data1 is enough for SaveData to insert.
    good.rows << Field(S(u"客户"), S(u"丙"), QString(), QString(), QStringLiteral("Data1"));
    ASSERT_EQ(SaveData(*store.dm, good).status, SaveStatus::Saved);
    RecordForm bad = formFor(-1);
    bad.ReadyDataFD(*store.dm);
    bad.setValue(S(u"客户"), QStringLiteral("boom"));
    // The failure undoes only this save's own work. The earlier good insert and the outer
    // transaction are kept.
    EXPECT_EQ(SaveData(*store.dm, bad).status, SaveStatus::Failed);
    EXPECT_TRUE(db.inTransaction()); // the caller's transaction survives
    // After the commit, only the good record is stored.
    outer.commit();
    EXPECT_EQ(store.recordCount(), 1);
    EXPECT_EQ(store.column(good.SelID, QStringLiteral("Data1")), S(u"丙"));
}

TEST_P(RecordFormOn, RequiredFieldsThatAreEmptyAreNamedInOrder) {
    Store store(GetParam());
    defineCategory(store);
    // addField always writes NoNull as 0, so the required flag is set directly in TDataPara for
    // three of the four fields.
    store.dm->db().exec(QStringLiteral("Update TDataPara set NoNull=1 where PropertyName in (?,?,?)"),
                        {S(u"客户"), S(u"日期"), S(u"条款")});
    RecordForm form = formFor(-1);
    form.ReadyDataFD(*store.dm);
    form.setValue(S(u"客户"), QStringLiteral("  \t")); // white space only counts as empty
    form.setValue(S(u"日期"), QString());
    form.setValue(S(u"数量"), QString()); // not required
    form.setValue(S(u"条款"), S(u"付款"));
    // Names come in field order. 条款 has a value and 数量 is not required, so only two names remain.
    EXPECT_EQ(form.EmptyRequiredFields(), (QStringList{S(u"客户"), S(u"日期")}));
    // The message is a fixed sentence, a CRLF, then the names joined with 、.
    EXPECT_EQ(RequiredFieldsMessage(form.EmptyRequiredFields()),
              S(u"以下必填指标尚未填写，记录未保存：\r\n客户、日期"));
    form.setValue(S(u"客户"), S(u"甲"));
    form.setValue(S(u"日期"), S(u"2024年01月02日"));
    EXPECT_TRUE(form.EmptyRequiredFields().isEmpty());
}

TEST(RecordForm, LinkedValuesAreCopiedPastAFieldThatDoesNotExist) {
    RecordForm form;
    form.rows << Field(S(u"客户"), S(u"旧")) << Field(S(u"电话"), QString()) << Field(S(u"地址"), S(u"旧址"));
    // Each entry is "name=value". The entry without "=" is skipped. The unknown 已删 appears twice
    // but is reported once. The rows that received values are listed by their index.
    const RecordForm::LinkCopy copy = form.ApplyLinkedValues(
        {S(u"客户=甲公司"), S(u"已删=x"), S(u"电话=010=1234"), S(u"没有等号"), S(u"已删=y"), S(u"地址=")});
    EXPECT_EQ(form.value(S(u"客户")), S(u"甲公司"));
    EXPECT_EQ(form.value(S(u"电话")), S(u"010=1234")); // the value is all after the first "="
    EXPECT_EQ(form.value(S(u"地址")), QString());      // an empty linked value is copied too
    EXPECT_EQ(copy.rows, (QList<int>{0, 1, 2}));
    EXPECT_EQ(copy.missing, QStringList{S(u"已删")});
    EXPECT_TRUE(MissingLinkFieldsMessage(copy.missing).contains(S(u"已删")));
}

// The import's duplicate check: records by their key value, in ID order, with their locks; a
// record without a value groups with the empty key. Only a value column is ever read.
TEST_P(RecordStoreOn, RecordsByColumnValueGroupsByKeyInIdOrder) {
    // Records: a is unlocked 甲, b is locked 乙, c is locked 甲, none has no Data1, and the last one
    // belongs to category 0002 and must not be counted.
    Store store(GetParam());
    defineCategory(store);
    const qint64 a = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}});
    const qint64 b = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"乙")}}, 1);
    const qint64 c = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}}, 1);
    const qint64 none = store.addRecord(kCat, {});
    store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data1"), S(u"甲")}});

    const QHash<QString, QList<KeyedRecord>> byKey =
        RecordsByColumnValue(*store.dm, kCat, QStringLiteral("Data1"));
    // Three keys: 甲, 乙 and the empty key. The 甲 record of category 0002 is left out.
    EXPECT_EQ(byKey.size(), 3);
    const QList<KeyedRecord> first = byKey.value(S(u"甲"));
    ASSERT_EQ(first.size(), 2);
    EXPECT_EQ(first[0].id, a);
    EXPECT_FALSE(first[0].locked);
    EXPECT_EQ(first[1].id, c);
    EXPECT_TRUE(first[1].locked);
    ASSERT_EQ(byKey.value(S(u"乙")).size(), 1);
    EXPECT_EQ(byKey.value(S(u"乙"))[0].id, b);
    ASSERT_EQ(byKey.value(QString()).size(), 1);
    EXPECT_EQ(byKey.value(QString())[0].id, none);

    // A column name that is not a value column, and an empty name, both throw DbError instead of
    // running a query.
    EXPECT_THROW(RecordsByColumnValue(*store.dm, kCat, QStringLiteral("Data1 from TPara; --")), DbError);
    EXPECT_THROW(RecordsByColumnValue(*store.dm, kCat, QString()), DbError);
}

namespace {
// A goods list (品名, 数量, 金额) of the category; returns the table as stored.
DetailTable addGoodsTable(Store& store) {
    DetailStore details(store.dm->db());
    // AddTable returns the new table's ID, which AddColumn needs for each column.
    const qint64 id = details.AddTable(kCat, S(u"货物清单"));
    for (const auto& [name, type] :
         {std::pair{S(u"品名"), DetailColumnType::Text}, std::pair{S(u"数量"), DetailColumnType::Number},
          std::pair{S(u"金额"), DetailColumnType::Number}}) {
        DetailColumn c;
        c.name = name;
        c.type = type;
        details.AddColumn(id, c);
    }
    // The table is read back so that the returned copy carries what the store holds. It is the
    // only detail table of kCat in these tests.
    return details.Tables(kCat).first();
}

QList<DetailLine> storedLines(Store& store, qint64 recordId, const DetailTable& table) {
    // ReadLines answers for a list of tables, keyed by table ID. value() gives an empty list for a
    // record without lines.
    return DetailStore(store.dm->db()).ReadLines(recordId, {table}).value(table.id);
}

// Each line holds three cells in the column order of addGoodsTable: 品名, 数量, 金额.
const QList<DetailLine> kTwoLines{{S(u"钢管"), QStringLiteral("2"), QStringLiteral("10.5")},
                                  {S(u"阀门"), QStringLiteral("1"), QStringLiteral("3")}};
} // namespace

TEST_P(RecordDetailsOn, LinesAreSavedWithTheRecordAndReadBack) {
    Store store(GetParam());
    defineCategory(store);
    const DetailTable goods = addGoodsTable(store);

    RecordForm form = formFor(-1);
    form.ReadyDataFD(*store.dm);
    ASSERT_EQ(form.detailTables.size(), 1);
    // detailTable finds the one table ReadyDataFD loaded and gives nullptr for a value that
    // matches no table.
    ASSERT_NE(form.detailTable(1), nullptr);
    EXPECT_EQ(form.detailTable(2), nullptr);
    form.setValue(S(u"客户"), S(u"甲"));
    form.setLines(goods.id, kTwoLines);
    ASSERT_EQ(SaveData(*store.dm, form).status, SaveStatus::Saved);
    // setLines marks the lines as changed, and a successful save clears the mark.
    EXPECT_FALSE(form.detailsChanged);
    EXPECT_EQ(storedLines(store, form.SelID, goods), kTwoLines);

    // Edited: one line goes, the other changes.
    RecordForm edit = formFor(form.SelID);
    edit.ReadyDataFD(*store.dm);
    // ReadyDataFD loads a record's stored lines into details, keyed by table ID.
    ASSERT_EQ(edit.details.value(goods.id), kTwoLines);
    const QList<DetailLine> oneLine{{S(u"钢管"), QStringLiteral("4"), QStringLiteral("21")}};
    // setLines replaces the whole list, so the save deletes the second stored line and rewrites
    // the first.
    edit.setLines(goods.id, oneLine);
    ASSERT_EQ(SaveData(*store.dm, edit).status, SaveStatus::Saved);
    EXPECT_EQ(storedLines(store, form.SelID, goods), oneLine);

    // A save that never touched the lines (as the import's update of a record) keeps them, even
    // when the form holds none.
    RecordForm fieldsOnly = formFor(form.SelID);
    fieldsOnly.ReadyDataFD(*store.dm);
    // Clearing details directly, without setLines, does not mark the lines as changed, so the save
    // does not touch them.
    fieldsOnly.details.clear();
    fieldsOnly.setValue(S(u"客户"), S(u"乙"));
    ASSERT_EQ(SaveData(*store.dm, fieldsOnly).status, SaveStatus::Saved);
    EXPECT_EQ(store.column(form.SelID, QStringLiteral("Data1")), S(u"乙"));
    EXPECT_EQ(storedLines(store, form.SelID, goods), oneLine);
}

TEST_P(RecordDetailsOn, CopyTakesTheLinesAndLockedRecordKeepsThem) {
    Store store(GetParam());
    defineCategory(store);
    const DetailTable goods = addGoodsTable(store);
    const qint64 locked = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"乙")}}, 1);
    // WriteLines stores the lines directly, without a form or a lock check.
    DetailStore(store.dm->db()).WriteLines(locked, goods, kTwoLines);

    RecordForm form = formFor(locked);
    form.ReadyDataFD(*store.dm);
    // An empty list would delete both lines, but the locked record's save is refused first.
    form.setLines(goods.id, {});
    EXPECT_EQ(SaveData(*store.dm, form).status, SaveStatus::Locked);
    EXPECT_EQ(storedLines(store, locked, goods), kTwoLines);

    RecordForm copy = formFor(locked, true);
    copy.ReadyDataFD(*store.dm);
    // The copy loads the locked record's lines. Saving writes them under the new ID and leaves the
    // original's lines in place.
    EXPECT_EQ(copy.details.value(goods.id), kTwoLines);
    ASSERT_EQ(SaveData(*store.dm, copy).status, SaveStatus::Saved);
    EXPECT_EQ(storedLines(store, copy.SelID, goods), kTwoLines);
    EXPECT_EQ(storedLines(store, locked, goods), kTwoLines);
}

TEST_P(RecordDetailsOn, AFailedLineWriteLeavesNothingOfTheSave) {
    Store store(GetParam());
    defineCategory(store);
    const DetailTable goods = addGoodsTable(store);
    // Any stored line whose cells contain "boom" is refused with the reason "line refused". Only
    // the second of the two lines trips it.
    RefuseWrites(store.dm->db(), QStringLiteral("TDetailLine"), QStringLiteral("NEW.Cells LIKE '%boom%'"),
                 QStringLiteral("line refused"), false);
    const QList<DetailLine> bad{{S(u"好"), QStringLiteral("1"), QStringLiteral("1")},
                                {QStringLiteral("boom"), QStringLiteral("1"), QStringLiteral("1")}};

    RecordForm form = formFor(-1);
    form.ReadyDataFD(*store.dm);
    form.setLines(goods.id, bad);
    const SaveResult r = SaveData(*store.dm, form);
    EXPECT_EQ(r.status, SaveStatus::Failed);
    EXPECT_EQ(r.message, S(u"存储错误！\r\n错误原因：line refused\r"));
    EXPECT_EQ(store.recordCount(), 0);
    EXPECT_EQ(form.SelID, -1);
    // The first line and the record row are rolled back with the refused line, so no table keeps
    // any of the save.
    EXPECT_EQ(store.dm->db().scalar(QStringLiteral("Select count(*) from TDetailLine")), QStringLiteral("0"));

    // An existing record: neither its values nor its old lines change.
    const qint64 id = store.addRecord(kCat, {{QStringLiteral("Data1"), S(u"甲")}});
    DetailStore(store.dm->db()).WriteLines(id, goods, kTwoLines);
    RecordForm edit = formFor(id);
    edit.ReadyDataFD(*store.dm);
    edit.setValue(S(u"客户"), S(u"丙"));
    edit.setLines(goods.id, bad);
    // A line failure also undoes the record's own update: Data1 stays 甲 and the old two lines
    // remain.
    EXPECT_EQ(SaveData(*store.dm, edit).status, SaveStatus::Failed);
    EXPECT_EQ(store.column(id, QStringLiteral("Data1")), S(u"甲"));
    EXPECT_EQ(storedLines(store, id, goods), kTwoLines);
    // The failed save does not clear the mark, so the lines are still waiting to be saved.
    EXPECT_TRUE(edit.detailsChanged); // still to be saved
}
