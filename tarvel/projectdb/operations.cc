// Whole-project operations: make commands, descriptive texts, working
// directory, project file lists, renames and database file names.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"
#include "projectdb/pdb_writer_internal.h"

// Resolves project ids to targets, files, macros or folders and turns them into make command
// lines, path lists or changes on disk. Failures are largely reported through the shared pdbError,
// which the larger operations clear on entry. Path lists are collected in a PathList, which drops
// duplicates, and finish hands the array to the caller. A rename runs in a fixed order: find the
// child, check for name clashes, move the file, rewrite recipes and macro values, then queue the
// new names, flush them and write the working makefile. Until the move, nothing in the project or
// on disk has changed, so a refusal there needs no undoing.
std::string pdbQuoteForCommand(const std::string &name)
{
    std::string q = pdbShellQuote(name);
    std::string out;
    for (char c : q) {
        out += c;
        // The command line is expanded as make text later, where $$ stands for one literal dollar:
        // a file named a$b must go in as a$$b.
        if (c == '$')
            out += '$';
    }
    return out;
}

namespace {

// Falls back to the path as given when normalizing yields null.
std::string normalized(const std::string &path)
{
    const char *n = PdbNormalizePath(path.c_str());
    return n ? n : path;
}

// The words of a macro as the working makefile writes them, each quoted,
// joined by single blanks.
std::string macroItem(PdbProject *p, PdbMacro *m)
{
    bool separate = PdbUsesWorkingDir(p);
    std::string value = m->value ? m->value : "";
    // With a separate working directory the value is expanded before it is split, so references to
    // macros become the words they stand for.
    if (separate)
        value = pdbTake(PdbExpand(p, value.c_str()));
    struct Item {
        PdbProject *p;
        bool separate;
        std::string text;
    } item{p, separate, ""};
    // The callback captures nothing, so its state travels through the void pointer to item, which
    // outlives the call.
    RunThroughWords(p, value.c_str(), [](PdbProject *p, int id, void *c, const char *word) -> int {
        Item *it = static_cast<Item *>(c);
        std::string w;
        if (id >= 0 && PdbIdKind(id) == PDB_KIND_TARGET && PdbGetTarget(p, id)) {
            PdbTarget *t = PdbGetTarget(p, id);
            w = pdbQuoteForCommand(it->separate ? pdbTargetCurrent(p, t) : pdbRelativeForm(p, t->name));
        } else if (id >= 0 && PdbIdKind(id) == PDB_KIND_MACRO) {
            // A macro word stays unquoted: quoting would double its dollar and the expansion at
            // the end of PdbMakeCommand would no longer replace it.
            w = word;
        } else {
            w = pdbQuoteForCommand(word);
        }
        it->text += (it->text.empty() ? "" : " ") + w;
        return 0;
    }, &item);
    return item.text;
}

// Folders of these kinds get their command from PdbFolderMakeCommand; others are written out as a
// list of member paths.
bool isDirectoryKind(int kind)
{
    return kind == PDB_FOLDER_DIRECTORY || kind == PDB_FOLDER_EXTERNAL || kind == PDB_FOLDER_MAKEFILE;
}

// Sets the error and yields null, so a caller can fail in a single return statement.
char *badId()
{
    pdbError = PDB_ERR_BAD_ID;
    return nullptr;
}

// A null text clears the field. The old string is freed, so pointers to it taken earlier are dead
// after this.
void replaceText(char **field, const char *text)
{
    free(*field);
    *field = text ? strdup(text) : nullptr;
}

// The caller owns the result, and an unset text comes back as an empty string rather than null.
char *copyOrEmpty(const char *text)
{
    return strdup(text ? text : "");
}

} // namespace

// ---- make commands ---------------------------------------------------------

