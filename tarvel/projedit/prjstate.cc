// The project state file: how a project was left (geometry, view areas,
// open folders, editors, reserved files, per-node actions and parameters,
// folder properties, environment). An ini file of sections; written
// through a temporary file that replaces the old one only when complete.
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prjwin.h"
#include "prjaddfiles.h"
#include "prjopen.h"
#include "prjeditor.h"
#include "prjview.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "base/ini.h"
#include "base/strpkg.h"
#include "toolkit/dialogs.h"

// ---- list entries and quoted texts ---------------------------------------

char *PrjEscapeListEntry(const char *text)
{
    std::string out;
    for (const char *p = text; *p; p++) {
        if (strchr(" \t,=\"\\", *p))
            out += '\\';
        out += *p;
    }
    return XtNewString(out.c_str());
}

// Grows the array by one slot and stores a copy of the text. XtRealloc takes a null array, so a
// list may start as null with count 0. The array and its strings each need their own XtFree.
static void appendItem(char ***items, int *count, const std::string &text)
{
    *items = reinterpret_cast<char **>(XtRealloc(reinterpret_cast<char *>(*items), (*count + 1) * sizeof(char *)));
    (*items)[(*count)++] = XtNewString(text.c_str());
}

// Reverses PrjEscapeListEntry for a whole line. Entries are appended to whatever the list already
// holds, so one list can be filled from several lines; the caller sets it up and frees it. The
// value "a\,b, c" adds "a,b" and "c".
void PrjSplitListLine(const char *value, char ***items, int *count)
{
    std::string entry;
    // Set by each character kept, so empty entries vanish: "a,,b" gives two entries and a line of
    // blanks gives none.
    bool any = false;
    for (const char *p = value; *p; p++) {
        // An escaped character is taken as it is, even a comma or a blank. A lone backslash at the
        // very end has nothing to escape and falls through to be kept as text.
        if (*p == '\\' && p[1]) {
            entry += *++p;
            any = true;
        } else if (*p == ',') {
            if (any)
                appendItem(items, count, entry);
            entry.clear();
            any = false;
        } else if (*p != ' ' && *p != '\t') {
            entry += *p;
            any = true;
        }
    }
    // The last entry has no comma after it and is added here.
    if (any)
        appendItem(items, count, entry);
}

// TEXT with a backslash before each double quote and backslash, for a
// value written between double quotes.
static std::string quoteText(const char *text)
{
    // A null text gives an empty string, so callers can pass unset fields. The text a"b becomes
    // a\"b.
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        if (*p == '"' || *p == '\\')
            out += '\\';
        out += *p;
    }
    return out;
}

// Undoes quoteText on a value XjtExtractString took out of its quotes.
static char *unquoteText(const char *text)
{
    std::string out;
    for (const char *p = text ? text : ""; *p; p++) {
        // Only the two escapes quoteText produces are undone; a backslash before another character
        // stays in the text. The result is the caller's to XtFree.
        if (*p == '\\' && (p[1] == '"' || p[1] == '\\'))
            p++;
        out += *p;
    }
    return XtNewString(out.c_str());
}

// Needs room for 33 bytes in out: 32 digits and the NUL. The NUL that each sprintf writes is
// overwritten by the next pair of digits, and the last one ends the string.
static void hexDigest(const unsigned char *digest, char *out)
{
    for (int i = 0; i < 16; i++)
        sprintf(out + 2 * i, "%02x", digest[i]);
}

// Accepts exactly 32 characters, the length hexDigest writes. A null text or another length
// returns false with the digest untouched.
static bool readDigest(const char *text, unsigned char *digest)
{
    if (!text || strlen(text) != 32)
        return false;
    for (int i = 0; i < 16; i++) {
        unsigned v;
        if (sscanf(text + 2 * i, "%2x", &v) != 1)
            return false;
        digest[i] = (unsigned char)v;
    }
    return true;
}

// Sixteen zero bytes mean that no checksum is recorded; writeReserved then leaves out the "cksum"
// pair.
static bool digestSet(const unsigned char *digest)
{
    for (int i = 0; i < 16; i++)
        if (digest[i])
            return true;
    return false;
}

// ---- freeing -------------------------------------------------------------

static void freeNodeRefs(NodeRef *refs, int count)
{
    // A reference carries only some of its pointers, depending on which list it belongs to. The
    // others must be null, which XtFree ignores, so new references have to be zeroed before they
    // are filled in.
    for (int i = 0; i < count; i++) {
        XtFree(refs[i].path);
        XtFree(refs[i].command);
        for (int j = 0; j < refs[i].paramCount; j++)
            XtFree(refs[i].params[j]);
        XtFree(reinterpret_cast<char *>(refs[i].params));
    }
    XtFree(reinterpret_cast<char *>(refs));
}

// Frees the record itself as well as its contents, so the caller must drop or clear its pointer.
// Null is accepted because slots of the folder property array may be empty.
void PrjFreeFolderProperties(FolderProperties *props)
{
    if (!props)
        return;
    XtFree(props->rcModule);
    XtFree(props->rcOptions);
    for (int i = 0; i < props->includeCount; i++)
        XtFree(props->includeFilters[i]);
    XtFree(reinterpret_cast<char *>(props->includeFilters));
    for (int i = 0; i < props->excludeCount; i++)
        XtFree(props->excludeFilters[i]);
    XtFree(reinterpret_cast<char *>(props->excludeFilters));
    XtFree(reinterpret_cast<char *>(props));
}

// Frees the areas but not the view state that holds them. Resetting the pointer and the count
// allows a second call, and lets readViewAreas install a new array afterwards.
static void freeViewAreas(ProjectViewState *view)
{
    for (int i = 0; i < view->viewAreaCount; i++) {
        XtFree(view->viewAreas[i].directory);
        XtFree(view->viewAreas[i].fullInfoLayout);
        XtFree(view->viewAreas[i].filterPattern);
    }
    XtFree(reinterpret_cast<char *>(view->viewAreas));
    view->viewAreas = nullptr;
    view->viewAreaCount = 0;
}

// Empties the list of the window's view state, which must exist. The list can be filled again
// straight away, since pointer and count go back to null and 0.
void PrjClearReservedList(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    for (int i = 0; i < view->reservedCount; i++) {
        XtFree(view->reserved[i].path);
        XtFree(view->reserved[i].version);
    }
    XtFree(reinterpret_cast<char *>(view->reserved));
    view->reserved = nullptr;
    view->reservedCount = 0;
}

