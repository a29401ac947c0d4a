// Saving and reopening. Every makefile the suite holds (fixtures, real
// GNU makefiles, fuzz seeds and finds) that opens is saved, reopened and
// saved twice more; the project reopens each time and the three saves are
// the same bytes. TARVEL_ROUNDTRIP_LIST names a file of makefile paths,
// one a line, to run the same check over instead (the makefiles installed
// on a machine; with TARVEL_ROUNDTRIP_FOLDERS set, each is copied with its
// folder); the counts are printed. Makefiles whose saved form make or the
// reader once read otherwise are checked with make; what make refuses, or
// the project cannot hold, is refused at open (a plain makefile whose
// targets loop by the populate that follows the open, as the project
// window opens a project).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "pdb_test_support.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_writer.h"

namespace {

// Runs $(shell) never; agrees to save what a rewrite cannot keep.
int answerForSave(const char *question, unsigned, void *)
{
    return strstr(question, "Save now?") ? PDB_ANSWER_YES : PDB_ANSWER_NO;
}

struct Saved {
    bool opened = false;
    bool plain = false; // opened as a makefile of the user's, not a project's
    std::string error; // why it did not open or save
    std::string mak, wrk;
};

// Opens makefile (absolute), populates and saves it, with the file types
// and conversions of the configuration as the project window opens a
// project; the files written.
Saved openAndSave(const std::string &makefile)
{
    Saved s;
    ConfiguredTypes configured;
    PdbProject *p = PdbOpenProjectAsking(makefile.c_str(), nullptr, nullptr, nullptr, nullptr, answerForSave,
                                         nullptr);
    if (!p) {
        s.error = take(PdbErrorText(pdbError)) + " " + take(PdbGetErrorDetail());
    } else {
        s.opened = true;
        ConfiguredTypes::apply(p);
        std::string stable = std::string(p->projectDir) + p->projectName + ".mak";
        std::string working = std::string(p->workingDir) + p->projectName + ".wrk";
        bool plain = PdbNeedsNormalize(p);
        s.plain = plain;
        int populated = PdbPopulate(p, nullptr, nullptr);
        if (populated == PDB_ERR_TARGET_LOOP && plain) {
            // A plain makefile whose targets loop is refused by the
            // populate that follows every open, before it writes anything:
            // the project does not open.
            s.opened = false;
            s.error = take(PdbErrorText(pdbError)) + " " + take(PdbGetErrorDetail());
            EXPECT_FALSE(fileExists(working)) << makefile;
            if (stable != makefile)
                EXPECT_FALSE(fileExists(stable)) << makefile;
        } else if (populated != 0 || PdbSave(p) != 0) {
            s.error = "not saved: " + take(PdbErrorText(pdbError)) + " " + take(PdbGetErrorDetail());
        } else {
            s.mak = readFile(stable);
            s.wrk = readFile(working);
        }
        PdbFreeProject(p);
    }
    if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
        perror("chdir");
    return s;
}

// The first line where a and b differ, both sides.
std::string firstDifference(const std::string &a, const std::string &b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        at++;
    size_t start = at == 0 ? std::string::npos : a.rfind('\n', at - 1);
    start = start == std::string::npos ? 0 : start + 1;
    auto lineAt = [&](const std::string &s) { return s.substr(start, s.find('\n', start) - start); };
    return "- " + lineAt(a) + "\n+ " + lineAt(b);
}

enum RoundTrip { NOT_OPENED, SETTLED, FAILED };

// The makefile of the list being round-tripped (for the report).
std::string listedSource;

// Opens the makefile base in dir, saves it, and reopens and saves the
// project twice; failures are reported as test failures. What was saved
// reads in make as the original did.
RoundTrip roundTripIn(const std::string &dir, const std::string &base)
{
    std::string name = base.substr(0, base.rfind('.') == 0 || base.rfind('.') == std::string::npos
                                          ? base.size()
                                          : base.rfind('.'));
    // The original, beside what is saved (which may replace it).
    std::string original = "original-" + base;
    if (system(("cd '" + dir + "' && cp -p '" + base + "' '" + original + "'").c_str()) != 0)
        return NOT_OPENED;
    Saved first = openAndSave(dir + "/" + base);
    if (!first.opened) {
        if (getenv("TARVEL_ROUNDTRIP_LIST")) { // say why, for the sweep's report
            std::string why = first.error;
            std::replace(why.begin(), why.end(), '\n', ' ');
            printf("not opened: %s: %.300s\n", listedSource.c_str(), why.c_str());
        }
        return NOT_OPENED;
    }
    EXPECT_EQ(first.error, "");
    if (!first.error.empty())
        return FAILED;
    // A project makefile's own sections are the project's to write anew.
    std::string difference = first.plain ? makeDatabaseDifference(dir, original, name + ".mak") : "";
    EXPECT_EQ(difference, "") << "make reads the saved makefile otherwise";
    unlink((dir + "/" + original).c_str());
    std::vector<Saved> again;
    for (int round = 0; round < 2; round++) {
        again.push_back(openAndSave(dir + "/" + name + ".mak"));
        EXPECT_TRUE(again.back().opened && again.back().error.empty())
            << "reopen " << round + 1 << ": " << again.back().error;
        if (!again.back().opened || !again.back().error.empty())
            return FAILED;
    }
    // What was saved reads back as the same project: the saves agree.
    bool same = true;
    for (const Saved *a : {&first, &again[0]}) {
        const Saved &b = a == &first ? again[0] : again[1];
        EXPECT_TRUE(a->mak == b.mak) << "the .mak changed:\n" << firstDifference(a->mak, b.mak);
        EXPECT_TRUE(a->wrk == b.wrk) << "the .wrk changed:\n" << firstDifference(a->wrk, b.wrk);
        same = same && a->mak == b.mak && a->wrk == b.wrk;
    }
    return same && difference.empty() ? SETTLED : FAILED;
}

// Copies the makefile (with the other files of its folder when withFolder)
// into a scratch folder and runs roundTripIn there.
RoundTrip roundTrip(const std::string &source, bool withFolder)
{
    SCOPED_TRACE(source);
    listedSource = source;
    ScratchDir dir("roundtrip");
    std::string folder = source.substr(0, source.rfind('/'));
    std::string copy = withFolder ? "cp -R '" + folder + "'/. '" + dir.path() + "'"
                                  : "cp '" + source + "' '" + dir.path() + "'";
    if (system((copy + " 2>/dev/null").c_str()) != 0)
        return NOT_OPENED;
    return roundTripIn(dir.path(), source.substr(source.rfind('/') + 1));
}

} // namespace

