// n-ary tree with depth and lazily kept pre-order numbers.
#include "base/tree.h"

#include <cassert>
#include <cstdlib>

namespace {

bool isStale(const t_tree *tree) { return (tree->flags & T_STALE) != 0; }
int orderOf(const t_tree *tree) { return static_cast<int>(tree->flags & T_ORDER_MASK); }

// Adds at the end through last_child, without walking the siblings. The node must already be out
// of its old sibling list, whose links are overwritten here; level and numbers are left to the
// caller.
void appendChild(t_node *parent, t_node *node) {
  node->parent = parent;
  node->next_sibling = nullptr;
  node->prev_sibling = parent->last_child;
  if (parent->last_child)
    parent->last_child->next_sibling = node;
  else
    parent->first_child = node;
  parent->last_child = node;
  parent->nchildren++;
}

// Does nothing for a root. node->parent stays set, so the caller either links the node elsewhere
// or clears it.
void unlinkChild(t_node *node) {
  t_node *parent = node->parent;
  if (!parent)
    return;
  if (node->prev_sibling)
    node->prev_sibling->next_sibling = node->next_sibling;
  else
    parent->first_child = node->next_sibling;
  if (node->next_sibling)
    node->next_sibling->prev_sibling = node->prev_sibling;
  else
    parent->last_child = node->prev_sibling;
  parent->nchildren--;
  node->next_sibling = node->prev_sibling = nullptr;
}

// Sets every level below node from its parent's, raising the depth bound.
void relevel(t_tree *tree, t_node *node) {
  node->level = node->parent ? node->parent->level + 1 : 0;
  // The depth only grows: a node at level 3 raises it to 4, and moving that node up again does not
  // lower it.
  if (static_cast<uint32_t>(node->level) + 1 > tree->depth)
    tree->depth = static_cast<uint32_t>(node->level) + 1;
  for (t_node *c = node->first_child; c; c = c->next_sibling)
    relevel(tree, c);
}

// Tests the node before its children and stops at the first hit, which makes the result the first
// match in pre-order.
t_node *userCreep(t_node *node, t_userproc pred, void *arg) {
  if (pred(node->data, arg) == 0)
    return node;
  for (t_node *c = node->first_child; c; c = c->next_sibling)
    if (t_node *hit = userCreep(c, pred, arg))
      return hit;
  return nullptr;
}

}  // namespace

