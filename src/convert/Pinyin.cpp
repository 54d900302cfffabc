#include "convert/Pinyin.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"

#include <QByteArray>

#include <array>
#include <cerrno>
#include <iconv.h>

namespace tess::convert {

namespace {

struct LetterRange {
    char letter;
    int from;
    int to;
};

// First-level GB2312 characters are ordered by pinyin, so each initial covers one code range.
constexpr std::array<LetterRange, 23> kRanges = {{
    {'A', 0xB0A1, 0xB0C4}, {'B', 0xB0C5, 0xB2C0}, {'C', 0xB2C1, 0xB4ED}, {'D', 0xB4EE, 0xB6E9},
    {'E', 0xB6EA, 0xB7A1}, {'F', 0xB7A2, 0xB8C0}, {'G', 0xB8C1, 0xB9FD}, {'H', 0xB9FE, 0xBBF6},
    {'J', 0xBBF7, 0xBFA5}, {'K', 0xBFA6, 0xC0AB}, {'L', 0xC0AC, 0xC2E7}, {'M', 0xC2E8, 0xC4C2},
    {'N', 0xC4C3, 0xC5B5}, {'O', 0xC5B6, 0xC5BD}, {'P', 0xC5BE, 0xC6D9}, {'Q', 0xC6DA, 0xC8BA},
    {'R', 0xC8BB, 0xC8F5}, {'S', 0xC8F6, 0xCBF9}, {'T', 0xCBFA, 0xCDD9}, {'W', 0xCDDA, 0xCEF3},
    {'X', 0xCEF4, 0xD1B8}, {'Y', 0xD1B9, 0xD4D0}, {'Z', 0xD4D1, 0xD7F9},
}};

// Length of the UTF-8 sequence that starts with lead (1 for a stray byte).
int utf8SequenceLength(unsigned char lead) {
    if (lead >= 0xF0 && lead < 0xF8)
        return 4;
    if (lead >= 0xE0)
        return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0)
        return 2;
    return 1;
}

// GBK bytes of text; a character GBK cannot hold becomes "?", as a code-page conversion does.
QByteArray toGbk(const QString& text) {
    const iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw ConvertError(QStringLiteral(u"系统不支持GBK编码转换，无法取拼音首字母"));
    QByteArray in = text.toUtf8();
    QByteArray out;
    out.resize(in.size() * 2 + 16);
    char* inPtr = in.data();
    size_t inLeft = size_t(in.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) { // cannot happen with two bytes per character, but stay safe
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
            continue;
        }
        // EILSEQ or a cut-off sequence: one "?" for the character, then go on after it.
        const size_t skip = qMin(size_t(utf8SequenceLength(static_cast<unsigned char>(*inPtr))), inLeft);
        inPtr += skip;
        inLeft -= skip;
        if (outLeft == 0) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
        }
        *outPtr++ = '?';
        --outLeft;
    }
    iconv_close(cd);
    out.truncate(outPtr - out.data());
    return out;
}

bool isAsciiLetterOrDigit(unsigned char b) {
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z');
}

} // namespace

QChar GetPYHeadChar(unsigned char firstByte, unsigned char secondByte) {
    const int code = firstByte * 256 + secondByte;
    for (const LetterRange& r : kRanges) {
        if (code >= r.from && code <= r.to)
            return QChar(QLatin1Char(r.letter));
    }
    return QChar(u' ');
}

QString GetPYHeadChars(const QString& text) {
    const QByteArray bytes = toGbk(text);
    QString result;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            if (isAsciiLetterOrDigit(b))
                result += QChar(QLatin1Char(char(b)));
            ++i;
        } else if (i + 1 >= n) {
            ++i; // a lead byte without its partner
        } else {
            result += GetPYHeadChar(b, static_cast<unsigned char>(bytes[i + 1]));
            i += 2;
        }
    }
    return result;
}

} // namespace tess::convert
