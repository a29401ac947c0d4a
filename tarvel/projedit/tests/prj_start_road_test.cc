// A first-day programmer's first project, end to end in the running program
// from an empty home through menus, keys and dialogs only: File > New
// Project, the first target a program of the language, Insert adds a new
// source typed as the dialog shows it (chosen, or by its suffix), Make
// (F5) compiles it with the language's compiler and links the program, Run
// (F6) runs it. The same for C, C++ and Fortran, and for a C program of two
// sources and a header, where a touched header rebuilds both objects. The
// makefile the project wrote then builds with plain make in the project's
// folder outside the program.
#include <gtest/gtest.h>

#include "prj_road_support.h"

#include <fstream>
#include <sys/stat.h>
#include <utime.h>
#include <vector>

using namespace tvprog;
using roadtest::gone;
using roadtest::shot;
using roadtest::clickOk;
using roadtest::fileMenuItem;

namespace {

const char *const kMainTitle = "Tarvel Projects Manager";

// Answers with Return what the program may ask on the way: the first of
// the alternative tools, the save notices.
void answerQuestions(Display *dpy)
{
    for (const char *title : {"Select a tool", "Question", "Information"})
        if (Window w = tvprog::findWindow(dpy, title, 30); w != None) {
            XRaiseWindow(dpy, w);
            TvtMotion(dpy, w, 30, 30);
            TvtKey(dpy, "Return");
            usleep(300 * 1000);
        }
}

// Waits for TEXT in the program's output after FROM, answering questions.
bool waitAnswering(Display *dpy, Program &prog, size_t from, const std::string &text, int ms)
{
    for (int waited = 0; waited < ms; waited += 200) {
        if (prog.text.find(text, from) != std::string::npos)
            return true;
        answerQuestions(dpy);
        readUntil(prog, "\x01", 200);
    }
    return prog.text.find(text, from) != std::string::npos;
}

// Waits until the window titled TITLE has gone, answering questions.
bool goneAnswering(Display *dpy, const std::string &title)
{
    for (int i = 0; i < 100; i++) {
        if (tvprog::findWindow(dpy, title, 50) == None)
            return true;
        answerQuestions(dpy);
        usleep(100 * 1000);
    }
    return false;
}

// Types WORD into the Type box after the name field with the focus: Tab,
// then the letters, which pick the type of that name.
void chooseType(Display *dpy, const std::string &word)
{
    TvtKey(dpy, "Tab");
    usleep(200 * 1000);
    typeText(dpy, word);
    usleep(300 * 1000);
}

struct Source {
    const char *name, *type, *text; // type: letters typed in its Type box, "" for none
};

struct Case {
    const char *project, *programType; // programType: "" takes the dialog's first
    std::vector<Source> sources;
    std::vector<Source> headers;
    const char *compiler, *compileWord, *output;
};

const std::vector<Case> &cases()
{
    // Each program prints its greeting, and writes it to the file its
    // argument names (the run's parameters) as well.
    static const std::vector<Case> all = {
        {"newc", "",
         {{"main.c", "C",
           "#include <stdio.h>\nint main(int argc, char **argv)\n{\n    puts(\"hello from C\");\n"
           "    FILE *f = argc > 1 ? fopen(argv[1], \"w\") : NULL;\n    if (f) {\n"
           "        fputs(\"hello from C\\n\", f);\n        fclose(f);\n    }\n    return 0;\n}\n"}},
         {}, "gcc", "-c -o 'main.o' 'main.c'", "hello from C"},
        {"newcpp", "CXX_EXE",
         {{"main.cpp", "",
           "#include <fstream>\n#include <iostream>\nint main(int argc, char **argv)\n{\n"
           "    std::cout << \"hello from C++\\n\";\n    if (argc > 1)\n"
           "        std::ofstream(argv[1]) << \"hello from C++\\n\";\n}\n"}},
         {}, "g++", "-c -o 'main.o' 'main.cpp'", "hello from C++"},
        {"newf", "F_EXE",
         {{"main.f90", "",
           "program hello\n  character(len=256) :: arg\n  print '(a)', 'hello from Fortran'\n"
           "  if (command_argument_count() > 0) then\n    call get_command_argument(1, arg)\n"
           "    open(unit=10, file=trim(arg))\n    write(10, '(a)') 'hello from Fortran'\n    close(10)\n"
           "  end if\nend program hello\n"}},
         {}, "gfortran", "-c -o 'main.o' 'main.f90'", "hello from Fortran"},
        {"twoc", "",
         {{"main.c", "",
           "#include <stdio.h>\n#include \"twice.h\"\nint main(int argc, char **argv)\n{\n"
           "    printf(\"twice %d\\n\", twice(21));\n    FILE *f = argc > 1 ? fopen(argv[1], \"w\") : NULL;\n"
           "    if (f) {\n        fprintf(f, \"twice %d\\n\", twice(21));\n        fclose(f);\n    }\n"
           "    return 0;\n}\n"},
          {"twice.c", "", "#include \"twice.h\"\nint twice(int n) { return 2 * n; }\n"}},
         {{"twice.h", "", "int twice(int);\n"}}, "gcc", "-c -o 'twice.o' 'twice.c'", "twice 42"},
    };
    return all;
}

class StartRoad : public ::testing::TestWithParam<size_t> {};

std::string caseName(const ::testing::TestParamInfo<size_t> &info)
{
    return cases()[info.param].project;
}

} // namespace

