// The GNU RCS back end against the real RCS tools in scratch directories.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include "base/paths.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

// These options go into each request that act and runAction build, so a first check-in yields
// revision 1.1, the number the tests then pass on as their starting point.
const char *OPTIONS = "-newver1.1 -newmsg\"Initial Revision\" -zLT";

// Fixture that gives each test its own scratch directory and turns an action code plus a file name
// into a filled request. act demands success and leaves the resulting revision in lastVer; status
// and defaultVersion read back what the archive now says. Tests that expect a refusal use
// runAction instead.
struct VcRcs : ::testing::Test {
  VcTestHost &host = VcTestHost::get();
  RCSModuleDescription *rcs = host.module("rcs");
  std::string dir;

  // The host is obtained by reference from VcTestHost::get(), so the answers, recorded calls and
  // log are reset here; otherwise one test could match the text or count the calls of another.
  void SetUp() override {
    host.answerMessage = host.answerPassword = true;
    host.calls.clear();
    host.log.clear();
    dir = vcScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    // rcFor places every archive in this directory, and rcsFiles iterates over it even when no
    // archive has been made.
    std::filesystem::create_directories(dir + "/RCS");
  }
  std::string rcFor(const std::string &name) { return dir + "/RCS/" + name + ",v"; }

  // Runs one action on FILE (in dir) and expects status 0.
  void act(int code, const std::string &file, const char *ver = nullptr, const char *message = nullptr,
           const char *wrk = nullptr) {
    VcRequest r(rcs, code);
    r.set(&RCSRequest::src, dir + "/" + file).set(&RCSRequest::rc, rcFor(file));
    r.set(&RCSRequest::wrk, wrk ? std::string(wrk) : dir + "/" + file).set(&RCSRequest::options, OPTIONS);
    // Null arguments leave their fields unset rather than empty, so a test can run an action such
    // as RCS_GET_DEFAULT without naming a revision.
    if (ver) r.set(&RCSRequest::ver, ver);
    if (message) r.set(&RCSRequest::message, message);
    r.run();
    EXPECT_EQ(r.req->status, RCS_OK) << RCSActionNameOf(code) << ": " << (r.req->output ? r.req->output : "");
    // The revision is copied because r ends with this function. A check-in moves the field
    // forward: passing "1.1" leaves "1.2" here, while a null field becomes "".
    lastVer = r.req->ver ? r.req->ver : "";
  }
  std::string RCSActionNameOf(int code) { return VC(RCSActionName)(code); }
  std::string lastVer;

  RCSFileEntry status(const std::string &file, std::string &revision, std::string &locker) {
    VcRequest r(rcs, RCS_GET_STATUS);
    r.set(&RCSRequest::src, dir + "/" + file).set(&RCSRequest::rc, rcFor(file));
    r.run();
    // Only the entry itself is copied, not the strings it points to. Revision and locker therefore
    // go out through the reference parameters, and callers use just the plain values, state and
    // date, of the returned entry.
    RCSFileEntry e = *r.req->entries;
    revision = e.revision ? e.revision : "";
    locker = e.locker ? e.locker : "";
    return e;
  }
  std::string defaultVersion(const std::string &file) {
    VcRequest r(rcs, RCS_GET_DEFAULT_VERSION);
    r.set(&RCSRequest::rc, rcFor(file));
    r.run();
    // The marker can never equal a revision number, so a failed query shows up as a readable
    // mismatch in the caller's comparison.
    return r.req->status == RCS_OK ? r.req->ver : "<failed>";
  }
};

