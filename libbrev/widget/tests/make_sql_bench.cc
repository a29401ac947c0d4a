// Benchmark (not a test): colouring throughput of the Makefile, Config,
// PL/SQL, TeX, Rexx, Prolog, Interactive Data Language, Rebol and 4GL
// modules over the files of this machine, each beside `ctags-exuberant`
// forced to the same language over the same files in the same run (where
// ctags knows the language).  Every file is loaded from disk, coloured and
// its function records listed; best of 3.  Languages with no files on the
// machine run over their test samples concatenated to about 4 MB.
//   beditor_make_sql_bench [ctags-program] [extra makefile tree ...]
#include "bench_support.h"
#include "doc_test_support.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace {

namespace fs = std::filesystem;
using Clock = BenchClock;

double seconds(Clock::time_point a, Clock::time_point b)
{
  return BenchSeconds(a, b);
}


// The files below `roots` whose paths `want` accepts, sorted.
template <typename Want>
std::vector<std::string> filesBelow(std::vector<std::string> roots, Want want)
{
  std::vector<std::string> out;
  for (const std::string &root : roots) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
      if (it->is_regular_file(ec) && !it->is_symlink(ec) && want(it->path()) &&
          access(it->path().c_str(), R_OK) == 0)
        out.push_back(it->path().string());
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

struct Run {
  double seconds = 1e30;
  long lines = 0, records = 0;
};

// Loads, colours and lists the records of `files` in language d.
Run ourRun(const std::vector<std::string> &files, const ParserDescription *d)
{
  InstallTestViewAccess();
  TestView view;
  view.s.contextOutlining = 1;
  Run r;
  std::vector<BeditorDoc *> docs;
  auto t0 = Clock::now();
  for (const std::string &f : files) {
    BeditorDoc *doc = BeditorCreateDocForView(&view);
    BeditorLoadFile(doc, &view, f.c_str(), 0);
    BeditorSetLanguage(doc, d, nullptr);
    BeditorColourDocument(doc, &view);
    docs.push_back(doc);
  }
  std::string tags;
  for (size_t i = 0; i < docs.size(); i++) {
    BeditorSwitchParserContext(docs[i], 0);
    for (FunctionRec *rec = static_cast<FunctionsHeap *>(docs[i]->parserContext)->usedList; rec;
         rec = rec->next)
      if (rec->name) {
        tags += rec->name;
        tags += '\t' + files[i] + '\t' + std::to_string(rec->start) + '\n';
        r.records++;
      }
    BeditorSwitchParserContext(docs[i], 2);
  }
  r.seconds = seconds(t0, Clock::now());
  for (BeditorDoc *doc : docs) {
    r.lines += BeditorLineCount(doc);
    BeditorDetachView(doc, &view);
  }
  return r;
}

bool hasExtension(const fs::path &p, std::initializer_list<const char *> exts)
{
  for (const char *e : exts)
    if (p.extension() == e)
      return true;
  return false;
}

// The samples of a language key concatenated to about 4 MB in `dir`.
std::vector<std::string> samplesCorpus(const std::string &key, const std::string &dir)
{
  std::string text;
  for (const std::string &f : filesBelow({std::string(TARVEL_SOURCE_DIR) + "/brev_langs/tests/" + key},
                                         [](const fs::path &p) {
                                           return p.extension() != ".golden" &&
                                                  p.filename() != "user_keywords";
                                         })) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text += s.str();
  }
  if (text.empty())
    return {};
  std::string out = dir + "/" + key + ".sample";
  std::ofstream o(out, std::ios::binary);
  for (size_t n = 0; n < 4000000; n += text.size())
    o << text;
  return {out};
}

} // namespace

int main(int argc, char **argv)
{
  std::string ctags = argc > 1 ? argv[1] : "/usr/bin/ctags-exuberant";
  std::vector<std::string> makeRoots = {"/usr/share", "/usr/lib"};
  for (int i = 2; i < argc; i++)
    makeRoots.push_back(argv[i]);
  std::string tmp = fs::temp_directory_path() / "beditor_make_sql_bench";
  fs::create_directories(tmp);

  auto isMakefile = [](const fs::path &p) {
    std::string n = p.filename().string();
    return n == "Makefile" || n == "GNUmakefile" || n == "makefile" || p.extension() == ".mk" ||
           p.extension() == ".mak";
  };
  struct Corpus {
    const char *name, *key, *ctagsLanguage; // ctagsLanguage NULL: ctags does not know it
    std::vector<std::string> files;
  } corpora[] = {
    {"makefiles", "makefile", "Make", filesBelow(makeRoots, isMakefile)},
    {"/etc *.conf", "conf", nullptr,
     filesBelow({"/etc"}, [](const fs::path &p) { return p.extension() == ".conf"; })},
    {"SQL scripts", "plsql", "SQL",
     filesBelow({"/usr/share"}, [](const fs::path &p) { return p.extension() == ".sql"; })},
    {"TeX sources", "tex", "Tex",
     filesBelow({"/usr/share"}, [](const fs::path &p) { return hasExtension(p, {".tex", ".sty", ".cls"}); })},
    {"Rexx examples", "rexx", "REXX",
     filesBelow({"/usr/share"}, [](const fs::path &p) { return hasExtension(p, {".rexx", ".rex"}); })},
    {"Prolog samples", "pl", nullptr, samplesCorpus("pl", tmp)},
    {"IDL samples", "pro", nullptr, samplesCorpus("pro", tmp)},
    {"Rebol samples", "rebol", nullptr, samplesCorpus("rebol", tmp)},
    {"4GL samples", "informix4gl", nullptr, samplesCorpus("informix4gl", tmp)},
  };
  printf("modules beside %s forced to the same language; best of 3, files from disk\n", ctags.c_str());
  for (auto &c : corpora) {
    const ParserDescription *d = Language(c.key);
    if (!d || c.files.empty()) {
      printf("%-16s no files on this machine\n", c.name);
      continue;
    }
    size_t bytes = 0;
    std::string list = tmp + "/list";
    {
      std::ofstream o(list);
      for (const std::string &f : c.files) {
        bytes += fs::file_size(f);
        o << f << "\n";
      }
    }
    Run best;
    double ct = 1e30;
    for (int round = 0; round < 3; round++) {
      Run r = ourRun(c.files, d);
      if (round == 0)
        best = r;
      best.seconds = std::min(best.seconds, r.seconds);
      if (c.ctagsLanguage) {
        double t = BenchRunQuiet({ctags, std::string("--language-force=") + c.ctagsLanguage, "-f", "-", "-L", list});
        if (t > 0)
          ct = std::min(ct, t);
      }
    }
    double mb = (double)bytes / 1e6;
    printf("%-16s %8.2f MB %6zu files %9ld lines %7ld records\n", c.name, mb, c.files.size(), best.lines,
           best.records);
    printf("  ours   load+colour+list %7.3f s %7.1f MB/s\n", best.seconds, mb / best.seconds);
    if (!c.ctagsLanguage)
      printf("  ctags  does not know the language\n");
    else if (ct < 1e30)
      printf("  ctags  %-16s %7.3f s %7.1f MB/s   ours/ctags time %.2f\n", "", ct, mb / ct, best.seconds / ct);
    else
      printf("  ctags  did not run\n");
  }
  fs::remove_all(tmp);
  return 0;
}
