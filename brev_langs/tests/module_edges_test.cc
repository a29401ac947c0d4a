// Edge cases of the Makefile, Config, PL/SQL, TeX, Rexx, Prolog, IDL, Rebol
// and 4GL modules, one table per module, and a table of the line comments
// of several modules.  A row is a text (optionally
// edited at one line afterwards, coloured incrementally) and the lines its
// coloured dump must hold (see DumpColouredDocument: "N lvL ecC STATE
// [in=...] | class\"text\" ..." and "func NAME START-END tTYPE").
#include "lang_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace {

// One case of a table. The trailing constructor arguments may be left out, which means no
// forbidden text, no edit and no user keywords. With an edit, want and absent describe the
// document after it, not the text as first loaded.
struct EdgeRow {
  const char *what;
  std::string text;
  // In these strings the digit before a quoted piece is its colour class; the rows show 1 for
  // comments, 2 for keywords, 3 for operators, 4 for strings and 0 for plain text.
  std::vector<std::string> want;   // substrings of the dump
  std::vector<std::string> absent; // substrings the dump must not hold
  int editLine;                    // > 0: this line is replaced by editText
  const char *editText;
  const char *parameters;          // user keywords
  EdgeRow(const char *w, std::string t, std::vector<std::string> in,
          std::vector<std::string> out = {}, int line = 0, const char *edit = "",
          const char *params = nullptr)
    : what(w), text(std::move(t)), want(std::move(in)), absent(std::move(out)), editLine(line),
      editText(edit), parameters(params)
  {
  }
};

// Runs each row on a document of its own. An edited row is checked twice: the incremental
// colouring must equal a fresh colouring of the same text, and then the dump must hold the wanted
// pieces. The pieces are searched for independently, so their order in a row proves nothing about
// their order in the dump.
void CheckEdges(const char *key, const std::vector<EdgeRow> &rows)
{
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  for (const EdgeRow &r : rows) {
    SCOPED_TRACE(r.what);
    // A writable copy, declared before doc so that it outlives it. Rows without user keywords pass
    // null, not an empty list.
    std::string params = r.parameters ? r.parameters : "";
    LanguageDoc doc(r.text, d, r.parameters ? params.data() : nullptr);
    if (r.editLine > 0) {
      EditLine(doc.doc, &doc.view, r.editLine, r.editText);
      // An empty result means that the two colourings agree; otherwise the returned text shows up
      // in the failure message.
      EXPECT_EQ(CompareWithFreshColouring(doc.doc, d, r.parameters ? params.data() : nullptr), "");
    }
    std::string dump = DumpColouredDocument(doc.doc);
    for (const std::string &w : r.want)
      EXPECT_NE(dump.find(w), std::string::npos) << "missing: " << w << "\n" << dump;
    for (const std::string &w : r.absent)
      EXPECT_EQ(dump.find(w), std::string::npos) << "unexpected: " << w << "\n" << dump;
  }
}

