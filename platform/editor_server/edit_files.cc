// File reading and saving of the editor server, and the bounds it puts on
// what clients send before it reaches a window.
#include "edit_files.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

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

// Writes all of DATA to FD at OFFSET. 0 or an errno value.
int writeAllAt(int fd, const char *data, size_t len, off_t offset) {
  size_t done = 0;
  while (done < len) {
    ssize_t w = pwrite(fd, data + done, len - done, offset + (off_t)done);
    if (w < 0 && errno == EINTR) continue;
    if (w < 0) return errno;
    if (w == 0) return EIO;
    done += (size_t)w;
  }
  return 0;
}

// Safety copies of a text being saved are named after the file: "NAME"
// gets "NAME.tarvel-save.XXXXXX" beside it.
const char kCopyMark[] = ".tarvel-save.";
const size_t kCopyRandom = 6;

// A temporary file beside PATH holding the new text, fsynced and locked
// (flock) through *FD for as long as the save runs; "" when none could be
// made there (no room, a read-only directory): the save goes on without it.
std::string safetyCopy(const char *path, const char *data, size_t len, int *fd) {
  std::string tmp = std::string(path) + kCopyMark + "XXXXXX";
  *fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (*fd < 0) return "";
  int err = flock(*fd, LOCK_EX | LOCK_NB) != 0 ? errno : 0;
  if (!err) err = writeAllAt(*fd, data, len, 0);
  if (!err && fsync(*fd) != 0) err = errno;
  if (err) {
    unlink(tmp.c_str());
    close(*fd);
    *fd = -1;
    return "";
  }
  return tmp;
}

// Removes the safety copies beside PATH that no running save holds: they
// were left by a save that was killed before it could remove its copy.
void removeStaleCopies(const char *path) {
  const char *slash = strrchr(path, '/');
  std::string dir = slash ? std::string(path, slash == path ? 1 : (size_t)(slash - path)) : ".";
  std::string prefix = std::string(slash ? slash + 1 : path) + kCopyMark;
  DIR *d = opendir(dir.c_str());
  if (!d) return;
  while (struct dirent *e = readdir(d)) {
    if (strncmp(e->d_name, prefix.c_str(), prefix.size()) != 0 ||
        strlen(e->d_name) != prefix.size() + kCopyRandom)
      continue;
    int fd = openat(dirfd(d), e->d_name, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) continue;
    struct stat st;
    // A running save holds its copy locked.
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid() &&
        flock(fd, LOCK_EX | LOCK_NB) == 0)
      unlinkat(dirfd(d), e->d_name, 0);
    close(fd);
  }
  closedir(d);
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

// Creates PATH, which did not exist, with DATA; removes it again when the
// text cannot be written whole.
int createNew(const char *path, const char *data, size_t len, std::string *message) {
  int fd = open(path, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
  if (fd < 0) {
    int err = errno;
    *message = failure("Can't save", path, strerror(err));
    return err;
  }
  int err = writeAllAt(fd, data, len, 0);
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    unlink(path);
    *message = failure("Can't save", path, strerror(err));
  }
  return err;
}

}  // namespace

int EdfReadFile(const char *path, size_t max_bytes, std::string *data, std::string *message) {
  data->clear();
  // Examined before it is opened: opening a FIFO or a device may wait or
  // act on the device.
  struct stat st;
  int err = 0;
  if (stat(path, &st) != 0) err = errno;
  else if (S_ISDIR(st.st_mode)) err = EISDIR;
  else if (!S_ISREG(st.st_mode)) err = ENODEV;
  int fd = -1;
  if (!err) {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) err = errno;
    // Replaced between the two looks: examined again through the descriptor.
    else if (fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = S_ISDIR(st.st_mode) ? EISDIR : ENODEV;
  }
  if (!err && (unsigned long long)st.st_size > max_bytes) err = EFBIG;
  if (!err) {
    data->reserve((size_t)st.st_size + 1);
    err = readAll(fd, max_bytes, data);
  }
  if (!err && data->size() > max_bytes) err = EFBIG;  // grew while read
  if (fd >= 0) close(fd);
  if (!err) return 0;
  data->clear();
  std::string reason;
  if (err == ENODEV) {
    reason = "Not a regular file";
  } else if (err == EFBIG) {
    reason = tooLarge((long long)st.st_size, max_bytes);
  } else {
    reason = strerror(err);
  }
  *message = failure("Can't open", path, reason);
  return err;
}

int EdfWriteFile(const char *path, const char *data, size_t len, size_t max_bytes,
                 std::string *message) {
  // A path that names something else by now (a FIFO, a device) is not
  // even opened.
  struct stat st;
  int err = 0, fd = -1;
  if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
    err = ENODEV;
  } else {
    fd = open(path, O_RDWR | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == ENOENT) return createNew(path, data, len, message);
    if (fd < 0) err = errno;
    else if (fstat(fd, &st) != 0) err = errno;
    else if (!S_ISREG(st.st_mode)) err = ENODEV;
  }
  // The old contents stay at hand to be put back; a file that grew past
  // what the editor holds is not read, and not written over.
  std::string old;
  if (!err && (unsigned long long)st.st_size > max_bytes) err = EFBIG;
  if (!err) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    err = readAll(fd, max_bytes, &old);
    if (!err && old.size() > max_bytes) {
      err = EFBIG;
      st.st_size = (off_t)old.size();
    }
  }
  if (err) {
    if (fd >= 0) close(fd);
    std::string reason = err == ENODEV  ? std::string("Not a regular file")
                         : err == EFBIG ? tooLarge((long long)st.st_size, max_bytes)
                                        : std::string(strerror(err));
    *message = failure("Can't save", path, reason);
    return err;
  }
  // Room for the whole new text first, a full disk showing before the file
  // has changed; only then the safety copy, which goes without when there
  // is no room left for it.
  if (len > old.size()) err = reserve(fd, len, old.size());
  int copyFd = -1;
  std::string tmp = err ? "" : safetyCopy(path, data, len, &copyFd);
  bool touched = false;
  if (!err) {
    // The whole new text is written before the old tail is cut off.
    touched = true;
    err = writeAllAt(fd, data, len, 0);
    if (!err && len < old.size() && ftruncate(fd, (off_t)len) != 0) err = errno;
    if (!err && fsync(fd) != 0) err = errno;
  }
  bool restored = true;
  if (err && touched) {
    restored = writeAllAt(fd, old.data(), old.size(), 0) == 0 &&
               ftruncate(fd, (off_t)old.size()) == 0 && fsync(fd) == 0;
  }
  if (close(fd) != 0 && !err) err = errno;
  if ((!err || restored) && !tmp.empty()) unlink(tmp.c_str());
  if (copyFd >= 0) close(copyFd);
  if (!err) removeStaleCopies(path);
  if (err) {
    std::string reason = strerror(err);
    if (!restored)
      reason += tmp.empty() ? "; the file is damaged" : "; the file is damaged, the text is in " + tmp;
    *message = failure("Can't save", path, reason);
  }
  return err;
}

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