char *PdbMakeCommand(PdbProject *p, int parentId, int index, const char *command, const char *extra)
{
    pdbError = 0;
    std::string more = extra ? extra : "";
    // The switch reduces parent and index to one object id, and the chain of tests after it turns
    // that object into the text of the command's last part.
    int object = -1;
    switch (PdbIdKind(parentId)) {
    case PDB_KIND_TARGET: {
        PdbTarget *t = PdbGetTarget(p, parentId);
        // A negative index is let through here and means the parent target itself; an index at or
        // past depCount is refused.
        if (!t || index >= t->depCount)
            return badId();
        object = index < 0 ? parentId : t->deps[index];
        break;
    }
    case PDB_KIND_MACRO: {
        char *word = PdbGetMacroWord(p, parentId, index);
        if (!word)
            return badId();
        int n = 0;
        // A word can match several targets, and the first one found is used.
        int *ids = PdbFindTargets(p, word, &n);
        free(word);
        if (n == 0)
            return badId();
        object = ids[0];
        break;
    }
    case PDB_KIND_FOLDER: {
        PdbFolder *f = PdbGetFolder(p, parentId);
        // Unlike for a target, a negative index is an error here: a folder parent needs a member
        // to work on.
        if (!f || index < 0 || index >= f->memberCount)
            return badId();
        object = f->members[index];
        if (isDirectoryKind(f->kind))
            return PdbFolderMakeCommand(p, parentId, object, more.c_str());
        break;
    }
    default:
        return badId();
    }

    std::string item;
    bool separate = PdbUsesWorkingDir(p);
    // The tests run from target to file, macro and folder, and an id that is none of them is a bad
    // id. Names are written as seen from the working directory when the project uses a separate
    // one.
    if (PdbTarget *t = PdbGetTarget(p, object)) {
        item = pdbQuoteForCommand(separate ? pdbTargetCurrent(p, t) : std::string(t->name));
    } else if (PdbGetFileName(p, object)) {
        item = pdbQuoteForCommand(separate ? pdbTake(PdbGetFileCurrentPath(p, object)) : pdbTake(PdbGetObjectName(p, object)));
    } else if (PdbMacro *m = PdbGetMacro(p, object)) {
        item = macroItem(p, m);
    } else if (PdbFolder *f = PdbGetFolder(p, object)) {
        // Here the folder itself is the object, so -1 goes where the switch above passed a
        // member's id.
        if (isDirectoryKind(f->kind))
            return PdbFolderMakeCommand(p, object, -1, more.c_str());
        item = pdbTake(PdbFolderMemberPaths(p, object));
    } else {
        return badId();
    }
    std::string line;
    // With command "ls", extra "-l" and item "a.c" the line is "ls -l a.c". Without extra, two
    // blanks stand between command and item, which the shell reads as one.
    if (command) {
        line = std::string(command) + " " + more + " " + item;
    } else {
        std::string working = p->workingDir;
        // The file name is joined without a slash because workingDir ends in one: /w/ and project
        // demo give /w/demo.wrk.
        line = "@cd " + pdbQuoteForCommand(working) + ";; $(MAKE) $(MAKEFLAGS) -f " +
               pdbQuoteForCommand(working + p->projectName + ".wrk") + " " + more + " " + item;
    }
    // Expansion comes last so that $(MAKE), $(MAKEFLAGS), macro words and the doubled dollars of
    // quoted names are resolved in one pass.
    return PdbExpand(p, line.c_str());
}

// ---- descriptive texts -------------------------------------------------------

void PdbSetComment(PdbProject *p, const char *text) { replaceText(&p->comment, text); }
char *PdbGetComment(PdbProject *p) { return copyOrEmpty(p->comment); }
void PdbSetDescription(PdbProject *p, const char *text) { replaceText(&p->description, text); }
char *PdbGetDescription(PdbProject *p) { return copyOrEmpty(p->description); }
void PdbSetCreationTime(PdbProject *p, const char *text) { replaceText(&p->creationTime, text); }
char *PdbGetCreationTime(PdbProject *p) { return copyOrEmpty(p->creationTime); }
void PdbSetAuthor(PdbProject *p, const char *text) { replaceText(&p->author, text); }
char *PdbGetAuthor(PdbProject *p) { return copyOrEmpty(p->author); }

// Returns the stored string, not a copy: the caller must not free it, and the next call replaces
// it.
const char *PdbSetImportedFrom(PdbProject *p, const char *text)
{
    replaceText(&p->importedFrom, text);
    return p->importedFrom;
}

