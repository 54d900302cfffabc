/*
 * Tests how OOXML packages are opened and how outputs are written. It covers damaged or oversized
 * zip archives, parts that are not well-formed XML, packages that are neither a document nor a
 * workbook, the bounds on parsing, and the rules WriteOutputFile keeps for targets, modes and name
 * lengths. Archives are built in memory with MakeZip and then damaged by patching bytes, so each
 * case carries one fault. A refusal is either a DocumentError or an error string from
 * DocumentFiller::Fill, its message starts with the open message, and nothing is written at the
 * output path.
 */
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include "common/Namespaces.h"
#include "ooxml/DocumentError.h"
#include "ooxml/OoxmlPackage.h"
#include "produce/DocumentFiller.h"
#include "produce/TDocXProcessor.h"
#include "produce/TXLSXProcessor.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tess::all;

namespace {

// Patches a size of every central-directory record to a lie: the uncompressed size (at 24) or
// the compressed one (at 20).
QByteArray withDeclaredSize(QByteArray zip, quint32 size, int field = 24) {
    // PK\x01\x02 marks each central-directory record. The loop writes the size into the four bytes
    // at the field offset, low byte first, so a size of 10 becomes 0A 00 00 00.
    const QByteArray signature("PK\x01\x02", 4);
    // The search resumes four bytes past each match so the same record is not found again.
    for (qsizetype at = zip.indexOf(signature); at >= 0; at = zip.indexOf(signature, at + 4)) {
        for (int i = 0; i < 4; ++i)
            zip[at + field + i] = char((size >> (8 * i)) & 0xFF);
    }
    return zip;
}

// Each case pairs a label for SCOPED_TRACE with the archive bytes.
struct Hostile {
    const char* what;
    QByteArray bytes;
};

std::vector<Hostile> hostilePackages() {
    std::vector<Hostile> list;
    const QByteArray doc = DocumentXml(Para({QStringLiteral("[<A>]")}));

    // The third entry is written under a name of the same length and then renamed in the raw
    // bytes. The result is two entries named word/document.xml while every offset stays valid.
    QByteArray dup =
        MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}, {"word/documenX.xml", doc}});
    dup.replace("word/documenX.xml", "word/document.xml");
    list.push_back({"duplicate entry names", dup});

    std::vector<FixtureEntry> many;
    // i runs from 0 through 10000, which gives 10001 filler entries plus the document.
    for (int i = 0; i <= 10000; ++i)
        many.push_back({"e" + std::to_string(i), "x"});
    many.push_back({"word/document.xml", doc});
    list.push_back({"too many entries", MakeZip(many)});

    list.push_back(
        {"sizes over the limit",
         withDeclaredSize(MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}}), 0x7FFFFFFF)});
    // 64 MiB of zeros compresses to a small entry, so the declared unpacked size far exceeds the
    // archive's size.
    list.push_back({"compression bomb", MakeZip({{"word/document.xml", doc},
                                                 {"xl/sharedStrings.xml", doc},
                                                 {"pad.bin", QByteArray(64 << 20, '\0')}})});

    const QByteArray good = MakeZip({{"word/document.xml", doc}, {"xl/sharedStrings.xml", doc}});
    // Keeping only the first half drops the central directory, which sits at the end of a zip
    // archive.
    list.push_back({"truncated archive", good.left(good.size() / 2)});
    QByteArray corrupt = good;
    corrupt[60] = char(corrupt[60] ^ 0x5A); // inside the first entry's compressed data
    corrupt[61] = char(corrupt[61] ^ 0x5A);
    list.push_back({"damaged entry data", corrupt});
    // Here the declared uncompressed size is 10 bytes, fewer than the entries actually inflate to.
    list.push_back({"sizes smaller than the data", withDeclaredSize(good, 10)});
    // Offset 20 holds the compressed size, and the value set here runs far past the end of the
    // archive.
    list.push_back({"compressed sizes beyond the archive", withDeclaredSize(good, 0x7FFFFFF0, 20)});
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
            // Each hostile archive must make OpenDocX throw with the DOCX message and leave the
            // processor closed. The same bytes are then tried as a workbook, which must give the
            // XLSX message.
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
    // Opening and replacing succeed, so the failure can come only from the save.
    ASSERT_TRUE(p.OpenDocX(dir + QStringLiteral("/in.docx")));
    p.ReplaceAllText(QStringLiteral("[<A>]"), QStringLiteral("v"));
    EXPECT_THROW(p.SaveDocX(dir + QStringLiteral("/out.docx")), DocumentError);
    // Afterwards the listing, hidden entries included, must show only the input and the directory.
    // Any other entry would be a leftover from the failed write.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              (QStringList{QStringLiteral("in.docx"), QStringLiteral("out.docx")}));
}

