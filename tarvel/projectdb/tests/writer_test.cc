// Makefile writers: exact section formats, atomic replacement, the kept
// original of a plain makefile, export, and a real build with make.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pdb_test_support.h"
#include "projectdb/pdb_hooks.h"
#include "projectdb/pdb_writer.h"

namespace {

// ASSERT macros work only in functions returning void, so a failed creation is reported with
// EXPECT and null is still returned to the caller.
PdbTarget *target(PdbProject *p, const char *name, const char *pre, const char *cmds, int kind)
{
    PdbTarget *t = PdbCreateTargets(p, name, pre, cmds, kind);
    EXPECT_NE(t, nullptr) << name;
    return t;
}

// An object file compiled from source and linked into owner.
int objectFile(PdbProject *p, const char *object, const char *source, int owner)
{
    PdbTarget *s = target(p, source, nullptr, nullptr, PDB_RULE_NAMED);
    s->targetClass = PDB_CLASS_SOURCE;
    // The id is copied out before the next target is created, so s is not needed beyond that call.
    int sourceId = s->id;
    PdbTarget *o = target(p, object, source, nullptr, PDB_RULE_NAMED);
    int id = o->id;
    o->targetClass = PDB_CLASS_OBJECT;
    o->data.object.source = sourceId;
    o->data.object.linkedInto = owner;
    // Comes last, once both targets exist and the object's class and source are filled in.
    PdbResolveDependencies(p, id);
    return id;
}

} // namespace

// Builds a model in which nearly each setting has a visible counterpart in the text, and compares
// the whole stable makefile byte for byte. A change to a section's format or to the order of
// sections shows up here and has to be made in the expected string as well.
TEST(PdbWriters, StableMakefileSectionsAreExact)
{
    ScratchDir dir("writer");
    ProjectHolder h(dir / "app.mak");
    PdbProject *p = h.p;
    // An annotation takes one line, so a value with a newline is spread over several lines with
    // the same key, as the two %IdeVersion lines show.
    p->version = strdup("1.0\n2.0");
    p->comment = strdup("first\nsecond\n");
    // A bare newline cannot stand in a plain assignment, so this macro is written between define
    // and endef.
    PdbSetMacro(p, "CFLAGS", "-g\n-O2");
    // Here a backslash precedes the newline: the value is already a continued line and stays an
    // assignment, with a tab before the second part.
    PdbSetMacro(p, "CONT", "a\\\nb");
    // A backslash at the very end would join the following line to the value, so it is left out
    // and "TAIL = x" is written.
    PdbSetMacro(p, "TAIL", "x\\");
    int srcs = PdbSetMacro(p, "SRCS", "a.c b.c");
    PdbGetMacro(p, srcs)->flags |= PDB_MACRO_TREE;
    PdbSetTreeIndex(p, srcs, 2);
    PdbSetUniqueId(p, srcs, 0x400005);
    int app = target(p, "app", "$(SRCS)", "\tcc -o app $(SRCS)", PDB_RULE_SINGLE)->id;
    PdbResolveDependencies(p, app);
    PdbSetUniqueId(p, app, 0x400007);
    PdbSetTreeIndex(p, app, 1);
    int lib = target(p, "lib.a", "", nullptr, PDB_RULE_SINGLE)->id;
    // The null directories still produce the %SrcDir, %IncDir and %ObjsDir lines, with nothing
    // after the tab.
    PdbSetTargetDirs(p, lib, nullptr, nullptr, nullptr);
    PdbGetTarget(p, lib)->targetClass = PDB_CLASS_COMPLEX;
    int a = target(p, "a.c", nullptr, nullptr, PDB_RULE_NAMED)->id;
    PdbGetTarget(p, a)->targetClass = PDB_CLASS_SOURCE;
    PdbGetTarget(p, a)->flags |= PDB_TARGET_WORKING | PDB_TARGET_REVCTL;
    PdbSetUniqueId(p, a, 0x400009);
    // The quotes in the name must come back escaped, since the folder line itself puts the name in
    // quotes.
    int f = PdbAddFolder(p, "Docs \"x\"", p->rootFolder);
    PdbAddFolderMember(p, f, a);

    ASSERT_EQ(PdbWriteStable(p), 0);
    std::string text = readFile(dir / "app.mak");
    // The test does not choose the folder's unique id, so it is read from the model after the
    // write. "%#x" gives the same 0x form that the makefile uses.
    std::string folderId = [&] {
        char b[32];
        snprintf(b, sizeof b, "%#x", PdbFindUniqueId(p, f));
        return std::string(b);
    }();
    std::string expected =
        "#\n#\tFile is generated automatically! Don't edit it!\n#\n"
        "# %IdeVersion:\t1.0\n# %IdeVersion:\t2.0\n#\n"
        "# %IdeAuthor:\t\n#\n"
        "# %IdeCreationTime:\t\n#\n"
        "# %IdeComment:\tfirst\n# %IdeComment:\tsecond\n#\n"
        "# %IdeDesc:\t\n#\n"
        "# %FirstUniqueId:\t0x400002\n"
        "PROJECT_DIR = .\n\n"
        "IDE_WORKING_DIR = $(PROJECT_DIR)\n\n"
        "define CFLAGS\n-g\n-O2\nendef\n\n"
        "CONT = a\\\n\tb\n\n"
        "TAIL = x\n\n"
        "# %ShowInProject\n# %TreeIndex:\t0x2\n# %UniqueId:\t0x400005\n"
        "SRCS = a.c\\\n\tb.c\n\n"
        "# %UniqueId:\t0x400007\n# %TreeIndex:\t0x1\n"
        "app :\t$(SRCS)\n\tcc -o app $(SRCS)\n\n"
        "# %ComplexTarget\n# %SrcDir:\t\n# %IncDir:\t\n# %ObjsDir:\t\n"
        "lib.a :\n\n"
        "# %ObjectFilesLinking\n"
        "# DO NOT DELETE\n\n"
        "# %TargetInfo a.c\tSourceOrHeader,\tUseWorkingFile,\tUniqueId=0x400009\n"
        "\n\n"
        "# %UniqueId:\t" + folderId + "\n# %TreeIndex:\t0x1\n# %IDEFlags:\t0\n"
        "# %Folder\n# \"Docs \\\"x\\\"\" : \n#\t0x400009\n#\n";
    EXPECT_EQ(text, expected);
    // A rewrite of an unchanged model gives the same bytes.
    ASSERT_EQ(PdbWriteStable(p), 0);
    // Equal bytes on a second write mean that saving neither hands out new ids nor reorders
    // sections.
    EXPECT_EQ(readFile(dir / "app.mak"), text);
    // The makefile stands alone, so no temporary file and no kept original remains beside it.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"app.mak"}));
}

