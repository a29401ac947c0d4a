// Toolkit initialisation, event filters, main loop, read-only text looks,
// the label expose patch and the shell and widget utilities.
#include <gtest/gtest.h>

#include "core_support.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"
#include "toolkit/winstate.h"
#include "xtest_support.h"

#include <Xm/XmP.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/LabelP.h>
#include <Xm/SashP.h>
#include <Xm/Screen.h>
#include <Xm/Text.h>
#include <X11/Shell.h>

#include <cstddef>
#include <set>
#include <string>
#include <vector>

namespace {

// Returns a shell that has no window until the caller realizes it, and which the caller must
// destroy. XtVaAppCreateShell starts a new widget tree, so a climb through XtParent from its
// children ends here and does not reach env.top.
Widget makeShell(const char *name, int w, int h)
{
    CoreEnv &env = coreEnv();
    return XtVaAppCreateShell(name, "Tarvel", topLevelShellWidgetClass, env.dpy, XtNwidth, w,
                              XtNheight, h, NULL);
}

// The first checks read globals that coreEnv() has left behind. The second half calls
// XjtInitialize again with another shell, which must neither move those globals nor patch the
// classes again.
TEST(CoreInit, InitializeRunsOnceAndPatchesClasses)
{
    CoreEnv &env = coreEnv();
    EXPECT_EQ(xjtTopLevel, env.top);
    EXPECT_EQ(xjtParentWidget, env.top);
    EXPECT_EQ(xjtDisplay, env.dpy);
    EXPECT_EQ(xjtApp, env.app);
    EXPECT_FLOAT_EQ(xjtCmWidth, 28.0f);
    EXPECT_FLOAT_EQ(xjtCmHeight, 28.0f);
    EXPECT_EQ(xmLabelClassRec.core_class.expose, (XtExposeProc)XjtLabelExposeClassProc);
    // Were the saved procedure the patch itself, any chaining to it would recurse without end.
    EXPECT_NE(XjtLabelExposeClassOriginalProc, (XtExposeProc)XjtLabelExposeClassProc);
    EXPECT_NE(XjtSashRealizeClassOriginalProc, nullptr);

    // A repeated patch would find its own procedure in the label class and save that as the
    // original. The checks after the call catch this, along with a switch to the new shell.
    Widget other = makeShell("other", 10, 10);
    XjtInitialize(env.app, other);
    EXPECT_EQ(xjtTopLevel, env.top);
    EXPECT_EQ(XjtLabelExposeClassOriginalProc == (XtExposeProc)XjtLabelExposeClassProc, false);
    XtDestroyWidget(other);

    // Shadow colours for later widgets sit in the screen's database.
    XrmDatabase db = XtScreenDatabase(XtScreen(env.top));
    // XrmGetResource wants the full name and the full class with the same number of parts, here
    // three each. The type "Pixel" shows that the entry holds a converted colour, so Xt need not
    // parse a colour name. Type and value belong to the database and are not freed.
    char *type = nullptr;
    XrmValue v;
    EXPECT_TRUE(XrmGetResource(db, "tarvelTest.form.TopShadowColor", "Tarvel.XmForm.TopShadowColor", &type, &v));
    EXPECT_STREQ(type, "Pixel");

    // Motif keeps its drag and drop defaults for each screen in this XmScreen object, so the
    // cursor icons are read from it and not from a shell.
    Widget screen = XmGetXmScreen(XtScreen(env.top));
    Widget valid = nullptr, invalid = nullptr;
    XtVaGetValues(screen, XmNdefaultValidCursorIcon, &valid, XmNdefaultInvalidCursorIcon, &invalid, NULL);
    ASSERT_NE(valid, nullptr);
    ASSERT_NE(invalid, nullptr);
    EXPECT_STREQ(XtName(valid), "validDragIcon");
    EXPECT_STREQ(XtName(invalid), "invalidDragIcon");
}

// ---- filters ----------------------------------------------------------------

struct Seen {
    // Holds one letter for each call in the order of the calls, so a single comparison checks who
    // ran, how often and in which sequence.
    std::vector<std::string> calls;
};

// The closure arrives as the second argument. Both recorders can append to one Seen, which makes
// their relative order visible.
void recordA(Widget, XtPointer cd, XEvent *) { ((Seen *)cd)->calls.push_back("A"); }
void recordB(Widget, XtPointer cd, XEvent *) { ((Seen *)cd)->calls.push_back("B"); }

// With an empty event mask the server sends the event to the client that created the window,
// whatever events it has selected. XFlush only pushes the request out; the event comes back later,
// so callers must pump or sync before they look for its effect.
void sendClient(Display *dpy, Window win, long data)
{
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = win;
    ev.xclient.message_type = XInternAtom(dpy, "_XJT_TEST", False);
    // Format 32 means that the data is passed as longs, which is why the number goes into data.l.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = data;
    XSendEvent(dpy, win, False, NoEventMask, &ev);
    XFlush(dpy);
}

// Filters compare the long found at this offset in the event with the value they were registered
// with. XAnyEvent is the common start of window events, so one offset serves both ClientMessage
// and KeyPress.
const int kWindowOffset = offsetof(XAnyEvent, window);

// Covers the life of a filter: a duplicate registration, the newest-first order, removal, and
// removal through the destruction of its widget.
TEST(CoreInit, FiltersSeeMatchingEventsNewestFirstOnce)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("filters", 50, 50);
    XtRealizeWidget(shell);
    Window win = XtWindow(shell);
    Seen seen;
    XjtEventFilter *a = XjtAddEventHandler(shell, (long)win, ClientMessage, kWindowOffset, recordA, &seen);
    ASSERT_NE(a, nullptr);
    // A registration that agrees in every argument returns the existing filter. A second entry
    // would make "A" appear twice in the comparison below.
    EXPECT_EQ(XjtAddEventHandler(shell, (long)win, ClientMessage, kWindowOffset, recordA, &seen), a);
    // Only the procedure differs from the first registration, and that is enough to make a
    // separate filter.
    XjtEventFilter *b = XjtAddEventHandler(shell, (long)win, ClientMessage, kWindowOffset, recordB, &seen);
    ASSERT_NE(b, a);
    // A filter for another window's events.
    XjtAddEventHandler(shell, (long)win + 1, ClientMessage, kWindowOffset, recordA, &seen);

