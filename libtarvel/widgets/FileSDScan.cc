// The file selection desk's engine: filter sets, directory reading, path
// normalisation, detail lines and name caches.
#include <X11/Intrinsic.h>
#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <limits.h>
#include <pwd.h>
#include <time.h>
#include <unistd.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/i18n.h"
#include "base/paths.h"
#include "widgets/FileSDScan.h"

// ---------------------------------------------------------------- filter sets

static const char ALL_FILES[] = "All files|*";

// Frees all that one set owns and zeroes the record, so a second call finds NULL pointers and a
// count of 0, and addPattern can fill the set again. regfree runs only where the compiled flag is
// set, since a failed regcomp leaves nothing valid to free. The record itself stays: it is an
// element of the sets array.
static void freeSet(XmFileSDPatternSet *s) {
  for (int i = 0; i < s->count; i++) {
    XtFree(s->patterns[i]);
    if (s->compiled[i]) regfree(&s->regexes[i]);
  }
  XtFree((char *)s->patterns);
  XtFree((char *)s->regexes);
  XtFree((char *)s->compiled);
  XtFree(s->description);
  XtFree(s->patternText);
  memset(s, 0, sizeof *s);
}

// Adds PATTERN (surrounding blanks dropped) to S; returns 1 when its
// expression does not compile.
static int addPattern(XmFileSDPatternSet *s, const std::string &pattern) {
  size_t b = pattern.find_first_not_of(" \t\n"), e = pattern.find_last_not_of(" \t\n");
  // A blank piece adds nothing and is no error, so "*.c; ;*.h" yields two patterns.
  if (b == std::string::npos) return 0;
  std::string p = pattern.substr(b, e - b + 1);
  int n = s->count + 1;
  // The three arrays run in parallel: index i means the same pattern in each. The count is raised
  // only at the end, after all three slots are filled. XtRealloc of NULL allocates, so a zeroed
  // set works as a start.
  s->patterns = (char **)XtRealloc((char *)s->patterns, n * sizeof(char *));
  s->regexes = (regex_t *)XtRealloc((char *)s->regexes, n * sizeof(regex_t));
  s->compiled = (unsigned char *)XtRealloc((char *)s->compiled, n);
  s->patterns[s->count] = XtNewString(p.c_str());
  char *re = XjtGetMatchPattern(p.c_str());
  std::string expr;
  for (const char *c = re ? re : ""; *c; c++)
    if (!isspace((unsigned char)*c)) expr += *c;
  XtFree(re);
  // A pattern that fails to compile keeps its slot and text with a flag of 0; XmFileSDMatch and
  // freeSet then pass over its regex.
  s->compiled[s->count] = regcomp(&s->regexes[s->count], expr.c_str(), REG_NOSUB) == 0;
  int bad = !s->compiled[s->count];
  s->count = n;
  return bad;
}

// N separators give N + 1 parts, empty ones included: "a;;b" gives "a", "" and "b", and an empty
// text gives one empty part. XmFileSDBuildPatternSets depends on this, since it tells descriptions
// from patterns by position.
static std::vector<std::string> split(const std::string &text, char sep) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (;;) {
    size_t at = text.find(sep, start);
    parts.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
    if (at == std::string::npos) return parts;
    start = at + 1;
  }
}

int XmFileSDSetUserPattern(XmFileSDPatternSets *sets, const char *pattern) {
  if (!sets->sets) {
    sets->sets = (XmFileSDPatternSet *)XtCalloc(1, sizeof(XmFileSDPatternSet));
    sets->count = 0;
  }
  XmFileSDPatternSet *s = &sets->sets[0];
  const char *text = pattern ? pattern : "";
  // In a zeroed set patternText is NULL, so the first call builds the set even for an empty
  // pattern.
  if (s->patternText && strncmp(s->patternText, text, 4093) == 0) return 0;
  freeSet(s);
  s->description = XtNewString("User Pattern");
  s->patternText = XtNewString(text);
  int bad = 0;
  for (const std::string &p : split(text, ';')) bad |= addPattern(s, p);
  return bad;
}

