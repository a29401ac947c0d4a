// Fields of parameter lists, and checks of files with their messages.
#include "toolkit/params.h"

#include "base/i18n.h"
#include "toolkit/dialogs.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

extern "C" {
// Cuts single fields out of parameter lists separated by commas or semicolons, and checks files
// before an operation. GetParameter and GetParameterExt end in GetParameterN, which names the
// current configuration file and line, held in two globals, when a field is missing. err_msg picks
// a check by its code and hands the path to showError or askOverwrite, which fill a message buffer
// and pass it to condit.
const char *xjtConfigFileName = nullptr;
unsigned long xjtConfigFileLine = 0;
}

namespace {

constexpr size_t kMessageSize = 1000;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

void showMissingParameter()
{
    const char *text = tvi18n_gettext("Not enough one or more parameters.");
    char message[kMessageSize];
    // The place is named when both globals are set, as in menu.cfg(12).
    if (xjtConfigFileName && *xjtConfigFileName && xjtConfigFileLine != 0)
        snprintf(message, sizeof message, "%s(%lu):  %s", xjtConfigFileName, xjtConfigFileLine, text);
    else
        snprintf(message, sizeof message, "%s", text);
    condit(nullptr, "Error", 1, message, nullptr, 0, 1, 2);
}

int showError(Widget widget, const char *format, const char *word, const char *path)
{
    char message[kMessageSize];
    if (word)
        snprintf(message, sizeof message, tvi18n_gettext(format), tvi18n_gettext(word), path);
    else
        snprintf(message, sizeof message, tvi18n_gettext(format), path);
    return condit(widget, "Error", 1, message, nullptr, 0, 1, 2);
}

int askOverwrite(Widget widget, const char *format, const char *path)
{
    char message[kMessageSize];
    snprintf(message, sizeof message, tvi18n_gettext(format), path,
             tvi18n_gettext("\nDo you wish to write over it?"));
    int r = condit(widget, "Warning", 4, message, "Overwrite\0Cancel\0", 2, 1, 3);
    switch (r) {
    case 1:
        unlink(path);
        return 1;
    case 2:
        return 2;
    // A result of 0 has to become 3, because err_msg returns 0 for a passed check.
    case 0:
        return 3;
    default:
        return -2;
    }
}

bool canCreate(const char *path)
{
    // O_EXCL makes the open fail on an existing file, so the unlink below can remove just the file
    // made here.
    int fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0200);
    if (fd >= 0) {
        close(fd);
        unlink(path);
        return true;
    }
    if (errno != EEXIST)
        return false;
    // The file is there already: opening it without O_TRUNC tests write access and keeps the
    // contents.
    fd = open(path, O_WRONLY);
    if (fd < 0)
        return false;
    close(fd);
    return true;
}

bool canOpenForWriting(const char *path)
{
    int fd = open(path, O_WRONLY);
    if (fd >= 0) {
        close(fd);
        return true;
    }
    if (errno != ENOENT)
        return false;
    fd = open(path, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0)
        return false;
    close(fd);
    unlink(path);
    return true;
}

} // namespace

extern "C" {

// Walks the list once and refills BUFFER from its start for each field, so that the wanted one is
// left there at the end. For the list a, "b;c", d and n = 2 the first comma makes FIELDS 1, the
// quotes shield the semicolon, and the next comma makes it 2 with b;c in BUFFER.
int GetParameterN(const char *list, char *buffer, size_t size, int n, int mode)
{
    int count = n < 0 ? -n : n;
    int fields = 0;
    if (!buffer || size == 0)
        return 0;
    if (!list || !*list) {
        buffer[0] = '\0';
    } else {
        bool quotes = mode != 16;
        size_t out = 0;
        char openQuote = 0;
        const char *p = list;
        auto put = [&](char c) {
            if (out < size - 1)
                buffer[out++] = c;
        };
        while (fields != count && *p) {
            char c = *p;
            if (quotes && (c == '"' || c == '\'') && (!openQuote || c == openQuote)) {
                if (openQuote || p[1] == c) {
                    // The NUL ends the field's text here, so characters between the closing quote
                    // and the next separator are not seen by string functions.
                    put('\0');
                    if (!openQuote)
                        ++p; // second quote of a doubled pair
                    openQuote = 0;
                } else {
                    openQuote = c;
                    out = 0;
                }
                ++p;
            } else if (!openQuote && (c == ',' || c == ';')) {
                ++fields;
                ++p;
                if (fields == count)
                    break;
                while (*p && isBlank(*p))
                    ++p;
                out = 0;
            } else if (c == '\\' && p[1]) {
                // A backslash takes the next character literally, also a separator or quote, apart
                // from \n and \t; one at the very end of the list is copied as it is.
                char e = p[1];
                put(e == 'n' ? '\n' : e == 't' ? '\t' : e);
                p += 2;
            } else {
                put(c);
                ++p;
            }
        }
        // The last field has no separator behind it, so the end of the list counts it: a,b gives 2
        // for n = 2 and also for n = -3, and a list that ends in a comma has an empty last field.
        if (!*p && fields != count)
            ++fields;
        buffer[out < size ? out : size - 1] = '\0';
    }
    if (fields == count || n <= 0)
        return fields;
    showMissingParameter();
    return 0;
}

int GetParameterExt(const char *list, char *buffer, int n, int mode)
{
    return GetParameterN(list, buffer, XJT_PARAMETER_MAX, n, mode);
}

int GetParameter(const char *list, char *buffer, int n)
{
    return GetParameterExt(list, buffer, n, 9999);
}

int err_msg(Widget widget, const char *path, int code)
{
    if (!path)
        path = "";
    // The sign is split off first: -2 reports that the file can't be created without trying, while
    // 2 reports it after canCreate has failed. Code 0 has no negative form and so always checks.
    bool check = code >= 0;
    int op = code < 0 ? -code : code;
    static const char *const cant = "Can't %s the file\n^b`%s'^b.";
    switch (op) {
    case 0:
        if (check && access(path, F_OK) != 0)
            return 0;
        return askOverwrite(widget, "The file\n^b`%s'^b\nalready exists.%s", path);
    case 1:
        if (check && access(path, F_OK) == 0)
            return 0;
        return showError(widget, cant, "find", path);
    case 2:
        if (check && canCreate(path))
            return 0;
        return showError(widget, cant, "create", path);
    case 4:
        if (check && access(path, R_OK) == 0)
            return 0;
        return showError(widget, cant, "read", path);
    case 6:
        if (check && canOpenForWriting(path))
            return 0;
        return showError(widget, cant, "open", path);
    case 8:
        return showError(widget, "Invalid format of the file\n^b`%s'^b.", nullptr, path);
    case 10:
        return askOverwrite(widget, "The file\n^b`%s'^b\nhas been changed.%s", path);
    case 11:
        return showError(widget, "Not enough memory to load the program\n^b`%s'^b.", nullptr, path);
    default:
        return 0;
    }
}

int err_msg_(Widget *widget, const char *path, int *code)
{
    return err_msg(widget ? *widget : nullptr, path, code ? *code : 0);
}

int ins_mem(void)
{
    return condit(nullptr, "Error", 1, "Insufficient memory!", nullptr, 0, 1, 2);
}

} // extern "C"
