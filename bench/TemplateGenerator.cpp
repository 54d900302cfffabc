/*
 * Builds synthetic OOXML packages in memory for the production benchmark: a contract document and
 * a two-sheet workbook, each optionally with a goods table. It also supplies the 60 field names,
 * the per-record values and the goods lines that fill them. The document path composes XML strings
 * bottom up (run properties, runs, paragraphs, placeholder runs, tables), gathers the parts as
 * name/bytes entries and packs them with libzip through zipOf. Each builder keeps a counter that
 * its lambdas advance on every placeholder they emit, and that final count is what the builder
 * reports. In the document the counter also decides which occurrences are split, so the order of
 * calls fixes the output. Field indices used by the builders refer to positions in
 * BenchFieldNames.
 */
#include "TemplateGenerator.h"
#include "common/Namespaces.h"

#include <QRandomGenerator>
#include <functional>
#include <zip.h>

#include <string>
#include <utility>
#include <vector>

using namespace tess::all;

namespace {

using Entries = std::vector<std::pair<std::string, QByteArray>>;

// Packs the entries into one zip archive held in memory and returns its bytes. Entry names are
// flagged as UTF-8. Entry data is referenced by zip_source_buffer with freep 0, so the QByteArrays
// in entries must stay alive until zip_close; that holds because entries is borrowed for the whole
// call.
QByteArray zipOf(const Entries& entries) {
    zip_error_t error;
    zip_error_init(&error);
    // An empty, growable buffer source becomes the archive's backing store, and ZIP_TRUNCATE opens
    // it as a new, empty archive.
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* zip = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // The extra reference keeps the buffer alive after zip_close, which would otherwise free its
    // source, so the archive bytes can still be read back below. It must be taken before
    // zip_close.
    zip_source_keep(buffer);
    for (const auto& [name, data] : entries)
        zip_file_add(zip, name.c_str(),
                     zip_source_buffer(zip, data.constData(), zip_uint64_t(data.size()), 0),
                     ZIP_FL_ENC_UTF_8);
    // Only after zip_close has written everything, central directory included, does the buffer
    // hold a complete archive.
    zip_close(zip);
    zip_stat_t st;
    zip_stat_init(&st);
    // The buffer's stat size is the length of the finished archive, used to size the returned
    // array before reading it out.
    zip_source_stat(buffer, &st);
    zip_source_open(buffer);
    QByteArray bytes(qsizetype(st.size), '\0');
    zip_source_read(buffer, bytes.data(), st.size);
    zip_source_close(buffer);
    // Drops the reference taken by zip_source_keep, releasing the buffer once its bytes have been
    // copied.
    zip_source_free(buffer);
    return bytes;
}

// Namespace bound to the w prefix in every part that wPart produces.
const char kW[] = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";

// Six fixed sentences. Paragraphs pick them by index modulo six, and the first three also make up
// the multi-line clause value in BenchRecordValues.
const QStringList kSentences = {
    QStringLiteral(u"双方本着平等自愿、诚实信用的原则，经充分协商，就下列事项达成一致，共同遵守。"),
    QStringLiteral(u"本合同项下的款项应当按照约定的时间和方式支付，逾期支付的，应当按日支付违约金。"),
    QStringLiteral(u"任何一方未经对方书面同意，不得将本合同项下的权利义务转让给第三方。"),
    QStringLiteral(u"因履行本合同发生争议的，双方应协商解决；协商不成的，提交合同签订地人民法院诉讼解决。"),
    QStringLiteral(u"本合同自双方签字盖章之日起生效，一式肆份，双方各执贰份，具有同等法律效力。"),
    QStringLiteral(u"乙方应保证所提供的资料真实、准确、完整，并对其真实性承担法律责任。"),
};

// The same run properties go on every run and on each paragraph mark: one font for all scripts,
// and size 24 half-points (12 pt) for both simple and complex scripts.
QString rPr() {
    return QStringLiteral(
        "<w:rPr><w:rFonts w:ascii=\"宋体\" w:hAnsi=\"宋体\" w:eastAsia=\"宋体\" w:hint=\"eastAsia\"/>"
        "<w:sz w:val=\"24\"/><w:szCs w:val=\"24\"/></w:rPr>");
}

// Wraps text in a run whose revision id is 0x00A10000 plus rsid, in upper-case hex padded to eight
// digits: rsid 5 gives 00A10005 and rsid 300 gives 00A1012C. The text is inserted verbatim, so
// callers must pass it already XML-escaped, as placeholderRuns does with &lt; and &gt;.
QString run(const QString& text, int rsid) {
    return QStringLiteral("<w:r w:rsidRPr=\"%1\">")
               .arg(QString::number(0x00A10000 + rsid, 16).toUpper().rightJustified(8, QLatin1Char('0'))) +
           rPr() + QStringLiteral("<w:t xml:space=\"preserve\">") + text + QStringLiteral("</w:t></w:r>");
}

// Wraps runs in a paragraph with fixed spacing and revision ids. A centred paragraph gets center
// justification, and any other gets a first-line indent of 200 character units (480 twips).
QString paragraph(const QString& runs, bool centered = false) {
    return QStringLiteral("<w:p w:rsidR=\"00C5D6E7\" w:rsidRDefault=\"00C5D6E7\" w:rsidP=\"00F1E2D3\"><w:pPr>"
                          "<w:spacing w:line=\"360\" w:lineRule=\"auto\"/>") +
           (centered ? QStringLiteral("<w:jc w:val=\"center\"/>")
                     : QStringLiteral("<w:ind w:firstLineChars=\"200\" w:firstLine=\"480\"/>")) +
           rPr() + QStringLiteral("</w:pPr>") + runs + QStringLiteral("</w:p>");
}

// One placeholder as runs: whole, or split the way Word splits typed text.
QString placeholderRuns(const QString& name, bool split, int variant) {
    // Placeholders are written as "[<name>]", with the angle brackets escaped for XML.
    const QString escapedOpen = QStringLiteral("[&lt;"), escapedClose = QStringLiteral("&gt;]");
    // Unsplit, the whole placeholder is a single run whose revision id comes from variant.
    if (!split)
        return run(escapedOpen + name + escapedClose, variant);
    // The split shapes use fixed revision ids 1 to 9. For the name 甲方名称, case 0 gives the runs
    // "[&lt;" and "甲方名称&gt;]". The default case gives "[", "&lt;甲", "方名称" and "&gt;]", so a reader
    // must join runs to see the placeholder.
    switch (variant % 3) {
    case 0: // "[<" | name>]
        return run(escapedOpen, 1) + run(name + escapedClose, 2);
    case 1: // "[<" | proofing mark | name | ">]"
        // The proofing marks sit between the runs as sibling elements, so the placeholder text is
        // interrupted by elements that are not runs as well.
        return run(escapedOpen, 3) + QStringLiteral("<w:proofErr w:type=\"spellStart\"/>") + run(name, 4) +
               QStringLiteral("<w:proofErr w:type=\"spellEnd\"/>") + run(escapedClose, 5);
    default: // "[" | "<" + half name | rest | ">]"
        return run(QStringLiteral("["), 6) + run(QStringLiteral("&lt;") + name.left(1), 7) +
               run(name.mid(1), 8) + run(escapedClose, 9);
    }
}

} // namespace

