// Base documents as office programs and libraries write them (tests/produce/corpus, and the
// folders named in TESSARIN_CORPUS, colon-separated), filled with the processor and compiled:
// the outputs must be the same bytes, and the placeholders found must be gone.
#include "SameFill.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/DocumentFiller.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>

using namespace tess::all;

namespace {

const QString kOwnCorpus = QStringLiteral(TESS_SOURCE_DIR "/tests/produce/corpus");

QStringList corpusFiles() {
    QStringList dirs = {kOwnCorpus};
    dirs += qEnvironmentVariable("TESSARIN_CORPUS").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    QStringList files;
    for (const QString& dir : dirs) {
        const QFileInfoList found = QDir(dir).entryInfoList(
            {QStringLiteral("*.docx"), QStringLiteral("*.xlsx")}, QDir::Files, QDir::Name);
        if (found.isEmpty())
            ADD_FAILURE() << "no .docx or .xlsx in " << dir.toStdString();
        for (const QFileInfo& f : found)
            files.append(f.absoluteFilePath());
    }
    return files;
}

// The field names of the placeholders filling reaches, as "tessarin-cli placeholders" lists them.
QStringList placeholderNames(const QString& path) {
    DocumentFiller filler;
    const auto package = filler.Template(path);
    if (package->find("word/document.xml")) {
        TDocXProcessor p;
        p.OpenDocX(package, path);
        return p.PlaceholderNames();
    }
    TXLSXProcessor p;
    p.OpenXLSX(package, path);
    return p.PlaceholderNames();
}

// The found names that the same scan still finds in a filled output.
QStringList namesLeft(const FilledEntries& output, const QString& ext, const QStringList& names) {
    std::vector<FixtureEntry> entries;
    for (const auto& [name, data] : output) {
        if (QByteArray::fromStdString(name).endsWith(".xml")) // the parts the scan reads
            entries.push_back({name, data});
    }
    const QString path = FreshTestDir(QStringLiteral("rescan")) + QStringLiteral("/filled.") + ext;
    WriteBytes(path, MakeZip(entries));
    QStringList left;
    for (const QString& n : placeholderNames(path)) {
        if (names.contains(n))
            left.append(n);
    }
    return left;
}

} // namespace

TEST(CompiledCorpus, RealWorldTemplatesFillTheSameBothWays) {
    QStringList declined, withoutPlaceholders;
    for (const QString& path : corpusFiles()) {
        SCOPED_TRACE(path.toStdString());
        QStringList names;
        try {
            names = placeholderNames(path);
        } catch (const std::exception& e) {
            ADD_FAILURE() << "cannot be read: " << e.what();
            continue;
        }
        if (names.isEmpty()) {
            // Every base document here holds placeholders; one of a private corpus need not.
            EXPECT_FALSE(path.startsWith(kOwnCorpus + QLatin1Char('/')));
            withoutPlaceholders.append(path);
            continue;
        }
        const std::vector<QStringList> rows = AwkwardRowsFor(names);
        const SameFillResult plain = ExpectSameFill(path, names, rows);
        // With kinds the workbooks are also marked to calculate and lose their cached results.
        PlaceholderKinds kinds;
        for (qsizetype i = 0; i < names.size(); ++i)
            kinds[MakePlaceholder(names.at(i))] = {i % 2 ? kTypeLongText : kTypeText, QString()};
        const SameFillResult typed = ExpectSameFill(path, names, {rows.front()}, kinds);
        if (!plain.compiled || !typed.compiled)
            declined.append(QFileInfo(path).fileName() +
                            (plain.compiled ? QStringLiteral(" (with kinds)") : QString()));

        // The first record holds plain values: every placeholder found is filled.
        const QString ext = QFileInfo(path).suffix().toLower();
        EXPECT_EQ(namesLeft(plain.outputs.front(), ext, names), QStringList());
        EXPECT_EQ(namesLeft(typed.outputs.front(), ext, names), QStringList());
    }
    std::cout
        << "[ corpus   ] compiled path declined: "
        << (declined.isEmpty() ? QStringLiteral("none") : declined.join(QStringLiteral(", "))).toStdString()
        << std::endl;
    if (!withoutPlaceholders.isEmpty())
        std::cout << "[ corpus   ] without placeholders: "
                  << withoutPlaceholders.join(QStringLiteral(", ")).toStdString() << std::endl;
}
