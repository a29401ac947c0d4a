// Colours with the nearest-cell fallback, the toolkit's resource converters
// (pixel, select colour, font list, render table), font name templates, and
// cursors.
#include "toolkit/colors.h"

#include "toolkit/palette.h"

#include <Xm/XmP.h>
#include <Xm/Display.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

// Motif registers its own converters here; its headers do not declare it.
extern "C" void XmRegisterConverters(void);

// The order is fixed: the converters below read args[0] as the Colormap and args[1] as the Screen
// pointer. XtWidgetBaseOffset takes both from the nearest windowed ancestor when the object is a
// gadget, which has no core part of its own.
XtConvertArgRec xjtColorConvertArgs[2] = {
    {XtWidgetBaseOffset, (XtPointer)XtOffsetOf(CoreRec, core.colormap), sizeof(Colormap)},
    {XtWidgetBaseOffset, (XtPointer)XtOffsetOf(CoreRec, core.screen), sizeof(Screen *)},
};
Cursor xjtNoneCursor = None;

// ---- nearest colour ---------------------------------------------------------

static XColor cmapCopy[256];
// Says whether cmapCopy can be searched without asking the server again. It is cleared when an
// allocation hands out a cell for the first time, because that cell's colour may no longer be the
// one copied.
static bool cmapCopyValid = false;
// Successful allocations counted by pixel, for pixels below 256. What matters is the step from 0
// to 1, which makes XjtFindColor read the colormap again before its next search.
static unsigned cellUse[256];

// On a TrueColor or DirectColor default visual the server's answer is final. On other visuals a
// failed allocation leads to a search for the cell with the least squared RGB distance, and COLOR
// then holds that cell's pixel and its real RGB, not the values asked for.
int XjtFindColor(Display *dpy, Colormap cmap, XColor *color)
{
    // XAllocColor answers in the struct it is asked with, so the requested RGB is kept apart for
    // the distance search.
    XColor asked = *color;
    Status ok = XAllocColor(dpy, cmap, color);
    Visual *vis = DefaultVisual(dpy, DefaultScreen(dpy));
    if (vis->c_class == TrueColor || vis->c_class == DirectColor)
        return ok ? 1 : 0;
    if (ok) {
        if (color->pixel < 256 && ++cellUse[color->pixel] == 1)
            cmapCopyValid = false;
        return 1;
    }
    *color = asked;
    // cmapCopy has 256 entries, so a visual with more, say 4096, is searched in its first 256
    // cells.
    int n = vis->map_entries > 256 ? 256 : vis->map_entries;
    if (!cmapCopyValid) {
        for (int i = 0; i < n; i++) {
            cmapCopy[i].pixel = (unsigned long)i;
            cmapCopy[i].flags = DoRed | DoGreen | DoBlue;
        }
        // One request fetches the whole table; the server looks up each entry by its pixel field,
        // which is why the loop fills those in first.
        XQueryColors(dpy, cmap, cmapCopy, n);
        cmapCopyValid = true;
    }
    // This is 3 * 256 * 256, just above the largest possible distance: a channel differs by at
    // most 65535 / 256 = 255.996, and three such squares add up to about 196602. The first cell
    // compared therefore always qualifies, and found stays -1 only when there are no cells.
    double best = 196608.0;
    int found = -1;
    for (int i = 0; i < n; i++) {
        // The 16-bit channels are compared in 8-bit steps. Red 0xFFFF asked against a cell with
        // 0x8000 gives (32768 - 65535) / 256, about -128, and adds about 16383 to the distance.
        double dr = ((double)cmapCopy[i].red - asked.red) / 256.0;
        double dg = ((double)cmapCopy[i].green - asked.green) / 256.0;
        double db = ((double)cmapCopy[i].blue - asked.blue) / 256.0;
        double d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest pixel among equally near cells.
        if (d < best) {
            best = d;
            found = i;
            if (d == 0.0)
                break;
        }
    }
    if (found < 0) {
        color->pixel = BlackPixel(dpy, DefaultScreen(dpy));
        color->red = color->green = color->blue = 0;
    } else {
        color->pixel = cmapCopy[found].pixel;
        color->red = cmapCopy[found].red;
        color->green = cmapCopy[found].green;
        color->blue = cmapCopy[found].blue;
    }
    // The cell was not allocated for this client, so passing its pixel to XFreeColors would be an
    // X error. The caller has to remember this 0.
    return 0;
}