TEST_F(VcRcs, FileLifecycleWithTheRealTools) {
  vcWriteFile(dir + "/f.c", "one\n");
  act(RCS_CREATE, "f.c");
  ASSERT_TRUE(std::filesystem::exists(rcFor("f.c")));
  EXPECT_EQ(defaultVersion("f.c"), "1.1");
  std::string rev, locker;
  EXPECT_EQ(status("f.c", rev, locker).state, 0);
  EXPECT_EQ(rev, "1.1");

  act(RCS_CHECKOUT, "f.c", "1.1");
  RCSFileEntry e = status("f.c", rev, locker);
  // The file counts as changed as soon as it is checked out, although its text still equals
  // revision 1.1.
  EXPECT_EQ(e.state, RCS_FE_LOCKED | RCS_FE_CHANGED);
  EXPECT_EQ(locker, xjtUSER);
  EXPECT_GT(e.date, 0);

  // The log message is stored exactly as typed.
  const std::string message = "it's \"quoted\" $HOME `id` back\\slash";
  vcWriteFile(dir + "/f.c", "one\ntwo\n");
  act(RCS_CHECKIN, "f.c", "1.1", message.c_str());
  EXPECT_EQ(lastVer, "1.2");
  EXPECT_EQ(status("f.c", rev, locker).state, 0);
  // On the date line sed steps to the next line and prints it, which is the first line of the log.
  // This works while the revision has no branches, since rlog puts a "branches:" line in between.
  EXPECT_EQ(vcShell(dir, "rlog -r1.2 RCS/f.c,v | sed -n '/^date:/{n;p;}'"), message + "\n");
  bool progressShown = false;
  // The notice may stand anywhere among the recorded calls, so the loop gathers matches with |=
  // instead of testing a fixed position.
  for (const VcHostCall &c : host.calls) progressShown |= c.code == RCS_HOST_STATUS && c.text == "Checking In " + dir + "/f.c";
  EXPECT_TRUE(progressShown);

  // Retrieving an older revision elsewhere, then the default one.
  std::filesystem::create_directories(dir + "/work");
  // The work path differs from the source path here, so the old text lands in work/ and the file
  // beside RCS keeps its two lines.
  act(RCS_GET, "f.c", "1.1", nullptr, (dir + "/work/f.c").c_str());
  EXPECT_EQ(vcReadFile(dir + "/work/f.c"), "one\n");
  act(RCS_GET_DEFAULT, "f.c");
  EXPECT_EQ(vcReadFile(dir + "/f.c"), "one\ntwo\n");

  act(RCS_LOCK, "f.c", "1.2");
  // Masking compares the lock bit alone, leaving open whether other state bits are set after a
  // bare lock.
  EXPECT_EQ(status("f.c", rev, locker).state & RCS_FE_LOCKED, RCS_FE_LOCKED);
  act(RCS_UNLOCK, "f.c", "1.2");
  EXPECT_EQ(status("f.c", rev, locker).state, 0);
  act(RCS_CHECKOUT, "f.c", "1.2");
  // Undo must also give back the lock that the checkout just took, hence the state of 0 that
  // follows.
  act(RCS_UNDO, "f.c", "1.2");
  EXPECT_EQ(status("f.c", rev, locker).state, 0);

  act(RCS_CHANGE_LOG, "f.c", "1.1", "new log");
  EXPECT_EQ(vcShell(dir, "rlog -r1.1 RCS/f.c,v | sed -n '/^date:/{n;p;}'"), "new log\n");

  VcRequest project(rcs, RCS_GET_PROJECT_OPTIONS);
  // dir contains an RCS directory and is accepted; dir/RCS contains none and is refused. The same
  // request object is run twice, the second run replacing the status.
  project.set(&RCSRequest::prj, dir).run();
  EXPECT_EQ(project.req->status, RCS_OK);
  project.set(&RCSRequest::prj, dir + "/RCS").run();
  EXPECT_EQ(project.req->status, RCS_FAILED);
}

