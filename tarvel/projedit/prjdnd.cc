// Drag and drop in the project window: the tree and the desk as drag
// sources, the tree, the desk and the drop labels as drop sites, the
// feedback while a drag passes over them, and the tree's scrolling while
// a copy or link drag is outside it.
//
// A node crosses X only as a handle (pane window, drag token, node
// serial) that the drop site resolves among the nodes its own window
// shows; no value received is ever taken for an address.
#include <Xm/DragC.h>
#include <Xm/DragDrop.h>
#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "prjdlgutil.h"
#include "prjaddfiles.h"
#include "prjcreate.h"
#include "prjdnd.h"
#include "prjhooks.h"
#include "prjnodes.h"
#include "prjopen.h"
#include "prjview.h"
#include "prjwin.h"
#include "toolcnf.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_merge.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/icons.h"
#include "widgets/FileSD.h"

namespace {

// prjAtoms: 0 _PRJ_NODE, 1 _PRJ_XID, 2 _PRJ_TYPE, 3 _XJT_FILE_NAMES.
Atom &nodeAtom = prjAtoms[0];
// These are references, not copies, so they show whatever prjAtoms holds at the time of use, even
// if the atoms are filled in after this file's static initialization.
Atom &xidAtom = prjAtoms[1];
Atom &typeAtom = prjAtoms[2];
Atom &filesAtom = prjAtoms[3];

// The longest file-name list a drop takes.
constexpr unsigned long kMaxNamesLength = 1ul << 20;

// X carries 32-bit items, while Xlib passes them in longs that may be 64 bits wide and
// sign-extended. Cutting both sides to 32 bits makes -1 and 0xffffffff compare equal.
unsigned long low32(long value) { return static_cast<unsigned long>(value) & 0xfffffffful; }

// A random value, fixed for the life of the process, that every handle of
// its drags carries: a handle that another client made up, or one left
// over from an earlier run, does not carry it.
unsigned long dragToken()
{
    // Zero means "not made yet", so the loop goes on until the token is non-zero; a real token can
    // therefore not be mistaken for the initial state.
    static unsigned long token = 0;
    while (!token) {
        unsigned int random = 0;
        int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            if (read(fd, &random, sizeof random) != sizeof random)
                random = 0;
            close(fd);
        }
        // A failed open or a short read leaves zero, and the value is then mixed from the process
        // id and the time, so a drag still gets a token without the device.
        if (!random)
            random = unsigned(getpid()) * 2654435761u ^ unsigned(time(nullptr));
        token = random & 0xfffffffful;
    }
    return token;
}

Atom standardAtom(Widget w, const char *name) { return XInternAtom(XtDisplay(w), name, False); }

// What a drag's export targets offer.
struct Offers {
    bool xid = false, node = false, type = false, files = false;
};

// Reads only the list of targets the source announced; no data is transferred. It can thus be
// asked on each motion over a drop site as well as at the drop itself.
Offers PrjDragOffers(Widget dragContext)
{
    Offers offers;
    Atom *targets = nullptr;
    Cardinal count = 0;
    XtVaGetValues(dragContext, XmNexportTargets, &targets, XmNnumExportTargets, &count, nullptr);
    for (Cardinal i = 0; targets && i < count; i++) {
        offers.xid = offers.xid || targets[i] == xidAtom;
        offers.node = offers.node || targets[i] == nodeAtom;
        offers.type = offers.type || targets[i] == typeAtom;
        offers.files = offers.files || targets[i] == filesAtom;
    }
    return offers;
}

bool isTree(Widget w) { return w && XtIsSubclass(w, xmPrjTreeWidgetClass); }
bool isDesk(Widget w) { return w && XtIsSubclass(w, xmPrjDeskWidgetClass); }

bool isPhysical(NodeItem *n)
{
    return n && n->kind == PRJ_NODE_FOLDER && (n->folderKind == 'E' || n->folderKind == 'D');
}
// A folder may be neither virtual nor physical, such as one of kind 'M', and a file or macro node
// is neither too. Testing !isVirtual is therefore not the same as testing isPhysical.
bool isVirtual(NodeItem *n) { return n && n->kind == PRJ_NODE_FOLDER && n->folderKind == 0; }

// The window of a drop site: the views carry it, the drop labels are
// found through their shell.
ProjectWindow *windowOfSite(Widget w)
{
    if (ProjectWindow *window = PrjWindowOfWidget(w))
        return window;
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    return shell ? PrjWindowOfShell(shell) : nullptr;
}

// The realized test comes first because an unrealized widget has no window, and a window id of 0
// in a drop would otherwise match it.
bool realizedWindow(Widget w, Window window) { return w && XtIsRealized(w) && XtWindow(w) == window; }

// The node of serial SERIAL among the items of the window's tree.
NodeItem *treeNodeOfSerial(ProjectWindow *window, unsigned long serial)
{
    struct Look {
        unsigned long serial;
        NodeItem *found;
    } look{serial, nullptr};
    XmPrjTreeTourTree(
        window->w.tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *l = static_cast<Look *>(closure);
            NodeItem *n = PrjNodeOfItem(item);
            // The node counts only when its self field points to itself. Serials are compared in
            // their low 32 bits, since a handle carries no more than these.
            if (n && n->self == n && low32(n->serial) == l->serial)
                l->found = n;
            return l->found != nullptr;
        },
        &look);
    return look.found;
}

// The node of serial SERIAL among the window's desk items.
NodeItem *deskNodeOfSerial(ProjectWindow *window, unsigned long serial)
{
    // The desk's item array is fetched for this search and freed below; the nodes that the items
    // point to are not owned here.
    l_node **items = nullptr;
    int count = XmPrjDeskGetIdList(window->w.desk, &items);
    NodeItem *found = nullptr;
    for (int i = 0; i < count && !found; i++) {
        auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
        if (n && n->self == n && low32(n->serial) == serial)
            found = n;
    }
    XtFree(reinterpret_cast<char *>(items));
    return found;
}

std::string stablePath(NodeItem *n)
{
    char buffer[PRJ_PATH_MAX];
    return PrjNodeStablePath(buffer, n);
}

// Prefers the working copy and falls back to the stable path when the node has no working path.
// The result may still be empty when neither exists.
std::string workingOrStablePath(NodeItem *n)
{
    char buffer[PRJ_PATH_MAX];
    std::string working = PrjNodeWorkingPath(buffer, n);
    return working.empty() ? stablePath(n) : working;
}

// The walk starts at the parent, so a node is not its own ancestor. Callers that must exclude the
// node itself compare it separately.
bool isAncestor(NodeItem *ancestor, NodeItem *node)
{
    for (NodeItem *p = PrjNodeGetParent(node); p; p = PrjNodeGetParent(p))
        if (p == ancestor)
            return true;
    return false;
}

// The selected nodes of TREE in the order the tree shows them, each once.
std::vector<NodeItem *> selectedTreeNodes(Widget tree)
{
    std::vector<NodeItem *> nodes;
    t_node **items = nullptr;
    int count = XmPrjTreeGetSelectedIdList(tree, &items);
    // One node can stand behind several selected items; the find keeps its first appearance, so a
    // drop does not handle it twice.
    for (int i = 0; i < count; i++)
        if (NodeItem *n = PrjNodeOfItem(items[i]))
            if (std::find(nodes.begin(), nodes.end(), n) == nodes.end())
                nodes.push_back(n);
    XtFree(reinterpret_cast<char *>(items));
    struct Order {
        std::map<NodeItem *, int> rank;
        int next;
    } order{{}, 0};
    // The tour numbers the nodes as it meets them, and emplace keeps the first number of a node
    // that appears again. The sort by these numbers makes the result independent of the order in
    // which the user picked the items.
    XmPrjTreeTourTree(
        tree,
        [](t_node *item, XtPointer, XtPointer closure) -> Boolean {
            auto *o = static_cast<Order *>(closure);
            if (NodeItem *n = PrjNodeOfItem(item))
                o->rank.emplace(n, o->next++);
            return False;
        },
        &order);
    std::stable_sort(nodes.begin(), nodes.end(),
                     [&order](NodeItem *a, NodeItem *b) { return order.rank[a] < order.rank[b]; });
    return nodes;
}

