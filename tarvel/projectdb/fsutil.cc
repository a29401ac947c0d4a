// File-system utilities: copying, directory walks, paths, commands.
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <set>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

// ---- descriptors and files -------------------------------------------------

static ssize_t copyFd(PdbProject *p, int destination, int source, bool poll)
{
    char block[8192];
    ssize_t total = 0;
    for (;;) {
        // Both descriptors are used from their current offsets, and a signal that interrupts the
        // read just repeats it. After -1, blocks written earlier remain in destination, so the
        // caller has to treat it as partial.
        ssize_t n = read(source, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return -1; // a read error must not look like a short file
        }
        if (n == 0)
            return total;
        if (poll)
            PdbPoll(p);
        // write may take fewer bytes than offered, so the rest is offered again: if 5000 of 8192
        // are taken, the next call starts at block + 5000 with 3192 left.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = write(destination, block + done, n - done);
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                return -1;
            }
            done += w;
        }
        total += n;
    }
}

// No project is needed here, since copyFd uses p only when poll is set.
ssize_t PdbCopyFd(int destination, int source)
{
    return copyFd(nullptr, destination, source, false);
}

ssize_t PdbCopyFdWithProgress(PdbProject *p, int destination, int source)
{
    return copyFd(p, destination, source, true);
}

// Creates the directories of the first `components` parts of path (all when
// -1); 0 or -1.
static int makeDirsOf(const char *path, bool includeLast)
{
    if (!path || path[0] != '/')
        return -1;
    std::string copy(path, strnlen(path, PDB_PATH_MAX - 1));
    if (!includeLast) {
        // The last part is cut off so that a file name is not made into a directory: "/a/b/f"
        // leaves "/a/b". For "/f" nothing is left and the loop below does not run.
        size_t slash = copy.rfind('/');
        copy.resize(slash);
    }
    std::string built;
    size_t pos = 0;
    while (pos < copy.size()) {
        // The search starts one past pos because pos stands on a slash. For "/a/b" the prefixes
        // tried are "/a" and then "/a/b", parents first, as mkdir needs.
        size_t next = copy.find('/', pos + 1);
        if (next == std::string::npos)
            next = copy.size();
        built.append(copy, pos, next - pos);
        pos = next;
        if (built == "/")
            continue;
        struct stat st;
        // stat follows links, so a link to a directory is accepted as a path component.
        if (stat(built.c_str(), &st) != 0) {
            // EEXIST is tolerated because another process may create the directory between the
            // stat and the mkdir.
            if (mkdir(built.c_str(), 0775) != 0 && errno != EEXIST)
                return -1;
        } else if (!S_ISDIR(st.st_mode)) {
            errno = ENOTDIR;
            return -1;
        }
    }
    return 0;
}

int PdbMakeDirs(const char *path)
{
    return makeDirsOf(path, true);
}

// Returns a read-write descriptor that the caller must close, or -1. Missing parent directories
// are made first, and an existing file is emptied.
int PdbCreateFile(const char *path)
{
    if (!path || path[0] != '/' || makeDirsOf(path, false) != 0)
        return -1;
    return open(path, O_RDWR | O_CREAT | O_TRUNC, 0664);
}

// ---- walks -----------------------------------------------------------------

