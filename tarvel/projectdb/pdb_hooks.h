/* What the project database needs of its neighbours.
 *
 * The project editor and the tools subsystem fill these procedure slots at
 * start-up; the database calls a slot only when it is set, so it builds and
 * runs without them (tests fill them with recording fakes).
 */
#ifndef TARVEL_PROJECTDB_PDB_HOOKS_H
#define TARVEL_PROJECTDB_PDB_HOOKS_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Tree hooks and file-type queries of the project editor. */
typedef struct PdbEditorHooks {
    /* New position i takes the child that stood at order[i]. */
    void (*treeReorderChildren)(ProjectWindow *window, PdbTreePath path, const int *order, int count, int flag);
    /* Deletes the children at the positions (as they stood before). */
    void (*treeDeleteChildren)(ProjectWindow *window, PdbTreePath path, const int *positions, int count, int quiet);
    void (*treeRenameNode)(ProjectWindow *window, int objectId, PdbTreePath path);
    void (*treeRenumberNode)(ProjectWindow *window, int newObjectId, PdbTreePath path);
    void (*openTreePath)(ProjectWindow *window, const char *labelPath);
    /* Language module key of a file type (not copied), NULL when no such type. */
    const char *(*languageModuleForType)(ProjectWindow *window, const char *typeName);
    /* New text (freed by the caller with free) with the include options. */
    char *(*includeFlagsForType)(ProjectWindow *window, const char *typeName);
    int (*chooseTargetTypes)(ProjectWindow *window, char **names, const char **types, int count, int nonInteractive);
    int (*suffixRuleTypes)(ProjectWindow *window, char **names, const char **sourceTypes, const char **targetTypes,
                           int count);
    /* The project's own makefile PATH under revision control: with CHECK,
       1 when it is kept there, else 0; without, checks it out for editing
       (0 done, the file writable). */
    int (*checkOutProjectFile)(ProjectWindow *window, const char *path, int check);
    /* The first existing file along the ":"-separated path (shared buffer), or NULL. */
    const char *(*findPath)(const char *name, const char *searchPath);
    /* The working directory the program itself gives a project NAME in
       PROJECTDIR with the separate working layout (malloc, freed by the
       caller), or NULL when it gives none. */
    char *(*defaultWorkingDir)(const char *projectDir, const char *name);
} PdbEditorHooks;

/* Tags runner services of the tools subsystem. */
typedef struct PdbTagsHooks {
    int (*collect)(PdbProject *project, const int *ids, int count, void *a, void *b, void *c);
    int (*removeFiles)(PdbProject *project, char **paths, int count);
    void (*runnerFree)(void *runner);
} PdbTagsHooks;

extern PdbEditorHooks pdbEditorHooks;
extern PdbTagsHooks pdbTagsHooks;

#ifdef __cplusplus
}
#endif

#endif
