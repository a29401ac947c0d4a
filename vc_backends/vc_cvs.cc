// CVS back end. Its actions and its macro hook are not built yet: the
// description is complete but the action table is empty, so the front end
// finds no action of it.
#include "vc_backend.h"

RCSModuleDescription cvsModule = {
    "CVS", "CVS (Concurrent Version System)", "cvs", nullptr, 0, 0x7d,
    &cvsTool, &cvsNewPrjTool, &cvsImportTool, "-newmsg\"Initial Revision\"", nullptr, nullptr, nullptr,
    "CVS;.cvs*;.#*", 6, nullptr, nullptr, nullptr, nullptr, nullptr};
