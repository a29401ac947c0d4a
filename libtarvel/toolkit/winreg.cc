// Window registry on the root window, its presentation in Window menus and
// the Control Panel, and raising and closing registered windows.
#include "toolkit/winreg.h"

#include "base/i18n.h"
#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/winstate.h"

#include <X11/IntrinsicP.h>
#include <X11/Xatom.h>
#include <Xm/MenuShell.h>
#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

// Record layout: title "|" window "," parent "," pid ";" with fixed widths.
constexpr size_t kRecordTail = 28; // from the "|" to the next record

// Host name and process id together name one registry, so processes with the same id on different
// hosts can share a display without sharing a list. If uname fails the host part is empty.
std::string propertyName(int pid) {
    struct utsname u;
    const char *node = uname(&u) == 0 ? u.nodename : "";
    char buf[512];
    snprintf(buf, sizeof buf, "_VARN_WINDOWS_INFO:%s:%d", node, pid);
    return buf;
}

Window rootOf(Widget w) { return RootWindowOfScreen(XtScreen(w)); }

// Tested by hand, so the locale has no influence on which records count as well formed.
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Reads eight hexadecimal digits at P; false when they are not.
bool readHex8(const char *p, uint32_t *value) {
    uint32_t v = 0;
    for (int i = 0; i < 8; i++) {
        if (!isHex(p[i]))
            return false;
        char c = p[i];
        // Setting bit 0x20 turns 'A' to 'F' into lower case, so both cases give 10 to 15.
        // "0000001F" ends as 1 * 16 + 15 = 31.
        v = v * 16 + static_cast<uint32_t>(c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10);
    }
    *value = v;
    return true;
}

// A record's fixed part at BAR (the "|") within TEXT of LENGTH: true with
// the three numbers when it is complete and well formed.
bool readTail(const std::string &text, size_t bar, uint32_t *window, uint32_t *parent, uint32_t *pid) {
    // The length test comes first, so the fixed offsets below stay inside the text. Counted from
    // the "|", the numbers start at 1, 10 and 19, and their separators stand at 9, 18 and 27.
    if (bar + kRecordTail > text.size())
        return false;
    const char *p = text.c_str() + bar;
    if (p[9] != ',' || p[18] != ',' || p[27] != ';')
        return false;
    return readHex8(p + 1, window) && readHex8(p + 10, parent) && readHex8(p + 19, pid);
}

// The header count and the offset after its ";"; false without one.
bool readHeader(const std::string &text, int *count, size_t *body) {
    size_t semi = text.find(';');
    // At most nine digits are accepted, so the largest count, 999999999, still fits an int.
    if (semi == std::string::npos || semi == 0 || semi > 9)
        return false;
    int n = 0;
    for (size_t i = 0; i < semi; i++) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        n = n * 10 + (text[i] - '0');
    }
    *count = n;
    *body = semi + 1;
    return true;
}

// Five digits and a semicolon, with the count held between 0 and 99999: 3 gives "00003;". The
// constant width keeps the header's length the same whatever the count.
std::string header(int count) {
    char buf[16];
    snprintf(buf, sizeof buf, "%5.5d;", count < 0 ? 0 : count > 99999 ? 99999 : count);
    return buf;
}

std::string record(const char *title, Window window, Window parent, int pid) {
    std::string t = title ? title : "";
    for (char &c : t)
        if (c == '|' || c == '\0')
            c = '!'; // a title ends at the first "|"
    // Each number is cut to 32 bits so that it takes exactly eight hexadecimal digits, as readTail
    // expects; process ids are in hexadecimal too, so 42 is written as 0000002a.
    char buf[64];
    snprintf(buf, sizeof buf, "|%8.8lx,%8.8lx,%8.8lx;", static_cast<unsigned long>(window) & 0xffffffffUL,
             static_cast<unsigned long>(parent) & 0xffffffffUL, static_cast<unsigned long>(pid) & 0xffffffffUL);
    return t + buf;
}

enum ReadProblem { READ_OK, READ_BAD_LENGTH };

