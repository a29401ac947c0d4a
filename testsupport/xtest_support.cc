/*
 * Plays the user for tests of X programs: it sends fake pointer and key input, waits for windows
 * to settle or take the focus, and saves pictures of them. Pointer helpers turn a point in a
 * window into root coordinates first, because XTest moves the pointer on the screen. Clicks and
 * keys are just sent, so a test whose own widgets should react has to process events afterwards,
 * while a drag does so between its steps. Waits poll in short sleeps up to a limit. Calls on
 * windows that may vanish run under a guard that ignores X errors.
 */
#include "xtest_support.h"

#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

static long nowMs()
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1000L + ts.tv_nsec / 1000000L;
}

// Handles at most one event a round, so COND is asked again after each of them. XtAppProcessEvent
// runs only when something is pending and so does not block past the limit; otherwise the loop
// sleeps 2 ms. Without COND the whole time is used and the result is false.
bool TvtPumpUntil(XtAppContext app, int ms, bool (*cond)(void *), void *closure)
{
    long end = nowMs() + ms;
    for (;;) {
        if (cond && cond(closure))
            return true;
        if (nowMs() >= end)
            return cond ? cond(closure) : false;
        XtInputMask m = XtAppPending(app);
        if (m)
            XtAppProcessEvent(app, m);
        else
            usleep(2000);
    }
}

void TvtPump(XtAppContext app, int ms) { TvtPumpUntil(app, ms, nullptr, nullptr); }

// The point (X, Y) of WIN on the root window; a window of another program
// may go meanwhile (a notice answered by itself): then where the pointer is.
static void rootPoint(Display *dpy, Window win, int x, int y, int *rx, int *ry)
{
    Window child, root;
    bool there;
    {
        // The call waits for the server's reply, so an error about a vanished window arrives while
        // the guard still lives.
        TvtIgnoreXErrors quiet(dpy);
        there = XTranslateCoordinates(dpy, win, DefaultRootWindow(dpy), x, y, rx, ry, &child);
    }
    int wx, wy;
    unsigned mask;
    if (!there)
        XQueryPointer(dpy, DefaultRootWindow(dpy), &root, &child, rx, ry, &wx, &wy, &mask);
}

// The windows below WIN, one a line: id, geometry, map state ("" when WIN
// is gone).
static bool describeTree(Display *dpy, Window win, std::string &out)
{
    XWindowAttributes a;
    if (!XGetWindowAttributes(dpy, win, &a))
        return false;
    char line[96];
    snprintf(line, sizeof line, "%lx %d %d %d %d %d\n", win, a.x, a.y, a.width, a.height, a.map_state);
    out += line;
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(dpy, win, &root, &parent, &kids, &n))
        return false;
    // The result for a child is ignored: one that goes during the walk merely changes the text,
    // which counts as movement. XQueryTree lists children in stacking order, so restacking changes
    // the text too.
    for (unsigned i = 0; i < n; i++)
        describeTree(dpy, kids[i], out);
    if (kids)
        XFree(kids);
    return true;
}

// Compares a fresh description of the tree with the previous one every 50 ms. With STEADYMS 400 it
// takes nine equal samples in a row: the first sets the text, the next eight add 50 each. The
// limit counts the sleeps, not the time spent on queries.
bool TvtWaitSettled(Display *dpy, Window win, int steadyMs, int ms)
{
    std::string last;
    int steady = 0;
    for (int waited = 0; waited < ms; waited += 50) {
        std::string now;
        bool there;
        {
            TvtIgnoreXErrors quiet(dpy);
            there = describeTree(dpy, win, now);
        }
        if (!there)
            return false;
        // The first sample differs from the empty start text, so counting begins at 0; a later
        // change sets it back to 0.
        steady = now == last ? steady + 50 : 0;
        if (steady >= steadyMs)
            return true;
        last = now;
        usleep(50 * 1000);
    }
    return false;
}

void TvtMotion(Display *dpy, Window win, int x, int y)
{
    int rx, ry;
    rootPoint(dpy, win, x, y, &rx, &ry);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rx, ry, CurrentTime);
    XFlush(dpy);
}

