/*
 * Turns a spreadsheet number-format code and a cell value into the text the cell shows. The
 * NumberFormat constructor splits the code into ';' sections and lexes each one into tokens plus
 * flags, which are kept in one Parsed. format() picks a section by its conditions or by the
 * value's sign. It then either turns the serial into calendar and clock parts for
 * renderDateSection, or passes the absolute value to renderNumberSection, which rounds on 15
 * significant digits through digitsOf and roundDecimal. formatText fills the '@' of a text
 * section, and GeneralNumberChars writes the plain General form that the fallbacks use.
 */
#include "import/NumberFormat.h"
#include "common/Namespaces.h"

#include <QDate>
#include <QList>

#include <charconv>
#include <cmath>
#include <cstring>

namespace tess::importing {

namespace {

// Token kinds a section is lexed into. Literal tokens carry text that is shown as is, and
// parseSection turns number marks inside date sections into Literals.
enum class Tok : quint8 {
    Literal,
    Zero,     // "0": a digit, or 0 when there is none
    Hash,     // "#": a digit when there is one
    Question, // "?": a digit, or a space
    Point,
    Comma,
    Percent,
    Exponent, // "E+" / "E-"
    Slash,    // of a fraction
    At,       // the text of a text cell
    General,
    Year,
    Month, // resolved to Minute where it stands next to hours or seconds
    Minute,
    Day,       // n 1-2: day of month, 3-4: weekday name
    WeekdayCn, // "aaa" 一, "aaaa" 星期一
    Hour,
    Second,
    SubSecond, // ".0", ".00", ".000" after seconds
    AmPm,      // text holds the two forms separated by "/"
    ElapsedHour,
    ElapsedMinute,
    ElapsedSecond,
};

// One lexed piece of a section. text keeps the source characters of number marks so that they can
// later be shown as literals.
struct Token {
    Tok kind = Tok::Literal;
    int n = 0; // letters in the run, digits of a sub-second part; Exponent: 1 for "+"
    QString text;
};

// One ';' section of a code: its tokens, an optional [condition] read by readBracket, and flags
// set at the end of parseSection that format() and the NumberFormat queries test. digits is only
// computed for sections that are not dates.
struct Section {
    QList<Token> tokens;
    bool hasCondition = false;
    QString op; // "<", "<=", ">", ">=", "=", "<>"
    double operand = 0;
    bool date = false;     // holds date or time parts
    bool duration = false; // holds an elapsed part
    bool text = false;     // holds "@"
    bool digits = false;   // holds a digit placeholder or General
    bool twelveHour = false;
    int subSecond = 0; // digits of the finest sub-second part
};

// Covers every token whose value comes from the date serial, elapsed parts included. It decides
// Section::date, which tokens keep their kind in a date section, and which tokens the neighbour
// search looks at.
bool isDateKind(Tok k) {
    switch (k) {
    case Tok::Year:
    case Tok::Month:
    case Tok::Minute:
    case Tok::Day:
    case Tok::WeekdayCn:
    case Tok::Hour:
    case Tok::Second:
    case Tok::SubSecond:
    case Tok::AmPm:
    case Tok::ElapsedHour:
    case Tok::ElapsedMinute:
    case Tok::ElapsedSecond:
        return true;
    default:
        return false;
    }
}

bool isPlaceholder(Tok k) {
    return k == Tok::Zero || k == Tok::Hash || k == Tok::Question;
}

// Lower-cases ASCII only: just A to Z change, so letter tests are case-insensitive for Latin
// letters while other characters compare as they are.
char16_t lower(QChar c) {
    const char16_t u = c.unicode();
    return u >= u'A' && u <= u'Z' ? char16_t(u + 32) : u;
}

// Appends text, merging it into a preceding Literal so that each literal run is a single token;
// renderWhole relies on this to see "000-0000" as placeholders around one literal. Empty text adds
// nothing, which is how "[$-409]" leaves no trace.
void addLiteral(QList<Token>& out, const QString& text) {
    if (text.isEmpty())
        return;
    if (!out.isEmpty() && out.last().kind == Tok::Literal)
        out.last().text += text;
    else
        out.append(Token{Tok::Literal, 0, text});
}

// Splits a format code into its sections at ";" outside quotes, escapes and brackets.
QList<QStringView> splitSections(QStringView code) {
    QList<QStringView> out;
    qsizetype start = 0;
    bool quoted = false;
    bool bracket = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            quoted = c != u'"';
        } else if (bracket) {
            bracket = c != u']';
        } else if (c == u'"') {
            quoted = true;
        } else if (c == u'[') {
            bracket = true;
        } else if (c == u'\\' || c == u'_' || c == u'*') {
            // A backslash, '_' or '*' takes the next character as its operand, so skipping that
            // character keeps an escaped "\;" from splitting the code.
            ++i;
        } else if (c == u';') {
            out.append(code.mid(start, i - start));
            start = i + 1;
        }
    }
    // The last section is always added: a code without ';' gives one section, and a trailing ';'
    // gives an empty last one.
    out.append(code.mid(start));
    return out;
}

// Reads the inside of one [...] into s. Elapsed-time units become tokens, a currency bracket
// becomes its symbol as a literal, and a comparison sets the section's condition.
void readBracket(QStringView inner, Section& s) {
    if (inner.isEmpty())
        return;
    // Elapsed time: [h], [hh], [mm], [ss] in either case.
    const char16_t first = lower(inner[0]);
    if (first == u'h' || first == u'm' || first == u's') {
        bool same = true;
        for (QChar c : inner)
            same = same && lower(c) == first;
        // Only a run of one repeated letter counts, so "[hh]" is ElapsedHour with n 2, while
        // "[Red]" or "[Magenta]" falls through and is ignored.
        if (same) {
            const Tok kind = first == u'h'   ? Tok::ElapsedHour
                             : first == u'm' ? Tok::ElapsedMinute
                                             : Tok::ElapsedSecond;
            s.tokens.append(Token{kind, int(inner.size()), QString()});
            return;
        }
    }
    if (inner[0] == u'$') {
        // A currency or locale: "[$¥-804]" shows "¥", "[$-409]" nothing.
        const qsizetype dash = inner.indexOf(u'-');
        // With no '-', the whole rest is the symbol, so "[$USD]" gives "USD". With '-' right after
        // '$', the text is empty and nothing is added.
        addLiteral(s.tokens, inner.mid(1, dash < 0 ? -1 : dash - 1).toString());
        return;
    }
    if (inner[0] == u'<' || inner[0] == u'>' || inner[0] == u'=') {
        // The operator is the whole run of '<', '>' and '=', so "[>=100]" gives op ">=" and
        // operand 100; conditionHolds treats any run it does not list as equality.
        qsizetype i = 1;
        while (i < inner.size() && (inner[i] == u'<' || inner[i] == u'>' || inner[i] == u'='))
            ++i;
        bool ok = false;
        const double v = inner.mid(i).trimmed().toDouble(&ok);
        // A number that does not parse drops the bracket, which leaves the section unconditional.
        if (ok) {
            s.hasCondition = true;
            s.op = inner.left(i).toString();
            s.operand = v;
        }
        return;
    }
    // Colours, [DBNum1] and other display hints change nothing in the text.
}

