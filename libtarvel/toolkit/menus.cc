// Menus built from XjtMenu / XjtMenuItem data, the message area and the
// short help shown in it while menu entries are armed.
#include "toolkit/menus.h"

#include "base/i18n.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"

#include <Xm/XmP.h>
#include <Xm/ArrowB.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/DrawnB.h>
#include <Xm/Frame.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/RowColumnP.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <X11/Shell.h>
#include <X11/keysym.h>

#include <cctype>
#include <cstring>
#include <strings.h>

// Builds Motif menus from item tables and shows the help of the armed entry in the window's
// message area. XjtCreateSubmenu makes a pane and hands its items to XjtCreateMenuItem, which
// recurses for submenus and keeps an XjtMenuItemHelp record in the entry's XmNuserData for the
// callbacks. Arming saves the message text per shell window and disarming restores it. Activation
// takes two steps: the widget callback copies its data and queues a zero timer, and the
// application's procedure runs from that timer. A flag on the message label switches the arm and
// disarm handling on and off.
Widget xjtMessageArea = nullptr;

// Allocated when an entry is first armed. While it is 0 the lookups answer "nothing saved" without
// asking Xlib.
static XContext savedHelpContext = 0;
// The pane of the option menu being built (its entries take no submenus).
static Widget optionPaneInProgress = nullptr;

// ---- message area -------------------------------------------------------------

static Widget messageLabel(Widget w)
{
    if (!w || w->core.being_destroyed)
        return nullptr;
    Widget shell = XjtGetWMShell(w);
    if (!shell || shell->core.being_destroyed)
        return nullptr;
    Widget parent = XtParent(w);
    // W may be the message label itself, known by its exact class and the name of its parent.
    if (XtClass(w) == xmLabelWidgetClass && parent && strcmp(XtName(parent), "xjtMessageArea") == 0)
        return w;
    // For an entry whose pane allows tear-off and sits in a transient shell, the search starts
    // from the window above that shell.
    if (XtIsTransientShell(shell) && parent && XmIsRowColumn(parent)) {
        unsigned char tearOff = XmTEAR_OFF_DISABLED;
        XtVaGetValues(parent, XmNtearOffModel, &tearOff, NULL);
        if (tearOff == XmTEAR_OFF_ENABLED && XtParent(shell))
            shell = XjtGetWMShell(XtParent(shell));
    }
    Widget candidate = w;
    if (strcmp(XtName(w), "xjtMessageArea") != 0) {
        Widget found = XtNameToWidget(shell, "*xjtMessageArea");
        // Areas of the same name may be nested; the loop goes down to the innermost one.
        while (found) {
            Widget inner = XtNameToWidget(found, "*xjtMessageArea");
            if (!inner)
                break;
            found = inner;
        }
        if (found)
            candidate = found;
    }
    if ((XmIsFrame(candidate) || XmIsForm(candidate)) && XtIsManaged(candidate)) {
        CompositeWidget cw = (CompositeWidget)candidate;
        // The class is compared exactly, so push buttons and other subclasses of Label in the area
        // are passed over.
        for (Cardinal i = 0; i < cw->composite.num_children; i++)
            if (XtClass(cw->composite.children[i]) == xmLabelWidgetClass)
                return cw->composite.children[i];
    }
    return nullptr;
}

static void freeFlag(Widget, XtPointer closure, XtPointer) { XtFree((char *)closure); }

// The short-help flag of a message area label, made on first use.
static unsigned char *helpFlag(Widget label, bool create)
{
    XtPointer data = nullptr;
    XtVaGetValues(label, XmNuserData, &data, NULL);
    // A new flag starts at 1. Without CREATE the result may be NULL, which
    // XjtGetShortHelpSensitive reports as False.
    if (!data && create) {
        data = XtCalloc(1, 1);
        *(unsigned char *)data = 1;
        XtVaSetValues(label, XmNuserData, data, NULL);
        // The label owns its flag: freeFlag releases it when the label is destroyed.
        XtAddCallback(label, XtNdestroyCallback, freeFlag, data);
    }
    return (unsigned char *)data;
}

