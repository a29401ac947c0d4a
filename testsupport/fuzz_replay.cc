// Replays the inputs of a fuzz target as an ordinary test: every file of
// its seed corpus and of the inputs it once crashed or hung on goes to the
// harness's entry point, each within a time limit, so that a hang fails by
// the name of its input.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv) __attribute__((weak));

namespace {

// Generous: an input takes milliseconds, also under the sanitizers on a
// busy machine.
const auto kLimit = std::chrono::seconds(60);

std::vector<std::string> filesOf(const std::string &dir)
{
    std::vector<std::string> files;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.')
                files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    std::sort(files.begin(), files.end());
    return files;
}

// Aborts the program, naming the input, when one input runs past the limit.
class Watchdog {
public:
    Watchdog() : thread_([this] { watch(); }) {}
    ~Watchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        thread_.join();
    }
    void start(const std::string &input)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        input_ = input;
        deadline_ = std::chrono::steady_clock::now() + kLimit;
        running_ = true;
        wake_.notify_all();
    }
    void stop()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        running_ = false;
    }

private:
    void watch()
    {
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            if (running_ && std::chrono::steady_clock::now() >= deadline_) {
                fprintf(stderr, "input runs past %lld s: %s\n", (long long)kLimit.count(), input_.c_str());
                abort();
            }
            wake_.wait_for(lock, std::chrono::milliseconds(200));
        }
    }
    std::mutex mutex_;
    std::condition_variable wake_;
    std::string input_;
    std::chrono::steady_clock::time_point deadline_;
    bool running_ = false, done_ = false;
    std::thread thread_;
};

void replay(const char *folder, bool mustHaveFiles)
{
    static bool initialised = false;
    if (!initialised && LLVMFuzzerInitialize) {
        int argc = 1;
        char name[] = "fuzz_replay", *args[] = {name, nullptr}, **argv = args;
        LLVMFuzzerInitialize(&argc, &argv);
    }
    initialised = true;
    std::vector<std::string> files = filesOf(std::string(TARVEL_FUZZ_INPUTS) + "/" + folder);
    if (mustHaveFiles) {
        EXPECT_FALSE(files.empty()) << "no inputs in " << TARVEL_FUZZ_INPUTS << "/" << folder;
    }
    Watchdog watchdog;
    for (const std::string &file : files) {
        SCOPED_TRACE(file);
        std::ifstream in(file, std::ios::binary);
        ASSERT_TRUE(in.good());
        std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        watchdog.start(file);
        LLVMFuzzerTestOneInput(data.data(), data.size());
        watchdog.stop();
    }
}

} // namespace

// The suite is named after the test program (fuzz_NAME).
TEST(TARVEL_FUZZ_SUITE, Seeds)
{
    replay("seeds", true);
}

TEST(TARVEL_FUZZ_SUITE, InputsThatOnceFailed)
{
    replay("found", false);
}
