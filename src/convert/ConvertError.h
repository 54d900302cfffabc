#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

namespace tess::convert {

// Raised by the conversions for input they cannot read (text that is not a number, an
// identity number with letters where digits belong, a malformed expression). The message is
// shown to the user as it is.
class ConvertError : public AppError {
public:
    explicit ConvertError(const QString& message) : AppError(message) {}

    // The usual failures of reading a number, worded once for every conversion.
    static ConvertError notANumber(const QString& text) {
        return ConvertError(QStringLiteral(u"\"%1\" 不是有效的数值").arg(text));
    }
    static ConvertError notAnInteger(const QString& text) {
        return ConvertError(QStringLiteral(u"\"%1\" 不是有效的整数").arg(text));
    }
};

} // namespace tess::convert
