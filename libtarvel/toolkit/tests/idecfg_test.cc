// The tool configuration model: option strings both ways, settings states,
// make macros, copies and shared divisions, and the widgets of a shown item.
#include <gtest/gtest.h>

#include "dialogs_testutil.h"
#include "toolkit/idecfg.h"

#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

#include <X11/Intrinsic.h>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

char *S(const char *s) { return s ? XtNewString(s) : nullptr; }

IDECfgItem *choiceItem(int type, const char *prefix, std::vector<const char *> options) {
    auto *c = reinterpret_cast<IDECfgChoiceItem *>(XtCalloc(1, sizeof(IDECfgChoiceItem)));
    c->head.type = type;
    c->head.label = S("choices");
    c->prefix = S(prefix);
    c->choiceCount = static_cast<int>(options.size());
    c->choices = reinterpret_cast<IDECfgChoice *>(XtCalloc(c->choiceCount, sizeof(IDECfgChoice)));
    for (int i = 0; i < c->choiceCount; i++) {
        c->choices[i].label = S(options[i]);
        c->choices[i].option = S(options[i]);
        c->choices[i].sensitive = 1;
    }
    return &c->head;
}

IDECfgItem *toggleItem(const char *option) {
    auto *t = reinterpret_cast<IDECfgToggleItem *>(XtCalloc(1, sizeof(IDECfgToggleItem)));
    t->head.type = IDECfgCheckButton;
    t->head.label = S(option);
    t->option = S(option);
    t->sensitive = 1;
    return &t->head;
}

IDECfgItem *textItem(const char *prefix, int rows = 1, int kind = 0) {
    auto *t = reinterpret_cast<IDECfgTextItem *>(XtCalloc(1, sizeof(IDECfgTextItem)));
    t->head.type = IDECfgEditBox;
    t->head.label = S(prefix);
    t->prefix = S(prefix);
    t->rows = rows;
    t->kind = kind;
    t->sensitive = 1;
    return &t->head;
}

IDECfgItem *labelItem(const char *text) {
    auto *l = reinterpret_cast<IDECfgItem *>(XtCalloc(1, sizeof(IDECfgItem)));
    l->type = IDECfgLabel;
    l->label = S(text);
    return l;
}

IDECfgDivision *division(IDECfgTool *tool, const char *name, const char *macro, std::vector<IDECfgItem *> items) {
    auto *d = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
    d->name = S(name);
    d->label = S(name);
    d->macro = S(macro);
    d->tool = tool;
    d->itemCount = static_cast<int>(items.size());
    d->items = reinterpret_cast<IDECfgItem **>(XtCalloc(d->itemCount, sizeof(IDECfgItem *)));
    for (int i = 0; i < d->itemCount; i++) d->items[i] = items[i];
    return d;
}

// A tool as the configuration reader makes it: its own owner, own texts.
IDECfgTool *newTool(const char *name, const char *command) {
    auto *t = reinterpret_cast<IDECfgTool *>(XtCalloc(1, sizeof(IDECfgTool)));
    t->owner = t;
    t->name = S(name);
    t->command = S(command);
    return t;
}

void addDivision(IDECfgTool *tool, IDECfgDivision *d) {
    tool->divisions = reinterpret_cast<IDECfgDivision **>(
        XtRealloc(reinterpret_cast<char *>(tool->divisions), sizeof(IDECfgDivision *) * (tool->divisionCount + 1)));
    tool->divisions[tool->divisionCount++] = d;
}

std::string str(char *s) {
    std::string r = s ? s : "<null>";
    XtFree(s);
    return r;
}

// A compiler: optimisation menu, warnings check box, debug toggle, include
// paths, defines (two rows).
IDECfgTool *compiler() {
    IDECfgTool *t = newTool("CC", "gcc");
    addDivision(t, division(t, "code", nullptr,
                            {labelItem("Code generation"), choiceItem(IDECfgMenu, nullptr, {"-O0", "-O2"}),
                             choiceItem(IDECfgCheckBox, "-W", {"all", "error"}), toggleItem("-g")}));
    addDivision(t, division(t, "paths", nullptr, {textItem("-I"), textItem("-D", 2)}));
    return t;
}

