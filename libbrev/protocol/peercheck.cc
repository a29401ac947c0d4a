// Same-user check of a loopback peer: the kernel is asked (sock_diag)
// about the one socket at the other end of the connection, whose local
// address is the peer's and whose remote one is ours.
#include "protocol/peercheck.h"

#include <arpa/inet.h>
#include <errno.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

namespace {

// Asks the kernel about the TCP socket whose local address is LOCAL and
// remote address REMOTE. Returns 0 with *UID set, -1 when there is no such
// socket or the kernel could not be asked.
int socketOwner(const struct sockaddr_in &local, const struct sockaddr_in &remote, uid_t *uid) {
  int nl = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG);
  if (nl < 0) return -1;
  struct {
    struct nlmsghdr header;
    struct inet_diag_req_v2 req;
  } ask;
  memset(&ask, 0, sizeof ask);
  ask.header.nlmsg_len = sizeof ask;
  ask.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
  ask.header.nlmsg_flags = NLM_F_REQUEST;  // one socket, no dump
  ask.req.sdiag_family = AF_INET;
  ask.req.sdiag_protocol = IPPROTO_TCP;
  ask.req.idiag_states = ~0u;
  ask.req.id.idiag_sport = local.sin_port;
  ask.req.id.idiag_dport = remote.sin_port;
  ask.req.id.idiag_src[0] = local.sin_addr.s_addr;
  ask.req.id.idiag_dst[0] = remote.sin_addr.s_addr;
  ask.req.id.idiag_cookie[0] = ask.req.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
  struct sockaddr_nl kernel;
  memset(&kernel, 0, sizeof kernel);
  kernel.nl_family = AF_NETLINK;
  long reply[2048 / sizeof(long)];
  ssize_t n = -1;
  if (sendto(nl, &ask, sizeof ask, 0, (struct sockaddr *)&kernel, sizeof kernel) == (ssize_t)sizeof ask) {
    do {
      n = recv(nl, reply, sizeof reply, 0);
    } while (n < 0 && errno == EINTR);
  }
  close(nl);
  int found = -1;
  for (struct nlmsghdr *h = (struct nlmsghdr *)reply; n > 0 && NLMSG_OK(h, (unsigned)n); h = NLMSG_NEXT(h, n)) {
    if (h->nlmsg_type != SOCK_DIAG_BY_FAMILY || h->nlmsg_len < NLMSG_LENGTH(sizeof(struct inet_diag_msg))) continue;
    const struct inet_diag_msg *m = (const struct inet_diag_msg *)NLMSG_DATA(h);
    // (the very socket asked about, not a listener on the peer's port)
    if (m->id.idiag_sport == local.sin_port && m->id.idiag_dport == remote.sin_port &&
        m->id.idiag_src[0] == local.sin_addr.s_addr && m->id.idiag_dst[0] == remote.sin_addr.s_addr) {
      *uid = (uid_t)m->idiag_uid;
      found = 0;
    }
  }
  return found;
}

}  // namespace

int BrevLoopbackPeerUid(int fd, uid_t *uid) {
  struct sockaddr_in self, peer;
  socklen_t ls = sizeof self, lp = sizeof peer;
  if (getsockname(fd, (struct sockaddr *)&self, &ls) != 0 ||
      getpeername(fd, (struct sockaddr *)&peer, &lp) != 0)
    return -1;
  if (self.sin_family != AF_INET || peer.sin_family != AF_INET ||
      (ntohl(peer.sin_addr.s_addr) >> 24) != 127)
    return -1;
  return socketOwner(peer, self, uid);
}

int BrevPeerCheck(int fd) {
  struct sockaddr_in peer;
  socklen_t lp = sizeof peer;
  // A peer that reset or closed at once has no address any more.
  if (getpeername(fd, (struct sockaddr *)&peer, &lp) != 0) return -1;
  uid_t owner;
  if (BrevLoopbackPeerUid(fd, &owner) == 0) return owner == geteuid() ? 0 : -1;
  if (peer.sin_family != AF_INET || (ntohl(peer.sin_addr.s_addr) >> 24) != 127) return -1;
  return 1;
}

int BrevCheckPeerUser(int fd) {
  for (int i = 0; i < 20; i++) {
    int state = BrevPeerCheck(fd);
    if (state <= 0) return state;
    struct timespec ts = {0, 10 * 1000 * 1000};
    nanosleep(&ts, nullptr);
  }
  return -1;
}
