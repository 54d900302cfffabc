/*
 * Tests the registry value checks: check characters for credit codes and organization codes, the
 * Luhn test for bank cards, and CheckRegistryValue and NormalizeRegistryValue for each
 * RegistryCheck kind. CheckRegistryValue returns empty text when a value passes and otherwise a
 * reason naming the rule it broke. The pasted-value cases show it normalising first, so
 * full-width, lowercase and separated input is judged in its stored form.
 */
#include "convert/RegistryChecks.h"
#include "common/Namespaces.h"
#include "support/TestText.h"

#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Made-up codes whose check characters were worked out by hand from the standards' rules.
const char16_t* const kCreditCodes[] = {u"91440300MA5F00001A", u"121000004000000010", u"52310115ABCDEFGH16",
                                        u"Y13205830000000071", u"93370200MA00X0Y0PX", u"11000000000000000U"};
// An organization code is eight places, a hyphen and a check character that is a digit or X.
const char16_t* const kOrgCodes[] = {u"MA5F0000-X", u"ABCDEFGH-5", u"00000001-9",
                                     u"12345678-8", u"D2360000-3", u"7C000000-5"};
// Every card here passes the Luhn test.
const char16_t* const kBankCards[] = {u"622200000000000009", u"400000000002", u"5100000000000000003",
                                      u"6217000000000000004"};
} // namespace

// CreditCodeCheckChar takes the first 17 places and OrgCodeCheckChar the first 8. Each returns a
// null QChar for a wrong length or a character outside its alphabet. LuhnValid itself does not
// skip spaces.
TEST(RegistryChecks, CheckCharactersFollowTheStandards) {
    for (const char16_t* code : kCreditCodes) {
        const QString c = S(code);
        EXPECT_EQ(CreditCodeCheckChar(QStringView(c).left(17)), c[17]) << c.toStdString();
        EXPECT_EQ(CheckRegistryValue(kCheckCreditCode, c), QString());
    }
    for (const char16_t* code : kOrgCodes) {
        const QString c = S(code);
        EXPECT_EQ(OrgCodeCheckChar(QStringView(c).left(8)), c[9]) << c.toStdString();
        EXPECT_EQ(CheckRegistryValue(kCheckOrgCode, c), QString());
    }
    for (const char16_t* card : kBankCards)
        EXPECT_TRUE(LuhnValid(S(card))) << S(card).toStdString();
    EXPECT_EQ(CreditCodeCheckChar(u"91440300MA5F0000I"), QChar()) << "I is not in the alphabet";
    EXPECT_EQ(CreditCodeCheckChar(u"9144"), QChar());
    EXPECT_EQ(OrgCodeCheckChar(u"ABC-EFGH"), QChar());
    EXPECT_FALSE(LuhnValid(u"4000 0000 0002"));
}

TEST(RegistryChecks, EveryOtherCheckCharacterIsRefused) {
    // The credit code alphabet has 31 characters and leaves out I, O, S, V and Z. Trying each of
    // the other 30 in place of the check character shows that only the computed one passes.
    const QString alphabet = QStringLiteral("0123456789ABCDEFGHJKLMNPQRTUWXY");
    for (const char16_t* code : kCreditCodes) {
        for (QChar wrong : alphabet) {
            QString c = S(code);
            if (c[17] == wrong)
                continue;
            c[17] = wrong;
            EXPECT_EQ(CheckRegistryValue(kCheckCreditCode, c), S(u"统一社会信用代码校验位不符"))
                << c.toStdString();
        }
    }
    for (const char16_t* code : kOrgCodes) {
        for (QChar wrong : QStringLiteral("0123456789X")) {
            QString c = S(code);
            if (c[9] == wrong)
                continue;
            c[9] = wrong;
            EXPECT_EQ(CheckRegistryValue(kCheckOrgCode, c), S(u"组织机构代码校验位不符")) << c.toStdString();
        }
    }
}

