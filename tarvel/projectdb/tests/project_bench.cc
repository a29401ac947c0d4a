// Benchmark: opening and populating, and saving, a generated project of
// 10,000 source files and targets (or the number given), against GNU make's
// own parse of the same makefile (make -pn), measured in the same run.
// Prints the times, the ratios and the peak memory of both; the goal for
// open+populate is at most 0.3 of make's time in no more memory. Then
// chains of 6,000 and 60,000 macros, whose time should grow with their
// length.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

#include "../../../testsupport/bench_timing.h"
#include "projectdb/pdb.h"
#include "projectdb/pdb_lifecycle.h"
#include "projectdb/pdb_writer.h"

namespace {

// Peak resident memory in MiB of this process or of its largest child.
double peakMiB(int who)
{
    struct rusage usage {};
    getrusage(who, &usage);
    return usage.ru_maxrss / 1024.0;
}

// A chain of n macros, each referring to the one before, that a rule needs.
void generateChain(const std::string &dir, int n)
{
    std::ofstream mk(dir + "/chain.mak");
    mk << "M0 = end\n";
    for (int i = 1; i < n; i++)
        mk << "M" << i << " = $(M" << i - 1 << ")\n";
    mk << "all: $(M" << n - 1 << ")\n\t@echo $^\nend:\n\t@:\n";
}

// Open+populate of the chain against make -pn on it.
void benchChain(const std::string &dir, int n)
{
    generateChain(dir, n);
    auto t0 = std::chrono::steady_clock::now();
    std::string makeCmd = "cd '" + dir + "' && make -pn -f chain.mak >/dev/null 2>&1";
    if (system(makeCmd.c_str()) == -1)
        return;
    double makeTime = BenchSecondsSince(t0);
    t0 = std::chrono::steady_clock::now();
    PdbProject *p = PdbOpenProject((dir + "/chain.mak").c_str(), nullptr, nullptr, nullptr, nullptr);
    int populated = p ? PdbPopulate(p, nullptr, nullptr) : pdbError;
    double openTime = BenchSecondsSince(t0);
    PdbFreeProject(p);
    printf("macro chain of %d: make -pn %.3f s, open+populate %.3f s (result %d)\n", n, makeTime, openTime, populated);
}

} // namespace

int main(int argc, char **argv)
{
    int n = argc > 1 ? atoi(argv[1]) : 10000;
    char templ[] = "/tmp/pdb-bench-XXXXXX";
    if (!mkdtemp(templ))
        return 1;
    std::string dir = templ;
    std::string mkdirCmd = "mkdir -p '" + dir + "/src'";
    if (system(mkdirCmd.c_str()) != 0)
        return 1;
    BenchGenerateProject(dir, n);
    std::string makefile = dir + "/big.mak";

    auto t0 = std::chrono::steady_clock::now();
    std::string makeCmd = "cd '" + dir + "' && make -pn -f big.mak >/dev/null 2>&1";
    double makeCpu = BenchCpuSeconds(RUSAGE_CHILDREN);
    if (system(makeCmd.c_str()) == -1)
        return 1;
    double makeTime = BenchSecondsSince(t0);
    makeCpu = BenchCpuSeconds(RUSAGE_CHILDREN) - makeCpu;
    double makePeak = peakMiB(RUSAGE_CHILDREN);

    double ownCpu = BenchCpuSeconds(RUSAGE_SELF);
    t0 = std::chrono::steady_clock::now();
    PdbProject *p = PdbOpenProject(makefile.c_str(), nullptr, nullptr, nullptr, nullptr);
    if (!p) {
        fprintf(stderr, "open failed: %d\n", pdbError);
        return 1;
    }
    int populated = PdbPopulate(p, nullptr, nullptr);
    double openTime = BenchSecondsSince(t0);
    ownCpu = BenchCpuSeconds(RUSAGE_SELF) - ownCpu;
    double ownPeak = peakMiB(RUSAGE_SELF);

    t0 = std::chrono::steady_clock::now();
    int saved = PdbSave(p);
    double saveTime = BenchSecondsSince(t0);
    PdbFreeProject(p);

    printf("sources and targets: %d\n", n);
    printf("make -pn:        %8.3f s\n", makeTime);
    printf("open+populate:   %8.3f s  ratio %.2f  (result %d)\n", openTime, openTime / makeTime, populated);
    printf("processor time:  make -pn %.3f s, open+populate %.3f s  ratio %.2f\n", makeCpu, ownCpu, ownCpu / makeCpu);
    printf("peak memory:     make -pn %.1f MiB, open+populate %.1f MiB\n", makePeak, ownPeak);
    printf("save:            %8.3f s  ratio %.2f  (result %d)\n", saveTime, saveTime / makeTime, saved);
    bool chains = !(argc > 2 && strcmp(argv[2], "--no-chains") == 0); // for profiling the project alone
    for (int chain : {6000, 60000})
        if (chains)
            benchChain(dir, chain);
    std::string clean = "rm -rf '" + dir + "'";
    if (chdir("/") != 0 || system(clean.c_str()) != 0)
        fprintf(stderr, "could not remove %s\n", dir.c_str());
    return 0;
}
