// Makefile writers: the stable makefile, the working makefile and the
// section writers they share with the export.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <dirent.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_editmarks.h"
#include "projectdb/pdb_hooks.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"
#include "projectdb/pdb_sidefiles.h"
#include "projectdb/pdb_vpath.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"
#include "projectdb/pdb_writer_internal.h"

// ---- atomic files ----------------------------------------------------------

namespace {

// What an atomic write's temporary file adds to the final name: first the
// name mkstemp makes it under, then, at once, the mark that proves it ours
// (the file's own inode number in hexadecimal), so that a start can tell a
// temporary file a killed write left from a file of the user's.
const char kNewMark[] = ".tarvel-new-";
const char kTempMark[] = ".tarvel-tmp-";

std::string tempName(const std::string &final, ino_t inode)
{
    char hex[32];
    snprintf(hex, sizeof hex, "%llx", (unsigned long long)inode);
    return final + kTempMark + hex;
}

// The file a path names: a symbolic link is followed (also one whose
// target does not exist yet), so that the link stays and its target is
// what gets replaced.
std::string followLinks(const std::string &path)
{
    std::string at = path;
    for (int hops = 0; hops < 40; hops++) {
        struct stat st;
        if (lstat(at.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return at;
        char target[PDB_PATH_MAX];
        ssize_t n = readlink(at.c_str(), target, sizeof target - 1);
        if (n <= 0)
            return at;
        target[n] = '\0';
        size_t slash = at.rfind('/');
        at = target[0] == '/' || slash == std::string::npos ? std::string(target) : at.substr(0, slash + 1) + target;
    }
    return at;
}

} // namespace

void PdbRemoveLeftTemps(const char *dir, const char *stem)
{
    DIR *d = dir && stem && *stem ? opendir(dir) : nullptr;
    if (!d)
        return;
    // The files of the project the writes of ours replace atomically here.
    std::string name = stem;
    const std::string own[] = {name + ".mak", name + ".wrk", "." + name + ".tv_fi", "." + name + ".tv_di",
                               "." + name + ".tv_di-new", "." + name + ".tv_prj"};
    while (struct dirent *e = readdir(d)) {
        std::string entry = e->d_name;
        size_t mark = entry.rfind(kTempMark);
        if (mark == std::string::npos ||
            std::find(std::begin(own), std::end(own), entry.substr(0, mark)) == std::end(own))
            continue;
        std::string hex = entry.substr(mark + strlen(kTempMark));
        if (hex.empty() || hex.size() > 16 || hex.find_first_not_of("0123456789abcdef") != std::string::npos)
            continue;
        int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
        if (fd < 0)
            continue;
        // Ours: a regular file of this user, under no other name, whose name
        // holds its own inode number (a copy of it, or a file of the user's
        // that happens to be so named, holds another), and that no program
        // holds (a write holds its file locked).
        struct stat st;
        if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() && st.st_nlink == 1 &&
            entry == tempName(entry.substr(0, mark), st.st_ino) && flock(fd, LOCK_EX | LOCK_NB) == 0)
            unlinkat(dirfd(d), e->d_name, 0);
        close(fd);
    }
    closedir(d);
}

int PdbAtomicOpen(PdbAtomicFile *file, const char *given)
{
    file->fp = nullptr;
    file->path = nullptr;
    file->tempPath = nullptr;
    std::string final = followLinks(given);
    const char *path = final.c_str();
    // An existing file the user may not write, or made read-only (which
    // even the superuser is held to), is not replaced behind his back.
    struct stat st;
    if (stat(path, &st) == 0 && (!(st.st_mode & 0222) || access(path, W_OK) != 0)) {
        int err = EACCES;
        PdbAddErrorDetail((std::string("Can't overwrite read-only file ") + given + "\n").c_str());
        return pdbError = err;
    }
    std::string temp = final + kNewMark + "XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0)
        return pdbError = errno;
    // Held locked while it is written: a later start takes away only the
    // temporary files no program holds.
    flock(fd, LOCK_EX | LOCK_NB);
    // Named after its inode at once; where the file system cannot link, or
    // a file of that name stands, it keeps its first name (and a killed
    // write leaves it for the user to remove).
    if (fstat(fd, &st) == 0) {
        std::string marked = tempName(final, st.st_ino);
        if (link(temp.c_str(), marked.c_str()) == 0) {
            unlink(temp.c_str());
            temp = marked;
        }
    }
    FILE *fp = fdopen(fd, "w");
    if (!fp) {
        int err = errno;
        close(fd);
        unlink(temp.c_str());
        return pdbError = err;
    }
    file->fp = fp;
    file->path = pdbStrdup(final);
    file->tempPath = pdbStrdup(temp);
    return 0;
}

static void releaseAtomic(PdbAtomicFile *file)
{
    free(file->path);
    free(file->tempPath);
    file->path = file->tempPath = nullptr;
    file->fp = nullptr;
}

void PdbAtomicAbort(PdbAtomicFile *file)
{
    if (file->fp)
        fclose(file->fp);
    if (file->tempPath)
        unlink(file->tempPath);
    releaseAtomic(file);
}

// PdbAtomicCommit and PdbWriteNewFile: REPLACE says whether a file at
// the final path may be replaced.
static int commitAtomic(PdbAtomicFile *file, bool replace)
{
    int err = 0;
    if (fflush(file->fp) != 0 || ferror(file->fp))
        err = errno ? errno : EIO;
    if (!err && fsync(fileno(file->fp)) != 0 && errno != EINVAL)
        err = errno;
    // A file being replaced keeps its permission bits; a new one gets the
    // usual mode under the process umask.
    struct stat old;
    mode_t mode;
    if (stat(file->path, &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    if (!err && fchmod(fileno(file->fp), mode) != 0)
        err = errno;
    if (fclose(file->fp) != 0 && !err)
        err = errno ? errno : EIO;
    file->fp = nullptr;
    if (!err && replace && rename(file->tempPath, file->path) != 0)
        err = errno;
    // A link fails where a file stands already, so none is ever replaced.
    if (!err && !replace && link(file->tempPath, file->path) != 0)
        err = errno;
    if (err || !replace)
        unlink(file->tempPath);
    releaseAtomic(file);
    if (err)
        pdbError = err;
    return err;
}

int PdbAtomicCommit(PdbAtomicFile *file) { return commitAtomic(file, true); }

int PdbWriteNewFile(const char *path, const char *text)
{
    // Nothing, not even a link, may stand at the name; link() below makes
    // sure of that at the moment the file appears.
    struct stat st;
    if (lstat(path, &st) == 0)
        return pdbError = EEXIST;
    PdbAtomicFile file;
    if (int err = PdbAtomicOpen(&file, path))
        return err;
    fputs(text, file.fp);
    return commitAtomic(&file, false);
}

// ---- shared helpers --------------------------------------------------------

std::string pdbRelativeForm(PdbProject *p, const char *path)
{
    char buffer[PDB_PATH_MAX];
    if (path && PdbRelativePath(p->projectDir, p->baseDepth, path, buffer, sizeof buffer) == 0)
        return buffer;
    return path ? path : "";
}

std::string pdbTargetWorkingPath(PdbProject *p, PdbTarget *t)
{
    return pdbTake(PdbGetWorkingPath(p, t->id));
}

std::string pdbTargetCurrent(PdbProject *p, PdbTarget *t)
{
    return pdbTake(PdbTargetCurrentPath(p, t));
}

namespace {

enum Variant { STABLE, WORKING, EXPORT };

struct Writer {
    PdbProject *p;
    FILE *out;
    Variant variant;
    bool separate; // the project uses a separate working directory
    int firstUniqueId = PDB_FIRST_UNIQUE_ID; // "# %FirstUniqueId:" (assignWrittenIds)
    // The names make knows the written file by, when a pattern rule of the
    // project could remake it: they are declared phony, so that make never
    // remakes the makefile it reads (which it does even with -n).
    std::vector<std::string> selfNames{};
    // Rule targets of kept lines whose annotations were written before them.
    std::set<int> annotatedKept{};
    // The rules with commands (see madeByMakefileRule), found once.
    bool rulesKnown = false;
    std::vector<std::string> patternRules{};
    std::set<std::string> commandRules{};

    bool annotated() const { return variant == STABLE || (variant == WORKING && !separate); }
    bool workingPaths() const { return variant == WORKING && separate; }
};

void put(Writer &w, const std::string &s)
{
    fwrite(s.data(), 1, s.size(), w.out);
}

// The empty line that ends lines written (each with its newline) before
// what follows: two when the last line goes on at the next one (a
// backslash at its end), which the first then ends, so that what follows
// (a rule's annotations) is not read as part of them.
std::string endOfLines(const std::string &lines)
{
    size_t end = lines.size();
    if (end > 0 && lines[end - 1] == '\n')
        end--;
    size_t run = 0;
    while (run < end && lines[end - 1 - run] == '\\')
        run++;
    return run % 2 == 1 ? "\n\n" : "\n";
}

// The head of a rule line for the target word: "word :", or "word:" when
// make would read the word followed by a blank as a directive.
std::string ruleHead(const std::string &word, const char *colon)
{
    static const char *const directives[] = {"include", "-include", "sinclude", "load",    "-load",  "export",
                                             "unexport", "override", "private",  "vpath",   "define", "endef",
                                             "undefine", "ifdef",    "ifndef",   "ifeq",    "ifneq",  "else",
                                             "endif"};
    for (const char *d : directives)
        if (word == d)
            return word + colon;
    return word + " " + colon;
}

// The include lines that stood before the first rule (where 'E') or after it.
void writeIncludes(Writer &w, char where)
{
    for (int i = 0; i < w.p->includeLineCount; i++)
        if (w.p->includeLines[i][0] == where)
            put(w, std::string(w.p->includeLines[i] + 1) + "\n\n");
}

std::string hex(long value)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%#lx", value);
    return buf;
}

// A header text block: the keyword before every line of the text.
void writeBlock(Writer &w, const char *keyword, const char *text)
{
    std::string out = keyword;
    const char *s = text ? text : "";
    for (; *s; s++) {
        out += *s;
        if (*s == '\n' && s[1])
            out += keyword;
    }
    size_t len = text ? strlen(text) : 0;
    out += (len > 0 && text[len - 1] == '\n') ? "#\n" : "\n#\n";
    put(w, out);
}

void writeHeader(Writer &w)
{
    PdbProject *p = w.p;
    put(w, "#\n#\tFile is generated automatically! Don't edit it!\n#\n");
    if (p->importedFrom)
        writeBlock(w, "# %IdeImportedFrom:\t", p->importedFrom);
    writeBlock(w, "# %IdeVersion:\t", p->version);
    writeBlock(w, "# %IdeAuthor:\t", p->author);
    writeBlock(w, "# %IdeCreationTime:\t", p->creationTime);
    writeBlock(w, "# %IdeComment:\t", p->comment);
    writeBlock(w, "# %IdeDesc:\t", p->description);
    put(w, "# %FirstUniqueId:\t" + hex(w.firstUniqueId) + "\n");
    // A separate working layout over the project directory itself has no
    // directory of its own to name.
    if (w.separate && strcmp(p->workingDir, p->projectDir) == 0)
        put(w, "\n# %UseWorkingStableLayout\n");
    else if (w.separate)
        put(w, std::string("\n# %UseWorkingDir:\t") + p->workingDir + "\n#\n");
    if (p->layoutFlags & PDB_LAYOUT_NO_INCLUDES)
        put(w, "\n# %RemoveIncludesFolder\n");
    if (p->baseDepth > 0)
        put(w, "\n# %IdeBaseDepth:\t" + std::to_string(p->baseDepth) + "\n");
}

// A macro value as make reads it back: newlines continued with a
// backslash, a trailing backslash dropped, then an empty line.
std::string escapeValue(const std::string &v)
{
    std::string out;
    auto tabRule = [&](size_t next) {
        if (next < v.size() && v[next] != ' ' && v[next] != '\t')
            out += '\t';
    };
    for (size_t i = 0; i < v.size(); i++) {
        char c = v[i];
        if (c == '\n') {
            out += "\\\n";
            tabRule(i + 1);
        } else if (c == '#') {
            out += "\\#"; // not a comment to make
        } else if (c == '\\') {
            if (i + 1 >= v.size())
                break;
            out += '\\';
            out += v[++i];
            if (v[i] == '\n')
                tabRule(i + 1);
        } else {
            out += c;
        }
    }
    return out + "\n\n";
}

// A newline that no backslash continues.
bool hasBareNewline(const std::string &v)
{
    for (size_t i = 0; i < v.size(); i++) {
        if (v[i] == '\\')
            i++;
        else if (v[i] == '\n')
            return true;
    }
    return false;
}

// A simple value whose blanks at either end make would drop when reading
// it: each such run written inside "$(if ,,...)", which gives it back.
std::string keepOuterBlanks(const std::string &v)
{
    size_t a = v.find_first_not_of(" \t");
    if (v.empty() || (a == 0 && v.find_last_not_of(" \t") == v.size() - 1))
        return v;
    if (a == std::string::npos)
        return "$(if ,," + v + ")";
    size_t b = v.find_last_not_of(" \t") + 1;
    std::string out = a > 0 ? "$(if ,," + v.substr(0, a) + ")" : "";
    out += v.substr(a, b - a);
    if (b < v.size())
        out += "$(if ,," + v.substr(b) + ")";
    return out;
}

// One macro definition. A simply expanded macro keeps ":=" (its value is
// already expanded and must not be expanded again); a value with lines of
// its own is written as a define block, as make would keep it.
std::string definition(const PdbMacro *m, const std::string &value)
{
    if (hasBareNewline(value) && !(m->flags & PDB_MACRO_SIMPLE))
        return "define " + std::string(m->name) + "\n" + value + "\nendef\n\n";
    if (m->flags & PDB_MACRO_SIMPLE)
        return std::string(m->name) + " := " + escapeValue(keepOuterBlanks(value));
    return std::string(m->name) + " = " + escapeValue(value);
}

std::string prerequisiteText(Writer &w, const std::string &word);

// The value of a tree macro written back one word per line. Each word
// naming a target takes the form the variant gives targets; references
// and function calls stay as written, so that make keeps deriving them.
// A working makefile with a separate working directory names the working
// copies, so there the value is expanded first.
std::string regenerateValue(Writer &w, PdbMacro *m)
{
    PdbProject *p = w.p;
    std::string value = m->value ? m->value : "";
    std::vector<std::string> words;
    if (w.workingPaths()) {
        // Visibility filters would apply here; the system works on behalf
        // of no user, so every word is visible.
        value = pdbTake(PdbExpand(p, value.c_str()));
        for (auto word : pdbWords(value))
            words.emplace_back(word);
    } else {
        words = pdbTextWords(value.c_str());
    }
    std::string out;
    for (auto &word : words) {
        // Make drops the blanks before a continuation, also an escaped one
        // that ends the word before: that word goes on on the same line.
        bool escapedBlank = out.size() >= 2 && out[out.size() - 2] == '\\' && pdbIsBlank(out.back());
        if (!out.empty())
            out += escapedBlank ? " " : "\\\n\t";
        out += prerequisiteText(w, word);
    }
    return out;
}

void writeMemberEdits(Writer &w, PdbMemberEdit *e)
{
    for (; e; e = e->next) {
        const char *kw = (e->flags & 1) ? "# %UserDoDeleteDep:\t" : "# %UserDoInsertDep:\t";
        put(w, std::string(kw) + (e->user ? e->user : "") + " " + (e->word ? e->word : "") + "\n");
    }
}

void writeEditMark(Writer &w, unsigned flags, const char *user)
{
    if (!user)
        return;
    if (flags & 1)
        put(w, std::string("# %UserDoDelete:\t ") + user + "\n");
    else if (flags & 2)
        put(w, std::string("# %UserDoInsert:\t ") + user + "\n");
}

// The project's vpath directives, after the macros they may use.
void writeVpath(Writer &w)
{
    for (PdbVpathEntry *v = w.p->vpath; v; v = v->next)
        if (v->pattern && v->directories)
            put(w, std::string("vpath ") + v->pattern + " " + v->directories + "\n\n");
}

// Whether the macro's value is a list of files, written a word a line.
bool isListMacro(const PdbMacro *m)
{
    return (m->flags & (PDB_MACRO_LIST | PDB_MACRO_SHOWN)) || strcmp(m->name, "IDE_ALL_SRCS") == 0;
}

// The annotations that stand before a macro's definition.
void writeMacroAnnotations(Writer &w, PdbMacro *m)
{
    if (m->flags & PDB_MACRO_SHOWN)
        put(w, "# %ShowInProject\n");
    if (m->treePos > 0)
        put(w, "# %TreeIndex:\t" + hex((unsigned)m->treePos) + "\n");
    writeEditMark(w, m->flags, m->userEditText);
    if (isListMacro(m))
        if (int u = PdbFindUniqueId(w.p, m->id))
            put(w, "# %UniqueId:\t" + hex(u) + "\n");
}

// One macro definition with the annotations of the variant.
void writeMacro(Writer &w, int id)
{
    PdbProject *p = w.p;
    PdbMacro *m = PdbGetMacro(p, id);
    bool annotate = w.variant != WORKING;
    if (annotate)
        writeMacroAnnotations(w, m);
    if (!isListMacro(m)) {
        put(w, definition(m, m->value ? m->value : ""));
        return;
    }
    std::string value = regenerateValue(w, m);
    m = PdbGetMacro(p, id); // the word walk may have grown the arrays
    put(w, definition(m, value));
    if (annotate && m->userEdits) {
        PdbPruneMemberEdits(p, id);
        m = PdbGetMacro(p, id);
        writeMemberEdits(w, m->userEdits);
        put(w, "\n\n");
    }
}

bool isDirectoryMacro(const char *name)
{
    return !strcmp(name, "PROJECT_DIR") || !strcmp(name, "IDE_WORKING_DIR");
}

// The names whose definitions the layout places.
std::set<std::string> layoutNames(PdbProject *p, PdbLayoutKind kind)
{
    std::set<std::string> names;
    if (p->layout)
        for (auto &item : p->layout->items)
            if (item.kind == kind)
                names.insert(item.text);
    return names;
}

// Whether the object id is a member of a folder the stable makefile lists.
bool inWrittenFolder(PdbProject *p, int id)
{
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if (!(f.flags & (PDB_FOLDER_DELETED | PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN)) &&
            f.id != p->rootFolder && f.kind != PDB_FOLDER_DIRECTORY && f.kind != PDB_FOLDER_MAKEFILE &&
            std::find(f.members, f.members + f.memberCount, id) != f.members + f.memberCount)
            return true;
    }
    return false;
}

// Whether the macro section writes m: with a layout only the macros made
// since reading that hold a value (a name only referred to is no
// definition the user made), whether used or not, as the layout's own
// lines are (so the working makefile reads the same after a reopen);
// never a name make cannot define.
bool inMacroSection(Writer &w, PdbMacro *m, const std::set<std::string> &placed)
{
    PdbProject *p = w.p;
    if ((m->flags & PDB_MACRO_DELETED) || isDirectoryMacro(m->name) || !pdbIsDefinableName(m->name))
        return false;
    if ((w.workingPaths() && !p->layout && (m->flags & PDB_MACRO_UNVISITED)) || pdbFromInclude(p, m->id))
        return false;
    if (!p->layout)
        return true;
    if (placed.count(m->name) || p->layout->keptMacros.count(m->name))
        return false;
    if (m->value && *m->value)
        return true;
    // An empty macro made for a name the makefile only refers to would
    // define it for make (an environment variable of the name no longer
    // counts); one the user put in a folder keeps its place there.
    return (m->flags & (PDB_MACRO_LIST | PDB_MACRO_SHOWN)) && (!pdbMacroReferredOnly(p, m) || inWrittenFolder(p, m->id));
}

void writeMacros(Writer &w)
{
    PdbProject *p = w.p;
    // The user's own definitions of these stand where the makefile has
    // them (the program keeps its own values for itself).
    if (!pdbUserMacro(p, "PROJECT_DIR"))
        put(w, std::string("PROJECT_DIR = ") + (w.variant == WORKING ? p->projectDir : ".") + "\n\n");
    if (!pdbUserMacro(p, "IDE_WORKING_DIR"))
        put(w, std::string("IDE_WORKING_DIR = ") + (w.variant == WORKING ? p->workingDir : "$(PROJECT_DIR)") + "\n\n");
    std::set<std::string> placed = layoutNames(p, PDB_LAYOUT_MACRO);
    for (int i = 0; i < p->macroCount; i++)
        if (inMacroSection(w, &p->macros[i], placed))
            writeMacro(w, p->macros[i].id);
}

} // namespace

std::vector<std::string> pdbTextWords(const char *text)
{
    std::vector<std::string> words;
    std::string word;
    int depth = 0;
    for (const char *s = text ? text : ""; *s; s++) {
        char c = *s;
        if (c == '$' && (s[1] == '(' || s[1] == '{')) {
            word += c;
            word += *++s;
            depth++;
            continue;
        }
        if (depth > 0 && (c == ')' || c == '}'))
            depth--;
        else if (depth > 0 && (c == '(' || c == '{'))
            depth++;
        bool separator = depth == 0 && (pdbIsBlank(c) || (c == '\\' && s[1] == '\n'));
        if (!separator && c == '\\' && s[1]) {
            word += c; // an escaped character stays in its word as written
            word += *++s;
            continue;
        }
        if (!separator) {
            word += c;
            continue;
        }
        if (c == '\\')
            s++;
        if (!word.empty())
            words.push_back(word);
        word.clear();
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

namespace {

// A prerequisite word as the variant writes it: a target's relative form
// or current path, anything else as it stands.
std::string prerequisiteText(Writer &w, const std::string &word)
{
    PdbProject *p = w.p;
    std::vector<std::string> names = pdbRuleWords(word);
    if (word.find('$') == std::string::npos && names.size() == 1) {
        std::string name = PdbRelativeName(p, names[0].c_str());
        if (PdbTarget *t = PdbFindRuleTarget(p, name.c_str())) {
            if (w.workingPaths())
                return pdbRuleWord(pdbTargetCurrent(p, t));
            // A relative word stays as written ("./x" is x to make too).
            return word[0] == '/' ? pdbRuleWord(pdbRelativeForm(p, t->name)) : word;
        }
        if (w.workingPaths()) {
            int n = 0;
            int *ids = PdbFindTargets(p, name.c_str(), &n);
            for (int i = 0; i < n; i++)
                if (PdbTarget *t = PdbGetTarget(p, ids[i]))
                    return pdbRuleWord(pdbTargetCurrent(p, t));
        }
    }
    return word;
}

void writePrerequisites(Writer &w, PdbTarget *t)
{
    bool first = true;
    std::vector<std::string> words = pdbTextWords(t->prerequisites);
    if (w.p->layout && w.p->layout->inferredSources.count(t->id) && !words.empty() &&
        words.back() == w.p->layout->inferredSources[t->id])
        words.pop_back();
    if (strcmp(t->name, ".PHONY") == 0)
        for (auto &self : w.selfNames)
            if (std::find(words.begin(), words.end(), pdbRuleWord(self)) == words.end())
                words.push_back(pdbRuleWord(self));
    for (auto &word : words) {
        put(w, (first ? "\t" : "\\\n\t") + prerequisiteText(w, word));
        first = false;
    }
}

// The names of the file being written that a pattern rule of the project
// matches (see Writer::selfNames).
void findSelfNames(Writer &w, const std::string &path)
{
    PdbProject *p = w.p;
    // The program runs make on the working makefile by its full path; the
    // project's own makefile names no path of this machine.
    std::vector<std::string> names;
    size_t slash = path.rfind('/');
    if (w.variant == WORKING || slash == std::string::npos)
        names.push_back(path);
    if (slash != std::string::npos)
        names.push_back(path.substr(slash + 1));
    for (auto &name : names)
        for (int i = 0; i < p->targetCount; i++) {
            PdbTarget &t = p->targets[i];
            if (!(t.recordFlags & PDB_TREC_DELETED) && (t.ruleKind == PDB_RULE_SINGLE || t.ruleKind == PDB_RULE_DOUBLE) && strchr(t.name, '%') &&
                PdbMatchPattern(t.name, name.c_str(), nullptr)) {
                w.selfNames.push_back(name);
                break;
            }
        }
}

bool live(const PdbTarget &t);
int objectSource(PdbProject *p, PdbTarget *t);

// Whether a rule of the makefile makes the object file t: a rule of its
// own name with commands, a pattern rule with commands that matches it, or
// a suffix rule of the makefile from its source's suffix. Such a file gets
// no command of the project's conversions, which would override the rule.
bool madeByMakefileRule(Writer &w, PdbTarget *t, PdbTarget *source)
{
    PdbProject *p = w.p;
    std::string name = t->name;
    if (!w.rulesKnown) {
        for (int i = 0; i < p->targetCount; i++) {
            PdbTarget &r = p->targets[i];
            if (!live(r) || (r.ruleKind != PDB_RULE_SINGLE && r.ruleKind != PDB_RULE_DOUBLE) || !r.commands ||
                !*r.commands)
                continue;
            if (strchr(r.name, '%'))
                w.patternRules.push_back(r.name);
            else
                w.commandRules.insert(r.name);
        }
        w.rulesKnown = true;
    }
    if (w.commandRules.count(name))
        return true;
    for (auto &pattern : w.patternRules)
        if (PdbMatchPattern(pattern.c_str(), t->name, nullptr))
            return true;
    // A makefile the project was imported from made its objects with
    // make's built-in rules where it named none.
    static const char *const builtinSources[] = {".c", ".cc", ".C", ".cpp", ".p", ".f", ".F", ".r", ".s", ".S", ".mod"};
    if (source && p->importedFrom && name.size() > 2 && name.compare(name.size() - 2, 2, ".o") == 0)
        if (const char *suffix = PdbSuffixOf(source->name))
            for (const char *builtin : builtinSources)
                if (!strcmp(suffix, builtin))
                    return true;
    if (source)
        for (int i = 0; i < p->suffixRuleCount; i++) {
            PdbSuffixRule &r = p->suffixRules[i];
            auto ends = [](const std::string &s, const char *suffix) {
                size_t n = suffix ? strlen(suffix) : 0;
                return n > 0 && s.size() > n && s.compare(s.size() - n, n, suffix) == 0;
            };
            if (ends(name, r.target) && ends(source->name, r.source))
                return true;
        }
    return false;
}

// Whether the object file t of a project made from a plain makefile is
// left to make, with no rule of the project's: one the project derived
// from the makefile's words when it was loaded. What a source beside it
// and the project's own conversions make of it need not be what make
// makes of it (make may choose another source, or have no way to make it),
// and the next load derives it again.
bool leftToMake(Writer &w, const PdbTarget &t)
{
    return w.p->importedFrom && !w.workingPaths() && (t.recordFlags & PDB_TREC_DERIVED);
}

// The commands of a rule, or for an object file without commands the
// command that makes it from its source.
void writeCommands(Writer &w, int id, bool objectRule)
{
    PdbProject *p = w.p;
    PdbTarget *t = PdbGetTarget(p, id);
    bool hasCommands = t->commands && *t->commands;
    if (objectRule && !hasCommands && madeByMakefileRule(w, t, PdbGetTarget(p, objectSource(p, t)))) {
        put(w, "\n");
        return;
    }
    // A rule of the makefile a project was made from says what make does
    // with its target: an object file it gives no commands is made by
    // make's own rules, not by the project's conversion.
    bool converted = t->targetClass == PDB_CLASS_OBJECT && !hasCommands && (objectRule || !p->importedFrom);
    if (!converted) {
        // Commands end with their newline, so an empty line ends the rule
        // however the model keeps them.
        std::string c = t->commands ? t->commands : "";
        if (!c.empty() && c.back() == '\n')
            c.pop_back();
        put(w, "\n" + c + (c.empty() || objectRule ? "\n" : "\n" + endOfLines(c + "\n")));
        return;
    }
    // An empty line ends a rule of the target section, so that the
    // annotations of the next one are not read among its commands.
    std::string c = pdbTake(PdbConversionCommand(p, id));
    if (c.empty()) {
        if (!objectRule)
            put(w, "\n\n");
        return;
    }
    put(w, (pdbIsBlank(c[0]) ? "\n" : "\n\t") + c + (objectRule ? "\n" : "\n\n"));
}

// The annotations that stand before a rule.
void writeRuleAnnotations(Writer &w, int id)
{
    PdbProject *p = w.p;
    PdbTarget *t = PdbGetTarget(p, id);
    {
        if (t->memberEdits) {
            PdbPruneMemberEdits(p, id);
            t = PdbGetTarget(p, id);
        }
        writeEditMark(w, t->recordFlags & (PDB_TREC_PENDING_DELETE | PDB_TREC_PENDING_INSERT), t->editUser);
        if (int u = PdbFindUniqueId(p, id))
            put(w, "# %UniqueId:\t" + hex(u) + "\n");
        if (const char *type = t->type > 0 ? PdbTypeName(p, t->type) : nullptr)
            put(w, std::string("# %TargetType:\t") + type + "\n");
        if (t->treeIndex > 0)
            put(w, "# %TreeIndex:\t" + hex((unsigned)t->treeIndex) + "\n");
        if (t->ideFlags != PDB_IDE_FLAGS_UNSET)
            put(w, "# %IDEFlags:\t" + hex((unsigned)t->ideFlags) + "\n");
        if (t->targetClass == PDB_CLASS_COMPLEX) {
            auto dir = [](const char *d) { return std::string(d ? d : "") + "\n"; };
            put(w, "# %ComplexTarget\n");
            put(w, "# %SrcDir:\t" + dir(t->data.complex.sourceDir));
            put(w, "# %IncDir:\t" + dir(t->data.complex.includeDir));
            put(w, "# %ObjsDir:\t" + dir(t->data.complex.objectDir));
            for (int i = 0; i < t->suffixRuleCount; i++) {
                PdbSuffixRule &r = t->suffixRules[i];
                put(w, std::string("# %Conversion:\t") + (r.source ? r.source : "") + (r.target ? r.target : "") +
                           "\t" + (r.commands ? r.commands : "") + "\n");
            }
        } else if (t->targetClass == PDB_CLASS_IMPORTED) {
            put(w, std::string("# %ImportStable:\t") + (t->data.imported.stablePath ? t->data.imported.stablePath : "") +
                       "\n");
            put(w, std::string("# %ImportWorking:\t") +
                       (t->data.imported.workingPath ? t->data.imported.workingPath : "") + "\n");
        }
    }
}

void writeRule(Writer &w, int id)
{
    PdbProject *p = w.p;
    if (w.annotated())
        writeRuleAnnotations(w, id);
    PdbTarget *t = PdbGetTarget(p, id);
    std::string name = w.workingPaths() ? pdbTargetCurrent(p, t) : pdbRelativeForm(p, t->name);
    put(w, ruleHead(pdbRuleWord(name), t->ruleKind == PDB_RULE_DOUBLE ? "::" : ":"));
    writePrerequisites(w, t);
    writeCommands(w, id, false);
    t = PdbGetTarget(p, id);
    if (w.annotated() && t->memberEdits) {
        writeMemberEdits(w, t->memberEdits);
        put(w, "\n");
    }
}

// The source target of an object file: its first dependency, else the
// source it was read with; -1 when none is known.
int objectSource(PdbProject *p, PdbTarget *t)
{
    if (t->depCount > 0 && PdbGetTarget(p, t->deps[0]))
        return t->deps[0];
    int source = t->data.object.source;
    if (PdbIdKind(source) == PDB_KIND_UNIQUE && source > 0)
        source = PdbObjectOfUniqueId(p, source);
    if (source > 0 && PdbGetTarget(p, source))
        return source;
    std::vector<std::string> words = pdbTextWords(t->prerequisites);
    if (!words.empty())
        if (PdbTarget *s = PdbFindRuleTarget(p, PdbRelativeName(p, words[0].c_str())))
            return s->id;
    return -1;
}

void writeObjectRule(Writer &w, int id)
{
    PdbProject *p = w.p;
    PdbTarget *t = PdbGetTarget(p, id);
    int sourceId = objectSource(p, t);
    std::string sourceWord;
    if (sourceId < 0) {
        std::vector<std::string> words = pdbTextWords(t->prerequisites);
        sourceWord = words.empty() ? "" : words[0];
    }
    if (w.workingPaths()) {
        PdbTarget *source = PdbGetTarget(p, sourceId);
        put(w, pdbRuleWord(pdbTargetCurrent(p, t)) + " : " +
                   (source ? pdbRuleWord(pdbTargetCurrent(p, source)) : sourceWord));
    } else {
        if (w.annotated()) {
            if (const char *type = t->type > 0 ? PdbTypeName(p, t->type) : nullptr)
                put(w, std::string("# %TargetType:\t") + type + "\n");
            int parent = t->data.object.linkedInto;
            int u = PdbIdKind(parent) == PDB_KIND_UNIQUE ? parent : parent > 0 ? PdbFindUniqueId(p, parent) : 0;
            if (u > 0)
                put(w, "# %ParentTarget:\t" + hex(u) + "\n");
            if (sourceId >= 0)
                put(w, "# %SourceTarget:\t" + hex(PdbGetUniqueId(p, sourceId)) + "\n");
            t = PdbGetTarget(p, id);
            if (t->ideFlags != PDB_IDE_FLAGS_UNSET)
                put(w, "# %IDEFlags:\t" + hex((unsigned)t->ideFlags) + "\n");
        }
        PdbTarget *source = PdbGetTarget(p, sourceId);
        put(w, pdbRuleWord(pdbRelativeForm(p, t->name)) + " : " +
                   (source ? pdbRuleWord(pdbRelativeForm(p, source->name)) : sourceWord));
    }
    writeCommands(w, id, true);
    put(w, "\n\n");
}

bool live(const PdbTarget &t)
{
    return !(t.recordFlags & PDB_TREC_DELETED);
}

bool isRule(const PdbTarget &t)
{
    return t.ruleKind == PDB_RULE_SINGLE || t.ruleKind == PDB_RULE_DOUBLE;
}

// Whether t is a ".PHONY" rule that names only the written file (the line
// the writers add, which is written anew each time).
bool isSelfPhony(Writer &w, const PdbTarget &t)
{
    if (strcmp(t.name, ".PHONY") != 0)
        return false;
    std::vector<std::string> words = pdbTextWords(t.prerequisites);
    for (auto &word : words)
        if (std::none_of(w.selfNames.begin(), w.selfNames.end(),
                         [&](const std::string &self) { return pdbRuleWord(self) == word; }))
            return false;
    return !words.empty();
}

// The names the written file is known by that no ".PHONY" rule of the
// makefile names yet.
std::vector<std::string> undeclaredSelfNames(Writer &w)
{
    std::vector<std::string> names, words;
    PdbProject *p = w.p;
    for (int i = 0; i < p->targetCount; i++)
        if (live(p->targets[i]) && isRule(p->targets[i]) && !strcmp(p->targets[i].name, ".PHONY") &&
            !(p->layout && isSelfPhony(w, p->targets[i])))
            for (auto &word : pdbTextWords(p->targets[i].prerequisites))
                words.push_back(word);
    for (auto &self : w.selfNames)
        if (std::find(words.begin(), words.end(), pdbRuleWord(self)) == words.end())
            names.push_back(self);
    return names;
}

void writeTargets(Writer &w)
{
    PdbProject *p = w.p;
    std::vector<int> rules;
    std::set<std::string> placed = layoutNames(p, PDB_LAYOUT_RULE);
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget &t = p->targets[i];
        if (!live(t) || pdbFromInclude(p, t.id) || !isRule(t))
            continue;
        if (p->layout && (placed.count(t.name) || p->layout->keptTargets.count(t.name)))
            continue;
        rules.push_back(t.id);
    }
    std::stable_sort(rules.begin(), rules.end(), [p](int a, int b) {
        int ia = PdbGetTarget(p, a)->treeIndex, ib = PdbGetTarget(p, b)->treeIndex;
        if (ia > 0 && ib > 0)
            return ia < ib;
        return ia > 0 && ib <= 0;
    });
    bool phony = false;
    for (int id : rules) {
        writeRule(w, id);
        phony = phony || strcmp(PdbGetTarget(p, id)->name, ".PHONY") == 0;
    }
    std::vector<std::string> self = phony ? std::vector<std::string>{} : undeclaredSelfNames(w);
    if (!self.empty()) {
        put(w, ".PHONY :");
        for (size_t k = 0; k < self.size(); k++)
            put(w, (k ? "\\\n\t" : "\t") + pdbRuleWord(self[k]));
        put(w, "\n\n");
    }
    if (!p->layout)
        writeIncludes(w, 'L');
    if (w.variant == EXPORT)
        put(w, "# Please, put object files building targets under the following line\n");
    put(w, "# %ObjectFilesLinking\n");
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget &t = p->targets[i];
        if (live(t) && t.ruleKind == PDB_RULE_NAMED && t.targetClass == PDB_CLASS_OBJECT && !leftToMake(w, t))
            writeObjectRule(w, t.id);
    }
    put(w, "# DO NOT DELETE\n\n");
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (!live(*t) || t->ruleKind != PDB_RULE_DEPLINE || t->id == p->implicitDependencies || pdbFromInclude(p, t->id))
            continue;
        put(w, ruleHead(pdbRuleWord(w.workingPaths() ? pdbTargetCurrent(p, t) : pdbRelativeForm(p, t->name)), ":"));
        writePrerequisites(w, t);
        put(w, "\n");
    }
}

// A name on a "# %TargetInfo" line: as in a rule, and a comma (which
// separates the tokens there) and a backslash of the name (which the
// reader takes as an escape there) behind a backslash.
std::string infoName(const std::string &name)
{
    std::string out;
    for (char c : name) {
        if (c == ',' || c == '\\')
            out += '\\';
        out += pdbRuleWord(std::string_view(&c, 1));
    }
    return out;
}

// The "# %TargetInfo" line of a rule target that kept lines define, which
// carries what annotations before a rule would; empty when it has none.
std::string keptRuleInfo(Writer &w, PdbTarget *t)
{
    PdbProject *p = w.p;
    std::vector<std::string> tokens;
    if ((t->flags & PDB_TARGET_WORKING) && !w.separate)
        tokens.push_back("UseWorkingFile");
    if (int u = PdbFindUniqueId(p, t->id))
        tokens.push_back("UniqueId=" + hex(u));
    if (t->treeIndex > 0)
        tokens.push_back("TreeIndex=" + hex((unsigned)t->treeIndex));
    if (const char *type = t->type > 0 ? PdbTypeName(p, t->type) : nullptr)
        tokens.push_back(std::string("TargetType=") + type);
    if (t->ideFlags != PDB_IDE_FLAGS_UNSET)
        tokens.push_back("IDEFlags=" + hex((unsigned)t->ideFlags));
    if (t->editUser && (t->recordFlags & PDB_TREC_PENDING_DELETE))
        tokens.push_back(std::string("UserDoDelete=") + t->editUser);
    else if (t->editUser && (t->recordFlags & PDB_TREC_PENDING_INSERT))
        tokens.push_back(std::string("UserDoInsert=") + t->editUser);
    if (tokens.empty())
        return "";
    std::string line = "# %TargetInfo " + infoName(pdbRelativeForm(p, t->name));
    for (size_t k = 0; k < tokens.size(); k++)
        line += (k ? ",\t" : "\t") + tokens[k];
    return line;
}

void writeTargetInfo(Writer &w)
{
    PdbProject *p = w.p;
    std::vector<std::string> lines;
    for (int i = 0; i < p->targetCount; i++)
        p->targets[i].recordFlags &= ~PDB_TREC_SCRATCH;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (!live(*t) || (t->recordFlags & PDB_TREC_SCRATCH))
            continue;
        std::string line;
        if (p->layout && isRule(*t) && p->layout->keptTargets.count(t->name)) {
            if (w.annotatedKept.count(t->id) || isSelfPhony(w, *t))
                continue;
            line = keptRuleInfo(w, t);
            if (line.empty())
                continue;
        } else if ((t->targetClass == PDB_CLASS_COMPLEX || t->targetClass == PDB_CLASS_PLAIN) &&
            ((t->flags & PDB_TARGET_REVCTL) || ((t->flags & PDB_TARGET_WORKING) && !w.separate))) {
            line = "# %TargetInfo " + infoName(pdbRelativeForm(p, t->name));
            if (!w.separate && (t->flags & PDB_TARGET_WORKING))
                line += "\tUseWorkingFile";
            if (t->ideFlags != PDB_IDE_FLAGS_UNSET)
                line += "\tIDEFlags=" + hex((unsigned)t->ideFlags);
        } else if (t->targetClass == PDB_CLASS_SOURCE) {
            int n = 0;
            int *found = PdbFindTargets(p, t->name, &n);
            std::vector<int> same(found, found + n);
            bool written = false;
            PdbTarget *chosen = t;
            for (int id : same)
                if (PdbTarget *o = PdbGetTarget(p, id)) {
                    written = written || (o->recordFlags & PDB_TREC_SCRATCH);
                    if (o->ruleKind == PDB_RULE_NAMED && o->targetClass == PDB_CLASS_SOURCE)
                        chosen = o;
                }
            if (written)
                continue;
            for (int id : same)
                if (PdbTarget *o = PdbGetTarget(p, id))
                    o->recordFlags |= PDB_TREC_SCRATCH;
            t->recordFlags |= PDB_TREC_SCRATCH;
            std::vector<std::string> tokens{"SourceOrHeader"};
            if (chosen->flags & PDB_TARGET_INCLUDE_FILE)
                tokens.push_back("IncludeFile");
            if ((chosen->flags & PDB_TARGET_WORKING) && !w.separate)
                tokens.push_back("UseWorkingFile");
            if (int u = PdbFindUniqueId(p, chosen->id))
                tokens.push_back("UniqueId=" + hex(u));
            if (const char *type = chosen->type > 0 ? PdbTypeName(p, chosen->type) : nullptr)
                tokens.push_back(std::string("TargetType=") + type);
            if (chosen->ideFlags != PDB_IDE_FLAGS_UNSET)
                tokens.push_back("IDEFlags=" + hex((unsigned)chosen->ideFlags));
            // Read back by the reader; without them a file kept out of
            // revision control or marked by a user would lose that.
            if (!(chosen->flags & PDB_TARGET_REVCTL))
                tokens.push_back("BypassRCS");
            if (chosen->editUser && (chosen->recordFlags & PDB_TREC_PENDING_DELETE))
                tokens.push_back(std::string("UserDoDelete=") + chosen->editUser);
            else if (chosen->editUser && (chosen->recordFlags & PDB_TREC_PENDING_INSERT))
                tokens.push_back(std::string("UserDoInsert=") + chosen->editUser);
            line = "# %TargetInfo " + infoName(pdbRelativeForm(p, chosen->name));
            for (size_t k = 0; k < tokens.size(); k++)
                line += (k ? ",\t" : "\t") + tokens[k];
        } else if (t->ruleKind == PDB_RULE_NAMED && t->targetClass != PDB_CLASS_OBJECT) {
            int u = PdbFindUniqueId(p, t->id);
            if (!u)
                continue;
            line = "# %TargetInfo " + infoName(pdbRelativeForm(p, t->name)) + "\tUniqueId=" + hex(u);
            const char *type = t->type > 0 ? PdbTypeName(p, t->type) : nullptr;
            if (type)
                line += std::string("\tTargetType=") + type;
            if (t->ideFlags != PDB_IDE_FLAGS_UNSET)
                line += (type ? ",\tIDEFlags=" : "\tIDEFlags=") + hex((unsigned)t->ideFlags);
        } else {
            continue;
        }
        lines.push_back(line + "\n");
    }
    // In name order: the order targets were made in changes from one load
    // to the next (a source read from an object-file rule comes first).
    std::sort(lines.begin(), lines.end());
    for (auto &line : lines)
        put(w, line);
}