// Every single-digit change at every place, the check digit included, must be caught by the Luhn
// test.
TEST(RegistryChecks, BankCardWithOneDigitChangedFails) {
    for (const char16_t* card : kBankCards) {
        const QString good = S(card);
        for (int i = 0; i < good.size(); ++i) {
            for (char16_t d = u'0'; d <= u'9'; ++d) {
                if (good[i] == QChar(d))
                    continue;
                QString bad = good;
                bad[i] = QChar(d);
                EXPECT_EQ(CheckRegistryValue(kCheckBankCard, bad), S(u"银行卡号校验位不符"))
                    << bad.toStdString();
            }
        }
    }
}

// Normalising turns full-width characters to ASCII, upper-cases letters, drops spaces and hyphens,
// puts back the organization code hyphen, strips +86 and 0086 from mobiles, and rewrites bracketed
// area codes with a hyphen. kCheckNone leaves the text as it is.
TEST(RegistryChecks, PastedValuesAreNormalisedBeforeTheCheck) {
    const std::tuple<RegistryCheck, const char16_t*, const char16_t*> cases[] = {
        {kCheckCreditCode, u"９１４４０３００ｍａ５ｆ００００１ａ", u"91440300MA5F00001A"},
        {kCheckCreditCode, u" 9144-0300-MA5F-0000-1A ", u"91440300MA5F00001A"},
        {kCheckOrgCode, u"ma5f0000x", u"MA5F0000-X"},
        {kCheckOrgCode, u"ＭＡ５Ｆ００００－Ｘ", u"MA5F0000-X"},
        {kCheckBankCard, u"6222 0000 0000 0000 09", u"622200000000000009"},
        {kCheckMobile, u"+86 138-0013-8000", u"13800138000"},
        {kCheckMobile, u"００８６１３８００１３８０００", u"13800138000"},
        {kCheckIdCard, u"11010519491231002x", u"11010519491231002X"},
        {kCheckPhone, u"（０１０）６２３４５６７８", u"010-62345678"},
        {kCheckPhone, u"0755 — 8123 4567", u"0755-81234567"},
        {kCheckPostcode, u"１００ ０８０", u"100080"},
        {kCheckEmail, u" ｚｈａｎｇ＠ｅｘａｍｐｌｅ．ｃｏｍ ", u"zhang@example.com"},
        {kCheckNone, u" 原样 保留－ ", u" 原样 保留－ "},
    };
    for (const auto& [check, pasted, stored] : cases) {
        EXPECT_EQ(NormalizeRegistryValue(check, S(pasted)), S(stored)) << S(pasted).toStdString();
        EXPECT_EQ(CheckRegistryValue(check, S(pasted)), QString()) << S(pasted).toStdString();
    }
}

// An empty credit code passes. Landlines are accepted with or without an area code, with an
// extension, and as 400 numbers.
TEST(RegistryChecks, ValidValuesPass) {
    const std::pair<RegistryCheck, const char16_t*> cases[] = {
        {kCheckIdCard, u"11010519491231002X"},
        {kCheckIdCard, u"110105491231002"},
        {kCheckMobile, u"13800138000"},
        {kCheckMobile, u"19912345678"},
        {kCheckPhone, u"010-62345678"},
        {kCheckPhone, u"07551234567"},
        {kCheckPhone, u"0571-87654321-808"},
        {kCheckPhone, u"87654321"},
        {kCheckPhone, u"400-810-8888"},
        {kCheckPostcode, u"010000"},
        {kCheckEmail, u"li.si+ht@mail.example.com.cn"},
        {kCheckCreditCode, u""},
        {kCheckNone, u"anything"},
    };
    for (const auto& [check, value] : cases)
        EXPECT_EQ(CheckRegistryValue(check, S(value)), QString()) << S(value).toStdString();
}

