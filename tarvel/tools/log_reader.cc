// The reader of a page's output: a thread of its own reads the terminal
// while the page adds what came before, so that the child writes on while
// its lines are classified and shown, as it does on a terminal. What was
// read waits in an inbox of fixed size; a full inbox holds the child back.
// Where no thread can be had, the page reads the terminal itself.
#include "log_internal.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

#include "base/strpkg.h"

bool logReaderThreads = true;

namespace {

// The page is ahead of the child by as much as a terminal holds: what is
// read before a Stop is still added before its end.
constexpr size_t readSize = 8192;              // one read of the descriptor
constexpr size_t expandedSize = readSize * 8;  // a read with its tabs expanded
constexpr size_t inboxSize = expandedSize;     // read ahead of the page at most

void post(int fd) {
    uint64_t one = 1;
    ssize_t ignored = write(fd, &one, sizeof one);
    (void)ignored;
}

}  // namespace

struct LogReader {
    int fd;
    int wake = -1;  // eventfd: readable while something waits to be taken
    int stop = -1;  // eventfd: asks the thread to end
    bool threaded = false;
    std::thread thread;
    std::mutex lock;
    std::condition_variable room;
    std::vector<char> inbox;
    size_t filled = 0;
    bool ended = false;     // the descriptor gave its end (or failed)
    bool stopping = false;
    bool signaled = false;  // wake holds a count not taken yet
    std::vector<char> raw, expanded;

    explicit LogReader(int descriptor)
        : fd(descriptor), inbox(inboxSize), raw(readSize + 1), expanded(expandedSize + 1) {}

    // One read of the descriptor, its tabs expanded, into the inbox: false
    // at the end of the output, or when the thread is asked to end. The
    // thread waits for output and then for room; without a thread only
    // what is there is read.
    bool readOnce() {
        struct pollfd p[2] = {{fd, POLLIN, 0}, {stop, POLLIN, 0}};
        int ready = poll(p, threaded ? 2 : 1, threaded ? -1 : 0);
        if (ready < 0)
            return errno == EINTR;
        if (threaded && p[1].revents)
            return false;
        if (!ready)
            return true;
        ssize_t n = read(fd, raw.data(), readSize);
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            return true;
        if (n < 1)
            return false;
        // A NUL byte in the output ends what the read gives.
        raw[(size_t)n] = '\0';
        const char *text = raw.data();
        n = (ssize_t)strlen(text);
        // Tabs expanded from the start of the read and of each line in it;
        // eight columns per tab at most, so nothing of the read is lost.
        if (memchr(text, '\t', (size_t)n)) {
            stpexpan(expanded.data(), text, 8, (int)expanded.size());
            text = expanded.data();
            n = (ssize_t)strlen(text);
        }
        std::unique_lock<std::mutex> held(lock);
        if (threaded)
            room.wait(held, [&] { return stopping || inbox.size() - filled >= (size_t)n; });
        else if (inbox.size() - filled < (size_t)n)
            inbox.resize(filled + (size_t)n);
        if (stopping)
            return false;
        memcpy(inbox.data() + filled, text, (size_t)n);
        filled += (size_t)n;
        if (threaded && !signaled) {
            signaled = true;
            post(wake);
        }
        return true;
    }

    void run() {
        while (readOnce()) {
        }
        std::lock_guard<std::mutex> held(lock);
        ended = true;
        if (!signaled) {
            signaled = true;
            post(wake);
        }
    }
};

LogReader *logReaderStart(int fd) {
    auto *r = new LogReader(fd);
    if (logReaderThreads) {
        r->wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        r->stop = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (r->wake >= 0 && r->stop >= 0) {
            try {
                r->threaded = true;
                r->thread = std::thread([r] { r->run(); });
            } catch (const std::system_error &) {
                r->threaded = false;
            }
        }
    }
    return r;
}

int logReaderInputFd(LogReader *r) { return r->threaded ? r->wake : r->fd; }

void logReaderQuiet(LogReader *r) {
    if (!r || !r->threaded)
        return;
    uint64_t count;
    ssize_t ignored = read(r->wake, &count, sizeof count);
    (void)ignored;
}

void logReaderTake(LogReader *r, char **buffer, size_t *length, size_t *size, bool *ended) {
    logReaderQuiet(r);
    if (!r->threaded) {
        // What the descriptor holds, up to the inbox's size.
        while (!r->ended && r->filled < inboxSize) {
            size_t before = r->filled;
            if (!r->readOnce())
                r->ended = true;
            else if (r->filled == before)
                break;
        }
    }
    {
        std::lock_guard<std::mutex> held(r->lock);
        size_t n = r->filled;
        if (n || !*buffer) {
            if (*size < *length + n + 1) {
                *size = std::max(*length + n + 1, *size * 2);
                *buffer = static_cast<char *>(realloc(*buffer, *size));
            }
            memcpy(*buffer + *length, r->inbox.data(), n);
            *length += n;
            (*buffer)[*length] = '\0';
        }
        r->filled = 0;
        r->signaled = false;
        *ended = r->ended;
    }
    r->room.notify_one();
}

void logReaderStop(LogReader *r) {
    if (!r)
        return;
    if (r->threaded) {
        {
            std::lock_guard<std::mutex> held(r->lock);
            r->stopping = true;
        }
        r->room.notify_all();
        post(r->stop);
        r->thread.join();
    }
    if (r->wake >= 0)
        close(r->wake);
    if (r->stop >= 0)
        close(r->stop);
    delete r;
}
