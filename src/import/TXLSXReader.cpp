#include "import/TXLSXReader.h"

#include "import/ImportError.h"
#include "produce/OoxmlPackage.h"
#include "produce/OoxmlXml.h"

#include <QDate>
#include <QDir>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Workbooks to import hold far more cells than any base document: the package checks stay, with
// room for a few hundred thousand rows.
PackageLimits workbookLimits() {
    PackageLimits limits;
    limits.maxFileSize = qint64(256) * 1024 * 1024;
    limits.maxTotalUncompressed = qint64(1536) * 1024 * 1024;
    limits.maxPartXml = qint64(1024) * 1024 * 1024;
    limits.maxTotalXml = qint64(1536) * 1024 * 1024;
    limits.maxMarkup = 200'000'000;
    return limits;
}

// Excel's own bounds; coordinates beyond them mark a file that is not a real workbook.
constexpr int kMaxSheetRow = 1048576;
constexpr int kMaxSheetCol = 16384;

[[noreturn]] void fail(const QString& why) {
    throw ImportError(QStringLiteral(u"读取XLSX文件失败: ") + why);
}

pugi::xml_node child(const pugi::xml_node& parent, std::string_view localName) {
    for (pugi::xml_node n = parent.first_child(); n; n = n.next_sibling())
        if (n.type() == pugi::node_element && LocalName(n) == localName)
            return n;
    return {};
}

// An attribute by its local name ("r:id" and "id" both answer "id" only when prefixed is set).
pugi::xml_attribute prefixedAttribute(const pugi::xml_node& node, std::string_view localName) {
    for (pugi::xml_attribute a = node.first_attribute(); a; a = a.next_attribute()) {
        std::string_view name = a.name();
        const size_t colon = name.find(':');
        if (colon != std::string_view::npos && name.substr(colon + 1) == localName)
            return a;
    }
    return {};
}

bool readInt(const char* s, int& out) {
    bool ok = false;
    const int v = QByteArray(s).trimmed().toInt(&ok);
    if (ok)
        out = v;
    return ok;
}

// Relationship id -> part name, resolved against the directory of the part that owns them.
std::map<QString, QString> relationships(const OoxmlPackage& package, const QString& ownerPart) {
    std::map<QString, QString> out;
    const int slash = int(ownerPart.lastIndexOf(u'/'));
    const QString dir = slash < 0 ? QString() : ownerPart.left(slash + 1);
    const QString relsName =
        dir + QStringLiteral("_rels/") + ownerPart.mid(slash + 1) + QStringLiteral(".rels");
    const QByteArray* xml = package.find(relsName.toStdString());
    if (!xml)
        return out;
    pugi::xml_document doc;
    LoadXmlFromBytes(doc, *xml, relsName.toUtf8().constData());
    for (pugi::xml_node r = doc.document_element().first_child(); r; r = r.next_sibling()) {
        if (LocalName(r) != "Relationship")
            continue;
        const QString target = QString::fromUtf8(r.attribute("Target").value());
        if (QString::fromUtf8(r.attribute("TargetMode").value()) == QStringLiteral("External"))
            continue;
        const QString part = target.startsWith(u'/') ? target.mid(1) : QDir::cleanPath(dir + target);
        out[QString::fromUtf8(r.attribute("Id").value())] = part;
        // Also keep the relationship type's last word, for finding the styles and strings.
        const QString type = QString::fromUtf8(r.attribute("Type").value()).section(u'/', -1);
        out.try_emplace(QStringLiteral("type:") + type, part);
    }
    return out;
}

} // namespace

TXLSXReader::TXLSXReader() = default;
TXLSXReader::~TXLSXReader() = default;
TXLSXReader::TXLSXReader(TXLSXReader&&) noexcept = default;
TXLSXReader& TXLSXReader::operator=(TXLSXReader&&) noexcept = default;

bool TXLSXReader::LoadFromFile(const QString& FileName) {
    return loadPackage([&] { return OoxmlPackage::Load(FileName, workbookLimits()); });
}

bool TXLSXReader::LoadFromBytes(const QByteArray& bytes) {
    return loadPackage([&] { return OoxmlPackage::FromBytes(bytes, workbookLimits()); });
}

bool TXLSXReader::loadPackage(const std::function<std::shared_ptr<const OoxmlPackage>()>& open) {
    std::shared_ptr<const OoxmlPackage> package;
    try {
        package = open();
    } catch (const AppError& e) {
        fail(e.message());
    }
    load(*package);
    return !FWorkSheets.empty();
}

