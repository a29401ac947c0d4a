// The test control line (see testctl.h).
#include "testctl.h"

#include <Xm/XmAll.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/keysym.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fcntl.h>
#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's allocator, which holds the heap of a checked build.
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
extern "C" size_t __sanitizer_get_free_bytes(void);
extern "C" size_t __sanitizer_get_heap_size(void);
#endif
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

struct Control {
    XtAppContext app = nullptr;
    Display *dpy = nullptr;
    int fd = -1;
    FILE *out = nullptr;
    std::string pending;             // the part of a line read so far
    std::deque<std::string> queue;   // commands not yet run
    XtWorkProcId work = 0;
    XtInputId input = 0;
    bool owesEnd = false;            // a command ran: "end" at the next idle
    std::vector<Widget> items;       // the last listing's items, null once destroyed
    Widget activating = nullptr;
    Window wake = None;              // the window of the wake-up events
};

Control control;

void forgetItem(Widget, XtPointer closure, XtPointer)
{
    size_t i = (size_t)closure;
    if (i < control.items.size())
        control.items[i] = nullptr;
}

void clearItems()
{
    for (size_t i = 0; i < control.items.size(); i++)
        if (control.items[i])
            XtRemoveCallback(control.items[i], XtNdestroyCallback, forgetItem, (XtPointer)i);
    control.items.clear();
}

// The label of W as plain text, or its widget name when it has none.
std::string labelOf(Widget w)
{
    std::string text;
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, NULL);
    if (s) {
        // A label of several lines reads with a blank between them.
        static XmParseTable lines = [] {
            XmString separator = XmStringSeparatorCreate();
            Arg args[3];
            XtSetArg(args[0], XmNincludeStatus, XmINSERT);
            XtSetArg(args[1], XmNsubstitute, separator);
            XtSetArg(args[2], XmNpattern, (XtPointer) "\n");
            XmParseTable table = (XmParseTable)XtMalloc(sizeof(XmParseMapping));
            table[0] = XmParseMappingCreate(args, 3);
            XmStringFree(separator);
            return table;
        }();
        if (char *t = (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, lines, 1, XmOUTPUT_ALL)) {
            text = t;
            XtFree(t);
        }
        XmStringFree(s);
    }
    for (char &c : text)
        if (c == '\n')
            c = ' ';
    text.erase(0, text.find_first_not_of(' '));
    text.erase(text.find_last_not_of(' ') + 1);
    return text.empty() ? XtName(w) : text;
}

unsigned char rowColumnType(Widget w)
{
    unsigned char type = 0;
    if (w && XmIsRowColumn(w))
        XtVaGetValues(w, XmNrowColumnType, &type, NULL);
    return type;
}

bool isMenuPane(Widget w)
{
    unsigned char t = rowColumnType(w);
    return t == XmMENU_PULLDOWN || t == XmMENU_POPUP;
}

// Every object under W: its children and the menus among its popups
// (other popup shells are windows of their own).
void walk(Widget w, std::vector<Widget> &all)
{
    all.push_back(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = (CompositeWidget)w;
        for (Cardinal i = 0; i < c->composite.num_children; i++)
            walk(c->composite.children[i], all);
    }
    if (XtIsWidget(w))
        for (Cardinal i = 0; i < w->core.num_popups; i++)
            if (XmIsMenuShell(w->core.popup_list[i]))
                walk(w->core.popup_list[i], all);
}

// The shell of WIN with every object under it in ALL; null (ALL empty)
// when WIN is no shell of this program.
Widget shellObjects(Window win, std::vector<Widget> &all)
{
    Widget shell = XtWindowToWidget(control.dpy, win);
    if (shell)
        walk(shell, all);
    return shell;
}

XEvent fakeEvent(Widget w)
{
    XEvent ev{};
    ev.xbutton.type = ButtonRelease;
    ev.xbutton.display = control.dpy;
    ev.xbutton.window = XtWindowOfObject(w);
    ev.xbutton.root = DefaultRootWindow(control.dpy);
    ev.xbutton.time = XtLastTimestampProcessed(control.dpy);
    ev.xbutton.button = 1;
    ev.xbutton.same_screen = True;
    return ev;
}

// The cascade button that posts each pane under the objects ALL.
std::map<Widget, Widget> cascades(const std::vector<Widget> &all)
{
    std::map<Widget, Widget> of;
    for (Widget w : all)
        if (XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w)) {
            Widget sub = nullptr;
            XtVaGetValues(w, XmNsubMenuId, &sub, NULL);
            if (sub)
                of[sub] = w;
        }
    return of;
}

