// Path search, path splitting, user identity, access and copying.
#include "base/paths.h"

#include "scratch.h"

#include <gtest/gtest.h>
#include <clocale>
#include <regex.h>
// After gtest: the X headers define None and Bool.
#include <X11/Intrinsic.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using BasePaths = ScratchDirTest;

// Exercises the path and user helpers on real files in a scratch directory, on literal strings and
// on stat records filled in by hand. The helpers depend on process-wide state: the environment,
// the locale, the working directory and globals such as xjtHOME and xjtUID. Tests that set these
// globals, the locale or the working directory to values of their own save the old ones and put
// them back at the end, because later tests in the process share them. str, like the take lambdas,
// turns a null result into the text (null), so that a failed lookup shows as a mismatch; take also
// releases the string.
std::string str(const char *s) { return s ? s : "(null)"; }

TEST_F(BasePaths, FindPathExpandsHomeAndVariablesAndSearchesTheList) {
  mkdir((dir + "/lib").c_str(), 0755);
  mkdir((dir + "/sub").c_str(), 0755);
  mkdir((dir + "/sub/lib").c_str(), 0755);
  spit(dir + "/lib/x.so", "x");
  spit(dir + "/sub/lib/y.so", "y");
  setenv("TVBASE_ROOT", dir.c_str(), 1);
  char *savedHome = xjtHOME;
  // xjtHOME now points into the buffer of dir, which goes away with the fixture, so the old
  // pointer must be back before the test ends.
  xjtHOME = const_cast<char *>(dir.c_str());

  EXPECT_EQ(str(XjtFindPath("$(TVBASE_ROOT)/lib/x.so", ".:..")), dir + "/lib/x.so");
  // A name that is absolute after expansion and exists needs no search list.
  EXPECT_EQ(str(XjtFindPath("${TVBASE_ROOT}/lib/x.so", nullptr)), dir + "/lib/x.so");
  EXPECT_EQ(str(XjtFindPath("$TVBASE_ROOT/lib/x.so", nullptr)), dir + "/lib/x.so");
  EXPECT_EQ(str(XjtFindPath("~/lib/x.so", nullptr)), dir + "/lib/x.so");
  // Unknown variables vanish; relative names are tried along the list in
  // order, empty entries skipped.
  std::string list = "::" + dir + "/nowhere:" + dir + "/sub:" + dir;
  // The variable expands to nothing and leaves lib/x.so. It is missing below nowhere and sub, so
  // the last entry, dir itself, supplies it.
  EXPECT_EQ(str(XjtFindPath("$(TVBASE_NO_SUCH)lib/x.so", list.c_str())), dir + "/lib/x.so");
  EXPECT_EQ(str(XjtFindPath("lib/y.so", list.c_str())), dir + "/sub/lib/y.so");
  // An absolute name that does not exist is tried below the directories.
  EXPECT_EQ(str(XjtFindPath("/lib/y.so", (dir + "/sub").c_str())), dir + "/sub//lib/y.so");
  EXPECT_EQ(XjtFindPath("lib/none.so", list.c_str()), nullptr);

  // The caller's environment array instead of the process environment.
  std::string entry = "HOMEX=" + dir;
  // Laid out like environ: NAME=value strings closed by a null pointer.
  char *env[] = {const_cast<char *>(entry.c_str()), nullptr};
  EXPECT_EQ(str(XjtFindPathExt("${HOMEX}/lib/x.so", nullptr, env)), dir + "/lib/x.so");
  // TVBASE_ROOT is set in the process but not in env, so it expands to nothing and leaves
  // /lib/x.so, with no list to search.
  EXPECT_EQ(XjtFindPathExt("$(TVBASE_ROOT)/lib/x.so", nullptr, env), nullptr);

  // Over-long expansions are refused, not written past the buffer.
  std::string huge(3000, 'a');
  setenv("TVBASE_HUGE", huge.c_str(), 1);
  // The slash and two values of 3000 characters make 6001.
  EXPECT_EQ(XjtFindPath("/$(TVBASE_HUGE)$(TVBASE_HUGE)", "."), nullptr);
  std::string longName(5000, 'b');
  EXPECT_EQ(XjtFindPath(longName.c_str(), "."), nullptr);
  EXPECT_EQ(XjtFindPath("x", std::string(5000, 'd').c_str()), nullptr);
  unsetenv("TVBASE_HUGE");
  xjtHOME = savedHome;
}

