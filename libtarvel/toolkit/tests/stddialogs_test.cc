// Standard, selection and prompt dialogs: kinds and answers, error texts,
// the toggle dialog, list pickers and prompts with hidden input.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"

#include "itemviews/PrjTree.h"
#include "base/strpkg.h"
#include "toolkit/desk.h"
#include "toolkit/help.h"
#include "toolkit/stddialogs.h"

#include <Xm/Form.h>
#include <Xm/ToggleB.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <string>
#include <vector>

namespace {

// The shown form of the desk or dialog whose shell has TITLE, or NULL.
Widget shownDialog(Widget top, const char *title) { return tvtShownDialog(top, title); }

// Runs ACTION from a timer once the dialog titled TITLE shows.
class Answer {
public:
    // Has to be built before the call that shows the dialog, because that call blocks and the
    // timer then fires from its event loop.
    Answer(const char *title, std::function<void(Widget)> action) : title_(title), action_(std::move(action)) {
        timer_ = XtAppAddTimeOut(tvtApp(), 50, tick, this);
    }
    // A pending timer holds this object's address and would otherwise fire after its end.
    ~Answer() {
        if (timer_)
            XtRemoveTimeOut(timer_);
    }
    // Stays false when the dialog never showed, which tells a missed dialog from an action that
    // ran.
    bool done = false;

private:
    static void tick(XtPointer closure, XtIntervalId *) {
        auto *self = static_cast<Answer *>(closure);
        // Xt timers fire once and their id is dead afterwards. Clearing it first keeps the
        // destructor from removing a timer that is gone.
        self->timer_ = 0;
        if (Widget form = shownDialog(xjtTopLevel, self->title_.c_str())) {
            // Handles the events still queued for the new dialog before the action reads or clicks
            // its widgets.
            TvtPump(tvtApp(), 80);
            self->done = true;
            self->action_(form);
            return;
        }
        // Looks again every 50 ms and gives up after the 100th miss, about five seconds in all.
        if (++self->ticks_ < 100)
            self->timer_ = XtAppAddTimeOut(tvtApp(), 50, tick, self);
    }
    std::string title_;
    std::function<void(Widget)> action_;
    int ticks_ = 0;
    XtIntervalId timer_ = 0;
};

// Runs each step from its own timer once the dialog titled TITLE shows,
// with an event after each for the dialog's wait.
class Steps {
public:
    // The Answer only starts the chain. Its lambda runs later from a timer, when the members
    // declared after first_ are set up too.
    Steps(const char *title, std::vector<std::function<void(Widget)>> steps)
        : steps_(std::move(steps)), first_(title, [this](Widget form) { run(form); }) {}
    ~Steps() {
        if (timer_)
            XtRemoveTimeOut(timer_);
    }

private:
    void run(Widget form) {
        form_ = form;
        // next_ moves on before the step runs. With three steps, the first comes from first_ and
        // the other two from timers 100 ms apart, each set only after the step before it has
        // returned.
        steps_[next_++](form);
        // Sent after the last step as well, so a step that closes the dialog must leave the form
        // widget in existence until it returns.
        nudgeShell();
        if (next_ < steps_.size())
            timer_ = XtAppAddTimeOut(tvtApp(), 100, tick, this);
    }
    void nudgeShell();
    static void tick(XtPointer closure, XtIntervalId *) {
        auto *self = static_cast<Steps *>(closure);
        self->timer_ = 0;
        self->run(self->form_);
    }
    std::vector<std::function<void(Widget)>> steps_;
    Answer first_;
    Widget form_ = nullptr;
    size_t next_ = 0;
    XtIntervalId timer_ = 0;
};

// T is not used by the parameters and can't be deduced, so callers write collect<int>. The plain
// function pointer type lets them pass lambdas that capture nothing.
template <class T> void collect(Widget w, std::vector<Widget> &out, bool (*is)(Widget)) {
    tvtCollectWidgets(w, out, is);
}

std::vector<Widget> texts(Widget form) {
    std::vector<Widget> out;
    collect<int>(form, out, [](Widget w) -> bool { return XmIsText(w); });
    return out;
}

// Counts only push buttons placed directly in the action area, so that others elsewhere in the
// form don't shift the numbers given to press().
std::vector<Widget> buttonsOf(Widget form) {
    std::vector<Widget> out;
    collect<int>(form, out, [](Widget w) -> bool {
        return XmIsPushButton(w) && XtParent(w) && !strcmp(XtName(XtParent(w)), "xjtActionArea");
    });
    return out;
}

// An event for the dialog's wait after a callback was called directly (the
// wait returns only after an event).
void nudge(Widget w) {
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = XtWindow(w);
    ev.xclient.message_type = XInternAtom(XtDisplay(w), "_TARVEL_TEST_NUDGE", False);
    ev.xclient.format = 32;
    // With an empty event mask the X server sends the event to the client that created the window,
    // which is this same process.
    XSendEvent(XtDisplay(w), XtWindow(w), False, NoEventMask, &ev);
    // Xlib buffers requests; without the flush the event might stay unsent while the dialog waits
    // for it.
    XFlush(XtDisplay(w));
}

void Steps::nudgeShell() { nudge(form_); }

// Returns the first tree found in the form, or null when it has none.
Widget findTree(Widget form) {
    std::vector<Widget> out;
    collect<int>(form, out, [](Widget w) -> bool { return XtIsSubclass(w, xmPrjTreeWidgetClass); });
    return out.empty() ? nullptr : out[0];
}

// NUMBER counts from 1. In the picker and prompt dialogs used here 1 is OK and 2 is Cancel. A
// failed assertion leaves only this function, not the calling action.
void press(Widget form, int number) {
    std::vector<Widget> b = buttonsOf(form);
    ASSERT_GE(static_cast<int>(b.size()), number);
    tvtClickWidget(b[number - 1]);
}

// A null title picks the default for the kind, and a given one replaces it. The kind 42 stands for
// an unknown one and falls back to "Information" with a single button.
TEST(StdDialogs, KindsTitlesAndAnswers) {
    tvtApp();
    struct {
        int kind;
        const char *title;
        int press;
        int result;
        const char *shownTitle;
    } rows[] = {
        {XJT_STD_ERROR, nullptr, 1, 1, "Error"},
        {XJT_STD_QUESTION, nullptr, 2, 0, "Question"},
        {XJT_STD_QUESTION, "Sure?", 1, 1, "Sure?"},
        {XJT_STD_WARNING, nullptr, 1, 1, "Warning"},
        {XJT_STD_MESSAGE, nullptr, 1, 1, "Message"},
        {42, nullptr, 1, 1, "Information"},
    };
    for (auto &row : rows) {
        std::string title;
        int buttons = 0;
        TvtDialogAnswer answer([&](Widget d) {
            char *t = nullptr;
            XtVaGetValues(XtParent(d), XmNtitle, &t, NULL);
            // Copied at once, because the dialog is gone by the time the title is compared.
            title = t ? t : "";
            std::vector<Widget> b;
            tvtButtons(d, b);
            buttons = static_cast<int>(b.size());
            tvtClickWidget(b[row.press - 1]);
        });
        EXPECT_EQ(XjtShowStdDialog(xjtTopLevel, row.title, "Text", row.kind), row.result) << row.kind;
        EXPECT_EQ(title, row.shownTitle);
        EXPECT_EQ(buttons, row.kind == XJT_STD_QUESTION ? 2 : 1);
    }
    const char *title = "given";
    int set = 0;
    // The title passed in stays as it is; only a missing one would need the default.
    EXPECT_EQ(GetXjtDialogType(XJT_STD_QUESTION, &set, &title), XJT_CONDIT_QUESTION);
    EXPECT_EQ(set, 1);
    EXPECT_STREQ(title, "given");
}

TEST(StdDialogs, ErrorTextsAndPrintfLimit) {
    tvtApp();
    errno = 0;
    // With errno 0 there is nothing to report and the call returns 0. No answer is prepared here,
    // so a dialog would be left waiting.
    EXPECT_EQ(XjtShowErrStrDialog(xjtTopLevel, nullptr, "opening", "/x", XJT_STD_ERROR), 0);
    const char *path = "/nonexistent/dir/file.c";
    ASSERT_LT(open(path, O_RDONLY), 0);
    // Later calls may change errno, so the value is kept for comparing both the return value and
    // the text.
    int saved = errno;
    std::string shown = tvtDialogDuring([&] {
        EXPECT_EQ(XjtShowErrStrDialog(xjtTopLevel, nullptr, "opening", path, XJT_STD_ERROR), saved);
    });
    EXPECT_EQ(shown, std::string("An error occurred while opening\n") + path + ":\n" + strerror(saved) + ".");
    std::vector<TvtShown> items;
    TvtDialogAnswer bold([&](Widget d) {
        tvtCollect(d, items);
        std::vector<Widget> b;
        tvtButtons(d, b);
        tvtClickWidget(b[0]);
    });
    // Set by hand just before the call, since building the answer above may have changed errno.
    errno = ENOENT;
    XjtShowErrStrDialog(xjtTopLevel, nullptr, "opening", path, XJT_STD_ERROR);
    bool pathBold = false;
    for (auto &i : items)
        for (auto &s : i.segments)
            if (s.text.find(path) != std::string::npos && s.tag == "BOLD")
                pathBold = true;
    EXPECT_TRUE(pathBold);

    std::string longText(2000, 'x');
    shown = tvtDialogDuring([&] { XjtShowPrintfDialog(xjtTopLevel, nullptr, XJT_STD_MESSAGE, "%s", longText.c_str()); });
    size_t xs = 0;
    for (char c : shown)
        xs += c == 'x';
    // Of the 2000 characters 1023 arrive, so longer texts are cut. Counting only the x's keeps
    // line breaks or other text from mattering.
    EXPECT_EQ(xs, 1023u);
}

TEST(StdDialogs, ToggleDialogReportsTheToggleAndRefusesReentry) {
    tvtApp();
    Boolean set = False;
    // Starts at a value the call doesn't return here, so that the 0 checked below must come from
    // the refused inner dialog.
    int inner = -5;
    std::string label;
    TvtDialogAnswer answer([&](Widget d) {
        std::vector<Widget> toggles;
        collect<int>(d, toggles, [](Widget w) -> bool { return XmIsToggleButton(w); });
        ASSERT_EQ(toggles.size(), 1u);
        XmString s = nullptr;
        XtVaGetValues(toggles[0], XmNlabelString, &s, NULL);
        char *t = nullptr;
        XmStringGetLtoR(s, (String)XmFONTLIST_DEFAULT_TAG, &t);
        label = t ? t : "";
        XtFree(t);
        // Motif hands out a copy of a label string on XtVaGetValues, which the caller has to free.
        XmStringFree(s);
        // A second toggle dialog while this one waits returns 0 at once.
        Boolean other = False;
        inner = XjtShowDialogWithToggleExt(xjtTopLevel, nullptr, "again", nullptr, nullptr, 0, 1, &other, 2);
        // The toggle is clicked before the button, because the button ends the dialog and its
        // state is reported at that point.
        tvtClickWidget(toggles[0]);
        TvtPump(tvtApp(), 50);
        std::vector<Widget> b;
        tvtButtons(d, b);
        ASSERT_EQ(b.size(), 3u);
        tvtClickWidget(b[2]);
    });
    // The button labels are one string with a NUL after each, and 3 is their number. The result is
    // the number of the pressed button from 1, so "Keep" gives 3. The null toggle text brings the
    // default label checked below.
    int r = XjtShowDialogWithToggleExt(xjtTopLevel, "Saving", "Save the file?", nullptr, "Save\0Discard\0Keep\0", 3, 1,
                                       &set, XJT_STD_QUESTION);
    EXPECT_EQ(r, 3);
    EXPECT_EQ(inner, 0);
    EXPECT_TRUE(set);
    EXPECT_EQ(label, "Disable this message for next time");
    // The simple form: Yes is True.
    TvtDialogAnswer yes([&](Widget d) {
        std::vector<Widget> b;
        tvtButtons(d, b);
        tvtClickWidget(b[0]);
    });
    EXPECT_TRUE(XjtShowDialogWithToggle(xjtTopLevel, nullptr, "Go on?", "Ask again", &set, XJT_STD_QUESTION));
    // The toggle isn't touched this time: set went in as true from the first dialog and comes back
    // the same.
    EXPECT_TRUE(set);
}

TEST(StdDialogs, ToggleDialogWithALineWiderThanTheScreenStaysOnIt) {
    tvtApp();
    // One line of long paths, as a notice about a rewritten makefile gives.
    std::string path = "/a/rather/long/directory/name/for/a/project/kept/deep/down/in/a/build/tree/app.mak";
    std::string text = "The makefile ^b'" + path + "'^b is rewritten; the original was kept as ^b'" + path + ".orig'^b.";
    // These start values fail the checks below, so the test can't pass if the answer never ran.
    Dimension width = 0, height = 0;
    Position x = -1, y = -1;
    TvtDialogAnswer answer([&](Widget d) {
        // Gives the shell time to reach its final size and place before they are read.
        TvtPump(tvtApp(), 200);
        Widget shell = XtParent(d);
        XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, XmNx, &x, XmNy, &y, NULL);
        TvtScreenshot(XtDisplay(d), XtWindow(shell), "stddialogs_toggle_long_line");
        std::vector<Widget> b;
        tvtButtons(d, b);
        tvtClickWidget(b[0]);
    });
    Boolean off = False;
    XjtShowDialogWithToggleExt(xjtTopLevel, "Question", text.c_str(), nullptr, nullptr, 0, 1, &off,
                               XJT_STD_INFORMATION);
    Screen *screen = XtScreen(xjtTopLevel);
    EXPECT_GT(width, 0);
    // Dimension is unsigned and only 16 bits wide; as an int it compares with the screen's size
    // without a sign mismatch.
    EXPECT_LE(int(width), WidthOfScreen(screen));
    EXPECT_GT(height, 0);
    EXPECT_LE(int(height), HeightOfScreen(screen));
    EXPECT_GE(x, 0);
    EXPECT_GE(y, 0);
    EXPECT_LE(y + int(height), HeightOfScreen(screen));
}