// Every party is followed by every item, party-major, so the name at index p*10+i joins party p
// and item i. For example, index 0 is 甲方名称, 46 is 借款金额 and 58 is 合同编号. Callers index by these
// positions, so reordering either list changes which fields the templates and the records use.
QStringList BenchFieldNames() {
    const QStringList parties = {QStringLiteral(u"甲方"),   QStringLiteral(u"乙方"), QStringLiteral(u"丙方"),
                                 QStringLiteral(u"担保人"), QStringLiteral(u"借款"), QStringLiteral(u"合同")};
    const QStringList items = {QStringLiteral(u"名称"), QStringLiteral(u"地址"),
                               QStringLiteral(u"电话"), QStringLiteral(u"法定代表人"),
                               QStringLiteral(u"账号"), QStringLiteral(u"开户行"),
                               QStringLiteral(u"金额"), QStringLiteral(u"日期"),
                               QStringLiteral(u"编号"), QStringLiteral(u"条款")};
    QStringList names;
    for (const QString& p : parties) {
        for (const QString& i : items)
            names.append(p + i);
    }
    return names;
}

// Returns one value per field, in field order. The value is chosen by the name's suffix, checked
// in the order shown, and otherwise by the index. For amounts, record 3 at index 6 gives 100000 +
// 111 + 6 with cents 03, i.e. "100117.03". Dates use month record%12+1 and day i%28+1, so the day
// stays within 1 to 28. Record numbers are zero-padded to five digits.
QStringList BenchRecordValues(int record) {
    const QStringList names = BenchFieldNames();
    QStringList values;
    // Because the suffix branches come first, index%7==3 yields an empty value only where no
    // suffix matches: indices 3, 10, 24, 31, 45 and 52. Indices 17 (a date), 38 (a number) and 59
    // (a clause) keep their suffix values. Only index 9, 甲方条款, gets the three-line clause, and
    // every other clause field gets 无. The remaining values embed the field name, the record
    // number and a bare &.
    for (int i = 0; i < names.size(); ++i) {
        const QString& n = names.at(i);
        if (n.endsWith(QStringLiteral(u"金额")))
            values.append(QStringLiteral("%1.%2")
                              .arg(100000 + record * 37 + i)
                              .arg(record % 100, 2, 10, QLatin1Char('0')));
        else if (n.endsWith(QStringLiteral(u"日期")))
            values.append(QStringLiteral(u"2026年%1月%2日").arg(record % 12 + 1).arg(i % 28 + 1));
        else if (n.endsWith(QStringLiteral(u"条款")))
            values.append(i == 9 ? QStringLiteral(u"第一条 %1\n第二条 %2\n第三条 %3")
                                       .arg(kSentences[0], kSentences[1], kSentences[2])
                                 : QStringLiteral(u"无"));
        else if (n.endsWith(QStringLiteral(u"编号")))
            values.append(QStringLiteral("HT-2026-%1").arg(record, 5, 10, QLatin1Char('0')));
        else if (i % 7 == 3)
            values.append(QString()); // empty values occur in real records
        else
            values.append(QStringLiteral(u"%1第%2号 & 分公司").arg(n).arg(record));
    }
    return values;
}

