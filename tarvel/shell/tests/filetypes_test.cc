// File types after reading: the default type, classification of paths,
// icons, default rules with the suffixes they register, parsed actions, the
// file selection filter list; tools by name and by macro reference.
#include <gtest/gtest.h>

#include "cnf_testutil.h"
#include "projectdb/pdb.h"

#include <X11/Xatom.h>
#include <Xm/ToggleB.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// Runs the configuration reader and the file type setup on small texts and checks the result in
// the shared appConfig, the by-name and by-path lookups, the captured messages and a root window
// property. Most tests go through load(), which puts this version line and MAKE tool in front of
// their text, so their own tools are numbered from 2. Reading must come before setup, since setup
// works on what was read. AppFreeToolConfig ends one configuration before a test reads another or
// checks the state without any.
const char kMake[] = ".Version 1.053001\n.Begin Tool MAKE, Make, m, make, MAKE\n.End\n";

class FileTypes : public CnfTest {
protected:
    TempDir dir;
    // Reads MAKE and TEXT, then sets the file types up with ROOT as the
    // installation root.
    int load(const std::string &text, const std::string &root = TARVEL_TEST_ROOT)
    {
        // A failed read is recorded but does not stop the test here; callers assert on the setup
        // result returned below.
        int r = AppReadToolConfig(dir.write("t.cnf", kMake + text).c_str());
        EXPECT_EQ(r, 0);
        return AppSetupFileTypes(tvtTop(), root.c_str());
    }
};

// Gives the filter list published on the root window, or an empty string when the property is
// absent or is not of type STRING.
std::string rootProperty()
{
    Display *dpy = XtDisplay(tvtTop());
    Atom type;
    int format;
    unsigned long n, after;
    unsigned char *data = nullptr;
    std::string value;
    // The length limit counts 32-bit units, so 65536 allows 262144 bytes. Passing False for delete
    // leaves the property in place for other readers.
    if (XGetWindowProperty(dpy, DefaultRootWindow(dpy), XInternAtom(dpy, "_VARN_FSD_FILTERS", False), 0, 65536,
                           False, XA_STRING, &type, &format, &n, &after, &data) == Success &&
        data)
        value.assign(reinterpret_cast<char *>(data), n);
    // Xlib allocates the buffer, so it is freed once the bytes have been copied into the string.
    if (data)
        XFree(data);
    return value;
}

TEST_F(FileTypes, WithoutTypesEveryPathIsUnknown)
{
    ASSERT_EQ(load(""), 0);
    // Path lookup falls back to the default type and not to null, even for an empty path, which is
    // why name is read without a check.
    for (const char *path : {"x.c", "Makefile", "a/b.txt", ""})
        EXPECT_STREQ(AppFileTypeOfPath(path)->name, "UNDEF") << path;
    AppFileType *undef = AppFileTypeByName("UNDEF");
    EXPECT_STREQ(undef->description, "Unknown");
    // Serials start at 1, and with no configured types the default takes the first one.
    EXPECT_EQ(undef->serial, 1);
    EXPECT_EQ(undef->icon, appConfig->defaultIcon);
    EXPECT_NE(appConfig->defaultMiniIcon, nullptr);
    for (XjtIcon *icon : {appConfig->macroIcon, appConfig->macroMiniIcon, appConfig->folderIcon,
                          appConfig->folderMiniIcon, appConfig->dirIcon, appConfig->dirMiniIcon, appConfig->dragIcon})
        EXPECT_NE(icon, nullptr);
    EXPECT_EQ(appConfig->dragIcon->attributes.width, 48u);
    // The list alternates labels and patterns, separated by '|'. The source and editable groups
    // keep their place with an empty pattern when no type belongs to them.
    EXPECT_STREQ(appConfig->filterList, "All source files||All editable files||All files|*");
    EXPECT_EQ(rootProperty(), appConfig->filterList);
}

