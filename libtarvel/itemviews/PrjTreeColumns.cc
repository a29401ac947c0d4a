// XmPrjTree columns, cells and layout strings: the header calls, the cell
// calls of single items, and writing and reading the column order and
// widths as a layout string.
#include <Xm/XmP.h>
#include <Xm/RepType.h>
#include <Xm/Text.h>
#include <Xm/PushB.h>
#include <Xm/PrimitiveP.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/i18n.h"
#include "itemviews/PrjTreeI.h"
#include "widgets/ComboBox.h"

// A node without data does not count as an item; the walks up the parents in the drawing code stop
// at such a node in the same way.
static bool isItem(t_node *n) { return n && n->data; }
// The columns hang on the mother widget, so the test goes through ptM and holds for her and for
// her other views alike. ptIsTree comes first because ptM may only be asked about a tree.
static bool hasColumns(Widget w) { return ptIsTree(w) && ptM(w)->columns; }
// Relies on the cell type constants being consecutive from XmCELL_LABEL to XmCELL_PUSH_BUTTON;
// XmCELL_NONE is handled apart by the callers.
static bool validType(int t) { return t >= XmCELL_LABEL && t <= XmCELL_PUSH_BUTTON; }
static bool comboType(int t) { return t == XmCELL_DROP_DOWN_COMBO_BOX || t == XmCELL_DROP_DOWN_LIST; }
// Keeps 1 (centre) and 2 (end) and turns anything else into 0 (beginning), as drawCells reads
// them. So 255, the mark for "follow the title's alignment", cannot be set through these calls.
static unsigned char alignment(int a) { return a == 1 || a == 2 ? (unsigned char)a : 0; }

// Finds the cell through its column record and not by its place in the list, so the answer stays
// right after columns were reordered. abs() lets hidden columns, whose number is negative, match
// too. NULL when the item has no cells yet.
XmPrjTreeCellRec *ptCellOf(t_node *n, int column) {
  if (!isItem(n)) return NULL;
  for (l_node *c = ptItem(n)->cells ? ptItem(n)->cells->head : NULL; c; c = c->next) {
    XmPrjTreeCellRec *cell = (XmPrjTreeCellRec *)c->data;
    if (cell->column && abs(cell->column->number) == column) return cell;
  }
  return NULL;
}

// ---------------------------------------------------------------- headers

// After a header change: the title grows to a taller header and is redrawn.
static void headerChanged(Widget w, XmPrjTreeColumnRec *c) {
  XmPrjTreePart *m = ptM(w);
  ptForAll(w, [&](Widget x) {
    XmPrjTreePart *p = &PT(x);
    if (!p->titleWidget) return;
    // The shadow and margin count on both sides: a header 14 high with shadow 2 and margin 1 needs
    // a title of 14 + 2 * (2 + 1) = 20. A view whose title is already that high keeps its height,
    // so a lower header does not shrink it.
    int ts = ((XmPrimitiveWidget)p->titleWidget)->primitive.shadow_thickness;
    int h = c->height + 2 * (ts + p->titleMargin);
    if (h > p->titleHeight) {
      p->titleHeight = h;
      ptPlaceTitle(x);
      ptUpdateScrollBarsOne(x);
    }
  });
  (void)m;
  ptTitleRedraw(w);
}

