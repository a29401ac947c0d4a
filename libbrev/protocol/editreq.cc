// Messages of the editor request protocol: option keywords, the parser and
// the writer of every kind, and the release of a request record.
#include "protocol/editreq.h"

#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

// How an option keyword travels in a set-state message.
enum OptionKind { OPT_OTHER, OPT_FLAG, OPT_VALUED };

struct OptionKeyword {
  const char *name;
  long value;
  OptionKind kind;
};

// Looked up in this order by exact comparison.
const OptionKeyword kOptions[] = {
    {"view", EDIT_VIEW, OPT_OTHER},
    {"line", EDIT_LINE, OPT_VALUED},
    {"column", EDIT_COLUMN, OPT_VALUED},
    {"dontclone", 0, OPT_OTHER},
    {"changes", EDIT_CHANGES, OPT_OTHER},
    {"saved", EDIT_SAVED, OPT_OTHER},
    {"icon", 0, OPT_OTHER},
    {"up", EDIT_UP, OPT_FLAG},
    {"down", EDIT_DOWN, OPT_FLAG},
    {"dosave", EDIT_DOSAVE, OPT_FLAG},
    {"close", EDIT_CLOSE, OPT_FLAG},
    {"kill", EDIT_KILL, OPT_FLAG},
    {"bookmark", EDIT_BOOKMARK, OPT_VALUED},
    {"clear_all_bookmarks", EDIT_CLEAR_ALL_BOOKMARKS, OPT_FLAG},
    {"message", EDIT_MESSAGE, OPT_VALUED},
    {"file_selection_dir", EDIT_FILE_SELECTION_DIR, OPT_VALUED},
    {"tab_label", EDIT_TAB_LABEL, OPT_VALUED},
    {"title", EDIT_TITLE, OPT_VALUED},
    {"hide", EDIT_HIDE, OPT_FLAG},
    {"show", EDIT_SHOW, OPT_FLAG},
    {"session", EDIT_SESSION, OPT_VALUED},
    {"reload", EDIT_RELOAD, OPT_OTHER},
    {"reopen", EDIT_REOPEN, OPT_OTHER},
    {"print_command", EDIT_PRINT_COMMAND, OPT_VALUED},
    {"module", EDIT_MODULE, OPT_VALUED},
    {"environment", EDIT_ENVIRONMENT, OPT_VALUED},
    {"replace", EDIT_REPLACE, OPT_VALUED},
    {"burst_begin", ORIG_BURST_BEGIN, OPT_OTHER},
    {"burst_end", ORIG_BURST_END, OPT_OTHER},
    {"restore-order", ORIG_RESTORE_ORDER, OPT_OTHER},
    {"refresh-ids", EDIT_REFRESH_IDS, OPT_FLAG},
};

// Flags a set-state message carries without a value, in writing order.
const char *const kStateFlagOrder[] = {"dosave", "close", "kill", "up", "down", "hide",
                                       "show", "clear_all_bookmarks", "refresh-ids"};

const OptionKeyword *findOption(const char *word, size_t len) {
  for (const OptionKeyword &k : kOptions)
    if (strlen(k.name) == len && strncmp(k.name, word, len) == 0) return &k;
  return nullptr;
}

// Writes PREFIX and VALUE with the continuation rules: a newline inside the
// value becomes a newline and "\", and every 8190 characters on one line
// are followed by a newline and "/". The value ends with a newline.
void putValue(FILE *s, const char *prefix, const char *value) {
  fputs(prefix, s);
  int count = 0;
  for (const char *p = value ? value : ""; *p; p++) {
    if (*p == '\n') {
      fputs("\n\\", s);
      count = 0;
      continue;
    }
    if (count == EDITREQ_WRAP_WIDTH) {
      fputs("\n/", s);
      count = 0;
    }
    fputc(*p, s);
    count++;
  }
  fputc('\n', s);
}

