/* XmFileSelectionDesk: private header (class and instance records, the
   records of the directory tree and the file pane, and the procedures the
   implementation files share). */
#ifndef TARVEL_WIDGETS_FILESDP_H
#define TARVEL_WIDGETS_FILESDP_H

#include <Xm/FormP.h>

#include "base/tree.h"
#include "widgets/FileSD.h"
#include "widgets/FileSDScan.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XtPointer extension;
} XmFileSelectionDeskClassPart;

typedef struct _XmFileSelectionDeskClassRec {
  CoreClassPart core_class;
  CompositeClassPart composite_class;
  ConstraintClassPart constraint_class;
  XmManagerClassPart manager_class;
  XmBulletinBoardClassPart bulletin_board_class;
  XmFormClassPart form_class;
  XmFileSelectionDeskClassPart file_selection_desk_class;
} XmFileSelectionDeskClassRec;

extern XmFileSelectionDeskClassRec xmFileSelectionDeskClassRec;

/* Client data of a directory-tree item. */
typedef struct {
  Widget desk;
  char *path;         /* ends in "/" */
  char *linkTarget;   /* text of a symbolic link, else NULL */
  struct stat st;     /* the directory's (a link's target's) */
  t_node *node;
  int shown;          /* entries shown for it */
  char *chosen;       /* path of the entry chosen in its pane last */
  XtPointer spare;
} XmFileSDDirItem;

/* Client data of a file-pane item. */
typedef struct {
  XmFileSDDirItem *dir;
  char *path;         /* directories end in "/"; ".." is the shown directory */
  char *name;
  XmFileSDEntry *entry;
  struct stat *st;    /* the target's for a link, else the entry's */
  Boolean selected;
  Boolean isDir;
  XjtIcon *largeIcon, *smallIcon;
  void *node;         /* the pane's item (l_node or t_node) */
} XmFileSDItem;

/* One drop (see FileSDDrop.cc). */
typedef struct {
  Widget desk;
  Widget site;
  int operation;
  char *directory;
  char **names;
  int count;
  XtIntervalId timer;
  int pending;
  Boolean moveAsked;  /* "DELETE" and "MOVE" were requested */
} XmFileSDDropData;

enum {
  FSD_ICON_DESK_REGULAR, FSD_ICON_DESK_EXEC, FSD_ICON_DESK_DIR, FSD_ICON_DESK_DIR_DENY_READ,
  FSD_ICON_DESK_DIR_DENY_WRITE, FSD_ICON_DESK_DIR_UP, FSD_ICON_TREE_DIR, FSD_ICON_TREE_DIR_UP,
  FSD_ICON_TREE_DIR_OPEN, FSD_ICON_TREE_DIR_DENY_READ, FSD_ICON_TREE_DIR_DENY_WRITE,
  FSD_ICON_TREE_REGULAR, FSD_ICON_COUNT
};

/* flags */
enum {
  FSD_PANE_DEFAULT_ACTION = 0x01, /* a default action of the pane waits for the rescan */
  FSD_REPRESENTING = 0x02,        /* re-presentation of the entries read */
  FSD_RESCAN_SELECTS = 0x04,      /* the rescan itself selects pane items */
  FSD_FIRST_SCAN_BUSY = 0x08,     /* busy cursor of the first scan shown */
  FSD_FOCUS_PANE = 0x10           /* the pane takes the focus once it exists */
};
/* updateFlags */
enum { FSD_UPDATE_KEEP_VIEW = 0x01, FSD_UPDATE_KEEP_TREE = 0x02 };

/* Action-area button codes. */
enum { FSD_BUTTON_OK = 4, FSD_BUTTON_CANCEL = 2, FSD_BUTTON_FILTER = 17, FSD_BUTTON_INFO = 18,
       FSD_BUTTON_NEW_FILE = 19, FSD_BUTTON_HELP = 7 };

