// The driver of the version-control plug-in: loading it, the "Revision
// Control Options" tool built from the back ends' labelled actions, finding
// actions by code and running them. A run builds a request, calls the
// action's procedure, waits in a nested event loop while the back end's
// child runs, logs in and retries once when asked, copies the results back
// and frees the request.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "revctl.h"
#include "prjview.h"
#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"

// Runs the actions of version-control back ends so that callers see a plain call although a child
// process may do the work. Each general call passes through startCall or build, runWithLogin and
// RcWaitForAction, then copies results out and ends in RcFreeRequest. RcCall ties these together:
// running is cleared by RcActionDone, stopped by contrast is set by the user's answer, and a
// request whose child still runs is marked abandoned and freed after completion. The waiting
// counter makes general calls refuse to start during a wait, while the direct calls ignore it.
// RcLoadBackends must have filled the table before back ends can be detected.
RCSModuleDescription *const *RcBackendTable;
// Milliseconds before the user is asked whether to go on waiting, here 5 minutes; the time starts
// again after each "Continue".
int rcWaitPromptMs = 300000;

namespace {

// Stays 0 until RcLoadBackends sets it; RcActionGetDefault then falls back to getpid().
pid_t programPid;
// Waits in progress: while one runs, further action calls are refused.
int waiting;

// A request with the driver's bookkeeping. The request comes first, so the
// back end's request pointer is the call's.
struct RcCall {
    RCSRequest req;
    bool running;    // a child was started and its completion has not come
    bool stopped;    // the user ended the wait
    bool abandoned;  // the caller is done with it: free at completion
    // Zero when no timeout is pending. It must be cleared whenever the timeout fires or is
    // removed, so that a dead id is not removed again.
    XtIntervalId prompt;
};

// Revision lists of the trees handed out, by root: the back end's free
// action needs the list to release every record.
std::map<RCSRevision *, RCSRevision *> treeLists;

const char *what = "^bRevision Control^b isn't supported";

// Copies with strdup because freeFields releases the request's strings with free(). NULL stays
// NULL and so still means "not given".
char *dup(const char *text)
{
    return text ? strdup(text) : nullptr;
}

// The zero filling matters: freeFields frees each string field, set or not, and a zero done
// pointer marks a request that is not waited for.
RcCall *newCall()
{
    return reinterpret_cast<RcCall *>(XtCalloc(1, sizeof(RcCall)));
}

// Frees the strings only. A field handed to a caller has been set to NULL first and is passed over
// here. The environment is the caller's, and lists and trees go back through the back end's own
// free actions.
void freeFields(RCSRequest *r)
{
    for (char **field : {&r->options, &r->prj, &r->prjname, &r->src, &r->wrk, &r->rc, &r->ver, &r->message,
                         &r->status_text, &r->output, &r->ignore, &r->saved_dir}) {
        free(*field);
        *field = nullptr;
    }
}

// Work procedure for an abandoned request: its caller has gone, so results that arrived late are
// given back to the back end before the record is freed.
Boolean freeLater(XtPointer closure)
{
    auto *call = static_cast<RcCall *>(closure);
    freeFields(&call->req);
    if (call->req.entries && call->req.module)
        RcActionFreeRepositoryContents(call->req.module, call->req.entries);
    if (call->req.rev_tree && call->req.rev_list && call->req.module) {
        // RcActionFreeRevisionTree finds the list through treeLists, so the pair has to be entered
        // first.
        treeLists[call->req.rev_tree] = call->req.rev_list;
        RcActionFreeRevisionTree(call->req.module, call->req.rev_tree);
    }
    XtFree(reinterpret_cast<char *>(call));
    // True tells Xt to remove the work procedure; otherwise it would run again on freed memory.
    return True;
}

XtAppContext appContext()
{
    return xjtApp ? xjtApp : (xjtTopLevel ? XtWidgetToApplicationContext(xjtTopLevel) : nullptr);
}

// One division of the back end's labelled actions, or none.
IDECfgDivision *newDivision(RCSModuleDescription *module, IDECfgTool *tool)
{
    // The first pass counts the labelled actions to size the array; the second must skip exactly
    // the same ones, or the array would overflow.
    int labelled = 0;
    for (long i = 0; i < module->action_count; i++)
        labelled += module->actions[i].label != nullptr;
    if (!labelled)
        return nullptr;
    auto *division = (IDECfgDivision *)XtCalloc(1, sizeof(IDECfgDivision));
    division->name = XtNewString(module->key);
    division->second = XtNewString(module->name);
    division->label = XtNewString(module->long_name);
    division->tool = tool;
    division->items = (IDECfgItem **)XtCalloc((Cardinal)labelled, sizeof(IDECfgItem *));
    for (long i = 0; i < module->action_count; i++) {
        const RCSAction &action = module->actions[i];
        if (!action.label)
            continue;
        auto *item = (IDECfgTextItem *)XtCalloc(1, sizeof(IDECfgTextItem));
        item->head.type = IDECfgEditBox;
        // The label is also the key by which RcActionTemplate finds this item again.
        item->head.label = XtNewString(action.label);
        item->head.x = 0.0f;
        item->head.y = -0.01f;
        item->prefix = XtNewString(action.label);
        item->text = XtNewString(action.templ ? action.templ : "");
        item->saved = XtNewString("");
        item->rows = 1;
        item->kind = -50;
        item->sensitive = True;
        // RcActionTemplate casts this pointer back to IDECfgTextItem, so head has to remain its
        // first member.
        division->items[division->itemCount++] = &item->head;
    }
    return division;
}

// ---- waiting ------------------------------------------------------------------

void armPrompt(RcCall *call);

// Asks whether to keep waiting. "Interrupt" ends the child and the wait, "Cancel" ends only the
// wait, and any other answer starts the timer again.
void promptExpired(XtPointer closure, XtIntervalId *)
{
    auto *call = static_cast<RcCall *>(closure);
    // Xt drops a timeout once it has fired, so the id is no longer valid.
    call->prompt = 0;
    if (!call->running || call->stopped)
        return;
    // The labels stand one after another, each ended by a NUL; the answers tested below count them
    // from 1.
    static const char labels[] = "Continue\0Interrupt\0Cancel";
    int answer = condit(xjtTopLevel, "Warning", XJT_CONDIT_WARNING, "Tarvel is waiting Revision Control...", labels,
                        3, 1, 3);
    if (!call->running)
        return; // the child ended while the question was up
    if (answer == 2) {
        // A pid of 0 or below would make kill() signal a whole process group or more.
        if (call->req.pid > 0)
            kill(pid_t(call->req.pid), SIGTERM);
        // running stays true until the child completes, which is how RcFreeRequest knows that it
        // can't free the request yet.
        call->stopped = true;
    } else if (answer == 3) {
        // The user does not want to wait: the request stays with the
        // driver until its child has completed.
        call->stopped = true;
    } else
        armPrompt(call);
}

// An Xt timeout fires once, so each further question needs a new one. Without an application
// context no question is asked.
void armPrompt(RcCall *call)
{
    if (XtAppContext app = appContext())
        call->prompt = XtAppAddTimeOut(app, (unsigned long)rcWaitPromptMs, promptExpired, call);
}

// Lets the wait end when the application itself is being destroyed, even if the child never
// reports back.
bool topLevelGoing()
{
    return xjtTopLevel && xjtTopLevel->core.being_destroyed;
}

// Result of a completed (or abandoned) request.
int resultOf(RCSRequest *req)
{
    // Cancelling takes precedence over the status, so a cancelled request gives 2 and not 1,
    // whatever status the back end left.
    if (req->flags & RCS_RF_CANCELLED)
        return 2;
    return req->status != RCS_OK ? 1 : 0;
}

// Builds a general request.
RcCall *build(void *owner, RCSModuleDescription *module, const RCSAction *entry, const char *options,
              char **environment, const char *projectName, const char *directory, long *flags)
{
    RcCall *call = newCall();
    RCSRequest *r = &call->req;
    r->environment = environment;
    // RcActionDone in this field marks the request as one the driver waits for; RcWaitForAction
    // and RcFreeRequest both test it.
    r->done = RcActionDone;
    r->owner = owner;
    r->module = module;
    // Flags go in by value. The caller's variable changes only when the calling function writes it
    // back at the end.
    r->flags = flags ? *flags : 0;
    r->entry = entry;
    r->options = dup(options);
    r->prj = dup(directory);
    r->prjname = dup(projectName);
    return call;
}

// Starts a general call: clears the caller's output, finds the action and
// builds its request. NULL when there is nothing to run, *RESULT then
// being 1 (no back end or no such action) or 3 (another action is waited
// for).
RcCall *startCall(void *owner, RCSModuleDescription *module, int code, const char *options, char **environment,
                  const char *projectName, const char *directory, long *flags, char **output, int *result)
{
    // Cleared before any refusal, so the caller can test the output whatever the result is.
    if (output)
        *output = nullptr;
    // The action is looked up first: an unknown code gives 1 even while another action is being
    // waited for.
    const RCSAction *entry = RcFindAction(module, code);
    *result = !entry ? 1 : waiting ? 3 : 0;
    return *result ? nullptr : build(owner, module, entry, options, environment, projectName, directory, flags);
}

// Runs a built request with the login retry of the general calls.
int runWithLogin(RcCall *call, const char *options, const char *projectName, const char *directory)
{
    // Returns 0 for success, 1 for failure, 2 for a cancel and 5 when a login failed or was not
    // enough.
    RCSRequest *r = &call->req;
    bool loggedIn = false;
    // At most two rounds: the first run may ask for a login, and after a successful login the
    // action runs once more.
    for (;;) {
        RcWaitForAction(r);
        int result = call->stopped ? 2 : resultOf(r);
        if (!(r->flags & RCS_RF_LOGIN) || call->stopped)
            return result;
        // Cleared so that a set flag after the second run can only mean a new request for a login,
        // which ends in 5.
        r->flags &= ~RCS_RF_LOGIN;
        if (loggedIn)
            return 5;
        // The first run's text must not be handed out as the output of the second.
        free(r->output);
        r->output = nullptr;
        long loginFlags = 0;
        char *loginOutput = nullptr;
        // The login is itself a general call. It is accepted because RcWaitForAction has already
        // taken its count off waiting.
        int login = RcRunProjectAction(RCS_LOGIN, r->owner, r->module, options, r->environment, projectName,
                                       directory, nullptr, &loginFlags, &loginOutput);
        if (login != 0) {
            // A login the user cancelled reports no text; a failed one puts its text in the
            // request, from where handOutput passes it on.
            if (loginFlags & RCS_RF_CANCELLED)
                XtFree(loginOutput);
            else
                r->output = loginOutput;
            return 5;
        }
        XtFree(loginOutput);
        loggedIn = true;
        // The second run starts without the status and cancel flag of the first, which would
        // otherwise decide its result.
        r->status = 0;
        r->flags &= ~RCS_RF_CANCELLED;
    }
}

// Hands the error output to the caller: only for a failure with text.
void handOutput(RCSRequest *r, int result, char **output)
{
    if (!output)
        return;
    // Success and cancelling (0 and 2) give no text. In the other cases the string changes owner,
    // and the NULL keeps freeFields from freeing it.
    if (result != 0 && result != 2 && r->output && *r->output) {
        *output = r->output;
        r->output = nullptr;
    }
}

// Moves a result to the caller. If the field holds "1.3" and the caller "1.2", the old string is
// freed and replaced. If both hold "1.2", the caller's pointer stays valid, and a NULL field
// leaves the caller's string alone.
void copyBack(char **callers, char **field)
{
    if (!callers || !*field)
        return;
    if (*callers && !strcmp(*callers, *field))
        return;
    XtFree(*callers);
    *callers = *field;
    *field = nullptr;
}

// A direct call: the procedure once, on a zero-filled local request.
struct Direct {
    // Only strings are freed at the end of the scope, so a tree or list placed in the request is
    // released by the action and not by the destructor. done stays NULL, and no wait takes place.
    RcCall call{};
    Direct(RCSModuleDescription *module, const RCSAction *entry)
    {
        call.req.module = module;
        call.req.entry = entry;
    }
    ~Direct() { freeFields(&call.req); }
    RCSRequest *operator->() { return &call.req; }
    int run() { return call.req.entry->proc(RcActionTemplate(call.req.module, call.req.entry), &call.req); }
};

} // namespace