// Measures a header name: its strings in both font-list tags and its extent.
static void measureHeader(Widget w, XmPrjTreeColumnRec *c) {
  XmPrjTreePart *m = ptM(w);
  // Both pointers hold the same string when the two tags are equal, so the select string is freed
  // only when it differs; otherwise it would be freed twice. Both are cleared before the name is
  // looked at, which leaves a nameless column without stale strings.
  if (c->selectTitleString && c->selectTitleString != c->titleString) XmStringFree(c->selectTitleString);
  if (c->titleString) XmStringFree(c->titleString);
  c->titleString = c->selectTitleString = NULL;
  if (!c->name) return;
  // Only the shown text is translated. The column's name stays as given, because the layout
  // strings find columns by it.
  const char *shown = tvi18n_gettext(c->name);
  XmFontList fl = m->titleFontList ? m->titleFontList : m->fontList;
  c->titleString = XmStringCreate((char *)shown, (XmStringTag)(*m->defaultCharSet ? m->defaultCharSet : XmFONTLIST_DEFAULT_TAG));
  Dimension tw = 0, th = 0;
  // The extents of both strings are taken and the larger one kept, so the header fits with either
  // tag.
  XmStringExtent(fl, c->titleString, &tw, &th);
  c->selectTitleString = c->titleString;
  if (strcmp(m->selectCharSet, m->defaultCharSet)) {
    c->selectTitleString = XmStringCreate((char *)shown, (XmStringTag)m->selectCharSet);
    Dimension sw = 0, sh = 0;
    XmStringExtent(fl, c->selectTitleString, &sw, &sh);
    tw = std::max(tw, sw);
    th = std::max(th, sh);
  }
  // The height only grows here, and the width is filled in only while it is 0: a width that was
  // set earlier survives a new header text.
  if (th > c->height) c->height = th;
  if (!c->width) c->width = tw;
}

// Reads value by kind: an icon for XmCELL_ICON, otherwise a C string, which is copied. A NULL
// string removes the header's name. Returns 0 and changes nothing for an unknown column or a kind
// outside 0 and 1.
int XmPrjTreeSetTitleItem(Widget w, int column, int kind, int align, XtPointer value) {
  if (!hasColumns(w) || kind >= 2 || kind < 0) return 0;
  XmPrjTreeColumnRec *c = FindColumn(w, column);
  if (!c) return 0;
  c->titleType = kind;
  c->titleAlignment = alignment(align);
  if (kind == XmCELL_ICON) {
    // The icon pointer itself is stored and ptFreeColumns does not free it, so the icon has to
    // stay valid as long as the column shows it.
    c->titleIcon = (XjtIcon *)value;
    if (c->titleIcon) {
      // An icon dictates the column's width in pixels. The share is cleared with it, or
      // ptApplyWidthShares would set the width back to a part of the widget's width.
      c->width = c->titleIcon->attributes.width;
      c->widthShare = 0;
      c->height = std::max<Dimension>(c->height, c->titleIcon->attributes.height);
    }
  } else {
    XtFree(c->name);
    c->name = value ? XtNewString((const char *)value) : NULL;
    measureHeader(w, c);
  }
  headerChanged(w, c);
  return 1;
}

// Changes the text of a header that already is a label; for another header type it returns 0 and
// leaves the name alone.
int XmPrjTreeSetTitleItemLabel(Widget w, int column, const char *text) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c || c->titleType != XmCELL_LABEL) return 0;
  XtFree(c->name);
  c->name = text ? XtNewString(text) : NULL;
  measureHeader(w, c);
  headerChanged(w, c);
  return 1;
}

// Hands out the column's own name, untranslated and not copied: the caller must not free it, and
// it ends with the next change of the label.
char *XmPrjTreeGetTitleItemLabel(Widget w, int column) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  return c ? c->name : NULL;
}

// Switches the type only. Name, icon, width and height stay, so nothing is measured and redrawing
// the title is enough.
int XmPrjTreeSetTitleItemType(Widget w, int column, int kind) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c || !validType(kind)) return 0;
  c->titleType = kind;
  ptTitleRedraw(w);
  return 1;
}

int XmPrjTreeSetTitleItemAlignment(Widget w, int column, int align) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c) return 0;
  c->titleAlignment = alignment(align);
  ptTitleRedraw(w);
  return 1;
}

// Redraws title and rows after a change of the columns' widths or order.
static void columnsChanged(Widget w) {
  // The new widths or order are already stored in the columns, so skipping here loses nothing: the
  // next layout places the columns from them.
  if (PT(w).dontMove || !ptShown(w)) return;
  // The layout has to come before both redraws, because it gives the columns the x positions they
  // are drawn at.
  ptLayout(w);
  ptTitleRedraw(w);
  ptRedrawAll(w, true);
}

