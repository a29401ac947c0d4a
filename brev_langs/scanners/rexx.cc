// Rexx and Object Rexx: instructions with their sub-keywords, directives,
// nested comments, labels; classes, methods, routines and procedures as
// records; indentation levels from DO, SELECT, IF, THEN and ELSE.
#include "services.h"
#include "phrases.h"
#include "scope_unwind.h"

#include <string.h>
#include <strings.h>

namespace {

// The start condition decides how codeToken reads a word: in ClauseCond it may open an instruction
// or a label, in the others it is a sub-keyword or plain text. The values must lie within 1 to 12
// and skip 3 and 5, since ORexx_Lex turns anything else back into ClauseCond. They also have to
// fit the upper 16 bits of a scope entry's value.
enum {
  ClauseCond = 1,   // start of a clause
  RestCond = 2,     // rest of a clause
  CommentCond = 4,
  DoCond = 6,
  ForwardCond = 7,
  IfCond = 8,
  ParseCond = 9,
  RaiseCond = 10,
  ClassCond = 11,
  MethodCond = 12
};

// Scope kinds.
enum {
  // Each kind is a separate bit, so kinds can be joined into the masks used for unwinding. For "if
  // a then" the stack gets a ClauseScope with a ThenScope above it. The next real token removes
  // the ThenScope, and the end of the line turns the ClauseScope into a WaitingScope, which an
  // ELSE can still take over.
  CommentScope = 1,
  DoScope = 2,
  SelectScope = 4,
  ThenScope = 8,
  OtherwiseScope = 16,
  ElseScope = 32,
  WaitingScope = 64, // a THEN or ELSE waiting for the next clause
  ClauseScope = 128, // the clause of a THEN that has not ended its line
  PartScope = 256,   // class, method, routine or procedure: always the bottom entry
  NamelessPart = 512, // a program part without a record (holds no reference)
  PartMask = PartScope | NamelessPart
};

int ORexx_Lex(LangModule *m);
void rexxBeginLine(LangModule *m);
void rexxCloseScan(LangModule *m);

// Every entry names the function in force; the program part entry holds
// the counted reference.  An entry's value keeps its level (low 16 bits) and
// the start condition it saved.
const LangHooks rexxHooks = {
  PartScope,
  256, // scope stack
  ClauseCond,
  ORexx_Lex,
  rexxBeginLine,
  rexxCloseScan,
  1, // exact compare
  0,
  0,
};

LangModule rx;
char label[33]; // the last label or directive name of the line
int labelLength;
int continued;  // a comma was the last token
int skipCount;  // tokens that leave the scopes alone (set by ELSE)

int levelOf(const ScopeEntry &e) { return e.value & 0xffff; }
// The cast keeps the shift from carrying a sign bit into the condition.
int savedOf(const ScopeEntry &e) { return (int)((unsigned)e.value >> 16); }
int topLevel(LangModule *m) { return m->depth > 0 ? levelOf(m->stack[m->depth - 1]) : 0; }

// Rewrites the kind and level of the top entry in place and keeps its saved condition and
// function. The stack must not be empty, as the index is not checked here; callers test the kind
// of the top entry first.
void setTop(LangModule *m, int kind, int level)
{
  ScopeEntry &e = m->stack[m->depth - 1];
  e.type = kind;
  e.value = (level < 0 ? 0 : level) | (savedOf(e) << 16);
}

// A negative level is raised to 0, because its sign bits would overwrite the condition in the
// upper half. Level 3 pushed in RestCond gives 3 | (2 << 16), or 0x20003, which levelOf reads as 3
// and savedOf as 2.
void pushEntry(LangModule *m, int kind, int level)
{
  LangPush(m, (level < 0 ? 0 : level) | (m->condition << 16), kind, m->current);
}

int ORexx_PopScopes(LangModule *m, int stop, int find)
{
  return LangUnwind(m, stop, find);
}

void setLabel(const char *p, int n)
{
  // Longer names are cut to 32 characters, which leaves the last of the 33 bytes for the
  // terminator.
  labelLength = n < (int)sizeof label - 1 ? n : (int)sizeof label - 1;
  memcpy(label, p, (size_t)labelLength);
  label[labelLength] = '\0';
}

// `text` is the token that opens a program part ("procedure", "::class" ...).
void ORexx_PushScope(LangModule *m, int kind, const char *text = "")
{
  int level = topLevel(m);
  switch (kind) {
  case DoScope:
  case SelectScope:
    // In "if a then do" the ClauseScope already stands one level deeper, so the DO takes over that
    // level instead of adding a second one.
    if (LangTopKind(m) != ClauseScope)
      level++;
    break;
  case ThenScope:
    // Both entries get the deeper level. The ThenScope on top lasts until the next real token,
    // while the ClauseScope below it stays until the clause is over.
    pushEntry(m, ClauseScope, level + 1);
    level++;
    break;
  case OtherwiseScope:
    level++;
    break;
  case PartScope: {
    FunctionRec *old = m->current;
    // A part opened earlier on this same line keeps its range, since ending it on the line before
    // would put its end ahead of its start.
    if (old && old->start != m->lineNo)
      SetFunctionRange(old, 0, m->lineNo - 1);
    m->current = nullptr;
    // A label counts only on its own line, because rexxBeginLine clears it. So "foo: procedure"
    // gets a record named foo, while "procedure" on a line without a label becomes a NamelessPart
    // and leaves no function in force.
    if (labelLength > 0) {
      FunctionRec *rec = LangOpenFunction(m, m->lineNo);
      SetFunctionRange(rec, m->lineNo, 0);
      SetFunctionName(rec, label);
      int type = FunctionTypeProcedure;
      if (text[0] == ':') {
        // Setting bit 0x20 folds the letter to lower case, so "::Class" and "::class" both give a
        // class. A directive that begins with neither c nor m counts as a subroutine, and text
        // without a leading colon stays a procedure.
        int c = text[2] | 0x20;
        type = c == 'c' ? FunctionTypeClass : c == 'm' ? FunctionTypeMethod : FunctionTypeSubroutine;
      }
      rec->type = type;
      m->current = rec;
      // the directive's own line belongs to it
      LangAppendToPrevious(m, m->condition << 16, PartScope, rec);
    }
    // A new part abandons every scope still open, closed or not, and becomes the bottom entry. Its
    // own line is shown at level 0 and the lines below it at level 1.
    m->depth = 0;
    level = 1;
    m->lineIndent = 0;
    if (!m->current)
      kind = NamelessPart;
    break;
  }
  default:
    break;
  }
  pushEntry(m, kind, level);
}

void ORexx_CloseScope(LangModule *m, int kind)
{
  if (kind == CommentScope) {
    if (LangTopKind(m) == CommentScope) {
      m->condition = savedOf(m->stack[m->depth - 1]);
      m->depth--;
    }
    return;
  }
  // END closes the nearest DO or SELECT together with whatever is still open above it, but does
  // not reach past the program part.
  ORexx_PopScopes(m, DoScope | SelectScope, PartMask);
  // When the closed block was the clause of a THEN, an ELSE may still follow. With the IF at level
  // 1, the ClauseScope and the DO are at 2; END leaves a WaitingScope at 1, and the line of the
  // END moves to level 1 as well.
  if (LangTopKind(m) == ClauseScope)
    setTop(m, WaitingScope, topLevel(m) - 1);
  m->lineIndent = topLevel(m);
}

// Settles scopes that depend on the next real token. A WaitingScope on top means that no ELSE
// came, so the whole chain of nested THEN and ELSE entries is dropped and the line takes the level
// below them. A ThenScope or ElseScope has done its work once a token follows. Callers that push a
// scope these rules would remove must emit their token first.
void ORexx_AfterToken(LangModule *m)
{
  if (skipCount > 0) {
    skipCount--;
    return;
  }
  int kind = LangTopKind(m);
  if (kind == WaitingScope) {
    while (LangTopKind(m) & (ElseScope | WaitingScope | ClauseScope))
      m->depth--;
    m->lineIndent = topLevel(m);
  } else if (kind == ThenScope || kind == ElseScope) {
    m->depth--;
  }
}

int emitToken(LangModule *m, int length, int cls)
{
  LangEmit(m, length, cls);
  // Blanks and comments neither end a comma continuation nor answer a waiting THEN, so both
  // survive a comment at the end of the line.
  if (cls != TokenWhiteSpace && cls != TokenComment) {
    continued = 0;
    ORexx_AfterToken(m);
  }
  return length;
}

bool isNameStart(int c)
{
  return ScanIsAlpha(c) || c == '!' || c == '$';
}

bool isNameChar(int c)
{
  return isNameStart(c) || ScanIsDigit(c);
}

bool isBlank(int c)
{
  return c == ' ' || c == '\t';
}

int matchPattern(const char *p, const char *end, const char *pattern)
{
  return LangMatchPhrase(p, end, pattern, isNameChar);
}

enum Action {
  ToRest,      // go to 2
  Select,
  When,
  Otherwise,
  Do,
  End,
  Forward,
  If,
  Else,
  Parse,
  Raise,
  Procedure
};

struct Instruction {
  const char *pattern;
  Action action;
};

#define SIGNAL_CONDITIONS "any|error|failure|halt|novalue|notready|syntax|lostdigits|user|nomethod|nostring"
#define CALL_CONDITIONS "any|error|failure|halt|notready|user"

// Words in a pattern are separated by blanks and alternatives by "|". clauseToken takes the
// longest match, so "do forever" wins over "do" whatever their order; on equal length the earlier
// entry wins.
constexpr Instruction instructions[] = {
  {"select", Select},
  {"when", When},
  {"otherwise", Otherwise},
  {"do", Do},
  {"do forever", Do},
  {"end", End},
  {"forward", Forward},
  {"if", If},
  {"else", Else},
  {"parse", Parse},
  {"raise", Raise},
  {"raise syntax|error|failure|propagate|user", Raise},
  {"procedure", Procedure},
  {"procedure expose", Procedure},
  {"arg", ToRest},
  {"signal", ToRest},
  {"signal value", ToRest},
  {"signal on|off " SIGNAL_CONDITIONS, ToRest},
  {"call", ToRest},
  {"call on|off " CALL_CONDITIONS, ToRest},
  {"trace", ToRest},
  {"trace value", ToRest},
  {"use arg", ToRest},
  {"say", ToRest},
  {"return", ToRest},
  {"reply", ToRest},
  {"queue", ToRest},
  {"push", ToRest},
  {"pull", ToRest},
  {"leave", ToRest},
  {"iterate", ToRest},
  {"interpret", ToRest},
  {"nop", ToRest},
  {"drop", ToRest},
  {"exit", ToRest},
  {"expose", ToRest},
  {"guard", ToRest},
  {"guard on|off when", ToRest},
  {"numeric", ToRest},
  {"numeric digits", ToRest},
  {"numeric fuzz", ToRest},
  {"numeric form value|scientific|engineering", ToRest},
  {"address", ToRest},
};

// Sub-keywords of the conditions after an instruction; `last` ends the
// instruction's keywords (the clause goes on in start condition 2).
struct SubKeywords {
  int condition;
  const char *words;
  const char *last;
};

// A word in `words` leaves the condition as it is, so more keywords may follow; a word in `last`
// switches to RestCond. In "parse arg value" the word "arg" ends the keywords, and "value" is then
// plain text.
const SubKeywords subKeywords[] = {
  {DoCond, "over|to|by|for|while|until", ""},
  {ForwardCond, "continue|arguments|array|message|class|to", ""},
  {ParseCond, "value|upper|lower|caseless", "arg|linein|pull|source|with|version"},
  {RaiseCond, "additional|return|array|description|exit", ""},
  {ClassCond, "external|metaclass|public|subclass|mixinclass", "inherit"},
  {MethodCond, "class|attribute|guarded|unguarded|private|protected", ""},
};

int instructionToken(LangModule *m, const Instruction &ins, int len)
{
  switch (ins.action) {
  case Select:
    m->condition = RestCond;
    // The token goes out before the push, so that it settles a pending THEN or ELSE first and the
    // new level is counted from the right entry. DO follows the same order.
    emitToken(m, len, TokenReservedWord);
    ORexx_PushScope(m, SelectScope);
    return len;
  case When:
  case Otherwise:
    // WHEN and OTHERWISE drop the previous branch down to the nearest block. Unless that block is
    // a SELECT, the word is emitted as plain text and the condition stays at the start of a
    // clause.
    ORexx_PopScopes(m, 0, DoScope | SelectScope | PartMask);
    if (LangTopKind(m) != SelectScope)
      return emitToken(m, len, TokenText);
    if (ins.action == When)
      m->condition = IfCond;
    else
      ORexx_PushScope(m, OtherwiseScope);
    return emitToken(m, len, TokenReservedWord);
  case Do:
    m->condition = DoCond;
    emitToken(m, len, TokenReservedWord);
    ORexx_PushScope(m, DoScope);
    return len;
  case End:
    // Emitting first matters here: CloseScope may leave a WaitingScope on top, which the END token
    // itself would otherwise remove at once.
    emitToken(m, len, TokenReservedWord);
    ORexx_CloseScope(m, DoScope);
    return len;
  case Forward:
    m->condition = ForwardCond;
    break;
  case If:
    m->condition = IfCond;
    break;
  case Else:
    // ELSE takes over the WaitingScope one level deeper. skipCount lets the ELSE token pass
    // through AfterToken without removing the entry just made, and ClauseCond allows an
    // instruction straight after it.
    if (LangTopKind(m) == WaitingScope)
      setTop(m, ElseScope, topLevel(m) + 1);
    skipCount = 1;
    m->condition = ClauseCond;
    break;
  case Parse:
    m->condition = ParseCond;
    break;
  case Raise:
    m->condition = RaiseCond;
    break;
  case Procedure:
    ORexx_PushScope(m, PartScope, "procedure");
    m->condition = RestCond;
    break;
  case ToRest:
    m->condition = RestCond;
    break;
  }
  return emitToken(m, len, TokenReservedWord);
}

// A directive: "::" and its word, then what the directive takes.
int directiveToken(LangModule *m, const char *p, const char *end)
{
  int w = ScanSpan(p + 2, end, isNameChar);
  const char *word = p + 2;
  const char *after = word + w;
  int b = ScanSpan(after, end, isBlank);
  const char *name = after + b;
  // A name needs at least one blank before it and may not begin with a digit; otherwise n is 0 and
  // the directive counts as having no plain name.
  int n = b > 0 ? ScanSpan(name, end, isNameChar) : 0;
  if (n > 0 && !isNameStart((unsigned char)name[0]))
    n = 0;
  auto is = [&](const char *d) { return (int)strlen(d) == w && !strncasecmp(word, d, (size_t)w); };
  // ORexx_PushScope needs just the colons and the first letter of the word to choose the record
  // type.
  char head[4] = {':', ':', (char)(w > 0 ? word[0] : 0), 0};
  if (is("class") && n > 0) {
    emitToken(m, 2, TokenSpecialChars);
    emitToken(m, w, TokenReservedWord);
    emitToken(m, b, TokenWhiteSpace);
    setLabel(name, n);
    m->condition = ClassCond;
    emitToken(m, n, TokenText);
    ORexx_PushScope(m, PartScope, head);
    return 2 + w + b + n;
  }
  if (is("method")) {
    emitToken(m, 2, TokenSpecialChars);
    emitToken(m, w, TokenReservedWord);
    int len = 2 + w;
    m->condition = MethodCond;
    if (n > 0) {
      emitToken(m, b, TokenWhiteSpace);
      setLabel(name, n);
      emitToken(m, n, TokenText);
      len += b + n;
    } else if (b > 0 && name < end && name[0] == '\'') {
      const void *close = memchr(name + 1, '\'', (size_t)(end - name - 1));
      if (close) {
        // q counts both quotes and the label leaves them out: 'at put' is a token of 8 characters
        // with a label of 6.
        int q = (int)((const char *)close - name) + 1;
        emitToken(m, b, TokenWhiteSpace);
        setLabel(name + 1, q - 2);
        emitToken(m, q, TokenStringConstant);
        len += b + q;
      }
    }
    ORexx_PushScope(m, PartScope, head);
    return len;
  }
  if (is("routine") && n > 0) {
    emitToken(m, 2, TokenSpecialChars);
    emitToken(m, w, TokenReservedWord);
    emitToken(m, b, TokenWhiteSpace);
    setLabel(name, n);
    emitToken(m, n, TokenText);
    int len = 2 + w + b + n;
    int b2 = ScanSpan(name + n, end, isBlank);
    // The blanks and "public" go out as one reserved word. For "::routine foo public" the length
    // is 2 + 7 + 1 + 3 = 13 up to the name, then 1 + 6 more, which makes 20.
    if (b2 > 0 && matchPattern(name + n + b2, end, "public")) {
      emitToken(m, b2 + 6, TokenReservedWord);
      len += b2 + 6;
    }
    m->condition = RestCond;
    ORexx_PushScope(m, PartScope, head);
    return len;
  }
  if (is("requires")) {
    emitToken(m, 2, TokenSpecialChars);
    m->condition = RestCond;
    emitToken(m, w, TokenReservedWord);
    return 2 + w;
  }
  // For other directives, and for a class or routine without a name, just the colons are consumed.
  // The condition is unchanged, so the word after them is read as the start of a clause.
  return emitToken(m, 2, TokenSpecialChars);
}

int stringToken(LangModule *m, const char *p, const char *end)
{
  const void *close = memchr(p + 1, p[0], (size_t)(end - p - 1));
  // A string without a closing quote runs to the end of the line and does not carry over to the
  // next.
  int len = (int)(end - p);
  if (close) {
    len = (int)((const char *)close - p) + 1;
    // A letter directly behind the closing quote belongs to the literal, so 'FF'x is one token of
    // 5 characters.
    if (p + len < end && ScanIsAlpha((unsigned char)p[len]) && p[len] != '_')
      len++;
  }
  return emitToken(m, len, TokenStringConstant);
}

// The instructions a word that begins with each letter may match, by
// their place in the table and in its order, each list ended by
// InstructionCount: those whose first word (or one of its alternatives)
// begins with that letter in any case; an instruction whose first word
// does not begin with a letter is in every list, and alone in the last (for
// a word of any other byte).  Made by the compiler.
enum { InstructionCount = sizeof instructions / sizeof *instructions };
struct InstructionsByLetter {
  // The extra column leaves room for the end mark even in a list that holds every instruction.
  unsigned short of[27][InstructionCount + 1];
  constexpr InstructionsByLetter() : of()
  {
    int n[27] = {};
    for (int i = 0; i < InstructionCount; i++) {
      bool in[27] = {};
      // Looks at the first word of the pattern alone: a letter counts at the start of the pattern
      // or right after a "|", and the first blank ends the search.
      for (const char *a = instructions[i].pattern; *a && *a != ' '; a++)
        if (a == instructions[i].pattern || a[-1] == '|') {
          int l = ScanIsAlpha((unsigned char)*a) && *a != '_' ? (*a | 0x20) - 'a' : 26;
          if (l == 26)
            for (bool &x : in)
              x = true;
          in[l] = true;
        }
      for (int l = 0; l < 27; l++)
        if (in[l])
          of[l][n[l]++] = (unsigned short)i;
    }
    for (int l = 0; l < 27; l++)
      of[l][n[l]] = InstructionCount;
  }
};
constexpr InstructionsByLetter instructionsByLetter;

// The places of the instructions a word that begins with `c` may match,
// ended by InstructionCount.
const unsigned short *instructionsStartingWith(char c)
{
  int l = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ? (c | 0x20) - 'a' : 26;
  return instructionsByLetter.of[l];
}

int clauseToken(LangModule *m, const char *p, const char *end)
{
  const int w = ScanSpan(p, end, isNameChar);
  const int avail = (int)(end - p);
  int best = 0;
  const Instruction *ins = nullptr;
  for (const unsigned short *at = instructionsStartingWith(p < end ? p[0] : 0); *at != InstructionCount; at++) {
    const Instruction &i = instructions[*at];
    int n = matchPattern(p, end, i.pattern);
    if (n > best) {
      best = n;
      ins = &i;
    }
  }
  // A label may be spelled like an instruction: for "do:" the label length 3 beats the match of 2.
  // The condition stays ClauseCond, so an instruction such as "procedure" can follow on the same
  // line and use the label.
  if (w < avail && p[w] == ':' && w + 1 > best) {
    setLabel(p, w);
    emitToken(m, w, TokenText);
    emitToken(m, 1, TokenSpecialChars);
    return w + 1;
  }
  // An instruction word directly followed by "(" is taken as a function call, unless a longer
  // phrase matched. In "say(x)" the 4 characters up to the parenthesis beat the match of 3.
  if (ins && !(w < avail && p[w] == '(' && w + 1 > best))
    return instructionToken(m, *ins, best);
  m->condition = RestCond;
  return emitToken(m, w, TokenText);
}

int subKeywordToken(LangModule *m, const char *p, const char *end)
{
  int w = ScanSpan(p, end, isNameChar);
  if (m->condition == IfCond && matchPattern(p, end, "then")) {
    m->condition = ClauseCond;
    // THEN is emitted before its scopes are pushed; the other way round it would remove its own
    // ThenScope.
    emitToken(m, w, TokenReservedWord);
    ORexx_PushScope(m, ThenScope);
    return w;
  }
  for (const SubKeywords &s : subKeywords) {
    if (s.condition != m->condition)
      continue;
    if (*s.words && matchPattern(p, end, s.words) == w)
      return emitToken(m, w, TokenReservedWord);
    if (*s.last && matchPattern(p, end, s.last) == w) {
      m->condition = RestCond;
      return emitToken(m, w, TokenReservedWord);
    }
  }
  return emitToken(m, w, TokenText);
}

int commentToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  if (avail >= 2 && p[0] == '*' && p[1] == '/') {
    LangEmit(m, 2, TokenComment);
    ORexx_CloseScope(m, CommentScope);
    return 2;
  }
  if (avail >= 2 && p[0] == '/' && p[1] == '*') {
    ORexx_PushScope(m, CommentScope);
    return emitToken(m, 2, TokenComment);
  }
  // Takes the run up to the next character that could begin or end a comment. A lone "*" or "/" is
  // consumed by itself, so the scan moves on.
  int n = ScanSpan(p, end, [](int c) { return c != '*' && c != '/'; });
  return emitToken(m, n > 0 ? n : 1, TokenComment);
}

