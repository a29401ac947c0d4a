// XmPrjTree cell editors: the text field, combo box and push button laid
// over the edited cell, opening and committing them, and the keys that move
// the editor from cell to cell.
#include <Xm/XmP.h>
#include <Xm/TextP.h>
#include <Xm/PushB.h>
#include <Xm/DragDrop.h>
#include <X11/Xatom.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "itemviews/PrjTreeI.h"
#include "toolkit/later.h"
#include "widgets/ComboBox.h"

// Runs in-place editing of tree cells. One text field, one combo box and one push button per tree
// widget are created on first use and then moved from cell to cell. ptOpenEditor is the centre: it
// commits the value of the editor already open, loads the new cell into the matching widget,
// places it and gives it focus. The open editor, its item and its column are shared state that the
// commit, the callbacks and the key handler read, so they must change together. Keys reach
// ptTreeCellKbdKey, which searches for the next editable cell and reopens there; text dropped on a
// cell bypasses the editor and sets the label directly.
static bool editable(int t) { return t >= XmCELL_EDIT_TEXT && t <= XmCELL_PUSH_BUTTON; }
static bool isCombo(Widget e) { return e && XtIsSubclass(e, xjtComboBoxWidgetClass); }

// The one-letter argument selects the case in ptTreeCellKbdKey. The shifted Tab line must stay
// above the plain one: the plain line does not exclude Shift, and Xt takes the first match.
static char cellTranslations[] =
    "#override\n"
    "~c <Key>osfUp: TreeCellKbdKey(u)\n"
    "~c <Key>osfDown: TreeCellKbdKey(d)\n"
    "~c ~s ~m ~a<Key>osfLeft: TreeCellKbdKey(l)\n"
    "~c ~s ~m ~a<Key>osfRight: TreeCellKbdKey(r)\n"
    "~c <Key>osfPageUp: TreeCellKbdKey(U)\n"
    "~c <Key>osfPageDown: TreeCellKbdKey(D)\n"
    "c <Key>osfBeginLine: TreeCellKbdKey(t)\n"
    "c <Key>osfEndLine: TreeCellKbdKey(b)\n"
    "s ~m ~a <Key>Tab: TreeCellKbdKey(p)\n"
    "~m ~a <Key>Tab: TreeCellKbdKey(n)\n"
    ":<Key>osfBackSpace: TreeCellKbdKey(0)\n"
    ":<Key>osfDelete: TreeCellKbdKey(1)\n"
    ":<Key>osfInsert: TreeCellKbdKey(2)";
// Here the arrows run two actions in turn: TreeCellKbdKey may leave the cell at an end of the
// text, then the cursor action moves within the text.
static char textTranslations[] =
    "#override\n"
    "~c ~s ~m ~a<Key>osfLeft: TreeCellKbdKey(l) backward-character()\n"
    "~c ~s ~m ~a<Key>osfRight: TreeCellKbdKey(r) forward-character()";
// A button has no text to move through, so the arrows and Home/End need no modifier, and the
// delete and insert keys are left unbound.
static char buttonTranslations[] =
    "#override\n"
    "<Key>osfUp: TreeCellKbdKey(u)\n"
    "<Key>osfDown: TreeCellKbdKey(d)\n"
    "<Key>osfLeft: TreeCellKbdKey(l)\n"
    "<Key>osfRight: TreeCellKbdKey(r)\n"
    "<Key>osfPageUp: TreeCellKbdKey(U)\n"
    "<Key>osfPageDown: TreeCellKbdKey(D)\n"
    "<Key>osfBeginLine: TreeCellKbdKey(t)\n"
    "<Key>osfEndLine: TreeCellKbdKey(b)\n"
    "s ~m ~a <Key>Tab: TreeCellKbdKey(p)\n"
    "~m ~a <Key>Tab: TreeCellKbdKey(n)";

// Parses a table once and keeps the result in the caller's static, so editors created later, in
// other trees too, share it.
static XtTranslations parsed(char *table, XtTranslations *cache) {
  if (!*cache) *cache = XtParseTranslationTable(table);
  return *cache;
}

