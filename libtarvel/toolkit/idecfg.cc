// The tool configuration model: copies, option strings, settings, macros.
#include "toolkit/idecfg.h"

#include "base/strpkg.h"
#include "itemviews/PrjTree.h"
#include "toolkit/params.h"
#include "toolkit/widgetutil.h"

#include <Xm/List.h>
#include <Xm/Text.h>
#include <Xm/ToggleB.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

// Converts the options of a tool between its records and option strings, and copies, frees,
// queries, saves and reverts those records. A tool holds divisions and a division holds items:
// choices, check buttons and text fields. A division may instead refer to a shared one, which most
// operations follow before they touch items. Writing joins the options of set items in order;
// reading lets each item take what it recognises out of one working buffer, so the order of
// divisions and items decides who gets a word. A setter changes the record first and then the open
// dialog, which is drawn from the record.
constexpr size_t kMaxOptionString = 49999;

// Only a space or a tab ends a word; a newline counts as part of it.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

// These four types use the IDECfgChoiceItem record, so this test has to pass before an item is
// cast to it.
bool isChoiceItem(int type) {
    return type == IDECfgCheckBox || type == IDECfgList || type == IDECfgMenu || type == IDECfgRadioBox;
}

char *copyText(const char *s) { return s ? XtNewString(s) : nullptr; }

void replaceText(char **field, const char *value) {
    // The copy is made before the old text is freed, so VALUE may point into the field that is
    // being replaced.
    char *old = *field;
    *field = copyText(value);
    XtFree(old);
}

// Two NULL texts do not count as equal, so an item without an option or prefix cannot match a key.
bool same(const char *a, const char *b) { return a && b && !strcmp(a, b); }

// Follows one reference only; a shared division is expected to hold its items itself. NULL stays
// NULL.
IDECfgDivision *resolve(IDECfgDivision *d) { return d && d->shared ? d->shared : d; }

// True only for divisions of a tool that is its own owner. A tool made by IDECfgNewTool takes over
// the owner of its source, so its divisions borrow their texts and must not free them.
bool ownsTexts(const IDECfgDivision *d) { return d->tool && d->tool->owner == d->tool; }

// Normalised copy of a std::string as the model hands out option strings:
// NULL when empty, cut at the longest option string.
char *handOut(std::string text) {
    // stpcvt works in place and needs a writable, terminated buffer, which the string is copied
    // into first.
    std::vector<char> buf(text.begin(), text.end());
    buf.push_back('\0');
    stpcvt(buf.data(), STP_STANDARD);
    if (!buf[0]) return nullptr;
    // The cut leaves at most 49999 characters plus the terminator, and may fall in the middle of
    // an option.
    if (strlen(buf.data()) > kMaxOptionString) buf[kMaxOptionString] = '\0';
    return XtNewString(buf.data());
}

// The occurrence of OPTION in TEXT from FROM on that is followed by a blank
// or the end; NULL when none. An empty option is never found.
char *findOption(char *text, const char *option, char *from = nullptr) {
    if (!text || !option || !*option) return nullptr;
    size_t n = strlen(option);
    // A hit inside a longer word is passed over: looking for -O in "-O2 -O", the first hit is
    // followed by 2, so the search goes on one character later and returns the second.
    for (char *p = strstr(from ? from : text, option); p; p = strstr(p + 1, option))
        if (!p[n] || isBlank(p[n])) return p;
    return nullptr;
}

// Removes N characters at P and one blank after them, moving the rest over.
void removeAt(char *p, size_t n) {
    // Taking one blank along keeps the words singly spaced: removing 2 characters at -b in "-a -b
    // -c" leaves "-a -c". At the end of the text there is no blank to take. The terminator moves
    // with the rest.
    if (isBlank(p[n])) n++;
    memmove(p, p + n, strlen(p + n) + 1);
}

// Unlike removeAt this keeps the length of the text, so a scan that is under way can go on from
// its old positions.
void blankOut(char *from, char *to) {
    for (; from < to; ++from) *from = ' ';
}

// ---------------------------------------------------------------- items

void freeItem(IDECfgItem *it, bool texts) {
    // With TEXTS false the labels, prefixes and options are left alone, because they belong to the
    // tool that owns them; the records and arrays are freed in either case.
    if (!it) return;
    if (isChoiceItem(it->type)) {
        auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
        if (texts) {
            for (int i = 0; i < c->choiceCount; i++) {
                XtFree(c->choices[i].label);
                XtFree(c->choices[i].option);
            }
            XtFree(c->prefix);
        }
        XtFree(reinterpret_cast<char *>(c->choices));
    } else if (it->type == IDECfgCheckButton) {
        if (texts) XtFree(reinterpret_cast<IDECfgToggleItem *>(it)->option);
    } else if (it->type == IDECfgEditBox) {
        auto *t = reinterpret_cast<IDECfgTextItem *>(it);
        if (texts) XtFree(t->prefix);
        // The current and saved texts are copied for each item, even where the labels are
        // borrowed, so they are freed whatever TEXTS says.
        XtFree(t->text);
        XtFree(t->saved);
    }
    if (texts) XtFree(it->label);
    XtFree(reinterpret_cast<char *>(it));
}

// Needs HEAD to be the first member of T, as items are passed about as pointers to their head.
// XtCalloc leaves everything else zero, so the new item has no dialog. The label is still the
// pointer of the source; copyItem then puts the right one in.
template <class T> T *newRecord(const T *from) {
    T *to = reinterpret_cast<T *>(XtCalloc(1, sizeof(T)));
    to->head.type = from->head.type;
    to->head.label = from->head.label;
    to->head.x = from->head.x;
    to->head.y = from->head.y;
    to->head.flags = from->head.flags;
    return to;
}