TEST(BasePathsText, PatternsSplittingAndTilde) {
  // XtFree ignores null, so take can be used on results that may be missing.
  auto take = [](char *s) {
    std::string r = s ? s : "(null)";
    XtFree(s);
    return r;
  };
  // The star becomes .*, the dot is escaped and the whole is anchored, so that the expression must
  // match the entire name.
  EXPECT_EQ(take(XjtGetMatchPattern("*.c")), "^.*\\.c$");
  // The pattern ends at the slash: only a? is translated.
  EXPECT_EQ(take(XjtGetMatchPattern("a?/b")), "^a.$");
  EXPECT_EQ(take(XjtGetExtFromPattern("src.d/*.tar.gz")), "gz");
  // The dot in src.d belongs to the directory and does not start an extension.
  EXPECT_EQ(take(XjtGetExtFromPattern("src.d/Makefile")), "(null)");

  // The dir, base and suffix columns are the result when all three parts are asked for; name is
  // the base when no suffix is asked for. Null and empty differ: io has no slash and gives a null
  // directory, /io.c gives an empty one, and likewise io has a null suffix but x. an empty one.
  const struct {
    const char *path, *dir, *base, *suffix, *name;
  } rows[] = {
      {"/usr/src/io.c", "/usr/src", "io", "c", "io.c"},
      {"io", "(null)", "io", "(null)", "io"},
      {"/io.c", "", "io", "c", "io.c"},
      {"a/.profile", "a", "", "profile", ".profile"},
      {"a/x.", "a", "x", "", "x."},
      {"a/b.c.d", "a", "b.c", "d", "b.c.d"},
  };
  for (const auto &row : rows) {
    char *d, *b, *s;
    XjtSplitPath(row.path, &d, &b, &s);
    EXPECT_EQ(take(d), row.dir) << row.path;
    EXPECT_EQ(take(b), row.base) << row.path;
    EXPECT_EQ(take(s), row.suffix) << row.path;
    // With a null suffix pointer nothing is split off: a/b.c.d gives b.c.d here, but b.c above.
    XjtSplitPath(row.path, nullptr, &b, nullptr);
    EXPECT_EQ(take(b), row.name) << row.path;
  }

  char *savedHome = xjtHOME;
  xjtHOME = const_cast<char *>("/home/tv");
  EXPECT_EQ(take(XjtExpandTilde("~/x")), "/home/tv/x");
  EXPECT_EQ(take(XjtExpandTilde("~")), "/home/tv");
  EXPECT_EQ(take(XjtExpandTilde("~nosuchuser_tv/x")), "~nosuchuser_tv/x");
  EXPECT_EQ(take(XjtExpandTilde("a/~/x")), "a/~/x");
  struct passwd *root = getpwuid(0);
  ASSERT_NE(root, nullptr);
  // The name and home directory come from the password entry of uid 0, so the test does not depend
  // on how that account is set up.
  EXPECT_EQ(take(XjtExpandTilde((std::string("~") + root->pw_name + "/y").c_str())),
            std::string(root->pw_dir) + "/y");
  EXPECT_EQ(XjtExpandTilde(nullptr), nullptr);
  xjtHOME = savedHome;
}

// File names of any bytes: shown with the bytes that are no characters
// escaped, and matched by a wildcard, in a UTF-8 locale and in C.
TEST(BasePathsText, NamesOfAnyBytesAreShownAndMatched) {
  // Copied into a string, because later setlocale calls may overwrite the returned buffer.
  std::string saved = setlocale(LC_ALL, nullptr);
  auto take = [](char *s) {
    std::string r = s ? s : "(null)";
    XtFree(s);
    return r;
  };
  char *re = XjtGetMatchPattern("*.c");
  regex_t sources;
  for (const char *locale : {"C.UTF-8", "C"}) {
    ASSERT_NE(setlocale(LC_ALL, locale), nullptr);
    // The expression is compiled again in each round, since regcomp interprets it under the locale
    // in force.
    ASSERT_EQ(regcomp(&sources, re, REG_NOSUB), 0);
    bool utf8 = MB_CUR_MAX > 1;
    // The literal is split before the d because a hex escape takes in every hex digit that
    // follows, and d is one. In cut\xc3.c the byte C3 opens a two-byte UTF-8 sequence that the dot
    // does not continue, so it must be shown escaped.
    const struct {
      const char *name, *shownUtf8;
      bool source;
    } rows[] = {
        {"plain.c", "plain.c", true},
        {"\xc3\xbcn\xc3\xaf c\xc3\xb8" "d\xc3\xa9.c", "\xc3\xbcn\xc3\xaf c\xc3\xb8" "d\xc3\xa9.c", true},
        {"bad\xff\xfename.c", "bad\\xFF\\xFEname.c", true},
        {"cut\xc3.c", "cut\\xC3.c", true},
        {"bad\xff.h", "bad\\xFF.h", false},
    };
    for (const auto &row : rows) {
      std::string shown = take(XjtShownFileName(row.name));
      // In the C locale a name may come back unchanged or with escapes; both are accepted.
      if (utf8)
        EXPECT_EQ(shown, row.shownUtf8) << locale << " " << row.name;
      else
        EXPECT_TRUE(shown == row.name || shown.find("\\x") != std::string::npos) << locale << " " << row.name;
      // XjtMatchFileName returns 0 for a match, as regexec does.
      EXPECT_EQ(XjtMatchFileName(&sources, row.name) == 0, row.source) << locale << " " << row.name;
    }
    regfree(&sources);
  }
  XtFree(re);
  setlocale(LC_ALL, saved.c_str());
}

