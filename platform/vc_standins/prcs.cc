// prcs: a small stand-in for the PRCS client, enough for the PRCS back end
// and its tests. Run in a project's working directory:
//
//   prcs checkout -f [-rREV] NAME [FILE...]
//   prcs populate -f NAME [FILE|DIR...]
//   prcs depopulate -f NAME FILE|DIR...
//   prcs checkin -f NAME
//   prcs merge -f -s NAME
//
// The repository is $PRCS_REPOSITORY, else $HOME/PRCS. A project NAME keeps
// one RCS history file per project file in NAME/prcs_data (made and read
// with the RCS tools ci, co and merge), the list of the files of its latest
// version in NAME/index ("fN<TAB>file name", the name percent-encoded) and
// its version number in NAME/version.
//
// The working directory holds NAME.prj, the project description with its
// "(Files" list, and .NAME.prcs_aux, one line per file that has a history:
//   (NAME REVISION MODE prcs_data/fN MTIME)
// File names that are not plain words are written as double-quoted
// strings with "\" before "\" and the quote, in both files.
//
// "-r" names a revision of the file's RCS history. Files are written with
// mode 0644 (before the umask).
#include "standin_util.h"

#include <algorithm>
#include <cctype>
#include <ctime>
#include <dirent.h>
#include <map>
#include <pwd.h>
#include <set>

using namespace standin;

namespace {

struct Entry {
  std::string name;   // within the project
  std::string family; // "prcs_data/fN", empty before the first check-in
  std::string rev;
  std::string mode = "644";
};

struct Project {
  std::string name;
  std::string repo;     // repository directory of the project, without "/"
  std::string workDir;  // current directory
  std::vector<Entry> files;
  std::string versionLog;
};

[[noreturn]] void fail(const std::string &message, int code = 1) {
  fprintf(stderr, "prcs: %s\n", message.c_str());
  exit(code);
}

bool plainWord(const std::string &s) {
  if (s.empty()) return false;
  for (unsigned char c : s)
    if (!isalnum(c) && !strchr("._/+-,=:@", c)) return false;
  return true;
}

std::string quoteWord(const std::string &s) {
  if (plainWord(s)) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// Tokens of a description line: "(", ")", words and strings.
std::vector<std::string> tokens(const std::string &line, std::vector<bool> *quoted = nullptr) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ';') break; // comment
    if (isspace(static_cast<unsigned char>(c))) {
      i++;
    } else if (c == '(' || c == ')') {
      out.push_back(std::string(1, c));
      if (quoted) quoted->push_back(false);
      i++;
    } else if (c == '"') {
      std::string word;
      for (i++; i < line.size() && line[i] != '"'; i++) {
        if (line[i] == '\\' && i + 1 < line.size()) i++;
        word += line[i];
      }
      i++;
      out.push_back(word);
      if (quoted) quoted->push_back(true);
    } else {
      size_t start = i;
      while (i < line.size() && !isspace(static_cast<unsigned char>(line[i])) && line[i] != '(' &&
             line[i] != ')')
        i++;
      out.push_back(line.substr(start, i - start));
      if (quoted) quoted->push_back(false);
    }
  }
  return out;
}

std::string repositoryRoot() {
  const char *r = getenv("PRCS_REPOSITORY");
  if (r && *r) return r;
  const char *home = getenv("HOME");
  if (!home || !*home) {
    struct passwd *pw = getpwuid(getuid());
    home = pw ? pw->pw_dir : "/";
  }
  return std::string(home) + "/PRCS";
}

std::string loginName() {
  struct passwd *pw = getpwuid(getuid());
  return pw ? pw->pw_name : "unknown";
}

std::string historyFile(const Project &p, const Entry &e) { return p.repo + "/" + e.family + ",v"; }

// --- the repository ---

struct Repository {
  std::map<std::string, std::string> files; // name -> family
  int version = 0;
};

