/* Doubly linked list whose nodes carry their 0-based position. */
#ifndef TARVEL_BASE_LIST_H
#define TARVEL_BASE_LIST_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct l_node l_node;
typedef struct l_list l_list;

/* Called with the node (not its data) before the list frees the node. */
typedef void (*l_freeproc)(l_node *node);
/* l_userfind predicate: 0 means "this is the one". */
typedef int (*l_userproc)(void *data, void *user_data);
/* l_treefind step: moves *cursor itself; non-zero stops the walk. */
typedef int (*l_stepproc)(l_node **cursor, void *user_data);

/* Node of an l_list (XtCalloc / XtFree). Field order is part of the
   interface: callers walk head -> next and read data directly. */
struct l_node {
  int32_t position;  /* head 0, every node its predecessor's position + 1 */
  l_node *next;      /* NULL at the tail */
  l_node *prev;      /* NULL at the head */
  void *data;        /* the caller's element, never freed by the list */
};

/* The list record (XtCalloc / XtFree). */
struct l_list {
  int32_t count;
  l_freeproc free_proc; /* NULL = none */
  l_node *head;
  l_node *tail;
  void *user_data;      /* given to l_create, never interpreted */
};

/* New empty list; NULL when memory runs out. Free it with l_destroy. */
l_list *l_create(l_freeproc free_proc, void *user_data);
/* New tail node holding data; NULL for a NULL list or no memory. */
l_node *l_append(l_list *list, void *data);
/* New head node; positions renumbered. */
l_node *l_insert_head(l_list *list, void *data);
/* New node after node (NULL node: appends). */
l_node *l_insert(l_list *list, l_node *node, void *data);
/* New node before node (NULL node: appends). */
l_node *l_insert_before(l_list *list, l_node *node, void *data);
/* Links NODE, which the caller owns and the list never frees, after AFTER
   (NULL: at the head) and renumbers from it; returns node. Such nodes
   leave with l_unlink, before the list is destroyed or flushed. */
l_node *l_link_after(l_list *list, l_node *after, l_node *node);
/* Unlinks node without freeing it or calling the free callback, and
   renumbers the nodes after it; returns 0. */
int l_unlink(l_list *list, l_node *node);
/* Renumbers from node to the tail; returns 0. */
int l_label(l_node *node);
/* Node at a 0-based position; NULL when past the end. */
l_node *l_find(l_list *list, int position);
/* First node from the head for which pred(data, user_data) returns 0. */
l_node *l_userfind(l_list *list, l_userproc pred, void *user_data);
/* Runs step(&cursor, user_data) from the head while the cursor is not NULL
   and step returns 0; returns the cursor. */
l_node *l_treefind(l_list *list, l_stepproc step, void *user_data);
/* Frees every node (free callback first) and the list; returns 0. */
int l_destroy(l_list *list);
/* As l_destroy but keeps the (now empty) list; returns 0. */
int l_flush(l_list *list);
/* Unlinks, calls the free callback for and frees node; returns 0. */
int l_delete(l_list *list, l_node *node);
/* l_delete of the tail; returns 0. */
int l_pop(l_list *list);
/* Unlinks and frees node without the free callback; returns 0. */
int l_cut(l_list *list, l_node *node);
/* Reverses the order of the nodes and renumbers; returns 0. */
int l_reverse(l_list *list);
/* Moves `moved` to stand immediately before `anchor`; returns 0. */
int l_replace(l_list *list, l_node *anchor, l_node *moved);

#ifdef __cplusplus
}
#endif

#endif
