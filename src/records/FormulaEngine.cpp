/*
 * Works out a record form's calculated fields. When a field changes, CheckAutoCalc finds every row
 * whose formula refers to it, evaluates that formula, stores the result and passes the new value
 * on recursively. A formula's leading tag selects a handler from the tag table; any other formula
 * is arithmetic, with field references replaced by values through GetCalcStr and the result
 * computed by TCalculator. m_sources holds the chain of fields whose change is being passed on, so
 * a formula that loops back is caught, and m_inPass with m_reportedCycles makes each cycle
 * reported once per pass. Every stored value goes through setRowValue, which tells the host.
 */
#include "records/FormulaEngine.h"

#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "common/SafeFile.h"
#include "convert/ChnBigToNumber.h"
#include "convert/ChnMoney.h"
#include "convert/ConvertError.h"
#include "convert/DecimalText.h"
#include "convert/EngMoney.h"
#include "convert/IdCard.h"
#include "convert/Pinyin.h"
#include "convert/TCalculator.h"
#include "convert/TextHelpers.h"
#include "records/BillNumbers.h"
#include "records/DetailLines.h"
#include "records/FormulaError.h"
#include "records/FormulaHost.h"
#include "records/FormulaTags.h"
#include "records/FormulaText.h"
#include "records/RecordForm.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QFile>
#include <algorithm>
#include <cstdlib>
#include <exception>

