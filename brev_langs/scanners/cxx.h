// The scanner, scopes and records shared by the C++ module and the
// Embedded SQL/C module, which is C++ with EXEC SQL statements.
#ifndef BREV_LANGS_CXX_H
#define BREV_LANGS_CXX_H

#include "cfamily.h"

enum { CXX_NAME_ROOM = 61, CXX_FIRST_ID_ROOM = 33, CXX_STACK_ROOM = 1024 };

// One module's statics: the template's record first, then the scanner
// variables of this family.
struct CxxModule {
  LangModule m;
  int sql;                     // Embedded SQL/C: EXEC SQL statements
  char cand[CXX_NAME_ROOM];    // pending function name
  char firstId[CXX_FIRST_ID_ROOM];
  int hold;                    // a finished if waits for the next token
  int continuation;            // one extra level for continued declarations
  int commentReturn;           // condition after the outermost comment
  int parens;                  // parentheses opened since the name was taken
  int angles;                  // open "<" of a template's parameter list
  int templateAt;              // the token serial (macro.serial) after "template"
  int ppContinued;             // the preprocessor line ends in a backslash
  int pass;                    // the outlining pass of the last line begun
  FunctionRec *renamed;        // a class this pass renamed
  CDeclaratorMacro macro;
  // The token serial (macro.serial) after a token that a declarator's
  // name may follow: a name, a type, and ">", "*" or "&" after those.
  int declAt;
  // A type or a name came before the pending name in this statement on
  // this line: inside a function body only such a declaration is a head.
  int declared;
  int nameAt;          // the token serial after a name (template arguments may follow)
  int lineRecords;     // records begun on this line whose bodies opened: the next one is their next
  const char *parenInside, *parenEnd; // the inside of the "(" being pushed, and its line's end
};

int CxxLex(LangModule *m);
void CxxBeginLine(LangModule *m);
void CxxCloseScan(LangModule *m);
int CxxCompareState(CxxModule *x, void *state);

// Function-bearing entries: classes and functions.
enum { CXX_FUNCTION_MASK = 0x000C };

#endif
