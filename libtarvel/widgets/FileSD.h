/* XmFileSelectionDesk: a form with a directory tree of the disk beside the
   contents of the chosen directory (an icon desk or a detail table), with
   an optional filter box, selection text and action area.
   Public interface: class pointer, resource names, call data, creation and
   convenience functions. The scan engine without a window is in
   FileSDScan.h. */
#ifndef TARVEL_WIDGETS_FILESD_H
#define TARVEL_WIDGETS_FILESD_H

#include <Xm/Xm.h>
#include <sys/stat.h>

#include "toolkit/icons.h"

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmFileSelectionDeskWidgetClass;

/* Resource names (Motif's own strings where Motif has the name). */
#define XmFSD_RES(n) ((char *)n)
#ifndef XmNstyle
#define XmNstyle XmFSD_RES("style")
#endif
#define XmNdefaultInfoMode XmFSD_RES("defaultInfoMode")
#define XmNuseExtendedInfoMode XmFSD_RES("useExtendedInfoMode")
#define XmNrepresentation XmFSD_RES("representation")
#define XmNplaceDirection XmFSD_RES("placeDirection")
#define XmNplaceOrder XmFSD_RES("placeOrder")
#define XmNnormalBackground XmFSD_RES("normalBackground")
#define XmNnormalForeground XmFSD_RES("normalForeground")
#define XmNdirectoryTreeTitle XmFSD_RES("directoryTreeTitle")
#define XmNpatternsDescription XmFSD_RES("patternsDescription")
#define XmNpatternPosition XmFSD_RES("patternPosition")
#define XmNuseFileDesk XmFSD_RES("useFileDesk")
#define XmNmultipleSelectionDragIcon XmFSD_RES("multipleSelectionDragIcon")
#define XmNuseDenyReadIcon XmFSD_RES("useDenyReadIcon")
#define XmNuseDenyWriteIcon XmFSD_RES("useDenyWriteIcon")
#define XmNdeskRegularIcon XmFSD_RES("deskRegularIcon")
#define XmNdeskExecIcon XmFSD_RES("deskExecIcon")
#define XmNdeskDirIcon XmFSD_RES("deskDirIcon")
#define XmNdeskDirDenyReadIcon XmFSD_RES("deskDirDenyReadIcon")
#define XmNdeskDirDenyWriteIcon XmFSD_RES("deskDirDenyWriteIcon")
#define XmNdeskDirUpIcon XmFSD_RES("deskDirUpIcon")
#define XmNtreeDirIcon XmFSD_RES("treeDirIcon")
#define XmNtreeDirUpIcon XmFSD_RES("treeDirUpIcon")
#define XmNtreeDirOpenIcon XmFSD_RES("treeDirOpenIcon")
#define XmNtreeDirDenyReadIcon XmFSD_RES("treeDirDenyReadIcon")
#define XmNtreeDirDenyWriteIcon XmFSD_RES("treeDirDenyWriteIcon")
#define XmNtreeRegularIcon XmFSD_RES("treeRegularIcon")
#define XmNokButtonLabelString XmFSD_RES("okButtonLabelString")
#define XmNcancelButtonLabelString XmFSD_RES("cancelButtonLabelString")
#define XmNfilterButtonLabelString XmFSD_RES("filterButtonLabelString")
#define XmNinfoButtonLabelString XmFSD_RES("infoButtonLabelString")
#define XmNnewFileButtonLabelString XmFSD_RES("newFileButtonLabelString")
#define XmNhelpButtonLabelString XmFSD_RES("helpButtonLabelString")
#define XmNselectionTextString XmFSD_RES("selectionTextString")
#define XmNfilterAppearance XmFSD_RES("filterAppearance")
#define XmNselectionAppearance XmFSD_RES("selectionAppearance")
#define XmNselectionDeskType XmFSD_RES("selectionDeskType")
#define XmNbusyCursor XmFSD_RES("busyCursor")
#define XmNuseBusyCursor XmFSD_RES("useBusyCursor")
#define XmNuseNewFileButton XmFSD_RES("useNewFileButton")
#define XmNscanDirOnSubDirs XmFSD_RES("scanDirOnSubDirs")
#define XmNfilterCallback XmFSD_RES("filterCallback")
#define XmNinfoCallback XmFSD_RES("infoCallback")
#define XmNnewFileCallback XmFSD_RES("newFileCallback")
#define XmNfileListChangedCallback XmFSD_RES("fileListChangedCallback")
#define XmNgetIconProc XmFSD_RES("getIconProc")
#define XmNfullInfoLayoutString XmFSD_RES("fullInfoLayoutString")
#define XmNpaneOrientation XmFSD_RES("paneOrientation")
#define XmNconfigureSash XmFSD_RES("configureSash")
#define XmNtransferDoneCallback XmFSD_RES("transferDoneCallback")
/* Read-only resources. */
#define XmNactionArea XmFSD_RES("actionArea")
#define XmNdirectoryTree XmFSD_RES("directoryTree")
#define XmNfileDesk XmFSD_RES("fileDesk")
#define XmNokButton XmFSD_RES("okButton")
#define XmNfilterButton XmFSD_RES("filterButton")
#define XmNinfoButton XmFSD_RES("infoButton")
#define XmNnewFileButton XmFSD_RES("newFileButton")
#define XmNhelpButton XmFSD_RES("helpButton")
#define XmNfilterLabel XmFSD_RES("filterLabel")
#define XmNfilterText XmFSD_RES("filterText")
#define XmNselectionLabel XmFSD_RES("selectionLabel")
#define XmNselectionText XmFSD_RES("selectionText")
#define XmNseparator XmFSD_RES("separator")
#ifndef XmNtitle
#define XmNtitle XmFSD_RES("title")
#endif
#define XmNuserArea XmFSD_RES("userArea")
#define XmNfilterTextString XmFSD_RES("filterTextString")
#ifndef XmNitems
#define XmNitems XmFSD_RES("items")
#endif
#ifndef XmNitemCount
#define XmNitemCount XmFSD_RES("itemCount")
#endif

