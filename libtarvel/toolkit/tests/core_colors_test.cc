// Colours with the nearest-cell fallback, the resource converters, font
// name templates, cursors, palettes and images. The program runs on a
// private 8-bit PseudoColor server so that a colormap can really fill up;
// TrueColor palettes are checked on the test display.
#include <gtest/gtest.h>

#include "core_support.h"
#include "toolkit/colors.h"
#include "toolkit/init.h"
#include "toolkit/palette.h"
#include "helper_proc.h"
#include "xtest_support.h"

#include <Xm/XmP.h>
#include <Xm/Display.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <X11/Shell.h>

#include <csignal>
#include <fcntl.h>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

// Saved before SetUp replaces DISPLAY, so that TrueColorPixelsAreComputed can still open the
// original display. It stays empty when DISPLAY was not set.
std::string testDisplay; // the display of the environment (TrueColor)
TvtHelper xvfb;

// Starts a private 8-bit server and makes it the display of coreEnv().
class PseudoColorServer : public ::testing::Environment {
public:
    // The server picks its own display number and reports it through the pipe named by -displayfd.
    // SetUp blocks until that line has arrived, because connecting earlier would race with the
    // server's start.
    void SetUp() override
    {
        const char *d = getenv("DISPLAY");
        testDisplay = d ? d : "";
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // Only the read end is closed on exec. The write end has to stay open across it, since the
        // server is given its number on the command line.
        fcntl(fds[0], F_SETFD, FD_CLOEXEC);
        ASSERT_TRUE(TvtStartHelper(xvfb, {"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
                                          "640x480x8", "-nolisten", "tcp"}))
            << "cannot start Xvfb";
        // The parent must drop its copy of the write end. Otherwise a server that dies before
        // writing would leave read() waiting for an end of file that cannot come.
        close(fds[1]);
        // Read up to the newline: the server writes the number and the
        // newline apart and dies when the pipe is closed in between.
        char buf[32] = {0};
        size_t n = 0;
        // With n at 0 memchr finds nothing, so at least one read takes place. The last byte of buf
        // is kept back as the terminating zero that strcspn needs below.
        while (n < sizeof buf - 1 && !memchr(buf, '\n', n)) {
            ssize_t got = read(fds[0], buf + n, sizeof buf - 1 - n);
            // End of file and read errors both end the loop; the assertion after it tells them
            // from success by looking for the newline.
            if (got <= 0)
                break;
            n += (size_t)got;
        }
        close(fds[0]);
        ASSERT_TRUE(memchr(buf, '\n', n)) << "the 8-bit Xvfb did not start: " << TvtHelperGone(xvfb);
        // A reply of "99" and a newline becomes ":99".
        std::string display = std::string(":") + std::string(buf, strcspn(buf, "\n"));
        setenv("DISPLAY", display.c_str(), 1);
        // This has to follow setenv, so that the environment set up here connects to the private
        // server and not to the display saved in testDisplay.
        coreEnv();
    }
    void TearDown() override
    {
        TvtStopHelper(xvfb);
    }
};

// Registered during static initialisation, so googletest runs SetUp before the first test.
// Googletest owns the object and deletes it; nothing here may do so.
[[maybe_unused]] ::testing::Environment *const serverEnv =
    ::testing::AddGlobalTestEnvironment(new PseudoColorServer);

// The tests share this one map of the private server, so a test that takes cells from it has to
// give them back for the tests that follow.
Colormap defaultMap() { return DefaultColormap(coreEnv().dpy, DefaultScreen(coreEnv().dpy)); }

// Takes every free cell of the default colormap and gives them shades of red.
std::vector<unsigned long> fillColormap()
{
    Display *dpy = coreEnv().dpy;
    std::vector<unsigned long> taken;
    unsigned long pixel;
    // Read/write cells are requested singly, without extra planes, until the server refuses one.
    // They can be stored into, and no later shared allocation can match them, which is what makes
    // the map truly full.
    while (XAllocColorCells(dpy, defaultMap(), False, nullptr, 0, &pixel, 1))
        taken.push_back(pixel);
    for (size_t i = 0; i < taken.size(); i++) {
        XColor c;
        c.pixel = taken[i];
        // An even ramp over the cells taken: with 200 of them, index 0 gets 0, index 100 gets
        // 32767 and index 199 gets 65207. Green and blue stay 0, so the nearest cell is decided
        // mainly by red.
        c.red = (unsigned short)(i * 65535 / (taken.size() ? taken.size() : 1));
        c.green = 0;
        c.blue = 0;
        c.flags = DoRed | DoGreen | DoBlue;
        XStoreColor(dpy, defaultMap(), &c);
    }
    XSync(dpy, False);
    // The caller owns these cells and must free them with XFreeColors.
    return taken;
}

