/*
 * Loads two texts, has the external diff compare them, and merges the result into one text that
 * can be saved. A file is opened first and then read in steps into one growing buffer, with an
 * index of line starts built along the way. The output of diff is collected through a pipe and
 * parsed into hunks, whose zero-based line positions refer to those indexes. The merge walks the
 * hunks in order and copies whole line ranges from either buffer. Separate estimates of memory and
 * text size let a caller turn down files that are too large.
 */
#include "diff_model.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

namespace {

// Such a side counts as a file without lines: DtOpenFile opens nothing for it and DtStartDiff
// passes /dev/null, since diff itself would take "-" as standard input.
bool isEmptySide(const std::string &path) { return path.empty() || path == "-"; }

// Reads the decimal number at P, advancing P; -1 when there is none.
long readNumber(const char *&p)
{
    // strtol would also accept leading blanks and a sign, which have no place in a diff command.
    if (*p < '0' || *p > '9')
        return -1;
    char *end = nullptr;
    long n = strtol(p, &end, 10);
    p = end;
    return n;
}

// Reads "N" or "N,M" at P into FIRST and LAST.
bool readRange(const char *&p, long &first, long &last)
{
    first = readNumber(p);
    if (first < 0)
        return false;
    last = first;
    if (*p == ',') {
        ++p;
        // A missing number after the comma comes back as -1 and fails the next test, as does a
        // range that runs backwards.
        last = readNumber(p);
        if (last < first)
            return false;
    }
    return true;
}

} // namespace

// Releases the buffer and descriptor held so far, then takes over those of OTHER. OTHER is left
// without either, so its destructor frees nothing twice, and with the single line start 0 of an
// empty file.
DtFile &DtFile::operator=(DtFile &&other) noexcept
{
    if (this != &other) {
        free(data);
        if (fd >= 0)
            close(fd);
        data = other.data;
        size = other.size;
        room = other.room;
        starts = std::move(other.starts);
        fd = other.fd;
        expected = other.expected;
        other.data = nullptr;
        other.size = other.room = 0;
        other.starts.assign(1, 0);
        other.fd = -1;
    }
    return *this;
}

DtFile::~DtFile()
{
    free(data);
    if (fd >= 0)
        close(fd);
}

// Prepares FILE without reading any content; DtReadSome does that. The buffer starts as an empty
// NUL-terminated string, so DATA can be used even for an empty side.
bool DtOpenFile(const std::string &path, DtFile &file, std::string &err)
{
    file = DtFile();
    file.data = static_cast<char *>(malloc(1));
    if (!file.data) {
        err = strerror(ENOMEM);
        return false;
    }
    file.data[0] = '\0';
    if (isEmptySide(path))
        return true;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (fd < 0 || fstat(fd, &st) < 0) {
        // The message is taken before close, which may change errno.
        err = strerror(errno);
        if (fd >= 0)
            close(fd);
        return false;
    }
    file.fd = fd;
    // Only a regular file has a size worth reserving for; with 0, for a pipe or device, the buffer
    // grows as data arrives.
    file.expected = S_ISREG(st.st_mode) ? st.st_size : 0;
    return true;
}

namespace {

// Makes room in FILE for at least NEED more bytes and the final NUL.
bool makeRoom(DtFile &file, size_t need)
{
    if (file.size + need + 1 <= file.room)
        return true;
    // Reserving the expected size at once spares a regular file repeated copying while it loads.
    // Beyond that the room at least doubles, which keeps the number of reallocations small.
    size_t room = std::max(file.size + need + 1, static_cast<size_t>(file.expected) + 1);
    if (room < file.room * 2)
        room = file.room * 2;
    char *data = static_cast<char *>(realloc(file.data, room));
    if (!data)
        return false;
    file.data = data;
    file.room = room;
    return true;
}

} // namespace

