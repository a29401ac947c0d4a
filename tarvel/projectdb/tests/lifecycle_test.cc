// Project lifecycle: open, create, populate into the recording tree, the
// interrupt procedure, update, tool macros, and the round trip of every
// fixture through the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor_fake.h"
#include "model_dump.h"
#include "pdb_test_support.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"

namespace {

// Opening a project enters its directory; the scratch directories go away
// afterwards, so every test leaves from the test binary directory.
struct Opened {
    PdbProject *p;
    explicit Opened(PdbProject *project) : p(project) {}
    ~Opened()
    {
        PdbFreeProject(p);
        if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
            perror("chdir");
    }
};

// Lines only one of the two sorted lists holds, marked - and +.
std::string difference(const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    std::vector<std::string> onlyA, onlyB;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(onlyA));
    std::set_difference(b.begin(), b.end(), a.begin(), a.end(), std::back_inserter(onlyB));
    std::string out;
    for (auto &l : onlyA)
        out += "- " + l + "\n";
    for (auto &l : onlyB)
        out += "+ " + l + "\n";
    return out;
}

// Answers 1 from the n-th poll on.
struct StopAfter {
    int left;
    static int proc(void *self)
    {
        auto *s = static_cast<StopAfter *>(self);
        return --s->left < 0 ? 1 : 0;
    }
};

std::string dump(PdbProject *p)
{
    std::string out;
    PdbDumpModel(p, &out);
    return out;
}

const char *plainMakefile = "CC = gcc\n"
                            "OBJS = main.o util.o\n"
                            "app: $(OBJS)\n"
                            "\t$(CC) -o app $(OBJS)\n"
                            "main.o: main.c\n"
                            "\t$(CC) -c main.c\n"
                            "# DO NOT DELETE\n"
                            "main.o: stale.h\n";

} // namespace

