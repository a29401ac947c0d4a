// Helpers for the tests of message dialogs, desks and the help client:
// one application per process, answering a dialog from inside its wait,
// and reading back what a dialog shows.
#pragma once

#include <gtest/gtest.h>

#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <Xm/Xm.h>
#include <Xm/DialogS.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>

#include "toolkit/dialogs.h"
#include "toolkit/init.h"
#include "xtest_support.h"

#include <functional>
#include <string>
#include <vector>

// Opens the display and initialises the toolkit once; the top level is
// realized (small) so that dialogs have a parent on the screen.
inline XtAppContext tvtApp()
{
    static XtAppContext app = nullptr;
    if (app)
        return app;
    static int argc = 1;
    static char arg0[] = "tarvel-test";
    static char *argv[] = {arg0, nullptr};
    static String fallback[] = {
        const_cast<char *>("*fontList: -*-helvetica-medium-r-*-*-12-*-*-*-*-*-*-*,"
                           "-*-helvetica-bold-r-*-*-12-*-*-*-*-*-*-*=BOLD,"
                           "-*-helvetica-medium-o-*-*-12-*-*-*-*-*-*-*=ITALIC,"
                           "-*-courier-medium-r-*-*-12-*-*-*-*-*-*-*=FIXED"),
        nullptr};
    Widget top = XtVaAppInitialize(&app, "Tarvel", nullptr, 0, &argc, argv, fallback,
                                   XmNwidth, 200, XmNheight, 100, XmNx, 10, XmNy, 10, NULL);
    XjtInitialize(app, top);
    XtRealizeWidget(top);
    TvtPump(app, 100);
    return app;
}

// One segment of a compound string: its tag and text.
struct TvtSegment {
    std::string tag;
    std::string text;
};

inline std::vector<TvtSegment> tvtSegments(XmString s)
{
    std::vector<TvtSegment> out;
    XmStringContext ctx;
    if (!s || !XmStringInitContext(&ctx, s))
        return out;
    char *text = nullptr;
    XmStringCharSet tag = nullptr;
    XmStringDirection dir;
    Boolean sep;
    while (XmStringGetNextSegment(ctx, &text, &tag, &dir, &sep)) {
        std::string t = text ? text : "";
        if (sep)
            t += "\n";
        if (!out.empty() && out.back().tag == (tag ? tag : ""))
            out.back().text += t;
        else
            out.push_back({tag ? tag : "", t});
        XtFree(text);
        XtFree(tag);
    }
    XmStringFreeContext(ctx);
    return out;
}

// The title of the shell of dialog form D.
inline std::string tvtDialogTitle(Widget d)
{
    char *title = nullptr;
    XtVaGetValues(XtParent(d), XmNtitle, &title, NULL);
    return title ? title : "";
}

// The text of a label or button W, all segments joined.
inline std::string tvtLabelText(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, NULL);
    std::string text;
    for (const TvtSegment &seg : tvtSegments(s))
        text += seg.text;
    XmStringFree(s);
    return text;
}

// The label, separator and text children of a dialog, in creation order.
struct TvtShown {
    std::string kind;      // "label", "separator" or "text"
    unsigned char alignment = 0;
    std::vector<TvtSegment> segments;
    std::string text;      // all segments joined, or the text widget's value
};

inline void tvtCollect(Widget w, std::vector<TvtShown> &out)
{
    if (!w)
        return;
    if (w->core.being_destroyed)
        return;
    if (XmIsLabel(w) && strcmp(XtName(w), "xjtConditLabel") == 0) {
        TvtShown s;
        s.kind = "label";
        XmString xs = nullptr;
        XtVaGetValues(w, XmNlabelString, &xs, XmNalignment, &s.alignment, NULL);
        s.segments = tvtSegments(xs);
        for (auto &seg : s.segments)
            s.text += seg.text;
        XmStringFree(xs);
        out.push_back(s);
    } else if (XmIsSeparator(w) && !(XtParent(XtParent(w)) && XmIsDialogShell(XtParent(XtParent(w))))) {
        out.push_back({"separator", 0, {}, ""});
    } else if (XmIsText(w)) {
        TvtShown s;
        s.kind = "text";
        char *v = XmTextGetString(w);
        s.text = v;
        XtFree(v);
        out.push_back(s);
    }
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            tvtCollect(c->composite.children[i], out);
    }
}

