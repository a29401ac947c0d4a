// XmPrjTree item interface.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "prjtree_support.h"

#define TP(w) (((XmPrjTreeWidget)(w))->prj_tree)

static t_node *add(Widget t, t_node *parent, const char *label, int state = XmSLAM_OPEN,
                   XtPointer data = nullptr) {
  return XmPrjTreeAddItem(t, parent, label, nullptr, data, state, nullptr, nullptr, nullptr);
}
static std::string label(t_node *n) { return n ? ((XmPrjTreeItemRec *)n->data)->label : "(null)"; }

// root: a (a1 (a1x), a2, a3), b, c
struct Fixture {
  t_node *a, *a1, *a1x, *a2, *a3, *b, *c;
  explicit Fixture(Widget t, int state = XmSLAM_OPEN) {
    a = add(t, nullptr, "a", state, (XtPointer)1);
    a1 = add(t, a, "a1", state, (XtPointer)2);
    a1x = add(t, a1, "a1x", state, (XtPointer)3);
    a2 = add(t, a, "a2", state, (XtPointer)4);
    a3 = add(t, a, "a3", state, (XtPointer)5);
    b = add(t, nullptr, "b", state, (XtPointer)6);
    c = add(t, nullptr, "c", state, (XtPointer)7);
  }
};

TEST_F(PrjTreeTest, NavigationFollowsDisplayOrder) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  Fixture f(t);
  std::string walk;
  for (t_node *n = XmPrjTreeGetFirstNode(t); n; n = XmPrjTreeGetNextNode(t, n)) walk += label(n) + " ";
  EXPECT_EQ(walk, "a a1 a1x a2 a3 b c ");
  walk.clear();
  for (t_node *n = XmPrjTreeGetLastNode(t); n; n = XmPrjTreeGetPreviousNode(t, n)) walk += label(n) + " ";
  EXPECT_EQ(walk, "c b a3 a2 a1x a1 a ");
  EXPECT_EQ(XmPrjTreeGetNodeLevel(t, f.a1x), 3);
  EXPECT_EQ(XmPrjTreeGetNodeNumber(f.a2), 4);
  EXPECT_EQ(XmPrjTreeGetItemsCount(t, f.a), 3);
  EXPECT_EQ(XmPrjTreeGetItemsCount(t, nullptr), 3);
  EXPECT_EQ(XmPrjTreeGetParent(t, f.a), XmPrjTreeGetRoot(t));
  EXPECT_EQ(XmPrjTreeGetParent(t, XmPrjTreeGetRoot(t)), nullptr);
  EXPECT_EQ(XmPrjTreeGetItemPositionFromParent(t, f.a3), 3);
  EXPECT_EQ(XmPrjTreeGetItemByPositionFromParent(t, nullptr, 2), f.b);
  EXPECT_EQ(GetItemByPosition(f.a, 4), nullptr);
  EXPECT_EQ(XmPrjTreeGetClientDataFromParent(t, f.a1x), (XtPointer)2);
  EXPECT_EQ(XmPrjTreeGetClientDataFromParent(t, f.a), nullptr);
  // the last child of an open parent leads to the parent's next sibling
  EXPECT_EQ(XmPrjTreeGetNextNode(t, f.a3), f.b);
  // closing a hides a1x's row: the childless last child under a closed
  // parent has no next row
  XmPrjTreeChangeState(t, f.a1, XmSLAM_CLOSE);
  XmPrjTreeChangeState(t, f.a, XmSLAM_CLOSE);
  EXPECT_EQ(XmPrjTreeGetNextNode(t, f.a1x), nullptr);
  EXPECT_EQ(XmPrjTreeGetPreviousNode(t, f.b), f.a);
}

