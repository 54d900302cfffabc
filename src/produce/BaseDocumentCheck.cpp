#include "produce/BaseDocumentCheck.h"

#include "common/AppError.h"
#include "common/DataFiles.h"
#include "ooxml/OoxmlPackage.h"
#include "ooxml/OoxmlXml.h"
#include "produce/ProductionEngine.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QFileInfo>
#include <QSet>
#include <algorithm>
#include <vector>

namespace {

const QString kReadFailed = QStringLiteral(u"无法读取底版文件: ");

bool startsWith(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}
bool endsWith(const std::string& s, const char* suffix) {
    const size_t n = std::char_traits<char>::length(suffix);
    return s.size() >= n && s.compare(s.size() - n, n, suffix) == 0;
}
bool contains(const std::string& s, const char* part) {
    return s.find(part) != std::string::npos;
}

// The parts whose text filling replaces.
bool isFilledPart(const std::string& name, DocumentType type) {
    if (type == kDocTypeXlsx)
        return name == "xl/sharedStrings.xml" || startsWith(name, "xl/worksheets/sheet");
    return name == "word/document.xml" || startsWith(name, "word/header") || startsWith(name, "word/footer");
}

// Where a placeholder stands, as the user knows the place.
QString locationOf(const std::string& name, DocumentType type) {
    if (contains(name, "footnotes"))
        return QStringLiteral(u"脚注");
    if (contains(name, "endnotes"))
        return QStringLiteral(u"尾注");
    if (contains(name, "omments")) // comments, threadedComments, commentsExtended
        return QStringLiteral(u"批注");
    if (contains(name, "/charts/"))
        return QStringLiteral(u"图表");
    if (contains(name, "/drawings/") || contains(name, "/diagrams/"))
        return QStringLiteral(u"图形");
    if (startsWith(name, "docProps/"))
        return QStringLiteral(u"文档属性");
    if (isFilledPart(name, type))
        return type == kDocTypeXlsx ? QStringLiteral(u"公式或页眉页脚") : QStringLiteral(u"域代码");
    return QStringLiteral(u"其他部件 ") + QString::fromStdString(name);
}

bool isGroup(const pugi::xml_node& n) {
    const std::string_view local = LocalName(n);
    return local == "p" || local == "si" || local == "c" || local == "is";
}

// The placeholder names in the character data of a part. Text is joined within a paragraph,
// shared string or cell, so that a placeholder split over runs is still found; a name that
// would run across two of them is not one.
QStringList namesInPart(const QByteArray& bytes, const std::string& name) {
    pugi::xml_document doc;
    LoadXmlFromBytes(doc, bytes, name.c_str());
    QString text;
    pugi::xml_node_struct* group = nullptr;
    WalkTree(doc, [&](const pugi::xml_node& n) {
        if (n.type() != pugi::node_pcdata && n.type() != pugi::node_cdata)
            return true;
        pugi::xml_node g = n.parent();
        while (g && !isGroup(g))
            g = g.parent();
        if (g.internal_object() != group || !g)
            text += QLatin1Char('\n');
        group = g.internal_object();
        text += QString::fromUtf8(n.value());
        return false;
    });
    QStringList names = PlaceholderNamesIn(text);
    names.removeIf([](const QString& n) { return n.contains(QLatin1Char('\n')); });
    return names;
}

int editDistance(const QString& a, const QString& b) {
    std::vector<int> row(size_t(b.size()) + 1);
    for (size_t j = 0; j < row.size(); ++j)
        row[j] = int(j);
    for (qsizetype i = 1; i <= a.size(); ++i) {
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= b.size(); ++j) {
            const int above = row[size_t(j)];
            row[size_t(j)] = std::min(
                {above + 1, row[size_t(j - 1)] + 1, diagonal + (a.at(i - 1) == b.at(j - 1) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row.back();
}

} // namespace

QString ClosestFieldName(const QString& name, const QStringList& fieldNames) {
    const QString wanted = name.simplified().toCaseFolded();
    QString best;
    int bestDistance = 0;
    for (const QString& field : fieldNames) {
        const QString candidate = field.simplified().toCaseFolded();
        const int distance = editDistance(wanted, candidate);
        const int allowed = std::max<int>(1, int(std::max(wanted.size(), candidate.size())) / 3);
        if (distance > allowed)
            continue;
        if (best.isNull() || distance < bestDistance) {
            best = field;
            bestDistance = distance;
        }
    }
    return best;
}

DocumentCheck CheckBaseDocumentFile(const QString& path, DocumentType docType,
                                    const QStringList& fieldNames) {
    DocumentCheck check;
    check.docType = docType;
    if (!QFileInfo(path).isFile()) {
        check.readable = false;
        check.error = QStringLiteral(u"底版文件不存在: ") + path;
        return check;
    }
    try {
        const std::shared_ptr<const OoxmlPackage> package = LoadPackageFile(path, kReadFailed);
        if (docType == kDocTypeXlsx) {
            TXLSXProcessor processor;
            processor.OpenXLSX(package, path);
            check.names = processor.PlaceholderNames();
        } else {
            TDocXProcessor processor;
            if (!processor.OpenDocX(package, path)) {
                check.readable = false;
                check.error = kReadFailed + QStringLiteral(u"不是 Word 文档（缺少 word/document.xml）");
                return check;
            }
            check.names = processor.PlaceholderNames();
        }
        const QSet<QString> filled(check.names.cbegin(), check.names.cend());
        QSet<QString> reported;
        for (const OoxmlPackage::Entry& entry : package->entries()) {
            if (!endsWith(entry.name, ".xml") || entry.name == "[Content_Types].xml")
                continue;
            // A filled part may still hold text filling skips (field codes, formulas); any
            // other part is never filled, even where the same name is filled elsewhere.
            const bool filledPart = isFilledPart(entry.name, docType);
            const QString location = locationOf(entry.name, docType);
            for (const QString& name : namesInPart(entry.data, entry.name)) {
                if ((filledPart && filled.contains(name)) || reported.contains(location + u'\n' + name))
                    continue;
                reported.insert(location + u'\n' + name);
                check.unreachable.append({name, location});
            }
        }
    } catch (const std::exception& e) {
        check.readable = false;
        check.error = ErrorText(e);
        return check;
    }

    const QSet<QString> fields(fieldNames.cbegin(), fieldNames.cend());
    QSet<QString> noted;
    auto noteUnknown = [&](const QString& name) {
        if (fields.contains(name) || noted.contains(name))
            return;
        noted.insert(name);
        check.unknown.append({name, ClosestFieldName(name, fieldNames)});
    };
    for (const QString& name : check.names)
        noteUnknown(name);
    for (const UnreachablePlaceholder& u : check.unreachable)
        noteUnknown(u.name);
    return check;
}

CategoryCheck CheckBaseDocuments(const QList<BaseDocument>& documents, const QString& dbPath,
                                 const QStringList& fieldNames) {
    CategoryCheck result;
    QSet<QString> used;
    bool anyReadable = false;
    for (const BaseDocument& doc : documents) {
        DocumentCheck check = CheckBaseDocumentFile(
            DataFiles::ModelFile(dbPath, doc.ID, DocTypeExtension(doc.DocType)), doc.DocType, fieldNames);
        check.id = doc.ID;
        check.title = doc.DocTitle;
        anyReadable = anyReadable || check.readable;
        for (const QString& name : check.names)
            used.insert(name);
        result.documents.append(std::move(check));
    }
    if (anyReadable) {
        for (const QString& field : fieldNames)
            if (!used.contains(field))
                result.unusedFields.append(field);
    }
    return result;
}

bool CategoryCheck::clean() const {
    return std::all_of(documents.cbegin(), documents.cend(),
                       [](const DocumentCheck& d) { return d.clean(); });
}

CategoryCheck CheckCategory(TDM& dm, const QString& dbPath, const QString& typeCode) {
    ProductionEngine engine(dm, dbPath);
    QStringList names;
    for (const FieldDefinition& f : engine.Fields(typeCode))
        names << f.PropertyName;
    return CheckBaseDocuments(engine.BaseDocuments(typeCode), dbPath, names);
}

QString DocumentCheckText(const DocumentCheck& check) {
    QStringList lines;
    lines << QStringLiteral(u"底版【%1】（%2）：").arg(check.title, DocTypeLabel(check.docType));
    if (!check.readable) {
        lines << QStringLiteral(u"  ") + check.error;
        return lines.join(QLatin1Char('\n'));
    }
    for (const UnknownPlaceholder& u : check.unknown) {
        QString line = QStringLiteral(u"  没有对应字段的占位符：") + QStringLiteral("[<%1>]").arg(u.name);
        if (!u.suggestion.isEmpty())
            line += QStringLiteral(u"，是否应为 [<%1>]？").arg(u.suggestion);
        lines << line;
    }
    for (const UnreachablePlaceholder& u : check.unreachable)
        lines << QStringLiteral(u"  位于%1中、生成时不会被填写的占位符：[<%2>]").arg(u.location, u.name);
    if (check.clean())
        lines << (check.names.isEmpty() ? QStringLiteral(u"  底版中没有占位符。")
                                        : QStringLiteral(u"  未发现问题。"));
    return lines.join(QLatin1Char('\n'));
}

QString CategoryCheckText(const CategoryCheck& check) {
    QStringList blocks;
    for (const DocumentCheck& d : check.documents)
        blocks << DocumentCheckText(d);
    if (check.documents.isEmpty())
        blocks << QStringLiteral(u"本类别没有底版。");
    if (!check.unusedFields.isEmpty())
        blocks << QStringLiteral(u"没有任何底版使用的字段：") +
                      check.unusedFields.join(QStringLiteral(u"、"));
    return blocks.join(QStringLiteral("\n\n"));
}
