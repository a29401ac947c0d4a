// Symbol completion: the words of a document, and of the files it includes
// or imports, that complete the word before the cursor.
#include "services.h"

#include "depend.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Works in three calls on one record per language: a start call cuts the prefix from the cursor
// line and gathers search directories, scan calls collect matching words from the text passed in,
// and a finish call returns them sorted. scanText does the collecting and hands clauses that name
// other files to the language's own procedure, which puts each file it finds on a list. With
// length 0 the finish call works through that list, and the files read may add further ones. The
// records are static, so one completion per language can run at a time, and a scan or finish
// without a successful start returns NULL.
enum {
  BucketCount = 1403,
  ResultStep = 128,
  PathRoom = 4096,
  UnitRoom = 100, // an Ada unit name keeps at most 99 characters
  MaxDirs = 256
};

enum Flavour { DefaultFlavour, CFlavour, AdaFlavour, PythonFlavour, PerlFlavour, HtmlFlavour };

// Hash chain entry that only serves to spot duplicates. Its word is the same allocation that the
// results array holds, so freeing a node must leave the word alone.
struct WordNode {
  WordNode *next;
  int length;
  char *word;
};

// The list is both the queue of files still to read (scanned 0) and the record of those already
// met, which keeps files that include each other from being read forever.
struct FileNode {
  FileNode *next;
  int scanned;
  char *path;
};

// The working data of one completion procedure.
struct Completion {
  Flavour flavour;
  // Set once a start call has found a prefix and cleared by freeWorkingData; scan and finish do
  // nothing while it is 0.
  int active;
  char *prefix;
  int prefixLength;
  WordNode *buckets[BucketCount];
  char **results;
  // resultCount stays below resultRoom after each addition, which leaves a slot for the closing
  // NULL.
  int resultCount, resultRoom;
  FileNode *files;
  // Each entry is malloc'd and ends in a slash; the order is the search order.
  char *dirs[MaxDirs];
  int dirCount;
  // Borrowed from a FileNode, so it is good only while that node exists; htmlInclude resolves
  // names against its directory.
  const char *scanning; // path of the file being scanned (NULL: the document)
  char *documentDir;
  unsigned char wordStart[256], wordChar[256];
};

// Indexed by Flavour, so a new flavour needs a larger array. Static storage starts zeroed, which
// makes each record inactive with empty lists.
Completion completions[6];

bool isLetter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(int c) { return c >= '0' && c <= '9'; }

// Each step multiplies by 4, so in 32 bits only the last 16 characters still count. "abc" gives
// 97, then 4*97+98 = 486, then 4*486+99 = 2043, which is bucket 640.
unsigned hashWord(const char *s, int n)
{
  unsigned h = 0;
  for (int i = 0; i < n; i++)
    h = 4u * h + (unsigned)(int)(signed char)s[i];
  return (h & 0x7fffffffu) % BucketCount;
}

char *copyBytes(const char *s, int n)
{
  char *c = (char *)malloc((size_t)n + 1);
  if (!c)
    abort();
  memcpy(c, s, (size_t)n);
  c[n] = '\0';
  return c;
}

// Ends a completion and readies the record for the next start. With keepResults the array and its
// words now belong to the caller, so only the pointer to them is dropped.
void freeWorkingData(Completion *w, bool keepResults)
{
  for (WordNode *&b : w->buckets) {
    while (WordNode *n = b) {
      b = n->next;
      // The word itself is freed below through results, or kept for the caller.
      free(n);
    }
  }
  if (!keepResults) {
    for (int i = 0; i < w->resultCount; i++)
      free(w->results[i]);
    free(w->results);
  }
  w->results = nullptr;
  w->resultCount = w->resultRoom = 0;
  while (FileNode *f = w->files) {
    w->files = f->next;
    free(f->path);
    free(f);
  }
  for (int i = 0; i < w->dirCount; i++)
    free(w->dirs[i]);
  w->dirCount = 0;
  free(w->prefix);
  w->prefix = nullptr;
  free(w->documentDir);
  w->documentDir = nullptr;
  w->active = 0;
}

