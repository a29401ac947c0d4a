// Help viewer stand-in.
//
//   tarvel_hs -display D [flags] FILE|-man [PAGE [ANCHOR]] -geometry G -colormap ID
//
// Publishes its process id in the root-window property "_VARN_HELP_PID"
// and shows PAGE of FILE in a read-only text window. Whenever a client
// takes ownership of the selection "_VARN_HELP:<node name>", the viewer
// converts its targets "_VARN_HELP_FILE", "_VARN_HELP_PAGE" and
// "_VARN_HELP_ANCHOR" and shows that page. The window title names the page
// shown ("Help: PAGE#ANCHOR").
//
// Help file format: plain text; a line "@page NAME" starts a page and a
// line "@anchor NAME" marks a place inside it. "-man" shows the manual
// page named PAGE.
#include "../../libtarvel/toolkit/clientpid.h"
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/Xm.h>
#include <Xm/Protocols.h>
#include <Xm/Text.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

XtAppContext app;
Widget top, text;
Atom pidAtom, selAtom, fileAtom, pageAtom, anchorAtom;
int fixesEvent = 0;
volatile sig_atomic_t quitRequested = 0;

struct Request {
    std::string file, page, anchor;
    int pending = 0;
} request;

std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string manualPage(const std::string &page)
{
    std::string cmd = "man -P cat " + shellQuote(page) + " 2>&1 | col -b 2>/dev/null";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    return out.empty() ? "No manual page for " + page + ".\n" : out;
}

// Text of PAGE in FILE and the offset of ANCHOR in it (0 when absent).
std::string helpPage(const std::string &file, const std::string &page, const std::string &anchor,
                     long *anchorPos)
{
    *anchorPos = 0;
    if (strcasecmp(file.c_str(), "-man") == 0)
        return manualPage(page);
    std::ifstream in(file);
    if (!in)
        return "Cannot read the help file " + file + ".\n";
    std::string line, out;
    bool inPage = page.empty();
    bool found = false;
    while (std::getline(in, line)) {
        if (line.rfind("@page ", 0) == 0) {
            if (found && inPage)
                break;
            inPage = page.empty() || line.substr(6) == page;
            found = found || inPage;
            continue;
        }
        if (!inPage)
            continue;
        if (line.rfind("@anchor ", 0) == 0) {
            if (line.substr(8) == anchor)
                *anchorPos = static_cast<long>(out.size());
            continue;
        }
        out += line + "\n";
    }
    if (!found && !page.empty())
        return "There is no page " + page + " in " + file + ".\n";
    return out;
}

void show(const std::string &file, const std::string &page, const std::string &anchor)
{
    long pos = 0;
    std::string body = helpPage(file, page, anchor, &pos);
    XmTextSetString(text, const_cast<char *>(body.c_str()));
    XmTextSetTopCharacter(text, static_cast<XmTextPosition>(pos));
    std::string title = "Help: " + page + (anchor.empty() ? "" : "#" + anchor);
    XtVaSetValues(top, XmNtitle, title.c_str(), NULL);
    if (XtIsRealized(top))
        XMapRaised(XtDisplay(top), XtWindow(top));
}

void gotPart(Widget, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length, int *)
{
    std::string *part = static_cast<std::string *>(closure);
    if (value && *type != None && *type != XT_CONVERT_FAIL)
        *part = std::string(static_cast<char *>(value), *length);
    XtFree(static_cast<char *>(value));
    if (--request.pending == 0 && !request.file.empty())
        show(request.file, request.page, request.anchor);
}

void fetchRequest(Time time)
{
    request = Request{};
    request.pending = 3;
    XtGetSelectionValue(top, selAtom, fileAtom, gotPart, &request.file, time);
    XtGetSelectionValue(top, selAtom, pageAtom, gotPart, &request.page, time);
    XtGetSelectionValue(top, selAtom, anchorAtom, gotPart, &request.anchor, time);
}

Boolean watchSelection(XEvent *event)
{
    if (fixesEvent && event->type == fixesEvent + XFixesSelectionNotify) {
        auto *ev = reinterpret_cast<XFixesSelectionNotifyEvent *>(event);
        if (ev->selection == selAtom && ev->owner != None)
            fetchRequest(ev->selection_timestamp);
        return True;
    }
    return False;
}

void removePid()
{
    Display *dpy = XtDisplay(top);
    Window root = DefaultRootWindow(dpy);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    XGrabServer(dpy);
    if (XGetWindowProperty(dpy, root, pidAtom, 0, 1, False, pidAtom, &type, &format, &n, &after, &data) ==
            Success && data && n == 1 && reinterpret_cast<long *>(data)[0] == static_cast<long>(getpid()))
        XDeleteProperty(dpy, root, pidAtom);
    if (data)
        XFree(data);
    XUngrabServer(dpy);
    XSync(dpy, False);
}

void onSignal(int) { quitRequested = 1; }

void checkQuit(XtPointer, XtIntervalId *)
{
    if (quitRequested) {
        removePid();
        exit(0);
    }
    XtAppAddTimeOut(app, 100, checkQuit, nullptr);
}

void windowClosed(Widget, XtPointer, XtPointer)
{
    removePid();
    exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    top = XtVaAppInitialize(&app, "TarvelHelp", nullptr, 0, &argc, argv, nullptr,
                            XmNwidth, 560, XmNheight, 420, XmNdeleteResponse, XmDO_NOTHING, NULL);
    XjtMarkShellsWithPid(XtDisplay(top));
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-colormap" && i + 1 < argc) {
            ++i;
            continue;
        }
        if (a == "-man" || a[0] != '-')
            words.push_back(a);
    }
    Display *dpy = XtDisplay(top);
    pidAtom = XInternAtom(dpy, "_VARN_HELP_PID", False);
    struct utsname u;
    std::string sel = uname(&u) == 0 ? std::string("_VARN_HELP:") + u.nodename : "_VARN_HELP";
    selAtom = XInternAtom(dpy, sel.c_str(), False);
    fileAtom = XInternAtom(dpy, "_VARN_HELP_FILE", False);
    pageAtom = XInternAtom(dpy, "_VARN_HELP_PAGE", False);
    anchorAtom = XInternAtom(dpy, "_VARN_HELP_ANCHOR", False);

    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
    XtSetArg(args[n], XmNrows, 24); n++;
    XtSetArg(args[n], XmNcolumns, 72); n++;
    text = XmCreateScrolledText(top, const_cast<char *>("helpText"), args, n);
    XtManageChild(text);
    Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(top, wmDelete, windowClosed, nullptr);

    std::string file = words.size() > 0 ? words[0] : "";
    std::string page = words.size() > 1 ? words[1] : "";
    std::string anchor = words.size() > 2 ? words[2] : "";
    XtRealizeWidget(top);
    if (!file.empty())
        show(file, page, anchor);

    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, DefaultRootWindow(dpy), pidAtom, pidAtom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
    int fixesError = 0;
    if (XFixesQueryExtension(dpy, &fixesEvent, &fixesError)) {
        XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), selAtom, XFixesSetSelectionOwnerNotifyMask);
        XtSetEventDispatcher(dpy, fixesEvent + XFixesSelectionNotify, watchSelection);
    } else {
        fixesEvent = 0;
    }
    XFlush(dpy);
    // A request that was offered before we were watching.
    if (XGetSelectionOwner(dpy, selAtom) != None)
        fetchRequest(CurrentTime);

    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    XtAppAddTimeOut(app, 100, checkQuit, nullptr);
    XtAppMainLoop(app);
    return 0;
}