// ---- loading --------------------------------------------------------------------

IDECfgTool *RcLoadBackends(const char *root)
{
    // Taken once, in the process that loads the back ends.
    if (!programPid)
        programPid = getpid();
    // A second call finds the table set and returns NULL, so the tool is handed out only once and
    // the caller has to keep it.
    if (RcBackendTable)
        return nullptr;
    // Only the installation root is searched: a plug-in found in the
    // working directory would run its code in the IDE.
    if (!root)
        root = getenv("TARVEL");
    std::string path = std::string(root ? root : ".") + "/vc_backends.so";
    if (access(path.c_str(), F_OK) != 0) {
        XjtShowPrintfDialog(xjtTopLevel, "Warning", XJT_STD_WARNING, "%s:\nCan't find shared library ^b`%s'^b.", what,
                            "$(TARVEL)/vc_backends.so");
        return nullptr;
    }
    // RTLD_NOW makes an unresolved symbol fail here, with a message, and not later in the middle
    // of an action.
    void *handle = dlopen(path.c_str(), RTLD_NOW);
    if (!handle) {
        XjtShowPrintfDialog(xjtTopLevel, "Warning", XJT_STD_WARNING, "%s:\nCan't load shared library ^b`%s'^b:\n%s.",
                            what, path.c_str(), dlerror());
        return nullptr;
    }
    RcBackendTable = (RCSModuleDescription *const *)dlsym(handle, "VC_backends");
    if (!RcBackendTable) {
        // The message is shown before dlclose, because that call may change what dlerror reports.
        XjtShowPrintfDialog(xjtTopLevel, "Warning", XJT_STD_WARNING,
                            "%s:\nCan't find symbol ^b`VC_backends'^b in shared library:\n%s.", what, dlerror());
        dlclose(handle);
        return nullptr;
    }
    auto *tool = (IDECfgTool *)XtCalloc(1, sizeof(IDECfgTool));
    tool->serial = -1;
    tool->owner = tool;
    tool->name = XtNewString("Revision Control Options");
    tool->optionsTool = 1;
    // The table ends with a NULL entry. A back end without labelled actions gets no division but
    // remains in the table.
    for (int i = 0; RcBackendTable[i]; i++) {
        RCSModuleDescription *module = RcBackendTable[i];
        IDECfgDivision *division = newDivision(module, tool);
        if (!division)
            continue;
        // RcActionTemplate reads the user's edited commands through this link.
        module->options_division = division;
        module->host = RcHostCallback;
        // XtRealloc with a NULL pointer allocates, so the first division needs no case of its own.
        tool->divisions = (IDECfgDivision **)XtRealloc((char *)tool->divisions,
                                                       (Cardinal)sizeof(IDECfgDivision *) * (tool->divisionCount + 1));
        tool->divisions[tool->divisionCount++] = division;
    }
    // Nothing to configure: the load is undone. The table pointer must be reset because it points
    // into the library just closed; a later call may then try again.
    if (!tool->divisionCount) {
        IDECfgFreeTool(tool);
        dlclose(handle);
        RcBackendTable = nullptr;
        return nullptr;
    }
    return tool;
}