TEST(StdDialogs, ItemPickerReturnsTheChosenIndex) {
    tvtApp();
    char a[] = "delta", b[] = "alpha", c[] = "charlie", d[] = "bravo";
    char *items[] = {a, b, c, d};
    // A double click (default action) on the third string of the list.
    Answer pick("Pick one", [&](Widget form) {
        Widget tree = findTree(form);
        ASSERT_NE(tree, nullptr);
        // The client data of an item is its number in the given array, counted from 1, so 3 is
        // "charlie".
        t_node *n = XmPrjTreeFindItemByClientData(tree, (XtPointer)3);
        ASSERT_NE(n, nullptr);
        XmPrjTreeSetItem(tree, n, False);
        XmPrjTreeCallbackStruct cbs{};
        cbs.reason = 27;
        cbs.item = n;
        // Runs the callbacks directly without any X event, which is why the nudge has to follow.
        XtCallCallbacks(tree, XmNdefaultActionCallback, &cbs);
        TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "stddialogs_select_item");
        nudge(form);
    });
    EXPECT_EQ(XjtSelectItemDialog(xjtTopLevel, "Pick one", "Names", items, 4, True), 3);
    EXPECT_TRUE(pick.done);
    // Sorted: the first shown item is current; OK takes it; Cancel gives 0.
    Answer ok("Pick two", [&](Widget form) { press(form, 1); });
    // Shows that the result counts in the given order and not in the shown one: sorted, "alpha"
    // comes first, but it is the second string given, so OK returns 2.
    EXPECT_EQ(XjtSelectItemDialog(xjtTopLevel, "Pick two", "Names", items, 4, True), 2);
    Answer cancel("Pick three", [&](Widget form) { press(form, 2); });
    // Since the numbers start at 1, 0 is free to mean Cancel.
    EXPECT_EQ(XjtSelectItemDialog(xjtTopLevel, "Pick three", "Names", items, 4, False), 0);
}