// Creates the editor for this cell type unless the tree already has it. Both combo types share one
// widget; ptOpenEditor switches its mode for each cell.
void ptEnsureEditor(Widget w, int type) {
  static XtTranslations cellT, textT, buttonT;
  XmPrjTreePart *p = &PT(w);
  if (type == XmCELL_EDIT_TEXT && !p->cellTextField) {
    Widget t = XtVaCreateWidget("cellTextField", xmTextWidgetClass, w, XmNeditMode, XmSINGLE_LINE_EDIT,
                                XmNmarginHeight, 0, NULL);
    XtOverrideTranslations(t, parsed(cellTranslations, &cellT));
    // Applied after the general table so that its Left and Right entries replace the ones just
    // installed.
    XtOverrideTranslations(t, parsed(textTranslations, &textT));
    // The tree's accelerators are installed on the editor, so they still work while the editor has
    // the keyboard focus.
    XtInstallAccelerators(t, w);
    p->cellTextField = t;
  } else if ((type == XmCELL_DROP_DOWN_COMBO_BOX || type == XmCELL_DROP_DOWN_LIST) && !p->cellComboBox) {
    Arg a[4];
    XtSetArg(a[0], XmNshadowType, XmSHADOW_IN);
    XtSetArg(a[1], XmNcomboBoxType, XjtDROP_DOWN_COMBO_BOX);
    XtSetArg(a[2], XmNmarginHeight, 0);
    XtSetArg(a[3], XmNtextMarginHeight, 0);
    Widget c = XjtCreateComboBox(w, (String) "cellComboBox", a, 4);
    XtOverrideTranslations(c, parsed(cellTranslations, &cellT));
    // The text child needs the table as well, because ptOpenEditor gives the focus to it and not
    // to the combo box itself.
    XtOverrideTranslations(XjtComboBoxGetText(c), parsed(cellTranslations, &cellT));
    XtInstallAccelerators(c, w);
    p->cellComboBox = c;
  } else if (type == XmCELL_PUSH_BUTTON && !p->cellPushButton) {
    Widget b = XtVaCreateWidget("cellPushButton", xmPushButtonWidgetClass, w, NULL);
    XtOverrideTranslations(b, parsed(buttonTranslations, &buttonT));
    XtInstallAccelerators(b, w);
    p->cellPushButton = b;
  }
}

// Loads a value without telling the application: the callback lists are lifted out of the widget
// record for the duration. Null text counts as empty, and a widget that is not a text widget is
// left alone.
void ptSetEditorText(Widget text, const char *s) {
  if (!text || !XmIsText(text)) return;
  XmTextWidget tw = (XmTextWidget)text;
  XtCallbackList vc = tw->text.value_changed_callback, mv = tw->text.modify_verify_callback,
                 mw = tw->text.wcs_modify_verify_callback, mo = tw->text.motion_verify_callback;
  // With the lists in place, loading a cell would look like typing, and a verify callback could
  // refuse it.
  tw->text.value_changed_callback = tw->text.modify_verify_callback = NULL;
  tw->text.wcs_modify_verify_callback = tw->text.motion_verify_callback = NULL;
  XmTextSetString(text, (char *)"");
  XmTextSetString(text, (char *)(s ? s : ""));
  XmTextSetInsertionPosition(text, XmTextGetLastPosition(text));
  // Restored after the cursor has been moved, since that move would otherwise run the motion
  // callbacks.
  tw->text.value_changed_callback = vc;
  tw->text.modify_verify_callback = mv;
  tw->text.wcs_modify_verify_callback = mw;
  tw->text.motion_verify_callback = mo;
}