// The registry text; false when there is none. PROBLEM notes a length
// mismatch (reported by the caller once the server is free).
bool readText(Display *dpy, Window root, Atom atom, std::string &text, ReadProblem *problem) {
    Atom type = None;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char *data = nullptr;
    *problem = READ_OK;
    // The length is given in 32-bit units, so up to 400000 bytes are read. A property of another
    // type or format counts as no registry at all.
    if (XGetWindowProperty(dpy, root, atom, 0, 100000, False, XA_STRING, &type, &format, &items, &after, &data) !=
            Success ||
        type != XA_STRING || format != 8 || !data) {
        if (data)
            XFree(data);
        return false;
    }
    // writeText stores the terminating zero as part of the property, so a good one has exactly one
    // byte more than its text. An early zero or a missing one makes the lengths differ; the text
    // up to there is still used.
    size_t len = strnlen(reinterpret_cast<char *>(data), items);
    text.assign(reinterpret_cast<char *>(data), len);
    if (items != len + 1)
        *problem = READ_BAD_LENGTH;
    XFree(data);
    return true;
}

void writeText(Display *dpy, Window root, Atom atom, const std::string &text) {
    XChangeProperty(dpy, root, atom, XA_STRING, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char *>(text.c_str()), static_cast<int>(text.size() + 1));
}

void reportLength(Widget w, ReadProblem problem) {
    if (problem == READ_BAD_LENGTH)
        XjtShowStdDialog(w, "Error", "Internal error: Invalid property record length!", XJT_STD_ERROR);
}

// Signal 0 only tests for existence. EPERM means the process exists but belongs to another user,
// so it counts as alive.
bool processAlive(int pid) { return pid > 0 && (kill(pid, 0) == 0 || errno == EPERM); }

// Window 0 stands for a record without a window and counts as alive. For a destroyed window the
// request raises an X error, so callers put an IgnoreErrors around the call.
bool windowAlive(Display *dpy, Window window) {
    XWindowAttributes a;
    return window == 0 || XGetWindowAttributes(dpy, window, &a);
}

// Walks the records of TEXT (at most the header count, while characters
// remain, stopping at one without "|"): VISIT(start, bar, window, parent,
// pid) returns the offset to go on from, or npos to stop.
template <class F> void walkRecords(const std::string &text, F visit) {
    int count = 0;
    size_t p = 0;
    if (!readHeader(text, &count, &p))
        return;
    for (int i = 0; i < count && p < text.size(); i++) {
        size_t bar = text.find('|', p);
        if (bar == std::string::npos)
            return;
        uint32_t window = 0, parent = 0, pid = 0;
        if (!readTail(text, bar, &window, &parent, &pid)) {
            // Malformed: skip to the end of this record.
            size_t semi = text.find(';', bar);
            if (semi == std::string::npos)
                return;
            p = semi + 1;
            continue;
        }
        // VISIT may change the very string being walked. The offset it returns must then fit the
        // changed text, because the next search starts there.
        p = visit(p, bar, window, parent, pid);
        if (p == std::string::npos)
            return;
    }
}

// ---------------------------------------------------------------- presentation state

struct ListState {
    Widget widget;
    char *lastText;
    int count;
    XjtWindowInfo *records;
    t_tree *tree;
    Widget pane; // menu mode: the cascade's submenu
};

// A record is good only at the address where it was filled in. Zeroed slots fail the test, and so
// does a byte copy elsewhere, so records must not be moved or copied.
bool valid(const XjtWindowInfo *r) { return r && r->self == r; }

void freeRecords(XjtWindowInfo *records, int count) {
    for (int i = 0; i < count; i++)
        if (valid(&records[i]))
            XtFree(records[i].title);
    XtFree(reinterpret_cast<char *>(records));
}

// Reads the core part directly, so W must be a widget and not a gadget. Null counts as destroyed.
bool beingDestroyed(Widget w) { return !w || w->core.being_destroyed; }

void chooseEntry(Widget, XtPointer closure, XtPointer);

Widget newPane(Widget parent) {
    Arg args[1];
    XtSetArg(args[0], XmNtearOffModel, XmTEAR_OFF_DISABLED);
    return XmCreatePulldownMenu(parent, const_cast<char *>(""), args, 1);
}

Widget newPushButton(Widget pane, const char *title, t_node *node) {
    XmString label = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext(title)));
    Widget b = XtVaCreateManagedWidget(title, xmPushButtonWidgetClass, pane, XmNlabelString, label, NULL);
    XmStringFree(label);
    // The button gets the tree node and not the record: nodes outlive a refresh, while the records
    // array is replaced by each one.
    XtAddCallback(b, XmNactivateCallback, chooseEntry, node);
    return b;
}

