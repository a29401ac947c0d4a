// Template directories and their Templates.index files, the project's
// macros of the template expander and the default template of a file type.
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "base/paths.h"
#include "itemviews/PrjTree.h"
#include "prjenv.h"
#include "prjtemplates.h"
#include "prjview.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"
#include "toolcnf.h"
#include "toolkit/stddialogs.h"

namespace {

constexpr int kLinePiece = 8192;

// The set includes the carriage return, so values from files with CR LF line ends come out without
// it. Text of blanks alone gives an empty string; it is handled first because substr would throw
// for a start of npos.
std::string trimmed(const std::string &text)
{
    size_t from = text.find_first_not_of(" \t\r\n");
    if (from == std::string::npos)
        return "";
    size_t to = text.find_last_not_of(" \t\r\n");
    return text.substr(from, to - from + 1);
}

// Only the start of the line is compared, without regard to case, so "FILE = a.c" with a blank
// before the equals sign still counts as a File line.
bool hasPrefix(const std::string &line, const char *key)
{
    return strncasecmp(line.c_str(), key, strlen(key)) == 0;
}

// The directory owns ENTRY from here on, and PrjClearTemplatesIndex frees it. The array grows by
// one pointer per call, and XtRealloc also handles the first call, when entries is still NULL.
void addEntry(TemplatesIndex *dir, TemplateEntry *entry)
{
    dir->entries = reinterpret_cast<TemplateEntry **>(
        XtRealloc(reinterpret_cast<char *>(dir->entries), sizeof(TemplateEntry *) * (dir->entryCount + 1)));
    dir->entries[dir->entryCount++] = entry;
}

// Compares the full paths as text. The reader uses it to let the first section for a file win over
// later ones.
bool namedBefore(const TemplatesIndex *dir, const std::string &file)
{
    for (int i = 0; i < dir->entryCount; i++)
        if (dir->entries[i]->file && file == dir->entries[i]->file)
            return true;
    return false;
}

// Sets ENTRY's types from a Type value; STARRED: the section name had '*'.
void readTypes(TemplateEntry *entry, const std::string &value, bool starred)
{
    // A second Type line in a section replaces the types of the first instead of adding to them.
    XtFree(reinterpret_cast<char *>(entry->types));
    entry->types = nullptr;
    entry->typeCount = 0;
    // Blanks are removed everywhere, not just at the ends, so the list written as "*C, Tcl" is
    // parsed as "*C,Tcl".
    std::string list;
    for (char c : value)
        if (c != ' ' && c != '\t')
            list += c;
    size_t at = 0;
    // The test is <= so that an empty last name still gets its turn and is skipped as unknown.
    // After the last name AT is set to size + 1, which ends the loop.
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string name = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() + 1 : comma + 1;
        // A star before a type name makes the template the default for that type alone, so one
        // entry can be default for several types.
        bool isDefault = !name.empty() && name[0] == '*';
        if (isDefault)
            name.erase(0, 1);
        AppFileType *type = name.empty() ? nullptr : AppFileTypeByName(name.c_str());
        if (!type)
            continue;
        // A star on the section name goes to the first known type, because unknown names were
        // skipped before this test. With "[*Main]" and "Type=Foo,C", where Foo is unknown, C
        // becomes the default.
        if (entry->typeCount == 0 && starred)
            isDefault = true;
        entry->types = reinterpret_cast<TemplateType *>(
            XtRealloc(reinterpret_cast<char *>(entry->types), sizeof(TemplateType) * (entry->typeCount + 1)));
        entry->types[entry->typeCount++] = TemplateType{type, isDefault ? 1 : 0};
    }
}

// The character after the name must be '=', otherwise a variable whose name merely begins with
// NAME would match. The result points into ENVIRONMENT and is valid as long as that string is; a
// NULL environment finds nothing.
const char *lookUp(char **environment, const char *name)
{
    size_t n = strlen(name);
    for (char **e = environment; e && *e; e++)
        if (!strncmp(*e, name, n) && (*e)[n] == '=')
            return *e + n + 1;
    return nullptr;
}

