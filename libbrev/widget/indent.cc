// Smart indentation: leading whitespace of lines set from the levels the
// language module reports, marked as a leading class-7 segment.
#include "widget/doc_private.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

bool isBlank(char c)
{
  return c == ' ' || c == '\t';
}

int leadingBlanks(const BeditorLine *l)
{
  int n = 0;
  while (n < (int)l->length && isBlank(l->text[n]))
    n++;
  return n;
}

// Index of the first segment after the leading class-7 ones (never past the
// end marker) and, in *width, the columns they cover.
int leadingIndentSegments(BeditorLine *l, int *width)
{
  int len = BeditorGetLineLength(l);
  int j = 0;
  while (j < BeditorLineSegCount(l) - 1 && (BeditorSegmentClass(BeditorLineSegments(l)[j]) & 7) == TokenWhiteSpace)
    j++;
  int w = 0;
  if (j > 0)
    w = j >= BeditorLineSegCount(l) - 1 ? len : BeditorSegmentStart(BeditorLineSegments(l)[j]);
  if (w > len)
    w = len;
  *width = w;
  return j;
}

// Columns a tab reaches to, in a text's indentation.
const int TabStop = 8;

// The column that n leading blanks and tabs of text reach.
int columnOf(const char *text, int n)
{
  int col = 0;
  for (int i = 0; i < n; i++)
    col = text[i] == '\t' ? (col / TabStop + 1) * TabStop : col + 1;
  return col;
}

// The indentation that reaches `column` in the text's style: tabs for
// whole tab stops where the text uses them, blanks for the rest.
std::string indentTo(const BeditorDoc *doc, int column)
{
  std::string s;
  if (doc->indentTabs)
    s.assign((size_t)(column / TabStop), '\t');
  s.append((size_t)(doc->indentTabs ? column % TabStop : column), ' ');
  return s;
}

void firstViewSettings(BeditorDoc *doc, BeditorViewSettings *vs)
{
  BeditorGetViewSettings(doc->viewCount > 0 ? doc->views[0] : nullptr, vs);
}

// Puts `indent` (n bytes) in front of the text of the line in block b, with
// a class-7 segment for it, and moves segments and cursors right.
void prependIndent(BeditorDoc *doc, BeditorLineBlock *b, BeditorLine *l, const char *indent, int n)
{
  if (n <= 0)
    return;
  int len = BeditorGetLineLength(l);
  std::vector<char> t((size_t)(len + n));
  memcpy(t.data(), indent, (size_t)n);
  memcpy(t.data() + n, l->text, (size_t)len);
  int count = BeditorLineSegCount(l);
  const BeditorSegment *old = BeditorLineSegments(l);
  std::vector<BeditorSegment> segs;
  segs.push_back(BeditorMakeSegment(0, TokenWhiteSpace));
  for (int i = 0; i < count; i++)
    segs.push_back(BeditorMakeSegment(BeditorSegmentStart(old[i]) + n, BeditorSegmentClass(old[i])));
  if (count == 0) // a line never coloured: give it its end marker
    segs.push_back(BeditorMakeSegment(len + n, 0));
  BeditorSetPiece(b, l, segs.data(), (int)segs.size(), t.data(), t.size());
  BeditorShiftLineCursors(doc, l, n);
  BeditorTidyBlock(b);
}

// Puts the old indentation of the line at `index` of block b back, when the
// widget has re-indented the line (other lines keep their text).
void restoreIndentAt(BeditorDoc *doc, BeditorLineBlock *b, int index)
{
  BeditorLineExtra *e = BeditorExtraAt(b, index, false);
  BeditorLine *line = &b->lines[index];
  if ((line->flags & BEDITOR_LINE_INDENTED) && BeditorOwnIndentAt(b, index)) {
    // re-indented to what it had: its text is its old indentation already
    line->flags &= (unsigned char)~BEDITOR_LINE_INDENTED;
    return;
  }
  if (!e || !e->oldIndent || !(line->flags & BEDITOR_LINE_INDENTED))
    return;
  line->flags &= (unsigned char)~BEDITOR_LINE_INDENTED;
  int w = 0;
  int s = leadingIndentSegments(line, &w);
  BeditorRemoveIndent(doc, line, s);
  prependIndent(doc, b, line, e->oldIndent, (int)strlen(e->oldIndent));
}

} // namespace

