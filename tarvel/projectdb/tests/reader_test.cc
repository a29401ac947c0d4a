// The makefile reader: annotated fixtures against their model dumps, the
// GNU make reading of plain makefiles, includes and errors.
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

#include "model_dump.h"
#include "pdb_test_support.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_editmarks.h"
#include "projectdb/pdb_reader.h"
#include "projectdb/pdb_vpath.h"

namespace {

const std::string kFixtures = std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures";

// Reads path into a new project record as the opener does up to the
// folder resolution: plain flag set first, folder texts resolved after.
struct ReadResult {
    PdbProject *p = nullptr;
    int status = -1;
    int error = 0;
    std::string detail;
    ~ReadResult() { PdbFreeProject(p); }
};

void readProject(const std::string &path, ReadResult &r, bool allowShell = false)
{
    PdbFreeProject(r.p);
    r.p = PdbCreateProjectRecord(path.c_str());
    ASSERT_NE(r.p, nullptr);
    r.p->stateFlags |= PDB_STATE_PLAIN;
    if (allowShell)
        r.p->shellPermission = PDB_SHELL_ALLOWED;
    PdbClearErrorDetail();
    pdbError = 0;
    r.status = PdbReadMakefile(r.p, path.c_str());
    r.error = pdbError;
    r.detail = take(PdbGetErrorDetail());
    if (r.status == 0)
        PdbResolveFolderTexts(r.p);
}

std::string dumpOf(PdbProject *p)
{
    std::string out;
    PdbDumpModel(p, &out);
    return out;
}

} // namespace

TEST(ReaderFixtures, EveryFixtureReadsIntoItsDump)
{
    DIR *dir = opendir(kFixtures.c_str());
    ASSERT_NE(dir, nullptr);
    std::set<std::string> names;
    while (struct dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 4 && n.compare(n.size() - 4, 4, ".mak") == 0)
            names.insert(n.substr(0, n.size() - 4));
    }
    closedir(dir);
    ASSERT_FALSE(names.empty());
    for (auto &name : names) {
        SCOPED_TRACE(name);
        ReadResult r;
        readProject(kFixtures + "/" + name + ".mak", r);
        ASSERT_EQ(r.status, 0) << r.detail;
        std::string got = dumpOf(r.p);
        std::string expected = readFile(kFixtures + "/" + name + ".dump");
        if (expected != got)
            std::ofstream(std::string(TARVEL_TEST_BINARY_DIR) + "/" + name + ".dump.actual") << got;
        EXPECT_EQ(expected, got);
    }
}

// ---- plain GNU makefiles against make -p ---------------------------------------

namespace {

std::set<std::string> wordsOf(const std::string &text)
{
    std::set<std::string> out;
    std::istringstream in(text);
    std::string w;
    while (in >> w) {
        while (w.size() > 2 && w.compare(0, 2, "./") == 0) // make's file names drop "./"
            w.erase(0, 2);
        out.insert(w);
    }
    return out;
}

// What make -p reports after reading a makefile: the variables the
// makefile set (raw value as make keeps it) and the explicit targets with
// their prerequisites.
struct MakeDatabase {
    std::map<std::string, std::string> variables;
    std::map<std::string, std::string> targets;
    std::set<std::string> phonyOnly; // phony names make lists without a rule of their own
    std::set<std::string> defined;   // variables made with define (values not compared)
    // The pattern rules, one entry for each target of a rule: target,
    // prerequisites and recipe (blanks squeezed). A rule of several
    // targets ("%.c %.h: %.y") gives an entry to each of them.
    std::multiset<std::tuple<std::string, std::string, std::string>> patterns;
};

MakeDatabase makeDatabase(const std::string &dir, const std::string &file)
{
    std::string out = commandOutput("cd '" + dir + "' && make -pnrR --no-print-directory -f '" + file +
                                    "' __pdb_no_such_goal__ 2>/dev/null");
    MakeDatabase db;
    std::istringstream in(out);
    std::string line;
    enum { NONE, VARIABLES, FILES, IMPLICIT } section = NONE;
    bool fromMakefile = false, notTarget = false;
    std::vector<std::string> ruleTargets;
    std::string rulePrereqs, ruleRecipe;
    auto flushRule = [&]() {
        for (auto &t : ruleTargets)
            db.patterns.insert({t, rulePrereqs, squeeze(ruleRecipe)});
        ruleTargets.clear();
        ruleRecipe.clear();
    };
    std::string pendingTarget, pendingPrereqs;
    bool pendingPhony = false, pendingRecipe = false;
    auto flush = [&]() {
        if (!pendingTarget.empty()) {
            if (pendingPhony && !pendingRecipe && pendingPrereqs.empty())
                db.phonyOnly.insert(pendingTarget);
            else // double-colon rules come one entry each
                db.targets[pendingTarget] += " " + pendingPrereqs;
        }
        pendingTarget.clear();
    };
    while (std::getline(in, line)) {
        if (section == IMPLICIT && (line.empty() || line[0] == '#' || line[0] == '\t')) {
            if (line.empty() || (line[0] == '#' && line.rfind("#  ", 0) != 0))
                flushRule();
            if (line[0] == '#' && line.find(" implicit rules, ") != std::string::npos)
                section = NONE;
            else if (line[0] == '\t')
                ruleRecipe += line.substr(1) + "\n";
        } else if (section == IMPLICIT) {
            flushRule();
            size_t colon = line.find(':');
            std::istringstream names(line.substr(0, colon));
            for (std::string t; names >> t;)
                ruleTargets.push_back(t);
            size_t after = colon + 1;
            if (after < line.size() && line[after] == ':')
                after++;
            rulePrereqs = squeeze(line.substr(after));
        }
        if (line.rfind("# Implicit Rules", 0) == 0)
            section = IMPLICIT;
        else if (line.rfind("# Variables", 0) == 0)
            section = VARIABLES;
        else if (line.rfind("# Files", 0) == 0)
            section = FILES;
        else if (line.rfind("# files hash-table stats", 0) == 0 ||
                 (section == VARIABLES && line.rfind("# variable set hash-table", 0) == 0)) {
            // (a goal's own variables, listed among the files, end nothing)
            flush();
            section = NONE;
        }
        if (section == VARIABLES) {
            if (line.rfind("# makefile (from '", 0) == 0) {
                fromMakefile = true;
                continue;
            }
            if (fromMakefile && !line.empty() && line[0] != '#') {
                fromMakefile = false;
                if (line.rfind("define ", 0) == 0) {
                    db.defined.insert(line.substr(7));
                    continue;
                }
                size_t op = line.find(" = ");
                size_t opSimple = line.find(" := ");
                size_t at = std::min(op, opSimple);
                if (at == std::string::npos)
                    continue;
                std::string name = line.substr(0, at);
                if (name == "MAKEFILE_LIST")
                    continue;
                db.variables[name] = squeeze(line.substr(at + (at == op ? 3 : 4)));
            }
            continue;
        }
        if (section == FILES) {
            if (line.empty()) {
                flush();
                notTarget = false;
                continue;
            }
            if (line == "# Not a target:") {
                notTarget = true;
                continue;
            }
            if (line.rfind("#  Phony target", 0) == 0)
                pendingPhony = true;
            if (line.rfind("#  recipe to execute", 0) == 0)
                pendingRecipe = true;
            if (line[0] == '#' || line[0] == '\t' || notTarget || !pendingTarget.empty())
                continue;
            size_t colon = line.find(':');
            if (colon == std::string::npos)
                continue;
            // "target: NAME = value", a target's own variable, comes before
            // the target's entry.
            std::istringstream rest(line.substr(colon + 1));
            std::string first, op;
            rest >> first >> op;
            if (op == "=" || op == ":=" || op == "::=" || op == "+=" || op == "?=" || op == "!=")
                continue;
            pendingTarget = line.substr(0, colon);
            size_t after = colon + 1;
            if (after < line.size() && line[after] == ':')
                after++;
            pendingPrereqs = squeeze(line.substr(after));
            pendingPhony = pendingRecipe = false;
        }
    }
    return db;
}

} // namespace

