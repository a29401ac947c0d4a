// Reading and saving of the editor server's files, without a display: odd
// file kinds, sizes and bytes, a full disk (the file size limit of a child
// process, RLIMIT_FSIZE, and a small file system of its own), read-only
// files and directories, saves killed half-way.
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>

#include "edit_files.h"

namespace {

const uid_t kOtherUid = 65534;
// The largest file the editor takes, as the server's surface says.
const size_t kMaxBytes = 8u << 20;

std::string scratch(const std::string &name) {
  std::string dir = std::string(TARVEL_TEST_BINARY_DIR) + "/scratch/" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir;
}

std::string readFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void writeFile(const std::string &path, const std::string &text) {
  std::ofstream(path, std::ios::binary) << text;
}

std::set<std::string> names(const std::string &dir) {
  std::set<std::string> out;
  for (auto &e : std::filesystem::directory_iterator(dir)) out.insert(e.path().filename());
  return out;
}

struct Outcome {
  int err;
  std::string message;
};

// Runs BODY in a child process and returns the text it returned.
std::string inChild(const std::function<std::string()> &body) {
  int p[2];
  if (pipe(p) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(p[0]);
    std::string out = body();
    if (write(p[1], out.data(), out.size()) < 0) _exit(2);
    _exit(0);
  }
  close(p[1]);
  std::string out;
  char buf[512];
  ssize_t n;
  while ((n = read(p[0], buf, sizeof buf)) > 0) out.append(buf, (size_t)n);
  close(p[0]);
  waitpid(pid, nullptr, 0);
  return out;
}

// Runs EdfWriteFile in a child process that first runs PREPARE (a file size
// limit, another user).
Outcome saveInChild(const std::function<void()> &prepare, const std::string &path,
                    const std::string &text) {
  std::string out = inChild([&] {
    signal(SIGXFSZ, SIG_IGN);
    prepare();
    std::string message;
    int err = EdfWriteFile(path.c_str(), text.data(), text.size(), kMaxBytes, &message);
    return std::to_string(err) + "\n" + message;
  });
  size_t nl = out.find('\n');
  if (nl == std::string::npos) return {-1, "child failed: " + out};
  return {atoi(out.c_str()), out.substr(nl + 1)};
}

void limitFileSize(rlim_t bytes) {
  struct rlimit rl = {bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &rl) != 0) _exit(3);
}

// Root passes every permission check: the child runs as another user then.
void becomeOtherUser() {
  if (geteuid() == 0 && (setgid(kOtherUid) != 0 || setuid(kOtherUid) != 0)) _exit(4);
}

TEST(EditFilesRead, RefusesWhatIsNotAnEditableFileAtOnce) {
  std::string dir = scratch("read_refuse");
  std::string fifo = dir + "/fifo", big = dir + "/big", sub = dir + "/sub";
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  std::filesystem::create_directory(sub);
  writeFile(big, std::string(2000, 'x'));
  struct Case {
    std::string path;
    int err;
    std::string reason;
  } cases[] = {
      {fifo, ENODEV, "Not a regular file"},
      {"/dev/zero", ENODEV, "Not a regular file"},
      {"/dev/null", ENODEV, "Not a regular file"},
      {sub, EISDIR, "Is a directory"},
      {dir + "/missing", ENOENT, "No such file or directory"},
      {big, EFBIG, "File too large to edit (2000 bytes; this editor holds at most 1000)"},
  };
  alarm(20);  // a read that waits on a FIFO or a device ends the test
  for (const Case &c : cases) {
    SCOPED_TRACE(c.path);
    std::string data = "stale", message;
    EXPECT_EQ(c.err, EdfReadFile(c.path.c_str(), 1000, &data, &message));
    EXPECT_EQ("Can't open " + c.path + ": " + c.reason, message);
    EXPECT_EQ("", data);
  }
  // Nor is anything but a regular file written.
  for (const std::string &path : {fifo, std::string("/dev/null"), sub}) {
    std::string message;
    EXPECT_EQ(ENODEV, EdfWriteFile(path.c_str(), "x", 1, kMaxBytes, &message));
    EXPECT_EQ("Can't save " + path + ": Not a regular file", message);
  }
  alarm(0);
}

TEST(EditFilesRead, ReadsEveryByteUpToTheLimit) {
  std::string dir = scratch("read_bytes");
  const std::string text("a\0b\nline2\n\xff\xfe", 12);
  writeFile(dir + "/nul", text);
  std::string data, message;
  ASSERT_EQ(0, EdfReadFile((dir + "/nul").c_str(), 12, &data, &message)) << message;
  EXPECT_EQ(text, data);
}