// Returns 1 when there may be more to read, 0 at the end of the file and -1 on failure with ERR
// set. MAX is a threshold checked between reads, not an exact cap: with 1.5 MB the chunk is 1 MB,
// so two full reads bring in 2 MB.
int DtReadSome(DtFile &file, size_t max, std::string &err)
{
    if (file.fd < 0)
        return 0;
    size_t chunk = std::min<size_t>(max ? max : 1, 1 << 20);
    size_t done = 0;
    while (done < max) {
        if (!makeRoom(file, chunk)) {
            err = strerror(ENOMEM);
            return -1;
        }
        ssize_t n = read(file.fd, file.data + file.size, chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = strerror(errno);
            return -1;
        }
        if (n == 0) {
            // Closing here makes later calls return 0 straight away. The index needs an end for
            // the last line too: "a\nbc" has starts 0 and 2 and gets 4 added, while "a\n" already
            // ends with 2.
            close(file.fd);
            file.fd = -1;
            if (file.starts.back() < file.size)
                file.starts.push_back(file.size); // the last line, with no line end
            return 0;
        }
        const char *from = file.data + file.size, *end = from + n;
        while (const char *nl = static_cast<const char *>(memchr(from, '\n', end - from))) {
            // Offsets are stored, not pointers, because a later realloc may move the buffer.
            file.starts.push_back(nl + 1 - file.data);
            from = nl + 1;
        }
        file.size += static_cast<size_t>(n);
        file.data[file.size] = '\0';
        done += static_cast<size_t>(n);
    }
    return 1;
}

bool DtReadLines(const std::string &path, DtFile &file, std::string &err)
{
    if (!DtOpenFile(path, file, err))
        return false;
    int more;
    // With SIZE_MAX as threshold a call runs on to the end of the file or an error.
    while ((more = DtReadSome(file, SIZE_MAX, err)) > 0) {
    }
    return more == 0;
}

uint64_t DtMemoryNeed(uint64_t leftBytes, uint64_t rightBytes, uint64_t lines)
{
    // Here: the text once as read, the start of each line, and the text
    // in the text widgets, which hold a character in 4 bytes where the
    // locale has characters of more than one byte (measured). The diff
    // child: the text once and about 40 bytes a line for its tables
    // (measured on short and long lines).
    uint64_t bytes = leftBytes + rightBytes;
    uint64_t shown = DtTextCharSize() * bytes;
    // With 4-byte characters this comes to 6 bytes per byte of text and 48 per line: 100,000,000
    // bytes in 2,000,000 lines need 696,000,000.
    return bytes + 8 * lines + shown + bytes + 40 * lines;
}

namespace {

// Reads SIZE as bytes, or a number followed by K, M or G; 0 when it is
// not such a text.
uint64_t parseSize(const char *text)
{
    if (!text || *text < '0' || *text > '9')
        return 0;
    char *end = nullptr;
    unsigned long long n = strtoull(text, &end, 10);
    int shift = 0;
    switch (*end) {
    case 'K': case 'k': shift = 10, ++end; break;
    case 'M': case 'm': shift = 20, ++end; break;
    case 'G': case 'g': shift = 30, ++end; break;
    default: break;
    }
    // Anything after the suffix, as in "64GB", or a value that the shift would overflow gives 0,
    // which DtMemoryLimit ignores. "1536M" gives 1610612736.
    if (*end || n > (UINT64_MAX >> shift))
        return 0;
    return static_cast<uint64_t>(n) << shift;
}

// SIZE in words: "1.5 GB", "300 MB", "12 KB" or "17 bytes".
std::string sizeText(uint64_t size)
{
    static const struct {
        uint64_t unit;
        const char *name;
    } units[] = {{1ull << 30, "GB"}, {1ull << 20, "MB"}, {1ull << 10, "KB"}};
    char buf[64];
    for (const auto &u : units)
        if (size >= u.unit) {
            snprintf(buf, sizeof buf, "%.1f %s", static_cast<double>(size) / static_cast<double>(u.unit), u.name);
            return buf;
        }
    snprintf(buf, sizeof buf, "%llu bytes", static_cast<unsigned long long>(size));
    return buf;
}

} // namespace

// Returns the smallest of the limits found and puts its name in WHAT for the refusal text. Zero
// values are passed over; if nothing limits, the result is UINT64_MAX and WHAT is empty.
uint64_t DtMemoryLimit(std::string &what, const char *meminfo)
{
    uint64_t limit = UINT64_MAX;
    what.clear();
    auto consider = [&](uint64_t value, const char *name) {
        if (value && value < limit) {
            limit = value;
            what = name;
        }
    };
    static const struct {
        int resource;
        const char *name;
    } limits[] = {{RLIMIT_AS, "the address space limit"}, {RLIMIT_DATA, "the data size limit"}};
    for (const auto &l : limits) {
        struct rlimit r;
        if (getrlimit(l.resource, &r) == 0 && r.rlim_cur != RLIM_INFINITY)
            consider(r.rlim_cur, l.name);
    }
    if (FILE *f = fopen(meminfo, "re")) {
        char line[256];
        unsigned long long kb;
        while (fgets(line, sizeof line, f))
            if (sscanf(line, "MemAvailable: %llu kB", &kb) == 1)
                consider(kb * 1024, "the memory available");
        fclose(f);
    }
    consider(parseSize(getenv("TARVEL_DIFF_MEMORY_LIMIT")), "TARVEL_DIFF_MEMORY_LIMIT");
    return limit;
}