TEST_F(PrjTreeTest, FindingAndNumbers) {
  Widget t = MakeTree(nullptr, 0);
  Fixture f(t);
  EXPECT_EQ(XmPrjTreeFindItemOneLevel(t, f.a, "a2"), f.a2);
  EXPECT_EQ(XmPrjTreeFindItemOneLevel(t, nullptr, "a2"), nullptr);
  EXPECT_EQ(XmPrjTreeFindItemByClientData(t, (XtPointer)3), f.a1x);
  EXPECT_EQ(XmPrjTreeFindItemByNodeNumber(t, 3), f.a1x);
  // numbers change after an insertion before the item
  EXPECT_EQ(XmPrjTreeGetNodeNumber(f.a2), 4);
  t_node *a1y = add(t, f.a1, "a1y");
  add(t, nullptr, "d");
  add(t, f.a, "zz");
  EXPECT_EQ(XmPrjTreeFindItemByNodeNumber(t, 4), a1y);
  EXPECT_EQ(XmPrjTreeGetNodeNumber(f.a2), 5);
  EXPECT_TRUE(XmPrjTreeIsParent(t, f.a, f.a1x));
  EXPECT_FALSE(XmPrjTreeIsParent(t, f.a, f.a));
  EXPECT_FALSE(XmPrjTreeIsParent(t, f.a1, f.a));
  EXPECT_FALSE(XmPrjTreeIsParent(t, f.a, nullptr));
  EXPECT_TRUE(XmPrjTreeItemExists(t, f.c));
  Widget other = XtCreateWidget("x", coreWidgetClass, shell, nullptr, 0);
  EXPECT_EQ(XmPrjTreeFindItemByClientData(other, (XtPointer)3), nullptr);
  EXPECT_EQ(XmPrjTreeAddSimpleItem(other, "no tree", nullptr), nullptr);
}

static Boolean acceptData(t_node *, XtPointer cd, XtPointer want) { return cd == want; }

TEST_F(PrjTreeTest, ToursAndLists) {
  Widget t = MakeTree(nullptr, 0);
  XtPointer *list = (XtPointer *)1;
  EXPECT_EQ(XmPrjTreeGetSpecifiedList(t, 0, &list), 0);
  EXPECT_EQ(list, nullptr);
  add(t, nullptr, "x", 0, (XtPointer)10);
  add(t, nullptr, "y", 0, (XtPointer)11);
  add(t, nullptr, "z", 0, (XtPointer)12);
  char **labels;
  ASSERT_EQ(XmPrjTreeGetLabelList(t, &labels), 3);
  EXPECT_STREQ(labels[2], "z");
  EXPECT_EQ(labels[3], nullptr);
  XtFree((char *)labels);
  XmPrjTreeDeleteAllItems(t);
  Fixture f(t);
  EXPECT_EQ(XmPrjTreeTourTree(t, acceptData, (XtPointer)5), f.a3);
  EXPECT_EQ(XmPrjTreeTourChildren(t, f.a, True, acceptData, (XtPointer)3), nullptr);
  EXPECT_EQ(XmPrjTreeTourChildren(t, f.a, False, acceptData, (XtPointer)3), f.a1x);
  EXPECT_EQ(XmPrjTreeGetChildrenUserList(t, f.a, True, &list), 3);
  EXPECT_EQ(list[2], (XtPointer)5);
  XtFree((char *)list);
  EXPECT_EQ(XmPrjTreeGetChildrenUserList(t, f.a, False, &list), 5);
  EXPECT_EQ(list[0], (XtPointer)1);
  EXPECT_EQ(list[4], (XtPointer)5);
  XtFree((char *)list);
  EXPECT_EQ(XmPrjTreeGetChildrenUserList(t, f.c, False, &list), 0);
  EXPECT_EQ(list, nullptr);
}

TEST_F(PrjTreeTest, DeleteChildrenCounts) {
  Widget t = MakeTree(nullptr, 0);
  Fixture f(t);
  EXPECT_EQ(XmPrjTreeDeleteChildren(t, f.b), 0);
  EXPECT_EQ(XmPrjTreeDeleteChildren(t, f.a), 4);
  EXPECT_EQ(XmPrjTreeGetItemsCount(t, f.a), 0);
  for (int i = 0; i < 2; i++) add(t, nullptr, "more");
  EXPECT_EQ(XmPrjTreeDeleteChildren(t, nullptr), 5);
  EXPECT_EQ(XmPrjTreeGetFirstNode(t), nullptr);
}