int XmPrjTreeSetTitleItemWidth(Widget w, int column, int width) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c) return 0;
  // A column is at least one character wide: width 0 with a charWidth of 7 stores 7. A true 0
  // would also count as "not set" in measureHeader. The pixel width then replaces any share.
  c->width = (Dimension)std::max(width, (int)PT(w).charWidth);
  c->widthShare = 0;
  columnsChanged(w);
  return 1;
}

int XmPrjTreeGetTitleItemWidth(Widget w, int column) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  // A hidden column reports 0, though its record keeps the width and shows it again later.
  return c && c->number > 0 ? c->width : 0;
}

// Puts a button icon into the header and widens the column for it. The first button adds hPad
// once; a later one takes out the old icon's room and adds its own. With width 60 and hPad 4, a 16
// wide icon gives 60 + 4 + 20 = 84, and replacing it by a 12 wide one gives 84 - 20 + 16 = 80. The
// std::min keeps the unsigned width from wrapping below 0.
int XmPrjTreeSetTitleItemButton(Widget w, int column, XjtIcon *icon,
                                void (*proc)(Widget, XtPointer, XmPrjTreeCallbackStruct *), XtPointer data) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c || !icon) return 0;
  if (c->buttonIcon)
    c->width -= std::min<int>(c->width, c->buttonIcon->attributes.width + 4);
  else
    c->width += PT(w).hPad;
  c->width += icon->attributes.width + 4;
  c->buttonIcon = icon;
  // Without a proc the callback set earlier stays in force with its data. The callback record is
  // allocated once and reused; ptFreeColumns releases it.
  if (proc) {
    if (!c->buttonCallback) c->buttonCallback = (XmPrjTreeButtonCallback *)XtCalloc(1, sizeof(XmPrjTreeButtonCallback));
    c->buttonCallback->proc = proc;
    c->buttonCallback->userData = data;
  }
  c->height = std::max<Dimension>(c->height, icon->attributes.height + 4);
  headerChanged(w, c);
  return 1;
}

XjtIcon *XmPrjTreeGetTitleItemButtonIcon(Widget w, int column) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  return c ? c->buttonIcon : NULL;
}

static int showColumn(Widget w, int column, bool show) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c) return 0;
  // The sign of the number is the hidden mark: column 3 becomes -3 and stays findable through
  // abs(). Taking abs() first makes repeated hide or show calls harmless.
  c->number = show ? abs(c->number) : -abs(c->number);
  columnsChanged(w);
  return 1;
}
int XmPrjTreeHideColumn(Widget w, int column) { return showColumn(w, column, false); }
int XmPrjTreeShowColumn(Widget w, int column) { return showColumn(w, column, true); }

// Sets the type and alignment for cells built from now on. Cells that exist keep their own type,
// since ptBuildCells copies it from the column only into new ones.
int XmPrjTreeSetColumnType(Widget w, int column, int type, int align) {
  if (!hasColumns(w) || !validType(type)) return 0;
  ptEnsureEditor(w, type);
  XmPrjTreePart *m = ptM(w);
  // The codes 0, 1 and 2 can go straight to XmNalignment, as they equal Motif's values for
  // beginning, centre and end.
  if (type == XmCELL_PUSH_BUTTON && m->cellActive && m->cellActive == PT(w).cellPushButton)
    XtVaSetValues(m->cellActive, XmNalignment, alignment(align), NULL);
  XmPrjTreeColumnRec *c = FindColumn(w, column);
  if (!c) return 0;
  c->cellType = type;
  c->cellAlignment = alignment(align);
  return 1;
}

int XmPrjTreeGetColumnType(Widget w, int column) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  return c ? c->cellType : XmCELL_NONE;
}