// XtCalloc leaves modified at 0 and the entries empty, so the first PrjRefreshTemplatesIndex sees
// a different time and reads the index. PrjFreeTemplatesIndex releases the record and both copied
// texts.
TemplatesIndex *newIndex(const char *label, const std::string &path)
{
    auto *dir = reinterpret_cast<TemplatesIndex *>(XtCalloc(1, sizeof(TemplatesIndex)));
    dir->label = XtNewString(label);
    dir->path = XtNewString(path.c_str());
    return dir;
}

// ---- the project's macros -----------------------------------------------

ProjectWindow *windowOfArg(void *arg)
{
    auto *window = static_cast<ProjectWindow *>(arg);
    // A record is accepted only when its self pointer leads back to it. For anything else, NULL
    // included, the macros fall back to an empty text.
    return window && window->self == window ? window : nullptr;
}

char *rcsHeaderMacro(const char *, void *arg)
{
    ProjectWindow *window = windowOfArg(arg);
    // The header text comes from the file type "C", whatever type the template is expanded for.
    AppFileType *c = AppFileTypeByName("C");
    const char *text = c ? c->vcHeader : nullptr;
    // A project without a revision control module, or a type without header text, expands to an
    // empty string rather than NULL.
    if (!window || !window->rcModule || !text || !*text || !prjRcProcs.convertHeader)
        return strdup("");
    char *converted = prjRcProcs.convertHeader(window->rootNode, text);
    // The macro procedures return strdup memory, whereas the converted header is released with
    // XtFree. Copying it keeps the two allocators apart.
    char *out = strdup(converted ? converted : "");
    XtFree(converted);
    return out;
}

char *authorMacro(const char *, void *arg)
{
    ProjectWindow *window = windowOfArg(arg);
    return strdup(window && window->author ? window->author : "");
}

char *nameMacro(const char *, void *arg)
{
    ProjectWindow *window = windowOfArg(arg);
    return strdup(window ? window->name : "");
}

} // namespace

templ_macro *PrjTemplateMacros(void)
{
    // The list is built once and then shared by all windows. That works because the procedures get
    // their window as an argument and keep nothing of it.
    static templ_macro *macros = nullptr;
    if (!macros) {
        templ_init(&macros);
        // The expander keeps its list newest first; ours follow the
        // built-in ones in the order given here.
        templ_macro *last = macros;
        // The last built-in macro is needed as the place to hook on our own list.
        while (last && last->next)
            last = last->next;
        // The macros are collected in a separate list first. Each templ_add puts its macro in
        // front, so the order comes out as RCS_HEADER, PROJECT_AUTHOR, PROJECT_NAME.
        templ_macro *own = nullptr;
        templ_add(&own, "PROJECT_NAME", "Project Name", nameMacro);
        templ_add(&own, "PROJECT_AUTHOR", "Project Author", authorMacro);
        templ_add(&own, "RCS_HEADER", "Revision Control Header", rcsHeaderMacro);
        if (last)
            last->next = own;
        else
            macros = own;
    }
    return macros;
}

const char *PrjSystemTemplatesDir(ProjectWindow *window)
{
    // A variable that is set but empty in the project's environment still counts, so the program's
    // environment is not asked then.
    const char *value = window ? lookUp(window->environment, "TARVEL_SYSTEM_TEMPLATES") : nullptr;
    return value ? value : lookUp(PrjProgramEnvironment(), "TARVEL_SYSTEM_TEMPLATES");
}