Widget XjtCreateMessageArea(Widget parent)
{
    Widget frame = XtVaCreateManagedWidget("xjtMessageArea", xmFrameWidgetClass, parent,
                                           XmNshadowType, XmSHADOW_OUT, NULL);
    // The label shows its widget name until the first help text arrives. With XmNrecomputeSize
    // off, a long text does not make the label ask for a new size.
    Widget label = XtVaCreateManagedWidget("Ready", xmLabelWidgetClass, frame, XmNalignment,
                                           XmALIGNMENT_BEGINNING, XmNrecomputeSize, False, NULL);
    *helpFlag(label, true) = 1;
    return frame;
}

// Shows TEXT up to the first '|' or 255 bytes, dropping each '^' together with the character after
// it and turning newlines into blanks: "^OOpen|file" shows "Open". An empty TEXT returns early, so
// this cannot clear the area.
void XjtSetShortHelp(Widget w, const char *text)
{
    if (!w || w->core.being_destroyed || !text || !*text)
        return;
    Widget label = messageLabel(w);
    if (!label)
        return;
    char shown[256];
    size_t n = 0;
    for (const char *p = text; *p && *p != '|' && p - text < 255; p++) {
        if (*p == '^') {
            if (!p[1])
                break;
            p++;
            continue;
        }
        shown[n++] = *p == '\n' ? ' ' : *p;
    }
    shown[n] = 0;
    // The shortened text is the key for the translation, so a catalogue entry must be written
    // without the '^' pairs and the part after '|'.
    XmString str = XmStringCreateLocalized(tvi18n_gettext(shown));
    helpFlag(label, true);
    XmString current = nullptr;
    XtVaGetValues(label, XmNlabelString, &current, NULL);
    // An equal text is left alone, which spares a redraw. The string read back from the label is a
    // copy and is freed in both cases.
    bool same = current && XmStringCompare(current, str);
    if (current)
        XmStringFree(current);
    if (!same) {
        XtVaSetValues(label, XmNlabelString, str, NULL);
        if (XtIsRealized(label)) {
            XSync(XtDisplay(label), False);
            ForceUpdate(label);
        }
    }
    XmStringFree(str);
}

// NULL means that W's window has no message area or label text could not be read from one; an
// unreadable text gives a new empty string, so every non-NULL result can go to XtFree.
char *XjtGetShortHelp(Widget w)
{
    if (!w || w->core.being_destroyed)
        return nullptr;
    Widget label = messageLabel(w);
    if (!label)
        return nullptr;
    XmString current = nullptr;
    XtVaGetValues(label, XmNlabelString, &current, NULL);
    if (!current)
        return XtNewString("");
    char *text = (char *)XmStringUnparse(current, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                         nullptr, 0, XmOUTPUT_ALL);
    XmStringFree(current);
    return text ? text : XtNewString("");
}

// Makes the flag if there is none yet, so switching help off holds even before the first text is
// shown.
void XjtSetShortHelpSensitive(Widget w, Boolean on)
{
    Widget label = messageLabel(w);
    if (label)
        *helpFlag(label, true) = on ? 1 : 0;
}

Boolean XjtGetShortHelpSensitive(Widget w)
{
    Widget label = messageLabel(w);
    if (!label)
        return False;
    unsigned char *flag = helpFlag(label, false);
    return flag && *flag ? True : False;
}

void xjtsetshorthelp_(Widget *w, const char *text) { XjtSetShortHelp(w ? *w : nullptr, text); }

// BUFFER needs 256 bytes even for a short text: strncpy pads with zeros up to 255, and the last
// byte is set on its own.
void xjtgetshorthelp_(Widget *w, char *buffer)
{
    if (!buffer)
        return;
    buffer[0] = 0;
    char *text = XjtGetShortHelp(w ? *w : nullptr);
    if (text) {
        strncpy(buffer, text, 255);
        buffer[255] = 0;
        XtFree(text);
    }
}

// ---- arm, disarm, activate -------------------------------------------------------

static XjtMenuItemHelp *helpRecord(Widget entry)
{
    // XmNuserData has to be NULL or a record from XjtCreateMenuItem; anything else stored there
    // would be read as one.
    XtPointer data = nullptr;
    XtVaGetValues(entry, XmNuserData, &data, NULL);
    return (XjtMenuItemHelp *)data;
}