// The plug-in stays loaded until the process ends.
void RcUnloadBackends(void) {}

// Names are compared exactly, case included. A NULL table or name finds nothing.
RCSModuleDescription *RcFindBackendByName(RCSModuleDescription *const *table, const char *name)
{
    for (int i = 0; table && name && table[i]; i++)
        if (table[i]->name && !strcmp(table[i]->name, name))
            return table[i];
    return nullptr;
}

// The result points into the back end's own table and must not be freed. If a code occurs twice,
// the first entry is used.
const RCSAction *RcFindAction(RCSModuleDescription *module, int code)
{
    if (!module || module->action_count <= 0)
        return nullptr;
    for (long i = 0; i < module->action_count; i++)
        if (module->actions[i].code == code)
            return &module->actions[i];
    return nullptr;
}

Boolean RcActionHasFlag(RCSModuleDescription *module, int code, long mask)
{
    const RCSAction *action = RcFindAction(module, code);
    // One common bit is enough. The && reduces the result to 0 or 1; a bit such as 0x100 would be
    // lost if the masked value were stored directly in Xt's one-byte Boolean.
    return action && (action->flags & mask);
}

IDECfgTool *RcGetOptionsTool(RCSModuleDescription *module)
{
    return module ? module->options_tool : nullptr;
}

