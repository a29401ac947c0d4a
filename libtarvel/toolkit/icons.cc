// XPM icons in a process-wide cache, tool bars of drawn buttons with short
// help, and the tip window.
#include "toolkit/icons.h"

#include "base/i18n.h"
#include "toolkit/colors.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"

#include <Xm/XmP.h>
#include <Xm/DragIcon.h>
#include <Xm/DrawP.h>
#include <Xm/DrawnBP.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/ManagerP.h>
#include <Xm/PrimitiveP.h>
#include <Xm/Screen.h>
#include <Xm/Separator.h>
#include <X11/Shell.h>

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Holds the icons made through cacheCopy; its user_data is their screen, from which iconNodeFree
// finds the display.
l_list *XjtIconList = nullptr;
Widget xjtTipLabelWidget = nullptr;
unsigned char xjtTipLabelIsHidden = 1;
unsigned char xjtEnableToolbarTips = 1;
unsigned char xjtToolBarNewStyle = 1;
int xpmErrorCode = 0;

// Bits of a button description's state: pressed, and pointer over it. Both together (6) select the
// pressed look in XjtRedrawIcon.
enum { kArmed = 2, kInside = 4 };

// The drawable that pictures are created for: either the root window, which must not be freed, or
// xpmOwnDrawable, which XjtIconFreeIconsList frees.
static Drawable xpmDrawable = None;
static Pixmap xpmOwnDrawable = None;
static Display *xpmDisplay = nullptr;

// ---- icons ------------------------------------------------------------------------

static bool serverKnows(Display *dpy, Pixmap p)
{
    if (p == None)
        return false;
    Window root;
    int x, y;
    unsigned w, h, b, d;
    XErrorHandler old = XSetErrorHandler(XjtIgnoreXErrors);
    Status ok = XGetGeometry(dpy, p, &root, &x, &y, &w, &h, &b, &d);
    XSync(dpy, False);
    XSetErrorHandler(old);
    return ok != 0;
}

static void freeIcon(Display *dpy, XjtIcon *icon)
{
    if (!icon)
        return;
    XtFree(icon->fileName);
    if (dpy) {
        // The composed pixmap may be the same as the plain one; the comparison keeps it from being
        // freed twice.
        if (icon->composed != None && icon->composed != icon->pixmap && serverKnows(dpy, icon->composed))
            XFreePixmap(dpy, icon->composed);
        if (serverKnows(dpy, icon->pixmap))
            XFreePixmap(dpy, icon->pixmap);
        if (serverKnows(dpy, icon->mask))
            XFreePixmap(dpy, icon->mask);
        if (serverKnows(dpy, icon->derived))
            XFreePixmap(dpy, icon->derived);
    }
    // The symbol table is an array inside the icon, so it is detached first: XpmFreeAttributes
    // must not see a pointer into memory it did not allocate.
    icon->attributes.colorsymbols = nullptr;
    icon->attributes.numsymbols = 0;
    icon->attributes.valuemask &= ~XpmColorSymbols;
    XpmFreeAttributes(&icon->attributes);
    XtFree((char *)icon);
}

static void iconNodeFree(l_node *node)
{
    // XjtIconFreeIconsList clears XjtIconList only after l_destroy, so the screen can still be
    // read here during the teardown.
    Screen *scr = XjtIconList ? (Screen *)XjtIconList->user_data : nullptr;
    freeIcon(scr ? DisplayOfScreen(scr) : xpmDisplay, (XjtIcon *)node->data);
}

static void ensureCache(Widget w)
{
    if (!XjtIconList)
        XjtIconList = l_create(iconNodeFree, XtScreen(w));
    if (xpmDrawable == None) {
        Display *dpy = XtDisplay(w);
        xpmDisplay = dpy;
        Screen *scr = XtScreen(w);
        int depth = 0;
        XtVaGetValues(w, XmNdepth, &depth, NULL);
        if (depth == DefaultDepthOfScreen(scr)) {
            xpmDrawable = RootWindowOfScreen(scr);
        } else {
            // The root window has the default depth. For another depth a 1 by 1 pixmap is made, as
            // XPM needs only a drawable of the right screen and depth. The choice follows the
            // first widget and stays until XjtIconFreeIconsList.
            xpmOwnDrawable = XCreatePixmap(dpy, RootWindowOfScreen(scr), 1, 1, depth);
            xpmDrawable = xpmOwnDrawable;
        }
    }
}

// Fills a record that the caller provides, without adding it to the cache. The cache list exists
// after a success, which cacheCopy relies on. On failure the record is left zeroed.
int XjtIconCreateRecFromData(Widget w, char **data, XjtIcon *icon)
{
    memset(icon, 0, sizeof *icon);
    if (!w || !data)
        return 0;
    ensureCache(w);
    Display *dpy = XtDisplay(w);
    Pixel bg = 0;
    Colormap cmap = 0;
    int depth = 0;
    XtVaGetValues(w, XmNbackground, &bg, XmNcolormap, &cmap, XmNdepth, &depth, NULL);
    Pixel fg, top, bottom, select;
    XmGetColors(XtScreen(w), cmap, bg, &fg, &top, &bottom, &select);
    // These names let a picture's symbolic colours ("s background") follow the widget's own
    // colours; an entry without a value gives its pixel directly.
    static const char *names[6] = {"None", "background", "foreground", "top_shadow",
                                   "bottom_shadow", "select"};
    Pixel pixels[6] = {0, bg, fg, top, bottom, select};
    for (int i = 0; i < 6; i++) {
        icon->symbols[i].name = (char *)names[i];
        icon->symbols[i].value = nullptr;
        icon->symbols[i].pixel = pixels[i];
    }
    // The symbol None stays transparent, so icons keep their masks.
    icon->symbols[0].value = (char *)"None";
    XpmAttributes *a = &icon->attributes;
    a->valuemask = XpmVisual | XpmColormap | XpmDepth | XpmColorSymbols | XpmBitmapFormat;
    a->visual = DefaultVisual(dpy, DefaultScreen(dpy));
    a->colormap = cmap;
    a->depth = depth;
    // Points into this very record, so a plain copy of the record would still refer to the old
    // one; cacheCopy corrects that.
    a->colorsymbols = icon->symbols;
    a->numsymbols = 6;
    a->bitmap_format = 0;
    // The colour allocation hook is set only for library versions above 30410, as older ones do
    // not know it.
    if (XpmLibraryVersion() > 30410) {
        a->valuemask |= XpmAllocColor;
        a->alloc_color = XjtAllocXpmColor;
    }
    Pixmap pixmap = None, mask = None;
    xpmErrorCode = XpmCreatePixmapFromData(dpy, xpmDrawable, data, &pixmap, &mask, a);
    // Only negative codes are failures. The positive XpmColorError means that some colour could
    // not be had as asked, and that picture is kept.
    if (xpmErrorCode < 0 || pixmap == None) {
        if (pixmap != None)
            XFreePixmap(dpy, pixmap);
        if (mask != None)
            XFreePixmap(dpy, mask);
        memset(icon, 0, sizeof *icon);
        return 0;
    }
    icon->pixmap = pixmap;
    icon->mask = mask;
    icon->composed = None;
    icon->derived = None;
    return 1;
}

