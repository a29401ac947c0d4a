// XjtPanedWindow: class record, resources, class methods, constraint
// methods and the public functions.
#include "widgets/PanedP.h"

#include <Xm/BaseClassP.h>
#include <Xm/SashP.h>
#include <Xm/SeparatoG.h>
#include <Xm/XmP.h>

#include <cstring>
#include <vector>

// Implements the paned window's class record, resources and class methods, while the _XjtPaned
// functions do the sizing and placing. InsertChild gives a new pane a separator and a sash,
// created as further children of the same widget while recursively_called marks them as helpers.
// The default insert order keeps panes at the front of the child list and helpers behind them, and
// loops here and in the layout code stop at the first non-pane. Size changes go through
// _XjtPanedRefigure, which works out dheight and dy, and then _XjtPanedCommit, which applies them,
// so a commit relies on values computed earlier.
#define OFF(f) XtOffsetOf(XjtPanedWindowRec, paned_window.f)
#define COFF(f) XtOffsetOf(XjtPanedWindowConstraintRec, panedw.f)

// Declared early because the resource table below uses it as the default for XmNinsertPosition.
static Cardinal PanedInsertOrder(Widget child);

// ---------------------------------------------------------------- resources

static XtResource resources[] = {
  {(String)XmNmarginWidth, (String)XmCMarginWidth, (String)XmRHorizontalDimension, sizeof(Dimension),
   OFF(margin_width), (String)XmRImmediate, (XtPointer)3},
  {(String)XmNmarginHeight, (String)XmCMarginHeight, (String)XmRVerticalDimension, sizeof(Dimension),
   OFF(margin_height), (String)XmRImmediate, (XtPointer)3},
  {(String)XmNspacing, (String)XmCSpacing, (String)XmRVerticalDimension, sizeof(Dimension), OFF(spacing),
   (String)XmRImmediate, (XtPointer)8},
  {(String)XmNrefigureMode, (String)XmCBoolean, (String)XmRBoolean, sizeof(Boolean), OFF(refiguremode),
   (String)XmRImmediate, (XtPointer)True},
  {(String)XmNseparatorOn, (String)XmCSeparatorOn, (String)XmRBoolean, sizeof(Boolean), OFF(separator_on),
   (String)XmRImmediate, (XtPointer)True},
  {(String)XmNsashIndent, (String)XmCSashIndent, (String)XmRHorizontalPosition, sizeof(Position),
   OFF(sash_indent), (String)XmRImmediate, (XtPointer)-10},
  {(String)XmNsashWidth, (String)XmCSashWidth, (String)XmRHorizontalDimension, sizeof(Dimension),
   OFF(sash_width), (String)XmRImmediate, (XtPointer)10},
  {(String)XmNsashHeight, (String)XmCSashHeight, (String)XmRVerticalDimension, sizeof(Dimension),
   OFF(sash_height), (String)XmRImmediate, (XtPointer)10},
  {(String)XmNsashShadowThickness, (String)XmCShadowThickness, (String)XmRHorizontalDimension, sizeof(Dimension),
   OFF(sash_shadow_thickness), (String)XmRImmediate, (XtPointer)2},
  {(String)XmNorientation, (String)XmCOrientation, (String)XmROrientation, sizeof(unsigned char),
   OFF(orientation), (String)XmRImmediate, (XtPointer)XmVERTICAL},
  {(String)XmNinsertPosition, (String)XmCInsertPosition, (String)XmRFunction, sizeof(XtOrderProc),
   XtOffsetOf(XjtPanedWindowRec, composite.insert_position), (String)XmRImmediate, (XtPointer)PanedInsertOrder},
};

