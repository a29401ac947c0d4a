// The status area of a project window (busy lamp, status line, editor
// open-mode selector, revision-control and editor marks), the tool bar, the
// drop-site bar, the busy state with its input blocker, and the status line
// text of nodes.
#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>
#include <Xm/Xm.h>
#include <X11/IntrinsicP.h>
#include <X11/CoreP.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "prjcreate.h"
#include "prjdnd.h"
#include "prjview.h"
#include "prjmake.h"
#include "prjeditor.h"
#include "prjeditpair.h"
#include "protocol/originator.h"
#include "itemviews/PrjDesk.h"
#include "itemviews/PrjTree.h"
#include "projectdb/pdb_workcopy.h"
#include "base/paths.h"
#include "toolkit/dialogs.h"
#include "toolkit/menus.h"

// Creates the widgets around a project window's panes and keeps their text, pictures and busy
// state in step with the window. The creators of the status area, tool bar and drop-site bar first
// make sure the shared icon table is loaded, then store their widgets in the window record.
// PrjShowNodeInfo and PrjSetStatusText find those widgets there again and return quietly while
// they are absent. The busy functions drive an input-only window over the shell together with the
// lamp, and bit 4 of window->loading tells the lamp's own callback that the blocker is up.
PrjFileTypeDescriptionProc prjFileTypeDescriptionProc = nullptr;

// ---- built-in icons: a coloured square with a letter --------------------

namespace {

// 5x7 glyphs, one row a string.
const std::map<char, std::vector<const char *>> glyphs = {
    {'C', {" ####", "#    ", "#    ", "#    ", "#    ", "#    ", " ####"}},
    {'R', {"#### ", "#   #", "#   #", "#### ", "# #  ", "#  # ", "#   #"}},
    {'E', {"#####", "#    ", "#    ", "#### ", "#    ", "#    ", "#####"}},
    {'N', {"#   #", "##  #", "# # #", "#  ##", "#   #", "#   #", "#   #"}},
    {'*', {"     ", "# # #", " ### ", "#####", " ### ", "# # #", "     "}},
};

// Keeps the XPM texts of made icons alive for the process.
std::vector<std::vector<std::string>> xpmTexts;

// Builds a SIZE by SIZE picture in memory as XPM text: black edge, COLOR inside, the glyph in
// white. A letter without an entry in glyphs gives nullptr, so callers must accept a missing icon.
XjtIcon *letterIcon(Widget w, char letter, const char *color, int size)
{
    auto glyph = glyphs.find(letter);
    if (glyph == glyphs.end())
        return nullptr;
    std::vector<std::string> lines;
    // The XPM header gives width, height, number of colours and characters per pixel, so it must
    // agree with the four colour lines that follow. For size 14 it reads "14 14 4 1".
    lines.push_back(std::to_string(size) + " " + std::to_string(size) + " 4 1");
    lines.push_back("  c None");
    lines.push_back(". c #000000");
    lines.push_back(std::string("o c ") + color);
    lines.push_back("# c #ffffff");
    // The glyph is doubled from size 20 up and then centred. Size 14 gives scale 1, gx = (14 - 5)
    // / 2 = 4 and gy = (14 - 7) / 2 = 3, so the letter covers columns 4 to 8 and rows 3 to 9.
    int scale = size >= 20 ? 2 : 1;
    int gx = (size - 5 * scale) / 2, gy = (size - 7 * scale) / 2;
    for (int y = 0; y < size; y++) {
        std::string row;
        for (int x = 0; x < size; x++) {
            bool edge = x == 0 || y == 0 || x == size - 1 || y == size - 1;
            int cx = (x - gx) / scale, cy = (y - gy) / scale;
            // The tests of x against gx and y against gy are needed besides the upper bounds:
            // integer division rounds toward zero, so with scale 2 a pixel just left of the glyph
            // would also give cx 0. They also come before the glyph lookup, which must not see an
            // index outside 5 by 7.
            bool on = x >= gx && y >= gy && cx < 5 && cy < 7 && glyph->second[cy][cx] == '#';
            row += edge ? '.' : on ? '#' : 'o';
        }
        lines.push_back(row);
    }
    // The pointers handed to the icon maker point into this kept copy, not into the local lines.
    // When xpmTexts grows, its inner vectors are moved and their strings stay where they are, so
    // earlier pointers remain valid.
    xpmTexts.push_back(lines);
    std::vector<std::string> &kept = xpmTexts.back();
    std::vector<char *> data;
    for (std::string &line : kept)
        data.push_back(line.data());
    return XjtIconCreateFromData(w, data.data());
}

// The installed 14 by 14 picture NAME of the status area, else the letter
// LETTER on COLOR.
XjtIcon *markIcon(Widget w, const char *name, char letter, const char *color)
{
    // An unset or empty TARVEL means the current directory, so the name mark_revision is looked up
    // as ./icons/toolbar/mark_revision.xpm.
    const char *root = getenv("TARVEL");
    std::string path = std::string(root && *root ? root : ".") + "/icons/toolbar/" + name + ".xpm";
    XjtIcon *icon = XjtIconCreateFromFile(w, path.c_str());
    return icon ? icon : letterIcon(w, letter, color, 14);
}

// One table for the process, shared by all project windows. It has static storage and so starts
// out zeroed: gaps in the tool bar stay null, and made is false until the first load.
struct ToolIcons {
    XjtIcon *tools[17], *toolsInsensitive[17];
    XjtIcon *drop[6];
    XjtIcon *rcsMark, *editOpen, *editModified, *modeCurrent, *modeNew;
    bool made;
} toolIcons;

// Owned here and freed with XtFree. There is a single slot for all windows, and null means that
// there is nothing to restore.
char *statusKept = nullptr; // the status text remembered by PrjSetStatusText

} // namespace

