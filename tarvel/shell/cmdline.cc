// Command line, usage and application resources of tarvel.
#include "cmdline.h"

#include <Xm/Xm.h>

#include <cstddef>
#include <cstring>
#include <strings.h>

// Defines what tarvel accepts on its command line and which X resources it reads, and prints the
// version and usage texts. Options become resource settings through appOptions, and
// appResourceTable describes how such settings land in the fields of one AppResources record.
// AppPreScan works on the raw arguments: it shortens double dashes, notes certain options and
// answers -help and -version. AppCheckUnknownOptions reports what still looks like an option, so
// it has to run after the toolkit has taken the known ones out of argv.
extern "C" const char *XjtLibraryVersion(void);
// Declared by hand with C linkage. The linker compares names only, so a change of the return type
// or parameters in the library would not be noticed here.
extern "C" const char *BrevLibraryVersion(void);

// Static storage, so each field is zero until the resources are read into it.
static AppResources resources;
// The offsets in appResourceTable count from the start of an AppResources, so this pointer is the
// right base address for reading that table.
AppResources *appResources = &resources;

// Each row turns an option into a resource setting. XrmoptionSepArg takes the value from the next
// argument, so "-fn fixed" sets *fontList to "fixed"; XrmoptionNoArg uses the fixed text in the
// last column. Paired options write the same resource and the later one on the command line wins:
// "-logo -no-logo" leaves showLogo False. In the same way -std_style only sets windowsStyle to
// False and does not touch standardStyle.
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
// Taken from the array itself, so a new row needs no second change. XtNumber works only where the
// whole array is visible, not on a pointer.
const Cardinal appOptionCount = XtNumber(appOptions);

// Size and offset both come from the field's name, so they follow any change in AppResources. The
// representation type is written by hand and has to fit the field's C type, or Xt would store a
// value of the wrong width. The default is read according to its type: with XmRImmediate the
// number itself is the value, with XmRString it is text that Xt converts first.
#define RES(name, cls, rep, field, deftype, def)                                                                 \
    {(char *)name, (char *)cls, (char *)rep, sizeof(AppResources::field), offsetof(AppResources, field),          \
     (char *)deftype, (XtPointer)(def)}
// A default here counts only when neither the command line nor the resource database gives a
// value. The last four rows name their colours as text, so reading them needs a display on which
// the string can be converted to a Pixel. Several defaults, such as "yellow", "gold3", "brown" and
// "cyan4", also stand in the fallback resources, which are consulted first when they are in force;
// change both places together. The two port rows take any integer, since no range is checked at
// this point.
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
// Goes with the table wherever it is passed on, because the table has no closing null row, unlike
// the string lists below.
const Cardinal appResourceCount = XtNumber(appResourceTable);