TEST(PdbRoundTrip, SecondReopenAndSaveChangesNoByte)
{
    std::vector<std::pair<std::string, bool>> inputs; // path, copy its folder
    if (const char *list = getenv("TARVEL_ROUNDTRIP_LIST")) {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);)
            if (!line.empty())
                inputs.emplace_back(line, getenv("TARVEL_ROUNDTRIP_FOLDERS") != nullptr);
    } else {
        std::string fixtures = std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures";
        std::string fuzz = std::string(TARVEL_TEST_SOURCE_DIR) + "/../fuzz/makefile";
        for (const std::string &sub : {std::string(""), std::string("gnu/"), std::string("patterns/"),
                                       std::string("phony/")})
            for (const std::string &n : listDir(fixtures + "/" + sub))
                if (n.size() > 3 && (n.ends_with(".mak") || n.ends_with(".mk")))
                    inputs.emplace_back(fixtures + "/" + sub + n, true);
        for (const std::string &sub : {"seeds", "found"})
            for (const std::string &n : listDir(fuzz + "/" + sub))
                inputs.emplace_back(fuzz + "/" + sub + "/" + n, false);
    }
    ASSERT_FALSE(inputs.empty());
    int counts[3] = {};
    for (auto &[path, withFolder] : inputs)
        counts[roundTrip(path, withFolder)]++;
    printf("%zu makefiles: %d not opened, %d settled, %d failed\n", inputs.size(), counts[NOT_OPENED],
           counts[SETTLED], counts[FAILED]);
    EXPECT_GT(counts[SETTLED], 0);
}

namespace {

// What make -n prints for goals reading makefile in dir, messages included.
std::string makePlan(const std::string &dir, const std::string &makefile, const std::string &goals)
{
    return commandOutput("cd '" + dir + "' && make -n -f '" + makefile + "' " + goals + " 2>&1");
}

// Macros A0 .. A(n-1), each twice the one before, none used.
std::string doublingMacros(int n)
{
    std::string text = "A0 = x\n";
    for (int i = 1; i < n; i++)
        text += "A" + std::to_string(i) + " = $(A" + std::to_string(i - 1) + ")$(A" + std::to_string(i - 1) + ")\n";
    return text + "all: ;@:\n";
}

} // namespace

