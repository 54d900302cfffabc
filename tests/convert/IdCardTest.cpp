/*
 * Tests CheckIDCardNo, which returns empty text for a valid identity number and otherwise a
 * message naming the fault, together with IDCheckChar, which computes the eighteenth character. A
 * 15-place number is read with century 19 and has no check character. A non-digit where a digit
 * must be read raises ConvertError instead of returning a message.
 */
#include "convert/IdCard.h"
#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {} // namespace

// Leap days are accepted for 2000, 2024 and 1996, and century 18 is allowed. The last row shows
// that only the date places of a 15-place number are read.
TEST(CheckIDCardNo, ValidNumbersPass) {
    for (const char16_t* id : {u"11010519491231002X", u"440304200002291236", u"440304202402291234",
                               u"440304189912310016", u"110101202403010055",
                               u"110105491231002",  // 15 digits: century 19, no check character
                               u"440304960229123",  // 1996-02-29
                               u"ABCDEF491231XYZ"}) // places that are not read are not checked
        EXPECT_EQ(CheckIDCardNo(S(id)), QString()) << S(id).toStdString();
}

// Each message quotes the offending piece or the whole number. The rows show 1900-02-29 and
// 2023-02-29 refused as leap days, 31 refused for April, and a lowercase x not accepted as the
// check character here.
TEST(CheckIDCardNo, MessagesForEachFault) {
    const std::pair<const char16_t*, const char16_t*> cases[] = {
        {u"11010519491231002", u"身份证号不是15位或18位(11010519491231002, 实际位数:17)"},
        {u"11010519491231002X1", u"身份证号不是15位或18位(11010519491231002X1, 实际位数:19)"},
        {u"", u"身份证号不是15位或18位(, 实际位数:0)"},
        {u"110105174912310023", u"身份证号码无效:18位证号的年份前两位必须在18-20之间(17)"},
        {u"110105214912310023", u"身份证号码无效:18位证号的年份前两位必须在18-20之间(21)"},
        {u"320106200013010019", u"身份证号码无效:月份必须在01-12之间(13)"},
        {u"320106200000010019", u"身份证号码无效:月份必须在01-12之间(00)"},
        {u"320106200012000011", u"身份证号码无效:日期无效,不能为零或超出当月最大值(00)"},
        {u"440304202304311238", u"身份证号码无效:日期无效,不能为零或超出当月最大值(31)"},
        {u"44030419000229123X", u"身份证号码无效:日期无效,不能为零或超出当月最大值(29)"},
        {u"440304202302291237", u"身份证号码无效:日期无效,不能为零或超出当月最大值(29)"},
        {u"440304202401321237", u"身份证号码无效:日期无效,不能为零或超出当月最大值(32)"},
        {u"440304970229123", u"身份证号码无效:日期无效,不能为零或超出当月最大值(29)"},
        {u"440304001301123", u"身份证号码无效:月份必须在01-12之间(13)"},
        {u"11010519491231002x", u"身份证号码无效:校验位(第18位)错:(11010519491231002x)"},
        {u"110105194912310021", u"身份证号码无效:校验位(第18位)错:(110105194912310021)"},
    };
    for (const auto& [id, message] : cases)
        EXPECT_EQ(CheckIDCardNo(S(id)), S(message)) << S(id).toStdString();
}

// These inputs fail by raising rather than by returning a message.
TEST(CheckIDCardNo, NonDigitsWhereDigitsAreReadAreReported) {
    // century, month, day, year, and the digits under the check
    for (const char16_t* id : {u"1101051A4912310023", u"11010519491A310023", u"1101051949123A0023",
                               u"11010520A402290023", u"11010519491231 02X", u"11010519491231X02X",
                               u"110105A91231002", u"11010519491231-02X", u"11010549+231002"})
        EXPECT_THROW(CheckIDCardNo(S(id)), ConvertError) << S(id).toStdString();
}

// The function reads the first 17 places; a full 18-place number is also accepted, as the first
// row shows. Fewer places raise ConvertError.
TEST(IDCheckChar, WeightedSumModulo11) {
    EXPECT_EQ(IDCheckChar(S(u"11010519491231002X")), QChar(u'X'));
    EXPECT_EQ(IDCheckChar(S(u"44030420000229123")), QChar(u'6'));
    EXPECT_EQ(IDCheckChar(S(u"11010120240301005")), QChar(u'5'));
    EXPECT_EQ(IDCheckChar(S(u"44030418991231001")), QChar(u'6'));
    EXPECT_THROW(IDCheckChar(S(u"1101")), ConvertError);
}
