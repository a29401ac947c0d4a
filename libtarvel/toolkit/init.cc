// Toolkit initialisation, the pre-dispatch event filters, the main loop,
// read-only text looks and the waits for shells to appear or vanish.
#include "toolkit/init.h"
#include "toolkit/clientpid.h"

#include "toolkit/colors.h"
#include "toolkit/icons.h"
#include "toolkit/paned.h"
#include "toolkit/widgetutil.h"

#include <Xm/XmP.h>
#include <Xm/DisplayP.h>
#include <Xm/DragIcon.h>
#include <Xm/LabelP.h>
#include <Xm/PushB.h>
#include <Xm/PushBP.h>
#include <Xm/SashP.h>
#include <Xm/Screen.h>
#include <Xm/Text.h>

#include <cstddef>
#include <cstring>
#include <vector>

#include "base/paths.h"

// Sets up Xt and Motif once for the process, then feeds the program its events. XjtInitialize
// stores the shared handles, replaces the key and button dispatchers and two Motif class methods,
// and installs drag icons and shadow colours, so it must run before the widgets that are to pick
// these up. Events are taken in XjtAppProcessEvents, where tips and the filter list see them
// before Xt does. The main loop and the shell waits both run on that function, so the filters can
// be entered again from a nested loop. Sensitivity, label drawing and Xft clean-up work directly
// on widget trees.
XtAppContext xjtApp = nullptr;
Widget xjtTopLevel = nullptr;
Widget xjtParentWidget = nullptr;
Display *xjtDisplay = nullptr;
Colormap xjtColormap = 0;
float xjtCmWidth = 0.0f;
float xjtCmHeight = 0.0f;
Boolean XjtAppExitFlag = False;
XtExposeProc XjtLabelExposeClassOriginalProc = nullptr;
XtRealizeProc XjtSashRealizeClassOriginalProc = nullptr;

static bool initialised = false;
// Head of the linked list of filters. The list owns its entries: XjtAddEventHandler allocates
// them, and unlinkFilter or sweepFilters frees them.
static XjtEventFilter *filters = nullptr;
// 0 means that no context has been made yet; XjtSetTextSensitive makes it on first use.
static XContext textLookContext = 0;

// Drag icon bits: 16 x 16, least significant bit first.
static const unsigned char invalidBits[] = {
    0x1f, 0xfc, 0xe7, 0xf3, 0xfb, 0xef, 0x1d, 0xdc, 0xed, 0xde, 0x76, 0xb7, 0xb6, 0xb3, 0xd6, 0xb5,
    0xe6, 0xb6, 0x76, 0xb7, 0xbd, 0xdb, 0x1d, 0xdc, 0xfb, 0xef, 0xe7, 0xf3, 0x1f, 0xfc, 0xff, 0xff};
static const unsigned char invalidMask[] = {
    0xe0, 0x03, 0xf8, 0x0f, 0xfc, 0x1f, 0xfe, 0x3f, 0x1e, 0x3f, 0x8f, 0x7f, 0xcf, 0x7f, 0xef, 0x7b,
    0xff, 0x79, 0xff, 0x78, 0x7e, 0x3c, 0xfe, 0x3f, 0xfc, 0x1f, 0xf8, 0x0f, 0xe0, 0x03, 0x00, 0x00};
static const unsigned char validBits[] = {
    0xfc, 0xff, 0xfa, 0xff, 0xf6, 0xff, 0xee, 0xff, 0xde, 0xff, 0xbe, 0xff, 0x7e, 0xff, 0xfe, 0xfe,
    0xfe, 0xfd, 0x3e, 0xfc, 0xb6, 0xff, 0x6a, 0xff, 0x6c, 0xff, 0xdf, 0xfe, 0xdf, 0xfe, 0x3f, 0xfe};
static const unsigned char validMask[] = {
    0x03, 0x00, 0x07, 0x00, 0x0f, 0x00, 0x1f, 0x00, 0x3f, 0x00, 0x7f, 0x00, 0xff, 0x00, 0xff, 0x01,
    0xff, 0x03, 0xff, 0x03, 0x7f, 0x00, 0xf7, 0x00, 0xf3, 0x00, 0xe1, 0x01, 0xe0, 0x01, 0xc0, 0x01};

