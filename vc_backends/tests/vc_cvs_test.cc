// The CVS back end against the real cvs: a local repository in a scratch
// directory, an imported module, a working area for the project and a
// second one standing for another user.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include "base/paths.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

// Drives the CVS module through whole requests and checks the outcome in three places: the fields
// of the request, the files on disk and in the repository, and what the test host recorded. Before
// each test the fixture builds a new repository with two working areas, so a test can commit in
// one and look at the effect in the other. A request is filled by a helper, run to its end and
// then read, either directly or through a shortcut that keeps just its status and output. For the
// revision tree, a small parser of the cvs log report supplies the expected values. Tests that
// change the process environment or the host's answers rely on these being put back, in part by
// the set-up and in part by the test itself.
struct VcCvs : ::testing::Test {
  VcTestHost &host = VcTestHost::get();
  RCSModuleDescription *cvs = host.module("cvs");
  std::string dir, repo, wa, other, options;

  // cvs reads ~/.cvsrc and ~/.cvspass, the conflict split writes below
  // ~/.tarvel/tmp: the home directory is a scratch one.
  static void SetUpTestSuite() {
    // The process number in the name keeps test programs that run at the same time in separate
    // home directories. CVSROOT is cleared so that a root inherited from the user's shell cannot
    // reach the cvs commands or the requests.
    std::string home = vcScratchDir("cvs-home-" + std::to_string(getpid()));
    setenv("HOME", home.c_str(), 1);
    unsetenv("CVSROOT");
  }

  void SetUp() override {
    // The host is held by reference and outlives the fixture, so a refusal left by one test has to
    // be undone here; the tag test, for example, ends with answerText false. The started counter
    // is not reset, which is why tests compare it with a value saved beforehand.
    host.answerMessage = host.answerPassword = host.answerText = true;
    host.calls.clear();
    host.log.clear();
    dir = vcScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    repo = dir + "/repo";
    wa = dir + "/wa";
    other = dir + "/other";
    ASSERT_EQ(vcShell(dir, "cvs -v >/dev/null && echo ok"), "ok\n") << "cvs (Debian package cvs) does not start";
    vcShell(dir, "cvs -Q -d " + repo + " init && mkdir src && cd src && printf 'one\\ntwo\\n' > f.c"
                 " && echo h > h.c && cvs -Q -d " + repo + " import -m imported mod vendor start"
                 " && cd .. && cvs -Q -d " + repo + " co -d wa mod && cvs -Q -d " + repo + " co -d other mod"
                 // cvs admin is open to users outside the group of cvs administrators
                 " && echo UserAdminOptions=klmu >> " + repo + "/CVSROOT/config");
    ASSERT_TRUE(std::filesystem::exists(wa + "/CVS/Entries"));
    // A switch and its value form one word with nothing between them: -root is followed directly
    // by the path, and -repository by mod.
    options = "-root" + repo + " -repositorymod -docvsupdate -docvscommit";
  }

  // A request for CODE on FILE of the working area, as the front end fills it.
  std::unique_ptr<VcRequest> request(int code, const std::string &file = "") {
    // The request is only filled, not run, so a test can still change fields. Without a file, src
    // stays unset and the request concerns the whole working area.
    auto r = std::make_unique<VcRequest>(cvs, code);
    r->set(&RCSRequest::prj, wa).set(&RCSRequest::options, options);
    if (!file.empty()) r->set(&RCSRequest::src, wa + "/" + file);
    return r;
  }
  long act(int code, const std::string &file, const char *ver = nullptr, const char *message = nullptr) {
    auto r = request(code, file);
    if (ver) r->set(&RCSRequest::ver, ver);
    if (message) r->set(&RCSRequest::message, message);
    r->run();
    // The request is destroyed when this method returns, so its output is copied first. A null
    // output becomes an empty string, which keeps later searches in lastOutput valid.
    lastOutput = r->req->output ? r->req->output : "";
    return r->req->status;
  }
  std::string lastOutput;
  // The first sed prints from the date line to the next line made only of dashes or equal signs,
  // and the second drops those two border lines. For a revision committed with "Initial" that
  // leaves "Initial" and a line feed. A blank line also matches the end pattern, so this suits
  // messages without one, and revisions without a line of branches.
  std::string log(const std::string &file, const std::string &rev) {
    return vcShell(wa, "cvs -Q log -r" + rev + " '" + file + "' | sed -n '/^date:/,/^[-=]*$/p' | sed '1d;$d'");
  }
};

TEST_F(VcCvs, ModuleDescription) {
  EXPECT_EQ(cvs->action_count, 41);
  EXPECT_EQ(cvs->flags, 0x7d);
  EXPECT_STREQ(cvs->project_menu[4].name, "Tags & Branches");
  // Menu entries carry the action code itself in their closure pointer, so it is cast back to a
  // number rather than followed.
  EXPECT_EQ(reinterpret_cast<long>(cvs->project_menu[4].submenu[2].closure), RCS_START_BRANCH);
  EXPECT_EQ(reinterpret_cast<long>(cvs->directory_menu[1].closure), RCS_CHECKIN);
  const RCSAction *label = VC(rcsFindActionByType)(cvs, RCS_NEW_PROJECT_LABEL);
  ASSERT_NE(label, nullptr);
  EXPECT_STREQ(label->templ, "New Module Name:");
  EXPECT_EQ(label->proc, nullptr);
}