void writeFolders(Writer &w)
{
    PdbProject *p = w.p;
    put(w, "\n\n");
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = &p->folders[i];
        if ((f->flags & (PDB_FOLDER_DELETED | PDB_FOLDER_NOT_WRITTEN)) || f->id == p->rootFolder ||
            f->kind == PDB_FOLDER_DIRECTORY || f->kind == PDB_FOLDER_MAKEFILE)
            continue;
        int id = f->id;
        put(w, "# %UniqueId:\t" + hex(PdbGetUniqueId(p, id)) + "\n");
        f = PdbGetFolder(p, id);
        if (f->treePos > 0)
            put(w, "# %TreeIndex:\t" + hex((unsigned)f->treePos) + "\n");
        if (f->ideFlags != PDB_IDE_FLAGS_UNSET)
            put(w, "# %IDEFlags:\t" + hex((unsigned)f->ideFlags) + "\n");
        if (f->flags & PDB_FOLDER_INCLUDES)
            put(w, "# %IncludesFolder\n");
        else if (f->kind == PDB_FOLDER_EXTERNAL)
            put(w, "# %ExternalDirectories\n");
        std::string name;
        for (const char *s = f->name ? f->name : ""; *s; s++) {
            if (*s == '"' || *s == '\\') // the reader takes the character after a backslash as it stands
                name += '\\';
            name += *s;
        }
        put(w, "# %Folder\n# \"" + name + "\" : " + (f->owner > 0 ? hex(f->owner) : std::string()) + "\n");
        if (f->kind == PDB_FOLDER_EXTERNAL) {
            if (f->path)
                put(w, "#\t" + pdbRelativeForm(p, f->path) + "\n");
        } else if (!(f->flags & PDB_FOLDER_MEMBERS_NOT_WRITTEN)) {
            std::vector<int> members(f->members, f->members + f->memberCount);
            for (int m : members)
                if (PdbObjectExists(p, m) == 0)
                    if (int u = PdbFindUniqueId(p, m))
                        put(w, "#\t" + hex(u) + "\n");
        }
        put(w, "#\n");
    }
}