// Sources are tried in order: the two Xt default names, a palette that is not shared, an
// allocation by the server, and last the nearest cell. The result tells the caller who owns the
// pixel, so a new branch here must choose between 1 and 2 with care.
int XjtAllocNamedColor(Display *dpy, Colormap cmap, const char *name, XColor *color)
{
    if (!name)
        return 0;
    int scr = DefaultScreen(dpy);
    // The Xt default names stand for the screen's own white and black pixels, which need no
    // allocation. Only the pixel field is set on these two paths; the RGB fields keep what the
    // caller had in them.
    if (strcasecmp(name, XtDefaultBackground) == 0) {
        color->pixel = WhitePixel(dpy, scr);
        return 2;
    }
    if (strcasecmp(name, XtDefaultForeground) == 0) {
        color->pixel = BlackPixel(dpy, scr);
        return 2;
    }
    XjtPalette *pal = XjtPaletteFindDpy(dpy, cmap);
    // With a palette of its own the name is only parsed into RGB, and the pixel comes from
    // XjtPaletteAlloc. With no palette, or a shared one, the server allocates as usual.
    if (pal && !pal->shared) {
        if (!XParseColor(dpy, cmap, name, color))
            return 0;
        color->pixel = XjtPaletteAlloc(pal, color);
        return 1;
    }
    XColor exact;
    if (XAllocNamedColor(dpy, cmap, name, color, &exact))
        return 1;
    // XAllocNamedColor fails both for an unknown name and for a full colormap. The lookup
    // allocates nothing and tells the two apart: if it fails too, the name is unknown; otherwise
    // it leaves in COLOR the RGB for the search.
    if (!XLookupColor(dpy, cmap, name, &exact, color))
        return 0;
    // A nearest cell, 0 from XjtFindColor, is reported as 2, so that an available colour is not
    // mistaken for an unknown name and its pixel is not freed.
    return XjtFindColor(dpy, cmap, color) ? 1 : 2;
}

int XjtAllocXpmColor(Display *dpy, Colormap cmap, char *name, XColor *color, void *)
{
    // Allocated (1) and shared (2) pixels both count as success here; the difference in ownership
    // is not passed on.
    return XjtAllocNamedColor(dpy, cmap, name, color) > 0 ? 1 : 0;
}

// ---- pixel converters -------------------------------------------------------

static Boolean storeValue(XrmValuePtr to, const void *value, unsigned size)
{
    // This follows the Xt converter protocol. A caller's buffer that is too small gets the needed
    // size in to->size and False, so the caller can come back with a larger one; with no buffer
    // the result points to static storage.
    if (to->addr) {
        if (to->size < size) {
            to->size = size;
            return False;
        }
        memcpy(to->addr, value, size);
    } else {
        // The union has room and alignment for both a Pixel and the pointers stored by the font
        // converters. It is shared by all conversions that bring no buffer, so the value must be
        // copied before the next one overwrites it.
        static union {
            Pixel pixel;
            XtPointer ptr;
        } store;
        memcpy(&store, value, size);
        to->addr = (XPointer)&store;
    }
    to->size = size;
    return True;
}

// Works as a pair with XjtCvtFreePixel: *data carries the colormap when the pixel was allocated
// for this conversion, and NULL when it is shared and must stay. An unknown name gives a warning
// and False, and TO is left untouched.
Boolean XjtCvtStringToPixel(Display *dpy, XrmValuePtr args, Cardinal *nargs, XrmValuePtr from,
                            XrmValuePtr to, XtPointer *data)
{
    XtAppContext app = XtDisplayToApplicationContext(dpy);
    if (*nargs != 2) {
        XtAppWarningMsg(app, "wrongParameters", "cvtStringToPixel", "XjtError",
                        "String to pixel conversion needs screen and colormap arguments",
                        nullptr, nullptr);
        return False;
    }
    const char *name = (const char *)from->addr;
    Colormap cmap = *(Colormap *)args[0].addr;
    XColor color;
    // The default colour names fill in the pixel only, so the other fields start from zero rather
    // than from stack contents.
    memset(&color, 0, sizeof color);
    int r = XjtAllocNamedColor(dpy, cmap, name, &color);
    if (r == 0) {
        String params[1] = {(String)name};
        Cardinal np = 1;
        XtAppWarningMsg(app, "badValue", "cvtStringToPixel", "XjtError",
                        "Color name \"%s\" is not defined", params, &np);
        if (data)
            *data = nullptr;
        return False;
    }
    if (data)
        *data = r == 1 ? (XtPointer)cmap : nullptr;
    Pixel pixel = color.pixel;
    return storeValue(to, &pixel, sizeof(Pixel));
}

void XjtCvtFreePixel(XtAppContext app, XrmValuePtr to, XtPointer data, XrmValuePtr args,
                     Cardinal *nargs)
{
    if (*nargs != 2) {
        XtAppWarningMsg(app, "wrongParameters", "freePixel", "XjtError",
                        "Freeing a pixel requires screen and colormap arguments", nullptr, nullptr);
        return;
    }
    Colormap cmap = *(Colormap *)args[0].addr;
    Screen *scr = *(Screen **)args[1].addr;
    // Frees only what XjtCvtStringToPixel marked as allocated. Freeing a shared pixel, such as the
    // screen's black or a nearest cell, would be an X error.
    if (data && (Colormap)data == cmap) {
        Pixel p = *(Pixel *)to->addr;
        XFreeColors(DisplayOfScreen(scr), cmap, &p, 1, 0);
    }
}