namespace {

// Emits count self-closing elements of the given tag, with id 0 to count-1 and val i*7919 % 1000
// (919 for i=1, 838 for i=2). It only adds bulk to parts, and its bytes depend on count alone.
QByteArray filler(const char* tag, int count) {
    QByteArray xml;
    for (int i = 0; i < count; ++i)
        xml += QByteArray("<") + tag + " id=\"" + QByteArray::number(i) + "\" val=\"" +
               QByteArray::number(i * 7919 % 1000) + "\"/>";
    return xml;
}

// Seeding the generator with 42 makes every call, and so every package, carry identical bytes,
// each in 0 to 255.
QByteArray randomBytes(int size) {
    QByteArray bytes(size, '\0');
    QRandomGenerator rng(42);
    for (int i = 0; i < size; ++i)
        bytes[i] = char(rng.bounded(256));
    return bytes;
}

// Wraps content in an XML declaration and a root element w:root that declares the w, r and w14
// namespaces. The root name is used for both the start and the end tag, so "hdr" gives <w:hdr
// …>…</w:hdr>. The content is inserted verbatim.
QString wPart(const char* root, const QString& content) {
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<w:%1 xmlns:w=\"%2\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
               "xmlns:w14=\"http://schemas.microsoft.com/office/word/2010/wordml\">%3</w:%1>")
        .arg(QString::fromLatin1(root), QString::fromLatin1(kW), content);
}

} // namespace

// The column order matters: goodsTable and BenchGoodsLine follow it position by position, with the
// amount last.
QStringList BenchGoodsColumns() {
    return {QStringLiteral(u"品名"), QStringLiteral(u"规格"), QStringLiteral(u"数量"),
            QStringLiteral(u"单价"), QStringLiteral(u"金额")};
}

QStringList BenchGoodsLine(int record, int line) {
    const int quantity = 1 + (record + line) % 9;
    const int price = 100 + line * 7;
    return {QStringLiteral(u"货品%1 & 配件").arg(line + 1), QStringLiteral("GB-%1").arg(record % 50 + line),
            QString::number(quantity), QStringLiteral("%1.00").arg(price),
            QStringLiteral("%1.00").arg(quantity * price)};
}