IDECfgTextItem *textOf(IDECfgTool *t, int d, int i) { return reinterpret_cast<IDECfgTextItem *>(t->divisions[d]->items[i]); }
IDECfgChoiceItem *choicesOf(IDECfgTool *t, int d, int i) { return reinterpret_cast<IDECfgChoiceItem *>(t->divisions[d]->items[i]); }

TEST(IDECfgStrings, OptionStringReadIntoItemsAndWrittenBackUnchanged) {
    IDECfgTool *t = compiler();
    struct {
        const char *read, *written;
    } rows[] = {
        {"-O2 -Wall -g -I../inc", "-O2 -Wall -g -I../inc"},
        {"-O0 -Wall -Werror", "-O0 -Wall -Werror"},
        {"-g", "-Wall -Werror -g"}, // the -W box keeps its choices while -W is absent
        {"-O2 -Werror -DX=1 -D\"Y=a b\"", "-O2 -Werror -DX=1 -D\"Y=a b\""},
    };
    for (auto &row : rows) {
        EXPECT_TRUE(IDECfgStringToTool(row.read, t)) << row.read;
        EXPECT_EQ(t->extraOptions, nullptr) << row.read;
        EXPECT_EQ(str(IDECfgGetToolOptions(t)), row.written);
    }
    // The last row left two defines, one per line, the quotes dropped.
    EXPECT_STREQ(textOf(t, 1, 1)->text, "X=1\nY=a b");
    EXPECT_EQ(textOf(t, 1, 0)->text, nullptr);
    IDECfgFreeTool(t);
}

TEST(IDECfgStrings, PrefixedChoicesTogglesAndLeftovers) {
    IDECfgTool *t = compiler();
    IDECfgDivision *code = t->divisions[0];
    IDECfgChoiceItem *w = choicesOf(t, 0, 2);
    w->choices[0].state = w->choices[1].state = 1;
    EXPECT_EQ(str(IDECfgDivisionToString(code)), "-Wall -Werror");
    // Reading into the division with clearing: all set, error cleared.
    EXPECT_TRUE(IDECfgStringToDivision("-O3 -Wall -g", code));
    EXPECT_EQ(w->choices[0].state, 1);
    EXPECT_EQ(w->choices[1].state, 0);
    // Unrecognised text becomes the extra options of an ordinary tool...
    EXPECT_TRUE(IDECfgStringToTool("-O3   -Wall  -pipe", t));
    EXPECT_STREQ(t->extraOptions, "-O3 -pipe");
    EXPECT_EQ(str(IDECfgGetToolOptions(t)), "-Wall -O3 -pipe");
    // ... and is dropped for an options tool.
    t->optionsTool = 1;
    EXPECT_TRUE(IDECfgStringToTool("-O3 -Wall", t));
    EXPECT_EQ(t->extraOptions, nullptr);
    // Without the clear flag unnamed settings stay; a prefix that does not
    // occur leaves its choices alone.
    EXPECT_FALSE(IDECfgUpdateStringToTool("-x", t, False));
    EXPECT_EQ(w->choices[0].state, 1);
    // A one-character option is found like a longer one; a blank option
    // takes no part; an option must end at a blank.
    IDECfgTool *u = newTool("U", "u");
    addDivision(u, division(u, "d", nullptr, {choiceItem(IDECfgCheckBox, nullptr, {"c", " ", "-v"})}));
    EXPECT_TRUE(IDECfgStringToTool("c -vv", u));
    IDECfgChoiceItem *c = choicesOf(u, 0, 0);
    EXPECT_EQ(c->choices[0].state, 1);
    EXPECT_EQ(c->choices[1].state, 0);
    EXPECT_EQ(c->choices[2].state, 0);
    EXPECT_STREQ(u->extraOptions, "-vv");
    IDECfgFreeTool(u);
    IDECfgFreeTool(t);
}

