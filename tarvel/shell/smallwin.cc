// The small windows and indicators of the application shell: the splash
// window of the start-up, the welcome window, the message area's progress
// bar, the client control panel and the emptying of the per-user
// temporary directory.
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrolledW.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>
#include <X11/Xatom.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cmdline.h"
#include "itemviews/PrjTree.h"
#include "shell.h"
#include "shell_pictures.h"
#include "toolkit/desk.h"
#include "toolkit/dialogs.h"
#include "toolkit/help.h"
#include "toolkit/icons.h"
#include "toolkit/init.h"
#include "toolkit/menus.h"
#include "toolkit/stddialogs.h"
#include "toolkit/winreg.h"
#include "toolkit/winstate.h"

// ---------------------------------------------------------------- progress bar

namespace {

// Draws one frame of the moving slider and schedules the next. The value AppProgressMove returns
// travels as client data of the timer into the following call; the first frame, started by
// AppProgress, passes null and so begins with 0.
void AppProgressStep(XtPointer client, XtIntervalId *)
{
    AppResources *r = appResources;
    // An Xt timeout fires once, so its id is spent here. Clearing it keeps AppProgress from
    // removing a timer that no longer exists.
    r->progressTimer = 0;
    Widget bar = r->progressBar;
    // Returning here sets no new timer, so the animation stays stopped until AppProgress is called
    // with True again.
    if (!bar || !XtIsRealized(bar))
        return;
    Display *dpy = XtDisplay(bar);
    Window win = XtWindow(bar);
    Dimension width = 0, height = 0, shadow = 0;
    Pixel fg = 0, bg = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow, XmNforeground, &fg,
                  XmNbackground, &bg, nullptr);
    // The slider runs inside the shadow with one pixel to spare. With a shadow of 2, m is 3, and a
    // bar 20 pixels high gets a slider of 14; a bar of 6 pixels or less falls back to a height of
    // 1 instead of a negative size.
    int m = shadow + 1;
    // The GC is made at the first frame and kept in the resources for later ones, because it needs
    // the window of a realized bar.
    if (!r->progressGC)
        r->progressGC = XCreateGC(dpy, win, 0, nullptr);
    int slider = r->progressBarSliderSize;
    unsigned h = height > 2 * m ? (unsigned)(height - 2 * m) : 1;
    // The old slider is painted over in the background colour before AppProgressMove gets the
    // position to change; afterwards the place to erase would be lost.
    XSetForeground(dpy, r->progressGC, bg);
    XFillRectangle(dpy, win, r->progressGC, m + r->sliderPosition, m, (unsigned)slider, h);
    int next = AppProgressMove((int)(long)client, width, slider, m, &r->sliderPosition, &r->sliderDirection);
    XSetForeground(dpy, r->progressGC, fg);
    XFillRectangle(dpy, win, r->progressGC, m + r->sliderPosition, m, (unsigned)slider, h);
    r->progressTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(bar), (unsigned long)r->progressBarDelay,
                                       AppProgressStep, (XtPointer)(long)next);
}

} // namespace

// Starts or stops the slider. Starting again while it runs replaces the pending timer, so there is
// a single chain of AppProgressStep calls at a time.
void AppProgress(Boolean on)
{
    AppResources *r = appResources;
    if (!r->useProgressBar)
        return;
    // The timer is removed before the checks below, so it is cancelled even when the main window
    // is already being destroyed.
    if (r->progressTimer) {
        XtRemoveTimeOut(r->progressTimer);
        r->progressTimer = 0;
    }
    if (!xjtTopLevel || xjtTopLevel->core.being_destroyed || !r->progressBar)
        return;
    if (on) {
        // Just the direction is reset; the slider sets out from the stored position, which is 0
        // after an orderly stop.
        r->sliderDirection = APP_SLIDER_FORWARD;
        AppProgressStep(nullptr, nullptr);
    } else if (XtIsRealized(r->progressBar)) {
        r->sliderPosition = 0;
        // Width and height 0 clear the whole window, and the last argument asks for an Expose
        // event so that the widget can repaint its own shadow.
        XClearArea(XtDisplay(r->progressBar), XtWindow(r->progressBar), 0, 0, 0, 0, True);
    }
}

