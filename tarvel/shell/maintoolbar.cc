// The main window's tool bar: its procedures are the menu items' own.
#include "maintoolbar.h"

#include "toolkit/icons.h"

#include <Xm/Xm.h>

// Turns a fixed table into the main window's tool bar. Each row's icons, help text and procedure
// go into parallel arrays, which become a button set and then a widget managed under the form. The
// set is freed with the widget, or at once when no widget could be made.
Widget AppCreateToolBar(Widget form, AppActionLookup procedureOf)
{
    static const struct {
        const char *picture;
        const char *help;
        const char *action;
    } buttons[] = {
        {"new_project", "Create a new project|New project", "new_project"},
        {"import_project", "Import project from existing make file|Import project", "import_project"},
        {"save_project", "Save current project to disk file|Save project", "save_project"},
        {nullptr, nullptr, nullptr},
        {"edit_file", "Select file and place it into editor|Edit file", "edit"},
        {"run_process", "Execute program via log window|Run process", "run"},
        {nullptr, nullptr, nullptr},
        {"tools_options", "Set default tools options|Tools Options", "set_tools_options"},
    };
    // Counts the gap rows too, 8 in all, so one index fits every array and the finished set.
    const int count = (int)XtNumber(buttons);
    XjtIcon *icons[count], *insensitive[count];
    char *helps[count];
    XtCallbackProc procs[count];
    for (int i = 0; i < count; i++) {
        icons[i] = insensitive[i] = nullptr;
        if (buttons[i].picture)
            XjtToolBarIconLoad(form, buttons[i].picture, &icons[i], &insensitive[i]);
        helps[i] = (char *)buttons[i].help;
        procs[i] = buttons[i].action && procedureOf ? procedureOf(buttons[i].action) : nullptr;
    }
    // The buttons' records live as long as the tool bar.
    XjtToolBarButtonSet *set = XjtCreateToolBarButtons(count, icons, helps, procs, (XtPointer) "+tool bar");
    // The creation call takes only the normal icons, so the insensitive ones are added before the
    // bar is built.
    for (int i = 0; i < count; i++)
        set->buttons[i]->insensitiveIcon = insensitive[i];
    Widget bar = XjtCreateToolBar(form, set);
    if (!bar) {
        XjtDestroyToolBarButtons(set);
        return nullptr;
    }
    // From here the widget's destruction frees the set; freeing it elsewhere as well would release
    // it twice.
    XtAddCallback(
        bar, XmNdestroyCallback,
        [](Widget, XtPointer s, XtPointer) { XjtDestroyToolBarButtons(static_cast<XjtToolBarButtonSet *>(s)); }, set);
    XtManageChild(bar);
    return bar;
}