namespace {

// Reads file in dir as the opener does and as make -pnrR does and compares
// the macros (raw values) and the explicit targets (expanded
// prerequisites) of the two.
void compareWithMake(const std::string &where, const std::string &file, bool allowShell = false,
                     bool variablesOnly = false)
{
    MakeDatabase db = makeDatabase(where, file);
    db.targets.erase("__pdb_no_such_goal__"); // what a "%:" rule made of the goal
    ASSERT_TRUE(variablesOnly || !db.targets.empty()) << commandOutput("cd '" + where + "' && make -pnrR -f '" + file + "' 2>&1 | head -5");
    ReadResult r;
    readProject(where + "/" + file, r, allowShell);
    ASSERT_EQ(r.status, 0) << r.detail;
    PdbProject *p = r.p;

    for (auto &[name, value] : db.variables) {
        PdbMacro *m = PdbFindMacro(p, name.c_str());
        if (!m) {
            ADD_FAILURE() << "macro missed: " << name;
            continue;
        }
        // Continuation lines become single blanks in make's report.
        std::string ours = m->value ? m->value : "";
        for (size_t k; (k = ours.find("\\\n")) != std::string::npos;)
            ours.replace(k, 2, " ");
        // A simple value is kept as make text: make reports it unescaped.
        if (m->flags & PDB_MACRO_SIMPLE)
            for (size_t k = 0; (k = ours.find("$$", k)) != std::string::npos; k++)
                ours.erase(k, 1);
        EXPECT_EQ(squeeze(ours), value) << "macro " << name;
    }
    for (int i = 0; i < p->macroCount; i++)
        EXPECT_TRUE(db.variables.count(p->macros[i].name) || db.defined.count(p->macros[i].name))
            << "extra macro " << p->macros[i].name;

    std::map<std::string, std::set<std::string>> ours;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->ruleKind != PDB_RULE_SINGLE && t->ruleKind != PDB_RULE_DOUBLE)
            continue;
        if (strchr(t->name, '%'))
            continue;
        std::set<std::string> words = wordsOf(take(PdbExpand(p, t->prerequisites)));
        ours[t->name].insert(words.begin(), words.end());
    }
    for (auto &[name, words] : ours) {
        auto it = db.targets.find(name);
        if (it == db.targets.end() && words.empty() && db.phonyOnly.count(name))
            continue; // "test: $(NOTHING)" with test phony: make lists no rule
        if (it == db.targets.end()) {
            ADD_FAILURE() << "target make does not know: " << name;
            continue;
        }
        std::set<std::string> theirs = wordsOf(it->second);
        theirs.erase("|");
        EXPECT_EQ(words, theirs) << "prerequisites of " << name;
    }
    std::set<std::string> suffixRules; // without make's built-in suffixes they are plain targets to it
    for (int i = 0; i < p->suffixRuleCount; i++)
        if (p->suffixRules[i].source)
            suffixRules.insert(std::string(p->suffixRules[i].source) + p->suffixRules[i].target);
    for (auto &[name, pre] : db.targets) {
        if (name != ".SUFFIXES" && name != ".DEFAULT" && !suffixRules.count(name)) {
            EXPECT_TRUE(ours.count(name)) << "target missed: " << name;
        }
    }
    EXPECT_TRUE(variablesOnly || !ours.empty());

    // Pattern rules: each rule a target has, as make keeps them (a rule
    // without commands only cancels one to make, and is not listed).
    std::multiset<std::tuple<std::string, std::string, std::string>> patterns;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE) && strchr(t->name, '%') &&
            t->commands && *t->commands)
            patterns.insert({t->name, squeeze(take(PdbExpand(p, t->prerequisites))), squeeze(t->commands)});
    }
    EXPECT_EQ(patterns, db.patterns);
}

} // namespace

