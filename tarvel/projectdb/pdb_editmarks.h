/* Edit marks: a user's pending insert or delete of a target or macro, and
 * of one member (prerequisite word, macro word) of it. The database works
 * on behalf of no user, so it only carries the marks found in a makefile
 * through to the next write. Texts returned as new are freed with free. */
#ifndef TARVEL_PROJECTDB_PDB_EDITMARKS_H
#define TARVEL_PROJECTDB_PDB_EDITMARKS_H

#include "projectdb/pdb_types.h"

#ifdef __cplusplus
extern "C" {
#endif

#define PDB_EDIT_DELETE 1
#define PDB_EDIT_INSERT 2

/* Always NULL: the database has no current user. */
const char *PdbCurrentUser(void);
/* Sets the object's mark: the edit user becomes a copy of user, bit 0 for
 * kind 1 (delete), bit 1 for kind 2 (insert), the other bit cleared.
 * 0, or 514 for an id that names no live target or macro. */
int PdbSetEditMark(PdbProject *project, int id, const char *user, int kind);
/* The object's mark: 0 none, 1 delete, 2 insert; *user (may be NULL) gets
 * the user (not copied). -1 and 514 for a bad id. */
int PdbGetEditMark(PdbProject *project, int id, const char **user);
/* Pushes a member record (copies of user and member) at the head of the
 * object's list. 0 or 514. */
int PdbAddMemberEdit(PdbProject *project, int id, const char *user, const char *member, int kind);
/* New text: the object's name, for a macro "$(NAME)". NULL and 514 for a
 * bad id. */
char *PdbMemberText(PdbProject *project, int id);
/* Every object and member is visible: there is no current user. */
int PdbIsVisibleToUser(PdbProject *project, int id);
int PdbMemberVisible(PdbProject *project, int parentId, int memberId);
/* Frees the member records whose member text is no longer a word of the
 * object's text (a target's prerequisites, a macro's value); all of them
 * when the text has no words. */
void PdbPruneMemberEdits(PdbProject *project, int id);

#ifdef __cplusplus
}
#endif

#endif