TEST(ModuleEdges, Makefile)
{
  // The final newline leaves an empty last line, which belongs to the open target: in "a: b\nc:
  // d\n" target a is 1-1 and c is 2-3. In the shell row "2>" is one operator, but in "3>" the 3
  // stays text, as only 0 to 2 join the sign. The edited row puts an unclosed string into the
  // commands of a; b must still be 4-5 and c 6-7.
  CheckEdges("makefile", {
    {"the marker closes the target, in any case, as a comment of 15 characters",
     "all: x\n\techo\n# do Not Delete\ny: z\n",
     {"3 lv0 ec0 c0[] | 1\"# do Not Delete\"\n", "func all 1-2 t1", "func y 4-"}},
    {"the marker with more text is a plain comment",
     "all: x\n# DO NOT DELETE this\n", {"2 lv0 ec0 c0[] in=all(1-3,t1) | 1\"# DO NOT DELETE this\""}},
    {"a first-line target closed by the next line keeps its record",
     "a: b\nc: d\n", {"func a 1-1 t1", "func c 2-3 t1", "1 lv1 ec0 - |"}},
    {"a first-line target closed by an assignment", "a: b\nX = 1\n", {"func a 1-1 t1"}},
    {"special targets begin with a full stop", ".PHONY: a\nb.c: d\n",
     {"func .PHONY 1-1 t2048", "func b.c 2-3 t1"}},
    {"a line beginning with blanks is no command line but may be a target",
     "x:\n  echo: y\n", {"func   echo 2-3 t1", "2 lv1 ec0 c0[] in=  echo(2-3,t1) | 5\"  echo\" 3\":\""}},
    {":=, ::=, += and ?= are assignments: they end the target and make none",
     "t: a\n\tcc\nCC := gcc\nCC += x\nCC ?= y\nLD ::= ld\n",
     {"func t 1-2 t1", "4 lv0 ec0 c0[] | 0\"CC \" 3\"+=\" 0\" x\"", "5 lv0 ec0 c0[] | 0\"CC \" 3\"?=\" 0\" y\"",
      "6 lv0 ec0 c0[] | 0\"LD \" 3\"::=\" 0\" ld\""},
     {"func CC", "func LD"}},
    {"shell words in any case; longer words are text; 0-2 before > are one token",
     "t:\n\tEcho x; eChO; echoes 2>e 3>f\n",
     {"3\"\\t\" 2\"Echo\" 0\" x\" 3\";\" 0\" \" 2\"eChO\" 3\";\" 0\" echoes \" 3\"2>\" 0\"e 3\" 3\">\" 0\"f\""}},
    {"an unterminated string ends at the newline", "t:\n\techo \"abc\nx = 1\n",
     {"2 lv0 ec4 c0[]", "3 lv0 ec0 c0[] | 0\"x \" 3\"=\""}},
    {"a backslash before the newline carries a string on", "t:\n\techo 'a\\\nb' c\n",
     {"2 lv0 ec4 c0[]", "3 lv0 ec0 c5[]", "| 4\"b'\" 0\" c\""}},
    {"a value holding # is no comment", "X = a # b\n", {"| 0\"X \" 3\"=\" 0\" a # b\""}},
    {"an edit in the commands keeps the targets below",
     "a:\n\tcc one\n\tcc two\nb:\n\tcc three\nc:\n", {"func a 1-3 t1", "func b 4-5 t1", "func c 6-7 t1"},
     {}, 2, "\tcc \"changed"},
  });
}

TEST(ModuleEdges, Config)
{
  // In "  ;x" the semicolon is an operator because blanks precede it, while the # after "k = v"
  // still opens a comment. User keywords match whole words and exact case, so max-sizes and
  // Max-Size stay text. The last row differs from the second in its list, which lacks the leading
  // blank, and so max-size is not recognised there.
  CheckEdges("conf", {
    {"; and ! begin a comment in the first column only; # anywhere",
     ";c\n!c\n  ;x\na ! b\nk = v # c\n",
     {"1 lv0 ec0 - | 1\";c\"", "2 lv0 ec0 c0[] | 1\"!c\"", "3 lv0 ec0 c0[] | 0\"  \" 3\";\" 0\"x\"",
      "4 lv0 ec0 c0[] | 0\"a \" 3\"!\" 0\" b\"", "| 0\"k \" 3\"=\" 0\" v \" 1\"# c\""}},
    {"a key with hyphens is one word; user keywords in any position",
     "max-size = on\nx = max-size\nmax-sizes = 1\nMax-Size = 2\n",
     {"1 lv0 ec0 - | 2\"max-size\"", "| 0\"x \" 3\"=\" 0\" \" 2\"max-size\"",
      "3 lv0 ec0 c0[] | 0\"max-sizes \"", "4 lv0 ec0 c0[] | 0\"Max-Size \""},
     {}, 0, "", " max-size on "},
    {"an unterminated quote runs to the end of the line only", "a = 'x y\nb = 1\n",
     {"1 lv0 ec0 - | 0\"a \" 3\"=\" 0\" \" 4\"'x y\"", "2 lv0 ec0 c0[] | 0\"b \" 3\"=\" 0\" 1\""}},
    {"user keywords need the leading blank", "max-size = on\n", {"1 lv0 ec0 - | 0\"max-size \""},
     {}, 0, "", "max-size "},
  });
}

