// Expansion of a macro-heavy generated makefile, beside GNU make's own
// `make -pn` on the same file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "projectdb/pdb.h"

namespace {

// Makefile text: layers of macros that reference the layer below through
// plain references, substitution references and text functions.
std::vector<std::string> generateAssignments(int width, int layers)
{
    std::vector<std::string> lines;
    for (int i = 0; i < width; i++)
        lines.push_back("L0_" + std::to_string(i) + " = src/m" + std::to_string(i) + "/a.c src/m" + std::to_string(i) +
                        "/b.c inc/m" + std::to_string(i) + ".h");
    for (int l = 1; l < layers; l++)
        for (int i = 0; i < width; i++) {
            // Each macro uses its own column and the next one in the layer below, wrapping at the
            // end: with a width of 200, L1_199 refers to L0_199 and L0_0.
            std::string below = "L" + std::to_string(l - 1) + "_";
            std::string a = below + std::to_string(i), b = below + std::to_string((i + 1) % width);
            // Both macros below are referenced twice, four references in all. Expanding one macro
            // of layer 5 down to layer 0 therefore reaches 4^5 = 1024 references.
            lines.push_back("L" + std::to_string(l) + "_" + std::to_string(i) + " = $(" + a + ":.c=.o) $(filter %.h,$(" +
                            b + ")) $(patsubst src/%,obj/%,$(notdir $(" + a + "))) $(addprefix -I,$(dir $(" + b + ")))");
        }
    return lines;
}

std::string makefileText(const std::vector<std::string> &lines, int width, int layers)
{
    std::string text;
    for (auto &l : lines)
        text += l + "\n";
    text += "all:";
    for (int i = 0; i < width; i++)
        text += " $(L" + std::to_string(layers - 1) + "_" + std::to_string(i) + ")";
    // The match-anything rule gives a recipe to every expanded prerequisite, as the files named do
    // not exist. Without it make would stop with an error.
    text += "\n\t@:\n%:\n\t@:\n";
    return text;
}

const int kWidth = 200, kLayers = 6;

void BM_PdbExpandGeneratedMakefile(benchmark::State &state)
{
    auto lines = generateAssignments(kWidth, kLayers);
    std::string top;
    // The same references that makefileText lists as prerequisites of all, so both benchmarks
    // expand the same macros.
    for (int i = 0; i < kWidth; i++)
        top += " $(L" + std::to_string(kLayers - 1) + "_" + std::to_string(i) + ")";
    size_t bytes = 0;
    for (auto _ : state) {
        // A new project in each round keeps one round's macros out of the next. The time thus
        // includes assigning the macros and freeing the project.
        PdbProject *p = PdbCreateProjectRecord("/tmp/bench/app.mak");
        for (auto &l : lines)
            PdbAssignMacroText(p, l.c_str(), 0);
        char *out = PdbExpand(p, top.c_str());
        bytes = strlen(out);
        free(out);
        PdbFreeProject(p);
    }
    state.counters["result_bytes"] = (double)bytes;
}
BENCHMARK(BM_PdbExpandGeneratedMakefile)->Unit(benchmark::kMillisecond);

void BM_GnuMakePnSameFile(benchmark::State &state)
{
    auto lines = generateAssignments(kWidth, kLayers);
    char dir[] = "/tmp/pdb-bench-XXXXXX";
    if (!mkdtemp(dir)) {
        state.SkipWithError("no scratch directory");
        return;
    }
    std::string file = std::string(dir) + "/gen.mk";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // make reads it.
    std::ofstream(file) << makefileText(lines, kWidth, kLayers);
    // The measured time includes starting a shell and make, which the benchmark above does not
    // have.
    std::string cmd = "cd " + std::string(dir) + " && make -pn -R -f gen.mk > /dev/null 2>&1";
    for (auto _ : state)
        if (system(cmd.c_str()) != 0)
            state.SkipWithError("make failed");
    // The file goes first, because rmdir removes only an empty directory.
    unlink(file.c_str());
    rmdir(dir);
}
BENCHMARK(BM_GnuMakePnSameFile)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