static Widget makeDragIcon(Widget screen, const char *name, const unsigned char *bits,
                           const unsigned char *mask, int w, int h, int hot)
{
    Display *dpy = XtDisplay(screen);
    Window root = RootWindowOfScreen(XtScreen(screen));
    // XCreateBitmapFromData reads h rows of (w + 7) / 8 bytes, so a 16 x 16 icon needs 16 * 2 = 32
    // bytes and the 1 x 1 icon needs one. A table must grow with the size passed here. The pixmaps
    // are not freed here, because the icon goes on using them.
    Pixmap pic = XCreateBitmapFromData(dpy, root, (const char *)bits, w, h);
    Pixmap msk = mask ? XCreateBitmapFromData(dpy, root, (const char *)mask, w, h) : None;
    Arg args[10];
    Cardinal n = 0;
    XtSetArg(args[n], XmNpixmap, pic); n++;
    // Without a mask the resource is left out altogether. With one, nine of the ten argument slots
    // are used.
    if (msk != None) {
        XtSetArg(args[n], XmNmask, msk); n++;
    }
    XtSetArg(args[n], XmNwidth, w); n++;
    XtSetArg(args[n], XmNheight, h); n++;
    XtSetArg(args[n], XmNdepth, 1); n++;
    XtSetArg(args[n], XmNhotX, hot); n++;
    XtSetArg(args[n], XmNhotY, hot); n++;
    XtSetArg(args[n], XmNoffsetX, -8); n++;
    XtSetArg(args[n], XmNoffsetY, -8); n++;
    return XmCreateDragIcon(screen, (char *)name, args, n);
}

static void installDragIcons(Widget topLevel)
{
    Widget screen = XmGetXmScreen(XtScreen(topLevel));
    Widget invalid = makeDragIcon(screen, "invalidDragIcon", invalidBits, invalidMask, 16, 16, 0);
    Widget valid = makeDragIcon(screen, "validDragIcon", validBits, validMask, 16, 16, 1);
    // A one-pixel source icon takes the place of Motif's default picture of the dragged data,
    // leaving the valid or invalid icon as the visible part of the cursor.
    static const unsigned char zero[] = {0};
    Widget source = makeDragIcon(screen, "sourceDragIcon", zero, nullptr, 1, 1, 0);
    // The "none" state shares the invalid icon, so a pointer over no drop site looks the same as
    // one over a site that refuses the data.
    XtVaSetValues(screen, XmNdefaultInvalidCursorIcon, invalid, XmNdefaultNoneCursorIcon, invalid,
                  XmNdefaultValidCursorIcon, valid, XmNdefaultSourceCursorIcon, source, NULL);
}

// Derives both shadow colours from the top-level's background and stores them as screen-wide
// resource defaults. Widgets created afterwards find them there; existing widgets keep their
// colours.
static void installShadowColors(Widget topLevel)
{
    Pixel bg = 0, top = 0, bottom = 0, fg = 0, select = 0;
    Colormap cmap = 0;
    XtVaGetValues(topLevel, XmNbackground, &bg, XmNcolormap, &cmap, NULL);
    XmGetColors(XtScreen(topLevel), cmap, bg, &fg, &top, &bottom, &select);
    XrmDatabase db = XtScreenDatabase(XtScreen(topLevel));
    XrmValue v;
    // The values are stored as binary pixels under the type "Pixel", so no string conversion is
    // needed when a widget fetches them. Xrm copies the bytes, which is why v may point at local
    // variables.
    v.size = sizeof(Pixel);
    v.addr = (XPointer)&top;
    // The loose binding and the class name make this a weak default: an entry that names a
    // particular widget or the resource instance still wins.
    XrmPutResource(&db, "*TopShadowColor", "Pixel", &v);
    v.addr = (XPointer)&bottom;
    XrmPutResource(&db, "*BottomShadowColor", "Pixel", &v);
}

