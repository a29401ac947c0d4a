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
  size_t longest = 0;       // its longest line so far, the newline counted
  // The message being framed passed its limit: its bytes are dropped as
  // they come, up to its end line; the start of its head line is kept.
  bool skipping = false;
  std::string skipped_head;
  size_t skipped = 0;       // its bytes so far
  char skip_first = 0;      // first byte of the line being dropped (0: none yet)
  size_t skip_length = 0;   // its bytes so far
  struct Framed {
    size_t end;             // end of the message in `in`
    size_t longest;         // its longest line
    size_t skipped;         // its bytes when it passed its limit (0: whole)
    std::string head;       // then the start of its head line
  };
  std::deque<Framed> ends;  // complete messages not yet taken
  std::string out;          // bytes waiting to be sent, from out_at on
  size_t out_at = 0;
};

namespace {

// The longest line the parsers read whole, its newline counted; a longer
// one is cut into continuation lines before the message is parsed.
const size_t kLineLimit = EDITREQ_LINE_BUFFER - 1;
// Bytes of the head line kept of a message dropped for its size.
const size_t kKeptHead = 64;
// Input room a connection keeps between messages.
const size_t kKeptInput = 256u << 10;

// After the head line, a line of fewer than three characters that does
// not continue a value ends the message.
bool endsMessage(int line_no, size_t length, char first) {
  return line_no > 0 && length < 3 && first != '/' && first != '\\';
}

// Drops the lines framed of the message being framed, which passed its
// limit, keeping the start of its head line; its lines from the one being
// framed on are followed by skipLines.
void startSkipping(BrevConn *c) {
  const char *head = c->in.data() + c->message_start;
  size_t there = c->in.size() - c->message_start;
  const char *nl = (const char *)memchr(head, '\n', there);
  size_t head_length = nl ? (size_t)(nl - head) : there;
  c->skipped_head.assign(head, head_length < kKeptHead ? head_length : kKeptHead);
  c->skipping = true;
  c->skipped = c->line_start - c->message_start;
  c->skip_length = 0;
  c->in.erase(c->message_start, c->line_start - c->message_start);
  c->scan = c->line_start = c->message_start;
}

// Follows the lines of a message being dropped through the bytes from
// `scan` on, dropping them, up to its end line.
void skipLines(BrevConn *c) {
  const char *base = c->in.data();
  size_t size = c->in.size();
  size_t from = c->scan;
  while (c->skipping && c->scan < size) {
    const char *nl = (const char *)memchr(base + c->scan, '\n', size - c->scan);
    size_t stop = nl ? (size_t)(nl - base) + 1 : size;
    if (!c->skip_length) c->skip_first = base[c->scan];
    c->skip_length += stop - c->scan;
    c->skipped += stop - c->scan;
    c->scan = stop;
    if (!nl) break;
    if (endsMessage(c->line_no, c->skip_length, c->skip_first)) {
      c->skipping = false;
      c->ends.push_back({from, 0, c->skipped, c->skipped_head});
      c->line_no = 0;
    } else {
      c->line_no++;
    }
    c->skip_length = 0;
  }
  c->in.erase(from, c->scan - from);
  c->scan = c->line_start = c->message_start = from;
}

// Frames the bytes received since the last call.
void frame(BrevConn *c) {
  while (c->scan < c->in.size()) {
    if (c->skipping) {
      skipLines(c);
      continue;
    }
    const char *base = c->in.data();
    size_t size = c->in.size();
    const char *nl = (const char *)memchr(base + c->scan, '\n', size - c->scan);
    size_t at = nl ? (size_t)(nl - base) : size;
    if (at + 1 - c->message_start > c->max_message) {
      startSkipping(c);
      continue;
    }
    if (!nl) {
      c->scan = size;
      break;
    }
    size_t length = at - c->line_start + 1;
    if (length > c->longest) c->longest = length;
    if (endsMessage(c->line_no, length, base[c->line_start])) {
      c->ends.push_back({at + 1, c->longest, 0, ""});
      c->message_start = at + 1;
      c->line_no = 0;
      c->longest = 0;
    } else {
      c->line_no++;
    }
    c->line_start = c->scan = at + 1;
  }
}

// The message DATA (LEN bytes) with every line longer than the parsers
// read whole cut into continuation lines ("/" and the rest) of the
// wrapping width, which the parsers join again.
std::string cutLongLines(const char *data, size_t len) {
  std::string out;
  out.reserve(len + len / EDITREQ_WRAP_WIDTH * 2);
  for (size_t at = 0; at < len;) {
    const char *nl = (const char *)memchr(data + at, '\n', len - at);
    size_t end = nl ? (size_t)(nl - data) + 1 : len;
    if (end - at <= kLineLimit) {
      out.append(data + at, end - at);
    } else {
      out.append(data + at, EDITREQ_WRAP_WIDTH);
      for (size_t i = at + EDITREQ_WRAP_WIDTH; i < end; i += EDITREQ_WRAP_WIDTH) {
        out += "\n/";
        out.append(data + i, end - i < EDITREQ_WRAP_WIDTH ? end - i : EDITREQ_WRAP_WIDTH);
      }
    }
    at = end;
  }
  return out;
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
  for (BrevConn::Framed &e : c->ends) e.end -= n;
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
  frame(c);
  return 1;
}

int BrevConnNextRequest(BrevConn *c, EditRequest *request) {
  memset(request, 0, sizeof *request);
  if (c->ends.empty()) return 0;
  BrevConn::Framed m = c->ends.front();
  c->ends.pop_front();
  int lines;
  if (m.skipped) {
    // Only the head line tells what it was.
    std::string head = m.head + "\nE\n";
    BrevParseRequest(request, head.data(), head.size());
    lines = -2;
  } else if (m.longest > kLineLimit) {
    std::string cut = cutLongLines(c->in.data() + c->consumed, m.end - c->consumed);
    lines = BrevParseRequest(request, cut.data(), cut.size());
  } else {
    lines = BrevParseRequest(request, c->in.data() + c->consumed, m.end - c->consumed);
  }
  c->consumed = m.end;
  if (c->consumed == c->in.size() && c->in.capacity() > kKeptInput) {
    // All taken: the room a large message needed goes back.
    std::string().swap(c->in);
    c->consumed = c->scan = c->line_start = c->message_start = 0;
  }
  return lines > 0 ? 1 : lines == -2 ? -2 : -1;
}

int BrevConnPartial(const BrevConn *c) { return c->skipping || c->in.size() > c->message_start; }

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
