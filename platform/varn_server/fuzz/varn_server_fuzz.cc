// Fuzz target: the datagrams that reach the varn server. The input is a
// series of records, each a length byte and that many bytes: the first
// byte picks the sender (one of four client ports; with bit 0x80 a host
// other than the loopback one), and with bit 0x40 the rest is sent as it
// stands, else it is framed as the client frames a datagram (its first
// byte the type letter, the rest the text). Each input starts from an
// empty list; at its end the state file the server wrote must read back as
// the list it holds.
#define TARVEL_VARN_SERVER_NO_MAIN
#include "../varn_server.cc"
#include "../../../testsupport/fuzz_input.h"

#include <stdint.h>

#include <algorithm>

namespace {

void setUp()
{
    char tmpl[] = "/tmp/tarvel-varn-fuzz-XXXXXX";
    const char *dir = mkdtemp(tmpl);
    if (!dir)
        abort();
    TvtFuzzRemoveAtExit(dir);
    statePath = std::string(dir) + "/varn.state";
    hostName = "fuzzhost";
    startedAt = time(nullptr);
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a) != 0)
        abort();
}

struct Kept {
    std::string path, holder, host;
    long pid;
    uint16_t port;
    bool operator==(const Kept &) const = default;
};

std::vector<Kept> keptOf(const std::vector<Project> &list)
{
    std::vector<Kept> out;
    for (const Project &p : list)
        if (!p.removed)
            out.push_back({p.path, p.holder, p.holder.empty() || !p.port ? "" : p.host,
                           p.holder.empty() || !p.port ? 0 : p.pid, p.holder.empty() ? (uint16_t)0 : p.port});
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (sock < 0)
        setUp();
    projects.clear();
    clients.clear();
    unlink(statePath.c_str());
    for (size_t at = 0; at < size;) {
        size_t n = data[at++];
        n = std::min(n, size - at);
        std::string record(reinterpret_cast<const char *>(data + at), n);
        at += n;
        if (record.empty())
            continue;
        unsigned char how = (unsigned char)record[0];
        sockaddr_in from{};
        from.sin_family = AF_INET;
        from.sin_addr.s_addr = htonl(how & 0x80 ? 0x0a000001 : INADDR_LOOPBACK);
        from.sin_port = htons((uint16_t)(40000 + (how & 3)));
        std::string datagram = record.substr(1);
        if (!(how & 0x40)) {
            std::string text = datagram.size() > 1 ? datagram.substr(1) : "";
            uint32_t length = htonl((uint32_t)text.size() + 6);
            datagram.assign(reinterpret_cast<char *>(&length), 4);
            datagram += record.size() > 1 ? record[1] : 'N';
            datagram += text;
            datagram += '\0';
        }
        receive(datagram.data(), datagram.size(), from);
    }
    struct stat st;
    if (stat(statePath.c_str(), &st) == 0) {
        std::vector<Project> held;
        held.swap(projects);
        loadState();
        if (!(keptOf(projects) == keptOf(held))) {
            fprintf(stderr, "the state file does not read back as the list the server holds\n");
            abort();
        }
    }
    return 0;
}
