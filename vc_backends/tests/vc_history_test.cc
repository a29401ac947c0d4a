// Whether a name has a history, asked of every back end as the rename
// guard asks it (the repository request on the new name): a name whose
// working file is gone, or that was removed from the repository, still has
// its history and is known; a name never kept is not. With the real rcs,
// cvs and sccs (cssc) and our prcs and p4 stand-ins.
#include <gtest/gtest.h> // before the X headers, which define None

#include "vc_test_host.h"

#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <unistd.h>

namespace {

// Each row drives one run of the test: its script builds a repository and working area, the
// request is sent for the file, and the known flag is checked against the reply. A row with a null
// setup gets its script from setupOf, which picks it by title, so a renamed title needs its branch
// there renamed too. The title also names the scratch directory and the test, so it must be
// unique.
struct Case {
  const char *title;
  const char *key;     // back end
  const char *setup;   // run in the scratch directory ("$R" the repository, "$W" the working area)
  const char *file;    // asked about, in the working area
  bool known;
};

// Without this gtest would print the struct as raw bytes, here mostly pointer values.
void PrintTo(const Case &c, std::ostream *os) { *os << c.title; }

const char *const CVS_MODULE = "cvs -Q -d $R init && mkdir src && cd src && echo a > a.c && echo b > b.c"
                               " && cvs -Q -d $R import -m i mod v s && cd .. && cvs -Q -d $R co -d wa mod";
const char *const PRCS_PROJECT = "mkdir -p wa && cd wa && prcs checkout -f proj >/dev/null && echo a > a.c"
                                 " && echo b > b.c && prcs populate -f proj a.c b.c >/dev/null"
                                 " && prcs checkin -f proj >/dev/null";
// The edit script stands in for the user's editor and rewrites the form passed as $1. The dots in
// its pattern match any character, so brackets and spaces need no quoting.
const char *const P4_DEPOT = "printf '#!/bin/sh\\nsed -i s/.enter.description.here./kept/ \"$1\"\\n' > edit && chmod +x edit"
                             " && export P4EDITOR=\"$PWD/edit\" && mkdir -p wa && cd wa && p4 client >/dev/null && echo a > a.c"
                             " && echo b > b.c && p4 add a.c b.c >/dev/null && p4 submit >/dev/null";

// The parentheses run the first part in a subshell, so its cd and export are undone and the second
// part starts in the scratch directory again.
std::string join(const char *a, const char *b) { return std::string("(") + a + ") && " + b; }

const Case CASES[] = {
    {"rcs_working_file_gone", "rcs", "mkdir -p wa/RCS && cd wa && echo b > b.c && ci -q -t- -mb b.c", "b.c", true},
    {"rcs_never_kept", "rcs", "mkdir -p wa/RCS", "b.c", false},
    {"sccs_working_file_gone", "sccs", "mkdir -p wa/SCCS && cd wa && echo b > b.c && sccs create b.c >/dev/null"
                                       " && rm -f b.c ,b.c", "b.c", true},
    {"cvs_working_file_gone", "cvs", nullptr, "b.c", true},
    {"cvs_removed", "cvs", nullptr, "b.c", true},
    {"cvs_removed_elsewhere", "cvs", nullptr, "b.c", true},
    {"cvs_never_kept", "cvs", nullptr, "new.c", false},
    {"prcs_working_file_gone", "prcs", nullptr, "b.c", true},
    {"prcs_removed_not_yet_checked_in", "prcs", nullptr, "b.c", true},
    {"prcs_removed_and_checked_in", "prcs", nullptr, "b.c", true},
    {"prcs_removed_elsewhere", "prcs", nullptr, "b.c", true},
    {"prcs_never_kept", "prcs", nullptr, "new.c", false},
    {"p4_working_file_gone", "p4", nullptr, "b.c", true},
    {"p4_deleted", "p4", nullptr, "b.c", true},
};

// The set-up of the cases whose script is made of the shared parts.
std::string setupOf(const Case &c) {
  std::string t = c.title;
  if (c.setup) return c.setup;
  if (t == "cvs_working_file_gone") return join(CVS_MODULE, "rm wa/b.c");
  // cvs rm refuses a file that still exists in the working area, hence the plain rm first.
  if (t == "cvs_removed") return join(CVS_MODULE, "cd wa && rm b.c && cvs -Q rm b.c && cvs -Q ci -m gone b.c");
  // The removal is committed from a second checkout; the update then drops b.c from wa as well, so
  // wa itself no longer lists the name.
  if (t == "cvs_removed_elsewhere")
    return join(CVS_MODULE, "cvs -Q -d $R co -d other mod && cd other && rm b.c && cvs -Q rm b.c"
                            " && cvs -Q ci -m gone b.c && cd ../wa && cvs -Q update");
  if (t == "cvs_never_kept") return join(CVS_MODULE, "echo n > wa/new.c");
  if (t == "prcs_working_file_gone") return join(PRCS_PROJECT, "rm wa/b.c");
  if (t == "prcs_removed_not_yet_checked_in")
    return join(PRCS_PROJECT, "cd wa && prcs depopulate -f proj b.c >/dev/null && rm b.c");
  if (t == "prcs_removed_and_checked_in")
    return join(PRCS_PROJECT, "cd wa && prcs depopulate -f proj b.c >/dev/null && rm b.c && prcs checkin -f proj >/dev/null");
  // rm -f succeeds whether or not the merge has already taken b.c away.
  if (t == "prcs_removed_elsewhere")
    return join(PRCS_PROJECT, "mkdir other && cd other && prcs checkout -f proj >/dev/null"
                              " && prcs depopulate -f proj b.c >/dev/null && rm b.c && prcs checkin -f proj >/dev/null"
                              " && cd ../wa && prcs merge -f -s proj >/dev/null && rm -f b.c");
  if (t == "prcs_never_kept") return join(PRCS_PROJECT, "echo n > wa/new.c");
  if (t == "p4_working_file_gone") return join(P4_DEPOT, "rm -f wa/b.c");
  // P4EDITOR is exported again because the export in P4_DEPOT ended with its subshell, and before
  // the cd because edit lies in the scratch directory.
  if (t == "p4_deleted") return join(P4_DEPOT, "export P4EDITOR=\"$PWD/edit\" && cd wa && p4 delete b.c >/dev/null && p4 submit >/dev/null");
  // A title without a branch fails the set-up check instead of testing an empty directory.
  return "false";
}

struct VcHistory : ::testing::TestWithParam<Case> {
  VcTestHost &host = VcTestHost::get();

