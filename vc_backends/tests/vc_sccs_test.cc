// The SCCS back end against the real sccs (CSSC) in scratch directories.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include "base/paths.h"

#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <sys/stat.h>

namespace {

// Fixture with a directory per test, named after the test, so the tests share no files. The host
// is one object for the whole process, so SetUp resets the recorded calls, the log and the message
// answer that an earlier test may have changed. Other fields, such as the counters, keep their
// values.
struct VcSccs : ::testing::Test {
  VcTestHost &host = VcTestHost::get();
  RCSModuleDescription *sccs = host.module("sccs");
  std::string dir;

  void SetUp() override {
    host.answerMessage = true;
    host.calls.clear();
    host.log.clear();
    dir = vcScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir + "/SCCS");
    ASSERT_NE(vcShell(dir, "sccs --version"), "") << "sccs (Debian package cssc) does not start";
  }
  // Path of the history file that belongs to NAME; an empty IN means the scratch directory itself,
  // so "f.c" gives DIR/SCCS/s.f.c.
  std::string sFile(const std::string &name, const std::string &in = "") {
    return (in.empty() ? dir : in) + "/SCCS/s." + name;
  }

  // Runs one action on FILE (in dir) as the front end fills it.
  long act(int code, const std::string &file, const char *ver = nullptr, const char *message = nullptr) {
    VcRequest r(sccs, code);
    r.set(&RCSRequest::src, dir + "/" + file).set(&RCSRequest::rc, sFile(file));
    r.set(&RCSRequest::options, "-newver1");
    if (ver) r.set(&RCSRequest::ver, ver);
    if (message) r.set(&RCSRequest::message, message);
    r.run();
    // The request frees its output when this function returns, so the text is copied out for the
    // failure messages of the callers.
    lastOutput = r.req->output ? r.req->output : "";
    return r.req->status;
  }
  std::string lastOutput;

  std::string defaultVersion(const std::string &file) {
    VcRequest r(sccs, RCS_GET_DEFAULT_VERSION);
    r.set(&RCSRequest::rc, sFile(file));
    r.run();
    // The text cannot equal a version number, so a failed request shows up as such in the
    // comparison of the caller.
    return r.req->status == RCS_OK ? r.req->ver : "<failed>";
  }
  // The request's destructor hands the entries back to the module. The strings are therefore
  // copied out first, and callers may use only the plain numbers, such as state and date, of the
  // returned entry.
  RCSFileEntry status(const std::string &file, std::string &revision, std::string &locker) {
    VcRequest r(sccs, RCS_GET_STATUS);
    r.set(&RCSRequest::src, dir + "/" + file).set(&RCSRequest::rc, sFile(file));
    r.run();
    RCSFileEntry e = *r.req->entries;
    revision = e.revision ? e.revision : "";
    locker = e.locker ? e.locker : "";
    return e;
  }
};

// Permission bits alone, without the file type: a regular file with mode 0100644 gives 0644. A
// path that cannot be read gives 0, so a test for absent write bits does not also prove that the
// file exists.
mode_t modeOf(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
}