TEST(IDECfgStrings, TextFieldValuesQuotesCommasAndNameValueForm) {
    IDECfgTool *t = newTool("T", "t");
    addDivision(t, division(t, "d", nullptr, {textItem("-L", 3), textItem(" ", 2), textItem("-o")}));
    IDECfgTextItem *libs = textOf(t, 0, 0), *vars = textOf(t, 0, 1), *out = textOf(t, 0, 2);
    struct {
        const char *lines, *written;
    } rows[] = {
        {"a,b", "-La,b"},                       // a comma is part of the value
        {"a;b", "-La -Lb"},                     // a semicolon separates
        {"one\ntwo\n", "-Lone -Ltwo"},          // lines become values, the last newline dropped
        {"\nx", "-L\" x\""},                    // a newline at the start is a blank
        {"dir with blank", "-L\"dir with blank\""},
    };
    for (auto &row : rows) {
        XtFree(libs->text);
        libs->text = S(row.lines);
        EXPECT_EQ(str(IDECfgGetToolOptions(t)), row.written) << row.lines;
    }
    // Reading: quoted values, quotes inside a value, the NAME=VALUE words.
    EXPECT_TRUE(IDECfgStringToTool("-L/a -L'b c'd -oprog CC=\"gcc -m32\" X=1 -L\"q r\"", t));
    EXPECT_STREQ(libs->text, "/a\n'b c'd\nq r");
    EXPECT_EQ(str(IDECfgDivisionToString(t->divisions[0])).substr(0, 15), "-L/a -L\"'b c'd\"");
    EXPECT_STREQ(vars->text, "CC=\"gcc -m32\"\nX=1");
    EXPECT_STREQ(out->text, "prog");
    EXPECT_EQ(t->extraOptions, nullptr);
    // Several values of a one-row field are kept together and written back
    // as they came; a quote that is never closed is an ordinary character.
    EXPECT_TRUE(IDECfgStringToTool("-oa -o\"b c\" -oit's", t));
    EXPECT_STREQ(out->text, "a;b c;it's");
    EXPECT_EQ(str(IDECfgGetToolOptions(t)), "-oa -o\"b c\" -o\"it's\"");
    // The prefix scan stops at an occurrence inside a word.
    EXPECT_TRUE(IDECfgStringToTool("-La x-Lb -Lc", t));
    EXPECT_STREQ(libs->text, "a");
    EXPECT_STREQ(t->extraOptions, "x-Lb -Lc");
    IDECfgFreeTool(t);
}

TEST(IDECfgSettings, CommitRevertClearAndChangeDetection) {
    IDECfgTool *t = compiler();
    ASSERT_TRUE(IDECfgStringToTool("-O2 -Wall -g -I../inc", t));
    IDECfgUpdateSettings(t, IDECfgCommit);
    EXPECT_FALSE(IDECfgToolIsChanged(t));
    // A dialog edits the current states and is cancelled.
    ASSERT_TRUE(IDECfgStringToTool("-O0 -Ilib", t));
    EXPECT_TRUE(IDECfgToolIsChanged(t));
    IDECfgUpdateSettings(t, IDECfgRevert);
    EXPECT_FALSE(IDECfgToolIsChanged(t));
    EXPECT_EQ(str(IDECfgGetToolOptions(t)), "-O2 -Wall -g -I../inc");
    // 10 is not a revert: only the saved states are cleared.
    IDECfgUpdateSettings(t, IDECfgClearSaved | IDECfgRevert);
    EXPECT_EQ(str(IDECfgGetToolOptions(t)), "-O2 -Wall -g -I../inc");
    EXPECT_EQ(textOf(t, 1, 0)->saved, nullptr);
    EXPECT_TRUE(IDECfgToolIsChanged(t));
    IDECfgUpdateSettings(t, IDECfgClearSaved | IDECfgClearCurrent);
    EXPECT_EQ(IDECfgGetToolOptions(t), nullptr);
    IDECfgFreeTool(t);
}