namespace {

using Ancestors = std::vector<std::pair<dev_t, ino_t>>;

// Device and inode together identify a directory whatever path led to it, so a loop is noticed
// even though the path text differs on each round.
bool onAncestors(const Ancestors &a, const struct stat &st)
{
    for (auto &e : a)
        if (e.first == st.st_dev && e.second == st.st_ino)
            return true;
    return false;
}

// Entry names of a directory, "." and ".." left out; false when it cannot
// be opened. Reading the names first keeps no descriptor open while the
// walk descends, however deep the tree is.
bool readEntries(const char *path, std::vector<std::string> &names)
{
    DIR *d = opendir(path);
    if (!d)
        return false;
    while (struct dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") != 0 && strcmp(e->d_name, "..") != 0)
            names.emplace_back(e->d_name);
    closedir(d);
    return true;
}

// Opens a walk of path: its entry names, the directory pushed on the
// ancestors. -1 when it cannot be read, 0 when it is being walked above
// already (a loop through links is entered once), 1 to go on.
int enterDirectory(const char *path, Ancestors &anc, std::vector<std::string> &names)
{
    struct stat self;
    if (stat(path, &self) != 0)
        return -1;
    if (onAncestors(anc, self))
        return 0;
    if (!readEntries(path, names))
        return -1;
    // The push comes last, so a result of 0 or -1 leaves the ancestors untouched. The walkers rely
    // on this: they pop just once, and only after a result of 1.
    anc.emplace_back(self.st_dev, self.st_ino);
    return 1;
}

// Reports entries to cb, a directory after its contents. With depth 1 or less only the direct
// entries are reported. cb has no way to stop the walk, and anc is back to its former length on
// return.
int walkDirectory(const char *path, PdbDirProc cb, void *closure, int depth, bool follow, Ancestors &anc)
{
    std::vector<std::string> names;
    if (int r = enterDirectory(path, anc, names); r <= 0)
        return r;
    for (auto &name : names) {
        std::string entry = std::string(path) + "/" + name;
        if (entry.size() >= PDB_PATH_MAX)
            continue;
        struct stat st;
        // With follow, stat describes what a link points to, and a dangling link fails here and is
        // skipped. Without it, lstat sees the link itself, which the next test drops.
        if (follow ? stat(entry.c_str(), &st) != 0 : lstat(entry.c_str(), &st) != 0)
            continue;
        if (!follow && S_ISLNK(st.st_mode))
            continue;
        // The result is ignored on purpose of the loop going on: a subdirectory that cannot be
        // read, or that closes a loop, loses its contents but is still reported to cb.
        if (S_ISDIR(st.st_mode) && depth > 1)
            walkDirectory(entry.c_str(), cb, closure, depth - 1, follow, anc);
        cb(entry.c_str(), closure, &st);
    }
    anc.pop_back();
    return 0;
}

// Like walkDirectory, but a nonzero answer from cb ends the whole walk and is returned. Links are
// reported as links and not entered. An unreadable subdirectory also ends the walk, with -1, so a
// caller cannot tell that from a callback answering -1.
int walkTree(const char *path, PdbTreeProc cb, void *closure, int depth, int order, Ancestors &anc)
{
    std::vector<std::string> names;
    if (int r = enterDirectory(path, anc, names); r <= 0)
        return r;
    int answer = 0;
    for (auto &name : names) {
        std::string entry = std::string(path) + "/" + name;
        struct stat st;
        // The names were read before the callbacks ran, so an entry may be gone by now; it is then
        // skipped rather than treated as an error.
        if (entry.size() >= PDB_PATH_MAX || lstat(entry.c_str(), &st) != 0)
            continue;
        if (S_ISDIR(st.st_mode) && depth > 1) {
            // Order 0 reports a directory before its contents, which copying needs so that the
            // target directory exists. Order 1 reports it afterwards, which removal needs so that
            // it is empty. With another value, directories that are entered are not reported.
            if (order == 0 && (answer = cb(entry.c_str(), closure, &st)) != 0)
                break;
            if ((answer = walkTree(entry.c_str(), cb, closure, depth - 1, order, anc)) != 0)
                break;
            if (order == 1 && (answer = cb(entry.c_str(), closure, &st)) != 0)
                break;
        } else if ((answer = cb(entry.c_str(), closure, &st)) != 0) {
            break;
        }
    }
    // The breaks above also arrive here, so the push made by enterDirectory is undone on early
    // ends as well.
    anc.pop_back();
    return answer;
}

} // namespace

int PdbWalkDirectory(const char *path, PdbDirProc callback, void *closure, int depth, int follow)
{
    Ancestors anc;
    return walkDirectory(path, callback, closure, depth, follow != 0, anc);
}

int PdbWalkTree(const char *path, PdbTreeProc callback, void *closure, int level, int depth, int order,
                void *ancestors)
{
    (void)level;
    // A given ancestors pointer must point to an Ancestors list. It lets a nested walk recognise
    // directories that an outer walk is still inside.
    if (ancestors)
        return walkTree(path, callback, closure, depth, order, *static_cast<Ancestors *>(ancestors));
    Ancestors anc;
    return walkTree(path, callback, closure, depth, order, anc);
}

// ---- paths -----------------------------------------------------------------

static char normalizeBuffer[PDB_PATH_MAX];

// Works on the text alone, without looking at the file system. The result is in a static buffer
// that the next call overwrites, so it must be copied to be kept. Null, relative and overlong
// paths give null.
const char *PdbNormalizePath(const char *path)
{
    size_t length = path ? strlen(path) : 0;
    if (!path || path[0] != '/' || length > 4093)
        return nullptr;
    // Built aside: path may be the last result.
    char out[PDB_PATH_MAX];
    size_t used = 0;
    for (size_t at = 0; at < length;) {
        size_t end = at;
        while (end < length && path[end] != '/')
            end++;
        std::string_view part(path + at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            // Steps back over the last part and its slash: with "/a/b" in out, ".." leaves "/a".
            // At the root used is 0 and the loop does nothing, so "/../x" becomes "/x".
            while (used > 0 && out[--used] != '/') {
            }
            continue;
        }
        out[used++] = '/';
        memcpy(out + used, part.data(), part.size());
        used += part.size();
    }
    // Parts are stored with a leading slash and no trailing one, so the root comes out empty and
    // gets its slash here.
    if (used == 0)
        out[used++] = '/';
    out[used] = '\0';
    memcpy(normalizeBuffer, out, used + 1);
    return normalizeBuffer;
}

static int copyIfFits(const char *text, char *buffer, size_t size)
{
    size_t len = strlen(text);
    if (len >= size)
        return -1;
    memcpy(buffer, text, len + 1);
    return 0;
}

// Writes path relative to base, using at most `up` steps of "../"; if more are needed, or up is 0,
// path is copied unchanged. Returns -1 when the result does not fit.
int PdbRelativePath(const char *base, int up, const char *path, char *buffer, size_t size)
{
    if (path[0] != '/' || up == 0)
        return copyIfFits(path, buffer, size);
    std::string b = base;
    // The closing slash makes the prefix test respect whole names: base "/a/b" must not match
    // "/a/bc".
    if (b.empty() || b.back() != '/')
        b += '/';
    if (strncmp(path, b.c_str(), b.size()) == 0)
        return copyIfFits(path + b.size(), buffer, size);
    size_t common = 0; // index of the last '/' both share before they differ
    for (size_t i = 0; i < b.size() && path[i] && path[i] == b[i]; i++)
        if (b[i] == '/')
            common = i;
    int n = 0;
    // Counts the directories of base below the shared part. For base "/a/b" and path "/a/c/x",
    // common is 2 and only "b/" remains, so n is 1 and the result is "../c/x".
    for (size_t i = common + 1; i < b.size(); i++)
        if (b[i] == '/')
            n++;
    if (n > up)
        return copyIfFits(path, buffer, size);
    std::string out;
    for (int i = 0; i < n; i++)
        out += "../";
    out += path + common + 1;
    if (size <= out.size() + 1)
        return -1;
    memcpy(buffer, out.c_str(), out.size() + 1);
    return 0;
}

// Collects the standard output of a shell command in *out, which the caller frees. The return
// value is the wait status from pclose, not a plain exit code, or -1 when popen fails; *out is set
// to an empty string in that case.
int PdbReadCommand(const char *command, char **out)
{
    FILE *pipe = popen(command, "r");
    if (!pipe) {
        *out = strdup("");
        return -1;
    }
    int fd = fileno(pipe);
    size_t cap = 8192, len = 0;
    char *buf = static_cast<char *>(malloc(cap));
    for (;;) {
        // Grows the buffer before it is nearly full: with 8192 bytes this first happens once 7374
        // are used.
        if (cap - len <= 818) {
            char *grown = static_cast<char *>(realloc(buf, cap + 8192));
            if (!grown)
                break;
            buf = grown;
            cap += 8192;
        }
        // One byte is held back from the read so that the terminator fits after the loop.
        ssize_t n = read(fd, buf + len, cap - len - 1);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n <= 0)
            break;
        len += n;
    }
    buf[len] = '\0';
    *out = buf;
    return pclose(pipe);
}

