// tessarin-cli import: rows of a worksheet become records of a category, with the money unit of
// the data directory's parameter row, and a sheet named as a detail table their lines; refusals
// leave the store as it was. Also check on a category with a detail table.
#include "CliRun.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/BaseDocumentCheck.h"
#include "storage/DetailTables.h"
#include "storage/TDM.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {

using Result = CliResult;
QByteArray xml(const QString& body) {
    // Prepends the XML declaration and returns the text as UTF-8 bytes.
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + body).toUtf8();
}

// A workbook of named sheets; each sheet is a list of rows of inline-string cells from column A.
QByteArray workbook(const QList<std::pair<QString, QList<QStringList>>>& sheets) {
    // For each sheet in one pass, this adds the workbook list entry, a relationship rId<n> that
    // targets worksheets/s<n>.xml, and the sheet XML itself. Numbering starts at 1, so the first
    // sheet is sheetId 1, rId1 and s1.xml.
    const QString main = QStringLiteral("http://schemas.openxmlformats.org/spreadsheetml/2006/main");
    const QString rel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships");
    QString list, rels;
    std::vector<FixtureEntry> entries{{"[Content_Types].xml", xml(QStringLiteral("<Types/>"))}};
    for (int i = 0; i < sheets.size(); ++i) {
        list += QStringLiteral("<sheet name=\"%1\" sheetId=\"%2\" r:id=\"rId%2\"/>")
                    .arg(sheets[i].first)
                    .arg(i + 1);
        rels +=
            QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2/worksheet\" Target=\"worksheets/s%1.xml\"/>")
                .arg(i + 1)
                .arg(rel);
        QString rows;
        for (int r = 0; r < sheets[i].second.size(); ++r) {
            rows += QStringLiteral("<row r=\"%1\">").arg(r + 1);
            for (int c = 0; c < sheets[i].second[r].size(); ++c)
                rows += QStringLiteral("<c r=\"%1%2\" t=\"inlineStr\"><is><t>%3</t></is></c>")
                            .arg(QChar(u'A' + c))
                            .arg(r + 1)
                            .arg(sheets[i].second[r][c]);
            rows += QStringLiteral("</row>");
        }
        entries.push_back({"xl/worksheets/s" + std::to_string(i + 1) + ".xml",
                           xml(QStringLiteral("<worksheet xmlns=\"%1\"><sheetData>%2</sheetData></worksheet>")
                                   .arg(main, rows))});
    }
    entries.push_back(
        {"xl/workbook.xml",
         xml(QStringLiteral("<workbook xmlns=\"%1\" xmlns:r=\"%2\"><sheets>%3</sheets></workbook>")
                 .arg(main, rel, list))});
    entries.push_back(
        {"xl/_rels/workbook.xml.rels", xml(QStringLiteral("<Relationships>%1</Relationships>").arg(rels))});
    // MakeZip packs the content types, the sheets, the workbook and its relationships into the
    // bytes of one .xlsx file.
    return MakeZip(entries);
}