// An independent reference for the library's fallback: it reads the whole map from the server and
// returns the cell with the smallest squared distance in red, green and blue.
unsigned long nearestCell(const XColor &want)
{
    Display *dpy = coreEnv().dpy;
    std::vector<XColor> cells(256);
    for (int i = 0; i < 256; i++)
        cells[i].pixel = i;
    XQueryColors(dpy, defaultMap(), cells.data(), 256);
    double best = 1e18;
    unsigned long pixel = 0;
    for (const XColor &c : cells) {
        // The channels are brought to an 8-bit scale as doubles, so differences may be negative
        // and keep their fraction. For example 0xc000 against 0x4000 gives 128, which adds 16384
        // to the distance.
        double dr = ((double)c.red - want.red) / 256, dg = ((double)c.green - want.green) / 256,
               db = ((double)c.blue - want.blue) / 256;
        double d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest pixel when several cells are equally near.
        if (d < best) {
            best = d;
            pixel = c.pixel;
        }
    }
    return pixel;
}

TEST(CoreColors, FullColormapFallsBackToTheNearestCell)
{
    Display *dpy = coreEnv().dpy;
    // Only a map with writable cells can be filled as fillColormap does, so the rest of the test
    // would mean nothing on another visual class.
    ASSERT_EQ(DefaultVisual(dpy, DefaultScreen(dpy))->c_class, PseudoColor);
    XColor first;
    first.red = 0x1234;
    first.green = 0x5678;
    first.blue = 0x9abc;
    first.flags = DoRed | DoGreen | DoBlue;
    // A result of 1 means that a cell was allocated. It belongs to the test, which frees it at the
    // end.
    EXPECT_EQ(XjtFindColor(dpy, defaultMap(), &first), 1) << "free cells left: allocated";

    std::vector<unsigned long> taken = fillColormap();
    ASSERT_GT(taken.size(), 100u);
    XColor want;
    want.red = 0xc000;
    want.green = 0x4000;
    want.blue = 0x2000;
    want.flags = DoRed | DoGreen | DoBlue;
    // The call writes the chosen pixel into its argument, so a copy is passed and want keeps the
    // request for nearestCell.
    XColor c = want;
    EXPECT_EQ(XjtFindColor(dpy, defaultMap(), &c), 0);
    EXPECT_EQ(c.pixel, nearestCell(want));

    // The converter hands out the same shared cell and marks it not to be freed.
    XrmValue args[2], from, to;
    Colormap cmap = defaultMap();
    Screen *scr = DefaultScreenOfDisplay(dpy);
    // Converter arguments are passed by address: first the colormap, then the screen pointer. Both
    // locals therefore have to outlive the call.
    args[0].addr = (XPointer)&cmap;
    args[0].size = sizeof cmap;
    args[1].addr = (XPointer)&scr;
    args[1].size = sizeof scr;
    Cardinal nargs = 2;
    // In X colour syntax two digits are scaled by repeating them, so c0 means 0xc0c0 and not the
    // 0xc000 in want. The difference is small enough for the same cell to be expected.
    const char *name = "rgb:c0/40/20";
    from.addr = (XPointer)name;
    from.size = strlen(name) + 1;
    Pixel pixel = 0;
    to.addr = (XPointer)&pixel;
    to.size = sizeof pixel;
    // Starts non-null, so that finding it null afterwards proves the converter wrote it.
    XtPointer data = (XtPointer)1;
    ASSERT_TRUE(XjtCvtStringToPixel(dpy, args, &nargs, &from, &to, &data));
    EXPECT_EQ(pixel, nearestCell(want));
    EXPECT_EQ(data, nullptr) << "a nearest cell must never be freed";

    XColor all(want);
    // Here 2 means a usable pixel that was not allocated for the caller, while XjtFindColor
    // reports the same situation as 0. The pixel in all is therefore not freed below.
    EXPECT_EQ(XjtAllocNamedColor(dpy, defaultMap(), "rgb:c0/40/20", &all), 2);

    // Gives all cells back. Without this the next test could not allocate "orange" and get 1.
    XFreeColors(dpy, defaultMap(), taken.data(), (int)taken.size(), 0);
    XFreeColors(dpy, defaultMap(), &first.pixel, 1, 0);
    XSync(dpy, False);
}