// One file goes through creation, checkout, checkin, fetching and undo. Each step starts from the
// state the previous one left, so the actions are checked with ASSERT and the test stops at the
// first that fails.
TEST_F(VcSccs, FileLifecycleWithTheRealTool) {
  vcWriteFile(dir + "/f.c", "one\n");
  ASSERT_EQ(act(RCS_CREATE, "f.c"), RCS_OK) << lastOutput;
  ASSERT_TRUE(std::filesystem::exists(sFile("f.c")));
  EXPECT_EQ(modeOf(dir + "/f.c") & 0222, 0u) << "working file stays read-only";
  EXPECT_EQ(defaultVersion("f.c"), "1.1");
  std::string rev, locker;
  EXPECT_EQ(status("f.c", rev, locker).state, 0);
  EXPECT_EQ(rev, "1.1");

  ASSERT_EQ(act(RCS_CHECKOUT, "f.c", "1.1"), RCS_OK) << lastOutput;
  EXPECT_NE(modeOf(dir + "/f.c") & 0200, 0u) << "checked out for editing";
  RCSFileEntry e = status("f.c", rev, locker);
  // Both flags are expected although the text has not been edited since the checkout: the lock
  // alone is enough here.
  EXPECT_EQ(e.state, RCS_FE_LOCKED | RCS_FE_CHANGED);
  EXPECT_EQ(locker, xjtUSER);
  EXPECT_GT(e.date, 0);

  // The message reaches the history exactly as typed.
  const std::string message = "it's \"quoted\" $HOME `id` back\\slash";
  vcWriteFile(dir + "/f.c", "one\ntwo\n");
  // The version passed is the one that was checked out, 1.1; the new delta becomes 1.2.
  ASSERT_EQ(act(RCS_CHECKIN, "f.c", "1.1", message.c_str()), RCS_OK) << lastOutput;
  EXPECT_EQ(defaultVersion("f.c"), "1.2");
  EXPECT_EQ(modeOf(dir + "/f.c") & 0222, 0u);
  EXPECT_EQ(status("f.c", rev, locker).state, 0);
  // prs is asked for the comments of delta 1.2 alone, so the stored text is compared without going
  // through the module's own reading of the history.
  EXPECT_EQ(vcShell(dir, "sccs prs -r1.2 -d:C: SCCS/s.f.c"), message + "\n\n");

  // Fetching 1.1 puts the older text over the working file without a lock; the fetch without a
  // version below must then bring back the text of 1.2.
  ASSERT_EQ(act(RCS_GET, "f.c", "1.1"), RCS_OK) << lastOutput;
  EXPECT_EQ(vcReadFile(dir + "/f.c"), "one\n");
  EXPECT_EQ(modeOf(dir + "/f.c") & 0222, 0u);
  ASSERT_EQ(act(RCS_GET_DEFAULT, "f.c"), RCS_OK) << lastOutput;
  EXPECT_EQ(vcReadFile(dir + "/f.c"), "one\ntwo\n");

  // A working file kept elsewhere is fetched there, read-only as well.
  std::filesystem::create_directories(dir + "/work");
  VcRequest elsewhere(sccs, RCS_GET);
  elsewhere.set(&RCSRequest::src, dir + "/f.c").set(&RCSRequest::rc, sFile("f.c"));
  elsewhere.set(&RCSRequest::wrk, dir + "/work/f.c").set(&RCSRequest::ver, "1.1").run();
  ASSERT_EQ(elsewhere.req->status, RCS_OK) << elsewhere.req->output;
  EXPECT_EQ(vcReadFile(dir + "/work/f.c"), "one\n");
  EXPECT_EQ(modeOf(dir + "/work/f.c") & 0222, 0u);
  // The copy beside the history file must keep the text of 1.2 although 1.1 was fetched to the
  // other path.
  EXPECT_EQ(vcReadFile(dir + "/f.c"), "one\ntwo\n");

  // Undo drops the lock and the edits.
  ASSERT_EQ(act(RCS_CHECKOUT, "f.c", "1.2"), RCS_OK) << lastOutput;
  // Without an edit after the checkout, the undo would have nothing to discard and the text check
  // below would prove little.
  vcWriteFile(dir + "/f.c", "scrap\n");
  ASSERT_EQ(act(RCS_UNDO, "f.c"), RCS_OK) << lastOutput;
  // SCCS keeps a p-file as long as a delta is checked out for editing, so its absence shows that
  // the lock is gone.
  EXPECT_FALSE(std::filesystem::exists(dir + "/SCCS/p.f.c"));
  EXPECT_EQ(vcReadFile(dir + "/f.c"), "one\ntwo\n");
  // Undo must not record the discarded text as a delta: the version stays 1.2.
  EXPECT_EQ(defaultVersion("f.c"), "1.2");

  // The same request is used twice, since set() replaces the old string. The directory that holds
  // SCCS is accepted as a project, the SCCS directory itself is not.
  VcRequest project(sccs, RCS_GET_PROJECT_OPTIONS);
  project.set(&RCSRequest::prj, dir).run();
  EXPECT_EQ(project.req->status, RCS_OK);
  project.set(&RCSRequest::prj, dir + "/SCCS").run();
  EXPECT_EQ(project.req->status, RCS_FAILED);

  // A request without the history path and one whose path names no file are told apart by their
  // status.
  VcRequest noRc(sccs, RCS_GET_DEFAULT_VERSION);
  noRc.run();
  EXPECT_EQ(noRc.req->status, RCS_MISSING_FIELD);
  noRc.set(&RCSRequest::rc, sFile("none")).run();
  EXPECT_EQ(noRc.req->status, RCS_FAILED);
}

