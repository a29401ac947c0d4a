// Bringing files in as targets and sources; out-of-date checks; object
// files; renaming a target after its file moved.
#include <gtest/gtest.h>
#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <sys/time.h>

#include "pdb_test_support.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"

#include <algorithm>
#include <dirent.h>
#include <unistd.h>
#include <vector>

namespace {

// Runs the calls that bring real files into a project, and those that check, rename or clean built
// files, and compares both the target records and the files on disk. Each FileProject has its own
// scratch directory and a record for app.mak in it, freed while the directory still exists; files
// to import come from a second directory outside. Its age function sets access and modification
// time to a number of seconds ago, so tests of build order don't depend on how fast they run. The
// name tests go furthest: a file is added, the makefiles are written, make itself runs them, and
// the project is opened again.
struct FileProject {
    ScratchDir dir{"tfiles"};
    PdbProject *p = PdbCreateProjectRecord((dir / "app.mak").c_str());
    ~FileProject() { PdbFreeProject(p); }
    void age(const std::string &name, int secondsAgo)
    {
        struct timeval tv[2];
        gettimeofday(&tv[0], nullptr);
        tv[0].tv_sec -= secondsAgo;
        tv[1] = tv[0];
        utimes((dir / name).c_str(), tv);
    }
};

} // namespace

