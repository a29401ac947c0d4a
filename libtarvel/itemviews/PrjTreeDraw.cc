// XmPrjTree rows, sizes and drawing: the visible-row list, labels and cells,
// the layout of the rows and the drawing of rows, icons, tree lines and grid.
#include <Xm/XmP.h>
#include <Xm/DrawP.h>
#include <algorithm>
#include <cstring>
#include <cassert>
#include <cstdlib>
#include <vector>

#include "base/i18n.h"
#include "widgets/ComboBox.h"
#include "itemviews/PrjTreeI.h"

// ---------------------------------------------------------------- rows

bool ptHasItems(Widget w) {
  // The root is not a row, so a tree holding only the root counts as empty.
  XmPrjTreePart *m = ptM(w);
  return m->items && m->items->root && m->items->root->first_child;
}

void ptNumber(Widget w) {
  // The nodes are renumbered only when they are marked stale, so ptRowOf can ask for this on each
  // call.
  XmPrjTreePart *m = ptM(w);
  if (m->items && (m->items->flags & T_STALE)) t_enumerate(m->items);
}

// In a tree that can slam, the rows are the entries of the visible list. Otherwise every node
// except the root is a row.
int ptRowCount(Widget w) {
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam) return m->visibleItems ? m->visibleItems->count : 0;
  return m->items ? (int)m->items->nnodes - 1 : 0;
}

// Gives the row counted from 0, or -1 for no item and for one hidden under a closed ancestor.
// Without slam states the node's number is used, in which the first item has 1.
int ptRowOf(Widget w, t_node *n) {
  if (!n || !n->data) return -1;
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam) return ptItem(n)->visibleNode ? ptItem(n)->visibleNode->position : -1;
  ptNumber(w);
  return n->number - 1;
}

// Whole rows the window holds now, whatever the number of rows.
int ptRowCapacity(Widget w) {
  // The gap vPad under the last row need not fit, so it is added back. With height 205, vPad 2,
  // margin 2, shadow 1 and rows 20 high this is (205 + 2 - 6) / 20 = 10 rows. Before the first
  // layout rowHeight may be 0, which is taken as 1 to avoid dividing by it, and the result is at
  // least 1.
  XmPrjTreePart *m = ptM(w);
  int rh = std::max<int>(m->rowHeight, 1);
  int n = ((int)w->core.height + m->vPad - 2 * (m->treeMarginHeight + ptShadow(w))) / rh;
  return std::max(n, 1);
}

// True for rows that lie wholly in the window. The partly shown row below them does not count
// here; ptDrawItemIn tests for it apart.
bool ptRowOnScreen(Widget w, int row) {
  return row >= 0 && row >= PT(w).topRow && row < PT(w).topRow + ptRowCapacity(w);
}

// Follows the visible list where there is one, since it leaves out closed subtrees. Otherwise it
// goes down to the first child, or on to the node after the subtree. Must be given a node that is
// a row.
t_node *ptNextRow(Widget w, t_node *n) {
  XmPrjTreePart *m = ptM(w);
  if (m->canSlam) {
    l_node *v = ptItem(n)->visibleNode;
    return v && v->next ? (t_node *)v->next->data : NULL;
  }
  return n->first_child ? n->first_child : t_next(n);
}

// The item before n in display order (every item shown, without slam states).
static t_node *prevRowAll(t_node *n) {
  // The previous row is the deepest last descendant of the previous sibling, or else the parent.
  // At the first item the parent is the root without data, so the result is NULL.
  if (n->prev_sibling) {
    t_node *x = n->prev_sibling;
    while (x->last_child) x = x->last_child;
    return x;
  }
  return n->parent && n->parent->data ? n->parent : NULL;
}

// Turns a row number into its item by walking step by step from the nearest known row. With 1000
// rows and row 500 cached, row 510 is 10 steps away, against 489 from the end. Scrolling and
// drawing ask for neighbouring rows, so most walks stay short.
t_node *ptNodeAtRow(Widget w, int row) {
  XmPrjTreePart *m = ptM(w);
  XmPrjTreePart *p = &PT(w);
  int rows = ptRowCount(w);
  if (row < 0 || row >= rows) return NULL;
  // walk from the nearest of the first row, the cached row and the last row
  t_node *from;
  int at;
  if (m->canSlam) {
    // Head and tail exist here, because an empty list has already been refused by the range test.
    from = (t_node *)m->visibleItems->head->data;
    at = 0;
    if (row > rows - 1 - row) from = (t_node *)m->visibleItems->tail->data, at = rows - 1;
  } else {
    from = m->items->root->first_child;
    at = 0;
    if (row > rows - 1 - row) {  // the last row: the deepest last child
      for (from = m->items->root; from->last_child;) from = from->last_child;
      at = rows - 1;
    }
  }
  // The cached node counts only while the stamp is unchanged; after rows came or went it may stand
  // at another row or be gone. The stamp lies with the mother, while each view caches its own row.
  if (p->rowCacheNode && p->rowCacheStamp == m->stamp && abs(p->rowCacheRow - row) < abs(at - row)) {
    from = p->rowCacheNode;
    at = p->rowCacheRow;
  }
  while (from && at < row) from = ptNextRow(w, from), at++;
  // At most one of the two loops runs, as the start lies either before or after the wanted row.
  while (from && at > row) {
    if (m->canSlam) {
      l_node *v = ptItem(from)->visibleNode->prev;
      from = v ? (t_node *)v->data : NULL;
    } else
      from = prevRowAll(from);
    at--;
  }
  if (from) {
    p->rowCacheNode = from;
    p->rowCacheRow = row;
    p->rowCacheStamp = m->stamp;
  }
  return from;
}

// ---------------------------------------------------------------- visible-row list

bool ptAncestorsOpen(t_node *n) {
  // Checks the ancestors only, not the state of n itself: a closed item is still shown, just its
  // children are not.
  for (t_node *a = n->parent; a && a->data; a = a->parent)
    if (ptClosedState(ptItem(a)->slamState)) return false;
  return true;
}

// A new stamp makes the row caches of all the mother's views stale at once. Each change of the
// visible list has to end with it.
static void bumpStamp(Widget w) { ptM(w)->stamp++; }

// Links a chain of new list nodes for the items of NODES after AFTER (NULL:
// at the head) and renumbers once.
static void spliceAfter(l_list *list, l_node *after, t_node **nodes, int count) {
  if (!count) return;
  l_node *first = NULL, *last = NULL;
  for (int i = 0; i < count; i++) {
    // The list node is part of the item's own slot, so nothing is allocated and an item can stand
    // in the list only once. The node is wiped first, so the items must not be linked when they
    // come here.
    l_node *ln = &ptSlot(nodes[i])->row;
    *ln = l_node{};
    ln->data = nodes[i];
    ptItem(nodes[i])->visibleNode = ln;
    ln->prev = last;
    if (last) last->next = ln; else first = ln;
    last = ln;
  }
  l_node *next = after ? after->next : list->head;
  // Joins the finished chain at both ends, and moves the list's head or tail when there is no
  // neighbour on that side.
  first->prev = after;
  last->next = next;
  if (after) after->next = first; else list->head = first;
  if (next) next->prev = last; else list->tail = last;
  list->count += count;
  // Positions are renumbered once from the first new node to the end, instead of after each single
  // insert. ptRowOf reads its rows from them.
  l_label(first);
}

// The last shown row of x's subtree (x itself when closed or childless).
static t_node *lastShownDescendant(t_node *x) {
  while (x->last_child && !ptClosedState(ptItem(x)->slamState)) x = x->last_child;
  return x;
}

// Gives a newly shown item its place in the visible list. It does nothing when the item is already
// listed or lies under a closed ancestor.
void ptVisibleInsert(Widget w, t_node *n) {
  XmPrjTreePart *m = ptM(w);
  if (!m->canSlam || !ptAncestorsOpen(n) || ptItem(n)->visibleNode) return;
  l_node *after = NULL;
  // The new row goes below everything shown of the previous sibling: if that one is open with
  // children A1 and A2, it comes after A2. A first child goes straight after its parent, and a
  // first top item to the head.
  if (n->prev_sibling)
    after = ptItem(lastShownDescendant(n->prev_sibling))->visibleNode;
  else if (n->parent && n->parent->data)
    after = ptItem(n->parent)->visibleNode;
  l_node *row = &ptSlot(n)->row;
  row->data = n;
  ptItem(n)->visibleNode = l_link_after(m->visibleItems, after, row);
  bumpStamp(w);
}

// Collects the shown descendants of n in display order.
static void collectShown(t_node *n, std::vector<t_node *> &out) {
  for (t_node *c = n->first_child; c; c = c->next_sibling) {
    out.push_back(c);
    // A closed child is listed itself, but its own children are left out.
    if (!ptClosedState(ptItem(c)->slamState)) collectShown(c, out);
  }
}