namespace {
// Declares the w prefix, so the cases that use w:styles and w:a are refused or accepted for their
// own content and not for an undeclared prefix.
const QByteArray kW = "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"";
} // namespace

// Every part must be XML an office program reads; a part it would refuse makes the template
// refused with the open message, wherever the part sits, and nothing is written.
TEST(Package, PartsThatAreNotWellFormedXmlAreRefused) {
    // Each case has a label, the bytes used as word/styles.xml, and whether the package must be
    // accepted.
    struct Case {
        const char* what;
        QByteArray xml;
        bool ok;
    };
    // The accepted cases mix declarations, comments, processing instructions, character
    // references, CDATA and prefixes declared on an ancestor. Each refused case breaks one
    // well-formedness or namespace rule.
    const Case cases[] = {
        {"declaration, comment and instruction around the root",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- a & b < c -->\n<w:styles " + kW + "/>\n<?x y?>\n", true},
        {"references to characters and the predefined entities",
         "<w:styles " + kW +
             " w:a=\"&#x9;&#65;&#x1F600;&quot;\">&amp;&lt;&gt;&apos;\xF0\x9F\x98\x80\xC2\x85</w:styles>",
         true},
        {"quoted > and prefixes declared on the element and above",
         "<a xmlns:p=\"u\" x=\"1>2\" xml:space=\"preserve\"><p:b p:c=\"\"><q:d xmlns:q=\"v\" q:e=\"\"/></p:b>"
         "<![CDATA[&#1; & <x]]></a>",
         true},
        {"two root elements", "<a/><b/>", false},
        {"text after the root", "<a/>x", false},
        {"text before the root", "x<a/>", false},
        {"duplicate attribute", "<a x=\"1\" x=\"2\"/>", false},
        {"duplicate among many attributes",
         "<a a1=\"\" a2=\"\" a3=\"\" a4=\"\" a5=\"\" a6=\"\" a7=\"\" a8=\"\" a9=\"\" a5=\"\"/>", false},
        {"undeclared element prefix", "<p:a/>", false},
        {"undeclared attribute prefix", "<a r:id=\"1\"/>", false},
        {"prefix declared on a sibling only", "<a><b xmlns:p=\"u\"/><p:c/></a>", false},
        {"reference to a control character", "<a>&#1;</a>", false},
        {"reference to NUL in an attribute", "<a x=\"&#0;\"/>", false},
        {"reference to a surrogate", "<a>&#xD800;</a>", false},
        {"undefined entity", "<a>&nbsp;</a>", false},
        {"bare ampersand", "<a>a & b</a>", false},
        {"raw control character", "<a>\x01</a>", false},
        {"invalid UTF-8", "<a>\xC3\x28</a>", false},
        {"overlong UTF-8", "<a>\xC0\xAF</a>", false},
        {"< in an attribute value", "<a x=\"<\"/>", false},
        {"document type declaration", "<!DOCTYPE a><a/>", false},
        {"mismatched tags", "<a></b>", false},
    };
    const QString dir = FreshTestDir(QStringLiteral("wellformed"));
    const QString out = dir + QStringLiteral("/out.docx");
    DocumentFiller filler;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A part that filling never touches: it is checked all the same.
        const QString in = dir + QStringLiteral("/%1.docx").arg(&c - cases);
        WriteBytes(in, MakeZip({{"word/document.xml", DocumentXml(Para({QStringLiteral("[<A>]")}))},
                                {"word/styles.xml", c.xml}}));
        // Fill reports failure as a returned message rather than an exception. An empty string
        // means the output was written.
        const QString error = filler.Fill(in, out, {{QStringLiteral("[<A>]"), QStringLiteral("v")}});
        if (c.ok) {
            EXPECT_EQ(error, QString());
            // An accepted part is carried into the output byte for byte, even though filling never
            // edits it.
            EXPECT_EQ(ReadEntries(out).at("word/styles.xml"), c.xml);
        } else {
            EXPECT_TRUE(
                error.startsWith(QStringLiteral(u"无法打开 DOCX 文件: word/styles.xml 不是有效的 XML")))
                << error.toStdString();
            // A refused template must not create the output at all.
            EXPECT_FALSE(QFile::exists(out));
        }
        // The output is removed so the next case starts with no file at out.
        QFile::remove(out);
    }
}

