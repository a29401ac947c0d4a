// Tags files: what exuberant-ctags writes in its ctags and etags formats,
// and hand-made files for the corners of both formats.
#include "libbrev/widget/beditor_tags.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// One place a look-up found, gathered from the four parallel arrays into a value, so that a test
// can compare a whole result list, order included, in a single EXPECT_EQ.
struct Place {
  std::string file;
  long line;
  std::string text;
  std::string tagFile;
  bool operator==(const Place &o) const
  {
    return file == o.file && line == o.line && text == o.text && tagFile == o.tagFile;
  }
};

// GoogleTest finds this by the type's namespace and prints places readably when a comparison
// fails.
std::ostream &operator<<(std::ostream &os, const Place &p)
{
  return os << p.file << ":" << p.line << ":" << p.text << " [" << p.tagFile << "]";
}

// Runs the look-up and frees what it returns, checking that nothing found
// leaves all four arrays empty.
std::vector<Place> jump(const std::string &tag, const std::vector<std::string> &tagsFiles,
                        TagCompareProc compare = nullptr, void *argument = nullptr)
{
  // These pointers borrow the strings of tagsFiles, which outlive the call.
  std::vector<const char *> list;
  for (const std::string &f : tagsFiles)
    list.push_back(f.c_str());
  // The null pointer ends the list; for an empty tagsFiles it is the only element.
  list.push_back(nullptr);
  // Nothing is assigned here, so the null checks below pass reliably only if the look-up itself
  // stores null in all four.
  char **files, **texts, **tagFiles;
  long *lines;
  int n = BeditorDoJumpToTag(tag.c_str(), list.data(), &files, &lines, &texts, &tagFiles, compare, argument);
  std::vector<Place> places;
  if (n == 0) {
    EXPECT_EQ(files, nullptr);
    EXPECT_EQ(lines, nullptr);
    EXPECT_EQ(texts, nullptr);
    EXPECT_EQ(tagFiles, nullptr);
  }
  for (int i = 0; i < n; i++) {
    // Place copies the strings, so the originals can be freed straight after.
    places.push_back({files[i], lines[i], texts[i], tagFiles[i]});
    free(files[i]);
    free(texts[i]);
    free(tagFiles[i]);
  }
  // The arrays are freed apart from their strings; free accepts null, so an empty result needs no
  // path of its own.
  free(files);
  free(lines);
  free(texts);
  free(tagFiles);
  return places;
}

void writeFile(const fs::path &path, const std::string &text)
{
  fs::create_directories(path.parent_path());
  // The temporary stream closes at the end of this statement, so the text is on disk before a
  // reader opens the file.
  std::ofstream(path, std::ios::binary) << text;
}