// The default limits let a pane run from 1 to 1000 pixels. A position index of -1 means that no
// place was asked for, and the pane goes after the existing ones.
static XtResource constraintResources[] = {
  {(String)XmNallowResize, (String)XmCBoolean, (String)XmRBoolean, sizeof(Boolean), COFF(allow_resize),
   (String)XmRImmediate, (XtPointer)False},
  {(String)XmNpaneMinimum, (String)XmCPaneMinimum, (String)XmRVerticalDimension, sizeof(Dimension), COFF(min),
   (String)XmRImmediate, (XtPointer)1},
  {(String)XmNpaneMaximum, (String)XmCPaneMaximum, (String)XmRVerticalDimension, sizeof(Dimension), COFF(max),
   (String)XmRImmediate, (XtPointer)1000},
  {(String)XmNskipAdjust, (String)XmCBoolean, (String)XmRBoolean, sizeof(Boolean), COFF(skip_adjust),
   (String)XmRImmediate, (XtPointer)False},
  {(String)XmNpositionIndex, (String)XmCPositionIndex, (String)XmRShort, sizeof(short), COFF(position_index),
   (String)XmRImmediate, (XtPointer)-1},
};

// The fields hold pixels. These entries let Motif convert to and from the widget's unit type when
// values are set or read, so the methods can do plain pixel arithmetic.
static XmSyntheticResource synResources[] = {
  {(String)XmNmarginWidth, sizeof(Dimension), OFF(margin_width), XmeFromHorizontalPixels, XmeToHorizontalPixels},
  {(String)XmNmarginHeight, sizeof(Dimension), OFF(margin_height), XmeFromVerticalPixels, XmeToVerticalPixels},
  {(String)XmNspacing, sizeof(Dimension), OFF(spacing), XmeFromVerticalPixels, XmeToVerticalPixels},
  {(String)XmNsashIndent, sizeof(Position), OFF(sash_indent), XmeFromHorizontalPixels, XmeToHorizontalPixels},
  {(String)XmNsashWidth, sizeof(Dimension), OFF(sash_width), XmeFromHorizontalPixels, XmeToHorizontalPixels},
  {(String)XmNsashHeight, sizeof(Dimension), OFF(sash_height), XmeFromVerticalPixels, XmeToVerticalPixels},
  {(String)XmNsashShadowThickness, sizeof(Dimension), OFF(sash_shadow_thickness), XmeFromHorizontalPixels,
   XmeToHorizontalPixels},
};

// Does the same for the limits kept in the constraint record, so min and max compare directly with
// core sizes.
static XmSyntheticResource synConstraintResources[] = {
  {(String)XmNpaneMinimum, sizeof(Dimension), COFF(min), XmeFromVerticalPixels, XmeToVerticalPixels},
  {(String)XmNpaneMaximum, sizeof(Dimension), COFF(max), XmeFromVerticalPixels, XmeToVerticalPixels},
};

// ---------------------------------------------------------------- helpers

// Checks a pane's limits: the warnings and the corrected values. True
// when they were valid.
static bool checkLimits(Widget w, Dimension *min, Dimension *max)
{
  // The minimum is repaired first because both repairs of the maximum are computed from it. Limits
  // of 0 and 0 become 1 and 2, with two warnings.
  bool ok = true;
  if (*min == 0) {
    XmeWarning(w, (char *)"Invalid minimum value, must be > 0.");
    *min = 1;
    ok = false;
  }
  if (*max == 0) {
    XmeWarning(w, (char *)"Invalid maximum value, must be > 0.");
    *max = *min + 1;
    ok = false;
  }
  // Equal limits pass this test and stand for a pane of fixed size. A minimum of 50 with a maximum
  // of 20 gives a maximum of 51.
  if (*max < *min) {
    XmeWarning(w, (char *)"Invalid minimum/maximum value, minimum must be < maximum.");
    *max = *min + 1;
    ok = false;
  }
  return ok;
}

// Resizes the child along the major axis to its limits.
static void clampMajor(Widget w, Widget child)
{
  Dimension major = PW_MAJOR(w, child);
  // A pane 1200 pixels long under the default maximum of 1000 becomes 1000; one already inside its
  // limits is left alone by the return below.
  Dimension clamped = major < PANE(child).min ? PANE(child).min : major > PANE(child).max ? PANE(child).max : major;
  if (clamped == major)
    return;
  if (PW_VERTICAL(w))
    XtResizeWidget(child, child->core.width, clamped, child->core.border_width);
  else
    XtResizeWidget(child, clamped, child->core.height, child->core.border_width);
}