uint64_t DtTextLimit(unsigned charSize)
{
    const uint64_t room = 1 << 20;
    // Keeps the text's size in bytes below the 32-bit signed maximum with 1 MB to spare: for
    // 4-byte characters 536870911 - 1048576 = 535822335 characters. A size of 0 is taken as 1 to
    // avoid dividing by zero.
    return (uint64_t)INT32_MAX / std::max(charSize, 1u) - room;
}

// MB_CUR_MAX follows the current locale, so the program must have set its locale before this is
// asked.
unsigned DtTextCharSize() { return MB_CUR_MAX > 1 ? (unsigned)sizeof(wchar_t) : 1; }

std::string DtTextRefusal(const std::string &path, uint64_t bytes, uint64_t limit)
{
    // An empty result means the file may be shown; a size equal to the limit still passes.
    if (bytes <= limit)
        return "";
    return "The file is too large to show:\n" + path + " (" + sizeText(bytes) +
           ") is more than a text window can hold (" + sizeText(limit) + ").";
}

std::string DtMemoryRefusal(const std::string &left, uint64_t leftBytes, const std::string &right,
                            uint64_t rightBytes, uint64_t lines, uint64_t limit, const std::string &what)
{
    // LIMIT and WHAT are meant to come from DtMemoryLimit; as in DtTextRefusal, an empty result
    // means go ahead.
    uint64_t need = DtMemoryNeed(leftBytes, rightBytes, lines);
    if (need <= limit)
        return "";
    return "The files are too large to compare:\n" + left + " (" + sizeText(leftBytes) + ") and " + right + " (" +
           sizeText(rightBytes) + ")\nneed about " + sizeText(need) + " of memory, more than " + what + " (" +
           sizeText(limit) + ").";
}

bool DtParseNormalDiff(const std::string &output, std::vector<DtHunk> &hunks)
{
    hunks.clear();
    size_t start = 0;
    while (start < output.size()) {
        size_t nl = output.find('\n', start);
        std::string line = output.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? output.size() : nl + 1;
        // The changed lines themselves, the separator and the note about a missing final newline
        // are skipped; the command lines alone carry the positions.
        if (line.empty() || line[0] == '<' || line[0] == '>' || line[0] == '\\' || line.rfind("---", 0) == 0)
            continue;
        const char *p = line.c_str();
        long l1, l2, r1, r2;
        if (!readRange(p, l1, l2))
            return false;
        char kind = *p++;
        if (!readRange(p, r1, r2) || *p)
            return false;
        DtHunk h;
        switch (kind) {
        case 'a': // after left line l1 come right lines r1..r2
            h.leftStart = static_cast<int>(l1);
            h.rightStart = static_cast<int>(r1 - 1);
            h.rightCount = static_cast<int>(r2 - r1 + 1);
            break;
        // "3,4d2" gives leftStart 2, leftCount 2 and rightStart 2.
        case 'd': // left lines l1..l2 are missing after right line r1
            h.leftStart = static_cast<int>(l1 - 1);
            h.leftCount = static_cast<int>(l2 - l1 + 1);
            h.rightStart = static_cast<int>(r1);
            break;
        case 'c':
            h.leftStart = static_cast<int>(l1 - 1);
            h.leftCount = static_cast<int>(l2 - l1 + 1);
            h.rightStart = static_cast<int>(r1 - 1);
            h.rightCount = static_cast<int>(r2 - r1 + 1);
            break;
        default:
            return false;
        }
        if (h.leftStart < 0 || h.rightStart < 0)
            return false;
        hunks.push_back(h);
    }
    return true;
}