// A name with a '.' is tried against patterns holding one of ".,:;" only,
// a name without one against the others only; the binding rules come first.
TEST_F(FileTypes, PathsAreClassifiedByRulesThenPatterns)
{
    ASSERT_EQ(load(".Begin FileType DOT, Dotted, \"\", *.x\n.End\n"
                   ".Begin FileType PLAIN, Plain, \"\", core*, *\n.End\n"
                   ".Begin FileType C, \"C source\", \"\", *.csrc\n.End\n"
                   ".Begin FileType EMPTY, Empty, \"\"\n.End\n"),
              0);
    // Only the last path component decides whether there is a '.': "dir.d/README" still reaches
    // PLAIN. "core.1" has one, so neither "core*" nor "*" is tried and it stays UNDEF. "x.c"
    // matches no pattern here and gets its type from a binding rule.
    struct {
        const char *path, *type;
    } cases[] = {{"foo.x", "DOT"},  {"dir.d/README", "PLAIN"}, {"core", "PLAIN"}, {"core.1", "UNDEF"},
                 {"foo.y", "UNDEF"}, {"x.c", "C"} /* tarvel.bind */, {"x.csrc", "C"}, {"f.f90", "UNDEF"}};
    for (auto &c : cases)
        EXPECT_STREQ(AppFileTypeOfPath(c.path)->name, c.type) << c.path;
    EXPECT_EQ(AppFileTypeBySuffix("x"), AppFileTypeByName("DOT"));
    // Unlike the path lookup, the suffix lookup gives null when nothing matches, so callers have
    // to test it.
    EXPECT_EQ(AppFileTypeBySuffix("zz"), nullptr);
    EXPECT_EQ(AppFileTypeByName("EMPTY")->patternCount, 0);
    // Serial numbers in file order, descriptions sorted, the default last.
    EXPECT_EQ(AppFileTypeByName("DOT")->serial, 1);
    EXPECT_EQ(AppFileTypeByName("EMPTY")->serial, 4);
    std::vector<std::string> sorted;
    // The bound is inclusive because fileTypeCount leaves out the default type: four configured
    // types fill slots 0 to 3 and UNDEF stands in slot 4.
    for (int i = 0; i <= appConfig->fileTypeCount; i++)
        sorted.push_back(appConfig->sortedFileTypes[i]->name);
    EXPECT_EQ(sorted, (std::vector<std::string>{"C", "DOT", "EMPTY", "PLAIN", "UNDEF"}));
}

TEST_F(FileTypes, FilterListNamesSourceEditableAndCompleteTypes)
{
    ASSERT_EQ(load(".Begin Rule R, r\n.MakeCommand cc\n.End\n"
                   ".Begin FileType TXT, \"Text FILE\", \"\", *.txt, *.text\n.Editable ON\n.VersionControl ON\n"
                   ".AutoCreating ON\n.End\n"
                   ".Begin FileType NOTE, Note, \"\", *.note\n.Editable ON\n.VersionControl ON\n.AutoCreating ON\n"
                   ".End\n"
                   ".Begin FileType ANY, Anything, \"\", *.*, *.any\n.Editable ON\n.DefaultRule R\n.End\n"
                   ".Begin FileType VC, Archived, \"\", *.v\n.VersionControl ON\n.End\n"
                   ".Begin FileType OBJ, Object, \"\", *.o\n.End\n"),
              0);
    // Types appear in order of description: Anything, Archived, Note, Text FILE. VC is not
    // editable, so "*.v" is only in the source group, and OBJ is in neither. Just NOTE and TXT,
    // with all three flags on, get entries of their own. "Text FILE" gains an "s" in its label
    // while "Note" does not.
    EXPECT_STREQ(appConfig->filterList, "All source files|*.*;*.any;*.v;*.note;*.txt;*.text"
                                        "|All editable files|*.any;*.note;*.txt;*.text"
                                        "|Note|*.note|Text FILEs|*.txt;*.text|All files|*");
    // The heap string is handed over and the entry is appended to it with no separator; only the
    // returned pointer is used and freed afterwards.
    char *filter = AppFileTypeFilter(XtNewString("pre:"), AppFileTypeByName("TXT"));
    EXPECT_STREQ(filter, "pre:Text FILEs|*.txt;*.text");
    XtFree(filter);
}

