/* The project tree's side of the database's change replay, and the
 * deletion queue. Position paths are int arrays: the number of levels,
 * then the positions from the top. */
#ifndef TARVEL_PROJEDIT_PRJHOOKS_H
#define TARVEL_PROJEDIT_PRJHOOKS_H

#include "prjwin.h"

/* Puts the tree hooks below into the database's editor hooks. */
void PrjInstallModelHooks(void);
/* The node at PATH (positions as the nodes record them), NULL for none. */
NodeItem *PrjNodeAtPositionPath(ProjectWindow *window, const int *path);
/* New position i takes the child that stood at ORDER[i]; positions are
   renumbered unless the tree is sorted. */
void PrjTreeReorderChildren(ProjectWindow *window, const int *path, const int *order, int count);
/* Deletes the children at POSITIONS (as they stood before, ascending). */
void PrjTreeDeleteChildren(ProjectWindow *window, const int *path, const int *positions, int count, int quiet);
/* Refreshes path and label of the node at PATH from model object ID. */
void PrjTreeRenameNode(ProjectWindow *window, int id, const int *path);
/* Sets the node's path (PATH, malloc'd, taken over; NAME when NULL) and
   its label: the base name with BASENAME, else the name relative to its
   directory folder or the project, with the home directory as "~". */
void PrjNodeSetNameAndLabel(const char *name, char *path, NodeItem *node, Boolean baseName);
/* Queues NODE for deletion; its index in the queue (1 first), 0 when
   refused. A node of another parent flushes the queue first. */
int PrjQueueNodeDelete(NodeItem *node);
/* Hands the queued positions to the database, which calls the delete hook
   when it replays its changes. */
void PrjFlushDeleteQueue(ProjectWindow *window);
/* Forgets the queued nodes: none of them leaves the tree. */
void PrjDropDeleteQueue(ProjectWindow *window);

#endif
