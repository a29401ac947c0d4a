// Ini files: reading a section, writing keys into it, deleting keys or
// sections. Every change rewrites the file through a temporary file in the
// same directory that is renamed over it.
#include "base/ini.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// The range from tab to carriage return also takes in newline, vertical tab and form feed.
bool isBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Only the start of the line counts, so an indented '#' does not make a comment.
bool isComment(const std::string &line) {
  return (!line.empty() && (line[0] == '#' || line[0] == ';')) || line.compare(0, 2, ".*") == 0;
}

// Headers are matched by prefix, so text after the closing bracket is ignored. Because the bracket
// is part of the prefix, "[Opened]" does not match "[Opened Items]".
bool startsWith(const std::string &line, const std::string &prefix) {
  return line.compare(0, prefix.size(), prefix) == 0;
}

std::string trim(const std::string &s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b]))
    ++b;
  while (e > b && isBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

// Key of an entry line (text before the first '=', trimmed); false for a
// comment or a line without '='.
bool entryKey(const std::string &line, std::string *key) {
  size_t eq = line.find('=');
  if (eq == std::string::npos || isComment(line))
    return false;
  if (key)
    *key = trim(line.substr(0, eq));
  return true;
}

// Reads every line of f without its newline. False on a read error.
bool readLines(FILE *f, std::vector<std::string> *lines) {
  std::string line;
  // An int, so that a 0xFF byte in the file is not mistaken for EOF.
  int c;
  bool pending = false;
  while ((c = getc(f)) != EOF) {
    if (c == '\n') {
      lines->push_back(line);
      line.clear();
      pending = false;
    } else {
      line += static_cast<char>(c);
      pending = true;
    }
  }
  if (ferror(f))
    return false;
  // Keeps a last line that has no newline: "a\nb" gives two lines, while "a\n" gives one and no
  // empty line after it.
  if (pending)
    lines->push_back(line);
  return true;
}

// Missing is kept apart from Failed so that XjtWriteIni can create a new file, yet stops when an
// existing one cannot be read. Otherwise the rewrite would replace its contents with just the new
// keys.
enum class Load { Ok, Missing, Failed };

Load loadFile(const char *path, std::vector<std::string> *lines) {
  FILE *f = fopen(path, "r");
  if (!f)
    return errno == ENOENT ? Load::Missing : Load::Failed;
  bool ok = readLines(f, lines);
  fclose(f);
  return ok ? Load::Ok : Load::Failed;
}

// The file to rewrite: the target of a symbolic link, so that a linked ini
// file is updated where it lives.
std::string realTarget(const char *path) {
  char resolved[PATH_MAX];
  struct stat st;
  // lstat is needed because stat would follow the link. Renaming onto the link's own name would
  // replace the link with a plain file.
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, resolved))
    return resolved;
  return path;
}