void PrjCreateToolBarIcons(Widget topLevel)
{
    if (toolIcons.made)
        return;
    // Set before loading, so the pictures are tried once per process even when some of them fail.
    // Later calls, one from each bar or area created, return at once.
    toolIcons.made = true;
    // The installed pictures of the tool bar's slots (NULL: a gap).
    static const char *const pictures[17] = {"save_project", nullptr,       "add_folder",   "add_target",  "add_macro",
                                             "add_source",   nullptr,       "remove_node",  nullptr,       "edit_file",
                                             "run_process",  "debug_target", nullptr,       "make_node",   "make_target",
                                             nullptr,        "tools_options"};
    for (int i = 0; i < 17; i++)
        if (pictures[i])
            XjtToolBarIconLoad(topLevel, pictures[i], &toolIcons.tools[i], &toolIcons.toolsInsensitive[i]);
    // The drop sites: version tool, remove/cancel, touch, edit, make, properties.
    static const char *const dropPictures[6] = {"version_tool", "remove_node", "touch_node",
                                                "edit_file",    "make_node",   "node_properties"};
    for (int i = 0; i < 6; i++) {
        // The loader also delivers an insensitive picture. The drop sites are drawn with the
        // normal one only, so this second result is not stored.
        XjtIcon *greyed = nullptr;
        XjtToolBarIconLoad(topLevel, dropPictures[i], &toolIcons.drop[i], &greyed);
    }
    // The status area's marks, on the area's own background; a letter when
    // the installed picture is missing.
    toolIcons.rcsMark = markIcon(topLevel, "mark_revision", 'R', "#a04040");
    toolIcons.editOpen = markIcon(topLevel, "mark_editing", 'E', "#407040");
    toolIcons.editModified = markIcon(topLevel, "mark_modified", '*', "#b06020");
    toolIcons.modeCurrent = markIcon(topLevel, "mode_current", 'C', "#505050");
    toolIcons.modeNew = markIcon(topLevel, "mode_new", 'N', "#505050");
}

// ---- status line ------------------------------------------------------------

void PrjSetStatusText(const char *text, ProjectWindow *window)
{
    // A null window, a window without a status line, or a line whose short help is switched off
    // makes the call do nothing, for setting as well as for restoring.
    Widget line = window ? window->w.statusLine : nullptr;
    if (!line || !XjtGetShortHelpSensitive(line))
        return;
    if (text) {
        // The old kept text is released before the line's present text takes its place. A later
        // call with null text puts that one back, which is how enterHelp undoes its hint on
        // leaving.
        XtFree(statusKept);
        statusKept = XjtGetShortHelp(line);
        XjtSetShortHelp(line, text);
        // For tests and scripts: what the status line says.
        static const bool print = getenv("TARVEL_PRINT_STATUS") != nullptr;
        // An empty text still goes to the line but is not printed. The flush lets a reader on a
        // pipe see each message at once.
        if (print && *text) {
            printf("status: %s\n", text);
            fflush(stdout);
        }
    } else if (statusKept) {
        XjtSetShortHelp(line, statusKept);
        XtFree(statusKept);
        // Restoring uses up the kept text, so a second null call in a row changes nothing.
        statusKept = nullptr;
    }
}