namespace {

// A goods table: a header row, the row of a line (its placeholders split like the others) and
// a total row whose label spans the first five columns.
QString goodsTable(const std::function<QString(const QString&)>& ph, const QString& totalField) {
    const QStringList columns = BenchGoodsColumns();
    // Every cell gets top and bottom single borders and a centred paragraph. The span, when given,
    // goes into the cell properties ahead of the borders.
    const auto cell = [](const QString& content, const QString& span = QString()) {
        return QStringLiteral("<w:tc><w:tcPr>") + span +
               QStringLiteral("<w:tcBorders><w:top w:val=\"single\" w:sz=\"4\"/><w:bottom w:val=\"single\" "
                              "w:sz=\"4\"/></w:tcBorders></w:tcPr>") +
               paragraph(content, true) + QStringLiteral("</w:tc>");
    };
    // The header and line rows are left open here and closed in the return expression once their
    // cells are added. The header row is marked as a repeating table header.
    QString header =
        QStringLiteral("<w:tr><w:trPr><w:tblHeader/></w:trPr>") + cell(run(QStringLiteral(u"序号"), 1));
    // Each ph call advances the caller's occurrence counter, so this table adds seven occurrences:
    // 序号, then the five columns, then the total.
    QString line = QStringLiteral("<w:tr>") + cell(ph(QStringLiteral(u"货物.序号")));
    for (const QString& c : columns) {
        header += cell(run(c, 2));
        line += cell(ph(QStringLiteral(u"货物.") + c));
    }
    // The label's gridSpan of 5 plus the total cell fill the six grid columns that the header and
    // line rows occupy with six cells each.
    const QString total = QStringLiteral("<w:tr>") +
                          cell(run(QStringLiteral(u"合计"), 3), QStringLiteral("<w:gridSpan w:val=\"5\"/>")) +
                          cell(ph(totalField)) + QStringLiteral("</w:tr>");
    // Six grid columns of 1400 twips, matching the six cells of each row.
    return QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/></w:tblPr><w:tblGrid>") +
           QStringLiteral("<w:gridCol w:w=\"1400\"/>").repeated(6) + QStringLiteral("</w:tblGrid>") + header +
           QStringLiteral("</w:tr>") + line + QStringLiteral("</w:tr>") + total + QStringLiteral("</w:tbl>");
}

// Declared ahead so the public wrappers below can call it; it is defined after them in the same
// unnamed namespace.
QByteArray makeContract(bool wordLike, bool goods, int* placeholderCount);

} // namespace

// Never adds the goods table; wordLike alone decides whether placeholders are split.
QByteArray MakeContractDocx(bool wordLike, int* placeholderCount) {
    return makeContract(wordLike, false, placeholderCount);
}

// Always word-like: the goods table exists only in the split variant.
QByteArray MakeGoodsContractDocx(int* placeholderCount) {
    return makeContract(true, true, placeholderCount);
}

