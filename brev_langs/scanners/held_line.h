// Line loops of the modules whose token procedures the compiler should see
// whole: ScanLine and LangScanLine with the token procedure inlined and,
// while the rest of the line and its newline are held in the input buffer,
// its tokens taken one after the other without asking the buffer again.
#ifndef BREV_LANGS_HELD_LINE_H
#define BREV_LANGS_HELD_LINE_H

#include "template.h"

// Each loop calls the token procedure from one place only, so that it is
// inlined whole.

// ScanLine (scan_support.h) for a token procedure `token`(m, p, end, nl):
// the same calls of `token` on the same text, and the same result.
template <typename Token>
static inline int ScanHeldLine(LangModule *m, Token token)
{
  ScanInput *in = &m->input;
  bool seen = false;
  for (;;) {
    int avail = ScanFill(in, m->read, m->client);
    const char *p = in->buf + in->pos, *end = in->buf + in->lineEnd;
    const bool held = in->hasNewline != 0;
    bool last = false;
    if (avail == 0 && !held) {
      if (!in->eof)
        continue; // cannot happen: a full buffer always holds text
      if (!seen)
        return 0;
      last = true; // text without a final newline ends here
      end = p;
    }
    seen = true;
    for (;;) {
      int len = token(m, p, end, held || last);
      if (last)
        return 1;
      if (len == SCAN_LINE_DONE) {
        in->pos = held ? in->lineEnd + 1 : in->lineEnd;
        return 1;
      }
      if (len < 1)
        len = 1;
      if (len > (int)(end - p))
        len = (int)(end - p);
      if (!held) {
        in->pos += len;
        break;
      }
      p += len; // the rest of the line is still held
    }
  }
}

// LangScanLine (template.h) with the same calls of `token`(p, end, nl) and
// `endOfLine`() and the same result.
template <typename Token, typename EndOfLine>
static inline int LangHeldLine(LangModule *m, Token token, EndOfLine endOfLine)
{
  ScanInput *in = &m->input;
  bool seen = false;
  for (;;) {
    int avail = ScanFill(in, m->read, m->client);
    if (avail == 0) {
      if (!in->hasNewline && !in->eof)
        continue; // cannot happen: a full buffer always holds text
      if (!in->hasNewline && !seen)
        return 0;
      if (in->hasNewline)
        in->pos++;
      return endOfLine(); // the newline, or text without a final newline
    }
    seen = true;
    const bool held = in->hasNewline != 0;
    const char *p = in->buf + in->pos, *end = in->buf + in->lineEnd;
    for (;;) {
      int len = token(p, end, held);
      if (len < 0) {
        in->pos = held ? in->lineEnd + 1 : in->lineEnd;
        return 1;
      }
      p += len;
      if (!held || p >= end) {
        in->pos = (int)(p - in->buf);
        break;
      }
    }
  }
}

#endif