// Runs what posting PANE runs: its cascade's cascading callbacks, then its
// own map callbacks (which set the items' sensitivity), its parents' first.
void preparePane(Widget pane, const std::map<Widget, Widget> &of, int depth = 0)
{
    if (!pane || depth > 8)
        return;
    auto it = of.find(pane);
    if (it != of.end()) {
        Widget parent = XtParent(it->second);
        if (isMenuPane(parent))
            preparePane(parent, of, depth + 1);
        XEvent ev = fakeEvent(it->second);
        XmAnyCallbackStruct cb{XmCR_CASCADING, &ev};
        XtCallCallbacks(it->second, XmNcascadingCallback, &cb);
    }
    XEvent ev = fakeEvent(pane);
    XmAnyCallbackStruct cb{XmCR_MAP, &ev};
    XtCallCallbacks(pane, XmNmapCallback, &cb);
}

// "File > New..." for a menu item, "popup NAME > ..." for one of a popup.
std::string menuPath(Widget item, const std::map<Widget, Widget> &of)
{
    std::string path = labelOf(item);
    Widget pane = XtParent(item);
    for (int depth = 0; pane && depth < 8; depth++) {
        if (rowColumnType(pane) == XmMENU_POPUP)
            return std::string("popup ") + XtName(pane) + " > " + path;
        auto it = of.find(pane);
        if (it == of.end())
            break;
        path = labelOf(it->second) + " > " + path;
        pane = XtParent(it->second);
        if (!isMenuPane(pane))
            break;
    }
    return path;
}

void answer(const char *format, ...) __attribute__((format(printf, 1, 2)));
void answer(const char *format, ...)
{
    va_list ap;
    va_start(ap, format);
    vfprintf(control.out, format, ap);
    va_end(ap);
    fputc('\n', control.out);
    fflush(control.out);
}

void listShells()
{
    Window root, parent, *children = nullptr;
    unsigned count = 0;
    if (!XQueryTree(control.dpy, DefaultRootWindow(control.dpy), &root, &parent, &children, &count))
        return;
    for (unsigned i = 0; i < count; i++) {
        Widget w = XtWindowToWidget(control.dpy, children[i]);
        if (!w || !XtIsShell(w) || XmIsMenuShell(w))
            continue;
        XWindowAttributes a;
        if (!XGetWindowAttributes(control.dpy, children[i], &a) || a.map_state != IsViewable)
            continue;
        char *title = nullptr;
        if (XtIsWMShell(w))
            XtVaGetValues(w, XmNtitle, &title, NULL);
        answer("shell 0x%lx %s %s", (unsigned long)children[i], XtClass(w)->core_class.class_name,
               title ? title : XtName(w));
    }
    XFree(children);
}

// The items of the shell of WIN with their kinds and labels (a label met
// before gets " #2", " #3"...). With PREPARE the panes' callbacks run
// first, as when each menu is posted.
struct Listed {
    Widget w;
    const char *kind;
    std::string label;
};
std::vector<Listed> itemsOf(Window win, bool prepare)
{
    std::vector<Listed> out;
    Widget shell = XtWindowToWidget(control.dpy, win);
    if (!shell)
        return out;
    std::vector<Widget> all;
    walk(shell, all);
    std::map<Widget, Widget> of = cascades(all);
    if (prepare) {
        for (Widget w : all)
            if (isMenuPane(w))
                preparePane(w, of);
        // The callbacks may have built or taken down items.
        all.clear();
        walk(shell, all);
        of = cascades(all);
    }
    std::map<std::string, int> seen;
    for (Widget w : all) {
        const char *kind = nullptr;
        bool inMenu = isMenuPane(XtParent(w));
        if (XmIsPushButton(w) || XmIsPushButtonGadget(w) || XmIsDrawnButton(w))
            kind = inMenu ? "menu" : "button";
        else if (XmIsToggleButton(w) || XmIsToggleButtonGadget(w))
            kind = inMenu ? "menu" : "toggle";
        else if (XmIsTextField(w) || (XmIsText(w) && XmTextGetEditable(w)))
            kind = "text";
        if (!kind || !XtIsManaged(w))
            continue;
        std::string label = inMenu ? menuPath(w, of) : labelOf(w);
        if (int n = ++seen[label]; n > 1)
            label += " #" + std::to_string(n);
        out.push_back({w, kind, label});
    }
    return out;
}

