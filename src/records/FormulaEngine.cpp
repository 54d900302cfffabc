#include "records/FormulaEngine.h"

#include "convert/ChnBigToNumber.h"
#include "convert/ChnMoney.h"
#include "convert/ConvertError.h"
#include "convert/EngMoney.h"
#include "convert/IdCard.h"
#include "convert/Pinyin.h"
#include "convert/TCalculator.h"
#include "convert/TextHelpers.h"
#include "common/SafeFile.h"
#include "records/BillNumbers.h"
#include "records/FormulaError.h"
#include "records/FormulaHost.h"
#include "records/FormulaText.h"
#include "records/RecordForm.h"
#include "storage/Database.h"
#include "storage/TDM.h"

#include <QFile>
#include <cstdlib>
#include <exception>

namespace {

const QString kBillTag = QStringLiteral("[GETBILLID]");
const QString kNowAddTag = QStringLiteral("[NOWADD]");
const QString kUserNameTag = QStringLiteral("[LOGUSERNAME]");

// Formulas that only mark a field for the editor or run when a record is created; the
// recalculation never evaluates them.
bool isNotRecalculated(const QString& formula) {
    static const QStringList tags{QStringLiteral("[KEYLINK]"), QStringLiteral("[LONGTXTLINK]"),
                                  QStringLiteral("[MULTISELECT]"), kNowAddTag, kUserNameTag};
    for (const QString& tag : tags)
        if (formula.startsWith(tag))
            return true;
    return false;
}

// The pattern of a bill-number formula: the brace group after the tag (a field reference may
// follow it), or all the rest when there is no such group.
QString billPatternOf(const QString& formula) {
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
    const QStringList groups = BraceGroups(formula.mid(tag.size()));
    if (groups.isEmpty())
        throw FormulaError(QStringLiteral(u"公式缺少“{…}”参数"));
    return groups.first();
}

int integerArgument(const QString& text, int whenEmpty) {
    return text.trimmed().isEmpty() ? whenEmpty : ReadInteger(text);
}

QString reasonOf(const std::exception& e) {
    if (const auto* ce = dynamic_cast<const ConvertError*>(&e))
        return ce->message();
    return QString::fromUtf8(e.what());
}

// Birth date held by an identity number: digits 7-14 of 18, or "19" and digits 7-12 of 15.
QDate birthDateOf(const QString& idNo) {
    QString y, m, d;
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
    if (!date.isValid())
        throw FormulaError(QStringLiteral(u"身份证号中的出生日期无效：%1").arg(idNo));
    return date;
}

} // namespace

FormulaEngine::FormulaEngine(RecordForm& form, TDM& dm, FormulaHost& host, QString dbPath)
    : m_form(form), m_dm(dm), m_host(host), m_dbPath(std::move(dbPath)) {}

QDate FormulaEngine::today() const { return m_today.isValid() ? m_today : QDate::currentDate(); }

void FormulaEngine::setRowValue(int row, const QString& value) {
    m_form.rows[row].Value = value;
    m_host.valueChanged(row);
}

void FormulaEngine::reportError(const QString& reason, const QString& original) {
    m_host.formulaError(QStringLiteral(u"自动计算公式出错！请检验扩展参数模板中的计算字段设置！\r\n错误原因：") + reason +
                        QStringLiteral(u"\r原公式：") + original);
}

