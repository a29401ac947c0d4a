// Opening a project: the record and its model (the makefile read while Esc
// may interrupt), the project's options and tools, the window built and
// filled through the model's insert hook, the state file's layout
// restored, the window shown and registered. A failure or an interrupt
// leaves nothing of the project behind: the record is released and a
// window already built is destroyed.
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <strings.h>
#include <unistd.h>
#include <vector>

#include "prjcreate.h"
#include "prjexport.h"
#include "prjopen.h"
#include "prjenv.h"
#include "prjnodes.h"
#include "prjview.h"
#include "prjeditor.h"
#include "prjtypes.h"
#include "prjtags.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "base/strpkg.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/process.h"
#include "toolkit/winreg.h"
#include "toolkit/winstate.h"
#include "toolkit/widgetutil.h"
#include "log.h"
#include "varn.h"
#include "../../vc_backends/vc_backend.h"

unsigned char prjLoadInterruptible;
unsigned char prjLoadInterrupted;
const char *prjCopiedFrom;
Window prjAppInputBlocker;
PrjConfiguredToolsProc prjConfiguredToolsProc;
PrjConditProc prjMessageProc = XjtShowMessage;

namespace {

unsigned char keyGuard;     // the Esc question is up
Window ownBlocker;          // made when the application has none
Widget blockerOwner;        // widget the key filter is registered with
Boolean blockerMapped;
unsigned char closeRunning;
Widget loadShell;           // shell the open reports to; cleared when it goes

void loadShellGone(Widget, XtPointer, XtPointer) { loadShell = nullptr; }

void watchLoadShell(Widget shell)
{
    if (loadShell)
        XtRemoveCallback(loadShell, XmNdestroyCallback, loadShellGone, nullptr);
    loadShell = shell;
    if (shell)
        XtAddCallback(shell, XmNdestroyCallback, loadShellGone, nullptr);
}

Widget shellOf(Widget w)
{
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

void showError(Widget parent, const char *text)
{
    if (prjMessageProc)
        prjMessageProc(parent, "Error", XJT_CONDIT_ERROR, text);
}

std::string format(const char *form, const char *a, const char *b)
{
    std::vector<char> buffer(strlen(form) + strlen(a) + strlen(b) + 1);
    snprintf(buffer.data(), buffer.size(), form, a, b);
    return buffer.data();
}

// The input-only window that blocks input and shows the busy cursor while
// a project loads: the application's, else one of our own over the screen.
Window inputBlocker(Widget w)
{
    if (prjAppInputBlocker)
        return prjAppInputBlocker;
    if (!ownBlocker) {
        Display *dpy = XtDisplay(w);
        Screen *screen = XtScreen(w);
        XSetWindowAttributes attrs;
        attrs.event_mask = KeyPressMask;
        attrs.do_not_propagate_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask;
        attrs.override_redirect = True;
        attrs.cursor = xjtWaitCursor;
        ownBlocker = XCreateWindow(dpy, RootWindowOfScreen(screen), 0, 0, (unsigned)WidthOfScreen(screen),
                                   (unsigned)HeightOfScreen(screen), 0, 0, InputOnly, CopyFromParent,
                                   CWEventMask | CWDontPropagate | CWOverrideRedirect | (xjtWaitCursor ? CWCursor : 0),
                                   &attrs);
    }
    return ownBlocker;
}

Widget topLevelOf(Widget w)
{
    while (w && XtParent(w))
        w = XtParent(w);
    return w;
}

// The owner of the key filter went (the program quits during a load's
// question): there is nothing left to unmap or remove.
void blockerOwnerGone(Widget, XtPointer, XtPointer)
{
    blockerOwner = nullptr;
    blockerMapped = False;
}

void mapBlocker(Widget w)
{
    Window blocker = inputBlocker(w);
    Display *dpy = XtDisplay(w);
    XMapRaised(dpy, blocker);
    XFlush(dpy);
    blockerMapped = True;
    if (blockerOwner)
        XtRemoveCallback(blockerOwner, XmNdestroyCallback, blockerOwnerGone, nullptr);
    blockerOwner = topLevelOf(w);
    XtAddCallback(blockerOwner, XmNdestroyCallback, blockerOwnerGone, nullptr);
    XjtAddEventHandler(blockerOwner, (long)blocker, KeyPress, (int)offsetof(XAnyEvent, window), PrjLoadKeyHandler,
                       nullptr);
}

void removeKeyHandler()
{
    if (blockerOwner)
        XjtRemoveEventHandler(blockerOwner, (long)inputBlocker(blockerOwner), KeyPress,
                              (int)offsetof(XAnyEvent, window), PrjLoadKeyHandler, nullptr);
}

void unmapBlocker()
{
    if (!blockerMapped || !blockerOwner)
        return;
    removeKeyHandler();
    Display *dpy = XtDisplay(blockerOwner);
    XUnmapWindow(dpy, inputBlocker(blockerOwner));
    XFlush(dpy);
    blockerMapped = False;
}

// Handles the pending events; X events pass the toolkit's event filters.
void processPending(XtAppContext app)
{
    while (XtInputMask pending = XtAppPending(app)) {
        if (pending & XtIMXEvent)
            XjtAppProcessEvents(app);
        else
            XtAppProcessEvent(app, pending);
    }
}

char *trimmed(char *text)
{
    if (!text)
        return nullptr;
    char *start = text;
    while (*start && isspace((unsigned char)*start))
        start++;
    size_t n = strlen(start);
    while (n && isspace((unsigned char)start[n - 1]))
        n--;
    memmove(text, start, n);
    text[n] = 0;
    return text;
}

// ---- tools ------------------------------------------------------------------

IDECfgTool *projectTool(ProjectWindow *window, const char *name)
{
    return name ? IDECfgGetToolByName(window->tools, window->toolCount, name) : nullptr;
}

void addTool(ProjectWindow *window, IDECfgTool *tmpl)
{
    PrjAddTool(window, tmpl);
}

// The project's tools: the compulsory ones, those the makefile names in
// IDE_PROJECT_TOOLS (else those whose standard macro the project sets),
// and the tools they depend on; then the tools' make macros that the
// project lacks are defined.
void setUpTools(ProjectWindow *window)
{
    int count = 0;
    IDECfgTool **configured = prjConfiguredToolsProc ? prjConfiguredToolsProc(&count) : nullptr;
    if (!configured || count <= 0)
        return;
    PdbProject *model = window->model;
    for (int i = 0; i < count; i++)
        if (configured[i]->compulsory)
            addTool(window, configured[i]);
    if (char *names = PdbGetMacroValue(model, "IDE_PROJECT_TOOLS", 0)) {
        std::string list = names;
        free(names);
        for (size_t at = 0; at < list.size();) {
            size_t end = list.find_first_of(" \t\n", at);
            std::string name = list.substr(at, end == std::string::npos ? std::string::npos : end - at);
            if (!name.empty())
                addTool(window, IDECfgGetToolByName(configured, count, name.c_str()));
            at = end == std::string::npos ? list.size() : end + 1;
        }
    } else {
        for (int i = 0; i < count; i++) {
            IDECfgTool *t = configured[i];
            if (!t->stdMacro || !*t->stdMacro ||
                IDECfgGetToolByStdMacro(window->tools, window->toolCount, t->stdMacro))
                continue;
            char *value = PdbGetMacroValue(model, t->stdMacro, 0);
            if (value && *trimmed(value)) {
                IDECfgTool *pick = t;
                for (int j = 0; j < count; j++)
                    if (configured[j]->stdMacro && !strcmp(configured[j]->stdMacro, t->stdMacro) &&
                        configured[j]->command && !strcmp(configured[j]->command, value)) {
                        pick = configured[j];
                        break;
                    }
                addTool(window, pick);
            }
            free(value);
        }
    }
    for (int i = 0; i < window->toolCount; i++) {
        IDECfgTool *t = window->tools[i];
        for (int j = 0; j < t->dependCount; j++)
            if (t->dependTools && t->dependTools[j])
                addTool(window, IDECfgGetToolByName(configured, count, t->dependTools[j]->name));
    }
    window->state &= (unsigned char)~PRJ_CHANGED;
    PrjAddMissingToolMacros(window);
}

// The record's text from the model (NULL stays NULL); trailing newline off.
char *modelText(char *text, bool dropNewline)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text);
    if (dropNewline && n && text[n - 1] == '\n')
        text[n - 1] = 0;
    char *copy = XtNewString(text);
    free(text);
    return copy;
}

} // namespace

