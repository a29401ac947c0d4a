// Edge cases of the script language modules (shells, Perl, PHP, Ruby, Tcl,
// SGML, ASP), one table per module: a small text, the levels of its lines,
// pieces that given lines' dumps must hold, and its function records.
#include "lang_test_support.h"

#include <gtest/gtest.h>

namespace {

// Colours small texts with one language module at a time and compares the result with what a table
// expects. The table tests hand runTable a language key and a list of cases. For each case
// runTable builds a new document, dumps it, and checks the dump's lines, the levels from levelsOf
// and the function records from recordsOf. It then compares an incremental colouring with a fresh
// one, so even a case with no other expectation tests something. The texts are bare pointers, so a
// string built at run time must live until runTable returns. The navigation test works on a
// document of its own.
struct EdgeCase {
  const char *what;
  const char *text;
  const char *levels;                              // "0 1 0", "" to skip
  // Line numbers start at 1, and one line may have several pieces. A piece is a plain substring:
  // 2"echo" is a run of colour 2 holding echo, and "in=foo(5-9" leaves the type after the range
  // open. The dump escapes quotes, backslashes and tabs, and C++ escapes them again, so a tab is
  // written \\t here.
  std::vector<std::pair<int, std::string>> holds; // line -> piece of its dump line
  std::vector<std::string> lacks;                  // pieces no dump line may hold
  // The two ways to say nothing differ: nullptr skips this check, while "" demands that the text
  // gives no function record. For levels it is "" that skips.
  const char *records;                             // "name start-end ..." in dump order, or nullptr
};

std::string levelsOf(BeditorDoc *doc)
{
  std::string s;
  // The loop ends at the first number without a line. Looking one line ahead tells the empty line
  // after a final newline from an empty line inside the text, which keeps its level: "a\nb\n"
  // gives two levels, not three.
  for (int n = 1; BeditorLine *l = GetLineByNumber(doc, n); n++) {
    if (!GetLineByNumber(doc, n + 1) && l->length == 0)
      break; // the empty line after the last newline
    s += (s.empty() ? "" : " ") + std::to_string(l->level);
  }
  return s;
}

std::string recordsOf(const std::string &dump)
{
  std::string s;
  for (const std::string &l : SplitDumpLines(dump))
    if (l.rfind("func ", 0) == 0) {
      // Skips the five characters of "func " and takes the next two words, name and range, so "foo
      // 5-9" is left and the rest of the record is not compared. A name holding a blank would
      // break this split.
      std::istringstream in(l.substr(5));
      std::string name, range;
      in >> name >> range;
      s += (s.empty() ? "" : " ") + name + " " + range;
    }
  return s;
}

// A failed EXPECT goes on to the next check, but a failed ASSERT returns from this function and
// leaves the table's remaining cases untried. The trace with the case's title tells which row a
// failure belongs to.
void runTable(const char *key, const std::vector<EdgeCase> &table)
{
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->outliningProc, nullptr) << key << " has no module";
  for (const EdgeCase &c : table) {
    SCOPED_TRACE(c.what);
    LanguageDoc doc(c.text, d);
    std::string dump = DumpColouredDocument(doc.doc);
    std::vector<std::string> lines = SplitDumpLines(dump);
    if (*c.levels) {
      EXPECT_EQ(levelsOf(doc.doc), c.levels) << dump;
    }
    for (const auto &[n, piece] : c.holds) {
      // Guards the index below: n counts from 1 and the vector from 0, so n may be as large as the
      // number of dump lines but no larger.
      ASSERT_LE(n, (int)lines.size());
      EXPECT_NE(lines[n - 1].find(piece), std::string::npos) << "line " << n << ": " << lines[n - 1];
    }
    // Searched in the whole dump, function records included, and not in one line. A short piece
    // therefore forbids much: "in=c" rules out a record name that merely begins with c.
    for (const std::string &piece : c.lacks)
      EXPECT_EQ(dump.find(piece), std::string::npos) << piece << " in\n" << dump;
    if (c.records) {
      EXPECT_EQ(recordsOf(dump), c.records) << dump;
    }
    // whatever the case, an incremental colouring agrees with a fresh one
    EXPECT_EQ(DifferentialEdits(d, c.text, nullptr, 7, 20), "");
  }
}

