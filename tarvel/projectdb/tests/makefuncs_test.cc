// The make text functions against GNU make itself: every case is expanded
// by the database and printed by make with $(info ...) from a scratch
// makefile, and the two texts must agree.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "pdb_test_support.h"

namespace {

// Compares macro expansion in the database with the installed make, then tests what that
// comparison cannot show. For each table row, runMake writes a makefile and captures the printed
// text, while defineAll feeds the same definitions to a new project that expands the same
// expression. Both sides put the expression in square brackets, so blanks at its edges count. The
// scratch files must exist before the rows run, because wildcard and realpath read them. The later
// tests cover the question asked before shell commands, wildcard patterns with shell syntax, and
// the pattern and call helpers.
struct MakeCase {
    const char *defs; // makefile assignments, one per line; @W@ is the scratch dir
    const char *expr;
};

// Rows hold no expected text, since make supplies it. For example, SRCS = a.c b.c.c xa.cy with
// $(SRCS:.c=.o) gives a.o b.c.o xa.cy, because only the end of a word is replaced. Definitions are
// cut at newlines by defineAll, with define blocks kept whole, so a row cannot use a backslash to
// continue an assignment on the next line.
const MakeCase makeCases[] = {
    // subst works on the whole text, blanks included
    {"", "$(subst ee,EE,feet on the street)"},
    {"", "$(subst a b,X,a b c)"},
    {"", "$(subst a,,banana)"},
    {"", "$(subst ,x,abc)"},
    {"", "$(subst a,b,x  a  y)"},
    // patsubst and its '%' rules
    {"", "$(patsubst %.c,%.o,a.c b.c x.h)"},
    {"", "$(patsubst %.c, %.o,a.c)"},
    {"", "$(patsubst a%,x%,a ab)"},
    {"", "$(patsubst \\%a,x,%a ba)"},
    {"", "$(patsubst main.c,%.o,main.c x.c)"},
    {"", "$(patsubst %,[%],a  b   c)"},
    // substitution references
    {"SRCS = a.c b.c.c xa.cy", "$(SRCS:.c=.o)"},
    {"SRCS = a.c b.c", "$(SRCS:%.c=obj/%.o)"},
    {"SRCS = a.c b.c\nN = SRCS", "$($(N):.c=.o)"},
    {"SRCS = a b", "$(SRCS:=.o)"},
    // file name functions
    {"", "$(dir a//b x a/b/ /top)"},
    {"", "$(notdir a/ b c/d)"},
    {"", "$(suffix a.b/c d.e.f g .h)"},
    {"", "$(basename a.b/c d.e.f /x.y/z)"},
    {"", "$(addprefix src/,a.c b.c)"},
    {"", "$(addprefix ,a b)"},
    {"", "$(addprefix p,a,b c)"},
    {"", "$(addsuffix .o,a b)"},
    // strip, findstring, filter
    {"", "$(strip   a   b  c  )"},
    {"", "$(findstring a, b a)"},
    {"", "$(findstring x,b a)"},
    {"", "$(filter %.c a%,a.c b.c a.c)"},
    {"", "$(filter-out %.c %.h,a.c x.o b.h)"},
    {"", "$(filter a.c,a.c a.cc)"},
    // nesting and argument splitting
    {"SRCS = a.c b.h c.c", "$(patsubst %.c,%.o,$(filter %.c,$(SRCS)))"},
    {"COMMA := ,", "$(subst $(COMMA),;,a$(COMMA)b)"},
    {"", "$(subst x,y,$(patsubst a%,x%,ab ac))"},
    {"", "$(strip a,b)"},
    // not a function: looked up as a macro name
    {"", "[$(dir)] [$(foo bar)]"},
    // macros in every assignment style
    {"A = x\nA += y", "$(A)"},
    {"A = x\nA += x", "$(A)"},
    {"A = 1\nB = $(A)\nA = 2", "$(B)"},
    {"A = 1\nB := $(A)\nA = 2", "$(B)"},
    {"S := a\nS += $(T)\nT = t", "$(S)"},
    {"R = a\nR += $(T)\nT = t", "$(R)"},
    {"CC ?= gcc", "$(CC)"},
    {"CC = cc\nCC ?= gcc", "$(CC)"},
    {"define TWO\nfirst\nendef", "$(TWO)"},
    {"define SIMPLE :=\n$(V)\nendef\nV = late", "[$(SIMPLE)]"},
    {"X := $$(Y)\nY = no", "$(X)"},
    // "$$" is an escape in every kind of value; a simple value keeps it
    {"A := $$(shell touch @W@/ran)", "$(A)"},
    {"S := a$$$$b\nT := $(S) $$", "$(T)"},
    {"S := a\nS += $$(shell touch @W@/ran)", "$(S)"},
    {"E := $(wildcard @W@/*.w)\nR = $(wildcard @W@/*.w)", "$(E) $(R)"},
    {"", "a $$b $$$$"},
    {"", "$(HOME)"},
    {"B = $(IDE_BLIND_X)", "[$(B)]"},
    // wildcard: names only, sorted per pattern
    {"", "$(wildcard @W@/*.c)"},
    {"", "$(wildcard @W@/b.c @W@/a.c @W@/none.c)"},
    {"", "$(wildcard @W@/sub)"},
    {"", "$(wildcard @W@/*.none)"},
    {"", "$(wildcard @W@/[ab].c)"},
    // blanks made by expansion are kept
    {"E :=\nS := $(E) $(E)", "[$(S)] [$(subst $(S),-,a b c)]"},
    {"E :=\nS := $(E) $(E)\nT := $(S)x$(S)$(S)", "[$(T)]"},
    // the rest of make's functions
    {"", "$(foreach v,a b  c,<$(v)>) [$(foreach v,,x)]"},
    {"L = 1 2", "$(foreach n,$(L),$(foreach m,$(L),$(n)$(m)))"},
    {"", "[$(if ,a,b)] [$(if  x ,a,b)] [$(if ,a)] [$(if $(NOPE), no)]"},
    {"", "[$(or ,, x,y)] [$(or ,)] [$(and a,,c)] [$(and a,b)] [$(and )]"},
    {"f = $(1)-$(2)-$(3)\ng = [$(call f,x)]", "$(call g,p,q,r) $(call f,a,b) [$(call nope,a)]"},
    {"rev = $(if $(1),$(call rev,$(wordlist 2,99,$(1))) $(firstword $(1)))", "$(strip $(call rev,a b c))"},
    {"A = $(B)\nB = b\nS := $$x", "[$(value A)] [$(value S)] [$(value NOPE)]"},
    {"A = 1\nB := 2", "$(origin A) $(origin B) $(origin HOME) $(origin NOPE) $(foreach v,x,$(origin v))"},
    {"A = 1\nB := 2", "$(flavor A) $(flavor B) $(flavor HOME) $(flavor NOPE) $(flavor CURDIR)"},
    {"", "[$(sort c a b a)] [$(words a  b c)] [$(words )] [$(word 2,a b c)] [$(word 9,a b)]"},
    {"", "[$(wordlist 2,3,a b c d)] [$(wordlist 3,1,a b c)] [$(wordlist 2,99,a b c)]"},
    {"", "[$(firstword  a b)] [$(lastword a b )] [$(firstword )] [$(join a b c,1 2)] [$(join a,1 2 3)]"},
    {"", "$(abspath ./x/../y//z/ /a/./b/.. sub) $(realpath a.c sub/.. none.c)"},
    {"", "$(CURDIR) $(notdir $(CURDIR))"},
    {"X_a = ax\nY = a", "$(X_$(Y)) [$(X_$(NOPE))]"},
    // shell output: inner newlines become blanks, trailing ones go
    {"", "$(shell printf 'a\\nb\\n\\n')"},
    {"", "$(shell echo one; echo two)"},
};

// The search resumes behind the inserted text, so a replacement that contains the searched text is
// not replaced again. The searched text must not be empty: it would match at every step and the
// loop would not end.
std::string replaceAll(std::string s, const std::string &from, const std::string &to)
{
    for (size_t pos = 0; (pos = s.find(from, pos)) != std::string::npos; pos += to.size())
        s.replace(pos, from.size(), to);
    return s;
}

std::string runMake(const ScratchDir &dir, const std::string &defs, const std::string &expr)
{
    // The info call prints while make reads the file. The all rule, which does nothing, gives make
    // a target, so it does not add an error about having none.
    dir.write("case.mk", defs + "\n$(info [" + expr + "])\nall: ;@:\n");
    // Running inside the scratch directory fixes CURDIR and relative paths. CC is removed from the
    // environment and -R switches off make's built-in variables; otherwise "CC ?= gcc" would keep
    // another value. Error output is merged in, so a make failure shows up as a difference.
    std::string out = commandOutput("cd '" + dir.path() + "' && env -u CC make -s -R -f case.mk 2>&1");
    // Only newlines are cut; blanks at the edges are kept by the closing bracket.
    while (!out.empty() && out.back() == '\n')
        out.pop_back();
    return out;
}

// Each makefile line (or define block) through the database's assignments.
void defineAll(PdbProject *p, const std::string &defs)
{
    size_t pos = 0;
    while (pos < defs.size()) {
        size_t end = defs.find('\n', pos);
        std::string line = defs.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        // A define block has to reach the database as one text. For "define TWO\nfirst\nendef" the
        // search finds position 16, and adding the 6 characters of "\nendef" gives 22, the end of
        // the block.
        if (line.rfind("define ", 0) == 0) {
            size_t stop = defs.find("\nendef", pos);
            // A failed ASSERT returns from this helper only. The test that called it goes on with
            // whatever was defined so far.
            ASSERT_NE(stop, std::string::npos);
            end = stop + 6;
            line = defs.substr(pos, end - pos);
        }
        if (!line.empty()) {
            // An id is 0 or more, so a line the database does not accept as an assignment shows up
            // here and not just as a later difference.
            ASSERT_GE(PdbAssignMacroText(p, line.c_str(), 0), 0) << line;
        }
        // Steps over the newline, or to the end of the text when there is no further one.
        pos = end == std::string::npos ? defs.size() : end + 1;
    }
}

// Agrees to the shell question, so that the $(shell ...) rows run their commands as make does.
// With no procedure set they would expand to nothing.
int allowShell(const char *, unsigned, void *)
{
    return 0;
}

} // namespace

