// Ini files: reading, writing, deleting, and safe rewriting.
#include "base/ini.h"

#include "scratch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

// Runs the ini functions on real files in a scratch directory and compares both the parsed pairs
// and the exact text left on disk. The fixture holds the path that its read and write helpers pass
// on, so a test switches to another file by assigning path. Tests usually lay down a file with
// spit, change it through the library, and check it with read or slurp. Listing the directory
// afterwards shows whether a rewrite left a temporary file behind.
class BaseIni : public ScratchDirTest {
protected:
  void SetUp() override {
    ScratchDirTest::SetUp();
    path = dir + "/tarvel.ini";
  }

  // The section as read, or nullopt-like empty with ok false.
  Pairs read(const char *section, bool *ok = nullptr) {
    // These stay uninitialized on purpose of the call: XjtReadIni must set all three even when it
    // fails, because the loop and the free calls below use them either way.
    char **keys, **values;
    int count;
    bool got = XjtReadIni(path.c_str(), section, &keys, &values, &count);
    if (ok)
      *ok = got;
    Pairs pairs;
    for (int i = 0; i < count; ++i) {
      pairs.emplace_back(keys[i], values[i]);
      // The caller owns each key and value string as well as the two arrays, all released with
      // free.
      free(keys[i]);
      free(values[i]);
    }
    free(keys);
    free(values);
    if (!got) {
      EXPECT_EQ(count, 0);
    }
    return pairs;
  }

  // The count comes from keys alone, so values needs at least as many elements. A null value is
  // allowed.
  int write(const char *section, std::vector<const char *> keys, std::vector<const char *> values) {
    return XjtWriteIni(path.c_str(), section, keys.data(), values.data(), static_cast<int>(keys.size()));
  }

