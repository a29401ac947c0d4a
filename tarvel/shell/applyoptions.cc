// The options tool applied to the running program: projects home, server
// ports, editor choice, the main window's menu bar, tool bar and message
// area, tool tips, button-1 drag and the external debugger.
#include <Xm/PushB.h>
#include <Xm/Xm.h>
#include <X11/Xresource.h>

#include <cstring>
#include <string>
#include <strings.h>

#include "prjmanager.h"
#include "protocol/originator.h"
#include "shell.h"
#include "toolcnf.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"
#include "varn.h"

// Carries the stored option values over into the running program. AppApplyOptions goes through the
// General, Appearance and Helpers divisions of the options tool; one that the tool lacks is
// skipped and its settings stay as they are. The menu bar can come back in two ways, by the -mb
// option or by the "Show Menu Bar" button, and both run AppShowMenuBarAgain, so that the
// attachments, the button and the option flag stay in step.
Boolean appCrispMode;
std::string appExtDebugger;

namespace {

// Shows or hides a part above or below the frame, which takes its place.
void showBesideFrame(Widget part, bool on, String attachment, String widget)
{
    if (on)
        XtManageChild(part);
    else
        XtUnmanageChild(part);
    // Attachment and widget change together, so the frame is never left tied to a part that is
    // hidden.
    XtVaSetValues(appMainFrame, attachment, on ? XmATTACH_WIDGET : XmATTACH_FORM, widget, on ? part : nullptr,
                  nullptr);
}

Widget menuBar()
{
    Widget bar = nullptr;
    if (appMainWindow)
        XtVaGetValues(appMainWindow, XmNmenuBar, &bar, nullptr);
    return bar;
}

// The widget of the projects manager whose right side goes to the "Show
// Menu Bar" button: the group box when it is shown, else the label.
Widget besideButton(ProjectsManager *pm)
{
    return pm->groupBox && XtIsManaged(pm->groupBox) ? pm->groupBox : pm->label;
}

void showMenuBarAgain(Widget, XtPointer, XtPointer) { AppShowMenuBarAgain(); }

void hideMenuBar(Widget bar)
{
    ProjectsManager *pm = appProjectsManager;
    if (pm && pm->form) {
        // The button is made on the first hiding and kept; later calls only manage it again. It
        // copies the label's height to fit the same row.
        if (!pm->menuBarButton) {
            Dimension height = 0;
            XtVaGetValues(pm->label, XmNheight, &height, nullptr);
            XmString label = XmStringCreateLocalized((char *)"Show Menu Bar");
            pm->menuBarButton = XtVaCreateWidget("xjtSmallLabel", xmPushButtonWidgetClass, pm->form, XmNlabelString,
                                                 label, XmNtraversalOn, False, XmNtopAttachment, XmATTACH_FORM,
                                                 XmNrightAttachment, XmATTACH_FORM, XmNheight, height, nullptr);
            XmStringFree(label);
            XtAddCallback(pm->menuBarButton, XmNactivateCallback, showMenuBarAgain, nullptr);
        }
        XtManageChild(pm->menuBarButton);
        XtVaSetValues(besideButton(pm), XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, pm->menuBarButton,
                      nullptr);
    }
    XtUnmanageChild(bar);
}

// Button-1 drag: the Motif display object and, for widgets made later, the
// screen's resource database.
void setBtn1Transfer(Widget top, bool on)
{
    // The database entry serves as the record of the current state, so an unchanged option touches
    // neither the display object nor the database.
    if (on == (bool)AppBtn1TransferIsOn())
        return;
    XtVaSetValues(XmGetXmDisplay(XtDisplay(top)), XmNenableBtn1Transfer, on ? XmBUTTON2_TRANSFER : XmOFF, nullptr);
    XrmDatabase db = XtScreenDatabase(XtScreen(top));
    XrmPutStringResource(&db, "*enableBtn1Transfer", on ? "BUTTON2_TRANSFER" : "OFF");
}

} // namespace

