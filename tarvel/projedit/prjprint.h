/* Printing nodes and files with the configured print command (option
 * -printer, "%f" standing for the file, quoted for the shell), and the
 * entry point of a node's properties.
 */
#ifndef TARVEL_PROJEDIT_PRJPRINT_H
#define TARVEL_PROJEDIT_PRJPRINT_H

#include "prjwin.h"

/* Prints the file of NODE (its current path): nothing for macros and nodes
   without text; an error when the file cannot be read. What the print
   command writes is shown in a warning titled "Print". 1 when the command
   was started or none is configured for a readable file, else 0. */
int PrjPrintNode(Widget w, NodeItem *node);
/* The same for a plain PATH, which must be a regular file. */
int PrjPrintFile(ProjectWindow *window, const char *path);

/* The properties of NODE shown for editing; PAGES the requested page bits
   (0: none). 1 when the user confirmed, 0 for a cancel and for nodes
   without properties (virtual folders, macros). The notebook is the
   procedure below (NULL: none yet, 0). */
int PrjNodePropertiesDialog(NodeItem *node, int pages);
typedef int (*PrjNodePropertiesProc)(NodeItem *node, int pages);
extern PrjNodePropertiesProc prjNodePropertiesProc;

#endif
