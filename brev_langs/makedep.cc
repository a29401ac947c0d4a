// Include dependencies of the C family and Fortran: reading the names a file
// includes (MakeDep) and resolving them against the including file's
// directory and the project's include directories (CollectDeps).  Plain
// libc only, like the rest of the plug-in.
#include "depend.h"

#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works in two passes over a linked list of records. MakeDep_c or MakeDep_f must first fill a
// record's name lists from its text; CollectDeps_c or CollectDeps_f then points each name it can
// place at a record, asking the caller's callback for a new record when a file exists but is not
// listed. The search list lives in file-level variables, built at the start of a CollectDeps call
// and released at its end, so two such calls must not overlap. Paths go through one static
// canonicalising buffer, so a result must be copied before the next path is canonicalised.
const int kPathSize = 4096;

const char *const systemDirs[] = {"/usr/include", "/usr/X11", "/usr/X386", "/usr/openwin",
                                  "/usr/local",   "/usr/visix", "/usr/lib", nullptr};

// The include directory list of one CollectDeps call.
struct IncludeDir {
  char *path;
  ino_t inode;
};
IncludeDir *afInclude;
int nfInclude;

// Newline is left out on purpose: GetIncludePaths tests for it separately, and the scanners rely
// on it to stop a blank run at the end of a line.
bool isBlank(char c)
{
  return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\r';
}

bool isLetter(char c)
{
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
  return c >= '0' && c <= '9';
}

