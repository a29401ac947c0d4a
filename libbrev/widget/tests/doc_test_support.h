// Test helpers for the document store and the language modules: a view
// record that stands in for the widget, loading the plug-in as the editor
// does, and a readable dump of a coloured document.
#pragma once

#include "widget/beditor_doc.h"

#include <dlfcn.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

struct TestView {
  BeditorViewSettings s{};
  int line = 0, column = 0;
};

inline void testGetSettings(void *view, BeditorViewSettings *out)
{
  *out = static_cast<TestView *>(view)->s;
}
inline void testGetCursor(void *view, int *line, int *column)
{
  *line = static_cast<TestView *>(view)->line;
  *column = static_cast<TestView *>(view)->column;
}
inline void testSetCursor(void *view, int line, int column)
{
  static_cast<TestView *>(view)->line = line;
  static_cast<TestView *>(view)->column = column;
}
inline const BeditorViewAccess testViewAccess = {testGetSettings, testGetCursor, testSetCursor};

inline void InstallTestViewAccess()
{
  BeditorSetViewAccess(&testViewAccess);
}

// The plug-in, loaded once from the installation root with dlopen(RTLD_NOW);
// NULL when it cannot be loaded.
inline void *LoadLanguagePlugin()
{
  static void *handle = [] {
    const char *root = getenv("TARVEL");
    if (!root || !*root)
      root = getenv("TARVEL_TEST_ROOT");
#ifdef TARVEL_TEST_ROOT
    if (!root || !*root)
      root = TARVEL_TEST_ROOT;
#endif
    std::string path = std::string(root ? root : ".") + "/brev_langs.so";
    return dlopen(path.c_str(), RTLD_NOW);
  }();
  return handle;
}

// A procedure or table the plug-in exports, NULL when there is none.  Records
// of a module's heap are made and named through the plug-in's own procedures:
// a test program that also compiles the function heap in has a second copy,
// whose names the plug-in cannot free.
template <typename T>
T *PluginSymbol(const char *name)
{
  void *h = LoadLanguagePlugin();
  return h ? reinterpret_cast<T *>(dlsym(h, name)) : nullptr;
}

// The plug-in's table (dlsym("StartPoints")).
inline const ParserDescription *const *LoadStartPoints()
{
  static const ParserDescription *const *table = PluginSymbol<const ParserDescription *const>("StartPoints");
  return table;
}

inline const ParserDescription *Language(const char *key)
{
  return FindParserDescription(LoadStartPoints(), key);
}

// A document loaded from text in chunks of `chunk` bytes (0: one chunk),
// shown by `view`.
inline BeditorDoc *DocFromText(const std::string &text, TestView *view, size_t chunk = 0)
{
  InstallTestViewAccess();
  BeditorDoc *doc = BeditorCreateDocForView(view);
  BeditorLoader *ld = BeditorStartLoad(doc, view);
  if (chunk == 0)
    chunk = text.size() ? text.size() : 1;
  for (size_t at = 0; at < text.size(); at += chunk)
    BeditorLoadString(doc, text.data() + at, (int)std::min(chunk, text.size() - at), ld);
  BeditorStopLoad(doc, ld);
  doc->flags |= BEDITOR_DOC_LOADED;
  return doc;
}

// The block of the line numbered n, found from the blocks' counts, which
// stay while their records are packed; NULL out of range.
inline BeditorLineBlock *BlockOfNumber(BeditorDoc *doc, int n)
{
  for (BeditorLineBlock *b = doc->first; b; n -= b->count, b = b->next)
    if (n <= b->count)
      return b;
  return nullptr;
}

// Whether the line numbered n lies in a packed block.
inline bool LinePacked(BeditorDoc *doc, int n)
{
  BeditorLineBlock *b = BlockOfNumber(doc, n);
  return b && b->packed;
}

// Whether the states of the lines around line n are kept as the module's bytes.
inline bool StatesPacked(BeditorDoc *doc, int n)
{
  BeditorLineBlock *b = BlockOfNumber(doc, n);
  return b && b->packedStates;
}

inline std::string DocText(BeditorDoc *doc)
{
  size_t n = 0;
  char *t = BeditorDocText(doc, &n);
  std::string s(t, n);
  free(t);
  return s;
}

inline std::vector<std::string> DocLines(BeditorDoc *doc)
{
  std::vector<std::string> out;
  for (int i = 1; BeditorLine *l = GetLineByNumber(doc, i); i++)
    out.push_back(std::string(l->text, l->length));
  return out;
}

