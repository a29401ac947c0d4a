// The keywords of the tool configuration file and the records they build:
// tools with option pages and items, build rules, file types and actions.
#include "toolcnf.h"
#include "toolcnf_internal.h"

#include "base/strpkg.h"
#include "toolkit/params.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Turns one parsed keyword of the tool configuration into changes of `appConfig`.
// AppCfgApplyKeyword wraps the argument text in an Args reader and picks a handler by keyword
// code. The handler first checks that the right block is open, then reads its arguments, and only
// then links a new or changed record into the configuration. The records being filled are kept in
// `cfgState`, so a tool must come before its divisions, a division before its items and a choice
// item before its Item lines. The block flags are only read here.
const CfgKeywordRow cfgKeywords[] = {
    {"Action", KW_ACTION},
    {"AutoCreating", KW_AUTOCREATING},
    {"Begin", KW_BEGIN},
    {"CheckBox", KW_CHECKBOX},
    {"CheckButton", KW_CHECKBUTTON},
    {"Command", KW_COMMAND},
    {"Compulsory", KW_COMPULSORY},
    {"Debugger", KW_DEBUGGER},
    {"DefaultAction", KW_DEFAULTACTION},
    {"DefaultExcludeFilter", KW_DEFAULTEXCLUDEFILTER},
    {"DefaultRule", KW_DEFAULTRULE},
    {"DependTools", KW_DEPENDTOOLS},
    {"Division", KW_DIVISION},
    {"EditAction", KW_EDITACTION},
    {"Editable", KW_EDITABLE},
    {"EditBox", KW_EDITBOX},
    {"End", KW_END},
    {"FileType", KW_FILETYPE},
    {"HasLayout", KW_HASLAYOUT},
    {"Header", KW_HEADER},
    {"Include", KW_INCLUDE},
    {"Item", KW_ITEM},
    {"Label", KW_LABEL},
    {"LanguageModule", KW_LANGUAGEMODULE},
    {"List", KW_LIST},
    {"Make", KW_MAKE},
    {"MakeCommand", KW_MAKECOMMAND},
    {"MakeUtility", KW_MAKEUTILITY},
    {"Menu", KW_MENU},
    {"Options", KW_OPTIONS},
    {"Parser", KW_PARSER},
    {"PreferType", KW_PREFERTYPE},
    {"ProjectSpecific", KW_PROJECTSPECIFIC},
    {"Protection", KW_PROTECTION},
    {"RadioBox", KW_RADIOBOX},
    {"Rule", KW_RULE},
    {"SearchSymbols", KW_SEARCHSYMBOLS},
    {"Separator", KW_SEPARATOR},
    {"Source", KW_SOURCE},
    {"SpecialTarget", KW_SPECIALTARGET},
    {"Target", KW_TARGET},
    {"Tool", KW_TOOL},
    {"ToolIncludeFlag", KW_TOOLINCLUDEFLAG},
    {"ToolLibraryFlag", KW_TOOLLIBRARYFLAG},
    {"ToolMacro", KW_TOOLMACRO},
    {"ToolPrefixFlag", KW_TOOLPREFIXFLAG},
    {"UseForTool", KW_USEFORTOOL},
    {"Version", KW_VERSION},
    {"VersionControl", KW_VERSIONCONTROL},
    {"VersionControlHeader", KW_VERSIONCONTROLHEADER},
    {"VersionControlHeaderUse", KW_VERSIONCONTROLHEADERUSE},
};
const int cfgKeywordCount = sizeof cfgKeywords / sizeof cfgKeywords[0];

namespace {

const char kVersion[] = "1.053001";
// The position matters: a separator stores its style as index plus one, so reordering these names
// would change the number that each one yields.
const char *const kSeparatorStyles[] = {"SHADOW_ETCHED_IN", "SHADOW_ETCHED_OUT", "SINGLE_LINE",
                                        "DOUBLE_LINE", "SINGLE_DASHED_LINE", "DOUBLE_DASHED_LINE"};

// The arguments of one keyword line, read with the toolkit's field rules.
struct Args {
    // Not owned; every read starts again from this text and overwrites `buf`. A caller that needs
    // two arguments at once must copy the first before reading the second.
    const char *text;
    char buf[XJT_PARAMETER_MAX];

