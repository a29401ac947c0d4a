// Start-up's part of revision control: the plug-in of the installation
// root is loaded and its options tool kept; the project windows get the
// front end's commands, and the back ends' options the tool options desk.
#include "shell.h"
#include "prjmanager.h"
#include "revctl.h"
#include "tooloptions.h"

void AppLoadRcOptions(void)
{
    appRcOptionsTool = RcLoadBackends(appInstallRoot.c_str());
    RcInstallProjectProcs();
    rcVersionToolIniPath = appIniPath;
    rcBusySelectionProc = AppSetBusySelection;
    rcToolOptionsProc = AppRcToolOptions;
}

IDECfgTool *appRcOptionsTool;
