// File reading and saving of the editor server, and the bounds it puts on
// what clients send before it reaches a window.
#include "edit_files.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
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

// A temporary file beside PATH holding the new text, fsynced; "" when none
// could be made there (no room, a read-only directory): the save goes on
// without it.
std::string safetyCopy(const char *path, const char *data, size_t len) {
  std::string tmp = std::string(path) + ".XXXXXX";
  int fd = mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return "";
  int err = writeAllAt(fd, data, len, 0);
  if (!err && fsync(fd) != 0) err = errno;
  if (close(fd) != 0 && !err) err = errno;
  if (err) {
    unlink(tmp.c_str());
    return "";
  }
  return tmp;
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
  if (!err) err = readAll(fd, max_bytes, data);
  if (!err && data->size() > max_bytes) err = EFBIG;  // grew while read
  if (fd >= 0) close(fd);
  if (!err) return 0;
  data->clear();
  std::string reason;
  if (err == ENODEV) {
    reason = "Not a regular file";
  } else if (err == EFBIG) {
    char text[160];
    snprintf(text, sizeof text, "File too large to edit (%lld bytes; this editor holds at most %zu)",
             (long long)st.st_size, max_bytes);
    reason = text;
  } else {
    reason = strerror(err);
  }
  *message = failure("Can't open", path, reason);
  return err;
}

int EdfWriteFile(const char *path, const char *data, size_t len, std::string *message) {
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
  if (err) {
    if (fd >= 0) close(fd);
    *message = failure("Can't save", path, err == ENODEV ? "Not a regular file" : strerror(err));
    return err;
  }
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // The old contents stay at hand to be put back.
  std::string old;
  err = readAll(fd, SIZE_MAX / 2, &old);
  std::string tmp = err ? "" : safetyCopy(path, data, len);
  bool touched = false;
  if (!err && len > old.size()) {
    // Room for the whole new text first; a full disk shows here, before
    // the file has changed. Whatever the reservation added goes again.
    err = posix_fallocate(fd, 0, (off_t)len);
    if (err && ftruncate(fd, (off_t)old.size()) != 0) { /* the size stays */ }
  }
  if (!err) {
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
  if (!err || restored) {
    if (!tmp.empty()) unlink(tmp.c_str());
  }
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