// Stores the table by pointer, without a copy, so it must outlive its use by the column. Its first
// entry becomes the text of combo cells built from an empty label piece. A column that is already
// a combo box or a drop-down list keeps its type.
int XmPrjTreeSetComboBoxItems(Widget w, int column, XmStringTable items, int count) {
  if (!hasColumns(w)) return 0;
  XmPrjTreeColumnRec *c = FindColumn(w, column);
  if (!c) return 0;
  ptEnsureEditor(w, XmCELL_DROP_DOWN_COMBO_BOX);
  if (!comboType(c->cellType)) c->cellType = XmCELL_DROP_DOWN_COMBO_BOX;
  c->comboItems = items;
  c->comboItemCount = count;
  return 1;
}

XmStringTable XmPrjTreeGetComboBoxItems(Widget w, int column, int *count) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c) return NULL;
  if (count) *count = c->comboItemCount;
  return c->comboItems;
}

// Flag bit 1 means sortable and bit 2 adjustable; ptBuildColumns starts a column with bit 2 alone.
// Changing the sortable bit redraws the title, changing the adjustable bit does not.
static int setFlag(Widget w, int column, unsigned char bit, Boolean on) {
  XmPrjTreeColumnRec *c = hasColumns(w) ? FindColumn(w, column) : NULL;
  if (!c) return 0;
  if (on) c->flags |= bit; else c->flags &= ~bit;
  return 1;
}
int XmPrjTreeSetColumnAdjustable(Widget w, int column, Boolean on) { return setFlag(w, column, 2, on); }
int XmPrjTreeSetColumnSortable(Widget w, int column, Boolean on) {
  int r = setFlag(w, column, 1, on);
  if (r) ptTitleRedraw(w);
  return r;
}

int XmPrjTreeSetAllColumnsSortable(Widget w, Boolean on) {
  if (!hasColumns(w)) return 0;
  for (l_node *n = ptM(w)->columns->head; n; n = n->next)
    if (on) ((XmPrjTreeColumnRec *)n->data)->flags |= 1;
    else ((XmPrjTreeColumnRec *)n->data)->flags &= ~1;
  ptTitleRedraw(w);
  return 1;
}

// Without columns the result is -1 and direction is left untouched, so callers should test the
// result before they read it.
int XmPrjTreeGetSortColumn(Widget w, int *direction) {
  if (!hasColumns(w)) return -1;
  if (direction) *direction = ptM(w)->sortDirection;
  return ptM(w)->sortColumn;
}

// ---------------------------------------------------------------- cells

// The item's row after its extent grew: a full layout when the row height
// no longer fits, else a redraw of the row.
static void cellChanged(Widget w, t_node *n, XmPrjTreeCellRec *cell) {
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(n);
  // The item's extent is the largest of its cells and only grows here; it shrinks again when
  // ptBuildCells recomputes it.
  if (cell->width > it->labelWidth) it->labelWidth = cell->width;
  if (cell->height > it->labelHeight) it->labelHeight = cell->height;
  // With rows 20 high and vFontPad 1, a cell 19 high needs 21 and forces a layout. The layout runs
  // even under dontMove, which holds back only the drawing.
  if (m->rowHeight < it->labelHeight + 2 * m->vFontPad) {
    ptLayout(w);
    if (!PT(w).dontMove) {
      ptUpdateScrollBars(w);
      ptRedrawAll(w, true);
    }
  } else if (!m->canSlam || it->visibleNode)
    ptRedrawItemAll(w, n);
}

static void measureCell(Widget w, t_node *n, XmPrjTreeCellRec *cell) {
  XmPrjTreePart *m = ptM(w);
  if (cell->string) XmStringFree(cell->string);
  // The tag comes from the item and not from the column, so an item's cells share one character
  // set. A missing text is measured as an empty string.
  const char *cs = ptItem(n)->charset;
  cell->string = XmStringCreate(cell->text ? cell->text : (char *)"",
                                (XmStringTag)(cs && *cs ? cs : XmFONTLIST_DEFAULT_TAG));
  XmStringExtent(m->fontList, cell->string, &cell->width, &cell->height);
}

// Whether the open editor edits this cell.
static bool editing(Widget w, t_node *n, int column) {
  XmPrjTreePart *m = ptM(w);
  return m->cellActive && m->cellNodeId == n && m->cellColumn == column;
}

