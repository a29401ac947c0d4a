// The project window record: creation, validity, the two-step release and
// the small lookups the rest of the project editor shares.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <fcntl.h>
#include <cerrno>

#include "prjtemplates.h"
#include "prjwin.h"
#include "prjeditor.h"
#include "prjview.h"
#include "base/paths.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/dialogs.h"
#include "toolkit/stddialogs.h"
#include "projectdb/pdb_ops.h"
#include "toolkit/init.h"
#include "toolkit/later.h"
#include "varn.h"
#include "log.h"

IDECfgTool *prjDefaultOptionsTool = nullptr;
IDECfgTool *(*prjProjectDefaultsProc)(void) = nullptr;

PrjConditProc prjConditProc = XjtShowMessage;
const PrjConditProc prjDefaultConditProc = XjtShowMessage;

static void PrjWindowDestroyCallback(Widget w, XtPointer closure, XtPointer)
{
    PrjReleaseWindowRecord(w, static_cast<ProjectWindow *>(closure));
}

// The application's top level went (the program quits), maybe while the
// record's open waits in a question: nothing may touch it any more.
static void PrjTopLevelGone(Widget, XtPointer closure, XtPointer)
{
    static_cast<ProjectWindow *>(closure)->topLevel = nullptr;
}

// Takes the record's callbacks off a top level that is still there.
static void forgetTopLevel(ProjectWindow *window)
{
    Widget top = window->topLevel;
    if (!top || top->core.being_destroyed)
        return;
    XtRemoveCallback(top, XmNdestroyCallback, PrjWindowDestroyCallback, window);
    XtRemoveCallback(top, XmNdestroyCallback, PrjTopLevelGone, window);
}

// Copies the last path component of PATH without its suffix into NAME.
static void baseName(const char *path, char *name)
{
    char *base = nullptr, *suffix = nullptr;
    XjtSplitPath(path, nullptr, &base, &suffix);
    snprintf(name, PRJ_PATH_MAX, "%s", base ? base : "");
    XtFree(base);
    XtFree(suffix);
}

ProjectWindow *PrjNewWindowRecord(Widget parent, Boolean isNew, const char *projectFile, char *author,
                                  char *description, char *comment, IDECfgTool *optionsTemplate)
{
    auto *window = static_cast<ProjectWindow *>(calloc(1, sizeof(ProjectWindow)));
    if (!window)
        return nullptr;
    window->tag = 1;
    window->view = static_cast<ProjectViewState *>(calloc(1, sizeof(ProjectViewState)));
    window->view->viewsOrientation = 1;
    window->topLevel = xjtTopLevel;
    Widget base = parent ? parent : xjtTopLevel;
    window->app = base ? XtWidgetToApplicationContext(base) : nullptr;
    if (window->topLevel)
        XtAddCallback(window->topLevel, XmNdestroyCallback, PrjTopLevelGone, window);
    if (optionsTemplate)
        window->options = optionsTemplate;
    else {
        window->options = prjDefaultOptionsTool ? IDECfgNewTool(prjDefaultOptionsTool) : PrjNewOptionsTool();
        if (window->options)
            window->options->optionsTool = 1;
        // A project starts from the IDE's project defaults, however it is
        // opened; the options saved with a project replace them when it is
        // read.
        IDECfgTool *defaults = prjProjectDefaultsProc ? prjProjectDefaultsProc() : nullptr;
        if (window->options && defaults) {
            char *options = IDECfgGetToolOptions(defaults);
            IDECfgStringToTool(options ? options : "", window->options);
            IDECfgUpdateSettings(window->options, IDECfgCommit);
            XtFree(options);
        }
    }
    snprintf(window->file, sizeof window->file, "%s", projectFile);
    baseName(projectFile, window->name);
    const char *slash = strrchr(window->file, '/');
    if (slash && slash > window->file)
        snprintf(window->stableRoot, sizeof window->stableRoot, "%.*s", int(slash - window->file), window->file);
    else
        snprintf(window->stableRoot, sizeof window->stableRoot, "%s", slash ? "/" : ".");
    snprintf(window->workingRoot, sizeof window->workingRoot, "%s", window->stableRoot);
    if (isNew) {
        window->state |= PRJ_NEW;
        // The project file is made exclusively, so an existing project is
        // never overwritten by a new one of the same name.
        int fd = open(window->file, O_WRONLY | O_CREAT | O_EXCL, 0660);
        if (fd < 0) {
            char text[PRJ_PATH_MAX + 200];
            snprintf(text, sizeof text, "Can't create project file.\n^b`%s'^b: %s.", window->file, strerror(errno));
            prjConditProc(parent, "Error", XJT_CONDIT_ERROR, text);
            PrjReleaseWindowRecord(parent, window);
            return nullptr;
        }
        close(fd);
    }
    window->author = author;
    window->description = description;
    window->comment = comment;
    if (isNew)
        window->state |= PRJ_CHANGED;
    window->view->treeSortKind = 0;
    window->view->treeSortDescending = 0;
    window->editorOpenMode = 1;
    window->self = window;
    return window;
}

