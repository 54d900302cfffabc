#include "common/SafeFile.h"
#include "common/Namespaces.h"
#include "support/PackageFixture.h"
#include "support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tess::all;

namespace {

unsigned modeOf(const QString& path) {
    struct stat st {};
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0) << path.toStdString();
    return st.st_mode & 07777;
}

QStringList entriesOf(const QString& dir) {
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                               QDir::Name);
}

struct Umask {
    explicit Umask(mode_t mask) : saved(::umask(mask)) {}
    ~Umask() { ::umask(saved); }
    mode_t saved;
};

} // namespace

// Files of the data directory end up whole and readable by their owner only, whatever the umask
// and whatever mode the file they replace had; nothing temporary stays behind.
TEST(SafeFile, PrivateFilesAreWholeAndOwnerOnly) {
    const QString dir = FreshTestDir(QStringLiteral("private"));
    const Umask open(0);
    const QString written = dir + QStringLiteral(u"/写入.txt");
    const QString copied = dir + QStringLiteral("/copied");
    WriteBytes(copied, "old");
    ::chmod(QFile::encodeName(copied).constData(), 0644);

    QString why;
    ASSERT_TRUE(WriteFileAtomically(written, "first", &why)) << why.toStdString();
    ASSERT_TRUE(WriteFileAtomically(written, "second", &why)) << why.toStdString();
    ASSERT_TRUE(CopyFileAtomically(written, copied, &why)) << why.toStdString();
    EXPECT_EQ(ReadBytes(written), QByteArray("second"));
    EXPECT_EQ(ReadBytes(copied), QByteArray("second"));
    EXPECT_EQ(modeOf(written), 0600u);
    EXPECT_EQ(modeOf(copied), 0600u);
    EXPECT_EQ(entriesOf(dir), QStringList({QStringLiteral("copied"), QStringLiteral(u"写入.txt")}));

    // A directory that is not there: the system's reason, and nothing written.
    why.clear();
    EXPECT_FALSE(WriteFileAtomically(dir + QStringLiteral("/missing/x"), "x", &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(CopyFileAtomically(dir + QStringLiteral("/nothing"), copied, &why));
    EXPECT_EQ(ReadBytes(copied), QByteArray("second"));
}

// The temporary file beside a target replaces it only when committed; given up, it is removed
// and the target keeps its bytes. A writer that replaces the temporary file by its name (as the
// ZIP library does) is committed too.
TEST(SafeFile, PendingFileReplacesTheTargetOnlyWhenCommitted) {
    const QString dir = FreshTestDir(QStringLiteral("pending"));
    const QString target = dir + QStringLiteral("/archive.zip");
    WriteBytes(target, "old");
    {
        PendingFile pending(target, QStringLiteral("archive.zip.part-"), QString(), 0600);
        ASSERT_EQ(pending.createError(), 0);
        EXPECT_TRUE(QFileInfo(pending.path()).fileName().startsWith(QStringLiteral(".archive.zip.part-")));
        EXPECT_EQ(pending.write("new", 3), 0);
    }
    EXPECT_EQ(ReadBytes(target), QByteArray("old"));
    EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("archive.zip")});

    PendingFile pending(target, QStringLiteral("archive.zip.part-"), QString(), 0600);
    ASSERT_EQ(pending.createError(), 0);
    EXPECT_EQ(pending.close(), 0);
    ASSERT_TRUE(QFile::remove(pending.path()));
    WriteBytes(pending.path(), "written by name");
    EXPECT_EQ(pending.setMode(0600), 0);
    EXPECT_EQ(pending.commit(true), 0);
    EXPECT_EQ(ReadBytes(target), QByteArray("written by name"));
    EXPECT_EQ(modeOf(target), 0600u);
    EXPECT_EQ(entriesOf(dir), QStringList{QStringLiteral("archive.zip")});

    // Where no file can be made, the reason is kept and a commit fails.
    PendingFile nowhere(dir + QStringLiteral("/missing/x"), QStringLiteral("x."), QString());
    EXPECT_EQ(nowhere.createError(), ENOENT);
    EXPECT_NE(nowhere.commit(true), 0);
}