// Keeps the text up to the first newline: "1.2\nbeta" is stored as "1.2". A null text clears the
// version.
int PdbSetVersion(PdbProject *p, const char *text)
{
    free(p->version);
    p->version = text ? pdbStrdup(std::string_view(text).substr(0, strcspn(text, "\n"))) : nullptr;
    return 0;
}

// Gives the stored pointer, null when unset, whereas the getters for comment or author hand out a
// copy. The pointer is good until the version is set again.
const char *PdbGetVersion(PdbProject *p)
{
    return p->version;
}

// Returns the previous depth, which lets a caller restore it afterwards.
int PdbSetBaseDepth(PdbProject *p, int depth)
{
    int old = p->baseDepth;
    p->baseDepth = depth;
    return old;
}

int PdbGetBaseDepth(PdbProject *p)
{
    return p->baseDepth;
}

int PdbSetTagsMode(PdbProject *p, unsigned char mode, int flags)
{
    p->tagsMode = mode;
    p->tagsFlags = flags;
    return 0;
}

// ---- working directory ---------------------------------------------------------

int PdbSetWorkingDir(PdbProject *p, const char *path)
{
    // A missing or empty path gives -1 and leaves pdbError as it was, unlike the failures below,
    // which return an errno value.
    if (!path || !*path)
        return -1;
    // A relative path is taken from the project's directory, not from the process's current one.
    std::string dir = path[0] == '/' ? std::string(path) : std::string(p->projectDir) + path;
    dir = normalized(dir);
    // The directory is created and entered before the project is told of it, so on failure the
    // project keeps its old setting. The chdir holds for the whole process: relative paths used
    // elsewhere resolve from there afterwards.
    if (PdbMakeDirs(dir.c_str()) != 0 || chdir(dir.c_str()) != 0)
        return pdbError = errno;
    // Other code appends file names straight to workingDir, so /tmp/w has to be stored as /tmp/w/.
    if (dir.back() != '/')
        dir += '/';
    pdbSetWorkingDir(p, dir);
    return 0;
}

char *PdbGetWorkingDir(PdbProject *p)
{
    return strdup(p->workingDir);
}

// ---- files of a project ----------------------------------------------------------

int PdbAddUniquePath(char ***paths, int *count, const char *path)
{
    // Paths are compared in normalized form, so two spellings of one path take a single entry. An
    // unchanged count tells the caller nothing was added.
    std::string n = normalized(path);
    for (int i = 0; i < *count; i++)
        if (n == (*paths)[i])
            return *count;
    // The result goes to a separate variable first: when realloc fails, the old array is still
    // valid and still the caller's.
    char **grown = static_cast<char **>(realloc(*paths, (*count + 1) * sizeof(char *)));
    if (!grown)
        return *count;
    *paths = grown;
    grown[(*count)++] = pdbStrdup(n);
    return *count;
}

// For project demo, kind 0 names demo.makdb, 1 names demo.makdb-new and other values
// demo.makdb.bak, next to the project. The caller owns the string.
char *PdbDatabasePath(PdbProject *p, int kind)
{
    const char *suffix = kind == 0 ? ".makdb" : kind == 1 ? ".makdb-new" : ".makdb.bak";
    return pdbStrdup(std::string(p->projectDir) + p->projectName + suffix);
}

namespace {

// Uses lstat, so a symbolic link counts as existing even when what it points to is gone.
bool exists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// Has no destructor: the array and its strings belong to whoever receives them from finish.
struct PathList {
    char **paths = nullptr;
    int count = 0;
    void add(const std::string &path) { PdbAddUniquePath(&paths, &count, path.c_str()); }
};

void addTree(PathList &list, const std::string &dir)
{
    PdbWalkDirectory(dir.c_str(), [](const char *path, void *c, const struct stat *) {
        static_cast<PathList *>(c)->add(path);
    }, &list, 9999, 0);
    // The directory itself belongs to the list too; if the walk has already reported it, the
    // duplicate check drops this one.
    list.add(dir);
}

char **finish(PathList &list, int *count)
{
    *count = list.count;
    // An empty list is returned as null with a count of 0. Otherwise the array and its strings
    // pass to the caller.
    if (list.count == 0) {
        free(list.paths);
        return nullptr;
    }
    return list.paths;
}

} // namespace

