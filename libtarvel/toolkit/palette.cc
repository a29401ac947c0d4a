// Palettes over one visual and colormap, and in-memory images with median
// cut colour reduction.
#include "toolkit/palette.h"

#include "toolkit/widgetutil.h"

#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <list>
#include <map>
#include <unordered_map>
#include <vector>

namespace {

// The two search tables of a palette: cells by colour and by pixel.
struct Tables {
    // A multimap, because several cells may hold the same colour, as happens when a colormap
    // starts with repeated entries.
    std::multimap<uint64_t, XjtPaletteCell *> byColor;
    // One cell per pixel: emplace keeps the first if a static visual returns the same pixel for
    // two colours.
    std::map<unsigned long, XjtPaletteCell *> byPixel;
    std::vector<XjtPaletteCell *> owned; // cells made one by one (static palettes)
};

// Ties a palette to the display and colormap it was made for, since colormap numbers mean
// something only within one display.
struct Registered {
    Display *dpy;
    Colormap cmap;
    XjtPalette *pal;
};

std::list<Registered> registry; // newest first
// Made on the first XjtPaletteGetDefault call with a widget, whose display and screen it then
// keeps; XjtPaletteDelete resets it.
XjtPalette *defaultPalette = nullptr;

// Packs the high byte of each channel into one number. The low bytes are dropped, so red 0x12ff
// and red 0x1200 give the same key and share a cell.
uint64_t colorKey(const XColor &c)
{
    return ((uint64_t)(c.red & 0xff00) << 32) | ((uint64_t)(c.green & 0xff00) << 16) | (c.blue & 0xff00);
}

Tables *tablesOf(XjtPalette *pal) { return (Tables *)pal->colorTable; }

// The cell's colour and pixel must be final before this call, because both serve as keys and later
// changes do not move the entry.
void addCell(XjtPalette *pal, XjtPaletteCell *cell)
{
    Tables *t = tablesOf(pal);
    t->byColor.emplace(colorKey(cell->color), cell);
    t->byPixel.emplace(cell->color.pixel, cell);
}

// Call this while the cell still has its old colour: the key is worked out from it. Among cells of
// equal colour the pointer picks the right entry.
void removeFromColorTable(XjtPalette *pal, XjtPaletteCell *cell)
{
    Tables *t = tablesOf(pal);
    auto range = t->byColor.equal_range(colorKey(cell->color));
    for (auto it = range.first; it != range.second; ++it)
        if (it->second == cell) {
            t->byColor.erase(it);
            return;
        }
}

void removeCell(XjtPalette *pal, XjtPaletteCell *cell)
{
    removeFromColorTable(pal, cell);
    Tables *t = tablesOf(pal);
    // The pixel may be filed under another cell, whose entry must stay.
    auto it = t->byPixel.find(cell->color.pixel);
    if (it != t->byPixel.end() && it->second == cell)
        t->byPixel.erase(it);
}

// The pixel of DST is left as it was; callers set it separately.
void setHighBytes(XColor *dst, const XColor &src)
{
    dst->red = src.red & 0xff00;
    dst->green = src.green & 0xff00;
    dst->blue = src.blue & 0xff00;
    dst->flags = DoRed | DoGreen | DoBlue;
}

// Each turn clears the lowest set bit, so the mask 0xF800 takes five turns and gives 5.
int bitCount(unsigned long m)
{
    int n = 0;
    for (; m; m &= m - 1)
        n++;
    return n;
}

int trailingZeros(unsigned long m)
{
    // An empty mask has no set bit to stop the loop below, so it is answered here. The mask 0x07E0
    // gives 5.
    if (!m)
        return 0;
    int n = 0;
    while (!(m & 1)) {
        m >>= 1;
        n++;
    }
    return n;
}

// Marks a cell taken and keeps freeCells in step; calling it again for the same cell changes
// nothing.
void reserve(XjtPalette *pal, XjtPaletteCell *cell)
{
    if (!cell->used) {
        cell->used = 1;
        pal->freeCells--;
    }
}

// The default palette works on the screen's default visual and colormap. Any other takes the
// visual of W's shell and gets a colormap of its own. The result is entered in the registry, and
// its tables live until XjtPaletteDelete.
XjtPalette *createPalette(Widget w, bool isDefault)
{
    Display *dpy = XtDisplay(w);
    Screen *scr = XtScreen(w);
    Visual *visual = nullptr;
    int depth = 0;
    if (!isDefault) {
        Widget shell = XjtGetShell(w);
        if (shell && XtIsShell(shell)) {
            XtVaGetValues(shell, XtNvisual, &visual, NULL);
            depth = shell->core.depth;
        }
    }
    // The shell's visual may be unset (CopyFromParent is null), and the default visual then stands
    // in.
    if (!visual)
        visual = DefaultVisualOfScreen(scr);
    if (depth < 1)
        depth = DefaultDepthOfScreen(scr);

    XjtPalette *pal = (XjtPalette *)XtMalloc(sizeof *pal);
    // XtMalloc does not clear memory, and the static and TrueColor paths rely on cells, freeCells
    // and lastAllocated being zero.
    memset(pal, 0, sizeof *pal);
    Tables *tables = new Tables;
    pal->colorTable = tables;
    // Points into the same Tables object, so it is no allocation of its own and ends with
    // colorTable.
    pal->pixelTable = &tables->byPixel;
    int cls = visual->c_class;
    pal->gray = cls == StaticGray || cls == GrayScale;
    // Three groups follow from the class: TrueColor computes pixels without cells, StaticGray and
    // StaticColor ask the server for each new colour, and the rest own an array of writable cells.
    pal->mapped = cls != TrueColor;
    pal->isStatic = cls == StaticGray || cls == StaticColor || cls == TrueColor;
    pal->shared = isDefault;
    pal->display = dpy;
    pal->visual = visual;
    pal->depth = depth;
    pal->ncells = visual->map_entries;
    Window root = RootWindowOfScreen(scr);
    if (cls == TrueColor) {
        // A 5-6-5 visual with masks 0xF800, 0x07E0 and 0x001F gets shifts 11, 5 and 0 and levels
        // 32, 64 and 32.
        pal->redShift = trailingZeros(visual->red_mask);
        pal->greenShift = trailingZeros(visual->green_mask);
        pal->blueShift = trailingZeros(visual->blue_mask);
        pal->redLevels = 1 << bitCount(visual->red_mask);
        pal->greenLevels = 1 << bitCount(visual->green_mask);
        pal->blueLevels = 1 << bitCount(visual->blue_mask);
    }
    if (pal->isStatic) {
        // X accepts AllocAll for writable visual classes only, so a static one must use AllocNone.
        pal->colormap = isDefault ? DefaultColormapOfScreen(scr) : XCreateColormap(dpy, root, visual, AllocNone);
    } else {
        Colormap defaultMap = DefaultColormapOfScreen(scr);
        // AllocAll makes every cell of the new map writable, which the XStoreColors call below
        // needs.
        pal->colormap = isDefault ? defaultMap : XCreateColormap(dpy, root, visual, AllocAll);
        pal->cells = (XjtPaletteCell *)XtCalloc(pal->ncells, sizeof(XjtPaletteCell));
        int defaultSize = DefaultVisualOfScreen(scr)->map_entries;
        // The colours are read and stored in runs of at most 256 cells.
        for (int base = 0; base < pal->ncells; base += 256) {
            int n = std::min(256, pal->ncells - base);
            std::vector<XColor> chunk(n);
            // How many cells of this run the default colormap also has. With 256 entries there,
            // the run from 0 gets 256 and the run from 256 gets none and stays white.
            int fromDefault = std::max(0, std::min(n, defaultSize - base));
            for (int i = 0; i < n; i++) {
                chunk[i].pixel = (unsigned long)(base + i);
                chunk[i].flags = DoRed | DoGreen | DoBlue;
                chunk[i].red = chunk[i].green = chunk[i].blue = 65535;
            }
            if (fromDefault > 0)
                XQueryColors(dpy, defaultMap, chunk.data(), fromDefault);
            // A private map starts as a copy of the default one, so the pixels they share show the
            // same colours in both.
            if (!isDefault)
                XStoreColors(dpy, pal->colormap, chunk.data(), n);
            for (int i = 0; i < n; i++) {
                XjtPaletteCell *cell = &pal->cells[base + i];
                cell->color.pixel = chunk[i].pixel;
                setHighBytes(&cell->color, chunk[i]);
                addCell(pal, cell);
            }
        }
        // The cells are all free at first, though they already have colours and can be found by
        // them.
        pal->freeCells = pal->ncells;
        if (!isDefault) {
            // Black and white keep their usual pixels and one more cell is held back as the spare.
            // With 256 cells, black 0 and white 1, the spare is 2 and 253 cells stay free.
            unsigned long black = BlackPixelOfScreen(scr), white = WhitePixelOfScreen(scr);
            if (black < (unsigned long)pal->ncells)
                reserve(pal, &pal->cells[black]);
            if (white < (unsigned long)pal->ncells)
                reserve(pal, &pal->cells[white]);
            for (int i = 0; i < pal->ncells; i++)
                if (!pal->cells[i].used) {
                    reserve(pal, &pal->cells[i]);
                    pal->sparePixel = (unsigned long)i;
                    break;
                }
        }
    }
    // Going in at the front makes a search find the newest palette if two share a colormap.
    registry.push_front({dpy, pal->colormap, pal});
    return pal;
}

// Scales each 16-bit channel to its number of levels and shifts it into place. Full red on a 5-6-5
// visual is 65535 * 32 >> 16 = 31, then 31 << 11 = 0xF800; the result cannot reach 32 and spill
// into the next field.
unsigned long trueColorPixel(XjtPalette *pal, const XColor &c)
{
    return ((((unsigned long)c.red * pal->redLevels) >> 16) << pal->redShift) |
           ((((unsigned long)c.green * pal->greenLevels) >> 16) << pal->greenShift) |
           ((((unsigned long)c.blue * pal->blueLevels) >> 16) << pal->blueShift);
}

// May return a cell that is not in use; a caller that hands out its pixel has to reserve it.
XjtPaletteCell *findByColor(XjtPalette *pal, const XColor &c)
{
    Tables *t = tablesOf(pal);
    auto it = t->byColor.find(colorKey(c));
    return it == t->byColor.end() ? nullptr : it->second;
}

// Makes or picks a cell for a colour that has none. Static visuals ask the server, a full palette
// gives its nearest cell unchanged, and otherwise the first unused cell is recoloured. NULL comes
// back if no unused cell turns up.
XjtPaletteCell *allocateCell(XjtPalette *pal, const XColor &wanted)
{
    XjtPaletteCell *cell = nullptr;
    if (pal->isStatic) {
        XColor c = wanted;
        if (!XAllocColor(pal->display, pal->colormap, &c))
            c.pixel = BlackPixel(pal->display, DefaultScreen(pal->display));
        // The new cell records the colour asked for, not the one the server chose, so the same
        // request is found in the table next time.
        cell = (XjtPaletteCell *)XtCalloc(1, sizeof *cell);
        tablesOf(pal)->owned.push_back(cell);
        cell->color.pixel = c.pixel;
    } else if (pal->freeCells <= 0) {
        long best = -1;
        XjtPaletteCell *nearest = nullptr;
        for (int i = 0; i < pal->ncells; i++) {
            const XColor &cc = pal->cells[i].color;
            long dr = (long)(cc.red >> 8) - (wanted.red >> 8);
            long dg = (long)(cc.green >> 8) - (wanted.green >> 8);
            long db = (long)(cc.blue >> 8) - (wanted.blue >> 8);
            long d = dr * dr + dg * dg + db * db;
            // A negative best means no cell has been measured yet. The distance is the sum of
            // squared differences of the high bytes, and on a tie the lower pixel stays.
            if (best < 0 || d < best) {
                best = d;
                nearest = &pal->cells[i];
            }
        }
        return nearest;
    } else {
        for (int i = 0; i < pal->ncells; i++)
            if (!pal->cells[i].used) {
                cell = &pal->cells[i];
                break;
            }
        if (!cell)
            return nullptr;
        pal->freeCells--;
        // The cell leaves both tables under its old colour before it gets the new one; otherwise
        // the old key would lead to a cell of another colour.
        removeCell(pal, cell);
    }
    cell->used = 1;
    cell->invalid = 0;
    setHighBytes(&cell->color, wanted);
    if (!pal->isStatic)
        XStoreColor(pal->display, pal->colormap, &cell->color);
    addCell(pal, cell);
    return cell;
}

} // namespace