class TagsFileTest : public ::testing::Test {
 protected:
  void SetUp() override
  {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/tarvel_tags_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override { fs::remove_all(dir); }

  // Runs exuberant-ctags in the fixture folder over the given files.
  void ctags(const std::string &options, const std::string &output, const std::string &files)
  {
    // The cd affects only the shell that system starts. It lets ctags record names relative to the
    // fixture folder. `files` goes in unquoted, so a caller quotes names with blanks itself.
    std::string command = "cd '" + dir.string() + "' && ctags-exuberant " + options + " -f '" +
                          output + "' " + files;
    ASSERT_EQ(system(command.c_str()), 0) << "ctags-exuberant (package exuberant-ctags) failed: "
                                          << command;
  }

  fs::path dir;
};

const char kSource[] =
    "int foobar(void) { return 1; }\n"
    "int foo(int x)\n"
    "{\n"
    "  return x;\n"
    "}\n"
    "char *slash_path = \"a/b\";\n";

TEST_F(TagsFileTest, FindsDefinitionsInTagsOfEveryFormatByExactName)
{
  writeFile(dir / "src/a.c", kSource);
  writeFile(dir / "src/odd, name: x.c", "\nint odd_one(void) { return 0; }\n");
  struct Format {
    const char *options;
    const char *output;
  } formats[] = {{"", "tags"}, {"-n", "tags.n"}, {"-e", "TAGS"}};
  for (const Format &format : formats) {
    SCOPED_TRACE(format.output);
    ctags(format.options, format.output, "src/a.c 'src/odd, name: x.c'");
    std::string tagsFile = (dir / format.output).string();
    std::string a = (dir / "src/a.c").string();
    // Search patterns give the line of the source; -n and etags the written number.
    bool numbered = std::string(format.options) == "-n";
    std::vector<Place> foo = jump("foo", {tagsFile});
    ASSERT_EQ(foo.size(), 1u);
    EXPECT_EQ(foo[0].file, a);
    EXPECT_EQ(foo[0].line, 2);
    EXPECT_EQ(foo[0].tagFile, tagsFile);
    // -n entries carry no text: the tag stands in for it.
    EXPECT_EQ(foo[0].text, numbered ? "foo" : std::string("int foo(int x)"));
    std::vector<Place> foobar = jump("foobar", {tagsFile});
    ASSERT_EQ(foobar.size(), 1u);
    EXPECT_EQ(foobar[0].line, 1);
    // A slash in the definition is escaped in ctags patterns.
    std::vector<Place> slash = jump("slash_path", {tagsFile});
    ASSERT_EQ(slash.size(), 1u);
    EXPECT_EQ(slash[0].line, 6);
    if (!numbered) {
      // rfind limited to position 0 tests for a beginning, so further text after the semicolon is
      // accepted.
      EXPECT_EQ(slash[0].text.rfind("char *slash_path = \"a/b\";", 0), 0u) << slash[0].text;
    }
    // A file name with a blank, a comma and a colon stays one name.
    std::vector<Place> odd = jump("odd_one", {tagsFile});
    ASSERT_EQ(odd.size(), 1u);
    EXPECT_EQ(odd[0].file, (dir / "src/odd, name: x.c").string());
    EXPECT_EQ(odd[0].line, 2);
    // Neither a beginning nor a longer name matches.
    EXPECT_TRUE(jump("fo", {tagsFile}).empty());
    EXPECT_TRUE(jump("foob", {tagsFile}).empty());
    EXPECT_TRUE(jump("foobarbaz", {tagsFile}).empty());
    EXPECT_TRUE(jump("missing", {tagsFile}).empty());
  }
}

TEST_F(TagsFileTest, ReadsEtagsEntriesWithAndWithoutExplicitNames)
{
  // An etags entry is the source text, \x7f, an optional name ended by \x01, then line and offset.
  // The literals are split after the escapes because a hex escape takes in every hex digit that
  // follows: "\x7f12" would be one character.
  writeFile(dir / "TAGS",
            "\f\nsrc/a.c,60\n"
            "int foo(\x7f" "12,34\n"
            "#define X 1\x7f" "bar\x01" "7,0\n"
            "a line without the delimiter\n"
            "int foo_bar;\x7f" "20,99\n"
            "\f\n/abs/b, v2.c,10\n"
            "foo\x7f" "3,0\n");
  std::string tags = (dir / "TAGS").string();
  std::string a = (dir / "src/a.c").string();
  // The character before \x7f ends the name and is left out of the text: "int foo(" gives "int
  // foo". The file name ends at the last comma, so "/abs/b, v2.c,10" keeps its first one.
  EXPECT_EQ(jump("foo", {tags}), (std::vector<Place>{{a, 12, "int foo", tags}, {"/abs/b, v2.c", 3, "foo", tags}}));
  EXPECT_EQ(jump("bar", {tags}), (std::vector<Place>{{a, 7, "#define X 1", tags}}));
  EXPECT_EQ(jump("foo_bar", {tags}), (std::vector<Place>{{a, 20, "int foo_bar", tags}}));
  // The explicit name bar replaces the one in the text, so X is not found.
  EXPECT_TRUE(jump("X", {tags}).empty());
}

TEST_F(TagsFileTest, ReadsCtagsAddressesAndStopsAtLineZero)
{
  writeFile(dir / "sub/a.c", "int alpha;\nint beta(void)\n/* a/b */ int gamma;\n");
  writeFile(dir / "sub/tags",
            "!_TAG_FILE_FORMAT\t2\t/extended format/\n"
            "alpha\ta.c\t/^int alpha;$/;\"\tv\n"
            "beta\ta.c\t?^int beta(void)$?\n"
            "gamma\ta.c\t/^\\/* a\\/b *\\/ int gamma;$/;\"\tv\n"
            "delta\ta.c\t/^int delta;$/\n"   // not in the source: no place
            "bad\ta.c\t/int alpha/\n"        // no caret: skipped
            "notab\n"
            "stop\ta.c\t0\n"
            "stop\ta.c\t9\n"
            "two\t/abs/x.c\t4;\"\tf\n");
  std::string tags = (dir / "sub/tags").string();
  std::string a = (dir / "sub/a.c").string();
  EXPECT_EQ(jump("alpha", {tags}), (std::vector<Place>{{a, 1, "int alpha;", tags}}));
  EXPECT_EQ(jump("beta", {tags}), (std::vector<Place>{{a, 2, "int beta(void)", tags}}));
  // The pattern's \/ is turned back into / before it is compared with the source, and ^ and $ do
  // not appear in the text.
  EXPECT_EQ(jump("gamma", {tags}), (std::vector<Place>{{a, 3, "/* a/b */ int gamma;", tags}}));
  EXPECT_EQ(jump("two", {tags}), (std::vector<Place>{{"/abs/x.c", 4, "two", tags}}));
  EXPECT_TRUE(jump("delta", {tags}).empty());
  EXPECT_TRUE(jump("bad", {tags}).empty());
  EXPECT_TRUE(jump("stop", {tags}).empty());
}

TEST_F(TagsFileTest, SearchesTagsFilesInOrderAndPassesOverUnreadableOnes)
{
  writeFile(dir / "one/tags", "f\tx.c\t3\n");
  writeFile(dir / "two/TAGS", "\f\ny.c,5\nint f(\x7f" "8,1\n");
  writeFile(dir / "empty", "");
  writeFile(dir / "digits", "123\tx\t1\n");
  std::string one = (dir / "one/tags").string(), two = (dir / "two/TAGS").string();
  std::string empty = (dir / "empty").string(), digits = (dir / "digits").string();
  // Results follow the order of the list, and the refused files between one and two add nothing.
  EXPECT_EQ(jump("f", {(dir / "missing").string(), empty, one, digits, two}),
            (std::vector<Place>{{(dir / "one/x.c").string(), 3, "f", one}, {(dir / "two/y.c").string(), 8, "int f", two}}));
  EXPECT_TRUE(jump("f", {}).empty());

  // A tags file named without a folder gives the names as written.
  char *cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir((dir / "one").c_str()), 0);
  std::vector<Place> relative = jump("f", {"tags"});
  // The working folder belongs to the whole process, so it is restored before TearDown removes the
  // fixture folder.
  ASSERT_EQ(chdir(cwd), 0);
  // getcwd allocated this buffer because it was given null.
  free(cwd);
  EXPECT_EQ(relative, (std::vector<Place>{{"x.c", 3, "f", "tags"}}));