namespace tess::records {

namespace {

const QString kBillTag = QStringLiteral("[GETBILLID]");
const QString kNowAddTag = QStringLiteral("[NOWADD]");
const QString kUserNameTag = QStringLiteral("[LOGUSERNAME]");

// The pattern of a bill-number formula: the brace group after the tag (a field reference may
// follow it), or all the rest when there is no such group.
QString billPatternOf(const QString& formula) {
    // Only the first occurrence of the tag is removed. Example: "[GETBILLID]{C[YYYY][IIII]}[日期]"
    // gives "{C[YYYY][IIII]}", and "[GETBILLID]AB[IIII]" gives "AB[IIII]".
    QString rest = formula;
    rest.remove(rest.indexOf(kBillTag), kBillTag.size());
    rest = rest.trimmed();
    const int close = rest.indexOf(u'}');
    if (rest.startsWith(u'{') && close > 0)
        return rest.left(close + 1);
    return rest;
}

// "[name]" → name; any other text unchanged.
QString unbracket(const QString& ref) {
    const QString t = ref.trimmed();
    if (t.size() >= 2 && t.startsWith(u'[') && t.endsWith(u']'))
        return t.mid(1, t.size() - 2);
    return t;
}

QString firstGroup(const QString& formula, const QString& tag) {
    // The formula must begin with the tag, because exactly the tag's length is cut off before the
    // groups are read.
    const QStringList groups = BraceGroups(formula.mid(tag.size()));
    if (groups.isEmpty())
        throw FormulaError(QStringLiteral(u"公式缺少“{…}”参数"));
    return groups.first();
}

int integerArgument(const QString& text, int whenEmpty) {
    // A blank argument takes the caller's default, so "{}" in [LEFT] means 0 and the start of
    // [MID] means 1.
    return text.trimmed().isEmpty() ? whenEmpty : ReadInteger(text);
}

// Birth date held by an identity number: digits 7-14 of 18, or "19" and digits 7-12 of 15.
QDate birthDateOf(const QString& idNo) {
    QString y, m, d;
    // A 15-digit number carries a two-digit year, which is always put in the 1900s: "…900307…"
    // reads as 1990-03-07.
    if (idNo.size() == 15) {
        y = QStringLiteral("19") + idNo.mid(6, 2);
        m = idNo.mid(8, 2);
        d = idNo.mid(10, 2);
    } else {
        y = idNo.mid(6, 4);
        m = idNo.mid(10, 2);
        d = idNo.mid(12, 2);
    }
    const QDate date(ReadInteger(y), ReadInteger(m), ReadInteger(d));
    // An impossible date such as month 13 is rejected here rather than given to the age or format
    // helpers.
    if (!date.isValid())
        throw FormulaError(QStringLiteral(u"身份证号中的出生日期无效：%1").arg(idNo));
    return date;
}

// Whole years from birth to day: one more only on or after the birthday; a 29 February
// birthday comes on 1 March in a common year.
int ageOn(const QDate& birth, const QDate& day) {
    if (birth > day)
        throw FormulaError(
            QStringLiteral(u"出生日期晚于今天：%1").arg(birth.toString(QStringLiteral("yyyy-MM-dd"))));
    int age = day.year() - birth.year();
    int month = birth.month(), dayOfMonth = birth.day();
    // Example: born 2000-02-29; on 2023-02-28 the birthday becomes 1 March, so the age is 22, and
    // on 2023-03-01 it is 23.
    if (month == 2 && dayOfMonth == 29 && !QDate::isLeapYear(day.year())) {
        month = 3;
        dayOfMonth = 1;
    }
    if (day.month() < month || (day.month() == month && day.day() < dayOfMonth))
        --age;
    return age;
}

// Integer digits a detail sum may have (as the sum of the lines itself allows).
constexpr int kSumIntDigits = 15;

const QString kDateOutOfRange = QStringLiteral(u"日期超出公元1年至9999年的范围");

// start plus months (the day of start, stepped back to the month's last day where the month
// is shorter) plus days. Counted, not stepped month by month, so a huge count costs nothing;
// a result outside the years 1 to 9999 is refused.
QDate addMonthsAndDays(const QDate& start, qint64 months, qint64 days) {
    // Months are counted from year 0, and negative counts are treated as 0. Example: 2024-01-31
    // plus 1 month gives index 2024·12+1, which is February 2024, and the day is clipped to 29.
    const qint64 monthIndex = qint64(start.year()) * 12 + (start.month() - 1) + std::max<qint64>(months, 0);
    const qint64 year = monthIndex / 12;
    // The year is checked before any QDate is built from it, because an out-of-range year would
    // only give an invalid date.
    if (year < 1 || year > 9999)
        throw FormulaError(kDateOutOfRange);
    const int month = int(monthIndex % 12) + 1;
    const int day = std::min(start.day(), QDate(int(year), month, 1).daysInMonth());
    const QDate date(int(year), month, day);
    // The days are added as a Julian day number in 64 bits and range-checked before conversion
    // back, so a huge day count is refused rather than wrapped.
    const qint64 julian = date.toJulianDay() + days;
    if (julian < QDate(1, 1, 1).toJulianDay() || julian > QDate(9999, 12, 31).toJulianDay())
        throw FormulaError(kDateOutOfRange);
    return QDate::fromJulianDay(julian);
}

} // namespace

// Form, data module and host are held by reference and must outlive the engine.
FormulaEngine::FormulaEngine(RecordForm& form, TDM& dm, FormulaHost& host, QString dbPath)
    : m_form(form), m_dm(dm), m_host(host), m_dbPath(std::move(dbPath)) {}

QString FormulaEngine::nextBillNumber(const QString& column, const QString& pattern, const QDate& date) {
    // While an import run is active, its cached counters give successive numbers to records that
    // have not been stored yet; otherwise the category is read again for every number.
    if (m_billRun)
        return m_billRun->Next(m_dm.db(), m_form.SelTypeCode, column, pattern, date);
    return GetBillIDExd(m_dm.db(), m_form.SelTypeCode, column, pattern, date);
}

QDate FormulaEngine::today() const {
    // A valid m_today pins "today" for every date formula; otherwise the system date is used.
    return m_today.isValid() ? m_today : QDate::currentDate();
}

void FormulaEngine::setRowValue(int row, const QString& value) {
    m_form.rows[row].Value = value;
    // The host hears of every stored value, whichever path computed it.
    m_host.valueChanged(row);
}

void FormulaEngine::reportError(const QString& reason, const QString& original) {
    m_host.formulaError(
        QStringLiteral(u"自动计算公式出错！请检验扩展参数模板中的计算字段设置！\r\n错误原因：") + reason +
        QStringLiteral(u"\r原公式：") + original);
}

QString FormulaEngine::GetValue(const QString& name, bool emptyIsZero) {
    // Besides returning the value, this sets ActFormat to the field's format. dateOrToday reads
    // ActFormat right after this call, so nothing may call GetValue in between.
    const int row = m_form.rowOf(name);
    if (row < 0) {
        // An unknown field name evaluates to "0" with no format, and no error is raised.
        ActFormat.clear();
        return QStringLiteral("0");
    }
    ActFormat = m_form.rows[row].FormatStr;
    const QString v = RemoveCommas(m_form.rows[row].Value);
    if (v.isEmpty() && emptyIsZero)
        return QStringLiteral("0");
    return v;
}

QString FormulaEngine::GetCalcStr(const QString& text, bool emptyIsZero) {
    // Commas are removed from the whole formula first, so grouping in literal numbers does not
    // reach the calculator.
    const QString t = RemoveCommas(text);
    QString out;
    int from = 0;
    while (from < t.size()) {
        const int open = t.indexOf(u'[', from);
        const int close = open < 0 ? -1 : t.indexOf(u']', open + 1);
        if (close < 0) {
            out += t.mid(from);
            break;
        }
        // The last '[' before the ']' is taken, so in "x[[A]y" the first '[' stays as text and
        // gives "x[" + A + "y".
        const int inner = t.lastIndexOf(u'[', close); // "[[A]" refers to A
        out += t.mid(from, inner - from);
        // Values are inserted without parentheses: "[数量]*[单价]" with 2 and 3 becomes "2*3".
        out += GetValue(t.mid(inner + 1, close - inner - 1), emptyIsZero);
        from = close + 1;
    }
    return out;
}

QString FormulaEngine::ReGetCutTxt(const QString& formula) {
    const QStringList groups = BraceGroups(formula.mid(QStringLiteral("[CUTTXT]").size()));
    if (groups.size() < 2)
        throw FormulaError(QStringLiteral(u"截取公式应为 [CUTTXT]{[指标]}{开始词/Y/结束词/Y/Y}"));
    const QString text = GetValue(unbracket(groups[0]), true);
    QStringList parts = groups[1].split(u'/');
    // Missing parts count as empty, so "{开始词}" alone gives an empty end word and three false
    // flags.
    while (parts.size() < 5)
        parts << QString();
    auto yes = [](const QString& flag) {
        // Only a "Y" in either case, surrounding spaces allowed, counts as true.
        return flag.trimmed().compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0;
    };
    return GetCutedValue(text, parts[0], yes(parts[1]), parts[2], yes(parts[3]), yes(parts[4]));
}

QString FormulaEngine::GetIncludeCalcResult(const QString& formula) {
    QString result;
    // Each [INCLUDE] piece is decided on its own and the chosen texts are joined in order.
    const QStringList pieces = formula.split(QStringLiteral("[INCLUDE]"), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList groups = BraceGroups(piece);
        // The last "/[" separates keyword from field, so a keyword may itself contain slashes.
        const int sep = groups.isEmpty() ? -1 : groups[0].lastIndexOf(QStringLiteral("/["));
        if (groups.size() < 2 || sep < 0)
            throw FormulaError(
                QStringLiteral(u"关键字公式应为 [INCLUDE]{关键字/[指标]}{不含时文字/包含时文字}"));
        const QString keyword = groups[0].left(sep);
        const QString value = GetValue(unbracket(groups[0].mid(sep + 1)), true);
        const int slash = groups[1].indexOf(u'/');
        const QString absent = slash < 0 ? groups[1] : groups[1].left(slash);
        const QString present = slash < 0 ? QString() : groups[1].mid(slash + 1);
        // A keyword containing "<?>" is matched by ExistsMHKey; any other keyword is a plain
        // substring test. An empty keyword is never found, so the "absent" text is chosen.
        const bool found = keyword.contains(QStringLiteral("<?>"))
                               ? ExistsMHKey(keyword, value)
                               : (!keyword.isEmpty() && value.contains(keyword));
        result += found ? present : absent;
    }
    return result;
}

QDate FormulaEngine::readDate(const QString& text, const QString& format) const {
    bool failed = false;
    // The field's own format is tried first; the loose reader is the fallback, and only if both
    // fail is the value an error.
    const QDateTime dt = StrToDateLoose(text, format, failed);
    if (!failed && dt.date().isValid())
        return dt.date();
    if (const auto d = ReadLooseDate(text))
        return *d;
    throw FormulaError(QStringLiteral(u"\"%1\" 不是有效的日期").arg(text));
}

bool FormulaEngine::checkIdentity(const QString& idNo) {
    const QString message = CheckIDCardNo(idNo);
    // A non-empty message from CheckIDCardNo means the number is rejected; the host shows it as an
    // error and the caller stops computing from it.
    if (!message.isEmpty()) {
        m_host.identityStatus(message, true);
        return false;
    }
    const QString title = QStringLiteral(u"增/改 ") + m_form.ActClassTitle;
    m_host.identityStatus(title, false);
    m_host.captionChanged(title);
    return true;
}

const QStringList& FormulaEngine::regionLines() {
    // The region table is read once and cached for the engine's lifetime. While the file is
    // missing, every call throws again.
    if (!m_regionLines) {
        const QString path = DataFiles::RegionTable(m_dbPath);
        if (!QFile::exists(path))
            throw FormulaError(QStringLiteral(u"找不到地区代码表：%1").arg(path));
        QStringList lines = ReadTextFile(path).split(u'\n');
        for (QString& line : lines)
            if (line.endsWith(u'\r'))
                line.chop(1);
        m_regionLines = lines;
    }
    return *m_regionLines;
}

void FormulaEngine::regenerateBillNumbers(const QDate& date) {
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString f = m_form.rows[r].CalcStr.trimmed();
        // Every bill-number row is renumbered for the new date, not only the row that triggered
        // it. Failures propagate to the caller.
        if (f.contains(kBillTag))
            setRowValue(r, nextBillNumber(m_form.rows[r].DataFieldA, billPatternOf(f), date));
    }
}

