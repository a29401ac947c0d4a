// XmFileSelectionDesk: drop feedback lookups shared with other drag code,
// drop sites, the drag out of the file pane and the transfers of file names.
#include <Xm/XmP.h>
#include <Xm/AtomMgr.h>
#include <Xm/DragC.h>
#include <Xm/DragDrop.h>
#include <Xm/DragIcon.h>
#include <Xm/DropSMgr.h>
#include <Xm/DropTrans.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>
#include <X11/Xatom.h>
#include <unistd.h>
#include <cstring>
#include <string>
#include <vector>

#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/icons.h"
#include "widgets/FileSDP.h"


// True when the desk point (X, Y) lies inside CHILD (a descendant of W);
// stores the point in CHILD's coordinates.
static bool pointIn(Widget w, Widget child, Position x, Position y, Position *cx, Position *cy) {
  if (!child || !XtIsManaged(child) || !XtIsRealized(child)) return false;
  Position ax = 0, ay = 0;
  // Each step adds a parent-relative offset plus the border, so the sum over the chain up to but
  // not including W is the origin of CHILD's interior in W.
  for (Widget c = child; c && c != w; c = XtParent(c)) {
    ax += c->core.x + c->core.border_width;
    ay += c->core.y + c->core.border_width;
  }
  *cx = x - ax;
  *cy = y - ay;
  // The far edges are exclusive: in a child 100 wide, x 0 to 99 is inside and 100 is not.
  return *cx >= 0 && *cy >= 0 && *cx < (Position)child->core.width && *cy < (Position)child->core.height;
}

// Looks in the directory tree first, then in the file pane. A hit returns a new string that the
// caller frees with XtFree. NULL with *paneOut set means the point is in that pane but no item was
// found; with *paneOut NULL it is in neither pane.
char *XmFileSelectionDeskGetItemByXY(Widget w, Position x, Position y, Boolean highlight, Widget *paneOut) {
  if (paneOut) *paneOut = NULL;
  if (!w || !XmIsFileSelectionDesk(w)) return NULL;
  XmFileSelectionDeskPart *p = &FSD(w);
  Position cx, cy;
  if (p->dirTree && pointIn(w, p->dirTree, x, y, &cx, &cy)) {
    if (paneOut) *paneOut = p->dirTree;
    if (!p->filePane) return NULL;
    t_node *n = XmPrjTreeWhichNode(XmPRJ_PART_ANY, cx, cy, p->dirTree);
    XmFileSDDirItem *d = n ? (XmFileSDDirItem *)XmPrjTreeGetClientDataFromNode(n) : NULL;
    if (!d) return NULL;
    if (highlight) XmPrjTreeHighlight(p->dirTree, n);
    return _XmFileSDWithoutSlash(d->path);
  }
  if (p->filePane && pointIn(w, p->filePane, x, y, &cx, &cy)) {
    if (paneOut) *paneOut = p->filePane;
    XmFileSDItem *it = NULL;
    if (p->filePane == p->fileList) {
      t_node *n = XmPrjTreeWhichNode(XmPRJ_PART_ANY, cx, cy, p->fileList);
      it = n ? (XmFileSDItem *)XmPrjTreeGetClientDataFromNode(n) : NULL;
      if (it && highlight) XmPrjTreeHighlight(p->fileList, n);
    } else {
      it = (XmFileSDItem *)XmPrjDeskWhichItem(p->fileDesk, cx, cy);
      // On the icon desk a point that hits no item falls back to the selected item, so a path can
      // come back for empty background. The list branch above has no such fallback.
      if (!it) {
        l_node *cur = XmPrjDeskGetSelectedItem(p->fileDesk);
        it = cur ? (XmFileSDItem *)XmPrjDeskGetClientDataFromItem(cur) : NULL;
      }
      // Here "it" is the entry record; the desk widget highlights by its own item, which the
      // record keeps in "node".
      if (it && highlight) XmPrjDeskHighlight(p->fileDesk, (l_node *)it->node);
    }
    return it ? _XmFileSDWithoutSlash(it->path) : NULL;
  }
  return NULL;
}