// Sets which bytes begin and continue a word. The HTML flavour does not let an underscore begin
// one but accepts bytes from 127 up inside it, so words with non-ASCII letters are not cut there.
void buildClasses(Completion *w)
{
  for (int c = 0; c < 256; c++) {
    bool letter = isLetter(c);
    if (w->flavour == HtmlFlavour) {
      w->wordStart[c] = letter;
      w->wordChar[c] = letter || isDigit(c) || c == '_' || c >= 127;
    } else {
      w->wordStart[c] = letter || c == '_';
      w->wordChar[c] = letter || isDigit(c) || c == '_';
    }
  }
}

// Keeps a word once if it is strictly longer than the prefix and starts with it, case included.
// With the prefix "str", "strlen" is added while "str" and "String" are not.
void addCandidate(Completion *w, const char *word, int n)
{
  if (n <= w->prefixLength || word[0] != w->prefix[0] ||
      memcmp(word, w->prefix, (size_t)w->prefixLength) != 0)
    return;
  unsigned h = hashWord(word, n);
  for (WordNode *x = w->buckets[h]; x; x = x->next)
    if (x->length == n && memcmp(x->word, word, (size_t)n) == 0)
      return;
  // Growing two early leaves room for the final NULL: with room for 128 the array grows when it
  // holds 126 words, before the 127th is stored.
  if (w->resultCount + 2 >= w->resultRoom) {
    int room = w->resultRoom + ResultStep;
    char **r = (char **)realloc(w->results, sizeof(char *) * (size_t)room);
    if (!r)
      abort();
    w->results = r;
    w->resultRoom = room;
  }
  char *copy = copyBytes(word, n);
  w->results[w->resultCount++] = copy;
  WordNode *node = (WordNode *)malloc(sizeof(WordNode));
  if (!node)
    abort();
  node->word = copy;
  node->length = n;
  node->next = w->buckets[h];
  w->buckets[h] = node;
}

