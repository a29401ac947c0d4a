// The tool configuration reader: the shipped tarvel.cnf (read without a
// message, and built with by make with the real compilers), a fixture per
// keyword group, Include, and every error report with its file and line.
#include <gtest/gtest.h>

#include "cnf_testutil.h"
#include "dialogs_testutil.h"
#include "toolkit/params.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Gives null when the page is unknown or n is at or past its item count. Callers index by the
// order of the items in the fixture and cast the result to the struct of that item's kind, so
// moving an item in the fixture means changing the indexes here too.
IDECfgItem *itemOf(IDECfgTool *tool, const char *division, int n)
{
    IDECfgDivision *d = IDECfgGetDivisionByName(tool, division, nullptr);
    return d && n < d->itemCount ? d->items[n] : nullptr;
}

// ---------------------------------------------------------------- shipped file

TEST_F(CnfTest, ShippedFileReadsAndSetsUpWithoutAMessage)
{
    std::string path = std::string(TARVEL_TEST_ROOT) + "/tarvel.cnf";
    ASSERT_EQ(AppReadToolConfig(path.c_str()), 0);
    ASSERT_EQ(AppSetupFileTypes(tvtTop(), TARVEL_TEST_ROOT), 0);
    // Checked after both steps, so a message from the read or from the set-up fails the test, even
    // when both return 0.
    EXPECT_EQ(messages, std::vector<std::string>{});

    for (const char *name : {"MAKE", "CC", "CXX", "FC", "LD", "CXXLD", "AR", "LEX", "YACC"})
        EXPECT_NE(AppToolByName(name), nullptr) << name;
    // Alternatives share their tool's macro: the Tools Binding window and
    // the add-files dialog offer them in its place.
    struct {
        const char *name, *macro, *command;
    } alternatives[] = {{"CC", "CC", "gcc"},      {"SYSCC", "CC", "cc"},         {"CLANG", "CC", "clang"},
                        {"CXX", "CXX", "g++"},    {"CLANGXX", "CXX", "clang++"}, {"FC", "FC", "gfortran"},
                        {"LD", "LD", "gcc"},      {"CXXLD", "LD", "g++"},        {"AR", "AR", "ar"},
                        {"LEX", "LEX", "flex"},   {"YACC", "YACC", "bison -y"}};
    // The lookup goes by the tool's own name and not by its macro: CLANG is found as CLANG, yet
    // carries the macro CC with the command clang.
    for (auto &a : alternatives) {
        IDECfgTool *tool = AppToolByName(a.name);
        ASSERT_NE(tool, nullptr) << a.name;
        EXPECT_STREQ(tool->stdMacro, a.macro) << a.name;
        EXPECT_STREQ(tool->command, a.command) << a.name;
    }
    // A program of each language: a new target of its type is linked by
    // its type's rule, and its objects convert into it.
    struct {
        const char *type, *linker;
    } programs[] = {{"C_EXE", "$(CC) -o"}, {"CXX_EXE", "$(CXX) -o"}, {"F_EXE", "$(FC) -o"}};
    for (auto &p : programs) {
        AppFileType *type = AppFileTypeByName(p.type);
        ASSERT_NE(type, nullptr) << p.type;
        ASSERT_GT(type->defaultRuleCount, 0) << p.type;
        // The list holds untyped pointers. After the set-up they are cast to rules here, while the
        // test of filetypes.cnf casts the entries of the same list to plain names, so the cast has
        // to fit the stage the configuration is in.
        auto *link = static_cast<AppBuildRule *>(type->defaultRules[0]);
        EXPECT_EQ(link->targetName, nullptr) << p.type;
        // Searching backwards from position 0 can match at the very start alone, so this is a
        // "begins with" test: the options after "$(CC) -o" may change without breaking it.
        EXPECT_EQ(std::string(link->makeCommands).rfind(p.linker, 0), 0u) << link->makeCommands;
        EXPECT_NE(type->defaultAction, nullptr) << p.type;
        bool converts = false;
        // Looks through the whole rule list for one that leads from OBJ to the program type. The
        // null checks come first because a rule may lack a name, as the link rule above lacks its
        // target, and strcmp must not be given null.
        for (int i = 0; i < appConfig->ruleCount; i++)
            converts = converts || (appConfig->rules[i]->sourceName && appConfig->rules[i]->targetName &&
                                    !strcmp(appConfig->rules[i]->sourceName, "OBJ") &&
                                    !strcmp(appConfig->rules[i]->targetName, p.type));
        EXPECT_TRUE(converts) << p.type;
    }
    EXPECT_STREQ(AppDefaultMakeTool()->name, "MAKE");
    EXPECT_TRUE(AppDefaultMakeTool()->compulsory);
    // C++ and Fortran use the C compiler's optimisation page.
    IDECfgDivision *cxxOpt = IDECfgGetDivisionByName(AppToolByName("CXX"), "Optimization", nullptr);
    // Compares addresses, not contents: the C++ page has to refer to the very page of CC, and a
    // copy with equal items would fail.
    EXPECT_EQ(cxxOpt->shared, IDECfgGetDivisionByName(AppToolByName("CC"), "Optimization", nullptr));
    EXPECT_EQ(AppToolByName("LD")->dependCount, 1);

    struct {
        // The test creates none of these files, so the type has to follow from the name: by suffix
        // for x.cc, by the whole name for Makefile. A name that fits no type, as notes.txt, ends
        // at UNDEF and not at null.
        const char *path, *type;
    } kinds[] = {{"x.c", "C"},          {"src/x.cc", "CXX"}, {"x.cpp", "CXX"},       {"x.h", "INC"},
                 {"x.hpp", "INC"},      {"m.f90", "FORTRAN"}, {"m.f", "FORTRAN"},    {"s.l", "LEX"},
                 {"g.y", "YACC"},       {"x.o", "OBJ"},      {"libx.a", "LIB"},      {"Makefile", "MAKEFILE"},
                 {"rules.mk", "MAKEFILE"}, {"notes.txt", "UNDEF"}};
    for (auto &k : kinds)
        EXPECT_STREQ(AppFileTypeOfPath(k.path)->name, k.type) << k.path;
    // A program without a suffix is known by its content.
    EXPECT_STREQ(AppFileTypeOfPath((std::string(TARVEL_TEST_ROOT) + "/tarvel").c_str())->name, "BINARY");
    for (const char *name : {"C", "CXX", "FORTRAN", "LEX", "YACC", "OBJ"})
        EXPECT_NE(AppFileTypeByName(name)->targetType, nullptr) << name;
    // Together with the next line this follows the chain by which a source becomes a program: C
    // leads to OBJ, and OBJ to BINARY.
    EXPECT_STREQ(AppFileTypeByName("C")->targetType->name, "OBJ");
    EXPECT_STREQ(AppFileTypeByName("OBJ")->targetType->name, "BINARY");
    EXPECT_NE(AppFileTypeByName("C")->icon, appConfig->defaultIcon);
    EXPECT_NE(std::string(appConfig->filterList).find("|C source files|*.c|"), std::string::npos);
}