// Chooses the command text for an action: the user's text from the options division if there is
// one, otherwise the back end's template. The caller only borrows the string.
const char *RcActionTemplate(RCSModuleDescription *module, const RCSAction *entry)
{
    if (!entry)
        return nullptr;
    auto *division = static_cast<IDECfgDivision *>(module ? module->options_division : nullptr);
    for (int i = 0; entry->label && division && i < division->itemCount; i++) {
        IDECfgItem *item = division->items[i];
        if (item && item->type == IDECfgEditBox && item->label && !strcmp(item->label, entry->label)) {
            const char *text = reinterpret_cast<IDECfgTextItem *>(item)->text;
            // A field the user has emptied falls back to the built-in template and does not run an
            // empty command.
            return text && *text ? text : entry->templ;
        }
    }
    return entry->templ;
}

// ---- waiting ---------------------------------------------------------------------

int RcWaitForAction(RCSRequest *request)
{
    // Valid for a plain request too, as long as the RcCall members are touched only when done is
    // RcActionDone.
    auto *call = reinterpret_cast<RcCall *>(request);
    const RCSAction *entry = request->entry;
    bool ours = request->done == RcActionDone;
    // Set before the procedure runs: a back end that completes at once calls RcActionDone inside
    // it, and setting the flag afterwards would leave the loop waiting for a completion already
    // past.
    if (ours)
        call->running = true;
    int result = entry->proc(RcActionTemplate(request->module, entry), request);
    // Only 1 means that a child was started. For any other value the request is already finished.
    if (result != 1) {
        if (ours)
            call->running = false;
        return result;
    }
    if (!ours)
        return result;
    ProjectWindow *window = RcOwnerWindow(request->owner);
    // A counter and not a flag, so that an inner wait that ends does not clear the state of an
    // outer one.
    waiting++;
    armPrompt(call);
    bool madeBusy = false;
    // Only the wait that marked the window busy clears the mark, so a window that was already busy
    // remains so.
    if (window && !(window->rcFlags & PRJ_RC_BUSY)) {
        window->rcFlags |= PRJ_RC_BUSY;
        PrjBusyOn(window);
        madeBusy = true;
    }
    XtAppContext app = appContext();
    // The loop ends on completion, on the user's answer or when the application goes down.
    // XtAppProcessEvent blocks until there is something to handle, so waiting uses no processor
    // time while windows still redraw.
    while (call->running && !call->stopped && !topLevelGoing() && app)
        XtAppProcessEvent(app, XtIMAll);
    waiting--;
    // The user's events were handled during the loop, so the window may have been closed; its
    // record is checked before it is touched.
    if (madeBusy && PrjCheckWindowRecord(window, False)) {
        window->rcFlags &= ~PRJ_RC_BUSY;
        PrjBusyOff(window);
    }
    // A timeout left pending would fire with a pointer to a request that may have been freed.
    if (call->prompt) {
        XtRemoveTimeOut(call->prompt);
        call->prompt = 0;
    }
    // The flag carries the user's decision to resultOf, which then gives 2. The return value stays
    // 1, so callers must look at the flags and status.
    if (call->stopped)
        request->flags |= RCS_RF_CANCELLED;
    return 1;
}

// Called by the back end when its child has ended. Clearing running is what lets the loop in
// RcWaitForAction stop.
int RcActionDone(RCSRequest *request)
{
    auto *call = reinterpret_cast<RcCall *>(request);
    call->running = false;
    if (call->prompt) {
        XtRemoveTimeOut(call->prompt);
        call->prompt = 0;
    }
    // The back end still touches the request after this returns: an
    // abandoned request goes once the completion has unwound.
    if (call->abandoned)
        XtAppAddWorkProc(appContext(), freeLater, call);
    return 0;
}

// Frees the request, or leaves it to RcActionDone if the driver's child still runs. Lists and
// trees have to be taken out or released before this call.
void RcFreeRequest(RCSRequest *request)
{
    if (!request)
        return;
    auto *call = reinterpret_cast<RcCall *>(request);
    if (request->done == RcActionDone && call->running) {
        // Its child still runs: nothing may reach the caller's records.
        call->abandoned = true;
        request->owner = nullptr;
        return;
    }
    freeFields(request);
    XtFree(reinterpret_cast<char *>(request));
}

// ---- general calls ----------------------------------------------------------------

