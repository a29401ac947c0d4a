/* XmBeditor: the source editor widget.  Public interface: class pointer,
   resource names, call data records and the functions of the host. */
#ifndef LIBBREV_WIDGET_BEDITOR_H
#define LIBBREV_WIDGET_BEDITOR_H

#include <Xm/Xm.h>
#include <stdio.h>
#include "widget/beditor_doc.h"

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmBeditorWidgetClass;
extern XtActionsRec buffer_actions[];
extern Cardinal buffer_actions_num;

#define BEDITOR_RES(n) ((char *)n)
#define XmNoutliningProc BEDITOR_RES("outliningProc")
#define XmNfreeStateProc BEDITOR_RES("freeStateProc")
#define XmNcompareStateProc BEDITOR_RES("compareStateProc")
#define XmNlineInfoProc BEDITOR_RES("lineInfoProc")
#define XmNfuncListNavigateProc BEDITOR_RES("funcListNavigateProc")
#define XmNswitchParserProc BEDITOR_RES("switchParserProc")
#define XmNinitParserProc BEDITOR_RES("initParserProc")
#define XmNparserParameters BEDITOR_RES("parserParameters")
#define XmNbeditorChanged BEDITOR_RES("beditorChanged")
#define XmNbeditorLineCallback BEDITOR_RES("beditorLineCallback")
#define XmNbeditorFrameCallback BEDITOR_RES("beditorFrameCallback")
#define XmNbeditorMotion BEDITOR_RES("beditorMotion")
#define XmNbeditorBookmark BEDITOR_RES("beditorBookmark")
#define XmNbeditorSelection BEDITOR_RES("beditorSelection")
#define XmNbeditorDrawing BEDITOR_RES("beditorDrawing")
#define XmNbeditorLoad BEDITOR_RES("beditorLoad")
#define XmNbookmarkColor BEDITOR_RES("bookmarkColor")
#define XmNcurrentBookmarkColor BEDITOR_RES("currentBookmarkColor")
#define XmNdefaultBookmark BEDITOR_RES("defaultBookmark")
#define XmNtabstopList BEDITOR_RES("tabstopList")
#define XmNleftSpace BEDITOR_RES("leftSpace")
#define XmNexpandLeadingTabs BEDITOR_RES("expandLeadingTabs")
#define XmNglobalExpandTabs BEDITOR_RES("globalExpandTabs")
#define XmNshowTabs BEDITOR_RES("showTabs")
#define XmNpreserveOldLines BEDITOR_RES("preserveOldLines")
#define XmNshowLineNumbers BEDITOR_RES("showLineNumbers")
#define XmNviMoving BEDITOR_RES("viMoving")
#define XmNshowGrid BEDITOR_RES("showGrid")
#define XmNoverstrike BEDITOR_RES("overstrike")
#define XmNscrollbarsConstant BEDITOR_RES("scrollbarsConstant")
#define XmNviewOnly BEDITOR_RES("viewOnly")
#define XmNcontextOutlining BEDITOR_RES("contextOutlining")
#define XmNincrementalIndent BEDITOR_RES("incrementalIndent")
#define XmNsmartIndent BEDITOR_RES("smartIndent")
#define XmNdumbIndent BEDITOR_RES("dumbIndent")
#define XmNautoIndent BEDITOR_RES("autoIndent")
#define XmNfont1 BEDITOR_RES("font1")
#define XmNfont2 BEDITOR_RES("font2")
#define XmNfont3 BEDITOR_RES("font3")
#define XmNfont4 BEDITOR_RES("font4")
#define XmNfont5 BEDITOR_RES("font5")
#define XmNfont6 BEDITOR_RES("font6")
#define XmNfont7 BEDITOR_RES("font7")
#define XmNfont8 BEDITOR_RES("font8")
#define XmNfont9 BEDITOR_RES("font9")
#define XmNfontColor BEDITOR_RES("fontColor")
#define XmNfont1Color BEDITOR_RES("font1Color")
#define XmNfont2Color BEDITOR_RES("font2Color")
#define XmNfont3Color BEDITOR_RES("font3Color")
#define XmNfont4Color BEDITOR_RES("font4Color")
#define XmNfont5Color BEDITOR_RES("font5Color")
#define XmNfont6Color BEDITOR_RES("font6Color")
#define XmNfont7Color BEDITOR_RES("font7Color")
#define XmNfont8Color BEDITOR_RES("font8Color")
#define XmNfont9Color BEDITOR_RES("font9Color")
#define XmNcursorColor BEDITOR_RES("cursorColor")
#define XmNselectionColor BEDITOR_RES("selectionColor")
#define XmNshareVerticalScrollBar BEDITOR_RES("shareVerticalScrollBar")
#define XmNshareHorizontalScrollBar BEDITOR_RES("shareHorizontalScrollBar")
#define XmNdiffModeOn BEDITOR_RES("diffModeOn")
#define XmNholeColor BEDITOR_RES("holeColor")
#define XmNeditorShadowThickness BEDITOR_RES("editorShadowThickness")

