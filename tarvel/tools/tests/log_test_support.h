// Helpers of the log window tests: the application, a project window
// stand-in (a shell with a form holding the paned window the log pane goes
// into), options tools with "-ll" and "-lnl", and reading a page's lines.
#pragma once

#include <gtest/gtest.h>

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PanedW.h>

#include <string>
#include <vector>

#include "../../../libtarvel/toolkit/tests/dialogs_testutil.h"
#include "itemviews/PrjTree.h"
#include "log.h"
#include "widgets/Folder.h"

// A project window stand-in: shell, form, outer paned window with a view
// area above the log.
struct ProjectStandIn {
    Widget shell = nullptr, form = nullptr, outer = nullptr, views = nullptr;
    LogProject project{};
    IDECfgTool *tools[4] = {};
    LogWindow *log = nullptr;

    explicit ProjectStandIn(bool tearOff = false) {
        tvtApp();
        shell = XtVaAppCreateShell("project", "Tarvel", topLevelShellWidgetClass, XtDisplay(xjtTopLevel), XmNx, 30,
                                   XmNy, 30, XmNwidth, 500, XmNheight, 300, NULL);
        form = XtVaCreateManagedWidget("projectForm", xmFormWidgetClass, shell, NULL);
        outer = XtVaCreateManagedWidget("outerPane", xmPanedWindowWidgetClass, form, XmNtopAttachment,
                                        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                                        XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        views = XtVaCreateManagedWidget("viewAreas", xmLabelWidgetClass, outer, XmNheight, 200, NULL);
        XtRealizeWidget(shell);
        TvtPump(tvtApp(), 100);
        project.name = "demo";
        project.shell = shell;
        project.outerPane = outer;
        project.viewAreasPane = views;
        project.logAsTearOff = tearOff;
        project.logShowPrompt = True;
        project.tools = tools;
    }
    // A tool NAME whose command begins with COMMAND.
    void addTool(const char *name, const char *command) {
        auto *t = (IDECfgTool *)XtCalloc(1, sizeof(IDECfgTool));
        t->name = XtNewString(name);
        t->command = XtNewString(command);
        tools[project.toolCount++] = t;
    }
    ~ProjectStandIn() {
        if (log)
            LogWindowClose(log);
        TvtPump(tvtApp(), 50);
        XtDestroyWidget(shell);
        TvtPump(tvtApp(), 20);
        for (int i = 0; i < project.toolCount; i++) {
            XtFree(tools[i]->name);
            XtFree(tools[i]->command);
            XtFree((char *)tools[i]);
        }
        XtFree(project.logGeometry);
    }
};

// An options tool with the text fields "-ll" and "-lnl" (kind 1, numbers).
struct OptionsTool {
    IDECfgTextItem ll{}, lnl{};
    IDECfgItem *items[2];
    IDECfgDivision division{};
    IDECfgDivision *divisions[1];
    IDECfgTool tool{};
    OptionsTool(const char *lineLimit, const char *lineCount) {
        for (auto *t : {&ll, &lnl}) {
            t->head.type = IDECfgEditBox;
            t->kind = 1;
        }
        ll.prefix = XtNewString("-ll");
        ll.text = XtNewString(lineLimit);
        lnl.prefix = XtNewString("-lnl");
        lnl.text = XtNewString(lineCount);
        items[0] = &ll.head;
        items[1] = &lnl.head;
        division.itemCount = 2;
        division.items = items;
        divisions[0] = &division;
        tool.divisionCount = 1;
        tool.divisions = divisions;
    }
    ~OptionsTool() {
        XtFree(ll.prefix);
        XtFree(ll.text);
        XtFree(lnl.prefix);
        XtFree(lnl.text);
    }
};

// The labels of the items below PARENT (the top level when null), in order.
// One walk along the siblings: the waits below read them after every event,
// while a flood of output adds thousands of lines a second.
inline std::vector<std::string> logLabels(Widget tree, t_node *parent = nullptr) {
    std::vector<std::string> out;
    for (t_node *item = XmPrjTreeFindFirstChild(tree, parent); item; item = item->next_sibling) {
        char *s = XmPrjTreeGetNameItem(tree, item);
        out.push_back(s ? s : "");
    }
    return out;
}

inline std::string logJoined(Widget tree, t_node *parent = nullptr) {
    std::string s;
    for (auto &l : logLabels(tree, parent))
        s += l + "\n";
    return s;
}

// Pumps until the page's tree holds a line TEXT (at most MS ms).
inline bool logWaitFor(LogPage *page, const std::string &text, int ms = 10000) {
    struct C {
        LogPage *page;
        std::string text;
    } c{page, text};
    return TvtPumpUntil(
        tvtApp(), ms,
        [](void *p) {
            auto *c = static_cast<C *>(p);
            for (auto &l : logLabels(c->page->tree, c->page->grouped ? c->page->fullLogItem : nullptr))
                if (l == c->text)
                    return true;
            return false;
        },
        &c);
}

// Pumps until the page's run has ended (its state is idle again).
inline bool logWaitIdle(LogPage *page, int ms = 10000) {
    return TvtPumpUntil(
        tvtApp(), ms, [](void *p) { return static_cast<LogPage *>(p)->runState == 0; }, page);
}

// Runs pending work procedures (the pumps above take only events, timers
// and input): one blocking event round, woken by a timer.
inline void logRunWorkProcs() {
    for (int i = 0; i < 3; i++)
        TvtProcessAwake(tvtApp(), XtDisplay(xjtTopLevel), [] { XtAppProcessEvent(tvtApp(), XtIMAll); });
}

// Presses button N (1-based) of the next message dialog as soon as it is
// up, from a timer that runs inside the dialog's own wait.
struct LogDialogPress {
    int button;
    bool pressed = false;
    std::string text;
    XtIntervalId timer;
    explicit LogDialogPress(int n) : button(n) { timer = XtAppAddTimeOut(tvtApp(), 50, tick, this); }
    ~LogDialogPress() {
        if (timer)
            XtRemoveTimeOut(timer);
    }
    static void tick(XtPointer p, XtIntervalId *) {
        auto *self = static_cast<LogDialogPress *>(p);
        self->timer = 0;
        Widget d = xjtConditWidget;
        if (d && XtIsManaged(d) && !self->pressed) {
            std::vector<TvtShown> shown;
            tvtCollect(d, shown);
            for (auto &s : shown)
                self->text += s.text;
            std::vector<Widget> buttons;
            tvtButtons(d, buttons);
            if ((int)buttons.size() >= self->button) {
                self->pressed = true;
                XtCallCallbacks(buttons[self->button - 1], XmNactivateCallback, nullptr);
                // The dialog's wait looks at its answer after the next X
                // event: send one.
                XEvent ev{};
                ev.xexpose.type = Expose;
                ev.xexpose.window = XtWindow(xjtTopLevel);
                ev.xexpose.width = ev.xexpose.height = 1;
                XSendEvent(XtDisplay(xjtTopLevel), XtWindow(xjtTopLevel), False, ExposureMask, &ev);
                XFlush(XtDisplay(xjtTopLevel));
                return;
            }
        }
        self->timer = XtAppAddTimeOut(tvtApp(), 50, tick, self);
    }
};
