// The PRCS back end through the plug-in, against our prcs stand-in (first on
// PATH) whose histories are made with the real RCS tools.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include <filesystem>
#include <map>
#include <set>
#include <sys/stat.h>
#include <utime.h>

namespace fs = std::filesystem;

namespace {

// Every file below ROOT with its permissions and contents.
std::map<std::string, std::string> snapshot(const std::string &root) {
  std::map<std::string, std::string> out;
  for (auto &e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    struct stat st;
    stat(e.path().c_str(), &st);
    out[fs::relative(e.path(), root)] = std::to_string(st.st_mode & 0777) + ":" + vcReadFile(e.path());
  }
  return out;
}

long mtimeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_mtime) : -1;
}

struct VcPrcs : ::testing::Test {
  VcTestHost &host = VcTestHost::get();
  RCSModuleDescription *prcs = host.module("prcs");
  std::string dir, repo, work, output;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(vcUseStandIns(why)) << why;
    host.calls.clear();
    host.log.clear();
    dir = vcScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    repo = dir + "/repo";
    work = dir + "/work";
    setenv("PRCS_REPOSITORY", repo.c_str(), 1);
    fs::create_directories(work);
  }
  std::string sh(const std::string &command) { return vcShell(work, command); }

  // Runs one action of project NAME in WD on FILE (a path below WD, or
  // empty); returns the status and keeps the output.
  long act(int code, const std::string &file, const std::string &name = "proj", const char *ver = nullptr,
           std::string wd = "") {
    if (wd.empty()) wd = work;
    VcRequest r(prcs, code);
    r.set(&RCSRequest::prj, wd).set(&RCSRequest::prjname, name);
    if (code == RCS_CREATE_PROJECT) // a directory below PRJ
      r.set(&RCSRequest::src, file.empty() ? "." : file);
    else
      r.set(&RCSRequest::src, file.empty() ? wd : wd + "/" + file);
    if (ver) r.set(&RCSRequest::ver, ver);
    r.run();
    output = r.req->output ? r.req->output : "";
    return r.req->status;
  }
  // The repository file found for FILE, or "" (checking flag 0x2 agrees).
  std::string repositoryFile(const std::string &file, char **environment = nullptr,
                             const std::string &name = "proj") {
    VcRequest r(prcs, RCS_GET_REPOSITORY);
    r.req->environment = environment;
    r.set(&RCSRequest::prj, work).set(&RCSRequest::prjname, name).set(&RCSRequest::src, work + "/" + file);
    r.run();
    r.req->environment = nullptr;
    EXPECT_EQ(r.req->status, RCS_OK) << file;
    bool known = r.req->flags & RCS_RF_KNOWN;
    EXPECT_EQ(known, r.req->rc != nullptr) << file;
    return r.req->rc ? r.req->rc : "";
  }
  // The file names of the project description's "(Files" list.
  std::set<std::string> listed(const std::string &name = "proj") {
    std::set<std::string> files;
    std::string text = vcReadFile(work + "/" + name + ".prj");
    size_t at = text.find("(Files\n");
    for (size_t p = text.find("\n  (", at); at != std::string::npos && p != std::string::npos;
         p = text.find("\n  (", p + 1)) {
      std::string file;
      size_t i = p + 4;
      if (text[i] == '"') {
        for (i++; text[i] != '"'; i++) file += text[i] == '\\' ? text[++i] : text[i];
      } else {
        file = text.substr(i, text.find(' ', i) - i);
      }
      files.insert(file);
    }
    return files;
  }
};

// --- the stand-in alone ---