char **PdbListProjectFiles(PdbProject *p, int *count)
{
    PathList list;
    std::string projectDir = p->projectDir;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->recordFlags & PDB_TREC_DELETED)
            continue;
        // Sources count when they are flagged as project files, and imported targets are left out
        // whatever their flags.
        if ((t->targetClass == PDB_CLASS_SOURCE && !(t->flags & PDB_TARGET_PROJECT_FILE)) ||
            t->targetClass == PDB_CLASS_IMPORTED)
            continue;
        // The prefix test keeps files outside the project's directory off the list. With /a/p/ as
        // the directory, /a/p/x.c passes and /a/p2/x.c does not.
        std::string stable = pdbTake(pdbTargetStablePath(p, t));
        if (stable.compare(0, projectDir.size(), projectDir) == 0 && exists(stable))
            list.add(stable);
    }
    for (const char *suffix : {".files_info", ".folders_info"}) {
        std::string side = projectDir + p->projectName + suffix;
        if (exists(side))
            list.add(side);
    }
    if (PdbUsesWorkingDir(p)) {
        std::string working = p->workingDir;
        // The trailing slash is dropped, but a lone "/" is kept whole.
        if (working.size() > 1 && working.back() == '/')
            working.pop_back();
        addTree(list, working);
    } else {
        // Without a separate working directory that place may hold unrelated files, so just the
        // .wrk file is listed instead of the tree.
        std::string wrk = std::string(p->workingDir) + p->projectName + ".wrk";
        if (exists(wrk))
            list.add(wrk);
    }
    for (int kind = 0; kind < 3; kind++) {
        std::string db = pdbTake(PdbDatabasePath(p, kind));
        if (exists(db))
            list.add(db);
    }
    list.add(p->makefilePath);
    // A project kept in a directory named after it is listed with the whole directory: for demo, a
    // projectDir ending in /demo-prj/ qualifies. Files listed above are not entered twice.
    std::string own = "/" + std::string(p->projectName) + "-prj/";
    if (projectDir.size() >= own.size() && projectDir.compare(projectDir.size() - own.size(), own.size(), own) == 0)
        addTree(list, projectDir.substr(0, projectDir.size() - 1));
    return finish(list, count);
}

int PdbRemoveFiles(char **paths, int count)
{
    int result = 0;
    // Goes from the last path to the first, so a directory listed before its contents is empty by
    // its turn. One failure does not stop the rest, and the slots report the outcome: an empty
    // string for a removed path, "path: reason" for one that stayed.
    for (int i = count - 1; i >= 0; i--) {
        char *path = paths[i];
        if (!path)
            continue;
        if (!*path)
            continue;
        struct stat st;
        int r;
        // A file that is already gone counts as removed. Other lstat failures are reported.
        if (lstat(path, &st) != 0)
            r = errno == ENOENT ? 0 : -1;
        else
            r = S_ISDIR(st.st_mode) ? rmdir(path) : unlink(path);
        if (r == 0) {
            paths[i] = strdup("");
        } else {
            paths[i] = pdbStrdup(std::string(path) + ": " + strerror(errno));
            result = -1;
        }
        free(path);
    }
    return result;
}

int PdbUnlink(const char *path)
{
    return unlink(path);
}

char **PdbCollectTargetPaths(PdbProject *p, int mode, int *count)
{
    PathList list;
    // The low byte filters targets and the next four bits pick the path: 0x201 gives select 1 and
    // which 2, the stable paths of targets with a source suffix. Values of which other than 1 and
    // 2 yield an empty list.
    int select = mode & 0xff, which = (mode >> 8) & 0xf;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->recordFlags & PDB_TREC_DELETED)
            continue;
        if (select == 1 && !(t->suffixFlags && (*t->suffixFlags & PDB_SUFFIX_SOURCE)))
            continue;
        if (which == 1 && (t->flags & PDB_TARGET_WORKING))
            list.add(pdbTargetWorkingPath(p, t));
        else if (which == 2)
            list.add(pdbTake(pdbTargetStablePath(p, t)));
    }
    return finish(list, count);
}

