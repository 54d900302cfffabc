/*
 * Works out the next bill number from a pattern and the numbers already stored. ParseBillPattern
 * replaces the date placeholders and splits the text around its counter placeholder into prefix,
 * counter width and suffix. A BillCounter is fed stored values through observe, keeps the highest
 * counter that fits the pattern, and next gives its successor padded to the width. FromStore loads
 * a counter from one column of TContractMain, and GetBillIDExd does that once. BillNumberRun keeps
 * one counter per pattern for a whole run, and Stored feeds each newly saved value back so that
 * later Next calls move on past it.
 */
#include "records/BillNumbers.h"

#include "common/Namespaces.h"
#include "records/FormulaError.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QRegularExpression>

namespace tess::records {

namespace {

// Only the first occurrence is replaced, so a pattern with the same date placeholder twice keeps
// the second one as written.
QString replaceFirst(QString text, const QString& old, const QString& now) {
    const int p = text.indexOf(old);
    if (p >= 0)
        text.replace(p, old.size(), now);
    return text;
}

// Empty text counts as not digits.
bool allAsciiDigits(const QString& text) {
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return !text.isEmpty();
}

// Counter texts compared as numbers (both plain ASCII digits).
bool numberLess(QString a, QString b) {
    while (a.size() > 1 && a.startsWith(u'0'))
        a.remove(0, 1);
    while (b.size() > 1 && b.startsWith(u'0'))
        b.remove(0, 1);
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// Decimal successor of a digit text, without any limit on its size.
QString incremented(QString digits) {
    int i = digits.size() - 1;
    while (i >= 0) {
        if (digits[i] == u'9') {
            digits[i] = u'0';
            --i;
        } else {
            digits[i] = QChar(digits[i].unicode() + 1);
            return digits;
        }
    }
    return QStringLiteral("1") + digits;
}

bool allUpperLetters(const QString& text) {
    for (const QChar c : text)
        if (c < u'A' || c > u'Z')
            return false;
    return !text.isEmpty();
}

// Text that is already as wide or wider is left as it is, never cut.
QString padLeftZero(QString text, int width) {
    while (text.size() < width)
        text.prepend(u'0');
    return text;
}

} // namespace

// Outer braces are stripped, and the date placeholders are then replaced. For [I…I], end points at
// the last I, so the width is the number of I's. Example: "HT-[III]-A" gives prefix "HT-", width 3
// and suffix "-A". A [CI] pattern gives a letter counter. A missing "I]", or no counter at all,
// throws FormulaError.
BillPattern ParseBillPattern(const QString& pattern, const QDate& date) {
    QString text = pattern;
    if (text.startsWith(u'{') && text.endsWith(u'}') && text.size() >= 2)
        text = text.mid(1, text.size() - 2);

    text = replaceFirst(text, QStringLiteral("[YYYY]"), date.toString(QStringLiteral("yyyy")));
    text = replaceFirst(text, QStringLiteral("[YY]"), date.toString(QStringLiteral("yy")));
    text = replaceFirst(text, QStringLiteral("[MM]"), date.toString(QStringLiteral("MM")));
    text = replaceFirst(text, QStringLiteral("[M]"), date.toString(QStringLiteral("M")));
    text = replaceFirst(text, QStringLiteral("[DD]"), date.toString(QStringLiteral("dd")));
    text = replaceFirst(text, QStringLiteral("[D]"), date.toString(QStringLiteral("d")));

    BillPattern result;
    const int start = text.indexOf(QStringLiteral("[I"));
    if (start >= 0) {
        const int end = text.indexOf(QStringLiteral("I]"), start + 1);
        if (end < 0)
            throw FormulaError(QStringLiteral(u"单据编号格式的流水号不完整（缺少“I]”）：%1").arg(pattern));
        result.width = end - start;
        result.prefix = text.left(start);
        result.suffix = text.mid(end + 2);
        return result;
    }
    const int letter = text.indexOf(QStringLiteral("[CI]"));
    if (letter < 0)
        throw FormulaError(QStringLiteral(u"单据编号格式中没有流水号（[I…I]或[CI]）：%1").arg(pattern));
    result.width = 1;
    result.letter = true;
    result.prefix = text.left(letter);
    result.suffix = text.mid(letter + 4);
    return result;
}

// Accepts DataN or MemoN with 1 to 3 digits and no leading zero, up to the column count of its
// kind. FromStore relies on this, because it splices the column name into SQL.
bool IsValueColumnName(const QString& column) {
    static const QRegularExpression re(QStringLiteral("^(Data|Memo)([1-9][0-9]{0,2})$"));
    const QRegularExpressionMatch m = re.match(column);
    if (!m.hasMatch())
        return false;
    const int number = m.captured(2).toInt();
    return number <= (m.captured(1) == QStringLiteral("Data") ? kDataColumnCount : kMemoColumnCount);
}

// The value must start with the prefix and end with the suffix, with at least one character left
// between them. Letter counters keep the highest text per length, at index length−1. Digit
// counters of exactly the width feed m_exactMax, wider ones without a leading zero feed
// m_widerMax, and narrower ones are ignored. Example: with width 3, "HT-012-A" is exact and
// "HT-1000-A" is wider.
void BillCounter::observe(const QString& v) {
    const int counterLen = v.size() - m_pattern.prefix.size() - m_pattern.suffix.size();
    if (counterLen < 1 || !v.startsWith(m_pattern.prefix) || !v.endsWith(m_pattern.suffix))
        return;
    const QString counter = v.mid(m_pattern.prefix.size(), counterLen);
    if (m_pattern.letter) {
        if (!allUpperLetters(counter))
            return;
        if (m_letterMax.size() < counterLen)
            m_letterMax.resize(counterLen);
        QString& max = m_letterMax[counterLen - 1];
        if (max.isEmpty() || max < counter)
            max = counter;
        return;
    }
    if (!allAsciiDigits(counter))
        return;
    if (counterLen == m_pattern.width) {
        if (m_exactMax.isEmpty() || numberLess(m_exactMax, counter))
            m_exactMax = counter;
    } else if (counterLen > m_pattern.width && counter[0] != u'0') {
        if (m_widerMax.isEmpty() || numberLess(m_widerMax, counter))
            m_widerMax = counter;
    }
}

// Example for letters: highest "Z" and "AC" gives "AD", "Y" gives "Z", and nothing gives "A".
// Example for digits with width 3: nothing gives "001", "041" gives "042", and "999" with a wider
// "1005" gives "1006".
QString BillCounter::next() const {
    QString next;
    if (m_pattern.letter) {
        // As with numbers, a longer counter continues this series only once every shorter one
        // is used up ("Z" before "AA"); otherwise it belongs to a pattern with a longer prefix.
        QString highest;
        for (qsizetype len = 1; len <= m_letterMax.size(); ++len) {
            const QString& max = m_letterMax[len - 1];
            if (max.isEmpty())
                break;
            highest = max;
            if (max != QString(len, u'Z'))
                break;
        }
        next = highest.isEmpty() ? QStringLiteral("A") : GetNextCharIdx(highest);
    } else if (m_exactMax.isEmpty()) {
        next = padLeftZero(QStringLiteral("1"), m_pattern.width);
    } else {
        // A wider counter only continues this series once every value of the width is used up;
        // otherwise it belongs to another pattern with a shorter prefix (unpadded date parts).
        QString highest = m_exactMax;
        if (m_exactMax == QString(m_pattern.width, u'9') && !m_widerMax.isEmpty() &&
            numberLess(highest, m_widerMax))
            highest = m_widerMax;
        next = padLeftZero(incremented(highest), m_pattern.width);
    }
    return m_pattern.prefix + next + m_pattern.suffix;
}

// The column is checked before it is spliced into the query text. The prefix is bound twice, once
// for its length and once for the comparison, and only rows of typeCode are read.
BillCounter BillCounter::FromStore(Database& db, const QString& typeCode, const QString& column,
                                   const BillPattern& pattern) {
    if (!IsValueColumnName(column))
        throw FormulaError(QStringLiteral(u"单据编号字段的存储列无效：%1").arg(column));
    BillCounter counter(pattern);
    // The prefix is compared literally: LIKE would treat "%" and "_" in it as wildcards.
    Statement st = db.prepare(QStringLiteral("Select %1 from TContractMain where MainTypeCode=? and "
                                             "substr(%1,1,length(?))=?")
                                  .arg(column));
    st.bind(1, typeCode);
    st.bind(2, pattern.prefix);
    st.bind(3, pattern.prefix);
    while (st.step())
        counter.observe(st.text(0));
    return counter;
}

QString GetBillIDExd(Database& db, const QString& typeCode, const QString& column, const QString& pattern,
                     const QDate& date) {
    return BillCounter::FromStore(db, typeCode, column, ParseBillPattern(pattern, date)).next();
}

// The key separates counters by type, column, prefix, suffix, width and kind, so dates that give
// different prefixes get their own series. A counter is loaded from the store only on the first
// call for its key. next does not change it, so it repeats the same number until Stored reports
// the value.
QString BillNumberRun::Next(Database& db, const QString& typeCode, const QString& column,
                            const QString& pattern, const QDate& date) {
    const BillPattern bp = ParseBillPattern(pattern, date);
    const QString key = typeCode + u'\n' + column + u'\n' + bp.prefix + u'\n' + bp.suffix + u'\n' +
                        QString::number(bp.width) + (bp.letter ? u'L' : u'N');
    auto it = m_counters.find(key);
    if (it == m_counters.end())
        it = m_counters.emplace(key, Entry{column, BillCounter::FromStore(db, typeCode, column, bp)}).first;
    return it->second.counter.next();
}

// Every counter of the column sees the value, and observe skips any value that does not fit that
// counter's prefix and suffix.
void BillNumberRun::Stored(const QString& column, const QString& value) {
    for (auto& [key, entry] : m_counters)
        if (entry.column == column)
            entry.counter.observe(value);
}

// Empty text, or text that is not all A to Z, gives "A". Example: "AZ" gives "BA", and "ZZ" gives
// "AAA".
QString GetNextCharIdx(const QString& letter) {
    if (!allUpperLetters(letter))
        return QStringLiteral("A");
    // Counting in letters: Z carries into the next place, a full row grows by one letter.
    QString next = letter;
    for (qsizetype i = next.size() - 1; i >= 0; --i) {
        if (next[i] != u'Z') {
            next[i] = QChar(next[i].unicode() + 1);
            return next;
        }
        next[i] = u'A';
    }
    return u'A' + next;
}

} // namespace tess::records
