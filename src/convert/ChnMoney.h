#pragma once

#include "common/Namespaces.h"

#include <QString>

namespace tess::convert {

// Amounts, integers and date parts written in Chinese numerals. Every function takes a number
// text ("." as decimal point, optional leading "-") and throws ConvertError when the text is not
// a number or has more integer digits than a conversion can place (97).

// The money unit of the running session; "元" when it is empty or no session is installed.
QString CurrentMoneyUnit();

// Capital money amount: 壹仟贰佰叁拾肆元伍角陆分; negative amounts get 欠 in front, zero is
// 零 + unit; with withZheng an amount that does not end in 角 or 分 gets 整.
QString MoneyToChnBig(const QString& valueText, bool withZheng,
                      const QString& moneyUnit = CurrentMoneyUnit());

// Lowercase numerals with the fraction digits appended bare (12.34 → 一十二三四); negative
// values get 负; zero gives the empty text.
QString NumToChnSmall(const QString& valueText);

// Capital numerals with the traditional 萬 and 億 (negative: 欠; zero: 零).
QString IntToChnBig(const QString& valueText);

// Lowercase numerals with 万 and 亿 (negative: 欠; zero: 零).
QString IntToChnSmall(const QString& valueText);

// Digit by digit, zero written ○: 2024 → 二○二四.
QString YearToChnNum(const QString& valueText);

// Month or day number as spoken: 10 → 十, 11 → 十一, 21 → 二十一.
QString MonthDayToChnNum(const QString& valueText);

} // namespace tess::convert
