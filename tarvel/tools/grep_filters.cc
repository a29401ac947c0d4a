// File filters of the search window (the typed "User Pattern" filter and
// the named filters of the file types), the filter field and box, and the
// pattern history with its text form in the ini file.
#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/Xm.h>

#include <cctype>
#include <cstring>
#include <string>

#include "grep.h"
#include "base/i18n.h"
#include "base/paths.h"
#include "toolkit/widgetutil.h"
#include "widgets/ComboBox.h"

namespace {

// Takes a filter back to having no patterns but leaves its name, so GrepSetFilterPatterns can
// refill the same entry; GrepFreeFilters frees the name itself. The fields are nulled because
// addPattern reallocates from them and patternText is tested before use.
void releaseFilter(GrepFilter *filter)
{
    for (int i = 0; i < filter->patternCount; i++) {
        XtFree(filter->patterns[i]);
        // A null pattern asks for the expression to be freed. The slot may already be null, for a
        // pattern that did not compile.
        GrepCompileFilePattern(nullptr, &filter->compiled[i]);
    }
    XtFree(reinterpret_cast<char *>(filter->patterns));
    XtFree(reinterpret_cast<char *>(filter->compiled));
    XtFree(filter->patternText);
    filter->patterns = nullptr;
    filter->compiled = nullptr;
    filter->patternText = nullptr;
    filter->patternCount = 0;
}

// Appends PATTERN to FILTER's patterns (compiled); false when it did not
// compile (it stays in the list all the same).
bool addPattern(GrepFilter *filter, const char *pattern)
{
    int n = filter->patternCount;
    filter->patterns = reinterpret_cast<char **>(XtRealloc(reinterpret_cast<char *>(filter->patterns),
                                                           sizeof(char *) * (n + 1)));
    filter->compiled = reinterpret_cast<regex_t **>(XtRealloc(reinterpret_cast<char *>(filter->compiled),
                                                              sizeof(regex_t *) * (n + 1)));
    filter->patterns[n] = XtNewString(pattern);
    // XtRealloc leaves the new slot uninitialised, and a successful compile first frees whatever
    // the slot points to, so it has to be null here.
    filter->compiled[n] = nullptr;
    // Counted before compiling, so that releaseFilter also frees a pattern that failed.
    filter->patternCount = n + 1;
    return GrepCompileFilePattern(pattern, &filter->compiled[n]) == 1;
}

// Entry 0 is the typed filter and the named ones are 1 to namedCount, so the array holds
// namedCount + 1 entries: with two named filters, n is 3, the array grows to 4 and the new entry
// is filters[3]. The array may move, which makes GrepFilter pointers taken earlier stale; go on
// with the returned one.
GrepFilter *newFilter(GrepTool *tool, const char *name)
{
    int n = tool->namedCount + 1;
    tool->filters = reinterpret_cast<GrepFilter *>(
        XtRealloc(reinterpret_cast<char *>(tool->filters), sizeof(GrepFilter) * (n + 1)));
    memset(&tool->filters[n], 0, sizeof(GrepFilter));
    tool->filters[n].name = XtNewString(name);
    tool->namedCount = n;
    return &tool->filters[n];
}

// The field may be either Motif text class, and each has its own getter. The caller frees the
// result with XtFree.
char *fieldText(Widget field)
{
    return XmIsTextField(field) ? XmTextFieldGetString(field) : XmTextGetString(field);
}

void setFieldText(Widget field, const char *text)
{
    if (XmIsTextField(field))
        XmTextFieldSetString(field, const_cast<char *>(text));
    else
        XmTextSetString(field, const_cast<char *>(text));
}

// Being editable also serves as state: it tells boxCallback that the field holds typed patterns
// and not the name of a filter.
void setFieldEditable(GrepTool *tool, bool on)
{
    XtVaSetValues(tool->filterField, XmNeditable, on, XmNcursorPositionVisible, on, nullptr);
}

// Compares the whole text exactly, so "*.c;*.h" does not find a filter stored as "*.c; *.h". Of
// several equal filters the first wins; 0 means no named filter and is also the index of the typed
// one.
int filterWithText(GrepTool *tool, const char *text)
{
    for (int i = 1; i <= tool->namedCount; i++)
        if (tool->filters[i].patternText && !strcmp(tool->filters[i].patternText, text))
            return i;
    return 0;
}

void selectInBox(GrepTool *tool, int index)
{
    if (!tool->filters || index > tool->namedCount)
        return;
    // Box positions count from 1, as the named filters do, so the index serves for both as long as
    // the box lists them in array order.
    if (index > 0)
        XjtComboBoxSelectPos(tool->filterBox, index, False);
    XmString s = XmStringCreateLocalized(const_cast<char *>(index > 0 ? tool->filters[index].name : ""));
    if (index > 0)
        setFieldText(tool->filterField, tool->filters[index].name);
    XmStringFree(s);
}

// "ActivateFilter": button 1 in the non-editable filter field makes it
// editable and shows the current filter's patterns.
void activateFilter(Widget w, XEvent *, String *, Cardinal *)
{
    // An action procedure gets no closure, so the tool comes from the box's XmNuserData, which
    // GrepInitFilterField sets.
    XtPointer data = nullptr;
    Widget box = XtParent(w);
    XtVaGetValues(box, XmNuserData, &data, nullptr);
    auto *tool = static_cast<GrepTool *>(data);
    if (!tool || !XtIsSensitive(w) || tool->filterField != w)
        return;
    Boolean editable = False;
    XtVaGetValues(w, XmNeditable, &editable, nullptr);
    if (editable)
        return;
    setFieldEditable(tool, true);
    // Until now the field may have shown a filter's name; for editing it shows the patterns behind
    // that name.
    const char *text = tool->filters ? tool->filters[tool->currentFilter].patternText : tool->filterText;
    setFieldText(w, text ? text : "");
}

void boxCallback(Widget w, XtPointer closure, XtPointer callData)
{
    auto *tool = static_cast<GrepTool *>(closure);
    auto *cbs = static_cast<XjtComboBoxCallbackStruct *>(callData);
    Boolean editable = False;
    // Has to be read before GrepApplyFilterText, which makes the field read-only. Enter or loss of
    // focus counts only while the field is editable; otherwise a displayed filter name would be
    // taken for a pattern.
    XtVaGetValues(tool->filterField, XmNeditable, &editable, nullptr);
    if (cbs->reason == XjtCR_COMBO_SELECT)
        GrepApplyFilterText(w, tool, false);
    else if ((cbs->reason == XmCR_ACTIVATE || cbs->reason == XmCR_LOSING_FOCUS) && editable && tool->filters)
        GrepApplyFilterText(w, tool, true);
}

} // namespace

