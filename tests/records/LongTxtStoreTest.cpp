// The long-text dictionary's codes, levels and deletions, earlier values of a long-text field,
// and pictures copied into the data directory.
#include "records/LongTxtStore.h"
#include "RecordsFixture.h"
#include "common/DataFiles.h"
#include "common/Namespaces.h"
#include "records/PictureFiles.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
// Inserts a dictionary row straight into TLongTxtModN, bypassing LongTxtStore, so a test can lay
// out codes that AddNode would not hand out itself, such as a gap or a full level; Title and
// Content are the code prefixed with "t" and "c".
void addNode(Store& s, const QString& code, const QString& parent, int level) {
    s.dm->db().exec(QStringLiteral("Insert into TLongTxtModN (TypeCode,Title,Content,ParTypeCode,nLeveal) "
                                   "values (?,?,?,?,?)"),
                    {code, QStringLiteral("t") + code, QStringLiteral("c") + code, parent, level});
}

namespace {
// Each TEST_P below builds its Store from GetParam(), so the same checks run for every StoreKind
// the suite is instantiated with.
class LongTxtStoreOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(LongTxtStoreOn);
class PictureFilesOn : public ::testing::TestWithParam<StoreKind> {};
TESS_ON_BOTH_ENGINES(PictureFilesOn);
} // namespace

TEST_P(LongTxtStoreOn, NextCodeFollowsTheHighestSibling) {
    Store s(GetParam());
    LongTxtStore dict(*s.dm);
    EXPECT_EQ(dict.GetMaxNum(QString()), QStringLiteral("0001"));
    addNode(s, QStringLiteral("0001"), QString(), 0);
    addNode(s, QStringLiteral("0003"), QString(), 0);
    addNode(s, QStringLiteral("00030001"), QStringLiteral("0003"), 1);
    addNode(s, QStringLiteral("00030002"), QStringLiteral("0003"), 1);
    // A top-level node stored with a NULL parent counts as a sibling too.
    s.dm->db().exec(QStringLiteral("Insert into TLongTxtModN (TypeCode,Title,ParTypeCode,nLeveal) "
                                   "values ('0005','n',NULL,0)"));
    // Top-level siblings are 0001, 0003 and 0005 (the last with a NULL parent), so the next code
    // is the highest, 0005, plus one: 0006; the gap at 0002 is not filled.
    EXPECT_EQ(dict.GetMaxNum(QString()), QStringLiteral("0006"));
    // Children of 0003 end at 00030002, giving 00030003; a parent without children, as on the next
    // two lines, gets its own code followed by 0001.
    EXPECT_EQ(dict.GetMaxNum(QStringLiteral("0003")), QStringLiteral("00030003"));
    EXPECT_EQ(dict.GetMaxNum(QStringLiteral("0001")), QStringLiteral("00010001"));
    EXPECT_EQ(dict.GetMaxNum(QStringLiteral("00030002")), QStringLiteral("000300020001"));

    // A full level has no code left.
    addNode(s, QStringLiteral("00019999"), QStringLiteral("0001"), 1);
    // 00019999 is the highest four-digit suffix under 0001, so one more would overflow the level:
    // GetMaxNum returns an empty string, and AddNode returns an empty code as well.
    EXPECT_EQ(dict.GetMaxNum(QStringLiteral("0001")), QString());
    EXPECT_EQ(dict.AddNode(QStringLiteral("0001"), 1, QStringLiteral("x")), QString());
}