/* style */
enum { XmFILE_SELECTION_USE_ACTION_AREA = 0, XmFILE_SELECTION_SIMPLE_DESK = 1 };
/* filterAppearance, selectionAppearance */
enum {
  XmAPPEARANCE_NONE = 0, XmAPPEARANCE_ABOVE_DESK = 1, XmAPPEARANCE_ABOVE_DIR_TREE = 2,
  XmAPPEARANCE_ABOVE_FILE_DESK = 3, XmAPPEARANCE_UNDER_DESK = 4, XmAPPEARANCE_UNDER_DIR_TREE = 5,
  XmAPPEARANCE_UNDER_FILE_DESK = 6
};
/* selectionDeskType */
enum { XmSELECT_ANY_ENTRY = 0, XmSELECT_ONLY_DIRS = 1, XmSELECT_ONLY_FILES = 2 };
/* representation */
enum {
  XmREPRESENTATION_NAME_ONLY = 0, XmREPRESENTATION_LARGE_ICONS = 1, XmREPRESENTATION_SMALL_ICONS = 2,
  XmREPRESENTATION_DETAIL = 3
};
/* Reasons beside Motif's. */
enum { XmCR_FSD_FILTER = 47, XmCR_FSD_INFO = 48, XmCR_FSD_NEW_FILE = 49 };

/* Call data of the desk's callbacks. The strings and the stat record belong
   to the desk and live until the next rescan. */
typedef struct {
  int reason;
  XEvent *event;
  char *path;       /* full path of the entry */
  char *directory;  /* path of the directory, ending in "/" */
  char *name;       /* the entry's name */
  struct stat *stat;
} XmFileSelectionDeskCallbackStruct;

