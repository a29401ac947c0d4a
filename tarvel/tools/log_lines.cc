// Lines of a log page: the current line, the length and count limits,
// colours and marks of messages, the "Errors" / "Warnings" / "Full log"
// groups of a grouped page, time stamps, and clearing.
#include "log.h"
#include "log_internal.h"

#include <Xm/ScrolledW.h>
#include <Xm/Xm.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <string>
#include <vector>

#include "base/strpkg.h"
#include "itemviews/PrjTree.h"

namespace {

const char *const groupNames[3] = {"Errors", "Warnings", "Full log"};

// Parent of new lines: "Full log" of a grouped page, else the top level.
t_node *lineParent(LogPage *page) { return page->grouped ? page->fullLogItem : nullptr; }

t_node *addItem(LogPage *page, t_node *parent, const char *text, XtPointer data = nullptr) {
    return XmPrjTreeAddItem(page->tree, parent, text, nullptr, data, XmSLAM_NONE, nullptr, nullptr, nullptr);
}

void showItem(LogPage *page, t_node *item) {
    if (page->window->followNewLines)
        XmPrjTreeSetNode(page->tree, item);
    else if (XmPrjTreeItemVisible(page->tree, item))
        XmPrjTreeUpdateItem(page->tree, item);
}

void markMessage(LogPage *page, t_node *item, int cls) {
    LogWindow *w = page->window;
    XmPrjTreeSetItemCharset(page->tree, item, (String) "BOLD", False);
    XmPrjTreeSetItemForeground(page->tree, item, cls == 1 ? w->errorColor : w->warningColor, False);
}

// Dispatches one pending key, button or exposure event so that the user
// can act (Stop, Close) during a flood of output. False when the page or
// its stream went away meanwhile.
bool letUserAct(LogPage *page) {
    Display *dpy = XtDisplay(page->tree);
    XEvent ev;
    if (XCheckMaskEvent(dpy, KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | ExposureMask,
                        &ev)) {
        LogPageHold(page);
        XtDispatchEvent(&ev);
        bool gone = page->dead || !page->stream || !page->tree || page->tree->core.being_destroyed;
        LogPageRelease(page);
        if (gone)
            return false;
    }
    return true;
}

long nowMs() {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC_COARSE, &t);
    return (long)t.tv_sec * 1000 + t.tv_nsec / 1000000;
}

// Whether the user may act now: outside a batch always, within one every
// 64 lines once some 20 ms have passed since the last look.
bool userMayAct(LogPage *page) {
    if (!page->batching)
        return true;
    if (++page->linesUnchecked < 64)
        return false;
    page->linesUnchecked = 0;
    long now = nowMs();
    if (now - page->checkedAt < 20)
        return false;
    page->checkedAt = now;
    return true;
}

long countOf(LogPage *page, t_node *group) { return (long)XmPrjTreeGetClientData(page->tree, group); }

void countMessage(LogPage *page, t_node *group) {
    XmPrjTreeSetClientData(page->tree, group, (XtPointer)(countOf(page, group) + 1));
    LogPageShowGroupCount(page, group);
}

// A note of the compiler ("note: ..." in the normalised text, also the
// chain of includes and instantiations that leads to a message) belongs
// to a message: it stays a link in the full log but is no entry of its own.
bool isNote(const char *text) { return strncmp(text, "note:", 5) == 0; }

// Lists one error (1) or warning (2) line in its group, whole however many
// pieces the full log shows it in, and counts it.
void groupMessage(LogPage *page, int cls, const char *line) {
    t_node *group = cls == 1 ? page->errorsItem : page->warningsItem;
    if (!group)
        return;
    int type = 0, number = 0;
    char *path = nullptr;
    const char *text = nullptr;
    if (!LogParseErrorLine(line, &type, &path, &number, &text)) {
        t_node *item = addItem(page, group, line, LOG_MESSAGE_MARK);
        markMessage(page, item, cls);
        countMessage(page, group);
        return;
    }
    if (isNote(text)) {
        XtFree(path);
        return;
    }
    t_node *file = XmPrjTreeFindItemOneLevel(page->tree, group, path);
    if (!file) {
        file = addItem(page, group, path, LOG_MESSAGE_MARK);
        markMessage(page, file, cls);
    }
    XtFree(path);
    char *label = (char *)XtMalloc(strlen(text) + 32);
    sprintf(label, "%5d:  %s", number, text);
    t_node *item = addItem(page, file, label);
    XtFree(label);
    markMessage(page, item, cls);
    countMessage(page, group);
}