// Events are processed after the press and after each move, so widgets of APP can react before the
// next step. WIN's position is looked up anew for each move: if the drag moves WIN itself, the
// later targets shift with it.
void TvtDrag(XtAppContext app, Display *dpy, Window win, int x, int y, int dx, int dy,
             const std::function<void()> &beforeRelease)
{
    TvtMotion(dpy, win, x, y);
    TvtPump(app, 50);
    XTestFakeButtonEvent(dpy, 1, True, CurrentTime);
    XSync(dpy, False);
    TvtPump(app, 50);
    for (int step = 1; step <= 4; step++) {
        // Multiplying before dividing makes the last step land exactly on the end: a DX of 10
        // gives 2, 5, 7 and 10.
        TvtMotion(dpy, win, x + dx * step / 4, y + dy * step / 4);
        TvtPump(app, 40);
    }
    if (beforeRelease)
        beforeRelease();
    XTestFakeButtonEvent(dpy, 1, False, CurrentTime);
    XSync(dpy, False);
    TvtPump(app, 150);
}

// An unknown name or a keysym on no key is skipped silently. A key code carries no shift state, so
// where "A" and "a" share a key both press the same one, and Shift has to come from the modifiers.
static void fakeKeysym(Display *dpy, const char *name, Bool press)
{
    KeySym ks = XStringToKeysym(name);
    if (ks == NoSymbol)
        return;
    KeyCode kc = XKeysymToKeycode(dpy, ks);
    if (kc)
        XTestFakeKeyEvent(dpy, kc, press, CurrentTime);
}

// Presses (or releases) each modifier keysym of MODS ("Control_L Shift_L").
static void holdModifiers(Display *dpy, const char *mods, Bool press)
{
    // strtok_r writes into its text, so it works on a copy, which also turns null into "". Names
    // may be parted by spaces or plus signs.
    char buf[256];
    snprintf(buf, sizeof buf, "%s", mods ? mods : "");
    char *save = nullptr;
    for (char *m = strtok_r(buf, " +", &save); m; m = strtok_r(nullptr, " +", &save))
        fakeKeysym(dpy, m, press);
}

// The modifiers go down before the button and come up after it, because the server stamps a button
// event with the modifiers held at that moment.
void TvtClick(Display *dpy, Window win, int x, int y, unsigned button, const char *mods)
{
    TvtMotion(dpy, win, x, y);
    holdModifiers(dpy, mods, True);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    holdModifiers(dpy, mods, False);
    XFlush(dpy);
}

// The key goes to whichever window has the input focus, so the focus has to be in place first, for
// example through TvtFocusInto.
void TvtKey(Display *dpy, const char *keysym, const char *mods)
{
    holdModifiers(dpy, mods, True);
    fakeKeysym(dpy, keysym, True);
    fakeKeysym(dpy, keysym, False);
    holdModifiers(dpy, mods, False);
    XFlush(dpy);
}

void TvtCloseWindow(Display *dpy, Window win)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.window = win;
    e.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    e.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server delivers the message to the client that created WIN,
    // whatever events it selected.
    XSendEvent(dpy, win, False, NoEventMask, &e);
    XFlush(dpy);
}

// A PNG chunk: length, type, data, and the check sum of type and data.
static void pngChunk(FILE *f, const char *type, const unsigned char *data, size_t n)
{
    auto put32 = [f](unsigned long v) {
        unsigned char b[4] = {(unsigned char)(v >> 24), (unsigned char)(v >> 16), (unsigned char)(v >> 8),
                              (unsigned char)v};
        fwrite(b, 1, 4, f);
    };
    put32(n);
    fwrite(type, 1, 4, f);
    if (n)
        fwrite(data, 1, n, f);
    uLong crc = crc32(0, (const Bytef *)type, 4);
    // zlib's crc32 returns its start value when given null data, which would lose the sum over the
    // type for the empty IEND chunk.
    put32(n ? crc32(crc, data, (uInt)n) : crc);
}

// Where a colour of a true-colour pixel sits: the shift and width of MASK.
static void maskPlace(unsigned long mask, int *shift, int *bits)
{
    *shift = 0;
    *bits = 0;
    // Mask 0xf800 gives shift 11 and width 5. The test for 0 keeps an empty mask from looping for
    // ever; it gives 0 and 0.
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++*shift;
    }
    while (mask & 1) {
        mask >>= 1;
        ++*bits;
    }
}

// Wide colours lose their low bits, narrow ones are stretched to the full range: of 5 bits, 31
// gives 255 and 16 gives 131. Width 0 returns early, as it would divide by zero.
static unsigned char colourByte(unsigned long pixel, int shift, int bits)
{
    if (bits == 0)
        return 0;
    unsigned long v = (pixel >> shift) & ((1ul << bits) - 1);
    return (unsigned char)(bits >= 8 ? v >> (bits - 8) : v * 255 / ((1ul << bits) - 1));
}