// The nodes of the desk's selected items.
std::vector<NodeItem *> selectedDeskNodes(Widget desk)
{
    // Unlike the tree's list, this one is not sorted: it keeps the order in which the desk returns
    // its selected items, with repeated nodes left out.
    std::vector<NodeItem *> nodes;
    l_node **items = nullptr;
    int count = XmPrjDeskGetSelectedItems(desk, &items);
    for (int i = 0; i < count; i++) {
        auto *n = static_cast<NodeItem *>(XmPrjDeskGetClientDataFromItem(items[i]));
        if (n && n->self == n && std::find(nodes.begin(), nodes.end(), n) == nodes.end())
            nodes.push_back(n);
    }
    XtFree(reinterpret_cast<char *>(items));
    return nodes;
}

void showMessage(ProjectWindow *window, const char *title, int icon, const std::string &text)
{
    prjConditProc(PrjDialogParent(window), title, icon, text.c_str());
}

// ---- drag sources ----------------------------------------------------------

// What a drag of the tree or the desk carries: the node by its handle.
struct DragRecord {
    ProjectWindow *window;
    Widget source;      // the tree (or clone) or desk the drag started in
    Window paneWindow;  // the window's tree or desk: _PRJ_XID
    // The handle is kept in place of a node pointer because the node may go away while the drag is
    // under way. draggedNode looks it up anew for each conversion.
    long handle[3];
    bool desk;
};

// The window record is checked before its fields are used, since the window may have closed during
// the drag. A null result makes convertDrag refuse the request.
NodeItem *draggedNode(DragRecord *r)
{
    return PrjCheckWindowRecord(r->window, False) ? PrjResolveNodeHandle(r->window, r->paneWindow, r->handle, 3)
                                                  : nullptr;
}

// Answers a conversion with a copy of TEXT (format 8, type the target).
Boolean textValue(const std::string &text, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                  int *format)
{
    // The copy holds the closing NUL, but the length reported leaves it out. It comes from
    // XtMalloc because the Intrinsics release a converted value with XtFree when no done procedure
    // is given.
    char *copy = XtMalloc(Cardinal(text.size() + 1));
    memcpy(copy, text.c_str(), text.size() + 1);
    *value = copy;
    *length = text.size();
    *format = 8;
    *type = *target;
    return True;
}

Boolean longsValue(const long *items, unsigned long count, Atom valueType, Atom *type, XtPointer *value,
                   unsigned long *length, int *format)
{
    // Items of format 32 are handed to Xlib as an array of longs whatever the width of a long, and
    // the length counts items, not bytes. An array of 32-bit integers would be misread where a
    // long has 64 bits.
    auto *copy = reinterpret_cast<long *>(XtMalloc(Cardinal(count * sizeof(long))));
    std::copy(items, items + count, copy);
    *value = copy;
    *length = count;
    *format = 32;
    *type = valueType;
    return True;
}

// The MOVE of a tree drag: the dragged node leaves the project, with the
// delete command's questions saying "Move".
struct MoveWork {
    // The handle is copied out of the drag record, because the work runs later and the record is
    // deleted with the drag context.
    ProjectWindow *window;
    Window pane;
    long handle[3];
};

void moveWork(const MoveWork *work)
{
    if (!PrjCheckWindowRecord(work->window, False))
        return;
    NodeItem *node = PrjResolveNodeHandle(work->window, work->pane, work->handle, 3);
    if (!node)
        return;
    // The flag is up only while the delete command runs. That command asks questions, during which
    // the window may close, so the record is checked again before the flag is cleared.
    work->window->movingNodes = 1;
    PrjDeleteCommand(work->window, node);
    if (PrjCheckWindowRecord(work->window, False))
        work->window->movingNodes = 0;
}

// Answers one target per call. It returns False, which refuses the target, for a selection other
// than the drop's, for a window or node that is gone, and for targets not handled below. Where it
// returns True, the value is newly allocated.
Boolean convertDrag(Widget dragContext, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                    unsigned long *length, int *format)
{
    DragRecord *r = nullptr;
    XtVaGetValues(dragContext, XmNclientData, &r, nullptr);
    if (!r || *selection != standardAtom(dragContext, "_MOTIF_DROP"))
        return False;
    NodeItem *node = draggedNode(r);
    if (!node)
        return False;
    ProjectWindow *window = r->window;
    Atom fileName = standardAtom(dragContext, "FILE_NAME"), compound = standardAtom(dragContext, "COMPOUND_TEXT");
    if (*target == xidAtom) {
        long xid = long(r->paneWindow);
        return longsValue(&xid, 1, *target, type, value, length, format);
    }
    if (*target == nodeAtom)
        return longsValue(r->handle, 3, *target, type, value, length, format);
    // Desk drags alone answer this target. The value 2 is what dropWork compares with before it
    // takes a node off the desk's reservation.
    if (*target == typeAtom && r->desk) {
        long kind = 2;
        return longsValue(&kind, 1, *target, type, value, length, format);
    }
    if (*target == fileName || *target == compound) {
        std::string path = r->desk ? workingOrStablePath(node) : stablePath(node);
        // A node without a path cannot answer FILE_NAME, but as COMPOUND_TEXT it still gives its
        // macro name or label.
        if (path.empty()) {
            if (*target == fileName)
                return False;
            const char *name = node->kind == PRJ_NODE_MACRO ? node->macroName : node->label;
            if (!name)
                return False;
            path = name;
        }
        return textValue(path, target, type, value, length, format);
    }
    if (*target == filesAtom) {
        std::vector<NodeItem *> nodes = r->desk ? selectedDeskNodes(window->w.desk) : selectedTreeNodes(r->source);
        // With fewer than two items selected, the dragged node stands alone, so that dragging an
        // unselected item does not carry some other item along.
        if (nodes.size() < 2)
            nodes.assign(1, node);
        std::string joined;
        for (NodeItem *n : nodes) {
            // Nodes that are not files, or have no stable path, are skipped. Two files give
            // "/p/a.c|/p/b.c", which splitNames takes apart on the receiving side; if no file is
            // left the target is refused.
            if (n->kind != PRJ_NODE_FILE || stablePath(n).empty())
                continue;
            std::string path = r->desk ? workingOrStablePath(n) : stablePath(n);
            joined += (joined.empty() ? "" : "|") + path;
        }
        if (joined.empty())
            return False;
        return textValue(joined, target, type, value, length, format);
    }
    Atom nullType = standardAtom(dragContext, "NULL");
    bool move = !r->desk && *target == standardAtom(dragContext, "MOVE");
    // Both targets ask for an effect, not data, and are answered with an empty value of type NULL.
    // DELETE changes nothing here. MOVE puts its work off with PrjWindowLater, so the delete
    // command's questions do not hold up this conversion.
    if (*target == standardAtom(dragContext, "DELETE") || move) {
        if (move) {
            MoveWork work{window, r->paneWindow, {r->handle[0], r->handle[1], r->handle[2]}};
            PrjWindowLater(window, 0, [work] { moveWork(&work); });
        }
        *value = XtMalloc(1);
        *length = 0;
        *format = 8;
        *type = nullType;
        return True;
    }
    if (*target == standardAtom(dragContext, "TARGETS")) {
        std::vector<const char *> names = {"DELETE", "TARGETS", "MULTIPLE", "TIMESTAMP", "FILE_NAME", "COMPOUND_TEXT"};
        if (!r->desk) {
            names.push_back("MOVE");
            names.push_back("_XJT_FILE_NAMES");
        }
        std::vector<long> atoms = {long(xidAtom), long(nodeAtom)};
        if (r->desk)
            atoms.push_back(long(typeAtom));
        for (const char *n : names)
            atoms.push_back(long(standardAtom(dragContext, n)));
        return longsValue(atoms.data(), atoms.size(), XA_ATOM, type, value, length, format);
    }
    return False;
}

void freeDragRecord(Widget, XtPointer closure, XtPointer) { delete static_cast<DragRecord *>(closure); }

