// Lines per second through the filter engine with the installed
// tarvel.filters, beside grep -E with the equivalent patterns on the same
// file in the same run: wall and processor time, the median of ROUNDS
// rounds of the three side by side, and their ratios. The engine runs in
// the locale of the environment, as the program does; grep in that locale
// and in C.
//
// The build log is recorded here: make -k on a project of broken C, C++
// and Fortran sources (gcc, g++, gfortran, the linker and make itself),
// and repeated to the asked number of lines.
//
//   erl_filter_bench [LINES] [FILTERS] [ROUNDS]  (default 1000000 lines, 5 rounds)
#include <algorithm>
#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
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

double threadSeconds() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

double childSeconds() {
    rusage u;
    getrusage(RUSAGE_CHILDREN, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Wall and processor seconds of one run.
struct Times {
    double wall = 0, cpu = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

Times medians(const std::vector<Times> &runs) {
    std::vector<double> wall, cpu;
    for (const Times &t : runs) {
        wall.push_back(t.wall);
        cpu.push_back(t.cpu);
    }
    return {median(wall), median(cpu)};
}

// The filter engine on every line of PATH: read, classified, rewritten.
// Returns the errors and warnings.
long runEngine(const std::string &path, Times &times) {
    long classified = 0;
    FILE *f = fopen(path.c_str(), "r");
    setvbuf(f, nullptr, _IOFBF, 1 << 20);  // read as grep does, in large blocks
    ErlState st{};
    st.anyOutput = 1;  // as in a project's log window
    char *line = nullptr;
    size_t cap = 0;
    ssize_t n;
    auto t0 = std::chrono::steady_clock::now();
    double c0 = threadSeconds();
    while ((n = getline(&line, &cap, f)) > 0) {
        char *copy = static_cast<char *>(malloc((size_t)n + 1));
        memcpy(copy, line, (size_t)n + 1);
        if (ErlClassifyLine(&copy, &st) > 0)
            classified++;
        free(copy);
    }
    times = {seconds(t0), threadSeconds() - c0};
    free(line);
    fclose(f);
    ErlStateRelease(&st);
    return classified;
}

// COMMAND's output; TIMES its wall and processor (children's) time.
std::string runTimed(const std::string &command, Times &times) {
    auto t0 = std::chrono::steady_clock::now();
    double c0 = childSeconds();
    std::string out = runShell(command);
    times = {seconds(t0), childSeconds() - c0};
    return out;
}

}  // namespace

int main(int argc, char **argv) {
    setlocale(LC_ALL, "");
    long want = argc > 1 ? atol(argv[1]) : 1000000;
    int rounds = argc > 3 ? std::max(1, atoi(argv[3])) : 5;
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
    std::vector<Times> engineRuns, grepRuns, grepCRuns;
    long classified = 0;
    std::string counted, countedC;
    for (int r = 0; r < rounds; r++) {
        Times t;
        classified = runEngine(logPath, t);
        engineRuns.push_back(t);
        counted = runTimed(grep, t);
        grepRuns.push_back(t);
        // The same in the C locale (bytes, no multibyte decoding).
        countedC = runTimed("LC_ALL=C " + grep, t);
        grepCRuns.push_back(t);
    }
    Times engine = medians(engineRuns), grepTime = medians(grepRuns), grepCTime = medians(grepCRuns);

    const char *locale = setlocale(LC_CTYPE, nullptr);
    printf("median of %d rounds, wall (processor) seconds\n", rounds);
    printf("filter engine (%s): %ld lines in %.3f s (%.3f s) = %.0f lines/s, %ld errors and warnings\n", locale, want,
           engine.wall, engine.cpu, want / engine.wall, classified);
    printf("grep -E (%s): %ld lines in %.3f s (%.3f s) = %.0f lines/s, %ld matching lines\n", locale, want,
           grepTime.wall, grepTime.cpu, want / grepTime.wall, atol(counted.c_str()));
    printf("grep -E (C):   %ld lines in %.3f s (%.3f s) = %.0f lines/s, %ld matching lines\n", want, grepCTime.wall,
           grepCTime.cpu, want / grepCTime.wall, atol(countedC.c_str()));
    printf("engine / grep -E (%s): %.2fx wall, %.2fx processor\n", locale, engine.wall / grepTime.wall,
           engine.cpu / grepTime.cpu);
    printf("engine / grep -E (C): %.2fx wall, %.2fx processor\n", engine.wall / grepCTime.wall,
           engine.cpu / grepCTime.cpu);
    runShell("rm -rf '" + dir + "'");
    ErlFreeFilters();
    return 0;
}