static void setLabelIcon(Widget label, XjtIcon *icon)
{
    // A label keeps its present look when the icon or its pixmap is missing, so callers need not
    // test for that.
    if (label && icon && icon->pixmap)
        XtVaSetValues(label, XmNlabelType, XmPIXMAP, XmNlabelPixmap, icon->pixmap, nullptr);
}

static Widget markLabel(ProjectWindow *window, const char *name)
{
    // Callers pass names with a leading asterisk, such as "*rcs", because the marks sit inside
    // frames and are not direct children of the status area.
    Widget area = window->w.statusArea;
    return area ? XtNameToWidget(area, name) : nullptr;
}

static void setMapped(Widget w, bool mapped)
{
    // A window exists only after realization, so mapping by hand is limited to that case. The
    // resource is set either way, so that a mark changed earlier comes up in the right state when
    // it is realized.
    if (w && XtIsRealized(w)) {
        if (mapped)
            XtMapWidget(w);
        else
            XtUnmapWidget(w);
    }
    if (w)
        XtVaSetValues(w, XmNmappedWhenManaged, mapped, nullptr);
}

static bool deskHasFocus(ProjectWindow *window)
{
    Widget desk = window->w.desk;
    if (!desk || !XtIsRealized(desk))
        return false;
    // Any widget of the desk class, or of a subclass, that has the keyboard focus within this
    // shell counts.
    Widget focus = XmGetFocusWidget(window->w.shell);
    return focus && XtIsSubclass(focus, xmPrjDeskWidgetClass);
}

// Who holds a node under revision control, for the status line:
// " (locked by USER)" or " (edited by USER)" with the locker when known,
// else the user of this program; "" for a file nobody holds.
static std::string rcStateText(NodeRcInfo *info)
{
    // A recorded digest alone is enough to produce a text. Without the locked bit the wording is
    // then "edited by", and when both bits are set "locked by" wins.
    if (!info || !((info->status & (PRJ_RC_LOCKED | PRJ_RC_EDITED)) || info->digestRecorded))
        return "";
    const char *user = info->locker && *info->locker ? info->locker : xjtUSER ? xjtUSER : "";
    return std::string(info->status & PRJ_RC_LOCKED ? " (locked by " : " (edited by ") + user + ")";
}

// Writes the node's path and kind to the status line and brings both marks up to date. FORCE
// overrides only the line's short-help switch; the checks for a live, realized window and an
// editable tree still apply. The marks are updated even when the text is skipped.
void PrjShowNodeInfo(NodeItem *node, Boolean force)
{
    if (!PrjCheckNodeRecord(node, True))
        return;
    ProjectWindow *window = node->window;
    Widget shell = window->w.shell, line = window->w.statusLine;
    if (!shell || shell->core.being_destroyed || !line || !XtIsRealized(line))
        return;
    // While the tree is not editable, neither the text nor the marks change, even with FORCE.
    if (window->w.tree && !XmPrjTreeGetEditable(window->w.tree))
        return;
    if (XjtGetShortHelpSensitive(line) || force) {
        char path[PRJ_PATH_MAX];
        std::string text = PrjNodeTreePath(node, path);
        text += "  (";
        // A folder of kind 'M' is treated like a file throughout: it shows its file type and
        // holder, and it can have both marks. Other folders show only what sort of folder they
        // are.
        bool fileLike = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
        if (node->kind == PRJ_NODE_FOLDER && !fileLike) {
            text += node->folderKind == 0     ? "Virtual folder"
                    : node->folderKind == 'D' ? "Directory folder"
                    : node->folderKind == 'E' ? "Physical folder"
                                              : "Unknown folder";
            text += ")";
        } else if (node->kind == PRJ_NODE_MACRO)
            text += "Macro)";
        else {
            // The type's description is preferred, then the bare type name, then nothing. A node
            // without a file type and description therefore reads "PATH  ()".
            const char *type = node->fileType ? node->fileType : "";
            const char *description = prjFileTypeDescriptionProc ? prjFileTypeDescriptionProc(type) : nullptr;
            text += description ? description : type;
            text += ")";
            text += rcStateText(fileLike ? PrjNodeGetRcInfo(node) : nullptr);
            if (deskHasFocus(window))
                text += " (reserved)";
        }
        XjtSetShortHelp(line, text.c_str());
    }
    bool fileLike = node->kind == PRJ_NODE_FILE || (node->kind == PRJ_NODE_FOLDER && node->folderKind == 'M');
    // This mark tells that revision-control information exists, not that somebody holds the file;
    // the holder appears only in the text.
    setMapped(markLabel(window, "*rcs"), fileLike && PrjNodeGetRcInfo(node));
    // The editor mark: open, or open with unsaved changes.
    Widget edit = markLabel(window, "*edit");
    // The flags are asked for only when the node has an editor. Zero therefore stands for no mark
    // at all.
    int editorFlags = fileLike && PrjNodeGetEditor(node) ? PrjNodeGetEditorFlags(node) : 0;
    if (edit && editorFlags) {
        setLabelIcon(edit, editorFlags & PRJ_EDITOR_MODIFIED ? toolIcons.editModified : toolIcons.editOpen);
        // The mark remembers its node here for closeFromMark. It is cleared when no editor is
        // open, so a press cannot act on the node shown before.
        XtVaSetValues(edit, XmNuserData, node, nullptr);
    } else if (edit)
        XtVaSetValues(edit, XmNuserData, nullptr, nullptr);
    setMapped(edit, editorFlags != 0);
}