bool FormulaEngine::ReadyBillID(const QDate& date) {
    // A record that already exists keeps its numbers and dates.
    if (!m_form.isNewRecord())
        return true;
    bool ok = true;
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString f = m_form.rows[r].CalcStr.trimmed();
        if (!f.contains(kBillTag))
            continue;
        try {
            setRowValue(r, nextBillNumber(m_form.rows[r].DataFieldA, billPatternOf(f), date));
        } catch (const std::exception& e) {
            // A failing row is reported and skipped, so one bad pattern does not keep the other
            // rows from being filled.
            reportError(ErrorText(e), f);
            ok = false;
        }
    }
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString f = m_form.rows[r].CalcStr.trimmed();
        if (f.contains(kNowAddTag)) {
            try {
                // "[NOWADD]7" gives today plus 7 days; "[NOWADD]" alone gives today.
                const int days = integerArgument(QString(f).remove(kNowAddTag), 0);
                setRowValue(r, FormatDateText(today().addDays(days), QStringLiteral(u"yyyy年MM月DD日")));
            } catch (const std::exception& e) {
                reportError(ErrorText(e), f);
                ok = false;
            }
        }
        if (f.contains(kUserNameTag))
            setRowValue(r, QString());
    }
    return ok;
}

void FormulaEngine::ReadyCalculatedValues() {
    // Bill numbers and dates come first, so the cascade from row 0 and the detail sums then read
    // the new values.
    ReadyBillID(today());
    CheckAutoCalcFrom(0);
    RecalculateDetailSums();
}