// ---------------------------------------------------------------- splash

namespace {

// These variables describe the one splash window. Shell and button are null whenever no splash is
// up, which is what the callbacks and AppCloseSplash test.
Widget splashShell;
Widget splashButton;
XtIntervalId splashTimer;
// The button's original translations, saved by AppShowSplash and given back by splashReady.
XtTranslations splashTranslations;

// Expose callback that copies the picture into the middle of the button. Nothing retains the
// drawing, so it is repeated at each exposure. A picture 200 pixels wide in a button of 208 starts
// at x = 4.
void redrawPicture(Widget w, XtPointer icon, XtPointer)
{
    auto *pic = (XjtIcon *)icon;
    if (!XtIsRealized(w) || !pic->pixmap)
        return;
    Dimension shadow = 0, width = 0, height = 0;
    XtVaGetValues(w, XmNshadowThickness, &shadow, XmNwidth, &width, XmNheight, &height, nullptr);
    GC gc = XCreateGC(XtDisplay(w), XtWindow(w), 0, nullptr);
    XCopyArea(XtDisplay(w), pic->pixmap, XtWindow(w), gc, 0, 0, pic->attributes.width, pic->attributes.height,
              (width - (int)pic->attributes.width) / 2, (height - (int)pic->attributes.height) / 2);
    XFreeGC(XtDisplay(w), gc);
}

// Runs once, a second after the splash was set up, and turns the waiting button into a working OK
// button: new label, saved translations, keyboard focus and normal cursor.
void splashReady(XtPointer, XtIntervalId *)
{
    splashTimer = 0;
    if (!splashButton)
        return;
    XmString label = XmStringCreateLocalized((char *)"OK");
    XtVaSetValues(splashButton, XmNlabelString, label, XmNtraversalOn, True, nullptr);
    XmStringFree(label);
    XtOverrideTranslations(splashButton, splashTranslations);
    // The focus can be moved here only because XmNtraversalOn was set to True above; AppShowSplash
    // creates the button with it off.
    XmProcessTraversal(splashButton, XmTRAVERSE_CURRENT);
    if (XtIsRealized(splashShell))
        XUndefineCursor(XtDisplay(splashShell), XtWindow(splashShell));
}

void splashPressed(Widget, XtPointer, XtPointer) { AppCloseSplash(); }

// Keeps the splash on top while it is covered, until a message dialog is up.
void splashCovered(Widget w, XtPointer, XEvent *event, Boolean *)
{
    if (event->type != VisibilityNotify || event->xvisibility.state == VisibilityUnobscured)
        return;
    // Raising the splash further would hide the dialog the user has to answer, so the handler
    // takes itself off for good.
    if (xjtConditWidget) {
        XtRemoveEventHandler(w, VisibilityChangeMask, False, splashCovered, nullptr);
        return;
    }
    XRaiseWindow(XtDisplay(w), XtWindow(w));
}

// Centres the picture and the button once the form is mapped, then shows
// the splash in the middle of the screen.
void splashMapped(Widget form, XtPointer, XEvent *event, Boolean *)
{
    // StructureNotifyMask also delivers resize, move and unmap events, which must not trigger the
    // placement.
    if (event->type != MapNotify)
        return;
    // The placement is done once. The handler goes first, so the geometry changes made below
    // cannot bring it back.
    XtRemoveEventHandler(form, StructureNotifyMask, False, splashMapped, nullptr);
    Dimension formWidth = 0;
    XtVaGetValues(form, XmNwidth, &formWidth, nullptr);
    WidgetList children;
    Cardinal count = 0;
    XtVaGetValues(form, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; i++) {
        // The button is recognised by its pointer and the picture by its class. The banner is
        // passed over because it is attached to both sides of the form and needs no offset.
        if (children[i] != splashButton && !XmIsDrawnButton(children[i]))
            continue;
        Dimension w = 0;
        XtVaGetValues(children[i], XmNwidth, &w, nullptr);
        // A child 100 pixels wide in a form of 400 gets a left offset of 150. This has to wait for
        // the mapped form, whose final width is not known at creation.
        XtVaSetValues(children[i], XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, (formWidth - w) / 2, nullptr);
    }
    Screen *screen = XtScreen(splashShell);
    Dimension w = 0, h = 0;
    XtVaGetValues(splashShell, XmNwidth, &w, XmNheight, &h, nullptr);
    // On a screen 1024 pixels high a splash of 324 lands at y = 300, which is 50 above the exact
    // middle.
    XtVaSetValues(splashShell, XmNx, (WidthOfScreen(screen) - w) / 2, XmNy, (HeightOfScreen(screen) - h) / 2 - 50,
                  nullptr);
    // The shell was created with XmNmappedWhenManaged off, so it becomes visible here, after it
    // has its place, and does not jump across the screen.
    XtMapWidget(splashShell);
    if (appResources->installColormap && appResources->colormapId)
        XInstallColormap(XtDisplay(splashShell), appResources->colormapId);
    if (appBusyCursor)
        XDefineCursor(XtDisplay(splashShell), XtWindow(splashShell), appBusyCursor);
    // Lets the main window appear again now that the splash is up. AppShowSplash switched this off
    // on the shell it was given.
    XtVaSetValues(xjtTopLevel, XmNmappedWhenManaged, True, nullptr);
}

} // namespace

