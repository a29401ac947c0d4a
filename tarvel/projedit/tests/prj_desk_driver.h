// Drives a modal desk of the project editor from inside its own wait: once
// the desk is on the screen, a timer runs the steps one per tick (each may
// synthesise pointer and key events, which the desk's loop then handles).
// A driver made in a step of another (for the dialog that step opens)
// holds the other's steps until it has taken its own and its dialog has
// gone: the click that opens a dialog can reach the program after the
// next tick. Nor does a step run while a message box is up over the
// desk.
#pragma once

#include <gtest/gtest.h>

#include <X11/Intrinsic.h>
#include <X11/keysym.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "itemviews/PrjTree.h"

inline Widget prjDeskButton(Widget dialog, size_t index);

// The widgets named NAME below TOP (TOP too), in tree order.
inline std::vector<Widget> prjWidgetsNamed(Widget top, const char *name)
{
    std::vector<Widget> out;
    tvtCollectWidgets(top, out, [name](Widget w) { return !strcmp(XtName(w), name); });
    return out;
}

class PrjDeskDriver {
public:
    using Step = std::function<void(Widget dialog)>;
    static constexpr int kTickMs = 150;
    static constexpr int kLimitMs = 20000;

    // TITLE: the title of the desk's shell, a popup below ROOT's shell.
    PrjDeskDriver(Widget root, const char *title, std::vector<Step> steps)
        : root_(root), title_(title), steps_(std::move(steps))
    {
        timer_ = XtAppAddTimeOut(tvtApp(), kTickMs, tick, this);
        opener_ = stepping();
        live().push_back(this);
    }
    ~PrjDeskDriver()
    {
        if (timer_)
            XtRemoveTimeOut(timer_);
        std::erase(live(), this);
    }
    PrjDeskDriver(const PrjDeskDriver &) = delete;
    PrjDeskDriver &operator=(const PrjDeskDriver &) = delete;
    bool finished() const { return next_ == steps_.size(); }

private:
    static std::vector<PrjDeskDriver *> &live()
    {
        // Never destroyed: drivers kept in statics end after it would.
        static auto *drivers = new std::vector<PrjDeskDriver *>;
        return *drivers;
    }
    static PrjDeskDriver *&stepping() // the driver whose step runs
    {
        static PrjDeskDriver *driver = nullptr;
        return driver;
    }
    // Whether a message box is up over DIALOG (a click would not reach
    // it), or a driver one of this one's steps made still has its dialog
    // to see to.
    bool held(Widget dialog) const
    {
        if (Widget box = xjtConditWidget; box && !box->core.being_destroyed && tvtViewable(box) &&
                                          XtParent(dialog) != (XtIsShell(box) ? box : XtParent(box)))
            return true;
        for (PrjDeskDriver *d : live())
            if (d->opener_ == this && ((!d->finished() && d->elapsed_ < kLimitMs) ||
                                       (d->finished() && tvtShownDialog(d->root_, d->title_.c_str()))))
                return true;
        return false;
    }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<PrjDeskDriver *>(closure);
        self->timer_ = 0;
        self->elapsed_ += kTickMs;
        Widget dialog = tvtShownDialog(self->root_, self->title_.c_str());
        if (dialog && self->next_ < self->steps_.size() && !self->held(dialog)) {
            PrjDeskDriver *outer = stepping();
            stepping() = self;
            self->steps_[self->next_++](dialog);
            stepping() = outer;
        }
        if (self->elapsed_ >= kLimitMs) {
            ADD_FAILURE() << "the desk \"" << self->title_ << "\" did not take its " << self->steps_.size()
                          << " steps within " << kLimitMs / 1000 << " s";
            if (Widget cancel = dialog ? prjDeskButton(dialog, 1) : nullptr)
                XtCallCallbacks(cancel, XmNactivateCallback, nullptr);
            return;
        }
        if (self->next_ < self->steps_.size())
            self->timer_ = XtAppAddTimeOut(tvtApp(), kTickMs, tick, self);
    }
    Widget root_;
    std::string title_;
    std::vector<Step> steps_;
    size_t next_ = 0;
    int elapsed_ = 0;
    const PrjDeskDriver *opener_ = nullptr;
    XtIntervalId timer_ = 0;
};