  TagsFile tags;
  for (const std::string &refused : {empty, digits, (dir / "missing").string()}) {
    EXPECT_EQ(TagsFileOpen(&tags, refused.c_str()), 0) << refused;
    // A refused file leaves no stream open, so the same TagsFile can be used again without a
    // close.
    EXPECT_EQ(tags.stream, nullptr);
  }
  ASSERT_EQ(TagsFileOpen(&tags, two.c_str()), 1);
  EXPECT_EQ(tags.kind, 'e');
  TagsFileClose(&tags);
}

// A caller's comparison: names that begin with the argument.
int beginsWith(const char *name, void *argument, size_t length)
{
  const std::string prefix = static_cast<const char *>(argument);
  // 0 means a match, as with strcmp. The length is tested first so that no more than `length`
  // bytes of name are read: with "foo", a name of length 2 gives 1 at once.
  return length >= prefix.size() && std::string(name, prefix.size()) == prefix ? 0 : 1;
}

TEST_F(TagsFileTest, CallerComparisonDecidesAndTagIsOnlyTheFallbackText)
{
  writeFile(dir / "a.c", kSource);
  ctags("-n", "tags", "a.c");
  ctags("-e", "TAGS", "a.c");
  std::string tags = (dir / "tags").string(), etags = (dir / "TAGS").string();
  // An array, since the argument is passed as a pointer to non-const.
  char prefix[] = "foo";
  // No source name begins with PATTERN, so the places come from the comparison alone, and PATTERN
  // shows up only where an entry has no text.
  std::vector<Place> places = jump("PATTERN", {tags, etags}, beginsWith, prefix);
  std::vector<std::pair<long, std::string>> got;
  for (const Place &p : places)
    got.push_back({p.line, p.text});
  EXPECT_EQ(got, (std::vector<std::pair<long, std::string>>{
                     {2, "PATTERN"}, {1, "PATTERN"}, {1, "int foobar(void) { return 1; }"}, {2, "int foo(int x)"}}))
      << "ctags -n sorts foo before foobar; etags keeps the file's order";
}

}  // namespace