class CliImport : public ::testing::Test {
protected:
    // Copies only ZYDB.db, then defines category 0001 with three fields: Data1 holds text, Data2
    // an amount formatted to two decimals, and Data3 is computed from the amount by the MONEY_STOB
    // formula.
    void SetUp() override {
        data = FreshTestDir(QStringLiteral("data"));
        db = data + QStringLiteral("/DB/");
        QDir().mkpath(db + QStringLiteral("ModelFiles"));
        ASSERT_TRUE(QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), db + QStringLiteral("ZYDB.db")));
        TDM dm(db);
        dm.db().exec(
            QStringLiteral("INSERT INTO TContractClass (TypeCode, TypeName, ParTypeCode, ClassLeveal) "
                           "VALUES ('0001', '客户', '', 1)"));
        dm.db().exec(QStringLiteral(
            "INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, FormatStr, CalcStr, "
            "DataFieldA) VALUES "
            "('0001',1,'客户',0,'','','Data1'),('0001',2,'金额',1,'99999999999.99','','Data2'),"
            "('0001',3,'大写',0,'','[MONEY_STOB][金额]','Data3')"));
        // TPara is reduced to one row, and its MoneyUnit is the unit the import must use when it
        // writes Data3.
        dm.db().exec(QStringLiteral("DELETE FROM TPara"));
        dm.db().exec(QStringLiteral("INSERT INTO TPara (MoneyUnit) VALUES ('圆')"));
        // The first sheet has a single cell that matches no field. The second sheet has headers
        // for two fields plus an unmatched third column, followed by two data rows.
        xlsx = data + QStringLiteral("/客户.xlsx");
        WriteBytes(xlsx, workbook({{QStringLiteral("说明"), {{QStringLiteral("本表不导入")}}},
                                   {QStringLiteral("客户"),
                                    {{QStringLiteral("客户"), QStringLiteral("金额"), QStringLiteral("备注")},
                                     {QStringLiteral("甲"), QStringLiteral("1200")},
                                     {QStringLiteral("乙"), QStringLiteral("99")}}}}));
    }

    Result import(const QStringList& more) {
        // Every call names the data directory, the category and the fixture workbook; more is
        // appended after these fixed options.
        return RunCli(QStringList{QStringLiteral("import"), QStringLiteral("--data-dir"), data,
                                  QStringLiteral("--category"), QStringLiteral("0001"),
                                  QStringLiteral("--xlsx"), xlsx} +
                      more);
    }
    QStringList column(const QString& name) {
        TDM dm(db);
        QStringList values;
        // Reads one column of every 0001 record as text, in ID order. name is pasted into the SQL,
        // so it must be a column name.
        Statement st =
            dm.db().prepare(QStringLiteral("SELECT ") + name +
                            QStringLiteral(" FROM TContractMain WHERE MainTypeCode='0001' ORDER BY ID"));
        while (st.step())
            values.append(st.text(0));
        return values;
    }

    QString data, db, xlsx;
};

} // namespace

TEST_F(CliImport, RowsBecomeRecordsWithTheStoredMoneyUnit) {
    const Result r = import({QStringLiteral("--sheet"), QStringLiteral("客户")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral(u"导入完成：新增 2 条，更新 0 条，跳过 0 条（重复 0，锁定 0，空关键字 0），"
                             u"日期未能识别 0 处\n"));
    // Both amounts are stored with two decimals, as Data2's format gives: 1200 becomes 1200.00 and
    // 99 becomes 99.00.
    EXPECT_EQ(column(QStringLiteral("Data2")),
              (QStringList{QStringLiteral("1200.00"), QStringLiteral("99.00")}));
    // The unit of the parameter row, not the built-in "元".
    EXPECT_EQ(column(QStringLiteral("Data3")),
              (QStringList{QStringLiteral("壹仟贰佰圆"), QStringLiteral("玖拾玖圆")}));

    // By position, with a key: stored keys are skipped, or update their records with --update.
    const Result again = import({QStringLiteral("--sheet=2"), QStringLiteral("--key=客户")});
    EXPECT_EQ(again.status, 0) << again.err.toStdString();
    EXPECT_TRUE(again.out.startsWith(QStringLiteral(u"导入完成：新增 0 条，更新 0 条，跳过 2 条（重复 2，")))
        << again.out.toStdString();
    const Result update = import({QStringLiteral("--sheet"), QStringLiteral("2"), QStringLiteral("--key"),
                                  QStringLiteral("客户"), QStringLiteral("--update")});
    EXPECT_TRUE(update.out.startsWith(QStringLiteral(u"导入完成：新增 0 条，更新 2 条，跳过 0 条")))
        << update.out.toStdString();
    // Still two records, so the update changed the existing ones and added none.
    EXPECT_EQ(column(QStringLiteral("Data1")).size(), 2);
}

TEST_F(CliImport, FormulaFailuresGoToStderrAndTheRowsAreStillImported) {
    {
        // Two calculated fields that feed each other.
        TDM dm(db);
        // The computed field now reads a new field that is itself computed from the computed
        // field, so neither can be evaluated. The import still adds both rows with status 0 and
        // reports the formula error on stderr.
        dm.db().exec(
            QStringLiteral("UPDATE TDataPara SET CalcStr='[MONEY_STOB][回写]' WHERE PropertyName='大写'"));
        dm.db().exec(
            QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                           "CalcStr, DataFieldA) VALUES ('0001',4,'回写',0,'[MONEY_STOB][大写]','Data4')"));
    }
    const Result r = import({QStringLiteral("--sheet=客户")});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QStringLiteral(u"新增 2 条"))) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral(u"自动计算公式出错"))) << r.err.toStdString();
}

