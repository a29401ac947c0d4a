// Text templates: file-name forms, built-in macros, nesting and failures.
#include "toolkit/templ.h"
#include "base/paths.h"

#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

namespace {

std::string expand(templ_macro *list, const char *file, const char *text, int *rc = nullptr)
{
    char *out = nullptr;
    int r = templ_expand(list, file, text, &out, nullptr);
    if (rc)
        *rc = r;
    std::string s = out ? out : "<none>";
    free(out);
    return s;
}

class Templates : public ::testing::Test {
protected:
    void SetUp() override
    {
        XjtInitializeUser();
        templ_init(&list);
    }
    void TearDown() override { templ_free(&list); }
    templ_macro *list = nullptr;
};

TEST_F(Templates, FileNameFormsAndBuiltins)
{
    // An unknown macro stays as written together with its argument, so the $(USER) inside
    // $(UNKNOWN ...) is not expanded either. For a/b/c.h, $(@D) is a/b without the slash, hence
    // a/bc.h.
    struct Case {
        const char *file, *text, *want;
    } cases[] = {
        {"src/main.c", "$(@D)/$(@F) $@", "src/main.c src/main.c"},
        {"main.c", "[$(@D)][$(@F)]", "[][main.c]"},
        {"a/b/c.h", "$(@D)$(@F)", "a/bc.h"},
        {"dir/io.h", "$(upper $(basename $(@F)))", "IO"},
        {"x", "$(suffix noext)|$(suffix a.tar.gz)", "|gz"},
        {"x", "$(identifier 9lives-x)", "_lives_x"},
        {"x", "$(lower MiXed)$(capitalize word)", "mixedWord"},
        {"x", "$(basename noext)", "noext"},
        {"x", "$(UNKNOWN a $(USER))", "$(UNKNOWN a $(USER))"},
        {"x", "$$(USER) $x $(1a) cost 5$", "$$(USER) $x $(1a) cost 5$"},
        {"x", "", ""},
        {"f.c", "one\n$@\nlast", "one\nf.c\nlast"},
        {"f.c", "ends with newline\n", "ends with newline\n"},
    };
    for (const Case &c : cases) {
        int rc = -1;
        EXPECT_EQ(expand(list, c.file, c.text, &rc), c.want) << c.text;
        EXPECT_EQ(rc, 0) << c.text;
    }
}

TEST_F(Templates, EnvironmentMacros)
{
    char host[100] = "";
    // The zeroed buffer and the size less one keep the name terminated even if it is cut.
    gethostname(host, sizeof host - 1);
    EXPECT_EQ(expand(list, "f", "$(HOST)"), host);
    EXPECT_EQ(expand(list, "f", "$(USER)"), xjtUSER ? xjtUSER : "");
    std::string date = expand(list, "f", "$(DATE)");
    std::string tm = expand(list, "f", "$(TIME)");
    EXPECT_EQ(tm.size(), 5u);
    EXPECT_EQ(tm[2], ':');
    // The shortest month name has three letters: 2 + 1 + 3 + 1 + 4 = 11.
    EXPECT_GE(date.size(), 11u);   // "dd Month yyyy"
    EXPECT_EQ(date[2], ' ');
}

char *failing(const char *, void *) { return nullptr; }
char *echoUser(const char *arg, void *user)
{
    std::string s = std::string(static_cast<const char *>(user)) + ":" + arg;
    return strdup(s.c_str());
}

TEST_F(Templates, OwnMacrosHideBuiltinsAndFailuresGiveTheLine)
{
    templ_add(&list, "upper", "mine", echoUser);
    templ_add(&list, "BAD", "fails", failing);
    char *out = nullptr;
    char user[] = "U";
    // The blanks before the argument are dropped, and the inner parentheses are paired, so the
    // first ")" does not end the macro.
    EXPECT_EQ(templ_expand(list, "f", "$(upper  a(b)c)", &out, user), 0);
    EXPECT_STREQ(out, "U:a(b)c");
    free(out);

    out = nullptr;
    EXPECT_EQ(templ_expand(list, "f", "a\nb\n$(BAD)\nd", &out, user), 3);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(templ_expand(list, "f", "$(upper $(BAD))", &out, user), 1);
}

TEST_F(Templates, LinesAreBounded)
{
    std::string longArg(5000, 'a');
    std::string text = "$(upper " + longArg + ")";
    char *out = nullptr;
    EXPECT_EQ(templ_expand(list, "f", text.c_str(), &out, nullptr), 1);
    std::string plain = "ok\n" + std::string(4096, 'b');
    EXPECT_EQ(templ_expand(list, "f", plain.c_str(), &out, nullptr), 2);
    // The bound is on each line, not on the whole text: 4095 characters pass where 4096 failed,
    // and 4095 + 1 + 4095 gives 8191.
    std::string fits = std::string(4095, 'c') + "\n" + std::string(4095, 'd');
    ASSERT_EQ(templ_expand(list, "f", fits.c_str(), &out, nullptr), 0);
    EXPECT_EQ(strlen(out), 8191u);
    free(out);
}

} // namespace