// Shows the descendants of an item that has just been opened. They must not be in the list yet,
// because spliceAfter rewrites their row nodes. The state of n is not read, only the states below
// it. Nothing happens while n itself is hidden.
void ptVisibleInsertChildren(Widget w, t_node *n) {
  XmPrjTreePart *m = ptM(w);
  if (!m->canSlam || !ptItem(n)->visibleNode) return;
  std::vector<t_node *> shown;
  collectShown(n, shown);
  spliceAfter(m->visibleItems, ptItem(n)->visibleNode, shown.data(), (int)shown.size());
  bumpStamp(w);
}

void ptVisibleRemoveChildren(Widget w, t_node *n) {
  XmPrjTreePart *m = ptM(w);
  l_list *list = m->visibleItems;
  if (!m->canSlam || !list) return;
  l_node *v = ptItem(n)->visibleNode;
  if (!v) return;
  // the descendants follow n's row directly, deeper than n
  l_node *x = v->next;
  int removed = 0;
  // The level alone marks the end of the subtree: with rows of level 1 (n), 2, 3, 2, 1 the loop
  // takes three and stops at the next 1. So the levels must still be right when this is called.
  while (x && ((t_node *)x->data)->level > n->level) {
    l_node *next = x->next;
    // A cleared visibleNode is what marks an item as hidden for ptRowOf, drawing and the later
    // insert.
    ptItem((t_node *)x->data)->visibleNode = NULL;
    x = next;
    removed++;
  }
  // The whole run is cut out with one relink, and only the rows after it need new positions.
  v->next = x;
  if (x) x->prev = v; else list->tail = v;
  list->count -= removed;
  if (x) l_label(x);
  bumpStamp(w);
}

// Takes one item's row out of the visible list.
void ptVisibleUnlink(Widget w, XmPrjTreeItemRec *it) {
  XmPrjTreePart *m = ptM(w);
  // Takes out this row alone; rows of shown descendants have to be removed separately.
  if (m->visibleItems && it->visibleNode) l_unlink(m->visibleItems, it->visibleNode);
  it->visibleNode = NULL;
  // The stamp moves on even when no row was linked, because a tree without slam states caches rows
  // by it as well.
  bumpStamp(w);
}

// ---------------------------------------------------------------- labels and cells

static XmStringTag tagOf(const char *charset) {
  // A missing or empty character set falls back to the default tag of the render table.
  return (XmStringTag)(charset && *charset ? charset : XmFONTLIST_DEFAULT_TAG);
}

static XmString makeString(const char *text, const char *charset) {
  return XmStringCreate((char *)(text ? text : ""), tagOf(charset));
}

// Finds the font that plain labels may be measured with directly, or NULL when compound strings
// must do it. A font set, a font not loaded yet and a font with two-byte characters all give NULL,
// as XTextWidth reads one byte per character.
XFontStruct *ptPlainFont(XmFontList list) {
  if (!list) return NULL;
  // A text of the default tag is drawn in the rendition of that tag, or
  // else in the table's first one.
  XmRendition rendition = XmRenderTableGetRendition(list, (XmStringTag)XmFONTLIST_DEFAULT_TAG);
  if (!rendition) {
    // The tag array and each tag in it are allocated for the caller, so both are freed.
    XmStringTag *tags = NULL;
    int count = XmRenderTableGetTags(list, &tags);
    if (count > 0) rendition = XmRenderTableGetRendition(list, tags[0]);
    for (int i = 0; i < count; i++) XtFree(tags[i]);
    XtFree((char *)tags);
  }
  if (!rendition) return NULL;
  // Starts as a font set, so that a rendition which does not give a type counts as not plain.
  XmFontType type = XmFONT_IS_FONTSET;
  XtPointer font = NULL;
  Arg args[2];
  XtSetArg(args[0], XmNfontType, &type);
  XtSetArg(args[1], XmNfont, &font);
  XmRenditionRetrieve(rendition, args, 2);
  XmRenditionFree(rendition);
  XFontStruct *fs = (XFontStruct *)font;
  if (type != XmFONT_IS_FONT || !fs || fs == (XFontStruct *)XmAS_IS || fs->min_byte1 || fs->max_byte1) return NULL;
  return fs;
}

// A one-line label of the default tag in a plain font is measured by the
// font itself; its compound string is made when the row is first drawn.
static bool measurePlain(XmPrjTreePart *m, XmPrjTreeItemRec *it) {
  // Labels in another character set need the rendition of their own tag, so they take the slower
  // way.
  if (!m->plainFont || (it->charset && *it->charset && strcmp(it->charset, XmFONTLIST_DEFAULT_TAG) != 0))
    return false;
  size_t n = strlen(it->label);
  // XTextWidth knows nothing of line breaks and an empty label has no extent to measure, so both
  // are left to the caller.
  if (!n || memchr(it->label, '\n', n)) return false;
  it->labelWidth = (Dimension)XTextWidth(m->plainFont, it->label, (int)n);
  it->labelHeight = (Dimension)(m->plainFont->ascent + m->plainFont->descent);
  return true;
}

// Brings the item's extent up to date after a change of text, font or character set. In table mode
// the cells are rebuilt instead, which also drops the sums of the last layout, as a single added
// row could not correct them.
void ptMeasureLabel(Widget w, XmPrjTreeItemRec *it) {
  XmPrjTreePart *m = ptM(w);
  if (ptTableMode(w)) {
    ptBuildCells(w, it);
    m->layoutSumsValid = False;
    return;
  }
  if (it->labelString) XmStringFree(it->labelString);
  // The old string has to go even when the new label is measured as plain: drawRow makes a string
  // only where it finds none, and would go on drawing the old text.
  it->labelString = NULL;
  it->labelWidth = 0;
  it->labelHeight = 0;
  if (it->label && !measurePlain(m, it)) {
    it->labelString = makeString(it->label, it->charset);
    XmStringExtent(m->fontList, it->labelString, &it->labelWidth, &it->labelHeight);
  }
  // An item without a label, or with an empty extent, still takes the common text height.
  if (!it->labelHeight) it->labelHeight = m->textHeight;
  // A label measured again outside a layout may only widen what the last
  // one found (until the next whole layout).
  if (m->layoutSumsValid && !(m->flags & PT_IN_LAYOUT)) {
    // These sums only ever rise here. The item that gave the largest width may have become
    // narrower, which only a whole layout can find out.
    m->layoutRowWidth = std::max<int>(m->layoutRowWidth, it->labelWidth + 2 * m->hPad);
    m->layoutTextHeight = std::max<int>(m->layoutTextHeight, it->labelHeight);
  }
}

// Frees the cells with their texts and strings. Icons are not freed, as the cells only point to
// them. Clearing the list lets a later ptBuildCells start afresh.
void ptFreeCells(XmPrjTreeItemRec *it) {
  if (!it->cells) return;
  for (l_node *c = it->cells->head; c; c = c->next) {
    XmPrjTreeCellRec *cell = (XmPrjTreeCellRec *)c->data;
    XtFree(cell->text);
    if (cell->string) XmStringFree(cell->string);
    XtFree((char *)cell);
  }
  l_destroy(it->cells);
  it->cells = NULL;
}

static bool validCellType(int t) { return t >= XmCELL_LABEL && t <= XmCELL_PUSH_BUTTON; }
static bool comboType(int t) { return t == XmCELL_DROP_DOWN_COMBO_BOX || t == XmCELL_DROP_DOWN_LIST; }