// The shipped rules and the tools' default options build C, C++ and Fortran
// programs, a scanner, a parser and a library with the real GNU tools.
TEST_F(CnfTest, ShippedRulesBuildWithTheGnuTools)
{
    std::string path = std::string(TARVEL_TEST_ROOT) + "/tarvel.cnf";
    ASSERT_EQ(AppReadToolConfig(path.c_str()), 0);
    ASSERT_EQ(AppSetupFileTypes(tvtTop(), TARVEL_TEST_ROOT), 0);
    // The shell's "command -v" exits with 0 when it finds the program. A missing tool fails the
    // test at this point, with its name, instead of showing up later as a build error that is hard
    // to read.
    for (const char *tool : {"gcc", "g++", "gfortran", "flex", "bison", "ar", "make"})
        ASSERT_EQ(system((std::string("command -v ") + tool + " >/dev/null").c_str()), 0)
            << tool << " is not installed (scripts/packages.txt lists it)";

    TempDir dir;
    // The makefile is put together in order: the tools' macros, the suffix rules made from the
    // shipped rules, then the targets. The sources are written beside it and one shell command
    // builds and runs the lot.
    std::ostringstream mk;
    // One tool stands for each macro name. CXXLD shares the macro LD, and SYSCC and CLANG share
    // CC; if they were listed as well, make would take the last definition of the name, and the C
    // programs might be built with another tool.
    for (const char *name : {"MAKE", "CC", "CXX", "FC", "LD", "AR", "LEX", "YACC"}) {
        char **names = nullptr, **values = nullptr;
        int n = IDECfgGetMacrosesForTool(AppToolByName(name), &names, &values);
        for (int i = 0; i < n; i++) {
            // A macro without a value is written as an empty definition, since streaming a null
            // char pointer is undefined.
            mk << names[i] << " = " << (values[i] ? values[i] : "") << "\n";
            // The caller owns the strings as well as the two arrays, so the strings go first and
            // the arrays after the loop. XtFree accepts null, which covers a macro without a
            // value.
            XtFree(names[i]);
            XtFree(values[i]);
        }
        XtFree(reinterpret_cast<char *>(names));
        XtFree(reinterpret_cast<char *>(values));
    }
    // The stored suffix has no dot, so it is put in front: C followed by OBJ gives ".c.o", the
    // form of a make suffix rule. The Fortran rule writes .f90 out, to match the source file made
    // below.
    auto suffix = [](const char *type, int n = 0) {
        return std::string(".") + AppFileTypeByName(type)->patterns[n].suffix;
    };
    // Turns a rule's commands into a makefile recipe, where make wants a tab before each line:
    // "a\nb" becomes a tab and a, then a tab and b, with a newline at the end so that the next
    // target starts on its own line.
    auto commands = [](const char *rule) {
        std::string text = AppRuleByName(rule)->makeCommands, out = "\t";
        for (char c : text)
            out += c == '\n' ? std::string("\n\t") : std::string(1, c);
        return out + "\n";
    };
    // The empty .SUFFIXES clears make's built-in list and the second one sets the list used here.
    // Make takes ".c.o" for a suffix rule only while both suffixes are listed, so a new source
    // type needs its suffix added here.
    mk << ".SUFFIXES:\n.SUFFIXES: .c .cc .f90 .l .y .o\n";
    mk << suffix("C") << suffix("OBJ") << ":\n" << commands("CompileC");
    mk << suffix("CXX") << suffix("OBJ") << ":\n" << commands("CompileCXX");
    mk << ".f90" << suffix("OBJ") << ":\n" << commands("CompileFortran");
    // This rule and the next one yield C and not objects, so make has to chain them with the C
    // rule: scan.l gives scan.c, which gives scan.o. That also tests that the generated C compiles
    // with the shipped options.
    mk << suffix("LEX") << suffix("C") << ":\n" << commands("Lex");
    mk << suffix("YACC") << suffix("C") << ":\n" << commands("Yacc");
    mk << "all: cprog cxxprog fprog scan gram libparts.a\n";
    mk << "cprog: cmain.o\n" << commands("Link") << "cxxprog: cxxmain.o\n" << commands("LinkCXX");
    mk << "fprog: fmain.o\n" << commands("LinkFortran") << "scan: scan.o\n" << commands("Link");
    mk << "gram: gram.o\n" << commands("Link") << "libparts.a: cmain.o scan.o\n" << commands("Archive");
    dir.write("Makefile", mk.str());
    dir.write("cmain.c", "#include <stdio.h>\nint main(void) { puts(\"c ok\"); return 0; }\n");
    dir.write("cxxmain.cc", "#include <iostream>\nint main() { std::cout << \"c++ ok\\n\"; }\n");
    dir.write("fmain.f90", "program hello\n  print '(a)', 'fortran ok'\nend program hello\n");
    // With noyywrap and a main of its own the scanner links without the flex library. "abc"
    // matches the word pattern once as a whole, so it prints a single "word".
    dir.write("scan.l", "%option noyywrap\n%%\n[a-z]+ { printf(\"word\\n\"); }\n.|\\n ;\n%%\n"
                        "int main(void) { yy_scan_string(\"abc\"); return yylex(); }\n");
    // yylex returns 0, the end of the input, at once. The grammar accepts empty input, so yyparse
    // gives 0 and the program prints "parsed"; yyerror and main are defined here so that no parser
    // library is needed.
    dir.write("gram.y", "%{\n#include <stdio.h>\nint yylex(void) { return 0; }\n"
                        "void yyerror(const char *s) { fputs(s, stderr); }\n%}\n%%\ninput: ;\n%%\n"
                        "int main(void) { if (yyparse() == 0) puts(\"parsed\"); return 0; }\n");
    // The -s option keeps the commands out of the output and the errors go to make.log, which is
    // shown on failure. The steps are joined with &&, so the output breaks off at the first step
    // that fails. The last two names expected are the library's members, in the order of its
    // prerequisites.
    std::string out = dir.run("make -s all 2>make.log && ./cprog && ./cxxprog && ./fprog && ./scan && ./gram && "
                              "ar t libparts.a");
    EXPECT_EQ(out, "c ok\nc++ ok\nfortran ok\nword\nparsed\ncmain.o\nscan.o\n")
        << mk.str() << dir.run("cat make.log");
}

