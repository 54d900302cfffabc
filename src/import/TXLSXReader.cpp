/*
 * Reads XLSX workbooks, from a file on disk or from bytes in memory, and streams each worksheet's
 * cells row by row to a caller. The reader opens the ZIP package through libzip, checks its size
 * and entry limits, and indexes the entries by normalised name. It then follows the package and
 * workbook relationships to find the styles, shared strings and sheet parts. Styles become one
 * NumberFormat pointer per cell format index. Shared strings go into a StringPool, which moves to
 * an unnamed temporary file once it grows past a memory budget. open() must run first, because it
 * builds the shared Impl state (entries, formats, pool) that readRows() and value() then read.
 * readRows() parses a sheet through XmlPull and passes rows to a callback, and value() turns one
 * raw cell into a CellValue using the cell's format and the date system.
 */
#include "import/TXLSXReader.h"

#include "common/Namespaces.h"
#include "common/OutOfMemory.h"
#include "import/ImportError.h"
#include "import/NumberFormat.h"
#include "import/XmlPull.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUrl>

#include <zip.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <unordered_map>

namespace tess::importing {

namespace {

// Package limits. Sheets and shared strings are read as streams, so their size bounds the time
// a read takes, not the memory; the parts read whole (workbook, styles, relationships) stay small.
constexpr qint64 kMaxFileSize = qint64(1024) * 1024 * 1024;
// Compared against the running sum of every entry's declared size in openArchive, not against any
// single entry.
constexpr qint64 kMaxTotalUncompressed = qint64(16) * 1024 * 1024 * 1024;
// Passed to parse() as the size limit for one worksheet part in readRows.
constexpr qint64 kMaxSheetPart = qint64(8) * 1024 * 1024 * 1024;
// Used twice: as the size limit of the shared-strings part, and as the cap on the total decoded
// bytes the pool may hold.
constexpr qint64 kMaxSharedStrings = qint64(1024) * 1024 * 1024;
constexpr qint64 kMaxSmallPart = qint64(64) * 1024 * 1024;
// The entry count libzip reports must not exceed this, or the archive is rejected before any entry
// is examined.
constexpr int kMaxEntries = 10000;
// An entry that inflates more than this many times its compressed size (and is larger than
// kMinRatioCheck) is taken for a compression bomb.
constexpr qint64 kMaxCompressionRatio = 500;
// Entries of 1 MiB or less skip the ratio test. For example, a 2 MiB entry stored in 4 KiB fails
// it, since 4096 × 500 = 2,048,000 is less than 2,097,152.
constexpr qint64 kMinRatioCheck = qint64(1024) * 1024;

// Excel's own bounds; coordinates beyond them mark a file that is not a real workbook.
constexpr int kMaxSheetRow = 1048576;
// Used by columnOf, readDimension and readRows. A coordinate past these values either fails the
// read or is ignored.
constexpr int kMaxSheetCol = 16384;

// Also returned by zipErrorText and by describeNonZip, so an encrypted workbook gets this message
// whichever way it is detected.
const char16_t* const kEncrypted =
    u"文件已加密，无法读取：请先在Excel或WPS中取消这个工作簿的打开密码并保存，再导入。";
const char16_t* const kOldFormat = u"不是XLSX格式：这是旧版Excel工作簿（.xls）或其他Office二进制文件，"
                                   u"请先在Excel或WPS中另存为“Excel工作簿(*.xlsx)”，再导入。";

// Adds the common prefix and throws. Because the function is [[noreturn]], a caller can use it in
// a branch with nothing after it.
[[noreturn]] void fail(const QString& why) {
    throw ImportError(QStringLiteral(u"读取XLSX文件失败: ") + why);
}

// Maps a libzip error code to a user message. Codes not listed show their number.
QString zipErrorText(int code) {
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral(u"不是XLSX格式（文件不是ZIP压缩包）");
    case ZIP_ER_INCONS:
    case ZIP_ER_ZLIB:
    case ZIP_ER_EOF:
        return QStringLiteral(u"压缩包已损坏");
    case ZIP_ER_CRC:
        return QStringLiteral(u"压缩包校验错误，文件已损坏");
    case ZIP_ER_MEMORY:
        return OutOfMemoryText();
    case ZIP_ER_OPEN:
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral(u"无法读取文件");
    case ZIP_ER_NOENT:
        return QStringLiteral(u"文件不存在");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral(u"压缩包使用了不支持的压缩方法");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QString::fromUtf16(kEncrypted);
    default:
        return QStringLiteral(u"压缩包无法读取（错误 %1）").arg(code);
    }
}

// A file that is no ZIP archive may still be a workbook of another kind: an Office compound
// file holds an encrypted workbook (its "EncryptedPackage" stream) or an old binary one.
// Directory entries of a compound file start at multiples of 128 bytes with the stream's
// UTF-16 name and, at byte 64, the name's length.
QString describeNonZip(const std::function<qint64(char*, qint64, qint64)>& readAt, qint64 size) {
    // The first 8 bytes must match this signature and the file must be at least 512 bytes long;
    // otherwise the result is empty, and the caller falls back to the generic ZIP error.
    static const unsigned char magic[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    char head[8];
    if (size < 512 || readAt(head, 0, 8) != 8 || std::memcmp(head, magic, 8) != 0)
        return QString();
    // Builds the stream name as UTF-16LE by putting a zero byte after each ASCII character, which
    // gives 32 bytes.
    QByteArray name;
    for (char c : std::string_view("EncryptedPackage")) {
        name += c;
        name += '\0';
    }
    // The stored length counts the terminating UTF-16 null: 16 characters × 2 + 2 = 34.
    const quint16 nameBytes = quint16(name.size() + 2);
    // The scan goes in 1 MiB chunks starting at byte 512. Both values are multiples of 128, so
    // every chunk starts on an entry boundary.
    QByteArray chunk(1 << 20, Qt::Uninitialized);
    for (qint64 at = 512; at < size; at += chunk.size()) {
        const qint64 got = readAt(chunk.data(), at, chunk.size());
        if (got <= 0)
            break;
        // Only whole 128-byte entries are checked, so a short last read never compares a partial
        // entry.
        for (qint64 i = 0; i + 128 <= got; i += 128) {
            const char* entry = chunk.constData() + i;
            const quint16 length = quint16(quint8(entry[64]) | (quint8(entry[65]) << 8));
            // Only the 32 name bytes are compared. The length field already confirms the
            // terminator.
            if (length == nameBytes && std::memcmp(entry, name.constData(), size_t(name.size())) == 0)
                return QString::fromUtf16(kEncrypted);
        }
    }
    // A compound file without that stream is reported as an old binary workbook.
    return QString::fromUtf16(kOldFormat);
}

// Part names are compared as a package does: without case, "/" for "\", no leading "/".
std::string normalName(std::string_view name) {
    std::string out(name);
    for (char& c : out) {
        if (c == '\\')
            c = '/';
        else if (c >= 'A' && c <= 'Z')
            c = char(c + 32);
    }
    while (!out.empty() && out.front() == '/')
        out.erase(out.begin());
    return out;
}

// Strips only space, tab, LF and CR from both ends. Other whitespace stays.
std::string_view trimmed(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

// std::from_chars rejects a leading '+', so one '+' is removed first. The whole trimmed text must
// be consumed. Empty text and values that overflow int return false, and out may then be left
// unchanged.
bool readInt(std::string_view s, int& out) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

// Like readInt, but it also rejects "inf" and "nan", which from_chars accepts. Out-of-range text
// such as "1e400" fails through the error code.
bool readDouble(std::string_view s, double& out) {
    s = trimmed(s);
    if (!s.empty() && s.front() == '+')
        s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty() && std::isfinite(out);
}

// "AB12" -> column 28; the letters only.
int columnOf(std::string_view ref) {
    // Stops at the first character that is not a letter, so text with no leading letters returns
    // 0. Once the value passes kMaxSheetCol it returns kMaxSheetCol + 1 at once, so a long run of
    // letters cannot overflow. For "AB12": A gives 1, then B gives 1 × 26 + 2 = 28.
    int n = 0;
    for (char c : ref) {
        int digit = 0;
        if (c >= 'A' && c <= 'Z')
            digit = c - 'A' + 1;
        else if (c >= 'a' && c <= 'z')
            digit = c - 'a' + 1;
        else
            break;
        n = n * 26 + digit;
        if (n > kMaxSheetCol)
            return kMaxSheetCol + 1;
    }
    return n;
}

// "A1:AN100001" -> last row and column.
void readDimension(std::string_view ref, int& maxRow, int& maxCol) {
    // For a range, the part after the colon is used. A single-cell ref is used whole.
    const size_t colon = ref.find(':');
    const std::string_view last = colon == std::string_view::npos ? ref : ref.substr(colon + 1);
    const int col = columnOf(last);
    size_t digits = 0;
    // Skips to the first digit. For "AN100001" the column is 1 × 26 + 14 = 40 and the row is
    // 100001.
    while (digits < last.size() && !(last[digits] >= '0' && last[digits] <= '9'))
        ++digits;
    int row = 0;
    // maxRow and maxCol change only when both values are in range. Otherwise they keep what they
    // held.
    if (col > 0 && col <= kMaxSheetCol && readInt(last.substr(digits), row) && row > 0 &&
        row <= kMaxSheetRow) {
        maxRow = row;
        maxCol = col;
    }
}

// "2024-05-06", "2024-05-06T10:30:00(.5)(Z)", "10:30:00": days since 30 December 1899.
std::optional<double> isoSerial(std::string_view s) {
    // Matches a date, a time, or both, with an optional "T" and an optional zone suffix. The zone
    // is accepted but ignored. The expression is static, so it is compiled once.
    static const QRegularExpression iso(
        QStringLiteral("^(?:(\\d{4})-(\\d{2})-(\\d{2}))?(?:T?(\\d{2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d+))?)?)?("
                       "?:Z|[+-]\\d{2}:?\\d{2})?$"));
    const auto m = iso.match(QString::fromLatin1(trimmed(s)));
    // The empty string matches the pattern, so at least a date or a time must be present.
    if (!m.hasMatch() || (m.captured(1).isEmpty() && m.captured(4).isEmpty()))
        return std::nullopt;
    double serial = 0;
    if (!m.captured(1).isEmpty()) {
        const QDate d(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        if (!d.isValid())
            return std::nullopt;
        // Counted from 30 December 1899, so "1900-01-01" gives 2. A time alone keeps 0 here, so
        // "10:30:00" gives 37800 / 86400 = 0.4375.
        serial = double(QDate(1899, 12, 30).daysTo(d));
    }
    if (!m.captured(4).isEmpty()) {
        const int h = m.captured(4).toInt(), mi = m.captured(5).toInt(), se = m.captured(6).toInt();
        // Hour 24 and second 60 are rejected. Minutes and seconds default to 0 when absent.
        if (h > 23 || mi > 59 || se > 59)
            return std::nullopt;
        // The fraction digits are read as "0.<digits>", so ".5" adds half a second.
        const double frac = m.captured(7).isEmpty() ? 0 : (QStringLiteral("0.") + m.captured(7)).toDouble();
        serial += (h * 3600 + mi * 60 + se + frac) / 86400.0;
    }
    return serial;
}

// The number as General shows it, straight from the file's text when that is already short.
QString plainNumber(std::string_view raw, double v) {
    // The raw text is kept only when it is an integer of at most 15 digits with an optional minus
    // sign and no leading zero, except a lone "0". For example, "42" and "-7" are kept, while
    // "007", "3.5" and "1E3" go through GeneralNumberText.
    raw = trimmed(raw);
    size_t i = !raw.empty() && raw.front() == '-' ? 1 : 0;
    const size_t digits = raw.size() - i;
    bool plain = digits > 0 && digits <= 15 && (raw[i] != '0' || digits == 1);
    for (size_t k = i; plain && k < raw.size(); ++k)
        plain = raw[k] >= '0' && raw[k] <= '9';
    // "-0" is excluded so that it gets the General form instead of showing its sign.
    if (plain && !(i == 1 && digits == 1 && raw[1] == '0'))
        return QString::fromLatin1(raw.data(), qsizetype(raw.size()));
    return GeneralNumberText(v);
}

// The shared strings, UTF-8 back to back with the start of each. A workbook with many different
// texts (a million rows of names and addresses) has more of them than memory should hold: past
// a set amount of bytes (24 MB) they go to an unnamed temporary file and are read back through a few cached
// windows. Spreadsheet programs number the strings in the order the rows first use them, so the
// rows of a sheet read the file almost in order.
std::atomic<qint64> g_sharedStringMemory{qint64(24) * 1024 * 1024};

// Stores strings in order of append(). Each string's start offset is kept, and finish() adds one
// end offset, so at() is valid only after finish() and only for an index below count(). Offsets
// are quint32, so the total must stay under 4 GiB; readSharedStrings caps it at kMaxSharedStrings.
// The memory budget is read once, when the pool is constructed.
class StringPool {
public:
    // The limit is at least 1 byte. The window is a limit/8, clamped to 16 bytes .. 1 MiB, so the
    // default 24 MB gives 3 MiB, which is clamped to 1 MiB.
    StringPool()
        : m_limit(size_t(std::max<qint64>(1, g_sharedStringMemory))),
          m_window(std::clamp<size_t>(m_limit / 8, 16, size_t(1) << 20)) {}
    StringPool(const StringPool&) = delete;
    StringPool& operator=(const StringPool&) = delete;
    // The file has no name (O_TMPFILE, or unlinked at once), so closing the descriptor releases
    // it.
    ~StringPool() {
        if (m_fd >= 0)
            ::close(m_fd);
    }

    // Capped at the memory limit, so a large part never reserves more than the budget.
    void reserve(qint64 partSize) { m_bytes.reserve(std::min(size_t(partSize), m_limit)); }
    // One extra slot for the end offset that finish() adds.
    void reserveCount(size_t count) { m_offsets.reserve(count + 1); }
    // Bytes already written to the file plus bytes still in memory. This equals the offset of the
    // next string.
    quint64 size() const { return m_fileSize + m_bytes.size(); }
    quint32 count() const { return m_offsets.empty() ? 0 : quint32(m_offsets.size() - 1); }

    // The first append that would pass the limit moves everything to the file. After that, m_bytes
    // serves only as a write buffer and is flushed each time it reaches one window.
    void append(const std::string& item) {
        if (m_fd < 0 && m_bytes.size() + item.size() > m_limit)
            spill();
        // The offset is taken before the bytes are added, so it marks where this string starts.
        m_offsets.push_back(quint32(size()));
        m_bytes += item;
        if (m_fd >= 0 && m_bytes.size() >= m_window)
            flush();
    }
    // Adds the end offset. The final flush puts every byte in the file, so at() never reads from
    // m_bytes once the pool has spilled.
    void finish() {
        m_offsets.push_back(quint32(size()));
        if (m_fd >= 0)
            flush();
    }

    // In memory, a string is read straight from m_bytes. From the file, a string inside one window
    // comes from the cached windows. A string that crosses a window boundary is read directly;
    // with 1 MiB windows, start 1,048,570 and length 10 end in window 1 but start in window 0.
    QString at(quint32 index) const {
        const quint32 start = m_offsets[index];
        const quint32 length = m_offsets[size_t(index) + 1] - start;
        if (m_fd < 0)
            return QString::fromUtf8(m_bytes.data() + start, qsizetype(length));
        // Returns early for an empty string, which also keeps start + length - 1 from wrapping
        // when start is 0.
        if (length == 0)
            return QString();
        const quint64 window = start / m_window;
        if ((start + length - 1) / m_window != window) {
            std::string piece(length, '\0');
            readAt(piece.data(), length, start);
            return QString::fromUtf8(piece.data(), qsizetype(length));
        }
        const Window& w = windowOf(window);
        return QString::fromUtf8(w.data.data() + (start - window * m_window), qsizetype(length));
    }

private:
    // A cached window. An index of all ones marks an unfilled slot; used is the clock value of its
    // last access.
    struct Window {
        quint64 index = ~quint64(0);
        quint64 used = 0;
        std::string data;
    };

    // Tries an unnamed O_TMPFILE file in the temp directory first, then falls back to mkstemp
    // followed by unlink. It then writes out what is in memory, frees that buffer's capacity by
    // swapping, and reserves room for two windows.
    void spill() {
        const QByteArray dir = QFile::encodeName(QDir::tempPath());
        m_fd = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_fd < 0) {
            QByteArray name = dir + "/tessarin-strings-XXXXXX";
            m_fd = ::mkstemp(name.data());
            if (m_fd >= 0)
                ::unlink(name.constData());
        }
        if (m_fd < 0)
            fail(QStringLiteral(u"无法建立临时文件（%1）").arg(QDir::tempPath()));
        flush();
        std::string().swap(m_bytes);
        m_bytes.reserve(m_window * 2);
    }
    // Appends the buffer at the current end of the file. It loops over partial writes and EINTR,
    // and treats a zero-byte write as failure so the loop cannot spin forever.
    void flush() {
        size_t done = 0;
        while (done < m_bytes.size()) {
            const ssize_t n =
                ::pwrite(m_fd, m_bytes.data() + done, m_bytes.size() - done, off_t(m_fileSize + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(QStringLiteral(u"写入临时文件失败（%1）").arg(QDir::tempPath()));
            done += size_t(n);
        }
        m_fileSize += m_bytes.size();
        m_bytes.clear();
    }
    // Reads exactly length bytes. Reaching end of file before that fails, since every requested
    // byte was written earlier.
    void readAt(char* out, size_t length, quint64 at) const {
        size_t done = 0;
        while (done < length) {
            const ssize_t n = ::pread(m_fd, out + done, length - done, off_t(at + done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                fail(QStringLiteral(u"读取临时文件失败"));
            done += size_t(n);
        }
    }
    // Least-recently-used choice among 8 windows. Unfilled slots have used 0, so they are filled
    // before any window is evicted. The last window of the file may be shorter than m_window.
    const Window& windowOf(quint64 index) const {
        Window* victim = &m_windows[0];
        for (Window& w : m_windows) {
            if (w.index == index) {
                w.used = ++m_clock;
                return w;
            }
            if (w.used < victim->used)
                victim = &w;
        }
        const quint64 start = index * m_window;
        const size_t length = size_t(std::min<quint64>(m_window, m_fileSize - start));
        victim->data.resize(length);
        readAt(victim->data.data(), length, start);
        victim->index = index;
        victim->used = ++m_clock;
        return *victim;
    }

    const size_t m_limit;  // bytes kept in memory before the file is used
    const size_t m_window; // bytes read back at a time
    std::string m_bytes;   // all strings, or those not yet written to the file
    // The start offset of each string, plus the end offset after finish().
    std::vector<quint32> m_offsets;
    // Stays -1 until spill(). All code paths test it to tell in-memory mode from file mode.
    int m_fd = -1;
    quint64 m_fileSize = 0;
    // Mutable because at() is const but fills and stamps the cache.
    mutable std::array<Window, 8> m_windows;
    mutable quint64 m_clock = 0;
};

struct Relationship {
    std::string type; // last word of the type ("worksheet", "sharedStrings")
    std::string part; // normalised part name
};

} // namespace

// A serial below 1 (a time of day alone, or zero) has no date. The fraction is dropped, and the 30
// December 1899 epoch maps serial 2 to 1 January 1900.
std::optional<QDate> CellValue::date() const {
    if (!hasSerial || !std::isfinite(serial) || serial < 1 || serial >= 2958466)
        return std::nullopt;
    const QDate d = QDate(1899, 12, 30).addDays(qint64(std::floor(serial)));
    if (!d.isValid() || d.year() > 9999)
        return std::nullopt;
    return d;
}

// State shared by one open workbook: the archive, its entry index, the parsed styles and shared
// strings, the sheet handles, and the progress counters of the sheet being streamed.
struct TXLSXReader::Impl {
    // The buffer source is created without taking ownership, so this member keeps the data alive
    // as long as zip uses it.
    QByteArray bytes; // the archive when read from memory
    zip_t* zip = nullptr;
    struct Entry {
        zip_uint64_t index = 0;
        qint64 size = 0;
        std::string name; // as stored
    };
    // Keyed by normalName. Directory entries are left out and duplicate names are rejected.
    std::unordered_map<std::string, Entry> entries; // by normalised name

    std::vector<std::unique_ptr<TXLSXWorksheet>> sheets;
    bool date1904 = false;

    // std::map nodes do not move, so the pointers in cellFormats stay valid as more ids are
    // inserted.
    std::map<int, NumberFormat> formats;          // by number format id, as used
    // Indexed by a cell's "s" attribute, in cellXfs order.
    std::vector<const NumberFormat*> cellFormats; // by cell format index
    // Default-constructed. Used for cells whose style index is missing or out of range.
    NumberFormat general;

    bool hasSharedStrings = false;
    StringPool pool;

    // Set by readRows and advanced by the read callback. ReadPermille divides one by the other.
    qint64 streamSize = 0; // of the sheet being read
    qint64 streamRead = 0;

    // zip_discard closes the archive without writing anything back.
    ~Impl() {
        if (zip)
            zip_discard(zip);
    }

    const Entry* find(const std::string& normal) const {
        const auto it = entries.find(normal);
        return it == entries.end() ? nullptr : &it->second;
    }

    // Streams an entry through a pull parser.
    template <typename F> void parse(const Entry& entry, qint64 limit, F&& body) {
        if (entry.size > limit)
            fail(QStringLiteral(u"部件过大: ") + QString::fromStdString(entry.name));
        zip_file_t* zf = zip_fopen_index(zip, entry.index, 0);
        if (!zf)
            fail(zipErrorText(zip_error_code_zip(zip_get_error(zip))));
        struct Closer {
            zip_file_t* f;
            ~Closer() { zip_fclose(f); }
        } closer{zf};
        qint64 read = 0;
        const QString partName = QString::fromStdString(entry.name);
        XmlPull x(
            [&, zf](char* buf, qint64 max) -> qint64 {
                const zip_int64_t n = zip_fread(zf, buf, zip_uint64_t(max));
                if (n < 0)
                    fail(zipErrorText(zip_error_code_zip(zip_file_get_error(zf))) + QStringLiteral(u"（") +
                         partName + QStringLiteral(u"）"));
                read += n;
                // The bytes read must match the declared size exactly: more fails at once, and
                // fewer fails when a read returns 0. The limit check above therefore also bounds
                // what is really inflated.
                if (read > entry.size || (n == 0 && read != entry.size))
                    fail(QStringLiteral(u"压缩包条目损坏: ") + partName);
                // Updated for every part read, but streamSize is set only by readRows, so progress
                // has meaning only while a sheet is read.
                streamRead = read;
                return n;
            },
            partName);
        // Runs synchronously while zf is still open.
        body(x);
    }

    void openArchive(const QString& fileName, const QByteArray* data);
    void readSharedStrings(const Entry& entry);
    void readStyles(const Entry& entry);
    std::map<std::string, Relationship> relationships(const std::string& ownerPart);
};

namespace {

std::string directoryOf(const std::string& part) {
    const size_t slash = part.rfind('/');
    return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship's target against the directory of its owner: "../x.xml", "/xl/x.xml", "a%20b".
std::string resolveTarget(const std::string& dir, const std::string& target) {
    const QString decoded = QUrl::fromPercentEncoding(QByteArray::fromStdString(target));
    QString path = decoded.startsWith(u'/') || decoded.startsWith(u'\\')
                       ? decoded.mid(1)
                       : QString::fromStdString(dir) + decoded;
    path.replace(u'\\', u'/');
    path = QDir::cleanPath(path);
    while (path.startsWith(QStringLiteral("../")))
        path.remove(0, 3);
    return normalName(path.toStdString());
}

} // namespace

// Opens from memory when data is given, otherwise from fileName. Then it records every file entry
// and checks limits, encryption and duplicate names.
void TXLSXReader::Impl::openArchive(const QString& fileName, const QByteArray* data) {
    zip_error_t error;
    zip_error_init(&error);
    int code = 0;
    if (data) {
        // The reader keeps its own reference to the bytes so they outlive the zip source.
        bytes = *data;
        zip_source_t* source =
            zip_source_buffer_create(bytes.constData(), zip_uint64_t(bytes.size()), 0, &error);
        if (source) {
            zip = zip_open_from_source(source, ZIP_RDONLY, &error);
            // When opening from the source fails, the source is not owned by anything, so it is
            // freed here.
            if (!zip)
                zip_source_free(source);
        }
        code = zip_error_code_zip(&error);
    } else {
        // A pipe or a device would block or never end: only a regular file is a workbook.
        struct stat st {};
        const QByteArray path = QFile::encodeName(fileName);
        if (::stat(path.constData(), &st) != 0)
            fail(QStringLiteral(u"无法打开文件: ") + fileName);
        if (!S_ISREG(st.st_mode))
            fail(QStringLiteral(u"不是普通文件: ") + fileName);
        // A file on disk larger than 1 GiB is refused before libzip reads it.
        if (st.st_size > kMaxFileSize)
            fail(QStringLiteral(u"文件过大"));
        int zipCode = 0;
        zip = zip_open(path.constData(), ZIP_RDONLY, &zipCode);
        code = zipCode;
    }
    zip_error_fini(&error);
    // Before the generic ZIP error, the bytes are checked for an Office compound file. Its message
    // is thrown without fail()'s prefix.
    if (!zip) {
        QString what;
        if (data) {
            what = describeNonZip(
                [&](char* out, qint64 at, qint64 n) -> qint64 {
                    // Clamps the read to the buffer: a position at or past the end copies 0 bytes.
                    const qint64 got = std::max<qint64>(0, std::min(n, qint64(bytes.size()) - at));
                    std::memcpy(out, bytes.constData() + at, size_t(got));
                    return got;
                },
                bytes.size());
        } else {
            QFile file(fileName);
            // If the file cannot be reopened, what stays empty and the libzip error is reported.
            if (file.open(QIODevice::ReadOnly))
                what =
                    describeNonZip([&](char* out, qint64 at,
                                       qint64 n) -> qint64 { return file.seek(at) ? file.read(out, n) : -1; },
                                   file.size());
        }
        if (!what.isEmpty())
            throw ImportError(what);
        fail(zipErrorText(code));
    }

    const zip_int64_t count = zip_get_num_entries(zip, 0);
    if (count < 0 || count > kMaxEntries)
        fail(QStringLiteral(u"压缩包条目过多 (%1)").arg(count));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t st;
        zip_stat_init(&st);
        // ZIP_FL_ENC_RAW gives the names exactly as stored, without any code-page conversion.
        if (zip_stat_index(zip, zip_uint64_t(i), ZIP_FL_ENC_RAW, &st) != 0)
            fail(zipErrorText(zip_error_code_zip(zip_get_error(zip))));
        if (!(st.valid & ZIP_STAT_SIZE) || !(st.valid & ZIP_STAT_NAME))
            fail(QStringLiteral(u"压缩包条目损坏"));
        // Any entry with an encryption method makes the whole package count as encrypted.
        if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
            throw ImportError(QString::fromUtf16(kEncrypted));
        const qint64 size = qint64(st.size);
        // The check is written as size > max - total, so the sum can never overflow.
        if (size < 0 || size > kMaxTotalUncompressed - total)
            fail(QStringLiteral(u"压缩包解压后过大"));
        total += size;
        if ((st.valid & ZIP_STAT_COMP_SIZE) && size > kMinRatioCheck &&
            qint64(st.comp_size) * kMaxCompressionRatio < size)
            fail(QStringLiteral(u"压缩包条目压缩比异常: %1").arg(QString::fromUtf8(st.name)));
        std::string normal = normalName(st.name);
        // Directory entries, and names that normalise to nothing, are skipped.
        if (normal.empty() || normal.back() == '/')
            continue;
        // Names that differ only in case, slash direction or a leading slash collide after
        // normalisation, and the package is rejected.
        if (entries.count(normal))
            fail(QStringLiteral(u"压缩包中有重复的条目: ") + QString::fromUtf8(st.name));
        entries.emplace(std::move(normal), Entry{zip_uint64_t(i), size, std::string(st.name)});
    }
}

// Owner "xl/workbook.xml" gives "xl/_rels/workbook.xml.rels". Owner "" gives "_rels/.rels", the
// package's own relationships. A missing rels part gives an empty map.
std::map<std::string, Relationship> TXLSXReader::Impl::relationships(const std::string& ownerPart) {
    std::map<std::string, Relationship> out;
    const std::string dir = directoryOf(ownerPart);
    const size_t slash = ownerPart.rfind('/');
    const std::string relsName =
        dir + "_rels/" + (slash == std::string::npos ? ownerPart : ownerPart.substr(slash + 1)) + ".rels";
    const Entry* rels = find(relsName);
    if (!rels)
        return out;
    parse(*rels, kMaxSmallPart, [&](XmlPull& x) {
        while (x.next() != XmlPull::End) {
            // Relationship elements sit at depth 2, under the root Relationships element.
            if (x.depth() != 2 || x.name() != "Relationship")
                continue;
            // External targets point outside the package and are left out.
            if (x.attribute("TargetMode") == "External")
                continue;
            std::string type = x.attributeDecoded("Type");
            // Keeps the text after the last slash, or the whole text when there is none. For
            // example, ".../relationships/worksheet" becomes "worksheet".
            type = type.substr(type.rfind('/') + 1);
            // Targets resolve against the owner's directory. A repeated Id keeps its last target.
            out[x.attributeDecoded("Id")] =
                Relationship{type, resolveTarget(dir, x.attributeDecoded("Target"))};
        }
    });
    return out;
}

// Collects each "si" item as one string: its own "t", or the first "t" of each run. Phonetic hints
// and other children are skipped. The string is appended even when empty, so index n always
// matches item n.
void TXLSXReader::Impl::readSharedStrings(const Entry& entry) {
    hasSharedStrings = true;
    // The decoded texts are never longer than the part: reserving that much spares the copies
    // of a growing buffer, and pages never written are never resident.
    pool.reserve(entry.size);
    std::string item;
    parse(entry, kMaxSharedStrings, [&](XmlPull& x) {
        bool inItem = false;
        int textDepth = 0; // depth of the "t" whose text counts, 0 outside
        bool runTaken = false;
        while (true) {
            const XmlPull::Event e = x.next();
            if (e == XmlPull::End)
                break;
            if (e == XmlPull::StartElement) {
                const int depth = x.depth();
                if (depth == 1) {
                    // uniqueCount is used only when it is below one eighth of the part size, so a
                    // false huge count cannot force a big reservation.
                    int count = 0;
                    if (readInt(x.attribute("uniqueCount"), count) && count > 0 &&
                        qint64(count) < entry.size / 8)
                        pool.reserveCount(size_t(count));
                } else if (depth == 2) {
                    // Root children other than "si" are skipped whole, and inItem turns false.
                    inItem = x.name() == "si";
                    item.clear();
                    if (!inItem)
                        x.skipElement();
                } else if (inItem && depth == 3) {
                    // Each direct child of "si" starts a new run, so its first "t" may be taken.
                    runTaken = false;
                    if (x.name() == "t")
                        textDepth = 3;
                    else if (x.name() != "r")
                        x.skipElement(); // phonetic hints and their properties
                } else if (inItem && depth == 4) {
                    // In a run, the first "t" only.
                    if (x.name() == "t" && !runTaken) {
                        textDepth = 4;
                        runTaken = true;
                    } else {
                        x.skipElement();
                    }
                } else {
                    x.skipElement();
                }
            } else if (e == XmlPull::Text) {
                if (textDepth > 0 && x.depth() == textDepth)
                    x.appendText(item);
            } else if (e == XmlPull::EndElement) {
                // An EndElement reports its parent's depth. So a "t" at depth 3 closes at depth 2,
                // which is textDepth - 1. With textDepth 0 the test compares against -1 and never
                // matches.
                if (x.depth() == textDepth - 1)
                    textDepth = 0;
                if (x.depth() == 1 && inItem) {
                    // The escapes are decoded only after the whole item is joined, so an escape
                    // split across runs or text events still decodes.
                    DecodeOoxmlEscapes(item);
                    // Counts decoded bytes, which may grow past the part size, against the 1 GiB
                    // cap.
                    if (pool.size() + item.size() > quint64(kMaxSharedStrings))
                        fail(QStringLiteral(u"共享字符串过多"));
                    pool.append(item);
                    inItem = false;
                }
            }
        }
    });
    // Called even when there are no items, leaving the single end offset 0, so count() is 0.
    pool.finish();
}

// Reads the custom formats from numFmts and the numFmtId of each xf in cellXfs. It then resolves
// every xf to a shared NumberFormat.
void TXLSXReader::Impl::readStyles(const Entry& entry) {
    std::map<int, QString> custom;
    std::vector<int> xfIds;
    parse(entry, kMaxSmallPart, [&](XmlPull& x) {
        std::string section;
        while (true) {
            const XmlPull::Event e = x.next();
            if (e == XmlPull::End)
                break;
            if (e != XmlPull::StartElement)
                continue;
            if (x.depth() == 2) {
                section = x.name();
                if (section != "numFmts" && section != "cellXfs")
                    x.skipElement();
            } else if (x.depth() == 3 && section == "numFmts" && x.name() == "numFmt") {
                int id = -1;
                if (readInt(x.attribute("numFmtId"), id) && id >= 0 && x.hasAttribute("formatCode")) {
                    const std::string code = x.attributeDecoded("formatCode");
                    if (!code.empty())
                        custom[id] = QString::fromStdString(code);
                }
                // A numFmt or xf with children has them skipped, so the depth-3 scan stays on its
                // siblings.
                if (!x.selfClosing())
                    x.skipElement();
            } else if (x.depth() == 3 && section == "cellXfs" && x.name() == "xf") {
                int id = 0;
                // A missing or invalid numFmtId leaves id at 0.
                readInt(x.attribute("numFmtId"), id);
                xfIds.push_back(id);
                if (!x.selfClosing())
                    x.skipElement();
            } else if (x.depth() >= 3) {
                x.skipElement();
            }
        }
    });
    // Built-in ids show as a Chinese spreadsheet program shows them; other ids by the code the
    // file gives; anything unknown as General.
    cellFormats.reserve(xfIds.size());
    // Built-in codes win over the file's own code for the same id. An id known to neither gets an
    // empty code.
    for (int id : xfIds) {
        auto it = formats.find(id);
        if (it == formats.end()) {
            QString code = NumberFormat::BuiltinCode(id);
            if (code.isEmpty()) {
                const auto c = custom.find(id);
                code = c == custom.end() ? QString() : c->second;
            }
            // Each id is parsed once, and every xf using it points to the same object.
            it = formats.emplace(id, NumberFormat(code)).first;
        }
        cellFormats.push_back(&it->second);
    }
}

TXLSXReader::TXLSXReader() : d(std::make_unique<Impl>()) {}

// Takes effect for pools built afterwards, that is, at the next open() or construction, since
// StringPool reads it in its constructor.
void TXLSXReader::SetSharedStringMemory(qint64 bytes) {
    g_sharedStringMemory = bytes;
}
TXLSXReader::~TXLSXReader() = default;

bool TXLSXReader::LoadFromFile(const QString& FileName) {
    return open(FileName, nullptr);
}

bool TXLSXReader::LoadFromBytes(const QByteArray& bytes) {
    return open(QString(), &bytes);
}

// Replaces all earlier state with a fresh Impl. Returns whether any sheet was found, and throws
// ImportError when the package cannot be read.
bool TXLSXReader::open(const QString& fileName, const QByteArray* bytes) {
    d = std::make_unique<Impl>();
    try {
        d->openArchive(fileName, bytes);

        // Used when the package relationships name no existing officeDocument part. If several do,
        // the last one in Id order wins.
        std::string workbook = "xl/workbook.xml";
        for (const auto& [id, rel] : d->relationships(""))
            if (rel.type == "officeDocument" && d->find(rel.part))
                workbook = rel.part;
        const std::map<std::string, Relationship> rels = d->relationships(workbook);
        // The first relationship of the type whose part exists, else the fallback. Fallbacks are
        // lowercase because entry names are normalised.
        auto partOf = [&](const char* type, const char* fallback) {
            for (const auto& [id, rel] : rels)
                if (rel.type == type && d->find(rel.part))
                    return rel.part;
            return std::string(fallback);
        };
        // Styles and shared strings are read here, before any sheet, so cellFormats and the pool
        // are complete when readRows and value run.
        if (const Impl::Entry* styles = d->find(partOf("styles", "xl/styles.xml")))
            d->readStyles(*styles);
        if (const Impl::Entry* shared = d->find(partOf("sharedStrings", "xl/sharedstrings.xml")))
            d->readSharedStrings(*shared);

        // The sheets in workbook order with their names; when the workbook names none, every
        // worksheet part in number order.
        struct SheetPart {
            QString name;
            std::string part;
        };
        std::vector<SheetPart> parts;
        if (const Impl::Entry* wb = d->find(workbook)) {
            d->parse(*wb, kMaxSmallPart, [&](XmlPull& x) {
                while (x.next() != XmlPull::End) {
                    // workbookPr is a child of the workbook root, and each "sheet" sits inside
                    // "sheets" one level lower.
                    if (x.depth() == 2 && x.name() == "workbookPr") {
                        const std::string_view v = trimmed(x.attribute("date1904"));
                        d->date1904 = v == "1" || v == "true";
                    } else if (x.depth() == 3 && x.name() == "sheet") {
                        // Looks up the sheet's relationship id. Only worksheet targets are kept,
                        // so chart sheets and others are dropped.
                        const auto it = rels.find(x.attributeDecoded("id"));
                        if (it != rels.end() && it->second.type == "worksheet")
                            parts.push_back(
                                {QString::fromStdString(x.attributeDecoded("name")), it->second.part});
                    }
                }
            });
        }
        // With no named sheets, takes "xl/worksheets/sheetN.xml" entries. The prefix is 19
        // characters and ".xml" is 4, so substr(19, size - 23) is N; "xl/worksheets/sheet12.xml"
        // gives 12.
        if (parts.empty()) {
            std::vector<std::pair<int, std::string>> numbered;
            for (const auto& [name, entry] : d->entries) {
                int n = 0;
                if (name.starts_with("xl/worksheets/sheet") && name.ends_with(".xml") &&
                    readInt(std::string_view(name).substr(19, name.size() - 23), n) && n > 0)
                    numbered.emplace_back(n, name);
            }
            // Sorted by number, so sheet2 comes before sheet10 and the unordered map's order does
            // not matter.
            std::sort(numbered.begin(), numbered.end());
            for (const auto& [n, part] : numbered)
                parts.push_back({QStringLiteral("Sheet%1").arg(n), part});
        }
        for (const SheetPart& p : parts) {
            // Also drops a fallback part that a sheet relationship named but the package lacks.
            if (!d->find(p.part))
                continue; // a sheet the workbook names but the package lacks
            auto sheet = std::make_unique<TXLSXWorksheet>();
            // Ids are 1-based and follow only the sheets kept.
            sheet->FSheetId = int(d->sheets.size()) + 1;
            sheet->FName = p.name.isEmpty() ? QStringLiteral("Sheet%1").arg(sheet->FSheetId) : p.name;
            sheet->m_reader = this;
            sheet->m_part = QString::fromStdString(p.part);
            d->sheets.push_back(std::move(sheet));
        }
    } catch (const std::bad_alloc&) {
        // Out of memory while opening becomes an ImportError with the usual message.
        fail(OutOfMemoryText());
    }
    return !d->sheets.empty();
}

int TXLSXReader::GetSheetCount() const {
    return int(d->sheets.size());
}

const TXLSXWorksheet* TXLSXReader::GetSheet(int Index) const {
    // An out-of-range index gives nullptr rather than failing.
    return Index >= 0 && Index < GetSheetCount() ? d->sheets[size_t(Index)].get() : nullptr;
}

bool TXLSXReader::Date1904() const {
    return d->date1904;
}

// Streams one sheet's cells and passes each non-empty row to onRow. Reading stops when onRow
// returns false. One SheetRow is reused, so a row is valid only during its callback.
void TXLSXReader::readRows(const TXLSXWorksheet& sheet, const TXLSXWorksheet::RowHandler& onRow) {
    const Impl::Entry* entry = d->find(sheet.m_part.toStdString());
    if (!entry)
        fail(QStringLiteral(u"缺少工作表部件: ") + sheet.m_part);
    d->streamSize = entry->size;
    d->streamRead = 0;
    // Shared-string indexes are checked against this count.
    const quint32 sharedCount = d->pool.count();
    const QString part = QString::fromStdString(entry->name);
    d->parse(*entry, kMaxSheetPart, [&](XmlPull& x) {
        // The root must be worksheet. Any other root yields no rows and no error.
        if (x.next() != XmlPull::StartElement || x.name() != "worksheet")
            return; // a chart or dialog sheet holds no cells
        SheetRow row;
        int rowNumber = 0;
        std::string value;
        for (;;) {
            XmlPull::Event e = x.next();
            // An EndElement at depth 0 means the root has closed.
            if (e == XmlPull::End || (e == XmlPull::EndElement && x.depth() == 0))
                return;
            if (e != XmlPull::StartElement)
                continue;
            if (x.name() == "dimension" && x.depth() == 2) {
                // Writes the declared size into the sheet's FMaxRow and FMaxCol even though the
                // sheet is const.
                readDimension(x.attribute("ref"), sheet.FMaxRow, sheet.FMaxCol);
                if (!x.selfClosing())
                    x.skipElement();
                continue;
            }
            if (x.name() != "sheetData" || x.depth() != 2) {
                x.skipElement();
                continue;
            }
            // An empty sheetData consumes its end event and ends the read.
            if (x.selfClosing()) {
                x.next();
                return;
            }
            // The rows.
            for (;;) {
                e = x.next();
                // Depth 1 at an EndElement means sheetData has closed.
                if (e == XmlPull::EndElement && x.depth() == 1)
                    return; // the rest of the sheet holds no cells
                if (e != XmlPull::StartElement)
                    continue;
                if (x.name() != "row") {
                    x.skipElement();
                    continue;
                }
                int r = 0;
                // A row without a valid "r" follows the previous one: after row 3, an unnumbered
                // row becomes 4.
                if (!readInt(x.attribute("r"), r) || r <= 0)
                    r = rowNumber + 1;
                if (r > kMaxSheetRow)
                    fail(QStringLiteral(u"%1 的行号 %2 超出工作表范围").arg(part).arg(r));
                rowNumber = r;
                row.row = r;
                row.cells.clear();
                row.bytes.clear();
                // Reset for each row. A cell without a column in its "r" takes the column after
                // the previous cell.
                int col = 1;
                for (;;) {
                    e = x.next();
                    if (e == XmlPull::EndElement && x.depth() == 2)
                        break;
                    if (e != XmlPull::StartElement)
                        continue;
                    if (x.name() != "c") {
                        x.skipElement();
                        continue;
                    }
                    const std::string_view ref = x.attribute("r");
                    if (!ref.empty()) {
                        // A ref with no letters gives 0 and keeps the running column.
                        const int named = columnOf(ref);
                        if (named > 0)
                            col = named;
                    }
                    if (col > kMaxSheetCol)
                        fail(QStringLiteral(u"%1 的列号 %2 超出工作表范围").arg(part).arg(col));
                    SheetCell cell;
                    cell.col = col++;
                    // An absent type or "n" means a number. Unknown types are read as text.
                    const std::string_view t = trimmed(x.attribute("t"));
                    if (t.empty() || t == "n")
                        cell.type = SheetCell::Type::Number;
                    else if (t == "s")
                        cell.type = SheetCell::Type::SharedString;
                    else if (t == "str" || t == "inlineStr")
                        cell.type = SheetCell::Type::Text;
                    else if (t == "b")
                        cell.type = SheetCell::Type::Boolean;
                    else if (t == "e")
                        cell.type = SheetCell::Type::Error;
                    else if (t == "d")
                        cell.type = SheetCell::Type::IsoDate;
                    else
                        cell.type = SheetCell::Type::Text;
                    int style = -1;
                    // A missing or negative "s" leaves SheetCell's own default style.
                    if (readInt(x.attribute("s"), style) && style >= 0)
                        cell.style = style;
                    bool has = false;
                    value.clear();
                    if (!x.selfClosing()) {
                        // The cell's children are walked until its own end, which is reported at
                        // cellDepth - 1.
                        const int cellDepth = x.depth();
                        for (;;) {
                            e = x.next();
                            if (e == XmlPull::EndElement && x.depth() == cellDepth - 1)
                                break;
                            if (e != XmlPull::StartElement)
                                continue;
                            // The text of "v" is gathered across text events. Nested elements
                            // inside it are skipped, and a later "v" replaces an earlier one.
                            if (x.name() == "v" && x.depth() == cellDepth + 1) {
                                value.clear();
                                has = true;
                                while ((e = x.next()) != XmlPull::EndElement)
                                    if (e == XmlPull::Text)
                                        x.appendText(value);
                                    else if (e == XmlPull::StartElement)
                                        x.skipElement();
                            } else if (x.name() == "is" && x.depth() == cellDepth + 1) {
                                // An inline string: its "t" and the first "t" of each run.
                                value.clear();
                                has = true;
                                // Same rule as readSharedStrings: a direct "t", or the first "t"
                                // inside each "r".
                                const int isDepth = x.depth();
                                bool runTaken = false;
                                int textDepth = 0;
                                for (;;) {
                                    e = x.next();
                                    if (e == XmlPull::EndElement && x.depth() == isDepth - 1)
                                        break;
                                    if (e == XmlPull::Text && textDepth > 0 && x.depth() == textDepth)
                                        x.appendText(value);
                                    else if (e == XmlPull::EndElement && x.depth() == textDepth - 1)
                                        textDepth = 0;
                                    else if (e == XmlPull::StartElement) {
                                        if (x.depth() == isDepth + 1 && x.name() == "t") {
                                            textDepth = x.depth();
                                        } else if (x.depth() == isDepth + 1 && x.name() == "r") {
                                            runTaken = false;
                                        } else if (x.depth() == isDepth + 2 && x.name() == "t" && !runTaken) {
                                            runTaken = true;
                                            textDepth = x.depth();
                                        } else {
                                            x.skipElement();
                                        }
                                    }
                                }
                                // A cell with inline text is text whatever its type attribute
                                // says.
                                if (cell.type != SheetCell::Type::Text)
                                    cell.type = SheetCell::Type::Text;
                            } else {
                                x.skipElement(); // formulas and extensions
                            }
                        }
                    } else {
                        // A self-closing cell still reports an EndElement, and that event is
                        // consumed here.
                        x.next();
                    }
                    // Cells with no value, or an empty one, never reach row.cells.
                    if (!has || value.empty())
                        continue;
                    if (cell.type == SheetCell::Type::SharedString) {
                        int index = -1;
                        // A shared-string cell without a shared-strings part fails the whole read.
                        if (!d->hasSharedStrings)
                            fail(QStringLiteral(u"工作簿缺少共享字符串部件（xl/sharedStrings.xml），"
                                                u"%1 的文字单元格无法读取")
                                     .arg(part));
                        // The index must parse and be below the pool's count, or the read fails
                        // and names the row.
                        if (!readInt(value, index) || index < 0 || quint32(index) >= sharedCount)
                            fail(QStringLiteral(u"%1 第 %2 行引用了不存在的共享字符串 %3")
                                     .arg(part)
                                     .arg(r)
                                     .arg(QString::fromStdString(value)));
                        cell.offset = quint32(index);
                    } else {
                        // Only text is unescaped here. Numbers, booleans, errors and ISO dates
                        // keep their raw bytes.
                        if (cell.type == SheetCell::Type::Text)
                            DecodeOoxmlEscapes(value);
                        // Cell offsets are quint32, so a row's bytes must stay under that bound.
                        if (row.bytes.size() + value.size() > 0xFFFFFFF0u)
                            fail(QStringLiteral(u"%1 第 %2 行过大").arg(part).arg(r));
                        cell.offset = quint32(row.bytes.size());
                        cell.length = quint32(value.size());
                        row.bytes += value;
                    }
                    // A row can hold at most one cell per column, so more than 16384 kept cells
                    // fails the read.
                    if (row.cells.size() >= size_t(kMaxSheetCol))
                        fail(QStringLiteral(u"%1 第 %2 行的单元格过多").arg(part).arg(r));
                    row.cells.push_back(cell);
                }
                // Rows whose cells were all dropped are not passed to onRow.
                if (!row.cells.empty() && !onRow(row))
                    return;
            }
        }
    });
}

// Builds the CellValue: kind, plain text, shown text and, for numbers and ISO dates, a serial on
// the 1900 base. A style index out of range uses the General format.
CellValue TXLSXReader::value(const SheetRow& row, const SheetCell& cell) const {
    CellValue v;
    const NumberFormat& format = cell.style >= 0 && size_t(cell.style) < d->cellFormats.size()
                                     ? *d->cellFormats[size_t(cell.style)]
                                     : d->general;
    switch (cell.type) {
    case SheetCell::Type::Number: {
        const std::string_view raw = row.raw(cell);
        double number = 0;
        // Text in a number cell that does not parse becomes a text value, shown as it stands.
        if (!readDouble(raw, number)) {
            v.kind = CellValue::Kind::Text;
            v.plain = v.shown = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
            break;
        }
        v.kind = CellValue::Kind::Number;
        v.number = number;
        v.plain = plainNumber(raw, number);
        v.shown = format.isGeneral() ? v.plain : format.format(number, d->date1904);
        // Moves a 1904-based serial onto the 1900 base. Serial 0 in 1904 becomes 1462, which is 1
        // January 1904 counted from 30 December 1899.
        v.serial = number + (d->date1904 ? 1462 : 0);
        v.hasSerial = true;
        v.dateStyled = format.isDate();
        break;
    }
    case SheetCell::Type::SharedString: {
        v.kind = CellValue::Kind::Text;
        v.plain = d->pool.at(cell.offset);
        // Shared text goes through the format's text section, such as "@", unless the format is
        // General.
        v.shown = format.isGeneral() ? v.plain : format.formatText(v.plain);
        break;
    }
    case SheetCell::Type::Text: {
        const std::string_view raw = row.raw(cell);
        v.kind = CellValue::Kind::Text;
        v.plain = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        v.shown = format.isGeneral() ? v.plain : format.formatText(v.plain);
        break;
    }
    case SheetCell::Type::Boolean: {
        // Only "1" and "true" count as true. Any other text, including "TRUE", gives false.
        const std::string_view raw = trimmed(row.raw(cell));
        const bool on = raw == "1" || raw == "true";
        v.kind = CellValue::Kind::Boolean;
        v.number = on ? 1 : 0;
        v.shown = on ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
        v.plain = on ? QStringLiteral("1") : QStringLiteral("0");
        break;
    }
    case SheetCell::Type::Error: {
        const std::string_view raw = row.raw(cell);
        v.kind = CellValue::Kind::Error;
        v.plain = v.shown = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        break;
    }
    case SheetCell::Type::IsoDate: {
        const std::string_view raw = row.raw(cell);
        const std::optional<double> serial = isoSerial(raw);
        v.plain = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
        if (!serial) {
            v.kind = CellValue::Kind::Text;
            v.shown = v.plain;
            break;
        }
        v.kind = CellValue::Kind::Date;
        v.serial = *serial;
        v.hasSerial = true;
        v.dateStyled = true;
        // Shown by its own date format, else as a date (and time) of the usual Chinese form.
        const bool hasTime = *serial != std::floor(*serial);
        // Uses the cell's own date or duration format when it has one. Otherwise a time alone
        // (serial below 1, such as 0.4375 from "10:30:00") uses built-in 21, a date with a time
        // uses "yyyy/m/d h:mm:ss", and a date alone uses built-in 14.
        const NumberFormat& shownAs = format.isDate() || format.isDuration() ? format
                                      : *serial < 1 ? NumberFormat(NumberFormat::BuiltinCode(21))
                                      : hasTime     ? NumberFormat(QStringLiteral("yyyy/m/d h:mm:ss"))
                                                    : NumberFormat(NumberFormat::BuiltinCode(14));
        // isoSerial already counts from the 1900 base, so the 1904 flag is not applied here.
        v.shown = shownAs.format(*serial, false);
        break;
    }
    }
    return v;
}

// ---- the worksheet handle -----------------------------------------------------------------

void TXLSXWorksheet::ReadRows(const RowHandler& onRow) const {
    // Reading goes through the reader, which owns the archive, the pool and the formats.
    m_reader->readRows(*this, onRow);
}

CellValue TXLSXWorksheet::Value(const SheetRow& row, const SheetCell& cell) const {
    return m_reader->value(row, cell);
}

QString TXLSXWorksheet::CellText(const SheetRow& row, const SheetCell& cell) const {
    return m_reader->value(row, cell).shown;
}

// Collects the shown texts of row 1, with empty strings for columns it lacks. The handler returns
// row.row < 1, which is false for every row, so reading stops after the first delivered row; if
// that row is not row 1, the result is empty.
std::vector<QString> TXLSXWorksheet::FirstRowTexts() const {
    std::vector<QString> out;
    ReadRows([&](const SheetRow& row) {
        if (row.row == 1) {
            for (const SheetCell& cell : row.cells) {
                if (size_t(cell.col) > out.size())
                    out.resize(size_t(cell.col));
                out[size_t(cell.col) - 1] = CellText(row, cell);
            }
        }
        return row.row < 1;
    });
    return out;
}

int TXLSXWorksheet::ReadPermille() const {
    const auto& d = *m_reader->d;
    // Bytes inflated so far against the declared size of the sheet part, in thousandths and capped
    // at 1000. For example, 400 MB of a 1000 MB part gives 400. The result is 0 before any sheet
    // has been read.
    return d.streamSize <= 0 ? 0 : int(std::min<qint64>(1000, d.streamRead * 1000 / d.streamSize));
}

// ---- dumps and helpers ----------------------------------------------------------------------

namespace {

// The cells of a small sheet by row and column, with the used rectangle.
struct SheetDump {
    // Row number to column number to shown text. Only cells that were delivered are present.
    std::map<int, std::map<int, QString>> cells;
    int maxRow = 0, maxCol = 0;
    QString at(int r, int c) const {
        const auto row = cells.find(r);
        if (row == cells.end())
            return QString();
        const auto cell = row->second.find(c);
        return cell == row->second.end() ? QString() : cell->second;
    }
};

// Reads the whole sheet into memory, so it suits only small sheets.
SheetDump dumpOf(const TXLSXWorksheet& sheet) {
    SheetDump dump;
    sheet.ReadRows([&](const SheetRow& row) {
        for (const SheetCell& cell : row.cells) {
            dump.cells[row.row][cell.col] = sheet.CellText(row, cell);
            dump.maxRow = std::max(dump.maxRow, row.row);
            dump.maxCol = std::max(dump.maxCol, cell.col);
        }
        return true;
    });
    return dump;
}

} // namespace

// Appends one line for every position in the used rectangle, empty ones included. Returns an error
// text for a bad index, and an empty string otherwise.
QString TXLSXReader::DisplaySheetData(int SheetIndex, QStringList& Memo) const {
    const TXLSXWorksheet* sheet = GetSheet(SheetIndex);
    if (!sheet)
        return QStringLiteral(u"无效的工作表索引");
    const SheetDump dump = dumpOf(*sheet);
    for (int r = 1; r <= dump.maxRow; ++r)
        for (int c = 1; c <= dump.maxCol; ++c)
            Memo.append(QStringLiteral("[%1,%2]: %3").arg(r).arg(c).arg(dump.at(r, c)));
    return QString();
}

void TXLSXReader::DisplaySheetDataGrid(int SheetIndex, QStringList& Memo) const {
    const TXLSXWorksheet* sheet = GetSheet(SheetIndex);
    if (!sheet) {
        Memo.append(QStringLiteral(u"无效的工作表索引"));
        return;
    }
    const SheetDump dump = dumpOf(*sheet);
    Memo.append(QStringLiteral(u"工作表: %1 (ID: %2)").arg(sheet->FName).arg(sheet->FSheetId));
    Memo.append(QStringLiteral(u"数据范围: 行 1-%1, 列 1-%2").arg(dump.maxRow).arg(dump.maxCol));
    QString header = QStringLiteral(u"行|列");
    for (int c = 1; c <= dump.maxCol; ++c)
        header += QStringLiteral(u"|列") + QString::number(c).leftJustified(3);
    Memo.append(header);
    Memo.append(QString(header.size(), u'-'));
    for (int r = 1; r <= dump.maxRow; ++r) {
        for (int c = 1; c <= dump.maxCol; ++c)
            Memo.append(QStringLiteral("[%1,%2]:").arg(r).arg(c) + dump.at(r, c));
        if (r < dump.maxRow)
            Memo.append(QString());
    }
}

bool TXLSXReader::IsDateFormat(const QString& code) {
    return NumberFormat(code).isDate();
}

int TXLSXReader::ColumnNumber(QStringView reference) {
    // The letters are converted to Latin-1 bytes and columnOf stops at the first non-letter, so
    // "AB12" gives 28.
    return columnOf(reference.toLatin1().toStdString());
}

// Applies the OOXML escape decoding to a UTF-8 copy of the text.
QString TXLSXReader::DecodeCellText(const QString& s) {
    std::string utf8 = s.toStdString();
    DecodeOoxmlEscapes(utf8);
    return QString::fromStdString(utf8);
}

// Gives "yyyy-MM-dd", plus " HH:mm:ss" when there is a time. Seconds are rounded, and a fraction
// that rounds up to 86400 moves to the next day at 00:00:00. For example, 45000.5 gives
// "2023-03-15 12:00:00".
QString TXLSXReader::SerialToDateText(double serial) {
    if (!std::isfinite(serial) || serial < 1 || serial > 2958466)
        return QString();
    double days = std::floor(serial);
    qint64 seconds = qint64(std::llround((serial - days) * 86400.0));
    if (seconds >= 86400) {
        days += 1;
        seconds -= 86400;
    }
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    if (!date.isValid() || date.year() > 9999)
        return QString();
    QString out = date.toString(QStringLiteral("yyyy-MM-dd"));
    if (seconds > 0)
        out += u' ' + QTime(0, 0).addSecs(int(seconds)).toString(QStringLiteral("HH:mm:ss"));
    return out;
}

} // namespace tess::importing
