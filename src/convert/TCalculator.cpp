#include "convert/TCalculator.h"

#include "common/Namespaces.h"
#include "convert/ConvertError.h"

#include <QList>

#include <cmath>

namespace tess::convert {

namespace {

const QString kFormatError = QStringLiteral(u"表达式格式错误");
const QString kBracketError = QStringLiteral(u"括号不匹配");
constexpr double kZeroDivisor = 0.0000000001;

bool isNumberChar(QChar c) {
    return (c >= u'0' && c <= u'9') || c == u'.';
}

bool isOperator(QChar c) {
    return c == u'+' || c == u'-' || c == u'*' || c == u'/';
}

// A minus sign read as a sign rather than a subtraction: it binds tighter than any operator.
constexpr QChar kNegate = u'~';

int precedence(QChar op) {
    if (op == kNegate)
        return 3;
    return op == u'*' || op == u'/' ? 2 : 1;
}

// A number as the calculator reads it: digits with at most one point.
double parseNumber(const QString& text) {
    bool digit = false;
    int points = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'.')
            ++points;
        else
            digit = true;
    }
    if (!digit || points > 1)
        throw ConvertError::notANumber(text);
    return text.toDouble(); // the characters are checked, the C-locale parse cannot fail
}

struct Stacks {
    QList<QChar> ops;
    QList<double> values;

    void apply() {
        if (ops.last() == kNegate) {
            if (values.isEmpty())
                throw ConvertError(kFormatError);
            ops.removeLast();
            values.last() = -values.last();
            return;
        }
        if (values.size() < 2)
            throw ConvertError(kFormatError);
        const double b = values.takeLast();
        const double a = values.takeLast();
        const QChar op = ops.takeLast();
        switch (op.unicode()) {
        case u'+':
            values.append(a + b);
            break;
        case u'-':
            values.append(a - b);
            break;
        case u'*':
            values.append(a * b);
            break;
        case u'/':
            if (std::fabs(b) < kZeroDivisor)
                throw ConvertError(QStringLiteral(u"除数不能为零"));
            values.append(a / b);
            break;
        default:
            throw ConvertError(QStringLiteral(u"不支持的运算符: %1").arg(op));
        }
    }
};

// value rounded to `decimals` places, halves to the even neighbour.
double roundTo(double value, int decimals) {
    if (!std::isfinite(value) || decimals < 0)
        return value;
    const double factor = std::pow(10.0, decimals);
    const double scaled = value * factor;
    // Beyond 2^52 a double has no fraction left to round.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 4503599627370496.0)
        return value + 0.0;
    // + 0.0 turns a negative zero into zero, so no "-0" reaches a document.
    return std::nearbyint(scaled) / factor + 0.0;
}

} // namespace

double TCalculator::Calculate(const QString& expression) const {
    Stacks st;
    const qsizetype n = expression.size();
    qsizetype i = 0;
    // A value is expected at the start, after an operator or a sign and after "(": a "+" or
    // "-" there is the sign of what follows ("5*-2", "(-3)", "1--2" with a value of -2).
    bool expectValue = true;
    while (i < n) {
        const QChar c = expression[i];
        if (c == u' ') {
            ++i;
            continue;
        }
        if (isNumberChar(c)) {
            QString number;
            while (i < n && isNumberChar(expression[i]))
                number += expression[i++];
            st.values.append(parseNumber(number));
            expectValue = false;
            continue;
        }
        if (expectValue && (c == u'-' || c == u'+')) {
            if (c == u'-')
                st.ops.append(kNegate); // a plus sign changes nothing
            ++i;
            continue;
        }
        if (c == u'(') {
            st.ops.append(c);
            expectValue = true;
        } else if (c == u')') {
            while (!st.ops.isEmpty() && st.ops.last() != u'(')
                st.apply();
            if (st.ops.isEmpty())
                throw ConvertError(kBracketError);
            st.ops.removeLast();
            expectValue = false;
        } else if (isOperator(c)) {
            // Equal precedence applies first: left to right.
            while (!st.ops.isEmpty() && st.ops.last() != u'(' && precedence(st.ops.last()) >= precedence(c))
                st.apply();
            st.ops.append(c);
            expectValue = true;
        } else {
            throw ConvertError(QStringLiteral(u"无效字符: %1").arg(c));
        }
        ++i;
    }
    while (!st.ops.isEmpty()) {
        if (st.ops.last() == u'(')
            throw ConvertError(kBracketError);
        st.apply();
    }
    if (st.values.size() != 1)
        throw ConvertError(kFormatError);
    return roundTo(st.values.first(), FPrecision);
}

} // namespace tess::convert