TEST(ModuleEdges, PLSQL)
{
  CheckEdges("plsql", {
    {"a package header: declarations stay open, END closes the package",
     "PACKAGE pk IS\n  PROCEDURE p(a NUMBER);\n  FUNCTION f RETURN NUMBER;\nEND pk;\n",
     {"func pk 1-4 t2048", "func p 2-0 t16", "func f 3-0 t1", "4 lv0 ec0 c1[?@1:pk] in=pk(1-4,t2048)"}},
    {"levels of a procedure body with an exception section",
     "PROCEDURE p IS\n  x NUMBER;\nBEGIN\n  x := 1;\nEXCEPTION\n  WHEN OTHERS THEN\n    NULL;\nEND p;\n",
     {"1 lv0", "2 lv1", "3 lv0", "4 lv1", "5 lv0", "6 lv1", "7 lv2", "8 lv0", "func p 1-8 t16"}},
    {"a SELECT at the line start keeps its continuation lines one deeper",
     "BEGIN\n  SELECT a\n    FROM t\n   WHERE b = 1;\n  x := 2;\nEND;\n",
     {"2 lv1", "3 lv2", "4 lv2", "5 lv1", "6 lv0"}},
    {"IF inside an expression opens nothing; END IF then stops at BEGIN",
     "PROCEDURE p IS\nBEGIN\n  x := y IF z;\n  END IF;\n  y := 1;\nEND p;\n",
     {"4 lv1", "5 lv1", "func p 1-6 t16"}},
    {"PROCEDURE after a parenthesis makes no record", "CREATE PROCEDURE q (PROCEDURE r) IS\nEND;\n",
     {"func q 1-2 t16"}, {"func r"}},
    {"a line that begins with a comment has level 0",
     "BEGIN\n  BEGIN\n    -- note\n    /* more */\n    # hash\n  END;\nEND;\n",
     {"3 lv0 ec0", "4 lv0 ec0", "5 lv0 ec0", "6 lv1"}},
    {"the type word is spelled defintion", "x Defintion definitions\n",
     {"2\"Defintion\" 7\" \" 0\"definitions\""}},
    {"removing an END line leaves its unit open", "PROCEDURE p IS\nBEGIN\n  NULL;\nEND p;\n",
     {"func p 1-0 t16"}, {}, 4, "  NULL;"},
  });
}

TEST(ModuleEdges, TeX)
{
  CheckEdges("tex", {
    {"a starred command is one control word; a double backslash with a star is a symbol",
     "\\section*{A} \\\\*\n", {"| 3\"\\\\\" 2\"section*\" 3\"{\" 0\"A\" 3\"}\" 0\" \" 3\"\\\\\\\\*\""}},
    {"% in math is math text; a control word in math returns to math",
     "$a % b \\beta c$ % d\n", {"| 3\"$\" 4\"a % b \" 3\"\\\\\" 2\"beta\" 4\" c\" 3\"$\" 0\" \" 1\"% d\""}},
    {"only verbatim switches to verbatim text, and only its own end ends it",
     "\\begin{quote}\n\\begin{verbatim}\n\\end{quote} $\n\\end{verbatim}\nx\n",
     {"1 lv0 ec0 - | 3\"\\\\\" 2\"begin\" 3\"{\" 0\"quote\" 3\"}\"", "3 lv0 ec4 c5[] | 4\"\\\\end{quote} $\"",
      "4 lv0 ec0 c5[] | 3\"\\\\\" 2\"end\"", "5 lv0 ec0 c1[] | 0\"x\""}},
    {"a math formula over lines keeps its class; an edit that opens math colours the lines below",
     "a\nb\nc\n", {"2 lv0 ec4 c1[] | 3\"$\" 4\"b\"", "3 lv0 ec4 c2[] | 4\"c\""}, {}, 2, "$b"},
  });
}