TEST(StdDialogs, ListPickerSelectsAllNoneAndReturnsTheChosen) {
    tvtApp();
    char a[] = "main.c", b[] = "util.c", c[] = "io.c";
    char *given[] = {a, b, c};
    // items is both input and output: OK points it to a new array, Cancel leaves it on given.
    char **items = given;
    int count = 3;
    std::vector<std::string> titles;
    Widget tree = nullptr;
    // Reads the column's title as it is at this moment; the list is compared in one go at the end.
    auto title = [&] {
        XmPrjTreeColumnRec *col = FindColumn(tree, 1);
        char *t = nullptr;
        XmStringGetLtoR(col->titleString, (String)XmFONTLIST_DEFAULT_TAG, &t);
        titles.push_back(t ? t : "");
        XtFree(t);
    };
    // Calls the column button's callback as a click on it would, without needing its place on the
    // screen.
    auto button = [&] {
        XmPrjTreeColumnRec *col = FindColumn(tree, 1);
        col->buttonCallback->proc(tree, col->buttonCallback->userData, nullptr);
    };
    XjtIcon *checkShown = nullptr;
    // Each step runs in its own wait of the dialog, so that the title can
    // follow the count in between.
    Steps pick("Files", {
        [&](Widget form) {
            tree = findTree(form);
            ASSERT_NE(tree, nullptr);
            title();
            ASSERT_NE(FindColumn(tree, 1)->buttonCallback, nullptr);
            // The icon shown with everything selected. It has to change when all are off and come
            // back when all are on.
            checkShown = FindColumn(tree, 1)->buttonIcon;
            button(); // everything off
            EXPECT_EQ(XmPrjTreeGetSelectedItemCount(tree), 0u);
            EXPECT_NE(FindColumn(tree, 1)->buttonIcon, checkShown);
        },
        [&](Widget) {
            title();
            button(); // everything on again
            EXPECT_EQ(XmPrjTreeGetSelectedItemCount(tree), 3u);
            EXPECT_EQ(FindColumn(tree, 1)->buttonIcon, checkShown);
            // Here the client data is the string pointer itself, not a number as in the item
            // picker.
            XmPrjTreeDeselectItem(tree, XmPrjTreeFindItemByClientData(tree, b));
        },
        [&](Widget form) {
            title();
            TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "stddialogs_select_list");
            press(form, 1);
        },
    });
    // All three files start out selected and util.c is taken out in the second step, so count
    // falls from 3 to 2 and the rest comes back sorted.
    EXPECT_TRUE(XjtSelectListDialog(xjtTopLevel, "Files", "File", &items, &count, 1));
    ASSERT_EQ(count, 2);
    EXPECT_STREQ(items[0], "io.c"); // sorted
    EXPECT_STREQ(items[1], "main.c");
    // Frees the returned array itself, not the strings in it.
    XtFree(reinterpret_cast<char *>(items));
    // Each title is read at the start of a step and so shows what the step before it did: 3 at
    // first, 0 after the button, 2 after all were selected again and one was dropped.
    EXPECT_EQ(titles, (std::vector<std::string>{"File (3 selected)", "File (0 selected)", "File (2 selected)"}));
    items = given;
    count = 3;
    Answer cancel("Files", [&](Widget form) { press(form, 2); });
    EXPECT_FALSE(XjtSelectListDialog(xjtTopLevel, "Files", "File", &items, &count, 1));
    EXPECT_EQ(items, given);
    EXPECT_EQ(count, 3);
}