TEST_P(LongTxtStoreOn, AddDeleteAndUpdate) {
    Store s(GetParam());
    LongTxtStore dict(*s.dm);
    // AddNode returns the code it stored; the first top-level node of an empty dictionary gets
    // 0001 and its first child 00010001.
    const QString root = dict.AddNode(QString(), 0, QStringLiteral(u"付款条款"));
    ASSERT_EQ(root, QStringLiteral("0001"));
    const QString child = dict.AddNode(root, 1, QString()); // an empty title is accepted
    ASSERT_EQ(child, QStringLiteral("00010001"));
    // The title carries single quotes and a percent sign and the content a line break, so this
    // checks that both read back exactly as passed.
    dict.Update(child, QStringLiteral(u"预付'30%'"), QStringLiteral(u"第一行\n第二行"));

    const QList<LongTxtNode> nodes = dict.ReadAll();
    ASSERT_EQ(nodes.size(), 2);
    EXPECT_EQ(nodes[0].ParTypeCode, QString());
    EXPECT_EQ(nodes[0].nLeveal, 0);
    EXPECT_EQ(nodes[1].ParTypeCode, root);
    EXPECT_EQ(nodes[1].nLeveal, 1);
    EXPECT_EQ(nodes[1].Title, QStringLiteral(u"预付'30%'"));
    EXPECT_EQ(nodes[1].Content, QStringLiteral(u"第一行\n第二行"));

    // A node with children stays; a leaf goes, and only it.
    EXPECT_FALSE(dict.DeleteLeaf(root));
    EXPECT_EQ(dict.ReadAll().size(), 2);
    EXPECT_TRUE(dict.DeleteLeaf(child));
    ASSERT_EQ(dict.ReadAll().size(), 1);
    EXPECT_EQ(dict.ReadAll()[0].TypeCode, root);
}

TEST_P(LongTxtStoreOn, CodesNamedByFieldFormulasAreNotHandedOutAgain) {
    Store s(GetParam());
    LongTxtStore dict(*s.dm);
    ASSERT_EQ(dict.AddNode(QString(), 0, QStringLiteral("a")), QStringLiteral("0001"));
    ASSERT_EQ(dict.AddNode(QString(), 0, QStringLiteral("b")), QStringLiteral("0002"));
    s.addField(QStringLiteral("0001"), QStringLiteral(u"条款"), 3, QStringLiteral("[LONGTXTLINK]{0002}"));
    s.addField(QStringLiteral("0001"), QStringLiteral(u"附则"), 3, QStringLiteral("[LONGTXTLINK]{0003}"));
    // A longer code that merely starts alike does not block.
    s.addField(QStringLiteral("0001"), QStringLiteral(u"细则"), 3, QStringLiteral("[LONGTXTLINK]{00040001}"));
    // 0002 goes although a formula still names it, and 0003 is named without ever having been
    // created.
    ASSERT_TRUE(dict.DeleteLeaf(QStringLiteral("0002")));
    // The highest existing top-level code, 0001, plus one gives 0002, which a formula names, as it
    // does 0003; 0004 is free because only a whole code in braces counts, not the start of
    // 00040001.
    EXPECT_EQ(dict.AddNode(QString(), 0, QStringLiteral("c")), QStringLiteral("0004"));
}

TEST_P(LongTxtStoreOn, HistoryIsNewestFirstWithoutRepeatedTitles) {
    Store s(GetParam());
    const QString prefix(50, u'条');
    const QList<QString> values{prefix + QStringLiteral("A"), QStringLiteral("short"),
                                prefix + QStringLiteral("B"), QStringLiteral("short"), QString()};
    for (const QString& v : values)
        s.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), v}});
    s.addRecord(QStringLiteral("0002"), {{QStringLiteral("Memo1"), QStringLiteral("other")}});
    // History gives (first, second) pairs for Memo1 of category 0001 only, newest record first;
    // second is the stored value and first its title, at most 50 characters long, as
    // history[2].first shows.
    const auto history = LongTxtStore(*s.dm).History(QStringLiteral("0001"), QStringLiteral("Memo1"));
    // Newest first, the values are empty, short, prefix+B, short and prefix+A; the older short
    // repeats a title, and so does prefix+A, whose first 50 characters equal those of prefix+B,
    // which leaves three entries.
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].second, QString());
    EXPECT_EQ(history[1].second, QStringLiteral("short"));
    EXPECT_EQ(history[2].first, prefix);
    EXPECT_EQ(history[2].second, prefix + QStringLiteral("B"));
    // A field name that is more than a bare column name yields an empty history.
    EXPECT_TRUE(LongTxtStore(*s.dm).History(QStringLiteral("0001"), QStringLiteral("Memo1; drop")).isEmpty());

    // Only the 50 newest records are looked at.
    Store many(GetParam());
    for (int i = 0; i < 60; ++i)
        many.addRecord(QStringLiteral("0001"), {{QStringLiteral("Memo1"), QString::number(i)}});
    const auto newest = LongTxtStore(*many.dm).History(QStringLiteral("0001"), QStringLiteral("Memo1"));
    // Values 0 to 59 are stored in that order, so the 50 newest run from 59 down to 10, all of
    // them distinct.
    ASSERT_EQ(newest.size(), 50);
    EXPECT_EQ(newest.front().second, QStringLiteral("59"));
    EXPECT_EQ(newest.back().second, QStringLiteral("10"));
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Readable and writable by the owner, by nobody else.
bool ownerOnly(const QString& path) {
    const QFileDevice::Permissions p = QFileInfo(path).permissions();
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Any group or other bit fails the check; the owner's execute bit is not looked at, so a
    // directory with owner access passes too, as the picture directory check below needs.
    return (p & others) == 0 && (p & QFileDevice::ReadOwner) && (p & QFileDevice::WriteOwner);
}