int RcRunFileAction(void *owner, RCSModuleDescription *module, const char *options, int code, char **environment,
                    const char *projectName, const char *directory, char **repository, const char *source,
                    const char *working, char **version, char **message, char **statusText, long *flags,
                    RCSRevision **tree, long *status, char **output, int mask)
{
    int refused;
    RcCall *call = startCall(owner, module, code, options, environment, projectName, directory, flags, output, &refused);
    if (!call)
        return refused;
    RCSRequest *r = &call->req;
    // The strings go in as copies, so the back end can replace a field without touching the
    // caller's text.
    r->src = dup(source);
    r->wrk = dup(working);
    r->rc = dup(repository ? *repository : nullptr);
    r->ver = dup(version ? *version : nullptr);
    r->message = dup(message ? *message : nullptr);
    r->status_text = dup(statusText ? *statusText : nullptr);
    // The caller's tree goes in as a starting value, so *tree must be initialised before the call.
    if (code == RCS_BUILD_REVISION_TREE && tree)
        r->rev_tree = *tree;
    int result = runWithLogin(call, options, projectName, directory);
    if (status)
        *status = r->status;
    handOutput(r, result, output);
    // While the child runs, these fields still belong to the back end. After a cancelled wait the
    // caller's strings therefore keep their old values.
    if (!call->running) {
        // The mask says which strings may change; the others act as input only.
        if (mask & RC_COPY_VERSION)
            copyBack(version, &r->ver);
        if (mask & RC_COPY_REPOSITORY)
            copyBack(repository, &r->rc);
        if (mask & RC_COPY_MESSAGE)
            copyBack(message, &r->message);
        if (mask & RC_COPY_STATUS)
            copyBack(statusText, &r->status_text);
        if (code == RCS_BUILD_REVISION_TREE) {
            // Remembered for RcActionFreeRevisionTree, because the caller receives the root alone
            // and the free action needs the list as well.
            if (r->rev_tree && r->rev_list)
                treeLists[r->rev_tree] = r->rev_list;
            if (tree)
                *tree = r->rev_tree;
            else if (r->rev_tree)
                RcActionFreeRevisionTree(module, r->rev_tree);
            r->rev_tree = r->rev_list = nullptr;
        } else if (r->entries) {
            // This call has no parameter for a file list, so one that the back end built is given
            // back at once.
            RcActionFreeRepositoryContents(module, r->entries);
            r->entries = nullptr;
        }
    }
    if (flags)
        *flags = r->flags;
    RcFreeRequest(r);
    return result;
}

int RcRunProjectAction(int code, void *owner, RCSModuleDescription *module, const char *options,
                       char **environment, const char *projectName, const char *directory, RCSFileEntry **list,
                       long *flags, char **output)
{
    int refused;
    RcCall *call = startCall(owner, module, code, options, environment, projectName, directory, flags, output, &refused);
    if (!call)
        return refused;
    RCSRequest *r = &call->req;
    // The list goes in as well as out, so *list must hold NULL or a valid list before the call.
    r->entries = list ? *list : nullptr;
    int result = runWithLogin(call, options, projectName, directory);
    handOutput(r, result, output);
    if (flags)
        *flags = r->flags;
    // After a cancelled wait the caller gets a NULL list; one that arrives later is released by
    // freeLater.
    if (!call->running) {
        if (list)
            *list = r->entries;
        else if (r->entries)
            RcActionFreeRepositoryContents(module, r->entries);
        r->entries = nullptr;
    } else if (list)
        *list = nullptr;
    RcFreeRequest(r);
    return result;
}

// ---- wrappers ----------------------------------------------------------------------

namespace {

int fileAction(const RcPlace &p, int code, char **repository, const char *source, const char *working,
               char **version, char **message, char **statusText, long *flags, RCSRevision **tree, char **output,
               int mask)
{
    return RcRunFileAction(p.owner, p.module, p.options, code, p.environment, p.projectName, p.directory, repository,
                           source, working, version, message, statusText, flags, tree, nullptr, output, mask);
}

// By value: a copy goes in, nothing comes back.
int simple(const RcPlace &p, int code, const char *repository, const char *source, const char *working,
           const char *version, const char *message, long *flags, char **output)
{
    // The casts are harmless to the caller's text: the driver copies the strings on the way in,
    // and the mask of 0 lets nothing be written back.
    char *rc = const_cast<char *>(repository), *ver = const_cast<char *>(version),
         *msg = const_cast<char *>(message);
    return fileAction(p, code, &rc, source, working, &ver, &msg, nullptr, flags, nullptr, output, 0);
}

} // namespace

int RcActionGetRepository(const RcPlace &p, char **repository, const char *source, char **version, char **message,
                          char **statusText, long *flags, char **output)
{
    return fileAction(p, RCS_GET_REPOSITORY, repository, source, nullptr, version, message, statusText, flags, nullptr,
                      output, 15);
}

int RcActionCreate(const RcPlace &p, const char *repository, const char *source, long *flags, char **output)
{
    return simple(p, RCS_CREATE, repository, source, nullptr, nullptr, nullptr, flags, output);
}

int RcActionCreateInitial(const RcPlace &p, const char *repository, const char *source, long *flags, char **output)
{
    return simple(p, RCS_CREATE_INITIAL, repository, source, nullptr, nullptr, nullptr, flags, output);
}

int RcActionAddDirectory(const RcPlace &p, const char *source, char **output)
{
    return simple(p, RCS_ADD_DIRECTORY, nullptr, source, nullptr, nullptr, nullptr, nullptr, output);
}