// Creating removes the working file before get fetches it read-only: when
// get fails, the file comes back with its text.
TEST_F(VcSccs, CreateWhoseGetFailsKeepsTheWorkingFile) {
  // The path is resolved before PATH changes; afterwards the name would lead to the wrapper, which
  // would then run itself without end.
  std::string real = vcShell(dir, "command -v sccs");
  ASSERT_FALSE(real.empty());
  // Drops the newline that ends the shell output, which would otherwise become part of the quoted
  // path in the script.
  real.pop_back();
  std::filesystem::create_directories(dir + "/bin");
  // The wrapper fails only when its first argument is get and passes other commands on to the real
  // tool, so the history file is made normally and the failure comes after it.
  vcWriteFile(dir + "/bin/sccs", "#!/bin/sh\nif [ \"$1\" = get ]; then echo 'get: out of reach' >&2; exit 1; fi\n"
                                 "exec '" + real + "' \"$@\"\n");
  std::filesystem::permissions(dir + "/bin/sccs", std::filesystem::perms::owner_all);
  std::string path = getenv("PATH");
  setenv("PATH", (dir + "/bin:" + path).c_str(), 1);
  for (int code : {RCS_CREATE, RCS_CREATE_INITIAL}) {
    // The second round must not find the history file of the first; removing a file that does not
    // exist is no error here.
    std::filesystem::remove(sFile("f.c"));
    vcWriteFile(dir + "/f.c", "my text\n");
    EXPECT_EQ(act(code, "f.c"), RCS_FAILED) << lastOutput;
    EXPECT_EQ(vcReadFile(dir + "/f.c"), "my text\n") << code;
    EXPECT_NE(modeOf(dir + "/f.c") & 0200, 0u) << "still the user's to write";
    // The -A option lists dot files too, so a backup left under a hidden name would also show.
    EXPECT_EQ(vcShell(dir, "ls -A"), "SCCS\nbin\nf.c\n") << "nothing left beside it";
  }
  // The environment belongs to the process and later tests need the real tool. The loop uses only
  // EXPECT, so this line is reached even when a check in it fails.
  setenv("PATH", path.c_str(), 1);
}

// --- The revision tree, compared with what `sccs prs` reports ---

struct PrsDelta {
  // The date holds day and time as "yy/mm/dd hh:mm:ss"; each line of the comments ends in a
  // newline.
  std::string user, date, comments;
};

// Reads the deltas of a history file into a map keyed by version. The format makes prs print one
// header line for each delta, with type, version, day, time and user, followed by its comment
// lines.
std::map<std::string, PrsDelta> readPrs(const std::string &dir, const std::string &sfile) {
  std::map<std::string, PrsDelta> deltas;
  std::istringstream in(vcShell(dir, "sccs prs -e -d':DT: :I: :D: :T: :P:\n:C:' '" + sfile + "'"));
  std::string line, current;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string type, sid, date, time, user;
    // A header needs D or R, a space and five words. A comment line such as "change 2" fails at
    // its second character, and one that begins with "D " but has too few words is still taken as
    // a comment, since current changes only after the full match.
    if (line.size() > 2 && line[1] == ' ' && (line[0] == 'D' || line[0] == 'R') &&
        (words >> type >> sid >> date >> time >> user)) {
      // An R header, for a removed delta, clears current, so the comment lines after it are
      // skipped rather than added to the delta before.
      current = type == "D" ? sid : "";
      if (!current.empty()) deltas[current] = {user, date + " " + time, ""};
    } else if (!current.empty() && !line.empty()) {
      // getline took the newline off; it is put back so that "change 2" becomes "change 2\n", the
      // form the module's log text has.
      deltas[current].comments += line + "\n";
    }
  }
  return deltas;
}

// Formats a time the way prs prints its day and time, in local time with a two-digit year, so it
// can be compared as text with PrsDelta::date.
std::string localText(long t) {
  char buf[32];
  time_t tt = t;
  strftime(buf, sizeof buf, "%y/%m/%d %H:%M:%S", localtime(&tt));
  return buf;
}

