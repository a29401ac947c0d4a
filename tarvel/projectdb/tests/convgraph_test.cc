// The conversion graph: chains, intermediate targets, source inference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <dlfcn.h>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "editor_fake.h"
#include "pdb_test_support.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_lifecycle.h"

// Every directory this program opens, counted by path, so that a test can
// see how often one was read.
static std::map<std::string, int> openedDirectories;

// This definition in the test program is found ahead of the C library's, so directory reads in the
// code under test arrive here. The name is counted as passed, which means two spellings of one
// directory make two entries.
extern "C" DIR *opendir(const char *name)
{
    using Real = DIR *(*)(const char *);
    // RTLD_NEXT finds the next definition after this one. Calling opendir by its name here would
    // recurse without end.
    static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "opendir"));
    // Counted before the real call, so an open that fails counts too.
    openedDirectories[name]++;
    return real(name);
}

namespace {

// Turns rows of {source type, target type, commands, rule name} into the four parallel arrays the
// builder takes. Type names go through PdbTypeId first, and each row must have all four entries
// since none is checked.
void conversions(PdbProject *p, std::vector<std::vector<const char *>> rows)
{
    std::vector<int> s, t;
    std::vector<char *> cmds, tools;
    for (auto &r : rows) {
        s.push_back(PdbTypeId(p, r[0]));
        t.push_back(PdbTypeId(p, r[1]));
        cmds.push_back(const_cast<char *>(r[2]));
        tools.push_back(const_cast<char *>(r[3]));
    }
    PdbBuildConversionGraph(p, s.data(), t.data(), cmds.data(), tools.data(), (int)rows.size());
}

// Gives the type names along the chain found, with the starting type left out: from A to D through
// B gives {"B", "D"}. No chain gives an empty list.
std::vector<std::string> chain(PdbProject *p, const char *from, const char *to)
{
    PdbConversionGraph *g = p->conversionGraph;
    // The search works on positions in the graph, not on type ids, so both names are looked up in
    // typeIds first. A type the graph lacks stays -1.
    int fi = -1, ti = -1;
    for (int i = 0; i < g->n; i++) {
        if (g->typeIds[i] == PdbTypeId(p, from))
            fi = i;
        if (g->typeIds[i] == PdbTypeId(p, to))
            ti = i;
    }
    std::vector<int> path(g->n + 1, -1);
    // The result is the index of the last step, not a count, hence the <= in the loop below. A
    // negative result leaves the list empty.
    int last = PdbFindConversionChain(g, fi, ti, 0, path.data());
    std::vector<std::string> out;
    for (int k = 0; k <= last; k++)
        out.push_back(PdbTypeName(p, g->typeIds[path[k]]));
    return out;
}

} // namespace

TEST(ConversionGraph, ShortestChains)
{
    ProjectHolder h;
    PdbBuildConversionsFromRules(h.p);
    PdbConversionGraph *g = h.p->conversionGraph;
    ASSERT_NE(g, nullptr);
    std::vector<std::string> types;
    for (int i = 0; i < g->n; i++)
        types.push_back(PdbTypeName(h.p, g->typeIds[i]));
    // Vector equality covers order too, so this pins the order in which the graph numbers its
    // types as well as the set.
    EXPECT_EQ(types, (std::vector<std::string>{"l", "o", "y", "c", "f"}));
    // One step: the chain does not pass through c, though c is also a type of this graph.
    EXPECT_EQ(chain(h.p, "y", "o"), (std::vector<std::string>{"o"}));

    ProjectHolder k;
    conversions(k.p, {{"A", "B", "", ".a.b"}, {"B", "D", "", ".b.d"}, {"A", "F", "", ".a.f"},
                      {"F", "E", "", ".f.e"}, {"E", "D", "", ".e.d"}});
    // Two routes lead from A to D: A>B>D with two steps and A>F>E>D with three. The shorter one
    // has to win.
    EXPECT_EQ(chain(k.p, "A", "D"), (std::vector<std::string>{"B", "D"}));
    // Conversions run one way, so the same rows give no route back from D.
    EXPECT_EQ(chain(k.p, "D", "A"), (std::vector<std::string>{}));
}

// One call replaces the conversion from c to o, the other adds one from y to c. Two rows at the
// end, not three, show that the first call did not add a duplicate.
TEST(ConversionGraph, SetConversionRebuildsAndKeepsUserMarks)
{
    ProjectHolder h;
    conversions(h.p, {{"c", "o", "cc -c $<", ".c.o"}});
    EXPECT_EQ(PdbSetConversion(h.p, "c", "o", "gcc -c $<", ".c.o"), 0);
    EXPECT_EQ(PdbSetConversion(h.p, "y", "c", "yacc $<", ".y.c"), 0);
    char **tools, **commands, **from, **to;
    unsigned char *user;
    // Fills five parallel arrays that the caller must free. Four hold strings that are freed one
    // by one before their array; the user marks are plain bytes.
    int n = PdbListConversions(h.p, &tools, &commands, &from, &to, &user);
    ASSERT_EQ(n, 2);
    std::vector<std::string> rows;
    for (int i = 0; i < n; i++) {
        // std::to_string widens the unsigned char to a number, so a mark of 1 prints as "1" and
        // not as a control character.
        rows.push_back(std::string(from[i]) + ">" + to[i] + " " + tools[i] + " " + commands[i] + " " +
                       std::to_string(user[i]));
        free(tools[i]);
        free(commands[i]);
        free(from[i]);
        free(to[i]);
    }
    free(tools);
    free(commands);
    free(from);
    free(to);
    free(user);
    std::sort(rows.begin(), rows.end());
    // Commands come back as recipe lines, with a tab in front that the caller did not pass. Both
    // rows carry mark 1 because both went through PdbSetConversion.
    EXPECT_EQ(rows, (std::vector<std::string>{"c>o .c.o \tgcc -c $< 1", "y>c .y.c \tyacc $< 1"}));
}

