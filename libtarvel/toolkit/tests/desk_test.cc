// Desks and desk items: layout in centimetres, every item kind filled,
// changed by synthesised input and read back; buttons, help and twins.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "toolkit/desk.h"
#include "toolkit/help.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/List.h>
#include <Xm/ToggleB.h>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <string>

namespace {

// Calls tvtApp for the set-up and ignores its result; xjtTopLevel is read only after that.
Widget tvtParent()
{
    tvtApp();
    return xjtTopLevel;
}

// One UseDesk round that returns also when no X event comes.
void useDesk(XjtDesk *desk, int *code)
{
    TvtProcessAwake(tvtApp(), XtDisplay(xjtTopLevel), [&] { UseDesk(desk, code); });
}

// Runs UseDesk until it reports something other than 0 (or MS pass).
int waitForButton(XjtDesk *desk, int ms = 5000)
{
    // MS is an idle time rather than a strict limit: 5000 gives 1000 rounds, and each one either
    // sleeps 5 ms or runs UseDesk once. A result of 0 means that no button was reported in time;
    // -1 for an invalid desk also ends the loop.
    int code = 0;
    for (int i = 0; i < ms / 5 && code == 0; ++i) {
        if (!XtAppPending(tvtApp())) {
            usleep(5000);
            continue;
        }
        useDesk(desk, &code);
    }
    return code;
}

// Processes events but throws away the codes that UseDesk reports. An action button pressed before
// or during this call is therefore lost to a later waitForButton, so tests that want the code must
// click with TvtClick and not with click or clickAt.
void pumpDesk(XjtDesk *desk, int ms)
{
    for (int i = 0; i < ms / 5; ++i) {
        if (XtAppPending(tvtApp())) {
            int code = 0;
            useDesk(desk, &code);
        } else {
            usleep(5000);
        }
    }
}

// Pumps the desk until DONE holds, or MS have passed.
template <typename Done> void pumpDeskUntil(XjtDesk *desk, Done done, int ms = 5000)
{
    // DONE is tested before each slice of 20 ms, so nothing is pumped if it already holds.
    for (int waited = 0; waited < ms && !done(); waited += 20)
        pumpDesk(desk, 20);
}

void clickAt(XjtDesk *desk, Widget w, int x, int y)
{
    TvtClick(XtDisplay(w), XtWindow(w), x, y);
    pumpDesk(desk, 150);
}

// Clicks the middle of a widget through its own window. Gadgets have no window, so for them the
// caller works out a place in the parent and uses clickAt.
void click(XjtDesk *desk, Widget w)
{
    Dimension wd = 0, ht = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, NULL);
    clickAt(desk, w, wd / 2, ht / 2);
}

// The widget only supplies the display; the keys go to whatever has the keyboard. Callers click
// the field or post the menu first.
void typeKeys(XjtDesk *desk, Widget w, const std::vector<const char *> &keys)
{
    for (const char *k : keys)
        TvtKey(XtDisplay(w), k);
    pumpDesk(desk, 150);
}

// The position is relative to the parent widget, so it can be compared only between widgets with
// the same parent.
Position leftOf(Widget w)
{
    Position p = 0;
    XtVaGetValues(w, XmNx, &p, NULL);
    return p;
}
Position topOf(Widget w)
{
    Position p = 0;
    XtVaGetValues(w, XmNy, &p, NULL);
    return p;
}

