// The Python module driven by the editor's colouring driver: incremental
// runs, function ranges across inserted and removed lines, navigation and
// the bounds of its scope stack and buffers.
#include "funcheap.h"
#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

extern char **environ;


namespace {

struct PyDoc : LanguageDoc {
  explicit PyDoc(const std::string &text) : LanguageDoc(text, Language("python")) {}
  int edit(int n, const char *text) { return EditLine(doc, &view, n, text); }
  int insertAfter(int n, const char *text)
  {
    return RecolourFrom(doc, &view, BeditorNewLine(doc, text, GetLineByNumber(doc, n)));
  }
  int remove(int n)
  {
    BeditorFreeLine(doc, GetLineByNumber(doc, n));
    return RecolourFrom(doc, &view, GetLineByNumber(doc, n));
  }
  int navigate(int direction, unsigned mask, int line)
  {
    BeditorSwitchParserContext(doc, 0);
    int r = doc->funcListNavigateProc(direction, mask, nullptr, line);
    BeditorSwitchParserContext(doc, 2);
    return r;
  }
};

std::string body(int lines, const char *indent = "    ")
{
  std::string s;
  for (int i = 0; i < lines; i++)
    s += std::string(indent) + "x" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  return s;
}

// def f at 1..21, def g at 22..31, then top-level code to line 40
std::string sample()
{
  return "def f(a):\n" + body(20) + "def g():\n" + body(9) + body(9, "") + "end = 1\n";
}

TEST(PythonModule, AnEditInsideAFunctionScansThreeLinesAndKeepsRanges)
{
  PyDoc d(sample());
  auto before = d.ranges();
  ASSERT_EQ(before["f"], std::make_pair(1, 21));
  ASSERT_EQ(before["g"], std::make_pair(22, 31));
  EXPECT_EQ(d.edit(10, "    x8 = 99"), 3); // lines 9, 10 and 11
  EXPECT_EQ(d.ranges(), before);
  EXPECT_EQ(d.edit(26, "    y = (1 + 2)"), 3);
  EXPECT_EQ(d.ranges(), before);
  // the run starts at g's own line, whose stored state already names g
  EXPECT_EQ(d.edit(23, "    x0 = 5"), 3);
  EXPECT_EQ(d.ranges(), before);
}

// A def's record holds its whole name, however long (a name is copied on
// the stack up to 255 bytes and through the heap beyond).
TEST(PythonModule, RecordsHoldNamesOfAnyLength)
{
  for (size_t n : {1u, 255u, 256u, 4000u}) {
    std::string name(n, 'n');
    PyDoc d("def " + name + "():\n" + body(2) + "x = 1\n");
    SCOPED_TRACE(n);
    EXPECT_EQ(d.ranges()[name], std::make_pair(1, 3));
  }
}

TEST(PythonModule, ReparsingFindsNoStaleRecords)
{
  PyDoc d(sample());
  auto count = [&] {
    int n = 0;
    for (FunctionRec *r = static_cast<FunctionsHeap *>(d.doc->parserContext)->usedList; r; r = r->next)
      n++;
    return n;
  };
  EXPECT_EQ(count(), 2);
  XmBeditorFreeParserInfo(d.doc); // every state goes: the next run is full
  d.edit(22, "x = 0");            // and finds g no more
  EXPECT_EQ(d.ranges().count("g"), 0u);
  EXPECT_EQ(count(), 1);
  EXPECT_EQ(d.ranges()["f"], std::make_pair(1, 21));
}

TEST(PythonModule, OpeningAStringRescansUntilTheStatesMeetAgain)
{
  PyDoc d(sample());
  int lines = BeditorLineCount(d.doc);
  // the string never closes: everything below is string
  EXPECT_EQ(d.edit(10, "    x8 = \"\"\"open"), lines - 9 + 1);
  EXPECT_EQ(BeditorSegmentClass(BeditorLineSegments(GetLineByNumber(d.doc, 30))[0]), TokenStringConstant);
  EXPECT_EQ(d.ranges().count("g"), 0u); // the def is inside the string now
  // closing it again on the same line restores the functions
  d.edit(10, "    x8 = \"\"\"closed\"\"\"");
  EXPECT_EQ(d.ranges()["g"], std::make_pair(22, 31));
  EXPECT_EQ(d.ranges()["f"], std::make_pair(1, 21));
}

// Edits after which an incremental run used to stop too early or keep a
// stale record: each must leave what a fresh colouring gives.
TEST(PythonModule, EditsLeaveWhatAFreshColouringGives)
{
  const std::string strings = "x = \"\"\"\n" + body(6, "") + "\"\"\"\ny = 1\n" + body(6, "");
  const std::string oneLiner = "class C:\n    def m(self): pass\n    def n(self):\n        pass\n";
  struct { std::string text; int line; const char *now; } rows[] = {
    {strings, 1, "x = \'\'\'"},               // the other triple quote: not closed below
    {strings, 8, "\'\'\'"},                   // a triple quote where the string closed
    {oneLiner, 2, nullptr},                    // a one-line method removed
    {oneLiner, 1, nullptr},                    // the class line removed
    {"def f(): pass\nx = 1\n", 1, "y = 0"},    // a one-line def on line 1 goes
    {"def f():\n    pass\n", 0, "class K: pass"}, // a line before line 1
  };
  for (auto &r : rows) {
    PyDoc d(r.text);
    if (r.line == 0)
      d.insertAfter(0, r.now);
    else if (r.now)
      d.edit(r.line, r.now);
    else
      d.remove(r.line);
    EXPECT_EQ(CompareWithFreshColouring(d.doc, Language("python"), nullptr), "")
      << Escape(r.text) << " line " << r.line;
  }
}

// Standard output of a program run without a shell; fails the test at once
// when the program does not start or fails.
std::string runProgram(std::vector<std::string> args)
{
  int fds[2];
  if (pipe(fds) != 0)
    return "";
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
  posix_spawn_file_actions_addclose(&fa, fds[0]);
  std::vector<char *> argv;
  for (auto &a : args)
    argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid;
  int err = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&fa);
  close(fds[1]);
  std::string out;
  if (err == 0) {
    char buf[4096];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;)
      out.append(buf, (size_t)n);
  }
  close(fds[0]);
  int status = 0;
  if (err == 0)
    waitpid(pid, &status, 0);
  EXPECT_EQ(err, 0) << args[0] << " does not start: " << strerror(err);
  EXPECT_TRUE(err == 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0) << args[0] << " failed";
  return out;
}

