// Project tags: the ".TAGS.tv" files of a project and of its directory
// folders, their runners, collection and removal, the tags files a tags
// search looks in, and the user's answers about project tags commands.
#include "tags.h"

#include "projectdb/pdb.h"
#include "projectdb/pdb_hooks.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

// Turns project ids into source paths for the tags runners, and finds the resulting tags files
// again for a search. TagsCollect first settles whether the project's own command may run, then
// feeds the project's runner and one runner per directory folder. The runners live in slots of the
// project and its folders, filled by TagsProjectRunner on first use. Answers about commands are
// read from the settings file each time they are needed, not cached. The project database calls in
// through pdbTagsHooks, which TagsInstallHooks has to fill first.
int (*tagsTypeSearchesSymbols)(PdbProject *project, const char *typeName);

namespace {

const char kTagsName[] = ".TAGS.tv";
const char *const kDefaultNames[] = {"tags", "TAGS", ".TAGS.tv"};

// A null or empty directory becomes "/", the root, not the current directory; "/src" becomes
// "/src/", and "/src/" stays as it is.
std::string withSlash(const char *dir)
{
    std::string s = dir ? dir : "";
    if (s.empty() || s.back() != '/')
        s += '/';
    return s;
}

std::string projectTagsPath(PdbProject *p)
{
    return withSlash(p->workingDir ? p->workingDir : p->projectDir) + kTagsName;
}

bool isDirectoryFolder(PdbFolder *f)
{
    return f && (f->kind == 'D' || f->kind == 'E') && f->path;
}

// Borrows the strings of NAMES, so the result is valid only until TagsFreeNames is called on them.
// The closing null is there even for a null NAMES.
std::vector<const char *> nameArray(char **names)
{
    std::vector<const char *> list;
    for (char **n = names; n && *n; n++)
        list.push_back(*n);
    list.push_back(nullptr);
    return list;
}

void say(TagsRunner *r, const std::string &text)
{
    if (r->report)
        r->report(r->clientData, text.c_str(), TAGS_REPORT_OUTPUT, 0);
}

// The project's tags command: NULL for the installation's etags (empty
// or exactly "etags"), else a new text (free).
char *projectCommand(PdbProject *p)
{
    char *command = PdbExpand(p, "$(TAGS)");
    if (!command)
        return nullptr;
    // Blanks are cut at both ends, and newlines at the tail too. For "  etags \n", start is 2 and
    // end goes from 9 to 7, which leaves "etags". A text of blanks alone stops at end == start and
    // gives an empty word.
    size_t start = strspn(command, " \t"), end = strlen(command);
    while (end > start && (command[end - 1] == ' ' || command[end - 1] == '\t' || command[end - 1] == '\n'))
        end--;
    std::string word(command + start, end - start);
    free(command);
    // Only the bare word selects the installed etags; "etags -a" counts as the project's own
    // command and has to be allowed first.
    if (word.empty() || word == "etags")
        return nullptr;
    return strdup(word.c_str());
}

std::string allowedFile;

std::string allowedCommandsPath()
{
    if (!allowedFile.empty())
        return allowedFile;
    const char *home = getenv("HOME");
    return std::string(home ? home : "") + "/.tarvel/tags_commands";
}

// The makefile path comes first, so two projects with different makefiles in one directory get
// separate answers.
std::string projectKey(PdbProject *p)
{
    return p->makefilePath ? p->makefilePath : withSlash(p->projectDir);
}

// Reads the file afresh on each call. A file that cannot be opened gives an empty list, which
// means that no command is allowed.
std::vector<std::string> allowedLines()
{
    std::vector<std::string> lines;
    FILE *f = fopen(allowedCommandsPath().c_str(), "r");
    if (!f)
        return lines;
    char *line = nullptr;
    size_t size = 0;
    ssize_t n;
    while ((n = getline(&line, &size, f)) > 0) {
        if (line[n - 1] == '\n')
            line[--n] = '\0';
        lines.emplace_back(line, static_cast<size_t>(n));
    }
    free(line);
    fclose(f);
    return lines;
}

// Whether the command may run for the project: allowed before, or allowed
// now by the user when ASK. Says why nothing runs otherwise.
bool commandMayRun(PdbProject *p, TagsRunner *r, const char *command, bool ask)
{
    if (TagsCommandAllowed(p, command))
        return true;
    if (ask) {
        std::string question = std::string("The project names its own tags command:\n^b") + command +
                               "^b\nRun it to collect tags?";
        if (PdbAskQuestion(p, question.c_str(), PDB_ASK_YES_NO) == PDB_ANSWER_YES) {
            // A failed save does not stop this run: the user has agreed, and only a later
            // collection has to ask again.
            int error = TagsAllowCommand(p, command);
            if (error)
                say(r, std::string("Cannot keep the answer in ") + allowedCommandsPath() + ": " + strerror(error) +
                           "\n");
            return true;
        }
        say(r, std::string("Tags not collected: the tags command `") + command + "' was not allowed.\n");
        return false;
    }
    say(r, std::string("Tags not collected: the tags command `") + command +
               "' has not been allowed for this project yet; collect tags from the project window to allow it.\n");
    return false;
}

// Collects the word after each occurrence of FLAG, joined to it or set apart by blanks: "-I/inc -I
// /opt -t x" with "-I" gives "/inc" and "/opt".
std::vector<std::string> parseOptionWords(const char *options, const char *flag)
{
    std::vector<std::string> words;
    if (!options)
        return words;
    size_t flagLength = strlen(flag);
    for (const char *at = strstr(options, flag); at; at = strstr(at, flag)) {
        at += flagLength;
        while (*at == ' ' || *at == '\t')
            at++;
        size_t length = strcspn(at, " \t");
        if (length)
            words.emplace_back(at, length);
        at += length;
    }
    return words;
}

struct SearchList {
    std::vector<std::string> paths;

