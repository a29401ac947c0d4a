/* Desks: form dialogs whose items are placed in centimetres, polled one
   event at a time, with Fortran-callable twins. */
#ifndef TOOLKIT_DESK_H
#define TOOLKIT_DESK_H

#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The desk record; a handle is valid while its self field points to it.
   Other parts read dialog, work form and extents directly: the field
   order is fixed. */
typedef struct _XjtDesk {
    struct _XjtDesk *self;
    Widget dialog;          /* dialog form, or the application shell */
    Widget pane;            /* "xjtPanedWindow" */
    Widget work;            /* the form the items are placed in */
    Widget actionArea;      /* "xjtActionArea", made by OpenDeskExt */
    int pressed;            /* code of the last pressed button */
    int cancelNumber;       /* 1-based number of the Cancel/Close/No button */
    Widget *buttons;        /* XtCalloc */
    int buttonCount;
    unsigned short width, height;     /* creation size in pixels */
    unsigned short extentX, extentY;  /* running maxima of the items */
    char *helpReference;    /* page#anchor until OpenDeskExt (XtMalloc) */
    unsigned char spreadRows; /* set before OpenDeskExt: rows that the fonts
                                 made taller push the rows below them down
                                 (for desks whose item sets share no place) */
} XjtDesk;

/* Common head of every desk item; the field order is fixed. */
typedef struct {
    XjtDesk *desk;
    unsigned short width, height;   /* pixels, as computed at creation */
    Widget widget;                  /* the outer widget in the work form */
} XjtDeskItem;

typedef struct {
    XjtDeskItem item;
    XtTranslations translations;
    int pressed;
} XjtDeskButton;

typedef struct {
    XjtDeskItem item;
    XtTranslations translations;
    Widget list;
    Widget title;
    int selected;
} XjtDeskList;

typedef struct {
    XjtDeskItem item;
    XtTranslations translations;
    Widget *toggles;        /* XtMalloc */
    Widget title;
    int count;
} XjtDeskToggles;           /* radio boxes and check boxes */

typedef struct {
    XjtDeskItem item;
    XtTranslations translations;
    Widget pane;
    Widget *entries;        /* XtMalloc */
    int count;
    int chosen;             /* 1-based */
} XjtDeskOptionMenu;

typedef struct {
    XjtDeskItem item;
    XtTranslations translations;
    Widget text;
    Widget label;
    void *value;            /* the bound value */
    void *reserved;
    int kind;               /* 1 int, 2/3 float, else string; < 0 display only */
    int length;
    int rows;
    Pixel background;
} XjtDeskEditField;

/* Separator types of SetSeparator. */
enum { XJT_SEP_ETCHED_IN = 1, XJT_SEP_ETCHED_OUT, XJT_SEP_SINGLE, XJT_SEP_DOUBLE,
       XJT_SEP_SINGLE_DASHED, XJT_SEP_DOUBLE_DASHED };

/* Arguments of the program and fallback resources, used when a desk must
   initialise the application itself. */
extern int xargc;
extern char **xargv;
extern String *xjtFallbackResources;

/* Creates a desk (hidden) and stores its handle in *DESK (NULL when it
   cannot be allocated); returns DESK. TITLE: "title", "title|page#anchor"
   or "#anchor". */
XjtDesk **CreateDesk(Widget parent, float widthCm, float heightCm, const char *title, XjtDesk **desk);
/* OpenDeskExt with the default buttons OK, Cancel, Help. */
Widget OpenDesk(XjtDesk *desk);
/* Adds the buttons (consecutive NUL-terminated LABELS; NULL: the default
   ones), sizes and shows the desk. Returns the dialog, NULL for an invalid
   handle. */
Widget OpenDeskExt(XjtDesk *desk, const char *labels, int count);
/* Processes one event; stores and returns the pressed button (1..n), 0 for
   nothing, -1 when the dialog is gone or the handle invalid. */
int UseDesk(XjtDesk *desk, int *code);
/* Destroys the dialog and frees the record. */
void CloseDesk(XjtDesk *desk);
/* Size of any desk item in centimetres. */
void GetDeskItemSize(XjtDeskItem *item, float *widthCm, float *heightCm);
/* True while DESK is a live desk handle. */
Boolean XjtDeskIsValid(const XjtDesk *desk);
/* Sets the widget over which message dialogs appear. */
void XjtSetParentWidget(Widget widget);
/* Makes the button row "xjtActionArea" in PANED. With CALLBACKS, button i
   gets CALLBACKS[i]; otherwise buttons store their number in the desk and
   the last one calls the pane's help callbacks. Returns the row form. */
Widget XjtCreateActionArea(XjtDesk *desk, Widget paned, const char *labels, XtCallbackRec *callbacks,
                           int count, XtPointer userData);
/* The buttons of a paned window's action area and their number (0 and
   NULL when PANED is not a paned window). The array belongs to the form. */
int XjtGetActionButtons(Widget paned, WidgetList *buttons);

