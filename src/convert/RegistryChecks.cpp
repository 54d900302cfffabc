/*
 * Normalizes and validates values typed into registry fields: identity numbers, credit codes,
 * organization codes, bank cards, mobile and fixed phones, postcodes and emails.
 * CheckRegistryValue first passes the value through NormalizeRegistryValue, which turns full-width
 * forms to ASCII, drops or unifies spaces and dashes, upper-cases and strips prefixes, then
 * dispatches to one checker per kind. Each checker returns the empty text when the value passes,
 * else the message for the user. The check-character functions and LuhnValid are public and also
 * serve the checkers. RegistryCheckName indexes RegistryCheckNames by the integer value of the
 * check, so that list must follow the enum order.
 */
#include "convert/RegistryChecks.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"
#include "convert/IdCard.h"
#include "convert/TextHelpers.h"

#include <QRegularExpression>

#include <array>

namespace tess::convert {

namespace {

// The 31 characters of a credit code in value order (no I, O, S, V, Z).
constexpr QStringView kCreditAlphabet = u"0123456789ABCDEFGHJKLMNPQRTUWXY";

// Empty text is not all digits, so every caller treats an empty value as failing a digits test.
bool allDigits(QStringView text) {
    for (QChar c : text)
        if (!IsAsciiDigit(c))
            return false;
    return !text.isEmpty();
}

// Every hyphen, dash and minus form listed here counts as one dash, whether it is removed or
// unified to '-'.
bool isDash(QChar c) {
    switch (c.unicode()) {
    case u'-':
    case 0x2010: // hyphen
    case 0x2011: // non-breaking hyphen
    case 0x2012: // figure dash
    case 0x2013: // en dash
    case 0x2014: // em dash
    case 0x2015: // horizontal bar
    case 0x2212: // minus sign
    case 0xFE63: // small hyphen-minus
        return true;
    default:
        return false;
    }
}

// Full-width forms to ASCII, the ideographic space to a space.
QString halfWidth(const QString& text) {
    // Full-width forms U+FF01 to U+FF5E sit 0xFEE0 above their ASCII twins: full-width '１'
    // (U+FF11) becomes '1' (U+0031).
    QString out = text;
    for (QChar& c : out) {
        if (c.unicode() >= 0xFF01 && c.unicode() <= 0xFF5E)
            c = QChar(char16_t(c.unicode() - 0xFEE0));
        else if (c.unicode() == 0x3000)
            c = QChar(u' ');
    }
    return out;
}

// With dashesToo false every dash form is kept but written as '-', which phone numbers and emails
// need; with it true all dashes go.
QString withoutSpaces(const QString& text, bool dashesToo) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.isSpace() || (dashesToo && isDash(c)))
            continue;
        out += isDash(c) ? QChar(u'-') : c;
    }
    return out;
}

QString lengthMessage(const QString& rule, qsizetype actual) {
    return QStringLiteral(u"%1，实际%2位，无法校验").arg(rule).arg(actual);
}

QString badCharMessage(const QString& name, QChar c) {
    return QStringLiteral(u"%1含有不允许的字符「%2」").arg(name, QString(c));
}

// CheckIDCardNo throws when a date or digit position holds a letter; that becomes a message here
// so the check never propagates an exception.
QString checkIdCard(const QString& v) {
    try {
        return CheckIDCardNo(v);
    } catch (const ConvertError&) {
        // Letters where the number holds its date or digits.
        return QStringLiteral(u"身份证号除末位X外只能由数字组成");
    }
}

// The value is already upper-cased by normalization, so a lowercase letter arrives here as its
// capital.
QString checkCreditCode(const QString& v) {
    const QString name = QStringLiteral(u"统一社会信用代码");
    if (v.size() != 18)
        return lengthMessage(QStringLiteral(u"统一社会信用代码应为18位"), v.size());
    for (QChar c : v)
        if (!kCreditAlphabet.contains(c))
            return badCharMessage(name, c);
    // Positions 3-8 are the registering authority's administrative division code.
    if (!allDigits(QStringView(v).mid(2, 6)))
        return QStringLiteral(u"统一社会信用代码第3至8位应为行政区划代码（数字）");
    // CreditCodeCheckChar gives a null character on failure, which never equals a character that
    // passed the alphabet test above.
    if (CreditCodeCheckChar(QStringView(v).left(17)) != v[17])
        return QStringLiteral(u"统一社会信用代码校验位不符");
    return QString();
}