// Returns 1 once PANE is found to belong to a file selection desk, else 0 with nothing changed.
int XmFileSelectionDeskUnhighlight(Widget pane) {
  Widget w = XmFindFileSelectionDeskByChild(pane);
  if (!w) return 0;
  if (XtIsSubclass(pane, xmPrjTreeWidgetClass)) XmPrjTreeUnhighlight(pane);
  else if (XtIsSubclass(pane, xmPrjDeskWidgetClass)) XmPrjDeskUnhighlight(pane);
  return 1;
}


// ---------------------------------------------------------------- atoms

namespace {

// These values index the names table in atom(), so both must keep the same order; A_COUNT sizes
// the table.
enum { A_FILE_NAME, A_FILE_NAMES, A_COMPOUND_TEXT, A_TARGETS, A_MULTIPLE, A_TIMESTAMP, A_DELETE, A_MOVE,
       A_MOTIF_DROP, A_COUNT };

Atom atom(Widget w, int which) {
  static const char *const names[A_COUNT] = {"FILE_NAME", "_XJT_FILE_NAMES", "COMPOUND_TEXT", "TARGETS",
                                             "MULTIPLE", "TIMESTAMP", "DELETE", "MOVE", "_MOTIF_DROP"};
  // False creates the atom when the server does not know it yet, so the result can be compared
  // without a check for None.
  return XmInternAtom(XtDisplay(w), (String)names[which], False);
}

const unsigned char allOperations = XmDROP_MOVE | XmDROP_COPY | XmDROP_LINK;

bool offers(Widget w, Atom *targets, Cardinal count, int which) {
  Atom a = atom(w, which);
  for (Cardinal i = 0; i < count; i++)
    if (targets[i] == a) return true;
  return false;
}

// ---------------------------------------------------------------- auto-scroll

// One auto-scroll step of the desk's scrollSite, every scrollDelay ms.
void scrollStep(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  XmFileSelectionDeskPart *p = &FSD(w);
  Widget site = p->scrollSite;
  // An Xt timeout fires once, so its id is dead by now; clearing it first keeps stopScroll from
  // removing a stale one.
  p->scrollTimer = 0;
  if (!site) return;
  Window root, child;
  int rx, ry, x, y;
  unsigned mask;
  // The query fails when the pointer is on another screen; returning without a new timeout ends
  // the scrolling.
  if (!XQueryPointer(XtDisplay(site), XtWindow(site), &root, &child, &rx, &ry, &x, &y, &mask)) return;
  int dir = 0;
  // Horizontal positions are tested first. With a site 200 wide and 100 high, a pointer at (210,
  // -5) gives 8 (right), not 1 (up); inside the site dir stays 0 and the scrolling ends.
  if (x >= (int)site->core.width) dir = 8;
  else if (x < 0) dir = 4;
  else if (y < 0) dir = 1;
  else if (y >= (int)site->core.height) dir = 2;
  bool tree = XtIsSubclass(site, xmPrjTreeWidgetClass);
  // The icon desk is scrolled only up and down, so a pointer beyond its left or right edge ends
  // the scrolling.
  if (!tree && (dir == 4 || dir == 8)) dir = 0;
  if (!dir) return;
  int bx = 0, by = 0, ax = 0, ay = 0;
  if (tree) {
    XmPrjTreeGetOrigins(site, &bx, &by);
    XmPrjTreeScroll(site, dir);
    XmPrjTreeGetOrigins(site, &ax, &ay);
  } else {
    short sx = 0, sy = 0;
    XmPrjDeskGetOrigins(site, &sx, &sy);
    bx = sx, by = sy;
    XmPrjDeskScroll(site, dir);
    XmPrjDeskGetOrigins(site, &sx, &sy);
    ax = sx, ay = sy;
  }
  // An origin that did not move means the view has reached its end, so no further step is
  // scheduled.
  if (ax == bx && ay == by) return;
  // Waits until the server has handled this step's drawing, so steps cannot pile up faster than
  // they are shown.
  XSync(XtDisplay(site), False);
  p->scrollTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)p->scrollDelay, scrollStep, w);
}