int PrjTemplatesDirs(ProjectWindow *window, TemplatesIndex ***dirs)
{
    PrjTemplateMacros();
    // The directories are worked out once per window. A later change of the environment has no
    // effect until PrjDropTemplatesDirs has reset the window's fields.
    if (!window->templatesDirs) {
        const char *root = getenv("TARVEL");
        const char *home = xjtHOME ? xjtHOME : XjtGetHomeDir();
        const char *system = PrjSystemTemplatesDir(window);
        TemplatesIndex *made[4];
        int count = 0;
        // The order matters: PrjDefaultTemplate searches from the end, so User wins over Project,
        // Project over System and System over Global.
        made[count++] = newIndex("Global", std::string(root ? root : "") + "/Templates");
        if (system)
            made[count++] = newIndex("System", system);
        made[count++] = newIndex("Project", std::string(window->stableRoot) + "/Templates");
        made[count++] = newIndex("User", std::string(home ? home : "") + "/.tarvel/Templates");
        // The array has three or four elements, depending on whether the System directory exists
        // as a setting.
        window->templatesDirs = reinterpret_cast<TemplatesIndex **>(XtMalloc(sizeof(TemplatesIndex *) * count));
        for (int i = 0; i < count; i++)
            window->templatesDirs[i] = made[i];
        window->templatesDirCount = count;
    }
    *dirs = window->templatesDirs;
    return window->templatesDirCount;
}

void PrjReadTemplatesIndex(const char *path, TemplatesIndex *dir)
{
    FILE *f = fopen(path, "r");
    if (!f)
        return;
    TemplateEntry *entry = nullptr; // the entry the key lines apply to
    bool inEntry = false, starred = false;
    // Ends the current section. The entry joins the directory if a File line gave it a path and is
    // freed otherwise, so the entries read here have a file. Calling it with no current entry does
    // nothing.
    auto finish = [&]() {
        if (entry && entry->file)
            addEntry(dir, entry);
        else if (entry)
            PrjFreeTemplateEntry(entry);
        entry = nullptr;
    };
    char piece[kLinePiece];
    std::string line;
    while (fgets(piece, sizeof piece, f)) {
        line = piece;
        if (!line.empty() && line.back() == '\n')
            line.pop_back();
        // Leading blanks are dropped before the tests below, so indented comments, section heads
        // and keys are recognised. A line of blanks becomes empty and is skipped.
        line.erase(0, line.find_first_not_of(" \t") == std::string::npos ? line.size()
                                                                           : line.find_first_not_of(" \t"));
        if (line.empty() || line[0] == '!' || line[0] == '#' || line[0] == ';')
            continue;
        if (line[0] == '[') {
            // The last bracket closes the name, so a name may contain brackets itself: "[a[1]]"
            // gives "a[1]". A line without a closing bracket is ignored and the section before it
            // goes on.
            size_t close = line.rfind(']');
            if (close == std::string::npos)
                continue;
            // The previous section must be stored before ENTRY is overwritten, or its record would
            // be lost.
            finish();
            std::string name = trimmed(line.substr(1, close - 1));
            // The star is remembered for the section's Type line and is not part of the template's
            // name.
            starred = !name.empty() && name[0] == '*';
            if (starred)
                name = name.substr(1);
            entry = reinterpret_cast<TemplateEntry *>(XtCalloc(1, sizeof(TemplateEntry)));
            entry->index = dir;
            entry->name = XtNewString(name.c_str());
            inEntry = true;
            continue;
        }
        size_t equals = line.find('=');
        // Skips key lines before the first section and those that follow a File line which dropped
        // its entry.
        if (!inEntry || !entry || equals == std::string::npos)
            continue;
        std::string value = line.substr(equals + 1);
        if (hasPrefix(line, "File")) {
            std::string file = trimmed(value);
            // A relative name is taken from the template directory. With the directory /t,
            // "File=a.c" becomes /t/a.c; PrjTemplatesIndexText does the reverse.
            if (!file.empty() && file[0] != '/')
                file = std::string(dir->path) + "/" + file;
            struct stat st;
            // A template whose file is missing is left out of the list, and so is a second section
            // for a file already listed.
            if (file.empty() || stat(file.c_str(), &st) != 0 || namedBefore(dir, file)) {
                // Dropped: its later key lines change nothing kept.
                PrjFreeTemplateEntry(entry);
                entry = nullptr;
                continue;
            }
            XtFree(entry->file);
            entry->file = XtNewString(file.c_str());
        } else if (hasPrefix(line, "Type"))
            readTypes(entry, value, starred);
        else if (hasPrefix(line, "Description")) {
            XtFree(entry->description);
            entry->description = XtNewString(trimmed(value).c_str());
        }
    }
    // No section head follows the last section, so it has to be stored here.
    finish();
    fclose(f);
}