void TXLSXReader::load(const OoxmlPackage& package) {
    FWorkSheets.clear();
    FSharedStrings.clear();
    FNumFmts.clear();
    FCellXfs.clear();
    try {
        QString workbook = relationships(package, QString())[QStringLiteral("type:officeDocument")];
        if (workbook.isEmpty() || !package.find(workbook.toStdString()))
            workbook = QStringLiteral("xl/workbook.xml");
        const std::map<QString, QString> rels = relationships(package, workbook);
        auto partOf = [&](const char* type, const char* fallback) {
            const auto it = rels.find(QStringLiteral("type:") + QString::fromLatin1(type));
            return it != rels.end() ? it->second : QString::fromLatin1(fallback);
        };
        if (const QByteArray* xml =
                package.find(partOf("sharedStrings", "xl/sharedStrings.xml").toStdString()))
            readSharedStrings(*xml);
        if (const QByteArray* xml = package.find(partOf("styles", "xl/styles.xml").toStdString()))
            readStyles(*xml);

        // The sheets in workbook order with their names; when the workbook names none, every
        // worksheet part in number order.
        struct SheetPart {
            QString name;
            QString part;
        };
        std::vector<SheetPart> parts;
        if (const QByteArray* xml = package.find(workbook.toStdString())) {
            pugi::xml_document doc;
            LoadXmlFromBytes(doc, *xml, "xl/workbook.xml");
            for (pugi::xml_node s = child(child(doc.document_element(), "sheets"), "sheet"); s;
                 s = s.next_sibling()) {
                if (LocalName(s) != "sheet")
                    continue;
                const auto it = rels.find(QString::fromUtf8(prefixedAttribute(s, "id").value()));
                if (it != rels.end())
                    parts.push_back({QString::fromUtf8(s.attribute("name").value()), it->second});
            }
        }
        if (parts.empty()) {
            static const QRegularExpression sheetName(QStringLiteral("^xl/worksheets/sheet(\\d+)\\.xml$"));
            std::vector<std::pair<int, QString>> numbered;
            for (const auto& entry : package.entries()) {
                const auto m = sheetName.match(QString::fromStdString(entry.name));
                if (m.hasMatch())
                    numbered.emplace_back(m.captured(1).toInt(), QString::fromStdString(entry.name));
            }
            std::sort(numbered.begin(), numbered.end());
            for (const auto& [n, part] : numbered)
                parts.push_back({QStringLiteral("Sheet%1").arg(n), part});
        }

        for (const SheetPart& p : parts) {
            const std::string name = p.part.toStdString();
            const QByteArray* xml = package.find(name);
            if (!xml)
                continue; // a sheet the workbook names but the package lacks
            auto sheet = std::make_unique<TXLSXWorksheet>();
            sheet->FSheetId = int(FWorkSheets.size()) + 1;
            sheet->FName = p.name.isEmpty() ? QStringLiteral("Sheet%1").arg(sheet->FSheetId) : p.name;
            if (readSheet(*xml, name.c_str(), *sheet))
                FWorkSheets.push_back(std::move(sheet));
        }
    } catch (const ImportError&) {
        throw;
    } catch (const AppError& e) {
        fail(e.message());
    } catch (const std::bad_alloc&) {
        fail(QStringLiteral(u"内存不足"));
    }
}

void TXLSXReader::readSharedStrings(const QByteArray& xml) {
    QXmlStreamReader x(xml);
    if (!x.readNextStartElement())
        return;
    while (x.readNextStartElement()) {
        if (x.name() == u"si")
            FSharedStrings.append(readRichText(x));
        else
            x.skipCurrentElement();
    }
    if (x.hasError())
        fail(QStringLiteral(u"xl/sharedStrings.xml 不是有效的 XML (%1)").arg(x.errorString()));
}

void TXLSXReader::readStyles(const QByteArray& xml) {
    pugi::xml_document doc;
    LoadXmlFromBytes(doc, xml, "xl/styles.xml");
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node f = child(root, "numFmts").first_child(); f; f = f.next_sibling()) {
        if (LocalName(f) != "numFmt" || !f.attribute("numFmtId") || !f.attribute("formatCode"))
            continue;
        int id = -1;
        readInt(f.attribute("numFmtId").value(), id);
        const QString code = QString::fromUtf8(f.attribute("formatCode").value());
        if (id >= 0 && !code.isEmpty())
            FNumFmts[id] = code;
    }
    for (pugi::xml_node xf = child(root, "cellXfs").first_child(); xf; xf = xf.next_sibling()) {
        if (xf.type() != pugi::node_element || LocalName(xf) != "xf")
            continue;
        int id = 0;
        readInt(xf.attribute("numFmtId").value(), id);
        FCellXfs.push_back(id);
    }
}