int PrjAddTool(ProjectWindow *window, IDECfgTool *tmpl, Boolean withMacros)
{
    if (!tmpl || !tmpl->name || projectTool(window, tmpl->name))
        return 0;
    IDECfgTool *copy = IDECfgNewTool(tmpl);
    if (!copy)
        return 0;
    window->tools = reinterpret_cast<IDECfgTool **>(
        XtRealloc(reinterpret_cast<char *>(window->tools), (Cardinal)((window->toolCount + 1) * sizeof(IDECfgTool *))));
    window->tools[window->toolCount++] = copy;
    for (int i = 0; withMacros && window->model && i < copy->toolMacroCount; i++) {
        std::string entry = copy->toolMacros[i] ? copy->toolMacros[i] : "";
        size_t eq = entry.find('=');
        if (eq != std::string::npos)
            PdbSetMacro(window->model, entry.substr(0, eq).c_str(), entry.c_str() + eq + 1);
    }
    return 1;
}

void PrjAddMissingToolMacros(ProjectWindow *window)
{
    PdbProject *model = window->model;
    std::vector<std::string> defined;
    if (char **assignments = PdbListMacroAssignments(model)) {
        for (char **a = assignments; *a; a++) {
            const char *eq = strchr(*a, '=');
            defined.push_back(eq ? std::string(*a, size_t(eq - *a)) : std::string(*a));
            free(*a);
        }
        free(assignments);
    }
    bool added = false;
    for (int i = 0; i < window->toolCount; i++) {
        char **names = nullptr, **values = nullptr;
        int n = IDECfgGetMacrosesForTool(window->tools[i], &names, &values);
        for (int j = 0; j < n; j++) {
            bool known = false;
            for (const std::string &d : defined)
                known = known || d == names[j];
            if (!known) {
                PdbSetMacro(model, names[j], values[j] ? values[j] : "");
                defined.push_back(names[j]);
                added = true;
            }
            XtFree(names[j]);
            XtFree(values[j]);
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
    }
    // The working makefile takes them when make next runs.
    if (added)
        window->state |= PRJ_CHANGED | PRJ_WORKING_OUTDATED;
}


// ---- interrupt ----------------------------------------------------------------

void PrjLoadKeyHandler(Widget w, XtPointer, XEvent *event)
{
    if (keyGuard || event->type != KeyPress)
        return;
    KeySym key = NoSymbol;
    char text[8];
    XLookupString(&event->xkey, text, sizeof text, &key, nullptr);
    if (key != XK_Escape)
        return;
    keyGuard = 1;
    int answer = prjConditProc(w, "Interrupt", XJT_CONDIT_QUESTION, "Do you want to interrupt project loading?");
    if (answer == 1) {
        prjLoadInterrupted = 1;
        unmapBlocker();
    }
    keyGuard = 0;
}

namespace {

// Whether the display was looked at in the last 5 ms. Each look reads the
// X connection (a system call or more), as costly as a node's whole work
// in a large project: a load looks every 5 ms, which keeps Esc, exposures
// and timers answered.
bool lookedJustNow()
{
    static long last = -1;
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    long now = long(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    if (last >= 0 && now - last < 5)
        return true;
    last = now;
    return false;
}

} // namespace

int PrjLoadInterruptCheck(void *)
{
    // The application going away (a quit inside a dialog of the load)
    // stops the load.
    Widget w = loadShell;
    if (!w || XjtAppExitFlag || w->core.being_destroyed)
        return 1;
    if (lookedJustNow())
        return prjLoadInterrupted;
    Display *dpy = XtDisplay(w);
    XEvent event;
    if (blockerMapped && XCheckTypedWindowEvent(dpy, inputBlocker(w), KeyPress, &event)) {
        XjtRunEventHandler(&event);
        XtDispatchEvent(&event);
        return prjLoadInterrupted;
    }
    if (XCheckMaskEvent(dpy, ExposureMask, &event)) {
        XtDispatchEvent(&event);
        return 0;
    }
    processPending(XtWidgetToApplicationContext(w));
    return prjLoadInterrupted;
}

int PrjModelIdle(void *closure)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, False) || !window->w.shell)
        return 0;
    // Only repainting: input handled in the middle of model work could
    // change or close the project under the model's feet.
    Display *dpy = XtDisplay(window->w.shell);
    XEvent event;
    if (XCheckMaskEvent(dpy, ExposureMask | VisibilityChangeMask | FocusChangeMask | EnterWindowMask |
                                 LeaveWindowMask | ColormapChangeMask,
                        &event))
        XtDispatchEvent(&event);
    return 0;
}