// Whether W is on the screen: its window (a gadget's parent's) viewable.
bool viewable(Widget w)
{
    Window win = XtIsRealized(w) ? XtWindowOfObject(w) : None;
    XWindowAttributes a;
    return win != None && XGetWindowAttributes(control.dpy, win, &a) && a.map_state == IsViewable;
}

void listItems(Window win, bool onlyShown = false)
{
    clearItems();
    for (const Listed &l : itemsOf(win, !onlyShown)) {
        if (onlyShown && !viewable(l.w))
            continue;
        size_t i = control.items.size();
        control.items.push_back(l.w);
        XtAddCallback(l.w, XtNdestroyCallback, forgetItem, (XtPointer)i);
        answer("item %zu %s %d %s", i, l.kind, XtIsSensitive(l.w) ? 1 : 0, l.label.c_str());
    }
}

// Whether PANE is a menu bar or a pane reached from one or from a popup
// (not an option menu's).
bool inMenuTree(Widget pane, const std::map<Widget, Widget> &of, int depth = 0)
{
    unsigned char t = rowColumnType(pane);
    if (t == XmMENU_BAR || t == XmMENU_POPUP)
        return true;
    auto it = of.find(pane);
    return t == XmMENU_PULLDOWN && it != of.end() && depth < 8 && inMenuTree(XtParent(it->second), of, depth + 1);
}

void listMenus(Window win)
{
    Widget shell = XtWindowToWidget(control.dpy, win);
    if (!shell)
        return;
    std::vector<Widget> all;
    walk(shell, all);
    std::map<Widget, Widget> of = cascades(all);
    std::map<std::string, int> panes;
    for (Widget pane : all) {
        if (!XmIsRowColumn(pane) || !inMenuTree(pane, of))
            continue;
        unsigned char t = rowColumnType(pane);
        std::string path = t == XmMENU_BAR     ? std::string("bar")
                           : t == XmMENU_POPUP ? std::string("popup ") + XtName(pane)
                                               : menuPath(of.at(pane), of);
        // Popups of one name (and their submenus) are told apart.
        if (int n = ++panes[path]; n > 1)
            path += " #" + std::to_string(n);
        CompositeWidget c = (CompositeWidget)pane;
        for (Cardinal i = 0; i < c->composite.num_children; i++) {
            Widget w = c->composite.children[i];
            if (!XtIsManaged(w) || !strcmp(XtClass(w)->core_class.class_name, "XmTearOffButton") ||
                !(XmIsPushButton(w) || XmIsPushButtonGadget(w) || XmIsToggleButton(w) ||
                  XmIsToggleButtonGadget(w) || XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w)))
                continue;
            KeySym m = NoSymbol;
            XtVaGetValues(w, XmNmnemonic, &m, NULL);
            std::string mnemonic;
            if (m != NoSymbol && m < 0x100)
                mnemonic = std::string(1, (char)m);
            else if (m != NoSymbol && m != XK_VoidSymbol)
                mnemonic = XKeysymToString(m) ? XKeysymToString(m) : "?";
            answer("entry %s\t%s\t%s", path.c_str(), labelOf(w).c_str(), mnemonic.c_str());
        }
    }
}

// Whether W is drawn: managed, and its window (a gadget's parent's) viewable.
bool shown(Widget w)
{
    if (!XtIsManaged(w) && !XtIsShell(w))
        return false;
    Window win = XtIsRealized(w) ? XtWindowOfObject(w) : None;
    XWindowAttributes a;
    return win != None && XGetWindowAttributes(control.dpy, win, &a) && a.map_state == IsViewable;
}

struct Box {
    int x, y, w, h;
};

Box boxOf(Widget w)
{
    int b = XtIsWidget(w) ? w->core.border_width : 0;
    return {w->core.x, w->core.y, w->core.width + 2 * b, w->core.height + 2 * b};
}

std::string describe(Widget w)
{
    std::string path = XtName(w);
    for (Widget p = XtParent(w); p && !XtIsShell(p); p = XtParent(p))
        path = std::string(XtName(p)) + "/" + path;
    if (XmIsLabel(w) || XmIsLabelGadget(w))
        path += " (" + labelOf(w) + ")";
    Box b = boxOf(w);
    char geometry[64];
    snprintf(geometry, sizeof geometry, " %dx%d%+d%+d", b.w, b.h, b.x, b.y);
    return path + geometry;
}