TEST_F(VcCvs, ProjectDetectionFromTheAdministrationFiles) {
  struct {
    const char *root;
    const char *options;
  } rows[] = {
      {nullptr, nullptr}, // the working area's own local root
      {":pserver:anna@cvs.example.org:/var/cvs", "-useranna -hostcvs.example.org -root/var/cvs"},
      {":ext:bob@build:/srv/cvs", "-userbob -hostbuild -root/srv/cvs"},
      {"build:/srv/cvs", "-root/srv/cvs"},
  };
  // The first row needs the CVS/Root that the check-out wrote, while the others overwrite that
  // file, so the row with the null root has to stay first.
  for (auto &row : rows) {
    if (row.root) vcWriteFile(wa + "/CVS/Root", std::string(row.root) + "\n");
    auto r = request(RCS_GET_PROJECT_OPTIONS);
    r->run();
    EXPECT_EQ(r->req->status, RCS_OK);
    std::string want = row.options ? std::string(row.options) + " -repositorymod"
                                    : "-root" + repo + " -repositorymod -docvsupdate -docvscommit";
    // A root without a host counts as local and also gets the two switches that let check-out and
    // check-in run cvs. "build:/srv/cvs" is such a case: no -host is expected for it, so the
    // wanted text becomes "-root/srv/cvs -repositorymod -docvsupdate -docvscommit".
    if (row.options && !strstr(row.options, "-host")) want += " -docvsupdate -docvscommit";
    std::string options = r->req->options; // texts may stand in quotes
    options.erase(std::remove(options.begin(), options.end(), '"'), options.end());
    std::istringstream got(options), wanted(want);
    std::vector<std::string> a{std::istream_iterator<std::string>(got), {}}, b{std::istream_iterator<std::string>(wanted), {}};
    // Both texts are split at blanks and sorted, so the order in which the back end writes its
    // switches does not matter here. The check for new projects further down compares the plain
    // string and does fix the order.
    std::sort(a.begin(), a.end());
    std::sort(b.begin(), b.end());
    EXPECT_EQ(a, b) << (row.root ? row.root : "local");
  }
  // The module name comes from this file; without it the directory is no usable working area and
  // the request has to fail.
  std::filesystem::remove(wa + "/CVS/Repository");
  auto missing = request(RCS_GET_PROJECT_OPTIONS);
  missing->run();
  EXPECT_EQ(missing->req->status, RCS_FAILED);

  // New projects start from CVSROOT of the environment.
  char env0[] = "CVSROOT=:pserver:anna@h:/r";
  char *env[] = {env0, nullptr};
  auto fresh = request(RCS_GET_NEW_PROJECT_OPTIONS);
  fresh->req->environment = env;
  fresh->run();
  std::string options = fresh->req->options;
  options.erase(std::remove(options.begin(), options.end(), '"'), options.end());
  EXPECT_EQ(options, std::string("-pserver -useranna -hosth -root/r -vendortag") + xjtUSER);
  // The environment array lives on this test's stack, so the request is not left pointing at it.
  fresh->req->environment = nullptr;

  // Check-out and check-in run cvs only when the project says so.
  struct {
    int code;
    const char *options;
    long status;
  } checks[] = {{RCS_CHECKOUT, "-docvsupdate", RCS_OK}, {RCS_CHECKOUT, "-docvscommit", RCS_FAILED},
                {RCS_CHECKIN, "-docvscommit", RCS_OK},  {RCS_UNDO, "-docvsupdate", RCS_FAILED},
                {RCS_GET, "", RCS_OK}};
  for (auto &c : checks) {
    auto r = request(RCS_CHECK_ACTION);
    r->set(&RCSRequest::options, c.options);
    // The entry names the action being asked about, while the procedure called is that of
    // RCS_CHECK_ACTION. The answer arrives in the status; the return value is 0 for permitted and
    // refused actions alike.
    r->req->entry = VC(rcsFindActionByType)(cvs, c.code);
    const RCSAction *check = VC(rcsFindActionByType)(cvs, RCS_CHECK_ACTION);
    EXPECT_EQ(check->proc(check->templ, r->req), 0);
    EXPECT_EQ(r->req->status, c.status) << c.code << " " << c.options;
  }
}

TEST_F(VcCvs, AddAndCommitTwoLevelsDeep) {
  // Neither level is under version control yet: both are added, from the top.
  std::filesystem::create_directories(wa + "/a/b");
  vcWriteFile(wa + "/a/b/deep.c", "deep\n");
  ASSERT_EQ(act(RCS_CREATE, "a/b/deep.c"), RCS_OK) << lastOutput;
  // The order of the adds matters: cvs can add a name only in a directory that it already
  // administers, so a comes before a/b, and a/b before the file.
  EXPECT_NE(host.log.find("$ cvs add 'a' && cvs add 'a/b' && cvs add 'a/b/deep.c'\n"), std::string::npos) << host.log;
  // The message holds both kinds of quotes, a variable, a command substitution and a backslash. It
  // has to arrive in the log character for character, which shows that no shell on the way
  // interpreted it.
  const std::string message = "it's \"quoted\" $HOME `id` back\\slash";
  ASSERT_EQ(act(RCS_CHECKIN, "a/b/deep.c", nullptr, message.c_str()), RCS_OK) << lastOutput;
  EXPECT_TRUE(std::filesystem::exists(repo + "/mod/a/b/deep.c,v"));
  EXPECT_EQ(log("a/b/deep.c", "1.1"), message + "\n");

  // The first level is known, the second is not.
  std::filesystem::create_directories(wa + "/a/c");
  vcWriteFile(wa + "/a/c/next.c", "next\n");
  // The log is emptied so that the search below can match only the command of the second request.
  // There a is already known, so the adds have to start at a/c.
  host.log.clear();
  ASSERT_EQ(act(RCS_CREATE_INITIAL, "a/c/next.c"), RCS_OK) << lastOutput;
  EXPECT_NE(host.log.find("$ cvs add 'a/c' && cvs add 'a/c/next.c' && { cvs commit -mInitial 'a/c/next.c' || "),
            std::string::npos)
      << host.log;
  EXPECT_EQ(log("a/c/next.c", "1.1"), "Initial\n");

  // The log message of a revision is changed through cvs admin.
  ASSERT_EQ(act(RCS_CHANGE_LOG, "a/b/deep.c", "1.1", "new $log 'x'"), RCS_OK) << lastOutput;
  EXPECT_EQ(log("a/b/deep.c", "1.1"), "new $log 'x'\n");
}

