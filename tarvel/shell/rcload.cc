// Start-up's part of revision control: the plug-in of the installation
// root is loaded and its options tool kept; the project windows get the
// front end's commands, and the back ends' options the tool options desk.
#include "shell.h"
#include "prjmanager.h"
#include "revctl.h"
#include "tooloptions.h"
#include "toolkit/init.h"
#include "toolkit/widgetutil.h"

void AppLoadRcOptions(void)
{
    appRcOptionsTool = RcLoadBackends(appInstallRoot.c_str());
    RcInstallProjectProcs();
    rcVersionToolIniPath = appIniPath;
    rcBusySelectionProc = AppSetBusySelection;
    rcToolOptionsProc = AppRcToolOptions;
}

IDECfgTool *appRcOptionsTool;
XjtDesk *appRcOptionsDesk;

// While the modal window runs, the tool it shows stays (a quit meanwhile
// frees it once the window's call has returned).
static bool rcOptionsShowing, rcOptionsFreeLater;

static void freeRcTool()
{
    if (appRcOptionsTool)
        IDECfgFreeTool(appRcOptionsTool);
    appRcOptionsTool = nullptr;
    rcOptionsFreeLater = false;
}

void AppShowRcOptions(Widget w)
{
    if (!appRcOptionsTool || rcOptionsShowing)
        return;
    rcOptionsShowing = true;
    AppShowToolOptions(xjtTopLevel, XjtGetShell(w), &appRcOptionsDesk, "Revision Control Options", appRcOptionsTool,
                       1);
    rcOptionsShowing = false;
    if (rcOptionsFreeLater)
        freeRcTool();
}

void AppFreeRcOptions(void)
{
    // The kept desk shows the items freed here.
    if (appRcOptionsDesk && XjtDeskIsValid(appRcOptionsDesk))
        CloseDesk(appRcOptionsDesk);
    appRcOptionsDesk = nullptr;
    if (rcOptionsShowing)
        rcOptionsFreeLater = true;
    else
        freeRcTool();
}