TEST(ReaderGnuMakefiles, TargetsAndMacrosMatchMake)
{
    const std::string gnu = kFixtures + "/gnu";
    DIR *dir = opendir(gnu.c_str());
    ASSERT_NE(dir, nullptr);
    std::set<std::string> files;
    while (struct dirent *e = readdir(dir)) {
        std::string n = e->d_name;
        if (n.size() > 3 && n.compare(n.size() - 3, 3, ".mk") == 0)
            files.insert(n);
    }
    closedir(dir);
    ASSERT_GE(files.size(), 5u);
    for (auto &file : files) {
        SCOPED_TRACE(file);
        // Each makefile is read in a directory of its own, three levels
        // down, so that the relative includes it names find nothing.
        ScratchDir scratch("gnu");
        std::string where = scratch.path() + "/a/b/c";
        ASSERT_EQ(system(("mkdir -p '" + where + "' && cp '" + gnu + "/" + file + "' '" + where + "/'").c_str()), 0);
        compareWithMake(where, file);
    }
}

// A survey by hand (tests/compare_makefiles.sh): each makefile named in
// the file $PDB_COMPARE_MAKEFILES is read in a scratch directory and
// compared with make -pnrR; prints what differs and the count read
// exactly as make reads them. Skipped without the variable.
TEST(ReaderGnuMakefiles, ListedMakefilesMatchMake)
{
    const char *list = getenv("PDB_COMPARE_MAKEFILES");
    if (!list || !*list)
        GTEST_SKIP() << "PDB_COMPARE_MAKEFILES names no list";
    std::istringstream paths(readFile(list));
    int same = 0, compared = 0;
    for (std::string path; std::getline(paths, path);) {
        if (path.empty())
            continue;
        ScratchDir scratch("survey");
        std::string where = scratch.path() + "/a/b/c";
        std::string file = path.substr(path.rfind('/') + 1);
        ASSERT_EQ(system(("mkdir -p '" + where + "' && cp '" + path + "' '" + where + "/'").c_str()), 0);
        MakeDatabase db = makeDatabase(where, file);
        db.targets.erase("__pdb_no_such_goal__");
        bool variablesOnly = db.targets.empty(); // dpkg's buildflags.mk and the like
        compared++;
        std::string errors = commandOutput("cd '" + where + "' && make -pnrR -f '" + file +
                                           "' __pdb_no_such_goal__ 2>&1 >/dev/null | grep -v 'No rule to make target' | "
                                           "grep -m1 -e '\\*\\*\\*' -e 'No such file or directory$'");
        if (!errors.empty()) {
            // Make stops (an $(error), an include the copy lacks): alike
            // when the reading stops too, with make's words.
            ReadResult r;
            readProject(where + "/" + file, r, true);
            std::string key = errors.substr(0, errors.find(": No such file"));
            key = key.substr(key.rfind(' ') + 1);
            if (size_t stars = errors.find("*** "); stars != std::string::npos)
                key = errors.substr(stars + 4, 30);
            bool alike = r.status == 1 && r.detail.find(key) != std::string::npos;
            same += alike;
            printf("%s (both stop: %s): %s\n", alike ? "same" : "DIFFERS", key.c_str(), path.c_str());
            continue;
        }
        ::testing::TestPartResultArray failures;
        {
            ::testing::ScopedFakeTestPartResultReporter reporter(
                ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &failures);
            compareWithMake(where, file, true, variablesOnly);
        }
        if (failures.size() == 0) {
            same++;
            printf("same: %s\n", path.c_str());
            continue;
        }
        printf("DIFFERS: %s\n", path.c_str());
        for (int i = 0; i < failures.size() && i < 6; i++)
            printf("    %s\n", failures.GetTestPartResult(i).message());
    }
    printf("%d of %d makefiles read exactly as make -pnrR reads them\n", same, compared);
}

