// Looking tags up in etags and ctags files.
#include "libbrev/widget/beditor_tags.h"

#include <ctype.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Reads the next line of the tags file into its line buffer, without the
// newline; returns its length, or -1 at the end of the file.  *formFeed is
// set when the line was a form feed alone (an etags section start).
ssize_t readLine(TagsFile *tags, bool *formFeed)
{
  // getline may move the buffer when it grows it, so pointers taken from the previous line,
  // including those in the last TagMatch, are stale after this call.
  ssize_t n = getline(&tags->line, &tags->lineSize, tags->stream);
  if (n < 0)
    return -1;
  *formFeed = n >= 2 && tags->line[0] == '\f' && tags->line[1] == '\n';
  // A last line without a newline keeps its full length, and an empty line gives 0, which callers
  // must tell apart from -1.
  if (n > 0 && tags->line[n - 1] == '\n')
    tags->line[--n] = '\0';
  return n;
}

bool isWordChar(char c)
{
  // The cast matters where char is signed: isalnum is undefined for negative values other than
  // EOF.
  return isalnum(static_cast<unsigned char>(c)) || c == '_';
}

// Stops at the first character that is not a digit, so "12,345" gives 12; without a leading digit
// the result is 0, which BeditorDoJumpToTag takes as no line known.
long leadingNumber(const char *s)
{
  long n = 0;
  for (; *s >= '0' && *s <= '9'; s++)
    n = n * 10 + (*s - '0');
  return n;
}

// A section header sets currentFile, and the entries after it belong to that file until the next
// header. As currentFile lives in the record, a later call resumes in the same section.
int nextEtags(TagsFile *tags, TagMatch *match, TagCompareProc compare, void *argument, size_t minLength)
{
  bool formFeed;
  for (;;) {
    if (readLine(tags, &formFeed) < 0)
      return 0;
    if (formFeed) {
      // The line after the form feed is the header, such as "a.c,120"; one without a comma falls
      // through and is tried as an entry.
      if (readLine(tags, &formFeed) < 0)
        return 0;
      // The size follows the last comma: a file name may hold commas.
      char *comma = strrchr(tags->line, ',');
      if (comma) {
        free(tags->currentFile);
        tags->currentFile = strndup(tags->line, static_cast<size_t>(comma - tags->line));
        continue;
      }
    }
    char *del = strchr(tags->line, '\177');
    if (!del)
      continue;
    *del = '\0';
    char *pattern = tags->line;
    const char *name;
    size_t nameLength;
    const char *number;
    // With \001 present the name stands between \177 and \001; otherwise it has to be taken from
    // the end of the pattern.
    char *soh = strchr(del + 1, '\001');
    if (soh) {
      name = del + 1;
      nameLength = static_cast<size_t>(soh - name);
      number = soh + 1;
    } else {
      // For "int foo(" the length is 8; cutting the "(" leaves 7, the scan back stops at 4, and
      // the name is "foo" with length 3. The cut also shortens the text that is reported.
      size_t length = static_cast<size_t>(del - pattern);
      if (length >= 2 && !isalnum(static_cast<unsigned char>(pattern[length - 1])))
        pattern[--length] = '\0';
      size_t start = length;
      while (start > 0 && isWordChar(pattern[start - 1]))
        start--;
      name = pattern + start;
      nameLength = length - start;
      number = del + 1;
    }
    if (minLength > 0 && nameLength < minLength)
      continue;
    if (compare(name, argument, nameLength) != 0)
      continue;
    match->file = tags->currentFile ? tags->currentFile : "";
    match->line = leadingNumber(number);
    match->text = pattern;
    return 1;
  }
}

// Cuts the line in place at the second tab and at the end of the pattern, so file and text need no
// copies. A line without the expected shape is skipped and the search goes on.
int nextCtags(TagsFile *tags, TagMatch *match, TagCompareProc compare, void *argument)
{
  bool formFeed;
  ssize_t n;
  while ((n = readLine(tags, &formFeed)) >= 0) {
    char *line = tags->line;
    char *tab = strchr(line, '\t');
    if (!tab || tab == line)
      continue;
    if (compare(line, argument, static_cast<size_t>(tab - line)) != 0)
      continue;
    char *file = tab + 1;
    char *tab2 = strchr(file, '\t');
    if (!tab2)
      continue;
    *tab2 = '\0';
    char *address = tab2 + 1;
    match->file = file;
    if (*address >= '0' && *address <= '9') {
      match->line = leadingNumber(address);
      match->text = nullptr;
      return 1;
    }
    // Extension fields begin at ;" and without them the address runs to the end of the line, whose
    // length n no longer counts the newline.
    char *end = strstr(address, ";\"");
    if (!end)
      end = line + n;
    while (end > address && isspace(static_cast<unsigned char>(end[-1])))
      end--;
    size_t length = static_cast<size_t>(end - address);
    if (length < 3 || (address[0] != '/' && address[0] != '?') || address[1] != '^' ||
        (end[-1] != '/' && end[-1] != '?'))
      continue;
    // From "/^int x;$/" the closing slash and the $ before it are dropped, which leaves the text
    // "int x;".
    char *last = end - 1;  // the closing delimiter
    if (last > address + 2 && last[-1] == '$')
      last--;
    *last = '\0';
    match->line = 0;
    match->text = address + 2;
    return 1;
  }
  return 0;
}

int compareExact(const char *name, void *argument, size_t length)
{
  const char *tag = static_cast<const char *>(argument);
  // The lengths are compared first because name is not terminated: "foo" fails against "foobar" at
  // 3 and 6, before memcmp runs.
  return strlen(tag) == length && memcmp(name, tag, length) == 0 ? 0 : 1;
}