// Refused imports name the reason on stderr, exit 1 and write nothing; wrong usage exits 2.
TEST_F(CliImport, RefusalsAndUsage) {
    const QString notXlsx = data + QStringLiteral("/x.xlsx");
    // A file that is not a zip, and a workbook whose only header matches no field of 0001.
    WriteBytes(notXlsx, "not a workbook");
    const QString noHeaders = data + QStringLiteral("/h.xlsx");
    WriteBytes(noHeaders,
               workbook({{QStringLiteral("S"), {{QStringLiteral("名称")}, {QStringLiteral("甲")}}}}));
    struct Case {
        QStringList args;
        int status;
        QString reason;
    };
    // "3" fails because the workbook has just two sheets. Choosing the first sheet fails because
    // its single cell maps to no field. --update without --key and stray arguments are usage
    // errors with status 2; everything else is status 1.
    const Case cases[] = {
        {{QStringLiteral("--sheet"), QStringLiteral("无此表")},
         1,
         QStringLiteral(u"工作簿中没有工作表“无此表”（有：说明、客户）")},
        {{QStringLiteral("--sheet"), QStringLiteral("3")}, 1, QStringLiteral(u"没有工作表“3”")},
        {{QStringLiteral("--key"), QStringLiteral("编号")}, 1, QStringLiteral(u"没有指标“编号”")},
        {{QStringLiteral("--sheet"), QStringLiteral("说明")},
         1,
         QStringLiteral(u"没有任何指标对应到Excel列")},
        {{QStringLiteral("--xlsx"), notXlsx}, 1, QStringLiteral(u"读取XLSX文件失败")},
        {{QStringLiteral("--xlsx"), noHeaders}, 1, QStringLiteral(u"没有任何指标对应到Excel列")},
        {{QStringLiteral("--category"), QStringLiteral("0009")}, 1, QStringLiteral(u"分类不存在：0009")},
        {{QStringLiteral("--data-dir"), data + QStringLiteral("/none")},
         1,
         QStringLiteral(u"数据库文件不存在")},
        {{QStringLiteral("--update")}, 2, QStringLiteral(u"--update 需要 --key")},
        {{QStringLiteral("--bogus")}, 2, QStringLiteral(u"未知选项：--bogus")},
        {{QStringLiteral("extra")}, 2, QStringLiteral(u"多余的参数：extra")},
    };
    for (const Case& c : cases) {
        const Result r = import(c.args); // a later option of the same name wins
        EXPECT_EQ(r.status, c.status) << c.args.join(u' ').toStdString();
        EXPECT_TRUE(r.err.contains(c.reason)) << r.err.toStdString();
        EXPECT_TRUE(r.out.isEmpty()) << r.out.toStdString();
    }
    // No record exists in 0001 after all the cases, so every refusal wrote nothing.
    EXPECT_TRUE(column(QStringLiteral("ID")).isEmpty());
    // Without --category the parser refuses with status 2.
    const Result missing = RunCli({QStringLiteral("import"), QStringLiteral("--data-dir"), data});
    EXPECT_EQ(missing.status, 2);
    EXPECT_TRUE(missing.err.contains(QStringLiteral(u"缺少选项 --category")));
}

