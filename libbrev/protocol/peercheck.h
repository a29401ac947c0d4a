/* Same-user check of a peer on the loopback address. */
#ifndef BREV_PROTOCOL_PEERCHECK_H
#define BREV_PROTOCOL_PEERCHECK_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the owner of the socket at the other end of the connected loopback
 * TCP socket FD, asking the kernel (sock_diag) about that one socket, so
 * that it works for both ends of a connection and costs the same however
 * many sockets the machine has. Returns 0 with *UID set, -1 when the peer
 * is not on the loopback address or its socket cannot be found. */
int BrevLoopbackPeerUid(int fd, uid_t *uid);

/* Looks once, without waiting: 0 when the peer of FD is on the loopback
 * address and runs as the effective user of this process; -1 when it runs
 * as another user, is not on the loopback address or is gone (reset or
 * closed); 1 when its socket is not in the kernel's table yet (ask again a
 * little later). */
int BrevPeerCheck(int fd);

/* Returns 0 when the peer of FD is on the loopback address and runs as the
 * effective user of this process, -1 otherwise. Waits up to 200 ms for the
 * peer's socket to appear in the kernel's table, not for a peer that is
 * gone. */
int BrevCheckPeerUser(int fd);

#ifdef __cplusplus
}
#endif
#endif