// What decides between document and workbook is the package's content: a package that is
// neither, or a workbook with a broken sheet, is refused and nothing is written.
TEST(Package, TemplatesThatAreNeitherDocumentNorWorkbookOrHaveABrokenSheetAreRefused) {
    const QString dir = FreshTestDir(QStringLiteral("neither"));
    const QString out = dir + QStringLiteral("/out");
    DocumentFiller filler;
    WriteBytes(dir + QStringLiteral("/zip.bin"), MakeZip({{"content.xml", "<a/>"}}));
    WriteBytes(dir + QStringLiteral("/zip.xlsx"), MakeZip({{"content.xml", "<a/>"}}));
    std::vector<FixtureEntry> sheet =
        XlsxEntries(nullptr, {{1, {QStringLiteral("<c t=\"str\"><v>[&lt;A&gt;]</v></c>")}}});
    for (FixtureEntry& e : sheet) {
        if (e.name == "xl/worksheets/sheet1.xml")
            e.data.replace("<sheetData>", "<sheetData><row x=\"1\" x=\"2\"/>");
    }
    WriteBytes(dir + QStringLiteral("/sheet.xlsx"), MakeZip(sheet));
    // The same archive without either main part gives different messages under .bin and .xlsx.
    // Under the .xlsx name it is reported as a workbook missing xl/workbook.xml.
    const std::pair<const char*, const char16_t*> cases[] = {
        {"/zip.bin", u"无法打开文件: 缺少 word/document.xml 或 xl/workbook.xml"},
        {"/zip.xlsx", u"无法打开 XLSX 文件: 缺少 xl/workbook.xml"},
        {"/sheet.xlsx", u"无法打开 XLSX 文件: xl/worksheets/sheet1.xml 不是有效的 XML"},
    };
    for (const auto& [name, message] : cases) {
        SCOPED_TRACE(name);
        const QString error = filler.Fill(dir + QString::fromLatin1(name), out,
                                          {{QStringLiteral("[<A>]"), QStringLiteral("v")}});
        EXPECT_TRUE(error.startsWith(QString::fromUtf16(message))) << error.toStdString();
        EXPECT_FALSE(QFile::exists(out));
    }
}

// Bounds on what is parsed, shown with small limits: each is checked before any part is parsed.
TEST(Package, ParsedXmlIsBounded) {
    const QByteArray doc = DocumentXml(Para({QStringLiteral("[<A>]"), QStringLiteral("[<B>]")}));
    const QByteArray package = MakeZip({{"word/document.xml", doc}, {"word/styles.xml", "<a/>"}});
    // Starts from the default PackageLimits and applies one change, so each case tightens exactly
    // one bound.
    const auto limited = [](auto set) {
        PackageLimits limits;
        set(limits);
        return limits;
    };
    // Each bound is set just under what this package needs. The file limit is one byte short of
    // the whole archive and the part limit one byte short of document.xml. The total is three
    // bytes over document.xml while styles.xml alone adds four. The markup limit equals the count
    // of '<' in document.xml, and styles.xml adds one more.
    const std::pair<const char*, PackageLimits> cases[] = {
        {"file", limited([&](PackageLimits& l) { l.maxFileSize = package.size() - 1; })},
        {"one part", limited([&](PackageLimits& l) { l.maxPartXml = doc.size() - 1; })},
        {"all parts", limited([&](PackageLimits& l) { l.maxTotalXml = doc.size() + 3; })},
        {"markup", limited([&](PackageLimits& l) { l.maxMarkup = doc.count('<'); })},
    };
    // With the default limits the same package opens, so each throw below comes from the tightened
    // bound.
    EXPECT_NO_THROW(OoxmlPackage::FromBytes(package));
    for (const auto& [what, limits] : cases) {
        SCOPED_TRACE(what);
        EXPECT_THROW(OoxmlPackage::FromBytes(package, limits), DocumentError);
    }
}

namespace {
// Returns an empty string when the path is not a symbolic link.
QString linkTarget(const QString& path) {
    return QFileInfo(path).symLinkTarget();
}
} // namespace