// ---- renaming ------------------------------------------------------------------

namespace {

// Turns src/a.c and b.c into src/b.c. A path without a slash becomes just the name.
std::string replaceLastComponent(const std::string &path, const char *name)
{
    size_t slash = path.rfind('/');
    return (slash == std::string::npos ? std::string() : path.substr(0, slash + 1)) + name;
}

// The stable path of a target, file object or folder.
std::string stablePathOf(PdbProject *p, int id)
{
    if (PdbTarget *t = PdbGetTarget(p, id))
        return pdbTake(pdbTargetStablePath(p, t));
    if (PdbGetFileName(p, id))
        return pdbTake(PdbGetFileStablePath(p, id));
    if (PdbFolder *f = PdbGetFolder(p, id))
        return f->path ? f->path : "";
    return "";
}

std::string workingPathOf(PdbProject *p, int id)
{
    if (PdbTarget *t = PdbGetTarget(p, id))
        return pdbTargetWorkingPath(p, t);
    if (PdbGetFileName(p, id))
        return pdbTake(PdbGetFileWorkingPath(p, id));
    // Folders have no separate working path, so both path functions agree for them.
    return stablePathOf(p, id);
}

int failWith(const char *detail, int err)
{
    PdbAddErrorDetail(detail);
    return pdbError = err;
}

// The child a rename at INDEX of PARENT names, or -1 with pdbError set.
int renamedChild(PdbProject *p, int parentId, int index)
{
    switch (PdbIdKind(parentId)) {
    case PDB_KIND_TARGET: {
        PdbTarget *t = PdbGetTarget(p, parentId);
        if (!t || index < 0 || index >= t->depCount)
            return pdbError = PDB_ERR_BAD_ID, -1;
        int child = t->deps[index];
        PdbTarget *d = PdbGetTarget(p, child);
        // A dependency on an object with a known source stands for that source: renaming at
        // hello.o renames hello.c, and the object may follow through objectsToCarry.
        if (d && d->targetClass == PDB_CLASS_OBJECT && PdbGetTarget(p, d->data.object.source))
            child = d->data.object.source;
        return child;
    }
    case PDB_KIND_MACRO:
        return PdbGetMacroWordId(p, parentId, index);
    case PDB_KIND_FOLDER: {
        PdbFolder *f = PdbGetFolder(p, parentId);
        if (f && f->kind == PDB_FOLDER_MAKEFILE)
            return failWith("Can't rename in Makefile.\n", PDB_ERR_GENERIC), -1;
        if (!f || (f->kind != PDB_FOLDER_LOGICAL && f->kind != PDB_FOLDER_DIRECTORY && f->kind != PDB_FOLDER_EXTERNAL))
            return failWith("Can't rename .\n", PDB_ERR_GENERIC), -1;
        if (index < 0 || index >= f->memberCount)
            return pdbError = PDB_ERR_BAD_ID, -1;
        return f->members[index];
    }
    default:
        return failWith("Can't rename .\n", PDB_ERR_BAD_ID), -1;
    }
}

// Whether a target or a file object of the project has the name NAME.
bool nameTaken(PdbProject *p, const std::string &name)
{
    int count = 0;
    int *ids = PdbFindTargets(p, name.c_str(), &count);
    for (int i = 0; ids && i < count; i++)
        if (PdbGetTarget(p, ids[i]))
            return true;
    // Finding no target is a welcome answer here, so pdbError is cleared before the file objects
    // are tried.
    pdbError = 0;
    return PdbGetFileInfo(p, name.c_str()) != nullptr;
}

std::string lastComponent(const std::string &path)
{
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name without its last suffix, and the suffix (with its dot).
std::pair<std::string, std::string> stemAndSuffix(const std::string &name)
{
    size_t dot = name.rfind('.');
    // A dot at the very start opens no suffix: .profile is all stem, while a.tar.gz splits into
    // a.tar and .gz.
    if (dot == std::string::npos || dot == 0)
        return {name, ""};
    return {name.substr(0, dot), name.substr(dot)};
}

// Where a file name stands whole in a recipe or a macro value: between
// blanks, quotes, parentheses and the shell's separators (and after "./").
bool wordBoundary(char c, bool before)
{
    // The slash and the dot are in neither set, so a.c is not matched inside src/a.c or a.c.bak.
    // "=" and "(" may stand before a name, ")", ":" and a backslash after it.
    return strchr(before ? " \t\n;'\"=(,<>|&`" : " \t\n;'\")<>|&`,:\\", c) != nullptr;
}

// TEXT with every whole word FROM written as TO.
std::string replacedWord(const std::string &text, const std::string &from, const std::string &to)
{
    // An empty word would be found at the same place forever and the loop below would not end.
    if (from.empty())
        return text;
    std::string out;
    size_t at = 0;
    for (size_t found; (found = text.find(from, at)) != std::string::npos; at = found + from.size()) {
        // Steps back over "./" to judge what precedes it. In "cc ./a.c" that is a blank, so the
        // name is whole; in "../a.c" it is another dot, so it is not. The "./" itself is kept in
        // the output.
        size_t start = found >= 2 && text.compare(found - 2, 2, "./") == 0 ? found - 2 : found;
        bool whole = (start == 0 || wordBoundary(text[start - 1], true)) &&
                     (found + from.size() == text.size() || wordBoundary(text[found + from.size()], false));
        out += text.substr(at, found - at) + (whole ? to : from);
    }
    return out + text.substr(at);
}

// Whether make's recipe COMMANDS names the file it makes (its goal NAME,
// or $@ in any form): one that does not is a compiler's run whose output
// is named after its source (cc -c hello.c makes hello.o).
bool namesItsGoal(const char *commands, const std::string &name)
{
    // A rule without a recipe names nothing, so it counts as one left to make's built-in rules.
    std::string text = commands ? commands : "";
    return text.find("$@") != std::string::npos || text.find("$(@") != std::string::npos ||
           text.find("${@") != std::string::npos || replacedWord(text, name, "") != text;
}

// An object a renamed source's rule makes under the source's old stem,
// renamed with the source so that the project still builds.
struct CarriedObject {
    int id;
    std::string oldName, newName, newPath;
};

// The rules that make their file from the source target SOURCE (its first
// prerequisite) under its stem (hello.o from hello.c) by a recipe that
// does not name that file (or by make's built-in rules): each is to take
// the new stem of NEWPATH. 0, or EEXIST with the detail when the project
// has the new name already.
int objectsToCarry(PdbProject *p, PdbTarget *source, const std::string &newPath, std::vector<CarriedObject> &out)
{
    auto [oldStem, oldSuffix] = stemAndSuffix(lastComponent(source->name));
    std::string newStem = stemAndSuffix(lastComponent(newPath)).first;
    // A move to another directory under the same stem, or a change of suffix alone, carries no
    // objects.
    if (oldStem == newStem)
        return 0;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || (t->ruleKind != PDB_RULE_SINGLE && t->ruleKind != PDB_RULE_DOUBLE) ||
            t->depCount == 0)
            continue;
        PdbTarget *first = PdbGetTarget(p, t->deps[0]);
        auto [stem, suffix] = stemAndSuffix(lastComponent(t->name));
        // When hello.c becomes greet.c, hello.o built by "cc -c hello.c" is carried along as
        // greet.o. With "cc -o hello.o -c hello.c" the recipe fixes the name, so it stays. A
        // program called hello has no suffix and stays too.
        if (!first || strcmp(first->name, source->name) != 0 || stem != oldStem || suffix.empty() ||
            suffix == oldSuffix || namesItsGoal(t->commands, t->name))
            continue;
        std::string path = replaceLastComponent(stablePathOf(p, t->id), (newStem + suffix).c_str());
        std::string name = PdbRelativeName(p, path.c_str());
        if (nameTaken(p, name)) {
            PdbAddErrorDetail(("The project already has " + name + ", the name " + t->name +
                               " would take with the source.\n").c_str());
            return pdbError = EEXIST;
        }
        out.push_back({t->id, t->name, name, path});
    }
    return 0;
}