// Three names give Motif's special select colour constants, which are markers and not pixels of a
// colormap. Any other text is converted as an ordinary colour name. The special path leaves *data
// unset, which matters to nobody because this converter is registered without a destructor.
static Boolean cvtStringToSelectColor(Display *dpy, XrmValuePtr args, Cardinal *nargs,
                                      XrmValuePtr from, XrmValuePtr to, XtPointer *data)
{
    const char *name = (const char *)from->addr;
    Pixel special = 0;
    if (strcasecmp(name, "default_select_color") == 0)
        special = XmDEFAULT_SELECT_COLOR;
    else if (strcasecmp(name, "reversed_ground_colors") == 0)
        special = XmREVERSED_GROUND_COLORS;
    else if (strcasecmp(name, "highlight_color") == 0)
        special = XmHIGHLIGHT_COLOR;
    else
        return XjtCvtStringToPixel(dpy, args, nargs, from, to, data);
    return storeValue(to, &special, sizeof(Pixel));
}

// ---- font name templates ----------------------------------------------------

struct FontResources {
    // Strings are NULL when the resource is not set, and expandTemplate turns that into "*". For
    // the base sizes, resolutions and average width -1 has the same meaning.
    String foundry, family, weight, slant, setWidth, addStyle;
    int pixelSize, minPixelSize, maxPixelSize;
    int pointSize, minPointSize, maxPointSize;
    int resX, resY;
    String spacing;
    int avgWidth;
    String registry, encoding;
};

#define FR_OFF(f) XtOffsetOf(FontResources, f)
// XtGetApplicationResources writes each value into fontRes at its offset, so size and offset must
// match the struct member. With the defaults the pixel size is 12, held between 10 and 24, while
// the point size is unset. Point sizes are in tenths, as in X font names: 120 is 12 points.
static XtResource fontResourceList[] = {
    {(String) "fontFoundry", (String) "FontFoundry", XtRString, sizeof(String), FR_OFF(foundry), XtRImmediate, nullptr},
    {(String) "fontFamily", (String) "FontFamily", XtRString, sizeof(String), FR_OFF(family), XtRImmediate, nullptr},
    {(String) "fontWeight", (String) "FontWeight", XtRString, sizeof(String), FR_OFF(weight), XtRImmediate, nullptr},
    {(String) "fontSlant", (String) "FontSlant", XtRString, sizeof(String), FR_OFF(slant), XtRImmediate, nullptr},
    {(String) "fontSetWidth", (String) "FontSetWidth", XtRString, sizeof(String), FR_OFF(setWidth), XtRImmediate, nullptr},
    {(String) "fontAddStyle", (String) "FontAddStyle", XtRString, sizeof(String), FR_OFF(addStyle), XtRImmediate, nullptr},
    {(String) "fontPixelSize", (String) "FontPixelSize", XtRInt, sizeof(int), FR_OFF(pixelSize), XtRImmediate, (XtPointer)12},
    {(String) "fontMinPixelSize", (String) "FontMinPixelSize", XtRInt, sizeof(int), FR_OFF(minPixelSize), XtRImmediate, (XtPointer)10},
    {(String) "fontMaxPixelSize", (String) "FontMaxPixelSize", XtRInt, sizeof(int), FR_OFF(maxPixelSize), XtRImmediate, (XtPointer)24},
    {(String) "fontPointSize", (String) "FontPointSize", XtRInt, sizeof(int), FR_OFF(pointSize), XtRImmediate, (XtPointer)-1},
    {(String) "fontMinPointSize", (String) "FontMinPointSize", XtRInt, sizeof(int), FR_OFF(minPointSize), XtRImmediate, (XtPointer)120},
    {(String) "fontMaxPointSize", (String) "FontMaxPointSize", XtRInt, sizeof(int), FR_OFF(maxPointSize), XtRImmediate, (XtPointer)240},
    {(String) "fontResX", (String) "FontResX", XtRInt, sizeof(int), FR_OFF(resX), XtRImmediate, (XtPointer)-1},
    {(String) "fontResY", (String) "FontResY", XtRInt, sizeof(int), FR_OFF(resY), XtRImmediate, (XtPointer)-1},
    {(String) "fontSpacing", (String) "FontSpacing", XtRString, sizeof(String), FR_OFF(spacing), XtRImmediate, nullptr},
    {(String) "fontAvgWidth", (String) "FontAvgWidth", XtRInt, sizeof(int), FR_OFF(avgWidth), XtRImmediate, (XtPointer)-1},
    {(String) "fontRegistry", (String) "FontRegistry", XtRString, sizeof(String), FR_OFF(registry), XtRImmediate, nullptr},
    {(String) "fontEncoding", (String) "FontEncoding", XtRString, sizeof(String), FR_OFF(encoding), XtRImmediate, nullptr},
};

