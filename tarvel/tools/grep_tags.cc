// The tags-mode search of the search window: the pattern matched against
// the tag names of the project's tags files (and those of the Custom Path
// directories); each definition found becomes a result line.
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <dirent.h>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "grep.h"
#include "prjwin.h"
#include "projectdb/pdb.h"
#include "widget/beditor_tags.h"

namespace {

// File names tried in each directory, in this order; a directory holding several of them
// contributes every readable one.
const char *const kTagsNames[] = {"tags", "TAGS", ".TAGS.tv"};

// Appends "dir/name" for each name that is readable, so for "/w" the result may be "/w/tags" then
// "/w/TAGS". Nothing is added for a directory without any.
void addExisting(std::vector<std::string> &out, const std::string &dir)
{
    for (const char *name : kTagsNames) {
        std::string path = dir + "/" + name;
        if (access(path.c_str(), R_OK) == 0)
            out.push_back(path);
    }
}

// Depth-first walk that adds a directory's own tags files before those below it. The starting
// directory has depth 0, and directories deeper than 64 are ignored.
void walkForTags(std::vector<std::string> &out, const std::string &dir, std::vector<std::pair<dev_t, ino_t>> &seen,
                 int depth)
{
    struct stat st;
    if (depth > 64 || stat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return;
    // stat follows symbolic links, so a link back to a parent would recurse again; comparing
    // device and inode stops that and keeps a directory reached by two paths from being listed
    // twice in one walk.
    for (auto &s : seen)
        if (s.first == st.st_dev && s.second == st.st_ino)
            return;
    seen.push_back({st.st_dev, st.st_ino});
    addExisting(out, dir);
    // Names are collected first and the stream closed before descending, so only one directory is
    // open at a time however deep the walk goes. Plain files are collected too; the S_ISDIR test
    // drops them.
    std::vector<std::string> subdirs;
    if (DIR *d = opendir(dir.c_str())) {
        while (struct dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                subdirs.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    for (const std::string &sub : subdirs)
        walkForTags(out, sub, seen, depth + 1);
}

// The tags files of the project's working directory and of the custom
// directories, used until the project's own list is wired in.
char **defaultTagsFiles(PdbProject *, const char *, const char *const *custom, int recursive)
{
    std::vector<std::string> files;
    for (const char *const *c = custom; c && *c; c++) {
        if (recursive) {
            std::vector<std::pair<dev_t, ino_t>> seen;
            walkForTags(files, *c, seen, 0);
        } else {
            addExisting(files, *c);
        }
    }
    if (files.empty())
        return nullptr;
    // The extra zeroed slot terminates the list. The caller owns the array and each string, and
    // frees both.
    char **out = static_cast<char **>(calloc(files.size() + 1, sizeof(char *)));
    for (size_t i = 0; i < files.size(); i++)
        out[i] = strdup(files[i].c_str());
    return out;
}

// Adapter giving GrepTagMatches the callback signature BeditorDoJumpToTag takes; argument must be
// the GrepTool.
int compareTag(const char *name, void *argument, size_t length)
{
    return GrepTagMatches(name, static_cast<GrepTool *>(argument), static_cast<int>(length));
}

} // namespace

// Replaceable finder. GrepSearchTags frees what it returns, so a replacement must hand back a
// null-terminated malloc'd array of malloc'd strings, or null for none.
char **(*grepTagsFilesProc)(PdbProject *, const char *, const char *const *, int) = defaultTagsFiles;
char *(*grepTagsIncludeProc)(PdbProject *, const char *) = nullptr;

// Turns each tool's include setting into -I options, each with a leading space so the result can
// be appended directly. "src/;lib" gives " -Isrc -Ilib".
std::string GrepToolIncludeOptions(ProjectWindow *window)
{
    std::string options;
    for (int i = 0; window && i < window->toolCount; i++) {
        IDECfgTool *t = window->tools[i];
        XtPointer value = nullptr;
        if (!t || !t->includeFlag || !*t->includeFlag || !IDECfgGetValue(t, t->includeFlag, &value) || !value)
            continue;
        std::string part;
        for (const char *p = static_cast<const char *>(value);; p++) {
            // The terminating null counts as a separator, so the last directory is flushed before
            // the loop ends. Empty parts are dropped, and a lone "/" keeps its slash.
            if (!*p || strchr("\n,;:", *p)) {
                if (part.size() > 1 && part.back() == '/')
                    part.pop_back();
                if (!part.empty())
                    options += " -I" + part;
                part.clear();
                if (!*p)
                    break;
            } else {
                part += *p;
            }
        }
    }
    return options;
}

// Returns 0 if the pattern does not compile, before tagPattern is touched, and 1 otherwise, even
// when nothing matched or the search was stopped.
int GrepSearchTags(GrepTool *tool, const char *pattern)
{
    auto *re = new regex_t;
    int flags = REG_NOSUB | ((tool->flags & GREP_IGNORE_CASE) ? REG_ICASE : 0);
    if (regcomp(re, pattern, flags) != 0) {
        delete re;
        return 0;
    }
    tool->tagPattern = re;
    std::vector<std::string> custom;
    bool recursive = false;
    if (XmToggleButtonGetState(tool->customToggle)) {
        custom = GrepCustomDirectories(tool);
        recursive = XmToggleButtonGetState(tool->recursiveToggle);
    }
    // With a project, its working directory first.
    PdbProject *model = tool->window ? tool->window->model : nullptr;
    // Only the default finder needs the project directory passed in, as it ignores its project
    // argument. stableRoot stands in when workingRoot is empty.
    if (tool->window && grepTagsFilesProc == defaultTagsFiles)
        custom.insert(custom.begin(), tool->window->workingRoot[0] ? tool->window->workingRoot
                                                                     : tool->window->stableRoot);
    // These pointers borrow from custom, which must not change until the finder has returned.
    std::vector<const char *> customList;
    for (const std::string &c : custom)
        customList.push_back(c.c_str());
    customList.push_back(nullptr);
    std::string options;
    if (model) {
        char *flagsText = PdbExpand(model, "$(TAGSFLAGS)");
        if (flagsText) {
            options = flagsText;
            free(flagsText);
        }
        options += GrepToolIncludeOptions(tool->window);
        if (grepTagsIncludeProc) {
            char *include = grepTagsIncludeProc(model, "-I");
            if (include) {
                options += std::string(" ") + include;
                free(include);
            }
        }
    }
    char **files = grepTagsFilesProc(model, options.c_str(), customList.data(), recursive);
    for (char **f = files; f && *f; f++) {
        // Tested for each file because events handled below may end the search; the remaining
        // passes then only free their paths.
        if ((tool->flags & GREP_RUNNING) && GrepAlive(tool)) {
            const char *list[] = {*f, nullptr};
            char **names = nullptr, **texts = nullptr, **tagFiles = nullptr;
            long *lines = nullptr;
            int n = BeditorDoJumpToTag(pattern, list, &names, &lines, &texts, &tagFiles, compareTag, tool);
            std::string dir = *f;
            // Relative names in a tags file are resolved against its directory: "main.c" in
            // "/w/src/tags" becomes "/w/src/main.c".
            dir = dir.substr(0, dir.rfind('/'));
            for (int i = 0; i < n; i++) {
                std::string source = names[i][0] == '/' ? names[i] : dir + "/" + names[i];
                // A null byte separates the path from "line:text", so the std::string must be
                // passed whole, not as a C string.
                std::string line = source + '\0' + std::to_string(lines[i]) + ":" + (texts[i] ? texts[i] : "");
                if (GrepAlive(tool))
                    GrepAddResultLine(tool, line);
                free(names[i]);
                free(texts[i]);
                free(tagFiles[i]);
            }
            free(names);
            free(texts);
            free(tagFiles);
            free(lines);
            XtAppContext app = XtWidgetToApplicationContext(tool->tree);
            // XtAppProcessEvent blocks when nothing is queued, hence the pending test. At most one
            // event is handled per tags file.
            if (GrepAlive(tool) && XtAppPending(app))
                XtAppProcessEvent(app, XtIMAll);
        }
        free(*f);
    }
    free(files);
    regfree(re);
    delete re;
    tool->tagPattern = nullptr;
    return 1;
}
