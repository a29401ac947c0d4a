/* Menus from data, the message area and short help. */
#ifndef TOOLKIT_MENUS_H
#define TOOLKIT_MENUS_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { XjtMENU_BAR = 1, XjtMENU_PULLDOWN = 2, XjtMENU_POPUP = 3, XjtMENU_OPTION = 4 };

typedef struct _XjtMenuItem {
    const char *name;
    WidgetClass *widgetClass;
    long mnemonic;
    const char *accelerator;
    const char *acceleratorText;
    const char *help;
    long history;
    long insensitive;
    XtCallbackProc procedure;
    XtPointer closure;
    XtPointer callData;
    struct _XjtMenuItem *submenu;
    Widget widget;
} XjtMenuItem;

typedef struct {
    long kind;
    const char *title;
    long mnemonic;
    long reserved1;
    long history;
    long reserved2;
    XjtMenuItem *items;
} XjtMenu;

typedef struct {
    XtPointer callData;
    char *help;
    XtCallbackProc procedure;
    XtPointer closure;
    Widget statusWidget;
    Widget entry;
    /* Copy of the activation's call data (reason, event, third word such as
       a push button's click count); the event points at eventCopy. */
    struct {
        int reason;
        XEvent *event;
        int third;
    } savedCallData;
    XEvent eventCopy;
} XjtMenuItemHelp;

extern Widget xjtMessageArea;

Widget XjtCreateMenu(Widget parent, XjtMenu *menu);
Widget XjtCreateSubmenu(Widget parent, int kind, const char *title, int mnemonic,
                        int history, XjtMenuItem *items);
Widget XjtCreateMenuItem(Widget pane, XjtMenuItem *item);
/* Fills ITEM from menu-file style texts; the strings it stores are new
   (XtMalloc) and belong to the caller. */
void XjtPrepareMenuItem(XjtMenuItem *item, const char *label, const char *help,
                        const char *accelerator, WidgetClass *classPointer,
                        XtCallbackProc procedure, XtPointer closure, XtPointer callData,
                        XjtMenuItem *submenu);
void XjtMenuItemsSetClosure(XjtMenuItem *items, XtPointer closure);
/* Gives each entry of the menu pane PANE that has no mnemonic the first
   letter or digit of its label that no other entry of the pane has (a
   letter in either case is one key); entries made at run time (window
   lists, a back end's items) get theirs so. An entry whose every letter is
   taken keeps none. */
void XjtGiveMnemonics(Widget pane);
void XjtSetStatusBarForMenu(Widget entry, Widget statusWidget);
void XjtMenuButtonArmCallback(Widget entry, XtPointer clientData, XtPointer callData);
void XjtMenuButtonDisarmCallback(Widget entry, XtPointer clientData, XtPointer callData);
void XjtMenuButtonDestroyCallback(Widget entry, XtPointer help, XtPointer callData);
void XjtMenuFreeSavedShortHelp(Widget w);

/* Message area: frame "xjtMessageArea" with a label showing "Ready". */
Widget XjtCreateMessageArea(Widget parent);
void XjtSetShortHelp(Widget w, const char *text);
/* Current text of the window's message area (XtFree it), or NULL. */
char *XjtGetShortHelp(Widget w);
void XjtSetShortHelpSensitive(Widget w, Boolean on);
Boolean XjtGetShortHelpSensitive(Widget w);
void xjtsetshorthelp_(Widget *w, const char *text);
/* Copies the text (at most 255 characters and a NUL) into BUFFER; an empty
   string when there is none. */
void xjtgetshorthelp_(Widget *w, char *buffer);

#ifdef __cplusplus
}
#endif
#endif
