/* n-ary tree whose nodes carry their depth and a lazily kept pre-order
   number. Trees and nodes are allocated with calloc and freed with free. */
#ifndef TARVEL_BASE_TREE_H
#define TARVEL_BASE_TREE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct t_node t_node;
typedef struct t_tree t_tree;

/* Numbering orders (low 4 bits of t_tree.flags); only pre-order exists. */
#define T_PREORDER   1
#define T_ORDER_MASK 0x0f
/* t_tree.flags: the node numbers are stale. */
#define T_STALE      0x10

/* Called for every node before the tree frees it. */
typedef void (*t_freeproc)(t_node *node, t_tree *tree);
/* Search predicate: 0 means "this is the one". */
typedef int (*t_userproc)(void *data, void *arg);
/* t_tour visitor. */
typedef void (*t_tourproc)(t_node *node, void *data, void *arg);
/* Node allocator: a zeroed node (NULL when memory runs out), and its
   release. */
typedef t_node *(*t_allocproc)(void *arg);
typedef void (*t_releaseproc)(t_node *node, void *arg);

/* Field order is part of the interface: callers walk root -> first_child
   -> next_sibling and read data directly. */
struct t_node {
  int32_t number;        /* pre-order number, root 0; valid while not stale */
  int32_t level;         /* depth, root 0 */
  t_node *parent;        /* NULL for the root */
  uint32_t nchildren;
  t_node *first_child;
  t_node *last_child;
  t_node *next_sibling;
  t_node *prev_sibling;
  void *data;            /* the caller's element */
};

struct t_tree {
  uint32_t flags;        /* order | T_STALE */
  t_node *root;
  t_node *root2;         /* second root reference; only the item view uses it */
  uint32_t depth;        /* largest level + 1 ever linked or moved */
  t_freeproc free_proc;  /* NULL = none */
  uint32_t nnodes;       /* live nodes */
  void *user_data;
  t_allocproc node_alloc;      /* NULL: calloc and free */
  t_releaseproc node_release;
  void *alloc_arg;
};

/* New empty, stale tree; NULL when memory runs out. Free with t_destroy. */
t_tree *t_create(int order, t_freeproc free_proc, void *user_data);
/* Nodes linked from now on come from alloc(arg) and go back through
   release(node, arg); call it before the first node is linked. */
void t_set_allocator(t_tree *tree, t_allocproc alloc, t_releaseproc release, void *arg);
/* New last child of parent holding data (NULL parent: the new root). */
t_node *t_tlink(t_tree *tree, t_node *parent, void *data);
/* t_tlink under the first node found by t_userfind(tree, pred, arg). */
t_node *t_usertlink(t_tree *tree, t_userproc pred, void *arg, void *data);
/* The node that follows node's subtree in pre-order; NULL at the end. */
t_node *t_next(t_node *node);
/* True when a lies strictly inside b's subtree (by the current numbers). */
int t_belong_to_subtree(t_node *a, t_node *b);
/* Moves node with its subtree under new_parent; the node, or NULL. */
t_node *t_reparent(t_tree *tree, t_node *node, t_node *new_parent);
/* Frees every node (free callback for each) and the tree; returns 0. */
int t_destroy(t_tree *tree);
/* Frees node's subtree bottom-up, calling free_proc(node, tree) for each;
   does not unlink node from its parent. */
void t_freenode(t_node *node, t_freeproc free_proc, t_tree *tree);
/* Pre-order: gives node *counter, increments it, labels the children. */
int t_label(int order, t_node *node, int32_t *counter);
/* Renumbers the whole tree from 0 and clears T_STALE; returns 0. */
int t_enumerate(t_tree *tree);
/* Node with that pre-order number (renumbers first when stale). */
t_node *t_find(t_tree *tree, int number);
/* Number search below node. */
t_node *t_creep(int order, t_node *node, int number);
/* First node in pre-order for which pred(data, arg) returns 0. */
t_node *t_userfind(t_tree *tree, t_userproc pred, void *arg);
/* The same search below node. */
t_node *t_usercreep(int order, t_node *node, t_userproc pred, void *arg);
/* Unlinks node, frees its subtree and renumbers; returns 0. */
int t_delete_node(t_tree *tree, t_node *node);
/* The same, leaving the tree marked for numbering (T_STALE) instead of
   numbering it again: for many deletions in a row, numbered once after. */
int t_delete_node_unnumbered(t_tree *tree, t_node *node);
/* proc(node, data, arg) on node and its subtree in pre-order. */
void t_tour(int order, t_node *node, t_tourproc proc, void *arg);

#ifdef __cplusplus
}
#endif

#endif