// Compiles a file pattern into *compiled, or frees *compiled when the pattern is null. Returns 1
// only for a successful compile; on failure *compiled keeps its earlier value, so callers must
// start it as null or as a valid expression.
int GrepCompileFilePattern(const char *pattern, regex_t **compiled)
{
    if (!pattern) {
        if (*compiled) {
            regfree(*compiled);
            delete *compiled;
            *compiled = nullptr;
        }
        return 0;
    }
    char *anchored = XjtGetMatchPattern(pattern);
    if (!anchored)
        return 0;
    // White space is dropped everywhere in the pattern. The stored form "*.c; *.h" splits at ';'
    // into "*.c" and " *.h", and the blank must not become part of the match.
    std::string text;
    for (const char *p = anchored; *p; p++)
        if (!isspace(static_cast<unsigned char>(*p)))
            text += *p;
    XtFree(anchored);
    auto *re = new regex_t;
    if (regcomp(re, text.c_str(), REG_NOSUB) != 0) {
        delete re;
        return 0;
    }
    // The earlier expression is freed only now that its replacement has compiled.
    GrepCompileFilePattern(nullptr, compiled);
    *compiled = re;
    return 1;
}

void GrepFreeFilters(GrepTool *tool)
{
    if (!tool->filters)
        return;
    // Runs up to and including namedCount because entry 0 is the typed filter.
    for (int i = 0; i <= tool->namedCount; i++) {
        releaseFilter(&tool->filters[i]);
        XtFree(tool->filters[i].name);
    }
    XtFree(reinterpret_cast<char *>(tool->filters));
    tool->filters = nullptr;
    tool->namedCount = 0;
}