std::string timeStamp() {
    time_t now = time(nullptr);
    struct tm t;
    localtime_r(&now, &t);
    char buf[16];
    snprintf(buf, sizeof buf, "%2.2d:%2.2d:%2.2d: ", t.tm_hour, t.tm_min, t.tm_sec);
    return buf;
}

// For tests and scripts (TARVEL_PRINT_LOG): every line a page shows, on
// standard output.
void printLine(const char *line) {
    static const bool print = getenv("TARVEL_PRINT_LOG") != nullptr;
    if (print) {
        printf("log: %s\n", line);
        fflush(stdout);
    }
}

// TEXT as the page shows it: in a multibyte locale (UTF-8) every byte that
// begins no character of the locale becomes "?", so that the rest of the
// line is still drawn.
bool plainAscii(const char *text, size_t length) {
    for (size_t i = 0; i < length; i++)
        if ((unsigned char)text[i] >= 0x80)
            return false;
    return true;
}

std::string shownText(const char *text) {
    std::string out(text);
    if (MB_CUR_MAX == 1 || plainAscii(out.data(), out.size()))
        return out;
    mbstate_t state{};
    for (size_t i = 0; i < out.size();) {
        size_t n = mbrlen(out.data() + i, out.size() - i, &state);
        if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
            out[i++] = '?';
            state = mbstate_t{};
        } else {
            i += n;
        }
    }
    return out;
}

// Byte offsets of the ends of the first characters of TEXT (at most LIMIT).
std::vector<size_t> characterEnds(const char *text, size_t length, int limit) {
    std::vector<size_t> ends;
    mbstate_t state{};
    for (size_t i = 0; i < length && (int)ends.size() < limit;) {
        size_t n = mbrlen(text + i, length - i, &state);
        if (n == (size_t)-1 || n == (size_t)-2 || n == 0) {
            n = 1;
            state = mbstate_t{};
        }
        i += n;
        ends.push_back(i);
    }
    return ends;
}

// Width in pixels of the first N bytes of TEXT drawn in FONTS with TAG.
int textWidth(XmFontList fonts, XmStringTag tag, const char *text, size_t n) {
    std::string piece(text, n);
    XmString s = XmStringCreate((char *)piece.c_str(), tag);
    int width = (int)XmStringWidth(fonts, s);
    XmStringFree(s);
    return width;
}

// The room in pixels for the text of a new line: what the page's visible
// width leaves right of the place where the labels of lines begin (seen on
// a line of the screen, and kept); 0 while that is not known.
int lineRoom(LogPage *page) {
    Widget tree = page->tree;
    if (!XtIsRealized(tree))
        return 0;
    XRectangle box;
    t_node *seen = page->currentLine ? page->currentLine : page->lastAdded;
    for (int tries = 0; !page->lineLabelX && seen && tries < 64; tries++) {
        if (XmPrjTreeGetItemBox(tree, seen, &box) && box.x > 0)
            page->lineLabelX = box.x;
        seen = seen->prev_sibling;
    }
    if (!page->lineLabelX)
        return 0;
    Dimension highlight = 0;
    XtVaGetValues(tree, XmNhighlightThickness, &highlight, NULL);
    // The label's pads on both sides.
    int room = (int)tree->core.width - page->lineLabelX - 2 * (int)highlight - 8;
    // Room for the vertical scroll bar that more lines will bring.
    Widget bar = nullptr;
    Dimension spacing = 0;
    if (XmIsScrolledWindow(XtParent(tree)))
        XtVaGetValues(XtParent(tree), XmNverticalScrollBar, &bar, XmNspacing, &spacing, NULL);
    if (bar && !XtIsManaged(bar))
        room -= (int)bar->core.width + 2 * (int)bar->core.border_width + (int)spacing;
    return room > 0 ? room : 0;
}