// Function and class records as Python's own parser sees them: for each
// file a line "== PATH", then "start end type name" per definition, sorted
// ("unparsable" for a file it rejects).
const char AstOutline[] = R"(
import ast, sys
for path in sys.argv[1:]:
    print('==', path)
    try:
        tree = ast.parse(open(path, 'rb').read())
    except SyntaxError:
        print('unparsable'); continue
    out = []
    for n in ast.walk(tree):
        if isinstance(n, (ast.FunctionDef, ast.AsyncFunctionDef, ast.ClassDef)):
            out.append((n.lineno, n.end_lineno, 2 if isinstance(n, ast.ClassDef) else 1, n.name))
    for r in sorted(out):
        print(*r)
)";

// The outline of every Python sample agrees with Python's: names (also
// non-ASCII ones), start lines, and end lines at the last line of code,
// across strings, brackets and backslash continuations.
TEST(PythonModule, OutlinesAgreeWithPythonsParser)
{
  namespace fs = std::filesystem;
  std::vector<std::string> args = {"python3", "-c", AstOutline};
  // (files in folders below python/, such as line_ends/, are compared here
  // only: a fresh load reads their line ends otherwise than an edited
  // document keeps them)
  for (auto &e : fs::recursive_directory_iterator(fs::path(TARVEL_TEST_SOURCE_DIR) / "python"))
    if (e.path().extension() == ".py")
      args.push_back(e.path().string());
  std::map<std::string, std::string> want;
  std::string *section = nullptr;
  std::istringstream out(runProgram(args));
  for (std::string line; std::getline(out, line);) {
    if (line.rfind("== ", 0) == 0)
      section = &want[line.substr(3)];
    else if (section)
      *section += line + "\n";
  }
  int compared = 0;
  for (auto &[path, outline] : want) {
    if (outline == "unparsable\n")
      continue;
    std::ostringstream text;
    text << std::ifstream(path, std::ios::binary).rdbuf();
    PyDoc d(text.str());
    std::vector<std::tuple<int, int, int, std::string>> recs;
    for (FunctionRec *r = static_cast<FunctionsHeap *>(d.doc->parserContext)->usedList; r; r = r->next)
      recs.emplace_back(r->start, r->end, r->type, r->name ? r->name : "?");
    std::sort(recs.begin(), recs.end());
    std::string have;
    for (auto &[start, end, type, name] : recs)
      have += std::to_string(start) + " " + std::to_string(end) + " " + std::to_string(type) + " " + name + "\n";
    EXPECT_EQ(have, outline) << path;
    compared++;
  }
  EXPECT_GE(compared, 2);
}