// Registered for tree drags only. It ends a scroll still running from the last time the pointer
// left the tree, and clears the highlight if the window and the source widget are still there.
void PrjDragDone(Widget, XtPointer closure, XtPointer)
{
    auto *r = static_cast<DragRecord *>(closure);
    PrjStopAutoScroll();
    if (PrjCheckWindowRecord(r->window, False) && r->source && !r->source->core.being_destroyed)
        XmPrjTreeUnhighlight(r->source);
}

// The drag icon widget of ICON, made once per icon and kept: the icons
// live as long as the process.
Widget PrjDragIcon(Widget w, XjtIcon *icon)
{
    static std::map<XjtIcon *, Widget> made;
    if (!icon)
        return nullptr;
    // The reference points into the map, so the new widget is stored by assigning to it. If no
    // widget was made, the entry stays null and the next call tries again.
    Widget &widget = made[icon];
    if (!widget)
        widget = XjtCreateDragIconWidget(w, icon);
    return widget;
}

void startDrag(Widget w, XEvent *event, ProjectWindow *window, NodeItem *node, bool desk, int selected)
{
    // W may be a clone of the tree, but the handle names the window's main tree or desk, because
    // PrjResolveNodeHandle accepts no other pane.
    Widget pane = desk ? window->w.desk : window->w.tree;
    if (!event || !pane || !XtIsRealized(pane))
        return;
    auto *r = new DragRecord{window, w, XtWindow(pane), {}, desk};
    PrjNodeHandle(node, r->paneWindow, r->handle);
    // The type target is added for desk drags alone. PrjTreeDragUnder relies on this: node, window
    // and type offered together mean a node from the desk.
    std::vector<Atom> targets = {xidAtom};
    if (desk)
        targets.push_back(typeAtom);
    targets.push_back(nodeAtom);
    targets.push_back(filesAtom);
    targets.push_back(standardAtom(w, "FILE_NAME"));
    targets.push_back(standardAtom(w, "COMPOUND_TEXT"));
    // Several selected items: the configuration's icon for them; else the
    // node's own (its file type's large icon, or the folder's or macro's).
    Widget icon = selected >= 2 && appConfig ? PrjDragIcon(w, appConfig->dragIcon) : nullptr;
    if (!icon)
        icon = PrjDragIcon(w, PrjNodeIcon(node, 0));
    Screen *screen = XtScreen(w);
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNexportTargets, targets.data()), n++;
    XtSetArg(args[n], XmNnumExportTargets, Cardinal(targets.size())), n++;
    XtSetArg(args[n], XmNdragOperations, XmDROP_MOVE | XmDROP_COPY | XmDROP_LINK), n++;
    XtSetArg(args[n], XmNconvertProc, convertDrag), n++;
    XtSetArg(args[n], XmNclientData, r), n++;
    XtSetArg(args[n], XmNcursorForeground, BlackPixelOfScreen(screen)), n++;
    XtSetArg(args[n], XmNcursorBackground, WhitePixelOfScreen(screen)), n++;
    if (icon)
        XtSetArg(args[n], XmNsourcePixmapIcon, icon), n++;
    Widget dragContext = XmDragStart(w, event, args, n);
    // If the drag does not start, no context exists to own the record, so it is deleted here.
    // Otherwise the context's destroy callback deletes it, after the last conversion has used it.
    if (!dragContext) {
        delete r;
        return;
    }
    XtAddCallback(dragContext, XmNdestroyCallback, freeDragRecord, r);
    if (!desk)
        XtAddCallback(dragContext, XmNdragDropFinishCallback, PrjDragDone, r);
}

// ---- drop-site feedback and auto-scroll --------------------------------

struct AutoScroll {
    // The one auto-scroll of the program. A null tree means that none is running, which is what
    // PrjAutoScrolling reports; timer is 0 while no timeout is pending.
    Widget tree = nullptr;
    unsigned long repeat = 0;
    XtIntervalId timer = 0;
} autoScroll;

// Kept from the last motion over a tree, because the decision to scroll is taken when the pointer
// leaves, and that branch chooses no operation of its own.
unsigned char lastTreeOperation = XmDROP_NOOP;

// When several operations are possible, move goes before copy and copy before link: a set of copy
// and link gives copy. An empty set gives XmDROP_NOOP, which the callers show as an invalid site.
unsigned char chooseOperation(unsigned char operations)
{
    for (unsigned char op : {XmDROP_MOVE, XmDROP_COPY, XmDROP_LINK})
        if (operations & op)
            return op;
    return XmDROP_NOOP;
}

void autoScrollTick(XtPointer, XtIntervalId *)
{
    // An Xt timeout fires once, so its id is already spent here. It is cleared before a path below
    // can reach PrjStopAutoScroll, which would otherwise try to remove it.
    autoScroll.timer = 0;
    Widget tree = autoScroll.tree;
    if (!tree || tree->core.being_destroyed || !XtIsRealized(tree)) {
        PrjStopAutoScroll();
        return;
    }
    Display *dpy = XtDisplay(tree);
    XWindowAttributes attributes;
    Window root, child;
    int rx, ry, x, y;
    unsigned mask;
    // XQueryPointer also returns False when the pointer is on another screen; the coordinates then
    // mean nothing for this window and the scroll ends.
    if (!XGetWindowAttributes(dpy, XtWindow(tree), &attributes) ||
        !XQueryPointer(dpy, XtWindow(tree), &root, &child, &rx, &ry, &x, &y, &mask)) {
        PrjStopAutoScroll();
        return;
    }
    // In a tree 400 pixels wide, a pointer at x = 410 gives 8 and one at x = -5 gives 4. The
    // horizontal test goes first, so a pointer beyond a corner scrolls sideways. Zero means that
    // the pointer is back inside.
    int direction = x >= attributes.width ? 8 : x < 0 ? 4 : y >= attributes.height ? 2 : y < 0 ? 1 : 0;
    if (!direction) {
        PrjStopAutoScroll();
        return;
    }
    int x0 = 0, top0 = 0, x1 = 0, top1 = 0;
    XmPrjTreeGetOrigins(tree, &x0, &top0);
    XmPrjTreeScroll(tree, direction);
    XmPrjTreeGetOrigins(tree, &x1, &top1);
    // Equal origins before and after the call show that the tree could not move further. The timer
    // was cleared at the top, so dropping the tree is enough to end the scroll.
    if (x0 == x1 && top0 == top1) {
        autoScroll.tree = nullptr; // nothing more to scroll
        return;
    }
    // The server works through the drawing of this step before the next one is timed, so steps do
    // not pile up on a slow display.
    XSync(dpy, False);
    autoScroll.timer = XtAppAddTimeOut(XtWidgetToApplicationContext(tree), autoScroll.repeat, autoScrollTick, nullptr);
}

void swapLabelShadows(Widget label, bool pressed)
{
    Widget parent = XtParent(label);
    Pixel top = 0, bottom = 0;
    // The colours are read from the parent, not from the label, so the result depends only on
    // PRESSED. Calling it twice with the same value does not swap them back.
    XtVaGetValues(parent, XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom, nullptr);
    XtVaSetValues(label, XmNtopShadowColor, pressed ? bottom : top, XmNbottomShadowColor, pressed ? top : bottom,
                  nullptr);
}

// Serves the desk and the drop labels alike, which differ only in how the feedback is drawn. The
// status is worked out again on each message other than leave, but the highlight is drawn on entry
// alone.
void PrjDeskDragUnder(Widget w, XmDragProcCallbackStruct *cb)
{
    bool label = !isDesk(w);
    if (cb->reason == XmCR_DROP_SITE_LEAVE_MESSAGE) {
        if (label)
            swapLabelShadows(w, false);
        else
            XmPrjDeskShadowUnhighlight(w);
        return;
    }
    Offers offers = PrjDragOffers(cb->dragContext);
    cb->operation = chooseOperation(cb->operations);
    // A drop is possible with a complete node handle, for which both the window and the node
    // target are needed, or with a list of files.
    bool valid = cb->operation != XmDROP_NOOP && ((offers.xid && offers.node) || offers.files);
    cb->dropSiteStatus = valid ? XmVALID_DROP_SITE : XmINVALID_DROP_SITE;
    if (cb->reason == XmCR_DROP_SITE_ENTER_MESSAGE && valid) {
        if (label)
            swapLabelShadows(w, true);
        else
            XmPrjDeskShadowHighlight(w);
    }
}

