// The buffered server-side connection: framing of messages that arrive in
// pieces, lines of any length, the limits on messages and unread replies, and parsing
// cost in proportion to the message.
#include <gtest/gtest.h>

#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "protocol/brevconn.h"

namespace {

struct Pair {
  int peer = -1;
  BrevConn *conn = nullptr;
  Pair(size_t max_message, size_t max_pending) {
    int sv[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return;
    peer = sv[0];
    conn = BrevConnCreate(sv[1], max_message, max_pending);
  }
  ~Pair() {
    BrevConnDestroy(conn);
    close(peer);
  }
  void put(const std::string &s) {
    if (write(peer, s.data(), s.size()) != (ssize_t)s.size()) ADD_FAILURE();
  }
};

// One line about each message taken from CONN.
std::vector<std::string> takeAll(BrevConn *conn) {
  std::vector<std::string> out;
  EditRequest rq;
  int r;
  while ((r = BrevConnNextRequest(conn, &rq)) != 0) {
    if (r < 0) {
      out.push_back("bad");
      break;
    }
    std::string line = std::to_string(rq.type);
    if (rq.type == REQ_DELETE_ORIGINATOR) line += " k " + std::to_string(rq.u.del.orig_id);
    if (rq.type == REQ_SET_STATE)
      for (long i = 0; i < rq.u.set.nvalues; i++) line += " [" + std::string(rq.u.set.values[i]) + "]";
    if (rq.type == REQ_MENU) line += " M " + std::string(rq.u.menu.title) + " " + std::to_string(rq.u.menu.nitems);
    out.push_back(line);
    FreeRequest(&rq);
  }
  return out;
}

TEST(BrevConn, MessagesArrivingInPiecesAreFramedWhole) {
  const std::string stream =
      "k\ni 7\nE\n"
      "s 3 0\nO message two\n\\\n\\lines\nO up\nE\n"  // "\" alone continues, it does not end
      "M 3 Tools\ni Make\ni Run\nm\n";
  const std::vector<std::string> want = {"2 k 7", "8 [message two\n\nlines]", "4 M Tools 2"};
  for (size_t piece : {(size_t)1, (size_t)5, stream.size()}) {
    SCOPED_TRACE(piece);
    Pair p(1 << 20, 1 << 20);
    std::vector<std::string> got;
    for (size_t at = 0; at < stream.size(); at += piece) {
      p.put(stream.substr(at, piece));
      ASSERT_EQ(1, BrevConnReceive(p.conn));
      for (auto &m : takeAll(p.conn)) got.push_back(m);
    }
    EXPECT_EQ(want, got);
    EXPECT_EQ(0, BrevConnPartial(p.conn));
    p.put("k\ni");
    EXPECT_EQ(1, BrevConnReceive(p.conn));
    EXPECT_NE(0, BrevConnPartial(p.conn));
    EXPECT_EQ(0, BrevConnReceive(p.conn));  // nothing more there
    EXPECT_TRUE(takeAll(p.conn).empty());
  }
}

// Lines longer than the parsers read whole are taken, and a message past
// the connection's limit is dropped as it comes and told by its head line,
// however the bytes arrive: the messages after it are served.
TEST(BrevConn, LongLinesAreReadAndOversizedMessagesToldByTheirHead) {
  const std::string longValue = "replace 2 \"" + std::string(3 * EDITREQ_LINE_BUFFER, 'x') + "\" \"y\"";
  const std::string stream =
      "s 4 0\nO " + longValue + "\nE\n" +                                                       // long line
      "s 7 0\nO message " + std::string(30000, 'm') + "\n\\" + std::string(30000, 'n') + "\nE\n" +  // too long
      "o 0 5 1\ni 3\nP " + std::string(EDITREQ_LINE_BUFFER * 5, 'p') + "\nE\n" +                  // too long
      "k\ni 9\nE\n";
  for (size_t piece : {(size_t)1, (size_t)4096, stream.size()}) {
    SCOPED_TRACE(piece);
    Pair p(EDITREQ_LINE_BUFFER * 4, 1 << 20);
    std::vector<std::string> got;
    EditRequest rq;
    for (size_t at = 0; at < stream.size(); at += piece) {
      p.put(stream.substr(at, piece));
      while (BrevConnReceive(p.conn) > 0) {
      }
      for (int r; (r = BrevConnNextRequest(p.conn, &rq)) != 0; FreeRequest(&rq)) {
        if (r == -2)
          got.push_back("too long " + std::to_string(rq.type) + " " +
                        std::to_string(rq.type == REQ_SET_STATE ? rq.u.set.view_id : rq.u.open.request_id));
        else if (r < 0)
          got.push_back("bad");
        else if (rq.type == REQ_SET_STATE)
          got.push_back("s " + std::to_string(rq.u.set.view_id) + " " + rq.u.set.values[0]);
        else
          got.push_back(std::to_string(rq.type));
      }
    }
    ASSERT_EQ(4u, got.size());
    EXPECT_EQ("s 4 " + longValue, got[0]);
    EXPECT_EQ("too long 8 7", got[1]);
    EXPECT_EQ("too long 0 5", got[2]);
    EXPECT_EQ("2", got[3]);
    EXPECT_EQ(0, BrevConnPartial(p.conn));
  }
  // A message past the limit that has not ended yet is partial.
  Pair p(1000, 1 << 20);
  p.put("r 1\n" + std::string(600, 'U') + "\n" + std::string(600, 'U'));
  EXPECT_EQ(1, BrevConnReceive(p.conn));
  EXPECT_NE(0, BrevConnPartial(p.conn));
}

TEST(BrevConn, AClosedPeerOrABadMessageEndsTheConnection) {
  Pair closed(1000, 1000);
  close(closed.peer);
  closed.peer = -1;
  EXPECT_EQ(-1, BrevConnReceive(closed.conn));

  // A message that does not parse.
  Pair bad(1000, 1000);
  bad.put("x 1\nE\n");
  EXPECT_EQ(1, BrevConnReceive(bad.conn));
  EditRequest rq;
  EXPECT_EQ(-1, BrevConnNextRequest(bad.conn, &rq));
}

TEST(BrevConn, UnreadRepliesPileUpOnlyToTheirLimit) {
  Pair p(1000, 64 * 1024);
  int small = 4096;
  setsockopt(BrevConnFd(p.conn), SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
  EditRequest rq;
  memset(&rq, 0, sizeof rq);
  rq.type = REQ_RESPONCE;
  std::string text(900, 'e');
  rq.u.resp.error = (char *)text.c_str();
  int sent = 0, r = 0;
  while (sent < 10000 && (r = BrevConnSend(p.conn, &rq)) == 0) sent++;
  EXPECT_EQ(-1, r);
  EXPECT_GT(sent, 10);
  EXPECT_LE(BrevConnPending(p.conn), (size_t)64 * 1024);
  // Once the peer reads, what waited goes out.
  std::string got;
  char buf[65536];
  while (BrevConnFlush(p.conn) > 0) {
    ssize_t n = read(p.peer, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, (size_t)n);
  }
  EXPECT_EQ(0u, BrevConnPending(p.conn));
}

TEST(BrevConn, ParsingAHugeValueCostsInProportionToIt) {
  // Run under a CPU-time limit: joining the continuation lines of a 32 MB
  // value with a cost that grows with the square of its size would take
  // minutes and be killed here.
  pid_t pid = fork();
  if (pid == 0) {
    struct rlimit rl = {20, 20};
    setrlimit(RLIMIT_CPU, &rl);
    const size_t size = 32u << 20;
    std::string msg = "r 1\nU me\nd :0\ne 0\nO environment X=";
    for (size_t i = 0; i < size; i += EDITREQ_WRAP_WIDTH) {
      if (i) msg += "\n/";
      msg += std::string(EDITREQ_WRAP_WIDTH < size - i ? EDITREQ_WRAP_WIDTH : size - i, 'v');
    }
    msg += "\nE\n";
    EditRequest rq;
    int lines = BrevParseRequest(&rq, msg.data(), msg.size());
    bool ok = lines > 0 && rq.u.create.nenv == 1 && strlen(rq.u.create.env[0]) == size + 2;
    FreeRequest(&rq);
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  ASSERT_TRUE(WIFEXITED(status)) << "killed by signal " << WTERMSIG(status);
  EXPECT_EQ(0, WEXITSTATUS(status));
}

}  // namespace