// A press on the editor mark offers to close the editor of the node it
// shows.
static void closeFromMark(Widget w, XtPointer closure, XEvent *event, Boolean *)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    // Only the first mouse button counts, and the window record is checked before any of its
    // fields are used.
    if (event->type != ButtonPress || event->xbutton.button != Button1 || !PrjCheckWindowRecord(window, False))
        return;
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    auto *node = static_cast<NodeItem *>(data);
    // The remembered node must still belong to this window and still have an editor, otherwise
    // there is nothing to close.
    if (!node || node->self != node || node->window != window || !PrjNodeGetEditor(node))
        return;
    char text[PRJ_PATH_MAX + 64];
    snprintf(text, sizeof text, "Do you really want to close editor\nfor `^b%s^b'.", node->label ? node->label : "");
    // Only the answer 1 goes on; every other result leaves the editor open.
    if (prjConditProc(window->w.shell, "Question", XJT_CONDIT_QUESTION, text) != 1)
        return;
    // Checked again because the node may have gone while the question was waiting for its answer.
    if (!PrjCheckNodeRecord(node, False))
        return;
    int editor = PrjNodeGetEditor(node);
    // Setting null user data hands back the pair registered with PrjNodeEditorReport, which is
    // freed here. This and the removal of the callback come before the close request, so that
    // closing does not report back through a pair that no longer exists.
    PrjFreeEditorPair(static_cast<PrjEditorPair *>(EditorSetUserData(editor, PrjNodeEditorReport, nullptr)));
    EditorSetCallback(editor, nullptr, nullptr);
    ChangeEditorState(editor, "close", (char *)nullptr);
    if (!(window->loading & PRJ_LOADING_EDITORS) && window->originator)
        EditorSetOriginatorFlags(window->originator, ORIG_BURST_END);
    // With the callback removed, the node's editor state has to be reset by hand, and the mark is
    // emptied and hidden here for the same reason.
    PrjNodeSetEditorState(node, 0, 0);
    XtVaSetValues(w, XmNuserData, nullptr, nullptr);
    setMapped(w, false);
}

// ---- busy state ---------------------------------------------------------------

static Pixel namedColor(Widget w, const char *name, Pixel fallback)
{
    XColor color, exact;
    Colormap map = w->core.colormap;
    // When the server cannot supply the colour, for example with a full colormap, the caller's
    // fallback pixel is used.
    return XAllocNamedColor(XtDisplay(w), map, name, &color, &exact) ? color.pixel : fallback;
}

// The window's lamp record, pointing at its lamp widget.
static AppBusyLamp *lampOf(ProjectWindow *window)
{
    // Set on every use, so the record follows w.busyLamp even if the lamp widget was created after
    // the record or not at all.
    window->busyLampRecord.lamp = window->w.busyLamp;
    return &window->busyLampRecord;
}