// Push buttons of a dialog's button row, in order.
inline void tvtButtons(Widget w, std::vector<Widget> &out, const char *name = "xjtActionAreaButton")
{
    if (XmIsPushButton(w) && strcmp(XtName(w), name) == 0)
        out.push_back(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            tvtButtons(c->composite.children[i], out, name);
    }
}

inline bool tvtViewable(Widget w)
{
    if (!w || !XtIsRealized(w))
        return false;
    XWindowAttributes a;
    return XGetWindowAttributes(XtDisplay(w), XtWindow(w), &a) && a.map_state == IsViewable;
}

// The shown form of the desk or dialog whose shell has TITLE, searched
// among the popups below TOP, or NULL.
inline Widget tvtShownDialog(Widget top, const char *title)
{
    for (Cardinal i = 0; i < top->core.num_popups; ++i) {
        Widget shell = top->core.popup_list[i];
        if (shell->core.being_destroyed)
            continue;
        char *t = nullptr;
        XtVaGetValues(shell, XmNtitle, &t, NULL);
        CompositeWidget c = reinterpret_cast<CompositeWidget>(shell);
        if (t && !strcmp(t, title) && c->composite.num_children && tvtViewable(c->composite.children[0]))
            return c->composite.children[0];
        if (Widget inner = tvtShownDialog(shell, title))
            return inner;
    }
    return nullptr;
}

// The widgets below W (W too) for which IS holds, in tree order.
template <class P> void tvtCollectWidgets(Widget w, std::vector<Widget> &out, P is)
{
    if (!w || w->core.being_destroyed)
        return;
    if (is(w))
        out.push_back(w);
    if (XtIsComposite(w)) {
        CompositeWidget c = reinterpret_cast<CompositeWidget>(w);
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            tvtCollectWidgets(c->composite.children[i], out, is);
    }
}

// Runs ACTION once, from a timer, as soon as a message dialog is on the
// screen (inside condit's wait). ACTION gets the dialog form. While the
// same dialog stays up, AGAIN (when given) runs every half second, so that
// a click that another client's window took is repeated. A dialog still up
// after kAnswerLimitMs is taken down and the test fails, so condit's wait
// never holds the test for ever.
class TvtDialogAnswer {
public:
    static constexpr int kTickMs = 50;
    static constexpr int kAnswerLimitMs = 20000;

    explicit TvtDialogAnswer(std::function<void(Widget)> action, std::function<void(Widget)> again = nullptr)
        : action_(std::move(action)), again_(std::move(again))
    {
        timer_ = XtAppAddTimeOut(tvtApp(), kTickMs, tick, this);
    }
    ~TvtDialogAnswer()
    {
        if (timer_)
            XtRemoveTimeOut(timer_);
    }
    TvtDialogAnswer(const TvtDialogAnswer &) = delete;
    TvtDialogAnswer &operator=(const TvtDialogAnswer &) = delete;
    bool done() const { return done_; }

private:
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<TvtDialogAnswer *>(closure);
        self->timer_ = 0;
        self->ticks_++;
        Widget d = xjtConditWidget;
        if (!self->done_ && d && tvtViewable(XtIsShell(d) ? d : XtParent(d)) && tvtViewable(d)) {
            TvtPump(tvtApp(), 50);   // let it draw
            if (xjtConditWidget != d)
                return;
            self->done_ = true;
            self->answered_ = d;
            self->answeredTick_ = self->ticks_;
            self->action_(d);
        } else if (self->done_ && d && d == self->answered_ && self->again_ &&
                   (self->ticks_ - self->answeredTick_) % (500 / kTickMs) == 0) {
            self->again_(d);
        }
        if (self->ticks_ * kTickMs >= kAnswerLimitMs) {
            if (xjtConditWidget) {
                ADD_FAILURE() << "the message dialog \"" << XtName(xjtConditWidget) << "\" was "
                              << (self->done_ ? "not answered" : "not shown") << " within "
                              << kAnswerLimitMs / 1000 << " s; it is taken down";
                del_condit();
            }
            return;
        }
        if (!self->done_ || xjtConditWidget)
            self->timer_ = XtAppAddTimeOut(tvtApp(), kTickMs, tick, self);
    }
    std::function<void(Widget)> action_;
    std::function<void(Widget)> again_;
    bool done_ = false;
    Widget answered_ = nullptr;
    int ticks_ = 0;
    int answeredTick_ = 0;
    XtIntervalId timer_ = 0;
};

