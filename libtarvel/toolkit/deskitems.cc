// Desk items: labels, buttons, separators, lists, radio boxes, option
// menus, check boxes and edit fields placed in centimetres.
#include <X11/IntrinsicP.h>

#include "toolkit/desk.h"

#include "base/i18n.h"
#include "base/strpkg.h"
#include "toolkit/colors.h"
#include "toolkit/widgetutil.h"

#include <Xm/DrawnB.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrolledW.h>
#include <Xm/Separator.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

bool validDesk(const XjtDesk *desk) { return XjtDeskIsValid(desk); }

// Every Get and Change call passes through here before casting the handle. Only the desk is
// checked, not which Set call made the item, so the caller must pass the matching kind. The item
// itself is dereferenced first, and its record is freed when its outer widget is destroyed, so a
// handle must not be used after that.
bool validItem(const XjtDeskItem *item) { return item && validDesk(item->desk); }

// Walks the packed list by jumping over each terminating NUL: for "Yes\0No\0" and count 2 the
// pointer moves 4 bytes to reach "No". LIST must really hold as many strings as the magnitude of
// COUNT, because nothing else marks its end.
std::vector<std::string> splitList(const char *list, int count)
{
    std::vector<std::string> out;
    // A negative count asks for a stretched frame in the box items; here only its magnitude
    // matters, so -3 still gives three strings.
    if (count < 0)
        count = -count;
    const char *p = list;
    for (int i = 0; p && i < count; ++i) {
        out.emplace_back(p);
        p += strlen(p) + 1;
    }
    // Only a null list gets here with strings outstanding; it yields empty ones, so callers can
    // index up to the count without checking.
    while (static_cast<int>(out.size()) < count)
        out.emplace_back("");
    return out;
}

// Destroy callback for records that own no array of their own. CLOSURE is the item pointer, which
// is also the start of the XtCalloc block because the item head is the first member of each
// record.
void freeItem(Widget, XtPointer closure, XtPointer)
{
    XtFree(static_cast<char *>(closure));
}

void freeToggles(Widget, XtPointer closure, XtPointer)
{
    // The array must go before the record that holds its pointer. The toggle widgets are not
    // touched, since Xt destroys them along with their parent.
    auto *t = static_cast<XjtDeskToggles *>(closure);
    XtFree(reinterpret_cast<char *>(t->toggles));
    XtFree(reinterpret_cast<char *>(t));
}

void freeOptionMenu(Widget, XtPointer closure, XtPointer)
{
    // Same order as for toggles: the entries array first, then the record that points to it. Only
    // the array is freed here, not the entry widgets.
    auto *m = static_cast<XjtDeskOptionMenu *>(closure);
    XtFree(reinterpret_cast<char *>(m->entries));
    XtFree(reinterpret_cast<char *>(m));
}

// Allocates an item record of SIZE bytes for DESK.
template <typename T>
T *newItem(XjtDesk *desk)
{
    // An invalid desk yields null before any widget is made; each Set call turns that into a NULL
    // item for its caller.
    if (!validDesk(desk))
        return nullptr;
    // The zeroed block gives the fields their starting state: no press, nothing chosen, null title
    // and label. T must begin with the item head, or the cast that stores the desk would write
    // into some other field.
    auto *rec = reinterpret_cast<T *>(XtCalloc(1, sizeof(T)));
    if (rec)
        reinterpret_cast<XjtDeskItem *>(rec)->desk = desk;
    return rec;
}

// Lets a creation call set the output argument and return in one statement, on success and failure
// alike. OUT may be null when the caller uses only the return value.
XjtDeskItem *store(XjtDeskItem *item, XjtDeskItem **out)
{
    if (out)
        *out = item;
    return item;
}

// Grows the desk's running maxima to cover the item's right and bottom edges; they never shrink.
// With extentX at 300, an item at 250 that is 80 wide raises it to 330, and a later one at 10 with
// the same width leaves it there. The item's width and height must be set before this runs.
void raiseExtents(XjtDeskItem *item, Dimension px, Dimension py)
{
    XjtDesk *d = item->desk;
    d->extentX = static_cast<unsigned short>(std::max<int>(d->extentX, px + item->width));
    d->extentY = static_cast<unsigned short>(std::max<int>(d->extentY, py + item->height));
}

// Common end of every creation call: the record goes with the outer
// widget, the desk's extents grow, and the item is handed out.
XjtDeskItem *finishItem(XjtDeskItem *item, XtCallbackProc freeProc, Dimension px, Dimension py,
                        XjtDeskItem **out)
{
    // From here on the widget owns the record: destroying the outer widget runs FREEPROC with it.
    // FREEPROC must match the record type, or the arrays inside would leak.
    XtAddCallback(item->widget, XmNdestroyCallback, freeProc, item);
    raiseExtents(item, px, py);
    return store(item, out);
}

// Adds the attachments that put an outer widget at PX, PY in the work form.
void placeAt(Arg *args, Cardinal &n, Dimension px, Dimension py)
{
    // Appends four entries and advances the caller's count, so the array needs at least four free
    // places.
    XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNtopOffset, py); n++;
    XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
    XtSetArg(args[n], XmNleftOffset, px); n++;
}

void pixels(float x, float y, Dimension *px, Dimension *py) { cm_pix(x, y, px, py); }

// Reads one size resource and gives 0 for a null widget, which lets the size sums below include an
// absent title or label without a test. RES must name a resource of type Dimension, because Xt
// writes exactly that type through the pointer.
Dimension dim(Widget w, const char *res)
{
    Dimension d = 0;
    if (w)
        XtVaGetValues(w, res, &d, NULL);
    return d;
}

// Turns newlines in the text into separate lines of the compound string. The caller owns the
// result and must free it with XmStringFree, which is possible right after the widget is created
// because Motif widgets keep their own copy.
XmString ltor(const char *text)
{
    return XmStringCreateLtoR(const_cast<char *>(text ? text : ""), const_cast<char *>(XmFONTLIST_DEFAULT_TAG));
}

XtTranslations translationsOf(Widget w)
{
    XtTranslations t = nullptr;
    if (w)
        XtVaGetValues(w, XmNtranslations, &t, NULL);
    return t;
}

// Latches the click until GetButton reads it. Several clicks between two reads therefore count as
// one.
void buttonActivated(Widget, XtPointer closure, XtPointer)
{
    static_cast<XjtDeskButton *>(closure)->pressed = 1;
}