// The open editor's value goes into the edited cell.
void ptCommitEditor(Widget w) {
  XmPrjTreePart *m = ptM(w);
  Widget e = m->cellActive;
  t_node *n = m->cellNodeId;
  // An item whose data is null is treated as gone, so there is nowhere to store the value.
  if (!e || !n || !n->data) return;
  XmPrjTreeCellRec *cell = ptCellOf(n, m->cellColumn);
  char *text = NULL;
  if (XmIsText(e)) {
    text = XmTextGetString(e);
  } else if (isCombo(e)) {
    int pos = 0;
    XtVaGetValues(e, XmNselectedPosition, &pos, NULL);
    // The list position is stored even if the text turns out unchanged; the text test below does
    // not cover it.
    if (cell) cell->comboPosition = pos;
    text = XmTextGetString(XjtComboBoxGetText(e));
  }
  // A push button leaves text null, so committing it changes nothing.
  if (text) {
    // The editor may be a child of another tree widget than w, so the label is set through the
    // editor's own parent.
    Widget owner = XtParent(e);
    // An unchanged value is not written: with "abc" in both cell and editor no call is made. A
    // cell that is missing or has no text is written even when the editor is empty.
    if (!cell || !cell->text || strcmp(cell->text, text)) XmPrjTreeSetColumnLabel(owner, n, m->cellColumn, text);
    XtFree(text);
    if (XmIsText(e)) XmTextSetInsertionPosition(e, XmTextGetLastPosition(e));
  }
}

// Reports the cell recorded at the moment of the call, so callers must time it against their
// changes to the item and column fields.
static void callCellManage(Widget w, int reason) {
  XmPrjTreePart *m = ptM(w);
  if (!m->cellManageCallback || !m->cellNodeId) return;
  XmPrjTreeCallbackStruct cbs = ptItemCall(reason, NULL, m->cellNodeId, XmPRJ_PART_CELL);
  cbs.column = m->cellColumn;
  XmPrjTreeCellRec *cell = ptCellOf(m->cellNodeId, m->cellColumn);
  cbs.cellType = cell ? cell->cellType : XmCELL_NONE;
  XtCallCallbackList(w, m->cellManageCallback, &cbs);
}

// Presses the button through its keyboard action, which needs an event; a blank KeyPress carrying
// just the button's display and window is supplied.
static void armLater(Widget b) {
  XEvent ev = {};
  ev.type = KeyPress;
  ev.xkey.display = XtDisplay(b);
  ev.xkey.window = XtWindow(b);
  XtCallActionProc(b, "ArmAndActivate", &ev, NULL, 0);
}

// Rectangle of cell (n, column) in widget w: from the column's x (from the
// label for the column holding the tree part), as high as the row.
static bool cellRect(Widget w, t_node *n, int column, XRectangle *r) {
  XmPrjTreePart *m = ptM(w);
  int row = ptRowOf(w, n);
  if (row < 0 || !ptRowOnScreen(w, row)) return false;
  PtRowPlaces pl = ptRowPlaces(w, n, row);
  PtHit h = {};
  for (l_node *cn = m->columns->head; cn; cn = cn->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)cn->data;
    // A negative number marks a hidden column, which has no rectangle; the search then ends in
    // false.
    if (abs(c->number) != column || c->number < 0) continue;
    int s = ptShadow(w);
    // With a shadow of 2, a margin of 3 and a column at 40, the cell starts at 45 and the probe
    // below hits 46, one pixel inside. If another column answers there, the cell has no usable
    // place.
    int x = s + m->treeMarginWidth + c->x;
    h = ptHitTest(w, x + 1, pl.top + 1, PT(w).topRow, false);
    if (h.column != column) return false;
    *r = h.cell;
    return true;
  }
  return false;
}

