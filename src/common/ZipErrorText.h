#pragma once

#include "common/OutOfMemory.h"

#include <QString>
#include <zip.h>

namespace tess::common {

// What a libzip failure means, in the words the clerk reads: the common failures of a package or
// an archive in Chinese, any other in the library's own words. Header only, for the code that
// links libzip (packages, backups).
inline QString ZipErrorText(zip_error_t* error) {
    switch (zip_error_code_zip(error)) {
    case ZIP_ER_NOZIP:
        return QStringLiteral(u"不是 ZIP 格式的文件");
    case ZIP_ER_INCONS:
    case ZIP_ER_CRC:
    case ZIP_ER_EOF:
    case ZIP_ER_ZLIB:
        return QStringLiteral(u"文件已损坏（%1）").arg(QString::fromLocal8Bit(zip_error_strerror(error)));
    case ZIP_ER_NOENT:
        return QStringLiteral(u"文件不存在");
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
        return QStringLiteral(u"无法读取文件（%1）").arg(QString::fromLocal8Bit(zip_error_strerror(error)));
    case ZIP_ER_MEMORY:
        return OutOfMemoryText();
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral(u"文件已加密，无法读取");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral(u"不支持的压缩方式");
    default:
        return QString::fromLocal8Bit(zip_error_strerror(error));
    }
}

inline QString ZipErrorText(int code) {
    zip_error_t error;
    zip_error_init_with_code(&error, code);
    const QString text = ZipErrorText(&error);
    zip_error_fini(&error);
    return text;
}

} // namespace tess::common
