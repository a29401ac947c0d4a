// What a Window menu and a Control Panel list show, as one line of text,
// shared by the window-registry test and its second process.
#pragma once

#include "itemviews/PrjTree.h"

#include <X11/IntrinsicP.h>
#include <Xm/CascadeB.h>
#include <Xm/PushB.h>
#include <string>

// "label" for a push button, "label{...}" for a cascade with its submenu,
// separated by ",".
inline std::string describeMenu(Widget pane) {
    std::string out;
    if (!pane)
        return out;
    CompositeWidget c = reinterpret_cast<CompositeWidget>(pane);
    for (Cardinal i = 0; i < c->composite.num_children; i++) {
        Widget w = c->composite.children[i];
        if (w->core.being_destroyed || !XtIsManaged(w) || (!XmIsPushButton(w) && !XmIsCascadeButton(w)))
            continue;
        if (!out.empty())
            out += ",";
        XmString s = nullptr;
        XtVaGetValues(w, XmNlabelString, &s, NULL);
        char *t = nullptr;
        XmStringGetLtoR(s, (String)XmFONTLIST_DEFAULT_TAG, &t);
        out += t ? t : "";
        XtFree(t);
        XmStringFree(s);
        if (XmIsCascadeButton(w)) {
            Widget sub = nullptr;
            XtVaGetValues(w, XmNsubMenuId, &sub, NULL);
            out += "{" + describeMenu(sub) + "}";
        }
    }
    return out;
}

// "label@level" of every item from N on, in pre-order.
inline void describeItems(Widget t, t_node *n, std::string &out) {
    for (; n; n = n->next_sibling) {
        if (!out.empty())
            out += ",";
        char *label = XmPrjTreeGetNameItem(t, n);
        out += std::string(label ? label : "") + "@" + std::to_string(n->level);
        describeItems(t, n->first_child, out);
    }
}

inline std::string describeTree(Widget t) {
    std::string out;
    if (t_node *root = XmPrjTreeGetRoot(t))
        describeItems(t, root->first_child, out);
    return out;
}