int finish(FILE *s, char end) {
  fprintf(s, "%c\n", end);
  fflush(s);
  return 0;
}

// The value that continuation lines extend, gathered in one growing string
// and stored back into its field (a malloc'ed string) once the value ends,
// so that joining a long wrapped value costs time in proportion to it.
struct Continued {
  char **field = nullptr;
  std::string text;

  void append(char **target, const char *piece, bool newline) {
    if (field != target) {
      store();
      field = target;
      text = *target ? *target : "";
    }
    if (newline) text += '\n';
    text += piece;
  }
  void store() {
    if (!field) return;
    char *p = strdup(text.c_str());
    if (p) {
      free(*field);
      *field = p;
    }
    field = nullptr;
    text.clear();
  }
};

// Appends a copy of TEXT to a malloc'ed string array.
void appendString(char ***array, long *count, const char *text) {
  // The room doubles each time the count reaches a power of two, so that
  // a message of many values is read in time linear in their number.
  long n = *count;
  if ((n & (n - 1)) == 0) {
    char **a = (char **)realloc(*array, sizeof(char *) * (n ? (size_t)n * 2 : 1));
    if (!a) return;
    *array = a;
  }
  (*array)[n] = strdup(text);
  if ((*array)[n]) (*count)++;
}

// What one read from the stream gave.
enum LineKind { LINE_NONE, LINE_END, LINE_FIELD, LINE_CONT };

// Reading state of one message: the lines read after the head line, and
// whether a line over the buffer's size broke the message.
struct MsgReader {
  FILE *stream;
  char *buf;
  int size;
  int count;
  bool broken;
};

// Reads the next line. A field line has its newline removed; a continuation
// line ("/" or "\" first) is kept for joinLine; a line of fewer than three
// characters ends the message; a line longer than the buffer breaks it.
LineKind nextLine(MsgReader &r) {
  int n = my_fgets(r.buf, r.size, r.stream);
  if (n <= 0) return LINE_NONE;
  r.count++;
  if (r.buf[n - 1] != '\n' && n >= r.size - 1) {
    r.broken = true;
    return LINE_NONE;
  }
  int length = n;  // the newline counted
  if (r.buf[n - 1] == '\n') r.buf[--n] = '\0';
  // A continuation line; "\" alone stands for an empty line inside a value.
  if (r.buf[0] == '/' || r.buf[0] == '\\') return LINE_CONT;
  if (length < 3) return LINE_END;
  return LINE_FIELD;
}

// Reads a signed number at *P and moves *P after it.
long headNumber(char **p) {
  char *end;
  long v = strtol(*p, &end, 10);
  *p = end;
  return v;
}

// Strips the head line's newline; returns the text after the kind letter.
char *headText(char *buffer) {
  size_t n = strlen(buffer);
  if (n && buffer[n - 1] == '\n') buffer[n - 1] = '\0';
  return buffer + 1;
}

// The text after the first word of LINE and the blanks that follow it.
const char *afterWord(const char *line) {
  while (*line && *line != ' ' && *line != '\t') line++;
  while (*line == ' ' || *line == '\t') line++;
  return line;
}

size_t wordLength(const char *s) {
  size_t n = 0;
  while (s[n] && s[n] != ' ' && s[n] != '\t') n++;
  return n;
}

// Discards input in pieces of at most three characters until nothing comes.
int drain(MsgReader &r) {
  char piece[4];
  while (my_fgets(piece, sizeof piece, r.stream) > 0) {
  }
  return r.count;
}

// How a message that ends badly is answered.
enum Incomplete { FAIL, DRAIN };