// Whether t is a ".PHONY" rule that names only the project's written
// makefiles (N.mak, N.wrk, as the writers add it to either): its line
// carries no annotation, so its unique id is new at every load.
bool namesOnlyWrittenFiles(PdbProject *p, const PdbTarget &t)
{
    if (strcmp(t.name, ".PHONY") != 0)
        return false;
    std::vector<std::string> words = pdbTextWords(t.prerequisites);
    for (auto &word : words) {
        std::string base = word.substr(word.rfind('/') == std::string::npos ? 0 : word.rfind('/') + 1);
        if (base != pdbRuleWord(std::string(p->projectName) + ".mak") &&
            base != pdbRuleWord(std::string(p->projectName) + ".wrk"))
            return false;
    }
    return !words.empty();
}

// Gives every object that the annotations name by unique id its id before
// the header is written, so that the counter written there lies above all
// of them.
void assignWrittenIds(Writer &w)
{
    PdbProject *p = w.p;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget &t = p->targets[i];
        if (live(t) && t.ruleKind == PDB_RULE_NAMED && t.targetClass == PDB_CLASS_OBJECT) {
            int source = objectSource(p, &t);
            if (source >= 0)
                PdbGetUniqueId(p, source);
        }
    }
    if (w.variant == STABLE)
        for (int i = 0; i < p->folderCount; i++) {
            PdbFolder &f = p->folders[i];
            if (!(f.flags & (PDB_FOLDER_DELETED | PDB_FOLDER_NOT_WRITTEN)) && f.id != p->rootFolder &&
                f.kind != PDB_FOLDER_DIRECTORY && f.kind != PDB_FOLDER_MAKEFILE)
                PdbGetUniqueId(p, p->folders[i].id);
        }
    // The counter written lies above every unique id the files can name:
    // those of live targets, macros and folders, and of file objects that
    // are members of a written folder. File objects get fresh unique ids
    // at every load and nothing keeps them otherwise, so counting them
    // would move the written counter on at every load and save.
    // Object files are alike: no line names them by unique id.
    std::set<int> inFolder;
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder &f = p->folders[i];
        if (f.flags & (PDB_FOLDER_DELETED | PDB_FOLDER_NOT_WRITTEN | PDB_FOLDER_MEMBERS_NOT_WRITTEN))
            continue;
        inFolder.insert(f.members, f.members + f.memberCount);
    }
    int highest = PDB_FIRST_UNIQUE_ID - 1;
    for (int i = 0; i < p->uniqueIds.count; i++) {
        const PdbIdPair &pair = p->uniqueIds.pairs[i];
        if (PdbObjectExists(p, pair.objectId) != 0 || pdbFromInclude(p, pair.objectId))
            continue;
        PdbTarget *t = PdbGetTarget(p, pair.objectId);
        bool object = t && t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_OBJECT;
        if ((PdbIdKind(pair.objectId) == PDB_KIND_FILE || object) && !inFolder.count(pair.objectId))
            continue;
        if (t && ((p->layout && isSelfPhony(w, *t)) || namesOnlyWrittenFiles(p, *t)))
            continue; // its line carries no annotation
        PdbMacro *m = PdbGetMacro(p, pair.objectId);
        if (m && !pdbMacroAnnotated(p, m->name) && !inFolder.count(pair.objectId))
            continue; // kept lines define it: no annotation names it
        if (pdbMacroReferredOnly(p, m) && !inFolder.count(pair.objectId))
            continue; // not written (inMacroSection)

        highest = std::max(highest, pair.uniqueId);
    }
    w.firstUniqueId = std::min(p->nextUniqueId, std::max(highest + 1, PDB_FIRST_UNIQUE_ID));
}