bool FormulaEngine::CheckAutoCalcFrom(int firstRow) {
    m_inPass = true;
    m_reportedCycles.clear();
    bool ok = true;
    for (int r = std::max(0, firstRow); r < m_form.rows.size(); ++r)
        ok = CheckAutoCalc(m_form.rows[r].PropertyName, m_form.rows[r].Value) && ok;
    m_inPass = false;
    return ok;
}

bool FormulaEngine::RecalculateDetailSums() {
    static const QString kSumTag = QStringLiteral("[SUMDETAIL]");
    m_inPass = true;
    m_reportedCycles.clear();
    bool ok = true;
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString formula = m_form.rows[r].CalcStr.trimmed();
        if (!formula.startsWith(kSumTag))
            continue;
        try {
            setRowValue(r, detailSum(formula, m_form.rows[r].FormatStr));
        } catch (const std::exception& e) {
            reportError(ErrorText(e), formula);
            ok = false;
            // A sum that could not be computed is not passed on to the fields that depend on it.
            continue;
        }
        ok = CheckAutoCalc(m_form.rows[r].PropertyName, m_form.rows[r].Value) && ok;
    }
    m_inPass = false;
    return ok;
}

QString FormulaEngine::detailSum(const QString& formula, const QString& FS) const {
    const QString arg = firstGroup(formula, QStringLiteral("[SUMDETAIL]"));
    const int colon = arg.indexOf(u':');
    bool numbered = false;
    // The argument is "table:column", e.g. "{1:金额}". A missing colon or a non-numeric table number
    // leaves numbered false.
    const int number = colon < 0 ? 0 : arg.left(colon).trimmed().toInt(&numbered);
    if (!numbered)
        throw FormulaError(QStringLiteral(u"明细合计公式应为 [SUMDETAIL]{明细表序号:列名}"));
    const DetailTable* table = m_form.detailTable(number);
    if (!table)
        throw FormulaError(QStringLiteral(u"明细表 %1 不存在").arg(number));
    const QString columnName = arg.mid(colon + 1).trimmed();
    const int column = table->columnIndex(columnName);
    if (column < 0)
        throw FormulaError(QStringLiteral(u"明细表“%1”没有列“%2”").arg(table->name, columnName));
    const QString sum = SumDetailColumn(m_form.details.value(table->id), column);
    const QString pattern = FS.isEmpty() ? QStringLiteral("0.00") : GetFloatFormat(FS);
    // A grouping pattern needs FormatFloat, so only then does the sum go through a double.
    if (pattern.contains(u','))
        return FormatFloat(ReadNumber(sum), pattern);
    // "0" or "0.00…": rounded from the exact decimal sum, never through a binary fraction.
    const int point = pattern.indexOf(u'.');
    // Example: "0.00" has its point at 1 in 4 characters, so 2 decimals; "0" gives 0.
    const int decimals = point < 0 ? 0 : int(pattern.size()) - point - 1;
    const DecimalText value = ParseDecimalText(sum, kSumIntDigits);
    const QString magnitude = FormatRoundedMagnitude(value, decimals, kSumIntDigits);
    const bool zero =
        std::all_of(magnitude.begin(), magnitude.end(), [](QChar c) { return c == u'0' || c == u'.'; });
    // A sum such as -0.001 rounded to "0.00" is written without a minus sign.
    return value.negative && !zero ? u'-' + magnitude : magnitude;
}

