// File-type rules.
#include "toolkit/filetype.h"

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Loading stops without an error at this many rules; lines after the 250th rule are neither used
// nor checked.
constexpr int kMaxRules = 250;
// Content rules see just this much of a file, so a byte further in does not satisfy a '?' rule.
constexpr size_t kHeadBytes = 4096;

// The strings are not copies: they point into the buffer of ruleSet, which parseLine() cuts up in
// place, or at empty literals. They stay valid until CheckFileTypeReset() frees the buffer.
struct FileTypeRule {
    char kind;            // '.', '^', '!', '?' or '['
    const char *text;     // suffix, prefix or interpreter text; section: option text
    const char *module;   // result with its marker
    const char *option;   // option word or NULL; section: its name
    int byteValue;        // '?' rules
};

struct RuleSet {
    bool loaded = false;
    char *buffer = nullptr;
    FileTypeRule rules[kMaxRules];
    int count = 0;
};

// Shared by CheckFileType() and GetModuleOption(). The first call that names a rule file loads it,
// and later calls ignore their ruleFile until a reset. There is no locking.
RuleSet ruleSet;

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char *skipBlanks(char *p)
{
    while (isBlank(*p))
        ++p;
    return p;
}

// Cuts a word at the first blank or tab; returns the character after it.
char *cutWord(char *p)
{
    while (*p && !isBlank(*p))
        ++p;
    if (*p)
        *p++ = '\0';
    return p;
}

// Parses the result (module, optional ", option") at P into RULE.
bool parseResult(char *p, FileTypeRule &rule)
{
    p = skipBlanks(p);
    if (!*p)
        return false;
    rule.module = p;
    char *comma = strchr(p, ',');
    // "sh, fast more" gives the module sh and the option fast: the option ends at its first blank,
    // and an empty one becomes null.
    if (comma) {
        *comma = '\0';
        char *opt = skipBlanks(comma + 1);
        cutWord(opt);
        rule.option = *opt ? opt : nullptr;
    }
    return true;
}

// Parses one line (NUL-terminated, without its newline). Returns 1 for a
// rule, 0 for a line to ignore, -1 for a syntax error.
int parseLine(char *line, FileTypeRule &rule)
{
    rule = FileTypeRule{};
    switch (line[0]) {
    case '\0':
    case '\t':
    case ' ':
    case '#':
    case ';':
        return 0;
    case '.':
    case ',': {
        rule.kind = '.';
        // The dot is part of the suffix, whereas a leading comma is dropped: ",rc sh" matches
        // names that end in rc.
        rule.text = line[0] == '.' ? line : line + 1;
        char *rest = cutWord(line[0] == '.' ? line : line + 1);
        return parseResult(rest, rule) ? 1 : -1;
    }
    case '^':
    case '!': {
        rule.kind = line[0];
        char *p = line + 1;
        char *rest;
        if (*p == '"') {
            rule.text = ++p;
            char *q = strchr(p, '"');
            if (!q)
                return -1;
            *q = '\0';
            rest = q + 1;
        } else {
            rule.text = p;
            rest = cutWord(p);
        }
        return parseResult(rest, rule) ? 1 : -1;
    }
    case '?': {
        rule.kind = '?';
        char *end = nullptr;
        long v = strtol(line + 1, &end, 10);
        // Missing digits or a value that does not fit one byte is a syntax error. "?0 bin" is
        // valid and matches a file with a zero byte in its head.
        if (end == line + 1 || v < 0 || v > 255)
            return -1;
        rule.byteValue = static_cast<int>(v);
        rule.text = "";
        return parseResult(end, rule) ? 1 : -1;
    }
    case '[': {
        char *close = strchr(line, ']');
        if (!close)
            return -1;
        *close = '\0';
        rule.kind = '[';
        rule.option = line + 1;
        // The text as written: a language module reads it as its user
        // keywords, each after a blank.
        rule.text = close + 1;
        rule.module = "";
        return 1;
    }
    default:
        return -1;
    }
}

int loadRules(const char *path)
{
    // Set before the file is opened, so a failure is reported once. Later calls go on with the
    // rules read up to then, possibly none, until a reset. The codes are -1 for open, -2 for a
    // syntax error, -3 for fstat, and -4 for no memory or no data.
    ruleSet.loaded = true;
    int fd = open(path, O_RDONLY);
    if (fd < 0)
        return -1;
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -3;
    }
    size_t size = st.st_size > 0 ? static_cast<size_t>(st.st_size) : 0;
    char *buf = static_cast<char *>(malloc(size + 1));
    if (!buf) {
        close(fd);
        return -4;
    }
    size_t got = 0;
    while (got < size) {
        ssize_t n = read(fd, buf + got, size - got);
        if (n <= 0)
            break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got == 0) {
        free(buf);
        return -4;
    }
    buf[got] = '\0';
    ruleSet.buffer = buf;
    char *p = buf;
    while (*p && ruleSet.count < kMaxRules) {
        char *nl = strchr(p, '\n');
        if (nl)
            *nl = '\0';
        FileTypeRule rule;
        int r = parseLine(p, rule);
        if (r < 0)
            return -2;
        if (r > 0)
            ruleSet.rules[ruleSet.count++] = rule;
        if (!nl)
            break;
        p = nl + 1;
    }
    return 1;
}

