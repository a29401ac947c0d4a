#include "pdb_test_support.h"

#include <gtest/gtest.h>

#include "projectdb/pdb_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

ScratchDir::ScratchDir(const std::string &tag)
{
    std::string templ = std::string(TARVEL_TEST_BINARY_DIR) + "/scratch-" + tag + "-XXXXXX";
    char *made = mkdtemp(templ.data());
    path_ = made ? made : templ;
}

ScratchDir::~ScratchDir()
{
    std::string cmd = "chmod -R u+rwx '" + path_ + "' 2>/dev/null; rm -rf '" + path_ + "'";
    if (system(cmd.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", path_.c_str());
}

void ScratchDir::write(const std::string &name, const std::string &text) const
{
    std::ofstream(*this / name) << text;
}

void ScratchDir::mkdir(const std::string &name) const
{
    ::mkdir((*this / name).c_str(), 0775);
}

bool fileExists(const std::string &path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string readFile(const std::string &path)
{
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
    std::string r = s ? s : "(null)";
    free(s);
    return r;
}

int ScriptedQuestions::proc(const char *question, unsigned flags, void *self)
{
    auto *q = static_cast<ScriptedQuestions *>(self);
    q->asked.emplace_back(question);
    q->flags.push_back(flags);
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
    pclose(f);
    return out;
}

int makeDryRun(const std::string &dir, const std::string &makefile)
{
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
    void OnTestStart(const ::testing::TestInfo &) override
    {
        if (chdir(TARVEL_TEST_BINARY_DIR) != 0)
            perror(TARVEL_TEST_BINARY_DIR);
        pdbError = 0;
        PdbClearErrorDetail();
        pdbResetSuffixTables();
    }
};

const bool processStateResetInstalled = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new ProcessStateReset);
    return true;
}();

} // namespace

std::vector<std::string> listDir(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}