static char expandEnvBuffer[PDB_PATH_MAX];

// Replaces a leading "~/" and variables written $X, $(X) or ${X}. Unset variables vanish from the
// text, as does a '$' with no name after it. The result is in a static buffer that the next call
// overwrites.
const char *PdbExpandEnv(const char *text)
{
    std::string out;
    const char *s = text ? text : "";
    if (s[0] == '~' && s[1] == '/') {
        const char *home = getenv("HOME");
        if (home) {
            out = home;
            s++; // keep the '/'
        }
    }
    while (*s) {
        if (*s != '$') {
            out += *s++;
            continue;
        }
        s++;
        char open = 0;
        if (*s == '(' || *s == '{')
            open = *s++;
        const char *start = s;
        while (*s == '_' || (*s >= 'a' && *s <= 'z') || (*s >= 'A' && *s <= 'Z') || (*s >= '0' && *s <= '9'))
            s++;
        std::string name(start, s - start);
        if (open && (*s == ')' || *s == '}'))
            s++;
        if (!name.empty())
            if (const char *v = getenv(name.c_str()))
                out += v;
        // Text beyond the buffer would be cut anyway, so expansion stops early.
        if (out.size() >= PDB_PATH_MAX)
            break;
    }
    // The result lives in a fixed buffer: longer texts are cut.
    size_t n = out.size() < PDB_PATH_MAX - 1 ? out.size() : PDB_PATH_MAX - 1;
    memcpy(expandEnvBuffer, out.data(), n);
    expandEnvBuffer[n] = '\0';
    return expandEnvBuffer;
}