// On success the caller owns the read end in OUT and must reap the returned process, which
// DtFinishDiff does.
pid_t DtStartDiff(const std::string &left, const std::string &right, int *out, std::string &err)
{
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) < 0) {
        err = strerror(errno);
        return -1;
    }
    std::string l = isEmptySide(left) ? "/dev/null" : left;
    std::string r = isEmptySide(right) ? "/dev/null" : right;
    pid_t pid = fork();
    if (pid < 0) {
        err = strerror(errno);
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        // dup2 clears the close-on-exec flag on the copy, so standard output survives the exec
        // while both original pipe ends are closed by it.
        dup2(fds[1], 1);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        // -a makes diff list line changes even for files it takes for binary, and -- keeps a name
        // that begins with a dash from being read as an option.
        execlp("diff", "diff", "-a", "--", l.c_str(), r.c_str(), static_cast<char *>(nullptr));
        fprintf(stderr, "diff: %s\n", strerror(errno));
        _exit(127);
    }
    // While the parent held this end open, reading the pipe would never come to an end of file.
    close(fds[1]);
    *out = fds[0];
    return pid;
}

// Call this after the pipe has been read to its end: a diff blocked on a full pipe does not exit,
// and waitpid would wait for it forever.
bool DtFinishDiff(pid_t pid, const std::string &output, std::vector<DtHunk> &hunks, std::string &err)
{
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // diff exits with 0 for equal files and 1 for different ones; higher values mean trouble, with
    // 127 coming from the failed exec in DtStartDiff.
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        err = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "diff is not installed"
                                                              : "diff could not compare the files";
        return false;
    }
    if (!DtParseNormalDiff(output, hunks)) {
        err = "diff gave output that could not be read";
        return false;
    }
    return true;
}

bool DtRunDiff(const std::string &left, const std::string &right, std::vector<DtHunk> &hunks,
               std::string &err)
{
    int out = -1;
    pid_t pid = DtStartDiff(left, right, &out, err);
    if (pid < 0)
        return false;
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(out, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(out);
    return DtFinishDiff(pid, text, hunks, err);
}

// The left file is the base and NEXT is the first left line not yet dealt with. The hunks must be
// in ascending order without overlap, as diff gives them, because the distance from NEXT to a hunk
// is unsigned.
std::string DtMerge(const DtFile &left, const DtFile &right, const std::vector<DtHunk> &hunks)
{
    std::string out;
    size_t next = 0;
    auto take = [&out](const DtFile &file, size_t from, size_t count) {
        // Clamping to the line count keeps the index into STARTS valid. Neighbouring lines lie
        // together in the buffer, so a whole range is one append.
        size_t to = std::min(from + count, file.lines());
        if (from < to)
            out.append(file.data + file.starts[from], file.starts[to] - file.starts[from]);
    };
    for (const DtHunk &h : hunks) {
        take(left, next, h.leftStart - next);
        if (h.choice == DT_LEFT || h.choice == DT_BOTH)
            take(left, h.leftStart, h.leftCount);
        if (h.choice == DT_RIGHT || h.choice == DT_BOTH) {
            // A side without a final newline would run into what follows.
            if (h.choice == DT_BOTH && !out.empty() && out.back() != '\n' && h.rightCount)
                out += '\n';
            take(right, h.rightStart, h.rightCount);
        }
        // The hunk's left lines are passed whatever the choice was, so lines not chosen are
        // dropped from the result.
        next = h.leftStart + h.leftCount;
    }
    if (next < left.lines())
        take(left, next, left.lines() - next);
    return out;
}

bool DtWriteFile(const std::string &path, const std::string &text, std::string &err)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    // The temporary file sits in the target's own directory because rename can't cross file
    // systems. "notes" gives ".", and "/notes" gives "/".
    std::string tmpl = dir + "/.tarvel_diff.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        err = strerror(errno);
        return false;
    }
    struct stat st;
    // mkstemp creates the file readable by its owner alone, so the mode of the file to be replaced
    // is copied, or 0644 set for a new one.
    if (stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0644);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(name.data());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    // The data has to reach the disk before the rename, or a crash could leave the new name on an
    // incomplete file. The descriptor is closed even when fsync fails, and the earlier error is
    // the one reported.
    int synced = fsync(fd) < 0 ? errno : 0;
    int closed = close(fd) < 0 ? errno : 0;
    if (synced || closed) {
        err = strerror(synced ? synced : closed);
        unlink(name.data());
        return false;
    }
    // Up to this step the old file is untouched, so each failure before it just removes the
    // temporary one.
    if (rename(name.data(), path.c_str()) < 0) {
        err = strerror(errno);
        unlink(name.data());
        return false;
    }
    return true;
}