// Xt keeps, per display, the ancestors of the widget that took the last key
// or button event and the keyboard focus found for it, and trusts both while
// the next such event comes to a widget at the same address. Nothing clears
// them when that widget is destroyed: when a widget made later lands at its
// address (a box answered, the next box shown), Xt can send the new widget's
// keys where the dead one's went, walking freed widgets to do so; the first
// key typed into the new box was lost so. Before each key or button event is
// dispatched the cache is filled with the display's hook object (an object
// that never takes events), and Xt looks the event's widget up afresh.
extern "C" {
typedef struct _XtPerDisplayInputRec *XtPerDisplayInput;
XtPerDisplayInput _XtGetPerDisplayInput(Display *);
Widget _XtFindRemapWidget(XEvent *, Widget, EventMask, XtPerDisplayInput);
}

// The dispatchers that were in force before ours, indexed by event type alone, so the table serves
// the one display set up by XjtInitialize.
static XtEventDispatchProc keptDispatchers[LASTEvent];

// Replaces the cached widget by the hook object and then hands the event to the dispatcher it
// displaced, whose result is returned so that callers still learn whether the event was
// dispatched.
static Boolean dispatchWithFreshFocus(XEvent *event)
{
    Display *dpy = event->xany.display;
    _XtFindRemapWidget(event, XtHooksOfDisplay(dpy), 0, _XtGetPerDisplayInput(dpy));
    XtEventDispatchProc kept = keptDispatchers[event->type];
    return kept ? kept(event) : False;
}

static void installFreshFocusDispatch(Display *dpy)
{
    for (int type : {KeyPress, KeyRelease, ButtonPress, ButtonRelease})
        keptDispatchers[type] = XtSetEventDispatcher(dpy, type, dispatchWithFreshFocus);
}

void XjtInitialize(XtAppContext app, Widget topLevel)
{
    // The guard matters for more than speed. A second pass would save our own dispatcher and
    // expose method as the "originals", and each would then call itself without end.
    if (initialised)
        return;
    initialised = true;
    XjtInitializeUser();
    xjtApp = app;
    xjtTopLevel = xjtParentWidget = topLevel;
    xjtDisplay = XtDisplay(topLevel);
    XjtMarkShellsWithPid(xjtDisplay);
    installFreshFocusDispatch(xjtDisplay);
    xjtCmWidth = xjtCmHeight = 28.0f;

    XjtSashRealizeClassOriginalProc = xmSashClassRec.core_class.realize;
    xmSashClassRec.core_class.realize = XjtSashRealizeClassProc;
    // The original has to be saved before it is overwritten, since the replacement calls it to do
    // the drawing. Subclasses that inherit the expose method copy the pointer when their class is
    // initialised, so the swap must come before the first such widget is created.
    XjtLabelExposeClassOriginalProc = xmLabelClassRec.core_class.expose;
    xmLabelClassRec.core_class.expose = XjtLabelExposeClassProc;

    Widget screen = XmGetXmScreen(XtScreen(topLevel));
    // Set before installShadowColors, whose XmGetColors call allocates colours on this same
    // screen.
    XtVaSetValues(screen, XmNcolorAllocationProc, XjtFindColor, NULL);
    Widget display = XmGetXmDisplay(xjtDisplay);
    XtVaSetValues(display, XmNdragInitiatorProtocolStyle, XmDRAG_PREFER_RECEIVER,
                  XmNdragReceiverProtocolStyle, XmDRAG_DYNAMIC, NULL);
    installDragIcons(topLevel);
    installShadowColors(topLevel);
}

void XjtAppMainLoop(XtAppContext app)
{
    // The flags are tested only between events. XtAppNextEvent blocks, so a flag set from a timer
    // or input callback takes effect once the next X event has arrived and been handled.
    while (!XjtAppExitFlag && !XtAppGetExitFlag(app))
        XjtAppProcessEvents(app);
}

void XjtAppProcessEvents(XtAppContext app)
{
    XEvent event;
    XtAppNextEvent(app, &event);
    XjtProcessEventsForTipLabel(&event);
    // Filters run before dispatch and return nothing, so they cannot hold an event back. They do
    // receive the same XEvent that is dispatched next, so a change they make to it reaches the
    // widgets.
    XjtRunEventHandler(&event);
    XtDispatchEvent(&event);
}