static FontResources fontRes;
static bool fontResRead = false;

static void readFontResources(Display *dpy)
{
    if (fontResRead)
        return;
    // Set before the lookup, so that a call arriving from inside it returns at once instead of
    // starting over. The values are read once for the process and serve later calls as they are.
    fontResRead = true;
    XtGetApplicationResources(XmGetXmDisplay(dpy), &fontRes, fontResourceList,
                              XtNumber(fontResourceList), nullptr, 0);
}

// kList picks a name out of a list resource, kPixel and kPoint add the number to a base size and
// hold the sum within limits, and kPlain adds it without limits.
enum TemplateKind { kList, kPixel, kPoint, kPlain };
struct TemplateKeyword {
    const char *keyword;
    TemplateKind kind;
    // Exactly one of the two member pointers is set: list for kList, value for the other kinds.
    // expandTemplate goes by the kind and does not test the pointer, so a table row has to agree
    // with itself.
    String FontResources::*list;
    int FontResources::*value;
};

// The order matters, because a keyword may be shortened and the first row that begins with it
// wins: "f" means foundry, "s" means slant rather than setWidth or spacing, and "p" means
// pixelSize.
static const TemplateKeyword templateKeywords[] = {
    {"foundry", kList, &FontResources::foundry, nullptr},
    {"family", kList, &FontResources::family, nullptr},
    {"weight", kList, &FontResources::weight, nullptr},
    {"slant", kList, &FontResources::slant, nullptr},
    {"setWidth", kList, &FontResources::setWidth, nullptr},
    {"addStyle", kList, &FontResources::addStyle, nullptr},
    {"pixelSize", kPixel, nullptr, &FontResources::pixelSize},
    {"pointSize", kPoint, nullptr, &FontResources::pointSize},
    {"resX", kPlain, nullptr, &FontResources::resX},
    {"resY", kPlain, nullptr, &FontResources::resY},
    {"spacing", kList, &FontResources::spacing, nullptr},
    {"avgWidth", kPlain, nullptr, &FontResources::avgWidth},
    {"registry", kList, &FontResources::registry, nullptr},
    {"encoding", kList, &FontResources::encoding, nullptr},
};

// Entry N (from 1) of a list resource: names separated by commas or blanks.
static std::string listEntry(const char *list, long n)
{
    std::vector<std::string> names;
    std::string cur;
    for (const char *p = list;; p++) {
        if (!*p || *p == ',' || isspace((unsigned char)*p)) {
            // Empty names are not kept, so "helvetica, times" gives two entries although both a
            // comma and a blank separate them.
            if (!cur.empty())
                names.push_back(cur);
            cur.clear();
            if (!*p)
                break;
        } else {
            cur += *p;
        }
    }
    if (names.empty())
        return "*";
    // A number outside the list selects the first name, and so does 0, the value for a template
    // without parentheses. From "helvetica, times" 2 gives "times", while 0 and 5 give
    // "helvetica".
    if (n < 1 || n > (long)names.size())
        n = 1;
    return names[n - 1];
}

static std::string number(long v)
{
    // Zero and negative results become the wildcard, since they would match no scalable size or
    // resolution in a font name.
    if (v <= 0)
        return "*";
    return std::to_string(v);
}

// BODY is the text between two percent signs, such as "pixelSize(2)". With the default base of 12
// that gives "14"; "pixelSize(20)" makes 32 and is cut to "24", and "pixelSize(-5)" makes 7 and is
// raised to "10". An unknown keyword gives "*".
static std::string expandTemplate(const std::string &body)
{
    size_t paren = body.find('(');
    std::string keyword = body.substr(0, paren);
    long n = 0;
    if (paren != std::string::npos) {
        size_t close = body.find(')', paren);
        // Without a closing parenthesis n stays 0, so the base value or the first list entry is
        // used.
        if (close != std::string::npos)
            n = strtol(body.c_str() + paren + 1, nullptr, 10);
    }
    for (const TemplateKeyword &k : templateKeywords) {
        // Compares only as many characters as the template has, ignoring case, which is what
        // allows shortened keywords. A word longer than the table's keyword runs into its
        // terminating null and does not match.
        if (strncasecmp(k.keyword, keyword.c_str(), keyword.size()) != 0)
            continue;
        switch (k.kind) {
        case kList: {
            const char *list = fontRes.*(k.list);
            return list ? listEntry(list, n) : "*";
        }
        case kPixel:
        case kPoint: {
            int base = fontRes.*(k.value);
            // With no base there is nothing to add to, so the number in the template is ignored
            // and the field is left open.
            if (base == -1)
                return "*";
            long v = base + n;
            int lo = k.kind == kPixel ? fontRes.minPixelSize : fontRes.minPointSize;
            int hi = k.kind == kPixel ? fontRes.maxPixelSize : fontRes.maxPointSize;
            if (v < lo)
                v = lo;
            if (v > hi)
                v = hi;
            return number(v);
        }
        case kPlain: {
            int base = fontRes.*(k.value);
            if (base == -1)
                return "*";
            return number(base + n);
        }
        }
    }
    return "*";
}