void destroyMenu(Widget button) {
    if (beingDestroyed(button))
        return;
    // The submenu has to be fetched before the button goes, since it is not the button's child and
    // would stay behind.
    Widget sub = nullptr;
    if (XmIsCascadeButton(button))
        XtVaGetValues(button, XmNsubMenuId, &sub, NULL);
    XtDestroyWidget(button);
    // XmCreatePulldownMenu puts the pane inside a menu shell of its own, so the shell is destroyed
    // and takes the pane with it.
    if (sub && !beingDestroyed(sub))
        XtDestroyWidget(XtParent(sub) && XmIsMenuShell(XtParent(sub)) ? XtParent(sub) : sub);
}

// The window tree's free procedure: the entry's own item, button and title.
void freeEntry(t_node *node, t_tree *) {
    auto *r = static_cast<XjtWindowInfo *>(node->data);
    if (!r)
        return;
    if (!valid(r)) {
        XjtShowStdDialog(nullptr, "Error", "Internal error: Invalid node found!", XJT_STD_ERROR);
        return;
    }
    if (r->treeItem) {
        Widget tree = XmPrjTreeGetTreeWidgetFromItem(r->treeItem);
        if (tree && !beingDestroyed(tree))
            XmPrjTreeDeleteItem(tree, r->treeItem);
    }
    if (r->menuButton)
        destroyMenu(r->menuButton);
    XtFree(r->title);
    // Clearing the record makes it invalid, so freeRecords and the refresh loops pass over it and
    // the title is not freed twice.
    memset(r, 0, sizeof *r);
}

// A parent whose last sub-entry went turns back into a push button.
void revertToPushButton(t_node *parent) {
    if (!parent || parent->nchildren)
        return;
    auto *pr = static_cast<XjtWindowInfo *>(parent->data);
    if (!valid(pr) || !pr->menuButton || !XmIsCascadeButton(pr->menuButton))
        return;
    destroyMenu(pr->menuButton);
    pr->menuButton = newPushButton(pr->menuPane, pr->title, parent);
}

void dropNode(t_tree *tree, t_node *node) {
    // The parent is read first, because the node is gone after the deletion and the parent's
    // button can only be judged once its child count has dropped.
    t_node *parent = node->parent;
    t_delete_node(tree, node);
    revertToPushButton(parent);
}

// The tree goes first: its free procedure still needs the records, and those it clears are then
// skipped by freeRecords. This is also called directly when the owner of a registry has died.
void destroyState(Widget, XtPointer closure, XtPointer) {
    auto *st = static_cast<ListState *>(closure);
    if (st->tree)
        t_destroy(st->tree);
    XtFree(st->lastText);
    freeRecords(st->records, st->count);
    XtFree(reinterpret_cast<char *>(st));
}

bool menuMode(Widget w) { return XmIsCascadeButton(w); }

// The icon is taken from the parent's XmNuserData, because the tree widget's own XmNuserData holds
// the window tree.
XjtIcon *itemIcon(Widget tree) {
    XtPointer icon = nullptr;
    if (XtParent(tree))
        XtVaGetValues(XtParent(tree), XmNuserData, &icon, NULL);
    return static_cast<XjtIcon *>(icon);
}

// The selection carries no data. Only the change of owner matters, so each request for its
// contents is refused.
Boolean refuseConversion(Widget, Atom *, Atom *, Atom *, XtPointer *, unsigned long *, int *) { return False; }

// "Control panel": taking the registry's selection tells its owner to show
// the Control Panel.
void controlPanel(Widget w, XtPointer closure, XtPointer) {
    int pid = static_cast<int>(reinterpret_cast<intptr_t>(closure));
    Display *dpy = XtDisplay(w);
    XtOwnSelection(w, XjtGetWindowsInfoAtom(w, pid), XtLastTimestampProcessed(dpy), refuseConversion, nullptr,
                   nullptr);
    XFlush(dpy);
}

