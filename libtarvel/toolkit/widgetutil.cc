// Shell and widget utilities.
#include "toolkit/widgetutil.h"

#include "toolkit/init.h"
#include "toolkit/winstate.h"

#include <Xm/XmP.h>
#include <Xm/Protocols.h>
#include <Xm/DialogS.h>
#include <cstdio>
#include <Xm/AtomMgr.h>
#include <X11/Shell.h>
#include <X11/ShellP.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

// Helpers over Xt and Motif widgets: they find shells, place and size them, build label and
// accelerator strings, convert centimetres to pixels and back, and set resources or callbacks. The
// shell getters share one walk up the parents, which falls back to the outermost ancestor, so a
// non-null result need not be of the requested class. The bell therefore tests the class again
// before it reads a resource of it. The string makers hand a new Xt allocation to the caller. The
// two close-protocol functions get their atoms from one helper, which keeps WM_DELETE_WINDOW after
// its first use.
static Widget findShell(Widget w, WidgetClass cls, const char *className)
{
    if (!w) {
        char msg[128];
        snprintf(msg, sizeof msg, "Warning: Can't find %s widget from null reference\n", className);
        XtWarning(msg);
        return nullptr;
    }
    Widget last = w;
    for (Widget p = w; p; p = XtParent(p)) {
        if (XtIsSubclass(p, cls))
            return p;
        last = p;
    }
    return last;
}

Widget XjtGetShell(Widget w) { return findShell(w, shellWidgetClass, "Shell"); }
Widget XjtGetWMShell(Widget w) { return findShell(w, wmShellWidgetClass, "WMShell"); }
Widget XjtGetVendorShell(Widget w) { return findShell(w, vendorShellWidgetClass, "VendorShell"); }
Widget XjtGetDialogShell(Widget w) { return findShell(w, xmDialogShellWidgetClass, "XmDialogShell"); }
Widget XjtGetTopLevelShell(Widget w) { return findShell(w, topLevelShellWidgetClass, "TopLevelShell"); }
Widget XjtGetAppShell(Widget w) { return findShell(w, applicationShellWidgetClass, "ApplicationShell"); }

void XjtKeepMinimumSize(Widget w)
{
    Widget shell = XjtGetWMShell(w);
    if (!shell)
        return;
    Dimension width = 0, height = 0;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, NULL);
    XtVaSetValues(shell, XmNminWidth, (int)width, XmNminHeight, (int)height, NULL);
}

void XjtSetTransientFor(Widget parent, Widget shell)
{
    if (!parent || !shell)
        return;
    Widget current = nullptr;
    // Only transient shells have this resource. A shell already transient for this parent is left
    // alone, so repeated calls do not undo a position it was given since.
    if (XtIsSubclass(shell, transientShellWidgetClass)) {
        XtVaGetValues(shell, XtNtransientFor, &current, NULL);
        if (current == parent)
            return;
    }
    short fx = parent->core.x, fy = parent->core.y;
    XjtGetWMCoords(parent, &fx, &fy);
    // The offset is half the difference in size and is negative when the shell is wider than the
    // parent. With fx 100 and widths 400 and 200, x is 200; with fx 10 and widths 200 and 400 it
    // is -90, which becomes 0 below.
    int x = fx + ((int)parent->core.width - (int)shell->core.width) / 2;
    int y = fy + ((int)parent->core.height - (int)shell->core.height) / 2;
    if (x < 0)
        x = 0;
    if (y < 0)
        y = 0;
    if (XtIsSubclass(shell, transientShellWidgetClass))
        XtVaSetValues(shell, XtNx, (Position)x, XtNy, (Position)y, XtNtransientFor, parent, NULL);
    else
        XtVaSetValues(shell, XtNx, (Position)x, XtNy, (Position)y, NULL);
}

void XjtKeepOnScreen(Widget shell)
{
    if (!shell || !XtIsRealized(shell))
        return;
    Dimension width = 0, height = 0;
    Position x = 0, y = 0;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, NULL);
    int sw = WidthOfScreen(XtScreen(shell)), sh = HeightOfScreen(XtScreen(shell));
    // The size is cut first, because the clamp needs an upper bound of at least 0. On a screen
    // 1000 wide, a shell 300 wide at x 900 moves to 700, and one 1200 wide becomes 1000 wide at x
    // 0.
    int w = std::min<int>(width, sw), h = std::min<int>(height, sh);
    int nx = std::clamp<int>(x, 0, sw - w), ny = std::clamp<int>(y, 0, sh - h);
    if (w != width || h != height || nx != x || ny != y)
        XtVaSetValues(shell, XmNwidth, w, XmNheight, h, XmNx, nx, XmNy, ny, NULL);
}

char *XjtCreateString(const char *text, char *mnemonic, char *kind)
{
    if (mnemonic)
        *mnemonic = 0;
    if (kind)
        *kind = 0;
    if (!text)
        text = "";
    if (*text == '-' || *text == '*') {
        if (kind)
            *kind = *text;
        text++;
    }
    char *out = XtMalloc(strlen(text) + 1);
    char *o = out;
    bool marked = false;
    for (const char *p = text; *p; p++) {
        // Only the first marker is taken out and later ones are copied: "&Save_As" gives "Save_As"
        // with mnemonic 'S'. A marker at the very end stores the terminator, so the mnemonic is 0.
        if (!marked && (*p == '&' || *p == '_')) {
            marked = true;
            if (mnemonic)
                *mnemonic = p[1];
            continue;
        }
        *o++ = *p;
    }
    *o = 0;
    return out;
}

