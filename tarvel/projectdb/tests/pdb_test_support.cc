/*
 * Supports tests of the project database with scratch directories, small file and shell helpers,
 * scripted answers to questions, and a comparison of two makefiles as GNU make itself understands
 * them. The comparison runs make on each file, parses the data base it prints into sorted or
 * ordered entries, and reports what one side has and the other lacks. State shared by the whole
 * process matters here: a listener registered before main resets it ahead of each test, and a file
 * type hook in pdbEditorHooks is set for as long as a ConfiguredTypes object lives. Shell commands
 * are built with paths inside single quotes, so directory and file names passed in must not
 * contain that character.
 */
#include "pdb_test_support.h"

#include <gtest/gtest.h>

#include "projectdb/pdb_hooks.h"
#include "projectdb/pdb_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <cstdlib>
#include <fnmatch.h>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

ScratchDir::ScratchDir(const std::string &tag)
{
    std::string templ = std::string(TARVEL_TEST_BINARY_DIR) + "/scratch-" + tag + "-XXXXXX";
    // mkdtemp replaces the six trailing X characters in place and creates the directory, so it
    // needs the writable buffer of templ, and the X run must stay at the very end.
    char *made = mkdtemp(templ.data());
    path_ = made ? made : templ;
}

ScratchDir::~ScratchDir()
{
    // A test may leave directories without write or search permission, which rm could not empty,
    // so permissions are restored first. The semicolon lets rm run whatever chmod returned, and
    // system() then reports the status of rm alone.
    std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path_.c_str());
}

void ScratchDir::write(const std::string &name, const std::string &text) const
{
    // The temporary stream is flushed and closed at the end of this statement, so a command
    // started afterwards sees the full text. An existing file is truncated, and the parent
    // directory has to exist already.
    std::ofstream(*this / name) << text;
}

void ScratchDir::mkdir(const std::string &name) const
{
    ::mkdir((*this / name).c_str(), 0775);
}

bool fileExists(const std::string &path)
{
    struct stat st;
    // lstat does not follow links, so a symbolic link counts as existing even when its target is
    // gone.
    return lstat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string &path)
{
    // A file that cannot be opened reads as "", just like an empty one; fileExists tells the two
    // apart.
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

ProjectHolder::ProjectHolder(const std::string &makefile) : p(PdbCreateProjectRecord(makefile.c_str())) {}

ProjectHolder::~ProjectHolder()
{
    PdbFreeProject(p);
}

std::string take(char *s)
{
    // The text is copied before the buffer is released. A null pointer becomes "(null)", so a
    // comparison in a test fails readably instead of crashing, and free accepts null.
    std::string r = s ? s : "(null)";
    free(s);
    return r;
}

int ScriptedQuestions::proc(const char *question, unsigned flags, void *self)
{
    // self is the ScriptedQuestions object handed over as the callback's context pointer; it has
    // to outlive the calls.
    auto *q = static_cast<ScriptedQuestions *>(self);
    q->asked.emplace_back(question);
    q->flags.push_back(flags);
    // Without a script the answer is 1. Otherwise the question just recorded picks the answer by
    // its index, held at the last one: with answers {2, 0}, the first question gets 2 and the
    // second and later ones get 0.
    if (q->answers.empty())
        return 1;
    size_t i = q->asked.size() - 1;
    return q->answers[i < q->answers.size() ? i : q->answers.size() - 1];
}

std::string commandOutput(const std::string &command)
{
    FILE *f = popen(command.c_str(), "r");
    if (!f)
        return "";
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        out.append(buf, n);
    // The command's exit status is dropped. readDatabase depends on that, because the make it runs
    // ends in an error by design.
    pclose(f);
    return out;
}

int makeDryRun(const std::string &dir, const std::string &makefile)
{
    // --eval adds a goal whose recipe is the shell's no-op, so make must parse the entire makefile
    // but has nothing of the user's to build. The result is the raw value from system(), so
    // compare it with 0 rather than reading it as an exit code.
    std::string cmd = "cd '" + dir + "' && make -n -f '" + makefile +
                      "' --eval='tarvel-check:;@:' tarvel-check >/dev/null 2>&1";
    return system(cmd.c_str());
}

namespace {

// Every test starts from the same process-wide state, whatever ran before
// it (the binary runs shuffled and repeated): the test binary directory as
// current directory (opening a project, a "# %UseWorkingDir:" line and a
// working directory change enter other ones, often scratch directories
// removed since), no error number or detail, and the suffix table and
// global suffix rules as built in.
class ProcessStateReset : public ::testing::EmptyTestEventListener {
    // gtest calls this before it constructs the test's fixture, so fixture constructors and SetUp
    // already see the reset state.
    void OnTestStart(const ::testing::TestInfo &) override
    {
        if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
            perror(TARVEL_TEST_BINARY_DIR);
        pdbError = 0;
        PdbClearErrorDetail();
        pdbResetSuffixTables();
    }
};

// The initializer runs during static initialization, which registers the listener without any call
// from a test. The listener list takes ownership of the object, so it is not deleted here.
const bool processStateResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return true;
}();

} // namespace