void PrjReleaseWindowRecord(Widget, ProjectWindow *window)
{
    if (!window || window->tag != 1 || window->released)
        return;
    window->released = 1;
    forgetTopLevel(window);
    if (window->w.shell)
        XtRemoveCallback(window->w.shell, XmNdestroyCallback, PrjWindowDestroyCallback, window);
    if (window->exportTimer) {
        XtRemoveTimeOut(window->exportTimer);
        window->exportTimer = 0;
    }
    if (window->busyLampRecord.timer) {
        XtRemoveTimeOut(window->busyLampRecord.timer);
        window->busyLampRecord.timer = 0;
    }
    XjtDropLater(&window->later);
    if (window->logWindow)
        LogWindowClose(window->logWindow);
    // Its editors stay open in the editor server; their client data goes.
    PrjCloseEditorLink(window);
    VarnUnlockProject(window->file);
    window->self = nullptr; // detached: nothing may use it any more
    // (the application context was taken at creation: the parent, the
    // shell and the top level may all be gone by now)
    if (window->app)
        XtAppAddWorkProc(window->app, PrjFreeWindowRecord, window);
    else
        PrjFreeWindowRecord(window);
}

void PrjWindowLater(ProjectWindow *window, long interval, std::function<void()> work)
{
    if (!window || window->tag != 1 || window->self != window)
        return;
    XjtLater(&window->later, window->app, interval, std::move(work));
}

static void freeStrings(char **array)
{
    for (char **p = array; p && *p; p++)
        XtFree(*p);
    XtFree(reinterpret_cast<char *>(array));
}

Boolean PrjFreeWindowRecord(XtPointer closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    XjtDropLater(&window->later);
    if (!window->released)
        forgetTopLevel(window); // freed without a release (a record never shown)
    if (window->popupMenus)
        l_destroy(window->popupMenus);
    if (window->rcLogFile)
        fclose(window->rcLogFile);
    if (window->rcLogFileName) {
        unlink(window->rcLogFileName);
        free(window->rcLogFileName);
    }
    PrjFreeViewState(window);
    for (XmFontList &f : window->treeFonts)
        if (f)
            XmFontListFree(f);
    for (XmFontList &f : window->deskFonts)
        if (f)
            XmFontListFree(f);
    if (window->model)
        PdbFreeProject(window->model);
    XtFree(window->author);
    XtFree(window->comment);
    XtFree(window->description);
    for (int i = 0; i < window->toolCount; i++)
        IDECfgDisableReferencesToTool(window->tools[i], window->tools, window->toolCount);
    for (int i = 0; i < window->toolCount; i++)
        IDECfgFreeTool(window->tools[i]);
    XtFree(reinterpret_cast<char *>(window->tools));
    if (window->options)
        IDECfgFreeTool(window->options);
    freeStrings(window->environment);
    XtFree(reinterpret_cast<char *>(window->mergedEnvironment));
    XtFree(window->checkInMessage);
    for (int i = 0; i < window->rcConflictCount; i++)
        XtFree(window->rcConflicts[i]);
    XtFree(reinterpret_cast<char *>(window->rcConflicts));
    XtFree(reinterpret_cast<char *>(window->rcConflictModules));
    XtFree(window->rcOptions);
    XtFree(window->makeCommand);
    XtFree(reinterpret_cast<char *>(window->makeSeries));
    for (int i = 0; i < window->diskNodeCount; i++)
        PrjFreeNode(window->diskNodes[i]);
    XtFree(reinterpret_cast<char *>(window->diskNodes));
    XtFree(window->exportPath);
    PrjDropTemplatesDirs(window);
    XtFree(window->lastNewTargetType);
    XtFree(window->lastNewSourceType);
    if (window->logProject)
        XtFree(window->logProject->logGeometry);
    XtFree(reinterpret_cast<char *>(window->logProject));
    free(window->view);
    window->tag = 0;
    free(window);
    return True;
}

