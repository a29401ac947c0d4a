/* Tags collections of a project window: the Collect Tags commands, the
   work procedures that start a collection, and the "Tags" page of the log
   that shows the runner's reports. */
#ifndef TARVEL_PROJEDIT_PRJTAGS_H
#define TARVEL_PROJEDIT_PRJTAGS_H

#include "prjwin.h"

/* Starts a tags collection of NODES in a work procedure: the whole project
   when COUNT is 1 and the node is the project's root node. The project's
   own tags command runs only when the user allowed it before. */
void PrjCollectTags(NodeItem **nodes, int count);
/* The same for a collection the user started: it may ask whether the
   project's own tags command may run. */
void PrjCollectTagsAsking(NodeItem **nodes, int count);
/* Copies the nodes' model ids and collects their tags in a work procedure. */
void PrjCollectTagsLater(ProjectWindow *window, NodeItem **nodes, int count, Boolean ask);
/* Work procedure: collects the tags of the one node (PrjCollectTags). */
Boolean PrjCollectNodeTagsWork(XtPointer node);
/* After a check-in or check-out of NODE: with the project option
   "-tags_on_ci_co" on and a project tags file, collects the node's tags. */
void PrjCollectTagsAfterRc(NodeItem *node);
/* Menu items "Collect Tags" (the target node, or the selected nodes) and
   "Collect All Tags". */
void PrjMenuCollectTags(Widget w, XtPointer window, XtPointer call);
void PrjCmdCollectAllTags(Widget w, XtPointer window, XtPointer call);
/* The tags services of the tools subsystem for the project database and
   the file types' "SearchSymbols" setting. */
void PrjInstallTagsHooks(void);

#endif