TEST(EditFilesWrite, RewritesInPlaceKeepingInodeAndLinks) {
  std::string dir = scratch("write_in_place");
  std::string path = dir + "/f.c", link = dir + "/g.c";
  writeFile(path, "old text that is rather long\n");
  ASSERT_EQ(0, ::link(path.c_str(), link.c_str()));
  ASSERT_EQ(0, chmod(path.c_str(), 0640));
  struct stat before, after;
  ASSERT_EQ(0, stat(path.c_str(), &before));
  for (const std::string &text : {std::string("short\n"), std::string(100000, 'y'),
                                  std::string("with\0nul\n", 9), std::string()}) {
    std::string message;
    ASSERT_EQ(0, EdfWriteFile(path.c_str(), text.data(), text.size(), kMaxBytes, &message)) << message;
    EXPECT_EQ(text, readFile(path));
    EXPECT_EQ(text, readFile(link));
  }
  ASSERT_EQ(0, stat(path.c_str(), &after));
  EXPECT_EQ(before.st_ino, after.st_ino);
  EXPECT_EQ(0640u, after.st_mode & 0777);
  EXPECT_EQ((std::set<std::string>{"f.c", "g.c"}), names(dir));

  // A file that is gone is made again.
  std::filesystem::remove(path);
  std::string message;
  ASSERT_EQ(0, EdfWriteFile(path.c_str(), "new\n", 4, kMaxBytes, &message)) << message;
  EXPECT_EQ("new\n", readFile(path));
}