TEST_F(VcSccs, RevisionTreeFromTheHistoryFileMatchesPrs) {
  // Builds 1.1 to 1.4, adds 1.5 and removes it, which SCCS allows only for the newest delta of a
  // branch, and then checks out 1.3. The lock thus sits on a delta in the middle of the line, not
  // on the newest.
  vcShell(dir, "echo 1 > f.c && sccs admin -n -i$PWD/f.c $PWD/SCCS/s.f.c && rm f.c"
               " && for i in 2 3 4; do sccs get -s -e SCCS/s.f.c && echo $i >> f.c"
               " && sccs delta -s -y\"change $i\" SCCS/s.f.c; done"
               " && sccs get -s -e SCCS/s.f.c && echo 5 >> f.c && sccs delta -s -y'gone' SCCS/s.f.c"
               " && sccs rmdel -r1.5 SCCS/s.f.c && sccs get -s -e -r1.3 SCCS/s.f.c");
  auto expected = readPrs(dir, "SCCS/s.f.c");
  ASSERT_EQ(expected.size(), 4u);
  EXPECT_EQ(defaultVersion("f.c"), "1.4") << "the removed delta 1.5 is skipped";

  VcRequest r(sccs, RCS_BUILD_REVISION_TREE);
  r.set(&RCSRequest::src, dir + "/f.c").set(&RCSRequest::rc, sFile("f.c"));
  // A result of 0 means that no child was started and the tree is ready at once.
  ASSERT_EQ(r.run(), 0);
  ASSERT_EQ(r.req->status, RCS_OK);
  ASSERT_NE(r.req->rev_tree, nullptr);
  std::vector<std::string> line;
  for (RCSRevision *rev = r.req->rev_tree; rev; rev = rev->successor) {
    line.push_back(rev->revision);
    // A version that prs did not report gets an empty record here, so an extra node in the tree
    // fails the author check.
    const PrsDelta &want = expected[rev->revision];
    EXPECT_EQ(rev->author, want.user) << rev->revision;
    EXPECT_EQ(localText(rev->date), want.date) << rev->revision;
    EXPECT_EQ(rev->log, want.comments) << rev->revision;
    EXPECT_EQ(rev->kind, std::string(rev->revision) == "1.3" ? RCS_REV_LOCKED : RCS_REV_PLAIN) << rev->revision;
    EXPECT_EQ(std::string(rev->locker ? rev->locker : ""), std::string(rev->revision) == "1.3" ? xjtUSER : "");
  }
  EXPECT_EQ(line, (std::vector<std::string>{"1.1", "1.2", "1.3", "1.4"}));

  // The table frees the trees it builds.
  const RCSAction *free = VC(rcsFindActionByType)(sccs, RCS_FREE_REVISION_TREE);
  ASSERT_NE(free, nullptr);
  // The procedure is called directly because r.run() would build the tree again. The request must
  // end with a null rev_list, or its destructor would free the tree a second time.
  EXPECT_EQ(free->proc(nullptr, r.req), 0);
  EXPECT_EQ(r.req->status, RCS_OK);
  EXPECT_EQ(r.req->rev_list, nullptr);

  VcRequest missing(sccs, RCS_BUILD_REVISION_TREE);
  missing.run();
  EXPECT_EQ(missing.req->status, RCS_MISSING_FIELD);
  missing.set(&RCSRequest::rc, sFile("none")).run();
  EXPECT_EQ(missing.req->status, RCS_FAILED);
}

TEST_F(VcSccs, RemoveTakesTheCompanionFilesAlong) {
  // The checkout leaves a p-file beside the history of a.c, and touch adds the x- and z-files. The
  // files of b.c and the notes file show that removal goes by the name of the file.
  vcShell(dir, "echo a > a.c && sccs admin -n -i$PWD/a.c $PWD/SCCS/s.a.c && rm a.c && sccs get -s -e SCCS/s.a.c"
               " && touch SCCS/x.a.c SCCS/z.a.c SCCS/s.b.c SCCS/p.b.c SCCS/notes");
  ASSERT_EQ(act(RCS_REMOVE, "a.c"), RCS_OK);
  std::set<std::string> left;
  // Directory order is unspecified, hence the comparison as a set.
  for (auto &e : std::filesystem::directory_iterator(dir + "/SCCS")) left.insert(e.path().filename());
  EXPECT_EQ(left, (std::set<std::string>{"s.b.c", "p.b.c", "notes"}));
  EXPECT_TRUE(std::filesystem::exists(dir + "/a.c")) << "the working file stays";
  EXPECT_EQ(act(RCS_REMOVE, "a.c"), RCS_OK) << "nothing left to remove";
  VcRequest noRc(sccs, RCS_REMOVE);
  noRc.run();
  EXPECT_EQ(noRc.req->status, RCS_MISSING_FIELD);
}

