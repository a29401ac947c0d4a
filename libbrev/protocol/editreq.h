/* Editor request protocol: the request record, its option flags, the
 * message readers and writers of both directions, the request building
 * helpers and the line reader of the editor connection. */
#ifndef BREV_PROTOCOL_EDITREQ_H
#define BREV_PROTOCOL_EDITREQ_H

#include <stdarg.h>
#include <stdio.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Type codes of the message kinds (5 and 9 carry no kind). */
enum {
  REQ_OPEN_FILE = 0,          /* 'o' client to server */
  REQ_CREATE_ORIGINATOR = 1,  /* 'r' client to server */
  REQ_DELETE_ORIGINATOR = 2,  /* 'k' client to server */
  REQ_ORIGINATOR_INFO = 3,    /* 'I' server to client */
  REQ_MENU = 4,               /* 'M' client to server */
  REQ_RESPONCE = 6,           /* 'R' server to client */
  REQ_STATE_INFO = 7,         /* 'S' server to client */
  REQ_SET_STATE = 8,          /* 's' both */
  REQ_ORIGINATOR_FLAGS = 10   /* 'f' client to server */
};

/* Option flags (keywords of get_option_flag). */
#define EDIT_VIEW                 0x2L
#define EDIT_CHANGES              0x10L
#define EDIT_SAVED                0x20L
#define EDIT_CLOSE                0x40L
#define EDIT_LINE                 0x80L
#define EDIT_COLUMN               0x100L
#define EDIT_DOSAVE               0x200L
#define EDIT_BOOKMARK             0x400L
#define EDIT_UP                   0x800L
#define EDIT_CLEAR_ALL_BOOKMARKS  0x2000L
#define EDIT_MESSAGE              0x4000L
#define EDIT_DOWN                 0x8000L
#define EDIT_TITLE                0x10000L
#define EDIT_KILL                 0x20000L
#define EDIT_HIDE                 0x40000L
#define EDIT_SHOW                 0x80000L
#define EDIT_SESSION              0x100000L
#define EDIT_REOPEN               0x200000L
#define EDIT_RELOAD               0x400000L
#define EDIT_PRINT_COMMAND        0x800000L
#define EDIT_FILE_SELECTION_DIR   0x1000000L
#define EDIT_TAB_LABEL            0x2000000L
#define EDIT_MODULE               0x4000000L
#define EDIT_ENVIRONMENT          0x8000000L
#define EDIT_REPLACE              0x10000000L
#define EDIT_REFRESH_IDS          0x20000000L
/* Originator flags (message 'f'); never mixed with the option flags. */
#define ORIG_BURST_BEGIN          0x2L
#define ORIG_BURST_END            0x4L
#define ORIG_RESTORE_ORDER        0x8L

/* Size of the buffer a message is read into, and the longest wrapped line. */
#define EDITREQ_LINE_BUFFER 12285
#define EDITREQ_WRAP_WIDTH 8190

/* 'o': open a file in a view, or reload it into an existing view. */
typedef struct {
  long view_id;     /* target view, 0 for a new view */
  long request_id;
  long mode;        /* open mode; the editor id for a reload */
  long orig_id;     /* originator server id */
  char *dir;        /* may be NULL */
  char *file;
  char *user;
  char *display;    /* may be NULL */
  char *text;       /* may be NULL */
  char *label;      /* may be NULL */
  char *module;     /* may be NULL */
  char *options;    /* edit action text, may be NULL */
  long view;        /* 1: read-only view */
  long burst;       /* 0 none, 1 begin, 2 end */
} EditOpenFields;

/* 'r': register an originator. */
typedef struct {
  long reg_id;
  char *user;
  char *display;
  char *label;       /* may be NULL */
  char *search_path; /* may be NULL */
  char *path_text;   /* may be NULL */
  char **env;        /* "NAME=value" entries, may be NULL */
  long nenv;
  long mode;         /* 0, 1 or 2 */
} EditCreateFields;

typedef struct { long orig_id; } EditDeleteFields;              /* 'k' */
typedef struct { long reg_id; long orig_id; } EditInfoFields;   /* 'I' */

typedef struct {     /* 'M' */
  long view_id;
  char *title;
  char **items;
  long nitems;
} EditMenuFields;

typedef struct {     /* 'R' */
  long view_id;
  long number;       /* the 'i' line */
  long request_id;
  char *error;       /* NULL when the open succeeded */
} EditResponceFields;

typedef struct {     /* 'S' */
  long view_id;
  long number;       /* the 'i' line */
  long changed;      /* 1 changes, 0 saved */
} EditStateInfoFields;