void PrjRefreshTemplatesIndex(TemplatesIndex *dir)
{
    std::string path = std::string(dir->path) + "/Templates.index";
    struct stat st;
    // Any difference counts, not just a newer time, so an index replaced by an older copy is read
    // as well.
    if (stat(path.c_str(), &st) != 0 || st.st_mtime == dir->modified)
        return;
    // Pointers to this directory's entries become invalid here. Callers must look entries up after
    // a refresh, not before.
    PrjClearTemplatesIndex(dir);
    dir->modified = st.st_mtime;
    PrjReadTemplatesIndex(path.c_str(), dir);
}

char *PrjTemplatesIndexText(const TemplatesIndex *dir)
{
    std::string out = "# Templates index: " + std::to_string(dir->entryCount) + " items\n";
    // The trailing slash belongs to the prefix, so that with /t a file in /t2 is not taken for one
    // inside it.
    std::string prefix = std::string(dir->path) + "/";
    for (int i = 0; i < dir->entryCount; i++) {
        const TemplateEntry *e = dir->entries[i];
        std::string file = e->file ? e->file : "";
        // Files below the directory are written relative to it, others with their full path: under
        // /t, /t/a.c becomes "a.c" and /x/b.c stays.
        if (file.compare(0, prefix.size(), prefix) == 0)
            file.erase(0, prefix.size());
        out += std::string("\n[") + (e->name ? e->name : "") + "]\n";
        out += "File=" + file + "\n";
        out += "Type=";
        for (int k = 0; k < e->typeCount; k++) {
            if (k > 0)
                out += ", ";
            // Defaults are written as a star on the type, not on the section name. An index read
            // with "[*Main]" and "Type=C" is therefore written as "[Main]" and "Type=*C", which
            // reads back the same.
            out += std::string(e->types[k].isDefault ? "*" : "") + (e->types[k].type ? e->types[k].type->name : "");
        }
        // The Type line is still open at this point, so both branches begin by ending it.
        if (e->description)
            out += std::string("\nDescription=") + e->description + "\n";
        else
            out += "\n";
    }
    return XtNewString(out.c_str());
}

namespace {

// Writes TEXT into PATH atomically; 0 or an errno value.
int writeWhole(const char *path, const char *text)
{
    PdbAtomicFile file;
    int err = PdbAtomicOpen(&file, path);
    if (err)
        return err;
    if (fputs(text, file.fp) == EOF) {
        // EIO stands in when errno is 0, because callers take 0 for success.
        err = errno ? errno : EIO;
        PdbAtomicAbort(&file);
        return err;
    }
    return PdbAtomicCommit(&file);
}

} // namespace

Boolean PrjWriteTemplatesIndex(TemplatesIndex *dir)
{
    std::string path = std::string(dir->path) + "/Templates.index";
    char *text = PrjTemplatesIndexText(dir);
    int err = writeWhole(path.c_str(), text);
    XtFree(text);
    struct stat st;
    // Taking over the new time keeps the next refresh from reading our own output again, which
    // would free the entries that callers and the tree still use.
    if (!err && stat(path.c_str(), &st) == 0)
        dir->modified = st.st_mtime;
    if (err) {
        // XtFree ran after the write failed and may have changed errno, so the saved value is put
        // back before the dialog.
        errno = err;
        XjtShowErrStrDialog(dir->tree, nullptr, "creating file", path.c_str(), XJT_STD_ERROR);
        return False;
    }
    return True;
}

Boolean PrjWriteTemplateFile(Widget parent, TemplateEntry *entry, const char *text)
{
    // A NULL text writes an empty file. The index is not touched, so a new entry also needs
    // PrjWriteTemplatesIndex.
    int err = writeWhole(entry->file, text ? text : "");
    if (err) {
        errno = err;
        XjtShowErrStrDialog(parent, nullptr, "creating file", entry->file, XJT_STD_ERROR);
        return False;
    }
    return True;
}

