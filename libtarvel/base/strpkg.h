/* String package: in-place conversions, environment arrays, splitting of
   option texts and command lines, number formatting, shell quoting. */
#ifndef TARVEL_BASE_STRPKG_H
#define TARVEL_BASE_STRPKG_H

#ifdef __cplusplus
extern "C" {
#endif

/* stpcvt flags */
#define STP_REMOVE_ALL_BLANKS 0x001  /* every blank dropped */
#define STP_REMOVE_LEADING    0x002  /* blanks before the first non-blank */
#define STP_REMOVE_TRAILING   0x004  /* blanks at the end */
#define STP_REDUCE_BLANKS     0x008  /* each run of blanks becomes one space */
#define STP_PROTECT_QUOTES    0x010  /* '...' and "..." copied unchanged */
#define STP_UPPER             0x020  /* upper case (also code page 866) */
#define STP_LOWER             0x040  /* lower case (also code page 866) */
#define STP_REMOVE_CONTROL    0x080  /* control characters dropped */
#define STP_IDENTIFIER        0x100  /* blanks, punctuation -> '_' */
#define STP_TRIM     (STP_REMOVE_LEADING | STP_REMOVE_TRAILING)       /* 6 */
#define STP_STANDARD (STP_TRIM | STP_REDUCE_BLANKS | STP_PROTECT_QUOTES) /* 30 */

/* Converts s in place by the STP_ flags; returns s. */
char *stpcvt(char *s, int flags);
/* Each character of s found in from at i becomes to[i] (a space when to is
   shorter); returns s. */
char *stpxlate(char *s, const char *from, const char *to);
/* Index of c in s, -1 when absent. */
int stschind(int c, const char *s);
/* Replaces runs of spaces reaching a tab stop by tabs, in place; returns s. */
char *stptabfy(char *s, int width);
/* Writes src justified into exactly width characters plus NUL at dest
   (mode 0 centre, 1 right, other left); returns dest. */
char *stpjust(char *dest, const char *src, int fill, int width, int mode);
/* Copies src to dest (size bytes) expanding tabs; returns the first source
   character not copied, or NULL when all of src was copied. */
char *stpexpan(char *dest, const char *src, int width, int size);
/* Fortran twins: every argument by reference. */
char *stpcvt_(char *s, const int *flags);
char *stpjust_(char *dest, const char *src, const char *fill,
               const int *width, const int *mode);

/* Appends add to the XtMalloc'd string s (XtRealloc); a NULL s gives an
   XtMalloc'd copy of add; a NULL add gives s unchanged. The caller keeps
   the returned pointer and frees it with XtFree. */
char *concat(char *s, const char *add);

/* Value inside the first entry "name=..." of env; NULL when none. */
char *XjtGetEnv(char *const *env, const char *name);
/* NULL-terminated array (XtMalloc; free only the array with XtFree) of the
   pointers of first, each entry of second replacing the entry of first
   with the same key (text before sep) or appended. NULL when both are
   NULL. */
char **XjtMergeStrings(char *const *first, char *const *second, int sep);
/* Token at *cursor, cut at the first delimiter (written as NUL); *cursor
   moves behind it, NULL after the last token. NULL for a NULL cursor. */
char *XjtStrSep(char **cursor, const char *delims);
/* Parses "name=value, name=\"v, w\"" in place; *names and *values point
   into text (free both arrays with XtFree). Returns the number of pairs. */
int XjtExtractString(char *text, char ***names, char ***values);
/* Splits text at unescaped sep into new strings (array and strings
   XtMalloc, not NULL-terminated; free each and the array with XtFree);
   stores the count. NULL (count 0) for an empty text. */
char **XjtConvertStringToStringTable(const char *text, int sep, int *count);
/* Splits a command line into a NULL-terminated vector honouring quotes and
   backslashes (malloc; free with XjtDestroyArgList). NULL for a NULL line
   or no memory. */
char **XjtCreateArgList(const char *cmdline);
void XjtDestroyArgList(char **argv);
/* Sorts the array in strcmp order. */
void XjtSortStrings(char **strings, int count);
/* New string (XtMalloc) with every pattern in text replaced; NULL for a
   NULL text. */
char *XjtReplaceString(const char *text, const char *pattern,
                       const char *replacement);
/* "%d.%06d"-like form of d in a static buffer overwritten by the next
   call. */
char *XjtFtoA(double d);
/* Leading number of text, single precision. */
float XjtAtoF(const char *text);

/* New string (XtMalloc, free with XtFree) that /bin/sh reads back as
   exactly the one word `word`. NULL for NULL. */
char *XjtShellQuote(const char *word);
/* New string (XtMalloc, free with XtFree) that XjtCreateArgList and
   /bin/sh both read back as exactly the one word `word`: for command lines
   that may go to either.  NULL for NULL. */
char *XjtArgQuote(const char *word);

#ifdef __cplusplus
}
#endif

#endif