TEST(ModuleEdges, Rexx)
{
  CheckEdges("rexx", {
    {"::method with a single-quoted name names a method; a double-quoted one none",
     "::method 'a b'\n  nop\n::method \"c\"\n  nop\n",
     {"func a b 1-2 t4", "4 lv1 ec0 c1[?@786433] |"}},
    {"a label with PROCEDURE makes a record; a label alone or a later PROCEDURE none",
     "p: procedure\n  nop\nq:\n  procedure\n", {"func p 1-3 t16"}, {"func q"}},
    {"a program part closes the one before and resets the levels",
     "::routine r\n  do\n    nop\n::routine s\n  nop\n",
     {"func r 1-3 t8", "func s 4-", "4 lv0", "5 lv1"}},
    {"IF ... THEN with the clause on the next line; ELSE at the IF's level",
     "if a then\n  say 1\nelse\n  say 2\nsay 3\n", {"1 lv0", "2 lv1", "3 lv0", "4 lv1", "5 lv0"}},
    {"DO ... END: the lines between one deeper, END at the level of DO",
     "do i = 1 to 3\n  say i\nend\nsay 4\n", {"1 lv0", "2 lv1", "3 lv0", "4 lv0"}},
    {"a comment in a comment ends at the second */ and returns to the clause",
     "/* a /* b */ c\nd */ say 1\n", {"1 lv0 ec1 - | 1\"/* a /* b */ c\"", "2 lv0 ec0 c4[blk@65536] | 1\"d */\" 7\" \" 2\"say\""}},
    {"a line that ends with a comma continues the clause", "call f 1,\n  say\n",
     {"2 lv0 ec0 c2[] | 7\"  \" 0\"say\""}},
    {"WHEN outside a SELECT is text", "when x\n", {"1 lv0 ec0 - | 0\"when\""}},
    {"a label longer than 32 characters names its procedure with the first 32",
     "LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL: procedure\n  nop\n", {"func LLLLLLLLLLLLLLLLLLLLLLLLLLLLLLLL 1-"}},
  });
}