int XmFileSDBuildPatternSets(XmFileSDPatternSets *sets, const char *pattern, const char *description,
                             int *badUserPattern) {
  // Set 0 survives when its text stays the same.
  XmFileSDPatternSet user = {};
  if (sets->sets) {
    // The user record is copied out with its pointers, and the loop starts at 1 so that they are
    // not freed. It must be back in slot 0 before XmFileSDSetUserPattern runs, which compares the
    // new text with the kept one.
    user = sets->sets[0];
    for (int i = 1; i <= sets->count; i++) freeSet(&sets->sets[i]);
    XtFree((char *)sets->sets);
  }
  sets->sets = (XmFileSDPatternSet *)XtCalloc(1, sizeof(XmFileSDPatternSet));
  sets->sets[0] = user;
  sets->count = 0;
  int bad = XmFileSDSetUserPattern(sets, pattern);
  std::string text = description && *description ? description : ALL_FILES;
  if (text.find(ALL_FILES) == std::string::npos) text += std::string("|") + ALL_FILES;
  std::vector<std::string> parts = split(text, '|');
  // Descriptions and pattern lists take turns; patterns before any
  // description go to the user set.
  for (size_t i = 0; i < parts.size(); i++) {
    // "Sources|*.c;*.h|All files|*" splits into four parts: parts 0 and 2 open sets 1 and 2, parts
    // 1 and 3 fill them.
    if (i % 2 == 0) {
      // A trailing "|", as in "All files|*|", leaves an empty last part that must not open a set.
      if (parts[i].empty() && i + 1 >= parts.size()) break;
      int n = sets->count + 1;
      // The array needs n + 1 records because slot 0 is the user set and is not counted. The
      // record pointer is taken after the call, since the array may move, and the new slot is
      // cleared because XtRealloc does not do so.
      sets->sets = (XmFileSDPatternSet *)XtRealloc((char *)sets->sets, (n + 1) * sizeof(XmFileSDPatternSet));
      XmFileSDPatternSet *s = &sets->sets[n];
      memset(s, 0, sizeof *s);
      s->description = XtNewString(tvi18n_gettext(parts[i].c_str()));
      sets->count = n;
    } else {
      XmFileSDPatternSet *s = &sets->sets[sets->count];
      std::string joined;
      for (const std::string &p : split(parts[i], ';')) {
        size_t before = s->count;
        addPattern(s, p);
        // The text is joined from the stored, trimmed patterns, so "*.c ;*.h" becomes "*.c; *.h".
        // XmFileSDFindSet compares against this form. An unchanged count means the piece was
        // blank.
        if ((size_t)s->count > before) joined += (joined.empty() ? "" : "; ") + std::string(s->patterns[before]);
      }
      XtFree(s->patternText);
      s->patternText = XtNewString(joined.c_str());
    }
  }
  // A description without a pattern part after it still gets an empty text, not NULL.
  for (int i = 1; i <= sets->count; i++)
    if (!sets->sets[i].patternText) sets->sets[i].patternText = XtNewString("");
  if (badUserPattern) *badUserPattern = bad;
  return sets->count;
}

void XmFileSDFreePatternSets(XmFileSDPatternSets *sets) {
  if (!sets->sets) return;
  // The loop includes the index equal to count, because count leaves out set 0.
  for (int i = 0; i <= sets->count; i++) freeSet(&sets->sets[i]);
  XtFree((char *)sets->sets);
  sets->sets = NULL;
  sets->count = 0;
}

int XmFileSDMatch(const XmFileSDPatternSet *set, const char *name) {
  // No set accepts every name, while a set without patterns accepts none.
  if (!set) return 1;
  for (int i = 0; i < set->count; i++)
    if (set->compiled[i] && XjtMatchFileName(&set->regexes[i], name) == 0) return 1;
  return 0;
}

int XmFileSDFindSet(const XmFileSDPatternSets *sets, const char *text) {
  for (int i = 1; sets->sets && i <= sets->count; i++)
    if (text && sets->sets[i].patternText && strcmp(sets->sets[i].patternText, text) == 0) return i;
  return 0;
}

// ---------------------------------------------------------------- reading directories