ListState *firstRefresh(Widget w, t_tree **treeOut, int pid) {
    auto *st = reinterpret_cast<ListState *>(XtCalloc(1, sizeof(ListState)));
    st->widget = w;
    st->tree = t_create(T_PREORDER, freeEntry, st);
    // The root is an empty node above the top-level entries; new entries without a linked parent
    // are put under it.
    t_tlink(st->tree, nullptr, nullptr);
    if (menuMode(w)) {
        // Motif wants a pulldown pane to share its parent with the cascade button that opens it,
        // hence XtParent(w).
        st->pane = newPane(XtParent(w));
        XmString label = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext("Control panel")));
        Widget panel = XtVaCreateManagedWidget("Control panel", xmPushButtonWidgetClass, st->pane, XmNlabelString,
                                               label, XmNmnemonic, static_cast<KeySym>('C'), NULL);
        XmStringFree(label);
        XtAddCallback(panel, XmNactivateCallback, controlPanel, reinterpret_cast<XtPointer>(static_cast<intptr_t>(pid)));
        XtVaCreateManagedWidget("", xmSeparatorWidgetClass, st->pane, NULL);
        XtVaSetValues(w, XmNsubMenuId, st->pane, NULL);
    }
    // From here on stateOf finds this state, so later refreshes update it instead of building
    // another.
    XtVaSetValues(w, XmNuserData, st->tree, NULL);
    XtRemoveCallback(w, XmNdestroyCallback, destroyState, st);
    XtAddCallback(w, XmNdestroyCallback, destroyState, st);
    *treeOut = st->tree;
    return st;
}

ListState *stateOf(Widget w) {
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, NULL);
    auto *tree = static_cast<t_tree *>(data);
    if (!tree)
        return nullptr;
    auto *st = static_cast<ListState *>(tree->user_data);
    // XmNuserData may hold something else than a presentation made here for this widget, so both
    // back links must agree before the state is used.
    return st && st->widget == w && st->tree == tree ? st : nullptr;
}

// The title is left out on purpose: a window with a new title keeps its node, button and tree item
// and is only relabelled.
bool sameEntry(const XjtWindowInfo &a, const XjtWindowInfo &b) {
    return a.window == b.window && a.parent == b.parent && a.writerPid == b.writerPid;
}

// Swallows X errors for the length of a scope. The handler is one for the whole process, so scopes
// must nest, which the restore in the destructor ensures.
class IgnoreErrors {
public:
    explicit IgnoreErrors(Display *dpy) : dpy_(dpy), old_(XSetErrorHandler(XjtIgnoreXErrors)) {}
    ~IgnoreErrors() {
        // Errors arrive later than the requests that cause them. The round trip brings them in
        // while the ignoring handler is still installed.
        XSync(dpy_, False);
        XSetErrorHandler(old_);
    }

private:
    Display *dpy_;
    XErrorHandler old_;
};

// Raises or closes R's window, or drops R from the registry when its
// process or window is gone.
void actOn(Widget w, XjtWindowInfo *r, int action) {
    Display *dpy = XtDisplay(w);
    bool alive;
    {
        IgnoreErrors ignore(dpy);
        // Both tests run inside the scope, because the window may belong to another client and can
        // vanish at any moment, even between this test and the requests below.
        alive = processAlive(r->writerPid) && windowAlive(dpy, r->window);
        if (alive && r->window) {
            if (action == XJT_PANEL_RAISE) {
                XMapRaised(dpy, r->window);
                // Focus may only go to a viewable window, so the map request is sent through
                // before it is asked for.
                XSync(dpy, False);
                XSetInputFocus(dpy, r->window, RevertToParent, CurrentTime);
            } else if (action == XJT_PANEL_CLOSE) {
                XjtSendClientMsg(dpy, r->window, XInternAtom(dpy, "WM_PROTOCOLS", False),
                                 static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False)), 0);
            } else {
                XMapRaised(dpy, r->window);
            }
        }
    }
    XFlush(dpy);
    // Changing the property raises a PropertyNotify, and the lists that watch the registry are
    // refreshed from it; nothing is taken out of the menu or tree here.
    if (!alive)
        XjtDeleteWindowProperty(w, r->registryPid, r->window);
}

void chooseEntry(Widget w, XtPointer closure, XtPointer) {
    auto *node = static_cast<t_node *>(closure);
    auto *r = node ? static_cast<XjtWindowInfo *>(node->data) : nullptr;
    if (valid(r))
        actOn(w, r, 0);
}

// There is one watch per process. A later call to XjtWatchControlPanelRequests replaces the
// earlier one, and the lost-selection handler ignores any other shell.
struct PanelWatch {
    Widget shell;
    Atom atom;
    XtCallbackProc show;
    XtPointer data;
};
PanelWatch panelWatch;

void ownPanelSelection();

void panelSelectionLost(Widget w, Atom *) {
    if (beingDestroyed(w) || w != panelWatch.shell)
        return;
    if (panelWatch.show)
        panelWatch.show(w, panelWatch.data, nullptr);
    // Ownership is taken back after each request, as only an owner is told when another widget
    // takes the selection.
    ownPanelSelection();
}