TEST(MakeFunctions, AgreeWithGnuMake)
{
    ScratchDir dir("make");
    dir.write("a.c", "");
    dir.write("b.c", "");
    dir.write("c.h", "");
    dir.mkdir("sub");
    // The file name itself contains a make call. The row with *.w reads it through a simple and a
    // recursive macro, and on both ways the name must stay plain text and not be expanded again.
    dir.write("x$(shell touch ran).w", "");
    // The database looks in the environment too, so CC is removed here just as runMake removes it
    // for make.
    unsetenv("CC");
    for (const MakeCase &c : makeCases) {
        std::string defs = replaceAll(c.defs, "@W@", dir.path());
        std::string expr = replaceAll(c.expr, "@W@", dir.path());
        std::string expected = runMake(dir, defs, expr);
        // A new project for each row keeps macros of one row out of the next. Its path in the
        // scratch directory matches the directory make runs in.
        ProjectHolder h(dir / "app.mak");
        PdbSetQuestionProc(h.p, allowShell, nullptr);
        defineAll(h.p, defs);
        std::string ours = take(PdbExpand(h.p, ("[" + expr + "]").c_str()));
        EXPECT_EQ(ours, expected) << "defs: " << defs << "\nexpr: " << expr;
    }
    // Checked once, after all rows: the rows with an escaped $$(shell touch ...) must have
    // produced text and never the file, on either side.
    EXPECT_FALSE(fileExists(dir / "ran"));
}