QString FormulaEngine::GetValue(const QString& name, bool emptyIsZero) {
    const int row = m_form.rowOf(name);
    if (row < 0) {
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
        const int inner = t.lastIndexOf(u'[', close); // "[[A]" refers to A
        out += t.mid(from, inner - from);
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
    while (parts.size() < 5)
        parts << QString();
    auto yes = [](const QString& flag) { return flag.trimmed().compare(QStringLiteral("Y"), Qt::CaseInsensitive) == 0; };
    return GetCutedValue(text, parts[0], yes(parts[1]), parts[2], yes(parts[3]), yes(parts[4]));
}

QString FormulaEngine::GetIncludeCalcResult(const QString& formula) {
    QString result;
    const QStringList pieces = formula.split(QStringLiteral("[INCLUDE]"), Qt::SkipEmptyParts);
    for (const QString& piece : pieces) {
        const QStringList groups = BraceGroups(piece);
        const int sep = groups.isEmpty() ? -1 : groups[0].lastIndexOf(QStringLiteral("/["));
        if (groups.size() < 2 || sep < 0)
            throw FormulaError(QStringLiteral(u"关键字公式应为 [INCLUDE]{关键字/[指标]}{不含时文字/包含时文字}"));
        const QString keyword = groups[0].left(sep);
        const QString value = GetValue(unbracket(groups[0].mid(sep + 1)), true);
        const int slash = groups[1].indexOf(u'/');
        const QString absent = slash < 0 ? groups[1] : groups[1].left(slash);
        const QString present = slash < 0 ? QString() : groups[1].mid(slash + 1);
        const bool found = keyword.contains(QStringLiteral("<?>")) ? ExistsMHKey(keyword, value)
                                                                     : (!keyword.isEmpty() && value.contains(keyword));
        result += found ? present : absent;
    }
    return result;
}

QDate FormulaEngine::readDate(const QString& text, const QString& format) const {
    bool failed = false;
    const QDateTime dt = StrToDateLoose(text, format, failed);
    if (!failed && dt.date().isValid())
        return dt.date();
    if (const auto d = ReadLooseDate(text))
        return *d;
    throw FormulaError(QStringLiteral(u"\"%1\" 不是有效的日期").arg(text));
}

bool FormulaEngine::checkIdentity(const QString& idNo) {
    const QString message = CheckIDCardNo(idNo);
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
    if (!m_regionLines) {
        const QString path = m_dbPath + QStringLiteral("AreaSF.txt");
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
        if (f.contains(kBillTag))
            setRowValue(r, GetBillIDExd(m_dm.db(), m_form.SelTypeCode, m_form.rows[r].DataFieldA, billPatternOf(f), date));
    }
}

bool FormulaEngine::ReadyBillID(const QDate& date) {
    if (!m_form.isNewRecord())
        return true;
    bool ok = true;
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString f = m_form.rows[r].CalcStr.trimmed();
        if (!f.contains(kBillTag))
            continue;
        try {
            setRowValue(r, GetBillIDExd(m_dm.db(), m_form.SelTypeCode, m_form.rows[r].DataFieldA, billPatternOf(f), date));
        } catch (const std::exception& e) {
            reportError(reasonOf(e), f);
            ok = false;
        }
    }
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString f = m_form.rows[r].CalcStr.trimmed();
        if (f.contains(kNowAddTag)) {
            try {
                const int days = integerArgument(QString(f).remove(kNowAddTag), 0);
                setRowValue(r, FormatDateText(today().addDays(days), QStringLiteral(u"yyyy年MM月DD日")));
            } catch (const std::exception& e) {
                reportError(reasonOf(e), f);
                ok = false;
            }
        }
        if (f.contains(kUserNameTag))
            setRowValue(r, QString());
    }
    return ok;
}

void FormulaEngine::ReadyCalculatedValues() {
    ReadyBillID(today());
    CheckAutoCalcFrom(0);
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

bool FormulaEngine::CheckAutoCalc(const QString& S, const QString& V) {
    if (S.isEmpty())
        return true;
    const bool outermost = m_sources.isEmpty();
    if (outermost) {
        m_cycleSeen = false;
        if (!m_inPass)
            m_reportedCycles.clear();
    }
    m_sources.append(S);
    // Keeps the chain right even when the host throws from one of its callbacks.
    struct PopSource {
        QStringList& sources;
        ~PopSource() { sources.removeLast(); }
    } popSource{m_sources};
    bool ok = true;
    for (int r = 0; r < m_form.rows.size(); ++r) {
        const QString formula = m_form.rows[r].CalcStr.trimmed();
        if (formula.isEmpty())
            continue;
        int refPos = formula.indexOf(u'[' + S + u']');
        if (refPos < 0)
            refPos = formula.indexOf(u'{' + S + u'}');
        if (refPos < 0 || isNotRecalculated(formula))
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
                reportError(QStringLiteral(u"计算字段互相引用，形成循环：") + cycle.join(QStringLiteral(" → ")), formula);
            }
            m_cycleSeen = true;
            ok = false;
            break;
        }

        QString original = formula;
        RowResult result;
        try {
            result = evaluate(r, formula, S, V, refPos, original);
        } catch (const std::exception& e) {
            reportError(reasonOf(e), original);
            ok = false;
            break;
        }
        if (result.kind == RowResult::IdentityRejected) {
            ok = false;
            break;
        }
        if (result.kind == RowResult::Store)
            setRowValue(r, result.value);
        CheckAutoCalc(target, m_form.rows[r].Value);
    }
    // The caller of the outermost invocation learns of a cycle stopped deep in its cascade.
    return ok && !(outermost && m_cycleSeen);
}