// ---------------------------------------------------------------- keyword groups

TEST_F(CnfTest, ToolsDivisionsAndItems)
{
    ASSERT_EQ(readFixture("tools.cnf"), 0);
    EXPECT_EQ(messages, std::vector<std::string>{});
    ASSERT_EQ(appConfig->toolCount, 2);
    IDECfgTool *srv = AppToolByName("SRV");
    ASSERT_NE(srv, nullptr);
    EXPECT_EQ(srv->serial, 2);
    EXPECT_EQ(srv->owner, srv);
    EXPECT_STREQ(srv->title, "Server");
    EXPECT_STREQ(srv->third, "a server");
    EXPECT_STREQ(srv->command, "srv --run"); // blank runs compressed, also in quotes
    EXPECT_STREQ(srv->stdMacro, "SRV");
    EXPECT_STREQ(srv->optionsMacro, "SRVFLAGS");
    EXPECT_STREQ(srv->includeFlag, "-I");
    EXPECT_STREQ(srv->libraryFlag, "-L");
    EXPECT_STREQ(srv->prefixFlag, "-X"); // given again: replaced
    ASSERT_EQ(srv->toolMacroCount, 2);
    EXPECT_STREQ(srv->toolMacros[0], "SRVHOME=/opt/srv");
    EXPECT_STREQ(srv->toolMacros[1], "SRVLOG=/var/log/srv");
    ASSERT_EQ(srv->dependCount, 1); // the unknown name is dropped
    EXPECT_EQ(srv->dependTools[0], AppToolByName("MAKE"));
    EXPECT_TRUE(AppToolByName("MAKE")->compulsory);
    EXPECT_FALSE(srv->compulsory);

    ASSERT_EQ(srv->divisionCount, 2);
    IDECfgDivision *net = srv->divisions[0];
    EXPECT_STREQ(net->label, "Network settings");
    EXPECT_STREQ(net->macro, "NETFLAGS");
    EXPECT_EQ(net->tool, srv);
    // An assertion, because the lines below use items 0 to 7 without a null check.
    ASSERT_EQ(net->itemCount, 8);

    auto *port = reinterpret_cast<IDECfgTextItem *>(itemOf(srv, "Net", 0));
    EXPECT_EQ(port->head.type, IDECfgEditBox);
    EXPECT_STREQ(port->head.label, "Port:");
    EXPECT_FLOAT_EQ(port->head.y, -0.2f);
    EXPECT_EQ(port->kind, 1);
    EXPECT_EQ(port->rows, 1);
    EXPECT_EQ(port->layout, 5);
    EXPECT_STREQ(port->prefix, "-p");
    EXPECT_STREQ(port->text, "9095");
    // An edit box without a default text holds null here, not an empty string, and it adds nothing
    // to the options checked at the end.
    EXPECT_EQ(reinterpret_cast<IDECfgTextItem *>(itemOf(srv, "Net", 1))->text, nullptr);
    EXPECT_FLOAT_EQ(reinterpret_cast<IDECfgTextItem *>(itemOf(srv, "Net", 1))->width, 3.5f);

    auto *vertical = reinterpret_cast<IDECfgSeparatorItem *>(itemOf(srv, "Net", 2));
    EXPECT_EQ(vertical->head.type, IDECfgSeparator);
    EXPECT_FLOAT_EQ(vertical->length, -100.0f);
    EXPECT_STREQ(vertical->head.label, "1");
    auto *dashed = reinterpret_cast<IDECfgSeparatorItem *>(itemOf(srv, "Net", 3));
    EXPECT_FLOAT_EQ(dashed->length, 5.0f);
    EXPECT_STREQ(dashed->head.label, "6");

    EXPECT_EQ(itemOf(srv, "Net", 4)->type, IDECfgLabel);
    EXPECT_STREQ(itemOf(srv, "Net", 4)->label, "Some text, spaced");
    auto *verbose = reinterpret_cast<IDECfgToggleItem *>(itemOf(srv, "Net", 5));
    EXPECT_STREQ(verbose->option, "-v");
    EXPECT_EQ(verbose->state, 1);
    EXPECT_EQ(verbose->sensitive, 1);

    auto *level = reinterpret_cast<IDECfgChoiceItem *>(itemOf(srv, "Net", 6));
    EXPECT_EQ(level->head.type, IDECfgRadioBox);
    ASSERT_EQ(level->choiceCount, 2);
    EXPECT_STREQ(level->choices[1].option, "-l9");
    EXPECT_EQ(level->choices[0].state, 0);
    EXPECT_EQ(level->choices[1].state, 1);
    auto *modes = reinterpret_cast<IDECfgChoiceItem *>(itemOf(srv, "Net", 7));
    EXPECT_EQ(modes->head.type, IDECfgList);
    EXPECT_EQ(modes->visibleRows, 4);
    EXPECT_EQ(modes->choiceCount, 1);

    // The shared page uses the page it names instead of items of its own.
    IDECfgDivision *shared = srv->divisions[1];
    EXPECT_EQ(shared->shared, net);
    EXPECT_EQ(shared->itemCount, 0);
    EXPECT_EQ(net->refCount, 1);
    // Traced through the page: prefix "-p" and text "9095" give -p9095, the toggle that is on
    // gives -v, and the second radio choice gives -l9. The shared page then yields the same three
    // again, which is why they appear twice. The string belongs to the caller.
    char *options = IDECfgGetToolOptions(srv);
    EXPECT_STREQ(options, "-p9095 -v -l9 -p9095 -v -l9");
    XtFree(options);
}