// Shared by all entries of one menu: the activated widget is looked up in the array and its index
// stored 1-based, so the third entry gives 3.
void optionChosen(Widget w, XtPointer closure, XtPointer)
{
    auto *m = static_cast<XjtDeskOptionMenu *>(closure);
    for (int i = 0; i < m->count; ++i)
        if (m->entries[i] == w)
            m->chosen = i + 1;
}

// Frame with an optional title, as radio and check boxes use it.
Widget makeBoxFrame(XjtDesk *desk, Dimension px, Dimension py, const char *label, int count, Widget *title)
{
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNshadowType, XmSHADOW_ETCHED_IN); n++;
    XtSetArg(args[n], XmNshadowThickness, 2); n++;
    XtSetArg(args[n], XmNmarginWidth, 5); n++;
    XtSetArg(args[n], XmNmarginHeight, 4); n++;
    placeAt(args, n, px, py);
    // A negative count ties the frame to the right edge of the work form as well, with the left
    // offset repeated as the right margin, so the frame follows the width of the desk.
    if (count < 0) {
        XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNrightOffset, px); n++;
    }
    Widget frame = XtCreateManagedWidget("xjtFrame", xmFrameWidgetClass, desk->work, args, n);
    *title = nullptr;
    // Without a label the frame gets no title child and *TITLE stays null.
    if (label && *label) {
        XmString s = ltor(tvi18n_gettext(label));
        *title = XtVaCreateManagedWidget("xjtLabel", xmLabelWidgetClass, frame, XmNlabelString, s,
                                         XmNchildType, XmFRAME_TITLE_CHILD, NULL);
        XmStringFree(s);
    }
    return frame;
}

// Asks the widget what size it would like instead of reading its current size, which for a
// container need not yet reflect its children. A null request means that no change is being
// proposed.
void preferredSize(Widget w, XjtDeskItem *item)
{
    XtWidgetGeometry g{};
    XtQueryGeometry(w, nullptr, &g);
    item->width = g.width;
    item->height = g.height;
}

Widget makeToggle(Widget parent, const char *name, const char *text, Arg *extra, Cardinal nextra)
{
    XmString s = ltor(tvi18n_gettext(text));
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNlabelString, s); n++;
    XtSetArg(args[n], XmNalignment, XmALIGNMENT_BEGINNING); n++;
    XtSetArg(args[n], XmNshadowThickness, 0); n++;
    // Three of the 16 places are already taken, so at most 13 extra arguments are copied; further
    // ones would be dropped.
    for (Cardinal i = 0; i < nextra && n < 16; ++i)
        args[n++] = extra[i];
    Widget t = XtCreateManagedWidget(name, xmToggleButtonWidgetClass, parent, args, n);
    XmStringFree(s);
    return t;
}

// The text a value is shown as (kind as at creation).
std::string formatValue(const XjtDeskEditField *f, const void *value)
{
    // The sign only marks a display-only field, so kind -2 is formatted as a float just like 2. A
    // null value shows as empty text whatever the kind.
    int kind = f->kind < 0 ? -f->kind : f->kind;
    if (!value)
        return std::string();
    char buf[64];
    if (kind == 1) {
        snprintf(buf, sizeof buf, "%ld", static_cast<long>(*static_cast<const int *>(value)));
        return buf;
    }
    if (kind == 2 || kind == 3)
        return XjtFtoA(*static_cast<const float *>(value));
    const char *s = static_cast<const char *>(value);
    // Reads at most LENGTH bytes, so a buffer without a terminator in that range is not overrun:
    // length 5 turns "ABCDEFG" into "ABCDE". A length of 0 always gives an empty string.
    size_t len = f->length > 0 ? strnlen(s, static_cast<size_t>(f->length)) : 0;
    return std::string(s, len);
}

bool hasAlnum(const std::string &s)
{
    // The cast matters because isalnum is undefined for negative values, which bytes above 127
    // have where char is signed.
    for (char c : s)
        if (isalnum(static_cast<unsigned char>(c)))
            return true;
    return false;
}

// Shows TEXT in a display-only field (a placeholder keeps the height).
void setDisplayText(Widget button, const std::string &text)
{
    // Text without a letter or digit, such as "-", counts as blank too. Blank fields get the
    // placeholder painted in the background colour, so it takes up the height of a line but cannot
    // be seen.
    bool blank = !hasAlnum(text);
    XmString s = XmStringCreateLocalized(const_cast<char *>(blank ? "ABC" : text.c_str()));
    Pixel bg = 0, fg = 0;
    XtVaGetValues(button, XmNbackground, &bg, NULL);
    if (blank) {
        XtVaSetValues(button, XmNlabelString, s, XmNforeground, bg, NULL);
    } else {
        // The colour comes from the parent, not from the button, since an earlier blank text may
        // have set the button's own foreground to its background and the new text would stay
        // invisible.
        XtVaGetValues(XtParent(button), XmNforeground, &fg, NULL);
        XtVaSetValues(button, XmNlabelString, s, XmNforeground, fg, NULL);
    }
    XmStringFree(s);
}

} // namespace

