/* XmBeditor private header: class record and instance record. */
#ifndef LIBBREV_WIDGET_BEDITORP_H
#define LIBBREV_WIDGET_BEDITORP_H

#include <Xm/PrimitiveP.h>
#include "widget/Beditor.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
  XtPointer extension;
} XmBeditorClassPart;

typedef struct _XmBeditorClassRec {
  CoreClassPart core_class;
  XmPrimitiveClassPart primitive_class;
  XmBeditorClassPart beditor_class;
} XmBeditorClassRec;

extern XmBeditorClassRec xmBeditorClassRec;

enum { BEDITOR_FONT_SLOTS = 10 };

typedef struct {
  GC normal, inverse;
  Pixel color;
  XFontStruct *font;
} BeditorFontSlot;

struct _XmBeditorRec;
typedef int (*BeditorSlotProc)(struct _XmBeditorRec *w, int cls);

typedef struct {
  XtCallbackList focusCallback, losingFocusCallback;
  Boolean contextOutlining, smartIndent, dumbIndent, autoIndent, incrementalIndent;
  Boolean viewOnly, showGrid, overstrike, viMoving;
  BeditorFontSlot slots[BEDITOR_FONT_SLOTS];
  XtCallbackList changedCallback, motionCallback, bookmarkCallback, drawingCallback;
  XtCallbackList loadCallback, selectionCallback, lineCallback, frameCallback;
  int *tabstopList;
  Dimension marginWidth, marginHeight, leftSpace;
  String defaultBookmarkName;
  Pixel cursorColor, selectionColor, bookmarkColor, currentBookmarkColor, holeColor;
  Boolean scrollbarsConstant;
  ParserOutliningProc outliningProc;
  ParserFreeStateProc freeStateProc;
  ParserCompareStateProc compareStateProc;
  ParserLineInfoProc lineInfoProc;
  ParserNavigateProc funcListNavigateProc;
  ParserInitProc initParserProc;
  ParserSwitchProc switchParserProc;
  char *parserParameters;
  int visibleLines, expandLeadingTabs;
  Dimension editorShadowThickness;
  Boolean globalExpandTabs, showTabs, preserveOldLines, showLineNumbers;
  Boolean shareVerticalScrollBar, shareHorizontalScrollBar, diffModeOn;

  /* private state, cleared at initialisation */
  Pixel background;
  int bottomRemainder;
  int tabCount;
  BeditorDoc *doc;
  Widget verticalScrollBar, horizontalScrollBar;
  Pixmap linePixmap;
  Window textWindow;
  int charWidth, fontHeight, maxDescent, minLbearing, lineHeight;
  int wantedWidth, wantedHeight;
  int hoffset, voffset;
  Boolean keepPosition;
  Boolean suspended;
  Boolean fixedWidth;
  Boolean fullRedrawDue;
  Boolean inScrollBarUpdate;
  Boolean highlighted;
  Boolean focusLost;
  Boolean ownTabs;
  XFontStruct *ownFont;     /* the server font "fixed" loaded for slot 0 */
  int slotCount;
  GC cursorGC, lineNumberGC, selectionGC, bookmarkGC, currentBookmarkGC, holeGC;
  GC backgroundGC, gridGC;
  GC frameTopGC, frameBottomGC; /* the difference display's frame shadows */
  BeditorSlotProc slotOf;
  XtIntervalId blinkTimer;
  XtWorkProcId colourWork;  /* colours the rest of a long document */
  XtWorkProcId packWork;    /* packs the blocks of a long document away from the views */
  int cursorLine, cursorColumn;
  int cursorX, cursorY;     /* document pixels; y is the top of the line */
  unsigned char blinkPhase; /* 1: the next tick draws the cursor */
  int leftMargin;           /* width of the line-number margin */
  int textX, textY;         /* text area inside the widget window */
  int textWidth, textHeight;
  Boolean localeSupported;  /* the input method and text conversions are usable */
  Boolean dropSite;         /* registered as a drop site */
  Pixmap bookmarkPixmap, bookmarkShape;
  /* The last two button presses and releases (multiple clicks). */
  Time pressTime[2], releaseTime[2];
  short pressX[2], pressY[2], releaseX[2], releaseY[2];
  XtIntervalId selectionTimer; /* auto-scroll of a pointer selection */
  XtInputId loadInput;         /* asynchronous load of a file */
  void *loadState;             /* its reading state */
  void *partLoad;              /* a file loaded in parts (XmBeditorLoadFileInParts) */
  Boolean partNul;             /* the file loaded in parts holds a NUL byte */
  Boolean framesOrHoles;       /* the difference display drew frames or holes */
  Window *gridSashes;          /* the tab-stop grid's sash windows (showGrid) */
  int gridSashCount;
} XmBeditorPart;

