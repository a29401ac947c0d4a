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
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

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

// Saves of files with more hard links keep their copies in the user's
// state folder: the whole program runs in a home of its own.
[[maybe_unused]] const bool kOwnHome = [] {
  std::string home = std::string(TARVEL_TEST_BINARY_DIR) + "/scratch/editor_files_home";
  std::filesystem::create_directories(home);
  return setenv("HOME", home.c_str(), 1) == 0;
}();

// HOME pointed at HOME_DIR for as long as it lives.
struct HomeAt {
  explicit HomeAt(const std::string &homeDir) {
    const char *home = getenv("HOME");
    had = home != nullptr;
    if (home) kept = home;
    setenv("HOME", homeDir.c_str(), 1);
  }
  ~HomeAt() {
    if (had) setenv("HOME", kept.c_str(), 1);
    else unsetenv("HOME");
  }
  bool had;
  std::string kept;
};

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

// A file with one link is replaced by a new file with its mode and owner,
// also when saved through a symbolic link, which stays one.
TEST(EditFilesWrite, ReplacedFileKeepsModeOwnerAndSymlink) {
  std::string dir = scratch("write_replace");
  std::string path = dir + "/f.c", link = dir + "/l.c";
  writeFile(path, "old\n");
  ASSERT_EQ(0, symlink("f.c", link.c_str()));
  ASSERT_EQ(0, chmod(path.c_str(), 0751));
  uid_t owner = geteuid() == 0 ? kOtherUid : geteuid();
  if (geteuid() == 0) {
    ASSERT_EQ(0, chown(path.c_str(), kOtherUid, kOtherUid));
  }
  for (const std::string &saved : {path, link}) {
    SCOPED_TRACE(saved);
    struct stat before, after;
    ASSERT_EQ(0, stat(path.c_str(), &before));
    std::string text = "new text through " + saved + "\n", message;
    EdfStamp stamp;
    ASSERT_EQ(0, EdfWriteFile(saved.c_str(), text.data(), text.size(), kMaxBytes, &message, &stamp)) << message;
    EXPECT_EQ(text, readFile(path));
    ASSERT_EQ(0, stat(path.c_str(), &after));
    EXPECT_NE(before.st_ino, after.st_ino);
    EXPECT_EQ(0751u, after.st_mode & 07777);
    EXPECT_EQ(owner, after.st_uid);
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ((std::set<std::string>{"f.c", "l.c"}), names(dir));
    // What the save reports is the file as it is now: no change seen.
    EXPECT_TRUE(EdfSameStamp(stamp, EdfFileStamp(path.c_str())));
  }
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

// Runs ARGV, waits for it and returns its wait status.
pid_t startProgram(const std::vector<std::string> &argv) {
  pid_t pid = fork();
  if (pid == 0) {
    std::vector<char *> args;
    for (const std::string &a : argv) args.push_back((char *)a.c_str());
    args.push_back(nullptr);
    // The leak check of a sanitized build does not run under strace.
    const char *asan = getenv("ASAN_OPTIONS");
    setenv("ASAN_OPTIONS", (std::string(asan ? asan : "") + ":detect_leaks=0").c_str(), 1);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 1);
    dup2(null, 2);
    execvp(args[0], args.data());
    _exit(127);
  }
  return pid;
}

int runStatus(const std::vector<std::string> &argv) {
  int status = 0;
  waitpid(startProgram(argv), &status, 0);
  return status;
}

const std::set<std::string> kChanging = {
    "open",   "openat",   "creat",  "write",     "pwrite64", "writev",   "fsync",  "fdatasync",
    "rename", "renameat", "renameat2", "link",   "linkat",   "unlink",   "unlinkat", "ftruncate",
    "fallocate", "fchmod", "fchown", "chmod",    "chown",    "flock",    "close",  "symlink",
    "symlinkat", "mkdir",  "mkdirat"};

// One system call of a trace: its name, and which call of that name it
// is from the program's start (strace counts each name apart).
struct Call {
  std::string name;
  long nth;
};

