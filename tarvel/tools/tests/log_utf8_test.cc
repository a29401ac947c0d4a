// The log in a UTF-8 locale with the IDE's own resources: a real
// compiler's message with its UTF-8 quotes is drawn with the log's font
// sets (one glyph per character), and long lines are cut where the page's
// width ends, also after the pane was made narrower.
#include "log_test_support.h"

#include <algorithm>
#include <clocale>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "cmdline.h"
#include "toolkit/colors.h"

namespace {

// The locale and the IDE's fallback resources, before the application of
// the test helpers is made. C.UTF-8 comes with the C library.
XtAppContext utf8App() {
    static bool done = false;
    if (!done) {
        done = true;
        if (!setlocale(LC_ALL, "C.UTF-8"))
            ADD_FAILURE() << "the C library has no locale C.UTF-8";
        XjtSetConverters();
        tvtApp();
        XrmDatabase db = XtDatabase(XtDisplay(xjtTopLevel));
        for (String *line = appFallbackResources; *line; line++)
            XrmPutLineResource(&db, *line);
    }
    return tvtApp();
}

const char *const leftQuote = "\xe2\x80\x98", *const rightQuote = "\xe2\x80\x99";

int widthOf(XmFontList fonts, const char *tag, const std::string &text) {
    XmString s = XmStringCreate((char *)text.c_str(), (XmStringTag)tag);
    int w = (int)XmStringWidth(fonts, s);
    XmStringFree(s);
    return w;
}

// Pixels of a 40x30 picture with TEXT drawn at the baseline 20, by DRAW.
std::vector<unsigned long> picture(Display *dpy, const std::function<void(Drawable, GC)> &draw) {
    Window root = DefaultRootWindow(dpy);
    Pixmap pm = XCreatePixmap(dpy, root, 40, 30, (unsigned)DefaultDepth(dpy, DefaultScreen(dpy)));
    GC gc = XCreateGC(dpy, pm, 0, nullptr);
    XSetForeground(dpy, gc, WhitePixel(dpy, DefaultScreen(dpy)));
    XFillRectangle(dpy, pm, gc, 0, 0, 40, 30);
    XSetForeground(dpy, gc, BlackPixel(dpy, DefaultScreen(dpy)));
    draw(pm, gc);
    XImage *img = XGetImage(dpy, pm, 0, 0, 40, 30, AllPlanes, ZPixmap);
    std::vector<unsigned long> px;
    for (int y = 0; y < 30; y++)
        for (int x = 0; x < 40; x++)
            px.push_back(XGetPixel(img, x, y));
    XDestroyImage(img);
    XFreeGC(dpy, gc);
    XFreePixmap(dpy, pm);
    return px;
}

// True when the font set draws the left quote as one of its fonts that
// has the character draws it: the Unicode font at U+2018, a Greek font at
// 0xA1 (the two are the same character).
bool drawsLeftQuoteAsText(Display *dpy, XFontSet set) {
    std::vector<unsigned long> drawn = picture(dpy, [&](Drawable d, GC gc) {
        XmbDrawString(dpy, d, set, gc, 4, 20, leftQuote, 3);
    });
    XFontStruct **fonts;
    char **names;
    int n = XFontsOfFontSet(set, &fonts, &names);
    for (int i = 0; i < n; i++) {
        std::string name = names[i];
        bool unicode = name.find("iso10646-1") != std::string::npos;
        bool greek = name.find("iso8859-7") != std::string::npos;
        if (!unicode && !greek)
            continue;
        std::vector<unsigned long> own = picture(dpy, [&](Drawable d, GC gc) {
            XSetFont(dpy, gc, fonts[i]->fid);
            if (unicode) {
                XChar2b c{0x20, 0x18};
                XDrawString16(dpy, d, gc, 4, 20, &c, 1);
            } else {
                XDrawString(dpy, d, gc, 4, 20, "\xa1", 1);
            }
        });
        if (own == drawn && own != picture(dpy, [](Drawable, GC) {}))
            return true;
    }
    return false;
}

// The items of the page's lines that belong to one output line: those
// after the item that begins with FIRST, up to the next one holding a blank.
std::vector<t_node *> piecesFrom(LogPage *page, const std::string &first) {
    std::vector<t_node *> out;
    for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n)) {
        std::string label = XmPrjTreeGetNameItem(page->tree, n);
        if (out.empty() ? label.rfind(first, 0) == 0 : label.find(' ') == std::string::npos && !label.empty())
            out.push_back(n);
        else if (!out.empty())
            break;
    }
    return out;
}

}  // namespace