// Moves a filled record into the heap and the cache. The copy takes over the pixmaps, so the
// caller must not free those of REC afterwards. An icon without a file name cannot be found by
// XjtIconCreateFromFile.
static XjtIcon *cacheCopy(const XjtIcon *rec, const char *fileName)
{
    XjtIcon *icon = (XjtIcon *)XtMalloc(sizeof *icon);
    *icon = *rec;
    icon->attributes.colorsymbols = icon->symbols;
    icon->fileName = fileName ? XtNewString(fileName) : nullptr;
    l_append(XjtIconList, icon);
    return icon;
}

XjtIcon *XjtIconCreateFromData(Widget w, char **data)
{
    XjtIcon rec;
    if (!XjtIconCreateRecFromData(w, data, &rec))
        return nullptr;
    return cacheCopy(&rec, nullptr);
}

// Returns a shared icon when the resolved path is already cached, so XjtIconFree on it takes it
// from its other holders too. A cached icon keeps the colours of the widget it was loaded for,
// whatever W's background is.
XjtIcon *XjtIconCreateFromFile(Widget w, const char *name)
{
    if (!w || !name || !*name)
        return nullptr;
    // An absolute name is used as it stands, while XtResolvePathname returns an allocated string.
    // Comparing path with name at the end tells which it was and whether to free it.
    char *path = name[0] == '/' ? (char *)name
                                : XtResolvePathname(XtDisplay(w), "pixmaps", name, ".xpm", nullptr,
                                                    nullptr, 0, nullptr);
    if (!path)
        return nullptr;
    XjtIcon *result = nullptr;
    if (XjtIconList)
        for (l_node *n = XjtIconList->head; n; n = n->next) {
            XjtIcon *icon = (XjtIcon *)n->data;
            if (icon->fileName && strcmp(icon->fileName, path) == 0) {
                result = icon;
                break;
            }
        }
    if (!result) {
        char **data = nullptr;
        if (XpmReadFileToData(path, &data) == XpmSuccess && data) {
            XjtIcon rec;
            if (XjtIconCreateRecFromData(w, data, &rec))
                result = cacheCopy(&rec, path);
            XpmFree(data);
        }
    }
    if (path != name)
        XtFree(path);
    return result;
}

// ICON must be a heap record such as cacheCopy makes, since the record itself is freed; one filled
// on the stack by XjtIconCreateRecFromData does not qualify.
void XjtIconFree(Widget w, XjtIcon *icon)
{
    if (!icon)
        return;
    if (XjtIconList)
        for (l_node *n = XjtIconList->head; n; n = n->next)
            if (n->data == icon) {
                // Off the list first, else XjtIconFreeIconsList would free the icon a second time.
                l_cut(XjtIconList, n);
                break;
            }
    freeIcon(w ? XtDisplay(w) : xpmDisplay, icon);
}

// Pointers to cached icons are dead after this call. The next icon made sets the cache up again,
// since the list and both drawables are reset.
void XjtIconFreeIconsList(void)
{
    if (!xpmDisplay)
        return;
    XErrorHandler old = XSetErrorHandler(XjtIgnoreXErrors);
    if (XjtIconList) {
        l_destroy(XjtIconList);
        XjtIconList = nullptr;
    }
    if (xpmOwnDrawable != None)
        XFreePixmap(xpmDisplay, xpmOwnDrawable);
    // Brings in errors from the frees above while they are still ignored.
    XSync(xpmDisplay, False);
    XSetErrorHandler(old);
    xpmOwnDrawable = None;
    xpmDrawable = None;
}

Widget XjtCreateDragIconWidget(Widget w, XjtIcon *icon)
{
    static Pixmap emptyBitmap = None;
    Widget screen = XmGetXmScreen(XtScreen(w));
    Arg args[8];
    Cardinal n = 0;
    if (icon) {
        XtSetArg(args[n], XmNhotX, icon->attributes.x_hotspot); n++;
        XtSetArg(args[n], XmNhotY, icon->attributes.y_hotspot); n++;
        XtSetArg(args[n], XmNwidth, icon->attributes.width); n++;
        XtSetArg(args[n], XmNheight, icon->attributes.height); n++;
        XtSetArg(args[n], XmNdepth, icon->attributes.depth); n++;
        XtSetArg(args[n], XmNpixmap, icon->pixmap); n++;
        if (icon->mask != None) {
            XtSetArg(args[n], XmNmask, icon->mask); n++;
        }
    } else {
        // A missing icon is drawn as a one-pixel bitmap with its bit clear, made once and used
        // again for later drag icons.
        if (emptyBitmap == None) {
            static const char zero[] = {0};
            emptyBitmap = XCreateBitmapFromData(XtDisplay(w), RootWindowOfScreen(XtScreen(w)), zero, 1, 1);
        }
        XtSetArg(args[n], XmNhotX, 0); n++;
        XtSetArg(args[n], XmNhotY, 0); n++;
        XtSetArg(args[n], XmNwidth, 1); n++;
        XtSetArg(args[n], XmNheight, 1); n++;
        XtSetArg(args[n], XmNdepth, 1); n++;
        XtSetArg(args[n], XmNpixmap, emptyBitmap); n++;
    }
    return XmCreateDragIcon(screen, (char *)"dragIcon", args, n);
}

// ---- tool bar pictures ----------------------------------------------------------