// Returns true once the cell has become the active one, even if no place for the editor was found.
// A given rect replaces the computed one, and a button press in ev is passed on to the new editor.
bool ptOpenEditor(Widget w, t_node *n, int column, XRectangle *rect, XEvent *ev) {
  XmPrjTreePart *m = ptM(w);
  bool sheet = m->visualMode == XmSPREADSHEET;
  Widget old = m->cellActive;
  t_node *oldItem = m->cellNodeId;
  bool oldShown = old && XtIsManaged(old);
  if (old) {
    // Must come first: the commit reads the active editor, item and column, which are replaced
    // further down.
    ptCommitEditor(w);
    // Outside spreadsheet mode the old cell is forgotten at once. In spreadsheet mode it stays
    // recorded, so a refused move below keeps the old editor active.
    if (!sheet) {
      if (XtParent(old) != w) {
        XtUnmanageChild(old);
        if (oldItem && oldItem->data) ptRedrawItemAll(w, oldItem);
      }
      m->cellNodeId = NULL;
      m->cellColumn = 0;
      m->cellActive = NULL;
    }
  }
  XmPrjTreeCellRec *cell = column > 0 ? ptCellOf(n, column) : NULL;
  if (!cell || !editable(cell->cellType)) {
    if (!sheet) XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    return false;
  }
  XmProcessTraversal(w, XmTRAVERSE_CURRENT);
  // Must precede the choice of widget, because the fields read next are null until the editor has
  // been created.
  ptEnsureEditor(w, cell->cellType);
  Widget e = cell->cellType == XmCELL_EDIT_TEXT ? PT(w).cellTextField
             : cell->cellType == XmCELL_PUSH_BUTTON ? PT(w).cellPushButton : PT(w).cellComboBox;
  // An editor reused for the new cell is not unmanaged, just moved. In spreadsheet mode the fields
  // still name the old cell here, so the callback reports the cell being left.
  if (old && oldShown && old != e) {
    XtUnmanageChild(old);
    callCellManage(w, XmCR_PRJ_CELL_UNMANAGE);
  }
  if (cell->cellType == XmCELL_EDIT_TEXT) {
    ptSetEditorText(e, cell->text);
  } else if (cell->cellType == XmCELL_PUSH_BUTTON) {
    XtVaSetValues(e, XmNlabelString, cell->string, XmNalignment, cell->alignment == 255 ? 0 : cell->alignment, NULL);
  } else {
    // The choices come from the column, the selected position and text from the cell. The text is
    // loaded last, so the field shows the cell's own text even if it matches no item.
    XmPrjTreeColumnRec *c = cell->column;
    XtVaSetValues(e, XmNcomboBoxType, cell->cellType == XmCELL_DROP_DOWN_LIST ? XjtDROP_DOWN_LIST
                                                                              : XjtDROP_DOWN_COMBO_BOX,
                  XmNitems, c ? c->comboItems : NULL, XmNitemCount, c ? c->comboItemCount : 0,
                  XmNselectedPosition, cell->comboPosition, NULL);
    ptSetEditorText(XjtComboBoxGetText(e), cell->text);
  }
  // Recorded before the redraw and the manage callback below, so that both see the new cell as the
  // active one.
  m->cellNodeId = n;
  m->cellColumn = column;
  m->cellActive = e;
  if (oldItem && oldItem != n && oldItem->data) ptRedrawItemAll(w, oldItem);
  // Both calls come before cellRect, which rejects a row that is off screen and measures the cell
  // where it now lies.
  ptTitleShowColumn(w, column);
  ptShowItem(w, n, false, false);
  XRectangle r;
  if (rect)
    r = *rect;
  else if (!cellRect(w, n, column, &r))
    r.width = 0;
  // Zero width means no place was found, and the editor is then not placed or managed. Height is
  // raised to at least 1 because X does not allow windows of zero size.
  if (r.width) {
    XtConfigureWidget(e, r.x, r.y, r.width, std::max<int>(1, r.height), 0);
    XtManageChild(e);
  } else if (oldItem && oldItem->data)
    ptRedrawItemAll(w, oldItem);
  callCellManage(w, XmCR_PRJ_CELL_MANAGE);
  XmProcessTraversal(isCombo(e) ? XjtComboBoxGetText(e) : e, XmTRAVERSE_CURRENT);
  // Turns the press into editor coordinates: a press at x 130 on an editor at x 100 becomes 30.
  // Text puts the cursor there and a combo box handles the point itself, while a button is
  // activated later, outside this call.
  if (ev && ev->type == ButtonPress && r.width) {
    int x = ev->xbutton.x - e->core.x, y = ev->xbutton.y - e->core.y;
    if (XmIsText(e))
      XmTextSetInsertionPosition(e, XmTextXYToPos(e, x, y));
    else if (isCombo(e))
      XjtComboBoxProcessXY(e, x, y);
    else
      XjtWidgetLater(e, 0, [e] { armLater(e); });
  }
  return true;
}

