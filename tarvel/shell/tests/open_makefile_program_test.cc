// A plain makefile of any name named on the command line (Makefile,
// makefile, GNUmakefile, build.mk) opens in the running program as an
// imported project: its window shows the tree and nothing is written
// beside the makefile; a makefile that cannot be opened says why in a
// dialog. Our varn and editor servers run on private ports.
#include <gtest/gtest.h>

#include "../../../libbrev/protocol/tests/server_harness.h"
#include "tarvel_program.h"
#include "xtest_support.h"

#include <algorithm>

using namespace tvprog;

namespace {

const fs::path cprojDir = fs::path(TARVEL_TEST_SOURCE_DIR) / "../projedit/tests/fixtures/cproj";

// Every entry below dir with a file's contents, sorted.
std::vector<std::string> snapshot(const fs::path &dir)
{
    std::vector<std::string> out;
    for (const auto &e : fs::recursive_directory_iterator(dir)) {
        std::string rel = fs::relative(e.path(), dir).string();
        out.push_back(e.is_directory() ? rel + "/" : rel + "\n" + slurp(e.path()));
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::string names(const std::vector<std::string> &entries)
{
    std::string out;
    for (const std::string &e : entries)
        out += e.substr(0, e.find('\n')) + " ";
    return out;
}

} // namespace

TEST(OpenMakefileProgram, PlainMakefileOfAnyNameOpensAsAnImportedProject)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    struct Row {
        const char *file;
        const char *project; // the project's name: the window's title
    } rows[] = {{"Makefile", "Makefile"}, {"makefile", "makefile"}, {"GNUmakefile", "GNUmakefile"}, {"build.mk", "build"}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.file);
        Scratch project(cprojDir);
        fs::rename(project.dir / "app.mak", project.dir / row.file);
        std::vector<std::string> before = snapshot(project.dir);
        Session session;
        Program prog = session.start({"-editor_server", std::to_string(editor.port), (project.dir / row.file).string()},
                                     {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_DIALOGS=1"});
        ASSERT_TRUE(readUntil(prog, "end of tree\n", 40000)) << prog.text << ended(prog);
        EXPECT_NE(prog.text.find("project window: " + (project.dir / row.file).string()), std::string::npos)
            << prog.text;
        EXPECT_EQ(prog.text.find("dialog: "), std::string::npos) << prog.text;
        std::string tree = printedTree(prog.text);
        for (const char *name : {"app\n", "libutil.a\n", "src/main.o\n", "src/main.c\n", "lib/list.c\n", "clean\n"})
            EXPECT_NE(tree.find(name), std::string::npos) << name << " missing from\n" << tree;
        Window win = findWindow(d.dpy, std::string("Tarvel [") + row.project + "]", 15000);
        ASSERT_NE(win, None) << prog.text;
        XRaiseWindow(d.dpy, win);
        XSync(d.dpy, False);
        usleep(300 * 1000);
        EXPECT_NE(TvtScreenshot(d.dpy, win, (std::string("program_plain_") + row.file).c_str()), "");
        // Opening wrote nothing beside the makefile.
        std::vector<std::string> after = snapshot(project.dir);
        EXPECT_EQ(after, before) << "before: " << names(before) << "\nafter: " << names(after);
        stopAnswering(d.dpy, prog);
    }
}

TEST(OpenMakefileProgram, AMakefileThatCannotOpenSaysWhyInADialog)
{
    Display1 d;
    ASSERT_NE(d.dpy, nullptr);
    Server editor;
    ASSERT_TRUE(editor.start(0)) << editor.problem;
    Scratch project(cprojDir);
    std::ofstream(project.dir / "loop.mk") << "A = $(B)\nB = $(A)\nall:\n\t@echo $(A)\n";
    struct Row {
        std::string path;
        std::string shown; // the start of the dialog's text
        std::string why;   // in the rest of it
    } rows[] = {
        {(project.dir / "loop.mk").string(), "Can't load project `" + (project.dir / "loop.mk").string() + "':",
         "loop"},
        {(project.dir / "src").string(), "Can't load project `" + (project.dir / "src").string() + "':",
         "Is a directory"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.path);
        Session session;
        Program prog = session.start({"-editor_server", std::to_string(editor.port), row.path},
                                     {"TARVEL_PRINT_TREE=1", "TARVEL_PRINT_DIALOGS=1"});
        ASSERT_TRUE(readUntil(prog, "dialog: Error: ", 40000)) << prog.text << ended(prog);
        ASSERT_TRUE(readUntil(prog, "\n", 2000));
        size_t at = prog.text.find("dialog: Error: ") + 15;
        std::string line = prog.text.substr(at, prog.text.find('\n', at) - at);
        EXPECT_EQ(line.rfind(row.shown, 0), 0u) << line;
        EXPECT_NE(line.find(row.why, row.shown.size()), std::string::npos) << line;
        Window dialog = findWindow(d.dpy, "Error", 15000);
        ASSERT_NE(dialog, None) << prog.text;
        EXPECT_NE(TvtScreenshot(d.dpy, dialog, "program_plain_open_error"), "");
        // OK takes it down; no project window came up.
        TvtMotion(d.dpy, dialog, 20, 20);
        TvtKey(d.dpy, "Return");
        usleep(500 * 1000);
        readUntil(prog, "project window: ", 1000);
        EXPECT_EQ(prog.text.find("project window: "), std::string::npos) << prog.text;
        stop(prog);
    }
}
