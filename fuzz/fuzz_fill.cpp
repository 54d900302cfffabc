// Filling a base document: the input is a template (DOCX, or XLSX when built with
// TESS_FUZZ_XLSX), filled with fixed values once from the template prepared for the run and once
// through the document processor alone. A template is either refused with a message by both or
// filled by both into the same entries with the same inflated bytes (the archives themselves may
// differ in compression and time stamps). A workbook's goods rows are also repeated for three
// lines and the result filled.
#include "FuzzSupport.h"

#include "common/AppError.h"
#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/DetailFill.h"
#include "produce/DocumentFiller.h"
#include "produce/Placeholders.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

using namespace tess::all;

namespace {

#ifdef TESS_FUZZ_XLSX
constexpr char16_t kExt[] = u"xlsx";
#else
constexpr char16_t kExt[] = u"docx";
#endif

const ReplacementList& values() {
    static const ReplacementList pairs = PlaceholderValues(
        {QStringLiteral(u"甲方"), QStringLiteral(u"金额"), QStringLiteral(u"日期"), QStringLiteral(u"条款"),
         QStringLiteral(u"空"), QStringLiteral("A")},
        {QStringLiteral(u"某某 <公司> & \"合伙\""), QStringLiteral("12000.50"), QStringLiteral("2024-03-15"),
         QStringLiteral(u"第一条\n第二条\r\n第三条"), QString(), QStringLiteral(u"[<甲方>] 原样写入")});
    return pairs;
}

// Two lines of a goods table, one of them with values that look like markup and placeholders.
const DetailFills& lines() {
    static const DetailFills details = {
        {QStringLiteral(u"货物"),
         {QStringLiteral(u"品名"), QStringLiteral(u"数量")},
         {PlaceholderKind(), PlaceholderKind{kTypeNumber, QStringLiteral("0")}},
         {{QStringLiteral(u"钢材 <&>"), QStringLiteral("2")},
          {QStringLiteral(u"[<货物.品名>]\n二"), QString()}}}};
    return details;
}

const PlaceholderKinds& kinds() {
    static const PlaceholderKinds k = {
        {MakePlaceholder(QStringLiteral(u"金额")), {kTypeNumber, QStringLiteral("0.00")}},
        {MakePlaceholder(QStringLiteral(u"日期")), {kTypeDate, QStringLiteral("yyyy-MM-dd")}}};
    return k;
}

void listPlaceholders(const QString& path) {
#ifdef TESS_FUZZ_XLSX
    TXLSXProcessor p;
    if (p.OpenXLSX(path))
        (void)p.PlaceholderNames();
#else
    TDocXProcessor p;
    if (p.OpenDocX(path))
        (void)p.PlaceholderNames();
#endif
}

// The entries of a written package in order, each name with its inflated bytes.
std::vector<std::pair<std::string, QByteArray>> inflated(const QString& path) {
    PackageLimits limits;
    limits.keepAllData = true;
    const std::shared_ptr<const OoxmlPackage> package = OoxmlPackage::Load(path, limits);
    std::vector<std::pair<std::string, QByteArray>> entries;
    for (const OoxmlPackage::Entry& e : package->entries())
        entries.emplace_back(e.name, e.data);
    return entries;
}

#ifdef TESS_FUZZ_XLSX
// The template's goods rows repeated for three lines, and the workbook that makes filled.
void repeatDetailRows(const QString& path) {
    try {
        const auto package = OoxmlPackage::Load(path);
        const DetailFills details{{QStringLiteral(u"货物"),
                                   {QStringLiteral(u"品名"), QStringLiteral(u"数量")},
                                   {PlaceholderKind(), PlaceholderKind{kTypeNumber, QString()}},
                                   {{QStringLiteral(u"钢材"), QStringLiteral("2")},
                                    {QString(), QStringLiteral("1,000.5")},
                                    {QStringLiteral("&<>"), QStringLiteral("x")}}}};
        const auto parts = RepeatXlsxDetailRows(*package, ShapeOf(details, {}));
        if (parts.empty())
            return;
        TXLSXProcessor p;
        p.OpenXLSX(OoxmlPackage::FromBytes(package->WriteToBytes(parts)), QString());
        ReplacementList pairs = values();
        PlaceholderKinds k = kinds();
        AppendLinePairs(details, pairs, k);
        p.ReplaceAll(pairs, k);
    } catch (const AppError&) {
    }
}
#endif

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QString dir = fuzz::ScratchDir();
    const QString ext = QString::fromUtf16(kExt);
    const QString templ = dir + QStringLiteral("template.") + ext;
    const QString prepared = dir + QStringLiteral("prepared.") + ext;
    const QString reference = dir + QStringLiteral("reference.") + ext;
    const QString typed = dir + QStringLiteral("typed.") + ext;
    fuzz::WriteOrDie(templ, fuzz::Bytes(data, size));
    for (const QString& out : {prepared, reference, typed})
        QFile::remove(out);

    try {
        listPlaceholders(templ);
    } catch (const AppError&) {
    }
    // A new filler for each input: a filler keeps the templates it read by path.
    DocumentFiller compiling;
    const QString compiledError = compiling.Fill(templ, prepared, values());
    DocumentFiller processor;
    processor.SetCompiling(false);
    const QString referenceError = processor.Fill(templ, reference, values());
    if (compiledError.isEmpty() != referenceError.isEmpty())
        std::abort(); // one way filled what the other refused
    // What was written reads back (it went through the same checks as a template) and holds
    // the same; a DocumentError here ends the run as a finding.
    if (compiledError.isEmpty() && inflated(prepared) != inflated(reference))
        std::abort(); // the prepared template wrote other content than the processor
    // The same with detail lines: rows repeated per line, then filled both ways alike.
    const QString withLines = dir + QStringLiteral("lines.") + ext;
    const QString withLinesReference = dir + QStringLiteral("lines-reference.") + ext;
    QFile::remove(withLines);
    QFile::remove(withLinesReference);
    DocumentFiller linesCompiling;
    const QString linesError = linesCompiling.Fill(templ, withLines, values(), {}, lines());
    DocumentFiller linesProcessor;
    linesProcessor.SetCompiling(false);
    const QString linesReferenceError = linesProcessor.Fill(templ, withLinesReference, values(), {}, lines());
    if (linesError.isEmpty() != linesReferenceError.isEmpty())
        std::abort();
    if (linesError.isEmpty() && inflated(withLines) != inflated(withLinesReference))
        std::abort();
    // Numbers and dates as typed cells (workbooks), through whichever path takes them.
    DocumentFiller typedFiller;
    (void)typedFiller.Fill(templ, typed, values(), kinds());
#ifdef TESS_FUZZ_XLSX
    repeatDetailRows(templ);
#endif
    return 0;
}