// Creates the pane's sash with the widget's sash settings.
static Widget createSash(Widget w, Widget pane)
{
  Arg args[5];
  Cardinal n = 0;
  XtSetArg(args[n], XmNwidth, PW(w).sash_width); n++;
  XtSetArg(args[n], XmNheight, PW(w).sash_height); n++;
  // The sash sizes are already in pixels. Without a fixed unit type the sash could take over its
  // parent's unit and convert them a second time.
  XtSetArg(args[n], XmNunitType, XmPIXELS); n++;
  // 65535 stands for a thickness that was not given. The sash then picks its own, which is read
  // back after creation so that later sashes and SetValues work with a real number.
  if (PW(w).sash_shadow_thickness != 65535) {
    XtSetArg(args[n], XmNshadowThickness, PW(w).sash_shadow_thickness); n++;
  }
  // XtCreateWidget runs this class's ConstraintInitialize and InsertChild for the sash before it
  // returns. With the flag off, the sash would count as a pane and get a sash of its own, without
  // end.
  PW(w).recursively_called = True;
  Widget sash = XtCreateWidget("sash", xmSashWidgetClass, w, args, n);
  PW(w).recursively_called = False;
  if (PW(w).sash_shadow_thickness == 65535)
    XtVaGetValues(sash, XmNshadowThickness, &PW(w).sash_shadow_thickness, NULL);
  XtAddCallback(sash, XmNcallback, _XjtPanedSashAction, (XtPointer)pane);
  // The link runs both ways: the helper's record points to its pane and the pane's to its helper.
  // It has to be made after creation, because InsertChild clears these fields in the helper's
  // record.
  PANE(sash).sash = pane;
  PANE(pane).sash = sash;
  return sash;
}

// The line runs across the direction in which the panes are stacked, so its orientation is the
// opposite of the widget's. Only its length is set here, and _XjtPanedCommit later adjusts that
// length and centres the line in the gap.
static Widget createSeparator(Widget w, Widget pane)
{
  Arg args[8];
  Cardinal n = 0;
  XtSetArg(args[n], XmNorientation, PW_VERTICAL(w) ? XmHORIZONTAL : XmVERTICAL); n++;
  if (PW_VERTICAL(w)) {
    XtSetArg(args[n], XmNwidth, w->core.width); n++;
  } else {
    XtSetArg(args[n], XmNheight, w->core.height); n++;
  }
  XtSetArg(args[n], XmNborderWidth, 0); n++;
  XtSetArg(args[n], XmNhighlightThickness, 0); n++;
  XtSetArg(args[n], XmNseparatorType, XmSHADOW_ETCHED_IN); n++;
  XtSetArg(args[n], XmNmargin, 0); n++;
  // Keeps the separator out of keyboard traversal, which should stop at panes and sashes.
  XtSetArg(args[n], XmNnavigationType, XmNONE); n++;
  PW(w).recursively_called = True;
  Widget sep = XtCreateWidget("separator", xmSeparatorGadgetClass, w, args, n);
  PW(w).recursively_called = False;
  PANE(sep).separator = pane;
  PANE(pane).separator = sep;
  return sep;
}

// ---------------------------------------------------------------- class methods

static XmBaseClassExtRec baseClassExtRec = {
  NULL, NULLQUARK, XmBaseClassExtVersion, sizeof(XmBaseClassExtRec),
  XmInheritInitializePrehook, XmInheritSetValuesPrehook, XmInheritInitializePosthook,
  XmInheritSetValuesPosthook, XmInheritClass, XmInheritSecObjectCreate, XmInheritGetSecResData,
  {0}, XmInheritGetValuesPrehook, XmInheritGetValuesPosthook, XmInheritClassPartInitPrehook,
  XmInheritClassPartInitPosthook, NULL, NULL, 0, False, XmInheritWidgetNavigable, XmInheritFocusChange,
  NULL,
};

// The quark exists only at run time, so it cannot stand in the static initializer. Motif
// recognises its class extension by this record type.
static void ClassInitialize() { baseClassExtRec.record_type = XmQmotif; }

