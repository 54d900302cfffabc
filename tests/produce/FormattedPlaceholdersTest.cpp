/*
 * Tests how placeholder names of the form field:format are matched against a list of field names,
 * how search and replace pairs are built from them, and how values that do not fit their form are
 * noted. FormattedPlaceholdersIn keeps only the names that pair a known field with a known form.
 * AppendFormattedPairs takes those matches, the stored values and the field formats, emits one
 * pair per placeholder, and returns the names whose value could not take its form. LineFormMisfits
 * applies the same check to the columns of detail tables. FormatMisfitText builds the note that
 * both of these report.
 */
#include "produce/FormattedPlaceholders.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {

// The index a placeholder resolves to is its position in this list: 0 is the number field, 1 the
// date, and 2 and 3 are text. The third name itself contains a colon, which lets the tests show a
// whole-name match beating a field:format split.
QList<FieldDefinition> fields() {
    auto field = [](const char16_t* name, FieldType type, const char16_t* format) {
        FieldDefinition f;
        f.PropertyName = QString::fromUtf16(name);
        f.PropertyType = type;
        f.FormatStr = QString::fromUtf16(format);
        return f;
    };
    return {field(u"金额", kTypeNumber, u"0.00"), field(u"签订日期", kTypeDate, u"yyyy-MM-dd"),
            field(u"备注:甲方", kTypeText, u""), field(u"备注", kTypeText, u"")};
}

// The functions under test take only field names, so the types and formats in fields() serve just
// the pair-building test.
QStringList names(const QList<FieldDefinition>& fields) {
    QStringList list;
    for (const FieldDefinition& f : fields)
        list << f.PropertyName;
    return list;
}

} // namespace

TEST(FormattedPlaceholders, NamesGiveAFieldAndAKnownFormUnlessAFieldHasTheWholeName) {
    const QStringList names{QStringLiteral(u"金额:#,##0.00"),
                            QStringLiteral(u"金额"),
                            QStringLiteral(u"签订日期:yyyy年M月d日"),
                            QStringLiteral(u"备注:甲方"),
                            QStringLiteral(u"金额:##x"),
                            QStringLiteral(u"未知:大写"),
                            QStringLiteral(u"金额:大写")};
    // Three of the seven names are found, in input order. The bare field has no form, 备注:甲方 is a
    // field's whole name, ##x is not an accepted form and 未知 is no field.
    const auto found = FormattedPlaceholdersIn(names, ::names(fields()));
    ASSERT_EQ(found.size(), 3u);
    EXPECT_EQ(found[0].name, QStringLiteral(u"金额:#,##0.00"));
    EXPECT_EQ(found[0].field, 0);
    EXPECT_EQ(found[0].format, QStringLiteral("#,##0.00"));
    EXPECT_EQ(found[1].field, 1);
    EXPECT_EQ(found[1].format, QStringLiteral(u"yyyy年M月d日"));
    EXPECT_EQ(found[2].format, QStringLiteral(u"大写"));

    QString format;
    // An unknown form is reported only when the part before the colon is a known field and the
    // whole name is not itself a field. The offending form is written through the pointer.
    EXPECT_TRUE(HasUnknownPlaceholderFormat(QStringLiteral(u"金额:##x"), ::names(fields()), &format));
    EXPECT_EQ(format, QStringLiteral("##x"));
    EXPECT_FALSE(HasUnknownPlaceholderFormat(QStringLiteral(u"备注:甲方"), ::names(fields()), &format));
    EXPECT_FALSE(HasUnknownPlaceholderFormat(QStringLiteral(u"未知:##x"), ::names(fields()), &format));
    EXPECT_FALSE(HasUnknownPlaceholderFormat(QStringLiteral(u"金额:大写"), ::names(fields()), &format));
    // FormattedFieldName gives the field part only for a known form. An unknown form or a
    // whole-name field gives an empty string.
    EXPECT_EQ(FormattedFieldName(QStringLiteral(u"金额:大写"), ::names(fields())), QStringLiteral(u"金额"));
    EXPECT_EQ(FormattedFieldName(QStringLiteral(u"金额:##x"), ::names(fields())), QString());
    EXPECT_EQ(FormattedFieldName(QStringLiteral(u"备注:甲方"), ::names(fields())), QString());
}

