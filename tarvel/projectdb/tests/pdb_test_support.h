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

#endif