bool isSpecial(int c)
{
  // The test for 0 is needed because strchr also finds the terminator of its string.
  return c && strchr("*/?%+-<=>[]^|~\\(){}", c) != nullptr;
}

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '/' && avail >= 2 && p[1] == '*') {
    // The push must come before the change of condition, as the entry saves the one to return to.
    ORexx_PushScope(m, CommentScope);
    m->condition = CommentCond;
    return emitToken(m, 2, TokenComment);
  }
  if (c == '"' || c == '\'')
    return stringToken(m, p, end);
  if (m->condition == ClauseCond && c == ':' && avail >= 2 && p[1] == ':')
    return directiveToken(m, p, end);
  if (isNameStart(c)) {
    if (m->condition == ClauseCond)
      return clauseToken(m, p, end);
    return subKeywordToken(m, p, end);
  }
  if (c == ',') {
    emitToken(m, 1, TokenSpecialChars);
    // Set after emitToken, which clears it for each real token. If nothing but blanks and comments
    // follow, the next line stays in the same condition.
    continued = 1;
    return 1;
  }
  if (c == ';') {
    m->condition = ClauseCond;
    return emitToken(m, 1, TokenSpecialChars);
  }
  if (isSpecial(c))
    return emitToken(m, 1, TokenSpecialChars);
  if (isBlank(c))
    return emitToken(m, ScanSpan(p, end, isBlank), TokenWhiteSpace);
  return emitToken(m, 1, TokenText);
}