static Window shellWindow(Widget w)
{
    Widget shell = XjtGetWMShell(w);
    // An unrealized shell has no window to serve as a key; findSaved and dropSavedText take 0 as
    // nothing saved.
    return shell && XtIsRealized(shell) ? XtWindow(shell) : 0;
}

// Text shown before the first armed entry of a window, and the entry armed
// last (kept in the context of the window-manager shell's window).
struct SavedHelp {
    char *text;
    Widget entry;
};

static void dropSavedText(Display *dpy, Window win)
{
    XPointer old = nullptr;
    if (savedHelpContext && win && XFindContext(dpy, win, savedHelpContext, &old) == 0) {
        SavedHelp *saved = (SavedHelp *)old;
        // Xlib's context holds just the pointer, so the text and the record are freed here besides
        // removing the association.
        XtFree(saved->text);
        XtFree((char *)saved);
        XDeleteContext(dpy, win, savedHelpContext);
    }
}

static SavedHelp *findSaved(Display *dpy, Window win)
{
    XPointer found = nullptr;
    if (savedHelpContext && win && XFindContext(dpy, win, savedHelpContext, &found) == 0)
        return (SavedHelp *)found;
    return nullptr;
}

// Arming A and then B works like this: A saves "Ready", B keeps that text and becomes
// saved->entry, disarming A then does nothing, and disarming B brings "Ready" back.
void XjtMenuButtonArmCallback(Widget entry, XtPointer, XtPointer)
{
    if (!entry || entry->core.being_destroyed || !XjtGetShortHelpSensitive(entry))
        return;
    if (!savedHelpContext)
        savedHelpContext = XrmUniqueQuark();
    XjtMenuItemHelp *help = helpRecord(entry);
    // A status widget set with XjtSetStatusBarForMenu redirects the text, but the saved record is
    // still filed under the entry's own shell window.
    Widget target = help && help->statusWidget ? help->statusWidget : entry;
    Window win = shellWindow(entry);
    if (!win)
        return;
    // Menus may arm the next entry before they disarm the previous one: the
    // text from before the first arm stays the one to restore.
    SavedHelp *saved = findSaved(XtDisplay(entry), win);
    if (!saved) {
        saved = (SavedHelp *)XtCalloc(1, sizeof *saved);
        saved->text = XjtGetShortHelp(target);
        XSaveContext(XtDisplay(entry), win, savedHelpContext, (XPointer)saved);
    }
    saved->entry = entry;
    // An entry without help shows the saved text again, so the help of the entry armed before it
    // does not linger.
    if (help && help->help && *help->help)
        XjtSetShortHelp(target, help->help);
    else if (saved->text)
        XjtSetShortHelp(target, saved->text);
}

void XjtMenuButtonDisarmCallback(Widget entry, XtPointer, XtPointer)
{
    if (!savedHelpContext || !entry || entry->core.being_destroyed ||
        !XjtGetShortHelpSensitive(entry))
        return;
    XjtMenuItemHelp *help = helpRecord(entry);
    Widget target = help && help->statusWidget ? help->statusWidget : entry;
    Window win = shellWindow(entry);
    SavedHelp *saved = findSaved(XtDisplay(entry), win);
    // Another entry has been armed since, and the text on show is its help; restoring now would
    // wipe it.
    if (!saved || saved->entry != entry)
        return;
    if (saved->text)
        XjtSetShortHelp(target, saved->text);
    dropSavedText(XtDisplay(entry), win);
}

// The record and its help string belong to the entry and end here, so no code may use the record
// once the entry is destroyed.
void XjtMenuButtonDestroyCallback(Widget entry, XtPointer clientData, XtPointer)
{
    XjtMenuItemHelp *help = (XjtMenuItemHelp *)clientData;
    if (savedHelpContext) {
        dropSavedText(XtDisplay(entry), shellWindow(entry));
        savedHelpContext = 0;
    }
    if (help) {
        XtFree(help->help);
        XtFree((char *)help);
    }
}

