// Command line, usage and application resources of tarvel.
#include "cmdline.h"

#include <Xm/Xm.h>

#include <cstddef>
#include <cstring>
#include <strings.h>

extern "C" const char *XjtLibraryVersion(void);
extern "C" const char *BrevLibraryVersion(void);

static AppResources resources;
AppResources *appResources = &resources;

XrmOptionDescRec appOptions[] = {
    {(char *)"-project", (char *)"*projectFile", XrmoptionSepArg, nullptr},
    {(char *)"-install", (char *)"*installColormap", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"-no-install", (char *)"*installColormap", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-logo", (char *)"*showLogo", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"-no-logo", (char *)"*showLogo", XrmoptionNoArg, (XPointer) "False"},
    {(char *)"-win_style", (char *)"*windowsStyle", XrmoptionNoArg, (XPointer) "True"},
    {(char *)"-std_style", (char *)"*windowsStyle", XrmoptionNoArg, (XPointer) "False"},
    // The program writes the colormap itself; the option carries none.
    {(char *)"-colormap", (char *)"*colormapId", XrmoptionNoArg, (XPointer) "0"},
    {(char *)"-fn", (char *)"*fontList", XrmoptionSepArg, nullptr},
    {(char *)"-font", (char *)"*fontList", XrmoptionSepArg, nullptr},
    {(char *)"-text_font", (char *)"*XmText.fontList", XrmoptionSepArg, nullptr},
    {(char *)"-list_font", (char *)"*XmList.fontList", XrmoptionSepArg, nullptr},
    {(char *)"-log_font", (char *)"*tarvelLogWindow.fontList", XrmoptionSepArg, nullptr},
    {(char *)"-project_font", (char *)"*prjTree.fontList", XrmoptionSepArg, nullptr},
    {(char *)"-varn_server", (char *)"*varnServerPort", XrmoptionSepArg, nullptr},
    {(char *)"-editor_server", (char *)"*editorServerPort", XrmoptionSepArg, nullptr},
};
const Cardinal appOptionCount = XtNumber(appOptions);

#define RES(name, cls, rep, field, deftype, def)                                                                 \
    {(char *)name, (char *)cls, (char *)rep, sizeof(AppResources::field), offsetof(AppResources, field),          \
     (char *)deftype, (XtPointer)(def)}
XtResource appResourceTable[] = {
    RES("showLogo", "ShowLogo", XmRBoolean, showLogo, XmRImmediate, False),
    RES("installColormap", "InstallColormap", XmRBoolean, installColormap, XmRImmediate, False),
    RES("colormapId", XmCColormap, XmRColormap, colormapId, XmRImmediate, 0),
    RES("windowsStyle", "WindowsStyle", XmRBoolean, windowsStyle, XmRImmediate, False),
    RES("standardStyle", "StandardStyle", XmRBoolean, standardStyle, XmRImmediate, False),
    RES("useProgressBar", "UseProgressBar", XmRBoolean, useProgressBar, XmRImmediate, True),
    RES("progressBarDelay", "ProgressBarDelay", XmRInt, progressBarDelay, XmRImmediate, 100),
    RES("progressBarSliderSize", "ProgressBarSliderSize", XmRDimension, progressBarSliderSize, XmRImmediate, 10),
    RES("varnServerPort", "VarnServerPort", XmRInt, varnServerPort, XmRImmediate, 9090),
    RES("editorServerPort", "EditorServerPort", XmRInt, editorServerPort, XmRImmediate, 9095),
    RES("useToolBarNewStyle", "UseToolBarNewStyle", XmRBoolean, useToolBarNewStyle, XmRImmediate, False),
    RES("useBusyLamp", "UseBusyLamp", XmRBoolean, useBusyLamp, XmRImmediate, True),
    RES("busyLampDelay", "BusyLampDelay", XmRInt, busyLampDelay, XmRImmediate, 400),
    RES("busyLampOnColor", XmCBackground, XmRPixel, busyLampOnColor, XmRString, "yellow"),
    RES("busyLampOffColor", XmCBackground, XmRPixel, busyLampOffColor, XmRString, "gold3"),
    RES("logErrorColor", XmCForeground, XmRPixel, logErrorColor, XmRString, "brown"),
    RES("logWarningColor", XmCForeground, XmRPixel, logWarningColor, XmRString, "cyan4"),
};
#undef RES
const Cardinal appResourceCount = XtNumber(appResourceTable);

String appFallbackResources[] = {
    (char *)"*fontFoundry:\t\tadobe,b&h",
    (char *)"*fontFamily:\t\thelvetica,lucidatypewriter,lucida,times",
    (char *)"*fontWeight:\t\tmedium,bold",
    (char *)"*fontSlant:\t\tr,o,i,i",
    (char *)"*fontPixelSize:\t\t12",
    (char *)"*fontMinPixelSize:\t10",
    (char *)"*fontMaxPixelSize:\t24",
    (char *)"*blendModel:\t\tblend_state_source",
    (char *)"*tearOffModel:\t\ttear_off_enabled",
    (char *)"*enableEtchedInMenu:\tTrue",
    (char *)"*enableButtonTab:\tTrue",
    (char *)"*enableMenuInCascade:\tTrue",
    (char *)"*defaultButtonEmphasis:\tinternal_highlight",
    (char *)"*enableToggleColor:\tFalse",
    (char *)"*enableUnselectableDrag:\tFalse",
    (char *)"*enableDragIcon:\t\tTrue",
    (char *)"*autoDragModel:\t\tauto_drag_disabled",
    (char *)"*paneMaximum:\t\t10000",
    (char *)"*?*titleEncoding:\tSTRING",
    (char *)"*?*iconNameEncoding:\tSTRING",
    (char *)"*scaleHeight:\t\t18",
    (char *)"*highlightNonActive:\tTrue",
    (char *)"*XmSeparator.ShadowThickness:\t2",
    (char *)"*XmSeparatorGadget.ShadowThickness:\t2",
    (char *)"*XmForm.ShadowThickness:\t0",
    (char *)"*XmMenuShell.ShadowThickness:\t2",
    (char *)"*XmLabel.ShadowThickness:\t0",
    (char *)"*XmPushButton.ShadowThickness:\t1",
    (char *)"*XmDrawnButton.ShadowThickness:\t1",
    (char *)"*XmFrame.ShadowThickness:\t1",
    (char *)"*XmMainWindow.ShadowThickness:\t0",
    (char *)"*XmScrolledWindow.ShadowThickness:\t1",
    (char *)"*xjtToolBar.shadowThickness:\t1",
    (char *)"*xjtToolBar.shadowType:\tshadow_out",
    (char *)"*tarvelFrame.ShadowThickness:\t0",
    (char *)"*titleForeground:\tblack",
    (char *)"*shadowThickness:\t1",
    (char *)"*?*highlightThickness:\t1",
    (char *)".foreground:\t\tblack",
    (char *)"*?*foreground:\t\tblack",
    (char *)".background:\t\t#bebebe",
    (char *)"*?*background:\t\t#bebebe",
    (char *)"*?*highlightColor:\tblack",
    (char *)"*?*selectColor:\t\tlight Blue",
    (char *)"*?*XmTextField.background:\tmistyrose3",
    (char *)"*?*XmText.background:\tmistyrose3",
    (char *)"*xjtToolBarButton.width:\t38",
    (char *)"*xjtToolBarButton.height:\t38",
    (char *)"*?*xjtTipLabel.background:\t#ffffcc",
    (char *)"*?*xjtTipLabel.foreground:\t#000060",
    (char *)"*useProgressBar:\tTrue",
    (char *)"*?*ideProgressBar.foreground:\t#000060",
    (char *)"*ideProgressBar.width:\t100",
    (char *)"*ideProgressBar.height:\t15",
    (char *)"*useBusyLamp:\t\tTrue",
    (char *)"*busyLampOnColor:\tyellow",
    (char *)"*busyLampOffColor:\tgold3",
    (char *)"*logErrorColor:\t\tbrown",
    (char *)"*logWarningColor:\tcyan4",
    (char *)"*?*xjtMessageArea*background:\tpaleturquoise3",
    (char *)"*?*xjtMessageArea*ShadowThickness:\t1",
    (char *)"*?*xjtActionArea.background:\tgrey70",
    (char *)"*xjtActionArea.XmPushButton.background:\t#bebebe",
    (char *)"*XmPrjTree.activeBackground:\tlight blue",
    (char *)"*XmPrjTree.activeForeground:\tblack",
    (char *)"*?*XmPrjTree.foreground:\t#000060",
    nullptr,
};

String appWindowsStyleResources[] = {
    (char *)"*?*background:\t#bebebe",
    (char *)"*?*foreground:\t#000000",
    (char *)"*fontPixelSize:\t10",
    (char *)"*highlightNonActive:\tTrue",
    (char *)"*desktopView.highlightNonActive:\tFalse",
    (char *)"*?*XmText.background:\t#ffffff",
    (char *)"*?*XmTextField.background:\t#ffffff",
    (char *)"*?*xjtTextLabel.background:\t#ffffff",
    (char *)"*?*XmList.background:\t#ffffff",
    (char *)"*?*tarvelLogWindow.vFontPad:\t1",
    (char *)"*?*prjTree.foreground:\tcyan4",
    (char *)"*?*XmPrjTree.treeTrunkColor:\t#606040",
    (char *)"*?*XmPrjTree.activeBackground:\t#547098",
    (char *)"*?*XmPrjDesk.activeBackground:\t#547098",
    (char *)"*?*XmPrjTree.activeForeground:\t#ffffff",
    (char *)"*?*XmPrjDesk.activeForeground:\t#ffffff",
    (char *)"*?*XmPrjTree.inactiveBackground:\t#a69ea6",
    (char *)"*?*XmPrjDesk.inactiveBackground:\t#a69ea6",
    (char *)"*?*XmPrjTree.inactiveForeground:\t#ffffff",
    (char *)"*?*XmPrjDesk.inactiveForeground:\t#ffffff",
    (char *)"*?*XmPrjTree.foreground:\t#000000",
    (char *)"*?*XmPrjDesk.foreground:\t#000000",
    (char *)"*?*XmPrjTree.background:\t#ffffff",
    (char *)"*?*XmPrjDesk.background:\t#ffffff",
    (char *)"*?*xjtMessageArea*background:\t#bebebe",
    nullptr,
};

void AppPrintVersion(FILE *out)
{
    fprintf(out, "tarvel %s (libtarvel %s, libbrev %s), built %s\n", "0.1.0", XjtLibraryVersion(),
            BrevLibraryVersion(), __DATE__);
}

void AppPrintUsage(FILE *out)
{
    static const char *const lines[][2] = {
        {"-help", "to show this message"},
        {"-version", "to show the version number and build date"},
        {"-display <dpy>", "to specify the X server to use"},
        {"-project <file>", "project file to load"},
        {"-logo", "show logo on startup"},
        {"-no-logo", "dont't show logo on startup"},
        {"-install", "to install a private colormap"},
        {"-no-install", "to use the default colormap"},
        {"-fn <font>", "sets default font list"},
        {"-text_font <font>", "sets font for the edit text area"},
        {"-project_font <font>", "sets font for the project dependency tree"},
        {"-varn_server <port>", "sets udp port number for varn server"},
        {"-editor_server <port>", "sets tcp port number for editor server"},
        {"-win_style", "to set presentation like Win95"},
        {"-std_style", "to set default presentation"},
    };
    fputs("Usage: tarvel [ options ... ]", out);
    fprintf(out, "\n       %s:\n\n", "where options include");
    for (const auto &line : lines)
        fprintf(out, "       %-24s%s.\n", line[0], line[1]);
    fputs("\n\n", out);
}

int AppPreScan(int argc, char **argv, int *seen, FILE *out)
{
    static const struct {
        const char *text;
        int flag;
    } noted[] = {
        {"std_style", APP_SAW_STD_STYLE},
        {"varn_server", APP_SAW_VARN_SERVER},
        {"editor_server", APP_SAW_EDITOR_SERVER},
        {"no-logo", APP_SAW_NO_LOGO},
    };
    *seen = 0;
    for (int i = 0; i < argc; i++) {
        char *arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') {
            memmove(arg, arg + 1, strlen(arg));
        } else if (arg[0] == '-') {
            for (const auto &n : noted)
                if (strstr(arg, n.text)) {
                    *seen |= n.flag;
                    break;
                }
        }
        if (strcasecmp(arg, "-help") == 0) {
            AppPrintVersion(out);
            AppPrintUsage(out);
            return 0;
        }
        if (strcasecmp(arg, "-version") == 0) {
            AppPrintVersion(out);
            return 0;
        }
    }
    return -1;
}

int AppCheckUnknownOptions(int argc, char **argv, FILE *out)
{
    for (int i = 1; i < argc; i++)
        if (argv[i][0] == '-') {
            fprintf(out, "\n%s: Unrecognized option `%s'\n", argv[0], argv[i]);
            AppPrintUsage(out);
            return 1;
        }
    return 0;
}