/* Call data of transferDoneCallback: names dropped on the desk. The strings
   are freed when the callback returns. */
typedef struct {
  int reason;       /* XmCR_OK */
  XEvent *event;    /* NULL */
  int operation;    /* XmDROP_MOVE, XmDROP_COPY or XmDROP_LINK */
  char *directory;  /* target directory without final "/" */
  char **names;
  int count;
} XmFileSDTransferCallbackStruct;

/* Chooses the icon of a non-directory entry: (desk, stat in use, full path,
   icon out); False or no icon leaves the entry out of the pane. */
typedef Boolean (*XmFileSDGetIconProc)(Widget desk, struct stat *st, char *path, XjtIcon **icon);
/* Makes a missing built-in icon: (desk, XPM data, icon name). */
typedef XjtIcon *(*XmFileSDCreateIconProc)(Widget desk, char **data, const char *name);

/* Translations of the tree and the file pane and of the filter text. */
extern XtTranslations _XmFileSDPanelsTranslts;
extern XtTranslations _XmFileSDComboBoxTextTranslts;

/* Creates an unmanaged desk. */
Widget XmCreateFileSelectionDesk(Widget parent, String name, ArgList args, Cardinal count);
/* Creates a dialog shell NAME_popup holding an unmanaged desk NAME; the
   shell's close acts as the Cancel button. Returns the desk. */
Widget XmCreateFileSelectionDeskDialog(Widget parent, String name, ArgList args, Cardinal count);
/* The nearest desk above W (not W itself), stopping at a shell; NULL. */
Widget XmFindFileSelectionDeskByChild(Widget w);
unsigned char XmFileSelectionDeskGetRepresentation(Widget desk);
/* Shows PATH ("~" expanded, normalised) when it is a directory, else
   beeps. 0 for another widget, else 1. */
int XmFileSelectionDeskShowDirectory(Widget desk, const char *path);
/* Mode 0 rebuilds the tree at the current directory; mode 1 rescans the
   file pane keeping the views' positions and the pane's current item. */
void XmFileSelectionDeskUpdate(Widget desk, int mode);
/* Stores a new array (XtMalloc) of new copies of the selected entries'
   full paths (directories without final "/"); the icon desk's current item
   counts when nothing is selected. Returns the number of paths. Free each
   path and the array with XtFree. */
int XmFileSelectionDeskGetSelectedItems(Widget desk, char ***out);
int XmFileSelectionDeskGetSelectedItemsCount(Widget desk);
/* Removes every white-space character of S in place; returns S. */
char *XjtRemoveAllSpaces(char *s);

/* Filter box procedures, also for filter boxes of other windows. */
/* Rebuilds the desk's filter sets; with OUT a new table (XtMalloc) of
   the descriptions of sets 1 .. n (free each with XmStringFree). Returns n. */
int XmFileSDCreateFilterPatternsData(Widget desk, XmString **out);
/* Stores patternPosition and returns the active set's pattern text (the
   desk's, not a copy). */
char *XmFileSDGetFilterPatternString(Widget desk, int *position);
void XmFileSDSetRealPattern(Widget desk, Widget text);
void XmFileSDShowNewPattern(Widget desk, Widget comboBox, Boolean fromReturn, XEvent *event);
void XmFileSDRestorePatternAfterComboBox(Widget desk, Widget text);

/* Drag and drop: the path under (X, Y) of the desk (new copy, XtMalloc,
   without final "/"), highlighted for a drop with HIGHLIGHT; *PANE gets the
   tree or pane that holds the point. */
char *XmFileSelectionDeskGetItemByXY(Widget desk, Position x, Position y, Boolean highlight, Widget *pane);
/* Removes the drop highlight of a desk's tree or pane; 0 when PANE is not
   inside a desk. */
int XmFileSelectionDeskUnhighlight(Widget pane);

#ifdef __cplusplus
}
#endif
#endif