TEST_F(VcPrcs, StandInAnswersTheSubcommandsInPrcsFormats) {
  struct {
    const char *command;
    const char *output;   // exact, "" for any
    const char *file;     // checked afterwards, or null
    const char *contains; // in that file
  } rows[] = {
      {"prcs checkout -f demo; echo $?", "prcs: Created project demo.\nprcs: Checked out 0 file(s) of demo 0.0.\n0\n",
       "demo.prj", "(Project-Version demo 0 0)\n(Parent-Version -*- -*- -*-)\n"},
      {"echo a > a.c && echo b > 'b c.c' && mkdir d && echo e > d/e.c && prcs populate -f demo a.c 'b c.c' d", "",
       "demo.prj", "(Files\n  (a.c ())\n  (\"b c.c\" ())\n  (d/e.c ())\n)\n"},
      {"prcs checkin -f demo >/dev/null; echo $?", "0\n", "demo.prj",
       "  (a.c (prcs_data/f1 1.1 644))\n  (\"b c.c\" (prcs_data/f2 1.1 644))\n"},
      {"true", "", ".demo.prcs_aux", "\n(\"b c.c\" 1.1 644 prcs_data/f2 "},
      {"rlog -h ../repo/demo/prcs_data/f1,v | grep -e ^head -e '^Working file'", "Working file: f1\nhead: 1.1\n",
       nullptr, nullptr},
      {"echo a2 > a.c && prcs checkin -f demo | head -1 && co -q -p ../repo/demo/prcs_data/f1,v",
       "prcs: Checked in a.c 1.2\na2\n", "demo.prj", "(Project-Version demo 0 2)\n(Parent-Version demo 0 1)\n"},
      {"prcs checkout -f -r1.1 demo a.c >/dev/null && cat a.c", "a\n", ".demo.prcs_aux", "\n(a.c 1.1 644 prcs_data/f1 "},
      {"rm a.c && prcs checkout -f demo ./a.c >/dev/null && cat a.c", "a2\n", nullptr, nullptr},
      {"prcs depopulate -f demo 'b c.c'; echo $?", "prcs: Deleting file b c.c\n0\n", "demo.prj",
       "(Files\n  (a.c (prcs_data/f1 1.2 644))\n  (d/e.c (prcs_data/f3 1.1 644))\n)\n"},
      {"prcs depopulate -f demo nothere; echo $?", "prcs: no such file in project demo\n1\n", nullptr, nullptr},
      {"prcs checkout -f demo missing.c; echo $?", "prcs: file missing.c is not in project demo\n1\n", nullptr,
       nullptr},
      {"prcs frobnicate demo; echo $?", "prcs: unknown command frobnicate\n2\n", nullptr, nullptr},
  };
  for (auto &row : rows) {
    std::string out = sh(row.command);
    if (*row.output) {
      EXPECT_EQ(out, row.output) << row.command;
    }
    if (row.file) {
      EXPECT_NE(vcReadFile(work + "/" + row.file).find(row.contains), std::string::npos)
          << row.command << "\n" << vcReadFile(work + "/" + row.file);
    }
  }
}

// --- project recognition and the repository ---

TEST_F(VcPrcs, ProjectIsRecognisedByItsAuxiliaryFile) {
  struct {
    const char *entry;
    long status;
    const char *name;
  } rows[] = {
      {".proj.prcs_aux", RCS_OK, "proj"}, {".x.prcs_aux", RCS_OK, "x"},      {".a b.prcs_aux", RCS_OK, "a b"},
      {".prcs_aux", RCS_FAILED, ""},      {"..prcs_aux", RCS_FAILED, ""},   {"proj.prcs_aux", RCS_FAILED, ""},
      {".proj.prcs_aux~", RCS_FAILED, ""}, {".proj.prj", RCS_FAILED, ""},
  };
  for (auto &row : rows) {
    std::string d = vcScratchDir(std::string("recognise/") + row.entry);
    vcWriteFile(d + "/" + row.entry, "");
    vcWriteFile(d + "/other.c", "");
    VcRequest r(prcs, RCS_GET_PROJECT_OPTIONS);
    r.set(&RCSRequest::prj, d).set(&RCSRequest::options, "-keep");
    r.run();
    EXPECT_EQ(r.req->status, row.status) << row.entry;
    EXPECT_EQ(std::string(r.req->prjname ? r.req->prjname : ""), row.name) << row.entry;
    EXPECT_STREQ(r.req->options, "-keep");
  }
  VcRequest none(prcs, RCS_GET_PROJECT_OPTIONS);
  none.set(&RCSRequest::prj, dir + "/no-such-dir").run();
  EXPECT_EQ(none.req->status, RCS_FAILED);
}