// ---------------------------------------------------------------- finding editable cells

static t_node *nextItem(Widget w, t_node *n) { return ptNextRow(w, n); }
static t_node *prevItem(Widget w, t_node *n) {
  int row = ptRowOf(w, n);
  // The first row, or an item without a row, has no predecessor.
  return row > 0 ? ptNodeAtRow(w, row - 1) : NULL;
}

// Column numbers in title order, hidden ones skipped.
static void shownColumns(Widget w, int *out, int *count) {
  *count = 0;
  for (l_node *cn = ptM(w)->columns->head; cn; cn = cn->next) {
    XmPrjTreeColumnRec *c = (XmPrjTreeColumnRec *)cn->data;
    if (c->number > 0) out[(*count)++] = c->number;
  }
}

static bool editableAt(t_node *n, int column) {
  XmPrjTreeCellRec *c = ptCellOf(n, column);
  return c && editable(c->cellType);
}

// Next (FORWARD) or previous editable cell from (n, column); false when none.
static bool stepCell(Widget w, t_node **n, int *column, bool forward) {
  int cols[256], count = 0;
  shownColumns(w, cols, &count);
  int idx = -1;
  for (int i = 0; i < count; i++)
    if (cols[i] == *column) idx = i;
  // A column that is not shown starts the search outside the row, so callers pass 0 to search
  // forward from the first column and 1000000 to search backward from the last.
  if (idx < 0) idx = forward ? -1 : count;
  // With columns shown as 3, 1, 2, going forward from column 1 tries 2 and then 3, 1, 2 of the
  // next row. The caller's item and column are overwritten on success alone.
  for (t_node *x = *n; x; x = forward ? nextItem(w, x) : prevItem(w, x)) {
    for (int i = forward ? idx + 1 : idx - 1; forward ? i < count : i >= 0; i += forward ? 1 : -1)
      if (editableAt(x, cols[i])) {
        *n = x;
        *column = cols[i];
        return true;
      }
    idx = forward ? -1 : count;
  }
  return false;
}

// Keeps to one column and passes over rows whose cell there cannot be edited; the starting row
// itself is not considered.
static t_node *verticalCell(Widget w, t_node *n, int column, bool down) {
  for (t_node *x = down ? nextItem(w, n) : prevItem(w, n); x; x = down ? nextItem(w, x) : prevItem(w, x))
    if (editableAt(x, column)) return x;
  return NULL;
}

// Returns False for a cell that cannot be edited, but by then ptOpenEditor has already committed
// the editor that was open.
int XmPrjTreeGotoColumn(Widget w, t_node *n, int column) {
  if (!ptIsTree(w) || !n || !n->data || !ptM(w)->columns) return 0;
  return ptOpenEditor(w, n, column, NULL, NULL) ? True : False;
}

// Needs an open editor to start from. Direction 6 goes to the row above and 7 to the row below in
// the same column, 2 to the previous editable cell; other values return 0.
int XmPrjTreeProcessTraversalCell(Widget w, int direction) {
  if (!ptIsTree(w)) return 0;
  XmPrjTreePart *m = ptM(w);
  if (!m->cellActive || !m->cellNodeId) return 0;
  t_node *n = m->cellNodeId;
  int column = m->cellColumn;
  if (direction == 6 || direction == 7) {
    n = verticalCell(w, n, column, direction == 7);
    if (!n) return 0;
  } else if (direction == 2) {
    if (!stepCell(w, &n, &column, false)) return 0;
  } else
    return 0;
  return ptOpenEditor(w, n, column, NULL, NULL) ? 1 : 0;
}