bool FormulaEngine::CheckAutoCalcRows(const QList<int>& rows) {
    m_inPass = true;
    m_reportedCycles.clear();
    bool ok = true;
    // Indexes outside the form are skipped without error.
    for (const int r : rows)
        if (r >= 0 && r < m_form.rows.size())
            ok = CheckAutoCalc(m_form.rows[r].PropertyName, m_form.rows[r].Value) && ok;
    m_inPass = false;
    return ok;
}

bool FormulaEngine::CheckAutoCalc(const QString& S, const QString& V) {
    // An unnamed field has no dependants, so it counts as a success.
    if (S.isEmpty())
        return true;
    const bool outermost = m_sources.isEmpty();
    if (outermost) {
        m_cycleSeen = false;
        // Outside a pass, each new change reports its cycles afresh. Inside a pass, reports are
        // shared across the rows of that pass.
        if (!m_inPass)
            m_reportedCycles.clear();
    }
    m_sources.append(S);
    // Keeps the chain right even when the host throws from one of its callbacks.
    struct PopSource {
        QStringList& sources;
        // The field is popped from m_sources on every exit, including a throw from the host, so a
        // later cascade does not see a stale chain.
        ~PopSource() { sources.removeLast(); }
    } popSource{m_sources};
    bool ok = true;
    // A row depends on S through [S] or {S}. Both forms are S.size()+2 characters long, which
    // expressionFormula relies on when it replaces the text at refPos.
    const QString asField = u'[' + S + u']';
    const QString asBrace = u'{' + S + u'}';
    for (int r = 0; r < m_form.rows.size(); ++r) {
        if (m_form.rows[r].CalcStr.isEmpty())
            continue;
        const QString formula = m_form.rows[r].CalcStr.trimmed();
        if (formula.isEmpty())
            continue;
        int refPos = formula.indexOf(asField);
        if (refPos < 0)
            refPos = formula.indexOf(asBrace);
        if (refPos < 0)
            continue;
        // Marker tags such as [NOWADD] are set once and never recomputed from other fields.
        if (const TagRule* rule = ruleFor(formula); rule && (rule->flags & kNotRecalculated))
            continue;

        const QString target = m_form.rows[r].PropertyName;
        if (m_sources.contains(target)) {
            // Recomputing a field whose own change is still being passed on would never end.
            QStringList cycle = m_sources.mid(m_sources.indexOf(target));
            QStringList members = cycle;
            members.sort();
            const QString key = members.join(u'\n');
            cycle << target;
            if (!m_reportedCycles.contains(key)) {
                m_reportedCycles << key;
                reportError(QStringLiteral(u"计算字段互相引用，形成循环：") +
                                cycle.join(QStringLiteral(" → ")),
                            formula);
            }
            m_cycleSeen = true;
            ok = false;
            // The remaining rows for this source are not scanned once a cycle is found.
            break;
        }

        QString original = formula;
        RowResult result;
        try {
            // original may be replaced by the substituted expression, so an error shows the
            // numbers actually calculated.
            result = evaluate(r, formula, S, V, refPos, original);
        } catch (const std::exception& e) {
            reportError(ErrorText(e), original);
            ok = false;
            break;
        }
        // A rejected identity number stops this source's cascade and reports failure.
        if (result.kind == RowResult::IdentityRejected) {
            ok = false;
            break;
        }
        if (result.kind == RowResult::Store)
            setRowValue(r, result.value);
        // A row left unchanged still passes its current value on. The nested result is not added
        // to ok; only a cycle reaches the outermost caller, through m_cycleSeen.
        CheckAutoCalc(target, m_form.rows[r].Value);
    }
    // The caller of the outermost invocation learns of a cycle stopped deep in its cascade.
    return ok && !(outermost && m_cycleSeen);
}

