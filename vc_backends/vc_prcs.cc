// PRCS back end. Its actions are not built yet: the description is complete
// but the action table is empty, so the front end finds no action of it.
#include "vc_backend.h"

RCSModuleDescription prcsModule = {
    "PRCS", "PRCS (Project Revision Control System)", "prcs", nullptr, 0, 0x29,
    nullptr, nullptr, nullptr, "", nullptr, nullptr, nullptr,
    "*.prcs_aux", 6, nullptr, nullptr, nullptr, nullptr, nullptr};
