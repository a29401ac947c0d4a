// Fuzz target: what a peer of the editor server sends. The input goes
// through a socket into a server-side connection, which frames and parses
// every message as the server does until it ends or is refused; each
// message parsed is also sent back, as the server echoes requests.
#include <stdint.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include "protocol/brevconn.h"
#include "protocol/editreq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 60000)
        return 0; // one socket buffer
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0)
        abort();
    int sndbuf = 1 << 20;
    setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &sndbuf, sizeof sndbuf);
    if (size && write(fds[0], data, size) != (ssize_t)size)
        abort();
    shutdown(fds[0], SHUT_WR);
    BrevConn *conn = BrevConnCreate(fds[1], 16384, 1 << 20);
    for (bool open = true; open;) {
        int got = BrevConnReceive(conn);
        open = got > 0;
        EditRequest request;
        int r;
        while ((r = BrevConnNextRequest(conn, &request)) > 0) {
            BrevConnSend(conn, &request);
            FreeRequest(&request);
        }
        FreeRequest(&request); // a message refused keeps what it read, as the server frees it
        if (r < 0)
            break;
    }
    BrevConnDestroy(conn);
    close(fds[0]);
    // The parser of one message on its own, as the originator client reads.
    EditRequest request;
    BrevParseRequest(&request, reinterpret_cast<const char *>(data), size);
    FreeRequest(&request);
    return 0;
}