TEST(IDECfgSettings, ValuesByKeyAndSetters) {
    IDECfgTool *t = compiler();
    addDivision(t, division(t, "numbers", nullptr, {textItem("-j", 1, 1), textItem("-l", 1, 2)}));
    ASSERT_TRUE(IDECfgStringToTool("-O2 -g -j12 -l2.75 -I../inc", t));
    XtPointer v = (XtPointer)1;
    struct {
        const char *key;
        bool found;
        const char *text;
    } rows[] = {{"-O2", true, "-O2"}, {"-O0", true, nullptr}, {"-g", true, "-g"}, {"-W", false, nullptr},
                {"-I", true, "../inc"}, {"-D", false, nullptr}, {"-nothing", false, nullptr}};
    for (auto &row : rows) {
        EXPECT_EQ(IDECfgGetValue(t, row.key, &v), row.found) << row.key;
        EXPECT_STREQ(static_cast<char *>(v), row.text) << row.key;
    }
    EXPECT_TRUE(IDECfgGetValue(t, "-j", &v));
    EXPECT_EQ(reinterpret_cast<intptr_t>(v), 12);
    EXPECT_TRUE(IDECfgGetValue(t, "-l", &v));
    EXPECT_EQ(reinterpret_cast<intptr_t>(v), 2);
    EXPECT_FALSE(IDECfgGetValue(t, "-I", nullptr)); // a text field needs the value asked for
    EXPECT_TRUE(IDECfgGetValue(t, "-O0", nullptr));

    unsigned char on = 1, off = 0;
    int jobs = 4;
    float load = 1.5f;
    EXPECT_TRUE(IDECfgSetValue(t, "error", &on)); // choice of the -W box
    EXPECT_TRUE(IDECfgSetValue(t, "-g", &off));
    EXPECT_TRUE(IDECfgSetValue(t, "-I", "src"));
    EXPECT_TRUE(IDECfgSetValue(t, "-j", &jobs));
    EXPECT_TRUE(IDECfgSetValue(t, "-l", &load));
    EXPECT_FALSE(IDECfgSetValue(t, "-x", &on));
    EXPECT_FALSE(IDECfgSetValue(t, "-g", nullptr));
    EXPECT_EQ(str(IDECfgGetToolOptions(t)), "-O2 -Werror -Isrc -j4 -l1.500000");
    EXPECT_TRUE(IDECfgSetSensitivity(t, "-g", False));
    EXPECT_EQ(reinterpret_cast<IDECfgToggleItem *>(t->divisions[0]->items[3])->sensitive, 0);
    EXPECT_FALSE(IDECfgSetSensitivity(t, "-q", False));
    IDECfgFreeTool(t);
}

TEST(IDECfgMacros, MakeToolMacrosInOrder) {
    IDECfgTool *make = newTool("MAKE", "make");
    make->stdMacro = S("MAKE");
    make->optionsMacro = S("MAKEFLAGS");
    addDivision(make, division(make, "flags", "MFLAGS", {toggleItem("-k"), toggleItem("-s")}));
    addDivision(make, division(make, "other", nullptr, {toggleItem("-e")}));
    make->toolMacroCount = 3;
    make->toolMacros = reinterpret_cast<char **>(XtCalloc(3, sizeof(char *)));
    make->toolMacros[0] = S("SHELL=/bin/sh");
    make->toolMacros[1] = S("NOVALUE");
    make->toolMacros[2] = S("E=");
    ASSERT_TRUE(IDECfgStringToTool("-k -e -j2", make));
    char **names = nullptr, **values = nullptr;
    int n = IDECfgGetMacrosesForTool(make, &names, &values);
    std::vector<std::pair<const char *, const char *>> want = {
        {"MAKE", "make"}, {"MAKEFLAGS", "$(MFLAGS) -e -j2"}, {"MFLAGS", "-k"},
        {"SHELL", "/bin/sh"}, {"NOVALUE", nullptr}, {"E", ""}};
    ASSERT_EQ(n, static_cast<int>(want.size()));
    for (int i = 0; i < n; i++) {
        EXPECT_STREQ(names[i], want[i].first) << i;
        EXPECT_STREQ(values[i], want[i].second) << i;
        XtFree(names[i]);
        XtFree(values[i]);
    }
    XtFree(reinterpret_cast<char *>(names));
    XtFree(reinterpret_cast<char *>(values));
    // A standard macro other than the name gives a second command macro;
    // the count alone may be asked for.
    XtFree(make->stdMacro);
    make->stdMacro = S("MK");
    EXPECT_EQ(IDECfgGetMacrosesForTool(make, nullptr, nullptr), 7);
    IDECfgFreeTool(make);
}

