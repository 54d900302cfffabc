/*
 * Checks FormatForPlaceholder, which rewrites a stored field value in the form a document
 * placeholder names, and IsPlaceholderFormat, which tells which form names and patterns are
 * recognised. FormatForPlaceholder returns no value when the form does not fit the value, so the
 * caller keeps the stored text.
 */
#include "records/PlaceholderFormats.h"
#include "common/Namespaces.h"

#include <gtest/gtest.h>

using namespace tess::all;

TEST(PlaceholderFormats, ValuesInTheFormTheDocumentAsks) {
    const struct {
        QString value;
        QString format;
        QString fieldFormat;
        // std::nullopt means the form was refused for this value; an empty QString means the value
        // was written as empty.
        std::optional<QString> written;
    } cases[] = {
        {QStringLiteral("1234567.5"), QStringLiteral("#,##0.00"), {}, QStringLiteral("1,234,567.50")},
        {QStringLiteral("1,200"), QStringLiteral("0"), {}, QStringLiteral("1200")},
        {QStringLiteral("1200.5"), QStringLiteral(u"大写"), {}, QStringLiteral(u"壹仟贰佰圆伍角")},
        {QStringLiteral("1200"),
         QStringLiteral(u"英文"),
         {},
         QStringLiteral("ONE THOUSAND AND TWO HUNDRED ONLY")},
        {QStringLiteral("12345"), QStringLiteral(u"中文数字"), {}, QStringLiteral(u"一万二千三百四十五")},
        {QStringLiteral(u"2024年05月06日"), QStringLiteral(u"中文日期"), QStringLiteral(u"yyyy年MM月dd日"),
         QStringLiteral(u"二○二四年五月六日")},
        {QStringLiteral("2024-05-06"), QStringLiteral(u"yyyy年M月d日"), {}, QStringLiteral(u"2024年5月6日")},
        {QStringLiteral("2024/5/6"), QStringLiteral("MM/dd/yyyy"), QStringLiteral("yyyy-MM-dd"),
         QStringLiteral("05/06/2024")},
        {QString(), QStringLiteral(u"大写"), {}, QString()},
        // Forms that do not fit the value: the caller writes it as stored.
        {QStringLiteral(u"甲公司"), QStringLiteral(u"大写"), {}, std::nullopt},
        {QStringLiteral(u"下月"), QStringLiteral(u"中文日期"), {}, std::nullopt},
        {QStringLiteral("-5"), QStringLiteral(u"英文"), {}, std::nullopt},
        {QStringLiteral("5"), QStringLiteral(u"罗马数字"), {}, std::nullopt},
    };
    // The last argument is the currency unit placed in capital amounts, as 壹仟贰佰圆伍角 shows; the
    // third is the format the stored date was written in, and "2024/5/6" is still read although it
    // does not match it exactly.
    for (const auto& c : cases)
        EXPECT_EQ(FormatForPlaceholder(c.value, c.format, c.fieldFormat, QStringLiteral(u"圆")), c.written)
            << c.value.toStdString() << " : " << c.format.toStdString();

    for (const char16_t* known :
         {u"大写", u"英文", u"中文日期", u"中文数字", u"#,##0.00", u"0", u"yyyy年M月d日"})
        EXPECT_TRUE(IsPlaceholderFormat(QString::fromUtf16(known)))
            << QString::fromUtf16(known).toStdString();
    // An empty name, a pattern such as "0.0.0" and any form name outside the known set are not
    // recognised.
    for (const char16_t* unknown : {u"罗马数字", u"", u"0.0.0", u"abc"})
        EXPECT_FALSE(IsPlaceholderFormat(QString::fromUtf16(unknown)))
            << QString::fromUtf16(unknown).toStdString();
}