// ---- the insert hook's share -----------------------------------------------------

void PrjInsertHookBegin(ProjectWindow *window)
{
    if (prjLoadInterruptible)
        PrjLoadInterruptCheck(nullptr);
    window->busy |= PRJ_BUSY_INSERT_HOOK;
}

void PrjInsertHookEnd(ProjectWindow *window, NodeItem *node, int id)
{
    PdbProject *model = window->model;
    if (node && (node->kind == PRJ_NODE_FILE)) {
        int flags = 0;
        if (PdbGetIdeFlags(model, id, &flags) != 0 || !flags) {
            flags = 0;
            if (PdbIsProjectFile(model, id))
                flags |= PRJ_NODE_IN_PROJECT;
            if (PdbIsRevisionControlled(model, id))
                flags |= PRJ_NODE_RC;
            PdbSetIdeFlags(model, id, flags);
        }
        node->flags = (node->flags & ~unsigned(PRJ_NODE_RC | PRJ_NODE_EDITABLE | PRJ_NODE_IN_PROJECT)) |
                      unsigned(flags & (PRJ_NODE_RC | PRJ_NODE_EDITABLE | PRJ_NODE_IN_PROJECT));
        if ((window->loading & 4) && window->rcModule &&
            (window->openType == PRJ_OPEN_COLLECT_ALL ||
             ((window->openType == PRJ_OPEN_PATH || window->openType == PRJ_OPEN_EXISTING) &&
              (node->flags & PRJ_NODE_RC)))) {
            window->newRcNodes = reinterpret_cast<NodeItem **>(XtRealloc(
                reinterpret_cast<char *>(window->newRcNodes), (Cardinal)((window->newRcNodeCount + 1) * sizeof(NodeItem *))));
            window->newRcNodes[window->newRcNodeCount++] = node;
        }
    } else if (node && node->kind == PRJ_NODE_FOLDER && node->folderKind == 'E' && !node->properties) {
        // A physical folder takes the properties the state file kept for it.
        int unique = PdbGetUniqueId(model, id);
        ProjectViewState *view = window->view;
        for (int i = 0; i < view->folderPropCount; i++) {
            FolderProperties *p = view->folderProperties[i];
            if (p && p->uniqueId == unique) {
                node->properties = p;
                view->folderProperties[i] = nullptr;
                break;
            }
        }
        if (!node->properties)
            node->properties = reinterpret_cast<FolderProperties *>(XtCalloc(1, sizeof(FolderProperties)));
    }
    window->busy &= (unsigned char)~PRJ_BUSY_INSERT_HOOK;
}

