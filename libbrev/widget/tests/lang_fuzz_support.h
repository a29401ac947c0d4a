// Fuzzing of language modules: real samples mutated (byte flips, cuts,
// deep nesting, lines longer than a scanner read, NUL bytes, unclosed
// comments and strings) are loaded, coloured, outlined and navigated, and
// a few incremental edits on each are compared with a fresh colouring.
// Meant to run under AddressSanitizer and UndefinedBehaviorSanitizer: a
// crash or a report is the failure; the function returns the first
// incremental difference ("" when none).
#pragma once

#include "lang_test_support.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

struct FuzzOptions {
  // pieces inserted many times over to nest deeply or leave things open
  std::vector<std::string> openers = {"{", "(", "[", "/*", "\"", "'", "#", "%%", "%{", "<%",
                                      "\\", "do ", "if (a) ", "case 1:", "class C ", "EXEC SQL "};
  int rounds = 10;      // mutated texts per sample
  int editSteps = 3;    // incremental edits per mutated text
};

// The samples of a golden-sample folder (its files but the golden dumps and
// the parameter file), sorted.
inline std::vector<std::string> FuzzSamplesIn(const std::string &dir)
{
  std::vector<std::string> out;
  for (const auto &f : std::filesystem::directory_iterator(dir))
    if (f.path().extension() != ".golden" && f.path().filename() != "user_keywords") {
      std::ifstream in(f.path(), std::ios::binary);
      std::ostringstream s;
      s << in.rdbuf();
      out.push_back(s.str());
    }
  std::sort(out.begin(), out.end());
  return out;
}

// One mutation of `text` chosen by `rng`.
inline std::string MutateSample(const std::string &text, std::mt19937 &rng, const FuzzOptions &o)
{
  auto pick = [&](size_t n) { return n ? (size_t)(rng() % n) : 0; };
  std::string t = text;
  switch (pick(7)) {
  case 0: // byte flips
    for (int i = 0, n = 1 + (int)pick(8); i < n && !t.empty(); i++)
      t[pick(t.size())] ^= (char)(1u << pick(8));
    break;
  case 1: { // a cut
    size_t a = pick(t.size() + 1), b = pick(t.size() + 1);
    if (a > b)
      std::swap(a, b);
    t.erase(a, b - a);
    break;
  }
  case 2: { // deep nesting of one opener
    const std::string &op = o.openers[pick(o.openers.size())];
    std::string nest;
    for (int i = 0, n = 200 + (int)pick(600); i < n; i++)
      nest += op + (pick(4) == 0 ? "\n" : "");
    t.insert(pick(t.size() + 1), nest);
    break;
  }
  case 3: { // a line longer than a scanner reads at once
    std::string line;
    while (line.size() < 8192 + 1024 + pick(8192)) {
      const std::string &op = o.openers[pick(o.openers.size())];
      if (pick(3)) {
        size_t length = pick(40), from = pick(text.size() + 1); // in this order on every compiler
        line += text.substr(from, length);
      } else {
        line += op;
      }
      std::replace(line.begin(), line.end(), '\n', ' ');
    }
    size_t at = t.find('\n', pick(t.size() + 1));
    t.insert(at == std::string::npos ? t.size() : at + 1, line + "\n");
    break;
  }
  case 4: // NUL bytes
    for (int i = 0, n = 1 + (int)pick(6); i < n; i++)
      t.insert(pick(t.size() + 1), 1, '\0');
    break;
  case 5: { // unclosed comments and strings at the end
    static const char *const tails[] = {"/* open", "\"open", "'", "/* /* nested", "#define X \\",
                                        "R\"(", "%{", "<!--", "`"};
    t += tails[pick(sizeof tails / sizeof *tails)];
    break;
  }
  default: // lines of the sample shuffled into each other
    for (int i = 0, n = 1 + (int)pick(6); i < n; i++) {
      size_t length = pick(200), from = pick(text.size() + 1); // in this order on every compiler
      std::string piece = text.substr(from, length);
      t.insert(pick(t.size() + 1), piece);
    }
    break;
  }
  if (t.empty() || t.back() != '\n')
    t += '\n'; // so that the text loads back into the same lines
  return t;
}

// Colours, outlines and navigates mutated samples in language d with a
// fixed seed; returns "" or the first incremental difference with the text.
inline std::string FuzzLanguage(const ParserDescription *d, const std::vector<std::string> &samples,
                                unsigned seed, const FuzzOptions &o = FuzzOptions())
{
  std::mt19937 rng(seed);
  for (const std::string &sample : samples)
    for (int round = 0; round < o.rounds; round++) {
      std::string text = MutateSample(sample, rng, o);
      if (rng() % 3 == 0)
        text = MutateSample(text, rng, o);
      LanguageDoc doc(text, d);
      std::string dump = DumpColouredDocument(doc.doc); // line information of every line
      if (d->funcListNavigateProc) {
        BeditorSwitchParserContext(doc.doc, 0);
        int lines = BeditorLineCount(doc.doc);
        for (int line = 0; line <= lines + 1; line += 1 + lines / 16)
          for (int dir : {1, -1, 0})
            d->funcListNavigateProc(dir, ~0u, GetLineByNumber(doc.doc, line > 0 ? line : 1)
                                                ? BeditorGetLineState(doc.doc, GetLineByNumber(doc.doc, line > 0 ? line : 1))
                                                : nullptr,
                                    line);
        BeditorSwitchParserContext(doc.doc, 2);
      }
      std::string diff = DifferentialEdits(d, text, nullptr, rng(), o.editSteps);
      if (!diff.empty())
        return "sample round " + std::to_string(round) + ": " + diff;
    }
  return "";
}