// Lines without their blank lines, which the model may not keep.
std::string unblanked(const std::string &lines)
{
    std::string out;
    for (size_t at = 0; at < lines.size();) {
        size_t end = std::min(lines.find('\n', at), lines.size());
        std::string line = lines.substr(at, end - at);
        if (line.find_first_not_of(" \t\r") != std::string::npos)
            out += line + "\n";
        at = end + 1;
    }
    return out;
}

// A text's words joined by single blanks (continued lines as one).
std::string joinedWords(const std::string &text)
{
    std::string out;
    for (auto word : pdbTextWords(text.c_str()))
        out += (out.empty() ? "" : " ") + word;
    return out;
}

// Where the first line of kept rule lines ends, with the lines it goes on
// at (a backslash at its end).
size_t headEnd(const std::string &text)
{
    size_t at = 0;
    for (;;) {
        size_t newline = text.find('\n', at);
        if (newline == std::string::npos)
            return text.size();
        size_t run = 0;
        while (run < newline - at && text[newline - 1 - run] == '\\')
            run++;
        if (run % 2 == 0)
            return newline;
        at = newline + 1;
    }
}

// The prerequisites on the first line of kept rule lines (with the lines
// it goes on at), words joined by single blanks.
std::string headPrerequisitesOf(const std::string &text)
{
    std::string head = text.substr(0, headEnd(text));
    std::string pre = head.find(':') == std::string::npos ? "" : head.substr(head.find(':') + 1);
    return joinedWords(pre.substr(0, pre.find(';')));
}