// Splits the item's label at the delimiter into one cell per column. With "|" and three columns,
// "a |12|x|y" gives "a", "12" and "x|y". Cells that exist are filled again and keep their type,
// alignment and icon. The item's extent becomes the largest cell width and height.
void ptBuildCells(Widget w, XmPrjTreeItemRec *it) {
  XmPrjTreePart *m = ptM(w);
  if (!m->columns) return;
  bool fresh = !it->cells;
  if (fresh) it->cells = l_create(NULL, NULL);
  const char *s = it->label ? it->label : "";
  it->labelWidth = it->labelHeight = 0;
  int i = 1;
  l_node *cn = it->cells->head;
  for (l_node *col = m->columns->head; col && i <= m->numColumns; col = col->next, i++) {
    // The last column takes the rest of the label, further delimiters included. When the label
    // runs out early, the remaining pieces are empty.
    const char *end = (i == m->numColumns) ? s + strlen(s) : strchr(s, m->delimeter);
    if (!end) end = s + strlen(s);
    // Blanks and tabs before the delimiter are dropped, so labels can be padded to line up;
    // leading ones stay.
    const char *cut = end;
    while (cut > s && (cut[-1] == ' ' || cut[-1] == '\t')) cut--;
    XmPrjTreeColumnRec *column = (XmPrjTreeColumnRec *)col->data;
    // After a reordering the list no longer follows the label's pieces, so piece i goes to the
    // column numbered i, wherever it stands now.
    if (m->columnsMoved) {
      column = FindColumn(ptMotherW(w), i);
      if (!column) column = (XmPrjTreeColumnRec *)col->data;
    }
    XmPrjTreeCellRec *cell;
    bool newCell = !cn;
    if (newCell) {
      cell = (XmPrjTreeCellRec *)XtCalloc(1, sizeof(XmPrjTreeCellRec));
      cell->listNode = l_append(it->cells, cell);
      // A new cell starts as a label when its column has no valid type, and follows the title's
      // alignment when the column has none of its own (255).
      cell->cellType = validCellType(column->cellType) ? column->cellType : XmCELL_LABEL;
      cell->alignment = column->cellAlignment != 255 ? column->cellAlignment : column->titleAlignment;
    } else {
      cell = (XmPrjTreeCellRec *)cn->data;
      cn = cn->next;
    }
    cell->column = column;
    XtFree(cell->text);
    cell->text = NULL;
    // Combo cells get their text further down, because an empty piece means their first item
    // there.
    if (cut > s && !comboType(cell->cellType)) {
      cell->text = XtMalloc(cut - s + 1);
      memcpy(cell->text, s, cut - s);
      cell->text[cut - s] = 0;
    }
    if (cell->string) XmStringFree(cell->string);
    cell->string = NULL;
    cell->width = cell->height = 0;
    if (cell->cellType == XmCELL_ICON || cell->cellType == XmCELL_TOGGLE_ICON) {
      // An icon cell is as large as its icon and gets no string; without an icon it stays at 0 by
      // 0.
      if (cell->icon) {
        cell->width = cell->icon->attributes.width;
        cell->height = cell->icon->attributes.height;
      }
    } else {
      if (comboType(cell->cellType)) {
        // Each rebuild puts the combo cell back to its first position. Its text is the label
        // piece, or the first item of the column's table when the piece is empty.
        cell->comboPosition = 1;
        if (cut > s) {
          cell->text = XtMalloc(cut - s + 1);
          memcpy(cell->text, s, cut - s);
          cell->text[cut - s] = 0;
        } else if (column->comboItems && column->comboItemCount > 0) {
          char *t = NULL;
          t = (char *)XmStringUnparse(column->comboItems[0], NULL, XmCHARSET_TEXT, XmCHARSET_TEXT,
                                      NULL, 0, XmOUTPUT_ALL);
          cell->text = XtNewString(t ? t : "");
          XtFree(t);
        }
      }
      // Outside icon cells the text is never left NULL, so a string can be made and measured for
      // each of them.
      if (!cell->text) cell->text = XtNewString("");
      cell->string = makeString(cell->text, it->charset);
      XmStringExtent(m->fontList, cell->string, &cell->width, &cell->height);
    }
    // The item's icon is drawn in front of the first cell, so its width and a gap are counted
    // there. LayoutPass::visit takes them off again to get the bare text width.
    if (i == 1 && it->icon) cell->width += it->icon->attributes.width + m->hPad;
    if (cell->width > it->labelWidth) it->labelWidth = cell->width;
    if (cell->height > it->labelHeight) it->labelHeight = cell->height;
    // The mother's text and row height grow at once, so a taller cell fits even before the next
    // layout. Text 14, vPad 2, highlight 1 and vFontPad 1 make rows of 14 + 2 + 2 * (1 + 1) = 20.
    if (cell->height > m->textHeight) m->textHeight = cell->height;
    cell->columnIndex = i;
    // At the end of the label s stays on the closing null, which makes the remaining pieces empty
    // instead of reading past it.
    s = *end ? end + 1 : end;
  }
  int rh = m->textHeight + m->vPad + 2 * (m->highlightThickness + m->vFontPad);
  if (m->rowHeight < rh) m->rowHeight = rh;
}

// Builds the column list from titleString: numColumns columns, each named
// by the next delimited piece (no name when the pieces run out). A default
// numColumns of 1 takes one column per piece.
void ptBuildColumns(Widget w) {
  XmPrjTreePart *m = &PT(w);
  if (!m->titleString) return;
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)XtCalloc(1, sizeof(XmPrjTreeTitleBar));
  // The title bar record travels as the list's user_data and is released with the columns in
  // ptFreeColumns.
  m->columns = l_create(NULL, bar);
  if (m->numColumns < 1) m->numColumns = 1;
  if (m->numColumns == 1) {
    // One more piece than there are delimiters: "Name|Size|Date" gives 3 columns.
    int pieces = 1;
    for (const char *x = m->titleString; *x; x++) pieces += *x == (char)m->delimeter;
    m->numColumns = pieces;
  }
  const char *s = m->titleString;
  XmFontList fl = m->titleFontList ? m->titleFontList : m->fontList;
  for (int i = 1; i <= m->numColumns; i++) {
    const char *end = s ? strchr(s, m->delimeter) : NULL;
    if (s && !end) end = s + strlen(s);
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)XtCalloc(1, sizeof(XmPrjTreeColumnRec));
    c->tree = w;
    c->number = i;
    if (s && end > s) {
      c->name = XtMalloc(end - s + 1);
      memcpy(c->name, s, end - s);
      c->name[end - s] = 0;
    }
    c->titleType = c->cellType = m->titleItemType;
    c->titleAlignment = m->titleItemAlignment;
    // 255 means no alignment of its own, so cells follow the title's until one is set.
    c->cellAlignment = 255;
    // Bit 2 alone: the column can be adjusted but is not sortable until that is asked for.
    c->flags = 2;
    if (c->name) {
      const char *shown = tvi18n_gettext(c->name);
      c->titleString = makeString(shown, m->defaultCharSet);
      // With equal tags one string serves both uses; whoever frees them has to compare the
      // pointers first.
      c->selectTitleString = strcmp(m->defaultCharSet, m->selectCharSet)
                                 ? makeString(shown, m->selectCharSet) : c->titleString;
      Dimension tw = 0, th = 0, sw = 0, sh = 0;
      XmStringExtent(fl, c->titleString, &tw, &th);
      if (c->selectTitleString != c->titleString) XmStringExtent(fl, c->selectTitleString, &sw, &sh);
      // Header text 40 wide with hPad 3 gives a column of 46. A nameless column gets the padding
      // and one character, so it is never without width at the start.
      c->width = std::max(tw, sw) + 2 * m->hPad;
      c->height = std::max(th, sh);
    } else
      c->width = 2 * m->hPad + m->charWidth;
    c->listNode = l_append(m->columns, c);
    // NULL means that the pieces have run out, and the columns after that stay nameless.
    s = s && *end ? end + 1 : NULL;
  }
  bar->firstShown = m->columns->head;
  bar->shownCount = m->columns->count;
}

// Releases what the columns own: callback record, strings, name and the title bar. Icons and combo
// item tables are only pointed to and stay. Cells point to the column records, so they must not be
// used with them afterwards.
void ptFreeColumns(Widget w) {
  XmPrjTreePart *m = &PT(w);
  if (!m->columns) return;
  for (l_node *n = m->columns->head; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    XtFree((char *)c->buttonCallback);
    if (c->selectTitleString && c->selectTitleString != c->titleString)
      XmStringFree(c->selectTitleString);
    if (c->titleString) XmStringFree(c->titleString);
    XtFree(c->name);
    XtFree((char *)c);
  }
  XtFree((char *)m->columns->user_data);
  l_destroy(m->columns);
  m->columns = NULL;
}

// Looks up by the number given when the column was made. Hiding changes only its sign and
// reordering leaves it alone, so the number keeps naming the same column. NULL when there is none.
XmPrjTreeColumnRec *FindColumn(Widget w, int number) {
  if (!ptIsTree(w)) return NULL;
  XmPrjTreePart *m = ptM(w);
  if (!m->columns) return NULL;
  for (l_node *n = m->columns->head; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (abs(c->number) == number) return c;
  }
  return NULL;
}

// Here n counts the shown columns from 1, starting at the first shown one, unlike the fixed number
// FindColumn takes. With columns 1, -2 and 3 in the list, n = 2 gives the cell of column 3.
XmPrjTreeCellRec *FindCellByVisibleColumn(XmPrjTreeItemRec *item, int n) {
  if (!item || !item->cells || !item->owner) return NULL;
  XmPrjTreePart *m = ptM(item->owner);
  if (!m->columns) return NULL;
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
  l_node *col = bar && bar->firstShown ? bar->firstShown : m->columns->head;
  int k = 0;
  for (; col; col = col->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)col->data;
    if (c->number < 0) continue;
    if (++k == n) {
      for (l_node *cn = item->cells->head; cn; cn = cn->next)
        if (((XmPrjTreeCellRec *)cn->data)->column == c) return (XmPrjTreeCellRec *)cn->data;
      return NULL;
    }
  }
  return NULL;
}

