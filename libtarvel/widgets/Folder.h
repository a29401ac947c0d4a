/* XmFolder: a manager that shows one of several pages under a row of tabs.
   Public interface: class pointer, resource names, call data, create and
   convenience functions. */
#ifndef TARVEL_WIDGETS_FOLDER_H
#define TARVEL_WIDGETS_FOLDER_H

#include <Xm/Xm.h>

#include "toolkit/icons.h"

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmFolderWidgetClass;

#ifndef XmNautoManage
#define XmNautoManage ((char *)"autoManage")
#endif
#ifndef XmCAutoManage
#define XmCAutoManage ((char *)"AutoManage")
#endif
#ifndef XmNdoTraversal
#define XmNdoTraversal ((char *)"doTraversal")
#endif
#ifndef XmCDoTraversal
#define XmCDoTraversal ((char *)"DoTraversal")
#endif
#ifndef XmNactivePage
#define XmNactivePage ((char *)"activePage")
#endif
#ifndef XmCActivePage
#define XmCActivePage ((char *)"ActivePage")
#endif
#ifndef XmNtopTab
#define XmNtopTab ((char *)"topTab")
#endif
#ifndef XmCTopTab
#define XmCTopTab ((char *)"TopTab")
#endif
#ifndef XmNvisibleTabCount
#define XmNvisibleTabCount ((char *)"visibleTabCount")
#endif
#ifndef XmCVisibleTabCount
#define XmCVisibleTabCount ((char *)"VisibleTabCount")
#endif
#ifndef XmNactiveTabFontList
#define XmNactiveTabFontList ((char *)"activeTabFontList")
#endif
#ifndef XmCActiveTabFontList
#define XmCActiveTabFontList ((char *)"ActiveTabFontList")
#endif
#ifndef XmNactiveTabOffset
#define XmNactiveTabOffset ((char *)"activeTabOffset")
#endif
#ifndef XmCActiveTabOffset
#define XmCActiveTabOffset ((char *)"ActiveTabOffset")
#endif
#ifndef XmNtabFontList
#define XmNtabFontList ((char *)"tabFontList")
#endif
#ifndef XmCTabFontList
#define XmCTabFontList ((char *)"TabFontList")
#endif
#ifndef XmNtabMarginWidth
#define XmNtabMarginWidth ((char *)"tabMarginWidth")
#endif
#ifndef XmNtabMarginHeight
#define XmNtabMarginHeight ((char *)"tabMarginHeight")
#endif
#ifndef XmNtabCornerSize
#define XmNtabCornerSize ((char *)"tabCornerSize")
#endif
#ifndef XmCTabCornerSize
#define XmCTabCornerSize ((char *)"TabCornerSize")
#endif
#ifndef XmNtabHighlightThickness
#define XmNtabHighlightThickness ((char *)"tabHighlightThickness")
#endif
#ifndef XmNchangePageCallback
#define XmNchangePageCallback ((char *)"changePageCallback")
#endif
#ifndef XmNfolderHighlightColor
#define XmNfolderHighlightColor ((char *)"folderHighlightColor")
#endif
#ifndef XmCFolderHighlightColor
#define XmCFolderHighlightColor ((char *)"FolderHighlightColor")
#endif
#ifndef XmNhighlightNonActive
#define XmNhighlightNonActive ((char *)"highlightNonActive")
#endif
#ifndef XmCHighlightNonActive
#define XmCHighlightNonActive ((char *)"HighlightNonActive")
#endif
#ifndef XmNuseHighlight
#define XmNuseHighlight ((char *)"useHighlight")
#endif
#ifndef XmCUseHighlight
#define XmCUseHighlight ((char *)"UseHighlight")
#endif
#ifndef XmNuseTabs
#define XmNuseTabs ((char *)"useTabs")
#endif
#ifndef XmCUseTabs
#define XmCUseTabs ((char *)"UseTabs")
#endif
#ifndef XmNuseMenu
#define XmNuseMenu ((char *)"useMenu")
#endif
#ifndef XmCUseMenu
#define XmCUseMenu ((char *)"UseMenu")
#endif
/* Constraint resources of the children. */
#ifndef XmNfolderId
#define XmNfolderId ((char *)"folderId")
#endif
#ifndef XmCFolderId
#define XmCFolderId ((char *)"FolderId")
#endif
#ifndef XmNfolderLabelString
#define XmNfolderLabelString ((char *)"folderLabelString")
#endif
#ifndef XmCFolderLabelString
#define XmCFolderLabelString ((char *)"FolderLabelString")
#endif
#ifndef XmNfolderLabelIcon
#define XmNfolderLabelIcon ((char *)"folderLabelIcon")
#endif
#ifndef XmCFolderLabelIcon
#define XmCFolderLabelIcon ((char *)"FolderLabelIcon")
#endif
#ifndef XmNfolderMarginWidth
#define XmNfolderMarginWidth ((char *)"folderMarginWidth")
#endif
#ifndef XmCFolderMarginWidth
#define XmCFolderMarginWidth ((char *)"FolderMarginWidth")
#endif
#ifndef XmNfolderMarginHeight
#define XmNfolderMarginHeight ((char *)"folderMarginHeight")
#endif
#ifndef XmCFolderMarginHeight
#define XmCFolderMarginHeight ((char *)"FolderMarginHeight")
#endif