// Every recipe and macro value that names a renamed file (FROM, TO pairs
// of relative names) names it by its new name.
void renameInTexts(PdbProject *p, const std::vector<std::pair<std::string, std::string>> &renames)
{
    auto renamed = [&](const char *text) {
        std::string out = text ? text : "";
        // The pairs are applied in order, each to the result of the one before.
        for (auto &[from, to] : renames)
            out = replacedWord(out, from, to);
        return out;
    };
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || !t->commands)
            continue;
        if (std::string text = renamed(t->commands); text != t->commands) {
            free(t->commands);
            t->commands = pdbStrdup(text);
        }
    }
    for (int i = 0; i < p->macroCount; i++) {
        PdbMacro *m = &p->macros[i];
        if ((m->flags & (PDB_MACRO_DELETED | PDB_MACRO_FIXED)) || !m->value)
            continue;
        if (std::string text = renamed(m->value); text != m->value) {
            free(m->value);
            m->value = pdbStrdup(text);
        }
    }
    // Expansions cached earlier may still contain the old names.
    PdbClearExpansionCache(p);
}

} // namespace

int PdbRenameMember(PdbProject *p, int parentId, int index, const char *newName, PdbRenameProc callback,
                    void *client)
{
    pdbError = 0;
    PdbClearErrorDetail();
    if (!newName || !*newName)
        return pdbError = EINVAL;
    // The files of a project whose folder went are not where it looks.
    if (pdbProjectFolderGone(p))
        return pdbFolderGoneError(p);
    int child = renamedChild(p, parentId, index);
    // A negative child without an error set goes on to the check below, which reports it as
    // unsupported.
    if (child < 0 && pdbError)
        return pdbError;
    int kind = PdbIdKind(child);
    if (child < 0 || (kind != PDB_KIND_TARGET && kind != PDB_KIND_FILE && kind != PDB_KIND_FOLDER) ||
        PdbObjectExists(p, child) != 0)
        return failWith("Not Implemented yet.\n", PDB_ERR_BAD_ID);

    // Both old paths are taken now, while the model still has the old name; the move and the
    // clean-up below need them.
    std::string oldPath = stablePathOf(p, child);
    std::string oldWorking = workingPathOf(p, child);
    std::vector<CarriedObject> carried;
    bool logicalFolder = kind == PDB_KIND_FOLDER && PdbGetFolder(p, child)->kind == PDB_FOLDER_LOGICAL;
    std::string newPath = newName[0] == '/' ? std::string(newName)
                          : logicalFolder   ? std::string(newName)
                                            : replaceLastComponent(oldPath, newName);
    // The name the model keeps: a file object keeps the form of its name.
    std::string modelName = newPath;
    // A logical folder has no file of its own, so it skips the checks and the move, and its new
    // name is simply queued.
    if (!logicalFolder) {
        newPath = normalized(newPath);
        modelName = newPath;
        if (kind == PDB_KIND_FILE && newName[0] != '/')
            modelName = replaceLastComponent(PdbGetFileName(p, child), newName);
        // A name the project has already is not taken a second time: the
        // tree would show two nodes of it and the makefile keep one rule.
        std::string oldName = kind == PDB_KIND_TARGET ? PdbGetTarget(p, child)->name
                              : kind == PDB_KIND_FILE ? PdbGetFileName(p, child)
                                                      : "";
        std::string takenName = kind == PDB_KIND_TARGET ? PdbRelativeName(p, newPath.c_str()) : modelName;
        if (kind != PDB_KIND_FOLDER && takenName != oldName && nameTaken(p, takenName))
            return failWith(("The project already has " + takenName + ".\n").c_str(), EEXIST);
        // The recipes and macros that name a target's file follow it (a
        // phony target has no file they could name), and so do the objects
        // made under its stem.
        PdbTarget *t = PdbGetTarget(p, child);
        bool follow = t && (exists(oldPath) || t->targetClass == PDB_CLASS_SOURCE);
        // Runs before the question and the transfer, so a clash over an object's name stops the
        // rename with the disk untouched.
        if (follow && objectsToCarry(p, t, newPath, carried) != 0)
            return pdbError;
        // Remembered because the clean-up after a failure may remove a destination that this
        // rename created, but not one that was there before.
        bool existed = exists(newPath);
        if (existed) {
            std::string q = "Destination " + newPath + " exists, continue rename?";
            if (PdbAskQuestion(p, q.c_str(), PDB_ASK_YES_NO) != PDB_ANSWER_YES)
                return pdbError = EEXIST;
        }
        // A target without a file (a phony one) has nothing to move.
        bool moves = exists(oldPath);
        int err = moves ? PdbTransferFile(p, oldPath.c_str(), newPath.c_str(), callback ? 0 : 1) : 0;
        // The callback runs once the new file is in place and before the old one goes. A nonzero
        // answer cancels the rename, with pdbError as the reason if the callback set it.
        if (err == 0 && moves && callback && callback(p->nodeClient, child, oldPath.c_str(), newPath.c_str(), client) != 0)
            err = pdbError ? pdbError : PDB_ERR_GENERIC;
        if (err != 0) {
            if (!existed)
                unlink(newPath.c_str());
            return pdbError = err;
        }
        // The old path goes after transfer and callback have both succeeded. When the two paths
        // are equal, unlinking would delete the renamed file itself, and the same holds for a
        // working copy that lies at the new path.
        if (moves && oldPath != newPath) {
            unlink(oldPath.c_str());
            if (oldWorking != oldPath && oldWorking != newPath)
                unlink(oldWorking.c_str());
        }
        if (follow) {
            // The target's own name comes first, then those of its objects, in the relative form
            // that recipes use.
            std::vector<std::pair<std::string, std::string>> renames = {{oldName, takenName}};
            for (const CarriedObject &o : carried)
                renames.push_back({o.oldName, o.newName});
            renameInTexts(p, renames);
        }
    }
    int result = PdbQueueRename(p, parentId, child, index, modelName.c_str());
    // Carried objects are queued with -1 for parent and index, as they are renamed for themselves
    // and not as a member of something.
    for (const CarriedObject &o : carried)
        PdbQueueRename(p, -1, o.id, -1, o.newPath.c_str());
    // The queued names have to reach the model before the working makefile is written from it.
    PdbFlushChanges(p);
    PdbWriteWorking(p);
    return result;
}

