// The IDE's own options: the options tool ("Options", pages General,
// Appearance, Helpers, Project, Tags, Log) and the project-defaults tool
// (Project, Tags, Log) of the configuration root, built from the templates
// below; TARVEL_DEFAULT_OPTIONS and the ini section "Tarvel Options" applied
// over them; the section written back atomically.
#include <X11/Intrinsic.h>
#include <Xm/Xm.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/ini.h"
#include "protocol/originator.h"
#include "shell.h"
#include "toolcnf.h"
#include "tooloptions.h"
#include "toolkit/desk.h"
#include "toolkit/init.h"
#include "varn.h"

namespace {

// ------------------------------------------------------------ templates

// One row of a page template. Positions are in centimetres.
struct ItemRow {
    // Picks the case in buildItem. Any type without its own case there is built as a choice item,
    // so MENU, CHECKS and RADIO rows must have a choices table.
    int type;
    const char *label;
    const char *option;  // toggle and text option; choices below
    // Null leaves a text item without text and a toggle off. Any toggle value other than exactly
    // "1" also means off.
    const char *value;   // text default; "1" a toggle on
    float x, y;
    int kind;            // text: 1 integer, 4 file, 5 directory
    int columns;
    float labelWidth;
    // The list ends with a null pointer in the label position of the next triple. Null for rows
    // that are not choices.
    const char *const *choices; // label, option, state ("1"/"0") triples
};

// Two triples and then the null at index 6, so buildItem counts two choices. An option may be the
// empty string, as for Native, but a label may not be null because that would end the list.
const char *const editorChoices[] = {"Native", "", "1", "CRiSP", "-crisp", "0", nullptr};
const char *const collectChoices[] = {"On including into project", "-po", "0", "On checking out", "-co", "0",
                                      "On saving file in editor", "-sf", "0", nullptr};
const char *const runChoices[] = {"Without a shell", "-rt0", "0", "Use terminal emulator", "-rt1", "0",
                                  "Use internal log window", "-rt2", "1", nullptr};
const char *const tagsChoices[] = {"On checking in/out", "-tags_on_ci_co", "1", "On saving file in editor",
                                   "-tags_on_save", "1", nullptr};

const char *const creationNote = "These settings will be used at project creation time:";

constexpr int TEXT = IDECfgEditBox, TOGGLE = IDECfgCheckButton, SEP = IDECfgSeparator, LABEL = IDECfgLabel,
              MENU = IDECfgMenu, CHECKS = IDECfgCheckBox, RADIO = IDECfgRadioBox;

// "-home" has no default here; AppStoreServerOptions fills it in from appProjectsHome. The same
// function replaces the two port defaults with BrevPort and appVarnPort.
const ItemRow generalRows[] = {
    {TEXT, "Home directory:", "-home", nullptr, 0, 0, 5, -25, -4.5f, nullptr},
    {TEXT, "Working directory:", "-work", "~/TarvelWork", 0, -0.001f, 5, -25, -4.5f, nullptr},
    {SEP, "", nullptr, nullptr, 0, -0.2f, 0, 0, 0, nullptr},
    {MENU, "Editor:", nullptr, nullptr, 0, -0.2f, 0, 0, 0, editorChoices},
    {TEXT, "Editor server TCP port:", "-espn", "9095", 0, -0.2f, 1, 5, 0, nullptr},
    {TEXT, "Varn server UDP port:", "-vspn", "9090", -0.1f, -0.2f, 1, 5, 0, nullptr},
    {SEP, "", nullptr, nullptr, 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Save changed projects on shutdown", "-save_on_term", "1", 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Save options on exit", "-save", "1", -0.5f, -0.2f, 0, 0, 0, nullptr},
};
const ItemRow appearanceRows[] = {
    {TOGGLE, "Show logo on startup", "-logo", "1", 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Use secondary font and color scheme (restart Tarvel to have effect)", "-win_style", "0", 0, -0.1f, 0,
     0, 0, nullptr},
    {TOGGLE, "Use Button 1 for drag and drop", "-btn1_dnd", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Tooltips", "-tips", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {SEP, "", nullptr, nullptr, 0, -0.2f, 0, 0, 0, nullptr},
    {LABEL, "Projects manager appearance:", nullptr, nullptr, 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Menubar", "-mb", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Toolbar", "-tb", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Statusbar", "-sb", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TEXT, "Maximum saved projects in menu:", "-sp", "5", 0, -0.1f, 1, 1, 0, nullptr},
};
const ItemRow helperRows[] = {
    {TEXT, "Terminal emulator:", "-terminal", "xterm", 0, -0.001f, 4, -25, -4.5f, nullptr},
    {TEXT, "External debugger:", "-ext_debug", "ddd %f", 0, -0.001f, 4, -25, -4.5f, nullptr},
    {TEXT, "Printer:", "-printer", "lpr %f", 0, -0.001f, 4, -25, -4.5f, nullptr},
};
// "-tb" and "-sb" also occur on the Appearance page, so in the options tool a key alone does not
// identify one of these toggles. AppSyncProjectDefaults avoids the clash by copying whole pages
// matched by name.
const ItemRow projectRows[] = {
    {LABEL, creationNote, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {SEP, "1", nullptr, nullptr, 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Toolbar", "-tb", "1", 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Statusbar", "-sb", "1", -0.2f, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Show DropSitebar", "-db", "1", -0.2f, -0.2f, 0, 0, 0, nullptr},
    {CHECKS, "Collect includes:", nullptr, nullptr, 0, -0.2f, 0, 0, 0, collectChoices},
    {RADIO, "Run target:", nullptr, nullptr, -0.2f, -0.2f, 0, 0, 0, runChoices},
    {TOGGLE, "Load previously opened files into editor when project opens", "-le", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Save changed files before build", "-sch", "0", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Ask additional options before make", "-amo", "0", 0, -0.1f, 0, 0, 0, nullptr},
    {TEXT, "Project paths base depth:", "-base_depth", "0", 0, -0.2f, 1, 3, 0, nullptr},
};
const ItemRow tagsRows[] = {
    {LABEL, creationNote, nullptr, nullptr, 0, 0, 0, 0, 0, nullptr},
    {SEP, "1", nullptr, nullptr, 0, -0.2f, 0, 0, 0, nullptr},
    {TOGGLE, "Automatically generate TAGS when project files are modified", "-autotags", "1", 0, -0.2f, 0, 0, 0,
     nullptr},
    {CHECKS, "Collect tags:", nullptr, nullptr, 0, -0.2f, 0, 0, 0, tagsChoices},
};
const ItemRow logRows[] = {
    {TEXT, "Maximum string length:", "-ll", "300", 0, -0.2f, 1, 5, 0, nullptr},
    {TEXT, "Maximum number of lines:", "-lnl", "50000", 0, -0.2f, 1, 5, 0, nullptr},
    {TOGGLE, "Separate build errors/warnings", "-bf", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Show Revision Control log", "-rc_log", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Show TAGS log", "-tags_log", "1", 0, -0.1f, 0, 0, 0, nullptr},
    {TOGGLE, "Include timestamp", "-time_log", "1", 0, -0.1f, 0, 0, 0, nullptr},
};

struct PageRow {
    // The name is more than a caption: applySection looks up ini keys by it and
    // AppSyncProjectDefaults pairs the pages of the two tools by it. Renaming a page orphans the
    // entries stored under the old name.
    const char *name, *title;
    const ItemRow *rows;
    int count;
};
// The row count comes from sizeof, so ROWS must be a real array and not a pointer to one.
#define PAGE(name, title, rows) {name, title, rows, int(sizeof rows / sizeof rows[0])}
// The order matters: optionsTemplate takes indexes 0 to 5 and projectTemplate 3 to 5. Inserting or
// moving a page means adjusting those numbers.
const PageRow optionPages[] = {
    PAGE("General", "Set general options", generalRows),
    PAGE("Appearance", "Set appearance options", appearanceRows),
    PAGE("Helpers", "Set external applications used by Tarvel", helperRows),
    PAGE("Project", "Set default options for new projects", projectRows),
    PAGE("Tags", "Set tags options", tagsRows),
    PAGE("Log", "Set log window options", logRows),
};
#undef PAGE

// Returns a separate Xt-allocated copy and keeps null as null, so optional template fields pass
// straight through.
char *text(const char *s) { return s ? XtNewString(s) : nullptr; }

// Allocates a zeroed item of type T and fills the part common to all items. The cast works only if
// T is IDECfgItem itself or begins with one as its head; fields not set by the caller stay zero or
// null.
template <class T> T *newItem(const ItemRow &row)
{
    T *item = reinterpret_cast<T *>(XtCalloc(1, sizeof(T)));
    IDECfgItem *head = reinterpret_cast<IDECfgItem *>(item);
    head->type = row.type;
    head->label = text(row.label);
    head->x = row.x;
    head->y = row.y;
    return item;
}

IDECfgItem *buildItem(const ItemRow &row)
{
    switch (row.type) {
    case TOGGLE: {
        auto *t = newItem<IDECfgToggleItem>(row);
        t->option = text(row.option);
        // The current and the saved state start out equal. The null test comes first because
        // strcmp cannot take a null value.
        t->state = t->saved = row.value && !strcmp(row.value, "1");
        t->sensitive = 1;
        return &t->head;
    }
    case TEXT: {
        auto *t = newItem<IDECfgTextItem>(row);
        t->prefix = text(row.option);
        t->text = text(row.value);
        // A second allocation, not the same pointer as text, so that replacing or freeing one
        // string leaves the other intact.
        t->saved = text(row.value);
        t->rows = 1;
        t->kind = row.kind;
        t->layout = row.columns;
        t->width = row.labelWidth;
        t->sensitive = 1;
        return &t->head;
    }
    case SEP: {
        auto *s = newItem<IDECfgSeparatorItem>(row);
        s->length = 100;
        return &s->head;
    }
    case LABEL:
        return newItem<IDECfgItem>(row);
    // Menus, check boxes and radio boxes share this layout and differ only in the type stored in
    // the head.
    default: {
        auto *c = newItem<IDECfgChoiceItem>(row);
        int n = 0;
        // Steps over whole triples by looking at each label. For runChoices the labels are at 0, 3
        // and 6 and the null is at 9, so n ends as 3.
        while (row.choices[3 * n])
            n++;
        c->choiceCount = n;
        c->choices = reinterpret_cast<IDECfgChoice *>(XtCalloc(n, sizeof(IDECfgChoice)));
        for (int i = 0; i < n; i++) {
            c->choices[i].label = text(row.choices[3 * i]);
            c->choices[i].option = text(row.choices[3 * i + 1]);
            c->choices[i].state = c->choices[i].saved = row.choices[3 * i + 2][0] == '1';
            c->choices[i].sensitive = 1;
        }
        return &c->head;
    }
    }
}

// A template tool (its own owner, never freed) of the pages FIRST to LAST.
IDECfgTool *buildTemplate(const char *name, int first, int last)
{
    auto *tool = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    tool->owner = tool;
    // The project template passes a null name, which text keeps as null.
    tool->name = text(name);
    tool->optionsTool = 1;
    // Both ends are included: 3 to 5 gives three divisions.
    tool->divisionCount = last - first + 1;
    tool->divisions = reinterpret_cast<IDECfgDivision **>(XtCalloc(tool->divisionCount, sizeof(IDECfgDivision *)));
    for (int p = first; p <= last; p++) {
        const PageRow &page = optionPages[p];
        auto *d = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
        d->name = text(page.name);
        d->label = text(page.title);
        d->tool = tool;
        d->itemCount = page.count;
        d->items = reinterpret_cast<IDECfgItem **>(XtCalloc(page.count, sizeof(IDECfgItem *)));
        for (int i = 0; i < page.count; i++)
            d->items[i] = buildItem(page.rows[i]);
        // Slots count from zero whatever FIRST is, so in the project template page 3 lands in slot
        // 0.
        tool->divisions[p - first] = d;
    }
    return tool;
}

IDECfgTool *optionsTemplate()
{
    // Built on the first call and reused afterwards; tools made by AppNewOptionsTool depend on its
    // texts for as long as they exist.
    static IDECfgTool *tool = buildTemplate("Options", 0, 5);
    return tool;
}

IDECfgTool *projectTemplate()
{
    static IDECfgTool *tool = buildTemplate(nullptr, 3, 5);
    return tool;
}

// Starts false and is only ever raised, through AppSetOptionsDialogShown; freeing the tools does
// not reset it.
bool dialogShown;

// Null before AppCreateOptionsTools has run and again after AppFreeOptionsTools, so callers must
// allow for a missing tool.
IDECfgTool *optionsTool() { return appConfig ? appConfig->optionsTool : nullptr; }

// The ini section "Tarvel Options" applied to TOOL: one entry is the whole
// option string, several are one a page.
void applySection(IDECfgTool *tool)
{
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    if (!XjtReadIni(appIniPath.c_str(), "Tarvel Options", &keys, &values, &count))
        return;
    // With a single entry the key is ignored and the value is parsed for the whole tool. With two
    // or more, each key must be a page name, and entries with unknown names are skipped.
    if (count == 1) {
        IDECfgStringToTool(values[0] ? values[0] : "", tool);
    } else {
        for (int i = 0; i < count; i++)
            if (IDECfgDivision *d = IDECfgGetDivisionByName(tool, keys[i], nullptr))
                IDECfgStringToDivision(values[i] ? values[i] : "", d);
    }
    // The strings and both arrays belong to the caller and are released with free, not XtFree.
    for (int i = 0; i < count; i++) {
        free(keys[i]);
        free(values[i]);
    }
    free(keys);
    free(values);
}

// The text item of TOOL keyed by NAME, or NULL.
IDECfgTextItem *textItem(IDECfgTool *tool, const char *name)
{
    // A null tool ends the loop at once, so callers can pass the result of optionsTool unchecked.
    for (int d = 0; tool && d < tool->divisionCount; d++) {
        IDECfgDivision *div = tool->divisions[d];
        // A division may refer to another one that holds its items, so the search continues there.
        if (div && div->shared)
            div = div->shared;
        for (int i = 0; div && i < div->itemCount; i++) {
            IDECfgItem *it = div->items[i];
            // The type must be checked before the cast, since only edit boxes have the text item
            // layout. Toggles and choices are therefore never found here.
            if (it && it->type == IDECfgEditBox) {
                auto *t = reinterpret_cast<IDECfgTextItem *>(it);
                if (t->prefix && !strcmp(t->prefix, name))
                    return t;
            }
        }
    }
    return nullptr;
}

} // namespace

IDECfgTool *AppNewOptionsTool(Boolean projectDefaults)
{
    // The copy shares the template's texts; the template is never freed.
    return IDECfgNewTool(projectDefaults ? projectTemplate() : optionsTemplate());
}

// Layers the values in a fixed order: template, environment, ini section, commit, then the copy
// into the project defaults. The copy must come last because it reads the finished options tool. A
// repeated call keeps existing tools but applies the section again.
void AppCreateOptionsTools(void)
{
    if (!appConfig)
        appConfig = reinterpret_cast<AppConfig *>(XtCalloc(1, sizeof(AppConfig)));
    if (!appConfig->optionsTool) {
        appConfig->optionsTool = AppNewOptionsTool(False);
        // Applied only when the tool is created and before the ini section, so stored options are
        // laid over it.
        if (const char *env = getenv("TARVEL_DEFAULT_OPTIONS"))
            IDECfgUpdateStringToTool(env, appConfig->optionsTool, False);
    }
    if (!appRcOptionsTool)
        AppLoadRcOptions();
    // Borrowed from appRcOptionsTool; AppFreeOptionsTools drops this pointer without freeing the
    // tool.
    appConfig->rcsTool = appRcOptionsTool;
    if (!appConfig->projectTool)
        appConfig->projectTool = AppNewOptionsTool(True);
    applySection(appConfig->optionsTool);
    IDECfgUpdateSettings(appConfig->optionsTool, IDECfgCommit);
    AppSyncProjectDefaults();
}

// Carries the Project, Tags and Log pages of the options tool over to the project-defaults tool by
// turning each page into an option string and parsing it into the page of the same name.
// "Project", for example, goes from slot 3 to slot 0. Pages without a counterpart are left alone.
void AppSyncProjectDefaults(void)
{
    IDECfgTool *from = optionsTool(), *to = appConfig ? appConfig->projectTool : nullptr;
    for (int d = 0; from && to && d < to->divisionCount; d++) {
        IDECfgDivision *target = to->divisions[d];
        IDECfgDivision *source = target ? IDECfgGetDivisionByName(from, target->name, nullptr) : nullptr;
        if (!source)
            continue;
        char *options = IDECfgDivisionToString(source);
        IDECfgStringToDivision(options ? options : "", target);
        XtFree(options);
    }
    if (to)
        IDECfgUpdateSettings(to, IDECfgCommit);
}

void AppLoadOptions(void) { AppCreateOptionsTools(); }

// Copies the home directory and ports now in use into the options tool, then commits them. Without
// a tool it does nothing.
void AppStoreServerOptions(void)
{
    IDECfgTool *tool = optionsTool();
    if (!tool)
        return;
    // Integer text items take their value through a pointer to int, hence the local variables;
    // "-home" is passed as a string.
    int espn = BrevPort, vspn = appVarnPort;
    IDECfgSetValue(tool, "-home", appProjectsHome.c_str());
    IDECfgSetValue(tool, "-espn", &espn);
    IDECfgSetValue(tool, "-vspn", &vspn);
    IDECfgUpdateSettings(tool, IDECfgCommit);
}

namespace {

// Both functions below loop over this table, so a new row is recognised and checked without
// further changes.
const struct {
    const char *key, *what;
} serverPorts[] = {{"-espn", "editor server TCP port"}, {"-vspn", "varn server UDP port"}};

} // namespace

Boolean AppIsServerPortOption(const char *key)
{
    for (const auto &port : serverPorts)
        if (key && !strcmp(key, port.key))
            return True;
    return False;
}

// Checks the text currently in the tool, and stops at the first bad port with one message. A port
// item that TOOL does not have is skipped.
Boolean AppCheckServerPorts(Widget parent, IDECfgTool *tool)
{
    for (const auto &port : serverPorts) {
        IDECfgTextItem *t = textItem(tool, port.key);
        if (!t)
            continue;
        const char *text = t->text ? t->text : "";
        char *end = nullptr;
        long number = strtol(text, &end, 10);
        // The digit test rejects empty text, leading blanks and signs, which strtol would accept,
        // and the end test rejects "9095x". "70000" fails the upper bound, as does a number too
        // big for long, which strtol clamps.
        if (*text >= '0' && *text <= '9' && !*end && number >= 1 && number <= 65535)
            continue;
        std::string message = std::string("^b`") + text + "'^b is not a port.\nThe " + port.what +
                              " is a number from 1 to 65535.";
        AppShowMessage(parent, APP_MSG_ERROR, message.c_str());
        return False;
    }
    return True;
}

Boolean AppOptionsDialogShown(void) { return dialogShown; }
void AppSetOptionsDialogShown(void) { dialogShown = true; }

void AppFreeOptionsTools(void)
{
    if (!appConfig)
        return;
    // The kept options desk shows the items freed here.
    if (appOptionsDesk && XjtDeskIsValid(appOptionsDesk))
        CloseDesk(appOptionsDesk);
    // Cleared even when the desk was no longer valid, so no stale pointer remains.
    appOptionsDesk = nullptr;
    IDECfgFreeTool(appConfig->optionsTool);
    IDECfgFreeTool(appConfig->projectTool);
    // With these null the accessors below find no tool, and AppCreateOptionsTools can build new
    // ones. appConfig itself stays allocated.
    appConfig->optionsTool = appConfig->projectTool = nullptr;
    appConfig->rcsTool = nullptr;
}

// Returns -1 without an options tool, 1 when the option is on, and 0 when it is off or its value
// cannot be read. Callers must not treat the result as a plain boolean, since -1 is also true.
int AppOptionFlag(const char *name)
{
    IDECfgTool *tool = optionsTool();
    if (!tool)
        return -1;
    XtPointer value = nullptr;
    return IDECfgGetValue(tool, name, &value) && value;
}

void AppSetOptionFlag(const char *name, Boolean on)
{
    // A toggle is set through a pointer to one byte, unlike integer text items, which take a
    // pointer to int.
    unsigned char state = on ? 1 : 0;
    if (IDECfgTool *tool = optionsTool())
        IDECfgSetValue(tool, name, &state);
}

// Returns a copy of the current text, not the saved one. A missing tool, a missing item and a null
// text all give an empty string.
std::string AppOptionText(const char *name)
{
    IDECfgTextItem *t = textItem(optionsTool(), name);
    return t && t->text ? t->text : "";
}

// Reads leading digits only: "300" gives 300, while empty or non-numeric text gives 0, so a
// missing option looks the same as zero.
long AppOptionNumber(const char *name) { return strtol(AppOptionText(name).c_str(), nullptr, 10); }

void AppSetOptionNumber(const char *name, long value)
{
    IDECfgTextItem *t = textItem(optionsTool(), name);
    if (!t)
        return;
    // The item's kind decides what the value pointer must refer to: an int for kind 1, a string
    // for the others. VALUE is narrowed to int in the first case.
    if (t->kind == 1) {
        int number = (int)value;
        IDECfgSetValue(optionsTool(), name, &number);
    } else {
        IDECfgSetValue(optionsTool(), name, std::to_string(value).c_str());
    }
}

void AppSetOptionText(const char *name, const char *value)
{
    if (IDECfgTool *tool = optionsTool())
        IDECfgSetValue(tool, name, value ? value : "");
}

std::string AppOptionsString(void)
{
    // The returned string is Xt-allocated and owned here, so it is copied before XtFree.
    char *options = IDECfgGetToolOptions(optionsTool());
    std::string out = options ? options : "";
    XtFree(options);
    return out;
}

// Returns False only when writing failed, after telling the user. Having no options tool counts as
// success because there is nothing to save.
Boolean AppWriteOptions(void)
{
    IDECfgTool *tool = optionsTool();
    if (!tool)
        return True;
    if (AppWriteToolSection(appIniPath.c_str(), "Tarvel Options", tool))
        return True;
    // If errno is zero after the failure, EIO stands in so that the message still names an error.
    std::string message = "Can't save options into\n^b`" + appIniPath + "'^b:\n" + strerror(errno ? errno : EIO);
    AppShowMessage(xjtTopLevel, APP_MSG_ERROR, message.c_str());
    return False;
}