// The name and the log message both carry a space and a semicolon. If either reached a shell
// unquoted, it would be split and "touch" would create a file, which the checks at the end look
// for.
TEST_F(VcRcs, HostileFileNameIsCheckedInAndOutCreatingNothing) {
  const std::string name = "a b;touch x";
  vcWriteFile(dir + "/" + name, "text\n");
  act(RCS_CREATE, name);
  act(RCS_CHECKOUT, name, "1.1");
  vcWriteFile(dir + "/" + name, "text\nmore\n");
  act(RCS_CHECKIN, name, "1.1", "second; touch y");
  EXPECT_EQ(lastVer, "1.2");
  act(RCS_SWITCH_REVISION, name, "2.1", "switched");
  // The test's own shell command needs the single quotes for the same reason. Switching must move
  // both the head and the default branch to 2.1.
  EXPECT_EQ(vcShell(dir, "rlog -h 'RCS/" + name + ",v' | grep -e '^head' -e '^branch'"), "head: 2.1\nbranch: 2.1\n");
  // Setting the default version also refreshes the working file: it returns to the text of 1.1,
  // without the "more" line added for 1.2.
  act(RCS_SET_DEFAULT_VERSION, name, "1.1");
  EXPECT_EQ(vcReadFile(dir + "/" + name), "text\n");
  // These are the names that different ways of splitting would leave behind, in the scratch
  // directory or in RCS; the check after the loop covers the current directory of the test
  // process.
  for (const char *stray : {"x", "y", "b;touch x", "RCS/x"})
    EXPECT_FALSE(std::filesystem::exists(dir + "/" + stray)) << stray;
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "x"));
}

// Holds copies of the request's results, because the request ends when runAction returns.
struct Outcome {
  long status;
  std::string output, ver;
};

// Runs one action on FILE in DIR like VcRcs::act, whatever its status.
Outcome runAction(RCSModuleDescription *rcs, const std::string &dir, int code, const std::string &file,
                  const char *ver, const std::string *message) {
  // No expectation is made here, so callers can examine a failed status along with its message and
  // revision.
  VcRequest r(rcs, code);
  r.set(&RCSRequest::src, dir + "/" + file).set(&RCSRequest::rc, dir + "/RCS/" + file + ",v");
  r.set(&RCSRequest::wrk, dir + "/" + file).set(&RCSRequest::options, OPTIONS);
  if (ver) r.set(&RCSRequest::ver, ver);
  if (message) r.set(&RCSRequest::message, *message);
  r.run();
  return {r.req->status, r.req->output ? r.req->output : "", r.req->ver ? r.req->ver : ""};
}

std::set<std::string> rcsFiles(const std::string &dir) {
  // A set makes the comparison independent of the order in which the directory is read.
  std::set<std::string> names;
  for (auto &e : std::filesystem::directory_iterator(dir + "/RCS")) names.insert(e.path().filename());
  return names;
}

TEST_F(VcRcs, ControlCharactersInNamesReachTheToolsUnchanged) {
  // The last name is the first one without its control byte. If that byte were dropped on the way
  // to the tools, both files would share the archive "ctlmark,v".
  const std::string names[] = {"ctl\x01mark", "two\x02x", "tab\tname", "cr\rname", "vt\vname", "nl\nname",
                               "esc\x1b[1m", "ctlmark"};
  std::set<std::string> expected;
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    vcWriteFile(dir + "/" + name, "text of " + name + "\n");
    act(RCS_CREATE, name);
    act(RCS_CHECKOUT, name, "1.1");
    vcWriteFile(dir + "/" + name, "changed " + name + "\n");
    act(RCS_CHECKIN, name, "1.1", ("log of " + name).c_str());
    EXPECT_EQ(lastVer, "1.2");
    expected.insert(name + ",v");
    // Comparing the whole directory after each file catches an archive created under an altered
    // name as well as one that is missing.
    EXPECT_EQ(rcsFiles(dir), expected);
    EXPECT_EQ(vcReadFile(dir + "/" + name), "changed " + name + "\n");
    EXPECT_EQ(defaultVersion(name), "1.2");
  }
}