bool TXLSXReader::isDateStyle(int styleIndex) const {
    if (styleIndex < 0 || size_t(styleIndex) >= FCellXfs.size())
        return false;
    const int id = FCellXfs[size_t(styleIndex)];
    const auto custom = FNumFmts.find(id);
    if (custom != FNumFmts.end())
        return IsDateFormat(custom->second);
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58) || id == 164;
}

bool TXLSXReader::readSheet(const QByteArray& xml, const char* partName, TXLSXWorksheet& sheet) {
    // Read as a stream: a sheet of many thousand rows never exists as a tree besides its cells.
    QXmlStreamReader x(xml);
    if (!x.readNextStartElement() || x.name() != u"worksheet")
        return false; // a chart or dialog sheet holds no cells
    const QString part = QString::fromUtf8(partName);
    // Type codes are shared between cells instead of being copied into each.
    std::map<QString, QString> types;
    auto typeCode = [&](const QString& t) -> const QString& {
        auto it = types.find(t);
        if (it == types.end())
            it = types.emplace(t, t).first;
        return it->second;
    };
    const QString& dateType = typeCode(QStringLiteral("d"));
    const QString& numberType = typeCode(QStringLiteral("n"));

    auto readCell = [&](int r, int col) {
        const QXmlStreamAttributes attributes = x.attributes();
        const QString t = attributes.value(QLatin1String("t")).toString();
        bool styled = false;
        const int style = attributes.value(QLatin1String("s")).toInt(&styled);
        QString value;
        bool hasValue = false;
        while (x.readNextStartElement()) {
            if (x.name() == u"v") {
                value = x.readElementText();
                hasValue = true;
            } else if (x.name() == u"is" && t == u"inlineStr") {
                value = readRichText(x);
            } else {
                x.skipCurrentElement(); // formulas and extensions
            }
        }
        const QString* type = t.isEmpty() ? &numberType : &typeCode(t);
        if (hasValue && t == u"s") {
            bool ok = false;
            const int index = value.trimmed().toInt(&ok);
            if (ok && index >= 0 && index < FSharedStrings.size())
                value = FSharedStrings.at(index);
        } else if (hasValue && t == u"str") {
            value = DecodeCellText(value);
        } else if (hasValue && t == u"n" && styled && isDateStyle(style)) {
            // Only an explicitly typed number becomes date text here; untyped numbers keep
            // their serial and the import reads them by the field's type.
            type = &dateType;
            bool ok = false;
            const double serial = value.toDouble(&ok);
            if (ok && serial > 0) {
                const QString date = SerialToDateText(serial);
                if (!date.isEmpty())
                    value = date;
            }
        }
        if (!value.isEmpty())
            sheet.AddCell(r, col, value, *type);
    };

    int rowNumber = 0;
    while (x.readNextStartElement()) {
        if (x.name() != u"sheetData") {
            x.skipCurrentElement();
            continue;
        }
        while (x.readNextStartElement()) {
            if (x.name() != u"row") {
                x.skipCurrentElement();
                continue;
            }
            bool numbered = false;
            int r = x.attributes().value(QLatin1String("r")).toInt(&numbered);
            if (!numbered || r <= 0)
                r = rowNumber + 1;
            if (r > kMaxSheetRow)
                fail(QStringLiteral(u"%1 的行号 %2 超出工作表范围").arg(part).arg(r));
            rowNumber = r;
            int col = 1;
            while (x.readNextStartElement()) {
                if (x.name() != u"c") {
                    x.skipCurrentElement();
                    continue;
                }
                const QXmlStreamAttributes attributes = x.attributes();
                const QStringView ref = attributes.value(QLatin1String("r"));
                if (!ref.isEmpty()) {
                    const int named = ColumnNumber(ref);
                    if (named > 0)
                        col = named;
                }
                if (col > kMaxSheetCol)
                    fail(QStringLiteral(u"%1 的列号 %2 超出工作表范围").arg(part).arg(col));
                readCell(r, col);
                ++col;
            }
        }
    }
    if (x.hasError())
        fail(QStringLiteral(u"%1 不是有效的 XML (%2)").arg(part, x.errorString()));
    return true;
}

