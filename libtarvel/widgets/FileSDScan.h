/* The file selection desk's engine without a window: filter sets built
   from pattern texts, directory reading for the tree and the file pane,
   path normalisation, detail lines, mode strings and the user and group
   name caches. Every scan works on absolute paths and never changes the
   process's working directory. */
#ifndef TARVEL_WIDGETS_FILESDSCAN_H
#define TARVEL_WIDGETS_FILESDSCAN_H

#include <regex.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "base/list.h"

#ifdef __cplusplus
extern "C" {
#endif

/* One filter set. */
typedef struct {
  char *description;  /* "User Pattern" for set 0 */
  char *patternText;  /* set 0: the pattern as given; others: patterns joined by "; " */
  int count;
  char **patterns;
  regex_t *regexes;
  unsigned char *compiled;  /* per pattern: 1 when its expression compiled */
} XmFileSDPatternSet;

/* The filter sets of a desk: set 0 is the user pattern, 1 .. count the
   described ones. */
typedef struct {
  XmFileSDPatternSet *sets;
  int count;
} XmFileSDPatternSets;

/* Rebuilds SETS from PATTERN (the user pattern) and DESCRIPTION ("Sources|
   *.c;*.h|..."; empty means "All files|*", and "All files|*" is appended
   when missing). Set 0 is kept as it is when its text did not change.
   Returns the number of described sets; *BAD_USER_PATTERN (when given)
   becomes 1 when a pattern of the user set does not compile. */
int XmFileSDBuildPatternSets(XmFileSDPatternSets *sets, const char *pattern, const char *description,
                             int *badUserPattern);
/* Frees every set (not the record itself). */
void XmFileSDFreePatternSets(XmFileSDPatternSets *sets);
/* Rebuilds set 0 alone from PATTERN; 1 when a pattern does not compile. */
int XmFileSDSetUserPattern(XmFileSDPatternSets *sets, const char *pattern);
/* True when any expression of SET matches NAME (a pattern that did not
   compile matches nothing). */
int XmFileSDMatch(const XmFileSDPatternSet *set, const char *name);
/* Number of the set (1 .. count) whose patternText equals TEXT; 0 when none. */
int XmFileSDFindSet(const XmFileSDPatternSets *sets, const char *text);

/* One entry read from a directory. */
typedef struct {
  char *name;
  struct stat st;          /* lstat of the entry itself */
  char *linkTarget;        /* text of a symbolic link, else NULL */
  struct stat *targetStat; /* stat of a link's target, else NULL */
  void *item;              /* the pane's record made for it */
} XmFileSDEntry;

enum { XmFILESD_READ_TREE = 0, XmFILESD_READ_PANE = 1 };

/* Reads DIR (an absolute path) for the tree (directories and links to
   directories only, no "." or "..") or for the file pane ("." dropped,
   ".." kept, dangling links dropped, directories always kept, anything
   else kept when FILTER accepts its name; FILTER NULL accepts every
   name). With SORT the entries are sorted by name (strcmp), else left in
   reading order. Stores a new array (free with XmFileSDFreeEntries) and
   returns its length; 0 with *OUT NULL when the directory cannot be
   opened or DIR is not absolute. */
int XmFileSDReadDirectory(const char *dir, int mode, const XmFileSDPatternSet *filter, int sort,
                          XmFileSDEntry **out);
void XmFileSDFreeEntries(XmFileSDEntry *entries, int count);
/* True when DIR (absolute) holds a subdirectory (links followed): the
   entries are examined in reading order and the search stops at the first
   directory or the first entry that cannot be examined. */
int XmFileSDHasSubdirectory(const char *dir);

/* Normalises PATH into OUT (PATH_MAX bytes). An absolute path is
   normalised lexically and accepted only when it names a directory. A
   relative one is resolved against the working directory: its directory
   part must exist; the result is that directory's real path plus the last
   part, itself resolved when it is a directory. Returns OUT, or NULL. */
char *XmFileSDNormalizePath(const char *path, char *out);

/* Writes the ten-character type and permission string of MODE (no NUL). */
void mode_string(mode_t mode, char *out);
/* Writes the string of ST into BUF (11 bytes, NUL included). */
void XmFileSelectionDeskConvertStatToString(const struct stat *st, char *buf);
/* Writes SIZE grouped by threes from the right with "." and "," taking
   turns ("1,234.567"); BUF holds 40 bytes. */
void XmFileSDFormatSize(unsigned long long size, char *buf);

/* A cache of user or group names (an l_list of id and name records). */
typedef struct {
  l_list *users;
  l_list *groups;
} XmFileSDNameCache;
/* Names from the cache or the databases; the decimal number when the
   database has none. The strings belong to the cache. */
const char *GetUserName(XmFileSDNameCache *cache, uid_t uid);
const char *GetGroupName(XmFileSDNameCache *cache, gid_t gid);
void XmFileSDFreeNameCache(XmFileSDNameCache *cache);

/* File names carried by a drag: "_XJT_FILE_NAMES" holds paths separated
   by "|". Splits VALUE (LENGTH bytes, not NUL-terminated), drops a final
   "/" of each path and keeps the paths that exist; stores a new array of
   new strings (free with XmFileSDFreeNames) and returns its length (0 and
   NULL when none exist). */
int XmFileSDSplitNames(const char *value, unsigned long length, char ***out);
void XmFileSDFreeNames(char **names, int count);
/* New "|"-joined value (XtMalloc) of NAMES, each without a final "/". */
char *XmFileSDJoinNames(char **names, int count);

/* New detail line (XtMalloc) of ENTRY: name|user|group|size|date|mode|link
   target (" " without one). */
char *XmFileSDDetailLine(XmFileSDNameCache *cache, const XmFileSDEntry *entry);

#ifdef __cplusplus
}
#endif
#endif