// ---- loading ----------------------------------------------------------------------

ProjectWindow *PrjLoadProject(Widget parent, const char *file, const char *author, const char *description,
                              const char *comment, Boolean separateWorking, const char *extraMacro,
                              IDECfgTool *optionsTemplate, Boolean import)
{
    ProjectWindow *window = PrjNewWindowRecord(parent, False, file, nullptr, nullptr, nullptr, optionsTemplate);
    if (!window)
        return nullptr;
    Widget shell = shellOf(parent);
    std::string parsing = format("Parsing `%s'. Press <Esc> to interrupt...%s", file, "");
    XjtSetShortHelp(parent, parsing.c_str());
    XmUpdateDisplay(parent);
    char *workingRoot = separateWorking ? PrjGetWorkingRoot(window) : nullptr;
    prjLoadInterrupted = 0;
    watchLoadShell(shell);
    if (prjLoadInterruptible && shell)
        mapBlocker(shell);
    char *definitions[2] = {const_cast<char *>(extraMacro), nullptr};
    PdbProject *model = PdbOpenProjectAsking(file, workingRoot, extraMacro ? definitions : nullptr,
                                             prjLoadInterruptible ? PrjLoadInterruptCheck : nullptr, shell,
                                             PrjAskQuestion, window);
    XtFree(workingRoot);
    window->model = window->modelCheck = model;
    if (!model) {
        int error = pdbError;
        unmapBlocker();
        if (!prjLoadInterrupted && !XjtAppExitFlag) {
            char *text = PdbErrorText(error);
            std::string message = prjCopiedFrom && import
                                      ? format("Can't import project ^b`%s'^b:\n%s", prjCopiedFrom, text)
                                      : format("Can't load project ^b`%s'^b:\n%s", file, text);
            free(text);
            showError(parent, message.c_str());
        }
        PrjReleaseWindowRecord(parent, window);
        return nullptr;
    }
    PrjTakeWorkingDir(window);
    char *created = PdbGetCreationTime(model);
    if (!created || !*created) {
        time_t now = time(nullptr);
        char stamp[64];
        ctime_r(&now, stamp);
        PdbSetCreationTime(model, stamp);
    }
    free(created);
    if (import) {
        if (author)
            PdbSetAuthor(model, author);
        if (description)
            PdbSetDescription(model, description);
        if (comment)
            PdbSetComment(model, comment);
    }
    window->author = modelText(PdbGetAuthor(model), true);
    window->description = modelText(PdbGetDescription(model), false);
    window->comment = modelText(PdbGetComment(model), false);
    // Revision control: the back end named by IDE_RCS_TYPE is chosen by the
    // front end before the tree is filled (prjRcProcs.chooseBackend). A
    // back end named while none could be loaded is asked about.
    if (std::string named = PrjNamedRcType(window);
        !named.empty() && strcasecmp(named.c_str(), "none") != 0 && PrjBackEndsMissing()) {
        PrjRcUnsupported(window);
        if (window->closing & PRJ_CLOSING) {
            watchLoadShell(nullptr);
            unmapBlocker();
            return nullptr;
        }
    }
    setUpTools(window);
    // The model's types and conversions are the configuration's.
    PrjSetConversions(window);
    return window;
}

