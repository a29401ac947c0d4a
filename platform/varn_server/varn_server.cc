// tarvel_varn: a small varn server on the loopback address.
//
// Datagrams are framed as the IDE's varn client frames them: a big-endian
// 32-bit total length (text length + 6), a type letter, the text and a NUL.
// The server keeps the list of projects with their lock holders in a state
// file (rewritten atomically after every change, read at start, so a
// restart loses nothing), answers a request with "O" (or "E", or "l" with
// the holder of a lock another user has) before it pushes the changed list
// ("C" with the count) to every registered client, and forgets a client
// on "F" or when nothing came from it for the keep-alive limit.
//
// A lock records its holder's login, host, process id (found through
// /proc from the client's UDP port) and client port. A lock whose holder
// is gone (its process no longer runs on this host, or, once the server
// has run for the keep-alive limit, no client is registered from its
// port) is refused with an "l" whose text begins "gone: "; an unlock from
// any client then releases it, so that the user may take it over.
//
// Usage: tarvel_varn [-port N] [-state FILE] [-timeout SECONDS]
//        tarvel_varn -probe [-port N]   (status 0 when a server answers there)
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char *versionText = "Version 2.x";

struct Project {
    std::string path;
    std::string holder; // lock holder's login name, empty when unlocked
    bool removed = false; // reported once as removed, then dropped
    std::string host;   // the holder's host, its process and client port
    long pid = 0;       // (0: not known, as in a state file of old)
    uint16_t port = 0;  // network order
};

struct Client {
    std::string user;
    time_t lastSeen = 0;
    bool listSent = false;
};

int sock = -1;
std::string statePath;
std::vector<Project> projects;
std::map<std::pair<uint32_t, uint16_t>, Client> clients;
volatile sig_atomic_t stopFlag = 0;
int keepAlive = 60;
time_t startedAt;
std::string hostName;

[[maybe_unused]] void onSignal(int) { stopFlag = 1; }

void send(const sockaddr_in &to, char type, const std::string &text)
{
    std::string t = text.substr(0, 8184);
    uint32_t len = htonl((uint32_t)t.size() + 6);
    std::string d(reinterpret_cast<char *>(&len), 4);
    d += type;
    d += t;
    d += '\0';
    sendto(sock, d.data(), d.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof to);
}

sockaddr_in addressOf(const std::pair<uint32_t, uint16_t> &key)
{
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = key.first;
    a.sin_port = key.second;
    return a;
}

// The process that owns the UDP socket bound to PORT (network order) on
// this host, or 0: the socket's inode from /proc/net/udp, then the process
// with a descriptor on it.
long peerPid(uint16_t port)
{
    std::ifstream udp("/proc/net/udp");
    std::string line, inode;
    std::getline(udp, line);
    char want[8];
    snprintf(want, sizeof want, ":%04X", ntohs(port));
    while (std::getline(udp, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmit, uid, timeout;
        fields >> slot >> local >> remote >> state >> queues >> timer >> retransmit >> uid >> timeout >> inode;
        // Clients reach us from the loopback address: their sockets are
        // bound to it or to any address.
        bool loopback = local.rfind("0100007F:", 0) == 0 || local.rfind("00000000:", 0) == 0;
        if (loopback && local.size() == 13 && local.compare(8, 5, want) == 0)
            break;
        inode.clear();
    }
    if (inode.empty() || inode == "0")
        return 0;
    std::string target = "socket:[" + inode + "]";
    long found = 0;
    DIR *proc = opendir("/proc");
    while (dirent *d = proc && !found ? readdir(proc) : nullptr) {
        char *end = nullptr;
        long pid = strtol(d->d_name, &end, 10);
        if (pid <= 0 || *end)
            continue;
        std::string fdDir = std::string("/proc/") + d->d_name + "/fd";
        DIR *fds = opendir(fdDir.c_str());
        while (dirent *f = fds && !found ? readdir(fds) : nullptr) {
            char link[64];
            ssize_t n = readlink((fdDir + "/" + f->d_name).c_str(), link, sizeof link - 1);
            if (n > 0 && std::string(link, (size_t)n) == target)
                found = pid;
        }
        if (fds)
            closedir(fds);
    }
    if (proc)
        closedir(proc);
    return found;
}

// Whether the holder of P's lock is gone: its process no longer runs here,
// or (once every live client had the time to register again) no client is
// registered from its port. A lock of an old state file (no port) is kept.
bool holderGone(const Project &p)
{
    if (p.holder.empty())
        return false;
    if (p.pid > 0 && p.host == hostName && kill((pid_t)p.pid, 0) != 0 && errno == ESRCH)
        return true;
    if (!p.port)
        return false;
    if (p.pid > 0 && p.host == hostName)
        return false; // the process runs
    return time(nullptr) - startedAt > keepAlive &&
           !clients.count(std::make_pair(htonl(INADDR_LOOPBACK), p.port));
}

// Whether the client KEY of user USER holds P's lock.
bool heldBy(const Project &p, const std::pair<uint32_t, uint16_t> &key, const std::string &user)
{
    return p.holder == user && (!p.port || p.port == key.second);
}

// State file: one project a line, "holder<TAB>path" ("-" for no holder),
// a held lock followed by "<TAB>host<TAB>pid<TAB>port" (port in host order).
void loadState()
{
    std::ifstream in(statePath);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::istringstream fields(line);
        for (std::string one; std::getline(fields, one, '\t');)
            f.push_back(one);
        if (f.size() < 2 || f[1].empty())
            continue;
        Project p;
        p.holder = f[0] == "-" ? "" : f[0];
        p.path = f[1];
        if (f.size() >= 5 && !p.holder.empty()) {
            p.host = f[2];
            p.pid = atol(f[3].c_str());
            p.port = htons((uint16_t)atoi(f[4].c_str()));
        }
        projects.push_back(p);
    }
}

