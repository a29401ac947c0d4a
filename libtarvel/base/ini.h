/* Ini files: "[section]" headers and "key = value" lines. */
#ifndef TARVEL_BASE_INI_H
#define TARVEL_BASE_INI_H

#ifdef __cplusplus
extern "C" {
#endif

/* Reads every entry of the first section named `section`. Stores new
   arrays of new strings (malloc: free each string and both arrays with
   free) and their count. True when at least one pair was read; false with
   NULL arrays and count 0 otherwise. */
int XjtReadIni(const char *path, const char *section, char ***keys,
               char ***values, int *count);
/* Sets the keys of the section to the values (NULL value: empty), adding
   the section or the file when missing. The file is rewritten through a
   temporary file in its directory and renamed into place. 1 on success,
   0 on failure (the file is then left as it was). */
int XjtWriteIni(const char *path, const char *section,
                const char *const *keys, const char *const *values,
                int count);
/* Removes the whole section (key and pattern NULL), or its entries whose
   key equals key or whose value contains pattern. 0 when done or the file
   cannot be opened; -1 when the rewrite failed (file left as it was). */
int XjtDeleteIni(const char *path, const char *section, const char *key,
                 const char *pattern);

#ifdef __cplusplus
}
#endif

#endif