inline std::string Escape(const std::string &s)
{
  std::string o;
  for (char c : s) {
    if (c == '\t')
      o += "\\t";
    else if (c == '"' || c == '\\')
      o += std::string("\\") + c;
    else
      o += c;
  }
  return o;
}

// One line's segments as class"text" pieces, merged as stored.
inline std::string DumpSegments(BeditorLine *l)
{
  std::string text(l->text, l->length), o;
  int len = (int)text.size();
  for (int i = 0; i + 1 < BeditorLineSegCount(l); i++) {
    int a = BeditorSegmentStart(BeditorLineSegments(l)[i]);
    int b = i + 2 < BeditorLineSegCount(l) ? BeditorSegmentStart(BeditorLineSegments(l)[i + 1]) : len;
    if (a > len)
      a = len;
    if (b < a)
      b = a;
    o += (o.empty() ? "" : " ") + std::to_string(BeditorSegmentClass(BeditorLineSegments(l)[i])) + "\"" +
         Escape(text.substr((size_t)a, (size_t)(b - a))) + "\"";
  }
  return o;
}

// One scope entry as KIND@VALUE[:FUNCTION], appended to o.
inline void DumpScopeEntry(std::string &o, const ScopeEntry &e)
{
  o += e.type == 1 ? "blk" : e.type == 2 ? "def" : e.type == 4 ? "cls" : "?";
  o += '@';
  o += std::to_string(e.value);
  if (e.function) {
    o += ':';
    o += e.function->name ? e.function->name : "?";
  }
}

inline bool SameScopeEntry(const ScopeEntry &a, const ScopeEntry &b)
{
  if (a.value != b.value || a.type != b.type || !a.function != !b.function)
    return false;
  if (!a.function || a.function == b.function)
    return true;
  const char *x = a.function->name ? a.function->name : "?", *y = b.function->name ? b.function->name : "?";
  return strcmp(x, y) == 0;
}

// Scope stacks up to this depth are dumped whole; deeper ones as the number
// of entries they share with the line above's ("^N") and the rest, so that
// the dump of a deeply nested text stays as long as the text.
const int DumpWholeDepth = 32;

// A line state as "cCONDITION[ENTRY ...]wWORD", or "-" for none; `above`
// is the state of the line before (NULL when none or the first line).
inline std::string DumpState(const ParserState *s, const ParserState *above = nullptr)
{
  if (!s)
    return "-";
  std::string o = "c" + std::to_string(s->startCondition) + "[";
  int from = 0;
  if (s->depth > DumpWholeDepth) {
    int shared = 0;
    if (above == s)
      shared = s->depth;
    else if (above)
      while (shared < s->depth && shared < above->depth &&
             SameScopeEntry(s->entries[shared], above->entries[shared]))
        shared++;
    o += "^" + std::to_string(shared);
    from = shared;
  }
  for (int i = from; i < s->depth; i++) {
    if (i > 0)
      o += ' ';
    DumpScopeEntry(o, s->entries[i]);
  }
  o += "]";
  if (s->moduleWord)
    o += "w" + std::to_string(s->moduleWord);
  return o;
}

// Marks the document as an edit does (line n and on is dirty) and colours
// incrementally; returns the number of lines scanned.
inline int RecolourFrom(BeditorDoc *doc, TestView *view, BeditorLine *dirty)
{
  BeditorMarkDirty(doc, dirty);
  doc->flags &= (unsigned char)~BEDITOR_DOC_COLOUR_DONE;
  return BeditorColourDocument(doc, view);
}

// Replaces line n's text as an edit does and colours incrementally.
inline int EditLine(BeditorDoc *doc, TestView *view, int n, const char *text)
{
  BeditorLine *l = GetLineByNumber(doc, n);
  BeditorSetLineText(doc, l, text, strlen(text));
  return RecolourFrom(doc, view, l);
}

// A document in a language, coloured once in a full run.
struct LanguageDoc {
  TestView view;
  BeditorDoc *doc;
  LanguageDoc(const std::string &text, const ParserDescription *d, char *parameters = nullptr)
  {
    view.s.contextOutlining = 1;
    doc = DocFromText(text, &view);
    BeditorSetLanguage(doc, d, parameters);
    BeditorColourDocument(doc, &view);
  }
  ~LanguageDoc() { BeditorDetachView(doc, &view); }
  LanguageDoc(const LanguageDoc &) = delete;
  LanguageDoc &operator=(const LanguageDoc &) = delete;

  // name -> (start, end) of the records in the document's function heap
  std::map<std::string, std::pair<int, int>> ranges()
  {
    std::map<std::string, std::pair<int, int>> m;
    for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
      if (r->name)
        m[r->name] = {r->start, r->end};
    return m;
  }
};