// Lexes one section left to right into tokens, then derives its flags. In a date section it also
// turns number marks into literals, gathers the sub-second digits and tells minutes from months.
Section parseSection(QStringView code) {
    Section s;
    QList<Token>& t = s.tokens;
    const qsizetype n = code.size();
    // Returns the length of the run of one letter starting at i, case-insensitively: "mmm" at i
    // gives 3.
    auto run = [&](qsizetype i, char16_t letter) {
        qsizetype j = i;
        while (j < n && lower(code[j]) == letter)
            ++j;
        return j - i;
    };
    auto startsWith = [&](qsizetype i, QStringView what) {
        return code.mid(i).startsWith(what, Qt::CaseInsensitive);
    };
    for (qsizetype i = 0; i < n;) {
        const QChar c = code[i];
        const char16_t l = lower(c);
        if (c == u'"') {
            // An unclosed quote takes the rest of the section as literal text.
            const qsizetype end = code.indexOf(u'"', i + 1);
            addLiteral(t, code.mid(i + 1, end < 0 ? -1 : end - i - 1).toString());
            i = end < 0 ? n : end + 1;
        } else if (c == u'\\') {
            // A trailing backslash adds nothing; i then passes n and the loop ends.
            if (i + 1 < n)
                addLiteral(t, code.mid(i + 1, 1).toString());
            i += 2;
        } else if (c == u'_') {
            addLiteral(t, QStringLiteral(" ")); // room for the next character
            i += 2;
        } else if (c == u'*') {
            i += 2; // repeat to fill the column: nothing in a text
        } else if (c == u'[') {
            const qsizetype end = code.indexOf(u']', i + 1);
            readBracket(code.mid(i + 1, end < 0 ? -1 : end - i - 1), s);
            i = end < 0 ? n : end + 1;
        } else if (c == u'0' || c == u'#' || c == u'?') {
            t.append(Token{c == u'0' ? Tok::Zero : c == u'#' ? Tok::Hash : Tok::Question, 0, QString(c)});
            ++i;
        } else if (c == u'.') {
            t.append(Token{Tok::Point, 0, QStringLiteral(".")});
            ++i;
        } else if (c == u',') {
            t.append(Token{Tok::Comma, 0, QStringLiteral(",")});
            ++i;
        } else if (c == u'%') {
            t.append(Token{Tok::Percent, 0, QStringLiteral("%")});
            ++i;
        } else if (l == u'e' && i + 1 < n && (code[i + 1] == u'+' || code[i + 1] == u'-')) {
            t.append(Token{Tok::Exponent, code[i + 1] == u'+' ? 1 : 0, code.mid(i, 2).toString()});
            i += 2;
        } else if (c == u'/') {
            t.append(Token{Tok::Slash, 0, QStringLiteral("/")});
            ++i;
        } else if (c == u'@') {
            t.append(Token{Tok::At, 0, QString()});
            ++i;
        } else if (startsWith(i, u"general")) {
            t.append(Token{Tok::General, 0, QString()});
            i += 7;
        } else if (startsWith(i, u"am/pm")) {
            t.append(Token{Tok::AmPm, 0, code.mid(i, 5).toString()});
            i += 5;
        } else if (startsWith(i, u"a/p")) {
            t.append(Token{Tok::AmPm, 0, code.mid(i, 3).toString()});
            i += 3;
        } else if (code.mid(i).startsWith(u"上午/下午")) {
            t.append(Token{Tok::AmPm, 0, QStringLiteral(u"上午/下午")});
            i += 5;
        } else if (l == u'a' && run(i, u'a') >= 3) {
            const qsizetype k = run(i, u'a');
            t.append(Token{Tok::WeekdayCn, int(k), QString()});
            i += k;
        } else if (l == u'y' || l == u'e') {
            const qsizetype k = run(i, l);
            t.append(Token{Tok::Year, l == u'e' ? 4 : int(k), QString()});
            i += k;
        } else if (l == u'm' || l == u'd' || l == u'h' || l == u's') {
            const qsizetype k = run(i, l);
            const Tok kind = l == u'm'   ? Tok::Month
                             : l == u'd' ? Tok::Day
                             : l == u'h' ? Tok::Hour
                                         : Tok::Second;
            t.append(Token{kind, int(k), QString()});
            i += k;
        } else {
            addLiteral(t, QString(c));
            ++i;
        }
    }

    // Flags are set from the whole token list. One elapsed token makes the section both a date and
    // a duration, and one AM/PM makes every hour in it twelve-hour.
    for (const Token& k : t) {
        s.date = s.date || isDateKind(k.kind);
        s.duration = s.duration || k.kind == Tok::ElapsedHour || k.kind == Tok::ElapsedMinute ||
                     k.kind == Tok::ElapsedSecond;
        s.text = s.text || k.kind == Tok::At;
        s.twelveHour = s.twelveHour || k.kind == Tok::AmPm;
    }
    if (s.date) {
        // In a date, number marks are plain text, except the sub-second digits after seconds,
        // and "m" next to hours or seconds counts minutes.
        QList<Token> out;
        for (qsizetype i = 0; i < t.size(); ++i) {
            const Token& k = t[i];
            const bool afterSeconds =
                !out.isEmpty() && (out.last().kind == Tok::Second || out.last().kind == Tok::ElapsedSecond);
            // A point right after seconds and followed by zeros becomes SubSecond, taking at most
            // three zeros: "ss.000" gives n 3, and a fourth '0' stays literal. subSecond keeps the
            // largest count, which is the unit whenOf rounds to.
            if (k.kind == Tok::Point && afterSeconds && i + 1 < t.size() && t[i + 1].kind == Tok::Zero) {
                int digits = 0;
                while (i + 1 < t.size() && t[i + 1].kind == Tok::Zero && digits < 3) {
                    ++digits;
                    ++i;
                }
                out.append(Token{Tok::SubSecond, digits, QString()});
                s.subSecond = std::max(s.subSecond, digits);
            } else if (!isDateKind(k.kind) && k.kind != Tok::At && k.kind != Tok::General) {
                addLiteral(out, k.text);
            } else {
                out.append(k);
            }
        }
        // t refers to s.tokens, so this replaces the section's tokens.
        t = out;
        // Finds the nearest date-kind token from 'from' in the direction of step, skipping
        // literals; it returns Literal when there is none.
        auto neighbour = [&](qsizetype from, int step) -> Tok {
            for (qsizetype j = from + step; j >= 0 && j < t.size(); j += step)
                if (isDateKind(t[j].kind))
                    return t[j].kind;
            return Tok::Literal;
        };
        for (qsizetype i = 0; i < t.size(); ++i) {
            // Only "m" and "mm" can be minutes; longer runs stay month names.
            if (t[i].kind != Tok::Month || t[i].n > 2)
                continue;
            const Tok before = neighbour(i, -1);
            const Tok after = neighbour(i, 1);
            // Only the nearest date part on each side counts. In "yyyy-mm-dd hh:mm" the first "mm"
            // sits between Year and Day and stays a month, while the second follows Hour and
            // becomes Minute; "mm:ss" becomes Minute because of the Second after it.
            if (before == Tok::Hour || before == Tok::ElapsedHour || after == Tok::Second ||
                after == Tok::ElapsedSecond)
                t[i].kind = Tok::Minute;
        }
    } else {
        // A non-date section shows digits if it holds any placeholder or General. A section made
        // only of literals prints its text for the number, as the zero section of an accounting
        // format does.
        for (const Token& k : t)
            s.digits = s.digits || isPlaceholder(k.kind) || k.kind == Tok::General;
    }
    return s;
}

} // namespace

