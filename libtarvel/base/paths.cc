// The user's identity, path search and splitting, file access and copy.
#include "base/paths.h"

#include "base/strpkg.h"

#include <X11/Intrinsic.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <regex.h>
#include <cwchar>
#include <string>
#include <unistd.h>
#include <vector>

extern "C" {
char *xjtHOME = nullptr;
char *xjtUSER = nullptr;
uid_t xjtUID = 0;
int xjtNumGIDs = 0;
// A non-null list marks the identity data as loaded: XjtInitializeUser returns early on it, and
// XjtAccess loads the data when it is still null.
gid_t *xjtGIDs = nullptr;
}

namespace {

// Copies n bytes and adds the terminator itself, so the source may be a slice of a longer string.
// XtMalloc does not return on failure, hence no null check.
char *xtCopy(const char *s, size_t n) {
  char *r = XtMalloc(static_cast<Cardinal>(n + 1));
  memcpy(r, s, n);
  r[n] = '\0';
  return r;
}

// The home directory for "~" expansion: xjtHOME once the user is known.
const char *homeDir() { return xjtHOME ? xjtHOME : XjtGetHomeDir(); }

bool isNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Appends text to the bounded buffer; false when it does not fit.
bool appendBounded(char *buf, size_t &len, const char *text, size_t n) {
  // The ">=" keeps a byte for the terminator, so at most 4095 characters fit. A refused append
  // leaves the buffer as it was.
  if (len + n >= XJT_PATH_MAX)
    return false;
  memcpy(buf + len, text, n);
  len += n;
  buf[len] = '\0';
  return true;
}

// Expands "~/" and $(VAR), ${VAR}, $VAR of name into buf; false when the
// result does not fit.
bool expandName(char *buf, const char *name, char *const *env) {
  size_t len = 0;
  buf[0] = '\0';
  const char *p = name;
  // Skipping just the "~" leaves the slash to join both parts: with home "/h", "~/x" becomes
  // "/h/x". A "~user" prefix stays literal here; XjtExpandTilde handles that form.
  if (p[0] == '~' && p[1] == '/') {
    const char *home = homeDir();
    if (home && !appendBounded(buf, len, home, strlen(home)))
      return false;
    ++p;
  }
  while (*p) {
    if (*p != '$') {
      if (!appendBounded(buf, len, p++, 1))
        return false;
      continue;
    }
    if (!*++p)
      break;
    if (*p == '(' || *p == '{')
      ++p;
    std::string var;
    while (isNameChar(*p))
      var += *p++;
    if (*p == ')' || *p == '}')
      ++p;
    // An unset variable adds nothing and the scan goes on, so "/a/$NONE/b" becomes "/a//b" when
    // NONE is unset.
    const char *value = env ? XjtGetEnv(env, var.c_str()) : (var.empty() ? nullptr : getenv(var.c_str()));
    if (value && !appendBounded(buf, len, value, strlen(value)))
      return false;
  }
  return true;
}

// stat follows symbolic links, so a link whose target is gone counts as missing.
bool exists(const char *path) {
  struct stat st;
  return stat(path, &st) == 0;
}

bool hasGroup(gid_t gid) {
  for (int i = 0; i < xjtNumGIDs; ++i)
    if (xjtGIDs[i] == gid)
      return true;
  return false;
}

}  // namespace

namespace {

// Calls EACH(start, bytes, valid) for the characters of NAME in the current
// locale; a byte that starts no character is one invalid piece.
template <typename Each> void eachCharacter(const char *name, Each each) {
  // Walks the name with mbrtowc, which reports the byte length of the next character. In a
  // single-byte locale ASCII bytes are taken as they are, without asking mbrtowc.
  size_t len = strlen(name);
  mbstate_t state{};
  for (size_t i = 0; i < len;) {
    size_t n = MB_CUR_MAX == 1 && static_cast<unsigned char>(name[i]) < 0x80 ? 1
                                                                            : mbrtowc(nullptr, name + i, len - i, &state);
    // The values -1 and -2 mean an illegal and a cut-off sequence. Either way one byte is passed
    // on as invalid and the walk resumes at the next byte.
    bool valid = n != static_cast<size_t>(-1) && n != static_cast<size_t>(-2) && n != 0;
    if (!valid) {
      // After a failed conversion the shift state can't be relied on, so decoding restarts from
      // the initial state.
      state = mbstate_t{};
      n = 1;
    }
    each(name + i, n, valid);
    i += n;
  }
}

// Pure ASCII names are accepted without any conversion. The first high byte triggers one check of
// the whole name, whose result is final.
bool allCharacters(const char *name) {
  for (const char *c = name; *c; c++)
    if (static_cast<unsigned char>(*c) >= 0x80) {
      bool all = true;
      eachCharacter(name, [&](const char *, size_t, bool valid) { all = all && valid; });
      return all;
    }
  return true;
}

} // namespace