// ---- opening ------------------------------------------------------------------------

namespace {

// Step back out of a half-made open: the blocker goes, the status text
// comes back, the window (when built) is destroyed and the record released.
void abandon(Widget parent, ProjectWindow *window, char *status)
{
    watchLoadShell(nullptr);
    unmapBlocker();
    prjLoadInterruptible = 0;
    // (a quit during the load's question took the parent with it)
    if (!XjtAppExitFlag)
        XjtSetShortHelp(parent, status ? status : "");
    XtFree(status);
    if (!window)
        return;
    if (window->w.shell) {
        window->closing |= PRJ_CLOSING;
        XtDestroyWidget(window->w.shell); // its destroy callback releases the record
    } else {
        PrjReleaseWindowRecord(parent, window);
    }
}

void applyProjectOptions(ProjectWindow *window)
{
    ProjectViewState *view = window->view;
    char *text = view->projectOptions ? XtNewString(view->projectOptions) : nullptr;
    if (!text) {
        char *expanded = PdbExpand(window->model, "$(IDE_OPTIONS)");
        text = expanded ? XtNewString(expanded) : nullptr;
        free(expanded);
    }
    if (text && *trimmed(text) && window->options) {
        IDECfgUpdateSettings(window->options, IDECfgClearSaved | IDECfgClearCurrent);
        IDECfgStringToTool(text, window->options);
    }
    XtFree(text);
}

} // namespace