    // Adds the path, taken relative to BASE, normalised, once.
    void add(const std::string &base, const std::string &path)
    {
        std::string full = path[0] == '/' ? path : withSlash(base.c_str()) + path;
        const char *normal = PdbNormalizePath(full.c_str());
        if (!normal)
            return;
        // At most 8189 characters of the normalised path are kept, and the duplicate test compares
        // this kept text. First additions keep their place, so the list stays in search order.
        std::string n(normal, strnlen(normal, 8189));
        if (std::find(paths.begin(), paths.end(), n) == paths.end())
            paths.push_back(n);
    }
    void addExisting(const std::string &base, const std::string &dir, const std::vector<std::string> &names)
    {
        for (const std::string &name : names) {
            std::string path = fromProjectBase(base, withSlash(dir.c_str()) + name);
            struct stat st;
            if (stat(path.c_str(), &st) == 0)
                add(base, path);
        }
    }
    static std::string fromProjectBase(const std::string &base, const std::string &path)
    {
        return path[0] == '/' ? path : withSlash(base.c_str()) + path;
    }
};

// Carries the list and the wanted names through the walk's void pointer, since a lambda with
// captures could not be passed as a plain function pointer.
struct WalkSearch {
    SearchList *list;
    const std::vector<std::string> *names;
};

int collectHook(PdbProject *p, const int *ids, int count, void *, void *report, void *clientData)
{
    return TagsCollect(p, ids, count, reinterpret_cast<TagsReportProc>(report), clientData, 0);
}

void runnerFreeHook(void *runner)
{
    TagsRunnerFree(static_cast<TagsRunner *>(runner));
}

}  // namespace

