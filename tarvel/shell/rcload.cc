// Loading of the version-control plug-in: the table of back ends and the
// "Revision Control Options" tool built from their labelled actions.
#include <dlfcn.h>
#include <unistd.h>
#include <string>

#include "shell.h"
#include "toolkit/init.h"
#include "toolkit/stddialogs.h"
#include "vc_backend.h"

RCSModuleDescription *const *RcBackendTable;
IDECfgTool *appRcOptionsTool;

namespace {

const char *what = "^bRevision Control^b doesn't supported";

// One division of the back end's labelled actions, or none.
IDECfgDivision *newDivision(RCSModuleDescription *module, IDECfgTool *tool)
{
    int labelled = 0;
    for (long i = 0; i < module->action_count; i++)
        labelled += module->actions[i].label != nullptr;
    if (!labelled)
        return nullptr;
    auto *division = (IDECfgDivision *)XtCalloc(1, sizeof(IDECfgDivision));
    division->name = XtNewString(module->key);
    division->second = XtNewString(module->name);
    division->label = XtNewString(module->long_name);
    division->tool = tool;
    division->items = (IDECfgItem **)XtCalloc((Cardinal)labelled, sizeof(IDECfgItem *));
    for (long i = 0; i < module->action_count; i++) {
        const RCSAction &action = module->actions[i];
        if (!action.label)
            continue;
        auto *item = (IDECfgTextItem *)XtCalloc(1, sizeof(IDECfgTextItem));
        item->head.type = IDECfgEditBox;
        item->head.label = XtNewString(action.label);
        item->head.x = 0.0f;
        item->head.y = -0.01f;
        item->prefix = XtNewString(action.label);
        item->text = XtNewString(action.templ ? action.templ : "");
        item->saved = XtNewString("");
        item->rows = 1;
        item->kind = -50;
        item->sensitive = True;
        division->items[division->itemCount++] = &item->head;
    }
    return division;
}

} // namespace

// Loads the plug-in of the installation root once; the new "Revision
// Control Options" tool (free with IDECfgFreeTool), or NULL.
IDECfgTool *RcLoadBackends(void)
{
    if (RcBackendTable)
        return nullptr;
    // Only the installation root is searched: a plug-in found in the
    // working directory would run its code in the IDE.
    std::string path = appInstallRoot + "/vc_backends.so";
    if (access(path.c_str(), F_OK) != 0) {
        XjtShowPrintfDialog(xjtTopLevel, "Warning", XJT_STD_WARNING, "%s:\nCan't find shared library ^b`%s'^b.", what,
                            "$(TARVEL)/vc_backends.so");
        return nullptr;
    }
    void *handle = dlopen(path.c_str(), RTLD_NOW);
    if (!handle) {
        XjtShowPrintfDialog(xjtTopLevel, "Warning", XJT_STD_WARNING, "%s:\nCan't load shared library ^b`%s'^b:\n%s.",
                            what, path.c_str(), dlerror());
        return nullptr;
    }
    RcBackendTable = (RCSModuleDescription *const *)dlsym(handle, "VC_backends");
    if (!RcBackendTable) {
        XjtShowPrintfDialog(xjtTopLevel, "Warning", XJT_STD_WARNING,
                            "%s:\nCan't find symbol ^b`VC_backends'^b in shared library:\n%s.", what, dlerror());
        dlclose(handle);
        return nullptr;
    }
    auto *tool = (IDECfgTool *)XtCalloc(1, sizeof(IDECfgTool));
    tool->serial = -1;
    tool->owner = tool;
    tool->name = XtNewString("Revision Control Options");
    tool->optionsTool = 1;
    for (int i = 0; RcBackendTable[i]; i++) {
        RCSModuleDescription *module = RcBackendTable[i];
        IDECfgDivision *division = newDivision(module, tool);
        if (!division)
            continue;
        module->options_division = division;
        tool->divisions = (IDECfgDivision **)XtRealloc((char *)tool->divisions,
                                                       (Cardinal)sizeof(IDECfgDivision *) * (tool->divisionCount + 1));
        tool->divisions[tool->divisionCount++] = division;
    }
    if (!tool->divisionCount) {
        IDECfgFreeTool(tool);
        dlclose(handle);
        RcBackendTable = nullptr;
        return nullptr;
    }
    return tool;
}

// The plug-in stays loaded until the process ends.
void RcUnloadBackends(void) {}

void AppLoadRcOptions(void) { appRcOptionsTool = RcLoadBackends(); }