void ptOpenFirstEditor(Widget w) {
  XmPrjTreePart *m = ptM(w);
  if (m->visualMode != XmSPREADSHEET || m->cellActive || !m->currentItem || !m->columns) return;
  t_node *n = m->currentItem;
  int column = 0;
  // The search may run on into later rows, so a hit counts only if it is still in the current
  // item.
  if (stepCell(w, &n, &column, true) && n == m->currentItem) ptOpenEditor(w, n, column, NULL, NULL);
}

// ---------------------------------------------------------------- TreeCellKbdKey

static Widget treeOf(Widget e) {
  // Climbs through all ancestors, as the key may come from the text inside the combo box, which is
  // not a direct child of the tree.
  for (Widget x = XtParent(e); x; x = XtParent(x))
    if (XtIsSubclass(x, xmPrjTreeWidgetClass)) return x;
  return NULL;
}

// Action behind the translation tables. Most keys just choose a target cell, which the last line
// opens; deleting, inserting and leaving the tree return early.
void ptTreeCellKbdKey(Widget e, XEvent *ev, String *params, Cardinal *np) {
  Widget w = treeOf(e);
  if (!w || !*np || !ptIsTree(w)) return;
  XmPrjTreePart *m = ptM(w);
  t_node *n = m->cellNodeId;
  if (!n || !n->data) return;
  int column = m->cellColumn;
  char key = params[0][0];
  Widget text = XmIsText(e) ? e : NULL;
  Boolean canEdit = False;
  if (text) XtVaGetValues(text, XmNeditable, &canEdit, NULL);
  t_node *to = NULL;
  int toColumn = column;
  switch (key) {
  case '0':
  case '1': {
    char *s = text ? XmTextGetString(text) : NULL;
    bool empty = !s || !*s;
    XtFree(s);
    // While an editable text has content the key deletes a character. Once it is empty, or if the
    // editor is no editable text, the same key deletes the whole item.
    if (text && canEdit && !empty) {
      XtCallActionProc(text, key == '0' ? "delete-previous-character" : "delete-next-character", ev, NULL, 0);
      return;
    }
    // The application hears of the deletion while the item still exists; its data is tested again
    // afterwards because the callback can change the tree.
    if (m->deleteCallback) {
      XmPrjTreeCallbackStruct cbs = ptItemCall(XmCR_PRJ_DELETE_ITEM, ev, n, XmPRJ_PART_ANY);
      cbs.column = column;
      XtCallCallbackList(w, m->deleteCallback, &cbs);
    }
    if (!n->data) return;
    // The editor moves to the nearest editable cell above, else below, before the item is deleted,
    // because ptOpenEditor still commits into the old item and redraws it.
    to = verticalCell(w, n, column, false);
    if (!to) to = verticalCell(w, n, column, true);
    if (to) ptOpenEditor(w, to, column, NULL, NULL);
    else {
      if (m->cellActive) XtUnmanageChild(m->cellActive);
      m->cellActive = NULL;
    }
    XmPrjTreeDeleteItem(w, n);
    return;
  }
  case '2':
    // Insertion is left entirely to the application's callback; the editor stays where it is.
    if (m->insertCallback) {
      XmPrjTreeCallbackStruct cbs = ptItemCall(XmCR_PRJ_INSERT, ev, n, 0);
      cbs.column = column;
      XtCallCallbackList(w, m->insertCallback, &cbs);
    }
    return;
  case 'd':
  case 'u':
    to = verticalCell(w, n, column, key == 'd');
    break;
  case 'D':
  case 'U': {
    int rows = ptRowCount(w), page = std::max(1, PT(w).numVisibleRows);
    int row = ptRowOf(w, n);
    // With 20 rows and a page of 8, Page Down from row 5 goes to row 13. From row 15 it would
    // reach 23, so the search runs backward from row 19 for the last editable cell instead.
    bool more = key == 'D' ? row + page < rows : row - page >= 0;
    if (!more) {
      t_node *x = key == 'D' ? ptNodeAtRow(w, rows - 1) : ptNodeAtRow(w, 0);
      toColumn = key == 'D' ? 1000000 : 0;
      if (x && stepCell(w, &x, &toColumn, key != 'D')) to = x;
      break;
    }
    t_node *x = ptNodeAtRow(w, row + (key == 'D' ? page : -page));
    toColumn = 0;
    // Searches forward for both directions, so if the target row has no editable cell, a later row
    // is taken.
    if (x && stepCell(w, &x, &toColumn, true)) to = x;
    break;
  }
  case 't': {
    t_node *x = ptNodeAtRow(w, 0);
    toColumn = 0;
    PT(w).topRow = 0;
    if (x && stepCell(w, &x, &toColumn, true)) to = x;
    break;
  }
  case 'b': {
    t_node *x = ptNodeAtRow(w, ptRowCount(w) - 1);
    toColumn = 1000000;
    if (x && stepCell(w, &x, &toColumn, false)) to = x;
    break;
  }
  case 'l':
  case 'r':
    // In editable text the arrows first serve the cursor: in "abc", Right at position 1 returns
    // here, and at position 3 it goes on to the next cell. Text that cannot be edited is left at
    // once.
    if (text && canEdit) {
      XmTextPosition pos = XmTextGetInsertionPosition(text);
      if (key == 'l' ? pos != 0 : pos != XmTextGetLastPosition(text)) return;
    }
    key = key == 'l' ? 'p' : 'n';
    /* fall through */
  case 'p':
  case 'n': {
    // Works on a copy, since n must still name the current cell for the comparison at the end.
    t_node *x = n;
    if (stepCell(w, &x, &toColumn, key == 'n'))
      to = x;
    else {
      // With no editable cell left in that direction, focus leaves for the neighbouring tab group.
      XmProcessTraversal(w, key == 'n' ? XmTRAVERSE_NEXT_TAB_GROUP : XmTRAVERSE_PREV_TAB_GROUP);
      return;
    }
    break;
  }
  default:
    return;
  }
  // toColumn may have changed although nothing was found, so to is tested first. Reopening the
  // same cell would needlessly commit and reload it.
  if (to && (to != n || toColumn != column)) ptOpenEditor(w, to, toColumn, NULL, NULL);
}