TEST(CoreColors, NamedColoursAndPixelConverter)
{
    Display *dpy = coreEnv().dpy;
    XColor c{};
    // The two Xt default names resolve to the screen's own black and white pixels, whatever their
    // case, as the lower-case spelling below shows. They yield 2, an unknown name yields 0 and a
    // real allocation 1.
    EXPECT_EQ(XjtAllocNamedColor(dpy, defaultMap(), "XtDefaultForeground", &c), 2);
    EXPECT_EQ(c.pixel, BlackPixel(dpy, DefaultScreen(dpy)));
    EXPECT_EQ(XjtAllocNamedColor(dpy, defaultMap(), "xtdefaultbackground", &c), 2);
    EXPECT_EQ(c.pixel, WhitePixel(dpy, DefaultScreen(dpy)));
    EXPECT_EQ(XjtAllocNamedColor(dpy, defaultMap(), "no such colour", &c), 0);
    EXPECT_EQ(XjtAllocNamedColor(dpy, defaultMap(), "orange", &c), 1);
    // Only the result of 1 above obliges the caller to free the pixel.
    XFreeColors(dpy, defaultMap(), &c.pixel, 1, 0);

    XrmValue from, to;
    Cardinal one = 1;
    XrmValue arg;
    from.addr = (XPointer) "red";
    from.size = 4;
    Pixel p = 0;
    to.addr = (XPointer)&p;
    to.size = sizeof p;
    XtPointer data = nullptr;
    // The count of one must be enough for a refusal, since arg is not filled in.
    EXPECT_FALSE(XjtCvtStringToPixel(dpy, &arg, &one, &from, &to, &data)) << "needs two arguments";
}

TEST(CoreColors, ConvertersReadResourceStrings)
{
    CoreEnv &env = coreEnv();
    // Needed before any widget below is created, because Xt converts resource strings while it
    // creates the widget.
    XjtSetConverters();
    XrmDatabase db = XtDatabase(env.dpy);
    // The entries go into the display's own database and remain there for later tests on this
    // display.
    XrmPutStringResource(&db, "*swatch.background", "rgb:20/80/c0");
    // By the rules checked in FontNameTemplates, %family(2)% picks helvetica, the second name of
    // *fontFamily, and %pixelSize(+1)% gives 13. The part after the equals sign is the tag of the
    // entry.
    XrmPutStringResource(&db, "*swatch.fontList", "-*-%family(2)%-medium-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-iso8859-1=BOLD,fixed");
    XrmPutStringResource(&db, "*fontFamily", "courier,helvetica");
    XrmPutStringResource(&db, "*defaults.background", "XtDefaultForeground");

    Widget shell = XtVaAppCreateShell("colours", "Tarvel", topLevelShellWidgetClass, env.dpy, NULL);
    Widget rc = XtVaCreateManagedWidget("rc", xmRowColumnWidgetClass, shell, NULL);
    Widget swatch = XtVaCreateManagedWidget("swatch", xmLabelWidgetClass, rc, NULL);
    Widget defaults = XtVaCreateManagedWidget("defaults", xmLabelWidgetClass, rc, NULL);
    Pixel bg = 0;
    XtVaGetValues(swatch, XmNbackground, &bg, NULL);
    XColor c;
    // The pixel is looked up again on the server, and only the high bytes are compared, because
    // the low bytes depend on the precision of the screen.
    c.pixel = bg;
    XQueryColor(env.dpy, defaultMap(), &c);
    EXPECT_EQ(c.red >> 8, 0x20);
    EXPECT_EQ(c.green >> 8, 0x80);
    EXPECT_EQ(c.blue >> 8, 0xc0);
    XtVaGetValues(defaults, XmNbackground, &bg, NULL);
    EXPECT_EQ(bg, BlackPixelOfScreen(XtScreen(shell)));

    XmFontList fonts = nullptr;
    XtVaGetValues(swatch, XmNfontList, &fonts, NULL);
    ASSERT_NE(fonts, nullptr);
    XmFontContext ctx;
    ASSERT_TRUE(XmFontListInitFontContext(&ctx, fonts));
    // One entry is enough, so the test does not depend on both fonts of the list being installed
    // on the server.
    int entries = 0;
    while (XmFontListNextEntry(ctx))
        entries++;
    XmFontListFreeFontContext(ctx);
    EXPECT_GE(entries, 1);

    // Special select colours and a render table that names no rendition.
    XrmValue from, to;
    from.addr = (XPointer) "Highlight_Color";
    // The size counts the terminating zero: 15 characters and one more. The result is Motif's
    // special constant and not the pixel of a cell.
    from.size = 16;
    Pixel sel = 0;
    to.addr = (XPointer)&sel;
    to.size = sizeof sel;
    EXPECT_TRUE(XtConvertAndStore(swatch, XmRString, &from, XmRSelectColor, &to));
    EXPECT_EQ(sel, (Pixel)XmHIGHLIGHT_COLOR);
    from.addr = (XPointer) "fixed";
    from.size = 6;
    XmRenderTable table = nullptr;
    to.addr = (XPointer)&table;
    to.size = sizeof table;
    EXPECT_TRUE(XtConvertAndStore(swatch, XmRString, &from, XmRRenderTable, &to));
    EXPECT_NE(table, nullptr);

    XtRealizeWidget(shell);
    coreWaitViewable(shell);
    corePump(100);
    TvtScreenshot(env.dpy, XtWindow(shell), "core_colors_converted");
    XtDestroyWidget(shell);
    // Lets the events caused by the destruction drain before the next test starts.
    corePump(50);
}