void saveState()
{
    size_t slash = statePath.rfind('/');
    if (slash != std::string::npos && slash > 0)
        mkdir(statePath.substr(0, slash).c_str(), 0700);
    std::string tmp = statePath + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        for (const Project &p : projects)
            if (!p.removed) {
                out << (p.holder.empty() ? "-" : p.holder) << '\t' << p.path;
                if (!p.holder.empty() && p.port)
                    out << '\t' << p.host << '\t' << p.pid << '\t' << ntohs(p.port);
                out << '\n';
            }
        if (!out.flush()) {
            perror(tmp.c_str());
            return;
        }
    }
    if (rename(tmp.c_str(), statePath.c_str()) != 0)
        perror(statePath.c_str());
}

Project *find(const std::string &path)
{
    for (Project &p : projects)
        if (p.path == path && !p.removed)
            return &p;
    return nullptr;
}

// Tells every registered client that the list changed; entries removed
// since the last push go out once more, marked removed, then disappear.
void pushList()
{
    saveState();
    for (auto &[key, c] : clients) {
        send(addressOf(key), 'C', std::to_string(projects.size()));
        c.listSent = true;
    }
}

void dropRemoved()
{
    std::vector<Project> kept;
    for (Project &p : projects)
        if (!p.removed)
            kept.push_back(p);
    projects.swap(kept);
}

// Whether NAME can hold a lock: the state file keeps it in a field of its
// own ("-" there is no holder), and an empty one would be none.
bool userNameFits(const std::string &name)
{
    if (name.empty() || name == "-")
        return false;
    for (unsigned char c : name)
        if (c < ' ' || c == 0x7f)
            return false;
    return true;
}

void handle(const sockaddr_in &from, char type, const std::string &text)
{
    auto key = std::make_pair(from.sin_addr.s_addr, from.sin_port);
    auto it = clients.find(key);
    if (it == clients.end()) {
        if (type == 'F')
            return;
        if (type != 'N') {
            send(from, 'W', versionText); // who are you?
            return;
        }
        if (!userNameFits(text)) {
            send(from, 'E', "bad user name");
            return;
        }
        it = clients.emplace(key, Client{}).first;
    }
    Client &c = it->second;
    c.lastSeen = time(nullptr);
    switch (type) {
    case 'N':
        if (!userNameFits(text)) {
            send(from, 'E', "bad user name");
            break;
        }
        c.user = text;
        printf("registered %s\n", c.user.c_str());
        fflush(stdout);
        break;
    case 'A':
        printf("ping %s\n", c.user.c_str());
        fflush(stdout);
        send(from, 'A', versionText);
        if (!c.listSent) {
            c.listSent = true;
            send(from, 'C', std::to_string(projects.size()));
        }
        break;
    case 'C':
        c.listSent = true;
        send(from, 'C', std::to_string(projects.size()));
        break;
    case 'G': {
        char *end = nullptr;
        long i = strtol(text.c_str(), &end, 10);
        if (text.empty() || *end || i < 0 || i >= (long)projects.size())
            break;
        const Project &p = projects[(size_t)i];
        char line[8300];
        snprintf(line, sizeof line, "%ld %d %s %s %d %d", i, p.removed ? 0x402 : 2, p.path.c_str(),
                 p.holder.empty() ? "-" : p.holder.c_str(), 1, p.holder.empty() ? 0 : 1);
        send(from, 'P', line);
        break;
    }
    case 'O':
    case 'h':
        break;
    case 'F':
        printf("goodbye %s\n", c.user.c_str());
        fflush(stdout);
        clients.erase(it);
        break;
    case 'a':
        if (text.empty() || text.find_first_of(" \t\n") != std::string::npos) {
            send(from, 'E', "bad project path");
            break;
        }
        if (find(text)) {
            send(from, 'O', "");
            break;
        }
        dropRemoved();
        projects.push_back(Project{});
        projects.back().path = text;
        send(from, 'O', "");
        pushList();
        break;
    case 'L': {
        Project *p = find(text);
        if (!p) {
            send(from, 'E', "no such project");
        } else if (!p->holder.empty() && !heldBy(*p, key, c.user)) {
            send(from, 'l', holderGone(*p) ? "gone: " + p->holder + "@" + p->host + " " + std::to_string(p->pid)
                                           : p->holder);
        } else {
            p->holder = c.user;
            p->host = hostName;
            p->pid = peerPid(from.sin_port);
            p->port = from.sin_port;
            send(from, 'O', "");
            pushList();
        }
        break;
    }
    case 'U': {
        Project *p = find(text);
        if (!p || p->holder.empty()) {
            send(from, 'E', "project not locked");
        } else if (!heldBy(*p, key, c.user) && !holderGone(*p)) {
            send(from, 'l', p->holder);
        } else {
            p->holder.clear();
            p->host.clear();
            p->pid = 0;
            p->port = 0;
            send(from, 'O', "");
            pushList();
        }
        break;
    }
    case 'R': {
        Project *p = find(text);
        if (!p) {
            send(from, 'E', "no such project");
        } else if (!p->holder.empty() && !heldBy(*p, key, c.user)) {
            send(from, 'l', p->holder);
        } else {
            dropRemoved();
            p = find(text);
            p->removed = true;
            send(from, 'O', "");
            pushList();
        }
        break;
    }
    default:
        send(from, 'E', "unknown request");
    }
}

