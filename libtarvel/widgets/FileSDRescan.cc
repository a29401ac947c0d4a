// XmFileSelectionDesk: the directory tree, the rescan of the file pane and
// the presentation of the entries read (items, icons, detail lines, order),
// and the callbacks of the tree and the pane.
#include <Xm/XmP.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>
#include <Xm/ScrolledW.h>
#include <Xm/Text.h>
#include <X11/cursorfont.h>
#include <unistd.h>
#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "base/i18n.h"
#include "base/paths.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"
#include "widgets/FileSDP.h"

// Runs a tree of directory records, filled level by level, and a pane that shows one directory's
// entries as icons or detail lines. A selection in the tree makes its record current and goes
// through _XmFileSDRescan, at once or after a delay, to doRescan, which reads the directory, then
// to present, which fills the pane, and finishScan, which informs the application. Opening a
// directory in the pane moves the tree's selection instead of reading by itself. Pane items point
// into the paneItems array, so the panes must be emptied before _XmFileSDFreeEntries runs. Tree
// nodes own their directory records.
static Widget deskOfPane(Widget pane) { return XmFindFileSelectionDeskByChild(pane); }

// ---------------------------------------------------------------- busy cursor

void _XmFileSDSetBusy(Widget w, Boolean busy) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // An unrealized widget has no window yet, so there is nothing to set a cursor on.
  if (!p->useBusyCursor || !XtIsRealized(w)) return;
  if (busy) {
    // The cursor is created on first use and kept in the widget part, so repeated scans do not
    // allocate further cursors on the server.
    if (!p->busyCursor) p->busyCursor = XCreateFontCursor(XtDisplay(w), XC_watch);
    XDefineCursor(XtDisplay(w), XtWindow(w), p->busyCursor);
  } else {
    XUndefineCursor(XtDisplay(w), XtWindow(w));
  }
  // The scan that follows blocks the event loop, so without the flush the cursor request could
  // stay in the output buffer until the scan is over.
  XFlush(XtDisplay(w));
}

// ---------------------------------------------------------------- directory records

static void freeDirItem(t_node *, XtPointer data) {
  // Runs as the delete callback of a tree node, so a record lives exactly as long as its node.
  // Deleting nodes therefore invalidates each XmFileSDDirItem pointer held elsewhere.
  XmFileSDDirItem *d = (XmFileSDDirItem *)data;
  Widget w = d->desk;
  // When the current directory itself goes away, currentDir is cleared so that later code finds
  // NULL and not freed memory. A desk under destruction is left untouched.
  if (w && !w->core.being_destroyed) {
    XmFileSelectionDeskPart *p = &FSD(w);
    if (p->currentDir == d) p->currentDir = NULL;
  }
  XtFree(d->path);
  XtFree(d->linkTarget);
  XtFree(d->chosen);
  XtFree((char *)d);
}

// Makes a record with its own copies of the strings. XtCalloc zeroes the rest, so node, chosen
// and, when no stat is given, st start out empty. The caller must attach the record to a node
// together with freeDirItem.
static XmFileSDDirItem *newDirItem(Widget w, const std::string &path, const char *link, const struct stat *st) {
  XmFileSDDirItem *d = (XmFileSDDirItem *)XtCalloc(1, sizeof *d);
  d->desk = w;
  d->path = XtNewString(path.c_str());
  d->linkTarget = link ? XtNewString(link) : NULL;
  if (st) d->st = *st;
  return d;
}

// The tree icon of a directory by the user's access.
static XjtIcon *dirIcon(Widget w, const struct stat *st, bool tree) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // The values are permission bits: 4 asks for read and 2 for write. Read is tested first, so a
  // directory that is neither readable nor writable gets the deny-read icon if that icon is in
  // use, and otherwise falls through to the write test.
  bool readable = XjtAccess(st, 4), writable = XjtAccess(st, 2);
  if (!readable && p->useDenyReadIcon)
    return p->icons[tree ? FSD_ICON_TREE_DIR_DENY_READ : FSD_ICON_DESK_DIR_DENY_READ];
  if (!writable && p->useDenyWriteIcon)
    return p->icons[tree ? FSD_ICON_TREE_DIR_DENY_WRITE : FSD_ICON_DESK_DIR_DENY_WRITE];
  return p->icons[tree ? FSD_ICON_TREE_DIR : FSD_ICON_DESK_DIR];
}

// Adds a tree item for the subdirectory NAME (entry E) below PARENT.
// NAME as the panes show it: bytes that are no characters escaped.
static std::string shownName(const char *name) {
  // XjtShownFileName returns allocated memory, so it is copied into the string and freed here.
  char *shown = XjtShownFileName(name);
  std::string r = shown;
  XtFree(shown);
  return r;
}

// The tree item of the subdirectory NAME under PARENT.
static t_node *findSubdir(Widget w, t_node *parent, const char *name) {
  // Nodes are labelled with the escaped name, so the raw name must take the same conversion before
  // the lookup; comparing raw bytes would miss names that needed escaping and add them twice.
  return XmPrjTreeFindItemOneLevel(FSD(w).dirTree, parent, shownName(name).c_str());
}

// Creates record and node together and links them both ways: the node's client data is the record,
// and d->node is the node. PARENTDIR's path must end in "/", so "/usr/" with the entry "lib" gives
// "/usr/lib/".
static t_node *addSubdir(Widget w, t_node *parent, XmFileSDDirItem *parentDir, const XmFileSDEntry &e) {
  XmFileSelectionDeskPart *p = &FSD(w);
  std::string path = std::string(parentDir->path) + e.name + "/";
  // For a symbolic link the target's data decides access and link count, since the link's own data
  // says nothing about the directory behind it.
  const struct stat *st = e.targetStat ? e.targetStat : &e.st;
  XmFileSDDirItem *d = newDirItem(w, path, e.linkTarget, st);
  bool readable = XjtAccess(st, 4);
  int state = XmSLAM_CLOSE;
  // Guesses whether the node has subdirectories not yet read. The cheap way uses the traditional
  // Unix link count, 2 for a directory plus 1 for each subdirectory: 2 leaves the node closed, 3
  // marks it undefined. File systems that do not count this way need scanDirOnSubDirs, which looks
  // into the directory at the cost of another read.
  if (p->scanDirOnSubDirs ? XmFileSDHasSubdirectory(d->path) : (st->st_nlink > 2 && readable))
    state = XmSLAM_UNDEFINED;
  t_node *n =
      XmPrjTreeAddItem(p->dirTree, parent, shownName(e.name).c_str(), dirIcon(w, st, true), d, state, NULL, NULL, NULL);
  d->node = n;
  XmPrjTreeAddDeleteItemCallback(p->dirTree, n, freeDirItem, d);
  if (!readable) XmPrjTreeSetSelectable(p->dirTree, n, False);
  return n;
}