TEST(CoreColors, FontNameTemplates)
{
    CoreEnv &env = coreEnv();
    XrmDatabase db = XtDatabase(env.dpy);
    XrmPutStringResource(&db, "*fontFamily", "courier,helvetica");
    // The cases fix the rules. Families count from 1, and a number past the end falls back to the
    // first. Sizes are relative to 12, so +2 gives 14, and are held between 10 and 24. Unknown
    // fields become an asterisk. An unclosed or empty field ends the name there, so "abc-%%-x"
    // leaves "abc-".
    struct Case {
        const char *in, *out;
    } cases[] = {
        {"-*-%family(2)%-medium-r-*-*-%pixelSize(+2)%-*", "-*-helvetica-medium-r-*-*-14-*"},
        {"%family(7)%", "courier"},
        {"%p(+100)%", "24"},
        {"%p(-100)%", "10"},
        {"%spacing%", "*"},
        {"%resX(3)%", "*"},
        {"%pointSize%", "*"},
        {"%nothing%", "*"},
        {"fixed", "fixed"},
        {"abc-%family", "abc-"},
        {"abc-%%-x", "abc-"},
    };
    for (const Case &c : cases) {
        char *out = XjtExpandFontName(env.dpy, c.in);
        EXPECT_STREQ(out, c.out) << c.in;
        // The expanded name is a new string that belongs to the caller, even for "fixed", which
        // has nothing to expand.
        XtFree(out);
    }
}

TEST(CoreColors, CursorsAndScrollBars)
{
    CoreEnv &env = coreEnv();
    Widget shell = XtVaAppCreateShell("cursors", "Tarvel", topLevelShellWidgetClass, env.dpy, NULL);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, XmNwidth, 100, XmNheight, 60, NULL);
    Widget sb = XtVaCreateManagedWidget("sb", xmScrollBarWidgetClass, form, NULL);
    XtRealizeWidget(shell);
    // A 16 by 16 bitmap takes 2 bytes a row, 32 in all. X bitmaps put the low bit leftmost, so
    // 0x0f sets the first four pixels of the top row, and the remaining bytes are zero.
    static const char bits[32] = {0x0f};
    Cursor c = create_solid_cursor(shell, bits, bits, 16, 16, 0, 0);
    EXPECT_NE(c, None);
    XjtAddSolidCursor(form, xmScrollBarWidgetClass, c);
    XjtSetNoneCursor(shell);
    EXPECT_NE(xjtNoneCursor, None);

    Pixel bg = WhitePixelOfScreen(XtScreen(shell)), trough = 0, sbBg = 0;
    XjtSetScrollbarColor(sb, bg);
    XtVaGetValues(sb, XmNbackground, &sbBg, XmNtroughColor, &trough, NULL);
    Pixel fg, top, bottom, select;
    // Motif derives the expected colours from the same background, so the trough can be compared
    // with the select colour without fixing a pixel value.
    XmGetColors(XtScreen(sb), defaultMap(), bg, &fg, &top, &bottom, &select);
    EXPECT_EQ(sbBg, bg);
    EXPECT_EQ(trough, select);
    XtDestroyWidget(shell);
    XFreeCursor(env.dpy, c);
}