// One type with nearly every keyword set, then BARE for what a type holds when little is given.
// The read returns 0 although it reports a message, so an unknown parser tool counts as a warning.
TEST_F(CnfTest, FileTypesAndActions)
{
    ASSERT_EQ(readFixture("filetypes.cnf"), 0);
    // The unknown parser tool is reported; the read goes on.
    EXPECT_EQ(messages, std::vector<std::string>{fixture("filetypes.cnf") + " (22):  No tool found for `NOSUCH'."});
    ASSERT_EQ(appConfig->fileTypeCount, 3);
    AppFileType *src = AppFileTypeByName("SRC");
    ASSERT_NE(src, nullptr);
    EXPECT_STREQ(src->description, "Source file");
    EXPECT_STREQ(src->iconFile, "src.xpm");
    EXPECT_STREQ(src->miniIconFile, "src_small.xpm");
    ASSERT_EQ(src->patternCount, 1);
    EXPECT_STREQ(src->patterns[0].pattern, "*.src");
    EXPECT_EQ(src->flags, APP_FT_EDITABLE | APP_FT_VERSIONCONTROL);
    // The mode in the file is read as octal: 0644 here is 420 in decimal.
    EXPECT_EQ(src->protection, 0644);
    EXPECT_EQ(src->noVcHeader, 1);
    EXPECT_STREQ(src->vcHeader, "$Id$");
    EXPECT_STREQ(src->header, "/* new file */");
    EXPECT_STREQ(src->specialTarget, ".PRECIOUS");
    EXPECT_STREQ(src->languageModule, "C");
    EXPECT_EQ(src->projectSpecific, 0);
    EXPECT_EQ(src->searchSymbols, 1); // given after the block: the last type
    // Several command lines are kept as one string, joined by newlines and without one at the end.
    EXPECT_STREQ(src->editAction, "first\nsecond\nthird");
    ASSERT_EQ(src->parserCount, 1); // CC; LD after the unknown name is never read
    EXPECT_EQ(src->parsers[0], AppToolByName("CC"));
    ASSERT_EQ(src->defaultRuleCount, 2);
    EXPECT_STREQ(static_cast<char *>(src->defaultRules[1]), "Other");

    ASSERT_NE(src->defaultAction, nullptr);
    EXPECT_STREQ(src->defaultAction->name, "Edit");
    ASSERT_EQ(src->defaultAction->commandCount, 1);
    EXPECT_STREQ(src->defaultAction->commands[0].text, "#TarvelEdit");
    // The count takes in neither the default action nor the debugger, which have fields of their
    // own; code that walks the list of actions will not meet them.
    ASSERT_EQ(src->actionCount, 1);
    ASSERT_EQ(src->actions[0]->commandCount, 2);
    EXPECT_STREQ(src->actions[0]->commands[1].text, "make two");
    ASSERT_NE(src->debugger, nullptr);
    EXPECT_EQ(src->debugger->name, nullptr);
    EXPECT_STREQ(src->debugger->commands[0].text, "gdb #TarvelExecute");

    AppFileType *bare = AppFileTypeByName("BARE");
    EXPECT_NE(bare->patterns, nullptr); // an empty list, not none
    EXPECT_EQ(bare->patternCount, 0);
    EXPECT_EQ(bare->miniIconFile, nullptr);
    EXPECT_EQ(bare->protection, 0640);
    EXPECT_EQ(bare->projectSpecific, 1);
    EXPECT_EQ(AppFileTypeByName("ONE")->patternCount, 1);
    EXPECT_EQ(AppFileTypeByName("src"), nullptr); // names are compared exactly
}

