// The add-files dialog's decisions: the Type column's groups over a small
// configuration (with a rule cycle), names and layout texts that follow a
// row's type and name, and destinations expanded.
#include <gtest/gtest.h>

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

#include "prjaddfiles.h"
#include "shell/toolcnf.h"

namespace {

// A configuration of hand-made types and rules, installed while it lives.
struct MiniConfig {
    AppConfig config{};
    std::vector<AppFileType *> types;
    std::vector<AppBuildRule *> rules;
    std::vector<AppTypePattern *> patterns;
    AppConfig *saved = appConfig;

    AppFileType *type(const char *name, const char *description, unsigned char flags = 0,
                      std::vector<AppTypePattern> suffixes = {})
    {
        auto *t = new AppFileType{};
        t->name = const_cast<char *>(name);
        t->description = const_cast<char *>(description);
        t->flags = flags;
        t->projectSpecific = 1;
        t->setUp = 1;
        if (!suffixes.empty()) {
            auto *p = new AppTypePattern[suffixes.size()];
            std::copy(suffixes.begin(), suffixes.end(), p);
            t->patterns = p;
            t->patternCount = int(suffixes.size());
            patterns.push_back(p);
        }
        types.push_back(t);
        return t;
    }
    // The default rule of SOURCE, making TARGET (NULL: names no target).
    AppBuildRule *rule(AppFileType *source, AppFileType *target)
    {
        auto *r = new AppBuildRule{};
        r->source = source;
        r->sourceName = source->name;
        r->target = target;
        r->targetName = target ? target->name : nullptr;
        rules.push_back(r);
        return r;
    }
    void setDefault(AppFileType *type, AppBuildRule *rule)
    {
        type->defaultRules = new void *[1]{rule};
        type->defaultRuleCount = 1;
    }
    void install()
    {
        config.fileTypes = types.data();
        config.fileTypeCount = int(types.size()) - 1; // the last counts as the default type
        config.rules = rules.data();
        config.ruleCount = int(rules.size());
        appConfig = &config;
    }
    ~MiniConfig()
    {
        appConfig = saved;
        for (AppFileType *t : types) {
            delete[] t->defaultRules;
            delete t;
        }
        for (AppBuildRule *r : rules)
            delete r;
        for (AppTypePattern *p : patterns)
            delete[] p;
    }
};

std::vector<std::string> names(const std::vector<AppFileType *> &list)
{
    std::vector<std::string> out;
    for (AppFileType *t : list)
        out.push_back(t ? t->name : "=");
    return out;
}

} // namespace

TEST(AddFilesTypeList, GroupsInOrderWithSeparatorsAndAnEndingRuleCycle)
{
    MiniConfig cfg;
    AppFileType *exe = cfg.type("EXE", "Executable");
    AppFileType *obj = cfg.type("OBJ", "Object file");
    AppFileType *c = cfg.type("C", "C source", APP_FT_EDITABLE);
    AppFileType *a = cfg.type("A", "Cycle a");
    AppFileType *b = cfg.type("B", "Cycle b");
    AppFileType *hidden = cfg.type("HIDDEN", "Hidden", APP_FT_EDITABLE);
    AppFileType *text = cfg.type("TXT", "Text", APP_FT_EDITABLE);
    hidden->projectSpecific = 0;
    // EXE from OBJ, OBJ from C; and A and B each made from the other.
    cfg.setDefault(exe, cfg.rule(obj, exe));
    cfg.setDefault(obj, cfg.rule(c, obj));
    cfg.setDefault(c, cfg.rule(c, nullptr));
    cfg.setDefault(a, cfg.rule(b, a));
    cfg.setDefault(b, cfg.rule(a, b));
    cfg.install();

    AppFileType *preferred = nullptr;
    // New sources of an executable: the object and the C source it comes
    // from, then the editable types, then the types with a default rule.
    std::vector<AppFileType *> list = PrjAddFilesTypeList(nullptr, 1, exe, {}, &preferred);
    EXPECT_EQ(names(list), (std::vector<std::string>{"C", "OBJ", "=", "TXT", "=", "EXE", "A", "B"}))
        << "C, listed already, is not repeated among the editable types";
    EXPECT_EQ(preferred, obj);
    EXPECT_EQ(PrjAddFilesTypePosition(list, obj), 2);
    EXPECT_EQ(PrjAddFilesTypePosition(list, hidden), 0);

    // The rule cycle ends; a given type comes first even without a rule.
    list = PrjAddFilesTypeList(nullptr, 3, a, {text, hidden}, &preferred);
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), text);
    EXPECT_EQ(PrjAddFilesTypePosition(list, hidden), 0) << "a type not for projects is never listed";
    EXPECT_EQ(preferred, b);

    // No related types and no project: no leading or doubled separator.
    list = PrjAddFilesTypeList(nullptr, 0, text, {}, nullptr);
    EXPECT_EQ(names(list), (std::vector<std::string>{"C", "TXT", "=", "EXE", "OBJ", "A", "B"}));
}

