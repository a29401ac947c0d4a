// The installed tarvel.filters on real compiler output: gcc, g++, clang,
// gfortran, flex, bison and javac run on small broken sources and make on a broken
// project, here in the test. Each line goes through the engine and is
// compared with what an independent reading of the same line (regular
// expressions over the tools' documented message forms) says it must be:
// the class, and for errors and warnings the normalised line with the file
// and line number. A recorded javac run of the same Java sources is read
// as well.
#include <filesystem>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "erl.h"

namespace {

struct Expect {
    int cls = 0;
    std::string line;  // the normalised line for classes 1 and 2 with a file
};

// The independent reading of one output line. DIR is make's current
// directory for relative names ("" before any); PLACE the last gfortran
// location line.
struct Oracle {
    std::string dir;
    std::string placeFile;
    int placeLine = 0;

    std::string path(const std::string &f) const { return f[0] == '/' ? f : dir + f; }
    std::string norm(const char *type, const std::string &f, const std::string &line, const std::string &text) {
        return std::string(type) + " \"" + path(f) + "\" " + line + " " + text;
    }

    Expect read(const std::string &raw) {
        static const std::regex cc(R"(^([^ :]+):(\d+):(?:(\d+):)? (fatal error|error|warning|note): (.*)$)");
        static const std::regex inc(R"(^(?:In file included from|\s+from) ([^ :]+):(\d+)[:,]$)");
        // g++'s chain of instantiations: "t.cpp:6:11:   required from here".
        static const std::regex context(R"(^([^ :]+):(\d+):(?:\d+:)?   (\S.*)$)");
        static const std::regex fplace(R"(^([^ :]+):(\d+):(\d+)(?:-\d+)?:$)");
        static const std::regex ferr(R"(^(Error|Warning|Fatal Error): (.*)$)");
        static const std::regex makerr(R"(^make(?:\[\d+\])?: \*\*\* \[([^:]+):(\d+): (.*)\] Error (\d+)$)");
        static const std::regex makeline(R"(^([^ :]+):(\d+): \*\*\* (.*)$)");
        static const std::regex makedir(R"(^make(?:\[\d+\])?: (Entering|Leaving) directory '(.*)'$)");
        static const std::regex makex(R"(^make(?:\[\d+\])?: \*\*\* .*$)");
        static const std::regex ld(R"(^([^ :]+):(\d+): (undefined reference to .*)$)");
        static const std::regex ldx(R"(^.*: undefined reference to .*$)");
        static const std::regex driverx(R"(^[^ :]+: (fatal )?error: .*$)");
        static const std::regex yacc(R"(^([^ :]+):(\d+)\.[0-9-]+: (error|warning|note): (.*)$)");
        static const std::regex yaccx(R"(^[^ :]+: (error|warning): .*$)");
        static const std::regex lex(R"(^([^ :]+):(\d+): (.*)$)");
        std::smatch m;
        std::string s = raw;
        while (!s.empty() && isspace(static_cast<unsigned char>(s.back())))
            s.pop_back();
        if (std::regex_match(s, m, makedir)) {
            dir = m[1] == "Entering" ? m[2].str() + "/" : "";
            return {};
        }
        if (std::regex_match(s, m, makerr))
            return {1, norm("error", m[1], m[2], "[" + m[3].str() + "] Error " + m[4].str())};
        if (std::regex_match(s, m, makeline))
            return {1, norm("error", m[1], m[2], m[3])};
        if (std::regex_match(s, makex))
            return {1, s};
        if (std::regex_match(s, m, cc)) {
            std::string kind = m[4];
            std::string text = kind == "fatal error" || kind == "note" ? kind + ": " + m[5].str() : m[5].str();
            return {kind == "error" || kind == "fatal error" ? 1 : 2, norm(kind == "error" || kind == "fatal error" ? "error" : "warning", m[1], m[2], text)};
        }
        if (std::regex_match(s, m, inc))
            return {2, norm("warning", m[1], m[2], "note: included from here")};
        if (std::regex_match(s, m, context))
            return {2, norm("warning", m[1], m[2], "note: " + m[3].str())};
        if (std::regex_match(s, m, fplace)) {
            placeFile = m[1];
            placeLine = std::stoi(m[2]);
            return {};
        }
        if (std::regex_match(s, m, ferr)) {
            std::string kind = m[1];
            std::string text = kind == "Fatal Error" ? "Fatal Error: " + m[2].str() : m[2].str();
            return {kind == "Warning" ? 2 : 1,
                    norm(kind == "Warning" ? "warning" : "error", placeFile, std::to_string(placeLine), text)};
        }
        if (std::regex_match(s, m, ld))
            return {1, norm("error", m[1], m[2], m[3])};
        if (std::regex_match(s, ldx) || std::regex_match(s, driverx))
            return {1, s};
        if (std::regex_match(s, m, yacc)) {
            std::string kind = m[3];
            return {kind == "error" ? 1 : 2,
                    norm(kind == "error" ? "error" : "warning", m[1], m[2], kind == "note" ? "note: " + m[4].str() : m[4].str())};
        }
        if (std::regex_match(s, m, yaccx))
            return {m[1] == "error" ? 1 : 2, s};
        if (std::regex_match(s, m, lex)) {
            bool warning = m[3].str().rfind("warning, ", 0) == 0;
            return {warning ? 2 : 1, norm(warning ? "warning" : "error", m[1], m[2], warning ? m[3].str().substr(9) : m[3].str())};
        }
        return {};
    }
};

// Tools known to the log window: command word and name are the same here.
const char *lookup(void *, const char *word) {
    static const char *const tools[] = {"gcc", "g++", "clang", "gfortran", "make", "flex", "bison", "javac"};
    for (const char *t : tools)
        if (strcmp(word, t) == 0)
            return t;
    return nullptr;
}

void writeFile(const std::string &path, const char *text) {
    std::ofstream(path) << text;
}

// Output of COMMAND run in DIR with TERM=dumb, standard error included,
// preceded by the command line (as make shows it) unless ECHO is false.
// Fails the test when the program is missing.
std::vector<std::string> run(const std::string &dir, const std::string &command, bool echo = true) {
    std::string full = "cd '" + dir + "' && TERM=dumb " + command + " 2>&1";
    FILE *p = popen(full.c_str(), "r");
    std::vector<std::string> lines;
    if (echo)
        lines.push_back(command);
    if (!p) {
        ADD_FAILURE() << "cannot start /bin/sh for " << command;
        return lines;
    }
    char buf[4096];
    std::string out;
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    int status = pclose(p);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 127)
        ADD_FAILURE() << command.substr(0, command.find(' ')) << " is not installed (exit 127): " << out;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

class ErlCorpus : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        ErlFreeFilters();
        std::string path = std::string(TARVEL_TEST_ROOT) + "/tarvel.filters";
        char *msg = ErlReadFilters(path.c_str());
        ASSERT_EQ(msg, nullptr) << msg;
        erlToolLookup = lookup;
        char tmpl[] = "/tmp/erl_corpus_XXXXXX";
        ASSERT_TRUE(mkdtemp(tmpl));
        dir = tmpl;
    }
    void TearDown() override {
        erlToolLookup = nullptr;
        ErlFreeFilters();
        std::string rm = "rm -rf '" + dir + "'";
        if (system(rm.c_str()) != 0)
            ADD_FAILURE() << rm;
    }

    // The broken C, C++ and Fortran sources and the program that does not link.
    void writeSources();

    // Runs LINES through one stream and through the oracle; returns the
    // number of errors and warnings seen. ANY: lines no tool group decides
    // go to the any_output group (as in a project's log window).
    int check(const std::vector<std::string> &lines, int minMessages, bool any = false) {
        ErlState st{};
        st.anyOutput = any;
        Oracle oracle;
        int messages = 0;
        for (const std::string &raw : lines) {
            Expect want = oracle.read(raw);
            char *s = strdup(raw.c_str());
            int cls = ErlClassifyLine(&s, &st);
            EXPECT_EQ(cls, want.cls) << raw;
            if (want.cls && cls == want.cls) {
                EXPECT_EQ(s, want.line.empty() ? raw : want.line) << raw;
            }
            messages += cls > 0;
            free(s);
        }
        ErlStateRelease(&st);
        EXPECT_GE(messages, minMessages);
        return messages;
    }
};