// Makefiles whose saved project make read otherwise (or the reader could
// not read at all, or the saves changed each time): saved with the
// configuration's file types and conversions, reopened and saved again,
// make plans the same as from the original, and the saves settle.
TEST(PdbRoundTrip, SavedMakefileReadsInMakeAsTheOriginal)
{
    struct {
        const char *what;
        std::string text;
        const char *goals;
        std::vector<std::pair<const char *, const char *>> files = {}; // made beside the makefile
    } cases[] = {
        {"targets named like directives",
         "all: export include vpath else override\nexport:\n\t@echo e\ninclude:\n\t@echo i\nvpath:\n\t@echo v\n"
         "else:\n\t@echo l\noverride:\n\t@echo o\n",
         "all"},
        {"macros named like directives",
         "else = 1\nifdef = 2\nendif = 3\nexport = 4\ninclude = 5\noverride = 6\ndefine := 7\n"
         "all:\n\t@echo $(else) $(ifdef) $(endif) $(export) $(include) $(override) $(define)\n",
         "all"},
        {"a computed name in a macro", "N = A\nA = x\nZ = $($N)\nq: $(Z)\n\t@echo $^\nx:\n\t@:\n", "q"},
        {"a computed name in a rule", "N = A\nA = x\nq: $($N) $($(N))\n\t@echo $^\nx:\n\t@:\n", "q"},
        {"a source whose name holds a reference", "SRCS = $(wildcard *.c)\nOBJS = $(SRCS:.c=.o)\nall: $(OBJS)\n",
         "all", {{"b$(X).c", ""}}},
        {"macros that double at each line, none used", doublingMacros(60), "all"},
        {"a rule read before the macro it names changes",
         "N = 3\na: lib$(N).pc\n\t@echo $^\nN = 2\nlib3.pc lib2.pc:\n\t@:\n", "a"},
        {"a folder annotation with no header line after it", "# %Folder\nx:\n\t@echo x\n", "x"},
        {"an object files annotation before a rule", "# %ObjectFilesLinking\nx:\n\t@echo x\n", "x"},
        {"a reference to an undefined name with a percent sign", "q: $(%Z) x\n\t@echo q $^\nx:\n\t@:\n", "q"},
        {"the make depend line of a plain makefile",
         "all: a.o\n\t@echo $^\n\n# DO NOT DELETE THIS LINE -- make depend depends on it.\n\na.o: a.h\n\t@echo a\n", "all",
         {{"a.h", ""}}},
        {"an object files line in the text of an $(eval)",
         "ifeq ($(CC),gcc)\nendif\ndefine RULE\n$(1): $(1).c\n# %ObjectFilesLinking\n\t@echo $$@\nendef\n"
         "$(foreach p,one,$(eval $(call RULE,$(p))))\n",
         "one", {{"one.c", ""}}},
        {"a folder line among a rule's lines", "all: b\n# %Folder\nb:\n\t@echo b\n", "all"},
        {"a folder named with a backslash", "# %Folder\n# \\Plain name :\nall:\n\t@echo a\n", "all"},
        {"a continued value whose next line reads like a directive", "PROGS = a \\\nifdef X\nall:\n\t@echo $(PROGS)\n",
         "all"},
        {"a dependencies line among a rule's commands",
         "install: x\nifndef LDFLAGS\n\t@echo none\nendif\n# DO NOT DELETE\n\t@echo rm\nx:\n\t@:\n", "install"},
        {"an object files annotation among a rule's lines", "q: x\n# %ObjectFilesLinking\n\t@echo q $^\nx:\n\t@:\n",
         "q"},
        {"an object files annotation among the lines of a rule kept as written",
         "q: $($N) x\n# %ObjectFilesLinking\n\t@echo q $^\nx:\n\t@:\n", "q"},
        {"a wildcard in an include line", "include conf/*.mk\nall:\n\t@echo $(A)\n", "all", {{"conf/a.mk", "A = 1\n"}}},
        // A conditional between a rule and its commands: make reads the
        // commands as the rule's when the branch with the assignment (or
        // the other line) is not taken, also after the empty lines that
        // the saved makefile puts around what it keeps as written.
        {"an assignment in a conditional between a rule and its commands",
         "all:\n\t@echo all\ninstall: all\nifeq ($(OS),Windows_NT)\nEXE = .exe\nendif\n\t@echo install$(EXE)\n",
         "install"},
        {"an $(info) in a conditional between a rule and its commands",
         "install: all\nifdef WINDOWS\n$(info windows)\nendif\n\t@echo install\nall:\n\t@:\n", "install"},
        {"an export line in a conditional between a rule and its commands",
         "install: all\nifdef WINDOWS\nexport PATH\nelse\nendif\n\t@echo install\nall:\n\t@:\n", "install"},
        // Lines that came back at every save.
        {"a tab before a conditional's endif", "ifdef X\n\tendif\nall:\n\t@echo a\n", "all"},
        {"a tab before a conditional's ifdef", "\tifdef X\nendif\nall:\n\t@echo a\n", "all"},
        {"comment and description annotations among a rule's commands",
         "all:\n\t@echo a\n# %IdeComment:\thello\n\t@echo b\n# %IdeDesc:\tdemo\n\t@echo c\n", "all"},
        {"a lone backslash word in a macro value", "OBJS = a.o \\ \nall: $(OBJS)\n\t@echo $^\na.o:\n\t@:\n", "all"},
        {"a word of a list ending in an escaped blank", "OBJS = a.o \\  b.o\nall: $(OBJS)\n\t@echo $^\na.o b.o:\n\t@:\n",
         "all"},
        {"a target name of 8192 characters",
         "all: " + std::string(8192, 'x') + "\n\t@echo a\n" + std::string(8192, 'x') + ":\n\t@echo b\n", "all"},
        {"a rule whose last line goes on at the end of the makefile", "all: b$$$$(X).o\nb$$$$(X).o: b$$$$(X).c\\\n",
         "all", {{"b$$(X).c", ""}}},
        {"a value going on at the end of the makefile", "all:\n\t@echo $(X)\nX += a \\\n", "all"},
        {"a description annotation going on at a command",
         "all:\n\t@echo a\n# %IdeDesc:\tdemo\\\n\t@echo c\n\t@echo d\n", "all"},
        {"a folder annotation among a rule's lines before a header annotation",
         "all:\n# %Folder\n\t@echo a\n# %IdeDesc:\tdemo\n\t@echo d\n", "all"},
        {"a comment going on from the line before",
         "all: a.o\n\t@echo $^\n\\\n# DO NOT DELETE\n\na.o: a.h\n\t@echo a\n", "all", {{"a.h", ""}}},
        {"a pattern rule's prerequisites going on at a tab line",
         "%.c: %.y\\\n\tyacc $<\n%.c: %.y\nb: c\n%.c: %.l\n\tlex $<\nc:\n", "b"},
        // The user's own values of the names the project defines.
        {"the user's own PROJECT_DIR", "PROJECT_DIR := /opt/projx\nall:\n\t@echo $(PROJECT_DIR)\n", "all"},
        {"PROJECT_DIR from the makefile's own path",
         "PROJECT_DIR := $(dir $(abspath $(lastword $(MAKEFILE_LIST))))\nall:\n\t@echo $(PROJECT_DIR)\n", "all"},
        {"the user's own option macros of the project's names",
         "IDE_BLIND_LIBS = -lfoo\nDEPEND_INCLUDES = -Iz\nALLDEFINES = -DX\nall:\n"
         "\t@echo $(IDE_BLIND_LIBS) $(DEPEND_INCLUDES) $(ALLDEFINES)\n",
         "all"},
        {"a name the makefile only refers to", "q: $($(N)) x\n\t@echo [$(origin N)]\nx:\n\t@:\n", "q"},
        // Object files make makes by its own rules, with the sources it
        // chooses, or cannot make.
        {"a parser's source made by a rule of the makefile",
         "prog: parse.o main.o\n\t$(CC) -o $@ $^\nparse.c: parse.y\n\tbison -o $@ $<\n", "prog",
         {{"parse.y", ""}, {"main.c", ""}}},
        {"a stray parser source beside a C source", "prog: main.o\n\t$(CC) -o $@ $^\n", "prog",
         {{"main.y", ""}, {"main.c", ""}}},
        {"a stray C source beside a C++ source",
         "prog: main.o\n\t$(CXX) -o $@ $^\n%.o: %.cpp\n\t$(CXX) -c $^ -o $@\n", "prog",
         {{"main.cpp", ""}, {"main.c", ""}}},
        {"a rule cancelled by the makefile", "prog: main.o\n\t$(CC) -o $@ $^\n%.o: %.c\n", "prog", {{"main.c", ""}}},
        {"an object file's rule naming only a header",
         "prog: main.o\n\t$(CC) -o $@ $^\nmain.o: main.h\n", "prog", {{"main.c", ""}, {"main.h", ""}}},
        {"objects of a parser and a scanner named with their headers",
         "%.c: %.l\n\tflex -o$@ $<\nscan.o: parse.h\nparse.o: scan.h\nprog: parse.o scan.o\n\t$(CC) -o $@ $^\n"
         "parse.c parse.h: parse.y\n\tbison -d -o parse.c $<\n",
         "prog", {{"parse.y", ""}, {"scan.l", ""}}},
        // Commands as make reads them.
        {"a command going on at the next line's start", "all:\n\t@printf \"%s|\" a\\\nb\n", "all"},
        {"an empty recipe of one tab after an empty line", "all: clean\nclean:\n\n\t\nfoo:\n\t@echo foo\n", "clean",
         {{"clean.c", ""}}},
        {"a grouped-target separator alone", "&:\nall:\n\t@echo a\n", ""},
        {"grouped targets", "all: a\na b &: c\n\t@echo $@\nc:\n", "all"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.what);
        ScratchDir dir("readsasmake");
        dir.write("app.mak", c.text);
        for (auto &[name, text] : c.files) {
            std::string path = name;
            if (path.find('/') != std::string::npos)
                dir.mkdir(path.substr(0, path.rfind('/')));
            dir.write(path, text);
        }
        std::string original = makePlan(dir.path(), "app.mak", c.goals);
        EXPECT_EQ(roundTripIn(dir.path(), "app.mak"), SETTLED);
        EXPECT_EQ(makePlan(dir.path(), "app.mak", c.goals), original);
    }
}