    // Mandatory argument N; false after GetParameter's own message.
    bool get(int n) { return GetParameter(text, buf, n) == n; }
    // Optional argument N; false (and an empty text) when absent.
    bool opt(int n)
    {
        buf[0] = '\0';
        if (GetParameter(text, buf, -n) == n)
            return true;
        // Cleared again, so that nothing a failed read put there is taken for the argument.
        buf[0] = '\0';
        return false;
    }
    int count()
    {
        // Asks for an optional argument far beyond a normal line and takes the result as the
        // number of arguments present. The scratch buffer keeps `buf` unchanged.
        char scratch[XJT_PARAMETER_MAX];
        return GetParameter(text, scratch, -10000);
    }
    // The argument as a word: without blanks around it.
    const char *word()
    {
        // Trims in place, so `buf` and any later copy() hold the trimmed word too.
        stpcvt(buf, STP_TRIM);
        return buf;
    }
    char *copy() const { return XtNewString(buf); }
    // Optional argument N as a new word, NULL when absent or empty.
    char *optWord(int n)
    {
        if (!opt(n) || !*word())
            return nullptr;
        return XtNewString(buf);
    }
    float number() const { return XjtAtoF(buf); }
    // Text that does not start with a number gives 0 without a message.
    int integer() const { return static_cast<int>(strtol(buf, nullptr, 10)); }
};

// Usable only while a read is running, since `cfgState` is dereferenced unchecked.
CfgState &st() { return *cfgState; }

void replace(char **field, char *value)
{
    // XtFree accepts NULL, so a field that was never set needs no test. The field takes ownership
    // of the new value.
    XtFree(*field);
    *field = value;
}

// Grows the array by one slot per call; XtRealloc allocates when the array is still NULL. The
// array may move, so keep pointers to the items and not to its slots.
template <class T> void append(T ***array, int *count, T *item)
{
    *array = reinterpret_cast<T **>(
        XtRealloc(reinterpret_cast<char *>(*array), static_cast<Cardinal>((*count + 1) * sizeof(T *))));
    (*array)[(*count)++] = item;
}

// Appends TEXT to *FIELD, a newline before it when the field is not empty.
void appendLine(char **field, const char *text)
{
    // "a" followed by "b" gives "a\nb", while a NULL or empty field simply becomes "b", without a
    // leading newline.
    if (*field && **field)
        *field = concat(*field, "\n");
    *field = concat(*field, text);
}

// ---------------------------------------------------------------- checks

int inside(int code, const void *current)
{
    // Both tests are needed: the flag says that the block is open, and the pointer is what the
    // handlers dereference next.
    if ((st().flags[code] & CFG_OPEN) && current)
        return 0;
    return AppCfgMissingBegin(code);
}

int noGroupOpen()
{
    // A negative lastGroup means that no group has begun yet. Otherwise the latest one must carry
    // the closed bit, or its missing End is reported.
    if (st().lastGroup >= 0 && !(st().flags[st().lastGroup] & CFG_CLOSED))
        return AppCfgMissingEnd(st().lastGroup);
    return 0;
}

// Plain items (not choices) stand in an open division with no group open.
int plainItemContext()
{
    if (int r = inside(KW_DIVISION, st().division))
        return r;
    return noGroupOpen();
}

// Tools, rules and file types are defined at the top, or inside an open
// container. Before any container was seen a definer is taken as well.
int definer()
{
    if (st().depth == 0 || st().lastContainer < 0 || (st().flags[st().lastContainer] & CFG_OPEN))
        return 0;
    return AppCfgMissingEnd(st().lastContainer);
}

// ON or OFF in argument N; -1 after a message.
int onOff(Args &a, int n, unsigned char *value)
{
    // Returns nonzero on failure, unlike Args::get, and leaves *value untouched then. Case is
    // ignored, so "on" and "On" both give 1.
    if (!a.get(n))
        return -1;
    const char *w = a.word();
    if (!strcasecmp(w, "ON"))
        *value = 1;
    else if (!strcasecmp(w, "OFF"))
        *value = 0;
    else
        return AppCfgBadArgument(n, w);
    return 0;
}

int flagBit(Args &a, unsigned char bit)
{
    // The bits share one byte, so only the given one may change. With flags 5 (auto-creating and
    // editable), "Editable OFF" clears bit 4 and leaves 1.
    if (int r = inside(KW_FILETYPE, st().fileType))
        return r;
    unsigned char on = 0;
    if (onOff(a, 1, &on))
        return -1;
    if (on)
        st().fileType->flags |= bit;
    else
        st().fileType->flags &= static_cast<unsigned char>(~bit);
    return 0;
}

// A text argument of the current record of CODE, replacing what it had.
int textField(Args &a, int code, const void *current, char **field)
{
    // Must come before any use of `field`, because callers pass NULL for it when there is no
    // current record.
    if (int r = inside(code, current))
        return r;
    if (!a.get(1))
        return -1;
    // Done only after the argument was read, so a failing line keeps the earlier text. Blanks
    // around the text are kept.
    replace(field, a.copy());
    return 0;
}

// Every argument as a new array of copies; 0 arguments give none.
int nameList(Args &a, void ***names)
{
    // The caller owns the array and its texts. The slots are untyped because file types and rules
    // later keep record pointers in the same arrays in place of the names.
    int n = a.count();
    if (n <= 0)
        return 0;
    *names = reinterpret_cast<void **>(XtCalloc(static_cast<Cardinal>(n), sizeof(void *)));
    for (int i = 1; i <= n; i++) {
        a.opt(i);
        (*names)[i - 1] = XtNewString(a.word());
    }
    return n;
}

// Valid only while the slots still hold names; once they are resolved to records, this would free
// the records themselves.
void freeNames(void **names, int count)
{
    for (int i = 0; names && i < count; i++)
        XtFree(static_cast<char *>(names[i]));
    XtFree(reinterpret_cast<char *>(names));
}

// Gives -2 and not -1, which tells the reader to go on with the next line.
int missingArguments()
{
    AppCfgError("Missing arguments.");
    return -2;
}

// ---------------------------------------------------------------- items

void addItem(IDECfgItem *item)
{
    // Relies on the caller having checked that a division is current. From here on the division's
    // list holds the item.
    IDECfgDivision *d = st().division;
    append(&d->items, &d->itemCount, item);
}

// T must begin with its IDECfgItem part, since the new memory is also accessed as one. XtCalloc
// zeroes the rest, so the error paths can free text fields that were never set.
template <class T> T *newItem(int type)
{
    T *item = reinterpret_cast<T *>(XtCalloc(1, sizeof(T)));
    reinterpret_cast<IDECfgItem *>(item)->type = type;
    return item;
}

// Label, x and y of an item; false after a message.
bool head(Args &a, IDECfgItem *item, int first = 1)
{
    // The label is allocated last, after x and y were read. On failure item->label is therefore
    // still NULL and the caller has only its own memory to release.
    if (!a.get(first))
        return false;
    std::string label = a.buf;
    if (!a.get(first + 1))
        return false;
    float x = a.number();
    if (!a.get(first + 2))
        return false;
    item->x = x;
    item->y = a.number();
    item->label = XtNewString(label.c_str());
    return true;
}

int choiceItem(Args &a, int code)
{
    if (int r = inside(KW_DIVISION, st().division))
        return r;
    // The item joins the division only when complete; until then a failure frees it here. Only a
    // List takes a fourth argument, its number of visible rows.
    auto *c = newItem<IDECfgChoiceItem>(code);
    bool ok = head(a, &c->head);
    if (ok && code == KW_LIST) {
        ok = a.get(4);
        if (ok)
            c->visibleRows = a.integer();
    }
    if (!ok) {
        XtFree(c->head.label);
        XtFree(reinterpret_cast<char *>(c));
        return -1;
    }
    addItem(&c->head);
    // The Item lines that follow add their entries to this record.
    st().choice = c;
    return 0;
}

int item(Args &a)
{
    if (int r = inside(KW_DIVISION, st().division))
        return r;
    // A choice item must have been made in this division, since division() resets the pointer, and
    // its group must not have been closed.
    if (!st().choice || (st().lastGroup >= 0 && !(st().flags[st().lastGroup] & CFG_OPEN))) {
        AppCfgError("Missing command `Begin CheckBox' or\n`Begin List' or\n`Begin Menu' or\n`Begin RadioBox'.");
        return -1;
    }
    if (!a.get(1))
        return -1;
    // Copied out because the next read overwrites `buf`. Nothing is allocated until all three
    // arguments are good, so the early returns leak nothing.
    std::string label = a.buf;
    if (!a.get(2))
        return -1;
    std::string option = a.buf;
    unsigned char on = 0;
    if (onOff(a, 3, &on))
        return -1;
    IDECfgChoiceItem *c = st().choice;
    // XtRealloc does not clear the added entry, so its fields are set one by one below. The
    // reference `ch` holds only until the next Item line, which may move the array.
    c->choices = reinterpret_cast<IDECfgChoice *>(XtRealloc(
        reinterpret_cast<char *>(c->choices), static_cast<Cardinal>((c->choiceCount + 1) * sizeof(IDECfgChoice))));
    IDECfgChoice &ch = c->choices[c->choiceCount++];
    ch.label = XtNewString(label.c_str());
    ch.option = XtNewString(option.c_str());
    ch.state = ch.saved = on;
    ch.sensitive = 1;
    return 0;
}

int checkButton(Args &a)
{
    if (int r = plainItemContext())
        return r;
    auto *t = newItem<IDECfgToggleItem>(KW_CHECKBUTTON);
    unsigned char on = 0;
    // The comma expression stores argument 4 before argument 5 overwrites the buffer, then yields
    // onOff's result, where nonzero means failure. Whichever step fails, the unset texts are NULL
    // and can be freed.
    if (!head(a, &t->head) || !a.get(4) || (t->option = a.copy(), onOff(a, 5, &on))) {
        XtFree(t->head.label);
        XtFree(t->option);
        XtFree(reinterpret_cast<char *>(t));
        return -1;
    }
    t->state = t->saved = on;
    t->sensitive = 1;
    addItem(&t->head);
    st().toggle = t;
    return 0;
}

int editBox(Args &a)
{
    if (int r = plainItemContext())
        return r;
    auto *t = newItem<IDECfgTextItem>(KW_EDITBOX);
    // Each step runs only if the ones before it succeeded, so reading stops at the first missing
    // argument. Arguments 1 to 8 are mandatory.
    bool ok = head(a, &t->head);
    float width = 0;
    int kind = 0, rows = 0, columns = 0;
    if (ok && (ok = a.get(4)))
        width = a.number();
    if (ok && (ok = a.get(5)))
        kind = a.integer();
    if (ok && (ok = a.get(6)))
        rows = a.integer();
    if (ok && (ok = a.get(7)))
        columns = a.integer();
    if (ok && (ok = a.get(8)))
        t->prefix = a.copy();
    if (!ok) {
        // The prefix needs no freeing: it is set by the last mandatory read, so it exists only
        // when `ok` is true.
        XtFree(t->head.label);
        XtFree(reinterpret_cast<char *>(t));
        return -1;
    }
    if (a.opt(9)) {
        // Two separate copies, so that replacing or freeing one leaves the other intact.
        t->text = a.copy();
        t->saved = a.copy();
    }
    t->width = width;
    t->kind = kind;
    t->rows = rows;
    t->layout = columns;
    t->sensitive = 1;
    addItem(&t->head);
    st().textItem = t;
    return 0;
}

int label(Args &a)
{
    if (int r = plainItemContext())
        return r;
    auto *l = newItem<IDECfgItem>(KW_LABEL);
    if (!head(a, l)) {
        // Only the record is freed, because head() sets the label only when it succeeds.
        XtFree(reinterpret_cast<char *>(l));
        return -1;
    }
    addItem(l);
    st().label = l;
    return 0;
}

int separator(Args &a)
{
    if (int r = plainItemContext())
        return r;
    if (!a.get(1))
        return -1;
    // Every argument is checked before the item is allocated, so the returns below have nothing to
    // free.
    float x = a.number();
    if (!a.get(2))
        return -1;
    float y = a.number();
    if (!a.get(3))
        return -1;
    float length = a.number();
    if (!a.get(4))
        return -1;
    // The direction is kept in the sign: VERTICAL with length 2.5 is stored as -2.5, HORIZONTAL as
    // 2.5.
    if (!strcasecmp(a.word(), "VERTICAL"))
        length = -length;
    else if (strcasecmp(a.word(), "HORIZONTAL"))
        return AppCfgBadArgument(4, a.word());
    // Without argument 5 the style is 1, the first name in the table.
    int style = 1;
    if (a.opt(5)) {
        style = 0;
        // Zero means no match so far and also ends the loop once a name fits: SINGLE_LINE at index
        // 2 gives 3. If it is still 0 afterwards, the name is unknown.
        for (int i = 0; i < 6 && !style; i++)
            if (!strcasecmp(a.word(), kSeparatorStyles[i]))
                style = i + 1;
        if (!style)
            return AppCfgBadArgument(5, a.word());
    }
    auto *s = newItem<IDECfgSeparatorItem>(KW_SEPARATOR);
    s->head.x = x;
    s->head.y = y;
    s->length = length;
    // A separator has no caption, so its label carries the style number as text, such as "3".
    s->head.label = XtNewString(std::to_string(style).c_str());
    addItem(&s->head);
    st().separator = s;
    return 0;
}

// ---------------------------------------------------------------- tools

int tool(Args &a)
{
    // The four mandatory texts are read before the tool is created, so a bad line leaves the
    // configuration unchanged. Only the name is trimmed, as it is the lookup key.
    if (int r = definer())
        return r;
    std::string texts[4];
    for (int i = 0; i < 4; i++) {
        if (!a.get(i + 1))
            return -1;
        texts[i] = i == 0 ? a.word() : a.buf;
    }
    AppConfig *cfg = appConfig;
    auto *t = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    t->serial = ++cfg->toolSerial;
    t->owner = t;
    t->name = XtNewString(texts[0].c_str());
    t->title = XtNewString(texts[1].c_str());
    t->third = XtNewString(texts[2].c_str());
    t->command = XtNewString(texts[3].c_str());
    // The two macro names may be missing or blank; the fields are NULL then, not empty texts.
    t->stdMacro = a.optWord(5);
    t->optionsMacro = a.optWord(6);
    append(&cfg->tools, &cfg->toolCount, t);
    AppAddName(cfg->toolTable, t->name, t);
    st().tool = t;
    // Without this, an item before the new tool's first Division would land in the previous tool's
    // last division; now inside() refuses it.
    st().division = nullptr;
    return 0;
}

int division(Args &a)
{
    if (int r = inside(KW_TOOL, st().tool))
        return r;
    if (!a.get(1))
        return -1;
    // Name and title are held in strings while reading, so nothing has been allocated if the
    // second argument is missing.
    std::string name = a.word();
    if (!a.get(2))
        return -1;
    std::string title = a.buf;
    auto *d = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
    d->name = XtNewString(name.c_str());
    d->label = XtNewString(title.c_str());
    d->macro = a.optWord(3);
    d->fourth = a.optWord(4);
    d->tool = st().tool;
    append(&st().tool->divisions, &st().tool->divisionCount, d);
    st().division = d;
    // Keeps an Item line in the new division from extending a choice item of the previous one.
    st().choice = nullptr;
    return 0;
}

int toolText(Args &a, char *IDECfgTool::*field)
{
    if (int r = inside(KW_TOOL, st().tool))
        return r;
    if (!a.get(1))
        return -1;
    // The member pointer lets the three flag keywords share this code, and the field's address is
    // formed only after inside() has made sure that a tool exists.
    replace(&(st().tool->*field), a.copy());
    return 0;
}

int dependTools(Args &a)
{
    if (int r = inside(KW_TOOL, st().tool))
        return r;
    // The new names are read before the old ones are freed, so a line without arguments keeps the
    // earlier list. A second DependTools line replaces the first and does not add to it.
    void **names = nullptr;
    int n = nameList(a, &names);
    if (!n)
        return missingArguments();
    IDECfgTool *t = st().tool;
    freeNames(reinterpret_cast<void **>(t->dependNames), t->dependNames ? t->dependCount : 0);
    t->dependNames = reinterpret_cast<char **>(names);
    t->dependCount = n;
    return 0;
}

int toolMacro(Args &a)
{
    if (int r = inside(KW_TOOL, st().tool))
        return r;
    if (!a.get(1))
        return -1;
    IDECfgTool *t = st().tool;
    // Unlike DependTools, each line adds one more entry to the list.
    t->toolMacros = reinterpret_cast<char **>(XtRealloc(reinterpret_cast<char *>(t->toolMacros),
                                                        static_cast<Cardinal>((t->toolMacroCount + 1) * sizeof(char *))));
    t->toolMacros[t->toolMacroCount++] = a.copy();
    return 0;
}

// ---------------------------------------------------------------- file types

int fileType(Args &a)
{
    if (int r = definer())
        return r;
    int n = a.count();
    std::string texts[3];
    for (int i = 0; i < 3; i++) {
        if (!a.get(i + 1))
            return -1;
        texts[i] = i == 0 ? a.word() : a.buf;
    }
    auto *t = reinterpret_cast<AppFileType *>(XtCalloc(1, sizeof(AppFileType)));
    t->name = XtNewString(texts[0].c_str());
    t->description = XtNewString(texts[1].c_str());
    // One argument names both icons: "a.xpm;b.xpm" gives the icon a.xpm and the mini icon b.xpm.
    // Without a semicolon the whole text is the icon and miniIconFile stays NULL.
    size_t semi = texts[2].find(';');
    t->iconFile = XtNewString(texts[2].substr(0, semi).c_str());
    if (semi != std::string::npos)
        t->miniIconFile = XtNewString(texts[2].substr(semi + 1).c_str());
    // The arguments after the third are patterns: with five arguments there are two, read as
    // numbers 4 and 5.
    int patterns = n > 3 ? n - 3 : 0;
    // At least one slot is allocated even with no patterns, because a NULL array means that the
    // type has no list at all.
    t->patterns = reinterpret_cast<AppTypePattern *>(
        XtCalloc(static_cast<Cardinal>(patterns > 0 ? patterns : 1), sizeof(AppTypePattern)));
    for (int i = 0; i < patterns; i++) {
        a.opt(4 + i);
        t->patterns[i].pattern = XtNewString(a.word());
    }
    t->patternCount = patterns;
    // These two defaults are not zero, so XtCalloc cannot supply them. Protection and
    // ProjectSpecific lines may change them later.
    t->protection = 0640;
    t->projectSpecific = 1;
    AppConfig *cfg = appConfig;
    append(&cfg->fileTypes, &cfg->fileTypeCount, t);
    AppAddName(cfg->fileTypeTable, t->name, t);
    st().fileType = t;
    return 0;
}

// A new action: the name in argument 1 (none with NAMED false), then one
// command per further argument.
AppFileTypeAction *newAction(Args &a, bool named)
{
    // With three arguments a named action gets 3 - 2 + 1 = 2 commands. A name alone is allowed and
    // leaves commandCount 0 and `commands` NULL.
    int n = a.count();
    std::string name;
    if (named) {
        if (!a.get(1))
            return nullptr;
        name = a.buf;
    }
    int first = named ? 2 : 1;
    int commands = n - first + 1;
    if (!named && !a.get(1))
        return nullptr;
    auto *action = reinterpret_cast<AppFileTypeAction *>(XtCalloc(1, sizeof(AppFileTypeAction)));
    action->name = named ? XtNewString(name.c_str()) : nullptr;
    // An unnamed action takes exactly one command, whatever else is on the line; its presence was
    // checked above.
    if (!named)
        commands = 1;
    if (commands > 0) {
        action->commands = reinterpret_cast<BuiltinCommand *>(
            XtCalloc(static_cast<Cardinal>(commands), sizeof(BuiltinCommand)));
        for (int i = 0; i < commands; i++) {
            a.opt(first + i);
            action->commands[i].text = a.copy();
        }
        action->commandCount = commands;
    }
    return action;
}

int action(Args &a, int code)
{
    if (int r = inside(KW_FILETYPE, st().fileType))
        return r;
    // The debugger is the one action without a name, so its command is argument 1.
    AppFileTypeAction *action = newAction(a, code != KW_DEBUGGER);
    if (!action)
        return -1;
    AppFileType *t = st().fileType;
    // Action lines pile up in the list, and only they become the current action. The default
    // action and the debugger have one slot each, where a later line replaces the earlier record.
    if (code == KW_ACTION) {
        append(&t->actions, &t->actionCount, action);
        st().action = action;
    } else if (code == KW_DEFAULTACTION) {
        AppFreeAction(t->defaultAction);
        t->defaultAction = action;
    } else {
        AppFreeAction(t->debugger);
        t->debugger = action;
    }
    return 0;
}

int defaultRule(Args &a)
{
    if (int r = inside(KW_FILETYPE, st().fileType))
        return r;
    void **names = nullptr;
    int n = nameList(a, &names);
    if (!n)
        return -1;
    // The entries stay plain names during the read, so a rule may be defined further down in the
    // file. AppSetupFileTypes turns them into rule pointers.
    AppFileType *t = st().fileType;
    freeNames(t->defaultRules, t->defaultRuleCount);
    t->defaultRules = names;
    t->defaultRuleCount = n;
    return 0;
}

int parser(Args &a)
{
    if (int r = inside(KW_FILETYPE, st().fileType))
        return r;
    if (!a.get(1))
        return -1;
    AppFileType *t = st().fileType;
    // The first pass uses argument 1, already in the buffer from get(); from the second pass on,
    // opt() loads the next one and ends the loop when none is left.
    for (int i = 1; i == 1 || a.opt(i); i++) {
        // Looked up at once, so the tool must be defined before the file type that names it. The
        // list only refers to the tool and does not own it.
        IDECfgTool *found = AppToolByName(a.word());
        if (!found) {
            std::string text = std::string("No tool found for `") + a.buf + "'.";
            AppCfgError(text.c_str());
            // An unknown tool is reported but does not fail the line: parsers already added stay,
            // and later ones on the line are skipped.
            return 0;
        }
        append(&t->parsers, &t->parserCount, found);
    }
    return 0;
}

int typeByte(Args &a, unsigned char AppFileType::*field, bool invert = false)
{
    if (int r = inside(KW_FILETYPE, st().fileType))
        return r;
    unsigned char on = 0;
    if (onOff(a, 1, &on))
        return -1;
    // With `invert` the byte holds the opposite of the word: "VersionControlHeaderUse OFF" sets
    // noVcHeader to 1.
    st().fileType->*field = invert ? !on : on;
    return 0;
}

// Arguments 1, 2, ... appended as lines until one is missing.
void appendArguments(Args &a, char **field)
{
    // Text from earlier lines is kept, so a long command can be spread over several keyword lines
    // as well as several arguments.
    for (int i = 1; a.opt(i); i++)
        appendLine(field, a.buf);
}

// ---------------------------------------------------------------- rules

int rule(Args &a)
{
    if (int r = definer())
        return r;
    if (!a.get(1))
        return -1;
    std::string name = a.word();
    if (!a.get(2))
        return -1;
    // Created only after both arguments were read; `buf` still holds the second one for the copy
    // below.
    auto *r = reinterpret_cast<AppBuildRule *>(XtCalloc(1, sizeof(AppBuildRule)));
    r->name = XtNewString(name.c_str());
    r->text = a.copy();
    AppConfig *cfg = appConfig;
    append(&cfg->rules, &cfg->ruleCount, r);
    AppAddName(cfg->ruleTable, r->name, r);
    st().rule = r;
    return 0;
}

int ruleName(Args &a, char **field)
{
    // Returns before `field` is used, which is NULL when no rule is current.
    if (int r = inside(KW_RULE, st().rule))
        return r;
    if (!a.get(1))
        return -1;
    replace(field, XtNewString(a.word()));
    return 0;
}

int unsupported(int code)
{
    std::string text = std::string("Unsupported key word `") + AppCfgKeywordName(code) + "'.";
    AppCfgError(text.c_str());
    return -1;
}

} // namespace

