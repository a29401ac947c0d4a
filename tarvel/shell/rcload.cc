// Start-up's part of revision control: the plug-in of the installation
// root is loaded and its options tool kept; the project windows get the
// front end's commands.
#include "shell.h"
#include "revctl.h"

void AppLoadRcOptions(void)
{
    appRcOptionsTool = RcLoadBackends(appInstallRoot.c_str());
    RcInstallProjectProcs();
}

IDECfgTool *appRcOptionsTool;