// Releases what the view state owns and resets each pointer and count, but keeps the structure
// itself and its plain numbers. The reading functions append to most of these lists, so this is
// what brings them back to empty.
void PrjFreeViewState(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    if (!view)
        return;
    XtFree(view->treeSelected);
    view->treeSelected = nullptr;
    for (int i = 0; i < view->openedCount; i++)
        XtFree(view->openedItems[i]);
    XtFree(reinterpret_cast<char *>(view->openedItems));
    view->openedItems = nullptr;
    view->openedCount = 0;
    // The lists and their counts are paired by position, so both arrays must keep the same order.
    // A new reference list needs an entry in each and a higher limit in the loop below.
    NodeRef **lists[] = {&view->editedNodes, &view->viewedNodes, &view->debuggers, &view->defaultActions,
                         &view->runParameters, &view->makeParameters};
    int *counts[] = {&view->editedCount, &view->viewedCount, &view->debuggerCount, &view->defaultActionCount,
                     &view->runParamCount, &view->makeParamCount};
    for (int i = 0; i < 6; i++) {
        freeNodeRefs(*lists[i], *counts[i]);
        *lists[i] = nullptr;
        *counts[i] = 0;
    }
    PrjClearReservedList(window);
    XtFree(view->projectOptions);
    view->projectOptions = nullptr;
    freeViewAreas(view);
    for (int i = 0; i < view->folderPropCount; i++)
        PrjFreeFolderProperties(view->folderProperties[i]);
    XtFree(reinterpret_cast<char *>(view->folderProperties));
    view->folderProperties = nullptr;
    view->folderPropCount = 0;
}

// ---- writing -------------------------------------------------------------