// Writes IMAGE as a PNG (8-bit RGB rows, each with filter byte 0), deflated
// row by row at the fastest level: pictures are for a person to look at and
// a run takes hundreds of them. The file appears whole or not at all.
static bool writePng(const std::string &path, XImage *image, Visual *visual)
{
    int rs, rb, gs, gb, bs, bb;
    maskPlace(visual->red_mask, &rs, &rb);
    maskPlace(visual->green_mask, &gs, &gb);
    maskPlace(visual->blue_mask, &bs, &bb);
    // The usual 32-bit pixel of a 24-bit screen is read byte by byte.
    bool direct = image->bits_per_pixel == 32 && image->byte_order == LSBFirst && rb == 8 && gb == 8 &&
                  bb == 8 && rs % 8 == 0 && gs % 8 == 0 && bs % 8 == 0;
    // The part file lies in the same folder, so the rename stays within one file system and
    // replaces an older picture in one step.
    std::string part = path + ".part";
    FILE *f = fopen(part.c_str(), "wb");
    if (!f)
        return false;
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    fwrite(signature, 1, 8, f);
    unsigned width = image->width, height = image->height;
    unsigned char ihdr[13] = {(unsigned char)(width >> 24),  (unsigned char)(width >> 16),
                              (unsigned char)(width >> 8),   (unsigned char)width,
                              (unsigned char)(height >> 24), (unsigned char)(height >> 16),
                              (unsigned char)(height >> 8),  (unsigned char)height,
                              8, 2, 0, 0, 0}; // 8 bits, RGB, deflate, no filter, no interlace
    pngChunk(f, "IHDR", ihdr, sizeof ihdr);
    z_stream z{};
    bool ok = deflateInit(&z, 1) == Z_OK;
    std::vector<unsigned char> row(1 + 3 * (size_t)width), out(1 << 16);
    // Runs one round more than there are rows: the round with y equal to height adds no pixels and
    // just finishes the stream.
    for (unsigned y = 0; ok && y <= height; y++) {
        int flush = Z_NO_FLUSH;
        if (y < height) {
            unsigned char *p = row.data();
            *p++ = 0;
            const unsigned char *line = (const unsigned char *)image->data + (size_t)y * image->bytes_per_line;
            for (unsigned x = 0; x < width; x++) {
                if (direct) {
                    // With the lowest byte first, a colour's shift divided by 8 is its byte: mask
                    // 0xff0000 has shift 16 and is read from px[2].
                    const unsigned char *px = line + 4 * (size_t)x;
                    *p++ = px[rs / 8];
                    *p++ = px[gs / 8];
                    *p++ = px[bs / 8];
                } else {
                    unsigned long pixel = XGetPixel(image, x, y);
                    *p++ = colourByte(pixel, rs, rb);
                    *p++ = colourByte(pixel, gs, gb);
                    *p++ = colourByte(pixel, bs, bb);
                }
            }
            z.next_in = row.data();
            z.avail_in = (uInt)row.size();
        } else
            flush = Z_FINISH;
        int rc;
        // A full output buffer may mean that more is waiting, so deflate is called again; when
        // finishing, until it reports the stream's end. A call that yields no bytes writes no
        // chunk, and Z_BUF_ERROR is no failure here: it just says there was nothing left to do.
        do {
            z.next_out = out.data();
            z.avail_out = (uInt)out.size();
            rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR)
                ok = false;
            else if (size_t n = out.size() - z.avail_out)
                pngChunk(f, "IDAT", out.data(), n);
        } while (ok && (z.avail_out == 0 || (flush == Z_FINISH && rc != Z_STREAM_END)));
    }
    deflateEnd(&z);
    pngChunk(f, "IEND", nullptr, 0);
    ok = !ferror(f) && ok;
    // fclose stands first so that the file is closed even after an earlier failure. It also writes
    // out what is still buffered, so its result counts.
    ok = fclose(f) == 0 && ok;
    if (!ok || rename(part.c_str(), path.c_str()) != 0) {
        unlink(part.c_str());
        return false;
    }
    return true;
}