// Whether kept lines give again a rule of their name whose annotations
// were written already (taken), and none of those left (ids): the reader
// adds them to that rule, so they carry no annotations of their own.
bool givesAgain(PdbProject *p, const std::vector<int> &taken, const std::vector<int> &ids, const std::string &text)
{
    std::string pre = headPrerequisitesOf(text);
    auto samePrerequisites = [&](int id) {
        PdbTarget *t = PdbGetTarget(p, id);
        return t && t->prerequisites && pre == joinedWords(t->prerequisites);
    };
    return std::any_of(taken.begin(), taken.end(), samePrerequisites) &&
           std::none_of(ids.begin(), ids.end(), samePrerequisites);
}

// Takes from ids (rule targets of one name, the first in slot order last)
// the one that the kept lines text define: the pattern rules of a name are
// alternatives, each with its own commands and prerequisites, so the one
// whose commands and prerequisites the lines hold; else the first.
int takeRuleOfLines(PdbProject *p, std::vector<int> &ids, const std::string &text)
{
    size_t chosen = ids.size() - 1;
    size_t newline = headEnd(text);
    std::string head = joinedWords(text.substr(0, newline));
    std::string written = unblanked(newline >= text.size() ? "" : text.substr(newline + 1));
    std::string headPrerequisites = headPrerequisitesOf(text);
    int best = 0;
    for (size_t k = ids.size(); k-- > 0;) {
        PdbTarget *t = PdbGetTarget(p, ids[k]);
        std::string commands = unblanked(t && t->commands ? t->commands : "");
        std::string prerequisites = joinedWords(t && t->prerequisites ? t->prerequisites : "");
        // The lines' own commands and prerequisites count most, then lines
        // that only hold them.
        int score = 0;
        if (!commands.empty() && commands == written)
            score += 4;
        else if (!commands.empty() && written.find(commands) != std::string::npos)
            score += 2;
        if (!prerequisites.empty() && prerequisites == headPrerequisites)
            score += 2;
        else if (!prerequisites.empty() && head.find(prerequisites) != std::string::npos)
            score += 1;
        if (score > best) {
            best = score;
            chosen = k;
        }
    }
    int id = ids[chosen];
    ids.erase(ids.begin() + long(chosen));
    return id;
}