// Works because addSubdir and _XmFileSDBuildTree both store the record as the node's client data.
XmFileSDDirItem *_XmFileSDDirOfNode(Widget, t_node *node) {
  return node ? (XmFileSDDirItem *)XmPrjTreeGetClientDataFromNode(node) : NULL;
}

// Adds the subdirectories of DIR not yet under its node; the count added.
static int addSubdirs(Widget w, XmFileSDDirItem *dir) {
  // Names already present are skipped, so this can run again on a filled node and adds just what
  // is new. Nodes of vanished directories are not removed.
  XmFileSDEntry *entries = NULL;
  int n = XmFileSDReadDirectory(dir->path, XmFILESD_READ_TREE, NULL, 0, &entries);
  int added = 0;
  for (int i = 0; i < n; i++)
    if (!findSubdir(w, dir->node, entries[i].name)) {
      addSubdir(w, dir->node, dir, entries[i]);
      added++;
    }
  XmFileSDFreeEntries(entries, n);
  return added;
}

// ---------------------------------------------------------------- tree

static void clearPane(Widget w) {
  // The items go first because their client data points into paneItems, which _XmFileSDFreeEntries
  // releases.
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->fileDesk) XmPrjDeskDeleteAllItems(p->fileDesk);
  if (p->fileList) XmPrjTreeDeleteAllItems(p->fileList);
  _XmFileSDFreeEntries(w);
}

// Throws the tree away and rebuilds it from "/" down to PATH, reading just the directories on the
// way. A path that cannot be normalized rings the bell, calls the noMatch callbacks and falls back
// to the working directory, or to "/" if that is unknown too.
void _XmFileSDBuildTree(Widget w, const char *path) {
  XmFileSelectionDeskPart *p = &FSD(w);
  char buf[PATH_MAX];
  std::string target;
  if (XmFileSDNormalizePath(path, buf)) target = buf;
  else {
    XjtBell(w);
    XmFileSelectionDeskCallbackStruct cbs;
    memset(&cbs, 0, sizeof cbs);
    cbs.reason = XmCR_NO_MATCH;
    XtCallCallbackList(w, p->noMatchCallback, &cbs);
    if (!getcwd(buf, sizeof buf)) strcpy(buf, "/");
    target = buf;
  }
  // Record paths end in "/", so the target must too, both for the comparison below and because the
  // descent cuts each component at its closing slash.
  if (target.empty() || target.back() != '/') target += "/";
  // This must be settled before the tree is emptied, since deleting the nodes frees the record
  // that currentDir points to. The scroll origins are saved for the same reason.
  bool same = p->currentDir && target == p->currentDir->path;
  int ox = 0, oy = 0;
  if (same) XmPrjTreeGetOrigins(p->dirTree, &ox, &oy);
  // A pending rescan is cancelled, as it was asked for a tree that is about to disappear.
  if (p->rescanTimer) XtRemoveTimeOut(p->rescanTimer);
  p->rescanTimer = 0;
  clearPane(w);
  p->lastChosen = NULL;
  XmPrjTreeSetEditable(p->dirTree, False);
  XmPrjTreeDeleteAllItems(p->dirTree);
  p->currentDir = NULL;
  struct stat st;
  // The zeroed buffer gives the root record defined contents even when stat fails.
  memset(&st, 0, sizeof st);
  bool rootOk = stat("/", &st) == 0;
  XmFileSDDirItem *root = newDirItem(w, "/", NULL, &st);
  XjtIcon *icon = !rootOk && p->useDenyReadIcon ? p->icons[FSD_ICON_TREE_DIR_DENY_READ] : dirIcon(w, &st, true);
  root->node = XmPrjTreeAddItem(p->dirTree, NULL, "/", icon, root, XmSLAM_UNDEFINED, NULL, NULL, NULL);
  XmPrjTreeAddDeleteItemCallback(p->dirTree, root->node, freeDirItem, root);
  XmFileSDDirItem *cur = root;
  // Position 1 skips the leading slash. For "/usr/lib/" the first round finds the slash at 4 and
  // takes "usr", the second starts at 5, finds 8 and takes "lib", and position 9 equals the length
  // and ends the loop. The target "/" never enters it.
  size_t pos = 1;
  while (pos < target.size()) {
    size_t slash = target.find('/', pos);
    std::string name = target.substr(pos, slash - pos);
    // All subdirectories of the level are added before the next component is looked up, so the
    // siblings of the path show up in the tree as well.
    addSubdirs(w, cur);
    XmPrjTreeChangeState(p->dirTree, cur->node, XmSLAM_OPEN);
    t_node *next = findSubdir(w, cur->node, name.c_str());
    // A component that is not among the nodes ends the descent, and the deepest directory reached
    // becomes the current one.
    if (!next) break;
    cur = _XmFileSDDirOfNode(w, next);
    pos = slash + 1;
  }
  p->currentDir = cur;
  // Without a file pane the selection callback is not hooked, so the children of the final
  // directory are read here.
  if (!p->useFileDesk) {
    addSubdirs(w, cur);
    XmPrjTreeChangeState(p->dirTree, cur->node, XmSLAM_OPEN);
  }
  XmPrjTreeSortItems(p->dirTree, False);
  // With the keep-tree flag on a realized widget the tree stays locked, and
  // XmFileSelectionDeskUpdate, which sets that flag, unlocks it afterwards.
  if (!XtIsRealized(w) || !(p->updateFlags & FSD_UPDATE_KEEP_TREE)) XmPrjTreeSetEditable(p->dirTree, True);
  if (same) XmPrjTreeSetOrigins(p->dirTree, ox, oy);
  XmPrjTreeSetNode(p->dirTree, cur->node);
}