// Parsed once, in the constructor. When general is true, sections stays empty and format() uses
// the General text.
struct NumberFormat::Parsed {
    QString code;
    QList<Section> sections;
    bool general = true;
};

namespace {

// ---- numbers --------------------------------------------------------------------------------

// The value's 15 significant digits (trailing zeros kept) and its decimal exponent: 250.4724 is
// "250472400000000" and 2. Zero gives "000000000000000" and 0.
struct Digits {
    // Fifteen digit characters followed by a terminator.
    char d[16] = {};
    int exp = 0;
    bool negative = false;
};

// to_chars in scientific form with 14 decimals yields 15 significant digits, already rounded, so
// the first digit and the 14 after the point are copied. For 0.1 + 0.2 the text is
// "3.00000000000000e-01", which gives d "300000000000000" and exp -1.
Digits digitsOf(double v) {
    Digits out;
    // Negative zero counts as not negative, so no "-0" appears.
    out.negative = std::signbit(v) && v != 0;
    char buf[40];
    const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific, 14);
    // "d.dddddddddddddde+XX"
    out.d[0] = buf[0];
    std::memcpy(out.d + 1, buf + 2, 14);
    out.d[15] = 0;
    const char* e = std::find(buf, r.ptr, 'e');
    // from_chars does not accept a leading '+', so it is skipped; a '-' is kept so that "e-03"
    // parses as -3.
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, out.exp);
    if (v == 0)
        out.exp = 0;
    return out;
}

// |v| rounded to `decimals` places, half away from zero, on its 15 significant digits: the
// integer digits (no leading zeros; empty for 0) and exactly `decimals` fraction digits.
void roundDecimal(double v, int decimals, std::string& whole, std::string& fraction) {
    whole.clear();
    fraction.clear();
    // Zero and non-finite values give an empty whole part and a fraction of `decimals` zeros.
    if (v == 0 || !std::isfinite(v)) {
        fraction.assign(size_t(decimals), '0');
        return;
    }
    Digits ds = digitsOf(v);
    std::string digits(ds.d, 15);
    int exp = ds.exp; // the first digit's place: 10^exp
    // keep counts the significant digits at or left of the last kept decimal place. For 250.4724
    // with 2 decimals: exp is 2 and keep is 5, so the digits are "25047"; the next digit, '2',
    // does not round up, giving whole "250" and fraction "47".
    const int keep = exp + 1 + decimals;
    // keep below 0 means the first digit lies at least two places past the last kept one, so the
    // value rounds to zero: 0.0004 with 2 decimals has exp -4 and keep -1.
    if (keep < 0) {
        fraction.assign(size_t(decimals), '0');
        return;
    }
    // keep of 15 or more keeps every digit and needs no rounding.
    if (keep < 15) {
        const bool up = digits[size_t(keep)] >= '5';
        digits.resize(size_t(keep));
        // A round-up carries leftward through nines, and a carry past the first digit prepends '1'
        // and raises the exponent. For 9.996 with 2 decimals, keep 3 turns "999" into "1000" with
        // exp 1, giving whole "10" and fraction "00". keep 0 takes the same path: 0.006 with 2
        // decimals becomes the digit "1" at exp -2, so the fraction is "01".
        if (up) {
            int i = keep - 1;
            for (; i >= 0; --i) {
                if (digits[size_t(i)] == '9') {
                    digits[size_t(i)] = '0';
                } else {
                    ++digits[size_t(i)];
                    break;
                }
            }
            if (i < 0) {
                digits.insert(digits.begin(), '1');
                ++exp;
            }
        }
    }
    // Place the digits: those before the point make the whole part.
    const int wholeDigits = exp + 1;
    for (int i = 0; i < wholeDigits; ++i)
        whole += i < int(digits.size()) ? digits[size_t(i)] : '0';
    for (int i = 0; i < decimals; ++i) {
        const int at = wholeDigits + i;
        fraction += at >= 0 && at < int(digits.size()) ? digits[size_t(at)] : '0';
    }
    const size_t nz = whole.find_first_not_of('0');
    whole = nz == std::string::npos ? std::string() : whole.substr(nz);
}

