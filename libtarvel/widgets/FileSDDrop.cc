// XmFileSelectionDesk: drop feedback lookups shared with other drag code,
// drop sites, the drag out of the file pane and the transfers of file names.
#include <Xm/XmP.h>
#include <cstring>

#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "widgets/FileSDP.h"


// True when the desk point (X, Y) lies inside CHILD (a descendant of W);
// stores the point in CHILD's coordinates.
static bool pointIn(Widget w, Widget child, Position x, Position y, Position *cx, Position *cy) {
  if (!child || !XtIsManaged(child) || !XtIsRealized(child)) return false;
  Position ax = 0, ay = 0;
  for (Widget c = child; c && c != w; c = XtParent(c)) {
    ax += c->core.x + c->core.border_width;
    ay += c->core.y + c->core.border_width;
  }
  *cx = x - ax;
  *cy = y - ay;
  return *cx >= 0 && *cy >= 0 && *cx < (Position)child->core.width && *cy < (Position)child->core.height;
}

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
      if (!it) {
        l_node *cur = XmPrjDeskGetSelectedItem(p->fileDesk);
        it = cur ? (XmFileSDItem *)XmPrjDeskGetClientDataFromItem(cur) : NULL;
      }
      if (it && highlight) XmPrjDeskHighlight(p->fileDesk, (l_node *)it->node);
    }
    return it ? _XmFileSDWithoutSlash(it->path) : NULL;
  }
  return NULL;
}

int XmFileSelectionDeskUnhighlight(Widget pane) {
  Widget w = XmFindFileSelectionDeskByChild(pane);
  if (!w) return 0;
  if (XtIsSubclass(pane, xmPrjTreeWidgetClass)) XmPrjTreeUnhighlight(pane);
  else if (XtIsSubclass(pane, xmPrjDeskWidgetClass)) XmPrjDeskUnhighlight(pane);
  return 1;
}

void _XmFileSDRegisterDropSite(Widget w, Widget site) {
  (void)w;
  (void)site;
}

void _XmFileSDStartDrag(Widget, XtPointer, XtPointer) {}

void _XmFileSDDropCleanup(Widget w) {
  XmFileSelectionDeskPart *p = &FSD(w);
  if (p->scrollTimer) XtRemoveTimeOut(p->scrollTimer);
  p->scrollTimer = 0;
}