TEST(IDECfgCopies, CopiesShareTextsOwnSettingsAndUnlinkSharedDivisions) {
    IDECfgTool *t = compiler();
    t->extraOptions = S("-pipe");
    IDECfgTool *copy = IDECfgNewTool(t);
    EXPECT_EQ(copy->owner, t);
    EXPECT_EQ(copy->name, t->name);
    EXPECT_NE(copy->command, t->command);
    EXPECT_STREQ(copy->extraOptions, "-pipe");
    EXPECT_EQ(copy->divisions[0]->tool, copy);
    EXPECT_NE(copy->divisions[1]->items[0], t->divisions[1]->items[0]);
    EXPECT_EQ(textOf(copy, 1, 0)->prefix, textOf(t, 1, 0)->prefix);
    // Settings of the copy are its own.
    ASSERT_TRUE(IDECfgStringToTool("-O2 -Ia", copy));
    EXPECT_EQ(textOf(t, 1, 0)->text, nullptr);
    int next = -1;
    EXPECT_EQ(IDECfgGetDivisionByName(copy, "paths", &next), copy->divisions[1]);
    EXPECT_EQ(next, 2);
    EXPECT_EQ(IDECfgGetDivisionByName(copy, "none", &next), nullptr);
    EXPECT_EQ(next, 0);
    EXPECT_EQ(IDECfgGetItemByPrefix(copy, "-W"), choicesOf(copy, 0, 2));

    // Another tool shares the "paths" division of the compiler.
    IDECfgTool *linker = newTool("LD", "ld");
    addDivision(linker, division(linker, "paths", nullptr, {}));
    linker->divisions[0]->shared = t->divisions[1];
    t->divisions[1]->refCount = 1;
    ASSERT_TRUE(IDECfgStringToTool("-Ishared", linker));
    EXPECT_STREQ(textOf(t, 1, 0)->text, "shared");
    IDECfgTool *tools[] = {t, copy, linker};
    IDECfgUnlinkReferencesToTool(t, tools, 3);
    EXPECT_EQ(linker->divisions[0]->shared, nullptr);
    EXPECT_EQ(t->divisions[1]->refCount, 0);
    EXPECT_STREQ(reinterpret_cast<IDECfgTextItem *>(linker->divisions[0]->items[0])->text, "shared");
    // The copy must not free the texts it shares with its template, and the
    // linker's new items outlive the compiler.
    IDECfgFreeTool(copy);
    IDECfgFreeTool(t);
    EXPECT_EQ(str(IDECfgGetToolOptions(linker)), "-Ishared");
    IDECfgFreeTool(linker);
}

TEST(IDECfgCopies, DependToolsAreCollectedByName) {
    IDECfgTool *cc = newTool("CC", "gcc"), *ld = newTool("LD", "ld"), *ar = newTool("AR", "ar");
    ld->dependNames = reinterpret_cast<char **>(XtCalloc(3, sizeof(char *)));
    ld->dependNames[0] = S("AR");
    ld->dependNames[1] = S("MISSING");
    ld->dependNames[2] = S("CC");
    ld->dependCount = 3;
    ar->stdMacro = S("ARCHIVER");
    IDECfgTool *tools[] = {cc, ld, ar};
    IDECfgCollectDependTools(tools, 3);
    ASSERT_EQ(ld->dependCount, 2);
    EXPECT_EQ(ld->dependNames, nullptr);
    EXPECT_EQ(ld->dependTools[0], ar);
    EXPECT_EQ(ld->dependTools[1], cc);
    EXPECT_EQ(IDECfgGetToolByStdMacro(tools, 3, "ARCHIVER"), ar);
    EXPECT_EQ(IDECfgGetToolByName(tools, 3, "LD"), ld);
    for (IDECfgTool *t : tools) IDECfgFreeTool(t);
}

} // namespace

