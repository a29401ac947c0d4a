// Project operations: make commands, texts, project file lists, removal
// and renames.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_ops.h"
#include "projectdb/pdb_writer.h"

namespace {

// Takes over a list returned by the library: the texts are copied, then each string and the array
// itself are freed. The caller must not use paths afterwards.
std::vector<std::string> takeList(char **paths, int count)
{
    std::vector<std::string> out;
    for (int i = 0; i < count; i++) {
        out.emplace_back(paths[i]);
        free(paths[i]);
    }
    free(paths);
    return out;
}

} // namespace

TEST(PdbOperations, MakeCommandQuotesNamesForTheShell)
{
    // The quote, the dollar sign, the parentheses and the blanks each mean something to the shell,
    // so a path that is not quoted would break the command.
    ScratchDir top("ops");
    top.mkdir("it's $(X) dir");
    // Gives the subdirectory the same path() and / as a ScratchDir, so the checks below read
    // alike.
    struct Sub {
        std::string base;
        std::string path() const { return base; }
        std::string operator/(const std::string &n) const { return base + "/" + n; }
    } dir{top / "it's $(X) dir"};
    ProjectHolder h(dir / "app.mak");
    PdbProject *p = h.p;
    PdbSetMacro(p, "MAKE", "make");
    PdbCreateTargets(p, "main.o", nullptr, nullptr, PDB_RULE_NAMED);
    int app = PdbCreateTargets(p, "app", "main.o", "\tcc -o app main.o", PDB_RULE_SINGLE)->id;
    // Resolving ties the prerequisite text main.o to the target created above, which makes it
    // dependency 0 of app.
    PdbResolveDependencies(p, app);
    std::string w = dir.path() + "/";
    // The quoting expected of the command: a single quote closes the string, adds an escaped quote
    // and opens it again, so it's becomes 'it'\''s'.
    auto q = [](const std::string &s) {
        std::string out = "'";
        for (char c : s)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out + "'";
    };
    std::string expected = "@cd " + q(w) + ";; make  -f " + q(w + "app.wrk") + " -k " + q("main.o");
    // Index 0 is the first dependency, main.o. With no make program passed, the one in the MAKE
    // macro is used, and the command enters the working directory and names the working makefile.
    EXPECT_EQ(take(PdbMakeCommand(p, app, 0, nullptr, "-k")), expected);
    // Index -1 stands for app itself. A make program given by the caller comes without the cd and
    // the -f.
    EXPECT_EQ(take(PdbMakeCommand(p, app, -1, "gmake", nullptr)), "gmake  " + q("app"));
    // Run the way the command runner does (";;" separates commands), the
    // line enters the directory and names the files exactly.
    PdbSetMacro(p, "MAKE", "printf '%s\\n'");
    std::string line = take(PdbMakeCommand(p, app, 0, nullptr, nullptr));
    // substr(1) drops the leading @, which moves the ";;" one place to the left. The search runs
    // on the unshortened line, hence the - 1.
    line = line.substr(1).replace(line.find(";;") - 1, 2, ";");
    // With printf as MAKE each argument appears on a line of its own, so a name split at a blank
    // would show as several lines. The pwd proves that the cd took effect.
    EXPECT_EQ(commandOutput(line + " && pwd"), "-f\n" + w + "app.wrk\nmain.o\n" + dir.path() + "\n");
    // A logical folder's members go into the command as quoted names too.
    PdbCreateTargets(p, "a\\ b$$(shell\\ touch\\ ran).o", nullptr, nullptr, PDB_RULE_NAMED);
    int odd = PdbFindTargetOrFile(p, "a b$(shell touch ran).o");
    ASSERT_GE(odd, 0);
    int folder = PdbAddFolder(p, "Odd", p->rootFolder);
    PdbAddFolderMember(p, folder, odd);
    int root = p->rootFolder;
    int at = PdbFolderMemberIndex(p, root, folder);
    ASSERT_GE(at, 0);
    // Asking for the folder as a member of the root folder gives a command for the folder's own
    // members.
    line = take(PdbMakeCommand(p, root, at, nullptr, nullptr));
    line = line.substr(1).replace(line.find(";;") - 1, 2, ";");
    EXPECT_EQ(commandOutput(line), "-f\n" + w + "app.wrk\na b$(shell touch ran).o\n");
    EXPECT_FALSE(fileExists(dir / "ran"));
    pdbError = 0;
    // app has one dependency, so index 1 is past the end and gives null with error 514.
    EXPECT_EQ(PdbMakeCommand(p, app, 1, nullptr, nullptr), nullptr);
    EXPECT_EQ(pdbError, 514);
    EXPECT_EQ(PdbMakeCommand(p, PdbMakeId(7, 0), 0, nullptr, nullptr), nullptr);
}

