// File names that a shell or a command would take for syntax or options,
// through the file actions of the SCCS and CVS back ends: each action works
// on its file, and nothing else in the directory is created, changed or
// removed.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include <cstdlib>
#include <filesystem>
#include <map>
#include <ostream>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// "-" alone is standard input to many commands.
const char *const NAMES[] = {"a b", "q'x", "d\"x", ";touch x", "$(touch x)", "b`touch x`", "-lead", "-"};

struct Case {
  const char *key; // back end
  const char *name;
};

void PrintTo(const Case &c, std::ostream *os) { *os << c.key << " " << c.name; }

std::string caseName(const ::testing::TestParamInfo<Case> &info) {
  std::string out = std::string(info.param.key) + "_";
  for (const char *p = info.param.name; *p; p++) out += isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
  return out + std::to_string(info.index);
}

std::vector<Case> cases() {
  std::vector<Case> out;
  for (const char *key : {"sccs", "cvs"})
    for (const char *name : NAMES) out.push_back({key, name});
  return out;
}

mode_t modeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

struct VcNames : ::testing::TestWithParam<Case> {
  VcTestHost &host = VcTestHost::get();
  RCSModuleDescription *module = host.module(GetParam().key);
  std::string name = GetParam().name;
  bool isCvs = std::string(GetParam().key) == "cvs";
  std::string top, dir, repo;

  static void SetUpTestSuite() {
    std::string home = vcScratchDir("names-home-" + std::to_string(getpid()));
    setenv("HOME", home.c_str(), 1);
    unsetenv("CVSROOT");
  }

  void SetUp() override {
    host.answerMessage = true;
    host.calls.clear();
    top = vcScratchDir(caseName({GetParam(), static_cast<size_t>(getpid())}));
    dir = top + "/wa";
    repo = top + "/repo";
    if (isCvs) {
      ASSERT_EQ(vcShell(top, "cvs -Q -d " + repo + " init && mkdir src && echo k > src/keep.c && cd src"
                             " && cvs -Q -d " + repo + " import -m i mod v s && cd .. && cvs -Q -d " + repo +
                             " co -d wa mod && echo ok"),
                "ok\n");
    } else {
      fs::create_directories(dir + "/SCCS");
      vcWriteFile(dir + "/keep.c", "k\n");
    }
    vcWriteFile(dir + "/x.orig", "bystander\n");
    before = snapshot();
  }

  // Everything below the scratch directory but the file, its history and
  // lock files and the CVS administration files: path -> mode and text.
  std::map<std::string, std::string> snapshot() {
    std::map<std::string, std::string> files;
    for (auto it = fs::recursive_directory_iterator(top); it != fs::recursive_directory_iterator(); ++it) {
      std::string path = it->path().string(), base = it->path().filename().string();
      if (base == "CVS" || path.rfind(repo, 0) == 0) {
        if (it->is_directory()) it.disable_recursion_pending();
        continue;
      }
      if (base == name || (base.size() == name.size() + 2 && base.compare(2, std::string::npos, name) == 0 &&
                           base[1] == '.' && strchr("spxzqdu", base[0])))
        continue;
      files[path] = std::to_string(modeOf(path)) + ":" + (it->is_regular_file() ? vcReadFile(path) : "<dir>");
    }
    return files;
  }
  std::map<std::string, std::string> before;

  long act(int code, const char *ver = nullptr, const char *message = nullptr) {
    VcRequest r(module, code);
    r.set(&RCSRequest::src, dir + "/" + name).set(&RCSRequest::prj, dir);
    r.set(&RCSRequest::rc, isCvs ? "" : dir + "/SCCS/s." + name);
    r.set(&RCSRequest::options, isCvs ? "-root" + repo : "-newver1");
    if (ver) r.set(&RCSRequest::ver, ver);
    if (message) r.set(&RCSRequest::message, message);
    r.run();
    output = r.req->output ? r.req->output : "";
    EXPECT_EQ(snapshot(), before) << VC(RCSActionName)(code) << " touched another file";
    EXPECT_FALSE(fs::exists("x")) << VC(RCSActionName)(code) << " ran a command from the name";
    return r.req->status;
  }
  std::string output;
  std::string text() { return vcReadFile(dir + "/" + name); }
};