// Sets type, alignment and content of one cell in one call, and creates the item's cells first if
// it has none. What value means depends on type: text for labels and buttons, an icon for icon
// cells. The root is refused, as it is not a row.
int XmPrjTreeSetColumnItem(Widget w, t_node *n, int column, int type, int align, XtPointer value) {
  if (!ptIsTree(w) || !isItem(n) || n == ptM(w)->items->root) return 0;
  if (!XmRepTypeValidValue(XmRepTypeGetId((String)XmRcellType), (unsigned char)type, w) || !validType(type))
    return 0;
  ptEnsureEditor(w, type);
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(n);
  if (m->columns && !it->cells) {
    it->cells = l_create(NULL, NULL);
    // One cell is made for each column, hidden ones included, and bound to its column record. That
    // lets a column be shown or moved later without touching the cells.
    for (l_node *cn = m->columns->head; cn; cn = cn->next) {
      XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)cn->data;
      XmPrjTreeCellRec *cell = (XmPrjTreeCellRec *)XtCalloc(1, sizeof(XmPrjTreeCellRec));
      cell->columnIndex = abs(c->number);
      cell->column = c;
      // A column without a cell type lends the type of its title, and the alignment 255 likewise
      // stands for the title's alignment.
      cell->cellType = c->cellType == XmCELL_NONE ? c->titleType : c->cellType;
      cell->alignment = c->cellAlignment == 255 ? c->titleAlignment : c->cellAlignment;
      cell->listNode = l_append(it->cells, cell);
    }
  }
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  if (!cell) return 0;
  cell->cellType = type;
  cell->alignment = alignment(align);
  switch (type) {
  case XmCELL_LABEL:
  case XmCELL_PUSH_BUTTON: {
    // The copy is made before the old text is freed, because value may be the cell's own text as
    // XmPrjTreeGetColumnLabel returned it.
    char *copy = value ? XtNewString((const char *)value) : NULL;
    XtFree(cell->text);
    cell->text = copy;
    // Measuring also makes the compound string that the open editor receives next, so it has to
    // come first.
    measureCell(w, n, cell);
    if (editing(w, n, column) && XmIsLabel(m->cellActive))
      XtVaSetValues(m->cellActive, XmNlabelString, cell->string, XmNalignment, cell->alignment, NULL);
    break;
  }
  case XmCELL_ICON:
  case XmCELL_TOGGLE_ICON:
    cell->icon = (XjtIcon *)value;
    if (cell->icon) {
      cell->width = cell->icon->attributes.width;
      cell->height = cell->icon->attributes.height;
    }
    break;
  case XmCELL_EDIT_TEXT:
    if (editing(w, n, column) && XmIsText(m->cellActive)) {
      ptSetEditorText(m->cellActive, (const char *)value);
    }
    break;
  default:
    if (editing(w, n, column) && XtIsSubclass(m->cellActive, xjtComboBoxWidgetClass))
      ptSetEditorText(XjtComboBoxGetText(m->cellActive), (const char *)value);
    break;
  }
  cellChanged(w, n, cell);
  return 1;
}

int XmPrjTreeSetColumnLabel(Widget w, t_node *n, int column, const char *text) {
  if (!ptIsTree(w) || !isItem(n)) return 0;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(n);
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  if (!cell) return 0;
  if (!ptTableMode(w)) {  // numColumns lowered after the items were made
    ptSetLabel(w, it, text);
    ptMeasureLabel(w, it);
    ptRedrawItemAll(w, n);
    return 1;
  }
  // Copy first, free second: text may point to the very string this cell holds.
  char *copy = text ? XtNewString(text) : NULL;
  XtFree(cell->text);
  cell->text = copy;
  // Icon cells take their size from the icon, so a new text must not overwrite it.
  if (cell->cellType != XmCELL_ICON && cell->cellType != XmCELL_TOGGLE_ICON) measureCell(w, n, cell);
  if (editing(w, n, column)) {
    if (cell->cellType == XmCELL_EDIT_TEXT && XmIsText(m->cellActive)) {
      // The text field is written only when it shows something else, so storing what the user has
      // just typed leaves the editor alone. XmTextGetString returns an allocated copy, hence the
      // XtFree.
      char *shown = XmTextGetString(m->cellActive);
      if (strcmp(shown ? shown : "", text ? text : "")) ptSetEditorText(m->cellActive, text);
      XtFree(shown);
    } else if (cell->cellType == XmCELL_PUSH_BUTTON && XmIsLabel(m->cellActive))
      XtVaSetValues(m->cellActive, XmNlabelString, cell->string, NULL);
  }
  cellChanged(w, n, cell);
  return 1;
}

