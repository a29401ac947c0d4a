// Service lists of the descriptions, the comment styles and the comment
// and prototype services.
#include "services.h"

#include "depend.h"
#include "template.h"

#include <stdlib.h>
#include <string.h>

// ---- Comment styles ----

const CommentStyle c_comments[1] = {{2, "Comment by /* ... */", "/*", "*/"}};
// Type 1 opens a comment that runs to the line's end, type 2 needs a closer. The blank in "// " is
// part of the opener, so UnCommentLine does not match "//x". The array sizes are repeated as
// counts in the ServiceCommentsRec records below and must change together with them.
const CommentStyle cxx_comments[2] = {{1, "Comment by // ...", "// ", nullptr},
                                      {2, "Comment by /* ... */", "/*", "*/"}};
const CommentStyle ada_comments[1] = {{1, "Comment by -- ...", "-- ", nullptr}};
const CommentStyle sh_comments[1] = {{1, "Comment by # ...", "# ", nullptr}};
const CommentStyle tex_comments[1] = {{1, "Comment by % ...", "% ", nullptr}};
const CommentStyle asp_comments[2] = {{1, "Comment by ' ...", "' ", nullptr},
                                      {1, "Comment by rem ...", "rem ", nullptr}};
const CommentStyle php_comments[4] = {{1, "Comment by # ...", "# ", nullptr},
                                      {1, "Comment by // ...", "// ", nullptr},
                                      {2, "Comment by /* ... */", "/*", "*/"},
                                      {2, "Comment by <!-- ... -->", "<!--", "-->"}};

const char *GetCommentName(const ServiceCommentsRec *service, int i)
{
  if (!service || i < 0 || i >= service->count)
    return nullptr;
  return service->styles[i].menuName;
}

// Returns the style's type and sets *closer to NULL unless the type is 2. For a bad index it
// returns 0 and leaves both outputs untouched.
int CommentLine(const ServiceCommentsRec *service, int i, const char **opener, const char **closer)
{
  if (!service || i < 0 || i >= service->count)
    return 0;
  const CommentStyle &s = service->styles[i];
  *opener = s.opening;
  if (s.type == 2)
    *closer = s.closing;
  else
    *closer = nullptr;
  return s.type;
}

static bool isBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// Measures a comment mark at one end of the text: where is 0 for the start, 1 for the end. The
// index goes unused; the service's styles are tried in table order and the first match sets *type.
// The result counts characters from that end, blanks included, and is 0 with *type untouched when
// nothing matches. The text itself is not changed.
int UnCommentLine(const ServiceCommentsRec *service, int, const char *text, int length, int where,
                  int *type)
{
  if (!service || !text || length <= 0)
    return 0;
  if (where == 0) {
    int at = 0;
    while (at < length && isBlankOrTab(text[at]))
      at++;
    // With the C++ styles, a tab followed by "// x" gives at = 1 and n = 3, so the result is 4 and
    // *type is 1.
    for (int i = 0; i < service->count; i++) {
      const char *o = service->styles[i].opening;
      int n = (int)strlen(o);
      if (n <= length - at && memcmp(text + at, o, (size_t)n) == 0) {
        *type = service->styles[i].type;
        return at + n;
      }
    }
    return 0;
  }
  if (where == 1) {
    int last = length; // one past the last non-blank character
    while (last > 0 && isBlankOrTab(text[last - 1]))
      last--;
    for (int i = 0; i < service->count; i++) {
      const char *c = service->styles[i].closing;
      // Line styles have no closer, and strlen must not be given NULL.
      if (!c)
        continue;
      int n = (int)strlen(c);
      if (n <= last && memcmp(text + last - n, c, (size_t)n) == 0) {
        *type = service->styles[i].type;
        return n + (length - last);
      }
    }
  }
  return 0;
}

// ---- Prototype search ----