QString checkOrgCode(const QString& v) {
    // Normalization puts a hyphen after the eighth character; removing it gets back the nine
    // characters the checks count.
    const QString bare = QString(v).remove(u'-');
    if (bare.size() != 9)
        return lengthMessage(QStringLiteral(u"组织机构代码应为9位（不含“-”）"), bare.size());
    for (int i = 0; i < 9; ++i) {
        const QChar c = bare[i];
        // The first eight places take digits or capitals; the last takes a digit or X.
        const bool ok = IsAsciiDigit(c) || (i < 8 && c >= u'A' && c <= u'Z') || (i == 8 && c == u'X');
        if (!ok)
            return badCharMessage(QStringLiteral(u"组织机构代码"), c);
    }
    if (OrgCodeCheckChar(QStringView(bare).left(8)) != bare[8])
        return QStringLiteral(u"组织机构代码校验位不符");
    return QString();
}

QString checkBankCard(const QString& v) {
    if (!allDigits(v))
        return QStringLiteral(u"银行卡号只能由数字组成");
    if (v.size() < 12 || v.size() > 19)
        return lengthMessage(QStringLiteral(u"银行卡号应为12至19位数字"), v.size());
    if (!LuhnValid(v))
        return QStringLiteral(u"银行卡号校验位不符");
    return QString();
}

QString checkMobile(const QString& v) {
    if (!allDigits(v))
        return QStringLiteral(u"手机号码只能由数字组成");
    if (v.size() != 11)
        return lengthMessage(QStringLiteral(u"手机号码应为11位"), v.size());
    // v[1] is already known to be a digit, so this rejects only second digits 0 to 2, as in "12…".
    if (v[0] != u'1' || v[1] < u'3')
        return QStringLiteral(u"手机号码号段无效，应以13至19开头");
    return QString();
}

QString checkPhone(const QString& v) {
    // Area code (0 and 2–3 digits) with or without "-", a local number of 7 or 8 digits that
    // does not begin with 0 or 1, an optional extension; or a 400/800 service number.
    static const QRegularExpression fixed(QStringLiteral("^(0\\d{2,3}-?)?[2-9]\\d{6,7}(-\\d{1,6})?$"));
    // Accepts forms such as "400-123-4567" or "8001234567"; the hyphens are optional.
    static const QRegularExpression service(QStringLiteral("^[48]00-?\\d{3}-?\\d{4}$"));
    if (fixed.match(v).hasMatch() || service.match(v).hasMatch())
        return QString();
    return QStringLiteral(u"固定电话格式无效，应如 010-62345678 或 0755-8123456");
}

QString checkPostcode(const QString& v) {
    if (v.size() != 6 || !allDigits(v))
        return QStringLiteral(u"邮政编码应为6位数字");
    return QString();
}

QString checkEmail(const QString& v) {
    // Local part of allowed symbols with single dots between, domain labels that neither start nor
    // end with a hyphen, and a final label of at least two letters.
    static const QRegularExpression address(
        QStringLiteral("^[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+(\\.[A-Za-z0-9!#$%&'*+/=?^_`{|}~-]+)*"
                       "@([A-Za-z0-9]([A-Za-z0-9-]*[A-Za-z0-9])?\\.)+[A-Za-z]{2,}$"));
    if (!address.match(v).hasMatch())
        return QStringLiteral(u"电子邮箱格式无效，应如 name@example.com");
    return QString();
}

} // namespace

const QStringList& RegistryCheckNames() {
    // Built once; index 0 is the no-check entry.
    static const QStringList names{
        QStringLiteral(u"不校验"),       QStringLiteral(u"身份证号"), QStringLiteral(u"统一社会信用代码"),
        QStringLiteral(u"组织机构代码"), QStringLiteral(u"银行卡号"), QStringLiteral(u"手机号码"),
        QStringLiteral(u"固定电话"),     QStringLiteral(u"邮政编码"), QStringLiteral(u"电子邮箱")};
    return names;
}

QString RegistryCheckName(RegistryCheck check) {
    // QStringList::value gives the empty text for an index outside the list.
    return RegistryCheckNames().value(int(check));
}