// The makefile's own text in its order: kept lines as they were read, the
// macros and rules the model holds where they stood. Then a macro that
// kept lines define but that was changed since reading is defined again
// with its new value.
void writeLayout(Writer &w)
{
    PdbProject *p = w.p;
    if (!p->layout)
        return;
    std::set<std::string> annotated;
    // The rule targets of each name in slot order: a special target has
    // one for each of its rules.
    std::map<std::string, std::vector<int>> rules;
    std::map<std::string, std::vector<int>> taken; // those whose annotations are written
    // Those an included file defines are not the makefile's own lines.
    for (int i = p->targetCount - 1; i >= 0; i--)
        if (live(p->targets[i]) && isRule(p->targets[i]) && !pdbFromInclude(p, p->targets[i].id))
            rules[p->targets[i].name].push_back(p->targets[i].id);
    bool suffixes = false;
    for (auto &item : p->layout->items) {
        if (item.kind == PDB_LAYOUT_SUFFIXES) {
            PdbWriteConversions(p, w.out);
            suffixes = true;
        } else if (item.kind == PDB_LAYOUT_KEPT) {
            // The first kept lines that define an object carry its
            // annotations, which the reader gives to what they define.
            if (w.annotated() && item.defines == PDB_LAYOUT_MACRO && annotated.insert(item.name).second) {
                if (PdbMacro *m = PdbFindMacro(p, item.name.c_str()); m && !(m->flags & PDB_MACRO_DELETED))
                    writeMacroAnnotations(w, m);
            } else if (w.annotated() && item.defines == PDB_LAYOUT_RULE && !rules[item.name].empty() &&
                       !givesAgain(p, taken[item.name], rules[item.name], item.text)) {
                int id = takeRuleOfLines(p, rules[item.name], item.text);
                taken[item.name].push_back(id);
                if (w.annotatedKept.insert(id).second)
                    writeRuleAnnotations(w, id);
            }
            put(w, item.text + endOfLines(item.text));
        } else if (item.kind == PDB_LAYOUT_MACRO) {
            PdbMacro *m = PdbFindMacro(p, item.text.c_str());
            if (m && !(m->flags & PDB_MACRO_DELETED) && !isDirectoryMacro(m->name))
                writeMacro(w, m->id);
        } else if (PdbTarget *t = PdbFindRuleTarget(p, item.text.c_str()); t && live(*t) && isRule(*t)) {
            writeRule(w, t->id);
        }
    }
    if (!suffixes)
        PdbWriteConversions(p, w.out);
    for (auto &[name, value] : p->layout->keptMacros) {
        PdbMacro *m = PdbFindMacro(p, name.c_str());
        if (m && !(m->flags & PDB_MACRO_DELETED) && !isDirectoryMacro(m->name) && pdbIsDefinableName(m->name) &&
            value != (m->value ? m->value : ""))
            writeMacro(w, m->id);
    }
}