// The formula tags in the order they are tried: the first tag the formula begins with decides.
// A formula that begins with none of them is an expression over field references.
const QList<FormulaEngine::TagRule>& FormulaEngine::tagRules() {
    using E = FormulaEngine;
    using X = const Eval&;
    // C marks tags that IsComputedFormula recognises; M marks tags that are never recalculated and
    // have no handler.
    constexpr unsigned C = kComputed;
    constexpr unsigned M = kNotRecalculated;
    static const QList<TagRule> rules{
        {u"[DATE_STOB]", C,
         [](E& e, X x) {
             // An empty source counts as today; the date is then written with year, month and day
             // in Chinese numerals.
             const QString text = x.V.isEmpty() ? e.today().toString(QStringLiteral("yyyy-MM-dd")) : x.V;
             const QDate d = e.readDate(text, x.FS);
             return store(YearToChnNum(d.toString(QStringLiteral("yyyy"))) + u'年' +
                          MonthDayToChnNum(d.toString(QStringLiteral("MM"))) + u'月' +
                          MonthDayToChnNum(d.toString(QStringLiteral("dd"))) + u'日');
         }},
        {u"[GETBILLID]", 0,
         [](E& e, X x) {
             const QString text = x.V.isEmpty() ? e.today().toString(QStringLiteral("yyyy-MM-dd")) : x.V;
             const auto d = ReadLooseDate(text);
             if (!d)
                 throw FormulaError(QStringLiteral(u"\"%1\" 不是有效的日期").arg(text));
             // The row itself is returned unchanged, because regenerateBillNumbers has already
             // stored every bill-number row of a new record.
             if (e.m_form.isNewRecord())
                 e.regenerateBillNumbers(*d);
             return unchanged();
         }},
        {u"[CUTTXT]", 0, [](E& e, X x) { return store(e.ReGetCutTxt(x.formula)); }},
        {u"[INT_STOBEXD]", 0,
         [](E&, X x) {
             // The value is first rounded to a whole number with pattern "0", and an empty value
             // counts as 0.
             return store(IntToChnBig(FormatFloat(ReadNumber(x.numberText()), QStringLiteral("0"))));
         }},
        {u"[INT_STOB]", 0,
         [](E&, X x) {
             return store(IntToChnSmall(FormatFloat(ReadNumber(x.numberText()), QStringLiteral("0"))));
         }},
        {u"[INCLUDE]", 0, [](E& e, X x) { return store(e.GetIncludeCalcResult(x.formula)); }},
        {u"[DOCQRCODE]", 0, [](E&, X) { return store(QStringLiteral(u"文书二维码ID")); }},
        {u"[TEIMNUMERIAL]", 0,
         [](E& e, X x) {
             // The brace group is used as the field name exactly as written.
             return store(
                 KeepNumChars(e.GetValue(firstGroup(x.formula, QStringLiteral("[TEIMNUMERIAL]")), true)));
         }},
        {u"[MONEY_BTOS]", 0, [](E&, X x) { return store(ChnBigToMoney(x.V.trimmed())); }},
        {u"[MONEY_STOB_Z]", C, [](E&, X x) { return capitalAmount(x, true); }},
        {u"[MONEY_STOB]", C, [](E&, X x) { return capitalAmount(x, false); }},
        {u"[GETNUM]", 0,
         [](E& e, X x) {
             const QString arg = firstGroup(x.formula, QStringLiteral("[GETNUM]"));
             // The argument is "[指标],单位"; the field name lies between the leading '[' and "],",
             // and the unit follows it.
             const int close = arg.indexOf(QStringLiteral("],"));
             if (!arg.startsWith(u'[') || close < 0)
                 throw FormulaError(QStringLiteral(u"取数公式应为 [GETNUM]{[指标],单位}"));
             return store(GetNum(e.GetValue(arg.mid(1, close - 1), true), arg.mid(close + 2)));
         }},
        {u"[NUMTOCHNNUM]", 0,
         [](E&, X x) {
             // The value is fixed to two decimals before conversion.
             return store(NumToChnSmall(FormatFloat(ReadNumber(x.numberText()), QStringLiteral("0.00"))));
         }},
        {u"[MONEY_STOBEN]", C, [](E&, X x) { return store(MoneyToEnglish(ReadNumber(x.numberText()))); }},
        {u"[GETPYWHENNULL]", 0, [](E&, X x) { return store(GetPYHeadChars(RemoveCommas(x.V))); }},
        {u"[LEFT]", C,
         [](E&, X x) {
             const int n = integerArgument(firstGroup(x.formula, QStringLiteral("[LEFT]")), 0);
             // A count of 0 or less, or a blank count, gives an empty text.
             return store(n <= 0 ? QString() : x.V.left(n));
         }},
        {u"[RIGHT]", C,
         [](E&, X x) {
             const int n = integerArgument(firstGroup(x.formula, QStringLiteral("[RIGHT]")), 0);
             return store(n <= 0 ? QString() : x.V.right(n));
         }},
        {u"[MID]", C,
         [](E&, X x) {
             const QString arg = firstGroup(x.formula, QStringLiteral("[MID]"));
             const int comma = arg.indexOf(u',');
             // The start is 1-based and at least 1. Example: "{3,2}" on "ABCDEF" gives "CD";
             // without a comma the count is 0, so the result is empty.
             const int s = std::max(1, integerArgument(comma < 0 ? arg : arg.left(comma), 1));
             const int n = comma < 0 ? 0 : integerArgument(arg.mid(comma + 1), 0);
             return store(n <= 0 ? QString() : x.V.mid(s - 1, n));
         }},
        {u"[SUMDETAIL]", C, [](E& e, X x) { return store(e.detailSum(x.formula, x.FS)); }},
        {u"[BIRTHDAYFROMID]", C,
         [](E& e, X x) {
             // Every identity tag except the age checks the number first, and a rejection stops
             // the cascade.
             if (!e.checkIdentity(x.V))
                 return rejected();
             return store(FormatDateText(birthDateOf(x.V), x.FS));
         }},
        {u"[SEXFROMID]", C,
         [](E& e, X x) {
             if (!e.checkIdentity(x.V))
                 return rejected();
             // The sex digit is the 17th of 18, the 15th (last) of a 15-digit number.
             const QChar c = x.V.at(x.V.size() == 15 ? 14 : 16);
             // An odd digit gives 男; an even digit, or a non-digit such as X, gives 女.
             const bool odd = c >= u'0' && c <= u'9' && (c.unicode() - u'0') % 2 == 1;
             return store(odd ? QStringLiteral(u"男") : QStringLiteral(u"女"));
         }},
        {u"[AGEFROMID]", C,
         [](E& e, X x) {
             // An empty number leaves the age as it is, and no identity check is made here.
             if (x.V.isEmpty())
                 return unchanged();
             return store(QString::number(ageOn(birthDateOf(x.V), e.today())));
         }},
        {u"[DAYOFDATE]", C, [](E&, X x) { return store(DayOfDateText(x.V)); }},
        {u"[DAYBETWEEN]", C,
         [](E& e, X x) {
             const QString arg = firstGroup(x.formula, QStringLiteral("[DAYBETWEEN]"));
             const int sep = arg.indexOf(u',');
             if (sep < 0)
                 throw FormulaError(QStringLiteral(u"相差天数公式应为 [DAYBETWEEN]{[日期1],[日期2]}"));
             const QDate a = e.dateOrToday(arg.left(sep));
             const QDate b = e.dateOrToday(arg.mid(sep + 1));
             // The order of the two dates does not matter: the distance in days is always
             // non-negative.
             return store(QString::number(std::llabs(a.toJulianDay() - b.toJulianDay())));
         }},
        {u"[DATEADDM]", C,
         [](E& e, X x) {
             const QStringList parts = firstGroup(x.formula, QStringLiteral("[DATEADDM]")).split(u',');
             // An empty start date counts from today, as in the day difference.
             const QDate start = e.dateOrToday(parts.value(0));
             const QString monthsArg = parts.value(1).trimmed();
             // A bracketed month count is read from that field; anything else is a literal number,
             // and blank means 0.
             const int months = monthsArg.startsWith(u'[')
                                    ? ReadInteger(e.GetValue(unbracket(monthsArg), true))
                                    : integerArgument(monthsArg, 0);
             const int days = integerArgument(parts.value(2), 0);
             // No months are taken away: a count of 0 or less leaves the month as it is.
             return store(FormatDateText(addMonthsAndDays(start, months, days), x.FS));
         }},
        {u"[AREAFROMID]", C,
         [](E& e, X x) {
             if (!e.checkIdentity(x.V))
                 return rejected();
             const QStringList& lines = e.regionLines();
             // The lookup uses the first six characters; the name is taken after a six-character
             // code and one separator.
             const int idx = IndexOfStartText(lines, x.V.left(6), true);
             if (idx < 0)
                 return unchanged();
             return store(lines[idx].mid(7));
         }},
        {u"[COMBIN]", 0,
         [](E& e, X x) {
             const int open = x.formula.indexOf(u'{');
             if (open < 0)
                 throw FormulaError(QStringLiteral(u"组合公式应为 [COMBIN]{文字[指标]…}"));
             // The text between the first '{' and the formula's last character is used, so the
             // formula is expected to end with '}'. Empty fields stay empty in the text rather
             // than becoming 0.
             return store(e.GetCalcStr(x.formula.mid(open + 1, x.formula.size() - open - 2), false));
         }},
        // Markers for the editor and values set when a record is created: never recalculated.
        {u"[KEYLINK]", M, nullptr},
        {u"[LONGTXTLINK]", M, nullptr},
        {u"[MULTISELECT]", M, nullptr}, // ticked in the editor from its list of choices
        {kNowAddTag, M, nullptr},
        {kUserNameTag, M, nullptr},
    };
    return rules;
}