char upper(char c)
{
  return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

// Copies at most n characters of text into a new NUL-ended buffer.
char *copyN(const char *text, size_t n)
{
  char *s = (char *)malloc(n + 1);
  if (!s)
    return nullptr;
  memcpy(s, text, n);
  s[n] = '\0';
  return s;
}

bool startsWithSystemDir(const char *path)
{
  for (int i = 0; systemDirs[i]; i++)
    if (strncmp(path, systemDirs[i], strlen(systemDirs[i])) == 0)
      return true;
  return false;
}

// Resetting both variables matters as much as freeing: the next addIncludeDir passes the pointer
// to realloc, which must then see NULL and a count of 0.
void freeIncludeDirs()
{
  for (int i = 0; i < nfInclude; i++)
    free(afInclude[i].path);
  free(afInclude);
  afInclude = nullptr;
  nfInclude = 0;
}

// Appends a canonical directory unless a directory of its inode is listed.
void addIncludeDir(const char *canonical)
{
  struct stat st;
  if (stat(canonical, &st) != 0 || !S_ISDIR(st.st_mode))
    return;
  // Comparing inodes rather than spellings catches a directory reached again through a symbolic
  // link. The earlier entry stays, which keeps the search order.
  for (int i = 0; i < nfInclude; i++)
    if (afInclude[i].inode == st.st_ino)
      return;
  IncludeDir *grown = (IncludeDir *)realloc(afInclude, (nfInclude + 1) * sizeof(IncludeDir));
  if (!grown)
    return;
  afInclude = grown;
  afInclude[nfInclude].path = copyN(canonical, strlen(canonical));
  afInclude[nfInclude].inode = st.st_ino;
  nfInclude++;
}

// Length of the directory part of a path (up to and including its last '/').
size_t dirLength(const char *path)
{
  const char *slash = strrchr(path, '/');
  return slash ? (size_t)(slash - path) + 1 : 0;
}

bool readable(const char *path)
{
  return access(path, R_OK) == 0;
}

// dir + "/" + name (dir may already end in '/') into buffer; false when it
// does not fit.
bool joinPath(char *buffer, const char *dir, size_t dirLen, const char *name)
{
  size_t nameLen = strlen(name);
  bool slash = dirLen > 0 && dir[dirLen - 1] == '/';
  // Reserves room for a slash and the final NUL even when dir already ends in a slash, so the test
  // may refuse a path one byte early but never lets one overflow.
  if (dirLen + 1 + nameLen + 1 > (size_t)kPathSize)
    return false;
  memcpy(buffer, dir, dirLen);
  size_t at = dirLen;
  if (!slash)
    buffer[at++] = '/';
  memcpy(buffer + at, name, nameLen + 1);
  return true;
}

// Inserts a new record for a found file right after r.
DepRecord *newRecordAfter(DepRecord *r, const char *found, DepNewRecordProc newRecord, void *client)
{
  const char *canonical = modules_canonical_path(found);
  char path[kPathSize];
  if (!canonical || strlen(canonical) >= sizeof path)
    return nullptr;
  // The copy is needed because the canonical path sits in a static buffer that the callback could
  // overwrite by canonicalising another path.
  strcpy(path, canonical);
  DepRecord *made = newRecord(path, client);
  if (!made)
    return nullptr;
  // Inserting behind r leaves the caller's head pointer valid, and the CollectDeps loop reaches
  // the new record next, so names already in it are resolved in the same pass.
  made->next = r->next;
  r->next = made;
  return made;
}

void startIncludeDirs(const char *options, const char *projectDir)
{
  // GetIncludePaths can also be called by itself and appends to the same list, so leftovers are
  // dropped before the list is built.
  freeIncludeDirs();
  if (projectDir) {
    if (const char *c = modules_canonical_path(projectDir)) {
      char copy[kPathSize];
      // Fits without a length check: canonicalising takes at most 4093 characters and never
      // lengthens a path.
      strcpy(copy, c);
      // The project directory goes in first, so it is searched before the directories from the
      // options. It also skips the system directory test that option directories must pass.
      addIncludeDir(copy);
    }
  }
  GetIncludePaths(options, projectDir);
}

// The start of both MakeDep procedures: status 3, then the file's status
// and whole text (status 1); NULL when it cannot be read.
char *readRecordFile(DepRecord *r, struct stat *st)
{
  // Status 3 stands until the text has been read, so a failed stat or read leaves it behind.
  // CollectDeps_c matches existing records by inode only at status 1.
  r->status = 3;
  if (!r->path || stat(r->path, st) != 0)
    return nullptr;
  char *text = ReadFile(r->path);
  if (text)
    r->status = 1;
  return text;
}

// The CollectDeps loops skip names that already have a target, so without this a second run with
// other options would keep the old answers.
void clearResolved(DepRecord *first)
{
  for (DepRecord *r = first; r; r = r->next)
    for (DepName *n = r->names; n; n = n->next)
      n->resolved = nullptr;
}

} // namespace

