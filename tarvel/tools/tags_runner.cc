// The tags runner: one child at a time appending tags of queued names to
// an etags file, and removal of the sections of given files.
#include "tags.h"

#include "base/strpkg.h"
#include "libbrev/widget/beditor_tags.h"
#include "projectdb/pdb_writer.h"
#include "toolkit/init.h"

#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Runs one child at a time per runner, driven by the X event loop. TagsRunnerAddFiles queues names
// and sets the command; TagsRunnerStart takes a chunk of them, forks and registers the output
// socket; TagsRunnerInput passes the output on and, at its end, reaps the child and starts the
// next chunk or does the waiting removals. A nonzero pid marks the runner as busy: names and
// removals are then queued, and freeing is put off until the output ends. The queues sit behind
// void pointers, which this accessor turns back into lists.
Names &queued(void *names)
{
    return *static_cast<Names *>(names);
}

void report(TagsRunner *r, const char *text, int kind, int pid = 0)
{
    if (r->report)
        r->report(r->clientData, text, kind, pid);
}

// Copies the names, so the caller may free its array at once, as TagsCollect does while a child
// may still be running. Empty names are dropped, repeated ones kept.
void appendNames(Names &queue, const char *const *names)
{
    for (; names && *names; names++)
        if (**names)
            queue.push_back(*names);
}

void freeWords(char **words)
{
    if (words)
        XjtDestroyArgList(words);
}

std::string installRoot;

// The words of the command line of the next chunk: the prefix and as many
// queued names as fit in TAGS_COMMAND_MAX characters (at least one, so a
// name longer than that runs alone rather than never); they leave the queue.
std::vector<std::string> nextChunk(TagsRunner *r)
{
    std::vector<std::string> words;
    size_t length = 0;
    for (char **w = r->commandPrefix; w && *w; w++) {
        words.push_back(*w);
        length += strlen(*w) + 1;
    }
    Names &queue = queued(r->queuedNames);
    size_t taken = 0;
    // Each word counts one extra character for its blank. With a prefix counted as 480 and names
    // of 99 characters, the 200th name still fits (20380 + 99 = 20479) and the 201st does not
    // (20480 + 99).
    while (taken < queue.size() && (taken == 0 || length + queue[taken].size() < TAGS_COMMAND_MAX)) {
        length += queue[taken].size() + 1;
        words.push_back(queue[taken++]);
    }
    queue.erase(queue.begin(), queue.begin() + static_cast<long>(taken));
    return words;
}

// The command line as a shell would read it back, for the log.
std::string shownCommand(const std::vector<std::string> &words)
{
    std::string line;
    for (const std::string &w : words) {
        if (!line.empty())
            line += ' ';
        if (!w.empty() && w.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_/.,:=+-") ==
                              std::string::npos) {
            line += w;
            continue;
        }
        char *q = XjtShellQuote(w.c_str());
        line += q;
        XtFree(q);
    }
    return line;
}

[[noreturn]] void runChild(int fd, const std::vector<std::string> &words)
{
    for (int i = 0; i <= 2; i++)
        dup2(fd, i);
    // Closes what the program had open beyond the three standard descriptors. Where close_range
    // fails, they are closed one by one up to the limit, or up to 65536 when the limit is unknown
    // or larger.
    if (syscall(SYS_close_range, 3, ~0U, 0) != 0) {
        long max = sysconf(_SC_OPEN_MAX);
        for (long i = 3; i < (max > 0 && max < 65536 ? max : 65536); i++)
            close(static_cast<int>(i));
    }
    std::vector<char *> argv;
    for (const std::string &w : words)
        argv.push_back(const_cast<char *>(w.c_str()));
    argv.push_back(nullptr);
    execvp(argv[0], argv.data());
    // Reached only when exec failed. Descriptor 1 is the socket by now, so the parent reports this
    // text as child output.
    std::string msg = "Cannot run " + words[0] + ": " + strerror(errno) + "\n";
    ssize_t ignored = write(1, msg.data(), msg.size());
    (void)ignored;
    // _exit skips the exit handlers and the unwritten stdio buffers inherited from the parent,
    // which must not take effect twice.
    _exit(127);
}

void TagsRunnerStart(TagsRunner *r);
void TagsRunnerInput(XtPointer data, int *fd, XtInputId *id);

// Waits for the runner's own child and tells what became of it when that
// was not a success.
void reapChild(TagsRunner *r)
{
    int status = 0;
    pid_t got;
    while ((got = waitpid(r->pid, &status, 0)) < 0 && errno == EINTR) {
    }
    // Marks the runner idle before anything is reported; the removals that may follow in
    // TagsRunnerInput would otherwise be queued again.
    r->pid = 0;
    if (r->freePending)
        return;
    char text[200];
    if (got < 0)
        snprintf(text, sizeof text, "The tags command did not finish: %s.\n", strerror(errno));
    else if (WIFSIGNALED(status))
        snprintf(text, sizeof text, "The tags command was killed by signal %d.\n", WTERMSIG(status));
    else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        snprintf(text, sizeof text, "The tags command failed (exit status %d).\n", WEXITSTATUS(status));
    else
        return;
    report(r, text, TAGS_REPORT_OUTPUT);
}

