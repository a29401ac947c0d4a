// Text templates.
#include "toolkit/templ.h"

#include "base/paths.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unistd.h>

namespace {

// Expands text templates: plain text is copied, and "$" forms are replaced by parts of a file name
// or by the output of named macros. Callers build a linked list of macros with templ_init and
// templ_add, pass it to templ_expand, and release it with templ_free. templ_expand cuts the
// template into lines and hands each to Expander, which calls itself for macro arguments, so inner
// macros run before outer ones. Every macro procedure returns a malloc'd string that Expander
// frees. A failure anywhere stops the work and surfaces as the number of the line.
constexpr size_t kLineMax = 4095;   // characters of one expanded line
// Only the initial reservation of the output string, which still grows past it.
constexpr size_t kOutputStep = 4106;

char *dupString(const std::string &s) { return strdup(s.c_str()); }

char *macroUser(const char *, void *) { return strdup(xjtUSER ? xjtUSER : ""); }

char *macroHost(const char *, void *)
{
    char host[100];
    // One byte is held back because gethostname may leave a truncated name without a terminator;
    // the last byte is then set by hand.
    if (gethostname(host, sizeof host - 1) != 0)
        host[0] = '\0';
    host[sizeof host - 1] = '\0';
    return strdup(host);
}

char *timeText(const char *format)
{
    char buf[128];
    time_t now = time(nullptr);
    struct tm tmv;
    localtime_r(&now, &tmv);
    // A return of 0 leaves the buffer's contents undefined, so it is emptied before being copied.
    if (strftime(buf, sizeof buf, format, &tmv) == 0)
        buf[0] = '\0';
    return strdup(buf);
}

char *macroDate(const char *, void *) { return timeText("%d %B %Y"); }
char *macroTime(const char *, void *) { return timeText("%H:%M"); }

// Applies FN to each byte. The cast to unsigned char keeps bytes above 127 from turning negative;
// the ASCII functions return them unchanged.
char *mapChars(const char *arg, int (*fn)(int))
{
    std::string s(arg);
    for (char &c : s)
        c = static_cast<char>(fn(static_cast<unsigned char>(c)));
    return dupString(s);
}

// The POSIX locale's classes, whatever the process's locale is.
int asciiUpper(int c) { return (c >= 'a' && c <= 'z') ? c - 'a' + 'A' : c; }
int asciiLower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }
bool asciiAlpha(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool asciiAlnum(int c) { return asciiAlpha(c) || (c >= '0' && c <= '9'); }

char *macroUpper(const char *arg, void *) { return mapChars(arg, asciiUpper); }
char *macroLower(const char *arg, void *) { return mapChars(arg, asciiLower); }

char *macroCapitalize(const char *arg, void *)
{
    std::string s(arg);
    if (!s.empty())
        s[0] = static_cast<char>(asciiUpper(static_cast<unsigned char>(s[0])));
    return dupString(s);
}

// Replaces each byte that is not an ASCII letter or digit with "_", and a leading digit too:
// "9a-b" becomes "_a_b".
char *macroIdentifier(const char *arg, void *)
{
    std::string s(arg);
    for (size_t i = 0; i < s.size(); ++i) {
        int c = static_cast<unsigned char>(s[i]);
        if (!asciiAlnum(c) || (i == 0 && !asciiAlpha(c)))
            s[i] = '_';
    }
    return dupString(s);
}

// Cuts at the last dot and keeps any directory: "src/a.tar.gz" gives "src/a.tar". Without a dot
// the argument comes back whole.
char *macroBasename(const char *arg, void *)
{
    const char *dot = strrchr(arg, '.');
    return dot ? dupString(std::string(arg, dot - arg)) : strdup(arg);
}

// The text after the last dot, "gz" for "a.tar.gz", or an empty string when there is no dot.
char *macroSuffix(const char *arg, void *)
{
    const char *dot = strrchr(arg, '.');
    return strdup(dot ? dot + 1 : "");
}

bool isNameChar(char c) { return asciiAlnum(static_cast<unsigned char>(c)) || c == '_'; }

struct Expander {
    templ_macro *list;
    const char *fileName;
    void *userArg;

    // Appends TEXT to OUT unless the line would pass its limit.
    static bool append(std::string &out, const char *text, size_t n)
    {
        // Exactly 4095 characters still fit. On refusal OUT is left as it was, with no partial
        // copy.
        if (out.size() + n > kLineMax)
            return false;
        out.append(text, n);
        return true;
    }

    // Index of the parenthesis that closes the "$(" whose '(' is at OPEN
    // in [begin, end); END when never closed.
    static const char *closing(const char *open, const char *end)
    {
        // Counting depth lets arguments hold balanced parentheses: in "$(upper a(b)c)" the first
        // ")" only brings the depth back to 1, and the last one closes the call.
        int depth = 0;
        for (const char *p = open; p < end; ++p) {
            if (*p == '(')
                ++depth;
            else if (*p == ')' && --depth == 0)
                return p;
        }
        return end;
    }

    // Expands [p, end) (one line, or an argument) into OUT.
    bool expand(const char *p, const char *end, std::string &out)
    {
        const char *fn = fileName ? fileName : "";
        while (p < end) {
            if (*p != '$') {
                const char *q = p;
                while (q < end && *q != '$')
                    ++q;
                if (!append(out, p, q - p))
                    return false;
                p = q;
                continue;
            }
            // A "$" at the very end stands for itself; handling it here also makes reading p[1]
            // below valid.
            if (p + 1 >= end) {
                if (!append(out, "$", 1))
                    return false;
                ++p;
                continue;
            }
            if (p[1] == '@') {
                if (!append(out, fn, strlen(fn)))
                    return false;
                p += 2;
                continue;
            }
            if (p[1] == '(' && end - p >= 5 && p[2] == '@' && (p[3] == 'D' || p[3] == 'F') &&
                p[4] == ')') {
                // For "src/a.c", "$(@D)" gives "src" and "$(@F)" gives "a.c". Without a slash, D
                // adds nothing and F gives the whole name.
                const char *slash = strrchr(fn, '/');
                bool ok = p[3] == 'D' ? (slash ? append(out, fn, slash - fn) : true)
                                      : append(out, slash ? slash + 1 : fn,
                                               strlen(slash ? slash + 1 : fn));
                if (!ok)
                    return false;
                p += 5;
                continue;
            }
            if (p[1] == '(' && p + 2 < end && asciiAlpha(static_cast<unsigned char>(p[2]))) {
                const char *name = p + 2;
                const char *nameEnd = name;
                while (nameEnd < end && isNameChar(*nameEnd))
                    ++nameEnd;
                const char *close = closing(p + 1, end);
                // An unclosed call takes the rest of the range as its argument, and scanning then
                // ends there.
                const char *next = close < end ? close + 1 : end;
                std::string macroName(name, nameEnd - name);
                templ_macro *m = list;
                // The first match wins, so a macro added later hides an earlier one of the same
                // name. Entries without a name are skipped.
                while (m && (!m->name || macroName != m->name))
                    m = m->next;
                // An unknown macro is copied verbatim up to its closing parenthesis, so macros
                // nested in its argument stay unexpanded too.
                if (!m) {
                    if (!append(out, p, next - p))
                        return false;
                    p = next;
                    continue;
                }
                const char *arg = nameEnd;
                while (arg < close && (*arg == ' ' || *arg == '\t'))
                    ++arg;
                std::string expanded;
                // The argument is expanded into its own string, which has the same 4095 character
                // limit as a line.
                if (!expand(arg, close, expanded))
                    return false;
                char *value = m->procedure ? m->procedure(expanded.c_str(), userArg) : nullptr;
                // A missing procedure and a NULL result both fail the whole line, so a macro with
                // nothing to say must return an empty string.
                if (!value)
                    return false;
                bool ok = append(out, value, strlen(value));
                free(value);
                if (!ok)
                    return false;
                p = next;
                continue;
            }
            // Any other "$" pair is copied as it stands, both characters at once. "$$(USER)"
            // therefore stays unchanged, since the second "$" no longer starts a call.
            if (!append(out, p, 2))
                return false;
            p += 2;
        }
        return true;
    }
};

} // namespace