XjtPalette *XjtPaletteCreate(Widget w) { return w ? createPalette(w, false) : nullptr; }

XjtPalette *XjtPaletteGetDefault(Widget w)
{
    // W matters only for the first call; later calls return the same palette, even with a NULL
    // widget.
    if (!defaultPalette && w)
        defaultPalette = createPalette(w, true);
    return defaultPalette;
}

XjtPalette *XjtPaletteFindDpy(Display *dpy, Colormap cmap)
{
    for (const Registered &r : registry)
        if (r.dpy == dpy && r.cmap == cmap)
            return r.pal;
    return nullptr;
}

XjtPalette *XjtPaletteFind(Widget w, Colormap cmap) { return w ? XjtPaletteFindDpy(XtDisplay(w), cmap) : nullptr; }

void XjtPaletteDelete(XjtPalette *pal)
{
    if (!pal)
        return;
    // The entry goes first, so that no search can return the palette while it is taken apart.
    registry.remove_if([pal](const Registered &r) { return r.pal == pal; });
    Tables *t = tablesOf(pal);
    // Cells of static palettes were allocated singly, those of writable ones as one array; cells
    // is NULL for the former. Pointers from XjtPaletteLookup into either are dead after this.
    for (XjtPaletteCell *c : t->owned)
        XtFree((char *)c);
    delete t;
    XtFree((char *)pal->cells);
    if (pal == defaultPalette)
        defaultPalette = nullptr;
    XtFree((char *)pal);
}

