// Benchmark (not a test): colouring throughput of the Python module over the
// Python standard library of this machine, memory per line of the document
// store, and a reference run of exuberant ctags over the same files.
//   beditor_colour_bench [python-lib-dir] [ctags-program]
#include "doc_test_support.h"

#include <glob.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point a, Clock::time_point b)
{
  return std::chrono::duration<double>(b - a).count();
}

size_t heapInUse()
{
  struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

std::string defaultLibDir()
{
  glob_t g;
  std::string dir;
  if (glob("/usr/lib/python3.*", 0, nullptr, &g) == 0 && g.gl_pathc > 0)
    dir = g.gl_pathv[g.gl_pathc - 1];
  globfree(&g);
  return dir;
}

// Wall-clock seconds of `program -f tagsFile option operand`, -1 on failure.
double runCtags(const char *program, const char *option, const std::string &operand,
                const std::string &tagsFile)
{
  const char *argv[] = {program, "-f", tagsFile.c_str(), option, operand.c_str(), nullptr};
  auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, program, nullptr, nullptr, const_cast<char **>(argv), environ) != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  auto t1 = Clock::now();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? seconds(t0, t1) : -1;
}

} // namespace

int main(int argc, char **argv)
{
  std::string libDir = argc > 1 ? argv[1] : defaultLibDir();
  const char *ctags = argc > 2 ? argv[2] : "/usr/bin/ctags-exuberant";
  const ParserDescription *py = Language("python");
  if (!py || libDir.empty()) {
    fprintf(stderr, "need brev_langs.so (TARVEL) and a Python library directory\n");
    return 1;
  }

  std::vector<std::string> paths, texts;
  size_t bytes = 0;
  for (auto &e : fs::recursive_directory_iterator(libDir, fs::directory_options::skip_permission_denied)) {
    if (!e.is_regular_file() || e.path().extension() != ".py")
      continue;
    std::ifstream in(e.path(), std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    paths.push_back(e.path().string());
    texts.push_back(s.str());
    bytes += texts.back().size();
  }
  std::string listFile = fs::temp_directory_path() / "beditor_bench_files.txt";
  std::string tagsFile = fs::temp_directory_path() / "beditor_bench.tags";
  {
    std::ofstream list(listFile);
    for (auto &p : paths)
      list << p << "\n";
  }

  InstallTestViewAccess();
  TestView view;
  view.s.contextOutlining = 1;
  std::vector<BeditorDoc *> docs;
  docs.reserve(texts.size());
  size_t heap0 = heapInUse();
  auto t0 = Clock::now();
  for (auto &t : texts) {
    BeditorDoc *doc = BeditorCreateDocForView(&view);
    BeditorLoader *ld = BeditorStartLoad(doc, &view);
    for (size_t at = 0; at < t.size(); at += 65536)
      BeditorLoadString(doc, t.data() + at, (int)std::min<size_t>(65536, t.size() - at), ld);
    BeditorStopLoad(doc, ld);
    docs.push_back(doc);
  }
  auto t1 = Clock::now();
  size_t heapLoaded = heapInUse();
  long lines = 0;
  for (BeditorDoc *doc : docs)
    lines += BeditorLineCount(doc);
  for (BeditorDoc *doc : docs)
    BeditorSetLanguage(doc, py, nullptr);
  size_t heapContexts = heapInUse();
  auto t2 = Clock::now();
  for (BeditorDoc *doc : docs)
    BeditorColourDocument(doc, &view);
  auto t3 = Clock::now();
  size_t heapColoured = heapInUse();
  auto t4 = Clock::now();
  for (BeditorDoc *doc : docs)
    BeditorParseDoc(doc, &view); // states and segments are reused
  auto t5 = Clock::now();
  // best of three fresh full runs (new states; the machine is shared)
  double colourTime = seconds(t2, t3);
  for (int round = 0; round < 3; round++) {
    for (BeditorDoc *doc : docs)
      XmBeditorFreeParserInfo(doc);
    auto a = Clock::now();
    for (BeditorDoc *doc : docs)
      BeditorColourDocument(doc, &view);
    colourTime = std::min(colourTime, seconds(a, Clock::now()));
  }
  size_t stateBytes = 0, segmentBytes = 0;
  std::set<const void *> arrays; // entry arrays are shared by equal states
  for (BeditorDoc *doc : docs)
    for (int n = 1; BeditorLine *l = GetLineByNumber(doc, n); n++) {
      if (l->state) {
        auto *s = static_cast<ParserState *>(l->state);
        // pooled by the module: the record, and entries after a 16-byte
        // header that holds their capacity
        stateBytes += sizeof(ParserState);
        if (s->entries && arrays.insert(s->entries).second)
          stateBytes += 16 + sizeof(ScopeEntry) * (size_t)((const long *)s->entries)[-2];
      }
      segmentBytes += malloc_usable_size(l->segments);
    }

  double ctagsTime = runCtags(ctags, "-L", listFile, tagsFile);
  double ctagsTime2 = ctagsTime; // best of three more runs, warm cache
  for (int round = 0; round < 3; round++)
    ctagsTime2 = std::min(ctagsTime2, runCtags(ctags, "-L", listFile, tagsFile));
  double ctagsR = 1e9; // -R over the whole directory
  for (int round = 0; round < 3; round++)
    ctagsR = std::min(ctagsR, runCtags(ctags, "-R", libDir, tagsFile));

  double mb = (double)bytes / 1e6;
  double loadTime = seconds(t0, t1);
  double storePerLine = (double)(heapLoaded - heap0) / (double)lines;
  double colouredPerLine = (double)(heapColoured - heap0 - (heapContexts - heapLoaded)) / (double)lines;
  double goalPerLine = 2.0 * (double)bytes / (double)lines + 16.0;
  printf("corpus: %s, %zu files, %.2f MB, %ld lines (%.1f chars/line)\n", libDir.c_str(), texts.size(),
         mb, lines, (double)bytes / (double)lines);
  printf("load into store:       %.3f s  %.1f MB/s\n", loadTime, mb / loadTime);
  printf("colouring, first run:  %.3f s  %.1f MB/s (all memory new)\n", seconds(t2, t3),
         mb / seconds(t2, t3));
  printf("colouring (python):    %.3f s  %.1f MB/s (best of 3 full runs, states made anew)\n", colourTime, mb / colourTime);
  printf("colouring again:       %.3f s  %.1f MB/s (states and segments reused)\n", seconds(t4, t5),
         mb / seconds(t4, t5));
  printf("load + colouring:      %.3f s  %.1f MB/s\n", loadTime + colourTime, mb / (loadTime + colourTime));
  printf("ctags-exuberant -L:    %.3f s  %.1f MB/s (first run), %.3f s  %.1f MB/s (best of 3 more)\n", ctagsTime,
         mb / ctagsTime, ctagsTime2, mb / ctagsTime2);
  printf("ctags-exuberant -R:    %.3f s  %.1f MB/s of Python (best of 3, whole directory)\n", ctagsR,
         mb / ctagsR);
  printf("store memory:          %.1f bytes/line loaded (text + line records + blocks)\n", storePerLine);
  printf("                       %.1f bytes/line coloured (+ segments %.1f, parser states %.1f)\n",
         colouredPerLine, (double)segmentBytes / (double)lines, (double)stateBytes / (double)lines);
  printf("goal:                  %.1f bytes/line (2 bytes/char + 16 bytes/line)\n", goalPerLine);
  printf("line record %zu bytes, block %zu bytes\n", sizeof(BeditorLine), sizeof(BeditorLineBlock));
  for (BeditorDoc *doc : docs)
    BeditorDetachView(doc, &view);
  remove(listFile.c_str());
  remove(tagsFile.c_str());
  return 0;
}
