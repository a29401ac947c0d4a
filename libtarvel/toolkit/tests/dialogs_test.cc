// Message dialogs: icon kinds, button sets, markup, answers and closes.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"

#include <Xm/Form.h>
#include <Xm/Protocols.h>
#include <string>

namespace {

// Puts up message dialogs through condit, answers them as a user would and checks the result, the
// widgets and the texts. A waiting condit returns only after its answer, so a TvtDialogAnswer
// callback set up beforehand inspects the dialog, then clicks, sends a key, closes or destroys it.
// The callbacks copy what they find into locals, which are compared once condit has returned.
// Dialogs that don't wait are reached through the global xjtConditWidget and taken down with
// del_condit.
std::vector<TvtShown> shownIn(Widget w)
{
    std::vector<TvtShown> items;
    tvtCollect(w, items);
    return items;
}

// Sends the window manager's close message to the dialog's shell.
void closeByWindowManager(Widget form)
{
    // The close protocol belongs to the shell, not to the form inside it.
    Widget shell = XtParent(form);
    Display *dpy = XtDisplay(shell);
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(shell);
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    // Format 32 makes the data travel as long items, which is how the protocol atom and the time
    // are read.
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = XInternAtom(dpy, "WM_DELETE_WINDOW", False);
    ev.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the X server delivers the event to the client that created the
    // window, here this test itself.
    XSendEvent(dpy, XtWindow(shell), False, NoEventMask, &ev);
    XFlush(dpy);
}

TEST(Condit, EveryKindAndButtonSetReturnsThePressedButton)
{
    tvtApp();
    // Sets 0 to 2 and 5 bring their own labels; set 3 takes them from a run of NUL-terminated
    // strings, with count telling how many to read. Kind 9 has no icon name of its own and gets
    // the same dialog name as kind 0.
    struct Case {
        int kind, set;
        const char *labels;
        int count, press;   // 1-based button to click
        std::vector<std::string> want;
        const char *name;
    } cases[] = {
        {0, 0, nullptr, 0, 2, {"  OK  ", "  Cancel  "}, "xjtMessageDialog"},
        {1, 2, nullptr, 0, 1, {"  OK  "}, "xjtError"},
        {2, 5, nullptr, 0, 1, {"  OK  "}, "xjtInformation"},
        {3, 1, nullptr, 0, 2, {"  Yes  ", "  No  "}, "xjtQuestion"},
        {4, 3, "Save\0Discard\0Keep editing\0", 3, 3, {"Save", "Discard", "Keep editing"}, "xjtWarning"},
        {9, 1, nullptr, 0, 1, {"  Yes  ", "  No  "}, "xjtMessageDialog"},
    };
    for (const Case &c : cases) {
        std::vector<std::string> labels;
        std::string name;
        int iconButtons = 0;
        TvtDialogAnswer answer([&](Widget d) {
            name = XtName(d);
            std::vector<Widget> buttons;
            tvtButtons(d, buttons);
            for (Widget b : buttons) {
                XmString s = nullptr;
                // Motif hands out a copy of the label string, which the caller has to free.
                XtVaGetValues(b, XmNlabelString, &s, NULL);
                // A label may consist of several segments, so they are joined before comparing.
                std::string t;
                for (auto &seg : tvtSegments(s))
                    t += seg.text;
                XmStringFree(s);
                labels.push_back(t);
            }
            std::vector<Widget> drawn;
            tvtButtons(d, drawn, "");
            iconButtons = static_cast<int>(drawn.size());
            std::string shot = "condit_kind" + std::to_string(c.kind) + "_set" + std::to_string(c.set);
            TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), shot.c_str());
            // If fewer buttons appear than expected, the index would run past the vector.
            if (c.press <= static_cast<int>(buttons.size()))
                tvtClickWidget(buttons[c.press - 1]);
        });
        int r = condit(nullptr, "Kinds", c.kind,
                       "^lA ^bbold^b, ^iitalic^i and ^ffixed^f run.^s^rRight aligned^cCentred",
                       c.labels, c.count, 1, c.set);
        EXPECT_EQ(r, c.press) << "kind " << c.kind << " set " << c.set;
        EXPECT_EQ(labels, c.want) << "kind " << c.kind;
        EXPECT_EQ(name, c.name);
        // The global must be cleared once the dialog is answered, so that nobody uses the dead
        // widget.
        EXPECT_EQ(xjtConditWidget, nullptr);
    }
}

