// SQL words, looked up by a perfect hash: the hash of a word is its length
// plus the sum of its characters' values; no two words share a value, so
// one slot per value holds at most one word.
#include "sqlwords.h"

// Tells whether a stretch of text is one of these upper-case words and hands back its table entry.
// At compile time buildTables gives each character its value, hashes each word and stores the
// word's index in the slot of that hash. is_sql_word hashes the text with the same hashOf and the
// same values, then compares it with the word in the slot, because other text can have an equal
// hash. More entries than SQL_WORD_COUNT do not compile, so the count must grow with the list.
constexpr SqlWord SqlWords[SQL_WORD_COUNT] = {
  {"ABORT", 0}, {"ACCEPT", 0}, {"ACCESS", 0}, {"ADD", 0}, {"ADMIN", 0}, {"AFTER", 0}, {"ALL", 0},
  {"ALLOCATE", 0}, {"ALTER", 0}, {"ANALYZE", 0}, {"AND", 0}, {"ANY", 0}, {"ARCHIVE", 0},
  {"ARCHIVELOG", 0}, {"ARITH_OVERFLOW", 0}, {"ARRAY", 0}, {"ARRAYLEN", 0}, {"AS", 0}, {"ASC", 0},
  {"ASSERT", 0}, {"ASSIGN", 0}, {"AT", 0}, {"AUDIT", 0}, {"AUTHORIZATION", 0}, {"AVG", 0},
  {"BACKUP", 0}, {"BASE", 0}, {"BASE_TABLE", 0}, {"BECOME", 0}, {"BEFORE", 0}, {"BETWEEN", 0},
  {"BINARY_INTEGER", 0}, {"BIND", 0}, {"BLOCK", 0}, {"BODY", 0}, {"BOOLEAN", 0}, {"BREAK", 0},
  {"BROWSE", 0}, {"BULK", 0}, {"BY", 0}, {"CACHE", 0}, {"CALL", 0}, {"CANCEL", 0}, {"CASCADE", 0},
  {"CASE", 0}, {"CHANGE", 0}, {"CHAR", 0}, {"CHARACTER", 0}, {"CHAR_BASE", 0}, {"CHAR_CONVERT", 0},
  {"CHECK", 0}, {"CHECKPOINT", 0}, {"CLOSE", 0}, {"CLUSTER", 0}, {"CLUSTERED", 0}, {"CLUSTERS", 0},
  {"COBOL", 0}, {"COLAUTH", 0}, {"COLUMN", 0}, {"COLUMNS", 0}, {"COMMENT", 0}, {"COMMIT", 0},
  {"COMPILE", 0}, {"COMPRESS", 0}, {"COMPUTE", 0}, {"CONFIRM", 0}, {"CONNECT", 1}, {"CONSTANT", 0},
  {"CONSTRAINT", 0}, {"CONSTRAINTS", 0}, {"CONTENTS", 0}, {"CONTEXT", 0}, {"CONTINUE", 0},
  {"CONTROLFILE", 0}, {"CONTROLROW", 0}, {"CONVERT", 0}, {"COUNT", 0}, {"CRASH", 0}, {"CREATE", 1},
  {"CURRENT", 0}, {"CURRVAL", 0}, {"CURSOR", 1}, {"CYCLE", 0}, {"DATABASE", 0}, {"DATAFILE", 0},
  {"DATA_BASE", 0}, {"DATA_PGS", 0}, {"DATE", 0}, {"DBA", 0}, {"DBCC", 0}, {"DEALLOCATE", 0},
  {"DEBUGOFF", 0}, {"DEBUGON", 0}, {"DEC", 0}, {"DECIMAL", 0}, {"DEFAULT", 0}, {"DEFINE", 0},
  {"DEFINITION", 0}, {"DELAY", 0}, {"DELETE", 0}, {"DELTA", 0}, {"DESC", 0}, {"DESCRIBE", 0},
  {"DESCRIPTOR", 0}, {"DIAGNOSTICS", 0}, {"DIGITS", 0}, {"DISABLE", 0}, {"DISCONNECT", 0},
  {"DISK", 0}, {"DISMOUNT", 0}, {"DISPOSE", 0}, {"DISTINCT", 0}, {"DO", 0}, {"DOUBLE", 0},
  {"DROP", 1}, {"DUMMY", 0}, {"DUMP", 0}, {"EACH", 0}, {"ENABLE", 0}, {"ENDIF", 0}, {"ENDTRAN", 0},
  {"ENTRY", 0}, {"ERRLVL", 0}, {"ERROREXIT", 0}, {"ESCAPE", 0}, {"EVENTS", 0}, {"EXCEPT", 0},
  {"EXCEPTIONS", 0}, {"EXCEPTION_INIT", 0}, {"EXCLUSIVE", 0}, {"EXISTS", 0}, {"EXIT", 0},
  {"EXPLAIN", 0}, {"EXTENT", 0}, {"EXTERNALLY", 0}, {"FALSE", 0}, {"FETCH", 1}, {"FILE", 0},
  {"FILLFACTOR", 0}, {"FLOAT", 0}, {"FLUSH", 0}, {"FOR", 0}, {"FORCE", 0}, {"FOREIGN", 0},
  {"FORTRAN", 0}, {"FOUND", 0}, {"FREELIST", 0}, {"FREELISTS", 0}, {"FROM", 0}, {"FUNCTION", 0},
  {"GENERIC", 0}, {"GET", 0}, {"GO", 0}, {"GOTO", 0}, {"GRANT", 1}, {"GROUP", 0}, {"GROUPS", 0},
  {"HAVING", 0}, {"HOLDLOCK", 0}, {"IAF", 0}, {"IDENTIFIED", 0}, {"IDENTITY", 0},
  {"IDENTITY_INSERT", 0}, {"IFDEF", 0}, {"IFNDEF", 0}, {"IMMEDIATE", 0}, {"IN", 0}, {"INCLUDE", 0},
  {"INCLUDING", 0}, {"INCREMENT", 0}, {"INDEX", 0}, {"INDEXES", 0}, {"INDICATOR", 0},
  {"INITIAL", 0}, {"INITRANS", 0}, {"INPUT", 0}, {"INSERT", 1}, {"INSTANCE", 0}, {"INT", 0},
  {"INTEGER", 0}, {"INTERSECT", 0}, {"INTO", 0}, {"IS", 0}, {"ISOLATION", 0}, {"KEY", 0},
  {"KILL", 0}, {"LANGUAGE", 0}, {"LAYER", 0}, {"LEVEL", 0}, {"LIKE", 0}, {"LIMITED", 0},
  {"LINK", 0}, {"LIST", 0}, {"LISTS", 0}, {"LOAD", 0}, {"LOCK", 0}, {"LOGFILE", 0}, {"LONG", 0},
  {"LOOP", 0}, {"MANAGE", 1}, {"MANUAL", 0}, {"MAX", 0}, {"MAXDATAFILES", 0}, {"MAXEXTENTS", 0},
  {"MAXINSTANCES", 0}, {"MAXLOGFILES", 0}, {"MAXLOGHISTORY", 0}, {"MAXLOGMEMBERS", 0},
  {"MAXTRANS", 0}, {"MAXVALUE", 0}, {"MESSAGE", 0}, {"MIN", 0}, {"MINEXTENTS", 0}, {"MINUS", 0},
  {"MINVALUE", 0}, {"MIRROR", 0}, {"MIRROREXIT", 0}, {"MLSLABEL", 0}, {"MOD", 0}, {"MODE", 0},
  {"MODIFY", 0}, {"MODULE", 0}, {"MOUNT", 0}, {"NATIONAL", 0}, {"NATURAL", 0}, {"NEW", 0},
  {"NEXT", 0}, {"NEXTVAL", 0}, {"NOARCHIVELOG", 0}, {"NOAUDIT", 0}, {"NOCACHE", 0},
  {"NOCOMPRESS", 0}, {"NOCYCLE", 0}, {"NOHOLDLOCK", 0}, {"NOMAXVALUE", 0}, {"NOMINVALUE", 0},
  {"NONCLUSTERED", 0}, {"NONE", 0}, {"NOORDER", 0}, {"NORESETLOGS", 0}, {"NORMAL", 0},
  {"NOSORT", 0}, {"NOT", 0}, {"NOTFOUND", 0}, {"NOWAIT", 0}, {"NULL", 0}, {"NUMBER", 0},
  {"NUMBER_OTHERS", 0}, {"NUMERIC", 0}, {"NUMERIC_TRUNCATION", 0}, {"OF", 0}, {"OFF", 0},
  {"OFFLINE", 0}, {"OFFSETS", 0}, {"OLD", 0}, {"ON", 0}, {"ONCE", 0}, {"ONLINE", 0}, {"ONLY", 0},
  {"OPEN", 0}, {"OPTIMAL", 0}, {"OPTION", 0}, {"OR", 0}, {"ORACLE", 0}, {"ORDER", 0}, {"OUT", 0},
  {"OUTPUT", 0}, {"OVER", 0}, {"OWN", 0}, {"PACKAGE", 0}, {"PARALLEL", 0}, {"PARTITION", 0},
  {"PCTFREE", 0}, {"PCTINCREASE", 0}, {"PCTUSED", 0}, {"PERM", 0}, {"PERMANENT", 0}, {"PLAN", 0},
  {"PLI", 0}, {"POSITIVE", 0}, {"PRAGMA", 0}, {"PRECISION", 0}, {"PREPARE", 0}, {"PRIMARY", 0},
  {"PRINT", 0}, {"PRIOR", 0}, {"PRIVATE", 0}, {"PRIVILEGES", 0}, {"PROC", 0}, {"PROCEDURE", 0},
  {"PROCESSEXIT", 0}, {"PROFILE", 0}, {"PUBLIC", 0}, {"PUT", 0}, {"QUOTA", 0}, {"RAISE", 0},
  {"RAISERROR", 0}, {"RANGE", 0}, {"RAW", 0}, {"READ", 0}, {"READTEXT", 0}, {"REAL", 0},
  {"RECONFIGURE", 0}, {"RECORD", 0}, {"RECOVER", 0}, {"REFERENCE", 0}, {"REFERENCES", 0},
  {"REFERENCING", 0}, {"RELEASE", 0}, {"REMR", 0}, {"RENAME", 0}, {"RESERVED_PGS", 0},
  {"RESETLOGS", 0}, {"RESOURCE", 0}, {"RESTRICTED", 0}, {"RETURN", 0}, {"REUSE", 0},
  {"REVERSE", 0}, {"REVOKE", 0}, {"ROLE", 0}, {"ROLES", 0}, {"ROLLBACK", 0}, {"ROW", 0},
  {"ROWCNT", 0}, {"ROWCOUNT", 0}, {"ROWID", 0}, {"ROWLABEL", 0}, {"ROWNUM", 0}, {"ROWS", 0},
  {"ROWTYPE", 0}, {"RULE", 0}, {"RUN", 0}, {"SAVE", 0}, {"SAVEPOINT", 0}, {"SCHEMA", 0},
  {"SCN", 0}, {"SECTION", 0}, {"SEGMENT", 0}, {"SELECT", 1}, {"SEPARATE", 0}, {"SEQUENCE", 0},
  {"SESSION", 0}, {"SET", 1}, {"SETUSER", 0}, {"SHARE", 0}, {"SHARED", 0}, {"SHUTDOWN", 0},
  {"SIZE", 0}, {"SMALLINT", 0}, {"SNAPSHOT", 0}, {"SOME", 0}, {"SORT", 0}, {"SPACE", 0},
  {"SQL", 0}, {"SQLBUF", 0}, {"SQLCA", 0}, {"SQLCODE", 0}, {"SQLDA", 0}, {"SQLERRM", 0},
  {"SQLERROR", 0}, {"SQLSTATE", 0}, {"SQLWARNING", 0}, {"START", 0}, {"STATEMENT", 0},
  {"STATEMENT_ID", 0}, {"STATISTICS", 0}, {"STDDEV", 0}, {"STOP", 0}, {"STORAGE", 0},
  {"STRIPE", 0}, {"SUBTYPE", 0}, {"SUCCESSFUL", 0}, {"SUM", 0}, {"SWITCH", 0}, {"SYB_IDENTITY", 0},
  {"SYB_RESTREE", 0}, {"SYB_TERMINATE", 0}, {"SYNONYM", 0}, {"SYSDATE", 0}, {"SYSTEM", 0},
  {"TABAUTH", 0}, {"TABLE", 0}, {"TABLES", 0}, {"TABLESPACE", 0}, {"TASK", 0}, {"TEMP", 0},
  {"TEMPORARY", 0}, {"TERMINATE", 0}, {"TEXTSIZE", 0}, {"THEN", 0}, {"THREAD", 0}, {"TIME", 0},
  {"TO", 0}, {"TOOLS", 0}, {"TRACING", 0}, {"TRAN", 0}, {"TRANSACTION", 0}, {"TRIGGER", 0},
  {"TRIGGERS", 0}, {"TRUE", 0}, {"TRUNCATE", 0}, {"TSEQUAL", 0}, {"TYPE", 0}, {"UID", 0},
  {"UNDER", 0}, {"UNION", 0}, {"UNIQUE", 0}, {"UNLIMITED", 0}, {"UNTIL", 0}, {"UPDATE", 1},
  {"USE", 0}, {"USED_PGS", 0}, {"USER", 0}, {"USER_OPTION", 0}, {"USING", 0}, {"VALIDATE", 0},
  {"VALUE", 0}, {"VALUES", 0}, {"VAR", 0}, {"VARCHAR", 0}, {"VARCHAR2", 0}, {"VARIABLES", 0},
  {"VARIANCE", 0}, {"VARYING", 0}, {"VIEW", 0}, {"VIEWS", 0}, {"WAITFOR", 0}, {"WHENEVER", 0},
  {"WHERE", 0}, {"WHILE", 0}, {"WITH", 0}, {"WORK", 0}, {"WRITE", 0}, {"WRITETEXT", 0}, {"XOR", 0},
};

