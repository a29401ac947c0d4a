// Project lifecycle: open, create, populate into the recording tree, the
// interrupt procedure, update, tool macros, and the round trip of every
// fixture through the writers.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "editor_fake.h"
#include "model_dump.h"
#include "pdb_test_support.h"
#include "projectdb/pdb_lifecycle.h"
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
    for (std::string sub : {"", "gnu/"})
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
        // Read, write, read, write: the second load adds nothing.
        ASSERT_EQ(PdbSave(second.p), 0);
        EXPECT_EQ(readFile(path), written);
        for (std::string mk : {base + ".mak", base + ".wrk", std::string("exported.mk")})
            EXPECT_EQ(makeDryRun(dir.path(), mk), 0) << mk;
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
        {"S := x\nS += $$(shell touch ran)\nall: ;@:\n", "S", "S := x $$(shell touch ran)\n"},
        // A $(shell) that was not run keeps its text.
        {"LIBS := $(shell echo -lfoo) -lm\nall: ;@:\n", "LIBS", "LIBS := $(shell echo -lfoo) -lm\n"},
        {"LIBS := -lm\nLIBS += $(shell echo -lfoo)\nall: ;@:\n", "LIBS", "LIBS := -lm $(shell echo -lfoo)\n"},
        // Blanks made by expansion are kept.
        {"E :=\nS := $(E) $(E)\nT := $(S)x$(S)\nall: ;@:\n", "S T", "S := $(if ,, )\n"},
        // Include lines stay where they stood; what they bring is left to them.
        {"include part.inc\nall: $(OBJS)\n\t@:\n-include $(DEPS) none.d\n", "OBJS CFLAGS DEPS",
         "include part.inc\n", "OBJS = a.o b.o\nCFLAGS = -O2\nDEPS = a.d\na.o b.o: ;@:\n", "OBJS = a.o"},
        {"all: ;@:\n-include $(DEPS) none.d\n", "DEPS", "-include $(DEPS) none.d\n\n# %ObjectFilesLinking"},
        // A catch-all rule never remakes the makefiles written.
        {"all: ;@:\n%: Makefile\n\t@touch ran\n.PHONY: Makefile app.mak\n", "", ".PHONY :"},
        // A relative path outside the project is written as given.
        {"all: ../lib/libx.a\n\t@:\n../lib/libx.a: ;@:\n", "", "\n../lib/libx.a :\n\t@:\n"},
        // What the rewrite cannot keep is named before it.
        {"ifdef NOT_SET_ANYWHERE\nA = 1\nelse\nA = 2\nendif\nall: ;@:\n", "A", "A = 2\n", nullptr, "\x01",
         "conditionals"},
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