typedef struct {
  /* resources */
  unsigned char style, defaultInfoMode, representation, placeDirection, placeOrder;
  Boolean useExtendedInfoMode;
  Pixel activeBackground, activeForeground, normalBackground, normalForeground;
  char *directory, *directoryTreeTitle, *pattern, *patternsDescription;
  int patternPosition;
  char *titleString;
  Boolean useFileDesk;
  int repeatDelay;
  XjtIcon *multipleSelectionDragIcon;
  Boolean useDenyReadIcon, useDenyWriteIcon;
  XjtIcon *icons[FSD_ICON_COUNT];
  char *okLabelString, *cancelLabelString, *filterButtonLabelString;
  String *infoLabelStrings;
  char *newFileLabelString, *helpLabelString, *filterLabelString, *selectionLabelString;
  char *selectionTextString;
  unsigned char selectionPolicy, filterAppearance, selectionAppearance, selectionDeskType;
  Cursor busyCursor;
  Boolean useBusyCursor, useNewFileButton, scanDirOnSubDirs;
  XtCallbackList okCallback, cancelCallback, noMatchCallback, filterCallback, infoCallback,
      newFileCallback, fileListChangedCallback, singleSelectionCallback, multipleSelectionCallback,
      defaultActionCallback, focusCallback;
  XmFileSDCreateIconProc createIconProc;
  XmFileSDGetIconProc getIconProc;
  char *fullInfoLayoutString;
  int sortColumn;
  unsigned char sortDirection;
  unsigned char paneOrientation;
  Boolean configureSash;
  XtCallbackList transferDoneCallback;

  /* state */
  Widget title, titleFrame;
  Widget panedWindow, leftForm, dirTreeSW, dirTree, rightForm, rightSWForm;
  Widget filterLabel, filterText, filterComboBox;
  Widget selectionLabel, selectionText;
  Widget userArea, separator, actionSeparator;
  Boolean userAreaPlaced;
  char *lastShownDirectory;
  XmFileSDPatternSets sets;
  Widget filePane, fileDesk, fileList;
  Widget actionArea;
  WidgetList actionButtons;
  int actionButtonCount;
  Widget okButton, cancelButton, filterButton, infoButton, newFileButton, helpButton;
  XmFileSDDirItem *currentDir;
  unsigned char ownIcons[FSD_ICON_COUNT];
  Boolean initializing;
  XmFileSDEntry *entries;
  XmFileSDItem *paneItems;
  int itemCount, entryCount;
  XtIntervalId rescanTimer, scrollTimer;
  int scrollDelay;                /* repeat delay of the auto-scroll */
  Widget scrollSite;              /* the tree or pane it scrolls */
  XmFileSDDropData *dropRecord;
  Atom dropTarget;
  unsigned flags, updateFlags;
  XmFileSDNameCache names;
  struct { int reason; XEvent *event; t_node *item; int part; } lastTreeEvent;
  XtPointer savedListSortProc, savedDeskSortProc;
  XmFileSDItem *lastChosen;       /* last entry chosen in the pane */
  XmString *itemTable;            /* labels of the shown entries (items resource) */
  char *patternCopy;              /* the chosen set's pattern text handed out by get_values */
} XmFileSelectionDeskPart;

typedef struct _XmFileSelectionDeskRec {
  CorePart core;
  CompositePart composite;
  ConstraintPart constraint;
  XmManagerPart manager;
  XmBulletinBoardPart bulletin_board;
  XmFormPart form;
  XmFileSelectionDeskPart fsd;
} XmFileSelectionDeskRec;

#define FSD(w) (((XmFileSelectionDeskRec *)(w))->fsd)
#define XmIsFileSelectionDesk(w) XtIsSubclass(w, xmFileSelectionDeskWidgetClass)

/* Shared procedures of the implementation files. */
/* FileSD.cc: new copy (XtMalloc) of PATH without a final "/" ("/" stays). */
char *_XmFileSDWithoutSlash(const char *path);
/* FileSDIcons.cc */
void _XmFileSDCreateIcons(Widget w);
void _XmFileSDFreeIcons(Widget w);
Boolean _XmFileSDBuiltinGetIcon(Widget w, struct stat *st, char *path, XjtIcon **icon);
/* FileSDChildren.cc */
void _XmFileSDCreateChildren(Widget w);
void _XmFileSDSetDefaultButton(Widget w, Widget button);
void _XmFileSDDefaultButtonForItem(Widget w, XmFileSDItem *item);
void _XmFileSDRelabelInfo(Widget w);
void _XmFileSDFillCallback(Widget w, XmFileSelectionDeskCallbackStruct *cbs, int reason, XEvent *ev);
void _XmFileSDShowPattern(Widget w);
void _XmFileSDWriteSelectionText(Widget w, const char *text);
/* FileSDRescan.cc */
void _XmFileSDBuildTree(Widget w, const char *path);
void _XmFileSDRescan(Widget w, Boolean now);
void _XmFileSDRepresent(Widget w);
void _XmFileSDFreeEntries(Widget w);
void _XmFileSDHookTree(Widget w);
void _XmFileSDExpandDir(Widget w, XmFileSDDirItem *dir, const char *select);
XmFileSDDirItem *_XmFileSDDirOfNode(Widget w, t_node *node);
void _XmFileSDSetBusy(Widget w, Boolean busy);
void _XmFileSDOpenPaneEntry(Widget w, XmFileSDItem *item, XEvent *ev);
/* FileSDDrop.cc */
void _XmFileSDRegisterDropSite(Widget w, Widget site);
void _XmFileSDStartDrag(Widget pane, XtPointer desk, XtPointer callData);
void _XmFileSDDropCleanup(Widget w);

#ifdef __cplusplus
}
#endif
#endif