void PrjTreeDragUnder(Widget w, XmDragProcCallbackStruct *cb)
{
    if (cb->reason == XmCR_DROP_SITE_LEAVE_MESSAGE) {
        XmPrjTreeUnhighlight(w);
        XmPrjTreeShadowUnhighlight(w);
        // A drag that leaves with copy or link keeps the tree scrolling towards the pointer; one
        // that leaves with move does not. Entering again stops the scroll.
        if (lastTreeOperation == XmDROP_COPY || lastTreeOperation == XmDROP_LINK)
            PrjStartAutoScroll(w);
        return;
    }
    if (cb->reason == XmCR_DROP_SITE_ENTER_MESSAGE)
        PrjStopAutoScroll();
    t_node *item = XmPrjTreeWhichNode(62, cb->x, cb->y, w);
    // Over an item the operation is chosen anew from the possible ones; over empty space the one
    // that came with the message stays.
    if (item)
        cb->operation = chooseOperation(cb->operations);
    lastTreeOperation = cb->operation;
    Offers offers = PrjDragOffers(cb->dragContext);
    // Empty space takes whatever is offered at this stage, while an item needs a node handle or
    // files. What a drop on empty space really does is settled later in dropWork.
    bool valid = cb->operation != XmDROP_NOOP && (!item || (offers.xid && offers.node) || offers.files);
    cb->dropSiteStatus = valid ? XmVALID_DROP_SITE : XmINVALID_DROP_SITE;
    // A node from the desk frames the whole tree, since the item below the pointer does not matter
    // for it. For other valid drags the item itself is highlighted, and in the remaining cases
    // both marks are removed.
    if (valid && offers.xid && offers.node && offers.type) {
        XmPrjTreeShadowHighlight(w);
    } else if (valid && item && (offers.xid || offers.files)) {
        XmPrjTreeShadowUnhighlight(w);
        XmPrjTreeHighlight(w, item);
    } else {
        XmPrjTreeShadowUnhighlight(w);
        XmPrjTreeUnhighlight(w);
    }
}

void PrjDragProc(Widget w, XtPointer, XtPointer call)
{
    auto *cb = static_cast<XmDragProcCallbackStruct *>(call);
    // The feedback is drawn by the functions below, so the toolkit's own drag-under animation is
    // turned off, in line with the XmDRAG_UNDER_NONE style set at registration.
    cb->animate = False;
    if (isTree(w))
        PrjTreeDragUnder(w, cb);
    else
        PrjDeskDragUnder(w, cb);
}

// ---- drops ---------------------------------------------------------------

struct DropRecord;
// One requested value: the record and the target asked for.
struct Slot {
    DropRecord *record;
    Atom target;
};

// What a drop delivered, checked for type, format and length.
struct DropRecord {
    ProjectWindow *window = nullptr;
    Widget site = nullptr;
    int operation = 0;
    Position x = 0, y = 0;
    Widget sourceWidget = nullptr; // the drag's, when it started in this program
    // These flags tell a value that arrived from a field still at its start value. With bad set,
    // dropWork does nothing at all, even if other values arrived in order.
    bool haveXid = false, haveHandle = false, bad = false;
    Window sourceWindow = 0;
    long handle[3] = {0, 0, 0};
    long sourceType = 0;
    std::vector<std::string> paths;
    // The slots are the closures of the transfers and lie inside the record, so they live as long
    // as it does and the record must not be moved or copied. Four is enough: PrjDropProc asks for
    // at most the window, type, node and file targets.
    Slot slots[4];
    int pending = 0; // values still to come
};

void dropWork(DropRecord *r);

// Splits a bar-separated list of paths; empty names and names holding a
// NUL are left out.
std::vector<std::string> splitNames(const char *text, unsigned long length)
{
    std::vector<std::string> paths;
    // The string is built from the given length, so the value needs no closing NUL. "a||b" gives
    // "a" and "b", and a bar at the end adds no name.
    std::string all(text, length);
    size_t from = 0;
    while (from <= all.size()) {
        size_t bar = all.find('|', from);
        std::string path = all.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        if (!path.empty() && path.find('\0') == std::string::npos)
            paths.push_back(path);
        if (bar == std::string::npos)
            break;
        from = bar + 1;
    }
    return paths;
}

// Called once for each value asked for. It checks the value, stores it in the record and counts
// down; the work itself starts after the last value, so dropWork sees the drop as a whole.
void dropTransfer(Widget transfer, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length,
                  int *format)
{
    auto *slot = static_cast<Slot *>(closure);
    DropRecord *r = slot->record;
    bool ok = value && type && length && format && *type == slot->target;
    if (ok && slot->target == filesAtom) {
        ok = *format == 8 && *length > 0 && *length <= kMaxNamesLength;
        if (ok)
            r->paths = splitNames(static_cast<char *>(value), *length);
    } else if (ok) {
        // The handle has three items, the window and type targets one. The length must match
        // exactly before an item is read, since the data comes from another client.
        unsigned long want = slot->target == nodeAtom ? 3 : 1;
        ok = *format == 32 && *length == want;
        const long *items = ok ? static_cast<long *>(value) : nullptr;
        if (ok && slot->target == xidAtom) {
            r->sourceWindow = Window(low32(items[0]));
            r->haveXid = true;
        } else if (ok && slot->target == nodeAtom) {
            std::copy(items, items + 3, r->handle);
            r->haveHandle = true;
        } else if (ok) {
            r->sourceType = long(low32(items[0]));
        }
    }
    // A missing type value is tolerated: sourceType stays 0 and the drop is then not treated as
    // coming from the desk. A fault in another value fails the drop as a whole.
    if (!ok && slot->target != typeAtom) {
        r->bad = true;
        XtVaSetValues(transfer, XmNtransferStatus, XmTRANSFER_FAILURE, nullptr);
    }
    // The receiver of a selection value owns it, so it is freed here whether or not it was
    // accepted. Paths and numbers have been copied into the record by then.
    XtFree(static_cast<char *>(value));
    // The closure must be copyable, hence the shared pointer: the record is deleted together with
    // the last copy of the closure.
    if (--r->pending == 0)
        PrjWindowLater(r->window, 0, [record = std::shared_ptr<DropRecord>(r)] { dropWork(record.get()); });
}

char **pathArray(const std::vector<std::string> &paths, int *count)
{
    // One entry more than needed is allocated and zeroed, so the list also ends with a null
    // pointer and is not empty for zero paths.
    auto **list = reinterpret_cast<char **>(XtCalloc(Cardinal(paths.size() + 1), sizeof(char *)));
    for (size_t i = 0; i < paths.size(); i++)
        list[i] = XtNewString(paths[i].c_str());
    *count = int(paths.size());
    return list;
}

void freePathArray(char **list, int count)
{
    for (int i = 0; list && i < count; i++)
        XtFree(list[i]);
    XtFree(reinterpret_cast<char *>(list));
}

