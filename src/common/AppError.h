#pragma once

#include <QString>

#include <exception>
#include <stdexcept>
#include <string>

namespace tess::common {

// Base of the program's own errors. message() is the text the user reads; what() holds the
// same text in UTF-8 for code that only knows std::exception. Each subsystem derives its own
// (DbError, ConvertError, FormulaError, DocumentError).
class AppError : public std::runtime_error {
public:
    explicit AppError(const QString& message)
        : std::runtime_error(message.toStdString()), m_message(message) {}
    const QString& message() const { return m_message; }

private:
    QString m_message;
};

// The text of any exception: message() of ours, what() read as UTF-8 of anything else.
inline QString ErrorText(const std::exception& e) {
    if (const auto* own = dynamic_cast<const AppError*>(&e))
        return own->message();
    return QString::fromUtf8(e.what());
}

// The message for a database write that failed: "存储错误！\r\n错误原因：" + reason (with no
// reason, the beginning to put before one).
inline QString StorageErrorText(const QString& reason = QString()) {
    return QStringLiteral(u"存储错误！\r\n错误原因：") + reason;
}

} // namespace tess::common
