// Stable, working and current paths of targets; working copies in a
// project with a separate working directory.
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "pdb_test_support.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_workcopy.h"

namespace {

// A project whose makefile would lie in proj/, with work/ beside it as the separate working
// directory unless the argument is false. The makefile itself is not written; the tests build
// their targets in memory.
struct WorkProject {
    ScratchDir dir{"work"};
    // Both paths end in a slash, so a test can append a relative name directly. They are built
    // from dir, which must stay declared before them.
    std::string proj = dir / "proj/", work = dir / "work/";
    PdbProject *p;
    explicit WorkProject(bool separate = true)
    {
        dir.mkdir("proj");
        dir.mkdir("work");
        p = PdbCreateProjectRecord((proj + "app.mak").c_str());
        if (separate) {
            // The project holds this path as heap memory, so the old string is freed and its
            // replacement comes from strdup. The layout flag is set along with it; together they
            // make the working directory a separate one.
            free(p->workingDir);
            p->workingDir = strdup(work.c_str());
            p->layoutFlags |= PDB_LAYOUT_WORKING_DIR;
        }
    }
    ~WorkProject() { PdbFreeProject(p); }
    // Hands out the id and not the pointer; the tests fetch the target again with PdbGetTarget
    // when they need its fields.
    int target(const char *name, int kind = PDB_RULE_NAMED, int cls = PDB_CLASS_SOURCE)
    {
        PdbTarget *t = PdbCreateTargets(p, name, "", nullptr, kind);
        t->targetClass = cls;
        return t->id;
    }
};

} // namespace

TEST(WorkCopy, PathsOfTargets)
{
    WorkProject w;
    int rel = w.target("src/a.c");
    // An absolute name is its own stable path, but its working copy goes directly into the working
    // directory under the last component: /usr/include/stdio.h becomes work/stdio.h.
    int abs = w.target("/usr/include/stdio.h");
    int imp = w.target("libx.a", PDB_RULE_SINGLE, PDB_CLASS_PLAIN);
    // Imported paths are returned exactly as given; neither the project nor the working directory
    // is put in front of them.
    PdbSetImportedPaths(w.p, imp, "/opt/libx.a", "/w/libx.a");
    int special = PdbCreateTargets(w.p, ".PHONY", "all", nullptr, PDB_RULE_SINGLE)->id;
    struct {
        int id;
        std::string stable, working;
    } cases[] = {
        {rel, w.proj + "src/a.c", w.work + "src/a.c"},
        {abs, "/usr/include/stdio.h", w.work + "stdio.h"},
        {imp, "/opt/libx.a", "/w/libx.a"},
    };
    for (auto &c : cases) {
        EXPECT_EQ(take(PdbGetStablePath(w.p, c.id)), c.stable);
        EXPECT_EQ(take(PdbGetWorkingPath(w.p, c.id)), c.working);
        EXPECT_EQ(take(PdbGetCurrentPath(w.p, c.id)), c.stable); // no working copy in use
    }
    // A special target such as .PHONY names no file, so its current path is the bare name.
    EXPECT_EQ(take(PdbGetCurrentPath(w.p, special)), ".PHONY");
    // No file was written under work/, so the switch of the current path follows the flag and not
    // the disk.
    PdbGetTarget(w.p, rel)->flags |= PDB_TARGET_WORKING;
    EXPECT_EQ(take(PdbGetCurrentPath(w.p, rel)), w.work + "src/a.c");
    // The id has the right kind but an index without a target; the null result comes with the
    // reason in pdbError.
    EXPECT_EQ(PdbGetStablePath(w.p, PdbMakeId(PDB_KIND_TARGET, 999)), nullptr);
    EXPECT_EQ(pdbError, PDB_ERR_BAD_ID);

    // Without a separate working directory an absolute name is itself.
    WorkProject same(false);
    int a = same.target("/usr/include/stdio.h");
    EXPECT_EQ(take(PdbGetWorkingPath(same.p, a)), "/usr/include/stdio.h");
}

