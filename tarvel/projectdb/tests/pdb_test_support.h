// Helpers shared by the project database tests.
#ifndef PDB_TEST_SUPPORT_H
#define PDB_TEST_SUPPORT_H

#include <string>
#include <vector>

#include "projectdb/pdb.h"

// A scratch directory below the test binary directory, removed afterwards.
class ScratchDir {
public:
    explicit ScratchDir(const std::string &tag);
    ~ScratchDir();
    const std::string &path() const { return path_; }
    std::string operator/(const std::string &name) const { return path_ + "/" + name; }
    void write(const std::string &name, const std::string &text) const;
    void mkdir(const std::string &name) const;

private:
    std::string path_;
};

bool fileExists(const std::string &path);
// The entries of a directory but "." and "..", sorted.
std::vector<std::string> listDir(const std::string &dir);
std::string readFile(const std::string &path);

// A project record for a makefile in dir, freed with the holder.
struct ProjectHolder {
    explicit ProjectHolder(const std::string &makefile = "/tmp/pdbtest/app.mak");
    ~ProjectHolder();
    PdbProject *p;
};

// Standard output of a /bin/sh command line.
std::string commandOutput(const std::string &command);

// The exit status of make reading the whole makefile in dir with -n and
// running a goal of its own, so that files the makefile names need not
// exist: 0 when make accepts the makefile.
int makeDryRun(const std::string &dir, const std::string &makefile);

// The text with each run of blanks, tabs and newlines as one blank and
// none at either end.
std::string squeeze(const std::string &text);

// Takes a malloc'd text.
std::string take(char *s);

// A question procedure that answers from a script and records what it was asked.
struct ScriptedQuestions {
    explicit ScriptedQuestions(std::vector<int> a = {}) : answers(std::move(a)) {}
    std::vector<int> answers; // used in order; the last one repeats
    std::vector<std::string> asked;
    std::vector<unsigned> flags;
    static int proc(const char *question, unsigned flags, void *self);
};

// The file types and conversions the tool configuration gives a project,
// as the project window sets them up before it populates one: sources of
// C, C++, Fortran, lex and yacc into object files (a parser's or scanner's
// through C), object files into programs and libraries, with the
// configuration's commands; a file's type by the configuration's name
// patterns. While one lives the project database asks it for file types.
struct ConfiguredTypes {
    ConfiguredTypes();
    ~ConfiguredTypes();
    ConfiguredTypes(const ConfiguredTypes &) = delete;
    ConfiguredTypes &operator=(const ConfiguredTypes &) = delete;
    // Gives the project the configuration's conversions.
    static void apply(PdbProject *p);
};

// What make -pnrR reads differently in the makefile saved from the one
// the user wrote, both in dir (a goal of neither is asked for, so nothing
// runs but the $(shell)s reading runs): the rules with their prerequisites
// and recipes, the pattern rules in order, vpath and the variables the
// makefile defines. The project's own macros that the original does not
// define, and the saved file declaring its own name phony, are no
// difference; the makefiles' names count as one. "" when none.
std::string makeDatabaseDifference(const std::string &dir, const std::string &original, const std::string &saved);

#endif