// Small makefiles of the kinds make reads in its own way, compared with
// make -pnrR as the Debian makefiles are.
TEST(ReaderGnuMakefiles, SmallCasesMatchMake)
{
    const char *cases[] = {
        // Several rules of one target merge their prerequisites after expansion.
        "M = a b\nE = c d\nall: $(addsuffix .so, $(M))\nall: $(addsuffix .control,$(E)) a.so\n\t@:\n",
        "all: x y\nall: y z\nx y z: ;@:\n",
        // A prerequisite line continued into an empty line.
        "all: a \\\n\na: ;@:\n",
        "all: a \\\n  b \\\n\n\t@:\na b: ;@:\n",
        // A continued simple value keeps no leading blank.
        "X := \\\n  a\nall: lib/$(X)\nlib/a: ;@:\n",
        // Values that redefine themselves through $(eval) when expanded.
        "L = $(eval L := late)$(L)\nE := $(eval EV := x)$(EV)\nall: $(L) $(E)\nlate x: ;@:\n",
        // A continued conditional is one directive.
        "ifneq (,$(filter b,a \\\n   b))\nR = yes\nelse\nR = no\nendif\nall: $(R)\nyes no: ;@:\n",
        // A continuation onto a line of blanks adds nothing.
        "all: a \\\n   \n\t@:\na: ;@:\ny: a \\\n  \n\n",
        // Make's own variables, also in prerequisites.
        ("V := $(MAKE_VERSION) $(words $(.FEATURES)) $(MAKE)\nall: $(MAKEFILE_LIST) $(if $(MAKE_VERSION),v)\nv: ;@:\n"
         "ifndef .FEATURES\n$(error old make)\nendif\n"),
        // A computed name; prerequisites take the values at the rule.
        "N = foo\nV_$(N) = x\nA = one\nx: $(A)\nA = two\none: ;@:\n",
        // Assignments made by $(eval) on a line of its own.
        "$(foreach v,A B,$(eval $(v) = set))\nC := $(A)$(B)\nall: ;@:\n",
        // export and unexport of a name make the variable.
        "export W\nunexport U\nall: ;@:\n",
        // Computed names with automatic variables, empty as make reads the
        // makefile; a '$' left in a name is part of it.
        "CFLAGS_ = x\nall: $(CFLAGS_$@)\nx: ;@:\n",
        "_DEPS = d\nfoo: $($@_DEPS)\nd: ;@:\n",
        "X = $($@)\nW = $($N)\nall: $(X) $(W) z $($<)\n$($<)\nz: ;@:\n",
        "N = Y\nY = y\nW = $($N) $($N:y=v) $(A$$B)\nall: $(W)\ny v: ;@:\n",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        ScratchDir scratch("small");
        scratch.write("small.mk", text);
        compareWithMake(scratch.path(), "small.mk");
    }
}

// ---- single cases ----------------------------------------------------------------

namespace {

// A makefile written into a scratch directory and read from there.
struct Case {
    ScratchDir dir{"reader"};
    ReadResult r;
    void read(const std::string &text, const std::string &name = "case.mak")
    {
        dir.write(name, text);
        readProject(dir / name, r);
    }
    std::string commands(const char *target)
    {
        PdbTarget *t = PdbFindRuleTarget(r.p, target);
        return t && t->commands ? t->commands : "(none)";
    }
    std::string value(const char *macro)
    {
        PdbMacro *m = PdbFindMacro(r.p, macro);
        return m ? (m->value ? m->value : "") : "(none)";
    }
};

} // namespace