// Writes the pixel into COLOR and returns it. On mapped visuals only the high byte of each channel
// counts, and a full palette yields the nearest colour, so the result may not be exact.
unsigned long XjtPaletteAlloc(XjtPalette *pal, XColor *color)
{
    if (!pal || !color)
        return 0;
    if (!pal->mapped) {
        color->pixel = trueColorPixel(pal, *color);
        return color->pixel;
    }
    XColor wanted;
    setHighBytes(&wanted, *color);
    // A shortcut for runs of the same colour. The cell was reserved when it was remembered, so it
    // can be handed out again at once.
    XjtPaletteCell *last = pal->lastAllocated;
    if (last && last->color.red == wanted.red && last->color.green == wanted.green &&
        last->color.blue == wanted.blue) {
        color->pixel = last->color.pixel;
        return color->pixel;
    }
    XjtPaletteCell *cell = findByColor(pal, wanted);
    if (cell) {
        if (!pal->isStatic)
            reserve(pal, cell);
        pal->lastAllocated = cell;
    } else {
        cell = allocateCell(pal, wanted);
        // Only a cell found by its exact colour is remembered; the one from allocateCell may be a
        // mere neighbour.
        pal->lastAllocated = nullptr;
    }
    color->pixel = cell ? cell->color.pixel : 0;
    return color->pixel;
}