// Removes every backslash that is followed by another character.
void unescape(char *s)
{
  // Works in place, as out cannot get ahead of s. The character after a backslash is copied
  // unexamined, so a pair of backslashes gives one.
  char *out = s;
  for (; *s; s++) {
    if (*s == '\\' && s[1])
      s++;
    *out++ = *s;
  }
  *out = '\0';
}

// The line number of the first line of `path` that begins with `text`, or 0.
long findLine(const char *path, const char *text)
{
  FILE *f = fopen(path, "r");
  if (!f)
    return 0;
  size_t textLength = strlen(text);
  char *buffer = nullptr;
  size_t size = 0;
  long found = 0;
  for (long number = 1; getline(&buffer, &size, f) >= 0; number++)
    if (strncmp(buffer, text, textLength) == 0) {
      found = number;
      break;
    }
  free(buffer);
  fclose(f);
  return found;
}

// Parallel arrays: the same index in each describes one place. There is no destructor because
// BeditorDoJumpToTag hands the arrays to its caller.
struct Places {
  int count = 0;
  int capacity = 0;
  char **files = nullptr;
  long *lines = nullptr;
  char **texts = nullptr;
  char **tagFiles = nullptr;

  // Takes ownership of file but copies text and tagFile.
  void add(char *file, long line, const char *text, const char *tagFile)
  {
    if (count == capacity) {
      capacity = capacity ? capacity * 2 : 8;
      files = static_cast<char **>(realloc(files, sizeof(char *) * static_cast<size_t>(capacity)));
      lines = static_cast<long *>(realloc(lines, sizeof(long) * static_cast<size_t>(capacity)));
      texts = static_cast<char **>(realloc(texts, sizeof(char *) * static_cast<size_t>(capacity)));
      tagFiles = static_cast<char **>(realloc(tagFiles, sizeof(char *) * static_cast<size_t>(capacity)));
    }
    files[count] = file;
    lines[count] = line;
    texts[count] = strdup(text);
    tagFiles[count] = strdup(tagFile);
    count++;
  }
};

// The source file of an entry: as written when absolute, else beside the
// tags file.  Allocated with malloc.
char *sourcePath(const char *tagsName, const char *file)
{
  if (file[0] == '/')
    return strdup(file);
  const char *slash = strrchr(tagsName, '/');
  // For "src/TAGS" and "a.c", dir is 4 with the slash counted, giving "src/a.c".
  size_t dir = slash ? static_cast<size_t>(slash - tagsName) + 1 : 0;
  size_t length = strlen(file);
  char *path = static_cast<char *>(malloc(dir + length + 1));
  memcpy(path, tagsName, dir);
  memcpy(path + dir, file, length + 1);
  return path;
}

}  // namespace

extern "C" int TagsFileOpen(TagsFile *tags, const char *name)
{
  memset(tags, 0, sizeof *tags);
  FILE *f = fopen(name, "r");
  if (!f)
    return 0;
  char first[4095];
  // The rewind lets nextEtags meet the first form feed again; without it the first section would
  // have no file name.
  if (!fgets(first, sizeof first, f) || fseek(f, 0, SEEK_SET) != 0) {
    fclose(f);
    return 0;
  }
  if (first[0] == '\f' && first[1] == '\n')
    tags->kind = 'e';
  else if ((first[0] == '!' && first[1] == '_') || isalpha(static_cast<unsigned char>(first[0])))
    tags->kind = 'c';
  else {
    fclose(f);
    return 0;
  }
  tags->stream = f;
  tags->name = strdup(name);
  return 1;
}

extern "C" int TagsFileNext(TagsFile *tags, TagMatch *match, TagCompareProc compare, void *argument,
                            size_t minLength)
{
  if (!tags->stream)
    return 0;
  if (tags->kind == 'e')
    return nextEtags(tags, match, compare, argument, minLength);
  return nextCtags(tags, match, compare, argument);
}

extern "C" void TagsFileClose(TagsFile *tags)
{
  free(tags->name);
  free(tags->line);
  free(tags->currentFile);
  if (tags->stream)
    fclose(tags->stream);
  memset(tags, 0, sizeof *tags);
}

extern "C" int BeditorDoJumpToTag(const char *tag, const char *const *tagsFiles, char ***files,
                                  long **lines, char ***texts, char ***tagFiles, TagCompareProc compare,
                                  void *argument)
{
  *files = nullptr;
  *lines = nullptr;
  *texts = nullptr;
  *tagFiles = nullptr;
  if (!tagsFiles)
    return 0;
  size_t minLength = 0;
  if (!compare) {
    compare = compareExact;
    argument = const_cast<char *>(tag);
    minLength = strlen(tag);
  }
  Places places;
  for (; *tagsFiles; tagsFiles++) {
    TagsFile tags;
    if (!TagsFileOpen(&tags, *tagsFiles))
      continue;
    TagMatch match;
    while (TagsFileNext(&tags, &match, compare, argument, minLength)) {
      if (match.line == 0 && !match.text)
        break;
      char *path = sourcePath(*tagsFiles, match.file);
      if (match.line > 0) {
        places.add(path, match.line, match.text ? match.text : tag ? tag : "", *tagsFiles);
        continue;
      }
      char *text = strdup(match.text);
      unescape(text);
      long line = findLine(path, text);
      // A place that is found takes over path; otherwise path is freed here. The text is freed
      // either way, since add copies it.
      if (line > 0)
        places.add(path, line, text, *tagsFiles);
      else
        free(path);
      free(text);
    }
    TagsFileClose(&tags);
  }
  if (places.count == 0)
    return 0;
  *files = places.files;
  *lines = places.lines;
  *texts = places.texts;
  *tagFiles = places.tagFiles;
  return places.count;
}