// The colour line LINE of XPM data ("CHARS c #rrggbb", keys and values
// parted by blanks or tabs) with its colour turned to the light grey an
// insensitive picture shows; None and colours the server does not know stay.
static std::string greyedColorLine(Display *dpy, Colormap cmap, const char *line, int cpp)
{
    std::string text = line;
    if ((int)text.size() <= cpp)
        return text;
    static const char *const keys[] = {"c", "m", "g", "g4", "s"};
    auto isKey = [](const std::string &word) {
        for (const char *k : keys)
            if (word == k)
                return true;
        return false;
    };
    std::vector<std::string> words;
    // Reading starts after the CPP pixel characters, because those may be blanks or key letters
    // themselves: in "  c None" with CPP 1 the first blank is the pixel.
    for (size_t at = cpp; at < text.size();) {
        size_t start = text.find_first_not_of(" \t", at);
        if (start == std::string::npos)
            break;
        size_t end = text.find_first_of(" \t", start);
        words.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        at = end == std::string::npos ? text.size() : end;
    }
    // KEY VALUE... pairs; a value may hold blanks ("light grey").
    std::string out = text.substr(0, cpp);
    bool changed = false;
    for (size_t i = 0; i < words.size();) {
        std::string key = words[i++], value;
        // Words are joined up to the next key, so "c light grey m white" yields "light grey" for c
        // and "white" for m.
        while (i < words.size() && !isKey(words[i]))
            value += (value.empty() ? "" : " ") + words[i++];
        XColor c;
        if (key == "c" && strcasecmp(value.c_str(), "None") && XParseColor(dpy, cmap, value.c_str(), &c)) {
            // Brightness 0..1 to a grey between dim and paper: the picture
            // keeps its shapes but reads as switched off.
            double y = (0.30 * c.red + 0.59 * c.green + 0.11 * c.blue) / 65535.0;
            // Black gives 150 and white about 230. For "#00ff00" y is 0.59, so 150 + 47 = 197 and
            // the colour becomes "#c5c5c5".
            int grey = 150 + (int)(y * 80.0);
            char buffer[16];
            snprintf(buffer, sizeof buffer, "#%02x%02x%02x", grey, grey, grey);
            value = buffer;
            changed = true;
        }
        out += " " + key + " " + value;
    }
    return changed ? out : text;
}

// Rewrites the colour lines and passes header and pixel rows on untouched. The result is a
// separate cached icon without a file name, or NULL for a bad header or a missing line.
XjtIcon *XjtIconCreateGreyed(Widget w, char **data)
{
    if (!w || !data || !data[0])
        return nullptr;
    int width = 0, height = 0, colors = 0, cpp = 0;
    if (sscanf(data[0], "%d %d %d %d", &width, &height, &colors, &cpp) != 4 || colors <= 0 || cpp <= 0 ||
        height <= 0)
        return nullptr;
    Colormap cmap = 0;
    XtVaGetValues(w, XmNcolormap, &cmap, NULL);
    std::vector<std::string> lines;
    lines.push_back(data[0]);
    for (int i = 1; i <= colors + height; i++) {
        if (!data[i])
            return nullptr;
        lines.push_back(i <= colors ? greyedColorLine(XtDisplay(w), cmap, data[i], cpp) : data[i]);
    }
    // Pointers are taken only once the lines are complete, since a growing vector moves its
    // strings.
    std::vector<char *> copy;
    for (std::string &line : lines)
        copy.push_back(line.data());
    copy.push_back(nullptr);
    return XjtIconCreateFromData(w, copy.data());
}

// What a button shows when its picture is missing: an empty frame.
static const char *const missingPicture[] = {
    "24 24 3 1", ". c None", "k c #000000", "w c #ffffff",
    "........................", "........................", "..kkkkkkkkkkkkkkkkkkkk..",
    "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..",
    "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..", "..kwwwwwwwwwwwwwwwwwwk..",
    "..kkkkkkkkkkkkkkkkkkkk..", "........................", "........................",
};

// Returns 1 only when both pictures come from the file. Otherwise it returns 0 and makes both from
// the empty frame, except without a widget or name, where the outputs stay NULL.
int XjtToolBarIconLoad(Widget w, const char *name, XjtIcon **icon, XjtIcon **insensitive)
{
    *icon = *insensitive = nullptr;
    if (!w || !name)
        return 0;
    const char *root = getenv("TARVEL");
    // With TARVEL unset or empty, the name "open" gives "./icons/toolbar/open.xpm".
    std::string path = std::string(root && *root ? root : ".") + "/icons/toolbar/" + name + ".xpm";
    char **data = nullptr;
    if (XpmReadFileToData(path.c_str(), &data) == XpmSuccess && data) {
        XjtIcon rec;
        if (XjtIconCreateRecFromData(w, data, &rec)) {
            *icon = cacheCopy(&rec, path.c_str());
            *insensitive = XjtIconCreateGreyed(w, data);
        }
        XpmFree(data);
    }
    if (*icon && *insensitive)
        return 1;
    // A normal picture whose grey version failed is dropped too, so that both states show the same
    // shape.
    if (*icon)
        XjtIconFree(w, *icon);
    *icon = XjtIconCreateFromData(w, (char **)missingPicture);
    *insensitive = XjtIconCreateGreyed(w, (char **)missingPicture);
    return 0;
}

// ---- tool bar button sets -------------------------------------------------------

XjtToolBarButtonSet *XjtCreateToolBarButtons(int count, XjtIcon **icons, char **shortHelps,
                                             XtCallbackProc *procs, XtPointer clientData)
{
    // Arrays that are given must have COUNT entries; a NULL array leaves its field NULL in each
    // description. Icons and texts are pointed to, not copied. An entry without an icon becomes a
    // separator or a gap in XjtCreateToolBar.
    XjtToolBarButtonSet *set = (XjtToolBarButtonSet *)XtCalloc(1, sizeof *set);
    set->count = count > 0 ? count : 0;
    set->buttons = (XjtToolBarButtonDesc **)XtCalloc(set->count ? set->count : 1,
                                                     sizeof(XjtToolBarButtonDesc *));
    for (int i = 0; i < set->count; i++) {
        XjtToolBarButtonDesc *d = (XjtToolBarButtonDesc *)XtCalloc(1, sizeof *d);
        d->icon = icons ? icons[i] : nullptr;
        d->shortHelp = shortHelps ? shortHelps[i] : nullptr;
        d->activate = procs ? procs[i] : nullptr;
        d->clientData = clientData;
        d->sensitive = 1;
        set->buttons[i] = d;
    }
    return set;
}

// Frees the descriptions, not the icons or texts they point to. The button widgets must be gone by
// then, as buttonDestroyed still writes to its description.
void XjtDestroyToolBarButtons(XjtToolBarButtonSet *set)
{
    if (!set)
        return;
    for (int i = 0; i < set->count; i++)
        XtFree((char *)set->buttons[i]);
    XtFree((char *)set->buttons);
    XtFree((char *)set);
}

// ---- tool bar buttons -------------------------------------------------------------

struct ButtonRef {
    XjtToolBarButtonDesc *desc;
    // NULL until XjtSetStatusBarForToolBar sets it; statusOf then falls back to the button itself.
    Widget status;
};

// The buttons share one pair of texts: savedStatus is the status text that a button's short help
// displaced, pendingStatus the copy kept for the time of a press. Both are owned here and freed
// with XtFree.
static char *savedStatus = nullptr;
static char *pendingStatus = nullptr;
static GC iconGC = nullptr;
static Cardinal iconGCDepth = 0;