TEST_F(VcSccs, KeywordConversion) {
  struct {
    // The bars in the third row keep the fields apart: Locker, Log, Name and State turn into
    // nothing, so "|$Locker$$Log$$Name$$State$|" becomes "||".
    const char *in, *out;
  } rows[] = {
      {"$Id$ $Revision$", "%W% Revision: %I%"},
      {"/* $Header$ */", "/* %P% %I% %D% %T% */"},
      {"$Date$|$Locker$$Log$$Name$$State$|$RCSfile$|$Source$", "Date: %D% %T%||SCCS File: %F%|Source: %P%"},
      {"no keywords", "no keywords"},
  };
  for (auto &row : rows) {
    VcRequest r(sccs, RCS_CONVERT_HEADER);
    r.set(&RCSRequest::message, row.in).run();
    EXPECT_EQ(r.req->status, RCS_OK);
    EXPECT_STREQ(r.req->message, row.out) << row.in;
  }
  // The author is filled in as the current user's name instead of an SCCS keyword, so the expected
  // text is known only at run time and stays out of the table.
  VcRequest author(sccs, RCS_CONVERT_HEADER);
  author.set(&RCSRequest::message, "$Author$").run();
  EXPECT_EQ(author.req->message, std::string("Author: ") + xjtUSER);
}

// --- Whole trees ---

std::map<std::string, RCSFileEntry> listing(RCSRequest *req) {
  // The entries are copied with their pointers, so the map's strings belong to the request, which
  // must outlive their use. Two entries with one path would count once.
  std::map<std::string, RCSFileEntry> out;
  for (RCSFileEntry *e = req->entries; e; e = e->next) out[e->path] = *e;
  return out;
}

// Puts FILE (relative to DIR, its directory must have SCCS) under SCCS
// with a read-only working copy.
void sccsCreate(const std::string &dir, const std::string &file, const std::string &text) {
  std::filesystem::path p = std::filesystem::path(dir) / file;
  vcWriteFile(p, text);
  // The plain file goes away before get because get refuses to overwrite a writable one; get
  // without -e then leaves a read-only copy. The names are put in single quotes, so they may
  // contain spaces but no single quote.
  vcShell(p.parent_path(), "sccs admin -n -i'" + p.filename().string() + "' 'SCCS/s." + p.filename().string() +
                               "' && rm -f '" + p.filename().string() + "' && sccs get -s 'SCCS/s." +
                               p.filename().string() + "'");
}

TEST_F(VcSccs, ListingUpdateAllAndCheckinAll) {
  std::filesystem::create_directories(dir + "/sub/SCCS");
  sccsCreate(dir, "a b.c", "a\n");
  sccsCreate(dir, "keep.c", "k\n");
  sccsCreate(dir, "sub/s.c", "s\n");
  vcWriteFile(dir + "/s.notes", "a file that only looks like a history file\n");
  // Leaves keep.c locked and edited, and sub/s.c unlocked with the text of 1.1 while its history
  // already has 1.2.
  vcShell(dir, "sccs get -s -e SCCS/s.keep.c && echo mine >> keep.c"
               " && cd sub && sccs get -s -e SCCS/s.s.c && echo other >> s.c && sccs delta -s -ynew SCCS/s.s.c"
               " && sccs get -s -r1.1 SCCS/s.s.c");

  VcRequest all(sccs, RCS_GET_REPOSITORY_CONTENTS);
  all.set(&RCSRequest::prj, dir).run();
  auto files = listing(all.req);
  // The count also shows that s.notes, which lies outside SCCS, is not taken for a history file.
  EXPECT_EQ(files.size(), 3u);
  for (const char *f : {"/a b.c", "/keep.c", "/sub/s.c"}) EXPECT_TRUE(files.count(dir + f)) << f;

  VcRequest full(sccs, RCS_GET_REPOSITORY_CONTENTS);
  // Flags are numbers and are set directly, as set() takes string fields only. Not descending
  // leaves out sub/s.c, so two files remain of the three.
  full.req->flags = RCS_RF_FULL_STATE | RCS_RF_NO_DESCEND;
  full.set(&RCSRequest::prj, dir).run();
  files = listing(full.req);
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[dir + "/keep.c"].state, RCS_FE_LOCKED | RCS_FE_CHANGED);
  EXPECT_STREQ(files[dir + "/keep.c"].locker, xjtUSER);
  EXPECT_EQ(files[dir + "/a b.c"].state, 0);
  EXPECT_STREQ(files[dir + "/a b.c"].revision, "1.1");

  // Update all: the stale sub/s.c and the missing a b.c are fetched, the
  // checked-out keep.c is left alone.
  std::filesystem::remove(dir + "/a b.c");
  VcRequest update(sccs, RCS_UPDATE_ALL);
  update.set(&RCSRequest::prj, dir).set(&RCSRequest::src, ".").run();
  EXPECT_EQ(update.req->status, RCS_OK);
  EXPECT_EQ(vcReadFile(dir + "/sub/s.c"), "s\nother\n");
  EXPECT_EQ(vcReadFile(dir + "/a b.c"), "a\n");
  EXPECT_EQ(modeOf(dir + "/a b.c") & 0222, 0u);
  EXPECT_EQ(vcReadFile(dir + "/keep.c"), "k\nmine\n");
  EXPECT_NE(host.log.find("sccs diffs -k -s"), std::string::npos);

  // If a shell interpreted this message, it would create the files z and y, which are looked for
  // below; the quotes also test the passing of the text.
  host.message = "all at once; touch z `touch y` 'q'";
  VcRequest commit(sccs, RCS_CHECKIN_ALL);
  commit.set(&RCSRequest::prj, dir).set(&RCSRequest::src, "").run();
  EXPECT_EQ(commit.req->status, RCS_OK);
  EXPECT_EQ(host.count(RCS_HOST_ASK_MESSAGE), 1);
  EXPECT_EQ(vcShell(dir, "sccs prs -r1.2 -d:C: SCCS/s.keep.c"), host.message + "\n\n");
  EXPECT_FALSE(std::filesystem::exists(dir + "/SCCS/p.keep.c"));
  EXPECT_EQ(vcReadFile(dir + "/keep.c"), "k\nmine\n");
  EXPECT_EQ(modeOf(dir + "/keep.c") & 0222, 0u);
  for (const char *stray : {"z", "y", "sub/z"}) EXPECT_FALSE(std::filesystem::exists(dir + "/" + stray)) << stray;

  // A refused message skips the file and cancels.
  vcShell(dir, "sccs get -s -e SCCS/s.keep.c && echo again >> keep.c");
  // The host callback now returns 1 to the question for a message; SetUp turns the answer on again
  // for the next test.
  host.answerMessage = false;
  VcRequest refused(sccs, RCS_CHECKIN_ALL);
  refused.set(&RCSRequest::prj, dir).run();
  EXPECT_TRUE(refused.req->flags & RCS_RF_CANCELLED);
  // The p-file is still there, so no delta was made and the user's lock survives.
  EXPECT_TRUE(std::filesystem::exists(dir + "/SCCS/p.keep.c"));
}