// Deep copy of IT. The texts are shared, or copied with OWNTEXTS (for a
// division whose tool frees its texts itself).
IDECfgItem *copyItem(const IDECfgItem *it, bool ownTexts) {
    if (!it) return nullptr;
    // Without OWNTEXTS the same pointer is handed on, so the source's texts must live as long as
    // the copy.
    auto text = [ownTexts](char *s) { return ownTexts ? copyText(s) : s; };
    if (isChoiceItem(it->type)) {
        auto *from = reinterpret_cast<const IDECfgChoiceItem *>(it);
        IDECfgChoiceItem *to = newRecord(from);
        to->head.label = text(from->head.label);
        to->choiceCount = from->choiceCount;
        if (from->choiceCount > 0) {
            to->choices = reinterpret_cast<IDECfgChoice *>(
                XtCalloc(static_cast<Cardinal>(from->choiceCount), sizeof(IDECfgChoice)));
            // This carries over the state, saved and sensitive values of every choice, along with
            // the label and option pointers, which the loop below replaces when the copy has to
            // own them.
            memcpy(to->choices, from->choices, sizeof(IDECfgChoice) * static_cast<size_t>(from->choiceCount));
        }
        for (int i = 0; i < to->choiceCount; i++) {
            to->choices[i].label = text(from->choices[i].label);
            to->choices[i].option = text(from->choices[i].option);
        }
        to->prefix = text(from->prefix);
        if (it->type == IDECfgList) to->visibleRows = from->visibleRows;
        return &to->head;
    }
    if (it->type == IDECfgCheckButton) {
        auto *from = reinterpret_cast<const IDECfgToggleItem *>(it);
        IDECfgToggleItem *to = newRecord(from);
        to->head.label = text(from->head.label);
        to->option = text(from->option);
        to->state = from->state;
        to->saved = from->saved;
        to->sensitive = from->sensitive;
        return &to->head;
    }
    if (it->type == IDECfgEditBox) {
        auto *from = reinterpret_cast<const IDECfgTextItem *>(it);
        IDECfgTextItem *to = newRecord(from);
        to->head.label = text(from->head.label);
        to->prefix = text(from->prefix);
        // Copied even without OWNTEXTS, since these change with each edit and freeItem always
        // releases them.
        to->text = copyText(from->text);
        to->saved = copyText(from->saved);
        to->rows = from->rows;
        to->layout = from->layout;
        to->kind = from->kind;
        to->width = from->width;
        to->sensitive = from->sensitive;
        return &to->head;
    }
    if (it->type == IDECfgSeparator) {
        auto *from = reinterpret_cast<const IDECfgSeparatorItem *>(it);
        IDECfgSeparatorItem *to = newRecord(from);
        to->head.label = text(from->head.label);
        to->length = from->length;
        return &to->head;
    }
    // An item of another type is copied as a bare head; data that such a record may hold beyond
    // the head is not carried over. The dialog is cleared because its widgets belong to the source
    // item.
    auto *to = reinterpret_cast<IDECfgItem *>(XtCalloc(1, sizeof(IDECfgItem)));
    *to = *it;
    to->label = text(it->label);
    to->dialog = nullptr;
    return to;
}

IDECfgItem **copyItems(const IDECfgDivision *from, bool ownTexts) {
    if (from->itemCount <= 0 || !from->items) return nullptr;
    auto **items = reinterpret_cast<IDECfgItem **>(
        XtCalloc(static_cast<Cardinal>(from->itemCount), sizeof(IDECfgItem *)));
    // Empty slots stay empty, so an item keeps its index in the copy.
    for (int i = 0; i < from->itemCount; i++) items[i] = copyItem(from->items[i], ownTexts);
    return items;
}

// ---------------------------------------------------------------- to strings

// Option text of one text field's current text.
void textFieldToString(const IDECfgTextItem *t, std::vector<std::string> &out) {
    // Newlines become commas below and GetParameterExt then splits at the commas, so commas typed
    // by the user are hidden behind this character and put back in each value. With the prefix -I,
    // the lines "a,b" and "c" give -Ia,b and -Ic.
    const char kComma = '\x01';
    std::string s(t->text);
    for (char &c : s)
        if (c == ',') c = kComma;
    std::string v;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] != '\n') {
            v += s[i];
            continue;
        }
        // A newline at the very end closes the last line and starts no further value.
        if (i + 1 == s.size()) break;
        // A newline at the start, or before another newline or a space, turns into a space instead
        // of a separator. An empty line thus adds no separator of its own: "a", an empty line and
        // "b" become "a ,b".
        if (i == 0 || s[i + 1] == '\n' || s[i + 1] == ' ') v += ' ';
        else v += ',';
    }
    const char *prefix = t->prefix ? t->prefix : "";
    char buffer[XJT_PARAMETER_MAX];
    // This first call is used for the number of values; the loop then fetches them one at a time
    // by negative index, from -1 to -count.
    int count = GetParameterExt(v.c_str(), buffer, -99999, 16);
    for (int i = 1; i <= count; i++) {
        buffer[0] = '\0';
        GetParameterExt(v.c_str(), buffer, -i, 16);
        // An empty value writes nothing, not even its prefix.
        if (!*buffer) continue;
        std::string value(buffer);
        for (char &c : value)
            if (c == kComma) c = ',';
        // Blanks need the quotes; so does a single quote, which the reader
        // would otherwise take as the start of a quoted part.
        bool quote = (value.find(' ') != std::string::npos || value.find('\'') != std::string::npos) && value != " ";
        // The quotes go around the value and not the prefix, as in -I"my dir", because valueEnd
        // looks for the opening quote right after the prefix. A value that is a single space stays
        // unquoted.
        out.push_back(std::string(prefix) + (quote ? "\"" + value + "\"" : value));
    }
}

// Every option the items of D write, in order, each as it is written.
std::vector<std::string> divisionOptions(IDECfgDivision *d) {
    // The options stay separate entries instead of one string, as a quoted option can contain
    // blanks and IDECfgGetMacrosesForTool must find each one whole.
    std::vector<std::string> out;
    d = resolve(d);
    if (!d) return out;
    for (int i = 0; i < d->itemCount; i++) {
        IDECfgItem *it = d->items[i];
        if (!it) continue;
        if (isChoiceItem(it->type)) {
            auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
            // Each choice that is set writes a word of its own, prefix first: with the prefix -O
            // and the option 2 it is -O2.
            for (int k = 0; k < c->choiceCount; k++)
                if (c->choices[k].state)
                    out.push_back(std::string(c->prefix ? c->prefix : "") +
                                  (c->choices[k].option ? c->choices[k].option : ""));
        } else if (it->type == IDECfgCheckButton) {
            auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
            if (t->state && t->option) out.push_back(t->option);
        } else if (it->type == IDECfgEditBox) {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            if (t->text) textFieldToString(t, out);
        }
    }
    return out;
}