// Codes that fail their field's check are imported as they are (half-width, without spaces),
// and counted and listed in the summary.
TEST_F(CliImport, ValuesFailingTheirChecksAreCountedAndListed) {
    {
        TDM dm(db);
        // Adds a fourth field in Data4 with CheckKind 2; the summary expected below shows the
        // check that it gets.
        dm.db().exec(
            QStringLiteral("INSERT INTO TDataPara (MainTypeCode, SortIdx, PropertyName, PropertyType, "
                           "DataFieldA, CheckKind) VALUES ('0001',4,'信用代码',0,'Data4',2)"));
    }
    const QString codes = data + QStringLiteral("/codes.xlsx");
    // Row 2 has full-width characters and a space, row 3 differs from it in the last character,
    // and row 4 has only seven characters. Row numbers count the header as row 1, so the failures
    // are reported as rows 3 and 4.
    WriteBytes(codes,
               workbook({{QStringLiteral("S"),
                          {{QStringLiteral("客户"), QStringLiteral("信用代码")},
                           {QStringLiteral("甲"), QStringLiteral(u"９１４４０３００ ＭＡ５Ｆ００００１Ａ")},
                           {QStringLiteral("乙"), QStringLiteral("91440300MA5F00001B")},
                           {QStringLiteral("丙"), QStringLiteral("9144030")}}}}));
    const Result r = import({QStringLiteral("--xlsx"), codes});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out,
              QStringLiteral(u"导入完成：新增 3 条，更新 0 条，跳过 0 条（重复 0，锁定 0，空关键字 0），"
                             u"日期未能识别 0 处\n校验未通过 2 处（已照原样导入）：\n"
                             u"第 3 行 信用代码「91440300MA5F00001B」：统一社会信用代码校验位不符\n"
                             u"第 4 行 信用代码「9144030」：统一社会信用代码应为18位，实际7位，无法校验\n"));
    // All three values are stored, and row 2's value is stored half-width without the space.
    EXPECT_EQ(column(QStringLiteral("Data4")),
              (QStringList{QStringLiteral("91440300MA5F00001A"), QStringLiteral("91440300MA5F00001B"),
                           QStringLiteral("9144030")}));

    // A row that updates a record is checked as well.
    WriteBytes(codes, workbook({{QStringLiteral("S"),
                                 {{QStringLiteral("客户"), QStringLiteral("信用代码")},
                                  {QStringLiteral("甲"), QStringLiteral("91440300MA5F00001C")}}}}));
    const Result updated = import({QStringLiteral("--xlsx"), codes, QStringLiteral("--key"),
                                   QStringLiteral("客户"), QStringLiteral("--update")});
    ASSERT_EQ(updated.status, 0) << updated.err.toStdString();
    EXPECT_TRUE(updated.out.contains(QStringLiteral(u"更新 1 条"))) << updated.out.toStdString();
    EXPECT_TRUE(updated.out.contains(
        QStringLiteral(u"校验未通过 1 处（已照原样导入）：\n第 2 行 信用代码「91440300MA5F00001C」")))
        << updated.out.toStdString();
}

// check --records: the check the production window makes before a run.
TEST_F(CliImport, CheckRecordsFindsAmountsEditedInTheDatabaseAndRecomputesThem) {
    ASSERT_EQ(import({QStringLiteral("--sheet=客户")}).status, 0);
    {
        TDM dm(db);
        // Overwrites the stored Data3 of the first record directly, so it no longer matches the
        // value computed from its amount.
        dm.db().exec(QStringLiteral("UPDATE TContractMain SET Data3='壹万元整' WHERE Data1='甲'"));
    }
    const QStringList check{
        QStringLiteral("check"),      QStringLiteral("--data-dir"), data,
        QStringLiteral("--category"), QStringLiteral("0001"),       QStringLiteral("--records")};
    // "all" checks every record of the category. One mismatch gives status 1, and the stored value
    // is left as edited.
    const Result found = RunCli(check + QStringList{QStringLiteral("all")});
    EXPECT_EQ(found.status, 1) << found.err.toStdString();
    EXPECT_EQ(found.out,
              QStringLiteral(u"记录 ID 1（甲） 大写：存储为「壹万元整」，按金额应为「壹仟贰佰圆」\n"
                             u"已检查 2 条记录：计算值不一致 1 处，校验未通过 0 处\n"));
    EXPECT_EQ(column(QStringLiteral("Data3")).value(0), QStringLiteral(u"壹万元整"))
        << "a check changes nothing";

    // Record ID 2 was not edited, so checking only that record gives status 0.
    const Result onlyTheOther = RunCli(check + QStringList{QStringLiteral("2")});
    EXPECT_EQ(onlyTheOther.status, 0);
    EXPECT_EQ(onlyTheOther.out, QStringLiteral(u"已检查 1 条记录：计算值不一致 0 处，校验未通过 0 处\n"));

    // --recompute saves the recomputed value for the mismatching record, and both rows again hold
    // the value computed from their amounts.
    const Result fixed = RunCli(check + QStringList{QStringLiteral("all"), QStringLiteral("--recompute")});
    EXPECT_EQ(fixed.status, 0) << fixed.err.toStdString();
    EXPECT_TRUE(fixed.out.endsWith(QStringLiteral(u"已重新计算并保存 1 条记录\n")))
        << fixed.out.toStdString();
    EXPECT_EQ(column(QStringLiteral("Data3")),
              (QStringList{QStringLiteral("壹仟贰佰圆"), QStringLiteral("玖拾玖圆")}));

    // An unknown id is refused by the data with status 1. A non-numeric id and a missing value are
    // usage errors with status 2, which the status expression in the loop encodes.
    const struct {
        QStringList args;
        QString reason;
    } usage[] = {{{QStringLiteral("9")}, QStringLiteral(u"分类 0001 中没有这些记录：9")},
                 {{QStringLiteral("x1")}, QStringLiteral(u"不是记录编号：x1")},
                 {{}, QStringLiteral(u"选项 --records 缺少值")}};
    for (const auto& u : usage) {
        const Result r = RunCli(check + u.args);
        EXPECT_EQ(r.status, u.args == QStringList{QStringLiteral("9")} ? 1 : 2);
        EXPECT_TRUE(r.err.contains(u.reason)) << r.err.toStdString();
    }
    const Result noRecords =
        RunCli({QStringLiteral("check"), QStringLiteral("--data-dir"), data, QStringLiteral("--category"),
                QStringLiteral("0001"), QStringLiteral("--recompute")});
    // --recompute without --records is a usage error.
    EXPECT_EQ(noRecords.status, 2);
    EXPECT_TRUE(noRecords.err.contains(QStringLiteral(u"--recompute 只能与 --records 一起使用")));
}

