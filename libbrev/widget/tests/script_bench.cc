// Benchmark (not a test) of the script language modules over real files of
// this machine: Perl's library, shell scripts of /usr/bin and /etc, the Tcl
// library, and whatever Ruby, PHP and csh files there are.  For each module
// it loads the files from disk, colours them and lists their functions,
// then runs `ctags-exuberant` over the same files in the same run, and
// reports MB/s of both.  It also compares the function records with the tags
// ctags writes of the same kinds (name and line): how many of ctags' tags
// our records have, how many records ctags has not, with a few examples of
// each kind of difference.
//   beditor_script_bench [ctags-program]
#include "doc_test_support.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

extern char **environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Corpus {
  const char *key;        // our language key
  const char *ctagsLang;  // ctags --language-force
  const char *kinds;      // ctags kinds that are functions for us
  std::vector<std::string> files;
  size_t bytes = 0;
};

std::string head(const fs::path &p)
{
  std::ifstream in(p, std::ios::binary);
  char buf[128] = {0};
  in.read(buf, sizeof buf - 1);
  return std::string(buf, (size_t)in.gcount());
}

bool hasExtension(const fs::path &p, std::initializer_list<const char *> exts)
{
  for (const char *e : exts)
    if (p.extension() == e)
      return true;
  return false;
}

// Files under `dir` that `want` accepts (regular files, not followed links).
void collect(Corpus &c, const char *dir, const std::function<bool(const fs::path &)> &want, bool recursive = true)
{
  std::error_code ec;
  if (!fs::exists(dir, ec))
    return;
  auto take = [&](const fs::directory_entry &e) {
    std::error_code e2;
    if (!e.is_regular_file(e2) || e.is_symlink(e2) || !want(e.path()))
      return;
    c.files.push_back(e.path().string());
    c.bytes += (size_t)fs::file_size(e.path(), e2);
  };
  if (recursive) {
    for (auto it = fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec))
      take(*it);
  } else {
    for (auto &e : fs::directory_iterator(dir, fs::directory_options::skip_permission_denied, ec))
      take(e);
  }
}

bool shebang(const fs::path &p, std::initializer_list<const char *> shells)
{
  std::string h = head(p);
  if (h.rfind("#!", 0) != 0)
    return false;
  std::string first = h.substr(0, h.find('\n'));
  for (const char *s : shells)
    if (first.find(s) != std::string::npos)
      return true;
  return false;
}

std::vector<Corpus> corpora()
{
  std::vector<Corpus> v;
  Corpus perl{"perl", "Perl", "s", {}};
  collect(perl, "/usr/share/perl", [](const fs::path &p) { return hasExtension(p, {".pm", ".pl"}); });
  collect(perl, "/usr/bin", [](const fs::path &p) { return shebang(p, {"perl"}); }, false);
  v.push_back(perl);
  Corpus sh{"sh", "Sh", "f", {}};
  collect(sh, "/usr/bin", [](const fs::path &p) { return shebang(p, {"/sh", "bash", "ksh", "dash"}); }, false);
  collect(sh, "/etc", [](const fs::path &p) { return hasExtension(p, {".sh"}) || shebang(p, {"/sh", "bash"}); });
  v.push_back(sh);
  Corpus csh{"csh", "Sh", "", {}};
  collect(csh, "/usr", [](const fs::path &p) { return hasExtension(p, {".csh"}); });
  collect(csh, "/etc", [](const fs::path &p) { return hasExtension(p, {".csh"}); });
  v.push_back(csh);
  Corpus tcl{"tcltk", "Tcl", "p", {}};
  collect(tcl, "/usr/share/tcltk", [](const fs::path &p) { return hasExtension(p, {".tcl"}); });
  v.push_back(tcl);
  Corpus ruby{"ruby", "Ruby", "cmfF", {}};
  collect(ruby, "/usr", [](const fs::path &p) { return hasExtension(p, {".rb"}); });
  v.push_back(ruby);
  Corpus php{"html", "PHP", "cf", {}};
  collect(php, "/usr", [](const fs::path &p) { return hasExtension(p, {".php"}); });
  v.push_back(php);
  return v;
}

double seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

