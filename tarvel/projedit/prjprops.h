/* The node properties notebook: a node's file type and flags, its build,
 * run and debug actions, a physical folder's filters, its files on disk
 * and its revision-control state.
 */
#ifndef TARVEL_PROJEDIT_PRJPROPS_H
#define TARVEL_PROJEDIT_PRJPROPS_H

#include "prjwin.h"

#include <sys/stat.h>

#include <string>

/* Requested page bits of the notebook. */
enum {
    PRJ_PROPS_BUILD = 1,
    PRJ_PROPS_EXEC = 2,
    PRJ_PROPS_DEBUG = 4,
    PRJ_PROPS_DISK = 8,
    PRJ_PROPS_WORKING = 0x10,
    PRJ_PROPS_RC = 0x20
};

/* The notebook "Properties: %s" for NODE, opened on the page PAGES asks
   for; 1 when OK applied it, 0 for Cancel or a closed window (installed as
   prjNodePropertiesProc). */
int PrjNodePropertiesNotebook(NodeItem *node, int pages);

/* Applies a disk entry's new MODE, OWNER and GROUP to PATH, whose status
   ST was read with lstat: the mode only of what is no symbolic link (a
   link's own mode means nothing, and chmod would change its target), the
   ownership of the entry itself (lchown). Messages of failures are
   appended to *MESSAGES, one a line. */
void PrjApplyDiskEntry(const std::string &path, const struct stat &st, mode_t mode, uid_t owner, gid_t group,
                       std::string *messages);

#endif