static void deleteProc(t_node *, XtPointer log) { ((CallLog *)log)->order.push_back("proc"); }

TEST_F(PrjTreeTest, DeletingTheCurrentItemMovesTheCurrentItem) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  Fixture f(t);
  CallLog sel, del;
  XtAddCallback(t, XmNselectionChanged, CallLog::record, &sel);
  XtAddCallback(t, XmNdeleteCallback, CallLog::record, &del);
  XmPrjTreeAddDeleteItemCallback(t, f.a2, deleteProc, &del);
  XmPrjTreeSetItem(t, f.a2, False);
  XmPrjTreeDeleteItem(t, f.a2);
  // the previous item in display order becomes current
  EXPECT_EQ(TP(t).currentItem, f.a1x);
  EXPECT_EQ(TP(t).currentClientData, (XtPointer)3);
  ASSERT_EQ(sel.calls.size(), 1u);
  EXPECT_EQ(sel.calls[0].reason, 5047);
  EXPECT_EQ(sel.calls[0].item, f.a1x);
  EXPECT_EQ(sel.calls[0].part, 62);
  ASSERT_EQ(del.order.size(), 2u);
  EXPECT_EQ(del.order[0], "proc");  // the application's procedure runs first
  EXPECT_EQ(del.order[1], "callback");
  EXPECT_EQ(del.calls[0].reason, 5050);
  // deleting a subtree that holds the current item
  XmPrjTreeDeleteItem(t, f.a1);
  EXPECT_EQ(TP(t).currentItem, f.a);
  // the first item without children hands over to its next sibling
  XmPrjTreeDeleteItem(t, f.a3);
  XmPrjTreeDeleteItem(t, f.a);
  EXPECT_EQ(TP(t).currentItem, f.b);
  // the only item left empties the widget without selectionChanged
  XmPrjTreeDeleteItem(t, f.c);
  size_t before = sel.calls.size();
  XmPrjTreeDeleteItem(t, f.b);
  EXPECT_EQ(sel.calls.size(), before);
  EXPECT_EQ(XmPrjTreeGetFirstNode(t), nullptr);
  EXPECT_EQ(TP(t).currentItem, nullptr);
  EXPECT_EQ(TP(t).visibleItems->count, 0);
}

TEST_F(PrjTreeTest, OpeningAndClosingChangeTheVisibleRows) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  Fixture f(t, XmSLAM_CLOSE);
  EXPECT_EQ(TP(t).visibleItems->count, 3);  // a, b, c
  XmPrjTreeChangeState(t, f.a, XmSLAM_OPEN);
  EXPECT_EQ(XmPrjTreeGetState(t, f.a), XmSLAM_OPEN);
  EXPECT_EQ(TP(t).visibleItems->count, 6);
  XmPrjTreeChangeState(t, f.a, XmSLAM_OPEN);  // already open: nothing
  EXPECT_EQ(TP(t).visibleItems->count, 6);
  XmPrjTreeChangeState(t, f.a1, XmSLAM_OPEN);
  EXPECT_EQ(TP(t).visibleItems->count, 7);
  // positions stay dense and in display order
  int i = 0;
  std::string walk;
  for (l_node *v = TP(t).visibleItems->head; v; v = v->next, i++) {
    EXPECT_EQ(v->position, i);
    walk += label((t_node *)v->data) + " ";
  }
  EXPECT_EQ(walk, "a a1 a1x a2 a3 b c ");
  XmPrjTreeChangeState(t, f.a, XmSLAM_CLOSE);
  EXPECT_EQ(TP(t).visibleItems->count, 3);
  EXPECT_EQ(((XmPrjTreeItemRec *)f.a1x->data)->visibleNode, nullptr);
  // a child added to an undefined item closes it and gets no row
  t_node *u = add(t, nullptr, "u", XmSLAM_UNDEFINED);
  t_node *uc = add(t, u, "uc");
  EXPECT_EQ(XmPrjTreeGetState(t, u), XmSLAM_CLOSE);
  EXPECT_EQ(((XmPrjTreeItemRec *)uc->data)->visibleNode, nullptr);
  // outside tree mode the state is undefined
  Widget list = MakeTree(nullptr, 0);
  t_node *x = add(list, nullptr, "x");
  EXPECT_EQ(XmPrjTreeGetState(list, x), XmSLAM_UNDEFINED);
}

