// The scanning loop of modules whose rules look at one line at a time: the
// line is pulled through the module's input buffer, handed to the module's
// token procedure piece by piece, and ended by its end-of-line procedure.
#ifndef BREV_LANGS_LINE_LOOP_H
#define BREV_LANGS_LINE_LOOP_H

#include "../template.h"

// Result of a token procedure that has ended the line itself (it emitted
// the end of the line); the loop skips what is left of the line.
enum { LANG_LINE_ENDED = -1 };

// Scans one line.  token(p, end, newline) gets the unscanned rest of the
// line held in the buffer (`newline` says whether the line's newline follows
// `end`), emits one token and returns its length (at least 1) or, when
// the newline follows, LANG_LINE_ENDED; endLine() emits the end of the line and returns 1.
// Returns 1 after the line, 0 when the reader had nothing more.
template <typename Token, typename EndLine>
int LangScanLine(LangModule *m, Token token, EndLine endLine)
{
  ScanInput *in = &m->input;
  bool seen = false;
  for (;;) {
    int avail = ScanFill(in, m->read, m->client);
    if (avail == 0) {
      if (in->hasNewline) {
        in->pos++;
        return endLine();
      }
      if (!in->eof)
        continue; // a full buffer always holds text
      return seen ? endLine() : 0; // text without a final newline
    }
    seen = true;
    const char *p = in->buf + in->pos, *end = in->buf + in->lineEnd;
    int len = token(p, end, in->hasNewline != 0);
    if (len == LANG_LINE_ENDED) { // only where the newline follows
      in->pos = in->lineEnd + (in->hasNewline ? 1 : 0);
      return 1;
    }
    in->pos += len > 0 ? len : 1;
  }
}

// Length of the rest of the line from p when it holds only blanks, else -1.
static inline int LangBlanksToEnd(const char *p, const char *end)
{
  int n = ScanSpan(p, end, ScanIsBlank);
  return p + n == end ? n : -1;
}

#endif