// *version goes in as the wanted version and may come back as a new string, so it has to be one
// the driver can free. Repository and message are input only.
int RcActionCheckIn(const RcPlace &p, const char *repository, const char *source, const char *working,
                    char **version, const char *message, long *flags, char **output)
{
    char *rc = const_cast<char *>(repository), *msg = const_cast<char *>(message);
    return fileAction(p, RCS_CHECKIN, &rc, source, working, version, &msg, nullptr, flags, nullptr, output,
                      RC_COPY_VERSION);
}

int RcActionCheckOut(const RcPlace &p, const char *repository, const char *source, const char *working,
                     const char *version, long *flags, char **output)
{
    return simple(p, RCS_CHECKOUT, repository, source, working, version, nullptr, flags, output);
}

int RcActionEdit(const RcPlace &p, const char *repository, const char *source, long *flags, char **output)
{
    return simple(p, RCS_EDIT, repository, source, nullptr, nullptr, nullptr, flags, output);
}

int RcActionGet(const RcPlace &p, const char *repository, const char *path, const char *version, long *flags,
                char **output)
{
    // The same path serves as source and as working file.
    return simple(p, RCS_GET, repository, path, path, version, nullptr, flags, output);
}

// With keep set, an existing file is moved aside during the action and comes back if the action
// leaves no file at that path.
int RcActionGetDefault(const RcPlace &p, const char *repository, const char *path, Boolean keep, long *flags,
                       char **output)
{
    char aside[PRJ_PATH_MAX + 32] = "";
    struct stat st;
    bool moved = false;
    if (keep && path && stat(path, &st) == 0) {
        // For path "a.c" and process 412 the name is "a.c.get.412". It lies in the same directory,
        // so the rename stays within one file system.
        snprintf(aside, sizeof aside, "%s.get.%d", path, int(programPid ? programPid : getpid()));
        moved = rename(path, aside) == 0;
    }
    int result = simple(p, RCS_GET_DEFAULT, repository, path, path, nullptr, nullptr, flags, output);
    if (moved) {
        // The presence of the file decides, not the result code: a new file makes the old copy
        // superfluous even if the action reported a failure.
        if (stat(path, &st) == 0)
            unlink(aside);
        else if (rename(aside, path) != 0) { /* the copy stays beside it */
        }
    }
    return result;
}

int RcActionRemove(const RcPlace &p, const char *repository, const char *source, long *flags, char **output)
{
    return simple(p, RCS_REMOVE, repository, source, nullptr, nullptr, nullptr, flags, output);
}

int RcActionUndo(const RcPlace &p, const char *repository, const char *source, const char *version, long *flags,
                 char **output)
{
    return simple(p, RCS_UNDO, repository, source, nullptr, version, nullptr, flags, output);
}

int RcActionChangeLog(const RcPlace &p, const char *repository, const char *source, const char *version,
                      const char *message, long *flags, char **output)
{
    return simple(p, RCS_CHANGE_LOG, repository, source, nullptr, version, message, flags, output);
}

int RcActionLock(const RcPlace &p, const char *repository, const char *source, const char *version, long *flags,
                 char **output)
{
    return simple(p, RCS_LOCK, repository, source, nullptr, version, nullptr, flags, output);
}

int RcActionUnlock(const RcPlace &p, const char *repository, const char *source, const char *version, long *flags,
                   char **output)
{
    return simple(p, RCS_UNLOCK, repository, source, nullptr, version, nullptr, flags, output);
}

// *version and *statusText may be replaced on return; the repository is only read.
int RcActionGetDefaultVersion(const RcPlace &p, const char *repository, const char *source, char **version,
                              char **statusText, long *flags, char **output)
{
    char *rc = const_cast<char *>(repository);
    return fileAction(p, RCS_GET_DEFAULT_VERSION, &rc, source, nullptr, version, nullptr, statusText, flags, nullptr,
                      output, RC_COPY_VERSION | RC_COPY_MESSAGE | RC_COPY_STATUS);
}

int RcActionSetDefaultVersion(const RcPlace &p, const char *repository, const char *source, const char *version,
                              long *flags, char **output)
{
    return simple(p, RCS_SET_DEFAULT_VERSION, repository, source, nullptr, version, nullptr, flags, output);
}

// The tree has to be released with RcActionFreeRevisionTree, which knows the list that belongs to
// it.
int RcActionBuildRevisionTree(const RcPlace &p, const char *repository, const char *source, RCSRevision **tree,
                              long *flags, char **output)
{
    char *rc = const_cast<char *>(repository);
    return fileAction(p, RCS_BUILD_REVISION_TREE, &rc, source, nullptr, nullptr, nullptr, nullptr, flags, tree,
                      output, 0);
}

void RcActionFreeRevisionTree(RCSModuleDescription *module, RCSRevision *tree)
{
    if (!tree)
        return;
    // A root that was never handed out, or was already released, has no list here and is left
    // alone. The entry is erased before the action runs, so a second call with the same root does
    // nothing.
    auto it = treeLists.find(tree);
    RCSRevision *list = it != treeLists.end() ? it->second : nullptr;
    if (it != treeLists.end())
        treeLists.erase(it);
    const RCSAction *entry = RcFindAction(module, RCS_FREE_REVISION_TREE);
    if (!entry || !list)
        return;
    Direct d(module, entry);
    d->rev_tree = tree;
    d->rev_list = list;
    d.run();
}

