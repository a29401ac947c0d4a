// SGML: tags, attributes, entities, declarations with their comments,
// processing instructions, null end tags and verbatim regions.  No
// functions, scopes or levels: a line state is its start condition and the
// condition a comment returns to (moduleWord).
#include "script_scan.h"
#include "services.h"

namespace {

// Colours SGML one token at a time: the scan's condition and the bytes at the front of the
// remaining line choose each token's length, its class and the condition that follows. Ends of
// lines, entities and comment openers are tested ahead of the per-condition rules because several
// conditions share them. Text leads into tags, declarations, instructions and verbatim regions,
// and their closing marks lead back to it. A comment stores the condition it interrupted in the
// line state and restores it when it closes.
enum {
  Text = 0,
  Tag = 1,
  NullEndText = 2,
  HashTag = 3,
  Comment = 4,
  DqValue = 5,
  SqValue = 6,
  AfterName = 7,
  Declaration = 8,
  Instruction = 9,
  Verbatim = 10
};

int sgml_Lex(LangModule *m);

const LangHooks sgmlHooks = {0, 1, Text, sgml_Lex, nullptr, nullptr, 1, 0, 0};

LangModule sgml;

int nameLength(const char *p, const char *end) { return MarkupNameLength(p, end); }


// Calls that give no next condition pass -1 and count on the scan staying in its current one.
int emit(LangModule *m, int len, int cls, int next = -1) { return ScanEmitTo(m, len, cls, next); }

const MarkupConds markup = {Text, Tag, DqValue, SqValue};

int token(LangModule *m, const char *p, const char *end, bool)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  if (avail == 0) {
    switch (c) {
    case Comment:
      return ScriptEndLine(m, TokenComment, 0);
    case Declaration:
      return ScriptEndLine(m, TokenPreprocessor, 0);
    case Instruction:
      return ScriptEndLine(m, TokenReservedWord, 0);
    // A line break drops the wait for a value, so the next line of the tag starts by looking for
    // an attribute name.
    case Tag:
    case AfterName:
      m->condition = Tag;
      return ScriptEndLine(m, TokenText, 0);
    case DqValue:
    case SqValue:
    case Verbatim:
      return ScriptEndLine(m, TokenStringConstant, 0);
    default:
      return ScriptEndLine(m, TokenText, 0);
    }
  }
  const int ch = (unsigned char)p[0];
  if (ch == '&' && ScanInConds(c, ScanConds(Text, Tag, NullEndText, DqValue, Verbatim))) {
    // For "&amp;" the span is 3, so 5 bytes go out as one token. With no semicolon left on the
    // line, the ampersand falls through to the rules of its condition.
    int n = ScanSpan(p + 1, end, [](int x) { return x != ';'; });
    if (1 + n < avail)
      return emit(m, n + 2, TokenPreprocessor);
  }
  // Comment is not among these conditions, so the next "--" reaches the closing test below instead
  // of opening a second comment.
  if (ch == '-' && avail >= 2 && p[1] == '-' && ScanInConds(c, ScanConds(Tag, AfterName, Declaration))) {
    m->cur->moduleWord = c;
    return emit(m, 2, TokenComment, Comment);
  }
  switch (c) {
  case Comment:
    if (ch == '-' && avail >= 2 && p[1] == '-')
      return emit(m, 2, TokenComment, m->cur->moduleWord);
    return emit(m, 1, TokenComment);
  case Declaration:
    if (ch == '>')
      return emit(m, 1, TokenSpecialChars, Text);
    // Bytes go singly so that a "--" or ">" further along is still met at a token's start.
    return emit(m, 1, ch == '[' || ch == ']' ? TokenSpecialChars : TokenPreprocessor);
  case Instruction:
    if (ch == '>')
      return emit(m, 1, TokenSpecialChars, Text);
    return emit(m, 1, TokenReservedWord);
  // In "<em/word/" the first slash, read in the tag, leads here and the second returns to Text.
  case NullEndText:
    if (ch == '/')
      return emit(m, 1, TokenReservedWord, Text);
    return emit(m, 1, TokenStringConstant);
  case HashTag:
    if (ch == '>')
      return emit(m, 1, TokenPreprocessor, Text);
    return emit(m, ScanSpan(p, end, [](int x) { return x != '>'; }), TokenPreprocessor);
  case DqValue:
  case SqValue:
    if (int n = MarkupValueEnd(m, ch, c, markup))
      return n;
    // A backslash takes the next byte with it, so an escaped quote is not tested as the value's
    // end.
    return emit(m, ch == '\\' && avail >= 2 ? 2 : 1, TokenStringConstant);
  case Verbatim:
    if (ScanStartsNoCase(p, end, "</verb>"))
      return emit(m, 7, TokenSpecialChars, Text);
    // The span below stops at these two bytes, so one that begins no entity or end tag must be
    // consumed here or the token would have zero length.
    if (ch == '&' || ch == '<')
      return emit(m, 1, TokenStringConstant);
    return emit(m, ScanSpan(p, end, [](int x) { return x != '&' && x != '<'; }), TokenStringConstant);
  case Tag:
  case AfterName:
    if (int n = MarkupTagEdge(m, ch, markup))
      return n;
    // In "href=x" the name moves to AfterName, "=" stays there, and "x" is coloured as a value and
    // returns to Tag.
    if (c == Tag) {
      if (ch == '/')
        return emit(m, 1, TokenReservedWord, NullEndText);
      if (int n = nameLength(p, end))
        return emit(m, n, TokenReservedWord, AfterName);
    } else {
      if (ch == '=')
        return emit(m, 1, TokenSpecialChars);
      if (int n = nameLength(p, end))
        return emit(m, n, TokenStringConstant, Tag);
      // A blank ends the wait for a value: in "compact id=y", "id" is a name again.
      if (ScanIsBlank(ch))
        return emit(m, 1, TokenText, Tag);
    }
    return emit(m, 1, TokenText);
  default: // text
    if (ch == '<') {
      if (avail >= 2 && p[1] == '!')
        return emit(m, 2 + nameLength(p + 2, end), TokenSpecialChars, Declaration);
      if (avail >= 2 && p[1] == '?')
        return emit(m, 2, TokenSpecialChars, Instruction);
      if (avail >= 3 && p[1] == '/' && p[2] == '>')
        return emit(m, 3, TokenSpecialChars);
      // Tested before the general tag rule, which would otherwise take "<verb" as an ordinary tag.
      if (ScanStartsNoCase(p, end, "<verb>"))
        return emit(m, 6, TokenSpecialChars, Verbatim);
      // Offset that lets start and end tags share the tests below: "</#if" has slash 1 and a name
      // of 2, giving 5 bytes.
      int slash = avail >= 2 && p[1] == '/' ? 1 : 0;
      if (1 + slash < avail && p[1 + slash] == '#') {
        int n = nameLength(p + 2 + slash, end);
        if (n)
          return emit(m, 2 + slash + n, TokenPreprocessor, HashTag);
      }
      if (int n = nameLength(p + 1 + slash, end))
        return emit(m, 1 + slash + n, TokenSpecialChars, Tag);
    }
    if (avail >= 2 && ((ch == '\'' && p[1] == '\'') || (ch == '`' && p[1] == '`')))
      return emit(m, 2, TokenSpecialChars);
    // A "<" that opened nothing above, an unfinished entity or a single quote mark is plain text;
    // the span below cannot start on these bytes.
    if (ch == '<' || ch == '&' || ch == '\'' || ch == '`')
      return emit(m, 1, TokenText);
    return emit(m, ScanSpan(p, end, [](int x) { return x != '<' && x != '&' && x != '\'' && x != '`'; }), TokenText);
  }
}

int sgml_Lex(LangModule *m)
{
  return ScanLine(m, token);
}

LANG_SLOT_PROCEDURES(sgml, sgml, sgmlHooks)
[[maybe_unused]] const void *const sgmlNoNavigation = (const void *)sgml_FuncListNavigate; // no list navigation


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription sgml_parser_description;
const ParserDescription sgml_parser_description = {
  "sgml",
  "SGML",
  sgml_InitParser,
  sgml_DestroyParser,
  &SgmlFeatures,
  sgml_LineInfo,
  sgml_FreeState,
  sgml_CompareState,
  sgml_NoOp,
  nullptr,
  sgml_Outlining,
  sgml_SwitchParser,
};
}