// Creates dir with its parents and opens path atomically; the detail names
// the step that failed.
// A project file of the user's made read-only is checked out when the
// project's back end keeps it and the user says so, else (copied so) made
// writable when the user says so; without that the save refuses it.
void offerWritable(PdbProject *p, const std::string &path)
{
    std::string final = followLinks(path);
    struct stat st;
    if (stat(final.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & S_IWUSR))
        return;
    auto checkOut = pdbEditorHooks.checkOutProjectFile;
    if (checkOut && p->nodeClient && checkOut(p->nodeClient, final.c_str(), 1) == 1) {
        std::string question = "The file ^b'" + path +
                               "'^b is read-only: it is checked in under revision control.\nCheck it out and save it?";
        if (PdbAskQuestion(p, question.c_str(), PDB_ASK_YES_NO) == PDB_ANSWER_YES)
            checkOut(p->nodeClient, final.c_str(), 0);
        return;
    }
    std::string question = "The file ^b'" + path + "'^b is read-only.\nMake it writable and save it?";
    if (PdbAskQuestion(p, question.c_str(), PDB_ASK_YES_NO) == PDB_ANSWER_YES)
        chmod(final.c_str(), (st.st_mode & 07777) | S_IWUSR);
}

int openInto(PdbProject *p, PdbAtomicFile *file, const char *dir, const std::string &path, const char *dirMessage,
             const char *fileMessage)
{
    // Where the user no longer keeps the project nothing is written: its
    // folder would be made again without the sources.
    if (pdbProjectFolderGone(p))
        return pdbFolderGoneError(p);
    if (PdbMakeDirs(dir) != 0) {
        int err = errno ? errno : EACCES;
        PdbAddErrorDetail(dirMessage);
        return pdbError = err;
    }
    offerWritable(p, path);
    if (int err = PdbAtomicOpen(file, path.c_str())) {
        PdbAddErrorDetail(fileMessage);
        return pdbError = err;
    }
    return 0;
}

// The sections every variant writes: macros, vpath directives, suffix
// rules and targets.
void writeSections(Writer &w)
{
    writeMacros(w);
    if (!w.p->layout) {
        writeVpath(w);
        writeIncludes(w, 'E');
    }
    if (!w.p->layout)
        PdbWriteConversions(w.p, w.out);
    writeLayout(w);
    writeTargets(w);
}

// Renames the written file into place; on failure the detail names it.
int commitOr(PdbAtomicFile *file, const std::string &detail)
{
    if (int err = PdbAtomicCommit(file)) {
        PdbAddErrorDetail(detail.c_str());
        return err;
    }
    return 0;
}

// The notice given before a plain makefile is rewritten: where its
// original is kept and what the rewrite cannot keep.
std::string rewriteNotice(PdbProject *p, const std::string &path, const std::string &orig)
{
    std::string text = "The makefile ^b'" + path + "'^b is rewritten as a project makefile; the original was kept as ^b'" +
                       orig + "'^b.";
    if (p->rewriteLosses && *p->rewriteLosses) {
        text += "\nThe rewritten makefile does not keep:";
        std::string losses = p->rewriteLosses;
        for (size_t at = 0; at < losses.size();) {
            size_t end = losses.find('\n', at);
            text += "\n  - " + losses.substr(at, end - at);
            at = end == std::string::npos ? losses.size() : end + 1;
        }
    }
    return text;
}

// A copy of the file at PATH beside it under a free name (PATH.orig, else
// PATH.orig.1, PATH.orig.2 ...), made exclusively with the file's mode:
// the copy's path, or empty when none could be made (errno tells why).
std::string keepCopy(const std::string &path)
{
    int in = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat st;
    if (in < 0 || fstat(in, &st) != 0) {
        int err = errno;
        if (in >= 0)
            close(in);
        errno = err;
        return "";
    }
    std::string copy;
    int out = -1;
    for (int n = 0; n < 1000 && out < 0; n++) {
        copy = path + ".orig" + (n ? "." + std::to_string(n) : "");
        out = open(copy.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 0777);
        if (out < 0 && errno != EEXIST)
            break;
    }
    int err = out < 0 ? errno : 0;
    if (out >= 0) {
        bool ok = PdbCopyFd(out, in) >= 0;
        err = ok ? 0 : errno ? errno : EIO;
        if (close(out) != 0 && !err)
            err = errno ? errno : EIO;
        if (err)
            unlink(copy.c_str());
    }
    close(in);
    errno = err;
    return err ? "" : copy;
}