// A rule such as ".c.o" is split into a source and a target suffix. The last argument picks the
// direction: 0 turns foo.o into foo.c, 1 turns foo.c into foo.o.
TEST(ConversionGraph, NamesDerivedFromRules)
{
    EXPECT_STREQ(PdbDeriveName("foo.o", ".c.o", nullptr, 0), "foo.c");
    EXPECT_STREQ(PdbDeriveName("foo.c", ".c.o", "obj", 1), "obj/foo.o");
    // With no .c to take off, the target suffix is appended to the whole name.
    EXPECT_STREQ(PdbDeriveName("README", ".c.o", nullptr, 1), "README.o");
    EXPECT_EQ(PdbDeriveName("x", "noDot", nullptr, 1), nullptr);
    EXPECT_EQ(take(PdbObjectNameOf("src/a.c")), "src/a.o");
    // Unlike PdbDeriveName above, this gives null for a name without a suffix.
    EXPECT_EQ(PdbObjectNameOf("README"), nullptr);
}

// The target main.o exists but lists no prerequisites, so its source can come only from the
// conversion c>o and the main.c on disk.
TEST(ConversionGraph, SourceOfAnObjectFileIsInferred)
{
    ScratchDir d("infer");
    d.write("main.c", "int main(){}");
    ProjectHolder h(d / "app.mak");
    PdbProject *p = h.p;
    conversions(p, {{"c", "o", "cc -c $<", ".c.o"}, {"o", "EXE", "cc -o $@ $^", ".o.EXE"}});
    PdbTarget *app = PdbCreateTargets(p, "app", "main.o", "", PDB_RULE_SINGLE);
    // The test keeps ids across calls that create targets and fetches the records again through
    // PdbGetTarget.
    int appId = app->id;
    app->type = PdbTypeId(p, "EXE");
    PdbTarget *obj = PdbCreateTargets(p, "main.o", "", "", PDB_RULE_NAMED);
    int objId = obj->id;
    obj->type = PdbTypeId(p, "o");
    // Returns the source target, main.c, and not the object named in the call. The object is
    // updated on the way, as the checks below show.
    PdbTarget *source = PdbConvertPrerequisite(p, PdbGetTarget(p, appId), "main.o");
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->name, "main.c");
    EXPECT_EQ(source->targetClass, PDB_CLASS_SOURCE);
    obj = PdbGetTarget(p, objId);
    EXPECT_EQ(obj->targetClass, PDB_CLASS_OBJECT);
    EXPECT_EQ(obj->data.object.source, source->id);
    EXPECT_EQ(obj->data.object.linkedInto, appId);
    EXPECT_EQ(take(PdbConversionCommand(p, objId)), "\tcc -c $<");
}

// Just parse.y is on disk and no target for parse.o exists beforehand. The search has to go back
// from o over c to y and create the targets in between.
TEST(ConversionGraph, GrammarGetsItsIntermediateTargets)
{
    ScratchDir d("yacc");
    d.write("parse.y", "%%");
    ProjectHolder h(d / "app.mak");
    PdbProject *p = h.p;
    conversions(p, {{"y", "c", "yacc $<", ".y.c"}, {"c", "o", "cc -c $<", ".c.o"}, {"o", "EXE", "ld", ".o.EXE"}});
    PdbTarget *app = PdbCreateTargets(p, "app", "parse.o", "", PDB_RULE_SINGLE);
    int appId = app->id;
    app->type = PdbTypeId(p, "EXE");
    PdbTarget *source = PdbConvertPrerequisite(p, PdbGetTarget(p, appId), "parse.o");
    ASSERT_NE(source, nullptr);
    EXPECT_STREQ(source->name, "parse.y");
    PdbTarget *generated = PdbFindNamedTarget(p, "parse.c");
    ASSERT_NE(generated, nullptr);
    // Each created target depends on the file one step before it and takes that step's commands:
    // parse.c from parse.y, then parse.o from parse.c.
    EXPECT_STREQ(generated->prerequisites, "parse.y");
    EXPECT_STREQ(generated->commands, "\tyacc $<");
    PdbTarget *object = PdbFindNamedTarget(p, "parse.o");
    ASSERT_NE(object, nullptr);
    EXPECT_STREQ(object->prerequisites, "parse.c");
    EXPECT_EQ(object->targetClass, PDB_CLASS_OBJECT);
    EXPECT_EQ(object->data.object.linkedInto, appId);
}