TEST_F(FileTypes, DefaultRulesLinkTypesAndRegisterSuffixes)
{
    ASSERT_EQ(load(".Begin Rule Compile, c\n.Source SRC\n.Target OBJ\n.PreferType SRC, NONE\n"
                   ".MakeCommand \"cc -c $<\"\n.End\n"
                   ".Begin Rule Quiet, q\n.Source QUIET\n.Target OBJ\n.End\n"
                   ".Begin FileType SRC, Source, \"\", *.src\n.Editable ON\n.AutoCreating ON\n"
                   ".DefaultRule Compile, Missing\n.DefaultAction Edit, #TarvelEdit\n"
                   ".Action Make, \"make #TarvelNodeName(@)\", \"#TarvelNodeName\"\n.End\n"
                   ".Begin FileType QUIET, Quiet, \"\", *.quiet\n.Editable ON\n.DefaultRule Quiet\n.End\n"
                   ".Begin FileType OBJ, Object, \"\", *.o\n.End\n"),
              0);
    AppFileType *src = AppFileTypeByName("SRC");
    AppBuildRule *compile = AppRuleByName("Compile");
    EXPECT_EQ(src->defaultRules[0], compile);
    // "Missing" names no rule. It leaves a null after Compile and does not make the setup fail.
    EXPECT_EQ(src->defaultRules[1], nullptr);
    EXPECT_EQ(src->targetType, AppFileTypeByName("OBJ"));
    EXPECT_EQ(compile->source, src);
    EXPECT_EQ(compile->target, AppFileTypeByName("OBJ"));
    // NONE keeps its slot in the preference list as a null pointer, so code walking preferCount
    // entries must expect nulls.
    ASSERT_EQ(compile->preferCount, 2);
    EXPECT_EQ(compile->preferTypes[0], src);
    EXPECT_EQ(compile->preferTypes[1], nullptr);
    // Editable, version control, auto-creating, editable.
    EXPECT_EQ(*PdbGetSuffixFlags("x.src"), PDB_SUFFIX_ALLOCATED | 1 | 4 | 8);
    // A rule without commands registers nothing.
    EXPECT_EQ(AppFileTypeByName("QUIET")->targetType, AppFileTypeByName("OBJ"));
    // The link to the target type is made even though Quiet has no command; only the suffix
    // registration depends on commands.
    EXPECT_EQ(*PdbGetSuffixFlags("x.quiet") & PDB_SUFFIX_ALLOCATED, 0);
    // Actions are parsed; a command in error is reported and left empty.
    EXPECT_EQ(src->defaultAction->commands[0].nodeCount, 1);
    // "make #TarvelNodeName(@)" yields two nodes, the plain text and the macro call. The second
    // command calls the same macro without its argument, which gives the single message checked
    // below.
    EXPECT_EQ(src->actions[0]->commands[0].nodeCount, 2);
    EXPECT_EQ(src->actions[0]->commands[1].nodeCount, 0);
    EXPECT_EQ(messages, std::vector<std::string>{"Not enough arguments to `TarvelNodeName'."});
}

