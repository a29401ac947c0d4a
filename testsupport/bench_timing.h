// What the benchmarks that time parts of the program in its own process
// share: processor and wall time, and the generated project they open
// beside make -pn.
#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <sys/resource.h>

// Processor time (user and system) in seconds of this process or of its
// children (RUSAGE_SELF, RUSAGE_CHILDREN): steadier than the clock on a
// busy machine.
inline double BenchCpuSeconds(int who)
{
    struct rusage usage {};
    getrusage(who, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline double BenchSecondsSince(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// DIR/big.mak and DIR/src: n sources, an object rule per source, a library
// of all.
inline void BenchGenerateProject(const std::string &dir, int n)
{
    std::ofstream mk(dir + "/big.mak");
    mk << "CC = cc\nCFLAGS = -O2\n\nSRCS =";
    for (int i = 0; i < n; i++)
        mk << " \\\n\tsrc/s" << i << ".c";
    mk << "\n\nOBJS = $(SRCS:.c=.o)\n\nlibbig.a: $(OBJS)\n\tar rcs $@ $(OBJS)\n\n";
    for (int i = 0; i < n; i++) {
        mk << "src/s" << i << ".o: src/s" << i << ".c\n\t$(CC) $(CFLAGS) -c -o $@ $<\n\n";
        std::ofstream(dir + "/src/s" + std::to_string(i) + ".c") << "int s" << i << ";\n";
    }
}

// DIR/big.mak and DIR/src: n programs, each a target of its own built from
// one source, and "all" over them.
inline void BenchGenerateTargets(const std::string &dir, int n)
{
    std::ofstream mk(dir + "/big.mak");
    mk << "CC = cc\nCFLAGS = -O2\n\nPROGRAMS =";
    for (int i = 0; i < n; i++)
        mk << " \\\n\tp" << i;
    mk << "\n\nall: $(PROGRAMS)\n\n";
    for (int i = 0; i < n; i++) {
        mk << "p" << i << ": src/p" << i << ".c\n\t$(CC) $(CFLAGS) -o $@ src/p" << i << ".c\n\n";
        std::ofstream(dir + "/src/p" + std::to_string(i) + ".c") << "int main(void) { return " << i % 100 << "; }\n";
    }
}
