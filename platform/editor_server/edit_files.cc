// File reading and saving of the editor server, and the bounds it puts on
// what clients send before it reaches a window.
#include "edit_files.h"

#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/inotify.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <map>

namespace {

std::string failure(const char *what, const char *path, const std::string &reason) {
  return std::string(what) + " " + path + ": " + reason;
}

// Reads all of FD from offset 0 into *DATA, at most LIMIT bytes (one more
// tells that the file is larger). 0 or an errno value.
int readAll(int fd, size_t limit, std::string *data) {
  data->clear();
  char buf[65536];
  for (;;) {
    size_t want = sizeof buf;
    if (data->size() + want > limit + 1) want = limit + 1 - data->size();
    if (want == 0) return 0;
    ssize_t n = pread(fd, buf, want, (off_t)data->size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return 0;
    data->append(buf, (size_t)n);
  }
}

// Files beside "NAME" that a save writes: "NAME.tarvel-part.XXXXXX" while
// the new text is being written (the file itself is untouched then), and
// "NAME.tarvel-save.IDENTITY.XXXXXX" for a whole copy of the new text kept
// while the file is rewritten in place, IDENTITY telling the file it was
// made from (see FileIdentity).
// A NAME so long that these would not fit takes the short names
// ".tarvel-part.XXXXXX" and ".tarvel-save.IDENTITY.XXXXXX".
const char kPartMark[] = ".tarvel-part.";
const char kCopyMark[] = ".tarvel-save.";
const size_t kCopyRandom = 6;
// A file with more names than the one a save went through may be opened
// through any of them, in any folder: while such a file is rewritten in
// place, a record in the user's state folder,
// "IDENTITY.tarvel-link.XXXXXX", names the file by what it is and leads
// (a symbolic link) to the name the save went through, where its copy
// waits.
const char kRecordMark[] = ".tarvel-link.";
// The longest name a folder takes.
const size_t kNameMax = NAME_MAX;
// Writes go in pieces of at most this size.
const size_t kWritePiece = 1u << 20;

// Writes all of DATA to FD at OFFSET. 0 or an errno value.
int writeAllAt(int fd, const char *data, size_t len, off_t offset) {
  size_t done = 0;
  while (done < len) {
    size_t want = len - done < kWritePiece ? len - done : kWritePiece;
    ssize_t w = pwrite(fd, data + done, want, offset + (off_t)done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    done += (size_t)w;
  }
  return 0;
}

// The directory of PATH and its last name.
void splitPath(const std::string &path, std::string *dir, std::string *name) {
  size_t slash = path.rfind('/');
  *dir = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  *name = slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes a rename, link or removal in DIR last through a power cut.
int syncDir(const std::string &dir) {
  int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  int err = fsync(fd) == 0 ? 0 : errno;
  close(fd);
  return err == EINVAL ? 0 : err;  // a file system without directory syncs
}

// The template (for mkostemp) of the part file of a save of PATH, in its
// folder.
std::string partTemplate(const std::string &path) {
  std::string dir, name;
  splitPath(path, &dir, &name);
  if (name.size() + sizeof kPartMark - 1 + kCopyRandom <= kNameMax) return path + kPartMark + "XXXXXX";
  return dir + "/" + kPartMark + "XXXXXX";
}

// A new file named after the template TEMPLATE holding DATA, fsynced and
// locked (flock) through *FD for as long as the save runs: a scan of left
// copies passes over the files of a running save. Its name goes to *TMP.
// 0 or an errno value; on failure nothing is left.
int writePart(const std::string &tmpl, const char *data, size_t len, std::string *tmp, int *fd) {
  *tmp = tmpl;
  *fd = mkostemp(tmp->data(), O_CLOEXEC);
  if (*fd < 0) return errno;
  int err = flock(*fd, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
  if (!err) err = writeAllAt(*fd, data, len, 0);
  if (!err && fsync(*fd) != 0) err = errno;
  if (err) {
    unlink(tmp->c_str());
    close(*fd);
    *fd = -1;
  }
  return err;
}

// Where the whole copy of a save waits when the file's own directory
// cannot take it (the user may not write there): the user's state folder
// "$HOME/.tarvel/saves", "" when there is no home.
std::string elsewhereDir() {
  const char *home = getenv("HOME");
  return home && *home ? std::string(home) + "/.tarvel/saves" : std::string();
}

// The name the copies of the file TARGET (a real path) take in that
// folder: a hash of the whole path, which names the file, then its own
// name, so that the user can tell whose copy it is.
std::string elsewhereName(const std::string &target) {
  unsigned long long hash = 14695981039346656037ull;
  for (unsigned char c : target) hash = (hash ^ c) * 1099511628211ull;
  std::string dir, name;
  splitPath(target, &dir, &name);
  char text[32];
  snprintf(text, sizeof text, "%016llx-", hash);
  return text + name.substr(0, 128);
}

// Makes DIR and its missing parents, for the user alone. 0 or an errno
// value.
int makeDirs(const std::string &dir) {
  struct stat st;
  if (dir.empty() || stat(dir.c_str(), &st) == 0) return 0;
  std::string parent, name;
  splitPath(dir, &parent, &name);
  if (parent != dir) {
    if (int err = makeDirs(parent)) return err;
  }
  return mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

// What tells a file apart from a later one that took its name or, once
// it was removed, its inode number (which ext4 gives the next file made):
// its device and inode with its birth time (nanoseconds) or, where the
// file system keeps no birth time, its inode's generation. Copies and
// records carry it in their names as "DEV-INODE-bBIRTH" or
// "DEV-INODE-gGENERATION" (hexadecimal), "DEV-INODE-u" where the file
// system tells neither: such a copy is never taken for any file's.
struct FileIdentity {
  unsigned long long dev = 0, ino = 0;
  char kind = 'u';  // 'b' birth time, 'g' generation, 'u' neither told
  unsigned long long value = 0;
};

// The identity of the regular file ST, open as FD (-1: named PATH; it is
// opened only where the file system keeps no birth time).
FileIdentity identityOf(int fd, const char *path, const struct stat &st) {
  FileIdentity id;
  id.dev = (unsigned long long)st.st_dev;
  id.ino = (unsigned long long)st.st_ino;
  struct statx sx;
  if (statx(fd >= 0 ? fd : AT_FDCWD, fd >= 0 ? "" : path, fd >= 0 ? AT_EMPTY_PATH : 0, STATX_BTIME, &sx) == 0 &&
      (sx.stx_mask & STATX_BTIME)) {
    id.kind = 'b';
    id.value = (unsigned long long)sx.stx_btime.tv_sec * 1000000000ULL + sx.stx_btime.tv_nsec;
    return id;
  }
  int own = fd >= 0 ? fd : open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  long generation = 0;
  if (own >= 0 && ioctl(own, FS_IOC_GETVERSION, &generation) == 0) {
    id.kind = 'g';
    id.value = (unsigned long long)generation & 0xffffffffULL;
  }
  if (own >= 0 && own != fd) close(own);
  return id;
}

std::string identityText(const FileIdentity &id) {
  char text[80];
  if (id.kind == 'u') snprintf(text, sizeof text, "%llx-%llx-u", id.dev, id.ino);
  else snprintf(text, sizeof text, "%llx-%llx-%c%llx", id.dev, id.ino, id.kind, id.value);
  return text;
}

// A hexadecimal number that is all of TEXT into *VALUE.
bool hexNumber(const std::string &text, unsigned long long *value) {
  if (text.empty() || text.size() > 16 || text.find_first_not_of("0123456789abcdef") != std::string::npos)
    return false;
  *value = strtoull(text.c_str(), nullptr, 16);
  return true;
}

// Reads TEXT as identityText writes it; false when it is none.
bool parseIdentity(const std::string &text, FileIdentity *id) {
  size_t a = text.find('-'), b = a == std::string::npos ? a : text.find('-', a + 1);
  if (b == std::string::npos || b + 1 >= text.size() || !hexNumber(text.substr(0, a), &id->dev) ||
      !hexNumber(text.substr(a + 1, b - a - 1), &id->ino))
    return false;
  id->kind = text[b + 1];
  id->value = 0;
  if (id->kind == 'u') return b + 2 == text.size();
  return (id->kind == 'b' || id->kind == 'g') && hexNumber(text.substr(b + 2), &id->value);
}

// Whether the copy or record of the file COPY was made from FILE.
bool sameIdentity(const FileIdentity &copy, const FileIdentity &file) {
  return copy.kind != 'u' && copy.dev == file.dev && copy.ino == file.ino && copy.kind == file.kind &&
         copy.value == file.value;
}

// The start of the names of the records of the file ID.
std::string recordPrefix(const FileIdentity &id) { return identityText(id) + kRecordMark; }

// Leaves the record that a save of the file ID through the name TARGET
// keeps its copy beside that name. Its path goes to *RECORD; "" where
// none could be made (no state folder): the copy is then found through
// the names in its own folder only.
void makeRecord(const std::string &target, const FileIdentity &id, std::string *record) {
  record->clear();
  char real[PATH_MAX];
  std::string dir = elsewhereDir();
  if (!realpath(target.c_str(), real) || dir.empty() || makeDirs(dir) != 0) return;
  static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  for (int tries = 0; tries < 100; tries++) {
    unsigned char bytes[kCopyRandom];
    if (getrandom(bytes, sizeof bytes, GRND_NONBLOCK) != (ssize_t)sizeof bytes) {
      unsigned long long seed = (unsigned long long)time(nullptr) * 2654435761u ^ (unsigned long long)getpid() ^
                                (unsigned long long)tries << 20;
      for (unsigned char &b : bytes) b = (unsigned char)(seed >>= 5);
    }
    std::string name = dir + "/" + recordPrefix(id);
    for (unsigned char b : bytes) name += letters[b % (sizeof letters - 1)];
    if (symlink(real, name.c_str()) == 0) {
      syncDir(dir);
      *record = name;
      return;
    }
    if (errno != EEXIST) return;
  }
}

// The copy name that goes with the part file PART of a save of the file
// ID: "NAME.tarvel-save.IDENTITY.XXXXXX" for a part "NAME.tarvel-part.XXXXXX",
// the short form ".tarvel-save.IDENTITY.XXXXXX" where that would be too
// long or the part had the short form.
std::string copyName(const std::string &part, const FileIdentity &id) {
  size_t at = part.rfind(kPartMark), slash = part.rfind('/', at);
  size_t start = slash == std::string::npos ? 0 : slash + 1;
  std::string base = part.substr(start, at - start);
  std::string tail = kCopyMark + identityText(id) + "." + part.substr(at + sizeof kPartMark - 1);
  if (base.size() + tail.size() > kNameMax) base.clear();
  return part.substr(0, start) + base + tail;
}

// A copy's name taken apart: the name it stands beside as BASE ("" for
// the short form), and the file it was made from as ID. Names left by
// older saves carry no identity ("NAME.tarvel-save.XXXXXX"), or only a
// device and inode (".tarvel-save.DEV-INODE.XXXXXX": ID's kind 'u').
struct CopyName {
  std::string base;
  bool numbered = false;  // ID holds at least the device and inode
  FileIdentity id;
};

bool parseCopyName(const std::string &entry, CopyName *out) {
  auto random = [](const std::string &s) {
    return s.size() == kCopyRandom && std::all_of(s.begin(), s.end(), [](char c) { return isalnum((unsigned char)c); });
  };
  size_t at = entry.rfind(kCopyMark);
  if (at == std::string::npos) return false;
  out->base = entry.substr(0, at);
  std::string rest = entry.substr(at + sizeof kCopyMark - 1);
  if (random(rest)) return !out->base.empty();
  size_t dot = rest.rfind('.');
  if (dot == std::string::npos || !random(rest.substr(dot + 1))) return false;
  std::string ident = rest.substr(0, dot);
  out->numbered = true;
  if (parseIdentity(ident, &out->id)) return true;
  size_t dash = ident.find('-');
  out->id = FileIdentity();
  return dash != std::string::npos && hexNumber(ident.substr(0, dash), &out->id.dev) &&
         hexNumber(ident.substr(dash + 1), &out->id.ino);
}

// Reserves room for LEN bytes of FD, whose text is OLD_LEN bytes long,
// without changing what the file holds where the file system allows it.
// 0 or an errno value; on failure the file has its old size.
int reserve(int fd, size_t len, size_t old_len) {
  if (fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, (off_t)len) == 0) return 0;
  int err = errno;
  if (err != EOPNOTSUPP && err != ENOSYS) return err;
  err = posix_fallocate(fd, 0, (off_t)len);
  if (err && ftruncate(fd, (off_t)old_len) != 0) { /* the size stays */ }
  return err;
}

// Why a file of SIZE bytes is not taken by an editor of at most MAX_BYTES.
std::string tooLarge(long long size, size_t max_bytes) {
  char text[160];
  snprintf(text, sizeof text, "File too large to edit (%lld bytes; this editor holds at most %zu)",
           size, max_bytes);
  return text;
}

void stampOf(const struct stat &st, EdfStamp *stamp) {
  if (!stamp) return;
  stamp->exists = true;
  stamp->dev = (unsigned long long)st.st_dev;
  stamp->ino = (unsigned long long)st.st_ino;
  stamp->size = (long long)st.st_size;
  stamp->mtime_ns = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
  stamp->ctime_ns = (long long)st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
}

// Whether the name PATH a save was given still leads to the file FD it
// wrote, TARGET being the file PATH led to when the save began: a file
// moved onto the name, or a symbolic link pointed elsewhere, holds the
// name since, and the owner would not find the text there. *MESSAGE then
// says where the text went.
bool stillLeadsThere(const char *path, int fd, const std::string &target, std::string *message) {
  struct stat named, written, there;
  if (fstat(fd, &written) != 0) return true;
  bool gone = stat(path, &named) != 0;
  if (!gone && named.st_dev == written.st_dev && named.st_ino == written.st_ino) return true;
  std::string where =
      written.st_nlink == 0 ? "the text it wrote is on disk no more"
      : target != path && stat(target.c_str(), &there) == 0 && there.st_dev == written.st_dev &&
              there.st_ino == written.st_ino
          ? "the text went into " + target
          : "the text went into the file the name led to before (its other names lead to it)";
  *message = failure("Can't save", path,
                     std::string(gone ? "the name was removed" : "the name led to another file") +
                         " by the end of the save; " + where);
  return false;
}

// The mode a new file gets: 0666 less the umask.
mode_t newFileMode() {
  mode_t mask = umask(022);
  umask(mask);
  return 0666 & ~mask;
}

// Creates PATH, which did not exist, with DATA: written whole beside it
// first, then moved into place, so that PATH never holds part of it.
int createNew(const std::string &path, const char *data, size_t len, std::string *message,
              EdfStamp *stamp) {
  std::string tmp, dir, name;
  splitPath(path, &dir, &name);
  int fd = -1;
  int err = writePart(partTemplate(path), data, len, &tmp, &fd);
  if (!err && fchmod(fd, newFileMode()) != 0) err = errno;
  // Put in place only while nothing has taken the name meanwhile; a file
  // system that cannot refuse a rename over a file takes a link instead.
  bool moved = false;
  if (!err) {
    moved = renameat2(AT_FDCWD, tmp.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0;
    if (!moved && errno != EINVAL) err = errno;
    if (!moved && !err && link(tmp.c_str(), path.c_str()) != 0) err = errno;
  }
  if (!err) err = syncDir(dir);
  if (err) *message = failure("Can't save", path.c_str(), strerror(err));
  else if (!stillLeadsThere(path.c_str(), fd, path, message)) err = kEdfChangedOnDisk;
  if (fd >= 0) {
    if (!moved) unlink(tmp.c_str());
    // (taken once it has its name: a rename or link changes its change time)
    struct stat st;
    if (!err && fstat(fd, &st) == 0) stampOf(st, stamp);
    close(fd);
  }
  return err;
}

// Rewrites the open file FD (whose text OLD is put back when a write
// fails) in place with DATA. COPY names a whole copy of DATA beside it,
// kept when the file could not be made whole again. 0 or an errno value.
int rewriteInPlace(int fd, const std::string &old, const char *data, size_t len, const std::string &copy,
                   const char *path, std::string *message) {
  // Room for the whole new text first, a full disk showing before the file
  // has changed.
  int err = 0;
  if (len > old.size()) err = reserve(fd, len, old.size());
  bool touched = false;
  if (!err) {
    // The whole new text is written before the old tail is cut off.
    touched = true;
    err = writeAllAt(fd, data, len, 0);
    if (!err && len < old.size()) {
      if (ftruncate(fd, (off_t)len) != 0) err = errno;
    }
    if (!err && fsync(fd) != 0) err = errno;
  }
  bool restored = true;
  if (err && touched) {
    restored = writeAllAt(fd, old.data(), old.size(), 0) == 0 && ftruncate(fd, (off_t)old.size()) == 0 &&
               fsync(fd) == 0;
  }
  if (err) {
    std::string reason = strerror(err);
    if (!restored)
      reason += copy.empty() ? "; the file is damaged" : "; the file is damaged, the text is in " + copy;
    *message = failure("Can't save", path, reason);
  }
  return err && !restored ? -err : err;
}

}  // namespace

EdfStamp EdfFileStamp(const char *path) {
  EdfStamp stamp;
  struct stat st;
  if (stat(path, &st) == 0) stampOf(st, &stamp);
  return stamp;
}

namespace {

unsigned long long digestOf(const char *data, size_t len) {
  unsigned long long h = 0xcbf29ce484222325ULL;  // FNV-1a
  for (size_t i = 0; i < len; i++) h = (h ^ (unsigned char)data[i]) * 0x100000001b3ULL;
  return h;
}

}  // namespace

bool EdfSameFile(const char *path, const EdfStamp &now, const EdfStamp &known) {
  if (EdfSameStamp(now, known)) return true;
  if (!known.has_digest || !now.exists || !known.exists || now.dev != known.dev || now.ino != known.ino ||
      now.size != known.size || now.mtime_ns != known.mtime_ns)
    return false;
  std::string data, message;
  EdfStamp read;
  return EdfReadFile(path, (size_t)now.size, &data, &message, &read) == 0 && read.size == now.size &&
         read.mtime_ns == now.mtime_ns && read.digest == known.digest;
}

bool EdfSameStamp(const EdfStamp &a, const EdfStamp &b) {
  return a.exists == b.exists &&
         (!a.exists || (a.dev == b.dev && a.ino == b.ino && a.size == b.size && a.mtime_ns == b.mtime_ns &&
                        a.ctime_ns == b.ctime_ns));
}

namespace {

// The copies in DIR of saves of the file FILE (NULL: there is none now)
// no longer running, with their times, into *FOUND: those whose names
// carry its identity. Into *OTHERS (when given) go the copies there that
// name the file NAME or FILE's device and inode but were made from
// another file, or do not tell which. Part files of stopped saves of NAME
// there are removed. Returns how many copies of FILE there are, those of
// running saves too, and part files of running saves.
size_t scanCopies(const std::string &dir, const std::string &name, const FileIdentity *file,
                  std::vector<std::pair<long long, std::string>> *found,
                  std::vector<std::pair<long long, std::string>> *others) {
  DIR *d = opendir(dir.c_str());
  if (!d) return 0;
  size_t copies = 0;
  std::string part = name + kPartMark;
  const size_t shortPart = sizeof kPartMark - 1 + kCopyRandom;
  while (struct dirent *e = readdir(d)) {
    size_t n = strlen(e->d_name);
    bool isPart = (n == part.size() + kCopyRandom && !strncmp(e->d_name, part.c_str(), part.size())) ||
                  (n == shortPart && !strncmp(e->d_name, kPartMark, sizeof kPartMark - 1));
    CopyName copy;
    bool isCopy = !isPart && parseCopyName(e->d_name, &copy);
    bool ours = isCopy && file && sameIdentity(copy.id, *file);
    bool tied = isCopy && !ours && others &&
                (copy.base == name || (file && copy.numbered && copy.id.dev == file->dev && copy.id.ino == file->ino));
    if (!isPart && !ours && !tied) continue;
    if (ours) copies++;
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    // A running save holds its files locked.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid()) {
      long long when = (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
      if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (isPart) copies++;  // its save may yet keep it as a copy
      } else if (isPart) {
        // A part file was written while the file was untouched: the file
        // holds the last text saved whole.
        unlinkat(dirfd(d), e->d_name, 0);
      } else {
        (ours ? found : others)->push_back({when, dir + "/" + e->d_name});
      }
    }
    close(fd);
  }
  closedir(d);
  return copies;
}

// The copies of saves of the file TARGET (FILE, when it exists), beside it
// and in the state folder ELSEWHERE, as scanCopies finds them.
size_t scanCopiesOf(const std::string &target, const FileIdentity *file, const std::string &elsewhere,
                    std::vector<std::pair<long long, std::string>> *found,
                    std::vector<std::pair<long long, std::string>> *others) {
  std::string dir, name;
  splitPath(target, &dir, &name);
  size_t copies = scanCopies(dir, name, file, found, others);
  if (!elsewhere.empty()) copies += scanCopies(elsewhere, elsewhereName(target), file, found, others);
  return copies;
}

// The copies of saves of the file FILE through its names in other
// folders, which its records in the state folder ELSEWHERE lead to; TARGET
// had COPIES. A record that leads to no copy (its save ended, or was
// stopped and its copy dealt with), or to a name that is no longer the
// file, goes.
void scanRecords(const std::string &elsewhere, const std::string &target, size_t copies, const FileIdentity &file,
                 std::vector<std::pair<long long, std::string>> *found) {
  DIR *d = elsewhere.empty() ? nullptr : opendir(elsewhere.c_str());
  if (!d) return;
  std::string prefix = recordPrefix(file);
  std::map<std::string, size_t> seen = {{target, copies}};
  std::vector<std::string> stale;
  while (struct dirent *e = readdir(d)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0) continue;
    struct stat rst, st;
    char named[PATH_MAX];
    ssize_t n = -1;
    if (fstatat(dirfd(d), e->d_name, &rst, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISLNK(rst.st_mode) ||
        rst.st_uid != geteuid() || (n = readlinkat(dirfd(d), e->d_name, named, sizeof named - 1)) <= 0)
      continue;
    named[n] = 0;
    size_t led = 0;
    // (the same device and inode now: the same file, whose identity it has)
    if (stat(named, &st) == 0 && (unsigned long long)st.st_dev == file.dev &&
        (unsigned long long)st.st_ino == file.ino) {
      auto at = seen.find(named);
      if (at == seen.end()) at = seen.emplace(named, scanCopiesOf(named, &file, elsewhere, found, nullptr)).first;
      led = at->second;
    }
    if (led == 0) stale.push_back(e->d_name);
  }
  for (const std::string &record : stale) unlinkat(dirfd(d), record.c_str(), 0);
  closedir(d);
}

// The paths of FOUND, newest first, once each (a copy beside another name
// in the same folder is found twice).
std::vector<std::string> newestFirst(std::vector<std::pair<long long, std::string>> &found) {
  std::sort(found.begin(), found.end());
  found.erase(std::unique(found.begin(), found.end()), found.end());
  std::vector<std::string> paths;
  for (size_t i = found.size(); i-- > 0;) paths.push_back(found[i].second);
  return paths;
}

}  // namespace

std::vector<std::string> EdfLeftCopies(const char *path, std::vector<std::string> *others) {
  char real[PATH_MAX];
  std::string target = realpath(path, real) ? real : path;
  std::vector<std::pair<long long, std::string>> found, strays;
  struct stat st;
  bool exists = stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
  FileIdentity file;
  if (exists) file = identityOf(-1, target.c_str(), st);
  std::string elsewhere = elsewhereDir();
  size_t own = scanCopiesOf(target, exists ? &file : nullptr, elsewhere, &found, others ? &strays : nullptr);
  if (exists) scanRecords(elsewhere, target, own, file, &found);
  if (others) *others = newestFirst(strays);
  return newestFirst(found);
}

namespace {

// Opens the regular file PATH for reading: 0 with the descriptor in *FD
// and the file as it is in *ST, or an errno value (ENODEV: not a regular
// file; EFBIG: more than MAX_BYTES bytes).
int openRegular(const char *path, size_t max_bytes, int *fd, struct stat *st) {
  *fd = -1;
  // Examined before it is opened: opening a FIFO or a device may wait or
  // act on the device.
  if (stat(path, st) != 0) return errno;
  if (S_ISDIR(st->st_mode)) return EISDIR;
  if (!S_ISREG(st->st_mode)) return ENODEV;
  *fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (*fd < 0) return errno;
  // Replaced between the two looks: examined again through the descriptor.
  if (fstat(*fd, st) != 0) return errno;
  if (!S_ISREG(st->st_mode)) return S_ISDIR(st->st_mode) ? EISDIR : ENODEV;
  if ((unsigned long long)st->st_size > max_bytes) return EFBIG;
  return 0;
}

// The message of a failed open or read.
std::string openFailure(const char *path, int err, const struct stat &st, size_t max_bytes) {
  // (an open that would wait: a save rewriting the file holds others off it)
  std::string reason = err == ENODEV        ? "Not a regular file"
                       : err == EFBIG       ? tooLarge((long long)st.st_size, max_bytes)
                       : err == EWOULDBLOCK ? "a save is rewriting it; try again once it is done"
                                            : strerror(err);
  return failure("Can't open", path, reason);
}

}  // namespace

int EdfOpenFile(const char *path, size_t max_bytes, int *fd, std::string *message, EdfStamp *stamp) {
  if (stamp) *stamp = EdfStamp();
  struct stat st {};
  int err = openRegular(path, max_bytes, fd, &st);
  if (!err) {
    stampOf(st, stamp);
    return 0;
  }
  if (*fd >= 0) close(*fd);
  *fd = -1;
  *message = openFailure(path, err, st, max_bytes);
  return err;
}

int EdfReadFile(const char *path, size_t max_bytes, std::string *data, std::string *message, EdfStamp *stamp) {
  data->clear();
  if (stamp) *stamp = EdfStamp();
  struct stat st {};
  int fd = -1;
  int err = openRegular(path, max_bytes, &fd, &st);
  if (!err) {
    data->reserve((size_t)st.st_size + 1);
    err = readAll(fd, max_bytes, data);
  }
  if (!err && data->size() > max_bytes) err = EFBIG;  // grew while read
  // What the file was when read, to tell later whether another program
  // changed it.
  if (!err && fstat(fd, &st) == 0 && stamp) {
    stampOf(st, stamp);
    stamp->has_digest = true;
    stamp->digest = digestOf(data->data(), data->size());
  }
  if (fd >= 0) close(fd);
  if (!err) return 0;
  data->clear();
  *message = openFailure(path, err, st, max_bytes);
  return err;
}

namespace {

// Whether the file TARGET is still what EXPECTED says (no EXPECTED: any
// file will do); *MESSAGE says why not.
bool stillExpected(const std::string &target, const EdfStamp *expected, const char *path, std::string *message) {
  if (!expected || EdfSameFile(target.c_str(), EdfFileStamp(target.c_str()), *expected)) return true;
  *message = failure("Can't save", path, "the file was changed on disk during the save");
  return false;
}

}  // namespace

namespace {
int writeFile(const char *path, const char *data, size_t len, size_t max_bytes, std::string *message,
              EdfStamp *stamp, const EdfStamp *expected);

// Whether ST, the file a save has just put aside, is still the file
// EXPECTED says: the same inode, size and modification time (putting it
// aside moved its change time).
bool sameAside(const struct stat &st, const EdfStamp &expected) {
  return S_ISREG(st.st_mode) && (unsigned long long)st.st_dev == expected.dev &&
         (unsigned long long)st.st_ino == expected.ino && (long long)st.st_size == expected.size &&
         (long long)st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec == expected.mtime_ns;
}

// A watch (inotify, non-blocking) of the writes other programs make to
// the file TARGET, told by their closes after writing; -1 where none can
// be made. The caller closes it.
int watchWrites(const std::string &target) {
  int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  if (watch >= 0 && inotify_add_watch(watch, target.c_str(), IN_CLOSE_WRITE) < 0) {
    close(watch);
    watch = -1;
  }
  return watch;
}

// Whether the watch WATCH (of watchWrites) saw a write since it was made.
bool writtenMeanwhile(int watch) {
  alignas(struct inotify_event) char events[4096];
  return watch >= 0 && read(watch, events, sizeof events) > 0;
}

// Whether OLD, just read through FD, is the text EXPECTED says the file
// held: the same stamp, or (only its change time moved) the same digest.
bool readAsExpected(int fd, const std::string &old, const EdfStamp &expected) {
  struct stat st;
  EdfStamp now;
  if (fstat(fd, &st) != 0) return false;
  stampOf(st, &now);
  return EdfSameStamp(now, expected) ||
         (expected.has_digest && digestOf(old.data(), old.size()) == expected.digest);
}

// Lends the file open as FD to this process alone (a write lease) until
// FD is closed: another program's open of the file, to read or to write,
// and its truncate wait until then, or until the kernel's lease break
// time has passed (/proc/sys/fs/lease-break-time). Where the kernel lends
// it not (another program holds it open, the user does not own it, the
// file system keeps no leases) nothing waits. The kernel tells the holder
// that another program waits by SIGIO, whose default ends the process:
// left at its default, it is ignored.
void lendToThisSave(int fd) {
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    struct sigaction sa;
    if (sigaction(SIGIO, nullptr, &sa) == 0 && !(sa.sa_flags & SA_SIGINFO) && sa.sa_handler == SIG_DFL)
      signal(SIGIO, SIG_IGN);
  });
  fcntl(fd, F_SETLEASE, F_WRLCK);
}

// Moves the new file PART into the place of TARGET. With EXPECTED, the
// two names are exchanged (where the file system can) and the file put
// aside is looked at once more (and WATCH, of watchWrites, asked): one
// another program changed or put there after the last look is put back
// in place, PART holding the new text
// again, and kEdfChangedOnDisk returned with *MESSAGE; the same file is
// removed. 0 or an errno value.
int moveIntoPlace(const std::string &part, const std::string &target, const EdfStamp *expected, int watch,
                  const char *path, std::string *message) {
  if (expected && expected->exists) {
    if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
      struct stat aside;
      if (lstat(part.c_str(), &aside) == 0 && sameAside(aside, *expected) && !writtenMeanwhile(watch))
        return unlink(part.c_str()) == 0 ? 0 : errno;
      if (renameat2(AT_FDCWD, part.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) == 0) {
        *message = failure("Can't save", path, "the file was changed on disk during the save");
        return kEdfChangedOnDisk;
      }
      // (not put back: the other program's text is kept beside the file)
      std::string theirs = part + ".theirs";
      rename(part.c_str(), theirs.c_str());
      *message = failure("Can't save", path,
                         "the file was changed on disk during the save; its text on disk is kept in " + theirs);
      return kEdfChangedOnDisk;
    }
    // Removed since the last look: not made again unasked.
    if (errno == ENOENT && access(part.c_str(), F_OK) == 0) {
      *message = failure("Can't save", path, "the file was changed on disk during the save");
      return kEdfChangedOnDisk;
    }
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
  }
  return rename(part.c_str(), target.c_str()) == 0 ? 0 : errno;
}
}  // namespace

int EdfWriteFile(const char *path, const char *data, size_t len, size_t max_bytes, std::string *message,
                 EdfStamp *stamp, const EdfStamp *expected) {
  int err = writeFile(path, data, len, max_bytes, message, stamp, expected);
  if (!err && stamp && stamp->exists) {
    stamp->has_digest = true;
    stamp->digest = digestOf(data, len);
  }
  return err;
}

namespace {

int writeFile(const char *path, const char *data, size_t len, size_t max_bytes, std::string *message,
              EdfStamp *stamp, const EdfStamp *expected) {
  // A symbolic link is written through: its target is the file saved.
  char real[PATH_MAX];
  struct stat st;
  std::string target = path;
  if (lstat(path, &st) == 0 && S_ISLNK(st.st_mode) && realpath(path, real)) target = real;
  // A path that names something else by now (a FIFO, a device) is not
  // even opened.
  int err = 0, fd = -1;
  if (stat(target.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    err = ENODEV;
  } else {
    // Opened for writing whatever way the text goes in: a file the user
    // may not write is refused here, not replaced.
    fd = open(target.c_str(), O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    // (one removed since it was loaded is not made again unasked)
    if (fd < 0 && errno == ENOENT && !stillExpected(target, expected, path, message)) return kEdfChangedOnDisk;
    if (fd < 0 && errno == ENOENT) return createNew(target, data, len, message, stamp);
    if (fd < 0) err = errno;
    else if (fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = ENODEV;
  }
  // A file that grew past what the editor holds is not written over.
  if (!err && (unsigned long long)st.st_size > max_bytes) err = EFBIG;
  if (err) {
    if (fd >= 0) close(fd);
    std::string reason = err == ENODEV  ? std::string("Not a regular file")
                         : err == EFBIG ? tooLarge((long long)st.st_size, max_bytes)
                                        : std::string(strerror(err));
    *message = failure("Can't save", path, reason);
    return err;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  std::string dir, name;
  splitPath(target, &dir, &name);
  // The new text is written whole beside the file first. Where no file
  // can be made there (a directory the user may not write) the file is
  // rewritten in place, and its whole copy waits in the user's state
  // folder instead.
  std::string part, copyDir = dir;
  int partFd = -1;
  // A file with more names, rewritten in place, keeps its whole copy in
  // the user's state folder, named by what the file is (its identity): it
  // is found through every name of the file, however they are removed or
  // moved. Where that folder cannot take it, it waits beside the file.
  std::string states = st.st_nlink > 1 ? elsewhereDir() : std::string();
  err = ENOENT;
  if (!states.empty() && makeDirs(states) == 0 &&
      writePart(states + "/" + kPartMark + "XXXXXX", data, len, &part, &partFd) == 0) {
    copyDir = states;
    err = 0;
  }
  if (err) err = writePart(partTemplate(target), data, len, &part, &partFd);
  if (err == EACCES || err == EPERM) {
    copyDir = elsewhereDir();
    int elsewhere = copyDir.empty() ? ENOENT : makeDirs(copyDir);
    if (!elsewhere)
      elsewhere = writePart(copyDir + "/" + elsewhereName(target) + kPartMark + "XXXXXX", data, len, &part, &partFd);
    if (elsewhere) {
      close(fd);
      *message = failure("Can't save", path,
                         std::string(strerror(err)) + " (and no whole copy can be kept in " +
                             (copyDir.empty() ? std::string("a home folder") : copyDir) + ": " +
                             strerror(elsewhere) + ")");
      return err;
    }
  } else if (err) {
    close(fd);
    *message = failure("Can't save", path, strerror(err));
    return err;
  }
  // The new file takes the old one's owner and mode; where its owner
  // cannot be kept, or where a rename would split the file's hard links,
  // it is rewritten in place instead.
  bool replace = partFd >= 0 && st.st_nlink == 1 && copyDir == dir;
  struct stat pst;
  if (replace && fstat(partFd, &pst) == 0 && (pst.st_uid != st.st_uid || pst.st_gid != st.st_gid)) {
    if (fchown(partFd, st.st_uid, st.st_gid) != 0 && fchown(partFd, (uid_t)-1, st.st_gid) != 0) { /* group kept where allowed */ }
    replace = fstat(partFd, &pst) == 0 && pst.st_uid == st.st_uid;
  }
  // The new text took its time to write: the file is looked at again
  // right before it is replaced.
  bool changed = false;
  if (replace) {
    err = fchmod(partFd, st.st_mode & 07777) == 0 ? 0 : errno;
    if (!err && fsync(partFd) != 0) err = errno;
    int watch = expected ? watchWrites(target) : -1;
    if (!err && !stillExpected(target, expected, path, message)) err = kEdfChangedOnDisk, changed = true;
    if (!err) err = moveIntoPlace(part, target, expected, watch, path, message);
    if (watch >= 0) close(watch);
    changed = err == kEdfChangedOnDisk;
    // (the rename itself changes the new file's change time)
    if (!err && fstat(partFd, &pst) == 0) stampOf(pst, stamp);
    if (err) unlink(part.c_str());
    if (!err) err = syncDir(dir);
    // Looked at once more before the save is told done: the name must
    // still lead to the file written.
    if (!err && !stillLeadsThere(path, partFd, target, message)) err = kEdfChangedOnDisk, changed = true;
    close(partFd);
    close(fd);
    if (err && !changed) *message = failure("Can't save", path, strerror(err));
    else if (!err) EdfLeftCopies(target.c_str());  // takes away parts of stopped saves
    return err;
  }
  // In place: a write by another program from here on is told by a
  // watch of the file (its close after writing: this save closes the file
  // only at its end), and the file is looked at again before it is touched.
  int watch = expected ? watchWrites(target) : -1;
  if (!stillExpected(target, expected, path, message)) {
    if (watch >= 0) close(watch);
    unlink(part.c_str());
    close(partFd);
    close(fd);
    return kEdfChangedOnDisk;
  }
  // In place: the whole copy gets its lasting name before the file is
  // touched, and stays until the file is whole again.
  std::string copy, record;
  if (partFd >= 0) {
    // Its other names may be in other folders: the record that leads from
    // the file to the copy is there before the copy.
    FileIdentity identity = identityOf(fd, nullptr, st);
    if (st.st_nlink > 1 && copyDir == dir) makeRecord(target, identity, &record);
    copy = copyName(part, identity);
    err = rename(part.c_str(), copy.c_str()) == 0 ? 0 : errno;
    if (!err) err = syncDir(copyDir);
    if (err) {
      unlink(part.c_str());
      unlink(copy.c_str());
      if (!record.empty()) unlink(record.c_str());
      close(partFd);
      close(fd);
      if (watch >= 0) close(watch);
      *message = failure("Can't save", path, strerror(err));
      return err;
    }
  }
  // From this last look at the file to the end of the save another
  // program may not write under the save's text: its open waits.
  lendToThisSave(fd);
  // The old contents stay at hand to be put back when a write fails; they
  // are the text last looked at, or another program changed the file
  // meanwhile and it is left as it is.
  std::string old;
  err = readAll(fd, max_bytes, &old);
  if (!err && old.size() > max_bytes) err = EFBIG;
  if (err) *message = failure("Can't save", path, err == EFBIG ? tooLarge((long long)old.size(), max_bytes) : strerror(err));
  else if (expected && (writtenMeanwhile(watch) || !readAsExpected(fd, old, *expected))) err = kEdfChangedOnDisk;
  else err = rewriteInPlace(fd, old, data, len, copy, path, message);
  // Looked at once more before the save is told done: a write another
  // program made while the file was rewritten is no save of this text.
  if (!err && writtenMeanwhile(watch)) err = kEdfChangedOnDisk;
  if (err == kEdfChangedOnDisk) *message = failure("Can't save", path, "the file was changed on disk during the save");
  if (!err && !stillLeadsThere(path, fd, target, message)) err = kEdfChangedOnDisk;
  if (watch >= 0) close(watch);
  if (!err && fstat(fd, &st) == 0) stampOf(st, stamp);
  if (close(fd) != 0 && !err) {
    err = errno;
    *message = failure("Can't save", path, strerror(err));
  }
  // The copy goes once the file is whole: written, or put back.
  if (err >= 0 && !copy.empty()) {
    unlink(copy.c_str());
    syncDir(copyDir);
    if (!record.empty()) unlink(record.c_str());
  }
  if (partFd >= 0) close(partFd);
  if (!err) EdfLeftCopies(target.c_str());
  return err < 0 ? -err : err;
}

}  // namespace

std::string EdfBoundedText(const char *text, size_t max) {
  std::string out;
  if (!text) return out;
  size_t n = strlen(text);
  bool cut = n > max;
  if (cut) {
    n = max >= 3 ? max - 3 : max;
    // Back to the start of a UTF-8 sequence.
    while (n > 0 && ((unsigned char)text[n] & 0xc0) == 0x80) n--;
  }
  out.assign(text, n);
  for (char &c : out)
    if ((unsigned char)c < 32 || c == 127) c = ' ';
  if (cut && max >= 3) out += "...";
  return out;
}

long EdfClampNumber(const char *text, long lo, long hi) {
  if (!text) return lo;
  char *end;
  long v = strtol(text, &end, 10);
  if (end == text) return lo;
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}