TEST(BasePathsUser, IdentityIsRecordedOnce) {
  XjtInitializeUser();
  EXPECT_EQ(xjtUID, getuid());
  ASSERT_GE(xjtNumGIDs, 1);
  EXPECT_EQ(xjtGIDs[0], getgid());
  // The supplementary groups may include the primary one again, so the list must be free of
  // duplicates.
  for (int i = 0; i < xjtNumGIDs; ++i)
    for (int j = i + 1; j < xjtNumGIDs; ++j)
      EXPECT_NE(xjtGIDs[i], xjtGIDs[j]);
  gid_t *groups = xjtGIDs;
  XjtInitializeUser();
  // The same pointer shows that the second call kept the first array.
  EXPECT_EQ(xjtGIDs, groups);
  if (struct passwd *pw = getpwuid(getuid())) {
    EXPECT_EQ(str(xjtUSER), pw->pw_name);
  }

  // Without HOME the password entry gives it, and HOME is set from it.
  std::string saved = getenv("HOME") ? getenv("HOME") : "";
  unsetenv("HOME");
  unsetenv("USER");
  struct passwd *pw = getpwuid(getuid());
  ASSERT_NE(pw, nullptr);
  EXPECT_EQ(str(XjtGetHomeDir()), pw->pw_dir);
  EXPECT_EQ(str(getenv("HOME")), pw->pw_dir);
  setenv("HOME", saved.c_str(), 1);
}

// Access is judged by the one class of bits that applies: owner, else
// group, else others.
TEST(BasePathsUser, AccessUsesTheBitsThatApplyToTheUser) {
  XjtInitializeUser();
  uid_t savedUid = xjtUID;
  int savedNum = xjtNumGIDs;
  gid_t *savedGids = xjtGIDs;
  gid_t groups[] = {100, 200};
  xjtUID = 1000;
  xjtNumGIDs = 2;
  // groups lives on the stack, so xjtGIDs must be restored before this function returns.
  xjtGIDs = groups;
  const uid_t me = 1000, other = 2000;
  // 200 is the second entry of groups, so a check of the first group alone would fail the rows
  // with mine.
  const gid_t mine = 200, theirs = 300;
  // ask is 4 for reading and 2 for writing. Reading a directory also needs the execute bit: 0744
  // gives others only 4 and is refused, 0755 gives them 5 and passes. With mode 0604 a group
  // member is refused, because the group digit 0 decides and the 4 for others is not consulted.
  const struct {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    int ask;
    int want;
  } rows[] = {
      {other, theirs, S_IFREG | 0644, 4, 1},
      {other, theirs, S_IFREG | 0644, 2, 0},
      {other, theirs, S_IFDIR | 0744, 4, 0},  // others may not search
      {other, theirs, S_IFDIR | 0755, 4, 1},
      {other, mine, S_IFREG | 0640, 4, 1},
      {other, mine, S_IFREG | 0660, 2, 1},
      {other, mine, S_IFDIR | 0740, 4, 0},
      {me, theirs, S_IFREG | 0600, 4, 1},
      {me, theirs, S_IFDIR | 0700, 2, 1},
      {me, theirs, S_IFREG | 0400, 2, 0},
      // Bits of another class do not help.
      {me, theirs, S_IFREG | 0044, 4, 0},
      {me, mine, S_IFREG | 0066, 2, 0},
      {other, mine, S_IFREG | 0604, 4, 0},
      {other, mine, S_IFREG | 0402, 2, 0},
      {other, theirs, S_IFREG | 0660, 4, 0},
      {other, theirs, S_IFREG | 0777, 1, 0},  // only 4 and 2 are judged
  };
  for (const auto &row : rows) {
    struct stat st = {};
    st.st_uid = row.uid;
    st.st_gid = row.gid;
    st.st_mode = row.mode;
    EXPECT_EQ(XjtAccess(&st, row.ask), row.want)
        << "uid " << row.uid << " gid " << row.gid << " mode " << std::oct << row.mode << " ask "
        << row.ask;
  }
  xjtUID = 0;
  struct stat st = {};
  st.st_uid = other;
  // No permission bits at all, so only the uid of 0 can grant the access.
  st.st_mode = S_IFREG;
  EXPECT_TRUE(XjtAccess(&st, 2)) << "the superuser may do everything";
  xjtUID = savedUid;
  xjtNumGIDs = savedNum;
  xjtGIDs = savedGids;
}