/* Callback reasons. */
enum {
  XmBEDITOR_CHANGED = 1, XmBEDITOR_MOTION = 2, XmBEDITOR_BOOKMARK_CURRENT = 3,
  XmBEDITOR_BOOKMARK_LEFT = 4, XmBEDITOR_BOOKMARK_REMOVED = 5, XmBEDITOR_DRAWING = 6,
  XmBEDITOR_LOAD = 7, XmBEDITOR_SELECTION = 8, XmBEDITOR_LINES_REMOVED = 10,
  XmBEDITOR_LINES_INSERTED = 11, XmBEDITOR_FRAME = 12, XmBEDITOR_FOCUS_IN = 18,
  XmBEDITOR_FOCUS_OUT = 19
};

typedef struct { int reason; XEvent *event; } XmBeditorFocusCallbackStruct;
typedef struct { int reason; XEvent *event; int modified; } XmBeditorChangedCallbackStruct;
typedef struct {
  int line, column;          /* 1-based line, 0-based column */
  int voffset, hoffset;
  int x, y;
  int visible;
  int colourClass;
} XmBeditorPosition;
typedef struct { int reason; XEvent *event; XmBeditorPosition position; } XmBeditorMotionCallbackStruct;
typedef struct {
  int reason; XEvent *event; int bookmark; int line; char *text;
} XmBeditorBookmarkCallbackStruct;
typedef struct { int reason; XEvent *event; char drawing; char overstrike; } XmBeditorDrawingCallbackStruct;
typedef struct { int reason; int exists; } XmBeditorSelectionCallbackStruct;
typedef struct { int reason; int first; int count; int stop; } XmBeditorLineCallbackStruct;
typedef struct { int reason; int first; int last; int doit; } XmBeditorFrameCallbackStruct;
typedef struct {
  int reason;          /* XmBEDITOR_LOAD */
  int error;           /* the read failed */
  int errnum;          /* its error number */
  int bytes;           /* bytes read */
  int fd;
  XtInputId id;
  int finished;        /* end of file or error: the input is removed */
} XmBeditorLoadCallbackStruct;

/* A scrolled window named NAME + "SW" under PARENT holding the editor; the
   window is managed, the editor is left to the caller. */
Widget XmCreateScrolledBrev(Widget parent, String name, ArgList args, Cardinal count);
/* The String to tab-stop list converter. */
Boolean XmBeditorConvertStringToTabstops(Display *dpy, XrmValue *args, Cardinal *nargs,
                                         XrmValue *from, XrmValue *to, XtPointer *data);
Boolean _XmBeditorGetBaselines(Widget w, Dimension **baselines, int *count);
Boolean _XmBeditorGetDisplayRect(Widget w, XRectangle *rect);
void _XmBeditorMarginsProc(Widget w, XmBaselineMargins *margins);

/* The document a widget shows; showing another one (the widget's own is
   released when no other view holds it). */
BeditorDoc *XmBeditorGetDoc(Widget w);
void XmBeditorSetDoc(Widget w, BeditorDoc *doc);

/* Selection, PRIMARY and the clipboard.  Copy: True when done or nothing
   is selected.  Cut and Paste: False when nothing was done. */
Boolean XmBeditorCopy(Widget w);
Boolean XmBeditorCut(Widget w);
Boolean XmBeditorPaste(Widget w);
/* Selects count characters (line ends count as one) forward or backward
   from the cursor; 0 only removes the selection. */
void XmBeditorSelect(Widget w, int count, int notify);
void XmBeditorUnselect(Widget w);
/* Moves the cursor to (line, 1-based column) and extends the selection
   from the anchor to it. */
void XmBeditorSpreadSelection(Widget w, XmBeditorPosition *position, int block);
void XmBeditorDeleteSelection(Widget w);
/* The length of the selected text as XmBeditorGetSelection copies it, 0
   without a selection: its buffer must hold this length plus 1. */