// Reads the lines of a message after its head line up to the end line END.
// Each field line (tag letter, blank, value) goes to FIELD(line, last),
// which returns false to reject the message and may point LAST at the value
// that continuation lines extend (LAST starts at FIRST). Returns the number
// of lines read for a complete message, else 0; with DRAIN a message that
// ends without END or stops is drained and the count returned.
template <typename Field>
int readFields(FILE *stream, char *buffer, int size, char end, Incomplete incomplete, char **first,
               Field field) {
  MsgReader r = {stream, buffer, size, 0, false};
  char **last = first;
  Continued value;
  for (;;) {
    LineKind kind = nextLine(r);
    if (kind != LINE_CONT) value.store();
    switch (kind) {
      case LINE_NONE:
        return incomplete == DRAIN && !r.broken ? drain(r) : 0;
      case LINE_END:
        if (buffer[0] == end) return r.count;
        return incomplete == DRAIN ? drain(r) : 0;
      case LINE_CONT:
        if (last) value.append(last, buffer + 1, buffer[0] == '\\');
        break;
      case LINE_FIELD:
        if (!field((const char *)buffer, last)) return 0;
        break;
    }
  }
}

// Stores a copy of VALUE in *FIELD and makes it the value continuations extend.
void storeValue(char **field, const char *value, char **&last) {
  free(*field);
  *field = strdup(value);
  last = field;
}

}  // namespace

long get_option_flag(const char *keyword) {
  if (!keyword) return 0;
  const OptionKeyword *k = findOption(keyword, strlen(keyword));
  return k ? k->value : 0;
}

int DoOpenFileRequest(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditOpenFields &o = rq->u.open;
  rq->type = REQ_OPEN_FILE;
  char *p = headText(buffer);
  o.view_id = headNumber(&p);
  o.request_id = headNumber(&p);
  o.mode = headNumber(&p);
  return readFields(stream, buffer, size, 'E', FAIL, nullptr, [&](const char *line, char **&last) {
    const char *v = line + 2;
    last = nullptr;
    switch (line[0]) {
      case 'C': storeValue(&o.text, v, last); break;
      case 'D': storeValue(&o.dir, v, last); break;
      case 'K': storeValue(&o.label, v, last); break;
      case 'P': storeValue(&o.file, v, last); break;
      case 'U': storeValue(&o.user, v, last); break;
      case 'd': storeValue(&o.display, v, last); break;
      case 'e': storeValue(&o.options, v, last); break;
      case 'i': o.orig_id = strtol(v, nullptr, 0); break;
      case 'O': {
        size_t n = wordLength(v);
        if (n == 4 && !strncmp(v, "view", 4)) o.view = 1;
        else if (n == 11 && !strncmp(v, "burst_begin", 11)) o.burst = 1;
        else if (n == 9 && !strncmp(v, "burst_end", 9)) o.burst = 2;
        else if (n == 6 && !strncmp(v, "module", 6)) storeValue(&o.module, afterWord(v), last);
        break;
      }
    }
    return true;
  });
}

int DoCreateOriginatorRequest(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditCreateFields &c = rq->u.create;
  rq->type = REQ_CREATE_ORIGINATOR;
  char *p = headText(buffer);
  c.reg_id = headNumber(&p);
  return readFields(stream, buffer, size, 'E', FAIL, nullptr, [&](const char *line, char **&last) {
    const char *v = line + 2;
    last = nullptr;
    switch (line[0]) {
      case 'U': storeValue(&c.user, v, last); break;
      case 'd': storeValue(&c.display, v, last); break;
      case 'K': storeValue(&c.label, v, last); break;
      case 'P': storeValue(&c.search_path, v, last); break;
      case 'C': storeValue(&c.path_text, v, last); break;
      case 'e': c.mode = strtol(v, nullptr, 0); break;
      case 'O':
        if (!strncmp(v, "environment", 11)) {
          appendString(&c.env, &c.nenv, strlen(line) >= 14 ? line + 14 : "");
          last = c.nenv ? &c.env[c.nenv - 1] : nullptr;
        }
        break;
      default:
        return false;
    }
    return true;
  });
}

