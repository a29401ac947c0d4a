// The file selection desk's engine on a scratch directory tree: filter
// sets from descriptions, directory reading for tree and pane, path
// normalisation, sizes, mode strings and detail lines.
#include <gtest/gtest.h>
#include <X11/Intrinsic.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "widgets/FileSDScan.h"

namespace {

// A directory tree for one test, removed when the object goes out of scope. Its links cover the
// cases the reader must tell apart: to a directory, to nothing, to a file under a name matching
// "*.c", and to a file under a name that does not.
struct Scratch {
  std::string root;
  Scratch() {
    char tmpl[] = "/tmp/filesd_XXXXXX";
    root = mkdtemp(tmpl);
    // A parent has to stand before its child in this list, as mkdir makes one level only.
    for (const char *d : {"src", "src/sub", "docs", "empty"}) mkdir((root + "/" + d).c_str(), 0755);
    for (const char *f : {"main.c", "util.h", "README", "build.sh", "src/a.c"}) {
      int fd = open((root + "/" + f).c_str(), O_CREAT | O_WRONLY, 0644);
      close(fd);
    }
    chmod((root + "/build.sh").c_str(), 0755);
    // A relative link target is resolved from the link's own directory, so these links work
    // whatever the working directory is.
    symlink("src", (root + "/linkdir").c_str());
    symlink("nowhere", (root + "/dangling").c_str());
    symlink("main.c", (root + "/linkfile.c").c_str());
    symlink("README", (root + "/linkreadme").c_str());
  }
  ~Scratch() { std::system(("rm -rf '" + root + "'").c_str()); }
};

// Copies the names in the order returned, so that comparing the result checks the sorting as well
// and the entries can be freed.
std::vector<std::string> names(XmFileSDEntry *e, int n) {
  std::vector<std::string> r;
  for (int i = 0; i < n; i++) r.push_back(e[i].name);
  return r;
}

std::string cwd() {
  char buf[PATH_MAX];
  return getcwd(buf, sizeof buf) ? buf : "";
}

}  // namespace

TEST(FileSDFilters, DescriptionsBecomeSetsAfterTheUserPattern) {
  XmFileSDPatternSets sets = {};
  int bad = 0;
  // The result counts the sets after the user pattern: "Sources" and the added "All files" make 2,
  // although sets 0 to 2 are filled.
  EXPECT_EQ(XmFileSDBuildPatternSets(&sets, "", "Sources|*.c;*.h", &bad), 2);
  EXPECT_EQ(bad, 0);
  EXPECT_STREQ(sets.sets[0].description, "User Pattern");
  EXPECT_STREQ(sets.sets[1].description, "Sources");
  EXPECT_EQ(sets.sets[1].count, 2);
  EXPECT_STREQ(sets.sets[1].patterns[0], "*.c");
  EXPECT_STREQ(sets.sets[1].patterns[1], "*.h");
  EXPECT_STREQ(sets.sets[1].patternText, "*.c; *.h");
  EXPECT_STREQ(sets.sets[2].description, "All files");
  EXPECT_STREQ(sets.sets[2].patternText, "*");
  EXPECT_EQ(XmFileSDFindSet(&sets, "*.c; *.h"), 1);
  // An unknown text yields 0, the index of the user pattern's set.
  EXPECT_EQ(XmFileSDFindSet(&sets, "*.x"), 0);
  // A pattern must cover the whole name, so "*.c" refuses "main.cc" and "a.c.bak". A leading dot
  // gets no special treatment: "*" accepts ".hidden".
  struct {
    int set;
    const char *name;
    bool match;
  } rows[] = {
    {1, "main.c", true},  {1, "util.h", true}, {1, "main.cc", false}, {1, "README", false},
    {1, "a.c.bak", false}, {2, "README", true}, {2, ".hidden", true},
  };
  for (auto &r : rows) EXPECT_EQ(XmFileSDMatch(&sets.sets[r.set], r.name), r.match) << r.set << " " << r.name;

  // An empty description gives "All files" alone; the user pattern splits at ";".
  EXPECT_EQ(XmFileSDBuildPatternSets(&sets, "*.sh;READ*", "", &bad), 1);
  // "*.sh;READ*" gives the user set two patterns, and matching one of them is enough.
  EXPECT_EQ(sets.sets[0].count, 2);
  EXPECT_TRUE(XmFileSDMatch(&sets.sets[0], "build.sh"));
  EXPECT_TRUE(XmFileSDMatch(&sets.sets[0], "README"));
  EXPECT_FALSE(XmFileSDMatch(&sets.sets[0], "main.c"));
  // A user pattern that does not compile matches nothing and is reported.
  EXPECT_EQ(XmFileSDSetUserPattern(&sets, "[*.c"), 1);
  EXPECT_FALSE(XmFileSDMatch(&sets.sets[0], "main.c"));
  XmFileSDFreePatternSets(&sets);
}

