// Test helpers for language modules: a readable dump of everything a
// colouring leaves in a document (classes, levels, states, line information,
// function records), the comparison of a document with a fresh colouring of
// its text, and random edits each followed by that comparison.
#pragma once

#include "doc_test_support.h"

#include <algorithm>
#include <random>
#include <sstream>
#include <tuple>

// Every line as "N lvLEVEL ecENDCLASS STATE [in=INFO(start-end,tTYPE)] |
// SEGMENTS" (STATE as DumpState gives it: deep scope stacks relative to the
// line above, so that the dump grows with the text only), then "func NAME START-END tTYPE" for each function record in
// start-line order (then name, end, type, so that the order does not depend
// on the heap's list).
inline std::string DumpColouredDocument(BeditorDoc *doc)
{
  std::ostringstream o;
  BeditorSwitchParserContext(doc, 0);
  BeditorLineBlock *hint = nullptr;
  const ParserState *above = nullptr;
  int n = 1;
  for (BeditorLine *l = GetLineByNumber(doc, 1); l;
       l = NextLine(doc, l, &hint), n++) {
    const ParserState *state = static_cast<ParserState *>(BeditorGetLineState(doc, l));
    o << n << " lv" << l->level << " ec"
      << (BeditorLineSegCount(l) ? BeditorSegmentClass(BeditorLineSegments(l)[BeditorLineSegCount(l) - 1]) : -1) << " "
      << DumpState(state, above);
    above = state;
    if (doc->lineInfoProc) {
      int start = 0, end = 0, type = 0;
      const char *info = doc->lineInfoProc(BeditorGetLineState(doc, l), &start, &end, &type);
      if (info && *info)
        o << " in=" << info << "(" << start << "-" << end << ",t" << type << ")";
    }
    o << " | " << DumpSegments(l) << "\n";
  }
  struct Rec {
    int start, end, type;
    std::string name;
    bool operator<(const Rec &b) const
    {
      return std::tie(start, name, end, type) < std::tie(b.start, b.name, b.end, b.type);
    }
  };
  std::vector<Rec> recs;
  if (doc->parserContext)
    for (FunctionRec *r = static_cast<FunctionsHeap *>(doc->parserContext)->usedList; r; r = r->next)
      recs.push_back({r->start, r->end, r->type, r->name ? r->name : "(null)"});
  std::sort(recs.begin(), recs.end());
  for (const Rec &r : recs)
    o << "func " << r.name << " " << r.start << "-" << r.end << " t" << r.type << "\n";
  BeditorSwitchParserContext(doc, 2);
  return o.str();
}

inline std::vector<std::string> SplitDumpLines(const std::string &s)
{
  std::vector<std::string> v;
  std::istringstream in(s);
  for (std::string l; std::getline(in, l);)
    v.push_back(l);
  return v;
}

// "" when the two dumps are equal, else their first differing lines.
inline std::string FirstDumpDifference(const std::string &have, const std::string &want)
{
  std::vector<std::string> a = SplitDumpLines(have), b = SplitDumpLines(want);
  for (size_t i = 0; i < std::max(a.size(), b.size()); i++) {
    const std::string &x = i < a.size() ? a[i] : "<none>", &y = i < b.size() ? b[i] : "<none>";
    if (x != y)
      return "dump line " + std::to_string(i + 1) + "\n  have: " + x + "\n  want: " + y;
  }
  return "";
}

// Compares a coloured document with a fresh full colouring of its text in
// language d; "" when they agree, else the first difference.
inline std::string CompareWithFreshColouring(BeditorDoc *doc, const ParserDescription *d,
                                             char *parameters)
{
  LanguageDoc fresh(DocText(doc), d, parameters);
  return FirstDumpDifference(DumpColouredDocument(doc), DumpColouredDocument(fresh.doc));
}

// How the random edits reach a document: through the store's functions
// (StoreEdits below) or through an editor widget's actions.  Each edit
// leaves the document coloured as the editor leaves it after that edit.
struct EditPath {
  virtual ~EditPath() = default;
  virtual BeditorDoc *doc() = 0;
  // line n (not the last) gets the text `now`
  virtual void replace(int n, const std::string &now) = 0;
  // a new line `now` after line `after`, before the first line when 0
  virtual void insert(int after, const std::string &now) = 0;
  // line n (not the last) goes
  virtual void remove(int n) = 0;
  // the dump of a fresh full colouring of the document's text in the same
  // kind of host
  virtual std::string freshDump() = 0;
};