std::string joinWords(const std::vector<std::string> &words) {
    std::string s;
    for (const std::string &w : words) {
        // Empty words are left out, so they leave no doubled space behind.
        if (w.empty()) continue;
        if (!s.empty()) s += ' ';
        s += w;
    }
    return s;
}

// ---------------------------------------------------------------- from strings

// End of the value of a text field that starts at P (its text in VALUE):
// a value in double quotes loses them; otherwise it runs to a blank, and a
// quote in it runs to its closing quote (kept). A quote that is never closed
// is an ordinary character.
char *valueEnd(char *p, std::string &value) {
    if (*p == '"') {
        char *close = strchr(p + 1, '"');
        // Only a quote with a partner is stripped. Otherwise the value is read by the loop below,
        // where the lone quote is kept as a character.
        if (close) {
            value.assign(p + 1, close);
            return close + 1;
        }
    }
    // Quoted parts within the value may hold blanks: from a"b c"d -x the value is a"b c"d, and the
    // scan stops at the blank before -x.
    char *q = p;
    while (*q && !isBlank(*q)) {
        if (*q == '"' || *q == '\'') {
            char quote = *q;
            // A quote after a backslash does not close the part. The leading double quote handled
            // above and wordEnd do not look at backslashes.
            char *close = q + 1;
            while (*close && !(*close == quote && close[-1] != '\\')) close++;
            if (*close) {
                q = close + 1;
                continue;
            }
        }
        q++;
    }
    value.assign(p, q);
    return q;
}

// A NAME=VALUE word starting at P: its end, quotes inside it kept; a quote
// that is never closed is an ordinary character.
char *wordEnd(char *p) {
    // For A="x y" -g the end is just after the closing quote, so the blank inside does not split
    // the word.
    char *q = p;
    while (*q && !isBlank(*q)) {
        if (*q == '"' || *q == '\'') {
            char *close = strchr(q + 1, *q);
            if (close) {
                q = close + 1;
                continue;
            }
        }
        q++;
    }
    return q;
}

void setFoundText(IDECfgTextItem *t, const std::vector<std::string> &found, bool clear) {
    // Without CLEAR a field that found nothing keeps its text; with it the text becomes NULL.
    if (found.empty() && !clear) return;
    if (found.empty()) {
        replaceText(&t->text, nullptr);
        return;
    }
    // Several values of a one-row field stay together, separated by ";" as
    // the field writes them, rather than all but the last being lost.
    const char *separator = t->rows <= 1 ? ";" : "\n";
    std::string v;
    // Found values "a" and "b" give "a;b" in a one-row field, and two lines in a taller one, where
    // textFieldToString splits them again. They replace the old text and are not added to it.
    for (size_t i = 0; i < found.size(); i++) v += (i ? separator : "") + found[i];
    replaceText(&t->text, v.c_str());
}

// Reads the items of D from TEXT, consuming what they recognise. True when
// any item recognised something.
bool readDivision(char *text, IDECfgDivision *d, bool clear) {
    // TEXT must be writable and private to the caller. What an item recognises is removed or
    // blanked, so that later items and later divisions do not see it.
    bool any = false;
    d = resolve(d);
    if (!d) return false;
    for (int i = 0; i < d->itemCount; i++) {
        IDECfgItem *it = d->items[i];
        if (!it) continue;
        if (isChoiceItem(it->type)) {
            auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
            if (c->prefix && *c->prefix) {
                char *p = strstr(text, c->prefix);
                size_t plen = strlen(c->prefix);
                if (!p || !p[plen] || isBlank(p[plen])) continue;
                for (int k = 0; k < c->choiceCount; k++) {
                    IDECfgChoice &ch = c->choices[k];
                    // The option has to fill the rest of the word: with the prefix -O, the option
                    // 2 is found in "-O2 -g" but not in "-O21".
                    size_t olen = ch.option ? strlen(ch.option) : 0;
                    if (olen && !strncmp(p + plen, ch.option, olen) &&
                        (!p[plen + olen] || isBlank(p[plen + olen]))) {
                        ch.state = 1;
                        removeAt(p, plen + olen);
                        any = true;
                    } else if (clear) {
                        ch.state = 0;
                    }
                }
            } else {
                for (int k = 0; k < c->choiceCount; k++) {
                    IDECfgChoice &ch = c->choices[k];
                    // A choice whose option is missing, empty or a single space has nothing to be
                    // recognised by, so reading leaves its state alone.
                    if (!ch.option || !*ch.option || !strcmp(ch.option, " ")) continue;
                    if (char *p = findOption(text, ch.option)) {
                        ch.state = 1;
                        removeAt(p, strlen(ch.option));
                        any = true;
                    } else if (clear) {
                        ch.state = 0;
                    }
                }
            }
        } else if (it->type == IDECfgCheckButton) {
            auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
            // One occurrence is taken. Reading "-g -g" sets the button and leaves the second -g in
            // TEXT for whatever comes after.
            if (char *p = findOption(text, t->option)) {
                t->state = 1;
                removeAt(p, strlen(t->option));
                any = true;
            } else if (clear) {
                t->state = 0;
            }
        } else if (it->type == IDECfgEditBox) {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            // Without a prefix the field cannot tell its own words from others, so it takes no
            // part in reading and keeps its text.
            if (!t->prefix || !*t->prefix) continue;
            std::vector<std::string> found;
            // A prefix of one space marks a field that takes every word with an = in it, such as
            // A=1, whatever its name. Other words stay in TEXT for the items that follow.
            if (!strcmp(t->prefix, " ")) {
                for (char *p = text; *p;) {
                    if (isBlank(*p)) {
                        p++;
                        continue;
                    }
                    char *end = wordEnd(p);
                    // The whole word is searched, quoted parts included, so an = inside quotes
                    // counts as well.
                    if (memchr(p, '=', static_cast<size_t>(end - p))) {
                        found.emplace_back(p, end);
                        // Blanking instead of removing keeps END valid for the next round of the
                        // loop.
                        blankOut(p, end);
                    }
                    p = end;
                }
            } else {
                size_t plen = strlen(t->prefix);
                for (char *p = strstr(text, t->prefix); p; p = strstr(p, t->prefix)) {
                    if (p != text && !isBlank(p[-1])) break;
                    std::string value;
                    // The value starts right behind the prefix. With -I, the text -I"my dir" -Iinc
                    // yields my dir and inc, and both words are blanked, prefix and quotes
                    // included.
                    char *end = valueEnd(p + plen, value);
                    found.push_back(value);
                    blankOut(p, end);
                    p = end;
                }
            }
            if (!found.empty()) any = true;
            setFoundText(t, found, clear);
        }
    }
    return any;
}