TEST(ReaderLines, CommandListsAsMakeReadsThem)
{
    struct {
        const char *text, *target, *commands;
    } cases[] = {
        // A tab-indented "ifdef" inside a command list is a command.
        {"a:\n\tifdef X\n\techo\n", "a", "\tifdef X\n\techo\n"},
        // An empty line inside a recipe does not end it when tab lines follow.
        {"a:\n\tone\n\n\ttwo\n\nB = 1\n", "a", "\tone\n\ttwo\n"},
        // ... nor when a conditional stands between.
        {"a:\n\tone\n\nifndef NOPE\n\ttwo\nendif\n", "a", "\tone\n\ttwo\n"},
        // A command after ';', with or without a blank.
        {"a: b ;echo done\n", "a", "\techo done\n"},
        {"a: b ; echo done\n\tmore\n", "a", "\techo done\n\tmore\n"},
        // A continued command line.
        {"a:\n\techo one \\\n\t  two\n\tlast\n", "a", "\techo one \\\n\t  two\n\tlast\n"},
        // A comment after the recipe leaves no empty command.
        {"a:\n\tone\n# note\nb:\n", "a", "\tone\n"},
        // A command line of a tab alone is a command, also the last one
        // and one after an empty line.
        {"a:\n\tone\n\t\nb:\n", "a", "\tone\n\t\n"},
        {"a:\n\n\t\nb:\n", "a", "\t\n"},
        // A line that goes on at the next line's start.
        {"a:\n\techo one\\\ntwo\n", "a", "\techo one\\\ntwo\n"},
        // An empty line does not end a recipe when only a conditional
        // whose branch is not taken stands before the next command.
        {"a:\n\tone\n\nifdef NOPE\nX = 1\nendif\n\ttwo\n", "a", "\tone\n\ttwo\n"},
        // A comment goes on at the lines after its backslash (between two
        // commands it stands for an empty one).
        {"a:\n\tone\n# note \\\n\ttwo\n\tthree\n", "a", "\tone\n\t\n\tthree\n"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        Case k;
        k.read(c.text);
        ASSERT_EQ(k.r.status, 0) << k.r.detail;
        EXPECT_EQ(k.commands(c.target), c.commands);
    }
}

TEST(ReaderLines, AssignmentsAsMakeReadsThem)
{
    setenv("PDB_READER_FROM_ENV", "env", 1);
    struct {
        const char *text, *macro, *value;
    } cases[] = {
        {"CC ?= gcc\n", "CC", "gcc"},
        {"CC = cc\nCC ?= gcc\n", "CC", "cc"},
        {"PDB_READER_FROM_ENV ?= file\n", "PDB_READER_FROM_ENV", "(none)"},
        {"A = 1\nB := $(A) 2\nA = 3\n", "B", "1 2"},
        {"A = 1\nA += 2\n", "A", "1 2"},
        {"A ::= x\n", "A", "x"},
        {"V != date\n", "V", "$(shell date)"},
        {"export E = yes\n", "E", "yes"},
        {"override O = yes\n", "O", "yes"},
        {"A = x # comment\n", "A", "x"},
        {"A = x\\#y\n", "A", "x#y"},
        {"A = one \\\n  two\n", "A", "one \\\n  two"},
        {"define D\nfirst\n\tsecond\nendef\n", "D", "first\n\tsecond"},
        {"define D +=\nmore\nendef\n", "D", "more"},
        {"A = 1\nundefine A\n", "A", "(none)"},
        // The last line without a newline.
        {"A = last", "A", "last"},
        // ifeq arguments compared without white space; else ifeq.
        {"X = gcc\nifeq ($(X), gcc)\nR = y\nendif\n", "R", "y"},
        {"ifeq ( a b , ab )\nR = y\nendif\n", "R", "y"},
        {"ifeq 'a' \"b\"\nR = y\nelse ifeq (a,a)\nR = z\nelse\nR = w\nendif\n", "R", "z"},
        {"ifdef NOPE_PDB\nifdef PATH\nR = 1\nelse\nR = 2\nendif\nendif\n", "R", "(none)"},
        {"E =\nifdef E\nR = 1\nelse\nR = 2\nendif\n", "R", "2"},
        // A continuation into an empty line ends the value.
        {"A = one \\\n\nB = 2\n", "A", "one"},
        // Lines that only call a function are not evaluated, continued or not.
        {"$(info hello)\n$(foreach v,a b,\\\n  $(eval $(v) = 1))\nA = after\n", "A", "after"},
        {"ifdef PATH\n  export A = indented\nendif\n", "A", "indented"},
    };
    for (auto &c : cases) {
        SCOPED_TRACE(c.text);
        Case k;
        k.read(c.text);
        ASSERT_EQ(k.r.status, 0) << k.r.detail;
        EXPECT_EQ(k.value(c.macro), c.value);
    }
    unsetenv("PDB_READER_FROM_ENV");
}

TEST(ReaderLines, EvalInfoWarningAndErrorAsMakeReadsThem)
{
    {
        // $(eval) text is read as makefile lines, where it stands.
        Case k;
        k.dir.write("part.inc", "WHERE = $(notdir $(lastword $(MAKEFILE_LIST)))\n");
        k.read("define RULE\n$(1): $(1).c\n\tcc -o $$@ $(1).c\n$(1)_V = v$(1)\nendef\n"
               "$(foreach p,one two,$(eval $(call RULE,$(p))))\n"
               "$(info hello) \n$(warning careful)\n"
               "AFTER := $(one_V)\ninclude part.inc\n"
               "$(eval T := $$(two_V))\n");
        ASSERT_EQ(k.r.status, 0) << k.r.detail;
        EXPECT_EQ(k.commands("one"), "\tcc -o $@ one.c\n");
        EXPECT_EQ(k.commands("two"), "\tcc -o $@ two.c\n");
        EXPECT_EQ(k.value("AFTER"), "vone");
        EXPECT_EQ(k.value("T"), "vtwo");
        EXPECT_EQ(k.value("WHERE"), "$(notdir $(lastword $(MAKEFILE_LIST)))");
        EXPECT_EQ(take(PdbExpand(k.r.p, "$(WHERE)")), "case.mak"); // outside reading: the makefile itself
        ASSERT_NE(k.r.p->makeMessages, nullptr);
        EXPECT_EQ(std::string(k.r.p->makeMessages), "hello\n" + (k.dir / "case.mak") + ":8: careful\n");
    }
    {
        // $(error) stops the reading with its text and line.
        Case k;
        k.read("A = 1\n\nifndef NOPE_PDB\n$(error A is $(A))\nendif\nB = 2\n");
        EXPECT_EQ(k.r.status, 1);
        EXPECT_EQ(k.r.error, PDB_ERR_PARSE);
        EXPECT_NE(k.r.detail.find(k.dir / "case.mak" + ":4: *** A is 1.  Stop."), std::string::npos) << k.r.detail;
        EXPECT_EQ(k.value("B"), "(none)");
    }
    {
        // A $(shell) inside an $(eval) asks as any other.
        Case k;
        k.dir.write("case.mak", "$(eval X := $$(shell touch ran))\nY = 1\n");
        ScriptedQuestions no({PDB_ANSWER_NO});
        k.r.p = PdbCreateProjectRecord((k.dir / "case.mak").c_str());
        PdbSetQuestionProc(k.r.p, ScriptedQuestions::proc, &no);
        EXPECT_EQ(PdbReadMakefile(k.r.p, (k.dir / "case.mak").c_str()), 0) << take(PdbGetErrorDetail());
        EXPECT_EQ(no.asked.size(), 1u);
        EXPECT_FALSE(fileExists(k.dir / "ran"));
        EXPECT_EQ(k.value("X"), "$(shell touch ran)");
        EXPECT_EQ(k.value("Y"), "1");
    }
}

TEST(ReaderLines, PlainRulesSeeMacrosAsMakeDoesWhenReading)
{
    Case k;
    k.read("EARLY = e.h\nx.o: ./x.c $(EARLY) $(LATE) $(subst a,b,$(LATE))\nLATE = l.h\n");
    ASSERT_EQ(k.r.status, 0) << k.r.detail;
    PdbTarget *t = PdbFindRuleTarget(k.r.p, "x.o");
    ASSERT_NE(t, nullptr);
    // What a reference gave at the rule stays (here nothing).
    EXPECT_STREQ(t->prerequisites, "./x.c $(EARLY)");
    k.read("LATE = l.h\n./y.o: y.c\n", "other.mak");
    EXPECT_NE(PdbFindRuleTarget(k.r.p, "y.o"), nullptr);
}

TEST(ReaderLines, VpathDirectivesBuildTheList)
{
    auto list = [](const std::string &text) {
        Case k;
        k.read(text);
        std::string out;
        for (PdbVpathEntry *e = k.r.p->vpath; e; e = e->next)
            out += std::string("[") + (e->pattern ? e->pattern : "-") + " " + (e->directories ? e->directories : "-") + "]";
        return out;
    };
    EXPECT_EQ(list("vpath %.c src inc\n"), "[%.c src inc]");
    EXPECT_EQ(list("vpath %.c src\nvpath %.h inc\nvpath %.c\n"), "[- -][%.h inc]");
    EXPECT_EQ(list("vpath %.c src\nvpath %.h inc\nvpath\n"), "");
}

TEST(ReaderIncludes, FilesAreReadOnceAndErrorsNameThem)
{
    {
        Case k;
        k.dir.write("part.inc", "X += a\n");
        k.read("include part.inc part.inc\nY = 1\n");
        ASSERT_EQ(k.r.status, 0) << k.r.detail;
        EXPECT_EQ(k.value("X"), "a");
        EXPECT_EQ(k.value("Y"), "1");
    }
    {
        Case k;
        k.read("A = 1\ninclude missing.inc\n");
        EXPECT_EQ(k.r.status, 1);
        EXPECT_EQ(k.r.error, ENOENT);
        EXPECT_NE(k.r.detail.find("file to be included - "), std::string::npos) << k.r.detail;
        EXPECT_NE(k.r.detail.find("missing.inc"), std::string::npos) << k.r.detail;
        EXPECT_EQ(k.value("A"), "1");
    }
    {
        Case k;
        k.read("-include missing.inc\nsinclude missing.inc\nA = 1\n");
        EXPECT_EQ(k.r.status, 0) << k.r.detail;
    }
    // Make reads the whole file before it fails on a missing include, and
    // fails only when no rule makes it.
    struct {
        const char *text;
        bool fails;
        const char *detail;
    } rows[] = {
        {"include gen.mk\nall: ;@:\ngen.mk:\n\techo G=1 > $@\n", false, ""},
        {"include gen.mk\nall: ;@:\ngen.mk:\n", false, ""},
        {"include gen.mk\nall: ;@:\n%.mk: %.in\n\tcp $< $@\n", true, "case.mak:1: gen.mk: No such file or directory"},
        {"include gen.mk\nall: ;@:\n%.mk: %.in\n\tcp $< $@\ngen.in:\n", true, "gen.mk: No such file"},
        {"include gen.mk\nall: ;@:\n$(error boom)\n", true, "boom"},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.text);
        Case k;
        k.read(row.text);
        EXPECT_EQ(k.r.status, row.fails ? 1 : 0) << k.r.detail;
        EXPECT_NE(k.r.detail.find(row.detail), std::string::npos) << k.r.detail;
        EXPECT_EQ(makeDryRun(k.dir.path(), "case.mak") != 0, row.fails) << row.text;
    }
    {
        Case k;
        k.dir.write("gen.in", "");
        k.read("include gen.mk\nall: ;@:\n%.mk: %.in\n\tcp $< $@\n");
        EXPECT_EQ(k.r.status, 0) << k.r.detail;
    }
}