// Inserts ',' before each digit (except the first) where the count of digits from it to the end is
// a multiple of three: "1234567" becomes "1,234,567".
QString groupThousands(const QString& digits) {
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

// The integer part of a number section: placeholders filled from the right, extra digits before
// the leftmost one; thousands separators when asked and the placeholders stand together.
QString renderWhole(const QList<Token>& tokens, const std::string& digitsIn, bool group) {
    qsizetype first = -1, last = -1;
    int zeros = 0, questions = 0;
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        if (!isPlaceholder(tokens[i].kind))
            continue;
        if (first < 0)
            first = i;
        last = i;
        zeros += tokens[i].kind == Tok::Zero ? 1 : 0;
        questions += tokens[i].kind == Tok::Question ? 1 : 0;
    }
    // Interleaved means a literal lies between the first and the last placeholder; only then are
    // the digits dealt out one per placeholder.
    bool interleaved = false;
    for (qsizetype i = first + 1; first >= 0 && i < last; ++i)
        interleaved = interleaved || tokens[i].kind == Tok::Literal;
    const QString digits = QString::fromLatin1(digitsIn.data(), qsizetype(digitsIn.size()));
    QString out;
    // In this path the digits are zero-padded to the count of '0' placeholders, grouped, then
    // space-padded to the count of '0' plus '?' placeholders, so commas count toward that width.
    // With "#,##0", digits "1234" give "1,234" and empty digits give "0".
    if (!interleaved) {
        QString number = digits;
        while (number.size() < zeros)
            number.prepend(u'0');
        if (group)
            number = groupThousands(number);
        while (number.size() < zeros + questions)
            number.prepend(u' ');
        // The number stands where the first placeholder was, and literals keep their places. Other
        // tokens, such as the remaining placeholders, print nothing.
        for (qsizetype i = 0; i < tokens.size(); ++i) {
            if (i == first)
                out += number;
            else if (tokens[i].kind == Tok::Literal)
                out += tokens[i].text;
        }
        // With no placeholder, the digits follow the literals: ".00" shows 12.5 as "12.50".
        if (first < 0)
            out += number;
        return out;
    }
    // Placeholders with text between them ("000-0000"): digits from the right, one each.
    qsizetype next = digits.size() - 1;
    for (qsizetype i = tokens.size() - 1; i >= 0; --i) {
        const Token& k = tokens[i];
        if (k.kind == Tok::Literal) {
            out.prepend(k.text);
        } else if (isPlaceholder(k.kind)) {
            if (i == first && next >= 0) {
                out.prepend(digits.left(next + 1));
                next = -1;
            } else if (next >= 0) {
                out.prepend(digits[next--]);
            } else if (k.kind == Tok::Zero) {
                out.prepend(u'0');
            } else if (k.kind == Tok::Question) {
                out.prepend(u' ');
            }
        }
    }
    return out;
}

// Fraction digits fill the placeholders left to right, and missing ones read as '0'. Then, from
// the right, trailing zero digits under '#' are removed and those under '?' become spaces,
// stopping at the first nonzero digit or '0' placeholder. So "0.0#" with fraction "50" shows "5".
QString renderFraction(const QList<Token>& tokens, const std::string& digits) {
    // Trailing "#" and "?" show no zero digit.
    QList<QChar> shown;
    qsizetype di = 0;
    for (const Token& k : tokens)
        if (isPlaceholder(k.kind))
            shown.append(di < qsizetype(digits.size()) ? QChar(char16_t(digits[size_t(di++)])) : QChar(u'0'));
    qsizetype p = shown.size();
    for (qsizetype i = tokens.size() - 1; i >= 0 && p > 0; --i) {
        if (!isPlaceholder(tokens[i].kind))
            continue;
        --p;
        if (shown[p] != u'0' || tokens[i].kind == Tok::Zero)
            break;
        shown[p] = tokens[i].kind == Tok::Question ? QChar(u' ') : QChar();
    }
    QString out;
    p = 0;
    for (const Token& k : tokens) {
        if (isPlaceholder(k.kind)) {
            if (!shown[p].isNull())
                out += shown[p];
            ++p;
        } else if (k.kind == Tok::Literal) {
            out += k.text;
        }
    }
    return out;
}

// A number in a section with a fraction ("# ?/?", "?/8").
QString renderFractionSection(const Section& s, double v) {
    const QList<Token>& t = s.tokens;
    // The last slash in the section is the fraction's.
    qsizetype slash = -1;
    for (qsizetype i = 0; i < t.size(); ++i)
        if (t[i].kind == Tok::Slash)
            slash = i;
    // Numerator: the placeholders right before the slash; the whole part: placeholders before it.
    qsizetype numStart = slash;
    // The numerator is the run of placeholders directly before the slash; any placeholder further
    // left means a whole part is shown.
    while (numStart > 0 && isPlaceholder(t[numStart - 1].kind))
        --numStart;
    bool hasWhole = false;
    for (qsizetype i = 0; i < numStart; ++i)
        hasWhole = hasWhole || isPlaceholder(t[i].kind);
    int denDigits = 0;
    int fixedDen = 0;
    qsizetype denEnd = slash + 1;
    // The denominator is either the placeholders after the slash, counted, or a number written as
    // literal text right after it, such as the "8" of "?/8".
    for (; denEnd < t.size(); ++denEnd) {
        if (isPlaceholder(t[denEnd].kind)) {
            ++denDigits;
        } else if (t[denEnd].kind == Tok::Literal && denDigits == 0 && fixedDen == 0) {
            bool ok = false;
            // Only the literal's first space-separated word is read; a word that is not an integer
            // leaves the denominator free.
            const QString lead = t[denEnd].text.section(u' ', 0, 0);
            fixedDen = lead.toInt(&ok);
            if (!ok)
                fixedDen = 0;
            break;
        } else {
            break;
        }
    }
    // Without whole placeholders, the whole value goes into the fraction, so 1.5 under "?/?" shows
    // "3/2".
    double whole = hasWhole ? std::floor(v) : 0;
    const double frac = v - whole;
    long long num = 0, den = 1;
    // A fixed denominator only rounds the numerator, which is not reduced: "?/8" shows 0.3 as
    // "2/8".
    if (fixedDen > 0) {
        den = fixedDen;
        num = std::llround(frac * double(den));
    } else {
        const long long maxDen =
            denDigits <= 0 ? 9 : std::min<long long>(99999, std::llround(std::pow(10, denDigits)) - 1);
        double best = 2;
        for (long long d = 1; d <= maxDen; ++d) {
            const long long n = std::llround(frac * double(d));
            const double err = std::fabs(frac - double(n) / double(d));
            if (err < best - 1e-12) {
                best = err;
                num = n;
                den = d;
            }
        }
    }
    // A fraction that rounds to a whole carries into the whole part: 0.98 under "# ?/?" fits 1/1
    // best and shows "1".
    if (hasWhole && num == den) {
        whole += 1;
        num = 0;
    }
    QString out;
    // A whole of zero passes no digits, so renderWhole shows only its '0' padding or nothing. The
    // numerator and denominator are printed plainly, whatever their placeholder widths.
    std::string wholeDigits = whole > 0 ? std::to_string((long long)whole) : std::string();
    if (hasWhole)
        out += renderWhole(t.mid(0, numStart), wholeDigits, false);
    if (hasWhole && num == 0)
        return out.trimmed().isEmpty() ? QStringLiteral("0") : out.trimmed();
    out += QString::number(num) + u'/' + QString::number(den);
    // Literals after the denominator follow it; with a fixed denominator, the literal that held it
    // is skipped.
    for (qsizetype i = denEnd + (fixedDen > 0 ? 1 : 0); i < t.size(); ++i)
        if (t[i].kind == Tok::Literal)
            out += t[i].text;
    return out;
}