TEST(MakeFunctions, WildcardPatternNeverRunsACommand)
{
    ScratchDir dir("wild");
    dir.write("a.c", "");
    ProjectHolder h(dir / "app.mak");
    std::string marker = dir / "ran";
    // The patterns try a semicolon, backquotes and an escaped dollar, which turns into $(touch
    // ...) once expanded. The expanded text does not matter here; only the marker file tells
    // whether a shell ran the command.
    for (std::string pattern : {"$(wildcard " + dir.path() + "/*.c;touch " + marker + ")",
                                "$(wildcard `touch " + marker + "`)", "$(wildcard $$(touch " + marker + "))"}) {
        take(PdbExpand(h.p, pattern.c_str()));
        EXPECT_FALSE(fileExists(marker)) << pattern;
    }
}

// Each block has its own project, because the answer is kept per project. The block that agrees
// has to come last: it creates the marker file that the two before it expect to be absent.
TEST(MakeFunctions, ShellAsksOncePerProject)
{
    ScratchDir dir("shell");
    std::string marker = dir / "ran";
    std::string text = "$(shell touch " + marker + "; echo yes)";
    {
        // No question procedure: nothing runs, the call expands to nothing.
        ProjectHolder h(dir / "app.mak");
        EXPECT_EQ(take(PdbExpand(h.p, text.c_str())), "");
        EXPECT_FALSE(fileExists(marker));
    }
    {
        // Refused once: refused for the rest of the project's life, unasked.
        ProjectHolder h(dir / "app.mak");
        // Only one answer is scripted for two shell calls, and the count of questions shows that
        // the second call used the stored refusal.
        ScriptedQuestions q{{PDB_ANSWER_NO}};
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        EXPECT_EQ(take(PdbExpand(h.p, text.c_str())), "");
        EXPECT_EQ(take(PdbExpand(h.p, "$(shell echo other)")), "");
        EXPECT_EQ(q.asked.size(), 1u);
        EXPECT_EQ(q.flags[0], (unsigned)PDB_ASK_YES_NO);
        EXPECT_FALSE(fileExists(marker));
    }
    {
        ProjectHolder h(dir / "app.mak");
        ScriptedQuestions q{{PDB_ANSWER_YES}};
        PdbSetQuestionProc(h.p, ScriptedQuestions::proc, &q);
        EXPECT_EQ(take(PdbExpand(h.p, text.c_str())), "yes");
        // A different command runs without a new question: the consent covers the project, not one
        // command text.
        EXPECT_EQ(take(PdbExpand(h.p, "$(shell echo other)")), "other");
        EXPECT_EQ(q.asked.size(), 1u);
        EXPECT_TRUE(fileExists(marker));
    }
}