TEST(AddFilesRows, SuffixFollowsTypeAndLayoutFollowsName)
{
    MiniConfig cfg;
    AppFileType *header = cfg.type("H", "Header", APP_FT_EDITABLE, {{(char *)"*.h", (char *)"h"}});
    AppFileType *csrc = cfg.type("CS", "C", APP_FT_EDITABLE,
                                 {{(char *)"*.c", (char *)"c"}, {(char *)"*.i", (char *)"i"}});
    AppFileType *plain = cfg.type("EXE", "Program", 0, {{(char *)"*", (char *)""}});
    AppFileType *wild = cfg.type("W", "Any", 0, {{(char *)"*.*", (char *)"*"}});
    cfg.install();
    struct Case {
        const char *name;
        AppFileType *type;
        const char *expect;
    } cases[] = {
        {"a.c", header, "a.h"},    {"a", header, "a.h"},     {"a.i", csrc, "a.i"},
        {"a.h", csrc, "a.c"},      {"prog.c", plain, "prog"}, {"a.c", wild, "a.c"},
        {"dir.x/a", header, "dir.x/a.h"},
    };
    for (const Case &k : cases)
        EXPECT_EQ(PrjAddFilesFollowSuffix(k.name, k.type), k.expect) << k.name << " as " << k.type->name;

    EXPECT_EQ(PrjAddFilesRenameLayout("-dir/Sources", "", "foo"), "foo-dir/Sources");
    EXPECT_EQ(PrjAddFilesRenameLayout("foo-dir/Objects", "foo", "bar"), "bar-dir/Objects");
    EXPECT_EQ(PrjAddFilesRenameLayout("elsewhere/Objects", "foo", "bar"), "elsewhere/Objects");
}

// A new source row starts as a source type and, until the user picks one,
// takes the type its typed suffix names; never the executable it builds.
TEST(AddFilesRows, NewSourceIsTypedAsASourceNeverAsItsTarget)
{
    MiniConfig cfg;
    AppFileType *exe = cfg.type("EXE", "Executable", 0, {{(char *)"*", (char *)""}});
    AppFileType *obj = cfg.type("OBJ", "Object file", 0, {{(char *)"*.o", (char *)"o"}});
    AppFileType *c = cfg.type("C", "C source", APP_FT_EDITABLE, {{(char *)"*.c", (char *)"c"}});
    AppFileType *cxx = cfg.type("CXX", "C++ source", APP_FT_EDITABLE,
                                {{(char *)"*.cc", (char *)"cc"}, {(char *)"*.cpp", (char *)"cpp"}});
    AppFileType *hidden = cfg.type("HID", "Hidden", APP_FT_EDITABLE, {{(char *)"*.hid", (char *)"hid"}});
    hidden->projectSpecific = 0;
    cfg.setDefault(exe, cfg.rule(obj, nullptr));
    cfg.setDefault(obj, cfg.rule(obj, exe));
    cfg.setDefault(c, cfg.rule(c, obj));
    cfg.setDefault(cxx, cfg.rule(cxx, obj));
    cfg.install();

    AppFileType *related = nullptr;
    std::vector<AppFileType *> list = PrjAddFilesTypeList(nullptr, 1, exe, {}, &related);
    EXPECT_EQ(related, obj) << "what the executable is made of";
    // Neither the related object type nor the executable itself.
    EXPECT_EQ(PrjAddFilesSourceRowType(list, related, exe), c);
    EXPECT_EQ(PrjAddFilesSourceRowType(list, related, cxx), cxx);
    EXPECT_EQ(PrjAddFilesSourceRowType(list, cxx, exe), cxx);
    EXPECT_EQ(PrjAddFilesSourceRowType({exe, obj}, obj, exe), nullptr);

    struct {
        const char *name;
        AppFileType *type;
    } names[] = {{"main.c", c},  {"main.cpp", cxx}, {"src/x.cc", cxx}, {"main.", nullptr}, {"main", nullptr},
                 {"a.o", nullptr}, {"x.hid", nullptr}, {"dir.c/main", nullptr}};
    for (auto &n : names)
        EXPECT_EQ(PrjAddFilesTypeOfName(n.name, list), n.type) << n.name;

    // What a source without a source type is added as.
    EXPECT_STREQ(PrjSourceTypeName("EXE", "main.c"), "C");
    EXPECT_STREQ(PrjSourceTypeName(nullptr, "x.cpp"), "CXX");
}

TEST(AddFilesDestination, FirstMacroFoundIsReplacedEverywhere)
{
    struct Case {
        const char *text, *sources, *includes, *expect;
    } cases[] = {
        {"$(TARGET_DIR)/Sources", "", "", "/t/Sources"},
        {"$(TARGET_DIR)/Sources", "/s", "", "/s"},
        {"$(TARGET_DIR)/Includes/x", "", "/i", "/i/x"},
        {"$(TARGET_DIR)/a:$(TARGET_DIR)/b", "", "", "/t/a:/t/b"},
        {"src", "", "", "src"},
    };
    for (const Case &k : cases) {
        char *out = PrjExpandDestination(nullptr, k.text, "/t", k.sources, k.includes);
        EXPECT_STREQ(out, k.expect) << k.text;
        XtFree(out);
    }
}

TEST(AddFilesTypeList, TypedLettersPickAType)
{
    AppFileType c{}, cxx{}, inc{}, exe{};
    c.name = const_cast<char *>("C");
    c.description = const_cast<char *>("C source file");
    cxx.name = const_cast<char *>("CXX");
    cxx.description = const_cast<char *>("C++ source file");
    inc.name = const_cast<char *>("INC");
    inc.description = const_cast<char *>("Header file");
    exe.name = const_cast<char *>("BINARY");
    exe.description = const_cast<char *>("Executable");
    // A separator between groups is never picked.
    std::vector<AppFileType *> list = {&cxx, nullptr, &c, &inc, nullptr, &exe};
    const struct {
        const char *typed;
        int position;
    } cases[] = {
        {"c", 3},      // a whole name wins over CXX listed before it
        {"cx", 1},     // the beginning of a name
        {"BIN", 6},    //
        {"head", 4},   // the beginning of a description
        {"exec", 6},   //
        {"inc", 4},    //
        {"zz", 0},     // nothing
        {"", 0},       //
        {"CXXX", 0},   // longer than any name
    };
    for (const auto &k : cases)
        EXPECT_EQ(PrjAddFilesTypeAhead(list, k.typed), k.position) << k.typed;
}
