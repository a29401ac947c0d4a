// The editing widget of the editor server behind one small table of
// procedures, so that another editor widget can take the plain text
// widget's place without touching the server.
#pragma once

#include <X11/Intrinsic.h>
#include <stddef.h>

#include <string>

struct EditorSurface;

// Called once when the buffer goes from unmodified to modified.
typedef void (*EditorSurfaceChanged)(void *closure);

struct EditorSurfaceOps {
  // Creates the editing widget (managed) as a child of PARENT.
  EditorSurface *(*create)(Widget parent, const char *name, EditorSurfaceChanged changed,
                           void *closure);
  Widget (*widget)(EditorSurface *s);
  // Replaces the buffer with the bytes of *DATA, unmodified and without
  // bookmarks; the surface may take the bytes over, leaving *DATA empty.
  // Files are read and written by the server (edit_files.h). Returns 1
  // when the surface holds the bytes exactly (text() gives them back), 0
  // when it cannot (NUL bytes): the server keeps such a file read-only.
  int (*set_text)(EditorSurface *s, std::string *data);
  // The whole buffer.
  std::string (*text)(EditorSurface *s);
  // The buffer has been written: it counts as unmodified again.
  void (*set_saved)(EditorSurface *s);
  // Moves the insertion point to LINE (1-based) and COLUMN (1-based, 0 keeps
  // the line start) and shows it.
  void (*go_to_line)(EditorSurface *s, long line, long column);
  // Selects the whole of LINE and shows it.
  void (*select_line)(EditorSurface *s, long line);
  void (*set_bookmark)(EditorSurface *s, long line, const char *text);
  void (*clear_bookmarks)(EditorSurface *s);
  // Replaces the first FROM in LINE by TO; 0 when done, -1 when not found.
  int (*replace)(EditorSurface *s, long line, const char *from, const char *to);
  int (*modified)(EditorSurface *s);
  void (*set_read_only)(EditorSurface *s, int read_only);
  // Destroys the editing widget; the record goes with it (also when the
  // widget is destroyed with its parent).
  void (*destroy)(EditorSurface *s);
  // The largest file, in bytes, the surface edits.
  size_t max_bytes;
  // The language of the text: the module MODULE names (any case), or when
  // it is empty the one of the file name PATH.
  void (*set_language)(EditorSurface *s, const char *module, const char *path);
  // Lets the key that the editor's key bindings give to DESCRIPTION
  // ("Save File") activate BUTTON from inside the editor, and shows it.
  void (*bind_key)(EditorSurface *s, Widget button, const char *description);
  // Runs an editing command by its action name ("undo", "redo",
  // "copyToClipboard", "cutToClipboard", "pasteFromClipboard",
  // "prevBookmark", "nextBookmark"); commands the surface lacks do nothing.
  void (*command)(EditorSurface *s, const char *action);
};

// The plain Motif text widget implementation.
extern const EditorSurfaceOps TextSurfaceOps;
// The source editor widget (XmBeditor) implementation.
extern const EditorSurfaceOps BeditorSurfaceOps;
