// Linked into every test program: the editor server's and the varn server's
// ports start out as ports of this machine nobody listens on, so a test
// that forgets to name its own server never reaches the servers of a user's
// running IDE on the default ports. Tests that start a server set the port
// of that server as before.
#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Weak: a test program without the editor protocol or the shell has none.
extern unsigned short BrevPort __attribute__((weak));
extern uint16_t appVarnPort __attribute__((weak));

namespace {

// A loopback port the kernel just handed out and took back: nothing
// listens there.
uint16_t unusedPort(int type)
{
    int s = socket(AF_INET, type, 0);
    if (s < 0)
        return 1;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    uint16_t port = 1;
    if (bind(s, reinterpret_cast<sockaddr *>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr *>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    close(s);
    return port;
}

struct PrivatePorts {
    PrivatePorts()
    {
        if (&BrevPort)
            BrevPort = unusedPort(SOCK_STREAM);
        if (&appVarnPort)
            appVarnPort = unusedPort(SOCK_DGRAM);
    }
} privatePorts;

} // namespace
