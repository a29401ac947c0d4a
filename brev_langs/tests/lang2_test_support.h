// The raw token stream of a module: each line's emitted spans with their
// class and extra word, taken straight from the description's outlining
// procedure (the editor merges adjacent spans of one class; these tests
// look at the spans themselves).
#pragma once

#include "doc_test_support.h"

#include <string>
#include <vector>

struct RawSpan {
  int cls, extra;
  std::string text;
};

struct RawLine {
  std::vector<RawSpan> spans;
  int endClass = -1, level = -1;
};

// Colours `text` in one full run through the description `d` (parameter
// string `params`) and returns the spans of each line.
inline std::vector<RawLine> RawColour(const ParserDescription *d, const std::string &text,
                                      char *params = nullptr)
{
  struct Run {
    std::vector<std::string> lines;
    size_t next = 0, at = 0;
    std::vector<RawLine> out{1};
    std::vector<void *> states;
    const ParserDescription *d;
  } run;
  run.d = d;
  size_t from = 0;
  while (from < text.size()) {
    size_t nl = text.find('\n', from);
    if (nl == std::string::npos)
      nl = text.size();
    run.lines.push_back(text.substr(from, nl - from));
    from = nl + 1;
  }
  auto read = [](void *c, char *buf, int max) -> int {
    Run *r = static_cast<Run *>(c);
    if (r->next >= r->lines.size())
      return 0;
    std::string rest = r->lines[r->next].substr(r->at) + "\n";
    int n = (int)std::min<size_t>(rest.size(), (size_t)max);
    memcpy(buf, rest.data(), (size_t)n);
    r->at += (size_t)n;
    if (r->at > r->lines[r->next].size()) {
      r->next++;
      r->at = 0;
    }
    return n;
  };
  auto emit = [](void *c, int length, int cls, int extra) {
    Run *r = static_cast<Run *>(c);
    RawLine &l = r->out.back();
    if (length == 0) {
      l.endClass = cls;
      l.level = extra;
      r->out.emplace_back();
      return;
    }
    size_t line = r->out.size() - 1, used = 0;
    for (const RawSpan &s : l.spans)
      used += s.text.size();
    std::string src = line < r->lines.size() ? r->lines[line] + "\n" : std::string();
    l.spans.push_back({cls, extra, used < src.size() ? src.substr(used, (size_t)length) : std::string()});
  };
  auto lineProc = [](void *c, void *state, int *inserted) -> void * {
    Run *r = static_cast<Run *>(c);
    if (*inserted == -1)
      return PARSER_LINE_STOP;
    *inserted = 0;
    if (r->states.size() >= r->lines.size())
      return PARSER_LINE_STOP;
    r->states.push_back(state);
    return nullptr;
  };
  void *ctx = d->initParserProc(params);
  d->switchParserProc(0, ctx);
  d->outliningProc(read, emit, lineProc, &run, 0, 0, nullptr, 1);
  d->switchParserProc(1, ctx);
  d->switchParserProc(2, nullptr);
  d->switchParserProc(0, ctx);
  for (void *s : run.states)
    d->freeStateProc(s, 0);
  d->switchParserProc(2, nullptr);
  d->destroyParserProc(ctx);
  run.out.pop_back();
  return run.out;
}

// A line's spans as "class:extra:text" joined by "|".
inline std::string RawSpans(const RawLine &l)
{
  std::string o;
  for (const RawSpan &s : l.spans)
    o += (o.empty() ? "" : "|") + std::to_string(s.cls) + ":" + std::to_string(s.extra) + ":" + s.text;
  return o;
}
