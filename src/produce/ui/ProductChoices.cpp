#include "produce/ui/ProductChoices.h"

#include "common/SafeFile.h"

namespace {
QStringList lines(const QString& path) {
    QString text = ReadTextFile(path);
    text.remove(u'\r');
    return text.split(u'\n', Qt::SkipEmptyParts);
}
} // namespace

QString ReadLastPath(const QString& tempPath) {
    const QStringList l = lines(tempPath + QStringLiteral(u"LastPath.Txt"));
    return l.isEmpty() ? QString() : l.first();
}

bool WriteLastPath(const QString& tempPath, const QString& dir) {
    return WriteFileAtomically(tempPath + QStringLiteral(u"LastPath.Txt"), QString(dir + u'\n').toUtf8());
}

PrefixChoice FindPrefixChoice(const QStringList& fileFJ, const QString& typeCode) {
    PrefixChoice choice;
    const QString start = typeCode + u':';
    for (const QString& line : fileFJ) {
        if (!line.startsWith(start))
            continue;
        const QString rest = line.mid(line.indexOf(u':') + 1);
        const qsizetype tab = rest.indexOf(u'\t');
        choice.found = true;
        choice.first = tab < 0 ? rest : rest.left(tab);
        choice.second = tab < 0 ? QString() : rest.mid(tab + 1);
        break;
    }
    return choice;
}

void StorePrefixChoice(QStringList& fileFJ, const QString& typeCode, const QString& first, const QString& second) {
    const QString start = typeCode + u':';
    const QString line = start + first + u'\t' + second;
    for (QString& existing : fileFJ) {
        if (existing.startsWith(start)) {
            existing = line;
            return;
        }
    }
    fileFJ.append(line);
}

QStringList ReadPrefixFile(const QString& dbPath) {
    return lines(dbPath + QStringLiteral(u"FileFJRem.Txt"));
}

bool WritePrefixFile(const QString& dbPath, const QStringList& fileFJ) {
    return WriteFileAtomically(dbPath + QStringLiteral(u"FileFJRem.Txt"), QString(fileFJ.join(u'\n') + u'\n').toUtf8());
}