    // The filter for win + 1 shares recordA and seen, so a wrong match would show up as an
    // additional "A".
    sendClient(env.dpy, win, 1);
    corePump(150);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"B", "A"}));

    XjtRemoveEventHandler(shell, (long)win, ClientMessage, kWindowOffset, recordB, &seen);
    XjtRemoveEventHandler(shell, (long)win, ClientMessage, kWindowOffset, recordB, &seen); // no-op
    seen.calls.clear();
    sendClient(env.dpy, win, 2);
    corePump(150);
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"A"}));

    // Destroying the widget drops its filters; later events reach nobody.
    Widget watcher = makeShell("watcher", 10, 10);
    XtRealizeWidget(watcher);
    Seen other;
    // The widget a filter hangs on and the window it watches are independent: watcher waits for
    // events of the other shell's window. The widget decides how long the filter lives.
    XjtAddEventHandler(watcher, (long)win, ClientMessage, kWindowOffset, recordB, &other);
    XtDestroyWidget(watcher);
    corePump(50);
    seen.calls.clear();
    sendClient(env.dpy, win, 3);
    corePump(150);
    EXPECT_TRUE(other.calls.empty());
    // The filter on shell still records "A". This proves that the event arrived, so the empty list
    // in other is not due to a lost message.
    EXPECT_EQ(seen.calls, (std::vector<std::string>{"A"}));

    // Non-widgets are refused.
    EXPECT_EQ(XjtAddEventHandler(nullptr, 0, ClientMessage, 0, recordA, &seen), nullptr);
    XtDestroyWidget(shell);
    corePump(50);
}