TEST(PdbWriters, EmptyProjectAndWorkingMakefile)
{
    ScratchDir dir("writer");
    ProjectHolder h(dir / "p.mak");
    // A single save writes both the stable p.mak and the working p.wrk.
    ASSERT_EQ(PdbSave(h.p), 0);
    std::string stable = readFile(dir / "p.mak");
    EXPECT_NE(stable.find("# %ObjectFilesLinking\n# DO NOT DELETE\n\n"), std::string::npos);
    std::string working = readFile(dir / "p.wrk");
    // rfind with position 0 can match at the very beginning only, so this tests for a prefix.
    EXPECT_EQ(working.rfind("#\n#\tFile is generated automatically! Don't edit it!\n#\n", 0), 0u);
    // The working makefile spells both directories out as absolute paths, where the stable one in
    // the test above has "." and $(PROJECT_DIR).
    EXPECT_NE(working.find("PROJECT_DIR = " + dir.path() + "/\n\nIDE_WORKING_DIR = " + dir.path() + "/\n\n"),
              std::string::npos);
}

TEST(PdbWriters, SeparateWorkingDirectoryNamesWorkingCopiesWithoutAnnotations)
{
    ScratchDir dir("writer");
    ProjectHolder h(dir / "p.mak");
    PdbProject *p = h.p;
    free(p->workingDir);
    // The test does not create this directory itself, so the write below has to.
    p->workingDir = strdup((dir.path() + "/work/").c_str());
    p->layoutFlags |= PDB_LAYOUT_WORKING_DIR;
    target(p, "main.c", nullptr, nullptr, PDB_RULE_NAMED);
    target(p, "util.c", nullptr, nullptr, PDB_RULE_NAMED);
    int app = target(p, "app", "main.c util.c", "\tcc -o $@ $^", PDB_RULE_SINGLE)->id;
    PdbResolveDependencies(p, app);
    PdbSetUniqueId(p, app, 0x400002);
    PdbTarget *m = PdbGetTarget(p, PdbFindTargetOrFile(p, "main.c"));
    ASSERT_NE(m, nullptr);
    // main.c alone is switched to its working copy. That is why the rule checked below takes
    // main.c from work/ and util.c from the project directory.
    m->flags |= PDB_TARGET_WORKING;
    ASSERT_EQ(PdbWriteWorking(p), 0);
    std::string text = readFile(dir / "work/p.wrk");
    // With a separate working directory p.wrk is a bare makefile: the annotations that carry the
    // model stay in the stable file, and the "File is generated" header is missing too.
    for (const char *annotation : {"# %UniqueId", "# %TargetInfo", "# %Folder", "# %FirstUniqueId"})
        EXPECT_EQ(text.find(annotation), std::string::npos) << text;
    EXPECT_EQ(text.find("File is generated"), std::string::npos);
    EXPECT_NE(text.find(dir.path() + "/app :\t" + dir.path() + "/work/main.c\\\n\t" + dir.path() + "/util.c\n"),
              std::string::npos)
        << text;
    ASSERT_EQ(PdbWriteStable(p), 0);
    // The stable makefile records where the working directory is.
    EXPECT_NE(readFile(dir / "p.mak").find("\n# %UseWorkingDir:\t" + dir.path() + "/work/\n#\n"), std::string::npos);
}