namespace {

// Assembles the contract's parts and zips them. Placeholders are counted in call order: 200 in
// paragraphs (every k not divisible by 3), 12 seal placeholders (k = 5, 30, …, 280), 40 in the
// two-column table, 7 in the goods table when goods is set, and 4 in the header and footer. That
// makes 256 without the goods table and 263 with it.
QByteArray makeContract(bool wordLike, bool goods, int* placeholderCount) {
    const QStringList names = BenchFieldNames();
    // Shared by both lambdas and, through named, by goodsTable. Its value decides splitting, and
    // its final value is the reported count.
    int occurrence = 0;
    auto ph = [&](int field) {
        // Only when wordLike, every third occurrence (0, 3, 6, …) is split. Field indices wrap
        // modulo 60.
        const bool split = wordLike && occurrence % 3 == 0;
        return placeholderRuns(names.at(field % names.size()), split, occurrence++);
    };
    // Works like ph but takes a name, so goodsTable can emit dotted names that are not field
    // names.
    const auto named = [&](const QString& name) {
        const bool split = wordLike && occurrence % 3 == 0;
        return placeholderRuns(name, split, occurrence++);
    };

    QString body = paragraph(run(QStringLiteral(u"借款合同"), 0), true);
    // Writes 300 numbered paragraphs. Each uses the sentences in turn and ends with the next one.
    for (int k = 0; k < 300; ++k) {
        const QString& sentence = kSentences.at(k % kSentences.size());
        // The first 20 characters of the sentence come before any placeholder, and the rest
        // follows it. Run revision ids vary with k.
        QString runs = run(QStringLiteral(u"%1、").arg(k + 1) + sentence.left(20), k);
        // The field is k*7 modulo 60, so k = 1 uses index 7 and k = 10 uses index 10.
        if (k % 3 != 0)
            runs += ph(k * 7);
        runs += run(sentence.mid(20), k + 1);
        // Starting at k = 5, every 25th paragraph adds a seal label and the placeholder for field
        // k*7+3.
        if (k % 25 == 5)
            runs += run(QStringLiteral(u"（签章：）"), k + 2) + ph(k * 7 + 3);
        runs += run(kSentences.at((k + 1) % kSentences.size()), k + 3);
        body += paragraph(runs);
        // A page-break paragraph follows every 25th paragraph (k = 24, 49, …, 299), twelve in all.
        if (k % 25 == 24)
            body += QStringLiteral("<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>");
        // After paragraph 150 comes a 20-row, two-column table covering fields 0 to 39. Each cell
        // labels its field and then holds that field's placeholder.
        if (k == 150) {
            body += QStringLiteral("<w:tbl><w:tblPr><w:tblW w:w=\"0\" w:type=\"auto\"/><w:tblBorders><w:top "
                                   "w:val=\"single\" w:sz=\"4\"/>"
                                   "<w:bottom w:val=\"single\" "
                                   "w:sz=\"4\"/></w:tblBorders></w:tblPr><w:tblGrid><w:gridCol w:w=\"4000\"/>"
                                   "<w:gridCol w:w=\"4000\"/></w:tblGrid>");
            for (int row = 0; row < 20; ++row) {
                body += QStringLiteral("<w:tr>");
                for (int col = 0; col < 2; ++col) {
                    body +=
                        QStringLiteral("<w:tc><w:tcPr><w:tcW w:w=\"4000\" w:type=\"dxa\"/></w:tcPr>") +
                        paragraph(run(names.at((row * 2 + col) % names.size()) + QStringLiteral(u"："), row) +
                                  ph(row * 2 + col)) +
                        QStringLiteral("</w:tc>");
                }
                body += QStringLiteral("</w:tr>");
            }
            body += QStringLiteral("</w:tbl>");
        }
        // The goods table follows paragraph 200 only in the goods variant.
        if (goods && k == 200)
            body += goodsTable(named, names.at(46)); // the total is the loan amount
    }
    // The section properties come last in the body. rId8 and rId9 must match the header and footer
    // relationships in word/_rels/document.xml.rels below.
    body += QStringLiteral("<w:sectPr><w:headerReference w:type=\"default\" "
                           "r:id=\"rId8\"/><w:footerReference w:type=\"default\" r:id=\"rId9\"/>"
                           "<w:pgSz w:w=\"11906\" w:h=\"16838\"/><w:pgMar w:top=\"1440\" w:right=\"1800\" "
                           "w:bottom=\"1440\" w:left=\"1800\" "
                           "w:header=\"851\" w:footer=\"992\" w:gutter=\"0\"/></w:sectPr>");
    // The header and footer placeholders are counted after the body ones and use fields 58, 0, 0
    // and 10. Field 0 appears twice, and both occurrences are counted.
    const QString header = paragraph(
        run(QStringLiteral(u"合同编号："), 1) + ph(58) + run(QStringLiteral(u"  "), 2) + ph(0), true);
    const QString footer = paragraph(
        run(QStringLiteral(u"甲方："), 1) + ph(0) + run(QStringLiteral(u" 乙方："), 2) + ph(10), true);
    // Written only after the header and footer are built, so the count includes their four
    // placeholders.
    if (placeholderCount)
        *placeholderCount = occurrence;

    // Sixty paragraph styles, S0 to S59, with sizes of 18 to 27 half-points, adding bulk to
    // styles.xml.
    QByteArray styles = "<w:docDefaults/>";
    for (int i = 0; i < 60; ++i)
        styles += "<w:style w:type=\"paragraph\" w:styleId=\"S" + QByteArray::number(i) +
                  "\"><w:name w:val=\"Style " + QByteArray::number(i) + "\"/><w:rPr><w:sz w:val=\"" +
                  QByteArray::number(18 + i % 10) + "\"/></w:rPr></w:style>";
    // The content types declare defaults for rels, xml and png, plus overrides for the document,
    // styles, header and footer, so other xml parts fall under the xml default. Settings, font
    // table and theme are filled with 400, 40 and 300 filler elements, and the image is 60000
    // seeded random bytes.
    const Entries entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/><Default Extension=\"png\" "
         "ContentType=\"image/png\"/>"
         "<Override PartName=\"/word/document.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/>"
         "<Override PartName=\"/word/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml\"/>"
         "<Override PartName=\"/word/header1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.header+xml\"/>"
         "<Override PartName=\"/word/footer1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.wordprocessingml.footer+xml\"/>"
         "</Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "officeDocument\" Target=\"word/document.xml\"/>"
                        "</Relationships>"},
        {"word/_rels/document.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>"
         "<Relationship Id=\"rId7\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/image\" "
         "Target=\"media/image1.png\"/>"
         "<Relationship Id=\"rId8\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/header\" "
         "Target=\"header1.xml\"/>"
         "<Relationship Id=\"rId9\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/footer\" "
         "Target=\"footer1.xml\"/>"
         "</Relationships>"},
        {"word/document.xml",
         wPart("document", QStringLiteral("<w:body>") + body + QStringLiteral("</w:body>")).toUtf8()},
        {"word/styles.xml", wPart("styles", QString::fromUtf8(styles)).toUtf8()},
        {"word/settings.xml", wPart("settings", QString::fromUtf8(filler("w:rsid", 400))).toUtf8()},
        {"word/fontTable.xml", wPart("fonts", QString::fromUtf8(filler("w:font", 40))).toUtf8()},
        {"word/theme/theme1.xml",
         QByteArray("<?xml version=\"1.0\"?><a:theme "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">") +
             filler("a:srgbClr", 300) + "</a:theme>"},
        {"word/header1.xml", wPart("hdr", header).toUtf8()},
        {"word/footer1.xml", wPart("ftr", footer).toUtf8()},
        {"word/media/image1.png", randomBytes(60000)},
        {"docProps/core.xml",
         "<?xml version=\"1.0\"?><cp:coreProperties "
         "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\"/>"},
        {"docProps/app.xml",
         "<?xml version=\"1.0\"?><Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"/>"},
    };
    return zipOf(entries);
}

} // namespace