// Like XjtPaletteAlloc for N colours at once, with the pixels put into COLORS and, if given,
// PIXELS. The return value is 0 in every case and says nothing about success.
int XjtPaletteAllocN(XjtPalette *pal, XColor *colors, int n, unsigned long *pixels)
{
    if (!pal || !colors)
        return 0;
    if (!pal->mapped) {
        for (int i = 0; i < n; i++) {
            colors[i].pixel = trueColorPixel(pal, colors[i]);
            if (pixels)
                pixels[i] = colors[i].pixel;
        }
        return 0;
    }
    // First the colours that have a cell, then the others (an earlier
    // allocation may have made their cell meanwhile).
    std::vector<bool> done(n, false);
    for (int pass = 0; pass < 2; pass++)
        for (int i = 0; i < n; i++) {
            if (done[i])
                continue;
            XColor wanted;
            setHighBytes(&wanted, colors[i]);
            XjtPaletteCell *cell = findByColor(pal, wanted);
            // Reserving during the first pass protects matching cells. If colour 1 is missing and
            // colour 2 sits in unused cell 5, allocating colour 1 first could recolour cell 5.
            if (cell && !pal->isStatic)
                reserve(pal, cell);
            if (!cell && pass == 1)
                cell = allocateCell(pal, wanted);
            if (cell || pass == 1) {
                colors[i].pixel = cell ? cell->color.pixel : 0;
                done[i] = true;
            }
        }
    for (int i = 0; i < n; i++) {
        if (pixels)
            pixels[i] = colors[i].pixel;
        // If the spare pixel was handed out, the first unused cell takes over as the spare; with
        // none left it stays where it is.
        if (colors[i].pixel == pal->sparePixel && pal->cells)
            for (int k = 0; k < pal->ncells; k++)
                if (!pal->cells[k].used) {
                    pal->sparePixel = (unsigned long)k;
                    break;
                }
    }
    return 0;
}

// For TrueColor the answer is a static cell that the next such call overwrites, so copy what you
// need and do not free it. On other visuals it belongs to the palette, and an unknown pixel gives
// NULL.
XjtPaletteCell *XjtPaletteLookup(XjtPalette *pal, unsigned long pixel)
{
    if (!pal)
        return nullptr;
    if (!pal->mapped) {
        static XjtPaletteCell scratch;
        memset(&scratch, 0, sizeof scratch);
        // Reverses trueColorPixel except for the bits lost in scaling. With 32 levels, red 31
        // becomes 2048 * 31 = 0xF800; with 256 levels, 255 becomes 0xFF00. The scratch cell's own
        // pixel field stays 0.
        scratch.color.red = (unsigned short)((65536 / pal->redLevels) *
                                             ((pixel >> pal->redShift) & (pal->redLevels - 1)));
        scratch.color.green = (unsigned short)((65536 / pal->greenLevels) *
                                               ((pixel >> pal->greenShift) & (pal->greenLevels - 1)));
        scratch.color.blue = (unsigned short)((65536 / pal->blueLevels) *
                                              ((pixel >> pal->blueShift) & (pal->blueLevels - 1)));
        scratch.color.flags = DoRed | DoGreen | DoBlue;
        return &scratch;
    }
    Tables *t = tablesOf(pal);
    auto it = t->byPixel.find(pixel);
    if (it == t->byPixel.end())
        return nullptr;
    XjtPaletteCell *cell = it->second;
    // The server's colour may differ from the recorded one, so it is read again. The cell has to
    // leave the colour table under the old key first; its pixel, and so the pixel table, does not
    // change.
    if (cell->invalid) {
        removeFromColorTable(pal, cell);
        XColor c;
        c.pixel = pixel;
        XQueryColor(pal->display, pal->colormap, &c);
        setHighBytes(&cell->color, c);
        t->byColor.emplace(colorKey(cell->color), cell);
        cell->invalid = 0;
    }
    return cell;
}