TEST(MakeFunctions, PatternHelpers)
{
    char *stem = nullptr;
    // The stem is the text the percent sign stands for. It is allocated for the caller, who must
    // free it.
    EXPECT_EQ(PdbMatchPattern("%.c", "main.c", &stem), 1);
    EXPECT_STREQ(stem, "main");
    free(stem);
    EXPECT_EQ(PdbMatchPattern("a%b", "ab", &stem), 1);
    EXPECT_EQ(stem, nullptr); // an empty stem comes back as none
    EXPECT_EQ(PdbMatchPattern("main.c", "main.c", nullptr), 1);
    EXPECT_EQ(PdbMatchPattern("%.c", "main.h", nullptr), 0);
    // The front ab and the back ba need four characters together, but aba has only three.
    EXPECT_EQ(PdbMatchPattern("ab%ba", "aba", nullptr), 0); // front and back may not overlap

    // This must be an array, because PdbFindPercent edits the text in place. It removes the
    // backslash before the first percent sign, which then counts as a plain character, and returns
    // the second one, now at index 3.
    char escaped[] = "a\\%b%c";
    char *pct = PdbFindPercent(escaped);
    ASSERT_NE(pct, nullptr);
    EXPECT_STREQ(escaped, "a%b%c");
    EXPECT_EQ(pct - escaped, 3);
    EXPECT_EQ(take(PdbReplacePercent("obj/%.o", "main")), "obj/main.o");
    // A replacement without a percent sign is used as it is, and the stem is ignored.
    EXPECT_EQ(take(PdbReplacePercent("plain", "x")), "plain");

    const char *text = "a(b{c}d)e)rest";
    int depth = -1;
    // The pairs (…) and {…} inside are skipped, so the result is the parenthesis at index 9, the
    // first one that closes nothing in the text.
    EXPECT_EQ(PdbFindClose(text, &depth) - text, 9);
    EXPECT_EQ(PdbSuffixMatches("*.c", "main.c"), 1);
    // The suffix has to stand at the very end: main.cc contains .c but ends in .cc.
    EXPECT_EQ(PdbSuffixMatches(".c", "main.cc"), 0);
    EXPECT_EQ(PdbIsSpecialTarget(".PHONY"), 1);
    // A leading dot alone does not make a name special.
    EXPECT_EQ(PdbIsSpecialTarget(".NOEXPORT"), 0);
}

TEST(MakeFunctions, CallFunctionMovesBehindTheReference)
{
    ProjectHolder h;
    PdbSetMacro(h.p, "SRCS", "a.c b.c");
    // The text starts behind "$(", where the caller stands after reading the opening. The call
    // leaves the position behind the closing parenthesis, so reading can go on with " tail".
    const char *text = "SRCS:.c=.o) tail";
    const char *pos = text;
    EXPECT_EQ(take(PdbCallFunction(h.p, &pos)), "a.o b.o");
    EXPECT_STREQ(pos, " tail");
    // With nothing before the closing parenthesis the result is empty and the position does not
    // move, so the caller still stands on the parenthesis. The last check compares pointers, not
    // text.
    const char *empty = ") x";
    pos = empty;
    EXPECT_EQ(take(PdbCallFunction(h.p, &pos)), "");
    EXPECT_EQ(pos, empty);

    char *args = nullptr;
    // The blanks between the name and its arguments are dropped, and the arguments come back as an
    // allocated copy to be freed.
    EXPECT_EQ(PdbMatchFunctionName("addprefix  x,y", &args), PDB_FN_ADDPREFIX);
    EXPECT_STREQ(args, "x,y");
    free(args);
    EXPECT_EQ(PdbMatchFunctionName("dir", &args), -1); // a name alone is a macro
}