// Moves, copies or links the dragged node (with the rest of the selection
// of the tree it came from) onto TARGET.
void treeDropWork(ProjectWindow *window, Widget sourceTree, int operation, NodeItem *target, NodeItem *dragged)
{
    if (!target || target == dragged)
        return;
    PrjSetStatusText("Updating dependency tree changes ...\n", window);
    PrjBusyOn(window);
    // The selection is that of the tree the drag began in, which may be a clone with a selection
    // of its own. If the source is not a tree, the window's main tree is used.
    std::vector<NodeItem *> nodes = selectedTreeNodes(isTree(sourceTree) ? sourceTree : window->w.tree);
    if (nodes.size() < 2)
        nodes.assign(1, dragged);
    // Moving a node takes its subtree along. With a target and one of its sources both selected,
    // only the target is kept; otherwise the source would be moved a second time on its own.
    if (operation == PRJ_DROP_MOVE_INTO) {
        std::vector<NodeItem *> outer;
        for (NodeItem *n : nodes)
            if (std::none_of(nodes.begin(), nodes.end(), [n](NodeItem *a) { return isAncestor(a, n); }))
                outer.push_back(n);
        nodes = outer;
    }
    bool changed = false;
    // Onto a virtual folder (or a target in one), physical nodes come as
    // their files.
    NodeItem *enclosing = target->kind == PRJ_NODE_FOLDER ? target : PrjNodeGetFolder(target);
    // A virtual folder takes physical nodes through the add-files path instead of as tree nodes.
    // Unreadable or pathless ones are left out, and nodes that are not physical go on to
    // PrjDropNodeOnNode. The root node is exempt from this split.
    if (isVirtual(enclosing) && target != window->rootNode) {
        std::vector<std::string> paths;
        std::vector<NodeItem *> rest;
        for (NodeItem *n : nodes) {
            if (isPhysical(n) || isPhysical(PrjNodeGetFolder(n))) {
                std::string path = isPhysical(n) && n->path ? n->path : stablePath(n);
                if (!path.empty() && access(path.c_str(), R_OK) == 0)
                    paths.push_back(path);
            } else {
                rest.push_back(n);
            }
        }
        nodes = rest;
        if (!paths.empty()) {
            int count = 0;
            char **list = pathArray(paths, &count);
            changed = PrjAddDroppedFiles(target, list, count, operation);
            freePathArray(list, count);
        }
    }
    // The dialogs of the first part may have closed the window, so it is checked again. The call
    // stands left of the "||" so that it runs even when changed is already true.
    if (!nodes.empty() && PrjCheckWindowRecord(window, False))
        changed = PrjDropNodeOnNode(operation, target, nodes.data(), int(nodes.size())) || changed;
    if (!PrjCheckWindowRecord(window, False))
        return;
    // PrjDropNodeOnNode queues the old places of moved nodes. The queue is emptied first so that
    // the include update and the flush of the model see the state after the move.
    PrjFlushDeleteQueue(window);
    if (changed || (window->state & PRJ_CHANGED)) {
        if (window->model) {
            PdbUpdateIncludes(window->model);
            PdbFlushChanges(window->model);
        }
        window->state |= PRJ_CHANGED;
    }
    // PrjDropNodeOnNode may return with the tree set not editable, also after an error. This is
    // where it is made editable again.
    if (window->w.tree && !window->w.tree->core.being_destroyed)
        XmPrjTreeSetEditable(window->w.tree, True);
    PrjBusyOff(window);
    PrjShowCurrentNodeInfo(window);
}

void refuseFilesOfOtherPrograms(ProjectWindow *window)
{
    showMessage(window, "Warning", XJT_CONDIT_WARNING,
                "Files from another program can't be dropped on a drop site.\n"
                "Drop them on the tree or on the desk.");
}

// The work after the transfer has finished (from a timer: the loops of
// modal dialogs run no work procedures).
void dropWork(DropRecord *r)
{
    ProjectWindow *window = r->window;
    // Time has passed since the drop, so the window and the site are checked before the record's
    // values are used.
    if (r->bad || !PrjCheckWindowRecord(window, False) || r->site->core.being_destroyed)
        return;
    Widget desk = window->w.desk, tree = window->w.tree;
    // The window id sent by the source is compared with this window's own panes. An id of some
    // other window leaves both flags false, and a handle that came with it is then refused below.
    bool fromDesk = r->haveXid && realizedWindow(desk, r->sourceWindow);
    bool fromTree = r->haveXid && realizedWindow(tree, r->sourceWindow);
    NodeItem *node = nullptr;
    if (r->haveHandle) {
        // Only a handle of this window's own tree or desk names a node;
        // any other value fails the drop.
        node = fromDesk || fromTree ? PrjResolveNodeHandle(window, r->sourceWindow, r->handle, 3) : nullptr;
        if (!node)
            return;
    }
    // A drop label is recognized by its widget name: PrjDropLabelOperation gives a value of 0 or
    // more for a label's name. The desk and the tree are told apart by the widget itself.
    const char *name = XtName(r->site);
    int count = 0;
    if (PrjDropLabelOperation(name) >= 0) {
        if (node) {
            PrjDropOnLabel(window, name, fromDesk ? desk : tree, node);
        } else if (!r->paths.empty()) {
            // Files act through the disk view they come from.
            Widget disk = r->sourceWidget ? XmFindFileSelectionDeskByChild(r->sourceWidget) : nullptr;
            if (!disk) {
                refuseFilesOfOtherPrograms(window);
                return;
            }
            for (const std::string &path : r->paths) {
                // PrjDropOnLabel works on nodes, so each path is wrapped in a transient node that
                // is freed straight after the call. The action may close the window, which ends
                // the loop.
                NodeItem *entry = PrjNewNodeItem(window, PRJ_NODE_TRANSIENT, 0);
                entry->path = XtNewString(path.c_str());
                PrjDropOnLabel(window, name, disk, entry);
                PrjFreeNode(entry);
                if (!PrjCheckWindowRecord(window, False))
                    break;
            }
        }
    } else if (r->site == desk) {
        // A node dragged from the tree onto the desk is reserved, and plain files go to the desk's
        // own file handling. A desk node dropped back on its desk matches neither case and changes
        // nothing.
        if (node && fromTree) {
            PrjReserveSelection(node);
        } else if (!node && !r->paths.empty()) {
            char **list = pathArray(r->paths, &count);
            PrjDropFilesOnDesk(window, nullptr, &list, &count);
            freePathArray(list, count);
        }
    } else if (isTree(r->site)) {
        // The target may be null when the drop fell beside the items. Taking a desk node back
        // needs no target; treeDropWork returns at once without one, and files are ignored.
        NodeItem *target = PrjNodeOfItem(XmPrjTreeWhichNode(62, r->x, r->y, r->site));
        if (node && fromDesk && r->sourceType == 2) {
            PrjUnreserveDropped(node);
        } else if (node && fromTree) {
            treeDropWork(window, r->sourceWidget, r->operation, target, node);
        } else if (!node && target && !r->paths.empty()) {
            char **list = pathArray(r->paths, &count);
            PrjAddDroppedFiles(target, list, count, r->operation);
            freePathArray(list, count);
        }
    }
}

// In Motif a drop procedure must start a transfer even to refuse a drop. Zero transfers with the
// failure status ends the drag and tells the source that it failed.
void refuseDrop(XmDropProcCallbackStruct *drop)
{
    Arg args[2];
    XtSetArg(args[0], XmNtransferStatus, XmTRANSFER_FAILURE);
    XtSetArg(args[1], XmNnumDropTransfers, 0);
    XmDropTransferStart(drop->dragContext, args, 2);
}

// Whether the drag came from the window's tree family.
bool fromTreeFamily(ProjectWindow *window, Widget source)
{
    if (!isTree(source) || !window->w.tree)
        return false;
    // A clone names the main tree in its XmNmother resource, so a drag from a clone counts as one
    // from this window's tree.
    Widget mother = nullptr;
    XtVaGetValues(source, XmNmother, &mother, nullptr);
    return source == window->w.tree || mother == window->w.tree;
}

} // namespace

void PrjNodeHandle(NodeItem *node, Window pane, long handle[3])
{
    // The three items are the pane's window, the process token and the node's serial. A null node
    // gets the serial 0xffffffff.
    handle[0] = long(low32(long(pane)));
    handle[1] = long(dragToken());
    handle[2] = long(low32(node ? node->serial : -1));
}

// Accepts a handle only if it has three items, names PANE, carries this process's token, and PANE
// is the tree or desk of WINDOW. The serial is then searched among the nodes that pane shows, so a
// node deleted during the drag gives null.
NodeItem *PrjResolveNodeHandle(ProjectWindow *window, Window pane, const long *handle, unsigned long count)
{
    if (!handle || count != 3 || !PrjCheckWindowRecord(window, False))
        return nullptr;
    if (low32(handle[0]) != low32(long(pane)) || low32(handle[1]) != dragToken())
        return nullptr;
    unsigned long serial = low32(handle[2]);
    if (realizedWindow(window->w.tree, pane))
        return treeNodeOfSerial(window, serial);
    if (realizedWindow(window->w.desk, pane))
        return deskNodeOfSerial(window, serial);
    return nullptr;
}