// ---- palettes ---------------------------------------------------------------

XColor rgb(int r, int g, int b)
{
    XColor c{};
    // Multiplying by 257 spreads 8 bits over the full 16-bit range: 255 becomes 65535 and 0x12
    // becomes 0x1212.
    c.red = (unsigned short)(r * 257);
    c.green = (unsigned short)(g * 257);
    c.blue = (unsigned short)(b * 257);
    c.flags = DoRed | DoGreen | DoBlue;
    return c;
}

TEST(CorePalette, OwnColormapHandsOutCellsAndFallsBackWhenFull)
{
    CoreEnv &env = coreEnv();
    XjtPalette *pal = XjtPaletteCreate(env.top);
    ASSERT_NE(pal, nullptr);
    EXPECT_TRUE(pal->mapped);
    EXPECT_FALSE(pal->shared);
    EXPECT_NE(pal->colormap, defaultMap());
    EXPECT_EQ(XjtPaletteFindDpy(env.dpy, pal->colormap), pal);
    int unused = XjtPaletteGetUnused(pal);
    // Three of the 256 cells are held back, which leaves 253.
    EXPECT_EQ(unused, 256 - 3) << "black, white and the spare cell are kept";

    // A colour that no cell holds takes a free cell; the same colour again the same pixel.
    XColor c = rgb(0x12, 0x34, 0x56);
    unsigned long p1 = XjtPaletteAlloc(pal, &c);
    EXPECT_EQ(c.pixel, p1);
    EXPECT_EQ(XjtPaletteGetUnused(pal), unused - 1);
    XColor again = rgb(0x12, 0x34, 0x56);
    // The red value goes from 0x1212 to 0x12ff, and its high byte, which decides the match,
    // remains 0x12.
    again.red |= 0x00ff; // low bytes do not matter
    EXPECT_EQ(XjtPaletteAlloc(pal, &again), p1);
    EXPECT_EQ(XjtPaletteGetUnused(pal), unused - 1);
    unsigned long found = 0;
    EXPECT_EQ(XjtPaletteLookupColor(pal, &c, &found), 1);
    EXPECT_EQ(found, p1);
    XColor stored;
    stored.pixel = p1;
    // Asks the server, which shows that the colour reached the colormap and not just the palette's
    // own record.
    XQueryColor(env.dpy, pal->colormap, &stored);
    EXPECT_EQ(stored.red >> 8, 0x12);

    // Setting a pixel is seen by the next lookup.
    XColor changed = rgb(0xaa, 0xbb, 0xcc);
    EXPECT_EQ(XjtPaletteSetPixel(pal, p1, &changed), 1);
    XjtPaletteCell *cell = XjtPaletteLookup(pal, p1);
    ASSERT_NE(cell, nullptr);
    // The palette keeps only the high byte of each channel, so the requested 0xaaaa is recorded as
    // 0xaa00.
    EXPECT_EQ(cell->color.red, 0xaa00);
    EXPECT_EQ(cell->color.green, 0xbb00);
    EXPECT_EQ(cell->color.blue, 0xcc00);

    // Colour conversion goes through the registered palette.
    XColor named{};
    // The palette is found by display and colormap, as with XjtPaletteFindDpy above. The name
    // means 0x0101 for red, hence 0x0100 in the cell.
    EXPECT_EQ(XjtAllocNamedColor(env.dpy, pal->colormap, "rgb:01/02/03", &named), 1);
    XjtPaletteCell *namedCell = XjtPaletteLookup(pal, named.pixel);
    ASSERT_NE(namedCell, nullptr);
    EXPECT_EQ(namedCell->color.red, 0x0100);

    // Use up every cell with distinct colours, then ask for one more.
    std::vector<XColor> many;
    // Two of the 253 cells are in use by now, so 251 distinct colours fill the rest; red alone
    // differs for the first 256 values of i. The bound of 1000 ends the loop if the count should
    // stop falling.
    for (int i = 0; XjtPaletteGetUnused(pal) > 0 && i < 1000; i++) {
        XColor x = rgb(i % 256, (i * 7) % 256, 200);
        XjtPaletteAlloc(pal, &x);
    }
    EXPECT_EQ(XjtPaletteGetUnused(pal), 0);
    // One step of blue away from the 0xaa, 0xbb, 0xcc stored in p1, while the colours of the loop
    // all have 200 as blue and lie much further off.
    XColor extra = rgb(0xaa, 0xbb, 0xcd);
    unsigned long px = XjtPaletteAlloc(pal, &extra);
    EXPECT_EQ(px, p1) << "the nearest cell serves when none is free";
    EXPECT_EQ(XjtPaletteGetUnused(pal), 0);

    // The id is saved because deleting the palette unregisters it but leaves the colormap itself
    // to the caller, who frees it afterwards.
    Colormap cmap = pal->colormap;
    XjtPaletteDelete(pal);
    EXPECT_EQ(XjtPaletteFindDpy(env.dpy, cmap), nullptr);
    XFreeColormap(env.dpy, cmap);
}