// Covers what rules hold after the read, and that the default make tool follows the name stored in
// the configuration: BUILD here, while a file that names none is checked for MAKE in the test of
// the last-line checks.
TEST_F(CnfTest, RulesAndTheDefaultMakeTool)
{
    ASSERT_EQ(readFixture("rules.cnf"), 0);
    EXPECT_EQ(messages, std::vector<std::string>{});
    EXPECT_STREQ(appConfig->makeTool, "BUILD");
    EXPECT_EQ(AppDefaultMakeTool(), AppToolByName("BUILD"));
    EXPECT_STREQ(appConfig->defaultExcludeFilter, "*.o;core");
    AppBuildRule *compile = AppRuleByName("Compile");
    ASSERT_NE(compile, nullptr);
    EXPECT_STREQ(compile->text, "Compile a source");
    EXPECT_STREQ(compile->sourceName, "SRC");
    EXPECT_STREQ(compile->targetName, "OBJ");
    EXPECT_EQ(compile->tool, AppToolByName("CC"));
    // As with the edit action, the lines are joined by newlines with none after the last. The
    // build test above relies on this form when it puts a tab before each line.
    EXPECT_STREQ(compile->makeCommands, "$(CC) -c $<\necho done\ntouch $@");
    EXPECT_EQ(compile->hasLayout, 1);
    ASSERT_EQ(compile->preferCount, 2);
    EXPECT_STREQ(static_cast<char *>(compile->preferTypes[1]), "HDR");
    // A rule may do without a tool and then holds null, so users of a rule must check before they
    // follow the pointer.
    EXPECT_EQ(AppRuleByName("Plain")->tool, nullptr);
    EXPECT_EQ(AppRuleByName("None"), nullptr);
}