TEST(PictureFiles, StoredUnderANewPrivateName) {
    const QString db = FreshTestDir(QStringLiteral("db")) + u'/';
    const QString src = FreshTestDir(QStringLiteral("src")) + u'/';
    const struct {
        const char* name;
        QByteArray bytes;
        PictureStatus status;
        const char* kind;
    } cases[] = {
        {"a.PNG", QByteArray("\x89PNG\r\n\x1a\n....", 12), PictureStatus::Stored, "png"},
        {"photo", QByteArray("\xff\xd8\xff\xe0..JFIF", 10), PictureStatus::Stored, "jpg"},
        {"x.gif", QByteArray("GIF89a...."), PictureStatus::Stored, "gif"},
        {"x.bmp", QByteArray("BM......"), PictureStatus::Stored, "bmp"},
        {"fake.png", QByteArray("not a picture"), PictureStatus::NotAnImage, ""},
        {"empty.png", QByteArray(), PictureStatus::NotAnImage, ""},
    };
    QStringList names;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = src + QString::fromLatin1(c.name);
        writeFile(path, c.bytes);
        // StorePicture copies the source into the picture directory under db with a name it makes
        // up; the extension follows the file's content, not its name, so "photo" without one is
        // stored as jpg and "a.PNG" as lowercase png.
        const PictureResult r = StorePicture(db, path);
        EXPECT_EQ(r.status, c.status);
        // Refused sources, whether of no known kind or with no bytes at all, get no name, so the
        // remaining checks apply only to stored copies.
        if (r.status != PictureStatus::Stored)
            continue;
        EXPECT_TRUE(r.name.endsWith(u'.' + QString::fromLatin1(c.kind))) << r.name.toStdString();
        EXPECT_FALSE(names.contains(r.name));
        names << r.name;
        const QString stored = DataFiles::PictureFile(db, r.name);
        QFile file(stored);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.bytes);
        EXPECT_TRUE(ownerOnly(stored));
        // The original may go; the record keeps its own copy.
        QFile::remove(path);
        // With the source removed, PicturePath still finds the copy inside db, so a record depends
        // only on the data directory.
        EXPECT_EQ(PicturePath(db, src, r.name), stored);
    }
    EXPECT_TRUE(ownerOnly(DataFiles::PictureDir(db)));
    EXPECT_EQ(StorePicture(db, src + QStringLiteral("missing.png")).status, PictureStatus::NotAnImage);

    // Just over the limit is refused before anything is copied.
    const QString big = src + QStringLiteral("big.png");
    {
        QFile f(big);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray("\x89PNG\r\n\x1a\n", 8));
        // resize pads the file after its png-like start to one byte past kMaxPictureBytes, so only
        // its size can cause the refusal.
        ASSERT_TRUE(f.resize(kMaxPictureBytes + 1));
    }
    EXPECT_EQ(StorePicture(db, big).status, PictureStatus::TooLarge);
    EXPECT_EQ(QDir(DataFiles::PictureDir(db)).entryList(QDir::Files).size(), names.size());
}

