#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

namespace tess::ooxml {

// A document could not be opened, filled or saved; what() is the text the user reads
// (for example "无法打开 DOCX 文件: " followed by the cause).
class DocumentError : public AppError {
public:
    explicit DocumentError(const QString& message) : AppError(message) {}
};

// The two kinds of package the program fills.
enum class PackageFormat { Docx, Xlsx };

// The beginnings of the messages for a package that could not be opened or saved, put before
// the cause: "无法打开 DOCX 文件: ", "无法保存 XLSX 文件: ".
inline QString OpenFailedText(PackageFormat format) {
    return format == PackageFormat::Docx ? QStringLiteral(u"无法打开 DOCX 文件: ")
                                         : QStringLiteral(u"无法打开 XLSX 文件: ");
}
inline QString SaveFailedText(PackageFormat format) {
    return format == PackageFormat::Docx ? QStringLiteral(u"无法保存 DOCX 文件: ")
                                         : QStringLiteral(u"无法保存 XLSX 文件: ");
}

} // namespace tess::ooxml