TEST_F(PrjTreeTest, ReorderingChildren) {
  Widget t = MakeTree(nullptr, 0);
  Fixture f(t);
  XmPrjTreeSetItemPosition(t, f.a1, 3);
  EXPECT_EQ(XmPrjTreeGetItemByPositionFromParent(t, f.a, 1), f.a3);
  EXPECT_EQ(XmPrjTreeGetItemByPositionFromParent(t, f.a, 2), f.a2);
  EXPECT_EQ(XmPrjTreeGetItemByPositionFromParent(t, f.a, 3), f.a1);
  int order[] = {2, 0, 1};
  XmPrjTreeArrangeChildren(t, nullptr, order, 3);
  EXPECT_EQ(label(XmPrjTreeGetFirstNode(t)), "c");
  EXPECT_EQ(XmPrjTreeGetNodeNumber(f.a), 2);
  int bad[] = {0, 0, 1};  // not a permutation: refused
  XmPrjTreeArrangeChildren(t, nullptr, bad, 3);
  EXPECT_EQ(label(XmPrjTreeGetFirstNode(t)), "c");
  EXPECT_EQ(XmPrjTreeReparentItem(t, f.a2, f.b), f.a2);
  EXPECT_EQ(XmPrjTreeGetParent(t, f.a2), f.b);
  EXPECT_EQ(XmPrjTreeGetNodeLevel(t, f.a2), 2);
  // into its own subtree: the children move up first (root: c, a, b)
  EXPECT_EQ(XmPrjTreeReparentItem(t, f.a, f.a1x), f.a);
  std::string order2;
  for (int i = 1; t_node *n = XmPrjTreeFindItemByNodeNumber(t, i); i++)
    order2 += label(n) + (n->level > 1 ? "^" + std::to_string(n->level) : "") + " ";
  EXPECT_EQ(order2, "c b a2^2 a3 a1 a1x^2 a^3 ");
  // to itself: refused, nothing moves (no cycle)
  EXPECT_EQ(XmPrjTreeReparentItem(t, f.a, f.a), nullptr);
  EXPECT_EQ(XmPrjTreeGetParent(t, f.a), f.a1x);
  EXPECT_EQ(XmPrjTreeGetNodeNumber(XmPrjTreeGetLastNode(t)), 7);
}

