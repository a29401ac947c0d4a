/* A connection of the editor request protocol served without blocking: the
 * socket is non-blocking, what arrives is gathered per connection until a
 * whole message is there, and what is sent waits in a per-connection queue
 * until the peer takes it. Both are bounded, so that one peer can neither
 * stall a server that serves many nor make it grow without end. */
#ifndef BREV_PROTOCOL_BREVCONN_H
#define BREV_PROTOCOL_BREVCONN_H

#include <stddef.h>

#include "protocol/editreq.h"

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BrevConn BrevConn;

/* Takes over the connected socket FD (made non-blocking). A message may
 * hold at most MAX_MESSAGE bytes; at most MAX_PENDING bytes may wait to be
 * sent. Returns the connection (free it with BrevConnDestroy), NULL when
 * out of memory. */
BrevConn *BrevConnCreate(int fd, size_t max_message, size_t max_pending);
/* Closes the socket and frees the connection. */
void BrevConnDestroy(BrevConn *conn);
int BrevConnFd(const BrevConn *conn);

/* Reads what the socket holds now (one read of at most 64 KB). Returns 1
 * when bytes came, 0 when none were there, -1 when the peer closed or the
 * read failed: the connection is to be dropped. A message that grows past
 * its limit is not kept: its bytes are dropped as they come, up to its end
 * line. */
int BrevConnReceive(BrevConn *conn);
/* Takes the next complete message out of what was received and parses it
 * into REQUEST (release it with FreeRequest); lines of any length are
 * read. Returns 1 for a message, 0 when no complete message is there yet,
 * -1 for a message that does not parse (drop the connection), -2 for one
 * that passed its limit: REQUEST then holds only its kind and the numbers
 * of its head line (to be refused). */
int BrevConnNextRequest(BrevConn *conn, EditRequest *request);
/* Non-zero while part of a message has arrived and its end has not. */
int BrevConnPartial(const BrevConn *conn);

/* Queues the message of REQUEST and writes what the socket takes at once.
 * Returns 0, or -1 when the pending output would pass its limit or the
 * socket failed (drop the connection). */
int BrevConnSend(BrevConn *conn, EditRequest *request);
/* Writes pending output. Returns the bytes still pending, -1 on a failed
 * socket. */
long BrevConnFlush(BrevConn *conn);
size_t BrevConnPending(const BrevConn *conn);

/* Parses the one message held in DATA (LEN bytes, head line to end line)
 * into REQUEST, cleared first; returns what GetEditRequest returns. */
int BrevParseRequest(EditRequest *request, const char *data, size_t len);

#ifdef __cplusplus
}
#endif
#endif