// Asks without allocating: no cell is reserved, so a pixel found this way may be recoloured by a
// later allocation. TrueColor has a pixel for any colour and answers 1.
int XjtPaletteLookupColor(XjtPalette *pal, XColor *color, unsigned long *pixel)
{
    if (!pal || !color)
        return 0;
    if (!pal->mapped) {
        if (pixel)
            *pixel = trueColorPixel(pal, *color);
        return 1;
    }
    XColor wanted;
    setHighBytes(&wanted, *color);
    XjtPaletteCell *cell = findByColor(pal, wanted);
    if (!cell)
        return 0;
    if (pixel)
        *pixel = cell->color.pixel;
    return 1;
}

// The count is kept for writable palettes; static and TrueColor ones report 0.
int XjtPaletteGetUnused(XjtPalette *pal) { return pal ? pal->freeCells : 0; }

// Tells the palette that the colour of PIXEL was changed from outside. Nothing is read now: the
// next XjtPaletteLookup of the pixel fetches the colour. Palettes without writable cells give
// NULL.
XjtPaletteCell *XjtPaletteSetInvalid(XjtPalette *pal, unsigned long pixel)
{
    if (!pal || !pal->mapped || pal->isStatic || !pal->cells || pixel >= (unsigned long)pal->ncells)
        return nullptr;
    pal->cells[pixel].invalid = 1;
    return &pal->cells[pixel];
}

int XjtPaletteSetPixel(XjtPalette *pal, unsigned long pixel, XColor *color)
{
    // The default palette is refused too, because its colormap is shared with other clients.
    if (!pal || !color || pal->isStatic || pal->shared || !pal->cells ||
        pixel >= (unsigned long)pal->ncells)
        return 0;
    XColor c = *color;
    c.pixel = pixel;
    c.flags = DoRed | DoGreen | DoBlue;
    XStoreColor(pal->display, pal->colormap, &c);
    // The stored colour is read back from the server at the next lookup instead of being copied
    // from COLOR.
    pal->cells[pixel].invalid = 1;
    // Without this XjtPaletteAlloc could go on returning the pixel for the colour it had before.
    if (pal->lastAllocated == &pal->cells[pixel])
        pal->lastAllocated = nullptr;
    return 1;
}

// ---- images -------------------------------------------------------------------------

XjtImage *XjtImageNewCmap(int width, int height, int ncolors)
{
    // With no colours the picture holds three bytes of RGB per pixel; up to 256 colours take one
    // index byte, more take two. The colormap has three bytes per colour and starts black.
    XjtImage *img = (XjtImage *)XtMalloc(sizeof *img);
    memset(img, 0, sizeof *img);
    img->width = width;
    img->height = height;
    img->ncolors = ncolors > 0 ? ncolors : 0;
    img->bytesPerPixel = img->ncolors == 0 ? 3 : (img->ncolors <= 256 ? 1 : 2);
    if (img->ncolors)
        img->colormap = (unsigned char *)XtCalloc(img->ncolors, 3);
    // An empty picture has no pixel buffer, so pixels may be NULL in a valid image.
    if (width > 0 && height > 0)
        img->pixels = (unsigned char *)XtCalloc((Cardinal)width * height, img->bytesPerPixel);
    return img;
}

XjtImage *XjtImageNew(int width, int height) { return XjtImageNewCmap(width, height, 0); }

void XjtImageDelete(XjtImage *img)
{
    if (!img)
        return;
    if (img->ncolors > 0)
        XtFree((char *)img->colormap);
    XtFree((char *)img->pixels);
    XtFree((char *)img);
}

static int indexAt(const XjtImage *img, size_t i)
{
    if (img->bytesPerPixel == 1)
        return img->pixels[i];
    uint16_t v;
    // Copying the two bytes avoids any demand on alignment; setIndex writes them in the same byte
    // order.
    memcpy(&v, img->pixels + 2 * i, 2);
    return v;
}

static void setIndex(XjtImage *img, size_t i, int value)
{
    if (img->bytesPerPixel == 1)
        img->pixels[i] = (unsigned char)value;
    else {
        uint16_t v = (uint16_t)value;
        memcpy(img->pixels + 2 * i, &v, 2);
    }
}

// RGB of pixel I of IMG.
static void rgbAt(const XjtImage *img, size_t i, unsigned char rgb[3])
{
    if (img->ncolors == 0) {
        memcpy(rgb, img->pixels + 3 * i, 3);
        return;
    }
    int idx = indexAt(img, i);
    // An index past the colormap reads as colour 0 instead of running off the table.
    if (idx >= img->ncolors)
        idx = 0;
    memcpy(rgb, img->colormap + 3 * idx, 3);
}

