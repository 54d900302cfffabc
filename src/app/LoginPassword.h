#pragma once

#include "common/AppError.h"
#include "common/Namespaces.h"

#include <QString>

namespace tess::common {
struct Session;
} // namespace tess::common

namespace tess::storage {
class TDM;
} // namespace tess::storage

namespace tess::app {

// Stored forms of the login password: empty (none), an Argon2id verifier made by
// MakePasswordVerifier ("$argon2id$..."), or a plain text left by an older database.

// The password module could not start or could not hash; message() is the text the user reads.
class PasswordError : public AppError {
public:
    explicit PasswordError(const QString& message) : AppError(message) {}
};

// A new verifier with a fresh random salt. Throws PasswordError when hashing fails.
QString MakePasswordVerifier(const QString& password);

bool IsPasswordVerifier(const QString& stored);

// True when the stored form means no password (empty or the factory default).
bool MeansNoPassword(const QString& stored);

// True when the stored form means no password, or when typed matches it.
bool CheckLoginPass(const QString& stored, const QString& typed);

// Longest password the inputs accept.
inline constexpr int kMaxPasswordLength = 150;

// Outcome of a password change, one per message the window shows.
enum class PassChangeResult { Saved, Mismatch, ReadFailed, WrongOld, SaveFailed };

// Changes the login password: checks the confirmation and the old password against the
// parameter row, then stores the new verifier (empty text when the new password is empty)
// in TPara and in the session. Nothing is stored unless the result is Saved.
PassChangeResult CheckPass(TDM& dm, Session& session, const QString& oldPass, const QString& newPass,
                           const QString& newPassEnsure);

// The message shown for a result.
QString PassChangeMessage(PassChangeResult result);

} // namespace tess::app