// Keeps the window value from the registration, because removal has to pass the same arguments
// again.
struct SelfRemover {
    Widget widget;
    long window;
    int calls = 0;
};

// Takes its own entry out while the filters are being run, so the run must not depend on that
// entry once the call returns. The closure cd is part of what identifies the filter and is passed
// on unchanged.
void removeSelf(Widget w, XtPointer cd, XEvent *)
{
    SelfRemover *r = (SelfRemover *)cd;
    r->calls++;
    XjtRemoveEventHandler(w, r->window, ClientMessage, kWindowOffset, removeSelf, cd);
}

// A filter that turns the event away from its widget: Xt then finds no widget.
void swallowKey(Widget, XtPointer cd, XEvent *event)
{
    (*(int *)cd)++;
    // The caller's event is changed in place. This works only if filters run before Xt looks up
    // the widget by its window.
    event->xany.window = None;
}

// Has the signature corePumpUntil expects. XmTextGetString returns an allocated copy, which must
// be freed; an empty text counts as no value.
bool textHasValue(void *closure)
{
    char *v = XmTextGetString((Widget)closure);
    bool has = v && *v;
    XtFree(v);
    return has;
}

TEST(CoreInit, FilterMayRemoveItselfAndSwallowEvents)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("swallow", 200, 60);
    Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, shell, NULL);
    XtRealizeWidget(shell);
    ASSERT_TRUE(coreWaitViewable(shell));
    // The filter keeps a pointer to this local, so r has to outlive the registration. It does,
    // since the first call removes the filter. The count starts at its default of 0.
    SelfRemover r{shell, (long)XtWindow(shell)};
    XjtAddEventHandler(shell, r.window, ClientMessage, kWindowOffset, removeSelf, &r);
    sendClient(env.dpy, XtWindow(shell), 1);
    sendClient(env.dpy, XtWindow(shell), 2);
    corePump(150);
    // Two messages were sent but one is counted, as the second finds no filter any more.
    EXPECT_EQ(r.calls, 1);

    int swallowed = 0;
    XjtAddEventHandler(text, (long)XtWindow(text), KeyPress, kWindowOffset, swallowKey, &swallowed);
    // Pointer, Motif traversal and X focus are all directed at the text's shell, so that a
    // synthetic key would end up in the text if no filter stepped in.
    XWarpPointer(env.dpy, None, XtWindow(text), 0, 0, 0, 0, 10, 10);
    XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    // X refuses the focus for a window that is not viewable with a BadMatch error, hence the
    // earlier wait for the shell.
    XSetInputFocus(env.dpy, XtWindow(shell), RevertToParent, CurrentTime);
    corePump(100);
    TvtKey(env.dpy, "a");
    corePump(200);
    // Just a lower bound is needed here; the empty text in the next check is what shows that the
    // key was kept away.
    EXPECT_GE(swallowed, 1);
    EXPECT_FALSE(textHasValue(text));
    XjtRemoveEventHandler(text, (long)XtWindow(text), KeyPress, kWindowOffset, swallowKey, &swallowed);
    // The control step: with the filter gone a key does reach the text. Without it, a wrong focus
    // could also explain why "a" left the text empty.
    TvtKey(env.dpy, "b");
    EXPECT_TRUE(corePumpUntil(1000, textHasValue, text));
    TvtScreenshot(env.dpy, XtWindow(shell), "core_init_filter_text");
    XtDestroyWidget(shell);
    corePump(50);
}

// One counter for each role: the filter that destroys its widget, the older one on the same
// widget, and the one on another widget.
struct FilterCalls {
    int destroyer = 0;
    int older = 0;
    int other = 0;
};

