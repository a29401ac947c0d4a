// Non-blocking connection of the editor request protocol with bounded
// per-connection input and output buffers. Incoming bytes are framed into
// messages by the protocol's line rules as they arrive; a whole message is
// then parsed from memory by the ordinary parsers.
#include "protocol/brevconn.h"

#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <deque>
#include <new>
#include <string>

struct BrevConn {
  int fd;
  size_t max_message;
  size_t max_pending;
  std::string in;           // received bytes from `consumed` on
  size_t consumed = 0;      // start of the first message not yet taken
  size_t scan = 0;          // next byte to frame
  size_t line_start = 0;    // start of the line being framed
  size_t message_start = 0; // start of the message being framed
  int line_no = 0;          // lines of that message framed so far
  std::deque<size_t> ends;  // ends of complete messages not yet taken
  std::string out;          // bytes waiting to be sent, from out_at on
  size_t out_at = 0;
};

namespace {

// The longest line a message may hold, its newline counted.
const size_t kLineLimit = EDITREQ_LINE_BUFFER - 1;
// Input room a connection keeps between messages.
const size_t kKeptInput = 256u << 10;

// Frames the bytes received since the last call. Returns false when a line
// or the message being framed passed its limit.
bool frame(BrevConn *c) {
  const char *base = c->in.data();
  size_t size = c->in.size();
  while (c->scan < size) {
    const char *nl = (const char *)memchr(base + c->scan, '\n', size - c->scan);
    if (!nl) {
      c->scan = size;
      break;
    }
    size_t at = (size_t)(nl - base);
    size_t length = at - c->line_start + 1;
    if (length > kLineLimit) return false;
    char first = base[c->line_start];
    // After the head line, a line of fewer than three characters that does
    // not continue a value ends the message.
    if (c->line_no > 0 && length < 3 && first != '/' && first != '\\') {
      c->ends.push_back(at + 1);
      c->message_start = at + 1;
      c->line_no = 0;
    } else {
      c->line_no++;
    }
    c->line_start = c->scan = at + 1;
  }
  if (size - c->line_start >= kLineLimit) return false;
  return size - c->message_start <= c->max_message;
}

// Drops the bytes of messages already taken once they are half the buffer.
void compact(BrevConn *c) {
  if (c->consumed == 0 || c->consumed < c->in.size() / 2) return;
  size_t n = c->consumed;
  c->in.erase(0, n);
  c->consumed = 0;
  c->scan -= n;
  c->line_start -= n;
  c->message_start -= n;
  for (size_t &e : c->ends) e -= n;
}

}  // namespace

extern "C" {

BrevConn *BrevConnCreate(int fd, size_t max_message, size_t max_pending) {
  BrevConn *c = new (std::nothrow) BrevConn();
  if (!c) return nullptr;
  c->fd = fd;
  c->max_message = max_message;
  c->max_pending = max_pending;
  int fl = fcntl(fd, F_GETFL);
  if (fl != -1) fcntl(fd, F_SETFL, fl | O_NONBLOCK);
  return c;
}

void BrevConnDestroy(BrevConn *c) {
  if (!c) return;
  close(c->fd);
  delete c;
}

int BrevConnFd(const BrevConn *c) { return c ? c->fd : -1; }

int BrevConnReceive(BrevConn *c) {
  char buf[65536];
  ssize_t n;
  do {
    n = read(c->fd, buf, sizeof buf);
  } while (n < 0 && errno == EINTR);
  if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? 0 : -1;
  if (n == 0) return -1;
  compact(c);
  c->in.append(buf, (size_t)n);
  return frame(c) ? 1 : -1;
}

int BrevConnNextRequest(BrevConn *c, EditRequest *request) {
  memset(request, 0, sizeof *request);
  if (c->ends.empty()) return 0;
  size_t end = c->ends.front();
  c->ends.pop_front();
  int lines = BrevParseRequest(request, c->in.data() + c->consumed, end - c->consumed);
  c->consumed = end;
  if (c->consumed == c->in.size() && c->in.capacity() > kKeptInput) {
    // All taken: the room a large message needed goes back.
    std::string().swap(c->in);
    c->consumed = c->scan = c->line_start = c->message_start = 0;
  }
  return lines > 0 ? 1 : -1;
}

int BrevConnPartial(const BrevConn *c) { return c->in.size() > c->message_start; }

int BrevConnSend(BrevConn *c, EditRequest *request) {
  char *text = nullptr;
  size_t len = 0;
  FILE *mem = open_memstream(&text, &len);
  if (!mem) return -1;
  SendRequest(request, mem);
  int closed = fclose(mem);
  if (closed != 0 || !text) {
    free(text);
    return -1;
  }
  bool fits = BrevConnPending(c) + len <= c->max_pending;
  if (fits) {
    if (c->out_at > 0 && c->out_at == c->out.size()) {
      c->out.clear();
      c->out_at = 0;
    }
    c->out.append(text, len);
  }
  free(text);
  if (!fits) return -1;
  return BrevConnFlush(c) < 0 ? -1 : 0;
}

long BrevConnFlush(BrevConn *c) {
  while (c->out_at < c->out.size()) {
    ssize_t n = send(c->fd, c->out.data() + c->out_at, c->out.size() - c->out_at,
                     MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
    if (n <= 0) return -1;
    c->out_at += (size_t)n;
  }
  if (c->out_at == c->out.size()) {
    c->out.clear();
    c->out_at = 0;
  }
  return (long)BrevConnPending(c);
}

size_t BrevConnPending(const BrevConn *c) { return c->out.size() - c->out_at; }

int BrevParseRequest(EditRequest *request, const char *data, size_t len) {
  memset(request, 0, sizeof *request);
  if (!data || len == 0) return 0;
  FILE *mem = fmemopen(const_cast<char *>(data), len, "r");
  if (!mem) return 0;
  int lines = GetEditRequest(request, mem);
  fclose(mem);
  return lines;
}

}  // extern "C"