/* Items. Each stores the new item (NULL for an invalid desk) through its
   last argument and returns it. Positions and sizes are in centimetres;
   texts and lists are consecutive NUL-terminated strings. */
XjtDeskItem *SetLabel(XjtDesk *desk, float x, float y, const char *text, XjtDeskItem **item);
XjtDeskItem *SetButton(XjtDesk *desk, float x, float y, const char *label, XjtDeskItem **item);
XjtDeskItem *SetSeparator(XjtDesk *desk, float x, float y, float length, int type, XjtDeskItem **item);
XjtDeskItem *SetScrolledList(XjtDesk *desk, float x, float y, const char *label, const char *items,
                             int count, int rows, int position, XjtDeskItem **item);
XjtDeskItem *SetScrolledListExt(XjtDesk *desk, float x, float y, const char *label, const char *items,
                                int count, int rows, int *positions, int policy, XjtDeskItem **item);
XjtDeskItem *SetRadioBox(XjtDesk *desk, float x, float y, const char *label, const char *choices,
                         int count, int initial, XjtDeskItem **item);
XjtDeskItem *SetOptionMenu(XjtDesk *desk, float x, float y, const char *label, void *ignored,
                           const char *choices, int count, int initial, XjtDeskItem **item);
XjtDeskItem *SetCheckBox(XjtDesk *desk, float x, float y, const char *label, const char *choices,
                         int count, int *states, XjtDeskItem **item);
XjtDeskItem *SetEditField(XjtDesk *desk, float x, float y, const char *label, float labelWidth,
                          void *value, int kind, int length, int columns, XjtDeskItem **item);
XjtDeskItem *SetEditMultiField(XjtDesk *desk, float x, float y, const char *label, float labelWidth,
                               void *value, int kind, int length, int rows, int columns,
                               XjtDeskItem **item);

/* Reading and changing; nothing happens for invalid items. */
void GetButton(XjtDeskItem *item, int *pressed);
void GetScrolledList(XjtDeskItem *item, int *position);
/* All selected positions (XtFree the array). */
void GetScrolledListExt(XjtDeskItem *item, int **positions, int *count);
void ChangeScrolledList(XjtDeskItem *item, int position);
void ChangeScrolledListExt(XjtDeskItem *item, int *positions, int n);
void GetRadioBox(XjtDeskItem *item, int *choice);
void ChangeRadioBox(XjtDeskItem *item, int choice);
void GetOptionMenu(XjtDeskItem *item, int *choice);
void GetCheckBox(XjtDeskItem *item, int *states);
/* Reads the text into the bound value; a string is always terminated
   (the bound buffer holds length + 1 bytes). */
void GetEditField(XjtDeskItem *item, void *value);
void ChangeEditField(XjtDeskItem *item, void *value);

/* Fortran twins: every argument by reference. */
XjtDesk **createdesk_(Widget *parent, float *widthCm, float *heightCm, const char *title, XjtDesk **desk);
Widget opendesk_(XjtDesk **desk);
int usedesk_(XjtDesk **desk, int *code);
void closedesk_(XjtDesk **desk);
void getdeskitemsize_(XjtDeskItem **item, float *widthCm, float *heightCm);
XjtDeskItem *setlabel_(XjtDesk **desk, float *x, float *y, const char *text, XjtDeskItem **item);
XjtDeskItem *setbutton_(XjtDesk **desk, float *x, float *y, const char *label, XjtDeskItem **item);
void getbutton_(XjtDeskItem **item, int *pressed);
XjtDeskItem *setseparator_(XjtDesk **desk, float *x, float *y, float *length, int *type, XjtDeskItem **item);
XjtDeskItem *setscrolledlist_(XjtDesk **desk, float *x, float *y, const char *label, const char *items,
                              int *count, int *rows, int *position, XjtDeskItem **item);
void getscrolledlist_(XjtDeskItem **item, int *position);
void changescrolledlist_(XjtDeskItem **item, int *position);
XjtDeskItem *setradiobox_(XjtDesk **desk, float *x, float *y, const char *label, const char *choices,
                          int *count, int *initial, XjtDeskItem **item);
void getradiobox_(XjtDeskItem **item, int *choice);
void changeradiobox_(XjtDeskItem **item, int *choice);
XjtDeskItem *setoptionmenu_(XjtDesk **desk, float *x, float *y, const char *label, void *ignored,
                            const char *choices, int *count, int *initial, XjtDeskItem **item);
void getoptionmenu_(XjtDeskItem **item, int *choice);
XjtDeskItem *setcheckbox_(XjtDesk **desk, float *x, float *y, const char *label, const char *choices,
                          int *count, int *states, XjtDeskItem **item);
void getcheckbox_(XjtDeskItem **item, int *states);
XjtDeskItem *seteditfield_(XjtDesk **desk, float *x, float *y, const char *label, float *labelWidth,
                           void *value, int *kind, int *length, int *columns, XjtDeskItem **item);
void geteditfield_(XjtDeskItem **item, void *value);
void changeeditfield_(XjtDeskItem **item, void *value);

#ifdef __cplusplus
}
#endif
#endif