const FormulaEngine::TagRule* FormulaEngine::ruleFor(const QString& formula) {
    // The first tag the formula starts with wins; the returned pointer stays valid because the
    // list is static.
    for (const TagRule& rule : tagRules())
        if (formula.startsWith(rule.tag))
            return &rule;
    return nullptr;
}

bool IsComputedFormula(const QString& calcStr) {
    // The tag's name anywhere in the formula marks it, with or without its brackets.
    for (const FormulaEngine::TagRule& rule : FormulaEngine::tagRules())
        if ((rule.flags & FormulaEngine::kComputed) && calcStr.contains(rule.tag.mid(1, rule.tag.size() - 2)))
            return true;
    return false;
}

QDate FormulaEngine::dateOrToday(const QString& ref) {
    const QString v = GetValue(unbracket(ref), true);
    // "0" also means today, because an unknown field and an empty field both read as "0".
    // ActFormat here is the format GetValue just set for that field.
    return (v.isEmpty() || v == QStringLiteral("0")) ? today() : readDate(v, ActFormat);
}

FormulaEngine::RowResult FormulaEngine::capitalAmount(const Eval& x, bool withZheng) {
    const QString number = x.numberText();
    // A value that is not a number is stored unchanged instead of raising an error.
    if (!IsNumText(number))
        return store(number);
    return store(MoneyToChnBig(FormatFloat(ReadNumber(number), QStringLiteral("0.00")), withZheng));
}