int XmBeditorGetSelectionLength(Widget w);
/* Copies the selected text (the parts that fit in SIZE with the closing
   NUL); returns its length, 0 without a selection. */
int XmBeditorGetSelection(Widget w, char *buffer, int size, Boolean *block);

/* Collapsed blocks; the exported record of XmBeditorGetCollapsedBlocks
   (an array freed with XtFree) and XmBeditorSetCollapsedBlocks. */
typedef struct {
  int first, last;
  char label[80];
  int collapsed;
} XmBeditorCollapsedBlockRec;
int XmBeditorCollapseBlock(Widget w, int first, int last, const char *label, Boolean collapse);
void XmBeditorCollapseSelection(Widget w, const char *label);
void XmBeditorExpandBlock(Widget w, int first);
void XmBeditorExpandAll(Widget w);
void XmBeditorRemoveBlock(Widget w, int first);
void XmBeditorRemoveAllBlocks(Widget w);
int XmBeditorGetCollapsedBlocks(Widget w, XmBeditorCollapsedBlockRec **array);
void XmBeditorSetCollapsedBlocks(Widget w, XmBeditorCollapsedBlockRec *array, int count);
int XmBeditorHideLines(Widget w, int first, int count);

/* Tab-stop grid: a stop equal to the last one appended, the last one
   removed (one always stays). */
void XmBeditorAddTabSash(Widget w);
void XmBeditorDeleteTabSash(Widget w);

/* Difference display: hole lines, spread lines, frames. */
int XmBeditorMakeHole(Widget w, int line, int count);
int XmBeditorSpreadLine(Widget w, int line, int count);
int XmBeditorResizeHoleOrSpread(Widget w, int line, int delta);
void XmBeditorDrawFrame(Widget w, int first, int count);
int XmBeditorReplaceBlock(Widget w, int first, int count, const char *text);
int XmBeditorHoleBlock(Widget w, int first, int count);
/* A malloc'd text of up to count lines from first, stopping before a hole
   or spread line; NULL when first does not exist or is one. */
char *XmBeditorGetLines(Widget w, int first, int count);
/* Bits: 1 hole, 2 spread, 4 framed, 8 bookmark, 16 hidden; -1 no line. */
int XmBeditorGetLineStatus(Widget w, int line);

/* Document access. */
BeditorLoader *XmBeditorStartLoad(Widget w);
void XmBeditorLoadString(Widget w, BeditorLoader *loader, const char *text, int length);
void XmBeditorStopLoad(Widget w, BeditorLoader *loader);
/* Reads the descriptor asynchronously (beditorLoad reports each read);
   the widget neither opens nor closes it. */
XtInputId XmBeditorStartLoadFile(Widget w, int fd);
/* Shows the file's first part at once (a megabyte, to its last line
   end) and loads the whole text behind it, a part in each pass of a work
   procedure: the whole text then takes the first part's place, at the same
   place in the view.  Every action and every access to the document
   through these functions (XmBeditorGetDoc too) first finishes the load,
   so nothing works on the first part alone but the drawing and the
   scroll bars.  beditorLoad reports the end (finished, with the error of a
   failed read; fd -1).  Returns 0, or the errno value of opening or of
   the first read. */
int XmBeditorLoadFileInParts(Widget w, const char *path);
/* The same from a descriptor open for reading, which the widget takes
   over (closed once read, or at once on an error). */
int XmBeditorLoadFdInParts(Widget w, int fd);
/* Whether the file last loaded in parts holds a NUL byte, as far as it
   was read. */
Boolean XmBeditorLoadedNul(Widget w);
/* Whether a load in parts is still going. */
Boolean XmBeditorLoadingParts(Widget w);
/* Loads the rest of a load in parts now. */
void XmBeditorFinishLoad(Widget w);
/* Writes the document (hole and spread lines left out); returns the
   stream's error indicator. */