// Outside event dispatch Xt completes the destruction before XtDestroyWidget returns. Neither the
// widget nor its filters may be used after that, so the counter is raised first.
void destroyOwnWidget(Widget w, XtPointer closure, XEvent *)
{
    static_cast<FilterCalls *>(closure)->destroyer++;
    XtDestroyWidget(w);
}
void countOlder(Widget, XtPointer closure, XEvent *) { static_cast<FilterCalls *>(closure)->older++; }
void countOther(Widget, XtPointer closure, XEvent *) { static_cast<FilterCalls *>(closure)->other++; }

TEST(CoreInit, FilterMayDestroyItsWidgetWithFurtherFiltersOnIt)
{
    // The newest filter destroys the widget, which takes the older filter
    // of the same event with it; the run must neither call nor follow it.
    coreEnv();
    Widget shell = makeShell("destroyer", 120, 40);
    Widget keep = makeShell("keeper", 120, 40);
    XtRealizeWidget(shell);
    XtRealizeWidget(keep);
    FilterCalls calls;
    // The id is saved because the widget is gone after the first run and can no longer be asked
    // for its window.
    long window = (long)XtWindow(shell);
    // The order of registration matters. With the newest filter first, the run meets
    // destroyOwnWidget, then the place where countOlder was, and comes to countOther last, so it
    // has to get past the removed entries.
    XjtAddEventHandler(keep, window, ClientMessage, kWindowOffset, countOther, &calls);
    XjtAddEventHandler(shell, window, ClientMessage, kWindowOffset, countOlder, &calls);
    XjtAddEventHandler(shell, window, ClientMessage, kWindowOffset, destroyOwnWidget, &calls);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = (Window)window;
    // The event is built by hand and given straight to the filters, without a trip through the
    // server. The same event can therefore be used again after its window has been destroyed.
    XjtRunEventHandler(&ev);
    EXPECT_EQ(calls.destroyer, 1);
    EXPECT_EQ(calls.older, 0) << "the older filter went with its widget";
    EXPECT_EQ(calls.other, 1) << "filters after the removed ones still run";
    // On the second run the destroyer stays at 1, while the count of the surviving filter goes
    // from 1 to 2.
    XjtRunEventHandler(&ev);
    EXPECT_EQ(calls.destroyer, 1);
    EXPECT_EQ(calls.other, 2);
    XjtRemoveEventHandler(keep, window, ClientMessage, kWindowOffset, countOther, &calls);
    XjtRunEventHandler(&ev);
    EXPECT_EQ(calls.other, 2);
    XtDestroyWidget(keep);
    corePump(50);
}

// Runs while the loop is dispatching the first message; the loop can notice the flag only after
// this handler has returned.
void stopLoop(Widget, XtPointer, XEvent *, Boolean *) { XjtAppExitFlag = True; }

TEST(CoreInit, MainLoopEndsOnExitFlagBeforeTheNextEvent)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("loop", 20, 20);
    XtRealizeWidget(shell);
    corePump(50);
    // ClientMessage has no event mask of its own. The True for nonmaskable events is what brings
    // it to the handler.
    XtAddEventHandler(shell, NoEventMask, True, stopLoop, nullptr);
    // The flag is global, and one left at True could end the loop before it handled any event.
    XjtAppExitFlag = False;
    sendClient(env.dpy, XtWindow(shell), 1);
    sendClient(env.dpy, XtWindow(shell), 2);
    // Waits until the server has processed both sends, so both messages have reached this client
    // before the loop starts. Otherwise the check on the queue could fail merely because the
    // second one was late.
    XSync(env.dpy, False);
    XjtAppMainLoop(env.app);
    EXPECT_TRUE(XjtAppExitFlag);
    EXPECT_GE(XPending(env.dpy), 1) << "the second event must still be queued";
    // Cleared again for whoever runs the loop next in this process.
    XjtAppExitFlag = False;
    XtDestroyWidget(shell);
    corePump(100);
}

// ---- sensitivity and the label patch ---------------------------------------