TEST_F(VcRcs, LogMessagesOfAnyLengthOrARefusalBeforeAnyChange) {
  vcWriteFile(dir + "/f.c", "1\n");
  act(RCS_CREATE, "f.c");
  std::string ver = "1.1";
  // Both sizes stay below the limit of 131071 bytes quoted further down, so both messages must be
  // stored whole.
  for (size_t size : {5000u, 100000u}) {
    SCOPED_TRACE(size);
    std::string message(size, 'm');
    // A newline in the middle, at index 2500 for the first size, makes the log span two lines, so
    // the extraction below has to take a range.
    message[size / 2] = '\n';
    act(RCS_CHECKOUT, "f.c", ver.c_str());
    vcWriteFile(dir + "/f.c", std::to_string(size) + "\n");
    act(RCS_CHECKIN, "f.c", ver.c_str(), message.c_str());
    // Each round checks out what the previous one checked in: 1.1 leads to 1.2, then 1.2 to 1.3.
    ver = lastVer;
    // The first sed keeps the lines from the date to the closing row of equal signs, and the
    // second drops those two border lines, leaving just the message.
    std::string logged = vcShell(dir, "rlog -r" + ver + " RCS/f.c,v | sed -n '/^date:/,/^=====/p' | sed '1d;$d'");
    EXPECT_EQ(message + "\n", logged);
  }
  EXPECT_EQ(ver, "1.3");

  // Too long for one argument: refused with a message; the file stays
  // locked and unchanged, the request's revision where it was.
  act(RCS_CHECKOUT, "f.c", ver.c_str());
  vcWriteFile(dir + "/f.c", "more\n");
  // The 200000 bytes share one argument with two more, which gives the 200002 in the expected
  // text.
  std::string huge(200000, 'h');
  Outcome o = runAction(rcs, dir, RCS_CHECKIN, "f.c", ver.c_str(), &huge);
  EXPECT_EQ(o.status, RCS_FAILED);
  EXPECT_EQ(o.output, "Command too long to run: 200002 bytes in one argument (at most 131071)");
  EXPECT_EQ(o.ver, "1.3");
  EXPECT_EQ(defaultVersion("f.c"), "1.3");
  std::string rev, locker;
  EXPECT_EQ(status("f.c", rev, locker).state & RCS_FE_LOCKED, RCS_FE_LOCKED);

  // A check-in the tool refuses (no lock held) keeps the revision too.
  act(RCS_UNDO, "f.c", "1.3");
  std::string m = "m";
  o = runAction(rcs, dir, RCS_CHECKIN, "f.c", "1.3", &m);
  EXPECT_EQ(o.status, RCS_FAILED);
  EXPECT_EQ(o.ver, "1.3");
  EXPECT_EQ(defaultVersion("f.c"), "1.3");
}

TEST_F(VcRcs, NamesEndingInCommaVAreRefused) {
  const std::string name = "f,v";
  vcWriteFile(dir + "/" + name, "text\n");
  std::string m = "m";
  for (int code : {RCS_CREATE, RCS_CREATE_INITIAL, RCS_CHECKOUT, RCS_CHECKIN, RCS_GET_DEFAULT}) {
    SCOPED_TRACE(RCSActionNameOf(code));
    // All codes get the same revision and message, whether or not they use them, so the name is
    // the one thing that can cause the refusal.
    Outcome o = runAction(rcs, dir, code, name, "1.1", &m);
    EXPECT_EQ(o.status, RCS_FAILED);
    EXPECT_EQ(o.output, "RCS cannot keep a file whose name ends in \",v\": " + dir + "/" + name);
  }
  // No archive may appear even for the two create actions, and the working file must keep its
  // text.
  EXPECT_TRUE(rcsFiles(dir).empty());
  EXPECT_EQ(vcReadFile(dir + "/" + name), "text\n");
}

TEST_F(VcRcs, CheckinPastAnExistingRevisionStartsABranch) {
  vcWriteFile(dir + "/f.c", "1\n");
  act(RCS_CREATE, "f.c");
  for (int i = 2; i <= 5; i++) {
    // The version is asked for anew in each round, so the four rounds add 1.2 to 1.5 on the trunk.
    std::string ver = defaultVersion("f.c");
    act(RCS_CHECKOUT, "f.c", ver.c_str());
    vcWriteFile(dir + "/f.c", std::to_string(i) + "\n");
    act(RCS_CHECKIN, "f.c", ver.c_str(), "m");
  }
  ASSERT_EQ(defaultVersion("f.c"), "1.5");
  // Someone checked 1.5 in past our 1.4: we get 1.4.1.1, then 1.4.2.1.
  for (const char *expected : {"1.4.1.1", "1.4.2.1"}) {
    // co runs directly to lock 1.4 and fetch its text, and the added line makes the file differ
    // from it. As 1.5 already follows 1.4, each check-in has to open a new branch: first 1.4.1,
    // then 1.4.2.
    vcShell(dir, "co -q -l1.4 f.c && echo change" + std::string(expected) + " >> f.c");
    act(RCS_CHECKIN, "f.c", "1.4", "branch");
    EXPECT_EQ(lastVer, expected);
  }
}