TEST_F(PrjTreeTest, RenameAndAttributes) {
  Widget t = MakeTree(nullptr, 0);
  t_node *n = add(t, nullptr, "short");
  Pump();
  Dimension w0 = TP(t).rowWidth;
  EXPECT_EQ(XmPrjTreeRenameItem(t, n, nullptr, nullptr), 0);
  EXPECT_EQ(XmPrjTreeRenameItem(t, n, "a much much longer label than before", nullptr), 1);
  EXPECT_GT(TP(t).rowWidth, w0);
  EXPECT_STREQ(XmPrjTreeGetNameItem(t, n), "a much much longer label than before");
  Pixel px = 0;
  EXPECT_EQ(XmPrjTreeSetItemForeground(t, n, 7, True), 1);
  EXPECT_EQ(XmPrjTreeGetItemForeground(t, n, &px), 1);
  EXPECT_EQ(px, 7u);
  String cs = nullptr;
  static char bold[] = "BOLD";
  EXPECT_EQ(XmPrjTreeSetItemCharset(t, n, bold, False), 1);
  EXPECT_EQ(XmPrjTreeGetItemCharSet(t, n, &cs), 1);
  EXPECT_EQ(cs, bold);
  XjtIcon *icon = TestIcon(t, "yellow");
  EXPECT_EQ(XmPrjTreeSetItemAttributes(t, n, icon, nullptr, nullptr, nullptr), 1);
  XjtIcon *got = nullptr;
  EXPECT_EQ(XmPrjTreeGetItemAttributes(t, n, &got, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(got, icon);
  EXPECT_EQ(TP(t).iconWidth, 16);
  EXPECT_EQ(XmPrjTreeGetNameItem(t, nullptr), nullptr);
  // items that use the default charset follow a change of it
  t_node *plain = add(t, nullptr, "plain");
  XtVaSetValues(t, XmNdefaultCharSet, "ITALIC", NULL);
  EXPECT_EQ(XmPrjTreeGetItemCharSet(t, plain, &cs), 1);
  EXPECT_STREQ(cs, "ITALIC");
  EXPECT_EQ(XmPrjTreeRenameItem(t, plain, "plain again", nullptr), 1);
}

// Delete callbacks that delete (or add) items while items are being freed:
// the item being freed, its parent, a sibling that the freeing loop has yet
// to reach, nodes nested in an earlier node of a batch. Nothing may touch
// freed memory (the sanitizer build checks) and the tree stays consistent.
namespace {
struct Reentry {
  Widget t;
  int calls = 0;
  void (*act)(Reentry &, XmPrjTreeCallbackStruct *) = nullptr;
  t_node *victim = nullptr;
  static void cb(Widget, XtPointer self, XtPointer data) {
    Reentry *r = (Reentry *)self;
    r->calls++;
    if (r->act) r->act(*r, (XmPrjTreeCallbackStruct *)data);
  }
};
}  // namespace

TEST_F(PrjTreeTest, DeleteCallbacksMayDeleteAndAddItems) {
  struct Case {
    const char *name;
    void (*act)(Reentry &, XmPrjTreeCallbackStruct *);
    void (*run)(Widget, Fixture &);
    int calls;          // delete callbacks expected
    const char *first;  // label of the first item left
    int left;           // items left
  };
  const Case cases[] = {
      {"item deletes itself and its parent",
       [](Reentry &r, XmPrjTreeCallbackStruct *c) {
         XmPrjTreeDeleteItem(r.t, c->item);
         XmPrjTreeDeleteItem(r.t, XmPrjTreeGetParent(r.t, c->item));
       },
       [](Widget t, Fixture &f) { XmPrjTreeDeleteItem(t, f.a); }, 5, "b", 2},
      {"delete all: first item deletes its next sibling",
       [](Reentry &r, XmPrjTreeCallbackStruct *c) {
         if (XmPrjTreeGetNameItem(r.t, c->item) && !strcmp(XmPrjTreeGetNameItem(r.t, c->item), "a"))
           XmPrjTreeDeleteItem(r.t, r.victim);
       },
       [](Widget t, Fixture &) { XmPrjTreeDeleteAllItems(t); }, 7, nullptr, 0},
      {"batch with nested nodes",
       nullptr,
       [](Widget t, Fixture &f) {
         t_node *nodes[] = {f.a, f.a1x, f.a2, f.c};
         XmPrjTreeDeleteItems(t, nodes, 4);
       }, 6, "b", 1},
      {"delete children: a child deletes the parent",
       [](Reentry &r, XmPrjTreeCallbackStruct *) {
         t_node *v = r.victim;  // once: the handle dies with the item
         r.victim = nullptr;
         XmPrjTreeDeleteItem(r.t, v);
       },
       [](Widget t, Fixture &f) { XmPrjTreeDeleteChildren(t, f.a); }, 5, "b", 2},
      {"delete all: a callback adds an item",
       [](Reentry &r, XmPrjTreeCallbackStruct *c) {
         if (c->clientData == (XtPointer)7) add(r.t, nullptr, "new");
       },
       [](Widget t, Fixture &) { XmPrjTreeDeleteAllItems(t); }, 7, "new", 1},
  };
  for (const Case &k : cases) {
    SCOPED_TRACE(k.name);
    Arg a[1];
    XtSetArg(a[0], XmNcanSlam, True);
    Widget t = MakeTree(a, 1);
    Fixture f(t);
    Reentry r{t};
    r.act = k.act;
    r.victim = std::string(k.name).find("sibling") != std::string::npos ? f.b : f.a;
    XtAddCallback(t, XmNdeleteCallback, Reentry::cb, &r);
    k.run(t, f);
    Pump(30);
    EXPECT_EQ(r.calls, k.calls);
    t_node *first = XmPrjTreeGetFirstNode(t);
    EXPECT_EQ(label(first), k.first ? k.first : "(null)");
    int n = 0;
    for (t_node *x = first; x; x = XmPrjTreeGetNextNode(t, x)) n++;
    EXPECT_EQ(n, k.left);
    EXPECT_EQ(TP(t).visibleItems->count, k.left);
    XtDestroyWidget(t);
    Pump(10);
  }
}

// Labels measured by their font without a compound string get the extent
// Motif gives the compound string, for the font lists the program uses (a
// default font; tagged renditions where the first one is drawn), for a
// tagged item, a tab, high Latin-1 bytes and two lines; the rows still
// draw their labels.
TEST_F(PrjTreeTest, LabelsMeasureAsTheirCompoundStrings) {
  const char *lists[] = {
      "fixed",
      "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1=NORMAL,-misc-fixed-bold-r-normal--13-*-*-*-*-*-iso8859-1=BOLD",
      "-adobe-helvetica-bold-r-normal--12-*-*-*-*-*-iso8859-1=BOLD,-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1=NORMAL",
      "-adobe-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1",
  };
  const char *labels[] = {"main.c", "   42:  size_t n = sizeof(struct stat);", "tab\there", "caf\xe9 na\xefve",
                          "two\nlines", ""};
  for (const char *list : lists) {
    SCOPED_TRACE(list);
    Widget t = MakeTree(nullptr, 0);
    XtVaSetValues(t, XtVaTypedArg, XmNfontList, XmRString, list, strlen(list) + 1, NULL);
    XmFontList fl = TP(t).fontList;
    EXPECT_NE(nullptr, TP(t).plainFont);
    for (const char *text : labels) {
      for (const char *tag : {"", "BOLD"}) {
        SCOPED_TRACE(std::string(text) + " tag " + tag);
        t_node *n = add(t, nullptr, text);
        if (*tag) XmPrjTreeSetItemCharset(t, n, const_cast<char *>(tag), False);
        XmString s = XmStringCreate(const_cast<char *>(text), (XmStringTag)(*tag ? tag : XmFONTLIST_DEFAULT_TAG));
        Dimension w = 0, h = 0;
        XmStringExtent(fl, s, &w, &h);
        XmStringFree(s);
        XmPrjTreeItemRec *it = (XmPrjTreeItemRec *)n->data;
        EXPECT_EQ(w, it->labelWidth);
        EXPECT_EQ(h ? h : TP(t).textHeight, it->labelHeight);
      }
    }
    Pump();
    EXPECT_NE("", TvtScreenshot(TreeDisplay(), XtWindow(t), "prjtree_plain_labels"));
    // a drawn row has its string
    XmPrjTreeItemRec *first = (XmPrjTreeItemRec *)XmPrjTreeGetFirstNode(t)->data;
    EXPECT_NE(nullptr, first->labelString);
    XtDestroyWidget(t);
  }
}

// Rows added one at a time after a layout are laid out alone: the sizes
// they give are those of a layout of every row, with and without state
// icons, deeper rows and wider labels among them, also after a rename.
TEST_F(PrjTreeTest, RowsAddedOneByOneSizeAsAWholeLayout) {
  for (Boolean slam : {False, True}) {
    Arg args[1];
    XtSetArg(args[0], XmNcanSlam, slam);
    Widget t = MakeScrolledTree(args, 1);
    t_node *top = add(t, nullptr, "top");
    Pump();
    t_node *parent = top;
    for (int i = 0; i < 40; i++) {
      std::string text = std::string(i % 7 + 1, 'w') + std::to_string(i);
      t_node *n = add(t, i % 5 == 0 ? parent : top, text.c_str());
      if (i % 5 == 0) parent = n;
    }
    XmPrjTreeRenameItem(t, top, "a top label wider than every other label here", nullptr);
    add(t, top, "last");
    Dimension width = TP(t).rowWidth, height = TP(t).rowHeight;
    Dimension icons = TP(t).iconWidth, stateIcons = TP(t).stateIconWidth;
    XmPrjTreeSetEditable(t, False);
    XmPrjTreeSetEditable(t, True);  // a layout of every row
    EXPECT_EQ(TP(t).rowWidth, width) << "state icons " << (int)slam;
    EXPECT_EQ(TP(t).rowHeight, height);
    EXPECT_EQ(TP(t).iconWidth, icons);
    EXPECT_EQ(TP(t).stateIconWidth, stateIcons);
    XtDestroyWidget(XtParent(t));
    Pump();
  }
}

// Items live in the mother's slab and label pool: what is deleted one by
// one, renamed or turned out of the visible rows gives its place back,
// and the rows (the items' own) survive tree mode going off and on.
TEST_F(PrjTreeTest, ItemStorageIsGivenBackItemByItem) {
  Arg a[1];
  XtSetArg(a[0], XmNcanSlam, True);
  Widget t = MakeTree(a, 1);
  const int folders = 40, files = 99;  // a few hundred kilobytes of records
  std::vector<t_node *> tops;
  char name[32];
  for (int i = 0; i < folders; i++) {
    snprintf(name, sizeof name, "folder%d", i);
    tops.push_back(add(t, nullptr, name));
    for (int k = 0; k < files; k++) {
      snprintf(name, sizeof name, "file%d.%d.c", i, k);
      add(t, tops.back(), name, XmSLAM_UNDEFINED);
    }
  }
  const XmPrjTreePart &p = TP(t);
  const size_t items = folders * (files + 1);
  EXPECT_EQ(sl_slab_count(p.itemSlab), items + 1);  // the root too
  EXPECT_EQ(sl_pool_count(p.labelPool), items);
  size_t blocks = sl_slab_blocks(p.itemSlab);

  // renaming (to its own label too) keeps one label an item
  t_node *f = tops[3]->first_child->next_sibling;
  XmPrjTreeRenameItem(t, f, "renamed.c", nullptr);
  XmPrjTreeRenameItem(t, f, XmPrjTreeGetNameItem(t, f), nullptr);
  EXPECT_STREQ(XmPrjTreeGetNameItem(t, f), "renamed.c");
  EXPECT_EQ(sl_pool_count(p.labelPool), items);

  XtSetArg(a[0], XmNcanSlam, False);
  XtSetValues(t, a, 1);
  XtSetArg(a[0], XmNcanSlam, True);
  XtSetValues(t, a, 1);
  ASSERT_EQ(TP(t).visibleItems->count, (int)items);
  EXPECT_EQ(((XmPrjTreeItemRec *)f->data)->visibleNode->position, 3 * (files + 1) + 2);

  // half the folders one by one, then their places taken again
  for (int i = 0; i < folders; i += 2) XmPrjTreeDeleteItem(t, tops[i]);
  EXPECT_EQ(sl_slab_count(p.itemSlab), items / 2 + 1);
  EXPECT_EQ(sl_pool_count(p.labelPool), items / 2);
  for (int i = 0; i < folders; i += 2) {
    snprintf(name, sizeof name, "again%d", i);
    tops[i] = add(t, nullptr, name);
    for (int k = 0; k < files; k++) add(t, tops[i], "x.c", XmSLAM_UNDEFINED);
  }
  EXPECT_EQ(sl_slab_blocks(p.itemSlab), blocks) << "freed records were not taken again";
  EXPECT_EQ(TP(t).visibleItems->count, (int)items);
  EXPECT_EQ(label(XmPrjTreeGetLastNode(t)), "x.c");

  for (t_node *top : tops) XmPrjTreeDeleteItem(t, top);
  EXPECT_EQ(TP(t).visibleItems->count, 0);
  EXPECT_EQ(sl_slab_count(p.itemSlab), 1u);
  EXPECT_LE(sl_slab_blocks(p.itemSlab), 2u) << "emptied blocks are kept (the root's and one spare)";
  EXPECT_EQ(sl_pool_count(p.labelPool), 0u);
  EXPECT_EQ(sl_pool_blocks(p.labelPool), 1u);
}