extern "C" {

// The size is read while the label is still unmanaged, so it is the one the label computed from
// its text, before the work form lays it out. finishItem comes last because it needs the widget,
// width and height to be filled in.
XjtDeskItem *SetLabel(XjtDesk *desk, float x, float y, const char *text, XjtDeskItem **out)
{
    auto *item = newItem<XjtDeskItem>(desk);
    if (!item)
        return store(nullptr, out);
    Dimension px, py;
    pixels(x, y, &px, &py);
    XmString s = ltor(tvi18n_gettext(text ? text : ""));
    item->widget = XtVaCreateWidget("xjtLabel", xmLabelWidgetClass, desk->work, XmNlabelString, s,
        XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, py,
        XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, px, NULL);
    XmStringFree(s);
    item->width = dim(item->widget, XmNwidth);
    item->height = dim(item->widget, XmNheight);
    XtManageChild(item->widget);
    return finishItem(item, freeItem, px, py, out);
}

XjtDeskItem *SetButton(XjtDesk *desk, float x, float y, const char *label, XjtDeskItem **out)
{
    auto *rec = newItem<XjtDeskButton>(desk);
    if (!rec)
        return store(nullptr, out);
    XjtDeskItem *item = &rec->item;
    Dimension px, py;
    pixels(x, y, &px, &py);
    XmString s = ltor(tvi18n_gettext(label ? label : ""));
    Widget b = XtVaCreateWidget("xjtButton", xmPushButtonWidgetClass, desk->work, XmNlabelString, s,
        XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, py,
        XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, px, NULL);
    XmStringFree(s);
    item->widget = b;
    rec->translations = translationsOf(b);
    Dimension mw = dim(b, XmNmarginWidth), mh = dim(b, XmNmarginHeight);
    Dimension st = dim(b, XmNshadowThickness), ht = dim(b, XmNhighlightThickness);
    // The recorded size adds margin, shadow and highlight on both sides to the widget's own size.
    // A button 60 wide with 2 pixels of each is entered as 60 + 2 * (2 + 2 + 2) = 72, and that
    // value feeds the desk's extents.
    item->width = dim(b, XmNwidth) + 2 * (mw + st + ht);
    item->height = dim(b, XmNheight) + 2 * (mh + st + ht);
    XtAddCallback(b, XmNactivateCallback, buttonActivated, rec);
    XtManageChild(b);
    return finishItem(item, freeItem, px, py, out);
}

// Reading consumes the press: the flag is cleared even when PRESSED is null, so a second call
// gives 0 until the button is activated again.
void GetButton(XjtDeskItem *item, int *pressed)
{
    if (!validItem(item))
        return;
    auto *rec = reinterpret_cast<XjtDeskButton *>(item);
    if (pressed)
        *pressed = rec->pressed;
    rec->pressed = 0;
}

// The sign of LENGTH picks the orientation: zero or more makes a horizontal line, a negative value
// a vertical one of that magnitude. A line longer than the screen is tied to the far edge of the
// form instead of getting a fixed size.
XjtDeskItem *SetSeparator(XjtDesk *desk, float x, float y, float length, int type, XjtDeskItem **out)
{
    auto *item = newItem<XjtDeskItem>(desk);
    if (!item)
        return store(nullptr, out);
    Dimension px, py;
    pixels(x, y, &px, &py);
    // The position is moved inward by the shadow of the work form, so the line does not start on
    // top of the form's border.
    Dimension shadow = dim(desk->work, XmNshadowThickness);
    px += shadow;
    py += shadow;
    // Indexed directly by the 1-based separator type; slot 0 only keeps the numbering aligned.
    static const unsigned char kTypes[] = {XmSHADOW_ETCHED_IN, XmSHADOW_ETCHED_IN, XmSHADOW_ETCHED_OUT,
                                           XmSINGLE_LINE, XmDOUBLE_LINE, XmSINGLE_DASHED_LINE,
                                           XmDOUBLE_DASHED_LINE};
    // A type outside 2 to 6 falls back to the etched-in line, which is also type 1.
    unsigned char sepType = (type >= 2 && type <= 6) ? kTypes[type] : kTypes[1];
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNseparatorType, sepType); n++;
    placeAt(args, n, px, py);
    Screen *scr = XtScreen(desk->work);
    Dimension lw = 0, lh = 0;
    if (length >= 0) {
        cm_pix(length, 0, &lw, nullptr);
        XtSetArg(args[n], XmNorientation, XmHORIZONTAL); n++;
        // For example, a length of 4000 pixels on a screen 1920 wide drops the fixed width and
        // attaches the right edge, with the left offset reused as the margin.
        if (lw > WidthOfScreen(scr)) {
            XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
            XtSetArg(args[n], XmNrightOffset, px); n++;
        } else {
            XtSetArg(args[n], XmNwidth, lw); n++;
        }
    } else {
        cm_pix(0, -length, nullptr, &lh);
        XtSetArg(args[n], XmNorientation, XmVERTICAL); n++;
        // The vertical case works the same way, except that the line runs down to the bottom edge
        // without a margin.
        if (lh > HeightOfScreen(scr)) {
            XtSetArg(args[n], XmNbottomAttachment, XmATTACH_FORM); n++;
        } else {
            XtSetArg(args[n], XmNheight, lh); n++;
        }
    }
    item->widget = XtCreateWidget("xjtSeparator", xmSeparatorWidgetClass, desk->work, args, n);
    item->width = dim(item->widget, XmNwidth);
    item->height = dim(item->widget, XmNheight);
    // This repeats the ownership step of finishItem but leaves out raiseExtents, so separators do
    // not enlarge the desk. Anything added to finishItem for all items has to be added here as
    // well.
    XtAddCallback(item->widget, XmNdestroyCallback, freeItem, item);
    XtManageChild(item->widget);
    return store(item, out);
}