QString TXLSXReader::readRichText(QXmlStreamReader& x) {
    // The text of a shared or inline string: its "t" children and the first "t" of each run;
    // phonetic hints and other children are left out.
    QString out;
    while (x.readNextStartElement()) {
        if (x.name() == u"t") {
            out += x.readElementText();
        } else if (x.name() == u"r") {
            bool first = true;
            while (x.readNextStartElement()) {
                if (first && x.name() == u"t") {
                    out += x.readElementText();
                    first = false;
                } else {
                    x.skipCurrentElement();
                }
            }
        } else {
            x.skipCurrentElement();
        }
    }
    return DecodeCellText(out);
}

const TXLSXWorksheet* TXLSXReader::GetSheet(int Index) const {
    return Index >= 0 && Index < GetSheetCount() ? FWorkSheets[size_t(Index)].get() : nullptr;
}

QString TXLSXReader::DisplaySheetData(int SheetIndex, QStringList& Memo) const {
    const TXLSXWorksheet* sheet = GetSheet(SheetIndex);
    if (!sheet)
        return QStringLiteral(u"无效的工作表索引");
    for (int r = 1; r <= sheet->FMaxRow; ++r)
        for (int c = 1; c <= sheet->FMaxCol; ++c)
            Memo.append(QStringLiteral("[%1,%2]: %3").arg(r).arg(c).arg(sheet->CellText(r, c)));
    return QString();
}

void TXLSXReader::DisplaySheetDataGrid(int SheetIndex, QStringList& Memo) const {
    const TXLSXWorksheet* sheet = GetSheet(SheetIndex);
    if (!sheet) {
        Memo.append(QStringLiteral(u"无效的工作表索引"));
        return;
    }
    Memo.append(QStringLiteral(u"工作表: %1 (ID: %2)").arg(sheet->FName).arg(sheet->FSheetId));
    Memo.append(QStringLiteral(u"数据范围: 行 1-%1, 列 1-%2").arg(sheet->FMaxRow).arg(sheet->FMaxCol));
    QString header = QStringLiteral(u"行|列");
    for (int c = 1; c <= sheet->FMaxCol; ++c)
        header += QStringLiteral(u"|列") + QString::number(c).leftJustified(3);
    Memo.append(header);
    Memo.append(QString(header.size(), u'-'));
    for (int r = 1; r <= sheet->FMaxRow; ++r) {
        for (int c = 1; c <= sheet->FMaxCol; ++c)
            Memo.append(QStringLiteral("[%1,%2]:").arg(r).arg(c) + sheet->CellText(r, c));
        if (r < sheet->FMaxRow)
            Memo.append(QString());
    }
}

bool TXLSXReader::IsDateFormat(const QString& code) {
    QString lower = code;
    for (QChar& ch : lower)
        if (ch >= u'A' && ch <= u'Z')
            ch = QChar(ch.unicode() + 32);
    static const QStringList marks{QStringLiteral("yyyy"),  QStringLiteral("yy"),    QStringLiteral("mm"),
                                   QStringLiteral("dd"),    QStringLiteral("hh"),    QStringLiteral("ss"),
                                   QStringLiteral(u"上午"), QStringLiteral(u"下午"), QStringLiteral("am/pm"),
                                   QStringLiteral("mmm"),   QStringLiteral("mmmm"),  QStringLiteral("d-mmm"),
                                   QStringLiteral("mmm-yy")};
    for (const QString& m : marks)
        if (lower.contains(m))
            return true;
    return false;
}

int TXLSXReader::ColumnNumber(QStringView reference) {
    qint64 n = 0;
    for (QChar ch : reference) {
        const char16_t u = ch.unicode();
        int digit = 0;
        if (u >= u'A' && u <= u'Z')
            digit = u - u'A' + 1;
        else if (u >= u'a' && u <= u'z')
            digit = u - u'a' + 1;
        else
            break;
        n = n * 26 + digit;
        if (n > kMaxSheetCol)
            return kMaxSheetCol + 1; // beyond any sheet; the caller refuses it
    }
    return int(n);
}

QString TXLSXReader::DecodeCellText(const QString& s) {
    if (!s.contains(QStringLiteral("_x")))
        return s;
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        if (s.at(i) == u'_' && i + 6 < s.size() && s.at(i + 1) == u'x' && s.at(i + 6) == u'_') {
            bool ok = false;
            const uint code = s.mid(i + 2, 4).toUInt(&ok, 16);
            if (ok) {
                out += QChar(char16_t(code));
                i += 7;
                continue;
            }
        }
        out += s.at(i++);
    }
    return out;
}

QString TXLSXReader::SerialToDateText(double serial) {
    if (!std::isfinite(serial) || serial < 1 || serial > 2958466)
        return QString();
    double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (!date.isValid() || date.year() > 9999)
        return QString();
    QString out = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds > 0)
        out += u' ' + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    return out;
}