TEST(FileSDRead, TreeAndPaneKeepTheirEntriesAndTheWorkingDirectoryStays) {
  Scratch s;
  std::string before = cwd();
  XmFileSDPatternSets sets = {};
  XmFileSDBuildPatternSets(&sets, "*.c", "", NULL);
  XmFileSDEntry *e = nullptr;

  int n = XmFileSDReadDirectory(s.root.c_str(), XmFILESD_READ_TREE, NULL, 1, &e);
  // The tree gets directories and links to directories, without "..", in sorted order.
  EXPECT_EQ(names(e, n), (std::vector<std::string>{"docs", "empty", "linkdir", "src"}));
  XmFileSDFreeEntries(e, n);

  // The filter looks at a link's own name: linkfile.c passes "*.c", while linkreadme, which also
  // leads to a regular file, is left out.
  n = XmFileSDReadDirectory(s.root.c_str(), XmFILESD_READ_PANE, &sets.sets[0], 1, &e);
  // ".." and directories always, the dangling link never, files through the filter.
  EXPECT_EQ(names(e, n),
            (std::vector<std::string>{"..", "docs", "empty", "linkdir", "linkfile.c", "main.c", "src"}));
  for (int i = 0; i < n; i++)
    if (std::string(e[i].name) == "linkdir") {
      // The text stored in the link, not a resolved path.
      EXPECT_STREQ(e[i].linkTarget, "src");
      ASSERT_NE(e[i].targetStat, nullptr);
      EXPECT_TRUE(S_ISDIR(e[i].targetStat->st_mode));
      // st describes the link itself and targetStat what it leads to, so one entry answers both
      // questions.
      EXPECT_TRUE(S_ISLNK(e[i].st.st_mode));
    }
  XmFileSDFreeEntries(e, n);

  // Unreadable, missing and relative directories give no entries.
  EXPECT_EQ(XmFileSDReadDirectory((s.root + "/missing").c_str(), XmFILESD_READ_PANE, NULL, 1, &e), 0);
  EXPECT_EQ(e, nullptr);
  EXPECT_EQ(XmFileSDReadDirectory("relative", XmFILESD_READ_PANE, NULL, 1, &e), 0);
  EXPECT_TRUE(XmFileSDHasSubdirectory((s.root + "/src").c_str()));
  EXPECT_FALSE(XmFileSDHasSubdirectory((s.root + "/empty").c_str()));
  // A directory that cannot be read counts as having no subdirectory.
  EXPECT_FALSE(XmFileSDHasSubdirectory((s.root + "/missing").c_str()));
  EXPECT_EQ(cwd(), before);
  XmFileSDFreePatternSets(&sets);
}

TEST(FileSDPaths, NormalisationOfAbsoluteAndRelativePaths) {
  Scratch s;
  std::string before = cwd();
  char out[PATH_MAX];
  ASSERT_EQ(chdir(s.root.c_str()), 0);
  char real[PATH_MAX];
  // getcwd() reports a path without symbolic links, so results for relative paths are compared
  // with the resolved root, which differs from s.root if the temporary directory is reached
  // through a link.
  ASSERT_NE(realpath(s.root.c_str(), real), nullptr);
  std::string r = real;
  // "." is dropped, ".." cancels the first "sub", and the final slashes go, which leaves
  // "/src/sub" under the root as it was given.
  std::string abs = s.root + "/src/./sub/../sub//";
  EXPECT_STREQ(XmFileSDNormalizePath(abs.c_str(), out), (s.root + "/src/sub").c_str());
  // ".." at the root stays at the root.
  EXPECT_STREQ(XmFileSDNormalizePath("/..//./", out), "/");
  EXPECT_EQ(XmFileSDNormalizePath((s.root + "/main.c").c_str(), out), nullptr);  // not a directory
  EXPECT_EQ(XmFileSDNormalizePath((s.root + "/missing").c_str(), out), nullptr);
  EXPECT_STREQ(XmFileSDNormalizePath("src", out), (r + "/src").c_str());
  EXPECT_STREQ(XmFileSDNormalizePath("src/sub", out), (r + "/src/sub").c_str());
  // The link is followed, so the result names src and not linkdir.
  EXPECT_STREQ(XmFileSDNormalizePath("linkdir/sub", out), (r + "/src/sub").c_str());
  // For a relative path the last part may be missing as long as its parent exists; the absolute
  // path to a missing name above is refused.
  EXPECT_STREQ(XmFileSDNormalizePath("src/newname", out), (r + "/src/newname").c_str());
  EXPECT_EQ(XmFileSDNormalizePath("missing/x", out), nullptr);
  EXPECT_EQ(cwd(), r);  // normalising never moves the working directory
  // Restored before the scratch tree is removed, so that later tests do not start in a deleted
  // directory.
  ASSERT_EQ(chdir(before.c_str()), 0);
}