char *XmPrjTreeGetColumnLabel(Widget w, t_node *n, int column) {
  if (!ptIsTree(w) || !isItem(n)) return NULL;
  // Typing that is still in the open editor is committed first, so the caller gets the current
  // text. The string returned belongs to the item or cell and ends with its next change.
  if (editing(w, n, column)) ptCommitEditor(w);
  if (!ptTableMode(w)) return ptItem(n)->label;
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  return cell ? cell->text : NULL;
}

int XmPrjTreeSetColumnIcon(Widget w, t_node *n, int column, XjtIcon *icon) {
  if (!ptIsTree(w) || !isItem(n)) return 0;
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  if (!cell || (cell->cellType != XmCELL_ICON && cell->cellType != XmCELL_TOGGLE_ICON)) return 0;
  cell->icon = icon;
  // Without an icon the cell's size drops to 0, but cellChanged keeps the item's larger extent, so
  // the row does not shrink.
  cell->width = icon ? icon->attributes.width : 0;
  cell->height = icon ? icon->attributes.height : 0;
  cellChanged(w, n, cell);
  return 1;
}

XjtIcon *XmPrjTreeGetColumnIcon(Widget w, t_node *n, int column) {
  if (!ptIsTree(w) || !isItem(n)) return NULL;
  // Outside table mode, or when the cell is not of an icon type, the answer falls back to the
  // item's own icon.
  XmPrjTreeCellRec *cell = ptTableMode(w) ? ptCellOf(n, column) : NULL;
  if (cell && (cell->cellType == XmCELL_ICON || cell->cellType == XmCELL_TOGGLE_ICON)) return cell->icon;
  return ptItem(n)->icon;
}

int XmPrjTreeSetCellType(Widget w, t_node *n, int column, int type) {
  if (!ptIsTree(w) || !ptTableMode(w)) return 0;
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  if (!cell) return 0;
  cell->cellType = type;
  ptRedrawItemAll(w, n);
  return 1;
}

int XmPrjTreeGetCellType(Widget w, t_node *n, int column) {
  if (!ptIsTree(w)) return XmCELL_NONE;
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  return cell ? cell->cellType : XmCELL_NONE;
}

// Positions count from 1, so position 3 takes comboItems[2]. A position outside the table is
// stored all the same, but then the cell's text stays as it is.
int XmPrjTreeSetColumnComboBoxPosition(Widget w, t_node *n, int column, int position) {
  if (!ptIsTree(w)) return 0;
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  if (!cell) return 0;
  if (!comboType(cell->cellType)) cell->cellType = XmCELL_DROP_DOWN_COMBO_BOX;
  cell->comboPosition = position;
  XmPrjTreeColumnRec *c = cell->column;
  if (position >= 1 && c && c->comboItems && position <= c->comboItemCount) {
    char *t = (char *)XmStringUnparse(c->comboItems[position - 1], NULL, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                      NULL, 0, XmOUTPUT_ALL);
    // The label call copies the text, measures it and redraws the row, so the unparsed string can
    // be freed straight after.
    XmPrjTreeSetColumnLabel(w, n, column, t ? t : "");
    XtFree(t);
  }
  return 1;
}