TEST(Desk, EveryItemKindFilledChangedAndReadBack)
{
    Widget parent = tvtParent();
    XjtDesk *desk = nullptr;
    // The text before the bar is the title; the part after it is the help page and anchor. The
    // call returns the address of the handle it was given.
    ASSERT_EQ(CreateDesk(parent, 5, 5, "All items|Items#All", &desk), &desk);
    ASSERT_NE(desk, nullptr);

    XjtDeskItem *label, *button, *hsep, *vsep, *list, *radio, *option, *check1, *check2;
    XjtDeskItem *name, *number, *real, *readOnly, *display, *notes;
    SetLabel(desk, 0.5, 0.2, "Every kind of item", &label);
    SetButton(desk, 6.0, 0.2, "Press me", &button);
    SetSeparator(desk, 0, 1.0, 100, 3, &hsep);
    SetSeparator(desk, 13.5, 1.2, -2, 1, &vsep);
    // Ten names, four visible rows and an initial position of 40. That lies past the end, and the
    // test later reads back 10, the last item.
    SetScrolledList(desk, 0.5, 1.3, "Files:", "a.c\0b.c\0c.c\0d.c\0e.c\0f.c\0g.c\0h.c\0i.c\0j.c\0", 10, 4, 40, &list);
    // The negative count still means three choices, and also asks for a box that stretches to the
    // right edge; the layout checks below rely on it.
    SetRadioBox(desk, 4.5, 1.3, "Mode", "Debug\0Release\0Profile\0", -3, 1, &radio);
    SetOptionMenu(desk, 0.5, 5.2, "Compiler:", nullptr, "gcc\0clang\0icc\0", 3, 2, &option);
    int one[1] = {0};
    // A group of one toggle gets neither frame nor title, so the title text is not shown; the
    // group of two further down gets both.
    SetCheckBox(desk, 12.0, 8.6, "unused", "Verbose\0", 1, one, &check1);
    int two[2] = {1, 0};
    SetCheckBox(desk, 9.5, 5.0, "Options", "Warnings\0Optimise\0", 2, two, &check2);
    char nameBuf[256] = "main.c";
    // The label width of -1 puts the label above the text, and -35 columns mean at least 35,
    // stretched to the right edge.
    SetEditField(desk, 0.5, 6.2, "Name:", -1, nameBuf, 0, 255, -35, &name);
    int count = 42;
    SetEditField(desk, 0.5, 7.6, "Count:", 0, &count, 1, 10, 6, &number);
    float ratio = 1.5f;
    SetEditField(desk, 5.0, 7.6, "Ratio:", 1.5, &ratio, 2, 12, 10, &real);
    char fixed[32] = "read only";
    // Zero columns make the field read-only: the checks below expect it to be neither editable nor
    // reachable by keyboard.
    SetEditField(desk, 0.5, 8.6, "Fixed:", 0, fixed, 0, 31, 0, &readOnly);
    char blank[8] = "  ";
    // The negative kind marks a field that is only displayed, so GetEditField must leave the
    // caller's buffer alone.
    SetEditField(desk, 0.5, 9.4, "Shown:", 0, blank, -4, 7, 10, &display);
    char text[512] = "line one\nline two";
    SetEditMultiField(desk, 0.5, 10.3, "Notes:", -1, text, 0, 511, 3, 30, &notes);
    for (XjtDeskItem *it : {label, button, hsep, vsep, list, radio, option, check1, check2, name, number, real,
                            readOnly, display, notes})
        ASSERT_NE(it, nullptr);

    Widget dialog = OpenDesk(desk);
    ASSERT_EQ(dialog, desk->dialog);
    pumpDesk(desk, 300);
    TvtScreenshot(XtDisplay(dialog), XtWindow(XtParent(dialog)), "desk_all_items");

    // Layout: centimetres at 28 pixels, items raise the extents.
    EXPECT_EQ(leftOf(label->widget), 14);
    EXPECT_EQ(topOf(label->widget), 5);
    // The length of -2 makes the separator vertical and 2 cm long, so 56 pixels. GetDeskItemSize
    // converts that back to 2.0 below.
    EXPECT_EQ(tvtHeight(vsep->widget), 56);
    // Left margin, width and the same margin again fill the work area: the item spans it
    // symmetrically.
    EXPECT_EQ(leftOf(hsep->widget) + tvtWidth(hsep->widget) + leftOf(hsep->widget), tvtWidth(desk->work));
    EXPECT_EQ(leftOf(radio->widget) + tvtWidth(radio->widget) + leftOf(radio->widget), tvtWidth(desk->work));
    EXPECT_GE(desk->extentY, topOf(notes->widget) + notes->height);
    EXPECT_GE(tvtWidth(XtParent(desk->work)), desk->extentX);
    auto *nameRec = reinterpret_cast<XjtDeskEditField *>(name);
    EXPECT_GT(topOf(nameRec->text), topOf(nameRec->label));     // label above the text
    short cols = 0;
    XtVaGetValues(nameRec->text, XmNcolumns, &cols, NULL);
    EXPECT_GE(cols, 35);
    EXPECT_EQ(leftOf(name->widget) + tvtWidth(name->widget) + leftOf(name->widget), tvtWidth(desk->work));
    Boolean traversal = True, editable = True;
    XtVaGetValues(reinterpret_cast<XjtDeskEditField *>(readOnly)->text, XmNtraversalOn, &traversal,
                  XmNeditable, &editable, NULL);
    EXPECT_FALSE(traversal);
    EXPECT_FALSE(editable);
    Widget shown = reinterpret_cast<XjtDeskEditField *>(display)->text;
    // The value is only blanks, yet the field must keep a usable height.
    EXPECT_GT(tvtHeight(shown), 10);
    EXPECT_EQ(check1->widget, XtParent(reinterpret_cast<XjtDeskToggles *>(check1)->toggles[0]));
    EXPECT_EQ(reinterpret_cast<XjtDeskToggles *>(check1)->title, nullptr);
    EXPECT_NE(reinterpret_cast<XjtDeskToggles *>(check2)->title, nullptr);
    EXPECT_TRUE(XmIsFrame(check2->widget));
    float wcm = 0, hcm = 0;
    GetDeskItemSize(vsep, &wcm, &hcm);
    EXPECT_FLOAT_EQ(hcm, 2.0f);

    // Initial values.
    int pos = 0, choice = 0, states[2] = {0, 0};
    GetScrolledList(list, &pos);
    // The requested 40 was brought down to the number of items.
    EXPECT_EQ(pos, 10);
    GetRadioBox(radio, &choice);
    EXPECT_EQ(choice, 1);
    GetOptionMenu(option, &choice);
    EXPECT_EQ(choice, 2);
    char *t = XmTextGetString(reinterpret_cast<XjtDeskEditField *>(number)->text);
    EXPECT_STREQ(t, "42");
    XtFree(t);
    t = XmTextGetString(reinterpret_cast<XjtDeskEditField *>(real)->text);
    EXPECT_STREQ(t, "1.500000");
    XtFree(t);

    // Synthesised input.
    click(desk, button->widget);
    auto *lrec = reinterpret_cast<XjtDeskList *>(list);
    // The list opened with its last item selected and shows only four rows. Scrolling back to the
    // top is what makes the click at y = 28 land on the second item.
    XmListSetPos(lrec->list, 1);
    pumpDesk(desk, 100);
    clickAt(desk, lrec->list, 10, 28);   // second row
    click(desk, reinterpret_cast<XjtDeskToggles *>(radio)->toggles[2]);
    click(desk, reinterpret_cast<XjtDeskToggles *>(check2)->toggles[1]);
    click(desk, reinterpret_cast<XjtDeskToggles *>(check1)->toggles[0]);
    Widget numberText = reinterpret_cast<XjtDeskEditField *>(number)->text;
    clickAt(desk, numberText, tvtWidth(numberText) - 4, tvtHeight(numberText) / 2);
    // End puts the cursor behind "42" wherever the click left it; two BackSpaces clear the field
    // and the digits make 17. The name field works alike, where one BackSpace turns main.c into
    // main.h.
    typeKeys(desk, numberText, {"End", "BackSpace", "BackSpace", "1", "7"});
    Widget nameText = nameRec->text;
    clickAt(desk, nameText, tvtWidth(nameText) - 4, tvtHeight(nameText) / 2);
    typeKeys(desk, nameText, {"End", "BackSpace", "h"});
    auto *orec = reinterpret_cast<XjtDeskOptionMenu *>(option);
    // From "clang" to "icc" in the posted pulldown. Keys that came before
    // the menu had the keyboard (a loaded machine) are typed again.
    auto posted = [&] { return tvtViewable(XtParent(orec->pane)) != 0; };
    int picked = 0;
    // Tries up to three times until the third choice is read back. A menu that is still posted at
    // the end of a round is closed with Escape, so that the next click opens it afresh.
    for (int attempt = 0; attempt < 3 && picked != 3; attempt++) {
        // The option button is a gadget: click its place in the menu.
        Widget g = XmOptionButtonGadget(option->widget);
        clickAt(desk, option->widget, leftOf(g) + tvtWidth(g) / 2, topOf(g) + tvtHeight(g) / 2);
        pumpDeskUntil(desk, posted);
        EXPECT_TRUE(posted()); // the pulldown is posted
        typeKeys(desk, orec->pane, {"Down", "Return"});
        // The comma expression refreshes picked on each poll before it is compared. The menu must
        // also be gone, as it would swallow later input.
        pumpDeskUntil(desk, [&] { return GetOptionMenu(option, &picked), picked == 3 && !posted(); });
        if (posted()) {
            TvtKey(XtDisplay(orec->pane), "Escape");
            pumpDeskUntil(desk, [&] { return !posted(); });
        }
    }
    TvtScreenshot(XtDisplay(dialog), XtWindow(XtParent(dialog)), "desk_all_items_changed");

    WidgetList actions = nullptr;
    ASSERT_EQ(XjtGetActionButtons(desk->pane, &actions), 3);
    // Uses TvtClick directly, because click would pump the desk and discard the code that
    // waitForButton has to see.
    TvtClick(XtDisplay(dialog), XtWindow(actions[0]), tvtWidth(actions[0]) / 2, tvtHeight(actions[0]) / 2);
    EXPECT_EQ(waitForButton(desk), 1);
    EXPECT_EQ(desk->pressed, 0);   // UseDesk has taken and cleared it

    int pressed = 0;
    // The press made with click earlier is stored in the item, not reported as a code by UseDesk.
    // Reading it also clears it, so the second call gives 0.
    GetButton(button, &pressed);
    EXPECT_EQ(pressed, 1);
    GetButton(button, &pressed);
    EXPECT_EQ(pressed, 0);
    GetScrolledList(list, &pos);
    EXPECT_EQ(pos, 2);
    GetRadioBox(radio, &choice);
    // Choices count from 1, so toggles[2] reads as 3.
    EXPECT_EQ(choice, 3);
    GetCheckBox(check2, states);
    // The group began as 1, 0 and only the second toggle was clicked, so both are set now.
    EXPECT_EQ(states[0], 1);
    EXPECT_EQ(states[1], 1);
    GetCheckBox(check1, one);
    EXPECT_EQ(one[0], 1);
    GetOptionMenu(option, &choice);
    EXPECT_EQ(choice, 3);
    GetEditField(number, &count);
    EXPECT_EQ(count, 17);
    GetEditField(name, nameBuf);
    EXPECT_STREQ(nameBuf, "main.h");
    GetEditField(real, &ratio);
    EXPECT_FLOAT_EQ(ratio, 1.5f);
    GetEditField(notes, text);
    EXPECT_STREQ(text, "line one\nline two");
    strcpy(blank, "XX");
    GetEditField(display, blank);   // display-only: not read
    EXPECT_STREQ(blank, "XX");

    // Changing from the program.
    ChangeRadioBox(radio, 2);
    GetRadioBox(radio, &choice);
    EXPECT_EQ(choice, 2);
    // There are three choices; 7 is out of range and leaves the selection at 2.
    ChangeRadioBox(radio, 7);
    GetRadioBox(radio, &choice);
    EXPECT_EQ(choice, 2);
    ChangeScrolledList(list, 5);
    GetScrolledList(list, &pos);
    EXPECT_EQ(pos, 5);
    count = 123;
    ChangeEditField(number, &count);
    t = XmTextGetString(numberText);
    EXPECT_STREQ(t, "123");
    XtFree(t);
    CloseDesk(desk);
    TvtPump(tvtApp(), 100);
}