typedef struct _XmBeditorRec {
  CorePart core;
  XmPrimitivePart primitive;
  XmBeditorPart beditor;
} XmBeditorRec, *XmBeditorWidget;

/* Shared between the widget's sources. */
int _XmBeditorSlotOf(XmBeditorWidget w, int cls);
void _XmBeditorLayout(XmBeditorWidget w);
void _XmBeditorDrawShadow(Widget w);
/* The tab-stop grid (showGrid): its sash windows made, destroyed, and
   moved after a scroll or a change of the stops (a fixed-width widget's
   stops rounded to whole characters); the view drawn with it (the whole
   document with `all`). */
void _XmBeditorInitGrid(Widget w);
void _XmBeditorDestroyGrid(Widget w);
void _XmBeditorMoveGrid(Widget w);
void _XmBeditorDrawGrid(Widget w, Boolean all);
/* Draws the grid's lines into a drawable of the text window's width (a line
   `height` pixels high). */
void _XmBeditorDrawGridLines(Widget w, Drawable d, int height);
/* The index of the grid sash an event happened in, -1 for none; a drag of
   that sash by the event, and its end. */
int _XmBeditorGridSash(Widget w, XEvent *event);
void _XmBeditorDragSash(Widget w, int index, XEvent *event);
void _XmBeditorEndSashDrag(Widget w, XEvent *event);
/* Draws one line; baseline in document pixels; returns the drawn width. */
int BeditorDrawLine(Widget w, BeditorLine *line, int y, int number, int offscreen, XRectangle *clip);
void BeditorDrawLineNumber(Widget w, BeditorLine *line, int number, int y);
void BeditorCreateScrollBars(XmBeditorWidget w);
/* A scroll bar the host gave: the scrolling callbacks and its settings. */
void BeditorSetupScrollBar(XmBeditorWidget w, Widget bar, unsigned char orientation);
/* Keeps a button press or release for the recognition of multiple clicks. */
void StoreButtonEvent(Widget w, XtPointer client, XEvent *event, Boolean *go_on);
void _XmBeditorStartDragScroll(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorDragScroll(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorStopDragAutoScroll(Widget, XEvent *, String *, Cardinal *);
/* Registers ACTIONS with W's application context, once per context. */
void _XmBeditorAddActions(Widget w, XtActionsRec *actions, Cardinal count);
/* The drag-scroll actions, once per application context. */
void _XmBeditorAddDragScrollActions(Widget w);
/* Redraws every visible line (after a scroll); returns the widest drawn. */
int _XmBeditorRepaint(Widget w);
/* Cursor and motion. */
enum {
  BEDITOR_MOVE_LEFT, BEDITOR_MOVE_RIGHT, BEDITOR_MOVE_UP, BEDITOR_MOVE_DOWN, BEDITOR_MOVE_POINTER,
  BEDITOR_MOVE_PAGE_UP, BEDITOR_MOVE_PAGE_DOWN, BEDITOR_MOVE_HALF_PAGE_UP, BEDITOR_MOVE_HALF_PAGE_DOWN,
  BEDITOR_MOVE_PAGE_LEFT, BEDITOR_MOVE_PAGE_RIGHT, BEDITOR_MOVE_LINE_BEGIN, BEDITOR_MOVE_LINE_BEGIN_FC,
  BEDITOR_MOVE_LINE_END, BEDITOR_MOVE_FILE_BEGIN, BEDITOR_MOVE_FILE_BEGIN_FC, BEDITOR_MOVE_FILE_END,
  BEDITOR_MOVE_FILE_END_FC, BEDITOR_MOVE_FORWARD_WORD, BEDITOR_MOVE_BACKWARD_WORD, BEDITOR_MOVE_SELECT,
  BEDITOR_MOVE_BLOCK, BEDITOR_MOVE_NATIVE, BEDITOR_MOVE_UNKNOWN
};
int BeditorMotionKeyword(const char *text);
void _BeditorSetCursorLine(Widget w, BeditorLine *line, int column);
void BeditorSetCursorOffset(Widget w, int column);
void BeditorMoveCursorTo(Widget w, BeditorLine *line, int column);
void BeditorSetAnchor(Widget w, int line, int column);
void BeditorCallChanged(Widget w, XEvent *event, int reason);
void BeditorCallMotion(Widget w, XEvent *event);
void BeditorFillPosition(Widget w, XmBeditorPosition *pos);
void BeditorDrawCursor(Widget w);
void BeditorEraseCursor(Widget w);
void FlashCursor(XtPointer client, XtIntervalId *id);
void BeditorStartBlink(Widget w);
void BeditorStopBlink(Widget w);
BeditorLine *BeditorMoveCursor(Widget w, int *placement, int motion, XEvent *event);
BeditorLine *BeditorWordMotion(BeditorDoc *doc, BeditorLine *line, int motion, int sameLine,
                               unsigned short *column);
int BeditorPositionKind(BeditorLine *line, int column);
/* x of a column of a line, in document pixels from the text origin. */
int BeditorColumnX(Widget w, BeditorLine *line, int column);
/* The column of a line under document x (past the middle of a character
   counts as after it). */
int BeditorColumnAtX(Widget w, BeditorLine *line, int x);
/* The line under text-window point (x, y) and the column there. */
BeditorLine *BeditorPositionAt(Widget w, int x, int y, int *number, int *column);
void XmBeditorMakeCursorVisible(Widget w, int mode);
void XmBeditorScroll(Widget w, int mode, int line);
void _XmBeditorCursorMove(Widget w, XEvent *event, String *params, Cardinal *count);
/* Editing, bookmarks, undo. */
int BeditorAdjustPosition(int L, int line, int dl, unsigned short *column, int limit, int dc);
void BeditorShiftPositions(BeditorDoc *doc, int L, int dl, int limit, int dc);
void BeditorShiftColumns(BeditorDoc *doc, int L, int column, int delta);
void BeditorRecordUndo(Widget w, BeditorLine *line, int saved, int count);
/* The newest undo record covers `lines` more lines (lines an edit added). */
void BeditorGrowUndo(BeditorDoc *doc, int lines);
/* Block paste: the lines of the text one below the other from the cursor
   line on, each at the column under the pixel x of `column` on the cursor
   line; lines are added at the end as needed.  One undo step. */
void BeditorInsertBlock(Widget w, const char *text, int length, int column);
/* Stops an asynchronous load (the lines read so far stay). */
void _XmBeditorCancelLoad(Widget w);
/* Drops a load in parts still going; the part shown stays. */
void _XmBeditorCancelPartLoad(Widget w);
/* Whether w is an editor; a load in parts it has going is finished first
   (the host's functions all want the whole text). */
bool _XmBeditorWhole(Widget w);
/* Keeps undo and redo records on their lines when lines outside the text
   (holes, spreads) are added (delta > 0) or taken (delta < 0) at `number`. */
void BeditorShiftUndo(BeditorDoc *doc, int number, int delta);
void BeditorChainUndo(BeditorDoc *doc);
void BeditorTrimUndo(BeditorDoc *doc);
int BeditorUndoCount(BeditorDoc *doc, int redo);
void BeditorFreeUndoLists(BeditorDoc *doc);
int XmBeditorGetUndoDepth(Widget w);
int XmBeditorSetUndoDepth(Widget w, int depth);
void XmBeditorSetState(Widget w, int modified, int notify);
void BeditorUndoRedo(Widget w, int undo);
void XmBeditorUndo(Widget w);
void XmBeditorRedo(Widget w);
void BeditorInsertInLine(Widget w, BeditorLine *line, int number, int column, const char *text, int length,
                         int overstrike);
BeditorLine *BeditorSplitLine(BeditorDoc *doc, BeditorLine *line, int n, int column);
void BeditorInsertString(Widget w, const char *text, int length, int overstrike);
BeditorLine *BeditorDeleteLine(Widget w, BeditorLine *line, int notify, int repair);
BeditorLine *BeditorDeleteToEnd(Widget w, BeditorLine *line, int column);
int XmBeditorGotoBookmark(Widget w, int number);
int XmBeditorClearBookmark(Widget w, int number);
/* Inserts texts at the cursor as one undo step, with the redraw and the
   callbacks of an edit (dropped text). */
void BeditorInsertTexts(Widget w, XEvent *event, const char *const *texts, const int *lengths, int count);
void _XmBeditorInsertString(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorSplitLine(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorDeleteLine(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorDeleteToEOL(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorDeleteChar(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorDeleteLeftChar(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorToggleOverstrike(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorMarkChanged(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorSetBookmark(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorClearBookmark(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorNextBookmark(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorPrevBookmark(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorUndo(Widget, XEvent *, String *, Cardinal *);
void BeditorDeleteSelection(Widget w);
/* Marks the lines of the selection for redraw. */
void BeditorMarkSelection(BeditorDoc *doc);
int BeditorReplaceSelection(Widget w, int strict);
void _XmBeditorIndentSelection(Widget, XEvent *, String *, Cardinal *);
/* Selections: the actions, extending the selection from the anchor to the
   cursor (as a block when asked), deleting it (one undo step; returns the
   first line, 0 without a selection). */
void _XmBeditorSelectRegion(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorEndSelection(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorPasteSelection(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorUnselect(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorCopyToClipboard(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorCutToClipboard(Widget, XEvent *, String *, Cardinal *);
void _XmBeditorPasteFromClipboard(Widget, XEvent *, String *, Cardinal *);
void BeditorExtendSelection(Widget w, int block);
/* A selecting motion of the keys: the view takes PRIMARY and, when it got
   it, the selection runs from the anchor to the cursor (block-wise with
   BLOCK), the views show it and the host is told. */
void BeditorSelectToCursor(Widget w, int block);
int BeditorDeleteSelected(Widget w);
/* The word around a 0-based column: runs of white space, of letters,
   digits and underscores, or of other characters; [*start, *end). */
void BeditorWordBounds(const char *text, int length, int column, int *start, int *end);
/* The watch cursor shown while the clipboard works; showing it (on) or
   the widget's own again. */
Cursor _XmBeditorBusyCursor(Widget w);
void _XmBeditorShowBusy(Widget w, int on);
/* Refuses an edit of a view-only widget (telling the host through
   beditorChanged) or of one whose drawing is suspended: 1, else 0. */
int BeditorRefusesEdit(Widget w, XEvent *event);
/* Collapsed blocks: expands the blocks that hide the line or start on it
   (False when it was neither); expands the block starting at the line. */
Boolean UncollapseLine(BeditorDoc *doc, BeditorLine *line);
void BeditorExpandBlockAt(BeditorDoc *doc, BeditorLine *line);
/* Gives every view of the document a left margin of at least one line
   height (on) or takes such a margin away (off). */
void BeditorCollapseMargins(BeditorDoc *doc, int on);
/* A click on the arrow of the block starting on line NUMBER toggles it:
   -1 no block starts there, 1 collapsed now, 0 open now. */
int BeditorToggleBlockAt(Widget w, int number);
/* The label a collapsed block shows on its head: the block's template with
   %f its first line number, %t its last, %i what the document's
   lineInfoProc says of `line` (nothing without one) and % followed by any
   other character that character.  Allocated with malloc; the caller
   frees it. */
char *BeditorBlockLabel(BeditorDoc *doc, const BeditorCollapsedBlock *block, BeditorLine *line);
/* Baseline (document pixels) of the line with visible number v. */
int _XmBeditorBaseline(XmBeditorWidget w, int v);

#ifdef __cplusplus
}
#endif
#endif
