// Linked list positions and tree numbering.
#include "base/list.h"
#include "base/tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// Exercises the linked list and the tree of the base library through their public calls, with
// small integers cast to pointers as list data and C strings as tree data. After changes, the
// tests hand the structure to expectList or expectTreeConsistent, which walk the links themselves
// and compare them with the stored counts and numbers. Free callbacks write to the file-wide
// vectors freed and freedNames, so a test clears its vector before the deletions it compares. A
// freshly built tree has only provisional numbers, so a search or an enumeration must come before
// expectTreeConsistent.
void *tag(intptr_t v) { return reinterpret_cast<void *>(v); }
intptr_t val(const void *p) { return reinterpret_cast<intptr_t>(p); }

// Checks order, dense positions and both link directions of a list.
void expectList(const l_list *list, const std::vector<intptr_t> &want) {
  // A fatal assertion in a helper ends only the helper; the calling test runs on.
  ASSERT_EQ(list->count, static_cast<int32_t>(want.size()));
  std::vector<intptr_t> got;
  const l_node *prev = nullptr;
  int32_t pos = 0;
  // prev takes the old n before n advances, so it is the node just left, and null at the head,
  // whose own prev must be null.
  for (const l_node *n = list->head; n; prev = n, n = n->next, ++pos) {
    EXPECT_EQ(n->position, pos);
    EXPECT_EQ(n->prev, prev);
    got.push_back(val(n->data));
  }
  // prev is now the last node reached, or null for an empty list, so one check covers both cases.
  EXPECT_EQ(list->tail, prev);
  EXPECT_EQ(got, want);
  std::vector<intptr_t> back;
  for (const l_node *n = list->tail; n; n = n->prev)
    back.insert(back.begin(), val(n->data));
  EXPECT_EQ(back, want);
}

std::vector<intptr_t> freed;
void recordListFree(l_node *node) { freed.push_back(val(node->data)); }

TEST(BaseList, PositionsStayDenseAtBothEndsAndInTheMiddle) {
  l_list *list = l_create(recordListFree, nullptr);
  l_append(list, tag(2));
  l_append(list, tag(4));
  l_insert_head(list, tag(1));
  expectList(list, {1, 2, 4});
  // Positions count from 0, so l_find(list, 1) is the node holding 2 and the 3 goes behind it.
  l_insert(list, l_find(list, 1), tag(3));
  expectList(list, {1, 2, 3, 4});
  l_insert_before(list, list->head, tag(0));
  l_insert_before(list, list->tail, tag(35));
  expectList(list, {0, 1, 2, 3, 35, 4});
  // Without a reference node both calls append, hence 5 and then 6 at the tail.
  l_insert(list, nullptr, tag(5));
  l_insert_before(list, nullptr, tag(6));
  expectList(list, {0, 1, 2, 3, 35, 4, 5, 6});

  freed.clear();
  l_delete(list, list->head);
  // Deleting the head moved the others down by one: the list is 1 2 3 35 4 5 6 here, so position 3
  // holds 35.
  l_delete(list, l_find(list, 3));
  l_delete(list, list->tail);
  expectList(list, {1, 2, 3, 4, 5});
  l_pop(list);
  expectList(list, {1, 2, 3, 4});
  EXPECT_EQ(freed, (std::vector<intptr_t>{0, 35, 6, 5}));

  l_cut(list, l_find(list, 1));
  expectList(list, {1, 3, 4});
  EXPECT_EQ(freed.size(), 4u) << "l_cut must not call the free callback";
  l_destroy(list);
}

TEST(BaseList, FindReplaceReverseAndSearches) {
  l_list *list = l_create(nullptr, tag(99));
  for (intptr_t i = 0; i < 4; ++i)
    l_append(list, tag(i));
  EXPECT_EQ(l_find(list, 4), nullptr);
  EXPECT_EQ(l_find(list, -1), nullptr);
  EXPECT_EQ(val(l_find(list, 3)->data), 3);

  l_replace(list, list->tail, list->head);  // head in front of the tail
  expectList(list, {1, 2, 0, 3});
  l_replace(list, list->head, list->tail);  // tail to the front
  expectList(list, {3, 1, 2, 0});
  // In 3 1 2 0 the positions 1 and 2 hold 1 and 2, so the 2 moves in front of the 1.
  l_replace(list, l_find(list, 1), l_find(list, 2));
  expectList(list, {3, 2, 1, 0});

  l_reverse(list);
  expectList(list, {0, 1, 2, 3});

  auto isTwo = [](void *data, void *) { return val(data) == 2 ? 0 : 1; };
  EXPECT_EQ(val(l_userfind(list, isTwo, nullptr)->data), 2);
  // A step procedure that jumps two nodes at a time and stops on odd data.
  auto step = [](l_node **cursor, void *) {
    // A nonzero return stops l_treefind at the current node, a null cursor ends it without a hit.
    // On 0 1 2 3 the steps see 0 and 2 and run off the end; with 7 inserted behind 0 they see 0
    // and then 1, where they stop.
    if (val((*cursor)->data) % 2)
      return 1;
    *cursor = (*cursor)->next ? (*cursor)->next->next : nullptr;
    return 0;
  };
  EXPECT_EQ(l_treefind(list, step, nullptr), nullptr);
  l_insert(list, list->head, tag(7));  // 0 7 1 2 3
  EXPECT_EQ(val(l_treefind(list, step, nullptr)->data), 1);

  l_flush(list);
  EXPECT_EQ(list->count, 0);
  EXPECT_EQ(list->head, nullptr);
  EXPECT_EQ(list->tail, nullptr);
  l_pop(list);
  l_delete(list, nullptr);
  EXPECT_EQ(l_find(list, 0), nullptr);
  EXPECT_EQ(l_append(nullptr, tag(1)), nullptr);
  l_destroy(list);
}