// Forgets the saved text without putting it back in the message area.
void XjtMenuFreeSavedShortHelp(Widget w)
{
    if (w)
        dropSavedText(XtDisplay(w), shellWindow(w));
}

// Joins an activation to its timer. It is allocated apart from the help record, which dies with
// the entry, so that the timer can still learn that the entry is gone.
struct PendingActivation {
    XjtMenuItemHelp *help;
    Widget entry;
};

static void entryGone(Widget, XtPointer closure, XtPointer)
{
    ((PendingActivation *)closure)->entry = nullptr;
}

// Second step of an activation, outside the widget's own callback. The help record is valid only
// while the entry exists, so a cleared entry ends the step before help is read.
static void runActivation(XtPointer closure, XtIntervalId *)
{
    PendingActivation *pending = (PendingActivation *)closure;
    Widget entry = pending->entry;
    if (!entry) {
        XtFree((char *)pending);
        return;
    }
    XtRemoveCallback(entry, XtNdestroyCallback, entryGone, pending);
    XjtMenuItemHelp *help = pending->help;
    XtFree((char *)pending);
    Display *dpy = XtDisplay(entry);
    // activateEntry grabbed the server; the grab has to end before application code runs, or other
    // clients would stay blocked for as long as the procedure takes.
    XUngrabServer(dpy);
    XSync(dpy, False);
    // A callData given in the menu item wins; otherwise the procedure gets the reason, event and
    // third word copied at activation.
    XtPointer callData = help->callData ? help->callData : (XtPointer)&help->savedCallData;
    // The procedure may destroy the entry (closing the window the menu is
    // in): outside a dispatch that frees it at once.
    bool gone = false;
    XtCallbackProc markGone = [](Widget, XtPointer flag, XtPointer) { *(bool *)flag = true; };
    XtAddCallback(entry, XtNdestroyCallback, markGone, &gone);
    help->procedure(entry, help->closure, callData);
    // The entry and its help record have been freed by now, so neither may be touched.
    if (gone)
        return;
    // The flag lives in this stack frame, so the callback that writes to it must not outlast the
    // function.
    XtRemoveCallback(entry, XtNdestroyCallback, markGone, &gone);
    if (!entry->core.being_destroyed) {
        // The flag has been off since activateEntry, so a disarm in between returned early and
        // left the help on show. Switching it on and disarming by hand restores the saved text
        // now.
        XjtSetShortHelpSensitive(entry, True);
        XjtMenuButtonDisarmCallback(entry, nullptr, nullptr);
    }
}

// The call data of these classes goes on after reason and event, so activateEntry may read one
// more word. For other entries third stays 0.
static bool hasThirdWord(Widget w)
{
    return XmIsPushButton(w) || XmIsToggleButton(w) || XmIsDrawnButton(w) || XmIsArrowButton(w);
}

static void activateEntry(Widget entry, XtPointer clientData, XtPointer callData)
{
    XjtMenuItemHelp *help = (XjtMenuItemHelp *)clientData;
    Display *dpy = XtDisplay(entry);
    XGrabServer(dpy);
    XSync(dpy, False);
    XmAnyCallbackStruct *cbs = (XmAnyCallbackStruct *)callData;
    memset(&help->savedCallData, 0, sizeof help->savedCallData);
    if (cbs) {
        help->savedCallData.reason = cbs->reason;
        help->savedCallData.event = nullptr;
        // Xt's event is good only during the current dispatch, while the procedure runs later from
        // the timer; savedCallData therefore points at a copy inside the record.
        if (cbs->event) {
            help->eventCopy = *cbs->event;
            help->savedCallData.event = &help->eventCopy;
        }
        if (hasThirdWord(entry))
            help->savedCallData.third = ((XmPushButtonCallbackStruct *)cbs)->click_count;
    }
    XjtSetShortHelpSensitive(entry, False);
    PendingActivation *pending = (PendingActivation *)XtMalloc(sizeof *pending);
    pending->help = help;
    pending->entry = entry;
    // If the entry is destroyed before the timer fires, entryGone clears pending->entry and the
    // procedure is not run.
    XtAddCallback(entry, XtNdestroyCallback, entryGone, pending);
    // Even with an interval of 0 the timer waits until control is back in the event loop, after
    // the present callbacks have returned.
    XtAppAddTimeOut(XtWidgetToApplicationContext(entry), 0, runActivation, pending);
}