Boolean AppBtn1TransferIsOn(void)
{
    if (!xjtTopLevel)
        return False;
    XrmDatabase db = XtScreenDatabase(XtScreen(xjtTopLevel));
    char *type = nullptr;
    XrmValue value;
    // A missing entry, a type other than String or a null address all read as off.
    if (!db || !XrmGetResource(db, "enableBtn1Transfer", "EnableBtn1Transfer", &type, &value) || !type ||
        strcmp(type, "String") || !value.addr)
        return False;
    return !strcasecmp((const char *)value.addr, "BUTTON2_TRANSFER");
}

void AppShowMenuBarAgain(void)
{
    ProjectsManager *pm = appProjectsManager;
    if (pm && pm->menuBarButton) {
        // Back to the form before the button goes, or the label or group box would stay attached
        // to a hidden widget.
        XtVaSetValues(besideButton(pm), XmNrightAttachment, XmATTACH_FORM, nullptr);
        XtUnmanageChild(pm->menuBarButton);
    }
    if (Widget bar = menuBar())
        XtManageChild(bar);
    // Stored so that the next AppApplyOptions does not hide the bar again after the button brought
    // it back.
    AppSetOptionFlag("-mb", True);
}

void AppApplyOptions(void)
{
    if (!AppOptionsDialogShown())
        AppStoreServerOptions();
    IDECfgTool *tool = appConfig ? appConfig->optionsTool : nullptr;
    if (!tool)
        return;
    if (IDECfgGetDivisionByName(tool, "General", nullptr)) {
        std::string home = AppOptionText("-home");
        if (!home.empty() && home != appProjectsHome) {
            // One trailing slash is dropped, "/work/prj/" becoming "/work/prj"; the size test
            // keeps a plain "/" whole.
            if (home.size() > 1 && home.back() == '/')
                home.pop_back();
            appProjectsHome = home;
        }
        // Out of range numbers leave the old port. Unchecked, 70000 would be cut to 4464 by the
        // cast.
        if (long port = AppOptionNumber("-espn"); port > 0 && port < 65536)
            BrevPort = (unsigned short)port;
        if (long port = AppOptionNumber("-vspn"); port > 0 && port < 65536)
            appVarnPort = (uint16_t)port;
        appCrispMode = AppOptionFlag("-crisp") > 0;
    }
    if (IDECfgDivision *appearance = IDECfgGetDivisionByName(tool, "Appearance", nullptr)) {
        // A larger number is written back to the tool as 9, so 12 becomes 9; smaller ones are not
        // touched.
        if (AppOptionNumber("-sp") > 9) {
            int most = 9;
            IDECfgSetDivisionValue(appearance, "-sp", &most);
            IDECfgUpdateDivisionSettings(appearance, IDECfgCommit);
        }
        if (Widget bar = menuBar()) {
            bool on = AppOptionFlag("-mb") > 0;
            // Acts only when the option and the bar's managed state differ.
            if (on && !XtIsManaged(bar))
                AppShowMenuBarAgain();
            else if (!on && XtIsManaged(bar))
                hideMenuBar(bar);
        }
        if (appToolBar)
            showBesideFrame(appToolBar, AppOptionFlag("-tb") > 0, XmNtopAttachment, XmNtopWidget);
        if (appMessageArea)
            showBesideFrame(appMessageArea, AppOptionFlag("-sb") > 0, XmNbottomAttachment, XmNbottomWidget);
        xjtEnableToolbarTips = AppOptionFlag("-tips") > 0;
        if (xjtTopLevel)
            setBtn1Transfer(xjtTopLevel, AppOptionFlag("-btn1_dnd") > 0);
    }
    if (IDECfgGetDivisionByName(tool, "Helpers", nullptr)) {
        std::string debugger = AppOptionText("-ext_debug");
        if (debugger != appExtDebugger)
            appExtDebugger = debugger;
    }
}