// Checks that numbers are pre-order and levels, counts and links agree.
void expectTreeConsistent(t_tree *tree) {
  ASSERT_FALSE(tree->flags & T_STALE);
  int32_t expect = 0;
  uint32_t nodes = 0;
  for (t_node *n = tree->root; n;) {
    EXPECT_EQ(n->number, expect++);
    EXPECT_EQ(n->level, n->parent ? n->parent->level + 1 : 0);
    // Levels start at 0 and depth counts levels, so a deepest level of 3 goes with a depth of 4.
    EXPECT_LT(static_cast<uint32_t>(n->level), tree->depth);
    uint32_t kids = 0;
    t_node *prev = nullptr;
    for (t_node *c = n->first_child; c; prev = c, c = c->next_sibling, ++kids) {
      EXPECT_EQ(c->parent, n);
      EXPECT_EQ(c->prev_sibling, prev);
    }
    EXPECT_EQ(n->last_child, prev);
    EXPECT_EQ(n->nchildren, kids);
    ++nodes;
    // At a leaf t_next has to climb to the next branch; it gives null after the last node, which
    // ends the loop. A skipped branch shows in the node count below.
    n = n->first_child ? n->first_child : t_next(n);
  }
  EXPECT_EQ(tree->nnodes, nodes);
}

std::vector<std::string> visited(t_node *from) {
  std::vector<std::string> names;
  // The lambda captures nothing, so it can serve as a plain callback, and the result vector
  // travels through arg. Every node toured needs data, since a std::string cannot be built from a
  // null pointer.
  t_tour(T_PREORDER, from, [](t_node *, void *data, void *arg) {
    static_cast<std::vector<std::string> *>(arg)->push_back(static_cast<const char *>(data));
  }, &names);
  return names;
}

TEST(BaseTree, BuildingStaysStaleUntilTheFirstSearch) {
  t_tree *tree = t_create(T_PREORDER, nullptr, nullptr);
  t_node *root = t_tlink(tree, nullptr, nullptr);
  EXPECT_EQ(tree->root2, root);
  // Breadth first, so that link order is not pre-order.
  std::vector<t_node *> nodes{root};
  // Node i hangs below node (i - 1) / 3: 1 to 3 below 0, 4 to 6 below 1. In pre-order node 4
  // directly follows node 1, yet it is linked after 2 and 3.
  for (int i = 1; i < 1000; ++i)
    nodes.push_back(t_tlink(tree, nodes[static_cast<size_t>((i - 1) / 3)], nullptr));
  EXPECT_TRUE(tree->flags & T_STALE);
  for (int i = 0; i < 1000; ++i)
    ASSERT_EQ(nodes[static_cast<size_t>(i)]->number, i) << "numbers are provisional while building";

  // This search renumbers the tree. The last node in pre-order is found along the last children 3,
  // 12, 39, 120 and 363, so it is nodes[363] and not nodes[999], which was linked last.
  t_node *last = t_find(tree, 999);
  expectTreeConsistent(tree);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(t_next(last), nullptr);
  EXPECT_EQ(last->first_child, nullptr);
  for (int i : {0, 1, 2, 500, 998})
    EXPECT_EQ(t_find(tree, i)->number, i);
  EXPECT_EQ(t_find(tree, 1000), nullptr);

  // Once current, every link keeps the numbering current: in the middle,
  // at the end of preorder (below the last node, then beside it, the way
  // a log adds its lines), and below the root after that.
  t_tlink(tree, nodes[1], nullptr);
  expectTreeConsistent(tree);
  EXPECT_EQ(tree->nnodes, 1001u);
  t_node *tail = t_find(tree, 1000);
  // The numbers end at 1000 here, so the two links below tail add 1001 and 1002 and the one below
  // root 1003; the link below nodes[2] shifts the numbers behind it.
  for (t_node *parent : {tail, tail, root, nodes[2]}) {
    t_node *added = t_tlink(tree, parent, nullptr);
    EXPECT_FALSE(tree->flags & T_STALE);
    expectTreeConsistent(tree);
    EXPECT_EQ(t_find(tree, added->number), added);
  }
  t_destroy(tree);
}

