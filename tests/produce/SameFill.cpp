/*
 * Fills one template twice per record, once with a DocumentFiller whose compiling is switched off
 * and once with one left at its default setting, then unpacks both packages and compares them. It
 * expects the same entry count, the same entry names as a format-following reader decodes them,
 * and byte-identical contents for every entry of the reference output. The reference outputs are
 * kept per record for the callers' own checks, and the last record decides whether the compiled
 * path took the template. AwkwardValueRows and AwkwardRowsFor supply records that exercise how
 * values are written.
 */
#include "SameFill.h"

#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "produce/DocumentFiller.h"

#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <zip.h>

using namespace tess::all;

std::vector<QStringList> AwkwardValueRows() {
    return {
        {QStringLiteral(u"张三"), QStringLiteral(u"HT-001"), QStringLiteral(u"北京")},
        {QString(), QString(), QString()},
        {QStringLiteral(" lead"), QStringLiteral("trail "), QStringLiteral("\tboth\n")},
        {QStringLiteral("a<b & \"c\" 'd' >"), QStringLiteral("&lt;already&gt;"), QStringLiteral("]]>")},
        {QStringLiteral(u"第一行\n第二行\r\n第三行\r第四行"), QStringLiteral("x\ty\t"), QStringLiteral("\n")},
        {QStringLiteral("\r"), QStringLiteral("\r\n\r\n"),
         QStringLiteral("a\x01"
                        "b\x1F")},
        {QStringLiteral("\x02"), QStringLiteral(u"😀 emoji"), QString(QChar(0xD800)) + QStringLiteral("lone")},
        {MakePlaceholder(QStringLiteral("B")), QStringLiteral("[<A>] and [&lt;C&gt;]"), QStringLiteral("[<")},
        {QStringLiteral(u"条款").repeated(800), QStringLiteral("  "), QStringLiteral(u"\u00A0nbsp")},
    };
}

std::vector<QStringList> AwkwardRowsFor(const QStringList& names) {
    std::vector<QStringList> rows;
    // Each shift spreads every awkward row over the names. With four names and shift 1, fields 0
    // to 3 take columns 1, 2, 0, 1. The result has 3 × 9 = 27 rows, each as long as names.
    for (int shift = 0; shift < 3; ++shift) {
        for (const QStringList& awkward : AwkwardValueRows()) {
            QStringList row;
            for (qsizetype i = 0; i < names.size(); ++i)
                row.append(awkward.at((i + shift) % awkward.size()));
            rows.push_back(row);
        }
    }
    return rows;
}

namespace {

// The entry names of an archive as a reader that follows the format decodes them: names not
// marked as UTF-8 are taken as code page 437. Empty when the archive cannot be opened.
std::vector<std::string> namesAsDecoded(const QString& path) {
    std::vector<std::string> names;
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY, &error);
    if (!zip)
        return names;
    for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i) {
        // A null name is kept as an empty string so the two outputs' lists stay aligned by
        // position. Comparing decoded names shows a difference in how names are marked, not only
        // in their bytes.
        const char* name = zip_get_name(zip, zip_uint64_t(i), ZIP_FL_ENC_STRICT);
        names.emplace_back(name ? name : "");
    }
    zip_discard(zip);
    return names;
}

FilledEntries filled(DocumentFiller& filler, const QString& in, const QString& out,
                     const ReplacementList& pairs, const PlaceholderKinds& kinds,
                     const DetailFills& details) {
    // A failing Fill is reported, but reading is still tried. A read that throws adds a failure
    // and yields an empty map, so the record's comparison goes on.
    const QString error = filler.Fill(in, out, pairs, kinds, details);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    try {
        return ReadEntries(out);
    } catch (const std::exception& e) {
        ADD_FAILURE() << "cannot read " << out.toStdString() << ": " << e.what();
        return {};
    }
}

} // namespace

SameFillResult ExpectSameFill(const QString& path, const QStringList& names,
                              const std::vector<QStringList>& rows, const PlaceholderKinds& kinds,
                              const std::vector<DetailFills>& details) {
    const QString ext = QFileInfo(path).suffix().toLower();
    const DocumentType type = ext == QLatin1String("xlsx") ? kDocTypeXlsx : kDocTypeDocx;
    const QString dir = FreshTestDir(QStringLiteral("same-fill"));
    const QString expectedPath = dir + QStringLiteral("/ref.") + ext,
                  actualPath = dir + QStringLiteral("/out.") + ext;
    DocumentFiller reference, compiled;
    reference.SetCompiling(false);
    SameFillResult result;
    for (size_t r = 0; r < rows.size(); ++r) {
        SCOPED_TRACE("record " + std::to_string(r));
        const ReplacementList pairs = PlaceholderValues(names, rows[r]);
        // Records past the end of details get no detail lines.
        const DetailFills lines = r < details.size() ? details[r] : DetailFills();
        FilledEntries expected = filled(reference, path, expectedPath, pairs, kinds, lines);
        const FilledEntries actual = filled(compiled, path, actualPath, pairs, kinds, lines);
        // Entries are looked up from the reference side only, so an extra entry in the compiled
        // output shows up only through this size check.
        EXPECT_EQ(expected.size(), actual.size());
        EXPECT_EQ(namesAsDecoded(expectedPath), namesAsDecoded(actualPath));
        for (const auto& [name, data] : expected) {
            const auto it = actual.find(name);
            if (it == actual.end()) {
                ADD_FAILURE() << "missing entry " << name;
                continue;
            }
            EXPECT_EQ(it->second.toStdString(), data.toStdString()) << name;
        }
        // Overwritten for every record, so it reflects the last one; it stays false when rows is
        // empty.
        result.compiled =
            compiled.Compiled(path, compiled.Template(path), type, pairs, kinds, lines) != nullptr;
        result.outputs.push_back(std::move(expected));
    }
    return result;
}
