// The conversions dialogs: labels, the checks of a new conversion, the
// project's entries (configured ones reset but not deleted, unchanged
// ones not written) and the target's dialog, whose Delete removes the
// target's own rule only.
#include "prj_window_fixture.h"

#include <Xm/PushB.h>
#include <Xm/Text.h>

#include <functional>

#include "prjconvdlg.h"
#include "projectdb/pdb.h"
#include "toolcnf.h"
#include "widgets/ComboBox.h"

using namespace prjtest;

namespace {


// Messages caught by answer(), as "title|text". The tests of this file share the list, so one that
// looks into it has to clear it first.
std::vector<std::string> shown;
// Put in place of prjConditProc, so that a message is recorded and answered with 1 at once instead
// of waiting for a user.
int answer(Widget, const char *title, int, const char *text)
{
    shown.push_back(std::string(title) + "|" + text);
    return 1;
}

// Steps run one after the other from a timer while a modal dialog waits;
// a step returns true when it is done.
struct Script {
    // NEXT is the step to run, and moves on only when that step returns true. TIMER is 0 whenever
    // no timeout is pending.
    std::vector<std::function<bool()>> steps;
    size_t next = 0;
    XtIntervalId timer = 0;
    // The first timeout is set here, so a Script has to exist before the call that opens the modal
    // dialog: that call returns only when the dialog closes, and its event loop runs the steps.
    explicit Script(std::vector<std::function<bool()>> s) : steps(std::move(s)) { arm(); }
    ~Script()
    {
        // A pending timeout holds a pointer to this object and would fire into a destroyed one.
        if (timer)
            XtRemoveTimeOut(timer);
    }
    // An Xt timeout fires once, so tick() sets a new one for each further try.
    void arm() { timer = XtAppAddTimeOut(tvtApp(), 120, tick, this); }
    // Runs one step per timeout. A step that returns false is tried again 120 ms later, which is
    // how a step waits for a window to appear.
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<Script *>(closure);
        // The timeout that fired is spent; its id is forgotten so that the destructor does not
        // remove it. The next one is set only after the step returns, so a step is not entered
        // again while it still runs.
        self->timer = 0;
        if (self->next < self->steps.size() && self->steps[self->next]())
            self->next++;
        if (self->next < self->steps.size())
            self->arm();
    }
    // Checked after the dialog has returned: false means it closed before the last step was
    // through.
    bool done() const { return next == steps.size(); }
};

// The first push button whose label is exactly LABEL, blanks included, as in "  Set default action
// "; NULL if there is none.
Widget dialogButton(Widget form, const char *label)
{
    std::vector<Widget> buttons;
    tvtCollectWidgets(form, buttons, [label](Widget w) { return XmIsPushButton(w) && tvtLabelText(w) == label; });
    return buttons.empty() ? nullptr : buttons[0];
}

// A combo box has a text field of its own, so texts directly inside one are passed over; what is
// left first is the field of the action.
Widget firstText(Widget form)
{
    std::vector<Widget> texts;
    tvtCollectWidgets(form, texts, [](Widget w) { return XmIsText(w) && XtParent(w) && !XtIsSubclass(XtParent(w), xjtComboBoxWidgetClass); });
    return texts.empty() ? nullptr : texts[0];
}

} // namespace

TEST(PrjConversions, LabelsActionsAndNewConversionChecks)
{
    readToolConfig();
    AppFileType *c = AppFileTypeByName("C"), *obj = AppFileTypeByName("OBJ");
    ASSERT_TRUE(c && obj);
    EXPECT_EQ(PrjConversionLabel(".c.o"),
              std::string("Converting from ") + c->description + " to " + obj->description + " (.c.o)");
    // The leading tab of each command line and the last newline go, while the newline between the
    // two commands stays.
    EXPECT_EQ(PrjActionText("\tcc -c $<\n\tmv a b\n"), "cc -c $<\nmv a b");

    // One entry is enough for the duplicate case: "c" and "o" give .c.o, which is listed already.
    ConversionList list(1);
    list[0].name = ".c.o";
    // A NULL name marks a refused pair, for which the name has to stay empty. A lone blank counts
    // as an empty suffix. In the accepted pair blanks are dropped around and inside the suffixes:
    // " c " and "z z" become .c.zz.
    struct Case {
        const char *from, *to, *error, *name;
    } cases[] = {
        {"", "o", "From suffix is empty.", nullptr},
        {"c", " ", "To suffix is empty.", nullptr},
        {"c.x", "o", "Invalid syntax of From suffix.", nullptr},
        {"c", "$o", "Invalid syntax of To suffix.", nullptr},
        {"c", "c", "From and To suffixes are identical.", nullptr},
        {"c", "o", "Already exists conversion for ^b`.c.o'^b.", nullptr},
        {" c ", "z z", "", ".c.zz"},
    };
    for (const Case &k : cases) {
        std::string name;
        EXPECT_EQ(PrjCheckNewConversion(k.from, k.to, list, &name), k.error) << k.from << "|" << k.to;
        EXPECT_EQ(name, k.name ? k.name : "");
    }
    std::vector<std::string> labels, suffixes;
    // The two lists run in parallel: the position of "c" among the suffixes is also that of its
    // label.
    PrjSuffixCandidates(&labels, &suffixes);
    auto at = std::find(suffixes.begin(), suffixes.end(), "c");
    ASSERT_NE(at, suffixes.end());
    EXPECT_EQ(labels[size_t(at - suffixes.begin())], std::string(c->description) + " (*.c)");
}