// Opens the node of DIR and, if SELECT names a subdirectory below it, makes that the tree's
// current node. The directory is read only when its node has no children yet; otherwise the known
// children are used, and a name not found among them just leaves the node open.
void _XmFileSDExpandDir(Widget w, XmFileSDDirItem *dir, const char *select) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!dir) return;
  t_node *target = NULL;
  if (XmPrjTreeGetItemsCount(p->dirTree, dir->node) > 0) {
    if (select) target = findSubdir(w, dir->node, select);
    if (!target) {
      if (XmPrjTreeGetState(p->dirTree, dir->node) != XmSLAM_OPEN)
        XmPrjTreeChangeState(p->dirTree, dir->node, XmSLAM_OPEN);
      return;
    }
  } else {
    _XmFileSDSetBusy(w, True);
    addSubdirs(w, dir);
    XmPrjTreeChangeState(p->dirTree, dir->node, XmSLAM_OPEN);
    if (select) target = findSubdir(w, dir->node, select);
    XmPrjTreeSortChildren(p->dirTree, dir->node);
    _XmFileSDSetBusy(w, False);
  }
  if (target) {
    if (XmPrjTreeGetState(p->dirTree, dir->node) != XmSLAM_OPEN)
      XmPrjTreeChangeState(p->dirTree, dir->node, XmSLAM_OPEN);
    // This comes last because moving the tree's selection can start a rescan that frees the pane
    // entries, and SELECT may point into one of them, as it does when called from
    // _XmFileSDOpenPaneEntry.
    XmPrjTreeSetNode(p->dirTree, target);
  }
}

// ---------------------------------------------------------------- entries

void _XmFileSDFreeEntries(Widget w) {
  // Releases the entries and the parallel paneItems array, with index i meaning the same file in
  // both. Items never filled have a NULL path, which XtFree accepts. It may be called again when
  // nothing is left.
  XmFileSelectionDeskPart *p = &FSD(w);
  for (int i = 0; i < p->entryCount; i++) {
    XmFileSDItem *it = &p->paneItems[i];
    XtFree(it->path);
  }
  XtFree((char *)p->paneItems);
  p->paneItems = NULL;
  if (p->entries) XmFileSDFreeEntries(p->entries, p->entryCount);
  p->entries = NULL;
  p->entryCount = 0;
  p->itemCount = 0;
  // It points into the array just freed.
  p->lastChosen = NULL;
}

// ---------------------------------------------------------------- pane order

static XmFileSDItem *deskItemOf(const void *a) {
  // Sort procedures receive pointers to array elements, as with qsort, and the elements are node
  // pointers, hence the extra dereference here and in listItemOf.
  return (XmFileSDItem *)XmPrjDeskGetClientDataFromItem(*(l_node **)a);
}
static XmFileSDItem *listItemOf(const void *a) {
  return (XmFileSDItem *)XmPrjTreeGetClientDataFromNode(*(t_node **)a);
}

// Directories before other entries, ".." before other directories; 0 when
// that does not decide.
static int groupOrder(const XmFileSDItem *a, const XmFileSDItem *b) {
  // Missing client data is treated as undecided, which leaves the order to the caller's next
  // criterion.
  if (!a || !b) return 0;
  if (a->isDir != b->isDir) return a->isDir ? -1 : 1;
  bool ua = strcmp(a->name, "..") == 0, ub = strcmp(b->name, "..") == 0;
  if (ua != ub) return ua ? -1 : 1;
  return 0;
}

// Within a group the names are compared byte by byte, so "Zeta" comes before "alpha".
static int deskOrder(const void *a, const void *b) {
  XmFileSDItem *x = deskItemOf(a), *y = deskItemOf(b);
  int g = groupOrder(x, y);
  if (g || !x || !y) return g;
  return strcmp(x->name, y->name);
}

// The grouping is applied before the sort direction, so directories stay on top in a descending
// sort too. Size and date are compared as numbers, and other columns or equal values go to the
// list's own procedure.
static int listOrder(const void *a, const void *b) {
  XmFileSDItem *x = listItemOf(a), *y = listItemOf(b);
  int g = groupOrder(x, y);
  if (g) return g;
  Widget list = XmPrjTreeGetTreeWidgetFromItem(*(t_node **)a);
  int direction = 0;
  // Columns count from 1 in the order of the title string, so 4 is Size and 5 is Date. Without a
  // list widget the name column is assumed.
  int column = list ? XmPrjTreeGetSortColumn(list, &direction) : 1;
  Widget w = list ? deskOfPane(list) : NULL;
  if (w) {
    // Remembering the user's choice here lets the desk know the column and direction last sorted
    // by, without a separate callback for clicks on the titles.
    FSD(w).sortColumn = column;
    FSD(w).sortDirection = (unsigned char)direction;
  }
  // The cells are text, and as text "10000" would sort before "900". The stat values give 900
  // first, or last when the direction is 1.
  if (x && y && x->entry && y->entry && (column == 4 || column == 5)) {
    long long vx = column == 4 ? (long long)x->entry->st.st_size : (long long)x->entry->st.st_mtime;
    long long vy = column == 4 ? (long long)y->entry->st.st_size : (long long)y->entry->st.st_mtime;
    if (vx != vy) {
      int r = vx < vy ? -1 : 1;
      return direction == 1 ? -r : r;
    }
  }
  // This is the procedure that ensurePane saved before installing listOrder; the toolkit default
  // stands in when none was saved.
  auto own = w ? (XmPrjTreeSortProc)FSD(w).savedListSortProc : NULL;
  return (own ? own : XmPrjTreeDefaultSortProc)(a, b);
}

// ---------------------------------------------------------------- pane callbacks

static XmFileSDItem *paneItem(XtPointer call, bool tree) {
  // The two panes pass different callback structures, so the caller must say which one raised the
  // call; a wrong flag would read the fields at the wrong offsets.
  if (!call) return NULL;
  return tree ? (XmFileSDItem *)((XmPrjTreeCallbackStruct *)call)->clientData
              : (XmFileSDItem *)((XmPrjDeskCallbackStruct *)call)->clientData;
}

static XEvent *paneEvent(XtPointer call, bool tree) {
  if (!call) return NULL;
  return tree ? ((XmPrjTreeCallbackStruct *)call)->event : ((XmPrjDeskCallbackStruct *)call)->event;
}

static void paneSelection(Widget pane, XtPointer, XtPointer call) {
  Widget w = deskOfPane(pane);
  if (!w) return;
  XmFileSelectionDeskPart *p = &FSD(w);
  // present moves the selection itself while filling the pane. Such changes are not user choices
  // and must not overwrite the selection text or reach the application.
  if (p->flags & FSD_RESCAN_SELECTS) return;
  bool tree = pane == p->fileList;
  XmFileSDItem *it = paneItem(call, tree);
  if (!it) return;
  _XmFileSDWriteSelectionText(w, it->path);
  if (it->dir) {
    // The path is copied into the directory record because the item is freed at the next scan.
    // present uses the copy to find the entry again when the same entries are shown in another
    // form.
    XtFree(it->dir->chosen);
    it->dir->chosen = XtNewString(it->path);
  }
  p->lastChosen = it;
  XmFileSelectionDeskCallbackStruct cbs;
  _XmFileSDFillCallback(w, &cbs, XmCR_SINGLE_SELECT, paneEvent(call, tree));
  XtCallCallbackList(w, p->singleSelectionCallback, &cbs);
  _XmFileSDDefaultButtonForItem(w, it);
}