// Marks the class (and every subclass) as a paned window for Motif's and
// the toolkit's class tests.
static void ClassPartInitialize(WidgetClass wc) { _XmFastSubclassInit(wc, XmPANED_WINDOW_BIT); }

// Counts the panes at the front of the list and accepts an asked index only below that count. With
// three panes, index 1 gives 1, while -1 or 3 gives 3, which is after the last pane and before the
// helpers.
static Cardinal PanedInsertOrder(Widget child)
{
  CompositeWidget p = (CompositeWidget)XtParent(child);
  Cardinal n = 0;
  while (n < p->composite.num_children && PANE(p->composite.children[n]).isPane)
    n++;
  short index = PANE(child).position_index;
  return index != -1 && index >= 0 && (Cardinal)index < n ? (Cardinal)index : n;
}

static void Initialize(Widget, Widget w, ArgList, Cardinal *)
{
  XjtPanedWindowPart *p = &PW(w);
  p->pane_count = 0;
  // num_slots must match the allocated length, since _XjtPanedListManaged relies on it to decide
  // when to grow the array.
  p->num_slots = 10;
  p->managed_children = (WidgetList)XtCalloc(10, sizeof(Widget));
  p->num_managed_children = 0;
  p->increment_count = 0;
  p->starty = 0;
  p->top_pane = p->bottom_pane = NULL;
  p->flipgc = NULL;
  p->timer = 0;
  // Stays set unless _XjtPanedChangeManaged is refused the size it needs; Realize reads it to
  // decide whether to lay out the panes.
  p->resize_at_realize = True;
  p->recursively_called = False;
  if (p->orientation != XmVERTICAL && p->orientation != XmHORIZONTAL)
    p->orientation = XmVERTICAL;
  // X rejects a window with a zero width or height, so a widget without a size starts at 10 by 10.
  if (w->core.width == 0)
    w->core.width = 10;
  if (w->core.height == 0)
    w->core.height = 10;
}

static void Resize(Widget w)
{
  if (PW(w).pane_count == 0)
    return;
  // Starting at the last pane and walking back lets that pane absorb the change first and its
  // predecessors the rest. Because of the early return the walk is not repeated, so panes with
  // skip_adjust are passed over.
  _XjtPanedRefigure(w, PW(w).pane_count - 1, PANED_LOWER, True, False);
  _XjtPanedCommit(w, NULL);
}

static void Realize(Widget w, XtValueMask *mask, XSetWindowAttributes *attrs)
{
  // Keeps the existing contents in place when the window is resized, where the X default would
  // discard them.
  attrs->bit_gravity = NorthWestGravity;
  // Key, button and motion events that nobody selects on this window stop here and do not travel
  // on to its ancestors.
  attrs->do_not_propagate_mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                                 PointerMotionMask;
  *mask |= CWBitGravity | CWDontPropagate;
  XtCreateWindow(w, InputOutput, CopyFromParent, *mask, attrs);
  _XjtPanedMakeTrackGC(w);
  // Runs before the children are realized, so their windows are created at the sizes the layout
  // has just given them.
  if (PW(w).resize_at_realize)
    Resize(w);
  // X puts a new window above its siblings. Going through the list with the panes first therefore
  // leaves the sashes on top of them.
  for (short i = 0; i < PW(w).num_managed_children; i++)
    XtRealizeWidget(PW(w).managed_children[i]);
}

static void Destroy(Widget w)
{
  // A timeout that outlived the widget would call back with a freed pointer.
  if (PW(w).timer)
    XtRemoveTimeOut(PW(w).timer);
  PW(w).timer = 0;
  if (PW(w).flipgc)
    XFreeGC(XtDisplay(w), PW(w).flipgc);
  PW(w).flipgc = NULL;
  XtFree((char *)PW(w).managed_children);
  PW(w).managed_children = NULL;
}

static void Redisplay(Widget w, XEvent *event, Region region)
{
  // Separators are gadgets without windows of their own, so the manager has to paint them on
  // exposure. Widget children get their own expose events.
  XmeRedisplayGadgets(w, event, region);
}