void stopScroll(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->scrollTimer) XtRemoveTimeOut(p->scrollTimer);
  p->scrollTimer = 0;
}

// Begins the chain of scrollStep timeouts: the first comes after the scroll bar's initial delay,
// the later ones at its repeat delay, as if its arrow were held down.
void startScroll(Widget w, Widget site) {
  Widget sw = XtParent(site);
  if (!sw || !XmIsScrolledWindow(sw)) return;
  Widget v = NULL, h = NULL;
  XtVaGetValues(sw, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, NULL);
  // The vertical bar supplies the delays when it is shown, otherwise the horizontal one; with no
  // bar at all 250 and 50 ms remain.
  Widget bar = v && XtIsManaged(v) ? v : h;
  int initial = 250, repeat = 50;
  if (bar) XtVaGetValues(bar, XmNinitialDelay, &initial, XmNrepeatDelay, &repeat, NULL);
  // A step still pending is cancelled first, so at most one chain runs for a desk.
  stopScroll(w);
  FSD(w).scrollSite = site;
  FSD(w).scrollDelay = repeat;
  FSD(w).scrollTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)initial, scrollStep, w);
}

// ---------------------------------------------------------------- drop site

void unhighlight(Widget site) {
  if (XtIsSubclass(site, xmPrjTreeWidgetClass)) XmPrjTreeUnhighlight(site);
  else if (XtIsSubclass(site, xmPrjDeskWidgetClass)) XmPrjDeskUnhighlight(site);
}

// Motif calls this while a drag is over a registered site. It sets the operation and the site
// status in the callback record and moves the highlight to the item under the pointer.
void dragProc(Widget site, XtPointer, XtPointer call) {
  XmDragProcCallbackStruct *cbs = (XmDragProcCallbackStruct *)call;
  // Turns off the toolkit's own drag-under effect; the item highlight set below takes its place.
  cbs->animate = False;
  Widget w = XmFindFileSelectionDeskByChild(site);
  if (!w) {
    cbs->dropSiteStatus = XmINVALID_DROP_SITE;
    return;
  }
  Atom *targets = NULL;
  Cardinal count = 0;
  XtVaGetValues(cbs->dragContext, XmNexportTargets, &targets, XmNnumExportTargets, &count, NULL);
  bool acceptable = offers(site, targets, count, A_FILE_NAME) || offers(site, targets, count, A_FILE_NAMES);
  bool tree = XtIsSubclass(site, xmPrjTreeWidgetClass);
  t_node *treeNode = NULL;
  l_node *deskNode = NULL;
  if (tree) treeNode = XmPrjTreeWhichNode(XmPRJ_PART_ANY, cbs->x, cbs->y, site);
  else {
    XmFileSDItem *it = (XmFileSDItem *)XmPrjDeskWhichItem(site, cbs->x, cbs->y);
    // The icon desk answers with the entry record, while highlighting needs the desk's own item.
    deskNode = it ? (l_node *)it->node : NULL;
  }
  bool item = treeNode || deskNode;
  switch (cbs->reason) {
    case XmCR_DROP_SITE_ENTER_MESSAGE:
      // Coming back into a site ends the auto-scroll that leaving it started.
      stopScroll(w);
      /* fall through */
    case XmCR_DROP_SITE_MOTION_MESSAGE: {
      unsigned char ops = cbs->operations & allOperations;
      if (item) {
        // Over an item the first operation offered wins in the order move, copy, link: an offer of
        // copy and link gives copy. Over the background the operation proposed in the record is
        // kept.
        cbs->operation = (ops & XmDROP_MOVE) ? XmDROP_MOVE : (ops & XmDROP_COPY) ? XmDROP_COPY
                         : (ops & XmDROP_LINK) ? XmDROP_LINK : XmDROP_NOOP;
      }
      // The offered targets count only over an item; the background is judged by the operations
      // alone.
      bool invalid = !ops || cbs->operation == XmDROP_NOOP || (item && !acceptable);
      cbs->dropSiteStatus = invalid ? XmINVALID_DROP_SITE : XmVALID_DROP_SITE;
      if (!invalid && acceptable && item) {
        if (tree) XmPrjTreeHighlight(site, treeNode);
        else XmPrjDeskHighlight(site, deskNode);
      } else {
        // Also reached on a valid background, so the highlight of the item just left does not stay
        // behind.
        unhighlight(site);
      }
      break;
    }
    case XmCR_DROP_SITE_LEAVE_MESSAGE:
      unhighlight(site);
      // The operation left in the record decides: a copy or link that leaves the site starts
      // scrolling it, a move does not.
      if (cbs->operation == XmDROP_COPY || cbs->operation == XmDROP_LINK) startScroll(w, site);
      break;
    default:
      stopScroll(w);
      break;
  }
}