TEST(CoreInit, InsensitiveFormKeepsTextReadableAndRestoresIt)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("sensitivity", 260, 120);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, form, XmNtopAttachment,
                                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNvalue,
                                          "read me", NULL);
    Widget label = XtVaCreateManagedWidget("A greyed label", xmLabelWidgetClass, form, XmNtopAttachment,
                                           XmATTACH_WIDGET, XmNtopWidget, text, XmNleftAttachment,
                                           XmATTACH_FORM, NULL);
    // White is set so that the text differs from the form, which the ASSERT_NE below confirms.
    // With equal colours, the later check that the text takes the form's background would prove
    // nothing.
    Pixel white = WhitePixelOfScreen(XtScreen(shell));
    XtVaSetValues(text, XmNbackground, white, NULL);
    Pixel formBg = 0, textFg = 0, bottom = 0;
    XtVaGetValues(form, XmNbackground, &formBg, NULL);
    // Read before the switch as reference values: bottom is the foreground expected while
    // insensitive, and textFg is the one that must come back.
    XtVaGetValues(text, XmNforeground, &textFg, XmNbottomShadowColor, &bottom, NULL);
    ASSERT_NE(formBg, white);
    XtRealizeWidget(shell);
    ASSERT_TRUE(coreWaitViewable(shell));

    // The form is switched, but the effect shows on its children. XtIsSensitive also looks at
    // ancestors, so the text can stay sensitive only if the form is not made insensitive in the Xt
    // sense. The label, in contrast, really becomes insensitive.
    XjtSetSensitive(form, False);
    corePump(100);
    // Both start with the opposite of what is expected, so a value that was not read cannot pass.
    Boolean editable = True, cursorVisible = True;
    Pixel bg = 0, fg = 0;
    XtVaGetValues(text, XmNeditable, &editable, XmNcursorPositionVisible, &cursorVisible, XmNbackground,
                  &bg, XmNforeground, &fg, NULL);
    EXPECT_TRUE(XtIsSensitive(text));
    EXPECT_FALSE(editable);
    EXPECT_FALSE(cursorVisible);
    EXPECT_EQ(bg, formBg);
    EXPECT_EQ(fg, bottom);
    EXPECT_FALSE(XtIsSensitive(label));
    TvtScreenshot(env.dpy, XtWindow(shell), "core_init_insensitive_form");

    // The way back has to bring the text's own colours, white and textFg, which the form cannot
    // supply. They must have been kept since the first call.
    XjtSetSensitive(form, True);
    corePump(50);
    XtVaGetValues(text, XmNeditable, &editable, XmNcursorPositionVisible, &cursorVisible, XmNbackground,
                  &bg, XmNforeground, &fg, NULL);
    EXPECT_TRUE(editable);
    EXPECT_TRUE(cursorVisible);
    EXPECT_EQ(bg, white);
    EXPECT_EQ(fg, textFg);
    EXPECT_TRUE(XtIsSensitive(label));
    XtDestroyWidget(shell);
    corePump(50);
}

// Collects each distinct pixel value in the widget's window as the server holds it. XGetImage
// fails with BadMatch if the window is not viewable, so callers wait for that first. Parts covered
// by other windows have undefined contents. The size comes from the private core record.
std::set<unsigned long> pixelsOf(Widget w)
{
    XImage *img = XGetImage(XtDisplay(w), XtWindow(w), 0, 0, w->core.width, w->core.height, AllPlanes, ZPixmap);
    std::set<unsigned long> out;
    for (int y = 0; y < img->height; y++)
        for (int x = 0; x < img->width; x++)
            out.insert(XGetPixel(img, x, y));
    XDestroyImage(img);
    return out;
}