// Lines whose states are equal share one state record; an edit inside such
// a run gives its lines states of their own where they differ, and leaves
// the others as a fresh colouring would.
TEST(PythonModule, LinesWithEqualStatesShareOneState)
{
  PyDoc d("class C:\n    def m(self):\n" + body(200, "        ") + "x = 1\n");
  auto distinct = [&] {
    std::set<void *> states;
    for (int n = 1; BeditorLine *l = GetLineByNumber(d.doc, n); n++)
      states.insert(BeditorGetLineState(d.doc, l));
    return states.size();
  };
  EXPECT_LE(distinct(), 6u);
  d.edit(100, "    def n(self):"); // a method in the middle of the run
  EXPECT_EQ(CompareWithFreshColouring(d.doc, Language("python"), nullptr), "");
  EXPECT_LE(distinct(), 10u);
  EXPECT_EQ(d.ranges()["m"], std::make_pair(2, 99));
  d.edit(100, "        y = 2");
  EXPECT_EQ(CompareWithFreshColouring(d.doc, Language("python"), nullptr), "");
  EXPECT_EQ(d.ranges()["m"], std::make_pair(2, 202));
}

// Python declares no indentation: with every indentation setting of the
// view on, colouring (full, incremental, typed lines) leaves the text alone.
TEST(PythonModule, ColouringNeverIndentsPython)
{
  const std::string text = "class C:\n    def m(self):\n\tif x:\n            return (1,\n  2)\n";
  TestView view;
  view.s.contextOutlining = view.s.smartIndent = view.s.autoIndent = view.s.incrementalIndent = 1;
  view.s.expandLeadingTabs = 4;
  BeditorDoc *doc = DocFromText(text, &view);
  BeditorSetLanguage(doc, Language("python"), nullptr);
  BeditorColourDocument(doc, &view);
  EXPECT_EQ(DocText(doc), text);
  BeditorLine *l = GetLineByNumber(doc, 3);
  BeditorSetLineText(doc, l, "\tif y:", 6);
  l->flags |= BEDITOR_LINE_TYPED;
  RecolourFrom(doc, &view, l);
  EXPECT_EQ(DocText(doc), "class C:\n    def m(self):\n\tif y:\n            return (1,\n  2)\n");
  BeditorDetachView(doc, &view);
}

TEST(PythonModule, InsertedAndRemovedLinesMoveRanges)
{
  PyDoc d(sample());
  d.insertAfter(0, "import os"); // above both functions
  EXPECT_EQ(d.ranges()["f"], std::make_pair(2, 22));
  EXPECT_EQ(d.ranges()["g"], std::make_pair(23, 32));
  d.insertAfter(24, "    z = 0"); // inside g: only its end moves
  EXPECT_EQ(d.ranges()["f"], std::make_pair(2, 22));
  EXPECT_EQ(d.ranges()["g"], std::make_pair(23, 33));
  d.remove(1);
  EXPECT_EQ(d.ranges()["f"], std::make_pair(1, 21));
  EXPECT_EQ(d.ranges()["g"], std::make_pair(22, 32));
  d.remove(23); // inside g
  EXPECT_EQ(d.ranges()["g"], std::make_pair(22, 31));
  d.remove(22); // the def line itself: g's record goes
  EXPECT_EQ(d.ranges().count("g"), 0u);
  EXPECT_EQ(d.ranges()["f"], std::make_pair(1, 30));
}