namespace {

// A goods table for category 0001; its definition as stored.
DetailTable addGoodsTable(const QString& db) {
    TDM dm(db);
    // Adds a goods table to 0001 with a text column and a Number column, then returns the table as
    // read back from the store. It is the first and only table of 0001 in these tests.
    DetailStore details(dm.db());
    const qint64 id = details.AddTable(QStringLiteral("0001"), QStringLiteral("货物"));
    details.AddColumn(id, DetailColumn{-1, QStringLiteral("品名")});
    details.AddColumn(id, DetailColumn{-1, QStringLiteral("数量"), DetailColumnType::Number});
    return details.Tables(QStringLiteral("0001")).first();
}

} // namespace

// A sheet named as a detail table brings lines only with --key, in the window's words; a bad
// line refuses the import and writes nothing.
TEST_F(CliImport, ASheetNamedAsADetailTableBringsLinesByKey) {
    const DetailTable goods = addGoodsTable(db);
    auto writeWorkbook = [&](const QString& quantity) {
        // Rewrites the fixture workbook with the main sheet and a sheet named after the goods
        // table. That sheet's rows point at records by the customer column, and its first line
        // carries the given quantity.
        WriteBytes(xlsx, workbook({{QStringLiteral("客户"),
                                    {{QStringLiteral("客户"), QStringLiteral("金额")},
                                     {QStringLiteral("甲"), QStringLiteral("1200")},
                                     {QStringLiteral("乙"), QStringLiteral("99")}}},
                                   {QStringLiteral("货物"),
                                    {{QStringLiteral("客户"), QStringLiteral("品名"), QStringLiteral("数量")},
                                     {QStringLiteral("乙"), QStringLiteral("钢管"), quantity},
                                     {QStringLiteral("甲"), QStringLiteral("阀门"), QStringLiteral("1")}}}}));
    };
    // Collects the goods lines of every record in record ID order, so the first record's line
    // comes first even though its sheet row is second.
    auto lines = [&] {
        TDM dm(db);
        QList<DetailLine> all;
        Statement st = dm.db().prepare(QStringLiteral("SELECT ID FROM TContractMain ORDER BY ID"));
        while (st.step())
            all += DetailStore(dm.db()).ReadLines(st.integer(0), {goods}).value(goods.id);
        return all;
    };

    // A non-numeric quantity in the Number column stops the whole import. No record is written
    // either, even though the main sheet is valid.
    writeWorkbook(QStringLiteral("abc"));
    const Result bad = import({QStringLiteral("--key=客户")});
    EXPECT_EQ(bad.status, 1);
    EXPECT_TRUE(bad.err.contains(QStringLiteral(u"导入在工作表“货物”第 2 行停止，没有写入任何数据。\n"
                                                u"原因：第 2 行“数量”：“abc”不是数值")))
        << bad.err.toStdString();
    EXPECT_TRUE(column(QStringLiteral("ID")).isEmpty());

    writeWorkbook(QStringLiteral("2"));
    // Without --key the main rows are added, but the detail sheet is skipped, with a note as the
    // last line of stdout.
    const Result noKey = import({});
    ASSERT_EQ(noKey.status, 0) << noKey.err.toStdString();
    EXPECT_TRUE(noKey.out.endsWith(QStringLiteral(u"\n未选择关键字段，明细表“货物”未导入\n")))
        << noKey.out.toStdString();
    EXPECT_TRUE(lines().isEmpty());

    // With the key and --update, the two records just added are updated and each gets one line,
    // for 2 lines in total.
    const Result keyed = import({QStringLiteral("--key=客户"), QStringLiteral("--update")});
    ASSERT_EQ(keyed.status, 0) << keyed.err.toStdString();
    EXPECT_EQ(keyed.out,
              QStringLiteral(u"导入完成：新增 0 条，更新 2 条，跳过 0 条（重复 0，锁定 0，空关键字 0），"
                             u"日期未能识别 0 处，导入明细 2 行\n"));
    EXPECT_EQ(lines(), (QList<DetailLine>{{QStringLiteral("阀门"), QStringLiteral("1")},
                                          {QStringLiteral("钢管"), QStringLiteral("2")}}));
}