TEST(ShellBashEdges, Table)
{
  // a comment longer than one piece of the input, a quote in its last piece
  static const std::string longComment = "# " + std::string(17000, 'a') + " \"\necho hi\n";
  // a string across the column where the editor stops colouring, in the
  // first piece of a line longer than a piece: its quote alone, as on a
  // shorter line
  static const std::string longWords =
    "echo " + std::string(1984, 'v') + " \"crossing\" -flag ${name} " + std::string(14500, 'z') + " --end \"last\"\n";
  runTable("sh", {
    {"a comment longer than a piece of the input is a comment to its end", longComment.c_str(), "0 0",
     {{2, "2\"echo\""}}, {}, ""},
    {"a string across the editor's columns in a line longer than a piece", longWords.c_str(), "0",
     {{1, "7\" \" 4\"\\\"crossing"}}, {}, ""},
    {"function with braces", "x=0\ny=1\nz=2\nw=3\nfoo() {\n  a\n  b\n  c\n}\nafter\n", "0 0 0 0 0 1 1 1 0 0",
     {{6, "in=foo(5-9"}, {9, "in=foo(5-9"}}, {}, "foo 5-9"},
    {"function keyword, second definition ends the first", "function bar\n{\n  a\nfunction baz {\n  b\n}\n",
     "0 0 1 0 1 0", {}, {}, "bar 1-3 baz 4-6"},
    {"if then else fi", "if x; then\n  y\nelse\n  z\nfi\n", "0 1 0 1 0", {}, {}, ""},
    {"case items", "case $v in\na)\ncmd\n;;\nesac\n", "0 1 2 2 0", {{2, "4\"a\""}}, {}, ""},
    {"here-document ends at its text, not at an indented copy",
     "cat <<EOF\n body\n\tEOF\nEOF\necho x\n", "0 0 0 0 0",
     {{2, "4\" body\""}, {3, "4\"\\tEOF\""}, {4, "0\"EOF\""}, {5, "2\"echo\""}}, {}, ""},
    {"<<- lets tabs, not blanks, stand before the terminator", "cat <<-EOF\n  EOF\n\tEOF\nx\n", "",
     {{2, "4\"  EOF\""}, {3, "0\"\\tEOF\""}, {4, "c1[] | 0\"x\""}}, {}, ""},
    {"keywords only in command position", "ls | while read x\necho done\n", "",
     {{1, "0\"while\""}, {2, "0\"done\""}}, {}, ""},
    {"backslash continuation", "echo a \\\n  b\nc\n", "0 1 0", {}, {}, ""},
    {"assignment", "x=1\n", "", {{1, "0\"x\" 3\"=\" 0\"1\""}}, {}, ""},
    {"a letter ends arithmetic, a stray ) keeps the loop", "do\n  $(( a + 1 ))\ndone\n", "0 1 0",
     {{2, "3\"$((\" 7\" \" 0\"a\""}}, {}, ""},
    {"deep nesting stops at the stack's room", (std::string(300, '(') + "\nx\n").c_str(), "", {}, {}, ""},
    {"quotes and expansions nest in a parameter expansion", ": ${a=\"${b}/c\"}\nf() {\n  x\n}\n", "0 0 1 0",
     {{1, "3\"${\" 0\"a\" 3\"=\" 4"}, {1, "c\\\"\" 3\"}\""}, {2, "c1[?@0:f]"}}, {}, "f 2-4"},
    // the functions bash defines from these lines (declare -F after sourcing them)
    {"two functions on one line are two records", "f5() { :; }; f6() { :; }\nf7() {\n  :\n}\n", "0 0 1 0", {}, {},
     "f5 1-1 f6 1-1 f7 2-4"},
    {"a function defined inside another on one line", "f() { g() { :; }; }\nh() {\n  :\n}\n", "", {}, {},
     "f 1-1 g 1-1 h 2-4"},
    {"blanks inside the parentheses", "f2 ( ) {\n  :\n}\nfunction f3 ( ) {\n  :\n}\n", "0 1 0 0 1 0", {}, {},
     "f2 1-3 f3 4-6"},
    {"names bash takes beyond the shell's names", "my-func() { :; }\na.b() { :; }\nns::fn () {\n  :\n}\nfunction x-y {\n  :\n}\n",
     "", {{1, "0\"my-func\""}}, {}, "my-func 1-1 a.b 2-2 ns::fn 3-5 x-y 6-8"},
    {"a word followed by other than () defines nothing", "my-cmd arg\na.b --x\nx=(1 2)\ny=()\n", "", {}, {}, ""},
    {"an ANSI-C string takes a backslash before its quote", "v=$'it\\'s'\nafter() {\n  :\n}\n", "0 0 1 0",
     {{1, "4\"$'it\\\\'s'\""}}, {}, "after 2-4"},
    {"an ANSI-C string over two lines", "echo $'a\\'\nb'\nf() {\n  :\n}\n", "", {{2, "4\"b'\""}}, {}, "f 3-5"},
  });
}