const char *brokenC =
    "#include \"inc.h\"\n"
    "int f(void) { int y; return x + 1; }\n"
    "int g(void) { char *p = 5; return 0; }\n"
    "int main(void) { missing(); return h; }\n";
const char *brokenHeader = "int ok;\nunknown_t bad;\n";
const char *brokenCxx =
    "struct S { void m(); };\n"
    "void S::m() { undefined_call(); }\n"
    "int main() { S s; s.n(); int u = \"x\"; return 0 }\n";
// A template whose instantiation fails two calls deep.
const char *brokenTemplate =
    "template <typename T> void f(T t) { t.nothing(); }\n"
    "template <typename T> void g(T t) { f(t); }\n"
    "int main()\n"
    "{\n"
    "    g<int>(1);\n"
    "    return 0;\n"
    "}\n";
const char *brokenFortran =
    "program p\n"
    "  integer :: i\n"
    "  i = 1 +\n"
    "  call foo(\n"
    "  real :: late\n"
    "end program p\n";

}  // namespace

void ErlCorpus::writeSources() {
    writeFile(dir + "/a.c", brokenC);
    writeFile(dir + "/inc.h", brokenHeader);
    writeFile(dir + "/b.cc", brokenCxx);
    writeFile(dir + "/t.cpp", brokenTemplate);
    writeFile(dir + "/c.f90", brokenFortran);
    writeFile(dir + "/link.c", "void missing(void);\nint main(void) { missing(); return 0; }\n");
}