// Mirrors the pane's selection state into the item, from which present restores it after a change
// of representation.
static void paneMultiple(Widget pane, XtPointer, XtPointer call) {
  Widget w = deskOfPane(pane);
  if (!w) return;
  bool tree = pane == FSD(w).fileList;
  XmFileSDItem *it = paneItem(call, tree);
  if (it) it->selected = tree ? ((XmPrjTreeCallbackStruct *)call)->selected : ((XmPrjDeskCallbackStruct *)call)->selected;
}

void _XmFileSDOpenPaneEntry(Widget w, XmFileSDItem *it, XEvent *ev) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // When only directories can be chosen, a double click on one is the final choice and not a step
  // into it, so it takes the path of the default action below.
  bool dirsOnly = p->selectionDeskType == XmSELECT_ONLY_DIRS;
  if (it->isDir && !dirsOnly) {
    XmFileSDDirItem *cur = p->currentDir;
    if (!cur) return;
    if (strcmp(it->name, "..") == 0) {
      // Going up uses the tree's parent node. At the root there is none and nothing happens.
      t_node *parent = XmPrjTreeGetParent(p->dirTree, cur->node);
      if (parent) {
        p->flags |= FSD_PANE_DEFAULT_ACTION;
        XmPrjTreeSetNode(p->dirTree, parent);
      }
      return;
    }
    // Entering needs both read permission, 4, to list the names and search permission, 1, to reach
    // the entries.
    if (!XjtAccess(it->st, 4) || !XjtAccess(it->st, 1)) {
      XjtBell(w);
      return;
    }
    // The flag makes treeSelection rescan at once and not after the delay. After the call IT may
    // already be freed by that rescan, so nothing below touches it before returning.
    p->flags |= FSD_PANE_DEFAULT_ACTION;
    _XmFileSDExpandDir(w, cur, it->name);
    // doRescan clears the flag as well, but when no rescan came about it would otherwise remain
    // and speed up an unrelated later selection.
    p->flags &= ~FSD_PANE_DEFAULT_ACTION;
    return;
  }
  XmFileSelectionDeskCallbackStruct cbs;
  // Set before the callback structure is filled, so the desk's chosen item is the one being opened
  // even if no selection came first.
  p->lastChosen = it;
  _XmFileSDFillCallback(w, &cbs, XmCR_DEFAULT_ACTION, ev);
  XtCallCallbackList(w, p->defaultActionCallback, &cbs);
  // The default action also counts as pressing OK, provided there is a button and the application
  // has registered an OK callback.
  if (p->style == XmFILE_SELECTION_USE_ACTION_AREA && p->okCallback && p->okButton)
    XtCallCallbacks(p->okButton, XmNactivateCallback, NULL);
}

static void paneDefaultAction(Widget pane, XtPointer, XtPointer call) {
  Widget w = deskOfPane(pane);
  if (!w) return;
  bool tree = pane == FSD(w).fileList;
  XmFileSDItem *it = paneItem(call, tree);
  if (it) _XmFileSDOpenPaneEntry(w, it, paneEvent(call, tree));
}

// Reports the entry chosen last, if there is one, and lets the default button follow it. A pane
// without a chosen entry passes NULL on as the item.
static void paneFocus(Widget pane, XtPointer, XtPointer call) {
  Widget w = deskOfPane(pane);
  if (!w) return;
  XmFileSelectionDeskPart *p = &FSD(w);
  bool tree = pane == p->fileList;
  XmFileSDItem *it = p->lastChosen;
  _XmFileSDDefaultButtonForItem(w, it);
  XmFileSelectionDeskCallbackStruct cbs;
  _XmFileSDFillCallback(w, &cbs, XmCR_FOCUS, paneEvent(call, tree));
  if (it) cbs.directory = it->path;
  XtCallCallbackList(w, p->focusCallback, &cbs);
}

static void hookPane(Widget w, Widget pane) {
  XtAddCallback(pane, XmNselectionChanged, paneSelection, w);
  XtAddCallback(pane, XmNmultipleSelectionCallback, paneMultiple, w);
  XtAddCallback(pane, XmNdefaultActionCallback, paneDefaultAction, w);
  XtAddCallback(pane, XmNfocusCallback, paneFocus, w);
  XtAddCallback(pane, XmNstartDragCallback, _XmFileSDStartDrag, w);
}

// Creates or switches to the pane of the representation.
static Widget ensurePane(Widget w) {
  // Each of the two panes is created when first needed and then kept; switching the representation
  // just manages one and unmanages the other.
  XmFileSelectionDeskPart *p = &FSD(w);
  bool detail = p->representation == XmREPRESENTATION_DETAIL;
  Widget want = detail ? p->fileList : p->fileDesk;
  Arg a[16];
  Cardinal n = 0;
  if (!want) {
    if (detail) {
      XtSetArg(a[n], XmNvisualMode, 1); n++;
      XtSetArg(a[n], XmNtitleString, "Name|User|Group|Size|Date|Permissions|Link to"); n++;
      XtSetArg(a[n], XmNnumColumns, 7); n++;
      XtSetArg(a[n], XmNdelimeter, '|'); n++;
      XtSetArg(a[n], XmNcanSlam, False); n++;
      XtSetArg(a[n], XmNtreeTrunkDrawing, False); n++;
      XtSetArg(a[n], XmNselectionPolicy, p->selectionPolicy); n++;
      XtSetArg(a[n], XmNuseSort, True); n++;
      XtSetArg(a[n], XmNsortColumn, p->sortColumn); n++;
      XtSetArg(a[n], XmNsortDirection, p->sortDirection); n++;
      p->fileList = want = XmCreateScrolledTreeList(p->rightSWForm, (String) "fsdFileList", a, n);
      XmPrjTreeSetColumnType(want, 4, 0, 2);
      XmPrjTreeSetAllColumnsSortable(want, True);
      if (p->fullInfoLayoutString && *p->fullInfoLayoutString)
        XmPrjTreeSetColumnsLayoutString(want, p->fullInfoLayoutString);
      // The built-in procedure must be read before it is replaced, because listOrder falls back on
      // it for the text columns.
      XtVaGetValues(want, XmNsortProc, &p->savedListSortProc, NULL);
      XtVaSetValues(want, XmNsortProc, listOrder, NULL);
    } else {
      XtSetArg(a[n], XmNselectionPolicy, p->selectionPolicy); n++;
      XtSetArg(a[n], XmNsortItems, False); n++;
      p->fileDesk = want = XmCreateScrolledDeskList(p->rightSWForm, (String) "fsdFileDesk", a, n);
      XtVaGetValues(want, XmNsortProc, &p->savedDeskSortProc, NULL);
      XtVaSetValues(want, XmNsortProc, deskOrder, NULL);
    }
    // The creation functions return the inner list, while its parent is the scrolled window that
    // sits in the form. Attachments and managing therefore apply to the parent.
    XtVaSetValues(XtParent(want), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNspacing, 0, NULL);
    XtOverrideTranslations(want, _XmFileSDPanelsTranslts);
    hookPane(w, want);
    XtManageChild(want);
  }
  Widget other = detail ? p->fileDesk : p->fileList;
  // The pane being hidden is emptied first, as its items refer to the same records that present is
  // about to refill for the other pane.
  if (other && XtIsManaged(XtParent(other))) {
    if (other == p->fileDesk) XmPrjDeskDeleteAllItems(other);
    else XmPrjTreeDeleteAllItems(other);
    XtUnmanageChild(XtParent(other));
  }
  if (!XtIsManaged(XtParent(want))) XtManageChild(XtParent(want));
  _XmFileSDRegisterDropSite(w, want);
  p->filePane = want;
  return want;
}