TEST(PdbOperations, DescriptiveTexts)
{
    ProjectHolder h;
    // An unset comment reads as an empty text, whereas an unset version, below, reads as null.
    EXPECT_EQ(take(PdbGetComment(h.p)), "");
    PdbSetComment(h.p, "c\n");
    EXPECT_EQ(take(PdbGetComment(h.p)), "c\n");
    // A version is one line: what follows the first newline is dropped.
    EXPECT_EQ(PdbSetVersion(h.p, "1.0\n2.0\n"), 0);
    EXPECT_STREQ(PdbGetVersion(h.p), "1.0");
    PdbSetVersion(h.p, nullptr);
    EXPECT_EQ(PdbGetVersion(h.p), nullptr);
    EXPECT_EQ(PdbSetBaseDepth(h.p, 2), 0);
    EXPECT_EQ(PdbGetBaseDepth(h.p), 2);
    EXPECT_EQ(take(PdbDatabasePath(h.p, 1)), "/tmp/pdbtest/app.makdb-new");
}

TEST(PdbOperations, ProjectFilesAreListedOnceAndRemovedDeepestFirst)
{
    ScratchDir dir("ops");
    dir.write("app.mak", "x");
    dir.write("app.wrk", "x");
    dir.write("main.c", "x");
    dir.write("app.makdb", "x");
    ProjectHolder h(dir / "app.mak");
    PdbTarget *main = PdbCreateTargets(h.p, "main.c", nullptr, nullptr, PDB_RULE_NAMED);
    main->targetClass = PDB_CLASS_SOURCE;
    main->flags |= PDB_TARGET_PROJECT_FILE;
    // The project's own makefile is also made a target here, yet it must appear once in the list.
    PdbCreateTargets(h.p, "app.mak", nullptr, nullptr, PDB_RULE_NAMED);
    int n = 0;
    char **files = PdbListProjectFiles(h.p, &n);
    std::vector<std::string> listed = takeList(files, n);
    std::vector<std::string> want = {dir / "main.c", dir / "app.mak", dir / "app.wrk", dir / "app.makdb"};
    EXPECT_EQ(listed, want);

    dir.mkdir("w");
    dir.mkdir("w/sub");
    dir.write("w/a.o", "x");
    dir.write("w/sub/b.o", "x");
    // The list is sorted with parents before their contents, so it has to be worked from the end:
    // w/sub/b.o, then w/sub, and w last. The entry w/gone was not created, and its absence does
    // not count as a failure.
    std::vector<std::string> sorted = {dir / "w", dir / "w/a.o", dir / "w/gone", dir / "w/sub", dir / "w/sub/b.o"};
    std::vector<char *> list;
    for (auto &s : sorted)
        list.push_back(strdup(s.c_str()));
    EXPECT_EQ(PdbRemoveFiles(list.data(), (int)list.size()), 0);
    for (char *entry : list) {
        // A handled entry is left as an empty string that is still allocated, so the caller frees
        // it as before.
        EXPECT_STREQ(entry, "");
        free(entry);
    }
    EXPECT_FALSE(fileExists(dir / "w"));

    dir.mkdir("keep");
    dir.write("keep/x", "x");
    char *one[] = {strdup((dir / "keep").c_str())};
    // keep holds x, which is not in the list, so the directory can't be removed. The call gives -1
    // and the entry then holds the path followed by a reason.
    EXPECT_EQ(PdbRemoveFiles(one, 1), -1);
    // rfind with position 0 can match at the start alone, so this tests for a prefix.
    EXPECT_EQ(std::string(one[0]).rfind(dir / "keep: ", 0), 0u);
    free(one[0]);
}

// ---- renaming a member ---------------------------------------------------------

