// Varn client: datagram framing, the client's copy of the project list, the
// answers to the server's messages and the request procedures.
//
// A datagram is a big-endian 32-bit total length (text length + 6), a type
// letter, the text and a NUL. Every datagram, also those read while a
// request waits for its answer, is taken only from the server's address and
// port, and only when its length field matches what arrived.
#include "varn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

// Host byte order; read when VarnOpen fills in the server address, so a later change takes effect
// at the next open.
uint16_t appVarnPort = 9090;
// Limits the wait for one datagram, not for a whole request: the loops in request and receiveList
// start a fresh wait after each datagram they handle.
int varnWaitMs = 5000;

namespace {

const char *versionText = "Version 2.x";
const size_t maxText = 8184;
// maxText plus the 6 framing bytes: 8184 + 6 = 8190. The two constants must change together.
const size_t maxDatagram = 8190;

struct Datagram {
    char type;
    std::string text;
};

// The single client state behind all the functions here. The entries own their path strings, which
// are freed by hand before an entry is overwritten or dropped.
struct VarnClient {
    int sock = -1;
    sockaddr_in server{};
    VarnNotifyProc callback = nullptr;
    void *value = nullptr;
    std::string login;
    bool answered = false;
    // Counts only what VarnInput reads itself; datagrams taken by request or receiveList are not
    // included.
    unsigned long datagrams = 0;
    bool closing = false;
    // Set by startList and cleared by notifyList, so a started list is reported to the callback
    // once.
    bool listChanged = false;
    std::vector<VarnProjectEntry> list;
    // Entries that lookups may use. It can differ from list.size() while a new list is coming in,
    // because the vector grows first and count follows on completion.
    int count = -1;                 // -1 before any list
    int expected = 0;               // entries of the pending list, 0 when none
    std::vector<bool> received;     // which of the pending entries came
    bool hasError = false;
    std::string lastError;
} client;

void VarnSend(char type, const std::string &text)
{
    // Without a socket, port or address the message is dropped silently; callers notice only
    // through the missing answer.
    if (client.sock < 0 || !client.server.sin_port || !client.server.sin_addr.s_addr)
        return;
    std::string t = text.substr(0, maxText);
    // The 6 covers the length field, the type letter and the NUL. For the text "0" the total is 4
    // + 1 + 1 + 1 = 7.
    uint32_t len = htonl((uint32_t)t.size() + 6);
    std::string d(reinterpret_cast<char *>(&len), 4);
    d += type;
    d += t;
    d += '\0';
    client.server.sin_family = AF_INET;
    sendto(client.sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&client.server), sizeof client.server);
}

// Reads one datagram that is ready. 1: a valid datagram from the server in
// *out; 0: nothing ready; -1: something was read and dropped.
int readOne(Datagram *out)
{
    // Larger than maxDatagram, so that a somewhat oversized datagram shows its real size and is
    // rejected below instead of being cut to an acceptable length.
    static std::vector<char> buf(16380);
    sockaddr_in from{};
    socklen_t fromLen = sizeof from;
    ssize_t got = recvfrom(client.sock, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from),
                           &fromLen);
    if (got < 0)
        return 0; // nothing to read (or an error the next poll reports again)
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != client.server.sin_addr.s_addr ||
        from.sin_port != client.server.sin_port)
        return -1;
    uint32_t len = 0;
    if (got >= 4)
        memcpy(&len, buf.data(), 4);
    len = ntohl(len);
    // With fewer than 4 bytes len is still 0. The minimum of 6 also keeps the got - 6 below from
    // going negative.
    if (got < 6 || len != (uint32_t)got || len > maxDatagram) {
        if (got >= 6)
            fprintf(stderr, "recv: got != len\n");
        return -1;
    }
    out->type = buf[4];
    // Copies at most the bytes between the type letter and the last byte, and stops at an earlier
    // NUL, so the text is bounded even if the sender left out the terminator.
    out->text.assign(buf.data() + 5, strnlen(buf.data() + 5, (size_t)got - 6));
    return 1;
}

// Waits up to varnWaitMs for one datagram from the server.
bool VarnReceive(Datagram *out)
{
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(varnWaitMs);
    for (;;) {
        int r = readOne(out);
        if (r > 0)
            return true;
        if (r < 0)
            continue;
        // Only the time left goes to poll, so a wakeup does not start the full wait again. The
        // result of poll is not needed, since the next readOne shows whether something came.
        int left = (int)std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                              std::chrono::steady_clock::now())
                       .count();
        if (left <= 0)
            return false;
        pollfd p{client.sock, POLLIN, 0};
        poll(&p, 1, left);
    }
}