// ---------------------------------------------------------------- presenting

// The title text: TITLE with its first "%s" replaced by DIR and its first
// "%d" by COUNT ("%%" is a percent sign; other conversions stay as text).
static std::string formatTitle(const char *title, const char *dir, int count) {
  // With the title "%s: %d entries, 100%%", the directory "/usr/" and the count 12 the result is
  // "/usr/: 12 entries, 100%". A second "%s" or a lone "%" at the end is copied as it stands.
  std::string out;
  bool s = false, d = false;
  for (const char *c = title; *c; c++) {
    if (c[0] == '%' && c[1] == 's' && !s) { out += dir; s = true; c++; }
    else if (c[0] == '%' && c[1] == 'd' && !d) { out += std::to_string(count); d = true; c++; }
    else if (c[0] == '%' && c[1] == '%') { out += '%'; c++; }
    else out += *c;
  }
  return out;
}

static void setTitle(Widget w, const std::string &text, bool flush) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->title) return;
  XmString s = XmStringCreateLocalized((char *)text.c_str());
  XtVaSetValues(p->title, XmNlabelString, s, NULL);
  XmStringFree(s);
  // The scan blocks event handling, so a text meant to be seen during it has to be drawn
  // immediately.
  if (flush && XtIsRealized(p->title)) {
    XmUpdateDisplay(p->title);
    XFlush(XtDisplay(w));
  }
}

// Shows the entries read (p->entries) in the pane; READ tells whether they
// were just read (new tree items then learned).
static void present(Widget w, bool read, const char *keepCurrent) {
  // Needs a current directory and a paneItems array with room for the entries. It refills the
  // items in place, so a pointer such as lastChosen still refers to the same file after a
  // re-presentation.
  XmFileSelectionDeskPart *p = &FSD(w);
  XmFileSDDirItem *dir = p->currentDir;
  Widget pane = ensurePane(w);
  bool detail = pane == p->fileList;
  if (detail) XmPrjTreeDeleteAllItems(pane);
  else XmPrjDeskDeleteAllItems(pane);
  if (detail) XmPrjTreeSetEditable(pane, False);
  else XmPrjDeskSetEditable(pane, False);
  bool newTreeItems = false;
  bool rootDir = strcmp(dir->path, "/") == 0;
  int shown = 0;
  // Directories first, then the rest, each in the order read.
  std::vector<int> order;
  // The vector holds indexes, so entries and paneItems stay in step. A file, a directory, a file
  // and a directory, numbered 0 to 3, give the order 1, 3, 0, 2.
  for (int pass = 0; pass < 2; pass++)
    for (int i = 0; i < p->entryCount; i++) {
      XmFileSDEntry &e = p->entries[i];
      const struct stat *st = e.targetStat ? e.targetStat : &e.st;
      if ((pass == 0) == S_ISDIR(st->st_mode)) order.push_back(i);
    }
  for (int i : order) {
    XmFileSDEntry &e = p->entries[i];
    XmFileSDItem *it = &p->paneItems[i];
    struct stat *st = e.targetStat ? e.targetStat : &e.st;
    bool up = strcmp(e.name, "..") == 0;
    // The root has no parent to go up to. The skipped item keeps a NULL node, which the later
    // loops test for.
    if (up && rootDir) continue;
    bool isDir = S_ISDIR(st->st_mode);
    // The selection mark is carried across the memset on a re-presentation; after a fresh read
    // there is no earlier selection to keep.
    Boolean wasSelected = read ? False : it->selected;
    // The old path must be freed before the memset wipes the pointer, or it would leak each time
    // the representation changes.
    XtFree(it->path);
    memset(it, 0, sizeof *it);
    it->selected = wasSelected;
    it->dir = dir;
    it->entry = &e;
    it->st = st;
    it->isDir = isDir;
    it->name = e.name;
    if (up) it->path = XtNewString(dir->path);
    else it->path = XtNewString((std::string(dir->path) + e.name + (isDir ? "/" : "")).c_str());
    e.item = it;
    // A directory created since the tree was last read is noticed here and gets its node, so the
    // tree catches up with the pane without a read of its own.
    if (isDir && !up && read && !findSubdir(w, dir->node, e.name)) {
      addSubdir(w, dir->node, dir, e);
      newTreeItems = true;
    }
    if (isDir) {
      it->largeIcon = up ? p->icons[FSD_ICON_DESK_DIR_UP] : dirIcon(w, st, false);
      it->smallIcon = up ? p->icons[FSD_ICON_TREE_DIR_UP] : dirIcon(w, st, true);
    } else {
      XjtIcon *icon = NULL;
      // The icon procedure also acts as a filter: an entry it rejects or gives no icon is left out
      // of the pane and out of the count.
      if (!p->getIconProc(w, st, it->path, &icon) || !icon) continue;
      it->largeIcon = it->smallIcon = icon;
    }
    if (detail) {
      char *line = XmFileSDDetailLine(&p->names, &e);
      t_node *n = XmPrjTreeAddSimpleItemToItem(pane, NULL, line, it->smallIcon, it);
      XtFree(line);
      it->node = n;
      // Entries of the kind that cannot be chosen are still shown, since directories are needed
      // for moving around, but they cannot be selected.
      if ((p->selectionDeskType == XmSELECT_ONLY_FILES && isDir) ||
          (p->selectionDeskType == XmSELECT_ONLY_DIRS && !isDir))
        XmPrjTreeSetSelectable(pane, n, False);
    } else {
      l_node *n = XmPrjDeskAddItem(pane, shownName(e.name).c_str(), it->largeIcon, it);
      it->node = n;
      if (n && ((p->selectionDeskType == XmSELECT_ONLY_FILES && isDir) ||
                (p->selectionDeskType == XmSELECT_ONLY_DIRS && !isDir)))
        XmPrjDeskSetSelectable(pane, n, False);
    }
    shown++;
  }
  dir->shown = shown;
  if (newTreeItems) {
    XmPrjTreeSortChildren(p->dirTree, dir->node);
    XmPrjTreeUpdateItem(p->dirTree, dir->node);
  }
  // The current item: kept by path, the entry chosen here last on a
  // re-presentation, else the first entry.
  const char *want = keepCurrent ? keepCurrent : (!read ? dir->chosen : NULL);
  void *current = NULL, *first = NULL;
  // Sorting comes before the first item is looked up, because the fallback for the current item is
  // the first one in sorted order.
  if (detail) XmPrjTreeSortItems(pane, False);
  else XmPrjDeskSortItems(pane);
  for (int i : order) {
    XmFileSDItem *it = &p->paneItems[i];
    if (!it->node) continue;
    if (want && it->path && strcmp(it->path, want) == 0) current = it->node;
  }
  if (detail) first = XmPrjTreeGetFirstNode(pane);
  else {
    l_node **ids = NULL;
    int n = XmPrjDeskGetIdList(pane, &ids);
    first = n > 0 ? ids[0] : NULL;
    XtFree((char *)ids);
  }
  if (!current) current = first;
  // Both the current item and the restored selections are set under this flag, so that
  // paneSelection ignores them.
  p->flags |= FSD_RESCAN_SELECTS;
  if (current) {
    if (detail) XmPrjTreeSetNode(pane, (t_node *)current);
    else XmPrjDeskSetItem(pane, (l_node *)current);
  }
  // Setting the current item can drop other selections, so the marked ones are selected again
  // after it.
  if (!read)
    for (int i : order) {
      XmFileSDItem *it = &p->paneItems[i];
      if (it->node && it->selected) {
        if (detail) XmPrjTreeSelectItem(pane, (t_node *)it->node);
        else XmPrjDeskSelectItem(pane, (l_node *)it->node);
      }
    }
  p->flags &= ~FSD_RESCAN_SELECTS;
  // With the keep-view flag the pane stays locked until XmFileSelectionDeskUpdate has unlocked it
  // and put its scroll position back.
  if (!(p->updateFlags & FSD_UPDATE_KEEP_VIEW)) {
    if (detail) XmPrjTreeSetEditable(pane, True);
    else XmPrjDeskSetEditable(pane, True);
  }
  p->itemCount = shown;
  XtFree((char *)p->itemTable);
  p->itemTable = NULL;
}