// ---------------------------------------------------------------- dialogs

void setToggleWidget(Widget w, bool on) {
    // False keeps Motif from calling the value-changed callbacks, so a change made by the program
    // is not taken for a click.
    if (w) XmToggleButtonSetState(w, on, False);
}

// Makes the dialog widgets of IT follow its new value; CHOICE is the index of
// the choice that changed (choice items only).
void followValue(IDECfgItem *it, int choice) {
    // Without an open dialog there is nothing to update; the record already holds the value by the
    // time this is called.
    IDECfgItemDialog *d = it->dialog;
    if (!d || !d->container) return;
    if (it->type == IDECfgCheckButton) {
        if (d->widgetCount > 0) setToggleWidget(d->widgets[0], reinterpret_cast<IDECfgToggleItem *>(it)->state);
    } else if (it->type == IDECfgEditBox) {
        auto *t = reinterpret_cast<IDECfgTextItem *>(it);
        if (d->widgetCount > 0 && d->widgets[0]) {
            // XmText copies the string, so the field's text can be replaced later without touching
            // the widget.
            XmTextSetString(d->widgets[0], t->text ? t->text : (char *)"");
            if (t->rows <= 1) XmTextSetInsertionPosition(d->widgets[0], XmTextGetLastPosition(d->widgets[0]));
        }
    } else if (it->type == IDECfgCheckBox || it->type == IDECfgRadioBox) {
        auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
        // All the buttons of a radio box go off first, and then the one for CHOICE is set from its
        // state.
        if (it->type == IDECfgRadioBox)
            for (int k = 0; k < d->widgetCount; k++) setToggleWidget(d->widgets[k], false);
        if (choice < d->widgetCount) setToggleWidget(d->widgets[choice], c->choices[choice].state);
    } else if (it->type == IDECfgList) {
        auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
        if (d->widgetCount > 0 && d->widgets[0]) {
            // Motif counts list positions from 1, so choice 0 is position 1. False again holds
            // back the selection callback.
            if (c->choices[choice].state) XmListSelectPos(d->widgets[0], choice + 1, False);
            else XmListDeselectPos(d->widgets[0], choice + 1);
        }
    } else if (it->type == IDECfgMenu) {
        // For a menu the first widget is the option menu itself and the entries are in BUTTONS, so
        // CHOICE is checked against the number of buttons.
        if (d->widgetCount > 0 && d->widgets[0] && choice < d->buttonCount)
            XtVaSetValues(d->widgets[0], XmNmenuHistory, d->buttons[choice], NULL);
    }
}

void setInputEnabled(Widget w, IDECfgItemDialog *d, bool sensitive) {
    if (!w) return;
    // Input is switched by exchanging translation tables: the ones kept in D when sensitive,
    // otherwise this table, which is parsed on the first call and used for all widgets from then
    // on.
    static XtTranslations none = nullptr;
    if (!none) none = XtParseTranslationTable("");
    XtTranslations t = sensitive ? d->translations : none;
    // When D holds no translations the widget keeps those it has, as a NULL table is not set.
    if (t) XtVaSetValues(w, XtNtranslations, t, NULL);
}

void followSensitivity(IDECfgItem *it, int choice, bool sensitive) {
    IDECfgItemDialog *d = it->dialog;
    if (!d || !d->container) return;
    if (it->type == IDECfgEditBox) {
        auto *t = reinterpret_cast<IDECfgTextItem *>(it);
        Widget text = d->widgetCount > 0 ? d->widgets[0] : nullptr;
        if (text) {
            // An insensitive field takes the background of the container's parent and blends into
            // the dialog; a sensitive one gets back the colour kept in D. Editing, keyboard
            // traversal and the text cursor are switched together with it.
            Pixel bg = d->background;
            if (!sensitive && XtParent(d->container))
                XtVaGetValues(XtParent(d->container), XmNbackground, &bg, NULL);
            XtVaSetValues(text, XmNtraversalOn, sensitive, XmNeditable, sensitive,
                          XmNcursorPositionVisible, sensitive, XmNbackground, bg, NULL);
        }
        if (t->browse) XtSetSensitive(t->browse, sensitive);
    } else if (it->type == IDECfgCheckButton) {
        if (d->widgetCount > 0) setInputEnabled(d->widgets[0], d, sensitive);
    } else if (it->type == IDECfgMenu) {
        // In a menu the single entry is switched, not the menu widget, so the other choices stay
        // usable.
        if (choice < d->buttonCount) setInputEnabled(d->buttons[choice], d, sensitive);
    } else if (choice >= 0 && choice < d->widgetCount) {
        setInputEnabled(d->widgets[choice], d, sensitive);
    }
}

// Cuts every reference that the divisions of TOOLS hold to a division of TOOL. With COPY each
// former reference gets its own copy of the shared items; without it the division is left with
// just the items it has itself.
void unlinkReferences(IDECfgTool *tool, IDECfgTool **tools, int count, bool copy) {
    if (!tool || !tools) return;
    for (int s = 0; s < tool->divisionCount; s++) {
        IDECfgDivision *shared = tool->divisions[s];
        // A division that nobody refers to needs no scan through all the tools.
        if (!shared || shared->refCount <= 0) continue;
        for (int t = 0; t < count; t++) {
            if (!tools[t]) continue;
            for (int d = 0; d < tools[t]->divisionCount; d++) {
                IDECfgDivision *div = tools[t]->divisions[d];
                if (!div || div->shared != shared) continue;
                // From here on resolve returns DIV itself instead of the shared division, and the
                // count drops by one for each reference cut.
                div->shared = nullptr;
                shared->refCount--;
                if (copy) IDECfgCopyDivision(shared, div);
            }
        }
    }
}

} // namespace