TEST_F(VcCvs, StatusDefaultVersionAndRepositoryFile) {
  vcWriteFile(wa + "/f.c", "one\ntwo\nmine\n");
  vcWriteFile(wa + "/new.c", "new\n");
  struct {
    const char *file;
    bool known;
    const char *state;
    const char *ver;
  } rows[] = {{"f.c", true, "Locally Modified", "1.1.1.1"}, {"h.c", true, "Up-to-date", "1.1.1.1"},
              {"new.c", false, "Unknown", nullptr}};
  for (auto &row : rows) {
    auto r = request(RCS_GET_REPOSITORY, row.file);
    r->run();
    EXPECT_EQ(r->req->status, RCS_OK) << row.file;
    EXPECT_EQ((r->req->flags & RCS_RF_KNOWN) != 0, row.known) << row.file;
    EXPECT_STREQ(r->req->status_text, row.state) << row.file;
    // EXPECT_STREQ accepts null pointers and treats null and an empty string as different, so for
    // new.c the version has to be null.
    EXPECT_STREQ(r->req->ver, row.ver) << row.file;
    if (row.known) {
      EXPECT_EQ(std::string(r->req->rc), repo + "/mod/" + row.file + ",v");
      EXPECT_EQ(std::string(r->req->message).rfind("File: ", 0), 0u) << r->req->message;
    }
    auto v = request(RCS_GET_DEFAULT_VERSION, row.file);
    v->run();
    EXPECT_STREQ(v->req->ver, row.ver) << row.file;
  }
}

// A name removed and committed keeps its history in the Attic: it counts
// as a name with history (a rename onto it is refused), whether a file of
// that name is in the working area again or not; it is told as removed, so
// that a new file of that name is added again.
TEST_F(VcCvs, RemovedAndCommittedNameHasItsHistoryInTheAttic) {
  {
    auto live = request(RCS_GET_REPOSITORY, "f.c");
    live->run();
    EXPECT_EQ(live->req->flags & RCS_RF_REMOVED, 0) << "a live name is not removed";
  }
  // The file is deleted first because cvs remove, without -f, refuses a name whose working file
  // still exists. The commit is what moves the repository file to the Attic.
  ASSERT_EQ(vcShell(wa, "rm h.c && cvs -Q remove h.c && cvs -Q commit -m gone h.c && echo ok"), "ok\n");
  ASSERT_TRUE(std::filesystem::exists(repo + "/mod/Attic/h.c,v"));
  // The order of the two passes matters: the first sees no working file, and the second creates
  // one that cvs has not been told about.
  for (bool there : {false, true}) {
    if (there) vcWriteFile(wa + "/h.c", "another\n");
    auto r = request(RCS_GET_REPOSITORY, "h.c");
    r->run();
    EXPECT_EQ(r->req->status, RCS_OK) << there;
    EXPECT_NE(r->req->flags & RCS_RF_KNOWN, 0) << "working file there: " << there;
    EXPECT_NE(r->req->flags & RCS_RF_REMOVED, 0) << "working file there: " << there;
    EXPECT_EQ(std::string(r->req->rc ? r->req->rc : ""), repo + "/mod/Attic/h.c,v") << there;
  }
}

TEST_F(VcCvs, RetrieveARevisionAndUpdate) {
  // The commit comes from the second working area, so wa is one revision behind until
  // RCS_GET_DEFAULT brings it the third line.
  vcShell(other, "echo three >> f.c && cvs -Q commit -m three f.c");
  ASSERT_EQ(act(RCS_GET_DEFAULT, "f.c"), RCS_OK) << lastOutput;
  EXPECT_EQ(vcReadFile(wa + "/f.c"), "one\ntwo\nthree\n");

  ASSERT_EQ(act(RCS_GET, "f.c", "1.1"), RCS_OK) << lastOutput;
  EXPECT_EQ(vcReadFile(wa + "/f.c"), "one\ntwo\n");
  // cvs exits 0 for a revision it does not have: the file stays as it was.
  vcWriteFile(wa + "/f.c", "kept\n");
  // The exit state of cvs cannot tell this failure, so the back end has to notice it in another
  // way and must not have touched the working file by then. The directory listing below also rules
  // out a leftover from fetching the revision.
  EXPECT_EQ(act(RCS_GET, "f.c", "9.9"), RCS_FAILED);
  EXPECT_EQ(vcReadFile(wa + "/f.c"), "kept\n");
  std::vector<std::string> names;
  for (auto &e : std::filesystem::directory_iterator(wa)) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"CVS", "f.c", "h.c"})) << "no temporary file is left";

  ASSERT_EQ(act(RCS_CHECKOUT, "f.c"), RCS_OK) << lastOutput;
  EXPECT_EQ(act(RCS_EDIT, "f.c"), RCS_OK);
  EXPECT_EQ(act(RCS_UNDO, "f.c"), RCS_OK);
}

