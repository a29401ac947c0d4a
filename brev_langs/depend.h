/* Include dependencies: the records that the project database and the
 * dependency services (kind 8) of the C family and Fortran descriptions
 * share, and the procedures of those services. */
#ifndef BREV_LANGS_DEPEND_H
#define BREV_LANGS_DEPEND_H

#include "brev_langs.h"

#ifdef __cplusplus
extern "C" {
#endif

struct DepRecord;

/* One name a file includes, uses or provides: a single malloc'd block of
 * this header followed by the text; freed by the database with free. */
typedef struct DepName {
  char *name;                  /* the text behind the header */
  struct DepName *next;
  struct DepRecord *resolved;  /* the file the name was found to be */
  int module;                  /* 1: a Fortran USE of a module name */
} DepName;

/* One file: made zero-filled by the database, filled by MakeDep. */
typedef struct DepRecord {
  char *path;                  /* owned by the database */
  unsigned int inode;          /* once the file was read (C family) */
  DepName *provided;           /* Fortran: modules defined, own base name */
  DepName *names;              /* names included or used */
  int status;                  /* 3 could not be read, 1 read */
  struct DepRecord *next;
  void *owner;                 /* the database's data; NULL for records
                                  that CollectDeps asked for */
} DepRecord;

/* 0 when the file was read, 1 when not. */
typedef int (*DepMakeProc)(DepRecord *record);
/* The database's constructor of a filled record for a found file. */
typedef DepRecord *(*DepNewRecordProc)(const char *path, void *client);
/* Resolves the names of every record of the list (records added on the
 * way included); returns 0. */
typedef int (*DepCollectProc)(DepRecord *first, const char *options, const char *baseDir,
                              DepNewRecordProc newRecord, void *client);

/* The payload of a kind-8 service node. */
typedef struct DependencyService {
  ParserService head;          /* kind ServiceDependencies */
  DepMakeProc makeDep;
  DepCollectProc collectDeps;
} DependencyService;

int MakeDep_c(DepRecord *record);
int MakeDep_f(DepRecord *record);
int CollectDeps_c(DepRecord *first, const char *options, const char *baseDir,
                  DepNewRecordProc newRecord, void *client);
int CollectDeps_f(DepRecord *first, const char *options, const char *baseDir,
                  DepNewRecordProc newRecord, void *client);

/* Helpers shared with symbol completion. */
char *ReadFile(const char *path);
const char *modules_canonical_path(const char *path);
int CheckKeywordCaseless(const char *text, const char *keyword);
DepName *AddToDepList(const char *name, DepName **list, int longNode);
void GetIncludePaths(const char *options, const char *projectDir);

#ifdef __cplusplus
}
#endif
#endif