std::string TvtScreenshot(Display *dpy, Window win, const char *name)
{
    // What the screen shows where WIN is (dialogs over it included), as a
    // person sees it; the part off the screen is left out. A window that
    // is gone or not shown gives no picture.
    XImage *image = nullptr;
    {
        TvtIgnoreXErrors quiet(dpy);
        XWindowAttributes a;
        Window root = DefaultRootWindow(dpy), child;
        int x = 0, y = 0;
        bool shown = XGetWindowAttributes(dpy, win, &a) != 0 && a.map_state == IsViewable &&
                     XTranslateCoordinates(dpy, win, root, 0, 0, &x, &y, &child);
        int sw = DisplayWidth(dpy, DefaultScreen(dpy)), sh = DisplayHeight(dpy, DefaultScreen(dpy));
        // Cuts the window to the screen: at x -20 with width 50, x0 is 0 and x1 is 30, a picture
        // 30 wide. A window wholly outside leaves an empty range and gets no picture.
        int x0 = std::max(x, 0), y0 = std::max(y, 0);
        int x1 = shown ? std::min(x + a.width, sw) : 0, y1 = shown ? std::min(y + a.height, sh) : 0;
        if (shown && x1 > x0 && y1 > y0)
            image = XGetImage(dpy, root, x0, y0, x1 - x0, y1 - y0, AllPlanes, ZPixmap);
    }
    if (!image)
        return "";
    // The result is not needed: the folder may exist already, and if it cannot be made, opening
    // the file in writePng fails and "" is returned.
    mkdir(TARVEL_SCREENSHOT_DIR, 0755);
    std::string path = std::string(TARVEL_SCREENSHOT_DIR) + "/" + name + ".png";
    // The pixels were read from the root window, so the default visual's masks describe them, even
    // where WIN has a visual of its own.
    bool written = writePng(path, image, DefaultVisual(dpy, DefaultScreen(dpy)));
    XDestroyImage(image);
    return written ? path : "";
}

namespace {

// Lives on the stack of TvtProcessAwake and is reached by the timer through a pointer, so the
// timer must not outlast that call.
struct Wake {
    Display *dpy;
    Window window;
    bool fired;
};

void wakeUp(XtPointer closure, XtIntervalId *)
{
    auto *w = static_cast<Wake *>(closure);
    w->fired = true;
    TvtWake(w->dpy, w->window);
}

} // namespace

void TvtWake(Display *dpy, Window win)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.format = 32;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XFlush(dpy);
}

void TvtProcessAwake(XtAppContext app, Display *dpy, const std::function<void()> &process)
{
    // The window is kept between calls and made anew only when the display differs from the last
    // one. It is not mapped, so it does not show in pictures or take input.
    static Display *wakeDisplay = nullptr;
    static Window wakeWindow = 0;
    if (wakeDisplay != dpy) {
        wakeDisplay = dpy;
        wakeWindow = XCreateSimpleWindow(dpy, DefaultRootWindow(dpy), 0, 0, 1, 1, 0, 0, 0);
    }
    Wake wake{dpy, wakeWindow, false};
    XtIntervalId timer = XtAppAddTimeOut(app, 50, wakeUp, &wake);
    process();
    // Xt drops a timeout once it has fired, so its id is valid only before that. One left pending
    // would later write to a Wake that is gone.
    if (!wake.fired)
        XtRemoveTimeOut(timer);
}

// Whether the input focus is on WIN or a window inside it.
static bool focusIsIn(Display *dpy, Window win)
{
    Window focus = None, root = None, parent = None, *children = nullptr;
    int revert = 0;
    unsigned n = 0;
    XGetInputFocus(dpy, &focus, &revert);
    // Climbs from the focus window towards the root until it meets WIN. None and PointerRoot are
    // special values, not windows, and cannot be queried; a top-level window's parent is the root,
    // which ends the climb with None.
    while (focus != None && focus != PointerRoot && focus != win) {
        if (!XQueryTree(dpy, focus, &root, &parent, &children, &n))
            return false;
        if (children)
            XFree(children);
        focus = parent == root ? None : parent;
    }
    return focus == win;
}

// Asks for the focus again before each check, since another client may take it in between. An MS
// of 0 still makes one attempt; 40 makes three, at 0, 20 and 40. WIN has to be viewable, or the
// server answers the request with an error.
bool TvtFocusInto(Display *dpy, Window win, int ms)
{
    for (int waited = 0;; waited += 20) {
        XSetInputFocus(dpy, win, RevertToParent, CurrentTime);
        XSync(dpy, False);
        if (focusIsIn(dpy, win))
            return true;
        if (waited >= ms)
            return false;
        usleep(20 * 1000);
    }
}
