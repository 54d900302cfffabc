/*
 * Reads and writes field-structure files. DecodeStructureFile turns file bytes into text.
 * ParseFieldStructure and ParseDetailStructure each walk the whole text on their own, the first
 * skipping detail-table lines and the second keeping only those. Both share the line splitting and
 * the marker tests. FieldStructureText and EncodeStructureFile produce text and bytes in the same
 * layout, so a written file reads back to the same fields and tables. Tabs and line breaks inside
 * values come back as spaces, and only the listed columns are carried.
 */
#include "catalogue/FieldStructureFile.h"
#include "common/Namespaces.h"

#include <QStringDecoder>

#include <cerrno>
#include <iconv.h>

namespace tess::catalogue {

namespace {
// GBK bytes to text through glibc's iconv; undecodable bytes are skipped.
QString fromGbk(const QByteArray& bytes) {
    // If iconv cannot open this conversion, the Latin-1 fallback still gives one character per
    // byte instead of failing.
    iconv_t cd = iconv_open("UTF-8", "GBK");
    if (cd == reinterpret_cast<iconv_t>(-1))
        return QString::fromLatin1(bytes);
    QByteArray out;
    // A two-byte GBK character becomes three UTF-8 bytes, so doubling plus slack usually suffices;
    // E2BIG below grows the buffer when it does not.
    out.resize(bytes.size() * 2 + 16);
    char* in = const_cast<char*>(bytes.constData());
    size_t inLeft = size_t(bytes.size());
    char* outPtr = out.data();
    size_t outLeft = size_t(out.size());
    while (inLeft > 0) {
        // A result other than -1 means all remaining input was converted.
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        if (errno == E2BIG) {
            // The offset is kept because resize may move the buffer, which would leave outPtr
            // pointing into the old storage.
            const qsizetype used = outPtr - out.data();
            out.resize(out.size() * 2);
            outPtr = out.data() + used;
            outLeft = size_t(out.size() - used);
        } else { // invalid or truncated sequence: drop one byte and go on
            // This also drops a lone lead byte at the end of the input, which iconv reports as
            // truncated.
            ++in;
            --inLeft;
        }
    }
    // Cuts the buffer down to the bytes actually written.
    out.resize(outPtr - out.data());
    iconv_close(cd);
    return QString::fromUtf8(out);
}

// Surrounding spaces are ignored; text that is not a number gives 0.
int toInt(const QString& text) {
    return text.trimmed().toInt();
}

// The lines of a file's text, without the empty one a final line break leaves.
QStringList fileLines(const QString& text) {
    QString normal = text;
    // CR LF and lone CR both become LF: "a\r\nb\rc\n" gives the lines a, b, c.
    normal.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    QStringList lines = normal.split(u'\n');
    // Only one trailing empty line is dropped: "a\n\n" gives a and an empty line, which becomes a
    // field with an empty name.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// A detail-table line has exactly the columns its marker asks for; a field line always has more
// (an exported one thirteen), so a field of an odd name is never taken for one.
const QString kTableMarker = QStringLiteral(u"#明细表");
const QString kColumnMarker = QStringLiteral(u"#明细列");
constexpr qsizetype kTableParts = 2;
constexpr qsizetype kColumnParts = 5;

bool isTableLine(const QStringList& parts) {
    return parts.size() == kTableParts && parts[0] == kTableMarker;
}
bool isColumnLine(const QStringList& parts) {
    return parts.size() == kColumnParts && parts[0] == kColumnMarker;
}

// A value written into one column of a line: tabs and line breaks become spaces.
QString oneColumn(const QString& value) {
    QString v = value;
    for (QChar& c : v)
        if (c == u'\t' || c == u'\r' || c == u'\n')
            c = u' ';
    return v;
}
} // namespace

// encodingForData recognizes a byte-order mark of UTF-8, UTF-16 or UTF-32.
QString DecodeStructureFile(const QByteArray& bytes) {
    if (std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes)) {
        QStringDecoder decoder(*bom);
        return decoder.decode(bytes); // the decoder drops the mark itself
    }
    // hasError is set by any invalid sequence. Pure ASCII is valid UTF-8 and reads the same either
    // way.
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return fromGbk(bytes);
}

QList<FieldDefinition> ParseFieldStructure(const QString& text) {
    QList<FieldDefinition> fields;
    // Column lines count only after a table line; before any table line, such a line is read as a
    // field. A table line is always skipped.
    bool inTable = false;
    for (const QString& line : fileLines(text)) {
        QStringList parts = line.split(u'\t');
        if (isTableLine(parts)) {
            inTable = true;
            continue;
        }
        if (inTable && isColumnLine(parts))
            continue;
        // Padding makes indexes 0..11 readable; column 12 is read with value(), which gives an
        // empty string and so 0 when absent.
        while (parts.size() < 12)
            parts.append(QString());
        FieldDefinition f;
        f.PropertyName = parts[0];
        f.PropertyType = FieldType(toInt(parts[1]));
        // A type of "7" or "abc" (read as 0) is checked against the range here; out of range gives
        // text.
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
        // Column 10 is skipped; FieldStructureText writes it empty.
        f.FieldDesp = parts[11];
        f.CheckKind = RegistryCheckOf(toInt(parts.value(12)));
        fields.append(f);
    }
    return fields;
}

QList<DetailTable> ParseDetailStructure(const QString& text) {
    QList<DetailTable> tables;
    for (const QString& line : fileLines(text)) {
        const QStringList parts = line.split(u'\t');
        if (isTableLine(parts)) {
            DetailTable t;
            // Tables are numbered from 1 in file order. Column lines before the first table and
            // all field lines are ignored.
            t.number = int(tables.size()) + 1;
            t.name = parts[1];
            tables << t;
        } else if (!tables.isEmpty() && isColumnLine(parts)) {
            DetailColumn c;
            c.name = parts[1];
            const int type = toInt(parts[2]);
            // Any type other than the number and date values becomes text, including a non-numeric
            // one read as 0.
            c.type = type == int(DetailColumnType::Number) ? DetailColumnType::Number
                     : type == int(DetailColumnType::Date) ? DetailColumnType::Date
                                                           : DetailColumnType::Text;
            c.format = parts[3];
            c.formula = parts[4];
            tables.last().columns << c;
        }
    }
    return tables;
}

QString FieldStructureText(const QList<FieldDefinition>& fields, const QList<DetailTable>& tables) {
    // Every text value passes through oneColumn; numbers are written as they are.
    const auto column = oneColumn;
    QString text;
    for (const FieldDefinition& f : fields) {
        // The order matches the indexes ParseFieldStructure reads, with index 10 left empty.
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
        // Every line ends in CR LF, and fileLines drops the empty piece after the last one.
        text += parts.join(u'\t') + QStringLiteral("\r\n");
    }
    for (const DetailTable& t : tables) {
        text += kTableMarker + u'\t' + column(t.name) + QStringLiteral("\r\n");
        for (const DetailColumn& c : t.columns)
            text += QStringList{kColumnMarker, column(c.name), QString::number(int(c.type)), column(c.format),
                                column(c.formula)}
                        .join(u'\t') +
                    QStringLiteral("\r\n");
    }
    return text;
}

QByteArray EncodeStructureFile(const QString& text) {
    // EF BB BF is the UTF-8 byte-order mark, which DecodeStructureFile detects when the file is
    // read back.
    return QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace tess::catalogue