// A project's copy of a tool whose page names a tool the project lacks
// takes its own copy of the global page.
TEST_F(CnfTest, SharedPagesOfToolsOutsideTheProjectAreCopied)
{
    ASSERT_EQ(readFixture("tools.cnf"), 0);
    IDECfgTool *global = AppToolByName("SRV");
    IDECfgTool *copy = IDECfgNewTool(global);
    IDECfgDivision *shared = copy->divisions[1];
    AppLinkDivisionRefs(&copy, 1); // SRV itself is not among the project's tools
    // The project list holds the copy of SRV, so its shared page is linked to the copy's own Net
    // page. The global page keeps its count of 1, which comes from the global tool's shared page.
    EXPECT_EQ(shared->shared, copy->divisions[0]);
    EXPECT_EQ(global->divisions[0]->refCount, 1);
    // This comes before the free because the shared page still refers to a page of the tool about
    // to be freed.
    IDECfgDisableReferencesToTool(copy, &copy, 1);
    IDECfgFreeTool(copy);

    IDECfgTool *make = IDECfgNewTool(AppToolByName("MAKE"));
    // A page built by hand, which refers to "SRV@Net" from a tool other than SRV. XtCalloc zeroes
    // it, so it starts with no items and no link, and what it holds after the linking comes from
    // AppLinkDivisionRefs.
    auto *d = reinterpret_cast<IDECfgDivision *>(XtCalloc(1, sizeof(IDECfgDivision)));
    d->tool = make;
    d->fourth = global->divisions[1]->fourth; // "SRV@Net", shared with the global tool
    make->divisions = reinterpret_cast<IDECfgDivision **>(XtCalloc(1, sizeof(IDECfgDivision *)));
    make->divisions[0] = d;
    make->divisionCount = 1;
    AppLinkDivisionRefs(&make, 1);
    // SRV is not in the list given, so there is no page to link to: the page drops its reference
    // and has as many items as the global one, but at other addresses. The name it held belongs to
    // the global tool, so it must be let go without being freed, and the check on "SRV@Net" below
    // reads it once more.
    EXPECT_EQ(d->shared, nullptr);
    EXPECT_EQ(d->fourth, nullptr);
    EXPECT_EQ(d->itemCount, global->divisions[0]->itemCount);
    EXPECT_NE(d->items[0], global->divisions[0]->items[0]);
    EXPECT_STREQ(global->divisions[1]->fourth, "SRV@Net");
    IDECfgFreeTool(make);
}

// ---------------------------------------------------------------- Include

TEST_F(CnfTest, IncludeReadsFromTheIncludingFilesDirectory)
{
    // The result is -1 because of the unknown key word in the main file; the tools named below are
    // still found in the configuration after the failed read.
    EXPECT_EQ(readFixture("include_main.cnf"), -1);
    // A missing file is skipped silently; the lines after an Include keep
    // their numbers.
    EXPECT_EQ(messages, std::vector<std::string>{fixture("include_main.cnf") + " (8):  Invalid key word: `Bogus'."});
    for (const char *name : {"MAKE", "DEEP", "AFTER"})
        EXPECT_NE(AppToolByName(name), nullptr) << name;
    // The reader's current file and line are cleared at the end, also when the read failed, so
    // they do not point at a place that is no longer being read.
    EXPECT_EQ(xjtConfigFileName, nullptr);
    EXPECT_EQ(xjtConfigFileLine, 0u);
}