  // The order of readdir is unspecified, so a test that expects more than one name has to sort the
  // result first.
  std::vector<std::string> entries() {
    std::vector<std::string> names;
    DIR *d = opendir(dir.c_str());
    while (struct dirent *e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    return names;
  }

  std::string path;
};

const char *kSample =
    "# settings\n"
    "[Other]\n"
    "a = other\n"
    "[Tools]\n"
    "; a comment = not an entry\n"
    "a = 1\n"
    "b=2\n"
    "  c   =   x y  \n"
    "no equals here\n"
    ".* old-style comment\n"
    "\n"
    "[Last]\n"
    "z = 26";  // no newline at the end

TEST_F(BaseIni, ReadsEntriesOfTheFirstSectionOnly) {
  spit(path, kSample);
  bool ok;
  // Blanks before the key and around the equals sign are dropped, but those at the end of the
  // value stay, hence "x y  ". Comment lines and the line without an equals sign give no pair.
  EXPECT_EQ(read("Tools", &ok), (Pairs{{"a", "1"}, {"b", "2"}, {"c", "x y  "}}));
  EXPECT_TRUE(ok);
  EXPECT_EQ(read("Last"), (Pairs{{"z", "26"}}));
  EXPECT_EQ(read("Other"), (Pairs{{"a", "other"}}));
  EXPECT_EQ(read("tools", &ok), Pairs{}) << "section names are case sensitive";
  EXPECT_FALSE(ok);

  path = dir + "/missing.ini";
  // Non-null pointers and a count of 7 go in, so the checks prove that a failed read overwrites
  // the outputs.
  char **keys = reinterpret_cast<char **>(1), **values = keys;
  int count = 7;
  EXPECT_FALSE(XjtReadIni(path.c_str(), "Tools", &keys, &values, &count));
  EXPECT_EQ(keys, nullptr);
  EXPECT_EQ(values, nullptr);
  EXPECT_EQ(count, 0);
}

TEST_F(BaseIni, WriteReplacesAndAddsKeysAndKeepsEverythingElse) {
  spit(path, kSample);
  EXPECT_EQ(write("Tools", {"b", "d"}, {"new b", nullptr}), 1);
  // Within the section the comment lines come first, then the written entries in the order given,
  // then the remaining old lines unchanged. A null value is written as an empty one, and the last
  // line of the file gains its newline.
  EXPECT_EQ(slurp(path),
            "# settings\n"
            "[Other]\n"
            "a = other\n"
            "[Tools]\n"
            "; a comment = not an entry\n"
            ".* old-style comment\n"
            "b = new b\n"
            "d = \n"
            "a = 1\n"
            "  c   =   x y  \n"
            "no equals here\n"
            "\n"
            "[Last]\n"
            "z = 26\n");
  EXPECT_EQ(read("Tools"), (Pairs{{"b", "new b"}, {"d", ""}, {"a", "1"}, {"c", "x y  "}}));

  // Into the last section, which ends at the end of the file.
  EXPECT_EQ(write("Last", {"z", "", nullptr}, {"0", "skipped", "skipped"}), 1);
  EXPECT_EQ(read("Last"), (Pairs{{"z", "0"}}));
}

TEST_F(BaseIni, WriteCreatesSectionsAndFiles) {
  EXPECT_EQ(write("New", {"k"}, {"v"}), 1);
  EXPECT_EQ(slurp(path), "[New]\nk = v\n");
  EXPECT_EQ(write("Second", {"a", "b"}, {"1", "2"}), 1);
  EXPECT_EQ(slurp(path), "[New]\nk = v\n\n[Second]\na = 1\nb = 2\n");
  spit(path, "[A]\nx = 1\n\n");
  EXPECT_EQ(write("B", {"y"}, {"2"}), 1);
  EXPECT_EQ(slurp(path), "[A]\nx = 1\n\n[B]\ny = 2\n") << "no second blank line";

  // An empty section name, null arrays, a zero count and a missing directory each give 0.
  EXPECT_EQ(write("", {"y"}, {"2"}), 0);
  EXPECT_EQ(XjtWriteIni(path.c_str(), "B", nullptr, nullptr, 1), 0);
  const char *k[] = {"y"};
  EXPECT_EQ(XjtWriteIni(path.c_str(), "B", k, k, 0), 0);
  EXPECT_EQ(XjtWriteIni((dir + "/no/such/dir.ini").c_str(), "B", k, k, 1), 0);
}

TEST_F(BaseIni, ValuesWithEqualsBlanksAndLongLinesRoundTrip) {
  // The value has 10004 characters and an equals sign of its own. Only the first equals sign of a
  // line separates key from value, so this one and those in layout must survive. The padded key
  // comes back trimmed.
  std::string longValue(10000, 'v');
  longValue += "=end";
  EXPECT_EQ(write("Grep Tool", {"command", "  padded key  ", "layout", "long"},
                  {"grep -e 'a=b' -n  ", "x", "name=2,size = 3", longValue.c_str()}),
            1);
  EXPECT_EQ(read("Grep Tool"), (Pairs{{"command", "grep -e 'a=b' -n  "},
                                      {"padded key", "x"},
                                      {"layout", "name=2,size = 3"},
                                      {"long", longValue}}));
  // Rewriting another section keeps the long line whole.
  EXPECT_EQ(write("Other", {"k"}, {"v"}), 1);
  EXPECT_EQ(read("Grep Tool").back().second, longValue);

  std::vector<std::string> keys, values;
  for (int i = 0; i < 300; ++i) {
    keys.push_back("key" + std::to_string(i));
    values.push_back("value " + std::to_string(i));
  }
  // The pointers are taken only once both string vectors are complete; a later push_back could
  // move the strings and leave earlier c_str results dangling.
  std::vector<const char *> kp, vp;
  for (int i = 0; i < 300; ++i) {
    kp.push_back(keys[static_cast<size_t>(i)].c_str());
    vp.push_back(values[static_cast<size_t>(i)].c_str());
  }
  EXPECT_EQ(write("Many", kp, vp), 1);
  bool ok;
  EXPECT_EQ(read("Many", &ok).size(), 300u);
  EXPECT_TRUE(ok);
}

TEST_F(BaseIni, DeleteKeysPatternsAndSections) {
  spit(path,
       "[Recent]\n"
       "p = /a/one.mak\n"
       "# p = comment stays\n"
       "q = /b/two.mak\n"
       "p = /c/three.mak\n"
       "r = keep\n"
       "[Other]\n"
       "p = other\n");
  // A key removes each of its entries in the section, here both one.mak and three.mak, and touches
  // neither comments nor other sections.
  EXPECT_EQ(XjtDeleteIni(path.c_str(), "Recent", "p", nullptr), 0);
  EXPECT_EQ(read("Recent"), (Pairs{{"q", "/b/two.mak"}, {"r", "keep"}}));
  EXPECT_EQ(read("Other"), (Pairs{{"p", "other"}}));
  EXPECT_NE(slurp(path).find("# p = comment stays\n"), std::string::npos);

  // With a null key the pattern alone decides, and it matches inside the value: "two" is found in
  // /b/two.mak.
  EXPECT_EQ(XjtDeleteIni(path.c_str(), "Recent", nullptr, "two"), 0);
  EXPECT_EQ(read("Recent"), (Pairs{{"r", "keep"}}));
  spit(path, "[S]\na = x\nb = y\nc = z\n[T]\nb = y\n");
  // With both given, either match is enough: a goes by its key, c by its value z, and b stays.
  EXPECT_EQ(XjtDeleteIni(path.c_str(), "S", "a", "z"), 0);
  EXPECT_EQ(slurp(path), "[S]\nb = y\n[T]\nb = y\n");

  // With neither given, the header goes together with its entries.
  EXPECT_EQ(XjtDeleteIni(path.c_str(), "S", nullptr, nullptr), 0);
  EXPECT_EQ(slurp(path), "[T]\nb = y\n");
  // Deleting from a missing file counts as success, and the listing below shows that it does not
  // create the file.
  EXPECT_EQ(XjtDeleteIni((dir + "/none.ini").c_str(), "S", nullptr, nullptr), 0);
  EXPECT_EQ(entries(), std::vector<std::string>{"tarvel.ini"});
}

// The rewrite goes through a temporary file beside the ini file: a linked
// ini file is updated where it lives, its permissions stay, and no
// temporary file is left behind.
TEST_F(BaseIni, RewriteKeepsLinksAndPermissions) {
  mkdir((dir + "/real").c_str(), 0755);
  std::string target = dir + "/real/tarvel.ini";
  spit(target, "[A]\nx = 1\n");
  chmod(target.c_str(), 0600);
  ASSERT_EQ(symlink(target.c_str(), path.c_str()), 0);
  EXPECT_EQ(write("A", {"x"}, {"2"}), 1);
  struct stat st;
  // lstat examines the link itself. Renaming a new file onto the link's own path would have turned
  // it into a regular file and left the target stale.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  EXPECT_EQ(slurp(target), "[A]\nx = 2\n");
  ASSERT_EQ(stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  std::vector<std::string> names = entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"real", "tarvel.ini"}));
  DIR *d = opendir((dir + "/real").c_str());
  int n = 0;
  while (readdir(d))
    ++n;
  closedir(d);
  EXPECT_EQ(n, 3) << "only the ini file beside . and ..";
}