// Lowest index of the pending list that has not arrived; -1 when the list is complete or none is
// pending.
int firstMissing()
{
    for (int i = 0; i < client.expected; i++)
        if (!client.received[(size_t)i])
            return i;
    return -1;
}

// Also finds entries marked removed, so callers check that themselves. The pointer goes into the
// vector and is invalid once the list grows, shrinks or is cleared.
VarnProjectEntry *findEntry(const char *path)
{
    for (int i = 0; i < client.count; i++)
        if (client.list[(size_t)i].path && !strcmp(client.list[(size_t)i].path, path))
            return &client.list[(size_t)i];
    return nullptr;
}

// Prepares for n entries but never shrinks the vector: going from 5 entries to 3, the old ones
// stay until storeEntry has all 3 and trims the rest. New slots have a null path, which findEntry
// skips.
void startList(int n)
{
    client.expected = n;
    client.received.assign((size_t)n, false);
    if (client.list.size() < (size_t)n)
        client.list.resize((size_t)n, VarnProjectEntry{nullptr, 0, 0, 0, 1, 0, 0});
    client.listChanged = true;
}

void notifyList()
{
    if (!client.callback || !client.listChanged)
        return;
    client.listChanged = false;
    // An empty list is still reported, as one call with a null path and no flags.
    if (client.count <= 0) {
        client.callback(nullptr, 0, 0, client.value, 0, 0, 0);
        return;
    }
    for (int i = 0; i < client.count; i++) {
        VarnProjectEntry &e = client.list[(size_t)i];
        if (!e.path)
            continue;
        int flags = VARN_ENTRY;
        // Must be tested before access is masked with 7 below. The removed mark makes a later
        // VarnAddProject ask the server again instead of returning early.
        if (e.access & VARN_REMOVED) {
            flags = VARN_REMOVED;
            e.removed = 1;
        }
        // First and last are added to the entry or removed flag, so a list of one entry gets both
        // in a single call.
        if (i == 0)
            flags |= VARN_FIRST;
        if (i == client.count - 1)
            flags |= VARN_LAST;
        e.access &= 7;
        client.callback(e.path, e.access, flags, client.value, e.locked, e.limit, e.users);
    }
}

// Stores one "P" entry; true when the list is complete.
bool storeEntry(const std::string &text)
{
    int missing = firstMissing();
    if (missing < 0)
        return true;
    int index = -1, access = 0, limit = 1, users = 0;
    // No word in the text can be longer than the text itself, so buffers of its size plus the NUL
    // keep the unbounded %s conversions within range.
    std::vector<char> path(text.size() + 1), owner(text.size() + 1);
    int fields = sscanf(text.c_str(), "%d %d %s %s %d %d", &index, &access, path.data(), owner.data(), &limit, &users);
    // Index, access and path are required; a missing owner means unlocked, and limit and users
    // keep their defaults 1 and 0. Indexes below the first gap are already stored and are ignored.
    if (fields > 2 && index >= missing && index < client.expected) {
        VarnProjectEntry &e = client.list[(size_t)index];
        free(e.path);
        e.path = strdup(path.data());
        e.access = access;
        e.limit = limit;
        e.users = users;
        e.removed = 0;
        e.locked = fields > 3 && strcmp(owner.data(), "-") != 0;
        e.lockedByMe = e.locked && client.login == owner.data();
        client.received[(size_t)index] = true;
    }
    // Entries may come out of order. With 3 expected and index 2 arriving first, the first gap is
    // 0 and "0" is requested; after 0 arrives, "1" is. An unusable entry leads to the same gap
    // being requested again.
    missing = firstMissing();
    if (missing >= 0) {
        VarnSend('G', std::to_string(missing));
        return false;
    }
    // resize does not release the path strings, so those of surplus entries from a longer old list
    // are freed first.
    for (size_t i = (size_t)client.expected; i < client.list.size(); i++)
        free(client.list[i].path);
    client.list.resize((size_t)client.expected);
    client.count = client.expected;
    client.expected = 0;
    VarnSend('O', "");
    notifyList();
    return true;
}

