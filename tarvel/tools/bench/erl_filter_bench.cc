// Lines per second through the filter engine with the installed
// tarvel.filters, beside grep -E with the equivalent patterns on the same
// file in the same run.
//
// The build log is recorded here: make -k on a project of broken C, C++
// and Fortran sources (gcc, g++, gfortran, the linker and make itself),
// and repeated to the asked number of lines.
//
//   erl_filter_bench [LINES] [FILTERS]     (default 1000000 lines)
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "erl.h"

namespace {

const char *lookup(void *, const char *word) {
    static const char *const tools[] = {"gcc", "g++", "gfortran", "make"};
    for (const char *t : tools)
        if (strcmp(word, t) == 0)
            return t;
    return nullptr;
}

void writeFile(const std::string &path, const char *text) { std::ofstream(path) << text; }

std::string runShell(const std::string &command) {
    FILE *p = popen(command.c_str(), "r");
    if (!p) {
        perror("popen");
        exit(1);
    }
    std::string out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, n);
    pclose(p);
    return out;
}

double seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

}  // namespace

int main(int argc, char **argv) {
    long want = argc > 1 ? atol(argv[1]) : 1000000;
    std::string filters = argc > 2 ? argv[2] : std::string(TARVEL_BENCH_ROOT) + "/tarvel.filters";
    char *msg = ErlReadFilters(filters.c_str());
    if (msg) {
        fprintf(stderr, "%s\n", msg);
        return 1;
    }
    erlToolLookup = lookup;

    char tmpl[] = "/tmp/erl_bench_XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    std::string dir = tmpl;
    mkdir((dir + "/sub").c_str(), 0755);
    writeFile(dir + "/Makefile",
              "all: a.o b.o c.o link sub\n"
              "a.o: a.c\n\tgcc -Wall -Wextra -c a.c\n"
              "b.o: b.cc\n\tg++ -Wall -c b.cc\n"
              "c.o: c.f90\n\tgfortran -c c.f90\n"
              "link:\n\tgcc -g l.c -o l\n"
              "sub:\n\t$(MAKE) -C sub\n"
              ".PHONY: link sub\n");
    writeFile(dir + "/a.c",
              "#include \"inc.h\"\nint f(int u) { int y; return x + 1; }\n"
              "int g(void) { char *p = 5; return 0; }\nint main(void) { missing(); return h; }\n");
    writeFile(dir + "/inc.h", "int ok;\nunknown_t bad;\n");
    writeFile(dir + "/b.cc", "struct S { void m(); };\nvoid S::m() { undefined_call(); }\n"
                             "int main() { S s; s.n(); int u = \"x\"; return 0 }\n");
    writeFile(dir + "/c.f90", "program p\n  integer :: i\n  i = 1 +\n  call foo(\n  real :: r\nend program p\n");
    writeFile(dir + "/l.c", "void missing(void);\nint main(void) { missing(); return 0; }\n");
    writeFile(dir + "/sub/Makefile", "all:\n\tgcc -c s.c\n");
    writeFile(dir + "/sub/s.c", "void f(void) { z; }\n");
    std::string recorded = runShell("cd '" + dir + "' && TERM=dumb make -k 2>&1");
    std::vector<std::string> lines;
    {
        std::istringstream in(recorded);
        std::string l;
        while (std::getline(in, l))
            lines.push_back(l);
    }
    if (lines.empty()) {
        fprintf(stderr, "no build output recorded\n");
        return 1;
    }
    std::string logPath = dir + "/build.log";
    {
        std::ofstream out(logPath);
        for (long i = 0; i < want; i++)
            out << lines[(size_t)i % lines.size()] << '\n';
    }
    printf("recorded build: %zu lines, repeated to %ld lines (%s)\n", lines.size(), want, logPath.c_str());

    // The filter engine: every line read, classified, rewritten.
    long classified = 0;
    double engine = 0;
    {
        FILE *f = fopen(logPath.c_str(), "r");
        ErlState st{};
        st.anyOutput = 1;  // as in a project's log window
        char *line = nullptr;
        size_t cap = 0;
        ssize_t n;
        auto t0 = std::chrono::steady_clock::now();
        while ((n = getline(&line, &cap, f)) > 0) {
            char *copy = static_cast<char *>(malloc((size_t)n + 1));
            memcpy(copy, line, (size_t)n + 1);
            if (ErlClassifyLine(&copy, &st) > 0)
                classified++;
            free(copy);
        }
        engine = seconds(t0);
        free(line);
        fclose(f);
        ErlStateRelease(&st);
    }

    // grep -E with the patterns of the same messages (one pass, counting).
    const char *patterns[] = {
        "^[^ :]+:[0-9]+:([0-9]+:)? (fatal error|error|warning|note): ",
        "^(In file included from|[[:space:]]+from) [^ :]+:[0-9]+[:,]$",
        "^[^ :]+: (fatal )?error: ",
        "undefined reference to |multiple definition of |ld: cannot find ",
        "^(Fatal Error|Error|Warning): ",
        "^[^ ]+: \\*\\*\\* ",
        "^[^ :]+:[0-9]+: warning: ",
    };
    std::string grep = "grep -E -c";
    for (const char *p : patterns)
        grep += std::string(" -e '") + p + "'";
    grep += " '" + logPath + "'";
    auto t0 = std::chrono::steady_clock::now();
    std::string counted = runShell(grep);
    double grepTime = seconds(t0);
    // The same in the C locale (bytes, no multibyte decoding).
    t0 = std::chrono::steady_clock::now();
    std::string countedC = runShell("LC_ALL=C " + grep);
    double grepCTime = seconds(t0);

    printf("filter engine: %ld lines in %.3f s = %.0f lines/s, %ld errors and warnings\n", want, engine,
           want / engine, classified);
    const char *locale = getenv("LC_ALL") && *getenv("LC_ALL") ? getenv("LC_ALL") : getenv("LANG");
    printf("grep -E (%s): %ld lines in %.3f s = %.0f lines/s, %ld matching lines\n", locale ? locale : "C", want,
           grepTime, want / grepTime, atol(counted.c_str()));
    printf("grep -E (C):   %ld lines in %.3f s = %.0f lines/s, %ld matching lines\n", want, grepCTime,
           want / grepCTime, atol(countedC.c_str()));
    runShell("rm -rf '" + dir + "'");
    ErlFreeFilters();
    return 0;
}