// The entry is looked up with lstat rather than by listing the directory:
// the answer is the same (an entry of exactly that name), it costs one
// call however large the directory is, and it is never stale.
int PdbCanonicalFile(char *path)
{
    // Rewrites path in place on success and leaves it alone on failure. "f" becomes "./f", and
    // "/a/../b/f" becomes "/b/f". Only the directory part is normalized, and only when absolute.
    std::string p = path;
    size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "." : p.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
    if (dir[0] == '/') {
        if (const char *n = PdbNormalizePath(dir.c_str()))
            dir = n;
    }
    if (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    // These name a directory rather than an entry in one; a path ending in a slash has an empty
    // name and is refused too.
    if (name.empty() || name == "." || name == "..")
        return -1;
    std::string result = dir + (dir == "/" ? "" : "/") + name;
    struct stat st;
    // The caller's buffer holds a path (PDB_PATH_MAX); a relative name
    // grows by its "./", so a result that would not fit is refused.
    if (result.size() >= PDB_PATH_MAX || lstat(result.c_str(), &st) != 0)
        return -1;
    memcpy(path, result.c_str(), result.size() + 1);
    return 0;
}

// ---- copying, moving and removing trees ------------------------------------

// Copies in to out and closes both; a failed close of out counts as a
// failed copy. The bytes or -1, with the error number in *err.
static ssize_t copyAndClose(PdbProject *p, int out, int in, int *err)
{
    ssize_t n = PdbCopyFdWithProgress(p, out, in);
    *err = errno;
    // The error number was saved first because close may change errno.
    close(in);
    // Some file systems report a delayed write error only at close, so this result decides whether
    // the data counts as written.
    if (close(out) != 0 && n >= 0) {
        *err = errno;
        n = -1;
    }
    return n;
}

// Mode 1 makes a symbolic link and returns 0, mode 2 removes the source after a complete copy, and
// other modes just copy. Returns the byte count or -1. A source that could not be removed does not
// make the result negative.
ssize_t PdbCopyFile(PdbProject *p, const char *destination, const char *source, int mode)
{
    if (mode == 1)
        return symlink(source, destination);
    int in = open(source, O_RDONLY);
    if (in < 0)
        return -1;
    int out = PdbCreateFile(destination);
    if (out < 0) {
        int e = errno;
        close(in);
        errno = e;
        return -1;
    }
    int e = 0;
    ssize_t n = copyAndClose(p, out, in, &e);
    if (n >= 0 && mode == 2 && unlink(source) != 0)
        e = errno; // the copy stands; the source could not go
    errno = e;
    return n;
}

namespace {

std::string format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
std::string format(const char *fmt, ...)
{
    char buf[2 * PDB_PATH_MAX + 256];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    return buf;
}

// State of one tree copy, move or removal, passed as closure to the walk callbacks. Each kind of
// question has its own remembered answer, so "yes to all" for failed copies does not also allow
// overwriting.
struct TreeCopy {
    PdbProject *project;
    std::string destination, source;
    int mode = 0;
    int overwriteAnswer = -1; // remembered 3 or 4
    int copyFailAnswer = -1;  // remembered 3
    int createFailAnswer = -1;
    int removeFailAnswer = -1;
    bool failed = false;
    std::set<std::string> copied; // source entries that were copied
};

const int kCancel = 1;

// Asks whether to go on after a failure; remembers 3 and 4 in *remembered.
// True to continue.
bool continueAfter(TreeCopy *c, int *remembered, const std::string &question)
{
    // Set even if the user goes on, so the operation finishes its work but still reports -1.
    c->failed = true;
    if (*remembered == PDB_ANSWER_YES_ALL)
        return true;
    if (*remembered == PDB_ANSWER_NO_ALL)
        return false;
    int a = PdbAskQuestion(c->project, question.c_str(), PDB_ASK_YES_NO);
    if (a == PDB_ANSWER_YES_ALL || a == PDB_ANSWER_NO_ALL)
        *remembered = a;
    return a == PDB_ANSWER_YES || a == PDB_ANSWER_YES_ALL;
}

int copyEntry(const char *path, void *closure, const struct stat *st)
{
    TreeCopy *c = static_cast<TreeCopy *>(closure);
    PdbPoll(c->project);
    // The walk builds paths as source, a slash and the rest, so skipping that prefix gives the
    // relative part: with source "/s" and destination "/d", "/s/a/b" maps to "/d/a/b". This
    // depends on source having lost its trailing slashes.
    std::string target = c->destination + "/" + (path + c->source.size() + 1);
    struct stat existing;
    if (lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode) && S_ISDIR(st->st_mode)) {
            c->copied.insert(path); // merge into the directory that is there
            return 0;
        }
        int a = c->overwriteAnswer;
        if (a < 0) {
            a = PdbAskQuestion(c->project, format("^b'%s'^b exists, overwrite?", target.c_str()).c_str(),
                               PDB_ASK_THREE);
            if (a == PDB_ANSWER_YES_ALL || a == PDB_ANSWER_NO_ALL)
                c->overwriteAnswer = a;
        }
        if (a == PDB_ANSWER_NO || a == PDB_ANSWER_NO_ALL)
            return 0; // skipped: never removed from the source
        if (a != PDB_ANSWER_YES && a != PDB_ANSWER_YES_ALL)
            return kCancel;
        // Removing the old entry first means that a link at the target is replaced instead of the
        // copy being written through it.
        unlink(target.c_str());
    }
    if (S_ISREG(st->st_mode)) {
        if (PdbCopyFile(c->project, target.c_str(), path, 0) < 0) {
            std::string q = format("Can't copy '^b%s^b'(%s), continue?", target.c_str(), strerror(errno));
            return continueAfter(c, &c->copyFailAnswer, q) ? 0 : kCancel;
        }
        // PdbCreateFile creates with 0664 at most, so the source's permission bits are set
        // afterwards; unlike creation modes, chmod is not reduced by the umask.
        chmod(target.c_str(), st->st_mode & 07777);
        c->copied.insert(path);
        return 0;
    }
    int r;
    if (S_ISDIR(st->st_mode)) {
        r = mkdir(target.c_str(), st->st_mode & 07777);
    } else if (S_ISLNK(st->st_mode)) {
        char link[8190];
        ssize_t n = readlink(path, link, sizeof link);
        // readlink adds no terminator and cuts silently. A completely filled buffer may be a cut
        // link and leaves no room for the terminator, so it counts as too long.
        if (n < 0 || n >= (ssize_t)sizeof link) {
            if (n >= 0)
                errno = ENAMETOOLONG;
            r = -1;
        } else {
            link[n] = '\0';
            r = symlink(link, target.c_str());
        }
    } else {
        // Recreates the remaining kinds, such as FIFOs and device nodes, from the source's type
        // and device number.
        r = mknod(target.c_str(), st->st_mode, st->st_rdev);
    }
    if (r != 0) {
        std::string q = format("Can't create ^b'%s'^b(%s), continue?", target.c_str(), strerror(errno));
        return continueAfter(c, &c->createFailAnswer, q) ? 0 : kCancel;
    }
    c->copied.insert(path);
    return 0;
}