extern "C" {

t_tree *t_create(int order, t_freeproc free_proc, void *user_data) {
  auto *tree = static_cast<t_tree *>(calloc(1, sizeof(t_tree)));
  if (!tree)
    return nullptr;
  // The mask keeps a caller's order value from reaching the T_STALE bit. A new tree starts stale,
  // so a run of t_tlink calls costs no numbering until something needs the numbers.
  tree->flags = (static_cast<uint32_t>(order) & T_ORDER_MASK) | T_STALE;
  tree->free_proc = free_proc;
  tree->user_data = user_data;
  return tree;
}

void t_set_allocator(t_tree *tree, t_allocproc alloc, t_releaseproc release, void *arg) {
  if (!tree)
    return;
  // A node must go back to the allocator it came from, so the pair may change only while there is
  // no root, and both procedures are set or neither.
  assert(!tree->root && ((alloc && release) || (!alloc && !release)));
  tree->node_alloc = alloc;
  tree->node_release = release;
  tree->alloc_arg = arg;
}

t_node *t_tlink(t_tree *tree, t_node *parent, void *data) {
  if (!tree)
    return nullptr;
  auto *node = tree->node_alloc ? tree->node_alloc(tree->alloc_arg)
                                : static_cast<t_node *>(calloc(1, sizeof(t_node)));
  if (!node)
    return nullptr;
  node->data = data;
  // This is the right number when the node comes last in pre-order: with five nodes numbered 0 to
  // 4 it gets 5.
  node->number = static_cast<int32_t>(tree->nnodes);
  if (parent) {
    node->level = parent->level + 1;
    appendChild(parent, node);
  } else {
    // The level is not set for a root; it is 0 because the node arrives zeroed.
    tree->root = tree->root2 = node;
  }
  if (static_cast<uint32_t>(node->level) + 1 > tree->depth)
    tree->depth = static_cast<uint32_t>(node->level) + 1;
  tree->nnodes++;
  // A node that comes last in preorder takes the next number and leaves
  // the others as they are; elsewhere the tree is numbered again.
  if (!isStale(tree) && t_next(node)) {
    tree->flags |= T_STALE;
    t_enumerate(tree);
  }
  return node;
}

// Without a match nothing is allocated, and data stays with the caller.
t_node *t_usertlink(t_tree *tree, t_userproc pred, void *arg, void *data) {
  t_node *parent = t_userfind(tree, pred, arg);
  return parent ? t_tlink(tree, parent, data) : nullptr;
}

// Climbs until an ancestor has a next sibling and never looks at the node's own children. If A has
// the children B and D, and B has the child C, then C gives D and A gives null.
t_node *t_next(t_node *node) {
  for (; node; node = node->parent)
    if (node->next_sibling)
      return node->next_sibling;
  return nullptr;
}

// In pre-order a subtree is one unbroken run of numbers that ends before t_next(b). If b is 2 and
// the next node is 6, then 3 to 5 are inside. There is no tree argument to renumber by, so the
// caller must see to current numbers first.
int t_belong_to_subtree(t_node *a, t_node *b) {
  if (!a || !b)
    return 0;
  if (!(b->number < a->number))
    return 0;
  t_node *after = t_next(b);
  return !after || a->number < after->number;
}

t_node *t_reparent(t_tree *tree, t_node *node, t_node *new_parent) {
  if (!tree || !node || !new_parent)
    return nullptr;
  if (new_parent == node->parent)
    return node;
  if (isStale(tree))
    t_enumerate(tree);
  bool lift = false;
  // Hanging a node below its own descendant would close a loop, so its children first move up to
  // its old parent. If P holds N, and N holds A and B, moving N under A leaves A and B under P and
  // N under A.
  if (t_belong_to_subtree(new_parent, node)) {
    // Only one child can take over as root, so a root with several is refused before anything has
    // changed.
    if (!node->parent && node->nchildren > 1)
      return nullptr;
    lift = true;
  }
  t_node *oldParent = node->parent;
  unlinkChild(node);
  if (lift && oldParent) {
    t_node *c = node->first_child;
    while (c) {
      // appendChild clears the child's next_sibling, so the next one is read first.
      t_node *next = c->next_sibling;
      appendChild(oldParent, c);
      c = next;
    }
    node->first_child = node->last_child = nullptr;
    node->nchildren = 0;
    relevel(tree, oldParent);
  } else if (lift) {
    // The root with its only child: that child becomes the root.
    t_node *child = node->first_child;
    node->first_child = node->last_child = nullptr;
    node->nchildren = 0;
    if (child) {
      child->parent = nullptr;
      child->next_sibling = child->prev_sibling = nullptr;
      tree->root = tree->root2 = child;
      relevel(tree, child);
    }
  }
  appendChild(new_parent, node);
  relevel(tree, node);
  tree->flags |= T_STALE;
  t_enumerate(tree);
  return node;
}

int t_destroy(t_tree *tree) {
  if (!tree)
    return 0;
  // The tree goes last, because freeing the nodes still uses its counters, root pointers and
  // release procedure.
  t_freenode(tree->root, tree->free_proc, tree);
  free(tree);
  return 0;
}

// Children go before their parent. When free_proc runs, node->data is still there but first_child
// points to freed memory, so the callback must not follow it.
void t_freenode(t_node *node, t_freeproc free_proc, t_tree *tree) {
  if (!node || !tree)
    return;
  t_node *c = node->first_child;
  while (c) {
    t_node *next = c->next_sibling;
    t_freenode(c, free_proc, tree);
    c = next;
  }
  if (free_proc)
    free_proc(node, tree);
  if (tree->root == node)
    tree->root = nullptr;
  if (tree->root2 == node)
    tree->root2 = nullptr;
  tree->nnodes--;
  if (tree->node_release)
    tree->node_release(node, tree->alloc_arg);
  else
    free(node);
}

int t_label(int order, t_node *node, int32_t *counter) {
  if (order != T_PREORDER || !node || !counter)
    return 0;
  node->number = (*counter)++;
  for (t_node *c = node->first_child; c; c = c->next_sibling)
    t_label(order, c, counter);
  return 0;
}

int t_enumerate(t_tree *tree) {
  if (!tree)
    return 0;
  int32_t counter = 0;
  t_label(orderOf(tree), tree->root, &counter);
  tree->flags &= ~static_cast<uint32_t>(T_STALE);
  return 0;
}

t_node *t_find(t_tree *tree, int number) {
  if (!tree)
    return nullptr;
  if (isStale(tree))
    t_enumerate(tree);
  return t_creep(orderOf(tree), tree->root, number);
}

// Relies on siblings having rising numbers. Going back from the last child, the first one not
// above the target heads the only subtree that can hold it: with children 1, 4 and 7 a search for
// 5 skips 7 and descends into 4. Stale numbers would lead it astray.
t_node *t_creep(int /*order*/, t_node *node, int number) {
  while (node) {
    if (node->number == number)
      return node;
    t_node *c = node->last_child;
    while (c && c->number > number)
      c = c->prev_sibling;
    if (c && c->number == number)
      return c;
    node = c;
  }
  return nullptr;
}

t_node *t_userfind(t_tree *tree, t_userproc pred, void *arg) {
  if (!tree || !pred || orderOf(tree) != T_PREORDER)
    return nullptr;
  if (isStale(tree))
    t_enumerate(tree);
  return tree->root ? userCreep(tree->root, pred, arg) : nullptr;
}

t_node *t_usercreep(int /*order*/, t_node *node, t_userproc pred, void *arg) {
  if (!node || !pred)
    return nullptr;
  return userCreep(node, pred, arg);
}

int t_delete_node_unnumbered(t_tree *tree, t_node *node) {
  if (!tree || !node)
    return 0;
  unlinkChild(node);
  // unlinkChild leaves the parent pointer in place; it is cleared here so that the free callback
  // sees a detached node.
  node->parent = nullptr;
  t_freenode(node, tree->free_proc, tree);
  tree->flags |= T_STALE;
  return 0;
}

int t_delete_node(t_tree *tree, t_node *node) {
  t_delete_node_unnumbered(tree, node);
  if (tree && node)
    t_enumerate(tree);
  return 0;
}

void t_tour(int order, t_node *node, t_tourproc proc, void *arg) {
  if (!node || !proc)
    return;
  proc(node, node->data, arg);
  t_node *c = node->first_child;
  while (c) {
    // The next sibling is read before the visit, so a visitor may relink the child it is given. It
    // must not free it, because the child's first_child is read after the call.
    t_node *next = c->next_sibling;
    t_tour(order, c, proc, arg);
    c = next;
  }
}

}  // extern "C"