int XmPrjTreeGetColumnComboBoxPosition(Widget w, t_node *n, int column) {
  if (!ptIsTree(w)) return 0;
  XmPrjTreeCellRec *cell = ptCellOf(n, column);
  if (!cell) return 0;
  XmPrjTreePart *m = ptM(w);
  // While the combo box is open its selection is newer than the cell's, so it is read from the
  // widget and stored back in the cell.
  if (editing(w, n, column) && XtIsSubclass(m->cellActive, xjtComboBoxWidgetClass)) {
    int pos = 0;
    XtVaGetValues(m->cellActive, XmNselectedPosition, &pos, NULL);
    cell->comboPosition = pos;
  }
  return cell->comboPosition;
}

// ---------------------------------------------------------------- layout strings

char *XmPrjTreeGetColumnsLayoutString(Widget w) {
  // A tree with fewer than two columns has no layout to save and gives NULL. Otherwise the caller
  // gets an allocated string to release with XtFree.
  if (!hasColumns(w) || ptM(w)->numColumns <= 1) return NULL;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
  int t = 0, i = 0;
  size_t names = 0;
  for (l_node *n = m->columns->head; n; n = n->next, i++) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    // Positions are written relative to the first shown column: of four columns with the third
    // shown first, they get -2, -1, 0 and 1. Position 0 is what the reader looks for to find that
    // column again.
    if (bar && n == bar->firstShown) t = i;
    names += c->name ? strlen(c->name) : 0;
  }
  // Besides its name an entry gets 15 characters: three separators, up to five digits for a 16-bit
  // width, and seven for the position with its sign. The last 1 is for the closing null.
  size_t size = (size_t)std::max(m->numColumns, (int)m->columns->count) * 15 + names + 1;
  char *s = XtCalloc(size, 1);
  size_t len = 0;
  i = 0;
  for (l_node *n = m->columns->head; n; n = n->next, i++) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    len += snprintf(s + len, size - len, "%s:%d,%u;", c->name ? c->name : "", i - t,
                    (unsigned)(unsigned short)c->width);
  }
  // Drops the final ";", giving for example "Name:0,120;Size:1,60". Both readers therefore accept
  // a last entry without one.
  if (len) s[len - 1] = 0;
  return s;
}

// The column named NAME (columns without a name never match).
static XmPrjTreeColumnRec *columnNamed(Widget w, const char *name) {
  for (l_node *n = ptM(w)->columns->head; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    // With duplicate names the first column in list order wins.
    if (c->name && !strcmp(c->name, name)) return c;
  }
  return NULL;
}

// Counts the leading entries that name a known column, and stops at the first unknown one: for
// columns A and B, "A:0,10;X:1,20" gives 1. Widths and positions are not checked. The text is cut
// at each colon for the lookup and then mended, so it must be writable.
int XmPrjTreeCheckLayoutString(Widget w, char *layout) {
  if (!hasColumns(w) || ptM(w)->numColumns <= 1 || !layout) return 0;
  int count = 0, limit = ptM(w)->columns->count;
  char *s = layout;
  while (count < limit) {
    char *colon = strchr(s, ':');
    if (!colon) break;
    *colon = 0;
    bool known = columnNamed(w, s) != NULL;
    *colon = ':';
    if (!known) break;
    char *comma = strchr(colon + 1, ',');
    if (!comma) break;
    char *semi = strchr(comma + 1, ';');
    count++;
    if (!semi) break;
    s = semi + 1;
  }
  return count;
}

// A width field: pixels, or "%n" as n hundredths of the widget's width,
// with n stored in SHARE (0 for pixels).
static int readWidth(Widget w, const char *s, int *share) {
  *share = 0;
  // A plain number is pixels. For a share the unit is divided first: "%25" in a widget 640 wide
  // gives 25 * 6 = 150, not 160. The share is held between 0 and 1000.
  if (*s != '%') return atoi(s);
  *share = std::max(0, std::min(atoi(s + 1), 1000));
  return *share * ((int)w->core.width / 100);
}