// ---- event filters ------------------------------------------------------

static void filterWidgetDestroyed(Widget w, XtPointer clientData, XtPointer);

// Two filters are equal only when all six fields match. An entry marked as removed has a NULL
// widget and so never matches, which lets an equal filter be registered again before the marked
// one is freed.
static bool sameFilter(const XjtEventFilter *f, Widget widget, long value, int eventType,
                       int offset, XjtEventFilterProc procedure, XtPointer clientData)
{
    return f->widget == widget && f->value == value && f->eventType == eventType &&
           f->offset == offset && f->procedure == procedure && f->clientData == clientData;
}

XjtEventFilter *XjtAddEventHandler(Widget widget, long value, int eventType, int offset,
                                   XjtEventFilterProc procedure, XtPointer clientData)
{
    if (!widget || !XtIsWidget(widget))
        return nullptr;
    for (XjtEventFilter *f = filters; f; f = f->next)
        if (sameFilter(f, widget, value, eventType, offset, procedure, clientData))
            return f;
    XjtEventFilter *f = (XjtEventFilter *)XtMalloc(sizeof *f);
    f->widget = widget;
    f->value = value;
    f->eventType = eventType;
    f->offset = offset;
    f->procedure = procedure;
    f->clientData = clientData;
    // Inserting at the head also means that a filter added by a running filter procedure is not
    // reached by that run; it first sees the next event.
    f->next = filters;
    filters = f;
    // The entry itself is the client data, so removal must take this callback off too; otherwise
    // the widget's destruction would later act on a freed entry.
    XtAddCallback(widget, XtNdestroyCallback, filterWidgetDestroyed, (XtPointer)f);
    return f;
}

// Filter runs in progress (a filter procedure may run a nested loop), and
// whether an entry was removed during one. While a run is in progress a
// removed entry is only marked (widget NULL) so that the run never follows
// a freed link; the outermost run frees the marked entries at its end.
static int filterRunDepth = 0;
static bool filterSweepPending = false;

// Frees the marked entries. p points at the link that leads to the current entry, so the head
// needs no special case, and after an unlink p stays put because the link already holds the next
// entry.
static void sweepFilters()
{
    for (XjtEventFilter **p = &filters; *p;) {
        XjtEventFilter *f = *p;
        if (f->widget) {
            p = &f->next;
            continue;
        }
        *p = f->next;
        XtFree((char *)f);
    }
    filterSweepPending = false;
}

static void unlinkFilter(XjtEventFilter *target)
{
    // Some run may be standing on this entry and will still read its next link, so the entry stays
    // in the list until the sweep.
    if (filterRunDepth > 0) {
        target->widget = nullptr;
        target->procedure = nullptr;
        filterSweepPending = true;
        return;
    }
    for (XjtEventFilter **p = &filters; *p; p = &(*p)->next)
        if (*p == target) {
            *p = target->next;
            XtFree((char *)target);
            return;
        }
}

static void filterWidgetDestroyed(Widget, XtPointer clientData, XtPointer)
{
    unlinkFilter((XjtEventFilter *)clientData);
}

void XjtRemoveEventHandler(Widget widget, long value, int eventType, int offset,
                           XjtEventFilterProc procedure, XtPointer clientData)
{
    if (!widget)
        return;
    for (XjtEventFilter *f = filters; f; f = f->next)
        if (sameFilter(f, widget, value, eventType, offset, procedure, clientData)) {
            // Must come before unlinkFilter, which may free f, and must name the same procedure
            // and client data as the registration.
            XtRemoveCallback(widget, XtNdestroyCallback, filterWidgetDestroyed, (XtPointer)f);
            unlinkFilter(f);
            return;
        }
}

