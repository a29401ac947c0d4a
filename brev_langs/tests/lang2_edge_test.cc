// Edge cases of the Java, JavaScript, Fortran, Pascal, Ada, CORBA IDL, Caml,
// Modula-2 and x86 Assembler modules: one table per module.
#include "cfamily_test_support.h"
#include "lang2_test_support.h"

namespace {

struct SpanCase {
  const char *text;
  int line;            // 1-based
  const char *spans;   // RawSpans of that line
};

void CheckSpanCases(const char *key, const std::vector<SpanCase> &cases)
{
  const ParserDescription *d = Language(key);
  ASSERT_NE(d, nullptr) << key;
  for (const SpanCase &c : cases) {
    std::vector<RawLine> lines = RawColour(d, c.text);
    ASSERT_LE((size_t)c.line, lines.size()) << c.text;
    EXPECT_EQ(RawSpans(lines[(size_t)c.line - 1]), c.spans) << key << ": " << c.text;
  }
}

TEST(JavaModule, EdgeCases)
{
  const std::vector<DumpCase> javaCases = {
    // class and method records, ended by their braces
    {"public class A {\n    public void f(int x) {\n        g();\n    }\n}\n",
     {"func A 1-5 t2", "func A.f 2-4 t4", "3|in=A.f(2-4,t4)", "5|in=A(1-5,t2)"}},
    // two methods in a row
    {"class B {\n    void f() {\n    }\n    void g() {\n    }\n}\n",
     {"func B.f 2-3 t4", "func B.g 4-5 t4"}},
    // a declaration in a body begins a record without name, type or end
    // that line information passes over
    {"class C {\n    void f() {\n        int n = 0;\n        n++;\n    }\n}\n",
     {"func (null) 3-0 t0", "4|in=C.f(2-5,t4)", "4|lv2"}},
    // if ... else on one line: the next statement is at the if's level
    {"class D {\n    void f() {\n        if (a) b(); else c();\n        d();\n        if (a)\n"
     "            b();\n        e();\n    }\n}\n",
     {"4|lv2", "6|lv3", "7|lv2"}},
    // "} else if (x) {" keeps the chain at one level
    {"class E {\n void f() {\n  if (a) {\n   x();\n  } else if (b) {\n   y();\n  } else {\n"
     "   z();\n  }\n  w();\n }\n}\n",
     {"5|lv2", "6|lv3", "7|lv2", "8|lv3", "9|lv2", "10|lv2"}},
    // an anonymous class is named as javac names it, by the class it
    // stands in and its number there; a constructor call is no record
    {"class F {\n void f() {\n  Runnable r = new Runnable() {\n   public void run() {\n   }\n  };\n"
     "  Object o = new Object();\n }\n}\n",
     {"func F$1 3-6 t2", "func F$1.run 4-5 t4", "!func Runnable", "!7|:Object]", "7|in=F.f(2-8,t4)"}},
    // numbered in order of their bodies in each class, one inside another
    // by that one; a body on the line after the "new"
    {"class T {\n Runnable a = new Runnable() { public void run() {\n  Object o = new Object() {\n  };\n } };\n"
     " class In {\n  Object b = new Object() {\n  };\n }\n Object c = new Object()\n {\n };\n Object d = new Object();\n"
     " Object e = new Object() {};\n}\n",
     {"func T$1 2-5 t2", "func T$1$1 3-4 t2", "func In$1 7-8 t2", "func T$2 10-12 t2", "func T$3 14-14 t2",
      "!func Object", "!func T$4"}},
    // "class" at the end of a line is a plain keyword
    {"class\nG {\n}\n", {"!1|in=", "1|2\"class\"", "!2|in="}},
    // a comment at the start of a line (after blanks) has level 0
    {"class H {\n    void f() {\n        // note\n    }\n}\n", {"3|lv0", "3|1\"        // note\""}},
    // a newline inside a string keeps the string open with class 1
    {"class I {\n  String s = \"abc\n  def\";\n}\n", {"2|ec1", "3|c2[", "3|4\"  def\\\"\""}},
    // a method name and its "(" on different lines
    {"class J {\n    int\n    count\n    (int a) {\n    }\n}\n", {"func J.count 2-5 t4"}},
  };
  CheckDumpCases("java", javaCases);
  CheckEditsColourAsFresh("java", javaCases);
  CheckSpanCases("java", {
    // case, default and braces carry extra 1, everything else 0
    {"switch (x) {\ncase 1: default:\n}\n", 1, "2:0:switch|7:0: |3:0:(|0:0:x|3:0:)|7:0: |3:1:{"},
    {"switch (x) {\ncase 1: default:\n}\n", 2, "2:1:case|7:0: |0:0:1|3:0::|7:0: |2:1:default|3:0::"},
    // numbers: digits, then an identifier
    {"a = 12L + 0x1F;\n", 1, "0:0:a|7:0: |3:0:=|7:0: |0:0:12|0:0:L|7:0: |3:0:+|7:0: |0:0:0|0:0:x1F|3:0:;"},
    // "*=" is two operators; a character literal and a lone quote
    {"x *= '\\u0041' + '\\n';\n", 1, "0:0:x|7:0: |3:0:*|3:0:=|7:0: |4:0:'\\u0041'|7:0: |3:0:+|7:0: |4:0:'\\n'|3:0:;"},
    {"c = ''\n", 1, "0:0:c|7:0: |3:0:=|7:0: |3:0:'|3:0:'"},
    // characters no rule names are text
    {"@Override #\n", 1, "0:0:@|0:0:Override|7:0: |0:0:#"},
  });
}

TEST(JavaScriptModule, EdgeCases)
{
  CheckDumpCases("js", {
    // a named function: record from its line to the closing brace
    {"function f(a) {\n    return a;\n}\n", {"func f 1-3 t0", "2|in=f(1-3,t0)", "2|lv1"}},
    // "function" followed by "(" is a plain keyword
    {"var g = function (x) {\n    return x;\n};\n", {"!2|in=", "2|lv1"}},
    // a statement ended by a line break finishes the "if"
    {"if (a)\n    b = 1\nc()\n", {"2|lv1", "3|lv0", "4|c0[]"}},
    // "} else {" continues the "if" at its own level
    {"if (a) {\n    x();\n} else {\n    y();\n}\nz();\n",
     {"2|lv1", "3|lv0", "4|lv1", "5|lv0", "6|lv0"}},
    // a string broken by a newline ends there; the next line is code
    {"s = 'abc\nt = 1;\n", {"1|ec0", "2|c0[", "2|0\"t\""}},
    // a backslash at the end continues the string
    {"s = 'abc \\\ndef';\n", {"1|ec4", "2|c1[", "2|4\"def'\""}},
    // a function without body keeps no end; one left open has none either
    {"function p(a);\nfunction q() {\n", {"func p 1-0 t0", "func q 2-0 t0"}},
  });
  CheckSpanCases("js", {
    // a regular expression right after "("
    {"s.replace(/a+/g, x)\n", 1,
     "0:0:s|3:0:.|0:0:replace|3:0:(|4:0:/|4:0:a|4:0:+|4:0:/|0:0:g|3:0:,|7:0: |0:0:x|3:0:)"},
    // elsewhere "/" is an operator
    {"x = /a/\n", 1, "0:0:x|7:0: |3:0:=|7:0: |3:0:/|0:0:a|3:0:/"},
    // "case", "default", "{" and "}" carry extra 1
    {"switch (x) { case 1: default: }\n", 1,
     "2:0:switch|7:0: |3:0:(|0:0:x|3:0:)|7:0: |3:1:{|7:0: |2:1:case|7:0: |0:0:1|3:0::|7:0: |2:1:default|3:0::|7:0: |3:1:}"},
    // digits, then an identifier
    {"123abc\n", 1, "0:0:123|0:0:abc"},
    // each blank is a token; blanks before a comment go with it
    {"  \tx  // c\n", 1, "7:0: |7:0: |7:0:\t|0:0:x|1:0:  // c"},
    {" \t/* c */ y\n", 1, "1:0: \t/*|1:0: c |1:0:*/|7:0: |0:0:y"},
    // operators of one to four characters
    {"a >>>= b === c\n", 1, "0:0:a|7:0: |3:0:>>>=|7:0: |0:0:b|7:0: |3:0:===|7:0: |0:0:c"},
  });
}

TEST(FortranFreeFormModule, EdgeCases)
{
  CheckDumpCases("fortran95", {
    // a typed function: record of type 1, ended by "end function"
    {"integer function f(x)\n  f = x\nend function\ny = 1\n",
     {"func f 1-3 t1", "2|lv1", "3|lv0", "2|in=f(1-3,t1)", "4|c1[]"}},
    // "module procedure p" in an interface block opens no module
    {"interface\n  module procedure p\nend interface\n", {"!3|in=", "2|lv1", "3|lv0"}},
    // keywords assigned to are text; a one-line if opens nothing
    {"if = 3\nend = 5\nif (x) y = 1\nz = 2\nif (x) then\n  w = 1\nend if\n",
     {"1|0\"if\"", "2|0\"end\"", "4|lv0", "6|lv1", "7|lv0"}},
    // a labelled do opens nothing; "do i =" and a bare "do" open a loop
    {"do 10 i = 1, 5\n10 continue\ndo i = 1, 5\n  x = i\nend do\ndo\n  exit\nend do\n",
     {"2|lv0", "4|lv1", "5|lv0", "7|lv1", "8|lv0"}},
    // "else if" closes and "then" reopens: same level for the next line
    {"if (a) then\n  x = 1\nelse if (b) then\n  x = 2\nend if\n",
     {"2|lv1", "3|lv0", "4|lv1", "5|lv0"}},
    // "&" before blanks or a comment is no continuation; blanks and a
    // lone "&" make a continuation line that marks no next line
    {"x = a & \ny = 1\nz = b & ! c\nw = 2\n   &\nv = 3\n",
     {"1|3\"&\"", "2|lv0", "4|lv0", "5|lv1", "6|lv0"}},
    // a line ending in "&" indents the next; a leading "&" adds nothing
    // more and takes over the parenthesis depth
    {"call f(a, &\n  & only)\ny = 1\n", {"2|lv1", "2|0\"only\"", "3|lv0"}},
    // "only" is a keyword after "use", text elsewhere
    {"use m, only: a\ncall f(only)\n", {"1|2\"only\"", "2|0\"only\""}},
    // Hollerith constants; a count of 0 is text; a huge count does not
    // overflow
    {"x = 3habcd\ny = 0h\nz = 99999999999999999999habc\n",
     {"1|4\"3habc\" 0\"d\"", "2|0\"0h\"", "3|4\"99999999999999999999habc\""}},
    // comments
    {"x = 1 ! note\n  ! note\n", {"1|1\"! note\"", "2|lv0", "2|1\"  ! note\""}},
    // a where statement opens nothing, a where block does
    {"where (m) a = b\nc = 1\nwhere (m)\n  a = 0\nend where\n",
     {"2|lv0", "4|lv1", "5|lv0"}},
    // "end union" right after an unclosed "map" removes nothing
    {"union\n  map\n  end union\n  x = 1\n", {"4|lv2"}},
    // "end subroutine" with no subroutine open in a module removes nothing
    {"module m\n  x = 1\n  end subroutine\n  y = 2\nend module\n",
     {"func m 1-5 t512", "3|lv1", "4|lv1", "4|in=m(1-5,t512)"}},
    // "end" after an interface leaves the enclosing unit open: it ends at
    // the last line
    {"subroutine s\n  interface\n  end\n  x = 1\n", {"func s 1-5 t8", "4|lv1"}},
  });
}

TEST(FortranFixedFormModule, EdgeCases)
{
  CheckDumpCases("fortran", {
    // DO assigned to is text; DO opening a loop is a keyword; END inside
    // parentheses is text
    {"      DO = 5\n      DO 10 I = 1, 5\n      IF (END .EQ. 1) X = 1\n",
     {"1|0\"      DO \" 3\"=\"", "2|2\"DO\"", "3|0\"END \""}},
    // ASSIGN ... TO and USE ... ONLY; keywords between them are text
    {"      ASSIGN 10 IF TO L\n      USE M, ONLY: A\n",
     {"1|2\"ASSIGN\" 0\" 10 IF \" 2\"TO\"", "2|2\"ONLY\""}},
    // Hollerith constants, also across blanks; a count of 0 is text
    {"      X = 12Hhello, worldx\n      Y = 0H\n",
     {"1|4\"12Hhello, world\" 0\"x\"", "2|0\" 0H\""}},
    // comment letters in the first column
    {"c\nC note\ncall f\nCHARACTER S\n",
     {"1|1\"c\"", "2|1\"C note\"", "3|2\"call\"", "4|2\"CHARACTER\""}},
    // a continuation mark after blanks restores an open string
    {"      S = 'abc\n     &def'\n      T = 1\n", {"2|c4[", "2|4\"def'\"", "3|0\"      T \""}},
    // a type keyword before FUNCTION; SUBROUTINE in an argument list
    {"      INTEGER FUNCTION F(X)\n      CALL G(SUBROUTINE S)\n      END\n",
     {"func F 1-3 t0", "2|in=F(1-3,t1)"}},
    // END FUNCTION and a plain END end their unit on their own line; a
    // new SUBROUTINE ends the function before it
    {"      FUNCTION A()\n      END FUNCTION\n      X = 1\n      FUNCTION B()\n      END\n"
     "      SUBROUTINE C\n      Y = 2\n",
     {"func A 1-2 t0", "3|c1[]", "!3|in=", "func B 4-5 t0", "func C 6-8 t0",
      "5|in=B(4-5,t1)", "7|in=C(6-8,t8)"}},
  });
}

TEST(PascalModule, EdgeCases)
{
  CheckDumpCases("pascal", {
    // a procedure from its line to its "end"; a constructor
    {"procedure Foo;\nbegin\nend;\nconstructor Create;\nbegin\nend;\n",
     {"func Foo 1-3 t16", "func Create 4-6 t32", "2|in=Foo(1-3,t16)"}},
    // no records in a unit's interface; records after "implementation"
    {"unit U;\ninterface\nprocedure A;\nimplementation\nprocedure A;\nbegin\nend;\n",
     {"func A 5-7 t16", "!3|in="}},
    // "forward" closes the record on its own line
    {"procedure X; forward;\nvar Y: integer;\n", {"func X 1-1 t16", "!2|in="}},
    // methods declared in a class type open no records
    {"type\n  T = class\n    procedure M;\n    function F: integer;\n  end;\n",
     {"!4|in=", "!5|in=", "3|lv2"}},
    // a brace comment left open goes on in the next lines
    {"{ comment\nbegin\nend }\nx;\n", {"1|ec1", "2|c2[", "2|1\"begin\"", "4|c1["}},
  });
  CheckSpanCases("pascal", {
    // digits one by one; "$FF" and "#13" single tokens
    {"x := 123 + $FF + #13;\n", 1,
     "0:0:x|7:0: |3:0::|3:0:=|7:0: |0:0:1|0:0:2|0:0:3|7:0: |3:0:+|7:0: |0:0:$FF|7:0: |3:0:+|7:0: |0:0:#13|3:0:;"},
  });
}

TEST(AdaModule, EdgeCases)
{
  CheckDumpCases("ada", {
    // a procedure body from its line to its "end"; a declaration alone
    // stays open (end 0)
    {"procedure Q;\nprocedure P is\nbegin\n   null;\nend P;\n",
     {"func Q 1-0 t16", "func P 2-5 t16", "4|in=P(2-5,t16)", "4|lv1"}},
    // "body" keeps the name condition
    {"package body Q is\nend Q;\n", {"func Q 1-2 t2048", "1|10\"package\" 7\" \" 10\"body\""}},
    // an operator symbol names a function and is coloured as a string
    {"function \"+\" (A, B : T) return T is\nbegin\n   return A;\nend \"+\";\n",
     {"func \"+\" 1-4 t1", "1|4\"\\\"+\\\"\""}},
    // a generic instantiation pops the declarations and the unit at "new"
    {"procedure X is new Y;\nZ : Integer;\n", {"func X 1-0 t16", "2|c1[]", "!2|in="}},
    // END IF in capitals closes the IF; "endif" is a name
    {"begin\n   IF A THEN\n      B;\n   END IF;\n   endif;\nend;\n",
     {"3|lv2", "4|lv1", "4|2\"END IF\"", "5|0\"endif\"", "5|lv1"}},
    // an assignment pushes and pops within its line
    {"begin\n   X := Y;\n   Z := 1;\nend;\n", {"2|lv1", "3|lv1", "3|c1[?@1]"}},
    // digits and apostrophes in the unit-name condition are text
    {"procedure 1'x;\n", {"1|0\"1'x\"", "func x 1-0 t16"}},
  });
}

TEST(IdlModule, EdgeCases)
{
  CheckDumpCases("idl", {
    // a module from its keyword to its closing brace
    {"module M {\n  const long X = 1;\n};\n", {"func M 1-3 t2", "2|in=M(1-3,t2)", "2|lv1", "3|lv0"}},
    // a forward interface keeps no end and is never reported
    {"module M {\n  interface I;\n  typedef long T;\n};\n",
     {"func I 2-0 t4", "2|in=M(1-4,t2)", "3|in=M(1-4,t2)"}},
    // "/" right after the keyword is an operator: no comment, no name
    {"module /* c */ M {\n};\n", {"func (null) 1-2 t2", "1|3\"/*\""}},
    // "#" first on a line is a preprocessor line, elsewhere an operator
    {"  #include \"a.idl\"\na # b;\n", {"1|5\"#include \\\"a.idl\\\"\"", "2|3\"#\""}},
    // a "}" first on the line takes the outer level; later on it does not
    {"module M {\n  struct S {\n    long a; };\n};\n", {"3|lv2", "4|lv0"}},
    // a newline inside a string leaves the next line in the string
    {"const string S = \"a\nb\";\n", {"1|ec4", "2|c2["}},
    // TRUE and FALSE only in capitals; digits one span each
    {"x = TRUE; y = true; z = 12;\n", {"1|2\"TRUE\"", "1|0\"true\""}},
  });
  CheckSpanCases("idl", {{"z = 12;\n", 1, "0:0:z|7:0: |3:0:=|7:0: |0:0:1|0:0:2|3:0:;"}});
}

TEST(CamlModule, EdgeCases)
{
  CheckDumpCases("caml", {
    // a nested comment opens only where a token begins
    {"(*(* b *) c *)\nx\n", {"1|1\"(*(* b *) c *)\"", "2|c1[]"}},
    {"(* a (* b *) c *)\n", {"1|1\"(* a (* b *)\" 7\" \" 0\"c\" 7\" \" 3\"*)\""}},
    // a line ending inside a comment
    {"(* open\nstill *)\n", {"1|ec1", "2|c2["}},
    // "'a" runs to the next quote or the line end; "x'" is one name
    {"type 'a t\nlet x' = 1\n", {"1|4\"'a t\"", "2|0\"x'\""}},
    // keywords and longer names
    {"iff if\n", {"1|0\"iff\" 7\" \" 2\"if\""}},
    // strings continue only after a backslash
    {"s \"a\\\nb\"\nt \"c\nd\n", {"1|ec4", "2|c3[", "3|ec0", "4|c1["}},
    // "]" without "[" stops at an open "(" or empties the stack
    {"(a ]\nb\n", {"2|c1[blk@1]"}},
    {"[a\n] ]\nb\n", {"3|c1[]"}},
    // no records, no line information
    {"let f x = x\n", {"!1|in=", "!2|func"}},
  });
}

TEST(ModulaModule, EdgeCases)
{
  CheckDumpCases("modula", {
    // a procedure from its heading to its END; one without BEGIN as well
    {"PROCEDURE P;\nBEGIN\n  x := 1\nEND P;\nPROCEDURE Q;\nVAR y: INTEGER;\nEND Q;\n",
     {"func P 1-4 t16", "func Q 5-7 t16", "3|in=P(1-4,t16)"}},
    // VAR after VAR does not nest; BEGIN at the heading's level
    {"MODULE M;\nVAR\n  a: INTEGER;\nVAR\n  b: INTEGER;\nBEGIN\n  a := b\nEND M.\n",
     {"func M 1-8 t256", "3|lv1", "4|lv0", "5|lv1", "6|lv0", "7|lv1", "8|lv0"}},
    // CASE: alternatives two deeper, labels one less, ELSE one less
    {"BEGIN\n  CASE x OF\n    1: a := 1;\n    b := 2\n  ELSE\n    c := 3\n  END\nEND\n",
     {"3|lv2", "4|lv3", "5|lv2", "6|lv3", "7|lv1"}},
    // a procedure type makes no record
    {"TYPE\n  P = PROCEDURE (CARDINAL);\n", {"!2|in=", "!3|func"}},
    // lower-case words are names
    {"for begin\n", {"1|0\"for\" 7\" \" 0\"begin\""}},
  });
}

// Navigation from inside a procedure passes over its own record, and a
// change at the outermost level never stops a run early.
TEST(ModulaModule, NavigationAndOutermostEdits)
{
  LanguageDoc doc("PROCEDURE A;\nBEGIN\n  x := 1\nEND A;\nPROCEDURE B;\nBEGIN\n  y := 2\nEND B;\n"
                  "z := 3;\nw := 4;\nv := 5;\n",
                  Language("modula"));
  BeditorSwitchParserContext(doc.doc, 0);
  void *inB = BeditorGetLineState(doc.doc, GetLineByNumber(doc.doc, 7));
  EXPECT_EQ(doc.doc->funcListNavigateProc(-1, ~0u, inB, 7), 1);
  void *inA = BeditorGetLineState(doc.doc, GetLineByNumber(doc.doc, 3));
  EXPECT_EQ(doc.doc->funcListNavigateProc(1, ~0u, inA, 1), 5);
  EXPECT_EQ(doc.doc->funcListNavigateProc(-1, ~0u, inA, 3), 0);
  BeditorSwitchParserContext(doc.doc, 2);
  // lines 9 to 12 are at depth 0: an edit at line 9 runs to the end
  EXPECT_EQ(EditLine(doc.doc, &doc.view, 10, "w := 40;"), 4);
}

TEST(AsmModule, EdgeCases)
{
  CheckDumpCases("asm86", {
    // labels at the start of a line: each runs to the line before the next
    {"; x\n\nstart:\n  nop\n  nop\n  nop\n  nop\n  nop\n  nop\nloop1:\n  ret\n",
     {"func start 3-9 t0", "func loop1 10-12 t0", "5|in=start(3-9,t0)"}},
    // instructions at level 1, labels and preprocessor lines at 0; a
    // preprocessor line continued by a backslash
    {"start:\n  mov eax, 1\n%define X \\\n  1\n  ret\n",
     {"1|lv0", "2|lv1", "3|lv0", "4|lv0", "4|5\"  1\"", "5|lv1"}},
    // mnemonics in any case; a longer word is a name
    {"  MOV eax, 1\n  movx eax\n", {"1|2\"MOV\"", "2|0\"movx\""}},
    // a block comment left open at the line end
    {"  /* open\n  still */ nop\n", {"1|ec1", "2|c4["}},
    // a label not first on its line opens nothing
    {"  nop\n  jmp x: y\n", {"!2|in=", "!3|func"}},
    // a quoted character is a string
    {"  cmp al, 'a'\n", {"1|4\"'a'\""}},
    // the longest words of the tables in any case; one letter more, or a
    // word longer than any, is a name; a register after "%"
    {"  CmpXchg486 eax\n  cmpxchg4866 x\n  punpckhbwpunpckhbw x\n  movl %EAX, 8(%esp)\n",
     {"1|2\"CmpXchg486\"", "2|0\"cmpxchg4866\"", "3|0\"punpckhbwpunpckhbw\"", "4|2\"EAX\"",
      "4|2\"esp\""}},
  });
}

// A run that starts at a unit's header line gives the states and records
// of a full colouring: the header does not push its unit a second time.
TEST(FortranFreeFormModule, RunFromAHeaderLineMatchesAFullColouring)
{
  const ParserDescription *d = Language("fortran95");
  LanguageDoc doc("program p\n  x = 1\n  y = 2\nend program\nz = 3\n", d);
  EditLine(doc.doc, &doc.view, 2, "  x = 5");
  EXPECT_EQ(CompareWithFreshColouring(doc.doc, d, nullptr), "");
  EXPECT_EQ(doc.ranges()["p"], std::make_pair(1, 4));
}

// Names longer than the pending-name room are cut, never overflow.
TEST(JavaModule, LongNamesAreCut)
{
  std::string name(300, 'n');
  LanguageDoc doc("class K {\n    void " + name + "(int a) {\n    }\n}\n", Language("java"));
  auto r = doc.ranges();
  ASSERT_EQ(r.count("K." + name.substr(0, 67)), 1u) << DumpColouredDocument(doc.doc);
  LanguageDoc js("function " + name + "() {\n}\n", Language("js"));
  ASSERT_EQ(js.ranges().count(name.substr(0, 255)), 1u) << DumpColouredDocument(js.doc);
}


// Edits after which an incremental colouring once differed from a fresh
// one: records begun twice on one line, named or ended by lines below a
// run's stop, renamed classes whose methods are named after them, records
// a run let go of and began again.
TEST(Lang2Modules, IncrementalColouringEqualsFresh)
{
  enum Kind { Set, Insert, Remove };
  struct Case {
    const char *key, *text;
    Kind kind;
    int line; // Set/Remove: that line; Insert: after it (0: before the first)
    const char *now;
  };
  const Case cases[] = {
    {"java", "\nvoid a({}interface I{\n}\n", Insert, 1, ""},
    {"java", "int\nt\n(\n", Set, 3, ""},
    {"java", "\n\nint\ne(;\n", Remove, 1, nullptr},
    {"java", "interface c}int\n\n\n", Set, 3, ""},
    {"java", "interface c{}int\n\n\n", Set, 3, ""},
    {"java", "class e{\n\n\nint h(\n", Set, 1, "class n{"},
    {"java", "class H{public\nh(\n\n", Remove, 3, nullptr},
    // an instantiation whose body a line below the run's start no longer
    // opens: no record name
    {"java", "class H {\nvoid g() {\nnew R(\n\n\n) {}\n", Set, 5, "}"},
    // ... and one whose body it opens now: the name of the first line
    {"java", "class H {\nvoid g() {\nnew R(\n\n}\n) {}\n", Set, 5, ""},
    // a record ended on its line, begun again after that: open
    {"java", "int h({}\n", Set, 1, "int h({}class s="},
    // a run that scans an instantiation's line again and stops before its
    // body: the name holds
    {"java", "public\n\n\nnew s(\n{\n", Remove, 2, nullptr},
    {"idl", "\nmodule{interface s\n", Insert, 1, ""},
    {"idl", "interface{{\"\"\n\n", Set, 1, "module m interface{{"},
    {"idl", "interface{interface\"\n\"\n\"\n\n}\n", Remove, 4, nullptr},
    {"idl", "interface{interface(;\"\"\n\"\n\"\n\n}\n", Remove, 4, nullptr},
  };
  for (const Case &c : cases) {
    const ParserDescription *d = Language(c.key);
    ASSERT_NE(d, nullptr);
    LanguageDoc doc(c.text, d);
    BeditorLine *l = c.line > 0 ? GetLineByNumber(doc.doc, c.line) : nullptr;
    if (c.kind == Set) {
      EditLine(doc.doc, &doc.view, c.line, c.now);
    } else if (c.kind == Insert) {
      RecolourFrom(doc.doc, &doc.view, BeditorNewLineBytes(doc.doc, c.now, strlen(c.now), l));
    } else {
      BeditorFreeLine(doc.doc, l);
      RecolourFrom(doc.doc, &doc.view, GetLineByNumber(doc.doc, c.line));
    }
    EXPECT_EQ(CompareWithFreshColouring(doc.doc, d, nullptr), "") << c.key << ": " << c.text;
  }
}

} // namespace