// The length is checked before the alphabet, so a short code reports its length even when it holds
// a bad character. A credit code's places 3 to 8 must be digits.
TEST(RegistryChecks, ReasonsNameTheRule) {
    const std::tuple<RegistryCheck, const char16_t*, const char16_t*> cases[] = {
        {kCheckCreditCode, u"91440300MA5F0000", u"统一社会信用代码应为18位，实际16位，无法校验"},
        {kCheckCreditCode, u"91440300MA5F0000IA", u"统一社会信用代码含有不允许的字符「I」"},
        {kCheckCreditCode, u"9144A300MA5F00001A", u"统一社会信用代码第3至8位应为行政区划代码（数字）"},
        {kCheckOrgCode, u"MA5F000-X", u"组织机构代码应为9位（不含“-”），实际8位，无法校验"},
        {kCheckOrgCode, u"MA5F0000-A", u"组织机构代码含有不允许的字符「A」"},
        {kCheckOrgCode, u"MA5F_000-X", u"组织机构代码含有不允许的字符「_」"},
        {kCheckBankCard, u"62220000000", u"银行卡号应为12至19位数字，实际11位，无法校验"},
        {kCheckBankCard, u"62220000000000000091", u"银行卡号应为12至19位数字，实际20位，无法校验"},
        {kCheckBankCard, u"6222O00000000000009", u"银行卡号只能由数字组成"},
        {kCheckMobile, u"1380013800", u"手机号码应为11位，实际10位，无法校验"},
        {kCheckMobile, u"12800138000", u"手机号码号段无效，应以13至19开头"},
        {kCheckMobile, u"23800138000", u"手机号码号段无效，应以13至19开头"},
        {kCheckMobile, u"138O0138000", u"手机号码只能由数字组成"},
        {kCheckPhone, u"12345678", u"固定电话格式无效，应如 010-62345678 或 0755-8123456"},
        {kCheckPhone, u"010-123", u"固定电话格式无效，应如 010-62345678 或 0755-8123456"},
        {kCheckPhone, u"13800138000", u"固定电话格式无效，应如 010-62345678 或 0755-8123456"},
        {kCheckPostcode, u"10008", u"邮政编码应为6位数字"},
        {kCheckPostcode, u"10008A", u"邮政编码应为6位数字"},
        {kCheckEmail, u"zhang@example", u"电子邮箱格式无效，应如 name@example.com"},
        {kCheckEmail, u"zhang..san@example.com", u"电子邮箱格式无效，应如 name@example.com"},
        {kCheckEmail, u"@example.com", u"电子邮箱格式无效，应如 name@example.com"},
        {kCheckIdCard, u"11010519491231002", u"身份证号不是15位或18位(11010519491231002, 实际位数:17)"},
        {kCheckIdCard, u"110105194912310021", u"身份证号码无效:校验位(第18位)错:(110105194912310021)"},
        {kCheckIdCard, u"1101051949A231002X", u"身份证号除末位X外只能由数字组成"},
    };
    for (const auto& [check, value, reason] : cases)
        EXPECT_EQ(CheckRegistryValue(check, S(value)), S(reason)) << S(value).toStdString();
}

// A stored number outside the known kinds, negative ones included, maps to kCheckNone, so older or
// unknown settings disable the check. The name list has one entry per kind.
TEST(RegistryChecks, StoredKindsAndNames) {
    EXPECT_EQ(RegistryCheckOf(2), kCheckCreditCode);
    EXPECT_EQ(RegistryCheckOf(0), kCheckNone);
    EXPECT_EQ(RegistryCheckOf(99), kCheckNone) << "a check this program does not know is none";
    EXPECT_EQ(RegistryCheckOf(-1), kCheckNone);
    EXPECT_EQ(RegistryCheckNames().size(), kRegistryCheckCount);
    EXPECT_EQ(RegistryCheckName(kCheckCreditCode), S(u"统一社会信用代码"));
    EXPECT_EQ(RegistryCheckName(kCheckEmail), S(u"电子邮箱"));
}