// A vertical tab or form feed is part of an included file's name, except
// before it, as make reads them.
TEST(ReaderIncludes, OtherWhiteSpaceInNamesAsMakeReadsThem)
{
    const char *lines[] = {"include a\vb\n", "include a\fb\n", "include \va \fb\n", "include a\v b\n", "-include \v\n"};
    for (const char *line : lines) {
        SCOPED_TRACE(line);
        ScratchDir scratch("ws");
        scratch.write("a", "A = 1\n");
        scratch.write("b", "B = 2\n");
        scratch.write("a\vb", "AVB = 3\n");
        scratch.write("a\fb", "AFB = 4\n");
        scratch.write("a\v", "AV = 5\n");
        scratch.write("ws.mk", std::string(line) + "all: ;@:\n");
        compareWithMake(scratch.path(), "ws.mk");
    }
}

TEST(ReaderIncludes, DepthLimitAndLoops)
{
    // A chain of 56 nested includes is read; one more fails.
    for (int depth : {PDB_MAX_INCLUDE_DEPTH, PDB_MAX_INCLUDE_DEPTH + 1}) {
        Case k;
        for (int i = 1; i <= depth; i++) {
            std::string next = i < depth ? "include n" + std::to_string(i + 1) + ".inc\n" : "";
            k.dir.write("n" + std::to_string(i) + ".inc", "L" + std::to_string(i) + " = " + std::to_string(i) + "\n" + next);
        }
        k.read("include n1.inc\n");
        if (depth == PDB_MAX_INCLUDE_DEPTH) {
            EXPECT_EQ(k.r.status, 0) << k.r.detail;
            EXPECT_EQ(k.value("L56"), "56");
        } else {
            EXPECT_EQ(k.r.status, 1);
            EXPECT_EQ(k.r.error, PDB_ERR_PARSE);
            EXPECT_NE(k.r.detail.find("Too many embadded includes."), std::string::npos) << k.r.detail;
        }
    }
    Case loop;
    loop.dir.write("a.inc", "include b.inc\n");
    loop.dir.write("b.inc", "include a.inc\n");
    loop.read("include a.inc\n");
    EXPECT_EQ(loop.r.status, 1);
    EXPECT_EQ(loop.r.error, PDB_ERR_PARSE);
}

// Only a tab starts a command: a line that starts with a space after a
// rule is no command, and make refuses it ("missing separator"), so the
// reader refuses it at that line instead of taking a makefile whose saved
// form it cannot read back. A line of blanks is a blank line.
TEST(ReaderErrors, SpaceIndentedLineAfterARuleIsNoCommand)
{
    struct Row {
        const char *text;
        int status;
        const char *line;
    } rows[] = {
        {"b:\n b\n", 1, "line 2"},
        {"all:\n\techo\n b\n", 1, "line 3"},
        {"all:\n\techo\n  \n\techo 2\n", 0, nullptr},
    };
    for (auto &row : rows) {
        SCOPED_TRACE(row.text);
        Case k;
        k.read(row.text);
        EXPECT_EQ(makeDryRun(k.dir.path(), "case.mak") == 0 ? 0 : 1, row.status);
        EXPECT_EQ(k.r.status, row.status) << k.r.detail;
        if (row.line)
            EXPECT_NE(k.r.detail.find(row.line), std::string::npos) << k.r.detail;
    }
}