// Children a parent lays over one another or past its edges by design:
// sashes, and the separators beside them, over a paned window's panes, what a scrolled
// window's clip window or a drawing area holds (scrolled into view), a
// notebook's pages and tabs.
bool freeLaid(Widget parent, Widget child)
{
    const char *p = XtClass(parent)->core_class.class_name;
    const char *c = XtClass(child)->core_class.class_name;
    if (!strcmp(c, "XmSash"))
        return true;
    if (XmIsSeparator(child) || XmIsSeparatorGadget(child)) {
        CompositeWidget pc = (CompositeWidget)parent;
        for (Cardinal i = 0; i < pc->composite.num_children; i++)
            if (!strcmp(XtClass(pc->composite.children[i])->core_class.class_name, "XmSash"))
                return true;
    }
    return !strcmp(p, "XmClipWindow") || XmIsDrawingArea(parent);
}

void listLayout(Window win)
{
    Widget shell = XtWindowToWidget(control.dpy, win);
    if (!shell)
        return;
    Window child;
    int x = 0, y = 0;
    XTranslateCoordinates(control.dpy, win, DefaultRootWindow(control.dpy), 0, 0, &x, &y, &child);
    answer("shell %dx%d%+d%+d", shell->core.width, shell->core.height, x, y);
    std::vector<Widget> all;
    walk(shell, all);
    for (Widget parent : all) {
        if (!XtIsComposite(parent) || !shown(parent) || isMenuPane(parent) || XmIsMenuShell(parent))
            continue;
        CompositeWidget c = (CompositeWidget)parent;
        std::vector<Widget> kids;
        for (Cardinal i = 0; i < c->composite.num_children; i++) {
            Widget k = c->composite.children[i];
            if (!shown(k) || freeLaid(parent, k) || k->core.width <= 1 || k->core.height <= 1)
                continue;
            kids.push_back(k);
            Box b = boxOf(k);
            if (!XtIsShell(parent) && !XmIsNotebook(parent) &&
                (b.x < 0 || b.y < 0 || b.x + b.w > parent->core.width || b.y + b.h > parent->core.height))
                answer("cut %s\t%s", describe(k).c_str(), describe(parent).c_str());
        }
        if (XmIsNotebook(parent)) {
            // A tab the notebook has no room for is not drawn.
            for (Cardinal i = 0; i < c->composite.num_children; i++) {
                Widget k = c->composite.children[i];
                unsigned char type = 0;
                XtVaGetValues(k, XmNnotebookChildType, &type, NULL);
                if (XtIsManaged(k) && (type == XmMAJOR_TAB || type == XmMINOR_TAB) && !shown(k))
                    answer("cut %s\t%s", describe(k).c_str(), describe(parent).c_str());
            }
            continue;
        }
        for (size_t i = 0; i < kids.size(); i++)
            for (size_t j = i + 1; j < kids.size(); j++) {
                Box a = boxOf(kids[i]), b = boxOf(kids[j]);
                if (a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h)
                    answer("overlap %s\t%s", describe(kids[i]).c_str(), describe(kids[j]).c_str());
            }
    }
}

// What a control is to the layout: "list" (lists and trees), "text"
// (multi-line texts), "field" (one-line texts), "button" (push buttons
// outside menus), or null for the rest.
const char *controlKind(Widget w)
{
    const char *name = XtClass(w)->core_class.class_name;
    if (XmIsList(w) || !strcmp(name, "XmPrjTree") || XmIsContainer(w))
        return "list";
    if (XmIsText(w)) {
        int mode = XmSINGLE_LINE_EDIT; // (an int resource)
        XtVaGetValues(w, XmNeditMode, &mode, NULL);
        return mode == XmMULTI_LINE_EDIT ? "text" : "field";
    }
    if (XmIsTextField(w))
        return "field";
    if ((XmIsPushButton(w) || XmIsPushButtonGadget(w)) && !isMenuPane(XtParent(w)))
        return "button";
    return nullptr;
}