// Reads the rest of a message whose only field is the number of an 'i'
// line, into *NUMBER; other field lines are ignored.
static int readNumberMessage(long *number, char *buffer, int size, FILE *stream) {
  return readFields(stream, buffer, size, 'E', FAIL, nullptr, [&](const char *line, char **&) {
    if (line[0] == 'i') *number = strtol(line + 2, nullptr, 0);
    return true;
  });
}

int DoDeleteOriginatorRequest(EditRequest *rq, char *buffer, int size, FILE *stream) {
  rq->type = REQ_DELETE_ORIGINATOR;
  return readNumberMessage(&rq->u.del.orig_id, buffer, size, stream);
}

int DoOriginatorInfo(EditRequest *rq, char *buffer, int size, FILE *stream) {
  rq->type = REQ_ORIGINATOR_INFO;
  char *p = headText(buffer);
  rq->u.info.reg_id = headNumber(&p);
  return readNumberMessage(&rq->u.info.orig_id, buffer, size, stream);
}

int DoMenuRequest(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditMenuFields &m = rq->u.menu;
  rq->type = REQ_MENU;
  char *p = headText(buffer);
  m.view_id = headNumber(&p);
  while (*p == ' ' || *p == '\t') p++;
  m.title = strdup(p);
  return readFields(stream, buffer, size, 'm', DRAIN, &m.title, [&](const char *line, char **&last) {
    if (line[0] != 'i') return false;
    appendString(&m.items, &m.nitems, line + 2);
    last = m.nitems ? &m.items[m.nitems - 1] : nullptr;
    return true;
  });
}

int DoResponceMsg(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditResponceFields &o = rq->u.resp;
  rq->type = REQ_RESPONCE;
  char *p = headText(buffer);
  o.view_id = headNumber(&p);
  o.request_id = headNumber(&p);
  return readFields(stream, buffer, size, 'E', FAIL, nullptr, [&](const char *line, char **&last) {
    last = nullptr;
    if (line[0] == 'i') {
      o.number = strtol(line + 2, nullptr, 0);
    } else if (line[0] == 'O' && wordLength(line + 2) == 7 && !strncmp(line + 2, "message", 7)) {
      // The keyword alone is success; after a blank comes the error text,
      // which may be empty.
      const char *text = afterWord(line + 2);
      free(o.error);
      o.error = line[9] ? strdup(text) : nullptr;
      last = &o.error;
    }
    return true;
  });
}

int DoStateRequest(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditStateInfoFields &s = rq->u.state;
  rq->type = REQ_STATE_INFO;
  char *p = headText(buffer);
  s.view_id = headNumber(&p);
  return readFields(stream, buffer, size, 'E', FAIL, nullptr, [&](const char *line, char **&) {
    if (line[0] == 'i') s.number = strtol(line + 2, nullptr, 0);
    else if (line[0] == 'O' && !strcmp(line + 2, "changes")) s.changed = 1;
    else if (line[0] == 'O' && !strcmp(line + 2, "saved")) s.changed = 0;
    return true;
  });
}

int DoSetStateRequest(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditSetStateFields &s = rq->u.set;
  rq->type = REQ_SET_STATE;
  char *p = headText(buffer);
  s.view_id = headNumber(&p);
  s.number = headNumber(&p);
  return readFields(stream, buffer, size, 'E', DRAIN, nullptr, [&](const char *line, char **&last) {
    last = nullptr;
    const char *word = line + 2;
    const OptionKeyword *k = findOption(word, wordLength(word));
    if (!k || k->kind == OPT_OTHER) return true;
    s.flags |= k->value;
    if (k->kind == OPT_VALUED) {
      appendString(&s.values, &s.nvalues, word);
      last = s.nvalues ? &s.values[s.nvalues - 1] : nullptr;
    }
    return true;
  });
}