TEST_F(VcPrcs, RepositoryFileWithAndWithoutPrcsRepository) {
  sh("prcs checkout -f proj && echo a > a.c && echo q > 'a \"b\".c' && mkdir sub && echo c > sub/c.c"
     " && prcs populate -f proj && prcs checkin -f proj && echo new > new.c");
  for (const char *file : {"a.c", "a \"b\".c", "sub/c.c"}) {
    std::string rc = repositoryFile(file);
    EXPECT_EQ(rc.compare(0, repo.size() + 16, repo + "/proj/prcs_data/"), 0) << rc;
    EXPECT_EQ(vcShell(dir, "co -q -p '" + rc + "'"), vcReadFile(work + "/" + file)) << file;
  }
  // Not in the auxiliary file: not known. Without its working file a
  // name keeps its history.
  EXPECT_EQ(repositoryFile("new.c"), "");
  std::string kept = repositoryFile("sub/c.c");
  fs::remove(work + "/sub/c.c");
  EXPECT_EQ(repositoryFile("sub/c.c"), kept);

  // Without PRCS_REPOSITORY the repository is $HOME/PRCS, HOME taken from
  // the request's environment.
  fs::create_directories(dir + "/home");
  fs::rename(repo, dir + "/home/PRCS");
  std::string home = "HOME=" + dir + "/home";
  char *env[] = {home.data(), nullptr};
  std::string rc = repositoryFile("a.c", env);
  EXPECT_EQ(rc.compare(0, dir.size() + 26, dir + "/home/PRCS/proj/prcs_data/"), 0) << rc;

  // No project name, or no data directory (PRCS_REPOSITORY of the process
  // names the old place): failure.
  struct {
    const char *name;
    char **environment;
  } rows[] = {{"", env}, {"other", env}, {"proj", nullptr}};
  for (auto &row : rows) {
    VcRequest r(prcs, RCS_GET_REPOSITORY);
    r.set(&RCSRequest::prj, work).set(&RCSRequest::src, work + "/a.c");
    if (*row.name) r.set(&RCSRequest::prjname, row.name);
    r.req->environment = row.environment;
    r.run();
    r.req->environment = nullptr;
    EXPECT_EQ(r.req->status, RCS_FAILED) << row.name;
    EXPECT_EQ(r.req->rc, nullptr);
  }
}

TEST_F(VcPrcs, RevisionTreeAndContentsFromTheProject) {
  sh("prcs checkout -f proj && echo 1 > a.c && echo b > 'b c.c' && mkdir sub && echo s > sub/s.c"
     " && prcs populate -f proj && prcs checkin -f proj && echo 2 >> a.c && prcs checkin -f proj"
     " && echo 3 >> a.c && prcs checkin -f proj");
  VcRequest tree(prcs, RCS_BUILD_REVISION_TREE);
  tree.set(&RCSRequest::prj, work).set(&RCSRequest::prjname, "proj").set(&RCSRequest::src, work + "/a.c");
  ASSERT_EQ(tree.req->entry->flags & RCS_AF_NEEDS_REPOSITORY, RCS_AF_NEEDS_REPOSITORY);
  // As the front end does: the repository file first.
  const RCSAction *lookup = VC(rcsFindActionByType)(prcs, RCS_GET_REPOSITORY);
  ASSERT_EQ(lookup->proc(lookup->templ, tree.req), 0);
  ASSERT_NE(tree.req->rc, nullptr);
  tree.run();
  ASSERT_EQ(tree.req->status, RCS_OK);
  std::vector<std::string> chain;
  for (RCSRevision *r = tree.req->rev_tree; r; r = r->successor) chain.push_back(r->revision);
  EXPECT_EQ(chain, (std::vector<std::string>{"1.1", "1.2", "1.3"}));
  EXPECT_STREQ(tree.req->rev_tree->successor->successor->log, "proj 0.3\n");

  VcRequest contents(prcs, RCS_GET_REPOSITORY_CONTENTS);
  contents.set(&RCSRequest::prj, work).set(&RCSRequest::prjname, "proj").run();
  EXPECT_EQ(contents.req->status, RCS_OK);
  std::set<std::string> paths;
  for (RCSFileEntry *e = contents.req->entries; e; e = e->next) paths.insert(e->path);
  EXPECT_EQ(paths, (std::set<std::string>{work + "/a.c", work + "/b c.c", work + "/sub/s.c"}));

  VcRequest missing(prcs, RCS_GET_REPOSITORY_CONTENTS);
  missing.set(&RCSRequest::prj, work).set(&RCSRequest::prjname, "nothere").run();
  EXPECT_EQ(missing.req->status, RCS_FAILED);
}

// --- actions ---