static ButtonRef *buttonRef(Widget w)
{
    XtPointer data = nullptr;
    // The class test matters because separators sit between the buttons, and the tool bar form
    // stores its button set in the same resource.
    if (w && XmIsDrawnButton(w))
        XtVaGetValues(w, XmNuserData, &data, NULL);
    return (ButtonRef *)data;
}

static Widget statusOf(Widget button, ButtonRef *ref)
{
    return ref && ref->status ? ref->status : button;
}

static void freeSavedTexts()
{
    XtFree(savedStatus);
    XtFree(pendingStatus);
    savedStatus = pendingStatus = nullptr;
}

void XjtToolBarFreeSavedShortHelp(void) { freeSavedTexts(); }

// A GC works only with drawables of the depth it was made for, so one is kept and remade when a
// button of another depth comes. W must be realized, since its window is used.
static GC sharedGC(Widget w)
{
    if (!iconGC || iconGCDepth != w->core.depth) {
        if (iconGC)
            XFreeGC(XtDisplay(w), iconGC);
        iconGC = XCreateGC(XtDisplay(w), XtWindow(w), 0, nullptr);
        iconGCDepth = w->core.depth;
    }
    return iconGC;
}

// An icon passed as CLIENTDATA is drawn in place of the description's, and the pressed look is
// then left out.
void XjtRedrawIcon(Widget button, XtPointer clientData, XtPointer)
{
    if (!button || button->core.being_destroyed || !XtIsRealized(button))
        return;
    ButtonRef *ref = buttonRef(button);
    XjtToolBarButtonDesc *desc = ref ? ref->desc : nullptr;
    XjtIcon *icon = (XjtIcon *)clientData;
    bool given = icon != nullptr;
    if (!icon && desc)
        icon = !desc->sensitive && desc->insensitiveIcon ? desc->insensitiveIcon : desc->icon;
    if (!icon || icon->pixmap == None)
        return;
    XmDrawnButtonWidget db = (XmDrawnButtonWidget)button;
    Dimension shadow = db->primitive.shadow_thickness;
    Dimension mw = 0, mh = 0;
    XtVaGetValues(button, XmNmarginWidth, &mw, XmNmarginHeight, &mh, NULL);
    int dx = button->core.border_width + db->primitive.highlight_thickness + shadow + mw;
    int dy = button->core.border_width + db->primitive.highlight_thickness + shadow + mh;
    int w = (int)button->core.width - 2 * dx;
    int h = (int)button->core.height - 2 * dy;
    int iw = icon->attributes.width, ih = icon->attributes.height;
    int x, y, srcX = 0, srcY = 0, cw = iw, ch = ih;
    // Smaller icons are centred, larger ones cropped evenly. With dx 4 and w 32, an icon 24 wide
    // lands at x 8; one 40 wide starts at x 4 and shows 32 columns from source column 4.
    if (iw < w)
        x = dx + (w - iw) / 2;
    else {
        x = dx;
        srcX = (iw - w) / 2;
        cw = w;
    }
    if (ih < h)
        y = dy + (h - ih) / 2;
    else {
        y = dy;
        srcY = (ih - h) / 2;
        ch = h;
    }
    Display *dpy = XtDisplay(button);
    GC gc = sharedGC(button);
    XSetClipMask(dpy, gc, None);
    // The pressed look moves the picture by the shadow width over a ground in the select colour,
    // and limits its size to the button less both shadows.
    if (!given && desc && (desc->state & (kArmed | kInside)) == (kArmed | kInside)) {
        x += shadow;
        y += shadow;
        Pixel fg, top, bottom, select;
        XmGetColors(XtScreen(button), button->core.colormap, button->core.background_pixel, &fg,
                    &top, &bottom, &select);
        XSetForeground(dpy, gc, select);
        if (w > 0 && h > 0)
            XFillRectangle(dpy, XtWindow(button), gc, dx, dy, w, h);
        int limW = (int)button->core.width - 2 * shadow;
        int limH = (int)button->core.height - 2 * shadow;
        if (limW < shadow)
            limW = shadow;
        if (limH < shadow)
            limH = shadow;
        if (cw > limW)
            cw = limW;
        if (ch > limH)
            ch = limH;
    }
    if (cw <= 0 || ch <= 0)
        return;
    if (icon->mask != None) {
        XSetClipMask(dpy, gc, icon->mask);
        // The mask shares the pixmap's origin, not that of the copied part; shifting back by srcX
        // and srcY keeps mask and picture in step.
        XSetClipOrigin(dpy, gc, x - srcX, y - srcY);
    }
    XCopyArea(dpy, icon->pixmap, XtWindow(button), gc, srcX, srcY, cw, ch, x, y);
    XSetClipMask(dpy, gc, None);
    XFlush(dpy);
}

// Clears first because the pressed look leaves a fill and a shifted picture that a plain redraw
// would not cover. The clearing raises no expose event, so the picture is drawn directly.
void XjtRefreshToolBarButton(Widget button)
{
    if (!button || !XtIsRealized(button))
        return;
    XmDrawnButtonWidget db = (XmDrawnButtonWidget)button;
    int inset = db->primitive.highlight_thickness + db->primitive.shadow_thickness;
    int w = (int)button->core.width - 2 * inset, h = (int)button->core.height - 2 * inset;
    if (w > 0 && h > 0)
        XClearArea(XtDisplay(button), XtWindow(button), inset, inset, w, h, False);
    XjtRedrawIcon(button, nullptr, nullptr);
}

static void drawShadow(Widget button, GC top, GC bottom)
{
    if (!XtIsRealized(button))
        return;
    XmDrawnButtonWidget db = (XmDrawnButtonWidget)button;
    Dimension ht = db->primitive.highlight_thickness;
    XmeDrawShadows(XtDisplay(button), XtWindow(button), top, bottom, ht, ht,
                   button->core.width - 2 * ht, button->core.height - 2 * ht,
                   db->primitive.shadow_thickness, XmSHADOW_OUT);
}

static XmManagerWidget toolForm(Widget button) { return (XmManagerWidget)XtParent(button); }

// Uses the widget class's own border methods; a class may have none, and an unrealized button has
// no window to draw in.
static void highlight(Widget button, bool on)
{
    XmPrimitiveWidgetClass cls = (XmPrimitiveWidgetClass)XtClass(button);
    XtWidgetProc proc = on ? cls->primitive_class.border_highlight : cls->primitive_class.border_unhighlight;
    if (proc && XtIsRealized(button))
        proc(button);
}