// ---- building menus -----------------------------------------------------------------

static bool isHelpTitle(const char *title)
{
    // One character may stand before the word, so "Help" and "_Help" both match, in upper or lower
    // case.
    return title && (strcasecmp(title, "Help") == 0 || (*title && strcasecmp(title + 1, "Help") == 0));
}

// The result is the widget to place or address: the cascade button of a titled pulldown, the
// option menu for XjtMENU_OPTION, otherwise the pane itself. An unknown kind gives NULL. Apart
// from the cascade button, what comes back is not yet managed.
Widget XjtCreateSubmenu(Widget parent, int kind, const char *title, int mnemonic, int history,
                        XjtMenuItem *items)
{
    Widget pane;
    switch (kind) {
    case XjtMENU_BAR:
        pane = XmCreateMenuBar(parent, (char *)"xjtMenuBar", nullptr, 0);
        break;
    case XjtMENU_PULLDOWN:
    case XjtMENU_OPTION:
        pane = XmCreatePulldownMenu(parent, (char *)"xjtPulldownMenu", nullptr, 0);
        break;
    case XjtMENU_POPUP:
        pane = XmCreatePopupMenu(parent, (char *)"xjtPopupMenu", nullptr, 0);
        break;
    default:
        return nullptr;
    }
    Widget result = pane;
    if ((kind == XjtMENU_PULLDOWN && title) || kind == XjtMENU_OPTION) {
        XmString label = XmStringCreateLocalized(tvi18n_gettext(title ? title : ""));
        Arg args[3];
        Cardinal n = 0;
        XtSetArg(args[n], XmNsubMenuId, pane); n++;
        XtSetArg(args[n], XmNlabelString, label); n++;
        if (mnemonic) {
            XtSetArg(args[n], XmNmnemonic, (KeySym)mnemonic); n++;
        }
        if (kind == XjtMENU_OPTION) {
            result = XmCreateOptionMenu(parent, (char *)"xjtOptionMenu", args, n);
        } else {
            result = XtCreateManagedWidget(title, xmCascadeButtonWidgetClass, parent, args, n);
            // Motif sets the XmNmenuHelpWidget of a menu bar apart, at its far end.
            if (isHelpTitle(title) && XmIsRowColumn(parent))
                XtVaSetValues(parent, XmNmenuHelpWidget, result, NULL);
        }
        // The widgets made above hold their own copy of the label.
        XmStringFree(label);
    }
    // The previous value is put back after the loop, so building one menu during another does not
    // upset the outer one.
    Widget outerOption = optionPaneInProgress;
    if (kind == XjtMENU_OPTION)
        optionPaneInProgress = pane;
    // An item with a NULL name ends the table. HISTORY counts from 0, separators included, and
    // picks the entry that an option menu shows first.
    for (int i = 0; items && items[i].name; i++) {
        XjtCreateMenuItem(pane, &items[i]);
        if (kind == XjtMENU_OPTION && i == history && items[i].widget)
            XtVaSetValues(result, XmNmenuHistory, items[i].widget, NULL);
    }
    optionPaneInProgress = outerOption;
    return result;
}

Widget XjtCreateMenu(Widget parent, XjtMenu *menu)
{
    if (!menu)
        return nullptr;
    return XjtCreateSubmenu(parent, (int)menu->kind, menu->title, (int)menu->mnemonic,
                            (int)menu->history, menu->items);
}

// True for the pulldown pane of an option menu.
static bool isOptionPane(Widget pane)
{
    // During the build the static variable gives the answer; for a finished pane the widgets it is
    // posted from are checked for a row column of the option type.
    if (pane == optionPaneInProgress)
        return true;
    if (!XmIsRowColumn(pane))
        return false;
    XmRowColumnWidget rc = (XmRowColumnWidget)pane;
    for (int i = 0; i < rc->row_column.postFromCount; i++) {
        Widget from = rc->row_column.postFromList[i];
        unsigned char type = XmWORK_AREA;
        if (from && XmIsRowColumn(from)) {
            XtVaGetValues(from, XmNrowColumnType, &type, NULL);
            if (type == XmMENU_OPTION)
                return true;
        }
    }
    return false;
}

