// Line reader of the editor connection: reads a descriptor one byte per
// system call, so that every byte after a newline stays in the socket and
// the toolkit's input handler is woken again for the next message.
#include "protocol/editreq.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <unistd.h>

namespace {

const int kRingSize = 8192;

// Ring buffer of one descriptor; empty when rd == wr.
struct LineRing {
  char *base;
  int rd;
  int wr;
  int size;
};

// Rings by descriptor number, kept for the life of the process; grown on
// demand so that any descriptor is served.
LineRing **rings;
size_t ringCount;

LineRing *ringOf(int fd, bool create) {
  if (fd < 0) return nullptr;
  if ((size_t)fd >= ringCount) {
    if (!create) return nullptr;
    LineRing **grown = (LineRing **)realloc(rings, sizeof(LineRing *) * ((size_t)fd + 1));
    if (!grown) return nullptr;
    for (size_t i = ringCount; i <= (size_t)fd; i++) grown[i] = nullptr;
    rings = grown;
    ringCount = (size_t)fd + 1;
  }
  LineRing *r = rings[fd];
  if (!r && create) {
    r = (LineRing *)malloc(sizeof(LineRing));
    if (!r) return nullptr;
    r->base = (char *)malloc(kRingSize);
    if (!r->base) {
      free(r);
      return nullptr;
    }
    r->rd = r->wr = 0;
    r->size = kRingSize;
    rings[fd] = r;
  }
  return r;
}

// Waits until FD is readable: 3 s in blocking mode, 10 ms non-blocking.
// Returns true when it is.
bool waitReadable(int fd, bool nonblocking) {
  struct pollfd p = {fd, POLLIN, 0};
  int rc;
  do {
    rc = poll(&p, 1, nonblocking ? 10 : 3000);
  } while (rc < 0 && errno == EINTR);
  return rc > 0;
}

// Reads bytes one at a time into the free stretch after the write position,
// up to a newline. Returns the number of bytes read.
int fillRing(LineRing *r, int fd) {
  if (r->rd == r->wr) r->rd = r->wr = 0;
  if (r->wr == r->size && r->rd != 0) r->wr = 0;
  int end = r->wr < r->rd ? r->rd - 1 : r->size;
  int got = 0;
  while (r->wr < end) {
    // Only what is there already: a blocking read would hang on a stalled peer.
    if (got > 0) {
      struct pollfd p = {fd, POLLIN, 0};
      if (poll(&p, 1, 0) <= 0) break;
    }
    ssize_t n = read(fd, r->base + r->wr, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got++;
    if (r->base[r->wr++] == '\n') break;
  }
  return got;
}

// A stream without a descriptor (a message held in memory, see
// BrevParseRequest) is read through the stream itself.
int memoryLine(char *buffer, int size, FILE *stream) {
  int n = 0;
  while (n < size - 1) {
    int c = getc(stream);
    if (c == EOF) break;
    buffer[n++] = (char)c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n;
}

}  // namespace

int my_fgets(char *buffer, int size, FILE *stream) {
  if (!buffer || size <= 0 || !stream) return 0;
  int fd = fileno(stream);
  if (fd < 0) return memoryLine(buffer, size, stream);
  LineRing *r = ringOf(fd, true);
  if (!r) return 0;
  int fl = fcntl(fd, F_GETFL);
  bool nonblocking = fl != -1 && (fl & O_NONBLOCK);
  int n = 0;
  while (n < size - 1) {
    if (r->rd == r->wr) {
      if (!waitReadable(fd, nonblocking) || fillRing(r, fd) == 0) break;
      continue;
    }
    if (r->rd == r->size) r->rd = 0;
    char c = r->base[r->rd++];
    buffer[n++] = c;
    if (c == '\n') break;
  }
  buffer[n] = '\0';
  return n;
}

int my_fclose(FILE *stream) {
  if (!stream) return EOF;
  LineRing *r = ringOf(fileno(stream), false);
  if (r) r->rd = r->wr = 0;
  return fclose(stream);
}