namespace {

// While an options dialog shows items, setting values and sensitivity moves
// the dialog's widgets too (the dialog record is what the shell's options
// dialogs keep in each item).
TEST(IDECfgDialog, WidgetsOfAShownItemFollowValuesAndSensitivity) {
    tvtApp();
    IDECfgTool *t = compiler();
    Widget shell = XtVaCreatePopupShell("options", topLevelShellWidgetClass, xjtTopLevel, NULL);
    Widget box = XtVaCreateManagedWidget("box", xmRowColumnWidgetClass, shell, NULL);
    Widget debug = XtVaCreateManagedWidget("debug", xmToggleButtonWidgetClass, box, NULL);
    Widget include = XtVaCreateManagedWidget("include", xmTextWidgetClass, box, NULL);
    Widget all = XtVaCreateManagedWidget("all", xmToggleButtonWidgetClass, box, NULL);
    Widget error = XtVaCreateManagedWidget("error", xmToggleButtonWidgetClass, box, NULL);
    XtPopup(shell, XtGrabNone);
    TvtPump(tvtApp(), 50);
    Widget toggleWidgets[] = {debug}, textWidgets[] = {include}, boxWidgets[] = {all, error};
    IDECfgItemDialog toggleDialog{box, XtParseTranslationTable("<Btn1Down>: Arm()"), toggleWidgets, 1, nullptr, 0, 0};
    IDECfgItemDialog textDialog{box, nullptr, textWidgets, 1, nullptr, 0, 0};
    IDECfgItemDialog boxDialog{box, nullptr, boxWidgets, 2, nullptr, 0, 0};
    XtVaGetValues(include, XmNbackground, &textDialog.background, NULL);
    t->divisions[0]->items[3]->dialog = &toggleDialog;
    t->divisions[1]->items[0]->dialog = &textDialog;
    t->divisions[0]->items[2]->dialog = &boxDialog;

    unsigned char on = 1;
    EXPECT_TRUE(IDECfgSetValue(t, "-g", &on));
    EXPECT_TRUE(XmToggleButtonGetState(debug));
    EXPECT_TRUE(IDECfgSetValue(t, "-I", "../inc"));
    char *text = XmTextGetString(include);
    EXPECT_STREQ(text, "../inc");
    XtFree(text);
    EXPECT_EQ(XmTextGetInsertionPosition(include), 6);
    EXPECT_TRUE(IDECfgSetValue(t, "error", &on));
    EXPECT_FALSE(XmToggleButtonGetState(all));
    EXPECT_TRUE(XmToggleButtonGetState(error));

    // An insensitive field keeps its look but takes no input.
    EXPECT_TRUE(IDECfgSetSensitivity(t, "-I", False));
    Boolean editable = True, traversal = True;
    XtVaGetValues(include, XmNeditable, &editable, XmNtraversalOn, &traversal, NULL);
    EXPECT_FALSE(editable);
    EXPECT_FALSE(traversal);
    EXPECT_TRUE(IDECfgSetSensitivity(t, "-I", True));
    XtVaGetValues(include, XmNeditable, &editable, NULL);
    EXPECT_TRUE(editable);
    EXPECT_TRUE(IDECfgSetSensitivity(t, "-g", False));
    XtTranslations none = nullptr;
    XtVaGetValues(debug, XtNtranslations, &none, NULL);
    EXPECT_NE(none, toggleDialog.translations);
    EXPECT_TRUE(IDECfgSetSensitivity(t, "-g", True));
    XtTranslations back = nullptr;
    XtVaGetValues(debug, XtNtranslations, &back, NULL);
    EXPECT_EQ(back, toggleDialog.translations);

    for (IDECfgItem *it : {t->divisions[0]->items[3], t->divisions[1]->items[0], t->divisions[0]->items[2]})
        it->dialog = nullptr;
    XtDestroyWidget(shell);
    IDECfgFreeTool(t);
}

} // namespace