// Makes the record that is handed to the callbacks. It takes over NAMES but copies the directory,
// so it can outlive the transfer's own record D; timer, pending and moveAsked start at zero.
XmFileSDDropData *copyRecord(const XmFileSDDropData *d, char **names, int count) {
  XmFileSDDropData *c = (XmFileSDDropData *)XtCalloc(1, sizeof *c);
  c->desk = d->desk;
  c->site = d->site;
  c->operation = d->operation;
  c->directory = XtNewString(d->directory);
  c->names = names;
  c->count = count;
  return c;
}

void freeRecord(XmFileSDDropData *d) {
  if (!d) return;
  // A delivery still waiting must be cancelled before its closure is freed.
  if (d->timer) XtRemoveTimeOut(d->timer);
  XmFileSDFreeNames(d->names, d->count);
  XtFree(d->directory);
  XtFree((char *)d);
}

// Runs from the event loop after schedule(): calls transferDoneCallback with the received names,
// then frees the record.
void deliver(XtPointer closure, XtIntervalId *) {
  XmFileSDDropData *d = (XmFileSDDropData *)closure;
  // The timeout has fired, so freeRecord must not try to remove it.
  d->timer = 0;
  Widget w = d->desk;
  XmFileSelectionDeskPart *p = &FSD(w);
  // Detached before the callbacks run, so a cleanup of the desk from inside one of them does not
  // free the record a second time.
  if (p->dropRecord == d) p->dropRecord = NULL;
  char *dir = _XmFileSDWithoutSlash(d->directory);
  XmFileSDTransferCallbackStruct cbs;
  cbs.reason = XmCR_OK;
  cbs.event = NULL;
  cbs.operation = d->operation;
  cbs.directory = dir;
  // The names and the directory are only lent: both are freed once the callbacks return, so a
  // callback that needs them longer must copy them.
  cbs.names = d->names;
  cbs.count = d->count;
  XtCallCallbackList(w, p->transferDoneCallback, &cbs);
  XtFree(dir);
  freeRecord(d);
}

void schedule(XmFileSDDropData *d) {
  Widget w = d->desk;
  // A zero timeout puts the delivery off until control is back in the event loop, which gives
  // transferProc a chance to replace a single name by the list.
  d->timer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, deliver, d);
  FSD(w).dropRecord = d;
}