TEST(BaseTree, ReparentRenumbersAndLiftsChildrenOfAMoveUnderADescendant) {
  t_tree *tree = t_create(T_PREORDER, nullptr, nullptr);
  t_node *root = t_tlink(tree, nullptr, const_cast<char *>("root"));
  t_node *a = t_tlink(tree, root, const_cast<char *>("a"));
  t_node *b = t_tlink(tree, root, const_cast<char *>("b"));
  t_node *a1 = t_tlink(tree, a, const_cast<char *>("a1"));
  t_node *a2 = t_tlink(tree, a, const_cast<char *>("a2"));
  t_node *a11 = t_tlink(tree, a1, const_cast<char *>("a11"));
  t_tlink(tree, a1, const_cast<char *>("a12"));
  t_enumerate(tree);
  EXPECT_EQ(visited(root), (std::vector<std::string>{"root", "a", "a1", "a11", "a12", "a2", "b"}));
  // Any depth below a counts, but a is not part of its own subtree.
  EXPECT_TRUE(t_belong_to_subtree(a11, a));
  EXPECT_FALSE(t_belong_to_subtree(b, a));
  EXPECT_FALSE(t_belong_to_subtree(a, a));

  // A plain move: b under a2.
  EXPECT_EQ(t_reparent(tree, b, a2), b);
  expectTreeConsistent(tree);
  EXPECT_EQ(b->level, 3);
  EXPECT_EQ(tree->depth, 4u);
  EXPECT_EQ(t_reparent(tree, b, a2), b) << "same parent: unchanged";

  // a under its grandchild a11: a's children go up to root after b's old
  // siblings, a alone becomes a11's last child.
  EXPECT_EQ(t_reparent(tree, a, a11), a);
  expectTreeConsistent(tree);
  // b comes along with a2, its parent since the first move.
  EXPECT_EQ(visited(root), (std::vector<std::string>{"root", "a1", "a11", "a", "a12", "a2", "b"}));
  EXPECT_EQ(a->parent, a11);
  EXPECT_EQ(a->nchildren, 0u);
  EXPECT_EQ(a1->parent, root);
  EXPECT_EQ(a1->level, 1);
  EXPECT_EQ(a->level, 3);
  EXPECT_EQ(t_find(tree, 3), a);

  EXPECT_EQ(t_reparent(tree, root, a11), nullptr) << "root with several children";
  EXPECT_EQ(t_reparent(tree, nullptr, a11), nullptr);
  t_destroy(tree);
}

std::vector<std::string> freedNames;
void recordTreeFree(t_node *node, t_tree *) {
  freedNames.push_back(node->data ? static_cast<const char *>(node->data) : "-");
}

TEST(BaseTree, DeleteFreesChildrenBeforeParentsAndSearchesByData) {
  freedNames.clear();
  t_tree *tree = t_create(T_PREORDER, recordTreeFree, nullptr);
  t_node *root = t_tlink(tree, nullptr, nullptr);
  t_node *a = t_tlink(tree, root, const_cast<char *>("a"));
  t_tlink(tree, a, const_cast<char *>("a1"));
  t_tlink(tree, a, const_cast<char *>("a2"));
  t_tlink(tree, root, const_cast<char *>("b"));

  // The root has null data, so data is tested before a string is built from it. The && binds
  // tighter than the ?:, so null data yields 1, which means no match.
  auto named = [](void *data, void *arg) {
    return data && std::string(static_cast<const char *>(data)) == static_cast<const char *>(arg) ? 0 : 1;
  };
  EXPECT_EQ(t_userfind(tree, named, const_cast<char *>("a2"))->number, 3);
  t_node *c = t_usertlink(tree, named, const_cast<char *>("b"), const_cast<char *>("c"));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->parent->data, t_userfind(tree, named, const_cast<char *>("b"))->data);
  EXPECT_EQ(t_usertlink(tree, named, const_cast<char *>("zz"), nullptr), nullptr);
  // The search covers only a and what is below it; b is a sibling of a.
  EXPECT_EQ(t_usercreep(T_PREORDER, a, named, const_cast<char *>("b")), nullptr);

  t_delete_node(tree, a);
  EXPECT_EQ(freedNames, (std::vector<std::string>{"a1", "a2", "a"}));
  expectTreeConsistent(tree);
  // Six nodes less a, a1 and a2 leave root, b and c, so the failed link for zz added nothing.
  EXPECT_EQ(tree->nnodes, 3u);
  EXPECT_EQ(t_find(tree, 1)->data, t_userfind(tree, named, const_cast<char *>("b"))->data);

  freedNames.clear();
  t_destroy(tree);
  EXPECT_EQ(freedNames, (std::vector<std::string>{"c", "b", "-"}));
}

}  // namespace