// ---------------------------------------------------------------- layout

Dimension ptEven(Widget w, int h) {
  // Rounds an odd height up, 21 to 22, when dashed lines are in use, which is the same rule
  // LayoutPass::finish applies to the rows.
  if (ptM(w)->useDashLine && (h & 1)) h++;
  return (Dimension)h;
}

static int iconW(XjtIcon *i) { return i ? (int)i->attributes.width : 0; }
static int iconH(XjtIcon *i) { return i ? (int)i->attributes.height : 0; }

// Places the shown columns side by side from the left margin.
static void placeColumns(Widget w) {
  XmPrjTreePart *m = ptM(w);
  if (!m->columns) return;
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
  int x = 0;
  // The x positions count from 0 at the first shown column: widths 100, 60 and 80 give 0, 100 and
  // 160. Columns before it and hidden ones keep an old x, so readers have to skip them as
  // drawCells does.
  for (l_node *n = bar && bar->firstShown ? bar->firstShown : m->columns->head; n; n = n->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)n->data;
    if (c->number < 0) continue;
    c->x = x;
    x += c->width;
  }
}

// One layout of the mother's rows: the sizes found over the rows visited
// (every shown row, or one added row over the sums of the last layout),
// then the row size and indentation they give.
namespace {
// Used in a fixed order: set up or resume(), visit() per row, average() if wanted, then finish().
// average() has to precede finish(), which places the columns by their widths and clears the
// request for averaging.
struct LayoutPass {
  Widget mw;
  XmPrjTreePart *m;
  XtAppContext app;
  int screenH, screenW;
  bool averaging = false, remeasure = false, perRow = false;
  // Raw maxima without margins and padding. Those are added in finish() alone, so the sums can be
  // kept and continued for an added row.
  int iconWidth = 0, stateIconWidth = 0, textHeight = 0, rowWidth = 0, rowHeight = 0;
  int maxDepth = 0, rows = 0;
  // first cells while averaging: their column, text widths, depths below the top
  XmPrjTreeColumnRec *headColumn = NULL;
  long headText = 0, headDepths = 0, headRows = 0;

  explicit LayoutPass(Widget w)
      : mw(ptMotherW(w)), m(&PT(mw)), app(XtWidgetToApplicationContext(mw)),
        screenH(HeightOfScreen(XtScreen(mw))), screenW(WidthOfScreen(XtScreen(mw))) {
    // Starting from the font's height gives even an empty tree a usable row height.
    textHeight = m->fontHeight;
    perRow = m->canSlam && m->slamPolicy == XmSLAM_PER_ROW;
  }

  // The sums of the last layout, to add rows to.
  void resume() {
    iconWidth = m->layoutIconWidth;
    stateIconWidth = m->layoutStateIconWidth;
    textHeight = m->layoutTextHeight;
    rowWidth = m->layoutRowWidth;
    rowHeight = m->layoutRowHeight;
    maxDepth = m->layoutDepth;
  }

  // state icons widen the state-icon column and may raise the rows
  void growByStateIcons(XjtIcon *a, XjtIcon *b, XjtIcon *c, const char *tooHigh) {
    // Shared by the icons of one row and those of the whole tree. An icon larger than the screen
    // is reported and left out, so that a single bad icon cannot blow up every row.
    for (XjtIcon *i : {a, b, c}) {
      if (!i) continue;
      if (iconW(i) > screenW)
        XtAppWarning(app, "State icon width is not reasonable");
      else
        stateIconWidth = std::max(stateIconWidth, iconW(i));
      if (iconH(i) > screenH)
        XtAppWarning(app, tooHigh);
      else
        rowHeight = std::max(rowHeight, iconH(i));
    }
  }

  void visit(t_node *n) {
    XmPrjTreeItemRec *it = ptItem(n);
    rows++;
    if (n->level > maxDepth) maxDepth = n->level;
    // Done before the label's extent is read below. ptLayout has set PT_IN_LAYOUT by then, which
    // stops ptMeasureLabel from changing the sums of the last layout.
    if (remeasure) ptMeasureLabel(mw, it);
    if (averaging && it->cells)
      for (l_node *c = it->cells->head; c; c = c->next) {
        XmPrjTreeCellRec *cell = (XmPrjTreeCellRec *)c->data;
        if (!cell->column) continue;
        // The text widths and the depths of the first cells are summed apart, because the
        // indentation per level depends on the widest icon, which is known only after the last
        // row.
        if (c == it->cells->head) {  // the tree part is added below, as drawn
          int text = cell->width - (it->icon ? iconW(it->icon) + m->hPad : 0);
          headColumn = cell->column;
          headText += std::max(text, 0);
          headDepths += n->level - 1;
          headRows++;
        } else
          cell->column->widthSum += cell->width + 2 * m->hPad;
      }
    rowWidth = std::max<int>(rowWidth, it->labelWidth + 2 * m->hPad);
    // A label higher than the screen is reported and does not count for the row height, though its
    // width already has.
    if (it->labelHeight > screenH)
      XtAppWarning(app, "Item label height is not reasonable");
    else
      textHeight = std::max<int>(textHeight, it->labelHeight);
    // Text and item icon share the row, so the higher of the two decides.
    rowHeight = std::max(rowHeight, textHeight + 2 * m->vFontPad);
    if (it->icon) {
      if (iconH(it->icon) > screenH)
        XtAppWarning(app, "Item icon height is not reasonable");
      else {
        rowHeight = std::max(rowHeight, iconH(it->icon));
        iconWidth = std::max(iconWidth, iconW(it->icon));
      }
    }
    if (perRow)
      growByStateIcons(it->openIcon, it->closedIcon, it->fruitlessIcon,
                       "Item state icon height is not reasonable");
  }

  // Averages of the columns over the rows visited.
  void average() {
    // Without rows there is nothing to divide by.
    if (!averaging || !rows) return;
    // A first cell is drawn after the tree part of its row (indentation,
    // state icon, icon), which every row of the column leaves room for
    // whether or not the item has an icon: its width is counted as drawn,
    // so that a first cell of average width shows whole.
    if (headColumn) {
      // The same places as in rowGeom, so both must change together. With icons 16 wide, hPad 4,
      // hIconPad 2 and no slam states, step is 18 and treePart 4 + 4 + 16 = 24. Two rows with
      // texts 50 and 70 at depths 0 and 1 add 120 + 2 * 28 + 18 = 194, an average of 97.
      int indent = iconWidth ? iconWidth : (m->canSlam ? stateIconWidth : 0);
      int step = m->hIconPad + indent;
      int lead = iconWidth ? m->hPad + (m->canSlam ? m->hIconPad + stateIconWidth : 0) : 0;
      int treePart = lead + ((iconWidth || m->canSlam) ? m->hPad + indent : 0);
      headColumn->widthSum += (int)(headText + headRows * (treePart + m->hPad) + headDepths * step);
    }
    for (l_node *c = m->columns->head; c; c = c->next) {
      XmPrjTreeColumnRec *col = (XmPrjTreeColumnRec *)c->data;
      // An average only widens a column, so the header's width or one set larger before is kept.
      int avg = col->widthSum / rows;
      if (avg > col->width) col->width = avg;
    }
  }

  // The sizes of the rows from the sums; true when the row size changed.
  // The sums are kept for rows added later unless columns were averaged.
  bool finish() {
    Dimension oldW = m->rowWidth, oldH = m->rowHeight;
    // The sums are stored before the tree-wide state icons are added, since each finish() adds
    // those again.
    m->layoutSumsValid = !averaging;
    m->layoutIconWidth = iconWidth;
    m->layoutStateIconWidth = stateIconWidth;
    m->layoutTextHeight = textHeight;
    m->layoutRowWidth = rowWidth;
    m->layoutRowHeight = rowHeight;
    m->layoutDepth = maxDepth;
    if (m->canSlam && m->slamPolicy == XmSLAM_DEFAULT)
      growByStateIcons(m->openStateIcon, m->closedStateIcon, m->fruitlessStateIcon,
                       "State icon height is not reasonable");
    int width = rowWidth, height = rowHeight;
    // The selected icon may replace an item's icon at any time, so its height is reserved from the
    // start.
    int content = std::max(textHeight + 2 * m->vFontPad, iconH(m->selectedIcon));
    // Text 14, vFontPad 1, highlight 1 and vPad 2 give 16 + 2 * 3 = 22. The grid line makes it 23,
    // and dashed lines round that up to 24.
    height = std::max(height, content) + 2 * (m->highlightThickness + m->vPad);
    if (m->showGrid) height++;
    if (m->useDashLine && (height & 1)) height++;
    int indent = iconWidth ? iconWidth : (m->canSlam ? stateIconWidth : 0);
    // Room for the deepest row: one indentation step per level on top of the widest label, margins
    // and padding.
    width += 2 * m->treeMarginWidth + 2 * m->highlightThickness + 3 * m->hPad + maxDepth * (m->hIconPad + indent);
    if (m->canSlam && iconWidth) width += m->hIconPad + stateIconWidth;
    m->iconWidth = iconWidth;
    m->stateIconWidth = stateIconWidth;
    m->textHeight = textHeight;
    // Held to the largest signed 16-bit value, the range of X coordinates. A row higher than the
    // screen is refused and the old height stays, unless there was none yet.
    m->rowWidth = std::min(width, 32767);
    m->rowHeight = height > screenH ? (oldH ? oldH : height) : height;
    m->flags &= ~(PT_NEED_LAYOUT | PT_IN_LAYOUT | PT_FONT_CHANGED | PT_AVERAGE);
    placeColumns(mw);
    // The other views get copies of the mother's sizes, and their layout requests are dropped,
    // because this one pass served them all.
    ptForAll(mw, [&](Widget c) {
      PT(c).flags &= ~(PT_NEED_LAYOUT | PT_LAYOUT_PENDING);
      if (c != mw) {
        XmPrjTreePart *cp = &PT(c);
        cp->rowWidth = m->rowWidth; cp->rowHeight = m->rowHeight; cp->iconWidth = m->iconWidth;
        cp->stateIconWidth = m->stateIconWidth; cp->textHeight = m->textHeight;
      }
    });
    return oldW != m->rowWidth || oldH != m->rowHeight;
  }
};
}  // namespace