// check names detail placeholders whose row cannot be repeated, in the template page's words,
// and fails only for what harms a contract.
TEST_F(CliImport, CheckKnowsDetailPlaceholders) {
    addGoodsTable(db);
    // A one-cell table row that holds placeholders for the goods table's fields, the place where
    // detail lines can repeat.
    const QString row = QStringLiteral("<w:tbl><w:tr><w:tc>%1</w:tc></w:tr></w:tbl>")
                            .arg(Para({QStringLiteral("[<货物.序号>] [<货物.品名>] [<货物.数量>]")}));
    qint64 docId = 0;
    {
        TDM dm(db);
        // Inserts a base document for 0001; its file is named by the new row id under ModelFiles.
        dm.db().exec(QStringLiteral("INSERT INTO TDataModel (MainTypeCode, DocType, DocTitle, DefaultSelect, "
                                    "PrintCopys) VALUES ('0001',0,'合同',0,1)"));
        docId = dm.db().lastInsertId();
    }
    const QString file = db + QStringLiteral("ModelFiles/%1.docx").arg(docId);
    auto check = [&] {
        return RunCli({QStringLiteral("check"), QStringLiteral("--data-dir"), data,
                       QStringLiteral("--category"), QStringLiteral("0001")});
    };
    auto expected = [&] {
        // The expected text comes from the same check run in-process, so the CLI must print
        // exactly that text plus a newline.
        TDM dm(db);
        return CategoryCheckText(CheckCategory(dm, db, QStringLiteral("0001"))) + u'\n';
    };

    // A goods placeholder in the body paragraph, outside the table row, makes check exit 1 and
    // name it.
    WriteBytes(file, MakeDocx(Para({QStringLiteral("[<客户>] [<货物.品名>]")}) + row));
    const Result misplaced = check();
    EXPECT_EQ(misplaced.status, 1);
    EXPECT_EQ(misplaced.out, expected());
    EXPECT_TRUE(misplaced.out.contains(
        QStringLiteral(u"不在表格行中、生成时不会按明细行填写的明细占位符（正文）：[<货物.品名>]")))
        << misplaced.out.toStdString();

    // In its row only: clean, with the unused fields noted.
    WriteBytes(file, MakeDocx(Para({QStringLiteral("[<客户>]")}) + row));
    const Result clean = check();
    EXPECT_EQ(clean.status, 0) << clean.out.toStdString();
    EXPECT_EQ(clean.out, expected());
    // The message for placeholders without a matching field is absent, because every placeholder
    // used names a field of 0001 or of the goods table.
    EXPECT_FALSE(clean.out.contains(QStringLiteral(u"没有对应字段"))) << clean.out.toStdString();
}