// SLOT points at the field of the project or folder that holds the runner, so one created here is
// found again by later calls. PATH matters only on creation; an existing runner keeps its own.
extern "C" TagsRunner *TagsProjectRunner(PdbProject *p, int id, int *isFolder, TagsReportProc report,
                                         void *clientData)
{
    TagsRunner **slot = nullptr;
    std::string path;
    int folder = 0;
    if (id == -1 || PdbIdKind(id) == PDB_KIND_TARGET) {
        slot = reinterpret_cast<TagsRunner **>(&p->tagsRunner);
        path = projectTagsPath(p);
    } else if (PdbIdKind(id) == PDB_KIND_FOLDER) {
        PdbFolder *f = PdbGetFolder(p, id);
        if (!isDirectoryFolder(f))
            return nullptr;
        slot = reinterpret_cast<TagsRunner **>(&f->tags);
        path = withSlash(f->path) + kTagsName;
        folder = 1;
    } else {
        return nullptr;
    }
    if (!*slot)
        *slot = TagsRunnerCreate(path.c_str(), report, clientData);
    // The last caller with a report function receives what the runner says from then on, including
    // the output of a child already running.
    if (report) {
        (*slot)->report = report;
        (*slot)->clientData = clientData;
    }
    if (isFolder)
        *isFolder = folder;
    return *slot;
}

extern "C" char *TagsProjectFile(PdbProject *p)
{
    return strdup(projectTagsPath(p).c_str());
}