// NULL can mean a refusal, a failure or no entries; the output and flags tell more. The caller
// returns the list through RcActionFreeRepositoryContents.
RCSFileEntry *RcActionGetStatus(const RcPlace &p, const char *repository, const char *source, long *flags,
                                char **output)
{
    if (output)
        *output = nullptr;
    const RCSAction *entry = RcFindAction(p.module, RCS_GET_STATUS);
    if (!entry || waiting)
        return nullptr;
    RcCall *call = build(p.owner, p.module, entry, p.options, p.environment, p.projectName, p.directory, flags);
    RCSRequest *r = &call->req;
    r->src = dup(source);
    r->rc = dup(repository);
    int result = runWithLogin(call, p.options, p.projectName, p.directory);
    handOutput(r, result, output);
    if (flags)
        *flags = r->flags;
    RCSFileEntry *list = nullptr;
    // A list is taken only from a finished request. Otherwise it stays there for freeLater.
    if (!call->running) {
        list = r->entries;
        r->entries = nullptr;
    }
    RcFreeRequest(r);
    return list;
}

RCSFileEntry *RcActionRepositoryContents(const RcPlace &p, long *flags, char **output)
{
    // Must start as NULL, because RcRunProjectAction passes the value in. The result code is
    // dropped, so NULL covers both a failure and an empty repository.
    RCSFileEntry *list = nullptr;
    RcRunProjectAction(RCS_GET_REPOSITORY_CONTENTS, p.owner, p.module, p.options, p.environment, p.projectName,
                       p.directory, &list, flags, output);
    return list;
}

// A direct call, so it also works while another action is being waited for.
void RcActionFreeRepositoryContents(RCSModuleDescription *module, RCSFileEntry *list)
{
    const RCSAction *entry = RcFindAction(module, RCS_FREE_REPOSITORY_CONTENTS);
    if (!entry || !list)
        return;
    Direct d(module, entry);
    d->entries = list;
    d.run();
}

// ---- direct calls -------------------------------------------------------------------

RCSModuleDescription *RcDetectBackend(const char *directory)
{
    for (int i = 0; RcBackendTable && RcBackendTable[i]; i++) {
        RCSModuleDescription *module = RcBackendTable[i];
        const RCSAction *entry = RcFindAction(module, RCS_GET_PROJECT_OPTIONS);
        if (!entry)
            continue;
        Direct d(module, entry);
        d->prj = dup(directory);
        if (d.run() == 0 && d->status == RCS_OK)
            return module;
    }
    return nullptr;
}

char *RcConvertHeader(RCSModuleDescription *module, const char *text)
{
    const RCSAction *entry = RcFindAction(module, RCS_CONVERT_HEADER);
    if (!entry)
        return nullptr;
    Direct d(module, entry);
    // The message field carries the text in and the result out. If the procedure leaves it
    // unchanged, the caller gets a copy of its own text.
    d->message = dup(text);
    d.run();
    // Copied, because the request's string is freed when d goes out of scope.
    char *result = d->message ? XtNewString(d->message) : nullptr;
    return result;
}

// Returns 0 on success. On 1 neither *first nor *second is written.
int RcSplitConflicts(RCSModuleDescription *module, const char *path, const char *version, char **first,
                     char **second)
{
    const RCSAction *entry = RcFindAction(module, RCS_GET_CONFLICTS);
    if (!entry)
        return 1;
    Direct d(module, entry);
    // src has two roles: the path on the way in and the first part on the way out. The second part
    // comes back in wrk.
    d->src = dup(path);
    d->ver = dup(version);
    if (d.run() != 0)
        return 1;
    if (first)
        *first = d->src ? XtNewString(d->src) : nullptr;
    if (second)
        *second = d->wrk ? XtNewString(d->wrk) : nullptr;
    return 0;
}

// True without a back end; False if the back end lacks the check or the action itself. Otherwise a
// non-zero status from the check gives True.
Boolean RcCheckAction(RCSModuleDescription *module, int code, const char *options)
{
    if (!module)
        return True;
    const RCSAction *check = RcFindAction(module, RCS_CHECK_ACTION);
    const RCSAction *entry = RcFindAction(module, code);
    if (!check || !entry)
        return False;
    // The request names the action being asked about, but the procedure run on it is that of the
    // check.
    Direct d(module, entry);
    d->options = dup(options);
    check->proc(RcActionTemplate(module, check), &d.call.req);
    return d->status != 0;
}

int RcRenameRepository(RCSModuleDescription *module, const char *repository, const char *oldSource,
                       const char *newSource)
{
    const RCSAction *entry = RcFindAction(module, RCS_RENAME);
    if (!entry)
        return 1;
    RcCall *call = newCall();
    call->req.module = module;
    call->req.entry = entry;
    // The repository file goes in rc, the old source name in src and the new one in wrk.
    call->req.rc = dup(repository);
    call->req.src = dup(oldSource);
    call->req.wrk = dup(newSource);
    // Success needs both a 0 from the procedure and a good status. done is NULL here, so
    // RcFreeRequest frees the request at once.
    int result = entry->proc(RcActionTemplate(module, entry), &call->req) != 0 || call->req.status != RCS_OK ? 1 : 0;
    RcFreeRequest(&call->req);
    return result;
}

// ---- calls that wait -------------------------------------------------------------------