// The meaning of POSITIONS depends on POLICY. For multiple and extended selection it is an array
// of COUNT flags, so {1, 0, 1} preselects items 1 and 3; otherwise only positions[0] is used, as a
// 1-based position. A null pointer means no preselection by this call. The title is a separate
// child of the work form, above the frame, while the item's outer widget is the frame.
XjtDeskItem *SetScrolledListExt(XjtDesk *desk, float x, float y, const char *label, const char *items,
                                int count, int rows, int *positions, int policy, XjtDeskItem **out)
{
    auto *rec = newItem<XjtDeskList>(desk);
    if (!rec)
        return store(nullptr, out);
    XjtDeskItem *item = &rec->item;
    if (count < 0)
        count = -count;
    if (positions && count > 0)
        positions[0] = std::max(1, std::min(positions[0], count));
    Dimension px, py;
    pixels(x, y, &px, &py);
    Widget title = nullptr;
    if (label && *label) {
        XmString s = ltor(tvi18n_gettext(label));
        title = XtVaCreateManagedWidget("xjtLabel", xmLabelWidgetClass, desk->work, XmNlabelString, s,
            XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, py,
            XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, px, NULL);
        XmStringFree(s);
    }
    // With a title the frame hangs directly below it and the title carries the vertical offset;
    // without one the frame takes the offset itself.
    Widget frame = XtVaCreateWidget("xjtFrame", xmFrameWidgetClass, desk->work, XmNshadowType, XmSHADOW_OUT,
        XmNtopAttachment, title ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, title,
        XmNtopOffset, title ? 0 : py, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, px, NULL);
    std::vector<std::string> texts = splitList(items, count);
    std::vector<XmString> xms;
    std::vector<XmString> selected;
    for (int i = 0; i < count; ++i) {
        xms.push_back(XmStringCreateLocalized(const_cast<char *>(texts[i].c_str())));
        // The selected vector shares the string pointers of the item vector and owns none of them.
        if ((policy == XmMULTIPLE_SELECT || policy == XmEXTENDED_SELECT) && positions && positions[i])
            selected.push_back(xms.back());
    }
    Arg args[12];
    Cardinal n = 0;
    XtSetArg(args[n], XmNitems, xms.empty() ? nullptr : xms.data()); n++;
    XtSetArg(args[n], XmNitemCount, count); n++;
    XtSetArg(args[n], XmNvisibleItemCount, rows > 0 ? rows : 1); n++;
    XtSetArg(args[n], XmNselectionPolicy, policy); n++;
    XtSetArg(args[n], XmNlistSizePolicy, XmRESIZE_IF_POSSIBLE); n++;
    if (!selected.empty()) {
        XtSetArg(args[n], XmNselectedItems, selected.data()); n++;
        XtSetArg(args[n], XmNselectedItemCount, static_cast<int>(selected.size())); n++;
    }
    // The call returns the list, not the scrolled window that it places between the frame and the
    // list; that one is reached through XtParent further down.
    Widget list = XmCreateScrolledList(frame, const_cast<char *>("xjtScrolledList"), args, n);
    // The list has copied its items and selection by now. Each string is freed once through this
    // vector, so the shared pointers in the selected vector must not be freed again.
    for (XmString s : xms)
        XmStringFree(s);
    // The single-selection policies get their choice here. Scrolling is done only when the
    // position is out of view: with top 1 and 4 rows, position 4 is already visible, while 5 is
    // brought in as the last visible row.
    if (policy != XmMULTIPLE_SELECT && policy != XmEXTENDED_SELECT && positions && count > 0) {
        int pos = positions[0];
        int top = 1;
        XtVaGetValues(list, XmNtopItemPosition, &top, NULL);
        if (pos < top)
            XmListSetPos(list, pos);
        else if (pos >= top + rows)
            XmListSetBottomPos(list, pos);
        // False suppresses the selection callbacks, since this is a setting made by the program
        // and not by the user.
        XmListSelectPos(list, pos, False);
        rec->selected = pos;
    }
    XtManageChild(list);
    rec->list = list;
    rec->title = title;
    rec->translations = translationsOf(list);
    item->widget = frame;
    Widget sw = XtParent(list);
    Widget vsb = nullptr;
    Pixel bg = 0;
    XtVaGetValues(sw, XmNverticalScrollBar, &vsb, NULL);
    XtVaGetValues(desk->dialog, XmNbackground, &bg, NULL);
    int w = dim(list, XmNwidth);
    // The bar adds to the width only when it is managed, that is, when it takes up room beside the
    // list.
    if (vsb && XtIsManaged(vsb)) {
        XjtSetScrollbarColor(vsb, bg);
        w += dim(vsb, XmNwidth);
    }
    w += dim(sw, XmNspacing) + 2 * dim(frame, XmNshadowThickness);
    Dimension lw = dim(title, XmNwidth);
    // A title wider than the list widens the frame to match, so the two line up and the item's
    // width covers both.
    if (w < lw) {
        w = lw;
        XtVaSetValues(frame, XmNwidth, lw, NULL);
    }
    item->width = static_cast<unsigned short>(w);
    // The title's height is included because the item starts at the title; without a title it
    // contributes 0.
    item->height = static_cast<unsigned short>(dim(list, XmNheight) + 2 * dim(frame, XmNshadowThickness) +
                                                dim(title, XmNheight));
    XtManageChild(frame);
    return finishItem(item, freeItem, px, py, out);
}

XjtDeskItem *SetScrolledList(XjtDesk *desk, float x, float y, const char *label, const char *items,
                             int count, int rows, int position, XjtDeskItem **out)
{
    // Passes the address of the local parameter, so limiting the position to the list does not
    // reach the caller's variable. With 5 items, position 9 selects item 5 and position 0 selects
    // item 1.
    return SetScrolledListExt(desk, x, y, label, items, count, rows, &position, XmBROWSE_SELECT, out);
}

// Gives the first selected position, counted from 1, or 0 when nothing is selected. The list
// widget is asked each time, so a selection made by the user is seen.
void GetScrolledList(XjtDeskItem *item, int *position)
{
    if (!validItem(item))
        return;
    auto *rec = reinterpret_cast<XjtDeskList *>(item);
    int *pos = nullptr, n = 0;
    if (XmListGetSelectedPos(rec->list, &pos, &n) && n > 0) {
        if (position)
            *position = pos[0];
        // XmListGetSelectedPos allocates the array, and here only its first element is needed.
        XtFree(reinterpret_cast<char *>(pos));
    } else if (position) {
        *position = 0;
    }
}

void GetScrolledListExt(XjtDeskItem *item, int **positions, int *count)
{
    if (!validItem(item))
        return;
    auto *rec = reinterpret_cast<XjtDeskList *>(item);
    int *pos = nullptr, n = 0;
    // On failure the outputs are reset, so the caller receives a null array with a count of 0.
    if (!XmListGetSelectedPos(rec->list, &pos, &n)) {
        pos = nullptr;
        n = 0;
    }
    // Ownership moves to the caller along with the pointer. When the caller wants only the count,
    // the array is released here; XtFree accepts null.
    if (positions)
        *positions = pos;
    else
        XtFree(reinterpret_cast<char *>(pos));
    if (count)
        *count = n;
}

void ChangeScrolledList(XjtDeskItem *item, int position)
{
    if (!validItem(item))
        return;
    XmListSelectPos(reinterpret_cast<XjtDeskList *>(item)->list, position, False);
}

// Here POSITIONS holds N 1-based positions, not the flags per item that creation takes for
// multiple selection: {1, 3} selects items 1 and 3. The old selection is cleared first so that
// only the new one remains, and no callbacks run.
void ChangeScrolledListExt(XjtDeskItem *item, int *positions, int n)
{
    if (!validItem(item) || !positions)
        return;
    Widget list = reinterpret_cast<XjtDeskList *>(item)->list;
    int items = 0;
    XtVaGetValues(list, XmNitemCount, &items, NULL);
    XmListDeselectAllItems(list);
    for (int i = 0; i < n && i < items; ++i)
        XmListSelectPos(list, positions[i], False);
}

