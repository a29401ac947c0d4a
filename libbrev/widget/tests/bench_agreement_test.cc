// What the benchmarks count as a definition of ctags: the tags of what a
// language module keeps no records of by design are left out.
#include "bench_agreement.h"

#include <gtest/gtest.h>

namespace {

// The lines of a Pascal unit that declare (interface section, type bodies)
// against those that define.
TEST(BenchAgreement, PascalDeclaresInTheInterfaceAndInTypeBodies)
{
  // Row order matters, since an open comment, the section and the type depth carry over from row
  // to row. The record on the Points line raises the depth to 2 and its own end brings it back to
  // 1, so the Draw after it still counts as a declaration. A line is marked before its end lowers
  // the depth, hence true for the closing rows.
  const std::vector<std::pair<std::string, bool>> unit = {
    {"unit Shapes;", false},
    {"interface", true},
    {"function Area: Integer;", true},
    {"implementation", false},
    {"{ implementation and interface in a comment", false},
    {"  interface }", false},
    {"type", false},
    {"  TBase = class;", false},
    {"  TKind = class of TBase;", false},
    {"  EShape = class(Exception);", false},
    {"  IDraw = interface", true},
    {"    procedure Draw;", true},
    {"  end;", true},
    {"  TShape = class(TBase) // a class", true},
    {"    Points: array of record X, Y: Integer; end;", true},
    {"    procedure Draw;", true},
    {"  end;", true},
    {"procedure TShape.Draw;", false},
    {"begin", false},
    {"end;", false},
  };
  std::vector<std::string> lines;
  for (auto &l : unit)
    lines.push_back(l.first);
  std::vector<bool> decl = BenchPascalDeclarationLines(lines);
  for (size_t i = 0; i < unit.size(); i++)
    EXPECT_EQ(decl[i], unit[i].second) << "line " << i + 1 << ": " << unit[i].first;
}

TEST(BenchAgreement, JavaScriptAndRexxKeepTheKindsTheirModulesRecord)
{
  // Foo.bar is cut to bar before the comparison. For chr the word after "function" is empty, and
  // "functional" has no blank after "function". After the eof label comes say, so the quoted word
  // does not count.
  struct Case {
    const char *key, *line, *name;
    bool definition;
  } cases[] = {
    {"js", "function readStream (cache) {", "readStream", true},
    {"js", "  Foo.prototype.bar = function bar(x) {", "Foo.bar", true},
    {"js", "var chr = function (s) {", "chr", false},
    {"js", "goog.isObject = function(val) {", "goog.isObject", false},
    {"js", "  functional(x);", "functional", false},
    {"rexx", "balance: procedure expose rate", "balance", true},
    {"rexx", "Balance: PROCEDURE", "Balance", true},
    {"rexx", "notready:", "notready", false},
    {"rexx", "eof: say 'procedure'", "eof", false},
    {"perl", "sub anything {", "anything", true},
  };
  for (const Case &c : cases) {
    std::vector<std::string> lines = {c.line};
    // The single flag only fills the parameter: just the pascal key reads it.
    EXPECT_EQ(BenchCtagsDefinition(c.key, lines, std::vector<bool>(1), 1, c.name), c.definition)
      << c.key << ": " << c.line;
  }
}

} // namespace