// Bytes of the next piece of TEXT (LENGTH bytes): at most LIMIT characters
// and, when ROOM is above 0, no wider than ROOM pixels in FONTS with TAG.
// A character is never cut; a piece holds one character at least.
size_t pieceLength(const char *text, size_t length, int limit, XmFontList fonts, XmStringTag tag, int room,
                   XFontStruct *plain) {
    // One byte a character: measured by the plain font itself, if any.
    if (MB_CUR_MAX == 1 || plainAscii(text, length)) {
        size_t n = limit > 0 ? std::min(length, (size_t)limit) : length;
        if (room <= 0 || !fonts || n == 0)
            return n;
        if (plain) {
            if (XTextWidth(plain, text, (int)n) <= room)
                return n;
            int width = 0;
            size_t fit = 0;
            while (fit < n && (width += XTextWidth(plain, text + fit, 1)) <= room)
                fit++;
            return fit > 0 ? fit : 1;
        }
    }
    std::vector<size_t> ends = characterEnds(text, length, limit);
    if (ends.empty())
        return 0;
    if (room <= 0 || !fonts || textWidth(fonts, tag, text, ends.back()) <= room)
        return ends.back();
    size_t lo = 0, hi = ends.size() - 1;  // ends[lo] fits unless lo is 0
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        if (textWidth(fonts, tag, text, ends[mid - 1]) <= room)
            lo = mid;
        else
            hi = mid - 1;
    }
    return ends[lo > 0 ? lo - 1 : 0];
}

}  // namespace

// For tests and scripts (TARVEL_PRINT_ROWS with TARVEL_PRINT_LOG): the rows
// of the page that are on the screen, "log row: LABEL X Y" a line (X, Y in
// root coordinates), after "log selected: LABEL" for the selected line, then
// "end of log rows".
void logPrintRows(LogPage *page) {
    static const bool print = getenv("TARVEL_PRINT_LOG") != nullptr && getenv("TARVEL_PRINT_ROWS") != nullptr;
    if (!print || !page || !page->tree || !XtIsRealized(page->tree))
        return;
    Widget tree = page->tree;
    if (t_node *selected = XmPrjTreeGetSelectedItem(tree)) {
        const char *label = XmPrjTreeGetNameItem(tree, selected);
        printf("log selected: %s\n", label ? label : "");
    }
    for (t_node *item = XmPrjTreeGetFirstNode(tree); item; item = XmPrjTreeGetNextNode(tree, item)) {
        XRectangle box;
        Window child;
        int x = 0, y = 0;
        if (XmPrjTreeGetItemBox(tree, item, &box) &&
            XTranslateCoordinates(XtDisplay(tree), XtWindow(tree), RootWindowOfScreen(XtScreen(tree)), box.x + 12,
                                  box.y + box.height / 2, &x, &y, &child)) {
            const char *label = XmPrjTreeGetNameItem(tree, item);
            printf("log row: %s %d %d\n", label ? label : "", x, y);
        }
    }
    printf("end of log rows\n");
    fflush(stdout);
}

void LogPageHold(LogPage *page) { page->holds++; }

void LogPageRelease(LogPage *page) {
    if (--page->holds == 0 && page->dead)
        XtFree((char *)page);
}

void logAttachTree(LogPage *) {}

void logAllocColors(LogWindow *w, Widget tree) {
    Display *dpy = XtDisplay(tree);
    Colormap cmap;
    Pixel fg;
    XtVaGetValues(tree, XmNcolormap, &cmap, XmNforeground, &fg, NULL);
    XColor c, exact;
    w->errorColor = XAllocNamedColor(dpy, cmap, "brown", &c, &exact) ? c.pixel : fg;
    w->warningColor = XAllocNamedColor(dpy, cmap, "cyan4", &c, &exact) ? c.pixel : fg;
    w->colorsSet = True;
}