TEST(PerlEdges, Table)
{
  runTable("perl", {
    {"a slash after a variable divides, after split it starts a pattern", "$a = $b / 2;\n@x = split /,/, $s;\n", "",
     {{1, "0\"$b\" 7\" \" 3\"/\" 7\" \" 0\"2\""}, {2, "3\"/\" 4\",\" 3\"/,\""}}, {}, ""},
    {"substitutions with brackets and with one delimiter; s and a word is code",
     "s{a}{b};\ns/c/d/;\n$x = s foo;\n", "",
     {{1, "2\"s\" 3\"{\" 4\"a\" 3\"}{\" 4\"b\" 3\"};\""}, {2, "4\"c\" 3\"/\" 4\"d\""}, {3, "0\"s\""}}, {}, ""},
    {"q with parentheses nests", "$x = q(a (b) c) . 1;\n", "", {{1, "4\"a (b) c\" 3\")\""}}, {}, ""},
    {"file tests", "if (-e $f) { -d $g; }\n", "", {{1, "0\"-e\""}, {1, "2\"-d\""}}, {}, ""},
    {"two subs in a row, a forward declaration", "sub a {\n  1;\n}\nsub b {\n  2;\n}\nsub c;\n",
     "0 1 0 0 1 0 0", {{2, "in=a(1-3,t8)"}, {7, "10\"sub\""}, {7, "0\"c\""}}, {"in=c"}, "a 1-3 b 4-6"},
    // the subs perl compiles from these lines: a declaration defines none,
    // nor does a sub in a here-document's body
    {"declarations with a prototype or attributes, then the bodies",
     "sub clone;\nsub rindex ($$;$);\nsub lv : lvalue;\nsub clone { 1 }\nsub rindex ($$;$) {\n  2;\n}\n", "",
     {{2, "0\"rindex\""}}, {"in=clone(1", "in=rindex(2", "in=lv"}, "clone 4-4 rindex 5-7"},
    {"an indented here-document", "my $t = <<~E;\n    sub inside { 1 }\n    E\nmy $u = <<~ \"F\" . 1;\n  sub in2 {\n  F\nsub after {\n  3;\n}\n",
     "", {{1, "3\"<<~\" 0\"E\""}, {2, "4\"    sub inside { 1 }\""}, {3, "0\"E\""}, {5, "4\"  sub in2 {\""}}, {},
     "after 7-9"},
    {"here-document", "print <<EOF;\nbody 1\nbody 2\nEOF\nprint 1;\n", "0 0 0 0 0",
     {{2, "4\"body 1\""}, {4, "0\"EOF\""}, {5, "2\"print\""}}, {}, ""},
    {"POD only at a line start", "=head1 X\ntext\n=cut\n$a = 1;\n", "",
     {{1, "1\"=head1 X\""}, {2, "1\"text\""}, {4, "3\"=\""}}, {}, ""},
    {"__DATA__ and __END__", "__DATA__\nx\n", "", {{2, "4\"x\""}}, {}, ""},
    {"__END__ tail is comment", "__END__\nx\n", "", {{2, "1\"x\""}}, {}, ""},
    {"__LINE__ and __FILE__", "print __LINE__, __FILE__;\n", "", {{1, "2\"__LINE__\""}, {1, "2\"__FILE__\""}}, {}, ""},
    {"a brace on its own line after if", "if ($x)\n{\n  f();\n}\nz();\n", "0 0 1 0 0", {}, {}, ""},
    {"five here-documents: four are kept", "print <<A, <<B, <<C, <<D, <<E;\nA\nB\nC\nD\nE\nx;\n", "",
     {{5, "0\"D\""}, {6, "c1[] | 0\"E\""}}, {}, ""},
    {"a sub left open ends at the last line", "sub a {\n  1;\n", "", {}, {}, "a 1-3"},
    {"format only where a statement begins", "f(format => 1);\nformat STDOUT =\nx\n.\n", "",
     {{1, "0\"format\""}, {2, "2\"format \""}, {3, "c4"}}, {}, ""},
  });
}