TEST(PythonModule, Navigation)
{
  PyDoc d("x = 1\n\n\n\ndef a():\n  pass\n\n\n\n\n\nclass B:\n  def c(self):\n    pass\n\n\n\n\n\n"
          "def e():\n  pass\nz = 1\n");
  struct { int direction; unsigned mask; int line; int want; } rows[] = {
    {1, 3, 10, 12}, {-1, 3, 10, 5}, {1, 1, 10, 13}, {1, 2, 12, 0}, {-1, 2, 20, 12},
    {0, 3, 10, 0},  {1, 3, 20, 0},  {-1, 3, 5, 0},  {1, 4, 1, 0},
  };
  for (auto &r : rows)
    EXPECT_EQ(d.navigate(r.direction, r.mask, r.line), r.want)
      << r.direction << " " << r.mask << " " << r.line;
}

TEST(PythonModule, OpenFunctionsTakeNoPartInNavigation)
{
  const ParserDescription *py = Language("python");
  FunctionsHeap *ctx = static_cast<FunctionsHeap *>(py->initParserProc(nullptr));
  struct { const char *name; int start, end; } rows[] = {{"f", 5, 8}, {"g", 12, 0}, {"h", 20, 25}};
  // build the records in the context directly, with the plug-in's procedures
  auto *emptyRec = PluginSymbol<decltype(EmptyFunctionRec)>("EmptyFunctionRec");
  auto *setName = PluginSymbol<decltype(SetFunctionName)>("SetFunctionName");
  auto *setRange = PluginSymbol<decltype(SetFunctionRange)>("SetFunctionRange");
  ASSERT_TRUE(emptyRec && setName && setRange);
  for (auto &r : rows) {
    FunctionRec *rec = emptyRec(ctx);
    setName(rec, r.name);
    setRange(rec, r.start, r.end);
    rec->type = FunctionTypeFunction;
  }
  py->switchParserProc(0, ctx);
  EXPECT_EQ(py->funcListNavigateProc(1, 1, nullptr, 10), 20);
  EXPECT_EQ(py->funcListNavigateProc(-1, 1, nullptr, 20), 5); // g is open
  EXPECT_EQ(py->compareStateProc(nullptr), 1);
  int s = -7, e = -7, t = -7;
  EXPECT_STREQ(py->lineInfoProc(nullptr, &s, &e, &t), "");
  EXPECT_EQ(s, -7);
  py->switchParserProc(2, nullptr);
  py->destroyParserProc(ctx);
}

TEST(PythonModule, DeepNestingLongNamesAndLongLinesDegradeOnly)
{
  std::string text, name(600, 'n');
  for (int i = 0; i < 300; i++)
    text += std::string((size_t)i, ' ') + "def " + name + std::to_string(i) + "():\n";
  text += std::string(300, ' ') + "pass\n";
  std::string longLine = "s = '" + std::string(40000, 'a') + "' + b\n";
  text += longLine + "def last():\n  pass\n";
  PyDoc d(text);
  BeditorLine *deep = GetLineByNumber(d.doc, 301);
  int s = 0, e = 0, t = 0;
  BeditorSwitchParserContext(d.doc, 0);
  const char *info = d.doc->lineInfoProc(BeditorGetLineState(d.doc, deep), &s, &e, &t);
  EXPECT_LT(strlen(info), 512u);
  BeditorSwitchParserContext(d.doc, 2);
  BeditorLine *l = GetLineByNumber(d.doc, 302);
  EXPECT_EQ(BeditorGetLineLength(l), (int)longLine.size() - 1);
  EXPECT_EQ(BeditorSegmentClass(BeditorLineSegments(l)[BeditorLineSegCount(l) - 1]), 0); // the string closed
  EXPECT_EQ(d.ranges()["last"], std::make_pair(303, 304));
  // the whole document was scanned once, line by line
  EXPECT_EQ(BeditorParseDoc(d.doc, &d.view), BeditorLineCount(d.doc));
}

} // namespace