TEST(TargetFiles, AddTargetCopiesByModeAndRefusesRuleNames)
{
    FileProject f;
    ScratchDir outside("outside");
    outside.write("tool.sh", "echo\n");
    // The permissions differ from those that a newly created file usually gets, so the check on
    // the copy shows that they were carried over.
    chmod((outside / "tool.sh").c_str(), 0750);
    // A folder id of -1 puts the new target into the root folder, as the member check below
    // confirms.
    int id = PdbAddTarget(f.p, (outside / "tool.sh").c_str(), PDB_RULE_SINGLE, -1, 0, nullptr, nullptr);
    ASSERT_GE(id, 0) << take(PdbGetErrorDetail());
    EXPECT_EQ(readFile(f.dir / "tool.sh"), "echo\n");
    struct stat st;
    ASSERT_EQ(stat((f.dir / "tool.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0750u);
    EXPECT_STREQ(PdbGetTarget(f.p, id)->name, "tool.sh");
    EXPECT_GE(PdbFolderMemberIndex(f.p, PdbGetRootFolder(f.p), id), 0);
    EXPECT_TRUE(fileExists(outside / "tool.sh")); // mode 0 copies

    // A file already in the project directory: nothing copied, a target made.
    f.dir.write("in.txt", "keep\n");
    // Source and destination are the same file here. Copying it onto itself could empty it, hence
    // the check of its contents.
    int in = PdbAddTarget(f.p, (f.dir / "in.txt").c_str(), PDB_RULE_DOUBLE, -1, 0, nullptr, nullptr);
    ASSERT_GE(in, 0);
    EXPECT_EQ(readFile(f.dir / "in.txt"), "keep\n");

    // Mode 2 moves.
    outside.write("moved.c", "int x;\n");
    ASSERT_GE(PdbAddTarget(f.p, (outside / "moved.c").c_str(), PDB_RULE_SINGLE, -1, 2, nullptr, nullptr), 0);
    EXPECT_FALSE(fileExists(outside / "moved.c"));
    EXPECT_TRUE(fileExists(f.dir / "moved.c"));

    // A single-colon rule of the name exists.
    PdbClearErrorDetail();
    // The rule made by the first add already holds this name. The error detail was cleared just
    // before, so the name found in it comes from this call.
    EXPECT_EQ(PdbAddTarget(f.p, (f.dir / "tool.sh").c_str(), PDB_RULE_SINGLE, -1, 1, nullptr, nullptr), -1);
    EXPECT_EQ(pdbError, PDB_ERR_DOUBLE_TARGET);
    EXPECT_NE(take(PdbGetErrorDetail()).find("tool.sh"), std::string::npos);

    // The folder id is well formed, but no folder 77 was made in this project, and the add as a
    // whole is refused.
    EXPECT_EQ(PdbAddTarget(f.p, (outside / "tool.sh").c_str(), PDB_RULE_SINGLE, PdbMakeId(PDB_KIND_FOLDER, 77), 1,
                           nullptr, nullptr),
              -1);
    EXPECT_EQ(pdbError, PDB_ERR_GENERIC);
}

// A file imported over another file of the same name in the project is
// replaced only when the user says so; with no one to ask it is refused.
TEST(TargetFiles, ImportOverAProjectFileOfTheSameNameAsks)
{
    struct Row {
        const char *name;
        bool ask;   // a question procedure is installed
        int answer; // its answer
        int mode;   // 0 copies, 2 moves
        bool replaced;
    } rows[] = {
        {"no one to ask", false, 0, 0, false},
        {"no", true, PDB_ANSWER_NO, 0, false},
        {"no, moving", true, PDB_ANSWER_NO, 2, false},
        {"yes", true, PDB_ANSWER_YES, 0, true},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        FileProject f;
        ScratchDir outside("outside");
        f.dir.write("data.c", "int mine;\n");
        outside.write("data.c", "int theirs;\n");
        // One answer is scripted for each row. The object also records the questions put to it,
        // which shows whether the user was asked, and how often.
        ScriptedQuestions q({r.answer});
        if (r.ask)
            PdbSetQuestionProc(f.p, ScriptedQuestions::proc, &q);
        PdbClearErrorDetail();
        int id = PdbAddTarget(f.p, (outside / "data.c").c_str(), PDB_RULE_NAMED, -1, r.mode, nullptr, nullptr);
        // The contents on disk are checked before the returned id, because losing the user's own
        // file is the worse failure.
        EXPECT_EQ(readFile(f.dir / "data.c"), r.replaced ? "int theirs;\n" : "int mine;\n");
        EXPECT_EQ(q.asked.size(), r.ask ? 1u : 0u);
        if (r.ask) {
            // The question must name the file that would be overwritten, not the one being
            // imported.
            EXPECT_NE(q.asked[0].find(f.dir / "data.c"), std::string::npos) << q.asked[0];
        }
        // This matters for the row that moves: the source may be deleted only after the
        // replacement has been agreed to.
        EXPECT_TRUE(fileExists(outside / "data.c") || r.replaced) << "a refused move keeps the source";
        if (r.replaced) {
            EXPECT_GE(id, 0);
        } else {
            EXPECT_EQ(id, -1);
            // A "no" from the user is a decision and leaves pdbError at 0, though the result is -1
            // in both cases. Without anyone to ask, the existing file is reported as an error,
            // EEXIST.
            EXPECT_EQ(pdbError, r.ask ? 0 : EEXIST);
        }
        if (!r.ask) {
            EXPECT_NE(take(PdbGetErrorDetail()).find("exists"), std::string::npos);
        }
        PdbClearErrorDetail();
    }
}

TEST(TargetFiles, SourceChildOfARuleIsAddedAsASource)
{
    FileProject f;
    int app = PdbCreateTargets(f.p, "app", "main.o", "\tcc -o app main.o", PDB_RULE_SINGLE)->id;
    PdbTarget *src = PdbNewSourceTarget(f.p, "util.c", 1, 0);
    ASSERT_NE(src, nullptr);
    // The id is kept and the target looked up again after PdbAddChild, so the later checks don't
    // lean on a pointer taken before the project changed.
    int util = src->id;
    EXPECT_EQ(src->flags & PDB_TARGET_REVCTL, 0);
    EXPECT_NE(src->flags & PDB_TARGET_PROJECT_FILE, 0);
    EXPECT_EQ(PdbAddChild(f.p, app, util), 0);
    PdbTarget *a = PdbGetTarget(f.p, app);
    // Adding a child has to change the prerequisite text as well as the link, since the text is
    // what a makefile rule is made of. The next check follows the link from the child back to its
    // parent.
    EXPECT_NE(std::string(a->prerequisites).find("util.c"), std::string::npos) << a->prerequisites;
    EXPECT_EQ(PdbFirstListerOf(f.p, util), app);
    EXPECT_EQ(PdbGetTarget(f.p, util)->flags & PDB_TARGET_REVCTL, 0); // its own flags kept
}

TEST(TargetFiles, FillNewFileNeverOverwrites)
{
    FileProject f;
    // Neither new nor new/dir exists yet; the call has to create both on the way to the file.
    std::string fresh = f.dir / "new/dir/file.txt";
    EXPECT_EQ(PdbFillNewFile(f.p, fresh.c_str(), "hello\n", 0640), 0);
    EXPECT_EQ(readFile(fresh), "hello\n");
    struct stat st;
    ASSERT_EQ(stat(fresh.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The result is 0 although nothing is written, so success means that a file with contents is
    // there, not that it holds the given text.
    EXPECT_EQ(PdbFillNewFile(f.p, fresh.c_str(), "other\n", 0644), 0);
    EXPECT_EQ(readFile(fresh), "hello\n");
    f.dir.write("empty.txt", "");
    // An existing file of length zero counts as not yet filled, and is the one case here where a
    // file already present is written to.
    EXPECT_EQ(PdbFillNewFile(f.p, (f.dir / "empty.txt").c_str(), "filled\n", 0644), 0);
    EXPECT_EQ(readFile(f.dir / "empty.txt"), "filled\n");
    EXPECT_EQ(PdbFillNewFile(f.p, "relative/path", "x", 0644), PDB_ERR_GENERIC);
}

TEST(TargetFiles, OutOfDate)
{
    FileProject f;
    int app = PdbCreateTargets(f.p, "app", "main.o", "\tcc", PDB_RULE_SINGLE)->id;
    // The rules form a chain in which app needs main.o and main.o needs main.c, so the checks
    // below can tell a full walk from a look at direct prerequisites alone.
    PdbCreateTargets(f.p, "main.o", "main.c", "\tcc -c", PDB_RULE_SINGLE);
    PdbCreateTargets(f.p, "main.c", nullptr, nullptr, PDB_RULE_NAMED);
    PdbTarget *t = PdbGetTarget(f.p, app);
    EXPECT_EQ(PdbTargetIsOutdated(f.p, t), 1); // no file at all
    f.dir.write("app", "");
    f.dir.write("main.o", "");
    // Both app and main.o exist by now. The missing file is two levels down, and that is enough to
    // make app outdated.
    EXPECT_EQ(PdbTargetIsOutdated(f.p, t), 1); // main.c is missing
    f.dir.write("main.c", "");
    // The ages run from source to result, 300, 200 and 100 seconds, so every file is newer than
    // what it is made from.
    f.age("main.c", 300);
    f.age("main.o", 200);
    f.age("app", 100);
    EXPECT_EQ(PdbTargetIsOutdated(f.p, t), 0);
    EXPECT_EQ(PdbChildIsOutdated(f.p, app, -1), 0);
    f.age("main.c", 10); // the source changed after everything was built
    // At 10 seconds old, main.c is newer than main.o at 200, while app at 100 is still newer than
    // main.o. Comparing app with its direct prerequisite alone would call it up to date.
    EXPECT_EQ(PdbTargetIsOutdated(f.p, t), 1);
    // An index past the end of the children also returns 0, the answer for an up-to-date child. A
    // caller that needs to know the difference must look at pdbError.
    EXPECT_EQ(PdbChildIsOutdated(f.p, app, 5), 0);
    EXPECT_EQ(pdbError, PDB_ERR_BAD_ID);
}

TEST(TargetFiles, ObjectFilesAndRenames)
{
    FileProject f;
    int lib = PdbCreateTargets(f.p, "lib.a", "obj/a.o", "\tar rcs $@ $^", PDB_RULE_SINGLE)->id;
    int src = PdbNewSourceTarget(f.p, "a.c", 0, 1)->id;
    EXPECT_TRUE(fileExists(f.dir / "a.c")); // created empty
    // The object target is wired by hand: its class, the source it is compiled from and the target
    // it is linked into. The rename below relies on the source link to find the object file that
    // has to follow.
    PdbTarget *o = PdbCreateTargets(f.p, "obj/a.o", "a.c", "\tcc -c a.c", PDB_RULE_NAMED);
    o->targetClass = PDB_CLASS_OBJECT;
    o->data.object.source = src;
    o->data.object.linkedInto = lib;
    int obj = o->id;
    f.dir.mkdir("obj");
    f.dir.write("obj/a.o", "object code");

    char **paths = nullptr;
    int *ids = nullptr;
    int n = PdbListObjectFiles(f.p, &paths, &ids, 1);
    // No lib.a was written to disk, yet it is counted, so the list is drawn from the targets and
    // not from a directory scan. The strings and both arrays belong to the caller.
    ASSERT_EQ(n, 2);
    EXPECT_EQ(ids[0], lib); // the target it is linked into comes first
    EXPECT_EQ(ids[1], obj);
    EXPECT_EQ(std::string(paths[1]), f.dir / "obj/a.o");
    for (int i = 0; i < n; i++)
        free(paths[i]);
    free(paths);
    free(ids);

    // The file of a.c moved to b.c: the object file follows.
    ASSERT_EQ(rename((f.dir / "a.c").c_str(), (f.dir / "b.c").c_str()), 0);
    // The file is moved first and the project told afterwards; this call brings the records into
    // line with what is already on disk.
    ASSERT_EQ(PdbRenameTargetFile(f.p, src, (f.dir / "b.c").c_str()), 0);
    EXPECT_STREQ(PdbGetTarget(f.p, src)->name, "b.c");
    // The directory obj and the suffix .o are kept and only the stem follows the source: a.c to
    // b.c turns obj/a.o into obj/b.o.
    EXPECT_STREQ(PdbGetTarget(f.p, obj)->name, "obj/b.o");
    EXPECT_EQ(readFile(f.dir / "obj/b.o"), "object code");
    EXPECT_FALSE(fileExists(f.dir / "obj/a.o"));
    // Finding the target by its new name shows that name lookup was updated too, not just the name
    // field.
    EXPECT_NE(PdbFindRuleTarget(f.p, "obj/b.o"), nullptr);

    // Cleaning goes by the current name of the object target, so it removes the renamed file.
    PdbCleanObjectFiles(f.p);
    EXPECT_FALSE(fileExists(f.dir / "obj/b.o"));
}

TEST(TargetFiles, IncludeFileJoinsImplicitDependencies)
{
    FileProject f;
    PdbTarget *o = PdbCreateTargets(f.p, "main.o", "main.c", "\tcc -c main.c", PDB_RULE_NAMED);
    o->targetClass = PDB_CLASS_OBJECT;
    int obj = o->id;
    // Neither the header nor its directory exists beforehand; both are created, and the absolute
    // path given is stored relative to the project directory.
    int id = PdbAddIncludeFile(f.p, obj, (f.dir / "inc/defs.h").c_str(), nullptr, 1, 1, nullptr);
    ASSERT_GE(id, 0) << take(PdbGetErrorDetail());
    PdbTarget *h = PdbGetTarget(f.p, id);
    EXPECT_STREQ(h->name, "inc/defs.h");
    EXPECT_EQ(h->targetClass, PDB_CLASS_SOURCE);
    EXPECT_NE(h->flags & PDB_TARGET_INCLUDE_FILE, 0);
    EXPECT_EQ(h->flags & PDB_TARGET_REVCTL, 0); // flags bit 1: not under revision control
    EXPECT_TRUE(fileExists(f.dir / "inc/defs.h"));
    PdbTarget *deps = PdbGetTarget(f.p, f.p->implicitDependencies);
    ASSERT_NE(deps, nullptr);
    EXPECT_NE(std::string(deps->prerequisites).find("inc/defs.h"), std::string::npos);
    // The object file's dependency line names the header.
    int count = 0;
    // Several targets may share the name main.o: the object target itself and a separate
    // dependency line. The loop looks for one of the second kind whose prerequisites begin with
    // the header, which the comparison of find with 0 requires.
    int *ids = PdbFindTargets(f.p, "main.o", &count);
    bool line = false;
    for (int i = 0; i < count; i++) {
        PdbTarget *t = PdbGetTarget(f.p, ids[i]);
        line = line || (t->ruleKind == PDB_RULE_DEPLINE && std::string(t->prerequisites).find("inc/defs.h") == 0);
    }
    EXPECT_TRUE(line);
}

namespace {

// Lists a directory, including the entries . and .., in sorted order, because readdir promises
// none and two lists are compared for equality. A directory that can't be opened gives an empty
// list.
std::vector<std::string> entriesOf(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            names.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

// A file name a user can have, added as the prerequisite of a rule: every
// makefile written names exactly that one file to make, and reading the
// stable makefile back gives the same single target. A name make cannot
// hold in a rule is refused before anything is made.
TEST(TargetFiles, FileNamesReachMakeAsOneName)
{
    // These characters mean something to make: a blank separates names, # starts a comment, $
    // expands, a colon ends the target list, and *, ? and [ are wildcards. Each must reach make
    // escaped so that it stands for itself.
    const char *accepted[] = {"a b.txt", "x#y.txt", "d$e.txt", "d$(shell touch ran).txt", "s:t.txt",
                              "st*r.txt", "q?.txt", "b[1].txt", "two  blanks.txt"};
    for (const char *name : accepted) {
        SCOPED_TRACE(name);
        FileProject f;
        f.dir.write(name, "x\n");
        // If "a b.txt" were split at the blank, its first half would name this existing file, and
        // make wouldn't complain. Having it here lets the later checks notice such a split.
        f.dir.write("a", "not of the project\n");
        // The recipe has make itself print the first prerequisite between angle brackets, while
        // the shell runs just the empty command. The name is therefore shown as make holds it,
        // with no shell quoting in between.
        int app = PdbCreateTargets(f.p, "app", "", "\t@:$(info <$<>)", PDB_RULE_SINGLE)->id;
        ASSERT_GE(PdbAddFileToParent(f.p, app, (f.dir / name).c_str(), nullptr, 0, 1, nullptr), 0)
            << take(PdbGetErrorDetail());
        ASSERT_EQ(PdbSave(f.p), 0);
        ASSERT_EQ(PdbExportMakefile(f.p, (f.dir / "Makefile").c_str()), 0);
        // Error output is captured with the rest, so a warning from make fails the comparison even
        // when the name is right.
        for (const char *mk : {"app.mak", "app.wrk", "Makefile"})
            EXPECT_EQ(commandOutput("cd '" + f.dir.path() + "' && make -s -f " + mk + " app 2>&1"),
                      "<" + std::string(name) + ">\n")
                << mk << ":\n"
                << readFile(f.dir / mk);
        // A file named ran would appear if the $(shell ...) in one of the names had been expanded
        // instead of taken literally.
        EXPECT_FALSE(fileExists(f.dir / "ran"));
        int n = 0;
        char **files = PdbListProjectFiles(f.p, &n);
        for (int i = 0; i < n; i++) {
            EXPECT_NE(std::string(files[i]), f.dir / "a");
            free(files[i]);
        }
        free(files);

        PdbProject *back = PdbOpenProject((f.dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(back, nullptr) << take(PdbErrorText(pdbError));
        ASSERT_EQ(PdbPopulate(back, nullptr, nullptr), 0);
        PdbTarget *t = PdbFindRuleTarget(back, name);
        ASSERT_NE(t, nullptr);
        // The two pointers must be equal: the prerequisite of app and the target found by name are
        // one object, not two with similar names.
        EXPECT_EQ(PdbGetTarget(back, PdbFindRuleTarget(back, "app")->deps[0]), t);
        EXPECT_EQ(PdbFindRuleTarget(back, "a"), nullptr);
        PdbFreeProject(back);
        // Steps out of the scratch directory, in case it had become the current one, before f is
        // destroyed at the end of the round.
        ASSERT_EQ(chdir(TARVEL_TEST_BINARY_DIR), 0);
    }
    // In a rule, ; starts a recipe, = makes an assignment, | begins order-only prerequisites, %
    // marks a pattern, lib(m.o) is an archive member and a leading ~ is a home directory. A line
    // break ends the rule, and blanks at either end of a name are lost.
    const char *refused[] = {"a;b.txt", "a\nb.txt", "x=y.txt", "p|q.txt", "p%q.txt", "back\\slash.txt",
                             "tab\tx.txt",  "trail.txt ", " lead.txt", "lib(m.o)", "~x.txt"};
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        FileProject f;
        ScratchDir outside("outside");
        outside.write(name, "x\n");
        int app = PdbCreateTargets(f.p, "app", "", "", PDB_RULE_SINGLE)->id;
        // The listing is taken after the setup and before the three refused calls, so comparing it
        // at the end shows that none of them left a file behind.
        std::vector<std::string> before = entriesOf(f.dir.path());
        PdbClearErrorDetail();
        EXPECT_EQ(PdbAddFileToParent(f.p, app, (outside / name).c_str(), nullptr, 0, 0, nullptr), -1);
        EXPECT_EQ(pdbError, EINVAL);
        EXPECT_NE(take(PdbErrorText(pdbError)).find("can't be used in a makefile"), std::string::npos);
        EXPECT_EQ(PdbAddTarget(f.p, (outside / name).c_str(), PDB_RULE_SINGLE, -1, 0, nullptr, nullptr), -1);
        EXPECT_EQ(pdbError, EINVAL);
        EXPECT_EQ(PdbNewSourceTarget(f.p, name, 0, 1), nullptr);
        EXPECT_EQ(entriesOf(f.dir.path()), before);
        EXPECT_EQ(PdbGetTarget(f.p, app)->depCount, 0);
    }
}