Repository loadRepository(const Project &p) {
  Repository r;
  std::string text;
  if (readFile(p.repo + "/index", text))
    for (const std::string &line : lines(text)) {
      size_t tab = line.find('\t');
      if (tab != std::string::npos) r.files[decode(line.substr(tab + 1))] = line.substr(0, tab);
    }
  if (readFile(p.repo + "/version", text)) r.version = atoi(text.c_str());
  return r;
}

void saveRepository(const Project &p, const Repository &r) {
  std::string text;
  for (auto &[name, family] : r.files) text += family + "\t" + encode(name) + "\n";
  if (!writeFile(p.repo + "/index", text) || !writeFile(p.repo + "/version", std::to_string(r.version) + "\n"))
    fail("cannot write the repository: " + std::string(strerror(errno)));
}

// The head revision of a history file, empty when it has none.
std::string headRevision(const std::string &history) {
  std::string text;
  if (!readFile(history, text)) return "";
  size_t at = text.find("head");
  if (at != 0) return "";
  size_t start = text.find_first_not_of(" \t", 4), end = text.find(';', start);
  return end == std::string::npos ? "" : text.substr(start, end - start);
}

// The text of revision REV (the head when empty) of a history file.
bool revisionText(const std::string &history, const std::string &rev, std::string &text) {
  return run({"co", "-q", "-p" + rev, history}, &text) == 0;
}

// --- the working directory ---

std::string prjPath(const Project &p) { return p.workDir + "/" + p.name + ".prj"; }
std::string auxPath(const Project &p) { return p.workDir + "/." + p.name + ".prcs_aux"; }

bool loadDescription(Project &p) {
  std::string text;
  if (!readFile(prjPath(p), text)) return false;
  bool inFiles = false;
  for (const std::string &line : lines(text)) {
    std::vector<bool> quoted;
    std::vector<std::string> t = tokens(line, &quoted);
    if (!inFiles) {
      if (t.size() >= 2 && t[0] == "(" && t[1] == "Files" && !quoted[1]) inFiles = true;
      if (t.size() >= 3 && t[0] == "(" && t[1] == "New-Version-Log") p.versionLog = t[2];
      continue;
    }
    if (!t.empty() && t[0] == ")") break;
    if (t.size() < 2 || t[0] != "(") continue;
    Entry e;
    e.name = t[1];
    if (t.size() >= 6 && t[2] == "(" && t[3] != ")") {
      e.family = t[3];
      e.rev = t[4];
      e.mode = t[5];
    }
    p.files.push_back(e);
  }
  return true;
}

std::string timeText(const char *format) {
  char buf[64];
  time_t now = time(nullptr);
  strftime(buf, sizeof buf, format, localtime(&now));
  return buf;
}

void saveDescription(const Project &p, int version) {
  std::string n = quoteWord(p.name);
  std::string text = ";; -*- Prcs -*-\n(Created-By-Prcs-Version 1 3 3)\n(Project-Description \"\")\n";
  text += "(Project-Version " + n + " 0 " + std::to_string(version) + ")\n";
  if (version > 1)
    text += "(Parent-Version " + n + " 0 " + std::to_string(version - 1) + ")\n";
  else
    text += "(Parent-Version -*- -*- -*-)\n";
  text += "(Version-Log \"\")\n(New-Version-Log \"\")\n";
  text += "(Checkin-Time \"" + timeText("%a, %d %b %Y %H:%M:%S %z") + "\")\n";
  text += "(Checkin-Login " + quoteWord(loginName()) + ")\n(Populate-Ignore ())\n(Project-Keywords)\n(Files\n";
  for (const Entry &e : p.files) {
    text += "  (" + quoteWord(e.name) + " (";
    if (!e.family.empty()) text += e.family + " " + e.rev + " " + e.mode;
    text += "))\n";
  }
  text += ")\n(Merge-Parents)\n(New-Merge-Parents)\n";
  if (!writeFile(prjPath(p), text)) fail("cannot write " + prjPath(p) + ": " + strerror(errno));
}