// --- The revision tree, compared with what `cvs log` reports ---

struct LogRevision {
  // An empty locker means that the revision is not locked. Several symbols are joined with a comma
  // and a blank, the form in which the tree's nodes are expected to hold them.
  std::string author, locker, log, date, symbols;
  std::vector<std::string> branches;
};

// Reads the report line by line with a little state: the list of symbolic names, then for each
// revision its number, its date line and its message up to the separator. Revisions are stored
// under their number, and the names of a branch under "branch " and the branch number, so that
// both fit into one map.
std::map<std::string, LogRevision> readCvsLog(const std::string &dir, const std::string &file) {
  std::map<std::string, LogRevision> revs;
  std::map<std::string, std::string> symbols; // revision -> names
  std::istringstream in(vcShell(dir, "cvs -Q log '" + file + "'"));
  std::string line, current;
  bool inSymbols = false, inLog = false;
  while (std::getline(in, line)) {
    if (line == "symbolic names:") {
      inSymbols = true;
      continue;
    }
    if (inSymbols && line[0] == '\t') {
      std::string name = line.substr(1, line.find(':') - 1), rev = line.substr(line.find(": ") + 2);
      size_t last = rev.rfind('.');
      if (last >= 2 && rev.compare(last - 2, 2, ".0") == 0) rev.erase(last - 2, 2);
      symbols[rev] += (symbols[rev].empty() ? "" : ", ") + name;
      continue;
    }
    inSymbols = false;
    if (line.rfind("revision ", 0) == 0) {
      // The number ends at a tab or blank, as in a line that goes on with "locked by: ". When
      // nothing follows, the search gives npos, and substr cuts the then very large count to the
      // end of the line.
      current = line.substr(9, line.find_first_of("\t ", 9) - 9);
      size_t by = line.find("locked by: ");
      if (by != std::string::npos) revs[current].locker = line.substr(by + 11, line.find(';', by) - by - 11);
      inLog = false;
    } else if (!current.empty() && line.rfind("date: ", 0) == 0) {
      // Nineteen characters hold the date and time down to the seconds and leave out whatever
      // follows. utcText writes the same layout, so the two can be compared as text.
      revs[current].date = line.substr(6, 19);
      size_t a = line.find("author: ");
      revs[current].author = line.substr(a + 8, line.find(';', a) - a - 8);
      inLog = true;
    } else if (inLog && revs[current].log.empty() && line.rfind("branches:", 0) == 0) {
      // The line lists branch numbers that each end in a semicolon, which is cut off: "1.2.2;"
      // becomes 1.2.2. It is accepted only before any message text, so a later message line that
      // begins the same way stays part of the message.
      std::istringstream b(line.substr(9));
      std::string word;
      while (b >> word) revs[current].branches.push_back(word.substr(0, word.size() - 1));
    } else if (line == "----------------------------" || line.rfind("=======", 0) == 0) {
      inLog = false;
      // With no current revision, a line that looks like a date line is ignored until the next
      // revision line has been read.
      current.clear();
    } else if (inLog) {
      revs[current].log += (revs[current].log.empty() ? "" : "\n") + line;
    }
  }
  // This loop has to run before the branch keys are added to the same map. Looking up a revision
  // without names inserts an empty entry in symbols, so the next loop also makes keys such as
  // "branch 1.3"; the tree test skips that prefix when it counts revisions.
  for (auto &[number, rev] : revs) rev.symbols = symbols[number];
  for (auto &[number, names] : symbols) revs["branch " + number].symbols = names;
  return revs;
}

std::string utcText(long t) {
  char buf[32];
  time_t tt = t;
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", gmtime(&tt));
  return buf;
}