// Called once for each requested target. A name or list that arrives becomes a separate record for
// delivery; D only keeps the state of the transfer and lives until transferGone.
void transferProc(Widget transfer, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length,
                  int *) {
  XmFileSDDropData *d = (XmFileSDDropData *)closure;
  Widget w = d->desk;
  XmFileSelectionDeskPart *p = &FSD(w);
  d->pending--;
  Atom fileName = atom(w, A_FILE_NAME), fileNames = atom(w, A_FILE_NAMES);
  // Holds only while the single name of this drop is still undelivered. Freeing that record also
  // cancels its timeout, so the callbacks run once, with the list.
  if (value && type && *type == fileNames && p->dropTarget == fileName && p->dropRecord && p->dropRecord->timer) {
    // The list replaces the single name delivered before it.
    XmFileSDDropData *old = p->dropRecord;
    p->dropRecord = NULL;
    freeRecord(old);
  }
  if (value && type && *type == fileName) {
    // Built from the given length, since the value need not end in a null byte. Final slashes are
    // then cut: "/tmp/a//" becomes "/tmp/a", but "/" stays.
    std::string path((const char *)value, *length);
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    // A single name is delivered only if the file exists on this host; the names of a list are not
    // tested here.
    if (!path.empty() && access(path.c_str(), F_OK) == 0) {
      char **names = (char **)XtCalloc(1, sizeof(char *));
      names[0] = XtNewString(path.c_str());
      schedule(copyRecord(d, names, 1));
    }
    p->dropTarget = fileName;
  } else if (value && type && *type == fileNames) {
    char **names = NULL;
    int n = XmFileSDSplitNames((const char *)value, *length, &names);
    if (n > 0) schedule(copyRecord(d, names, n));
    p->dropTarget = fileNames;
  }
  // Once all answers are in, a move with names waiting for delivery also requests "DELETE" and
  // "MOVE". The moveAsked flag keeps the answers to these two from requesting them again.
  if (d->pending <= 0 && !d->moveAsked && p->dropRecord && p->dropRecord->count > 0 &&
      d->operation == XmDROP_MOVE) {
    d->moveAsked = True;
    XmDropTransferEntryRec more[2] = {{(XtPointer)d, atom(w, A_DELETE)}, {(XtPointer)d, atom(w, A_MOVE)}};
    // The two new entries carry the same D and come back through this procedure, so they must be
    // counted before they are added.
    d->pending += 2;
    XmDropTransferAdd(transfer, more, 2);
  }
  // The receiver of a transferred value owns it; XtFree accepts the NULL of a failed conversion.
  XtFree((char *)value);
}

// Frees the transfer's own record. Its "names" were never filled, because received names go into
// records made by copyRecord.
void transferGone(Widget, XtPointer closure, XtPointer) {
  XmFileSDDropData *d = (XmFileSDDropData *)closure;
  XtFree(d->directory);
  XtFree((char *)d);
}

void dropProc(Widget site, XtPointer, XtPointer call) {
  XmDropProcCallbackStruct *cbs = (XmDropProcCallbackStruct *)call;
  Widget w = XmFindFileSelectionDeskByChild(site);
  Widget source = NULL;
  Atom *targets = NULL;
  Cardinal count = 0;
  XtVaGetValues(cbs->dragContext, XmNsourceWidget, &source, XmNexportTargets, &targets, XmNnumExportTargets,
                &count, NULL);
  bool single = false, list = false;
  // A drop back onto the pane it was dragged from gets no targets and so ends as a failure below.
  if (w && source && source != site) {
    single = offers(site, targets, count, A_FILE_NAME);
    list = offers(site, targets, count, A_FILE_NAMES);
  }
  if (w) unhighlight(site);
  Arg args[4];
  Cardinal n = 0;
  // Starts a transfer only when somebody listens for the result and the action is a real drop, not
  // a request for help.
  if ((single || list) && FSD(w).transferDoneCallback && cbs->dropAction == XmDROP) {
    XmFileSelectionDeskPart *p = &FSD(w);
    // The shown directory is the destination unless the drop hit a node of the tree, whose
    // directory then replaces it.
    std::string directory = p->currentDir ? p->currentDir->path : "";
    if (XtIsSubclass(site, xmPrjTreeWidgetClass)) {
      t_node *node = XmPrjTreeWhichNode(XmPRJ_PART_ANY, cbs->x, cbs->y, site);
      XmFileSDDirItem *dir = node ? (XmFileSDDirItem *)XmPrjTreeGetClientDataFromNode(node) : NULL;
      if (dir) directory = dir->path;
    }
    XmFileSDDropData *d = (XmFileSDDropData *)XtCalloc(1, sizeof *d);
    d->desk = w;
    d->site = site;
    d->operation = cbs->operation;
    d->directory = XtNewString(directory.c_str());
    XmDropTransferEntryRec entries[2];
    int k = 0;
    // The single name is requested before the list; transferProc relies on this order when it lets
    // the list replace the name.
    if (single) entries[k++] = {(XtPointer)d, atom(site, A_FILE_NAME)};
    if (list) entries[k++] = {(XtPointer)d, atom(site, A_FILE_NAMES)};
    d->pending = k;
    // Forgets the target of the previous drop, which would otherwise look like a single name
    // already received in this one.
    p->dropTarget = None;
    XtSetArg(args[n], XmNdropTransfers, entries); n++;
    XtSetArg(args[n], XmNnumDropTransfers, k); n++;
    XtSetArg(args[n], XmNtransferProc, transferProc); n++;
    Widget transfer = XmDropTransferStart(cbs->dragContext, args, n);
    // From here the transfer object decides how long D lives; if none was created, D is freed at
    // once.
    if (transfer) XtAddCallback(transfer, XmNdestroyCallback, transferGone, d);
    else transferGone(NULL, d, NULL);
    return;
  }
  // A refused drop must still start a transfer, with failure status and no entries, because that
  // is how Motif learns that the drop is over.
  XtSetArg(args[n], XmNtransferStatus, XmTRANSFER_FAILURE); n++;
  XtSetArg(args[n], XmNnumDropTransfers, 0); n++;
  XmDropTransferStart(cbs->dragContext, args, n);
}