void BeditorSurveyIndent(BeditorIndentSurvey *s, const char *text, size_t length)
{
  size_t n = 0;
  bool tab = false;
  // blanks a word at a time first: indentation is mostly spaces
  const uint64_t spaces = 0x2020202020202020u;
  for (uint64_t w; n + 8 <= length && (memcpy(&w, text + n, 8), w == spaces);)
    n += 8;
  while (n < length && isBlank(text[n])) {
    tab = tab || text[n] == '\t';
    n++;
  }
  if (n == length) // blank lines say nothing
    return;
  int col = tab ? columnOf(text, (int)n) : (int)n;
  if (tab)
    s->tabLines++;
  else if (col >= TabStop)
    s->wideBlankLines++;
  int change = col > s->previous ? col - s->previous : s->previous - col;
  // a change of one is mostly a comment's continuation (" * ")
  if (change >= 2 && change < (int)(sizeof s->steps / sizeof s->steps[0]))
    s->steps[change]++;
  s->previous = col;
}

void BeditorSetIndentStyle(BeditorDoc *doc, const BeditorIndentSurvey *s)
{
  // The step is the most common change, in or out; a change seen once is
  // taken only when it is the only one.  On equal counts the smaller wins.
  const int sizes = (int)(sizeof s->steps / sizeof s->steps[0]);
  int mode = 0, kinds = 0;
  for (int r = 2; r < sizes; r++)
    if (s->steps[r]) {
      kinds++;
      if (!mode || s->steps[r] > s->steps[mode])
        mode = r;
    }
  int step = mode && (s->steps[mode] >= 2 || kinds == 1) ? mode : 0;
  doc->indentStep = (unsigned char)step;
  doc->indentTabs = step && s->tabLines > s->wideBlankLines;
}

void BeditorSaveOldIndentAt(BeditorLineBlock *b, int index)
{
  BeditorSetOwnIndentAt(b, index, false);
  BeditorLineExtra *e = BeditorExtraAt(b, index, true);
  if (e->oldIndent != BeditorEmptyIndent)
    free(e->oldIndent);
  const char *text = b->lines[index].text;
  int n = leadingBlanks(&b->lines[index]);
  e->oldIndent = n ? BeditorDupString(nullptr, text, (size_t)n) : BeditorEmptyIndent;
}