TEST(StdDialogs, PromptsReadTheirFieldsBack) {
    tvtApp();
    // Each buffer is one byte longer than the limit passed with it, for the closing NUL: 21 bytes
    // for 20 characters.
    char one[21] = "old", two[41] = "", three[101] = "";
    Answer a("Name", [&](Widget form) {
        std::vector<Widget> t = texts(form);
        ASSERT_EQ(t.size(), 1u);
        char *v = XmTextGetString(t[0]);
        EXPECT_STREQ(v, "old");
        XtFree(v);
        XmTextSetString(t[0], (char *)"new name");
        press(form, 1);
    });
    EXPECT_TRUE(inputa(xjtTopLevel, "Name", "Enter:", one, 20));
    EXPECT_STREQ(one, "new name");

    Boolean box = False;
    Answer d("Tag", [&](Widget form) {
        XmTextSetString(texts(form)[0], (char *)"v1");
        std::vector<Widget> toggles;
        collect<int>(form, toggles, [](Widget w) -> bool { return XmIsToggleButton(w); });
        ASSERT_EQ(toggles.size(), 1u);
        // The last argument keeps the toggle's callbacks from running, so the dialog has to read
        // the state from the widget when OK is pressed.
        XmToggleButtonSetState(toggles[0], True, False);
        press(form, 1);
    });
    EXPECT_TRUE(inputd(xjtTopLevel, "Tag", "Tag:", two, 40, "Force", &box));
    EXPECT_STREQ(two, "v1");
    EXPECT_TRUE(box);

    Answer e("Commit", [&](Widget form) {
        std::vector<Widget> t = texts(form);
        // The fields come in the order of the call: author, tag, message. The first buffer still
        // holds "new name" and has to be overwritten.
        ASSERT_EQ(t.size(), 3u);
        XmTextSetString(t[0], (char *)"a");
        XmTextSetString(t[1], (char *)"b");
        XmTextSetString(t[2], (char *)"line 1\nline 2");
        TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "stddialogs_inpute");
        press(form, 1);
    });
    EXPECT_TRUE(inpute(xjtTopLevel, "Commit", "Author:", one, 20, "Tag:", two, 40, "Message:", three, 100, 30, 4));
    EXPECT_STREQ(one, "a");
    EXPECT_STREQ(two, "b");
    EXPECT_STREQ(three, "line 1\nline 2");

    Answer cancel("Text", [&](Widget form) {
        XmTextSetString(texts(form)[0], (char *)"changed");
        press(form, 2);
    });
    EXPECT_FALSE(inputb(xjtTopLevel, "Text", "Text:", three, 100, 30, 5));
    // Cancel leaves the caller's buffer alone, although the field was changed.
    EXPECT_STREQ(three, "line 1\nline 2");
}

