// The editing widget of the editor server behind one small table of
// procedures, so that another editor widget can take the plain text
// widget's place without touching the server.
#pragma once

#include <X11/Intrinsic.h>
#include <stddef.h>

#include <string>
#include <vector>

struct EditorSurface;

// Ways of a search: case counts, and towards the start of the text.
enum { kFindCase = 1, kFindBackward = 2 };

// A function of the text, as its language module finds it.
struct EditorFunction {
  int line, end;  // first and last line (END 0 when not known)
  std::string name;
  std::string kind;  // its kind as the language names it ("Method"), or ""
};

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
  // Runs an editing command by its action name: the widget's own
  // ("undo", "redo", "copyToClipboard", "cutToClipboard",
  // "pasteFromClipboard", "prevBookmark", "nextBookmark") and the
  // surface's ("functionPrev", "functionNext", "flashBracket",
  // "gotoBracket", "upperCase", "lowerCase", "complete", "split",
  // "removePane", "paneUp", "paneDown", "collapseFunctions", "expandAll",
  // "removeAllCollapses", "collapseSelection", "collapseBlock",
  // "collapseFunction", "toggleFunction", "removeCollapse", "comment N",
  // "uncomment", "copyPrototype"). Returns 0 with
  // the reason in *WHY when the command had nothing to act on or the
  // surface lacks it.
  int (*command)(EditorSurface *s, const char *action, std::string *why);
  // The outermost widget of the surface, the one its parent lays out.
  Widget (*frame)(EditorSurface *s);
  // Selects the next WHAT from the insertion point on (kFindBackward: the
  // one before it), round the end of the text; 1 when found.
  int (*find)(EditorSurface *s, const char *what, int flags);
  // Types WITH over the selection when the selection is a WHAT as FLAGS
  // find it; 1 when done.
  int (*replace_selection)(EditorSurface *s, const char *what, const char *with, int flags);
  // Replaces every WHAT of the text by WITH; the count.
  int (*replace_all)(EditorSurface *s, const char *what, const char *with, int flags);
  // The word at the insertion point ("" for none).
  std::string (*word)(EditorSurface *s);
  // The functions of the text, in order.
  std::vector<EditorFunction> (*functions)(EditorSurface *s);
  // The editing state as lines "cursor LINE COLUMN", "current TEXT" (the
  // cursor's line), "selection TEXT", "pane N of M", "shown FIRST LAST"
  // (the lines the pane shows, where the surface knows), "collapse marks N
  // collapsed M", "loading" while the rest of a file loads (the rest as
  // far as shown) and "first page drawn while loading" once a new view's
  // first page was (for the owner's programs and tests).
  std::string (*describe)(EditorSurface *s);
  // Gives the keyboard focus to the view of the text last used.
  void (*focus)(EditorSurface *s);
  // As set_text, the bytes of the regular file open as FD, which the
  // surface takes over: a long file shows its first page at once and the
  // rest loads behind it (whatever needs the whole text loads it first).
  // Returns 0, or the errno value of the first read; *EXACT tells as
  // set_text's result does, for the part read. NULL: the server reads the
  // file and gives it to set_text.
  int (*load_file)(EditorSurface *s, int fd, int *exact);
  // As set_text's result, for the whole file (a load still going is
  // finished).
  int (*exact)(EditorSurface *s);
  // Shows the text as it would be saved beside SAVED (the file's bytes on
  // disk) in a window of its own titled TITLE, their lines facing each
  // other and the changes framed (one window a surface: a new comparison
  // replaces it, and it goes with the surface). Returns 1, or 0 with the
  // reason in *WHY (no changes). NULL: the surface cannot.
  int (*compare)(EditorSurface *s, const std::string &saved, const char *title, std::string *why);
  // The services of the text's language module (NULL where the surface
  // has none). The compiler options the owner gave the file (its include
  // flags, for completion) and the folder their relative names start from.
  void (*set_options)(EditorSurface *s, const char *options, const char *dir);
  // The words that complete the word before the insertion point (the
  // module's completion, which also reads the files the text includes,
  // else the nearest longer word of the text), sorted, each whole; the
  // length of that word in *PREFIX. None: the reason in *WHY.
  std::vector<std::string> (*completions)(EditorSurface *s, int *prefix, std::string *why);
  // Types TEXT at the insertion point.
  void (*insert)(EditorSurface *s, const char *text);
  // The menu names of the module's comment styles, which the commands
  // "comment N" (N from 0) put around the selected lines.
  std::vector<std::string> (*comment_styles)(EditorSurface *s);
};

// The plain Motif text widget implementation.
extern const EditorSurfaceOps TextSurfaceOps;
// The source editor widget (XmBeditor) implementation.
extern const EditorSurfaceOps BeditorSurfaceOps;