TEST(WorkCopy, MadeCheckedAndDropped)
{
    WorkProject w;
    int src = w.target("src/a.c");
    int obj = w.target("src/a.o", PDB_RULE_NAMED, PDB_CLASS_OBJECT);
    PdbTarget *o = PdbGetTarget(w.p, obj);
    // The dependency of a.o on a.c is set by hand here. It is the one tie between the two targets
    // that the test makes, and the drop further down has to find the object file from its source.
    // The array comes from malloc because the target holds it from here on.
    o->deps = static_cast<int *>(malloc(sizeof(int)));
    o->deps[0] = src;
    o->depCount = 1;
    w.dir.mkdir("proj/src");
    w.dir.write("proj/src/a.c", "stable\n");

    // No working file yet.
    EXPECT_EQ(PdbCheckWorkingCopy(w.p, src), ENOENT);
    EXPECT_EQ(PdbGetTarget(w.p, src)->flags & PDB_TARGET_WORKING, 0);

    // This makes the directory work/src and not yet the file; the next call puts the copy into it.
    EXPECT_EQ(PdbMakeWorkingDir(w.p, src), 0);
    EXPECT_TRUE(fileExists(w.work + "src"));
    EXPECT_EQ(PdbMakeWorkingWritable(w.p, src), 0);
    ASSERT_TRUE(fileExists(w.work + "src/a.c"));
    // With the file in place and writable the check answers 0, and from then on the current path
    // leads to the working copy.
    EXPECT_EQ(PdbCheckWorkingCopy(w.p, src), 0);
    EXPECT_NE(PdbGetTarget(w.p, src)->flags & PDB_TARGET_WORKING, 0);
    EXPECT_EQ(take(PdbGetCurrentPath(w.p, src)), w.work + "src/a.c");

    // A read-only working file is widened by 0664 (root may write it anyway).
    if (geteuid() != 0) {
        chmod((w.work + "src/a.c").c_str(), 0444);
        EXPECT_EQ(PdbMakeWorkingWritable(w.p, src), 0);
        struct stat st;
        ASSERT_EQ(stat((w.work + "src/a.c").c_str(), &st), 0);
        // The bits are added, not replaced: 0444 | 0664 = 0664.
        EXPECT_EQ(st.st_mode & 0777, 0664u);
    }

    // Dropping the source's copy drops those of its object files too.
    w.dir.write("work/src/a.o", "");
    // The object's working file was written directly, so its flag has to be set by hand for the
    // drop to have something to clear.
    PdbGetTarget(w.p, obj)->flags |= PDB_TARGET_WORKING;
    EXPECT_EQ(PdbDropWorkingCopy(w.p, src), 0);
    EXPECT_FALSE(fileExists(w.work + "src/a.c"));
    EXPECT_FALSE(fileExists(w.work + "src/a.o"));
    // Dropping removes the working files and clears the flags but leaves the stable source alone,
    // which the current path then names again.
    EXPECT_TRUE(fileExists(w.proj + "src/a.c"));
    EXPECT_EQ(PdbGetTarget(w.p, obj)->flags & PDB_TARGET_WORKING, 0);
    EXPECT_EQ(take(PdbGetCurrentPath(w.p, src)), w.proj + "src/a.c");
}

TEST(WorkCopy, SameDirectoryAnswersByTheFlag)
{
    // With one shared directory the stable and the working file are the same file, so its presence
    // says nothing. The flag decides: the check answers 1 while it is clear and 0 after
    // PdbMakeWorkingWritable, and the drop takes it back to 1.
    WorkProject w(false);
    int src = w.target("a.c");
    w.dir.write("proj/a.c", "x");
    EXPECT_EQ(PdbCheckWorkingCopy(w.p, src), 1);
    EXPECT_EQ(PdbMakeWorkingWritable(w.p, src), 0);
    EXPECT_EQ(PdbCheckWorkingCopy(w.p, src), 0);
    EXPECT_EQ(PdbDropWorkingCopy(w.p, src), 0);
    EXPECT_TRUE(fileExists(w.proj + "a.c")); // the one file is never deleted
    EXPECT_EQ(PdbCheckWorkingCopy(w.p, src), 1);
}
