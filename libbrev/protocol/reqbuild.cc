// Request building helpers: option lists into set-state requests, item
// lists into menu requests, view ids for queued requests, and copies and
// lookups of environment arrays.
#include "protocol/editreq.h"

#include <stdlib.h>
#include <string.h>

// Turns null-terminated argument lists into the heap strings and arrays that an edit request
// carries, and copies or searches environment arrays. Set-state options end up either as bits in
// the request's flags or as formatted text in its values, while menu items are duplicated one by
// one. The view id can be filled in separately, so a request can be built before its id is known.
extern char **environ;

namespace {

const long kPlainFlags = EDIT_CLOSE | EDIT_DOSAVE | EDIT_UP | EDIT_CLEAR_ALL_BOOKMARKS |
                         EDIT_DOWN | EDIT_KILL | EDIT_HIDE | EDIT_SHOW | EDIT_REFRESH_IDS;
const long kTextOptions = EDIT_MESSAGE | EDIT_TITLE | EDIT_SESSION | EDIT_PRINT_COMMAND |
                          EDIT_FILE_SELECTION_DIR | EDIT_TAB_LABEL | EDIT_MODULE |
                          EDIT_ENVIRONMENT;

// Appends TEXT (taken over, malloc'ed) to the request's valued strings.
void addValue(EditSetStateFields &s, char *text) {
  if (!text) return;
  // The result goes into a separate pointer because a failed realloc leaves the old array valid;
  // only the new text is then dropped.
  char **a = (char **)realloc(s.values, sizeof(char *) * (s.nvalues + 1));
  if (!a) {
    free(text);
    return;
  }
  s.values = a;
  a[s.nvalues++] = text;
}

// Formats into a new malloc'ed string of exactly the needed length.
char *format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));
char *format(const char *fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  int n = vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  if (n < 0) return nullptr;
  char *p = (char *)malloc((size_t)n + 1);
  if (!p) return nullptr;
  // The measuring pass used up the argument list, so it has to be started again before the real
  // formatting.
  va_start(ap, fmt);
  vsnprintf(p, (size_t)n + 1, fmt, ap);
  va_end(ap);
  return p;
}

}  // namespace

void MbufAddOptionsToRequest(EditRequest *request, va_list list) {
  EditSetStateFields &s = request->u.set;
  for (;;) {
    const char *kw = va_arg(list, const char *);
    if (!kw) break;
    long flag = get_option_flag(kw);
    if (flag == 0) continue;
    if (flag & kPlainFlags) {
      s.flags |= flag;
    } else if (flag == EDIT_LINE || flag == EDIT_COLUMN) {
      addValue(s, format("%s %d", kw, va_arg(list, int)));
    } else if (flag == EDIT_BOOKMARK) {
      int line = va_arg(list, int);
      const char *text = va_arg(list, const char *);
      // Both arguments are read before the line is tested, so a bookmark skipped for a line below
      // 1 still leaves the list at the next keyword.
      if (line >= 1) addValue(s, format("%s %d %s", kw, line, text ? text : ""));
    } else if (flag & kTextOptions) {
      const char *text = va_arg(list, const char *);
      addValue(s, format("%s %s", kw, text ? text : ""));
    } else if (flag == EDIT_REPLACE) {
      int n = va_arg(list, int);
      const char *a = va_arg(list, const char *);
      const char *b = va_arg(list, const char *);
      addValue(s, format("%s %d \"%s\" \"%s\"", kw, n, a ? a : "", b ? b : ""));
    }
  }
}

void MbufFillMenuRequest(EditRequest *request, va_list list) {
  EditMenuFields &m = request->u.menu;
  for (;;) {
    const char *item = va_arg(list, const char *);
    if (!item) break;
    char **a = (char **)realloc(m.items, sizeof(char *) * (m.nitems + 1));
    if (!a) break;
    m.items = a;
    a[m.nitems] = strdup(item);
    // A failed strdup leaves the count alone, so the next item reuses the slot.
    if (a[m.nitems]) m.nitems++;
  }
}

void RequestAssigneViewId(EditRequest *request, long view_id) {
  if (request->type == REQ_MENU) request->u.menu.view_id = view_id;
  else if (request->type == REQ_SET_STATE) request->u.set.view_id = view_id;
}

// The result is cut to the length of the format plus extra bytes, so extra must cover what the
// arguments add.
char *make_error_string(const char *fmt, int extra, ...) {
  size_t size = strlen(fmt) + 1 + (extra > 0 ? (size_t)extra : 0);
  char *p = (char *)malloc(size);
  if (!p) return nullptr;
  va_list ap;
  va_start(ap, extra);
  vsnprintf(p, size, fmt, ap);
  va_end(ap);
  return p;
}

// The array is null both for an empty environment and when its allocation fails. Otherwise the
// caller owns the array and its strings.
int AddUserEnvironment(char ***array, char **environment) {
  char **env = environment ? environment : environ;
  int n = 0;
  while (env && env[n]) n++;
  if (n == 0) {
    *array = nullptr;
    return 0;
  }
  char **copy = (char **)malloc(sizeof(char *) * ((size_t)n + 1));
  if (!copy) {
    *array = nullptr;
    return 0;
  }
  int k = 0;
  for (int i = 0; i < n; i++)
    if ((copy[k] = strdup(env[i]))) k++;
  copy[k] = nullptr;
  *array = copy;
  return k;
}

char **EditorCopyEnvironment(char **environment) {
  char **copy;
  AddUserEnvironment(&copy, environment);
  return copy;
}

char *getenv_from(const char *name, char **environment) {
  char **env = environment ? environment : environ;
  size_t n = strlen(name);
  // Testing for '=' at offset n rejects longer names: "HOME" skips "HOMEDIR=x" but matches
  // "HOME=/r", giving a pointer to offset 5 inside that entry, not a copy.
  for (; env && *env; env++)
    if (!strncmp(*env, name, n) && (*env)[n] == '=') return *env + n + 1;
  return nullptr;
}
