// SCCS back end. Its actions are not built yet: the description is complete
// but the action table is empty, so the front end finds no action of it.
#include "vc_backend.h"

RCSModuleDescription sccsModule = {
    "SCCS", "SCCS (Source Code Control System)", "sccs", nullptr, 0, 0x06,
    &sccsTool, nullptr, &rcsImportTool, "-newver1", nullptr, nullptr, nullptr,
    "SCCS", 7, nullptr, nullptr, nullptr, nullptr, nullptr};