TEST(HtmlPhpModuleEdges, Table)
{
  std::string deep = "<?php\n";
  for (int i = 0; i < 40; i++)
    deep += "{\n";
  deep += "x;\n";
  runTable("html", {
    {"a function reports itself to its closing brace", "<?php\nfunction f($a)\n{\n  g();\n}\nh();\n", "",
     {{2, "in=f(2-5,t1)"}, {5, "in=f(2-5,t1)"}}, {"6 lv0 ec0 c7[blk"}, "f 2-5"},
    {"record types", "<?php\nclass A {}\nold_function b() {}\nfunction c() {}\ncfunction d() {}\n", "",
     {{2, "in=A(2-2,t2)"}, {3, "in=b(3-3,t4)"}, {4, "in=c(4-4,t1)"}, {5, "in=d(5-5,t1)"}}, {}, nullptr},
    {"if with one statement", "<?php\nif ($a)\n  b();\nc();\nif ($a)\n  b();\nelse\n  c();\n", "0 0 1 0 0 1 0 1", {}, {}, ""},
    {"if with a brace on its line", "<?php\nif ($a) {\n  b();\n}\nc();\n", "0 0 1 0 0", {}, {}, ""},
    {"a state keeps every level of a deep nesting", deep.c_str(), "", {{43, "lv40"}}, {}, ""},
  });
}

TEST(HtmlPhpModuleEdges, NavigationGoesToTheNextFunction)
{
  LanguageDoc d("<?php\nfunction a() {\n  x();\n}\nfunction b() {\n  y();\n}\n", Language("html"));
  // The navigation calls below name no document, so they are made between this switch, which does,
  // and the one with 2 at the end.
  BeditorSwitchParserContext(d.doc, 0);
  EXPECT_EQ(d.doc->funcListNavigateProc(1, ~0u, nullptr, 3), 5);
  EXPECT_EQ(d.doc->funcListNavigateProc(1, ~0u, nullptr, 5), 0);
  EXPECT_EQ(d.doc->funcListNavigateProc(-1, ~0u, nullptr, 5), 2);
  EXPECT_EQ(d.doc->funcListNavigateProc(1, FunctionTypeClass, nullptr, 1), 0);
  BeditorSwitchParserContext(d.doc, 2);
}

TEST(HtmlPhpScannerEdges, Table)
{
  runTable("html", {
    {"<?php needs a blank after it", "<?phpx ?>\n", "", {{1, "3\"<?\" 0\"phpx\""}}, {}, ""},
    {"PHP inside an attribute value goes back to the value", "<a href=\"<?php echo 1 ?>x\">\n", "",
     {{1, "3\"?>\" 4\"x\\\"\" 3\">\""}}, {}, ""},
    {"?> where a string token begins ends the code, inside a run it does not",
     "<?php $a = \"x?>\"; $b = '?>\n", "", {{1, "4\"\\\"x?>\\\"\""}, {1, "4\"'\" 3\"?>\""}}, {}, ""},
    {"?> in a // comment", "<?php // x ?> y\nz\n", "", {{2, "c7"}}, {}, ""},
    {"> compares wherever it stands: PHP goes on up to ?>", "<?php $c = ($a > 1); $d = $a > 2; ?> <b>\n", "",
     {{1, "3\"<b>\""}, {1, "5\"$a\" 7\" \" 3\">\" 7\" \" 0\"1\""}, {1, "5\"$a\" 7\" \" 3\">\" 7\" \" 0\"2\""}}, {}, ""},
    {"script tags", "<script>var</script>\n<SCRIPT language=javascript>var x</script>\n<script lang='JScript'>var</script>\n",
     "", {{1, "3\"<script>\" 0\"var\""}, {2, "2\"var\""}, {3, "2\"var\""}}, {}, ""},
    {"a JavaScript string ends at the line end unless a backslash continues it",
     "<script language=javascript>\nx = 'a\ny = \"b \\\nc\"\n</script>\n", "",
     {{3, "c13"}, {4, "c15"}, {5, "c13"}}, {}, ""},
    {"an SGML comment in a tag goes back to the tag", "<a -- c -- href=x>\n", "",
     {{1, "1\"-- c --\" 0\" \" 2\"href\""}}, {}, ""},
    {"conflict markers", "<?php\n<<<<<<< mine\n=======\n>>>>>>> theirs\n", "",
     {{2, "1\"<<<<<<< mine\""}, {3, "1\"=======\""}, {4, "1\">>>>>>> theirs\""}}, {}, ""},
  });
}