// The three looks are one drawing with different GCs of the parent form: swapping light and dark
// turns raised into sunken, and the background GC for both wipes the shadow out.
static void showRaised(Widget b) { drawShadow(b, toolForm(b)->manager.top_shadow_GC, toolForm(b)->manager.bottom_shadow_GC); }
static void showSunken(Widget b) { drawShadow(b, toolForm(b)->manager.bottom_shadow_GC, toolForm(b)->manager.top_shadow_GC); }
static void showFlat(Widget b) { drawShadow(b, toolForm(b)->manager.background_GC, toolForm(b)->manager.background_GC); }

static void showToolbarHelp(Widget w, XEvent *, String *, Cardinal *)
{
    ButtonRef *ref = buttonRef(w);
    if (!ref)
        return;
    XjtToolBarButtonDesc *d = ref->desc;
    if (xjtToolBarNewStyle && d->sensitive) {
        highlight(w, true);
        if ((d->state & (kArmed | kInside)) != (kArmed | kInside))
            showRaised(w);
    }
    d->state |= kInside;
    if (!xjtToolBarNewStyle && (d->state & kArmed))
        XjtRedrawIcon(w, nullptr, nullptr);
    if (d->shortHelp) {
        XjtShowTipLabel(w, d->shortHelp);
        Widget status = statusOf(w, ref);
        // pressProc turns this off during an action, so that pointer moves do not replace the
        // action's messages.
        if (XjtGetShortHelpSensitive(status)) {
            XtFree(savedStatus);
            savedStatus = XjtGetShortHelp(status);
            XjtSetShortHelp(status, d->shortHelp);
        }
    }
}

static void hideToolbarHelp(Widget w, XEvent *, String *, Cardinal *)
{
    ButtonRef *ref = buttonRef(w);
    if (!ref)
        return;
    XjtToolBarButtonDesc *d = ref->desc;
    d->state &= ~kInside;
    if (xjtToolBarNewStyle) {
        if (d->sensitive) {
            highlight(w, false);
            if (d->state & kArmed)
                showSunken(w);
            else
                showFlat(w);
        }
        XjtHideTipLabel();
    } else if (d->state & kArmed) {
        XjtRedrawIcon(w, nullptr, nullptr);
    }
    if (d->shortHelp) {
        Widget status = statusOf(w, ref);
        // The saved text goes back once and is then cleared, so a second leave changes nothing.
        if (XjtGetShortHelpSensitive(status) && savedStatus) {
            XjtSetShortHelp(status, savedStatus);
            XtFree(savedStatus);
            savedStatus = nullptr;
        }
    }
}

static void toolbarArm(Widget w, XEvent *event, String *, Cardinal *)
{
    ButtonRef *ref = buttonRef(w);
    if (!ref || !ref->desc->sensitive)
        return;
    XjtToolBarButtonDesc *d = ref->desc;
    d->state |= kArmed;
    if (xjtToolBarNewStyle) {
        highlight(w, true);
        showSunken(w);
    }
    XjtRedrawIcon(w, nullptr, nullptr);
    // The pressed look must reach the screen before the Arm action runs its callbacks, hence the
    // explicit update and sync.
    ForceUpdate(w);
    XSync(XtDisplay(w), False);
    // The tool bar translations replace the widget's own press binding, so its Arm action is
    // called by hand; it runs the arm callbacks and with them armProc.
    XtCallActionProc(w, "Arm", event, nullptr, 0);
}

static void toolbarDisarm(Widget w, XEvent *event, String *, Cardinal *)
{
    XjtHideTipLabel();
    ButtonRef *ref = buttonRef(w);
    if (!ref || w->core.being_destroyed || !ref->desc->sensitive)
        return;
    XjtToolBarButtonDesc *d = ref->desc;
    // Cleared before the refresh below, or XjtRedrawIcon would draw the pressed look again.
    d->state &= ~kArmed;
    if (xjtToolBarNewStyle && d->sensitive) {
        if (d->state & kInside)
            showRaised(w);
        else {
            highlight(w, false);
            showFlat(w);
        }
    }
    XjtRefreshToolBarButton(w);
    // The widget's Activate action leads through the activate callbacks to pressProc, which only
    // queues the button's procedure.
    XtCallActionProc(w, "Activate", event, nullptr, 0);
    // Without a procedure no activation timer ends the press: end it now so
    // that the status text comes back.
    if (!d->activate && !w->core.being_destroyed)
        XtCallActionProc(w, "Disarm", event, nullptr, 0);
}

// Shows or keeps the pending status text after a press has ended.
static void settlePending(Widget status)
{
    if (!pendingStatus)
        return;
    // A saved text means that a button's help still covers the status line, so the pending text is
    // shown over it. Otherwise the pending text changes owner and becomes the saved one, which
    // hideToolbarHelp puts back later.
    if (savedStatus)
        XjtSetShortHelp(status, pendingStatus);
    else {
        savedStatus = pendingStatus;
        pendingStatus = nullptr;
        return;
    }
    XtFree(pendingStatus);
    pendingStatus = nullptr;
}

struct PendingPress {
    // Set to NULL by pressedButtonGone when the widget is destroyed between the press and the
    // timeout.
    Widget button;
    XjtToolBarButtonDesc *desc;
};

static void pressedButtonGone(Widget, XtPointer closure, XtPointer)
{
    ((PendingPress *)closure)->button = nullptr;
}

// Second half of a press, run from the event loop. The server grab taken by pressProc is released
// before anything else happens, also when the button has gone, as other clients are locked out
// until then.
static void runPress(XtPointer closure, XtIntervalId *)
{
    PendingPress *p = (PendingPress *)closure;
    Widget button = p->button;
    XjtToolBarButtonDesc *d = p->desc;
    Display *dpy = xjtDisplay;
    if (button) {
        // Must go before the record is freed, since the callback writes to it.
        XtRemoveCallback(button, XtNdestroyCallback, pressedButtonGone, p);
        dpy = XtDisplay(button);
    }
    XtFree((char *)p);
    if (dpy) {
        XUngrabServer(dpy);
        XSync(dpy, False);
    }
    if (!button)
        return;
    XmAnyCallbackStruct cbs;
    cbs.reason = d->reason;
    cbs.event = d->event;
    d->activate(button, d->clientData, (XtPointer)&cbs);
    // The procedure may have destroyed the button. buttonDestroyed has then set the description's
    // widget to NULL, and that is tested first because the button's memory may be gone; the
    // description must therefore outlive the button.
    if (!d->widget || button->core.being_destroyed)
        return;
    ButtonRef *ref = buttonRef(button);
    Widget msg = d->actionMessageWidget ? d->actionMessageWidget : button;
    XjtSetShortHelpSensitive(msg, True);
    XjtRefreshToolBarButton(button);
    // Disarm leads to disarmProc, which deals with the pending text; the call after it then finds
    // nothing left to do.
    XtCallActionProc(button, "Disarm", nullptr, nullptr, 0);
    settlePending(statusOf(button, ref));
}