// Types TEXT into the focus window of W's shell with synthesised keys.
inline void prjTypeText(Widget w, const std::string &text)
{
    Display *dpy = XtDisplay(w);
    for (char c : text) {
        char name[2] = {c, 0};
        const char *keysym = name;
        switch (c) {
        case '/': keysym = "slash"; break;
        case '.': keysym = "period"; break;
        case '-': keysym = "minus"; break;
        case ' ': keysym = "space"; break;
        case '~': keysym = "asciitilde"; break;
        case '_': keysym = "underscore"; break;
        case ':': keysym = "colon"; break;
        case ';': keysym = "semicolon"; break;
        case '\'': keysym = "apostrophe"; break;
        case '$': keysym = "dollar"; break;
        case '(': keysym = "parenleft"; break;
        case ')': keysym = "parenright"; break;
        default: break;
        }
        bool shifted = strchr("~_:$()", c) || (c >= 'A' && c <= 'Z');
        TvtKey(dpy, keysym, shifted ? "Shift_L" : "");
    }
}

// Gives the keyboard focus to W's shell and W inside it.
inline void prjFocusText(Widget w)
{
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    XSetInputFocus(XtDisplay(w), XtWindow(shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    TvtClick(XtDisplay(w), XtWindow(w), 5, 5);
}

// Clicks the centre of W with a synthesised pointer click.
inline void prjClick(Widget w)
{
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, NULL);
    TvtClick(XtDisplay(w), XtWindow(w), width / 2, height / 2);
}

// The button of DIALOG's action area at INDEX (0 OK, 1 Cancel).
inline Widget prjDeskButton(Widget dialog, size_t index)
{
    std::vector<Widget> areas, buttons;
    tvtCollectWidgets(dialog, areas, [](Widget w) { return !strcmp(XtName(w), "xjtActionArea"); });
    if (!areas.empty())
        tvtCollectWidgets(areas[0], buttons, [](Widget w) { return XmIsPushButton(w) != 0; });
    return index < buttons.size() ? buttons[index] : nullptr;
}

// The tree list of a list dialog (PrjListDialog).
inline Widget prjListOf(Widget dialog)
{
    std::vector<Widget> trees = prjWidgetsNamed(dialog, "list");
    return trees.empty() ? nullptr : trees[0];
}

// The shown rows of TREE: their first COLUMNS texts joined by " | ".
inline std::vector<std::string> prjListRows(Widget tree, int columns)
{
    std::vector<std::string> out;
    for (t_node *n = XmPrjTreeGetFirstNode(tree); n; n = XmPrjTreeGetNextNode(tree, n)) {
        std::string row;
        for (int c = 1; c <= columns; c++) {
            const char *t = XmPrjTreeGetColumnLabel(tree, n, c);
            row += (c > 1 ? " | " : "") + std::string(t ? t : "");
        }
        out.push_back(row);
    }
    return out;
}

// Clicks the row of TREE shown as LABEL (its first column) with MODS held.
inline void prjClickListRow(Widget tree, const std::string &label, const char *mods = "")
{
    for (t_node *n = XmPrjTreeGetFirstNode(tree); n; n = XmPrjTreeGetNextNode(tree, n)) {
        const char *t = XmPrjTreeGetColumnLabel(tree, n, 1);
        XRectangle box;
        if (t && label == t && XmPrjTreeGetItemBox(tree, n, &box))
            TvtClick(XtDisplay(tree), XtWindow(tree), box.x + 10, box.y + box.height / 2, 1, mods);
    }
}