TEST(PdbWriters, EmptiedCommandsRewriteTheWorkingMakefile)
{
    ScratchDir dir("writer");
    ProjectHolder h(dir / "p.mak");
    int app = target(h.p, "app", "", "\techo old", PDB_RULE_SINGLE)->id;
    ASSERT_EQ(PdbWriteWorking(h.p), 0);
    EXPECT_NE(readFile(dir / "p.wrk").find("echo old"), std::string::npos);
    // No explicit write follows this call; changing the commands has to rewrite p.wrk by itself.
    // An empty command text must count as a change too, or the old echo line would stay in the
    // file.
    EXPECT_EQ(PdbSetTargetCommands(h.p, app, ""), 0);
    EXPECT_EQ(readFile(dir / "p.wrk").find("echo old"), std::string::npos);
    // The rule head is followed at once by the blank line that ends the section, with no empty
    // command line between.
    EXPECT_NE(readFile(dir / "p.wrk").find("app :\n\n"), std::string::npos);
}

// Makes the write run out of room half way and checks that the makefile on disk keeps its old
// contents, that the error reaches the caller and that no partial file stays behind.
TEST(PdbWriters, FailedWriteLeavesTheOldFileIntact)
{
    ScratchDir dir("writer");
    ProjectHolder h(dir / "big.mak");
    // 200 values of 47 characters come to 9400 bytes before names are counted, far above the limit
    // of 1024 set below.
    for (int i = 0; i < 200; i++)
        PdbSetMacro(h.p, ("M" + std::to_string(i)).c_str(), "a fairly long value to fill the file up quickly");
    dir.write("big.mak", "old contents\n");
    // The file size limit covers a whole process, and an ordinary user cannot raise the hard limit
    // again, so it is set in a child and the test process stays unlimited.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // By default SIGXFSZ kills the process that exceeds the limit; when it is ignored, the
        // write fails with EFBIG and the writer's own error handling runs.
        signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit = {1024, 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        int err = PdbWriteStable(h.p);
        char *text = PdbErrorText(err);
        bool named = strstr(text, "Can't write project file") != nullptr;
        // A failed expectation in the child would not reach the parent's results, so the three
        // conditions are folded into the exit status. _exit also skips the exit handlers and
        // stream buffers inherited from the parent.
        _exit(err == EFBIG && pdbError == EFBIG && named ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(readFile(dir / "big.mak"), "old contents\n");
    // The list would show an abandoned temporary file beside the makefile.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"big.mak"}));
}

// A new file appears whole where nothing stood, and never replaces a file
// (or a link) that stands there; no temporary file stays.
TEST(PdbWriters, CommitNewNeverReplacesAFile)
{
    ScratchDir dir("writer");
    dir.write("taken", "the user's\n");
    // The link points to a file that does not exist, so a test that follows links would call the
    // name free. The writer has to see the link itself and answer EEXIST.
    ASSERT_EQ(symlink("nowhere", (dir / "dangling").c_str()), 0);
    struct {
        const char *name;
        int err;
    } rows[] = {{"fresh", 0}, {"taken", EEXIST}, {"dangling", EEXIST}};
    for (auto &row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(PdbWriteNewFile((dir / row.name).c_str(), "ours\n"), row.err);
    }
    EXPECT_EQ(readFile(dir / "fresh"), "ours\n");
    EXPECT_EQ(readFile(dir / "taken"), "the user's\n");
    // "nowhere" is not in the list, so nothing was written through the dangling link.
    EXPECT_EQ(listDir(dir.path()), (std::vector<std::string>{"dangling", "fresh", "taken"}));
}

// What writes killed half way through left of the project's own files goes
// at the next start; everything else stays: files of the user's whose
// names look like temporary files, ours copied or linked elsewhere, one a
// write still holds, and those of other files.
TEST(PdbWriters, StartRemovesOnlyWhatKilledWritesOfTheProjectLeft)
{
    ScratchDir dir("writer");
    // Leaves behind what a killed write would: the child opens an atomic file, writes part of it
    // and ends without commit or abort.
    auto killedWrite = [&](const std::string &name) {
        pid_t child = fork();
        if (child == 0) {
            PdbAtomicFile file;
            if (PdbAtomicOpen(&file, (dir / name).c_str()) != 0)
                _exit(1);
            fputs("half a makefile", file.fp);
            // _exit does not flush stdio buffers, so without this call the leftover would be
            // empty.
            fflush(file.fp);
            _exit(0);
        }
        // -1 does not read as a normal exit, so a fork or wait that fails is reported and not
        // taken for success.
        int status = -1;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << name;
    };
    // The first two belong to the project "app"; notes.mak belongs to another one, and its
    // leftover must survive the cleaning.
    for (const char *own : {"app.mak", ".app.tv_prj", "notes.mak"})
        killedWrite(own);
    std::vector<std::string> left = listDir(dir.path());
    ASSERT_EQ(left.size(), 3u);
    std::string leftMakefile;
    for (const std::string &name : left)
        if (name.rfind("app.mak.", 0) == 0)
            leftMakefile = name;
    ASSERT_FALSE(leftMakefile.empty());
    // Names close to those of temporary files. The last two even contain the program's own
    // ".tarvel-tmp-", so a match on that part alone would delete files of the user's.
    std::vector<std::string> users = {"app.c.tmp-backup",       "app.mak.tmp-before", "app.notes.tmp-2026-1",
                                      ".app.todo.tmp-listof",   "app.tmp-abcdef",     "app.mak.tmp-Ab12Cd",
                                      "app.wrk.tarvel-tmp-1f2e", "app.mak.tarvel-tmp-zz"};
    for (const std::string &name : users)
        dir.write(name, "the user's text\n");
    // A copy of the leftover under its name in a folder of the user's, and
    // one of ours the user linked to keep it.
    dir.mkdir("kept");
    dir.write("kept/" + leftMakefile, "half a makefile");
    killedWrite("app.wrk");
    std::string linked;
    for (const std::string &name : listDir(dir.path()))
        if (name.rfind("app.wrk.tarvel-tmp-", 0) == 0 && name != "app.wrk.tarvel-tmp-1f2e")
            linked = name;
    ASSERT_FALSE(linked.empty());
    // A hard link gives the same file a second name. The leftover of app.wrk fits the project and
    // the pattern, and the extra link is what must keep it.
    ASSERT_EQ(link((dir / linked).c_str(), (dir / "kept/mine").c_str()), 0);
    // This temporary file is open in a living process when the cleaning runs, so it has to be told
    // apart from the abandoned ones.
    PdbAtomicFile held;
    ASSERT_EQ(PdbAtomicOpen(&held, (dir / ".app.tv_fi").c_str()), 0);
    std::vector<std::string> before = listDir(dir.path());

    PdbRemoveLeftTemps(dir.path().c_str(), "app");
    std::vector<std::string> after = listDir(dir.path());
    for (const std::string &name : before) {
        // Two entries may go, the leftovers of app.mak and .app.tv_prj. The linked one, the held
        // one, that of notes.mak and the user's files must each still be counted once.
        bool killed = name == leftMakefile || name.rfind(".app.tv_prj.", 0) == 0;
        EXPECT_EQ(std::count(after.begin(), after.end(), name), killed ? 0 : 1) << name;
    }
    for (const std::string &name : users)
        EXPECT_EQ(readFile(dir / name), "the user's text\n") << name;
    EXPECT_EQ(readFile(dir / ("kept/" + leftMakefile)), "half a makefile");
    // Ends the held write, which was kept open until the directory had been compared.
    PdbAtomicAbort(&held);
}

// The first rewrite of a plain makefile keeps its original under a free
// name beside it (never over a file of that name) and says which; later
// saves keep nothing more.
TEST(PdbWriters, PlainMakefileKeepsItsOriginalOnce)
{
    struct Row {
        bool origTaken;
        const char *kept;
    } rows[] = {{false, "app.mak.orig"}, {true, "app.mak.orig.1"}};
    // The rows differ in whether app.mak.orig is free. When it is taken, the copy moves on to
    // app.mak.orig.1 and the file already there keeps its text.
    for (const Row &row : rows) {
        SCOPED_TRACE(row.kept);
        ScratchDir dir("writer");
        dir.write("app.mak", "all:\n\techo hi\n");
        if (row.origTaken)
            dir.write("app.mak.orig", "the user's own copy\n");
        ProjectHolder h(dir / "app.mak");
        ScriptedQuestions q({0});
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        // Marks the project as read from a plain makefile, the state in which the first rewrite
        // keeps the original.
        h.p->stateFlags |= PDB_STATE_PLAIN;
        ASSERT_EQ(PdbWriteStable(h.p), 0);
        EXPECT_EQ(readFile(dir / row.kept), "all:\n\techo hi\n");
        if (row.origTaken)
            EXPECT_EQ(readFile(dir / "app.mak.orig"), "the user's own copy\n");
        // The notice arrives through the question procedure, so the scripted questions record it;
        // there must be one, and the second write must add none.
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_NE(q.asked[0].find("the original was kept as ^b'" + dir / row.kept + "'^b."), std::string::npos)
            << q.asked[0];
        ASSERT_EQ(PdbWriteStable(h.p), 0);
        // The kept copy still has the first text; a second copying would have put the generated
        // makefile into it.
        EXPECT_EQ(readFile(dir / row.kept), "all:\n\techo hi\n");
        EXPECT_EQ(q.asked.size(), 1u);
        std::vector<std::string> names = listDir(dir.path());
        // Two names with ".orig" are right when one was there before, one otherwise; more would
        // mean that a later save kept another copy.
        EXPECT_EQ(std::count_if(names.begin(), names.end(),
                                [](const std::string &n) { return n.find(".orig") != std::string::npos; }),
                  row.origTaken ? 2 : 1);
    }
}

// A project opened from a plain Makefile is saved as Makefile.mak and
// Makefile.wrk: where files stand there that this program did not write
// (a makefile of another make), the save asks once, naming each and the
// free name its text is kept under; no leaves all as it was, yes keeps the
// copies, and then the files are ours and nothing more is asked. A make's
// working makefile alone asks the same for its file.
TEST(PdbWriters, FilesThisProgramDidNotWriteAreReplacedOnlyWhenTheUserSays)
{
    ScratchDir dir("writer");
    const std::string other = "# for another make\n.include <prog.mk>\n", old = "old: ; @echo mine\n";
    dir.write("Makefile", "all:\n\techo hi\n");
    dir.write("Makefile.mak", other);
    // Takes the first choice for the stable makefile's copy, so that one has to use ".orig.1"
    // while the working makefile's copy still gets ".orig".
    dir.write("Makefile.mak.orig", "taken\n");
    dir.write("Makefile.wrk", old);
    ProjectHolder h(dir / "Makefile");
    ScriptedQuestions q({PDB_ANSWER_NO});
    PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
    // Under this state the save goes to Makefile.mak and Makefile.wrk, and the plain Makefile
    // stays as it is.
    h.p->stateFlags |= PDB_STATE_PLAIN_ON_DISK;
    std::vector<std::string> before = listDir(dir.path());

    // A refusal is reported as ECANCELED. Both files are covered by one question, which comes
    // before any of them is touched.
    EXPECT_EQ(PdbSave(h.p), ECANCELED);
    ASSERT_EQ(q.asked.size(), 1u);
    EXPECT_EQ(q.asked[0], "The project's makefiles are written to files that Tarvel did not write:\n  ^b'" +
                              dir / "Makefile.wrk" + "'^b, kept as ^b'" + dir / "Makefile.wrk.orig" + "'^b\n  ^b'" +
                              dir / "Makefile.mak" + "'^b, kept as ^b'" + dir / "Makefile.mak.orig.1" +
                              "'^b\nReplace them?");
    EXPECT_EQ(q.flags[0], (unsigned)PDB_ASK_YES_NO);
    // The listing is the same as before the save, so not even the copies are made until the user
    // agrees.
    EXPECT_EQ(listDir(dir.path()), before);
    EXPECT_EQ(readFile(dir / "Makefile.mak"), other);
    EXPECT_EQ(readFile(dir / "Makefile.wrk"), old);

    // Answers are taken by the running number of the question. One has been asked already, so the
    // first entry is a filler, the second refuses the write of the working makefile and the third
    // accepts the save.
    q.answers = {PDB_ANSWER_NO, PDB_ANSWER_NO, PDB_ANSWER_YES};
    EXPECT_EQ(PdbWriteWorking(h.p), ECANCELED);
    ASSERT_EQ(q.asked.size(), 2u);
    // With a single file concerned the text changes to the singular, "makefile is written to a
    // file" and "Replace it?".
    EXPECT_EQ(q.asked[1], "The project's makefile is written to a file that Tarvel did not write:\n  ^b'" +
                              dir / "Makefile.wrk" + "'^b, kept as ^b'" + dir / "Makefile.wrk.orig" +
                              "'^b\nReplace it?");
    EXPECT_EQ(listDir(dir.path()), before);

    EXPECT_EQ(PdbSave(h.p), 0) << take(PdbErrorText(pdbError));
    EXPECT_EQ(q.asked.size(), 3u);
    EXPECT_EQ(readFile(dir / "Makefile.mak.orig.1"), other);
    EXPECT_EQ(readFile(dir / "Makefile.wrk.orig"), old);
    EXPECT_EQ(readFile(dir / "Makefile.mak.orig"), "taken\n");
    EXPECT_EQ(readFile(dir / "Makefile"), "all:\n\techo hi\n");
    // The version annotation shows that the generated text is in place; the copies checked above
    // hold what stood there before.
    EXPECT_NE(readFile(dir / "Makefile.mak").find("# %IdeVersion:"), std::string::npos);
    EXPECT_NE(readFile(dir / "Makefile.wrk").find("# %IdeVersion:"), std::string::npos);
    EXPECT_EQ(PdbSave(h.p), 0);
    EXPECT_EQ(PdbWriteWorking(h.p), 0);
    // Neither the second save nor the write of the working makefile asked again, as both files now
    // carry the program's own text.
    EXPECT_EQ(q.asked.size(), 3u);
}

TEST(PdbWriters, ExportRefusesReadOnlyFileAndKeepsModes)
{
    ScratchDir dir("writer");
    ProjectHolder h(dir / "app.mak");
    int app = target(h.p, "app", "main.c", "\tcc -o $@ main.c", PDB_RULE_SINGLE)->id;
    PdbResolveDependencies(h.p, app);
    // The target is given an id on purpose, so that its absence from the exported text below means
    // something.
    PdbSetUniqueId(h.p, app, 0x400003);
    std::string out = dir / "Makefile";
    dir.write("Makefile", "precious\n");
    chmod(out.c_str(), 0444);
    if (access(out.c_str(), W_OK) != 0) { // root may write anything
        EXPECT_NE(PdbExportMakefile(h.p, out.c_str()), 0);
        EXPECT_NE(take(PdbErrorText(pdbError)).find("read-only"), std::string::npos);
        EXPECT_EQ(readFile(out), "precious\n");
    }
    // 0640 differs from the usual 0644 of a new file, so finding it afterwards shows that the
    // export carried the old mode over.
    chmod(out.c_str(), 0640);
    ASSERT_EQ(PdbExportMakefile(h.p, out.c_str()), 0);
    struct stat st;
    stat(out.c_str(), &st);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    std::string text = readFile(out);
    EXPECT_EQ(text.rfind("#\n# Makefile was exported from Tarvel project\n#\n# %IdeImportedFrom:\t" +
                             dir.path() + "/app.mak\n#\n",
                         0),
              0u)
        << text;
    EXPECT_EQ(text.find("# %UniqueId"), std::string::npos);
    EXPECT_NE(text.find("# Please, put object files building targets under the following line\n"
                        "# %ObjectFilesLinking\n"),
              std::string::npos);
    EXPECT_EQ(makeDryRun(dir.path(), "Makefile"), 0);
}

// Takes a small C library from the model to a finished archive. The rules are derived from the
// project's conversion, the three makefiles are tried in make's dry run, and the working one is
// then really built.
TEST(PdbWriters, RealCProjectBuildsWithMake)
{
    ScratchDir dir("cproj");
    dir.mkdir("inc");
    dir.write("inc/demo.h", "int foo(void);\nint bar(void);\n");
    dir.write("foo.c", "#include \"demo.h\"\nint foo(void) { return 1; }\n");
    dir.write("bar.c", "#include \"demo.h\"\nint bar(void) { return foo() + 1; }\n");
    ProjectHolder h(dir / "demo.mak");
    PdbProject *p = h.p;
    PdbInitSuffixTables();
    PdbBuildConversionsFromRules(p);
    // The project's own rule: other tests may change the global one.
    PdbSetConversion(p, "c", "o", "$(CC) -c -o $@ $< $(CFLAGS)", ".c.o");
    PdbSetMacro(p, "CC", "cc");
    PdbSetMacro(p, "CFLAGS", "-Iinc -O0");
    // The library is created first because objectFile needs its id as the owner of each object.
    int lib = target(p, "libdemo.a", "foo.o bar.o", "\tar rcs $@ foo.o bar.o", PDB_RULE_SINGLE)->id;
    objectFile(p, "foo.o", "foo.c", lib);
    objectFile(p, "bar.o", "bar.c", lib);
    PdbResolveDependencies(p, lib);
    target(p, "inc/demo.h", nullptr, nullptr, PDB_RULE_NAMED);
    // A second target named foo.o holds the header dependency. Its DEPLINE kind puts it under "DO
    // NOT DELETE", apart from the rule that compiles the file.
    PdbResolveDependencies(p, target(p, "foo.o", "inc/demo.h", nullptr, PDB_RULE_DEPLINE)->id);
    ASSERT_EQ(PdbSave(p), 0);
    std::string stable = readFile(dir / "demo.mak");
    // objectFile passes no commands, so this command line comes from the ".c.o" conversion, with
    // the make variables left unexpanded.
    EXPECT_NE(stable.find("foo.o : foo.c\n\t$(CC) -c -o $@ $< $(CFLAGS)\n"), std::string::npos) << stable;
    EXPECT_NE(stable.find("# DO NOT DELETE\n\nfoo.o :\tinc/demo.h\n"), std::string::npos) << stable;
    ASSERT_EQ(PdbExportMakefile(p, (dir / "Makefile").c_str()), 0);
    for (const char *mk : {"demo.mak", "demo.wrk", "Makefile"})
        EXPECT_EQ(makeDryRun(dir.path(), mk), 0) << mk;
    std::string build = "cd '" + dir.path() + "' && make -f demo.wrk libdemo.a >/dev/null 2>&1";
    ASSERT_EQ(system(build.c_str()), 0);
    EXPECT_TRUE(fileExists(dir / "libdemo.a"));
    // Both sources include demo.h from inc/, so they compile only if CFLAGS reached the command.
    // nm marks a global function defined in the archive with T, which confirms that bar.o went in.
    EXPECT_NE(commandOutput("nm '" + dir / "libdemo.a" + "'").find("T bar"), std::string::npos);
}

// The stable makefile is written where the user keeps it: a read-only one
// is refused with the message export gives, a symbolic link stays a link
// and its target is replaced.
TEST(PdbWriters, StableMakefileRespectsReadOnlyFilesAndLinks)
{
    ScratchDir dir("writer");
    dir.mkdir("real");
    dir.write("real/app.mak", "old\n");
    ASSERT_EQ(symlink("real/app.mak", (dir / "app.mak").c_str()), 0);
    ProjectHolder h(dir / "app.mak");
    PdbSetMacro(h.p, "A", "1");
    ASSERT_EQ(PdbWriteStable(h.p), 0) << take(PdbErrorText(pdbError));
    struct stat st;
    // lstat looks at the link itself, where stat would follow it. Renaming a new file onto the
    // link's own path would have replaced the link with a regular file.
    ASSERT_EQ(lstat((dir / "app.mak").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_NE(readFile(dir / "real/app.mak").find("A = 1\n"), std::string::npos);
    // The write took place in the directory of the real file, so a forgotten temporary file would
    // show up here.
    EXPECT_EQ(listDir(dir / "real"), (std::vector<std::string>{"app.mak"}));

    chmod((dir / "real/app.mak").c_str(), 0444);
    std::string before = readFile(dir / "real/app.mak");
    // The new value makes the model differ from the file, so a write that got through would change
    // the text compared below.
    PdbSetMacro(h.p, "A", "2");
    // Replacing a file by rename needs write permission on the directory and not on the file, so
    // the read-only mode has to be checked explicitly. No question procedure is set here, and the
    // write ends in a refusal.
    EXPECT_EQ(PdbWriteStable(h.p), EACCES);
    EXPECT_NE(take(PdbErrorText(pdbError)).find("Can't overwrite read-only file"), std::string::npos);
    EXPECT_EQ(readFile(dir / "real/app.mak"), before);
    EXPECT_EQ(listDir(dir / "real"), (std::vector<std::string>{"app.mak"}));
}

// A read-only makefile of the user's: the save asks to make it writable;
// no leaves file and mode as they were, yes saves and keeps the link.
TEST(PdbWriters, SaveOverReadOnlyMakefileAsksToMakeItWritable)
{
    ScratchDir dir("writer");
    dir.mkdir("real");
    dir.write("real/app.mak", "old\n");
    ASSERT_EQ(symlink("real/app.mak", (dir / "app.mak").c_str()), 0);
    chmod((dir / "real/app.mak").c_str(), 0444);
    ProjectHolder h(dir / "app.mak");
    PdbSetMacro(h.p, "A", "1");
    // The refusal comes first because it leaves the file read-only with its old text, which is the
    // state the second pass needs.
    for (int answer : {PDB_ANSWER_NO, PDB_ANSWER_YES}) {
        SCOPED_TRACE(answer);
        ScriptedQuestions q({answer});
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        int err = PdbWriteStable(h.p);
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_NE(q.asked[0].find("read-only"), std::string::npos) << q.asked[0];
        // The question names the path the project was opened by, the link, and not the file in
        // real/ behind it.
        EXPECT_NE(q.asked[0].find(dir / "app.mak"), std::string::npos) << q.asked[0];
        struct stat st;
        ASSERT_EQ(stat((dir / "real/app.mak").c_str(), &st), 0);
        if (answer == PDB_ANSWER_NO) {
            EXPECT_EQ(err, EACCES);
            EXPECT_EQ(readFile(dir / "real/app.mak"), "old\n");
            EXPECT_EQ(st.st_mode & 0777, 0444u);
        } else {
            EXPECT_EQ(err, 0) << take(PdbErrorText(pdbError));
            EXPECT_NE(readFile(dir / "real/app.mak").find("A = 1\n"), std::string::npos);
            // Write permission is added for the owner alone: 0444 becomes 0644, and the replaced
            // file keeps that mode.
            EXPECT_EQ(st.st_mode & 0777, 0644u);
            struct stat link;
            ASSERT_EQ(lstat((dir / "app.mak").c_str(), &link), 0);
            EXPECT_TRUE(S_ISLNK(link.st_mode));
        }
    }
}

// A read-only makefile the project's back end keeps: the save offers to
// check it out instead; no leaves it as it was, yes checks it out (here:
// makes it writable, as a check-out does) and saves.
TEST(PdbWriters, SaveOverACheckedInMakefileOffersTheCheckOut)
{
    ScratchDir dir("writer");
    dir.write("app.mak", "old\n");
    chmod((dir / "app.mak").c_str(), 0444);
    ProjectHolder h(dir / "app.mak");
    PdbSetMacro(h.p, "A", "1");
    // The hook below is a lambda without captures, as a plain function pointer requires, so the
    // log it writes to has to be static. It is cleared first because it outlives a single run of
    // the test.
    static std::vector<std::string> calls;
    calls.clear();
    // The address gives the project a client that is not null; the hook leaves that parameter
    // unnamed and does not use it.
    h.p->nodeClient = reinterpret_cast<ProjectWindow *>(&calls);
    // One hook serves two requests. With check set it says whether the file can be checked out,
    // here 1 for yes; with check 0 it does the check-out and returns chmod's result, 0 on success.
    pdbEditorHooks.checkOutProjectFile = [](ProjectWindow *, const char *path, int check) {
        calls.push_back(std::string(check ? "check " : "check out ") + path);
        return check ? 1 : chmod(path, 0644);
    };
    for (int answer : {PDB_ANSWER_NO, PDB_ANSWER_YES}) {
        SCOPED_TRACE(answer);
        calls.clear();
        ScriptedQuestions q({answer});
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        int err = PdbWriteStable(h.p);
        ASSERT_EQ(q.asked.size(), 1u);
        EXPECT_NE(q.asked[0].find("Check it out"), std::string::npos) << q.asked[0];
        const std::string file = dir / "app.mak";
        if (answer == PDB_ANSWER_NO) {
            EXPECT_EQ(err, EACCES);
            EXPECT_EQ(readFile(file), "old\n");
            // The query is made before the user is asked, since it decides which question to put.
            // After a no, the check-out itself must not appear in the log.
            EXPECT_EQ(calls, (std::vector<std::string>{"check " + file}));
        } else {
            EXPECT_EQ(err, 0) << take(PdbErrorText(pdbError));
            EXPECT_NE(readFile(file).find("A = 1\n"), std::string::npos);
            // After a yes the same query is followed by one check-out, and the write then finds a
            // writable file.
            EXPECT_EQ(calls, (std::vector<std::string>{"check " + file, "check out " + file}));
        }
    }
    // The hook table is global, so the entry is cleared to keep later tests from calling this
    // lambda.
    pdbEditorHooks.checkOutProjectFile = nullptr;
}