// The resources in force when no application defaults file exists.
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
    (char *)"*enableDragIcon:\tTrue",
    (char *)"*autoDragModel:\t\tauto_drag_disabled",
    (char *)"*paneMaximum:\t\t10000",
    (char *)"*?*titleEncoding:\tSTRING",
    (char *)"*?*iconNameEncoding:\tSTRING",
    (char *)"*scaleHeight:\t\t18",
    (char *)"*highlightNonActive:\tTrue",
    (char *)"*XmLabel.translations:\t#override <Btn2Down>:",
    (char *)"*XmLabelGadget.translations:\t#override <Btn2Down>:",
    (char *)"*XmPushButton.translations:\t#override <Btn2Down>:",
    (char *)"*XmPushButtonGadget.translations:\t#override <Btn2Down>:",
    (char *)"*XmDrawnButton.translations:\t#override <Btn2Down>:",
    (char *)"*XmDrawnButtonGadget.translations:\t#override <Btn2Down>:",
    (char *)"*XmToggleButton.translations:\t#override <Btn2Down>:",
    (char *)"*XmToggleButtonGadget.translations:\t#override <Btn2Down>:",
    (char *)"*XmCascadeButton.translations:\t#override <Btn2Down>:",
    (char *)"*XmCascadeButtonGadget.translations:\t#override <Btn2Down>:",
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
    (char *)"*XmPrjTree.ShadowThickness:\t1",
    (char *)"*prjTreeScrolledWindow.ShadowThickness:\t0",
    (char *)"*prjDesktopScrolledWindow.ShadowThickness:\t0",
    (char *)"*tarvelScrolledList.ShadowThickness:\t0",
    (char *)"*xjtToolBar.shadowThickness:\t1",
    (char *)"*xjtToolBar.shadowType:\tshadow_out",
    (char *)"*tarvelFrame.ShadowThickness:\t0",
    (char *)"*listMarginWidth:\t2",
    (char *)"*?*XmMenuShell*marginWidth:\t5",
    (char *)"*?*XmMenuShell*marginHeight:\t3",
    (char *)"*XmMenuShell*XmToggleButton.visibleWhenOff:\tTrue",
    (char *)"*?*FontList:\t\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*=NORMAL,-%foundry(2)%-%family(3)%-%weight(2)%-%slant(3)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*=BOLD_ITALIC,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*=BOLD,-%foundry(2)%-%family(2)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*=FIXED,-%foundry(1)%-%family(1)%-%weight(1)%-%slant(2)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*=ITALIC",
    (char *)"*?*labelFontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=NORMAL,-%foundry(2)%-%family(3)%-%weight(2)%-%slant(3)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=BOLD_ITALIC,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=BOLD,-%foundry(2)%-%family(2)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=FIXED,-%foundry(1)%-%family(1)%-%weight(1)%-%slant(2)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=ITALIC",
    (char *)"*?*prjTree.fontList:\t-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize(+2)%-*-*-*-*-*-%registry%-*=NORMAL,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(2)%-normal-*-%pixelSize(+2)%-*-*-*-*-*-%registry%-*=BOLD_ITALIC",
    (char *)"*desktopView.highlightNonActive:\tFalse",
    (char *)"*titleForeground:\tblack",
    (char *)"*?*addFilesTable.titleFontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=NORMAL,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*=BOLD",
    (char *)"*?*desktopView.tabFontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*",
    (char *)"*?*desktopView.activeTabFontList:\t-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-%registry%-*",
    (char *)"*?*activeTabFontList:\t-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*",
    (char *)"*folderHighlightColor:\t#007f7f",
    (char *)"*?*fillOnArm:\t\tTrue",
    (char *)"*sliderMark:\t\tthumb_mark",
    (char *)"*shadowThickness:\t1",
    (char *)"*?*highlightThickness:\t1",
    (char *)".foreground:\t\tblack",
    (char *)"*?*foreground:\t\tblack",
    (char *)".background:\t\t#bebebe",
    (char *)"*?*background:\t\t#bebebe",
    (char *)"*?*highlightColor:\tblack",
    (char *)"*?*selectColor:\t\tlight Blue",
    (char *)"*defaultCharSet:\t",
    (char *)"*processList.showGrid:\tTrue",
    (char *)"*XmFileSelectionDesk.fsdTitle.shadowThickness:\t2",
    (char *)"*XmFileSelectionDesk.filterAppearance:\tappearance_under_dir_tree",
    (char *)"*XmFileSelectionDesk.selectionAppearance:\tappearance_under_file_desk",
    (char *)"*XmFileSelectionDesk.useDenyWriteIcon:\tFalse",
    (char *)"*XmFileSelectionDesk.repeatDelay:\t500",
    (char *)"*XmFileSelectionDesk*fsdFilterComboBox*textMarginHeight:\t2",
    (char *)"*XmFileSelectionDesk*fsdSelectionText*marginHeight:\t2",
    (char *)"*XmFileSelectionDesk*fsdFilterComboBox*background:\tmistyrose3",
    (char *)"*XmFileSelectionDesk.fsdSelectionText.background:\tmistyrose3",
    (char *)"*?*XmFileSelectionDesk.fsdActionArea.background:\tgrey70",
    (char *)"*?*XmFileSelectionDesk.fsdActionArea.XmPushButton.background:\t#bebebe",
    (char *)"*XmFileSelectionDesk*fsdDirTreeSW.shadowThickness:\t0",
    (char *)"*XmFileSelectionDesk*fsdFileDeskSW.shadowThickness:\t0",
    (char *)"*XmFileSelectionDesk*fsdDirTree*hPad:\t2",
    (char *)"*XmFileSelectionDesk*fsdDirTree*vPad:\t0",
    (char *)"*XmFileSelectionDesk*fsdDirTree*hIconPad:\t0",
    (char *)"*XmFileSelectionDesk*fsdFileList*vPad:\t0",
    // File names are text of the locale (UTF-8 names read as text): the
    // disk view and the Replace table draw them with font sets, the fixed
    // font having the characters the others lack.
    (char *)"*?*XmFileSelectionDesk*XmPrjDesk.fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize(-2)%-*-*-*-*-*-*-*;-misc-fixed-medium-r-normal-*-%pixelSize(-1)%-*-*-*-*-*-*-*:NORMAL",
    (char *)"*?*XmFileSelectionDesk*XmPrjTree.fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-medium-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:NORMAL,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-bold-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:BOLD",
    // Project and group names are such text too: the projects list and
    // the group box of the Projects Manager draw them with font sets of
    // one pattern, which takes the font of each of the locale's charsets.
    (char *)"*?*tarvelProjectList.fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*:NORMAL,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*:BOLD",
    (char *)"*?*projectGroups*fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*:",
    (char *)"*?*replaceList.fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-medium-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:NORMAL,-%foundry(1)%-%family(1)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-bold-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:BOLD",
    (char *)"*?*xjtSmallLabel*fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*",
    (char *)"*XmText.marginHeight:\t2",
    (char *)"*XmTextField.marginHeight:\t2",
    (char *)"*xjtTextField.marginHeight:\t2",
    (char *)"*?*xjtText.fontList:\t-%foundry(2)%-%family(2)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*",
    (char *)"*?*xjtTextField.fontList:\t-%foundry(2)%-%family(2)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*",
    (char *)"*?*xjtFixedText.fontList:\t-%foundry(2)%-%family(2)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*",
    (char *)"*?*xjtTextLabel.background:\tmistyrose3",
    (char *)"*?*XmTextField.background:\tmistyrose3",
    (char *)"*?*XmText.background:\tmistyrose3",
    (char *)"*XjtComboBox*listMarginWidth:\t2",
    // Font sets of the locale: compiler output in UTF-8 is shown as text.
    // The fixed font (as wide as the typewriter font a size below) has the
    // character sets the typewriter font lacks.
    (char *)"*?*tarvelLogWindow.fontList:\t-%foundry(2)%-%family(2)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-medium-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:NORMAL,-%foundry(2)%-%family(2)%-%weight(2)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-bold-r-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:BOLD,-%foundry(2)%-%family(3)%-%weight(2)%-%slant(3)%-normal-*-%pixelSize%-*-*-*-*-*-*-*;-misc-fixed-medium-o-normal-*-%pixelSize(+1)%-*-*-*-*-*-*-*:ITALIC",
    (char *)"*xjtToolBarButton.width:\t38",
    (char *)"*xjtToolBarButton.height:\t38",
    (char *)"*?*xjtTipLabel.fontList:\t-%foundry(1)%-%family(1)%-%weight(1)%-%slant(1)%-normal-*-%pixelSize%-*-*-*-*-*-%registry%-*",
    (char *)"*?*xjtTipLabel.highlightThickness:\t1",
    (char *)"*?*xjtTipLabel.background:\t#ffffcc",
    (char *)"*?*xjtTipLabel.foreground:\t#000060",
    (char *)"*XmScrolledWindow.spacing:\t1",
    (char *)"*?*toolLabel.fontList:\t-%foundry(1)%-%family(1)%-%weight(2)%-%slant(2)%-normal-*-18-*-*-*-*-*-%registry%-*",
    (char *)"*toolLabel.foreground:\t#547098",
    (char *)"*toolLabel.sensitive:\tFalse",
    (char *)"*toolLabel.topShadowColor:\t#d1eeee",
    (char *)"*toolLabel.bottomShadowColor:\t#547098",
    (char *)"*useProgressBar:\tTrue",
    (char *)"*?*ideProgressBar.foreground:\t#000060",
    (char *)"*ideProgressBar.width:\t100",
    (char *)"*ideProgressBar.height:\t15",
    (char *)"*ideLogBusyLamp.width:\t26",
    (char *)"*ideLogBusyLamp.height:\t7",
    (char *)"*useBusyLamp:\t\tTrue",
    (char *)"*busyLampOnColor:\tyellow",
    (char *)"*busyLampOffColor:\tgold3",
    (char *)"*logErrorColor:\t\tbrown",
    (char *)"*logWarningColor:\tcyan4",
    (char *)"*?*xjtMessageArea*background:\tpaleturquoise3",
    (char *)"*?*xjtMessageArea*ShadowThickness:\t1",
    (char *)"*?*xjtPanedWindow.background:\tgrey70",
    (char *)"*?*xjtActionArea.background:\tgrey70",
    (char *)"*xjtActionArea.XmPushButton.background:\t#bebebe",
    (char *)"*xjtActionArea.XmPushButton.marginHeight:\t4",
    (char *)"*xjtRadioBox*marginHeight:\t0",
    (char *)"*xjtCheckBox*marginHeight:\t0",
    (char *)"*?*xjtCheckBox.selectColor:\tred",
    (char *)"*?*xjtRadioBox.selectColor:\tblue",
    (char *)"*xjtRadioBox.indicatorType:\tone_of_many",
    (char *)"*prjTree.slamPolicy:\tslam_per_row",
    (char *)"*prjTree.treeTrunkDrawing:\tTrue",
    (char *)"*prjTree.vPad:\t\t0",
    (char *)"*XmPrjTree.marginHeight:\t3",
    (char *)"*XmPrjTree.hPad:\t2",
    (char *)"*XmPrjTree.vPad:\t0",
    (char *)"*XmPrjTree.vFontPad:\t0",
    (char *)"*?*XmPrjTree.hIconPad:\t0",
    (char *)"*XmPrjTree.canSlam:\tTrue",
    (char *)"*XmPrjTree.visibleLines:\t2",
    (char *)"*XmPrjTree.activeBackground:\tlight blue",
    (char *)"*XmPrjTree.activeForeground:\tblack",
    (char *)"*?*XmPrjTree.foreground:\t#000060",
    (char *)"*XmPrjTree.treeTrunkColor:\t#606040",
    (char *)"*?*XmPrjTree*XmRowColumn*foreground:\tblack",
    (char *)"*XmPrjDesk.hPad:\t12",
    (char *)"*XmPrjDesk.vPad:\t4",
    (char *)"*XmPrjDesk.vFontPad:\t0",
    (char *)"*XmPrjDesk.hIconPad:\t4",
    (char *)"*XmPrjDesk.marginWidth:\t5",
    (char *)"*?*XmPrjDesk.foreground:\t#000060",
    (char *)"*XmPrjDesk.activeBackground:\tlight blue",
    (char *)"*XmPrjDesk.activeForeground:\tblack",
    (char *)"*?*XmPrjDesk*XmRowColumn*foreground:\tblack",
    (char *)"*?*toggle*selectColor:\tred",
    (char *)"*?*rcsToggle*selectColor:\tred",
    (char *)"*?*specToggle*selectColor:\tred",
    (char *)"*XmText.translations:\t#override\n~Shift ~Meta ~Alt Ctrl<Key>x: cut-clipboard()\n~Shift ~Meta ~Alt Ctrl<Key>c: copy-clipboard()\n~Shift ~Meta ~Alt Ctrl<Key>v: paste-clipboard()\nCtrl<Btn4Down>: previous-page()\nCtrl<Btn5Down>: next-page()\nShift<Btn4Down>: process-up()\nShift<Btn5Down>: process-down()\n~Ctrl ~Shift<Btn4Down>: process-up() process-up() process-up() process-up() process-up() process-up()\n~Ctrl ~Shift<Btn5Down>: process-down() process-down() process-down() process-down() process-down() process-down()",
    (char *)"*XmTextField.translations:\t#override\n~Shift ~Meta ~Alt Ctrl<Key>x: cut-clipboard()\n~Shift ~Meta ~Alt Ctrl<Key>c: copy-clipboard()\n~Shift ~Meta ~Alt Ctrl<Key>v: paste-clipboard()",
    nullptr,
};