// Whether the file at PATH holds nothing, or a makefile this program
// wrote (the project makefile's header, or the working makefile's first
// definitions): what the writers may replace unasked.
bool writtenHere(const std::string &path)
{
    char head[256];
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    ssize_t n = read(fd, head, sizeof head);
    close(fd);
    if (n < 0)
        return false;
    std::string text(head, (size_t)n);
    static const char header[] = "#\n#\tFile is generated automatically! Don't edit it!\n";
    if (text.empty() || text.rfind(header, 0) == 0)
        return true;
    size_t next = text.find("\n\n");
    return text.rfind("PROJECT_DIR = ", 0) == 0 && next != std::string::npos &&
           text.compare(next + 2, 18, "IDE_WORKING_DIR = ") == 0;
}

// Keeps the original of a plain makefile named N.mak under a free name
// before its first rewrite and tells the user where.
int keepOriginal(PdbProject *p, const std::string &path)
{
    if (!(p->stateFlags & (PDB_STATE_PLAIN | PDB_STATE_PLAIN_ON_DISK)) || path != p->makefilePath)
        return 0;
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || writtenHere(path))
        return 0;
    std::string orig = keepCopy(path);
    if (orig.empty()) {
        int err = errno ? errno : EIO;
        PdbAddErrorDetail(("Can't keep the original of " + path + "\n").c_str());
        return pdbError = err;
    }
    PdbAskQuestion(p, rewriteNotice(p, path, orig).c_str(), 1);
    return 0;
}

std::string workingPath(PdbProject *p) { return std::string(p->workingDir) + p->projectName + ".wrk"; }
std::string stablePath(PdbProject *p) { return std::string(p->projectDir) + p->projectName + ".mak"; }

// Files that stand where the working makefile (WORKING) and the project
// makefile (STABLE) are written and that this program did not write (a
// makefile for another make named as the project's, say) are replaced
// only when the user says so, each kept first under a free name beside it
// that the question gives. The project makefile the project was opened
// from is its own. 0 to go on; ECANCELED when the answer is no, or when
// no one can be asked, and then nothing is written and no copy stays.
int confirmForeign(PdbProject *p, bool working, bool stable)
{
    std::vector<std::string> paths;
    if (working)
        paths.push_back(workingPath(p));
    if (stable && stablePath(p) != p->makefilePath)
        paths.push_back(stablePath(p));
    std::vector<std::pair<std::string, std::string>> kept; // file, its copy
    for (const std::string &given : paths) {
        std::string path = followLinks(given);
        struct stat st;
        if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || writtenHere(path))
            continue;
        std::string copy = keepCopy(path);
        if (copy.empty()) {
            int err = errno ? errno : EIO;
            for (auto &[file, made] : kept)
                unlink(made.c_str());
            PdbAddErrorDetail(("Can't keep a copy of " + path + "\n").c_str());
            return pdbError = err;
        }
        kept.push_back({path, copy});
    }
    if (kept.empty())
        return 0;
    std::string text = kept.size() == 1 ? "The project's makefile is written to a file that Tarvel did not write:"
                                        : "The project's makefiles are written to files that Tarvel did not write:";
    for (auto &[file, copy] : kept)
        text += "\n  ^b'" + file + "'^b, kept as ^b'" + copy + "'^b";
    text += kept.size() == 1 ? "\nReplace it?" : "\nReplace them?";
    if (int answer = PdbAskQuestion(p, text.c_str(), PDB_ASK_YES_NO);
        answer == PDB_ANSWER_YES || answer == PDB_ANSWER_YES_ALL)
        return 0;
    std::string detail = "Not saved: Tarvel did not write";
    for (auto &[file, copy] : kept) {
        unlink(copy.c_str());
        detail += " " + file;
    }
    PdbAddErrorDetail((detail + "\n").c_str());
    return pdbError = ECANCELED;
}

// Asks before a makefile is written that would not keep what the user
// changed (see pdbLayoutLosses): 0 to go on; ECANCELED when the answer is
// no, or when no one can be asked, and then nothing is written.
int confirmLosses(PdbProject *p)
{
    std::string losses = pdbLayoutLosses(p) + (p->rewriteLosses ? p->rewriteLosses : "");
    if (losses.empty())
        return 0;
    std::string makefile = std::string(p->projectDir) + p->projectName + ".mak";
    std::string text = pdbLayoutLossAdvice(p);
    std::string rewrite = p->rewriteLosses ? p->rewriteLosses : "";
    if (!rewrite.empty()) {
        text += "The makefile ^b'" + makefile + "'^b, saved from ^b'" + p->makefilePath + "'^b, does not keep:";
        for (size_t at = 0; at < rewrite.size();) {
            size_t end = rewrite.find('\n', at);
            text += "\n  - " + rewrite.substr(at, end - at);
            at = end == std::string::npos ? rewrite.size() : end + 1;
        }
        text += "\n";
    }
    text += "Saving now writes the project's other changes to ^b'" + makefile +
            "'^b and leaves what is said above as it is.\nSave now?";
    if (PdbAskQuestion(p, text.c_str(), PDB_ASK_YES_NO) == PDB_ANSWER_YES) {
        pdbAcceptLayoutLosses(p);
        free(p->rewriteLosses);
        p->rewriteLosses = nullptr;
        return 0;
    }
    PdbAddErrorDetail(("Not saved: the makefile would not keep\n" + losses).c_str());
    return pdbError = ECANCELED;
}

int writeWorking(PdbProject *p)
{
    std::string path = workingPath(p);
    PdbAtomicFile file;
    if (int err = openInto(p, &file, p->workingDir, path, "Can't create working dir\n",
                           "Can't create working project file\n"))
        return err;
    PdbMarkMacros(p);
    Writer w{p, file.fp, WORKING, PdbUsesWorkingDir(p) != 0};
    findSelfNames(w, path);
    if (!w.separate) {
        assignWrittenIds(w);
        writeHeader(w);
    }
    writeSections(w);
    if (int err = commitOr(&file, "Can't write working project file\n"))
        return err;
    p->stateFlags |= PDB_STATE_ON_DISK;
    return 0;
}

int writeStable(PdbProject *p)
{
    std::string path = stablePath(p);
    PdbAtomicFile file;
    if (int err = openInto(p, &file, p->projectDir, path, "Can't create stable dir\n", "Can't create project file\n"))
        return err;
    if (p->topLevelCount > 0 && (p->stateFlags & PDB_STATE_FRESH_TREE))
        for (int i = 0; i < p->topLevelCount; i++)
            PdbSetTreeIndex(p, p->topLevel[i], i + 1);
    Writer w{p, file.fp, STABLE, PdbUsesWorkingDir(p) != 0};
    findSelfNames(w, path);
    assignWrittenIds(w);
    writeHeader(w);
    writeSections(w);
    writeTargetInfo(w);
    writeFolders(w);
    if (int err = keepOriginal(p, path)) {
        PdbAtomicAbort(&file);
        return err;
    }
    if (int err = commitOr(&file, "Can't write project file\n"))
        return err;
    p->stateFlags = (p->stateFlags & ~PDB_STATE_PLAIN_ON_DISK) | PDB_STATE_ON_DISK;
    pdbWriteSideFiles(p);
    return 0;
}

} // namespace

int PdbWriteWorking(PdbProject *p)
{
    PdbClearErrorDetail();
    int err = confirmLosses(p);
    err = err ? err : confirmForeign(p, true, false);
    return err ? err : writeWorking(p);
}

int PdbWriteStable(PdbProject *p)
{
    PdbClearErrorDetail();
    int err = confirmLosses(p);
    err = err ? err : confirmForeign(p, false, true);
    return err ? err : writeStable(p);
}

int PdbSave(PdbProject *p)
{
    PdbClearErrorDetail();
    int err = confirmLosses(p);
    err = err ? err : confirmForeign(p, true, true);
    err = err ? err : writeWorking(p);
    return err ? err : writeStable(p);
}

int PdbExportMakefile(PdbProject *p, const char *path)
{
    PdbClearErrorDetail();
    if (!path || !*path)
        return pdbError = EINVAL;
    PdbAtomicFile file;
    if (int err = PdbAtomicOpen(&file, path)) {
        if (err != EACCES)
            PdbAddErrorDetail((std::string("Can't create exported makefile ") + path + "\n").c_str());
        return err;
    }
    Writer w{p, file.fp, EXPORT, PdbUsesWorkingDir(p) != 0};
    findSelfNames(w, path);
    put(w, "#\n# Makefile was exported from Tarvel project\n#\n");
    writeBlock(w, "# %IdeImportedFrom:\t", p->importedFrom ? p->importedFrom : p->makefilePath);
    writeSections(w);
    return commitOr(&file, std::string("Can't write exported makefile ") + path + "\n");
}

void pdbWriteSideFiles(PdbProject *p)
{
    PdbWriteFileInfo(p);
    PdbWriteFolderLists(p);
}

void pdbReadSideFilesAtOpen(PdbProject *p)
{
    PdbReadFileInfo(p);
}
