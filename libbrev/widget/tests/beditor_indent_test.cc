// Indentation while typing, on editors set up as the host sets them up
// (the plug-in's languages, the fallback resources): keys typed at the end
// of a line or opening a new line keep the file's own indentation, spaces
// or tabs and its width, and undo takes a re-indentation back with the key
// that caused it.
#include "widget_host.h"
#include "widget/BeditorConfig.h"

#include <stdlib.h>

#include <algorithm>

namespace {

// Builds the path of the language plug-in from the TARVEL environment variable, or from the
// compiled-in TARVEL_TEST_ROOT when the variable is unset or empty. With TARVEL=/opt/t the result
// is /opt/t/brev_langs.so.
std::string pluginPath()
{
  const char *root = getenv("TARVEL");
  return std::string(root && *root ? root : TARVEL_TEST_ROOT) + "/brev_langs.so";
}

// Holds one editor for the whole test. A case goes through OpenAtMark, which calls Open to put in
// a new document and then places the cursor; Type then sends keys through the X server, so the
// editor must already have the keyboard focus that SetUp gives it.
struct Indent : WidgetHost {
  Widget w = nullptr;
  void SetUp() override
  {
    WidgetHost::SetUp();
    // Both /nonexistent paths are deliberate: no resource or key file from the machine running the
    // test can influence the result.
    BeditorInitResources(shell, pluginPath().c_str(), "/nonexistent/Beditor.ad", "/nonexistent/beditor.keys");
    int fonts = 0;
    const Arg *fontArgs = BeditorFontArgs(&fonts);
    w = Make(shell, std::vector<Arg>(fontArgs, fontArgs + fonts));
    BeditorSetKeybinding(w);
    Show();
    // Must come after Show, since X rejects input focus on a window that is not viewable. The
    // server's focus goes to the shell, the traversal call then picks the editor inside it, and
    // the pump lets the resulting events be handled before a key is sent.
    XSetInputFocus(Dpy(), XtWindow(shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    TvtPump(App(), 100);
  }
  // Asks the widget each time instead of keeping a pointer, because Open replaces the document.
  BeditorDoc *Doc() { return XmBeditorGetDoc(w); }
  std::string Text() { return DocText(Doc()); }
  // A fresh document with TEXT in LANGUAGE, as the editor server opens a file.
  void Open(const char *language, const std::string &text)
  {
    BeditorDoc *doc = XmBeditorCreateDoc();
    XmBeditorSetDoc(w, doc);
    // The document is still used below, so this relies on the widget's own hold, taken by
    // XmBeditorSetDoc, to keep it alive. Destroying it before setting it would leave nothing to
    // hold it.
    XmBeditorDestroyDoc(doc);
    BeditorLoader *ld = BeditorStartLoad(doc, w);
    BeditorLoadString(doc, text.data(), (int)text.size(), ld);
    BeditorStopLoad(doc, ld);
    doc->flags |= BEDITOR_DOC_LOADED;
    BeditorSetupRendering(w, language);
    DrawDocument(w);
  }
  // Types the key ("Shift_L+braceright": with the modifiers before the
  // "+" held) and waits until the text or the cursor has moved.
  bool Type(const std::string &key)
  {
    // Snapshot taken before the key is sent; a change in any one of text, line or column ends the
    // wait. A key that only moves the cursor therefore counts, while one that changes nothing
    // makes Type return false after 5000 ms.
    struct Wait {
      Indent *t;
      std::string text;
      int line, column;
      bool moved() { return t->Text() != text || B(t->w).cursorLine != line || B(t->w).cursorColumn != column; }
    } wait{this, Text(), B(w).cursorLine, B(w).cursorColumn};
    // Splits at the last "+": "Shift_L+braceright" has it at 7, giving the key "braceright" and
    // the modifier "Shift_L". With no "+", or one only at the start, the whole string is the key.
    size_t plus = key.rfind('+');
    if (plus == std::string::npos || plus == 0)
      TvtKey(Dpy(), key.c_str());
    else
      TvtKey(Dpy(), key.substr(plus + 1).c_str(), key.substr(0, plus).c_str());
    // The lambda captures nothing, so it converts to a plain function pointer; the snapshot
    // reaches it through the void pointer and stays valid because the call returns before the
    // snapshot goes out of scope.
    return TvtPumpUntil(App(), 5000, [](void *c) { return ((Wait *)c)->moved(); }, &wait);
  }
  // Opens TEXT whose "@" marks where the cursor goes (the "@" goes away).
  void OpenAtMark(const char *language, const std::string &marked)
  {
    // MARKED must contain an "@"; the arithmetic below depends on finding it. Only the first one
    // is removed, a later one stays in the text.
    size_t at = marked.find('@');
    int line = 1 + (int)std::count(marked.begin(), marked.begin() + (long)at, '\n');
    int column = (int)(at - (marked.rfind('\n', at) == std::string::npos ? 0 : marked.rfind('\n', at) + 1));
    Open(language, marked.substr(0, at) + marked.substr(at + 1));
    // Comes after Open, as the line has to be looked up in the document just loaded.
    _BeditorSetCursorLine(w, GetLineByNumber(Doc(), line), column);
  }
};

// A text with the cursor's place marked "@", the keys typed there, and the
// whole text expected.
struct TypingCase {
  const char *name;
  const char *language;
  const char *text;
  // Sent one at a time in this order, each in the form Type accepts.
  std::vector<const char *> keys;
  const char *expected;
  const char *undone = nullptr; // the text after one undo, where checked
};

TEST_F(Indent, TypingKeepsTheFilesIndentation)
{
  // Where an undone text is given, it shows what the last undo step covers. In "C, 4 spaces: new
  // line", undoing after Return and h removes the h together with its eight spaces, but the line
  // opened by Return stays, empty.
  const TypingCase cases[] = {
    {"C, 4 spaces: semicolon", "C",
     "int main(void)\n{\n    if (a) {\n        g(a)@\n    }\n    return 0;\n}\n", {"semicolon"},
     "int main(void)\n{\n    if (a) {\n        g(a);\n    }\n    return 0;\n}\n"},
    {"C, 4 spaces: blank after return", "C",
     "int main(void)\n{\n    if (a) {\n        g(a);\n    }\n    return 0;@\n}\n", {"space"},
     "int main(void)\n{\n    if (a) {\n        g(a);\n    }\n    return 0; \n}\n"},
    {"C, 4 spaces: blank after return below a line without semicolon", "C",
     "int main(void)\n{\n    g(a)\n    return 0;@\n}\n", {"space"},
     "int main(void)\n{\n    g(a)\n    return 0; \n}\n"},
    {"C, 4 spaces: a word typed into a continued line", "C",
     "int main(void)\n{\n    x = a +\n    b@;\n}\n", {"c"},
     "int main(void)\n{\n    x = a +\n    bc;\n}\n"},
    {"C, 4 spaces: new line", "C",
     "int main(void)\n{\n    if (a) {@\n    }\n    return 0;\n}\n", {"Return", "h"},
     "int main(void)\n{\n    if (a) {\n        h\n    }\n    return 0;\n}\n",
     "int main(void)\n{\n    if (a) {\n\n    }\n    return 0;\n}\n"},
    {"C, 2 spaces: semicolon and new line", "C",
     "int main(void)\n{\n  if (a) {\n    g(a)@\n  }\n  return 0;\n}\n", {"semicolon", "Return", "h"},
     "int main(void)\n{\n  if (a) {\n    g(a);\n    h\n  }\n  return 0;\n}\n"},
    {"C, tabs: semicolon and new line", "C",
     "int main(void)\n{\n\tif (a) {\n\t\tg(a)@\n\t}\n\treturn 0;\n}\n", {"semicolon", "Return", "h"},
     "int main(void)\n{\n\tif (a) {\n\t\tg(a);\n\t\th\n\t}\n\treturn 0;\n}\n"},
    {"C, 4 spaces with tabs for 8: new line", "C",
     "int main(void)\n{\n    if (a) {\n\tif (b) {@\n\t}\n    }\n    return 0;\n}\n", {"Return", "h"},
     "int main(void)\n{\n    if (a) {\n\tif (b) {\n\t    h\n\t}\n    }\n    return 0;\n}\n"},
    {"C, 4 spaces: a line out of place keeps its indentation while typed into", "C",
     "int main(void)\n{\n    if (a) {\n      g(a)@\n    }\n    if (b) {\n        h(b);\n    }\n}\n",
     {"semicolon"},
     "int main(void)\n{\n    if (a) {\n      g(a);\n    }\n    if (b) {\n        h(b);\n    }\n}\n",
     "int main(void)\n{\n    if (a) {\n      g(a)\n    }\n    if (b) {\n        h(b);\n    }\n}\n"},
    {"C, 4 spaces: a character deleted from a continued line", "C",
     "int main(void)\n{\n    x = a +\n    bc@;\n}\n", {"BackSpace"},
     "int main(void)\n{\n    x = a +\n    b;\n}\n"},
    {"Java, 4 spaces", "java",
     "class A {\n    void f() {\n        g()@\n    }\n}\n", {"semicolon", "Return", "h"},
     "class A {\n    void f() {\n        g();\n        h\n    }\n}\n"},
    {"shell, 2 spaces", "sh",
     "f() {\n  if true; then\n    echo a@\n  fi\n}\n", {"space", "Return", "x"},
     "f() {\n  if true; then\n    echo a \n    x\n  fi\n}\n"},
    {"shell, tabs", "sh",
     "f() {\n\tif true; then\n\t\techo a@\n\tfi\n}\n", {"space", "Return", "x"},
     "f() {\n\tif true; then\n\t\techo a \n\t\tx\n\tfi\n}\n"},
    {"C-like (smart indentation), 4 spaces: tab at the start of lines", "C-like",
     "int main(void)\n{\n    if (a) {\n@      g(a);\n        h(a);\n    }\n    if (b) {\n    }\n}\n",
     {"Tab", "Tab"},
     "int main(void)\n{\n    if (a) {\n        g(a);\n        h(a);\n    }\n    if (b) {\n    }\n}\n",
     "int main(void)\n{\n    if (a) {\n      g(a);\n        h(a);\n    }\n    if (b) {\n    }\n}\n"},
    {"C, 4 spaces with a line in tabs: both kept", "C",
     "int main(void)\n{\n    if (a) {\n\tg(a)@\n    }\n    if (b) {\n        h(b);\n    }\n}\n",
     {"semicolon", "Return", "h"},
     "int main(void)\n{\n    if (a) {\n\tg(a);\n        h\n    }\n    if (b) {\n        h(b);\n    }\n}\n"},
    {"C, tabs: a closing brace typed on a tabbed empty line goes to its opener's indentation", "C",
     "int main(void)\n{\n\tif (a) {\n\t\tg(a);\n@\n\treturn 0;\n}\n", {"Tab", "Shift_L+braceright"},
     "int main(void)\n{\n\tif (a) {\n\t\tg(a);\n\t}\n\treturn 0;\n}\n"},
    {"C, tabs: the function's closing brace typed on a tabbed empty line goes to column 0", "C",
     "int main(void)\n{\n\treturn 0;\n@\n", {"Tab", "Shift_L+braceright"},
     "int main(void)\n{\n\treturn 0;\n}\n"},
    {"C, tabs: an opening brace typed where a parameter declaration was, after a function head, goes to column 0", "C",
     "int main()\n@\n", {"x", "BackSpace", "Shift_L+braceleft"},
     "int main()\n{\n"},
    {"C++, tabs: a closing brace typed on a tabbed empty line goes to its opener's indentation", "C++",
     "int main()\n{\n\tif (a) {\n\t\tg(a);\n@\n\treturn 0;\n}\n", {"Tab", "Shift_L+braceright"},
     "int main()\n{\n\tif (a) {\n\t\tg(a);\n\t}\n\treturn 0;\n}\n"},
    {"C++, tabs: the function's closing brace typed on a tabbed empty line goes to column 0", "C++",
     "int main()\n{\n\treturn 0;\n@\n", {"Tab", "Shift_L+braceright"},
     "int main()\n{\n\treturn 0;\n}\n"},
    {"Python, 4 spaces", "python",
     "def f(a):\n    if a:\n        g(a)@\n    return 0\n", {"space"},
     "def f(a):\n    if a:\n        g(a) \n    return 0\n"},
  };
  // The cases share one editor, but each starts from its own document and cursor position.
  for (const TypingCase &c : cases) {
    SCOPED_TRACE(c.name);
    OpenAtMark(c.language, c.text);
    // A key without effect is reported by name and the remaining keys are still sent, so the text
    // comparison below runs as well.
    for (const char *k : c.keys)
      EXPECT_TRUE(Type(k)) << k;
    // Compares the entire document, so a re-indentation of a neighbouring line fails the case too.
    EXPECT_EQ(c.expected, Text());
    if (c.undone) {
      // Called once after all the keys, not once per key, and directly on the widget, so the text
      // can be read straight away.
      XmBeditorUndo(w);
      EXPECT_EQ(c.undone, Text()) << "one undo";
    }
  }
}

} // namespace