// Lays out the rows for the mother and all her views, whichever of them is passed. Returns true
// when the row width or height changed, so the caller knows that more than a redraw is due.
bool ptLayout(Widget w) {
  LayoutPass pass(w);
  XmPrjTreePart *m = pass.m;
  // finish() clears PT_AVERAGE, so averaging happens once per request and does not undo widths set
  // later. Reordered columns are left alone.
  pass.averaging = (m->flags & PT_AVERAGE) && m->useAverageColumnWidth && !m->columnsMoved &&
                   ptHasItems(pass.mw) && ptTableMode(pass.mw);
  pass.remeasure = m->flags & PT_FONT_CHANGED;
  m->flags |= PT_IN_LAYOUT;
  if (pass.averaging)
    for (l_node *c = m->columns->head; c; c = c->next) ((XmPrjTreeColumnRec *)c->data)->widthSum = 0;
  // Rows under closed items do not count, so opening an item can raise the sizes.
  if (m->canSlam) {
    for (l_node *v = m->visibleItems ? m->visibleItems->head : NULL; v; v = v->next)
      pass.visit((t_node *)v->data);
  } else if (m->items) {
    for (t_node *n = m->items->root->first_child; n; n = n->first_child ? n->first_child : t_next(n))
      pass.visit(n);
  }
  pass.average();
  return pass.finish();
}

// Asks whether one added row can be laid over the last sums. In table mode it cannot, and a
// pending layout, font change or averaging needs the whole pass anyway.
bool ptCanLayoutAdded(Widget w) {
  XmPrjTreePart *m = ptM(w);
  return m->layoutSumsValid && !ptTableMode(w) && !(m->flags & (PT_NEED_LAYOUT | PT_FONT_CHANGED | PT_AVERAGE));
}

// Takes current from the caller, as answered by ptCanLayoutAdded. If it holds, only n is visited,
// which spares a pass over all rows for each added item. A hidden n adds nothing to the sums.
bool ptLayoutAdded(Widget w, t_node *n, bool current) {
  if (!current) return ptLayout(w);
  LayoutPass pass(w);
  pass.resume();
  if (!pass.m->canSlam || ptItem(n)->visibleNode) pass.visit(n);
  return pass.finish();
}

// ---------------------------------------------------------------- drawing

struct WorkArea { int x, y, w, h; };

// The inside of the shadow and, unless told otherwise, of the margins. A widget of 200 by 100 with
// shadow 2 and margins 3 gives 190 by 90 at (5, 5). A widget smaller than its borders gives 0 and
// not a negative size, which would wrap in the unsigned rectangle fields.
static WorkArea workArea(Widget w, bool margins = true) {
  XmPrjTreePart *p = &PT(w);
  int s = ptShadow(w);
  int mw = margins ? p->treeMarginWidth : 0, mh = margins ? p->treeMarginHeight : 0;
  WorkArea a = {s + mw, s + mh, (int)w->core.width - 2 * (s + mw), (int)w->core.height - 2 * (s + mh)};
  if (a.w < 0) a.w = 0;
  if (a.h < 0) a.h = 0;
  return a;
}

// Clips every context of the widget to the work area (text contexts by hPad more).
static void clipContexts(Widget w) {
  // Has to run before drawRow, which does not check the edges itself: this clip keeps a partly
  // shown row off the bottom margin and the shadow. Contexts not created yet are skipped.
  XmPrjTreePart *p = &PT(w);
  WorkArea a = workArea(w);
  XRectangle r = {(short)a.x, (short)a.y, (unsigned short)a.w, (unsigned short)a.h};
  XRectangle t = r;
  Display *dpy = XtDisplay(w);
  for (int i = 0; i < PT_GC_COUNT; i++) {
    if (!p->gc[i]) continue;
    bool text = i == PT_GC_TEXT || i == PT_GC_ACTIVE_TEXT || i == PT_GC_INACTIVE_TEXT;
    XSetClipRectangles(dpy, p->gc[i], 0, 0, text ? &t : &r, 1, Unsorted);
  }
}

// Draws an icon at (x, y): from its composed copy, or through its mask with
// the fill context when DIRECT.
static void drawIcon(Widget w, XjtIcon *icon, int x, int y, bool direct) {
  if (!icon || !icon->pixmap) return;
  XmPrjTreePart *p = &PT(w);
  Display *dpy = XtDisplay(w);
  int iw = icon->attributes.width, ih = icon->attributes.height;
  // A selected table row lies on the selection colour, so its icons go through the mask. The
  // composed copy carries the widget's background and would leave a box around the icon.
  if (direct || !icon->mask) {
    if (icon->mask) {
      GC gc = p->gc[PT_GC_FILL];
      XSetClipMask(dpy, gc, icon->mask);
      XSetClipOrigin(dpy, gc, x, y);
      XCopyArea(dpy, icon->pixmap, XtWindow(w), gc, 0, 0, iw, ih, x, y);
      XSetClipMask(dpy, gc, None);
      XSetClipOrigin(dpy, gc, 0, 0);
      // The mask has replaced the context's clip to the work area. It must be set again, since the
      // next fill or icon in this context relies on it.
      WorkArea a = workArea(w);
      XRectangle r = {(short)a.x, (short)a.y, (unsigned short)a.w, (unsigned short)a.h};
      XSetClipRectangles(dpy, gc, 0, 0, &r, 1, Unsorted);
    } else
      XCopyArea(dpy, icon->pixmap, XtWindow(w), p->gc[PT_GC_FILL], 0, 0, iw, ih, x, y);
    return;
  }
  // Made on first use and kept in the icon: mask and pixmap are merged once over the background
  // colour, and later draws are a plain copy. The copy holds the background of the widget that
  // drew it first.
  if (!icon->composed) {
    Pixmap pm = XCreatePixmap(dpy, XtWindow(w), iw, ih, w->core.depth);
    XGCValues v;
    v.foreground = w->core.background_pixel;
    v.graphics_exposures = False;
    GC gc = XCreateGC(dpy, pm, GCForeground | GCGraphicsExposures, &v);
    XFillRectangle(dpy, pm, gc, 0, 0, iw, ih);
    XSetClipMask(dpy, gc, icon->mask);
    XCopyArea(dpy, icon->pixmap, pm, gc, 0, 0, iw, ih, 0, 0);
    XFreeGC(dpy, gc);
    icon->composed = pm;
  }
  XCopyArea(dpy, icon->composed, XtWindow(w), p->gc[PT_GC_FILL], 0, 0, iw, ih, x, y);
}

// The state icon the item shows, or NULL.
static XjtIcon *stateIconOf(XmPrjTreePart *m, t_node *n) {
  XmPrjTreeItemRec *it = ptItem(n);
  if (m->slamPolicy == XmSLAM_PER_ROW) {
    // An item whose state is undefined shows the closed icon even without children.
    if (n->first_child || it->slamState == XmSLAM_UNDEFINED)
      return it->slamState != XmSLAM_OPEN ? it->closedIcon : it->openIcon;
    // A per-row fruitless icon that is just the tree's common one is not drawn.
    if (it->fruitlessIcon && it->fruitlessIcon == m->fruitlessStateIcon) return NULL;
    return it->fruitlessIcon;
  }
  if (!n->first_child) return m->fruitlessStateIcon;
  return it->slamState != XmSLAM_OPEN ? m->closedStateIcon : m->openStateIcon;
}