// Blocks until the pending list is complete or one wait passes without a datagram. In the second
// case expected stays set, so the next VarnPing asks for the first gap.
void receiveList()
{
    Datagram d;
    while (VarnReceive(&d)) {
        client.answered = true;
        switch (d.type) {
        case 'C':
            VarnSend('G', "0");
            VarnSend('h', "");
            break;
        case 'A':
            VarnSend('h', "");
            break;
        case 'P':
            if (storeEntry(d.text))
                return;
            break;
        case 'W':
            VarnSend('N', client.login);
            VarnSend('C', "");
            break;
        default:
            break;
        }
    }
}

// Sends a request and waits for its answer; the answer's letter (0 when
// none came) and its text in *text.
char request(char type, const char *path, std::string *text)
{
    VarnSend(type, path);
    Datagram d;
    while (VarnReceive(&d)) {
        client.answered = true;
        switch (d.type) {
        case 'O':
        case 'E':
        case 'R':
        case 'l':
            *text = d.text;
            return d.type;
        case 'A':
            VarnSend('h', "");
            break;
        case 'C':
        case 'P':
        case 'h':
            // A list push or a late acknowledgement: the answer is still to
            // come. (Sending the request again here would leave a second
            // answer behind that the next request would take for its own.)
            break;
        case 'W':
            // The login goes out again before the request is repeated.
            VarnSend('N', client.login);
            VarnSend(type, path);
            break;
        default:
            VarnSend(type, path);
        }
    }
    return 0;
}

} // namespace

// Returns 0 once the socket exists and the first messages were sent; whether the server is there
// shows later through VarnAnswered.
int VarnOpen(VarnNotifyProc callback, void *value)
{
    client.callback = callback;
    client.value = value;
    client.closing = false;
    client.sock = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (client.sock < 0) {
        perror("socket");
        return -1;
    }
    client.server = sockaddr_in{};
    client.server.sin_family = AF_INET;
    client.server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    client.server.sin_port = htons(appVarnPort);
    struct passwd *pw = getpwuid(getuid());
    client.login = pw && pw->pw_name ? pw->pw_name : "";
    for (VarnProjectEntry &e : client.list)
        free(e.path);
    client.list.clear();
    // Together with startList(0), which leaves nothing pending, this makes the VarnPing below ask
    // for the list with 'C'.
    client.count = -1;
    startList(0);
    client.answered = false;
    VarnSend('N', client.login);
    VarnSend('A', versionText);
    VarnPing();
    return 0;
}

void VarnClose(void)
{
    client.closing = true;
    // Has to precede the close, because VarnSend does nothing once the socket is -1.
    VarnSend('F', "");
    if (client.sock >= 0)
        close(client.sock);
    client.sock = -1;
    for (VarnProjectEntry &e : client.list)
        free(e.path);
    client.list.clear();
    client.count = -1;
    client.expected = 0;
}

int VarnSocket(void) { return client.sock; }

// Picks the message by state: 'G' with the first gap while a list is pending, 'C' before any list
// is known, otherwise 'A'. A known empty list has count 0 and so gets 'A'.
void VarnPing(void)
{
    int missing = firstMissing();
    if (missing >= 0)
        VarnSend('G', std::to_string(missing));
    else
        VarnSend(client.count < 0 ? 'C' : 'A', versionText);
}

unsigned long VarnReceived(void) { return client.datagrams; }

// Until the first datagram has been accepted, each call also sends a ping, so repeated calls keep
// trying to reach the server.
int VarnAnswered(void)
{
    if (client.answered)
        return 1;
    VarnPing();
    return 0;
}

// Xt input handler; its arguments are unused. It drains the socket until nothing is ready, going
// on past dropped datagrams.
void VarnInput(XtPointer, int *, XtInputId *)
{
    Datagram d;
    int r;
    while ((r = readOne(&d)) != 0) {
        if (r < 0)
            continue;
        client.answered = true;
        client.datagrams++;
        if (client.closing) {
            VarnSend('F', "");
            continue;
        }
        switch (d.type) {
        case 'A':
            VarnSend('h', "");
            break;
        case 'C': {
            char *end = nullptr;
            long n = strtol(d.text.c_str(), &end, 10);
            // The whole text must be a number from 0 to 1000000; "12x" or an empty text leaves the
            // current list as it is.
            if (d.text.empty() || *end || n < 0 || n > 1000000)
                break;
            startList((int)n);
            if (n == 0) {
                // 0 means known to be empty, unlike -1. No entries will follow, so the list is
                // acknowledged and reported here rather than in storeEntry.
                client.count = 0;
                for (VarnProjectEntry &e : client.list)
                    free(e.path);
                client.list.clear();
                VarnSend('O', "");
                notifyList();
            } else {
                VarnSend('G', "0");
                // Collects the entries right here, which holds up the event loop until the list is
                // complete or a wait runs out.
                receiveList();
            }
            break;
        }
        case 'P':
            VarnSend('O', "");
            break;
        case 'W':
            VarnSend('N', client.login);
            VarnSend('C', "");
            break;
        default:
            break;
        }
    }
}