ProjectWindow *PrjOpenProject(Widget parent, const char *file, const char *author, const char *description,
                              const char *comment, Boolean separateWorking, const char *extraMacro,
                              IDECfgTool *optionsTemplate, int openType, void *backEnd, const char *backEndOptions,
                              Boolean import)
{
    char *status = XjtGetShortHelp(parent);
    prjLoadInterruptible = 1;
    XjtSetShortHelp(parent, "Loading project...");
    ProjectWindow *window = PrjLoadProject(parent, file, author, description, comment, separateWorking, extraMacro,
                                           optionsTemplate, import);
    if (!window) {
        abandon(parent, nullptr, status);
        return nullptr;
    }
    window->openType = openType;
    // Opening writes nothing into the project's directory: the working
    // makefile is written when make first runs, so one left by an earlier
    // session is never taken as it is.
    window->state |= PRJ_WORKING_OUTDATED;
    if (openType == PRJ_OPEN_EXISTING)
        window->rcMode = 257;
    if (PrjReadStateFile(window))
        applyProjectOptions(window);
    else {
        abandon(parent, window, status);
        return nullptr;
    }
    // A project that names no back end would take the default one.
    if (!import && !backEnd && PrjNamedRcType(window).empty() && PrjBackEndsMissing()) {
        PrjRcUnsupported(window);
        if (window->closing & PRJ_CLOSING) {
            abandon(parent, nullptr, status); // the record is released already
            return nullptr;
        }
    }
    if (import) {
        window->rcModule = backEnd;
        // An import without revision control keeps none: the makefile says
        // so, as a saved project without a back end does, so that nothing
        // later takes the default back end for it.
        if (!backEnd && window->model)
            PdbSetMacro(window->model, "IDE_RCS_TYPE", "none");
        // One chosen is named there too: the project uses it.
        auto *chosen = static_cast<RCSModuleDescription *>(backEnd);
        if (chosen && chosen->name && window->model)
            PdbSetMacro(window->model, "IDE_RCS_TYPE", chosen->name);
    } else if (auto *chosen = static_cast<RCSModuleDescription *>(backEnd);
               chosen && chosen->name && PrjNamedRcType(window).empty()) {
        // A back end chosen for a makefile that names none is its choice.
        window->rcModule = chosen;
        PdbSetMacro(window->model, "IDE_RCS_TYPE", chosen->name);
    }
    XtFree(window->rcOptions);
    window->rcOptions = backEndOptions ? XtNewString(backEndOptions) : nullptr;
    if (window->options && !window->options->explicitOptions)
        window->options->explicitOptions = IDECfgGetToolOptions(window->options);
    // The back end is known while the tree fills, so that the insert hook
    // collects the nodes whose repositories are checked at the end.
    if (!window->rcModule && prjRcProcs.chooseBackend)
        prjRcProcs.chooseBackend(window);

    PrjCreateMainWindow(parent, window);
    PrjAllocNodeKeys(window);
    PrjReadLogOptions(window);
    XmPrjTreeSetEditable(window->w.tree, False);
    if (window->w.desk)
        XmPrjDeskSetEditable(window->w.desk, False);
    XjtSetShortHelp(parent, "Adding nodes...  Press <Esc> to interrupt...");
    if (const char *version = PdbGetVersion(window->model))
        window->fileVersion = atoi(version);
    // A makefile without annotations opens as an imported project.
    Boolean plain = (window->model->stateFlags & PDB_STATE_PLAIN) != 0;
    window->busy |= PRJ_BUSY_ADDING;
    if (PdbNeedsNormalize(window->model))
        window->loading |= 4;
    int result = PdbPopulate(window->model, PrjInsertModelNode, window);
    if (!loadShell || XjtAppExitFlag || !PrjCheckWindowRecord(window, False)) {
        // The application went away while the tree was filled: the record
        // is released with it.
        XtFree(status);
        prjLoadInterruptible = 0;
        return nullptr;
    }
    if (result == 0 && prjLoadInterrupted)
        result = PDB_ERR_INTERRUPTED;
    if (!prjLoadInterrupted) {
        unmapBlocker();
        prjLoadInterruptible = 0;
    }
    if (result != 0) {
        window->state &= (unsigned char)~PRJ_CHANGED;
        if (result != PDB_ERR_INTERRUPTED) {
            char *text = PdbErrorText(result);
            showError(parent, format("Can't load project ^b`%s'^b:\n%s", file, text).c_str());
            free(text);
        }
        abandon(parent, window, status);
        return nullptr;
    }
    PrjMergeEnvironment(window);
    // The revision-control front end picks the back end, builds its menu
    // and reads the nodes' states.
    if (prjRcProcs.opened)
        prjRcProcs.opened(window);
    if (window->closing & PRJ_CLOSING) {
        abandon(parent, window, status);
        return nullptr;
    }
    if (window->exportTarget)
        window->exportTarget = PdbObjectOfUniqueId(window->model, window->exportTarget);
    PrjOpenReservedFolders(window);
    Boolean reopen = window->view->geometryRead && PrjOptionOn(window, "-le");
    window->pendingEditors = 0;
    XmPrjTreeTourTree(window->w.tree, PrjRestoreNodeState, reinterpret_cast<XtPointer>((long)reopen));
    window->busy &= (unsigned char)~PRJ_BUSY_ADDING;
    window->loading &= (unsigned char)~4;
    PrjShowRcControls(window);
    if ((import || plain) && window->rootNode && window->rootNode->treeItem)
        XmPrjTreeChangeState(window->w.tree, window->rootNode->treeItem, XmSLAM_OPEN);
    PrjSortTree(window, window->rootNode);
    PrjExportWatchAtOpen(window);

    Widget shell = window->w.shell;
    if (!window->view->geometry[0])
        XtVaSetValues(shell, XmNwidth, 640, XmNheight, 520, nullptr);
    XtRealizeWidget(shell);
    XSync(XtDisplay(shell), False);
    PrjRestoreViewAreas(window);
    XmPrjTreeSetEditable(window->w.tree, True);
    if (window->w.desk)
        XmPrjDeskSetEditable(window->w.desk, True);
    XtVaSetValues(shell, XmNmappedWhenManaged, True, XmNallowShellResize, False, nullptr);
    XtMapWidget(shell);
    ForceUpdate(shell);
    // The current view takes the focus once it can.
    if (window->w.currentView)
        XmProcessTraversal(window->w.currentView, XmTRAVERSE_CURRENT);
    PdbSetInterruptProc(window->model, PrjModelIdle, window);
    watchLoadShell(nullptr);
    PrjCheckCollectedRepositories(window);
    if (shell->core.being_destroyed || !PrjCheckWindowRecord(window, False)) {
        XtFree(status);
        return nullptr;
    }
    std::string title = std::string("Project Desktop: ") + window->name;
    Widget top = window->topLevel;
    XjtAddWindowProperty(shell, getpid(), title.c_str(), XtWindow(shell),
                         top && XtIsRealized(top) ? XtWindow(top) : 0);
    window->visible = 1;
    XjtSetHelpData(shell, nullptr, "ProjectWindow", nullptr);
    XjtSetShortHelp(parent, status ? status : "");
    XtFree(status);
    // An imported project gets its include dependencies and its tags at
    // once (a plain makefile opened as it is writes nothing).
    if (import && window->rootNode) {
        PrjCollectDependencies(parent, window, nullptr);
        NodeItem *root = window->rootNode;
        PrjCollectTags(&root, 1);
    }
    window->editorErrorsOff = 0;
    window->rcMode = 0;
    if (window->originator && window->pendingEditors > 0)
        PrjWaitForReopenedEditors(window);
    window->loading &= (unsigned char)~PRJ_LOADING_EDITORS;
    return window;
}