TEST(Desk, EditFieldStringsAreAlwaysTerminated)
{
    tvtParent();
    XjtDesk *desk = nullptr;
    CreateDesk(xjtTopLevel, 5, 5, "Full", &desk);
    char value[8] = "abc";
    XjtDeskItem *field = nullptr;
    SetEditField(desk, 0.2, 0.2, "Five:", 0, value, 0, 5, 10, &field);
    OpenDesk(desk);
    // Fills the field to its full length of 5. The characters take bytes 0 to 4 and the terminator
    // byte 5, so the marker in byte 6 has to survive.
    XmTextSetString(reinterpret_cast<XjtDeskEditField *>(field)->text, const_cast<char *>("vwxyz"));
    char out[8];
    memset(out, '#', sizeof out);
    GetEditField(field, out);
    EXPECT_STREQ(out, "vwxyz");
    EXPECT_EQ(out[6], '#');
    CloseDesk(desk);
    TvtPump(tvtApp(), 50);
}

TEST(Desk, ButtonsKeysAndWindowManagerClose)
{
    tvtParent();
    struct Case {
        // Labels are separated by NUL bytes; nullptr with a count of 0 gives the three default
        // buttons.
        const char *labels;
        int count;
        const char *action;   // "Return", "Escape", "close", "click1", "click2"
        int want;
        // Number of the button that Escape and the window manager's close stand for. In these
        // cases it is the last but one, just before Help: 2 of three buttons, 1 of two.
        int cancelNumber;
    } cases[] = {
        {nullptr, 0, "Return", 1, 2},
        {nullptr, 0, "Escape", 2, 2},
        {nullptr, 0, "close", 2, 2},
        {nullptr, 0, "click2", 2, 2},
        {"&Close\0&Help\0", 2, "click1", 1, 1},
        {"&Close\0&Help\0", 2, "Escape", 1, 1},
        {"&Apply\0&Close\0&Help\0", 3, "close", 2, 2},
        {nullptr, 0, "click3", 0, 2},   // Help: the pane's help callbacks, no code
    };
    for (const Case &c : cases) {
        XjtDesk *desk = nullptr;
        CreateDesk(xjtTopLevel, 5, 5, "Buttons", &desk);
        XjtDeskItem *l;
        SetLabel(desk, 0.5, 0.5, "Choose", &l);
        Widget dialog = OpenDeskExt(desk, c.labels, c.count);
        ASSERT_NE(dialog, nullptr);
        pumpDesk(desk, 150);
        EXPECT_EQ(desk->cancelNumber, c.cancelNumber);
        WidgetList buttons = nullptr;
        int n = XjtGetActionButtons(desk->pane, &buttons);
        int helpCalls = 0;
        // Replaces the pane's own help callbacks by a counter, so that pressing Help is noticed
        // without any help being shown.
        XtRemoveAllCallbacks(desk->pane, XmNhelpCallback);
        XtAddCallback(desk->pane, XmNhelpCallback,
                      [](Widget, XtPointer closure, XtPointer) { ++*static_cast<int *>(closure); }, &helpCalls);
        std::string a = c.action;
        if (a == "close") {
            Widget shell = XtParent(dialog);
            XEvent ev{};
            // The message a window manager sends when the user closes a window. It is sent to the
            // shell by hand, so the case needs no window manager.
            ev.xclient.type = ClientMessage;
            ev.xclient.window = XtWindow(shell);
            ev.xclient.message_type = XInternAtom(XtDisplay(shell), "WM_PROTOCOLS", False);
            ev.xclient.format = 32;
            ev.xclient.data.l[0] = XInternAtom(XtDisplay(shell), "WM_DELETE_WINDOW", False);
            XSendEvent(XtDisplay(shell), XtWindow(shell), False, NoEventMask, &ev);
            XFlush(XtDisplay(shell));
        } else if (a.rfind("click", 0) == 0) {
            // The digit counts from 1: "click2" gives index 1.
            int i = a[5] - '1';
            ASSERT_LT(i, n);
            Dimension w = tvtWidth(buttons[i]), h = tvtHeight(buttons[i]);
            TvtClick(XtDisplay(dialog), XtWindow(buttons[i]), w / 2, h / 2);
        } else {
            // Keys go to the window with the focus, so the dialog must have it first.
            tvtFocus(dialog);
            TvtKey(XtDisplay(dialog), c.action);
        }
        // When no code is expected the whole time has to run out, so it is kept to 500 ms. The
        // longer limit ends as soon as a code comes.
        EXPECT_EQ(waitForButton(desk, c.want ? 5000 : 500), c.want)
            << (c.labels ? c.labels : "default") << " " << c.action;
        EXPECT_EQ(helpCalls, a == "click3" ? 1 : 0);
        CloseDesk(desk);
        TvtPump(tvtApp(), 50);
    }
}