// Step after presenting: callback, selection text, title, focus.
static void finishScan(Widget w) {
  // Must run after the counts are set, since the title shows itemCount. The same step serves a
  // fresh scan and a re-presentation.
  XmFileSelectionDeskPart *p = &FSD(w);
  XmFileSDDirItem *dir = p->currentDir;
  XmFileSelectionDeskCallbackStruct cbs;
  memset(&cbs, 0, sizeof cbs);
  cbs.reason = XmCR_OK;
  cbs.path = dir->path;
  cbs.directory = dir->path;
  cbs.name = XmPrjTreeGetNameItem(p->dirTree, dir->node);
  cbs.stat = &dir->st;
  XtCallCallbackList(w, p->fileListChangedCallback, &cbs);
  // The callbacks run application code, which may have removed the current directory; freeDirItem
  // then leaves NULL here.
  if (!p->currentDir) return;
  if (p->style == XmFILE_SELECTION_USE_ACTION_AREA) {
    // A text belonging to another directory is dropped and replaced by the new path below. If the
    // directory is the same as last time, the text is kept.
    if (!p->lastShownDirectory || strcmp(p->lastShownDirectory, dir->path) != 0) {
      XtFree(p->selectionTextString);
      p->selectionTextString = NULL;
    }
    if (!p->selectionTextString || !*p->selectionTextString) {
      XtFree(p->selectionTextString);
      p->selectionTextString = XtNewString(dir->path);
    }
    _XmFileSDWriteSelectionText(w, p->selectionTextString);
    XtFree(p->lastShownDirectory);
    p->lastShownDirectory = XtNewString(dir->path);
    // This also takes away the scanning message that doRescan put into the title.
    setTitle(w, formatTitle(p->titleString, dir->path, p->itemCount), false);
  }
  if (p->filePane && XtIsManaged(p->filePane) && XtIsRealized(w)) {
    Widget focus = XmGetFocusWidget(w);
    unsigned char orientation = XmHORIZONTAL;
    if (p->panedWindow) XtVaGetValues(p->panedWindow, XmNorientation, &orientation, NULL);
    // A tree squeezed by the sash to 2 pixels or less is practically invisible, so the keyboard
    // focus is moved from it to the pane. A desk without a paned window is measured by width.
    bool collapsed = orientation == XmVERTICAL ? p->dirTreeSW->core.height < 3 : p->dirTreeSW->core.width <= 2;
    if (focus == p->dirTree && collapsed) XmProcessTraversal(p->filePane, XmTRAVERSE_CURRENT);
  }
}