extern "C" char **TagsFileList(PdbProject *p, const int *ids, int count)
{
    std::vector<std::string> list;
    for (int i = 0; i < count; i++) {
        int id = ids[i];
        // TYPE stays null for a target that no longer exists and for ids of other kinds, such as
        // folders, which are then skipped. So TagsCollect can pass mixed lists.
        const char *type = nullptr;
        if (PdbIdKind(id) == PDB_KIND_TARGET && PdbGetTarget(p, id))
            type = PdbTypeName(p, PdbGetObjectType(p, id));
        else if (PdbIdKind(id) == PDB_KIND_FILE)
            type = PdbGetFileTypeName(p, id);
        if (!type || (tagsTypeSearchesSymbols && !tagsTypeSearchesSymbols(p, type)))
            continue;
        char *current = PdbGetCurrentPath(p, id);
        if (!current)
            continue;
        // Made absolute on the same base as in TagsRemoveFiles, because a removal finds a file by
        // comparing its name with the section headers.
        std::string path = current[0] == '/' ? current : withSlash(p->workingDir ? p->workingDir : p->projectDir) + current;
        free(current);
        if (access(path.c_str(), R_OK) == 0 && std::find(list.begin(), list.end(), path) == list.end())
            list.push_back(path);
    }
    if (list.empty())
        return nullptr;
    auto **names = static_cast<char **>(calloc(list.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < list.size(); i++)
        names[i] = strdup(list[i].c_str());
    return names;
}

extern "C" void TagsFreeNames(char **names)
{
    for (char **n = names; n && *n; n++)
        free(*n);
    free(names);
}

extern "C" int TagsCollect(PdbProject *p, const int *ids, int count, TagsReportProc report, void *clientData,
                           int ask)
{
    TagsRunner *runner = TagsProjectRunner(p, -1, nullptr, report, clientData);
    if (!runner)
        return PDB_ERR_GENERIC;
    char *command = projectCommand(p);
    // Permission is settled before anything is deleted, so a refusal leaves the existing tags
    // files as they were. The runner has then already reported the reason.
    if (command && !commandMayRun(p, runner, command, ask != 0)) {
        free(command);
        return 0;
    }
    bool whole = count == 1 && ids[0] == -1;
    // Declared outside the block below because IDS is made to point into it and is read after that
    // block.
    std::vector<int> all;
    if (whole) {
        for (int i = 0; i < p->targetCount; i++)
            if (PdbGetTarget(p, PdbMakeId(PDB_KIND_TARGET, i)))
                all.push_back(PdbMakeId(PDB_KIND_TARGET, i));
        ids = all.data();
        count = static_cast<int>(all.size());
    }
    if (char **names = TagsFileList(p, ids, count)) {
        std::vector<const char *> list = nameArray(names);
        if (whole) {
            // A whole collection starts without the old file: the default command appends, so
            // sections of files that left the project would otherwise remain.
            unlink(runner->path);
            runner->add(runner, list.data(), command, "Collecting tags in all project files");
        } else {
            // Old sections go first because the default command appends, which would leave a file
            // listed twice. When a child is running, the removal waits until the queued names are
            // done; where a file then has an old and a new section, the runner drops the first,
            // which is the old one.
            runner->remove(runner, list.data());
            runner->add(runner, list.data(), command, "Collecting tags in file(s)");
        }
        TagsFreeNames(names);
    }
    std::vector<int> folders;
    if (whole) {
        for (int i = 0; i < p->folderCount; i++)
            folders.push_back(PdbMakeId(PDB_KIND_FOLDER, i));
    } else {
        folders.assign(ids, ids + count);
    }
    for (int id : folders) {
        if (PdbIdKind(id) != PDB_KIND_FOLDER || !isDirectoryFolder(PdbGetFolder(p, id)))
            continue;
        TagsRunner *folderRunner = TagsProjectRunner(p, id, nullptr, report, clientData);
        PdbFolder *f = PdbGetFolder(p, id);
        // The scan comes before the members are read, so that what it changes in the folder is
        // taken in. F is fetched again afterwards instead of being relied on across the scan.
        PdbScanDirectoryFolder(p, id, f->kind == 'D' ? f->owner : id);
        f = PdbGetFolder(p, id);
        std::vector<int> members(f->members, f->members + f->memberCount);
        if (char **names = TagsFileList(p, members.data(), static_cast<int>(members.size()))) {
            std::vector<const char *> list = nameArray(names);
            std::string message = std::string("Colecting tags in ") + f->path + " directory";
            // A folder's file is rebuilt in full even when the folder is just one of several ids.
            // The project's command, allowed above, serves folders too.
            unlink(folderRunner->path);
            folderRunner->add(folderRunner, list.data(), command, message.c_str());
            TagsFreeNames(names);
        }
    }
    free(command);
    return 0;
}

extern "C" int TagsRemoveFiles(PdbProject *p, char **names, int count)
{
    auto *runner = static_cast<TagsRunner *>(p->tagsRunner);
    if (!runner)
        return 0;
    std::vector<std::string> kept;
    for (int i = 0; i < count; i++)
        if (names[i] && *names[i])
            kept.push_back(names[i][0] == '/' ? names[i] : withSlash(p->workingDir ? p->workingDir : p->projectDir) + names[i]);
    if (kept.empty())
        return 0;
    // Filled in a second loop because the c_str() pointers could be lost if KEPT grew and moved
    // its strings.
    std::vector<const char *> list;
    for (const std::string &k : kept)
        list.push_back(k.c_str());
    list.push_back(nullptr);
    runner->remove(runner, list.data());
    return 0;
}

// With prefix "-I", working directory "/p" and an external folder "/ext" the text is "-I /p -I
// /ext"; without a prefix it is "/p /ext". Folders of kind 'D' are left out.
extern "C" char *TagsIncludeOptions(PdbProject *p, const char *prefix)
{
    std::string text;
    auto add = [&](const char *dir) {
        if (!text.empty())
            text += ' ';
        if (prefix && *prefix)
            text += std::string(prefix) + " ";
        text += dir;
    };
    add(p->workingDir ? p->workingDir : p->projectDir);
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = PdbGetFolder(p, PdbMakeId(PDB_KIND_FOLDER, i));
        if (f && f->kind == 'E' && f->path)
            add(f->path);
    }
    return strdup(text.c_str());
}