TEST_F(FileTypes, IconsComeFromTheInstallationAbsolutePathsOrTheEnvironment)
{
    TempDir root;
    std::string xpm = TARVEL_TEST_ROOT + std::string("/icons/c.xpm");
    std::filesystem::create_directories(root.path + "/icons/mini");
    std::filesystem::create_directories(root.path + "/elsewhere");
    std::filesystem::copy_file(xpm, root.path + "/icons/rel.xpm");
    std::filesystem::copy_file(xpm, root.path + "/icons/mini/relmini.xpm");
    std::filesystem::copy_file(xpm, root.path + "/elsewhere/abs.xpm");
    std::filesystem::copy_file(xpm, root.path + "/elsewhere/env.xpm");
    // Set before load(), because the $(TV_ICON_DIR) reference is resolved from the environment
    // while the configuration is read and set up.
    setenv("TV_ICON_DIR", (root.path + "/elsewhere").c_str(), 1);
    ASSERT_EQ(load(".Begin FileType REL, Rel, \"rel.xpm;relmini.xpm\", *.rel\n.End\n"
                   ".Begin FileType ABS, Abs, \"" + root.path + "/elsewhere/abs.xpm\", *.abs\n.End\n"
                   ".Begin FileType ENV, Env, \"$(TV_ICON_DIR)/env.xpm\", *.env\n.End\n"
                   ".Begin FileType NONE, \"None at all\", \"nothing.xpm;nothing_mini.xpm\", *.none\n.End\n",
                   root.path),
              0);
    // The icon field holds the large icon, then ';' and the small one. Relative names are looked
    // up under icons and icons/mini of the installation root.
    EXPECT_EQ(std::string(AppFileTypeByName("REL")->icon->fileName), root.path + "/icons/rel.xpm");
    EXPECT_EQ(std::string(AppFileTypeByName("REL")->miniIcon->fileName), root.path + "/icons/mini/relmini.xpm");
    EXPECT_EQ(std::string(AppFileTypeByName("ABS")->icon->fileName), root.path + "/elsewhere/abs.xpm");
    EXPECT_EQ(std::string(AppFileTypeByName("ENV")->icon->fileName), root.path + "/elsewhere/env.xpm");
    // ABS names no small icon, so it gets the default silently; a report comes only for a named
    // icon that can't be loaded, as with NONE.
    EXPECT_EQ(AppFileTypeByName("ABS")->miniIcon, appConfig->defaultMiniIcon);
    EXPECT_EQ(AppFileTypeByName("NONE")->icon, appConfig->defaultIcon);
    EXPECT_EQ(messages, (std::vector<std::string>{
                            "Can't create icon for type\n^b`None at all'^b:\nNo such file or directory.\n\n"
                            "Trying to use default icon.",
                            "Can't create small icon for type\n^b`None at all'^b:\nNo such file or directory.\n\n"
                            "Trying to use default icon."}));

    // Once the user switches the reports off, no more come.
    AppFreeToolConfig();
    // With the hook cleared, reports come up as real dialogs, which the answer object below
    // handles.
    appMessageHook = nullptr;
    // Both types name an icon that does not exist, so there would be two reports if the switch in
    // the first dialog had no effect.
    ASSERT_EQ(AppReadToolConfig(dir.write("u.cnf", std::string(kMake) +
                                                       ".Begin FileType A, A, a.xpm, *.a1\n.End\n"
                                                       ".Begin FileType B, B, b.xpm, *.b1\n.End\n")
                                    .c_str()),
              0);
    int dialogs = 0;
    TvtDialogAnswer answer([&](Widget d) {
        dialogs++;
        // A std::function lets the lambda call itself for a depth-first search of the dialog's
        // widget tree.
        std::function<Widget(Widget)> find = [&](Widget w) -> Widget {
            if (XmIsToggleButton(w))
                return w;
            // Only composites have the children fields, so the class is tested before the cast.
            if (XtIsComposite(w))
                for (Cardinal i = 0; i < reinterpret_cast<CompositeWidget>(w)->composite.num_children; i++)
                    if (Widget f = find(reinterpret_cast<CompositeWidget>(w)->composite.children[i]))
                        return f;
            return nullptr;
        };
        Widget toggle = find(d);
        ASSERT_NE(toggle, nullptr);
        // The last argument makes the toggle run its value-changed callbacks, so the program
        // learns of the new state as it would from a click.
        XmToggleButtonSetState(toggle, True, True);
        std::vector<Widget> buttons;
        tvtButtons(d, buttons);
        ASSERT_FALSE(buttons.empty());
        tvtClickWidget(buttons[0]);
    });
    EXPECT_EQ(AppSetupFileTypes(tvtTop(), root.path.c_str()), 0);
    EXPECT_EQ(dialogs, 1);
    // Silencing the reports does not skip the fallback: B still gets the default icon.
    EXPECT_EQ(AppFileTypeByName("B")->icon, appConfig->defaultIcon);
}