namespace {

// Collects the entries of a list section into lines of about 120
// characters, numbered from 1.
struct ListWriter {
    // The stream is only borrowed; the writer neither opens nor closes it.
    FILE *file;
    std::string line;
    int number = 0;
    explicit ListWriter(FILE *f) : file(f) {}
    void add(const std::string &entry)
    {
        // The length is tested before the entry is added, so an entry is never split and a line
        // may run past 120. With 118 characters held, an entry of 30 makes 149 with its comma, and
        // the next call writes that line out first.
        if (line.size() > 120) {
            fprintf(file, "%d = %s\n", ++number, line.c_str());
            line.clear();
        }
        // No comma goes in front of the first entry, including the first one after a line has been
        // written out.
        if (!line.empty())
            line += ",";
        line += entry;
    }
    void finish()
    {
        // Must be called after the last entry, as nothing else writes the remaining text. With no
        // entries it writes nothing, and the section keeps only its header.
        if (!line.empty())
            fprintf(file, "%d = %s\n", ++number, line.c_str());
    }
};

// Moves the Xt string into a std::string and frees it, so callers can build entries without
// tracking ownership. Null is treated as empty text.
std::string escaped(const char *text)
{
    char *e = PrjEscapeListEntry(text ? text : "");
    std::string s = e;
    XtFree(e);
    return s;
}

// A unique identifier takes precedence over a path. It is written as bare hexadecimal, 26 as "1a",
// which refOf tells from a path by the missing leading "/". The cast through unsigned keeps a
// negative value at the width of an int instead of extending its sign to a long.
std::string refText(const NodeRef &ref)
{
    if (ref.uniqueId) {
        char hex[32];
        snprintf(hex, sizeof hex, "%lx", (unsigned long)(unsigned)ref.uniqueId);
        return hex;
    }
    return escaped(ref.path);
}

// Writes the header even for an empty list. Only the identifier or path of a reference is stored
// here; commands and parameters have their own sections.
void writeRefList(FILE *f, const char *section, const NodeRef *refs, int count)
{
    fprintf(f, "\n[%s]\n", section);
    ListWriter list(f);
    for (int i = 0; i < count; i++)
        list.add(refText(refs[i]));
    list.finish();
}

// The nodes open in the editor server now, for the next open: reserved ones
// (with a desk item) as edited, the others as viewed; each object once,
// folders, targets and files only. Targets are kept by unique identifier,
// other nodes by tree path.
Boolean collectEditor(t_node *item, XtPointer, XtPointer closure)
{
    // Matches leave through the closure vector, since the return value is the same for each item.
    // The vector stores plain node pointers and owns none of them.
    auto *found = static_cast<std::vector<NodeItem *> *>(closure);
    NodeItem *node = PrjNodeOfItem(item);
    if (node && node->kind < PRJ_NODE_MACRO && node->modelId && PrjNodeGetEditor(node))
        found->push_back(node);
    return False;
}

// Replaces the edited and viewed lists by what is open at this moment. Without a tree or a model
// there is nothing to look at, so the function returns before touching the lists and the
// references already held are written instead.
void collectEditors(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    if (!window->w.tree || !window->model)
        return;
    std::vector<NodeItem *> nodes;
    XmPrjTreeTourTree(window->w.tree, collectEditor, &nodes);
    int count = int(nodes.size());
    // The count is passed by address, and the loop below relies on the updated value rather than
    // on the size of the vector.
    if (count)
        PrjUniqueNodes(nodes.data(), &count);
    // The old references are freed only now, when a new set is certain to replace them.
    freeNodeRefs(view->editedNodes, view->editedCount);
    freeNodeRefs(view->viewedNodes, view->viewedCount);
    view->editedNodes = view->viewedNodes = nullptr;
    view->editedCount = view->viewedCount = 0;
    for (int i = 0; i < count; i++) {
        NodeItem *node = nodes[i];
        bool edited = PrjNodeGetDeskItem(node) != nullptr;
        // Both names are references to the chosen list and its counter, so the code below can grow
        // either list in the same way.
        NodeRef *&list = edited ? view->editedNodes : view->viewedNodes;
        int &n = edited ? view->editedCount : view->viewedCount;
        list = reinterpret_cast<NodeRef *>(XtRealloc(reinterpret_cast<char *>(list), (n + 1) * sizeof(NodeRef)));
        NodeRef &ref = list[n++];
        // XtRealloc does not clear the added memory. Without this, freeNodeRefs would later free
        // stray pointers in the fields left unset here.
        memset(&ref, 0, sizeof ref);
        if (PdbIdKind(node->modelId) == PDB_KIND_TARGET)
            ref.uniqueId = PdbGetUniqueId(window->model, node->modelId);
        // The tree path is stored when the node is not a target, and also when a target yields
        // identifier 0, so a reference always has one of the two.
        if (!ref.uniqueId) {
            char path[PRJ_PATH_MAX];
            ref.path = XtNewString(PrjNodeTreePath(node, path));
        }
    }
}

// Writes the key part of a line in the two forms refOf reads: hexadecimal, or a path beginning
// with "/". A reference with neither is written as "/".
void writeRefKey(FILE *f, const NodeRef &ref)
{
    if (ref.uniqueId)
        fprintf(f, "%lx = ", (unsigned long)(unsigned)ref.uniqueId);
    else
        fprintf(f, "%s = ", ref.path ? ref.path : "/");
}

void writeActions(FILE *f, const char *section, const NodeRef *refs, int count)
{
    fprintf(f, "\n[%s]\n", section);
    // References without a command are left out, so they are gone after the next read.
    for (int i = 0; i < count; i++)
        if (refs[i].command) {
            writeRefKey(f, refs[i]);
            fprintf(f, "%s\n", refs[i].command);
        }
}

// Parameters are joined with ";" and a semicolon inside one gets a backslash: "a;b" and "c" become
// "a\;b;c", which readParameters takes apart again.
void writeParameters(FILE *f, const char *section, const NodeRef *refs, int count)
{
    fprintf(f, "\n[%s]\n", section);
    for (int i = 0; i < count; i++) {
        if (!refs[i].paramCount)
            continue;
        writeRefKey(f, refs[i]);
        // At most ten parameters of a node are saved, even if more are held in memory.
        for (int j = 0; j < refs[i].paramCount && j < 10; j++) {
            if (j)
                fputc(';', f);
            for (const char *p = refs[i].params[j]; *p; p++) {
                if (*p == ';')
                    fputc('\\', f);
                fputc(*p, f);
            }
        }
        fputc('\n', f);
    }
}

// Writes one line for each view area, numbered from 1, as name=value pairs. Values that contain a
// comma are put between double quotes, since commas also separate the pairs.
void writeViewAreas(FILE *f, const ProjectViewState *view)
{
    fprintf(f, "\n[View Areas]\n");
    for (int i = 0; i < view->viewAreaCount; i++) {
        const ViewArea &a = view->viewAreas[i];
        // The arguments are the names and values in turn and must match the format one for one.
        // The strings quoteText returns live until the call ends, so their c_str pointers are
        // valid here. A nonzero filter position writes "*" in place of the pattern held.
        fprintf(f,
                "%d = %s=%d, %s=%d, %s=\"%d,%d\", %s=\"%d,%d\", %s=\"%s\", %s=%d, %s=\"%s\", %s=%d, %s=\"%d,%c\", "
                "%s=%d, %s=\"%s\", %s=\"%s\"\n",
                i + 1, "current_tab", a.currentTab, "size", a.size, "tree_origins", a.treeOrigin[0], a.treeOrigin[1],
                "desk_origins", a.deskOrigin[0], a.deskOrigin[1], "fsd.directory", quoteText(a.directory).c_str(),
                "fsd.dir_tree_width", a.dirTreeWidth, "fsd.full_info_layout", quoteText(a.fullInfoLayout).c_str(),
                "fsd.representation", a.representation, "fsd.full_info_sorting", a.sortColumn,
                a.sortDescending ? '^' : 'v', "fsd.filter_position", a.filterPosition, "fsd.filter_pattern",
                a.filterPosition ? "*" : quoteText(a.filterPattern ? a.filterPattern : "*").c_str(),
                "fsd.orientation", a.orientation == 1 ? "vertical" : "horizontal");
    }
}

// Some of these settings live in the view state and others in the window itself. Optional texts
// are written only when set, and a key that is missing leaves its field unchanged in readGeometry.
void writeGeometry(FILE *f, const ProjectWindow *window)
{
    const ProjectViewState *view = window->view;
    fprintf(f, "\n[Geometry]\n");
    if (view->geometry[0])
        fprintf(f, "%s = %s\n", "prj.geometry", view->geometry);
    if (view->logGeometry[0])
        fprintf(f, "%s = %s\n", "log.geometry", view->logGeometry);
    fprintf(f, "%s = %d\n", "prj.log_pane_height", view->logPaneHeight);
    fprintf(f, "%s = %d,%d,%d\n", "prj.log_folders_state", view->logFoldersState[0], view->logFoldersState[1],
            view->logFoldersState[2]);
    fprintf(f, "%s = %d,%d\n", "prj.tree_origins", view->treeOrigin[0], view->treeOrigin[1]);
    if (view->treeSelected)
        fprintf(f, "%s = %s\n", "prj.tree_selected", view->treeSelected);
    // Sorting is stored as a kind and a direction sign, for example "2,^" for kind 2 descending
    // and "2,v" for ascending. readSorting expects this form.
    fprintf(f, "%s = %d,%c\n", "prj.tree_sort", view->treeSortKind, view->treeSortDescending ? '^' : 'v');
    fprintf(f, "%s = %d,%d\n", "prj.desk_origins", view->deskOrigin[0], view->deskOrigin[1]);
    // A negative value is written without its sign, so -26 is stored as "1a" and reads back as 26.
    fprintf(f, "%s = %lx\n", "prj.desk_current", (unsigned long)(unsigned)(view->deskCurrent < 0 ? -view->deskCurrent
                                                                                                   : view->deskCurrent));
    fprintf(f, "%s = %d\n", "prj.brev_open_mode", window->editorOpenMode);
    fprintf(f, "%s = %d\n", "prj.icon_mode", view->smallIcons);
    fprintf(f, "%s = %d\n", "prj.log_as_tear_off", window->logAsTearOff);
    fprintf(f, "%s = %d\n", "prj.log_show_prompt", view->logShowPrompt);
    if (window->lastNewTargetType)
        fprintf(f, "%s = %s\n", "prj.last_new_target", window->lastNewTargetType);
    if (window->lastNewSourceType)
        fprintf(f, "%s = %s\n", "prj.last_new_source", window->lastNewSourceType);
    if (window->rcOptions)
        fprintf(f, "%s = %s\n", "prj.rc_options", window->rcOptions);
    // The import state is written as a whole or not at all, and a nonzero target decides which.
    // Its path is quoted because it may contain commas or blanks.
    if (window->exportTarget) {
        char digest[33];
        hexDigest(window->exportDigest, digest);
        fprintf(f, "%s = %s=\"%s\", %s=%lx, %s=%ld, %s=%ld, %s=%s\n", "prj.import_state", "file",
                quoteText(window->exportPath).c_str(), "target",
                // The target is kept by its persistent identifier.
                (unsigned long)(unsigned)(window->model ? PdbGetUniqueId(window->model, window->exportTarget)
                                                        : window->exportTarget),
                "size", (long)window->exportStat.st_size, "date", (long)window->exportStat.st_mtime, "cksum", digest);
    }
    fprintf(f, "%s = %d\n", "prj.views.num", view->viewAreaCount);
    // Only 2 means horizontal; any other value is written as vertical, which matches the default
    // of 1 set in PrjReadStateFile.
    fprintf(f, "%s = %s\n", "prj.views.orientation", view->viewsOrientation == 2 ? "horizontal" : "vertical");
    // View numbers start at 1, so an unset or negative current view is saved as the first one.
    fprintf(f, "%s = %d\n", "prj.views.current", view->currentView > 0 ? view->currentView : 1);
}

// Each entry is an identifier or path, followed by a quoted list of pairs if there is anything to
// record. Identifier 26 with flags 3 gives 1a="flags=3". The commas between pairs sit inside the
// quotes, which is why these lines are read by readReservedLine and not by PrjSplitListLine.
void writeReserved(FILE *f, const ProjectViewState *view)
{
    if (!view->reservedCount)
        return;
    fprintf(f, "\n[Reserved Nodes]\n");
    ListWriter list(f);
    for (int i = 0; i < view->reservedCount; i++) {
        const ReservedFile &r = view->reserved[i];
        // An entry with neither path nor identifier could not be matched to a file again, so it is
        // dropped.
        if (!r.path && !r.uniqueId)
            continue;
        std::string entry;
        if (r.uniqueId) {
            char hex[32];
            snprintf(hex, sizeof hex, "%lx", (unsigned long)(unsigned)r.uniqueId);
            entry = hex;
        } else
            entry = escaped(r.path);
        std::vector<std::string> pairs;
        if (digestSet(r.cksum)) {
            char digest[33];
            hexDigest(r.cksum, digest);
            pairs.push_back(std::string("cksum=") + digest);
        }
        // The version is escaped because a bare comma or double quote in it would end the pair
        // early for the reader.
        if (r.version)
            pairs.push_back("version=" + escaped(r.version));
        if (r.flags) {
            char hex[32];
            snprintf(hex, sizeof hex, "flags=%lx", r.flags);
            pairs.push_back(hex);
        }
        // An entry with no pairs stays a bare name, without "=" or quotes.
        if (!pairs.empty()) {
            entry += "=\"";
            for (size_t j = 0; j < pairs.size(); j++)
                entry += (j ? "," : "") + pairs[j];
            entry += "\"";
        }
        list.add(entry);
    }
    list.finish();
}

// Each folder becomes one line keyed by its hexadecimal identifier, for example 1a =
// include_filter="*.c;*.h",sorting="2,v". Unset properties are omitted and take their defaults
// when read.
void writeFolderProperties(FILE *f, const ProjectViewState *view)
{
    fprintf(f, "\n[Folder Properties]\n");
    for (int i = 0; i < view->folderPropCount; i++) {
        const FolderProperties *p = view->folderProperties[i];
        if (!p)
            continue;
        fprintf(f, "%lx = ", (unsigned long)(unsigned)p->uniqueId);
        // Writes one pattern list as a single quoted value. Semicolons separate the patterns, so a
        // semicolon or double quote inside one gets a backslash, which readFilters removes. An
        // empty list writes no pair.
        auto filters = [&](const char *name, char **list, int count) {
            if (!count)
                return;
            fprintf(f, "%s=\"", name);
            for (int j = 0; j < count; j++) {
                if (j)
                    fputc(';', f);
                for (const char *c = list[j]; *c; c++) {
                    if (*c == ';' || *c == '"')
                        fputc('\\', f);
                    fputc(*c, f);
                }
            }
            fprintf(f, "\",");
        };
        filters("include_filter", p->includeFilters, p->includeCount);
        filters("exclude_filter", p->excludeFilters, p->excludeCount);
        if (p->rcModule)
            fprintf(f, "rc_module=\"%s\",", p->rcModule);
        if (p->rcOptions)
            fprintf(f, "rc_options=\"%s\",", quoteText(p->rcOptions).c_str());
        if (p->doReparse)
            fprintf(f, "do_reparse=\"1\",");
        if (p->doRescan)
            fprintf(f, "do_rescan=\"1\",");
        // The optional pairs each end with a comma, so this unconditional pair has to come last to
        // close the line.
        fprintf(f, "sorting=\"%d,%c\"\n", p->sortKind, p->sortDescending ? '^' : 'v');
    }
}

// The comparison is with the start of a "NAME=value" entry, so any variable whose name begins with
// one of the prefixes is kept out of the file. It is case sensitive.
bool hiddenVariable(const char *entry)
{
    static const char *const prefixes[] = {"_Tarvel", "_XJT", "_VARN"};
    for (const char *prefix : prefixes)
        if (!strncmp(entry, prefix, strlen(prefix)))
            return true;
    return false;
}

// Write errors are not checked here or in the functions called; the stream remembers them and
// PrjSaveViewState tests it at the end.
void writeSections(FILE *f, ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    fprintf(f, "# Tarvel project state of the `%s' project.\n", window->name);
    fprintf(f, "\n[%s]\n%s = %d\n", "Tarvel Version", "version", 2013);
    // The options come from the live option object of the window, not from the text read earlier
    // into the view state. Without such an object the value is left empty.
    char *options = window->options ? IDECfgGetToolOptions(window->options) : nullptr;
    fprintf(f, "\n[%s]\n%d = %s\n", "Project Options", 1, options ? options : "");
    XtFree(options);
    writeGeometry(f, window);
    writeViewAreas(f, view);
    fprintf(f, "\n[Opened Items]\n");
    ListWriter opened(f);
    for (int i = 0; i < view->openedCount; i++)
        opened.add(escaped(view->openedItems[i]));
    opened.finish();
    // Must run before the next two calls, because it rebuilds the lists they write.
    collectEditors(window);
    writeRefList(f, "Edited Nodes", view->editedNodes, view->editedCount);
    writeRefList(f, "Viewed Nodes", view->viewedNodes, view->viewedCount);
    writeReserved(f, view);
    writeActions(f, "Debuggers", view->debuggers, view->debuggerCount);
    writeActions(f, "Default Actions", view->defaultActions, view->defaultActionCount);
    writeParameters(f, "Run Parameters", view->runParameters, view->runParamCount);
    writeParameters(f, "Make Parameters", view->makeParameters, view->makeParamCount);
    writeFolderProperties(f, view);
    // An empty environment writes no section, and readEnvironment then leaves the window's
    // environment as it is.
    if (window->environment && window->environment[0]) {
        fprintf(f, "\n[Environment]\n");
        for (char **e = window->environment; *e; e++) {
            // The split is at the first "=", so a value may contain more of them: "A=b=c" is
            // written as "A = b=c". Entries without "=" are skipped.
            const char *eq = strchr(*e, '=');
            if (!eq || hiddenVariable(*e))
                continue;
            fprintf(f, "%.*s = %s\n", int(eq - *e), *e, eq + 1);
        }
    }
}

} // namespace