char *XjtCreateStringSimple(const char *text)
{
    if (!text)
        text = "";
    char *out = XtMalloc(strlen(text) + 1);
    char *o = out;
    const char *p = text;
    // The prefix is copied ahead of the loop and stays in the result: "-&Open" gives "-Open" here,
    // but "Open" from XjtCreateString.
    if (*p == '-' || *p == '*')
        *o++ = *p++;
    bool marked = false;
    for (; *p; p++) {
        if (!marked && (*p == '&' || *p == '_')) {
            marked = true;
            continue;
        }
        *o++ = *p;
    }
    *o = 0;
    return out;
}

char *XjtCreateAcc(const char *text)
{
    if (!text || strcasecmp(text, "none") == 0)
        return nullptr;
    const char *cut = strchr(text, '-');
    if (!cut)
        cut = strchr(text, '+');
    size_t len = strlen(text);
    // The zeroed buffer ends the copied modifier for the strcat calls below. Both forms need the
    // text's length plus 6 bytes: "F1" becomes "<Key>F1", and "Ctrl-S" loses its separator and
    // gains " <Key>".
    char *out = XtCalloc(len + 8, 1);
    if (!cut) {
        strcpy(out, "<Key>");
        strcat(out, text);
    } else {
        memcpy(out, text, cut - text);
        strcat(out, " <Key>");
        strcat(out, cut + 1);
    }
    return out;
}

char *XjtCreateAccText(const char *text)
{
    if (!text || strcmp(text, "none") == 0)
        return nullptr;
    return XtNewString(text);
}

void cm_pix(float cmx, float cmy, Dimension *px, Dimension *py)
{
    // The product is truncated, not rounded: 2.5 cm at 37.8 pixels per cm is 94.5 and gives 94.
    if (px)
        *px = (Dimension)(int)(cmx * xjtCmWidth);
    if (py)
        *py = (Dimension)(int)(cmy * xjtCmHeight);
}

Dimension XjtWidth(float cm) { return (Dimension)(int)(cm * xjtCmWidth); }
Dimension XjtHeight(float cm) { return (Dimension)(int)(cm * xjtCmHeight); }

void pix_cm(int px, int py, float *cmx, float *cmy)
{
    // The pixel value is narrowed to the 16 unsigned bits of a Dimension first. A scale of zero
    // gives 0 instead of a division by zero.
    if (cmx)
        *cmx = xjtCmWidth != 0 ? (float)(unsigned short)px / xjtCmWidth : 0.0f;
    if (cmy)
        *cmy = xjtCmHeight != 0 ? (float)(unsigned short)py / xjtCmHeight : 0.0f;
}

void XjtBell(Widget w)
{
    if (!w)
        return;
    // Starting with the bell means it also rings when the walk found no VendorShell and the
    // resource cannot be read.
    unsigned char warning = XmBELL;
    Widget shell = XjtGetVendorShell(w);
    if (shell && XtIsSubclass(shell, vendorShellWidgetClass))
        XtVaGetValues(shell, XmNaudibleWarning, &warning, NULL);
    if (warning == XmBELL)
        XBell(XtDisplay(w), 0);
}

void XjtSetWidgetClassValues(Widget w, WidgetClass *classes, Cardinal nclasses, ArgList args,
                             Cardinal nargs)
{
    if (!w)
        return;
    // Gadgets have no core part, so the popup list is read for real widgets only. Popups are not
    // among a composite's children and need this walk of their own.
    if (XtIsWidget(w))
        for (Cardinal i = 0; i < w->core.num_popups; i++)
            XjtSetWidgetClassValues(w->core.popup_list[i], classes, nclasses, args, nargs);
    if (XtIsComposite(w)) {
        CompositeWidget cw = (CompositeWidget)w;
        for (Cardinal i = 0; i < cw->composite.num_children; i++)
            XjtSetWidgetClassValues(cw->composite.children[i], classes, nclasses, args, nargs);
    }
    // The widget itself is set after its popups and children. An instance of a subclass of a
    // listed class is not touched.
    for (Cardinal i = 0; i < nclasses; i++)
        if (XtClass(w) == classes[i])
            XtSetValues(w, args, nargs);
}

static Atom deleteWindowAtom = None;

static void protocolAtoms(Widget shell, Atom *protocols)
{
    if (deleteWindowAtom == None)
        deleteWindowAtom = XmInternAtom(XtDisplay(shell), (char *)"WM_DELETE_WINDOW", False);
    *protocols = XmInternAtom(XtDisplay(shell), (char *)"WM_PROTOCOLS", False);
}

void XjtAddDeleteWindowCallback(Widget shell, XtCallbackProc proc, XtPointer closure)
{
    if (!shell)
        return;
    Atom protocols;
    protocolAtoms(shell, &protocols);
    XmAddProtocolCallback(shell, protocols, deleteWindowAtom, proc, closure);
}

// The procedure and closure must be the ones given to XjtAddDeleteWindowCallback, since Motif
// finds the callback to remove by both.
void XjtRemoveDeleteWindowCallback(Widget shell, XtCallbackProc proc, XtPointer closure)
{
    if (!shell)
        return;
    Atom protocols;
    protocolAtoms(shell, &protocols);
    XmRemoveProtocolCallback(shell, protocols, deleteWindowAtom, proc, closure);
}