void PrjShowInputBlocker(ProjectWindow *window, Boolean on)
{
    Widget shell = window->w.shell;
    if (!shell || !XtIsRealized(shell))
        return;
    Display *dpy = XtDisplay(shell);
    // The blocker is created at the first switch-on and kept for reuse. Switching off before that
    // creates nothing.
    if (!window->w.inputBlocker && on) {
        Screen *screen = XtScreen(shell);
        XSetWindowAttributes attributes;
        attributes.cursor = XCreateFontCursor(dpy, 150 /* XC_watch */);
        // An InputOnly window draws nothing but takes the pointer events and shows the watch
        // cursor. Depth and border width must be 0 for this class. At twice the screen size, 3840
        // by 2160 on a 1920 by 1080 screen, it still covers the shell after the user enlarges it.
        Window blocker = XCreateWindow(dpy, XtWindow(shell), -10, -10, 2 * WidthOfScreen(screen),
                                       2 * HeightOfScreen(screen), 0, 0, InputOnly, CopyFromParent, CWCursor,
                                       &attributes);
        // The blocker is a plain window; keep its id in the widget slot's
        // place through a tiny core-less record.
        window->w.inputBlocker = reinterpret_cast<Widget>(blocker);
    }
    if (window->w.inputBlocker) {
        Window blocker = reinterpret_cast<Window>(window->w.inputBlocker);
        if (on) {
            // Raised each time, so that it also lies above child windows created since the last
            // use.
            XMapRaised(dpy, blocker);
            window->loading |= 4;
        } else {
            XUnmapWindow(dpy, blocker);
            window->loading &= ~4;
        }
    }
    // Long work may follow before the event loop runs again, so the request is sent to the server
    // now.
    XFlush(dpy);
}

void PrjBusyOn(ProjectWindow *window)
{
    // The blocker does not count its users: after two calls of PrjBusyOn, a single PrjBusyOff
    // lifts it.
    PrjShowInputBlocker(window, True);
    if (!window->busyLampRecord.on)
        AppBusyLampOn(lampOf(window));
}

void PrjBusyOff(ProjectWindow *window)
{
    PrjShowInputBlocker(window, False);
    AppBusyLampOff(lampOf(window));
}

// ---- status area ------------------------------------------------------------------

static void toggleOpenMode(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, True))
        return;
    // Mode 1 is the current-editor mode. Any other value switches to 1, so the result is always 0
    // or 1.
    window->editorOpenMode = window->editorOpenMode == 1 ? 0 : 1;
    // The selector is a toggle button when the pictures were not available. Its state is set
    // without notification, as the callback would otherwise run this function again and flip the
    // mode back.
    if (XmIsToggleButton(w))
        XmToggleButtonSetState(w, window->editorOpenMode == 1, False);
    else
        setLabelIcon(w, window->editorOpenMode == 1 ? toolIcons.modeCurrent : toolIcons.modeNew);
}

static void redrawSelector(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    XjtIcon *icon = window->editorOpenMode == 1 ? toolIcons.modeCurrent : toolIcons.modeNew;
    if (icon && icon->pixmap && XtIsRealized(w)) {
        // A shared GC with default values is enough for copying. The offset of 2 centres a
        // 14-pixel picture in the 18-pixel button, (18 - 14) / 2.
        GC gc = XtGetGC(w, 0, nullptr);
        XCopyArea(XtDisplay(w), icon->pixmap, XtWindow(w), gc, 0, 0, icon->attributes.width,
                  icon->attributes.height, 2, 2);
        XtReleaseGC(w, gc);
    }
}

static void enterHelp(Widget, XtPointer closure, XEvent *event, Boolean *)
{
    auto *pair = static_cast<std::pair<ProjectWindow *, const char *> *>(closure);
    if (event->type == EnterNotify) {
        // Help texts have the form "long|short", and the status line gets the part before the bar:
        // "Touch node|Touch drop site" shows "Touch node". A text without a bar is shown whole.
        std::string text = pair->second;
        PrjSetStatusText(text.substr(0, text.find('|')).c_str(), pair->first);
    } else
        PrjSetStatusText(nullptr, pair->first);
}

static void addEnterHelp(Widget w, ProjectWindow *window, const char *text)
{
    // The pair lives as long as the widget and is deleted by its destroy callback. It stores only
    // the pointer to the text, so TEXT must outlive the widget, as literals do.
    auto *pair = new std::pair<ProjectWindow *, const char *>(window, text);
    XtAddEventHandler(w, EnterWindowMask | LeaveWindowMask, False, enterHelp, pair);
    XtAddCallback(
        w, XmNdestroyCallback, [](Widget, XtPointer p, XtPointer) { delete static_cast<std::pair<ProjectWindow *, const char *> *>(p); },
        pair);
}

static void lampActivate(Widget w, XtPointer closure, XtPointer)
{
    auto *window = static_cast<ProjectWindow *>(closure);
    // A press on the lit lamp puts out the lamp alone; the blocker and window->busy are untouched.
    // A dark lamp can be lit again only while one of those says that the window is busy.
    if (window->busyLampRecord.on) {
        AppBusyLampOff(lampOf(window));
        XtVaSetValues(w, XmNbackground, XtParent(w)->core.background_pixel, XmNshadowType, XmSHADOW_OUT, nullptr);
    } else if (window->loading & 4 || window->busy)
        AppBusyLampOn(lampOf(window));
}