// The order of the steps is the order of the result: absolute "-t" files, working directory, "-I"
// directories, external folders, custom directories. A file found twice keeps its earliest place.
extern "C" char **TagsFilesForSearch(PdbProject *p, const char *options, const char *const *custom, int recursive)
{
    std::string base = p->projectDir ? p->projectDir : "/";
    std::vector<std::string> names, absolute;
    for (const std::string &word : parseOptionWords(options, "-t")) {
        // An absolute "-t" word is a tags file by itself; a bare one is a name to look for in each
        // directory, ahead of the defaults appended below. Relative words holding a slash are
        // ignored.
        if (word[0] == '/') {
            if (access(word.c_str(), R_OK) == 0)
                absolute.push_back(word);
        } else if (word.find('/') == std::string::npos &&
                   std::find(std::begin(kDefaultNames), std::end(kDefaultNames), word) == std::end(kDefaultNames)) {
            names.push_back(word);
        }
    }
    names.insert(names.end(), std::begin(kDefaultNames), std::end(kDefaultNames));
    SearchList list;
    for (const std::string &a : absolute)
        list.add(base, a);
    list.addExisting(base, p->workingDir ? p->workingDir : base, names);
    for (const std::string &dir : parseOptionWords(options, "-I"))
        list.addExisting(base, dir, names);
    for (int i = 0; i < p->folderCount; i++) {
        PdbFolder *f = PdbGetFolder(p, PdbMakeId(PDB_KIND_FOLDER, i));
        if (f && f->kind == 'E' && f->path)
            list.addExisting(base, f->path, names);
    }
    for (const char *const *c = custom; c && *c; c++) {
        if (!**c)
            continue;
        if (recursive) {
            std::string dir = SearchList::fromProjectBase(base, *c);
            WalkSearch walk{&list, &names};
            PdbWalkDirectory(
                dir.c_str(),
                [](const char *path, void *closure, const struct stat *) {
                    auto *w = static_cast<WalkSearch *>(closure);
                    const char *slash = strrchr(path, '/');
                    std::string baseName = slash ? slash + 1 : path;
                    if (std::find(w->names->begin(), w->names->end(), baseName) != w->names->end())
                        w->list->add("/", path);
                },
                &walk, 9999, 0);
        } else {
            list.addExisting(base, *c, names);
        }
    }
    if (list.paths.empty())
        return nullptr;
    auto **result = static_cast<char **>(calloc(list.paths.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < list.paths.size(); i++)
        result[i] = strdup(list.paths[i].c_str());
    return result;
}

extern "C" void TagsInstallHooks(void)
{
    pdbTagsHooks.collect = collectHook;
    pdbTagsHooks.removeFiles = TagsRemoveFiles;
    pdbTagsHooks.runnerFree = runnerFreeHook;
}

extern "C" void TagsSetAllowedCommandsFile(const char *path)
{
    allowedFile = path ? path : "";
}

extern "C" int TagsCommandAllowed(PdbProject *p, const char *command)
{
    // The whole line has to match, so a project that changes its command by one character has to
    // be allowed again.
    std::string wanted = projectKey(p) + "\t" + command;
    for (const std::string &line : allowedLines())
        if (line == wanted)
            return 1;
    return 0;
}

extern "C" int TagsAllowCommand(PdbProject *p, const char *command)
{
    // A line is one answer, so a newline would split it. A tab in the key would make answers
    // ambiguous: key "/a\tb" with command "c" and key "/a" with command "b\tc" give the same line.
    if (strchr(command, '\n') || projectKey(p).find_first_of("\t\n") != std::string::npos)
        return EINVAL;
    if (TagsCommandAllowed(p, command))
        return 0;
    // The earlier answers are read back first, since the new file replaces the old one as a whole.
    std::vector<std::string> lines = allowedLines();
    lines.push_back(projectKey(p) + "\t" + command);
    std::string path = allowedCommandsPath();
    std::string dir = path.substr(0, path.rfind('/'));
    if (!dir.empty())
        mkdir(dir.c_str(), 0700);
    PdbAtomicFile file;
    if (int error = PdbAtomicOpen(&file, path.c_str()))
        return error;
    for (const std::string &line : lines)
        fprintf(file.fp, "%s\n", line.c_str());
    return PdbAtomicCommit(&file);
}