int DoOriginatorFlags(EditRequest *rq, char *buffer, int size, FILE *stream) {
  EditOrigFlagsFields &f = rq->u.oflags;
  rq->type = REQ_ORIGINATOR_FLAGS;
  char *p = headText(buffer);
  f.orig_id = headNumber(&p);
  return readFields(stream, buffer, size, 'E', FAIL, nullptr, [&](const char *line, char **&) {
    if (line[0] == 'O') f.flags |= get_option_flag(line + 2);
    return true;
  });
}

int GetEditRequest(EditRequest *request, FILE *stream) {
  memset(request, 0, sizeof *request);
  char buffer[EDITREQ_LINE_BUFFER];
  int n = my_fgets(buffer, sizeof buffer, stream);
  if (n <= 0) return 0;
  if (buffer[n - 1] != '\n' && n >= (int)sizeof buffer - 1) return 0;
  int size = sizeof buffer;
  switch (buffer[0]) {
    case 'o': return DoOpenFileRequest(request, buffer, size, stream);
    case 'r': return DoCreateOriginatorRequest(request, buffer, size, stream);
    case 'k': return DoDeleteOriginatorRequest(request, buffer, size, stream);
    case 'I': return DoOriginatorInfo(request, buffer, size, stream);
    case 'M': return DoMenuRequest(request, buffer, size, stream);
    case 'R': return DoResponceMsg(request, buffer, size, stream);
    case 'S': return DoStateRequest(request, buffer, size, stream);
    case 's': return DoSetStateRequest(request, buffer, size, stream);
    case 'f': return DoOriginatorFlags(request, buffer, size, stream);
    default: return 0;
  }
}

int SendOpenFileRequest(EditRequest *rq, FILE *s) {
  const EditOpenFields &o = rq->u.open;
  fprintf(s, "o %ld %ld %ld\ni %ld\n", o.view_id, o.request_id, o.mode, o.orig_id);
  if (o.dir) putValue(s, "D ", o.dir);
  putValue(s, "P ", o.file);
  putValue(s, "U ", o.user);
  if (o.display) putValue(s, "d ", o.display);
  if (o.text) putValue(s, "C ", o.text);
  if (o.label) putValue(s, "K ", o.label);
  if (o.module) putValue(s, "O module ", o.module);
  if (o.view) fputs("O view\n", s);
  if (o.burst == 1) fputs("O burst_begin\n", s);
  else if (o.burst == 2) fputs("O burst_end\n", s);
  if (o.options) putValue(s, "e ", o.options);
  return finish(s, 'E');
}

int SendCreateOriginatorRequest(EditRequest *rq, FILE *s) {
  const EditCreateFields &c = rq->u.create;
  fprintf(s, "r %ld\n", c.reg_id);
  putValue(s, "U ", c.user);
  putValue(s, "d ", c.display);
  if (c.label) putValue(s, "K ", c.label);
  if (c.search_path) putValue(s, "P ", c.search_path);
  if (c.path_text) putValue(s, "C ", c.path_text);
  fprintf(s, "e %ld\n", c.mode);
  for (long i = 0; c.env && i < c.nenv; i++) putValue(s, "O environment ", c.env[i]);
  return finish(s, 'E');
}

int SendDeleteOriginatorRequest(EditRequest *rq, FILE *s) {
  fprintf(s, "k\ni %ld\n", rq->u.del.orig_id);
  return finish(s, 'E');
}

int SendOriginatorInfo(EditRequest *rq, FILE *s) {
  fprintf(s, "I %ld\ni %ld\n", rq->u.info.reg_id, rq->u.info.orig_id);
  return finish(s, 'E');
}

int SendMenuRequest(EditRequest *rq, FILE *s) {
  const EditMenuFields &m = rq->u.menu;
  fprintf(s, "M %ld ", m.view_id);
  putValue(s, "", m.title);
  for (long i = 0; m.items && i < m.nitems; i++) putValue(s, "i ", m.items[i]);
  return finish(s, 'm');
}