// ---------------------------------------------------------------- text drops on cells

// A text drop in progress: the tree and the cell dropped on.
struct CellDrop {
  // The record is allocated in dropOnCell and freed when the transfer object is destroyed.
  Widget tree;
  t_node *item;
  int column;
};

// Whether N is still an item of W's tree (it may go while a transfer runs).
static bool stillThere(Widget w, t_node *n) {
  if (!ptIsTree(w) || ptDying(w)) return false;
  t_tree *t = ptM(w)->items;
  // Walks the tree depth first and compares addresses, so n is not dereferenced unless it is
  // found. The root itself does not count as an item.
  for (t_node *x = t->root->first_child; x; x = x->first_child ? x->first_child : t_next(x))
    if (x == n) return x->data != NULL;
  return false;
}

static void cellTransfer(Widget dt, XtPointer closure, Atom *, Atom *type, XtPointer value, unsigned long *length,
                         int *format) {
  CellDrop *drop = (CellDrop *)closure;
  Display *dpy = XtDisplay(dt);
  // The data arrives after the drop, when the item may be gone, so it is looked up again. Only
  // 8-bit STRING data is accepted.
  bool ok = value && *type == XA_STRING && *format == 8 && stillThere(drop->tree, drop->item);
  if (ok) {
    // The transferred bytes are counted, not terminated, so 5 bytes are copied into 6 with a
    // closing zero.
    char *text = XtMalloc(*length + 1);
    memcpy(text, value, *length);
    text[*length] = 0;
    XmPrjTreeSetColumnLabel(drop->tree, drop->item, drop->column, text);
    XtFree(text);
  }
  XtVaSetValues(dt, XmNtransferStatus, ok ? XmTRANSFER_SUCCESS : XmTRANSFER_FAILURE, XmNnumDropTransfers, 0, NULL);
  (void)dpy;
  // Under the Xt selection rules the receiver owns the value and must free it, on failure too.
  XtFree((char *)value);
}

