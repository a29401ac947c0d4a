// The editing widget of the editor server behind one small table of
// procedures, so that another editor widget can take the plain text
// widget's place without touching the server.
#pragma once

#include <X11/Intrinsic.h>

struct EditorSurface;

// Called once when the buffer goes from unmodified to modified.
typedef void (*EditorSurfaceChanged)(void *closure);

struct EditorSurfaceOps {
  // Creates the editing widget (managed) as a child of PARENT.
  EditorSurface *(*create)(Widget parent, const char *name, EditorSurfaceChanged changed,
                           void *closure);
  Widget (*widget)(EditorSurface *s);
  // Replaces the buffer with the file at PATH; 0 or an errno value.
  int (*load)(EditorSurface *s, const char *path);
  // Writes the buffer to PATH, keeping the file's inode; a complete copy
  // goes to a temporary file in the same directory first and is kept when
  // rewriting PATH fails. 0 or an errno value.
  int (*save)(EditorSurface *s, const char *path);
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
};

// The plain Motif text widget implementation.
extern const EditorSurfaceOps TextSurfaceOps;