namespace {

// A style sheet as spreadsheet programs write it: two fonts, bordered cells, a few number
// formats among the cell styles.
QByteArray goodsStyles() {
    // Defines the cell formats that the goods sheet's s attributes point to: 0 plain, 1 bold font,
    // 2 thin border, 3 custom format 176, 4 built-in format 14, 5 bordered and centred, 6 bordered
    // with built-in format 4. Adding or reordering xf entries shifts those indices.
    return QByteArrayLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<styleSheet "
        "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
        "<numFmts count=\"1\"><numFmt numFmtId=\"176\" formatCode=\"0.0_ \"/></numFmts>"
        "<fonts count=\"2\"><font><sz val=\"11\"/><name val=\"宋体\"/><family val=\"2\"/>"
        "<charset val=\"134\"/><scheme val=\"minor\"/></font><font><b/><sz val=\"11\"/><name "
        "val=\"宋体\"/><family val=\"2\"/><charset val=\"134\"/><scheme val=\"minor\"/></font></fonts>"
        "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
        "patternType=\"gray125\"/></fill></fills>"
        "<borders count=\"2\"><border><left/><right/><top/><bottom/><diagonal/></border><border><left "
        "style=\"thin\"><color auto=\"1\"/></left><right style=\"thin\"><color auto=\"1\"/></right><top "
        "style=\"thin\"><color auto=\"1\"/></top><bottom style=\"thin\"><color auto=\"1\"/></bottom>"
        "<diagonal/></border></borders>"
        "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\">"
        "<alignment vertical=\"center\"/></xf></cellStyleXfs>"
        "<cellXfs count=\"7\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\">"
        "<alignment vertical=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"1\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyFont=\"1\">"
        "<alignment vertical=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\">"
        "<alignment vertical=\"center\"/></xf>"
        "<xf numFmtId=\"176\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"><alignment vertical=\"center\"/></xf>"
        "<xf numFmtId=\"14\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" "
        "applyNumberFormat=\"1\"><alignment vertical=\"center\"/></xf>"
        "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyBorder=\"1\">"
        "<alignment horizontal=\"center\" vertical=\"center\"/></xf>"
        "<xf numFmtId=\"4\" fontId=\"0\" fillId=\"0\" borderId=\"1\" xfId=\"0\" applyNumberFormat=\"1\" "
        "applyBorder=\"1\"><alignment vertical=\"center\"/></xf></cellXfs>"
        "<cellStyles count=\"1\"><cellStyle name=\"常规\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
        "<dxfs count=\"0\"/><tableStyles count=\"0\" defaultTableStyle=\"TableStyleMedium2\" "
        "defaultPivotStyle=\"PivotStyleLight16\"/></styleSheet>");
}

// Declared ahead for the wrappers below, like makeContract.
QByteArray makeWorkbook(bool goods, int* placeholderCount);

} // namespace

QByteArray MakeContractXlsx(int* placeholderCount) {
    return makeWorkbook(false, placeholderCount);
}

QByteArray MakeGoodsContractXlsx(int* placeholderCount) {
    return makeWorkbook(true, placeholderCount);
}