namespace {

// Parenthesis depth carried from token to token of one prototype. It hangs off words[0] of the
// service record, so languages that share a record share it too.
struct SearchState {
  int started;
  int depth; // open parentheses
};

// Gets the state for a search step, making it on first use. If a build step ran since the last
// search, depth goes back to 0, so the next prototype starts fresh whatever the last one left
// open. Running out of memory aborts, so callers need no NULL check.
SearchState *searchState(ServicePrototypesRec *service)
{
  SearchState *s = (SearchState *)service->words[0];
  if (!s) {
    s = (SearchState *)calloc(1, sizeof(SearchState));
    if (!s)
      abort();
    service->words[0] = s;
  }
  if (s->started) {
    s->started = 0;
    s->depth = 0;
  }
  return s;
}

// Gets the same state for a build step but leaves depth alone, as the parentheses of one prototype
// may be spread over several calls. Setting started tells the next search step to reset.
SearchState *buildState(ServicePrototypesRec *service)
{
  SearchState *s = (SearchState *)service->words[0];
  if (!s) {
    s = (SearchState *)calloc(1, sizeof(SearchState));
    if (!s)
      abort();
    service->words[0] = s;
  }
  s->started = 1;
  return s;
}

// The code sits in the low 16 bits and the offset above them: result(3, 5) is 3 + 5 * 65536 =
// 327683.
int result(int code, int offset) { return code | (offset << 16); }

} // namespace

// The low three bits of cls hold the token class and TokenPrototype is a flag beside them. Plain
// text gives 1, reserved words and special characters give 1 when flagged, and the rest give 0.
// The searchState call is there for its effect, the reset of depth.
int C_SearchStart(ServicePrototypesRec *service, int cls, const char *, int)
{
  searchState(service);
  int slot = cls & 7;
  bool marked = (cls & TokenPrototype) != 0;
  if (slot == TokenReservedWord || slot == TokenSpecialChars)
    return marked;
  return slot == TokenText;
}

int C_BuildProto(ServicePrototypesRec *service, int cls, const char *text, int length)
{
  SearchState *s = buildState(service);
  int slot = cls & 7;
  bool marked = (cls & TokenPrototype) != 0;
  switch (slot) {
  case TokenText:
  case TokenPreprocessor:
    return result(1, 0);
  case TokenReservedWord:
    return result(marked ? 1 : 0, 0);
  case TokenSpecialChars:
    for (int i = 0; i < length; i++) {
      if (text[i] == '(')
        s->depth++;
      else if (text[i] == ')') {
        // Depth drops before the test, so the parenthesis that closes the outermost one ends the
        // prototype. With two open, the token "))" lowers depth to 1, then to 0, and gives code 0
        // with offset 1.
        if (--s->depth < 1)
          return result(0, i);
      } else if (text[i] == '{')
        return result(3, i);
    }
    // No end was found in this token, so the offset is its full length; depth is kept for the next
    // call.
    return result(marked ? 1 : 0, length);
  default: // comments, strings, white space
    return result(2, 0);
  }
}

// Gives 0 for whatever token comes, but still resets the depth that PERL_BuildProto counts.
int PERL_SearchStart(ServicePrototypesRec *service, int, const char *, int)
{
  searchState(service);
  return 0;
}

int PERL_BuildProto(ServicePrototypesRec *service, int cls, const char *text, int length)
{
  return C_BuildProto(service, cls, text, length);
}

int Ada_SearchStart(ServicePrototypesRec *service, int cls, const char *text, int length)
{
  searchState(service);
  int slot = cls & 7;
  bool marked = (cls & TokenPrototype) != 0;
  switch (slot) {
  case TokenText:
  // Ada operator functions are named by strings, as in function "+", so a string can start a
  // prototype.
  case TokenStringConstant:
    return 1;
  case TokenReservedWord:
    return marked;
  case TokenSpecialChars:
    // A semicolon overrules the flag. A negative length is taken as 0, since as size_t it would be
    // huge.
    return memchr(text, ';', (size_t)(length > 0 ? length : 0)) ? 0 : marked;
  default:
    return 0;
  }
}