// What make reads but the project cannot hold is refused at open, naming
// the construct.
TEST(PdbRoundTrip, RefusalNamesTheConstruct)
{
    struct {
        const char *text;
        const char *detail;
    } cases[] = {
        {".RECIPEPREFIX = >\nall:\n>@echo hi\n", "a recipe prefix other than a tab (.RECIPEPREFIX) is not supported"},
        {"TAR ?= $(TAR)\nall: ;@:\n", "A macro that refers to itself (TAR) is not supported."},
        {"A = lib.a\nDEPS = x.h $(A)\nx.o: x.c $(DEPS)\n\t@:\n$(A): x.o\n\t@:\n",
         "There is a loop in targets\nlib.a->x.o->lib.a"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        ScratchDir dir("refused");
        dir.write("app.mak", c.text);
        Saved s = openAndSave(dir / "app.mak");
        EXPECT_FALSE(s.opened);
        EXPECT_NE(s.error.find(c.detail), std::string::npos) << s.error;
    }
}

// What make refuses to read is refused at open, not saved into a makefile
// the reader then refuses.
TEST(PdbRoundTrip, WhatMakeRefusesIsRefusedAtOpen)
{
    const char *texts[] = {
        "inclu# %Sr|cDir:\tde $($$\n.ONESHELL:ifeq \n", // a word with no separator
        "# %Folder\n$(error %.o: %.c\n",                // an unterminated reference as a folder header
        "ifeq ($(A),\nall:\n\t@:\nendif\n",             // a comparison with no closing parenthesis
        "all:\n\t@echo e\nendef\n\t@echo f\n",         // an endef with no define among commands
        "endef\nall:\n\t@echo e\n",                       // an endef with no define
        "V_$(N) #= x\nall:\n\t@:\n",                        // words that expand to no separator
        ".PHONY$: FORCE\nall:\n\t@:\n",                     // a colon that is a macro's name
        "PROGS = \\\nifdef A\n\t@echo a\nendif\nall:\n\t@:\n", // a command line before any rule
        "install: all\nifndef OS\nEXE = .exe\nendif\n\n\t@echo i\nall:\n\t@:\n", // an assignment ends a rule
        "define R\n$(1):\n\t@echo $(1)\\\nendef\nall:\n\t@:\n",          // a define whose endef goes on a line
        "\tall: x\nx:\n\t@:\n",                                             // a tab line before any rule
    };
    for (const char *text : texts) {
        SCOPED_TRACE(text);
        ScratchDir dir("makerefuses");
        dir.write("app.mak", text);
        ASSERT_NE(makeDryRun(dir.path(), "app.mak"), 0);
        EXPECT_FALSE(openAndSave(dir / "app.mak").opened);
    }
}
