// The project information dialog: name, file, creation and last change of
// a project, and its author, description and comments.
#include <Xm/Xm.h>
#include <Xm/Text.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "prjdlgutil.h"
#include "prjinfo.h"
#include "projectdb/pdb_ops.h"
#include "toolkit/desk.h"

namespace {

// Longest text, in bytes, taken from each of the three editable fields. Their buffers are one byte
// larger, so snprintf can end a text cut at 16383 bytes.
constexpr int kFieldLength = 16383;

// A field whose text the user cannot change.
XjtDeskItem *shownField(XjtDesk *desk, float x, float y, const char *label, float labelWidth, const std::string &text,
                        int columns)
{
    // SetEditField takes a writable buffer, while the text here is const, so it gets a copy with
    // its own end mark.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    XjtDeskItem *item = nullptr;
    SetEditField(desk, x, y, label, labelWidth, buffer.data(), 0, (int)text.size() + 1, columns, &item);
    if (item)
        XtVaSetValues(reinterpret_cast<XjtDeskEditField *>(item)->text, XmNeditable, False,
                      XmNcursorPositionVisible, False, NULL);
    return item;
}

// A null text gives an empty string. Without a newline, find returns npos and substr keeps the
// whole text; "abc\ndef" gives "abc".
std::string firstLine(const char *text)
{
    std::string s = text ? text : "";
    return s.substr(0, s.find('\n'));
}

// Takes TEXT as the project's VALUE when it differs; true when it did.
bool replaced(char *&value, const char *text)
{
    // A null value counts as empty, so an untouched empty field leaves the pointer null and
    // reports no change.
    if (!strcmp(value ? value : "", text))
        return false;
    // The old string is freed here, so pointers taken from the value earlier must not be used
    // after a true return.
    XtFree(value);
    value = XtNewString(text);
    return true;
}

} // namespace

int PrjInfoDialog(Widget shell, ProjectWindow *window)
{
    // A live window record holds its own address in self; a record that does not is refused before
    // its other members are read.
    if (!window || window->self != window)
        return 0;
    struct stat st;
    if (stat(window->file, &st) != 0)
        return 0;
    Widget parent = shell ? shell : window->w.shell;
    std::vector<char> author(kFieldLength + 1), description(kFieldLength + 1), comments(kFieldLength + 1);
    snprintf(author.data(), author.size(), "%s", firstLine(window->author).c_str());
    snprintf(description.data(), description.size(), "%s", window->description ? window->description : "");
    const char *comment = window->comment ? window->comment : "";
    // One leading newline is left out of the display: "\nabc" is shown as "abc", and "\n\nabc"
    // keeps its second newline.
    snprintf(comments.data(), comments.size(), "%s", comment[0] == '\n' ? comment + 1 : comment);
    XjtDesk *desk = nullptr;
    XjtDeskItem *authorField = nullptr, *descriptionField = nullptr, *commentsField = nullptr;
    {
        PrjBusyCursor busy(parent);
        CreateDesk(parent, 5, 5, "Project Information|ProjectInformation", &desk);
        if (!desk)
            return 0;
        const float labels = 2.6f;
        float y = 0.3f, width = 0, height = 0;
        // Each item goes below the one before.
        auto below = [&](XjtDeskItem *item) {
            // The item was created with the old y before this runs, so advancing y affects the
            // next one. At y 0.3, an item 1.0 high puts its successor at 1.45.
            GetDeskItemSize(item, &width, &height);
            y += height + 0.15f;
        };
        below(shownField(desk, 0.3f, y, "Name:", labels, window->name, 50));
        below(shownField(desk, 0.3f, y, "File:", labels, window->file, 50));
        XjtDeskItem *line = nullptr;
        below(SetSeparator(desk, 0.3f, y, 14.5f, XJT_SEP_ETCHED_IN, &line));
        // Without a model this stays null, which both firstLine and free accept.
        char *created = window->model ? PdbGetCreationTime(window->model) : nullptr;
        XjtDeskItem *creation = shownField(desk, 0.3f, y, "Creation:", labels, firstLine(created), 25);
        free(created);
        // Both dates share a row, so y stays put until below(creation). A creation field 10 wide
        // puts the second date at x 10.6.
        GetDeskItemSize(creation, &width, &height);
        struct tm changed;
        localtime_r(&st.st_mtime, &changed);
        shownField(desk, 0.6f + width, y, "Last Change:", 2.9f, PrjFormatTime(&changed), 25);
        below(creation);
        below(SetSeparator(desk, 0.3f, y, 14.5f, XJT_SEP_ETCHED_IN, &line));
        below(SetEditField(desk, 0.3f, y, "Author:", labels, author.data(), 0, kFieldLength, 50, &authorField));
        below(SetEditMultiField(desk, 0.3f, y, "Description:", labels, description.data(), 0, kFieldLength, 4, 50,
                                &descriptionField));
        SetEditMultiField(desk, 0.3f, y, "Comments:", labels, comments.data(), 0, kFieldLength, 4, 50,
                          &commentsField);
        OpenDesk(desk);
        // The first field the user may change has the focus.
        if (authorField)
            XmProcessTraversal(reinterpret_cast<XjtDeskEditField *>(authorField)->text, XmTRAVERSE_CURRENT);
    }
    int answer;
    // Other answers keep the dialog up. On -1 the function returns without reading the fields or
    // calling CloseDesk.
    while ((answer = UseDesk(desk, nullptr)) != 1 && answer != 2 && answer != -1) {
    }
    if (answer == -1)
        return 0;
    if (answer == 1) {
        GetEditField(authorField, author.data());
        GetEditField(descriptionField, description.data());
        GetEditField(commentsField, comments.data());
        bool changed = replaced(window->author, author.data());
        // The call stands left of || so that it runs even when the author has already changed; the
        // other way round, a new description would be dropped.
        changed = replaced(window->description, description.data()) || changed;
        // A stored comment that began with a newline keeps it when the
        // rest is unchanged.
        std::string shownComment = comment[0] == '\n' ? comment + 1 : comment;
        // With "\nabc" stored, an untouched "abc" skips the replacement, while "abd" is stored
        // without the newline. shownComment is a copy because replaced frees the string comment
        // points into.
        if (shownComment != comments.data())
            changed = replaced(window->comment, comments.data()) || changed;
        if (changed)
            window->state |= PRJ_CHANGED;
    }
    CloseDesk(desk);
    return answer == 1;
}