TEST(Desk, TitlesCarryHelpReferences)
{
    tvtParent();
    // Without a bar the page is derived from the title by dropping its blanks, and the anchor
    // stays empty. A title that starts with # gives an anchor and no page; it is shown without the
    // #.
    struct Case {
        const char *title, *shown, *page, *anchor;
        int found;   // an anchor without a page is looked for further up
    } cases[] = {
        {"Edit Paths|PathSelection#EditPaths", "Edit Paths", "PathSelection", "EditPaths", 1},
        {"Project Information", "Project Information", "ProjectInformation", "", 1},
        {"#Only an anchor", "Only an anchor", "", "Onlyananchor", 0},
    };
    for (const Case &c : cases) {
        XjtDesk *desk = nullptr;
        CreateDesk(xjtTopLevel, 5, 5, c.title, &desk);
        Widget dialog = OpenDesk(desk);
        char *title = nullptr;
        XtVaGetValues(XtParent(dialog), XmNtitle, &title, NULL);
        EXPECT_STREQ(title, c.shown);
        char *file = nullptr, *page = nullptr, *anchor = nullptr;
        EXPECT_EQ(XjtGetHelpData(dialog, &file, &page, &anchor), c.found) << c.title;
        EXPECT_STREQ(page, c.page);
        EXPECT_STREQ(anchor, c.anchor);
        CloseDesk(desk);
        TvtPump(tvtApp(), 50);
    }
}