static void doRescan(Widget w, const char *keepCurrent) {
  // Does the actual reading for the current directory and runs to the end without returning to the
  // event loop. KEEPCURRENT is the path to make current again, or NULL for the first entry; it
  // must not point into paneItems, which is freed below.
  XmFileSelectionDeskPart *p = &FSD(w);
  XmFileSDDirItem *dir = p->currentDir;
  p->flags &= ~FSD_PANE_DEFAULT_ACTION;
  if (!dir) return;
  if (p->style == XmFILE_SELECTION_USE_ACTION_AREA) setTitle(w, tvi18n_gettext(" Scanning..."), true);
  struct stat st;
  // If the directory can no longer be examined, the record keeps its earlier data.
  if (stat(dir->path, &st) == 0) dir->st = st;
  // The panes are emptied before the entries are freed, as their items point to them.
  if (p->fileDesk) XmPrjDeskDeleteAllItems(p->fileDesk);
  if (p->fileList) XmPrjTreeDeleteAllItems(p->fileList);
  _XmFileSDFreeEntries(w);
  _XmFileSDSetBusy(w, True);
  XmPrjTreeSetEditable(p->dirTree, False);
  if (p->useFileDesk) {
    // The detail list orders itself by the chosen column, so sorting while reading is asked for
    // only with icons.
    bool sort = p->representation != XmREPRESENTATION_DETAIL;
    const XmFileSDPatternSet *filter = NULL;
    if (p->sets.sets && p->patternPosition >= 0 && p->patternPosition <= p->sets.count)
      filter = &p->sets.sets[p->patternPosition];
    p->entryCount = XmFileSDReadDirectory(dir->path, XmFILESD_READ_PANE, filter, sort, &p->entries);
    // The extra element gives an empty directory a real array too.
    p->paneItems = (XmFileSDItem *)XtCalloc(p->entryCount + 1, sizeof(XmFileSDItem));
    present(w, true, keepCurrent);
  } else {
    // With no pane the scan only completes the tree, and the count shown in the title is the
    // number of subdirectories.
    XmFileSDEntry *entries = NULL;
    int n = XmFileSDReadDirectory(dir->path, XmFILESD_READ_TREE, NULL, 0, &entries);
    for (int i = 0; i < n; i++)
      if (!findSubdir(w, dir->node, entries[i].name))
        addSubdir(w, dir->node, dir, entries[i]);
    XmFileSDFreeEntries(entries, n);
    dir->shown = n;
    p->itemCount = n;
  }
  // A double click or a click on the state icon asked for the node to be opened. That may only be
  // possible now, after the scan has added its children.
  if (p->lastTreeEvent.reason == XmCR_DEFAULT_ACTION ||
      (p->lastTreeEvent.part == XmPRJ_PART_STATE_ICON && p->lastTreeEvent.reason == XmCR_ACTIVATE)) {
    int state = XmPrjTreeGetState(p->dirTree, dir->node);
    if (state != XmSLAM_OPEN && XmPrjTreeGetItemsCount(p->dirTree, dir->node) > 0)
      XmPrjTreeChangeState(p->dirTree, dir->node, XmSLAM_OPEN);
  }
  if (!(p->updateFlags & FSD_UPDATE_KEEP_TREE)) XmPrjTreeSetEditable(p->dirTree, True);
  _XmFileSDSetBusy(w, False);
  p->flags &= ~FSD_FIRST_SCAN_BUSY;
  finishScan(w);
  // The request to focus the pane is used up once, and it stays pending as long as there is no
  // realized pane to receive it.
  if ((p->flags & FSD_FOCUS_PANE) && p->filePane && XtIsRealized(w)) {
    p->flags &= ~FSD_FOCUS_PANE;
    XmProcessTraversal(p->filePane, XmTRAVERSE_CURRENT);
  }
}

static void rescanTimeout(XtPointer closure, XtIntervalId *) {
  Widget w = (Widget)closure;
  // A timeout that has fired is already removed by Xt. Clearing the id first keeps _XmFileSDRescan
  // and others from removing it again.
  FSD(w).rescanTimer = 0;
  doRescan(w, NULL);
}

void _XmFileSDRescan(Widget w, Boolean now) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // At most one rescan is pending. Each new request restarts the delay, so stepping quickly
  // through five directories reads just the last one, provided the steps are shorter than
  // repeatDelay.
  if (p->rescanTimer) XtRemoveTimeOut(p->rescanTimer);
  p->rescanTimer = 0;
  if (now) doRescan(w, NULL);
  else
    p->rescanTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)p->repeatDelay,
                                     rescanTimeout, w);
}

void _XmFileSDRepresent(Widget w) {
  // Shows the entries already in memory in the current representation without reading the
  // directory again.
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->currentDir || !p->useFileDesk || !p->rightSWForm) return;
  Widget focusPane = p->filePane;
  bool hadFocus = focusPane && XmGetFocusWidget(w) == focusPane;
  p->flags |= FSD_REPRESENTING;
  const char *keep = p->lastChosen ? p->lastChosen->path : NULL;
  // The path is copied because present frees each item's path while refilling it, including the
  // one KEEP points to.
  std::string keepCopy = keep ? keep : "";
  if (!p->paneItems) p->paneItems = (XmFileSDItem *)XtCalloc(p->entryCount + 1, sizeof(XmFileSDItem));
  present(w, false, keep ? keepCopy.c_str() : NULL);
  p->flags &= ~FSD_REPRESENTING;
  finishScan(w);
  if (hadFocus || focusPane) XmProcessTraversal(p->filePane, XmTRAVERSE_CURRENT);
}

// Mode 0 rebuilds the whole tree for the same directory; other modes reread just the current
// directory and hold both views in place.
void XmFileSelectionDeskUpdate(Widget w, int mode) {
  if (!w || !XmIsFileSelectionDesk(w)) return;
  XmFileSelectionDeskPart *p = &FSD(w);
  if (!p->currentDir) return;
  if (mode == 0) {
    // The copy is needed because rebuilding the tree frees the record that owns this path.
    std::string path = p->currentDir->path;
    // The flag leaves unlocking the tree to this function, which does it below once the rebuild is
    // complete.
    p->updateFlags |= FSD_UPDATE_KEEP_TREE;
    _XmFileSDBuildTree(w, path.c_str());
    p->updateFlags &= ~FSD_UPDATE_KEEP_TREE;
    XmPrjTreeSetEditable(p->dirTree, True);
    return;
  }
  // Keep the views' positions and the pane's current item by path.
  int tx = 0, ty = 0;
  short dx = 0, dy = 0;
  int lx = 0, ly = 0;
  XmPrjTreeGetOrigins(p->dirTree, &tx, &ty);
  if (p->fileDesk) XmPrjDeskGetOrigins(p->fileDesk, &dx, &dy);
  if (p->fileList) XmPrjTreeGetOrigins(p->fileList, &lx, &ly);
  std::string keep;
  void *cur = NULL;
  if (p->filePane == p->fileDesk && p->fileDesk) cur = XmPrjDeskGetSelectedItem(p->fileDesk);
  else if (p->filePane && p->filePane == p->fileList) cur = XmPrjTreeGetSelectedItem(p->fileList);
  // The current item is remembered by path, since its node and record do not survive the rescan.
  // If the file has gone, present picks the first entry.
  if (cur) {
    XmFileSDItem *it = p->filePane == p->fileDesk ? (XmFileSDItem *)XmPrjDeskGetClientDataFromItem((l_node *)cur)
                                                  : (XmFileSDItem *)XmPrjTreeGetClientDataFromNode((t_node *)cur);
    if (it && it->path) keep = it->path;
  }
  // The rescan below makes a pending one superfluous.
  if (p->rescanTimer) XtRemoveTimeOut(p->rescanTimer);
  p->rescanTimer = 0;
  p->updateFlags |= FSD_UPDATE_KEEP_VIEW | FSD_UPDATE_KEEP_TREE;
  doRescan(w, keep.empty() ? NULL : keep.c_str());
  p->updateFlags &= ~(FSD_UPDATE_KEEP_VIEW | FSD_UPDATE_KEEP_TREE);
  XmPrjTreeSetEditable(p->dirTree, True);
  // The scroll positions are put back last, after filling and selecting, because both of those can
  // move the views.
  XmPrjTreeSetOrigins(p->dirTree, tx, ty);
  if (p->fileDesk) {
    XmPrjDeskSetEditable(p->fileDesk, True);
    XmPrjDeskSetOrigins(p->fileDesk, dx, dy);
  }
  if (p->fileList) {
    XmPrjTreeSetEditable(p->fileList, True);
    XmPrjTreeSetOrigins(p->fileList, lx, ly);
  }
}