TEST(RubyEdges, Table)
{
  // Two rules differ from the Perl table: %w(a (b) c) ends at the first closing parenthesis, where
  // q(a (b) c) counts nested ones, and an indented EOS closes a plain << here-document. A def
  // without a name is still recorded, with (null) in the name's place.
  runTable("ruby", {
    {"if opens a block only at a statement start; while always", "x = 5 if y\nif y\n  a\nend\nz = if y\n  b\nend\nx += 1 while y\nc\n",
     "0 0 1 0 0 1 0 0 1", {}, {}, ""},
    {"if else end", "if a\n  b\nelse\n  c\nend\n", "0 1 0 1 0", {}, {}, ""},
    {"method names", "class A\n  def self.size\n  end\n  def ==(other)\n  end\n  def\n  end\nend\n", "",
     {{4, "3\"==(\""}}, {}, "A 1-8 size 2-3 == 4-5 (null) 6-7"},
    {"class and module records", "class Foo < Bar\n  x\nend\nmodule M\n  y\nend\n", "",
     {{2, "in=Foo(1-3,t2)"}, {5, "in=M(4-6,t512)"}}, {}, "Foo 1-3 M 4-6"},
    {"a def after an unclosed if opens in the class body", "class A\n  if x\n  def m\n  end\nend\n", "0 1 1 1 0", {}, {}, "A 1-5 m 3-4"},
    {"<<NAME is a here-document, << with a blank an operator", "x <<EOS\nEOS\ny << z\n", "",
     {{1, "3\"<<\" 0\"EOS\""}, {3, "3\"<<\" 7\" \" 0\"z\""}}, {}, ""},
    {"indented terminators close, trailing blanks do not", "a = <<EOS\n  EOS \n  EOS\nb\n", "",
     {{2, "4\"  EOS \""}, {3, "3\"  EOS\""}, {4, "c1"}}, {}, ""},
    {"percent literals end at the first closing character", "%w(a (b) c)\ns = \"x\"\n", "",
     {{1, "4\"a (b\" 3\")\""}, {2, "4\"\\\"x\\\"\""}}, {}, ""},
    {"a slash pair is a pattern, a single slash divides", "a = b / c / d\na = b / c\n", "",
     {{1, "3\"/\" 4\" c \" 3\"/\""}, {2, "3\"/\" 7\" \" 0\"c\""}}, {}, ""},
    {"a comment line ending in a backslash", "# a \\\nb\nc\n", "", {{2, "1\"b\""}, {3, "0\"c\""}}, {}, ""},
    {"__END__ keeps only the data entry", "class A\n__END__\nx\n", "", {{3, "c8[?@0] | 1\"x\""}}, {}, "A 1-2"},
  });
}

TEST(HtmlRubyEdges, Table)
{
  runTable("eruby", {
    {"markup classes", "<p class='x'>a &amp; b</p>\n", "",
     {{1, "3\"<p\" 0\" \" 2\"class\" 3\"=\" 4\"'x'\" 3\">\" 0\"a \" 5\"&amp;\" 0\" b\" 3\"</p>\""}}, {}, ""},
    {"a markup comment over two lines", "<!-- note -->\n<!-- a\nb -->\n", "",
     {{1, "3\"<!\" 1\"-- note --\" 3\">\""}, {2, "lv0 ec1"}, {3, "1\"b --\""}}, {}, ""},
    {"code inside attribute values returns to the value", "<a href=\"<%= x %>y\" t='<%= z %>w'>\n", "",
     {{1, "3\"%>\" 4\"y\\\"\" 0\" \" 2\"t\""}, {1, "3\"%>\" 4\"w'\" 3\">\""}}, {}, ""},
    {"<% starts a statement: if opens its block, end closes it",
     "<% items.each do |i| %>\n<% if x %>\n<% end %>\n<% end %>\n<% y %>\n", "",
     {{2, "c0[def@1]"}, {3, "c0[def@1 def@2]"}, {4, "c0[def@1]"}, {5, "c0[]"}}, {}, ""},
    {"a method in code sections", "<% def show %>\nx\n<% end %>\n", "", {}, {}, "show 1-3"},
    {"conflict markers in code", "<%\n=======\n%>\n", "", {{2, "1\"=======\""}}, {}, ""},
    {"entities", "&#x41; &lt; &#x4142;\n", "", {{1, "5\"&#x41;\" 0\" \" 5\"&lt;\" 0\" \" 5\"&#x41\" 0\"42;\""}}, {}, ""},
    {"a line of %> alone is at level 0", "<% [1].each do |i|\n  i\n%>\n", "0 1 0", {}, {}, ""},
  });
}