namespace {

bool isMenuEntry(Widget w)
{
    return XmIsPushButton(w) || XmIsPushButtonGadget(w) || XmIsToggleButton(w) || XmIsToggleButtonGadget(w) ||
           XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w);
}

// The label of entry W as text in the locale's encoding (XtFree it), or NULL.
char *entryLabel(Widget w)
{
    XmString s = nullptr;
    XtVaGetValues(w, XmNlabelString, &s, NULL);
    if (!s)
        return nullptr;
    char *text = (char *)XmStringUnparse(s, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL);
    XmStringFree(s);
    return text;
}

} // namespace

// The first pass marks the keys in use, so that a chosen key cannot clash with a fixed one further
// down. "File", "Find" and "Format" without mnemonics get F, i and o.
void XjtGiveMnemonics(Widget pane)
{
    if (!pane || !XmIsRowColumn(pane))
        return;
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(pane, XmNchildren, &children, XmNnumChildren, &count, NULL);
    bool taken[256] = {};
    for (Cardinal i = 0; i < count; i++) {
        KeySym m = NoSymbol;
        if (isMenuEntry(children[i]))
            XtVaGetValues(children[i], XmNmnemonic, &m, NULL);
        // XK_VoidSymbol lies above 0xff and marks nothing; the limit also keeps the index inside
        // the table.
        if (m != NoSymbol && m < 0x100)
            taken[tolower((int)m)] = true;
    }
    for (Cardinal i = 0; i < count; i++) {
        KeySym m = NoSymbol;
        // The tear-off control is a kind of push button and passes isMenuEntry, so it is left out
        // by class name.
        if (!isMenuEntry(children[i]) || !strcmp(XtClass(children[i])->core_class.class_name, "XmTearOffButton"))
            continue;
        XtVaGetValues(children[i], XmNmnemonic, &m, NULL);
        // An entry without one has XK_VoidSymbol (or, set so, NoSymbol).
        char *label = m == NoSymbol || m == XK_VoidSymbol ? entryLabel(children[i]) : nullptr;
        for (const char *c = label; c && *c; c++) {
            unsigned char ch = (unsigned char)*c;
            // Bytes from 0x80 up may be part of a multibyte character, so only ASCII letters and
            // digits are taken.
            if (ch < 0x80 && isalnum(ch) && !taken[tolower(ch)]) {
                taken[tolower(ch)] = true;
                XtVaSetValues(children[i], XmNmnemonic, (KeySym)ch, NULL);
                break;
            }
        }
        XtFree(label);
    }
}