TEST(StdDialogs, HiddenInputShowsStarsAndRefusesPastes) {
    tvtApp();
    std::string shown;
    Answer pw("Password", [&](Widget form) {
        Widget text = texts(form)[0];
        tvtFocus(form);
        // Keys go to the widget with the focus, so the form gets it first and then the text field
        // within it.
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
        TvtPump(tvtApp(), 50);
        for (const char *k : {"s", "e", "c", "r"})
            TvtKey(XtDisplay(form), k);
        TvtPump(tvtApp(), 80);
        // Two characters inserted at once are refused as a paste, while single keys are taken.
        // Otherwise there would be more than four stars and "xy" in the result.
        XmTextInsert(text, XmTextGetLastPosition(text), (char *)"xy"); // a paste
        char *v = XmTextGetString(text);
        shown = v;
        XtFree(v);
        TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "stddialogs_hidden");
        char *page = nullptr, *anchor = nullptr, *file = nullptr;
        XjtGetHelpData(form, &file, &page, &anchor);
        EXPECT_STREQ(page, "Interface");
        EXPECT_STREQ(anchor, "Prompt");
        press(form, 1);
    });
    char *got = XjtGetUserText(1001, xjtTopLevel, nullptr, "Password:", "Password");
    ASSERT_NE(got, nullptr);
    EXPECT_STREQ(got, "secr");
    // The field itself holds only stars; the typed text is kept apart from it and returned by the
    // call.
    EXPECT_EQ(shown, "****");
    XtFree(got);
    // An unknown kind returns null without a dialog, so no answer is prepared for it.
    EXPECT_EQ(XjtGetUserText(7, xjtTopLevel, nullptr, "x", "y"), nullptr);
    // A title with its own help reference keeps it; Cancel gives NULL.
    Answer own("Own", [&](Widget form) {
        char *page = nullptr, *anchor = nullptr, *file = nullptr;
        XjtGetHelpData(form, &file, &page, &anchor);
        EXPECT_STREQ(page, "Mine");
        press(form, 2);
    });
    // The part before the bar is the title, which is why the Answer looks for "Own". "Mine" after
    // it replaces the default help page.
    EXPECT_EQ(XjtGetUserText(1, xjtTopLevel, "x", "Label:", "Own|Mine#Here"), nullptr);
}