char *RcGetProjectOptions(RCSModuleDescription *module, char **environment, const char *directory)
{
    // NULL means that the options could not be obtained, while an empty string is a success
    // without options. The caller frees the result.
    const RCSAction *entry = RcFindAction(module, RCS_GET_PROJECT_OPTIONS);
    if (!entry || waiting)
        return nullptr;
    RcCall *call = build(nullptr, module, entry, nullptr, environment, nullptr, directory, nullptr);
    RCSRequest *r = &call->req;
    RcWaitForAction(r);
    char *result = nullptr;
    // The options are read only after a real completion; while the child still runs the field is
    // not ready.
    if (!call->running && !call->stopped && !(r->flags & RCS_RF_CANCELLED) && r->status == RCS_OK) {
        std::string text = r->options ? r->options : "";
        // The user's options replace the back end's defaults and follow the detected ones: "-q"
        // and "-z3" give "-q -z3", and an empty first part adds no leading blank.
        const char *defaults = module->user_options ? module->user_options : module->default_options;
        if (defaults && *defaults) {
            if (!text.empty())
                text += " ";
            text += defaults;
        }
        result = XtNewString(text.c_str());
    }
    RcFreeRequest(r);
    return result;
}

// The string is kept in the module for later calls and must not be freed by the caller. A failure
// is not remembered, so the next call asks again.
char *RcGetNewProjectOptions(RCSModuleDescription *module, char **environment)
{
    if (!module)
        return nullptr;
    if (module->new_project_options)
        return module->new_project_options;
    const RCSAction *entry = RcFindAction(module, RCS_GET_NEW_PROJECT_OPTIONS);
    if (!entry || waiting)
        return nullptr;
    RcCall *call = build(nullptr, module, entry, nullptr, environment, nullptr, nullptr, nullptr);
    RCSRequest *r = &call->req;
    RcWaitForAction(r);
    if (!call->running && !call->stopped && !(r->flags & RCS_RF_CANCELLED) && r->status == RCS_OK && r->options)
        module->new_project_options = XtNewString(r->options);
    RcFreeRequest(r);
    return module->new_project_options;
}

int RcCreateProject(void *owner, RCSModuleDescription *module, const char *options, char **environment,
                    const char *projectName, const char *directory, const char *name, const char *patterns,
                    long *flags, char **output)
{
    int refused;
    // The flags are passed as NULL, so the request starts with none set.
    RcCall *call = startCall(owner, module, RCS_CREATE_PROJECT, options, environment, projectName, directory, nullptr,
                             output, &refused);
    if (!call)
        return refused;
    RCSRequest *r = &call->req;
    r->src = dup(name);
    if (patterns) {
        r->ignore = dup(patterns);
        r->flags |= RCS_RF_FULL_STATE;
        if (flags)
            r->flags = *flags;
    }
    int result = runWithLogin(call, options, projectName, directory);
    handOutput(r, result, output);
    if (flags)
        *flags = r->flags;
    RcFreeRequest(r);
    return result;
}

// Starts an import without waiting for it. A return of 6 means that it still runs and that the
// caller now owns *request; with any other result the request has been freed or never made.
int RcImportProject(RCSModuleDescription *module, const char *options, char **environment, const char *projectName,
                    const char *directory, const char *source, int (*completion)(RCSRequest *), void *owner,
                    RCSRequest **request, char **output)
{
    if (output)
        *output = nullptr;
    if (request)
        *request = nullptr;
    const RCSAction *entry = RcFindAction(module, RCS_IMPORT_PROJECT);
    if (!entry)
        return 1;
    RcCall *call = build(owner, module, entry, options, environment, projectName, directory, nullptr);
    RCSRequest *r = &call->req;
    // The caller's completion replaces RcActionDone, so RcFreeRequest frees this request at once
    // even if called from elsewhere.
    r->done = completion;
    // Lets the holder of the request release it without knowing about RcCall.
    r->free_proc = RcFreeRequest;
    r->src = dup(source);
    if (entry->proc(RcActionTemplate(module, entry), r) == 1) {
        // The back end completes it later; the caller frees it then.
        if (request)
            *request = r;
        return 6;
    }
    int result = resultOf(r);
    // One login and one further attempt, as in runWithLogin. During another wait the login is
    // refused with 3, which ends in 5 here.
    if (r->flags & RCS_RF_LOGIN) {
        r->flags &= ~RCS_RF_LOGIN;
        long loginFlags = 0;
        char *loginOutput = nullptr;
        if (RcRunProjectAction(RCS_LOGIN, nullptr, module, options, environment, projectName, directory, nullptr,
                               &loginFlags, &loginOutput) == 0) {
            XtFree(loginOutput);
            r->status = 0;
            // The second attempt may also start a child, and the request then passes to the caller
            // just as after the first.
            if (entry->proc(RcActionTemplate(module, entry), r) == 1) {
                if (request)
                    *request = r;
                return 6;
            }
            // A back end that still wants a login after a successful one gives 5.
            result = (r->flags & RCS_RF_LOGIN) ? 5 : resultOf(r);
        } else {
            free(r->output);
            r->output = (loginFlags & RCS_RF_CANCELLED) ? (XtFree(loginOutput), nullptr) : loginOutput;
            result = 5;
        }
    }
    handOutput(r, result, output);
    RcFreeRequest(r);
    return result;
}