// Removal walk entry: with a copy record, only what was copied goes.
int removeEntry(const char *path, void *closure, const struct stat *st)
{
    TreeCopy *c = static_cast<TreeCopy *>(closure);
    PdbPoll(c->project);
    bool moving = c->mode == 2;
    // In a move, entries that were skipped or failed to copy are missing from the record, and
    // deleting them would lose the only copy.
    if (moving && !c->copied.count(path))
        return 0;
    int r = S_ISDIR(st->st_mode) ? rmdir(path) : unlink(path);
    if (r == 0)
        return 0;
    if (moving && S_ISDIR(st->st_mode) && (errno == ENOTEMPTY || errno == EEXIST))
        return 0; // it still holds entries that were skipped
    std::string q = format("Can't remove ^b'%s'^b(%s), continue?", path, strerror(errno));
    return continueAfter(c, &c->removeFailAnswer, q) ? 0 : kCancel;
}

// Removes the tree below c->source and then the directory itself; 0 when
// everything asked for went, -1 otherwise.
int removeWalk(TreeCopy *c)
{
    if (PdbWalkTree(c->source.c_str(), removeEntry, c, 0, 9999, 1, nullptr) != 0)
        return -1;
    if (rmdir(c->source.c_str()) != 0) {
        // In a move, skipped entries keep the source directory alive. That is an expected outcome
        // and not asked about.
        if (c->mode == 2 && (errno == ENOTEMPTY || errno == EEXIST))
            return c->failed ? -1 : 0;
        std::string q = format("Can't remove ^b'%s'^b(%s), continue?", c->source.c_str(), strerror(errno));
        // The answer does not matter, as nothing is left to do after the top directory; the call
        // informs the user and marks the failure.
        continueAfter(c, &c->removeFailAnswer, q);
        return -1;
    }
    return c->failed ? -1 : 0;
}

