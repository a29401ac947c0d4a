// ASP/VBscript: HTML with VBScript between "<%" and "%>" or in VBScript
// script elements, and JScript in JScript script elements.  No functions,
// scopes or levels: a line state is its start condition and, in moduleWord,
// the conditions to return to after a comment (bits 0-7) and after a script
// (bits 8-15).
#include "script_scan.h"
#include "services.h"

namespace {

// Saved conditions are stored one byte each in moduleWord, so a new value here must stay below
// 256.
enum {
  Text = 0,
  Tag = 1,
  DeclComment = 2,
  DqValue = 3,
  JsSq = 4,
  JsDq = 5,
  SqValue = 6,
  AfterName = 7,
  Declaration = 8,
  VbScript = 9,
  JScript = 10,
  JsComment = 11
};

int VBscript_Lex(LangModule *m);

// Scanning starts in Text. There are no scope entries, and no procedures are given for the
// beginning of a line or the close of a scan.
const LangHooks aspHooks = {0, 1, Text, VBscript_Lex, nullptr, nullptr, 1, 0, 0};

LangModule asp;

unsigned word(LangModule *m) { return (unsigned)m->cur->moduleWord; }
// Replaces one byte of moduleWord and keeps the rest. Leaving Tag (1) at "<%" with a word of
// 0x0008 gives 0x0108. It must run before the condition changes. One byte per purpose is enough,
// because no script opens inside a script and no declaration comment inside another.
void saveCondition(LangModule *m, int shift)
{
  m->cur->moduleWord = (int)((word(m) & ~(0xffu << shift)) | ((unsigned)m->condition << shift));
}
// The byte is read but not cleared. A byte that was never written holds 0 in a zero word, and 0 is
// Text.
void restoreCondition(LangModule *m, int shift) { m->condition = (int)((word(m) >> shift) & 0xff); }
enum { CommentShift = 0, ScriptShift = 8 };


int tagName(const char *p, const char *end) { return MarkupNameLength(p, end); }
// Gives 0 at the end of the input or when p is not on a letter, so callers use the result both as
// a length and as the test for a word.
int identifier(const char *p, const char *end)
{
  return p < end && ScanIsAlpha((unsigned char)*p) ? ScanSpan(p, end, ScanIsAlnum) : 0;
}

const char *const vbKeywords[] = {
  "byref", "byval", "call",  "case",    "const", "dim",      "do",       "else",     "elseif",
  "empty", "end",   "erase", "exit",    "false", "for",      "function", "goto",     "if",
  "in",    "loop",  "next",  "nothing", "null",  "private",  "public",   "randomize", "redim",
  "resume", "select", "set", "static",  "step",  "sub",      "then",     "to",       "true",
  "until", "wend",  "while"};
const char *const vbOperators[] = {"and", "eqv", "imp", "is", "mod", "not", "or", "xor"};

// Keywords of two words: the first word and the words that may follow it.
struct TwoWords {
  const char *first;
  // The list ends with nullptr, which is what stops the loop in twoWordKeyword.
  const char *const *seconds;
};
const char *const afterRedim[] = {"preserve", nullptr};
const char *const afterExit[] = {"do", "for", "sub", "function", nullptr};
const char *const afterFor[] = {"each", nullptr};
const char *const afterEnd[] = {"if", "sub", "function", "select", nullptr};
const char *const afterOn[] = {"error", nullptr};
const char *const afterOption[] = {"explicit", nullptr};
const char *const afterCase[] = {"else", nullptr};
// "on" and "option" are not in vbKeywords, so they are coloured as keywords only together with
// their second word, unless the user has added them.
const TwoWords twoWords[] = {{"redim", afterRedim}, {"exit", afterExit},     {"for", afterFor},
                             {"end", afterEnd},     {"on", afterOn},         {"option", afterOption},
                             {"case", afterCase}};

// Length of a VBScript keyword of two words at p (first word n bytes), 0 for none.
int twoWordKeyword(const char *p, const char *end, int n)
{
  for (const TwoWords &t : twoWords) {
    if (!ScanIsWordNoCase(p, n, t.first))
      continue;
    int b = ScanSpan(p + n, end, ScanIsBlank);
    int k = identifier(p + n + b, end);
    if (b == 0 || k == 0)
      return 0;
    for (const char *const *s = t.seconds; *s; s++)
      if (ScanIsWordNoCase(p + n + b, k, *s))
        return n + b + k;
  }
  return 0;
}

// With next left at -1 the condition stays as it is, which is why callers of restoreCondition
// leave it out.
int emit(LangModule *m, int len, int cls, int next = -1) { return ScanEmitTo(m, len, cls, next); }
// The later pieces of a line comment longer than a piece of the input.
void restOfComment(LangModule *m, int len, int cls) { emit(m, len, cls); }

const MarkupConds markup = {Text, Tag, DqValue, SqValue};

// A script element for `language` ("<script", blanks, "language=", the
// name in optional double quotes, ">"): its length, 0 for none.
int scriptElement(const char *p, const char *end, const char *language)
{
  if (!ScanStartsNoCase(p, end, "<script"))
    return 0;
  const char *q = p + 7;
  int b = ScanSpan(q, end, ScanIsBlank);
  if (b == 0)
    return 0;
  q += b;
  if (!ScanStartsNoCase(q, end, "language="))
    return 0;
  q += 9;
  bool quoted = q < end && *q == '"';
  q += quoted;
  if (!ScanStartsNoCase(q, end, language))
    return 0;
  q += strlen(language);
  // The name must be followed at once by its closing quote, or by ">" when unquoted, so a longer
  // name that merely begins with `language` is refused.
  if (quoted) {
    if (q >= end || *q != '"')
      return 0;
    q++;
  }
  return q < end && *q == '>' ? (int)(q - p) + 1 : 0;
}

// Takes one token of VbScript or JScript code. The caller has already dealt with an empty rest of
// line and with the marks that end a script, so p[0] can be read.
int scriptCode(LangModule *m, const char *p, const char *end)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  const int ch = (unsigned char)p[0];
  if (c == VbScript) {
    int b = ScanSpan(p, end, ScanIsBlank);
    // Blanks before the comment are coloured with it, so this test precedes the one for blanks.
    // "rem" needs a blank after it, which keeps a word such as "remove" out.
    if (p + b < end && (p[b] == '\'' || (ScanStartsNoCase(p + b, end, "rem") && b + 3 < avail && ScanIsBlank(p[b + 3])))) {
      LangRestIsComment(m, TokenComment, restOfComment); // to the line's end, over every piece of it
      return emit(m, avail, TokenComment);
    }
    if (ch == '"') {
      // A string without a closing quote runs to the end of the input at hand and leaves no
      // condition behind. A doubled quote needs no case of its own: "a""b" is taken as two strings
      // side by side.
      const char *q = avail > 1 ? (const char *)memchr(p + 1, '"', (size_t)(avail - 1)) : nullptr;
      return emit(m, q ? (int)(q - p) + 1 : avail, TokenStringConstant);
    }
  } else {
    if (ch == '/' && avail >= 2 && p[1] == '/') {
      LangRestIsComment(m, TokenComment, restOfComment);
      return emit(m, avail, TokenComment);
    }
    if (ch == '/' && avail >= 2 && p[1] == '*')
      return emit(m, 2, TokenComment, JsComment);
    // Strings get their own conditions, unlike in VBScript, because a backslash at the end of a
    // line carries them on to the next.
    if (ch == '\'' || ch == '"')
      return emit(m, 1, TokenStringConstant, ch == '\'' ? JsSq : JsDq);
    if (ScanInSet<";[]{}">(ch))
      return emit(m, 1, TokenSpecialChars);
  }
  if (ScanIsAlpha(ch)) {
    int n = identifier(p, end);
    if (c == VbScript) {
      // The pair is tried before the single words, since "exit" from "exit do" would otherwise
      // match vbKeywords on its own.
      if (int k = twoWordKeyword(p, end, n))
        return emit(m, k, TokenReservedWord);
      if (ScanInTableNoCase(vbKeywords, p, n))
        return emit(m, n, TokenReservedWord);
      if (ScanInTableNoCase(vbOperators, p, n))
        return emit(m, n, TokenSpecialChars);
    } else if (ScanInTableNoCase(ScanJsKeywords, p, n)) {
      return emit(m, n, TokenReservedWord);
    }
    return emit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
  }
  if (ScanIsDigit(ch)) {
    int n = ScanSpan(p, end, ScanIsDigit);
    return emit(m, n, is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
  }
  if (ScanInSet<"!%&()*+,-./:<=>?^|@\\">(ch))
    return emit(m, 1, TokenSpecialChars);
  if (ScanIsBlank(ch))
    return emit(m, ScanSpan(p, end, ScanIsBlank), TokenWhiteSpace);
  return emit(m, 1, TokenText);
}

// Takes one token and returns its length. Marks that count in several conditions are tested first,
// then the switch handles what belongs to one condition, so the order of the tests decides which
// reading wins. Every path must take at least one byte when there is input, or the scan would not
// move on.
int token(LangModule *m, const char *p, const char *end, bool nl)
{
  const int c = m->condition;
  const int avail = (int)(end - p);
  if (avail == 0) {
    switch (c) {
    case DeclComment:
    case JsComment:
      return ScriptEndLine(m, TokenComment, 0);
    case Tag:
    case AfterName:
      // A value does not go on over the line's end: the next line starts with attribute names
      // again.
      m->condition = Tag;
      return ScriptEndLine(m, TokenText, 0);
    case DqValue:
    case SqValue:
      return ScriptEndLine(m, TokenStringConstant, 0);
    case JsSq:
    case JsDq:
      m->condition = JScript; // an unclosed string ends with its line
      return ScriptEndLine(m, TokenText, 0);
    default:
      return ScriptEndLine(m, TokenText, 0);
    }
  }
  const int ch = (unsigned char)p[0];
  // entering and leaving scripts
  if (ch == '<' && ScanInConds(c, ScanConds(Text, Tag, DqValue, SqValue, AfterName))) {
    if (avail >= 2 && p[1] == '%') {
      // The condition is saved so that "%>" can resume in the middle of a tag or a quoted value.
      saveCondition(m, ScriptShift);
      return emit(m, 2, TokenSpecialChars, VbScript);
    }
    if (c == Text) {
      if (int n = scriptElement(p, end, "jscript")) {
        saveCondition(m, ScriptShift);
        return emit(m, n, TokenSpecialChars, JScript);
      }
      if (int n = scriptElement(p, end, "vbscript")) {
        saveCondition(m, ScriptShift);
        return emit(m, n, TokenSpecialChars, VbScript);
      }
    }
  }
  // Tested ahead of the string and comment cases, so "</script>" ends the script even inside a
  // JScript string or block comment. The spans in those conditions stop at "<" to let this test
  // see it.
  if (ScanInConds(c, ScanConds(DqValue, JsSq, JsDq, VbScript, JScript, JsComment)) && ScanStartsNoCase(p, end, "</script>")) {
    restoreCondition(m, ScriptShift);
    return emit(m, 9, TokenSpecialChars);
  }
  if ((c == DqValue || c == VbScript) && ch == '%' && avail >= 2 && p[1] == '>') {
    restoreCondition(m, ScriptShift);
    return emit(m, 2, TokenSpecialChars);
  }
  // The semicolon is optional: "&#x41;" gives 3 + 2 + 1 = 6 and "&amp" gives 4. A lone "&" leaves
  // n at 0 and falls through to the switch.
  if (ch == '&' && ScanInConds(c, ScanConds(Text, Tag, DqValue))) {
    int n = 0;
    if (avail >= 3 && p[1] == '#' && (p[2] == 'x' || p[2] == 'X'))
      n = 3 + ScanSpan(p + 3, end, [](int x) { return ScanIsDigit(x) || ScanInSet<"abcdefABCDEF">(x); });
    else if (avail >= 3 && p[1] == '#' && ScanIsDigit((unsigned char)p[2]))
      n = 2 + ScanSpan(p + 2, end, ScanIsDigit);
    else if (int k = tagName(p + 1, end))
      n = 1 + k;
    if (n > 1) {
      if (n < avail && p[n] == ';')
        n++;
      return emit(m, n, TokenPreprocessor);
    }
  }
  // Must come before the switch, which would take "<!--" as the start of a declaration. The
  // directive has to close on the same line; otherwise nothing is emitted here and the later rules
  // apply.
  if (ch == '<' && avail >= 5 && !memcmp(p, "<!--#", 5) && ScanInConds(c, ScanConds(Text, Tag, DqValue, SqValue, AfterName))) {
    for (const char *q = p + 5; q + 3 <= end; q++)
      if (!memcmp(q, "-->", 3))
        return emit(m, (int)(q - p) + 3, TokenPreprocessor);
  }
  // For "<!-- a > b -->" the Text case takes "<!" and enters Declaration, then "--" comes here and
  // saves Declaration. The ">" inside is therefore plain comment, the second "--" restores
  // Declaration, and the last ">" returns to Text.
  if (ch == '-' && avail >= 2 && p[1] == '-' && ScanInConds(c, ScanConds(Tag, AfterName, Declaration))) {
    saveCondition(m, CommentShift);
    return emit(m, 2, TokenComment, DeclComment);
  }
  switch (c) {
  case DeclComment:
    if (ch == '-' && avail >= 2 && p[1] == '-') {
      restoreCondition(m, CommentShift);
      return emit(m, 2, TokenComment);
    }
    return emit(m, 1, TokenComment);
  case Declaration:
    if (ch == '>')
      return emit(m, 1, TokenSpecialChars, Text);
    return emit(m, 1, TokenText);
  case DqValue:
  case SqValue:
    if (int n = MarkupValueEnd(m, ch, c, markup))
      return n;
    if (ch == '\\' && avail >= 2)
      return emit(m, 2, TokenStringConstant);
    // The first byte is taken unseen, because a "%", "<" or "&" that no rule above claimed would
    // otherwise give a span of 0. The span stops at each byte that could start something on the
    // next call.
    return emit(m, ScanSpan(p + 1, end, [](int x) { return x != '"' && x != '\'' && x != '\\' && x != '<' && x != '&' && x != '%'; }) + 1,
                TokenStringConstant);
  case Tag:
  case AfterName:
    if (int n = MarkupTagEdge(m, ch, markup))
      return n;
    if (c == Tag) {
      int slash = ch == '<' && avail >= 2 && p[1] == '/' ? 1 : 0;
      if (ch == '<' && tagName(p + 1 + slash, end))
        return emit(m, 1 + slash + tagName(p + 1 + slash, end), TokenSpecialChars);
      // The name moves to AfterName and a blank moves back. In "width=10 border", "width" is a
      // name, "10" a value, and the blank makes "border" a name again.
      if (int n = tagName(p, end))
        return emit(m, n, TokenReservedWord, AfterName);
    } else {
      if (ch == '=')
        return emit(m, 1, TokenSpecialChars);
      if (ScanIsBlank(ch))
        return emit(m, 1, TokenText, Tag);
      int n = ScanSpan(p, end, [](int x) { return !ScanIsBlank(x) && !ScanInSet<"\"'<>=">(x); });
      if (n > 0)
        return emit(m, n, TokenStringConstant);
    }
    return emit(m, 1, TokenText);
  case JsComment:
    // Goes straight to JScript without a saved condition, since this comment is entered only from
    // there.
    if (ch == '*' && avail >= 2 && p[1] == '/')
      return emit(m, 2, TokenComment, JScript);
    // On "<" the span is 0 and the added 1 takes that byte alone.
    return emit(m, ch == '*' ? 1 : ScanSpan(p, end, [](int x) { return x != '*' && x != '<'; }) + (ch == '<'), TokenComment);
  case JsSq:
  case JsDq: {
    const char q = c == JsSq ? '\'' : '"';
    if (ch == q)
      return emit(m, 1, TokenStringConstant, JScript);
    if (ch == '\\') {
      // A backslash as the last byte of the line ends the line here with the condition kept, so
      // the string goes on. Waiting for the empty rest would reset it to JScript.
      if (avail == 1 && nl) {
        emit(m, 1, TokenStringConstant);
        return ScriptEndLine(m, TokenStringConstant, 0);
      }
      // Taking the pair at once keeps an escaped quote from closing the string.
      return emit(m, avail >= 2 ? 2 : 1, TokenStringConstant);
    }
    int n = ScanSpan(p, end, [q](int x) { return x != q && x != '\\' && x != '<'; });
    return emit(m, n ? n : 1, TokenStringConstant);
  }
  case VbScript:
  case JScript:
    return scriptCode(m, p, end);
  default: // HTML text
    if (ch == '<' && avail >= 2 && p[1] == '!' && tagName(p + 2, end))
      return emit(m, 2 + tagName(p + 2, end), TokenSpecialChars, Declaration);
    if (ch == '<' && avail >= 4 && !memcmp(p, "<!--", 4))
      return emit(m, 2, TokenSpecialChars, Declaration); // an HTML comment: "--" pairs follow
    if (ch == '<') {
      int slash = avail >= 2 && p[1] == '/' ? 1 : 0;
      if (int n = tagName(p + 1 + slash, end))
        return emit(m, 1 + slash + n, TokenSpecialChars, Tag);
    }
    if (ScanIsBlank(ch))
      return emit(m, ScanSpan(p, end, ScanIsBlank), TokenWhiteSpace);
    // The span below stops at these two bytes and would be empty on them, so a "<" or "&" that
    // starts nothing is taken here.
    if (ch == '<' || ch == '&')
      return emit(m, 1, TokenText);
    return emit(m, ScanSpan(p, end, [](int x) { return x != '<' && x != '&' && !ScanIsBlank(x); }), TokenText);
  }
}

int VBscript_Lex(LangModule *m)
{
  return ScanLine(m, token);
}

// The VBscript_ procedures named in the description below come from this line, so the prefix must
// match there.
LANG_SLOT_PROCEDURES(VBscript, asp, aspHooks)
[[maybe_unused]] const void *const aspNoNavigation = (const void *)VBscript_FuncListNavigate; // no list navigation


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription VBscript_parser_description;
const ParserDescription VBscript_parser_description = {
  "asp",
  "ASP/VBscript",
  VBscript_InitParser,
  VBscript_DestroyParser,
  &VBscriptFeatures,
  VBscript_LineInfo,
  VBscript_FreeState,
  VBscript_CompareState,
  VBscript_NoOp,
  nullptr,
  VBscript_Outlining,
  VBscript_SwitchParser,
};
}