/* Reasons of changePageCallback. */
enum {
  XmCR_FOLDER_USER_CHOICE = 10,    /* tab click, keys */
  XmCR_FOLDER_SET_PAGE = 2,        /* XmFolderSetActivePage with notify, Ctrl+digit, page menu */
  XmCR_FOLDER_PAGE_DELETED = 546,  /* a page deleted with notify */
  XmCR_FOLDER_PAGE_MANAGED = 547   /* an unmanaged page child is about to be shown */
};

typedef struct {
  int reason;
  XEvent *event;      /* NULL for program calls */
  int old_folder_id;  /* page shown before; 0 when none */
  int new_folder_id;
} XmFolderCallbackStruct;

/* Creates (does not manage) a folder. */
Widget XmCreateFolder(Widget parent, String name, ArgList args, Cardinal count);

/* Page numbers are 1-based positions in tab order; folder ids are the
   numbers the folder hands out (never 0, never reused). Every function does
   nothing and returns 0 (False, NULL) for a widget that is not a folder
   (a child whose parent is not one), except where noted. */
Boolean XmFolderSetActivePage(Widget folder, int folderId, Boolean notify);
Boolean XmFolderSetActivePageWidget(Widget child, Boolean notify);
int XmFolderGetActivePage(Widget folder);
Widget XmFolderGetActivePageWidget(Widget folder);
Widget XmFolderGetPageWidget(Widget folder, int folderId);
int XmFolderGetFolderIdByPageNumber(Widget folder, int pageNumber);
int XmFolderGetPageWidgetFolderId(Widget child);
/* -1 for a widget that is not a folder. */
int XmFolderGetNumPages(Widget folder);
/* 65535 for a widget that is not a folder; 0 without tabs. */
Dimension XmFolderGetTabsHeight(Widget folder);
/* The folder keeps its own copy of LABEL. */
Boolean XmFolderSetPageLabel(Widget folder, int folderId, XmString label);
/* The page's label, owned by the folder (not a copy). */
XmString XmFolderGetPageLabel(Widget folder, int folderId);
Boolean XmFolderSetPageIcon(Widget folder, int folderId, XjtIcon *icon);
XjtIcon *XmFolderGetPageIcon(Widget folder, int folderId);
/* Adds a page without child; returns its id. */
int XmFolderAddPage(Widget folder, char *label, XjtIcon *icon);
Boolean XmFolderDeletePage(Widget folder, int folderId);
int XmFolderGetPageNumberByFolderId(Widget folder, int folderId);
Boolean XmFolderConfigureChild(Widget child, Boolean show);
Boolean XmFolderBindWidgetToFolderId(Widget child, int folderId);
/* Returns the number of pages the child was bound to. */
int XmFolderUnbindWidget(Widget child);

#ifdef __cplusplus
}
#endif
#endif