TEST(ReaderErrors, SyntaxErrorNamesFileAndLine)
{
    Case k;
    k.read("A = 1\n\nmissing separator here\n");
    EXPECT_EQ(k.r.status, 1);
    EXPECT_EQ(k.r.error, PDB_ERR_PARSE);
    EXPECT_NE(k.r.detail.find(k.dir / "case.mak"), std::string::npos) << k.r.detail;
    EXPECT_NE(k.r.detail.find("syntax error"), std::string::npos) << k.r.detail;
    EXPECT_NE(k.r.detail.find("line 3"), std::string::npos) << k.r.detail;
    std::string message = take(PdbErrorText(PDB_ERR_PARSE));
    EXPECT_EQ(message.rfind("Can't parse makefile", 0), 0u);

    Case inc;
    inc.dir.write("bad.inc", "OK = 1\n@oops\n");
    inc.read("include bad.inc\n");
    EXPECT_EQ(inc.r.status, 1);
    EXPECT_NE(inc.r.detail.find("in file included - " + (inc.dir / "bad.inc")), std::string::npos) << inc.r.detail;
    EXPECT_NE(inc.r.detail.find("line 2, token '@'"), std::string::npos) << inc.r.detail;
}

// What make refuses to read fails here too, with make's own message and
// the file and line.
TEST(ReaderErrors, WhatMakeRejectsIsAnError)
{
    const char *cases[] = {
        "ifdef X\nA = 1\n",
        "A = 1\nendif\n",
        "else\n",
        "ifdef X\nelse\nelse\nendif\n",
        "ifdef PATH\ninclude part.inc\n",
        "define D\nx\n",
        "all: $(B\n",
        "A := $(B\n",
        "$(eval ifdef X)\n",
        "include $($\n",
    };
    for (const char *text : cases) {
        SCOPED_TRACE(text);
        Case k;
        k.dir.write("part.inc", "endif\n");
        std::string make = commandOutput("cd '" + k.dir.path() + "' && printf '" + text +
                                         "' > m.mk && make -s -n -f m.mk 2>&1");
        size_t stars = make.find("*** ");
        ASSERT_NE(stars, std::string::npos) << make;
        std::string message = make.substr(stars, make.find('\n', stars) - stars);
        k.read(text);
        EXPECT_EQ(k.r.status, 1);
        EXPECT_EQ(k.r.error, PDB_ERR_PARSE);
        EXPECT_NE(k.r.detail.find(message), std::string::npos) << k.r.detail << "\nmake: " << make;
        bool located = k.r.detail.find("case.mak:") != std::string::npos || k.r.detail.find("part.inc:") != std::string::npos;
        EXPECT_TRUE(located) << k.r.detail;
    }
    // A NUL byte ends what make takes of its line, and the next line goes on.
    ScratchDir scratch("nul");
    std::string text("A = x\0y z\nB = 2\nall: ;@:\n", 25);
    FILE *f = fopen((scratch / "nul.mk").c_str(), "w");
    ASSERT_NE(f, nullptr);
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
    compareWithMake(scratch.path(), "nul.mk");
}

TEST(ReaderErrors, RandomTextFailsCleanly)
{
    // Pieces of every line kind, shuffled: each text reads or fails with a
    // code, never crashes, leaks or loops.
    const char *pieces[] = {"a", "b.o", ":", "::", "=", ":=", "+=", "?=", "\n", "\t", " ", "\\\n", "#",
                            "# %Folder\n", "# \"x\" :", "#\t0x400001\n", "# %UniqueId:\t0x400002\n", "ifdef A\n",
                            "else\n", "endif\n", "define D\n", "endef\n", "-include nothing.inc\n", "vpath ", "%.c",
                            "$(", ")", "${", "}", ";", ".c.o:", "# DO NOT DELETE\n", "# %ObjectFilesLinking\n",
                            "# %TargetInfo a\tSourceOrHeader\n", "export ", "\r\n", "ifeq (a,b)\n", "$(info x)\n",
                            "# %ComplexTarget\n", "# %Conversion:\t.c.o\tcc\n", "\"", "'", "@", "-", "x\\#y"};
    std::mt19937 random(20261214);
    Case k;
    int failed = 0;
    for (int round = 0; round < 400; round++) {
        std::string text;
        for (int i = random() % 40; i > 0; i--)
            text += pieces[random() % (sizeof pieces / sizeof *pieces)];
        k.read(text);
        if (k.r.status != 0) {
            failed++;
            EXPECT_TRUE(k.r.error == PDB_ERR_PARSE || k.r.error == PDB_ERR_MACRO_LOOP) << k.r.error << " for " << text;
        }
    }
    EXPECT_GT(failed, 0);
}

TEST(ReaderErrors, InterruptStopsWithObjectsKept)
{
    Case k;
    k.dir.write("case.mak", "A = 1\nB = 2\nC = 3\n");
    k.r.p = PdbCreateProjectRecord((k.dir / "case.mak").c_str());
    int calls = 0;
    PdbSetInterruptProc(k.r.p, [](void *c) -> int { return ++*static_cast<int *>(c) >= 2; }, &calls);
    EXPECT_EQ(PdbReadMakefile(k.r.p, (k.dir / "case.mak").c_str()), 1);
    EXPECT_EQ(pdbError, PDB_ERR_INTERRUPTED);
    EXPECT_EQ(k.value("B"), "2");
    EXPECT_EQ(k.value("C"), "(none)");
}