void XjtRunEventHandler(XEvent *event)
{
    ++filterRunDepth;
    for (XjtEventFilter *f = filters; f; f = f->next) {
        // The widget test skips entries removed earlier in this run or in an outer one; their
        // procedure is NULL and must not be called.
        if (!f->widget || f->eventType != event->type)
            continue;
        // The whole long has to lie inside the event. Where long has 8 bytes an XEvent has 24 * 8
        // = 192, so 184 is the last offset accepted; other entries are passed over.
        if (f->offset < 0 || (size_t)f->offset + sizeof(long) > sizeof(XEvent))
            continue;
        long word;
        // memcpy allows an offset that is not aligned for a long. The full word is compared, so
        // the offset should name a long-sized field such as a Window or an Atom; a 4-byte int
        // would bring its neighbouring bytes into the comparison on 64-bit systems.
        memcpy(&word, (const char *)event + f->offset, sizeof word);
        if (word == f->value)
            f->procedure(f->widget, f->clientData, event);
    }
    // Only the outermost run may sweep, because the runs around a nested one still hold pointers
    // into the list.
    if (--filterRunDepth == 0 && filterSweepPending)
        sweepFilters();
}

// ---- sensitivity ----------------------------------------------------------

static void freeTextLook(Widget w, XtPointer clientData, XtPointer)
{
    // The context is keyed by the widget's address. Without this delete, a later text widget at
    // the same address would find the freed record.
    XDeleteContext(XtDisplay(w), (XID)(uintptr_t)w, textLookContext);
    XtFree((char *)clientData);
}

void XjtSetTextSensitive(Widget text, Boolean sensitive)
{
    if (!text)
        return;
    if (!textLookContext)
        textLookContext = XrmUniqueQuark();
    XjtSavedTextLook *look = nullptr;
    XPointer found = nullptr;
    if (XFindContext(XtDisplay(text), (XID)(uintptr_t)text, textLookContext, &found) == 0)
        look = (XjtSavedTextLook *)found;
    if (!sensitive) {
        Pixel own = 0;
        XtVaGetValues(text, XmNbackground, &own, NULL);
        Pixel bg = own;
        // Takes the background of the nearest ancestor that differs from the field's own. With a
        // white field in a white frame on a grey form the result is grey; when no ancestor
        // differs, the field keeps its own colour.
        for (Widget p = XtParent(text); p; p = XtParent(p)) {
            Pixel pb = 0;
            XtVaGetValues(p, XmNbackground, &pb, NULL);
            if (pb != own) {
                bg = pb;
                break;
            }
        }
        // One record and one destroy callback serve the widget for its whole life; restoring the
        // look does not free them.
        if (!look) {
            look = (XjtSavedTextLook *)XtCalloc(1, sizeof *look);
            XSaveContext(XtDisplay(text), (XID)(uintptr_t)text, textLookContext, (XPointer)look);
            XtAddCallback(text, XtNdestroyCallback, freeTextLook, (XtPointer)look);
        }
        Pixel bottom = 0;
        XtVaGetValues(text, XmNeditable, &look->editable, XmNcursorPositionVisible,
                      &look->cursorPositionVisible, XmNbackground, &look->background,
                      XmNforeground, &look->foreground, XmNbottomShadowColor, &bottom, NULL);
        // The widget stays sensitive for Xt, which keeps selection working. Only the editable
        // flag, the hidden cursor and the colours make it read-only.
        XtVaSetValues(text, XmNeditable, False, XmNcursorPositionVisible, False, XmNbackground, bg,
                      XmNforeground, bottom, XmNsensitive, True, XmNancestorSensitive, True, NULL);
    } else if (look) {
        XtVaSetValues(text, XmNeditable, look->editable, XmNcursorPositionVisible,
                      look->cursorPositionVisible, XmNbackground, look->background, XmNforeground,
                      look->foreground, XmNsensitive, True, XmNancestorSensitive, True, NULL);
    } else {
        XtVaSetValues(text, XmNsensitive, True, XmNancestorSensitive, True, NULL);
    }
}