void ownPanelSelection() {
    Widget w = panelWatch.shell;
    XtOwnSelection(w, panelWatch.atom, XtLastTimestampProcessed(XtDisplay(w)), refuseConversion, panelSelectionLost,
                   nullptr);
}

} // namespace

extern "C" {

void XjtWatchControlPanelRequests(Widget shell, int registryPid, XtCallbackProc show, XtPointer data) {
    // Owning a selection needs a window, so the shell must be realized.
    if (!shell || !XtIsRealized(shell))
        return;
    // The atom that names the registry's property also names the selection, so both sides derive
    // it from the process id alone.
    panelWatch = {shell, XjtGetWindowsInfoAtom(shell, registryPid), show, data};
    ownPanelSelection();
}

Atom XjtGetWindowsInfoAtom(Widget widget, int registryPid) {
    return XInternAtom(XtDisplay(widget), propertyName(registryPid).c_str(), False);
}

void XjtAddWindowProperty(Widget widget, int registryPid, const char *title, Window window, Window parent) {
    Display *dpy = XtDisplay(widget);
    Window root = rootOf(widget);
    Atom atom = XjtGetWindowsInfoAtom(widget, registryPid);
    int me = getpid();
    std::string fresh = record(title, window, parent, me);
    // The grab keeps other clients from changing the property between the read and the write,
    // which would lose one of the two updates.
    XGrabServer(dpy);
    std::string text;
    ReadProblem problem = READ_OK;
    bool present = readText(dpy, root, atom, text, &problem);
    int count = 0;
    size_t body = 0;
    bool headed = present && readHeader(text, &count, &body);
    bool replaced = false;
    if (headed) {
        walkRecords(text, [&](size_t start, size_t bar, uint32_t w, uint32_t p, uint32_t pid) -> size_t {
            if (w == (window & 0xffffffffUL) && p == (parent & 0xffffffffUL) && pid == static_cast<uint32_t>(me)) {
                // An entry with the same window, parent and process is rewritten in place, so its
                // position and the header's count stay as they are. The walk goes on after the new
                // record, whose title may differ in length.
                text = text.substr(0, start) + fresh + text.substr(bar + kRecordTail);
                replaced = true;
                return start + fresh.size();
            }
            return bar + kRecordTail;
        });
        // A new entry goes to the end, with the header rebuilt: "00002;" becomes "00003;". Without
        // a readable header the registry starts afresh with this one record.
        if (!replaced)
            text = header(count + 1) + text.substr(body) + fresh;
    } else {
        text = header(1) + fresh;
    }
    writeText(dpy, root, atom, text);
    XFlush(dpy);
    XUngrabServer(dpy);
    XFlush(dpy);
    // The dialog waits until the server is free again, since no other client is served during a
    // grab.
    reportLength(widget, problem);
}

void XjtDeleteWindowProperty(Widget widget, int registryPid, Window window) {
    Display *dpy = XtDisplay(widget);
    Window root = rootOf(widget);
    Atom atom = XjtGetWindowsInfoAtom(widget, registryPid);
    ReadProblem problem = READ_OK;
    {
        IgnoreErrors ignore(dpy);
        XGrabServer(dpy);
        std::string text;
        if (readText(dpy, root, atom, text, &problem)) {
            int count = 0;
            size_t body = 0;
            bool cut = false;
            if (readHeader(text, &count, &body))
                walkRecords(text, [&](size_t start, size_t bar, uint32_t w, uint32_t, uint32_t) -> size_t {
                    if (w != (window & 0xffffffffUL))
                        return bar + kRecordTail;
                    // Only the first record of this window is cut and the walk stops there. It
                    // lies behind the header, so the body offset is still right when the header is
                    // rewritten with a count one lower.
                    text.erase(start, bar + kRecordTail - start);
                    cut = true;
                    return std::string::npos;
                });
            if (cut) {
                text = header(count - 1) + text.substr(body);
                writeText(dpy, root, atom, text);
            }
        }
        XUngrabServer(dpy);
        XFlush(dpy);
    }
    reportLength(widget, problem);
}

void XjtDestroyWindowProperty(Widget widget, int registryPid) {
    XDeleteProperty(XtDisplay(widget), rootOf(widget), XjtGetWindowsInfoAtom(widget, registryPid));
    XFlush(XtDisplay(widget));
}

// Fills a new array from the registry text and returns its number of slots, not of good records: a
// slot stays zeroed when its record is malformed or absent, so users must test each one with
// valid. The caller owns the array and its titles. Without a usable header or with a count of 0
// the array is null.
int ParsePropertyString(Widget widget, const char *text, XjtWindowInfo **records) {
    if (records)
        *records = nullptr;
    if (!text || !records)
        return 0;
    std::string t = text;
    int count = 0;
    size_t p = 0;
    if (!readHeader(t, &count, &p))
        return 0;
    // A count beyond the text's length cannot be right: no allocation for it.
    int room = static_cast<int>(t.size());
    if (count > room)
        count = room;
    if (count <= 0)
        return count;
    auto *array = reinterpret_cast<XjtWindowInfo *>(XtCalloc(static_cast<Cardinal>(count), sizeof(XjtWindowInfo)));
    int read = 0, slot = 0;
    while (p < t.size() && slot < count) {
        size_t bar = t.find('|', p);
        if (bar == std::string::npos)
            break;
        uint32_t window = 0, parent = 0, pid = 0;
        if (!readTail(t, bar, &window, &parent, &pid)) {
            // A malformed entry is skipped; its slot stays invalid.
            size_t semi = t.find(';', bar);
            slot++;
            if (semi == std::string::npos)
                break;
            p = semi + 1;
            continue;
        }
        XjtWindowInfo &r = array[slot++];
        r.title = XtNewString(t.substr(p, bar - p).c_str());
        r.window = window;
        r.parent = parent;
        r.writerPid = static_cast<int32_t>(pid);
        // Marks the slot as filled in, and ties it to this address.
        r.self = &r;
        read++;
        p = bar + kRecordTail;
    }
    // Fewer good records than the header promised is reported, but the good ones are still handed
    // over.
    if (read != count)
        XjtShowStdDialog(widget, "Error", "Internal error: Invalid property record found!", XJT_STD_ERROR);
    *records = array;
    return count;
}

void XjtListWindowsInMenu(Widget cascade) {
    // Cleared so that the first refresh finds no state and builds one.
    XtVaSetValues(cascade, XmNuserData, (XtPointer)0, nullptr);
    Display *dpy = XtDisplay(cascade);
    Window root = RootWindowOfScreen(XtScreen(cascade));
    XWindowAttributes attributes;
    XGetWindowAttributes(dpy, root, &attributes);
    // XSelectInput replaces this client's whole event mask for the root window, so the present
    // mask is fetched and only added to.
    XSelectInput(dpy, root, attributes.your_event_mask | PropertyChangeMask);
    // The pane and its entries are not made here but in XjtProcessWindowsInfo, once a change of
    // the property is reported.
    XjtAddEventHandler(cascade, long(root), PropertyNotify, offsetof(XAnyEvent, window), XjtProcessWindowsInfo,
                       reinterpret_cast<XtPointer>(intptr_t(getpid())));
}

void XjtProcessWindowsInfo(Widget w, XtPointer registryPid, XEvent *event) {
    int pid = static_cast<int>(reinterpret_cast<intptr_t>(registryPid));
    if (beingDestroyed(w) || !event || event->type != PropertyNotify)
        return;
    Display *dpy = XtDisplay(w);
    Atom atom = XjtGetWindowsInfoAtom(w, pid);
    if (event->xproperty.atom != atom)
        return;
    ListState *st = stateOf(w);
    if (menuMode(w) && !processAlive(pid)) {
        // The registry's owner is gone: so is its menu.
        Widget sub = nullptr;
        XtVaGetValues(w, XmNsubMenuId, &sub, NULL);
        if (st) {
            // The state is freed by hand just below, so its destroy callback is removed first;
            // otherwise it would be freed again when the button goes.
            XtRemoveCallback(w, XmNdestroyCallback, destroyState, st);
            XtVaSetValues(w, XmNuserData, NULL, XmNsubMenuId, NULL, NULL);
            destroyState(w, st, nullptr);
        }
        if (sub && !beingDestroyed(sub))
            XtDestroyWidget(XtParent(sub) && XmIsMenuShell(XtParent(sub)) ? XtParent(sub) : sub);
        return;
    }
    Window root = rootOf(w);
    XGrabServer(dpy);
    std::string text;
    ReadProblem problem = READ_OK;
    if (!readText(dpy, root, atom, text, &problem)) {
        XUngrabServer(dpy);
        XFlush(dpy);
        return;
    }
    // An unchanged text needs no work, so entries already shown are not touched.
    if (st && st->lastText && text == st->lastText) {
        XUngrabServer(dpy);
        XFlush(dpy);
        return;
    }
    if (st) {
        XtFree(st->lastText);
        // Cleared until the refresh is complete: if it stops early, the next event with the same
        // text is not taken for an unchanged one.
        st->lastText = nullptr;
    }
    XUngrabServer(dpy);
    XFlush(dpy);
    reportLength(w, problem);
    XjtWindowInfo *records = nullptr;
    int count = ParsePropertyString(w, text.c_str(), &records);
    if (count <= 0 || !records) {
        XtFree(reinterpret_cast<char *>(records));
        return;
    }
    // The text does not hold the registry's own process id, yet actOn needs it to find the
    // property again.
    for (int i = 0; i < count; i++)
        records[i].registryPid = pid;
    {
        // Records of dead processes and destroyed windows leave the
        // registry; this refresh still shows them.
        IgnoreErrors ignore(dpy);
        for (int i = 0; i < count; i++) {
            XjtWindowInfo &r = records[i];
            // Each deletion changes the property and so raises another event. Its text differs
            // from the one saved at the end of this refresh, and the dead entries are dropped
            // then.
            if (valid(&r) && (!processAlive(r.writerPid) || !windowAlive(dpy, r.window)))
                XjtDeleteWindowProperty(w, pid, r.window);
        }
    }
    XGrabServer(dpy);
    t_tree *tree = st ? st->tree : nullptr;
    if (!st)
        st = firstRefresh(w, &tree, pid);
    bool tree_mode = !menuMode(w);
    XjtWindowInfo *old = st->records;
    int oldCount = st->count;
    // Keep the previous entries that are still listed with a title.
    for (int i = 0; i < oldCount; i++)
        old[i].refreshMark = 0;
    // Marks an old entry 1 when the new text lists it again; it stays 0 otherwise. Mark 2 is set
    // later, when its node has been handed on.
    for (int i = 0; i < oldCount; i++) {
        if (!valid(&old[i]) || !old[i].title)
            continue;
        for (int k = 0; k < count; k++)
            if (valid(&records[k]) && sameEntry(old[i], records[k])) {
                old[i].refreshMark = 1;
                break;
            }
    }
    // Drop the others (with their subtrees).
    for (int i = 0; i < oldCount; i++)
        if (valid(&old[i]) && !old[i].refreshMark && old[i].node)
            dropNode(tree, old[i].node);
    // Carry the kept entries over.
    for (int k = 0; k < count; k++) {
        XjtWindowInfo &r = records[k];
        if (!valid(&r))
            continue;
        for (int i = 0; i < oldCount; i++) {
            XjtWindowInfo &o = old[i];
            // Mark 2 fails this test, so when two new records are alike only the first takes over
            // the node and the second gets an entry of its own.
            if (!valid(&o) || o.refreshMark != 1 || !o.title || !sameEntry(o, r) || !o.node)
                continue;
            r.node = o.node;
            r.treeItem = o.treeItem;
            r.menuPane = o.menuPane;
            r.menuButton = o.menuButton;
            o.refreshMark = 2; // passed on
            // Buttons and tree items hold the node, so this one change makes them act on the new
            // record before the old array is freed.
            r.node->data = &r;
            if (strcmp(o.title, r.title)) {
                if (!tree_mode && r.menuButton) {
                    XmString label = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext(r.title)));
                    // The old mnemonic was chosen for the old label, so it is cleared before
                    // XjtGiveMnemonics runs over the pane below.
                    XtVaSetValues(r.menuButton, XmNlabelString, label, XmNmnemonic, NoSymbol, NULL);
                    XmStringFree(label);
                } else if (tree_mode && r.treeItem) {
                    XmPrjTreeRenameItem(w, r.treeItem, r.title, nullptr);
                }
            }
            break;
        }
    }
    // Link the new entries; a child listed before its parent stays at the
    // top level.
    for (int k = 0; k < count; k++) {
        XjtWindowInfo &r = records[k];
        if (!valid(&r)) {
            XjtShowStdDialog(w, "Error", "Internal error: Invalid node found!", XJT_STD_ERROR);
            continue;
        }
        if (!r.title || r.node)
            continue;
        XjtWindowInfo *parent = nullptr;
        // A parent id of 0 skips the search. A record that names itself as parent is passed over,
        // so it cannot be linked under itself.
        for (int i = 0; i < count && r.parent; i++)
            if (valid(&records[i]) && records[i].window == r.parent && &records[i] != &r) {
                parent = &records[i];
                break;
            }
        Widget pane = nullptr;
        // The parent has a node only if it was carried over or comes earlier in this list.
        if (parent && parent->node) {
            r.node = t_tlink(tree, parent->node, &r);
            if (tree_mode) {
                r.treeItem = XmPrjTreeAddItem(w, parent->treeItem, r.title, itemIcon(w), r.node, 0, nullptr,
                                              nullptr, nullptr);
            } else if (parent->menuButton) {
                if (XmIsCascadeButton(parent->menuButton)) {
                    XtVaGetValues(parent->menuButton, XmNsubMenuId, &pane, NULL);
                } else {
                    // A push button cannot open a submenu, so the parent's first child turns it
                    // into a cascade button with a pane of its own.
                    XtDestroyWidget(parent->menuButton);
                    pane = newPane(parent->menuPane);
                    XmString label = XmStringCreateLocalized(const_cast<char *>(tvi18n_gettext(parent->title)));
                    parent->menuButton = XtVaCreateManagedWidget(parent->title, xmCascadeButtonWidgetClass,
                                                                 parent->menuPane, XmNlabelString, label,
                                                                 XmNsubMenuId, pane, NULL);
                    XmStringFree(label);
                    // Choosing a cascade button only opens its menu, so the parent's own window
                    // gets an entry at the top of the new pane, set off by a separator.
                    newPushButton(pane, parent->title, parent->node);
                    XtVaCreateManagedWidget("", xmSeparatorWidgetClass, pane, NULL);
                }
            }
        } else {
            r.node = t_tlink(tree, tree->root, &r);
            if (tree_mode)
                r.treeItem = XmPrjTreeAddItem(w, nullptr, r.title, itemIcon(w), r.node, 0, nullptr, nullptr, nullptr);
            else
                pane = st->pane;
        }
        if (!tree_mode && pane && !r.menuButton) {
            // The pane is remembered because revertToPushButton and a later cascade for this entry
            // create their widgets in it.
            r.menuPane = pane;
            r.menuButton = newPushButton(pane, r.title, r.node);
        }
    }
    // Each entry can be chosen by a key of its own.
    if (!tree_mode) {
        // Mnemonics are given only after all entries are in place. The other panes are reached
        // through their entries, so one with several entries is handled several times.
        XjtGiveMnemonics(st->pane);
        for (int k = 0; k < count; k++)
            if (valid(&records[k]) && records[k].menuPane && records[k].menuPane != st->pane)
                XjtGiveMnemonics(records[k].menuPane);
    }
    // The new list becomes the presented one.
    for (int i = 0; i < oldCount; i++)
        if (valid(&old[i]))
            XtFree(old[i].title);
    XtFree(reinterpret_cast<char *>(old));
    st->records = records;
    st->count = count;
    // The text as read at the start is saved, without the deletions made above, so the events
    // those raise lead to another refresh.
    st->lastText = XtNewString(text.c_str());
    XUngrabServer(dpy);
    XFlush(dpy);
}