// Geometry of one row of the widget.
struct RowGeom {
  // All in window coordinates except step and indent. base is where the item's level begins,
  // colCentre the x of the trunk line to its children, and left the edge of the tree part at level
  // 1.
  int top, base, left, step, indent, labelX, iconX, colCentre;
  bool hasIcons;
};

// Example with left 4, no slam states, icons 16 wide, hPad 4 and hIconPad 2: for level 2, step is
// 18, base 22, iconX 26, colCentre 34 and labelX 22 + 4 + 4 + 16 = 46. Scrolling enters through
// xOrigin and topRow, so places may be negative.
static RowGeom rowGeom(Widget w, t_node *n, int row, int colX) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  RowGeom g;
  int d = n->level;
  g.hasIcons = m->iconWidth > 0;
  g.indent = g.hasIcons ? m->iconWidth : (m->canSlam ? m->stateIconWidth : 0);
  g.step = m->hIconPad + g.indent;
  g.left = m->treeMarginWidth + ptShadow(w) + m->highlightThickness - p->xOrigin + colX;
  g.base = g.left + (d - 1) * g.step;
  int lead = g.hasIcons ? m->hPad + (m->canSlam ? m->hIconPad + m->stateIconWidth : 0) : 0;
  bool iconColumn = g.hasIcons || m->canSlam;
  g.labelX = g.base + lead + (iconColumn ? m->hPad + g.indent : 0);
  XmPrjTreeItemRec *it = ptItem(n);
  // An item with an undefined state and no fruitless icon has nothing to show in the icon column,
  // so its label moves left into that room.
  if (m->canSlam && m->slamPolicy == XmSLAM_PER_ROW && it->slamState == XmSLAM_UNDEFINED &&
      !it->fruitlessIcon)
    g.labelX = g.base + lead + (d > 1 ? m->hPad : 0);
  g.iconX = g.base + m->hPad + (m->canSlam ? m->stateIconWidth + m->hIconPad : 0);
  g.colCentre = g.hasIcons ? g.iconX + m->iconWidth / 2 : g.base + m->hPad + m->stateIconWidth / 2;
  g.top = m->treeMarginHeight + ptShadow(w) + m->rowHeight * (row - p->topRow);
  return g;
}

// Draws the combo box arrow button of a cell into the window, with the
// combo box's own drawing.
static void drawComboArrow(Widget w, int x, int y, int width, int height) {
  XmManagerWidget mgr = (XmManagerWidget)w;
  _XjtComboBoxDrawArrowButton(XtDisplay(w), XtWindow(w), mgr->manager.top_shadow_GC,
                              mgr->manager.bottom_shadow_GC, PT(w).gc[PT_GC_BACKGROUND], 1, x, y,
                              width, height, False, True);
}

// Draws the cells of a table row in this widget.
static void drawCells(Widget w, t_node *n, const RowGeom &g, GC textGC, bool selected) {
  // Notes whether this row gave the open editor its place; if not, the end of the function hides
  // it.
  bool editorPlaced = false;
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(n);
  Display *dpy = XtDisplay(w);
  Window win = XtWindow(w);
  WorkArea a = workArea(w);
  int rh = m->rowHeight;
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
  int leftEdge = ptShadow(w) + m->treeMarginWidth - PT(w).xOrigin;
  bool first = true;
  for (l_node *cn = bar && bar->firstShown ? bar->firstShown : m->columns->head; cn; cn = cn->next) {
    XmPrjTreeColumnRec *col = (XmPrjTreeColumnRec *)cn->data;
    if (col->number < 0) continue;
    XmPrjTreeCellRec *cell = NULL;
    // Matched by column record, so the cells may keep their order when the columns move.
    for (l_node *x = it->cells ? it->cells->head : NULL; x; x = x->next)
      if (((XmPrjTreeCellRec *)x->data)->column == col) cell = (XmPrjTreeCellRec *)x->data;
    // Columns after the first keep hPad free on their left, which separates their text from the
    // neighbour's.
    int cx = leftEdge + col->x + (first ? 0 : m->hPad);
    int cw = col->width - (first ? 0 : m->hPad);
    // The last shown column reaches to the right edge of the work area whatever its own width, and
    // therefore gets no grid line.
    bool last = true;
    for (l_node *nx = cn->next; nx; nx = nx->next)
      if (((XmPrjTreeColumnRec *)nx->data)->number >= 0) last = false;
    if (last) cw = a.x + a.w - cx;
    if (m->showGrid && !last)
      XFillRectangle(dpy, win, PT(w).gc[PT_GC_GRID], leftEdge + col->x + col->width - 1, g.top, 1, rh);
    if (first && it->icon) {  // the tree part sits inside the first column
      int off = g.labelX - g.left + m->hPad;
      cx += off - (m->hPad);
      cw -= off - (m->hPad);
    } else if (first) {
      cx += g.labelX - g.left;
      cw -= g.labelX - g.left;
    }
    first = false;
    if (!cell || cw <= 0) continue;
    // Only the view that is the editor's parent may place it, since other views draw the same item
    // too. The cell itself is not drawn, as the editor covers it.
    if (n == m->cellNodeId && m->cellActive && XtParent(m->cellActive) == w && abs(col->number) == m->cellColumn &&
        cx < a.x + a.w) {
      // the open editor follows its cell
      XtConfigureWidget(m->cellActive, cx, g.top, std::max(1, cw), std::max(1, rh - m->vPad - (m->showGrid ? 1 : 0)), 0);
      // Managed after it got its size and place, so that it does not appear at the old cell first.
      if (!XtIsManaged(m->cellActive)) XtManageChild(m->cellActive);
      editorPlaced = true;
      continue;
    }
    // Centred by the common text height and not by the cell's own, so the texts of a row stand on
    // one level.
    int ty = g.top + (rh - m->vPad - m->textHeight) / 2;
    switch (cell->cellType) {
    case XmCELL_ICON:
    case XmCELL_TOGGLE_ICON:
      if (cell->icon) {
        int ix = cell->alignment == 1 ? cx + (cw - cell->width) / 2 : cx;
        drawIcon(w, cell->icon, ix, g.top + (rh - m->vPad - cell->height) / 2, selected);
      }
      break;
    default: {
      // A single blank keeps the cell empty: neither text nor arrow nor button shadow is drawn.
      if (cell->text && !strcmp(cell->text, " ")) break;
      int room = cw - m->hPad;
      int arrow = 0;
      if (comboType(cell->cellType)) {
        // Without a known arrow width it is 16, or less in low rows. A column narrower than the
        // arrow shows none and leaves the room to the text.
        arrow = m->comboArrowWidth ? m->comboArrowWidth : std::min(16, rh - 2);
        if (col->width < arrow) arrow = 0;
        room -= arrow;
      }
      unsigned char align = cell->alignment == 255
                                ? (col->cellAlignment != 255 ? col->cellAlignment : col->titleAlignment)
                                : cell->alignment;
      unsigned char xmAlign = align == 1 ? XmALIGNMENT_CENTER : align == 2 ? XmALIGNMENT_END
                                                                            : XmALIGNMENT_BEGINNING;
      int tx = cx;
      // Text that does not fit starts at the left whatever its alignment. In an editable cell its
      // end is shown instead: with cx 10, room 50 and width 80 it starts at -20, and the clip
      // leaves the last 50 pixels.
      if (cell->width > room) {
        xmAlign = XmALIGNMENT_BEGINNING;
        if (cell->cellType == XmCELL_EDIT_TEXT) tx = cx + room - cell->width;
      }
      // Limits the text to its cell and to the work area, so a long one cannot run into the next
      // column or the margin.
      XRectangle clip = {(short)std::max(cx, a.x), (short)g.top,
                         (unsigned short)std::max(0, std::min(room, a.x + a.w - cx)),
                         (unsigned short)rh};
      Region rg = XCreateRegion();
      XUnionRectWithRegion(&clip, rg, rg);
      if (cell->string)
        XmStringDraw(dpy, win, m->fontList, cell->string, textGC, tx, ty,
                     cell->width > room ? cell->width : room, xmAlign, XmSTRING_DIRECTION_L_TO_R,
                     &clip);
      XDestroyRegion(rg);
      XmManagerWidget mgr = (XmManagerWidget)w;
      if (arrow) drawComboArrow(w, cx + cw - arrow - 1, g.top + 1, arrow, rh - m->vPad - 2);
      if (cell->cellType == XmCELL_PUSH_BUTTON)
        XmeDrawShadows(dpy, win, mgr->manager.top_shadow_GC, mgr->manager.bottom_shadow_GC, cx,
                       g.top, cw, rh - m->vPad, 1, XmSHADOW_OUT);
    }
    }
  }
  XmPrjTreePart *mm = ptM(w);
  // Reached when the edited item is drawn but its column is hidden, scrolled out or without room.
  // The focus must move on, or keys would go to a field nobody sees.
  if (n == mm->cellNodeId && mm->cellActive && XtParent(mm->cellActive) == w && !editorPlaced &&
      XtIsManaged(mm->cellActive)) {
    // the edited column is not shown: the editor hides and the tree takes the focus
    XtUnmanageChild(mm->cellActive);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  }
}