int VarnAddProject(const char *path)
{
    VarnProjectEntry *e = findEntry(path);
    // A known project that is not removed succeeds without contacting the server.
    if (e && !e->removed)
        return 0;
    std::string text;
    if (request('a', path, &text) != 'O')
        return -1;
    // Comes before count is changed: if no list was received yet, count is still -1 and the ping
    // asks for one.
    VarnPing();
    if (!e) {
        client.list.push_back(VarnProjectEntry{strdup(path), 2, 0, 0, 1, 0, 0});
        client.count = (int)client.list.size();
    } else {
        e->removed = 0;
        e->access = 2;
        e->locked = 0;
    }
    return 0;
}

int VarnLockProject(const char *path)
{
    VarnProjectEntry *e = findEntry(path);
    if (!e || e->removed) {
        if (VarnAddProject(path) != 0)
            return -1;
        // Looked up again because adding may have moved the vector's storage or created the entry.
        e = findEntry(path);
    }
    // A lock that another user holds is asked for all the same: the server
    // refuses it.
    if (e->locked && e->lockedByMe)
        return 0;
    std::string text;
    switch (request('L', path, &text)) {
    case 'O':
        e = findEntry(path);
        e->locked = 1;
        e->lockedByMe = 1;
        VarnPing();
        return 0;
    case 'l':
        findEntry(path)->locked = 1;
        client.hasError = true;
        client.lastError = text;
        return -1;
    case 0:
        client.hasError = true;
        client.lastError = "msg - nil";
        // Without an answer it is unknown whether the lock was granted. Marking the entry locked
        // gets VarnUnlockProject past its early return, so that the server is asked to release it.
        findEntry(path)->locked = 1;
        VarnUnlockProject(path);
        return -1;
    default:
        client.hasError = true;
        client.lastError = text;
        return -1;
    }
}

int VarnUnlockProject(const char *path)
{
    VarnProjectEntry *e = findEntry(path);
    if (!e)
        return -1;
    if (!e->locked)
        return 0;
    std::string text;
    char answer = request('U', path, &text);
    // No answer also clears the local mark, but the call still returns -1; only 'O' counts as
    // success.
    if ((e = findEntry(path)) != nullptr && (answer == 'O' || answer == 0))
        e->locked = 0;
    if (answer == 'O') {
        VarnPing();
        return 0;
    }
    return -1;
}

// A project marked locked is refused locally, whoever holds the lock. Success does not change the
// local entry; its removed mark is set in notifyList, from a list sent by the server.
int VarnRemoveProject(const char *path)
{
    VarnProjectEntry *e = findEntry(path);
    if (!e || e->locked)
        return -1;
    std::string text;
    return request('R', path, &text) == 'O' ? 0 : -1;
}

// Returns a malloc'd copy that the caller must free, or null when no error was recorded.
char *VarnGetError(void) { return client.hasError ? strdup(client.lastError.c_str()) : nullptr; }

// The server's refusal text for a lock whose holder is gone.
int VarnLockHolderGone(void) { return client.hasError && client.lastError.rfind("gone: ", 0) == 0; }

int VarnClaimLock(const char *path)
{
    // Clearing the mark defeats the early return in VarnLockProject, so the server is asked even
    // if the lock was believed to be ours.
    if (VarnProjectEntry *e = findEntry(path))
        e->lockedByMe = 0;
    return VarnLockProject(path);
}

int VarnTakeOverLock(const char *path)
{
    VarnProjectEntry *e = findEntry(path);
    if (!e)
        return -1;
    e->locked = 1; // the unlock asks the server
    e->lockedByMe = 0;
    if (VarnUnlockProject(path) != 0)
        return -1;
    return VarnLockProject(path);
}

int VarnListCount(void) { return client.count; }

// Null for an index out of range, also before any list has come. The entry still belongs to the
// client and must not be kept across calls that change the list.
const VarnProjectEntry *VarnListEntry(int index)
{
    return index >= 0 && index < client.count ? &client.list[(size_t)index] : nullptr;
}