// Returns NULL for the end item and for a submenu inside an option pane, in both cases before
// item->widget is set.
Widget XjtCreateMenuItem(Widget pane, XjtMenuItem *item)
{
    if (!pane || !item || !item->name)
        return nullptr;
    // The three slots are for the mnemonic, the accelerator and the accelerator text.
    Arg args[3];
    Cardinal n = 0;
    XmString accText = nullptr;
    if (item->mnemonic) {
        XtSetArg(args[n], XmNmnemonic, (KeySym)item->mnemonic); n++;
    }
    if (item->accelerator) {
        XtSetArg(args[n], XmNaccelerator, item->accelerator); n++;
        accText = XmStringCreateLocalized((char *)(item->acceleratorText ? item->acceleratorText : ""));
        XtSetArg(args[n], XmNacceleratorText, accText); n++;
    }
    Widget w;
    if (!item->submenu) {
        WidgetClass cls = item->widgetClass ? *item->widgetClass : xmPushButtonWidgetClass;
        w = XtCreateManagedWidget(item->name, cls, pane, args, n);
        // The widget keeps the untranslated name, so resource files match it in any language; the
        // translation goes into the label. Separators are no labels and are skipped.
        if (XmIsLabel(w)) {
            XmString label = XmStringCreateLocalized(tvi18n_gettext(item->name));
            XtVaSetValues(w, XmNlabelString, label, NULL);
            XmStringFree(label);
        }
    } else {
        if (isOptionPane(pane)) {
            if (accText)
                XmStringFree(accText);
            return nullptr;
        }
        w = XjtCreateSubmenu(pane, XjtMENU_PULLDOWN, item->name, (int)item->mnemonic,
                             (int)item->history, item->submenu);
        // The submenu's cascade button was made with a label and mnemonic; this adds the
        // accelerator settings.
        if (n)
            XtSetValues(w, args, n);
    }
    if (accText)
        XmStringFree(accText);
    item->widget = w;
    // A cascade button without a submenu gets no help record, and its procedure is therefore not
    // attached below.
    bool plainCascade = (XmIsCascadeButton(w) || XmIsCascadeButtonGadget(w)) && !item->submenu;
    XjtMenuItemHelp *help = nullptr;
    if (!plainCascade) {
        help = (XjtMenuItemHelp *)XtCalloc(1, sizeof *help);
        help->help = item->help ? XtNewString(item->help) : nullptr;
        help->callData = item->callData;
        help->entry = w;
        XtVaSetValues(w, XmNuserData, help, NULL);
        XtAddCallback(w, XtNdestroyCallback, XjtMenuButtonDestroyCallback, help);
    }
    if (item->insensitive == 1)
        XtSetSensitive(w, False);
    if (item->procedure && help) {
        help->procedure = item->procedure;
        help->closure = item->closure;
        const char *list = XmIsToggleButton(w) ? XmNvalueChangedCallback : XmNactivateCallback;
        XtAddCallback(w, list, activateEntry, help);
    }
    // XtCallbackNoList means that the class has no such callback list, as with a separator; Xt
    // would warn about adding to it.
    if (XtHasCallbacks(w, XmNarmCallback) != XtCallbackNoList)
        XtAddCallback(w, XmNarmCallback, XjtMenuButtonArmCallback, nullptr);
    if (XtHasCallbacks(w, XmNdisarmCallback) != XtCallbackNoList)
        XtAddCallback(w, XmNdisarmCallback, XjtMenuButtonDisarmCallback, nullptr);
    return w;
}

void XjtPrepareMenuItem(XjtMenuItem *item, const char *label, const char *help,
                        const char *accelerator, WidgetClass *classPointer,
                        XtCallbackProc procedure, XtPointer closure, XtPointer callData,
                        XjtMenuItem *submenu)
{
    // history and widget are not written here and keep what ITEM held before.
    if (!item)
        return;
    char mnemonic = 0, kind = 0;
    item->name = XjtCreateString(label, &mnemonic, &kind);
    // Where char is signed, a mnemonic such as 0xE9 would widen to -23; the cast keeps it 233.
    item->mnemonic = (unsigned char)mnemonic;
    item->widgetClass = classPointer;
    item->accelerator = XjtCreateAcc(accelerator);
    item->acceleratorText = XjtCreateAccText(accelerator);
    item->help = help ? XjtCreateStringSimple(help) : nullptr;
    item->procedure = procedure;
    item->closure = closure;
    item->callData = callData;
    item->submenu = submenu;
    item->insensitive = 0;
    // '*' makes the entry insensitive, while '-' turns it into a separator whatever classPointer
    // says and takes away its procedure.
    if (kind == '*')
        item->insensitive = 1;
    if (kind == '-') {
        item->widgetClass = &xmSeparatorWidgetClass;
        item->procedure = nullptr;
    }
}

// Goes down to the entries without a submenu; an item that opens one keeps its own closure.
void XjtMenuItemsSetClosure(XjtMenuItem *items, XtPointer closure)
{
    for (int i = 0; items && items[i].name; i++) {
        if (items[i].submenu)
            XjtMenuItemsSetClosure(items[i].submenu, closure);
        else
            items[i].closure = closure;
    }
}

void XjtSetStatusBarForMenu(Widget entry, Widget statusWidget)
{
    if (!entry)
        return;
    XjtMenuItemHelp *help = helpRecord(entry);
    if (help)
        help->statusWidget = statusWidget;
}
