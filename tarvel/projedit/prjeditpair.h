/* The client data of a node editor ({window, model id of the node}), the
 * busy mark of an open request; shared by the editor link's sources. */
#ifndef TARVEL_PROJEDIT_PRJEDITPAIR_H
#define TARVEL_PROJEDIT_PRJEDITPAIR_H

#include "prjwin.h"

typedef struct PrjEditorPair {
    ProjectWindow *window;
    int modelId;
} PrjEditorPair;

PrjEditorPair *PrjNewEditorPair(ProjectWindow *window, int modelId);
/* Frees a pair once (NULL and unknown pairs are left alone). */
void PrjFreeEditorPair(PrjEditorPair *pair);
/* True for a pair not yet freed whose window is valid. */
Boolean PrjEditorPairValid(PrjEditorPair *pair);
/* Ends the busy cursor an open request put on the window's shell. */
void PrjEndEditorBusy(ProjectWindow *window);

#endif