TEST_F(VcCvs, RevisionTreeFromCvsLogMatchesItsReport) {
  // The history is written with the RCS tools straight into the
  // repository file (cvs would wait a second after every commit), then the
  // working area learns the file.
  vcShell(dir, "r=" + repo + "/mod/g.c,v; mkdir t && cd t && echo 1 > g.c && ci -q -t- -u -mfirst g.c $r"
               " && co -q -l g.c $r && echo 2 >> g.c && ci -q -u -msecond g.c $r"
               " && co -q -l g.c $r && echo 3 >> g.c && ci -q -u -m\"$(printf 'multi\\nline')\" g.c $r"
               " && co -q -l1.2 g.c $r && echo b >> g.c && ci -q -u1.2.2.1 -m'on fix' g.c $r"
               " && co -q -l1.2.2.1 g.c $r && echo c >> g.c && ci -q -u1.2.2.2 -magain g.c $r"
               " && co -q -l1.2 g.c $r && echo o >> g.c && ci -q -u1.2.4.1 -m'on other' g.c $r"
               " && rcs -q -nrel1:1.2 -nfix:1.2.0.2 -nother:1.2.0.4 -nfirst:1.1 $r"
               " && cd ../wa && cvs -Q update g.c");
  // The lock is set before the report is read, so that the expected data and the tree both show a
  // locker on 1.3.
  ASSERT_EQ(act(RCS_LOCK, "g.c", "1.3"), RCS_OK) << lastOutput;
  auto expected = readCvsLog(wa, "g.c");
  // These two checks test the parser itself, so that an error in it is not taken for one in the
  // tree.
  ASSERT_EQ(expected["1.2.2.2"].log, "again");
  ASSERT_EQ(expected["1.3"].log, "multi\nline");

  auto r = request(RCS_BUILD_REVISION_TREE, "g.c");
  ASSERT_EQ(r->run(), 1);
  ASSERT_EQ(r->req->status, RCS_OK) << r->req->output;
  ASSERT_NE(r->req->rev_tree, nullptr);
  EXPECT_STREQ(r->req->rev_tree->revision, "1.1");

  std::map<std::string, RCSRevision *> seen;
  // Revisions on one line are linked by successor, and branches hang below the revision they start
  // from. From 1.2, first_child leads to a branch node such as 1.2.2, successor from there to the
  // sibling branch, and the node's own first_child to 1.2.2.1. An ASSERT inside returns only from
  // this lambda, not from the test.
  std::function<void(RCSRevision *)> walk = [&](RCSRevision *rev) {
    for (; rev; rev = rev->successor) {
      ASSERT_NE(rev->kind, RCS_REV_BRANCH);
      seen[rev->revision] = rev;
      std::vector<std::string> branches;
      for (RCSRevision *b = rev->first_child; b; b = b->successor) {
        ASSERT_EQ(b->kind, RCS_REV_BRANCH);
        branches.push_back(b->revision);
        EXPECT_EQ(std::string(b->symbols ? b->symbols : ""), expected["branch " + std::string(b->revision)].symbols)
            << b->revision;
        ASSERT_NE(b->first_child, nullptr) << b->revision;
        EXPECT_EQ(std::string(b->first_child->revision), std::string(b->revision) + ".1");
        walk(b->first_child);
      }
      std::sort(branches.begin(), branches.end());
      EXPECT_EQ(branches, expected[rev->revision].branches) << rev->revision;
    }
  };
  walk(r->req->rev_tree);
  size_t revisions = 0;
  for (auto &[number, want] : expected) {
    if (number.rfind("branch ", 0) == 0) continue;
    revisions++;
    // A revision missing from the tree gets a null entry from this lookup and is caught by the
    // next line. The comparison of sizes after the loop then finds the opposite case, a revision
    // in the tree that cvs does not report.
    RCSRevision *got = seen[number];
    ASSERT_NE(got, nullptr) << number;
    EXPECT_EQ(got->author, want.author) << number;
    EXPECT_EQ(utcText(got->date), want.date) << number;
    EXPECT_EQ(got->log, want.log) << number;
    EXPECT_EQ(std::string(got->symbols ? got->symbols : ""), want.symbols) << number;
    EXPECT_EQ(got->kind, want.locker.empty() ? RCS_REV_PLAIN : RCS_REV_LOCKED) << number;
    EXPECT_EQ(std::string(got->locker ? got->locker : ""), want.locker) << number;
    EXPECT_EQ(got->work, nullptr);
  }
  EXPECT_EQ(seen.size(), revisions);
  EXPECT_EQ(seen["1.3"]->kind, RCS_REV_LOCKED);
  // Only rel1 belongs to the revision itself; fix and other start at 1.2 too, but their names
  // stand on the branch nodes 1.2.2 and 1.2.4.
  EXPECT_STREQ(seen["1.2"]->symbols, "rel1");

  ASSERT_EQ(act(RCS_UNLOCK, "g.c", "1.3"), RCS_OK) << lastOutput;
  EXPECT_EQ(readCvsLog(wa, "g.c")["1.3"].locker, "");

  auto unknown = request(RCS_BUILD_REVISION_TREE, "none.c");
  unknown->run();
  EXPECT_EQ(unknown->req->status, RCS_FAILED);
}

TEST_F(VcCvs, TagsAndBranchesWithTheAnsweredName) {
  // The answer is turned into a name that cvs accepts, since a tag has to begin with a letter and
  // may hold neither dots nor blanks. The leading 1 becomes a, and the dot and the blank become
  // underscores, giving a_0_release.
  host.text = "1.0 release";
  auto tag = request(RCS_CREATE_TAG);
  tag->run();
  ASSERT_EQ(tag->req->status, RCS_OK) << tag->req->output;
  EXPECT_NE(vcShell(wa, "cvs -Q log -h f.c").find("\ta_0_release: 1.1.1.1\n"), std::string::npos);
  bool asked = false;
  for (const VcHostCall &c : host.calls) asked |= c.code == RCS_HOST_ASK_TEXT && c.text == "Create tag:";
  EXPECT_TRUE(asked);

  host.text = "fix-1; touch x";
  auto branch = request(RCS_START_BRANCH);
  branch->run();
  ASSERT_EQ(branch->req->status, RCS_OK) << branch->req->output;
  // The T in CVS/Tag marks a sticky branch tag, and the rest is the name: the semicolon and the
  // blanks became underscores while the hyphen stayed. Because the area is now on the branch, the
  // commit that follows leaves the trunk's h.c as it was.
  EXPECT_EQ(vcReadFile(wa + "/CVS/Tag"), "Tfix-1__touch_x\n");
  vcShell(wa, "echo branch >> h.c && cvs -Q commit -m b h.c");

  auto trunk = request(RCS_SWITCH_TO_TRUNK);
  trunk->run();
  ASSERT_EQ(trunk->req->status, RCS_OK) << trunk->req->output;
  EXPECT_FALSE(std::filesystem::exists(wa + "/CVS/Tag"));
  EXPECT_EQ(vcReadFile(wa + "/h.c"), "h\n");

  host.text = "fix-1__touch_x";
  auto merge = request(RCS_MERGE_BRANCH);
  merge->run();
  ASSERT_EQ(merge->req->status, RCS_OK) << merge->req->output;
  EXPECT_EQ(vcReadFile(wa + "/h.c"), "h\nbranch\n");

  auto toTag = request(RCS_SWITCH_TO_TAG);
  toTag->run();
  EXPECT_EQ(vcReadFile(wa + "/CVS/Tag"), "Tfix-1__touch_x\n");

  // A refused name cancels: nothing runs.
  host.answerText = false;
  int started = host.started;
  auto refused = request(RCS_CREATE_TAG);
  EXPECT_EQ(refused->run(), 0);
  EXPECT_EQ(refused->req->status, RCS_OK);
  EXPECT_TRUE(refused->req->flags & RCS_RF_CANCELLED);
  // A cancelled request ends with status RCS_OK, so a caller has to look at the flag to tell it
  // from one that ran. The missing file x further shows that the earlier answer was never run as a
  // command.
  EXPECT_EQ(host.started, started);
  EXPECT_FALSE(std::filesystem::exists(wa + "/x"));
}