TEST_F(VcRcs, DefaultVersionFollowsTheBranchLine) {
  // Builds a trunk of 1.1 and 1.2 and one branch revision, 1.1.1.1.
  vcShell(dir, "echo 1 > f.c && ci -q -t- -u -m1 f.c && co -q -l f.c && echo 2 >> f.c && ci -q -u -m2 f.c"
               " && co -q -l1.1 f.c && echo b >> f.c && ci -q -u1.1.1.1 -mb f.c");
  // The rows run in order on the same archive, each replacing the default branch. With none set
  // the head 1.2 is expected, and a full revision number is returned as it is. The branch number
  // 1.1.1 names no single revision, and the expected answer is the head, not the branch's 1.1.1.1.
  struct {
    const char *setup;
    const char *expected;
  } rows[] = {{"true", "1.2"}, {"rcs -q -b1.1 RCS/f.c,v", "1.1"}, {"rcs -q -b1.1.1 RCS/f.c,v", "1.2"},
              {"rcs -q -b1.1.1.1 RCS/f.c,v", "1.1.1.1"}};
  for (auto &row : rows) {
    vcShell(dir, row.setup);
    EXPECT_EQ(defaultVersion("f.c"), row.expected) << row.setup;
  }
  // An unset archive path and a path to an archive that does not exist must give different
  // statuses.
  VcRequest missing(rcs, RCS_GET_DEFAULT_VERSION);
  missing.run();
  EXPECT_EQ(missing.req->status, RCS_MISSING_FIELD);
  missing.set(&RCSRequest::rc, dir + "/RCS/none,v").run();
  EXPECT_EQ(missing.req->status, RCS_FAILED);
}

// --- The revision tree, compared with what rlog reports ---

struct RlogRevision {
  // The date is kept as text, in the form that utcText produces.
  std::string author, locker, log, date;
  std::vector<std::string> branches;
};

// Reads the rlog report line by line with two pieces of state: current is the revision being
// described, and inLog says whether its date line has passed. Header lines are skipped because
// current is still empty and inLog false. A log line that itself looks like a separator or starts
// with "revision " would be misread, so test logs must avoid those.
std::map<std::string, RlogRevision> readRlog(const std::string &dir, const std::string &file) {
  std::map<std::string, RlogRevision> revs;
  std::istringstream in(vcShell(dir, "TZ=UTC rlog -zUTC '" + file + "'"));
  std::string line, current;
  bool inLog = false;
  while (std::getline(in, line)) {
    if (line.rfind("revision ", 0) == 0) {
      // The number starts after the 9 characters of "revision " and ends at a tab or space. If
      // neither follows, the length becomes huge and substr simply takes the rest of the line.
      current = line.substr(9, line.find_first_of("\t ", 9) - 9);
      size_t by = line.find("locked by: ");
      if (by != std::string::npos) revs[current].locker = line.substr(by + 11, line.find(';', by) - by - 11);
      inLog = false;
    } else if (!current.empty() && line.rfind("date: ", 0) == 0) {
      // The 19 characters cover date and time to the second and drop the zone suffix.
      revs[current].date = line.substr(6, 19);
      size_t a = line.find("author: ");
      revs[current].author = line.substr(a + 8, line.find(';', a) - a - 8);
      inLog = true;
    } else if (inLog && line.rfind("branches:", 0) == 0) {
      // For "branches:  1.2.1;  1.2.2;" the words are "1.2.1;" and "1.2.2;", and each loses its
      // final semicolon.
      std::istringstream b(line.substr(9));
      std::string word;
      while (b >> word) revs[current].branches.push_back(word.substr(0, word.size() - 1));
    } else if (line == "----------------------------" || line.rfind("=======", 0) == 0) {
      inLog = false;
      current.clear();
    } else if (inLog) {
      // Each line gets its newline back, so a log here ends in one, as the logs in the revision
      // tree do.
      revs[current].log += line + "\n";
    }
  }
  return revs;
}