TEST_F(ErlCorpus, CompilersOnBrokenSources) {
    writeSources();
    writeFile(dir + "/nohdr.c", "#include \"none.h\"\n");

    check(run(dir, "gcc -Wall -c a.c"), 8);
    check(run(dir, "gcc -Wall -fno-show-column -c a.c"), 8);
    check(run(dir, "g++ -Wall -c b.cc"), 5);
    // Every line of the chain that names a place is a message.
    check(run(dir, "g++ -c t.cpp"), 3);
    check(run(dir, "g++ -fno-show-column -c t.cpp"), 3);
    check(run(dir, "clang -Wall -c a.c"), 6);
    check(run(dir, "gfortran -c c.f90"), 2);
    check(run(dir, "gcc -c nohdr.c"), 1);
    // The linker through the driver, with and without line information.
    check(run(dir, "gcc -g link.c -o " + dir + "/link"), 2);
    check(run(dir, "gcc link.c -o " + dir + "/link"), 2);

    // A few pinned messages beside the oracle.
    ErlState st{};
    auto classify = [&st](const std::string &line) {
        char *s = strdup(line.c_str());
        ErlClassifyLine(&s, &st);
        std::string r = s;
        free(s);
        return r;
    };
    classify("gcc -c a.c");
    EXPECT_EQ(classify("In file included from a.c:1:"), "warning \"a.c\" 1 note: included from here");
    EXPECT_EQ(classify("inc.h:2:1: error: unknown type name 'unknown_t'"),
              "error \"inc.h\" 2 unknown type name 'unknown_t'");
    classify("g++ -c t.cpp");
    EXPECT_EQ(classify("t.cpp:5:11:   required from here"), "warning \"t.cpp\" 5 note: required from here");
    classify("gfortran -c c.f90");
    classify("c.f90:3:9:");
    classify("");
    classify("    3 |   i = 1 +");
    EXPECT_EQ(classify("Error: Syntax error in expression at (1)"), "error \"c.f90\" 3 Syntax error in expression at (1)");
    ErlStateRelease(&st);
}