// Tied to the transfer object's destruction, so the record is released even if the transfer
// procedure never ran.
static void freeCellDrop(Widget, XtPointer closure, XtPointer) { XtFree((char *)closure); }

static void dropOnCell(Widget w, XtPointer, XtPointer call) {
  XmDropProcCallbackStruct *cbs = (XmDropProcCallbackStruct *)call;
  Atom *targets = NULL;
  Cardinal count = 0;
  XtVaGetValues(cbs->dragContext, XmNexportTargets, &targets, XmNnumExportTargets, &count, NULL);
  bool offered = false;
  for (Cardinal i = 0; i < count; i++) offered |= targets[i] == XA_STRING;
  PtHit h = ptIsTree(w) ? ptHitTest(w, cbs->x, cbs->y, PT(w).topRow, false) : PtHit{};
  // Stays True until a text field has been created; after that a read-only field blocks drops as
  // it blocks typing.
  Boolean textEditable = True;
  if (PT(w).cellTextField) XtVaGetValues(PT(w).cellTextField, XmNeditable, &textEditable, NULL);
  // Takes real move or copy drops, not help requests, and just on text cells; combo box and button
  // cells refuse.
  bool fits = (cbs->operation == XmDROP_MOVE || cbs->operation == XmDROP_COPY) && cbs->dropAction == XmDROP &&
              offered && h.item && h.column >= 1 && h.cellType == XmCELL_EDIT_TEXT && textEditable;
  Arg a[4];
  Cardinal k = 0;
  if (fits) {
    CellDrop *drop = (CellDrop *)XtMalloc(sizeof(CellDrop));
    drop->tree = w;
    drop->item = h.item;
    drop->column = h.column;
    static XmDropTransferEntryRec entry;
    entry.target = XA_STRING;
    entry.client_data = (XtPointer)drop;
    XtSetArg(a[k], XmNdropTransfers, &entry); k++;
    XtSetArg(a[k], XmNnumDropTransfers, 1); k++;
    XtSetArg(a[k], XmNtransferProc, cellTransfer); k++;
    Widget dt = XmDropTransferStart(cbs->dragContext, a, k);
    if (dt) XtAddCallback(dt, XmNdestroyCallback, freeCellDrop, drop);
    else XtFree((char *)drop);
  } else {
    // A refused drop must still start a transfer, with failure status and no entries, so that
    // Motif can finish the drag.
    XtSetArg(a[k], XmNtransferStatus, XmTRANSFER_FAILURE); k++;
    XtSetArg(a[k], XmNnumDropTransfers, 0); k++;
    cbs->operation = XmDROP_NOOP;
    cbs->dropSiteStatus = XmINVALID_DROP_SITE;
    XmDropTransferStart(cbs->dragContext, a, k);
  }
}

void ptMakeTextDropSite(Widget w) {
  Display *dpy = XtDisplay(w);
  // Three text targets are announced, but dropOnCell takes the drop only if the source also offers
  // STRING.
  Atom imports[3] = {XInternAtom(dpy, "COMPOUND_TEXT", False), XA_STRING, XInternAtom(dpy, "TEXT", False)};
  Arg a[6];
  Cardinal k = 0;
  XtSetArg(a[k], XmNimportTargets, imports); k++;
  XtSetArg(a[k], XmNnumImportTargets, 3); k++;
  XtSetArg(a[k], XmNdropSiteOperations, XmDROP_MOVE | XmDROP_COPY); k++;
  XtSetArg(a[k], XmNdropProc, dropOnCell); k++;
  XtSetArg(a[k], XmNanimationStyle, XmDRAG_UNDER_NONE); k++;
  // A composite site may contain further drop sites, so children of the tree can register their
  // own.
  XtSetArg(a[k], XmNdropSiteType, XmDROP_SITE_COMPOSITE); k++;
  XmDropSiteRegister(w, a, k);
}