int Ada_BuildProto(ServicePrototypesRec *service, int cls, const char *text, int length)
{
  SearchState *s = buildState(service);
  int slot = cls & 7;
  bool marked = (cls & TokenPrototype) != 0;
  switch (slot) {
  case TokenText:
  case TokenStringConstant:
  case TokenPreprocessor:
    return result(1, 0);
  case TokenReservedWord:
    return result(marked ? 1 : 3, 0);
  case TokenSpecialChars:
    // Ada separates parameters with semicolons, so one counts as the end only at depth 0. After
    // "(" a ";" is passed over, while the token ");" brings depth from 1 to 0 and gives code 0
    // with offset 1.
    for (int i = 0; i < length; i++) {
      if (text[i] == '(')
        s->depth++;
      else if (text[i] == ')') {
        // Unlike in C_BuildProto, an unmatched parenthesis is ignored and depth stays at 0 or
        // more.
        if (s->depth > 0)
          s->depth--;
      } else if (text[i] == ';' && s->depth == 0)
        return result(0, i);
    }
    return result(marked ? 1 : 3, length);
  default:
    return result(2, 0);
  }
}

// ---- Service lists ----

namespace {

// Fills the head of a service record: its kind and the next service in the list. Because next
// points at a record declared earlier, each list is written from its tail to its front.
#define NODE(kind, next) {kind, next}

// Every list ends in the packing of line states, which all modules share
// (template.cc).

// Include dependencies.
DependencyService cDependencies = {NODE(ServiceDependencies, &LangStatePacking.head), MakeDep_c, CollectDeps_c};
DependencyService fortranDependencies = {NODE(ServiceDependencies, &LangStatePacking.head), MakeDep_f,
                                         CollectDeps_f};

// Prototype search: one node (and search state) per procedure pair.
ServicePrototypesRec cPrototypes = {NODE(ServicePrototypes, &cDependencies.head), C_SearchStart,
                                    C_BuildProto, {}};
// The PHP comment record leads here as well, so both languages use this search state.
ServicePrototypesRec perlPrototypes = {NODE(ServicePrototypes, &LangStatePacking.head), PERL_SearchStart,
                                       PERL_BuildProto, {}};
ServicePrototypesRec adaPrototypes = {NODE(ServicePrototypes, &LangStatePacking.head), Ada_SearchStart,
                                      Ada_BuildProto, {}};

// Comments.
ServiceCommentsRec cComments = {NODE(ServiceComments, &cPrototypes.head), 3, 1, GetCommentName,
                                CommentLine, UnCommentLine, c_comments};
ServiceCommentsRec cxxComments = {NODE(ServiceComments, &cPrototypes.head), 3, 2, GetCommentName,
                                  CommentLine, UnCommentLine, cxx_comments};
ServiceCommentsRec adaComments = {NODE(ServiceComments, &adaPrototypes.head), 1, 1,
                                  GetCommentName, CommentLine, UnCommentLine, ada_comments};
ServiceCommentsRec perlComments = {NODE(ServiceComments, &perlPrototypes.head), 1, 1,
                                   GetCommentName, CommentLine, UnCommentLine, sh_comments};
ServiceCommentsRec shComments = {NODE(ServiceComments, &LangStatePacking.head), 1, 1, GetCommentName,
                                 CommentLine, UnCommentLine, sh_comments};
ServiceCommentsRec aspComments = {NODE(ServiceComments, &LangStatePacking.head), 1, 2, GetCommentName,
                                  CommentLine, UnCommentLine, asp_comments};
ServiceCommentsRec phpComments = {NODE(ServiceComments, &perlPrototypes.head), 1, 4,
                                  GetCommentName, CommentLine, UnCommentLine, php_comments};

// Completion.
ServiceCompletionRec cCompletion = {NODE(ServiceCompletion, &cComments.head), CompleteSymbol_c};
ServiceCompletionRec cppCompletion = {NODE(ServiceCompletion, &cxxComments.head), CompleteSymbol_c};
ServiceCompletionRec cDepCompletion = {NODE(ServiceCompletion, &cDependencies.head),
                                       CompleteSymbol_c};
// Shared tail of many lists; a service linked in behind it would show up in all of them.
ServiceCompletionRec defaultCompletion = {NODE(ServiceCompletion, &LangStatePacking.head), CompleteSymbol_default};
ServiceCompletionRec fortranCompletion = {NODE(ServiceCompletion, &fortranDependencies.head),
                                          CompleteSymbol_default};
ServiceCompletionRec adaCompletion = {NODE(ServiceCompletion, &adaComments.head),
                                      CompleteSymbol_ada};
ServiceCompletionRec perlCompletion = {NODE(ServiceCompletion, &perlComments.head),
                                       CompleteSymbol_perl};
ServiceCompletionRec pythonCompletion = {NODE(ServiceCompletion, &shComments.head),
                                         CompleteSymbol_python};
ServiceCompletionRec htmlCompletion = {NODE(ServiceCompletion, &phpComments.head),
                                       CompleteSymbol_html};
ServiceCompletionRec aspCompletion = {NODE(ServiceCompletion, &aspComments.head),
                                      CompleteSymbol_default};
ServiceCompletionRec shCompletion = {NODE(ServiceCompletion, &shComments.head),
                                     CompleteSymbol_default};

// Function-type names.
#define TYPES(var, next, ...)                                                            \
  const FunctionTypeName var##Names[] = {__VA_ARGS__};                                   \
  ServiceFunctionTypesRec var = {NODE(ServiceFunctionTypes, next),                       \
                                 (int)(sizeof var##Names / sizeof var##Names[0]), var##Names}

// The numbers are single bits, and the same bit can have another name elsewhere: 4 is Method here,
// Interface in idlTypes and Old Function in htmlTypes, so a number means something only together
// with its own list. TYPES takes the count from the array, so a new pair needs no other change.
TYPES(cppTypes, &cppCompletion.head, {1, "Function"}, {2, "Class"}, {128, "Operator"},
      {4, "Method"});
TYPES(objcTypes, &cDepCompletion.head, {2, "Class"}, {4, "Method"});
TYPES(javaTypes, &defaultCompletion.head, {2, "Class"}, {4, "Method"});
TYPES(adaTypes, &adaCompletion.head, {1, "Function"}, {16, "Procedure"}, {2048, "Package"},
      {1024, "Task"}, {8192, "Protected"}, {4096, "Entry"});
TYPES(fortranTypes, &fortranCompletion.head, {1, "Function"}, {8, "Subroutine"},
      {16384, "Program"}, {512, "Block Data"}, {4096, "Entry"});
TYPES(fortran95Types, &fortranCompletion.head, {1, "Function"}, {8, "Subroutine"},
      {16384, "Program"}, {512, "Module"});
TYPES(modulaTypes, &LangStatePacking.head, {16, "Procedure"}, {256, "Module"});
TYPES(pascalTypes, &defaultCompletion.head, {1, "Function"}, {16, "Procedure"},
      {32, "Constructor"}, {64, "Destructor"}, {128, "Operator"});
TYPES(perlTypes, &perlCompletion.head, {8, "Subroutine"});
// Sits between the types and the completion, so Python's list runs types, tab, completion,
// comments, line states.
ServiceTabSettingRec pythonTab = {NODE(ServiceTabSetting, &pythonCompletion.head), 8};
TYPES(pythonTypes, &pythonTab.head, {1, "Function"}, {2, "Class"});
TYPES(tclTypes, &defaultCompletion.head, {16, "Procedure"});
TYPES(prologTypes, &defaultCompletion.head, {1, "Goal"});
TYPES(htmlTypes, &htmlCompletion.head, {2, "Class"}, {1, "Function"}, {4, "Old Function"});
TYPES(idlTypes, &defaultCompletion.head, {2, "Module"}, {4, "Interface"});
TYPES(camlTypes, &defaultCompletion.head, {2, "Func"});
TYPES(proTypes, &defaultCompletion.head, {1, "Function"}, {16, "Procedure"});
TYPES(rexxTypes, &defaultCompletion.head, {8, "Routine"}, {16, "Procedure"}, {2, "Class"},
      {4, "Method"});
TYPES(rebolTypes, &defaultCompletion.head, {256, "Object"}, {1, "Function"});
TYPES(rubyTypes, &defaultCompletion.head, {2, "Class"}, {4, "Method"}, {512, "Module"});
TYPES(plsqlTypes, &defaultCompletion.head, {2048, "Package"}, {1, "Function"},
      {16, "Procedure"}, {256, "Type"});
TYPES(makeTypes, &shComments.head, {1, "Target"}, {2048, "Special Target"});
ServiceTabSettingRec makeTab = {NODE(ServiceTabSetting, &makeTypes.head), 0};
// Here completion comes first and the types third, so MakefileFeatures must point at this record
// to reach them all.
ServiceCompletionRec makeCompletion = {NODE(ServiceCompletion, &makeTab.head),
                                       CompleteSymbol_default};

ServiceCommentsRec texComments = {NODE(ServiceComments, &defaultCompletion.head), 3, 1,
                                  GetCommentName, CommentLine, UnCommentLine, tex_comments};

} // namespace

// Each record points at the first service of its list, and the rest follow by next. For C that is
// completion, comments, prototypes, include dependencies, line states. services.h declares these
// objects extern, which gives the const definitions external linkage, and LangFeaturesFor maps the
// language keys to them.
const ParserFeatures CFeatures = {1, 1, 1, &cCompletion.head};
const ParserFeatures CLikeFeatures = {1, 1, 0, &cCompletion.head};
// C++ enters at its types, one service ahead of completion; the list for plain C has no type
// names.
const ParserFeatures CppFeatures = {1, 1, 1, &cppTypes.head};
const ParserFeatures ObjcFeatures = {1, 1, 1, &objcTypes.head};
const ParserFeatures AsmFeatures = {1, 1, 1, &cDepCompletion.head};
const ParserFeatures JavaFeatures = {1, 1, 1, &javaTypes.head};
const ParserFeatures AdaFeatures = {1, 1, 1, &adaTypes.head};
const ParserFeatures FortranFeatures = {1, 0, 0, &fortranTypes.head};
const ParserFeatures Fortran95Features = {1, 1, 1, &fortran95Types.head};
const ParserFeatures ModulaFeatures = {1, 1, 1, &modulaTypes.head};
const ParserFeatures PascalFeatures = {1, 1, 1, &pascalTypes.head};
const ParserFeatures PerlFeatures = {1, 1, 1, &perlTypes.head};
const ParserFeatures PythonFeatures = {1, 0, 0, &pythonTypes.head};
const ParserFeatures TclTkFeatures = {1, 1, 1, &tclTypes.head};
const ParserFeatures PrologFeatures = {1, 1, 1, &prologTypes.head};
const ParserFeatures HtmlFeatures = {1, 1, 1, &htmlTypes.head};
const ParserFeatures JsFeatures = {1, 1, 1, &defaultCompletion.head};
const ParserFeatures VBscriptFeatures = {1, 0, 0, &aspCompletion.head};
// Line-state packing alone: no completion, comments or types.
const ParserFeatures SgmlFeatures = {1, 0, 0, &LangStatePacking.head};
const ParserFeatures TeXFeatures = {1, 0, 0, &texComments.head};
const ParserFeatures IDLFeatures = {1, 1, 1, &idlTypes.head};
const ParserFeatures CamlFeatures = {1, 0, 0, &camlTypes.head};
const ParserFeatures PROFeatures = {1, 1, 1, &proTypes.head};
const ParserFeatures ORexxFeatures = {1, 1, 1, &rexxTypes.head};
// Holds the same values as BashFeatures, but the keys csh and sh map to separate records.
const ParserFeatures TcshFeatures = {1, 1, 1, &shCompletion.head};
const ParserFeatures BashFeatures = {1, 1, 1, &shCompletion.head};
const ParserFeatures RebolFeatures = {1, 1, 1, &rebolTypes.head};
const ParserFeatures RubyFeatures = {1, 1, 1, &rubyTypes.head};
const ParserFeatures PLSQLFeatures = {1, 1, 1, &plsqlTypes.head};
const ParserFeatures I4glFeatures = {1, 0, 0, &defaultCompletion.head};
const ParserFeatures MakefileFeatures = {1, 0, 0, &makeCompletion.head};
const ParserFeatures ConfFeatures = {1, 0, 0, &defaultCompletion.head};