typedef struct {     /* 's' */
  long view_id;
  long number;       /* second head number, 0 from the client */
  long flags;
  char **values;     /* "keyword value" strings */
  long nvalues;
} EditSetStateFields;

typedef struct { long orig_id; long flags; } EditOrigFlagsFields; /* 'f' */

/* One message of the protocol; all zero before a message is read. */
typedef struct EditRequest {
  int type;
  union {
    EditOpenFields open;
    EditCreateFields create;
    EditDeleteFields del;
    EditInfoFields info;
    EditMenuFields menu;
    EditResponceFields resp;
    EditStateInfoFields state;
    EditSetStateFields set;
    EditOrigFlagsFields oflags;
  } u;
} EditRequest;

/* The flag value of an option keyword; 0 for an unknown keyword. */
long get_option_flag(const char *keyword);

/* Reads one message from STREAM into REQUEST (cleared first). Returns the
 * number of lines read after the head line, or 0 when nothing could be read,
 * the kind is unknown or the message is incomplete. Strings stored in the
 * record are malloc'ed; release them with FreeRequest. */
int GetEditRequest(EditRequest *request, FILE *stream);
int DoOpenFileRequest(EditRequest *request, char *buffer, int size, FILE *stream);
int DoCreateOriginatorRequest(EditRequest *request, char *buffer, int size, FILE *stream);
int DoDeleteOriginatorRequest(EditRequest *request, char *buffer, int size, FILE *stream);
int DoOriginatorInfo(EditRequest *request, char *buffer, int size, FILE *stream);
int DoMenuRequest(EditRequest *request, char *buffer, int size, FILE *stream);
int DoResponceMsg(EditRequest *request, char *buffer, int size, FILE *stream);
int DoStateRequest(EditRequest *request, char *buffer, int size, FILE *stream);
int DoSetStateRequest(EditRequest *request, char *buffer, int size, FILE *stream);
int DoOriginatorFlags(EditRequest *request, char *buffer, int size, FILE *stream);

/* Writes the message of REQUEST's type to STREAM and flushes it; returns 0
 * (also for types that carry no kind, which write nothing). */
int SendRequest(EditRequest *request, FILE *stream);
int SendOpenFileRequest(EditRequest *request, FILE *stream);
int SendCreateOriginatorRequest(EditRequest *request, FILE *stream);
int SendDeleteOriginatorRequest(EditRequest *request, FILE *stream);
int SendOriginatorInfo(EditRequest *request, FILE *stream);
int SendMenuRequest(EditRequest *request, FILE *stream);
int SendResponceMsg(EditRequest *request, FILE *stream);
int SendStateInfo(EditRequest *request, FILE *stream);
int SendSetStateRequest(EditRequest *request, FILE *stream);
int SendSetOriginatorFlags(EditRequest *request, FILE *stream);

/* Frees what REQUEST owns and zeroes the fields of its kind; the type stays. */
void FreeRequest(EditRequest *request);

/* Request building helpers. */
void MbufAddOptionsToRequest(EditRequest *request, va_list list);
void MbufFillMenuRequest(EditRequest *request, va_list list);
void RequestAssigneViewId(EditRequest *request, long view_id);
/* Returns a malloc'ed formatted text of strlen(FORMAT) + 1 + EXTRA bytes
 * (the caller frees it with free), NULL when out of memory. */
char *make_error_string(const char *format, int extra, ...);
/* Copies ENVIRONMENT (the process environment when NULL) into a new
 * NULL-terminated array of malloc'ed strings stored through ARRAY; returns
 * the count. An empty environment stores NULL and returns 0. Free the
 * entries and the array with free. */
int AddUserEnvironment(char ***array, char **environment);
/* Returns such a copy, or NULL when the environment has no entries. */
char **EditorCopyEnvironment(char **environment);
/* Returns the value of NAME in ENVIRONMENT (the process environment when
 * NULL) as a pointer into the entry, not a copy; NULL when absent. */
char *getenv_from(const char *name, char **environment);

/* Line reader of the editor connection: reads one line from STREAM's
 * descriptor without the stream's buffer, fgets-style, waiting up to 3
 * seconds (10 ms on a non-blocking descriptor) for data. Returns the number
 * of characters stored; 0 when nothing could be read. */
int my_fgets(char *buffer, int size, FILE *stream);
/* Empties the descriptor's ring and closes STREAM; returns fclose's result. */
int my_fclose(FILE *stream);

#ifdef __cplusplus
}
#endif
#endif