// An RGB image comes back as it is; otherwise the result is new and IMG still belongs to the
// caller. Compare the two pointers before freeing both.
XjtImage *XjtImageToRGB(XjtImage *img)
{
    if (!img || img->ncolors == 0)
        return img;
    img->reduced = 0;
    XjtImage *out = XjtImageNew(img->width, img->height);
    size_t n = (size_t)img->width * img->height;
    for (size_t i = 0; i < n && out->pixels; i++)
        rgbAt(img, i, out->pixels + 3 * i);
    return out;
}

namespace {

// A group of colours that will share one entry of the reduced colormap. The weight is the number
// of pixels that have these colours.
struct Box {
    std::vector<uint16_t> colors; // 15-bit colours
    long weight = 0;
    int order[3] = {0, 1, 2};     // component shifts in sort order
};

int component(uint16_t c, int shift) { return (c >> shift) & 31; }

// Works out the weight and the order in which the channels are compared when the box is split,
// widest range first. Ranges of 5 for blue, 31 for green and 10 for red give the shifts 5, 10, 0.
void boxStats(Box &b, const std::vector<long> &hist)
{
    int lo[3] = {31, 31, 31}, hi[3] = {0, 0, 0};
    static const int shifts[3] = {0, 5, 10}; // blue, green, red
    b.weight = 0;
    for (uint16_t c : b.colors) {
        for (int k = 0; k < 3; k++) {
            int v = component(c, shifts[k]);
            lo[k] = std::min(lo[k], v);
            hi[k] = std::max(hi[k], v);
        }
        b.weight += hist[c];
    }
    int idx[3] = {0, 1, 2};
    // A stable sort, so that equal ranges keep the order blue, green, red and results repeat.
    std::stable_sort(idx, idx + 3, [&](int a, int c) { return hi[a] - lo[a] > hi[c] - lo[c]; });
    for (int k = 0; k < 3; k++)
        b.order[k] = shifts[idx[k]];
}

// Keeps boxes that can still be split at the front, heaviest first, and boxes of a single colour
// at the back. If the front box has one colour, none can be split.
void insertBox(std::list<Box> &boxes, Box &&b)
{
    if (b.colors.size() < 2) {
        boxes.push_back(std::move(b));
        return;
    }
    auto it = boxes.begin();
    while (it != boxes.end() && !(it->weight < b.weight || it->colors.size() < 2))
        ++it;
    boxes.insert(it, std::move(b));
}

} // namespace

