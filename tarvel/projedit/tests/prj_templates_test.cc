// Templates.index read and written, the template directories, the default
// template of a file type and the project's macros of the expander.
#include "prj_window_fixture.h"
#include "base/paths.h"
#include "prjtemplates.h"
#include "toolcnf.h"

#include <filesystem>
#include <sys/stat.h>

using namespace prjtest;

namespace {


// A temporary directory that belongs to one test. The constructor makes it and the destructor
// removes it with everything below it, so keep it as a local variable: a copy would delete the
// same directory when it goes out of scope.
struct Scratch {
    std::string dir;
    Scratch()
    {
        // mkdtemp writes the unique name over the six X's in place, so this has to be a writable
        // array and not a string literal.
        char tmpl[] = "/tmp/prjtempl.XXXXXX";
        dir = mkdtemp(tmpl);
    }
    ~Scratch() { EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0); }
    void write(const std::string &name, const std::string &text)
    {
        // NAME may hold subdirectories, which are made first. For "root/Templates/g.tpl"
        // everything up to the last slash is created, then the file. The slash joined on here
        // means rfind has one to find.
        std::string path = dir + "/" + name;
        std::filesystem::create_directories(path.substr(0, path.rfind('/')));
        std::ofstream(path) << text;
    }
};

// Copies the index text into a string and frees the original with XtFree, so callers can compare
// by value and have nothing to release.
std::string indexText(TemplatesIndex *dir)
{
    char *text = PrjTemplatesIndexText(dir);
    std::string out = text;
    XtFree(text);
    return out;
}

} // namespace