void XjtProcessControlPanel(Widget tree, int action) {
    if (!tree || !XtIsSubclass(tree, xmPrjTreeWidgetClass))
        return;
    XtPointer data = nullptr;
    // The selected item's data is the node passed to XmPrjTreeAddItem; from it the current record
    // is reached.
    XtVaGetValues(tree, XmNselected, &data, NULL);
    auto *node = static_cast<t_node *>(data);
    auto *r = node ? static_cast<XjtWindowInfo *>(node->data) : nullptr;
    if (!valid(r))
        return;
    actOn(tree, r, action);
}

void XjtSendClientMsg(Display *display, Window window, Atom type, long value0, long value1) {
    XEvent ev;
    memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = value0;
    ev.xclient.data.l[1] = value1;
    // With an event mask of 0 the X server sends the event to the client that created the window,
    // which is how a close request reaches its program.
    XSendEvent(display, window, False, 0, &ev);
    XFlush(display);
}

int XjtGetSessionID(char *text, int *first, int *second) {
    if (first)
        *first = 0;
    if (second)
        *second = 0;
    if (!text)
        return 0;
    // The blanks are removed in the caller's own buffer, so TEXT must be writable.
    stpcvt(text, STP_REMOVE_ALL_BLANKS);
    char *comma = strchr(text, ',');
    if (!comma)
        return 0;
    // "12,34" gives 12 and 34. atoi stops at the comma, and a part without digits gives 0 while
    // the result is still 1, so the return value only tells that there was a comma.
    if (first)
        *first = atoi(text);
    if (second)
        *second = atoi(comma + 1);
    return 1;
}

} // extern "C"