TEST(CorePalette, AllocNAndSharedDefaultPalette)
{
    CoreEnv &env = coreEnv();
    XjtPalette *pal = XjtPaletteCreate(env.top);
    XColor colors[3] = {rgb(1, 2, 3), rgb(4, 5, 6), rgb(1, 2, 3)};
    unsigned long pixels[3] = {0, 0, 0};
    EXPECT_EQ(XjtPaletteAllocN(pal, colors, 3, pixels), 0);
    // Equal requests share one pixel, also within a single call, and the spare cell is not handed
    // out.
    EXPECT_EQ(pixels[0], pixels[2]);
    EXPECT_NE(pixels[0], pixels[1]);
    EXPECT_NE(pixels[0], pal->sparePixel);
    EXPECT_NE(pixels[1], pal->sparePixel);
    Colormap cmap = pal->colormap;
    XjtPaletteDelete(pal);
    XFreeColormap(env.dpy, cmap);

    XjtPalette *def = XjtPaletteGetDefault(env.top);
    // The default palette is one object for repeated calls, so it is not deleted here as the
    // palettes made with XjtPaletteCreate are.
    EXPECT_EQ(XjtPaletteGetDefault(env.top), def);
    EXPECT_TRUE(def->shared);
    XColor c = rgb(9, 9, 9);
    EXPECT_EQ(XjtPaletteSetPixel(def, 5, &c), 0) << "the shared colormap is never written";
}

TEST(CorePalette, TrueColorPixelsAreComputed)
{
    CoreEnv &env = coreEnv();
    int argc = 0;
    // The second display joins the same application context, while coreEnv() stays connected to
    // the 8-bit server.
    Display *tc = XtOpenDisplay(env.app, testDisplay.c_str(), "tarvelTest", "Tarvel", nullptr, 0, &argc, nullptr);
    ASSERT_NE(tc, nullptr);
    Widget shell = XtVaAppCreateShell("truecolor", "Tarvel", topLevelShellWidgetClass, tc, NULL);
    Visual *v = DefaultVisual(tc, DefaultScreen(tc));
    if (v->c_class != TrueColor)
        GTEST_SKIP() << "test display is not TrueColor";
    XjtPalette *pal = XjtPaletteCreate(shell);
    EXPECT_FALSE(pal->mapped);
    XColor red = rgb(255, 0, 0);
    // Full red sets exactly the bits of the red mask; with a mask of 0xff0000 the pixel is
    // 0xff0000.
    EXPECT_EQ(XjtPaletteAlloc(pal, &red), v->red_mask);
    XColor grey = rgb(0x80, 0x80, 0x80);
    unsigned long p = XjtPaletteAlloc(pal, &grey);
    // No cells are kept for such a visual; the colour is worked back from the bits of the pixel.
    XjtPaletteCell *cell = XjtPaletteLookup(pal, p);
    EXPECT_EQ(cell->color.red >> 8, 0x80);
    EXPECT_EQ(cell->color.blue >> 8, 0x80);
    XjtPaletteDelete(pal);
    XtDestroyWidget(shell); // the display stays open with the application
}

