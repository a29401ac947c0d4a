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
  BeditorSlotProc slotOf;
  XtIntervalId blinkTimer;
  int cursorLine, cursorColumn;
  int leftMargin;           /* width of the line-number margin */
  int textX, textY;         /* text area inside the widget window */
  int textWidth, textHeight;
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
/* Draws one line; baseline in document pixels; returns the drawn width. */
int BeditorDrawLine(Widget w, BeditorLine *line, int y, int number, int offscreen, XRectangle *clip);
void BeditorDrawLineNumber(Widget w, BeditorLine *line, int number, int y);
void BeditorCreateScrollBars(XmBeditorWidget w);
/* Redraws every visible line (after a scroll); returns the widest drawn. */
int _XmBeditorRepaint(Widget w);
/* Baseline (document pixels) of the line with visible number v. */
int _XmBeditorBaseline(XmBeditorWidget w, int v);

#ifdef __cplusplus
}
#endif
#endif