std::string stripSlashes(const char *path)
{
    std::string s = path;
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

} // namespace

// Copies the contents of source into destination, or links it with mode 1, or moves it with mode
// 2. A move copies everything first and removes afterwards, so cancelling the copy leaves the
// source whole. Returns 0 or -1.
int PdbCopyTree(PdbProject *p, const char *destination, const char *source, int mode)
{
    if (mode == 1)
        return symlink(source, destination);
    TreeCopy c;
    c.project = p;
    c.destination = stripSlashes(destination);
    c.source = stripSlashes(source);
    c.mode = mode;
    struct stat src, dst;
    if (stat(c.source.c_str(), &src) != 0) {
        PdbAskQuestion(p, format("Source ^b'%s'^bdoesn't exist.", c.source.c_str()).c_str(), PDB_ASK_ERROR);
        return -1;
    }
    // A destination inside the source would be walked into while it grows.
    {
        // The added slashes keep "/a/bc" from counting as inside "/a/b", while equal paths are
        // still refused.
        std::string s = c.source + "/", d = c.destination + "/";
        if (s[0] == '/' && d[0] == '/') {
            const char *ns = PdbNormalizePath(s.c_str());
            // Copied into s before the second call, which reuses the same static buffer.
            s = std::string(ns ? ns : s.c_str()) + "/";
            const char *nd = PdbNormalizePath(d.c_str());
            d = std::string(nd ? nd : d.c_str()) + "/";
        }
        if (d.compare(0, s.size(), s) == 0) {
            PdbAskQuestion(p, format("Destination ^b'%s'^bis inside the source.", c.destination.c_str()).c_str(),
                           PDB_ASK_ERROR);
            return -1;
        }
    }
    if (stat(c.destination.c_str(), &dst) == 0) {
        if (!S_ISDIR(dst.st_mode)) {
            PdbAskQuestion(p, format("Destination ^b'%s'^bexists and isn't directory.", c.destination.c_str()).c_str(),
                           PDB_ASK_ERROR);
            return -1;
        }
        int a = PdbAskQuestion(p, format("Destination directory ^b'%s'^bexists, continue?", c.destination.c_str()).c_str(),
                               PDB_ASK_YES_NO);
        if (a != PDB_ANSWER_YES && a != PDB_ANSWER_YES_ALL)
            return -1;
    } else if (mkdir(c.destination.c_str(), src.st_mode & 07777) != 0) {
        PdbAskQuestion(p, format("Can't create ^b'%s'^b(%s).", c.destination.c_str(), strerror(errno)).c_str(),
                       PDB_ASK_ERROR);
        return -1;
    }
    if (PdbWalkTree(c.source.c_str(), copyEntry, &c, 0, 9999, 0, nullptr) != 0)
        return -1; // cancelled or unreadable: what was copied stays, the source too
    if (mode != 2)
        return c.failed ? -1 : 0;
    bool copyFailed = c.failed;
    // Cleared so that removeWalk reports removal failures alone; the copy's own failures are kept
    // in copyFailed and joined in at the end.
    c.failed = false;
    int r = removeWalk(&c);
    return (copyFailed || r != 0) ? -1 : 0;
}