std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty list.
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    // readdir returns entries in no defined order; sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

struct TypePatterns {
    const char *name;
    std::vector<const char *> patterns;
};

// In the configuration's order: the first type whose pattern matches.
const TypePatterns configuredTypes[] = {
    {"C", {"*.c"}},
    {"CXX", {"*.cc", "*.cpp", "*.cxx", "*.C", "*.c++"}},
    {"INC", {"*.h", "*.hh", "*.hpp", "*.hxx", "*.H"}},
    {"FORTRAN", {"*.f", "*.for", "*.f77", "*.f90", "*.f95", "*.F", "*.F90"}},
    {"LEX", {"*.l", "*.lex"}},
    {"YACC", {"*.y", "*.yy"}},
    {"MAKEFILE", {"Makefile", "makefile", "GNUmakefile", "*.mk", "*.mak"}},
    {"OBJ", {"*.o"}},
    {"LIB", {"*.a", "*.so"}},
    {"BINARY", {"*", "*.out"}},
};

int chooseConfiguredTypes(ProjectWindow *, char **names, const char **types, int count, int)
{
    for (int i = 0; i < count; i++) {
        // Patterns such as "Makefile" have no wildcard and match only the last path component:
        // "src/Makefile" has to be tested as "Makefile".
        const char *base = strrchr(names[i], '/');
        base = base ? base + 1 : names[i];
        // The search stops at the first match, so BINARY must remain the last row: its "*" matches
        // whatever is left, for example "libx.so.1", which "*.so" does not match. The names stored
        // are string literals, so they stay valid after the call.
        for (const TypePatterns &t : configuredTypes)
            if (std::any_of(t.patterns.begin(), t.patterns.end(),
                            [base](const char *pattern) { return fnmatch(pattern, base, 0) == 0; })) {
                types[i] = t.name;
                break;
            }
    }
    return 0;
}

} // namespace

ConfiguredTypes::ConfiguredTypes()
{
    // There is a single hook for the process, and the destructor sets it to null instead of
    // restoring an earlier value, so these objects should not overlap in lifetime.
    pdbEditorHooks.chooseTargetTypes = chooseConfiguredTypes;
}

ConfiguredTypes::~ConfiguredTypes()
{
    pdbEditorHooks.chooseTargetTypes = nullptr;
}

void ConfiguredTypes::apply(PdbProject *p)
{
    // Make's subst turns each single quote in a name into '\'' so that the name survives the
    // shell: it's.o is passed as 'it'\''s.o'.
    const char *quoted = "'$(subst ','\\'',$@)' '$(subst ','\\'',$<)'";
    // Linking names all prerequisites with $^, while the archive command uses $? to pass just the
    // members newer than the library. OBJ to BINARY has no suffix rule because BINARY's first
    // pattern, "*", has no suffix.
    struct {
        const char *source, *target;
        std::string command;
        const char *rule; // the suffixes of the two types' first patterns
    } conversions[] = {
        {"C", "OBJ", std::string("$(CC) -c -o ") + quoted + " $(CFLAGS) $(CPPFLAGS)", ".c.o"},
        {"CXX", "OBJ", std::string("$(CXX) -c -o ") + quoted + " $(CXXFLAGS) $(CPPFLAGS)", ".cc.o"},
        {"FORTRAN", "OBJ", std::string("$(FC) -c -o ") + quoted + " $(FFLAGS)", ".f.o"},
        {"LEX", "C", "$(LEX) $(LFLAGS) -t '$(subst ','\\'',$<)' > '$(subst ','\\'',$@)'", ".l.c"},
        {"YACC", "C", "$(YACC) $(YFLAGS) -o '$(subst ','\\'',$@)' '$(subst ','\\'',$<)'", ".y.c"},
        {"OBJ", "BINARY", "$(LD) -o '$(subst ','\\'',$@)' $(foreach f,$^,'$(subst ','\\'',$f)') $(LDFLAGS)", nullptr},
        {"OBJ", "LIB", "$(AR) $(ARFLAGS) '$(subst ','\\'',$@)' $(foreach f,$?,'$(subst ','\\'',$f)')", ".o.a"},
    };
    std::vector<int> sources, targets;
    std::vector<std::string> texts;
    for (auto &c : conversions) {
        sources.push_back(PdbTypeId(p, c.source));
        targets.push_back(PdbTypeId(p, c.target));
        texts.push_back(c.command);
    }
    // The raw pointers are taken only once texts is complete, since growing that vector could move
    // its strings. Entry i of sources, targets, commands and rules describes the same conversion.
    std::vector<char *> commands, rules;
    for (size_t i = 0; i < texts.size(); i++) {
        commands.push_back(texts[i].data());
        rules.push_back(const_cast<char *>(conversions[i].rule));
    }
    PdbBuildConversionGraph(p, sources.data(), targets.data(), commands.data(), rules.data(), (int)texts.size());
    std::vector<const char *> names;
    std::vector<int> flags;
    for (const TypePatterns &t : configuredTypes) {
        names.push_back(t.name);
        // Edited sources that are made automatically, and the makefiles.
        std::string n = t.name;
        flags.push_back(n == "OBJ" || n == "LIB" || n == "BINARY" ? 0 : n == "MAKEFILE" ? 5 : 7);
    }
    PdbSetTypeFlags(p, names.data(), flags.data(), (int)names.size());
}