// Reads names and patterns in turn: "C|*.c;*.h|Make|Makefile" gives filter 1 "C" with "*.c; *.h"
// and filter 2 "Make" with "Makefile". Text without any '|' adds its patterns to entry 0. Returns
// the number of named filters; the strings and the array put in *names are copies that belong to
// the caller.
int GrepLoadFilters(GrepTool *tool, const char *filtersText, char ***names)
{
    GrepFreeFilters(tool);
    if (names)
        *names = nullptr;
    if (!filtersText || !*filtersText) {
        tool->currentFilter = 0;
        return 0;
    }
    tool->filters = reinterpret_cast<GrepFilter *>(XtCalloc(1, sizeof(GrepFilter)));
    tool->filters[0].name = XtNewString("User Pattern");
    // The typed text outlives a reload in tool->filterText, from which entry 0 is rebuilt.
    if (tool->filterText)
        GrepSetFilterPatterns(tool, &tool->filters[0], tool->filterText);
    GrepFilter *current = &tool->filters[0];
    bool expectName = true;
    std::string text = filtersText;
    size_t pos = 0;
    while (pos <= text.size()) {
        if (expectName) {
            size_t bar = text.find('|', pos);
            if (bar == std::string::npos) {
                // No further '|', so the rest is read as patterns from the same position.
                expectName = false;
                continue;
            }
            current = newFilter(tool, tvi18n_gettext(text.substr(pos, bar - pos).c_str()));
            pos = bar + 1;
            expectName = false;
            continue;
        }
        size_t end = text.find_first_of(";|", pos);
        std::string part = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (current != &tool->filters[0] || tool->namedCount == 0) {
            addPattern(current, part.c_str());
            // This joined text, with "; " between the patterns, is what filterWithText compares
            // and what the field shows for editing.
            std::string joined = current->patternText ? std::string(current->patternText) + "; " + part : part;
            XtFree(current->patternText);
            current->patternText = XtNewString(joined.c_str());
        }
        if (end == std::string::npos)
            break;
        if (text[end] == '|')
            expectName = true;
        pos = end + 1;
    }
    if (names && tool->namedCount > 0) {
        *names = reinterpret_cast<char **>(XtCalloc(tool->namedCount, sizeof(char *)));
        for (int i = 1; i <= tool->namedCount; i++)
            (*names)[i - 1] = XtNewString(tool->filters[i].name);
    }
    // The index is kept from before the load, and the new list may be shorter. GrepFilterMatches
    // uses it without a check, so it must end up within 0 to namedCount.
    if (tool->currentFilter > tool->namedCount)
        tool->currentFilter = tool->namedCount;
    if (tool->currentFilter < 0)
        tool->currentFilter = 0;
    return tool->namedCount;
}