int PdbRemoveTree(PdbProject *p, const char *path)
{
    TreeCopy c;
    c.project = p;
    c.source = stripSlashes(path);
    // Any mode but 2 makes removeEntry ignore the copy record, which is empty here, and remove
    // whatever the walk reports.
    c.mode = 0;
    return removeWalk(&c);
}

// Puts source in place of destination by rename or by copying the bytes; after a byte copy the
// source remains. Returns 0, an error number or PDB_ERR_GENERIC. A missing source counts as
// success with nothing done.
int PdbTransferFile(PdbProject *p, const char *source, const char *destination, int renameAllowed)
{
    struct stat src, dst;
    bool sourceMissing = false;
    if (stat(source, &src) != 0) {
        if (errno != ENOENT)
            return errno;
        sourceMissing = true;
    }
    if (stat(destination, &dst) != 0) {
        if (errno != ENOENT)
            return errno;
        if (sourceMissing)
            return 0;
        if (!S_ISDIR(src.st_mode)) {
            // An empty destination is created so that stat can tell which device it is on. O_EXCL
            // makes this fail if someone else creates the file in the meantime.
            int fd = open(destination, O_WRONLY | O_CREAT | O_EXCL, src.st_mode & 07777);
            if (fd < 0)
                return errno;
            if (stat(destination, &dst) != 0) {
                int e = errno;
                close(fd);
                return e;
            }
            close(fd);
        } else {
            // With equal devices the rename below is tried, and the system itself reports a move
            // across devices.
            dst = src; // a directory moves by rename only
        }
    } else if (sourceMissing) {
        return 0;
    }
    bool sameDevice = src.st_dev == dst.st_dev;
    if (renameAllowed && sameDevice)
        return rename(source, destination) == 0 ? 0 : errno;
    if (S_ISDIR(src.st_mode)) {
        if (sameDevice)
            return rename(source, destination) == 0 ? 0 : errno;
        PdbAddErrorDetail("Can't move directory across devices\n");
        return PDB_ERR_GENERIC;
    }
    int in = open(source, O_RDONLY);
    if (in < 0) {
        int e = errno;
        PdbAddErrorDetail("Can't open source file");
        return e;
    }
    int out = open(destination, O_WRONLY | O_TRUNC);
    if (out < 0) {
        int e = errno;
        close(in);
        PdbAddErrorDetail("Can't open destination file");
        return e;
    }
    int e = 0;
    ssize_t n = copyAndClose(p, out, in, &e);
    // The count must match the size seen at the start, so a source that changed length during the
    // copy is reported as a failure too.
    if (n == src.st_size)
        return 0;
    PdbAddErrorDetail("Can't copy source file into temporary buffer.");
    return e ? e : EIO;
}