std::string squeeze(const std::string &text)
{
    std::string out;
    bool blank = false;
    for (char c : text) {
        if (c == ' ' || c == '\t' || c == '\n') {
            // A separator is only remembered here and written when the next visible character
            // arrives. Leading blanks are dropped because out is still empty, and trailing ones
            // are never written: "  a \t b " becomes "a b".
            blank = !out.empty();
            continue;
        }
        if (blank)
            out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

namespace {

// make -pnrR's data base of the makefile, cut into comparable entries:
// section name and the entry's lines without make's remarks, blanks
// squeezed, the makefile's name as MK.
struct Database {
    // The value keeps the assignment operator, as in "= x" or ":= x", so a change of flavour
    // counts as a change. A multi-line variable is stored as "define" followed by its lines up to
    // endef.
    std::map<std::string, std::string> variables; // name: definition
    std::vector<std::string> files, patterns, other;
};

const char *const projectOwnMacros[] = {"PROJECT_DIR",        "IDE_WORKING_DIR", "IDE_BLIND_INCLUDES",
                                        "IDE_BLIND_LIBS",     "DEPEND_INCLUDES", "ALLDEFINES",
                                        "ALLINCLUDES"};

Database readDatabase(const std::string &dir, const std::string &makefile)
{
    // -p prints the data base, -n keeps recipes from running, and -r and -R leave out built-in
    // rules and variables. The invented goal keeps make from working on the makefile's default
    // goal; it fails, but the data base is still printed.
    std::string out = commandOutput("cd '" + dir + "' && make -pnrR --no-print-directory -f '" + makefile +
                                    "' __pdb_no_such_goal__ 2>/dev/null");
    // The full path goes first. Replacing the bare name first would turn "/t/app.mak" into
    // "/t/MK", which differs from a plain "MK".
    for (const std::string &name : {dir + "/" + makefile, makefile})
        for (size_t at; (at = out.find(name)) != std::string::npos;)
            out.replace(at, name.size(), "MK");
    Database db;
    std::istringstream in(out);
    enum { NONE, VARIABLES, FILES, PATTERNS, OTHER } section = NONE;
    std::string line, entry, defining;
    bool fromMakefile = false, notTarget = false;
    // Files the collected entry under the current section, so it has to run before section
    // changes. Entries marked as no target are discarded, and both the text and the mark are
    // cleared for the next one.
    auto flush = [&]() {
        if (!entry.empty() && !notTarget) {
            if (section == FILES)
                db.files.push_back(entry);
            else if (section == PATTERNS)
                db.patterns.push_back(entry);
            else if (section == OTHER)
                db.other.push_back(entry);
        }
        entry.clear();
        notTarget = false;
    };
    // The sections compared; the others (the directories make looked in,
    // whose file counts the saved project's own files change, and
    // statistics) are not.
    const std::pair<const char *, int> sections[] = {
        {"# Variables", VARIABLES},       {"# Files", FILES},
        {"# Implicit Rules", PATTERNS},   {"# VPATH Search Paths", OTHER},
        {"# Pattern-specific Variable Values", OTHER}, {"# Directories", NONE},
        {"# files hash-table stats", NONE}, {"# variable set hash-table stats", NONE},
        {"# strcache", NONE}, {"# Finished Make data base", NONE}};
    while (std::getline(in, line)) {
        // Inside a define, a body line may look like a heading, so headings are recognised only
        // when no definition is open.
        if (defining.empty() && line.rfind("# ", 0) == 0) {
            auto found = std::find_if(std::begin(sections), std::end(sections),
                                      [&](const auto &sec) { return line.rfind(sec.first, 0) == 0; });
            if (found != std::end(sections)) {
                flush();
                section = static_cast<decltype(section)>(found->second);
                continue;
            }
        }
        if (section == VARIABLES) {
            if (!defining.empty()) {
                db.variables[defining] += squeeze(line) + "\n";
                if (line == "endef")
                    defining.clear();
                continue;
            }
            if (line.rfind("# makefile (from ", 0) == 0) {
                fromMakefile = true;
                continue;
            }
            // The flag outlasts blank lines and further remarks and is cleared by the next
            // definition, so each "# makefile (from" remark admits one variable. Those of other
            // origins, such as the environment, are skipped.
            if (!fromMakefile || line.empty() || line[0] == '#')
                continue;
            fromMakefile = false;
            bool assigns = line.find(" = ") != std::string::npos || line.find(" := ") != std::string::npos;
            if (!assigns && (line.rfind("define ", 0) == 0 || line.rfind("override define ", 0) == 0)) {
                defining = squeeze(line.substr(line.find("define ") + 7));
                db.variables[defining] = "define\n";
                continue;
            }
            size_t eq = line.find(" = "), colon = line.find(" := ");
            // npos is the largest size_t, so min picks whichever operator was found, or the
            // earlier of two: "A = x := y" splits into "A" and "= x := y".
            size_t at = std::min(eq, colon);
            if (at == std::string::npos)
                continue;
            std::string name = line.substr(0, at);
            if (name != "MAKEFILE_LIST")
                db.variables[name] = squeeze(line.substr(at));
            continue;
        }
        if (section == NONE)
            continue;
        if (line.empty()) {
            flush();
            continue;
        }
        // Make puts this remark before files it merely knows of, such as plain prerequisites
        // without a rule; flush then drops the entry.
        if (line == "# Not a target:") {
            notTarget = true;
            continue;
        }
        if (line[0] == '#')
            continue;
        entry += squeeze(line) + "\n";
    }
    // The last entry may end with the output instead of a blank line or heading.
    flush();
    // The saved makefile's own name, declared phony, is no rule of the user's.
    for (std::string &e : db.files)
        if (e.rfind(".PHONY:", 0) == 0) {
            // ".PHONY: all MK" becomes ".PHONY: all", while ".PHONY: MK" shrinks to ".PHONY:",
            // which the erase below removes.
            std::string words = e.substr(7, e.find('\n') - 7), kept;
            std::istringstream w(words);
            for (std::string word; w >> word;)
                if (word != "MK")
                    kept += " " + word;
            e = ".PHONY:" + kept + e.substr(e.find('\n'));
        }
    db.files.erase(std::remove_if(db.files.begin(), db.files.end(),
                                  [](const std::string &e) {
                                      return e.rfind("MK:", 0) == 0 || e == ".PHONY:\n" ||
                                             e.rfind("__pdb_no_such_goal__:", 0) == 0;
                                  }),
                   db.files.end());
    // File entries come out in hash table order, which means nothing, so they are sorted. Patterns
    // stay as printed, because their order affects which rule make picks.
    std::sort(db.files.begin(), db.files.end());
    return db;
}

// The entries of a missing in b, each on lines of its own after what.
std::string missingIn(const char *what, const std::vector<std::string> &a, const std::vector<std::string> &b)
{
    std::string out;
    // A multiset pairs entries one for one, so duplicates count: if a holds an entry twice and b
    // once, it is reported once.
    std::multiset<std::string> left(b.begin(), b.end());
    for (auto &e : a) {
        auto it = left.find(e);
        if (it != left.end())
            left.erase(it);
        else
            out += std::string(what) + ":\n" + e;
    }
    return out;
}

} // namespace

std::string makeDatabaseDifference(const std::string &dir, const std::string &original, const std::string &saved)
{
    Database a = readDatabase(dir, original), b = readDatabase(dir, saved);
    std::string out;
    for (auto &[name, value] : a.variables) {
        auto it = b.variables.find(name);
        if (it == b.variables.end())
            out += "variable lost: " + name + value + "\n";
        else if (it->second != value)
            out += "variable changed: " + name + value + " -> " + it->second + "\n";
    }
    // The project's own macros are excused only when they are new. If the original defines one
    // too, a loss or a changed value is still reported by the loop above.
    for (auto &[name, value] : b.variables)
        if (!a.variables.count(name) && std::find(std::begin(projectOwnMacros), std::end(projectOwnMacros), name) ==
                                            std::end(projectOwnMacros) && name.rfind("IDE_BLIND_", 0) != 0)
            out += "variable added: " + name + value + "\n";
    out += missingIn("rule lost", a.files, b.files) + missingIn("rule added", b.files, a.files);
    // When the same rules merely change places, both missingIn calls return "", so the remark
    // about order is what makes the result non-empty.
    if (a.patterns != b.patterns)
        out += missingIn("pattern rule lost", a.patterns, b.patterns) +
               missingIn("pattern rule added", b.patterns, a.patterns) +
               (a.patterns.size() == b.patterns.size() ? "pattern rules in another order\n" : "");
    if (a.other != b.other)
        out += missingIn("lost", a.other, b.other) + missingIn("added", b.other, a.other);
    return out;
}
