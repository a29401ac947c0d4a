#include "diff_model.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

bool isEmptySide(const std::string &path) { return path.empty() || path == "-"; }

// Reads the decimal number at P, advancing P; -1 when there is none.
long readNumber(const char *&p)
{
    if (*p < '0' || *p > '9')
        return -1;
    char *end = nullptr;
    long n = strtol(p, &end, 10);
    p = end;
    return n;
}

// Reads "N" or "N,M" at P into FIRST and LAST.
bool readRange(const char *&p, long &first, long &last)
{
    first = readNumber(p);
    if (first < 0)
        return false;
    last = first;
    if (*p == ',') {
        ++p;
        last = readNumber(p);
        if (last < first)
            return false;
    }
    return true;
}

} // namespace

bool DtReadLines(const std::string &path, DtLines &lines, std::string &err)
{
    lines.clear();
    if (isEmptySide(path))
        return true;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = strerror(errno);
        return false;
    }
    std::string data;
    char buf[65536];
    for (;;) {
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = strerror(errno);
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        data.append(buf, static_cast<size_t>(n));
    }
    close(fd);
    size_t start = 0;
    while (start < data.size()) {
        size_t nl = data.find('\n', start);
        size_t end = nl == std::string::npos ? data.size() : nl + 1;
        lines.emplace_back(data, start, end - start);
        start = end;
    }
    return true;
}

bool DtParseNormalDiff(const std::string &output, std::vector<DtHunk> &hunks)
{
    hunks.clear();
    size_t start = 0;
    while (start < output.size()) {
        size_t nl = output.find('\n', start);
        std::string line = output.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        start = nl == std::string::npos ? output.size() : nl + 1;
        if (line.empty() || line[0] == '<' || line[0] == '>' || line[0] == '\\' || line.rfind("---", 0) == 0)
            continue;
        const char *p = line.c_str();
        long l1, l2, r1, r2;
        if (!readRange(p, l1, l2))
            return false;
        char kind = *p++;
        if (!readRange(p, r1, r2) || *p)
            return false;
        DtHunk h;
        switch (kind) {
        case 'a': // after left line l1 come right lines r1..r2
            h.leftStart = static_cast<int>(l1);
            h.rightStart = static_cast<int>(r1 - 1);
            h.rightCount = static_cast<int>(r2 - r1 + 1);
            break;
        case 'd': // left lines l1..l2 are missing after right line r1
            h.leftStart = static_cast<int>(l1 - 1);
            h.leftCount = static_cast<int>(l2 - l1 + 1);
            h.rightStart = static_cast<int>(r1);
            break;
        case 'c':
            h.leftStart = static_cast<int>(l1 - 1);
            h.leftCount = static_cast<int>(l2 - l1 + 1);
            h.rightStart = static_cast<int>(r1 - 1);
            h.rightCount = static_cast<int>(r2 - r1 + 1);
            break;
        default:
            return false;
        }
        if (h.leftStart < 0 || h.rightStart < 0)
            return false;
        hunks.push_back(h);
    }
    return true;
}

bool DtRunDiff(const std::string &left, const std::string &right, std::vector<DtHunk> &hunks,
               std::string &err)
{
    int out[2];
    if (pipe2(out, O_CLOEXEC) < 0) {
        err = strerror(errno);
        return false;
    }
    std::string l = isEmptySide(left) ? "/dev/null" : left;
    std::string r = isEmptySide(right) ? "/dev/null" : right;
    pid_t pid = fork();
    if (pid < 0) {
        err = strerror(errno);
        close(out[0]);
        close(out[1]);
        return false;
    }
    if (pid == 0) {
        dup2(out[1], 1);
        int null = open("/dev/null", O_RDONLY);
        if (null >= 0)
            dup2(null, 0);
        execlp("diff", "diff", "-a", "--", l.c_str(), r.c_str(), static_cast<char *>(nullptr));
        fprintf(stderr, "diff: %s\n", strerror(errno));
        _exit(127);
    }
    close(out[1]);
    std::string text;
    char buf[65536];
    for (;;) {
        ssize_t n = read(out[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        text.append(buf, static_cast<size_t>(n));
    }
    close(out[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
        err = WIFEXITED(status) && WEXITSTATUS(status) == 127 ? "diff is not installed"
                                                              : "diff could not compare the files";
        return false;
    }
    if (!DtParseNormalDiff(text, hunks)) {
        err = "diff gave output that could not be read";
        return false;
    }
    return true;
}

std::string DtMerge(const DtLines &left, const DtLines &right, const std::vector<DtHunk> &hunks)
{
    std::string out;
    size_t next = 0;
    auto take = [&out](const DtLines &lines, size_t from, size_t count) {
        for (size_t i = from; i < from + count && i < lines.size(); ++i)
            out += lines[i];
    };
    for (const DtHunk &h : hunks) {
        take(left, next, h.leftStart - next);
        if (h.choice == DT_LEFT || h.choice == DT_BOTH)
            take(left, h.leftStart, h.leftCount);
        if (h.choice == DT_RIGHT || h.choice == DT_BOTH) {
            // A side without a final newline would run into what follows.
            if (h.choice == DT_BOTH && !out.empty() && out.back() != '\n' && h.rightCount)
                out += '\n';
            take(right, h.rightStart, h.rightCount);
        }
        next = h.leftStart + h.leftCount;
    }
    if (next < left.size())
        take(left, next, left.size() - next);
    return out;
}

bool DtWriteFile(const std::string &path, const std::string &text, std::string &err)
{
    size_t slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, slash ? slash : 1);
    std::string tmpl = dir + "/.tarvel_diff.XXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) {
        err = strerror(errno);
        return false;
    }
    struct stat st;
    if (stat(path.c_str(), &st) == 0)
        fchmod(fd, st.st_mode & 07777);
    else
        fchmod(fd, 0644);
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            err = strerror(n < 0 ? errno : ENOSPC);
            close(fd);
            unlink(name.data());
            return false;
        }
        done += static_cast<size_t>(n);
    }
    int synced = fsync(fd) < 0 ? errno : 0;
    int closed = close(fd) < 0 ? errno : 0;
    if (synced || closed) {
        err = strerror(synced ? synced : closed);
        unlink(name.data());
        return false;
    }
    if (rename(name.data(), path.c_str()) < 0) {
        err = strerror(errno);
        unlink(name.data());
        return false;
    }
    return true;
}