// Vertical or horizontal line in the tree-line colour.
static void treeLine(Widget w, int x, int y, int width, int height, int rightEdge) {
  // Lines are cut at rightEdge, and one that begins beyond it is dropped before its width could
  // turn negative.
  if (x >= rightEdge) return;
  if (x + width > rightEdge) width = rightEdge - x;
  XmPrjTreePart *p = &PT(w);
  Display *dpy = XtDisplay(w);
  if (p->gc[PT_GC_TREE_LINES])
    XFillRectangle(dpy, XtWindow(w), p->gc[PT_GC_TREE_LINES], x, y, width, height);
  else {
    // Without a context of its own the line borrows the text context. The foreground is put back
    // at once, because labels are drawn with it next.
    XSetForeground(dpy, p->gc[PT_GC_TEXT], p->treeTrunkColor);
    XFillRectangle(dpy, XtWindow(w), p->gc[PT_GC_TEXT], x, y, width, height);
    XSetForeground(dpy, p->gc[PT_GC_TEXT], ((XmManagerWidget)w)->manager.foreground);
  }
}

// Whether the tree part of the item (indentation, icons) is shown: in table
// mode it lies in the shown column holding the item's first cell, whose x
// goes to COLX.
static bool treePartColumn(Widget w, XmPrjTreeItemRec *it, int *colX) {
  XmPrjTreePart *m = ptM(w);
  *colX = 0;
  if (!ptTableMode(w)) return true;
  XmPrjTreeTitleBar *bar = (XmPrjTreeTitleBar *)m->columns->user_data;
  XmPrjTreeCellRec *c1 = it->cells && it->cells->head ? (XmPrjTreeCellRec *)it->cells->head->data : NULL;
  // If the column of the item's first cell is hidden or stands before the first shown one, there
  // is no place for icons and lines, and the caller leaves them out.
  if (!c1 || !c1->column || c1->column->number < 0) return false;
  *colX = c1->column->x;
  for (l_node *cn = bar && bar->firstShown ? bar->firstShown : m->columns->head; cn; cn = cn->next)
    if (cn->data == c1->column) return true;
  return false;
}

// Tells where the parts of a row are, using the same geometry as drawRow, so that other code finds
// them where they were drawn. stateX follows the same cases as the state icon there and has to
// change with them.
PtRowPlaces ptRowPlaces(Widget w, t_node *n, int row) {
  XmPrjTreePart *m = ptM(w);
  int colX = 0;
  PtRowPlaces r;
  r.treePart = treePartColumn(w, ptItem(n), &colX);
  RowGeom g = rowGeom(w, n, row, colX);
  r.labelX = g.labelX;
  r.iconX = g.iconX;
  r.top = g.top;
  int d = n->level;
  // With trunk lines, the state icon below level 1 sits on the parent's trunk, one step left of
  // the item's own centre, and not in a column of its own.
  if (m->treeTrunkDrawing && d > 1)
    r.stateX = g.colCentre - g.step - m->stateIconWidth / 2;
  else if (!g.hasIcons)
    r.stateX = g.left + m->hPad + (d - 1) * (m->stateIconWidth + m->hIconPad);
  else if (m->treeTrunkDrawing)
    r.stateX = g.left + m->hPad;
  else
    r.stateX = g.left + m->hPad + (d - 1) * g.step;
  return r;
}

// Draws row ROW (item n) of this widget; contexts must be clipped.
static void drawRow(Widget w, t_node *n, int row) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  XmPrjTreeItemRec *it = ptItem(n);
  Display *dpy = XtDisplay(w);
  Window win = XtWindow(w);
  WorkArea a = workArea(w);
  bool table = ptTableMode(w);
  bool sheet = m->visualMode == XmSPREADSHEET;
  int rh = m->rowHeight;
  int colX = 0;
  bool treePart = treePartColumn(w, it, &colX);
  RowGeom g = rowGeom(w, n, row, colX);
  // The current item is drawn as selected even if its flag is not set.
  bool selected = (it->flags & XmPRJ_ITEM_SELECTED) || n == m->currentItem;
  // row content box
  int bx = table ? ptShadow(w) + m->treeMarginWidth : g.labelX;
  // The box begins at the label in a tree and at the left margin in a table, and runs to the right
  // edge, so the selection colours the whole row only in a table.
  int bw = a.x + a.w - bx;
  int by, bh;
  if (table) {
    by = g.top;
    bh = rh - m->vPad;
  } else {
    by = g.top + (rh - m->vPad - (int)m->textHeight) / 2 - m->highlightThickness - m->vFontPad;
    bh = m->textHeight + 2 * (m->highlightThickness + m->vFontPad);
  }
  // The grid line owns the row's lowest pixel, so the box stops above it.
  if (m->showGrid) bh--;
  int hl = m->highlightThickness;
  unsigned short uhl = (unsigned short)hl;
  // The unsigned sizes of the fill would wrap for a box smaller than its frame, so such a box is
  // not filled.
  if (!sheet && bw > 2 * hl && bh > 2 * hl) {
    GC fill = !selected ? p->gc[PT_GC_BACKGROUND]
                        : p->hasFocus ? p->gc[PT_GC_ACTIVE_FILL] : p->gc[PT_GC_INACTIVE_FILL];
    XFillRectangle(dpy, win, fill, bx + hl, by + hl, bw - 2 * hl, bh - 2 * hl);
  }
  if (!sheet && hl) {
    // Just the current item of the view with the focus gets a visible frame. The others are framed
    // in the background colour, which wipes an old one.
    GC fr = p->hasFocus && n == m->currentItem ? p->gc[PT_GC_HIGHLIGHT] : p->gc[PT_GC_BACKGROUND];
    XRectangle r[4] = {{(short)bx, (short)by, (unsigned short)bw, uhl},
                       {(short)bx, (short)(by + bh - hl), (unsigned short)bw, uhl},
                       {(short)bx, (short)by, uhl, (unsigned short)bh},
                       {(short)(bx + bw - hl), (short)by, uhl, (unsigned short)bh}};
    XFillRectangles(dpy, win, fr, r, 4);
  }
  GC textGC = (!selected || sheet) ? p->gc[PT_GC_TEXT]
                                   : p->hasFocus ? p->gc[PT_GC_ACTIVE_TEXT] : p->gc[PT_GC_INACTIVE_TEXT];
  if (table)
    drawCells(w, n, g, textGC, selected);
  else if (it->label) {
    // A label measured by the plain font has no string yet; it is made here, when the row is drawn
    // for the first time.
    if (!it->labelString) it->labelString = makeString(it->label, it->charset);
    Pixel fg = ((XmManagerWidget)w)->manager.foreground;
    // An item's own colour is used only with the normal text context. On a selected row it could
    // vanish against the selection colour.
    bool own = textGC == p->gc[PT_GC_TEXT] && it->foreground != fg;
    if (own) XSetForeground(dpy, textGC, it->foreground);
    XmStringDraw(dpy, win, m->fontList, it->labelString, textGC, g.labelX + hl + m->hPad,
                 g.top + (rh - m->vPad - (int)m->textHeight) / 2, std::max<int>(it->labelWidth, 1),
                 XmALIGNMENT_BEGINNING, XmSTRING_DIRECTION_L_TO_R, NULL);
    // The context is shared by all rows, so the common colour has to return before the next one.
    if (own) XSetForeground(dpy, textGC, fg);
  }
  // Without a tree part only the grid line remains. The block below keeps its variables in braces,
  // because C++ does not let a goto jump past initialisations in the same scope.
  if (!treePart) goto grid;
  {
    // item icon
    XjtIcon *icon = it->icon;
    if (selected && m->selectedIcon && m->selectionPolicy == 0) icon = m->selectedIcon;
    int mid = g.top + (rh - m->vPad) / 2;
    int iconBottom = mid;
    if (icon) {
      int ix = g.iconX + (m->iconWidth - iconW(icon)) / 2;
      int iy = g.top + (rh - m->vPad - iconH(icon)) / 2;
      drawIcon(w, icon, ix, iy, table && selected);
      // Remembers where the icon ends, so the trunk line to the children starts below it and does
      // not cross it.
      iconBottom = iy + iconH(icon);
    }
    if (n == m->highlightedItem && w == m->highlightedWidget)
      XDrawRectangle(dpy, win, p->gc[PT_GC_HIGHLIGHT], bx, g.top, bw - 1, rh - m->vPad - 1);
    int rightEdge = table ? bx + bw : a.x + a.w;
    bool lines = m->treeTrunkDrawing;
    XjtIcon *si = m->canSlam ? stateIconOf(m, n) : NULL;
    int d = n->level;
    // state icon at its own place
    if (si && !(lines && d > 1)) {
      int sx;
      if (!g.hasIcons)
        sx = g.left + m->hPad + (d - 1) * (m->stateIconWidth + m->hIconPad);
      else if (lines)
        sx = g.left + m->hPad;
      else
        sx = g.left + m->hPad + (d - 1) * g.step;
      sx += (m->stateIconWidth - iconW(si)) / 2;
      int sy = g.top + (rh - m->vPad - iconH(si)) / 2;
      drawIcon(w, si, sx, sy, table && selected);
      if (!icon) iconBottom = sy + iconH(si);
    }
    if (lines) {
      int bottom = g.top + rh;
      bool open = m->canSlam ? it->slamState == XmSLAM_OPEN || it->slamState == XmSLAM_NONE : true;
      // The stretch from this item down to its first child. It starts under the icon if there is
      // one, otherwise at the middle of the row.
      if (n->first_child && open && (icon || (m->canSlam && si && !(d > 1))) && iconBottom < bottom)
        treeLine(w, g.colCentre, iconBottom, 1, bottom - iconBottom, rightEdge);
      else if (n->first_child && open && !icon && d > 1)
        treeLine(w, g.colCentre, mid, 1, bottom - mid, rightEdge);
      if (d > 1) {
        int px = g.colCentre - g.step;
        // The parent's trunk passes through the whole row when a sibling follows. For the last
        // child it ends at the middle, where the arm to the item turns off.
        treeLine(w, px, g.top, 1, (n->next_sibling ? bottom : mid + 1) - g.top, rightEdge);
        int to = icon ? g.iconX + (m->iconWidth - iconW(icon)) / 2 : g.labelX;
        if (to > px) treeLine(w, px, mid, to - px, 1, rightEdge);
        int ax = px;
        // Goes up the ancestors, one step further left each time, and draws their trunk only where
        // another sibling still follows below. For an item of level 4 this looks at its ancestors
        // of levels 3 and 2; level 1 has no trunk to continue.
        for (t_node *c = n->parent; c->parent && c->parent->data; c = c->parent) {
          ax -= g.step;
          if (c->next_sibling) treeLine(w, ax, g.top, 1, rh, rightEdge);
        }
        if (si) {
          int sx = px - iconW(si) / 2, sy = mid - iconH(si) / 2;
          drawIcon(w, si, sx, sy, table && selected);
        }
      }
    }
  }