// Settings for the Windows look, in the same form as the fallback list and closed by a null
// pointer. A line with the same left side as a fallback line replaces it when this list is merged
// over that one: *fontPixelSize goes from 12 to 10, and the XmText background from mistyrose3 to
// white. Where the left sides differ, the "?" decides: "*?*XmPrjTree.activeBackground" names one
// more level than "*XmPrjTree.activeBackground" and so takes precedence in the lookup. Keep that
// prefix when adding a line that has to win over a fallback.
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

// Writes one line to the stream the caller picks. AppPreScan also uses it as the heading above the
// usage text.
void AppPrintVersion(FILE *out)
{
    // __DATE__ is the day this source was compiled, so the date moves only when this file is built
    // again, not when another part of the program is. The program's own version is the literal
    // passed first; the other two are asked from the libraries at run time.
    fprintf(out, "tarvel %s (libtarvel %s, libbrev %s), built %s\n", "0.1.0", XjtLibraryVersion(),
            BrevLibraryVersion(), __DATE__);
}

// The list is separate from appOptions and nothing ties the two together, so a new option has to
// be entered in both to be accepted and shown. Some rows have no counterpart there: -help and
// -version are answered by AppPreScan, and -display belongs to the X toolkit.
void AppPrintUsage(FILE *out)
{
    // Each pair is the option with its argument, then the description. The descriptions end
    // without a period because the print format adds one.
    static const char *const lines[][2] = {
        {"-help", "to show this message"},
        {"-version", "to show the version number and build date"},
        {"-display <dpy>", "to specify the X server to use"},
        {"-project <file>", "project file to load"},
        {"-logo", "show logo on startup"},
        {"-no-logo", "don't show logo on startup"},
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
    // Begins with a newline because the usage line above was written without one.
    fprintf(out, "\n       %s:\n\n", "where options include");
    // The option is padded to 24 characters after 7 blanks, so the descriptions line up. The
    // longest entry, "-editor_server <port>", has 21 characters and leaves 3 blanks; one of 24 or
    // more would run into its description.
    for (const auto &line : lines)
        fprintf(out, "       %-24s%s.\n", line[0], line[1]);
    fputs("\n\n", out);
}

// Looks at the arguments one by one and changes them in place, so argv has to be writable and seen
// must not be null. The result is 0 when help or version text was printed and there is nothing
// more to do, and -1 when the start can go on. After a result of 0, seen holds only the flags
// found up to that argument.
int AppPreScan(int argc, char **argv, int *seen, FILE *out)
{
    // The texts are kept without the leading dash because they are searched for inside the
    // argument. An option has to be listed here only if the caller needs to know that it was
    // typed, which the resource value alone cannot tell.
    static const struct {
        const char *text;
        // Flags of several arguments are joined with OR, so each one needs a bit of its own.
        int flag;
    } noted[] = {
        {"std_style", APP_SAW_STD_STYLE},
        {"varn_server", APP_SAW_VARN_SERVER},
        {"editor_server", APP_SAW_EDITOR_SERVER},
        {"no-logo", APP_SAW_NO_LOGO},
    };
    *seen = 0;
    // An option's value gets the same look as an option, since nothing here skips the argument
    // after one. In "-varn_server 7000" the first argument sets its flag, and "7000" passes
    // because it has no dash.
    for (int i = 0; i < argc; i++) {
        char *arg = argv[i];
        if (arg[0] == '-' && arg[1] == '-') {
            // Moves the text one place to the left and drops one dash. For "--help" the length is
            // 6, and the 6 bytes from the second dash on are "-help" with its closing null, so the
            // string stays terminated. Source and target overlap, which memmove allows and memcpy
            // does not. The tests for -help and -version below see the shortened text.
            memmove(arg, arg + 1, strlen(arg));
        } else if (arg[0] == '-') {
            // A match anywhere in the argument is enough. "-logo" does not set APP_SAW_NO_LOGO,
            // because the text searched for is the longer "no-logo".
            for (const auto &n : noted)
                if (strstr(arg, n.text)) {
                    *seen |= n.flag;
                    // Leaves only the search through the noted texts, so an argument sets one flag
                    // at most and still goes on to the tests below.
                    break;
                }
        }
        // The whole argument has to match, in upper or lower case: "-HELP" is answered, "-helpme"
        // is not. Of -help and -version the one that comes first on the command line decides, as
        // both return at once.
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
    // Kept apart from 0 so that the caller can tell "go on" from "answered"; 0 can then serve as a
    // successful exit status.
    return -1;
}

// Has no list of known options: any argument after the program name that starts with a dash counts
// as unknown, even "-logo" or a single "-". That is why the toolkit has to remove the options it
// understood first. Arguments without a dash are accepted silently.
int AppCheckUnknownOptions(int argc, char **argv, FILE *out)
{
    // Starts at 1 because argv[0] is the program name, which the message below prints.
    for (int i = 1; i < argc; i++)
        if (argv[i][0] == '-') {
            // Shows the argument as it now stands in argv, so after AppPreScan a typed "--foo" is
            // reported as "-foo".
            fprintf(out, "\n%s: Unrecognized option `%s'\n", argv[0], argv[i]);
            AppPrintUsage(out);
            // Stops at the first unknown option, so the usage text is printed once even when
            // several are wrong.
            return 1;
        }
    return 0;
}