TEST_F(VcSccs, ImportFetchesReadOnlyFilesIntoANewProject) {
  std::string src = dir + "/orig";
  std::filesystem::create_directories(src + "/SCCS");
  std::filesystem::create_directories(src + "/lib/SCCS");
  sccsCreate(src, "m.c", "m\n");
  sccsCreate(src, "n.c", "n\n");
  sccsCreate(src, "lib/l.c", "l\n");
  // With no umask the modes seen below are those the import itself asks for: a directory created
  // with 0777 would show as such and not as 0755.
  mode_t old = umask(0);
  VcRequest imp(sccs, RCS_IMPORT_PROJECT);
  // The project path and the -rdir path end in a slash here and have none in the second request,
  // so both spellings are used.
  imp.set(&RCSRequest::prj, dir + "/").set(&RCSRequest::src, "proj");
  imp.set(&RCSRequest::options, "-rdir" + src + "/ -dupdir");
  int doneBefore = host.done;
  EXPECT_EQ(imp.run(), 0);
  umask(old);
  EXPECT_EQ(imp.req->status, RCS_OK);
  // The counter runs on through the whole process, so the increase is compared and not the value.
  EXPECT_EQ(host.done, doneBefore + 1);
  std::string proj = dir + "/proj";
  for (auto [file, text] : {std::pair{"/m.c", "m\n"}, {"/n.c", "n\n"}, {"/lib/l.c", "l\n"}}) {
    EXPECT_EQ(vcReadFile(proj + file), text) << file;
    EXPECT_EQ(modeOf(proj + file) & 0222, 0u) << file;
  }
  for (const char *d : {"", "/lib"}) EXPECT_EQ(modeOf(proj + d), 0755u) << d;

  // The first import made the directory, so the second must fail and report the reason instead of
  // writing into it.
  VcRequest again(sccs, RCS_IMPORT_PROJECT);
  again.set(&RCSRequest::prj, dir).set(&RCSRequest::src, "proj").set(&RCSRequest::options, "-rdir" + src);
  again.run();
  EXPECT_EQ(again.req->status, RCS_FAILED);
  EXPECT_EQ(std::string(again.req->output), "Cannot create directory " + proj + ": File exists");
}

} // namespace