TEST(Desk, InvalidHandlesAndDestroyedParents)
{
    tvtParent();
    // Starts as a non-null marker, so that the null written by the failing SetLabel can be seen.
    // It is not dereferenced.
    XjtDeskItem *item = reinterpret_cast<XjtDeskItem *>(1);
    EXPECT_EQ(OpenDesk(nullptr), nullptr);
    int code = 5;
    // An invalid desk is reported twice, by the return value and through the code, which changes
    // from 5 to -1.
    EXPECT_EQ(UseDesk(nullptr, &code), -1);
    EXPECT_EQ(code, -1);
    EXPECT_EQ(SetLabel(nullptr, 0, 0, "x", &item), nullptr);
    EXPECT_EQ(item, nullptr);
    CloseDesk(nullptr);

    Widget owner = XtVaAppCreateShell("owner", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel),
                                      XmNwidth, 80, XmNheight, 40, NULL);
    XtVaCreateManagedWidget("f", xmFormWidgetClass, owner, XmNwidth, 80, XmNheight, 40, NULL);
    XtRealizeWidget(owner);
    XjtDesk *desk = nullptr;
    CreateDesk(owner, 5, 5, "Child", &desk);
    OpenDesk(desk);
    pumpDesk(desk, 100);
    // Outside event dispatch Xt destroys the widget tree before this call returns. The handle
    // still holds its old value, and UseDesk must recognise that its desk is gone.
    XtDestroyWidget(owner);
    EXPECT_EQ(UseDesk(desk, &code), -1);   // the desk record went with the dialog shell
    TvtPump(tvtApp(), 50);

    // Without a parent the desk lives in a top-level shell of its own.
    CreateDesk(nullptr, 0, 0, "Free", &desk);
    Widget dialog = OpenDesk(desk);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(XtIsTopLevelShell(XtParent(dialog)));
    pumpDesk(desk, 100);
    EXPECT_TRUE(tvtViewable(XtParent(dialog)));
    CloseDesk(desk);
    TvtPump(tvtApp(), 50);
}

