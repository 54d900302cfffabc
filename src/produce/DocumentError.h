#pragma once

#include <QString>
#include <stdexcept>

// A document could not be opened, filled or saved; what() is the text the user reads
// (for example "无法打开 DOCX 文件: " followed by the cause).
class DocumentError : public std::runtime_error {
public:
    explicit DocumentError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromUtf8(what()); }
};