// A file that includes itself through another is told apart from a chain that is merely too long.
// Both are reported at the Include line that went too far, with the name as written there.
TEST_F(CnfTest, IncludeCycleAndDeepNestingAreErrors)
{
    EXPECT_EQ(readFixture("cycle_a.cnf"), -1);
    EXPECT_EQ(messages,
              std::vector<std::string>{fixture("cycle_b.cnf") + " (2):  Recursive include of `cycle_a.cnf'."});

    messages.clear();
    AppFreeToolConfig();
    TempDir dir;
    // Each file includes the next one, f0 to f39, so no file comes up twice and the cycle check
    // cannot be what stops the read. The exact limit is left open: the message is matched without
    // the number of the file.
    for (int i = 0; i < 40; i++)
        dir.write("f" + std::to_string(i) + ".cnf", ".Include f" + std::to_string(i + 1) + ".cnf\n");
    EXPECT_EQ(AppReadToolConfig((dir.path + "/f0.cnf").c_str()), -1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find(".cnf (1):  Too deeply nested include of `f"), std::string::npos) << messages[0];
}

// ---------------------------------------------------------------- errors

TEST_F(CnfTest, EveryErrorNamesFileAndLine)
{
    const std::string begin = ".Version 1.053001\n.Begin Tool MAKE, Make, m, make\n";
    struct Case {
        std::string text;
        int line;
        std::string message;
        int result;
    } cases[] = {
        {"plain text here", 1, "Invalid string: `plain text here'.", -1},
        {std::string(60, 'x'), 1, "Invalid string: `" + std::string(50, 'x') + " ...'.", -1},
        {".Foo bar", 1, "Invalid key word: `Foo'.", -1},
        {".Begin", 1, "Missing command `Begin Begin'.", -1},
        {".Begin Foo", 1, "Invalid key word: `Foo'.", -1},
        {".Editable ON", 1, "Missing command `Begin FileType'.", -1},
        {".Source C", 1, "Missing command `Begin Rule'.", -1},
        {".Compulsory ON", 1, "Missing command `Begin Tool'.", -1},
        {begin + ".Label x, 0, 0", 3, "Missing command `Begin Division'.", -1},
        {begin + ".Begin Division D, d\n.Begin RadioBox r, 0, 0\n.CheckButton x, 0, 0, -x, ON", 5,
         "Missing `End' operand of `Begin RadioBox' command.", -1},
        {begin + ".End\n.Tool T, t, t, t", 4, "Missing `End' operand of `Begin Tool' command.", -1},
        {".End", 1, "Missing command `Begin'.", -1},
        {begin + ".Compulsory maybe", 3, "Invalid argument 1 parameter `maybe'.", -1},
        {begin + ".Begin Division D, d\n.Separator 0, 0, 1, diagonal", 4, "Invalid argument 4 parameter `diagonal'.",
         -1},
        {begin + ".Begin Division D, d\n.Separator 0, 0, 1, vertical, wavy", 4, "Invalid argument 5 parameter `wavy'.",
         -1},
        {".Command x", 1, "Unsupported key word `Command'.", -1},
        {".Make", 1, "Unsupported key word `Make'.", -1},
        {".Include", 1, "Unsupported key word `Include'.", -1},
        {".Begin Options", 1, "Unsupported key word `Options'.", -1},
        {".Begin Begin Tool", 1, "Unsupported key word `Begin'.", -1},
        {begin + ".Begin Division D, d\n.Begin RadioBox r, 0, 0\n.Item a, -a, ON\n.End\n.CheckButton x, 0, 0, -x, "
                 "ON\n.Item b, -b, OFF",
         8, "Missing command `Begin CheckBox' or\n`Begin List' or\n`Begin Menu' or\n`Begin RadioBox'.", -1},
        {begin + ".Begin Division D, d\n.Item b, -b, OFF", 4,
         "Missing command `Begin CheckBox' or\n`Begin List' or\n`Begin Menu' or\n`Begin RadioBox'.", -1},
        {".Version 1.05300", 1, "Invalid version of configuration file.", -1},
        {".Version 1.053001x", 1, "Invalid version of configuration file.", -1},
        {begin + ".DependTools", 3, "Missing arguments.", 0},
        {begin + ".End\n.Begin Rule R, r\n.PreferType", 5, "Missing arguments.", 0},
        {begin + ".End\n.Begin FileType F, f, f.xpm\n.Parser NONE", 5, "No tool found for `NONE'.", 0},
    };
    // The messages and the configuration outlast a read, so both are emptied before the next case.
    // The list must hold exactly one message: a case that fails at a line must not also report the
    // missing make tool, though many of them define none. The cases with result 0 are warnings,
    // after which the read goes on.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        AppFreeToolConfig();
        TempDir dir;
        std::string path = dir.write("t.cnf", c.text + "\n");
        EXPECT_EQ(AppReadToolConfig(path.c_str()), c.result);
        EXPECT_EQ(messages, std::vector<std::string>{path + " (" + std::to_string(c.line) + "):  " + c.message});
    }
}