// Rewrites the auxiliary file: the lines of ENTRIES replace those of the
// same names; other lines stay.
void updateAux(const Project &p, const std::vector<Entry> &entries, bool replaceAll) {
  std::map<std::string, std::string> lineOf;
  std::string text;
  if (!replaceAll && readFile(auxPath(p), text))
    for (const std::string &line : lines(text)) {
      std::vector<std::string> t = tokens(line);
      if (t.size() >= 2 && t[0] == "(") lineOf[t[1]] = line;
    }
  for (const Entry &e : entries) {
    if (e.family.empty()) continue;
    struct stat st;
    long mtime = stat((p.workDir + "/" + e.name).c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : 0;
    lineOf[e.name] = "(" + quoteWord(e.name) + " " + e.rev + " " + e.mode + " " + e.family + " " +
                     std::to_string(mtime) + ")";
  }
  text = ";; PRCS auxiliary data; do not edit\n";
  for (auto &[name, line] : lineOf) text += line + "\n";
  if (!writeFile(auxPath(p), text)) fail("cannot write " + auxPath(p) + ": " + strerror(errno));
}

// The project name of a file argument ("./-x" and absolute paths below the
// working directory included).
std::string projectName(const Project &p, const std::string &arg) {
  std::string full = absolutePath(arg);
  std::string rel = below(p.workDir, full);
  if (rel.empty() && full != p.workDir) fail("file " + arg + " is outside the project directory");
  return rel;
}

bool under(const std::string &name, const std::string &dir) {
  return dir.empty() || name == dir || (name.size() > dir.size() && !name.compare(0, dir.size(), dir) &&
                                        name[dir.size()] == '/');
}

void writeWorkingFile(const Project &p, const std::string &name, const std::string &text) {
  std::string path = p.workDir + "/" + name;
  makeDirs(path.substr(0, path.rfind('/')));
  if (!writeFile(path, text)) fail("cannot write " + path + ": " + strerror(errno));
}

// --- commands ---

int checkout(Project &p, const std::string &rev, const std::vector<std::string> &args) {
  Repository r = loadRepository(p);
  if (!isDir(p.repo + "/prcs_data")) {
    if (!args.empty()) fail("project " + p.name + " does not exist");
    if (!makeDirs(p.repo + "/prcs_data")) fail("cannot create " + p.repo + ": " + strerror(errno));
    saveRepository(p, r);
    printf("prcs: Created project %s.\n", p.name.c_str());
  }
  std::vector<Entry> chosen;
  std::set<std::string> wanted;
  for (const std::string &a : args) wanted.insert(projectName(p, a));
  for (auto &[name, family] : r.files) {
    bool take = args.empty();
    for (const std::string &w : wanted) take |= under(name, w);
    if (!take) continue;
    Entry e;
    e.name = name;
    e.family = family;
    std::string text;
    if (!revisionText(historyFile(p, e), rev, text)) fail("cannot read revision " + rev + " of " + name);
    e.rev = rev.empty() ? headRevision(historyFile(p, e)) : rev;
    writeWorkingFile(p, name, text);
    chosen.push_back(e);
    wanted.erase(name);
  }
  for (const std::string &w : wanted) {
    bool any = false;
    for (const Entry &e : chosen) any |= under(e.name, w);
    if (!any) fail("file " + w + " is not in project " + p.name);
  }
  if (args.empty()) {
    p.files = chosen;
    saveDescription(p, r.version);
  }
  updateAux(p, chosen, args.empty());
  printf("prcs: Checked out %zu file(s) of %s 0.%d.\n", chosen.size(), p.name.c_str(), r.version);
  return 0;
}

void collectFiles(const std::string &root, const std::string &rel, std::vector<std::string> &out) {
  DIR *d = opendir((root + (rel.empty() ? "" : "/" + rel)).c_str());
  if (!d) return;
  while (struct dirent *de = readdir(d)) {
    std::string name = de->d_name;
    if (name[0] == '.') continue;
    std::string sub = rel.empty() ? name : rel + "/" + name;
    if (isDir(root + "/" + sub))
      collectFiles(root, sub, out);
    else if (isFile(root + "/" + sub))
      out.push_back(sub);
  }
  closedir(d);
}

int populate(Project &p, const std::vector<std::string> &args) {
  if (!loadDescription(p)) fail("cannot open project file " + prjPath(p));
  std::vector<std::string> candidates;
  if (args.empty()) collectFiles(p.workDir, "", candidates);
  for (const std::string &a : args) {
    std::string name = projectName(p, a);
    std::string path = p.workDir + "/" + name;
    if (isDir(path))
      collectFiles(p.workDir, name, candidates);
    else if (isFile(path))
      candidates.push_back(name);
    else
      fail("no such file: " + a);
  }
  std::sort(candidates.begin(), candidates.end());
  int added = 0;
  for (const std::string &name : candidates) {
    if (name == p.name + ".prj") continue;
    bool known = false;
    for (const Entry &e : p.files) known |= e.name == name;
    if (known) continue;
    Entry e;
    e.name = name;
    p.files.push_back(e);
    printf("prcs: Adding file %s\n", name.c_str());
    added++;
  }
  saveDescription(p, loadRepository(p).version);
  printf("prcs: %d file(s) added.\n", added);
  return 0;
}

int depopulate(Project &p, const std::vector<std::string> &args) {
  if (!loadDescription(p)) fail("cannot open project file " + prjPath(p));
  if (args.empty()) fail("depopulate needs the files to remove");
  std::vector<std::string> names;
  for (const std::string &a : args) names.push_back(projectName(p, a));
  std::vector<Entry> kept;
  int removed = 0;
  for (const Entry &e : p.files) {
    bool drop = false;
    for (const std::string &n : names) drop |= under(e.name, n);
    if (drop) {
      printf("prcs: Deleting file %s\n", e.name.c_str());
      removed++;
    } else {
      kept.push_back(e);
    }
  }
  if (!removed) fail("no such file in project " + p.name);
  p.files = kept;
  saveDescription(p, loadRepository(p).version);
  return 0;
}

// The next free history file name of the project.
std::string newFamily(const Project &p) {
  int highest = 0;
  if (DIR *d = opendir((p.repo + "/prcs_data").c_str())) {
    while (struct dirent *de = readdir(d))
      if (de->d_name[0] == 'f') highest = std::max(highest, atoi(de->d_name + 1));
    closedir(d);
  }
  return "prcs_data/f" + std::to_string(highest + 1);
}

// Checks TEXT in as a new revision of the history of E (creating it).
void checkinText(const Project &p, Entry &e, const std::string &text, const std::string &message) {
  std::string tmpDir = p.repo + "/tmp." + std::to_string(getpid());
  if (!makeDirs(tmpDir)) fail("cannot create " + tmpDir);
  bool created = e.family.empty();
  if (created) e.family = newFamily(p);
  std::string base = e.family.substr(e.family.rfind('/') + 1);
  std::string work = tmpDir + "/" + base;
  if (!writeFile(work, text)) fail("cannot write " + work);
  int rc;
  if (created) {
    rc = run({"ci", "-q", "-i", "-t-" + e.name, "-m" + message, work, historyFile(p, e)});
  } else {
    rc = run({"rcs", "-q", "-l", historyFile(p, e)});
    if (rc == 0) rc = run({"ci", "-q", "-m" + message, work, historyFile(p, e)});
  }
  unlink(work.c_str());
  rmdir(tmpDir.c_str());
  if (rc != 0) fail("cannot check in " + e.name);
  e.rev = headRevision(historyFile(p, e));
}

int checkin(Project &p) {
  if (!loadDescription(p)) fail("cannot open project file " + prjPath(p));
  if (!isDir(p.repo + "/prcs_data")) fail("project " + p.name + " does not exist");
  for (const Entry &e : p.files)
    if (!isFile(p.workDir + "/" + e.name)) fail("file " + e.name + " is missing");
  Repository r = loadRepository(p);
  r.version++;
  std::string message = p.versionLog.empty() ? p.name + " 0." + std::to_string(r.version) : p.versionLog;
  r.files.clear();
  for (Entry &e : p.files) {
    std::string text, head;
    readFile(p.workDir + "/" + e.name, text);
    if (e.family.empty() || !revisionText(historyFile(p, e), "", head) || head != text) {
      checkinText(p, e, text, message);
      printf("prcs: Checked in %s %s\n", e.name.c_str(), e.rev.c_str());
    }
    r.files[e.name] = e.family;
  }
  saveRepository(p, r);
  saveDescription(p, r.version);
  updateAux(p, p.files, true);
  printf("prcs: Checked in version %s 0.%d.\n", p.name.c_str(), r.version);
  return 0;
}

int merge(Project &p) {
  if (!loadDescription(p)) fail("cannot open project file " + prjPath(p));
  Repository r = loadRepository(p);
  std::map<std::string, Entry *> byFamily;
  for (Entry &e : p.files)
    if (!e.family.empty()) byFamily[e.family] = &e;
  std::vector<Entry> result;
  for (auto &[name, family] : r.files) {
    Entry e;
    e.name = name;
    e.family = family;
    std::string head;
    if (!revisionText(historyFile(p, e), "", head)) fail("cannot read " + family);
    std::string headRev = headRevision(historyFile(p, e));
    auto mine = byFamily.find(family);
    std::string path = p.workDir + "/" + name;
    if (mine == byFamily.end()) {
      writeWorkingFile(p, name, head);
      printf("prcs: Adding file %s\n", name.c_str());
    } else if (mine->second->rev != headRev) {
      std::string base, working;
      revisionText(historyFile(p, e), mine->second->rev, base);
      if (!readFile(p.workDir + "/" + mine->second->name, working) || working == base) {
        writeWorkingFile(p, name, head);
        printf("prcs: Replacing file %s\n", name.c_str());
      } else {
        std::string tmp = p.repo + "/merge." + std::to_string(getpid());
        writeFile(tmp + ".base", base);
        writeFile(tmp + ".head", head);
        int rc = run({"merge", "-q", path, tmp + ".base", tmp + ".head"});
        unlink((tmp + ".base").c_str());
        unlink((tmp + ".head").c_str());
        printf(rc == 0 ? "prcs: Merged file %s\n" : "prcs: Merged file %s with conflicts\n", name.c_str());
      }
    }
    e.rev = headRev;
    result.push_back(e);
  }
  for (const Entry &e : p.files)
    if (e.family.empty()) result.push_back(e); // populated, not checked in yet
  p.files = result;
  saveDescription(p, r.version);
  updateAux(p, p.files, true);
  printf("prcs: Merged %s 0.%d.\n", p.name.c_str(), r.version);
  return 0;
}

} // namespace

