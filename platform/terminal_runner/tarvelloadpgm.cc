// tarvelloadpgm COMMAND [ARGUMENTS]: runs COMMAND with the words of
// ARGUMENTS (one text, split with the quoting rules of the IDE's command
// lines, never by a shell), prints how it ended and, when standard input
// is a terminal, waits for Return so that the terminal stays open.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "base/strpkg.h"

int main(int argc, char **argv)
{
    if (argc < 2 || !argv[1][0]) {
        fprintf(stderr, "usage: tarvelloadpgm COMMAND [ARGUMENTS]\n");
        return 2;
    }
    std::vector<char *> args{argv[1]};
    // A blank argument text is no argument (the splitter would make it one
    // empty word).
    bool arguments = argc > 2 && argv[2][strspn(argv[2], " \t\n\v\f\r")];
    char **words = arguments ? XjtCreateArgList(argv[2]) : nullptr;
    for (char **w = words; w && *w; w++)
        args.push_back(*w);
    // Further words are taken as they are.
    for (int i = 3; i < argc; i++)
        args.push_back(argv[i]);
    args.push_back(nullptr);

    fflush(nullptr);
    pid_t pid = fork();
    if (pid < 0) {
        perror("tarvelloadpgm: fork");
        return 127;
    }
    if (pid == 0) {
        execvp(args[0], args.data());
        fprintf(stderr, "tarvelloadpgm: can't run `%s': %s\n", args[0], strerror(errno));
        _exit(127);
    }
    // The terminal's interrupt goes to the program; the runner stays to
    // tell how it ended.
    signal(SIGINT, SIG_IGN);
    signal(SIGQUIT, SIG_IGN);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    int result = 0;
    if (WIFSIGNALED(status)) {
        printf("\n`%s' was ended by signal %d (%s).\n", argv[1], WTERMSIG(status), strsignal(WTERMSIG(status)));
        result = 128 + WTERMSIG(status);
    } else {
        result = WEXITSTATUS(status);
        printf("\n`%s' exited with status %d.\n", argv[1], result);
    }
    XjtDestroyArgList(words);
    if (isatty(0)) {
        printf("Press Return to close this window.");
        fflush(stdout);
        int c;
        while ((c = getchar()) != EOF && c != '\n') {
        }
    }
    fflush(stdout);
    return result;
}