Widget PrjCreateMessageArea(ProjectWindow *window, Widget parent)
{
    PrjCreateToolBarIcons(parent);
    // The area is created unmanaged, and managing it is left to the caller. Its children are
    // chained from the right edge: selector, revision mark, editor mark. The status line takes the
    // width that remains up to the lamp.
    Widget area = XtVaCreateWidget("prjMessageArea", xmFormWidgetClass, parent, XmNshadowType, 8,
                                   XmNhorizontalSpacing, 3, XmNverticalSpacing, 3, XmNleftAttachment, XmATTACH_FORM,
                                   XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    window->w.statusArea = area;
    Widget selector;
    if (toolIcons.modeCurrent && toolIcons.modeNew) {
        selector = XtVaCreateManagedWidget("xjtToolBarButton", xmDrawnButtonWidgetClass, area, XmNwidth, 18,
                                           XmNheight, 18, XmNshadowThickness, 0, XmNhighlightThickness, 0,
                                           XmNtraversalOn, False, XmNrightAttachment, XmATTACH_FORM,
                                           XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           nullptr);
        XtAddCallback(selector, XmNexposeCallback, redrawSelector, window);
        XtAddCallback(selector, XmNactivateCallback, toggleOpenMode, window);
    } else {
        selector = XtVaCreateManagedWidget("xjtCheckBox", xmToggleButtonWidgetClass, area, XmNset,
                                           window->editorOpenMode == 1, XmNrightAttachment, XmATTACH_FORM,
                                           XmNtopAttachment, XmATTACH_FORM, nullptr);
        XtAddCallback(selector, XmNvalueChangedCallback, toggleOpenMode, window);
    }
    addEnterHelp(selector, window, "Toggle open mode of editor window|Current/new editor selector");
    Widget rcsFrame = XtVaCreateManagedWidget("rcsFrame", xmFrameWidgetClass, area, XmNrightAttachment,
                                              XmATTACH_WIDGET, XmNrightWidget, selector, XmNtopAttachment,
                                              XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // The marks are managed but unmapped at first, so their space is reserved and the status line
    // does not change width when a mark appears.
    Widget rcs = XtVaCreateManagedWidget("rcs", xmLabelWidgetClass, rcsFrame, XmNmappedWhenManaged, False, nullptr);
    setLabelIcon(rcs, toolIcons.rcsMark);
    Widget editFrame = XtVaCreateManagedWidget("editFrame", xmFrameWidgetClass, area, XmNrightAttachment,
                                               XmATTACH_WIDGET, XmNrightWidget, rcsFrame, XmNtopAttachment,
                                               XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    Widget edit = XtVaCreateManagedWidget("edit", xmLabelWidgetClass, editFrame, XmNmappedWhenManaged, False, nullptr);
    setLabelIcon(edit, toolIcons.editOpen);
    // A label has no activate callback, so presses on the mark are caught with an event handler.
    XtAddEventHandler(edit, ButtonPressMask, False, closeFromMark, window);
    Widget left = nullptr;
    if (PrjUseBusyLamp) {
        left = XtVaCreateManagedWidget("ideLogBusyLamp", xmDrawnButtonWidgetClass, area, XmNtopAttachment,
                                       XmATTACH_FORM, XmNtopOffset, 3, XmNleftAttachment, XmATTACH_FORM,
                                       XmNleftOffset, 5, XmNshadowType, XmSHADOW_ETCHED_IN, XmNtraversalOn, False,
                                       XmNwidth, 14, XmNheight, 14, nullptr);
        // The colour is set after creation because namedColor needs the widget's own display and
        // colormap.
        XtVaSetValues(left, XmNbackground, namedColor(left, "gold3", left->core.background_pixel), nullptr);
        XtAddCallback(left, XmNactivateCallback, lampActivate, window);
        window->w.busyLamp = left;
    }
    // The frame carries the toolkit's message-area name, so that menu and
    // tool bar help finds the status line.
    Widget frame = XtVaCreateManagedWidget("xjtMessageArea", xmFrameWidgetClass, area, XmNleftAttachment,
                                           left ? XmATTACH_WIDGET : XmATTACH_FORM, XmNleftWidget, left,
                                           XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, editFrame,
                                           XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                           nullptr);
    // No label string is given, so Motif shows the widget's name: the line starts out reading
    // "Ready".
    window->w.statusLine = XtVaCreateManagedWidget("Ready", xmLabelWidgetClass, frame, XmNalignment,
                                                   XmALIGNMENT_BEGINNING, XmNtraversalOn, False, nullptr);
    // Without this switch PrjSetStatusText would return at once, and PrjShowNodeInfo would write
    // its text only when forced.
    XjtSetShortHelpSensitive(window->w.statusLine, True);
    return area;
}

// Read when a status area is created, so a change affects only windows made afterwards.
Boolean PrjUseBusyLamp = True;

// ---- tool bar ---------------------------------------------------------------------

// The menu bar's item each slot runs (NULL: a gap).
static const char *const toolItems[17] = {"Save",        nullptr,      "Folder",    "Target",    "Macro",     "Source",
                                          nullptr,       "Remove Node", nullptr,     "Edit Text", "Run",       "Debug",
                                          nullptr,       "Make Node",  "Make Target", nullptr,   "Tools Options..."};

// The menu bar item of SLOT, NULL when the window has none or its command
// is missing.
static Widget toolItem(ProjectWindow *window, int slot)
{
    // The names in toolItems must match the menu bar's item names; a slot whose name is not found
    // counts as missing.
    Widget item = toolItems[slot] && window->w.menuBar ? PrjFindMenuItem(window->w.menuBar, toolItems[slot]) : nullptr;
    return item && !PrjMenuItemPending(item) ? item : nullptr;
}

// A slot runs its menu item as a click on it would.
template <int Slot> void toolSlot(Widget, XtPointer closure, XtPointer)
{
    // The closure carries the window only. That is why each slot has its own instance of this
    // template, with the slot number fixed at compile time.
    auto *window = static_cast<ProjectWindow *>(closure);
    if (!PrjCheckWindowRecord(window, True))
        return;
    if (Widget item = toolItem(window, Slot)) {
        // The item's callbacks receive a click count of 1 but a null event, so they must not rely
        // on the event.
        XmPushButtonCallbackStruct cbs{XmCR_ACTIVATE, nullptr, 1};
        XtCallCallbacks(item, XmNactivateCallback, &cbs);
    }
}

template <int... Slots> void fillToolProcs(XtCallbackProc *procs, std::integer_sequence<int, Slots...>)
{
    ((procs[Slots] = toolItems[Slots] ? toolSlot<Slots> : nullptr), ...);
}

Widget PrjCreateToolBar(Widget parent, ProjectWindow *window)
{
    PrjCreateToolBarIcons(parent);
    // The slot number ties this table to toolItems and to the picture table in
    // PrjCreateToolBarIcons. A slot added, moved or removed must change in all of them.
    static char *helps[17] = {
        (char *)"Save project", nullptr, (char *)"Add folder to project|Add folder",
        (char *)"Add target to project|Add target", (char *)"Add macro to project|Add macro",
        (char *)"Add source or include to project|Add source", nullptr,
        (char *)"Remove/Unreserve current node|Remove/Unreserve node", nullptr,
        (char *)"Edit current node|Edit node",
        (char *)"Execute default action for current node (Dependency Tree)|Execute default action",
        (char *)"Debug current target (Dependency Tree)|Debug target", nullptr,
        (char *)"Make current node|Make node", (char *)"Make current target (Dependency Tree)|Make target", nullptr,
        (char *)"Setting project tools options|Tools options"};
    XtCallbackProc procs[17] = {};
    // Fills one entry for each number from 0 to 16: slot 0, "Save", gets toolSlot<0>, while slot 1
    // is a gap and stays null.
    fillToolProcs(procs, std::make_integer_sequence<int, 17>{});
    XjtToolBarButtonSet *set = XjtCreateToolBarButtons(17, toolIcons.tools, helps, procs, window);
    for (int i = 0; i < 17; i++)
        set->buttons[i]->insensitiveIcon = toolIcons.toolsInsensitive[i];
    Widget bar = XjtCreateToolBar(parent, set);
    // Slots whose commands the window does not have yet stay insensitive.
    for (int i = 0; i < 17; i++)
        if (set->buttons[i]->icon && (!procs[i] || !toolItem(window, i)) && set->buttons[i]->widget)
            XjtSetToolBarButtonSensitive(set->buttons[i]->widget, False);
    // The button set must last as long as the bar, so it is released in the bar's destroy
    // callback.
    XtAddCallback(
        bar, XmNdestroyCallback, [](Widget, XtPointer s, XtPointer) { XjtDestroyToolBarButtons(static_cast<XjtToolBarButtonSet *>(s)); },
        set);
    window->w.toolBar = bar;
    return bar;
}

// ---- drop-site bar ----------------------------------------------------------------

Widget PrjCreateDropSiteBar(Widget parent, ProjectWindow *window)
{
    PrjCreateToolBarIcons(parent);
    // The order is that of prjDropLabelNames and of the drop pictures, since one index selects
    // from all three.
    static const char *const helps[6] = {"Run Version tool...|Version tool drop site",
                                         "Remove node from project / Cancel current node operation|Remove/Cancel drop site",
                                         "Touch node|Touch drop site",
                                         "Edit node|Edit drop site",
                                         "Make node|Make drop site",
                                         "Node properties|Properties drop site"};
    Widget frame = XtVaCreateWidget("prjDropSiteBar", xmFrameWidgetClass, parent, XmNshadowType, XmSHADOW_ETCHED_IN,
                                    nullptr);
    Widget row = XtVaCreateManagedWidget("dropSites", xmRowColumnWidgetClass, frame, XmNorientation, XmVERTICAL,
                                         XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    // All sites get the same square size, taken from the largest picture side. With pictures of 24
    // by 20 and 16 by 16, each button is 24 + 4 = 28 pixels wide and high.
    Dimension size = 0;
    for (XjtIcon *icon : toolIcons.drop)
        if (icon && icon->pixmap)
            size = std::max<Dimension>(size, std::max(icon->attributes.width, icon->attributes.height));
    for (int i = 0; i < 6; i++) {
        XjtIcon *icon = toolIcons.drop[i];
        // A site without a picture is left out entirely, so the bar may hold fewer than six
        // buttons.
        if (!icon || !icon->pixmap)
            continue;
        Widget button = XtVaCreateManagedWidget(prjDropLabelNames[i], xmDrawnButtonWidgetClass, row, XmNwidth, size + 4,
                                                XmNheight, size + 4, XmNtraversalOn, False, XmNmarginWidth, 0,
                                                XmNmarginHeight, 0, XmNshadowThickness, 0, nullptr);
        XtAddCallback(button, XmNexposeCallback, XjtRedrawIcon, icon);
        addEnterHelp(button, window, helps[i]);
        PrjRegisterDropSite(button);
        // The first site, the version tool, is also remembered by itself in the window record.
        if (i == 0)
            window->w.rcToolGroup = button;
    }
    window->w.dropBar = frame;
    return frame;
}

void PrjPrintDropSites(ProjectWindow *window)
{
    Widget bar = window ? window->w.dropBar : nullptr;
    for (int i = 0; bar && i < 6; i++) {
        std::string path = std::string("*") + prjDropLabelNames[i];
        Widget label = XtNameToWidget(bar, path.c_str());
        Window child;
        int x = 0, y = 0;
        XWindowAttributes wa;
        // Only sites that are really viewable are reported, which needs their ancestors to be
        // mapped too. The position printed is the button's centre in root window coordinates.
        if (label && XtIsRealized(label) && XGetWindowAttributes(XtDisplay(label), XtWindow(label), &wa) &&
            wa.map_state == IsViewable &&
            XTranslateCoordinates(XtDisplay(label), XtWindow(label), RootWindowOfScreen(XtScreen(label)),
                                  label->core.width / 2, label->core.height / 2, &x, &y, &child))
            printf("drop site: %s %d %d\n", prjDropLabelNames[i], x, y);
    }
}

// ---- touch --------------------------------------------------------------------

void PrjTouchNode(NodeItem *node)
{
    // Besides dead records, this turns away macros and the node kinds numbered after them.
    if (!PrjCheckNodeRecord(node, True) || node->kind >= PRJ_NODE_MACRO)
        return;
    ProjectWindow *window = node->window;
    if (PdbTouch(window->model, node->modelId) != 0) {
        // The error text is allocated for the caller. It is freed once snprintf has copied it,
        // before the dialog opens.
        char *reason = PdbErrorText(pdbError);
        char text[PRJ_PATH_MAX + 512];
        snprintf(text, sizeof text, "Can't make touch for node ^b`%s'^b:\n%s.", node->label ? node->label : "",
                 reason ? reason : "");
        free(reason);
        prjConditProc(window->w.shell, "Error", XJT_CONDIT_ERROR, text);
    }
}
