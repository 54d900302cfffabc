/*
 * Checks the login-password helpers. MakePasswordVerifier turns a password into a salted stored
 * form, CheckLoginPass compares a stored form with a typed password, and CheckPass changes the
 * password kept in TPara.LogPass through a TDM and copies the result into the Session.
 * PasswordStore gives each test its own copy of the shipped ZYDB.db in a fresh directory, so
 * writes never reach the shipped file. setStored lets a test start from a chosen stored form.
 */
#include "app/LoginPassword.h"
#include "app/Startup.h"
#include "common/Namespaces.h"
#include "common/Session.h"
#include "storage/TDM.h"
#include "support/TestEnv.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace tess::all;

namespace {
struct PasswordStore {
    PasswordStore() : dir(FreshTestDir(QStringLiteral("pass")) + QStringLiteral("/")) {
        QFile::copy(ShippedDbDir() + QStringLiteral("ZYDB.db"), dir + QStringLiteral("ZYDB.db"));
        dm = std::make_unique<TDM>(dir);
    }
    // Deleting first keeps TPara at exactly one row holding the given form.
    void setStored(const QString& form) {
        dm->db().exec(QStringLiteral("Delete from TPara"));
        dm->db().exec(QStringLiteral("Insert into TPara (LogPass) values (?)"), {form});
    }
    // Reads LogPass of TPara's first row as text.
    QString stored() { return dm->GetDataBySQL(QStringLiteral("Select LogPass from TPara")); }
    QString dir;
    std::unique_ptr<TDM> dm;
    Session session;
};
} // namespace

TEST(LoginPassword, VerifiersAreSaltedAndCheckExactly) {
    const QString pw = QStringLiteral(u"Pa55 密码");
    const QString a = MakePasswordVerifier(pw);
    const QString b = MakePasswordVerifier(pw);
    // The same password gives two different verifiers because each is salted.
    EXPECT_NE(a, b);
    EXPECT_TRUE(IsPasswordVerifier(a));
    EXPECT_FALSE(a.contains(pw));
    EXPECT_TRUE(CheckLoginPass(a, pw));
    EXPECT_TRUE(CheckLoginPass(b, pw));
    // Only the exact password passes: a change of case, a trailing space or an empty entry is each
    // refused.
    EXPECT_FALSE(CheckLoginPass(a, QStringLiteral(u"pa55 密码")));
    EXPECT_FALSE(CheckLoginPass(a, pw + QStringLiteral(" ")));
    EXPECT_FALSE(CheckLoginPass(a, QString()));
}

TEST(LoginPassword, NoPasswordFactoryDefaultAndLegacyPlainText) {
    // An empty stored form accepts any typed password.
    EXPECT_TRUE(CheckLoginPass(QString(), QStringLiteral("anything")));
    EXPECT_TRUE(CheckLoginPass(QString::fromUtf16(kFactoryLogPass), QStringLiteral("anything")));
    // A stored form that is not a verifier is compared as plain text, case-sensitively.
    EXPECT_TRUE(CheckLoginPass(QStringLiteral("old123"), QStringLiteral("old123")));
    EXPECT_FALSE(CheckLoginPass(QStringLiteral("old123"), QStringLiteral("OLD123")));
}

TEST(LoginPassword, ChangeRulesAndMessages) {
    PasswordStore st;
    // Empty store: the old password must be left empty.
    EXPECT_EQ(CheckPass(*st.dm, st.session, QStringLiteral("x"), QStringLiteral("n"), QStringLiteral("n")),
              PassChangeResult::WrongOld);
    EXPECT_EQ(CheckPass(*st.dm, st.session, QString(), QStringLiteral("n1"), QStringLiteral("n2")),
              PassChangeResult::Mismatch);
    // Neither refused change wrote anything: the copied TPara still has no rows.
    EXPECT_EQ(st.dm->GetDataBySQL(QStringLiteral("Select count(*) from TPara")), QStringLiteral("0"));
    ASSERT_EQ(CheckPass(*st.dm, st.session, QString(), QStringLiteral("secret"), QStringLiteral("secret")),
              PassChangeResult::Saved);
    EXPECT_TRUE(IsPasswordVerifier(st.stored()));
    // A successful save copies the stored verifier into session.LogPass.
    EXPECT_EQ(st.session.LogPass, st.stored());
    EXPECT_TRUE(CheckLoginPass(st.stored(), QStringLiteral("secret")));

    // Changing needs the right old password; removing sets it empty.
    EXPECT_EQ(CheckPass(*st.dm, st.session, QStringLiteral("wrong"), QString(), QString()),
              PassChangeResult::WrongOld);
    // An empty new password with an empty confirmation removes the password, leaving LogPass
    // empty.
    ASSERT_EQ(CheckPass(*st.dm, st.session, QStringLiteral("secret"), QString(), QString()),
              PassChangeResult::Saved);
    EXPECT_EQ(st.stored(), QString());
    // The save left a single TPara row rather than adding one per change.
    EXPECT_EQ(st.dm->GetDataBySQL(QStringLiteral("Select count(*) from TPara")), QStringLiteral("1"));

    EXPECT_EQ(PassChangeMessage(PassChangeResult::Mismatch),
              QStringLiteral(u"新密码与确认输入的新密码不一致！"));
    EXPECT_EQ(PassChangeMessage(PassChangeResult::WrongOld),
              QStringLiteral(u"要修改密码，必须输入正确的原密码！"));
    EXPECT_EQ(PassChangeMessage(PassChangeResult::Saved), QStringLiteral(u"修改密码成功！"));
    EXPECT_EQ(PassChangeMessage(PassChangeResult::ReadFailed), QStringLiteral(u"读取数据文件发生错误！"));
    EXPECT_EQ(PassChangeMessage(PassChangeResult::SaveFailed), QStringLiteral(u"存储数据发生错误！"));
}

TEST(LoginPassword, FactoryDefaultAndLegacyStoredForms) {
    PasswordStore st;
    st.setStored(QString::fromUtf16(kFactoryLogPass));
    // With the factory default stored, typing that default as the old password is refused; the old
    // field must be empty.
    EXPECT_EQ(CheckPass(*st.dm, st.session, QString::fromUtf16(kFactoryLogPass), QStringLiteral("n"),
                        QStringLiteral("n")),
              PassChangeResult::WrongOld)
        << "with the factory default the old password is left empty";
    EXPECT_EQ(CheckPass(*st.dm, st.session, QString(), QStringLiteral("n"), QStringLiteral("n")),
              PassChangeResult::Saved);

    st.setStored(QStringLiteral("plain1"));
    // A legacy plain-text password is accepted as the old one.
    ASSERT_EQ(CheckPass(*st.dm, st.session, QStringLiteral("plain1"), QStringLiteral("next"),
                        QStringLiteral("next")),
              PassChangeResult::Saved);
    EXPECT_TRUE(IsPasswordVerifier(st.stored())) << "a legacy plain password is replaced by a verifier";
    EXPECT_TRUE(CheckLoginPass(st.stored(), QStringLiteral("next")));
}

TEST(LoginPassword, UnreadableStoreReportsReadFailure) {
    PasswordStore st;
    // Without TPara the stored form cannot be read, so CheckPass reports ReadFailed instead of
    // judging the old password.
    st.dm->db().exec(QStringLiteral("Drop table TPara"));
    EXPECT_EQ(CheckPass(*st.dm, st.session, QString(), QStringLiteral("n"), QStringLiteral("n")),
              PassChangeResult::ReadFailed);
}