const char *PrjDefaultTemplate(ProjectWindow *window, AppFileType *type, const char **name)
{
    TemplatesIndex **dirs = nullptr;
    int count = PrjTemplatesDirs(window, &dirs);
    // The refresh comes before the search, so the pointers returned are to entries of the current
    // index. They last until the directory is next read again or cleared.
    for (int i = 0; i < count; i++)
        PrjRefreshTemplatesIndex(dirs[i]);
    // Directories go from last to first, but entries within one go in file order, so the first
    // default for the type in the index wins there.
    for (int i = count - 1; i >= 0; i--)
        for (int k = 0; k < dirs[i]->entryCount; k++) {
            TemplateEntry *e = dirs[i]->entries[k];
            for (int t = 0; t < e->typeCount; t++)
                if (e->types[t].type == type && e->types[t].isDefault) {
                    // The name is set only on success; when NULL is returned, the caller's
                    // variable keeps its old value.
                    if (name)
                        *name = e->name;
                    return e->file;
                }
        }
    return nullptr;
}

// This releases the record alone and leaves the pointer in its directory's array. For an entry
// that is already listed, use PrjRemoveTemplateEntry.
void PrjFreeTemplateEntry(TemplateEntry *entry)
{
    if (!entry)
        return;
    XtFree(entry->file);
    XtFree(entry->name);
    XtFree(entry->description);
    XtFree(reinterpret_cast<char *>(entry->types));
    XtFree(reinterpret_cast<char *>(entry));
}

void PrjRemoveTemplateEntry(TemplateEntry *entry, Boolean deleteItem)
{
    TemplatesIndex *dir = entry->index;
    // The tree item is reached through the entry, so it goes while the entry still exists. An
    // entry without an item, or a directory without a tree, skips this step.
    if (deleteItem && entry->item && dir->tree)
        XmPrjTreeDeleteItem(dir->tree, entry->item);
    for (int i = 0; i < dir->entryCount; i++)
        if (dir->entries[i] == entry) {
            // Closes the gap and keeps the order: removing index 1 of 4 moves two pointers down.
            // The array keeps its size, and the next addition resizes it from the new count.
            memmove(dir->entries + i, dir->entries + i + 1, sizeof(TemplateEntry *) * (dir->entryCount - i - 1));
            dir->entryCount--;
            break;
        }
    // The default must be forgotten before the free, or it would point to released memory.
    if (dir->defaultEntry == entry)
        dir->defaultEntry = nullptr;
    PrjFreeTemplateEntry(entry);
}

// The label, path and tree stay, and so does the modification time. After a bare clear, a refresh
// therefore reads nothing until the index file's time changes.
void PrjClearTemplatesIndex(TemplatesIndex *dir)
{
    for (int i = 0; i < dir->entryCount; i++)
        PrjFreeTemplateEntry(dir->entries[i]);
    XtFree(reinterpret_cast<char *>(dir->entries));
    dir->entries = nullptr;
    dir->entryCount = 0;
    dir->defaultEntry = nullptr;
}

void PrjFreeTemplatesIndex(TemplatesIndex *dir)
{
    if (!dir)
        return;
    // Clearing comes first because it needs the record, which is freed last.
    PrjClearTemplatesIndex(dir);
    XtFree(dir->label);
    XtFree(dir->path);
    XtFree(reinterpret_cast<char *>(dir));
}

void PrjDropTemplatesDirs(ProjectWindow *window)
{
    // The first record stands for the whole set: if it has a dialog, the records and the array
    // that holds them are left to that dialog.
    bool owned = window->templatesDirCount > 0 && window->templatesDirs[0]->dialog;
    if (!owned)
        for (int i = 0; i < window->templatesDirCount; i++)
            PrjFreeTemplatesIndex(window->templatesDirs[i]);
    if (!owned)
        XtFree(reinterpret_cast<char *>(window->templatesDirs));
    // With both fields reset, a later PrjTemplatesDirs call builds a new set instead of using the
    // old one.
    window->templatesDirs = nullptr;
    window->templatesDirCount = 0;
}
