/* Drag and drop of nodes and file names in a project window: the tree and
 * the desk as drag sources, the tree, the desk and the drop labels as drop
 * sites, the feedback while a drag passes over them and the tree's
 * automatic scrolling.
 *
 * A dragged node never crosses X as a pointer: _PRJ_NODE carries a handle
 * of three 32-bit items (the source pane's window, the process's drag
 * token and the node's serial in its window), which a drop site resolves
 * to a live node of its own window or rejects.
 */
#ifndef TARVEL_PROJEDIT_PRJDND_H
#define TARVEL_PROJEDIT_PRJDND_H

#include "prjwin.h"

/* The drag operations of Motif and the tree's own "move into". */
enum { PRJ_DROP_MOVE = 1, PRJ_DROP_COPY = 2, PRJ_DROP_LINK = 4, PRJ_DROP_MOVE_INTO = 8 };

/* Makes W (the project tree or one of its clones, the first desk, a drop
   label) a drop site of the window with the drag-under feedback, and the
   tree or desk a drag source. */
void PrjRegisterDropSite(Widget w);

/* startDragCallback procedures of the tree and the desk (client data:
   the ProjectWindow). */
void PrjTreeStartDrag(Widget w, XtPointer closure, XtPointer call);
void PrjDeskStartDrag(Widget w, XtPointer closure, XtPointer call);

/* The handle of NODE dragged from the pane whose window is PANE: three
   items written into HANDLE. */
void PrjNodeHandle(NodeItem *node, Window pane, long handle[3]);
/* The node HANDLE (COUNT items) names, when it is a live node of WINDOW
   shown by the pane whose window is PANE (the window's tree or desk, as
   _PRJ_XID said); NULL for anything else. */
NodeItem *PrjResolveNodeHandle(ProjectWindow *window, Window pane, const long *handle, unsigned long count);

/* Drops NODES (COUNT of them, in drag order) on TARGET with OPERATION
   (PRJ_DROP_*): siblings reordered, nodes moved into or linked under the
   target, files and directories copied into a physical folder. Stops at
   the first refusal; True when the model changed. */
Boolean PrjDropNodeOnNode(int operation, NodeItem *target, NodeItem **nodes, int count);

/* Adds dropped files and directories (PATHS, COUNT) to TARGET with
   OPERATION; True when the model changed. The paths stay the caller's. */
Boolean PrjAddDroppedFiles(NodeItem *target, char **paths, int count, int operation);

/* Automatic scrolling of TREE while a drag is outside it. */
void PrjStartAutoScroll(Widget tree);
void PrjStopAutoScroll(void);
/* Whether the automatic scrolling runs (for the tests). */
Boolean PrjAutoScrolling(void);

#endif