TEST(Desk, FortranTwinsTakeEverythingByReference)
{
    Widget parent = tvtParent();
    XjtDesk *desk = nullptr;
    float w = 5, h = 5, x = 0.5, y = 0.5, y2 = 1.5, y3 = 3.5, len = 4, lw = 0;
    // Even handles and plain numbers are passed by address; only the strings go as they are.
    createdesk_(&parent, &w, &h, "Twins", &desk);
    ASSERT_NE(desk, nullptr);
    XjtDeskItem *field = nullptr, *radio = nullptr, *sep = nullptr, *list = nullptr;
    int value = 7, kind = 1, length = 6, columns = 8, count = 2, initial = 2, type = 2, rows = 2, pos = 0;
    seteditfield_(&desk, &x, &y, "Value:", &lw, &value, &kind, &length, &columns, &field);
    setradiobox_(&desk, &x, &y2, "Pick", "A\0B\0", &count, &initial, &radio);
    setseparator_(&desk, &x, &y3, &len, &type, &sep);
    setscrolledlist_(&desk, &x, &y3, "", "p\0q\0", &count, &rows, &pos, &list);
    ASSERT_NE(opendesk_(&desk), nullptr);
    int got = 0;
    getscrolledlist_(&list, &got);
    EXPECT_EQ(got, 1);   // position 0 selects the first item
    getradiobox_(&radio, &got);
    EXPECT_EQ(got, 2);
    int one = 1;
    changeradiobox_(&radio, &one);
    getradiobox_(&radio, &got);
    EXPECT_EQ(got, 1);
    int nine = 9;
    changeeditfield_(&field, &nine);
    int back = 0;
    geteditfield_(&field, &back);
    EXPECT_EQ(back, 9);
    int two = 2;
    changescrolledlist_(&list, &two);
    getscrolledlist_(&list, &got);
    EXPECT_EQ(got, 2);
    float fw = 0, fh = 0;
    getdeskitemsize_(&sep, &fw, &fh);
    // The positive length of 4 gives a horizontal separator, so it is the width that reads back as
    // 4 cm.
    EXPECT_FLOAT_EQ(fw, 4.0f);
    int code = 0;
    usedesk_(&desk, &code);
    // Nothing was pressed, so only the -1 of an invalid desk is ruled out here.
    EXPECT_GE(code, 0);
    closedesk_(&desk);
    TvtPump(tvtApp(), 50);
}

