// The help viewer.
//
//   tarvel_hs -display D [flags] FILE|-man [PAGE [ANCHOR]] -geometry G -colormap ID
//
// Publishes its process id in the root-window property "_VARN_HELP_PID"
// and shows PAGE of the help FILE (see helpfile.h) at ANCHOR. Whenever a
// client takes ownership of the selection "_VARN_HELP:<node name>", the
// viewer converts its targets "_VARN_HELP_FILE", "_VARN_HELP_PAGE" and
// "_VARN_HELP_ANCHOR" and shows that page. The window title names the page
// shown ("Help: TITLE", whatever the anchor). "-man" shows the manual page
// named PAGE.
//
// The window: Back, Contents, Close (Escape) and a search field above the
// page's text;
// beside it the list of the page's links, or of the pages a search found.
// A link is followed by a click on it in the text or by a double click (or
// Return) in the list; Return in the search field lists the pages holding
// the words and marks them in the page shown.
#include "../../libtarvel/toolkit/clientpid.h"
#include "helpfile.h"
#include <X11/Intrinsic.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>
#include <X11/extensions/Xfixes.h>
#include <Xm/Xm.h>
#include <Xm/Protocols.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>
#include <vector>

namespace {

XtAppContext app;
// Set once by main. show writes to text, list, listTitle and backButton, and printShown reads text
// back, so these must exist before the first show.
Widget top, text, list, listTitle, searchField, backButton;
Atom pidAtom, selAtom, fileAtom, pageAtom, anchorAtom;
// Event base of the XFixes extension. It is 0 while the extension is not in use, and
// watchSelection then takes no event.
int fixesEvent = 0;
// Written by the signal handler and read by checkQuit; a handler may portably store to this type.
volatile sig_atomic_t quitRequested = 0;

// The request being fetched. Separate gotPart calls fill its three strings, and pending counts the
// replies still out; the page is shown when it reaches 0.
struct Request {
    std::string file, page, anchor;
    int pending = 0;
} request;

// What the window shows: the help file, the page and the entries of the
// list beside it (each a page and anchor to go to).
struct Place {
    std::string file, page, anchor;
};
struct Shown {
    // The file that help was read from, empty when none could be read. It may differ from
    // place.file: while a manual page is shown it keeps the last help file, so going back there
    // needs no new reading.
    std::string fileName;
    HelpFile help;
    Place place;
    // Points into help.pages, so it has to be null before help is replaced; show sees to that. It
    // is also null for a manual page and for a page that was not found.
    const HelpPage *page = nullptr;
    // entries[i], labels[i] and list item i + 1 belong together; setList fills all three in step.
    std::vector<Place> entries;
    std::vector<Place> history;
    // The last search, without blanks at its ends. It outlives a change of page, so show marks it
    // in each help page it opens until an empty search clears it.
    std::string searched;
    std::string title, heading;
    std::vector<std::string> labels; // of the entries
} shown;

// With TARVEL_PRINT_HELP set, what the window shows goes to the standard
// output after each change, for the tests.
void printShown()
{
    static const bool printing = getenv("TARVEL_PRINT_HELP") != nullptr;
    if (!printing)
        return;
    char *body = XmTextGetString(text);
    std::string first = body ? body : "";
    XtFree(body);
    // Only the first line is printed. Without a newline find gives npos, and substr then keeps the
    // whole text.
    first = first.substr(0, first.find('\n'));
    printf("help title: %s\nhelp text: %s\nhelp list: %s\n", shown.title.c_str(), first.c_str(),
           shown.heading.c_str());
    for (const std::string &label : shown.labels)
        printf("help entry: %s\n", label.c_str());
    printf("end of help\n");
    // Into a pipe the output would otherwise stay in the buffer, and the reader would wait for
    // "end of help".
    fflush(stdout);
}

// Makes S one word for the shell, which expands nothing between single quotes. A quote in S closes
// the quoting, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
std::string shellQuote(const std::string &s)
{
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

// The manual page NAME. Leading dashes are dropped: a manual page's name
// never starts with one, and man would read the word as an option.
std::string manualPage(const std::string &name)
{
    // For "--ls" the first other character is at 2, which leaves "ls". For "---" the search gives
    // npos, min turns that into the length 3, and substr(3) is empty instead of throwing.
    std::string page = name.substr(std::min(name.find_first_not_of('-'), name.size()));
    if (page.empty())
        return "No manual page is named.\n";
    // "-P cat" keeps man from starting a pager that waits for keys, and "--" ends its options. col
    // -b removes the backspace overstriking that man uses for bold and underline, which the text
    // widget cannot show.
    std::string cmd = "MANWIDTH=80 man -P cat -- " + shellQuote(page) + " 2>/dev/null | col -b 2>/dev/null";
    std::string out;
    if (FILE *p = popen(cmd.c_str(), "r")) {
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        pclose(p);
    }
    // Error output is discarded, so empty output is the one sign that man found nothing.
    return out.empty() ? "No manual page for " + page + ".\n" : out;
}

void setTitle(const std::string &title)
{
    shown.title = title;
    XtVaSetValues(top, XmNtitle, title.c_str(), XmNiconName, title.c_str(), NULL);
}

// Replaces the list, its heading and the matching entries in SHOWN. It clears shown.entries, so
// callers must not pass it, or go on using, a reference into that vector.
void setList(const char *heading, const std::vector<std::pair<std::string, Place>> &entries)
{
    XmString h = XmStringCreateLocalized(const_cast<char *>(heading));
    XtVaSetValues(listTitle, XmNlabelString, h, NULL);
    XmStringFree(h);
    XmListDeleteAllItems(list);
    shown.entries.clear();
    shown.labels.clear();
    shown.heading = heading;
    for (const auto &[label, place] : entries) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(label.c_str()));
        // Position 0 appends at the end, which keeps the items in the order of shown.entries.
        XmListAddItemUnselected(list, s, 0);
        XmStringFree(s);
        shown.entries.push_back(place);
        shown.labels.push_back(label);
    }
}