FormulaEngine::RowResult FormulaEngine::evaluate(int row, const QString& formula, const QString& S, const QString& V,
                                                 int refPos, QString& original) {
    const QString FS = m_form.rows[row].FormatStr;
    auto starts = [&](const char16_t* tag) { return formula.startsWith(QString::fromUtf16(tag)); };
    auto store = [](const QString& value) { return RowResult{RowResult::Store, value}; };
    const RowResult unchanged{RowResult::Unchanged, QString()};
    const RowResult rejected{RowResult::IdentityRejected, QString()};
    // The source value as a number text: without "," and "0" when empty.
    auto numberText = [&] {
        const QString x = RemoveCommas(V);
        return x.isEmpty() ? QStringLiteral("0") : x;
    };

    if (starts(u"[DATE_STOB]")) {
        const QString text = V.isEmpty() ? today().toString(QStringLiteral("yyyy-MM-dd")) : V;
        const QDate d = readDate(text, FS);
        return store(YearToChnNum(d.toString(QStringLiteral("yyyy"))) + u'年' +
                     MonthDayToChnNum(d.toString(QStringLiteral("MM"))) + u'月' +
                     MonthDayToChnNum(d.toString(QStringLiteral("dd"))) + u'日');
    }
    if (starts(u"[GETBILLID]")) {
        const QString text = V.isEmpty() ? today().toString(QStringLiteral("yyyy-MM-dd")) : V;
        const auto d = ReadLooseDate(text);
        if (!d)
            throw FormulaError(QStringLiteral(u"\"%1\" 不是有效的日期").arg(text));
        if (m_form.isNewRecord())
            regenerateBillNumbers(*d);
        return unchanged;
    }
    if (starts(u"[CUTTXT]"))
        return store(ReGetCutTxt(formula));
    if (starts(u"[INT_STOBEXD]"))
        return store(IntToChnBig(FormatFloat(ReadNumber(numberText()), QStringLiteral("0"))));
    if (starts(u"[INT_STOB]"))
        return store(IntToChnSmall(FormatFloat(ReadNumber(numberText()), QStringLiteral("0"))));
    if (starts(u"[INCLUDE]"))
        return store(GetIncludeCalcResult(formula));
    if (starts(u"[DOCQRCODE]"))
        return store(QStringLiteral(u"文书二维码ID"));
    if (starts(u"[TEIMNUMERIAL]"))
        return store(KeepNumChars(GetValue(firstGroup(formula, QStringLiteral("[TEIMNUMERIAL]")), true)));
    if (starts(u"[MONEY_BTOS]"))
        return store(ChnBigToMoney(V.trimmed()));
    if (starts(u"[MONEY_STOB_Z]") || starts(u"[MONEY_STOB]")) {
        const QString x = numberText();
        if (!IsNumText(x))
            return store(x);
        return store(MoneyToChnBig(FormatFloat(ReadNumber(x), QStringLiteral("0.00")), starts(u"[MONEY_STOB_Z]")));
    }
    if (starts(u"[GETNUM]")) {
        const QString arg = firstGroup(formula, QStringLiteral("[GETNUM]"));
        const int close = arg.indexOf(QStringLiteral("],"));
        if (!arg.startsWith(u'[') || close < 0)
            throw FormulaError(QStringLiteral(u"取数公式应为 [GETNUM]{[指标],单位}"));
        return store(GetNum(GetValue(arg.mid(1, close - 1), true), arg.mid(close + 2)));
    }
    if (starts(u"[NUMTOCHNNUM]"))
        return store(NumToChnSmall(FormatFloat(ReadNumber(numberText()), QStringLiteral("0.00"))));
    if (starts(u"[MONEY_STOBEN]"))
        return store(MoneyToEnglish(ReadNumber(numberText())));
    if (starts(u"[GETPYWHENNULL]"))
        return store(GetPYHeadChars(RemoveCommas(V)));
    if (starts(u"[LEFT]")) {
        const int n = integerArgument(firstGroup(formula, QStringLiteral("[LEFT]")), 0);
        return store(n <= 0 ? QString() : V.left(n));
    }
    if (starts(u"[RIGHT]")) {
        const int n = integerArgument(firstGroup(formula, QStringLiteral("[RIGHT]")), 0);
        return store(n <= 0 ? QString() : V.right(n));
    }
    if (starts(u"[MID]")) {
        const QString arg = firstGroup(formula, QStringLiteral("[MID]"));
        const int comma = arg.indexOf(u',');
        const int s = std::max(1, integerArgument(comma < 0 ? arg : arg.left(comma), 1));
        const int n = comma < 0 ? 0 : integerArgument(arg.mid(comma + 1), 0);
        return store(n <= 0 ? QString() : V.mid(s - 1, n));
    }
    if (starts(u"[SUMDETAIL]")) // the editor has no detail tables: the sum is 0
        return store(FormatFloat(0, FS.isEmpty() ? QStringLiteral("0.00") : GetFloatFormat(FS)));
    if (starts(u"[BIRTHDAYFROMID]")) {
        if (!checkIdentity(V))
            return rejected;
        return store(FormatDateText(birthDateOf(V), FS));
    }
    if (starts(u"[SEXFROMID]")) {
        if (!checkIdentity(V))
            return rejected;
        // The sex digit is the 17th of 18, the 15th (last) of a 15-digit number.
        const int pos = V.size() == 15 ? 14 : 16;
        const QChar c = V.at(pos);
        const bool odd = c >= u'0' && c <= u'9' && (c.unicode() - u'0') % 2 == 1;
        return store(odd ? QStringLiteral(u"男") : QStringLiteral(u"女"));
    }
    if (starts(u"[AGEFROMID]")) {
        if (V.isEmpty())
            return unchanged;
        return store(QString::number(birthDateOf(V).daysTo(today()) / 365));
    }
    if (starts(u"[DAYOFDATE]"))
        return store(DayOfDateText(V));
    if (starts(u"[DAYBETWEEN]")) {
        const QString arg = firstGroup(formula, QStringLiteral("[DAYBETWEEN]"));
        const int sep = arg.indexOf(u',');
        if (sep < 0)
            throw FormulaError(QStringLiteral(u"相差天数公式应为 [DAYBETWEEN]{[日期1],[日期2]}"));
        auto dayOf = [&](const QString& ref) {
            const QString v = GetValue(unbracket(ref), true);
            return (v.isEmpty() || v == QStringLiteral("0")) ? today() : readDate(v, ActFormat);
        };
        const QDate a = dayOf(arg.left(sep));
        const QDate b = dayOf(arg.mid(sep + 1));
        return store(QString::number(std::llabs(a.toJulianDay() - b.toJulianDay())));
    }
    if (starts(u"[DATEADDM]")) {
        const QStringList parts = firstGroup(formula, QStringLiteral("[DATEADDM]")).split(u',');
        // An empty start date counts from today, as in the day difference.
        const QString v = GetValue(unbracket(parts.value(0)), true);
        const QDate start = (v.isEmpty() || v == QStringLiteral("0")) ? today() : readDate(v, ActFormat);
        const QString monthsArg = parts.value(1).trimmed();
        const int months = monthsArg.startsWith(u'[') ? ReadInteger(GetValue(unbracket(monthsArg), true))
                                                      : integerArgument(monthsArg, 0);
        const int days = integerArgument(parts.value(2), 0);
        QDate current = start;
        for (int i = 0; i < months; ++i)
            current = NextMonthDate(start, current);
        return store(FormatDateText(current.addDays(days), FS));
    }
    if (starts(u"[AREAFROMID]")) {
        if (!checkIdentity(V))
            return rejected;
        const QStringList& lines = regionLines();
        const int idx = IndexOfStartText(lines, V.left(6), true);
        if (idx < 0)
            return unchanged;
        return store(lines[idx].mid(7));
    }
    if (starts(u"[COMBIN]")) {
        const int open = formula.indexOf(u'{');
        if (open < 0)
            throw FormulaError(QStringLiteral(u"组合公式应为 [COMBIN]{文字[指标]…}"));
        return store(GetCalcStr(formula.mid(open + 1, formula.size() - open - 2), false));
    }
    return expressionFormula(row, formula, S, V, refPos, original);
}

FormulaEngine::RowResult FormulaEngine::expressionFormula(int row, const QString& formula, const QString& S,
                                                          const QString& V, int refPos, QString& original) {
    QString f = formula;
    const QString sourceText = RemoveCommas(V);
    f.replace(refPos, S.size() + 2, sourceText.isEmpty() ? QStringLiteral("0") : sourceText);
    if (f.contains(u'&'))
        return RowResult{RowResult::Store, RemoveAmpersands(GetCalcStr(f, false))};
    const QString expression = GetCalcStr(f, true);
    original = expression;
    const double value = TCalculator().Calculate(expression);
    return RowResult{RowResult::Store, FormatFloat(value, GetFloatFormat(m_form.rows[row].FormatStr))};
}
