// Modula-2: modules and procedures as records, indentation from
// declaration sections, statement blocks, CASE and parentheses.
#include "lang_slots.h"
#include "services.h"

#include <string.h>

namespace {

// Colours Modula-2 text and derives indentation and records of modules and procedures from one
// stack of scopes. The scanning loop hands pieces of a line to the token procedure in Modula_Lex,
// where m->condition picks the comment, name or code rules. Keywords and punctuation push and
// close entries, whose value is the level of the lines inside them. A line starts at the top
// entry's value, and certain words move m->lineIndent before the line ends. MODULE and PROCEDURE
// only note a type and await a name; the record opens when the name arrives.
enum { CodeCond = 1, CommentCond = 2, NameCond = 3 };

// Kinds are bits, so a search can name several at once. EndScopes is 4 + 16 + 64, what END may
// close; UntilStops is 2 + 16, where the search for a REPEAT gives up; RealScopes leaves out Paren
// and Definition, which ';' discards. CaseOf is 64 + 4, so a mask with either bit matches it.
enum {
  Section = 1,
  FunctionScope = 2,
  Block = 4,
  RepeatScope = 8,
  BeginScope = 16,
  CaseScope = 64,
  CaseOf = 68, // a CASE whose OF has been seen
  Paren = 128,
  Definition = 256,
  EndScopes = 84,
  UntilStops = 18,
  RealScopes = 95,
};

enum { TokenRoom = 8192, ModuleType = 256 }; // modules are listed under type bit 256

enum Action { Push, Of, Else, Close, SectionWord, Plain, Unit };

struct Keyword {
  const char *word;
  Action action;
  int kind;
};

// sorted for a binary search (upper case only)
constexpr Keyword keywords[] = {
  {"AND", Plain, 0},        {"ARRAY", Plain, 0},      {"BEGIN", Push, BeginScope},
  {"BITSET", Plain, 0},     {"BOOLEAN", Plain, 0},    {"BY", Plain, 0},
  {"CARDINAL", Plain, 0},   {"CASE", Push, CaseScope}, {"CHAR", Plain, 0},
  {"CONST", SectionWord, 0},   {"DEFINITION", Plain, 0}, {"DIV", Plain, 0},
  {"DO", Plain, 0},         {"ELSE", Else, 0},        {"ELSIF", Else, 0},
  {"END", Close, Block},    {"EXIT", Plain, 0},       {"EXPORT", SectionWord, 0},
  {"FALSE", Plain, 0},      {"FOR", Push, Block},     {"FORWARD", Plain, 0},
  {"FROM", Plain, 0},       {"IF", Push, Block},      {"IMPLEMENTATION", Plain, 0},
  {"IMPORT", SectionWord, 0},  {"IN", Plain, 0},         {"INTEGER", Plain, 0},
  {"LONGREAL", Plain, 0},   {"LOOP", Push, Block},    {"MOD", Plain, 0},
  {"MODULE", Unit, 0},      {"NIL", Plain, 0},        {"NOT", Plain, 0},
  {"OF", Of, 0},            {"OR", Plain, 0},         {"POINTER", Plain, 0},
  {"PROC", Plain, 0},       {"PROCEDURE", Unit, 0},   {"QUALIFIED", Plain, 0},
  {"REAL", Plain, 0},       {"RECORD", Push, Block},  {"REPEAT", Push, RepeatScope},
  {"RETURN", Plain, 0},     {"SET", Plain, 0},        {"SHORTREAL", Plain, 0},
  {"THEN", Plain, 0},       {"TO", Plain, 0},         {"TRUE", Plain, 0},
  {"TYPE", SectionWord, 0},    {"UNTIL", Close, RepeatScope}, {"VAR", SectionWord, 0},
  {"WHILE", Push, Block},   {"WITH", Push, Block},
};

int Modula_Lex(LangModule *m);
void modulaBeginLine(LangModule *m);

const LangHooks modulaHooks = {
  FunctionScope,
  LANG_STACK_MAX,
  CodeCond,
  Modula_Lex,
  modulaBeginLine,
  LangReopenAtEnd,
  2, // exact compare; a change at the outermost level never stops early
  1, // navigation passes over the line's own function
  0,
};

LangModule mod2;
int pendingType;

// Pops entries until one of a `find` kind (kept, 1) or after one of a
// `stop` kind (2); on an empty stack 0, and with `stop` 0 the stack is put
// back as it was.
int popScopes(LangModule *m, int stop, int find)
{
  int depth = m->depth;
  int r = LangUnwind(m, stop, find);
  if (r == 0 && stop == 0)
    m->depth = depth;
  return r;
}

int below(const LangModule *m) { return m->depth >= 2 ? m->stack[m->depth - 2].value : 0; }

void push(LangModule *m, int kind, const char *name = nullptr, int nameLength = 0)
{
  int top = LangTopKind(m), level = LangTopValue(m);
  switch (kind) {
  case Section:
    // The first section word of a body adds an entry, and the lines after it go one deeper. A
    // later one, such as VAR after CONST, reuses that entry and moves its own line back to the
    // level below. Inside other scopes the word changes nothing.
    if (m->depth == 0 || top == FunctionScope) {
      LangPush(m, level + 1, kind, m->current);
    } else if (top == Section) {
      m->lineIndent = below(m);
      m->current = LangTop(m)->function;
    }
    return;
  case FunctionScope: {
    popScopes(m, Section, FunctionScope);
    m->lineIndent = LangTopValue(m);
    FunctionRec *f = LangBeginFunction(m);
    m->current = f;
    SetFunctionRange(f, m->lineNo, 0);
    char buf[TokenRoom];
    SetFunctionName(f, LangCopyName(buf, sizeof buf, name, nameLength));
    f->type = pendingType;
    LangAppendBegun(m, FunctionScope, f);
    LangPush(m, LangTopValue(m), kind, f);
    return;
  }
  case BeginScope:
    // BEGIN takes over the section's entry instead of nesting in it: with the procedure at 0, VAR
    // gave 1, BEGIN stands at 0 and its statements at 1. END then finds the procedure directly
    // below.
    if (top == Section) {
      LangTop(m)->type = BeginScope;
      LangTop(m)->value = below(m) + 1;
      m->lineIndent = below(m);
      return;
    }
    LangPush(m, level + 1, kind, m->current);
    return;
  case CaseScope:
    // Two levels, one for labels and one for statements. With CASE at level 1 the entry holds 3: a
    // line starts at 3, ':' moves a label line to 2, ELSE stands at 2, and END returns to 1.
    LangPush(m, level + 2, kind, m->current);
    return;
  case Block:
  case RepeatScope:
  case Paren:
    LangPush(m, level + 1, kind, m->current);
    return;
  default:
    LangPush(m, level, kind, m->current);
    return;
  }
}

void close(LangModule *m, int kind)
{
  switch (kind) {
  case Block:
    // END removes the nearest block, BEGIN or CASE with what lies above it. If that uncovers a
    // procedure, its body has ended and the procedure closes too. The END of a RECORD after '='
    // uncovers the definition instead, so the procedure stays open.
    popScopes(m, EndScopes, FunctionScope);
    m->lineIndent = LangTopValue(m);
    if (LangTopKind(m) == FunctionScope)
      LangPopFunction(m);
    return;
  case RepeatScope:
    popScopes(m, RepeatScope, UntilStops);
    m->lineIndent = LangTopValue(m);
    return;
  case Paren:
    popScopes(m, Paren, RealScopes);
    return;
  default: // ";"
    // Discards open parentheses and definitions down to the nearest real scope, so an unclosed '('
    // does not indent beyond its statement.
    popScopes(m, 0, RealScopes);
    return;
  }
}

const Keyword *findKeyword(const char *p, int len) { return LangFindKeyword<keywords>(p, len, false); }

int keywordToken(LangModule *m, const Keyword &k, int len)
{
  int top = LangTopKind(m);
  switch (k.action) {
  case Push:
    push(m, k.kind);
    break;
  // OF also belongs to ARRAY and SET, so it counts only with a CASE on top; before it a ':' is not
  // taken for a label.
  case Of:
    if (top == CaseScope)
      LangTop(m)->type = CaseOf;
    break;
  case Else:
    // The mask is 64 + 4, so this matches an IF block as well as a CASE, and the word stands one
    // level out from the lines inside.
    if (top & CaseOf)
      m->lineIndent = LangTopValue(m) > 0 ? LangTopValue(m) - 1 : 0;
    break;
  case Close:
    close(m, k.kind);
    break;
  case SectionWord:
    push(m, Section);
    break;
  case Plain:
    break;
  case Unit:
    pendingType = k.word[0] == 'P' ? (int)FunctionTypeProcedure : (int)ModuleType;
    if (top == Section) {
      m->depth--;
      m->lineIndent = LangTopValue(m);
      m->condition = NameCond;
    } else if (top != Definition) {
      m->condition = NameCond; // a procedure type stays a type
    }
    break;
  }
  LangEmit(m, len, TokenReservedWord);
  return len;
}

bool isSpecial(int c) { return c && strchr("*#&+,-./<>[]^{|}\\@", c) != nullptr; }

// Tokens of the code and name conditions other than names and keywords.
int punctuation(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  int cls = TokenSpecialChars, len = 1;
  switch (c) {
  case ':':
    if (avail > 1 && p[1] == '=') {
      len = 2;
    } else if (LangTopKind(m) == CaseOf) {
      if (m->lineIndent > 0)
        m->lineIndent--;
      push(m, Definition);
    }
    break;
  case '=':
    // A comparison pushes an entry here too. It has the value of the one below, so nothing shifts,
    // and ';' or a closing word discards it.
    push(m, Definition);
    break;
  case '(':
    push(m, Paren);
    break;
  case ')':
    close(m, Paren);
    break;
  case ';':
    close(m, 0);
    break;
  case ' ':
  case '\t': {
    int n = ScanSpan(p, end, [](int ch) { return ch == ' ' || ch == '\t'; });
    // Leaves the condition alone, so a name may follow PROCEDURE after blanks; the other tokens
    // here end the wait for it.
    LangEmit(m, n, TokenWhiteSpace);
    return n;
  }
  default:
    if (!isSpecial(c))
      cls = TokenText;
    break;
  }
  m->condition = CodeCond;
  LangEmit(m, len, cls);
  return len;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '(' && avail > 1 && p[1] == '*') {
    // A directive must close at its first star: in (*$R+*) the star is at n = 5, the ')' at 6, and
    // 7 characters are emitted. Otherwise the text is scanned as a comment.
    if (avail > 2 && p[2] == '$') {
      int n = 3 + ScanSpan(p + 3, end, [](int ch) { return ch != '*'; });
      if (n + 1 < avail && p[n + 1] == ')') {
        LangEmit(m, n + 2, TokenPreprocessor);
        return n + 2;
      }
    }
    m->condition = CommentCond;
    LangEmit(m, 2, TokenComment);
    return 2;
  }
  if (c == '\'' || c == '"') {
    const char *q = (const char *)memchr(p + 1, c, (size_t)(avail - 1));
    int n = q ? (int)(q - p) + 1 : avail;
    LangEmit(m, n, TokenStringConstant);
    return n;
  }
  if (ScanIsAlpha(c) && c != '_') {
    int w = ScanSpan(p, end, ScanIsAlnum);
    if (const Keyword *k = findKeyword(p, w))
      return keywordToken(m, *k, w);
    LangEmit(m, w, TokenText);
    return w;
  }
  return punctuation(m, p, end);
}