void releaseRunner(TagsRunner *r)
{
    delete &queued(r->queuedNames);
    delete &queued(r->queuedRemovals);
    free(r);
}

void TagsRunnerInput(XtPointer data, int *fd, XtInputId *)
{
    auto *r = static_cast<TagsRunner *>(data);
    char buffer[8192];
    ssize_t n;
    while ((n = read(*fd, buffer, sizeof buffer - 1)) < 0 && errno == EINTR) {
    }
    if (n < 0 && errno == EAGAIN)
        return;
    if (n > 0) {
        buffer[n] = '\0';
        // A freed runner still reads, so that its child does not block on a full socket, but
        // nothing is reported any more.
        if (!r->freePending)
            report(r, buffer, TAGS_REPORT_OUTPUT);
        return;
    }
    // End of output, or a read error. The input is removed before the descriptor is closed, so Xt
    // does not watch a closed or reused number.
    XtRemoveInput(r->inputId);
    r->inputId = 0;
    close(r->fd);
    r->fd = -1;
    reapChild(r);
    if (r->freePending) {
        releaseRunner(r);
        return;
    }
    if (!queued(r->queuedNames).empty()) {
        report(r, nullptr, TAGS_REPORT_DONE);
        TagsRunnerStart(r);
        return;
    }
    if (!queued(r->queuedRemovals).empty()) {
        Names removals;
        removals.swap(queued(r->queuedRemovals));
        std::vector<const char *> names;
        for (const std::string &n : removals)
            names.push_back(n.c_str());
        names.push_back(nullptr);
        TagsRunnerRemoveFiles(r, names.data());
    }
    report(r, "Done.\n", TAGS_REPORT_DONE);
}

void failStart(TagsRunner *r, const char *message, int fds[2])
{
    if (fds) {
        close(fds[0]);
        close(fds[1]);
    }
    // Drops all waiting names, not just the chunk that failed, so a failed start is not repeated
    // by itself.
    queued(r->queuedNames).clear();
    report(r, message, TAGS_REPORT_ERROR);
}

void TagsRunnerStart(TagsRunner *r)
{
    if (queued(r->queuedNames).empty())
        return;
    std::vector<std::string> words = nextChunk(r);
    int fds[2];
    // Close-on-exec: no other child of the program keeps the output open.
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        failStart(r, "Cannot create socketpair !\n", nullptr);
        return;
    }
    if (words.size() < 2 || words[0].empty()) {
        failStart(r, "Cannot create arglist !\n", fds);
        return;
    }
    pid_t pid = fork();
    if (pid < 0) {
        failStart(r, "Cannot fork process !\n", fds);
        return;
    }
    if (pid == 0) {
        close(fds[0]);
        runChild(fds[1], words);
    }
    // The parent has to give up its copy of the child's end, or read would never see the end of
    // the output.
    close(fds[1]);
    // Set before the reports, so a callback that adds or removes files finds the runner busy and
    // only queues.
    r->pid = pid;
    r->fd = fds[0];
    report(r, shownCommand(words).c_str(), TAGS_REPORT_STARTED, pid);
    report(r, "\n", TAGS_REPORT_OUTPUT);
    r->inputId = XtAppAddInput(xjtApp, r->fd, (XtPointer)XtInputReadMask, TagsRunnerInput, r);
}

void runProc(TagsRunner *r)
{
    TagsRunnerStart(r);
}

// The file name of an etags section header: the text before the last ','
// (the size follows it; the name itself may hold commas).
std::string headerName(const char *header)
{
    // "a,b.c,120" gives "a,b.c"; a header without a comma is taken whole.
    const char *comma = strrchr(header, ',');
    return comma ? std::string(header, static_cast<size_t>(comma - header)) : std::string(header);
}

