#pragma once

#include <QByteArray>
#include <QString>

namespace tess::common {

// The one way the program writes a file: the bytes go to a temporary file beside the target
// that is renamed over it once complete, so a failure never leaves a half-written file behind.
//
// Files of the data directory hold the clerk's contracts: whatever the umask, a file written
// there is readable by its owner only (0600), and a directory made for them is private (0700).
// Outputs (documents, backups) follow the target rules of OutputTargetPath.

// A temporary file beside target, renamed over target by commit(); removed again when it is
// never committed. Its name is "." + namePrefix + six random characters + nameSuffix in the
// target's directory; it is created with createMode (less the umask).
class PendingFile {
public:
    PendingFile(const QString& target, const QString& namePrefix, const QString& nameSuffix,
                unsigned createMode = 0600);
    ~PendingFile();
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // The errno value of a failed creation (0 when the temporary file is open).
    int createError() const { return m_createError; }
    QString path() const;

    // Each returns 0 on success, else the errno value of the failure (SystemErrorText).
    int write(const char* data, qint64 size);
    int setMode(unsigned mode);
    // Closes the descriptor, for a writer that opens the temporary file by its path.
    int close();
    // Flushes the file to disk (when sync), renames it over the target and flushes the
    // directory (when sync). On failure the temporary file is removed and the target untouched.
    int commit(bool sync);

private:
    QByteArray m_target;
    QByteArray m_temp;
    int m_createError = 0;
    int m_fd = -1;
    bool m_done = false;
};

// Writes a whole file through a temporary file in the same directory that is flushed to disk
// and renamed over the target. The file is always left 0600. Returns false and fills errorText
// (if given, the system's reason) on failure; the target is then untouched.
bool WriteFileAtomically(const QString& path, const QByteArray& content, QString* errorText = nullptr);

// Copies a file's bytes over target the same way (in blocks of 1 MiB, synced, renamed, 0600).
bool CopyFileAtomically(const QString& source, const QString& target, QString* errorText = nullptr);

// Writes an output (a filled document) under the rules of OutputTargetPath: a regular file that
// may be written is replaced and keeps its mode, a symbolic link is followed and the file it
// points to replaced (the link kept), a new file gets 0666 less the umask; anything else stays
// as it is. The temporary name is short whatever the target's length. Outputs can always be
// produced again, so they are not synced one by one. Returns false and sets *errorText to a
// message naming target on failure.
bool WriteOutputAtomically(const QString& target, const QByteArray& bytes, QString* errorText);

// Creates one directory with mode 0700 whatever the umask; true when it exists afterwards (an
// existing directory keeps its mode).
bool MakePrivateDir(const QString& path);

// Where a write to path lands under the rules every output of the program follows (documents,
// backups): a new file; a regular file that may be written; for a symbolic link, the file it
// points to (which may not exist yet). A directory, device, pipe or socket, and a file without
// write permission, are refused. Returns the path to write and sets *existingMode to the
// permissions of the file found there (0 when there is none); on refusal returns an empty
// array and sets *errorText to the message naming path.
QByteArray OutputTargetPath(const QString& path, unsigned* existingMode, QString* errorText);

// The system's text for an errno value.
QString SystemErrorText(int error);

// Flushes a file or a directory (its entries) to disk; false when it cannot be opened or synced.
bool SyncPath(const QString& path);

// Reads a whole small text file as UTF-8; an empty text when it does not exist.
QString ReadTextFile(const QString& path);

} // namespace tess::common