Boolean LogParseErrorLine(const char *line, int *type, char **path, int *number, const char **text) {
    int t = strncmp(line, "error \"", 7) == 0 ? 1 : strncmp(line, "warning \"", 9) == 0 ? 2 : 0;
    if (!t)
        return False;
    const char *p = line + (t == 1 ? 7 : 9);
    const char *q = strchr(p, '"');
    if (!q || q == p || q[1] != ' ' || !isdigit((unsigned char)q[2]))
        return False;
    const char *d = q + 2;
    long n = 0;
    while (isdigit((unsigned char)*d))
        n = n * 10 + (*d++ - '0');
    if (*d != ' ' && *d != '\0')
        return False;
    *type = t;
    *number = (int)n;
    *path = XtMalloc(q - p + 1);
    memcpy(*path, p, q - p);
    (*path)[q - p] = '\0';
    *text = *d ? d + 1 : d;
    return True;
}

// The fonts and the room for the text of the lines of a read, found once
// for the read (the scroll bars hold still while it is added).
void measureLines(LogPage *page) {
    if (page->batching && page->measured && page->lineLabelX)
        return;
    XtVaGetValues(page->tree, XmNfontList, &page->lineFonts, NULL);
    page->plainFont = XmPrjTreeGetPlainFont(page->tree);
    page->room = lineRoom(page);
    page->measured = page->batching;
}

namespace {

bool isMessage(LogPage *page, t_node *item) {
    return XmPrjTreeGetClientData(page->tree, item) == LOG_MESSAGE_MARK;
}

// "Errors", "Warnings" and "Full log" of a grouped page.
bool isGroupItem(LogPage *page, t_node *item) {
    return item && (item == page->errorsItem || item == page->warningsItem || item == page->fullLogItem);
}

// The page keeps lineCountLimit lines under PARENT: once it holds a
// quarter more, the oldest lines beyond the limit go at once (one batch,
// so that a flood costs the same with the limit as without it). Messages
// stay (the list of errors and warnings is kept whole), and so do the line
// in progress and the last line of the read. The first line that goes
// becomes the note of how many went.
void dropOldestLines(LogPage *page, t_node *parent) {
    Widget tree = page->tree;
    int limit = page->window->lineCountLimit;
    int count = XmPrjTreeGetItemsCount(tree, parent);
    if (count <= limit + std::max(limit / 4, 1))
        return;
    std::vector<t_node *> going;
    // The walk goes on where the last one stopped, also when all it passed
    // were messages (then nothing went, and no note was made yet).
    t_node *at = page->dropAt                 ? page->dropAt
                 : page->droppedNote ? page->droppedNote->next_sibling
                                     : XmPrjTreeGetItemByPositionFromParent(tree, parent, 1);
    for (; at && count - (int)going.size() > limit; at = at->next_sibling) {
        if (at == page->currentLine || at == page->lastAdded)
            break;
        if (isMessage(page, at) || at == page->droppedNote || isGroupItem(page, at))
            continue;
        page->droppedLines++;
        if (!page->droppedNote)
            page->droppedNote = at;
        else
            going.push_back(at);
    }
    page->dropAt = at;
    if (!going.empty())
        XmPrjTreeDeleteItems(tree, going.data(), (int)going.size());
}

// The note says how many lines went, once a read is added.
void tellDropped(LogPage *page) {
    if (!page->droppedNote || page->droppedShown == page->droppedLines)
        return;
    page->droppedShown = page->droppedLines;
    char text[160];
    snprintf(text, sizeof text, "[%ld earlier lines dropped: the log keeps %d lines (Maximum number of lines)]",
             page->droppedLines, page->window->lineCountLimit);
    XmPrjTreeRenameItem(page->tree, page->droppedNote, text, nullptr);
}

// A page emptied forgets what it dropped.
void forgetDropped(LogPage *page) {
    page->droppedLines = page->droppedShown = 0;
    page->droppedNote = page->dropAt = nullptr;
}

}  // namespace

