#pragma once

#include <QString>

#include <stdexcept>

// Raised by the conversions for input they cannot read (text that is not a number, an
// identity number with letters where digits belong, a malformed expression). The message is
// shown to the user as it is.
class ConvertError : public std::runtime_error {
public:
    explicit ConvertError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}

    QString message() const { return m_message; }

    // The usual failures of reading a number, worded once for every conversion.
    static ConvertError notANumber(const QString& text) {
        return ConvertError(QStringLiteral(u"\"%1\" 不是有效的数值").arg(text));
    }
    static ConvertError notAnInteger(const QString& text) {
        return ConvertError(QStringLiteral(u"\"%1\" 不是有效的整数").arg(text));
    }

private:
    QString m_message;
};