// An output replaces only a regular file that may be written, following a link to it; anything
// else stays as it was and the message names the path.
TEST(Package, OutputsReplaceOnlyWritableRegularFiles) {
    const QString dir = FreshTestDir(QStringLiteral("target"));
    const QByteArray bytes = "new";
    WriteBytes(dir + QStringLiteral("/file"), "old");
    WriteBytes(dir + QStringLiteral("/linked"), "old");
    QFile::link(dir + QStringLiteral("/linked"), dir + QStringLiteral("/link"));
    // The relative target resolves inside the link's own directory, so writing through the link
    // creates nothing-yet there.
    QFile::link(QStringLiteral("nothing-yet"), dir + QStringLiteral("/dangling")); // relative, no file yet
    WriteBytes(dir + QStringLiteral("/readonly"), "old");
    QFile::setPermissions(dir + QStringLiteral("/readonly"), QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    QDir(dir).mkdir(QStringLiteral("directory"));
    QFile::link(dir + QStringLiteral("/directory"), dir + QStringLiteral("/dirlink"));
    QFile::link(QStringLiteral("/dev/null"), dir + QStringLiteral("/devlink"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), 0644), 0);

    // Written: the path, then where the bytes must land.
    const std::pair<const char*, const char*> written[] = {
        {"/file", "/file"}, {"/new", "/new"}, {"/link", "/linked"}, {"/dangling", "/nothing-yet"}};
    for (const auto& [name, lands] : written) {
        SCOPED_TRACE(name);
        EXPECT_NO_THROW(WriteOutputFile(dir + QString::fromLatin1(name), bytes));
        EXPECT_EQ(ReadBytes(dir + QString::fromLatin1(lands)), bytes);
    }
    // Writing through a link replaces the target's content but leaves the path a link.
    EXPECT_FALSE(linkTarget(dir + QStringLiteral("/link")).isEmpty()) << "the link stays a link";
    EXPECT_FALSE(linkTarget(dir + QStringLiteral("/dangling")).isEmpty());

    // Each of these targets is either not writable or not a regular file once links are followed.
    // The write must throw with the path in its message.
    for (const char* name : {"/readonly", "/directory", "/dirlink", "/devlink", "/fifo"}) {
        SCOPED_TRACE(name);
        const QString path = dir + QString::fromLatin1(name);
        try {
            WriteOutputFile(path, bytes);
            ADD_FAILURE() << "written";
        } catch (const DocumentError& e) {
            EXPECT_TRUE(e.message().contains(path)) << e.what();
        }
    }
    // The refused targets are checked afterwards: content, type and link target are all unchanged.
    EXPECT_EQ(ReadBytes(dir + QStringLiteral("/readonly")), QByteArray("old"));
    EXPECT_TRUE(QFileInfo(dir + QStringLiteral("/directory")).isDir());
    EXPECT_EQ(linkTarget(dir + QStringLiteral("/devlink")), QStringLiteral("/dev/null"));
    struct stat st {};
    ASSERT_EQ(::lstat(QFile::encodeName(dir + QStringLiteral("/fifo")).constData(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    // No temporary file is left behind by any of them.
    for (const QString& f :
         QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System))
        EXPECT_FALSE(f.startsWith(QLatin1Char('.'))) << f.toStdString();
}

// New outputs get 0666 less the umask, as any program's files do; a replaced file keeps its mode.
TEST(Package, OutputModesFollowTheUmask) {
    const QString dir = FreshTestDir(QStringLiteral("modes"));
    // Masking with 07777 keeps only the permission, setuid, setgid and sticky bits, so the
    // file-type bits do not enter the comparison.
    const auto modeOf = [](const QString& path) {
        struct stat st {};
        EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
        return st.st_mode & 07777;
    };
    // The umask is process-wide, so the old value is saved here and restored at the end.
    const mode_t saved = ::umask(022);
    // 0666 less each mask: 022 gives 0644, 077 gives 0600 and 002 gives 0664.
    const std::pair<mode_t, mode_t> cases[] = {{022, 0644}, {077, 0600}, {002, 0664}};
    for (const auto& [mask, mode] : cases) {
        ::umask(mask);
        const QString path = dir + QStringLiteral("/new%1").arg(mask);
        WriteOutputFile(path, "x");
        EXPECT_EQ(modeOf(path), mode) << std::oct << mask;
    }
    ::umask(077);
    WriteBytes(dir + QStringLiteral("/kept"), "old");
    ::chmod(QFile::encodeName(dir + QStringLiteral("/kept")).constData(), 0640);
    WriteOutputFile(dir + QStringLiteral("/kept"), "x");
    EXPECT_EQ(modeOf(dir + QStringLiteral("/kept")), 0640u);
    ::umask(saved);
}

// Names up to the system's limit are written (the temporary name does not lengthen them);
// a longer one is reported as such, naming it.
TEST(Package, OutputNamesUpToTheLimit) {
    const QString dir = FreshTestDir(QStringLiteral("long"));
    // length - 5 letters plus the five characters of .docx make names of exactly 248 and 255
    // characters, all single-byte.
    for (const int length : {248, 255}) {
        const QString path =
            dir + QLatin1Char('/') + QString(length - 5, QLatin1Char('a')) + QStringLiteral(".docx");
        EXPECT_NO_THROW(WriteOutputFile(path, "x")) << length;
        EXPECT_TRUE(QFile::exists(path)) << length;
    }
    // 85 characters of three bytes each: 255 bytes, and one more ASCII character over.
    const QString name = QString(85, QChar(0x5408)) + QLatin1Char('x');
    try {
        WriteOutputFile(dir + QLatin1Char('/') + name, "x");
        ADD_FAILURE() << "written";
    } catch (const DocumentError& e) {
        // The message must start with its own prefix and name the whole rejected file name.
        EXPECT_TRUE(e.message().startsWith(QStringLiteral(u"文件名过长: "))) << e.what();
        EXPECT_TRUE(e.message().contains(name));
    }
}