TEST(EditFilesWrite, FullDiskLeavesTheOriginalAndNoCopies) {
  std::string dir = scratch("write_full");
  std::string path = dir + "/f.txt";
  const std::string original(20000, 'o');
  struct Case {
    const char *name;
    rlim_t limit;
    size_t new_size;
    int err;
  } cases[] = {
      // Neither the copy nor the grown file fits.
      {"larger than the room left", 64 * 1024, 100000, EFBIG},
      // Both fit: the copy goes once the file is written.
      {"room enough", 64 * 1024, 30000, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(path, original);
    std::string text(c.new_size, 'n');
    Outcome o = saveInChild([&] { limitFileSize(c.limit); }, path, text);
    EXPECT_EQ(c.err, o.err) << o.message;
    EXPECT_EQ(c.err ? original : text, readFile(path));
    if (c.err) {
      EXPECT_EQ("Can't save " + path + ": File too large", o.message);
    }
    EXPECT_EQ((std::set<std::string>{"f.txt"}), names(dir));
  }
}

TEST(EditFilesWrite, FileGrownPastTheLimitIsRefusedUnread) {
  std::string dir = scratch("write_grown");
  std::string path = dir + "/f.txt";
  writeFile(path, "ten bytes\n");
  // Grown by another program to 20 GB (sparse): reading it would take that
  // much memory.
  ASSERT_EQ(0, truncate(path.c_str(), 20LL << 30));
  std::string message;
  EXPECT_EQ(EFBIG, EdfWriteFile(path.c_str(), "mine\n", 5, kMaxBytes, &message));
  EXPECT_EQ("Can't save " + path +
                ": File too large to edit (21474836480 bytes; this editor holds at most 8388608)",
            message);
  struct stat st;
  ASSERT_EQ(0, stat(path.c_str(), &st));
  EXPECT_EQ(20LL << 30, (long long)st.st_size);
  EXPECT_EQ((std::set<std::string>{"f.txt"}), names(dir));
}

// A save killed at any moment leaves the old text or the new one: in the
// file, or (while the file is rewritten) in the copy beside it; the next
// save takes the stale copy away.
TEST(EditFilesWrite, KilledSaveLeavesOldOrNewText) {
  std::string dir = scratch("write_killed");
  std::string path = dir + "/f.txt";
  const std::string old(6 << 20, 'o'), fresh(3 << 20, 'n');
  int damaged = 0, stale = 0;
  for (int i = 0; i < 40; i++) {
    SCOPED_TRACE("kill after " + std::to_string(i * 500) + " us");
    writeFile(path, old);
    pid_t pid = fork();
    if (pid == 0) {
      for (;;) {  // saves the new text, then the old, until killed
        std::string message;
        EdfWriteFile(path.c_str(), fresh.data(), fresh.size(), kMaxBytes, &message);
        EdfWriteFile(path.c_str(), old.data(), old.size(), kMaxBytes, &message);
      }
    }
    usleep(i * 500);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    std::string now = readFile(path);
    std::set<std::string> copies = names(dir);
    copies.erase("f.txt");
    ASSERT_LE(copies.size(), 1u);
    stale += (int)copies.size();
    if (now != old && now != fresh) {
      damaged++;
      ASSERT_EQ(1u, copies.size()) << "the file is neither text and no copy holds one";
      std::string copy = readFile(dir + "/" + *copies.begin());
      EXPECT_TRUE(copy == old || copy == fresh);
    }
    std::string message;
    ASSERT_EQ(0, EdfWriteFile(path.c_str(), fresh.data(), fresh.size(), kMaxBytes, &message)) << message;
    EXPECT_EQ((std::set<std::string>{"f.txt"}), names(dir));
  }
  RecordProperty("damaged_mid_save", damaged);
  RecordProperty("stale_copies", stale);
}

// The room a save needs is taken before the safety copy, which is left out
// when the disk has no room for it: a small file system of the test's own.
TEST(EditFilesWrite, SaveThatFitsIsNotRefusedForItsCopy) {
  std::string dir = scratch("write_small_disk");
  std::string out = inChild([&]() -> std::string {
    if (geteuid() != 0) {
      uid_t uid = geteuid();
      gid_t gid = getegid();
      if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return std::string("skip unshare: ") + strerror(errno);
      std::ofstream("/proc/self/setgroups") << "deny";
      std::ofstream("/proc/self/uid_map") << "0 " << uid << " 1";
      std::ofstream("/proc/self/gid_map") << "0 " << gid << " 1";
    } else if (unshare(CLONE_NEWNS) != 0) {
      return std::string("skip unshare: ") + strerror(errno);
    }
    mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr);
    if (mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=1m") != 0)
      return std::string("skip mount: ") + strerror(errno);
    std::string path = dir + "/f.txt", said;
    const std::string old(300 << 10, 'o');
    struct Case {
      const char *name;
      size_t size;
      int err;
    } cases[] = {
        {"the file fits, the copy beside it does not", 600 << 10, 0},
        {"not even the file fits", 1200 << 10, ENOSPC},
    };
    for (const Case &c : cases) {
      writeFile(path, old);
      std::string text(c.size, 'n'), message;
      int err = EdfWriteFile(path.c_str(), text.data(), text.size(), kMaxBytes, &message);
      std::string now = readFile(path);
      said += std::string(c.name) + ": " + std::to_string(err) + " " + message +
              (now == (c.err ? old : text) ? " text right" : " text WRONG") + " files " +
              std::to_string(names(dir).size()) + "\n";
    }
    return said;
  });
  if (out.rfind("skip", 0) == 0) GTEST_SKIP() << "no file system of our own: " << out;
  std::string path = dir + "/f.txt";
  EXPECT_EQ("the file fits, the copy beside it does not: 0  text right files 1\n"
            "not even the file fits: " + std::to_string(ENOSPC) + " Can't save " + path +
                ": No space left on device text right files 1\n",
            out);
}

TEST(EditFilesWrite, ReadOnlyFilesAndDirectories) {
  std::string dir = scratch("write_perms");
  std::string ro_dir = dir + "/ro", file_in_ro = ro_dir + "/w.txt", ro_file = dir + "/r.txt";
  std::filesystem::create_directory(ro_dir);
  writeFile(file_in_ro, "before\n");
  writeFile(ro_file, "keep\n");
  ASSERT_EQ(0, chmod(file_in_ro.c_str(), 0644));
  ASSERT_EQ(0, chmod(ro_file.c_str(), 0444));
  ASSERT_EQ(0, chmod(ro_dir.c_str(), 0555));
  if (geteuid() == 0) {
    for (const std::string &p : {dir, ro_dir, file_in_ro, ro_file})
      ASSERT_EQ(0, chown(p.c_str(), kOtherUid, kOtherUid));
  }
  // A writable file in a read-only directory is saved in place.
  Outcome o = saveInChild(becomeOtherUser, file_in_ro, "after, and longer\n");
  EXPECT_EQ(0, o.err) << o.message;
  EXPECT_EQ("after, and longer\n", readFile(file_in_ro));
  EXPECT_EQ((std::set<std::string>{"w.txt"}), names(ro_dir));
  // A read-only file is refused, again and again, leaving nothing behind.
  for (int i = 0; i < 3; i++) {
    o = saveInChild(becomeOtherUser, ro_file, "lost\n");
    EXPECT_EQ(EACCES, o.err);
    EXPECT_EQ("Can't save " + ro_file + ": Permission denied", o.message);
  }
  EXPECT_EQ("keep\n", readFile(ro_file));
  EXPECT_EQ((std::set<std::string>{"ro", "r.txt"}), names(dir));
  chmod(ro_dir.c_str(), 0755);
}

TEST(EditFilesBounds, TextsAndNumbersFromClients) {
  struct TextCase {
    std::string in;
    size_t max;
    std::string out;
  } texts[] = {
      {"short", 10, "short"},
      {"exactly10!", 10, "exactly10!"},
      {"eleven char", 10, "eleven ..."},
      {"tab\there\nnewline", 40, "tab here newline"},
      {"caf\xc3\xa9\xc3\xa9\xc3\xa9", 8, "caf\xc3\xa9..."},  // not cut inside a sequence
      {"caf\xc3\xa9\xc3\xa9\xc3\xa9", 7, "caf..."},
      {std::string(262000, 'm'), 300, std::string(297, 'm') + "..."},
  };
  for (const TextCase &c : texts) EXPECT_EQ(c.out, EdfBoundedText(c.in.c_str(), c.max)) << c.in;
  EXPECT_EQ("", EdfBoundedText(nullptr, 5));

  struct NumberCase {
    const char *in;
    long out;
  } numbers[] = {
      {"17", 17},   {"0", 1},    {"-5", 1},        {"", 1},
      {"x", 1},     {"99999999999999999999999", 1000}, {"1000", 1000}, {"12 rest", 12},
  };
  for (const NumberCase &c : numbers) EXPECT_EQ(c.out, EdfClampNumber(c.in, 1, 1000)) << c.in;
}

}  // namespace
