// Make text functions: references, GNU make functions, '%' patterns.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <string>
#include <string_view>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"

namespace {

// One row ties a name, as written in a reference, to its PDB_FN_ code. maxArgs is where argument
// splitting stops, not a count that is checked: surplus commas stay in the last argument and short
// lists are padded. 0 means no limit.
struct FunctionEntry {
    const char *name;
    int code;
    int maxArgs;
};

// Both lookups walk this table until the null name, so the last row must stay last. matchFunction
// compares whole names, so "filter" and "filter-out" can stand in either order. The rows with a
// limit of 0 (or, and, call) are handled in runLazyFunction, because the padding in runFunction
// relies on a positive limit.
const FunctionEntry functionTable[] = {
    {"shell", PDB_FN_SHELL, 1},         {"wildcard", PDB_FN_WILDCARD, 1},  {"addprefix", PDB_FN_ADDPREFIX, 2},
    {"addsuffix", PDB_FN_ADDSUFFIX, 2}, {"patsubst", PDB_FN_PATSUBST, 3},  {"subst", PDB_FN_SUBST, 3},
    {"dir", PDB_FN_DIR, 1},             {"notdir", PDB_FN_NOTDIR, 1},      {"suffix", PDB_FN_SUFFIX, 1},
    {"basename", PDB_FN_BASENAME, 1},   {"strip", PDB_FN_STRIP, 1},        {"findstring", PDB_FN_FINDSTRING, 2},
    {"filter", PDB_FN_FILTER, 2},       {"filter-out", PDB_FN_FILTER_OUT, 2},
    {"foreach", PDB_FN_FOREACH, 3},     {"if", PDB_FN_IF, 3},              {"or", PDB_FN_OR, 0},
    {"and", PDB_FN_AND, 0},             {"call", PDB_FN_CALL, 0},          {"value", PDB_FN_VALUE, 1},
    {"origin", PDB_FN_ORIGIN, 1},       {"flavor", PDB_FN_FLAVOR, 1},      {"sort", PDB_FN_SORT, 1},
    {"word", PDB_FN_WORD, 2},           {"words", PDB_FN_WORDS, 1},        {"wordlist", PDB_FN_WORDLIST, 3},
    {"firstword", PDB_FN_FIRSTWORD, 1}, {"lastword", PDB_FN_LASTWORD, 1},  {"join", PDB_FN_JOIN, 2},
    {"abspath", PDB_FN_ABSPATH, 1},     {"realpath", PDB_FN_REALPATH, 1},  {"eval", PDB_FN_EVAL, 1},
    {"error", PDB_FN_ERROR, 1},         {"warning", PDB_FN_WARNING, 1},    {"info", PDB_FN_INFO, 1},
    {nullptr, -1, 0},
};

const char *const specialTargets[] = {
    ".PHONY", ".SUFFIXES", ".DEFAULT", ".PRECIOUS", ".INTERMEDIATE",
    ".SECONDARY", ".IGNORE", ".SILENT", ".EXPORT_ALL_VARIABLES", nullptr,
};

bool isSpace(char c)
{
    return pdbIsBlank(c);
}

// Appends to out without clearing it, so text already gathered by the caller stays in front. No
// blank is put before the first part. An empty part still gets its separator.
void join(std::string &out, const std::vector<std::string> &parts)
{
    for (size_t i = 0; i < parts.size(); i++) {
        if (i)
            out += ' ';
        out += parts[i];
    }
}

// Splits the raw argument text at top-level commas into at most maxArgs
// arguments; the last one keeps the rest, commas included.
std::vector<std::string_view> splitArguments(std::string_view text, int maxArgs)
{
    // The result holds views into text, which must outlive them. There is at least one argument,
    // since the rest after the last split is pushed even when it is empty.
    std::vector<std::string_view> args;
    int depth = 0;
    size_t start = 0;
    // With a limit of 2, "a,b,c" gives "a" and "b,c": once one argument is stored the scan stops
    // and the rest is taken whole. With a limit of 1 the loop body does not run at all.
    for (size_t i = 0; i < text.size() && (maxArgs <= 0 || (int)args.size() < maxArgs - 1); i++) {
        char c = text[i];
        // Round and curly brackets share one counter, so a comma inside a nested reference such as
        // $(subst a,b,c) does not split the outer list. A stray closing bracket at depth 0 is
        // plain text.
        if (c == '(' || c == '{')
            depth++;
        else if ((c == ')' || c == '}') && depth > 0)
            depth--;
        else if (c == ',' && depth == 0) {
            args.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    args.push_back(text.substr(start));
    return args;
}

// A pattern with its wildcard found and escapes removed.
struct Pattern {
    std::string text;
    long percent = -1; // position of the wildcard, -1 when none
};

// PdbFindPercent removes the escapes inside p.text and shortens it in place, so the string is cut
// to its new length afterwards. The wildcard is kept as an offset, not a pointer, because a
// Pattern is copied and moved and its buffer may change address.
Pattern makePattern(std::string_view raw)
{
    Pattern p;
    p.text.assign(raw);
    char *start = p.text.data();
    char *pct = PdbFindPercent(start);
    p.text.resize(strlen(start));
    p.percent = pct ? pct - start : -1;
    return p;
}

// Whether word matches the pattern; the stem's bounds in *stemStart/Len.
bool matches(const Pattern &p, std::string_view word, size_t *stemStart = nullptr, size_t *stemLen = nullptr)
{
    if (p.percent < 0)
        return word == p.text;
    std::string_view front(p.text.data(), p.percent);
    std::string_view back(p.text.data() + p.percent + 1, p.text.size() - p.percent - 1);
    // Keeps the front and back from sharing characters: "a%a" does not match "a", though that word
    // both starts and ends with "a". It also keeps the substr offsets below in range.
    if (word.size() < front.size() + back.size())
        return false;
    if (word.substr(0, front.size()) != front || word.substr(word.size() - back.size()) != back)
        return false;
    if (stemStart)
        *stemStart = front.size();
    if (stemLen)
        *stemLen = word.size() - front.size() - back.size();
    return true;
}

// Replaces the words of text that equal word, keeping the rest verbatim.
void substWords(std::string_view word, std::string_view replacement, std::string_view text, std::string &out)
{
    size_t i = 0;
    while (i < text.size()) {
        if (isSpace(text[i])) {
            out += text[i++];
            continue;
        }
        size_t start = i;
        while (i < text.size() && !isSpace(text[i]))
            i++;
        std::string_view w = text.substr(start, i - start);
        if (w == word)
            out.append(replacement);
        else
            out.append(w);
    }
}

// With "%.c" and "%.o", the text "a.c b.h" becomes "a.o b.h": for a.c the stem "a" takes the place
// of the '%' in the replacement, while b.h does not match and passes through. A replacement
// without a wildcard stands for the whole word.
void patsubst(std::string_view pattern, std::string_view replacement, std::string_view text, std::string &out)
{
    Pattern pat = makePattern(pattern);
    if (pat.percent < 0) {
        // Without a wildcard make substitutes whole words in place.
        substWords(pat.text, replacement, text, out);
        return;
    }
    Pattern rep = makePattern(replacement);
    std::vector<std::string> parts;
    for (auto w : pdbWords(text)) {
        size_t stemStart = 0, stemLen = 0;
        if (!matches(pat, w, &stemStart, &stemLen)) {
            parts.emplace_back(w);
        } else if (rep.percent < 0) {
            parts.push_back(rep.text);
        } else {
            // Just the first unquoted '%' of the replacement receives the stem; later ones are
            // copied as they are.
            std::string r = rep.text.substr(0, rep.percent);
            if (pat.percent >= 0)
                r.append(w.substr(stemStart, stemLen));
            r.append(rep.text.substr(rep.percent + 1));
            parts.push_back(r);
        }
    }
    join(out, parts);
}

void subst(std::string_view from, std::string_view to, std::string_view text, std::string &out)
{
    // An empty search text would be found at pos again and again without moving on, so it is
    // handled first: the replacement is added once, at the end of the text.
    if (from.empty()) {
        out.append(text);
        out.append(to);
        return;
    }
    size_t pos = 0;
    for (;;) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos)
            break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // The search resumes behind the hit, so inserted text is not searched again and hits do
        // not overlap: replacing "aa" by "x" in "aaa" gives "xa".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
}

// dir, notdir, suffix and basename, word by word as make does them.
void pathPart(int code, std::string_view text, std::string &out)
{
    std::vector<std::string> parts;
    for (auto w : pdbWords(text)) {
        size_t slash = w.rfind('/');
        size_t dot = w.rfind('.');
        // A dot counts only behind the last slash. In "src.d/main" it belongs to the directory, so
        // suffix gives nothing for that word and basename leaves it whole. "src/foo.c" has the
        // suffix ".c" and the basename "src/foo".
        bool dotInName = dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
        switch (code) {
        case PDB_FN_DIR:
            parts.emplace_back(slash == std::string_view::npos ? std::string("./") : std::string(w.substr(0, slash + 1)));
            break;
        case PDB_FN_NOTDIR:
            parts.emplace_back(slash == std::string_view::npos ? w : w.substr(slash + 1));
            break;
        case PDB_FN_SUFFIX:
            // A word without a suffix adds no part, so the result can have fewer words than the
            // text. The other three cases add one part per word.
            if (dotInName)
                parts.emplace_back(w.substr(dot));
            break;
        case PDB_FN_BASENAME:
            parts.emplace_back(dotInName ? w.substr(0, dot) : w);
            break;
        }
    }
    join(out, parts);
}

// Serves filter and filter-out alike: a word stays when its having matched some pattern equals
// keep. Order and duplicates in text are kept. The patterns are prepared once, before the words
// are walked.
void filter(bool keep, std::string_view patterns, std::string_view text, std::string &out)
{
    std::vector<Pattern> pats;
    for (auto p : pdbWords(patterns))
        pats.push_back(makePattern(p));
    std::vector<std::string> parts;
    for (auto w : pdbWords(text)) {
        bool any = false;
        for (auto &p : pats)
            if (matches(p, w)) {
                any = true;
                break;
            }
        if (any == keep)
            parts.emplace_back(w);
    }
    join(out, parts);
}

// Output of a command as make gives it: trailing newlines dropped, the
// others turned into blanks.
void foldNewlines(std::string &text)
{
    // The whole run of line ends goes, not just one: "a\r\nb\n\n" ends as "a b", with the inner CR
    // LF giving a single blank.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    std::string folded;
    for (size_t i = 0; i < text.size(); i++) {
        // Drops the CR of a CR LF pair and lets the LF become the blank. A CR standing alone
        // inside the text is kept.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            continue;
        folded += text[i] == '\n' ? ' ' : text[i];
    }
    text.swap(folded);
}

void wildcard(std::string_view patterns, std::string &out)
{
    std::vector<std::string> parts;
    for (auto w : pdbWords(patterns)) {
        std::string pattern(w);
        glob_t g;
        // glob(3) only matches names: a pattern never reaches a shell.
        if (glob(pattern.c_str(), GLOB_TILDE, nullptr, &g) == 0) {
            for (size_t i = 0; i < g.gl_pathc; i++)
                parts.emplace_back(g.gl_pathv[i]);
        }
        globfree(&g);
    }
    join(out, parts);
}

std::string expanded(PdbProject *p, std::string_view text)
{
    std::string out;
    pdbExpandRaw(p, text, out);
    return out;
}

// Returns a view into its argument. When that is a temporary string, as in several calls below,
// the view has to be used or copied within the same statement.
std::string_view stripped(std::string_view t)
{
    while (!t.empty() && isSpace(t.front()))
        t.remove_prefix(1);
    while (!t.empty() && isSpace(t.back()))
        t.remove_suffix(1);
    return t;
}

// A positive decimal number as word and wordlist take it, else 0.
long wordIndex(const std::string &text)
{
    std::string_view t = stripped(text);
    if (t.empty() || t.find_first_not_of("0123456789") != std::string_view::npos)
        return 0;
    return strtol(std::string(t).c_str(), nullptr, 10);
}

// The project's directory as make's current directory (no slash at the end).
std::string currentDir(PdbProject *p)
{
    // Without a project or a project directory, names are taken relative to the root. The loop
    // keeps the single slash of "/", as the result would otherwise be empty.
    std::string dir = p && p->projectDir ? p->projectDir : "/";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    return dir;
}

// A name made absolute against the current directory, "." and ".."
// resolved without following links.
std::string absoluteName(PdbProject *p, std::string_view name)
{
    // The name must not be empty, because its first character is read unchecked; the caller passes
    // words from pdbWords. If PdbNormalizePath gives null, the joined path is returned as it is.
    std::string path = name.front() == '/' ? std::string(name) : currentDir(p) + "/" + std::string(name);
    const char *normal = PdbNormalizePath(path.c_str());
    return normal ? normal : path;
}

// The functions that expand their arguments themselves, or some of them.
bool runLazyFunction(PdbProject *p, int code, const std::vector<std::string_view> &raw, std::string &out)
{
    auto arg = [&](size_t k) { return k < raw.size() ? raw[k] : std::string_view(); };
    switch (code) {
    case PDB_FN_FOREACH: {
        std::string name(stripped(expanded(p, arg(0))));
        std::string list = expanded(p, arg(1));
        bool first = true;
        for (auto w : pdbWords(list)) {
            // The body is expanded anew for each word while the name is bound to it. Push and pop
            // must stay paired around the expansion, or the binding would outlive its round. For
            // the words "a b" and the body "$(x).o" with the name x, the result is "a.o b.o".
            pdbPushLocal(name, std::string(w));
            std::string piece = expanded(p, arg(2));
            pdbPopLocals(1);
            if (!first)
                out += ' ';
            out += piece;
            first = false;
        }
        return true;
    }
    case PDB_FN_IF:
        // Blanks around the condition are removed before expansion, and the result is stripped
        // again for the test, so a condition that expands to blanks alone counts as false. A false
        // condition without a third argument yields nothing.
        if (!stripped(expanded(p, stripped(arg(0)))).empty())
            out += expanded(p, arg(1));
        else if (raw.size() > 2)
            out += expanded(p, arg(2));
        return true;
    case PDB_FN_OR:
        // Stops at the first argument whose expansion is not blank; later ones are not expanded.
        // The test uses the stripped value, but the value is added with its blanks.
        for (auto a : raw) {
            std::string v = expanded(p, stripped(a));
            if (!stripped(v).empty()) {
                out += v;
                break;
            }
        }
        return true;
    case PDB_FN_AND: {
        std::string v;
        for (auto a : raw) {
            v = expanded(p, stripped(a));
            // One blank argument ends the call with no output, leaving the later ones unexpanded.
            // Otherwise v holds the last argument's value, which is the result.
            if (stripped(v).empty())
                return true;
        }
        out += v;
        return true;
    }
    case PDB_FN_CALL: {
        // The parameters are simple values; the ones an outer call set and
        // this one does not are empty.
        std::vector<std::string> values{std::string(stripped(expanded(p, arg(0))))};
        for (size_t k = 1; k < raw.size(); k++)
            values.push_back(expanded(p, raw[k]));
        pdbCallMacro(p, values, out);
        return true;
    }
    }
    return false;
}

void runFunction(PdbProject *p, int code, std::string_view argText, std::string &out)
{
    int maxArgs = 1;
    for (const FunctionEntry *f = functionTable; f->name; f++)
        if (f->code == code)
            maxArgs = f->maxArgs;
    // Must come before the expansion below, since the lazy functions need the raw pieces and would
    // otherwise have their arguments expanded too early, and twice.
    if (runLazyFunction(p, code, splitArguments(argText, maxArgs), out))
        return;
    std::vector<std::string> args;
    // Splitting comes before expansion, so a comma that a variable's value brings in does not
    // start a new argument: with x holding "1,2", $(x) stays one argument.
    for (auto raw : splitArguments(argText, maxArgs)) {
        std::string expanded;
        pdbExpandRaw(p, raw, expanded);
        args.push_back(std::move(expanded));
    }
    // Missing arguments become empty strings, which lets the cases below index up to their limit
    // without a size check.
    while ((int)args.size() < maxArgs)
        args.emplace_back();
    switch (code) {
    case PDB_FN_SHELL: {
        // The decision is taken on the expanded command, but a refused call is kept with its
        // unexpanded argument, as it was written.
        if (!pdbShellAllowed(p, args[0].c_str())) {
            pdbKeepText("$(shell " + std::string(argText) + ")", out, true);
            return;
        }
        char *output = nullptr;
        PdbReadCommand(args[0].c_str(), &output);
        std::string text = pdbTake(output);
        foldNewlines(text);
        out += text;
        return;
    }
    case PDB_FN_WILDCARD:
        wildcard(args[0], out);
        return;
    case PDB_FN_ADDPREFIX:
    case PDB_FN_ADDSUFFIX: {
        std::vector<std::string> parts;
        for (auto w : pdbWords(args[1]))
            parts.push_back(code == PDB_FN_ADDPREFIX ? args[0] + std::string(w) : std::string(w) + args[0]);
        join(out, parts);
        return;
    }
    case PDB_FN_PATSUBST:
        patsubst(args[0], args[1], args[2], out);
        return;
    case PDB_FN_SUBST:
        subst(args[0], args[1], args[2], out);
        return;
    case PDB_FN_DIR:
    case PDB_FN_NOTDIR:
    case PDB_FN_SUFFIX:
    case PDB_FN_BASENAME:
        pathPart(code, args[0], out);
        return;
    case PDB_FN_STRIP: {
        std::vector<std::string> parts;
        for (auto w : pdbWords(args[0]))
            parts.emplace_back(w);
        join(out, parts);
        return;
    }
    case PDB_FN_FINDSTRING:
        // An empty search string is found too, but adds nothing, so the result is the same as for
        // a miss.
        if (args[1].find(args[0]) != std::string::npos)
            out += args[0];
        return;
    case PDB_FN_FILTER:
    case PDB_FN_FILTER_OUT:
        filter(code == PDB_FN_FILTER, args[0], args[1], out);
        return;
    case PDB_FN_VALUE:
        out += pdbVariableText(p, std::string(stripped(args[0])));
        return;
    case PDB_FN_ORIGIN:
    case PDB_FN_FLAVOR:
        out += pdbVariableKind(p, std::string(stripped(args[0])), code == PDB_FN_FLAVOR);
        return;
    case PDB_FN_SORT: {
        std::vector<std::string> words;
        for (auto w : pdbWords(args[0]))
            words.emplace_back(w);
        // Sorting has to come first, because std::unique drops only neighbouring equals. The order
        // is by character value, not by locale: "b a b" becomes "a b".
        std::sort(words.begin(), words.end());
        words.erase(std::unique(words.begin(), words.end()), words.end());
        join(out, words);
        return;
    }
    case PDB_FN_WORD: {
        auto words = pdbWords(args[1]);
        long n = wordIndex(args[0]);
        // Counting starts at 1. An index of 0, or one past the last word, leaves out unchanged.
        if (n > 0 && (size_t)n <= words.size())
            out.append(words[n - 1]);
        return;
    }
    case PDB_FN_WORDS:
        out += std::to_string(pdbWords(args[0]).size());
        return;
    case PDB_FN_WORDLIST: {
        auto words = pdbWords(args[2]);
        // The start must be a positive number or the list is empty. The end is read by plain
        // strtol, so blank or negative text gives an empty list as well. An end past the last word
        // is cut there: 2 and 9 on "a b c" give "b c".
        long from = wordIndex(args[0]), to = std::strtol(std::string(stripped(args[1])).c_str(), nullptr, 10);
        std::vector<std::string> parts;
        for (long k = std::max(from, 1L); from > 0 && k <= to && (size_t)k <= words.size(); k++)
            parts.emplace_back(words[k - 1]);
        join(out, parts);
        return;
    }
    case PDB_FN_FIRSTWORD:
    case PDB_FN_LASTWORD: {
        auto words = pdbWords(args[0]);
        if (!words.empty())
            out.append(code == PDB_FN_FIRSTWORD ? words.front() : words.back());
        return;
    }
    case PDB_FN_JOIN: {
        auto a = pdbWords(args[0]), b = pdbWords(args[1]);
        std::vector<std::string> parts;
        // Runs to the longer list, with an empty string standing in for the shorter one: "a b" and
        // "1 2 3" give "a1 b2 3".
        for (size_t k = 0; k < std::max(a.size(), b.size()); k++)
            parts.push_back(std::string(k < a.size() ? a[k] : "") + std::string(k < b.size() ? b[k] : ""));
        join(out, parts);
        return;
    }
    case PDB_FN_ABSPATH:
    case PDB_FN_REALPATH: {
        std::vector<std::string> parts;
        for (auto w : pdbWords(args[0])) {
            // Made absolute first for realpath too, which would otherwise resolve a relative name
            // against the process's own directory instead of the project's.
            std::string path = absoluteName(p, w);
            if (code == PDB_FN_REALPATH) {
                char resolved[PATH_MAX];
                // A name that cannot be resolved, for instance because it does not exist, is left
                // out of the result; abspath keeps such names.
                if (!realpath(path.c_str(), resolved))
                    continue;
                path = resolved;
            }
            parts.push_back(path);
        }
        join(out, parts);
        return;
    }
    case PDB_FN_EVAL:
        // Eval and the three message functions work by their effect on the reader and add nothing
        // to out.
        pdbReaderEval(p, args[0]);
        return;
    case PDB_FN_ERROR:
    case PDB_FN_WARNING:
    case PDB_FN_INFO:
        pdbReaderMessage(p, code == PDB_FN_ERROR ? 2 : code == PDB_FN_WARNING ? 1 : 0, args[0]);
        return;
    }
}

// Top-level ':' and a later top-level '=' of a substitution reference.
bool findSubstitution(std::string_view ref, size_t *colon, size_t *equals)
{
    int depth = 0;
    size_t c = std::string_view::npos;
    for (size_t i = 0; i < ref.size(); i++) {
        char ch = ref[i];
        if (ch == '(' || ch == '{')
            depth++;
        else if ((ch == ')' || ch == '}') && depth > 0)
            depth--;
        else if (depth == 0 && ch == ':' && c == std::string_view::npos)
            c = i;
        else if (depth == 0 && ch == '=' && c != std::string_view::npos) {
            *colon = c;
            *equals = i;
            return true;
        }
    }
    return false;
}

// name:from=to replaces the end of each word of value as make does; with
// a '%' in from it is a pattern substitution.
void substituteWords(const std::string &from, const std::string &to, const std::string &value, std::string &out)
{
    // The escapes are parsed here just to learn whether there is a wildcard; patsubst gets the raw
    // strings and parses them itself. ".c" and ".o" turn into "%.c" and "%.o". An empty from
    // becomes "%", which matches all words, so to is appended to each.
    Pattern probe = makePattern(from);
    if (probe.percent >= 0)
        patsubst(from, to, value, out);
    else
        patsubst("%" + from, "%" + to, value, out);
}

int matchFunction(std::string_view ref, std::string_view *args)
{
    // The name runs to the first blank: only names of that length can match.
    size_t blank = ref.find_first_of(" \t\n");
    // Without a blank there is no call: "dir" alone is taken as a variable's name, while "dir a/b"
    // is the function with "a/b" as its argument text. *args is set on a match only and points
    // into ref.
    if (blank == std::string_view::npos)
        return -1;
    for (const FunctionEntry *f = functionTable; f->name; f++) {
        size_t n = strlen(f->name);
        if (n == blank && ref.compare(0, n, f->name) == 0) {
            size_t i = n;
            while (i < ref.size() && isSpace(ref[i]))
                i++;
            *args = ref.substr(i);
            return f->code;
        }
    }
    return -1;
}

} // namespace

// Tries the readings in a fixed order: function call, substitution, computed name, plain name. The
// result is appended to out; an empty reference adds nothing.
void pdbEvalReference(PdbProject *p, std::string_view ref, std::string &out)
{
    if (ref.empty())
        return;
    std::string_view args;
    int code = matchFunction(ref, &args);
    if (code >= 0) {
        runFunction(p, code, args, out);
        return;
    }
    size_t colon, equals;
    // The raw text is split before its three parts are expanded, so a ':' or '=' that comes out of
    // an expansion cannot move the borders.
    if (findSubstitution(ref, &colon, &equals)) {
        std::string name, from, to, value;
        pdbExpandName(p, ref.substr(0, colon), name);
        pdbExpandRaw(p, ref.substr(colon + 1, equals - colon - 1), from);
        pdbExpandRaw(p, ref.substr(equals + 1), to);
        pdbAppendMacroValue(p, name, value);
        substituteWords(from, to, value, out);
        return;
    }
    if (ref.find('$') != std::string_view::npos) {
        // A computed name is looked up as it stands, never expanded again:
        // a '$' that the expansion leaves in it is part of the name.
        std::string name;
        pdbExpandName(p, ref, name);
        // The expanded name may itself hold a substitution: if x is "SRC:.c=.o", then $($(x)) ends
        // up here. Its from and to are used as they are, having been expanded along with the name.
        size_t colon = name.find(':'), equals;
        if (colon != std::string::npos && (equals = name.find('=', colon + 1)) != std::string::npos) {
            std::string value;
            pdbAppendMacroValue(p, name.substr(0, colon), value);
            substituteWords(name.substr(colon + 1, equals - colon - 1), name.substr(equals + 1), value, out);
            return;
        }
        pdbAppendMacroValue(p, name, out);
        return;
    }
    pdbAppendMacroValue(p, std::string(ref), out);
}

char *PdbCallFunction(PdbProject *p, const char **position)
{
    std::string_view text(*position);
    // The text starts inside the brackets, so close is the index of the bracket that ends this
    // reference. The evaluated part stops before it, and the position then moves past it, or to
    // the end of the text when no bracket is left.
    size_t close = pdbFindClose(text, 0);
    if (close == 0 && !text.empty())
        return strdup("");
    if (text.empty())
        return strdup("");
    std::string out;
    pdbEvaluateOutermost(p, text.substr(0, close), out);
    *position += close < text.size() ? close + 1 : close;
    return pdbStrdup(out);
}

// Returns the first closing bracket that has no opener in text, or the terminating zero. *depth is
// the number of brackets still open there: "a(b)c)" stops at the last bracket with 0, "a(b" at the
// end with 1. Both bracket kinds share the count. A depth of 0 alone does not prove a bracket was
// found; look at the returned character.
const char *PdbFindClose(const char *text, int *depth)
{
    int d = 0;
    const char *s = text;
    for (; *s; s++) {
        if (*s == '(' || *s == '{')
            d++;
        else if (*s == ')' || *s == '}') {
            if (d == 0)
                break;
            d--;
        }
    }
    if (depth)
        *depth = d;
    return s;
}

// Recognises without expanding. A substitution is reported as a patsubst call with its arguments
// rewritten to fit: "SRC:.c=.o" gives "%.c,%.o,$(SRC)". If neither form fits, the result is -1 and
// *arguments is null. A null arguments pointer means the caller wants only the code.
int PdbMatchFunctionName(const char *reference, char **arguments)
{
    std::string_view ref(reference), args;
    int code = matchFunction(ref, &args);
    if (code < 0) {
        size_t colon, equals;
        if (!findSubstitution(ref, &colon, &equals)) {
            if (arguments)
                *arguments = nullptr;
            return -1;
        }
        std::string from(ref.substr(colon + 1, equals - colon - 1));
        std::string to(ref.substr(equals + 1));
        std::string name(ref.substr(0, colon));
        bool pct = makePattern(from).percent >= 0;
        std::string a = pct ? from + "," + to + ",$(" + name + ")" : "%" + from + ",%" + to + ",$(" + name + ")";
        if (arguments)
            *arguments = pdbStrdup(a);
        return PDB_FN_PATSUBST;
    }
    if (arguments)
        *arguments = pdbStrdup(args);
    return code;
}

// Returns the first unquoted '%' or null, editing the buffer on the way, so it needs writable
// memory. The string can only get shorter. Text behind the returned '%' is not processed. Do not
// run it twice over the same part: the first pass has already removed quoting, so a quoted '%'
// would then be taken for a wildcard.
char *PdbFindPercent(char *pattern)
{
    // A run of n backslashes before '%': an even run quotes nothing and
    // halves; an odd run quotes the '%' and halves too.
    char *s = pattern;
    while ((s = strchr(s, '%'))) {
        char *b = s;
        // The test against the start comes first, so no character before the buffer is read.
        while (b > pattern && b[-1] == '\\')
            b--;
        size_t run = s - b;
        size_t keep = run / 2;
        // Closes the gap left by the dropped backslashes, terminator included; memmove is needed
        // as source and target overlap. One backslash before '%' gives run 1 and keep 0: a literal
        // '%'. Two give keep 1: one backslash stays and the '%' is a wildcard.
        memmove(b + keep, s, strlen(s) + 1);
        s = b + keep;
        if (run % 2 == 0)
            return s;
        s++; // a quoted '%' stays as a plain character
    }
    return nullptr;
}

// Puts the stem in place of all unquoted '%', not just the first: "%.d/%.o" with "x" gives
// "x.d/x.o". A null stem counts as empty.
char *PdbReplacePercent(const char *pattern, const char *stem)
{
    std::string copy = pattern;
    std::string out;
    // The search edits and shortens the buffer behind the string's back, so copy.size() goes stale
    // and the rest is read as a zero-terminated string. Output is gathered separately, which keeps
    // a '%' inside the stem from being searched.
    char *rest = copy.data();
    while (char *pct = PdbFindPercent(rest)) {
        out.append(rest, pct - rest);
        out += stem ? stem : "";
        rest = pct + 1;
    }
    out += rest;
    return pdbStrdup(out);
}

// Returns 1 or 0. *stem is null on a mismatch, and also when the pattern has no wildcard or the
// stem is empty, so the return value, not the stem, tells whether the word matched.
int PdbMatchPattern(const char *pattern, const char *word, char **stem)
{
    Pattern pat = makePattern(pattern);
    size_t start = 0, len = 0;
    if (stem)
        *stem = nullptr;
    if (!matches(pat, word, &start, &len))
        return 0;
    if (stem && len > 0)
        *stem = pdbStrdup(std::string_view(word).substr(start, len));
    return 1;
}

int PdbSuffixMatches(const char *suffix, const char *name)
{
    // Accepts "*.c" as well as ".c", dropping one leading star. An empty suffix matches all names.
    if (suffix[0] == '*')
        suffix++;
    size_t s = strlen(suffix), n = strlen(name);
    // The length test must come first, as name + n - s would otherwise point before the name.
    return s <= n && strcmp(name + n - s, suffix) == 0;
}

int PdbIsSpecialTarget(const char *name)
{
    if (name[0] != '.') // every special target's name begins with a dot
        return 0;
    for (const char *const *t = specialTargets; *t; t++)
        if (strcmp(*t, name) == 0)
            return 1;
    return 0;
}