// The row column inside the frame enforces the single choice, so the toggles need no callbacks and
// GetRadioBox reads their states directly. A negative COUNT stretches the frame and still makes
// that many choices. An INITIAL outside 1 to the count turns none of them on here.
XjtDeskItem *SetRadioBox(XjtDesk *desk, float x, float y, const char *label, const char *choices,
                         int count, int initial, XjtDeskItem **out)
{
    auto *rec = newItem<XjtDeskToggles>(desk);
    if (!rec)
        return store(nullptr, out);
    XjtDeskItem *item = &rec->item;
    Dimension px, py;
    pixels(x, y, &px, &py);
    Widget frame = makeBoxFrame(desk, px, py, label, count, &rec->title);
    Widget rc = XtVaCreateManagedWidget("", xmRowColumnWidgetClass, frame, XmNradioAlwaysOne, True,
        XmNradioBehavior, True, XmNspacing, 0, XmNorientation, XmVERTICAL, XmNmarginWidth, 0,
        XmNmarginHeight, 0, XmNpacking, XmPACK_TIGHT, NULL);
    std::vector<std::string> texts = splitList(choices, count);
    rec->count = static_cast<int>(texts.size());
    // At least one place is allocated, so the array pointer is usable even for a box without
    // choices.
    rec->toggles = reinterpret_cast<Widget *>(XtCalloc(rec->count ? rec->count : 1, sizeof(Widget)));
    for (int i = 0; i < rec->count; ++i) {
        rec->toggles[i] = makeToggle(rc, "xjtRadioBox", texts[i].c_str(), nullptr, 0);
        if (i + 1 == initial)
            XmToggleButtonSetState(rec->toggles[i], True, False);
    }
    rec->translations = rec->count ? translationsOf(rec->toggles[0]) : nullptr;
    item->widget = frame;
    // The frame is measured only after all toggles exist, because its preferred size depends on
    // them.
    preferredSize(frame, item);
    return finishItem(item, freeToggles, px, py, out);
}

// Scans for the first toggle that is on and gives its 1-based number, or 0 when none is.
void GetRadioBox(XjtDeskItem *item, int *choice)
{
    if (!validItem(item))
        return;
    auto *rec = reinterpret_cast<XjtDeskToggles *>(item);
    int c = 0;
    for (int i = 0; i < rec->count && !c; ++i)
        if (XmToggleButtonGetState(rec->toggles[i]))
            c = i + 1;
    if (choice)
        *choice = c;
}

void ChangeRadioBox(XjtDeskItem *item, int choice)
{
    if (!validItem(item))
        return;
    auto *rec = reinterpret_cast<XjtDeskToggles *>(item);
    if (choice < 1 || choice > rec->count)
        return;   // outside the choices: nothing changes
    // Writes each toggle, so the old choice is cleared in the same pass that sets the new one;
    // False keeps callbacks from running.
    for (int i = 0; i < rec->count; ++i)
        XmToggleButtonSetState(rec->toggles[i], i + 1 == choice, False);
}

XjtDeskItem *SetOptionMenu(XjtDesk *desk, float x, float y, const char *label, void *,
                           const char *choices, int count, int initial, XjtDeskItem **out)
{
    auto *rec = newItem<XjtDeskOptionMenu>(desk);
    if (!rec)
        return store(nullptr, out);
    XjtDeskItem *item = &rec->item;
    Dimension px, py;
    pixels(x, y, &px, &py);
    std::vector<std::string> texts = splitList(choices, count);
    rec->count = static_cast<int>(texts.size());
    // Limits the start entry to the menu: with 3 entries, 7 becomes 3 and 0 becomes 1. The inner
    // maximum keeps the upper bound at 1 or more when the menu is empty.
    initial = std::max(1, std::min(initial, std::max(rec->count, 1)));
    Arg pa[2];
    XtSetArg(pa[0], XmNtearOffModel, XmTEAR_OFF_DISABLED);
    // The pane and its entries have to exist before the option menu, which takes the pane as its
    // submenu and one entry as its shown choice.
    rec->pane = XmCreatePulldownMenu(desk->work, const_cast<char *>("xjtPulldownMenu"), pa, 1);
    rec->entries = reinterpret_cast<Widget *>(XtCalloc(rec->count ? rec->count : 1, sizeof(Widget)));
    for (int i = 0; i < rec->count; ++i) {
        XmString s = ltor(tvi18n_gettext(texts[i].c_str()));
        // The untranslated text serves as the widget name, so resource settings for an entry do
        // not depend on the language; only the label is translated. An empty text gets a fixed
        // name.
        rec->entries[i] = XtVaCreateManagedWidget(texts[i].empty() ? "entry" : texts[i].c_str(),
            xmPushButtonWidgetClass, rec->pane, XmNlabelString, s, XmNuserData, rec, NULL);
        XmStringFree(s);
        XtAddCallback(rec->entries[i], XmNactivateCallback, optionChosen, rec);
    }
    // An empty menu reports 0, although the limited start value is 1. For other menus this must
    // agree with the entry given as menu history below, as GetOptionMenu reads only this field.
    rec->chosen = rec->count ? initial : 0;
    XmString ls = ltor(tvi18n_gettext(label ? label : ""));
    Arg args[16];
    Cardinal n = 0;
    XtSetArg(args[n], XmNspacing, 0); n++;
    XtSetArg(args[n], XmNentryBorder, 0); n++;
    XtSetArg(args[n], XmNmarginWidth, 0); n++;
    XtSetArg(args[n], XmNmarginHeight, 0); n++;
    placeAt(args, n, px, py);
    XtSetArg(args[n], XmNlabelString, ls); n++;
    XtSetArg(args[n], XmNsubMenuId, rec->pane); n++;
    if (rec->count) {
        XtSetArg(args[n], XmNmenuHistory, rec->entries[initial - 1]); n++;
    }
    Widget menu = XmCreateOptionMenu(desk->work, const_cast<char *>("xjtOptionMenu"), args, n);
    XmStringFree(ls);
    // The margins of both gadgets are cleared as well, since the zero margins passed above apply
    // only to the row column around them.
    XtVaSetValues(XmOptionButtonGadget(menu), XmNmarginWidth, 0, NULL);
    XtVaSetValues(XmOptionLabelGadget(menu), XmNmarginWidth, 0, NULL);
    rec->translations = rec->count ? translationsOf(rec->entries[0]) : nullptr;
    item->widget = menu;
    XtManageChild(menu);
    preferredSize(menu, item);
    return finishItem(item, freeOptionMenu, px, py, out);
}