// The conversion from c to o comes from the graph build and has no user mark, so it must be absent
// from the output.
TEST(ConversionGraph, OnlyUserSetConversionsAreWritten)
{
    ProjectHolder h;
    conversions(h.p, {{"c", "o", "cc -c $<", ".c.o"}});
    PdbSetConversion(h.p, "y", "c", "yacc $<\nmv y.tab.c $@", ".y.c");
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    PdbWriteConversions(h.p, out);
    // Closing the stream brings text and size up to date, so it has to come before the comparison.
    // The buffer then belongs to the test.
    fclose(out);
    // A line break within the commands starts a new recipe line with its own tab, and a blank line
    // ends the rule.
    EXPECT_STREQ(text, ".y.c:\n\tyacc $<\n\tmv y.tab.c $@\n\n");
    free(text);
}

// Finding the sources of many objects reads their directory once per
// populate: each search of a source by the other suffixes of its type (and
// of the types it could be made from) uses the names read the first time.
TEST(ConversionGraph, PopulateReadsEachDirectoryOnce)
{
    ScratchDir d("dircache");
    d.mkdir("src");
    std::string makefile = "OBJS =";
    std::string rules;
    // With 300 objects, one read per object would far exceed the limit of 2 checked below.
    const int n = 300;
    for (int i = 0; i < n; i++) {
        std::string stem = "src/s" + std::to_string(i);
        d.write(stem + ".c", "int x;\n");
        makefile += " " + stem + ".o";
        rules += stem + ".o: " + stem + ".c\n\tcc -c -o $@ $<\n";
    }
    d.write("app.mak", makefile + "\nlibapp.a: $(OBJS)\n\tar rcs $@ $(OBJS)\n" + rules);
    // Drops what was counted before this point, so the sum covers opening and populating alone.
    openedDirectories.clear();
    PdbProject *p = PdbOpenProject((d / "app.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(PdbPopulate(p, nullptr, nullptr), 0);
    // Adds up the paths ending in "/src", since the directory may be opened under more than one
    // spelling.
    int reads = 0;
    for (auto &[path, count] : openedDirectories)
        if (path.size() >= 4 && path.compare(path.size() - 4, 4, "/src") == 0)
            reads += count;
    EXPECT_LE(reads, 2) << "the source directory was read " << reads << " times";
    for (int i : {0, 1, n - 1}) {
        std::string source = "src/s" + std::to_string(i) + ".c";
        PdbTarget *t = PdbFindNamedTarget(p, source.c_str());
        ASSERT_NE(t, nullptr) << source;
        EXPECT_EQ(t->targetClass, PDB_CLASS_SOURCE) << source;
    }
    PdbFreeProject(p);
}

// The source of an object is found the same with the directory cache of a
// populate open as without it: in the project directory, in the object's
// own directory, by another suffix of the type, through an intermediate
// file, and in a directory outside the project.
TEST(ConversionGraph, SourcesFoundWithTheDirectoryCacheAsWithout)
{
    ScratchDir d("cachesame"), outside("cacheout");
    d.mkdir("sub");
    for (const char *file : {"main.c", "sub/x.c", "sub/y.cpp", "sub/y.h", "parse.y"})
        d.write(file, "\n");
    outside.write("z.c", "\n");
    EditorFake editor;
    // The rule's suffix is .cc but the file is y.cpp, so the source of sub/y.o is found by the
    // type answered here. The fake looks up base names, hence no "sub/". The y.h beside it has no
    // entry.
    editor.types["y.cpp"] = "cc";
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"main.o", "main.c"},       {"sub/x.o", "sub/x.c"}, {"sub/y.o", "sub/y.cpp"},
        {"parse.o", "parse.y"},     {outside / "z.o", outside / "z.c"},
        {"gone.o", "(none)"},
    };
    // Each pass builds a new project, so targets created without the cache cannot help the pass
    // with it.
    for (bool cached : {false, true}) {
        ProjectHolder h(d / "app.mak");
        PdbProject *p = h.p;
        conversions(p, {{"y", "c", "yacc $<", ".y.c"},
                        {"c", "o", "cc -c $<", ".c.o"},
                        {"cc", "o", "c++ -c $<", ".cc.o"},
                        {"o", "EXE", "ld", ".o.EXE"}});
        // The cache is open for as long as this object holds one. Being declared after the project
        // holder, it is destroyed before it.
        std::optional<PdbDirectoryCache> cache;
        if (cached)
            cache.emplace();
        std::string words;
        for (auto &c : cases)
            words += c.first + " ";
        int appId = PdbCreateTargets(p, "app", words.c_str(), "", PDB_RULE_SINGLE)->id;
        PdbGetTarget(p, appId)->type = PdbTypeId(p, "EXE");
        for (auto &[object, expected] : cases) {
            PdbTarget *source = PdbConvertPrerequisite(p, PdbGetTarget(p, appId), object.c_str());
            EXPECT_EQ(source ? std::string(source->name) : "(none)", expected)
                << object << (cached ? " with" : " without") << " the directory cache";
        }
    }
}