// The event in the callback data is valid only during the callback, while the procedure runs later
// from a timeout. There is one copy, so a further press overwrites it.
static XEvent pressEventCopy;

static void pressProc(Widget w, XtPointer clientData, XtPointer callData)
{
    XmDrawnButtonCallbackStruct *cbs = (XmDrawnButtonCallbackStruct *)callData;
    if (savedStatus) {
        XtFree(pendingStatus);
        pendingStatus = XtNewString(savedStatus);
    }
    XjtHideTipLabel();
    XjtToolBarButtonDesc *d = (XjtToolBarButtonDesc *)clientData;
    if (!cbs || cbs->reason != XmCR_ACTIVATE || !d || !d->activate)
        return;
    d->reason = cbs->reason;
    d->event = nullptr;
    if (cbs->event) {
        pressEventCopy = *cbs->event;
        d->event = &pressEventCopy;
    }
    d->window = cbs->window;
    Display *dpy = XtDisplay(w);
    // Held until runPress lets go, so the code from here on must reach the timeout below, or the
    // display stays locked for other clients.
    XGrabServer(dpy);
    XSync(dpy, False);
    XjtSetShortHelpSensitive(d->actionMessageWidget ? d->actionMessageWidget : w, False);
    PendingPress *p = (PendingPress *)XtMalloc(sizeof *p);
    p->button = w;
    p->desc = d;
    XtAddCallback(w, XtNdestroyCallback, pressedButtonGone, p);
    XtAppAddTimeOut(XtWidgetToApplicationContext(w), 0, runPress, p);
    d->state &= ~kArmed;
}

static void armProc(Widget w, XtPointer, XtPointer)
{
    // Copied, because leaving the button with the mouse button down restores and frees savedStatus
    // before the press has ended.
    if (savedStatus) {
        XtFree(pendingStatus);
        pendingStatus = XtNewString(savedStatus);
    }
    XjtHideTipLabel();
    (void)w;
}

static void disarmProc(Widget w, XtPointer, XtPointer)
{
    XjtHideTipLabel();
    if (w->core.being_destroyed) {
        XtFree(pendingStatus);
        pendingStatus = nullptr;
        return;
    }
    ButtonRef *ref = buttonRef(w);
    Widget status = statusOf(w, ref);
    // While an action holds the status line, the pending text is dropped instead of being shown
    // over its message.
    if (XjtGetShortHelpSensitive(status))
        settlePending(status);
    else {
        XtFree(pendingStatus);
        pendingStatus = nullptr;
    }
}

// The description stays and only loses its reference to the widget, the sign runPress looks for.
// The saved texts go as well, whichever button they came from.
static void buttonDestroyed(Widget, XtPointer closure, XtPointer)
{
    ButtonRef *ref = (ButtonRef *)closure;
    ref->desc->widget = nullptr;
    XtFree((char *)ref);
    freeSavedTexts();
}

static void exposeProc(Widget w, XtPointer, XtPointer) { XjtRedrawIcon(w, nullptr, nullptr); }

// Enter and Leave still call the widget's own actions first. For the mouse button its bindings are
// replaced, and toolbarArm and toolbarDisarm call its actions themselves.
static const char toolbarTranslations[] =
    "#override\n<EnterWindow>:\tEnter() ShowToolbarHelp()\n<LeaveWindow>:\tLeave() "
    "HideToolbarHelp()\n<Btn1Down>:\t \tToolbarArm()\n<Btn1Up>:\t\t\tToolbarDisarm()";

// Returns the button unmanaged, or NULL without a usable icon. DESC is kept by pointer and must
// stay valid until buttonDestroyed has run.
Widget XjtCreateToolBarButton(Widget parent, XjtToolBarButtonDesc *desc, Dimension iconWidth,
                              Dimension iconHeight)
{
    if (!parent || !desc || !desc->icon || desc->icon->pixmap == None)
        return nullptr;
    static bool actionsAdded = false;
    static XtTranslations translations = nullptr;
    XtAppContext app = XtWidgetToApplicationContext(parent);
    // The actions are registered and the table is parsed once, with the application context of the
    // first parent.
    if (!actionsAdded) {
        static XtActionsRec actions[] = {
            {(String) "ShowToolbarHelp", showToolbarHelp},
            {(String) "HideToolbarHelp", hideToolbarHelp},
            {(String) "ToolbarArm", toolbarArm},
            {(String) "ToolbarDisarm", toolbarDisarm},
        };
        XtAppAddActions(app, actions, XtNumber(actions));
        translations = XtParseTranslationTable(toolbarTranslations);
        actionsAdded = true;
    }
    ButtonRef *ref = (ButtonRef *)XtCalloc(1, sizeof *ref);
    ref->desc = desc;
    Widget b = XtVaCreateWidget("xjtToolBarButton", xmDrawnButtonWidgetClass, parent,
                                XmNmarginWidth, 0, XmNmarginHeight, 0,
                                XmNpushButtonEnabled, xjtToolBarNewStyle ? False : True,
                                XmNmultiClick, XmMULTICLICK_DISCARD, XmNtraversalOn, False,
                                XmNuserData, ref, NULL);
    XtOverrideTranslations(b, translations);
    desc->widget = b;
    XmDrawnButtonWidget db = (XmDrawnButtonWidget)b;
    // A size of at most twice this border leaves no room for a picture and is replaced. With
    // border width 0, highlight 2 and shadow 2 it is 8, so an icon 24 wide makes the button 40
    // wide.
    Dimension border = b->core.border_width + db->primitive.highlight_thickness +
                       db->primitive.shadow_thickness + 4;
    if (b->core.width <= 2u * border)
        XtVaSetValues(b, XmNwidth, (Dimension)(2 * border + iconWidth), NULL);
    if (b->core.height <= 2u * border)
        XtVaSetValues(b, XmNheight, (Dimension)(2 * border + iconHeight), NULL);
    // In the new style the widget's own shadow takes the background colour, so a frame appears
    // only through showRaised and showSunken.
    if (xjtToolBarNewStyle)
        XtVaSetValues(b, XmNtopShadowColor, b->core.background_pixel, XmNbottomShadowColor,
                      b->core.background_pixel, NULL);
    XtAddCallback(b, XmNexposeCallback, exposeProc, nullptr);
    XtAddCallback(b, XmNarmCallback, armProc, nullptr);
    XtAddCallback(b, XmNdisarmCallback, disarmProc, nullptr);
    if (desc->activate)
        XtAddCallback(b, XmNactivateCallback, pressProc, desc);
    XtAddCallback(b, XtNdestroyCallback, buttonDestroyed, ref);
    return b;
}