// Marks every match of WORD in the page's text; scrolls to the first.
void markMatches(const std::string &word)
{
    // Both branches give a temporary here, and the reference keeps it alive to the end of the
    // function.
    const std::string &body = shown.page ? shown.page->text : std::string();
    long first = -1;
    // WORD is not empty: show checks that before calling. The next search starts one character
    // after the last match, so overlapping matches count too: "aa" is marked at 0 and 1 in "aaa".
    for (long at = HelpFind(body, word, 0); at >= 0; at = HelpFind(body, word, at + 1)) {
        XmTextSetHighlight(text, at, at + static_cast<long>(word.size()), XmHIGHLIGHT_SELECTED);
        if (first < 0)
            first = at;
    }
    if (first >= 0) {
        XmTextShowPosition(text, first);
        XmTextSetInsertionPosition(text, first);
    }
}

// TOP is a character offset here and hides the shell widget of the same name.
void showText(const std::string &body, long top)
{
    XmTextSetString(text, const_cast<char *>(body.c_str()));
    XmTextSetInsertionPosition(text, top);
    XmTextSetTopCharacter(text, top);
}

// Shows PLACE; a second argument of true keeps it off the Back history.
void show(const Place &place, bool back = false)
{
    // At the first call there is no page and no page name, so nothing is stored and Back stays
    // grey. The history holds places: going back leads to a page's anchor, not to where the reader
    // had scrolled.
    if (!back && (shown.page || !shown.place.page.empty()))
        shown.history.push_back(shown.place);
    XtSetSensitive(backButton, !shown.history.empty());
    shown.place = place;
    // Cleared before help may be replaced below, as it points into the old pages.
    shown.page = nullptr;
    if (strcasecmp(place.file.c_str(), "-man") == 0) {
        showText(manualPage(place.page), 0);
        setTitle("Help: man " + place.page.substr(std::min(place.page.find_first_not_of('-'), place.page.size())));
        setList("Links:", {});
    } else {
        std::string error;
        // The file is read only when it is not the one held. A failed read leaves fileName empty,
        // so the next request for that file tries again.
        if (place.file != shown.fileName) {
            shown.help = HelpFile{};
            shown.fileName.clear();
            if (HelpFileRead(place.file, &shown.help, &error))
                shown.fileName = place.file;
        }
        // An empty fileName means there is nothing to look in. An empty page name asks for
        // "Contents", and a file without such a page shows its first one.
        const HelpPage *page = shown.fileName.empty() ? nullptr
                               : place.page.empty()   ? shown.help.find("Contents")
                                                      : shown.help.find(place.page);
        if (!page && place.page.empty() && !shown.help.pages.empty())
            page = &shown.help.pages.front();
        shown.page = page;
        if (!page) {
            // No such page: say so and offer the pages that mention it.
            std::vector<std::pair<std::string, Place>> found;
            // names.front() needs a page with at least one name. After a failed read help has no
            // pages, so the list stays empty.
            for (const HelpPage *p : shown.help.search(place.page))
                found.push_back({p->title, {place.file, p->names.front(), ""}});
            showText(!error.empty() ? error + "\n"
                                    : "There is no page " + place.page + " in " + place.file +
                                          ".\nThe list shows the pages that mention it; Contents lists them all.\n",
                     0);
            setTitle("Help: " + place.page);
            setList("Pages found:", found);
        } else {
            // An empty or unknown anchor leads to the top of the page, offset 0.
            auto anchor = page->anchors.find(place.anchor);
            showText(page->text, anchor == page->anchors.end() ? 0 : anchor->second);
            for (const HelpLink &link : page->links)
                XmTextSetHighlight(text, link.start, link.end, XmHIGHLIGHT_SECONDARY_SELECTED);
            std::vector<std::pair<std::string, Place>> links;
            for (const HelpLink &link : page->links) {
                // A link into the same page has an empty page name. The entry needs a real one,
                // because show would take the empty name as a request for Contents.
                Place to{place.file, link.page.empty() ? page->names.front() : link.page, link.anchor};
                bool known = false;
                // Links to the same page name and anchor make one entry, with the text of the
                // first. Names are compared as written, so two names of one page give two entries.
                for (const auto &l : links)
                    known = known || (l.second.page == to.page && l.second.anchor == to.anchor);
                if (!known)
                    links.push_back({link.text, to});
            }
            setTitle("Help: " + page->title);
            setList("Links:", links);
            // Done after the links are highlighted, so a match inside a link shows as a match.
            // Search hits carry no anchor; they open at the top and are then scrolled to the first
            // match.
            if (!shown.searched.empty())
                markMatches(shown.searched);
        }
    }
    if (XtIsRealized(top))
        XMapRaised(XtDisplay(top), XtWindow(top));
    printShown();
}