int Modula_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      const int avail = (int)(end - p);
      switch (m->condition) {
      case CommentCond: {
        for (int i = 0; i + 1 < avail; i++) {
          if (p[i] == '*' && p[i + 1] == ')') {
            m->condition = CodeCond;
            LangEmit(m, i + 2, TokenComment);
            return i + 2;
          }
        }
        LangEmit(m, avail, TokenComment);
        return avail;
      }
      case NameCond:
        if (ScanIsAlpha((unsigned char)p[0]) && p[0] != '_') {
          int w = ScanSpan(p, end, ScanIsAlnum);
          push(m, FunctionScope, p, w);
          m->condition = CodeCond;
          LangEmit(m, w, TokenText);
          return w;
        }
        return punctuation(m, p, end);
      default:
        m->condition = CodeCond;
        return codeToken(m, p, end);
      }
    },
    [m]() {
      // The condition is not reset, so an open comment or the wait for a name goes on in the next
      // line.
      LangEndLine(m, m->condition == CommentCond ? TokenComment : TokenText, m->lineIndent);
      return 1;
    });
}

void modulaBeginLine(LangModule *m)
{
  m->lineIndent = LangTopValue(m);
}

LANG_SLOT_PROCEDURES(Modula, mod2, modulaHooks)

} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Modula_parser_description;
const ParserDescription Modula_parser_description = {
  "modula",
  "Modula-2",
  Modula_InitParser,
  Modula_DestroyParser,
  LangFeaturesFor("modula"),
  Modula_LineInfo,
  Modula_FreeState,
  Modula_CompareState,
  Modula_NoOp,
  Modula_FuncListNavigate,
  Modula_Outlining,
  Modula_SwitchParser,
};
}