// stat follows symbolic links, so a link to a regular file counts, while a directory of the wanted
// name is passed over.
bool isRegularFile(const char *path)
{
  struct stat st;
  return path && stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

// Lists a file once (exact comparison), new files at the front.
void listFile(Completion *w, const char *path, int scanned)
{
  for (FileNode *f = w->files; f; f = f->next)
    if (strcmp(f->path, path) == 0)
      return;
  FileNode *f = (FileNode *)malloc(sizeof(FileNode));
  if (!f)
    abort();
  f->path = copyBytes(path, (int)strlen(path));
  f->scanned = scanned;
  f->next = w->files;
  w->files = f;
}

// "dir/name" canonicalised when dir is absolute, else relative to the
// working directory; NULL when it does not fit.
const char *joinPath(const char *dir, const char *name, const char *suffix)
{
  static char path[PathRoom];
  char cwd[PathRoom];
  size_t used = 0;
  path[0] = '\0';
  // A relative directory is put behind the working directory, so that the path handed on is
  // absolute.
  if (dir[0] != '/') {
    if (!getcwd(cwd, sizeof cwd))
      return nullptr;
    used = strlen(cwd);
    memcpy(path, cwd, used);
    path[used++] = '/';
  }
  size_t d = strlen(dir), n = strlen(name), s = suffix ? strlen(suffix) : 0;
  // The two extra bytes are for a slash between directory and name and for the closing NUL.
  if (used + d + 1 + n + s + 1 > sizeof path)
    return nullptr;
  memcpy(path + used, dir, d);
  used += d;
  if (used == 0 || path[used - 1] != '/')
    path[used++] = '/';
  memcpy(path + used, name, n);
  used += n;
  if (s)
    memcpy(path + used, suffix, s);
  used += s;
  path[used] = '\0';
  return modules_canonical_path(path);
}

// Tries `name` + `suffix` in each search directory; the first regular file
// goes on the file list.  Returns whether one was found.
bool findInDirs(Completion *w, const char *name, const char *suffix)
{
  // The first directory that has the file wins, so the order of the addDir calls decides which of
  // several equally named files is read.
  for (int i = 0; i < w->dirCount; i++) {
    const char *p = joinPath(w->dirs[i], name, suffix);
    if (p && isRegularFile(p)) {
      listFile(w, p, 0);
      return true;
    }
  }
  return false;
}

void addDir(Completion *w, const char *dir, int n)
{
  // Empty values are dropped, so "a::b" in a path variable yields just two directories.
  // Directories beyond MaxDirs are ignored without notice.
  if (n <= 0 || w->dirCount >= MaxDirs || n >= PathRoom - 1)
    return;
  // Two extra bytes: one for the slash that may be added, one for the NUL.
  char *d = (char *)malloc((size_t)n + 2);
  if (!d)
    abort();
  memcpy(d, dir, (size_t)n);
  if (d[n - 1] != '/')
    d[n++] = '/';
  d[n] = '\0';
  w->dirs[w->dirCount++] = d;
}

// The values of the -I options: quoted without the quotes, else up to the
// next blank; "-I-" is passed over.
void readIncludeOptions(Completion *w, const char *options)
{
  if (!options)
    return;
  for (const char *s = options; *s;) {
    // The option must begin the string or follow a blank, so a "-I" inside another word is not
    // taken for one. From -I"my dir" -Isrc come "my dir/" and "src/".
    if (s[0] == '-' && s[1] == 'I' && (s == options || s[-1] == ' ' || s[-1] == '\t')) {
      s += 2;
      if (*s == '-' && (!s[1] || s[1] == ' ' || s[1] == '\t')) {
        s++;
        continue;
      }
      const char *v = s;
      if (*s == '"' || *s == '\'') {
        char q = *s++;
        v = s;
        while (*s && *s != q)
          s++;
        // A value without its closing quote runs to the end of the options.
        addDir(w, v, (int)(s - v));
        if (*s)
          s++;
      } else {
        while (*s && *s != ' ' && *s != '\t')
          s++;
        addDir(w, v, (int)(s - v));
      }
    } else
      s++;
  }
}

// Splits a colon-separated list of directories; an unset variable adds nothing.
void readPathVariable(Completion *w, const char *variable)
{
  const char *v = getenv(variable);
  while (v && *v) {
    const char *colon = strchr(v, ':');
    int n = colon ? (int)(colon - v) : (int)strlen(v);
    addDir(w, v, n);
    v = colon ? colon + 1 : nullptr;
  }
}

// ---- Language variants: clauses that name other files ----

// C: the name of an "#include" line (p at the "#").
void cInclude(Completion *w, const char *p, const char *end)
{
  // scanText has checked that at least nine bytes are left, so this stays inside the line.
  p += 8; // "#include"
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  // Stays 0 when the name has no quote or bracket; it then ends at the next blank or carriage
  // return.
  char close = 0;
  if (p < end && (*p == '"' || *p == '<')) {
    close = *p == '"' ? '"' : '>';
    p++;
  }
  const char *q = p;
  while (q < end && *q != close && !(close == 0 && (*q == ' ' || *q == '\t' || *q == '\r')))
    q++;
  int n = (int)(q - p);
  if (n <= 0 || n >= PathRoom)
    return;
  char name[PathRoom];
  memcpy(name, p, (size_t)n);
  name[n] = '\0';
  // An absolute name bypasses the search directories.
  if (name[0] == '/') {
    if (isRegularFile(name))
      listFile(w, name, 0);
    return;
  }
  findInDirs(w, name, nullptr);
}

// p is a reference and is left at the ";" or the end of the text, so scanText goes on behind the
// clause and its unit names do not become candidates. The clause may span lines, as characters
// other than name characters and commas are skipped.
void adaWith(Completion *w, const char *&p, const char *end)
{
  // units named up to the ";", each tried on its own
  char unit[UnitRoom];
  int n = 0;
  auto finishUnit = [&] {
    if (n > 0) {
      unit[n] = '\0';
      // The plain name goes first, then the shortened one: for Ada.Text_IO that is
      // "ada.text_io.ads", then "a-textio.ads".
      if (!findInDirs(w, unit, ".ads"))
        findInDirs(w, Krunch(unit), ".ads");
    }
    n = 0;
  };
  while (p < end && *p != ';') {
    unsigned char c = (unsigned char)*p;
    if (isLetter(c) || isDigit(c) || c == '_' || c == '.') {
      // Lower case is used for the file names, and characters past the 99th are dropped to leave
      // room for the NUL.
      if (n < UnitRoom - 1)
        unit[n++] = (char)(c >= 'A' && c <= 'Z' ? c + 32 : c);
    } else if (c == ',')
      finishUnit();
    p++;
  }
  // The last unit has no comma after it, so it is finished here.
  finishUnit();
}

// Tries each word after "import" as a file name: "import os, sys" looks for os.py and goes on to
// sys.py only if that is not found. p is a copy, so scanText still reads the same words as
// candidates.
void pythonImport(Completion *w, const char *p, const char *end)
{
  // module names up to the end of the line; the first one found ends it
  while (p < end && *p != '\n' && *p != '#') {
    if (w->wordStart[(unsigned char)*p]) {
      const char *q = p;
      while (q < end && w->wordChar[(unsigned char)*q])
        q++;
      char name[256];
      int n = (int)(q - p) < 255 ? (int)(q - p) : 255;
      memcpy(name, p, (size_t)n);
      name[n] = '\0';
      if (findInDirs(w, name, ".py"))
        return;
      p = q;
    } else
      p++;
  }
}

// Turns a module name into a relative path: File::Basename becomes "File/Basename.pm". A single
// colon or any other non-word character ends the name.
void perlUse(Completion *w, const char *p, const char *end)
{
  while (p < end && (*p == ' ' || *p == '\t'))
    p++;
  char path[PathRoom];
  int n = 0;
  // The margin covers the two characters a step may read, the suffix and the NUL.
  while (p < end && n < PathRoom - 8) {
    if (w->wordChar[(unsigned char)*p])
      path[n++] = *p++;
    else if (end - p >= 2 && p[0] == ':' && p[1] == ':') {
      path[n++] = '/';
      p += 2;
    } else
      break;
  }
  if (n == 0)
    return;
  path[n] = '\0';
  findInDirs(w, path, ".pm");
}

// Accepts a name with or without parentheses and quotes, as in require("lib/a.php"). It has to
// begin with a letter, so variables and absolute paths are passed over.
void htmlInclude(Completion *w, const char *p, const char *end)
{
  while (p < end && (*p == ' ' || *p == '\t' || *p == '(' || *p == '"' || *p == '\''))
    p++;
  if (p >= end || !isLetter((unsigned char)*p))
    return;
  const char *q = p;
  while (q < end && *q != ')' && *q != '"' && *q != '\'' && *q != ' ' && *q != '\t' && *q != '\n')
    q++;
  char name[PathRoom];
  int n = (int)(q - p);
  if (n >= PathRoom)
    return;
  memcpy(name, p, (size_t)n);
  name[n] = '\0';
  char dir[PathRoom];
  // A nested include is resolved against the directory of the file that contains it, not the
  // document's.
  const char *base = w->scanning;
  if (base) {
    const char *slash = strrchr(base, '/');
    int d = slash ? (int)(slash - base) : 0;
    memcpy(dir, base, (size_t)d);
    dir[d] = '\0';
  } else if (w->documentDir)
    strcpy(dir, w->documentDir);
  else
    strcpy(dir, ".");
  // An empty dir means the scanned file lies in the root directory, since the text before its only
  // slash is empty.
  const char *path = joinPath(dir[0] ? dir : "/", name, nullptr);
  if (path && isRegularFile(path))
    listFile(w, path, 0);
}

// With anyCase only the text is folded, so `word` must be given in lower case. The lengths have to
// agree, so a longer word that merely begins with it does not match.
bool wordIs(const char *p, int n, const char *word, bool anyCase)
{
  if ((int)strlen(word) != n)
    return false;
  for (int i = 0; i < n; i++) {
    char c = p[i];
    if (anyCase && c >= 'A' && c <= 'Z')
      c = (char)(c + 32);
    if (c != word[i])
      return false;
  }
  return true;
}

// Returns `end` when the last line has no newline, so callers can use the result as a limit either
// way.
const char *lineEnd(const char *p, const char *end)
{
  const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
  return nl ? nl : end;
}

// Adds the candidates of a text and lists the files it names.
void scanText(Completion *w, const char *text, int length)
{
  const char *p = text, *end = text + length;
  bool atLineStart = true;
  while (p < end) {
    unsigned char c = (unsigned char)*p;
    if (c == '\n') {
      atLineStart = true;
      p++;
      continue;
    }
    // The "#" must be the first character of its line and a blank must follow "include". The rest
    // of the line is then skipped, so parts of the file name do not become candidates.
    if (w->flavour == CFlavour && atLineStart && c == '#' && end - p >= 9 &&
        !memcmp(p + 1, "include", 7) && (p[8] == ' ' || p[8] == '\t')) {
      const char *e = lineEnd(p, end);
      cInclude(w, p, e);
      p = e;
      continue;
    }
    atLineStart = false;
    bool hashComment = (w->flavour == PythonFlavour || w->flavour == PerlFlavour ||
                        w->flavour == HtmlFlavour) && c == '#';
    bool dashComment = w->flavour == AdaFlavour && c == '-' && end - p >= 2 && p[1] == '-';
    bool slashComment = w->flavour == HtmlFlavour && c == '/' && end - p >= 2 && p[1] == '/';
    if (hashComment || dashComment || slashComment) {
      p = lineEnd(p, end);
      continue;
    }
    // A digit cannot start a word, so numbers are stepped over one character at a time.
    if (!w->wordStart[c]) {
      p++;
      continue;
    }
    const char *q = p;
    while (q < end && w->wordChar[(unsigned char)*q])
      q++;
    int n = (int)(q - p);
    switch (w->flavour) {
    case AdaFlavour:
      if (wordIs(p, n, "with", true)) {
        adaWith(w, q, end);
        // Added here because p then jumps past the clause; p and n still describe the word "with".
        addCandidate(w, p, n);
        p = q;
        continue;
      }
      break;
    case PythonFlavour:
      if (wordIs(p, n, "import", false))
        pythonImport(w, q, lineEnd(q, end));
      break;
    case PerlFlavour:
      if (wordIs(p, n, "use", false))
        perlUse(w, q, lineEnd(q, end));
      break;
    case HtmlFlavour:
      if (wordIs(p, n, "require", false) || wordIs(p, n, "include", false))
        htmlInclude(w, q, lineEnd(q, end));
      break;
    default:
      break;
    }
    // Keywords such as "import" are candidates like other words.
    addCandidate(w, p, n);
    p = q;
  }
}

// qsort passes pointers to the array's elements, hence the extra indirection. The order is by byte
// value, so upper case sorts before lower case.
int compareWords(const void *a, const void *b)
{
  return strcmp(*(char *const *)a, *(char *const *)b);
}

// The arguments select the phase: file set means start, text alone means scan, neither means
// finish.
void *complete(Flavour flavour, const char *file, const char *options, const char *text,
               int length, int *prefixLength)
{
  Completion *w = &completions[flavour];
  if (file) { // start
    // A start without a finish before it discards what the earlier completion had gathered.
    if (w->active)
      freeWorkingData(w, false);
    w->flavour = flavour;
    buildClasses(w);
    // No word ends at the cursor. The record stays inactive, so later scan and finish calls return
    // NULL.
    if (!text || length <= 0 || !w->wordChar[(unsigned char)text[length - 1]])
      return nullptr;
    // Walks back over word characters: for "x = str" with length 7, start ends at 4 and the prefix
    // is the 3 characters "str".
    int start = length;
    while (start > 0 && w->wordChar[(unsigned char)text[start - 1]])
      start--;
    w->prefixLength = length - start;
    w->prefix = copyBytes(text + start, w->prefixLength);
    if (prefixLength)
      *prefixLength = w->prefixLength;
    w->active = 1;
    if (flavour != DefaultFlavour) {
      // Listed as already scanned, because the document's text comes through the scan calls; a
      // file that includes it back does not cause it to be read from disk.
      listFile(w, file, 1);
      const char *slash = strrchr(file, '/');
      // For "/a.php" the part before the slash is empty, so one character is kept and the
      // directory is "/".
      w->documentDir = slash ? copyBytes(file, (int)(slash - file) > 0 ? (int)(slash - file) : 1)
                             : copyBytes(".", 1);
    }
    // Options are read before the environment variables, so their directories are searched first.
    if (flavour == CFlavour || flavour == AdaFlavour || flavour == PythonFlavour ||
        flavour == PerlFlavour)
      readIncludeOptions(w, options);
    if (flavour == AdaFlavour)
      readPathVariable(w, "ADA_INCLUDE_PATH");
    else if (flavour == PythonFlavour)
      readPathVariable(w, "PYTHONPATH");
    else if (flavour == PerlFlavour)
      readPathVariable(w, "PERL5LIB");
    // Only a mark of success; it must not be dereferenced or freed.
    return (void *)1;
  }
  if (!w->active)
    return nullptr;
  if (text) { // scan
    // Makes htmlInclude use the document's directory, and drops a pointer that may still name a
    // freed path.
    w->scanning = nullptr;
    scanText(w, text, length >= 0 ? length : (int)strlen(text));
    return nullptr;
  }
  // finish
  if (length == 0) {
    for (;;) {
      // The search restarts at the head each time, since scanning a file puts new ones at the
      // front. It ends when a pass finds no file unscanned.
      FileNode *f = w->files;
      while (f && f->scanned)
        f = f->next;
      if (!f)
        break;
      // Marked before reading, so a file that cannot be read is not tried again.
      f->scanned = 1;
      if (char *body = ReadFile(f->path)) {
        w->scanning = f->path;
        scanText(w, body, (int)strlen(body));
        free(body);
      }
    }
  }
  char **out = nullptr;
  if (w->resultCount > 0) {
    qsort(w->results, (size_t)w->resultCount, sizeof(char *), compareWords);
    w->results[w->resultCount] = nullptr; // room is kept two ahead
    out = w->results;
  }
  // Without results there is nothing to hand over, so the array is released as well.
  freeWorkingData(w, out != nullptr);
  return out;
}

} // namespace