TEST(ShellCshEdges, Table)
{
  // The 300 braces are a temporary string, which C++ keeps until the whole runTable call is over,
  // so its c_str() stays valid for the table. In the switch row a case label is at level 1 and its
  // commands, breaksw included, at 2. The terminator must stand at the line start: " EOF" is still
  // body.
  runTable("csh", {
    {"echo as a builtin, a longer word is plain", "echo a b\nechoes x\necho1\n", "",
     {{1, "2\"echo\" 7\" \" 0\"a\""}, {2, "0\"echoes\""}, {3, "0\"echo1\""}}, {}, ""},
    {"labels", "echo:\ndefault:\ndefault\n", "", {{1, "0\"echo\" 3\":\""}, {3, "0\"default\""}}, {}, ""},
    {"if then else endif", "if (x) then\n  a\nelse\n  b\nendif\n", "0 1 0 1 0", {}, {}, ""},
    {"switch", "switch ($x)\ncase a:\n  b\n  breaksw\ncase c:\n  d\nendsw\n", "0 1 2 2 1 2 0", {}, {}, ""},
    {"backslash continuation", "echo a \\\nb\nc\n", "0 1 0", {}, {}, ""},
    {"here-document", "cat << EOF\nx\n  y\n EOF\nEOF\necho\n", "0 0 0 0 0 0",
     {{2, "4\"x\""}, {4, "4\" EOF\""}, {5, "0\"EOF\""}, {6, "c1[] | 2\"echo\""}}, {}, ""},
    {"an open single quote goes on", "echo 'a\nb'\n", "0 0", {{2, "c5"}, {2, "4\"b'\""}}, {}, ""},
    {"a label line has its own state", "top:\n  echo\n", "", {{2, "c1[]"}}, {}, ""},
    {"deep nesting stops at the stack's room", (std::string(300, '{') + "\nx\n").c_str(), "", {}, {}, ""},
  });
}

TEST(TclTkEdges, Table)
{
  // A brace group is coloured by its place among the words of its command: in "if {a b} {c d}" the
  // first holds an expression, so a is plain, and the second a script, so c is a command. When
  // foreach stands alone on its line, the next line's state has to remember this (c1[]w3), while
  // after set and puts it is plain c1[]. A comment inside braces ends at the closing brace, which
  // then closes the block.
  runTable("tcltk", {
    {"command words and arguments", "puts -nonewline hello; set x [expr 1]\n", "",
     {{1, "2\"puts\" 7\" \" 3\"-\" 0\"nonewline\" 7\" \" 0\"hello\" 3\";\" 7\" \" 2\"set\""}, {1, "3\"[\" 2\"expr\""}}, {}, ""},
    {"expression and parameter braces against script braces",
     "if {a b} {c d}\nproc p {x y} {z w}\nforeach {k v} l {m n}\n", "",
     {{1, "3\"{\" 0\"a\""}, {1, "3\"{\" 2\"c\""}, {2, "3\"{\" 0\"x\""}, {2, "3\"{\" 2\"z\""}, {3, "3\"{\" 0\"k\""}, {3, "3\"{\" 2\"m\""}}, {},
     nullptr},
    {"a top-level proc and one inside a namespace", "proc a {} {\n  b\n}\nnamespace eval n {\n  proc c {} {}\n}\n",
     "", {{2, "in=a(1-3,t16)"}, {5, "in=c(5-5,t16)"}}, {}, "a 1-3 c 5-5"},
    {"levels: continuation, string, closing brace", "x \\\n  y\nset s \"a\nb\"\nif 1 {\n  z\n}\n", "0 1 0 0 0 1 0", {}, {}, ""},
    {"a comment ending in a backslash goes on", "# a \\\nb\nc\n", "", {{2, "1\"b\""}, {3, "2\"c\""}}, {}, ""},
    {"long runs of a comment in braces and of a string stop at braces, backslashes and quotes",
     "proc p {} {\n  if 1 {\n    # comment text longer } x\n  set s \"a long string \\\" quoted\"\n}\n", "",
     {{3, "1\"    # comment text longer \" 3\"}\""}, {4, "4\"\\\"a long string \\\\\\\" quoted\\\"\""}}, {}, nullptr},
    {"lines after commands that differ in no brace test keep equal states",
     "set a 1\nputs b\nforeach\n{x} {y}\n", "",
     {{2, "c1[] |"}, {3, "c1[] |"}, {4, "c1[]w3 |"}, {4, "3\"{\" 0\"x\" 3\"}\" 7\" \" 3\"{\" 0\"y\""}}, {}, ""},
    {"a command word and a string that reach past the coloured columns leave the blanks before them",
     (std::string(1995, ' ') + "abcdefghij\n" + std::string(1995, ' ') + "\"abcdefghij\"\n").c_str(), "",
     {{1, "| 7\""}, {2, "| 7\""}}, {}, ""},
  });
}