extern "C" {

// ---------------------------------------------------------------- copies

IDECfgTool *IDECfgNewTool(const IDECfgTool *from) {
    // Names, macros, flags and dependency lists are borrowed from FROM, so its owner must outlive
    // the copy. Items, command and extra options are separate. The tree item, explicit options and
    // pairs are not taken over and start out empty.
    if (!from) return nullptr;
    auto *tool = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    tool->serial = from->serial;
    // Keeping the owner of the source is what marks the result as a borrower: owner and tool
    // differ, so IDECfgFreeTool leaves the borrowed texts alone.
    tool->owner = from->owner;
    tool->name = from->name;
    tool->title = from->title;
    tool->third = from->third;
    tool->stdMacro = from->stdMacro;
    tool->optionsMacro = from->optionsMacro;
    tool->includeFlag = from->includeFlag;
    tool->libraryFlag = from->libraryFlag;
    tool->prefixFlag = from->prefixFlag;
    tool->toolMacros = from->toolMacros;
    tool->toolMacroCount = from->toolMacroCount;
    tool->dependNames = from->dependNames;
    tool->dependTools = from->dependTools;
    tool->dependCount = from->dependCount;
    tool->optionsTool = from->optionsTool;
    tool->compulsory = from->compulsory;
    tool->command = copyText(from->command);
    // A tool with an options tool keeps no extra options, the same rule that
    // IDECfgUpdateStringToTool follows.
    if (!from->optionsTool) tool->extraOptions = copyText(from->extraOptions);
    tool->divisionCount = from->divisionCount;
    if (from->divisionCount > 0) {
        tool->divisions = reinterpret_cast<IDECfgDivision **>(
            XtCalloc(static_cast<Cardinal>(from->divisionCount), sizeof(IDECfgDivision *)));
        for (int i = 0; i < from->divisionCount; i++) {
            const IDECfgDivision *fd = from->divisions[i];
            if (!fd) continue;
            auto *d = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
            d->name = fd->name;
            d->second = fd->second;
            d->label = fd->label;
            d->macro = fd->macro;
            d->fourth = fd->fourth;
            d->shared = fd->shared;
            // ownsTexts goes through this pointer, so it must lead to the new tool and not to the
            // source.
            d->tool = tool;
            // A reference gets no items of its own; its items are reached through SHARED.
            if (!fd->shared) {
                d->itemCount = fd->itemCount;
                d->items = copyItems(fd, false);
            }
            tool->divisions[i] = d;
        }
    }
    return tool;
}

IDECfgDivision *IDECfgCopyDivision(IDECfgDivision *source, IDECfgDivision *dest) {
    // Equal divisions must return here, because freeing the items of DEST would destroy the source
    // before it is copied.
    if (!source || !dest || source == dest) return dest;
    // This has to come before the count changes, as the old array is freed by its old length.
    if (dest->items) IDECfgFreeDivisionItems(dest);
    dest->itemCount = source->itemCount;
    // A division that frees its texts itself must not share them.
    dest->items = copyItems(source, ownsTexts(dest));
    return dest;
}

// Frees the items but not the division record, which stays usable as an empty division.
void IDECfgFreeDivisionItems(IDECfgDivision *division) {
    if (!division) return;
    bool texts = ownsTexts(division);
    for (int i = 0; i < division->itemCount; i++)
        if (division->items) freeItem(division->items[i], texts);
    XtFree(reinterpret_cast<char *>(division->items));
    division->items = nullptr;
    division->itemCount = 0;
    division->dialogCounter = 0;
}

void IDECfgFreeTool(IDECfgTool *tool) {
    if (!tool) return;
    if (tool->treeItem) {
        Widget tree = XmPrjTreeGetTreeWidgetFromItem(tool->treeItem);
        if (tree) {
            Widget shell = XjtGetWMShell(tree);
            // The window that shows the tree is taken off the screen before the item is deleted;
            // only a realized shell has a window to unmap.
            if (shell && XtIsRealized(shell)) XUnmapWindow(XtDisplay(shell), XtWindow(shell));
            XmPrjTreeDeleteItem(tree, tool->treeItem);
        }
        tool->treeItem = nullptr;
    }
    // Only the owner frees the names, macros, flags and dependency lists, since the copies made
    // from it point to the same memory.
    bool own = tool->owner == tool;
    for (int i = 0; i < tool->divisionCount; i++) {
        IDECfgDivision *d = tool->divisions ? tool->divisions[i] : nullptr;
        if (!d) continue;
        if (own) {
            XtFree(d->name);
            XtFree(d->second);
            XtFree(d->label);
            XtFree(d->macro);
            XtFree(d->fourth);
        }
        // Items go while TOOL still exists, because ownsTexts reads its owner. A reference only
        // gives back its count, which writes to the shared division: that one must still exist, or
        // the reference must have been cut by one of the unlink functions before.
        if (!d->shared) IDECfgFreeDivisionItems(d);
        else if (d->shared->refCount > 0) d->shared->refCount--;
        XtFree(reinterpret_cast<char *>(d));
    }
    XtFree(reinterpret_cast<char *>(tool->divisions));
    if (own) {
        if (tool->dependNames)
            for (int i = 0; i < tool->dependCount; i++) XtFree(tool->dependNames[i]);
        XtFree(reinterpret_cast<char *>(tool->dependNames));
        XtFree(reinterpret_cast<char *>(tool->dependTools));
        XtFree(tool->name);
        XtFree(tool->title);
        XtFree(tool->third);
        XtFree(tool->stdMacro);
        XtFree(tool->optionsMacro);
        XtFree(tool->includeFlag);
        XtFree(tool->libraryFlag);
        XtFree(tool->prefixFlag);
        for (int i = 0; i < tool->toolMacroCount; i++) XtFree(tool->toolMacros[i]);
        XtFree(reinterpret_cast<char *>(tool->toolMacros));
    }
    // Every tool has its own copy of these, borrower or not, so they are freed in both cases.
    XtFree(tool->extraOptions);
    XtFree(tool->command);
    XtFree(tool->explicitOptions);
    for (int i = 0; i < tool->pairCount; i++) {
        XtFree(tool->pairs[i].name);
        XtFree(tool->pairs[i].value);
    }
    XtFree(reinterpret_cast<char *>(tool->pairs));
    XtFree(reinterpret_cast<char *>(tool));
}

// For use before TOOL goes away: the other tools keep the items and values they had through it,
// now as their own.
void IDECfgUnlinkReferencesToTool(IDECfgTool *tool, IDECfgTool **tools, int count) {
    unlinkReferences(tool, tools, count, true);
}

// The same cut without copying, for references whose items are no longer wanted.
void IDECfgDisableReferencesToTool(IDECfgTool *tool, IDECfgTool **tools, int count) {
    unlinkReferences(tool, tools, count, false);
}

// Turns dependency names into tool pointers. The names are freed and set to NULL afterwards, so a
// second call passes over the tools already done.
void IDECfgCollectDependTools(IDECfgTool **tools, int count) {
    if (!tools) return;
    for (int t = 0; t < count; t++) {
        IDECfgTool *tool = tools[t];
        if (!tool || !tool->dependNames) continue;
        int names = tool->dependCount;
        // At least one slot is allocated, so a tool with an empty name list still gets an array.
        auto **found = reinterpret_cast<IDECfgTool **>(
            XtCalloc(static_cast<Cardinal>(names > 0 ? names : 1), sizeof(IDECfgTool *)));
        int n = 0;
        for (int i = 0; i < names; i++) {
            // Names that match no tool are dropped and the rest close up: of three names with one
            // unknown, two pointers remain and dependCount becomes 2.
            if (IDECfgTool *dep = IDECfgGetToolByName(tools, count, tool->dependNames[i])) found[n++] = dep;
            XtFree(tool->dependNames[i]);
        }
        XtFree(reinterpret_cast<char *>(tool->dependNames));
        tool->dependNames = nullptr;
        XtFree(reinterpret_cast<char *>(tool->dependTools));
        tool->dependTools = found;
        tool->dependCount = n;
    }
}

// ---------------------------------------------------------------- lookups

IDECfgTool *IDECfgGetToolByName(IDECfgTool **tools, int count, const char *name) {
    if (!tools || !name) return nullptr;
    for (int i = 0; i < count; i++)
        if (tools[i] && same(tools[i]->name, name)) return tools[i];
    return nullptr;
}

IDECfgTool *IDECfgGetToolByStdMacro(IDECfgTool **tools, int count, const char *macro) {
    if (!tools || !macro) return nullptr;
    for (int i = 0; i < count; i++)
        if (tools[i] && same(tools[i]->stdMacro, macro)) return tools[i];
    return nullptr;
}

IDECfgDivision *IDECfgGetDivisionByName(IDECfgTool *tool, const char *name, int *next) {
    // NEXT is output only and the search always starts at the first division. A hit at index 2
    // gives 3; 0 means that nothing was found.
    if (next) *next = 0;
    if (!tool || !name) return nullptr;
    for (int i = 0; i < tool->divisionCount; i++)
        if (tool->divisions[i] && same(tool->divisions[i]->name, name)) {
            if (next) *next = i + 1;
            return tool->divisions[i];
        }
    return nullptr;
}

IDECfgChoiceItem *IDECfgGetItemByPrefix(IDECfgTool *tool, const char *prefix) {
    if (!tool || !prefix) return nullptr;
    for (int d = 0; d < tool->divisionCount; d++) {
        IDECfgDivision *div = tool->divisions[d];
        for (int i = 0; div && i < div->itemCount; i++) {
            IDECfgItem *it = div->items[i];
            // The type is tested before the cast, so only choice items are compared and the first
            // match wins.
            if (it && isChoiceItem(it->type) && same(reinterpret_cast<IDECfgChoiceItem *>(it)->prefix, prefix))
                return reinterpret_cast<IDECfgChoiceItem *>(it);
        }
    }
    return nullptr;
}

Boolean IDECfgToolIsChanged(IDECfgTool *tool) {
    if (!tool) return False;
    for (int d = 0; d < tool->divisionCount; d++) {
        // Following references means that an edit in a shared division shows as a change in every
        // tool that refers to it.
        IDECfgDivision *div = resolve(tool->divisions[d]);
        for (int i = 0; div && i < div->itemCount; i++) {
            IDECfgItem *it = div->items[i];
            if (!it) continue;
            if (isChoiceItem(it->type)) {
                auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
                for (int k = 0; k < c->choiceCount; k++)
                    if (c->choices[k].state != c->choices[k].saved) return True;
            } else if (it->type == IDECfgCheckButton) {
                auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
                if (t->state != t->saved) return True;
            } else if (it->type == IDECfgEditBox) {
                auto *t = reinterpret_cast<IDECfgTextItem *>(it);
                if (t->text && t->saved && strcmp(t->text, t->saved)) return True;
            }
        }
    }
    return False;
}

// ---------------------------------------------------------------- settings

void IDECfgUpdateDivisionSettings(IDECfgDivision *division, int flags) {
    IDECfgDivision *div = resolve(division);
    for (int i = 0; div && i < div->itemCount; i++) {
        IDECfgItem *it = div->items[i];
        if (!it) continue;
        auto update = [flags](unsigned char &state, unsigned char &saved) {
            // Revert and commit must be passed alone, as they are compared with the whole of
            // FLAGS. The two clear flags are tested as bits and can be combined to reset both
            // values.
            if (flags == IDECfgRevert) state = saved;
            if (flags == IDECfgCommit) saved = state;
            if (flags & IDECfgClearSaved) saved = 0;
            if (flags & IDECfgClearCurrent) state = 0;
        };
        if (isChoiceItem(it->type)) {
            auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
            for (int k = 0; k < c->choiceCount; k++) update(c->choices[k].state, c->choices[k].saved);
        } else if (it->type == IDECfgCheckButton) {
            auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
            update(t->state, t->saved);
        } else if (it->type == IDECfgEditBox) {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            // The text is copied in either direction, so the current and the saved text never
            // share memory and freeItem can release both.
            if (flags == IDECfgRevert && t->saved) replaceText(&t->text, t->saved);
            if (flags == IDECfgCommit && t->text) replaceText(&t->saved, t->text);
            if (flags & IDECfgClearSaved) replaceText(&t->saved, nullptr);
            if (flags & IDECfgClearCurrent) replaceText(&t->text, nullptr);
        }
    }
}

void IDECfgUpdateSettings(IDECfgTool *tool, int flags) {
    if (!tool) return;
    for (int d = 0; d < tool->divisionCount; d++) IDECfgUpdateDivisionSettings(tool->divisions[d], flags);
}

Boolean IDECfgGetDivisionValue(IDECfgDivision *division, const char *key, void *value) {
    // VALUE must point to a variable as wide as a pointer, whatever is asked for, since a whole
    // pointer is written. It is cleared first, so it reads NULL when the key is not found.
    auto *slot = static_cast<XtPointer *>(value);
    if (slot) *slot = nullptr;
    IDECfgDivision *div = resolve(division);
    if (!div || !key) return False;
    for (int i = 0; i < div->itemCount; i++) {
        IDECfgItem *it = div->items[i];
        if (!it) continue;
        if (isChoiceItem(it->type)) {
            auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
            if (same(c->prefix, key)) {
                // A key equal to the prefix asks which choice is set: the first one's option is
                // given as a pointer into the record, not a copy. With none set the search moves
                // on to the next item.
                for (int k = 0; k < c->choiceCount; k++)
                    if (c->choices[k].state) {
                        if (slot) *slot = c->choices[k].option;
                        return True;
                    }
                continue;
            }
            for (int k = 0; k < c->choiceCount; k++)
                if (same(c->choices[k].option, key)) {
                    // A key equal to an option asks whether it is on. True only says that the key
                    // is known; a NULL in the slot says that it is off.
                    if (slot) *slot = c->choices[k].state ? c->choices[k].option : nullptr;
                    return True;
                }
        } else if (it->type == IDECfgCheckButton) {
            auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
            if (same(t->option, key)) {
                if (slot) *slot = t->state ? t->option : nullptr;
                return True;
            }
        } else if (it->type == IDECfgEditBox) {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            if (!slot || !t->text || !same(t->prefix, key)) continue;
            // Numbers come back as whole numbers stored in the pointer itself, so the text "42"
            // gives the pointer value 42. Other kinds of field give a pointer to their current
            // text, which is valid until that text is replaced.
            if (t->kind == 1) *slot = reinterpret_cast<XtPointer>(static_cast<intptr_t>(strtol(t->text, nullptr, 10)));
            else if (t->kind == 2 || t->kind == 3)
                *slot = reinterpret_cast<XtPointer>(static_cast<intptr_t>(XjtAtoF(t->text)));
            else *slot = t->text;
            return True;
        }
    }
    return False;
}

Boolean IDECfgGetValue(IDECfgTool *tool, const char *key, void *value) {
    if (value) *static_cast<XtPointer *>(value) = nullptr;
    if (!tool || !key) return False;
    // The first division that knows the key answers, even if a later one has it too.
    for (int d = 0; d < tool->divisionCount; d++)
        if (IDECfgGetDivisionValue(tool->divisions[d], key, value)) return True;
    return False;
}

Boolean IDECfgSetDivisionValue(IDECfgDivision *division, const char *key, const void *value) {
    IDECfgDivision *div = resolve(division);
    if (!div || !key || !value) return False;
    // What VALUE points to depends on the item found: a byte for buttons and choices, an int for
    // kind 1, a float for kinds 2 and 3, otherwise a string. The byte is read before the item is
    // known, so at least one byte must be readable.
    unsigned char byte = *static_cast<const unsigned char *>(value);
    for (int i = 0; i < div->itemCount; i++) {
        IDECfgItem *it = div->items[i];
        if (!it) continue;
        if (it->type == IDECfgCheckButton) {
            auto *t = reinterpret_cast<IDECfgToggleItem *>(it);
            if (!same(t->option, key)) continue;
            t->state = byte;
            followValue(it, 0);
            return True;
        }
        if (it->type == IDECfgEditBox) {
            auto *t = reinterpret_cast<IDECfgTextItem *>(it);
            if (!same(t->prefix, key)) continue;
            char number[64];
            if (t->kind == 1) {
                snprintf(number, sizeof number, "%d", *static_cast<const int *>(value));
                replaceText(&t->text, number);
            } else if (t->kind == 2 || t->kind == 3) {
                // 2.5 is stored as "2.500000". Even the largest float needs fewer than 50
                // characters in this format, so 64 are enough.
                snprintf(number, sizeof number, "%f", static_cast<double>(*static_cast<const float *>(value)));
                replaceText(&t->text, number);
            } else {
                replaceText(&t->text, static_cast<const char *>(value));
            }
            // Comes after the record is changed, because followValue takes the new text from it.
            followValue(it, 0);
            return True;
        }
        if (isChoiceItem(it->type)) {
            auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
            for (int k = 0; k < c->choiceCount; k++)
                if (same(c->choices[k].option, key)) {
                    c->choices[k].state = byte;
                    followValue(it, k);
                    return True;
                }
        }
    }
    return False;
}

Boolean IDECfgSetValue(IDECfgTool *tool, const char *key, const void *value) {
    if (!tool || !key || !value) return False;
    for (int d = 0; d < tool->divisionCount; d++)
        if (IDECfgSetDivisionValue(tool->divisions[d], key, value)) return True;
    return False;
}

Boolean IDECfgSetSensitivity(IDECfgTool *tool, const char *key, Boolean sensitive) {
    if (!tool || !key) return False;
    for (int d = 0; d < tool->divisionCount; d++) {
        IDECfgDivision *div = resolve(tool->divisions[d]);
        for (int i = 0; div && i < div->itemCount; i++) {
            IDECfgItem *it = div->items[i];
            if (!it) continue;
            if (it->type == IDECfgCheckButton && same(reinterpret_cast<IDECfgToggleItem *>(it)->option, key)) {
                reinterpret_cast<IDECfgToggleItem *>(it)->sensitive = sensitive;
                followSensitivity(it, 0, sensitive);
                return True;
            }
            if (it->type == IDECfgEditBox && same(reinterpret_cast<IDECfgTextItem *>(it)->prefix, key)) {
                reinterpret_cast<IDECfgTextItem *>(it)->sensitive = sensitive;
                followSensitivity(it, 0, sensitive);
                return True;
            }
            // Choices of a list are not looked up here: a list shows all its rows in one widget,
            // so no widget of a single choice could be switched.
            if (it->type == IDECfgCheckBox || it->type == IDECfgRadioBox || it->type == IDECfgMenu) {
                auto *c = reinterpret_cast<IDECfgChoiceItem *>(it);
                for (int k = 0; k < c->choiceCount; k++)
                    if (same(c->choices[k].option, key)) {
                        c->choices[k].sensitive = sensitive;
                        followSensitivity(it, k, sensitive);
                        return True;
                    }
            }
        }
    }
    return False;
}

// ---------------------------------------------------------------- strings

char *IDECfgDivisionToString(IDECfgDivision *division) {
    if (!division) return nullptr;
    // The caller frees the result with XtFree; NULL means that no item writes an option.
    return handOut(joinWords(divisionOptions(division)));
}

char *IDECfgGetToolOptions(IDECfgTool *tool) {
    if (!tool) return nullptr;
    // Explicit options replace everything the divisions would write, and are returned as they
    // stand, neither normalised nor cut.
    if (tool->explicitOptions) return XtNewString(tool->explicitOptions);
    std::vector<std::string> parts;
    for (int d = 0; d < tool->divisionCount; d++)
        if (tool->divisions[d]) parts.push_back(joinWords(divisionOptions(tool->divisions[d])));
    // Options that no item recognised when they were read go last, so they survive a round trip,
    // though perhaps at another place in the string.
    if (tool->extraOptions) parts.push_back(tool->extraOptions);
    return handOut(joinWords(parts));
}

Boolean IDECfgStringToDivision(const char *options, IDECfgDivision *division) {
    if (!division) return False;
    // NULL or empty options are read as one blank, so the items still go through the reading pass
    // and can be cleared.
    std::string copy = options && *options ? options : " ";
    std::vector<char> text(copy.begin(), copy.end());
    text.push_back('\0');
    stpcvt(text.data(), STP_STANDARD);
    // Words that no item takes are dropped with the buffer; only the tool-wide reading keeps them.
    return readDivision(text.data(), division, true);
}

Boolean IDECfgUpdateStringToTool(const char *options, IDECfgTool *tool, Boolean clear) {
    if (!tool) return False;
    std::string copy = options && *options ? options : " ";
    std::vector<char> text(copy.begin(), copy.end());
    text.push_back('\0');
    stpcvt(text.data(), STP_STANDARD);
    bool any = false;
    // One buffer passes through all the divisions, so an option known to two of them goes to the
    // first. From "-g -x", a tool that only knows -g leaves "-x".
    for (int d = 0; d < tool->divisionCount; d++)
        if (tool->divisions[d] && readDivision(text.data(), tool->divisions[d], clear)) any = true;
    // The old extra options go even when CLEAR is off. OPTIONS may be that very string, since it
    // was copied above.
    XtFree(tool->extraOptions);
    tool->extraOptions = nullptr;
    if (!tool->optionsTool) {
        // Blanked words have left runs of spaces behind, which are tidied before the rest is kept.
        // A tool with an options tool does not keep the rest.
        stpcvt(text.data(), STP_STANDARD);
        if (text[0]) tool->extraOptions = XtNewString(text.data());
    }
    return any;
}

Boolean IDECfgStringToTool(const char *options, IDECfgTool *tool) {
    return IDECfgUpdateStringToTool(options, tool, True);
}

int IDECfgGetMacrosesForTool(IDECfgTool *tool, char ***names, char ***values) {
    // A NULL tool returns 0 and leaves NAMES and VALUES unset. Otherwise the caller frees both
    // arrays and each string in them; either argument may be NULL if it is not wanted.
    if (!tool) return 0;
    // The optional value keeps a macro without a value, given out as NULL, apart from one with an
    // empty value.
    std::vector<std::pair<std::string, std::optional<std::string>>> macros;
    auto add = [&](const std::string &name, const char *value) {
        macros.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    };
    const char *name = tool->name ? tool->name : "";
    add(name, tool->command);
    // Left out when it equals the tool's name, which would define the same macro twice.
    if (tool->stdMacro && *tool->stdMacro && strcmp(tool->stdMacro, name)) add(tool->stdMacro, tool->command);
    if (tool->optionsMacro && *tool->optionsMacro) {
        std::string value;
        char *options = IDECfgGetToolOptions(tool);
        for (int d = 0; d < tool->divisionCount; d++) {
            IDECfgDivision *div = tool->divisions[d];
            if (!div || !div->macro || !*div->macro) continue;
            // The options macro refers to the macros of the divisions and spells out only what
            // they do not cover. If a division with the macro CF writes -g and the tool's options
            // are "-g -x", the value is "$(CF) -x".
            value += std::string("$(") + div->macro + ") ";
            // Each option that a division macro already supplies is blanked in the full string, or
            // it would be given twice. The lookup is by whole option, so quoted ones with blanks
            // are found too.
            for (const std::string &opt : divisionOptions(div))
                if (char *p = findOption(options, opt.c_str())) blankOut(p, p + opt.size());
        }
        if (options) value += options;
        XtFree(options);
        std::vector<char> buf(value.begin(), value.end());
        buf.push_back('\0');
        stpcvt(buf.data(), STP_STANDARD);
        add(tool->optionsMacro, buf.data());
    }
    for (int d = 0; d < tool->divisionCount; d++) {
        IDECfgDivision *div = tool->divisions[d];
        if (!div || !div->macro || !*div->macro) continue;
        char *s = IDECfgDivisionToString(div);
        // A division that writes nothing still defines its macro, with an empty value, because the
        // options macro above refers to it in any case.
        add(div->macro, s ? s : "");
        XtFree(s);
    }
    for (int i = 0; i < tool->toolMacroCount; i++) {
        const char *entry = tool->toolMacros[i] ? tool->toolMacros[i] : "";
        // Splits at the first =, so A=b=c defines A as b=c. An entry without = is a name with no
        // value.
        const char *eq = strchr(entry, '=');
        if (eq) add(std::string(entry, eq), eq + 1);
        else add(entry, nullptr);
    }
    int n = static_cast<int>(macros.size());
    if (n > 0 && names) {
        *names = reinterpret_cast<char **>(XtCalloc(static_cast<Cardinal>(n), sizeof(char *)));
        for (int i = 0; i < n; i++) (*names)[i] = XtNewString(macros[i].first.c_str());
    }
    if (n > 0 && values) {
        *values = reinterpret_cast<char **>(XtCalloc(static_cast<Cardinal>(n), sizeof(char *)));
        // The values are in the same order as the names, so index i belongs to the same macro in
        // both arrays.
        for (int i = 0; i < n; i++) (*values)[i] = macros[i].second ? XtNewString(macros[i].second->c_str()) : nullptr;
    }
    return n;
}

} // extern "C"