// Runs a program with its output into `out` (when not NULL); wall-clock
// seconds, -1 on failure.
double run(std::vector<std::string> args, std::string *out)
{
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  std::string tmp = fs::temp_directory_path() / "script_bench.out";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 1, out ? tmp.c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  auto t0 = Clock::now();
  pid_t pid;
  int err = posix_spawn(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  if (err != 0)
    return -1;
  int status = 0;
  waitpid(pid, &status, 0);
  double t = seconds(t0, Clock::now());
  if (out) {
    std::ifstream in(tmp, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    *out = s.str();
    fs::remove(tmp);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? t : -1;
}

using Tag = std::tuple<std::string, std::string, int>; // file, name, line

// Loads, colours and lists the functions of the files; returns seconds.
double ours(const Corpus &c, const ParserDescription *d, std::set<Tag> *tags)
{
  InstallTestViewAccess();
  TestView view;
  view.s.contextOutlining = 1;
  auto t0 = Clock::now();
  for (auto &f : c.files) {
    BeditorDoc *doc = BeditorCreateDocForView(&view);
    if (BeditorLoadFile(doc, &view, f.c_str(), 0) != 0)
      fprintf(stderr, "cannot load %s\n", f.c_str());
    BeditorSetLanguage(doc, d, nullptr);
    BeditorColourDocument(doc, &view);
    BeditorSwitchParserContext(doc, 0);
    for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
      if (r->name && tags)
        tags->insert({f, r->name, r->start});
    BeditorSwitchParserContext(doc, 2);
    BeditorDetachView(doc, &view);
  }
  return seconds(t0, Clock::now());
}

// ctags' tags of the wanted kinds from "-f - --excmd=number" output.
std::set<Tag> ctagsTags(const std::string &out, const char *kinds)
{
  std::set<Tag> tags;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> f;
    std::istringstream l(line);
    for (std::string part; std::getline(l, part, '\t');)
      f.push_back(part);
    if (f.size() < 4 || f[3].size() != 1 || !strchr(kinds, f[3][0]))
      continue;
    // Ruby and PHP tags may name methods Class#name or Class.name; keep the last part
    std::string name = f[0];
    tags.insert({f[1], name, atoi(f[2].c_str())});
  }
  return tags;
}

} // namespace

int main(int argc, char **argv)
{
  std::string ctags = argc > 1 ? argv[1] : "/usr/bin/ctags-exuberant";
  printf("Script modules beside %s; best of 3, files from disk\n", ctags.c_str());
  for (Corpus &c : corpora()) {
    const ParserDescription *d = Language(c.key);
    if (!d || c.files.empty()) {
      printf("%-6s no files\n", c.key);
      continue;
    }
    std::string list = fs::temp_directory_path() / "script_bench.list";
    {
      std::ofstream o(list);
      for (auto &f : c.files)
        o << f << '\n';
    }
    double mine = 1e30, theirs = 1e30;
    std::set<Tag> our, their;
    for (int round = 0; round < 3; round++) {
      mine = std::min(mine, ours(c, d, round == 0 ? &our : nullptr));
      std::string out;
      double t = run({ctags, "--language-force=" + std::string(c.ctagsLang), "--excmd=number", "-f", "-",
                      "-L", list},
                     round == 0 ? &out : nullptr);
      if (t > 0)
        theirs = std::min(theirs, t);
      if (round == 0)
        their = ctagsTags(out, c.kinds);
    }
    fs::remove(list);
    double mb = (double)c.bytes / 1e6;
    printf("%-6s %5zu files %8.2f MB   ours %7.1f MB/s   ctags %7.1f MB/s   ours/ctags time %.2f\n", c.key,
           c.files.size(), mb, mb / mine, theirs < 1e30 ? mb / theirs : 0.0, theirs < 1e30 ? mine / theirs : 0.0);
    if (!*c.kinds)
      continue;
    size_t both = 0;
    std::vector<Tag> onlyTheirs, onlyOurs;
    for (auto &t : their)
      if (our.count(t))
        both++;
      else
        onlyTheirs.push_back(t);
    for (auto &t : our)
      if (!their.count(t))
        onlyOurs.push_back(t);
    printf("       records: ctags %zu, ours %zu, same name and line %zu (%.1f%% of ctags')\n", their.size(),
           our.size(), both, their.empty() ? 0.0 : 100.0 * (double)both / (double)their.size());
    for (size_t i = 0; i < onlyTheirs.size() && i < 6; i++)
      printf("         only ctags: %s:%d %s\n", std::get<0>(onlyTheirs[i]).c_str(), std::get<2>(onlyTheirs[i]),
             std::get<1>(onlyTheirs[i]).c_str());
    for (size_t i = 0; i < onlyOurs.size() && i < 6; i++)
      printf("         only ours:  %s:%d %s\n", std::get<0>(onlyOurs[i]).c_str(), std::get<2>(onlyOurs[i]),
             std::get<1>(onlyOurs[i]).c_str());
  }
  return 0;
}