// Compares at len rather than at the terminating NUL, so CheckFileType() can hide a suffix by
// shortening len.
bool endsWith(const char *name, size_t len, const char *suffix)
{
    size_t sl = strlen(suffix);
    return sl <= len && memcmp(name + len - sl, suffix, sl) == 0;
}

// The first bytes of a file, read once per classification.
struct FileHead {
    bool read = false;
    char bytes[kHeadBytes];
    size_t size = 0;
    size_t firstLine = 0;

    void load(const char *path)
    {
        if (read)
            return;
        // Set before opening, so a file that cannot be opened is tried just once. size and
        // firstLine then stay 0, and rules with a non-empty text do not match.
        read = true;
        int fd = open(path, O_RDONLY);
        if (fd < 0)
            return;
        while (size < kHeadBytes) {
            ssize_t n = ::read(fd, bytes + size, kHeadBytes - size);
            if (n <= 0)
                break;
            size += static_cast<size_t>(n);
        }
        close(fd);
        const void *nl = memchr(bytes, '\n', size);
        firstLine = nl ? static_cast<size_t>(static_cast<const char *>(nl) - bytes) : size;
    }
    bool lineStartsWith(const char *text) const
    {
        size_t tl = strlen(text);
        return tl <= firstLine && memcmp(bytes, text, tl) == 0;
    }
    bool lineContains(const char *text) const
    {
        size_t tl = strlen(text);
        if (tl == 0)
            return true;
        for (size_t i = 0; i + tl <= firstLine; ++i)
            if (memcmp(bytes + i, text, tl) == 0)
                return true;
        return false;
    }
};

} // namespace

extern "C" {

// Walks the rules in file order. A matching result without a marker ends the search, while '>' and
// '&' normally let it go on. Returns 0 for a match, 1 for none, or the negative code of
// loadRules(). The strings handed out belong to the rule buffer and must not be freed.
int CheckFileType(const char *ruleFile, const char *fileName, const char **module,
                  const char **option, int flags)
{
    if (!ruleSet.loaded && ruleFile) {
        int r = loadRules(ruleFile);
        if (r != 1)
            return r;
    }
    if (!fileName)
        return 1;
    size_t len = strlen(fileName);
    FileHead head;
    const FileTypeRule *fallback = nullptr;
    for (int i = 0; i < ruleSet.count; ++i) {
        const FileTypeRule &rule = ruleSet.rules[i];
        bool match = false;
        switch (rule.kind) {
        case '.':
            match = endsWith(fileName, len, rule.text);
            break;
        case '^':
        case '!':
        case '?':
            // Skipped before head.load(), so with this flag the file is not opened and need not
            // exist.
            if (flags & XJT_FT_SUFFIX_ONLY)
                continue;
            head.load(fileName);
            if (rule.kind == '^')
                match = head.lineStartsWith(rule.text);
            else if (rule.kind == '!')
                match = head.lineStartsWith("#!") && head.lineContains(rule.text);
            else
                match = memchr(head.bytes, rule.byteValue, head.size) != nullptr;
            break;
        default:
            continue;
        }
        if (!match)
            continue;
        if (rule.module[0] == '>') {
            if (flags & XJT_FT_STRIP_YIELDS) {
                if (module)
                    *module = rule.module + 1;
                if (option)
                    *option = rule.option;
                return 0;
            }
            // Hides the suffix from the rules that follow, which makes their order matter: for
            // notes.c.gz a '>' rule on .gz cuts len from 10 to 7, and a .c rule placed after it
            // matches, while one placed before it does not.
            if (rule.kind == '.')
                len -= strlen(rule.text);
            continue;
        }
        if (rule.module[0] == '&') {
            // Kept in case no unmarked rule matches; a later '&' match replaces an earlier one.
            fallback = &rule;
            continue;
        }
        if (module)
            *module = rule.module;
        if (option)
            *option = rule.option;
        return 0;
    }
    if (!fallback)
        return 1;
    if (module)
        *module = fallback->module + 1;
    if (option)
        *option = fallback->option;
    return 0;
}

const char *GetModuleOption(const char *ruleFile, const char *module)
{
    if (!ruleSet.loaded && ruleFile && loadRules(ruleFile) != 1)
        return nullptr;
    if (!module)
        return nullptr;
    // The first section with exactly this name wins, and case counts.
    for (int i = 0; i < ruleSet.count; ++i)
        if (ruleSet.rules[i].kind == '[' && strcmp(ruleSet.rules[i].option, module) == 0)
            return ruleSet.rules[i].text;
    return nullptr;
}

// Invalidates the strings handed out earlier, and lets the next call load a rule file again.
void CheckFileTypeReset(void)
{
    free(ruleSet.buffer);
    ruleSet.buffer = nullptr;
    ruleSet.count = 0;
    ruleSet.loaded = false;
}

} // extern "C"
