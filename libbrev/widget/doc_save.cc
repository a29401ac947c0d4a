// Saving a document to a file: never over a file the user may not write,
// atomically where the file allows it, in place where other names or
// another owner must keep seeing it, and without leaving temporary files.
#include "widget/doc_private.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

namespace {

// Temporary files of a save are hidden files beside the file, named after
// it with this tag and six random characters: ".NAME.tarvel-save-XXXXXX".
const char SaveTag[] = ".tarvel-save-";
const size_t RandomPart = 6;

std::string dirName(const std::string &path)
{
  size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseName(const std::string &path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a path finally names, following symbolic links (also dangling
// ones, whose target does not exist yet); 0 or an errno value.
int finalTarget(const char *path, std::string *out)
{
  std::string p = path;
  for (int hops = 0;; hops++) {
    struct stat st;
    if (lstat(p.c_str(), &st) < 0 || !S_ISLNK(st.st_mode))
      break;
    if (hops >= 40)
      return ELOOP;
    char buf[PATH_MAX];
    ssize_t n = readlink(p.c_str(), buf, sizeof buf - 1);
    if (n < 0)
      return errno;
    std::string link(buf, (size_t)n);
    p = link[0] == '/' ? link : dirName(p) + "/" + link;
  }
  *out = p;
  return 0;
}

// Removes what earlier saves of `target` left behind when they were
// stopped: our own regular files named like its temporary files.
void removeLeftovers(const std::string &target)
{
  std::string dir = dirName(target), prefix = "." + baseName(target) + SaveTag;
  DIR *d = opendir(dir.c_str());
  if (!d)
    return;
  while (struct dirent *e = readdir(d)) {
    size_t n = strlen(e->d_name);
    if (n != prefix.size() + RandomPart || strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0)
      continue;
    std::string p = dir + "/" + e->d_name;
    struct stat st;
    if (lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
      unlink(p.c_str());
  }
  closedir(d);
}

// A new temporary file beside `target`, its name in *name; fd or -1.
int makeTemporary(const std::string &target, std::string *name)
{
  std::string t = dirName(target) + "/." + baseName(target) + SaveTag + std::string(RandomPart, 'X');
  int fd = mkstemp(t.data());
  if (fd >= 0)
    *name = t;
  return fd;
}

int syncAndClose(int fd, int r)
{
  if (!r && fsync(fd) < 0)
    r = errno;
  if (close(fd) < 0 && !r)
    r = errno;
  return r;
}

// Writes the document to a new temporary file beside `target` with the
// given mode (and owner, when `st` is given and differs); 0 or an errno
// value, EPERM when the owner cannot be given.  The file is removed on
// failure.
int writeTemporary(BeditorDoc *doc, const std::string &target, mode_t mode, const struct stat *st,
                   std::string *name)
{
  int fd = makeTemporary(target, name);
  if (fd < 0)
    return errno;
  int r = 0;
  if (st && (st->st_uid != geteuid() || st->st_gid != getegid()) && fchown(fd, st->st_uid, st->st_gid) < 0)
    r = EPERM;
  if (!r && fchmod(fd, mode) < 0)
    r = errno;
  if (!r)
    r = BeditorWriteDoc(doc, fd);
  r = syncAndClose(fd, r);
  if (r)
    unlink(name->c_str());
  return r;
}

// Rewrites an existing file in place, so that its inode (owner, other hard
// links) stays; a complete copy of the new text is made beside it first
// and removed once the file holds the text (in a directory the user may
// not write, the file is written without that copy).
int rewriteInPlace(BeditorDoc *doc, const std::string &target, const struct stat &st)
{
  std::string copy;
  int r = writeTemporary(doc, target, st.st_mode & 0600, nullptr, &copy);
  if (r == EACCES)
    copy.clear();
  else if (r)
    return r;
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    r = errno;
    if (!copy.empty())
      unlink(copy.c_str());
    return r;
  }
  r = BeditorWriteDoc(doc, fd);
  off_t size = r ? 0 : lseek(fd, 0, SEEK_CUR);
  if (!r && (size < 0 || ftruncate(fd, size) < 0))
    r = errno;
  r = syncAndClose(fd, r);
  if (!r && !copy.empty())
    unlink(copy.c_str()); // else the copy keeps the text that did not get in
  return r;
}

} // namespace

extern "C" {

int BeditorSaveFile(BeditorDoc *doc, const char *path)
{
  std::string target;
  int r = finalTarget(path, &target);
  if (r)
    return r;
  removeLeftovers(target);
  struct stat st;
  if (stat(target.c_str(), &st) < 0) {
    if (errno != ENOENT)
      return errno;
    // a new file (also the target of a dangling link, which stays a link)
    mode_t mask = umask(0);
    umask(mask);
    std::string tmp;
    r = writeTemporary(doc, target, 0666 & ~mask, nullptr, &tmp);
    if (!r && rename(tmp.c_str(), target.c_str()) < 0) {
      r = errno;
      unlink(tmp.c_str());
    }
    return r;
  }
  if (!S_ISREG(st.st_mode))
    return S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
  // A file the user may not write is never replaced, even where the
  // directory would let a rename do it.
  if (access(target.c_str(), W_OK) < 0 || (st.st_mode & 0222) == 0)
    return EACCES;
  if (st.st_nlink > 1)
    return rewriteInPlace(doc, target, st);
  std::string tmp;
  r = writeTemporary(doc, target, st.st_mode & 07777, &st, &tmp);
  // another owner that a new file cannot get, or a directory the user may
  // not write: keep the file and write into it
  if (r == EPERM || r == EACCES)
    return rewriteInPlace(doc, target, st);
  if (!r && rename(tmp.c_str(), target.c_str()) < 0) {
    r = errno;
    unlink(tmp.c_str());
  }
  return r;
}

} // extern "C"