TEST(LogUtf8, CompilerQuotesAreDrawnAsTextAndLinesFollowThePaneWidth) {
    utf8App();
    ASSERT_TRUE(XSupportsLocale()) << "X has no support for C.UTF-8";
    char tmpl[] = "/tmp/logutf8.XXXXXX";
    std::string dir = mkdtemp(tmpl);
    std::ofstream(dir + "/q.c") << "int f(void) { int unused_here; return 0; }\n";

    ProjectStandIn p;
    p.addTool("gcc", "gcc");
    OptionsTool options("1024", "0");
    p.project.options = &options.tool;
    AppLoadBuildFilters(xjtTopLevel);
    ASSERT_GT(erlGroupCount, 0);
    std::string longLine(400, 'w');
    std::string cmd = "cd '" + dir + "' && LC_ALL=C.UTF-8 gcc -Wall -c q.c; echo " + longLine +
                      "; printf 'bad \\377 byte\\n'";
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, False);
    LogPage *page = p.log->currentPage;
    ASSERT_TRUE(logWaitIdle(page, 20000));
    std::string all = logJoined(page->tree);

    // gcc's message, read without its command line, with its quotes.
    std::string message = std::string("warning \"q.c\" 1 unused variable ") + leftQuote + "unused_here" + rightQuote;
    EXPECT_NE(all.find(message), std::string::npos) << all;
    // The log's fonts are font sets of the locale: a quote is one glyph,
    // as wide as a letter of the fixed-width font, not three.
    XmFontList fonts = nullptr;
    XtVaGetValues(page->tree, XmNfontList, &fonts, NULL);
    ASSERT_TRUE(fonts);
    XmFontContext context;
    ASSERT_TRUE(XmFontListInitFontContext(&context, fonts));
    int sets = 0;
    while (XmFontListEntry entry = XmFontListNextEntry(context)) {
        XmFontType type;
        XtPointer font = XmFontListEntryGetFont(entry, &type);
        char *tag = XmFontListEntryGetTag(entry);
        EXPECT_EQ(type, XmFONT_IS_FONTSET) << tag;
        if (type == XmFONT_IS_FONTSET) {
            EXPECT_TRUE(drawsLeftQuoteAsText(XtDisplay(page->tree), (XFontSet)font)) << tag;
            sets++;
        }
        XtFree(tag);
    }
    XmFontListFreeFontContext(context);
    EXPECT_EQ(sets, 3);
    for (const char *tag : {"NORMAL", "BOLD"}) {
        int letter = widthOf(fonts, tag, "a");
        ASSERT_GT(letter, 0) << tag;
        EXPECT_EQ(widthOf(fonts, tag, std::string("a") + leftQuote + "b" + rightQuote), 4 * letter) << tag;
    }
    // A byte that begins no character is shown as "?" and the rest follows.
    EXPECT_NE(all.find("bad ? byte"), std::string::npos) << all;

    // The 400 characters are cut where the page's width ends: every piece
    // fits, and a few more characters would not have. Every other line fits
    // too, in its own font (messages are bold).
    auto checkPieces = [&](const char *when) {
        std::vector<t_node *> pieces = piecesFrom(page, "www");
        ASSERT_GE(pieces.size(), 2u) << when << "\n" << all;
        size_t total = 0;
        for (t_node *n : pieces)
            total += strlen(XmPrjTreeGetNameItem(page->tree, n));
        EXPECT_EQ(total, longLine.size()) << when;
        int w = widthOf(fonts, XmFONTLIST_DEFAULT_TAG, "w");
        for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n)) {
            std::string label = XmPrjTreeGetNameItem(page->tree, n);
            String charset = nullptr;
            XmPrjTreeGetItemCharSet(page->tree, n, &charset);
            XRectangle box;
            XmPrjTreeSetNode(page->tree, n);
            TvtPump(tvtApp(), 10);
            ASSERT_TRUE(XmPrjTreeGetItemBox(page->tree, n, &box)) << when << ": " << label;
            int width = widthOf(fonts, charset && *charset ? charset : XmFONTLIST_DEFAULT_TAG, label);
            EXPECT_LE(width, (int)box.width) << when << ": " << label;
            if (n != pieces.back() && std::find(pieces.begin(), pieces.end(), n) != pieces.end()) {
                EXPECT_GT(width, (int)box.width - 4 * w) << when;
            }
        }
    };
    // The message with its quotes on the screen.
    auto showMessage = [&](const char *shot) {
        for (t_node *n = XmPrjTreeGetFirstNode(page->tree); n; n = XmPrjTreeGetNextNode(page->tree, n))
            if (strncmp(XmPrjTreeGetNameItem(page->tree, n), "q.c: In", 7) == 0)
                XmPrjTreeSetTopItem(page->tree, n);
        TvtPump(tvtApp(), 100);
        TvtScreenshot(XtDisplay(p.shell), XtWindow(p.shell), shot);
    };
    checkPieces("wide");
    size_t widePieces = piecesFrom(page, "www").size();
    showMessage("log_utf8_wide");

    // A narrower pane: the next run's lines are cut shorter.
    XtVaSetValues(p.shell, XmNwidth, 300, NULL);
    TvtPump(tvtApp(), 200);
    LogRunCommand(p.form, &p.log, &p.project, cmd.c_str(), nullptr, nullptr, True);
    page = p.log->currentPage;
    ASSERT_TRUE(logWaitIdle(page, 20000));
    all = logJoined(page->tree);
    checkPieces("narrow");
    EXPECT_GT(piecesFrom(page, "www").size(), widePieces);
    showMessage("log_utf8_narrow");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
}
