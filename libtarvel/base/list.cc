// Doubly linked list with dense 0-based positions.
#include "base/list.h"

#include <X11/Intrinsic.h>
#include <cassert>

namespace {

l_node *newNode(void *data) {
  // The zeroed links matter: linkBefore does not set next when it adds at the tail.
  auto *node = reinterpret_cast<l_node *>(XtCalloc(1, sizeof(l_node)));
  node->data = data;
  return node;
}

// Checks the position invariant in debug builds.
void checkPositions([[maybe_unused]] const l_list *list) {
#ifndef NDEBUG
  int32_t pos = 0;
  const l_node *prev = nullptr;
  for (const l_node *n = list->head; n; prev = n, n = n->next, ++pos) {
    assert(n->position == pos);
    assert(n->prev == prev);
  }
  assert(pos == list->count);
  assert(list->tail == prev);
#endif
}

// Links node before `before` (NULL: at the tail), without renumbering.
void linkBefore(l_list *list, l_node *node, l_node *before) {
  // The tail case expects node->next to be NULL already. newNode, unlink and l_link_after each see
  // to that.
  if (!before) {
    node->prev = list->tail;
    if (list->tail)
      list->tail->next = node;
    else
      list->head = node;
    list->tail = node;
  } else {
    node->next = before;
    node->prev = before->prev;
    if (before->prev)
      before->prev->next = node;
    else
      list->head = node;
    before->prev = node;
  }
  list->count++;
}

// Unlinks node without freeing it; returns the node that followed it.
l_node *unlink(l_list *list, l_node *node) {
  // Positions behind the gap are stale until the caller passes the returned node to l_label.
  l_node *next = node->next;
  if (node->prev)
    node->prev->next = next;
  else
    list->head = next;
  if (next)
    next->prev = node->prev;
  else
    list->tail = node->prev;
  // Clearing the links lets the node be linked in again, as l_replace does.
  node->next = node->prev = nullptr;
  list->count--;
  return next;
}

// New node before `before` (NULL: at the tail), renumbered from there.
l_node *insertBefore(l_list *list, l_node *before, void *data) {
  l_node *node = newNode(data);
  linkBefore(list, node, before);
  // The predecessor's position is still right, so numbering can start at the new node. Inserting
  // before position 2 of four nodes gives the new one 2, and the old 2 and 3 become 3 and 4.
  l_label(node);
  checkPositions(list);
  return node;
}

int removeNode(l_list *list, l_node *node, bool callback) {
  if (!list || !node || list->count == 0)
    return 0;
  // The callback sees a node already out of the list, with NULL links but its old position. The
  // nodes after it are renumbered only afterwards, so the callback must not free the one that
  // followed.
  l_node *next = unlink(list, node);
  if (callback && list->free_proc)
    list->free_proc(node);
  XtFree(reinterpret_cast<char *>(node));
  if (next)
    l_label(next);
  checkPositions(list);
  return 0;
}

void freeAll(l_list *list) {
  l_node *n = list->head;
  while (n) {
    // next is read before the callback and the free. Unlike in removeNode, the callback gets a
    // node whose next link is still set, and from the second node on its prev refers to a freed
    // one.
    l_node *next = n->next;
    if (list->free_proc)
      list->free_proc(n);
    XtFree(reinterpret_cast<char *>(n));
    n = next;
  }
  // Leaves a valid empty list, which l_flush needs because the list stays in use.
  list->head = list->tail = nullptr;
  list->count = 0;
}

}  // namespace