void followEntry(Widget, XtPointer, XtPointer call)
{
    auto *cb = static_cast<XmListCallbackStruct *>(call);
    // Motif counts list positions from 1, so item 1 is entries[0]. A position of 0 would wrap to
    // the largest size_t and fail the range check.
    size_t i = static_cast<size_t>(cb->item_position - 1);
    if (i < shown.entries.size()) {
        // A copy is needed: show calls setList, which clears shown.entries while the place would
        // still be in use.
        Place to = shown.entries[i];
        show(to);
    }
}

// A click on a link in the text follows it.
void textClicked(Widget w, XtPointer, XEvent *event, Boolean *)
{
    if (event->type != ButtonRelease || event->xbutton.button != Button1 || !shown.page)
        return;
    XmTextPosition from = 0, to = 0;
    if (XmTextGetSelectionPosition(w, &from, &to) && from != to)
        return; // the user selected text
    XmTextPosition at = XmTextXYToPos(w, event->xbutton.x, event->xbutton.y);
    // end is exclusive: a link with start 16 and end 19 covers the positions 16 to 18. The loop
    // must stop after show, which changes the page it walks over.
    for (const HelpLink &link : shown.page->links)
        if (at >= link.start && at < link.end) {
            Place place{shown.place.file, link.page.empty() ? shown.page->names.front() : link.page, link.anchor};
            show(place);
            return;
        }
}

void goBack(Widget, XtPointer, XtPointer)
{
    if (shown.history.empty())
        return;
    // Copied before pop_back destroys the element. The true passed to show keeps the page being
    // left out of the history, so repeated use walks further back.
    Place place = shown.history.back();
    shown.history.pop_back();
    show(place, true);
}