std::string PrjNamedRcType(ProjectWindow *window)
{
    char *named = window && window->model ? PdbExpand(window->model, "$(IDE_RCS_TYPE)") : nullptr;
    std::string name;
    for (const char *c = named; c && *c; c++)
        if (!isspace((unsigned char)*c))
            name += *c;
    free(named);
    return name;
}

bool PrjChoseRevisionControl(ProjectWindow *window)
{
    if (!window || !window->rcModule)
        return false;
    std::string name = PrjNamedRcType(window);
    return !name.empty() && strcasecmp(name.c_str(), "none") != 0;
}

void PrjTakeWorkingDir(ProjectWindow *window)
{
    if (char *dir = PdbGetWorkingDir(window->model)) {
        size_t n = strlen(dir);
        while (n > 1 && dir[n - 1] == '/')
            dir[--n] = 0;
        snprintf(window->workingRoot, sizeof window->workingRoot, "%s", dir);
        free(dir);
    }
}

ProjectWindow *PrjWindowOfShell(Widget shell)
{
    Widget tree = shell ? XtNameToWidget(shell, "*prjTree") : nullptr;
    return tree ? PrjWindowOfWidget(tree) : nullptr;
}

// ---- closing ------------------------------------------------------------------------

namespace {
void takeDown(ProjectWindow *window, bool gone);
}