// ---- images -------------------------------------------------------------------

XjtImage *rgbImage(int w, int h, void (*fill)(int x, int y, unsigned char *px))
{
    XjtImage *img = XjtImageNew(w, h);
    // Pixels are stored row by row, three bytes each, so (x, y) starts at byte 3 * (y * w + x).
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++)
            fill(x, y, img->pixels + 3 * (y * w + x));
    return img;
}

std::set<int> indices(const XjtImage *img)
{
    std::set<int> out;
    // Indices take one byte or two, depending on the image, and have to be read at that width.
    for (int i = 0; i < img->width * img->height; i++)
        out.insert(img->bytesPerPixel == 1 ? img->pixels[i] : ((uint16_t *)img->pixels)[i]);
    return out;
}

void stripes(int x, int, unsigned char *px)
{
    // The colour depends on x alone. Sixteen columns give red 0 to 240 and green 255 to 15, thus
    // 16 distinct colours for any height.
    px[0] = (unsigned char)(x * 16);
    px[1] = (unsigned char)(255 - x * 16);
    px[2] = 0x40;
}

TEST(CoreImage, ExactColoursUpToTheMaximumMedianCutBeyond)
{
    // 16 distinct colours with a maximum of 16: kept exactly, in order.
    XjtImage *exact = XjtImageCompress(rgbImage(16, 4, stripes), 16);
    // The source made inside the call is not deleted here: the compressing function takes it over,
    // and only its result is freed. Colours are numbered in the order in which they first appear.
    ASSERT_EQ(exact->ncolors, 16);
    EXPECT_TRUE(exact->reduced);
    for (int x = 0; x < 16; x++) {
        EXPECT_EQ(exact->pixels[x], x);
        EXPECT_EQ(exact->colormap[3 * x], x * 16);
        EXPECT_EQ(exact->colormap[3 * x + 1], 255 - x * 16);
    }
    XjtImageDelete(exact);

    // One more distinct colour than allowed: median cut to exactly the maximum.
    XjtImage *cut = XjtImageCompress(rgbImage(16, 4, stripes), 15);
    EXPECT_EQ(cut->ncolors, 15);
    EXPECT_TRUE(cut->reduced);
    // Each of the 15 entries must be used by some pixel, which the colour count alone would not
    // show.
    EXPECT_EQ((int)indices(cut).size(), 15);
    XjtImageDelete(cut);

    // A colourful gradient reduced to 32 colours keeps that count and stays close.
    XjtImage *grad = rgbImage(64, 64, [](int x, int y, unsigned char *px) {
        px[0] = (unsigned char)(x * 4);
        px[1] = (unsigned char)(y * 4);
        px[2] = (unsigned char)((x + y) * 2);
    });
    XjtImage *copy = XjtImageToRGB(grad); // RGB images come back as themselves
    // As both names mean the same image, only one of them may be freed.
    EXPECT_EQ(copy, grad);
    XjtImage *reduced = XjtImageCompress(grad, 32);
    EXPECT_EQ(reduced->ncolors, 32);
    std::set<int> used = indices(reduced);
    EXPECT_EQ((int)used.size(), 32);
    XjtImage *back = XjtImageToRGB(reduced);
    double err = 0;
    for (int y = 0; y < 64; y++)
        for (int x = 0; x < 64; x++) {
            unsigned char *p = back->pixels + 3 * (y * 64 + x);
            // The direct comparison works because the gradient never wraps: 63 * 4 and (63 + 63) *
            // 2 are both 252.
            err += abs(p[0] - x * 4) + abs(p[1] - y * 4) + abs(p[2] - (x + y) * 2);
        }
    // The mean error per channel, over 64 * 64 pixels of three channels.
    EXPECT_LT(err / (64 * 64 * 3), 24.0);
    EXPECT_FALSE(reduced->reduced) << "expanding clears the flag";
    XjtImageDelete(back);
    XjtImageDelete(reduced);
}