// Builds frame, form and children from SET and returns the frame unmanaged, or NULL when no entry
// gave a widget. Items run from left to right, each attached to the one before.
Widget XjtCreateToolBar(Widget parentForm, XjtToolBarButtonSet *set)
{
    if (!parentForm || !set)
        return nullptr;
    set->built = -1;
    Arg args[8];
    Cardinal n = 0;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNmarginWidth, 0); n++;
    // The arguments up to here serve frame and form alike; going back to this count drops the
    // frame's shadow settings before the form is made.
    Cardinal common = n;
    if (!xjtToolBarNewStyle) {
        XtSetArg(args[n], XmNshadowThickness, 2); n++;
        XtSetArg(args[n], XmNshadowType, XmSHADOW_ETCHED_IN); n++;
    }
    Widget frame = XtCreateWidget("xjtToolBar", xmFrameWidgetClass, parentForm, args, n);
    n = common;
    XtSetArg(args[n], XmNuserData, set); n++;
    Widget form = XtCreateWidget("", xmFormWidgetClass, frame, args, n);
    Dimension iw = 0, ih = 0;
    for (int i = 0; i < set->count; i++) {
        XjtIcon *icon = set->buttons[i]->icon;
        if (icon && icon->pixmap != None) {
            if (icon->attributes.width > iw)
                iw = icon->attributes.width;
            if (icon->attributes.height > ih)
                ih = icon->attributes.height;
        }
    }
    int gap = 5;
    Widget last = nullptr;
    for (int i = 0; i < set->count; i++) {
        XjtToolBarButtonDesc *d = set->buttons[i];
        Widget item = nullptr;
        if (d->icon) {
            item = XjtCreateToolBarButton(form, d, iw, ih);
            if (!item)
                continue;
        } else if (xjtToolBarNewStyle) {
            item = XtVaCreateWidget("", xmSeparatorWidgetClass, form, XmNorientation, XmVERTICAL, NULL);
        } else {
            // In the old style an entry without an icon only widens the gap; two in a row after a
            // button add 10 pixels.
            gap += 5;
            continue;
        }
        XtVaSetValues(item, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                      XmNleftAttachment, last ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, last,
                      XmNleftOffset, gap, NULL);
        XtManageChild(item);
        // In the new style button, separator, button get the offsets 5, 0 and 5; in the old style
        // the two buttons get 5 and 5.
        gap = d->icon ? 0 : 5;
        last = item;
    }
    if (!last) {
        XtDestroyWidget(frame);
        return nullptr;
    }
    Dimension shadow = 0;
    XtVaGetValues(frame, XmNshadowThickness, &shadow, NULL);
    XtVaSetValues(frame, XmNheight, (Dimension)(last->core.height + 2 * shadow), NULL);
    XtManageChild(form);
    return frame;
}

// Keeps its own flag and leaves the widget's sensitivity alone, so enter and leave events still
// arrive and a greyed button can show its tip.
void XjtSetToolBarButtonSensitive(Widget button, Boolean sensitive)
{
    ButtonRef *ref = buttonRef(button);
    if (!ref)
        return;
    XjtToolBarButtonDesc *d = ref->desc;
    unsigned char value = sensitive ? 1 : 0;
    if (d->sensitive == value)
        return;
    d->sensitive = value;
    if (!value && xjtToolBarNewStyle) {
        highlight(button, false);
        showFlat(button);
        // toolbarDisarm ignores insensitive buttons, so a press under way would otherwise leave
        // kArmed set and the refresh could draw the pressed look.
        d->state = 0;
    }
    XjtRefreshToolBarButton(button);
}

XjtToolBarButtonDesc *XjtGetToolBarButtonDesc(Widget button)
{
    ButtonRef *ref = buttonRef(button);
    return ref ? ref->desc : nullptr;
}

// Takes either the frame that XjtCreateToolBar returns or the form inside it; separators are
// passed over, as they have no record.
void XjtSetStatusBarForToolBar(Widget toolBar, Widget statusWidget)
{
    if (!toolBar || !statusWidget)
        return;
    Widget w = toolBar;
    if (XmIsFrame(w)) {
        CompositeWidget cw = (CompositeWidget)w;
        w = nullptr;
        for (Cardinal i = 0; i < cw->composite.num_children; i++)
            if (XmIsForm(cw->composite.children[i])) {
                w = cw->composite.children[i];
                break;
            }
    }
    if (!w || !XmIsForm(w))
        return;
    CompositeWidget cw = (CompositeWidget)w;
    for (Cardinal i = 0; i < cw->composite.num_children; i++) {
        ButtonRef *ref = buttonRef(cw->composite.children[i]);
        if (ref)
            ref->status = statusWidget;
    }
}

// ---- tips ---------------------------------------------------------------------------

static Widget tipShell = nullptr;
// The widget whose tip is shown or waiting; tipRelease stays on it as a destroy callback while it
// is named here.
static Widget tipWidget = nullptr;
// Only compared, not read through: the same pointer on the same widget counts as the same text, so
// a text changed in place keeps its old tip.
static const char *tipTextPointer = nullptr;
static char *tipText = nullptr;
static XtIntervalId tipTimer = 0;
static int tipScreenW = 0, tipScreenH = 0;

static void cancelTipTimer()
{
    if (tipTimer) {
        XtRemoveTimeOut(tipTimer);
        tipTimer = 0;
    }
}

// One callback for two cases: the widget that a tip belongs to is going, or the tip label itself.
// After the second, showTipNow builds a new shell.
static void tipRelease(Widget w, XtPointer, XtPointer)
{
    if (w == tipWidget) {
        cancelTipTimer();
        if (!xjtTipLabelIsHidden && tipShell && XtIsRealized(tipShell))
            XtPopdown(tipShell);
        xjtTipLabelIsHidden = 1;
        tipWidget = nullptr;
        tipTextPointer = nullptr;
    }
    if (w == xjtTipLabelWidget || w == tipShell) {
        xjtTipLabelWidget = nullptr;
        tipShell = nullptr;
        xjtTipLabelIsHidden = 1;
    }
}