TEST(CoreInit, InsensitiveLabelTextIsEmbossed)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("emboss", 200, 40);
    Widget label = XtVaCreateManagedWidget("Embossed text", xmLabelWidgetClass, shell, NULL);
    XtRealizeWidget(shell);
    ASSERT_TRUE(coreWaitViewable(shell));
    // This is Xt's own call and not XjtSetSensitive, so the embossed look has to come from the
    // label's expose procedure. The pump gives the redraw time to happen.
    XtSetSensitive(label, False);
    corePump(200);
    XmLabelWidget lw = (XmLabelWidget)label;
    XGCValues top, bottom;
    // The expected colours are taken from the label's own shadow GCs, so the test does not depend
    // on a colour scheme. A label has no shadow border by default, which leaves the text as the
    // source of these pixels.
    XGetGCValues(env.dpy, lw->primitive.top_shadow_GC, GCForeground, &top);
    XGetGCValues(env.dpy, lw->primitive.bottom_shadow_GC, GCForeground, &bottom);
    std::set<unsigned long> seen = pixelsOf(label);
    EXPECT_TRUE(seen.count(top.foreground)) << "light copy missing";
    EXPECT_TRUE(seen.count(bottom.foreground)) << "dark copy missing";
    TvtScreenshot(env.dpy, XtWindow(shell), "core_init_embossed_label");
    XtDestroyWidget(shell);
    corePump(50);
}

// The Xft drawings Motif keeps for the windows of labels are dropped
// before the windows go, also when one of them was destroyed behind the
// toolkit's back: the program goes on and the labels still draw.
TEST(CoreInit, XftDrawingsAreDroppedAlsoWhenAWindowIsGone)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("drawings", 200, 80);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    Widget kept = XtVaCreateManagedWidget("Kept label", xmLabelWidgetClass, form, NULL);
    Widget gone = XtVaCreateManagedWidget("Gone label", xmLabelWidgetClass, form, XmNtopAttachment,
                                          XmATTACH_WIDGET, XmNtopWidget, kept, NULL);
    XtRealizeWidget(shell);
    ASSERT_TRUE(coreWaitViewable(shell));
    corePump(200);
    // Goes past Xt, so the widget still counts as realized and XtWindow still returns the dead id.
    XDestroyWindow(env.dpy, XtWindow(gone));
    // Makes sure the server has destroyed the window before the drawings are dropped.
    XSync(env.dpy, False);
    XjtDropXftDrawings(shell);
    XjtDropXftDrawings(shell);  // twice: nothing is left to drop
    // A width and height of 0 reach to the window's edges, and True asks for an Expose event. The
    // old pixels are wiped, so text found afterwards must have been drawn after the drop.
    XClearArea(env.dpy, XtWindow(kept), 0, 0, 0, 0, True);
    corePump(200);
    XmLabelWidget lw = (XmLabelWidget)kept;
    XGCValues text;
    XGetGCValues(env.dpy, lw->label.normal_GC, GCForeground, &text);
    EXPECT_TRUE(pixelsOf(kept).count(text.foreground)) << "the label no longer draws";
    XtDestroyWidget(shell);
    corePump(50);
}