int ORexx_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      if (m->condition == CommentCond)
        return commentToken(m, p, end);
      if (m->condition < ClauseCond || m->condition > MethodCond || m->condition == 3 ||
          m->condition == 5)
        m->condition = ClauseCond;
      return codeToken(m, p, end);
    },
    [m] {
      int endClass = TokenText;
      if (m->condition == CommentCond) {
        endClass = TokenComment;
      } else {
        if (!continued)
          m->condition = ClauseCond;
        // The clause of a THEN ends with its line. It goes back to the level of the IF and waits
        // there for an ELSE on a later line.
        if (LangTopKind(m) == ClauseScope)
          setTop(m, WaitingScope, topLevel(m) - 1);
      }
      LangEndLine(m, endClass, m->lineIndent);
      return 1;
    });
}

void rexxBeginLine(LangModule *m)
{
  // A line starts at the level left by the lines above; END, a program part or the end of a
  // waiting THEN may still change it.
  m->lineIndent = topLevel(m);
  skipCount = 0;
  continued = 0;
  labelLength = 0;
  label[0] = '\0';
}

void rexxCloseScan(LangModule *m)
{
  // at the end of the text the function in force ends at the last line
  if (!m->stoppedEarly && m->current)
    SetFunctionRange(m->current, 0, m->lineNo - 1);
  m->depth = 0;
}

LANG_SLOT_PROCEDURES(ORexx, rx, rexxHooks)


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription ORexx_parser_description;
const ParserDescription ORexx_parser_description = {
  "rexx",
  "Rexx",
  ORexx_InitParser,
  ORexx_DestroyParser,
  LangFeaturesFor("rexx"),
  ORexx_LineInfo,
  ORexx_FreeState,
  ORexx_CompareState,
  ORexx_NoOp,
  nullptr,
  ORexx_Outlining,
  ORexx_SwitchParser,
};
}