TEST_F(VcCvs, RemoveKeepsTheWorkingFile) {
  ASSERT_EQ(act(RCS_REMOVE, "h.c"), RCS_OK) << lastOutput;
  EXPECT_EQ(vcReadFile(wa + "/h.c"), "h\n");
  EXPECT_TRUE(std::filesystem::exists(repo + "/mod/Attic/h.c,v"));
  // The full listing shows that keeping the working file, which cvs remove wants gone, leaves no
  // helper file behind.
  EXPECT_EQ(vcShell(wa, "ls -a"), ".\n..\nCVS\nf.c\nh.c\n");
}

// A name with a line break would break CVS/Entries: refused before cvs
// runs, nothing written. A file named "-" that cvs itself added is still
// removed, and the removal ends: no child reads the program's input.
TEST_F(VcCvs, NamesCvsCannotKeepAreRefusedAndRemovingADashEnds) {
  std::string entries = vcReadFile(wa + "/CVS/Entries");
  vcWriteFile(wa + "/nl\nx", "x\n");
  for (int code : {RCS_CREATE, RCS_CREATE_INITIAL}) {
    int started = host.started;
    EXPECT_EQ(act(code, "nl\nx"), RCS_FAILED) << VC(RCSActionName)(code);
    EXPECT_NE(lastOutput.find("CVS cannot keep a file whose name holds a line break"), std::string::npos)
        << lastOutput;
    EXPECT_EQ(host.started, started) << "nothing ran";
    EXPECT_EQ(vcReadFile(wa + "/CVS/Entries"), entries);
  }
  EXPECT_EQ(vcShell(repo, "ls mod"), "f.c,v\nh.c,v\n");

  // A commit the repository refuses: the add goes again.
  vcWriteFile(repo + "/CVSROOT/commitinfo", "ALL /bin/false\n");
  vcWriteFile(wa + "/new.c", "new\n");
  // The line in commitinfo makes cvs run /bin/false before a commit, and its exit state refuses
  // it. Entries has to equal the saved text again, so the add has been taken back, while the new
  // working file stays.
  EXPECT_EQ(act(RCS_CREATE_INITIAL, "new.c"), RCS_FAILED) << lastOutput;
  EXPECT_EQ(vcReadFile(wa + "/CVS/Entries"), entries);
  EXPECT_EQ(vcReadFile(wa + "/new.c"), "new\n");
  vcWriteFile(repo + "/CVSROOT/commitinfo", "");

  vcShell(wa, "echo d > ./- && cvs -Q add ./- && cvs -Q commit -m dash ./-");
  ASSERT_TRUE(std::filesystem::exists(repo + "/mod/-,v"));
  // A cvs that waited for input would be ended at the time limit.
  setenv("TARVEL_VC_TIME_LIMIT", "60", 1);
  EXPECT_EQ(act(RCS_REMOVE, "-"), RCS_OK) << lastOutput;
  // The variable belongs to the whole process and would limit later tests too. The check before it
  // is an EXPECT, so this line is reached even when that check fails.
  unsetenv("TARVEL_VC_TIME_LIMIT");
  EXPECT_EQ(lastOutput.find("did not finish"), std::string::npos) << lastOutput;
  EXPECT_TRUE(std::filesystem::exists(repo + "/mod/Attic/-,v"));
  EXPECT_EQ(vcReadFile(wa + "/-"), "d\n");
}

TEST_F(VcCvs, UpdateAllAndCommitAll) {
  // A file named like a prompt is listed by the update: no password is asked.
  vcShell(other, "echo p > 'password:' && cvs -Q add 'password:' && echo more >> f.c"
                 " && cvs -Q commit -m theirs");
  auto update = request(RCS_UPDATE_ALL);
  update->run();
  ASSERT_EQ(update->req->status, RCS_OK) << update->req->output;
  EXPECT_NE(std::string(update->req->output).find("U password:"), std::string::npos);
  EXPECT_EQ(host.count(RCS_HOST_ASK_PASSWORD), 0);
  EXPECT_EQ(vcReadFile(wa + "/f.c"), "one\ntwo\nmore\n");

  vcWriteFile(wa + "/h.c", "h\nmine\n");
  host.message = "all; touch z";
  auto commit = request(RCS_CHECKIN_ALL);
  commit->run();
  ASSERT_EQ(commit->req->status, RCS_OK) << commit->req->output;
  // The semicolon in the answer has to end up in the log message, and no file z may appear: the
  // text stayed one argument of cvs.
  EXPECT_EQ(log("h.c", "1.2"), host.message + "\n");
  EXPECT_FALSE(std::filesystem::exists(wa + "/z"));
}