TEST_P(StartRoad, NewProjectBuildsAndRunsItsProgram)
{
    const Case &c = cases()[GetParam()];
    if (std::string(c.compiler) == "gfortran" && roadtest::shellOutput("command -v gfortran").empty())
        GTEST_SKIP() << "gfortran is not installed";
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Session session;
    const std::vector<std::string> env = {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_ROWS=1", "TARVEL_PRINT_LOG=1",
                                          "TARVEL_PRINT_STATUS=1", "TARVEL_PRINT_VARN=1", "LC_ALL=C.UTF-8"};
    Program prog = session.start({"-editor_server", std::to_string(editor.port)}, env);
    ASSERT_TRUE(readUntilAnswering(d.dpy, prog, "start-up complete\n", 40000)) << prog.text << ended(prog);
    Window main = tvprog::findWindow(d.dpy, kMainTitle, 15000);
    ASSERT_NE(main, None) << prog.text;
    EXPECT_TRUE(roadtest::closeWelcome(d.dpy));
    const std::string shotPrefix = std::string("start_road_") + c.project + "_";
    auto picture = [&](const char *what) { shot(d.dpy, (shotPrefix + what).c_str()); };

    // 1. File > New Project: the name; OK. The first target, a program of
    // the language, through the add-files dialog.
    Window fresh = fileMenuItem(d.dpy, main, "n", "New Project");
    ASSERT_NE(fresh, None) << prog.text;
    TvtWaitSettled(d.dpy, fresh);
    TvtMotion(d.dpy, fresh, 60, 20);
    typeText(d.dpy, c.project);
    size_t mark = prog.text.size();
    clickOk(d.dpy, fresh);
    ASSERT_TRUE(gone(d.dpy, "New Project"));
    Window targets = tvprog::findWindow(d.dpy, "Create new target(s)", 20000);
    ASSERT_NE(targets, None) << prog.text.substr(mark);
    TvtWaitSettled(d.dpy, targets);
    TvtMotion(d.dpy, targets, 30, 30);
    if (*c.programType)
        chooseType(d.dpy, c.programType);
    picture("1_first_target");
    clickOk(d.dpy, targets);
    ASSERT_TRUE(goneAnswering(d.dpy, "Create new target(s)"));
    const fs::path dir = session.home / (std::string(c.project) + "-prj");
    const fs::path makefile = dir / (std::string(c.project) + ".mak");
    ASSERT_TRUE(waitAnswering(d.dpy, prog, mark, "end of rows\n", 40000)) << prog.text.substr(mark) << ended(prog);
    // The project says where its makefile is, and that plain make in its
    // folder reads it through a Makefile written beside it.
    EXPECT_NE(prog.text.find("status: Project makefile written: " + makefile.string() +
                                 " (plain make in its folder reads it through Makefile)",
                             mark),
              std::string::npos)
        << prog.text.substr(mark);
    auto rows = roadtest::treeRows(prog, mark);
    ASSERT_TRUE(rows.count(c.project)) << prog.text.substr(mark);
    const std::string title = std::string("Tarvel [") + c.project + "]";
    Window win = tvprog::findWindow(d.dpy, title, 15000);
    ASSERT_NE(win, None);
    picture("2_project");

    // 2. Insert on the target: a new source (or header) a row each, typed
    // as the dialog shows; OK. The sources' text as the editor would save it.
    // Headers go to the includes folder.
    const std::string includes = "*** Includes ***";
    ASSERT_TRUE(rows.count(includes)) << prog.text.substr(mark);
    auto insert = [&](const Source &s, const std::string &receiver) {
        const std::string dialog = "Create new node(s) for `" + receiver + "'";
        Window sources = None;
        for (int attempt = 0; attempt < 3 && sources == None; attempt++) {
            XRaiseWindow(d.dpy, win);
            XSync(d.dpy, False);
            usleep(300 * 1000);
            TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows[receiver].first, rows[receiver].second);
            usleep(300 * 1000);
            TvtKey(d.dpy, "Insert");
            sources = tvprog::findWindow(d.dpy, dialog, 15000);
        }
        ASSERT_NE(sources, None) << prog.text.substr(mark);
        TvtWaitSettled(d.dpy, sources);
        TvtMotion(d.dpy, sources, 30, 30);
        typeText(d.dpy, s.name);
        if (*s.type)
            chooseType(d.dpy, s.type);
        picture((std::string("3_insert_") + s.name).c_str());
        clickOk(d.dpy, sources);
        ASSERT_TRUE(goneAnswering(d.dpy, dialog));
        for (int i = 0; i < 100 && !fs::exists(dir / s.name); i++)
            usleep(100 * 1000);
        std::ofstream(dir / s.name) << s.text;
    };
    for (const Source &s : c.headers)
        insert(s, includes);
    for (const Source &s : c.sources)
        insert(s, c.project);
    // Collect All Includes (Ctrl+A): the headers the sources read.
    if (!c.headers.empty()) {
        XRaiseWindow(d.dpy, win);
        TvtMotion(d.dpy, win, 100, 100);
        TvtKey(d.dpy, "a", "Control_L");
        usleep(500 * 1000);
    }
    picture("4_sources");

    // 3. Make (F5) on the program: compiled with the language's compiler,
    // linked.
    auto make = [&]() {
        XRaiseWindow(d.dpy, win);
        TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows[c.project].first, rows[c.project].second);
        usleep(300 * 1000);
        size_t made = prog.text.size();
        TvtKey(d.dpy, "F5");
        EXPECT_TRUE(waitAnswering(d.dpy, prog, made, "log: Execution complete", 120000)) << prog.text.substr(made);
        return prog.text.substr(made);
    };
    std::string log = make();
    picture("5_made");
    EXPECT_NE(log.find(std::string(c.compiler) + " -c -o"), std::string::npos) << log;
    for (const Source &s : c.sources)
        EXPECT_NE(log.find(std::string("/") + s.name + "'"), std::string::npos) << s.name << "\n" << log;
    EXPECT_NE(log.find(std::string(" -o '") + dir.string() + "/" + c.project + "'"), std::string::npos) << log;
    ASSERT_TRUE(fs::exists(dir / c.project)) << log;
    EXPECT_EQ(roadtest::shellOutput("cd '" + dir.string() + "' && ./" + c.project), std::string(c.output) + "\n");

    // A touched header rebuilds every object that reads it.
    if (!c.headers.empty()) {
        struct utimbuf later = {time(nullptr) + 5, time(nullptr) + 5};
        utime((dir / c.headers[0].name).c_str(), &later);
        log = make();
        for (const Source &s : c.sources)
            EXPECT_NE(log.find(std::string("/") + s.name + "'"), std::string::npos) << s.name << "\n" << log;
    }

    // 4. Run (F6): the parameters asked (the file the program writes its
    // greeting to as well), then the program runs in the terminal.
    mark = prog.text.size();
    XRaiseWindow(d.dpy, win);
    TvtClick(d.dpy, DefaultRootWindow(d.dpy), rows[c.project].first, rows[c.project].second);
    usleep(300 * 1000);
    TvtKey(d.dpy, "F6");
    Window params = tvprog::findWindow(d.dpy, "Run parameters", 15000);
    ASSERT_NE(params, None) << prog.text.substr(mark);
    TvtMotion(d.dpy, params, 30, 30);
    typeText(d.dpy, "ran.txt");
    TvtKey(d.dpy, "Return");
    for (int i = 0; i < 200 && tvprog::slurp(dir / "ran.txt").empty(); i++)
        usleep(100 * 1000);
    Window term = tvprog::findWindow(d.dpy, c.project, 15000);
    picture("6_run");
    EXPECT_EQ(tvprog::slurp(dir / "ran.txt"), std::string(c.output) + "\n") << prog.text.substr(mark);
    if (term != None) {
        TvtMotion(d.dpy, term, 40, 40);
        TvtKey(d.dpy, "Return");
        EXPECT_TRUE(gone(d.dpy, c.project)) << "the terminal closes after Return";
    }

    // 5. Saved (Ctrl+S); plain make outside the program, with no makefile
    // named, reads the project's makefile and builds the program from
    // nothing; so does make -f with the project's makefile.
    roadtest::saveUntil(d.dpy, win, makefile, "# %Ide", (shotPrefix + "7_saved").c_str());
    stop(prog);
    for (const char *built : {"main.o", "twice.o"})
        fs::remove(dir / built);
    fs::remove(dir / c.project);
    std::string plan = roadtest::makePlan(dir, makefile.filename().string());
    EXPECT_NE(plan.find(std::string(c.compiler) + " " + c.compileWord), std::string::npos) << plan;
    EXPECT_NE(plan.find(std::string(" -o '") + c.project + "'"), std::string::npos) << plan;
    EXPECT_EQ(plan.find("***"), std::string::npos) << plan;
    EXPECT_EQ(roadtest::withoutClockSkew(roadtest::shellOutput("cd '" + dir.string() + "' && make -n 2>&1")), plan);
    for (const std::string &command : {std::string("make"), "make -f '" + makefile.filename().string() + "'"}) {
        std::string built = roadtest::shellOutput("cd '" + dir.string() + "' && " + command + " 2>&1");
        ASSERT_TRUE(fs::exists(dir / c.project)) << command << "\n" << built;
        EXPECT_EQ(roadtest::shellOutput("cd '" + dir.string() + "' && ./" + c.project), std::string(c.output) + "\n");
        for (const char *made : {"main.o", "twice.o"})
            fs::remove(dir / made);
        fs::remove(dir / c.project);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, StartRoad, ::testing::Range<size_t>(0, 4), caseName);
