#include "PackageFixture.h"
#include "support/TestEnv.h"

#include "produce/DocumentError.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QDir>
#include <gtest/gtest.h>

namespace {

// Patches the uncompressed size of every central-directory record to a lie.
QByteArray withDeclaredSize(QByteArray zip, quint32 size) {
    const QByteArray signature("PK\x01\x02", 4);
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        for (int i = 0; i < 4; ++i)
            zip[at + 24 + i] = char((size >> (8 * i)) & 0xFF);
    }
    return zip;
}

struct Hostile {
    const char* what;
    QByteArray bytes;
};

std::vector<Hostile> hostilePackages() {
    std::vector<Hostile> list;
    const QByteArray doc = DocumentXml(Para({QStringLiteral("[<A>]")}));

    QByteArray dup = MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}, {"word/documenX.xml", doc}});
    dup.replace("word/documenX.xml", "word/document.xml");
    list.push_back({"duplicate entry names", dup});

    std::vector<FixtureEntry> many;
    for (int i = 0; i <= 10000; ++i)
        many.push_back({"e" + std::to_string(i), "x"});
    many.push_back({"word/document.xml", doc});
    list.push_back({"too many entries", MakeZip(many)});

    list.push_back({"sizes over the limit",
                    withDeclaredSize(MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}}), 0x7FFFFFFF)});
    list.push_back({"compression bomb",
                    MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}, {"pad.bin", QByteArray(64 << 20, '\0')}})});

    const QByteArray good = MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}});
    list.push_back({"truncated archive", good.left(good.size() / 2)});
    QByteArray corrupt = good;
    corrupt[60] = char(corrupt[60] ^ 0x5A); // inside the first entry's compressed data
    corrupt[61] = char(corrupt[61] ^ 0x5A);
    list.push_back({"damaged entry data", corrupt});
    list.push_back({"sizes smaller than the data", withDeclaredSize(good, 10)});
    return list;
}

} // namespace

TEST(Package, HostilePackagesAreRefusedWithTheOpenMessage) {
    const QString dir = FreshTestDir(QStringLiteral("hostile"));
    for (const Hostile& h : hostilePackages()) {
        SCOPED_TRACE(h.what);
        const QString path = dir + QStringLiteral("/h.docx");
        WriteBytes(path, h.bytes);
        TDocXProcessor docx;
        try {
            docx.OpenDocX(path);
            ADD_FAILURE() << "DOCX opened";
        } catch (const DocumentError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法打开 DOCX 文件: "))) << e.what();
        }
        EXPECT_FALSE(docx.IsOpen());
        TXLSXProcessor xlsx;
        try {
            xlsx.OpenXLSX(path);
            ADD_FAILURE() << "XLSX opened";
        } catch (const DocumentError& e) {
            EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"无法打开 XLSX 文件: "))) << e.what();
        }
    }
}

TEST(Package, AFailedSaveLeavesTheExistingFileAlone) {
    const QString dir = FreshTestDir(QStringLiteral("atomic"));
    WriteBytes(dir + QStringLiteral("/in.docx"), MakeDocx(Para({QStringLiteral("[<A>]")})));
    // A directory in the way of the target: the write fails and nothing is left behind.
    QDir(dir).mkdir(QStringLiteral("out.docx"));
    TDocXProcessor p;
    ASSERT_TRUE(p.OpenDocX(dir + QStringLiteral("/in.docx")));
    p.ReplaceAllText(QStringLiteral("[<A>]"), QStringLiteral("v"));
    EXPECT_THROW(p.SaveDocX(dir + QStringLiteral("/out.docx")), DocumentError);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("in.docx"), QStringLiteral("out.docx")}));
}