// A program made of desks alone: the first desk initialises the
// application. Runs in a child process that has no application yet.
TEST(Desk, FirstDeskInitialisesTheApplication)
{
    // The child never returns into the test runner: each path ends in _exit, and the status tells
    // which step failed: 2 creating the desk, 3 opening it, 4 showing it.
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        // Static, because xargv goes on pointing at these arrays.
        static char name[] = "deskonly";
        static char *argv[] = {name, nullptr};
        xargc = 1;
        xargv = argv;
        // Drops the shell that may have been inherited from the parent process, so CreateDesk
        // finds no application and has to make one.
        xjtTopLevel = nullptr;
        XjtDesk *desk = nullptr;
        CreateDesk(nullptr, 5, 5, "Standalone", &desk);
        if (!desk || !XtIsApplicationShell(desk->dialog))
            _exit(2);
        XjtDeskItem *l = nullptr;
        SetLabel(desk, 0.5, 0.5, "Only desks here", &l);
        if (!OpenDesk(desk))
            _exit(3);
        // Gives the window up to 400 rounds to appear, about 2 s when idle. UseDesk runs only when
        // something is pending.
        for (int i = 0; i < 400 && !tvtViewable(desk->dialog); ++i) {
            int code;
            if (XtAppPending(xjtApp))
                TvtProcessAwake(xjtApp, XtDisplay(desk->dialog), [&] { UseDesk(desk, &code); });
            else
                usleep(5000);
        }
        _exit(tvtViewable(desk->dialog) && xjtApp ? 0 : 4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so this is checked before the status is read.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