// Opens the absolute directory DIR; its descriptor goes to *FD. NULL for
// a relative path or a directory that cannot be opened.
static DIR *openAbsolute(const char *dir, int *fd) {
  if (!dir || dir[0] != '/') return NULL;
  *fd = open(dir, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (*fd < 0) return NULL;
  DIR *d = fdopendir(*fd);
  // On success the stream owns the descriptor and closedir closes it; until then callers may use
  // it for fstatat. Only a failed fdopendir leaves it to be closed here.
  if (!d) close(*fd);
  return d;
}

static bool isDots(const char *n) { return n[0] == '.' && (!n[1] || (n[1] == '.' && !n[2])); }

int XmFileSDReadDirectory(const char *dir, int mode, const XmFileSDPatternSet *filter, int sort,
                          XmFileSDEntry **out) {
  *out = NULL;
  int fd;
  DIR *d = openAbsolute(dir, &fd);
  if (!d) return 0;
  std::vector<XmFileSDEntry> kept;
  while (struct dirent *de = readdir(d)) {
    const char *name = de->d_name;
    if (strcmp(name, ".") == 0) continue;
    if (mode == XmFILESD_READ_TREE && isDots(name)) continue;
    // Zeroed, so pointers that are never set stay NULL for XmFileSDFreeEntries.
    XmFileSDEntry e = {};
    // Looking names up relative to the descriptor needs neither a joined path nor a change of
    // working directory. An entry that vanished since readdir is skipped.
    if (fstatat(fd, name, &e.st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    bool keep;
    if (S_ISLNK(e.st.st_mode)) {
      char target[PATH_MAX];
      // readlinkat adds no NUL; the byte held back here takes the one written below.
      ssize_t n = readlinkat(fd, name, target, sizeof target - 1);
      struct stat ts;
      // Flag 0 follows the link, so this fails for a dangling one.
      bool examined = fstatat(fd, name, &ts, 0) == 0;
      if (mode == XmFILESD_READ_TREE) {
        keep = n >= 0 && examined && S_ISDIR(ts.st_mode);
      } else if (n < 0) {
        keep = XmFileSDMatch(filter, name);
      } else {
        keep = examined && (S_ISDIR(ts.st_mode) || XmFileSDMatch(filter, name));
      }
      // Strings are allocated only for entries that are kept, so skipping one further down loses
      // no memory.
      if (keep) {
        if (n >= 0) {
          target[n] = 0;
          e.linkTarget = XtNewString(target);
        }
        if (examined) {
          e.targetStat = (struct stat *)XtMalloc(sizeof(struct stat));
          *e.targetStat = ts;
        }
      }
    } else if (S_ISDIR(e.st.st_mode)) {
      keep = true;
    } else {
      keep = mode == XmFILESD_READ_PANE && XmFileSDMatch(filter, name);
    }
    if (!keep) continue;
    e.name = XtNewString(name);
    kept.push_back(e);
  }
  closedir(d);  // closes fd
  if (sort)
    std::stable_sort(kept.begin(), kept.end(),
                     [](const XmFileSDEntry &a, const XmFileSDEntry &b) { return strcmp(a.name, b.name) < 0; });
  if (kept.empty()) return 0;
  *out = (XmFileSDEntry *)XtMalloc(kept.size() * sizeof(XmFileSDEntry));
  // The copy is shallow: the strings and target records now belong to the new array, and the
  // vector frees only its own storage.
  std::copy(kept.begin(), kept.end(), *out);
  return (int)kept.size();
}

void XmFileSDFreeEntries(XmFileSDEntry *entries, int count) {
  for (int i = 0; entries && i < count; i++) {
    XtFree(entries[i].name);
    XtFree(entries[i].linkTarget);
    XtFree((char *)entries[i].targetStat);
  }
  XtFree((char *)entries);
}

int XmFileSDHasSubdirectory(const char *dir) {
  int fd;
  DIR *d = openAbsolute(dir, &fd);
  if (!d) return 0;
  int found = 0;
  while (struct dirent *de = readdir(d)) {
    // ".." is a directory in any listing, so without this test every directory would seem to hold
    // a subdirectory.
    if (isDots(de->d_name)) continue;
    struct stat st;
    if (fstatat(fd, de->d_name, &st, 0) != 0) break;
    if (S_ISDIR(st.st_mode)) {
      found = 1;
      break;
    }
  }
  closedir(d);
  return found;
}

// ---------------------------------------------------------------- paths

static bool isDirectory(const char *path) {
  struct stat st;
  return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

char *XmFileSDNormalizePath(const char *path, char *out) {
  if (!path || !*path) return NULL;
  if (path[0] == '/') {
    if (strlen(path) > 4094) return NULL;
    std::vector<std::string> parts;
    // "/usr/./lib//../bin/" becomes "/usr/bin": empty and "." parts are dropped, and ".." removes
    // the part before it or, at the root, does nothing. Links are not consulted, so ".." after a
    // link goes back to the directory holding the link.
    for (const std::string &c : split(path, '/')) {
      if (c.empty() || c == ".") continue;
      if (c == "..") {
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(c);
    }
    std::string r;
    for (const std::string &c : parts) r += "/" + c;
    if (r.empty()) r = "/";
    if (r.size() >= PATH_MAX || !isDirectory(r.c_str())) return NULL;
    strcpy(out, r.c_str());
    return out;
  }
  // Relative: resolved against the working directory without entering it.
  std::string p = path, head, last;
  size_t slash = p.rfind('/');
  // "docs/a.txt" is cut into "docs" and "a.txt". "docs" and "docs/" stay whole and must therefore
  // name a directory themselves.
  if (slash != std::string::npos && slash != 0 && slash != p.size() - 1) {
    head = p.substr(0, slash);
    last = p.substr(slash + 1);
  } else {
    head = p;
  }
  char real[PATH_MAX];
  if (!realpath(head.c_str(), real) || !isDirectory(real)) return NULL;
  std::string r = real;
  if (!last.empty()) {
    // The root is replaced by nothing so that the result is "/a", not "//a". The last part need
    // not exist, so the result can name a file yet to be made.
    std::string joined = (r == "/" ? "" : r) + "/" + last;
    char lastReal[PATH_MAX];
    if (isDirectory(joined.c_str()) && realpath(joined.c_str(), lastReal))
      r = lastReal;
    else
      r = joined;
  }
  if (r.size() >= PATH_MAX) return NULL;
  strcpy(out, r.c_str());
  return out;
}

// ---------------------------------------------------------------- detail lines

void mode_string(mode_t mode, char *out) {
  char t = S_ISBLK(mode) ? 'b' : S_ISCHR(mode) ? 'c' : S_ISDIR(mode) ? 'd' : S_ISREG(mode) ? '-'
         : S_ISFIFO(mode) ? 'p' : S_ISLNK(mode) ? 'l' : S_ISSOCK(mode) ? 's' : '?';
  out[0] = t;
  static const mode_t bits[9] = {S_IRUSR, S_IWUSR, S_IXUSR, S_IRGRP, S_IWGRP, S_IXGRP, S_IROTH, S_IWOTH, S_IXOTH};
  for (int i = 0; i < 9; i++) out[1 + i] = (mode & bits[i]) ? "rwx"[i % 3] : '-';
  // The special bits take over the place of the x they belong to, in lower case when that x is set
  // too: 04755 gives "rwsr-xr-x", 04644 gives "rwSr--r--".
  if (mode & S_ISUID) out[3] = (mode & S_IXUSR) ? 's' : 'S';
  if (mode & S_ISGID) out[6] = (mode & S_IXGRP) ? 's' : 'S';
  if (mode & S_ISVTX) out[9] = (mode & S_IXOTH) ? 't' : 'T';
}

void XmFileSelectionDeskConvertStatToString(const struct stat *st, char *buf) {
  mode_string(st->st_mode, buf);
  buf[10] = 0;
}

void XmFileSDFormatSize(unsigned long long size, char *buf) {
  char digits[32];
  snprintf(digits, sizeof digits, "%llu", size);
  size_t n = strlen(digits);
  std::string r;
  for (size_t i = 0; i < n; i++) {
    // For 1234567, digit 1 has fromRight 7 and index 1, which puts "," after it; digit 4 has
    // fromRight 4 and index 0, which puts "." after it: "1,234.567".
    size_t fromRight = n - i;
    r += digits[i];
    if (n >= 4 && fromRight > 1 && (fromRight - 1) % 3 == 0) {
      // Separators from the right: ".", ",", ".", ...
      int index = (int)((fromRight - 1) / 3) - 1;
      r += index % 2 == 0 ? '.' : ',';
    }
  }
  strcpy(buf, r.c_str());
}

struct NameRec {
  unsigned id;
  char *name;
};

static void freeNameNode(l_node *node) {
  NameRec *r = (NameRec *)node->data;
  XtFree(r->name);
  XtFree((char *)r);
}

// Searches the list in order and asks the database only for an id not yet seen. The decimal
// fallback is stored as well, so an unknown id is also looked up just once.
static const char *cachedName(l_list **list, unsigned id, bool user) {
  if (!*list) *list = l_create(freeNameNode, NULL);
  for (l_node *n = (*list)->head; n; n = n->next)
    if (((NameRec *)n->data)->id == id) return ((NameRec *)n->data)->name;
  char number[16];
  const char *name = NULL;
  if (user) {
    struct passwd *pw = getpwuid(id);
    if (pw) name = pw->pw_name;
  } else {
    struct group *gr = getgrgid(id);
    if (gr) name = gr->gr_name;
  }
  if (!name) {
    snprintf(number, sizeof number, "%u", id);
    name = number;
  }
  NameRec *r = (NameRec *)XtMalloc(sizeof(NameRec));
  r->id = id;
  // The copy is needed: the name points into storage that the next getpwuid or getgrgid may
  // overwrite, or into the local number buffer.
  r->name = XtNewString(name);
  l_append(*list, r);
  return r->name;
}

const char *GetUserName(XmFileSDNameCache *cache, uid_t uid) { return cachedName(&cache->users, uid, true); }
const char *GetGroupName(XmFileSDNameCache *cache, gid_t gid) { return cachedName(&cache->groups, gid, false); }

void XmFileSDFreeNameCache(XmFileSDNameCache *cache) {
  if (cache->users) l_destroy(cache->users);
  if (cache->groups) l_destroy(cache->groups);
  // With the pointers reset, the next lookup starts a new list.
  cache->users = cache->groups = NULL;
}

char *XmFileSDDetailLine(XmFileSDNameCache *cache, const XmFileSDEntry *e) {
  char size[40], date[64], mode[11];
  XmFileSDFormatSize((unsigned long long)e->st.st_size, size);
  struct tm tm;
  time_t t = e->st.st_mtime;
  localtime_r(&t, &tm);
  strftime(date, sizeof date, "%m/%d/%Y %H:%M:%S", &tm);
  XmFileSelectionDeskConvertStatToString(&e->st, mode);
  char *name = XjtShownFileName(e->name), *target = XjtShownFileName(e->linkTarget ? e->linkTarget : " ");
  std::string line = std::string(name) + "|" + GetUserName(cache, e->st.st_uid) + "|" +
                     GetGroupName(cache, e->st.st_gid) + "|" + size + "|" + date + "|" + mode + "|" + target;
  XtFree(name);
  XtFree(target);
  return XtNewString(line.c_str());
}

// ---------------------------------------------------------------- dragged names

static std::string withoutFinalSlash(std::string p) {
  // Removes one slash at most and leaves "/" whole.
  if (p.size() > 1 && p.back() == '/') p.pop_back();
  return p;
}

int XmFileSDSplitNames(const char *value, unsigned long length, char ***out) {
  *out = NULL;
  std::vector<std::string> kept;
  // The length bounds the value, which has no NUL of its own; a NULL value is read as empty and
  // yields no names.
  for (const std::string &p : split(std::string(value ? value : "", value ? length : 0), '|')) {
    std::string path = withoutFinalSlash(p);
    if (!path.empty() && access(path.c_str(), F_OK) == 0) kept.push_back(path);
  }
  if (kept.empty()) return 0;
  *out = (char **)XtMalloc(kept.size() * sizeof(char *));
  for (size_t i = 0; i < kept.size(); i++) (*out)[i] = XtNewString(kept[i].c_str());
  return (int)kept.size();
}

void XmFileSDFreeNames(char **names, int count) {
  for (int i = 0; names && i < count; i++) XtFree(names[i]);
  XtFree((char *)names);
}

char *XmFileSDJoinNames(char **names, int count) {
  std::string joined;
  // "/a/" and "/b" give "/a|/b"; a count of 0 gives an empty string, not NULL.
  for (int i = 0; i < count; i++) joined += (i ? "|" : "") + withoutFinalSlash(names[i]);
  return XtNewString(joined.c_str());
}
