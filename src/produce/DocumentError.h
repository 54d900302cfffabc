#pragma once

#include "common/AppError.h"

// A document could not be opened, filled or saved; what() is the text the user reads
// (for example "无法打开 DOCX 文件: " followed by the cause).
class DocumentError : public AppError {
public:
    explicit DocumentError(const QString& message) : AppError(message) {}
};