// Renders a non-negative value with one number section; format() passes the absolute value and
// handles the sign.
QString renderNumberSection(const Section& s, double v) {
    // A slash with placeholders beside it makes a fraction.
    for (qsizetype i = 0; i < s.tokens.size(); ++i)
        if (s.tokens[i].kind == Tok::Slash &&
            ((i > 0 && isPlaceholder(s.tokens[i - 1].kind)) ||
             (i + 1 < s.tokens.size() && isPlaceholder(s.tokens[i + 1].kind))))
            return renderFractionSection(s, v);
    // Percent signs multiply and then stand as text; so does a slash that is no fraction.
    QList<Token> t;
    // Each '%' multiplies once, so "0%" shows 0.125 as "13%".
    for (const Token& k : s.tokens) {
        if (k.kind == Tok::Percent)
            v *= 100;
        if (k.kind == Tok::Percent || k.kind == Tok::Slash)
            addLiteral(t, k.text);
        else
            t.append(k);
    }
    bool general = false;
    for (const Token& k : t)
        general = general || k.kind == Tok::General;
    if (general) {
        // General within a section ("\"¥\"General") shows the number at full precision.
        QString out;
        for (const Token& k : t)
            out += k.kind == Tok::General   ? GeneralNumberText(v)
                   : k.kind == Tok::Literal ? k.text
                                            : QString();
        return out;
    }
    if (!s.digits) {
        QString out; // only text, such as the "-" an accounting format shows for zero
        for (const Token& k : t)
            out += k.kind == Tok::Literal ? k.text : QString();
        return out;
    }

    // The first point before any exponent splits the whole part from the fraction, and the first
    // exponent ends the fraction. Tokens after the exponent are read only when the exponent is
    // printed.
    qsizetype point = -1, exponent = -1;
    for (qsizetype i = 0; i < t.size(); ++i) {
        if (t[i].kind == Tok::Point && point < 0 && exponent < 0)
            point = i;
        if (t[i].kind == Tok::Exponent && exponent < 0)
            exponent = i;
    }
    const qsizetype wholeEnd = point >= 0 ? point : exponent >= 0 ? exponent : t.size();
    const qsizetype fracEnd = exponent >= 0 ? exponent : t.size();
    QList<Token> wholeTokens = t.mid(0, wholeEnd);
    QList<Token> fracTokens = point >= 0 ? t.mid(point + 1, fracEnd - point - 1) : QList<Token>();

    // Commas after the last whole placeholder divide by a thousand each; one between
    // placeholders groups the thousands.
    bool group = false;
    {
        qsizetype lastPlaceholder = -1, firstPlaceholder = -1;
        for (qsizetype i = 0; i < wholeTokens.size(); ++i)
            if (isPlaceholder(wholeTokens[i].kind)) {
                lastPlaceholder = i;
                if (firstPlaceholder < 0)
                    firstPlaceholder = i;
            }
        QList<Token> kept;
        for (qsizetype i = 0; i < wholeTokens.size(); ++i) {
            const Token& k = wholeTokens[i];
            if (k.kind == Tok::Comma) {
                // "0," shows 12345 as "12", "#,##0" groups, and a comma before any placeholder
                // stays as text. Commas after the point are dropped without scaling.
                if (i > lastPlaceholder && lastPlaceholder >= 0)
                    v /= 1000;
                else if (i > firstPlaceholder && firstPlaceholder >= 0)
                    group = true;
                else
                    addLiteral(kept, k.text);
                continue;
            }
            kept.append(k);
        }
        wholeTokens = kept;
        QList<Token> fracKept;
        for (const Token& k : fracTokens)
            if (k.kind != Tok::Comma)
                fracKept.append(k);
        fracTokens = fracKept;
    }
    // The decimals are the placeholders after the point; literals there do not count.
    int decimals = 0;
    for (const Token& k : fracTokens)
        decimals += isPlaceholder(k.kind) ? 1 : 0;

    int exp10 = 0;
    // Finds the power of ten to divide by before rounding; zero keeps exponent 0.
    if (exponent >= 0 && v != 0) {
        int wholePlaces = 0;
        bool leadingHash = false;
        for (const Token& k : wholeTokens)
            if (isPlaceholder(k.kind)) {
                if (wholePlaces == 0)
                    leadingHash = k.kind == Tok::Hash;
                ++wholePlaces;
            }
        const int magnitude = int(std::floor(std::log10(std::fabs(v))));
        // In engineering form, "##0.0E+0" shows 12345 as "12.3E+3" and 0.00012 as "120.0E-6";
        // floor keeps the exponent a multiple of three below zero too.
        if (leadingHash && wholePlaces > 1) {
            // Engineering form: the exponent is a multiple of the whole places.
            exp10 = int(std::floor(double(magnitude) / wholePlaces)) * wholePlaces;
        } else {
            // Otherwise the whole places are filled: "0.00E+00" gives 12345 exponent 4 and shows
            // "1.23E+04", while "00.0E+0" leaves two digits before the point.
            exp10 = magnitude - std::max(0, wholePlaces - 1);
        }
        v /= std::pow(10.0, exp10);
        // Rounding can carry into another place ("9.99" with one decimal).
        std::string w, f;
        roundDecimal(v, decimals, w, f);
        // For example, 9.99 under "0.0E+00" rounds to "10.0", so it is shifted once more to print
        // "1.0E+01".
        if (!(leadingHash && wholePlaces > 1) && int(w.size()) > std::max(1, wholePlaces)) {
            v /= 10;
            ++exp10;
        }
    }

    std::string whole, fraction;
    roundDecimal(v, decimals, whole, fraction);
    QString result = renderWhole(wholeTokens, whole, group);
    if (point >= 0) {
        result += u'.';
        result += renderFraction(fracTokens, fraction);
    }
    // The letter keeps the case the code wrote. '+' shows only for an "E+" code, and '-' shows for
    // any negative exponent. The exponent is zero-padded to the number of placeholders after it,
    // with at least one digit, and the literals after them follow.
    if (exponent >= 0) {
        const Token& e = t[exponent];
        result += e.text.left(1);
        if (exp10 < 0)
            result += u'-';
        else if (e.n == 1)
            result += u'+';
        int places = 0;
        QString tail;
        for (qsizetype i = exponent + 1; i < t.size(); ++i) {
            if (isPlaceholder(t[i].kind))
                ++places;
            else if (t[i].kind == Tok::Literal)
                tail += t[i].text;
        }
        result += QStringLiteral("%1").arg(std::abs(exp10), std::max(1, places), 10, QChar(u'0')) + tail;
    }
    return result;
}