// The project options the project window reads, as toggles of one
// division: collecting includes (-po, -co, -sf, -wc), the bars (-tb, -sb,
// -db), separate build messages (-bf), saving without asking (-sch),
// reopening the last session's editors (-le), the log pages of revision
// control and tags with their time stamps (-rc_log, -tags_log, -time_log,
// -autotags), asking make parameters before make (-amo) and where a run
// goes (-rt0 without a shell, -rt1 a terminal, -rt2 the log window).
IDECfgTool *PrjNewOptionsTool(void)
{
    static const char *const keys[] = {"-po",  "-co", "-sf",     "-wc",       "-tb",       "-sb",       "-db",  "-bf",
                                       "-sch", "-le", "-rc_log", "-tags_log", "-time_log", "-autotags", "-amo",
                                       "-rt0", "-rt1", "-rt2"};
    const int count = int(sizeof keys / sizeof keys[0]);
    auto *tool = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    tool->owner = tool;
    tool->name = XtNewString("Project");
    tool->optionsTool = 1;
    auto *division = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
    division->name = XtNewString("Project");
    division->label = XtNewString("Project");
    division->tool = tool;
    division->itemCount = count;
    division->items = reinterpret_cast<IDECfgItem **>(XtCalloc(count, sizeof(IDECfgItem *)));
    for (int i = 0; i < count; i++) {
        auto *toggle = reinterpret_cast<IDECfgToggleItem *>(XtCalloc(1, sizeof(IDECfgToggleItem)));
        toggle->head.type = IDECfgCheckButton;
        toggle->head.label = XtNewString(keys[i]);
        toggle->option = XtNewString(keys[i]);
        toggle->sensitive = 1;
        // A project reopens the editors it was closed with unless told not
        // to, and runs its programs in the log window.
        toggle->state = toggle->saved = !strcmp(keys[i], "-le") || !strcmp(keys[i], "-rt2");
        division->items[i] = &toggle->head;
    }
    tool->divisionCount = 1;
    tool->divisions = reinterpret_cast<IDECfgDivision **>(XtCalloc(1, sizeof(IDECfgDivision *)));
    tool->divisions[0] = division;
    return tool;
}

// Asks the "Internal ERROR!" question; Yes aborts the process.
static void askAbort(const char *text)
{
    if (prjConditProc(nullptr, "Question", XJT_CONDIT_QUESTION, text) == 1)
        abort();
}

Boolean PrjCheckWindowRecord(ProjectWindow *window, Boolean ask)
{
    if (window && window->self == window && window->model == window->modelCheck &&
        (!window->model || window->model->self == window->model))
        return True;
    if (ask)
        askAbort("Internal ERROR! Invalid project record!\nAbort program?");
    return False;
}

Boolean PrjCheckNodeRecord(NodeItem *node, Boolean ask)
{
    if (!node || node->tag != 2 || node->self != node) {
        if (ask)
            askAbort("Internal ERROR! Invalid node record!\nAbort program?");
        return False;
    }
    return PrjCheckWindowRecord(node->window, ask);
}

char *PrjStateFileName(ProjectWindow *window, char *buffer)
{
    std::string name = std::string(window->workingRoot) + "/." + window->name + ".tv_prj";
    snprintf(buffer, PRJ_PATH_MAX, "%s", name.c_str());
    return buffer;
}

char *PrjOldStateFileName(ProjectWindow *window, char *buffer)
{
    std::string name = std::string(window->workingRoot) + "/" + window->name + ".prj";
    snprintf(buffer, PRJ_PATH_MAX, "%s", name.c_str());
    return buffer;
}

Boolean PrjOptionOn(ProjectWindow *window, const char *key)
{
    XtPointer value = nullptr;
    return window->options && IDECfgGetValue(window->options, key, &value) && value;
}

void PrjReadLogOptions(ProjectWindow *window)
{
    window->rcLog = PrjOptionOn(window, "-rc_log");
    window->tagsLog = PrjOptionOn(window, "-tags_log");
    window->timeLog = PrjOptionOn(window, "-time_log");
    window->autoTags = PrjOptionOn(window, "-autotags");
    if (window->model)
        PdbSetTagsMode(window->model, window->autoTags ? 14 : 0, 0);
}

int PrjCollectIncludesWhen(ProjectWindow *window)
{
    static const char *const keys[] = {"-po", "-co", "-sf", "-wc"};
    int mask = 0;
    for (int i = 0; i < 4; i++)
        if (PrjOptionOn(window, keys[i]))
            mask |= 1 << i;
    return mask;
}

