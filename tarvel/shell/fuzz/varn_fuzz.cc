// Fuzz target: datagrams that reach the varn client from its server. The
// harness plays the server on a loopback port of its own. The input is a
// series of records, each a length byte and that many bytes: a record
// whose first byte is even is framed as the server frames a datagram (its
// second byte the type letter, the rest the text); behind an odd first
// byte is a datagram sent as it stands. The client then reads them as the IDE does when its
// socket is ready.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "varn.h"

namespace {

int server = -1;

void notify(const char *path, int, int, void *, int, int, int)
{
    if (path)
        (void)strlen(path);
}

void drain()
{
    char buf[16384];
    while (recv(server, buf, sizeof buf, MSG_DONTWAIT) > 0) {
    }
}

void openServer()
{
    server = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    if (server < 0 || bind(server, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0 ||
        getsockname(server, reinterpret_cast<sockaddr *>(&a), &len) != 0)
        abort();
    appVarnPort = ntohs(a.sin_port);
    varnWaitMs = 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (server < 0)
        openServer();
    if (VarnOpen(notify, nullptr) != 0)
        abort();
    sockaddr_in client{};
    socklen_t len = sizeof client;
    getsockname(VarnSocket(), reinterpret_cast<sockaddr *>(&client), &len);
    client.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    for (size_t at = 0; at < size;) {
        size_t n = data[at++];
        n = std::min(n, size - at);
        std::string record(reinterpret_cast<const char *>(data + at), n);
        at += n;
        std::string datagram = record.empty() ? record : record.substr(1);
        if (!record.empty() && (record[0] & 1) == 0) {
            std::string text = record.substr(record.size() > 1 ? 2 : 1);
            uint32_t length = htonl((uint32_t)text.size() + 6);
            datagram.assign(reinterpret_cast<char *>(&length), 4);
            datagram += record.size() > 1 ? record[1] : 'C';
            datagram += text;
            datagram += '\0';
        }
        sendto(server, datagram.data(), datagram.size(), 0, reinterpret_cast<sockaddr *>(&client), sizeof client);
    }
    VarnInput(nullptr, nullptr, nullptr);
    VarnListCount();
    VarnClose();
    drain();
    return 0;
}