// ---- dates ----------------------------------------------------------------------------------

struct When {
    int year = 0, month = 0, day = 0, weekday = 0; // weekday 1 Monday … 7 Sunday
    qint64 hour = 0, minute = 0, second = 0;
    int sub = 0; // thousandths
    // Whole seconds since serial 0, for elapsed parts that do not wrap at a day.
    qint64 totalSeconds = 0;
};

// Splits a serial day number into calendar and clock parts. It returns false when the serial is
// not finite, is negative, is too large, or lands past year 9999; format() then shows General
// text.
bool whenOf(double serial, bool date1904, int subDigits, When& w) {
    if (!std::isfinite(serial) || serial < 0 || serial > 2958466)
        return false;
    const qint64 unitsPerSecond = subDigits >= 3 ? 1000 : subDigits == 2 ? 100 : subDigits == 1 ? 10 : 1;
    // The serial is rounded once, to the finest unit shown, so any carry reaches seconds, minutes
    // and the day together. With no sub-second digits, 0.999999999 rounds to 86400 seconds and
    // reads as the next day at 00:00:00, not 23:59:60.
    const qint64 units = std::llround(serial * 86400.0 * double(unitsPerSecond));
    const qint64 perDay = 86400 * unitsPerSecond;
    const qint64 days = units / perDay;
    const qint64 rest = units % perDay;
    const qint64 seconds = rest / unitsPerSecond;
    // Sub-seconds are always kept in thousandths: with two digits shown, 45 hundredths become 450.
    w.sub = int((rest % unitsPerSecond) * (1000 / unitsPerSecond));
    w.hour = seconds / 3600;
    w.minute = seconds / 60 % 60;
    w.second = seconds % 60;
    w.totalSeconds = units / unitsPerSecond;
    QDate d;
    // The 1904 system counts from 1904-01-01 as day 0. The 1900 system counts days 1 to 59 from
    // 1899-12-31, so day 1 is 1900-01-01, and later days from 1899-12-30, so day 61 is 1900-03-01.
    // Days 0 and 60 have no real date and are filled in by hand.
    if (date1904) {
        d = QDate(1904, 1, 1).addDays(days);
    } else if (days == 0) {
        w.year = 1900;
        w.month = 1;
        w.day = 0; // the spreadsheet's "day 0"
        w.weekday = 6;
        return true;
    } else if (days == 60) {
        w.year = 1900; // the leap day the 1900 system counts though it never was
        w.month = 2;
        w.day = 29;
        w.weekday = 3;
        return true;
    } else {
        d = QDate(1899, 12, days < 60 ? 31 : 30).addDays(days);
    }
    if (!d.isValid() || d.year() > 9999)
        return false;
    w.year = d.year();
    w.month = d.month();
    w.day = d.day();
    w.weekday = d.dayOfWeek();
    return true;
}

// Zero-pads v to width digits; width 1 adds no padding, and a longer value is not cut.
QString pad(qint64 v, int width) {
    return QStringLiteral("%1").arg(v, width, 10, QChar(u'0'));
}

const char* const kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                   "July",    "August",   "September", "October", "November", "December"};
const char* const kDayNames[] = {"Monday", "Tuesday",  "Wednesday", "Thursday",
                                 "Friday", "Saturday", "Sunday"};
const char16_t* const kCnDays[] = {u"一", u"二", u"三", u"四", u"五", u"六", u"日"};

// Prints each token of a date section in order, taking values from w. The elapsed tokens present
// decide whether minutes and seconds wrap within a larger unit.
QString renderDateSection(const Section& s, const When& w) {
    bool elapsedHour = false, elapsedMinute = false;
    for (const Token& k : s.tokens) {
        elapsedHour = elapsedHour || k.kind == Tok::ElapsedHour;
        elapsedMinute = elapsedMinute || k.kind == Tok::ElapsedMinute;
    }
    QString out;
    for (const Token& k : s.tokens) {
        switch (k.kind) {
        case Tok::Literal:
            out += k.text;
            break;
        case Tok::Year:
            // "y" and "yy" give two digits; any longer run gives four.
            out += k.n <= 2 ? pad(w.year % 100, 2) : pad(w.year, 4);
            break;
        case Tok::Month:
            // "m"/"mm" give the month number, "mmm" a three-letter English name, "mmmm" the full
            // name, and five or more letters the first letter.
            if (k.n <= 2)
                out += pad(w.month, k.n);
            else if (k.n == 3)
                out += QString::fromLatin1(kMonthNames[w.month - 1]).left(3);
            else if (k.n == 4)
                out += QString::fromLatin1(kMonthNames[w.month - 1]);
            else
                out += QString::fromLatin1(kMonthNames[w.month - 1]).left(1);
            break;
        case Tok::Day:
            // "d"/"dd" give the day of the month, "ddd" a three-letter weekday, and longer runs
            // the full name; day 0 of the 1900 system prints 0.
            if (k.n <= 2)
                out += pad(w.day, k.n);
            else if (k.n == 3)
                out += QString::fromLatin1(kDayNames[w.weekday - 1]).left(3);
            else
                out += QString::fromLatin1(kDayNames[w.weekday - 1]);
            break;
        case Tok::WeekdayCn:
            out +=
                (k.n >= 4 ? QStringLiteral(u"星期") : QString()) + QString::fromUtf16(kCnDays[w.weekday - 1]);
            break;
        case Tok::Hour: {
            qint64 h = w.hour;
            // AM/PM anywhere in the section turns hours 0 and 12 into 12, and 13 to 23 into 1 to
            // 11.
            if (s.twelveHour) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += pad(h, std::min(k.n, 2));
            break;
        }
        case Tok::Minute:
            // A plain minute wraps within the hour, unless the section has [m] without [h]; then
            // it counts all minutes.
            out += pad(elapsedHour || !elapsedMinute ? w.minute : w.totalSeconds / 60, std::min(k.n, 2));
            break;
        case Tok::Second:
            out += pad(w.second, std::min(k.n, 2));
            break;
        case Tok::SubSecond:
            // Thousandths are cut, not rounded, to the digits shown, because whenOf already
            // rounded to them: 450 under ".00" shows ".45".
            out += u'.' + pad(w.sub, 3).left(k.n);
            break;
        case Tok::AmPm: {
            // The 24-hour clock decides: the second form is used from noon on, in the case the
            // code wrote, so "a/p" gives "a" or "p" and "上午/下午" gives 上午 or 下午.
            const bool pm = w.hour >= 12;
            const QStringList forms = k.text.split(u'/');
            if (k.text.size() == 5 && forms.size() == 2 && forms[0].size() == 2) // AM/PM in its case
                out += pm ? forms[1] : forms[0];
            else
                out += pm ? forms.value(1) : forms.value(0);
            break;
        }
        case Tok::ElapsedHour:
            // Elapsed hours do not wrap: "[h]:mm:ss" shows 1.5 days as "36:00:00".
            out += pad(w.totalSeconds / 3600, k.n);
            break;
        case Tok::ElapsedMinute:
            // [m] counts all minutes unless [h] takes the hours, in which case it wraps within the
            // hour. [s] likewise wraps only when a larger elapsed unit is present.
            out += pad(elapsedHour ? w.minute : w.totalSeconds / 60, k.n);
            break;
        case Tok::ElapsedSecond:
            out += pad(elapsedHour || elapsedMinute ? w.second : w.totalSeconds, k.n);
            break;
        default:
            break;
        }
    }
    return out;
}