char *XjtExpandFontName(Display *dpy, const char *name)
{
    if (!name)
        return nullptr;
    // A name without templates is copied without reading the font resources. The copy is made so
    // that the caller can use XtFree in either case.
    if (!strchr(name, '%'))
        return XtNewString(name);
    readFontResources(dpy);
    std::string out;
    const char *p = name;
    while (*p) {
        if (*p != '%') {
            out += *p++;
            continue;
        }
        const char *close = strchr(p + 1, '%');
        // A percent sign without a partner ends the expansion: the text before it is returned and
        // the rest is dropped. An empty keyword, as in "%%" or "%(2)%", does the same, so there is
        // no way to write a literal percent sign.
        if (!close)
            break;
        std::string body(p + 1, close - p - 1);
        size_t paren = body.find('(');
        if (body.substr(0, paren).empty())
            break;
        out += expandTemplate(body);
        p = close + 1;
    }
    return XtNewString(out.c_str());
}

// ---- font lists ---------------------------------------------------------------

struct FontEntry {
    std::string name;
    std::string tag;
    // Set when a colon precedes the tag; loadFontList then asks Motif for a font set instead of a
    // single font.
    bool fontSet = false;
    bool more = false; // the entry ended with ','
};

static void parseWarning(Display *dpy, const char *text, const char *param)
{
    String params[1] = {(String)param};
    Cardinal np = 1;
    XtAppWarningMsg(XtDisplayToApplicationContext(dpy), "conversionWarning", "string",
                    "XjtError", (String)text, params, &np);
}

static void trim(std::string &s)
{
    size_t a = s.find_first_not_of(" \t\n");
    size_t b = s.find_last_not_of(" \t\n");
    s = a == std::string::npos ? std::string() : s.substr(a, b - a + 1);
}

// Parses the entry at *pos; returns false (after a warning) on a syntax error.
static bool parseFontEntry(Display *dpy, const std::string &s, size_t *pos, FontEntry *e)
{
    size_t i = *pos;
    while (i < s.size() && isspace((unsigned char)s[i]))
        i++;
    // Nothing but blanks is left, for instance after a final comma. This returns false without a
    // warning, and loadFontList takes it as the end of the list.
    if (i >= s.size())
        return false;
    std::string name;
    // A quoted name may contain commas, colons and equals signs, because the searches for them
    // start after the closing quote.
    if (s[i] == '"') {
        size_t q = s.find('"', i + 1);
        if (q == std::string::npos) {
            parseWarning(dpy, "Unmatched quotation marks in tag \"%s\"; any remaining fonts in list unparsed",
                         s.c_str() + i);
            return false;
        }
        name = s.substr(i + 1, q - i - 1);
        i = q + 1;
    }
    size_t end = s.find(',', i);
    std::string rest = s.substr(i, end == std::string::npos ? std::string::npos : end - i);
    // The position moves past the comma before the entry is checked, so the next call starts with
    // the next entry.
    e->more = end != std::string::npos;
    *pos = e->more ? end + 1 : s.size();
    size_t colon = rest.find(':');
    size_t eq = rest.find('=');
    // The colon is tested before the equals sign. "a;b:BOLD" is a font set named "a;b" with tag
    // BOLD, while "fixed=BOLD" is one font named "fixed". An empty tag is accepted after a colon
    // and replaced below, but is an error after an equals sign.
    if (colon != std::string::npos) {
        e->fontSet = true;
        name += rest.substr(0, colon);
        e->tag = rest.substr(colon + 1);
    } else if (name.empty() && rest.find(';') != std::string::npos) {
        parseWarning(dpy, "Missing colon in font string \"%s\"; any remaining fonts in list unparsed",
                     rest.c_str());
        return false;
    } else if (eq != std::string::npos) {
        name += rest.substr(0, eq);
        e->tag = rest.substr(eq + 1);
        trim(e->tag);
        if (e->tag.empty()) {
            parseWarning(dpy, "Null tag found when converting to type %s; any remaining fonts in list unparsed",
                         XmRFontList);
            return false;
        }
    } else {
        name += rest;
    }
    trim(name);
    trim(e->tag);
    for (char c : e->tag)
        if (isspace((unsigned char)c) || c == '"') {
            parseWarning(dpy, "Invalid delimiter in tag \"%s\"; any remaining fonts in list unparsed",
                         e->tag.c_str());
            return false;
        }
    if (e->tag.empty())
        e->tag = XmFONTLIST_DEFAULT_TAG;
    e->name = name;
    // An entry with a tag but no name, such as "=BOLD", is refused here without a warning.
    return !name.empty();
}