// A write that fails (here: beyond the file size limit) reports 0 and
// leaves the ini file exactly as it was.
TEST_F(BaseIni, FailedRewriteLeavesTheFileIntact) {
  const std::string original = "[A]\nx = 1\n# comment\n";
  spit(path, original);
  std::string big(200000, 'b');
  // The size limit applies to a whole process, and without privilege a lowered hard limit cannot
  // be raised again, so only a child gets it.
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // The value of 200000 bytes cannot fit below 4096, so the rewrite must fail partway.
    struct rlimit lim = {4096, 4096};
    setrlimit(RLIMIT_FSIZE, &lim);
    signal(SIGXFSZ, SIG_IGN);  // the write fails with EFBIG instead
    const char *k[] = {"big"}, *v[] = {big.c_str()};
    // _exit ends the child without running exit handlers or flushing stdio buffers copied from the
    // parent. Status 0 stands for the expected failure of the write.
    _exit(XjtWriteIni(path.c_str(), "A", k, v, 1) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // A child killed by a signal has no exit status, so this is checked before WEXITSTATUS is used.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "XjtWriteIni reported success";
  EXPECT_EQ(slurp(path), original);
  EXPECT_EQ(entries(), std::vector<std::string>{"tarvel.ini"}) << "temporary file left behind";
}

TEST_F(BaseIni, UnwritableDirectoryIsReported) {
  // A folder no one writes in, the superuser neither: a path through a
  // regular file.
  const std::string blocker = dir + "/plain";
  spit(blocker, "not a folder\n");
  path = blocker + "/tarvel.ini";
  EXPECT_EQ(write("A", {"x"}, {"2"}), 0);
  EXPECT_EQ(write("B", {}, {}), 0);
  EXPECT_EQ(slurp(blocker), "not a folder\n");
  // Under a folder without write permission, where that holds (not for
  // the superuser), the file keeps what it had and a removal is refused.
  if (geteuid() != 0) {
    path = dir + "/tarvel.ini";
    const std::string original = "[A]\nx = 1\n";
    spit(path, original);
    // Mode 0555 forbids creating files in the directory, so no temporary file can be made beside
    // the ini file, although the ini file itself is still writable.
    chmod(dir.c_str(), 0555);
    EXPECT_EQ(write("A", {"x"}, {"2"}), 0);
    // The two functions report failure differently: XjtWriteIni returns 0, XjtDeleteIni returns -1
    // and keeps 0 for success.
    EXPECT_EQ(XjtDeleteIni(path.c_str(), "A", "x", nullptr), -1);
    // Write permission comes back so that the scratch directory can be emptied again.
    chmod(dir.c_str(), 0755);
    EXPECT_EQ(slurp(path), original);
  }
}

}  // namespace