// The lists, texts, fields and buttons on the screen in the shell of WIN,
// one "control KIND PATH<TAB>WxH+X+Y" each, X and Y from the shell's
// corner; a list or text in a scrolled window is measured by the window
// it is seen through.
void listControls(Window win)
{
    std::vector<Widget> all;
    Widget shell = shellObjects(win, all);
    for (Widget w : all) {
        const char *kind = controlKind(w);
        if (!kind || !shown(w) || isMenuPane(XtParent(w)))
            continue;
        Widget seen = w;
        if (strcmp(kind, "button") != 0)
            for (Widget p = XtParent(w); p && p != shell && !XtIsShell(p); p = XtParent(p))
                if (XmIsScrolledWindow(p)) {
                    seen = p;
                    break;
                }
        Box b = boxOf(seen);
        for (Widget p = XtParent(seen); p && !XtIsShell(p); p = XtParent(p))
            b.x += p->core.x + p->core.border_width, b.y += p->core.y + p->core.border_width;
        std::string path = describe(w);
        path = path.substr(0, path.rfind(' '));
        answer("control %s %s\t%dx%d%+d%+d", kind, path.c_str(), b.w, b.h, b.x, b.y);
    }
}

void runItem(Widget w);

// Runs the item the activation timer was given, then wakes the event loop
// as the click of a user would: a dialog's own loop takes one X event at a
// time and looks at its buttons after each, while a timer runs inside the
// wait for one. Without it, the press would be seen only with the next
// event, which may come from anything done later.
void activateNow(XtPointer, XtIntervalId *)
{
    Widget w = control.activating;
    control.activating = nullptr;
    if (!w)
        return;
    runItem(w);
    if (control.wake == None)
        control.wake = XCreateSimpleWindow(control.dpy, DefaultRootWindow(control.dpy), 0, 0, 1, 1, 0, 0, 0);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = control.wake;
    ev.xclient.format = 32;
    XSendEvent(control.dpy, control.wake, False, NoEventMask, &ev);
    XFlush(control.dpy);
}

void runItem(Widget w)
{
    if (XmIsToggleButton(w) || XmIsToggleButtonGadget(w)) {
        XmToggleButtonSetState(w, !XmToggleButtonGetState(w), True);
        return;
    }
    XEvent ev = fakeEvent(w);
    if (XmIsDrawnButton(w)) {
        XmDrawnButtonCallbackStruct cb{};
        cb.reason = XmCR_ACTIVATE;
        cb.event = &ev;
        cb.window = XtWindow(w);
        cb.click_count = 1;
        XtCallCallbacks(w, XmNactivateCallback, &cb);
        return;
    }
    XmPushButtonCallbackStruct cb{};
    cb.reason = XmCR_ACTIVATE;
    cb.event = &ev;
    cb.click_count = 1;
    XtCallCallbacks(w, XmNactivateCallback, &cb);
}

Widget itemOf(const std::string &arg)
{
    size_t i = strtoul(arg.c_str(), nullptr, 10);
    return i < control.items.size() ? control.items[i] : nullptr;
}

// The texts of the plain labels on the screen in the shell of WIN (status
// lines, messages), one "label TEXT" each.
void listLabels(Window win)
{
    std::vector<Widget> all;
    shellObjects(win, all);
    for (Widget w : all) {
        bool label = (XmIsLabel(w) && XtClass(w) == xmLabelWidgetClass) ||
                     (XmIsLabelGadget(w) && XtClass(w) == xmLabelGadgetClass);
        if (label && XtIsManaged(w) && viewable(w))
            answer("label %s", labelOf(w).c_str());
    }
}