static XmFontList loadFontList(Display *dpy, const char *spec)
{
    std::string s = spec;
    size_t pos = 0;
    FontEntry e;
    // If the very first entry cannot be parsed, the whole text is replaced by Motif's default
    // font. If that cannot be parsed either, the program ends. A bad entry later on only stops the
    // loop, and the fonts loaded so far are kept.
    if (!parseFontEntry(dpy, s, &pos, &e)) {
        s = XmDEFAULT_FONT;
        pos = 0;
        e = FontEntry();
        if (!parseFontEntry(dpy, s, &pos, &e)) {
            XtWarning("Improperly defined default list! Exiting...");
            exit(1);
        }
    }
    XmFontList list = nullptr;
    for (;;) {
        char *expanded = XjtExpandFontName(dpy, e.name.c_str());
        XmFontListEntry entry = XmFontListEntryLoad(dpy, expanded,
                                                    e.fontSet ? XmFONT_IS_FONTSET : XmFONT_IS_FONT,
                                                    (char *)e.tag.c_str());
        if (entry) {
            // The append takes over the old list and keeps its own copy of the entry, so the entry
            // is freed here and the list variable must be replaced by the result. A font that does
            // not load is warned about and skipped; when none loads, the result is NULL.
            list = XmFontListAppendEntry(list, entry);
            XmFontListEntryFree(&entry);
        } else {
            XtDisplayStringConversionWarning(dpy, expanded, XmRFontList);
        }
        XtFree(expanded);
        if (!e.more)
            break;
        // parseFontEntry turns fontSet on but not off, and leaves the tag alone when the entry has
        // none. Without a new record both would carry over from the previous entry.
        e = FontEntry();
        if (!parseFontEntry(dpy, s, &pos, &e))
            break;
    }
    return list;
}

static Boolean cvtStringToFontList(Display *dpy, XrmValuePtr args, Cardinal *nargs,
                                   XrmValuePtr from, XrmValuePtr to, XtPointer *)
{
    Display *d = *nargs >= 1 ? *(Display **)args[0].addr : dpy;
    XmFontList list = loadFontList(d, (const char *)from->addr);
    if (!list) {
        XtDisplayStringConversionWarning(d, (char *)from->addr, XmRFontList);
        return False;
    }
    // Checked before storeValue, which would refuse the small buffer without knowing that the list
    // has to be freed.
    if (to->addr && to->size < sizeof(XmFontList)) {
        XmFontListFree(list);
        to->size = sizeof(XmFontList);
        return False;
    }
    return storeValue(to, &list, sizeof(XmFontList));
}

static void freeFontList(XtAppContext, XrmValuePtr to, XtPointer, XrmValuePtr, Cardinal *)
{
    XmFontListFree(*(XmFontList *)to->addr);
}

static void fetchDisplay(Widget w, Cardinal *, XrmValue *value)
{
    // Static because Xt reads the value through its address after this function has returned.
    static Display *dpy;
    if (!w) {
        XtErrorMsg("missingWidget", "fetchDisplay", "XtToolkitError",
                   "Can't get display from NULL widget", nullptr, nullptr);
        return;
    }
    dpy = DisplayOfScreen(XtScreenOfObject(w));
    value->addr = (XPointer)&dpy;
    value->size = sizeof(Display *);
}

// XtProcedureArg makes Xt call fetchDisplay for the widget being converted; its result reaches
// cvtStringToFontList as args[0].
static XtConvertArgRec displayConvertArg[] = {
    {XtProcedureArg, (XtPointer)fetchDisplay, 0},
};

// ---- render tables ------------------------------------------------------------

// The rendition for TAG (NULL: untagged) described by the resource database
// under W as "renderTable[.TAG].fontName", or NULL when it has no entry.
static XmRendition renditionFromDatabase(Widget w, const char *tag)
{
    // Full name and class of W; the root of the tree is looked up by the
    // application's name and class.
    String appName = nullptr, appClass = nullptr;
    XtGetApplicationNameAndClass(XtDisplay(w), &appName, &appClass);
    std::string names, classes;
    // Climbs from W to the root and puts each name in front of those collected. For a button "ok"
    // in a form "box" of the application "demo", tag BOLD, the query becomes
    // "demo.box.ok.renderTable.BOLD.fontName".
    for (Widget p = w; p; p = XtParent(p)) {
        bool root = XtParent(p) == nullptr;
        std::string n = root ? appName : XtName(p);
        std::string c = root ? appClass : XtClass(p)->core_class.class_name;
        names = n + (names.empty() ? "" : "." + names);
        classes = c + (classes.empty() ? "" : "." + classes);
    }
    names += ".renderTable";
    classes += ".RenderTable";
    if (tag) {
        names += std::string(".") + tag;
        // Names and classes must have the same number of parts for XrmGetResource, so each part
        // added to one string needs its partner in the other.
        classes += ".Rendition";
    }
    XrmDatabase db = XtScreenDatabase(XtScreen(w));
    char *type = nullptr;
    XrmValue v;
    if (!XrmGetResource(db, (names + ".fontName").c_str(), (classes + ".FontName").c_str(), &type, &v))
        return nullptr;
    Arg args[3];
    XtSetArg(args[0], XmNfontName, (char *)v.addr);
    XtSetArg(args[1], XmNfontType, XmFONT_IS_FONT);
    XtSetArg(args[2], XmNloadModel, XmLOAD_IMMEDIATE);
    return XmRenditionCreate(w, (XmStringTag)(tag ? tag : XmFONTLIST_DEFAULT_TAG), args, 3);
}

