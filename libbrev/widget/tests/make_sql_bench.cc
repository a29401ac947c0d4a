// Benchmark (not a test): the Makefile, Config, PL/SQL, TeX, Rexx, Prolog,
// Interactive Data Language, Rebol and 4GL modules over the files of this
// machine, concatenated into one file of 10 MB and one of 100 MB per
// language, each beside `ctags-exuberant` forced to the same language on
// the same file in the same run (where ctags knows the language).  Both are
// timed as whole processes from start to the function list (ours: this
// program's `--records` mode loads the file, colours it and lists its
// records), median of 3, with our peak memory.  Languages with no files on
// the machine run over their test samples.
//   beditor_make_sql_bench [ctags-program] [extra makefile tree ...]
//   beditor_make_sql_bench --records KEY FILE... | -L LIST
#include "bench_records.h"
#include "bench_support.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>


namespace {

namespace fs = std::filesystem;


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

bool hasExtension(const fs::path &p, std::initializer_list<const char *> exts)
{
  for (const char *e : exts)
    if (p.extension() == e)
      return true;
  return false;
}

// The samples of a language key.
std::vector<std::string> samplesOf(const std::string &key)
{
  return filesBelow({std::string(TARVEL_SOURCE_DIR) + "/brev_langs/tests/" + key}, [](const fs::path &p) {
    return p.extension() != ".golden" && p.filename() != "user_keywords";
  });
}

// The files concatenated (each ended by a newline) and repeated into one
// file of about `want` bytes at `out`.
void concatenate(const std::vector<std::string> &files, size_t want, const std::string &out)
{
  std::string text;
  for (const std::string &f : files) {
    std::ifstream in(f, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    text += s.str();
    if (!text.empty() && text.back() != '\n')
      text += '\n';
  }
  std::ofstream o(out, std::ios::binary);
  for (size_t n = 0; n < want && !text.empty(); n += text.size())
    o << text;
}

} // namespace

int main(int argc, char **argv)
{
  if (argc > 2 && std::string(argv[1]) == "--records")
    return BenchPrintRecords(argv[2], argc - 3, argv + 3);
  std::string ctags = argc > 1 ? argv[1] : "/usr/bin/ctags-exuberant";
  std::vector<std::string> makeRoots = {"/usr/share", "/usr/lib"};
  for (int i = 2; i < argc; i++)
    makeRoots.push_back(argv[i]);
  // a directory of this run alone: other runs may share /tmp
  std::string tmp = fs::temp_directory_path() / ("beditor_make_sql_bench." + std::to_string(getpid()));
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
    {"Prolog samples", "pl", nullptr, samplesOf("pl")},
    {"IDL samples", "pro", nullptr, samplesOf("pro")},
    {"Rebol samples", "rebol", nullptr, samplesOf("rebol")},
    {"4GL samples", "informix4gl", nullptr, samplesOf("informix4gl")},
  };
  printf("modules beside %s forced to the same language, one concatenated file each;\n"
         "whole processes from start to the function list, median of 3\n", ctags.c_str());
  for (auto &c : corpora) {
    if (!Language(c.key) || c.files.empty()) {
      printf("%-16s no files on this machine\n", c.name);
      continue;
    }
    for (size_t size : {(size_t)10000000, (size_t)100000000}) {
      std::string file = tmp + "/" + c.key + (size > 10000000 ? ".100" : ".10");
      concatenate(c.files, size, file);
      std::string list = tmp + "/list";
      std::ofstream(list) << file << "\n";
      std::vector<std::string> ctagsArgs;
      if (c.ctagsLanguage)
        ctagsArgs = {ctags, std::string("--language-force=") + c.ctagsLanguage, "-f", "-", file};
      std::string name = std::string(c.name) + (size > 10000000 ? " 100" : " 10");
      BenchPrintBeside(name.c_str(), (double)fs::file_size(file), BenchBesideCtags(c.key, list, ctagsArgs, tmp));
      fs::remove(file);
    }
  }
  fs::remove_all(tmp);
  return 0;
}
