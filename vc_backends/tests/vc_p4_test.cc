// The Perforce back end through the plug-in, against our p4 stand-in (first on
// PATH) and the installation's form editor tarvel_p4wrapper.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include "base/paths.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace {

// The default option string of act, newestLog and status. It has to name the same client and depot
// directory as makeProject's defaults, or the file actions would run for a client that was never
// created.
const std::string OPTIONS = "-p4client\"CL\" -p4depotdir\"//depot/proj/...\"";

// The search goes on behind the inserted text, so a replacement may contain FROM itself. p4sh
// needs that: it turns ' into '\'' and would loop for ever if the new quotes were found again.
// FROM must not be empty, as an empty string is found at every position.
std::string replaceAll(std::string text, const std::string &from, const std::string &to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

// Looks at the owner's write bit instead of asking access(), which would say yes to root for a
// read-only file too. A missing file counts as not writable.
bool writable(const std::string &path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && (st.st_mode & S_IWUSR);
}

// Maps each regular file's path relative to ROOT to "w:" or "r:" plus its contents, so two
// snapshots differ when a file appears, vanishes, changes or only switches its write permission.
// Directories leave no trace, and an empty writable file is just "w:".
std::map<std::string, std::string> snapshot(const std::string &root) {
  std::map<std::string, std::string> out;
  for (auto &e : fs::recursive_directory_iterator(root))
    if (e.is_regular_file()) out[fs::relative(e.path(), root)] = (writable(e.path()) ? "w:" : "r:") + vcReadFile(e.path());
  return out;
}

// The change lines carry a date without a time, as in "Change 1 on 2026/12/01", and the plug-in's
// dates are expected to be local midnight of that day.
long todayMidnight() {
  time_t now = time(nullptr);
  struct tm tm = *localtime(&now);
  tm.tm_hour = tm.tm_min = tm.tm_sec = 0;
  // Midnight can lie on the other side of a clock change from now, so mktime has to work out
  // daylight saving time itself instead of taking over the flag of the current hour.
  tm.tm_isdst = -1;
  return static_cast<long>(mktime(&tm));
}

// Each test gets its own scratch directory with the workspace ws and the depot p4root beside it.
// act leaves the command output in output, and status leaves its strings in lastRevision and
// lastPath; the next call overwrites them, so they must be read before it.
struct VcP4 : ::testing::Test {
  VcTestHost &host = VcTestHost::get();
  RCSModuleDescription *p4 = host.module("p4");
  std::string dir, ws, output;

  void SetUp() override {
    std::string why;
    ASSERT_TRUE(vcUseStandIns(why)) << why;
    // The last argument 0 keeps a TARVEL that is already set, so the tests can run against another
    // installation. The check below then makes sure that the form editor really is there.
    setenv("TARVEL", TARVEL_TEST_ROOT, 0);
    ASSERT_EQ(access((std::string(getenv("TARVEL")) + "/tarvel_p4wrapper1").c_str(), X_OK), 0)
        << "tarvel_p4wrapper1 missing in " << getenv("TARVEL");
    // The host comes from get() and is not made anew by the fixture, so calls recorded by an
    // earlier test must go before a test compares counts.
    host.calls.clear();
    host.log.clear();
    host.answerMessage = true;
    dir = vcScratchDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    ws = dir + "/ws";
    fs::create_directories(ws);
    // A depot of its own for every test makes change numbers start at 1, which the expected trees
    // and outputs rely on. The user name set next appears in the expected authors, as in
    // tester@CL.
    setenv("P4ROOT", (dir + "/p4root").c_str(), 1);
    setenv("P4USER", "tester", 1);
    // A client set in the calling shell could otherwise take the place of a -p4client option that
    // did not get through.
    unsetenv("P4CLIENT");
  }

  // Runs one action in WD on FILE (below WD; for the project actions a
  // directory below WD); returns the status and keeps the output.
  long act(int code, const std::string &file, const char *message = nullptr, const std::string &options = OPTIONS,
           std::string wd = "") {
    // A default argument cannot name a member, so an empty WD stands for ws. It is read at the
    // time of the call, which matters where a test moves ws to another directory.
    if (wd.empty()) wd = ws;
    VcRequest r(p4, code);
    r.set(&RCSRequest::prj, wd).set(&RCSRequest::options, options);
    // The project actions take src relative to prj: makeProject passes "ws" with dir as WD. The
    // other actions get a full path such as ws/a.c, and an empty FILE means the directory itself,
    // as for Update All.
    if (code == RCS_CREATE_PROJECT || code == RCS_IMPORT_PROJECT)
      r.set(&RCSRequest::src, file);
    else
      r.set(&RCSRequest::src, file.empty() ? wd : wd + "/" + file);
    if (message) r.set(&RCSRequest::message, message);
    r.run();
    // Copied because the request and its strings are gone once this function returns.
    output = r.req->output ? r.req->output : "";
    return r.req->status;
  }
  // Runs a command in the workspace past the plug-in, to look at the depot independently. The
  // client is put in single quotes for the shell, so it's;touch x becomes 'it'\''s;touch x' and
  // stays one word.
  std::string p4sh(const std::string &command, const std::string &client = "CL") {
    return vcShell(ws, "P4CLIENT='" + replaceAll(client, "'", "'\\''") + "' " + command);
  }
  // Values go in double quotes unless one holds a double quote itself, which then gets single
  // quotes; at most one of the two may do so. A failed assertion leaves only this helper, and the
  // calling test goes on.
  void makeProject(const std::string &client = "CL", const std::string &depot = "//depot/proj/...") {
    std::string options = "-p4client\"" + client + "\" -p4depotdir\"" + depot + "\"";
    if (client.find('"') != std::string::npos) options = "-p4client'" + client + "' -p4depotdir\"" + depot + "\"";
    if (depot.find('"') != std::string::npos) options = "-p4client\"" + client + "\" -p4depotdir'" + depot + "'";
    ASSERT_EQ(act(RCS_CREATE_PROJECT, "ws", nullptr, options, dir), RCS_OK) << output;
  }
  // The log of the newest change of FILE.
  std::string newestLog(const std::string &file) {
    VcRequest r(p4, RCS_BUILD_REVISION_TREE);
    r.set(&RCSRequest::prj, ws).set(&RCSRequest::options, OPTIONS).set(&RCSRequest::src, ws + "/" + file);
    r.run();
    RCSRevision *newest = r.req->rev_tree;
    while (newest && newest->successor) newest = newest->successor;
    return newest && newest->log ? newest->log : "<none>";
  }
  // Asks for the status of one file and returns a copy of its first entry. The strings are copied
  // to lastRevision and lastPath before the request is destroyed.
  RCSFileEntry status(const std::string &file) {
    VcRequest r(p4, RCS_GET_STATUS);
    r.set(&RCSRequest::prj, ws).set(&RCSRequest::options, OPTIONS).set(&RCSRequest::src, ws + "/" + file);
    r.run();
    RCSFileEntry e = {};
    if (r.req->entries) e = *r.req->entries;
    e.revision = nullptr; // freed with the request
    // State 0 is a valid answer, a file that is not opened, so -1 marks that no entry came back at
    // all.
    e.state = r.req->entries ? r.req->entries->state : -1;
    lastRevision = r.req->entries && r.req->entries->revision ? r.req->entries->revision : "";
    lastPath = r.req->entries ? r.req->entries->path : "";
    return e;
  }
  std::string lastRevision, lastPath;
};

// --- the stand-ins alone ---

TEST_F(VcP4, StandInsAnswerTheSubcommandsInP4Formats) {
  char date[16];
  time_t now = time(nullptr);
  strftime(date, sizeof date, "%Y/%m/%d", localtime(&now));
  const std::string wrapper = std::string("P4EDITOR=") + getenv("TARVEL") + "/tarvel_p4wrapper";
  // The rows are one session and depend on their order: the client is made first, change 1 adds
  // a.c, and change 2 deletes it. A row moved or left out changes the expected output of those
  // after it.
  struct {
    std::string command;
    std::string output; // WS stands for the workspace, DATE for today
  } rows[] = {
      {"printf '%s\\n' d | " + wrapper + "1 p4 client c1", "Client c1 saved.\n"},
      {"sed -n -e '/^Root:/p' -e '/^View:/,$p' ../p4root/clients/c1", "Root:\tWS\nView:\n\t//depot/d/... //c1/...\n"},
      {"echo a > a.c && p4 add a.c", "//depot/d/a.c#1 - opened for add\n"},
      {"p4 add a.c", "//depot/d/a.c - currently opened for add\n"},
      {"printf '%s\\n' first 'second line' | " + wrapper + " p4 submit",
       "Change 1 created with 1 open file(s).\nSubmitting change 1.\nLocking 1 files ...\nadd //depot/d/a.c#1\n"
       "Change 1 submitted.\n"},
      {"ls -l a.c | cut -c1-10", "-r--r--r--\n"},
      {"p4 have", "//depot/d/a.c#1 - WS/a.c\n"},
      {"p4 edit a.c && ls -l a.c | cut -c1-4", "//depot/d/a.c#1 - opened for edit\n-rw-\n"},
      {"p4 fstat a.c | grep -v Time",
       "... depotFile //depot/d/a.c\n... clientFile WS/a.c\n... isMapped \n... headAction add\n"
       "... headType text\n... headRev 1\n... headChange 1\n... haveRev 1\n... action edit\n"
       "... change default\n\n"},
      {"p4 changes -l a.c", "Change 1 on DATE by tester@c1\n\n\tfirst\n\tsecond line\n\n"},
      {"p4 changes", "Change 1 on DATE by tester@c1 'first'\n"},
      {"P4EDITOR=true p4 submit; echo $?", "Change description missing.  You must enter one.\n1\n"},
      {"p4 revert a.c && ls -l a.c | cut -c1-4", "//depot/d/a.c#1 - was edit, reverted\n-r--\n"},
      {"p4 sync", "//c1/... - file(s) up-to-date.\n"},
      {"p4 sync -f //depot/d/...", "//depot/d/a.c#1 - refreshing WS/a.c\n"},
      {"p4 have //c1/none.c", "//c1/none.c - file(s) not on client.\n"},
      {"P4CLIENT=nobody p4 have; echo $?", "Client 'nobody' unknown - use 'client' command to create it.\n1\n"},
      {"p4 delete a.c && ls", "//depot/d/a.c#1 - opened for delete\n"},
      {"printf '%s\\n' gone | " + wrapper + " p4 submit | tail -2", "delete //depot/d/a.c#2\nChange 2 submitted.\n"},
      {"p4 fstat a.c | grep headAction", "... headAction delete\n"},
  };
  for (auto &row : rows) {
    // Each row runs in a shell of its own, so the client must be exported again every time. The
    // row with P4CLIENT=nobody overrides it for its own command only.
    std::string out = vcShell(ws, "export P4CLIENT=c1; " + row.command);
    EXPECT_EQ(out, replaceAll(replaceAll(row.output, "WS", ws), "DATE", date)) << row.command;
  }
}

TEST_F(VcP4, WrapperFillsTheForms) {
  // The first editor replaces the placeholder with its input, one tab before each line, so an
  // empty line becomes a lone tab. The second replaces the whole view by one mapping: "sub dir"
  // for client "my cl" gives "//depot/sub dir/..." "//my cl/...", quoted because of the blanks.
  // Without useful input both leave the form as it was.
  struct {
    const char *name;
    const char *form;
    const char *input;
    const char *result;
  } rows[] = {
      {"tarvel_p4wrapper", "Change:\tnew\n\nDescription:\n\t<enter description here>\n\nFiles:\n\t//depot/a\t# edit\n",
       "one\n\ttwo \\c\n\nfour\n",
       "Change:\tnew\n\nDescription:\n\tone\n\t\ttwo \\c\n\t\n\tfour\n\nFiles:\n\t//depot/a\t# edit\n"},
      {"tarvel_p4wrapper", "Description:\n\t<enter description here>\n", "",
       "Description:\n\t<enter description here>\n"},
      {"tarvel_p4wrapper1", "Client:\tmy cl\n\nRoot:\t/r\n\nView:\n\t//depot/... //my cl/...\n\t//x/... //y/...\n",
       "sub dir\n", "Client:\tmy cl\n\nRoot:\t/r\n\nView:\n\t\"//depot/sub dir/...\" \"//my cl/...\"\n"},
      {"tarvel_p4wrapper1", "Client:\tc\n\nView:\n\t//depot/... //c/...\n\nOptions:\tx\n", "\n",
       "Client:\tc\n\nView:\n\t//depot/... //c/...\n\nOptions:\tx\n"},
  };
  for (auto &row : rows) {
    vcWriteFile(dir + "/form", row.form);
    vcWriteFile(dir + "/input", row.input);
    std::string out = vcShell(dir, std::string(getenv("TARVEL")) + "/" + row.name + " form < input; echo $?");
    EXPECT_EQ(out, "0\n") << row.name;
    EXPECT_EQ(vcReadFile(dir + "/form"), row.result) << row.name << " " << row.input;
  }
  // Only a status other than 0 counts here. Input comes from /dev/null so that the editor cannot
  // wait for a terminal.
  EXPECT_NE(vcShell(dir, std::string(getenv("TARVEL")) + "/tarvel_p4wrapper nothere </dev/null; echo $?"), "0\n");
}

// --- actions ---

TEST_F(VcP4, ProjectFromAClientAndTheFileActions) {
  makeProject();
  std::string spec = vcReadFile(dir + "/p4root/clients/CL");
  // The line breaks on both sides make this match a whole line, so a longer path that merely
  // begins with ws does not pass.
  EXPECT_NE(spec.find("\nRoot:\t" + ws + "\n"), std::string::npos) << spec;
  EXPECT_NE(spec.find("\nView:\n\t//depot/proj/... //CL/...\n"), std::string::npos) << spec;

  vcWriteFile(ws + "/a.c", "one\n");
  ASSERT_EQ(act(RCS_CREATE, "a.c"), RCS_OK) << output;
  // The create was given no message, so this is the text the action itself supplies.
  EXPECT_EQ(newestLog("a.c"), "Creating");
  EXPECT_FALSE(writable(ws + "/a.c"));
  EXPECT_EQ(status("a.c").state, 0);
  EXPECT_EQ(lastRevision, "1");
  EXPECT_EQ(lastPath, ws + "/a.c");

  ASSERT_EQ(act(RCS_EDIT, "a.c"), RCS_OK) << output;
  EXPECT_TRUE(writable(ws + "/a.c"));
  // The contents are still those of the depot here: the state comes from the file being opened,
  // not from a comparison.
  EXPECT_EQ(status("a.c").state, RCS_FE_CHANGED);
  vcWriteFile(ws + "/a.c", "two\n");
  ASSERT_EQ(act(RCS_CHECKIN, "a.c", "second"), RCS_OK) << output;
  EXPECT_EQ(newestLog("a.c"), "second");
  EXPECT_FALSE(writable(ws + "/a.c"));

  // fstat gives the depot file and the head change.
  {
    VcRequest r(p4, RCS_GET_REPOSITORY);
    r.set(&RCSRequest::prj, ws).set(&RCSRequest::src, ws + "/a.c").set(&RCSRequest::options, OPTIONS).run();
    EXPECT_STREQ(r.req->rc, "//depot/proj/a.c");
    EXPECT_TRUE(r.req->flags & RCS_RF_KNOWN);
    VcRequest v(p4, RCS_GET_DEFAULT_VERSION);
    v.set(&RCSRequest::prj, ws).set(&RCSRequest::src, ws + "/a.c").set(&RCSRequest::options, OPTIONS).run();
    // Creating a.c was change 1 and the check-in was change 2.
    EXPECT_STREQ(v.req->ver, "2");
    VcRequest none(p4, RCS_GET_REPOSITORY);
    none.set(&RCSRequest::prj, ws).set(&RCSRequest::src, ws + "/none.c").set(&RCSRequest::options, OPTIONS).run();
    EXPECT_EQ(none.req->rc, nullptr);
    EXPECT_FALSE(none.req->flags & RCS_RF_KNOWN);
  }

  // Sync leaves a file at its head alone; forced sync fetches it again.
  chmod((ws + "/a.c").c_str(), 0644);
  // Writing without p4 edit leaves the client's record at the head revision. A plain sync goes by
  // that record and not by the contents, so the scribble survives it.
  vcWriteFile(ws + "/a.c", "scribble\n");
  ASSERT_EQ(act(RCS_CHECKOUT, "a.c"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(ws + "/a.c"), "scribble\n");
  ASSERT_EQ(act(RCS_GET_DEFAULT, "a.c"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(ws + "/a.c"), "two\n");
  EXPECT_FALSE(writable(ws + "/a.c"));

  // Revert drops an edit.
  ASSERT_EQ(act(RCS_EDIT, "a.c"), RCS_OK) << output;
  vcWriteFile(ws + "/a.c", "scribble\n");
  ASSERT_EQ(act(RCS_UNDO, "a.c"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(ws + "/a.c"), "two\n");
  EXPECT_FALSE(writable(ws + "/a.c"));

  // A second workspace imported from the depot; a change submitted there
  // arrives with Update All here.
  vcWriteFile(ws + "/b.c", "b1\n");
  ASSERT_EQ(act(RCS_CREATE, "b.c"), RCS_OK) << output;
  const std::string second = "-p4client\"CL2\" -p4depotdir\"//depot/proj/...\"";
  // Neither imported nor ws2 exists yet: the import has to make the directories, set up the client
  // and fetch the files already in the depot.
  ASSERT_EQ(act(RCS_IMPORT_PROJECT, "imported/ws2", nullptr, second, dir), RCS_OK) << output;
  std::string ws2 = dir + "/imported/ws2";
  EXPECT_EQ(vcReadFile(ws2 + "/b.c"), "b1\n");
  ASSERT_EQ(act(RCS_EDIT, "b.c", nullptr, second, ws2), RCS_OK) << output;
  vcWriteFile(ws2 + "/b.c", "b2\n");
  // The check-in below passes no message, so the host is asked for one and this is its answer. The
  // count of 1 covers the whole test, so none of the earlier actions may have asked.
  host.message = "from the second workspace";
  ASSERT_EQ(act(RCS_CHECKIN_ALL, "", nullptr, second, ws2), RCS_OK) << output;
  EXPECT_EQ(host.count(RCS_HOST_ASK_MESSAGE), 1);
  ASSERT_EQ(act(RCS_UPDATE_ALL, ""), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(ws + "/b.c"), "b2\n");
  EXPECT_EQ(newestLog("b.c"), "from the second workspace");

  // Remove deletes the file in the depot and keeps the working file.
  ASSERT_EQ(act(RCS_REMOVE, "a.c"), RCS_OK) << output;
  EXPECT_EQ(vcReadFile(ws + "/a.c"), "two\n");
  EXPECT_EQ(p4sh("p4 fstat a.c | grep headAction"), "... headAction delete\n");
  // Makes sure that the loop below has entries to look at; with an empty workspace it would pass
  // without checking a thing.
  EXPECT_EQ(fs::directory_iterator(ws) == fs::directory_iterator(), false);
  for (auto &e : fs::directory_iterator(ws)) EXPECT_EQ(e.path().filename().string().find(".rm"), std::string::npos);

  // A failing p4 fails the action with its message.
  EXPECT_EQ(act(RCS_EDIT, "none.c"), RCS_OK); // a warning, as with p4
  EXPECT_EQ(act(RCS_CHECKIN, "none.c", "x"), RCS_FAILED);
  EXPECT_NE(output.find("No files to submit"), std::string::npos) << output;
}

TEST_F(VcP4, HaveEntriesAndTheTreeOfChanges) {
  makeProject();
  vcWriteFile(ws + "/a.c", "1\n");
  vcWriteFile(ws + "/b.c", "b\n");
  ASSERT_EQ(act(RCS_CREATE, "a.c"), RCS_OK) << output;
  ASSERT_EQ(act(RCS_CREATE, "b.c"), RCS_OK) << output;
  for (const char *message : {"two", "three"}) {
    ASSERT_EQ(act(RCS_EDIT, "a.c"), RCS_OK) << output;
    vcWriteFile(ws + "/a.c", message);
    ASSERT_EQ(act(RCS_CHECKIN, "a.c", message), RCS_OK) << output;
  }
  // b.c stays opened for the rest of the test, so the listing at the end has one file with a
  // change and one without.
  ASSERT_EQ(act(RCS_EDIT, "b.c"), RCS_OK) << output;

  VcRequest tree(p4, RCS_BUILD_REVISION_TREE);
  tree.set(&RCSRequest::prj, ws).set(&RCSRequest::options, OPTIONS).set(&RCSRequest::src, ws + "/a.c").run();
  ASSERT_EQ(tree.req->status, RCS_OK);
  struct {
    const char *change, *log;
  } expected[] = {{"1", "Creating"}, {"3", "two"}, {"4", "three"}};
  RCSRevision *r = tree.req->rev_tree;
  for (auto &want : expected) {
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->revision, want.change);
    EXPECT_STREQ(r->log, want.log);
    EXPECT_STREQ(r->author, "tester@CL");
    EXPECT_EQ(r->date, todayMidnight());
    r = r->successor;
  }
  EXPECT_EQ(r, nullptr);
  int listed = 0;
  // The same revisions also hang on a second chain, rev_list, which must be complete as well.
  for (RCSRevision *l = tree.req->rev_list; l; l = l->list_link) listed++;
  EXPECT_EQ(listed, 3);

  VcRequest all(p4, RCS_GET_REPOSITORY_CONTENTS);
  all.set(&RCSRequest::prj, ws).set(&RCSRequest::options, OPTIONS).set(&RCSRequest::src, ws).run();
  std::map<std::string, std::pair<std::string, long>> entries;
  for (RCSFileEntry *e = all.req->entries; e; e = e->next) entries[e->path] = {e->revision ? e->revision : "", e->state};
  // The revision here counts per file, so a.c is at 3 although its newest change is number 4.
  EXPECT_EQ(entries, (std::map<std::string, std::pair<std::string, long>>{{ws + "/a.c", {"3", 0}},
                                                                          {ws + "/b.c", {"1", RCS_FE_CHANGED}}}));
}

// Output shorter than what a parser reads leaves the fields as they were.
TEST_F(VcP4, ShortOutputLinesLeaveFieldsAlone) {
  struct tm dec1 = {};
  // Years count from 1900 and months from 0, so 126, 11 and 1 are 2026/12/01.
  dec1.tm_year = 126;
  dec1.tm_mon = 11;
  dec1.tm_mday = 1;
  dec1.tm_isdst = -1;
  long dec1Time = static_cast<long>(mktime(&dec1));

  VcRequest tree(p4, RCS_BUILD_REVISION_TREE);
  tree.set(&RCSRequest::prj, ws).set(&RCSRequest::src, ws + "/a.c");
  // The argument of run takes the place of the action's own command, so the parser reads just
  // these lines and no client is needed. They come newest first and the tree is built oldest
  // first, hence 7, 8, 9 below. The cut date of 8 gives 0, and "Change x" has no number and makes
  // no revision.
  tree.run("printf '%s\\n' 'Change 9 on 2026/12/01 by' '\tlog' 'Change 8 on 2026/1' 'Change 7' 'Change x'");
  ASSERT_EQ(tree.req->status, RCS_OK);
  struct {
    const char *change;
    long date;
    const char *log;
  } expected[] = {{"7", 0, ""}, {"8", 0, ""}, {"9", dec1Time, "log"}};
  RCSRevision *r = tree.req->rev_tree;
  for (auto &want : expected) {
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->revision, want.change);
    EXPECT_EQ(r->date, want.date) << want.change;
    EXPECT_STREQ(r->author, "") << want.change;
    EXPECT_STREQ(r->log, want.log) << want.change;
    r = r->successor;
  }
  EXPECT_EQ(r, nullptr);

  VcRequest have(p4, RCS_GET_STATUS);
  have.set(&RCSRequest::prj, ws).set(&RCSRequest::src, ws + "/a.c");
  // The path is what follows " - ", and the revision is the number after "#" before it. Without
  // "#" the revision stays null, a line without the separator makes no entry, and " - /" still
  // yields the path "/".
  have.run("printf '%s\\n' '//depot/x - /abs/x' '//depot/y#12 - /abs/y' 'no marker' ' - /'");
  std::map<std::string, std::string> entries;
  for (RCSFileEntry *e = have.req->entries; e; e = e->next) entries[e->path] = e->revision ? e->revision : "<null>";
  EXPECT_EQ(entries, (std::map<std::string, std::string>{{"/", "<null>"}, {"/abs/x", "<null>"}, {"/abs/y", "12"}}));

  // A key without a value must not set its field, and neither may a complete line from a command
  // that fails. The fields are preset to "old" below, so that an overwritten or cleared one shows.
  struct {
    int code;
    const char *templ;
  } rows[] = {{RCS_GET_REPOSITORY, "printf '%s\\n' '... depotFile'"},
              {RCS_GET_REPOSITORY, "printf '%s\\n' '... depotFile //x'; exit 1"},
              {RCS_GET_DEFAULT_VERSION, "printf '%s\\n' '... headChange'"}};
  for (auto &row : rows) {
    VcRequest r(p4, row.code);
    r.set(&RCSRequest::prj, ws).set(&RCSRequest::src, ws + "/a.c").set(&RCSRequest::rc, "old").set(&RCSRequest::ver, "old");
    r.run(row.templ);
    EXPECT_STREQ(r.req->rc, "old") << row.templ;
    EXPECT_STREQ(r.req->ver, "old") << row.templ;
    EXPECT_FALSE(r.req->flags & RCS_RF_KNOWN);
  }
}

TEST_F(VcP4, EnvironmentOfTheCommands) {
  // printf writes one line per word, so the output shows how the values are split. The depot
  // directory "x y" must come out on a single line, and an empty one must add no line at all.
  const char *show = "printf '%s\\n' \"$P4CLIENT\" \"$P4EDITOR\" \"$P4PORT\" $(option p4depotdir)";
  std::string tarvel = std::string("TARVEL=") + getenv("TARVEL"), path = std::string("PATH=") + getenv("PATH");
  std::string withClient = "P4CLIENT=envcl";
  // The arrays point into the strings above, which must stay alive and unchanged while a request
  // uses them.
  char *plain[] = {tarvel.data(), path.data(), nullptr};
  char *client[] = {tarvel.data(), path.data(), withClient.data(), nullptr};
  const std::string wrapper = std::string(getenv("TARVEL")) + "/tarvel_p4wrapper";
  struct {
    int code;
    const char *options;
    char **environment;
    std::string expected;
  } rows[] = {
      {RCS_EDIT, "", plain, std::string(xjtUSER) + "\n" + wrapper + "\nlocalhost:1666\n"},
      {RCS_EDIT, "-p4hostsrv -p4port2000", client, "envcl\n" + wrapper + "\nsrv:2000\n"},
      {RCS_EDIT, "-p4client\"opt cl\" -p4depotdir\"//depot/dir/...\"", client,
       "opt cl\n" + wrapper + "\nlocalhost:1666\ndir\n"},
      {RCS_CREATE_PROJECT, "-p4depotdir\"/a/b/*\"", plain, std::string(xjtUSER) + "\n" + wrapper + "1\nlocalhost:1666\na/b\n"},
      {RCS_IMPORT_PROJECT, "-p4depotdir\"//depot/\"", plain, std::string(xjtUSER) + "\n" + wrapper + "1\nlocalhost:1666\n"},
      {RCS_IMPORT_PROJECT, "-p4depotdir\"x y\"", plain, std::string(xjtUSER) + "\n" + wrapper + "1\nlocalhost:1666\nx y\n"},
  };
  for (auto &row : rows) {
    VcRequest r(p4, row.code);
    r.req->environment = row.environment;
    r.set(&RCSRequest::prj, ws).set(&RCSRequest::src, row.code == RCS_EDIT ? ws + "/a.c" : "sub");
    r.set(&RCSRequest::options, row.options);
    r.run(show);
    // The environment belongs to this test, so it is taken out before the request is destroyed.
    r.req->environment = nullptr;
    EXPECT_EQ(std::string(r.req->output ? r.req->output : ""), row.expected) << row.options;
  }
  EXPECT_TRUE(fs::is_directory(ws + "/sub")); // made for the import
}

// The text piped into p4 submit arrives exactly.
TEST_F(VcP4, MessagesReachTheChangeUnchanged) {
  makeProject();
  vcWriteFile(ws + "/a.c", "0\n");
  ASSERT_EQ(act(RCS_CREATE, "a.c"), RCS_OK) << output;
  // Each text would change if a step between the request and the form read it as something else:
  // shell quotes and expansions, backslash escapes, options of echo, printf formats, or an empty
  // line inside the message.
  const char *messages[] = {"it's \"quoted\"",
                            "back\\slash \\n \\c \\t \\\\ end",
                            "$HOME and $(id) and `id` and ${x}",
                            "-n",
                            "-n -e leading",
                            "line one\nline two\n\nline four",
                            "100% %s %d \\0101",
                            "; touch x; 'q"};
  int n = 0;
  for (const char *message : messages) {
    ASSERT_EQ(act(RCS_EDIT, "a.c"), RCS_OK) << output;
    vcWriteFile(ws + "/a.c", std::to_string(++n) + "\n");
    ASSERT_EQ(act(RCS_CHECKIN, "a.c", message), RCS_OK) << message << ": " << output;
    EXPECT_EQ(newestLog("a.c"), message);
  }
  // The last message holds a touch command, which would leave this file in the workspace if a
  // shell ran it.
  EXPECT_FALSE(fs::exists(ws + "/x"));
}

// Hostile file names: each action works on its file and nothing else is
// created, changed or removed.
// Perforce keeps names in the lines of its forms: a name with a line break
// is refused before p4 runs. A create whose submit fails takes its add
// back: nothing stays opened, the depot is as it was.
TEST_F(VcP4, FailedCreateLeavesNothingBehind) {
  makeProject();
  // The file does exist, so the refusal can only be due to its name.
  vcWriteFile(ws + "/nl\nx", "x\n");
  vcWriteFile(ws + "/a.c", "a\n");
  // The depot's files; empty lists of a workspace count as none.
  auto depot = [&] {
    std::map<std::string, std::string> files = snapshot(dir + "/p4root");
    // "w:" is what snapshot gives for an empty writable file. An add that was taken back may leave
    // such an empty list behind, and that is no difference.
    std::erase_if(files, [](const auto &file) { return file.second == "w:"; });
    return files;
  };
  std::map<std::string, std::string> before = depot();
  // Compared after the action to show that it was refused before any command was started.
  int started = host.started;
  EXPECT_EQ(act(RCS_CREATE, "nl\nx"), RCS_FAILED);
  EXPECT_NE(output.find("Perforce cannot keep a file whose name holds a line break"), std::string::npos) << output;
  EXPECT_EQ(host.started, started) << "nothing ran";
  EXPECT_EQ(depot(), before);

  // A form editor that fails: the submit fails after the add.
  std::string root = dir + "/root";
  fs::create_directories(root);
  // Creating a file uses only this editor, so the replacement directory needs no other. The add
  // succeeds and the submit then fails for lack of a description, which is the case where the add
  // has to be undone.
  vcWriteFile(root + "/tarvel_p4wrapper", "#!/bin/sh\nexit 1\n");
  fs::permissions(root + "/tarvel_p4wrapper", fs::perms::owner_all);
  // Kept as a string of its own, because setenv may invalidate the pointer that getenv returned.
  std::string installed = getenv("TARVEL");
  setenv("TARVEL", root.c_str(), 1);
  EXPECT_EQ(act(RCS_CREATE, "a.c"), RCS_FAILED) << output;
  // Must be put back before anything else runs: SetUp does not overwrite a TARVEL that is set, so
  // later tests would inherit the failing editor as well.
  setenv("TARVEL", installed.c_str(), 1);
  EXPECT_EQ(depot(), before) << output;
  EXPECT_EQ(p4sh("p4 fstat a.c").find("action add"), std::string::npos);
  // With the editor back the same create works, so the failed one left no opened file in its way.
  EXPECT_EQ(act(RCS_CREATE, "a.c"), RCS_OK) << output;
}

TEST_F(VcP4, HostileFileNamesStayOneWord) {
  makeProject();
  vcWriteFile(ws + "/keep.c", "keep\n");
  ASSERT_EQ(act(RCS_CREATE, "keep.c"), RCS_OK) << output;
  // Blanks, both kinds of quotes, a command separator, two forms of command substitution and a
  // leading dash that could pass for an option.
  const std::vector<std::string> names = {"a b.c", "q'u\"ote.c", ";touch x", "$(touch x)", "`touch x`", "-lead.c"};
  for (const std::string &name : names) {
    SCOPED_TRACE(name);
    std::string path = ws + "/" + name;
    vcWriteFile(path, "v1\n");
    // Taken after the file is written and then without it, so what remains is everything the
    // actions must leave alone. Files of earlier names are part of it, since Remove keeps the
    // working file.
    auto others = snapshot(dir);
    others.erase("ws/" + name);
    ASSERT_EQ(act(RCS_CREATE, name), RCS_OK) << output;
    EXPECT_EQ(status(name).state, 0);
    EXPECT_EQ(lastPath, path);
    ASSERT_EQ(act(RCS_EDIT, name), RCS_OK) << output;
    vcWriteFile(path, "v2\n");
    ASSERT_EQ(act(RCS_CHECKIN, name, "m"), RCS_OK) << output;
    ASSERT_EQ(act(RCS_EDIT, name), RCS_OK) << output;
    vcWriteFile(path, "scribble\n");
    ASSERT_EQ(act(RCS_UNDO, name), RCS_OK) << output;
    EXPECT_EQ(vcReadFile(path), "v2\n");
    ASSERT_EQ(act(RCS_GET_DEFAULT, name), RCS_OK) << output;
    ASSERT_EQ(act(RCS_CHECKOUT, name), RCS_OK) << output;
    {
      VcRequest r(p4, RCS_GET_REPOSITORY);
      r.set(&RCSRequest::prj, ws).set(&RCSRequest::src, path).set(&RCSRequest::options, OPTIONS).run();
      EXPECT_EQ(std::string(r.req->rc ? r.req->rc : ""), "//depot/proj/" + name);
    }
    ASSERT_EQ(act(RCS_REMOVE, name), RCS_OK) << output;
    EXPECT_EQ(vcReadFile(path), "v2\n");
    auto after = snapshot(dir);
    // The depot and the file itself are meant to change, so both are dropped from the two
    // snapshots before they are compared. erase returns the next entry, which keeps the iterator
    // valid.
    for (auto *files : {&others, &after})
      for (auto it = files->begin(); it != files->end();)
        it = it->first.rfind("p4root/", 0) == 0 || it->first == "ws/" + name ? files->erase(it) : std::next(it);
    EXPECT_EQ(after, others);
  }
  // A file called x would mean that one of the names was run as a command. The current directory
  // is checked too, as a command need not have run inside the scratch tree.
  for (auto &e : fs::recursive_directory_iterator(dir)) EXPECT_NE(e.path().filename(), "x") << e.path();
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

// Client names and depot paths with blanks, quotes and ";" are one word each.
// (A value holding a double quote cannot pass through the option-string form
// of the tool configuration, which writes values with blanks in double
// quotes.)
TEST_F(VcP4, HostileOptionValuesStayOneWord) {
  // dir is the directory expected in the depot path of the file: "//depot/my dir/..." must lead to
  // //depot/my dir/f.c.
  struct {
    std::string client, depot, dir;
  } rows[] = {{"my client", "//depot/my dir/...", "my dir"},
              {"it's;touch x", "//depot/it's;touch x/...", "it's;touch x"},
              {"say 'hi' $(touch x)", "//depot/plain/...", "plain"},
              {"plain", "//depot/q'd `touch x`/...", "q'd `touch x`"}};
  int n = 0;
  for (auto &row : rows) {
    SCOPED_TRACE(row.client);
    // Every client gets a workspace of its own. act and p4sh read ws, so they follow it from here
    // on.
    ws = dir + "/c" + std::to_string(++n);
    fs::create_directories(ws);
    std::string options = row.client.find('"') != std::string::npos ? "-p4client'" + row.client + "'"
                                                                     : "-p4client\"" + row.client + "\"";
    options += row.depot.find('"') != std::string::npos ? " -p4depotdir'" + row.depot + "'"
                                                         : " -p4depotdir\"" + row.depot + "\"";
    ASSERT_EQ(act(RCS_CREATE_PROJECT, "c" + std::to_string(n), nullptr, options, dir), RCS_OK) << output;
    vcWriteFile(ws + "/f.c", "f\n");
    ASSERT_EQ(act(RCS_CREATE, "f.c", nullptr, options), RCS_OK) << output;
    VcRequest all(p4, RCS_GET_REPOSITORY_CONTENTS);
    all.set(&RCSRequest::prj, ws).set(&RCSRequest::options, options).set(&RCSRequest::src, ws).run();
    // Fatal, because the next line reads the first entry.
    ASSERT_NE(all.req->entries, nullptr) << (all.req->output ? all.req->output : "");
    EXPECT_EQ(std::string(all.req->entries->path), ws + "/f.c");
    // Asks p4 directly under the same client name, so a name that the plug-in had cut or altered
    // would not find the file.
    EXPECT_EQ(p4sh("p4 fstat f.c | head -1", row.client), "... depotFile //depot/" + row.dir + "/f.c\n");
  }
  for (auto &e : fs::recursive_directory_iterator(dir)) EXPECT_NE(e.path().filename(), "x") << e.path();
  EXPECT_FALSE(fs::exists(fs::current_path() / "x"));
}

} // namespace