// Operators not listed here, "=" included, compare for equality.
bool conditionHolds(const Section& s, double v) {
    const QString& op = s.op;
    if (op == u"<")
        return v < s.operand;
    if (op == u"<=" || op == u"=<")
        return v <= s.operand;
    if (op == u">")
        return v > s.operand;
    if (op == u">=" || op == u"=>")
        return v >= s.operand;
    if (op == u"<>")
        return v != s.operand;
    return v == s.operand;
}

} // namespace

// An empty code is General.
NumberFormat::NumberFormat() : NumberFormat(QString()) {}

// The General test uses the trimmed code, case-insensitively. Other codes are parsed once here, as
// written, with surrounding spaces included.
NumberFormat::NumberFormat(const QString& code) {
    auto p = std::make_shared<Parsed>();
    p->code = code;
    const QString trimmed = code.trimmed();
    p->general = trimmed.isEmpty() || trimmed.compare(u"General", Qt::CaseInsensitive) == 0;
    if (!p->general)
        for (QStringView section : splitSections(code))
            p->sections.append(parseSection(section));
    m_parsed = std::move(p);
}

const QString& NumberFormat::code() const {
    return m_parsed->code;
}

bool NumberFormat::isGeneral() const {
    return m_parsed->general;
}

// A date needs a first section with date parts and no elapsed parts; elapsed parts make it a
// duration.
bool NumberFormat::isDate() const {
    return !m_parsed->sections.isEmpty() && m_parsed->sections.first().date && !isDuration();
}

bool NumberFormat::isDuration() const {
    return !m_parsed->sections.isEmpty() && m_parsed->sections.first().duration;
}

// Text only when the code is a single section that holds '@' and no digit placeholder or General.
bool NumberFormat::isText() const {
    const auto& sections = m_parsed->sections;
    return sections.size() == 1 && sections.first().text && !sections.first().digits;
}

// Picks a section for value and renders it. Values the format cannot place fall back to General
// text.
QString NumberFormat::format(double value, bool date1904) const {
    const Parsed& p = *m_parsed;
    // Infinities and NaN show "#NUM!" through GeneralNumberChars.
    if (p.general || !std::isfinite(value))
        return GeneralNumberText(value);
    // The sections for numbers: a last one made for text does not count.
    qsizetype count = p.sections.size();
    // A fourth section is always for text and is left out; so is a final text-only section among
    // two or three.
    if (count == 4 ||
        (count > 1 && p.sections.last().text && !p.sections.last().digits && !p.sections.last().date))
        --count;
    // A code that is only text shows numbers in General form.
    if (count == 1 && p.sections.first().text && !p.sections.first().digits && !p.sections.first().date)
        return GeneralNumberText(value); // "@" shows a number as it is
    int chosen = 0;
    bool ownSign = false; // the section shows the sign itself
    const bool conditional = p.sections.first().hasCondition || (count > 1 && p.sections[1].hasCondition);
    // With a condition in the first or second section, the first section whose condition holds, or
    // which has none, is used; failing that, the last numeric one is used. The sign is then added
    // by this method.
    if (conditional) {
        chosen = -1;
        for (int i = 0; i < count && chosen < 0; ++i) {
            const Section& s = p.sections[i];
            if (!s.hasCondition || conditionHolds(s, value))
                chosen = i;
        }
        if (chosen < 0)
            chosen = int(count) - 1;
        ownSign = false;
    } else if (count == 2) {
        chosen = value < 0 ? 1 : 0;
        ownSign = chosen == 1;
    } else if (count >= 3) {
        // With three sections, the order is positive, negative, zero.
        chosen = value > 0 ? 0 : value < 0 ? 1 : 2;
        ownSign = chosen == 1;
    }
    const Section& s = p.sections[chosen];
    if (s.date) {
        When w;
        // Negative serials and out-of-range dates cannot be placed, so they show as General
        // numbers.
        if (!whenOf(value, date1904, s.subSecond, w))
            return GeneralNumberText(value);
        return renderDateSection(s, w);
    }
    QString text = renderNumberSection(s, std::fabs(value));
    // The section renders |value|. A minus is added only when the section was not picked as the
    // sign-based negative one and it shows digits, so a text-only section never gets one.
    if (value < 0 && !ownSign && s.digits)
        text.prepend(u'-');
    return text;
}

// Renders a text cell: '@' in the text section becomes the text, and literals stay. The fourth
// section, or a last section made only for text, is used; without one, the text is shown
// unchanged. Built-in code 41 shows "abc" as " abc ".
QString NumberFormat::formatText(const QString& text) const {
    const Parsed& p = *m_parsed;
    const Section* textSection = nullptr;
    if (p.sections.size() == 4)
        textSection = &p.sections[3];
    else if (!p.sections.isEmpty() && p.sections.last().text && !p.sections.last().digits &&
             !p.sections.last().date)
        textSection = &p.sections.last();
    if (!textSection)
        return text;
    QString out;
    for (const Token& k : textSection->tokens) {
        if (k.kind == Tok::At)
            out += text;
        else if (k.kind == Tok::Literal)
            out += k.text;
    }
    return out;
}