void goContents(Widget, XtPointer, XtPointer)
{
    // The empty page name makes show look for "Contents". A manual page has no contents, so the
    // button does nothing there.
    if (!shown.place.file.empty() && strcasecmp(shown.place.file.c_str(), "-man") != 0)
        show({shown.place.file, "", ""});
}

void searchHelp(Widget, XtPointer, XtPointer)
{
    char *value = XmTextFieldGetString(searchField);
    shown.searched = value ? value : "";
    XtFree(value);
    // Drops blanks at both ends and keeps those between words: "  make rules " becomes "make
    // rules", and blanks alone become an empty search.
    size_t b = shown.searched.find_first_not_of(' ');
    shown.searched = b == std::string::npos ? "" : shown.searched.substr(b);
    while (!shown.searched.empty() && shown.searched.back() == ' ')
        shown.searched.pop_back();
    if (shown.page)
        show(shown.place, true); // clears the old marks
    if (shown.searched.empty())
        return;
    std::vector<std::pair<std::string, Place>> found;
    for (const HelpPage *p : shown.help.search(shown.searched))
        found.push_back({p->title, {shown.fileName, p->names.front(), ""}});
    std::string heading = found.empty() ? "No page holds \"" + shown.searched + "\"."
                                        : "Pages with \"" + shown.searched + "\":";
    // Replaces the links that show has just listed, so it has to come after that call. printShown
    // then reports again, this time with the pages found.
    setList(heading.c_str(), found);
    printShown();
}

void show(const std::string &file, const std::string &page, const std::string &anchor)
{
    show(Place{file, page, anchor});
}

// Called once for each of the three targets, in whatever order the replies come; CLOSURE is the
// string to fill. A target that is refused or times out leaves its string empty but still counts
// as answered.
void gotPart(Widget, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length, int *)
{
    std::string *part = static_cast<std::string *>(closure);
    if (value && *type != None && *type != XT_CONVERT_FAIL)
        *part = std::string(static_cast<char *>(value), *length);
    XtFree(static_cast<char *>(value));
    // Page and anchor may be missing, as show has defaults for them; without a file nothing is
    // shown.
    if (--request.pending == 0 && !request.file.empty())
        show(request.file, request.page, request.anchor);
}

void fetchRequest(Time time)
{
    request = Request{};
    // Set before the first call, because Xt may run gotPart before XtGetSelectionValue returns.
    request.pending = 3;
    XtGetSelectionValue(top, selAtom, fileAtom, gotPart, &request.file, time);
    XtGetSelectionValue(top, selAtom, pageAtom, gotPart, &request.page, time);
    XtGetSelectionValue(top, selAtom, anchorAtom, gotPart, &request.anchor, time);
}

Boolean watchSelection(XEvent *event)
{
    if (fixesEvent && event->type == fixesEvent + XFixesSelectionNotify) {
        auto *ev = reinterpret_cast<XFixesSelectionNotifyEvent *>(event);
        // The event also comes when the selection loses its owner; then there is nobody to ask.
        if (ev->selection == selAtom && ev->owner != None)
            fetchRequest(ev->selection_timestamp);
        return True;
    }
    return False;
}

// Takes the process id off the root window, but only if it is still ours: a viewer started later
// replaces the property, and its id must stay.
void removePid()
{
    Display *dpy = XtDisplay(top);
    Window root = DefaultRootWindow(dpy);
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    // The grab keeps other clients from changing the property between reading and deleting it.
    XGrabServer(dpy);
    // Xlib hands 32-bit property data over as an array of long, whatever the size of long, hence
    // the cast. A property of another type returns no items, so n is 0.
    if (XGetWindowProperty(dpy, root, pidAtom, 0, 1, False, pidAtom, &type, &format, &n, &after, &data) ==
            Success && data && n == 1 && reinterpret_cast<long *>(data)[0] == static_cast<long>(getpid()))
        XDeleteProperty(dpy, root, pidAtom);
    if (data)
        XFree(data);
    XUngrabServer(dpy);
    // The callers exit right after this, and requests still in Xlib's buffer would be lost.
    XSync(dpy, False);
}

// Xlib may not be called from a signal handler, so this only sets the flag; checkQuit does the
// work from the main loop.
void onSignal(int) { quitRequested = 1; }