void PrjTreeStartDrag(Widget w, XtPointer closure, XtPointer call)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    auto *cbs = static_cast<XmPrjTreeCallbackStruct *>(call);
    if (!cbs || !PrjCheckWindowRecord(window, False))
        return;
    NodeItem *node = PrjNodeOfItem(cbs->item);
    // The root node stands for the project itself and cannot be dragged.
    if (!node || node == window->rootNode)
        return;
    startDrag(w, cbs->event, window, node, false, int(XmPrjTreeGetSelectedItemCount(w)));
}

void PrjDeskStartDrag(Widget w, XtPointer closure, XtPointer call)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    auto *cbs = static_cast<XmPrjDeskCallbackStruct *>(call);
    if (!cbs || !PrjCheckWindowRecord(window, False))
        return;
    auto *node = static_cast<NodeItem *>(cbs->clientData);
    if (!node || node->self != node)
        return;
    startDrag(w, cbs->event, window, node, true, XmPrjDeskGetSelectedItemCount(w));
}

// Decides whether a drop is taken and which values to ask for. It does no work on the project: the
// values arrive in dropTransfer, and dropWork acts on them after the last one.
void PrjDropProc(Widget w, XtPointer, XtPointer call)
{
    auto *drop = static_cast<XmDropProcCallbackStruct *>(call);
    ProjectWindow *window = windowOfSite(w);
    Offers offers = PrjDragOffers(drop->dragContext);
    bool nodes = offers.xid && offers.node;
    if (!window || !(nodes || offers.files)) {
        refuseDrop(drop);
        return;
    }
    // For a help request the help is shown and the drop itself is refused, so no data is
    // transferred.
    if (drop->dropAction == XmDROP_HELP) {
        XjtSetHelpData(w, nullptr, "ProjectWindow", "DnD");
        XjtShowHelp(w);
        refuseDrop(drop);
        return;
    }
    if (drop->dropAction != XmDROP || !(drop->operations & (XmDROP_MOVE | XmDROP_COPY | XmDROP_LINK))) {
        refuseDrop(drop);
        return;
    }
    auto *r = new DropRecord();
    r->window = window;
    r->site = w;
    r->x = drop->x;
    r->y = drop->y;
    r->operation = drop->operation;
    XtVaGetValues(drop->dragContext, XmNsourceWidget, &r->sourceWidget, nullptr);
    bool tree = isTree(w);
    // Shift turns a plain move, which reorders siblings, into a move into the target. The modifier
    // state is asked from the server at this point, and if it cannot be had the drop stays a plain
    // move.
    if (tree && r->operation == XmDROP_MOVE) {
        Window root, child;
        int rx, ry, x, y;
        unsigned mask = 0;
        if (XtIsRealized(w) && XQueryPointer(XtDisplay(w), XtWindow(w), &root, &child, &rx, &ry, &x, &y, &mask) &&
            (mask & ShiftMask))
            r->operation = PRJ_DROP_MOVE_INTO;
    }
    XmDropTransferEntryRec entries[4];
    Cardinal count = 0;
    // Writes the same index in both arrays, so the closure of an entry is the slot that holds its
    // target. dropTransfer uses that slot to know which value it was given.
    auto ask = [&](Atom target) {
        r->slots[count] = {r, target};
        entries[count] = {&r->slots[count], target};
        count++;
    };
    if (nodes) {
        ask(xidAtom);
        if (offers.type)
            ask(typeAtom);
        ask(nodeAtom);
    }
    // Between trees of the same window the handle says enough, and treeDropWork reads the
    // selection itself. Elsewhere the file list is requested too, as the node may belong to
    // another window.
    if (offers.files && !(tree && nodes && fromTreeFamily(window, r->sourceWidget)))
        ask(filesAtom);
    Arg args[3];
    XtSetArg(args[0], XmNdropTransfers, entries);
    XtSetArg(args[1], XmNnumDropTransfers, count);
    XtSetArg(args[2], XmNtransferProc, dropTransfer);
    // The count is set before the transfer starts, because dropTransfer counts it down and starts
    // the work when it reaches 0.
    r->pending = int(count);
    if (!XmDropTransferStart(drop->dragContext, args, 3))
        delete r;
}

void PrjRegisterDropSite(Widget w)
{
    ProjectWindow *window = windowOfSite(w);
    bool tree = isTree(w), desk = isDesk(w);
    // The type target stands last so that the count below can leave it out for sites other than
    // the tree; it has a meaning only when a desk node is dropped on a tree.
    Atom targets[4] = {xidAtom, nodeAtom, filesAtom, typeAtom};
    Arg args[6];
    Cardinal n = 0;
    XtSetArg(args[n], XmNdropSiteOperations, XmDROP_COPY | XmDROP_MOVE | XmDROP_LINK), n++;
    XtSetArg(args[n], XmNimportTargets, targets), n++;
    XtSetArg(args[n], XmNnumImportTargets, tree ? 4 : 3), n++;
    XtSetArg(args[n], XmNdropProc, PrjDropProc), n++;
    XtSetArg(args[n], XmNdragProc, PrjDragProc), n++;
    XtSetArg(args[n], XmNanimationStyle, XmDRAG_UNDER_NONE), n++;
    XmDropSiteRegister(w, args, n);
    // Drop labels pass both tests by: they take drops but do not start drags.
    if (tree && window)
        XtAddCallback(w, XmNstartDragCallback, PrjTreeStartDrag, window);
    else if (desk && window)
        XtAddCallback(w, XmNstartDragCallback, PrjDeskStartDrag, window);
}

void PrjStartAutoScroll(Widget tree)
{
    PrjStopAutoScroll();
    if (!isTree(tree) || !XtIsRealized(tree))
        return;
    Widget scrolled = XtParent(tree), vertical = nullptr, horizontal = nullptr;
    if (scrolled && XmIsScrolledWindow(scrolled))
        XtVaGetValues(scrolled, XmNverticalScrollBar, &vertical, XmNhorizontalScrollBar, &horizontal, nullptr);
    // The delays come from the vertical scroll bar if it is shown, else from the horizontal one,
    // so that scrolling by drag keeps the pace of the bars. The values 250 and 50 milliseconds
    // serve when the tree has no bar.
    Widget bar = vertical && XtIsManaged(vertical) ? vertical : horizontal;
    int initial = 250, repeat = 50;
    if (bar)
        XtVaGetValues(bar, XmNinitialDelay, &initial, XmNrepeatDelay, &repeat, nullptr);
    // A repeat delay of zero or less would make the timer fire without pause, so no scroll is
    // started.
    if (repeat <= 0)
        return;
    autoScroll.tree = tree;
    autoScroll.repeat = (unsigned long)repeat;
    autoScroll.timer =
        XtAppAddTimeOut(XtWidgetToApplicationContext(tree), (unsigned long)std::max(initial, 1), autoScrollTick, nullptr);
}

void PrjStopAutoScroll(void)
{
    if (autoScroll.timer)
        XtRemoveTimeOut(autoScroll.timer);
    // Assigning a fresh value clears tree, delay and timer together, so PrjAutoScrolling turns
    // false and a second call finds no timer to remove.
    autoScroll = AutoScroll();
}

Boolean PrjAutoScrolling(void) { return autoScroll.tree != nullptr; }

// ---- nodes dropped on nodes ----------------------------------------------