std::string utcText(long t) {
  char buf[32];
  time_t tt = t;
  // gmtime keeps the text independent of the local time zone; a value of 0 gives "1970-01-01
  // 00:00:00".
  strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", gmtime(&tt));
  return buf;
}

TEST_F(VcRcs, RevisionTreeFromTheFileMatchesRlog) {
  std::string longLog(300, 'L');
  // Creates trunk revisions 1.1 to 1.4, two revisions on branch 1.2.1, one on 1.2.2, and one on
  // 1.2.1.1.1, a branch that starts from a branch. That makes the eight asserted below; 1.4 is
  // then locked.
  vcShell(dir,
          "echo 1 > f.c && ci -q -t- -u -m'first @ at' f.c"
          " && for i in 2 3 4; do co -q -l f.c && echo $i >> f.c && ci -q -u -m\"main $i\" f.c; done"
          " && co -q -l1.2 f.c && echo b1 >> f.c && ci -q -u1.2.1.1 -m'branch one' f.c"
          " && co -q -l1.2.1.1 f.c && echo b2 >> f.c && ci -q -u1.2.1.2 -m'" + longLog + "' f.c"
          " && co -q -l1.2 f.c && echo c1 >> f.c && ci -q -u1.2.2.1 -m'branch two' f.c"
          " && co -q -l1.2.1.1 f.c && echo n1 >> f.c && ci -q -u1.2.1.1.1.1 -m'nested' f.c"
          " && rcs -q -l1.4 f.c");
  auto expected = readRlog(dir, "RCS/f.c,v");
  ASSERT_EQ(expected.size(), 8u);

  VcRequest r(rcs, RCS_BUILD_REVISION_TREE);
  r.set(&RCSRequest::src, dir + "/f.c").set(&RCSRequest::rc, rcFor("f.c"));
  ASSERT_EQ(r.run(), 0);
  ASSERT_EQ(r.req->status, RCS_OK);
  ASSERT_NE(r.req->rev_tree, nullptr);
  EXPECT_STREQ(r.req->rev_tree->revision, "1.1");

  // Every revision of rlog is reached from the root with its data, and its
  // branch records are those rlog lists.
  std::map<std::string, RCSRevision *> seen;
  // Follows successor links along one line of development and calls itself for each branch. Branch
  // records hang off first_child and are chained by successor: 1.2 has the records 1.2.1 and
  // 1.2.2, and the first child of 1.2.1 is 1.2.1.1. A failed ASSERT leaves just the current call,
  // so the count of seen revisions is checked afterwards.
  std::function<void(RCSRevision *)> walk = [&](RCSRevision *rev) {
    for (; rev; rev = rev->successor) {
      ASSERT_NE(rev->kind, RCS_REV_BRANCH);
      seen[rev->revision] = rev;
      std::vector<std::string> branches;
      for (RCSRevision *b = rev->first_child; b; b = b->successor) {
        EXPECT_EQ(b->kind, RCS_REV_BRANCH);
        branches.push_back(b->revision);
        ASSERT_NE(b->first_child, nullptr);
        EXPECT_EQ(std::string(b->first_child->revision), std::string(b->revision) + ".1");
        walk(b->first_child);
      }
      // Both lists are sorted because only their contents matter, not the order in which branches
      // are linked.
      std::sort(branches.begin(), branches.end());
      auto want = expected[rev->revision].branches;
      std::sort(want.begin(), want.end());
      EXPECT_EQ(branches, want) << rev->revision;
    }
  };
  walk(r.req->rev_tree);
  ASSERT_EQ(seen.size(), expected.size());
  for (auto &[number, want] : expected) {
    // Looking up a number the walk did not reach yields a null pointer, which the next check
    // catches.
    RCSRevision *got = seen[number];
    ASSERT_NE(got, nullptr) << number;
    EXPECT_EQ(got->author, want.author) << number;
    EXPECT_EQ(utcText(got->date), want.date) << number;
    EXPECT_EQ(got->log, want.log.substr(0, 256)) << number; // longer logs are cut
    EXPECT_EQ(got->kind, want.locker.empty() ? RCS_REV_PLAIN : RCS_REV_LOCKED) << number;
    EXPECT_EQ(got->locker ? got->locker : "", want.locker) << number;
    EXPECT_EQ(got->work, nullptr);
  }
  // RCS files delimit strings with @ and double any @ inside, so this shows that the doubling is
  // undone when the file is read.
  EXPECT_EQ(std::string(seen["1.1"]->log), "first @ at\n");
  // The successor of a revision with branches must be the next one on its own line, not a branch.
  EXPECT_EQ(std::string(seen["1.2"]->successor->revision), "1.3");
  EXPECT_EQ(std::string(seen["1.2.1.1"]->successor->revision), "1.2.1.2");

  VcRequest missing(rcs, RCS_BUILD_REVISION_TREE);
  missing.run();
  EXPECT_EQ(missing.req->status, RCS_MISSING_FIELD);
  missing.set(&RCSRequest::rc, dir + "/RCS/none,v").run();
  EXPECT_EQ(missing.req->status, RCS_FAILED);
}