static void InsertChild(Widget child)
{
  // Objects without a rectangle are not entered in the child list, as they cannot take part in the
  // layout.
  if (!XtIsRectObj(child))
    return;
  Widget w = XtParent(child);
  (*((CompositeWidgetClass)xmManagerWidgetClass)->composite_class.insert_child)(child);
  // A helper made by createSash or createSeparator ends here; its creator fills in the links
  // afterwards.
  if (PW(w).recursively_called) {
    PANE(child).isPane = False;
    PANE(child).sash = PANE(child).separator = NULL;
    return;
  }
  // Has to be set before the helpers are created, because PanedInsertOrder counts leading panes
  // and would otherwise put them in front of this one. Two panes added in turn give the list pane
  // 1, pane 2, sash 2, separator 2, sash 1, separator 1.
  PANE(child).isPane = True;
  createSeparator(w, child);
  createSash(w, child);
  XtVaSetValues(child, XmNnavigationType, XmTAB_GROUP, NULL);
  CompositeWidget c = (CompositeWidget)w;
  // The insertions have shifted whatever stood behind them, so the indexes are rewritten from the
  // list, helpers included. This also replaces the -1 that the helpers started with.
  if (PANE(child).position_index != (short)c->composite.num_children)
    for (Cardinal i = 0; i < c->composite.num_children; i++)
      PANE(c->composite.children[i]).position_index = (short)i;
}

static Boolean SetValues(Widget old, Widget, Widget w, ArgList, Cardinal *)
{
  XjtPanedWindowPart *o = &PW(old), *n = &PW(w);
  CompositeWidget c = (CompositeWidget)w;
  if (n->orientation != XmVERTICAL && n->orientation != XmHORIZONTAL)
    n->orientation = o->orientation;
  // The track GC depends on the background colour. An unrealized widget gets its GC later, in
  // Realize.
  if (w->core.background_pixel != old->core.background_pixel && n->flipgc) {
    XFreeGC(XtDisplay(w), n->flipgc);
    n->flipgc = NULL;
    if (XtIsRealized(w))
      _XjtPanedMakeTrackGC(w);
  }
  if (n->sash_width == 0)
    n->sash_width = o->sash_width;
  if (n->sash_height == 0)
    n->sash_height = o->sash_height;
  bool sashChanged = n->sash_width != o->sash_width || n->sash_height != o->sash_height ||
                     n->sash_shadow_thickness != o->sash_shadow_thickness;
  for (Cardinal i = 0; sashChanged && i < c->composite.num_children; i++) {
    Widget child = c->composite.children[i];
    if (PANE(child).isPane && PANE(child).sash)
      XtVaSetValues(PANE(child).sash, XmNwidth, n->sash_width, XmNheight, n->sash_height, XmNshadowThickness,
                    n->sash_shadow_thickness, NULL);
  }
  // A single pane already makes three children, counting its sash and separator. Passing the
  // separators in one call causes one change_managed run instead of one for each, and that run
  // takes down the separator after the last pane again.
  if (n->separator_on != o->separator_on && c->composite.num_children > 2) {
    std::vector<Widget> seps;
    for (Cardinal i = 0; i < c->composite.num_children; i++) {
      Widget child = c->composite.children[i];
      if (PANE(child).isPane && PANE(child).separator)
        seps.push_back(PANE(child).separator);
    }
    if (n->separator_on)
      XtManageChildren(seps.data(), (Cardinal)seps.size());
    else
      XtUnmanageChildren(seps.data(), (Cardinal)seps.size());
  }
  if (n->sash_indent != o->sash_indent || n->margin_width != o->margin_width ||
      n->margin_height != o->margin_height || sashChanged || n->spacing != o->spacing) {
    for (short i = 0; i < n->pane_count; i++)
      _XjtPanedPlaceSash(w, n->managed_children[i]);
    _XjtPanedCommit(w, NULL);
  }
  if (n->margin_width != o->margin_width) {
    // The margin counts on both sides: going from 3 to 5 turns a width of 200 into 204. Signed
    // arithmetic keeps a shrinking margin from wrapping the unsigned Dimension.
    int minor = (int)PW_MINOR(w, w) + 2 * ((int)n->margin_width - (int)o->margin_width);
    if (minor < 1)
      minor = 1;
    if (PW_VERTICAL(w))
      w->core.width = (Dimension)minor;
    else
      w->core.height = (Dimension)minor;
  }
  if ((n->margin_height != o->margin_height || n->spacing != o->spacing || (n->refiguremode && !o->refiguremode)) &&
      XtIsRealized(w)) {
    // Zero means that the panes already fit exactly. Otherwise the new size is only proposed here:
    // XtSetValues sees the changed core field after the return and makes the geometry request.
    Dimension needed = _XjtPanedNeededExtent(w);
    if (needed) {
      if (PW_VERTICAL(w))
        w->core.height = needed;
      else
        w->core.width = needed;
    }
  }
  return False;
}

