// The editor reports of a node's editor, kept on the node as the project
// window keeps them: for tests that open editors in the editor server
// themselves (MbufClientRequestEdit with the node as client data).
#pragma once

#include <X11/Intrinsic.h>

#include <cstdlib>

#include "prjnodes.h"
#include "protocol/editreq.h"

namespace prjtest {

// Keeps a node's editor state as the project's editor reports do.
inline void nodeReport(XtPointer client, long flag, int editor, char *data)
{
    auto *node = static_cast<NodeItem *>(client);
    int flags = PrjNodeGetEditorFlags(node);
    if (flag == EDIT_CHANGES)
        flags |= PRJ_EDITOR_MODIFIED;
    else if (flag == EDIT_SAVED)
        flags = (flags & ~PRJ_EDITOR_MODIFIED) | PRJ_EDITOR_SAVED;
    if (flag == EDIT_CLOSE && PrjNodeGetEditor(node) == editor) {
        PrjNodeSetEditor(node, 0);
        flags = 0;
    }
    PrjNodeSetEditorFlags(node, flags);
    free(data);
}

} // namespace prjtest
