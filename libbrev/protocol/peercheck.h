/* Same-user check of a peer on the loopback address. */
#ifndef BREV_PROTOCOL_PEERCHECK_H
#define BREV_PROTOCOL_PEERCHECK_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Finds the owner of the socket at the other end of the connected loopback
 * TCP socket FD (through the kernel's table of TCP sockets, so it works for
 * both ends of a connection). Returns 0 with *UID set, -1 when the peer is
 * not on the loopback address or its socket cannot be found. */
int BrevLoopbackPeerUid(int fd, uid_t *uid);

/* Returns 0 when the peer of FD is on the loopback address and runs as the
 * effective user of this process, -1 otherwise. Waits up to 200 ms for the
 * peer's socket to appear in the kernel's table. */
int BrevCheckPeerUser(int fd);

#ifdef __cplusplus
}
#endif
#endif