extern "C" {

void BeditorShiftLineCursors(BeditorDoc *doc, BeditorLine *line, int delta)
{
  if (doc->viewCount == 0)
    return;
  int number = BeditorLineNumber(doc, line);
  int len = BeditorGetLineLength(line);
  for (int i = 0; i < doc->viewCount; i++) {
    int cl = 0, cc = 0;
    if (!BeditorGetViewCursor(doc->views[i], &cl, &cc) || cl != number)
      continue;
    cc += delta;
    if (cc < 0)
      cc = 0;
    if (cc > len)
      cc = len;
    BeditorSetViewCursor(doc->views[i], cl, cc);
  }
}

void BeditorRemoveIndent(BeditorDoc *doc, BeditorLine *l, int segment)
{
  if (segment <= 0 || segment >= BeditorLineSegCount(l))
    return;
  int len = BeditorGetLineLength(l);
  const BeditorSegment *old = BeditorLineSegments(l);
  int n = segment == BeditorLineSegCount(l) - 1 ? len : BeditorSegmentStart(old[segment]);
  if (n > len)
    n = len;
  std::vector<BeditorSegment> segs;
  for (int i = segment; i < BeditorLineSegCount(l); i++) {
    int s = BeditorSegmentStart(old[i]) - n;
    segs.push_back(BeditorMakeSegment(s < 0 ? 0 : s, BeditorSegmentClass(old[i])));
  }
  BeditorSetLineContent(doc, l, segs.data(), (int)segs.size(), l->text + n, (size_t)(len - n));
  BeditorShiftLineCursors(doc, l, -n);
}

char *BeditorBuildIndent(BeditorDoc *, BeditorLine *, BeditorLine *prev, int width, char fill,
                         int tabWidth, int)
{
  if (!prev)
    return nullptr;
  const char *ws = prev->text;
  int p = leadingBlanks(prev);
  if (p == 0)
    return nullptr;
  int d = width - prev->level * (tabWidth > 0 ? tabWidth : 1);
  int keep = p, extra = 0;
  if (d > 0) {
    extra = d;
  } else if (d < 0) {
    bool dropped = false;
    for (int k = p - 1; k >= 1; k--) {
      if (ws[k] == '\t') {
        if (!dropped)
          keep = k;
        break;
      }
      keep = k;
      dropped = true;
      if (++d == 0)
        break;
    }
  }
  char *out = (char *)malloc((size_t)(keep + extra + 1));
  if (!out)
    abort();
  memcpy(out, ws, (size_t)keep);
  memset(out + keep, fill, (size_t)extra);
  out[keep + extra] = '\0';
  return out;
}

void BeditorIndentLine(BeditorDoc *doc, BeditorLine *line, int level, int tabWidth)
{
  if (BeditorLineSegCount(line) > 0) {
    int k = BeditorSegmentClass(BeditorLineSegments(line)[0]) & 7;
    if (k == TokenComment || k == TokenModule)
      return;
    if (k == TokenStringConstant) {
      BeditorLine *prev = PrevLine(doc, line, nullptr);
      if (prev && BeditorLineSegCount(prev) > 0 &&
          (BeditorSegmentClass(BeditorLineSegments(prev)[BeditorLineSegCount(prev) - 1]) & 7) == TokenStringConstant)
        return;
    }
  }
  int w = 0;
  int s = leadingIndentSegments(line, &w);
  BeditorViewSettings vs;
  firstViewSettings(doc, &vs);
  if (level <= 0 && !vs.smartIndent) {
    BeditorRemoveIndent(doc, line, s);
    return;
  }
  if (level < 0)
    level = 0;
  // The level's indentation: in the text's own style where it shows one,
  // else as the view's settings say.
  std::string indent;
  char fill = '\t';
  int width = level;
  if (doc->indentStep) {
    indent = indentTo(doc, level * doc->indentStep);
  } else {
    if (tabWidth > 0 && vs.showTabs == 0) {
      fill = ' ';
      width = level * tabWidth;
    }
    indent.assign((size_t)width, fill);
  }
  // A line that already stands at the level's column keeps its text.
  const char *t = line->text ? line->text : "";
  int lead = leadingBlanks(line);
  if (columnOf(t, lead) == columnOf(indent.data(), (int)indent.size()))
    return;
  if (!doc->indentStep && vs.smartIndent && vs.incrementalIndent) {
    if (char *built = BeditorBuildIndent(doc, line, PrevLine(doc, line, nullptr), width, fill, tabWidth, w)) {
      indent = built;
      free(built);
    }
  }
  BeditorRemoveIndent(doc, line, s);
  int index;
  prependIndent(doc, BeditorBlockOf(doc, line, &index, nullptr), line, indent.data(), (int)indent.size());
}

void BeditorSaveOldIndent(BeditorDoc *doc, BeditorLine *line)
{
  int index;
  BeditorLineBlock *b = BeditorBlockOf(doc, line, &index, nullptr);
  BeditorSaveOldIndentAt(b, index);
}

void BeditorRestoreIndent(BeditorDoc *doc, BeditorLine *line)
{
  int index;
  BeditorLineBlock *b = BeditorBlockOf(doc, line, &index, nullptr);
  restoreIndentAt(doc, b, index);
}

void BeditorRestoreIndents(BeditorDoc *doc, void *view)
{
  BeditorViewSettings vs;
  BeditorGetViewSettings(view, &vs);
  doc->flags &= (unsigned char)~(BEDITOR_DOC_SELECTION | BEDITOR_DOC_BLOCK_SELECTION);
  for (BeditorLineBlock *b = doc->first; b; b = b->next)
    for (int i = 0, n = BeditorPlainBlock(doc, b)->count; i < n; i++) {
      if (vs.smartIndent || vs.autoIndent)
        restoreIndentAt(doc, b, i);
      else
        b->lines[i].level = 0;
    }
  doc->flags &= (unsigned char)~(BEDITOR_DOC_COLOUR_VALID | BEDITOR_DOC_COLOUR_DONE);
}

int BeditorIndentLines(BeditorDoc *doc, void *view, int first, int last)
{
  BeditorViewSettings vs;
  BeditorGetViewSettings(view, &vs);
  if (!vs.smartIndent)
    return 0;
  int n = 0;
  for (int i = first; i <= last; i++) {
    BeditorLine *l = GetLineByNumber(doc, i);
    if (!l)
      break;
    BeditorIndentLine(doc, l, l->level, vs.expandLeadingTabs);
    l->flags |= BEDITOR_LINE_REDRAW;
    n++;
  }
  return n;
}

} // extern "C"