TEST(FormattedPlaceholders, PairsHoldTheFormOrTheValueAsStoredWhenItDoesNotFit) {
    const auto placeholders =
        FormattedPlaceholdersIn({QStringLiteral(u"金额:#,##0.00"), QStringLiteral(u"金额:大写"),
                                 QStringLiteral(u"签订日期:中文日期"), QStringLiteral(u"备注:大写")},
                                names(fields()));
    ReplacementList pairs;
    // The stored formats are indexed like fields(). Under #,##0.00 the number 12345.6 becomes
    // 12,345.60.
    const QStringList formats{QStringLiteral("0.00"), QStringLiteral("yyyy-MM-dd"), QString(), QString()};
    // Only 备注:大写 is returned as a misfit: the text value cannot take that form, so its pair holds
    // the stored value unchanged rather than being dropped.
    EXPECT_EQ(AppendFormattedPairs(placeholders,
                                   {QStringLiteral("12345.6"), QStringLiteral("2024-05-06"), QString(),
                                    QStringLiteral(u"见附件")},
                                   formats, QStringLiteral(u"元"), pairs),
              QStringList{QStringLiteral(u"备注:大写")});
    const ReplacementList expected{
        {QStringLiteral(u"[<金额:#,##0.00>]"), QStringLiteral("12,345.60")},
        {QStringLiteral(u"[<金额:大写>]"), QStringLiteral(u"壹万贰仟叁佰肆拾伍元陆角")},
        {QStringLiteral(u"[<签订日期:中文日期>]"), QStringLiteral(u"二○二四年五月六日")},
        {QStringLiteral(u"[<备注:大写>]"), QStringLiteral(u"见附件")},
    };
    EXPECT_EQ(pairs, expected);

    pairs.clear();
    // When every value is empty, no form is applied and nothing is a misfit. Each pair then gets a
    // single space as its value.
    EXPECT_TRUE(AppendFormattedPairs(placeholders, {QString(), QString(), QString(), QString()}, formats,
                                     QStringLiteral(u"元"), pairs)
                    .isEmpty());
    for (const auto& [search, value] : pairs)
        EXPECT_EQ(value, QStringLiteral(" ")) << search.toStdString();
    EXPECT_EQ(FormatMisfitText(QStringLiteral(u"备注:大写"), QStringLiteral(u"见附件")),
              QStringLiteral(u"[<备注:大写>]：值“见附件”不能写成“大写”，已按原值填写"));
}

// The notes of detail values a form on their column does not fit: one per line and form, only
// for the forms the template holds; a field with the "表.列" name keeps its own form.
TEST(FormattedPlaceholders, LineValuesThatDoNotFitTheirFormAreNoted) {
    // One detail table named 货物 with the columns 品名 and 金额 and two lines. The second line's 金额 is
    // text, not a number.
    const DetailFills details = {DetailFill{QStringLiteral(u"货物"),
                                            {QStringLiteral(u"品名"), QStringLiteral(u"金额")},
                                            {},
                                            {{QStringLiteral(u"钢材"), QStringLiteral("12")},
                                             {QStringLiteral(u"水泥"), QStringLiteral(u"另议")}}}};
    const QStringList names = {QStringLiteral(u"货物.品名:大写"), QStringLiteral(u"货物.金额:#,##0.00"),
                               QStringLiteral(u"货物.金额:##x")};
    // Each line is checked against each form in names. Both 品名 values misfit 大写, 12 fits #,##0.00
    // but 另议 does not, and the unknown form ##x gives no note at all.
    EXPECT_EQ(LineFormMisfits(names, details, {}),
              (QStringList{FormatMisfitText(names[0], QStringLiteral(u"钢材")),
                           FormatMisfitText(names[0], QStringLiteral(u"水泥")),
                           FormatMisfitText(names[1], QStringLiteral(u"另议"))}));
    // The third argument lists field names. With 货物.品名 among them, only the 金额 column's misfit is
    // left.
    EXPECT_EQ(LineFormMisfits(names, details, {QStringLiteral(u"货物.品名")}),
              QStringList{FormatMisfitText(names[1], QStringLiteral(u"另议"))});
    // A name without a form is never checked, so it gives no notes.
    EXPECT_TRUE(LineFormMisfits({QStringLiteral(u"货物.品名")}, details, {}).isEmpty());
}