extern "C" {

char *ReadFile(const char *path)
{
  if (!path)
    return nullptr;
  int fd = open(path, O_RDONLY);
  if (fd < 0)
    return nullptr;
  struct stat st;
  if (fstat(fd, &st) != 0) {
    close(fd);
    return nullptr;
  }
  // The size is taken once, so a file that grows meanwhile is cut at its old length. An empty file
  // yields an empty string, not NULL; the caller frees the buffer.
  size_t size = st.st_size > 0 ? (size_t)st.st_size : 0;
  char *buffer = (char *)malloc(size + 1);
  if (!buffer) {
    close(fd);
    return nullptr;
  }
  size_t got = 0;
  while (got < size) {
    ssize_t n = read(fd, buffer + got, size - got);
    if (n <= 0)
      break; // a read error ends the reading with what was read
    got += (size_t)n;
  }
  buffer[got] = '\0';
  close(fd);
  return buffer;
}

// Works on the text alone, without looking at the disk, so symbolic links are not followed. The
// result is overwritten by the next call. For example "/a//b/./../c" builds "/a", then "/a/b",
// falls back to "/a" at "..", and ends as "/a/c".
const char *modules_canonical_path(const char *path)
{
  static char result[kPathSize];
  if (!path || path[0] != '/' || strlen(path) > 4093)
    return nullptr;
  // Component start offsets kept in place: result is rebuilt as we go.
  size_t len = 0;
  const char *s = path;
  while (*s) {
    while (*s == '/')
      s++;
    const char *start = s;
    while (*s && *s != '/')
      s++;
    size_t n = (size_t)(s - start);
    if (n == 0 || (n == 1 && start[0] == '.'))
      continue;
    if (n == 2 && start[0] == '.' && start[1] == '.') {
      // Backs up to the slash that opens the last component. At the root len is already 0, so
      // "/../x" gives "/x".
      while (len > 0 && result[len - 1] != '/')
        len--;
      if (len > 0)
        len--; // the slash before the dropped component
      continue;
    }
    result[len++] = '/';
    memcpy(result + len, start, n);
    len += n;
  }
  if (len == 0)
    result[len++] = '/';
  result[len] = '\0';
  return result;
}

// The keyword must be given in upper case, since only the text is folded. This is a prefix test,
// so callers check the word's length first; a text that ends early fails at its NUL.
int CheckKeywordCaseless(const char *text, const char *keyword)
{
  for (; *keyword; keyword++, text++)
    if (upper(*text) != *keyword)
      return 0;
  return 1;
}

DepName *AddToDepList(const char *name, DepName **list, int longNode)
{
  (void)longNode; // every node carries the resolved record and module flag
  // NULL means either a duplicate or a failed allocation, so callers cannot take it as an error. A
  // duplicate leaves the existing node and its module flag unchanged.
  for (DepName *n = *list; n; n = n->next)
    if (strcmp(n->name, name) == 0)
      return nullptr;
  size_t len = strlen(name);
  // Node and name share one block, so freeing the node frees the name too.
  DepName *node = (DepName *)malloc(sizeof(DepName) + len + 1);
  if (!node)
    return nullptr;
  node->name = (char *)(node + 1);
  memcpy(node->name, name, len + 1);
  node->resolved = nullptr;
  node->module = 0;
  // Pushing at the front means the list ends up in reverse order of appearance in the source.
  node->next = *list;
  *list = node;
  return node;
}

void GetIncludePaths(const char *options, const char *projectDir)
{
  if (!options)
    return;
  const char *s = options;
  bool pendingValue = false;
  char word[kPathSize];
  while (*s) {
    while (*s && (isBlank(*s) || *s == '\n'))
      s++;
    if (!*s)
      break;
    // One word: quoted parts (with backslash escapes) count as part of it.
    size_t len = 0;
    bool quoted = false;
    while (*s && !isBlank(*s) && *s != '\n') {
      // Quotes are dropped and their content joined to the word, so -I"my dir" becomes the single
      // word -Imy dir and yields the value "my dir".
      if (*s == '"' || *s == '\'') {
        char q = *s++;
        quoted = true;
        while (*s && *s != q) {
          if (*s == '\\' && s[1])
            s++;
          if (len + 1 < sizeof word)
            word[len++] = *s;
          s++;
        }
        if (*s)
          s++;
        continue;
      }
      if (len + 1 < sizeof word)
        word[len++] = *s;
      s++;
    }
    word[len] = '\0';
    const char *value = nullptr;
    // A bare -I takes the next word as its directory, whatever that word looks like, so this test
    // comes before the option tests.
    if (pendingValue) {
      value = word;
      pendingValue = false;
    } else if (!quoted && strcmp(word, "-I-") == 0) {
      continue;
    } else if (strncmp(word, "-I", 2) == 0) {
      if (word[2])
        value = word + 2;
      else
        pendingValue = true;
    }
    if (!value || !*value)
      continue;
    char full[kPathSize];
    if (value[0] == '/') {
      if (strlen(value) >= sizeof full)
        continue;
      strcpy(full, value);
    } else if (!projectDir || !joinPath(full, projectDir, strlen(projectDir), value)) {
      continue;
    }
    // Canonicalising comes before the system directory test so that dot segments cannot hide a
    // match. With project "/p/src", the option -I../inc becomes "/p/src/../inc" and then "/p/inc".
    const char *canonical = modules_canonical_path(full);
    if (!canonical || startsWithSystemDir(canonical))
      continue;
    char copy[kPathSize];
    strcpy(copy, canonical);
    addIncludeDir(copy);
  }
}

int MakeDep_c(DepRecord *r)
{
  struct stat st;
  char *text = readRecordFile(r, &st);
  if (!text)
    return 1;
  // Stored cut to unsigned int; CollectDeps_c cuts the inode it compares in the same way, and the
  // two must stay alike.
  r->inode = (unsigned int)st.st_ino;
  for (const char *line = text; *line;) {
    const char *end = strchr(line, '\n');
    if (!end)
      end = line + strlen(line);
    const char *s = line;
    if (*s == '#') {
      s++;
      while (s < end && isBlank(*s))
        s++;
      if (end - s > 7 && strncmp(s, "include", 7) == 0 && isBlank(s[7])) {
        s += 7;
        while (s < end && isBlank(*s))
          s++;
        const char *start = nullptr, *stop = nullptr;
        if (*s == '"' || *s == '<') {
          char close = *s == '"' ? '"' : '>';
          start = ++s;
          while (s < end && *s != close)
            s++;
          // If the closing mark is missing, the name runs to the end of the line.
          stop = s;
        } else if (isLetter(*s) || *s == '_') {
          start = s;
          while (s < end && (isLetter(*s) || isDigit(*s) || *s == '_'))
            s++;
          stop = s;
        }
        if (start && stop > start) {
          char *name = copyN(start, (size_t)(stop - start));
          if (name) {
            AddToDepList(name, &r->names, 1);
            free(name);
          }
        }
      }
    }
    line = *end ? end + 1 : end;
  }
  free(text);
  return 0;
}

int MakeDep_f(DepRecord *r)
{
  struct stat st;
  char *text = readRecordFile(r, &st);
  if (!text)
    return 1;
  const char *s = text;
  while (*s) {
    if (*s == '!') {
      while (*s && *s != '\n')
        s++;
      continue;
    }
    if (!isLetter(*s) && *s != '_') {
      s++;
      continue;
    }
    const char *word = s;
    while (*s && (isLetter(*s) || isDigit(*s) || *s == '_' || *s == '$'))
      s++;
    size_t n = (size_t)(s - word);
    int kind = 0; // 1 INCLUDE, 2 USE, 3 MODULE
    if (n == 7 && CheckKeywordCaseless(word, "INCLUDE"))
      kind = 1;
    else if (n == 3 && CheckKeywordCaseless(word, "USE"))
      kind = 2;
    else if (n == 6 && CheckKeywordCaseless(word, "MODULE"))
      kind = 3;
    if (!kind)
      continue;
    while (*s && isBlank(*s))
      s++;
    const char *start = s;
    if (*s == '\'' || *s == '"') {
      char q = *s++;
      start = s;
      while (*s && *s != q && *s != '\n')
        s++;
    } else {
      while (*s && (isLetter(*s) || isDigit(*s) || *s == '_' || *s == '$' || *s == '/' || *s == '.'))
        s++;
    }
    // No name followed the keyword. Scanning resumes at s, which is already past the keyword, so
    // the loop still advances.
    if (s == start)
      continue;
    char *name = copyN(start, (size_t)(s - start));
    if (!name)
      continue;
    // Module names are folded because Fortran ignores their case, which lets strcmp match a USE
    // with its MODULE. INCLUDE names are file names and keep their spelling.
    if (kind != 1)
      for (char *c = name; *c; c++)
        *c = upper(*c);
    if (kind == 3) {
      AddToDepList(name, &r->provided, 0);
    } else if (DepName *added = AddToDepList(name, &r->names, 1)) {
      added->module = kind == 2;
    }
    free(name);
    if (*s == '\'' || *s == '"')
      s++;
  }
  free(text);
  // The file also provides its own base name, so an INCLUDE of 'a.inc' can match the record of
  // "/p/a.inc" through the same list that serves modules.
  const char *base = strrchr(r->path, '/');
  AddToDepList(base ? base + 1 : r->path, &r->provided, 0);
  return 0;
}

int CollectDeps_c(DepRecord *first, const char *options, const char *baseDir, DepNewRecordProc newRecord,
                  void *client)
{
  startIncludeDirs(options, baseDir);
  clearResolved(first);
  char found[kPathSize];
  for (DepRecord *r = first; r; r = r->next) {
    if (!r->path)
      continue;
    size_t rdir = dirLength(r->path);
    for (DepName *n = r->names; n; n = n->next) {
      if (n->resolved)
        continue;
      // The includer's own directory is tried first, then the list in order; found keeps the first
      // readable path.
      bool ok = joinPath(found, r->path, rdir, n->name) && readable(found);
      for (int i = 0; !ok && i < nfInclude; i++)
        ok = joinPath(found, afInclude[i].path, strlen(afInclude[i].path), n->name) && readable(found);
      if (!ok)
        continue;
      struct stat st;
      if (stat(found, &st) != 0)
        continue;
      DepRecord *target = nullptr;
      // Matching by inode finds a listed file even when it was reached by another path, which
      // avoids a second record for it.
      for (DepRecord *o = first; o && !target; o = o->next)
        if (o != r && o->status == 1 && o->inode == (unsigned int)st.st_ino)
          target = o;
      if (!target && newRecord)
        target = newRecordAfter(r, found, newRecord, client);
      if (!target)
        continue;
      n->resolved = target;
      // Later includers in the same directory find the same file.
      for (DepRecord *o = r->next; o; o = o->next) {
        if (!o->path || dirLength(o->path) != rdir || strncmp(o->path, r->path, rdir) != 0)
          continue;
        for (DepName *m = o->names; m; m = m->next)
          if (!m->resolved && strcmp(m->name, n->name) == 0)
            m->resolved = target;
      }
    }
  }
  freeIncludeDirs();
  return 0;
}

int CollectDeps_f(DepRecord *first, const char *options, const char *baseDir, DepNewRecordProc newRecord,
                  void *client)
{
  startIncludeDirs(options, baseDir);
  clearResolved(first);
  char found[kPathSize];
  for (DepRecord *r = first; r; r = r->next) {
    for (DepName *n = r->names; n; n = n->next) {
      // Directories are tried in list order, and within each one the listed records come before
      // the disk, so an earlier directory wins even if its match is a file without a record.
      for (int i = 0; i < nfInclude && !n->resolved; i++) {
        const char *dir = afInclude[i].path;
        size_t dlen = strlen(dir);
        for (DepRecord *o = first; o && !n->resolved; o = o->next) {
          if (o == r || !o->path)
            continue;
          size_t odir = dirLength(o->path);
          // dirLength counts the trailing slash, which listed directories lack: "/p/inc" has
          // length 6 and "/p/inc/a.f" gives 7. The equal-length case serves the root, where "/"
          // and "/a.f" both give 1.
          bool same = (odir == dlen + 1 && strncmp(o->path, dir, dlen) == 0) ||
                      (odir == dlen && strncmp(o->path, dir, dlen) == 0);
          if (!same)
            continue;
          for (DepName *p = o->provided; p; p = p->next)
            if (strcmp(p->name, n->name) == 0) {
              n->resolved = o;
              break;
            }
        }
        if (!n->resolved && newRecord && joinPath(found, dir, dlen, n->name) && readable(found))
          n->resolved = newRecordAfter(r, found, newRecord, client);
      }
    }
  }
  freeIncludeDirs();
  return 0;
}

} // extern "C"