int LogPageAddLine(LogPage *page, const char *text, int cls) {
    if (!page || page->dead || !page->stream || !page->tree)
        return 1;
    printLine(text);
    // The user can act between the lines of a read.
    if (userMayAct(page) && !letUserAct(page))
        return 1;
    LogWindow *w = page->window;
    Widget tree = page->tree;
    size_t length = strlen(text);
    std::string shown;
    const char *line = text;
    if (MB_CUR_MAX > 1 && !plainAscii(text, length)) {
        shown = shownText(text);
        line = shown.c_str();
        length = shown.size();
    }
    // Pieces follow the page's width, and hold lineLimit characters at most.
    measureLines(page);
    bool message = w->project && (cls == 1 || cls == 2);
    XmStringTag tag = (XmStringTag)(message ? "BOLD" : XmFONTLIST_DEFAULT_TAG);
    XFontStruct *plain = message ? nullptr : page->plainFont;
    t_node *item = nullptr;
    for (size_t start = 0, n = 0; start == 0 || start < length; start += n) {
        n = pieceLength(line + start, length - start, w->lineLimit, page->lineFonts, tag, page->room, plain);
        std::string piece(line + start, n);
        t_node *parent = lineParent(page);
        if (w->lineCountLimit > 0)
            dropOldestLines(page, parent);
        if (page->currentLine && XmPrjTreeRenameItem(tree, page->currentLine, piece.c_str(), nullptr))
            item = page->currentLine;
        else
            item = addItem(page, parent, piece.c_str());
        page->currentLine = nullptr;
        if (message) {
            markMessage(page, item, cls);
            // Navigation stops at the message, not at each of its pieces.
            if (start == 0) {
                XmPrjTreeSetClientData(tree, item, LOG_MESSAGE_MARK);
                logSetNavigationSensitive(w, True);
            }
        }
        if (page->grouped && (cls == 1 || cls == 2) && start == 0)
            groupMessage(page, cls, line);
        // The line in progress follows the last line; within a read it is
        // made once, at the read's end.
        if (page->stream && !page->batching) {
            if (!page->grouped)
                XmPrjTreeDeselectAllItems(tree);
            page->currentLine = addItem(page, lineParent(page), "");
        }
        if (page->batching)
            page->lastAdded = item;
        if (length == 0)
            break;
    }
    if (page->batching)
        return 0;
    tellDropped(page);
    showItem(page, item);
    XFlush(XtDisplay(tree));
    return 0;
}

void LogPageBeginLines(LogPage *page) {
    page->batching = True;
    page->measured = False;
    page->lastAdded = nullptr;
    if (page->tree)
        XmPrjTreeHoldScrollBars(page->tree, True);
}

void LogPageEndLines(LogPage *page) {
    page->batching = False;
    page->measured = False;
    t_node *last = page->lastAdded;
    page->lastAdded = nullptr;
    if (page->dead || !page->tree || page->tree->core.being_destroyed)
        return;
    if (last && page->stream) {
        if (!page->grouped)
            XmPrjTreeDeselectAllItems(page->tree);
        if (!page->currentLine)
            page->currentLine = addItem(page, lineParent(page), "");
    }
    tellDropped(page);
    XmPrjTreeHoldScrollBars(page->tree, False);
    if (last) {
        showItem(page, last);
        XFlush(XtDisplay(page->tree));
    }
}

