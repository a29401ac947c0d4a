// Same-user check of a loopback peer: the owner of the peer's socket is
// read from /proc/net/tcp, where the peer's socket has our address as its
// remote address and the peer's address as its local one.
#include "protocol/peercheck.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

int BrevLoopbackPeerUid(int fd, uid_t *uid) {
  struct sockaddr_in self, peer;
  socklen_t ls = sizeof self, lp = sizeof peer;
  if (getsockname(fd, (struct sockaddr *)&self, &ls) != 0 ||
      getpeername(fd, (struct sockaddr *)&peer, &lp) != 0)
    return -1;
  if (self.sin_family != AF_INET || peer.sin_family != AF_INET ||
      (ntohl(peer.sin_addr.s_addr) >> 24) != 127)
    return -1;
  FILE *f = fopen("/proc/net/tcp", "re");
  if (!f) return -1;
  char line[512];
  int found = -1;
  if (!fgets(line, sizeof line, f)) {  // column titles
    fclose(f);
    return -1;
  }
  while (found != 0 && fgets(line, sizeof line, f)) {
    unsigned laddr, lport, raddr, rport, owner;
    if (sscanf(line, " %*d: %8X:%4X %8X:%4X %*X %*X:%*X %*X:%*X %*X %u", &laddr, &lport, &raddr,
               &rport, &owner) != 5)
      continue;
    if (laddr == peer.sin_addr.s_addr && lport == ntohs(peer.sin_port) &&
        raddr == self.sin_addr.s_addr && rport == ntohs(self.sin_port)) {
      *uid = (uid_t)owner;
      found = 0;
    }
  }
  fclose(f);
  return found;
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