void run(const std::string &line)
{
    std::string word = line.substr(0, line.find(' '));
    std::string arg = line.size() > word.size() ? line.substr(word.size() + 1) : "";
    if (word == "shells") {
        listShells();
    } else if (word == "labels") {
        listLabels((Window)strtoul(arg.c_str(), nullptr, 0));
    } else if (word == "items") {
        listItems((Window)strtoul(arg.c_str(), nullptr, 0));
    } else if (word == "menus") {
        listMenus((Window)strtoul(arg.c_str(), nullptr, 0));
    } else if (word == "layout") {
        listLayout((Window)strtoul(arg.c_str(), nullptr, 0));
    } else if (word == "controls") {
        listControls((Window)strtoul(arg.c_str(), nullptr, 0));
    } else if (word == "shown") {
        listItems((Window)strtoul(arg.c_str(), nullptr, 0), true);
    } else if (word == "activate" || word == "press") {
        Widget w = nullptr;
        if (word == "activate") {
            w = itemOf(arg);
        } else {
            // press WINDOW LABEL: the item of that label, looked up now.
            size_t blank = arg.find(' ');
            std::string label = blank == std::string::npos ? "" : arg.substr(blank + 1);
            clearItems();
            for (const Listed &l : itemsOf((Window)strtoul(arg.c_str(), nullptr, 0), false))
                if (l.label == label && strcmp(l.kind, "text") != 0)
                    w = l.w;
            if (w) {
                control.items.push_back(w);
                XtAddCallback(w, XtNdestroyCallback, forgetItem, (XtPointer)0);
            }
            arg = "0";
        }
        if (!w) {
            answer("gone");
            return;
        }
        if (isMenuPane(XtParent(w))) {
            std::vector<Widget> all;
            Widget shell = w;
            while (XtParent(shell))
                shell = XtParent(shell);
            walk(shell, all);
            preparePane(XtParent(w), cascades(all));
            w = itemOf(arg);
        }
        if (!w) {
            answer("gone");
        } else if (!XtIsSensitive(w)) {
            answer("insensitive");
        } else {
            // From a timer: a modal dialog the item opens runs its own loop,
            // in which the next commands must still be read.
            control.activating = w;
            XtAppAddTimeOut(control.app, 0, activateNow, nullptr);
            answer("activated");
        }
    } else if (word == "heap") {
#if defined(__SANITIZE_ADDRESS__)
        answer("heap %zu %zu %zu", __sanitizer_get_current_allocated_bytes(), __sanitizer_get_free_bytes(),
               __sanitizer_get_heap_size());
#elif defined(__GLIBC__)
        struct mallinfo2 mi = mallinfo2();
        answer("heap %zu %zu %zu", mi.uordblks + mi.hblkhd, mi.fordblks, mi.arena + mi.hblkhd);
#endif
    } else if (word == "set") {
        size_t blank = arg.find(' ');
        Widget w = itemOf(arg.substr(0, blank));
        std::string text = blank == std::string::npos ? "" : arg.substr(blank + 1);
        if (w && XmIsTextField(w))
            XmTextFieldSetString(w, (char *)text.c_str());
        else if (w && XmIsText(w))
            XmTextSetString(w, (char *)text.c_str());
        answer(w ? "set" : "gone");
    }
}

// Runs the queued commands one at a time, each once the program is idle,
// and says "end" after each once it is idle again.
Boolean runQueued(XtPointer)
{
    XSync(control.dpy, False);
    if (XtAppPending(control.app) || control.activating)
        return False;
    if (control.owesEnd) {
        answer("end");
        control.owesEnd = false;
    }
    if (control.queue.empty()) {
        control.work = 0;
        return True;
    }
    std::string line = control.queue.front();
    control.queue.pop_front();
    control.owesEnd = true;
    run(line);
    return False;
}

void readCommands(XtPointer, int *, XtInputId *)
{
    char buf[4096];
    ssize_t n;
    while ((n = read(control.fd, buf, sizeof buf)) > 0)
        control.pending.append(buf, (size_t)n);
    for (size_t nl; (nl = control.pending.find('\n')) != std::string::npos;) {
        control.queue.push_back(control.pending.substr(0, nl));
        control.pending.erase(0, nl + 1);
    }
    if (!control.queue.empty() && !control.work)
        control.work = XtAppAddWorkProc(control.app, runQueued, nullptr);
}

} // namespace

void XjtStartTestControl(XtAppContext app, Widget top, const char *name)
{
    const char *dir = getenv("TARVEL_TEST_CONTROL");
    if (!dir || !*dir || control.app)
        return;
    std::string base = std::string(dir) + "/" + name + "-" + std::to_string(getpid());
    std::string fifo = base + ".ctl";
    if (mkfifo(fifo.c_str(), 0600) != 0 && errno != EEXIST)
        return;
    // Opened for writing too, so that it never reads an end of file.
    int fd = open(fifo.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return;
    FILE *out = fopen((base + ".out").c_str(), "ae");
    if (!out) {
        close(fd);
        return;
    }
    control.app = app;
    control.dpy = XtDisplay(top);
    control.fd = fd;
    control.out = out;
    control.input = XtAppAddInput(app, fd, (XtPointer)XtInputReadMask, readCommands, nullptr);
    answer("ready");
}

void XjtStopTestControl(void)
{
    if (!control.app)
        return;
    XtRemoveInput(control.input);
    if (control.work)
        XtRemoveWorkProc(control.work);
    clearItems();
    if (control.wake != None)
        XDestroyWindow(control.dpy, control.wake);
    close(control.fd);
    fclose(control.out);
    control = Control{};
}