int LogPageShowPartialLine(LogPage *page, const char *text) {
    if (!page || page->dead || !page->stream || !page->tree)
        return 1;
    if (!letUserAct(page))
        return 1;
    LogWindow *w = page->window;
    std::string whole = shownText(text);
    std::vector<size_t> ends = characterEnds(whole.c_str(), whole.size(), w->lineLimit);
    std::string cut(whole, 0, ends.empty() ? 0 : ends.back());
    if (page->currentLine && XmPrjTreeRenameItem(page->tree, page->currentLine, cut.c_str(), nullptr)) {
        if (!cut.empty())
            showItem(page, page->currentLine);
    } else {
        page->currentLine = addItem(page, lineParent(page), cut.c_str());
        showItem(page, page->currentLine);
    }
    XFlush(XtDisplay(page->tree));
    return 0;
}

t_node *logPageSetText(LogPage *page, const char *text) {
    if (!page || page->dead || !page->tree)
        return nullptr;
    printLine(text);
    t_node *item;
    if (page->currentLine && XmPrjTreeRenameItem(page->tree, page->currentLine, text, nullptr))
        item = page->currentLine;
    else
        item = addItem(page, lineParent(page), text);
    page->currentLine = nullptr;
    showItem(page, item);
    return item;
}

void LogPageSetText(LogPage *page, const char *text) { logPageSetText(page, text); }

void LogPageShowConnecting(LogPage *page) {
    t_node *item = logPageSetText(page, "Connecting...");
    if (item && !page->grouped)
        XmPrjTreeSetItemCharset(page->tree, item, (String) "ITALIC", True);
}

namespace {

// PIECE (N bytes) with its tabs expanded to blanks every 8 columns (at
// most 16383 characters).
std::string expandTabs(const char *piece, size_t n) {
    if (!memchr(piece, '\t', n))
        return std::string(piece, strnlen(piece, n));
    std::string raw(piece, n);
    char expanded[16384];
    stpexpan(expanded, raw.c_str(), 8, sizeof expanded);
    return expanded;
}

}  // namespace

t_node *logAppendLines(LogPage *page, const char *text, size_t length, Boolean stamp, bool keep) {
    Widget tree = page->tree;
    t_node *root = XmPrjTreeGetRoot(tree);
    bool limited = keep && page->window->lineCountLimit > 0;
    t_node *added = nullptr;
    if (!XmPrjTreeGetFirstNode(tree)) {
        added = addItem(page, nullptr, "");
        page->lineEnded = 0;
    }
    // A new top-level line; the oldest beyond the limit go first (never
    // the last line).
    auto addLine = [&](const char *label) {
        if (limited) {
            page->lastAdded = root->last_child;
            dropOldestLines(page, nullptr);
        }
        added = addItem(page, nullptr, label);
    };
    const char *p = text, *end = text + length;
    std::string label;
    for (;;) {
        const char *nl = (const char *)memchr(p, '\n', end - p);
        size_t n = nl ? (size_t)(nl - p) : (size_t)(end - p);
        // A piece that ends at a newline and is longer than 8191
        // characters is split into pieces of 8191.
        if (nl && n > 8191) {
            n = 8191;
            nl = nullptr;
        }
        std::string piece = expandTabs(p, n);
        t_node *last = root->last_child;
        if (page->lineEnded || !last || isGroupItem(page, last)) {
            label = stamp && !piece.empty() ? timeStamp() + piece : piece;
            addLine(label.c_str());
        } else {
            const char *old = XmPrjTreeGetNameItem(tree, last);
            label = old ? old : "";
            if (label.empty() && stamp && !piece.empty())
                label = timeStamp() + piece;
            else
                label += piece;
            XmPrjTreeRenameItem(tree, last, label.c_str(), nullptr);
        }
        page->lineEnded = 1;
        if (nl)
            printLine(label.c_str());
        p += n;
        if (p < end && *p == '\n')
            p++;
        else if (p >= end)
            break;
        if (p >= end && nl) {
            // A final newline leaves an empty item to continue.
            addLine("");
            break;
        }
    }
    page->lineEnded = 0;
    if (limited)
        page->lastAdded = nullptr;
    return added;
}

void logShowAppended(LogPage *page) {
    Widget tree = page->tree;
    tellDropped(page);
    XmPrjTreeHoldScrollBars(tree, False);
    t_node *last = XmPrjTreeGetRoot(tree)->last_child;
    if (last && !isGroupItem(page, last))
        XmPrjTreeSetNode(tree, last);
    XFlush(XtDisplay(tree));
}

