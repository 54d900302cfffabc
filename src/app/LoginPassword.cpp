/*
 * Hashes, recognizes and checks the login password in its stored forms, and carries out a password
 * change against the parameter table. CheckLoginPass chooses by form: a form meaning no password
 * accepts any input, an Argon2id verifier is checked through libsodium, and any other text is
 * compared as plain text. CheckPass reads LogPass from TPara, checks the old password, then writes
 * a fresh verifier to TPara and mirrors it in the session. Each libsodium call is preceded by
 * ensureSodium.
 */
#include "app/LoginPassword.h"

#include "app/Startup.h"
#include "common/Namespaces.h"
#include "common/OutOfMemory.h"
#include "common/Session.h"
#include "storage/TDM.h"

#include <sodium.h>

namespace tess::app {

namespace {
const QString kVerifierPrefix = QStringLiteral("$argon2id$");

// sodium_init returns 1 when the library is already set up, so calling this before every hash or
// check is harmless; only a negative result is a failure.
void ensureSodium() {
    if (sodium_init() < 0)
        throw PasswordError(QStringLiteral(u"密码模块初始化失败"));
}
} // namespace

QString MakePasswordVerifier(const QString& password) {
    ensureSodium();
    const QByteArray utf8 = password.toUtf8();
    // crypto_pwhash_STRBYTES already counts the terminating NUL. The verifier is plain ASCII, so
    // fromLatin1 keeps it byte for byte.
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                          crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw PasswordError(QStringLiteral(u"密码加密失败：") + OutOfMemoryText());
    return QString::fromLatin1(out);
}

bool IsPasswordVerifier(const QString& stored) {
    return stored.startsWith(kVerifierPrefix);
}

bool MeansNoPassword(const QString& stored) {
    return stored.isEmpty() || stored == QString::fromUtf16(kFactoryLogPass);
}

bool CheckLoginPass(const QString& stored, const QString& typed) {
    if (MeansNoPassword(stored))
        return true;
    if (IsPasswordVerifier(stored)) {
        ensureSodium();
        // toLatin1 gives back exactly the ASCII bytes that MakePasswordVerifier stored.
        const QByteArray hash = stored.toLatin1();
        const QByteArray utf8 = typed.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size())) == 0;
    }
    return stored == typed; // plain text of an older database
}

PassChangeResult CheckPass(TDM& dm, Session& session, const QString& oldPass, const QString& newPass,
                           const QString& newPassEnsure) {
    if (newPass != newPassEnsure)
        return PassChangeResult::Mismatch;
    QString stored;
    bool hasRow = false;
    try {
        Statement st = dm.db().prepare(QStringLiteral("Select LogPass from TPara"));
        hasRow = st.step();
        if (hasRow)
            stored = st.text(0);
    } catch (const DbError&) {
        return PassChangeResult::ReadFailed;
    }
    // With no password stored, the old password must be typed empty. CheckLoginPass alone would
    // accept any text here.
    const bool accepted = MeansNoPassword(stored) ? oldPass.isEmpty() : CheckLoginPass(stored, oldPass);
    if (!accepted)
        return PassChangeResult::WrongOld;
    try {
        // An empty new password is stored as empty text, which MeansNoPassword reads as no
        // password.
        const QString form = newPass.isEmpty() ? QString() : MakePasswordVerifier(newPass);
        // The update has no WHERE clause, so every row of TPara gets the new form.
        if (hasRow)
            dm.db().exec(QStringLiteral("Update TPara set LogPass=?"), {form});
        else
            dm.db().exec(QStringLiteral("Insert into TPara (LogPass) values (?)"), {form});
        // The session changes only after the database write has succeeded.
        session.LogPass = form;
    } catch (const std::exception&) {
        return PassChangeResult::SaveFailed;
    }
    return PassChangeResult::Saved;
}

QString PassChangeMessage(PassChangeResult result) {
    switch (result) {
    case PassChangeResult::Saved:
        return QStringLiteral(u"修改密码成功！");
    case PassChangeResult::Mismatch:
        return QStringLiteral(u"新密码与确认输入的新密码不一致！");
    case PassChangeResult::ReadFailed:
        return QStringLiteral(u"读取数据文件发生错误！");
    case PassChangeResult::WrongOld:
        return QStringLiteral(u"要修改密码，必须输入正确的原密码！");
    case PassChangeResult::SaveFailed:
        return QStringLiteral(u"存储数据发生错误！");
    }
    return QString();
}

} // namespace tess::app