// ---------------------------------------------------------------- constraints

static void ConstraintInitialize(Widget, Widget child, ArgList, Cardinal *)
{
  if (!XtIsRectObj(child))
    return;
  Widget w = XtParent(child);
  XjtPanedWindowConstraintPart *c = &PANE(child);
  c->position = 0;
  c->dheight = 0;
  c->dy = 0;
  c->olddy = -99;
  c->isPane = False;
  c->sash = c->separator = NULL;
  // A helper has no place among the panes, and -1 makes PanedInsertOrder put it right behind them.
  // It also makes the geometry manager grant whatever the helper asks for until InsertChild has
  // numbered it.
  if (PW(w).recursively_called)
    c->position_index = -1;
  checkLimits(w, &c->min, &c->max);
  Dimension major = PW_MAJOR(w, child);
  if (major < c->min || major > c->max) {
    // The core field can be written directly because the child is still being created and has no
    // window to resize.
    Dimension clamped = major < c->min ? c->min : c->max;
    if (PW_VERTICAL(w))
      child->core.height = clamped;
    else
      child->core.width = clamped;
    if (XtIsManaged(child))
      clampMajor(w, child);
  }
}

static void ConstraintDestroy(Widget child)
{
  if (!XtIsRectObj(child) || !PANE(child).isPane)
    return;
  // The links are cleared before the helpers go, so that no layout run reaches a dying widget
  // through this pane. When the whole paned window is destroyed the helpers are already marked,
  // and the test avoids destroying them twice.
  Widget sash = PANE(child).sash, sep = PANE(child).separator;
  PANE(child).sash = PANE(child).separator = NULL;
  if (sash && !sash->core.being_destroyed)
    XtDestroyWidget(sash);
  if (sep && !sep->core.being_destroyed)
    XtDestroyWidget(sep);
}