namespace {

// A small program whose objects list a header make finds by itself, and a
// phony clean.
const char *helloMakefile = "all: hello\n"
                            "hello: hello.o util.o\n\tcc -o $@ hello.o util.o\n"
                            "hello.o: hello.c hello.h\n\tcc -c $< -o $@\n"
                            "util.o: util.c hello.h\n\tcc -c $< -o $@\n"
                            "clean:\n\trm -f hello *.o\n"
                            ".PHONY: all clean\n";

// Opens and populates the hello program in a scratch directory, with "no" as the scripted answer.
// A test that expects a question to be accepted changes the answers first.
struct HelloProject {
    ScratchDir dir{"rename"};
    EditorFake fake;
    ScriptedQuestions questions{{PDB_ANSWER_NO}};
    PdbProject *p = nullptr;
    HelloProject()
    {
        dir.write("app.mak", helloMakefile);
        dir.write("hello.c", "#include \"hello.h\"\nint main(void) { return hello(); }\n");
        dir.write("util.c", "#include \"hello.h\"\nint hello(void) { return 0; }\n");
        dir.write("hello.h", "int hello(void);\n");
        p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        // When the open fails p stays null, so each test has to check p before it uses the
        // project.
        if (!p)
            return;
        fake.attach(p);
        PdbSetQuestionProc(p, ScriptedQuestions::proc, &questions);
        PdbPopulate(p, nullptr, nullptr);
    }
    ~HelloProject()
    {
        if (p)
            PdbFreeProject(p);
    }
    // The position of the member NAME below PARENT (by its name), -1 when
    // none.
    int indexOf(int parent, const std::string &name)
    {
        // The parent may be a target or a folder. -2 marks the end of its list and ends the loop;
        // with a parent that is neither, child stays -1 and the loop runs out without a match. At
        // most the first 100 members are searched.
        for (int i = 0; i < 100; i++) {
            int child = -1;
            if (PdbTarget *t = PdbGetTarget(p, parent))
                child = i < t->depCount ? t->deps[i] : -2;
            else if (PdbFolder *f = PdbGetFolder(p, parent))
                child = i < f->memberCount ? f->members[i] : -2;
            if (child == -2)
                break;
            if (child >= 0 && take(PdbGetObjectName(p, child)) == name)
                return i;
        }
        return -1;
    }
    int target(const char *name) { return PdbFindRuleTarget(p, name) ? PdbFindRuleTarget(p, name)->id : -1; }
};

// What plain make would do with the makefile in DIR: from nothing, and
// once all is built and hello.h changed.
std::string makeWouldDo(const std::string &dir, const std::string &makefile)
{
    // make -n prints the recipes without running them. The first run starts without built files
    // and shows the whole build. The second follows a real build and shows what a newer hello.h
    // causes to be rebuilt; the sleep gives the header a later time even where file times count
    // whole seconds. The built files are removed again, so a later call starts from the same
    // state.
    std::string in = "cd '" + dir + "' && ";
    std::string fresh = commandOutput(in + "rm -f hello *.o && make -n -f " + makefile + " 2>&1");
    std::string built = commandOutput(in + "make -s -f " + makefile + " >/dev/null 2>&1 && sleep 1 && touch hello.h && "
                                      "make -n -f " + makefile + " 2>&1; rm -f hello *.o");
    return fresh + "--- after hello.h changed\n" + built;
}

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty.
std::string replaced(std::string text, const std::string &from, const std::string &to)
{
    for (size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Renaming a source its object lists with a header keeps every
// prerequisite and recipe: make does with the saved makefile what it did
// with the original but for the new name; the file moved.
TEST(PdbOperations, RenamedSourceKeepsEveryPrerequisiteForMake)
{
    HelloProject h;
    ASSERT_NE(h.p, nullptr) << take(PdbErrorText(pdbError));
    std::string before = makeWouldDo(h.dir.path(), "app.mak");
    // Makes sure the plan holds real recipes: had make failed, the comparisons below could match
    // on equal error messages.
    ASSERT_NE(before.find("cc -c hello.c -o hello.o"), std::string::npos) << before;
    int object = h.target("hello.o");
    int index = h.indexOf(object, "hello.c");
    ASSERT_GE(index, 0);
    ASSERT_EQ(PdbRenameMember(h.p, object, index, "hi.c", nullptr, nullptr), 0) << take(PdbErrorText(pdbError));
    EXPECT_TRUE(h.questions.asked.empty());
    EXPECT_FALSE(fileExists(h.dir / "hello.c"));
    EXPECT_NE(readFile(h.dir / "hi.c").find("return hello()"), std::string::npos);
    // The rename had to go through without a question, but the save may ask one and gets a yes.
    h.questions.answers = {PDB_ANSWER_YES};
    ASSERT_EQ(PdbSave(h.p), 0) << take(PdbErrorText(pdbError));
    // Applying the new name to the old plan gives the expected one, so a lost header prerequisite
    // or a changed recipe would show up as a difference. The working makefile is held to the same
    // plan.
    EXPECT_EQ(makeWouldDo(h.dir.path(), "app.mak"), replaced(before, "hello.c", "hi.c"));
    EXPECT_EQ(makeWouldDo(h.dir.path(), "app.wrk"), replaced(before, "hello.c", "hi.c"));
}

// A renamed source whose rule names it in its recipe, or whose object
// the compiler names after the source (cc -c hello.c makes hello.o),
// carries the new name through: the recipes, the macros and the object
// (and every rule that names that) follow, so the saved project still
// builds; an object whose recipe names it keeps its name.
TEST(PdbOperations, RenamedSourceCarriesItsNameWhereTheBuildNeedsIt)
{
    // The first three rows give the compiler no output name, so compiling hi.c makes hi.o and the
    // object must follow. The last two name the output hello.o, through $@ or in full, so the
    // object stays.
    struct Row {
        const char *recipe;
        const char *object; // after the rename
    } rows[] = {
        {"\t$(CC) $(CFLAGS) -c hello.c\n", "hi.o"},
        {"\t$(CC) -c $<\n", "hi.o"},
        {"", "hi.o"}, // make's own rule
        {"\t$(CC) -c $< -o $@\n", "hello.o"},
        {"\t$(CC) -c hello.c -o hello.o\n", "hello.o"},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.recipe);
        ScratchDir dir("rename");
        // hello.o appears in a macro, in the link recipe, as the head of a rule and in clean, so a
        // renamed object has to be followed in all four places.
        dir.write("app.mak", std::string("CC = cc\nCFLAGS = -O0\nOBJS = hello.o\n\nall: hello\n\n"
                                         "hello: $(OBJS)\n\t$(CC) -o $@ hello.o\n\n"
                                         "hello.o: hello.c hello.h\n") +
                                 row.recipe + "\nclean:\n\trm -f hello hello.o\n");
        dir.write("hello.c", "#include \"hello.h\"\nint main(void) { return HELLO; }\n");
        dir.write("hello.h", "#define HELLO 0\n");
        EditorFake fake;
        ScriptedQuestions questions{{PDB_ANSWER_YES}};
        PdbProject *p = PdbOpenProject((dir / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(p, nullptr) << take(PdbErrorText(pdbError));
        fake.attach(p);
        PdbSetQuestionProc(p, ScriptedQuestions::proc, &questions);
        PdbPopulate(p, nullptr, nullptr);
        PdbTarget *object = PdbFindRuleTarget(p, "hello.o");
        ASSERT_NE(object, nullptr);
        // Index 0 is hello.c, the first prerequisite of hello.o.
        EXPECT_EQ(PdbRenameMember(p, object->id, 0, "hi.c", nullptr, nullptr), 0) << take(PdbErrorText(pdbError));
        EXPECT_EQ(PdbSave(p), 0) << take(PdbErrorText(pdbError));
        PdbFreeProject(p);
        // Make is silent with -s and its errors are joined to the output, so a match means that
        // the build worked and left exactly the two files ls was asked for.
        EXPECT_EQ(commandOutput("cd '" + dir.path() + "' && make -s -f app.mak 2>&1 && ls hello " + row.object),
                  std::string("hello\n") + row.object + "\n")
            << readFile(dir / "app.mak");
        EXPECT_EQ(commandOutput("cd '" + dir.path() + "' && make -n -f app.mak clean"),
                  std::string("rm -f hello ") + row.object + "\n");
        EXPECT_EQ(commandOutput("cd '" + dir.path() + "' && make -n -f app.wrk clean"),
                  std::string("rm -f hello ") + row.object + "\n");
    }
}

// Onto a file of the disk the rename asks first; refused, nothing
// changes. Onto a name the project has (a source, a rule, a phony target)
// it is refused without a question: the tree would show two nodes of the
// name and the makefile keep one of the rules. A phony target is renamed
// in the model only. Members that cannot be renamed are refused with
// their texts.
TEST(PdbOperations, RenameAsksBeforeReplacingRenamesPhonyTargetsAndRefuses)
{
    HelloProject h;
    ASSERT_NE(h.p, nullptr) << take(PdbErrorText(pdbError));
    // spare.c exists on disk but belongs to no rule, so it is the one name below that leads to a
    // question. The other names are already in the project.
    h.dir.write("spare.c", "int spare;\n");
    int object = h.target("hello.o");
    int index = h.indexOf(object, "hello.c");
    ASSERT_GE(index, 0);
    int root = h.p->rootFolder;
    std::string makefile = readFile(h.dir / "app.mak");
    // Recorded before the refused renames, to be compared with the plan of the saved makefile.
    std::string plan = commandOutput("cd '" + h.dir.path() + "' && make -n -f app.mak all clean 2>&1");
    struct Taken {
        const char *member, *onto;
        const char *question; // asked, answered no
    } taken[] = {{"hello.c", "spare.c", "spare.c"}, {"hello.c", "util.c", nullptr}, {"hello.c", "hello", nullptr},
                 {"clean", "hello", nullptr},       {"clean", "all", nullptr},      {"clean", "hello.o", nullptr},
                 {"clean", "util.c", nullptr}};
    for (const Taken &row : taken) {
        SCOPED_TRACE(std::string(row.member) + " onto " + row.onto);
        h.questions.asked.clear();
        h.questions.flags.clear();
        bool source = std::string(row.member) == "hello.c";
        // hello.c is renamed through its object, clean through the root folder. Refused by the
        // answer or by the project, the result is the same 17.
        EXPECT_EQ(PdbRenameMember(h.p, source ? object : root, source ? index : h.indexOf(root, row.member), row.onto,
                                  nullptr, nullptr),
                  17);
        std::string detail = take(PdbGetErrorDetail());
        if (row.question) {
            ASSERT_EQ(h.questions.asked.size(), 1u);
            EXPECT_EQ(h.questions.asked[0], "Destination " + h.dir / row.question + " exists, continue rename?");
            EXPECT_EQ(h.questions.flags[0], 66u);
        } else {
            EXPECT_TRUE(h.questions.asked.empty());
            EXPECT_EQ(detail, "The project already has " + std::string(row.onto) + ".\n");
        }
    }
    // Neither the sources, the model nor the makefile may have changed, and no working makefile
    // may have been written.
    EXPECT_NE(readFile(h.dir / "util.c").find("return 0"), std::string::npos);
    EXPECT_EQ(readFile(h.dir / "spare.c"), "int spare;\n");
    EXPECT_NE(readFile(h.dir / "hello.c").find("return hello()"), std::string::npos);
    EXPECT_EQ(take(PdbGetObjectName(h.p, PdbGetTarget(h.p, object)->deps[index])), "hello.c");
    EXPECT_EQ(readFile(h.dir / "app.mak"), makefile);
    EXPECT_FALSE(fileExists(h.dir / "app.wrk"));
    h.questions.answers = {PDB_ANSWER_YES};
    ASSERT_EQ(PdbSave(h.p), 0) << take(PdbErrorText(pdbError));
    // Saving writes out the model, so an equal plan shows that no refused rename left a trace in
    // it.
    EXPECT_EQ(commandOutput("cd '" + h.dir.path() + "' && make -n -f app.mak all clean 2>&1"), plan);
    h.questions.answers = {PDB_ANSWER_NO};

    // The phony clean: no file comes of it; make knows it by its new name.
    int clean = h.indexOf(root, "clean");
    ASSERT_GE(clean, 0);
    ASSERT_EQ(PdbRenameMember(h.p, root, clean, "distclean", nullptr, nullptr), 0) << take(PdbErrorText(pdbError));
    // clean is phony, so its rename must not create a file of the new name.
    EXPECT_FALSE(fileExists(h.dir / "distclean"));
    EXPECT_GE(h.target("distclean"), 0);
    h.questions.answers = {PDB_ANSWER_YES};
    ASSERT_EQ(PdbSave(h.p), 0) << take(PdbErrorText(pdbError));
    EXPECT_EQ(commandOutput("cd '" + h.dir.path() + "' && make -n -f app.mak distclean 2>&1"), "rm -f hello *.o\n");

    struct Refusal {
        int parent, index;
        int error;
        const char *detail;
    };
    int makefileFolder = -1;
    // Looks for a makefile folder that is not deleted. The project may have none, and its row is
    // then left out of the refusals.
    for (int i = 0; i < h.p->folderCount; i++)
        if (!(h.p->folders[i].flags & PDB_FOLDER_DELETED) && h.p->folders[i].kind == PDB_FOLDER_MAKEFILE)
            makefileFolder = h.p->folders[i].id;
    // An index past the end, a negative index and a parent that does not exist. The first two
    // leave the detail text empty, the third puts an empty name into its message.
    std::vector<Refusal> refusals = {
        {object, 99, PDB_ERR_BAD_ID, ""},
        {root, -1, PDB_ERR_BAD_ID, ""},
        {-1, 0, PDB_ERR_BAD_ID, "Can't rename .\n"},
    };
    if (makefileFolder >= 0)
        refusals.push_back({makefileFolder, 0, PDB_ERR_GENERIC, "Can't rename in Makefile.\n"});
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(std::to_string(r.parent) + " " + std::to_string(r.index));
        EXPECT_EQ(PdbRenameMember(h.p, r.parent, r.index, "x.c", nullptr, nullptr), r.error);
        EXPECT_EQ(take(PdbGetErrorDetail()), r.detail);
    }
}
