// Prolog: comments, strings, quoted atoms, builtins, operators; a goal
// record for every clause with a body, from its neck to its full stop;
// nesting levels for smart indentation.
#include "services.h"
#include "closed_ends.h"
#include "scope_unwind.h"

#include <stdlib.h>
#include <string.h>

namespace {

// Paints Prolog clauses token by token and follows each from its head to its full stop. Prolog_Lex
// chooses commentToken or codeToken by the condition; codeToken stores the first name of a clause
// in headName, and a neck turns that name into a goal record in Prolog_PushScope, which the full
// stop closes. Brackets and arrows push levels that decide the indent of later lines. As a head
// and its neck may stand on different lines, the end of a line stores the name's hash in
// moduleWord, and prologBeginLine turns it back into headName.
enum { CodeCond = 1, CommentCond = 2 };

// Scope kinds.  The clause body names its goal and holds the state's
// reference on it; every other entry names the goal in force without one.
enum {
  ParenScope = 1,
  BracketScope = 2,
  BraceScope = 4,
  BodyScope = 8,
  CommentScope = 16,
  ArrowScope = 32,
  DirectiveScope = 64, // the body of a directive or of a clause without a head name
  // Serves as the stop for closing brackets, so a stray one cannot unwind the clause body itself.
  BodyMask = BodyScope | DirectiveScope
};

int Prolog_Lex(LangModule *m);
void prologBeginLine(LangModule *m);
void prologCloseScan(LangModule *m);

const LangHooks prologHooks = {
  BodyScope,
  512, // scope stack
  CodeCond,
  Prolog_Lex,
  prologBeginLine,
  prologCloseScan,
  1, // exact compare (with the head name, kept in moduleWord)
  0,
  0,
};

LangModule pg;
ClosedEnds closedEnds;
char headName[68]; // the clause head collected so far (at most 64 characters)

const char *const builtins[] = {
  "abolish", "abort", "abs", "absolute_file_name", "access_file", "acos", "append", "apply",
  "apropos", "arg", "arithmetic_function", "asin", "assert", "asserta", "assertz",
  "at_end_of_stream", "at_halt", "at_initialization", "atan", "atom", "atom_char", "atom_chars",
  "atom_length", "atom_prefix", "atom_to_term", "atomic", "autoload", "bagof", "between",
  "block", "break", "call", "call_dll_function", "call_shared_object_function",
  "call_with_depth_limit", "catch", "ceil", "ceiling", "character_count", "chdir", "checklist",
  "clause", "clause_property", "close", "close_dde_conversation", "close_dll",
  "close_shared_object", "compare", "compiling", "compound", "concat", "concat_atom", "consult",
  "context_module", "convert_time", "copy_term", "cos", "cputime", "current_arithmetic_function",
  "current_atom", "current_flag", "current_foreign_library", "current_format_predicate",
  "current_functor", "current_input", "current_key", "current_module", "current_op",
  "current_output", "current_predicate", "current_signal", "current_stream",
  "dde_current_connection", "dde_current_service", "dde_execute", "dde_poke",
  "dde_register_service", "dde_request", "dde_unregister_service", "debug", "debugging",
  "default_module", "delete", "delete_file", "discontiguous", "dup_stream", "dwim_match",
  "dwim_predicate", "dynamic", "e", "edit", "ensure_loaded", "erase", "exception",
  "exists_directory", "exists_file", "exit", "exp", "expand_answer", "expand_file_name",
  "expand_file_search_path", "expand_goal", "expand_query", "expand_term", "explain", "export",
  "export_list", "fail", "feature", "file_base_name", "file_directory_name",
  "file_name_extension", "file_search_path", "fileerrors", "findall", "flag", "flatten", "float",
  "float_fractional_part", "float_integer_part", "floor", "flush", "flush_output", "forall",
  "foreign_file", "format", "format_predicate", "free_variables", "functor", "garbage_collect",
  "gensym", "get", "get0", "get_single_char", "get_time", "getenv", "goal_expansion", "ground",
  "halt", "hash_term", "help", "ignore", "import", "index", "initialization", "int_to_atom",
  "integer", "intersection", "is", "is_absolute_file_name", "is_list", "is_set", "keysort",
  "last", "leash", "length", "library_directory", "limit_stack", "line_count", "line_position",
  "list_to_set", "listing", "load_files", "load_foreign", "load_foreign_library", "log", "log10",
  "make", "make_fat_filemap", "make_library_index", "maplist", "max", "member", "memberchk",
  "merge", "merge_set", "message_hook", "meta_predicate", "min", "mod", "module",
  "module_transparent", "msort", "multifile", "name", "nl", "nodebug", "nonvar", "noprotocol",
  "nospy", "nospyall", "not", "notrace", "nth0", "nth1", "nth_clause", "number", "number_chars",
  "numbervars", "on_signal", "once", "op", "open", "open_dde_conversation", "open_null_stream",
  "open_resource", "open_shared_object", "peek_byte", "phrase", "pi", "please", "plus",
  "portray", "portray_clause", "predicate_property", "predsort", "preprocessor", "print",
  "print_message", "profile", "profile_count", "profiler", "prolog", "prolog_current_frame",
  "prolog_frame_attribute", "prolog_list_goal", "prolog_load_context", "prolog_skip_level",
  "prolog_to_os_filename", "prolog_trace_interception", "prompt", "prompt1", "proper_list",
  "protocol", "protocola", "protocolling", "put", "qcompile", "qload", "qsave_program", "random",
  "read", "read_clause", "read_history", "read_link", "read_term", "read_variables", "recorda",
  "recorded", "recordz", "redefine_system_predicate", "rem", "rename_file", "repeat", "require",
  "reset_profiler", "resource", "restore", "retract", "retractall", "reverse", "rl_add_history",
  "rl_read_init_file", "round", "same_file", "save", "save_program", "see", "seeing", "seek",
  "seen", "select", "set_feature", "set_input", "set_output", "set_tty", "setarg", "setenv",
  "setof", "sformat", "shell", "show_profile", "sign", "sin", "size_file", "skip", "sleep",
  "sort", "source_file", "source_location", "spy", "sqrt", "stack_parameter", "statistics",
  "stream_position", "string", "string_concat", "string_length", "string_to_atom",
  "string_to_list", "style_check", "sublist", "subset", "substring", "subtract", "succ",
  "swritef", "tab", "tan", "tell", "telling", "term_expansion", "term_to_atom", "throw", "time",
  "time_file", "tmp_file", "told", "trace", "tracing", "trim_stacks", "true", "truncate",
  "tty_get_capability", "tty_goto", "tty_put", "ttyflush", "union", "unknown",
  "unload_foreign_library", "unsetenv", "use_module", "var", "visible", "volatile",
  "wait_for_input", "wildcard_match", "win_exec", "write", "write_canonical", "write_ln",
  "write_term", "writef", "writeq", "xor"};

// Head names still pending at the end of a line travel in the line's state
// as a hash of the name (never 0); the names are kept by hash in one table
// for the life of the plug-in.  When the table is full, or two names share
// a hash, a pending name is dropped (that clause then gets no record).
enum { HeadTableSize = 8192 };
// A hash of 0 marks a free slot. The name field holds the 64 characters that headNameRule allows,
// plus the terminator.
struct HeadSlot {
  unsigned hash;
  char name[65];
};
HeadSlot *headTable;
int headCount;

// Gives the same number for the same name each time, adding the name on first use. An empty name
// gives 0, which headOf turns back into an empty string.
int internHead(const char *name)
{
  if (!name[0])
    return 0;
  if (!headTable) {
    headTable = (HeadSlot *)calloc(HeadTableSize, sizeof(HeadSlot));
    if (!headTable)
      abort();
  }
  unsigned h = 2166136261u;
  for (const char *p = name; *p; p++)
    h = (h ^ (unsigned char)*p) * 16777619u;
  // Clearing the top bit lets the hash pass through int and back unchanged; setting the lowest bit
  // keeps it from being 0, the mark of a free slot.
  h = (h & 0x7fffffffu) | 1u;
  for (unsigned i = 0; i < HeadTableSize; i++) {
    // Linear probing: the mask wraps the index, so slot 8191 is followed by slot 0. This works
    // only while HeadTableSize is a power of two, and headOf must probe in the same order.
    HeadSlot *slot = &headTable[(h + i) & (HeadTableSize - 1)];
    if (slot->hash == 0) {
      // Filling stops at 4096 names, half the table, so a probe for an unknown hash always reaches
      // a free slot.
      if (headCount >= HeadTableSize / 2)
        return 0;
      slot->hash = h;
      strcpy(slot->name, name);
      headCount++;
      return (int)h;
    }
    // The line state holds nothing but the hash, so two names cannot share one: the first keeps it
    // and the second gets 0.
    if (slot->hash == h)
      return strcmp(slot->name, name) ? 0 : (int)h;
  }
  return 0;
}

// Entries are never removed, so the first free slot on the probe path proves that the hash was not
// stored.
const char *headOf(int id)
{
  unsigned h = (unsigned)id;
  if (!h || !headTable)
    return "";
  for (unsigned i = 0; i < HeadTableSize; i++) {
    const HeadSlot *slot = &headTable[(h + i) & (HeadTableSize - 1)];
    if (slot->hash == 0)
      return "";
    if (slot->hash == h)
      return slot->name;
  }
  return "";
}

int Prolog_PopScope(LangModule *m, int pop, int stop)
{
  return LangUnwind(m, pop, stop);
}

void Prolog_PushScope(LangModule *m, int kind)
{
  int level = LangTopValue(m);
  switch (kind) {
  case BodyScope:
    // A neck starts its body at level 1, whatever was still open before it.
    m->depth = 0;
    level = 1;
    m->current = nullptr;
    // For "foo(X) :- bar." the name foo is waiting here and a record is opened. For ":- dynamic
    // foo/1." nothing precedes the neck, so the body only gets a level.
    if (headName[0]) {
      FunctionRec *goal = LangOpenFunction(m, m->lineNo);
      ClosedEndsReopen(m, goal);
      goal->type = FunctionTypeFunction;
      SetFunctionRange(goal, m->lineNo, 0);
      SetFunctionName(goal, headName);
      m->current = goal;
      // the neck's line belongs to the goal
      LangAppendToPrevious(m, level, BodyScope, goal);
    } else {
      kind = DirectiveScope;
    }
    break;
  case CommentScope:
    m->condition = CommentCond;
    m->lineIndent = 0;
    // With value 0 on the stack, lines that begin inside the comment start at level 0 as well.
    level = 0;
    break;
  default: // brackets and ->
    // In a body at level 1, "(" pushes 2 and a "->" inside it pushes 3. The line that holds them
    // keeps its own level; later lines use the new one.
    level++;
    break;
  }
  LangPush(m, level, kind, m->current);
}

void Prolog_CloseScope(LangModule *m, int kind)
{
  switch (kind) {
  case BodyScope: // the full stop
    // A fact such as "foo(a)." arrives here with no goal open. Its name must still be cleared, or
    // the next clause could not set its own.
    if (m->current)
      ClosedEndsClose(m, m->current);
    m->current = nullptr;
    m->depth = 0;
    headName[0] = '\0';
    return;
  case CommentScope:
    Prolog_PopScope(m, CommentScope, 0);
    // Another comment entry may still be on top; scanning then stays in comment mode.
    if (LangTopKind(m) != CommentScope)
      m->condition = CodeCond;
    return;
  case ParenScope:
    // Only a clause body stops this unwinding, so brackets, braces and arrows left open inside the
    // parentheses do not block it.
    Prolog_PopScope(m, ParenScope, BodyMask);
    break;
  default:
    // An open parenthesis is a stop as well, so a stray ']' or '}' inside it leaves the
    // parenthesis in place.
    Prolog_PopScope(m, kind, ParenScope | BodyMask);
    break;
  }
  // Closers are handled before they are painted, so a ')' that starts its line is emitted at the
  // outer level.
  if (m->lineStart)
    m->lineIndent = LangTopValue(m);
}

// Paints a token; code tokens carry the line's level and end the line's
// start, comments, strings and blanks do neither.
int paint(LangModule *m, int length, int cls, bool code = true)
{
  m->emit(m->client, length, cls, code ? m->lineIndent : 0);
  m->bol = 0;
  if (code && cls != TokenWhiteSpace)
    m->lineStart = 0;
  return length;
}

void headNameRule(LangModule *m, const char *p, int n)
{
  // The first name at depth 0 wins. In "foo(X, Y)" the arguments lie inside the parenthesis scope
  // and are ignored, and after the neck the body entry keeps the depth above 0.
  if (m->depth == 0 && !headName[0]) {
    int len = n < 64 ? n : 64;
    memcpy(headName, p, (size_t)len);
    headName[len] = '\0';
  }
}

// High bytes count as letters, so a name with multi-byte characters stays one token. Callers must
// pass the byte as unsigned.
bool isNameStart(int c)
{
  return ScanIsAlpha(c) || c >= 127;
}

bool isNameChar(int c)
{
  return isNameStart(c) || ScanIsDigit(c);
}

// Blanks and "/*" at p: the length, else 0.
int commentOpener(const char *p, const char *end)
{
  // The blanks are part of the returned length: two blanks and the opener give 4.
  int b = ScanSpan(p, end, [](int c) { return c == ' ' || c == '\t'; });
  return end - (p + b) >= 2 && p[b] == '/' && p[b + 1] == '*' ? b + 2 : 0;
}

int commentToken(LangModule *m, const char *p, const char *end)
{
  if (int n = commentOpener(p, end)) {
    Prolog_PushScope(m, CommentScope);
    return paint(m, n, TokenComment, false);
  }
  if (end - p >= 2 && p[0] == '*' && p[1] == '/') {
    Prolog_CloseScope(m, CommentScope);
    return paint(m, 2, TokenComment, false);
  }
  if (p[0] == '*')
    return paint(m, 1, TokenComment, false);
  // The first character is not a star here, so the span is at least 1 and the scan moves on.
  return paint(m, ScanSpan(p, end, [](int c) { return c != '*'; }), TokenComment, false);
}

// Operators of several characters that are painted and do nothing else.
const char *const operators[] = {"=..", "=:=", "=@=", "=\\=", "/\\", ".(", "=.", "\\+",
                                 "\\-", "\\=", "?-"};

int codeToken(LangModule *m, const char *p, const char *end)
{
  const int avail = (int)(end - p);
  const int c = (unsigned char)p[0];
  if (c == '%') {
    LangRestIsComment(m, TokenComment, [](LangModule *lm, int n, int cls) { paint(lm, n, cls, false); });
    return paint(m, avail, TokenComment, false);
  }
  if (int n = commentOpener(p, end)) {
    Prolog_PushScope(m, CommentScope);
    return paint(m, n, TokenComment, false);
  }
  if (c == '"') {
    int i = 1;
    while (i < avail && p[i] != '"') {
      // A backslash takes the next character with it, so the inner quote of "a\"b" does not end
      // the string and all six characters form one token. An unclosed string runs to the end of
      // the line.
      if (p[i] == '\\' && i + 1 < avail)
        i++;
      i++;
    }
    if (i > avail)
      i = avail;
    return paint(m, i < avail ? i + 1 : avail, TokenStringConstant, false);
  }
  // A quoted atom does not go through headNameRule, so a clause headed only by one is treated like
  // a directive.
  if (c == '\'') {
    const void *close = memchr(p + 1, '\'', (size_t)(avail - 1));
    return paint(m, close ? (int)((const char *)close - p) + 1 : avail, TokenStringConstant, false);
  }
  if (isNameStart(c)) {
    int n = ScanSpan(p, end, isNameChar);
    headNameRule(m, p, n);
    bool builtin = ScanFindWord(builtins, (int)(sizeof builtins / sizeof *builtins), p, n) >= 0;
    return paint(m, n, builtin || is_user_keyword(&m->heap, p, n) ? TokenReservedWord : TokenText);
  }
  if (c == ' ' || c == '\t')
    return paint(m, 1, TokenWhiteSpace, false);
  // Necks are tested before the shorter operators. Otherwise "-->" would be painted as "-"
  // followed by "->", which would push an arrow scope.
  if ((avail >= 3 && !strncmp(p, "-->", 3)) || (avail >= 3 && !strncmp(p, ":<-", 3)) ||
      (avail >= 2 && !strncmp(p, ":-", 2))) {
    int n = p[0] == ':' && p[1] == '-' ? 2 : 3;
    Prolog_PushScope(m, BodyScope);
    return paint(m, n, TokenSpecialChars);
  }
  // These must come before the switch, where the dots of "=.." would end the clause and the
  // parenthesis of ".(" would push a scope.
  for (const char *op : operators) {
    int n = (int)strlen(op);
    if (avail >= n && !strncmp(p, op, (size_t)n))
      return paint(m, n, TokenSpecialChars);
  }
  // A character code is one token, so that the quote does not open an atom and the character after
  // it has no effect: 0'( pushes nothing. The lengths are 3 for 0'a, 4 for 0'\n and 5 for 0'x41.
  if (c == '0' && avail >= 3 && p[1] == '\'') {
    int n = 3;
    if (p[2] == '\\' && avail >= 4)
      n = 4;
    else if (p[2] == 'x' && avail >= 5 && ScanIsAlnum((unsigned char)p[3]) && ScanIsAlnum((unsigned char)p[4]))
      n = 5;
    return paint(m, n, TokenText);
  }
  if (ScanIsDigit(c)) {
    int d = ScanSpan(p, end, ScanIsDigit);
    // A dot belongs to the number only when a digit follows. "3.14" gives d = 1 and a token of 1 +
    // 1 + 2 = 4 characters, while in "X = 3." the dot is left over to be the full stop.
    if (d + 1 < avail && p[d] == '.' && ScanIsDigit((unsigned char)p[d + 1]))
      return paint(m, d + 1 + ScanSpan(p + d + 1, end, ScanIsDigit), TokenText);
    return paint(m, 1, TokenText);
  }
  if (c == '-' && avail >= 2 && p[1] == '>') {
    // No token closes an arrow directly; it goes when an enclosing bracket is closed or the clause
    // ends.
    Prolog_PushScope(m, ArrowScope);
    return paint(m, 2, TokenSpecialChars);
  }
  switch (c) {
  case '.':
    Prolog_CloseScope(m, BodyScope);
    return paint(m, 1, TokenSpecialChars);
  case '(':
    Prolog_PushScope(m, ParenScope);
    return paint(m, 1, TokenSpecialChars);
  case '[':
    Prolog_PushScope(m, BracketScope);
    return paint(m, 1, TokenSpecialChars);
  case '{':
    Prolog_PushScope(m, BraceScope);
    return paint(m, 1, TokenSpecialChars);
  case ')':
    Prolog_CloseScope(m, ParenScope);
    return paint(m, 1, TokenSpecialChars);
  case ']':
    Prolog_CloseScope(m, BracketScope);
    return paint(m, 1, TokenSpecialChars);
  case '}':
    Prolog_CloseScope(m, BraceScope);
    return paint(m, 1, TokenSpecialChars);
  case ';':
    // A ';' that begins its line is set one level out, in line with the alternative it separates.
    // The stack is untouched, so the next line returns to the deeper level.
    if (m->lineStart && m->lineIndent > 0)
      m->lineIndent--;
    return paint(m, 1, TokenSpecialChars);
  case ',':
  case '|':
    return paint(m, 1, TokenSpecialChars);
  default:
    break;
  }
  // The escaped character is consumed together with the backslash, so a bracket or dot there
  // changes no scope.
  if (c == '\\' && avail >= 2)
    return paint(m, 2, TokenText);
  if (c && strchr("*+-/:<=>?@#$&~\\^", c))
    return paint(m, 1, TokenSpecialChars);
  return paint(m, 1, TokenText);
}

int Prolog_Lex(LangModule *m)
{
  return LangScanLine(
    m,
    [m](const char *p, const char *end, bool) {
      if (m->condition == CommentCond)
        return commentToken(m, p, end);
      m->condition = CodeCond;
      return codeToken(m, p, end);
    },
    [m] {
      // Stored before the line is ended, because the name is part of the state compared between
      // scans. Open brackets and arrows are not unwound here; they last across lines.
      m->cur->moduleWord = internHead(headName);
      LangEndLine(m, m->condition == CommentCond ? TokenComment : TokenText, m->lineIndent);
      return 1;
    });
}

void prologBeginLine(LangModule *m)
{
  ClosedEndsBeginLine(&closedEnds, m);
  m->lineStart = 1;
  m->lineIndent = LangTopValue(m);
  // The name always comes from the line's own state, so a scan that resumes in mid-clause does not
  // pick up one left by other text. The copy, at most 65 bytes with its terminator, fits headName.
  const char *h = headOf(m->cur->moduleWord);
  size_t n = strlen(h);
  memcpy(headName, h, n + 1);
}

void prologCloseScan(LangModule *m)
{
  ClosedEndsEndPass(&closedEnds, m);
  m->depth = 0; // nothing else closes: a clause without its full stop stays open
  // Leaves no unfinished head behind in the shared buffer once the pass is over.
  headName[0] = '\0';
}

LANG_CLOSED_ENDS_SLOTS(Prolog, pg, prologHooks)

int Prolog_CompareState(void *s) { return ClosedEndsCompare(LANG_BIND(pg, prologHooks), s); }
char *Prolog_LineInfo(void *s, int *a, int *b, int *t)
{
  return LangLineInfo(LANG_BIND(pg, prologHooks), s, a, b, t);
}


} // namespace

extern "C" {
BREV_EXPORT extern const ParserDescription Prolog_parser_description;
const ParserDescription Prolog_parser_description = {
  "pl",
  "Prolog",
  Prolog_InitParser,
  Prolog_DestroyParser,
  LangFeaturesFor("pl"),
  Prolog_LineInfo,
  Prolog_FreeState,
  Prolog_CompareState,
  Prolog_NoOp,
  Prolog_FuncListNavigate,
  Prolog_Outlining,
  Prolog_SwitchParser,
};
}