// ---------------------------------------------------------------- tree callbacks

static void remember(Widget w, XtPointer call) {
  XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
  XmFileSelectionDeskPart *p = &FSD(w);
  // Zeroing first means a call without data leaves an empty event, so doRescan does not act on an
  // older click.
  memset(&p->lastTreeEvent, 0, sizeof p->lastTreeEvent);
  if (!cbs) return;
  p->lastTreeEvent.reason = cbs->reason;
  p->lastTreeEvent.event = cbs->event;
  p->lastTreeEvent.item = cbs->item;
  p->lastTreeEvent.part = cbs->part;
}

static void treeSelection(Widget, XtPointer closure, XtPointer call) {
  Widget w = (Widget)closure;
  XmFileSelectionDeskPart *p = &FSD(w);
  XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
  XmFileSDDirItem *dir = cbs ? (XmFileSDDirItem *)cbs->clientData : NULL;
  if (!dir) return;
  remember(w, call);
  // Deliberate actions are read at once. Mere movement of the selection, as with the arrow keys,
  // waits for the delay so that directories passed on the way are not read.
  bool at = cbs->reason == XmCR_ACTIVATE || cbs->reason == XmCR_DEFAULT_ACTION ||
            (p->flags & FSD_PANE_DEFAULT_ACTION);
  // Clicking the directory already on display does not read it again. While a timer is pending the
  // call goes on, so a click turns the delayed scan into an immediate one.
  if (cbs->reason == XmCR_ACTIVATE && dir == p->currentDir && p->entryCount > 0 && !p->rescanTimer) return;
  if (dir != p->currentDir) {
    // The pane is emptied right away, so it does not show the old directory's files under the new
    // selection while the timer runs.
    clearPane(w);
  }
  p->currentDir = dir;
  _XmFileSDRescan(w, at && XtIsRealized(w));
}

// Remembers the tree's call and returns its directory record.
static XmFileSDDirItem *treeCall(Widget w, XtPointer call) {
  remember(w, call);
  return call ? (XmFileSDDirItem *)((XmPrjTreeCallbackStruct *)call)->clientData : NULL;
}

static void treeActivate(Widget, XtPointer closure, XtPointer call) {
  Widget w = (Widget)closure;
  XmFileSelectionDeskPart *p = &FSD(w);
  XmPrjTreeCallbackStruct *cbs = (XmPrjTreeCallbackStruct *)call;
  XmFileSDDirItem *dir = treeCall(w, call);
  if (!dir) return;
  // A click on the state icon of a node without children reads them now; the state shown there may
  // have been only a guess from the link count.
  if (cbs->part == XmPRJ_PART_STATE_ICON && XmPrjTreeGetItemsCount(p->dirTree, dir->node) == 0)
    _XmFileSDExpandDir(w, dir, NULL);
  if (p->filterButton) _XmFileSDSetDefaultButton(w, p->filterButton);
  XtFree(p->selectionTextString);
  p->selectionTextString = XtNewString(dir->path);
  // Without a file pane treeSelection is not hooked, so the change of directory has to be made
  // here.
  if (!p->useFileDesk) {
    p->currentDir = dir;
    _XmFileSDRescan(w, True);
  }
}

static void treeDefaultAction(Widget, XtPointer closure, XtPointer call) {
  Widget w = (Widget)closure;
  XmFileSelectionDeskPart *p = &FSD(w);
  XmFileSDDirItem *dir = treeCall(w, call);
  if (!dir) return;
  // A node with children is just folded or unfolded. One without becomes current and is read, and
  // doRescan opens it if subdirectories turn up.
  if (XmPrjTreeGetItemsCount(p->dirTree, dir->node) > 0) {
    int state = XmPrjTreeGetState(p->dirTree, dir->node);
    XmPrjTreeChangeState(p->dirTree, dir->node, state == XmSLAM_OPEN ? XmSLAM_CLOSE : XmSLAM_OPEN);
    return;
  }
  p->currentDir = dir;
  _XmFileSDRescan(w, True);
}

static void treeFocus(Widget, XtPointer closure, XtPointer call) {
  Widget w = (Widget)closure;
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->filterButton) _XmFileSDSetDefaultButton(w, p->filterButton);
  XmFileSelectionDeskCallbackStruct cbs;
  // Before the first directory is set, path, name and stat stay NULL in the call.
  memset(&cbs, 0, sizeof cbs);
  cbs.reason = XmCR_FOCUS;
  cbs.event = call ? ((XmPrjTreeCallbackStruct *)call)->event : NULL;
  if (p->currentDir) {
    cbs.path = cbs.directory = p->currentDir->path;
    cbs.name = XmPrjTreeGetNameItem(p->dirTree, p->currentDir->node);
    cbs.stat = &p->currentDir->st;
  }
  XtCallCallbackList(w, p->focusCallback, &cbs);
}

void _XmFileSDHookTree(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  // Selection changes matter only when a pane has to follow them; in a desk with the tree alone,
  // treeActivate and treeDefaultAction start the scans.
  if (p->useFileDesk) XtAddCallback(p->dirTree, XmNselectionChanged, treeSelection, w);
  XtAddCallback(p->dirTree, XmNactivateCallback, treeActivate, w);
  XtAddCallback(p->dirTree, XmNdefaultActionCallback, treeDefaultAction, w);
  XtAddCallback(p->dirTree, XmNfocusCallback, treeFocus, w);
}