// The error number is a parameter because the callers clean up first, and close or unlink could
// change errno before the message is built.
static void reportWriteError(ProjectWindow *window, const char *what, int err)
{
    char text[512];
    snprintf(text, sizeof text, "%s\n%s.", what, strerror(err));
    prjConditProc(window->w.shell, "Error", XJT_CONDIT_ERROR, text);
}

// Returns True only when the new file is completely written and in place. On each failure the user
// gets a message and the previous state file is left as it was.
Boolean PrjSaveViewState(ProjectWindow *window)
{
    char name[PRJ_PATH_MAX];
    PrjStateFileName(window, name);
    // The temporary file lies beside the real one, so the rename stays within one file system and
    // can replace the old file in a single step. mkstemp overwrites the X characters in this
    // string, which later serves as the name to rename or unlink.
    std::string temporary = std::string(name) + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) {
        reportWriteError(window, "Can't create project state file.", errno);
        return False;
    }
    // The process mask can only be read by setting it, so it is set to 0 and put back at once.
    mode_t mask = umask(0);
    umask(mask);
    // mkstemp creates the file for its owner alone. This gives it the permissions of an ordinarily
    // created file: with a mask of 022 the result is 0644.
    fchmod(fd, 0666 & ~mask);
    FILE *f = fdopen(fd, "w");
    if (!f) {
        // errno is saved before close and unlink can overwrite it. The descriptor is closed by
        // hand, since no stream has taken it over.
        int err = errno;
        close(fd);
        unlink(temporary.c_str());
        reportWriteError(window, "Can't create project state file.", err);
        return False;
    }
    writeSections(f, window);
    int err = 0;
    // Output is buffered, so a full disk may show only at the flush. ferror catches failures of
    // earlier writes, and fsync brings the data to disk before the rename makes it the current
    // file. EIO stands in when errno holds nothing.
    if (fflush(f) != 0 || ferror(f) || fsync(fileno(f)) != 0)
        err = errno ? errno : EIO;
    // The stream is closed whatever happened before, and an earlier error is kept since it is
    // nearer the cause.
    if (fclose(f) != 0 && !err)
        err = errno;
    // Reached without an error only after flush, sync and close have succeeded, so an incomplete
    // file never takes the real name.
    if (!err && rename(temporary.c_str(), name) != 0)
        err = errno;
    if (err) {
        // Removes the temporary file, which would otherwise stay behind after a failed save.
        unlink(temporary.c_str());
        reportWriteError(window, "Can't write project state file.", err);
        return False;
    }
    return True;
}