TEST(CoreImage, FewColoursReturnedUnchangedAndSinglePixelBoxesSplitInHalf)
{
    XjtImage *cm = XjtImageNewCmap(4, 1, 3);
    // Three colours are below the limit of 8, so the same pointer comes back and is deleted once.
    EXPECT_EQ(XjtImageCompress(cm, 8), cm);
    XjtImageDelete(cm);

    // Eight colours of one pixel each, far apart in red only: two boxes of four.
    XjtImage *eight = rgbImage(8, 1, [](int x, int, unsigned char *px) {
        px[0] = (unsigned char)(x * 32);
        px[1] = px[2] = 0;
    });
    XjtImage *two = XjtImageCompress(eight, 2);
    ASSERT_EQ(two->ncolors, 2);
    // Which box gets index 0 is left open, so the pixels are compared with the first one. Reds 0
    // to 96 must share one index and 128 to 224 the other.
    int first = two->pixels[0];
    for (int x = 0; x < 8; x++)
        EXPECT_EQ(two->pixels[x] == first, x < 4) << x;
    XjtImageDelete(two);
}

TEST(CoreImage, PixmapsToImagesAndDithering)
{
    CoreEnv &env = coreEnv();
    Display *dpy = env.dpy;
    Window root = DefaultRootWindow(dpy);
    int depth = DefaultDepth(dpy, DefaultScreen(dpy));
    Pixmap pm = XCreatePixmap(dpy, root, 16, 8, depth);
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XSetForeground(dpy, gc, WhitePixel(dpy, DefaultScreen(dpy)));
    XFillRectangle(dpy, pm, gc, 0, 0, 16, 8);
    XSetForeground(dpy, gc, BlackPixel(dpy, DefaultScreen(dpy)));
    // Paints the left half black over the white, so the first pixel of a row is black and the last
    // white. That order explains the indices 0 and 1 below.
    XFillRectangle(dpy, pm, gc, 0, 0, 8, 8);
    XjtImage *bw = XjtPixmapToImage(env.top, pm, defaultMap());
    ASSERT_NE(bw, nullptr);
    EXPECT_EQ(bw->ncolors, 2);
    EXPECT_EQ(bw->pixels[0], 0);
    EXPECT_EQ(bw->pixels[15], 1);
    XjtImageDelete(bw);

    Pixmap bits = XjtDitherPixmap(env.top, defaultMap(), pm);
    ASSERT_NE(bits, None);
    unsigned w = 0, h = 0, d = 0;
    XjtGetPixmapWHD(dpy, bits, &w, &h, &d);
    EXPECT_EQ(w, 16u);
    EXPECT_EQ(h, 8u);
    EXPECT_EQ(d, 1u);
    XImage *xi = XGetImage(dpy, bits, 0, 0, 16, 8, 1, XYPixmap);
    // The expected bit is taken from the low bit of the opposite screen colour: white's for the
    // dark source pixel and black's for the light one.
    EXPECT_EQ(XGetPixel(xi, 0, 0), WhitePixel(dpy, DefaultScreen(dpy)) & 1) << "dark pixels are set";
    EXPECT_EQ(XGetPixel(xi, 15, 0), BlackPixel(dpy, DefaultScreen(dpy)) & 1);
    XDestroyImage(xi);

    // Show the source and its dithered copy side by side.
    Widget shell = XtVaAppCreateShell("dither", "Tarvel", topLevelShellWidgetClass, dpy, XtNwidth, 40,
                                      XtNheight, 20, NULL);
    XtRealizeWidget(shell);
    coreWaitViewable(shell);
    XCopyArea(dpy, pm, XtWindow(shell), gc, 0, 0, 16, 8, 2, 2);
    XSetForeground(dpy, gc, BlackPixel(dpy, DefaultScreen(dpy)));
    XSetBackground(dpy, gc, WhitePixel(dpy, DefaultScreen(dpy)));
    // Set bits are drawn in the foreground, black, and the others in white. The copy covers
    // columns 20 to 35, clear of the source at 2 to 17.
    XCopyPlane(dpy, bits, XtWindow(shell), gc, 0, 0, 16, 8, 20, 2, 1);
    TvtScreenshot(dpy, XtWindow(shell), "core_image_dither");
    XtDestroyWidget(shell);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, bits);
    XFreePixmap(dpy, pm);
}

} // namespace