// Returns the number kept by optionChosen instead of asking the menu, so before any choice by the
// user it is the start entry.
void GetOptionMenu(XjtDeskItem *item, int *choice)
{
    if (!validItem(item))
        return;
    if (choice)
        *choice = reinterpret_cast<XjtDeskOptionMenu *>(item)->chosen;
}

// Two or more boxes get a frame with the optional title; a single one sits directly in the work
// form, and LABEL is then not shown. STATES has one flag per box, nonzero meaning on; with a null
// pointer this call sets no states.
XjtDeskItem *SetCheckBox(XjtDesk *desk, float x, float y, const char *label, const char *choices,
                         int count, int *states, XjtDeskItem **out)
{
    auto *rec = newItem<XjtDeskToggles>(desk);
    if (!rec)
        return store(nullptr, out);
    XjtDeskItem *item = &rec->item;
    Dimension px, py;
    pixels(x, y, &px, &py);
    int boxes = count < 0 ? -count : count;
    Widget outer, form;
    if (boxes > 1) {
        outer = makeBoxFrame(desk, px, py, label, count, &rec->title);
        form = XtVaCreateManagedWidget("", xmFormWidgetClass, outer, NULL);
    } else {
        outer = form = XtVaCreateManagedWidget("", xmFormWidgetClass, desk->work,
            XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, py,
            XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, px, NULL);
    }
    std::vector<std::string> texts = splitList(choices, boxes);
    rec->count = boxes;
    rec->toggles = reinterpret_cast<Widget *>(XtCalloc(boxes ? boxes : 1, sizeof(Widget)));
    for (int i = 0; i < boxes; ++i) {
        Arg args[6];
        Cardinal n = 0;
        XtSetArg(args[n], XmNleftAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNrightAttachment, XmATTACH_FORM); n++;
        XtSetArg(args[n], XmNindicatorType, XmN_OF_MANY); n++;
        // The first box is attached to the top of the form and each later one to the box before
        // it, so the boxes must be created in order.
        if (i == 0) {
            XtSetArg(args[n], XmNtopAttachment, XmATTACH_FORM); n++;
        } else {
            XtSetArg(args[n], XmNtopAttachment, XmATTACH_WIDGET); n++;
            XtSetArg(args[n], XmNtopWidget, rec->toggles[i - 1]); n++;
        }
        rec->toggles[i] = makeToggle(form, "xjtCheckBox", texts[i].c_str(), args, n);
        if (states)
            XmToggleButtonSetState(rec->toggles[i], states[i] != 0, False);
    }
    rec->translations = boxes ? translationsOf(rec->toggles[0]) : nullptr;
    item->widget = outer;
    preferredSize(outer, item);
    return finishItem(item, freeToggles, px, py, out);
}

// STATES must have room for one int per box; each is written as exactly 0 or 1.
void GetCheckBox(XjtDeskItem *item, int *states)
{
    if (!validItem(item) || !states)
        return;
    auto *rec = reinterpret_cast<XjtDeskToggles *>(item);
    for (int i = 0; i < rec->count; ++i)
        states[i] = XmToggleButtonGetState(rec->toggles[i]) ? 1 : 0;
}