static Boolean cvtStringToRenderTable(Display *dpy, XrmValuePtr args, Cardinal *nargs,
                                      XrmValuePtr from, XrmValuePtr to, XtPointer *data)
{
    // The text is a list of rendition tags, each looked up in the database for this widget. The
    // untagged rendition goes in first, and a tagged one replaces an earlier one of the same tag.
    // Without a widget there is no path to look under, and the conversion fails.
    Widget w = *nargs >= 1 ? *(Widget *)args[0].addr : nullptr;
    if (!w)
        return False;
    const char *spec = (const char *)from->addr;
    XmRenderTable table = nullptr;
    XmRendition untagged = renditionFromDatabase(w, nullptr);
    if (untagged) {
        table = XmRenderTableAddRenditions(nullptr, &untagged, 1, XmMERGE_REPLACE);
        XmRenditionFree(untagged);
    }
    std::string s = spec ? spec : "";
    bool first = true;
    size_t i = 0;
    while (i < s.size()) {
        size_t j = s.find_first_of(" \t\r\n\v\f,", i);
        if (j == std::string::npos)
            j = s.size();
        if (j > i) {
            std::string tag = s.substr(i, j - i);
            XmRendition r = renditionFromDatabase(w, tag.c_str());
            // Only the first tag decides: if it has no entry and there is no untagged rendition
            // either, the text is taken for a font list. In Motif 2 a font list is a render table,
            // so the result fits. Later tags without an entry are skipped.
            if (!r && first && !untagged) {
                Display *d = XtDisplay(w);
                XrmValue dargs[1];
                Display *dp = d;
                // cvtStringToFontList expects a Display pointer as its argument, not the widget
                // this converter was given, so a matching argument is built here.
                dargs[0].addr = (XPointer)&dp;
                dargs[0].size = sizeof dp;
                Cardinal one = 1;
                if (table)
                    XmRenderTableFree(table);
                return cvtStringToFontList(dpy, dargs, &one, from, to, data);
            }
            first = false;
            if (r) {
                table = XmRenderTableAddRenditions(table, &r, 1, XmMERGE_REPLACE);
                XmRenditionFree(r);
            }
        }
        i = j + 1;
    }
    if (!table)
        return False;
    if (to->addr && to->size < sizeof(XmRenderTable)) {
        XmRenderTableFree(table);
        to->size = sizeof(XmRenderTable);
        return False;
    }
    return storeValue(to, &table, sizeof(XmRenderTable));
}

static void freeRenderTable(XtAppContext, XrmValuePtr to, XtPointer, XrmValuePtr, Cardinal *)
{
    XmRenderTableFree(*(XmRenderTable *)to->addr);
}

// Offset 0 of a widget record is core.self, the widget's own handle, so the converter can read a
// Widget from this address. For a gadget it is the nearest windowed ancestor.
static XtConvertArgRec widgetConvertArg[] = {
    {XtWidgetBaseOffset, (XtPointer)0, sizeof(Widget)},
};

void XjtSetConverters(void)
{
    static bool done = false;
    if (done)
        return;
    done = true;
    // Motif's own converters must be registered first; a later registration for the same pair of
    // types replaces the earlier one, so the other order would lose those below.
    XmRegisterConverters();
    const char *fontTypes[] = {XmRFontList, XmRButtonFontList, XmRLabelFontList, XmRTextFontList};
    for (const char *t : fontTypes)
        XtSetTypeConverter(XmRString, t, cvtStringToFontList, displayConvertArg, 1,
                           XtCacheByDisplay, freeFontList);
    const char *renderTypes[] = {XmRRenderTable, XmRButtonRenderTable, XmRLabelRenderTable,
                                 XmRTextRenderTable};
    // A render table depends on where the widget stands in the resource database, so it is not
    // shared through the cache. Reference counting lets Xt call freeRenderTable when the widget
    // goes away.
    for (const char *t : renderTypes)
        XtSetTypeConverter(XmRString, t, cvtStringToRenderTable, widgetConvertArg, 1,
                           XtCacheNone | XtCacheRefCount, freeRenderTable);
    // Cached by display: the same name, colormap and screen give the same pixel without a new
    // allocation, and the destructor runs when the display is closed.
    XtSetTypeConverter(XmRString, XtRPixel, XjtCvtStringToPixel, xjtColorConvertArgs, 2,
                       XtCacheByDisplay, XjtCvtFreePixel);
    XtSetTypeConverter(XmRString, XmRSelectColor, cvtStringToSelectColor, xjtColorConvertArgs, 2,
                       XtCacheByDisplay, nullptr);
}

