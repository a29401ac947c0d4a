/* XPM icons in a process-wide cache, tool bars and tips. */
#ifndef TOOLKIT_ICONS_H
#define TOOLKIT_ICONS_H

#include <X11/Intrinsic.h>
#include <X11/xpm.h>

#include "base/list.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    char *fileName;          /* resolved path, XtMalloc; NULL for data icons */
    Pixmap pixmap;
    Pixmap mask;
    Pixmap composed;         /* drawn by the item views; None until made */
    Pixmap derived;          /* another pixmap of the item views */
    XpmAttributes attributes;
    XpmColorSymbol symbols[6];
} XjtIcon;

typedef struct {
    Widget widget;
    XjtIcon *icon;
    XjtIcon *insensitiveIcon;
    char *shortHelp;
    XtCallbackProc activate;
    XtPointer clientData;
    Widget actionMessageWidget;
    unsigned char sensitive;
    unsigned char state;     /* 2 armed, 4 pointer inside */
    int reason;
    XEvent *event;
    Window window;
} XjtToolBarButtonDesc;

typedef struct {
    int count;
    XjtToolBarButtonDesc **buttons;
    int built;               /* -1 once a tool bar was built from the set */
} XjtToolBarButtonSet;

/* The icon cache (an l_list of XjtIcon pointers), NULL until the first icon. */
extern l_list *XjtIconList;
extern Widget xjtTipLabelWidget;
extern unsigned char xjtTipLabelIsHidden;
extern unsigned char xjtEnableToolbarTips;
extern unsigned char xjtToolBarNewStyle;
extern int xpmErrorCode;

int XjtIconCreateRecFromData(Widget w, char **data, XjtIcon *icon);
XjtIcon *XjtIconCreateFromData(Widget w, char **data);
XjtIcon *XjtIconCreateFromFile(Widget w, const char *name);
void XjtIconFree(Widget w, XjtIcon *icon);
void XjtIconFreeIconsList(void);
Widget XjtCreateDragIconWidget(Widget w, XjtIcon *icon);
/* A greyed copy of the XPM DATA (every colour turned to a light grey of its
   brightness), as tool bars show an insensitive button; in the cache, NULL
   when DATA is no picture. */
XjtIcon *XjtIconCreateGreyed(Widget w, char **data);
/* The tool bar picture NAME of the installation, $TARVEL/icons/toolbar/NAME.xpm,
   read through libXpm into *ICON and its greyed form into *INSENSITIVE (both
   in the cache). A picture that cannot be read gives a plain framed square,
   so that the button stays; returns 1 when the file was read, else 0. */
int XjtToolBarIconLoad(Widget w, const char *name, XjtIcon **icon, XjtIcon **insensitive);

XjtToolBarButtonSet *XjtCreateToolBarButtons(int count, XjtIcon **icons, char **shortHelps,
                                             XtCallbackProc *procs, XtPointer clientData);
void XjtDestroyToolBarButtons(XjtToolBarButtonSet *set);
Widget XjtCreateToolBar(Widget parentForm, XjtToolBarButtonSet *set);
Widget XjtCreateToolBarButton(Widget parent, XjtToolBarButtonDesc *desc,
                              Dimension iconWidth, Dimension iconHeight);
void XjtSetToolBarButtonSensitive(Widget button, Boolean sensitive);
/* The record of a tool bar button made by XjtCreateToolBarButton, else NULL. */
XjtToolBarButtonDesc *XjtGetToolBarButtonDesc(Widget button);
void XjtRefreshToolBarButton(Widget button);
void XjtRedrawIcon(Widget button, XtPointer icon, XtPointer callData);
void XjtSetStatusBarForToolBar(Widget toolBar, Widget statusWidget);
void XjtToolBarFreeSavedShortHelp(void);

void XjtShowTipLabel(Widget w, const char *text);
void XjtShowTipLabelNow(Widget w, const char *text);
void XjtHideTipLabel(void);
void XjtProcessEventsForTipLabel(XEvent *event);

#ifdef __cplusplus
}
#endif
#endif
