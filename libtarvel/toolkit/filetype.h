/* File-type rules: maps a file to a file type by suffix, first line,
   interpreter line or byte values, after the rules file tarvel.bind. */
#ifndef TOOLKIT_FILETYPE_H
#define TOOLKIT_FILETYPE_H

#ifdef __cplusplus
extern "C" {
#endif

/* Flags of CheckFileType. */
#define XJT_FT_STRIP_YIELDS 1  /* strip rules yield their module */
#define XJT_FT_SUFFIX_ONLY  2  /* suffix rules only; the file is not opened */

/* Loads RULEFILE at the first call that names one (never again), then
   classifies FILENAME. Returns 0 when a rule matched (*MODULE and *OPTION,
   when given, point into the loaded rules; the option may be NULL), 1 when
   none matched or no file name is given, or a loading error: -1 cannot
   open, -3 no status, -4 nothing read, -2 a bad line (the rules before it
   stay loaded). */
int CheckFileType(const char *ruleFile, const char *fileName, const char **module,
                  const char **option, int flags);
/* Option text of the first section "[MODULE]"; loads RULEFILE first when
   nothing is loaded yet. NULL when there is no such section or the load
   failed. Points into the loaded rules. */
const char *GetModuleOption(const char *ruleFile, const char *module);
/* Forgets the loaded rules, so that the next call loads again. */
void CheckFileTypeReset(void);

#ifdef __cplusplus
}
#endif
#endif