TEST(ModuleEdges, Prolog)
{
  CheckEdges("pl", {
    {"a head over two lines with the neck on the second starts its goal there",
     "foo(X,\n    Y) :-\n  bar(X, Y).\n", {"func foo 2-3 t1"}},
    {"facts and directives make no goal", "fact(a).\n:- dynamic fact/1.\n", {}, {"func"}},
    {"two clauses of one predicate make two goals", "p(1) :- q.\np(2) :-\n  r.\n",
     {"func p 1-1 t1", "func p 2-3 t1"}},
    {"a nested comment opens only where a token begins",
     "/* a /* b */ x.\n/* c\n   /* d */ e */ y :- z.\n",
     {"1 lv0 ec0 - | 1\"/* a /* b */\" 7\" \" 0\"x\" 3\".\"", "3 lv0 ec0 c2[?@0 ?@1:y] in=y(3-3,t1) | 1\"   /* d */ e */\" 7\" \" 0\"y\"",
      "func y 3-3 t1"}},
    {"a line beginning with ) or ] has the level it returns to; ; one less",
     "p :-\n  ( a\n  ; b\n  ),\n  [ c\n  ].\n", {"2 lv1", "3 lv1", "4 lv1", "5 lv1", "6 lv1"}},
    {"an unclosed string or quoted atom ends with its line", "p :- X = \"abc\n  , Y = 'd\n  .\n",
     {"| 7\"  \" 3\",\" 7\" \" 0\"Y\" 7\" \" 3\"=\" 7\" \" 4\"'d\"", "func p 1-3 t1"}},
    {"a head name is cut to 64 characters", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa :- true.\n", {"func aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa 1-1 t1"}},
    {"removing the full stop leaves the goal open", "p :-\n  q.\n", {"func p 1-0 t1"}, {}, 2, "  q"},
  });
}

TEST(ModuleEdges, InteractiveDataLanguage)
{
  CheckEdges("pro", {
    {"heads in any case; a second head closes the first at the line before",
     "PRO a\n  x = 1\nFunction b\n  RETURN, 1\nend\n", {"func a 1-2 t16", "func b 3-5 t1"}},
    {"end of a begin block does not end the routine",
     "pro a\n  begin\n    x = 1\n  end\n  y = 2\nend\n", {"func a 1-6 t16", "4 lv1", "5 lv1", "6 lv0"}},
    {"if ... then begin: the inner lines one deeper, endif at the if's level",
     "pro a\n  if x then begin\n    y = 1\n  endif\n  z = 2\nend\n", {"2 lv1", "3 lv2", "4 lv1", "5 lv1"}},
    {"a one-line if changes no level", "pro a\n  if x then y = 1\n  z = 2\nend\n", {"2 lv1", "3 lv1"}},
    {"a line ending with $ makes the next one deeper, once",
     "pro a\n  x = f(1, $\n    2)\n  y = 3\nend\n", {"2 lv1", "3 lv2", "4 lv1"}},
    {"case blocks: inner lines deeper, endcase at the case's level, begin closed by end",
     "pro a\n  case x of\n    1: begin\n      y = 1\n    end\n  endcase\n  z = 1\nend\n",
     {"2 lv1", "3 lv2", "4 lv3", "5 lv2", "6 lv1", "7 lv1", "func a 1-8 t16"}},
    {"if with else and begin on its line is closed by endelse",
     "pro a\n  if x then y = 1 else begin\n    z = 2\n  endelse\n  w = 3\nend\n",
     {"3 lv2", "4 lv1", "5 lv1", "func a 1-6 t16"}},
    {"a name that begins with a keyword is a name", "pro_x = 1\nendif_y = 2\n",
     {"1 lv0 ec0 - | 0\"pro_x\"", "2 lv0 ec0 c1[] | 0\"endif_y\""}, {"func"}},
  });
}

TEST(ModuleEdges, Rebol)
{
  CheckEdges("rebol", {
    {"a one-line function", "x: 1\ny: 2\narea: func [r] [r * r]\n", {"func area 3-3 t1"}},
    {"an object over five lines", "\n\n\n\n\n\n\n\n\npoint: make object! [\n  x: 0\n  y: 0\n  z: 0\n]\n",
     {"func point 10-14 t256", "11 lv1", "12 lv1", "13 lv1", "14 lv0"}},
    {"func without a set-word makes no record", "func [x] [x]\n", {}, {"func "}},
    {"make object! in any case and with several blanks", "a: MAKE OBJECT! []\nb: make  object! []\n",
     {"func a 1-1 t256", "func b 2-2 t256", "2\"MAKE OBJECT\" 3\"!\""}},
    {"a set-word longer than 32 characters is cut", "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb: func [] []\n",
     {"func bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb 1-1 t1"}},
    {"a brace string over three lines; the lines after the first at level 0",
     "[\n  s: {a\n  b\n  c}\n]\n", {"2 lv1 ec4", "3 lv0 ec4 c2[blk@1] | 4\"  b\"", "4 lv0 ec0 c2[blk@1]"}},
    {"an unclosed string ends with its line", "s: \"abc\nt: 1\n", {"2 lv0 ec0 c1[] | 0\"t\" 3\":\""}},
    {"#! on the first line is a comment", "#!/usr/bin/rebol\n", {"1 lv0 ec0 - | 1\"#!/usr/bin/rebol\""}},
  });
}

TEST(ModuleEdges, Informix4GL)
{
  // A record needs a name after FUNCTION that begins with a letter; without one the word is merely
  // coloured as a keyword. END FUNCTION must be two words: endfunction is text, and f stays open
  // as 1-0. The doubled quotes give two strings that touch, and the dump joins them into one piece
  // because they have the same class.
  CheckEdges("informix4gl", {
    {"FUNCTION foo(a) makes a record; END FUNCTION ends it; the lines between name it",
     "x\nFUNCTION foo(a)\n  LET a = 1\nEND FUNCTION\ny\n",
     {"2 lv0 ec0 c1[blk@0:foo] in=foo(2-4,t1) | 2\"FUNCTION\" 0\" foo\" 3\"(\"", "3 lv0 ec0 c1[blk@0:foo] in=foo(2-4,t1)",
      "func foo 2-4 t1", "5 lv0 ec0 c1[] |"}},
    {"function at the line end, before _x or a digit is only a keyword",
     "function\nfunction _x\nfunction 1\n", {"1 lv0 ec0 - | 2\"function\""}, {"func "}},
    {"endfunction is a name", "function f()\nendfunction\n", {"2 lv0 ec0 c1[blk@0:f] in=f(1-0,t1) | 0\"endfunction\""}},
    {"doubled quotes make two strings; an unclosed string ends with its line",
     "x = \"a\"\"b\"\ny = 'c\nz\n", {"| 0\"x\" 7\" \" 3\"=\" 7\" \" 4\"\\\"a\\\"\\\"b\\\"\"", "3 lv0 ec0 c1[] | 0\"z\""}},
    {"comments take the blanks before them", "x -- note\ny # note\n",
     {"1 lv0 ec0 - | 0\"x\" 1\" -- note\"", "2 lv0 ec0 c1[] | 0\"y\" 1\" # note\""}},
    {"1.5 is a digit, a point and a digit", "x = 1.5\n", {"0\"1\" 3\".\" 0\"5\""}},
    {"removing END FUNCTION leaves the function open", "function f()\n  let x = 1\nend function\n",
     {"func f 1-0 t1"}, {}, 3, "  let y = 2"},
  });
}

// A line comment longer than one piece of the input (the scanners are
// handed a long line in pieces of about 16 KB; 40,000 bytes make three) is
// one comment to its line's end: a quote in a later piece opens no string
// that takes the next line.
TEST(ModuleEdges, LineCommentLongerThanAPiece)
{
  struct Opener {
    const char *key, *opener;
  };
  static const Opener openers[] = {
    {"C", "//"},    {"C-like", "//"}, {"C++", "//"}, {"proc", "//"}, {"objc", "//"},
    {"java", "//"}, {"idl", "//"},    {"perl", "#"}, {"csh", "#"},   {"asm86", ";"}, {"python", "#"},
  };
  for (const Opener &o : openers)
    for (const char *quote : {"\"", "'"})
      for (int length : {17000, 40000}) {
        SCOPED_TRACE(std::string(o.key) + " " + quote + " " + std::to_string(length));
        const ParserDescription *d = Language(o.key);
        ASSERT_NE(d, nullptr);
        const std::string comment = std::string(o.opener) + " " + std::string((size_t)length, 'a') + " " + quote;
        LanguageDoc doc(comment + "\necho hi\n", d, nullptr);
        const std::string dump = DumpColouredDocument(doc.doc);
        // The dump puts a backslash before a double quote but not before a single one, so just the
        // first kind changes the expected text.
        const std::string shown = *quote == '"' ? comment.substr(0, comment.size() - 1) + "\\\"" : comment;
        EXPECT_EQ(dump.substr(0, dump.find('\n')), "1 lv0 ec0 - | 1\"" + shown + "\"");
        // The newline before the 2 ties the match to the start of a dump line.
        const size_t two = dump.find("\n2 ");
        ASSERT_NE(two, std::string::npos);
        const std::string line2 = dump.substr(two + 1, dump.find('\n', two + 1) - two - 1);
        EXPECT_EQ(line2.compare(0, 13, "2 lv0 ec0 c1["), 0) << line2;
        // The source line "echo hi" holds no digit, so 4 followed by a quote can only be a piece
        // of string class, that is, a string left open by the comment.
        EXPECT_EQ(line2.find("4\""), std::string::npos) << line2;
      }
}

// The same where the comment follows code or other lines, in the modules
// that colour such a comment through the line loop: the lines after it
// must read as after a short comment (no bracket, word or state of the
// later pieces left behind).
TEST(ModuleEdges, LineCommentLongerThanAPieceAfterCode)
{
  // The default tail ends the comment with an open quote, open brackets and a word that could
  // start a function, so a last piece read as code would disturb the lines below. The makefile row
  // ends in a backslash instead, right before the newline.
  struct Row {
    const char *key, *before; // `before` ends in the comment's opener
    const char *tail = " { [ function f("; // the comment's last piece ends so
  };
  static const Row rows[] = {
    {"pl", "x :- y. %"},           {"pro", "x ;"},               {"lex", "%%\n%%\nint x; //"},
    {"lex", "%%\n%%\n#define X //"}, {"ada", "x := 1; --"},        {"fortran", "C"},
    {"fortran95", "x = 1 !"},      {"plsql", "select 1 --"},     {"pascal", "x := 1; //"},
    {"rebol", "x: 1 ;"},           {"informix4gl", "let x = 1 #"}, {"html", "<?php x = 1; #"},
    {"html", "<?php x = 1; //"},   {"makefile", "#", " \\"},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(std::string(r.key) + " " + r.before);
    const ParserDescription *d = Language(r.key);
    ASSERT_NE(d, nullptr);
    const int commentLine = 1 + (int)std::count(r.before, r.before + strlen(r.before), '\n');
    std::string after[2]; // the dumps from the line after the comment's
    // The first pass has a filler of 100 bytes and serves as the model; the second has 40000 and
    // spans several pieces.
    for (int i = 0; i < 2; i++) {
      const std::string text = std::string(r.before) + " " + std::string(i ? 40000 : 100, 'a') + r.tail +
                               "\nend\necho hi\n  x = 1\n";
      LanguageDoc doc(text, d, nullptr);
      const std::string dump = DumpColouredDocument(doc.doc);
      const size_t at = dump.find("\n" + std::to_string(commentLine + 1) + " ");
      ASSERT_NE(at, std::string::npos);
      // The comment's own line is cut off because its length differs between the passes. Line
      // numbers are the same in both, so the rest can be compared as it stands.
      after[i] = dump.substr(at);
    }
    EXPECT_EQ(after[0], after[1]);
  }
}

} // namespace