TEST(ReaderSafety, ReadingWritesNothingAndRunsNothing)
{
    Case k;
    std::string marker = k.dir / "marker";
    k.dir.write("part.inc", "P = 1\n");
    k.dir.write("case.mak",
                "# %ComplexTarget\n# %SrcDir:\tsrc\n# %ObjsDir:\tobj\napp: a.o\n\n"
                "S := $(shell touch " + marker + "1)\n"
                "include $(shell touch " + marker + "2; echo part.inc)\n"
                "ifeq ($(shell touch " + marker + "3),)\nE = 1\nendif\n");
    std::string before = commandOutput("cd '" + k.dir.path() + "' && ls -lA --time-style=full-iso");
    ScriptedQuestions no({PDB_ANSWER_NO});
    k.r.p = PdbCreateProjectRecord((k.dir / "case.mak").c_str());
    PdbSetQuestionProc(k.r.p, ScriptedQuestions::proc, &no);
    // Refused, the include line names no file at all.
    EXPECT_EQ(PdbReadMakefile(k.r.p, (k.dir / "case.mak").c_str()), 0) << take(PdbGetErrorDetail());
    EXPECT_EQ(k.value("P"), "(none)");
    EXPECT_EQ(k.value("E"), "1");
    EXPECT_EQ(no.asked.size(), 1u);
    for (const char *n : {"1", "2", "3"})
        EXPECT_FALSE(fileExists(marker + n));
    EXPECT_EQ(commandOutput("cd '" + k.dir.path() + "' && ls -lA --time-style=full-iso"), before);
    EXPECT_FALSE(fileExists(k.dir / "src"));
}

TEST(ReaderSafety, WorkingDirectoryOutsideIsAskedOnce)
{
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (int answer : {PDB_ANSWER_NO, PDB_ANSWER_YES}) {
        SCOPED_TRACE(answer);
        Case k;
        ScratchDir outside("outside");
        std::string work = outside / "work/deep";
        k.dir.write("case.mak", "# %UseWorkingDir:\t" + work + "\n# %UseWorkingDir:\t" + work + "\nA = 1\n");
        ScriptedQuestions q({answer});
        k.r.p = PdbCreateProjectRecord((k.dir / "case.mak").c_str());
        PdbSetQuestionProc(k.r.p, ScriptedQuestions::proc, &q);
        EXPECT_EQ(PdbReadMakefile(k.r.p, (k.dir / "case.mak").c_str()), 0);
        EXPECT_EQ(q.asked.size(), 1u);
        EXPECT_FALSE(fileExists(work)); // made when make first needs it
        EXPECT_EQ(PdbUsesWorkingDir(k.r.p), answer == PDB_ANSWER_YES ? 1 : 0);
        EXPECT_EQ(std::string(k.r.p->workingDir), answer == PDB_ANSWER_YES ? work + "/" : k.dir.path() + "/");
        ASSERT_EQ(chdir(cwd), 0);
    }
    // Inside the project directory nothing is asked.
    Case inside;
    ScriptedQuestions q({PDB_ANSWER_NO});
    inside.dir.write("case.mak", "# %UseWorkingDir:\t" + (inside.dir / "wrk") + "\n");
    inside.r.p = PdbCreateProjectRecord((inside.dir / "case.mak").c_str());
    PdbSetQuestionProc(inside.r.p, ScriptedQuestions::proc, &q);
    EXPECT_EQ(PdbReadMakefile(inside.r.p, (inside.dir / "case.mak").c_str()), 0);
    EXPECT_TRUE(q.asked.empty());
    EXPECT_FALSE(fileExists(inside.dir / "wrk"));
    EXPECT_EQ(PdbUsesWorkingDir(inside.r.p), 1);
    ASSERT_EQ(chdir(cwd), 0);
}

// A grouped pattern rule ("%.c %.h: %.y", one bison run makes both) and
// another rule for one of its targets ("%.c: %.l") stay two rules, as
// make keeps them; a rule of the same target and prerequisites replaces
// the earlier one, but a grouped one defined again leaves the first.
TEST(ReaderGnuMakefiles, PatternRulesStayAlternativesAsInMake)
{
    ScratchDir scratch("patterns");
    ASSERT_EQ(system(("cp '" + kFixtures + "/patterns/calc.mk' '" + scratch.path() + "/'").c_str()), 0);
    compareWithMake(scratch.path(), "calc.mk");

    ReadResult r;
    readProject(scratch.path() + "/calc.mk", r);
    ASSERT_EQ(r.status, 0) << r.detail;
    std::multiset<std::string> rules; // "name: prerequisites | first command word"
    for (int i = 0; i < r.p->targetCount; i++) {
        PdbTarget *t = &r.p->targets[i];
        if (t->ruleKind == PDB_RULE_SINGLE && strchr(t->name, '%')) {
            std::string cmd = t->commands ? squeeze(t->commands) : "";
            rules.insert(std::string(t->name) + ": " + t->prerequisites + " | " + cmd.substr(0, cmd.find(' ')));
        }
    }
    EXPECT_EQ(rules, (std::multiset<std::string>{"%.c: %.y | $(YACC)", "%.h: %.y | $(YACC)", "%.c: %.y | yacc",
                                                  "%.h: %.y | yacc", "%.c: %.l | $(LEX)", "%.o: %.c | $(CC)",
                                                  "%.o: %.c parse.h | $(CC)"}));
    int count = 0;
    int *found = PdbFindTargets(r.p, "%.c", &count);
    ASSERT_EQ(count, 3);
    // The first grouped rule comes first, as make tries it first.
    std::vector<int> ids(found, found + count);
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(squeeze(PdbGetTarget(r.p, ids[0])->commands).substr(0, 7), "$(YACC)");
}