// ---------------------------------------------------------------- drag source

struct DragData {
  Widget desk;
  // Borrowed from the pane's records, not owned by the drag.
  XmFileSDItem *entry;
};

// Supplies the dragged data in the form the receiver asks for. The values are allocated with Xt's
// allocator because the toolkit frees them after the transfer.
Boolean convertProc(Widget dc, Atom *selection, Atom *target, Atom *type, XtPointer *value,
                    unsigned long *length, int *format) {
  DragData *dd = NULL;
  XtVaGetValues(dc, XmNclientData, &dd, NULL);
  if (!dd || !dd->entry || *selection != atom(dc, A_MOTIF_DROP)) return False;
  Widget w = dd->desk;
  if (*target == atom(dc, A_TARGETS)) {
    Atom *atoms = (Atom *)XtMalloc(6 * sizeof(Atom));
    int which[6] = {A_TARGETS, A_MULTIPLE, A_TIMESTAMP, A_COMPOUND_TEXT, A_FILE_NAME, A_FILE_NAMES};
    for (int i = 0; i < 6; i++) atoms[i] = atom(dc, which[i]);
    *type = XA_ATOM;
    *value = atoms;
    *length = 6;
    *format = 32;
    return True;
  }
  // Both targets carry just the entry the drag began on, even when more are selected; the length
  // leaves out the final null byte.
  if (*target == atom(dc, A_COMPOUND_TEXT) || *target == atom(dc, A_FILE_NAME)) {
    *value = XtNewString(dd->entry->path);
    *length = strlen(dd->entry->path);
    *type = *target;
    *format = 8;
    return True;
  }
  if (*target == atom(dc, A_FILE_NAMES)) {
    char **paths = NULL;
    // With fewer than two items selected the selection is not fetched and the dragged entry goes
    // alone, so dragging an unselected file sends that file.
    int n = XmFileSelectionDeskGetSelectedItemsCount(w) < 2 ? 0 : XmFileSelectionDeskGetSelectedItems(w, &paths);
    char *joined;
    if (n < 2) {
      char *one = (char *)dd->entry->path;
      joined = XmFileSDJoinNames(&one, 1);
    } else {
      joined = XmFileSDJoinNames(paths, n);
    }
    for (int i = 0; i < n; i++) XtFree(paths[i]);
    XtFree((char *)paths);
    *value = joined;
    *length = strlen(joined);
    *type = *target;
    *format = 8;
    return True;
  }
  return False;
}

void dropFinished(Widget, XtPointer closure, XtPointer) {
  DragData *dd = (DragData *)closure;
  // Ends an auto-scroll still running when the drop finishes; a desk already being destroyed is
  // left alone.
  if (dd->desk && !dd->desk->core.being_destroyed) stopScroll(dd->desk);
}