void LogPageAppendText(LogPage *page, const char *text, Boolean stamp) {
    Widget tree = page->tree;
    Boolean editable = XmPrjTreeGetEditable(tree);
    if (editable)
        XmPrjTreeSetEditable(tree, False);
    // The new lines are shown once, selecting the last.
    if (t_node *last = logAppendLines(page, text, strlen(text), stamp, false))
        XmPrjTreeSetNode(tree, last);
    if (editable)
        XmPrjTreeSetEditable(tree, True);
}

void LogPageCreateGroupItems(LogPage *page) {
    if (!page->grouped) {
        page->errorsItem = page->warningsItem = page->fullLogItem = nullptr;
        return;
    }
    Widget tree = page->tree;
    XmPrjTreeSetEditable(tree, False);
    int *state = page->window->project ? page->window->project->logFoldersState : nullptr;
    t_node *items[3];
    for (int i = 0; i < 3; i++) {
        items[i] = XmPrjTreeAddItem(tree, nullptr, groupNames[i], nullptr, nullptr,
                                    state && state[i] == 1 ? XmSLAM_OPEN : XmSLAM_CLOSE, nullptr, logIcons.open,
                                    logIcons.closed);
        XmPrjTreeSetItemCharset(tree, items[i], (String) "BOLD", False);
    }
    page->errorsItem = items[0];
    page->warningsItem = items[1];
    page->fullLogItem = items[2];
    XmPrjTreeSetEditable(tree, True);
    XmPrjTreeSetNode(tree, page->fullLogItem);
}

void LogPageSaveGroupStates(LogPage *page) {
    if (!page->grouped || !page->window || !page->window->project || !page->tree)
        return;
    t_node *items[3] = {page->errorsItem, page->warningsItem, page->fullLogItem};
    for (int i = 0; i < 3; i++)
        if (items[i])
            page->window->project->logFoldersState[i] =
                XmPrjTreeGetState(page->tree, items[i]) == XmSLAM_OPEN ? 1 : 0;
}

void LogPageShowGroupCount(LogPage *page, t_node *item) {
    const char *name = item == page->errorsItem ? groupNames[0] : groupNames[1];
    char buf[64];
    snprintf(buf, sizeof buf, "%s: %ld", name, countOf(page, item));
    XmPrjTreeRenameItem(page->tree, item, buf, nullptr);
}

void LogPageReset(LogPage *page) {
    LogWindow *w = page->window;
    page->currentLine = nullptr;
    page->lastAdded = nullptr;
    page->lineLabelX = 0;  // the grouping may change
    LogPageSaveGroupStates(page);
    XmPrjTreeDeleteAllItems(page->tree);
    forgetDropped(page);
    bool separate = w->project && (w->project->busy & LOG_SEPARATE_BUILD_MESSAGES);
    if (separate && !page->grouped) {
        page->grouped = 1;
        XtVaSetValues(page->tree, XmNcanSlam, True, NULL);
        w->followNewLines = 0;
    } else if (!separate && page->grouped) {
        page->grouped = 0;
        XtVaSetValues(page->tree, XmNcanSlam, False, NULL);
        w->followNewLines = 1;
    }
    if (separate)
        page->kind |= LOG_GROUPED_PAGE;
    else
        page->kind &= ~LOG_GROUPED_PAGE;
    LogPageCreateGroupItems(page);
    LogPageShowConnecting(page);
}

void LogClearPage(LogWindow *w) {
    LogPage *page = LogCurrentPage(w);
    if (!page)
        return;
    page->currentLine = nullptr;
    page->lastAdded = nullptr;
    LogPageSaveGroupStates(page);
    XmPrjTreeDeleteAllItems(page->tree);
    forgetDropped(page);
    LogPageCreateGroupItems(page);
    logSetNavigationSensitive(w, False);
}