// Recomputes the widths given as shares from the present width of the widget. Only the mother does
// so, because the columns are hers. The result tells whether a width changed; a second call at the
// same size returns false.
bool ptApplyWidthShares(Widget w) {
  if (ptMotherW(w) != w || !hasColumns(w)) return false;
  int unit = (int)w->core.width / 100;
  bool changed = false;
  for (l_node *n = PT(w).columns->head; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (!c->widthShare || c->width == (Dimension)(c->widthShare * unit)) continue;
    c->width = (Dimension)(c->widthShare * unit);
    changed = true;
  }
  return changed;
}

// Applies names, order and widths from a layout string. The order of the entries decides the order
// of the columns; of the positions only 0 counts, as the mark of the first shown column. A named
// column keeps its hidden or shown state.
int XmPrjTreeSetColumnsLayoutString(Widget w, const char *layout) {
  if (!hasColumns(w) || ptM(w)->numColumns <= 1 || !layout) return 0;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
  std::vector<char> copy(layout, layout + strlen(layout) + 1);
  char *s = copy.data();
  int limit = m->columns->count, read = 0;
  std::vector<XmPrjTreeColumnRec *> order;
  XmPrjTreeColumnRec *first = NULL;
  while (read < limit) {
    char *colon = strchr(s, ':');
    if (!colon) break;
    *colon = 0;
    const char *name = s;
    s = colon + 1;
    bool hasPos = false, hasWidth = false;
    int position = 0, width = 0, share = 0;
    char *comma = strchr(s, ',');
    char *semi = strchr(s, ';');
    // The comma belongs to this entry only if it stands before the next ";". In "A:80;B:1,60" the
    // first comma is B's, so A's 80 is read as a width.
    if (comma && (!semi || comma < semi)) {
      *comma = 0;
      position = atoi(s);
      hasPos = true;
      s = comma + 1;
    }
    semi = strchr(s, ';');
    if (semi) {
      *semi = 0;
      width = readWidth(w, s, &share);
      hasWidth = true;
      s = semi + 1;
    } else if (*s) {
      // the last entry has no ";" after it: its width counts all the same,
      // and an entry without "," takes its only number as the width
      width = readWidth(w, s, &share);
      hasWidth = true;
    }
    read++;
    XmPrjTreeColumnRec *c = columnNamed(w, name);
    // Unknown names are passed over but still count as read, and of repeated names the first entry
    // counts. A column must enter the order once, since it is relinked once per entry.
    if (c && std::find(order.begin(), order.end(), c) == order.end()) {
      order.push_back(c);
      if (hasPos && position == 0) first = c;
      if (hasWidth) {
        c->width = (Dimension)width;
        c->widthShare = (unsigned short)share;
      }
    }
    if (!semi) break;
  }
  if (read && !order.empty()) {
    // the named columns take the order given; the others leave the order
    // (kept hidden after them, so that the items' cells stay valid)
    std::vector<XmPrjTreeColumnRec *> rest;
    for (l_node *n = m->columns->head; n; n = n->next)
      if (std::find(order.begin(), order.end(), (XmPrjTreeColumnRec *)n->data) == order.end()) {
        XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
        c->number = -abs(c->number);
        rest.push_back(c);
      }
    order.insert(order.end(), rest.begin(), rest.end());
    // Moving the columns to the end of the list one after another leaves the list in exactly this
    // order. The append returns the node now in use, so listNode has to be refreshed.
    for (XmPrjTreeColumnRec *c : order) {
      l_cut(m->columns, c->listNode);
      c->listNode = l_append(m->columns, c);
    }
    // Set after the relinking, because the title bar points to a list node and the nodes have just
    // been replaced.
    bar->firstShown = first ? first->listNode : m->columns->head;
    // From now on ptBuildCells matches label pieces to columns by number instead of list place,
    // and ptLayout no longer averages the widths.
    m->columnsMoved = True;
    if (!PT(w).dontMove) {
      ptLayout(w);
      ptTitleRedraw(w);
      ptRedrawAll(w, true);
    }
  }
  return read;
}