// Signs select the layout. A negative KIND makes a display-only line. LABELWIDTH above 0 reserves
// that room to the left, 0 puts the field right after the label, and below 0 puts the label on
// top. COLUMNS above 0 fixes the width, 0 makes a stretched read-only field, and below 0 a
// stretched editable one. Negative ROWS also ties the field to the bottom of the desk.
XjtDeskItem *SetEditMultiField(XjtDesk *desk, float x, float y, const char *label, float labelWidth,
                               void *value, int kind, int length, int rows, int columns, XjtDeskItem **out)
{
    auto *rec = newItem<XjtDeskEditField>(desk);
    if (!rec)
        return store(nullptr, out);
    XjtDeskItem *item = &rec->item;
    if (length < 0)
        length = 0;
    // Kept for the record; GetEditField and ChangeEditField work on the pointer passed to them,
    // not on this one.
    rec->value = value;
    rec->kind = kind;
    rec->length = length;
    rec->rows = rows;
    Dimension px, py, lwpx = 0;
    pixels(x, y, &px, &py);
    cm_pix(labelWidth < 0 ? -labelWidth : labelWidth, 0, &lwpx, nullptr);

    Widget form = XtVaCreateWidget("xjtForm", xmFormWidgetClass, desk->work,
        XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, py,
        XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, px, NULL);
    Widget lab = nullptr;
    // A label of one blank is treated like no label, so no widget is made for it.
    if (label && *label && strcmp(label, " ") != 0) {
        XmString s = ltor(tvi18n_gettext(label));
        lab = XtVaCreateManagedWidget("xjtLabel", xmLabelWidgetClass, form, XmNlabelString, s,
            XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
            XmNmarginWidth, 0, XmNmarginHeight, 0, NULL);
        XmStringFree(s);
    }
    rec->label = lab;
    std::string initial = formatValue(rec, value);
    if (length > 0 && initial.size() > static_cast<size_t>(length) && (kind < 0 ? -kind : kind) != 1 &&
        (kind < 0 ? -kind : kind) != 2 && (kind < 0 ? -kind : kind) != 3)
        initial.resize(length);

    // A display-only field is one line high whatever ROWS says.
    bool display = kind < 0;
    int absRows = rows < 0 ? -rows : rows;
    if (display)
        absRows = 1;
    Widget text, outer, frame = nullptr;
    // A drawn button stands in for the text widget here, so rec->text is not always a text widget.
    // Code that calls XmText functions on it must check the sign of the kind first.
    if (display) {
        text = XtVaCreateWidget("xjtTextLabel", xmDrawnButtonWidgetClass, form, XmNlabelType, XmSTRING,
            XmNshadowType, XmSHADOW_IN, XmNalignment, XmALIGNMENT_BEGINNING,
            XmNrightAttachment, XmATTACH_FORM, XmNtraversalOn, False, NULL);
        setDisplayText(text, initial);
        outer = text;
    } else if (absRows <= 1) {
        // The table is parsed once and shared by all single-line fields. It makes the up and down
        // arrows move between fields like Tab, which is free to do because such a field has no
        // other line to go to.
        static XtTranslations upDown = nullptr;
        if (!upDown)
            upDown = XtParseTranslationTable("#override\n<Key> osfUp:\tprocess-tab(Prev)\n"
                                             "<Key> osfDown:\tprocess-tab(Next)\n");
        text = XtVaCreateWidget("xjtTextField", xmTextWidgetClass, form,
            XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
            XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, NULL);
        XtOverrideTranslations(text, upDown);
        outer = text;
    } else {
        frame = XtVaCreateWidget("xjtFrame", xmFrameWidgetClass, form, XmNshadowType, XmSHADOW_OUT,
            XmNtopAttachment, lab ? XmATTACH_WIDGET : XmATTACH_FORM, XmNtopWidget, lab,
            XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
            XmNrightAttachment, XmATTACH_FORM, NULL);
        Arg args[10];
        Cardinal n = 0;
        XtSetArg(args[n], XmNrows, absRows); n++;
        XtSetArg(args[n], XmNeditMode, XmMULTI_LINE_EDIT); n++;
        XtSetArg(args[n], XmNscrollVertical, True); n++;
        // Horizontal scrolling and word wrap exclude each other: rows -4 with columns -40 scrolls
        // sideways, while rows 4 with columns 40 wraps long lines.
        XtSetArg(args[n], XmNscrollHorizontal, rows < 0 && columns < 0); n++;
        XtSetArg(args[n], XmNscrollingPolicy, XmAPPLICATION_DEFINED); n++;
        XtSetArg(args[n], XmNscrollBarDisplayPolicy, XmAS_NEEDED); n++;
        XtSetArg(args[n], XmNspacing, 0); n++;
        XtSetArg(args[n], XmNwordWrap, !(rows < 0 && columns < 0)); n++;
        text = XmCreateScrolledText(frame, const_cast<char *>("xjtText"), args, n);
        outer = frame;
    }
    rec->text = text;
    if (!display) {
        // Limits what the user can type, in characters; GetEditField applies the same number again
        // as bytes when it copies the text out.
        XtVaSetValues(text, XmNmaxLength, length, NULL);
        XmTextSetString(text, const_cast<char *>(initial.c_str()));
        // A single-line field starts with the cursor behind the text, so typing continues it.
        if (absRows <= 1)
            XmTextSetInsertionPosition(text, XmTextGetLastPosition(text));
    }
    if (columns > 0) {
        if (!display)
            XtVaSetValues(text, XmNcolumns, static_cast<short>(columns), NULL);
    } else {
        // The form stretches to the right edge of the desk. When the label is on top, the left
        // offset is repeated as the right margin; otherwise the form runs up to the edge.
        XtVaSetValues(form, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, labelWidth < 0 ? px : 0, NULL);
        if (columns == 0) {
            if (!display)
                XtVaSetValues(text, XmNtraversalOn, False, XmNeditable, False,
                              XmNcursorPositionVisible, False, NULL);
        } else if (!display) {
            XtVaSetValues(text, XmNcolumns, static_cast<short>(-columns), NULL);
        }
    }
    if (rows < 0 && !display)
        XtVaSetValues(form, XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, py, NULL);
    XtManageChild(text);
    rec->translations = translationsOf(text);
    XtVaGetValues(text, XmNbackground, &rec->background, NULL);

    // Measuring starts with the text and the frame's shadow on both sides; scroll bars and label
    // are added below. The columns and rows must already be set, or the sizes read here would be
    // those of the defaults.
    int fs = frame ? dim(frame, XmNshadowThickness) : 0;
    int w = dim(text, XmNwidth) + 2 * fs;
    int h = dim(text, XmNheight) + 2 * fs;
    if (frame) {
        Widget sw = XtParent(text);
        Widget hsb = nullptr, vsb = nullptr;
        Pixel bg = 0;
        XtVaGetValues(sw, XmNhorizontalScrollBar, &hsb, XmNverticalScrollBar, &vsb, NULL);
        XtVaGetValues(desk->dialog, XmNbackground, &bg, NULL);
        // A scroll bar is coloured and counted only when it is managed, so an unused one does not
        // enlarge the item.
        if (hsb && XtIsManaged(hsb)) {
            XjtSetScrollbarColor(hsb, bg);
            h += dim(hsb, XmNheight);
        }
        if (vsb && XtIsManaged(vsb)) {
            XjtSetScrollbarColor(vsb, bg);
            w += dim(vsb, XmNwidth);
        }
        XtManageChild(frame);
    }
    int lw = dim(lab, XmNwidth), lh = dim(lab, XmNheight);
    // With a text of 200 by 24 and a label of 60 by 18, the label beside the text gives a width of
    // 260, while the label on top gives 200 by 42.
    if (labelWidth == 0 && lab) {
        XtVaSetValues(outer, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_WIDGET,
                      XmNleftWidget, lab, NULL);
        w += lw;
    } else if (labelWidth < 0 && lab) {
        XtVaSetValues(outer, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, lab,
                      XmNleftAttachment, XmATTACH_FORM, NULL);
        w = std::max(w, lw);
        h += lh;
    } else if (labelWidth > 0) {
        // A label longer than its room pushes the field right.
        int room = std::max<int>(lwpx, lab ? lw + 12 : 0);
        XtVaSetValues(outer, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                      XmNleftOffset, room, NULL);
        w += room;
    }
    if (lab && labelWidth >= 0) {
        // Centres the label on the height of the field: a field 30 high and a label 18 high give
        // an offset of 6. A label taller than the field stays at the top.
        int off = (h - lh) / 2;
        XtVaSetValues(lab, XmNtopOffset, off > 0 ? off : 0, NULL);
    }
    item->widget = form;
    item->width = static_cast<unsigned short>(w);
    item->height = static_cast<unsigned short>(h);
    XtManageChild(form);
    return finishItem(item, freeItem, px, py, out);
}