int PdbMemberIndex(PdbProject *p, int parentId, int childId, int *through)
{
    // Preset so that the caller can tell a direct match from one found through an object.
    if (through)
        *through = -1;
    if (PdbTarget *t = PdbGetTarget(p, parentId)) {
        for (int i = 0; i < t->depCount; i++) {
            if (t->deps[i] == childId)
                return i;
            PdbTarget *d = PdbGetTarget(p, t->deps[i]);
            // The counterpart of the lookup in renamedChild: with hello.o as first dependency,
            // asking for hello.c gives index 0 and the id of hello.o in through. The first
            // dependency that matches wins.
            if (d && d->targetClass == PDB_CLASS_OBJECT && d->data.object.source == childId) {
                if (through)
                    *through = d->id;
                return i;
            }
        }
        return -1;
    }
    if (PdbMacro *m = PdbGetMacro(p, parentId)) {
        if (!pdbIsTreeMacro(m))
            return -1;
        char *name = PdbGetObjectName(p, childId);
        if (!name)
            return -1;
        std::string n = pdbTake(name);
        // For a target, the name kept in the target itself is searched for among the macro's
        // words, in place of its object name.
        if (PdbTarget *t = PdbGetTarget(p, childId))
            n = t->name;
        return PdbFindMacroWordIndex(p, m, n.c_str());
    }
    if (PdbGetFolder(p, parentId))
        return PdbFolderMemberIndex(p, parentId, childId);
    return -1;
}