TEST(PrjConversions, ProjectDialogResetsConfiguredAndWritesOnlyChanged)
{
    readToolConfig();
    OpenedProject p("conv", "/tmp/prjconv.XXXXXX");
    prjConditProc = answer;
    p.open("prog.mak");
    ConversionList list = PrjProjectConversionEntries(p.window);
    auto find = [&](const char *name) -> ConversionEntry * {
        for (ConversionEntry &e : list)
            if (e.name == name)
                return &e;
        return nullptr;
    };
    ConversionEntry *configured = find(".c.o");
    ASSERT_TRUE(configured) << "the C rule of the tools";
    EXPECT_TRUE(configured->configured);
    ASSERT_TRUE(configured->hasDefault);
    std::string defaultAction = configured->defaultAction;
    // The position is kept because the dialog gets the list itself to edit, and a pointer into the
    // vector would not survive its growing or shrinking.
    size_t configuredAt = size_t(configured - list.data());

    // In the dialog: the configured entry's Delete is off; its action
    // changed turns "Set default action" on, which puts it back.
    Script script({
        [&] { return tvtShownDialog(p.window->w.shell, "Project Conversions") != nullptr; },
        [&] {
            Widget form = tvtShownDialog(p.window->w.shell, "Project Conversions");
            Widget combo = nullptr;
            std::vector<Widget> combos;
            tvtCollectWidgets(form, combos, [](Widget w) { return XtIsSubclass(w, xjtComboBoxWidgetClass); });
            combo = combos.at(0);
            // Positions in the combo box count from 1, so entry 0 of the list is position 1.
            XjtComboBoxSelectPos(combo, int(configuredAt) + 1, True);
            EXPECT_FALSE(XtIsSensitive(dialogButton(form, "Delete")));
            Widget text = firstText(form);
            // Setting the string runs the field's value-changed callbacks just as typing does, so
            // the button can be checked straight away.
            XmTextSetString(text, const_cast<char *>("echo changed"));
            EXPECT_TRUE(XtIsSensitive(dialogButton(form, "  Set default action  ")));
            tvtClickWidget(dialogButton(form, "  Set default action  "));
            return true;
        },
        [&] {
            Widget form = tvtShownDialog(p.window->w.shell, "Project Conversions");
            // XmTextGetString hands out a copy that the caller has to free.
            char *value = XmTextGetString(firstText(form));
            EXPECT_EQ(std::string(value), defaultAction);
            XtFree(value);
            EXPECT_FALSE(XtIsSensitive(dialogButton(form, "  Set default action  ")));
            TvtScreenshot(XtDisplay(form), XtWindow(XtParent(form)), "prj_conversions");
            // OK is pressed with the default action back in place, so the list comes out as it
            // went in, and the check below that nothing is written depends on this.
            tvtClickWidget(dialogButton(form, "OK"));
            return true;
        },
    });
    EXPECT_TRUE(PrjConversionsDialog(p.window->w.shell, p.window, "Project Conversions", &list));
    EXPECT_TRUE(script.done());
    ASSERT_EQ(list.size() > configuredAt, true) << "a configured entry is not deleted";
    EXPECT_EQ(list[configuredAt].name, ".c.o");
    // Nothing changed: nothing written, the project unchanged.
    p.window->state &= (unsigned char)~PRJ_CHANGED;
    EXPECT_EQ(PrjApplyProjectConversions(p.window, list), 0);
    EXPECT_FALSE(p.window->state & PRJ_CHANGED);
    // Now a single entry differs from what the project has, so one is written and the project
    // counts as changed.
    list[configuredAt].action = "cc -O1 -c $<";
    EXPECT_EQ(PrjApplyProjectConversions(p.window, list), 1);
    EXPECT_TRUE(p.window->state & PRJ_CHANGED);
}