// Checks that need the whole configuration and so cannot be made at a line. Their messages are
// compared as they stand, without file and line in front, unlike those of the test above.
TEST_F(CnfTest, ChecksAfterTheLastLine)
{
    struct Case {
        std::string text;
        std::vector<std::string> messages;
        int result;
    } cases[] = {
        // No tool of the default make tool's name: after all lines were read.
        {".Version 1.053001\n.Begin Tool CC, c, c, cc\n.End", {"Missing tool: `MAKE'.\nCheck config file."}, -1},
        {".MakeUtility GMAKE\n.Begin Tool MAKE, m, m, make\n.End", {"Missing tool: `GMAKE'.\nCheck config file."}, -1},
        // Unknown tools of two rules: one report naming both.
        {".Begin Tool MAKE, m, m, make\n.End\n.Begin Rule R1, r\n.UseForTool X\n.End\n.Begin Rule R2, r\n"
         ".UseForTool Y\n.End",
         {"Missing tool `X' for rule `R1'.\nMissing tool `Y' for rule `R2'.\n\nCheck config file."},
         -1},
        // DefaultRule without a name fails without a message.
        {".Begin Tool MAKE, m, m, make\n.End\n.Begin FileType F, f, f.xpm\n.DefaultRule", {}, -1},
        // Keywords in any case; comments and empty lines; a comment ending
        // in ',' swallows the next line.
        {".* comment,\n.Bogus line\n\n.bEgIn tOoL MAKE, m, m, make\n.END", {}, 0},
        // End acts on the last Begin, not on a stack: the second End opens
        // the radio box again, so a later Item is still taken.
        {".Begin Tool MAKE, m, m, make\n.Begin Division D, d\n.Begin RadioBox r, 0, 0\n.End\n.End\n"
         ".Item late, -late, ON",
         {},
         0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        messages.clear();
        AppFreeToolConfig();
        TempDir dir;
        EXPECT_EQ(AppReadToolConfig(dir.write("t.cnf", c.text + "\n").c_str()), c.result);
        EXPECT_EQ(messages, c.messages);
    }
}

TEST_F(CnfTest, ContinuedStatementsJoinWithoutBlanks)
{
    TempDir dir;
    std::string path = dir.write("t.cnf", ".Begin Tool MAKE, \"Make   Utility\",\n"
                                          "    \"a\tb\";\n"
                                          "make, MAKE\n"
                                          ".End\n"
                                          ".Bogus\n");
    EXPECT_EQ(AppReadToolConfig(path.c_str()), -1);
    EXPECT_EQ(messages, std::vector<std::string>{path + " (5):  Invalid key word: `Bogus'."});
    IDECfgTool *make = AppToolByName("MAKE");
    ASSERT_NE(make, nullptr);
    EXPECT_STREQ(make->title, "Make Utility");
    EXPECT_STREQ(make->third, "a b");
    EXPECT_STREQ(make->command, "make");
    EXPECT_STREQ(make->stdMacro, "MAKE");
}

// The reports are modal "Error" dialogs; a missing argument is reported by
// the field reader itself, in its own form.
TEST_F(CnfTest, ReportsAreErrorDialogs)
{
    // Without the hook the reports go to dialogs and not into the list of messages. The reads
    // below therefore run inside tvtDialogDuring, which hands back the text of the dialog that
    // came up.
    appMessageHook = nullptr;
    TempDir dir;
    std::string path = dir.write("t.cnf", ".Version 1.053001\n.Bogus\n");
    int r = 0;
    std::string text = tvtDialogDuring([&] { r = AppReadToolConfig(path.c_str()); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(text, path + " (2):  Invalid key word: `Bogus'.");

    AppFreeToolConfig();
    path = dir.write("u.cnf", "\n.Begin Tool MAKE, Make\n");
    text = tvtDialogDuring([&] { r = AppReadToolConfig(path.c_str()); });
    EXPECT_EQ(r, -1);
    EXPECT_EQ(text, path + "(2):  Not enough one or more parameters.");
    EXPECT_EQ(appConfig->toolCount, 0); // the tool that failed takes no part
}

// A main file that is not there is an error with a result of its own, -6, where faulty content
// gives -1; a missing file named by Include is skipped silently. Only the path is looked for in
// the text, so the wording may change.
TEST_F(CnfTest, MissingFileIsReported)
{
    appMessageHook = nullptr;
    int r = 0;
    std::string text = tvtDialogDuring([&] { r = AppReadToolConfig("/nonexistent/tarvel.cnf"); });
    EXPECT_EQ(r, -6);
    EXPECT_NE(text.find("/nonexistent/tarvel.cnf"), std::string::npos) << text;
}

} // namespace