extern "C" {

// Puts a macro at the head of LIST and returns the previous head. The strings are not copied, so
// they must outlive the list. When allocation fails the list is unchanged, yet the return value is
// the same.
templ_macro *templ_add(templ_macro **list, const char *name, const char *description,
                       templ_proc procedure)
{
    templ_macro *old = list ? *list : nullptr;
    auto *m = static_cast<templ_macro *>(malloc(sizeof(templ_macro)));
    if (!m || !list) {
        free(m);
        return old;
    }
    m->name = name;
    m->description = description;
    m->procedure = procedure;
    m->next = old;
    *list = m;
    return old;
}

// Adds to whatever *LIST already holds, so the caller must set it to NULL or a valid list first.
void templ_init(templ_macro **list)
{
    templ_add(list, "USER", "Username", macroUser);
    templ_add(list, "HOST", "Hostname", macroHost);
    templ_add(list, "DATE", "Current date", macroDate);
    templ_add(list, "TIME", "Current time", macroTime);
    templ_add(list, "upper", "Uppecase string", macroUpper);
    templ_add(list, "lower", "Lowercase string", macroLower);
    templ_add(list, "capitalize", "Capitalize string", macroCapitalize);
    templ_add(list, "identifier", "Cast to identifier", macroIdentifier);
    templ_add(list, "basename", "Basename of the file", macroBasename);
    templ_add(list, "suffix", "Suffix of the file", macroSuffix);
}

// Frees the nodes only, not their names or descriptions, and leaves *LIST NULL so the list can be
// filled again.
void templ_free(templ_macro **list)
{
    if (!list)
        return;
    templ_macro *m = *list;
    while (m) {
        // Read before the node is freed, as it is out of reach afterwards.
        templ_macro *next = m->next;
        free(m);
        m = next;
    }
    *list = nullptr;
}

// Returns 0 on success, with *RESULT a malloc'd string the caller frees, or the 1-based number of
// the failing line, with *RESULT untouched. A NULL template counts as empty.
int templ_expand(templ_macro *list, const char *fileName, const char *templateText,
                 char **result, void *userArg)
{
    Expander ex{list, fileName, userArg};
    std::string output;
    output.reserve(kOutputStep);
    const char *p = templateText ? templateText : "";
    int lineNo = 0;
    while (*p) {
        ++lineNo;
        const char *nl = strchr(p, '\n');
        // Each line is expanded alone, so a macro call cannot continue past a newline. The newline
        // itself does not count towards the line limit.
        const char *end = nl ? nl : p + strlen(p);
        std::string line;
        if (!ex.expand(p, end, line))
            return lineNo;
        output += line;
        if (nl)
            output += '\n';
        p = nl ? nl + 1 : end;
    }
    char *copy = strdup(output.c_str());
    // An empty template never enters the loop, so 1 is returned in place of a line count of 0,
    // which would read as success.
    if (!copy)
        return lineNo > 0 ? lineNo : 1;
    if (result)
        *result = copy;
    else
        free(copy);
    return 0;
}

} // extern "C"