Boolean PrjDropNodeOnNode(int operation, NodeItem *target, NodeItem **nodes, int count)
{
    // Works through the nodes in order. Copies, links and moves into the target change the model
    // at once, while plain moves are collected in reorder and applied together after the loop. The
    // return value tells whether something changed, also after an error halfway.
    if (!target || !PrjCheckNodeRecord(target, False) || !nodes || count < 1)
        return False;
    ProjectWindow *window = target->window;
    PdbProject *model = window->model;
    if (!model)
        return False;
    const char *title = operation == PRJ_DROP_COPY ? "Copy" : operation == PRJ_DROP_LINK ? "Link" : "Move";
    bool changed = false, flushPhysical = false;
    NodeItem *T = target;
    std::vector<NodeItem *> reorder; // siblings of T, moved before it
    // The tree is made editable while the message is up and frozen again afterwards; treeDropWork
    // gives the editable state back at the end.
    auto modelError = [&]() {
        if (window->w.tree)
            XmPrjTreeSetEditable(window->w.tree, True);
        showMessage(window, title, XJT_CONDIT_ERROR, PrjModelErrorText());
        if (window->w.tree)
            XmPrjTreeSetEditable(window->w.tree, False);
    };
    auto freeze = [&]() {
        if (window->w.tree)
            XmPrjTreeSetEditable(window->w.tree, False);
    };
    for (int i = 0; i < count; i++) {
        NodeItem *N = nodes[i];
        // The operation is held per node, because some of the cases below turn it into a plain
        // move for this node alone.
        int op = operation;
        if (!N || !PrjCheckNodeRecord(N, False))
            return changed;
        NodeItem *includes = window->includesNode;
        // Drops that make no sense.
        if (N == T || N == window->rootNode || ((N == includes || T == includes) && op != PRJ_DROP_MOVE) ||
            (includes && isAncestor(includes, N)))
            break;
        if (isVirtual(T) && N->kind == PRJ_NODE_FILE && !PdbIsRuleTarget(model, N->modelId))
            break;
        // Onto its own parent or higher: before the node that follows.
        if ((op == PRJ_DROP_MOVE || op == PRJ_DROP_MOVE_INTO) && isAncestor(T, N)) {
            // The target becomes its own first child, so the dragged node is placed at the front.
            // T stays changed for the nodes that follow, which keeps a group together in front of
            // the same sibling. If the node is already first there is nothing to do.
            NodeItem *next = T->treeItem ? PrjNodeOfItem(T->treeItem->first_child) : nullptr;
            if (!next || next == N)
                break;
            T = next;
            op = PRJ_DROP_MOVE;
        } else if ((op == PRJ_DROP_MOVE || op == PRJ_DROP_MOVE_INTO || op == PRJ_DROP_LINK) &&
                   (isAncestor(T, N) || isAncestor(N, T))) {
            break;
        }
        NodeItem *NP = PrjNodeGetParent(N), *TP = PrjNodeGetParent(T);
        // Siblings that do not lie in a folder already share the same parent, so a link between
        // them is refused.
        if (op == PRJ_DROP_LINK && NP == TP && !(NP && NP->kind == PRJ_NODE_FOLDER))
            break;
        NodeItem *F = T->kind == PRJ_NODE_FOLDER ? T : PrjNodeGetFolder(T);
        // Moving into the target falls back to a reorder when the two are siblings outside a
        // folder, when the node already lies directly in the target, or when a node with children
        // is dropped on something that is not a folder.
        if (op == PRJ_DROP_MOVE_INTO &&
            ((NP == TP && !(NP && NP->kind == PRJ_NODE_FOLDER)) || NP == T ||
             (T->kind != PRJ_NODE_FOLDER && N->treeItem && N->treeItem->first_child)))
            op = PRJ_DROP_MOVE;
        std::string path = N->kind == PRJ_NODE_FOLDER && N->path ? std::string(N->path) : stablePath(N);
        int kind = N->kind == PRJ_NODE_FOLDER ? 'D' : 'P';
        const char *type = N->kind == PRJ_NODE_FILE ? N->fileType : nullptr;
        int parentId = T->modelId ? T->modelId : -1;
        switch (op) {
        case PRJ_DROP_COPY:
            // Copies go into physical folders only.
            if (!isPhysical(F))
                break;
            pdbError = 0;
            // The number after the kind tells the model what to do with the file: 0 copies, 1
            // links and 2 moves, the same values that PrjAddDroppedFiles calls its mode.
            if (PdbAddFolderEntry(model, F->modelId, path.c_str(), kind, 0, type) < 0) {
                modelError();
                return changed;
            }
            changed = flushPhysical = true;
            break;
        case PRJ_DROP_MOVE:
            // A reorder among siblings.
            if (TP != NP || (isPhysical(F) && F != T))
                break;
            // A sorted tree would not show the new order, so the user is told and the drop ends
            // without a reorder.
            if (window->view && window->view->treeSortKind) {
                showMessage(window, "Warning", XJT_CONDIT_WARNING,
                            "This operation has no point. Turn off sorting first.");
                return changed;
            }
            reorder.push_back(N);
            break;
        case PRJ_DROP_MOVE_INTO:
        case PRJ_DROP_LINK: {
            // Into the target; a link keeps the node's old place too.
            bool into = op == PRJ_DROP_MOVE_INTO;
            if (into && (N == includes || T == includes))
                break;
            freeze();
            pdbError = 0;
            // The two calls report failure differently: PdbAddFolderEntry with a negative value,
            // PdbAddChild with a non-zero one. Both branches are therefore brought to "true on
            // failure".
            if (isPhysical(F) ? PdbAddFolderEntry(model, F->modelId, path.c_str(), kind, into ? 2 : 1, type) < 0
                              : PdbAddChild(model, parentId, N->modelId) != 0) {
                modelError();
                return changed;
            }
            // Outside physical folders a move is an added child plus a queued removal of the old
            // node. The new place is made first, so a failure leaves the node where it was.
            if (into && !isPhysical(F))
                PrjQueueNodeDelete(N);
            changed = true;
            flushPhysical = flushPhysical || isPhysical(F);
            break;
        }
        default:
            break;
        }
    }
    if (!reorder.empty() && T->treeItem) {
        // The moved siblings go before T in drag order; a single node
        // directly before T changes places with it.
        NodeItem *parent = PrjNodeGetParent(T);
        int n = 0;
        for (t_node *item = T->treeItem->parent ? T->treeItem->parent->first_child : nullptr; item;
             item = item->next_sibling)
            n++;
        std::vector<int> order;
        // With four children and T at 2, dragging the child at 1 gives 0 2 1 3. Plain insertion
        // before T would put it back where it was, and the drop would seem to do nothing.
        if (reorder.size() == 1 && reorder[0]->position == T->position - 1) {
            for (int k = 0; k < n; k++)
                order.push_back(k);
            std::swap(order[size_t(T->position)], order[size_t(T->position - 1)]);
        } else {
            std::vector<int> moved;
            for (NodeItem *m : reorder)
                if (m->position >= 0 && m->position < n)
                    moved.push_back(m->position);
            for (int k = 0; k < n; k++)
                if (std::find(moved.begin(), moved.end(), k) == moved.end())
                    order.push_back(k);
            // With five children, T at 2 and the children at 0 and 3 dragged, the rest is 1 2 4
            // and the result is 1 0 3 2 4: old positions listed in their new order.
            order.insert(std::find(order.begin(), order.end(), T->position), moved.begin(), moved.end());
        }
        // The order goes to the model only if it names as many children as there are and differs
        // from 0, 1, 2 and so on; otherwise the project would count as changed without reason.
        bool same = int(order.size()) == n;
        for (int k = 0; same && k < n; k++)
            same = order[size_t(k)] == k;
        if (!same && int(order.size()) == n) {
            PdbReorderChildren(model, parent && parent->modelId ? parent->modelId : -1, order.data(), n);
            PdbFlushChanges(model);
            changed = true;
        }
    }
    if (flushPhysical) {
        NodeItem *F = T->kind == PRJ_NODE_FOLDER ? T : PrjNodeGetFolder(T);
        // Queued deletions and model changes are applied before sorting. They may remove the
        // folder's node, so it is checked before it is used.
        PrjFlushDeleteQueue(window);
        PdbFlushChanges(model);
        if (PrjCheckNodeRecord(F, False))
            PrjSortTree(window, F);
    }
    return changed;
}

// ---- files dropped on nodes ------------------------------------------------