// Shows the splash window over the starting program. It does not hold the
// start-up: the start-up closes it when the main window is up, the button
// (pressable after a second) closes it earlier.
void AppShowSplash(Widget top)
{
    // Without a picture the function leaves before touching the main window, so the start-up goes
    // on with no splash.
    XjtIcon *picture = XjtIconCreateFromData(top, (char **)splashPicture);
    if (!picture)
        return;
    XtVaSetValues(top, XmNmappedWhenManaged, False, nullptr);
    Visual *visual = nullptr;
    Colormap colormap = 0;
    int depth = 0;
    // The splash is a separate application shell and takes nothing from top by itself. Visual,
    // colormap and depth are handed over together because X rejects a window whose three values do
    // not fit each other.
    XtVaGetValues(top, XmNvisual, &visual, XmNcolormap, &colormap, XmNdepth, &depth, nullptr);
    splashShell = XtVaAppCreateShell("xjtLogo", "XjtLogo", applicationShellWidgetClass, XtDisplay(top),
                                     XmNmappedWhenManaged, False, XmNmwmDecorations, 0, XmNmwmFunctions, 0,
                                     XmNvisual, visual, XmNcolormap, colormap,
                                     XmNdepth, depth, nullptr);
    Widget form = XtVaCreateWidget("splashForm", xmFormWidgetClass, splashShell, XmNshadowType, XmSHADOW_OUT,
                                   XmNshadowThickness, 2, XmNhorizontalSpacing, 25, nullptr);
    // The button is 8 pixels larger than the picture each way, leaving 4 on every side, of which
    // the shadow takes 2.
    Widget pictureButton = XtVaCreateManagedWidget(
        "splashPicture", xmDrawnButtonWidgetClass, form, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 20,
        XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 50, XmNrightAttachment, XmATTACH_NONE, XmNshadowType,
        XmSHADOW_IN, XmNshadowThickness, 2, XmNtraversalOn, False, XmNwidth, picture->attributes.width + 8,
        XmNheight, picture->attributes.height + 8, XmNpushButtonEnabled, False, nullptr);
    XtUninstallTranslations(pictureButton);
    XtAddCallback(pictureButton, XmNexposeCallback, redrawPicture, picture);
    Widget banner = XjtCreateCompoundLabels(
        form, "^bTarvel^b\nIntegrated development environment for make projects\non Linux/X11 workstations");
    XtVaSetValues(banner, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, pictureButton, XmNtopOffset, 10,
                  XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(banner);
    XmString label = XmStringCreateLocalized((char *)" Loading...");
    // XmNrecomputeSize is off so that the button keeps its width when splashReady shortens the
    // label to OK; otherwise the offset worked out in splashMapped would no longer centre it.
    splashButton = XtVaCreateManagedWidget("splashButton", xmPushButtonWidgetClass, form, XmNlabelString, label,
                                           XmNshowAsDefault, 1, XmNrecomputeSize, False, XmNtopAttachment,
                                           XmATTACH_WIDGET, XmNtopWidget, banner, XmNtopOffset, 10,
                                           XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 10,
                                           XmNleftAttachment, XmATTACH_FORM, XmNtraversalOn, False, nullptr);
    XmStringFree(label);
    // The translations must be read before the next line replaces them, as splashReady has no
    // other source for them.
    XtVaGetValues(splashButton, XmNtranslations, &splashTranslations, nullptr);
    XtVaSetValues(splashButton, XmNtranslations, XtParseTranslationTable(""), nullptr);
    XtAddCallback(splashButton, XmNactivateCallback, splashPressed, nullptr);
    // Both handlers must be in place before XtRealizeWidget, which maps the managed form inside
    // its still unmapped shell and so causes the MapNotify that splashMapped waits for.
    XtAddEventHandler(form, StructureNotifyMask, False, splashMapped, nullptr);
    XtAddEventHandler(splashShell, VisibilityChangeMask, False, splashCovered, nullptr);
    XtManageChild(form);
    XtRealizeWidget(splashShell);
    splashTimer = XtAppAddTimeOut(XtWidgetToApplicationContext(top), 1000, splashReady, nullptr);
}

// Can be reached both from the button and from the start-up. Whichever comes second finds
// splashShell null and does nothing.
void AppCloseSplash(void)
{
    if (!splashShell)
        return;
    // A timer left pending would call splashReady after the splash is gone.
    if (splashTimer)
        XtRemoveTimeOut(splashTimer);
    splashTimer = 0;
    Widget shell = splashShell;
    // The globals are cleared before the widgets go, so that anything running during the teardown
    // already sees that there is no splash.
    splashShell = splashButton = nullptr;
    XtUnmapWidget(shell);
    // This may run inside the button's own callback. Xt puts off the actual destruction until the
    // event has been dispatched, so the button outlives its callback.
    XtDestroyWidget(shell);
    if (xjtTopLevel && XtWindow(xjtTopLevel)) {
        XRaiseWindow(XtDisplay(xjtTopLevel), XtWindow(xjtTopLevel));
        XSync(XtDisplay(xjtTopLevel), False);
    }
}

// ---------------------------------------------------------------- welcome

namespace {

void welcomeToggled(Widget, XtPointer, XtPointer call)
{
    // The toggle reads "Don't show next time", hence the inversion: set stores 0, and
    // AppShowWelcome then returns at once.
    appWelcomeFlag = !((XmToggleButtonCallbackStruct *)call)->set;
}

// The open Welcome window. The pointer is tested with XjtDeskIsValid before use, since the window
// can also go away without passing through welcomeButton.
XjtDesk *welcomeDesk;

// The help viewer fetches a page from the window that asked for it after
// that window's request: the Welcome window closes at once, so its pages
// are asked for by an unmapped window that stays.
Widget helpCourier()
{
    static Widget courier;
    if (!courier && xjtTopLevel) {
        // The shell is 1 by 1 because Xt refuses to realize a widget of zero size. It is created
        // at the first request and reused afterwards.
        courier = XtVaCreatePopupShell("helpCourier", overrideShellWidgetClass, xjtTopLevel, XmNwidth, 1,
                                       XmNheight, 1, XmNmappedWhenManaged, False, nullptr);
        XtRealizeWidget(courier);
    }
    return courier;
}

// Serves all the buttons of the Welcome window. With a page it shows the help first and then
// closes the window; with null, the Close button, it just closes.
void welcomeButton(Widget w, XtPointer page, XtPointer)
{
    // A second press while the first one's error box is up does nothing.
    static bool showing;
    if (showing)
        return;
    if (page) {
        showing = true;
        Widget from = helpCourier() ? helpCourier() : w;
        XjtSetHelpData(from, nullptr, (const char *)page, nullptr);
        XjtShowHelp(from);
        showing = false;
    }
    // The window is checked again here because it may have been closed while the help call was
    // running.
    if (XjtDeskIsValid(welcomeDesk))
        CloseDesk(welcomeDesk);
    welcomeDesk = nullptr;
}

} // namespace

void AppShowWelcome(Widget parent)
{
    // A second call while the window is open leaves the existing one alone.
    if (!appWelcomeFlag || XjtDeskIsValid(welcomeDesk))
        return;
    XjtDesk *desk = nullptr;
    CreateDesk(nullptr, 12, 5, "Tarvel: Welcome", &desk); // a window of its own, modeless
    if (!desk)
        return;
    welcomeDesk = desk;
    Widget work = desk->work;
    XjtIcon *picture = XjtIconCreateFromData(parent, (char **)welcomePicture);
    // If the picture could not be made, the label gets no pixmap and the rest of the window is
    // still built.
    Widget pic = XtVaCreateManagedWidget("welcomePicture", xmLabelWidgetClass, work, XmNlabelType, XmPIXMAP,
                                         XmNlabelPixmap, picture ? picture->pixmap : XmUNSPECIFIED_PIXMAP,
                                         XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 20, XmNtopAttachment,
                                         XmATTACH_FORM, XmNtopOffset, 20, XmNtraversalOn, False,
                                         XmNshadowThickness, 0, nullptr);
    Widget form = XtVaCreateManagedWidget("welcomeForm", xmFormWidgetClass, work, XmNmarginWidth, 20,
                                          XmNmarginHeight, 20, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget,
                                          pic, XmNtopAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                                          XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget text = XjtCreateCompoundLabels(form, "The ^btutorials^b, ^bconcepts^b and ^bfeatures^b are good places "
                                                "to start\nlearning about the IDE. They are always reachable\n"
                                                "through the built-in help.");
    XtVaSetValues(text, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtManageChild(text);
    Widget toggle = XtVaCreateManagedWidget("Don't show next time", xmToggleButtonWidgetClass, form,
                                            XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, text, XmNtopOffset, 8,
                                            XmNleftAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(toggle, XmNvalueChangedCallback, welcomeToggled, nullptr);
    // The labels form one literal separated by null characters, so the count of 4 must be kept in
    // step with it, as must the order of helpPages below.
    Widget dialog = OpenDeskExt(desk, "View tutorials\0View concepts\0View features\0Close", 4);
    static const char *const helpPages[] = {"tutorials", "concepts", "Features", nullptr};
    for (int i = 0; i < desk->buttonCount && i < 4; i++) {
        // The callbacks the buttons came with are dropped, so that welcomeButton alone decides
        // when the window closes.
        XtRemoveAllCallbacks(desk->buttons[i], XmNactivateCallback);
        XtAddCallback(desk->buttons[i], XmNactivateCallback, welcomeButton, (XtPointer)helpPages[i]);
    }
    if (desk->buttonCount)
        XmProcessTraversal(desk->buttons[0], XmTRAVERSE_CURRENT);
    // The size and place belong to the enclosing shell, so the parents are climbed until one is
    // found.
    Widget shell = dialog;
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    if (shell) {
        Dimension w = 0, h = 0;
        XtVaGetValues(shell, XmNwidth, &w, XmNheight, &h, nullptr);
        Screen *screen = XtScreen(shell);
        Position x = (Position)((WidthOfScreen(screen) - w) / 2), y = (Position)((HeightOfScreen(screen) - h) / 2 - 50);
        // Equal minimum and maximum sizes keep the window from being resized. On a 1280 by 1024
        // screen a window of 500 by 300 is placed at x = 390, y = 312.
        XtVaSetValues(shell, XmNminWidth, w, XmNmaxWidth, w, XmNminHeight, h, XmNmaxHeight, h, XmNx, x, XmNy, y,
                      nullptr);
        if (XtIsRealized(shell))
            XMoveWindow(XtDisplay(shell), XtWindow(shell), x, y);
    }
}

// ---------------------------------------------------------------- about and help

namespace {

// Shows one page of the default help document.
void showHelpPage(Widget w, const char *page)
{
    XjtSetHelpData(w, nullptr, page, nullptr);
    XjtShowHelp(w);
}

// Finds the nearest ancestor that the window manager looks after, or the main window if there is
// none. A menu's own shell does not qualify, so a dialog asked for from a menu item is not tied to
// the menu.
Widget wmShellOf(Widget w)
{
    while (w && !XtIsWMShell(w))
        w = XtParent(w);
    return w ? w : xjtTopLevel;
}

} // namespace

void about_tarvel(Widget w, XtPointer, XtPointer)
{
    static XjtIcon *picture;
    if (!picture)
        picture = XjtIconCreateFromData(w, (char **)welcomePicture);
    // xjtConditIcon is shared by the whole toolkit. The old value is put back after the call so
    // that later dialogs do not inherit the About picture.
    XjtIcon *saved = xjtConditIcon;
    xjtConditIcon = picture;
    // The date and time are those at which this source file was compiled; a build that leaves it
    // untouched keeps the old ones.
    XjtShowPrintfDialog(wmShellOf(w), "About", XJT_STD_INFORMATION,
                        "^l%s\n\nTarvel: an integrated development environment\nfor make projects on Linux/X11 "
                        "workstations.\n\nCompiled %s %s",
                        appReadyText, __DATE__, __TIME__);
    xjtConditIcon = saved;
}

void view_tutorials(Widget w, XtPointer, XtPointer) { showHelpPage(w, "tutorials"); }
void help_on_window(Widget w, XtPointer, XtPointer) { showHelpPage(w, "ProjectsManager"); }
void features(Widget w, XtPointer, XtPointer) { showHelpPage(w, "Features"); }
void help_on_index(Widget w, XtPointer, XtPointer) { showHelpPage(w, "UserGuide"); }
void help_on_welcome(Widget w, XtPointer, XtPointer) { showHelpPage(w, "Intro"); }
void help_on_license(Widget w, XtPointer, XtPointer) { showHelpPage(w, "License"); }
void help_on_version(Widget w, XtPointer, XtPointer) { showHelpPage(w, "tarvel.html"); }

// ---------------------------------------------------------------- temporary directory

namespace {

// Whether the root window holds the window registry of another running
// instance.
bool otherInstanceRuns(Display *dpy, Window root)
{
    int count = 0;
    Atom *atoms = XListProperties(dpy, root, &count);
    bool found = false;
    const char *prefix = "_VARN_WINDOWS_INFO:";
    for (int i = 0; i < count && !found; i++) {
        char *name = XGetAtomName(dpy, atoms[i]);
        if (name && strncmp(name, prefix, strlen(prefix)) == 0) {
            // The registry name ends in the process id, as in "_VARN_WINDOWS_INFO:4711". The last
            // colon exists in any case, since the prefix just matched contains one.
            const char *colon = strrchr(name, ':');
            char *end = nullptr;
            long pid = strtol(colon + 1, &end, 10);
            // The number must fill the rest of the name, so an empty tail or "4711x" is rejected.
            // Only positive ids may reach kill, because 0 and negative values address process
            // groups; signal 0 sends nothing and merely tests whether the process exists.
            if (end != colon + 1 && *end == '\0' && pid > 0 && pid != getpid() && kill((pid_t)pid, 0) == 0)
                found = true;
        }
        XFree(name);
    }
    if (atoms)
        XFree(atoms);
    return found;
}

// Every running instance holds a lock on a file of its own in the
// temporary directory, which all instances of the user share whatever
// their display or host.
const char *const lockPrefix = ".instance.";
// Stays open once the lock is held. The kernel drops the lock when the process ends, even after a
// crash, and that is how otherInstanceLocked tells stale files from live ones.
int ownLock = -1;
std::string ownLockName;

void holdInstanceLock()
{
    if (ownLock >= 0)
        return;
    // The buffer is zeroed and one byte is held back, so a truncated host name is still
    // terminated.
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    // For process 4711 on host alpha the name is ".instance.alpha.4711". The host is part of it
    // because process ids can repeat between machines that share the directory.
    ownLockName = std::string(lockPrefix) + host + "." + std::to_string(getpid());
    // O_CLOEXEC matters here: a program started by this one would otherwise inherit the descriptor
    // and keep the lock alive after this instance has ended.
    ownLock = open((appTmpDir + "/" + ownLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (ownLock >= 0 && flock(ownLock, LOCK_EX | LOCK_NB) != 0) {
        close(ownLock);
        ownLock = -1;
    }
}

// Whether another instance holds its lock; locks left by instances that
// ended are removed.
bool otherInstanceLocked(int dirFd)
{
    bool held = false;
    // A descriptor of its own: the caller reads the directory afterwards.
    DIR *dir = fdopendir(openat(dirFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir)
        return false;
    while (dirent *e = readdir(dir)) {
        if (strncmp(e->d_name, lockPrefix, strlen(lockPrefix)) || e->d_name == ownLockName)
            continue;
        int fd = openat(dirFd, e->d_name, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (fd < 0)
            continue;
        // A refused lock means its owner is still running. Getting it means the owner is gone, and
        // the file is removed while the lock is held. The loop goes on after a hit so that the
        // remaining stale files are cleared too.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0)
            held = true;
        else
            unlinkat(dirFd, e->d_name, 0);
        close(fd);
    }
    closedir(dir);
    return held;
}

} // namespace

// Removes the plain files and links of the temporary directory, provided no other instance is
// found. False means that the emptying did not take place; True means that the directory was gone
// through, not that each removal succeeded.
Boolean AppEmptyTmpDir(Widget w)
{
    // The own lock comes before the search for others, so that an instance starting at the same
    // time can find it.
    holdInstanceLock();
    // The registry on the root window shows instances on this display; the lock files checked
    // further down also cover other displays and hosts.
    if (otherInstanceRuns(XtDisplay(w), RootWindowOfScreen(XtScreen(w))))
        return False;
    // Entries are removed relative to the directory itself: no change of
    // the working directory, and a link is removed, never followed.
    int dirFd = open(appTmpDir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (dirFd < 0)
        return False;
    if (otherInstanceLocked(dirFd)) {
        close(dirFd);
        return False;
    }
    // From here the stream owns dirFd and closedir closes it, which is why the descriptor is
    // closed by hand just on the failing paths. It remains usable for the calls in the loop.
    DIR *dir = fdopendir(dirFd);
    if (!dir) {
        close(dirFd);
        return False;
    }
    while (dirent *e = readdir(dir)) {
        struct stat st;
        // The own lock file must survive, or other instances would no longer see this one.
        // Subdirectories stay, among them "." and "..", while a link to a directory counts as a
        // link and is removed.
        if (e->d_name != ownLockName && fstatat(dirFd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
            !S_ISDIR(st.st_mode))
            unlinkat(dirFd, e->d_name, 0);
    }
    closedir(dir);
    return True;
}

// ---------------------------------------------------------------- control panel

namespace {

// Created once and then kept: closing the panel merely unmaps it.
XjtDesk *panelDesk;
// Kept here because the menu callbacks receive the menu item as their widget and not the tree they
// act on.
Widget panelTree;

void panelOpen(Widget, XtPointer, XtPointer) { XjtProcessControlPanel(panelTree, XJT_PANEL_RAISE); }
void panelClose(Widget, XtPointer, XtPointer) { XjtProcessControlPanel(panelTree, XJT_PANEL_CLOSE); }

// The row of nulls ends the table, so new entries belong before it.
XjtMenuItem panelPopup[] = {
    {"Open", &xmPushButtonWidgetClass, 'O', nullptr, nullptr, "Open client window", 0, 0, panelOpen, nullptr,
     nullptr, nullptr, nullptr},
    {"Close", &xmPushButtonWidgetClass, 'C', nullptr, nullptr, "Close client window", 0, 0, panelClose, nullptr,
     nullptr, nullptr, nullptr},
    {nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr},
};

void panelShowRequested(Widget w, XtPointer, XtPointer) { AppShowControlPanel(w); }

// The client data is the button's index: 0 is Close and 1 is Help. Close unmaps the shell and does
// not destroy it, because AppCreateControlPanel returns the same shell next time.
void panelButton(Widget w, XtPointer help, XtPointer)
{
    if (help) {
        XjtSetHelpData(w, nullptr, "Interface", "ControlPanel");
        XjtShowHelp(w);
        return;
    }
    Widget shell = XtParent(w);
    while (shell && !XtIsShell(shell))
        shell = XtParent(shell);
    if (shell)
        XtUnmapWidget(shell);
}

} // namespace

// Returns the shell of the panel, building it hidden at the first call. It is null when the main
// window is missing or going away, or when the desk could not be created.
Widget AppCreateControlPanel(Widget w)
{
    if (!xjtTopLevel || xjtTopLevel->core.being_destroyed)
        return nullptr;
    if (panelDesk)
        return XtParent(panelDesk->dialog);
    CreateDesk(nullptr, 8, 5, "Tarvel Client Control Panel", &panelDesk);
    if (!panelDesk)
        return nullptr;
    Widget shell = XtParent(panelDesk->dialog);
    // Keeps the panel off the screen while it is built and filled; AppShowControlPanel switches
    // the mapping on.
    XtVaSetValues(shell, XmNmappedWhenManaged, False, nullptr);
    XjtIcon *window = XjtIconCreateFromData(w, (char **)panelWindow);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNuserData, window), n++;
    panelTree = XmCreateScrolledTreeList(panelDesk->work, (char *)"cpTree", args, n);
    // The tree sits inside a scrolled window, and that parent is the child of the desk's form, so
    // the attachments and the size go there.
    Widget scrolled = XtParent(panelTree);
    XtVaSetValues(scrolled, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                  XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNtopOffset, 14, XmNbottomOffset, 14,
                  XmNleftOffset, 14, XmNrightOffset, 14, XmNuserData, window, XmNwidth, 300, XmNheight, 200,
                  nullptr);
    XtAddCallback(panelTree, XmNdefaultActionCallback, panelOpen, nullptr);
    Widget popup = XjtCreateSubmenu(panelTree, XjtMENU_POPUP, nullptr, 0, 0, panelPopup);
    XtVaSetValues(panelTree, XmNmenuWidget, popup, nullptr);
    XtOverrideTranslations(panelTree, XtParseTranslationTable("<Btn3Down>: TreePopupMenu()"));
    XtManageChild(panelTree);
    OpenDeskExt(panelDesk, "&Close\0&Help", 2);
    for (int i = 0; i < panelDesk->buttonCount && i < 2; i++) {
        XtRemoveAllCallbacks(panelDesk->buttons[i], XmNactivateCallback);
        // The index set here is what panelButton tells the two buttons apart by, so the order of
        // the labels above matters.
        XtAddCallback(panelDesk->buttons[i], XmNactivateCallback, panelButton, (XtPointer)(long)i);
    }
    Display *dpy = XtDisplay(w);
    Window root = RootWindowOfScreen(XtScreen(w));
    XWindowAttributes a;
    XGetWindowAttributes(dpy, root, &a);
    // XSelectInput replaces this client's entire event mask for the window. The present mask is
    // read first and extended, since otherwise root events already selected elsewhere in the
    // program would stop arriving.
    XSelectInput(dpy, root, a.your_event_mask | PropertyChangeMask);
    // Changes of root window properties are passed to XjtProcessWindowsInfo for the tree. The
    // offset says where in the event the window is found that has to equal root.
    XjtAddEventHandler(panelTree, (long)root, PropertyNotify, offsetof(XPropertyEvent, window), XjtProcessWindowsInfo,
                       (XtPointer)(long)getpid());
    // Requests to show the panel come back through panelShowRequested, which calls
    // AppShowControlPanel.
    XjtWatchControlPanelRequests(xjtTopLevel, getpid(), panelShowRequested, nullptr);
    return shell;
}

void AppShowControlPanel(Widget w)
{
    Widget shell = AppCreateControlPanel(w);
    if (!shell)
        return;
    Cursor busy = appBusyCursor;
    // An unrealized widget has no window to put a cursor on, so in that case the busy cursor is
    // left out and the panel is shown all the same.
    Widget wm = XtIsRealized(w) ? w : nullptr;
    while (wm && !XtIsShell(wm))
        wm = XtParent(wm);
    if (wm && busy)
        XDefineCursor(XtDisplay(wm), XtWindow(wm), busy);
    XtVaSetValues(shell, XmNmappedWhenManaged, True, nullptr);
    XtPopup(shell, XtGrabNone);
    // After Close has unmapped the window, Xt still regards the shell as popped up, and XtPopup
    // would then raise it without mapping it. This call makes it visible again.
    XMapRaised(XtDisplay(shell), XtWindow(shell));
    if (wm && busy)
        XUndefineCursor(XtDisplay(wm), XtWindow(wm));
}