TEST_P(VcNames, FileActionsWorkOnTheirFileAlone) {
  const std::string file = dir + "/" + name;
  vcWriteFile(file, "v1\n");
  if (isCvs && name == "-") {
    // "cvs update -p" of a file so named prints more than its revision.
    EXPECT_EQ(act(RCS_CREATE), RCS_FAILED);
    EXPECT_NE(output.find("CVS cannot keep a file named \"-\""), std::string::npos) << output;
    EXPECT_EQ(vcReadFile(dir + "/CVS/Entries").find("/-/"), std::string::npos);
    return;
  }
  ASSERT_EQ(act(RCS_CREATE), RCS_OK) << output;
  if (isCvs) {
    ASSERT_EQ(act(RCS_CHECKIN, nullptr, "first"), RCS_OK) << output;
  }
  EXPECT_TRUE(fs::exists(isCvs ? repo + "/mod/" + name + ",v" : dir + "/SCCS/s." + name));

  ASSERT_EQ(act(RCS_CHECKOUT, "1.1"), RCS_OK) << output;
  EXPECT_NE(modeOf(file) & 0200, 0u);
  vcWriteFile(file, "v1\nv2\n");
  // sccs delta compares the files through a shell command of its own that
  // breaks on these names; the check-in is refused instead of recording a
  // revision without the change.
  bool refused = !isCvs && (name[0] == '-' || name.find('\'') != std::string::npos);
  long checkin = act(RCS_CHECKIN, "1.1", "second; touch x");
  if (refused) {
    EXPECT_EQ(checkin, RCS_FAILED);
    EXPECT_NE(output.find("Cannot check in"), std::string::npos) << output;
    EXPECT_EQ(text(), "v1\nv2\n");
    ASSERT_EQ(act(RCS_UNDO), RCS_OK) << output;
    EXPECT_EQ(text(), "v1\n");
  } else {
    ASSERT_EQ(checkin, RCS_OK) << output;
    setenv("HISTORY", (dir + "/SCCS/s." + name).c_str(), 1);
    std::string history = vcShell(dir, isCvs ? "cvs -Q log -r1.2" : "sccs prs -r1.2 -d:C: \"$HISTORY\"");
    EXPECT_NE(history.find("second; touch x"), std::string::npos) << history;
    ASSERT_EQ(act(RCS_GET, "1.1"), RCS_OK) << output;
    EXPECT_EQ(text(), "v1\n");
  }

  ASSERT_EQ(act(RCS_REMOVE), RCS_OK) << output;
  EXPECT_TRUE(fs::exists(file)) << "the working file stays";
  if (isCvs)
    EXPECT_TRUE(fs::exists(repo + "/mod/Attic/" + name + ",v"));
  else
    EXPECT_TRUE(fs::is_empty(dir + "/SCCS"));
}

INSTANTIATE_TEST_SUITE_P(Hostile, VcNames, ::testing::ValuesIn(cases()), caseName);

} // namespace

namespace {

// A rename onto a name whose history exists is refused with a message that
// names that history, and leaves both histories as they were; onto a free
// name the history moves.
TEST(VcRename, OntoANameWithHistoryIsRefusedLeavingBoth) {
  struct {
    const char *key;
    const char *setup;
    const char *history; // of a name
  } rows[] = {
      {"rcs", "mkdir RCS && echo a > a.c && echo b > b.c && ci -q -t- -u -ma a.c b.c", "RCS/%s,v"},
      {"sccs", "mkdir SCCS && echo a > a.c && echo b > b.c && sccs admin -ia.c SCCS/s.a.c && sccs admin -ib.c SCCS/s.b.c",
       "SCCS/s.%s"},
  };
  for (auto &row : rows) {
    RCSModuleDescription *module = VcTestHost::get().module(row.key);
    std::string dir = vcScratchDir(std::string("rename-") + row.key);
    ASSERT_EQ(vcShell(dir, "(" + std::string(row.setup) + ") >/dev/null 2>&1 && echo ok"), "ok\n") << row.key;
    auto history = [&](const char *name) {
      std::string pattern = row.history;
      return dir + "/" + pattern.replace(pattern.find("%s"), 2, name);
    };
    auto rename = [&](const char *to, std::string *output) {
      VcRequest r(module, RCS_RENAME);
      r.set(&RCSRequest::rc, history("a.c")).set(&RCSRequest::src, dir + "/a.c").set(&RCSRequest::wrk, dir + "/" + to);
      r.set(&RCSRequest::prj, dir);
      r.run();
      *output = r.req->output ? r.req->output : "";
      return r.req->status;
    };
    std::string a = vcReadFile(history("a.c")), b = vcReadFile(history("b.c")), output;
    EXPECT_EQ(rename("b.c", &output), RCS_FAILED) << row.key;
    EXPECT_NE(output.find(history("b.c") + " exists already"), std::string::npos) << row.key << ": " << output;
    EXPECT_EQ(vcReadFile(history("a.c")), a) << row.key;
    EXPECT_EQ(vcReadFile(history("b.c")), b) << row.key;

    EXPECT_EQ(rename("c.c", &output), RCS_OK) << row.key << ": " << output;
    EXPECT_EQ(vcReadFile(history("c.c")), a) << row.key;
    EXPECT_FALSE(fs::exists(history("a.c"))) << row.key;
  }
}

} // namespace
