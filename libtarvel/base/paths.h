/* The user's identity, path search and splitting, file access and copy. */
#ifndef TARVEL_BASE_PATHS_H
#define TARVEL_BASE_PATHS_H

#include <regex.h>
#include <sys/stat.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Size of the path buffers of this module (XjtFindPathExt's static buffers
   and the buffer handed to XjtGetFullPath). */
#define XJT_PATH_MAX 4096

/* Filled by XjtInitializeUser. */
extern char *xjtHOME;      /* home directory (malloc'd), NULL when unknown */
extern char *xjtUSER;      /* login name (malloc'd), NULL when unknown */
extern uid_t xjtUID;       /* real user id */
extern int xjtNumGIDs;     /* entries in xjtGIDs */
extern gid_t *xjtGIDs;     /* the user's groups, the real group id first */

/* Fills the identity data above once; later calls do nothing. */
void XjtInitializeUser(void);
/* The home directory: $HOME, else the password entry (which then sets
   HOME); NULL when unknown. Not a copy: do not free. */
char *XjtGetHomeDir(void);
/* Path of an existing file: name after expansion of "~/" and $(VAR),
   ${VAR}, $VAR (from env, or the process environment when env is NULL),
   taken as it is when absolute, else tried below each directory of the
   ':'-list dirs. Points into a static buffer overwritten by the next
   call (do not free); NULL when not found or the expanded name does not
   fit in XJT_PATH_MAX. */
char *XjtFindPathExt(const char *name, const char *dirs, char *const *env);
/* XjtFindPathExt with the process environment. */
char *XjtFindPath(const char *name, const char *dirs);
/* True when path exists. */
int XjtIsFileExist(const char *path);
/* New string (XtMalloc) after the last '.' of the last component; NULL
   when that component has none. */
char *XjtGetExtFromPattern(const char *pattern);
/* New anchored regular expression (XtCalloc, free with XtFree) for a shell
   wildcard. */
char *XjtGetMatchPattern(const char *pattern);
/* New string (XtMalloc) that shows the file name NAME as text of the
   current locale: each byte that starts no character of the locale is
   written as "\xHH". A name of valid characters comes back unchanged. */
char *XjtShownFileName(const char *name);
/* regexec of RE (compiled without sub-expressions) on the file name NAME,
   0 on a match. A byte of NAME that is no character of the locale matches
   as "?", so that a name of any bytes meets a pattern such as "^.*\.c$". */
int XjtMatchFileName(const regex_t *re, const char *name);
/* Absolute form of path written into buf (XJT_PATH_MAX bytes); buf, or
   NULL when it cannot be determined or does not fit. */
char *XjtGetFullPath(char *buf, const char *path);
/* Stores new strings (XtMalloc, free with XtFree) for the parts asked for
   (NULL addresses skip a part): directory (NULL without '/'), base name
   (without the suffix when a suffix is asked for), suffix (NULL without
   '.'). */
void XjtSplitPath(const char *path, char **dir, char **base, char **suffix);
/* New string (XtMalloc) with a leading "~" or "~user" expanded; NULL for
   NULL. */
char *XjtExpandTilde(const char *path);
/* True when the user may read (mode 4) or write (mode 2) the file of st,
   judged by the owner, group or other bits that apply to the user. */
int XjtAccess(const struct stat *st, int mode);
/* Copies the contents of src to dst (through a link at dst); 0, or -2
   src unreadable, -3 dst not creatable, -4 read failed, -5 write failed,
   with errno set. */
int XjtCopyFile(const char *src, const char *dst);

#ifdef __cplusplus
}
#endif

#endif