TEST(PictureFiles, OlderValuesAreReadFromTheTemporaryDirectory) {
    const QString db = FreshTestDir(QStringLiteral("db")) + u'/';
    const QString temp = FreshTestDir(QStringLiteral("temp")) + u'/';
    writeFile(temp + QStringLiteral("old.png"), "x");
    // A name that is not in the picture directory under db is looked up in the temporary directory
    // passed second.
    EXPECT_EQ(PicturePath(db, temp, QStringLiteral("old.png")), temp + QStringLiteral("old.png"));
    EXPECT_EQ(PicturePath(db, temp, QStringLiteral("gone.png")), QString());
    EXPECT_EQ(PicturePath(db, temp, QString()), QString());
    // temp ends in "/temp/", so this name would reach the existing old.png, yet a name leading out
    // of the directory is refused with an empty path.
    EXPECT_EQ(PicturePath(db, temp, QStringLiteral("../temp/old.png")), QString());
}
} // namespace

TEST_P(PictureFilesOn, AFileGoesOnlyWhenNoRecordHoldsItsName) {
    Store store(GetParam());
    const QString src = FreshTestDir(QStringLiteral("pictures")) + QStringLiteral("/");
    writeFile(src + QStringLiteral("a.png"), QByteArray("\x89PNG\r\n\x1a\n....", 12));
    // Beside the picture directory: a name leading out of it must not reach this file.
    writeFile(store.dir + QStringLiteral("a.png"), "x");
    QStringList names;
    for (int i = 0; i < 4; ++i) {
        const PictureResult r = StorePicture(store.dir, src + QStringLiteral("a.png"));
        ASSERT_EQ(r.status, PictureStatus::Stored);
        names << r.name;
    }
    // 0 in a picture field, 1 in a long text (a field whose type changed), 2 and 3 in none.
    store.addRecord(QStringLiteral("0001"), {{QStringLiteral("Data7"), names[0]}});
    store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Memo3"), names[1]}});
    // names[2] is stored with a trailing space, which does not count as holding the name, so only
    // an exact value keeps a file.
    store.addRecord(QStringLiteral("0002"), {{QStringLiteral("Data1"), names[2] + QStringLiteral(" ")}});
    // A file of the temporary directory, where an older version kept pictures, is never touched.
    const QString temp = FreshTestDir(QStringLiteral("temp")) + QStringLiteral("/");
    ASSERT_TRUE(QFile::copy(src + QStringLiteral("a.png"), temp + QStringLiteral("old.png")));

    EXPECT_TRUE(PictureInUse(store.dm->db(), names[0]));
    // The candidates include a name that exists only in the temporary directory, one leading out
    // of the picture directory, and names[2] twice; each removed name comes back once, in
    // candidate order.
    const QStringList removed = RemoveUnusedPictures(
        store.dm->db(), store.dir,
        names + QStringList{QStringLiteral("old.png"), QStringLiteral("../a.png"), names[2]});
    EXPECT_EQ(removed, (QStringList{names[2], names[3]}));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(QFileInfo::exists(DataFiles::PictureFile(store.dir, names[i])), i < 2) << i;
    EXPECT_TRUE(QFileInfo::exists(temp + QStringLiteral("old.png")));
    EXPECT_TRUE(QFileInfo::exists(store.dir + QStringLiteral("a.png")));

    // When the records cannot be read, nothing is removed.
    store.dm->db().execScript(QStringLiteral("ALTER TABLE TContractMain RENAME TO Gone"));
    // The empty result and the surviving file show that a failed read blocks removal instead of
    // counting as no record holding the name.
    EXPECT_TRUE(RemoveUnusedPictures(store.dm->db(), store.dir, {names[0], names[1]}).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(DataFiles::PictureFile(store.dir, names[1])));
}