TEST_F(ErlCorpus, MakeOnABrokenProjectWithASubdirectory) {
    mkdir((dir + "/sub").c_str(), 0755);
    writeFile(dir + "/Makefile",
              "all: top.o sub\n"
              "sub:\n\t$(MAKE) -C sub\n"
              "top.o: top.c\n\tgcc -Wall -c top.c\n"
              "nothing: absent.c\n"
              ".PHONY: sub\n");
    writeFile(dir + "/top.c", "int main(void) { int unused; return y; }\n");
    writeFile(dir + "/sub/Makefile", "all:\n\tgcc -c s.c\n");
    writeFile(dir + "/sub/s.c", "void f(void) { z; }\n");
    writeFile(dir + "/bad.mk", "x:\n  echo\n");

    int n = check(run(dir, "make -k"), 6);
    EXPECT_GE(n, 6);
    check(run(dir, "make nothing"), 1);
    check(run(dir, "make -f bad.mk"), 1);
    // The sub-make's message names the file in its own directory.
    std::vector<std::string> lines = run(dir, "make -k");
    ErlState st{};
    bool seen = false;
    for (const std::string &raw : lines) {
        char *s = strdup(raw.c_str());
        if (ErlClassifyLine(&s, &st) == 1 && strstr(s, "s.c\"")) {
            EXPECT_EQ(std::string(s).rfind("error \"" + dir + "/sub/s.c\" 1 ", 0), 0u) << s;
            seen = true;
        }
        free(s);
    }
    ErlStateRelease(&st);
    EXPECT_TRUE(seen);
}

TEST_F(ErlCorpus, LexAndYaccAndTheRecordedJavaCompiler) {
    writeFile(dir + "/s.l", "%%\n[a-z  ECHO;\n");
    writeFile(dir + "/p.y", "%token A\n%%\ns: A | s A B ;\n");
    writeFile(dir + "/q.y", "%token A\n%%\ns: A | A ;\n");
    check(run(dir, "flex -o s.c s.l"), 2);
    check(run(dir, "bison -o p.c p.y"), 1);
    check(run(dir, "bison -o q.c q.y"), 2);

    // The Java compiler run here, then a recorded run of the same sources.
    std::filesystem::create_directories(dir + "/J");
    writeFile(dir + "/J/Foo.java",
              "class Foo {\n    int f() { return x; }\n    void g() { int a = \"s\"; }\n    //\n"
              "    void h() { java.util.List l = new java.util.ArrayList(); l.add(1); }\n}\n");
    writeFile(dir + "/J/Bar.java", "class Bar {\n    void k() { int b = 1 }\n}\n");
    check(run(dir, "javac -Xlint:all -d out J/Foo.java"), 5);
    check(run(dir, "javac -d out J/Bar.java"), 1);

    std::ifstream in(std::string(TARVEL_TEST_SOURCE_DIR) + "/fixtures/javac.out");
    ASSERT_TRUE(in) << "fixtures/javac.out";
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    EXPECT_EQ(check(lines, 6), 6);
}

// The commands' own lines not shown (as the IDE runs them), or only a line
// of make before them, or a compiler no tool names: every message is read
// as when the compiler's line is there.
TEST_F(ErlCorpus, MessagesAreReadWhateverCommandMadeThem) {
    writeSources();
    std::filesystem::create_directories(dir + "/J");
    writeFile(dir + "/J/Bar.java", "class Bar {\n    void k() { int b = 1 }\n    int m() { return q; }\n}\n");
    // make's built-in rule runs "cc"; the recipe of "quiet" is not shown.
    writeFile(dir + "/Makefile", "CFLAGS = -Wall\nquiet:\n\t@gcc -Wall -c a.c\n");
    struct Case {
        const char *command;
        bool echo;        // the command line comes first
        const char *before;  // a line of output before it, or ""
        int messages;     // at least
    } cases[] = {
        {"gcc -Wall -c a.c", false, "", 8},
        {"cc -Wall -c a.c", true, "", 8},  // cc is no tool here
        {"clang -Wall -c a.c", false, "", 6},
        {"g++ -Wall -c b.cc", false, "", 5},
        {"gfortran -c c.f90", false, "", 2},
        {"javac -d out J/Bar.java", false, "", 1},
        {"gcc -g link.c -o link", false, "", 2},
        {"gcc link.c -o link", false, "", 2},
        {"gcc -g -c link.c && ld -o link link.o", false, "", 2},
        {"make -k a.o", false, "", 8},
        // After a line of make, warnings with a column: a.c at the line.
        {"gcc -Wall -c a.c", false, "make quiet", 8},
        {"make -w quiet", false, "", 8},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.command);
        std::vector<std::string> lines = run(dir, c.command, c.echo);
        if (*c.before)
            lines.insert(lines.begin(), c.before);
        check(lines, c.messages, true);
    }
}