// XtIsRealized comes first because an unrealized shell has no window to ask about. IsViewable also
// requires all ancestors to be mapped.
bool viewableShell(void *closure)
{
    Widget w = (Widget)closure;
    XWindowAttributes a;
    return XtIsRealized(w) && XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

TEST(CoreInit, ForceUpdateWaitsForADialogToAppear)
{
    Widget shell = makeShell("owner", 200, 100);
    XtRealizeWidget(shell);
    ASSERT_TRUE(coreWaitViewable(shell));
    Widget dlgShell = XmCreateDialogShell(shell, (char *)"dialogShell", nullptr, 0);
    // Created unmanaged on purpose: managing the child of a dialog shell is what pops the dialog
    // up.
    Widget form = XtVaCreateWidget("form", xmFormWidgetClass, dlgShell, XmNwidth, 120, XmNheight, 50, NULL);
    XtManageChild(form);
    ForceUpdate(form);
    // No pumping happens between the call and this check, so ForceUpdate itself must have waited
    // for the window.
    EXPECT_TRUE(viewableShell(dlgShell));
    ForceUpdate(nullptr); // harmless
    XtDestroyWidget(shell);
    corePump(50);
}

// ---- shell and widget utilities ---------------------------------------------

TEST(CoreWidgetUtil, MenuLabelTexts)
{
    // A leading star or dash goes into kind, and the character after an ampersand or underscore
    // becomes the mnemonic. In "A&&B" the first ampersand marks the second one, so one remains in
    // the label and is also the mnemonic.
    struct Case {
        const char *text, *label;
        char mnemonic, kind;
    } cases[] = {
        {"*&Wrap lines", "Wrap lines", 'W', '*'},
        {"-", "", 0, '-'},
        {"Save _As", "Save As", 'A', 0},
        {"A&&B", "A&B", '&', 0},
        {"Plain", "Plain", 0, 0},
    };
    for (const Case &c : cases) {
        // Both start at 1, so an expected 0 has to be written by the function.
        char mnemonic = 1, kind = 1;
        char *label = XjtCreateString(c.text, &mnemonic, &kind);
        EXPECT_STREQ(label, c.label) << c.text;
        EXPECT_EQ(mnemonic, c.mnemonic) << c.text;
        EXPECT_EQ(kind, c.kind) << c.text;
        XtFree(label);
    }
    // This variant drops the ampersand but keeps the star and everything after the bar.
    char *simple = XjtCreateStringSimple("*&Open|Open a file");
    EXPECT_STREQ(simple, "*Open|Open a file");
    XtFree(simple);
}

TEST(CoreWidgetUtil, AcceleratorTexts)
{
    // acc is in Xt translation syntax, with modifiers before <Key>; accText is the text shown in
    // the menu. "NONE" gives no accelerator but is still shown, while "none" gives neither.
    struct Case {
        const char *text, *acc, *accText;
    } cases[] = {
        {"Ctrl-S", "Ctrl <Key>S", "Ctrl-S"},
        {"Shift+F3", "Shift <Key>F3", "Shift+F3"},
        {"F1", "<Key>F1", "F1"},
        {"NONE", nullptr, "NONE"},
        {"none", nullptr, nullptr},
    };
    for (const Case &c : cases) {
        char *acc = XjtCreateAcc(c.text);
        char *txt = XjtCreateAccText(c.text);
        if (c.acc)
            EXPECT_STREQ(acc, c.acc) << c.text;
        else
            EXPECT_EQ(acc, nullptr) << c.text;
        if (c.accText)
            EXPECT_STREQ(txt, c.accText) << c.text;
        else
            EXPECT_EQ(txt, nullptr) << c.text;
        // XtFree ignores null, so the cases without a result need no test here.
        XtFree(acc);
        XtFree(txt);
    }
    EXPECT_EQ(XjtCreateAcc(nullptr), nullptr);
}

TEST(CoreWidgetUtil, Centimetres)
{
    coreEnv();
    Dimension px = 0, py = 0;
    // At 28 pixels per centimetre, 1.5 gives 42 and 2.0 gives 56.
    cm_pix(1.5f, 2.0f, &px, &py);
    EXPECT_EQ(px, 42);
    EXPECT_EQ(py, 56);
    // 0.99 times 28 is 27.72, where rounding would give 28. A null pointer for one direction is
    // accepted.
    cm_pix(0.99f, 0.0f, &px, nullptr);
    EXPECT_EQ(px, 27); // truncated
    EXPECT_EQ(XjtWidth(10.0f), 280);
    EXPECT_EQ(XjtHeight(0.5f), 14);
    float cx = 0, cy = 0;
    // The inverse: 42 / 28 is 1.5 and 56 / 28 is 2.
    pix_cm(42, 56, &cx, &cy);
    EXPECT_FLOAT_EQ(cx, 1.5f);
    EXPECT_FLOAT_EQ(cy, 2.0f);
}

TEST(CoreWidgetUtil, ShellLookups)
{
    CoreEnv &env = coreEnv();
    Widget shell = makeShell("lookups", 100, 100);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    // The dialog shell hangs below form, so inner has two shells above it and each lookup must
    // choose the right one. No window is needed, as only parent links are followed.
    Widget dlg = XmCreateDialogShell(form, (char *)"dlg", nullptr, 0);
    Widget inner = XtVaCreateWidget("inner", xmFormWidgetClass, dlg, NULL);
    EXPECT_EQ(XjtGetShell(form), shell);
    EXPECT_EQ(XjtGetTopLevelShell(form), shell);
    EXPECT_EQ(XjtGetWMShell(inner), dlg);
    EXPECT_EQ(XjtGetDialogShell(inner), dlg);
    EXPECT_EQ(XjtGetVendorShell(inner), dlg);
    // The search has to go past dlg, because a dialog shell is not a top-level shell.
    EXPECT_EQ(XjtGetTopLevelShell(inner), shell);
    // No application shell above: the outermost ancestor.
    EXPECT_EQ(XjtGetAppShell(inner), shell);
    EXPECT_EQ(XjtGetAppShell(env.top), env.top);
    EXPECT_EQ(XjtGetShell(nullptr), nullptr);
    XtDestroyWidget(shell);
}

TEST(CoreWidgetUtil, TransientShellIsCentredAndKeptOnScreen)
{
    Widget parent = makeShell("parent", 100, 80);
    XtVaSetValues(parent, XtNx, 0, XtNy, 0, NULL);
    XtRealizeWidget(parent);
    ASSERT_TRUE(coreWaitViewable(parent));
    Widget wide = XtVaCreatePopupShell("wide", transientShellWidgetClass, coreEnv().top, XtNwidth, 300,
                                       XtNheight, 40, NULL);
    // Centring 300 pixels over a parent of 100 gives an offset of (100 - 300) / 2 = -100. With the
    // parent at the left edge that lies off the screen, so x is held at 0.
    XjtSetTransientFor(parent, wide);
    Position x = -1, y = -1;
    Widget tf = nullptr;
    XtVaGetValues(wide, XtNx, &x, XtNy, &y, XtNtransientFor, &tf, NULL);
    EXPECT_EQ(tf, parent);
    EXPECT_EQ(x, 0);
    // The parent's real place is asked for, as a window manager may have moved it from 0. The
    // height fits, so y is plain centring: 20 below the parent's top.
    short fx = 0, fy = 0;
    XjtGetWMCoords(parent, &fx, &fy);
    EXPECT_EQ(y, fy + (80 - 40) / 2);
    XtDestroyWidget(wide);
    XtDestroyWidget(parent);
    corePump(50);
}

TEST(CoreWidgetUtil, ClassValuesReachExactClassesOnly)
{
    Widget shell = makeShell("classes", 100, 100);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, NULL);
    Widget label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, form, NULL);
    Widget text = XtVaCreateManagedWidget("text", xmTextWidgetClass, form, NULL);
    Pixel red = 0;
    XColor c, exact;
    // c receives the closest colour the screen can show together with its pixel, which is what the
    // background resource takes; exact is not used further.
    XAllocNamedColor(XtDisplay(shell), DefaultColormapOfScreen(XtScreen(shell)), "red", &c, &exact);
    red = c.pixel;
    WidgetClass classes[] = {xmLabelWidgetClass};
    Arg args[1];
    XtSetArg(args[0], XmNbackground, red);
    // The walk starts at the shell and has to find the label two levels down. Form and text are
    // passed on the way and must keep their backgrounds, since their classes are not in the list.
    XjtSetWidgetClassValues(shell, classes, 1, args, 1);
    Pixel lb = 0, tb = 0, fb = 0;
    XtVaGetValues(label, XmNbackground, &lb, NULL);
    XtVaGetValues(text, XmNbackground, &tb, NULL);
    XtVaGetValues(form, XmNbackground, &fb, NULL);
    EXPECT_EQ(lb, red);
    EXPECT_NE(tb, red);
    EXPECT_NE(fb, red);
    XtDestroyWidget(shell);
}

} // namespace
