#include "catalogue/FieldStructureFile.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace {
// GBK bytes to text through glibc's iconv; undecodable bytes are skipped.
QString fromGbk(const QByteArray& bytes) {
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QByteArray out;
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
        } else { // invalid or truncated sequence: drop one byte and go on
            ++in;
            --inLeft;
        }
    }
    out.resize(outPtr - out.data());
    iconv_close(cd);
    return QString::fromUtf8(out);
}

int toInt(const QString& text) {
    return text.trimmed().toInt();
}
} // namespace

QString DecodeStructureFile(const QByteArray& bytes) {
    if (std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes); // the decoder drops the mark itself
    }
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromGbk(bytes);
}

QList<FieldDefinition> ParseFieldStructure(const QString& text) {
    QString normal = text;
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();

    QList<FieldDefinition> fields;
    for (const QString& line : lines) {
        QStringList parts = line.split(u'\t');
        while (parts.size() < 12)
            parts.append(QString());
        FieldDefinition f;
        f.PropertyName = parts[0];
        f.PropertyType = FieldType(toInt(parts[1]));
        if (f.PropertyType < kTypeText || f.PropertyType > kTypePicture)
            f.PropertyType = kTypeText;
        f.FormatStr = parts[2];
        f.Unit = parts[3];
        f.DefaultValue = parts[4];
        f.DefaultSelect = parts[5];
        f.HisSelect = toInt(parts[6]);
        f.CalcStr = parts[7];
        f.NoNull = toInt(parts[8]);
        f.IsSortField = FieldSortKindOf(toInt(parts[9]));
        f.FieldDesp = parts[11];
        f.CheckKind = RegistryCheckOf(toInt(parts.value(12)));
        fields.append(f);
    }
    return fields;
}

QString FieldStructureText(const QList<FieldDefinition>& fields) {
    const auto column = [](const QString& value) {
        QString v = value;
        for (QChar& c : v)
            if (c == u'\t' || c == u'\r' || c == u'\n')
                c = u' ';
        return v;
    };
    QString text;
    for (const FieldDefinition& f : fields) {
        const QStringList parts{column(f.PropertyName),
                                QString::number(int(f.PropertyType)),
                                column(f.FormatStr),
                                column(f.Unit),
                                column(f.DefaultValue),
                                column(f.DefaultSelect),
                                QString::number(f.HisSelect),
                                column(f.CalcStr),
                                QString::number(f.NoNull),
                                QString::number(f.IsSortField),
                                QString(),
                                column(f.FieldDesp),
                                QString::number(int(f.CheckKind))};
        text += parts.join(u'\t') + QStringLiteral("\r\n");
    }
    return text;
}

QByteArray EncodeStructureFile(const QString& text) {
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}