extern "C" {

char *XjtGetHomeDir(void) {
  if (char *home = getenv("HOME"))
    return home;
  const char *user = getenv("USER");
  struct passwd *pw = user ? getpwnam(user) : getpwuid(getuid());
  if (!pw || !pw->pw_dir)
    return nullptr;
  // The password record is static storage that later lookups may overwrite. Storing the directory
  // in the environment gives a pointer that outlasts it, and later calls return at the HOME test
  // above.
  if (setenv("HOME", pw->pw_dir, 1) != 0)
    return nullptr;
  return getenv("HOME");
}

void XjtInitializeUser(void) {
  if (xjtGIDs)
    return;
  const char *home = XjtGetHomeDir();
  xjtHOME = home ? strdup(home) : nullptr;
  xjtUID = getuid();
  // The real group goes in first, so the list has at least one entry even without a password
  // entry.
  std::vector<gid_t> groups{getgid()};
  struct passwd *pw = getpwuid(xjtUID);
  if (pw && pw->pw_name) {
    xjtUSER = strdup(pw->pw_name);
    setgrent();
    while (struct group *gr = getgrent()) {
      // The superuser is counted as a member of every group in the database; other users must be
      // named in the member list.
      bool member = xjtUID == 0;
      for (char **m = gr->gr_mem; !member && m && *m; ++m)
        member = strcmp(*m, xjtUSER) == 0;
      // The group database may repeat an id, for instance the real group already in the list, so
      // duplicates are left out.
      if (member && std::find(groups.begin(), groups.end(), gr->gr_gid) == groups.end())
        groups.push_back(gr->gr_gid);
    }
    endgrent();
  }
  xjtGIDs = static_cast<gid_t *>(malloc(groups.size() * sizeof(gid_t)));
  if (!xjtGIDs)
    return;
  memcpy(xjtGIDs, groups.data(), groups.size() * sizeof(gid_t));
  xjtNumGIDs = static_cast<int>(groups.size());
}

char *XjtFindPathExt(const char *name, const char *dirs, char *const *env) {
  static char expanded[XJT_PATH_MAX];
  static char joined[XJT_PATH_MAX];
  if (!name || !expandName(expanded, name, env))
    return nullptr;
  if (expanded[0] == '/' && exists(expanded))
    return expanded;
  if (!dirs)
    return nullptr;
  std::string list = dirs;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos)
      end = list.size();
    // Empty list entries are skipped, not read as the current directory: "/a::/b" tries /a and /b.
    if (end > start) {
      std::string dir = list.substr(start, end - start);
      int n = snprintf(joined, sizeof joined, "%s/%s", dir.c_str(), expanded);
      // A joined path that was cut short by snprintf is passed over, since it would name a
      // different file.
      if (n > 0 && static_cast<size_t>(n) < sizeof joined && exists(joined))
        return joined;
    }
    start = end + 1;
  }
  return nullptr;
}

char *XjtFindPath(const char *name, const char *dirs) {
  return XjtFindPathExt(name, dirs, nullptr);
}

int XjtIsFileExist(const char *path) { return path && access(path, F_OK) == 0; }

char *XjtGetExtFromPattern(const char *pattern) {
  if (!pattern)
    return nullptr;
  const char *slash = strrchr(pattern, '/');
  const char *last = slash ? slash + 1 : pattern;
  const char *dot = strrchr(last, '.');
  return dot ? xtCopy(dot + 1, strlen(dot + 1)) : nullptr;
}