bool writeAll(int fd, const std::string &text) {
  size_t done = 0;
  // write may accept only part of the text, so the loop continues from done. A zero return counts
  // as failure, which keeps the loop from spinning.
  while (done < text.size()) {
    ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

// Writes lines to a new temporary file beside path and renames it over
// path. The old file keeps its permission bits. False, with path untouched
// and the temporary file removed, when any step fails.
bool replaceFile(const char *path, const std::vector<std::string> &lines) {
  std::string target = realTarget(path);
  size_t slash = target.rfind('/');
  // The temporary file shares the target's directory because rename cannot cross file systems.
  // "a.ini" gives ".", "/etc/a.ini" gives "/etc" and "/a.ini" gives "/".
  std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  std::string tmp = dir + (dir == "/" ? "" : "/") + ".ini.XXXXXX";
  // mkstemp writes the chosen name into its argument, so it needs a writable, terminated buffer.
  std::vector<char> name(tmp.begin(), tmp.end());
  name.push_back('\0');
  int fd = mkstemp(name.data());
  if (fd < 0)
    return false;
  mode_t mode;
  struct stat st;
  if (stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    // The umask can be read only by setting it, hence the second call to restore it. With umask
    // 022 a new file gets 0644; without this it would keep the 0600 of mkstemp.
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  std::string text;
  for (const std::string &l : lines) {
    text += l;
    text += '\n';
  }
  // The data is synced before the rename, so that the final name does not come to refer to a file
  // whose contents are not yet on disk.
  bool ok = fchmod(fd, mode) == 0 && writeAll(fd, text) && fsync(fd) == 0;
  // close stands on the left so that it runs even after an earlier step has failed.
  ok = (close(fd) == 0) && ok;
  if (ok)
    ok = rename(name.data(), target.c_str()) == 0;
  if (!ok) {
    // unlink may change errno, so the value is saved for the caller.
    int e = errno;
    unlink(name.data());
    errno = e;
  }
  return ok;
}

std::string entryLine(const char *key, const char *value) {
  return std::string(key) + " = " + (value ? value : "");
}

}  // namespace

extern "C" {

int XjtReadIni(const char *path, const char *section, char ***keys, char ***values, int *count) {
  // Outputs are cleared before any check, so each early return leaves those supplied in a defined
  // state.
  if (keys)
    *keys = nullptr;
  if (values)
    *values = nullptr;
  if (count)
    *count = 0;
  if (!path || !section || !keys || !values || !count)
    return 0;
  std::vector<std::string> lines;
  if (loadFile(path, &lines) != Load::Ok)
    return 0;
  std::string header = std::string("[") + section + "]";
  std::vector<std::pair<std::string, std::string>> pairs;
  size_t i = 0;
  while (i < lines.size() && !startsWith(lines[i], header))
    ++i;
  // Without a header i is already at the end and the loop does not run. Any line starting with '['
  // ends the section. Repeated keys are all returned, in file order.
  for (++i; i < lines.size() && !startsWith(lines[i], "["); ++i) {
    std::string key;
    if (!entryKey(lines[i], &key))
      continue;
    // Splits at the first '=', so "a = b = c" gives key "a" and value "b = c". Only leading blanks
    // are cut from the value; trailing ones stay.
    std::string value = lines[i].substr(lines[i].find('=') + 1);
    size_t b = 0;
    while (b < value.size() && isBlank(value[b]))
      ++b;
    pairs.emplace_back(key, value.substr(b));
  }
  if (pairs.empty())
    return 0;
  char **k = static_cast<char **>(malloc(pairs.size() * sizeof(char *)));
  char **v = static_cast<char **>(malloc(pairs.size() * sizeof(char *)));
  if (!k || !v) {
    free(k);
    free(v);
    return 0;
  }
  for (size_t n = 0; n < pairs.size(); ++n) {
    k[n] = strdup(pairs[n].first.c_str());
    v[n] = strdup(pairs[n].second.c_str());
  }
  *keys = k;
  *values = v;
  *count = static_cast<int>(pairs.size());
  return 1;
}

// Copies the file line by line but holds back the entries of the first matching section until its
// end is known. Comments pass straight through and so end up ahead of the held lines. Writing b=3
// and c=4 into "a = 1", "# note", "b = 2" gives "# note", "b = 3", "c = 4", "a = 1".
int XjtWriteIni(const char *path, const char *section, const char *const *keys,
                const char *const *values, int count) {
  if (!path || !section || !*section || !keys || !values || count <= 0)
    return 0;
  std::vector<std::string> lines;
  if (loadFile(path, &lines) == Load::Failed)
    return 0;
  std::string header = std::string("[") + section + "]";
  std::vector<std::string> out, held;
  enum { Before, Inside, After } state = Before;

  // A NULL or empty key is skipped together with its value.
  auto given = [&](int k) { return keys[k] && *keys[k]; };
  auto completeSection = [&]() {
    std::vector<bool> replaced(held.size(), false);
    std::vector<bool> matched(static_cast<size_t>(count), false);
    for (int k = 0; k < count; ++k) {
      if (!given(k))
        continue;
      for (size_t h = 0; h < held.size(); ++h) {
        std::string key;
        // Each held line can be replaced once and each given key replaces one line. A later line
        // with the same key is kept as it was.
        if (!replaced[h] && entryKey(held[h], &key) && key == keys[k]) {
          replaced[h] = true;
          matched[static_cast<size_t>(k)] = true;
          out.push_back(entryLine(keys[k], values[k]));
          break;
        }
      }
    }
    for (int k = 0; k < count; ++k)
      if (given(k) && !matched[static_cast<size_t>(k)])
        out.push_back(entryLine(keys[k], values[k]));
    for (size_t h = 0; h < held.size(); ++h)
      if (!replaced[h])
        out.push_back(held[h]);
    held.clear();
  };

  for (const std::string &line : lines) {
    if (isComment(line)) {
      out.push_back(line);
    } else if (state == Before) {
      out.push_back(line);
      if (startsWith(line, header))
        state = Inside;
    } else if (state == Inside && !startsWith(line, "[")) {
      held.push_back(line);
    } else {
      // The held lines must go out before the next header, or they would end up in the following
      // section. After this the state stays After, so a second section of the same name is copied
      // unchanged.
      if (state == Inside) {
        completeSection();
        state = After;
      }
      out.push_back(line);
    }
  }
  // The section ran to the end of the file, so no later header has flushed it.
  if (state == Inside) {
    completeSection();
  } else if (state == Before) {
    // Separates the new section from the text before it with one blank line, unless the file is
    // empty or already ends in one.
    if (!lines.empty() && !lines.back().empty())
      out.emplace_back();
    out.push_back(header);
    for (int k = 0; k < count; ++k)
      if (given(k))
        out.push_back(entryLine(keys[k], values[k]));
  }
  return replaceFile(path, out) ? 1 : 0;
}

int XjtDeleteIni(const char *path, const char *section, const char *key, const char *pattern) {
  if (!path || !section)
    return 0;
  std::vector<std::string> lines;
  if (loadFile(path, &lines) != Load::Ok)
    return 0;
  std::string header = std::string("[") + section + "]";
  bool wholeSection = !key && !pattern;
  std::vector<std::string> out;
  enum { Before, Inside, After } state = Before;
  for (const std::string &line : lines) {
    // Matches only in the Before state, so just the first section of that name is affected.
    if (state == Before && startsWith(line, header)) {
      state = Inside;
      if (!wholeSection)
        out.push_back(line);
      continue;
    }
    if (state == Inside && startsWith(line, "["))
      state = After;
    if (state == Inside) {
      if (wholeSection)
        continue;
      std::string k;
      // Comments and blank lines have no key and stay when single entries are removed; they go
      // only with the whole section.
      if (entryKey(line, &k)) {
        bool byKey = key && k == key;
        // The search starts behind the '=', so pattern "x" removes "k = axb" but not "x = 1". An
        // empty pattern is found in each value and removes all entries of the section.
        bool byPattern = pattern && line.find(pattern, line.find('=') + 1) != std::string::npos;
        if (byKey || byPattern)
          continue;
      }
    }
    out.push_back(line);
  }
  // Lines are only dropped, never altered, so equal counts mean nothing matched and the file need
  // not be rewritten.
  if (out.size() == lines.size())
    return 0;
  return replaceFile(path, out) ? 0 : -1;
}

}  // extern "C"