namespace {

// Builds two sheets, then the shared string table from every string they used, then zips the
// workbook. The count is two placeholders per data row, so 80 + 25 rows give 210, plus four in the
// goods line row for 214.
QByteArray makeWorkbook(bool goods, int* placeholderCount) {
    const QStringList names = BenchFieldNames();
    QStringList shared;
    // Returns a string's index in the shared table, appending the string on first use. Indices
    // follow first appearance, and repeated strings share one index. The lookup is linear in the
    // table size.
    auto sharedIndex = [&](const QString& text) {
        const qsizetype i = shared.indexOf(text);
        if (i >= 0)
            return int(i);
        shared.append(text);
        return int(shared.size() - 1);
    };
    int occurrences = 0;
    // Builds one worksheet with the given number of data rows. offset shifts which field each row
    // names, and goodsTable appends the goods rows.
    auto sheet = [&](int rows, int offset, bool goodsTable) {
        QString data;
        int lastRow = rows;
        for (int r = 1; r <= rows; ++r) {
            // Row r names field (r+offset) modulo 60. On the first sheet, rows 61 to 80 repeat
            // fields 1 to 20 and reuse their shared strings. The second sheet, with offset 7,
            // covers fields 8 to 32.
            const QString& name = names.at((r + offset) % names.size());
            const int label = sharedIndex(name + QStringLiteral(u"："));
            // The placeholder text is stored already escaped because the shared strings are
            // written verbatim into <t>.
            const int value = sharedIndex(QStringLiteral("[&lt;") + name + QStringLiteral("&gt;]"));
            // A remark that mixes text with the placeholder for field r*3 modulo 60 and the row
            // number, so every remark string is distinct.
            const int mixed = sharedIndex(
                QStringLiteral(u"备注：[&lt;%1&gt;]（第%2行）").arg(names.at((r * 3) % names.size())).arg(r));
            // Counts the value cell and the remark; the label holds no placeholder.
            occurrences += 2;
            // Column A holds the label in bold and B the bordered placeholder. C holds the number
            // r*1.5 and D the formula C*2 with a cached value of r*3, so row 3 gives 4.5 and 9. E
            // holds the remark, and F the digits 4621 followed by the row number, styled 4.
            data += QStringLiteral(
                        "<row r=\"%1\" spans=\"1:6\"><c r=\"A%1\" s=\"1\" t=\"s\"><v>%2</v></c><c r=\"B%1\" "
                        "s=\"2\" t=\"s\"><v>%3</v></c>"
                        "<c r=\"C%1\" s=\"3\"><v>%4</v></c><c r=\"D%1\" s=\"3\"><f>C%1*2</f><v>%5</v></c>"
                        "<c r=\"E%1\" t=\"s\"><v>%6</v></c><c r=\"F%1\" s=\"4\"><v>4621%1</v></c></row>")
                        .arg(r)
                        .arg(label)
                        .arg(value)
                        .arg(r * 1.5)
                        .arg(r * 3.0)
                        .arg(mixed);
        }
        QString merged;
        // Row rows+1 stays empty, so for the 80-row sheet the header, line and total land in rows
        // 82, 83 and 84.
        if (goodsTable) {
            // A header row, the row of a line (its amount a formula) and the total below it.
            const int header = rows + 2, line = rows + 3, total = rows + 4;
            const QStringList titles = {QStringLiteral(u"序号"), QStringLiteral(u"品名"),
                                        QStringLiteral(u"数量"), QStringLiteral(u"单价"),
                                        QStringLiteral(u"金额")};
            data += QStringLiteral("<row r=\"%1\" spans=\"1:6\">").arg(header);
            // The column letter is 'A' plus the index, so the five titles go in A to E.
            for (int c = 0; c < titles.size(); ++c)
                data += QStringLiteral("<c r=\"%1%2\" s=\"1\" t=\"s\"><v>%3</v></c>")
                            .arg(QChar(u'A' + c))
                            .arg(header)
                            .arg(sharedIndex(titles.at(c)));
            data += QStringLiteral("</row>");
            // Each call counts an occurrence and interns a dotted goods placeholder, escaped like
            // the others.
            const auto lineCell = [&](const QString& column) {
                ++occurrences;
                return sharedIndex(QStringLiteral(u"[&lt;货物.") + column + QStringLiteral("&gt;]"));
            };
            // The chained arg calls run left to right, so the four placeholders are interned in
            // column order. Column E holds C*D with a cached value of 0.
            data += QStringLiteral("<row r=\"%1\" spans=\"1:6\"><c r=\"A%1\" s=\"5\" t=\"s\"><v>%2</v></c>"
                                   "<c r=\"B%1\" s=\"2\" t=\"s\"><v>%3</v></c><c r=\"C%1\" s=\"5\" "
                                   "t=\"s\"><v>%4</v></c><c r=\"D%1\" s=\"6\" t=\"s\"><v>%5</v></c>"
                                   "<c r=\"E%1\" s=\"6\"><f>C%1*D%1</f><v>0</v></c></row>")
                        .arg(line)
                        .arg(lineCell(QStringLiteral(u"序号")))
                        .arg(lineCell(QStringLiteral(u"品名")))
                        .arg(lineCell(QStringLiteral(u"数量")))
                        .arg(lineCell(QStringLiteral(u"单价")));
            // The total row has its label in A, empty styled cells B to D under the merge, and in
            // E the sum of the line's amount, SUM(E83:E83) on the 80-row sheet.
            data += QStringLiteral("<row r=\"%1\" spans=\"1:6\"><c r=\"A%1\" s=\"5\" t=\"s\"><v>%2</v></c>"
                                   "<c r=\"B%1\" s=\"5\"/><c r=\"C%1\" s=\"5\"/><c r=\"D%1\" s=\"5\"/>"
                                   "<c r=\"E%1\" s=\"6\"><f>SUM(E%3:E%3)</f><v>0</v></c></row>")
                        .arg(total)
                        .arg(sharedIndex(QStringLiteral(u"合计")))
                        .arg(line);
            // Merges A to D of the total row. The merge is emitted after sheetData, where the
            // schema places mergeCells.
            merged = QStringLiteral("<mergeCells count=\"1\"><mergeCell ref=\"A%1:D%1\"/></mergeCells>")
                         .arg(total);
            // The dimension then reaches the total row instead of the last data row.
            lastRow = total;
        }
        // The dimension ref covers A1 to column F of the last row used.
        return QStringLiteral(
                   "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<worksheet "
                   "xmlns=\"http://schemas.openxmlformats.org/"
                   "spreadsheetml/2006/main\" "
                   "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                   "<dimension ref=\"A1:F%1\"/><sheetViews><sheetView workbookViewId=\"0\"/></sheetViews>"
                   "<sheetFormatPr defaultRowHeight=\"15\"/><cols><col min=\"1\" max=\"6\" width=\"20\" "
                   "customWidth=\"1\"/></cols>"
                   "<sheetData>%2</sheetData>%3<pageMargins left=\"0.7\" right=\"0.7\" top=\"0.75\" "
                   "bottom=\"0.75\" header=\"0.3\" footer=\"0.3\"/>"
                   "</worksheet>")
            .arg(lastRow)
            .arg(data, merged)
            .toUtf8();
    };
    // The first sheet is built before the second, and both before the shared table is written,
    // because they fill shared and fix its order.
    const QByteArray sheet1 = sheet(80, 0, goods), sheet2 = sheet(25, 7, false);
    QString sst = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<sst "
                                 "xmlns=\"http://schemas.openxmlformats.org/"
                                 "spreadsheetml/2006/main\" count=\"%1\" uniqueCount=\"%1\">")
                      .arg(shared.size());
    // The strings are written verbatim in index order, so the indices stored in the sheets match
    // positions in this table.
    for (const QString& s : shared)
        sst += QStringLiteral("<si><t>") + s + QStringLiteral("</t></si>");
    sst += QStringLiteral("</sst>");
    // Set after both sheets are built, so the count includes the goods rows.
    if (placeholderCount)
        *placeholderCount = occurrences;
    // Only the goods workbook gets real cell styles; the plain one gets 120 filler xf elements.
    const Entries entries = {
        {"[Content_Types].xml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Types "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
         "<Default Extension=\"rels\" "
         "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
         "<Override PartName=\"/xl/workbook.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/worksheets/sheet2.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
         "<Override PartName=\"/xl/sharedStrings.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
         "<Override PartName=\"/xl/styles.xml\" "
         "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.styles+xml\"/>"
         "</Types>"},
        {"_rels/.rels", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
                        "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                        "<Relationship Id=\"rId1\" "
                        "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                        "officeDocument\" Target=\"xl/workbook.xml\"/>"
                        "</Relationships>"},
        {"xl/workbook.xml", "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<workbook "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                            "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                            "relationships\"><sheets><sheet name=\"合同\" sheetId=\"1\" r:id=\"rId1\"/>"
                            "<sheet name=\"汇总\" sheetId=\"2\" r:id=\"rId2\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<Relationships "
         "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
         "<Relationship Id=\"rId1\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet1.xml\"/>"
         "<Relationship Id=\"rId2\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
         "Target=\"worksheets/sheet2.xml\"/>"
         "<Relationship Id=\"rId3\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings\" "
         "Target=\"sharedStrings.xml\"/>"
         "<Relationship Id=\"rId4\" "
         "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
         "Target=\"styles.xml\"/>"
         "</Relationships>"},
        {"xl/worksheets/sheet1.xml", sheet1},
        {"xl/worksheets/sheet2.xml", sheet2},
        {"xl/sharedStrings.xml", sst.toUtf8()},
        {"xl/styles.xml",
         goods ? goodsStyles()
               : QByteArray("<?xml version=\"1.0\"?><styleSheet "
                            "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">") +
                     filler("xf", 120) + "</styleSheet>"},
        {"xl/theme/theme1.xml",
         QByteArray("<?xml version=\"1.0\"?><a:theme "
                    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\">") +
             filler("a:srgbClr", 300) + "</a:theme>"},
        {"docProps/app.xml",
         "<?xml version=\"1.0\"?><Properties "
         "xmlns=\"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties\"/>"},
    };
    return zipOf(entries);
}

} // namespace
