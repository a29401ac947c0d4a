/* Looking tags up in tags files: etags files (sections that begin with a
 * form feed) and ctags files (one tab-separated line per tag, with an
 * optional "!_" header).  Plain code on the system library; no widget. */
#ifndef LIBBREV_WIDGET_BEDITOR_TAGS_H
#define LIBBREV_WIDGET_BEDITOR_TAGS_H

#include <stddef.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Compares a tag name (not terminated at its length) with what the caller
 * looks for; returns 0 when the name matches. */
typedef int (*TagCompareProc)(const char *name, void *argument, size_t length);

/* One open tags file. */
typedef struct TagsFile {
  char *name;  /* a copy of the file name */
  char kind;   /* 'e' etags, 'c' ctags */
  FILE *stream;
  /* reading buffers; a TagMatch points into them until the next read */
  char *line;
  size_t lineSize;
  char *currentFile; /* etags: the file of the current section */
} TagsFile;

/* One entry found by TagsFileNext.  file and text point into the tags
 * file's reading buffers, which the next read overwrites. */
typedef struct TagMatch {
  const char *file; /* source file as written in the tags file */
  long line;        /* 0 when the entry gives a search text instead */
  const char *text; /* the search text, or NULL */
} TagMatch;

/* Opens a tags file and tells its kind.  Returns 1 on success, 0 when the
 * file cannot be opened, is empty or is in neither format (the record is
 * then left closed). */
int TagsFileOpen(TagsFile *tags, const char *name);

/* Reads on to the next entry whose name `compare` accepts (called with the
 * name, `argument` and the name's length).  In etags files, names shorter
 * than `minLength` (when above 0) are skipped first.  Returns 1 with `match`
 * filled in, 0 at the end of the file. */
int TagsFileNext(TagsFile *tags, TagMatch *match, TagCompareProc compare, void *argument,
                 size_t minLength);

/* Frees the name and buffers and closes the stream. */
void TagsFileClose(TagsFile *tags);

/* Looks `tag` up in the NULL-terminated list of tags files, in order, and
 * returns the number n of places where it is defined.  The four arrays
 * receive n entries each: source file names, line numbers, definition
 * texts and the tags-file names (as written in the list) that gave them.
 * Each array and each string in them is allocated with malloc and the
 * caller frees them all; all four are NULL when nothing is found.
 * Without `compare` a name matches when it equals `tag`; with one, the
 * procedure decides (it gets `argument`) and `tag` is only the text of a
 * place that has none. */
int BeditorDoJumpToTag(const char *tag, const char *const *tagsFiles, char ***files, long **lines,
                       char ***texts, char ***tagFiles, TagCompareProc compare, void *argument);

#ifdef __cplusplus
}
#endif

#endif