TEST(SgmlEdges, Table)
{
  // The ec value shows how a line ends: ec1 where a comment is left open, ec4 where a quoted value
  // is. Verbatim text hides tags but not entities, so <b> gets colour 4 while &amp; keeps 5, up to
  // an end tag in either case of letters.
  runTable("sgml", {
    {"tag with an unquoted value", "<p align=center>\n", "",
     {{1, "3\"<p\" 0\" \" 2\"align\" 3\"=\" 4\"center\" 3\">\""}}, {}, ""},
    {"a comment in a declaration, also over lines", "<!-- note -->\n<!-- a\nb -- x>\n", "",
     {{1, "3\"<!\" 1\"-- note --\" 3\">\""}, {2, "ec1"}, {3, "1\"b --\" 5\" x\" 3\">\""}}, {}, ""},
    {"a quoted value over two lines", "<a b=\"x\ny\">\n", "", {{1, "ec4"}, {2, "c5"}}, {}, ""},
    {"verbatim in any case", "<VERB><b>&amp;</verb>\n", "", {{1, "3\"<VERB>\" 4\"<b>\" 5\"&amp;\" 3\"</verb>\""}}, {}, ""},
    {"entities in text and values", "&amp; <a b=\"&amp;\">\n", "", {{1, "5\"&amp;\" 0\" \""}, {1, "4\"\\\"\" 5\"&amp;\""}}, {}, ""},
    {"null end tag", "<em/word/\n", "", {{1, "3\"<em\" 2\"/\" 4\"word\" 2\"/\""}}, {}, ""},
  });
}

TEST(AspVbscriptEdges, Table)
{
  runTable("asp", {
    {"a VBScript comment takes a %> with it", "<% x ' c %> y\nz\n%>\n", "",
     {{1, "1\" ' c %> y\""}, {2, "c9"}, {3, "c9"}}, {}, ""},
    {"<% in an attribute value returns into the value", "<a href=\"<% =u %>x\">\n", "",
     {{1, "3\"%>\" 4\"x\\\"\" 3\">\""}}, {}, ""},
    {"a script element without language is a tag", "<script>if</script>\n", "", {{1, "3\"<script>\" 0\"if\""}}, {}, ""},
    {"an HTML comment over lines", "<!-- a\nb -->\n", "", {{1, "ec1"}, {2, "1\"b --\" 3\">\""}}, {}, ""},
    {"an open JScript string ends with its line unless continued",
     "<script language=jscript>\nx = 'a\ny = \"b\\\nc\"\n</script>\n", "",
     {{2, "ec0"}, {3, "c10"}, {3, "ec4"}, {4, "c5"}}, {}, ""},
    {"keywords in any case", "<% DIM x : end sub %>\n<script language=\"JScript\">VAR</script>\n", "",
     {{1, "2\"DIM\""}, {1, "2\"end sub\""}, {2, "2\"VAR\""}}, {}, ""},
  });
}

} // namespace
