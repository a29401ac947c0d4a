// SQL words: the look-up that the SQL-aware modules share.
#ifndef BREV_LANGS_SQLWORDS_H
#define BREV_LANGS_SQLWORDS_H

struct SqlWord {
  const char *word; // upper case
  int code;         // 1: the word begins an SQL statement
};

enum { SQL_WORD_COUNT = 435 };

// The entry of the word made of the first `length` bytes of `text` (no NUL
// needed), or NULL when they are not an SQL word.  Callers pass the word in
// upper case: lower-case text is not found.
const SqlWord *is_sql_word(const char *text, int length);

// The table itself, for callers that walk every word.
extern const SqlWord SqlWords[SQL_WORD_COUNT];

#endif