TEST(StdDialogs, TextVerifyFlagsAndConcat) {
    // Each row checks one flag with one typed character. Flag 2 takes the digit 7 but not a
    // letter, 4 takes a period but not a comma, and 8 takes F but not g. The stored column shows
    // that the character itself is not altered.
    struct {
        long flags;
        char typed;
        bool doit;
        char stored;
    } rows[] = {
        {2, '7', true, '7'},   {2, 'a', false, 'a'},  {4, '.', true, '.'},   {4, ',', false, ','},
        {8, 'F', true, 'F'},   {8, 'g', false, 'g'},  {0x20, ' ', true, ' '}, {0x10, '*', true, '*'},
    };
    for (auto &row : rows) {
        char text[2] = {row.typed, 0};
        XmTextBlockRec block{text, 1, XmFMT_8_BIT};
        XmTextVerifyCallbackStruct cbs{};
        cbs.reason = XmCR_MODIFYING_TEXT_VALUE;
        // Motif hands over doit as True, and a verify callback clears it to refuse the change.
        cbs.doit = True;
        cbs.text = &block;
        XjtTextVerifyCallback(nullptr, (XtPointer)row.flags, &cbs);
        EXPECT_EQ(cbs.doit != 0, row.doit) << row.flags << " " << row.typed;
        EXPECT_EQ(text[0], row.stored) << row.flags << " " << row.typed;
    }
    char *s = concat(nullptr, "abc");
    EXPECT_STREQ(s, "abc");
    // With nothing to add, the same pointer comes back, so s must not be freed separately.
    EXPECT_EQ(concat(s, nullptr), s);
    // The result takes the place of the first argument, so s is reassigned and only the last
    // pointer is freed.
    s = concat(s, "def");
    EXPECT_STREQ(s, "abcdef");
    XtFree(s);
    // botch ends the process. The death test runs it in a child and matches the message against
    // what the child wrote to stderr.
    EXPECT_DEATH(botch("broken"), "Abort: broken");
}

} // namespace