TEST(PrjConversions, TargetDeleteRemovesTheTargetsOwnRuleOnly)
{
    readToolConfig();
    OpenedProject p("conv", "/tmp/prjconv.XXXXXX");
    prjConditProc = answer;
    p.open("prog.mak");
    NodeItem *prog = p.find("prog");
    ASSERT_TRUE(prog);
    // The target gets a rule with the same name as one the project has, so a Delete that went by
    // name alone would show up in the project's count.
    ASSERT_EQ(PdbAddTargetSuffixRule(p.window->model, prog->modelId, ".c.zz", "cp $< $@.own"), 0);
    // Reads the count from the model at each call, so the same lambda serves before and after the
    // dialog.
    auto projectRules = [&] { return p.window->model->suffixRuleCount; };
    int before = projectRules();
    ASSERT_GT(before, 0) << "the project's own .c.zz rule";
    Script script({
        [&] { return tvtShownDialog(p.window->w.shell, "Target Conversions for `prog'") != nullptr; },
        [&] {
            Widget form = tvtShownDialog(p.window->w.shell, "Target Conversions for `prog'");
            // No entry is picked first: the click acts on the one the dialog opens with, which has
            // to be the rule added above.
            tvtClickWidget(dialogButton(form, "Delete"));
            return true;
        },
        [&] {
            Widget form = tvtShownDialog(p.window->w.shell, "Target Conversions for `prog'");
            tvtClickWidget(dialogButton(form, "OK"));
            return true;
        },
    });
    // Unlike the project's dialog, this call takes no list and needs no separate apply step; the
    // model is looked at directly afterwards.
    PrjEditTargetConversions(p.window, prog);
    EXPECT_TRUE(script.done());
    char **names = nullptr, **commands = nullptr;
    // The return value is the number of rules. Both arrays start as NULL, so freeing them is fine
    // even if nothing was allocated.
    EXPECT_EQ(PdbGetTargetSuffixRules(p.window->model, prog->modelId, &names, &commands), 0) << "the target's rule went";
    free(names);
    free(commands);
    EXPECT_EQ(projectRules(), before) << "the project's rule of that name stays";
}

// "New": a refused pair shows its message and keeps the dialog; a good one
// becomes a new entry, user-made, that Delete may remove.
TEST(PrjConversions, NewConversionThroughItsDialog)
{
    readToolConfig();
    OpenedProject p("conv", "/tmp/prjconv.XXXXXX");
    prjConditProc = answer;
    p.open("prog.mak");
    // Messages left by an earlier test would satisfy the step that waits for the refusal, and
    // would be taken for shown[0] below.
    shown.clear();
    ConversionList list = PrjProjectConversionEntries(p.window);
    size_t before = list.size();
    // The new conversion's desk is a popup of a widget of the conversions
    // desk: every widget of that desk is asked.
    auto newDialog = [&]() -> Widget {
        Widget owner = tvtShownDialog(p.window->w.shell, "Project Conversions");
        std::vector<Widget> all;
        if (owner)
            tvtCollectWidgets(XtParent(owner), all, [](Widget) { return true; });
        // The first widget that owns a shown "New Conversion" window decides. Without the
        // conversions window the list is empty and the result is NULL, which the steps take as not
        // there yet.
        for (Widget w : all)
            if (Widget found = tvtShownDialog(w, "New Conversion"))
                return found;
        return nullptr;
    };
    // Returns false while the window is not up, so the script tries again. The first combo box is
    // the From suffix, the second the To suffix.
    auto fill = [&](const char *from, const char *to) {
        Widget form = newDialog();
        if (!form)
            return false;
        std::vector<Widget> combos;
        tvtCollectWidgets(form, combos, [](Widget w) { return XtIsSubclass(w, xjtComboBoxWidgetClass); });
        EXPECT_EQ(combos.size(), 2u);
        XmTextSetString(XjtComboBoxGetText(combos.at(0)), const_cast<char *>(from));
        XmTextSetString(XjtComboBoxGetText(combos.at(1)), const_cast<char *>(to));
        tvtClickWidget(dialogButton(form, "OK"));
        return true;
    };
    Widget deleteButton = nullptr;
    Script script({
        [&] {
            Widget form = tvtShownDialog(p.window->w.shell, "Project Conversions");
            if (form)
                tvtClickWidget(dialogButton(form, "New"));
            return form != nullptr;
        },
        [&] { return fill("c", "c"); },
        [&] { return !shown.empty(); },
        [&] { return fill(" c", "z q"); },
        [&] {
            Widget form = tvtShownDialog(p.window->w.shell, "Project Conversions");
            // Waits until the accepted pair has closed the inner window; only then does the outer
            // one show the new entry.
            if (!form || newDialog())
                return false;
            deleteButton = dialogButton(form, "Delete");
            EXPECT_TRUE(XtIsSensitive(deleteButton)) << "a user-made entry may be deleted";
            tvtClickWidget(dialogButton(form, "OK"));
            return true;
        },
    });
    EXPECT_TRUE(PrjConversionsDialog(p.window->w.shell, p.window, "Project Conversions", &list));
    EXPECT_TRUE(script.done());
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[0], "Error|From and To suffixes are identical.");
    // Just one more entry: the refused pair left nothing behind.
    ASSERT_EQ(list.size(), before + 1);
    // The new entry goes to the end of the list, and " c" with "z q" has lost its blanks to give
    // .c.zq.
    EXPECT_EQ(list.back().name, ".c.zq");
    EXPECT_FALSE(list.back().configured);
}