// Takes over IMG: it is deleted once the reduced picture is made, so go on with the return value
// only. An image that already has fewer than maxColors colours is returned itself. The limit is
// clamped to 1 through 32768, the number of 15-bit colours.
XjtImage *XjtImageCompress(XjtImage *img, int maxColors)
{
    if (!img)
        return nullptr;
    if (maxColors > 32768)
        maxColors = 32768;
    if (maxColors < 1)
        maxColors = 1;
    if (img->ncolors > 0 && img->ncolors < maxColors)
        return img;
    size_t n = (size_t)img->width * img->height;
    std::vector<long> hist(32768, 0);
    std::unordered_map<uint32_t, int> exact;
    std::vector<uint32_t> exactOrder;
    bool tooMany = false;
    for (size_t i = 0; i < n; i++) {
        unsigned char rgb[3];
        rgbAt(img, i, rgb);
        // Keeps the top five bits of each channel: (255, 128, 8) becomes 31, 16 and 1, which is
        // index 32257.
        hist[((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3)]++;
        if (!tooMany) {
            uint32_t key = (rgb[0] << 16) | (rgb[1] << 8) | rgb[2];
            // Numbers the exact colours in order of appearance. Once there is one more than
            // allowed, counting them stops, but the histogram still needs the remaining pixels.
            if (exact.emplace(key, (int)exactOrder.size()).second) {
                exactOrder.push_back(key);
                if ((int)exactOrder.size() > maxColors)
                    tooMany = true;
            }
        }
    }
    XjtImage *out;
    // Few enough colours are kept exactly, with all eight bits; just the other branch rounds them.
    if (!tooMany) {
        out = XjtImageNewCmap(img->width, img->height, (int)exactOrder.size());
        if (out->ncolors == 0) {
            // An empty picture: keep one black colour so the result is colormapped.
            XjtImageDelete(out);
            out = XjtImageNewCmap(img->width, img->height, 1);
        }
        for (size_t k = 0; k < exactOrder.size(); k++) {
            out->colormap[3 * k] = exactOrder[k] >> 16;
            out->colormap[3 * k + 1] = (exactOrder[k] >> 8) & 0xff;
            out->colormap[3 * k + 2] = exactOrder[k] & 0xff;
        }
        for (size_t i = 0; i < n; i++) {
            unsigned char rgb[3];
            rgbAt(img, i, rgb);
            setIndex(out, i, exact[(rgb[0] << 16) | (rgb[1] << 8) | rgb[2]]);
        }
    } else {
        std::list<Box> boxes;
        Box first;
        for (int c = 0; c < 32768; c++)
            if (hist[c])
                first.colors.push_back((uint16_t)c);
        boxStats(first, hist);
        boxes.push_back(std::move(first));
        while ((int)boxes.size() < maxColors) {
            Box &b = boxes.front();
            // Ends early if no box can be split. This also covers a picture whose many exact
            // colours all round to the same 15-bit one.
            if (b.colors.size() < 2)
                break;
            int o[3] = {b.order[0], b.order[1], b.order[2]};
            std::sort(b.colors.begin(), b.colors.end(), [&](uint16_t x, uint16_t y) {
                for (int k = 0; k < 3; k++) {
                    int a = component(x, o[k]), c = component(y, o[k]);
                    if (a != c)
                        return a < c;
                }
                return false;
            });
            // Cuts where half of the pixels are reached, with at least one colour on each side.
            // Sorted weights 1, 1, 10 give half 6; the sum passes it at the third colour, so count
            // steps back from 3 to 2.
            long half = b.weight / 2, sum = 0;
            size_t count = 0;
            while (count < b.colors.size() && sum < half)
                sum += hist[b.colors[count++]];
            if (count == b.colors.size())
                count--;
            if (count < 1)
                count = 1;
            Box rest;
            rest.colors.assign(b.colors.begin() + count, b.colors.end());
            Box kept;
            kept.colors.assign(b.colors.begin(), b.colors.begin() + count);
            // b refers to the front box, so both halves are copied out of it before it is removed.
            boxes.pop_front();
            boxStats(rest, hist);
            boxStats(kept, hist);
            insertBox(boxes, std::move(rest));
            insertBox(boxes, std::move(kept));
        }
        out = XjtImageNewCmap(img->width, img->height, (int)boxes.size());
        int index = 0;
        for (const Box &b : boxes) {
            long r = 0, g = 0, bl = 0;
            for (uint16_t c : b.colors) {
                // The entry is the plain average of the box's colours, not weighted by pixels:
                // components 10 and 20 give (80 + 160) / 2 = 120.
                r += component(c, 10) * 8;
                g += component(c, 5) * 8;
                bl += component(c, 0) * 8;
                // The splitting is done, so the histogram is reused as a table from 15-bit colour
                // to box number for the loop below.
                hist[c] = index;
            }
            long k = (long)b.colors.size();
            out->colormap[3 * index] = (unsigned char)(r / k);
            out->colormap[3 * index + 1] = (unsigned char)(g / k);
            out->colormap[3 * index + 2] = (unsigned char)(bl / k);
            index++;
        }
        for (size_t i = 0; i < n; i++) {
            unsigned char rgb[3];
            rgbAt(img, i, rgb);
            setIndex(out, i, (int)hist[((rgb[0] >> 3) << 10) | ((rgb[1] >> 3) << 5) | (rgb[2] >> 3)]);
        }
    }
    out->reduced = 1;
    XjtImageDelete(img);
    return out;
}

// Each of the three result pointers may be NULL. The status of XGetGeometry is returned, 0 for
// failure.
int XjtGetPixmapWHD(Display *dpy, Drawable d, unsigned *width, unsigned *height, unsigned *depth)
{
    Window root;
    int x, y;
    unsigned w = 0, h = 0, b = 0, dp = 0;
    Status ok = XGetGeometry(dpy, d, &root, &x, &y, &w, &h, &b, &dp);
    if (width)
        *width = w;
    if (height)
        *height = h;
    if (depth)
        *depth = dp;
    return ok;
}

// Reads PIXMAP back from the server and returns a new image for the caller to delete: two colours
// for pure black and white, 256 greys for a grey picture, otherwise the colours as read. A
// colormap without a registered palette is read through the default one.
XjtImage *XjtPixmapToImage(Widget w, Pixmap pixmap, Colormap cmap)
{
    if (!w || pixmap == None)
        return nullptr;
    XjtPalette *pal = XjtPaletteFind(w, cmap);
    if (!pal)
        pal = XjtPaletteGetDefault(w);
    Display *dpy = XtDisplay(w);
    unsigned width = 0, height = 0, depth = 0;
    if (!XjtGetPixmapWHD(dpy, pixmap, &width, &height, &depth) || !width || !height)
        return nullptr;
    XImage *xi = XGetImage(dpy, pixmap, 0, 0, width, height, AllPlanes, ZPixmap);
    if (!xi)
        return nullptr;
    size_t n = (size_t)width * height;
    // Pixel values are copied out first, so the XImage can be released before any colours are
    // looked up.
    std::vector<unsigned long> values(n);
    for (unsigned y = 0; y < height; y++)
        for (unsigned x = 0; x < width; x++) {
            unsigned long v;
            // One byte per pixel is read directly, which avoids a function call for each; the mask
            // drops bits above the depth.
            if (xi->bits_per_pixel == 8)
                v = (unsigned char)xi->data[y * xi->bytes_per_line + x] & ((1u << xi->depth) - 1);
            else
                v = XGetPixel(xi, x, y);
            values[y * width + x] = v;
        }
    XDestroyImage(xi);
    enum { kBW, kGrey, kColour } kind = kBW;
    XjtImage *img;
    if (pal->mapped) {
        img = XjtImageNewCmap(width, height, pal->ncells);
        // A pixel without a cell keeps the black that the new colormap starts with.
        for (int i = 0; i < pal->ncells; i++) {
            XjtPaletteCell *cell = XjtPaletteLookup(pal, (unsigned long)i);
            if (cell) {
                img->colormap[3 * i] = cell->color.red >> 8;
                img->colormap[3 * i + 1] = cell->color.green >> 8;
                img->colormap[3 * i + 2] = cell->color.blue >> 8;
            }
        }
        for (size_t i = 0; i < n; i++)
            setIndex(img, i, (int)(values[i] < (unsigned long)pal->ncells ? values[i] : 0));
    } else {
        img = XjtImageNew(width, height);
        for (size_t i = 0; i < n; i++) {
            // The lookup returns its shared scratch cell here, so the channels are copied before
            // the next turn.
            XjtPaletteCell *cell = XjtPaletteLookup(pal, values[i]);
            img->pixels[3 * i] = cell->color.red >> 8;
            img->pixels[3 * i + 1] = cell->color.green >> 8;
            img->pixels[3 * i + 2] = cell->color.blue >> 8;
        }
    }
    // Starts at black and white and moves up to grey or colour as pixels require; the first
    // coloured pixel settles it.
    for (size_t i = 0; i < n && kind != kColour; i++) {
        unsigned char rgb[3];
        rgbAt(img, i, rgb);
        if (rgb[0] != rgb[1] || rgb[1] != rgb[2])
            kind = kColour;
        else if (rgb[0] != 0 && rgb[0] != 255)
            kind = kGrey;
    }
    if (kind == kColour)
        return img;
    // In the grey table each index equals its level, so the red byte can serve as the index. In
    // the two-colour table 0 stays black and 1 is made white.
    XjtImage *out = XjtImageNewCmap(width, height, kind == kGrey ? 256 : 2);
    if (kind == kGrey)
        for (int i = 0; i < 256; i++)
            out->colormap[3 * i] = out->colormap[3 * i + 1] = out->colormap[3 * i + 2] = (unsigned char)i;
    else
        out->colormap[3] = out->colormap[4] = out->colormap[5] = 255;
    for (size_t i = 0; i < n; i++) {
        unsigned char rgb[3];
        rgbAt(img, i, rgb);
        setIndex(out, i, kind == kGrey ? rgb[0] : (rgb[0] == 255 ? 1 : 0));
    }
    XjtImageDelete(img);
    return out;
}

// Each pixel is set against a fixed brightness and nothing is carried over to its neighbours.
// PIXMAP is left alone, and the result is a new pixmap of depth 1 that the caller frees.
Pixmap XjtDitherPixmap(Widget w, Colormap cmap, Pixmap pixmap)
{
    XjtImage *img = XjtPixmapToImage(w, pixmap, cmap);
    if (!img)
        return None;
    // Rows are padded to whole bytes, lowest bit leftmost, as X bitmap data requires. A width of
    // 10 takes 2 bytes, and x = 9 is bit 1 of the second.
    int bpr = (img->width + 7) / 8;
    std::vector<char> bits((size_t)bpr * img->height, 0);
    for (int y = 0; y < img->height; y++)
        for (int x = 0; x < img->width; x++) {
            unsigned char rgb[3];
            rgbAt(img, (size_t)y * img->width + x, rgb);
            // Pure red weighs 0.4 * 255 = 102 and sets its bit; green and blue together weigh 153
            // and do not.
            if (0.4 * rgb[0] + 0.4 * rgb[1] + 0.2 * rgb[2] <= 128.0)
                bits[(size_t)y * bpr + x / 8] |= (char)(1 << (x % 8));
        }
    Display *dpy = XtDisplay(w);
    Window root;
    int gx, gy;
    unsigned gw, gh, gb, gd;
    XGetGeometry(dpy, pixmap, &root, &gx, &gy, &gw, &gh, &gb, &gd);
    Screen *scr = XtScreen(w);
    // The pixmap may be on another screen than W, so its root window decides whose black and white
    // pixels are used.
    for (int i = 0; i < ScreenCount(dpy); i++)
        if (RootWindow(dpy, i) == root)
            scr = ScreenOfDisplay(dpy, i);
    Pixmap out = XCreatePixmapFromBitmapData(dpy, root, bits.data(), img->width, img->height,
                                             WhitePixelOfScreen(scr), BlackPixelOfScreen(scr), 1);
    XjtImageDelete(img);
    return out;
}