// Gives the keyboard focus to the shell of W (there is no window manager
// on the test display) and moves the pointer into it.
inline void tvtFocus(Widget w)
{
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    Display *dpy = XtDisplay(w);
    TvtMotion(dpy, XtWindow(w), 5, 5);
    XSetInputFocus(dpy, XtWindow(shell), RevertToParent, CurrentTime);
    XSync(dpy, False);
    TvtPump(XtWidgetToApplicationContext(w), 100);
}

// Clicks the centre of W with a synthesised pointer click, its shell
// raised first so that other clients' windows do not take the click.
inline void tvtClickWidget(Widget w)
{
    Widget shell = w;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    if (shell && XtIsRealized(shell))
        XRaiseWindow(XtDisplay(w), XtWindow(shell));
    Dimension wd = 0, ht = 0;
    XtVaGetValues(w, XmNwidth, &wd, XmNheight, &ht, NULL);
    TvtClick(XtDisplay(w), XtWindow(w), wd / 2, ht / 2);
}

// Posts the pulldown menu of CASCADE with a click, as a user does, and
// waits until it shows. On a busy display the menu's pointer grab can fail
// ("XtGrabPointer failed") and the click is lost: the menu is then
// dismissed and clicked again, for up to 30 s. False when it never showed.
inline bool tvtPostMenu(Widget cascade)
{
    Widget pulldown = nullptr;
    XtVaGetValues(cascade, XmNsubMenuId, &pulldown, NULL);
    if (!pulldown)
        return false;
    XtAppContext app = XtWidgetToApplicationContext(cascade);
    auto shown = [&] { return XtIsRealized(pulldown) && tvtViewable(pulldown); };
    for (int attempt = 0; attempt < 15 && !shown(); attempt++) {
        if (attempt > 0) {
            TvtKey(XtDisplay(cascade), "Escape");
            TvtPump(app, 100);
        }
        tvtClickWidget(cascade);
        for (int i = 0; i < 40 && !shown(); i++)
            TvtPump(app, 50);
    }
    return shown();
}

// Runs F and returns the text of the message dialog shown meanwhile ("" when
// none appeared), answering it with button PRESS; SHOT names a screenshot.
template <typename F>
std::string tvtDialogDuring(F f, int press = 1, const char *shot = nullptr)
{
    std::string text;
    auto click = [press](Widget d) {
        std::vector<Widget> buttons;
        tvtButtons(d, buttons);
        if (press >= 1 && press <= static_cast<int>(buttons.size()))
            tvtClickWidget(buttons[press - 1]);
    };
    TvtDialogAnswer answer(
        [&](Widget d) {
            std::vector<TvtShown> items;
            tvtCollect(d, items);
            for (auto &i : items)
                text += i.text;
            if (shot)
                TvtScreenshot(XtDisplay(d), XtWindow(XtParent(d)), shot);
            click(d);
        },
        click);
    f();
    return text;
}

inline Dimension tvtWidth(Widget w)
{
    Dimension d = 0;
    XtVaGetValues(w, XmNwidth, &d, NULL);
    return d;
}

inline Dimension tvtHeight(Widget w)
{
    Dimension d = 0;
    XtVaGetValues(w, XmNheight, &d, NULL);
    return d;
}

// Types TEXT into the prompt titled TITLE when it shows, and presses OK.
struct PromptAnswer {
    std::string title, text;
    Widget shell;
    bool done = false;
    XtIntervalId timer = 0;
    PromptAnswer(const char *t, const char *answer, Widget over) : title(t), text(answer), shell(over)
    {
        timer = XtAppAddTimeOut(tvtApp(), 50, tick, this);
    }
    ~PromptAnswer()
    {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    static void tick(XtPointer closure, XtIntervalId *)
    {
        auto *self = static_cast<PromptAnswer *>(closure);
        self->timer = 0;
        Widget form = self->done ? nullptr : tvtShownDialog(self->shell, self->title.c_str());
        if (form) {
            std::vector<Widget> texts, buttons;
            tvtCollectWidgets(form, texts, [](Widget w) { return XmIsText(w) || XmIsTextField(w); });
            tvtButtons(form, buttons, "");
            if (!texts.empty() && !buttons.empty()) {
                XmTextSetString(texts[0], const_cast<char *>(self->text.c_str()));
                tvtClickWidget(buttons[0]);
                self->done = true;
            }
        }
        if (!self->done)
            self->timer = XtAppAddTimeOut(tvtApp(), 50, tick, self);
    }
};