TEST_F(VcPrcs, ProjectAndFileActions) {
  // A project made from a directory holding its makefile.
  fs::create_directories(dir + "/fresh");
  vcWriteFile(dir + "/fresh/fresh.mak", "all:\n");
  EXPECT_EQ(act(RCS_CREATE_PROJECT, "fresh", "fresh", nullptr, dir), RCS_OK) << output;
  EXPECT_EQ(vcShell(dir, "cat repo/fresh/index | cut -f2"), "fresh.mak\n");
  EXPECT_TRUE(fs::exists(dir + "/fresh/.fresh.prcs_aux"));

  sh("prcs checkout -f proj && echo other > other.c && prcs populate -f proj && prcs checkin -f proj");
  vcWriteFile(work + "/a.c", "one\n");
  EXPECT_EQ(act(RCS_CREATE, "a.c"), RCS_OK) << output;
  EXPECT_EQ(listed(), (std::set<std::string>{"a.c", "other.c"}));
  EXPECT_EQ(act(RCS_CHECKIN_ALL, ""), RCS_OK) << output;
  EXPECT_NE(repositoryFile("a.c"), "");
  vcWriteFile(work + "/a.c", "two\n");
  EXPECT_EQ(act(RCS_CHECKIN_ALL, ""), RCS_OK) << output;

  EXPECT_EQ(act(RCS_GET, "a.c", "proj", "1.1"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(work + "/a.c"), "one\n");
  vcWriteFile(work + "/a.c", "scribble\n");
  EXPECT_EQ(act(RCS_UNDO, "a.c"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(work + "/a.c"), "two\n");

  // Check-out and check-in of one file only touch it.
  for (int code : {RCS_CHECKOUT, RCS_CHECKIN}) {
    struct utimbuf old = {1000, 1000};
    utime((work + "/a.c").c_str(), &old);
    auto before = snapshot(dir);
    EXPECT_EQ(act(code, "a.c"), RCS_OK) << output;
    EXPECT_GT(mtimeOf(work + "/a.c"), 1000) << code;
    EXPECT_EQ(snapshot(dir), before) << code;
  }

  // Merge all: a change checked in from another working directory arrives,
  // beside a change of our own in another line.
  vcWriteFile(work + "/other.c", "mine\nother\n");
  fs::create_directories(dir + "/second");
  vcShell(dir + "/second", "prcs checkout -f proj >/dev/null && printf 'other\\ntheirs\\n' > other.c"
                           " && echo three > a.c && prcs checkin -f proj");
  EXPECT_EQ(act(RCS_UPDATE_ALL, ""), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(work + "/a.c"), "three\n");
  EXPECT_EQ(vcReadFile(work + "/other.c"), "mine\nother\ntheirs\n");

  // Directories are added and removed with their files.
  sh("mkdir -p lib && echo l > lib/l.c && echo m > lib/m.c");
  EXPECT_EQ(act(RCS_ADD_DIRECTORY, "lib"), RCS_OK) << output;
  EXPECT_EQ(listed(), (std::set<std::string>{"a.c", "other.c", "lib/l.c", "lib/m.c"}));
  EXPECT_EQ(act(RCS_REMOVE_DIRECTORY, "lib"), RCS_OK) << output;

  // Remove takes the file out of the project and keeps the working file.
  EXPECT_EQ(act(RCS_REMOVE, "a.c"), RCS_OK) << output;
  EXPECT_EQ(listed(), (std::set<std::string>{"other.c"}));
  EXPECT_EQ(vcReadFile(work + "/a.c"), "three\n");
  EXPECT_EQ(act(RCS_CHECKIN_ALL, ""), RCS_OK) << output;
  EXPECT_EQ(vcShell(dir, "cut -f2 repo/proj/index"), "other.c\n");

  // A failing prcs fails the action with its message.
  EXPECT_EQ(act(RCS_REMOVE, "a.c"), RCS_FAILED);
  EXPECT_NE(output.find("no such file in project proj"), std::string::npos) << output;
}

// Undo replaces the working file only with a copy prcs has checked out: a
// file never added, or a repository out of reach, keeps the file and its
// edits, and nothing is left beside it.
TEST_F(VcPrcs, UndoThatCannotCheckOutKeepsTheWorkingFile) {
  sh("prcs checkout -f proj && echo k > keep.c && prcs populate -f proj && prcs checkin -f proj");
  struct {
    const char *file, *repository; // null: the project's repository
  } rows[] = {{"never_added.c", nullptr}, {"keep.c", "/nonexistent/prcs"}};
  for (auto &row : rows) {
    SCOPED_TRACE(row.file);
    vcWriteFile(work + "/" + row.file, "my edits\n");
    auto before = snapshot(work);
    if (row.repository) setenv("PRCS_REPOSITORY", row.repository, 1);
    EXPECT_EQ(act(RCS_UNDO, row.file), RCS_FAILED) << output;
    setenv("PRCS_REPOSITORY", repo.c_str(), 1);
    EXPECT_EQ(snapshot(work), before);
  }
  // A working file that is gone is fetched again.
  fs::remove(work + "/keep.c");
  EXPECT_EQ(act(RCS_UNDO, "keep.c"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(work + "/keep.c"), "k\n");
}

// Hostile file and project names: every action works on its own file and
// nothing else in the tree is created, changed or removed.
// The project description keeps a name per line: a name with a line break
// is refused before prcs runs, and the description stays as it was.
TEST_F(VcPrcs, NameWithALineBreakIsRefusedLeavingTheProjectAlone) {
  sh("prcs checkout -f proj && echo k > keep.c && prcs populate -f proj && prcs checkin -f proj");
  std::map<std::string, std::string> before = snapshot(work), repoBefore = snapshot(repo);
  vcWriteFile(work + "/nl\nx", "x\n");
  before["nl\nx"] = snapshot(work)["nl\nx"];
  int started = host.started;
  EXPECT_EQ(act(RCS_CREATE, "nl\nx"), RCS_FAILED);
  EXPECT_NE(output.find("PRCS cannot keep a file whose name holds a line break"), std::string::npos) << output;
  EXPECT_EQ(host.started, started) << "nothing ran";
  EXPECT_EQ(snapshot(work), before);
  EXPECT_EQ(snapshot(repo), repoBefore);
  EXPECT_EQ(act(RCS_CHECKIN_ALL, ""), RCS_OK) << output;
}

TEST_F(VcPrcs, HostileNamesStayOneWord) {
  const std::vector<std::string> names = {"a b.c", "q'u\"ote.c", ";touch x", "$(touch x)", "`touch x`", "-lead.c"};
  sh("prcs checkout -f proj && echo keep > keep.c && prcs populate -f proj && prcs checkin -f proj");
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    vcWriteFile(work + "/" + name, "v1 " + name + "\n");
    auto others = snapshot(dir);
    others.erase("work/" + name);
    ASSERT_EQ(act(RCS_CREATE, name), RCS_OK) << output;
    EXPECT_TRUE(listed().count(name));
    ASSERT_EQ(act(RCS_CHECKIN_ALL, ""), RCS_OK) << output;
    vcWriteFile(work + "/" + name, "v2\n");
    ASSERT_EQ(act(RCS_CHECKIN_ALL, ""), RCS_OK) << output;
    std::string rc = repositoryFile(name);
    EXPECT_NE(rc, "");
    EXPECT_EQ(act(RCS_GET, name, "proj", "1.1"), RCS_OK) << output;
    EXPECT_EQ(vcReadFile(work + "/" + name), "v1 " + name + "\n");
    EXPECT_EQ(act(RCS_UNDO, name), RCS_OK) << output;
    EXPECT_EQ(vcReadFile(work + "/" + name), "v2\n");
    EXPECT_EQ(act(RCS_CHECKOUT, name), RCS_OK) << output;
    EXPECT_EQ(act(RCS_CHECKIN, name), RCS_OK) << output;
    EXPECT_EQ(act(RCS_REMOVE, name), RCS_OK) << output;
    EXPECT_FALSE(listed().count(name));
    EXPECT_EQ(vcReadFile(work + "/" + name), "v2\n");
    // Apart from the project's own files, the tree is as before.
    auto after = snapshot(dir);
    for (auto *files : {&others, &after})
      for (auto it = files->begin(); it != files->end();)
        it = it->first.rfind("repo/", 0) == 0 || it->first.find("proj.prj") != std::string::npos ||
                     it->first.find("prcs_aux") != std::string::npos || it->first == "work/" + name
                 ? files->erase(it)
                 : std::next(it);
    EXPECT_EQ(after, others);
  }
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
  for (auto &e : fs::recursive_directory_iterator(dir)) EXPECT_NE(e.path().filename(), "x") << e.path();
}

// Project names with blanks, quotes and ";" reach prcs as one word each.
TEST_F(VcPrcs, HostileProjectNamesStayOneWord) {
  for (const std::string name : {"my proj", "it's;touch x", "say \"hi\""}) {
    std::string wd = dir + "/p" + std::to_string(name.size());
    fs::create_directories(wd);
    vcWriteFile(wd + "/" + name + ".mak", "all:\n");
    EXPECT_EQ(act(RCS_CREATE_PROJECT, "", name, nullptr, wd), RCS_OK) << name << ": " << output;
    EXPECT_TRUE(fs::exists(repo + "/" + name + "/prcs_data")) << name;
    vcWriteFile(wd + "/" + name + ".mak", "all: x\n");
    EXPECT_EQ(act(RCS_CHECKIN_ALL, "", name, nullptr, wd), RCS_OK) << name << ": " << output;
    EXPECT_EQ(act(RCS_UPDATE_ALL, "", name, nullptr, wd), RCS_OK) << name << ": " << output;
    VcRequest r(prcs, RCS_GET_PROJECT_OPTIONS);
    r.set(&RCSRequest::prj, wd).run();
    EXPECT_STREQ(r.req->prjname, name.c_str());
  }
  for (auto &e : fs::recursive_directory_iterator(dir)) EXPECT_NE(e.path().filename(), "x") << e.path();
}

} // namespace