// The model's question procedure. The word's bits 0xf0 give the icon (0x10
// error, 0x40 warning, others information), its bits 0x0f the buttons: one
// OK, two Yes and No, more Yes, No and Cancel. The disable toggle asks for
// the same answer to the questions that follow: Yes gives "yes to all",
// No "no to all". A dialog that could not be shown or went away answers No.
Boolean PrjBackEndsMissing(void)
{
    return prjRcProcs.backendName && !prjRcProcs.backendName(0);
}

void PrjRcUnsupported(ProjectWindow *window)
{
    if (!window || (window->closing & PRJ_CLOSING))
        return;
    Widget parent = window->w.shell && XtIsRealized(window->w.shell) ? window->w.shell : window->topLevel;
    if (prjConditProc(parent, "Question", XJT_CONDIT_QUESTION,
                      "^bRevision Control^b doesn't supported.\nAll Revision Control info for that project will be "
                      "lost.\nDo you want to continue?") == 1)
        return;
    // The caller sees the mark and gives up; the record is released from
    // a work procedure, touching no widget: the question may have ended
    // because the program quit and its windows are gone.
    window->closing |= PRJ_CLOSING;
    PrjWindowLater(window, xjtWhenIdle, [window] { PrjReleaseWindowRecord(nullptr, window); });
}

int PrjAskQuestion(const char *question, unsigned buttonsAndIcon, void *closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, True))
        return PDB_ANSWER_NO;
    unsigned icon = buttonsAndIcon & 0xf0, buttons = buttonsAndIcon & 0x0f;
    int kind = icon == 0x10 ? XJT_STD_ERROR : icon == 0x40 ? XJT_STD_WARNING : XJT_STD_INFORMATION;
    static const char yesNo[] = "Yes\0No", yesNoCancel[] = "Yes\0No\0Cancel";
    const char *labels = buttons >= 3 ? yesNoCancel : buttons == 2 ? yesNo : nullptr;
    int count = buttons >= 3 ? 3 : buttons == 2 ? 2 : 0;
    // The tree and the desk draw while the dialog is up.
    Widget tree = window->w.tree, desk = window->w.desk;
    bool treeFrozen = tree && !XmPrjTreeGetEditable(tree), deskFrozen = desk && !XmPrjDeskGetEditable(desk);
    if (treeFrozen)
        XmPrjTreeSetEditable(tree, True);
    if (deskFrozen)
        XmPrjDeskSetEditable(desk, True);
    Boolean all = False;
    int pressed;
    // A box with OK alone is titled for its icon, not as a question.
    const char *title = count ? "Question" : nullptr;
    int conditIcon = GetXjtDialogType(kind, nullptr, &title);
    if (prjConditProc != prjDefaultConditProc)
        pressed = prjConditProc(window->w.shell, title, conditIcon, question);
    else
        pressed = XjtShowDialogWithToggleExt(window->w.shell ? window->w.shell : window->topLevel, title,
                                             question, nullptr, labels, count, 1, &all, kind);
    if (treeFrozen && !tree->core.being_destroyed)
        XmPrjTreeSetEditable(tree, False);
    if (deskFrozen && !desk->core.being_destroyed)
        XmPrjDeskSetEditable(desk, False);
    switch (pressed) {
    case 1:
        return all ? PDB_ANSWER_YES_ALL : PDB_ANSWER_YES;
    case 3:
        return PDB_ANSWER_CANCEL;
    default:
        return all ? PDB_ANSWER_NO_ALL : PDB_ANSWER_NO;
    }
}

void PrjAllocNodeKeys(ProjectWindow *window)
{
    for (int &key : window->nodeKeys)
        key = PdbNewClientDataKey(window->model);
    PdbSetQuestionProc(window->model, PrjAskQuestion, window);
}

ProjectWindow *PrjWindowOfWidget(Widget w)
{
    XtPointer data = nullptr;
    if (w)
        XtVaGetValues(w, XmNuserData, &data, nullptr);
    auto *window = static_cast<ProjectWindow *>(data);
    return PrjCheckWindowRecord(window, False) ? window : nullptr;
}

// Registers the release of WINDOW on the destruction of its shell and of
// the application's top level.
void PrjWatchDestroy(ProjectWindow *window)
{
    if (window->w.shell)
        XtAddCallback(window->w.shell, XmNdestroyCallback, PrjWindowDestroyCallback, window);
    if (window->topLevel)
        XtAddCallback(window->topLevel, XmNdestroyCallback, PrjWindowDestroyCallback, window);
}