// Passes the new state down as ancestor sensitivity, which Xt keeps apart from a widget's own
// flag. Descent stops at a child that is insensitive itself, since everything below it is already
// cut off and stays so.
static void visitChildren(Widget w, Boolean sensitive)
{
    CompositeWidget cw = (CompositeWidget)w;
    for (Cardinal i = 0; i < cw->composite.num_children; i++) {
        Widget child = cw->composite.children[i];
        if (XmIsText(child)) {
            XjtSetTextSensitive(child, sensitive);
        } else if (child->core.ancestor_sensitive != sensitive) {
            XtVaSetValues(child, XmNancestorSensitive, sensitive, NULL);
            if (child->core.sensitive && XtIsComposite(child))
                visitChildren(child, sensitive);
        }
    }
}

// Sets the flags through resources instead of XtSetSensitive, so that the walk can treat text
// widgets differently from the rest.
void XjtSetSensitive(Widget widget, Boolean sensitive)
{
    if (!widget)
        return;
    if (XmIsText(widget)) {
        XjtSetTextSensitive(widget, sensitive);
        return;
    }
    // Any non-zero value becomes True, since the comparisons here and in visitChildren need exact
    // values.
    sensitive = sensitive ? True : False;
    if (widget->core.sensitive == sensitive)
        return;
    XtVaSetValues(widget, XmNsensitive, sensitive, NULL);
    // Under an insensitive ancestor the descendants are insensitive whatever this flag says, so
    // there is nothing to pass down.
    if (widget->core.ancestor_sensitive && XtIsComposite(widget))
        visitChildren(widget, sensitive);
}

// ---- label expose patch ---------------------------------------------------

// Motif gives each window that draws a label through Xft a drawing of its
// own and never frees it; the drawings of windows about to go are dropped
// here (asked for by window: Motif hands back the one it keeps, or makes
// one that goes at once).
extern "C" {
struct _XftDraw;
_XftDraw *_XmXftDrawCreate(Display *display, Window window);
void _XmXftDrawDestroy(Display *display, Window window, _XftDraw *draw);
}

namespace {
// Swallows X errors; the default handler would end the program when a window has vanished.
int ignoreXError(Display *, XErrorEvent *) { return 0; }

void collectTree(Widget w, std::vector<Widget> &all)
{
    all.push_back(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = (CompositeWidget)w;
        for (Cardinal i = 0; i < c->composite.num_children; i++)
            collectTree(c->composite.children[i], all);
    }
    // Gadgets appear among a composite's children but have no popup list, so the core fields may
    // be read only for real widgets.
    if (XtIsWidget(w))
        for (Cardinal i = 0; i < w->core.num_popups; i++)
            collectTree(w->core.popup_list[i], all);
}
} // namespace

void XjtDropXftDrawings(Widget top)
{
    if (!top)
        return;
    std::vector<Widget> all;
    collectTree(top, all);
    Display *dpy = XtDisplay(top);
    // A window another client or the server already destroyed is passed
    // over: only a window that answers is asked for its drawing.
    XSync(dpy, False);
    // The sync above delivers errors of earlier requests to the old handler. The one after the
    // loop brings in the errors of these requests while they are still ignored.
    XErrorHandler old = XSetErrorHandler(ignoreXError);
    for (Widget w : all) {
        XWindowAttributes wa;
        if (XtIsWidget(w) && XtIsRealized(w) && XGetWindowAttributes(dpy, XtWindow(w), &wa))
            _XmXftDrawDestroy(dpy, XtWindow(w), _XmXftDrawCreate(dpy, XtWindow(w)));
    }
    XSync(dpy, False);
    XSetErrorHandler(old);
}