QString FormulaEngine::Eval::numberText() const {
    const QString x = RemoveCommas(V);
    // Commas are removed, and an empty value counts as 0.
    return x.isEmpty() ? QStringLiteral("0") : x;
}

FormulaEngine::RowResult FormulaEngine::evaluate(int row, const QString& formula, const QString& S,
                                                 const QString& V, int refPos, QString& original) {
    // Marker tags have no handler; they fall through to the expression path only if they ever
    // reach here.
    if (const TagRule* rule = ruleFor(formula); rule && rule->handler)
        return rule->handler(*this, Eval{formula, V, m_form.rows[row].FormatStr});
    return expressionFormula(row, formula, S, V, refPos, original);
}

FormulaEngine::RowResult FormulaEngine::expressionFormula(int row, const QString& formula, const QString& S,
                                                          const QString& V, int refPos, QString& original) {
    QString f = formula;
    const QString sourceText = RemoveCommas(V);
    // The changed field is replaced by the value just passed in, not by the row's stored text.
    // Example: S=数量 and V="1,200" turn "[数量]*[单价]" into "1200*[单价]".
    f.replace(refPos, S.size() + 2, sourceText.isEmpty() ? QStringLiteral("0") : sourceText);
    if (f.contains(u'&'))
        return RowResult{RowResult::Store, RemoveAmpersands(GetCalcStr(f, false))};
    const QString expression = GetCalcStr(f, true);
    original = expression;
    const double value = TCalculator().Calculate(expression);
    // The numeric result is written with the target row's own format.
    return RowResult{RowResult::Store, FormatFloat(value, GetFloatFormat(m_form.rows[row].FormatStr))};
}

} // namespace tess::records