TEST_F(VcCvs, ConflictsAreReportedAndSplit) {
  vcShell(other, "printf 'one\\ntheirs\\n' > f.c && cvs -Q commit -m theirs f.c");
  vcWriteFile(wa + "/f.c", "one\nmine\n");
  // Committing over the other user's revision fails the up-to-date check.
  EXPECT_EQ(act(RCS_CHECKIN, "f.c", nullptr, "mine"), RCS_FAILED);
  // The output is the back end's own short summary, with the file named relative to the working
  // area. Nothing has been merged at this point, so no conflict is reported to the host; only the
  // update below does that.
  EXPECT_EQ(lastOutput, "Up-to-date check failed for:\nf.c\n");
  EXPECT_EQ(host.count(RCS_HOST_CONFLICT), 0);

  auto update = request(RCS_GET_DEFAULT, "f.c");
  update->run();
  EXPECT_EQ(update->req->status, RCS_FAILED);
  EXPECT_STREQ(update->req->output, "Conflicts found in:\nf.c\n");
  ASSERT_EQ(host.count(RCS_HOST_CONFLICT), 1);
  for (const VcHostCall &c : host.calls)
    if (c.code == RCS_HOST_CONFLICT) {
      EXPECT_EQ(c.text, wa + "/f.c");
    }
  ASSERT_NE(update->req->entries, nullptr);
  EXPECT_EQ(std::string(update->req->entries->path), wa + "/f.c");

  auto lines = request(RCS_GET_CONFLICT_LINES, "f.c");
  lines->run();
  EXPECT_STREQ(lines->req->message, "2");

  std::string tmp = std::string(getenv("HOME")) + "/.tarvel/tmp/";
  struct {
    const char *ver;
    std::string left, right;
  } rows[] = {{"1.2", tmp + "f.c", tmp + "f.c[1.2]"}, {"1.1", tmp + "f.c[1.1]", tmp + "f.c[1.2]"}};
  for (auto &row : rows) {
    auto split = request(RCS_GET_CONFLICTS, "f.c");
    // The results replace fields of the request: src afterwards names the copy with the working
    // side and wrk the one with the repository side. Each row therefore needs a request of its
    // own.
    split->set(&RCSRequest::ver, row.ver).run();
    ASSERT_EQ(split->req->status, RCS_OK);
    EXPECT_EQ(std::string(split->req->src), row.left);
    EXPECT_EQ(std::string(split->req->wrk), row.right);
    EXPECT_EQ(vcReadFile(row.left), "one\nmine\n");
    EXPECT_EQ(vcReadFile(row.right), "one\ntheirs\n");
  }
}

TEST_F(VcCvs, WorkingAreaListingFromEntries) {
  std::filesystem::create_directories(wa + "/sub");
  // The time is moved an hour ahead because cvs recognises a change by comparing the file's time
  // with the one in CVS/Entries, and an edit within the same second could go unnoticed.
  vcShell(wa, "cvs -Q add sub && echo s > sub/s.c && cvs -Q add sub/s.c && cvs -Q commit -m s sub"
              " && echo local >> f.c && touch -d '+1 hour' f.c");
  auto list = request(RCS_GET_REPOSITORY_CONTENTS);
  list->req->flags = RCS_RF_FULL_STATE;
  list->run();
  std::map<std::string, RCSFileEntry> files;
  // The entries are copied as plain structs, so any text they point to still belongs to the
  // request, which has to outlive this map.
  for (RCSFileEntry *e = list->req->entries; e; e = e->next) files[e->path] = *e;
  ASSERT_EQ(files.size(), 4u);
  EXPECT_EQ(files[wa + "/f.c"].state, RCS_FE_CHANGED);
  EXPECT_STREQ(files[wa + "/f.c"].revision, "1.1.1.1");
  EXPECT_EQ(files[wa + "/h.c"].state, 0);
  EXPECT_GT(files[wa + "/h.c"].date, 0);
  EXPECT_EQ(files[wa + "/sub"].state, RCS_FE_DIRECTORY);
  EXPECT_STREQ(files[wa + "/sub/s.c"].revision, "1.1");

  auto flat = request(RCS_GET_REPOSITORY_CONTENTS);
  flat->req->flags = RCS_RF_NO_DESCEND;
  flat->run();
  int count = 0;
  for (RCSFileEntry *e = flat->req->entries; e; e = e->next) count++;
  // Without descending, f.c, h.c and the directory sub itself remain; sub/s.c, the fourth entry of
  // the full listing, is left out.
  EXPECT_EQ(count, 3);

  auto one = request(RCS_GET_STATUS, "f.c");
  one->req->flags = RCS_RF_FULL_STATE;
  one->run();
  ASSERT_NE(one->req->entries, nullptr);
  EXPECT_EQ(one->req->entries->state, RCS_FE_CHANGED);
  auto none = request(RCS_GET_STATUS);
  // The helper would have made an absolute path below wa; a bare relative name is set here
  // instead, and the request has to fail.
  none->set(&RCSRequest::src, "f.c").run();
  EXPECT_EQ(none->req->status, RCS_FAILED);

  auto headers = request(RCS_GET_LOG_HEADERS);
  headers->run();
  ASSERT_EQ(headers->req->status, RCS_OK) << headers->req->output;
  std::vector<std::string> paths;
  for (RCSFileEntry *e = headers->req->entries; e; e = e->next) paths.push_back(e->path);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (std::vector<std::string>{wa + "/f.c", wa + "/h.c", wa + "/sub/s.c"}));
}