TEST_F(FileTypes, ToolsByNameAndByMacroReference)
{
    ASSERT_EQ(load(".Begin Tool CC, Compiler, c, cc, CC, CFLAGS\n.End\n"
                   ".Begin Tool CC2, \"Other compiler\", c, clang, CC\n.End\n"
                   ".Begin Tool LD, Linker, l, ld, LD\n.DependTools CC\n.End\n"
                   ".Begin Tool RAW, Raw, r, raw\n.End\n"),
              0);
    EXPECT_EQ(AppToolByName("CC2")->serial, 3);
    // "cc" is the command of CC, not its name, so the name lookup finds nothing.
    EXPECT_EQ(AppToolByName("cc"), nullptr);
    // The empty reference and the unknown macro are passed over, and the first reference that
    // belongs to a tool wins: LD, ahead of CC.
    EXPECT_EQ(AppToolByMacroRef("$() $(NONE) $(LD) $(CC)"), AppToolByName("LD"));
    EXPECT_EQ(AppToolByMacroRef("$(CC) -c"), AppToolByName("CC")); // the first tool of that macro
    // RAW declares no macro, and neither its name in a reference nor its bare command stands in
    // for one.
    EXPECT_EQ(AppToolByMacroRef("$(RAW) raw"), nullptr);
    IDECfgTool **tools = nullptr;
    // LD is referenced twice but collected once. LD and MAKE come from the text and CC from LD's
    // DependTools, which makes three. The caller frees the array, not the tools in it.
    ASSERT_EQ(AppCollectMacroTools("$(LD) -o x $(LD) $(MAKE)", &tools), 3);
    std::vector<std::string> names;
    for (int i = 0; i < 3; i++)
        names.push_back(tools[i]->name);
    EXPECT_EQ(names, (std::vector<std::string>{"LD", "MAKE", "CC"})); // then LD's depend tool
    XtFree(reinterpret_cast<char *>(tools));
    EXPECT_EQ(AppCollectMacroTools("plain", &tools), 0);
    // The output pointer is reset when nothing is found, so the array freed above is not left in
    // it.
    EXPECT_EQ(tools, nullptr);

    // Without any configuration the default make tool is made up.
    AppFreeToolConfig();
    IDECfgTool *make = AppDefaultMakeTool();
    EXPECT_STREQ(make->name, "MAKE");
    EXPECT_STREQ(make->title, "Make Utility");
    EXPECT_STREQ(make->command, "make");
    EXPECT_STREQ(make->optionsMacro, "MAKEFLAGS");
    EXPECT_TRUE(make->compulsory);
    // Configured tools count from 1, so 0 sets the made-up tool apart. It is not entered for
    // lookup by name, and a second call gives the same object.
    EXPECT_EQ(make->serial, 0);
    EXPECT_EQ(AppToolByName("MAKE"), nullptr);
    EXPECT_EQ(AppDefaultMakeTool(), make);
}

TEST_F(FileTypes, ConfigurationFilesAreLookedUpInTheHomeDirectoryFirst)
{
    std::string home = getenv("HOME");
    // With no copy in the home directory the installation's file is chosen. The caller owns the
    // returned string.
    char *bind = AppBindFilePath();
    EXPECT_EQ(std::string(bind), std::string(TARVEL_TEST_ROOT) + "/tarvel.bind");
    XtFree(bind);
    std::filesystem::create_directories(home + "/.tarvel");
    std::ofstream(home + "/.tarvel/tarvel.bind") << ".x X\n";
    bind = AppBindFilePath();
    EXPECT_EQ(std::string(bind), home + "/.tarvel/tarvel.bind");
    XtFree(bind);
    // Removed so that this one-line file does not take the place of the installation's binding
    // rules in later lookups.
    std::filesystem::remove(home + "/.tarvel/tarvel.bind");
    // A file found in neither place gives its bare name back, not null, and that too is a string
    // to free.
    char *none = AppConfigFilePath("no-such.file");
    EXPECT_STREQ(none, "no-such.file");
    XtFree(none);
}

} // namespace