// Returns the code for a built-in format id. Ids not listed give an empty string, which
// NumberFormat reads as General.
QString NumberFormat::BuiltinCode(int id) {
    switch (id) {
    case 0:
        return QStringLiteral("General");
    case 1:
        return QStringLiteral("0");
    case 2:
        return QStringLiteral("0.00");
    case 3:
        return QStringLiteral("#,##0");
    case 4:
        return QStringLiteral("#,##0.00");
    case 5:
        return QStringLiteral(u"\"¥\"#,##0;\"¥\"\\-#,##0");
    case 6:
        return QStringLiteral(u"\"¥\"#,##0;[Red]\"¥\"\\-#,##0");
    case 7:
        return QStringLiteral(u"\"¥\"#,##0.00;\"¥\"\\-#,##0.00");
    case 8:
        return QStringLiteral(u"\"¥\"#,##0.00;[Red]\"¥\"\\-#,##0.00");
    case 9:
        return QStringLiteral("0%");
    case 10:
        return QStringLiteral("0.00%");
    case 11:
        return QStringLiteral("0.00E+00");
    case 12:
        return QStringLiteral("# ?/?");
    case 13:
        return QStringLiteral("# ?\?/??");
    case 14:
        return QStringLiteral("yyyy/m/d");
    case 15:
        return QStringLiteral("d-mmm-yy");
    case 16:
        return QStringLiteral("d-mmm");
    case 17:
        return QStringLiteral("mmm-yy");
    case 18:
        return QStringLiteral("h:mm AM/PM");
    case 19:
        return QStringLiteral("h:mm:ss AM/PM");
    case 20:
        return QStringLiteral("h:mm");
    case 21:
        return QStringLiteral("h:mm:ss");
    case 22:
        return QStringLiteral("yyyy/m/d h:mm");
    case 27:
    case 36:
    case 50:
    case 52:
    case 57:
        return QStringLiteral(u"yyyy\"年\"m\"月\"");
    case 28:
    case 29:
    case 51:
    case 53:
    case 54:
    case 58:
        return QStringLiteral(u"m\"月\"d\"日\"");
    case 30:
        return QStringLiteral("m-d-yy");
    case 31:
        return QStringLiteral(u"yyyy\"年\"m\"月\"d\"日\"");
    case 32:
        return QStringLiteral(u"h\"时\"mm\"分\"");
    case 33:
        return QStringLiteral(u"h\"时\"mm\"分\"ss\"秒\"");
    case 34:
    case 55:
        return QStringLiteral(u"上午/下午h\"时\"mm\"分\"");
    case 35:
    case 56:
        return QStringLiteral(u"上午/下午h\"时\"mm\"分\"ss\"秒\"");
    case 37:
        return QStringLiteral("#,##0 ;(#,##0)");
    case 38:
        return QStringLiteral("#,##0 ;[Red](#,##0)");
    case 39:
        return QStringLiteral("#,##0.00;(#,##0.00)");
    case 40:
        return QStringLiteral("#,##0.00;[Red](#,##0.00)");
    case 41:
        return QStringLiteral("_ * #,##0_ ;_ * \\-#,##0_ ;_ * \"-\"_ ;_ @_ ");
    case 42:
        return QStringLiteral(u"_ \"¥\"* #,##0_ ;_ \"¥\"* \\-#,##0_ ;_ \"¥\"* \"-\"_ ;_ @_ ");
    case 43:
        return QStringLiteral("_ * #,##0.00_ ;_ * \\-#,##0.00_ ;_ * \"-\"??_ ;_ @_ ");
    case 44:
        return QStringLiteral(u"_ \"¥\"* #,##0.00_ ;_ \"¥\"* \\-#,##0.00_ ;_ \"¥\"* \"-\"??_ ;_ @_ ");
    case 45:
        return QStringLiteral("mm:ss");
    case 46:
        return QStringLiteral("[h]:mm:ss");
    case 47:
        return QStringLiteral("mm:ss.0");
    case 48:
        return QStringLiteral("##0.0E+0");
    case 49:
        return QStringLiteral("@");
    default:
        return QString();
    }
}

// Writes the General form of value into out, without a terminator, and returns its length: at most
// 26 characters ("-0.", eight zeros and fifteen digits). Up to 15 significant digits are shown
// with trailing zeros cut, so 0.1 + 0.2 shows "0.3".
int GeneralNumberChars(double value, char* out) {
    if (value == 0) {
        out[0] = '0';
        return 1;
    }
    if (!std::isfinite(value)) {
        std::memcpy(out, "#NUM!", 5);
        return 5;
    }
    const Digits ds = digitsOf(value);
    // nd is the count of significant digits left after trailing zeros are cut; it is at least 1.
    int nd = 15;
    while (nd > 1 && ds.d[nd - 1] == '0')
        --nd;
    char* p = out;
    if (ds.negative)
        *p++ = '-';
    const int exp = ds.exp;
    // Exponents of 21 and up, or -10 and down, use scientific form: 1e21 gives "1E+21" and 1.5e-10
    // gives "1.5E-10".
    if (exp >= 21 || exp <= -10) {
        *p++ = ds.d[0];
        if (nd > 1) {
            *p++ = '.';
            std::memcpy(p, ds.d + 1, size_t(nd - 1));
            p += nd - 1;
        }
        *p++ = 'E';
        *p++ = exp < 0 ? '-' : '+';
        const int a = std::abs(exp);
        if (a < 10)
            *p++ = '0';
        p = std::to_chars(p, p + 4, a).ptr;
    } else if (exp >= 0) {
        for (int i = 0; i <= exp; ++i)
            *p++ = i < nd ? ds.d[i] : '0';
        if (nd > exp + 1) {
            *p++ = '.';
            std::memcpy(p, ds.d + exp + 1, size_t(nd - exp - 1));
            p += nd - exp - 1;
        }
    } else {
        *p++ = '0';
        *p++ = '.';
        for (int i = 0; i < -exp - 1; ++i)
            *p++ = '0';
        std::memcpy(p, ds.d, size_t(nd));
        p += nd;
    }
    return int(p - out);
}

// Latin-1 suffices, since only digits, '-', '.', 'E', '+' and "#NUM!" are written.
QString GeneralNumberText(double value) {
    char buf[40];
    const int n = GeneralNumberChars(value, buf);
    return QString::fromLatin1(buf, n);
}

} // namespace tess::importing