// Whether a varn server answers "A" on port within a second.
[[maybe_unused]] int probe(int port)
{
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons((uint16_t)port);
    send(to, 'N', "probe");
    send(to, 'A', versionText);
    pollfd p{sock, POLLIN, 0};
    char buf[16384];
    sockaddr_in from{};
    socklen_t len = sizeof from;
    bool answered = poll(&p, 1, 1000) > 0 && recvfrom(sock, buf, sizeof buf, 0, reinterpret_cast<sockaddr *>(&from), &len) >= 6 &&
                    from.sin_port == to.sin_port;
    send(to, 'F', "");
    return answered ? 0 : 1;
}

// Reads one datagram of GOT bytes in BUF from FROM: only from the
// loopback address, and only framed whole (its length, a type letter, the
// text and a NUL); anything else is dropped unanswered.
void receive(const char *buf, size_t got, const sockaddr_in &from)
{
    if (got < 6 || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return;
    uint32_t len;
    memcpy(&len, buf, 4);
    len = ntohl(len);
    if (len != (uint32_t)got || len > 8190 || buf[got - 1] != '\0')
        return;
    handle(from, buf[4], std::string(buf + 5, strnlen(buf + 5, got - 6)));
}

} // namespace

#ifndef TARVEL_VARN_SERVER_NO_MAIN
int main(int argc, char **argv)
{
    int port = 9090;
    if (argc >= 2 && !strcmp(argv[1], "-probe"))
        return probe(argc == 4 && !strcmp(argv[2], "-port") ? atoi(argv[3]) : port);
    int &timeout = keepAlive;
    const char *home = getenv("HOME");
    statePath = std::string(home ? home : "/tmp") + "/.tarvel/varn.state";
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!strcmp(argv[i], "-port"))
            port = atoi(argv[i + 1]);
        else if (!strcmp(argv[i], "-state"))
            statePath = argv[i + 1];
        else if (!strcmp(argv[i], "-timeout"))
            timeout = atoi(argv[i + 1]);
        else {
            fprintf(stderr, "usage: %s [-port N] [-state FILE] [-timeout SECONDS]\n", argv[0]);
            return 2;
        }
    }
    if ((argc - 1) % 2) {
        fprintf(stderr, "usage: %s [-port N] [-state FILE] [-timeout SECONDS]\n", argv[0]);
        return 2;
    }
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    hostName = host;
    startedAt = time(nullptr);
    loadState();
    sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons((uint16_t)port);
    if (sock < 0 || bind(sock, reinterpret_cast<sockaddr *>(&addr), sizeof addr) != 0) {
        fprintf(stderr, "tarvel_varn: can't listen on 127.0.0.1:%d: %s\n", port, strerror(errno));
        return 1;
    }
    signal(SIGTERM, onSignal);
    signal(SIGINT, onSignal);
    signal(SIGPIPE, SIG_IGN); // a reader of our log that went away
    printf("tarvel_varn: listening on 127.0.0.1:%d\n", port);
    fflush(stdout);
    std::vector<char> buf(16384);
    while (!stopFlag) {
        pollfd p{sock, POLLIN, 0};
        int n = poll(&p, 1, 1000);
        time_t now = time(nullptr);
        for (auto it = clients.begin(); it != clients.end();)
            it = now - it->second.lastSeen > timeout ? clients.erase(it) : std::next(it);
        if (n <= 0)
            continue;
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        ssize_t got = recvfrom(sock, buf.data(), buf.size(), 0, reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (got > 0)
            receive(buf.data(), (size_t)got, from);
    }
    return 0;
}
#endif