int PrjCloseProject(ProjectWindow *window)
{
    if (closeRunning || xjtConditWidget || !PrjCheckWindowRecord(window, True))
        return 0;
    // A new project whose first targets are being asked for closes once
    // the dialog over it is answered.
    if (window->closing & PRJ_ASKING_FIRST_TARGETS) {
        XjtBell(window->w.shell);
        return 0;
    }
    closeRunning = 1;
    // A project whose folder is gone is saved only where the user says,
    // and nothing (not even the state file) goes to the old place.
    bool gone = PrjProjectFolderGone(window);
    if (gone && !window->otherFolderDeclined && PrjOfferOtherFolder(window)) {
        if (PrjSaveProject(window) != 0) {
            closeRunning = 0;
            return 0;
        }
        gone = false;
    } else if (gone) {
        window->state &= (unsigned char)~PRJ_CHANGED;
    }
    // A changed project asks also while the varn connection is broken:
    // its changes are the user's whatever the server's state.
    if (window->state & PRJ_CHANGED) {
        Widget parent = window->w.shell && XtIsRealized(window->w.shell) ? window->w.shell : window->topLevel;
        int answer = prjCloseQuestionProc(parent, "The project was changed.\nDo you want to save changes?");
        // A save that failed keeps the window too: its changes would be
        // lost.
        if ((answer != 1 && answer != 2) || !PrjCheckWindowRecord(window, False) ||
            (answer == 1 && PrjSaveProject(window) != 0)) {
            closeRunning = 0;
            return 0;
        }
    }
    // A running revision-control command is stopped and keeps the project
    // open: it may still write into the project's files.
    if (LogPage *rc = window->rcLogPage; rc && (rc->runState & LOG_RUNNING)) {
        LogPageStop(rc);
        closeRunning = 0;
        return 0;
    }
    takeDown(window, gone);
    closeRunning = 0;
    return 1;
}

void PrjCloseProjectNow(ProjectWindow *window, Boolean save)
{
    if (!PrjCheckWindowRecord(window, False) || (window->closing & PRJ_CLOSING))
        return;
    bool gone = PrjProjectFolderGone(window);
    // (a folder that is gone is offered no other place: no one answers)
    if (save && (window->state & PRJ_CHANGED))
        PrjSaveProject(window);
    if (!PrjCheckWindowRecord(window, False))
        return;
    if (window->state & PRJ_CHANGED) {
        fprintf(stderr, "tarvel: the changes of project '%s' were not saved%s.\n", window->file,
                save ? "" : " (-save_on_term is off)");
        fflush(stderr);
        window->state &= (unsigned char)~PRJ_CHANGED;
    }
    if (LogPage *rc = window->rcLogPage; rc && (rc->runState & LOG_RUNNING))
        LogPageStop(rc);
    takeDown(window, gone);
}

namespace {

// The end of every close: the state file written (unless the project's
// folder is gone), the window taken off the screen and out of the window
// registry, the lock given back, and the shell destroyed once the toolkit
// is idle (which releases the record).
void takeDown(ProjectWindow *window, bool gone)
{
    window->closing |= PRJ_CLOSING;
    Widget shell = window->w.shell;
    if (shell && XtIsRealized(shell)) {
        if (!gone)
            PrjWriteStateFile(window);
        XtPopdown(shell);
        XtUnmapWidget(shell);
        XSync(XtDisplay(shell), False);
        XjtDeleteWindowProperty(shell, getpid(), XtWindow(shell));
    }
    // The lock goes at once: a quit may end the program before the work
    // procedure runs.
    VarnUnlockProject(window->file);
    if (shell)
        XjtWidgetLater(shell, xjtWhenIdle, [shell] { XtDestroyWidget(shell); });
    else
        PrjReleaseWindowRecord(window->topLevel, window);
}

} // namespace