// The record is freed only with the drag context, since convertProc and dropFinished both use it
// until then.
void dragGone(Widget, XtPointer closure, XtPointer) { delete (DragData *)closure; }

}  // namespace

void _XmFileSDRegisterDropSite(Widget w, Widget site) {
  // A site already registered is left as it is, so repeated calls do no harm.
  if (!site || XmDropSiteRegistered(site)) return;
  Atom targets[2] = {atom(w, A_FILE_NAME), atom(w, A_FILE_NAMES)};
  Arg args[5];
  Cardinal n = 0;
  XtSetArg(args[n], XmNdropSiteOperations, allOperations); n++;
  XtSetArg(args[n], XmNimportTargets, targets); n++;
  XtSetArg(args[n], XmNnumImportTargets, 2); n++;
  XtSetArg(args[n], XmNdragProc, dragProc); n++;
  XtSetArg(args[n], XmNdropProc, dropProc); n++;
  XmDropSiteRegister(site, args, n);
}

// Callback of the file pane; the closure is the desk. It does nothing for a pane that is no longer
// the current one, or without an entry, an event or an icon to show.
void _XmFileSDStartDrag(Widget pane, XtPointer desk, XtPointer call) {
  Widget w = (Widget)desk;
  XmFileSelectionDeskPart *p = &FSD(w);
  if (pane != p->filePane || !call) return;
  XEvent *ev;
  XmFileSDItem *entry;
  // The list is a tree widget and the icon view a desk widget; their callback records differ, so
  // each is read through its own type.
  if (pane == p->fileList) {
    XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
    ev = cbs->event;
    entry = (XmFileSDItem *)cbs->clientData;
  } else {
    XmPrjDeskCallbackStruct *cbs = (XmPrjDeskCallbackStruct *)call;
    ev = cbs->event;
    entry = (XmFileSDItem *)cbs->clientData;
  }
  if (!entry || !ev) return;
  XjtIcon *icon = NULL;
  // Two or more selected items use the special icon if one is set; otherwise the entry's large
  // icon is used, then its small one.
  if (XmFileSelectionDeskGetSelectedItemsCount(w) >= 2 && p->multipleSelectionDragIcon)
    icon = p->multipleSelectionDragIcon;
  else
    icon = entry->largeIcon ? entry->largeIcon : entry->smallIcon;
  if (!icon) return;
  Widget dragIcon = XjtCreateDragIconWidget(pane, icon);
  Atom targets[3] = {atom(w, A_COMPOUND_TEXT), atom(w, A_FILE_NAME), atom(w, A_FILE_NAMES)};
  DragData *dd = new DragData{w, entry};
  Screen *screen = XtScreen(w);
  Arg args[10];
  Cardinal n = 0;
  XtSetArg(args[n], XmNexportTargets, targets); n++;
  XtSetArg(args[n], XmNnumExportTargets, 3); n++;
  XtSetArg(args[n], XmNdragOperations, allOperations); n++;
  XtSetArg(args[n], XmNconvertProc, convertProc); n++;
  XtSetArg(args[n], XmNclientData, dd); n++;
  XtSetArg(args[n], XmNcursorForeground, BlackPixelOfScreen(screen)); n++;
  XtSetArg(args[n], XmNcursorBackground, WhitePixelOfScreen(screen)); n++;
  XtSetArg(args[n], XmNsourcePixmapIcon, dragIcon); n++;
  Widget dc = XmDragStart(pane, ev, args, n);
  if (!dc) {
    // Without a drag context no destroy callback will come, so the record is freed here.
    delete dd;
    return;
  }
  XtAddCallback(dc, XmNdropFinishCallback, dropFinished, dd);
  XtAddCallback(dc, XmNdestroyCallback, dragGone, dd);
}

// Both timeouts hold pointers to the desk or its drop record and must not fire once the desk is
// gone. Names not yet delivered are dropped without a callback.
void _XmFileSDDropCleanup(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->scrollTimer) XtRemoveTimeOut(p->scrollTimer);
  p->scrollTimer = 0;
  if (p->dropRecord) freeRecord(p->dropRecord);
  p->dropRecord = NULL;
}