namespace {

// The add-files dialog for dropped FILES: sources of S, or (TARGETS) new
// targets of the virtual folder S. True when something was added.
bool addFilesWithDialog(ProjectWindow *window, NodeItem *S, bool targets, const std::vector<std::string> &files,
                        int mode)
{
    std::string label = S->kind == PRJ_NODE_MACRO && S->macroName ? S->macroName : S->label ? S->label : "";
    std::string title = (targets ? "Add target(s) to " : "Add node(s) to ") + PrjQuotedLabel(label.c_str());
    // The type name sets the starting file type of the dialog: "INC" for the includes node, the
    // node's own type for a file, and "C_EXE" for the rest.
    const char *typeName = S == window->includesNode                        ? "INC"
                           : S->kind == PRJ_NODE_FILE && S->fileType ? S->fileType
                                                                        : "C_EXE";
    // The proposed directory is the folder's own path for a physical folder, the source directory
    // of a file target when the model knows one, and the project's stable root otherwise.
    std::string base;
    if (isPhysical(S) && S->path) {
        base = S->path;
    } else {
        char sourceDir[PRJ_PATH_MAX] = "", includeDir[PRJ_PATH_MAX] = "";
        if (S->kind == PRJ_NODE_FILE && window->model)
            PdbGetTargetDirs(window->model, S->modelId, sourceDir, includeDir, nullptr);
        base = *sourceDir ? sourceDir : window->stableRoot;
    }
    int count = 0;
    char **names = pathArray(files, &count);
    int moveCopyLink = mode;
    char *destination = XtNewString(base.c_str());
    AddFilesResult *results = nullptr;
    int n = PrjAddFilesDialog(window, S, title.c_str(), targets ? 2 : 3, AppFileTypeByName(typeName), nullptr,
                              &moveCopyLink, names, count, &destination, base.c_str(), "", "", &results);
    freePathArray(names, count);
    // The dialog lets events run, so S is checked again after it; the results are used only if the
    // node still exists.
    bool added = n > 0 && results && PrjCheckNodeRecord(S, False);
    if (added && !targets) {
        // The type name is worked out before the results are handed to PrjAddSources, so it does
        // not depend on what that call does with them.
        std::string last = results[n - 1].fileType ? PrjSourceTypeName(results[n - 1].fileType, results[n - 1].path) : "";
        PrjAddSources(S, moveCopyLink, destination, results, n);
        if (!last.empty())
            PrjSetLastSourceType(&window->lastNewSourceType, last.c_str());
    } else if (added) {
        if (n > 1 && window->w.tree)
            XmPrjTreeSetEditable(window->w.tree, False);
        for (int i = 0; i < n; i++) {
            const char *name = results[i].path ? results[i].path : "";
            const char *slash = strrchr(name, '/');
            // Only the last part of the chosen path is kept: "/tmp/x/a.c" with the destination
            // "/p" becomes "/p/a.c".
            std::string path = std::string(destination ? destination : base.c_str()) + "/" + (slash ? slash + 1 : name);
            PrjNewTarget(window, S, results[i].fileType, path.c_str(), results[i].sourceDir, results[i].includeDir,
                         results[i].objectDir, (results[i].flags & PRJ_ADD_RC) != 0,
                         (results[i].flags & PRJ_ADD_RC_HEADER) != 0, moveCopyLink, results[i].actions,
                         results[i].templatePath, destination);
            // Adding one target may make S go away, and the remaining ones would then have no
            // folder to go to. The results are still freed below.
            if (!PrjCheckNodeRecord(S, False))
                break;
        }
        XtFree(window->lastNewTargetType);
        window->lastNewTargetType = results[n - 1].fileType ? XtNewString(results[n - 1].fileType) : nullptr;
        for (int i = 0; i < n; i++)
            PrjFreeAddFilesResult(&results[i]);
        if (window->w.tree)
            XmPrjTreeSetEditable(window->w.tree, True);
    }
    XtFree(destination);
    XtFree(reinterpret_cast<char *>(results));
    return added;
}

} // namespace

Boolean PrjAddDroppedFiles(NodeItem *target, char **paths, int count, int operation)
{
    if (!target || !PrjCheckNodeRecord(target, False) || !paths || count < 1)
        return False;
    ProjectWindow *window = target->window;
    PdbProject *model = window->model;
    // The drop operation is turned into the number the model and the dialog take: 0 copy, 1 link,
    // 2 move. Both kinds of move end up as 2.
    int mode = operation == PRJ_DROP_COPY ? 0 : operation == PRJ_DROP_LINK ? 1 : 2;
    const char *word = mode == 0 ? "Copy" : mode == 1 ? "Link" : "Move";
    std::vector<std::string> dirs, files;
    for (int i = 0; i < count; i++) {
        struct stat st;
        // stat follows symbolic links, so a link to a directory is handled as a directory. Paths
        // that cannot be examined are left out without a message.
        if (paths[i] && stat(paths[i], &st) == 0)
            (S_ISDIR(st.st_mode) ? dirs : files).push_back(paths[i]);
    }
    bool changed = false;
    NodeItem *parent = PrjNodeGetParent(target);
    NodeItem *S = target;
    // A virtual folder gets directories as new folders and files as new targets. Other nodes, and
    // the includes node even if it is virtual, get directories as folder entries and files as
    // sources.
    if (!isVirtual(target) || target == window->includesNode) {
        auto makefileFolder = [](NodeItem *n) { return n && n->kind == PRJ_NODE_FOLDER && n->folderKind == 'M'; };
        if (makefileFolder(target) || makefileFolder(parent)) {
            showMessage(window, "Error", XJT_CONDIT_ERROR,
                        "You can't add sources to ^bMakefile^b folder.\nAdd them to ^bMakefile^b manually.");
            return False;
        }
        // A drop on a source below a target goes to that target, so the file becomes a sibling of
        // the node it was dropped on. A physical folder, or a node lying directly in a folder,
        // receives the drop itself.
        if (!isPhysical(target) && parent && parent->kind != PRJ_NODE_FOLDER)
            S = parent;
        std::string destination = S->path ? S->path : stablePath(S);
        // Holds the answer in the bits from 8 up and the dialog's toggle in the low byte. "Yes"
        // with the toggle set gives 0x101, and the following directories take 1 from it without a
        // question; without the toggle the low byte stays 0 and the question comes again.
        int state = 0;
        for (const std::string &dir : dirs) {
            std::string question = std::string("Are you sure you want to ^b") + word + "^b\n^b" + dir +
                                   "^b\nto\n^b" + destination + "^b?";
            int answer = 1;
            if (dirs.size() == 1) {
                answer = prjConditProc(PrjDialogParent(window), "Question", XJT_CONDIT_QUESTION, question.c_str());
            } else if (!(state & 0xff)) {
                Boolean toggle = False;
                answer = prjDeleteQuestionProc(PrjDialogParent(window), question.c_str(), "Yes\0No", 2, &toggle);
                state = (answer << 8) | (toggle ? 1 : 0);
            } else {
                answer = state >> 8;
            }
            if (answer != 1 || !model)
                continue;
            pdbError = 0;
            if (PdbAddFolderEntry(model, S->modelId, dir.c_str(), 'D', mode, nullptr) < 0)
                showMessage(window, word, XJT_CONDIT_ERROR, PrjModelErrorText());
            else
                changed = true;
        }
    } else {
        // The command is called before "changed" is looked at, so each directory gets its folder
        // even after an earlier one succeeded.
        for (const std::string &dir : dirs)
            changed = PrjNewFolderCommand(PrjDialogParent(window), window, target, 'E', dir.c_str()) == 1 || changed;
    }
    // Links skip this step. PrjUpdateFilesOfNode gets the addresses of the list and its count, and
    // what the two hold afterwards becomes the list of files that still go through the dialog.
    if (!files.empty() && mode != 1 && PrjCheckNodeRecord(S, False)) {
        std::vector<std::string> copy = files;
        int left = 0;
        char **list = pathArray(copy, &left);
        PrjUpdateFilesOfNode(S, &list, &left);
        files.assign(list, list + left);
        freePathArray(list, left);
    }
    // S is checked once more, since the steps before may have shown dialogs. The files become
    // targets only for a virtual folder other than the includes node.
    if (!files.empty() && PrjCheckNodeRecord(S, False))
        changed = addFilesWithDialog(window, S, isVirtual(target) && target != window->includesNode, files, mode) ||
                  changed;
    // The model is flushed before the sort, and the target is checked in between because the flush
    // may replace or remove its node.
    if (changed && PrjCheckWindowRecord(window, False) && model) {
        PdbFlushChanges(model);
        if (PrjCheckNodeRecord(target, False))
            PrjSortTree(window, target);
    }
    return changed;
}
