// The run and make parameters of a node: a desk with a combo box that
// offers the node's history and keeps the answer at its head.
#include <Xm/Xm.h>
#include <Xm/Form.h>
#include <Xm/Text.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "prjdialogs.h"
#include "prjnodes.h"
#include "toolkit/desk.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"

namespace {

std::string trimmed(const char *text)
{
    std::string s = text ? text : "";
    size_t b = s.find_first_not_of(" \t\n\r\f\v");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\n\r\f\v");
    return s.substr(b, e - b + 1);
}

// Return in the combo box answers as the OK button does.
void comboActivate(Widget, XtPointer closure, XtPointer call)
{
    auto *desk = static_cast<XjtDesk *>(closure);
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(call);
    if (cbs && cbs->reason == XmCR_ACTIVATE && XjtDeskIsValid(desk) && desk->buttonCount > 0)
        XtCallCallbacks(desk->buttons[0], XmNactivateCallback, nullptr);
}

l_list *history(NodeItem *node, int kind)
{
    return kind == PRJ_PARAMS_RUN ? PrjNodeGetRunParams(node) : PrjNodeGetMakeParams(node);
}

// The answer TEXT joins the history: an empty entry gives way to a real
// answer, an older copy goes, the answer leads. A node without a history gets one only for a non-empty answer.
void remember(NodeItem *node, int kind, const std::string &text)
{
    int key = kind == PRJ_PARAMS_RUN ? PRJ_KEY_RUN_PARAMS : PRJ_KEY_MAKE_PARAMS;
    l_list *list = history(node, kind);
    if (!list) {
        if (!text.empty())
            PrjNodeAddParam(node, key, text.c_str());
        return;
    }
    if (!text.empty())
        for (l_node *n = list->head; n; n = n->next)
            if (n->data && !*static_cast<char *>(n->data)) {
                l_delete(list, n);
                break;
            }
    PrjNodeAddParam(node, key, text.c_str());
}

} // namespace

char *PrjParamsDialog(NodeItem *node, int kind)
{
    if (!node || node->self != node)
        return nullptr;
    Widget parent = node->window && node->window->w.shell ? node->window->w.shell : xjtTopLevel;
    Widget shell = parent ? XjtGetShell(parent) : nullptr;
    Cursor busy = 0;
    if (shell && XtIsRealized(shell)) {
        busy = XCreateFontCursor(XtDisplay(shell), 150 /* XC_watch */);
        XDefineCursor(XtDisplay(shell), XtWindow(shell), busy);
        XFlush(XtDisplay(shell));
    }
    XjtDesk *desk = nullptr;
    CreateDesk(parent, 5, 5, kind == PRJ_PARAMS_RUN ? "Run parameters" : "Make parameters", &desk);
    if (!desk)
        return nullptr;
    XjtDeskItem *label = nullptr;
    SetLabel(desk, 0.3f, 0.3f, "Enter parameters:", &label);
    Dimension below = label ? Dimension(label->height + 12) : 30;
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNcomboBoxType, XjtDROP_DOWN_COMBO_BOX); n++;
    XtSetArg(args[n], XmNvisibleItemCount, 6); n++;
    Widget combo = XjtCreateComboBox(desk->work, const_cast<char *>("paramsCombo"), args, n);
    XtVaSetValues(combo, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, below, XmNleftAttachment, XmATTACH_FORM,
                  XmNleftOffset, 10, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10, NULL);
    for (l_node *h = history(node, kind) ? history(node, kind)->head : nullptr; h; h = h->next) {
        XmString s = XmStringCreateLocalized(static_cast<char *>(h->data));
        XjtComboBoxAddItem(combo, s, 0, False);
        XmStringFree(s);
    }
    XtManageChild(combo);
    // The desk grows to fit the combo box.
    Dimension width = 0, height = 0;
    XtVaGetValues(combo, XmNwidth, &width, XmNheight, &height, NULL);
    desk->extentX = std::max<unsigned short>(desk->extentX, static_cast<unsigned short>(width + 20));
    desk->extentY = std::max<unsigned short>(desk->extentY, static_cast<unsigned short>(below + height + 10));
    OpenDesk(desk);
    XtAddCallback(combo, XmNactivateCallback, comboActivate, desk);
    if (Widget text = XjtComboBoxGetText(combo))
        XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    if (busy) {
        XUndefineCursor(XtDisplay(shell), XtWindow(shell));
        XFreeCursor(XtDisplay(shell), busy);
    }
    int answer = 0;
    while ((answer = UseDesk(desk, nullptr)) == 0 || answer == 3) {
    }
    if (answer != 1) {
        // Cancel, or the desk was closed.
        if (answer != -1)
            CloseDesk(desk);
        return nullptr;
    }
    Widget text = XjtComboBoxGetText(combo);
    char *typed = text ? XmTextGetString(text) : nullptr;
    std::string value = trimmed(typed);
    XtFree(typed);
    remember(node, kind, value);
    CloseDesk(desk);
    return XtNewString(value.c_str());
}