// --- Whole trees: listing, update all, check-in all, import ---

std::map<std::string, RCSFileEntry> listing(RCSRequest *req) {
  std::map<std::string, RCSFileEntry> out;
  // Entries are keyed by path, so a path listed twice would count once. The copies still point to
  // the request's strings, so the request must outlive the map.
  for (RCSFileEntry *e = req->entries; e; e = e->next) out[e->path] = *e;
  return out;
}

TEST_F(VcRcs, RepositoryContentsListTheWorkingFiles) {
  // Covers three places for an archive: RCS in the top directory, RCS in a subdirectory, and right
  // beside the working file. The link deep/er/loop leads back to deep; following it would add
  // paths such as /deep/er/loop/er/c.c to the three expected.
  vcShell(dir, "mkdir -p sub/RCS deep/er && echo a > a.c && ci -q -t- -u -ma a.c"
               " && echo b > sub/b.c && ci -q -t- -u -mb sub/b.c"
               " && echo c > deep/er/c.c && ci -q -t- -u -mc deep/er/c.c deep/er/c.c,v"
               " && ln -s .. deep/er/loop && co -q -l a.c");
  VcRequest all(rcs, RCS_GET_REPOSITORY_CONTENTS);
  all.set(&RCSRequest::prj, dir).run();
  auto files = listing(all.req);
  EXPECT_EQ(files.size(), 3u);
  for (const char *f : {"/a.c", "/sub/b.c", "/deep/er/c.c"}) EXPECT_TRUE(files.count(dir + f)) << f;

  VcRequest full(rcs, RCS_GET_REPOSITORY_CONTENTS);
  // Without descending, only a.c remains, and with the full state its lock and revision are filled
  // in.
  full.req->flags = RCS_RF_FULL_STATE | RCS_RF_NO_DESCEND;
  full.set(&RCSRequest::prj, dir).run();
  files = listing(full.req);
  // This has to stop the test, because the lookup below would otherwise insert an empty entry for
  // a missing path.
  ASSERT_EQ(files.size(), 1u);
  RCSFileEntry a = files[dir + "/a.c"];
  EXPECT_EQ(a.state, RCS_FE_LOCKED | RCS_FE_CHANGED);
  EXPECT_STREQ(a.revision, "1.1");
}