int XmBeditorWriteFile(Widget w, FILE *stream);
void XmBeditorInsertString(Widget w, const char *text);
void XmBeditorStopDrawing(Widget w);
void XmBeditorResumeDrawing(Widget w, Boolean recolour);
int XmBeditorDrawDocument(Widget w);
Widget *XmBeditorGetAllEditors(Widget w, int *count);
Boolean XmBeditorGoto(Widget w, int column, int line, int mode);
void XmBeditorGotoXY(Widget w, int x, int y);
void XmBeditorDropAnchor(Widget w, int column, int line);
XmBeditorPosition *XmBeditorGetPosition(Widget w);
char *XmBeditorGetCurrentLine(Widget w, int *column);
Boolean XmBeditorGotoLineId(Widget w, int id);
char *BeditorGetWord(BeditorLine *line, int column, int *start);
char *XmBeditorGetWordByXY(Widget w, int x, int y, XmBeditorPosition *position);
char *XmBeditorGetCurrentWord(Widget w, int *offset);
int XmBeditorGetContext(Widget w, int line, int column);
typedef struct BeditorBrowseCursor BeditorBrowseCursor;
BeditorBrowseCursor *XmBeditorStartBrowsing(Widget w, int line);
void XmBeditorStopBrowsing(Widget w, BeditorBrowseCursor *cursor);
char *XmBeditorBrowseDown(Widget w, BeditorBrowseCursor *cursor, int *cls, int *start, int *length);
char *XmBeditorBrowseUp(Widget w, BeditorBrowseCursor *cursor, int *cls, int *start, int *length);
/* The language module's line information (a name of the module's, not a
   copy) for the line's parser state; *type is set to 0 first; NULL when
   the line or the procedure does not exist. */
char *XmBeditorGetCurrentLineInfo(Widget w, int *start, int *end, int *type);
char *XmBeditorGetLineInfo(Widget w, int line, int *start, int *end, int *type);
char *XmBeditorGetLineInfoById(Widget w, int id, int *start, int *end, int *type);
/* -1 without a navigation procedure, 0 without a cursor line, else its answer. */
int XmBeditorFuncListNavigate(Widget w, int direction, unsigned typeMask);
typedef int (*BeditorWalkProc)(const char *text, XtPointer client, int backward, int line, int column,
                               int atEnd, int visible);
int XmBeditorWalk(Widget w, BeditorWalkProc visitor, XtPointer client, int backward,
                  XmBeditorPosition *position);
void XmBeditorSetBookmark(Widget w, int line, int number);
int XmBeditorGetBookmarkLine(Widget w, int number);
void XmBeditorClearAllBookmarks(Widget w);
int XmBeditorGetLineCount(Widget w);
int XmBeditorGetVisibleLineCount(Widget w);
int XmBeditorGetLineNumberByY(Widget w, int y);
int XmBeditorGetLineVisibleNumberByY(Widget w, int y);
int XmBeditorGetLineNumberByDocY(Widget w, int y);
int XmBeditorGetLineDocY(Widget w, int line);
int XmBeditorVisibleNumberToLineNumber(Widget w, int visible);
int XmBeditorLineNumberToVisibleNumber(Widget w, int line);
/* A new empty document for the widget (the old one is left). */
void XmBeditorEmptyDoc(Widget w);
Widget XmBeditorGetNextEditor(Widget w);
int XmBeditorGetRefCount(Widget w);
/* Colours the whole document; loads the document's parser context into
   the language module. */
void XmBeditorParseDocument(Widget w);
void XmBeditorLoadParserContext(Widget w);

/* Redisplay. */
void BeditorRefresh(Widget w);
void RefreshViewPort(Widget w);
void DrawDocument(Widget w);
void BeditorRedrawAllViews(Widget w);
void RefreshRectangle(Widget w, int x, int y, int width, int height);
int BeditorCharWidth(Widget w, const unsigned char *c, int x);
int BeditorLineVisible(Widget w, BeditorLine *line);
/* The part of a line under the selection (which 0) or the second selection
   record (1): its length, and its start column in *start; 0 without one. */
int BeditorSelectedSpan(Widget w, BeditorLine *line, int number, int length, unsigned short *start,
                        int which);
BeditorLine *BeditorFirstVisibleLine(Widget w);
void BeditorSetExtent(Widget w, int width, int height);
void BeditorSetExtentAll(Widget w, int width, int height);
void CountDoc(Widget w);
/* Scrolls the view to the offsets (pixels of the document; -1 leaves one
   as it is); views sharing a scroll bar follow. */
void SetupView(Widget w, int hoffset, int voffset);
void XmBeditorSetupView(Widget w, int x, int y);
/* The document y at the top of the view; scrolling to one (through the
   vertical bar when there is one). */
int XmBeditorGetYOffset(Widget w);
void XmBeditorSetYOffset(Widget w, int y);
/* Lines drawn by this process so far (a measure for tests and benchmarks). */
unsigned long _XmBeditorLinesDrawn(void);

#ifdef __cplusplus
}
#endif
#endif