TEST_F(BasePaths, CopyFileResults) {
  // The sizes are empty, a single byte, both sides of the 8 KiB mark and, with 24573 bytes, a
  // longer file that is no multiple of it.
  for (size_t size : {0u, 1u, 8191u, 8192u, 3 * 8191u}) {
    SCOPED_TRACE(size);
    std::string data;
    // As 7 and 256 have no common factor, the bytes run through all 256 values, zero included,
    // before they repeat.
    for (size_t i = 0; i < size; ++i)
      data += static_cast<char>(i * 7);
    spit(dir + "/src", data);
    chmod((dir + "/src").c_str(), 0640);
    EXPECT_EQ(XjtCopyFile((dir + "/src").c_str(), (dir + "/dst").c_str()), 0);
    EXPECT_EQ(slurp(dir + "/dst"), data);
  }
  spit(dir + "/self", "keep");
  // Opening the destination with truncation would empty the source here, so the content is checked
  // as well as the result.
  EXPECT_EQ(XjtCopyFile((dir + "/self").c_str(), (dir + "/self").c_str()), 0);
  EXPECT_EQ(slurp(dir + "/self"), "keep");

  // Through a symbolic link at the destination the link's target is written.
  spit(dir + "/target", "old");
  ASSERT_EQ(symlink((dir + "/target").c_str(), (dir + "/link").c_str()), 0);
  EXPECT_EQ(XjtCopyFile((dir + "/self").c_str(), (dir + "/link").c_str()), 0);
  EXPECT_EQ(slurp(dir + "/target"), "keep");
  struct stat st;
  // lstat looks at the link itself; stat would follow it and report the target.
  ASSERT_EQ(lstat((dir + "/link").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));

  // The results tell the failures apart: -2 for a missing source, -3 for a destination that cannot
  // be created, -4 for a source that opens but cannot be read.
  EXPECT_EQ(XjtCopyFile((dir + "/missing").c_str(), (dir + "/dst").c_str()), -2);
  EXPECT_EQ(XjtCopyFile((dir + "/self").c_str(), (dir + "/no/such/dir").c_str()), -3);
  mkdir((dir + "/d").c_str(), 0755);
  spit(dir + "/d/f", "f");
  EXPECT_EQ(XjtCopyFile(dir.c_str(), (dir + "/dst2").c_str()), -4) << "a directory cannot be read";
}

TEST_F(BasePaths, FullPathOfFilesAndDirectories) {
  char saved[PATH_MAX];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  char real[PATH_MAX];
  // dir may lead through symbolic links, so the expected names are built from its resolved form.
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  mkdir((dir + "/d").c_str(), 0755);
  spit(dir + "/d/f", "f");
  char buf[XJT_PATH_MAX];
  EXPECT_EQ(str(XjtGetFullPath(buf, (dir + "/d/f").c_str())), std::string(real) + "/d/f");
  EXPECT_EQ(str(XjtGetFullPath(buf, (dir + "/d").c_str())), std::string(real) + "/d");
  EXPECT_EQ(str(XjtGetFullPath(buf, "/etc")), "/etc");
  // The last component need not exist, but its directory must: nodir/f below gives null.
  EXPECT_EQ(str(XjtGetFullPath(buf, "/etc/no-such-file")), "/etc/no-such-file");
  EXPECT_EQ(str(XjtGetFullPath(buf, "/no-such-file")), "/no-such-file");
  ASSERT_EQ(chdir(dir.c_str()), 0);
  EXPECT_EQ(str(XjtGetFullPath(buf, "d/f")), std::string(real) + "/d/f");
  EXPECT_EQ(str(XjtGetFullPath(buf, "f")), std::string(real) + "/f");
  EXPECT_EQ(XjtGetFullPath(buf, "nodir/f"), nullptr);
  char now[PATH_MAX];
  EXPECT_STREQ(getcwd(now, sizeof now), real) << "the working directory is restored";
  // The working directory has to leave dir before TearDown removes it.
  ASSERT_EQ(chdir(saved), 0);
  EXPECT_TRUE(XjtIsFileExist(dir.c_str()));
  EXPECT_FALSE(XjtIsFileExist((dir + "/none").c_str()));
}

}  // namespace
