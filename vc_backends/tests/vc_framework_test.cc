// The plug-in's framework: module table, action lookup, template macros and
// their quoting, running children (exit states, passwords, pseudo
// terminals, directories) and the default procedures.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include "base/paths.h"
#include "base/strpkg.h"
#include "toolkit/process.h"

#include <dlfcn.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool failPtyOpen = false;

} // namespace

// Interposes the toolkit's pseudo-terminal opener so that a test can make
// it fail; otherwise the real one runs.
extern "C" int XjtPtyOpen(char **slaveName, XjtPtyReportProc report, XtPointer argument) {
  if (failPtyOpen) return 0;
  static auto real = reinterpret_cast<decltype(&XjtPtyOpen)>(dlsym(RTLD_NEXT, "XjtPtyOpen"));
  return real(slaveName, report, argument);
}

namespace {

// The words a command line stands for: through /bin/sh when SHELL, else
// through the argument splitter the plug-in uses. Each word as <word>.
std::string wordsOf(const std::string &command, bool shell) {
  std::string out;
  if (shell) {
    std::string dir = vcScratchDir("words");
    return vcShell(dir, "printf '<%s>' " + command);
  }
  char **argv = XjtCreateArgList(command.c_str());
  for (char **a = argv; a && *a; a++) out += "<" + std::string(*a) + ">";
  XjtDestroyArgList(argv);
  return out;
}

// A module and actions of the test's own, to run commands through the
// plug-in's machinery.
RCSAction testActions[] = {
    {100, nullptr, nullptr, nullptr, nullptr, 0, 0},                       // argument vector
    {101, nullptr, nullptr, nullptr, nullptr, RCS_AF_SHELL, 0},            // /bin/sh -c
    {102, nullptr, nullptr, nullptr, nullptr, RCS_AF_SHELL | RCS_AF_PTY | RCS_AF_PASSWORD, 0},
    {103, nullptr, nullptr, nullptr, nullptr, RCS_AF_SHELL | RCS_AF_PTY, 0},
    {104, nullptr, nullptr, nullptr, nullptr, RCS_AF_SHELL | RCS_AF_PASSWORD, 0}, // on a socket pair
};
RCSModuleDescription testModule = {"Test", "Test", "test", testActions, 5, 0, nullptr, nullptr, nullptr, "",
                                   nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, nullptr,
                                   nullptr};

// A command run through one of the test's actions, and what it ends with.
struct ChildRow {
  int code;
  const char *command;
  long status;
  const char *output; // expected part of the output
};

struct VcFramework : ::testing::Test {
  VcTestHost &host = VcTestHost::get();
  void SetUp() override {
    for (RCSAction &a : testActions) a.proc = VC(defExecuteAction);
    testModule.host = host.table[0]->host;
    testModule.flags = 0;
    host.calls.clear();
    host.log.clear();
    host.answerMessage = host.answerPassword = true;
    host.passwordDelayMs = 0;
    host.pumpWhileAsking = false;
  }
  // Runs the row's command to its end and checks how it ended.
  void runRow(const ChildRow &row) {
    VcRequest r(&testModule, row.code);
    r.set(&RCSRequest::src, "x");
    int doneBefore = host.done;
    ASSERT_EQ(r.run(row.command), 1) << row.command;
    EXPECT_EQ(r.req->status, row.status) << row.command;
    EXPECT_NE(std::string(r.req->output ? r.req->output : "").find(row.output), std::string::npos)
        << row.command << ": " << (r.req->output ? r.req->output : "(none)");
    EXPECT_EQ(host.done, doneBefore + 1);
    EXPECT_EQ(r.req->pid, 0);
  }
  std::string expand(VcRequest &r, const char *templ) {
    char *text = VC(Xpand_RCS_Macros)(templ, r.req->src, r.req);
    std::string out = text ? text : "<null>";
    free(text);
    return out;
  }
};

TEST_F(VcFramework, TableListsTheModulesInOrderWithTheirActions) {
  const char *keys[] = {"rcs", "sccs", "cvs", "prcs", "p4"};
  for (int i = 0; i < 5; i++) ASSERT_STREQ(host.table[i]->key, keys[i]);
  EXPECT_EQ(host.table[5], nullptr);
  RCSModuleDescription *rcs = host.module("rcs");
  EXPECT_STREQ(rcs->name, "GNU RCS");
  EXPECT_EQ(rcs->action_count, 27);
  EXPECT_EQ(rcs->flags, 0x06);
  EXPECT_STREQ(rcs->default_options, "-newver1.1 -newmsg\"Initial Revision\" -zLT");
  EXPECT_STREQ(rcs->project_menu[0].name, "Update All");
  EXPECT_EQ(reinterpret_cast<long>(rcs->source_menu[1].closure), RCS_CHECKIN);
  EXPECT_EQ(rcs->directory_menu[2].name, nullptr);
  // Load-time copies of the option tools; the templates stay untouched.
  EXPECT_NE(rcs->options_tool, nullptr);
  EXPECT_NE(rcs->options_tool, reinterpret_cast<IDECfgTool *>(VC(rcsTool)));
  EXPECT_STREQ(rcs->options_tool->name, "GNU RCS Options");
  EXPECT_NE(host.module("p4")->new_project_tool, host.module("p4")->import_tool);
  EXPECT_EQ(host.module("prcs")->options_tool, nullptr);
  // PRCS and Perforce: their counts and project menus.
  struct {
    const char *key;
    long actions, flags;
    const char *firstMenu;
  } rows[] = {{"prcs", 19, 0x29, "Merge All"}, {"p4", 18, 0x29, "Sync All from Depot"}};
  for (auto &row : rows) {
    RCSModuleDescription *m = host.module(row.key);
    EXPECT_EQ(m->action_count, row.actions) << row.key;
    EXPECT_EQ(m->flags, row.flags) << row.key;
    EXPECT_STREQ(m->project_menu[0].name, row.firstMenu) << row.key;
    EXPECT_EQ(m->project_menu[2].name, nullptr) << row.key;
    EXPECT_EQ(m->source_menu, nullptr) << row.key;
  }
  // Of PRCS's two keyword conversions the first, which changes nothing, is found.
  VcRequest convert(host.module("prcs"), RCS_CONVERT_HEADER);
  convert.set(&RCSRequest::message, "$Revision$ $Log$");
  convert.run();
  EXPECT_STREQ(convert.req->message, "$Revision$ $Log$");
}

// The module's copy of the GNU RCS options tool is a tool of the model:
// its pages read the back end's option string and write it back, and the
// static template keeps its settings.
TEST_F(VcFramework, RcsOptionsToolReadsAndWritesItsOptionString) {
  RCSModuleDescription *rcs = host.module("rcs");
  IDECfgTool *tool = rcs->options_tool;
  auto *tmpl = reinterpret_cast<IDECfgTool *>(VC(rcsTool));
  ASSERT_EQ(tool->divisionCount, 2);
  EXPECT_STREQ(tool->divisions[0]->name, "initial");
  EXPECT_EQ(tool->divisions[0]->tool, tool);
  EXPECT_NE(tool->divisions[0]->items[2], tmpl->divisions[0]->items[2]);
  IDECfgUpdateSettings(tool, IDECfgClearSaved | IDECfgClearCurrent);
  EXPECT_EQ(IDECfgGetToolOptions(tool), nullptr);
  ASSERT_TRUE(IDECfgStringToTool(rcs->default_options, tool));
  char *value = nullptr;
  EXPECT_TRUE(IDECfgGetValue(tool, "-newmsg", &value));
  EXPECT_STREQ(value, "Initial Revision");
  EXPECT_TRUE(IDECfgGetValue(tool, "-zLT", &value));
  EXPECT_STREQ(value, "-zLT");
  char *options = IDECfgGetToolOptions(tool);
  EXPECT_STREQ(options, rcs->default_options);
  XtFree(options);
  // Unknown words are kept beside the items, as for any ordinary tool.
  ASSERT_TRUE(IDECfgStringToTool("-newver2.1 -x", tool));
  EXPECT_FALSE(IDECfgGetValue(tool, "-zLT", &value) && value);
  options = IDECfgGetToolOptions(tool);
  EXPECT_STREQ(options, "-newver2.1 -x");
  XtFree(options);
  EXPECT_EQ(reinterpret_cast<IDECfgTextItem *>(tmpl->divisions[0]->items[2])->text, nullptr);
  // The two Perforce copies share no items, though their templates share
  // the "repository" division record.
  RCSModuleDescription *p4 = host.module("p4");
  EXPECT_EQ(reinterpret_cast<IDECfgTool *>(VC(p4Tool))->divisions[0],
            reinterpret_cast<IDECfgTool *>(VC(p4NewPrjTool))->divisions[0]);
  ASSERT_TRUE(IDECfgStringToTool("-p4hostone", p4->new_project_tool));
  ASSERT_TRUE(IDECfgStringToTool("-p4hosttwo", p4->import_tool));
  EXPECT_TRUE(IDECfgGetValue(p4->new_project_tool, "-p4host", &value));
  EXPECT_STREQ(value, "one");
}

TEST_F(VcFramework, ActionNamesAndLookup) {
  struct {
    int code;
    const char *name;
  } rows[] = {{1, "RCS_GET_REPOSITORY"}, {28, "RCS_GET_REPOSITORY_CONTENTS"}, {29, "RCS_undefined"},
              {33, "RCS_GET_CONFLICTS"}, {34, "RCS_undefined"},              {0, "RCS_undefined"},
              {48, "RCS_undefined"}};
  for (auto &row : rows) EXPECT_STREQ(VC(RCSActionName)(row.code), row.name) << row.code;
  RCSModuleDescription *rcs = host.module("rcs");
  const RCSAction *checkin = VC(rcsFindActionByType)(rcs, RCS_CHECKIN);
  ASSERT_NE(checkin, nullptr);
  EXPECT_STREQ(checkin->templ, "ci $(option zLT) -t- -u$(VER) -m$(MESSAGE) $(RC) $(WRK)");
  EXPECT_EQ(checkin->flags, 0x10c);
  EXPECT_EQ(VC(rcsFindActionByType)(rcs, RCS_LOGIN), nullptr);
  // The first entry of a code wins.
  RCSAction twice[] = {{23, nullptr, "first", nullptr, nullptr, 0, 0}, {23, nullptr, "second", nullptr, nullptr, 0, 0}};
  RCSModuleDescription m = testModule;
  m.actions = twice;
  m.action_count = 2;
  EXPECT_STREQ(VC(rcsFindActionByType)(&m, 23)->templ, "first");
  m.action_count = 0;
  EXPECT_EQ(VC(rcsFindActionByType)(&m, 23), nullptr);
}

TEST_F(VcFramework, EveryMacroExpandsToItsValue) {
  VcRequest r(host.module("rcs"), RCS_CHECKOUT);
  r.set(&RCSRequest::src, "/p/dir/a.c").set(&RCSRequest::wrk, "/w/a.c").set(&RCSRequest::rc, "/p/dir/RCS/a.c,v");
  r.set(&RCSRequest::prj, "/p").set(&RCSRequest::message, "msg");
  const char *home = getenv("HOME");
  struct {
    const char *templ;
    std::string words;
  } rows[] = {
      {"$(RC) $(SRC) $(WRK) $(PRJ)", "</p/dir/RCS/a.c,v></p/dir/a.c></w/a.c></p>"},
      {"$(VER) $(PRJNAME)", "<1.1><error>"},
      {"$(TMP)", "<" + std::string(home) + "/.tarvel/tmp/>"},
      {"$(MESSAGE)", "<msg>"},
      {"$(pathname $(SRC)) $(filename $(SRC)) $(pathname a.c) $(filename a.c)", "</p/dir><a.c><a.c>"},
      {"$@ $(@D) $(@F)", "</p/dir/a.c></p/dir><a.c>"},
      {"$(option newmsg) $(option newver) $(option newroot) $(option zLT)",
       "<Initial revision><1.1></usr/local/cvsroot>"},
      {"$(upper $(filename $(SRC))) $(basename $(SRC)) $(suffix $(SRC))", "<A.C></p/dir/a><c>"},
      {"$(identifier 9x-y) $(capitalize abc) $(lower ABC)", "<_x_y><Abc><abc>"},
      {"-m'$(option newmsg)' -u$(VER)", "<-mInitial revision><-u1.1>"},
      {"$(UNKNOWN) plain", "<$(UNKNOWN)><plain>"},
  };
  for (auto &row : rows) EXPECT_EQ(wordsOf(expand(r, row.templ), false), row.words) << row.templ;
  EXPECT_EQ(wordsOf(expand(r, "$(USER)"), false), "<" + std::string(xjtUSER) + ">");
  EXPECT_NE(expand(r, "$(HOST) $(DATE) $(TIME)"), "");
  // A date has blanks but stays one word.
  EXPECT_EQ(wordsOf(expand(r, "$(DATE)"), false).find("><"), std::string::npos);
  // Shell syntax passes through.
  EXPECT_EQ(expand(r, "echo $$ $? $(UNKNOWN)"), "echo $$ $? $(UNKNOWN)");
}

TEST_F(VcFramework, OptionMacroReadsTheModuleOptions) {
  VcRequest r(host.module("rcs"), RCS_CREATE);
  r.set(&RCSRequest::options, "-newver2.1 -newmsg\"First cut\" -zLT");
  EXPECT_EQ(wordsOf(expand(r, "$(option newver) $(option newmsg) $(option zLT) $(option none)"), false),
            "<2.1><First cut><-zLT>");
  r.set(&RCSRequest::options, "-newver3.1");
  // A switch not named is off; an empty value falls back to the default.
  EXPECT_EQ(wordsOf(expand(r, "$(option zLT) $(option newmsg)"), false), "<Initial revision>");
}

// Paths, versions, names and messages are single words wherever they stand,
// for /bin/sh and for the argument splitter alike.
TEST_F(VcFramework, ValuesAreQuotedAsOneWord) {
  const std::string hostile = "a b;touch x";
  const std::string message = "it's \"quoted\" $HOME `id` back\\slash";
  struct {
    int code; // test action: 100 argument vector, 101 shell
    const char *templ;
    std::string words;
  } rows[] = {
      {100, "$(SRC) -m$(MESSAGE)", "<" + hostile + "><-m" + message + ">"},
      {101, "$(SRC) -m$(MESSAGE)", "<" + hostile + "><-m" + message + ">"},
      {100, "-m'$(MESSAGE)' \"$(SRC)\"", "<-m" + message + "><" + hostile + ">"},
      {101, "-m'$(MESSAGE)' \"$(SRC)\"", "<-m" + message + "><" + hostile + ">"},
      {101, "$@ $(@F) $(filename $(SRC))", "<" + hostile + "><" + hostile + "><" + hostile + ">"},
      {101, "$(upper $(SRC))", "<A B;TOUCH X>"},
      {101, "$(PRJNAME) $(VER)", "<" + hostile + "><1.2;rm -rf y>"},
  };
  std::string dir = vcScratchDir("words");
  for (auto &row : rows) {
    VcRequest r(&testModule, row.code);
    r.set(&RCSRequest::src, hostile).set(&RCSRequest::message, message).set(&RCSRequest::prjname, hostile);
    r.set(&RCSRequest::ver, "1.2;rm -rf y");
    EXPECT_EQ(wordsOf(expand(r, row.templ), row.code == 101), row.words) << row.templ;
  }
  // Option values read from the module's options are single words too.
  for (int code : {100, 101}) {
    VcRequest r(&testModule, code);
    r.req->module = host.module("rcs");
    r.set(&RCSRequest::options, "-newmsg\"it's; touch x\" -newver1.1");
    EXPECT_EQ(wordsOf(expand(r, "-m'$(option newmsg)' $(option newmsg) -u$(option newver)"), code == 101),
              "<-mit's; touch x><it's; touch x><-u1.1>")
        << code;
  }
  EXPECT_FALSE(std::filesystem::exists(dir + "/x"));
}

TEST_F(VcFramework, MessageIsAskedForOnceAndCanBeRefused) {
  VcRequest r(&testModule, 100);
  host.message = "from the host";
  EXPECT_EQ(wordsOf(expand(r, "$(MESSAGE) $(MESSAGE)"), false), "<from the host><from the host>");
  EXPECT_EQ(host.count(RCS_HOST_ASK_MESSAGE), 1);
  EXPECT_STREQ(r.req->message, "from the host");

  VcRequest empty(&testModule, 100);
  host.message = "";
  EXPECT_EQ(wordsOf(expand(empty, "-m$(MESSAGE)"), false), "<-m*** Empty Log Message ***>");

  VcRequest refused(&testModule, 100);
  host.answerMessage = false;
  EXPECT_EQ(expand(refused, "echo -m$(MESSAGE)"), "echo -m");
  EXPECT_TRUE(refused.req->flags & RCS_RF_CANCELLED);
  EXPECT_EQ(refused.run("echo $(MESSAGE)"), 0);
  EXPECT_EQ(refused.req->status, RCS_FAILED);
  EXPECT_EQ(host.started, host.finished);

  // Without a host callback nothing is asked or logged.
  RCSModuleDescription silent = testModule;
  silent.host = nullptr;
  VcRequest quiet(&silent, 100);
  host.calls.clear();
  EXPECT_EQ(wordsOf(expand(quiet, "$(MESSAGE)"), false), "<*** Empty Log Message ***>");
  EXPECT_EQ(quiet.run("true"), 1);
  EXPECT_EQ(quiet.req->status, RCS_OK);
  EXPECT_TRUE(host.calls.empty());
}

TEST_F(VcFramework, ChildExitStatesBecomeRequestStatus) {
  ChildRow rows[] = {
      {100, "true", RCS_OK, ""},
      {100, "sh -c 'echo out; echo err >&2; exit 3'", RCS_FAILED, "out\nerr\n"},
      {100, "no-such-program-vc1", RCS_FAILED, "Error: Can't run `no-such-program-vc1': No such file or directory"},
      {101, "kill -9 $$", RCS_FAILED, "Command terminated by signal: Killed"},
      {103, "echo on a terminal; exit 0", RCS_OK, "on a terminal"},
      {103, "printf 'lines\\tand tabs\\nas written\\n'", RCS_OK, "lines\tand tabs\nas written\n"},
  };
  for (auto &row : rows) runRow(row);
  EXPECT_EQ(host.started, host.finished);
}

// A child reads nothing from the program: a command that waits for its
// standard input ends at once. One that runs past the time limit is ended
// with every process it started, and its output says so.
TEST_F(VcFramework, ChildrenReadNothingAndEndWithinTheTimeLimit) {
  ChildRow rows[] = {
      {100, "cat", RCS_OK, ""},
      {101, "read line; echo \"read: $?\"", RCS_OK, "read: 1"},
      {103, "cat; echo ended", RCS_OK, "ended"},
      {100, "sleep 30", RCS_FAILED, "did not finish within 1 seconds and was ended"},
      {101, "echo started; sleep 30 & sleep 30", RCS_FAILED, "started\n\nThe command did not finish within 1"},
      {103, "sleep 30", RCS_FAILED, "did not finish within 1 seconds"},
  };
  // Ended long before the children's own end (30 s), also on a busy
  // machine.
  setenv("TARVEL_VC_TIME_LIMIT", "1", 1);
  for (auto &row : rows) {
    time_t start = time(nullptr);
    runRow(row);
    EXPECT_LE(time(nullptr) - start, 20) << row.command;
  }
  // Commands the back ends run and wait for themselves.
  VcRequest r(&testModule, 101);
  time_t start = time(nullptr);
  char *out = VC(rcsRunShell)("cat; echo one; sleep 30 & sleep 30", r.req);
  EXPECT_LE(time(nullptr) - start, 20);
  EXPECT_STREQ(out, "one\n\nThe command did not finish within 1 seconds and was ended.\n");
  free(out);
  unsetenv("TARVEL_VC_TIME_LIMIT");
  EXPECT_EQ(host.started, host.finished);
}

// The answer goes to the child once, with the terminal's echo off, and is
// never seen in the log; a refused prompt kills the child.
TEST_F(VcFramework, PasswordPromptIsAnsweredThroughTheHost) {
  const char *script = "printf 'Password:'; read pw; printf 'Password:'; echo \" len=${#pw}\"";
  host.password = "s3cret-Word";
  VcRequest r(&testModule, 102);
  r.set(&RCSRequest::src, "x");
  ASSERT_EQ(r.run(script), 1);
  EXPECT_EQ(r.req->status, RCS_OK);
  EXPECT_EQ(host.count(RCS_HOST_ASK_PASSWORD), 1);
  EXPECT_NE(std::string(r.req->output).find("len=11"), std::string::npos) << r.req->output;
  EXPECT_EQ(host.log.find("s3cret"), std::string::npos) << host.log;
  EXPECT_EQ(std::string(r.req->output).find("s3cret"), std::string::npos);

  host.answerPassword = false;
  VcRequest refused(&testModule, 102);
  refused.set(&RCSRequest::src, "x");
  ASSERT_EQ(refused.run("printf 'Password:'; read pw; echo never"), 1);
  EXPECT_TRUE(refused.req->flags & RCS_RF_CANCELLED);
  EXPECT_EQ(refused.req->status, RCS_FAILED);
  EXPECT_EQ(std::string(refused.req->output).find("never"), std::string::npos);
}

// A child on a socket pair that closes its end before the answer is
// written: the write fails quietly and the action completes.
TEST_F(VcFramework, PasswordForAChildThatHasGoneIsDropped) {
  host.password = "late";
  host.passwordDelayMs = 300;
  VcRequest r(&testModule, 104);
  r.set(&RCSRequest::src, "x");
  ASSERT_EQ(r.run("printf 'Password:'; exec <&- >&- 2>&-"), 1);
  EXPECT_EQ(host.count(RCS_HOST_ASK_PASSWORD), 1);
  EXPECT_EQ(r.req->status, RCS_OK);
  EXPECT_EQ(r.req->pid, 0);
}

// The host's dialog processes events while it asks: a second prompt and
// the child's end arrive meanwhile; one answer only, and the request is
// completed once, after the dialog.
TEST_F(VcFramework, OutputArrivingWhileThePasswordIsAsked) {
  host.password = "pw";
  host.passwordDelayMs = 500;
  host.pumpWhileAsking = true;
  int doneBefore = host.done;
  VcRequest r(&testModule, 104);
  r.set(&RCSRequest::src, "x");
  ASSERT_EQ(r.run("printf 'Password:'; sleep 0.1; printf 'Password:'"), 1);
  EXPECT_EQ(host.count(RCS_HOST_ASK_PASSWORD), 1);
  EXPECT_EQ(host.done, doneBefore + 1);
  EXPECT_EQ(r.req->status, RCS_OK);
  EXPECT_STREQ(r.req->output, "Password:Password:");
  EXPECT_EQ(host.started, host.finished);
}

TEST_F(VcFramework, NoPseudoTerminalFailsTheAction) {
  failPtyOpen = true;
  VcRequest r(&testModule, 103);
  r.set(&RCSRequest::src, "x");
  int result = r.run("echo hello");
  failPtyOpen = false;
  EXPECT_EQ(result, 0);
  EXPECT_EQ(r.req->status, RCS_FAILED);
  EXPECT_STREQ(r.req->output, "Cannot create ptys !\n");
}

TEST_F(VcFramework, CommandsRunInTheModulesDirectory) {
  std::string prj = vcScratchDir("rundir");
  std::filesystem::create_directories(prj + "/sub");
  vcWriteFile(prj + "/sub/f.txt", "content\n");
  std::string cwd = std::filesystem::current_path();

  testModule.flags = RCS_MF_IN_FILE_DIR;
  VcRequest inFileDir(&testModule, 100);
  inFileDir.set(&RCSRequest::src, prj + "/sub/f.txt");
  ASSERT_EQ(inFileDir.run("pwd"), 1);
  EXPECT_EQ(std::string(inFileDir.req->output), prj + "/sub\n");
  EXPECT_EQ(std::filesystem::current_path(), cwd);

  // Paths below the project directory are made relative to it.
  testModule.flags = RCS_MF_IN_PRJ | RCS_MF_CUT_PATHS;
  VcRequest cut(&testModule, 100);
  cut.set(&RCSRequest::src, prj + "/sub/f.txt").set(&RCSRequest::prj, prj);
  host.log.clear();
  ASSERT_EQ(cut.run("cat $(SRC)"), 1);
  EXPECT_EQ(std::string(cut.req->output), "content\n");
  EXPECT_NE(host.log.find("$ cd " + prj + "/\n$ cat sub/f.txt\n"), std::string::npos) << host.log;
  EXPECT_EQ(std::filesystem::current_path(), cwd);
  // A path that would begin with "-" keeps "./" and is not an option.
  vcWriteFile(prj + "/-n", "dash\n");
  for (int code : {100, 101}) {
    VcRequest dash(&testModule, code);
    dash.set(&RCSRequest::src, prj + "/-n").set(&RCSRequest::prj, prj);
    ASSERT_EQ(dash.run("cat $(SRC)"), 1);
    EXPECT_EQ(std::string(dash.req->output), "dash\n") << code;
  }
}

TEST_F(VcFramework, EnvironmentAndProgramSearch) {
  std::string dir = vcScratchDir("progs");
  for (const char *d : {"one", "two"}) {
    std::filesystem::create_directories(dir + "/" + d);
    vcWriteFile(dir + "/" + d + "/vcprog", std::string("#!/bin/sh\necho ") + d + " $VCVAR\n");
    chmod((dir + "/" + d + "/vcprog").c_str(), 0755);
  }
  std::string pathOne = "PATH=" + dir + "/one:/usr/bin:/bin", pathTwo = "PATH=" + dir + "/two:" + dir + "/one";
  char *env[] = {pathOne.data(), const_cast<char *>("VCVAR=base"), nullptr};
  VcRequest first(&testModule, 100);
  first.req->environment = env;
  first.req->extra_env = static_cast<char **>(calloc(2, sizeof(char *)));
  first.req->extra_env[0] = strdup("VCVAR=extra");
  ASSERT_EQ(first.run("vcprog"), 1);
  EXPECT_EQ(std::string(first.req->output), "one extra\n");
  EXPECT_EQ(first.req->extra_env, nullptr);
  first.req->environment = nullptr;

  // The directory of the last find is tried before the search path.
  char *env2[] = {pathTwo.data(), nullptr};
  VcRequest second(&testModule, 100);
  second.req->environment = env2;
  ASSERT_EQ(second.run("vcprog"), 1);
  EXPECT_EQ(std::string(second.req->output), "one\n");
  second.req->environment = nullptr;
}

TEST_F(VcFramework, DefaultProcedures) {
  struct {
    const char *ver;
    long status;
    const char *next;
  } versions[] = {{"1.4", RCS_OK, "1.5"}, {"1.2.1.9", RCS_OK, "1.2.1.10"}, {"7", RCS_FAILED, "7"}};
  for (auto &row : versions) {
    VcRequest r(host.module("rcs"), RCS_CHECKIN);
    r.set(&RCSRequest::ver, row.ver);
    VC(defSetNextVersion_action)(nullptr, r.req);
    EXPECT_EQ(r.req->status, row.status);
    EXPECT_STREQ(r.req->ver, row.next);
  }

  std::string dir = vcScratchDir("defaults");
  std::filesystem::create_directories(dir + "/RCS");
  VcRequest repo(host.module("rcs"), RCS_GET_REPOSITORY);
  repo.set(&RCSRequest::src, dir + "/f b.c");
  EXPECT_EQ(repo.run(), 0);
  EXPECT_STREQ(repo.req->rc, (dir + "/RCS/f b.c,v").c_str());
  EXPECT_FALSE(repo.req->flags & RCS_RF_KNOWN);
  vcWriteFile(dir + "/RCS/f b.c,v", "x");
  repo.run();
  EXPECT_TRUE(repo.req->flags & RCS_RF_KNOWN);

  VcRequest rm(host.module("rcs"), RCS_REMOVE);
  rm.run();
  EXPECT_EQ(rm.req->status, RCS_MISSING_FIELD);
  rm.set(&RCSRequest::rc, dir + "/RCS/none,v");
  rm.run();
  EXPECT_EQ(rm.req->status, RCS_OK);

  VcRequest tree(host.module("rcs"), RCS_FREE_REVISION_TREE);
  RCSRevision only = {};
  tree.req->rev_tree = &only;
  tree.run();
  EXPECT_EQ(tree.req->status, RCS_FAILED);
  EXPECT_EQ(tree.req->rev_tree, &only);
  tree.req->rev_tree = nullptr;

  // Renaming moves the repository file next to the new source.
  std::filesystem::create_directories(dir + "/moved/RCS");
  VcRequest ren(host.module("rcs"), RCS_RENAME);
  ren.set(&RCSRequest::rc, dir + "/RCS/f b.c,v").set(&RCSRequest::src, dir + "/f b.c");
  ren.set(&RCSRequest::wrk, dir + "/moved/g.c");
  EXPECT_EQ(ren.run(), 0);
  EXPECT_EQ(ren.req->status, RCS_OK);
  EXPECT_TRUE(std::filesystem::exists(dir + "/moved/RCS/g.c,v"));
  EXPECT_STREQ(ren.req->src, (dir + "/f b.c").c_str());
  EXPECT_STREQ(ren.req->rc, (dir + "/RCS/f b.c,v").c_str());
  ren.set(&RCSRequest::wrk, dir + "/nowhere/g.c").set(&RCSRequest::rc, dir + "/moved/RCS/g.c,v");
  ren.run();
  EXPECT_EQ(ren.req->status, RCS_FAILED);
  EXPECT_STREQ(ren.req->output, "Cannot rename repository file.");

  VcRequest none(host.module("rcs"), RCS_CHECKIN);
  VC(defRCSaction)(nullptr, none.req);
  EXPECT_EQ(none.req->status, RCS_NOT_IMPLEMENTED);
  EXPECT_STREQ(none.req->output, "Function is not implemented...");
}

TEST_F(VcFramework, CreatePathAndReplace) {
  std::string dir = vcScratchDir("paths");
  mode_t old = umask(0);
  EXPECT_EQ(VC(rcsCreatePath)((dir + "/a/b/c").c_str()), 0);
  umask(old);
  struct stat st;
  ASSERT_EQ(stat((dir + "/a/b").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0755u);
  EXPECT_EQ(VC(rcsCreatePath)("relative/path"), -1);

  struct {
    const char *needle, *replacement, *text, *result;
  } rows[] = {{"ab", "x", "abcab", "xcx"}, {"a", "aa", "banana", "baanaanaa"}, {"/p/", "", "/p/a /p/b", "a b"}};
  for (auto &row : rows) {
    char *out = VC(str_replace)(row.needle, row.replacement, strdup(row.text));
    EXPECT_STREQ(out, row.result);
    free(out);
  }
}

} // namespace