static void showTipNow()
{
    cancelTipTimer();
    Widget w = tipWidget;
    if (!xjtEnableToolbarTips || !w || !XtIsRealized(w) || !tipText)
        return;
    XWindowAttributes wa;
    // The widget may have been unmapped during the delay; no tip is shown for a window that is not
    // viewable.
    if (!XGetWindowAttributes(XtDisplay(w), XtWindow(w), &wa) || wa.map_state != IsViewable)
        return;
    bool first = false;
    if (!xjtTipLabelWidget) {
        first = true;
        Widget app = w;
        // Climbs from shell to shell up to the outermost one, so the tip window, which is reused,
        // does not die with a dialog it first served.
        for (;;) {
            Widget a = XjtGetAppShell(app);
            if (!a || !XtParent(a))
                break;
            app = XtParent(a);
        }
        app = XjtGetAppShell(app);
        tipScreenW = WidthOfScreen(XtScreen(app));
        tipScreenH = HeightOfScreen(XtScreen(app));
        tipShell = XtVaCreatePopupShell("", overrideShellWidgetClass, app, XtNsaveUnder, True,
                                        XtNallowShellResize, True, NULL);
        xjtTipLabelWidget = XtVaCreateManagedWidget("xjtTipLabel", xmLabelWidgetClass, tipShell,
                                                    XmNalignment, XmALIGNMENT_BEGINNING, NULL);
        XtAddCallback(xjtTipLabelWidget, XtNdestroyCallback, tipRelease, nullptr);
    }
    XmString label = XmStringGenerate(tvi18n_gettext(tipText), nullptr, XmCHARSET_TEXT, nullptr);
    XtVaSetValues(xjtTipLabelWidget, XmNlabelString, label, NULL);
    XmStringFree(label);
    // Comes before the shell's width and height are read below, which need the label's current
    // text to be laid out.
    XtRealizeWidget(tipShell);
    Display *dpy = XtDisplay(w);
    Window root, child;
    int px = 0, py = 0, wx, wy;
    unsigned mask;
    XQueryPointer(dpy, XtWindow(w), &root, &child, &px, &py, &wx, &wy, &mask);
    int tw = tipShell->core.width, th = tipShell->core.height;
    int x, y;
    // Tool bar buttons are told by the name XjtCreateToolBarButton gives them: their tip hangs 5
    // pixels under the button, others stand 5 above the pointer.
    if (strcmp(XtName(w), "xjtToolBarButton") != 0) {
        x = px;
        y = py - th - 5;
    } else {
        Window dummy;
        XTranslateCoordinates(dpy, XtWindow(XtParent(w)), RootWindowOfScreen(XtScreen(w)),
                              w->core.x + w->core.width / 2, w->core.y + w->core.height + 5, &x,
                              &y, &dummy);
        // For a button 40 high at y 970 the tip starts at 1015. If it is 20 high it would pass a
        // bottom edge of 1024, so y drops by 71 to 944 and the tip ends 6 above the button.
        if (y + th > tipScreenH)
            y -= w->core.height + th + 11;
    }
    if (x < 0)
        x = 0;
    if (x > tipScreenW)
        x = tipScreenW;
    if (y < 0)
        y = py + 5;
    if (y > tipScreenH)
        y = tipScreenH;
    // On a screen 1280 wide, a tip 100 wide placed at x 1250 moves to 1179.
    if (x + tw > tipScreenW)
        x = tipScreenW - tw - 1;
    XtMoveWidget(tipShell, (Position)x, (Position)y);
    XtPopup(tipShell, XtGrabNone);
    XmUpdateDisplay(tipShell);
    if (first) {
        XjtSetNoneCursor(tipShell);
        XSelectInput(dpy, XtWindow(tipShell),
                     KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask |
                         PointerMotionMask | PointerMotionHintMask | StructureNotifyMask |
                         ExposureMask);
    }
    xjtTipLabelIsHidden = 0;
}

static void tipTimerFired(XtPointer, XtIntervalId *)
{
    // The id of a timer that has fired is spent; clearing it keeps cancelTipTimer in showTipNow
    // from removing it.
    tipTimer = 0;
    showTipNow();
}

// Hides the current tip, stops a waiting one and records widget and text; true means that a tip
// may follow. "Open a file|Open" leaves "Open" as the tip, and a text without a bar is used whole.
static bool scheduleTip(Widget w, const char *text)
{
    if (!w || !XtIsRealized(w))
        return false;
    XjtHideTipLabel();
    if (!xjtEnableToolbarTips || !xjtTipLabelIsHidden)
        return false;
    if (w != tipWidget || text != tipTextPointer) {
        // The destroy callback moves along with the widget, so that a widget carries it only once.
        if (w != tipWidget) {
            if (tipWidget)
                XtRemoveCallback(tipWidget, XtNdestroyCallback, tipRelease, nullptr);
            XtAddCallback(w, XtNdestroyCallback, tipRelease, nullptr);
        }
        tipWidget = w;
        tipTextPointer = text;
        XtFree(tipText);
        const char *bar = text ? strchr(text, '|') : nullptr;
        tipText = XtNewString(bar ? bar + 1 : (text ? text : ""));
    }
    return true;
}

void XjtShowTipLabel(Widget w, const char *text)
{
    if (!scheduleTip(w, text))
        return;
    // scheduleTip has already cancelled a waiting timer; overwriting a live id would leave that
    // timer out of reach.
    tipTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(w), 700, tipTimerFired, nullptr);
}

void XjtShowTipLabelNow(Widget w, const char *text)
{
    if (scheduleTip(w, text))
        showTipNow();
}

// Also stops a tip that is still waiting, so the call has an effect even when nothing is visible.
void XjtHideTipLabel(void)
{
    cancelTipTimer();
    if (xjtEnableToolbarTips && !xjtTipLabelIsHidden) {
        if (tipShell && XtIsRealized(tipShell))
            XtPopdown(tipShell);
    }
    xjtTipLabelIsHidden = 1;
}

// Key, button, leave and window-structure events hide a visible tip; others, such as motion or
// expose, leave it.
void XjtProcessEventsForTipLabel(XEvent *event)
{
    if (xjtTipLabelIsHidden || !event)
        return;
    switch (event->type) {
    case KeyPress:
    case KeyRelease:
    case ButtonPress:
    case ButtonRelease:
    case LeaveNotify:
    case DestroyNotify:
    case UnmapNotify:
    case MapNotify:
    case ConfigureNotify:
    case GravityNotify:
    case CirculateNotify:
        break;
    default:
        return;
    }
    Window win = event->xany.window;
    // The tip's own windows get map and configure events when it pops up; without this test it
    // would hide itself at once.
    if ((xjtTipLabelWidget && XtIsRealized(xjtTipLabelWidget) && win == XtWindow(xjtTipLabelWidget)) ||
        (tipShell && XtIsRealized(tipShell) && win == XtWindow(tipShell)))
        return;
    XjtHideTipLabel();
}