char *XjtGetMatchPattern(const char *pattern) {
  if (!pattern)
    return nullptr;
  size_t n = strlen(pattern);
  // Worst case is two output characters for each input one, plus "^", "$" and the terminator. The
  // zeroed memory supplies that terminator, so none is written below.
  char *re = XtCalloc(static_cast<Cardinal>(2 * n + 3), 1);
  char *w = re;
  *w++ = '^';
  // Translation stops at the first slash. "*.c" becomes "^.*\.c$"; characters without a case of
  // their own, brackets included, pass through unchanged.
  for (const char *p = pattern; *p && *p != '/'; ++p) {
    switch (*p) {
    case '*': *w++ = '.'; *w++ = '*'; break;
    case '.': *w++ = '\\'; *w++ = '.'; break;
    case '?': *w++ = '.'; break;
    default: *w++ = *p; break;
    }
  }
  *w++ = '$';
  return re;
}

char *XjtShownFileName(const char *name) {
  if (!name)
    return nullptr;
  if (allCharacters(name))
    return xtCopy(name, strlen(name));
  std::string shown;
  eachCharacter(name, [&](const char *start, size_t n, bool valid) {
    if (valid) {
      shown.append(start, n);
    } else {
      // Backslash, "x", two hex digits and the terminator take five of the eight bytes.
      char hex[8];
      snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(*start));
      shown += hex;
    }
  });
  return xtCopy(shown.c_str(), shown.size());
}

int XjtMatchFileName(const regex_t *compiled, const char *name) {
  if (allCharacters(name))
    return regexec(compiled, name, 0, nullptr, 0);
  std::string matchable;
  // Invalid bytes are replaced because "." in a regular expression need not match a byte that is
  // no character.
  eachCharacter(name, [&](const char *start, size_t n, bool valid) {
    if (valid)
      matchable.append(start, n);
    else
      matchable += '?';
  });
  return regexec(compiled, matchable.c_str(), 0, nullptr, 0);
}

// Works by changing the directory of the whole process and asking getcwd, so links and ".." are
// resolved by the system. Other threads that use relative paths must not run meanwhile.
char *XjtGetFullPath(char *buf, const char *path) {
  if (!buf || !path)
    return nullptr;
  char saved[XJT_PATH_MAX];
  if (!getcwd(saved, sizeof saved))
    return nullptr;
  std::string component = path;
  const char *slash = strrchr(path, '/');
  if (slash && strcmp(path, "/") != 0 && slash[1]) {
    std::string dir(path, static_cast<size_t>(slash - path));
    // For "/etc" the part before the slash is empty and stands for the root.
    if (chdir(dir.empty() ? "/" : dir.c_str()) != 0)
      return nullptr;
    component = slash + 1;
  }
  char here[XJT_PATH_MAX];
  char *result = nullptr;
  if (chdir(component.c_str()) == 0) {
    result = getcwd(buf, XJT_PATH_MAX);
  } else if (getcwd(here, sizeof here)) {
    // The last component is not a directory that can be entered, so it is appended to the resolved
    // parent. Under the root the separator is left out to avoid "//name".
    const char *sep = strcmp(here, "/") == 0 ? "" : "/";
    int n = snprintf(buf, XJT_PATH_MAX, "%s%s%s", here, sep, component.c_str());
    if (n > 0 && n < XJT_PATH_MAX)
      result = buf;
  }
  // Reached on success and failure alike once the directory may have changed. If the old one can't
  // be restored, the call fails although buf may be filled.
  if (chdir(saved) != 0)
    return nullptr;
  return result;
}

void XjtSplitPath(const char *path, char **dir, char **base, char **suffix) {
  if (dir)
    *dir = nullptr;
  if (base)
    *base = nullptr;
  if (suffix)
    *suffix = nullptr;
  if (!path)
    return;
  const char *slash = strrchr(path, '/');
  if (dir && slash)
    *dir = xtCopy(path, static_cast<size_t>(slash - path));
  const char *name = slash ? slash + 1 : path;
  if (!suffix) {
    if (base)
      *base = xtCopy(name, strlen(name));
    return;
  }
  // The last dot decides: "a/b.tar.gz" gives directory "a", base "b.tar" and suffix "gz", while
  // ".rc" gives an empty base and suffix "rc".
  const char *dot = strrchr(name, '.');
  if (base)
    *base = xtCopy(name, dot ? static_cast<size_t>(dot - name) : strlen(name));
  if (dot)
    *suffix = xtCopy(dot + 1, strlen(dot + 1));
}