TEST(PdbLifecycle, OpenPlainMakefileWithDefinitionsAndPopulate)
{
    ScratchDir dir("life");
    dir.write("app.mak", plainMakefile);
    dir.write("main.c", "int main(void) { return 0; }\n");
    char text[] = "CC=cc\nCFLAGS";
    char *defs[] = {text, nullptr};
    Opened o(PdbOpenProject((dir / "app.mak").c_str(), nullptr, defs, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    PdbProject *p = o.p;
    EXPECT_EQ(p->self, p);
    EXPECT_EQ(PdbNeedsNormalize(p), 1);
    EXPECT_EQ(take(PdbGetMacroValue(p, "CC", 0)), "cc");
    ASSERT_NE(PdbFindMacro(p, "CFLAGS"), nullptr);
    EXPECT_EQ(take(PdbGetMacroValue(p, "CFLAGS", 0)), "");
    EXPECT_EQ(PdbFindTargets(p, "stale.h", nullptr), nullptr); // dependency lines of a plain makefile are ignored
    EXPECT_STREQ(p->workingDir, (dir.path() + "/").c_str());

    EditorFake fake;
    ScriptedQuestions q({0});
    PdbSetQuestionProc(p, ScriptedQuestions::proc, &q);
    ASSERT_EQ(PdbPopulate(p, [](ProjectWindow *w, int id, int *path) {
        static_cast<EditorFake *>((void *)w)->calls.push_back(
            {"insert", path ? std::vector<int>(path + 1, path + 1 + path[0]) : std::vector<int>{}, {id}, ""});
    }, (ProjectWindow *)&fake), 0);
    EXPECT_EQ(PdbNeedsNormalize(p), 0);
    ASSERT_GE(fake.calls.size(), 3u);
    EXPECT_EQ(fake.calls.front().values[0], p->rootFolder);
    EXPECT_TRUE(fake.calls.front().path.empty());
    EXPECT_EQ(fake.calls.end(), std::find_if(fake.calls.begin(), fake.calls.end(), [](const EditorCall &c) {
                  return c.what == "insert" && c.values[0] == 0 && !c.path.empty();
              }));
    EXPECT_NE(fake.calls.end(), std::find_if(fake.calls.begin(), fake.calls.end(), [](const EditorCall &c) {
                  return c.what == "insert" && c.values[0] == 0;
              }));
    bool appBelowRoot = false;
    for (auto &c : fake.calls)
        if (c.values[0] > 0 && PdbIdKind(c.values[0]) == PDB_KIND_TARGET &&
            take(PdbGetObjectName(p, c.values[0])) == "app")
            appBelowRoot = c.path == std::vector<int>{0};
    EXPECT_TRUE(appBelowRoot);
    // Nothing is written before a save.
    EXPECT_EQ(readFile(dir / "app.mak"), plainMakefile);
    EXPECT_FALSE(fileExists(dir / "app.mak.orig"));
    EXPECT_FALSE(fileExists(dir / "app.wrk"));
    EXPECT_TRUE(q.asked.empty());
    // Saved, the plain makefile is rewritten with annotations; its original kept.
    ASSERT_EQ(PdbSave(p), 0);
    EXPECT_EQ(readFile(dir / "app.mak.orig"), plainMakefile);
    std::string stable = readFile(dir / "app.mak");
    EXPECT_NE(stable.find("# %FirstUniqueId:"), std::string::npos);
    EXPECT_NE(stable.find("# %UniqueId:"), std::string::npos);
    ASSERT_FALSE(q.asked.empty());
    EXPECT_TRUE(fileExists(dir / "app.wrk"));
    EXPECT_EQ(makeDryRun(dir.path(), "app.mak"), 0);
    EXPECT_EQ(makeDryRun(dir.path(), "app.wrk"), 0);
}

TEST(PdbLifecycle, OpenFailures)
{
    ScratchDir dir("life");
    EXPECT_EQ(PdbOpenProject((dir / "none.mak").c_str(), nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(pdbError, ENOENT);
    dir.write("loop.mak", "A = $(B)\nB = $(A)\nall:\n\techo\n");
    EXPECT_EQ(PdbOpenProject((dir / "loop.mak").c_str(), nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(pdbError, 516);
    PdbClearErrorDetail();
}

// Populating a plain makefile walks every target's prerequisites for
// loops: a loop through any number of rules is refused with its chain,
// while shared prerequisites and files without rules are none.
TEST(PdbLifecycle, PopulateRefusesTargetLoops)
{
    struct Case {
        const char *makefile;
        const char *chain; // nullptr: populates
    } cases[] = {
        {"a: b\n\t@:\nb: c\n\t@:\nc: a\n\t@:\n", "c->a->b->c"}, // found once the last rule of the loop is resolved
        {"all: x y\n\t@:\nx: z\n\t@:\ny: z\n\t@:\nz: w.c\n\t@:\n", nullptr},
        {"all: p q\n\t@:\np: leaf.c\n\t@:\nq: leaf.c p\n\t@:\n", nullptr},
        {"top: mid\n\t@:\nmid: f.c bottom\n\t@:\nbottom: g.c top\n\t@:\n", "bottom->top->mid->bottom"},
        // An object whose prerequisites name, through macros, the archive
        // built from it: make drops the link with a warning.
        {"A = lib.a\nDEPS = x.h $(A)\nx.o: x.c $(DEPS)\n\t@:\n$(A): x.o\n\t@:\n", "lib.a->x.o->lib.a"},
    };
    for (const Case &c : cases) {
        ScratchDir dir("life");
        dir.write("l.mak", c.makefile);
        Opened o(PdbOpenProject((dir / "l.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(o.p, nullptr) << c.makefile;
        PdbClearErrorDetail();
        int result = PdbPopulate(o.p, nullptr, nullptr);
        if (!c.chain) {
            EXPECT_EQ(result, 0) << c.makefile;
            continue;
        }
        EXPECT_EQ(result, 517) << c.makefile;
        EXPECT_EQ(take(PdbErrorText(517)), std::string("There is a loop in targets\n") + c.chain) << c.makefile;
        PdbClearErrorDetail();
    }
}

// The question whether the project may run its $(shell ...) commands is
// put while the makefile is read, to the procedure given to the open.
TEST(PdbLifecycle, ShellQuestionIsAskedWhileOpening)
{
    ScratchDir dir("life");
    dir.write("sh.mak", "V := $(shell echo ran)\nall: ;@:\n");
    for (int answer : {PDB_ANSWER_YES, PDB_ANSWER_NO}) {
        ScriptedQuestions q({answer});
        Opened o(PdbOpenProjectAsking((dir / "sh.mak").c_str(), nullptr, nullptr, nullptr, nullptr,
                                      ScriptedQuestions::proc, &q));
        ASSERT_NE(o.p, nullptr);
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_NE(q.asked[0].find("echo ran"), std::string::npos) << q.asked[0];
        PdbMacro *v = PdbFindMacro(o.p, "V");
        ASSERT_NE(v, nullptr);
        EXPECT_STREQ(v->value, answer == PDB_ANSWER_YES ? "ran" : "$(shell echo ran)");
    }
}

// Make's own variables named in rules stay make's after populating: no
// empty macro of that name hides them.
TEST(PdbLifecycle, MakesOwnVariablesAreNotMadeMacros)
{
    ScratchDir dir("life");
    dir.write("own.mak", "all: $(MAKEFILE_LIST) $(CURDIR)/x\n\t$(MAKE) -C sub MAKE_VERSION=$(MAKE_VERSION)\n");
    Opened o(PdbOpenProject((dir / "own.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr);
    ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
    for (const char *name : {"MAKEFILE_LIST", "CURDIR", "MAKE_VERSION"})
        EXPECT_EQ(PdbFindMacro(o.p, name), nullptr) << name;
    EXPECT_EQ(take(PdbExpand(o.p, "$(MAKEFILE_LIST) $(MAKE_VERSION)")), "own.mak 4.3");
}

TEST(PdbLifecycle, InterruptStopsOpenAndPopulateWith519)
{
    ScratchDir dir("life");
    std::string big;
    for (int i = 0; i < 50; i++)
        big += "t" + std::to_string(i) + ": d" + std::to_string(i) + "\n\ttouch $@\n";
    dir.write("big.mak", big);
    StopAfter early{3};
    EXPECT_EQ(PdbOpenProject((dir / "big.mak").c_str(), nullptr, nullptr, StopAfter::proc, &early), nullptr);
    EXPECT_EQ(pdbError, 519);

    Opened o(PdbOpenProject((dir / "big.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr);
    EditorFake fake;
    fake.attach(o.p);
    StopAfter later{80};
    PdbSetInterruptProc(o.p, StopAfter::proc, &later);
    int calls = 0;
    EXPECT_EQ(PdbPopulate(o.p, [](ProjectWindow *w, int, int *) { ++*reinterpret_cast<int *>(w); },
                          reinterpret_cast<ProjectWindow *>(&calls)),
              519);
    EXPECT_EQ(pdbError, 519);
}

TEST(PdbLifecycle, WrittenWorkingDirectoryOfProjectDirWinsOverTheArgument)
{
    ScratchDir dir("life");
    dir.write("w.mak", "#\n#\tFile is generated automatically! Don't edit it!\n#\n"
                       "# %FirstUniqueId:\t0x400001\n"
                       "PROJECT_DIR = .\n\nIDE_WORKING_DIR = $(PROJECT_DIR)\n\nall :\n\n");
    Opened o(PdbOpenProject((dir / "w.mak").c_str(), (dir / "elsewhere").c_str(), nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    EXPECT_STREQ(o.p->workingDir, o.p->projectDir);
    EXPECT_EQ(PdbUsesWorkingDir(o.p), 0);
}

namespace {

// Answers the question about a working directory outside the project with
// ANSWER and records it; any other question with yes.
struct OutsideAnswer {
    int answer;
    std::vector<std::string> asked;
    static int proc(const char *question, unsigned, void *self)
    {
        auto *a = static_cast<OutsideAnswer *>(self);
        if (!strstr(question, "lies outside its project"))
            return PDB_ANSWER_YES;
        a->asked.push_back(question);
        return a->answer;
    }
};

} // namespace

// A working directory outside the project, named by a plain makefile's
// macro, by the annotation or through a link inside the project, is
// asked about once with the folder links resolved; no keeps every file
// the project writes inside its directory, yes writes the working
// makefile there.
TEST(PdbLifecycle, WorkingDirectoryOutsideTheProjectOnlyWhenAgreed)
{
    ScratchDir top("outside");
    top.mkdir("proj");
    top.mkdir("elsewhere");
    const std::string proj = top / "proj", outside = top / "elsewhere";
    ASSERT_EQ(symlink(outside.c_str(), (proj + "/work").c_str()), 0);
    const std::string head = "#\n#\tFile is generated automatically! Don't edit it!\n#\n"
                             "# %FirstUniqueId:\t0x400001\n# %UseWorkingDir:\t";
    const struct {
        const char *name;
        std::string makefile;
    } cases[] = {
        {"plain macro", "IDE_WORKING_DIR = " + outside + "\napp: main.c\n\tcc -o app main.c\n"},
        {"annotation", head + outside + "\n#\nPROJECT_DIR = .\n\nIDE_WORKING_DIR = " + outside +
                           "\n\napp :\tmain.c\n\tcc -o app main.c\n\n"},
        {"link inside", head + proj + "/work\n#\nPROJECT_DIR = .\n\nIDE_WORKING_DIR = " + proj +
                            "/work\n\napp :\tmain.c\n\tcc -o app main.c\n\n"},
    };
    for (const auto &c : cases) {
        for (int answer : {PDB_ANSWER_NO, PDB_ANSWER_YES}) {
            SCOPED_TRACE(std::string(c.name) + (answer == PDB_ANSWER_NO ? " / no" : " / yes"));
            top.write("proj/w.mak", c.makefile);
            top.write("proj/main.c", "int main(void) { return 0; }\n");
            std::vector<std::string> before = listDir(outside);
            OutsideAnswer q{answer, {}};
            {
                Opened o(PdbOpenProjectAsking((proj + "/w.mak").c_str(), nullptr, nullptr, nullptr, nullptr,
                                              OutsideAnswer::proc, &q));
                ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
                ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
                PdbSave(o.p);
                std::string asked = q.asked.empty() ? "" : q.asked[0];
                EXPECT_EQ(q.asked.size(), 1u) << asked;
                EXPECT_NE(asked.find("^b" + outside + "/^b"), std::string::npos) << asked;
                if (answer == PDB_ANSWER_NO) {
                    EXPECT_STREQ(o.p->workingDir, o.p->projectDir);
                    EXPECT_EQ(listDir(outside), before);
                    EXPECT_TRUE(fileExists(proj + "/w.wrk"));
                } else {
                    EXPECT_TRUE(fileExists(outside + "/w.wrk"));
                }
            }
            unlink((outside + "/w.wrk").c_str());
            unlink((proj + "/w.wrk").c_str());
        }
    }
}

TEST(PdbLifecycle, UpdateRefreshesWorkingCopiesAndTheWorkingMakefile)
{
    ScratchDir dir("life");
    dir.mkdir("work");
    dir.write("main.c", "stable");
    dir.write("work/main.c", "being edited");
    dir.write("util.c", "stable");
    // A working copy that cannot be opened (a link whose file is gone).
    ASSERT_EQ(symlink("elsewhere/util.c", (dir / "work/util.c").c_str()), 0);
    dir.write("work/other", "stale build result");
    dir.write("w.mak", "#\n#\tFile is generated automatically! Don't edit it!\n#\n"
                       "# %FirstUniqueId:\t0x400001\n# %UseWorkingDir:\t" + dir.path() + "/work\n#\n"
                       "PROJECT_DIR = .\n\nIDE_WORKING_DIR = $(PROJECT_DIR)\n\n"
                       "app :\tmain.c\n\tcc -o app main.c\n\nother :\tutil.c\n\tcc -o other util.c\n\n"
                       "# %TargetInfo main.c\tSourceOrHeader\n# %TargetInfo util.c\tSourceOrHeader\n");
    Opened o(PdbOpenProject((dir / "w.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    EXPECT_EQ(PdbUsesWorkingDir(o.p), 1);
    ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
    PdbCreateTargets(o.p, "extra", "util.c", "\ttouch extra", PDB_RULE_SINGLE);
    ASSERT_EQ(PdbUpdate(o.p), 0);
    EXPECT_TRUE(PdbFindRuleTarget(o.p, "app")->flags & PDB_TARGET_WORKING);
    EXPECT_FALSE(PdbFindRuleTarget(o.p, "other")->flags & PDB_TARGET_WORKING);
    EXPECT_FALSE(fileExists(dir / "work/other"));
    EXPECT_TRUE(fileExists(dir / "work/main.c"));
    EXPECT_TRUE(fileExists(dir / "work/util.c")); // not usable, yet the user's
    std::string wrk = readFile(dir / "work/w.wrk");
    EXPECT_NE(wrk.find(dir / "work/app :\t" + dir / "work/main.c"), std::string::npos) << wrk;
    EXPECT_NE(wrk.find(dir / "extra :\t" + dir / "util.c"), std::string::npos) << wrk;
}

TEST(PdbLifecycle, NewProjectAndToolMacros)
{
    std::string home = getenv("HOME") ? getenv("HOME") : "";
    Opened n(PdbNewProject("some/where/new.mak", nullptr));
    ASSERT_NE(n.p, nullptr);
    EXPECT_EQ(std::string(n.p->makefilePath), home + "/some/where/new.mak");
    EXPECT_NE(PdbGetTarget(n.p, n.p->implicitDependencies), nullptr);
    EXPECT_EQ(n.p->nextUniqueId, 0x400001);
    ASSERT_NE(PdbFindMacro(n.p, "IDE_BLIND_LIBS"), nullptr);
    EXPECT_STREQ(PdbFindMacro(n.p, "IDE_BLIND_LIBS")->value, "-L./ -L$(PROJECT_DIR)");

    PdbSetMacro(n.p, "CFLAGS", "-g");
    EXPECT_EQ(PdbToolMacroContains(n.p, "CFLAGS", "-I"), 521);
    for (int i = 0; i < 2; i++)
        EXPECT_GE(PdbSetToolIncludeMacro(n.p, "CFLAGS", "-I", nullptr), 0);
    PdbMacro *hidden = PdbFindMacro(n.p, "IDE_BLIND_CFLAGS");
    ASSERT_NE(hidden, nullptr);
    EXPECT_STREQ(hidden->value, "-I./ -Iinclude -I$(PROJECT_DIR)/ -I$(PROJECT_DIR)/include");
    EXPECT_STREQ(PdbFindMacro(n.p, "CFLAGS")->value, "$(IDE_BLIND_CFLAGS) -g");
    EXPECT_EQ(PdbToolMacroContains(n.p, "CFLAGS", "-Iinclude"), 0);
    PdbDropToolMacro(n.p, "CFLAGS");
    EXPECT_EQ(PdbFindMacro(n.p, "IDE_BLIND_CFLAGS"), nullptr);
}

// The model a dump shows, as a sorted list of lines: slot order (and so the
// object ids a dump names) follows the order the writer puts definitions
// in, a continued line and a blank are the same make text, a cleared vpath
// entry holds nothing, and the unique-id counter may have moved on past
// ids handed to objects the makefile does not name.
std::vector<std::string> modelLines(PdbProject *p)
{
    std::string text = dump(p);
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        // Continuations, tabs and runs of blanks inside a value are one blank.
        auto replaceAll = [&line](const std::string &from, const std::string &to) {
            for (size_t at = 0; (at = line.find(from, at)) != std::string::npos;)
                line.replace(at, from.size(), to);
        };
        replaceAll("\\\\\\n", " ");
        replaceAll("\\t", " ");
        for (size_t at; (at = line.find("  ")) != std::string::npos;)
            line.erase(at, 1);
        replaceAll("=\" ", "=\"");
        replaceAll(" \"", "\"");
        for (const char *token : {" source=0x", " parent=0x", " next-unique=0x"})
            if (size_t at = line.find(token); at != std::string::npos)
                line.erase(at, line.find(' ', at + 1) - at);
        if (line != "vpath pattern=\"\" dirs=\"\"")
            lines.push_back(line);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// Every fixture opened and populated, written, and opened and populated
// again gives the same model; a second write gives the same bytes; make
// accepts every written file.
TEST(PdbLifecycle, FixturesRoundTripThroughTheWriters)
{
    std::string fixtures = std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures";
    std::vector<std::string> names; // relative to the fixtures directory
    for (std::string sub : {"", "gnu/", "phony/"})
        if (DIR *d = opendir((fixtures + "/" + sub).c_str())) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 4 && (n.compare(n.size() - 4, 4, ".mak") == 0 || n.compare(n.size() - 3, 3, ".mk") == 0))
                    names.push_back(sub + n);
            }
            closedir(d);
        }
    ASSERT_FALSE(names.empty());
    for (auto &name : names) {
        SCOPED_TRACE(name);
        ScratchDir dir("trip");
        std::string cmd = "cp -R '" + fixtures + "'/. '" + dir.path() + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
        std::string base = name.substr(0, name.rfind('.'));
        std::string path = dir / base + ".mak"; // the stable makefile the writer keeps
        Opened first(PdbOpenProject((dir / name).c_str(), nullptr, nullptr, nullptr, nullptr));
        if (name == "gnu/git-subtree-t.mk") { // "TAR ?= $(TAR)": a plain makefile with a macro loop
            EXPECT_EQ(first.p, nullptr);
            EXPECT_EQ(pdbError, 516);
            PdbClearErrorDetail();
            continue;
        }
        ASSERT_NE(first.p, nullptr) << take(PdbErrorText(pdbError));
        ASSERT_EQ(PdbPopulate(first.p, nullptr, nullptr), 0);
        ASSERT_EQ(PdbSave(first.p), 0) << take(PdbErrorText(pdbError));
        std::vector<std::string> model = modelLines(first.p);
        std::string written = readFile(path);
        ASSERT_EQ(PdbSave(first.p), 0);
        EXPECT_EQ(readFile(path), written);
        ASSERT_EQ(PdbExportMakefile(first.p, (dir / "exported.mk").c_str()), 0);

        Opened second(PdbOpenProject(path.c_str(), nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(second.p, nullptr) << take(PdbErrorText(pdbError));
        ASSERT_EQ(PdbPopulate(second.p, nullptr, nullptr), 0);
        EXPECT_EQ(difference(model, modelLines(second.p)), "");
        // Read, write, read, write: the second load adds nothing, nor
        // does a third.
        ASSERT_EQ(PdbSave(second.p), 0);
        EXPECT_EQ(readFile(path), written);
        {
            Opened third(PdbOpenProject(path.c_str(), nullptr, nullptr, nullptr, nullptr));
            ASSERT_NE(third.p, nullptr) << take(PdbErrorText(pdbError));
            ASSERT_EQ(PdbPopulate(third.p, nullptr, nullptr), 0);
            ASSERT_EQ(PdbSave(third.p), 0);
            EXPECT_EQ(readFile(path), written);
        }
        // No path of this machine is written but that of the makefile the
        // project was made from.
        for (const std::string &file : {path, dir / "exported.mk"}) {
            std::string text = readFile(file);
            for (size_t at = text.find(dir.path()); at != std::string::npos; at = text.find(dir.path(), at + 1)) {
                size_t start = text.rfind('\n', at);
                std::string line = text.substr(start == std::string::npos ? 0 : start + 1,
                                               text.find('\n', at) - (start == std::string::npos ? 0 : start + 1));
                EXPECT_EQ(line.rfind("# %IdeImportedFrom:", 0), 0u) << file << ": " << line;
            }
        }
        // Make reads the makefiles from the project's directory; the files
        // they include stay as they were.
        std::string sub = name.substr(0, name.rfind('/') + 1), stem = base.substr(sub.size());
        if (DIR *d = opendir((fixtures + "/" + sub).c_str())) {
            while (dirent *e = readdir(d)) {
                std::string n = e->d_name;
                if (n.size() > 4 && n.compare(n.size() - 4, 4, ".inc") == 0) {
                    EXPECT_EQ(readFile(dir / sub + n), readFile(fixtures + "/" + sub + n)) << n;
                }
            }
            closedir(d);
        }
        if (name == "phony/phony.mak") {
            std::string goals = " -n clean lint tidy help 2>&1";
            EXPECT_EQ(commandOutput("cd '" + dir / sub + "' && make -f phony.mak" + goals),
                      commandOutput("cd '" + fixtures + "/phony' && make -f phony.mak" + goals));
        }
        ASSERT_EQ(rename((dir / "exported.mk").c_str(), (dir / sub + "exported.mk").c_str()), 0);
        for (std::string mk : {stem + ".mak", stem + ".wrk", std::string("exported.mk")})
            EXPECT_EQ(makeDryRun(dir / sub, mk), 0) << mk;
    }
}

// Reading back what was saved hands out no new unique ids: the counter,
// and so the stable makefile, stay the same from one load to the next.
TEST(PdbLifecycle, ReloadKeepsTheUniqueIdCounter)
{
    std::string fixtures = std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures";
    for (std::string name : {"annotated.mak", "plain.mak", "layout.mak"}) {
        SCOPED_TRACE(name);
        ScratchDir dir("uidload");
        ASSERT_EQ(system(("cp -R '" + fixtures + "'/. '" + dir.path() + "'").c_str()), 0);
        std::string path = dir / name;
        std::vector<std::string> saved;
        std::vector<int> counters;
        for (int round = 0; round < 3; round++) {
            Opened o(PdbOpenProject(path.c_str(), nullptr, nullptr, nullptr, nullptr));
            ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
            counters.push_back(o.p->nextUniqueId); // as read from "# %FirstUniqueId:"
            ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
            ASSERT_EQ(PdbSave(o.p), 0) << take(PdbErrorText(pdbError));
            saved.push_back(readFile(path));
            // Nothing the files name lies at or above the written counter.
            for (int i = 0; i < o.p->uniqueIds.count; i++) {
                if (round == 0 || PdbIdKind(o.p->uniqueIds.pairs[i].objectId) == PDB_KIND_FILE)
                    continue;
                char word[32];
                snprintf(word, sizeof word, "%#x", o.p->uniqueIds.pairs[i].uniqueId);
                if (saved.back().find(word) != std::string::npos) {
                    EXPECT_LT(o.p->uniqueIds.pairs[i].uniqueId, counters.back()) << word;
                }
            }
        }
        // The first save turns the hand-written fixture into the written
        // form; from then on a load and save changes nothing.
        EXPECT_EQ(counters[2], counters[1]);
        EXPECT_EQ(saved[2], saved[1]);
    }
}

// A counter written below the unique ids the makefile names does not hand
// those ids out again.
TEST(PdbLifecycle, CounterBelowReadUniqueIdsIsRaised)
{
    ScratchDir dir("uidlow");
    dir.write("low.mak", "#\n# %FirstUniqueId:\t0x400002\n"
                         "# %UniqueId:\t0x400005\napp :\n\techo app\n");
    Opened o(PdbOpenProject((dir / "low.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    int fresh = PdbGetUniqueId(o.p, PdbSetMacro(o.p, "NEW", "1"));
    EXPECT_EQ(fresh, 0x400006);
    EXPECT_EQ(take(PdbGetObjectName(o.p, PdbObjectOfUniqueId(o.p, 0x400005))), "app");
}

namespace {

// Flavor and raw value of each named variable as make reads the makefile,
// blanks squeezed; make is asked to build nothing.
std::string makeVariables(const std::string &dir, const std::string &makefile, const std::string &names)
{
    std::string probe = dir + "/.probe.mk";
    FILE *f = fopen(probe.c_str(), "w");
    if (!f)
        return "(no probe)";
    fprintf(f, "$(foreach v,%s,$(info $(v) $(flavor $(v)) [$(strip $(value $(v)))]))\npdb-probe: ;@:\n.probe.mk: ;\n",
            names.c_str());
    fclose(f);
    std::string out = commandOutput("cd '" + dir + "' && make -s -n -f '" + makefile +
                                    "' -f .probe.mk pdb-probe 2>&1");
    unlink(probe.c_str());
    return out;
}

} // namespace

// A plain makefile opened, populated (which rewrites it with annotations)
// and saved reads in make as the original did: the same variables with the
// same flavor and value, nothing run that the original would not run, and
// a second load and save changes nothing.
TEST(PdbLifecycle, RewrittenPlainMakefileReadsAsTheOriginal)
{
    struct {
        const char *text;
        const char *variables; // compared between the original and the rewrite
        const char *written;   // a line the rewrite must hold
        const char *part = nullptr;    // part.inc, when given
        const char *notWritten = "\x01"; // a text the rewrite must not hold
        const char *notice = "";       // a text of the notice given before the rewrite
    } cases[] = {
        // "$$" is make's escape in every kind of value.
        {"A := $$(shell touch ran)\nS := a$$$$b\nR = $$(shell touch ran)\nall: ;@:\n", "A S R",
         "A := $$(shell touch ran)\n"},
        {"S := x\nS += $$(shell touch ran)\nall: ;@:\n", "S", "S := x\n\nS += $$(shell touch ran)\n"},
        // A $(shell) that was not run keeps its text.
        {"LIBS := $(shell echo -lfoo) -lm\nall: ;@:\n", "LIBS", "LIBS := $(shell echo -lfoo) -lm\n"},
        {"LIBS := -lm\nLIBS += $(shell echo -lfoo)\nall: ;@:\n", "LIBS", "LIBS := -lm\n\nLIBS += $(shell echo -lfoo)\n"},
        // Blanks made by expansion are kept (the lines stay as written).
        {"E :=\nS := $(E) $(E)\nT := $(S)x$(S)\nall: ;@:\n", "S T", "S := $(E) $(E)\n"},
        // Include lines stay where they stood; what they bring is left to them.
        {"include part.inc\nall: $(OBJS)\n\t@:\n-include $(DEPS) none.d\n", "OBJS CFLAGS DEPS",
         "include part.inc\n", "OBJS = a.o b.o\nCFLAGS = -O2\nDEPS = a.d\na.o b.o: ;@:\n", "OBJS = a.o"},
        {"all: ;@:\n-include $(DEPS) none.d\n", "DEPS", "-include $(DEPS) none.d\n\n# %ObjectFilesLinking"},
        // A catch-all rule never remakes the makefiles written; they are
        // declared phony by name, with no path of this machine.
        {"all: ;@:\n%: Makefile\n\t@touch ran\n.PHONY: Makefile app.mak\n", "", ".PHONY: Makefile app.mak\n"},
        {"all: ;@:\n%: Makefile\n\t@touch ran\n", "", "\n.PHONY :\tapp.mak\n"},
        // A relative path outside the project is written as given.
        {"all: ../lib/libx.a\n\t@:\n../lib/libx.a: ;@:\n", "", "all :\t../lib/libx.a\n\t@:\n\n../lib/libx.a: ;@:\n"},
        // A conditional stays a conditional.
        {"ifdef NOT_SET_ANYWHERE\nA = 1\nelse\nA = 2\nendif\nall: ;@:\n", "A",
         "ifdef NOT_SET_ANYWHERE\nA = 1\nelse\nA = 2\nendif\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir("rewrite");
        dir.write("app.mak", c.text);
        if (c.part)
            dir.write("part.inc", c.part);
        std::string original = makeVariables(dir.path(), "app.mak", c.variables);
        ASSERT_FALSE(fileExists(dir / "ran"));
        ScriptedQuestions no({PDB_ANSWER_NO});
        {
            Opened o(PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
            ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
            PdbSetQuestionProc(o.p, ScriptedQuestions::proc, &no);
            ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
            ASSERT_EQ(PdbSave(o.p), 0);
        }
        std::string written = readFile(dir / "app.mak");
        EXPECT_NE(written.find(c.written), std::string::npos) << written;
        EXPECT_EQ(written.find(c.notWritten), std::string::npos) << written;
        if (*c.notice) {
            ASSERT_FALSE(no.asked.empty());
            EXPECT_NE(no.asked[0].find(c.notice), std::string::npos) << no.asked[0];
        }
        EXPECT_EQ(makeVariables(dir.path(), "app.mak", c.variables), original);
        EXPECT_EQ(makeDryRun(dir.path(), "app.mak"), 0);
        EXPECT_EQ(makeDryRun(dir.path(), "app.wrk"), 0);
        EXPECT_FALSE(fileExists(dir / "ran"));
        for (auto &q : no.asked)
            EXPECT_EQ(q.find("$(shell"), std::string::npos) << q;
        {
            Opened o(PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
            ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
            PdbSetQuestionProc(o.p, ScriptedQuestions::proc, &no);
            ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
            ASSERT_EQ(PdbSave(o.p), 0);
        }
        EXPECT_EQ(readFile(dir / "app.mak"), written);
        EXPECT_FALSE(fileExists(dir / "ran"));
    }
}

// Make (not the populate) makes the directories of working copies, and
// only inside the project and working directories: a target elsewhere
// creates nothing.
TEST(PdbLifecycle, MakeCreatesDirectoriesOnlyInsideTheProject)
{
    ScratchDir dir("inside");
    dir.mkdir("proj");
    std::string abs = dir / "abs/deep";
    dir.write("proj/app.mak", "all: ../elsewhere/deep/x.o " + abs + "/y.o sub/z.o\n\t@:\n"
                              "../elsewhere/deep/x.o " + abs + "/y.o sub/z.o: ;@:\n");
    Opened o(PdbOpenProject((dir / "proj/app.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
    EXPECT_FALSE(fileExists(dir / "proj/sub"));
    ASSERT_EQ(PdbUpdateForMake(o.p), 0);
    EXPECT_TRUE(fileExists(dir / "proj/sub"));
    EXPECT_TRUE(fileExists(dir / "proj/app.wrk"));
    int app = PdbFindRuleTarget(o.p, "all")->id;
    ASSERT_EQ(PdbSetTargetDirs(o.p, app, "../src-out", nullptr, "obj"), 0);
    EXPECT_FALSE(fileExists(dir / "elsewhere"));
    EXPECT_FALSE(fileExists(dir / "abs"));
    EXPECT_FALSE(fileExists(dir / "src-out"));
    EXPECT_TRUE(fileExists(dir / "proj/obj"));
}

// The project's folder renamed from outside: no write of the project (a
// make's working makefile and directories, a save, a rename, a target's
// new directories) makes the old folder again, each says why; moved to
// where the folder went, the project is saved there.
TEST(PdbLifecycle, NothingMakesTheFolderOfTheProjectAgainOnceItWent)
{
    ScratchDir dir("gone");
    dir.mkdir("proj");
    dir.write("proj/app.mak", "all: sub/z.o\n\t@:\nsub/z.o: ;@:\n");
    Opened o(PdbOpenProject((dir / "proj/app.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
    ScriptedQuestions questions{{PDB_ANSWER_YES}};
    PdbSetQuestionProc(o.p, ScriptedQuestions::proc, &questions);
    ASSERT_EQ(rename((dir / "proj").c_str(), (dir / "moved").c_str()), 0);
    std::string why = "The project's folder " + dir / "proj is gone (renamed or removed)\n\nNo such file or directory";
    std::vector<std::pair<const char *, std::function<int()>>> writes = {
        {"make", [&] { return PdbUpdateForMake(o.p); }},
        {"save", [&] { return PdbSave(o.p); }},
        {"stable", [&] { return PdbWriteStable(o.p); }},
        {"rename",
         [&] { return PdbRenameMember(o.p, PdbFindRuleTarget(o.p, "all")->id, 0, "sub/y.o", nullptr, nullptr); }},
    };
    for (auto &[name, write] : writes) {
        SCOPED_TRACE(name);
        EXPECT_EQ(write(), ENOENT);
        EXPECT_EQ(take(PdbErrorText(pdbError)), why);
    }
    EXPECT_NE(PdbFindRuleTarget(o.p, "sub/z.o"), nullptr);
    EXPECT_EQ(PdbSetTargetDirs(o.p, PdbFindRuleTarget(o.p, "all")->id, nullptr, nullptr, "obj"), 0);
    EXPECT_FALSE(fileExists(dir / "proj"));
    EXPECT_EQ(listDir(dir / "moved"), (std::vector<std::string>{"app.mak"}));

    ASSERT_EQ(PdbMoveProject(o.p, (dir / "moved").c_str()), 0);
    ASSERT_EQ(PdbSave(o.p), 0) << take(PdbErrorText(pdbError));
    EXPECT_NE(readFile(dir / "moved/app.mak").find("# %IdeVersion:"), std::string::npos);
    EXPECT_EQ(readFile(dir / "moved/app.mak.orig"), "all: sub/z.o\n\t@:\nsub/z.o: ;@:\n");
    EXPECT_FALSE(fileExists(dir / "proj"));
}

namespace {

// The targets make's database holds for the makefile (no special, pattern
// or "not a target" entries), and "" for the default goal.
std::vector<std::string> makeTargets(const std::string &dir, const std::string &makefile)
{
    std::string db = commandOutput("cd '" + dir + "' && make -pnrR -f '" + makefile +
                                   "' --eval='tarvel-none:;@:' tarvel-none 2>/dev/null");
    std::vector<std::string> targets{""};
    std::string previous;
    size_t at = 0;
    while (at < db.size()) {
        size_t end = db.find('\n', at);
        std::string line = db.substr(at, end - at);
        at = end == std::string::npos ? db.size() : end + 1;
        size_t colon = line.find(':');
        bool target = colon != std::string::npos && colon > 0 && !strchr("#\t .%", line[0]) &&
                      line.find('=') == std::string::npos && line.find('%') == std::string::npos &&
                      previous.compare(0, 14, "# Not a target") != 0;
        std::string name = target ? line.substr(0, colon) : "";
        if (target && name != makefile && name != "tarvel-none" &&
            std::find(targets.begin(), targets.end(), name) == targets.end())
            targets.push_back(name);
        previous = line;
    }
    return targets;
}

// What make -n does for a goal ("" the default), with its status; the
// makefile's name as MK.
std::string makePlan(const std::string &dir, const std::string &makefile, const std::string &goal)
{
    std::string out = commandOutput("cd '" + dir + "' && make -n -f '" + makefile + "' " +
                                    (goal.empty() ? "" : "'" + goal + "'") + " 2>&1; echo \"status $?\"");
    for (size_t at; (at = out.find(makefile)) != std::string::npos;)
        out.replace(at, makefile.size(), "MK");
    return out;
}

// The plans that differ between two makefiles, over every target of the
// first.
std::string planDifferences(const std::string &dir, const std::string &original, const std::string &saved)
{
    std::string out;
    for (auto &goal : makeTargets(dir, original)) {
        std::string a = makePlan(dir, original, goal), b = makePlan(dir, saved, goal);
        if (a != b)
            out += "goal '" + goal + "':\n" + a + "-- but the saved makefile:\n" + b;
    }
    return out;
}

// The configuration's C rules: a source into an object file, objects into
// a program.
void cConversions(PdbProject *p)
{
    int sources[] = {PdbTypeId(p, "c"), PdbTypeId(p, "o")}, targets[] = {PdbTypeId(p, "o"), PdbTypeId(p, "BINARY")};
    char compile[] = "$(CC) -c -o $@ $< $(CFLAGS) $(CPPFLAGS)", link[] = "$(LD) -o $@ $^ $(LDFLAGS)", name[] = ".c.o";
    char *commands[] = {compile, link}, *names[] = {name, nullptr};
    PdbBuildConversionGraph(p, sources, targets, commands, names, 2);
}

struct Saving {
    std::string makefile; // the user's makefile in the scratch directory
    std::string stable;   // the project makefile written beside it
};

// Opens the makefile, populates, makes the edit, saves and frees the
// project.
void openPopulateSave(const std::string &path, bool conversions = true,
                      const std::function<void(PdbProject *)> &edit = nullptr)
{
    Opened o(PdbOpenProject(path.c_str(), nullptr, nullptr, nullptr, nullptr));
    ASSERT_NE(o.p, nullptr) << take(PdbErrorText(pdbError));
    if (conversions)
        cConversions(o.p);
    ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
    if (edit)
        edit(o.p);
    ASSERT_EQ(PdbSave(o.p), 0) << take(PdbErrorText(pdbError));
}

} // namespace

// A saved makefile builds what the user's makefile built: make -n gives the
// same plan for every target, also after a header was touched; what the
// model cannot hold stays as the user wrote it, in its place; and reading
// the saved makefile and saving it again changes no byte.
TEST(PdbLifecycle, SavedMakefileBuildsWhatTheOriginalBuilt)
{
    struct Case {
        const char *name;
        const char *makefile; // the user's file name
        const char *text;
        std::vector<std::pair<const char *, const char *>> files; // made before, older than the built ones
        std::vector<const char *> built;                          // made, newer than the sources
        std::vector<const char *> touched;                        // touched afterwards
        std::vector<const char *> kept;                           // lines the saved makefile holds as written, in order
        const char *variables = "";
    } cases[] = {
        {"pattern rule with an extra prerequisite", "Makefile",
         "CC=gcc\nCFLAGS=-g -Wall\nOBJS = main.o add.o mul.o\n\ncalc: $(OBJS)\n\t$(CC) -o calc $(OBJS)\n\n"
         "main.o: main.c calc.h\n\t$(CC) $(CFLAGS) -c main.c\n\n%.o: %.c calc.h\n\t$(CC) $(CFLAGS) -c $<\n\n"
         "clean:\n\trm -f calc $(OBJS)\n",
         {{"main.c", "int main(void){return 0;}\n"}, {"add.c", "int add;\n"}, {"mul.c", "int mul;\n"}, {"calc.h", ""}},
         {"main.o", "add.o", "mul.o", "calc"},
         {"calc.h"},
         {"%.o: %.c calc.h\n\t$(CC) $(CFLAGS) -c $<\n"}},
        {"two pattern rules of one target pattern", "Makefile",
         "all: x.c\n\n%.c %.h: %.y\n\tbison -d -o $*.c $<\n\n%.c: %.l\n\tflex -o $@ $<\n",
         {{"x.y", ""}},
         {},
         {},
         {"%.c %.h: %.y\n\tbison -d -o $*.c $<\n", "%.c: %.l\n\tflex -o $@ $<\n"}},
        {"conditional on a $(shell) not run", "Makefile",
         "ifeq ($(shell uname),Linux)\nOS = linux\nelse\nOS = other\nendif\nall:\n\techo $(OS)\n",
         {},
         {},
         {},
         {"ifeq ($(shell uname),Linux)\nOS = linux\nelse\nOS = other\nendif\n"},
         "OS"},
        {"$(eval) lines", "app.mak",
         "VARS = A B\n$(foreach v,$(VARS),$(eval $(v) = set))\nall:\n\techo $(A) $(B)\n",
         {},
         {},
         {},
         {"$(foreach v,$(VARS),$(eval $(v) = set))\n"},
         "A B"},
        {"target-specific variables, ?= and export lines", "Makefile",
         "X ?= a\nexport E = 1\nexport\nunexport U\nall: Y = 1\nall:\n\techo $(X) $(Y) $$E\n",
         {},
         {},
         {},
         {"X ?= a\n\nexport E = 1\n\nexport\n\nunexport U\n\n", "all: Y = 1\n"},
         "X E"},
        {"includes keep their place", "app.mak",
         "A = 1\n-include local.inc\nA ?= 3\nsinclude other.inc\nall:\n\techo $(A) $(B)\n",
         {{"local.inc", "B = 2\n"}, {"other.inc", "A = 9\n"}},
         {},
         {},
         {"-include local.inc\n\nA ?= 3\n\nsinclude other.inc\n"},
         "A B"},
        {"suffix rules, comments, define and a recipe in a conditional", "Makefile",
         "# the program\nprog: prog.o\n\t$(CC) -o $@ $^\n.c.o:\n\t$(CC) -DSUFFIX -c $<\n"
         "define SAY\n@echo $(1)\nendef\nsay:\n\t$(call SAY,hi)\nifdef V\n\t@echo verbose\nendif\n",
         {{"prog.c", ""}},
         {},
         {},
         {"# the program\n"},
         "SAY"},
        {"a tab-only recipe and an empty one after ';' mean nothing to do", "Makefile",
         "all: foo.o bar.o\nfoo.o:\n\t\nbar.o: ;\n",
         {{"foo.c", "int foo;\n"}, {"bar.c", "int bar;\n"}},
         {},
         {},
         {}},
        {"a grouped pattern rule defined twice keeps the first", "Makefile",
         "all: x.c\n\n%.c %.h: %.y\n\tyacc -d $<\n\n%.c %.h: %.y\n\tbison -d -o $*.c $<\n",
         {{"x.y", ""}},
         {},
         {},
         {"%.c %.h: %.y\n\tyacc -d $<\n"}},
        {"a macro set in an else branch and used in a rule", "Makefile",
         "ifdef DEBUG\nOBJS = prog.o\nelse\nOBJS = prog.o a.o\nendif\nprog: $(OBJS)\n\t$(CC) -o $@ $^\n",
         {{"prog.c", ""}, {"a.c", ""}},
         {},
         {},
         {},
         "OBJS"},
        {"an included project file with its folder records", "Makefile",
         "include part.mak\nall:\n\techo $(P)\n",
         {{"part.mak", "P = 1\n\n# %UniqueId:\t0x400003\n# %TreeIndex:\t0x1\n# %IncludesFolder\n# %Folder\n"
                       "# \"*** Includes ***\" : \n#\n"}},
         {},
         {},
         {"include part.mak\n"},
         "P"},
        {"a program of one object beside its source", "Makefile",
         "all: p\np: p.o\n",
         {{"p.c", "int main(void){return 0;}\n"}},
         {},
         {},
         {}},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("plan");
        dir.write(c.makefile, c.text);
        std::string touchOld = "cd '" + dir.path() + "' && touch -d @1600000000 " + c.makefile;
        for (auto &[name, text] : c.files) {
            dir.write(name, text);
            touchOld += std::string(" ") + name;
        }
        ASSERT_EQ(system(touchOld.c_str()), 0);
        for (const char *name : c.built) {
            dir.write(name, "");
            ASSERT_EQ(system(("cd '" + dir.path() + "' && touch -d @1700000000 " + name).c_str()), 0);
        }
        std::string base = std::string(c.makefile).substr(0, std::string(c.makefile).rfind('.'));
        std::string stable = base + ".mak";
        std::string original = c.makefile;
        if (original == stable) { // the user's own file is rewritten: compare with a copy
            original = "original.mk";
            dir.write(original, c.text);
        }
        std::string variables = makeVariables(dir.path(), original, c.variables);
        openPopulateSave(dir / c.makefile);
        std::string written = readFile(dir / stable);
        size_t at = 0;
        for (const char *lines : c.kept) {
            at = written.find(lines, at);
            EXPECT_NE(at, std::string::npos) << lines << "\nin\n" << written;
        }
        // The project makefile and the working makefile make runs.
        for (std::string saved : {stable, base + ".wrk"}) {
            EXPECT_EQ(planDifferences(dir.path(), original, saved), "") << readFile(dir / saved);
            EXPECT_EQ(makeVariables(dir.path(), saved, c.variables), variables);
        }
        for (const char *name : c.touched)
            ASSERT_EQ(system(("cd '" + dir.path() + "' && touch " + name).c_str()), 0);
        for (std::string saved : {stable, base + ".wrk"})
            EXPECT_EQ(planDifferences(dir.path(), original, saved), "") << "after touching";
        // Read, save, read, save: the second save is the first, byte for byte.
        openPopulateSave(dir / stable);
        EXPECT_EQ(readFile(dir / stable), written);
        openPopulateSave(dir / stable);
        EXPECT_EQ(readFile(dir / stable), written) << "on the third save";
    }
}

// A NUL byte ends its line's text and joins the next line, in make and in
// the reader: the saved makefile reads back and defines what make read.
TEST(PdbLifecycle, NulByteJoinsLinesInTheSavedMakefileToo)
{
    ScratchDir dir("nul");
    const char raw[] = "h\0junk\n= 1\nall:\n\t@echo $(h)\n";
    const std::string text(raw, sizeof raw - 1);
    dir.write("Makefile", text);
    dir.write("original.mk", text);
    std::string variables = makeVariables(dir.path(), "original.mk", "h");
    ASSERT_NE(variables.find("h recursive [1]"), std::string::npos) << variables;
    openPopulateSave(dir / "Makefile");
    std::string written = readFile(dir / "Makefile.mak");
    EXPECT_EQ(makeVariables(dir.path(), "Makefile.mak", "h"), variables) << written;
    openPopulateSave(dir / "Makefile.mak");
    EXPECT_EQ(readFile(dir / "Makefile.mak"), written);
}

// A file name holding "$(...)" makes no macro: the saved makefile defines
// nothing named after it, reads without error and runs nothing from it; a
// macro name make cannot define is refused.
TEST(PdbLifecycle, FileNameReferenceNeverBecomesAMacro)
{
    ScratchDir dir("pwned");
    dir.write("app.mak", "SRCS = a.c\nprog: $(SRCS:.c=.o)\n\t$(CC) -o $@ $^\n");
    openPopulateSave(dir / "app.mak", false, [](PdbProject *p) {
        PdbSetMacro(p, "SRCS", "a.c $(touch PWNED).c");
        PdbMarkMacros(p);
        EXPECT_EQ(PdbFindMacro(p, "touch PWNED"), nullptr);
        EXPECT_EQ(PdbSetMacro(p, "touch PWNED", ""), -1);
        EXPECT_EQ(pdbError, PDB_ERR_GENERIC);
        EXPECT_EQ(PdbSetMacro(p, "A:B", "x"), -1);
    });
    std::string written = readFile(dir / "app.mak");
    EXPECT_EQ(written.find("touch PWNED ="), std::string::npos) << written;
    EXPECT_EQ(makeDryRun(dir.path(), "app.mak"), 0);
    EXPECT_EQ(makeDryRun(dir.path(), "app.wrk"), 0);
    EXPECT_FALSE(fileExists(dir / "PWNED"));
}

// A change the saved makefile could not keep (a rule kept as the user
// wrote it) is listed before any file changes, for a Makefile as for a
// N.mak: no answers no file; yes saves, and the same change is not asked
// about again.
TEST(PdbLifecycle, LossesAreListedBeforeAnyFileChanges)
{
    for (std::string name : {"Makefile", "app.mak"}) {
        SCOPED_TRACE(name);
        ScratchDir dir("losses");
        const char *text = "all: prog\n%.o: %.c calc.h\n\t$(CC) -c $<\nprog: a.o\n\t$(CC) -o $@ $^\nprog: b.o\n";
        dir.write(name, text);
        std::string base = name.substr(0, name.rfind('.'));
        Opened o(PdbOpenProject((dir / name).c_str(), nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(o.p, nullptr);
        ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
        // As if opening had written nothing.
        if (name == "app.mak")
            dir.write(name, text);
        else
            unlink((dir / (base + ".mak")).c_str());
        unlink((dir / (base + ".wrk")).c_str());
        unlink((dir / (name + ".orig")).c_str());
        PdbTarget *prog = PdbFindRuleTarget(o.p, "prog");
        ASSERT_NE(prog, nullptr);
        free(prog->prerequisites);
        prog->prerequisites = strdup("a.o b.o c.o");
        ScriptedQuestions no({PDB_ANSWER_NO});
        PdbSetQuestionProc(o.p, ScriptedQuestions::proc, &no);
        EXPECT_EQ(PdbSave(o.p), ECANCELED);
        ASSERT_EQ(no.asked.size(), 1u);
        EXPECT_NE(no.asked[0].find("Your rule for ^b`prog'^b is kept as you wrote it"), std::string::npos) << no.asked[0];
        EXPECT_EQ(readFile(dir / name), text);
        EXPECT_FALSE(name != "app.mak" && fileExists(dir / (base + ".mak")));
        EXPECT_FALSE(fileExists(dir / (base + ".wrk")));
        EXPECT_FALSE(fileExists(dir / (name + ".orig")));
        ScriptedQuestions yes({PDB_ANSWER_YES});
        PdbSetQuestionProc(o.p, ScriptedQuestions::proc, &yes);
        EXPECT_EQ(PdbSave(o.p), 0);
        EXPECT_TRUE(fileExists(dir / (base + ".wrk")));
        EXPECT_NE(yes.asked.at(0).find("Your rule for ^b`prog'^b is kept as you wrote it"), std::string::npos);
        size_t asked = yes.asked.size();
        EXPECT_EQ(PdbSave(o.p), 0);
        EXPECT_EQ(yes.asked.size(), asked);
    }
}

// The question before such a save says in plain words what the saved
// makefile leaves as the user wrote it and what the user can do about it,
// for a prerequisite added (an object: "linked into"), one taken away and
// changed commands.
TEST(PdbLifecycle, KeptRuleQuestionSaysWhatStaysAndWhatToDo)
{
    struct Case {
        const char *name;
        const char *prerequisites; // NULL: as read
        const char *commands;      // NULL: as read
        std::vector<const char *> said;
    } cases[] = {
        {"added object", "a.o b.o src/extra.o", nullptr,
         {"Your rule for ^b`prog'^b is kept as you wrote it, so ^b`src/extra.o'^b is not linked into it.\n",
          "Add ^b`src/extra.o'^b to that rule yourself, or let the program manage the rule: make it the only rule "
          "for ^b`prog'^b, written plainly as\n^fprog: a.o b.o src/extra.o^f\nwith its commands below it"}},
        {"added file", "a.o b.o notes.txt", nullptr, {"so ^b`notes.txt'^b is not added to it.\n"}},
        {"removed", "b.o", nullptr, {"so ^b`a.o'^b stays in it.\n", "Take ^b`a.o'^b out of it yourself, or let"}},
        {"commands", nullptr, "$(CC) -g -o $@ $^",
         {"so its changed commands are not written.\n", "Change its commands yourself, or let"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("lossadvice");
        // Two rules for prog: the model holds one target made from both.
        dir.write("app.mak", "all: prog\nprog: a.o\n\t$(CC) -o $@ $^\nprog: b.o\n");
        Opened o(PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr));
        ASSERT_NE(o.p, nullptr);
        ASSERT_EQ(PdbPopulate(o.p, nullptr, nullptr), 0);
        PdbTarget *prog = PdbFindRuleTarget(o.p, "prog");
        ASSERT_NE(prog, nullptr);
        if (c.prerequisites) {
            free(prog->prerequisites);
            prog->prerequisites = strdup(c.prerequisites);
        }
        if (c.commands) {
            free(prog->commands);
            prog->commands = strdup(c.commands);
        }
        ScriptedQuestions no({PDB_ANSWER_NO});
        PdbSetQuestionProc(o.p, ScriptedQuestions::proc, &no);
        EXPECT_EQ(PdbSave(o.p), ECANCELED);
        ASSERT_EQ(no.asked.size(), 1u);
        const std::string &asked = no.asked[0];
        for (const char *text : c.said)
            EXPECT_NE(asked.find(text), std::string::npos) << text << "\nin\n" << asked;
        EXPECT_NE(asked.find("Saving now writes the project's other changes to ^b'" + (dir / "app.mak") +
                             "'^b and leaves what is said above as it is.\nSave now?"),
                  std::string::npos)
            << asked;
        EXPECT_EQ(asked.find("does not keep"), std::string::npos) << asked;
    }
}

// A macro that kept lines define ("?=", "+=", a conditional), changed in
// the project, is defined again after them: make reads the new value, the
// user's lines stay, and the next load and save keep both as they are.
TEST(PdbLifecycle, ChangedMacroOfKeptLinesIsDefinedAgain)
{
    ScratchDir dir("keptmacro");
    dir.write("Makefile", "SRCS ?= a.c\nifdef DEBUG\nSRCS += debug.c\nendif\nall:\n\t@echo $(SRCS)\n");
    openPopulateSave(dir / "Makefile", false, [](PdbProject *p) { PdbSetMacro(p, "SRCS", "a.c b.c"); });
    std::string written = readFile(dir / "Makefile.mak");
    EXPECT_NE(written.find("SRCS ?= a.c\n\nifdef DEBUG\nSRCS += debug.c\nendif\n"), std::string::npos) << written;
    std::string value = makeVariables(dir.path(), "Makefile.mak", "SRCS");
    EXPECT_EQ(value.compare(0, 25, "SRCS recursive [a.c b.c]\n"), 0) << value;
    openPopulateSave(dir / "Makefile.mak", false);
    EXPECT_EQ(readFile(dir / "Makefile.mak"), written);
}