// ---- scroll bars ----------------------------------------------------------------

void XjtSetScrollbarColor(Widget sb, Pixel background)
{
    if (!sb || !XmIsScrollBar(sb))
        return;
    Colormap cmap = 0;
    XtVaGetValues(sb, XmNcolormap, &cmap, NULL);
    Pixel fg, top, bottom, select;
    // Motif derives a set of matching shades from the background; only the select shade is used,
    // for the trough, so that it stands out from the slider.
    XmGetColors(XtScreen(sb), cmap, background, &fg, &top, &bottom, &select);
    XtVaSetValues(sb, XmNbackground, background, XmNtroughColor, select, NULL);
}

void XjtResetScrollBarsColor(Widget sw)
{
    if (!sw || !XmIsScrolledWindow(sw))
        return;
    Widget h = nullptr, v = nullptr;
    Pixel bg = 0;
    // A scrolled window may have one scroll bar, both or none; those it lacks come back NULL and
    // are skipped.
    XtVaGetValues(sw, XmNhorizontalScrollBar, &h, XmNverticalScrollBar, &v, XmNbackground, &bg, NULL);
    if (h)
        XjtSetScrollbarColor(h, bg);
    if (v)
        XjtSetScrollbarColor(v, bg);
}

// ---- cursors ----------------------------------------------------------------------

Cursor create_solid_cursor(Widget w, const char *source, const char *mask, unsigned width,
                           unsigned height, int hotX, int hotY)
{
    Display *dpy = XtDisplay(w);
    Screen *scr = XtScreen(w);
    Window root = RootWindowOfScreen(scr);
    Pixmap src = XCreateBitmapFromData(dpy, root, source, width, height);
    Pixmap msk = XCreateBitmapFromData(dpy, root, mask, width, height);
    Colormap cmap = DefaultColormapOfScreen(scr);
    XColor fg, bg, exact;
    XAllocNamedColor(dpy, cmap, "black", &fg, &exact);
    XAllocNamedColor(dpy, cmap, "white", &bg, &exact);
    // The server takes the colours from the RGB fields and no longer needs the pixmaps once the
    // cursor exists, so they are freed here. The cursor itself belongs to the caller.
    Cursor c = XCreatePixmapCursor(dpy, src, msk, &fg, &bg, hotX, hotY);
    XFreePixmap(dpy, src);
    XFreePixmap(dpy, msk);
    return c;
}

void XjtAddSolidCursor(Widget w, WidgetClass cls, Cursor cursor)
{
    if (!w || cursor == None || !XtIsComposite(w))
        return;
    CompositeWidget cw = (CompositeWidget)w;
    for (Cardinal i = 0; i < cw->composite.num_children; i++) {
        Widget c = cw->composite.children[i];
        // A child needs a window before a cursor can be set, hence the test for realized. For a
        // gadget XtWindowOfObject returns the window of its windowed ancestor.
        if (XtIsRectObj(c) && XtIsRealized(c) && XtIsSubclass(c, cls))
            XDefineCursor(XtDisplay(w), XtWindowOfObject(c), cursor);
    }
}

void XjtSetNoneCursor(Widget w)
{
    if (!w || !XtIsRealized(w))
        return;
    Display *dpy = XtDisplay(w);
    // None doubles as the mark for "not made yet". The cursor is kept for later calls, so callers
    // must not free it.
    if (xjtNoneCursor == None) {
        Screen *scr = XtScreen(w);
        static const char none[] = {0};
        // The one-pixel bitmap serves as source and as mask; its single bit is 0, so the mask lets
        // nothing through.
        Pixmap bm = XCreateBitmapFromData(dpy, RootWindowOfScreen(scr), none, 1, 1);
        XColor black, white;
        black.pixel = BlackPixelOfScreen(scr);
        white.pixel = WhitePixelOfScreen(scr);
        // Fills in the RGB fields from the pixels, since XCreatePixmapCursor reads RGB even for a
        // cursor that shows no colour.
        XQueryColor(dpy, DefaultColormapOfScreen(scr), &black);
        XQueryColor(dpy, DefaultColormapOfScreen(scr), &white);
        xjtNoneCursor = XCreatePixmapCursor(dpy, bm, bm, &black, &white, 0, 0);
        XFreePixmap(dpy, bm);
    }
    XDefineCursor(dpy, XtWindow(w), xjtNoneCursor);
}