// The store's own edit functions, each followed by an incremental colouring.
struct StoreEdits : EditPath {
  LanguageDoc d;
  const ParserDescription *lang;
  char *parameters;
  StoreEdits(const std::string &text, const ParserDescription *language, char *parameterString)
      : d(text, language, parameterString), lang(language), parameters(parameterString) {}
  BeditorDoc *doc() override { return d.doc; }
  void replace(int n, const std::string &now) override
  {
    BeditorLine *l = GetLineByNumber(d.doc, n);
    BeditorSetLineText(d.doc, l, now.data(), now.size());
    RecolourFrom(d.doc, &d.view, l);
  }
  void insert(int after, const std::string &now) override
  {
    BeditorLine *l = after ? GetLineByNumber(d.doc, after) : nullptr;
    RecolourFrom(d.doc, &d.view, BeditorNewLineBytes(d.doc, now.data(), now.size(), l));
  }
  void remove(int n) override
  {
    BeditorFreeLine(d.doc, GetLineByNumber(d.doc, n));
    RecolourFrom(d.doc, &d.view, GetLineByNumber(d.doc, n));
  }
  std::string freshDump() override
  {
    LanguageDoc fresh(DocText(d.doc), lang, parameters);
    return DumpColouredDocument(fresh.doc);
  }
};

// Random edits on a document in language d, made through `path`: lines
// replaced by other lines of the text or by pieces of them, lines cut or
// grown by such pieces, lines inserted and removed.  After each edit the
// document is compared with a fresh colouring of its text.  Returns "" or
// the first difference, with the edit that led to it and the text at that
// point.
inline std::string DifferentialEdits(EditPath &path, unsigned seed, int steps)
{
  BeditorDoc *doc = path.doc();
  std::vector<std::string> pieces = DocLines(doc);
  std::mt19937 rng(seed);
  auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
  auto piece = [&] {
    const std::string &s = pieces[pick(pieces.size())];
    size_t a = pick(s.size() + 1), b = pick(s.size() + 1);
    if (a > b)
      std::swap(a, b);
    return s.substr(a, b - a);
  };
  std::string first = FirstDumpDifference(DumpColouredDocument(doc), path.freshDump());
  if (!first.empty())
    return "before any edit: " + first;
  for (int step = 0; step < steps; step++) {
    // the empty last line stays as it is, so that the text loads back into
    // the same lines
    int count = BeditorLineCount(doc) - 1;
    int n = count > 0 ? (int)pick((size_t)count) + 1 : 1;
    BeditorLine *l = GetLineByNumber(doc, n);
    std::string old(l->text, l->length), now, what;
    switch (count > 0 ? pick(5) : 3) {
    case 0: // another line of the text
      now = pieces[pick(pieces.size())];
      what = "replace";
      break;
    case 1: { // a piece inserted into the line
      size_t at = pick(old.size() + 1);
      now = old.substr(0, at) + piece() + old.substr(at);
      what = "grow";
      break;
    }
    case 2: { // a piece cut out of the line
      size_t a = pick(old.size() + 1), b = pick(old.size() + 1);
      if (a > b)
        std::swap(a, b);
      now = old.substr(0, a) + old.substr(b);
      what = "cut";
      break;
    }
    case 3:
      what = "insert";
      now = pieces[pick(pieces.size())];
      break;
    default:
      what = "remove";
      break;
    }
    std::string edit = "step " + std::to_string(step) + ": " + what + " line " + std::to_string(n) +
                       " \"" + Escape(old) + "\" -> \"" + Escape(now) + "\"";
    if (what == "replace" || what == "grow" || what == "cut") {
      path.replace(n, now);
    } else if (what == "insert") {
      // after line n, or before the first line at times
      int after = pick(8) == 0 || count == 0 ? 0 : n;
      path.insert(after, now);
      edit = "step " + std::to_string(step) + ": insert \"" + Escape(now) + "\" after line " +
             std::to_string(after);
    } else {
      path.remove(n);
    }
    std::string diff = FirstDumpDifference(DumpColouredDocument(doc), path.freshDump());
    if (!diff.empty())
      return edit + "\n" + diff + "\ntext:\n" + DocText(doc);
  }
  return "";
}

// The random edits of a document of `text` through the store's functions.
inline std::string DifferentialEdits(const ParserDescription *d, const std::string &text,
                                     char *parameters, unsigned seed, int steps)
{
  StoreEdits path(text, d, parameters);
  return DifferentialEdits(path, seed, steps);
}
