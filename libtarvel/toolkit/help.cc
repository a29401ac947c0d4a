// Help viewer client.
#include <X11/IntrinsicP.h>

#include "toolkit/help.h"

#include "base/i18n.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "toolkit/dialogs.h"
#include "toolkit/process.h"
#include "toolkit/widgetutil.h"

#include <X11/Xatom.h>
#include <Xm/Xm.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <sys/utsname.h>

extern "C" {
// Created by the first XjtSetHelpData that passes its checks; while it is 0, lookups end at once.
XContext xjtHelpDataContext = 0;
long xjtHelpPID = 0;
char *xjtHelpCmdLineFlags = nullptr;
}

namespace {

const char kDefaultHelpFile[] = "$(TARVEL)/tarvel.help";

bool beingDestroyed(Widget w) { return !w || w->core.being_destroyed; }

// Runs once per record, since XjtSetHelpData adds it only when it creates one. The window's
// context entry goes too, or a later lookup on a reused window id would return the freed record.
void freeHelpData(Widget w, XtPointer closure, XtPointer)
{
    auto *data = static_cast<XjtHelpData *>(closure);
    XtFree(data->file);
    XtFree(data->page);
    XtFree(data->anchor);
    XtFree(reinterpret_cast<char *>(data));
    if (XtWindow(w))
        XDeleteContext(XtDisplay(w), XtWindow(w), xjtHelpDataContext);
}

XjtHelpData *findRecord(Widget w)
{
    // Gadgets have no window field of their own, so the XtIsWidget test must come before XtWindow.
    if (!xjtHelpDataContext || !XtIsWidget(w) || !XtWindow(w))
        return nullptr;
    XPointer p = nullptr;
    if (XFindContext(XtDisplay(w), XtWindow(w), xjtHelpDataContext, &p) != 0)
        return nullptr;
    return reinterpret_cast<XjtHelpData *>(p);
}

void noteDestroyed(Widget, XtPointer closure, XtPointer) { *static_cast<bool *>(closure) = true; }

bool emptyText(const char *s) { return !s || !*s; }

// The viewer with PID runs (a probe failing with EPERM counts as running).
bool isRunning(long pid)
{
    // For kill, 0 means the caller's own process group and -1 nearly every process, so such values
    // must not get through.
    if (pid <= 0)
        return false;
    errno = 0;
    return kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

// The closure is the process number itself, not a pointer to it, so nothing needs freeing.
void killViewer(Widget, XtPointer closure, XtPointer)
{
    long pid = reinterpret_cast<long>(closure);
    if (pid > 0)
        kill(static_cast<pid_t>(pid), SIGTERM);
}

// The toolkit calls this when a client asks for the selection, so the reference is read at that
// moment, not when XjtShowHelp took ownership. The values come from XtMalloc because XjtShowHelp
// registers no done procedure, in which case the toolkit frees them itself.
Boolean convertHelp(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                    unsigned long *length, int *format)
{
    (void)selection;
    Display *dpy = XtDisplay(w);
    Atom targets = XInternAtom(dpy, "TARGETS", False);
    Atom aFile = XInternAtom(dpy, "_VARN_HELP_FILE", False);
    Atom aPage = XInternAtom(dpy, "_VARN_HELP_PAGE", False);
    Atom aAnchor = XInternAtom(dpy, "_VARN_HELP_ANCHOR", False);
    if (*target == targets) {
        Atom *list = reinterpret_cast<Atom *>(XtMalloc(4 * sizeof(Atom)));
        list[0] = targets;
        list[1] = aFile;
        list[2] = aPage;
        list[3] = aAnchor;
        *type = XA_ATOM;
        *value = list;
        *length = 4;
        *format = 32;
        return True;
    }
    char *file = nullptr, *page = nullptr, *anchor = nullptr;
    if (!XjtGetHelpData(w, &file, &page, &anchor))
        return False;
    const char *text = *target == aFile ? file : *target == aPage ? page : *target == aAnchor ? anchor : nullptr;
    // An unknown target and a NULL file are both refused; an empty page or anchor is answered with
    // length 0.
    if ((*target != aFile && *target != aPage && *target != aAnchor) || !text)
        return False;
    size_t n = strlen(text);
    // The copy carries the terminating zero, but the reported length leaves it out: "intro" gives
    // 5.
    char *copy = XtMalloc(n + 1);
    memcpy(copy, text, n + 1);
    *type = *target;
    *value = copy;
    *length = n;
    *format = 8;
    return True;
}

// WORD as XjtCreateArgList and /bin/sh both read it back.
std::string quoteWord(const char *word)
{
    char *q = XjtArgQuote(word);
    std::string out = q ? q : "\"\"";
    XtFree(q);
    return out;
}

void helpError(Widget w, const char *text)
{
    condit(w, "Error", XJT_CONDIT_ERROR, tvi18n_gettext(text), nullptr, 0, 1, 2);
}

// Leaves xjtHelpPID at 0 even after a successful start, so the next XjtShowHelp looks the number
// up in the root window property.
void startViewer(Widget w)
{
    xjtHelpPID = 0;
    const char *found = XjtFindPath("$(TARVEL)/tarvel_hs", ".:..");
    if (!found) {
        helpError(w, "Help system is not available!");
        return;
    }
    // Words that come from outside (paths, display name, page, anchor) are
    // quoted so that both the argument splitter and /bin/sh read each back
    // as one word, also with blanks, quotes, backslashes or '$' in them.
    std::string cmd = quoteWord(found);
    cmd += " -display ";
    cmd += quoteWord(DisplayString(XtDisplay(w)));
    if (xjtHelpCmdLineFlags) {
        cmd += " ";
        cmd += xjtHelpCmdLineFlags;
    }
    char *file = nullptr, *page = nullptr, *anchor = nullptr;
    XjtGetHelpData(w, &file, &page, &anchor);
    const char *helpPath = nullptr;
    // "-man" in upper or lower case is a keyword, not a file: it skips the path search and goes to
    // the viewer unquoted in lower case.
    if (file && strcasecmp(file, "-man") == 0)
        helpPath = "-man";
    else if (file)
        helpPath = XjtFindPath(file, ".:..");
    if (!helpPath) {
        helpError(w, "Help data is not available!");
        return;
    }
    cmd += " " + (strcmp(helpPath, "-man") == 0 ? std::string("-man") : quoteWord(helpPath));
    if (page)
        cmd += " " + (*page ? quoteWord(page) : std::string());
    if (anchor)
        cmd += " " + (*anchor ? quoteWord(anchor) : std::string());
    Colormap cmap = 0;
    XtVaGetValues(w, XmNcolormap, &cmap, NULL);
    char tail[64];
    // The fixed text takes 26 characters and a 64-bit number at most 20, so 64 bytes hold it.
    snprintf(tail, sizeof tail, " -geometry -0+0 -colormap %ld", static_cast<long>(cmap));
    cmd += tail;
    int pid = XjtRunProcess(w, cmd.c_str());
    if (pid > 0) {
        Widget app = XjtGetAppShell(w);
        // The viewer ends with the application shell, not with the window that asked for help.
        if (app)
            XtAddCallback(app, XtNdestroyCallback, killViewer, reinterpret_cast<XtPointer>(static_cast<long>(pid)));
    }
}

} // namespace

extern "C" {

// With the node name in it, programs on two hosts that share one display own different selections.
// Host "box1" gives "_VARN_HELP:box1"; when uname fails, the bare prefix serves.
const char *XjtHelpSelectionName(void)
{
    static char name[300];
    struct utsname u;
    if (uname(&u) == 0)
        snprintf(name, sizeof name, "%s:%s", "_VARN_HELP", u.nodename);
    else
        snprintf(name, sizeof name, "%s", "_VARN_HELP");
    return name;
}

void XjtSetHelpData(Widget widget, const char *file, const char *page, const char *anchor)
{
    if (beingDestroyed(widget) || !XtIsWidget(widget) || !XtWindow(widget))
        return;
    if (!xjtHelpDataContext)
        xjtHelpDataContext = XrmUniqueQuark();
    XjtHelpData *data = findRecord(widget);
    if (!data) {
        data = reinterpret_cast<XjtHelpData *>(XtCalloc(1, sizeof(XjtHelpData)));
        XSaveContext(XtDisplay(widget), XtWindow(widget), xjtHelpDataContext, reinterpret_cast<XPointer>(data));
        XtAddCallback(widget, XtNdestroyCallback, freeHelpData, data);
    } else {
        XtFree(data->file);
        XtFree(data->page);
        XtFree(data->anchor);
    }
    // Only a NULL file brings in the default; an empty string is stored as it is and can be filled
    // from an ancestor in XjtGetHelpData.
    const char *def = file ? nullptr : XjtFindPath(kDefaultHelpFile, ".:..");
    data->file = file ? XtNewString(file) : def ? XtNewString(def) : nullptr;
    data->page = XtNewString(page ? page : "");
    data->anchor = XtNewString(anchor ? anchor : "");
}

int XjtGetHelpData(Widget widget, char **file, char **page, char **anchor)
{
    char *f = nullptr, *p = nullptr, *a = nullptr;
    int result = 0;
    if (xjtHelpDataContext && !beingDestroyed(widget)) {
        for (Widget w = widget; w; w = XtParent(w)) {
            XjtHelpData *d = findRecord(w);
            if (!d)
                continue;
            if (emptyText(f))
                f = d->file;
            if (emptyText(p))
                p = d->page;
            if (emptyText(a))
                a = d->anchor;
            // An empty anchor ends the walk at this record. With an anchor, the walk goes on while
            // file or page is "" (NULL counts as settled): page "" with anchor "a1", below a
            // parent with page "intro", gives "intro" and "a1". When the walk runs off the top the
            // result is 0, though the outputs hold what was gathered.
            if (emptyText(a) || ((!f || *f) && (!p || *p))) {
                result = 1;
                break;
            }
        }
    }
    if (file)
        *file = f;
    if (page)
        *page = p;
    if (anchor)
        *anchor = a;
    return result;
}

long XjtGetHelpPIDProperty(Widget widget, const char *name)
{
    if (!widget || !name)
        return 0;
    Display *dpy = XtDisplay(widget);
    Atom atom = XInternAtom(dpy, name, False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char *data = nullptr;
    long pid = 0;
    // The grab keeps other clients from changing the property during the read; the flush sends the
    // release at once instead of leaving it in the output buffer.
    XGrabServer(dpy);
    int rc = XGetWindowProperty(dpy, RootWindowOfScreen(XtScreen(widget)), atom, 0, 1, False, atom,
                                &type, &format, &count, &after, &data);
    XUngrabServer(dpy);
    XFlush(dpy);
    // Xlib hands 32-bit items back as an array of long, whatever the size of long.
    if (rc == Success && type == atom && format == 32 && count == 1 && after == 0 && data)
        pid = reinterpret_cast<long *>(data)[0];
    if (data)
        XFree(data);
    return pid;
}

Boolean XjtShowHelp(Widget widget)
{
    if (beingDestroyed(widget))
        return False;
    errno = 0;
    // The remembered number is tried first, then the one in the root window property; a viewer is
    // started only when neither process lives.
    if (!isRunning(xjtHelpPID)) {
        xjtHelpPID = XjtGetHelpPIDProperty(widget, "_VARN_HELP_PID");
        if (!isRunning(xjtHelpPID)) {
            // An error box runs its own event loop, in which the window
            // asking for help may be closed and freed.
            bool destroyed = false;
            XtAddCallback(widget, XtNdestroyCallback, noteDestroyed, &destroyed);
            startViewer(widget);
            if (destroyed)
                return False;
            // The flag lives on this stack frame, so the callback must go before the frame does.
            // After a destruction the widget can no longer be touched, hence the return above.
            XtRemoveCallback(widget, XtNdestroyCallback, noteDestroyed, &destroyed);
        }
    }
    if (beingDestroyed(widget))
        return False;
    Display *dpy = XtDisplay(widget);
    Atom selection = XInternAtom(dpy, XjtHelpSelectionName(), False);
    return XtOwnSelection(widget, selection, XtLastTimestampProcessed(dpy), convertHelp, nullptr, nullptr);
}

void XjtLoadHelp(Widget widget, XtPointer, XtPointer)
{
    if (!beingDestroyed(widget))
        XjtShowHelp(widget);
}

} // extern "C"