// Copies the tags file without the first section of each name, through a
// temporary file renamed over it after a complete write.
void rewriteWithout(TagsRunner *r, Names names)
{
    FILE *in = fopen(r->path, "r");
    if (!in)
        return;
    PdbAtomicFile out;
    int error = PdbAtomicOpen(&out, r->path);
    if (error) {
        fclose(in);
        char text[PATH_MAX + 100];
        snprintf(text, sizeof text, "Cannot rewrite %s: %s\n", r->path, strerror(error));
        report(r, text, TAGS_REPORT_OUTPUT);
        return;
    }
    char *line = nullptr, *header = nullptr;
    size_t lineSize = 0, headerSize = 0;
    bool skipping = false;
    ssize_t n;
    while ((n = getline(&line, &lineSize, in)) >= 0) {
        if (strcmp(line, "\f\n") == 0) {
            // The line after a form feed is the section's header. It has its own buffer so that
            // LINE still holds the form feed when both are written.
            ssize_t h = getline(&header, &headerSize, in);
            skipping = false;
            if (h >= 0) {
                std::string bare = headerName(std::string(header, strcspn(header, "\n")).c_str());
                for (auto it = names.begin(); it != names.end(); ++it)
                    if (*it == bare) {
                        // Each entry is used up by one section, so a later section of the same
                        // file stays. NAMES is a copy for this reason.
                        names.erase(it);
                        skipping = true;
                        break;
                    }
            }
            if (!skipping) {
                fputs(line, out.fp);
                if (h >= 0)
                    fwrite(header, 1, static_cast<size_t>(h), out.fp);
            }
            continue;
        }
        if (!skipping)
            fwrite(line, 1, static_cast<size_t>(n), out.fp);
    }
    bool readError = ferror(in);
    free(line);
    free(header);
    fclose(in);
    // A copy cut short by a read error must not replace the file, so it is thrown away and the old
    // tags stay.
    if (readError) {
        PdbAtomicAbort(&out);
        return;
    }
    error = PdbAtomicCommit(&out);
    if (error) {
        char text[PATH_MAX + 100];
        snprintf(text, sizeof text, "Cannot rewrite %s: %s\n", r->path, strerror(error));
        report(r, text, TAGS_REPORT_OUTPUT);
    }
}

}  // namespace

extern "C" TagsRunner *TagsRunnerCreate(const char *path, TagsReportProc reportProc, void *clientData)
{
    // Zeroing gives pid 0 (idle), no prefix and no pending free; fd is set to -1 by hand because 0
    // is a valid descriptor.
    auto *r = static_cast<TagsRunner *>(calloc(1, sizeof(TagsRunner)));
    r->path = strdup(path);
    r->report = reportProc;
    r->clientData = clientData;
    r->queuedNames = new Names;
    r->queuedRemovals = new Names;
    r->run = runProc;
    r->add = TagsRunnerAddFiles;
    r->remove = TagsRunnerRemoveFiles;
    r->fd = -1;
    return r;
}

extern "C" void TagsRunnerFree(TagsRunner *r)
{
    if (!r)
        return;
    free(r->path);
    r->path = nullptr;
    freeWords(r->commandPrefix);
    r->commandPrefix = nullptr;
    // With a child running, only this mark is left: TagsRunnerInput releases the runner when the
    // output ends. The child itself is not stopped.
    r->freePending = 1;
    if (r->pid == 0)
        releaseRunner(r);
}

extern "C" int TagsRunnerAddFiles(TagsRunner *r, const char *const *names, const char *command, const char *message)
{
    if (!names || !*names)
        return 1;
    if (message && *message) {
        report(r, message, TAGS_REPORT_OUTPUT);
        if (message[strlen(message) - 1] != '\n')
            report(r, "\n", TAGS_REPORT_OUTPUT);
    }
    // There is one prefix per runner, so names still waiting from an earlier call run with the new
    // command too.
    freeWords(r->commandPrefix);
    if (command && *command) {
        r->commandPrefix = XjtCreateArgList(command);
    } else {
        std::string etags = std::string(TagsInstallRoot()) + "/gnutools/etags";
        const char *words[] = {etags.c_str(), "-a", "-o", r->path};
        r->commandPrefix = static_cast<char **>(calloc(5, sizeof(char *)));
        for (int i = 0; i < 4; i++)
            r->commandPrefix[i] = strdup(words[i]);
    }
    appendNames(queued(r->queuedNames), names);
    if (r->pid == 0)
        TagsRunnerStart(r);
    return 0;
}

extern "C" int TagsRunnerRemoveFiles(TagsRunner *r, const char *const *names)
{
    // Rewriting puts a new file in place of the old one, so doing it now could lose what the
    // running child appends.
    if (r->pid != 0) {
        appendNames(queued(r->queuedRemovals), names);
        return 0;
    }
    Names list;
    appendNames(list, names);
    if (list.empty())
        return 0;
    std::string text = "Removing tags for ";
    for (size_t i = 0; i < list.size(); i++)
        text += (i ? " " : "") + list[i];
    text += "\n";
    report(r, text.c_str(), TAGS_REPORT_OUTPUT);
    TagsFile tags;
    // Opened only to learn the kind: a file of a kind other than 'e' is left unchanged.
    if (!TagsFileOpen(&tags, r->path))
        return 0;
    bool etags = tags.kind == 'e';
    TagsFileClose(&tags);
    if (etags)
        rewriteWithout(r, list);
    return 0;
}

extern "C" const char *TagsInstallRoot(void)
{
    if (installRoot.empty()) {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) {
            exe[n] = '\0';
            char *slash = strrchr(exe, '/');
            // "/opt/bin/tarvel" gives "/opt/bin"; for "/tarvel" the length 1 keeps the root slash.
            // The result is cached until TagsSetInstallRoot changes it.
            installRoot.assign(exe, slash && slash != exe ? static_cast<size_t>(slash - exe) : 1);
        } else {
            installRoot = ".";
        }
    }
    return installRoot.c_str();
}

extern "C" void TagsSetInstallRoot(const char *root)
{
    installRoot = root ? root : "";
}