// Runs one keyword line against the current records. `ft` and `rl` are taken before the handler
// runs and may be NULL, hence the tests before a field address is formed; the handlers then report
// the missing block themselves.
int AppCfgApplyKeyword(const char *arguments, int code)
{
    Args a;
    a.text = arguments;
    a.buf[0] = '\0';
    CfgState &s = st();
    AppFileType *ft = s.fileType;
    AppBuildRule *rl = s.rule;
    switch (code) {
    case KW_ACTION:
    case KW_DEFAULTACTION:
    case KW_DEBUGGER:
        return action(a, code);
    case KW_AUTOCREATING:
        return flagBit(a, APP_FT_AUTOCREATING);
    case KW_VERSIONCONTROL:
        return flagBit(a, APP_FT_VERSIONCONTROL);
    case KW_EDITABLE:
        return flagBit(a, APP_FT_EDITABLE);
    case KW_BEGIN:
    case KW_COMMAND:
    case KW_MAKE:
    case KW_OPTIONS:
    case KW_INCLUDE:
        // These names are in the keyword table but have no handler here, so a line that arrives
        // with one is reported and fails.
        return unsupported(code);
    case KW_CHECKBOX:
    case KW_LIST:
    case KW_MENU:
    case KW_RADIOBOX:
        return choiceItem(a, code);
    case KW_CHECKBUTTON:
        return checkButton(a);
    case KW_COMPULSORY: {
        if (int r = inside(KW_TOOL, s.tool))
            return r;
        unsigned char on = 0;
        if (onOff(a, 1, &on))
            return -1;
        s.tool->compulsory = on;
        return 0;
    }
    case KW_DEFAULTEXCLUDEFILTER:
        if (!a.get(1))
            return -1;
        replace(&appConfig->defaultExcludeFilter, a.copy());
        return 0;
    case KW_DEFAULTRULE:
        return defaultRule(a);
    case KW_DEPENDTOOLS:
        return dependTools(a);
    case KW_DIVISION:
        return division(a);
    case KW_EDITACTION:
        if (int r = inside(KW_FILETYPE, ft))
            return r;
        // Appends to the existing text, whereas Header and the other text keywords replace theirs.
        appendArguments(a, &ft->editAction);
        return 0;
    case KW_EDITBOX:
        return editBox(a);
    case KW_END:
        return AppCfgEnd();
    case KW_FILETYPE:
        return fileType(a);
    case KW_HASLAYOUT: {
        if (int r = inside(KW_RULE, rl))
            return r;
        unsigned char on = 0;
        if (onOff(a, 1, &on))
            return -1;
        rl->hasLayout = on;
        return 0;
    }
    case KW_HEADER:
        return textField(a, KW_FILETYPE, ft, ft ? &ft->header : nullptr);
    case KW_ITEM:
        return item(a);
    case KW_LABEL:
        return label(a);
    case KW_LANGUAGEMODULE:
        return textField(a, KW_FILETYPE, ft, ft ? &ft->languageModule : nullptr);
    case KW_MAKECOMMAND:
        if (int r = inside(KW_RULE, rl))
            return r;
        appendArguments(a, &rl->makeCommands);
        return 0;
    case KW_MAKEUTILITY:
        if (!a.get(1))
            return -1;
        replace(&appConfig->makeTool, XtNewString(a.word()));
        return 0;
    case KW_PARSER:
        return parser(a);
    case KW_PREFERTYPE: {
        if (int r = inside(KW_RULE, rl))
            return r;
        void **names = nullptr;
        int n = nameList(a, &names);
        // Tested before the old list is freed, so an empty line leaves the earlier preferences in
        // place.
        if (!n)
            return missingArguments();
        freeNames(rl->preferTypes, rl->preferCount);
        rl->preferTypes = names;
        rl->preferCount = n;
        return 0;
    }
    case KW_PROJECTSPECIFIC:
        return typeByte(a, &AppFileType::projectSpecific);
    case KW_PROTECTION:
        if (int r = inside(KW_FILETYPE, ft))
            return r;
        if (!a.get(1))
            return -1;
        // Read as octal, as in chmod: "640" becomes 0640, which is 416 in decimal.
        ft->protection = static_cast<int>(strtol(a.word(), nullptr, 8));
        return 0;
    case KW_RULE:
        return rule(a);
    case KW_SEARCHSYMBOLS: {
        // The argument is checked even when no file type is current; the value is then dropped
        // without a message.
        unsigned char on = 0;
        if (onOff(a, 1, &on))
            return -1;
        if (ft)
            ft->searchSymbols = on;
        return 0;
    }
    case KW_SEPARATOR:
        return separator(a);
    case KW_SOURCE:
        return ruleName(a, rl ? &rl->sourceName : nullptr);
    case KW_TARGET:
        return ruleName(a, rl ? &rl->targetName : nullptr);
    case KW_SPECIALTARGET:
        return textField(a, KW_FILETYPE, ft, ft ? &ft->specialTarget : nullptr);
    case KW_TOOL:
        return tool(a);
    case KW_TOOLINCLUDEFLAG:
        return toolText(a, &IDECfgTool::includeFlag);
    case KW_TOOLLIBRARYFLAG:
        return toolText(a, &IDECfgTool::libraryFlag);
    case KW_TOOLPREFIXFLAG:
        return toolText(a, &IDECfgTool::prefixFlag);
    case KW_TOOLMACRO:
        return toolMacro(a);
    case KW_USEFORTOOL:
        // During the read the untyped `tool` field holds the tool's name, so it can be replaced
        // like any other text. It must not be taken for an IDECfgTool before it has been resolved.
        return ruleName(a, rl ? reinterpret_cast<char **>(&rl->tool) : nullptr);
    case KW_VERSION:
        if (!a.get(1))
            return -1;
        // Compared as text after trimming, not as a number, so "1.0530010" is refused too.
        if (strcmp(a.word(), kVersion)) {
            AppCfgError("Invalid version of configuration file.");
            return -1;
        }
        return 0;
    case KW_VERSIONCONTROLHEADER:
        return textField(a, KW_FILETYPE, ft, ft ? &ft->vcHeader : nullptr);
    case KW_VERSIONCONTROLHEADERUSE:
        return typeByte(a, &AppFileType::noVcHeader, true);
    default:
        return unsupported(code);
    }
}
