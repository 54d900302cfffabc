#include "catalogue/FileCopy.h"

#include <QFile>
#include <QSaveFile>

bool CopyFileTo(const QString& source, const QString& target, QString* errorText) {
    auto fail = [&](const QString& why) {
        if (errorText)
            *errorText = why;
        return false;
    };
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        return fail(in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        return fail(out.errorString());
    constexpr qint64 kBlock = 1024 * 1024;
    while (!in.atEnd()) {
        const QByteArray block = in.read(kBlock);
        if (block.isEmpty() && in.error() != QFileDevice::NoError)
            return fail(in.errorString());
        if (out.write(block) != block.size())
            return fail(out.errorString());
    }
    if (!out.commit())
        return fail(out.errorString());
    return true;
}
