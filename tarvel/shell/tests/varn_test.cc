// The varn client against our varn server, both on loopback: registration
// and list reception, requests, a lock another user holds, the server's
// state across a restart, and datagrams the client must not take.
#include <gtest/gtest.h>

#include "tarvel_program.h"
#include "varn.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using tvprog::freeUdpPort;

namespace {

struct Call {
    std::string path; // "(null)" for the empty-list call
    int mode, flags, locked;
};
std::vector<Call> calls;

void record(const char *path, int mode, int flags, void *, int locked, int, int)
{
    calls.push_back({path ? path : "(null)", mode, flags, locked});
}

// Runs the client's input handler for what arrives within ms.
void pump(int ms)
{
    for (int waited = 0; waited < ms; waited += 20) {
        pollfd p{VarnSocket(), POLLIN, 0};
        if (poll(&p, 1, 20) > 0)
            VarnInput(nullptr, nullptr, nullptr);
    }
}

// A second client of another user, speaking raw datagrams.
struct RawClient {
    int sock = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in to{};
    explicit RawClient(uint16_t port)
    {
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(port);
        sockaddr_in a = to;
        a.sin_port = 0;
        bind(sock, reinterpret_cast<sockaddr *>(&a), sizeof a);
    }
    ~RawClient() { close(sock); }
    void sendRaw(const std::string &d) { sendto(sock, d.data(), d.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to); }
    void send(char type, const std::string &text)
    {
        uint32_t len = htonl((uint32_t)text.size() + 6);
        sendRaw(std::string(reinterpret_cast<char *>(&len), 4) + type + text + '\0');
    }
    // The next datagram of one of the types, or "" after 2 s.
    std::string expect(const char *types)
    {
        char buf[9000];
        for (;;) {
            pollfd p{sock, POLLIN, 0};
            if (poll(&p, 1, 2000) <= 0)
                return "";
            ssize_t n = recv(sock, buf, sizeof buf, 0);
            if (n >= 6 && strchr(types, buf[4]))
                return std::string(1, buf[4]) + std::string(buf + 5);
        }
    }
};

std::string login()
{
    struct passwd *pw = getpwuid(getuid());
    return pw ? pw->pw_name : "";
}

class VarnTest : public ::testing::Test {
protected:
    fs::path dir;
    uint16_t port = 0;
    // Our varn server, restartable on the same port and state file.
    struct Server {
        tvprog::VarnServer *running = nullptr;
        void start(uint16_t port, const fs::path &state, int timeout = 0)
        {
            stop();
            running = new tvprog::VarnServer;
            ASSERT_TRUE(running->start(port, state, timeout)) << "tarvel_varn did not start: " << running->proc.text;
        }
        void stop()
        {
            delete running;
            running = nullptr;
        }
        ~Server() { stop(); }
    } server;
    void SetUp() override
    {
        dir = fs::temp_directory_path() / ("varn_test." + std::to_string(getpid()));
        fs::create_directories(dir);
        port = freeUdpPort();
        server.start(port, dir / "state");
        appVarnPort = port;
        calls.clear();
    }
    void TearDown() override
    {
        VarnClose();
        server.stop();
        fs::remove_all(dir);
    }
};

TEST_F(VarnTest, RegistersGetsListAndFollowsChanges)
{
    ASSERT_EQ(VarnOpen(record, nullptr), 0);
    pump(500);
    EXPECT_TRUE(VarnAnswered());
    ASSERT_FALSE(calls.empty());
    for (const Call &c : calls)
        EXPECT_EQ(c.path, "(null)"); // the empty list
    EXPECT_EQ(VarnListCount(), 0);

    calls.clear();
    ASSERT_EQ(VarnAddProject("/p/one.mak"), 0);
    ASSERT_EQ(VarnAddProject("/p/two.mak"), 0);
    pump(500);
    ASSERT_EQ(VarnListCount(), 2);
    ASSERT_GE(calls.size(), 2u);
    Call first = calls[calls.size() - 2], last = calls.back();
    EXPECT_EQ(first.path, "/p/one.mak");
    EXPECT_EQ(first.flags, VARN_ENTRY | VARN_FIRST);
    EXPECT_EQ(last.path, "/p/two.mak");
    EXPECT_EQ(last.flags, VARN_ENTRY | VARN_LAST);
    EXPECT_EQ(last.mode, 2);

    EXPECT_EQ(VarnLockProject("/p/one.mak"), 0);
    EXPECT_EQ(VarnRemoveProject("/p/one.mak"), -1); // locked
    EXPECT_EQ(VarnUnlockProject("/p/one.mak"), 0);
    calls.clear();
    EXPECT_EQ(VarnRemoveProject("/p/one.mak"), 0);
    pump(500);
    bool removedSeen = false;
    for (const Call &c : calls)
        removedSeen |= c.path == "/p/one.mak" && (c.flags & VARN_REMOVED);
    EXPECT_TRUE(removedSeen);
}

TEST_F(VarnTest, LockHeldByAnotherUserIsRefusedAndStateSurvivesRestart)
{
    RawClient other(port);
    other.send('N', "someoneelse");
    other.send('a', "/p/theirs.mak");
    EXPECT_EQ(other.expect("OE"), "O");
    other.send('L', "/p/theirs.mak");
    EXPECT_EQ(other.expect("OEl"), "O");

    ASSERT_EQ(VarnOpen(record, nullptr), 0);
    pump(500);
    ASSERT_EQ(VarnListCount(), 1);
    EXPECT_TRUE(VarnListEntry(0)->locked);
    // The list says locked, so ask through a fresh list entry: the server
    // must refuse and name the holder.
    VarnClose();
    server.stop();
    server.start(port, dir / "state"); // locks are kept across a restart
    ASSERT_EQ(VarnOpen(nullptr, nullptr), 0);
    EXPECT_EQ(VarnAddProject("/p/mine.mak"), 0);
    EXPECT_EQ(VarnLockProject("/p/mine.mak"), 0);
    other.send('N', "someoneelse");
    other.send('L', "/p/mine.mak");
    EXPECT_EQ(other.expect("OEl"), "l" + login());
    // A fresh client (no list yet) asking for their lock is refused.
    VarnClose();
    ASSERT_EQ(VarnOpen(nullptr, nullptr), 0);
    EXPECT_EQ(VarnLockProject("/p/theirs.mak"), -1);
    char *error = VarnGetError();
    ASSERT_NE(error, nullptr);
    EXPECT_STREQ(error, "someoneelse");
    free(error);
}

// Liveness of a lock's holder: a holder whose client is not registered
// once the keep-alive limit passed (its process not known) is gone and its
// lock may be taken over; a holder whose process runs keeps its lock
// against this client, also when it is this same user.
TEST_F(VarnTest, LockOfAGoneHolderIsTakenOverALiveOneKept)
{
    char host[256] = "";
    gethostname(host, sizeof host - 1);
    server.stop();
    std::ofstream(dir / "state") << "ghost\t/p/ghost.mak\t" << host << "\t0\t40001\n";
    server.start(port, dir / "state", 1);
    RawClient other(port), mine(port);
    other.send('N', "someoneelse");
    other.send('a', "/p/theirs.mak");
    EXPECT_EQ(other.expect("OE"), "O");
    other.send('L', "/p/theirs.mak");
    EXPECT_EQ(other.expect("OEl"), "O");
    mine.send('N', login());
    mine.send('a', "/p/same.mak");
    EXPECT_EQ(mine.expect("OE"), "O");
    mine.send('L', "/p/same.mak");
    EXPECT_EQ(mine.expect("OEl"), "O");

    ASSERT_EQ(VarnOpen(nullptr, nullptr), 0);
    bool gone = false;
    for (int waited = 0; waited < 20000 && !gone; waited += 200) {
        gone = VarnClaimLock("/p/ghost.mak") == -1 && VarnLockHolderGone();
        if (!gone)
            usleep(200 * 1000);
    }
    ASSERT_TRUE(gone);
    char *error = VarnGetError();
    EXPECT_STREQ(error, ("gone: ghost@" + std::string(host) + " 0").c_str());
    free(error);
    EXPECT_EQ(VarnTakeOverLock("/p/ghost.mak"), 0);
    // The server writes its state file after it answered.
    std::string taken = login() + "\t/p/ghost.mak\t" + host + "\t" + std::to_string(getpid()) + "\t";
    for (int waited = 0; waited < 5000 && tvprog::slurp(dir / "state").find(taken) == std::string::npos; waited += 50)
        usleep(50 * 1000);
    EXPECT_NE(tvprog::slurp(dir / "state").find(taken), std::string::npos) << tvprog::slurp(dir / "state");

    for (const char *held : {"/p/theirs.mak", "/p/same.mak"}) {
        EXPECT_EQ(VarnClaimLock(held), -1) << held;
        EXPECT_FALSE(VarnLockHolderGone()) << held;
        EXPECT_EQ(VarnTakeOverLock(held), -1) << held;
    }
    EXPECT_NE(tvprog::slurp(dir / "state").find("someoneelse\t/p/theirs.mak"), std::string::npos);
}

TEST_F(VarnTest, TakesDatagramsOnlyFromTheServerAndChecksLengths)
{
    varnWaitMs = 300;
    appVarnPort = freeUdpPort(); // nobody answers there
    ASSERT_EQ(VarnOpen(record, nullptr), 0);
    sockaddr_in me{};
    socklen_t len = sizeof me;
    getsockname(VarnSocket(), reinterpret_cast<sockaddr *>(&me), &len);
    RawClient stranger(ntohs(me.sin_port));
    stranger.send('C', "0");
    stranger.send('O', "");
    pump(200);
    EXPECT_FALSE(VarnAnswered());
    EXPECT_TRUE(calls.empty());
    // A request's wait does not take the stranger's "O" either.
    stranger.send('O', "");
    EXPECT_EQ(VarnAddProject("/p/x.mak"), -1);
    varnWaitMs = 5000;
}

TEST_F(VarnTest, DropsDatagramsWhoseLengthFieldLies)
{
    // The server answers a bad frame with nothing; the client's own check
    // is shown by sending it frames from a socket bound as the server
    // would be: that needs the server's port, so stop the server first.
    server.stop();
    ASSERT_EQ(VarnOpen(record, nullptr), 0);
    sockaddr_in me{};
    socklen_t len = sizeof me;
    getsockname(VarnSocket(), reinterpret_cast<sockaddr *>(&me), &len);
    RawClient fake(ntohs(me.sin_port));
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(port);
    close(fake.sock);
    fake.sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_EQ(bind(fake.sock, reinterpret_cast<sockaddr *>(&a), sizeof a), 0);
    uint32_t wrong = htonl(100);
    fake.sendRaw(std::string(reinterpret_cast<char *>(&wrong), 4) + "C0" + '\0');
    pump(200);
    EXPECT_FALSE(VarnAnswered());
    fake.send('C', "0"); // a proper frame from the server's address counts
    pump(200);
    EXPECT_TRUE(VarnAnswered());
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].path, "(null)");
}

} // namespace