TEST_F(VcRcs, UpdateAllAndCheckinAll) {
  // Prepares one file for each case: "a b.c" is edited without a lock, keep.c is edited under a
  // lock, and old.c is unlocked at 1.2 but holds the text of 1.1, saved as old.1 before the second
  // check-in.
  vcShell(dir, "echo a > 'a b.c' && ci -q -t- -u -ma 'a b.c' && echo k > keep.c && ci -q -t- -u -mk keep.c"
               " && chmod u+w 'a b.c' && echo stray >> 'a b.c' && co -q -l keep.c && echo mine >> keep.c"
               " && echo s1 > old.c && ci -q -t- -l -ms1 old.c && cp old.c old.1 && echo s2 >> old.c"
               " && ci -q -u -ms2 old.c && chmod u+w old.c && mv old.1 old.c");
  // Update all: the unlocked file that holds an old revision is fetched
  // again; the unlocked one that equals no revision (changed without a
  // lock) and the locked one are left alone.
  VcRequest update(rcs, RCS_UPDATE_ALL);
  update.set(&RCSRequest::prj, dir).set(&RCSRequest::src, ".").run();
  EXPECT_EQ(update.req->status, RCS_OK);
  EXPECT_EQ(vcReadFile(dir + "/old.c"), "s1\ns2\n");
  EXPECT_EQ(vcReadFile(dir + "/a b.c"), "a\nstray\n");
  EXPECT_NE(host.log.find("/a b.c differs from every revision: kept as it is."), std::string::npos) << host.log;
  EXPECT_EQ(vcReadFile(dir + "/keep.c"), "k\nmine\n");
  EXPECT_NE(host.log.find("rcsdiff -q"), std::string::npos);

  // The host supplies this text when asked for a message, so it must be set before the run. One
  // question serves the whole run, and the "touch z" must end up in the log, not be executed.
  host.message = "all at once; touch z";
  VcRequest commit(rcs, RCS_CHECKIN_ALL);
  commit.set(&RCSRequest::prj, dir).set(&RCSRequest::src, "").run();
  EXPECT_EQ(commit.req->status, RCS_OK);
  EXPECT_EQ(host.count(RCS_HOST_ASK_MESSAGE), 1);
  EXPECT_EQ(vcShell(dir, "rlog -h RCS/keep.c,v | grep -e '^head' -e '^branch' -e '^locks'"),
            "head: 1.2\nbranch: 1.2\nlocks: strict\n");
  EXPECT_EQ(vcShell(dir, "rlog -r1.2 RCS/keep.c,v | sed -n '/^date:/{n;p;}'"), host.message + "\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/z"));
}

TEST_F(VcRcs, ImportLinksTheRepositoriesIntoANewProject) {
  std::string src = dir + "/orig";
  vcShell(dir, "mkdir -p orig/RCS orig/lib/RCS orig/empty && cd orig && echo m > m.c && ci -q -t- -u -mm m.c"
               " && echo l > lib/l.c && ci -q -t- -u -ml lib/l.c");
  // With the mask cleared, the modes checked below come from the import itself: a directory
  // created with 0777 would keep it and fail the test for 0755. The old mask is restored right
  // after the run.
  mode_t old = umask(0);
  VcRequest imp(rcs, RCS_IMPORT_PROJECT);
  // Here src is the name of the project to create below prj, while the tree to import from is
  // given by -rdir in the options.
  imp.set(&RCSRequest::prj, dir + "/new").set(&RCSRequest::src, "proj");
  imp.set(&RCSRequest::options, "-rdir" + src + "/ -dupdir");
  // SetUp does not reset this counter, so the test compares it with its value before the run.
  int doneBefore = host.done;
  EXPECT_EQ(imp.run(), 0);
  umask(old);
  EXPECT_EQ(imp.req->status, RCS_OK);
  EXPECT_EQ(host.done, doneBefore + 1);
  std::string proj = dir + "/new/proj";
  EXPECT_EQ(vcReadFile(proj + "/m.c"), "m\n");
  EXPECT_EQ(vcReadFile(proj + "/lib/l.c"), "l\n");
  // The archives stay in the original tree; the new project reaches them through a link.
  EXPECT_TRUE(std::filesystem::is_symlink(proj + "/lib/RCS"));
  // The empty string stands for the project directory itself; "empty" shows that a directory
  // without archives is created as well.
  for (const char *d : {"", "/lib", "/empty"}) {
    struct stat st;
    ASSERT_EQ(stat((proj + d).c_str(), &st), 0) << d;
    EXPECT_EQ(st.st_mode & 0777, 0755u) << d;
  }

  VcRequest noSource(rcs, RCS_IMPORT_PROJECT);
  // The options name no -rdir, so there is nothing to import from and the request must fail.
  noSource.set(&RCSRequest::prj, dir + "/new").set(&RCSRequest::src, "p2").set(&RCSRequest::options, "-dupdir");
  noSource.run();
  EXPECT_EQ(noSource.req->status, RCS_FAILED);
}

} // namespace