// Changes label fields in the widget record, lets the original method draw from them, and puts
// them back. An insensitive string label is drawn twice for an etched look: with text at x = 4, y
// = 3, first at 5, 4 in the top shadow colour, then at 4, 3 in the bottom shadow colour over it.
void XjtLabelExposeClassProc(Widget w, XEvent *event, Region region)
{
    XmLabelWidget lw = (XmLabelWidget)w;
    XRectangle text = lw->label.TextRect;
    XRectangle acc = lw->label.acc_TextRect;
    if (!XtIsSensitive(w) && lw->label.label_type == XmSTRING) {
        GC insensitive = lw->label.insensitive_GC;
        bool hasAcc = lw->label._acc_text != nullptr;
        // The original method draws insensitive text with this GC, so swapping the pointer changes
        // the colour without touching the shared GC itself.
        lw->label.insensitive_GC = lw->primitive.top_shadow_GC;
        lw->label.TextRect.x = text.x + 1;
        lw->label.TextRect.y = text.y + 1;
        if (hasAcc) {
            lw->label.acc_TextRect.x = acc.x + 1;
            lw->label.acc_TextRect.y = acc.y + 1;
        }
        XjtLabelExposeClassOriginalProc(w, event, region);
        lw->label.insensitive_GC = lw->primitive.bottom_shadow_GC;
        lw->label.TextRect.x = text.x;
        lw->label.TextRect.y = text.y;
        lw->label.acc_TextRect.x = acc.x;
        lw->label.acc_TextRect.y = acc.y;
        XjtLabelExposeClassOriginalProc(w, event, region);
        lw->label.insensitive_GC = insensitive;
    } else {
        // An armed push button moves its text one pixel right and down to look pressed. Buttons in
        // pulldown and popup menus are left out and keep their text in place.
        if (XmIsPushButton(w) && ((XmPushButtonWidget)w)->pushbutton.armed &&
            lw->label.menu_type != XmMENU_PULLDOWN && lw->label.menu_type != XmMENU_POPUP) {
            lw->label.TextRect.x = text.x + 1;
            lw->label.TextRect.y = text.y + 1;
        }
        XjtLabelExposeClassOriginalProc(w, event, region);
    }
    lw->label.TextRect.x = text.x;
    lw->label.TextRect.y = text.y;
    lw->label.acc_TextRect.x = acc.x;
    lw->label.acc_TextRect.y = acc.y;
}

// ---- waiting for shells ---------------------------------------------------

static bool shellsFor(Widget w, Widget *shell, Widget *top)
{
    if (!w || !XtIsWidget(w) || !XtIsManaged(w))
        return false;
    *shell = XjtGetShell(w);
    *top = *shell ? XjtGetTopLevelShell(*shell) : nullptr;
    return *shell && *top;
}

static bool shellReady(Widget s)
{
    // A shell that is not mapped when managed may never become viewable, and waiting for it could
    // block for good.
    return XtIsManaged(s) && XtIsRealized(s) && s->core.mapped_when_managed;
}

void ForceUpdate(Widget w)
{
    Widget shell, top;
    if (!shellsFor(w, &shell, &top))
        return;
    Display *dpy = XtDisplay(shell);
    if (shellReady(shell) && shellReady(top)) {
        for (;;) {
            XWindowAttributes a;
            // A failed query means that the window is gone, which ends the wait just as becoming
            // viewable does.
            if (!XGetWindowAttributes(dpy, XtWindow(shell), &a) || a.map_state == IsViewable)
                break;
            // While the top-level is not viewable, for instance iconified, the shell is not waited
            // for.
            if (XGetWindowAttributes(dpy, XtWindow(top), &a) && a.map_state != IsViewable)
                break;
            XjtAppProcessEvents(XtWidgetToApplicationContext(shell));
        }
        XFlush(dpy);
    }
    // Runs even when the wait was skipped, so pending exposures are drawn in either case.
    XmUpdateDisplay(top);
}

void ForceDestroy(Widget w)
{
    Widget shell, top;
    if (!shellsFor(w, &shell, &top))
        return;
    // Both shells need windows for the queries below. Unlike ForceUpdate, this does not ask for
    // mapping on manage, as it waits for a window to go, not to come.
    if (!XtIsManaged(shell) || !XtIsRealized(shell) || !XtIsManaged(top) || !XtIsRealized(top))
        return;
    Display *dpy = XtDisplay(shell);
    for (;;) {
        XWindowAttributes a;
        if (!XGetWindowAttributes(dpy, XtWindow(shell), &a) || a.map_state != IsViewable)
            break;
        // A viewable top-level ends the wait at once, even with the shell still on the screen.
        if (XGetWindowAttributes(dpy, XtWindow(top), &a) && a.map_state == IsViewable)
            break;
        XjtAppProcessEvents(XtWidgetToApplicationContext(shell));
    }
}