// ---- reading -------------------------------------------------------------

namespace {

// One section of the state file: its keys and values (freed with it).
struct Section {
    // The initial null and 0 leave the destructor nothing to free if the read stores nothing.
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    Section(const char *path, const char *name) { XjtReadIni(path, name, &keys, &values, &count); }
    ~Section()
    {
        // These arrays are released with free, not XtFree. A text that must outlive the section
        // has to be copied first, as the readers do with XtNewString.
        for (int i = 0; i < count; i++) {
            free(keys[i]);
            free(values[i]);
        }
        free(keys);
        free(values);
    }
    // A copy would hold the same pointers, and both destructors would free them.
    Section(const Section &) = delete;
    Section &operator=(const Section &) = delete;
};

// A node reference from a key or list entry: "/" starts a path, anything
// else is a hexadecimal unique identifier.
NodeRef refOf(const char *text)
{
    // The braces zero every field, which freeNodeRefs relies on. The path is copied, so the text
    // passed in may be freed afterwards. For example, "1a" gives identifier 26.
    NodeRef ref{};
    if (text[0] == '/')
        ref.path = XtNewString(text);
    else
        ref.uniqueId = (int)strtoul(text, nullptr, 16);
    return ref;
}

// Copies the structure but not the strings it points to, so the list takes over ownership and the
// caller must not free them.
void appendRef(NodeRef **refs, int *count, const NodeRef &ref)
{
    *refs = reinterpret_cast<NodeRef *>(XtRealloc(reinterpret_cast<char *>(*refs), (*count + 1) * sizeof(NodeRef)));
    (*refs)[(*count)++] = ref;
}

// The numbers used as keys carry no meaning here; the entries of all lines are joined in the order
// the section gives them. New references go after those already in the list.
void readRefList(const char *path, const char *name, NodeRef **refs, int *count)
{
    Section s(path, name);
    for (int i = 0; i < s.count; i++) {
        char **items = nullptr;
        int n = 0;
        PrjSplitListLine(s.values[i], &items, &n);
        for (int j = 0; j < n; j++) {
            appendRef(refs, count, refOf(items[j]));
            XtFree(items[j]);
        }
        XtFree(reinterpret_cast<char *>(items));
    }
}

// The key names the node and the whole value is its command, taken without any unescaping because
// writeActions adds none.
void readActions(const char *path, const char *name, NodeRef **refs, int *count)
{
    Section s(path, name);
    for (int i = 0; i < s.count; i++) {
        NodeRef ref = refOf(s.keys[i]);
        ref.command = XtNewString(s.values[i]);
        appendRef(refs, count, ref);
    }
}

void readParameters(const char *path, const char *name, NodeRef **refs, int *count)
{
    Section s(path, name);
    for (int i = 0; i < s.count; i++) {
        NodeRef ref = refOf(s.keys[i]);
        std::string piece;
        // Ends the current parameter and clears the collected text, so the next one starts empty.
        auto add = [&]() {
            ref.params = reinterpret_cast<char **>(
                XtRealloc(reinterpret_cast<char *>(ref.params), (ref.paramCount + 1) * sizeof(char *)));
            ref.params[ref.paramCount++] = XtNewString(piece.c_str());
            piece.clear();
        };
        // Only "\;" is an escape here; a backslash before anything else belongs to the parameter.
        for (const char *p = s.values[i]; *p; p++) {
            if (*p == '\\' && p[1] == ';')
                piece += *++p;
            else if (*p == ';')
                add();
            else
                piece += *p;
        }
        // The text after the last semicolon is a parameter even when it is empty, so "a;" gives
        // "a" and "". A value with no text at all gives none.
        if (ref.paramCount || !piece.empty())
            add();
        appendRef(refs, count, ref);
    }
}

// Changes both numbers or neither: "5,7" sets them, while "5" leaves the caller's values standing.
void readPair(const char *value, int *a, int *b)
{
    int x = 0, y = 0;
    if (sscanf(value, "%d,%d", &x, &y) == 2) {
        *a = x;
        *b = y;
    }
}

// The scan needs ints, so the shorts pass through two temporaries. These start with the current
// values, which therefore survive a value that cannot be parsed.
void readShortPair(const char *value, short *pair)
{
    int a = pair[0], b = pair[1];
    readPair(value, &a, &b);
    pair[0] = (short)a;
    pair[1] = (short)b;
}

// The kind changes only if a number is found, but the direction is set on each call: "3,^" gives 3
// and descending, while "3,v" or a plain "3" gives ascending.
void readSorting(const char *value, int *kind, int *descending)
{
    int k = 0;
    char c = 0;
    int n = sscanf(value, "%d,%c", &k, &c);
    if (n >= 1)
        *kind = k;
    *descending = n == 2 && c == '^';
}

// Keys are compared without regard to case, and unknown ones are ignored. A missing key keeps its
// field, so defaults have to be set before the call.
void readGeometry(ProjectWindow *window, const char *path)
{
    ProjectViewState *view = window->view;
    Section s(path, "Geometry");
    for (int i = 0; i < s.count; i++) {
        const char *key = s.keys[i], *value = s.values[i];
        auto is = [&](const char *name) { return !strcasecmp(key, name); };
        if (is("prj.geometry"))
            snprintf(view->geometry, sizeof view->geometry, "%s", value);
        else if (is("log.geometry"))
            snprintf(view->logGeometry, sizeof view->logGeometry, "%s", value);
        else if (is("prj.log_pane_height"))
            view->logPaneHeight = (unsigned short)atoi(value);
        else if (is("prj.log_folders_state"))
            sscanf(value, "%d,%d,%d", &view->logFoldersState[0], &view->logFoldersState[1],
                   &view->logFoldersState[2]);
        else if (is("prj.tree_origins"))
            readShortPair(value, view->treeOrigin);
        else if (is("prj.tree_selected")) {
            // A text from an earlier read may still be held here, so it is freed before the new
            // copy replaces it.
            XtFree(view->treeSelected);
            view->treeSelected = XtNewString(value);
        } else if (is("prj.tree_sort"))
            readSorting(value, &view->treeSortKind, &view->treeSortDescending);
        else if (is("prj.desk_origins"))
            readShortPair(value, view->deskOrigin);
        else if (is("prj.desk_current"))
            view->deskCurrent = (int)strtoul(value, nullptr, 16);
        else if (is("prj.brev_open_mode"))
            window->editorOpenMode = atoi(value);
        else if (is("prj.icon_mode"))
            view->smallIcons = atoi(value);
        else if (is("prj.log_as_tear_off"))
            window->logAsTearOff = (unsigned char)atoi(value);
        else if (is("prj.log_show_prompt"))
            view->logShowPrompt = (unsigned char)atoi(value);
        else if (is("prj.last_new_target")) {
            XtFree(window->lastNewTargetType);
            window->lastNewTargetType = XtNewString(value);
        } else if (is("prj.last_new_source")) {
            PrjSetLastSourceType(&window->lastNewSourceType, value);
        } else if (is("prj.rc_options")) {
            XtFree(window->rcOptions);
            window->rcOptions = XtNewString(value);
        } else if (is("prj.import_state")) {
            // The pairs are taken from a private copy, because the section owns the value. That
            // copy is freed only after the last use of the names and values, and only the two
            // arrays are freed besides it.
            char *text = XtNewString(value);
            char **names = nullptr, **values = nullptr;
            int n = XjtExtractString(text, &names, &values);
            for (int j = 0; j < n; j++) {
                if (!strcmp(names[j], "file")) {
                    XtFree(window->exportPath);
                    window->exportPath = unquoteText(values[j]);
                } else if (!strcmp(names[j], "target"))
                    window->exportTarget = (int)strtoul(values[j], nullptr, 16);
                else if (!strcmp(names[j], "size"))
                    window->exportStat.st_size = strtol(values[j], nullptr, 10);
                else if (!strcmp(names[j], "date"))
                    window->exportStat.st_mtime = strtol(values[j], nullptr, 10);
                else if (!strcmp(names[j], "cksum"))
                    readDigest(values[j], window->exportDigest);
            }
            XtFree(reinterpret_cast<char *>(names));
            XtFree(reinterpret_cast<char *>(values));
            XtFree(text);
        } else if (is("prj.views.orientation"))
            view->viewsOrientation = !strcmp(value, "horizontal") ? 2 : 1;
        else if (is("prj.views.current"))
            view->currentView = atoi(value);
    }
    // Records that the file supplied geometry; a missing or empty section leaves the flag alone.
    if (s.count > 0)
        view->geometryRead = 1;
}

// The number of areas is the number of lines in the section. If there are none, the areas already
// in the view state are kept, otherwise they are all replaced.
void readViewAreas(ProjectViewState *view, const char *path)
{
    Section s(path, "View Areas");
    if (!s.count)
        return;
    freeViewAreas(view);
    view->viewAreas = reinterpret_cast<ViewArea *>(XtCalloc(s.count, sizeof(ViewArea)));
    view->viewAreaCount = s.count;
    // The cleared memory would leave 0, which is neither orientation. The default 2, horizontal,
    // must be in place before the lines are read, as an unknown word keeps the value already
    // there.
    for (int i = 0; i < s.count; i++)
        view->viewAreas[i].orientation = 2;
    for (int i = 0; i < s.count; i++) {
        int index = atoi(s.keys[i]) - 1;
        // The key is forced into the array, so a damaged number cannot index outside it. With
        // three lines, key "9" becomes index 8 and then 2, and key "0" becomes -1 and then 0.
        index = index < 0 ? 0 : index >= s.count ? s.count - 1 : index;
        ViewArea &a = view->viewAreas[index];
        char *text = XtNewString(s.values[i]);
        char **names = nullptr, **values = nullptr;
        int n = XjtExtractString(text, &names, &values);
        for (int j = 0; j < n; j++) {
            auto is = [&](const char *name) { return !strcasecmp(names[j], name); };
            const char *v = values[j];
            if (is("current_tab"))
                a.currentTab = atoi(v);
            else if (is("size"))
                a.size = (unsigned short)atoi(v);
            else if (is("tree_origins"))
                readShortPair(v, a.treeOrigin);
            else if (is("desk_origins"))
                readShortPair(v, a.deskOrigin);
            else if (is("fsd.directory")) {
                // Two lines may end up at the same area after the clamping, so an earlier text is
                // freed before it is replaced. The same holds for the layout and the pattern.
                XtFree(a.directory);
                a.directory = unquoteText(v);
            } else if (is("fsd.dir_tree_width"))
                a.dirTreeWidth = (unsigned short)atoi(v);
            else if (is("fsd.full_info_layout")) {
                XtFree(a.fullInfoLayout);
                a.fullInfoLayout = unquoteText(v);
            } else if (is("fsd.representation"))
                a.representation = (unsigned char)atoi(v);
            else if (is("fsd.full_info_sorting")) {
                // readSorting stores an int, while the field is an unsigned char, hence the
                // temporary.
                int descending = 0;
                readSorting(v, &a.sortColumn, &descending);
                a.sortDescending = (unsigned char)descending;
            } else if (is("fsd.filter_position"))
                a.filterPosition = atoi(v);
            else if (is("fsd.filter_pattern")) {
                XtFree(a.filterPattern);
                a.filterPattern = unquoteText(v);
            } else if (is("fsd.orientation"))
                a.orientation = !strcasecmp(v, "vertical") ? 1 : !strcasecmp(v, "horizontal") ? 2 : a.orientation;
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
        XtFree(text);
    }
    // Runs over the areas after all lines are read, so one that no line filled also gets a
    // pattern. An empty pattern is replaced by "*" too.
    for (int i = 0; i < s.count; i++) {
        ViewArea &a = view->viewAreas[i];
        if (!a.filterPattern || !*a.filterPattern) {
            XtFree(a.filterPattern);
            a.filterPattern = XtNewString("*");
        }
    }
}

// Reads one "Reserved Nodes" value: entries of a name (path or
// hexadecimal unique identifier, backslash escapes, blanks dropped) and an
// optional quoted pair list.
void readReservedLine(ProjectViewState *view, const char *value)
{
    std::string name, pairName, pairValue;
    bool quoted = false, inPairValue = false, haveName = false;
    ReservedFile entry{};
    // Stores the pair just completed and clears the state for the next one. Unknown names are
    // ignored, and a repeated version frees the earlier copy.
    auto endPair = [&]() {
        if (pairName == "cksum")
            readDigest(pairValue.c_str(), entry.cksum);
        else if (pairName == "version") {
            XtFree(entry.version);
            entry.version = XtNewString(pairValue.c_str());
        } else if (pairName == "flags")
            entry.flags = strtoul(pairValue.c_str(), nullptr, 16);
        pairName.clear();
        pairValue.clear();
        inPairValue = false;
    };
    // Adds the entry if it has a name. The list then owns its strings, so the local copy is reset
    // without freeing them; an entry without a name is dropped and its version freed here.
    auto endEntry = [&]() {
        if (!name.empty()) {
            if (name[0] == '/')
                entry.path = XtNewString(name.c_str());
            else
                entry.uniqueId = (int)strtoul(name.c_str(), nullptr, 16);
            view->reserved = reinterpret_cast<ReservedFile *>(XtRealloc(
                reinterpret_cast<char *>(view->reserved), (view->reservedCount + 1) * sizeof(ReservedFile)));
            view->reserved[view->reservedCount++] = entry;
        } else
            XtFree(entry.version);
        entry = ReservedFile{};
        name.clear();
        haveName = false;
    };
    for (const char *p = value; *p; p++) {
        // A double quote switches between the name and its pair list unless a backslash precedes
        // it. The test for the first character keeps p[-1] from reading before the value. The
        // closing quote also ends the last pair, which has no comma after it.
        if (*p == '"' && (p == value || p[-1] != '\\')) {
            if (quoted) {
                endPair();
                quoted = false;
            } else
                quoted = true;
            continue;
        }
        if (quoted) {
            // The first "=" separates name and value of a pair, and later ones belong to the
            // value. An escaped character goes to whichever part is being collected.
            if (*p == '\\' && p[1])
                (inPairValue ? pairValue : pairName) += *++p;
            else if (*p == '=' && !inPairValue)
                inPairValue = true;
            else if (*p == ',')
                endPair();
            else if (*p != ' ')
                (inPairValue ? pairValue : pairName) += *p;
            continue;
        }
        // Outside the quotes only the name is collected. After "=" further text is ignored until a
        // comma ends the entry.
        if (*p == '\\' && p[1])
            name += *++p;
        else if (*p == ',') {
            endEntry();
        } else if (*p == '=')
            haveName = true;
        else if (*p != ' ' && *p != '\t' && !haveName)
            name += *p;
    }
    // The last entry has no comma after it. For an empty value there is no name, and nothing is
    // added.
    endEntry();
}

// Filter patterns split at unescaped ";", the escapes removed.
char **readFilters(const char *value, int *count)
{
    char **list = XjtConvertStringToStringTable(value, ';', count);
    for (int i = 0; i < *count; i++) {
        // Each pattern is shortened in place, which works because the result is never longer than
        // the source. The pattern "a\;b" becomes "a;b".
        char *from = list[i], *to = list[i];
        for (; *from; from++) {
            if (*from == '\\' && (from[1] == ';' || from[1] == '"'))
                from++;
            *to++ = *from;
        }
        *to = 0;
    }
    return list;
}

// Folders are appended to those already in the view state. Each record starts zeroed, so absent
// properties are null, 0 or off, apart from the sort kind.
void readFolderProperties(ProjectViewState *view, const char *path)
{
    Section s(path, "Folder Properties");
    for (int i = 0; i < s.count; i++) {
        auto *p = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
        p->uniqueId = (int)strtoul(s.keys[i], nullptr, 16);
        // The default kind when the line has no usable "sorting" pair; it is set before the pairs
        // are read so that one of them can override it.
        p->sortKind = 2;
        char *text = XtNewString(s.values[i]);
        char **names = nullptr, **values = nullptr;
        int n = XjtExtractString(text, &names, &values);
        for (int j = 0; j < n; j++) {
            const char *v = values[j];
            if (!strcmp(names[j], "include_filter"))
                p->includeFilters = readFilters(v, &p->includeCount);
            else if (!strcmp(names[j], "exclude_filter"))
                p->excludeFilters = readFilters(v, &p->excludeCount);
            else if (!strcmp(names[j], "rc_module"))
                p->rcModule = XtNewString(v);
            else if (!strcmp(names[j], "rc_options"))
                p->rcOptions = unquoteText(v);
            else if (!strcmp(names[j], "do_reparse"))
                p->doReparse = (unsigned char)atoi(v);
            else if (!strcmp(names[j], "do_rescan"))
                p->doRescan = (unsigned char)atoi(v);
            else if (!strcmp(names[j], "sorting"))
                readSorting(v, &p->sortKind, &p->sortDescending);
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
        XtFree(text);
        view->folderProperties = reinterpret_cast<FolderProperties **>(XtRealloc(
            reinterpret_cast<char *>(view->folderProperties), (view->folderPropCount + 1) * sizeof(FolderProperties *)));
        view->folderProperties[view->folderPropCount++] = p;
    }
}

// If the section has entries they replace the whole environment of the window; nothing is merged.
// Without entries the present environment stays.
void readEnvironment(ProjectWindow *window, const char *path)
{
    Section s(path, "Environment");
    if (!s.count)
        return;
    for (char **e = window->environment; e && *e; e++)
        XtFree(*e);
    XtFree(reinterpret_cast<char *>(window->environment));
    // The extra slot remains null and ends the list, which the loops over the environment depend
    // on.
    window->environment = reinterpret_cast<char **>(XtCalloc(s.count + 1, sizeof(char *)));
    for (int i = 0; i < s.count; i++) {
        std::string entry = std::string(s.keys[i]) + "=" + s.values[i];
        window->environment[i] = XtNewString(entry.c_str());
    }
}

// Returns a copy, since the section frees its own strings on return. The caller owns it; null
// means the section had no line.
char *firstOption(const char *path)
{
    Section s(path, "Project Options");
    return s.count ? XtNewString(s.values[0]) : nullptr;
}

} // namespace

Boolean PrjReadStateFile(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    // Cleared first, because a null value further down means that the options still have to be
    // read.
    XtFree(view->projectOptions);
    view->projectOptions = nullptr;
    char name[PRJ_PATH_MAX], old[PRJ_PATH_MAX];
    PrjStateFileName(window, name);
    // The file under the old name is used only if the current one cannot be read. Its options are
    // taken before it is renamed, and the remaining sections are then read under the current name.
    if (access(name, R_OK) != 0 && access(PrjOldStateFileName(window, old), R_OK) == 0) {
        view->projectOptions = firstOption(old);
        rename(old, name);
    }
    // The default must be set before readGeometry, which changes it only if the file has the key.
    view->viewsOrientation = 1;
    if (!view->projectOptions)
        view->projectOptions = firstOption(name);
    readGeometry(window, name);
    readViewAreas(view, name);
    {
        // The braces end the section's life early, so its strings are freed before the next one is
        // read. The entries are appended to the list of opened items.
        Section s(name, "Opened Items");
        for (int i = 0; i < s.count; i++)
            PrjSplitListLine(s.values[i], &view->openedItems, &view->openedCount);
    }
    readRefList(name, "Edited Nodes", &view->editedNodes, &view->editedCount);
    readRefList(name, "Viewed Nodes", &view->viewedNodes, &view->viewedCount);
    {
        Section s(name, "Reserved Nodes");
        for (int i = 0; i < s.count; i++)
            readReservedLine(view, s.values[i]);
    }
    readActions(name, "Debuggers", &view->debuggers, &view->debuggerCount);
    readActions(name, "Default Actions", &view->defaultActions, &view->defaultActionCount);
    readParameters(name, "Run Parameters", &view->runParameters, &view->runParamCount);
    readParameters(name, "Make Parameters", &view->makeParameters, &view->makeParamCount);
    readEnvironment(window, name);
    // Folders held before this read lie below this index, so the check further down looks only at
    // those the file has just added.
    int before = view->folderPropCount;
    readFolderProperties(view, name);
    // A folder that names a back end while none could be loaded asks once
    // whether to go on without.
    bool backEndsLoaded = prjRcProcs.backendName && prjRcProcs.backendName(0);
    for (int i = before; i < view->folderPropCount && !backEndsLoaded; i++)
        if (view->folderProperties[i]->rcModule) {
            // A window that is already closing is not asked, and the read goes on. Any answer
            // other than 1 marks the window as closing and returns False, although the state read
            // so far stays in place.
            if (!(window->closing & PRJ_CLOSING) &&
                prjConditProc(window->w.shell, "Question", XJT_CONDIT_QUESTION,
                              "^bRevision Control^b isn't supported.\nAll Revision Control info for that project "
                              "will be lost.\nDo you want to continue?") != 1) {
                window->closing |= PRJ_CLOSING;
                return False;
            }
            // One such folder is enough, so the question is not repeated for the others.
            break;
        }
    return True;
}

void PrjWriteStateFile(ProjectWindow *window)
{
    // Without a shell or a managed tree the window has no usable layout to record, so the file on
    // disk is left as it is.
    if (!window->w.shell || !window->w.tree || !XtIsManaged(window->w.tree))
        return;
    // Both collecting calls must come before the save, which writes what the view state and the
    // window hold at that point. The result of the save is not passed on; it has already reported
    // a failure to the user.
    PrjCollectViewState(window);
    PrjCollectNodeParams(window);
    PrjSaveViewState(window);
}