int main(int argc, char **argv) {
  if (argc < 2) fail("usage: prcs checkout|populate|depopulate|checkin|merge [options] NAME [FILE...]", 2);
  std::string command = argv[1];
  std::string rev;
  int i = 2;
  for (; i < argc && argv[i][0] == '-'; i++) {
    std::string opt = argv[i];
    if (opt == "-r" && i + 1 < argc)
      rev = argv[++i];
    else if (opt.compare(0, 2, "-r") == 0)
      rev = opt.substr(2);
    else if (opt != "-f" && opt != "-s" && opt != "-q")
      fail("unknown option " + opt, 2);
  }
  if (i >= argc) fail("no project name given", 2);
  Project p;
  p.name = argv[i++];
  if (p.name.empty() || p.name.find('/') != std::string::npos) fail("bad project name " + p.name, 2);
  if (p.name.size() > 4 && p.name.compare(p.name.size() - 4, 4, ".prj") == 0) p.name.resize(p.name.size() - 4);
  p.repo = repositoryRoot() + "/" + p.name;
  p.workDir = absolutePath(".");
  std::vector<std::string> args(argv + i, argv + argc);
  if (command == "checkout") return checkout(p, rev, args);
  if (command == "populate") return populate(p, args);
  if (command == "depopulate") return depopulate(p, args);
  if (command == "checkin") return checkin(p);
  if (command == "merge") return merge(p);
  fail("unknown command " + command, 2);
}
