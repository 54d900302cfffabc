#pragma once

#include <QString>
#include <stdexcept>

// A formula or bill-number pattern that cannot be evaluated; what() is the reason the user reads
// inside the formula error message.
class FormulaError : public std::runtime_error {
public:
    explicit FormulaError(const QString& reason) : std::runtime_error(reason.toStdString()) {}
    QString reason() const { return QString::fromUtf8(what()); }
};