// The system calls that change files or directories which the program
// ARGV makes between its looks for the files "tarvel-save-begins" and
// "tarvel-save-ends", as strace sees them. A kill before any other call
// finds the disk as a kill before the next of these does.
bool saveCalls(const std::vector<std::string> &argv, const std::string &log, std::vector<Call> *calls) {
  std::vector<std::string> cmd = {"strace", "-f", "-qq", "-o", log};
  cmd.insert(cmd.end(), argv.begin(), argv.end());
  if (runStatus(cmd) != 0) return false;
  std::ifstream in(log);
  std::string line;
  std::map<std::string, long> seen;
  bool begun = false;
  while (std::getline(in, line)) {
    size_t at = line.find_first_not_of("0123456789 ");
    size_t paren = line.find('(', at);
    if (at == std::string::npos || paren == std::string::npos || !isalpha((unsigned char)line[at])) continue;
    std::string name = line.substr(at, paren - at);
    long nth = ++seen[name];
    if (line.find("tarvel-save-ends") != std::string::npos) break;
    if (line.find("tarvel-save-begins") != std::string::npos) begun = true;
    else if (begun && kChanging.count(name)) calls->push_back({name, nth});
  }
  return begun;
}

// A save killed (SIGKILL) at each of its system calls in turn, through
// strace's fault injection, leaves the old text or the new one: a file
// replaced by a rename (small, several MB, through a symbolic link) holds
// one of them whole; a file with two hard links, which is rewritten in
// place, holds one of them or has a whole copy of the new text in the
// user's state folder, which the next open finds, through either name and wherever the other
// name lives, and the next save leaves alone.
TEST(EditFilesWrite, KilledAtEachSystemCallLeavesOldOrNewText) {
  if (runStatus({"strace", "-V"}) != 0) GTEST_SKIP() << "strace is not installed";
  std::string texts = scratch("kill_texts");
  const std::string helper = std::string(TARVEL_TEST_ROOT) + "/edit_files_save";
  struct Case {
    const char *name;
    std::string old, fresh;
    bool symlink, hardlink, readOnlyDir;
    std::string fileName = "f.txt";
    bool linkElsewhere = false;  // the hard link in another folder
  } cases[] = {
      {"small, shorter", "old text, longer than the new one\nline 2\n", "new\n", false, false, false},
      {"large", std::string(5 << 20, 'o'), std::string(3 << 20, 'n') + "end\n", false, false, false},
      {"symbolic link", "old\n", "new text, longer than the old one\n", true, false, false},
      {"hard link, large", std::string(3 << 20, 'o'), std::string(2 << 20, 'n'), false, true, false},
      {"directory the user may not write", std::string(1 << 20, 'o'), "new\n", false, false, true},
      // A name of the longest length a folder takes: no room for a suffix.
      {"hard link, longest name", "old text\n", "new text\n", false, true, false, std::string(251, 'n') + ".txt"},
      {"longest name", "old text\n", "new text\n", false, false, false, std::string(251, 'n') + ".txt"},
      {"hard link in another folder", "old text, longer than the new one\n", "new text\n", false, true, false,
       "f.txt", true},
  };
  // The user's home, where a save keeps its copy when the file's own
  // directory cannot take it.
  std::string home = scratch("kill_home");
  HomeAt homeAt(home);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    scratch("kill_home");  // a home of the case's own user
    std::string dir = scratch("kill_save");
    std::string linkDir = c.linkElsewhere ? scratch("kill_save_other") : dir;
    std::string file = dir + "/" + c.fileName, link = linkDir + "/l.txt", fresh = texts + "/new";
    std::string saved = c.symlink ? link : file;  // the path given to the save
    writeFile(fresh, c.fresh);
    std::set<std::string> base = {c.fileName};
    if (c.symlink) {
      ASSERT_EQ(0, symlink(c.fileName.c_str(), link.c_str()));
    }
    writeFile(file, c.old);
    if (c.hardlink) {
      ASSERT_EQ(0, ::link(file.c_str(), link.c_str()));
    }
    if ((c.symlink || c.hardlink) && !c.linkElsewhere) base.insert("l.txt");
    // The save runs as a user who may write the file but not its
    // directory (root may write any directory: the save runs as another
    // user then, who owns the home).
    std::vector<std::string> as;
    if (c.readOnlyDir) {
      ASSERT_EQ(0, chmod(dir.c_str(), 0555));
      chmod(fresh.c_str(), 0644);
      if (geteuid() == 0) {
        as = {"-u", "nobody"};
        for (const std::string &p : {dir, file, home}) ASSERT_EQ(0, chown(p.c_str(), kOtherUid, kOtherUid));
      }
    }
    // The copies left, as the user who saved finds them.
    auto leftCopies = [&]() {
      if (as.empty()) return EdfLeftCopies(saved.c_str());
      std::string out = inChild([&] {
        becomeOtherUser();
        std::string all;
        for (const std::string &copy : EdfLeftCopies(saved.c_str())) all += copy + "\n";
        return all;
      });
      std::vector<std::string> left;
      for (size_t at = 0, nl; (nl = out.find('\n', at)) != std::string::npos; at = nl + 1)
        left.push_back(out.substr(at, nl - at));
      return left;
    };
    std::vector<std::string> command = as;
    command.insert(command.end(), {helper, saved, fresh});
    std::vector<Call> calls;
    ASSERT_TRUE(saveCalls(command, texts + "/trace", &calls));
    ASSERT_EQ(c.fresh, readFile(file)) << "the traced save did not save";
    int killed = 0, copies = 0;
    for (const Call &call : calls) {
      std::string at = call.name + ":signal=KILL:when=" + std::to_string(call.nth);
      SCOPED_TRACE("killed at " + at);
      writeFile(file, c.old);
      std::vector<std::string> killing = {"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=" + at};
      killing.insert(killing.end(), command.begin(), command.end());
      int status = runStatus(killing);
      if (!WIFSIGNALED(status)) {
        // The save ran another way this time: to its end.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
        EXPECT_EQ(c.fresh, readFile(file));
        continue;
      }
      killed++;
      std::string now = readFile(file);
      if (c.symlink) {
        EXPECT_TRUE(std::filesystem::is_symlink(link));
      }
      if (c.hardlink) {
        EXPECT_EQ(now, readFile(link)) << "the hard link was split";
      }
      std::vector<std::string> left = leftCopies();
      std::set<std::string> expected = base;
      for (const std::string &copy : left) {
        // Beside the file; in the home where the directory cannot take it
        // or the file has more names.
        if (c.readOnlyDir || c.hardlink) {
          EXPECT_EQ(0u, copy.rfind(home + "/.tarvel/saves/", 0)) << copy;
        } else {
          expected.insert(std::filesystem::path(copy).filename());
        }
        EXPECT_EQ(c.fresh, readFile(copy)) << "a copy that is not the whole new text";
      }
      if (c.hardlink) {
        EXPECT_EQ(left, EdfLeftCopies(link.c_str())) << "the copy is not found through the other link";
      }
      EXPECT_EQ(expected, names(dir));
      if (c.linkElsewhere) {
        EXPECT_EQ(std::set<std::string>{"l.txt"}, names(linkDir));
      }
      if (c.hardlink || c.readOnlyDir) {
        ASSERT_TRUE(now == c.old || now == c.fresh || !left.empty()) << "mixed text, and no copy";
      } else {
        ASSERT_TRUE(now == c.old || now == c.fresh) << "mixed text: " << now.size() << " bytes";
        EXPECT_TRUE(left.empty());
      }
      if (!left.empty()) {
        // A later save leaves the copy for the user to look at.
        copies++;
        std::string message;
        ASSERT_EQ(0, EdfWriteFile(saved.c_str(), c.old.data(), c.old.size(), 16u << 20, &message)) << message;
        EXPECT_TRUE(std::filesystem::exists(left[0]));
        for (const std::string &copy : left) std::filesystem::remove(copy);
      }
    }
    EXPECT_GT(killed, 3);
    if (c.hardlink || c.readOnlyDir) {
      EXPECT_GT(copies, 0) << "no kill came while the file was rewritten";
    }
    // With no copy left, nothing leads to one: the user's state folder
    // keeps nothing of these saves.
    EXPECT_TRUE(leftCopies().empty());
    std::string saves = home + "/.tarvel/saves";
    if (std::filesystem::exists(saves)) {
      EXPECT_EQ(std::set<std::string>{}, names(saves));
    }
    chmod(dir.c_str(), 0755);
  }
}