int SendResponceMsg(EditRequest *rq, FILE *s) {
  const EditResponceFields &o = rq->u.resp;
  fprintf(s, "R %ld %ld\ni %ld\n", o.view_id, o.request_id, o.number);
  if (o.error) putValue(s, "O message ", o.error);
  else fputs("O message\n", s);
  return finish(s, 'E');
}

int SendStateInfo(EditRequest *rq, FILE *s) {
  const EditStateInfoFields &o = rq->u.state;
  fprintf(s, "S %ld\ni %ld\nO %s\n", o.view_id, o.number, o.changed ? "changes" : "saved");
  return finish(s, 'E');
}

int SendSetStateRequest(EditRequest *rq, FILE *s) {
  const EditSetStateFields &o = rq->u.set;
  fprintf(s, "s %ld %ld\n", o.view_id, o.number);
  for (long i = 0; o.values && i < o.nvalues; i++) putValue(s, "O ", o.values[i]);
  for (const char *name : kStateFlagOrder)
    if (o.flags & get_option_flag(name)) fprintf(s, "O %s\n", name);
  return finish(s, 'E');
}

int SendSetOriginatorFlags(EditRequest *rq, FILE *s) {
  const EditOrigFlagsFields &f = rq->u.oflags;
  fprintf(s, "f %ld\n", f.orig_id);
  if (f.flags & ORIG_BURST_BEGIN) fputs("O burst_begin\n", s);
  if (f.flags & ORIG_BURST_END) fputs("O burst_end\n", s);
  if (f.flags & ORIG_RESTORE_ORDER) fputs("O restore-order\n", s);
  return finish(s, 'E');
}

int SendRequest(EditRequest *rq, FILE *s) {
  if (!rq || !s) return 0;
  switch (rq->type) {
    case REQ_OPEN_FILE: return SendOpenFileRequest(rq, s);
    case REQ_CREATE_ORIGINATOR: return SendCreateOriginatorRequest(rq, s);
    case REQ_DELETE_ORIGINATOR: return SendDeleteOriginatorRequest(rq, s);
    case REQ_ORIGINATOR_INFO: return SendOriginatorInfo(rq, s);
    case REQ_MENU: return SendMenuRequest(rq, s);
    case REQ_RESPONCE: return SendResponceMsg(rq, s);
    case REQ_STATE_INFO: return SendStateInfo(rq, s);
    case REQ_SET_STATE: return SendSetStateRequest(rq, s);
    case REQ_ORIGINATOR_FLAGS: return SendSetOriginatorFlags(rq, s);
    default: return 0;
  }
}

static void freeArray(char **a, long n) {
  for (long i = 0; a && i < n; i++) free(a[i]);
  free(a);
}

void FreeRequest(EditRequest *rq) {
  if (!rq) return;
  switch (rq->type) {
    case REQ_OPEN_FILE: {
      EditOpenFields &o = rq->u.open;
      char *strings[] = {o.dir, o.file, o.user, o.display, o.text, o.label, o.module, o.options};
      for (char *p : strings) free(p);
      memset(&o, 0, sizeof o);
      break;
    }
    case REQ_CREATE_ORIGINATOR: {
      EditCreateFields &c = rq->u.create;
      char *strings[] = {c.user, c.display, c.search_path, c.label, c.path_text};
      for (char *p : strings) free(p);
      freeArray(c.env, c.nenv);
      memset(&c, 0, sizeof c);
      break;
    }
    case REQ_MENU:
      freeArray(rq->u.menu.items, rq->u.menu.nitems);
      free(rq->u.menu.title);
      memset(&rq->u.menu, 0, sizeof rq->u.menu);
      break;
    case REQ_RESPONCE:
      free(rq->u.resp.error);
      memset(&rq->u.resp, 0, sizeof rq->u.resp);
      break;
    case REQ_SET_STATE:
      if (rq->u.set.values) {
        freeArray(rq->u.set.values, rq->u.set.nvalues);
        memset(&rq->u.set, 0, sizeof rq->u.set);
      }
      break;
    default:
      break;
  }
}