TEST(Condit, MarkupBecomesLabelsAndSeparators)
{
    tvtApp();
    // The shell is never realized: the labels are only read back, not shown.
    Widget shell = XtVaAppCreateShell("markup", "Tarvel", topLevelShellWidgetClass,
                                      XtDisplay(xjtTopLevel), NULL);
    // Each wanted label reads as alignment letter, then [tag]text per segment. "^lfirst
    // line\n^bsecond^b^s" thus gives one left label with a plain and a bold segment, then a
    // separator. An unknown mark such as ^x stays in the text, an unclosed ^b runs to the end, and
    // the tab after "tab" becomes five spaces, up to column 8.
    struct Case {
        const char *text;
        // per shown item: kind, alignment (labels), segments as tag:text
        std::vector<std::string> want;
    } cases[] = {
        {"An error occurred while %s\n^bsaving^b:\nreason.",
         {"label c []An error occurred while %s\n[BOLD]saving[]:\nreason."}},
        {"^lfirst line\n^bsecond^b^s", {"label l []first line\n[BOLD]second", "separator"}},
        {"^bBold^b^lplain words", {"label l [BOLD]Bold[]plain words"}},
        {"one^rtwo^ctab\there", {"label c []one", "label r []two", "label c []tab     here"}},
        {"^ffixed^f and ^iitalic^i^d", {"label c [FIXED]fixed[] and [ITALIC]italic"}},
        {"caret ^x stays", {"label c []caret ^x stays"}},
        {"^bunclosed", {"label c [BOLD]unclosed"}},
        {"^sbelow", {"separator", "label c []below"}},
    };
    for (const Case &c : cases) {
        // A shell manages one child at a time, so each row gets a fresh form that is destroyed
        // before the next.
        Widget form = XtVaCreateManagedWidget("f", xmFormWidgetClass, shell, NULL);
        XjtCreateCompoundLabels(form, c.text);
        std::vector<std::string> got;
        for (const TvtShown &s : shownIn(form)) {
            if (s.kind != "label") {
                got.push_back(s.kind);
                continue;
            }
            std::string line = "label ";
            line += s.alignment == XmALIGNMENT_BEGINNING ? "l" : s.alignment == XmALIGNMENT_END ? "r" : "c";
            line += " ";
            for (auto &seg : s.segments) {
                // Other tags are shown as empty brackets, which keeps the wanted strings
                // independent of the default tag's name.
                bool own = seg.tag == "BOLD" || seg.tag == "ITALIC" || seg.tag == "FIXED";
                line += "[" + (own ? seg.tag : std::string()) + "]" + seg.text;
            }
            got.push_back(line);
        }
        EXPECT_EQ(got, c.want) << c.text;
        XtDestroyWidget(form);
    }
    XtDestroyWidget(shell);
}

TEST(Condit, EscapeDefaultsAndCancelButtons)
{
    tvtApp();
    // Return presses the default button. Escape gives button 2 in the rows with two or three
    // buttons, whatever the default, and button 1 where there is only one. A default of 5 with a
    // single button checks a number beyond the set.
    struct Case {
        int set;
        const char *labels;
        int count, defaultButton;
        const char *key;
        int want;
    } cases[] = {
        {0, nullptr, 0, 2, "Return", 2},      // default Cancel
        {0, nullptr, 0, 1, "Escape", 2},      // Cancel is the cancel button
        {1, nullptr, 0, 1, "Escape", 2},      // No
        {3, "Go\0Cancel it\0Other\0", 3, 1, "Escape", 2},
        {3, "First\0Second\0Third\0", 3, 3, "Escape", 2},
        {3, "Alone\0", 1, 5, "Escape", 1},
        {3, "Alone\0", 1, 1, "Return", 1},
    };
    for (const Case &c : cases) {
        TvtDialogAnswer answer([&](Widget d) {
            // The key goes to whatever has the focus, so the dialog must get it first.
            tvtFocus(d);
            TvtKey(XtDisplay(d), c.key);
        });
        EXPECT_EQ(condit(nullptr, "Keys", 3, "Press a key", c.labels, c.count, c.defaultButton, c.set),
                  c.want)
            << c.key << " set " << c.set;
    }
}

TEST(Condit, WindowManagerCloseAndDestroyedParent)
{
    XtAppContext app = tvtApp();
    {
        TvtDialogAnswer answer([](Widget d) { closeByWindowManager(d); });
        // A close without a button gives 0, which no button number can be, as they start at 1.
        EXPECT_EQ(condit(nullptr, "Close", 2, "Closed by the window manager", nullptr, 0, 1, 0), 0);
    }
    Widget shell = XtVaAppCreateShell("owner", "Tarvel", topLevelShellWidgetClass,
                                      XtDisplay(xjtTopLevel), XmNwidth, 100, XmNheight, 50, NULL);
    XtVaCreateManagedWidget("f", xmFormWidgetClass, shell, XmNwidth, 100, XmNheight, 50, NULL);
    XtRealizeWidget(shell);
    TvtPump(app, 100);
    {
        // The parent is destroyed while condit is still waiting, and the dialog goes with it. The
        // wait must end with -1 and leave no pointer to the dead dialog.
        TvtDialogAnswer answer([shell](Widget) { XtDestroyWidget(shell); });
        EXPECT_EQ(condit(shell, "Gone", 1, "Parent goes away", nullptr, 0, 1, 2), -1);
        EXPECT_EQ(xjtConditWidget, nullptr);
    }
    TvtPump(app, 100);
}