TEST(FileSDDetail, SizesModesNamesAndLines) {
  // Groups of three digits are counted from the right, and their separators alternate, starting
  // with ".": 1234567890 gives "1.234,567.890".
  struct {
    unsigned long long size;
    const char *text;
  } sizes[] = {{0, "0"}, {999, "999"}, {1000, "1.000"}, {1234567, "1,234.567"},
               {1234567890, "1.234,567.890"}, {12345678901234ULL, "12,345.678,901.234"}};
  char buf[40];
  for (auto &r : sizes) {
    XmFileSDFormatSize(r.size, buf);
    EXPECT_STREQ(buf, r.text) << r.size;
  }
  // A set-id or sticky bit replaces the x of its triple, in lower case if x is set and in upper
  // case if not: 04755 shows "rws" and 04644 shows "rwS".
  struct {
    mode_t mode;
    const char *text;
  } modes[] = {
    {S_IFREG | 04755, "-rwsr-xr-x"}, {S_IFDIR | 01777, "drwxrwxrwt"}, {S_IFREG | 04644, "-rwSr--r--"},
    {S_IFDIR | 02750, "drwxr-s---"}, {S_IFDIR | 01776, "drwxrwxrwT"}, {S_IFLNK | 0777, "lrwxrwxrwx"},
    {S_IFIFO | 0600, "prw-------"},  {S_IFSOCK | 0755, "srwxr-xr-x"}, {S_IFCHR | 0620, "crw--w----"},
    {S_IFBLK | 0660, "brw-rw----"},
  };
  for (auto &r : modes) {
    struct stat st = {};
    st.st_mode = r.mode;
    XmFileSelectionDeskConvertStatToString(&st, buf);
    EXPECT_STREQ(buf, r.text);
  }
  XmFileSDNameCache cache = {};
  // An id without an account is shown as its number.
  EXPECT_STREQ(GetUserName(&cache, 12345), "12345");
  EXPECT_STREQ(GetUserName(&cache, 0), "root");
  // Comparing the pointers, not the text, shows that the second call returns the stored string.
  const char *again = GetUserName(&cache, 0);
  EXPECT_EQ(again, GetUserName(&cache, 0));  // from the cache
  EXPECT_STREQ(GetGroupName(&cache, 54321), "54321");

  // The name and link target are literals, so this entry must not be handed to
  // XmFileSDFreeEntries.
  XmFileSDEntry e = {};
  e.name = (char *)"big.bin";
  e.st.st_mode = S_IFREG | 0640;
  e.st.st_uid = 12345;
  e.st.st_gid = 0;
  e.st.st_size = 1234567;
  // The line shows local time; a fixed zone keeps the expected text the same on machines set to
  // other zones.
  setenv("TZ", "UTC", 1);
  tzset();
  // 1970 has 365 days, so day 366 counted from 0 is the second of January 1971.
  e.st.st_mtime = 86400 * 366;  // 1971-01-02
  char *line = XmFileSDDetailLine(&cache, &e);
  // The last field holds the link target and is a single blank for an entry without one.
  EXPECT_STREQ(line, "big.bin|12345|root|1,234.567|01/02/1971 00:00:00|-rw-r-----| ");
  XtFree(line);
  e.linkTarget = (char *)"target";
  line = XmFileSDDetailLine(&cache, &e);
  EXPECT_EQ(std::string(line).substr(std::string(line).rfind('|')), "|target");
  XtFree(line);
  XmFileSDFreeNameCache(&cache);
}

TEST(FileSDNames, DraggedNamesSplitAndJoin) {
  Scratch s;
  // An existing file, a directory written with a final slash, and a name that does not exist.
  std::string a = s.root + "/main.c", b = s.root + "/src/", gone = s.root + "/gone.c";
  std::string value = a + "|" + gone + "|" + b;
  char **names = nullptr;
  int n = XmFileSDSplitNames(value.c_str(), value.size(), &names);
  ASSERT_EQ(n, 2);
  EXPECT_EQ(std::string(names[0]), a);
  EXPECT_EQ(std::string(names[1]), s.root + "/src");  // no final "/"
  // Joining puts "|" between the names and none at the end.
  char *joined = XmFileSDJoinNames(names, n);
  EXPECT_EQ(std::string(joined), a + "|" + s.root + "/src");
  XtFree(joined);
  XmFileSDFreeNames(names, n);
  // A value with no existing name delivers nothing.
  EXPECT_EQ(XmFileSDSplitNames(gone.c_str(), gone.size(), &names), 0);
  EXPECT_EQ(names, nullptr);
  // The value need not end in NUL.
  std::string twice = a + "XYZ";
  // The length stops the value before "XYZ". Reading on would give a name that does not exist, and
  // the count would be 0.
  n = XmFileSDSplitNames(twice.c_str(), a.size(), &names);
  EXPECT_EQ(n, 1);
  XmFileSDFreeNames(names, n);
}