grid:
  if (m->showGrid) XFillRectangle(dpy, win, p->gc[PT_GC_GRID], a.x, g.top + rh - 1, a.w, 1);
}

void ptRedrawRect(Widget w, int x, int y, int width, int height) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  // While the layout timer runs the sizes are not settled, so nothing is drawn yet.
  if (p->layoutTimer || !XtIsRealized(w)) return;
  m->exposeArea.x = x;
  m->exposeArea.y = y;
  m->exposeArea.width = width;
  m->exposeArea.height = height;
  XmManagerWidget mgr = (XmManagerWidget)w;
  int s = ptShadow(w);
  if (s) {
    XjtRect whole = {0, 0, (unsigned short)w->core.width, (unsigned short)w->core.height};
    XjtRect inner = {(short)s, (short)s, (unsigned short)std::max(0, (int)w->core.width - 2 * s),
                     (unsigned short)std::max(0, (int)w->core.height - 2 * s)};
    // The shadow is drawn only when the area reaches beyond the inner part, which saves it for a
    // redraw of single rows.
    if (XjtRectInRegion(&whole, x, y, width, height) && XjtRectInRegion(&inner, x, y, width, height) != 1)
      XmeDrawShadows(XtDisplay(w), XtWindow(w), mgr->manager.top_shadow_GC,
                     mgr->manager.bottom_shadow_GC, 0, 0, w->core.width, w->core.height, s,
                     p->shadowType);
  }
  // Comes after the shadow, so under dontMove the frame is still repaired while the rows wait.
  if (p->dontMove) return;
  // Sizes must be right before rows are placed. Updating the scroll bars may in turn start the
  // layout timer, and then this drawing is given up.
  if ((m->flags & PT_NEED_LAYOUT) || (p->flags & PT_LAYOUT_PENDING)) {
    ptLayout(w);
    ptUpdateScrollBars(w);
    if (p->layoutTimer) return;
  }
  if (ptInScrolledWindow(w) && w->core.width < m->rowWidth && p->hScrollBar &&
      !XtIsManaged(p->hScrollBar) && ptHasItems(w))
    ptUpdateScrollBarsOne(w);
  if (!ptHasItems(w) || !m->rowHeight) return;
  // Set after the layout and the scroll bars, just before the rows that depend on it.
  clipContexts(w);
  XjtRect area = {(short)x, (short)y, (unsigned short)width, (unsigned short)height};
  int rows = ptRowCount(w);
  int top = m->treeMarginHeight + s;
  int last = std::min(rows, p->topRow + ptRowCapacity(w) + 1);
  // the partly shown row below the last whole one is drawn too
  t_node *n = ptNodeAtRow(w, p->topRow);
  // Only the first row is looked up by number. The others follow through ptNextRow, which avoids a
  // new search per row.
  for (int row = p->topRow; n && row < last; row++, n = ptNextRow(w, n)) {
    int ry = top + (row - p->topRow) * m->rowHeight;
    if (ry >= (int)w->core.height) break;
    if (XjtRectInRegion(&area, 0, ry, w->core.width, m->rowHeight)) drawRow(w, n, row);
  }
}

void ptRedrawWidget(Widget w, bool clear) {
  XmPrjTreePart *p = &PT(w);
  if (!ptShown(w) || p->dontMove) return;
  if (clear) {
    // With a grid the margins are cleared as well, otherwise only the area inside them.
    WorkArea a = workArea(w, !ptM(w)->showGrid);
    if (a.w > 0 && a.h > 0) XClearArea(XtDisplay(w), XtWindow(w), a.x, a.y, a.w, a.h, False);
  }
  ptRedrawRect(w, 0, 0, w->core.width, w->core.height);
}

void ptRedrawAll(Widget w, bool clear) {
  // Each view is cleared when the caller asks for it or when clearOnUpdate is set.
  ptForAll(w, [&](Widget c) { ptRedrawWidget(c, clear || ptM(c)->clearOnUpdate); });
}

// Redraws a single row in one view, if that row is on screen. An item hidden under a closed
// ancestor has row -1 and is passed over.
void ptDrawItemIn(Widget w, t_node *n, bool clear) {
  XmPrjTreePart *p = &PT(w);
  XmPrjTreePart *m = ptM(w);
  if (!ptShown(w) || p->dontMove || p->layoutTimer || !m->rowHeight) return;
  // With a layout due, the row may end up elsewhere, so the whole view is redrawn; that runs the
  // layout first.
  if ((m->flags & PT_NEED_LAYOUT)) {
    ptRedrawRect(w, 0, 0, w->core.width, w->core.height);
    return;
  }
  int row = ptRowOf(w, n);
  // Also lets through the row just below the last whole one, which may be partly visible.
  if (!ptRowOnScreen(w, row) && row != p->topRow + ptRowCapacity(w)) return;
  WorkArea a = workArea(w);
  int y = a.y + (row - p->topRow) * m->rowHeight;
  clipContexts(w);
  // The height is cut at the end of the work area, so clearing a partly shown row spares the
  // margin and shadow.
  if (clear) XClearArea(XtDisplay(w), XtWindow(w), a.x, y, a.w, std::min<int>(m->rowHeight, a.y + a.h - y), False);
  drawRow(w, n, row);
}

void ptRedrawItemAll(Widget w, t_node *n) {
  ptForAll(w, [&](Widget c) { ptDrawItemIn(c, n, ptM(c)->clearOnUpdate); });
}

// For changes that shift all rows from n on, such as added or removed items. A row above the
// window, or -1 for a hidden item, starts the redraw at the top.
void ptRedrawFrom(Widget w, t_node *n) {
  ptForAll(w, [&](Widget c) {
    XmPrjTreePart *p = &PT(c);
    if (!ptShown(c) || p->dontMove) return;
    int row = ptRowOf(c, n);
    WorkArea a = workArea(c);
    int y = row < p->topRow ? a.y : a.y + (row - p->topRow) * ptM(c)->rowHeight;
    // The change lies below the window, so this view has nothing to redraw.
    if (y >= a.y + a.h) return;
    // Always cleared, whatever clearOnUpdate says, because after a removal no new row may cover
    // the old last ones.
    XClearArea(XtDisplay(c), XtWindow(c), a.x, y, a.w, a.y + a.h - y, False);
    ptRedrawRect(c, a.x, y, a.w, a.y + a.h - y);
  });
}