// Each index is read from a directory holding a.tpl, b.tpl and c.tpl and
// written back.
TEST(PrjTemplatesIndex, ReadAndWrittenBack)
{
    // The cases name file types such as C, INC and CXX, so the tool configuration is read before
    // any index is.
    readToolConfig();
    // WRITTEN is the exact normalised text expected for INDEX. In the first case the star in "[*C
    // file]" goes to INC, the first type listed, C keeps its own star and LEX gets none, which
    // gives "*INC, *C, LEX"; the blanks around the description are dropped.
    struct Case {
        const char *what, *index, *written;
    } cases[] = {
        {"a starred section makes the first type default; the star is written per type",
         "[*C file]\nFile=a.tpl\nType=INC, *C, LEX\nDescription=  A C file  \n",
         "# Templates index: 1 items\n\n[C file]\nFile=a.tpl\nType=*INC, *C, LEX\nDescription=A C file\n"},
        {"a missing file drops the entry and its later lines",
         "[one]\nFile=a.tpl\n[two]\nFile=missing.tpl\nDescription=Two\nType=*C\n",
         "# Templates index: 1 items\n\n[one]\nFile=a.tpl\nType=\n"},
        {"a file named twice keeps the first entry",
         "[one]\nFile=a.tpl\nType=C\n[two]\nFile=a.tpl\nType=CXX\n",
         "# Templates index: 1 items\n\n[one]\nFile=a.tpl\nType=C\n"},
        {"comments, keys before an entry, keys in any case, a '[' without ']', unknown types, a later Type",
         "; comment\n# more\n! and more\nFile=b.tpl\n\n  [ spaced name ]  \n\tfile = b.tpl \nTYPE=NOSUCH,C\n"
         "[broken\ntype= * CXX , INC\ndescription=Kept\nColour=red\n",
         "# Templates index: 1 items\n\n[spaced name]\nFile=b.tpl\nType=*CXX, INC\nDescription=Kept\n"},
        {"the last line without a newline is read",
         "[one]\nFile=c.tpl\nType=C\nDescription=last",
         "# Templates index: 1 items\n\n[one]\nFile=c.tpl\nType=C\nDescription=last\n"},
        {"no entries", "# nothing\n", "# Templates index: 0 items\n"},
        {"an absolute file outside the directory stays absolute", "[x]\nFile=/dev/null\nType=C\n",
         "# Templates index: 1 items\n\n[x]\nFile=/dev/null\nType=C\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Scratch s;
        for (const char *name : {"a.tpl", "b.tpl", "c.tpl"})
            s.write(name, "text\n");
        s.write("Templates.index", c.index);
        TemplatesIndex dir{};
        // The path and label stay the caller's: clearing the index drops its entries but not these
        // strings, so they are heap copies released with XtFree at the end of each case.
        dir.path = XtNewString(s.dir.c_str());
        dir.label = XtNewString("User");
        PrjRefreshTemplatesIndex(&dir);
        EXPECT_EQ(indexText(&dir), c.written);
        // Written and read again, the text is the same.
        ASSERT_TRUE(PrjWriteTemplatesIndex(&dir));
        std::ifstream in(s.dir + "/Templates.index");
        // The extra parentheses around the first iterator keep this from being parsed as the
        // declaration of a function named onDisk.
        std::string onDisk((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(onDisk, c.written);
        // Emptied first, so the entries compared next come from the file just written and not from
        // the first read.
        PrjClearTemplatesIndex(&dir);
        PrjReadTemplatesIndex((s.dir + "/Templates.index").c_str(), &dir);
        EXPECT_EQ(indexText(&dir), c.written);
        PrjClearTemplatesIndex(&dir);
        XtFree(dir.path);
        XtFree(dir.label);
    }
}

// Compares the entry's address rather than its text, because a second read of the same file would
// give equal text and prove nothing.
TEST(PrjTemplatesIndex, ReadAgainOnlyWhenChanged)
{
    readToolConfig();
    Scratch s;
    s.write("a.tpl", "");
    s.write("Templates.index", "[one]\nFile=a.tpl\nType=C\n");
    TemplatesIndex dir{};
    dir.path = XtNewString(s.dir.c_str());
    PrjRefreshTemplatesIndex(&dir);
    ASSERT_EQ(dir.entryCount, 1);
    TemplateEntry *kept = dir.entries[0];
    PrjRefreshTemplatesIndex(&dir);
    EXPECT_EQ(dir.entries[0], kept) << "same time: not read again";
    unlink((s.dir + "/Templates.index").c_str());
    PrjRefreshTemplatesIndex(&dir);
    EXPECT_EQ(dir.entryCount, 1) << "a missing index keeps the entries";
    PrjClearTemplatesIndex(&dir);
    XtFree(dir.path);
}

// The four directories; the default of a type is looked up from the user's
// directory back to the global one.
TEST(PrjTemplatesDirs, DirectoriesAndDefaultLookup)
{
    readToolConfig();
    Scratch s;
    std::string oldRoot = getenv("TARVEL") ? getenv("TARVEL") : "";
    char *oldHome = xjtHOME;
    // xjtHOME points into this string, so it must stay alive and unchanged until the old pointer
    // is put back at the end of the test.
    std::string home = s.dir + "/home";
    xjtHOME = const_cast<char *>(home.c_str());
    setenv("TARVEL", (s.dir + "/root").c_str(), 1);
    s.write("root/Templates/g.tpl", "global\n");
    // The stars are laid out so that each lookup ends in a different place. C is starred by Global
    // and User and only listed by Project; INC is starred by Global and Project and missing from
    // User; CXX is in none of them.
    s.write("root/Templates/Templates.index", "[Global C]\nFile=g.tpl\nType=*C, *INC\n");
    s.write("project/Templates/p.tpl", "project\n");
    s.write("project/Templates/Templates.index", "[Project C]\nFile=p.tpl\nType=C, *INC\n");
    s.write("home/.tarvel/Templates/u.tpl", "user\n");
    s.write("home/.tarvel/Templates/Templates.index", "[User C]\nFile=u.tpl\nType=*C\n");
    s.write("project/p.mak", "all:\n");

    ProjectWindow *window =
        PrjNewWindowRecord(xjtTopLevel, False, (s.dir + "/project/p.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    // The project's template directory is expected below this root, as "project/Templates".
    snprintf(window->stableRoot, sizeof window->stableRoot, "%s/project", s.dir.c_str());
    // The project's own environment names the system directory.
    window->environment = reinterpret_cast<char **>(XtCalloc(2, sizeof(char *)));
    // Two zeroed slots were allocated: this entry and the null pointer that ends the list.
    window->environment[0] = XtNewString(("TARVEL_SYSTEM_TEMPLATES=" + s.dir + "/system").c_str());
    TemplatesIndex **dirs = nullptr;
    ASSERT_EQ(PrjTemplatesDirs(window, &dirs), 4);
    const char *labels[] = {"Global", "System", "Project", "User"};
    // The order matters, because the default lookup walks it from the end. The test never writes a
    // "system" directory, and it is listed all the same.
    std::string paths[] = {s.dir + "/root/Templates", s.dir + "/system", s.dir + "/project/Templates",
                           home + "/.tarvel/Templates"};
    for (int i = 0; i < 4; i++) {
        EXPECT_STREQ(dirs[i]->label, labels[i]);
        EXPECT_EQ(paths[i], dirs[i]->path);
    }
    const char *name = nullptr;
    // Both User and Global star C. The user's directory is the last of the four and so is asked
    // first.
    const char *file = PrjDefaultTemplate(window, AppFileTypeByName("C"), &name);
    EXPECT_STREQ(name, "User C");
    EXPECT_EQ(std::string(file ? file : ""), home + "/.tarvel/Templates/u.tpl");
    // The user's index does not list INC, so the search goes one step further back and stops at
    // the project's star.
    file = PrjDefaultTemplate(window, AppFileTypeByName("INC"), &name);
    EXPECT_STREQ(name, "Project C") << "the project's default wins over the global one";
    EXPECT_EQ(PrjDefaultTemplate(window, AppFileTypeByName("CXX"), &name), nullptr);
    PrjReleaseWindowRecord(xjtTopLevel, window);
    PrjFreeWindowRecord(window);

    // Without TARVEL_SYSTEM_TEMPLATES there are three.
    window =
        PrjNewWindowRecord(xjtTopLevel, False, (s.dir + "/project/p.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
    // No variable is added to this record's environment, so the System directory drops out and
    // Global, Project and User remain.
    EXPECT_EQ(PrjTemplatesDirs(window, &dirs), 3);
    PrjReleaseWindowRecord(xjtTopLevel, window);
    PrjFreeWindowRecord(window);
    setenv("TARVEL", oldRoot.c_str(), 1);
    xjtHOME = oldHome;
}

TEST(PrjTemplateMacros, ProjectNameAuthorAndHeader)
{
    readToolConfig();
    Scratch s;
    s.write("calc.mak", "all:\n");
    ProjectWindow *window = PrjNewWindowRecord(xjtTopLevel, False, (s.dir + "/calc.mak").c_str(),
                                               XtNewString("Ann Author"), nullptr, nullptr, nullptr);
    ASSERT_TRUE(window);
    char *out = nullptr;
    // The window is passed through to the project's macros, while $(upper $@) is a built-in
    // working on the target name: "x.c" becomes "X.C". The brackets around RCS_HEADER make its
    // empty expansion visible as "[]".
    ASSERT_EQ(templ_expand(PrjTemplateMacros(), "x.c",
                           "/* $(PROJECT_NAME) by $(PROJECT_AUTHOR) [$(RCS_HEADER)] $(upper $@) */\n", &out, window),
              0);
    EXPECT_EQ(std::string(out), std::string("/* ") + window->name + " by Ann Author [] X.C */\n");
    // The expander's result is released with free, unlike the Xt strings elsewhere in these tests.
    free(out);
    // The macros are listed after the built-in ones, once.
    int own = 0;
    // Set when USER is reached while none of the project's macros has been counted yet, which
    // shows that the built-in ones come first.
    bool builtinBefore = false;
    for (templ_macro *m = PrjTemplateMacros(); m; m = m->next) {
        if (!strcmp(m->name, "USER"))
            builtinBefore = own == 0;
        // Each comparison adds 0 or 1, so three names listed once give 3 and a repeated name would
        // push the sum higher.
        own += !strcmp(m->name, "RCS_HEADER") || !strcmp(m->name, "PROJECT_AUTHOR") || !strcmp(m->name, "PROJECT_NAME");
    }
    EXPECT_EQ(own, 3);
    EXPECT_TRUE(builtinBefore);
    PrjReleaseWindowRecord(xjtTopLevel, window);
    PrjFreeWindowRecord(window);
}

// A dropped _VARN_TEMPLATE text is taken only when every field is sound;
// the copy takes a regular file under its plain name into the target
// directory and nothing else.
TEST(PrjTemplateDrop, TextCheckedFieldByField)
{
    readToolConfig();
    // The fields are directory, file, name, description and an optional list of types. The text is
    // a std::string because the last case has a zero byte inside: its 17 characters include the
    // byte and the "x" after it, which a plain C string would lose.
    struct Case {
        std::string text;
        bool taken;
    } cases[] = {
        {"/t|/t/a.tpl|A|Desc|C,NOSUCH,INC", true},
        {"/t|/t/a.tpl|A|", true},
        {"/t|/t/a.tpl|A", false},
        {"/t|/t/a.tpl|A|d|C|extra", false},
        {"t|/t/a.tpl|A|d", false},
        {"/t|a.tpl|A|d", false},
        {"/t|/t/..|A|d", false},
        {"/t|/t/|A|d", false},
        {"/t|/t/a.tpl||d", false},
        {"/t|/t/a.tpl|A|line\nbreak", false},
        {std::string("/t|/t/a.tpl|A|d\0x", 17), false},
    };
    for (const Case &c : cases) {
        PrjTemplateDrag drag;
        EXPECT_EQ(PrjParseTemplateDrag(c.text.data(), c.text.size(), &drag), c.taken) << c.text;
    }
    PrjTemplateDrag drag;
    std::string text = "/t|/t/a.tpl|A|Desc|C,NOSUCH,INC";
    ASSERT_TRUE(PrjParseTemplateDrag(text.data(), text.size(), &drag));
    ASSERT_EQ(drag.types.size(), 2u) << "unknown types left out";
    EXPECT_EQ(drag.types[0], AppFileTypeByName("C"));
}

TEST(PrjTemplateDrop, CopyAndBind)
{
    readToolConfig();
    // Confirmation questions are answered with 1 at once, so no dialog waits for a user.
    prjConditProc = [](Widget, const char *, int, const char *) { return 1; };
    Scratch s;
    s.write("from/a.tpl", "template a\n");
    s.write("from/Templates.index", "[A]\nFile=a.tpl\nType=*C\nDescription=The A\n");
    std::filesystem::create_directories(s.dir + "/from/sub");
    symlink("/etc/passwd", (s.dir + "/from/link.tpl").c_str());
    TemplatesIndex from{}, to{};
    from.path = XtNewString((s.dir + "/from").c_str());
    to.path = XtNewString((s.dir + "/to").c_str());
    PrjRefreshTemplatesIndex(&from);
    ASSERT_EQ(from.entryCount, 1);
    // The index says "*C" but the drag text carries a plain "C". The default mark does not travel,
    // which is why the copy below is bound to C without a star.
    std::string text = PrjTemplateDragText(from.entries[0]);
    EXPECT_EQ(text, s.dir + "/from|" + s.dir + "/from/a.tpl|A|The A|C");

    PrjTemplateDrag drag;
    ASSERT_TRUE(PrjParseTemplateDrag(text.data(), text.size(), &drag));
    ASSERT_TRUE(std::filesystem::create_directories(s.dir + "/to"));
    EXPECT_EQ(PrjTemplateDropCopy(nullptr, nullptr, &to, drag), 1);
    EXPECT_EQ(indexText(&to), "# Templates index: 1 items\n\n[A]\nFile=a.tpl\nType=C\nDescription=The A\n")
        << "copied, not default";
    std::ifstream copied(s.dir + "/to/a.tpl");
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(copied)), std::istreambuf_iterator<char>()), "template a\n");
    // On its own directory nothing happens.
    EXPECT_EQ(PrjTemplateDropCopy(nullptr, nullptr, &from, drag), 0);

    // Only regular files are copied.
    for (const char *name : {"link.tpl", "sub"}) {
        // An empty description and no types still make a valid text, so the refusal comes from the
        // copy and not from the parser.
        std::string bad = s.dir + "/from|" + s.dir + "/from/" + name + "|B|";
        ASSERT_TRUE(PrjParseTemplateDrag(bad.data(), bad.size(), &drag));
        EXPECT_EQ(PrjTemplateDropCopy(nullptr, nullptr, &to, drag), 0) << name;
        struct stat st;
        // lstat looks at the name itself, so a copied symbolic link would be noticed too, whatever
        // it points to.
        EXPECT_NE(lstat((s.dir + "/to/" + name).c_str(), &st), 0) << name;
    }

    // Bound to INC once; a second drop on INC leaves the index alone.
    TemplatesIndex *dirs[] = {&from, &to};
    // The loop above overwrote the drag, so the text of template A is parsed again.
    ASSERT_TRUE(PrjParseTemplateDrag(text.data(), text.size(), &drag));
    // The drag names the "from" directory, so its entry there gains INC, appended after "*C" and
    // without a star.
    EXPECT_EQ(PrjTemplateDropBind(dirs, 2, drag, AppFileTypeByName("INC")), 1);
    EXPECT_EQ(indexText(&from), "# Templates index: 1 items\n\n[A]\nFile=a.tpl\nType=*C, INC\nDescription=The A\n");
    EXPECT_EQ(PrjTemplateDropBind(dirs, 2, drag, AppFileTypeByName("INC")), 0);
    EXPECT_EQ(PrjTemplateDropBind(dirs, 2, drag, AppFileTypeByName("C")), 0);
    PrjClearTemplatesIndex(&from);
    PrjClearTemplatesIndex(&to);
    XtFree(from.path);
    XtFree(to.path);
}