// A file replaced (mv) or rewritten in place with its size and
// modification time put back (rsync --inplace -t) while a save of it runs
// is not written over, nor the save told done: the save, held (by strace)
// once it has written its new text beside the file, or right at the
// rename that puts it in place, finds the change when it goes on; a file
// with more hard links, changed right after the save rewrote it in place,
// keeps the other program's text and the save is refused. So is a save
// whose name was given to another file once its text was in (a file moved
// onto it, a symbolic link pointed elsewhere): the text stays in the file
// the name led to before, and the name keeps the other file.
TEST(EditFilesWrite, ChangeOnDiskDuringTheSaveIsNotWrittenOver) {
  if (runStatus({"strace", "-V"}) != 0) GTEST_SKIP() << "strace is not installed";
  // The save is let go by ending strace: it is then a child of this test.
  ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  const std::string helper = std::string(TARVEL_TEST_ROOT) + "/edit_files_save";
  std::string texts = scratch("change_texts");
  std::string fresh = texts + "/new", pidFile = texts + "/pid";
  const std::string ours = "the text being saved\n";
  writeFile(fresh, ours);
  // A home of the test's own: the whole copy of a file with more hard
  // links waits there.
  std::string home = scratch("change_home");
  HomeAt homeAt(home);
  const std::string written = "inject=fsync:delay_enter=60000000:when=1";
  const std::string renaming = "inject=rename,renameat,renameat2:delay_enter=60000000:when=1";
  // (the part file's write is the first, the file's own the second)
  const std::string rewritten = "inject=pwrite64:delay_exit=60000000:when=2";
  // What the other program does: rewrites the file in place, moves
  // another file onto its name, or points the symbolic link saved
  // through at another file.
  enum Change { kRewrite, kMoveOnto, kRetarget };
  struct Case {
    const char *name;
    bool hardlink, symlink;
    Change change;
    const std::string &hold;
    const char *keeps = nullptr;  // the name that leads to the save's text afterwards
    // Another program holds the file open meanwhile: the kernel lends it
    // to no single writer, and a write waits for nothing.
    bool heldOpen = false;
  } cases[] = {
      {"replaced", false, false, kMoveOnto, written},
      {"rewritten in place", false, false, kRewrite, written},
      {"hard link replaced", true, false, kMoveOnto, written},
      {"hard link rewritten in place", true, false, kRewrite, written},
      {"replaced at the rename", false, false, kMoveOnto, renaming},
      {"rewritten in place at the rename", false, false, kRewrite, renaming},
      {"hard link open elsewhere, rewritten in place after the save's rewrite", true, false, kRewrite, rewritten,
       nullptr, true},
      {"hard link, another file moved onto its name after the save's rewrite", true, false, kMoveOnto, rewritten,
       "l.txt"},
      {"symbolic link pointed elsewhere at the rename", false, true, kRetarget, renaming, "f.txt"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string dir = scratch("change_during_save");
    // FILE is the file the save starts on, SAVED the name it is given.
    std::string file = dir + "/f.txt", other = dir + "/other";
    std::string saved = c.symlink ? dir + "/s.txt" : file;
    const std::string theirs = "another program's 21\n";  // as long as the old text
    writeFile(file, "old text of the file\n");
    if (c.hardlink) {
      ASSERT_EQ(0, ::link(file.c_str(), (dir + "/l.txt").c_str()));
    }
    if (c.symlink) {
      ASSERT_EQ(0, symlink("f.txt", saved.c_str()));
    }
    int reader = c.heldOpen ? open(file.c_str(), O_RDONLY) : -1;
    struct stat start;
    ASSERT_EQ(0, stat(file.c_str(), &start));
    std::filesystem::remove(pidFile);
    pid_t tracer = startProgram({"strace", "-f", "-qq", "-o", "/dev/null", "-e", c.hold, helper, saved, fresh, pidFile});
    pid_t saver = 0;
    for (int i = 0; i < 600 && (saver = atoi(readFile(pidFile).c_str())) <= 0; i++) usleep(50000);
    ASSERT_GT(saver, 0);
    // The save waits where it is held: its new text whole beside the file
    // (or in the home), or in the file itself, which is not opened to
    // tell (the save may hold others off it).
    auto held = [&] {
      if (&c.hold == &rewritten) {
        struct stat now;
        return atol(readFile("/proc/" + std::to_string(saver) + "/syscall").c_str()) == SYS_pwrite64 &&
               stat(file.c_str(), &now) == 0 &&
               (now.st_ctim.tv_sec != start.st_ctim.tv_sec || now.st_ctim.tv_nsec != start.st_ctim.tv_nsec);
      }
      for (const std::string &d : {dir, home + "/.tarvel/saves"}) {
        if (!std::filesystem::exists(d)) continue;
        for (auto &e : std::filesystem::directory_iterator(d))
          if (e.path().filename().string().find(".tarvel-") != std::string::npos &&
              std::filesystem::file_size(e.path()) == ours.size())
            return true;
      }
      return false;
    };
    for (int i = 0; i < 600 && !held(); i++) usleep(50000);
    ASSERT_TRUE(held()) << "the save did not start";
    // A save held at its rename is stopped in that call (its number in
    // /proc).
    auto atRename = [&] {
      long nr = atol(readFile("/proc/" + std::to_string(saver) + "/syscall").c_str());
#ifdef SYS_rename
      if (nr == SYS_rename) return true;
#endif
      return nr == SYS_renameat || nr == SYS_renameat2;
    };
    for (int i = 0; i < 600 && &c.hold == &renaming && !atRename(); i++) usleep(50000);
    if (&c.hold == &renaming) {
      ASSERT_TRUE(atRename()) << readFile("/proc/" + std::to_string(saver) + "/syscall");
    }
    std::set<std::string> expected = {"f.txt"};
    if (c.hardlink) expected.insert("l.txt");
    if (c.symlink) expected.insert("s.txt");
    if (c.change == kRewrite) {
      struct stat before;
      ASSERT_EQ(0, stat(file.c_str(), &before));
      int fd = open(file.c_str(), O_WRONLY);
      ASSERT_EQ((ssize_t)theirs.size(), pwrite(fd, theirs.data(), theirs.size(), 0));
      struct timespec times[2] = {before.st_atim, before.st_mtim};
      ASSERT_EQ(0, futimens(fd, times));
      close(fd);
    } else if (c.change == kMoveOnto) {
      writeFile(other, theirs);
      ASSERT_EQ(0, rename(other.c_str(), file.c_str()));
    } else {
      writeFile(other, theirs);
      ASSERT_EQ(0, symlink("other", (dir + "/s.new").c_str()));
      ASSERT_EQ(0, rename((dir + "/s.new").c_str(), saved.c_str()));
      expected.insert("other");
    }
    kill(tracer, SIGKILL);  // its tracees are let go: the save goes on
    int status = 0;
    waitpid(tracer, &status, 0);
    ASSERT_EQ(saver, waitpid(saver, &status, 0));
    if (reader >= 0) close(reader);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << "not refused: " << status;
    EXPECT_EQ(theirs, readFile(saved));
    if (c.keeps) {
      EXPECT_EQ(ours, readFile(dir + "/" + c.keeps));
    }
    EXPECT_EQ(expected, names(dir));
    EXPECT_TRUE(EdfLeftCopies(saved.c_str()).empty());
  }
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Another program that truncates and rewrites a file (cat > FILE) while
// a save rewrites it in place, the save held right before its own write
// (after its last look at the file), waits until the save is done: its
// text lands whole after the save's, not under it, and the save that
// ended before it began is told done.
TEST(EditFilesWrite, RewriteByAnotherProgramWaitsForAnInPlaceSave) {
  if (runStatus({"strace", "-V"}) != 0) GTEST_SKIP() << "strace is not installed";
  std::string texts = scratch("waits_texts");
  {
    // (where the kernel lends no file to one writer, nothing holds the other)
    int fd = open((texts + "/probe").c_str(), O_RDWR | O_CREAT, 0644);
    bool leases = fd >= 0 && fcntl(fd, F_SETLEASE, F_WRLCK) == 0;
    if (fd >= 0) close(fd);
    if (!leases) GTEST_SKIP() << "no file leases here";
  }
  ASSERT_EQ(0, prctl(PR_SET_CHILD_SUBREAPER, 1));
  const std::string helper = std::string(TARVEL_TEST_ROOT) + "/edit_files_save";
  std::string fresh = texts + "/new", pidFile = texts + "/pid";
  const std::string ours = "the text being saved\n", theirs = "another program's whole text\n";
  writeFile(fresh, ours);
  std::string home = scratch("waits_home");
  HomeAt homeAt(home);
  std::string dir = scratch("waits");
  std::string file = dir + "/f.txt", link = dir + "/l.txt";
  writeFile(file, "old text of the file\n");
  ASSERT_EQ(0, ::link(file.c_str(), link.c_str()));
  // (the part file's write is the first, the file's own the second)
  pid_t tracer = startProgram({"strace", "-f", "-qq", "-o", "/dev/null", "-e",
                               "inject=pwrite64:delay_enter=60000000:when=2", helper, file, fresh, pidFile});
  pid_t saver = 0;
  for (int i = 0; i < 600 && (saver = atoi(readFile(pidFile).c_str())) <= 0; i++) usleep(50000);
  ASSERT_GT(saver, 0);
  auto inCall = [](pid_t pid, long nr) { return atol(readFile("/proc/" + std::to_string(pid) + "/syscall").c_str()) == nr; };
  for (int i = 0; i < 600 && !inCall(saver, SYS_pwrite64); i++) usleep(50000);
  ASSERT_TRUE(inCall(saver, SYS_pwrite64)) << "the save was not held at its write";
  pid_t writer = fork();
  if (writer == 0) {
    int fd = open(file.c_str(), O_WRONLY | O_TRUNC);
    _exit(fd >= 0 && write(fd, theirs.data(), theirs.size()) == (ssize_t)theirs.size() && close(fd) == 0 ? 0 : 1);
  }
  // The writer is done, or waits in its open.
  int writerStatus = -1;
  for (int i = 0; i < 600 && writerStatus == -1 && !inCall(writer, SYS_openat); i++) {
    if (waitpid(writer, &writerStatus, WNOHANG) != writer) writerStatus = -1;
    if (writerStatus == -1) usleep(50000);
  }
  kill(tracer, SIGKILL);  // the save is let go
  int status = 0;
  waitpid(tracer, &status, 0);
  ASSERT_EQ(saver, waitpid(saver, &status, 0));
  if (writerStatus == -1) {
    ASSERT_EQ(writer, waitpid(writer, &writerStatus, 0));
  }
  EXPECT_TRUE(WIFEXITED(writerStatus) && WEXITSTATUS(writerStatus) == 0) << writerStatus;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the save was not told done: " << status;
  EXPECT_EQ(theirs, readFile(file)) << "the other program's text was written over";
  EXPECT_EQ(theirs, readFile(link));
  EXPECT_TRUE(EdfLeftCopies(file.c_str()).empty());
  prctl(PR_SET_CHILD_SUBREAPER, 0);
}

// Saves the text of the file FRESH as PATH the server's way, killed once
// the text is in the file, before the file's old (longer) tail is cut;
// returns the save's wait status.
int tornSave(const std::string &path, const std::string &fresh) {
  return runStatus({"strace", "-f", "-qq", "-o", "/dev/null", "-e", "inject=ftruncate:signal=KILL:when=1",
                    std::string(TARVEL_TEST_ROOT) + "/edit_files_save", path, fresh});
}

// The whole copy of a save killed while it rewrote a file with a hard
// link in another folder is found through the file's other name after
// the name the save went through was removed or its folder moved, and
// through the moved name too.
TEST(EditFilesWrite, TornSaveCopyIsFoundThroughEveryNameOfTheFile) {
  if (runStatus({"strace", "-V"}) != 0) GTEST_SKIP() << "strace is not installed";
  std::string texts = scratch("torn_texts"), fresh = texts + "/new";
  const std::string old = "old text, longer than the new one\n", ours = "new text\n";
  writeFile(fresh, ours);
  std::string home = scratch("torn_home");
  HomeAt homeAt(home);
  struct Case {
    const char *name;
    bool moveFolder;
  } cases[] = {{"the name saved through removed", false}, {"its folder moved", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    scratch("torn_home");
    std::string a = scratch("torn_a"), b = scratch("torn_b"), moved = scratch("torn_moved");
    std::filesystem::remove_all(moved);
    std::string file = a + "/f.txt", link = b + "/l.txt";
    writeFile(file, old);
    ASSERT_EQ(0, ::link(file.c_str(), link.c_str()));
    int status = tornSave(link, fresh);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> left = EdfLeftCopies(link.c_str());
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(ours, readFile(left[0]));
    std::string still = link;
    if (c.moveFolder) {
      ASSERT_EQ(0, rename(b.c_str(), moved.c_str()));
      still = moved + "/l.txt";
    } else {
      ASSERT_EQ(0, unlink(link.c_str()));
      still = file;
    }
    EXPECT_EQ(left, EdfLeftCopies(file.c_str())) << "not found through the other name";
    EXPECT_EQ(left, EdfLeftCopies(still.c_str()));
    EXPECT_EQ(ours, readFile(left[0]));
  }
}

// The whole copy of a killed save is offered only for the file it was
// made from. Once both names of that file are gone, a new file that took
// its name (the copy beside it, the user's state folder being out of
// reach) or its inode number (the copy in the state folder; ext4 gives a
// new file the number just freed) is offered nothing, and the copy is
// named as another file's and left where it is.
TEST(EditFilesWrite, CopyOfARemovedFileIsNotOfferedForItsSuccessor) {
  if (runStatus({"strace", "-V"}) != 0) GTEST_SKIP() << "strace is not installed";
  std::string texts = scratch("successor_texts"), fresh = texts + "/new";
  const std::string old = "old text, longer than the new one\n", ours = "new text\n";
  writeFile(fresh, ours);
  struct Case {
    const char *name;
    bool stateFolder;  // the copy waits there, else beside the file
  } cases[] = {{"a new file of its name", false}, {"a new file of its inode number", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string home = scratch("successor_home");
    HomeAt homeAt(c.stateFolder ? home : "");
    std::string dir = scratch("successor");
    std::string file = dir + "/f.txt", link = dir + "/l.txt";
    writeFile(file, old);
    ASSERT_EQ(0, ::link(file.c_str(), link.c_str()));
    struct stat st;
    ASSERT_EQ(0, stat(file.c_str(), &st));
    int status = tornSave(file, fresh);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    std::vector<std::string> left = EdfLeftCopies(file.c_str());
    ASSERT_EQ(1u, left.size());
    EXPECT_EQ(c.stateFolder, left[0].rfind(home + "/.tarvel/saves/", 0) == 0) << left[0];
    ASSERT_EQ(0, unlink(file.c_str()));
    ASSERT_EQ(0, unlink(link.c_str()));
    writeFile(file, "another program's file\n");
    struct stat now;
    ASSERT_EQ(0, stat(file.c_str(), &now));
    if (c.stateFolder && now.st_ino != st.st_ino) {
      std::cerr << "the new file did not get the number just freed: nothing to tell apart\n";
      continue;
    }
    std::vector<std::string> others;
    EXPECT_EQ(std::vector<std::string>{}, EdfLeftCopies(file.c_str(), &others));
    EXPECT_EQ(left, others);
    EXPECT_EQ(ours, readFile(left[0])) << "the copy was not kept";
  }
}

// A file rewritten in place, its size, inode and modification time put
// back (touch -r), is told apart by its change time, which no user can
// set back; a save or read of the file itself is no change.
TEST(EditFilesStamp, InPlaceRewriteWithTimesPutBackIsAChange) {
  std::string dir = scratch("stamp");
  std::string file = dir + "/f.txt";
  writeFile(file, "abc\n");
  std::string data, message;
  EdfStamp loaded, saved;
  ASSERT_EQ(0, EdfReadFile(file.c_str(), kMaxBytes, &data, &message, &loaded)) << message;
  EXPECT_TRUE(EdfSameStamp(loaded, EdfFileStamp(file.c_str())));
  struct stat before;
  ASSERT_EQ(0, stat(file.c_str(), &before));
  usleep(20000);  // a change time the clock can tell apart
  int fd = open(file.c_str(), O_WRONLY);
  ASSERT_EQ(4, pwrite(fd, "xyz\n", 4, 0));
  struct timespec times[2] = {before.st_atim, before.st_mtim};
  ASSERT_EQ(0, futimens(fd, times));
  close(fd);
  EdfStamp now = EdfFileStamp(file.c_str());
  EXPECT_EQ(loaded.mtime_ns, now.mtime_ns);
  EXPECT_FALSE(EdfSameStamp(loaded, now));
  EXPECT_FALSE(EdfSameFile(file.c_str(), now, loaded)) << "other bytes";
  ASSERT_EQ(0, EdfWriteFile(file.c_str(), "new\n", 4, kMaxBytes, &message, &saved, &now)) << message;
  EXPECT_TRUE(EdfSameStamp(saved, EdfFileStamp(file.c_str())));
  // A change of mode alone (a check-in leaves the file read-only) moves
  // the change time but keeps the bytes: the same file, saved or read.
  usleep(20000);
  ASSERT_EQ(0, chmod(file.c_str(), 0444));
  now = EdfFileStamp(file.c_str());
  EXPECT_FALSE(EdfSameStamp(saved, now));
  EXPECT_TRUE(EdfSameFile(file.c_str(), now, saved));
  ASSERT_EQ(0, EdfReadFile(file.c_str(), kMaxBytes, &data, &message, &loaded)) << message;
  usleep(20000);
  ASSERT_EQ(0, chmod(file.c_str(), 0644));
  EXPECT_TRUE(EdfSameFile(file.c_str(), EdfFileStamp(file.c_str()), loaded));
}

// A full disk refuses a save whose new text does not fit beside the old
// one, leaving the old text and nothing else: a save never falls back to
// writing over the file it could not replace. A small file system of the
// test's own.
TEST(EditFilesWrite, FullSmallDiskKeepsTheOldText) {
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
        {"old and new text fit side by side", 600 << 10, 0},
        {"the new text fits alone, not beside the old", 800 << 10, ENOSPC},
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
  EXPECT_EQ("old and new text fit side by side: 0  text right files 1\n"
            "the new text fits alone, not beside the old: " + std::to_string(ENOSPC) + " Can't save " + path +
                ": No space left on device text right files 1\n"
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
  std::string home = dir + "/home";
  std::filesystem::create_directory(home);
  if (geteuid() == 0) {
    for (const std::string &p : {dir, ro_dir, file_in_ro, ro_file, home})
      ASSERT_EQ(0, chown(p.c_str(), kOtherUid, kOtherUid));
  }
  // A writable file in a read-only directory is saved in place, its whole
  // copy kept in the user's state folder meanwhile and gone afterwards.
  auto inHome = [&](const std::string &where) {
    return [where] {
      setenv("HOME", where.c_str(), 1);
      becomeOtherUser();
    };
  };
  Outcome o = saveInChild(inHome(home), file_in_ro, "after, and longer\n");
  EXPECT_EQ(0, o.err) << o.message;
  EXPECT_EQ("after, and longer\n", readFile(file_in_ro));
  EXPECT_EQ((std::set<std::string>{"w.txt"}), names(ro_dir));
  EXPECT_EQ((std::set<std::string>{}), names(home + "/.tarvel/saves"));
  // Where not even a copy can be kept, the file is not touched.
  o = saveInChild(inHome(ro_dir + "/nohome"), file_in_ro, "lost\n");
  EXPECT_EQ(EACCES, o.err);
  EXPECT_NE(std::string::npos, o.message.find("no whole copy can be kept in " + ro_dir + "/nohome/.tarvel/saves"))
      << o.message;
  EXPECT_EQ("after, and longer\n", readFile(file_in_ro));
  // A read-only file is refused, again and again, leaving nothing behind.
  for (int i = 0; i < 3; i++) {
    o = saveInChild(becomeOtherUser, ro_file, "lost\n");
    EXPECT_EQ(EACCES, o.err);
    EXPECT_EQ("Can't save " + ro_file + ": Permission denied", o.message);
  }
  EXPECT_EQ("keep\n", readFile(ro_file));
  EXPECT_EQ((std::set<std::string>{"ro", "r.txt", "home"}), names(dir));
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