XjtDeskItem *SetEditField(XjtDesk *desk, float x, float y, const char *label, float labelWidth,
                          void *value, int kind, int length, int columns, XjtDeskItem **out)
{
    // One row selects the single-line form, so no frame or scroll bars are made.
    return SetEditMultiField(desk, x, y, label, labelWidth, value, kind, length, 1, columns, out);
}

// Converts the current text by the kind given at creation, so VALUE must point to an int, a float
// or a buffer accordingly. Display-only fields return early and leave VALUE unchanged, as they
// have no text widget to read.
void GetEditField(XjtDeskItem *item, void *value)
{
    if (!validItem(item) || !value)
        return;
    auto *rec = reinterpret_cast<XjtDeskEditField *>(item);
    if (rec->kind < 0)
        return;
    char *text = XmTextGetString(rec->text);
    if (!text)
        return;
    // Conversion stops at the first character that does not fit: "12abc" gives 12, and text
    // without a number gives 0. No error is reported to the caller.
    if (rec->kind == 1) {
        *static_cast<int *>(value) = static_cast<int>(strtol(text, nullptr, 10));
    } else if (rec->kind == 2 || rec->kind == 3) {
        *static_cast<float *>(value) = static_cast<float>(strtod(text, nullptr));
    } else {
        char *dest = static_cast<char *>(value);
        // With length 5 and the text "ABCDEFG", n is 5, so five bytes are copied and the
        // terminator becomes the sixth.
        size_t n = strnlen(text, static_cast<size_t>(rec->length));
        memcpy(dest, text, n);
        dest[n] = '\0';   // the bound buffer holds length + 1 bytes
    }
    // XmTextGetString returns a copy that the caller has to free.
    XtFree(text);
}

// Shows VALUE using the kind and length from creation, without storing it in the bound variable. A
// null VALUE empties the field.
void ChangeEditField(XjtDeskItem *item, void *value)
{
    if (!validItem(item))
        return;
    auto *rec = reinterpret_cast<XjtDeskEditField *>(item);
    std::string text = formatValue(rec, value);
    // Display-only fields hold a drawn button, so they must leave before the XmText calls below.
    if (rec->kind < 0) {
        setDisplayText(rec->text, text);
        return;
    }
    XmTextSetString(rec->text, const_cast<char *>(text.c_str()));
    int absRows = rec->rows < 0 ? -rec->rows : rec->rows;
    if (absRows <= 1)
        XmTextSetInsertionPosition(rec->text, XmTextGetLastPosition(rec->text));
}

// Fortran twins.
XjtDeskItem *setlabel_(XjtDesk **d, float *x, float *y, const char *text, XjtDeskItem **item)
{
    // A null desk reference becomes a null desk, but the coordinates are dereferenced before
    // SetLabel can check anything, so they must be valid in any case. The twins below that take
    // coordinates follow the same rule.
    return SetLabel(d ? *d : nullptr, *x, *y, text, item);
}
XjtDeskItem *setbutton_(XjtDesk **d, float *x, float *y, const char *label, XjtDeskItem **item)
{
    return SetButton(d ? *d : nullptr, *x, *y, label, item);
}
void getbutton_(XjtDeskItem **item, int *pressed) { GetButton(item ? *item : nullptr, pressed); }
XjtDeskItem *setseparator_(XjtDesk **d, float *x, float *y, float *length, int *type, XjtDeskItem **item)
{
    return SetSeparator(d ? *d : nullptr, *x, *y, *length, *type, item);
}
XjtDeskItem *setscrolledlist_(XjtDesk **d, float *x, float *y, const char *label, const char *items,
                              int *count, int *rows, int *position, XjtDeskItem **item)
{
    // The position goes on as a value, so the Fortran variable keeps its number even when the list
    // limits it.
    return SetScrolledList(d ? *d : nullptr, *x, *y, label, items, *count, *rows, *position, item);
}
void getscrolledlist_(XjtDeskItem **item, int *position) { GetScrolledList(item ? *item : nullptr, position); }
void changescrolledlist_(XjtDeskItem **item, int *position)
{
    // A missing position means the first item.
    ChangeScrolledList(item ? *item : nullptr, position ? *position : 1);
}
XjtDeskItem *setradiobox_(XjtDesk **d, float *x, float *y, const char *label, const char *choices,
                          int *count, int *initial, XjtDeskItem **item)
{
    return SetRadioBox(d ? *d : nullptr, *x, *y, label, choices, *count, *initial, item);
}
void getradiobox_(XjtDeskItem **item, int *choice) { GetRadioBox(item ? *item : nullptr, choice); }
void changeradiobox_(XjtDeskItem **item, int *choice)
{
    // A missing choice becomes 0, which lies outside the choices and therefore changes nothing.
    ChangeRadioBox(item ? *item : nullptr, choice ? *choice : 0);
}
XjtDeskItem *setoptionmenu_(XjtDesk **d, float *x, float *y, const char *label, void *ignored,
                            const char *choices, int *count, int *initial, XjtDeskItem **item)
{
    return SetOptionMenu(d ? *d : nullptr, *x, *y, label, ignored, choices, *count, *initial, item);
}
void getoptionmenu_(XjtDeskItem **item, int *choice) { GetOptionMenu(item ? *item : nullptr, choice); }
XjtDeskItem *setcheckbox_(XjtDesk **d, float *x, float *y, const char *label, const char *choices,
                          int *count, int *states, XjtDeskItem **item)
{
    // STATES is passed on as it is, since it is an array with one element per box and not a single
    // value.
    return SetCheckBox(d ? *d : nullptr, *x, *y, label, choices, *count, states, item);
}
void getcheckbox_(XjtDeskItem **item, int *states) { GetCheckBox(item ? *item : nullptr, states); }
XjtDeskItem *seteditfield_(XjtDesk **d, float *x, float *y, const char *label, float *labelWidth,
                           void *value, int *kind, int *length, int *columns, XjtDeskItem **item)
{
    // VALUE is already an address and goes through unchanged. The label must end with a NUL, since
    // no text length is taken from the caller.
    return SetEditField(d ? *d : nullptr, *x, *y, label, *labelWidth, value, *kind, *length, *columns, item);
}
void geteditfield_(XjtDeskItem **item, void *value) { GetEditField(item ? *item : nullptr, value); }
void changeeditfield_(XjtDeskItem **item, void *value) { ChangeEditField(item ? *item : nullptr, value); }

} // extern "C"