extern "C" {

l_list *l_create(l_freeproc free_proc, void *user_data) {
  auto *list = reinterpret_cast<l_list *>(XtCalloc(1, sizeof(l_list)));
  list->free_proc = free_proc;
  list->user_data = user_data;
  return list;
}

l_node *l_append(l_list *list, void *data) {
  if (!list)
    return nullptr;
  l_node *node = newNode(data);
  // Must come before linkBefore raises the count: with three nodes present the new one gets
  // position 3. No other node changes, so an append needs no walk.
  node->position = list->count;
  linkBefore(list, node, nullptr);
  return node;
}

l_node *l_insert_head(l_list *list, void *data) {
  // An empty list has a NULL head, which insertBefore takes as the tail, so the node becomes both
  // head and tail.
  return list ? insertBefore(list, list->head, data) : nullptr;
}

l_node *l_insert(l_list *list, l_node *node, void *data) {
  if (!list)
    return nullptr;
  return node ? insertBefore(list, node->next, data) : l_append(list, data);
}

l_node *l_insert_before(l_list *list, l_node *node, void *data) {
  if (!list)
    return nullptr;
  return node ? insertBefore(list, node, data) : l_append(list, data);
}

l_node *l_link_after(l_list *list, l_node *after, l_node *node) {
  if (!list || !node)
    return nullptr;
  // The caller's node may hold old links, and a leftover next would make the list run on past its
  // tail.
  node->next = node->prev = nullptr;
  if (after == list->tail && after) {  // appending needs no renumbering
    node->position = list->count;
    linkBefore(list, node, nullptr);
    return node;
  }
  // A NULL after puts the node before the head; in an empty list that is again the tail case.
  linkBefore(list, node, after ? after->next : list->head);
  l_label(node);
  checkPositions(list);
  return node;
}

int l_unlink(l_list *list, l_node *node) {
  if (!list || !node || list->count == 0)
    return 0;
  // The node keeps its old position and remains the caller's to free or link again.
  l_node *next = unlink(list, node);
  if (next)
    l_label(next);
  checkPositions(list);
  return 0;
}

int l_label(l_node *node) {
  // Trusts the position of the node before the starting one, so start at the first node that may
  // be wrong. A node without a predecessor gets 0.
  for (; node; node = node->next)
    node->position = node->prev ? node->prev->position + 1 : 0;
  return 0;
}

l_node *l_find(l_list *list, int position) {
  if (!list || position < 0)
    return nullptr;
  // Counts links from the head instead of reading the stored positions, so the cost grows with the
  // position.
  l_node *n = list->head;
  for (int i = 0; n && i < position; ++i)
    n = n->next;
  return n;
}

l_node *l_userfind(l_list *list, l_userproc pred, void *user_data) {
  if (!list || !pred)
    return nullptr;
  for (l_node *n = list->head; n; n = n->next)
    if (pred(n->data, user_data) == 0)
      return n;
  return nullptr;
}

l_node *l_treefind(l_list *list, l_stepproc step, void *user_data) {
  if (!list || !step)
    return nullptr;
  l_node *cursor = list->head;
  // The step may send the cursor to any node or to NULL. It must move it or return non-zero,
  // otherwise the walk does not end.
  while (cursor && step(&cursor, user_data) == 0) {
  }
  return cursor;
}

int l_destroy(l_list *list) {
  if (!list)
    return 0;
  freeAll(list);
  XtFree(reinterpret_cast<char *>(list));
  return 0;
}

int l_flush(l_list *list) {
  if (list)
    freeAll(list);
  return 0;
}

int l_delete(l_list *list, l_node *node) { return removeNode(list, node, true); }

int l_pop(l_list *list) {
  if (!list || !list->tail)
    return 0;
  return l_delete(list, list->tail);
}

int l_cut(l_list *list, l_node *node) { return removeNode(list, node, false); }

int l_reverse(l_list *list) {
  if (!list)
    return 0;
  l_node *n = list->head;
  while (n) {
    // Saved first because the swap overwrites next. Once head and tail are swapped too, the new
    // head has a NULL prev, so renumbering starts from 0.
    l_node *next = n->next;
    n->next = n->prev;
    n->prev = next;
    n = next;
  }
  l_node *head = list->head;
  list->head = list->tail;
  list->tail = head;
  l_label(list->head);
  checkPositions(list);
  return 0;
}

int l_replace(l_list *list, l_node *anchor, l_node *moved) {
  if (!list || !anchor || !moved || anchor == moved || anchor->prev == moved)
    return 0;
  // Renumber from whichever place comes first: the old place's successor
  // or the moved node at its new place.
  l_node *oldNext = moved->next;
  // In A B C D, moving D before B goes back, so numbering starts at D: A0 D1 B2 C3. Moving A
  // before D goes forward, so it starts at the old successor B: B0 C1 A2 D3.
  bool movingBack = anchor->position < moved->position;
  unlink(list, moved);
  linkBefore(list, moved, anchor);
  l_label(movingBack ? moved : oldNext);
  checkPositions(list);
  return 0;
}

}  // extern "C"