char *XjtExpandTilde(const char *path) {
  if (!path)
    return nullptr;
  if (path[0] != '~')
    return xtCopy(path, strlen(path));
  const char *rest = strchr(path, '/');
  if (!rest)
    rest = path + strlen(path);
  std::string home;
  if (rest == path + 1) {
    if (const char *h = homeDir())
      home = h;
  } else {
    std::string user(path + 1, static_cast<size_t>(rest - path - 1));
    struct passwd *pw = getpwnam(user.c_str());
    // An unknown user leaves the path as it was, "~" included.
    if (!pw || !pw->pw_dir)
      return xtCopy(path, strlen(path));
    home = pw->pw_dir;
  }
  home += rest;
  return xtCopy(home.data(), home.size());
}

int XjtAccess(const struct stat *st, int mode) {
  if (!st)
    return 0;
  if (!xjtGIDs)
    XjtInitializeUser();
  if (xjtUID == 0)
    return 1;
  if (mode != 4 && mode != 2)
    return 0;
  // The one class of bits that applies to the user: owner, else group,
  // else others.
  mode_t want, search;
  // The classes are exclusive: an owner whose own read bit is off is refused even when the group
  // or others may read.
  if (st->st_uid == xjtUID) {
    want = mode == 4 ? S_IRUSR : S_IWUSR;
    search = S_IXUSR;
  } else if (hasGroup(st->st_gid)) {
    want = mode == 4 ? S_IRGRP : S_IWGRP;
    search = S_IXGRP;
  } else {
    want = mode == 4 ? S_IROTH : S_IWOTH;
    search = S_IXOTH;
  }
  // A directory also needs the search bit, so one with mode 0744 is not readable for others.
  if (S_ISDIR(st->st_mode))
    want |= search;
  return (st->st_mode & want) == want;
}

int XjtCopyFile(const char *src, const char *dst) {
  struct stat st;
  if (!src || !dst || stat(src, &st) != 0)
    return -2;
  if (strcmp(src, dst) == 0)
    return 0;
  mode_t perms = st.st_mode & 07777;
  if (st.st_size == 0) {
    unlink(dst);
    int fd = open(dst, O_WRONLY | O_CREAT | O_TRUNC, perms);
    if (fd < 0)
      return -3;
    return close(fd) == 0 ? 0 : -5;
  }
  int in = open(src, O_RDONLY);
  if (in < 0)
    return -2;
  int out = open(dst, O_WRONLY | O_CREAT | O_TRUNC, perms);
  if (out < 0) {
    // An existing file may refuse to be opened for writing while its directory allows removal, so
    // it is removed and created anew.
    unlink(dst);
    out = open(dst, O_WRONLY | O_CREAT | O_TRUNC, perms);
  }
  if (out < 0) {
    // close may overwrite errno, and the caller is to see the reason open failed.
    int e = errno;
    close(in);
    errno = e;
    return -3;
  }
  int rc = 0;
  char block[8191];
  for (;;) {
    ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      rc = -4;
      break;
    }
    if (n == 0)
      break;
    ssize_t done = 0;
    // write may take fewer bytes than offered, so the rest is offered again until the block is
    // through.
    while (done < n) {
      ssize_t w = write(out, block + done, static_cast<size_t>(n - done));
      if (w < 0 && errno == EINTR)
        continue;
      if (w <= 0) {
        if (w == 0)
          errno = ENOSPC;
        rc = -5;
        break;
      }
      done += w;
    }
    if (rc)
      break;
  }
  int e = errno;
  close(in);
  // Some file systems report a failed write as late as close, so its result counts too, unless an
  // earlier error is already recorded.
  if (close(out) != 0 && rc == 0) {
    e = errno;
    rc = -5;
  }
  errno = e;
  return rc;
}

}  // extern "C"