QString NormalizeRegistryValue(RegistryCheck check, const QString& value) {
    // An empty value or kCheckNone comes back unchanged, without the half-width conversion.
    if (check == kCheckNone || value.isEmpty())
        return value;
    const QString half = halfWidth(value);
    switch (check) {
    case kCheckPhone: {
        // "(010)62345678" and "（010）62345678" are written with a hyphen after the area code.
        QString v = withoutSpaces(half, false);
        // Runs after halfWidth, so "（010）62345678" has already become "(010)62345678" and turns
        // into "010-62345678"; a hyphen already after the bracket is consumed, so none is doubled.
        static const QRegularExpression bracketed(QStringLiteral("^\\((0\\d{2,3})\\)-?"));
        v.replace(bracketed, QStringLiteral("\\1-"));
        return v;
    }
    case kCheckEmail:
        return withoutSpaces(half, false);
    case kCheckMobile: {
        QString v = withoutSpaces(half, true);
        // Spaces and dashes are removed first, so "+86 138-…" loses its prefix as well.
        if (v.startsWith(QStringLiteral("+86")))
            v.remove(0, 3);
        else if (v.startsWith(QStringLiteral("0086")))
            v.remove(0, 4);
        return v;
    }
    case kCheckOrgCode: {
        const QString v = withoutSpaces(half, true).toUpper();
        // A nine-character code gets its hyphen back before the last character: "12345678X"
        // becomes "12345678-X".
        return v.size() == 9 ? v.left(8) + u'-' + v.right(1) : v;
    }
    default:
        // Identity numbers, credit codes, bank cards and postcodes lose every space and dash and
        // are upper-cased, so a trailing lowercase "x" of an identity number matches "X".
        return withoutSpaces(half, true).toUpper();
    }
}

QString CheckRegistryValue(RegistryCheck check, const QString& value) {
    const QString v = NormalizeRegistryValue(check, value);
    // A value that normalizes to nothing, such as only spaces, passes.
    if (v.isEmpty())
        return QString();
    switch (check) {
    case kCheckNone:
        return QString();
    case kCheckIdCard:
        return checkIdCard(v);
    case kCheckCreditCode:
        return checkCreditCode(v);
    case kCheckOrgCode:
        return checkOrgCode(v);
    case kCheckBankCard:
        return checkBankCard(v);
    case kCheckMobile:
        return checkMobile(v);
    case kCheckPhone:
        return checkPhone(v);
    case kCheckPostcode:
        return checkPostcode(v);
    case kCheckEmail:
        return checkEmail(v);
    }
    // Reached only for a check value outside the enum cases.
    return QString();
}

// Weights are powers of 3 modulo 31 (1, 3, 9, 27, 19, …); the check character is the alphabet
// entry at (31 − sum mod 31) mod 31, so a sum divisible by 31 gives '0'. Returns a null character
// for fewer than 17 characters or one outside the alphabet.
QChar CreditCodeCheckChar(QStringView first17) {
    if (first17.size() < 17)
        return QChar();
    int sum = 0;
    int weight = 1;
    for (int i = 0; i < 17; ++i) {
        const qsizetype value = kCreditAlphabet.indexOf(first17[i]);
        if (value < 0)
            return QChar();
        sum += int(value) * weight;
        weight = weight * 3 % 31;
    }
    return kCreditAlphabet[(31 - sum % 31) % 31];
}

QChar OrgCodeCheckChar(QStringView first8) {
    static constexpr std::array<int, 8> weights = {3, 7, 9, 10, 5, 8, 4, 2};
    if (first8.size() < 8)
        return QChar();
    int sum = 0;
    for (int i = 0; i < 8; ++i) {
        const QChar c = first8[i];
        int value = 0;
        if (IsAsciiDigit(c))
            value = c.unicode() - u'0';
        else if (c >= u'A' && c <= u'Z')
            value = c.unicode() - u'A' + 10;
        else
            return QChar();
        sum += value * weights[size_t(i)];
    }
    // r runs from 1 to 11: r 10 gives X, and r 11 (sum divisible by 11) becomes '0' through r %
    // 11.
    const int r = 11 - sum % 11;
    if (r == 10)
        return QChar(u'X');
    return QChar(char16_t(u'0' + r % 11));
}

// Doubles every second digit counting from the right, starting left of the last; a doubled value
// above 9 loses 9. Example "18": 8 is kept, 1 doubles to 2, the sum 10 passes.
bool LuhnValid(QStringView digits) {
    if (!allDigits(digits))
        return false;
    int sum = 0;
    bool twice = false; // every second digit from the right, not counting the check digit itself
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        int d = digits[i].unicode() - u'0';
        if (twice) {
            d *= 2;
            if (d > 9)
                d -= 9;
        }
        sum += d;
        twice = !twice;
    }
    return sum % 10 == 0;
}

} // namespace tess::convert