void checkQuit(XtPointer, XtIntervalId *)
{
    if (quitRequested) {
        removePid();
        exit(0);
    }
    // An Xt timeout fires once, so it is set again each time. A signal is thus acted on within
    // about 100 ms while the main loop runs.
    XtAppAddTimeOut(app, 100, checkQuit, nullptr);
}

void windowClosed(Widget, XtPointer, XtPointer)
{
    removePid();
    exit(0);
}

} // namespace

int main(int argc, char **argv)
{
    // Labels, buttons and the list in the IDE's proportional font; the
    // page's text keeps a fixed one, its tables line up in columns.
    static String fallback[] = {
        const_cast<char *>("*fontList: -*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1"),
        const_cast<char *>("*helpText.fontList: fixed"),
        const_cast<char *>("*search.fontList: fixed"),
        nullptr,
    };
    // XmDO_NOTHING leaves the window manager's close request to windowClosed, which needs the
    // shell still alive to remove the process id. Xt takes its own options, such as -display and
    // -geometry, out of argv here.
    top = XtVaAppInitialize(&app, "TarvelHelp", nullptr, 0, &argc, argv, fallback,
                            XmNdeleteResponse, XmDO_NOTHING, NULL);
    XjtMarkShellsWithPid(XtDisplay(top));
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Not an option Xt knows, so it is skipped with its value, also after the file:
        // "tarvel.help Grep -colormap 33" leaves the words "tarvel.help" and "Grep".
        if (a == "-colormap" && i + 1 < argc) {
            ++i;
            continue;
        }
        // Flags come before the file; after it, the page and the anchor,
        // whatever they start with (the manual page "-nm").
        if (!words.empty() || a == "-man" || a.empty() || a[0] != '-')
            words.push_back(a);
    }
    Display *dpy = XtDisplay(top);
    pidAtom = XInternAtom(dpy, "_VARN_HELP_PID", False);
    struct utsname u;
    // The node name gives each host its own selection, so viewers of several hosts on one display
    // do not take each other's requests.
    std::string sel = uname(&u) == 0 ? std::string("_VARN_HELP:") + u.nodename : "_VARN_HELP";
    selAtom = XInternAtom(dpy, sel.c_str(), False);
    fileAtom = XInternAtom(dpy, "_VARN_HELP_FILE", False);
    pageAtom = XInternAtom(dpy, "_VARN_HELP_PAGE", False);
    anchorAtom = XInternAtom(dpy, "_VARN_HELP_ANCHOR", False);

    Widget form = XtVaCreateManagedWidget("helpForm", xmFormWidgetClass, top, XmNmarginWidth, 4,
                                          XmNmarginHeight, 4, NULL);
    // Makes a button in the top row to the right of LEFT, or at the form's edge when LEFT is null.
    auto button = [form](const char *name, const char *label, KeySym mnemonic, Widget left, XtCallbackProc proc) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(label));
        Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, form, XmNlabelString, s, XmNmnemonic,
                                           mnemonic, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                           left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, left,
                                           XmNleftOffset, left ? 4 : 0, NULL);
        XmStringFree(s);
        XtAddCallback(b, XmNactivateCallback, proc, nullptr);
        return b;
    };
    backButton = button("back", "Back", 'B', nullptr, goBack);
    XtSetSensitive(backButton, False);
    Widget contents = button("contents", "Contents", 'C', backButton, goContents);
    // Close, also with Escape anywhere in the window.
    Widget closeButton = button("close", "Close", 'l', contents, windowClosed);
    XtVaSetValues(form, XmNcancelButton, closeButton, NULL);
    XmString s = XmStringCreateLocalized(const_cast<char *>("Search:"));
    Widget searchLabel = XtVaCreateManagedWidget("searchLabel", xmLabelWidgetClass, form, XmNlabelString, s,
                                                 XmNtopAttachment, XmATTACH_OPPOSITE_WIDGET, XmNtopWidget,
                                                 contents, XmNbottomAttachment, XmATTACH_OPPOSITE_WIDGET,
                                                 XmNbottomWidget, contents, XmNleftAttachment, XmATTACH_WIDGET,
                                                 XmNleftWidget, closeButton, XmNleftOffset, 12, NULL);
    XmStringFree(s);
    searchField = XtVaCreateManagedWidget("search", xmTextFieldWidgetClass, form, XmNcolumns, 24,
                                          XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                                          XmNleftWidget, searchLabel, XmNleftOffset, 4, XmNrightAttachment,
                                          XmATTACH_FORM, NULL);
    XtAddCallback(searchField, XmNactivateCallback, searchHelp, nullptr);

    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNvisibleItemCount, 20); n++;
    XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT); n++;
    XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmAS_NEEDED); n++;
    // The list's parent is a scrolled window, and that is the child of the form. The attachments
    // therefore go to XtParent(list), further down, once the title it hangs from exists.
    list = XmCreateScrolledList(form, const_cast<char *>("links"), args, n);
    XtAddCallback(list, XmNdefaultActionCallback, followEntry, nullptr);
    XtManageChild(list);
    s = XmStringCreateLocalized(const_cast<char *>("Links:"));
    // The fixed width, with XmNrecomputeSize off, keeps a long search heading from widening the
    // column.
    listTitle = XtVaCreateManagedWidget("linksTitle", xmLabelWidgetClass, form, XmNlabelString, s,
                                        XmNalignment, XmALIGNMENT_BEGINNING, XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, searchField, XmNtopOffset, 6, XmNrightAttachment,
                                        XmATTACH_FORM, XmNwidth, 190, XmNrecomputeSize, False, NULL);
    XmStringFree(s);
    XtVaSetValues(XtParent(list), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, listTitle, XmNrightAttachment,
                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNwidth, 190, NULL);

    n = 0;
    XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
    XtSetArg(args[n], XmNeditable, False); n++;
    XtSetArg(args[n], XmNcursorPositionVisible, False); n++;
    // Motif wraps words only when horizontal scrolling is off.
    XtSetArg(args[n], XmNwordWrap, True); n++;
    XtSetArg(args[n], XmNscrollHorizontal, False); n++;
    XtSetArg(args[n], XmNrows, 26); n++;
    XtSetArg(args[n], XmNcolumns, 76); n++;
    text = XmCreateScrolledText(form, const_cast<char *>("helpText"), args, n);
    XtVaSetValues(XtParent(text), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, searchField, XmNtopOffset, 6,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget,
                  XtParent(list), XmNrightOffset, 6, XmNbottomAttachment, XmATTACH_FORM, NULL);
    XtAddEventHandler(text, ButtonReleaseMask, False, textClicked, nullptr);
    XtManageChild(text);
    Atom wmDelete = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(top, wmDelete, windowClosed, nullptr);

    std::string file = words.size() > 0 ? words[0] : "";
    std::string page = words.size() > 1 ? words[1] : "";
    std::string anchor = words.size() > 2 ? words[2] : "";
    // Realized before the first show, which raises the window only if it exists.
    XtRealizeWidget(top);
    if (!file.empty())
        show(file, page, anchor);

    // A long, since Xlib expects format 32 data as an array of long.
    long pid = static_cast<long>(getpid());
    XChangeProperty(dpy, DefaultRootWindow(dpy), pidAtom, pidAtom, 32, PropModeReplace,
                    reinterpret_cast<unsigned char *>(&pid), 1);
    int fixesError = 0;
    // Watching starts before the present owner is asked for below; the other way round, a request
    // made in between would be missed. Without the extension only that one request is fetched.
    if (XFixesQueryExtension(dpy, &fixesEvent, &fixesError)) {
        XFixesSelectSelectionInput(dpy, DefaultRootWindow(dpy), selAtom, XFixesSetSelectionOwnerNotifyMask);
        XtSetEventDispatcher(dpy, fixesEvent + XFixesSelectionNotify, watchSelection);
    } else {
        fixesEvent = 0;
    }
    XFlush(dpy);
    // A request that was offered before we were watching.
    if (XGetSelectionOwner(dpy, selAtom) != None)
        fetchRequest(CurrentTime);

    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    XtAppAddTimeOut(app, 100, checkQuit, nullptr);
    // The program ends through exit in checkQuit or windowClosed, not by returning from here.
    XtAppMainLoop(app);
    return 0;
}