// Returns 1 when the patterns were replaced and 0 when the text is the same, which
// GrepApplyFilterText uses to decide whether to renew filterText.
int GrepSetFilterPatterns(GrepTool *tool, GrepFilter *filter, const char *text)
{
    // This also catches a caller passing the filter's own patternText, which releaseFilter would
    // free before it is copied.
    if (filter->patternText && !strcmp(filter->patternText, text))
        return 0;
    releaseFilter(filter);
    filter->patternText = XtNewString(text);
    std::string all = text;
    size_t pos = 0;
    while (pos <= all.size()) {
        size_t end = all.find(';', pos);
        std::string part = all.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // Reached for an empty text and after a closing ';', neither of which should add an empty
        // pattern.
        if (part.empty())
            break;
        // A bad pattern only rings the bell, and the others still take effect. The field may not
        // exist yet when filters are loaded.
        if (!addPattern(filter, part.c_str()) && tool && tool->filterField)
            XjtBell(tool->filterField);
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return 1;
}

int GrepFilterMatches(GrepTool *tool, const char *name)
{
    if (!tool->filters)
        return 1;   // without filters every file passes
    GrepFilter *filter = &tool->filters[tool->currentFilter];
    // One matching pattern is enough. Patterns that did not compile have a null entry and are
    // skipped, so a filter with no usable pattern lets no file through.
    for (int i = 0; i < filter->patternCount; i++)
        if (filter->compiled[i] && XjtMatchFileName(filter->compiled[i], name) == 0)
            return 1;
    return 0;
}

// ---- history ------------------------------------------------------------------

char *GrepHistoryToText(l_list *history)
{
    if (!history || !history->head)
        return nullptr;
    std::string text;
    int n = 0;
    // GrepHistoryAdd puts new entries at the head, so these are the ten latest.
    for (l_node *node = history->head; node && n < 10; node = node->next, n++) {
        if (n)
            text += ';';
        for (const char *p = static_cast<const char *>(node->data); *p; p++) {
            // ';' separates entries, so one inside a pattern is escaped: "a;b" is written as
            // "a\;b".
            if (*p == ';')
                text += '\\';
            text += *p;
        }
    }
    return XtNewString(text.c_str());
}

// Splits at each ';' that has no backslash before it: "a\;b;c" gives "a;b" and "c". A backslash
// before any other character stays in the entry. The list owns its strings until GrepFreeHistory.
l_list *GrepHistoryFromText(const char *text)
{
    if (!text)
        return nullptr;
    std::vector<std::string> entries(1);
    for (const char *p = text; *p; p++) {
        if (*p == '\\' && p[1] == ';') {
            entries.back() += ';';
            p++;
        } else if (*p == ';') {
            entries.emplace_back();
        } else {
            entries.back() += *p;
        }
    }
    // Empty text means no history, not a history of one empty pattern.
    if (entries.size() == 1 && entries[0].empty())
        return nullptr;
    l_list *list = l_create(nullptr, nullptr);
    for (const std::string &e : entries)
        l_append(list, XtNewString(e.c_str()));
    return list;
}

void GrepFreeHistory(l_list *history)
{
    if (!history)
        return;
    // The strings are freed while the nodes can still be walked, before the list goes.
    for (l_node *node = history->head; node; node = node->next)
        XtFree(static_cast<char *>(node->data));
    l_destroy(history);
}

// Moves a known pattern to the front instead of listing it twice. The argument must not be the
// string held by a node, since that is freed before the copy is made.
void GrepHistoryAdd(GrepTool *tool, const char *pattern)
{
    if (!tool->history)
        tool->history = l_create(nullptr, nullptr);
    for (l_node *node = tool->history->head; node; node = node->next)
        if (!strcmp(static_cast<char *>(node->data), pattern)) {
            // The box counts from 1, hence the + 1, and the position must be read before the node
            // is deleted.
            if (tool->patternBox)
                XjtComboBoxDeletePos(tool->patternBox, node->position + 1, False);
            XtFree(static_cast<char *>(node->data));
            l_delete(tool->history, node);
            // Leaving here keeps the loop from stepping on through the deleted node.
            break;
        }
    l_insert_head(tool->history, XtNewString(pattern));
    if (tool->patternBox) {
        XmString s = XmStringCreateLocalized(const_cast<char *>(pattern));
        // Position 1 matches the head of the list, keeping box and history in the same order.
        XjtComboBoxAddItem(tool->patternBox, s, 1, False);
        XjtComboBoxSelectPos(tool->patternBox, 1, False);
        XmStringFree(s);
        setFieldText(tool->patternField, pattern);
    }
}

// ---- filter field and box --------------------------------------------------------

void GrepApplyFilterText(Widget w, GrepTool *tool, bool lookUp)
{
    // Done even without filters, so that applying always ends the editing.
    setFieldEditable(tool, false);
    if (!tool->filters)
        return;
    char *text = fieldText(tool->filterField);
    if (w == tool->filterBox && lookUp) {
        int index = filterWithText(tool, text);
        if (index > 0) {
            tool->currentFilter = index;
            selectInBox(tool, index);
            // filterText follows the patterns of the chosen filter, not its name.
            XtFree(tool->filterText);
            tool->filterText = XtNewString(tool->filters[index].patternText);
            XtFree(text);
            return;
        }
        tool->currentFilter = 0;
    } else if (!lookUp) {
        int *positions = nullptr, count = 0;
        if (XmListGetSelectedPos(XjtComboBoxGetList(tool->filterBox), &positions, &count) && count > 0) {
            // A position beyond the named filters falls back to the typed one.
            tool->currentFilter = positions[0] <= tool->namedCount ? positions[0] : 0;
            // Motif allocates the positions only when something is selected, so they are freed
            // only in this branch.
            XtFree(reinterpret_cast<char *>(positions));
        } else {
            tool->currentFilter = 0;
        }
    }
    if (tool->currentFilter > 0) {
        // Not null for a named filter: GrepLoadFilters reads at least one part after each name,
        // even if it is empty.
        const char *patterns = tool->filters[tool->currentFilter].patternText;
        if (!tool->filterText || strcmp(tool->filterText, patterns)) {
            XtFree(tool->filterText);
            tool->filterText = XtNewString(patterns);
        }
    } else if (GrepSetFilterPatterns(tool, &tool->filters[0], text)) {
        XtFree(tool->filterText);
        tool->filterText = XtNewString(text);
    }
    XtFree(text);
}

void GrepInitFilterField(GrepTool *tool)
{
    // The action and the parsed table are made once per process and shared by later filter fields.
    static bool registered;
    static XtTranslations translations;
    if (!registered) {
        XtActionsRec action = {const_cast<char *>("ActivateFilter"), activateFilter};
        XtAppAddActions(XtWidgetToApplicationContext(tool->filterField), &action, 1);
        // "#override" keeps the field's other bindings; the "~" modifiers limit this one to a
        // click without Ctrl, Shift, Meta or Alt.
        translations =
            XtParseTranslationTable("#override\n~c ~s ~m ~a <Btn1Down>: grab-focus() ActivateFilter()\n");
        registered = true;
    }
    XtOverrideTranslations(tool->filterField, translations);
    XtVaSetValues(tool->filterBox, XmNuserData, tool, nullptr);
    XtAddCallback(tool->filterBox, XmNselectionCallback, boxCallback, tool);
    XtAddCallback(tool->filterBox, XmNactivateCallback, boxCallback, tool);
    XtAddCallback(tool->filterBox, XmNlosingFocusCallback, boxCallback, tool);
    // Starts read-only so that the first click reaches activateFilter, which ignores a field
    // already editable.
    setFieldEditable(tool, false);
    const char *text = tool->filterText;
    // A selected filter number takes precedence over the text. Otherwise text equal to a named
    // filter's patterns selects that filter, and other text is shown as typed.
    if (tool->currentFilter > 0) {
        selectInBox(tool, tool->currentFilter);
    } else if (text && *text) {
        int index = filterWithText(tool, text);
        if (index > 0) {
            tool->currentFilter = index;
            selectInBox(tool, index);
        } else {
            // Left editable so that boxCallback accepts this text on Enter or when the focus
            // leaves.
            setFieldEditable(tool, true);
            setFieldText(tool->filterField, text);
            tool->currentFilter = 0;
        }
    }
}