TEST(Condit, UnshownAndNonWaitingDialogs)
{
    XtAppContext app = tvtApp();
    // A default button of -1 makes condit return at once with -1; the negative set also leaves the
    // dialog unmanaged.
    EXPECT_EQ(condit(nullptr, "Later", 2, "Built, not shown", nullptr, 0, -1, -2), -1);
    ASSERT_NE(xjtConditWidget, nullptr);
    EXPECT_FALSE(XtIsManaged(xjtConditWidget));
    // The dialog's user data points to the int that receives the answer; it holds -1 until a
    // button is pressed.
    int *cell = nullptr;
    XtVaGetValues(xjtConditWidget, XmNuserData, &cell, NULL);
    ASSERT_NE(cell, nullptr);
    EXPECT_EQ(*cell, -1);
    EXPECT_NE(xjtConditWorkWidget, nullptr);
    del_condit();
    EXPECT_EQ(xjtConditWidget, nullptr);

    // Without a title and without waiting, xjtConditWidget is the shell itself and not a form in
    // it, so its own window is used for the picture.
    EXPECT_EQ(condit(nullptr, nullptr, 2, "^bSplash^b", nullptr, 0, -1, 2), -1);
    ASSERT_NE(xjtConditWidget, nullptr);
    EXPECT_TRUE(XtIsShell(xjtConditWidget));
    EXPECT_STREQ(XtName(xjtConditWidget), "xjtLogo");
    TvtPump(app, 200);
    TvtScreenshot(XtDisplay(xjtConditWidget), XtWindow(xjtConditWidget), "condit_splash");
    del_condit();
    EXPECT_EQ(xjtConditWidget, nullptr);

    EXPECT_EQ(condit(nullptr, "Modeless", 2, "Stays up", nullptr, 0, -1, 2), -1);
    ASSERT_NE(xjtConditWidget, nullptr);
    Widget d = xjtConditWidget;
    std::vector<Widget> buttons;
    tvtButtons(d, buttons);
    ASSERT_EQ(buttons.size(), 1u);
    TvtPump(app, 200);
    tvtClickWidget(buttons[0]);
    TvtPump(app, 200);
    // The pointer is fetched anew because the earlier one came from a dialog that del_condit has
    // removed. The click stores 1 there but leaves the dialog up, so it can still be read.
    XtVaGetValues(d, XmNuserData, &cell, NULL);
    EXPECT_EQ(*cell, 1);
    del_condit();
    TvtPump(app, 50);
}

TEST(Condit, LongTextsGoIntoAScrolledTextWithoutMarks)
{
    tvtApp();
    // The title, 20 numbered lines and the wide last one make 22 lines, more than the 15 rows the
    // text widget is expected to show.
    std::string text = "^bTitle^b";
    for (int i = 1; i <= 20; ++i)
        text += "\nline " + std::to_string(i) + " ^iof^i text";
    text += "\n" + std::string(400, 'w');   // wider than 80 % of the screen
    short rows = 0, columns = 0;
    std::string value;
    TvtDialogAnswer answer([&](Widget d) {
        for (const TvtShown &s : shownIn(d))
            if (s.kind == "text")
                value = s.text;
        std::vector<Widget> texts;
        // The text widget sits somewhere below the form, so the whole tree is searched;
        // std::function lets the lambda call itself.
        std::function<void(Widget)> find = [&](Widget w) {
            if (XmIsText(w))
                texts.push_back(w);
            if (XtIsComposite(w))
                for (Cardinal i = 0; i < reinterpret_cast<CompositeWidget>(w)->composite.num_children; ++i)
                    find(reinterpret_cast<CompositeWidget>(w)->composite.children[i]);
        };
        find(d);
        if (!texts.empty())
            XtVaGetValues(texts[0], XmNrows, &rows, XmNcolumns, &columns, NULL);
        TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), "condit_long_text");
        std::vector<Widget> buttons;
        tvtButtons(d, buttons);
        tvtClickWidget(buttons[0]);
    });
    EXPECT_EQ(condit(nullptr, "Long", 2, text.c_str(), nullptr, 0, 1, 2), 1);
    EXPECT_EQ(rows, 15);
    EXPECT_EQ(columns, 60);
    EXPECT_EQ(value.substr(0, 19), "Title\nline 1 of tex");
    EXPECT_EQ(value.find('^'), std::string::npos);
}

} // namespace