namespace {

// 2 and 18 are the lengths of the shortest and longest words, such as AS and NUMERIC_TRUNCATION; a
// word outside them would be stored but not found. NoValue equals SlotCount, so one character
// without a value pushes the hash past the last slot. Even 18 such characters sum to 18 * 5181 +
// 18 = 93276, far from overflow.
enum { SlotCount = 5181, MinLength = 2, MaxLength = 18, NoValue = SlotCount };

struct Tables {
  unsigned short value[256]; // character values
  short slot[SlotCount];     // index into SqlWords, -1 for an empty slot
};

// Changing a value moves the hash of each word that has the character, and the sums must stay
// distinct. The digit 2 is there for VARCHAR2. Lower-case letters, J and the other digits have no
// value, so a text with one of them is no SQL word.
constexpr int charValue(unsigned char c)
{
  switch (c) {
  case '2': return 233;
  case 'A': return 287;
  case 'B': return 344;
  case 'C': return 354;
  case 'D': return 327;
  case 'E': return 314;
  case 'F': return 245;
  case 'G': return 25;
  case 'H': return 439;
  case 'I': return 77;
  case 'K': return 241;
  case 'L': return 263;
  case 'M': return 459;
  case 'N': return 363;
  case 'O': return 83;
  case 'P': return 109;
  case 'Q': return 264;
  case 'R': return 204;
  case 'S': return 242;
  case 'T': return 490;
  case 'U': return 192;
  case 'V': return 345;
  case 'W': return 65;
  case 'X': return 223;
  case 'Y': return 487;
  case 'Z': return 52;
  case '_': return 296;
  default: return NoValue;
  }
}

// AS gives 2 + 287 + 242 = 531 and SET gives 3 + 242 + 314 + 490 = 1049. The order of the letters
// does not count, so two words made of the same letters cannot both be in the table. Characters go
// through unsigned char, since a negative char would index before the array.
constexpr unsigned hashOf(const Tables &t, const char *s, int length)
{
  unsigned h = (unsigned)length;
  for (int i = 0; i < length; i++)
    h += t.value[(unsigned char)s[i]];
  return h;
}

// A strlen that can run in a constant expression.
constexpr int lengthOf(const char *s)
{
  int n = 0;
  while (s[n])
    n++;
  return n;
}

// Called only when two words share a hash value or one leaves the slots.
inline void tableError() {}

// The steps depend on each other: hashOf reads t.value, so the values come first, and the slots
// must be emptied before words go in.
constexpr Tables buildTables()
{
  Tables t{};
  // The counter is an int because an unsigned char would wrap from 255 to 0 and the loop would not
  // end.
  for (int c = 0; c < 256; c++)
    t.value[c] = (unsigned short)charValue((unsigned char)c);
  // The zeros from t{} cannot mean empty, because 0 is the index of ABORT.
  for (int i = 0; i < SlotCount; i++)
    t.slot[i] = -1;
  // ABORT, for one, has the hash 5 + 287 + 344 + 83 + 204 + 490 = 1413, so slot 1413 gets index 0.
  for (int i = 0; i < SQL_WORD_COUNT; i++) {
    unsigned h = hashOf(t, SqlWords[i].word, lengthOf(SqlWords[i].word));
    // The range is tested first, so the slot array is not read past its end. A word listed twice
    // is caught as well, since its slot is taken.
    if (h >= SlotCount || t.slot[h] != -1)
      tableError(); // not constant: fails the build
    t.slot[h] = (short)i;
  }
  return t;
}

// constexpr makes the compiler run buildTables; evaluated at start-up instead, tableError would
// simply return and a clash would pass unseen.
constexpr Tables tables = buildTables();

} // namespace

// The text need not end in NUL and must be in upper case to match. The result points into
// SqlWords, or is NULL when the text is no SQL word.
const SqlWord *is_sql_word(const char *text, int length)
{
  if (!text || length < MinLength || length > MaxLength)
    return nullptr;
  unsigned h = hashOf(tables, text, length);
  if (h >= SlotCount || tables.slot[h] < 0)
    return nullptr;
  const SqlWord *w = &SqlWords[tables.slot[h]];
  // SA also sums to 531, finds AS in the slot and fails at its first letter. A shorter table word
  // ends the loop at its NUL, as NUL has no character value and cannot be in a text that got this
  // far.
  for (int i = 0; i < length; i++)
    if (w->word[i] != text[i])
      return nullptr;
  // All characters agree; the word must also end here, or the text would be just its beginning.
  return w->word[length] == '\0' ? w : nullptr;
}
