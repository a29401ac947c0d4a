/* Editor originator client: registrations with the editor server, opened
 * files (editors) and the reports the server sends about them. */
#ifndef BREV_PROTOCOL_ORIGINATOR_H
#define BREV_PROTOCOL_ORIGINATOR_H

#include <X11/Intrinsic.h>
#include <stdio.h>
#include <sys/types.h>

#include "protocol/editreq.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Called for every report about an editor: FLAG is one of the option flags,
 * DATA NULL or a malloc'ed text that the library does not free (the same
 * text goes to every callback of one report). */
typedef void (*EditorCallbackProc)(XtPointer client_data, long flag, int editor_id, char *data);
/* Called with EDIT_CLOSE when an originator is destroyed. */
typedef void (*OriginatorCallbackProc)(int originator_id, long flag, XtPointer client_data);

/* TCP port of the editor server on the loopback address (9095 at load). */
extern unsigned short BrevPort;

void IDEOpenEditorConnection(void);
/* The connection's stream, NULL while there is none. */
FILE *GetEditorServerConnection(void);
/* Registers an originator; returns its id, 0 when no connection. */
int CreateEditorOriginator(XtAppContext app, const char *user, const char *display,
                           const char *label, int mode, const char *path,
                           OriginatorCallbackProc callback, XtPointer client_data,
                           char **environment);
void DestroyEditorOriginator(int originator_id);
/* Asks the server to open DIR/FILE; returns the editor id, 0 on failure. */
int MbufClientRequestEdit(int originator_id, int open_mode, const char *dir, const char *file,
                          EditorCallbackProc callback, XtPointer client_data, long flags,
                          const char *text, const char *module, const char *edit_action);
int ReloadEditor(int editor_id, const char *dir, const char *file, EditorCallbackProc callback,
                 XtPointer client_data, long flags, const char *text);
void EditorSetCallback(int editor_id, EditorCallbackProc callback, XtPointer client_data);
/* Removes the one callback CALLBACK with CLIENT_DATA of the editor. */
void EditorRemoveCallback(int editor_id, EditorCallbackProc callback, XtPointer client_data);
XtPointer EditorSetUserData(int editor_id, EditorCallbackProc callback, XtPointer client_data);
/* Option keywords with their arguments, ended by NULL; returns 0. */
int ChangeEditorState(int editor_id, ...);
/* Item texts ended by NULL. */
void CreateExternalMenu(int editor_id, const char *title, ...);
void EditorSetOriginatorFlags(int originator_id, long flags);
int GetEditorByName(int originator_id, const char *dir, const char *file);
/* The editor that has the file PATH open for any originator of this client,
 * 0 when none; *CHANGED (when given) is 1 while the server reports unsaved
 * changes in it. */
int GetEditorOfFile(const char *path, int *changed);
/* The full path of the editor's file (not a copy), NULL for an unknown id. */
char *GetNameByEditor(int editor_id);
void ClientRemoveCallback(void);
/* 0 with the user's ids and a malloc'ed copy of the home directory (freed
 * with free), -1 for an unknown user. */
int CheckUser(const char *user, uid_t *uid, gid_t *gid, char **home);

#ifdef __cplusplus
}
#endif
#endif
