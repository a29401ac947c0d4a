// Perforce back end. Its actions are not built yet: the description is
// complete but the action table is empty, so the front end finds no action
// of it. The default server host is the local machine.
#include "vc_backend.h"

RCSModuleDescription p4Module = {
    "Perforce", "Perforce (Fast Software Configuration Management)", "p4", nullptr, 0, 0x29,
    &p4Tool, &p4NewPrjTool, &p4NewPrjTool, "-p4hostlocalhost -p4port1666", nullptr, nullptr, nullptr,
    nullptr, 2, nullptr, nullptr, nullptr, nullptr, nullptr};