// The callback type has no argument for the language, so each one gets an entry point that fixes
// its flavour. This one collects words but follows no clauses and reads no files.
void *CompleteSymbol_default(const char *file, const char *options, const char *text, int length,
                             int *prefixLength)
{
  return complete(DefaultFlavour, file, options, text, length, prefixLength);
}
void *CompleteSymbol_c(const char *file, const char *options, const char *text, int length,
                       int *prefixLength)
{
  return complete(CFlavour, file, options, text, length, prefixLength);
}
void *CompleteSymbol_ada(const char *file, const char *options, const char *text, int length,
                         int *prefixLength)
{
  return complete(AdaFlavour, file, options, text, length, prefixLength);
}
void *CompleteSymbol_python(const char *file, const char *options, const char *text, int length,
                            int *prefixLength)
{
  return complete(PythonFlavour, file, options, text, length, prefixLength);
}
void *CompleteSymbol_perl(const char *file, const char *options, const char *text, int length,
                          int *prefixLength)
{
  return complete(PerlFlavour, file, options, text, length, prefixLength);
}
void *CompleteSymbol_html(const char *file, const char *options, const char *text, int length,
                          int *prefixLength)
{
  return complete(HtmlFlavour, file, options, text, length, prefixLength);
}

// Shortens an Ada unit name to a file name of at most eight characters without suffix, unless it
// takes the early return for a name that is already short. The result is in a static buffer that
// the next call overwrites.
const char *Krunch(const char *unitName)
{
  static char out[PathRoom];
  char name[PathRoom];
  int n = 0;
  for (const char *s = unitName; s && *s && n < PathRoom - 1; s++) {
    char c = *s;
    if (c >= 'A' && c <= 'Z')
      c = (char)(c + 32);
    name[n++] = c == '.' ? '-' : c;
  }
  name[n] = '\0';
  // a short name that looks like a predefined unit's file name
  if (n < 9 && n >= 2 && name[1] == '-' &&
      (name[0] == 'a' || name[0] == 'g' || name[0] == 'i' || name[0] == 's')) {
    // Keeps such a name apart from the shortened names of predefined units: "a.b" becomes "a~b".
    name[1] = '~';
    strcpy(out, name);
    return out;
  }
  // the prefix of a predefined unit and the part to krunch
  static const struct {
    const char *from, *prefix, *lead;
  } prefixes[] = {{"ada-wide_text_io-", "a-", "wt-"}, {"ada-", "a-", ""}, {"gnat-", "g-", ""},
                  {"system-", "s-", ""},              {"interfaces-", "i-", ""}};
  const char *prefix = "";
  char rest[PathRoom];
  snprintf(rest, sizeof rest, "%s", name);
  // The first match wins, so the longer "ada-wide_text_io-" has to stand before "ada-".
  // Ada.Wide_Text_IO.Editing becomes prefix "a-" and rest "wt-editing", and in the end "a-wtedit".
  for (const auto &pr : prefixes) {
    size_t k = strlen(pr.from);
    if (strncmp(name, pr.from, k) == 0) {
      prefix = pr.prefix;
      snprintf(rest, sizeof rest, "%s%s", pr.lead, name + k);
      break;
    }
  }
  // Short names keep their separators: Ada.Tags gives "a-tags". From eight characters on, the
  // separators of the rest are dropped below.
  if (strlen(prefix) + strlen(rest) <= 7) {
    snprintf(out, sizeof out, "%s%s", prefix, rest);
    return out;
  }
  // segments of the part to krunch, shortened from the longest
  char seg[PathRoom];
  int starts[PathRoom / 2], lengths[PathRoom / 2], count = 0, letters = 0;
  int sl = 0;
  const char *s = rest;
  while (*s) {
    while (*s == '-' || *s == '_')
      s++;
    if (!*s)
      break;
    // Offset into seg, where the segments lie end to end without separators.
    starts[count] = sl;
    int len = 0;
    while (*s && *s != '-' && *s != '_')
      seg[sl++] = *s++, len++;
    lengths[count++] = len;
    letters += len;
    if (count >= PathRoom / 2)
      break;
  }
  int prefixLength = (int)strlen(prefix);
  // Takes one character at a time off the end of the longest segment, the first one on a tie.
  // "hello_world_parser" has lengths 5, 5, 6 and shrinks to 2, 3, 3, which gives "heworpar". The
  // prefix counts towards the eight but is not shortened.
  while (letters + prefixLength > 8) {
    int longest = 0;
    for (int i = 1; i < count; i++)
      if (lengths[i] > lengths[longest])
        longest = i;
    if (lengths[longest] == 0)
      break;
    lengths[longest]--;
    letters--;
  }
  int o = 0;
  for (const char *q = prefix; *q;)
    out[o++] = *q++;
  for (int i = 0; i < count; i++)
    for (int j = 0; j < lengths[i]; j++)
      out[o++] = seg[starts[i] + j];
  out[o] = '\0';
  return out;
}