  static void SetUpTestSuite() {
    std::string home = vcScratchDir("history-home-" + std::to_string(getpid()));
    setenv("HOME", home.c_str(), 1);
    // An inherited CVSROOT must not compete with the repository given by -d or -root.
    unsetenv("CVSROOT");
  }
};

TEST_P(VcHistory, NameWithAHistoryIsKnown) {
  const Case &c = GetParam();
  std::string why;
  ASSERT_TRUE(vcUseStandIns(why)) << why;
  std::string dir = vcScratchDir(std::string("history-") + c.title);
  std::string repo = dir + "/repo", wa = dir + "/wa";
  // Set in this process, so that the set-up shell and later child processes inherit the same
  // values.
  setenv("PRCS_REPOSITORY", repo.c_str(), 1);
  setenv("P4ROOT", repo.c_str(), 1);
  setenv("P4USER", "tester", 1);
  setenv("P4CLIENT", "CL", 1);
  std::string setup = setupOf(c);
  std::string out = vcShell(dir, "export R='" + repo + "' W='" + wa + "'; (" + setup + ") 2>&1 && echo ok");
  // Only the end is compared, as the set-up may print text before "ok". For output shorter than
  // three characters the subtraction would wrap around and substr would throw, so it starts at 0.
  ASSERT_EQ(out.substr(out.size() < 3 ? 0 : out.size() - 3), "ok\n") << setup << "\n" << out;
  // With the working file absent, a positive answer cannot come from finding it on disk.
  if (c.known) {
    ASSERT_FALSE(std::filesystem::exists(wa + "/" + c.file)) << "the working file is gone";
  }

  VcRequest r(host.module(c.key), RCS_GET_REPOSITORY);
  r.set(&RCSRequest::prj, wa).set(&RCSRequest::src, wa + "/" + c.file);
  std::string key = c.key;
  if (key == "cvs") r.set(&RCSRequest::options, "-root" + repo + " -repositorymod");
  if (key == "prcs") r.set(&RCSRequest::prjname, "proj");
  if (key == "p4") r.set(&RCSRequest::options, "-p4client\"CL\" -p4depotdir\"//depot/...\"");
  r.run();
  // A name without a history is no error: the request still succeeds and only the flag differs.
  EXPECT_EQ(r.req->status, RCS_OK) << (r.req->output ? r.req->output : "");
  EXPECT_EQ((r.req->flags & RCS_RF_KNOWN) != 0, c.known) << (r.req->output ? r.req->output : "");
  // For an unknown name nothing is asserted about rc.
  if (c.known) {
    EXPECT_TRUE(r.req->rc && *r.req->rc) << "a repository file";
  }
}

INSTANTIATE_TEST_SUITE_P(EveryBackEnd, VcHistory, ::testing::ValuesIn(CASES),
                         [](const ::testing::TestParamInfo<Case> &info) { return std::string(info.param.title); });

} // namespace
