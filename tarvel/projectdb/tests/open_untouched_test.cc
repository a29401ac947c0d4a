// Opening and populating a project write nothing into the user's tree: no
// project or working makefile, no side file, no directory for a target;
// make (PdbUpdateForMake) and a save are the first to write.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "pdb_test_support.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_writer.h"

namespace {

// Every entry below dir, sorted: its relative path, kind and permission
// bits, and for a file its whole contents.
void snapshotInto(const std::string &dir, const std::string &rel, std::vector<std::string> &out)
{
    DIR *d = opendir((dir + rel).c_str());
    if (!d)
        return;
    std::vector<std::string> names;
    while (dirent *e = readdir(d))
        if (strcmp(e->d_name, ".") && strcmp(e->d_name, ".."))
            names.push_back(e->d_name);
    closedir(d);
    std::sort(names.begin(), names.end());
    for (const std::string &n : names) {
        std::string path = rel + "/" + n;
        struct stat st;
        if (lstat((dir + path).c_str(), &st) != 0)
            continue;
        std::string mode = std::to_string(st.st_mode & 07777);
        if (S_ISDIR(st.st_mode)) {
            out.push_back("dir " + path + " " + mode);
            snapshotInto(dir, path, out);
        } else {
            out.push_back("file " + path + " " + mode + "\n" + readFile(dir + path));
        }
    }
}

std::vector<std::string> snapshot(const std::string &dir)
{
    std::vector<std::string> out;
    snapshotInto(dir, "", out);
    return out;
}

// The entries one snapshot holds and the other not, marked - and +.
std::string changes(const std::vector<std::string> &before, const std::vector<std::string> &after)
{
    std::string out;
    for (const std::string &e : before)
        if (std::find(after.begin(), after.end(), e) == after.end())
            out += "- " + e.substr(0, e.find('\n')) + "\n";
    for (const std::string &e : after)
        if (std::find(before.begin(), before.end(), e) == before.end())
            out += "+ " + e.substr(0, e.find('\n')) + "\n";
    return out;
}

struct Case {
    const char *name;
    const char *makefile; // opened, relative to the scratch directory
    std::vector<std::pair<std::string, std::string>> files; // written first ("" text: a directory)
    const char *fixture;  // copied in as the makefile, or NULL
    const char *made;     // a directory make needs, made by PdbUpdateForMake, or NULL
};

const std::string fixtures = std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures/";

} // namespace

TEST(PdbOpenWritesNothing, OpenAndPopulateLeaveTheTreeAsItWas)
{
    const Case cases[] = {
        // Python's configured makefile: its targets lie in Lib, Modules,
        // Objects, Parser and Python, none of which exist beside it.
        {"python config", "Makefile", {}, "gnu/python-config.mk", "Modules"},
        {"groff devps", "Makefile", {}, "gnu/groff-devps.mk", nullptr},
        {"xz examples", "Makefile", {}, "gnu/xz-examples.mk", nullptr},
        // A plain N.mak: no rewrite and no N.mak.orig before a save; a
        // working makefile of an earlier session stays as it is.
        {"plain N.mak", "plain.mak", {{"plain.wrk", "# stale\n"}}, "plain.mak", nullptr},
        {"annotated", "annotated.mak", {{"annotated_part.inc", ""}}, "annotated.mak", nullptr},
        {"layout", "layout.mak", {}, "layout.mak", nullptr},
        // Objects in directories that do not exist yet, and a separate
        // working directory that does not exist yet.
        {"objects below",
         "build.mk",
         {{"build.mk", "CC = gcc\napp: obj/main.o lib/x/util.o\n\t$(CC) -o $@ $^\n"
                       "obj/main.o: src/main.c\n\t$(CC) -c -o $@ $<\n"},
          {"src", ""},
          {"src/main.c", "int main(void) { return 0; }\n"}},
         nullptr,
         "obj"},
        {"working dir",
         "w.mak",
         {{"w.mak", "#\n#\tFile is generated automatically! Don't edit it!\n#\n# %UseWorkingDir:\t@DIR@/work\n"
                    "#\n\nall : sub/a.o\n\t@:\n"}},
         nullptr,
         "work"},
    };
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir("untouched");
        for (auto &[name, text] : c.files) {
            if (name == "annotated_part.inc") {
                ASSERT_EQ(system(("cp '" + fixtures + name + "' '" + dir.path() + "'").c_str()), 0);
            } else if (text.empty()) {
                dir.mkdir(name);
            } else {
                std::string t = text;
                for (size_t at; (at = t.find("@DIR@")) != std::string::npos;)
                    t.replace(at, 5, dir.path());
                dir.write(name, t);
            }
        }
        if (c.fixture) {
            ASSERT_EQ(system(("cp '" + fixtures + c.fixture + "' '" + (dir / c.makefile) + "'").c_str()), 0);
        }
        std::vector<std::string> before = snapshot(dir.path());

        PdbProject *p = PdbOpenProject((dir / c.makefile).c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << take(PdbErrorText(pdbError));
        ScriptedQuestions q({PDB_ANSWER_YES});
        PdbSetQuestionProc(p, ScriptedQuestions::proc, &q);
        EXPECT_EQ(PdbPopulate(p, nullptr, nullptr), 0);
        EXPECT_EQ(changes(before, snapshot(dir.path())), "");
        EXPECT_TRUE(q.asked.empty()) << q.asked.front();

        // Make is the first to write: the working makefile and the
        // directories its targets need.
        ASSERT_EQ(PdbUpdateForMake(p), 0) << take(PdbErrorText(pdbError));
        std::string name = std::string(p->projectName);
        EXPECT_TRUE(fileExists(std::string(p->workingDir) + name + ".wrk"));
        if (c.made) {
            EXPECT_TRUE(fileExists(dir / c.made));
        }
        EXPECT_FALSE(fileExists(dir / name + ".mak") && std::string(c.makefile) != name + ".mak");
        PdbFreeProject(p);
        ASSERT_EQ(chdir(cwd), 0);
    }
}
