/* The project database: one project kept as records addressed by ids.
 *
 * Plain code over libc. Texts returned as "new" are allocated with malloc
 * and freed by the caller with free. Failures set pdbError, which is only
 * meaningful after a call reported failure.
 */
#ifndef TARVEL_PROJECTDB_PDB_H
#define TARVEL_PROJECTDB_PDB_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>

#include "projectdb/pdb_types.h"
#include "projectdb/pdb_hooks.h"

#ifdef __cplusplus
extern "C" {
#endif

/* ==== project record, identifiers and errors ============================ */

extern int pdbError;

/* Allocates an empty project record for the makefile at makefilePath
 * (absolute or relative to the current directory): directories, name, root
 * folder and counters set, nothing read. NULL when the path is unusable.
 * Freed with PdbFreeProject. */
PdbProject *PdbCreateProjectRecord(const char *makefilePath);
/* Removes the project's N.makdb-new file and frees the project and every
 * record it owns. Returns 0. */
int PdbFreeProject(PdbProject *project);

/* New text: the message of err, joined with the error detail, which is then
 * dropped. */
char *PdbErrorText(int err);
int PdbAddErrorDetail(const char *text);
void PdbClearErrorDetail(void);
/* New copy of the error detail ("" when empty). */
char *PdbGetErrorDetail(void);

int PdbObjectExists(PdbProject *project, int id);
char *PdbGetObjectName(PdbProject *project, int id);
char *PdbGetTargetName(PdbProject *project, int id);
char *PdbGetTargetFullName(PdbProject *project, int id);

int PdbGetUniqueId(PdbProject *project, int objectId);
int PdbFindUniqueId(PdbProject *project, int objectId);
int PdbObjectOfUniqueId(PdbProject *project, int uniqueId);
int PdbSetUniqueId(PdbProject *project, int objectId, int uniqueId);
void PdbSetNextUniqueId(PdbProject *project, int value);

int PdbGetTreeIndex(PdbProject *project, int id);
int PdbSetTreeIndex(PdbProject *project, int id, int index);
int PdbAppendTreeOrder(PdbProject *project, int id);
void PdbRemoveTreeOrder(PdbProject *project, const int *positions, int count);

void PdbSetNodeProc(PdbProject *project, PdbNodeProc proc, ProjectWindow *window);
void PdbSetInterruptProc(PdbProject *project, PdbInterruptProc proc, void *clientData);
PdbProject *PdbSetQuestionProc(PdbProject *project, PdbQuestionProc proc, void *clientData);
int PdbAskQuestion(PdbProject *project, const char *question, unsigned buttonsAndIcon);
/* Calls the interrupt procedure when one is set; its answer, else 0. */
int PdbPoll(PdbProject *project);

int PdbNeedsNormalize(PdbProject *project);
int PdbUsesWorkingDir(PdbProject *project);

/* Record lookups: NULL and pdbError 514 for a bad, out-of-range or
 * deleted id. */
PdbTarget *PdbGetTarget(PdbProject *project, int id);
PdbFolder *PdbGetFolder(PdbProject *project, int id);
/* The name of the file object id (not copied), NULL and 514 when bad. */
const char *PdbGetFileName(PdbProject *project, int id);
/* First target of the relative name that is not a dependency line. */
PdbTarget *PdbFindRuleTarget(PdbProject *project, const char *name);
/* Ids the target name tree holds for name (not copied) and their count. */
int *PdbFindTargets(PdbProject *project, const char *name, int *count);

/* ==== tree paths and client data ======================================== */

PdbTreePath PdbNewTreePath(void);
int PdbTreePathPush(PdbTreePath *path, int position);
PdbTreePath PdbCopyTreePath(const int *path);
int PdbGetClientData(PdbProject *project, int id, int key, void **data);
void *PdbSetClientData(PdbProject *project, int id, int key, void *data);
int PdbNewClientDataKey(PdbProject *project);
void PdbMoveClientData(PdbProject *project, int oldId, int newId);
void PdbFreeClientData(PdbProject *project);
int PdbSetIdeFlags(PdbProject *project, int id, int word);
int PdbGetIdeFlags(PdbProject *project, int id, int *word);

/* ==== targets =========================================================== */

/* The name targets are kept under (shared buffer, copied by the caller). */
const char *PdbRelativeName(PdbProject *project, const char *path);
/* Creates or merges one target per word of the name list; the first. */
PdbTarget *PdbCreateTargets(PdbProject *project, const char *nameList, const char *prerequisites,
                            const char *commands, int ruleKind);
int PdbFindTargetOrFile(PdbProject *project, const char *name);
int PdbResolveDependencies(PdbProject *project, int id);
/* The prerequisites text from the dependencies. CHECK bit 1: refused
   (PDB_ERR_TARGET_LOOP) when it would make a loop; bit 2: words of the old
   text that name no object stay in it. */
int PdbRebuildPrerequisites(PdbProject *project, PdbTarget *target, int check);
/* 0 when no dependency loop runs through the target (taking text as its
 * prerequisites when not NULL); 517 with the chain in the error detail. */
int PdbCheckTargetLoop(PdbProject *project, int targetId, const char *text);
int PdbAddChild(PdbProject *project, int parentId, int childId);
int PdbInsertChild(PdbProject *project, int parentId, int childId);
int PdbRemoveChildAt(PdbProject *project, int parentId, int position);
int PdbQueueRemoveChildren(PdbProject *project, int parentId, const int *positions, int count);
int PdbDeleteObject(PdbProject *project, int id);
int PdbReorderChildren(PdbProject *project, int parentId, const int *order, int count);
int PdbIsReferenced(PdbProject *project, int id, int includeFlag);
/* Frees unused targets; their existing files are appended to *paths
 * (NULL-terminated, count in *count). Returns the number of dependencies
 * of ImplicitDependencies. */
int PdbCollectGarbageTargets(PdbProject *project, char ***paths, int *count);
int PdbIsRuleTarget(PdbProject *project, int id);
int PdbIsRevisionControlled(PdbProject *project, int id);
int PdbIsProjectFile(PdbProject *project, int id);
int PdbSetTargetCommands(PdbProject *project, int id, const char *text);
char *PdbGetTargetCommands(PdbProject *project, int id);
int PdbSetTargetDirs(PdbProject *project, int id, const char *sourceDir, const char *includeDir, const char *objectDir);
/* Installs a whole array of own suffix rules (malloc'd, taken over with
 * its texts) on a complex target, freeing the ones it had. 0, or 514 when
 * id names no live complex target (the array is then left to the caller). */
int PdbSetTargetSuffixRules(PdbProject *project, int id, PdbSuffixRule *rules, int count);
int PdbGetTargetDirs(PdbProject *project, int id, char *sourceDir, char *includeDir, char *objectDir);
int PdbAddTargetSuffixRule(PdbProject *project, int id, const char *ruleName, const char *commands);
int PdbSetImportedPaths(PdbProject *project, int id, const char *stablePath, const char *workingPath);
int PdbAddSpecialTarget(PdbProject *project, const char *name, int targetId);
int *PdbTargetsBuiltFrom(PdbProject *project, int id, int *count);
/* New arrays (freed with free): everything the target needs, prerequisites
 * first and the target last; every target that needs it. */
int *PdbListPrerequisites(PdbProject *project, int id, int *count);
int *PdbListDependents(PdbProject *project, int id, int *count);
void PdbFreeTargetRecord(PdbProject *project, int id);
/* Deletes the target's files as out of date, unless its suffix is a source's. */
int PdbRemoveTargetFile(PdbProject *project, int id);

/* ==== file objects ====================================================== */

int PdbAddFileObject(PdbProject *project, const char *name);
PdbFileInfo *PdbGetFileInfo(PdbProject *project, const char *name);
int PdbSetFileInfo(PdbProject *project, const char *name, const char *displayName, const char *typeName, int ideFlags);
char *PdbGetFileDisplayName(PdbProject *project, int id);
const char *PdbGetFileTypeName(PdbProject *project, int id);
const char *PdbGetFileTypeByName(PdbProject *project, const char *name);
int PdbGetFileIdeFlags(PdbProject *project, int id, int *word);
int PdbSetFileIdeFlags(PdbProject *project, int id, int flags);
int PdbSetFileFolder(PdbProject *project, int id, int folder);
int PdbSetFileFolderByName(PdbProject *project, const char *name, int folder);
int PdbGetFileFolder(PdbProject *project, int id);
int PdbUnmarkFileInFolder(PdbProject *project, int id, int folder);
int PdbRenameFileObject(PdbProject *project, int id, const char *newName);
void PdbFreeFiles(PdbProject *project);
char *PdbGetFileStablePath(PdbProject *project, int id);
char *PdbGetFileWorkingPath(PdbProject *project, int id);
char *PdbGetFileCurrentPath(PdbProject *project, int id);
int PdbFileBecomesTarget(PdbProject *project, int targetId);
int PdbTargetBecomesFile(PdbProject *project, int targetId);

/* ==== change batch ====================================================== */

/* Queues a change: kind 1 (parent id, position), 2 (tree path, order,
 * count), 4 (tree path, object id), 5 (tree path, parent id, object id,
 * new name). Returns 0. */
int PdbQueueChange(PdbProject *project, int kind, ...);
/* Replays the batch into the project editor's tree and frees it. */
int PdbFlushChanges(PdbProject *project);
int PdbRenameObject(PdbProject *project, int id, const char *newName);

/* ==== folders =========================================================== */

int PdbGetFolderKind(PdbProject *project, int id);
char *PdbGetFolderName(PdbProject *project, int id);
char *PdbGetFolderPath(PdbProject *project, int id);
int PdbGetRootFolder(PdbProject *project);
int PdbGetIncludesFolder(PdbProject *project);
int PdbAddFolder(PdbProject *project, const char *name, int parentId);
int PdbNewFolderRecord(PdbProject *project, const char *name, const char *ignored, const char *path);
/* Adds an object to a folder (the root folder keeps the top-level list);
 * 0, 514 or 521. */
int PdbAddFolderMember(PdbProject *project, int folderId, int objectId);
int PdbGetFolderMember(PdbProject *project, int folderId, int n);
int PdbFolderMemberIndex(PdbProject *project, int folderId, int objectId);
int PdbRemoveFolderMemberAt(PdbProject *project, int folderId, int n);
int PdbReorderFolder(PdbProject *project, int folderId, const int *order, int n);
int PdbDeleteFolder(PdbProject *project, int folderId);
int PdbRenameFolder(PdbProject *project, int folderId, const char *newName);
int PdbSetFolderPath(PdbProject *project, int folderId, const char *path);
int PdbSetDirectoryFolderPath(PdbProject *project, int folderId, const char *path);
int PdbSetFolderKind(PdbProject *project, int folderId, int kind);
int PdbSetFolderOwner(PdbProject *project, int folderId, int owner);
int PdbGetFolderOwner(PdbProject *project, int folderId);
int PdbSetFolderIdeFlags(PdbProject *project, int folderId, int word);
int PdbGetFolderIdeFlags(PdbProject *project, int folderId, int *word);
int PdbFindFolder(PdbProject *project, int kind, const char *name, const char *path);
int PdbScanDirectoryFolder(PdbProject *project, int folderId, int ownerId);
int PdbRefreshFolder(PdbProject *project, int folderId, int ownerId);
int PdbBuildTopLevel(PdbProject *project);
int PdbEnsureSpecialFolders(PdbProject *project);
int PdbEnsureIncludesFolder(PdbProject *project);
int PdbResolveFolderTexts(PdbProject *project);
int PdbCheckFolderLoops(PdbProject *project);
int PdbIsUsedElsewhere(PdbProject *project, int folderId, int objectId);
int PdbIsInOtherFolder(PdbProject *project, int folderId, int objectId);
int PdbQueueInsert(PdbProject *project, int parentId, int childId);
int PdbQueueRename(PdbProject *project, int parentId, int childId, int position, const char *newName);
/* Queues a reorder of the node's children at every place it is shown. */
int PdbQueueReorder(PdbProject *project, int parentId, const int *order, int count);
int PdbTreeDeleteEverywhere(PdbProject *project, int parentId, const int *positions, int n);
int PdbQueueRemoveFromFolders(PdbProject *project, int objectId);
/* New make command for a directory or makefile folder, names quoted for
 * /bin/sh; NULL and 514 for other folders. */
char *PdbFolderMakeCommand(PdbProject *project, int folderId, int memberId, const char *arguments);
int PdbShowPathInTree(PdbProject *project, const char *path);
int PdbShowTargetInTree(PdbProject *project, int targetId);
int PdbMakeIncludesFolder(PdbProject *project, int folderId);
int PdbRefillIncludesFolder(PdbProject *project, int refresh);
int PdbQueueIncludesRemoval(PdbProject *project, int objectId);
int PdbDropDirectoryContents(PdbProject *project, int folderId);
int PdbReloadFolder(PdbProject *project, int folderId, int ownerId, int full);
int PdbRetypeMakefileFolder(PdbProject *project, int folderId, const char *typeName);
/* New make text: the paths of everything below a logical folder, each quoted for
 * /bin/sh with its '$' doubled (the text is part of a command line that is
 * expanded), and the values of the macros among them. */
char *PdbFolderMemberPaths(PdbProject *project, int folderId);

/* ==== conversion graph and file types =================================== */

int PdbTypeId(PdbProject *project, const char *name);
int PdbSetTypeId(PdbProject *project, const char *name, int id);
const char *PdbTypeName(PdbProject *project, int id);
int PdbGetObjectType(PdbProject *project, int id);
int PdbSetObjectType(PdbProject *project, int id, const char *typeName);
int PdbBuildConversionGraph(PdbProject *project, const int *sources, const int *targets, char *const *commands,
                            char *const *tools, int count);
int PdbBuildConversionsFromRules(PdbProject *project);
int PdbSetConversion(PdbProject *project, const char *source, const char *target, const char *command,
                     const char *tool);
int PdbSetConversionByTypes(PdbProject *project, int source, int target, const char *command, const char *tool);
int PdbListConversions(PdbProject *project, char ***tools, char ***commands, char ***sourceNames,
                       char ***targetNames, unsigned char **userFlags);
int PdbFindConversionChain(PdbConversionGraph *graph, int from, int to, int depth, int *path);
int PdbBuildConversionChain(PdbProject *project, int ruleTargetId, int sourceTargetId, int create);
PdbTarget *PdbConvertPrerequisite(PdbProject *project, PdbTarget *ruleTarget, const char *name);
char *PdbConversionCommand(PdbProject *project, int targetId);
/* Shared buffer (copied by the caller), NULL when none. */
const char *PdbDeriveName(const char *name, const char *ruleName, const char *directory, int part);
char *PdbObjectNameOf(const char *sourceName);
PdbTarget *PdbFindNamedTarget(PdbProject *project, const char *name);
/* The project editor's type for one name (not copied), or NULL. */
const char *PdbAskType(PdbProject *project, const char *name);
int PdbAskTypes(PdbProject *project, char **names, const char **types, int count);
int PdbSetTypeFlags(PdbProject *project, const char *const *names, const int *flags, int count);
int PdbGetTypeFlags(PdbProject *project, int typeId, int *word);
/* Writes the user-set conversions as suffix rules into an open makefile. */
int PdbWriteConversions(PdbProject *project, FILE *out);
int PdbApplyProjectSuffixRules(PdbProject *project);
char *PdbRenameLike(PdbProject *project, PdbTarget *target, PdbTarget *other);
int PdbMakeObjectTarget(PdbProject *project, int minusOne, int sourceId, int reuse);
int PdbAssignTargetTypes(PdbProject *project);
int PdbChangeTargetType(PdbProject *project, int targetId, const char *typeName);
int PdbFreeTypes(PdbProject *project);
int PdbTakeConversions(PdbProject *project, PdbProject *other);
int PdbCopyConversions(PdbProject *project, PdbProject *other);

/* ==== name tree ========================================================= */

int PdbNameTreeAdd(PdbNameTree **root, const char *key, int value, int unique);
void *PdbNameTreeSet(PdbNameTree **root, const char *key, void *pointer);
void *PdbNameTreeFind(PdbNameTree *root, const char *key, int *count);
typedef int (*PdbNameTreeVisitProc)(const char *key, void *values, void *closure);
int PdbNameTreeVisit(PdbNameTree *root, PdbNameTreeVisitProc callback, void *closure);
void PdbNameTreeFree(PdbNameTree **root);

/* ==== macros and expansion ============================================== */

PdbMacro *PdbGetMacro(PdbProject *project, int id);
PdbMacro *PdbFindMacro(PdbProject *project, const char *name);
PdbMacro *PdbFindVisibleMacro(PdbProject *project, const char *name);
char *PdbGetMacroName(PdbProject *project, int id);
char *PdbGetMacroValue(PdbProject *project, const char *name, int useEnvironment);
int PdbIsMacroDefined(const char *name, PdbProject *project);
PdbMacro *PdbGetPartnerMacro(PdbProject *project, int id);

int PdbDefineMacro(const char *name, const char *value, int fixed, PdbProject *project);
int PdbSetMacro(PdbProject *project, const char *name, const char *value);
int PdbAppendMacro(const char *name, const char *text, int fixed, PdbProject *project);
int PdbPrependMacro(const char *name, const char *text, int fixed, PdbProject *project);
int PdbDefineSimpleMacro(PdbProject *project, const char *name, const char *value);
/* ?= : defines the macro (plain) only when neither a macro nor an
 * environment variable of that name exists; the id, or -1 when it was
 * already defined and the name is no macro of the project. */
int PdbDefineConditionalMacro(PdbProject *project, const char *name, const char *value);
/* Carries out one makefile assignment: "NAME = v", "NAME := v", "NAME ::= v",
 * "NAME += v", "NAME ?= v", or a "define NAME [op]" ... "endef" block.
 * Returns the macro id, -1 when the text is no assignment (pdbError 512)
 * or the assignment was refused. */
int PdbAssignMacroText(PdbProject *project, const char *statement, int fixed);
int PdbAppendMacroWord(PdbProject *project, int id, const char *word);
int PdbAddMacroToFolder(PdbProject *project, const char *name, const char *value, int folder);
int PdbPairMacro(PdbProject *project, int id);

int PdbDeleteMacro(PdbProject *project, const char *name);
int PdbDeleteMacroById(PdbProject *project, int id);
void PdbDeleteMacroByIdQuiet(PdbProject *project, int id);

/* New text: the expansion of a make text. On a reference loop or too deep
 * nesting pdbError is 516, the error detail holds the chain and the
 * result is what was expanded so far. */
char *PdbExpand(PdbProject *project, const char *text);
typedef int (*PdbWordProc)(PdbProject *project, int id, void *closure, const char *word);
int RunThroughWords(PdbProject *project, const char *text, PdbWordProc callback, void *closure);
typedef int (*PdbWalkProc)(PdbProject *project, int id, void *closure, const char *text, int unused);
const char *PdbWalkMacroText(PdbProject *project, const char *text, PdbWalkProc callback, void *closure,
                             int depth, int createUndefined, int expandMode);
int PdbCheckMacroLoop(PdbProject *project, const char *name, const char *newValue);

void PdbMarkMacros(PdbProject *project);
void PdbInvalidateMacroMarks(PdbProject *project);

char *PdbGetMacroWord(PdbProject *project, int id, int n);
int PdbGetMacroWordId(PdbProject *project, int id, int n);
int PdbRemoveMacroWordAt(PdbProject *project, int id, int n);
int PdbFindMacroWordIndex(PdbProject *project, PdbMacro *macro, const char *word);
char *PdbReorderMacroWords(PdbProject *project, int id, const int *order, int n);
int PdbQueuePartnerWordRemoval(PdbProject *project, int id, int n);

char **PdbListMacroAssignments(PdbProject *project);
char *PdbTrim(const char *text);
void PdbClearExpansionCache(PdbProject *project);

/* ==== make text functions =============================================== */

enum PdbFunctionCode {
    PDB_FN_SHELL, PDB_FN_WILDCARD, PDB_FN_ADDPREFIX, PDB_FN_ADDSUFFIX, PDB_FN_PATSUBST,
    PDB_FN_SUBST, PDB_FN_DIR, PDB_FN_NOTDIR, PDB_FN_SUFFIX, PDB_FN_BASENAME, PDB_FN_STRIP,
    PDB_FN_FINDSTRING, PDB_FN_FILTER, PDB_FN_FILTER_OUT,
    /* the rest of GNU make's functions */
    PDB_FN_FOREACH, PDB_FN_IF, PDB_FN_OR, PDB_FN_AND, PDB_FN_CALL, PDB_FN_VALUE, PDB_FN_ORIGIN,
    PDB_FN_FLAVOR, PDB_FN_SORT, PDB_FN_WORD, PDB_FN_WORDS, PDB_FN_WORDLIST, PDB_FN_FIRSTWORD,
    PDB_FN_LASTWORD, PDB_FN_JOIN, PDB_FN_ABSPATH, PDB_FN_REALPATH, PDB_FN_EVAL, PDB_FN_ERROR,
    PDB_FN_WARNING, PDB_FN_INFO
};

/* *position stands just behind "$(" or "${"; returns the new value of the
 * whole reference and moves *position behind its closing bracket. */
char *PdbCallFunction(PdbProject *project, const char **position);
/* The first ')' or '}' not matched by an earlier '(' or '{', or the end. */
const char *PdbFindClose(const char *text, int *depth);
int PdbMatchFunctionName(const char *reference, char **arguments);
/* 1 when word matches pattern (make's '%' rules); *stem gets a new text
 * (NULL when empty or not asked for). */
int PdbMatchPattern(const char *pattern, const char *word, char **stem);
char *PdbFindPercent(char *pattern);
char *PdbReplacePercent(const char *pattern, const char *stem);
int PdbSuffixMatches(const char *suffix, const char *name);
int PdbIsSpecialTarget(const char *name);

/* ==== file-system utilities ============================================= */

#define PDB_PATH_MAX 4096

ssize_t PdbCopyFd(int destination, int source);
ssize_t PdbCopyFdWithProgress(PdbProject *project, int destination, int source);
int PdbMakeDirs(const char *path);
int PdbCreateFile(const char *path);
typedef void (*PdbDirProc)(const char *path, void *closure, const struct stat *status);
int PdbWalkDirectory(const char *path, PdbDirProc callback, void *closure, int depth, int follow);
typedef int (*PdbTreeProc)(const char *path, void *closure, const struct stat *status);
int PdbWalkTree(const char *path, PdbTreeProc callback, void *closure, int level, int depth, int order,
                void *ancestors);
const char *PdbNormalizePath(const char *path);
int PdbRelativePath(const char *base, int up, const char *path, char *buffer, size_t size);
int PdbReadCommand(const char *command, char **out);
const char *PdbExpandEnv(const char *text);
int PdbCanonicalFile(char *path);
ssize_t PdbCopyFile(PdbProject *project, const char *destination, const char *source, int mode);
int PdbCopyTree(PdbProject *project, const char *destination, const char *source, int mode);
int PdbRemoveTree(PdbProject *project, const char *path);
int PdbTransferFile(PdbProject *project, const char *source, const char *destination, int renameAllowed);

/* ==== suffixes and suffix rules ========================================= */

const char *PdbSuffixOf(const char *name);
PdbSuffixFlags *PdbGetSuffixFlags(const char *name);
void PdbSetSuffixFlags(const char *suffix, int b0, int b1, int b2, int b3);
void PdbInitSuffixTables(void);
int PdbPutSuffixRule(const char *ruleName, const char *commands, PdbSuffixRule **rules, int count);
int PdbRemoveSuffixRule(PdbProject *project, const char *source, const char *target);
PdbSuffixRule *PdbFindSuffixRule(const char *suffix, const char *targetSuffix, PdbSuffixRule *rules, int count);
int PdbListGlobalSuffixRules(char ***names, char ***commands);
int PdbGetTargetSuffixRules(PdbProject *project, int targetId, char ***names, char ***commands);
int PdbFreeSuffixRule(PdbSuffixRule *rule);
char *PdbTabCommands(const char *text);
/* The global rules array and its count (after PdbInitSuffixTables). */
PdbSuffixRule *PdbGlobalSuffixRules(int *count);

#ifdef __cplusplus
}
#endif

#endif