static Boolean ConstraintSetValues(Widget oldChild, Widget, Widget child, ArgList, Cardinal *)
{
  if (!XtIsRectObj(child))
    return False;
  Widget w = XtParent(child);
  CompositeWidget c = (CompositeWidget)w;
  XjtPanedWindowConstraintPart *o = &PANE(oldChild), *n = &PANE(child);
  if (n->position_index != o->position_index && n->isPane) {
    Cardinal panes = 0;
    while (panes < c->composite.num_children && PANE(c->composite.children[panes]).isPane)
      panes++;
    // An index of -1 asks for the last place among the panes. With panes A, B and C, giving A the
    // index 2 moves two pointers and yields B, C, A.
    int to = n->position_index == -1 ? (int)panes - 1 : n->position_index;
    int from = -1;
    for (Cardinal i = 0; i < c->composite.num_children; i++)
      if (c->composite.children[i] == child)
        from = (int)i;
    // A target outside the panes would mix a pane in among the helpers, so the old index is put
    // back and the order stays as it was.
    if (to < 0 || to >= (int)panes || from < 0) {
      n->position_index = o->position_index;
    } else if (to != from) {
      WidgetList list = c->composite.children;
      if (from < to)
        memmove(list + from, list + from + 1, (size_t)(to - from) * sizeof(Widget));
      else
        memmove(list + to + 1, list + to, (size_t)(from - to) * sizeof(Widget));
      list[to] = child;
      for (Cardinal i = 0; i < c->composite.num_children; i++)
        PANE(list[i]).position_index = (short)i;
      XtWidgetGeometry before = {0, child->core.x, child->core.y, child->core.width, child->core.height, 0, 0, 0};
      _XjtPanedChangeManaged(w);
      // If the new layout moved or resized the child, XtSetValues will send that difference to the
      // geometry manager as a request. The -1 makes it accept the request as it stands and look up
      // the real index again.
      if (before.x != child->core.x || before.y != child->core.y || before.width != child->core.width ||
          before.height != child->core.height)
        n->position_index = -1;
    } else {
      n->position_index = (short)to;
    }
  }
  if (n->min != o->min || n->max != o->max) {
    // Checked on copies, because checkLimits repairs what it is given, whereas here a rejected
    // value goes back to its previous setting. A zero restores just that limit; a minimum above
    // the maximum restores both.
    Dimension min = n->min, max = n->max;
    if (!checkLimits(w, &min, &max)) {
      if (n->min == 0 || n->max == 0) {
        if (n->min == 0)
          n->min = o->min;
        if (n->max == 0)
          n->max = o->max;
      } else {
        n->min = o->min;
        n->max = o->max;
      }
    }
    if (!n->isPane)
      return False;
    bool last = PW(w).pane_count > 0 && PW(w).managed_children[PW(w).pane_count - 1] == child;
    // A pane with equal limits cannot change size, so it has no use for a sash. The last managed
    // pane has no neighbour after it and is left without one as well.
    if (n->min == n->max) {
      if (n->sash)
        XtUnmanageChild(n->sash);
    } else if (!last) {
      if (!n->separator) {
        createSeparator(w, child);
        if (XtIsRealized(child))
          XtRealizeWidget(n->separator);
      }
      if (PW(w).separator_on)
        XtManageChild(n->separator);
      if (!n->sash)
        createSash(w, child);
      XtManageChild(n->sash);
    }
    clampMajor(w, child);
    return True;
  }
  return False;
}

// ---------------------------------------------------------------- class record

XjtPanedWindowClassRec xjtPanedWindowClassRec = {
  { // core
    (WidgetClass)&xmManagerClassRec, (String) "XjtPanedWindow", sizeof(XjtPanedWindowRec), ClassInitialize,
    ClassPartInitialize, False, Initialize, NULL, Realize, NULL, 0, resources, XtNumber(resources), NULLQUARK,
    True, XtExposeCompressMaximal, True, False, Destroy, Resize, Redisplay, SetValues, NULL,
    XtInheritSetValuesAlmost, NULL, NULL, XtVersion, NULL, XtInheritTranslations, NULL,
    XtInheritDisplayAccelerator, (XtPointer)&baseClassExtRec},
  { // composite
    _XjtPanedGeometryManager, _XjtPanedChangeManaged, InsertChild, XtInheritDeleteChild, NULL},
  { // constraint
    constraintResources, XtNumber(constraintResources), sizeof(XjtPanedWindowConstraintRec), ConstraintInitialize,
    ConstraintDestroy, ConstraintSetValues, NULL},
  { // manager
    XtInheritTranslations, synResources, XtNumber(synResources), synConstraintResources,
    XtNumber(synConstraintResources), XmInheritParentProcess, NULL},
  { // paned window
    NULL},
};

WidgetClass xjtPanedWindowWidgetClass = (WidgetClass)&xjtPanedWindowClassRec;

// ---------------------------------------------------------------- public functions

Widget XjtCreatePanedWindow(Widget parent, String name, ArgList args, Cardinal count)
{
  return XtCreateWidget(name, xjtPanedWindowWidgetClass, parent, args, count);
}

void GetShadowThickness(Widget widget, int, XrmValue *value)
{
  // The caller gets a pointer to this variable, so it has to outlive the call. The next call
  // overwrites it, and a widget that is not a manager gives 0.
  static Dimension thickness;
  thickness = XmIsManager(widget) ? ((XmManagerWidget)widget)->manager.shadow_thickness : 0;
  value->addr = (XPointer)&thickness;
  value->size = sizeof(Dimension);
}