TEST_F(VcCvs, CreateAndImportAProject) {
  std::filesystem::create_directories(dir + "/projects/proj/lib");
  std::filesystem::create_directories(dir + "/projects/-dash");
  vcWriteFile(dir + "/projects/proj/main.c", "main\n");
  vcWriteFile(dir + "/projects/proj/lib/l.c", "l\n");
  VcRequest create(cvs, RCS_CREATE_PROJECT);
  create.set(&RCSRequest::prj, dir + "/projects").set(&RCSRequest::src, "proj");
  create.set(&RCSRequest::options, "-root" + repo).set(&RCSRequest::ignore, "CVS;.cvs*;.#*");
  create.run();
  ASSERT_EQ(create.req->status, RCS_OK) << create.req->output;
  EXPECT_TRUE(std::filesystem::exists(repo + "/proj/lib/l.c,v"));
  // The ignore patterns come in one string separated by semicolons and are written one to a line.
  EXPECT_EQ(vcReadFile(dir + "/projects/proj/.cvsignore"), "CVS\n.cvs*\n.#*\n");
  EXPECT_TRUE(std::filesystem::exists(dir + "/projects/proj/CVS/Entries"));

  // The same request runs again and now finds the directory it made before. That is no failure:
  // the status stays RCS_OK, and a flag and a message tell the caller that the existing project is
  // used.
  create.run();
  EXPECT_EQ(create.req->status, RCS_OK);
  EXPECT_TRUE(create.req->flags & RCS_RF_DIR_EXISTED);
  EXPECT_EQ(std::string(create.req->output),
            "Directory " + dir + "/projects/proj already exists.\nWill use project in this directory.");

  std::filesystem::create_directories(dir + "/elsewhere");
  VcRequest import(cvs, RCS_IMPORT_PROJECT);
  import.set(&RCSRequest::prj, dir + "/elsewhere").set(&RCSRequest::src, "proj");
  import.set(&RCSRequest::options, "-root" + repo).run();
  ASSERT_EQ(import.req->status, RCS_OK) << import.req->output;
  EXPECT_EQ(vcReadFile(dir + "/elsewhere/proj/lib/l.c"), "l\n");

  // A module name that cvs would take for an option.
  vcWriteFile(dir + "/projects/-dash/d.c", "d\n");
  VcRequest dash(cvs, RCS_CREATE_PROJECT);
  dash.set(&RCSRequest::prj, dir + "/projects").set(&RCSRequest::src, "-dash").set(&RCSRequest::options, "-root" + repo);
  dash.run();
  ASSERT_EQ(dash.req->status, RCS_OK) << dash.req->output;
  EXPECT_TRUE(std::filesystem::exists(repo + "/-dash/d.c,v"));
  VcRequest importDash(cvs, RCS_IMPORT_PROJECT);
  importDash.set(&RCSRequest::prj, dir + "/elsewhere").set(&RCSRequest::src, "-dash");
  importDash.set(&RCSRequest::options, "-root" + repo).run();
  ASSERT_EQ(importDash.req->status, RCS_OK) << importDash.req->output;
  EXPECT_EQ(vcReadFile(dir + "/elsewhere/-dash/d.c"), "d\n");
}

TEST_F(VcCvs, NetworkRepositoriesAskForALogin) {
  // A server without a stored password has cvs say so (a stand-in prints
  // what cvs prints then).
  vcWriteFile(dir + "/cvs-stand-in", "#!/bin/sh\necho 'cvs update: use \"cvs login\" to log in first'\nexit 1\n");
  std::filesystem::permissions(dir + "/cvs-stand-in", std::filesystem::perms::owner_all);
  auto update = request(RCS_GET_DEFAULT, "f.c");
  // A command passed to run takes the place of the action's own template, but macros such as
  // $(SRC) are still expanded and the output is still examined for the request to log in.
  update->run((dir + "/cvs-stand-in update $(SRC)").c_str());
  EXPECT_EQ(update->req->status, RCS_FAILED);
  EXPECT_TRUE(update->req->flags & RCS_RF_LOGIN);
  EXPECT_EQ(host.count(RCS_HOST_LOGIN_REQUIRED), 1);

  // The login prompt waits on the terminal and is answered once; nothing
  // listens on port 1, so the login then fails.
  host.password = "secret";
  auto login = request(RCS_LOGIN);
  // The root is written directly behind the host and a colon, so the value 1/nowhere yields port 1
  // and the path /nowhere.
  login->set(&RCSRequest::options, "-pserver -useranna -host127.0.0.1 -root1/nowhere").run();
  EXPECT_EQ(host.count(RCS_HOST_ASK_PASSWORD), 1);
  EXPECT_NE(host.log.find("$ cvs -d :pserver:anna@127.0.0.1:1/nowhere login"), std::string::npos) << host.log;
  EXPECT_EQ(login->req->status, RCS_FAILED);
}

} // namespace
