// The makefile reader's lexer (start states, includes) and its parser,
// whose actions create the project's objects.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <glob.h>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_editmarks.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_reader.h"
#include "projectdb/pdb_vpath.h"
#include "projectdb/reader_internal.h"

namespace {

std::string tokenText;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

bool isIdentStart(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}

bool isIdentChar(char c)
{
    return isIdentStart(c) || (c >= '0' && c <= '9') || c == '-';
}

// Index behind the reference that starts at i ("$(" or "${"), within the
// line; the end of the text when it is not closed there.
size_t skipReference(const std::string &s, size_t i)
{
    size_t close = pdbFindClose(s, i + 2);
    return close < s.size() ? close + 1 : s.size();
}

bool startsReference(const std::string &s, size_t i)
{
    return s[i] == '$' && i + 1 < s.size() && (s[i + 1] == '(' || s[i + 1] == '{');
}

// Length of a TARGET at i: name characters (references taken whole)
// followed by a blank, a tab or ':'; 0 when none.
size_t targetLength(const std::string &s, size_t i)
{
    size_t j = i;
    while (j < s.size()) {
        unsigned char c = (unsigned char)s[j];
        if (startsReference(s, j)) {
            j = skipReference(s, j);
            continue;
        }
        if (c == '\\' && j + 1 < s.size() && s[j + 1] != '\n') {
            j += 2; // an escaped blank, '#' or ':' belongs to the name
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\n' || c == ':' || c == '=' || c == '#' || c == ';' || c == '\\' ||
            (c < 0x20) || c == 0x7f)
            break;
        j++;
    }
    if (j == i || j >= s.size())
        return 0;
    return (s[j] == ' ' || s[j] == '\t' || s[j] == ':') ? j - i : 0;
}

// Length of a MACROS text at i: text without ':', '#', '=' or newline
// (references taken whole) before "=", ":=", "::=", ":::=" or "+="; the plus
// sign of += is not part of it. 0 when none.
size_t macrosLength(const std::string &s, size_t i)
{
    size_t j = i;
    while (j < s.size()) {
        char c = s[j];
        if (startsReference(s, j)) {
            j = skipReference(s, j);
            continue;
        }
        if (c == ':' || c == '#' || c == '=' || c == '\n')
            break;
        j++;
    }
    if (j >= s.size() || j == i)
        return 0;
    if (s[j] == '=') {
        size_t len = j - i;
        if (s[j - 1] == '+')
            len--;
        // Only blanks before the operator: no name.
        for (size_t k = i; k < i + len; k++)
            if (!isSpaceOrTab(s[k]))
                return len;
        return 0;
    }
    if (s[j] == ':') {
        size_t k = j;
        while (k < s.size() && s[k] == ':' && k - j < 3)
            k++;
        if (k < s.size() && s[k] == '=')
            return j - i;
    }
    return 0;
}

size_t wordLength(const std::string &s, size_t i)
{
    if (!isIdentStart(s[i]))
        return 0;
    size_t j = i + 1;
    while (j < s.size() && isIdentChar(s[j]))
        j++;
    return j - i;
}

// ".c.o" before optional blanks and ':'.
size_t suffixesLength(const std::string &s, size_t i)
{
    size_t j = i;
    for (int part = 0; part < 2; part++) {
        if (j >= s.size() || s[j] != '.')
            return 0;
        j++;
        size_t n = wordLength(s, j);
        if (n == 0)
            return 0;
        j += n;
    }
    size_t k = j;
    while (k < s.size() && isSpaceOrTab(s[k]))
        k++;
    return (k < s.size() && s[k] == ':') ? j - i : 0;
}

// Whether text holds an assignment operator outside references.
bool hasAssignment(const std::string &s)
{
    for (size_t i = 0; i < s.size(); i++) {
        if (startsReference(s, i)) {
            i = skipReference(s, i) - 1;
            continue;
        }
        if (s[i] == '=')
            return true;
        if (s[i] == '\n')
            break;
    }
    return false;
}

// Index of a comment sign that ends the text of a rule line or a macro
// value: an unescaped '#' outside references; npos when none.
size_t commentStart(const std::string &s, size_t from)
{
    for (size_t i = from; i < s.size(); i++) {
        if (startsReference(s, i)) {
            i = skipReference(s, i) - 1;
            continue;
        }
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '#') {
            i++;
            continue;
        }
        if (s[i] == '#')
            return i;
    }
    return std::string::npos;
}

std::string unescapeHashes(const std::string &s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '#')
            continue;
        out += s[i];
    }
    return out;
}

bool endsWithContinuation(const std::string &s)
{
    size_t n = s.size();
    if (n < 2 || s[n - 1] != '\n' || s[n - 2] != '\\')
        return false;
    // An even run of backslashes is no continuation.
    size_t k = n - 2, count = 0;
    while (k < n && s[k] == '\\') {
        count++;
        if (k == 0)
            break;
        k--;
    }
    return count % 2 == 1;
}

// Whether a reference of text is not closed (make stops reading then).
bool unterminatedReference(const std::string &s)
{
    for (size_t i = 0; i < s.size(); i++)
        if (startsReference(s, i)) {
            size_t close = pdbFindClose(s, i + 2);
            if (close >= s.size())
                return true;
            i = close;
        }
    return false;
}

int token(int t, std::string text)
{
    tokenText = std::move(text);
    if (pdbReader.trace)
        fprintf(stderr, "mkfl lex: token %d '%s'\n", t, tokenText.c_str());
    return t;
}

// An empty line inside a command list: make keeps the list going when the
// next line it reads that is not empty or a comment begins with a tab (a
// tab alone is an empty command). Lines of a conditional's branch that is
// not taken are not read; any other line ends the rule (an assignment
// too, also inside a conditional).
bool blankLineContinuesCommands()
{
    ReaderInput &in = readerInput();
    std::vector<int> conditions{0};
    std::string line;
    for (size_t k = 0; readerPeekRaw(in, k, line); k++) {
        bool skipped = conditions.back() != 0;
        if (line[0] == '\t') {
            if (skipped)
                continue;
            return true;
        }
        if (line.find_first_not_of(" \t\r\n") == std::string::npos || line[0] == '#')
            continue;
        if (readerFollowConditional(conditions, line) || skipped)
            continue;
        return false;
    }
    return false;
}

// Opens one included file; 0 when it was entered or skipped, else ERR.
int includeFile(const std::string &word, bool optional)
{
    PdbProject *p = pdbReader.project;
    std::string path = pdbTake(PdbExpand(p, word.c_str()));
    while (!path.empty() && (isSpaceOrTab(path.back()) || path.back() == '\n'))
        path.pop_back();
    if (path.empty())
        return 0;
    struct stat st;
    if (path[0] != '/' && stat(path.c_str(), &st) != 0 && p->projectDir)
        path = std::string(p->projectDir) + path;
    for (auto &done : pdbReader.finished)
        if (done == path)
            return 0;
    FILE *f = fopen(path.c_str(), "r");
    int err = errno;
    if (f && (fstat(fileno(f), &st) != 0 || !S_ISREG(st.st_mode))) {
        err = S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        fclose(f);
        f = nullptr;
    }
    if (!f) {
        // Make reads on and fails at the end only when no rule makes it.
        if (!optional)
            pdbReader.missingIncludes.push_back({word, path, readerInput().path, readerInput().line, err});
        return 0;
    }
    if ((int)pdbReader.inputs.size() - 1 >= PDB_MAX_INCLUDE_DEPTH) {
        fclose(f);
        PdbAddErrorDetail("Too many embadded includes.");
        return PDB_TOK_ERR;
    }
    readerInput().state = pdbReader.state;
    ReaderInput next;
    next.file = f;
    next.owned = true;
    next.conditionDepth = pdbReader.conditions.size();
    next.path = path;
    pdbReader.inputs.push_back(std::move(next));
    PdbClearErrorDetail();
    PdbAddErrorDetail(("in file included - " + path + "\n").c_str());
    pdbReader.state = LEX_TOP;
    return 0;
}

// Whether the makefile has a rule make would remake a missing include
// with: a target of that name, or a pattern rule with commands whose
// prerequisites are there.
bool includeCanBeMade(PdbProject *p, const std::string &name)
{
    std::string rel = PdbRelativeName(p, name.c_str());
    int count = 0;
    int *ids = PdbFindTargets(p, rel.c_str(), &count);
    for (int k = 0; k < count; k++)
        if (PdbTarget *t = PdbGetTarget(p, ids[k]); t && (t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE))
            return true;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        char *stem = nullptr;
        if (!t->name || !strchr(t->name, '%') || !t->commands || !*t->commands ||
            (t->ruleKind != PDB_RULE_SINGLE && t->ruleKind != PDB_RULE_DOUBLE) ||
            !PdbMatchPattern(t->name, rel.c_str(), &stem))
            continue;
        std::string s = stem ? stem : "";
        free(stem);
        bool there = true;
        std::string prerequisites = pdbTake(PdbExpand(p, t->prerequisites ? t->prerequisites : ""));
        for (auto &word : pdbRuleWords(prerequisites)) {
            struct stat st;
            std::string file = pdbTake(PdbReplacePercent(word.c_str(), s.c_str()));
            if (file[0] != '/' && p->projectDir)
                file = p->projectDir + file;
            there = there && stat(file.c_str(), &st) == 0;
        }
        if (there)
            return true;
    }
    return false;
}

// After the whole makefile was read: the first missing include that no
// rule makes fails the reading with make's message; false then.
bool checkMissingIncludes(PdbProject *p)
{
    auto missing = std::move(pdbReader.missingIncludes);
    pdbReader.missingIncludes.clear();
    for (auto &m : missing) {
        if (includeCanBeMade(p, m.word))
            continue;
        pdbError = m.error;
        PdbAddErrorDetail(("file to be included - " + m.path + "\n").c_str());
        PdbAddErrorDetail((m.from + ":" + std::to_string(m.line) + ": " + m.word + ": " + strerror(m.error) + "\n").c_str());
        return false;
    }
    return true;
}

void leaveInclude()
{
    ReaderInput &in = readerInput();
    std::string path = in.path;
    if (in.owned && in.file)
        fclose(in.file);
    bool evaluated = in.evaluated;
    pdbReader.inputs.pop_back();
    if (evaluated) {
        pdbReader.state = readerInput().state;
        return;
    }
    PdbClearErrorDetail();
    pdbReader.state = readerInput().state;
    PdbAddErrorDetail(("file included - " + path + "\n").c_str());
    pdbReader.finished.push_back(path);
}

bool includeOptional; // the include line being read is "-include"

// The token that ends the current state at the end of an input, or 0.
int endOfInputToken()
{
    int s = pdbReader.state;
    std::string acc = std::move(pdbReader.accumulator);
    pdbReader.accumulator.clear();
    switch (s) {
    case LEX_RULE_REST:
    case LEX_FOLDER_PARENT:
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_LINE, acc);
    case LEX_COMMANDS:
    case LEX_COMMAND_CONT:
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_LINE_LIST_STOP, "");
    case LEX_FOLDER_BODY:
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_LINE_LIST, "");
    case LEX_MACRO_VALUE:
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_MACRO_LINE, acc);
    case LEX_VPATH_PATTERN:
    case LEX_VPATH_DIRS:
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_VPATH_END, "");
    default:
        pdbReader.state = LEX_TOP;
        return 0;
    }
}

// "export NAME..." and "unexport NAME...": make creates each variable not
// defined yet, empty.
void makeExportedNames(std::string text)
{
    PdbProject *p = pdbReader.project;
    size_t comment = commentStart(text, 0);
    if (comment != std::string::npos)
        text.erase(comment);
    int macros = p->macroCount, targets = p->targetCount;
    std::string expanded = pdbTake(PdbExpand(p, text.c_str()));
    for (auto w : pdbWords(expanded)) {
        std::string name(w);
        if (!PdbFindMacro(p, name.c_str()))
            PdbDefineSimpleMacro(p, name.c_str(), "");
    }
    readerNoteIncluded(macros, targets);
}

// Whether the text after a line's first reference makes the line a rule
// or an assignment (a ':', '=' or ';' outside references); false when the
// rest is other text that make expands with the call.
bool startsRuleOrAssignment(const std::string &text, size_t from)
{
    size_t comment = commentStart(text, from);
    for (size_t i = from; i < std::min(comment, text.size()); i++) {
        if (startsReference(text, i)) {
            i = skipReference(text, i) - 1;
            continue;
        }
        if (text[i] == ':' || text[i] == '=' || text[i] == ';')
            return true;
    }
    return false;
}

// Each reference of the line evaluated in turn, as make expands the line;
// the text between them kept.
void evaluateLine(PdbProject *p, const std::string &text, std::string &result)
{
    size_t end = std::min(commentStart(text, 0), text.size());
    for (size_t i = 0; i < end && pdbReader.fatal.empty();) {
        if (startsReference(text, i)) {
            size_t close = skipReference(text, i);
            pdbEvaluateOutermost(p, std::string_view(text).substr(i + 2, close - i - 3), result);
            i = close;
        } else {
            result += text[i++];
        }
    }
}

// The words of an include line with each word that holds a wildcard
// (*, ? or [) replaced by the files it matches, sorted, as make reads
// them; a word that matches nothing stays as it is.
std::string globbedWords(const std::string &text)
{
    std::string out;
    for (size_t i = 0; i < text.size();) {
        size_t end = i;
        while (end < text.size() && !isSpaceOrTab(text[end]) && text[end] != '\n')
            end++;
        std::string word = text.substr(i, end - i);
        glob_t found{};
        if (word.find_first_of("*?[") != std::string::npos && glob(word.c_str(), 0, nullptr, &found) == 0) {
            for (size_t k = 0; k < found.gl_pathc; k++)
                out += std::string(k ? " " : "") + found.gl_pathv[k];
        } else {
            out += word;
        }
        globfree(&found);
        if (end < text.size())
            out += text[end];
        i = end + 1;
    }
    return out;
}

// Lines at line start in the top state that make skips or that carry a
// prefix: include lines, export, vpath, bare function calls. Returns a
// token, -1 to go on scanning at the (possibly moved) position.
int lineStart(ReaderInput &in)
{
    const std::string &s = in.buffer;
    // Make allows blanks before these words.
    size_t indent = s.find_first_not_of(" \t");
    if (indent == std::string::npos)
        indent = 0;
    auto keywordAt = [&](const char *kw) -> size_t {
        size_t n = strlen(kw);
        if (s.compare(indent, n, kw) != 0 || readerAssignsAt(s, indent + n))
            return 0; // "include = x" defines a macro named include
        return indent + n;
    };
    for (const char *kw : {"include", "-include", "sinclude"}) {
        size_t n = keywordAt(kw);
        if (n == 0 || n >= s.size() || !isSpaceOrTab(s[n]))
            continue;
        size_t j = n;
        while (j < s.size() && isSpaceOrTab(s[j]))
            j++;
        if (j >= s.size() || s[j] == '\n')
            continue;
        // The rest of the line, expanded, is read again as a list of files.
        std::string rest = s.substr(j);
        size_t comment = commentStart(rest, 0);
        if (comment != std::string::npos)
            rest.erase(comment);
        if (unterminatedReference(rest)) {
            pdbReader.fatal = "unterminated variable reference";
            in.pos = s.size();
            return -2;
        }
        std::string expanded = globbedWords(pdbTake(PdbExpand(pdbReader.project, rest.c_str())));
        if (pdbReader.inputs.size() == 1) {
            // Kept as written for the writers; what it brings is left to it.
            PdbProject *p = pdbReader.project;
            std::string line = std::string(pdbReader.seenRule ? "L" : "E") + kw + " " + pdbTake(PdbTrim(rest.c_str()));
            char **grown = static_cast<char **>(realloc(p->includeLines, (p->includeLineCount + 1) * sizeof(char *)));
            if (grown) {
                p->includeLines = grown;
                p->includeLines[p->includeLineCount++] = pdbStrdup(line);
            }
        }
        in.buffer = expanded + "\n";
        in.pos = 0;
        includeOptional = kw[0] != 'i';
        pdbReader.state = LEX_INCLUDE_FILES;
        return -2;
    }
    for (const char *kw : {"export", "unexport", "override", "private"}) {
        size_t n = keywordAt(kw);
        if (n == 0 || !(n == s.size() || isSpaceOrTab(s[n]) || s[n] == '\n'))
            continue;
        size_t j = n;
        while (j < s.size() && isSpaceOrTab(s[j]))
            j++;
        // "export NAME = value" assigns as well; other export lines are skipped.
        if (strcmp(kw, "unexport") != 0 && hasAssignment(s.substr(j))) {
            in.pos = j;
            return -1;
        }
        readerNoteLoss("export and unexport lines");
        if (strcmp(kw, "export") == 0 || strcmp(kw, "unexport") == 0)
            makeExportedNames(s.substr(j));
        in.pos = s.size();
        return -2;
    }
    size_t n = keywordAt("vpath");
    if (n && (n == s.size() || isSpaceOrTab(s[n]) || s[n] == '\n')) {
        in.pos = n;
        return token(PDB_TOK_VPATH_EXT, "vpath");
    }
    // A line that begins with a tab outside a rule's commands is read as
    // a line of its own only when it assigns (or is a directive, above):
    // any other stops make ("recipe commences before first target").
    if (s[0] == '\t' && s[indent] != '#' && s[indent] != '\n' && macrosLength(s, indent) == 0) {
        pdbReader.fatal = "recipe commences before first target";
        in.pos = s.size();
        return -2;
    }
    // A line that is only a function call ($(info ...), $(eval ...),
    // $(foreach ...)), with its continuation lines: nothing here runs or
    // evaluates it.
    if (startsReference(s, indent)) {
        std::string text = s.substr(indent);
        std::vector<std::string> taken;
        std::string more;
        while (pdbFindClose(text, 2) >= text.size() && endsWithContinuation(text) && readerNextLine(more)) {
            taken.push_back(more);
            text += more;
        }
        ReaderInput &cur = readerInput();
        size_t after = skipReference(text, 0);
        if (after < text.size() || pdbFindClose(text, 2) < text.size()) {
            if (!startsRuleOrAssignment(text, after)) {
                // Make evaluates it and reads what it gives (nothing, mostly:
                // its $(eval) texts are read next, an $(error) stops).
                readerNoteLoss("lines that only call a function ($(info ...), $(eval ...) and the like)");
                for (size_t k; (k = text.find("\\\n")) != std::string::npos;)
                    text.replace(k, 2, " ");
                std::string result;
                evaluateLine(pdbReader.project, text, result);
                ReaderInput &now = readerInput();
                now.pos = now.buffer.size();
                if (result.find_first_not_of(" \t\n") != std::string::npos)
                    pdbReader.evalQueue.push_back(result);
                return -2;
            }
        }
        // Not a bare call: the lines taken ahead are read as they come.
        for (auto it = taken.rbegin(); it != taken.rend(); ++it)
            cur.ahead.push_front(*it);
        cur.line -= (int)taken.size();
    }
    // Words with neither a rule's colon nor an assignment ("inclu # x"):
    // make stops there ("missing separator"). A reference may expand to
    // either, so such lines are left to the grammar.
    std::string text = s.substr(0, commentStart(s, 0));
    if (s[0] != '\t' && text.find_first_not_of(" \t\n\\") != std::string::npos &&
        text.find_first_of(":=$") == std::string::npos) {
        in.pos = s.size();
        size_t at = text.find_first_not_of(" \t");
        size_t n = std::max({wordLength(text, at), targetLength(text, at), macrosLength(text, at), (size_t)1});
        return token(PDB_TOK_ERR, text.substr(at, n)); // a syntax error at this line
    }
    // Words and references with neither: make expands the line and stops
    // when words are left with no colon ("V_$(N)" with N empty, say, or
    // ".PHONY$: x", whose "$:" names a macro). A line continued may have
    // its colon on the next one.
    std::string bare; // the text without one-letter references and "$$"
    for (size_t k = 0; k < text.size(); k++) {
        if (text[k] == '$' && k + 1 < text.size() && (text[k + 1] == '$' || text[k + 1] == ':' || text[k + 1] == '='))
            k++;
        else
            bare += text[k];
    }
    if (s[0] != '\t' && bare.find_first_of(":=") == std::string::npos && text.find('$') != std::string::npos &&
        !endsWithContinuation(s) && !unterminatedReference(text)) {
        std::string expanded = pdbTake(PdbExpand(pdbReader.project, bare.c_str()));
        if (expanded.find_first_not_of(" \t\n\\") != std::string::npos &&
            expanded.find_first_of(":=") == std::string::npos) {
            pdbReader.fatal = "missing separator";
            in.pos = s.size();
            return -2;
        }
    }
    return -1;
}

// The last TARGET token stood right before a colon (no blank between).
bool targetBeforeColon;

int lexTop(ReaderInput &in)
{
    const std::string &s = in.buffer;
    if (in.pos == 0) {
        int r = lineStart(in);
        if (r >= 0)
            return r;
        if (r == -2)
            return -1;
    }
    size_t i = in.pos;
    char c = s[i];
    if (c == '#') {
        in.pos = s.size();
        return -1;
    }
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
        in.pos += 2;
        return -1;
    }
    if (c == '\n') {
        in.pos++;
        return token(PDB_TOK_NL, "\n");
    }
    size_t suf = suffixesLength(s, i), mac = macrosLength(s, i), tgt = targetLength(s, i), wrd = wordLength(s, i);
    size_t best = std::max(std::max(suf, mac), std::max(tgt, wrd));
    if (best > 0) {
        std::string text = s.substr(i, best);
        in.pos += best;
        if (suf == best)
            return token(PDB_TOK_SUFFIXES, text);
        if (mac == best)
            return token(PDB_TOK_MACROS, text);
        if (tgt == best) {
            targetBeforeColon = i + best < s.size() && s[i + best] == ':';
            return token(PDB_TOK_TARGET, text);
        }
        return token(PDB_TOK_WORD, text);
    }
    if (c == ':') {
        size_t j = i;
        while (j < s.size() && s[j] == ':' && j - i < 3)
            j++;
        if (j < s.size() && s[j] == '=') {
            in.pos = j + 1;
            return token(PDB_TOK_CREATE_MACROS, s.substr(i, j + 1 - i));
        }
        if (i + 1 < s.size() && s[i + 1] == ':') {
            in.pos += 2;
            return token(PDB_TOK_DOUBLE_COLON, "::");
        }
        in.pos++;
        return token(PDB_TOK_COLON, ":");
    }
    if (c == '+' && i + 1 < s.size() && s[i + 1] == '=') {
        in.pos += 2;
        return token(PDB_TOK_ADD_TO_MACROS, "+=");
    }
    if (c == '=') {
        in.pos++;
        return token('=', "=");
    }
    in.pos++;
    if (c == '\\' || (c && strchr("!\"$%&'()*+,-./?@[]^`{|}~", c)))
        return token((unsigned char)c, std::string(1, c));
    return -1; // digits, blanks, ';', control and 8-bit characters
}

// rule-rest and folder-parent: the rest of a rule line, with continuation
// lines, up to ';' (rules only) or the newline.
int lexRest(ReaderInput &in, bool rule)
{
    const std::string &s = in.buffer;
    size_t i = in.pos;
    size_t end = i;
    while (end < s.size()) {
        if (startsReference(s, end)) {
            end = skipReference(s, end);
            continue;
        }
        char c = s[end];
        if (c == '\n' || (rule && (c == ';' || c == '#')))
            break;
        if (c == '\\' && end + 1 < s.size() && (s[end + 1] == '#' || s[end + 1] == ';'))
            end++;
        end++;
    }
    if (end < s.size() && s[end] == '\n' && endsWithContinuation(s)) {
        pdbReader.accumulator += s.substr(i);
        in.pos = s.size();
        return -1;
    }
    std::string text = pdbReader.accumulator + s.substr(i, end - i);
    pdbReader.accumulator.clear();
    // A continuation into an empty line, or one of blanks only, continues
    // nothing.
    for (;;) {
        while (!text.empty() && isSpaceOrTab(text.back()))
            text.pop_back();
        if (!endsWithContinuation(text))
            break;
        text.resize(text.size() - 2);
    }
    if (end < s.size() && s[end] == '#') {
        // A comment ends the line; with a continuation it goes on too.
        in.pos = s.size();
    } else if (end < s.size() && s[end] == '\n') {
        in.pos = end + 1;
    } else {
        in.pos = end; // the ';' is read again by the commands
    }
    pdbReader.state = LEX_TOP;
    return token(PDB_TOK_LINE, unescapeHashes(text));
}

// The last LINE_LIST stands for a comment among the commands.
bool commentCommand;

int lexCommands(ReaderInput &in)
{
    const std::string &s = in.buffer;
    size_t i = in.pos;
    char c = s[i];
    // Only a tab starts a command line; a line of blanks is a blank line,
    // and a line that starts with a space is read as make reads it, outside
    // the rule.
    if (i == 0 && c == ' ' && s.find_first_not_of(" \t\r\n") == std::string::npos)
        c = '\n';
    if (i == 0 && c == '\t') {
        in.pos = s.size();
        if (endsWithContinuation(s))
            pdbReader.state = LEX_COMMAND_CONT;
        commentCommand = in.comment;
        return token(PDB_TOK_LINE_LIST, s);
    }
    if (c == ';') {
        // "target: prerequisites; command": the command follows the ';'.
        std::string rest = s.substr(i + 1);
        in.pos = s.size();
        size_t j = rest.find_first_not_of(" \t");
        if (j == std::string::npos || rest[j] == '\n') {
            pdbReader.emptyRecipe = true;
            return -1;
        }
        rest = rest.substr(j);
        if (endsWithContinuation(rest))
            pdbReader.state = LEX_COMMAND_CONT;
        return token(PDB_TOK_LINE_LIST, "\t" + rest);
    }
    if (c == '\n') {
        in.pos = i == 0 ? s.size() : in.pos + 1;
        if (i != 0 || blankLineContinuesCommands())
            return -1;
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_LINE_LIST_STOP, "");
    }
    pdbReader.state = LEX_TOP;
    return token(PDB_TOK_LINE_LIST_STOP, "");
}

int lexCommandContinuation(ReaderInput &in)
{
    const std::string &s = in.buffer;
    if (in.pos == 0 && s == "\n") {
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_LINE_LIST_STOP, "");
    }
    std::string text = s.substr(in.pos);
    in.pos = s.size();
    if (!endsWithContinuation(text))
        pdbReader.state = LEX_COMMANDS;
    return token(PDB_TOK_LINE_LIST, text);
}

int lexMacroValue(ReaderInput &in)
{
    const std::string &s = in.buffer;
    std::string text = s.substr(in.pos);
    in.pos = s.size();
    size_t comment = commentStart(text, 0);
    if (comment == std::string::npos && endsWithContinuation(text)) {
        pdbReader.accumulator += text;
        return -1;
    }
    if (comment != std::string::npos) {
        // A continued comment swallows its continuation lines.
        bool continued = endsWithContinuation(text);
        text.erase(comment);
        std::string line;
        while (continued && readerRawLine(in, line)) {
            in.line++;
            continued = endsWithContinuation(line);
        }
    } else if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    std::string value = pdbReader.accumulator + text;
    pdbReader.accumulator.clear();
    // A value that starts on the next line keeps no leading blank.
    size_t start = 0;
    for (;;) {
        while (start < value.size() && isSpaceOrTab(value[start]))
            start++;
        if (value.compare(start, 2, "\\\n") != 0)
            break;
        start += 2;
    }
    value.erase(0, start);
    // A continuation into an empty line ends the value: no stray backslash.
    for (;;) {
        size_t n = value.size();
        if (n > 0 && pdbIsBlank(value[n - 1]) && value[n - 1] != '\n')
            value.pop_back();
        else if (n >= 2 && value[n - 1] == '\n' && value[n - 2] == '\\')
            value.resize(n - 2);
        else if (n > 0 && value[n - 1] == '\n')
            value.pop_back();
        else
            break;
    }
    pdbReader.state = LEX_TOP;
    return token(PDB_TOK_MACRO_LINE, unescapeHashes(value));
}

int lexIncludeFiles(ReaderInput &in)
{
    const std::string &s = in.buffer;
    size_t i = in.pos;
    // As make splits the names: at blanks and tabs; other white space
    // (a vertical tab, a form feed) is skipped before a name and is part
    // of it elsewhere.
    while (i < s.size() && s[i] != '\n' && pdbIsBlank(s[i]))
        i++;
    if (i >= s.size() || s[i] == '\n') {
        in.pos = i < s.size() ? i + 1 : i;
        pdbReader.state = LEX_TOP;
        return -1;
    }
    size_t j = i;
    while (j < s.size() && !isSpaceOrTab(s[j]) && s[j] != '\n')
        j++;
    in.pos = j;
    std::string word = s.substr(i, j - i);
    int r = includeFile(word, includeOptional); // may move the inputs
    return r ? token(r, word) : -1;
}

int lexFolderHeader(ReaderInput &in)
{
    const std::string &s = in.buffer;
    size_t i = in.pos;
    char c = s[i];
    if (c == '"') {
        std::string name;
        size_t j = i + 1;
        while (j < s.size() && s[j] != '"' && s[j] != '\n') {
            if (s[j] == '\\' && j + 1 < s.size() && s[j + 1] != '\n')
                j++;
            name += s[j++];
        }
        if (j < s.size() && s[j] == '"') {
            size_t k = j + 1;
            while (k < s.size() && isSpaceOrTab(s[k]))
                k++;
            if (k < s.size() && s[k] == ':') {
                in.pos = k;
                return token(PDB_TOK_FOLDER_NAME, name);
            }
        }
    }
    if (c == ':') {
        in.pos++;
        return token(PDB_TOK_COLON, ":");
    }
    if (!pdbIsBlank(c)) {
        size_t colon = s.find(':', i);
        size_t nl = s.find('\n', i);
        if (colon != std::string::npos && (nl == std::string::npos || colon < nl)) {
            in.pos = colon;
            return token(PDB_TOK_FOLDER, pdbTake(PdbTrim(s.substr(i, colon - i).c_str())));
        }
    }
    in.pos++;
    return -1;
}

bool isFolderBodyLine(const std::string &s)
{
    return s.size() >= 2 && s[0] == '\t' && s[1] != '\n';
}

int lexFolderBody(ReaderInput &in)
{
    const std::string &s = in.buffer;
    if (in.pos == 0 && isFolderBodyLine(s)) {
        std::string lines = s;
        in.pos = s.size();
        std::string next;
        while (readerNextLine(next)) {
            if (!isFolderBodyLine(next)) {
                in.buffer = next;
                in.pos = 0;
                pdbReader.state = LEX_TOP;
                return token(PDB_TOK_LINE_LIST, lines);
            }
            lines += next;
        }
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_LINE_LIST, lines);
    }
    if (s[in.pos] == ';') {
        in.pos++;
        return -1;
    }
    pdbReader.state = LEX_TOP;
    return token(PDB_TOK_LINE_LIST, "");
}

int lexVpathPattern(ReaderInput &in)
{
    const std::string &s = in.buffer;
    size_t i = in.pos;
    char c = s[i];
    if (c == '\n') {
        in.pos++;
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_VPATH_END, "");
    }
    if (c == '\\' && i + 1 < s.size() && s[i + 1] == '\n') {
        in.pos += 2;
        return -1;
    }
    if (pdbIsBlank(c)) {
        in.pos++;
        return -1;
    }
    size_t j = i;
    while (j < s.size() && !pdbIsBlank(s[j]))
        j++;
    in.pos = j;
    pdbReader.state = LEX_VPATH_DIRS;
    return token(PDB_TOK_VPATH_PATTERN, s.substr(i, j - i));
}

int lexVpathDirs(ReaderInput &in)
{
    const std::string &s = in.buffer;
    size_t i = in.pos;
    if (s[i] == '\n') {
        in.pos++;
        pdbReader.state = LEX_TOP;
        return token(PDB_TOK_VPATH_END, "");
    }
    std::string text = s.substr(i);
    in.pos = s.size();
    if (endsWithContinuation(text)) {
        text.resize(text.size() - 2);
    } else {
        text.pop_back();
        in.pos = s.size() - 1;
    }
    size_t comment = commentStart(text, 0);
    if (comment != std::string::npos)
        text.erase(comment);
    return token(PDB_TOK_VPATH_DIR, text);
}

} // namespace

const char *PdbTokenText(void)
{
    return tokenText.c_str();
}

int PdbLexMakefile(void)
{
    for (;;) {
        if (pdbReader.inputs.empty())
            return 0;
        ReaderInput &in = readerInput();
        if (!pdbReader.fatal.empty())
            return token(PDB_TOK_ERR, "$(error)");
        if (in.pos >= in.buffer.size() && !pdbReader.evalQueue.empty()) {
            // Text of an $(eval): read as lines of their own, right here.
            ReaderInput text;
            text.path = in.path;
            text.line = in.line - 1;
            text.evaluated = true;
            text.ended = true;
            text.conditionDepth = pdbReader.conditions.size();
            for (auto &piece : pdbReader.evalQueue) {
                size_t at = 0;
                while (at < piece.size()) {
                    size_t end = piece.find('\n', at);
                    end = end == std::string::npos ? piece.size() : end + 1;
                    text.ahead.push_back(piece.substr(at, end - at));
                    at = end;
                }
            }
            pdbReader.evalQueue.clear();
            in.state = pdbReader.state;
            pdbReader.inputs.push_back(std::move(text));
            continue;
        }
        if (in.pos >= in.buffer.size()) {
            std::string line;
            if (readerNextLine(line)) {
                ReaderInput &cur = readerInput();
                cur.buffer = std::move(line);
                cur.pos = 0;
                cur.comment = pdbReader.commentLine;
                continue;
            }
            if (pdbReader.fatal.empty() && pdbReader.defining)
                pdbReader.fatal = "missing 'endef', unterminated 'define'";
            else if (pdbReader.fatal.empty() && pdbReader.conditions.size() > readerInput().conditionDepth)
                pdbReader.fatal = "missing 'endif'";
            if (!pdbReader.fatal.empty())
                continue;
            if (int t = endOfInputToken())
                return t;
            if (pdbReader.inputs.size() > 1) {
                leaveInclude();
                continue;
            }
            return 0;
        }
        int r = -1;
        switch (pdbReader.state) {
        case LEX_TOP:
            r = lexTop(in);
            break;
        case LEX_RULE_REST:
            r = lexRest(in, true);
            break;
        case LEX_FOLDER_PARENT:
            r = lexRest(in, false);
            break;
        case LEX_COMMANDS:
            r = lexCommands(in);
            break;
        case LEX_COMMAND_CONT:
            r = lexCommandContinuation(in);
            break;
        case LEX_INCLUDE_FILES:
            r = lexIncludeFiles(in);
            break;
        case LEX_MACRO_VALUE:
            r = lexMacroValue(in);
            break;
        case LEX_FOLDER_HEADER:
            r = lexFolderHeader(in);
            break;
        case LEX_FOLDER_BODY:
            r = lexFolderBody(in);
            break;
        case LEX_VPATH_PATTERN:
            r = lexVpathPattern(in);
            break;
        case LEX_VPATH_DIRS:
            r = lexVpathDirs(in);
            break;
        }
        if (r >= 0)
            return r;
    }
}

// ---- the parser -------------------------------------------------------------------

namespace {

struct Parser {
    int tok = 0;
    bool failed = false;

    void next()
    {
        tok = PdbLexMakefile();
    }

    // The annotations a rule left to the next rule of its name.
    ReaderPending carried;
    std::string carriedName;

    void dropCarried()
    {
        std::swap(pdbReader.pending, carried);
        readerClearPending();
        std::swap(pdbReader.pending, carried);
    }

    bool syntaxError()
    {
        ReaderInput &in = readerInput();
        if (tok == PDB_TOK_ERR && !pdbReader.fatal.empty()) {
            char buf[32];
            snprintf(buf, sizeof buf, ":%d: *** ", in.line);
            PdbAddErrorDetail((in.path + buf + pdbReader.fatal + ".  Stop.\n").c_str());
            pdbError = PDB_ERR_PARSE;
            failed = true;
            return false;
        }
        if (pdbReader.inputs.size() == 1)
            PdbAddErrorDetail(("in file - " + in.path + "\n").c_str());
        char buf[64];
        snprintf(buf, sizeof buf, ":\nline %d, token '", in.line);
        PdbAddErrorDetail("syntax error");
        std::string text = tok == 0 ? "end of file" : tok == PDB_TOK_NL ? "\\n" : tokenText;
        PdbAddErrorDetail((std::string(buf) + text + "'").c_str());
        pdbError = PDB_ERR_PARSE;
        failed = true;
        return false;
    }

    // Stops reading as make does, with its message at the current line.
    bool stop(const char *message)
    {
        pdbReader.fatal = message;
        tok = PDB_TOK_ERR;
        return syntaxError();
    }

    bool poll()
    {
        readerFlushDeferred();
        PdbResetPending();
        if (PdbPoll(pdbReader.project)) {
            pdbError = PDB_ERR_INTERRUPTED;
            failed = true;
            return false;
        }
        return true;
    }

    bool expect(int t)
    {
        if (tok != t)
            return syntaxError();
        return true;
    }

    // Commands: LINE_LIST ... LINE_LIST_STOP.
    bool lineList(std::string &commands)
    {
        next();
        // Each line as make keeps it: a line that continues a command
        // starts where the line does, even at its first column. A comment
        // stands for an empty command between two commands only.
        std::vector<std::pair<std::string, bool>> lines;
        while (tok == PDB_TOK_LINE_LIST) {
            lines.emplace_back(tokenText, commentCommand);
            commentCommand = false;
            next();
        }
        size_t from = 0, to = lines.size();
        while (from < to && lines[from].second)
            from++;
        while (to > from && lines[to - 1].second)
            to--;
        for (size_t k = from; k < to; k++)
            commands += lines[k].first;
        return expect(PDB_TOK_LINE_LIST_STOP);
    }

    bool vpath();
    bool macro();
    bool suffixRule();
    bool rule();
    bool folder();
    bool run();
};

// Make expands a rule's prerequisites when it reads the rule: a reference
// to a macro that is not defined yet (nor in the environment) stands for
// nothing. Such simple references are dropped; all others are kept.
std::string dropUndefinedReferences(PdbProject *p, const std::string &text)
{
    std::string out;
    size_t i = 0;
    while (i < text.size()) {
        if (text.compare(i, 2, "$$") == 0) { // an escaped '$' starts no reference
            out += "$$";
            i += 2;
            continue;
        }
        if (startsReference(text, i)) {
            size_t end = skipReference(text, i);
            std::string name = text.substr(i + 2, end - i - 3);
            bool simple = end <= text.size() && text[end - 1] == (text[i + 1] == '(' ? ')' : '}') && !name.empty() &&
                          name.find_first_of("$:=, \t()%{}") == std::string::npos;
            if (simple && pdbVariableKind(p, name, false) == "undefined") {
                i = end;
                continue;
            }
            out += text.substr(i, end - i);
            i = end;
            continue;
        }
        out += text[i++];
    }
    return out;
}

// Make expands a rule's prerequisites when it reads the rule; the model
// keeps the references. Each word of a plain makefile's rule that refers
// to something is kept with its expansion at the rule, and after the whole
// makefile was read a word whose expansion changed since ("A = one",
// "x: $(A)", "A = two") is replaced by what it gave at the rule.
struct RuleWords {
    std::vector<std::string> targets;
    std::vector<std::pair<std::string, std::string>> words; // word, its expansion at the rule
};
std::vector<RuleWords> ruleWords;

bool expandsWithEffects(const std::string &word)
{
    for (const char *fn : {"eval", "info", "warning", "error", "shell", "file"})
        for (const char *open : {"$(", "${"})
            if (word.find(std::string(open) + fn + " ") != std::string::npos)
                return true;
    return false;
}

void noteRuleWords(PdbProject *p, const std::string &names, const std::string &prerequisites)
{
    if (prerequisites.find('$') == std::string::npos)
        return; // no word refers to anything
    RuleWords rule;
    for (auto &w : pdbTextWords(prerequisites.c_str()))
        if (w.find('$') != std::string::npos && !expandsWithEffects(w))
            rule.words.emplace_back(w, pdbTake(PdbExpand(p, w.c_str())));
    if (rule.words.empty() || prerequisites.find(':') != std::string::npos)
        return;
    for (auto &name : pdbRuleWords(pdbTake(PdbExpand(p, names.c_str()))))
        rule.targets.push_back(PdbRelativeName(p, name.c_str()));
    ruleWords.push_back(std::move(rule));
}

void applyRuleWords(PdbProject *p)
{
    for (auto &rule : ruleWords)
        for (auto &[word, atRule] : rule.words) {
            if (pdbTake(PdbExpand(p, word.c_str())) == atRule)
                continue;
            std::string escaped;
            for (char c : atRule)
                escaped += c == '$' ? std::string("$$") : std::string(1, c);
            for (auto &name : rule.targets) {
                int count = 0;
                int *found = PdbFindTargets(p, name.c_str(), &count);
                std::vector<int> ids(found, found + count);
                for (int id : ids) {
                    PdbTarget *t = PdbGetTarget(p, id);
                    if (!t || (t->ruleKind != PDB_RULE_SINGLE && t->ruleKind != PDB_RULE_DOUBLE))
                        continue;
                    std::string text;
                    bool replaced = false;
                    for (auto &w : pdbTextWords(t->prerequisites)) {
                        bool hit = !replaced && w == word;
                        replaced = replaced || hit;
                        std::string kept = hit ? escaped : w;
                        if (!kept.empty())
                            text += (text.empty() ? "" : " ") + kept;
                    }
                    if (replaced) {
                        free(t->prerequisites);
                        t->prerequisites = pdbStrdup(text);
                    }
                }
            }
        }
    ruleWords.clear();
}

bool Parser::vpath()
{
    pdbReader.state = LEX_VPATH_PATTERN;
    next();
    PdbProject *p = pdbReader.project;
    if (tok == PDB_TOK_VPATH_END) {
        PdbSetVpath(p, nullptr, nullptr);
        return true;
    }
    if (!expect(PDB_TOK_VPATH_PATTERN))
        return false;
    std::string pattern = tokenText;
    std::string dirs;
    bool any = false;
    next();
    while (tok == PDB_TOK_VPATH_DIR) {
        dirs += (any ? " " : "") + tokenText;
        any = true;
        next();
    }
    if (!expect(PDB_TOK_VPATH_END))
        return false;
    PdbSetVpath(p, pdbStrdup(pattern), any ? pdbStrdup(dirs) : nullptr);
    return true;
}

// One assignment: mode is '=', CREATE_MACROS (:=) or ADD_TO_MACROS (+=);
// a name ending in '?' or '!' is ?= or !=. The macro's id or -1.
int assignMacro(PdbProject *p, std::string name, int mode, const std::string &value)
{
    if (name.find('$') != std::string::npos) // a computed name: "V_$(N) = x"
        name = pdbTake(PdbTrim(pdbTake(PdbExpand(p, name.c_str())).c_str()));
    // Recipe lines are told by their tab, here and in what is written.
    if (name.rfind(".RECIPEPREFIX", 0) == 0 && name.find_first_not_of(" \t?", 13) == std::string::npos &&
        mode != PDB_TOK_ADD_TO_MACROS) {
        std::string prefix = pdbTake(PdbExpand(p, value.c_str()));
        if (!prefix.empty() && prefix[0] != '\t')
            pdbReader.fatal = "a recipe prefix other than a tab (.RECIPEPREFIX) is not supported";
    }
    if (mode == PDB_TOK_ADD_TO_MACROS)
        return PdbAppendMacro(name.c_str(), value.c_str(), 0, p);
    if (mode == PDB_TOK_CREATE_MACROS)
        return PdbDefineSimpleMacro(p, name.c_str(), value.c_str());
    if (!name.empty() && name.back() == '?') {
        // NAME ?= value, as make reads it.
        name = pdbTake(PdbTrim(name.substr(0, name.size() - 1).c_str()));
        return PdbDefineConditionalMacro(p, name.c_str(), value.c_str());
    }
    if (!name.empty() && name.back() == '!') {
        // NAME != command: kept as a $(shell) reference, run (if ever) only
        // when the project allows it.
        name = pdbTake(PdbTrim(name.substr(0, name.size() - 1).c_str()));
        std::string v = pdbTake(PdbTrim(value.c_str()));
        return PdbDefineMacro(name.c_str(), ("$(shell " + v + ")").c_str(), 0, p);
    }
    return PdbDefineMacro(name.c_str(), value.c_str(), 0, p);
}

// The text of an $(eval) when it holds only assignments of one line each:
// made at once, as make evaluates it in the middle of the expansion (so
// "E := $(eval V := x)$(V)" sees V). False when it holds anything else.
bool assignAtOnce(PdbProject *p, const std::string &text)
{
    if (text.find("\\\n") != std::string::npos)
        return false;
    struct Assignment {
        std::string name;
        int mode;
        std::string value;
    };
    std::vector<Assignment> list;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? text.size() : end + 1;
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos)
            continue;
        if (line[0] == '\t' || !readerDirectiveOf(line).empty() || commentStart(line, 0) != std::string::npos)
            return false;
        size_t n = macrosLength(line, start);
        if (n == 0)
            return false;
        std::string name = pdbTake(PdbTrim(line.substr(start, n).c_str()));
        for (const char *kw : {"export", "unexport", "override", "private", "define", "undefine"})
            if (name.compare(0, strlen(kw), kw) == 0 &&
                (name.size() == strlen(kw) || isSpaceOrTab(name[strlen(kw)])))
                return false;
        size_t op = start + n;
        int mode = '=';
        if (line[op] == '+') {
            mode = PDB_TOK_ADD_TO_MACROS;
            op += 2;
        } else if (line[op] == ':') {
            mode = PDB_TOK_CREATE_MACROS;
            op = line.find('=', op) + 1;
        } else {
            op++;
        }
        size_t v = line.find_first_not_of(" \t", op);
        list.push_back({name, mode, v == std::string::npos ? "" : line.substr(v)});
    }
    for (auto &a : list) {
        int macros = p->macroCount, targets = p->targetCount;
        assignMacro(p, a.name, a.mode, a.value);
        readerNoteIncluded(macros, targets);
    }
    return true;
}

bool Parser::macro()
{
    PdbProject *p = pdbReader.project;
    std::string name = pdbTake(PdbTrim(tokenText.c_str()));
    pdbReader.definitionCounter++;
    next();
    int mode = tok;
    if (mode != '=' && mode != PDB_TOK_CREATE_MACROS && mode != PDB_TOK_ADD_TO_MACROS)
        return syntaxError();
    pdbReader.state = LEX_MACRO_VALUE;
    next();
    if (!expect(PDB_TOK_MACRO_LINE))
        return false;
    std::string value = tokenText;
    if (mode == PDB_TOK_CREATE_MACROS && unterminatedReference(value))
        return stop("unterminated variable reference");
    int macros = p->macroCount, targets = p->targetCount;
    int id = assignMacro(p, name, mode, value);
    readerNoteIncluded(macros, targets);
    ReaderPending &pd = pdbReader.pending;
    if (PdbMacro *m = id >= 0 ? PdbGetMacro(p, id) : nullptr) {
        if (pd.shown)
            m->flags |= PDB_MACRO_SHOWN;
        if (pd.treeIndex > 0)
            PdbSetTreeIndex(p, id, pd.treeIndex);
        if (pd.uniqueId > 0)
            PdbSetUniqueId(p, id, pd.uniqueId);
        if (pd.hasInsert)
            PdbSetEditMark(p, id, pd.insertText.c_str(), PDB_EDIT_INSERT);
        else if (pd.hasDelete)
            PdbSetEditMark(p, id, pd.deleteText.c_str(), PDB_EDIT_DELETE);
        pdbReader.lastDefined = id;
    }
    if (!poll())
        return false;
    next();
    return true;
}

bool Parser::suffixRule()
{
    PdbProject *p = pdbReader.project;
    std::string name = tokenText;
    pdbReader.definitionCounter++;
    next();
    if (!expect(PDB_TOK_COLON))
        return false;
    pdbReader.state = LEX_RULE_REST;
    next();
    if (!expect(PDB_TOK_LINE))
        return false;
    pdbReader.state = LEX_COMMANDS;
    std::string commands;
    if (!lineList(commands))
        return false;
    if (!commands.empty())
        p->suffixRuleCount = PdbPutSuffixRule(name.c_str(), commands.c_str(), &p->suffixRules, p->suffixRuleCount);
    if (!poll())
        return false;
    next();
    return true;
}

bool Parser::rule()
{
    PdbProject *p = pdbReader.project;
    std::string names;
    bool grouped = false;
    while (tok == PDB_TOK_TARGET || tok == PDB_TOK_WORD || tok == PDB_TOK_MACRO_EXPR || tok == PDB_TOK_CONTINUE) {
        if (tok != PDB_TOK_CONTINUE)
            names += (names.empty() ? "" : " ") + tokenText;
        grouped = tok == PDB_TOK_TARGET && targetBeforeColon && names.back() == '&';
        next();
    }
    if (tok != PDB_TOK_COLON && tok != PDB_TOK_DOUBLE_COLON)
        return syntaxError();
    // "a b &: c" makes the targets a and b together; the '&' names none.
    if (grouped)
        names = pdbTake(PdbTrim(names.substr(0, names.size() - 1).c_str()));
    int kind = tok == PDB_TOK_DOUBLE_COLON ? PDB_RULE_DOUBLE : PDB_RULE_SINGLE;
    pdbReader.state = LEX_RULE_REST;
    pdbReader.definitionCounter++;
    next();
    if (!expect(PDB_TOK_LINE))
        return false;
    std::string prerequisites = pdbTake(PdbTrim(tokenText.c_str()));
    if (unterminatedReference(names) || unterminatedReference(prerequisites))
        return stop("unterminated variable reference");
    // Also in a project makefile: its kept lines read as they did in the
    // plain makefile they came from.
    prerequisites = pdbTake(PdbTrim(dropUndefinedReferences(p, prerequisites).c_str()));
    // A reference dropped at the end leaves no continuation behind.
    while (prerequisites.size() >= 1 && prerequisites.back() == '\\' &&
           (prerequisites.size() < 2 || prerequisites[prerequisites.size() - 2] != '\\'))
        prerequisites = pdbTake(PdbTrim(prerequisites.substr(0, prerequisites.size() - 1).c_str()));
    pdbReader.state = LEX_COMMANDS;
    pdbReader.emptyRecipe = false;
    std::string commands;
    if (!lineList(commands))
        return false;
    // An empty recipe tells make there is nothing to do: kept as one tab line.
    if (commands.empty() && pdbReader.emptyRecipe)
        commands = "\t\n";
    // "target: NAME = value" sets a target-specific macro: no rule; nor
    // does "&:" with no target before it.
    if (hasAssignment(prerequisites) || names.empty()) {
        if (!names.empty())
            readerNoteLoss("target-specific variables");
        if (!poll())
            return false;
        next();
        return true;
    }
    int macros = p->macroCount, targets = p->targetCount;
    // A plain makefile's dependency lines are ordinary rules, as make reads them.
    if ((p->stateFlags & PDB_STATE_DEP_SECTION) && !(p->stateFlags & PDB_STATE_PLAIN)) {
        {
            PdbTarget *t = PdbCreateTargets(p, names.c_str(), prerequisites.c_str(), nullptr, PDB_RULE_DEPLINE);
            if (t) {
                int id = t->id;
                if (t->targetClass == PDB_CLASS_PLAIN) {
                    t->targetClass = PDB_CLASS_OBJECT;
                    t->data.object.source = -1;
                    t->data.object.linkedInto = 0;
                }
                PdbTarget *deps =
                    PdbCreateTargets(p, "ImplicitDependencies", prerequisites.c_str(), nullptr, PDB_RULE_DEPLINE);
                if (deps) {
                    p->implicitDependencies = deps->id;
                    readerApplyPendingToTarget(deps);
                }
                pdbReader.lastDefined = id;
            }
        }
    } else if (p->stateFlags & PDB_STATE_OBJ_SECTION) {
        PdbTarget *t = PdbCreateTargets(p, names.c_str(), prerequisites.c_str(), nullptr, PDB_RULE_NAMED);
        int id = t ? t->id : -1;
        if (!prerequisites.empty())
            PdbCreateTargets(p, prerequisites.c_str(), nullptr, nullptr, PDB_RULE_NAMED);
        t = PdbGetTarget(p, id);
        if (t) {
            ReaderPending &pd = pdbReader.pending;
            if (t->targetClass == PDB_CLASS_PLAIN) {
                t->targetClass = PDB_CLASS_OBJECT;
                t->data.object.source = pd.sourceTarget;
                t->data.object.linkedInto = pd.parentTarget;
            }
            if (pd.hasType)
                PdbSetObjectType(p, id, pd.typeName.c_str());
            if (pd.ideFlags != PDB_IDE_FLAGS_UNSET)
                PdbSetIdeFlags(p, id, pd.ideFlags);
            pdbReader.lastDefined = id;
        }
    } else {
        // Also in a project makefile: a kept rule read before a macro it
        // names changes keeps the words it read, as in the plain makefile.
        noteRuleWords(p, names, prerequisites);
        PdbTarget *t = PdbCreateTargets(p, names.c_str(), prerequisites.c_str(),
                                        commands.empty() ? nullptr : commands.c_str(), kind);
        // Kept lines that hold several rules of one name carry the
        // annotations of the one the model holds apart; a first line that
        // only adds to a rule read earlier (a pattern rule given again
        // without commands) leaves them to the next rule of that name.
        ReaderPending &pd = pdbReader.pending;
        if (pd.uniqueId > 0)
            dropCarried();
        else if (t && carried.uniqueId > 0 && names == carriedName && PdbFindUniqueId(p, t->id) == 0)
            std::swap(pd, carried);
        int had = t ? PdbFindUniqueId(p, t->id) : 0;
        if (t && t - p->targets < targets && had > 0 && pd.uniqueId > 0 && pd.uniqueId != had) {
            dropCarried();
            std::swap(pd, carried);
            carriedName = names;
        } else if (t) {
            readerApplyPendingToTarget(t);
        }
        if (t)
            pdbReader.lastDefined = t->id;
        if (pdbReader.inputs.size() == 1)
            pdbReader.seenRule = true;
    }
    readerNoteIncluded(macros, targets);
    if (!poll())
        return false;
    next();
    return true;
}

bool Parser::folder()
{
    PdbProject *p = pdbReader.project;
    std::string name = tokenText;
    next();
    if (!expect(PDB_TOK_COLON))
        return false;
    pdbReader.state = LEX_FOLDER_PARENT;
    next();
    if (!expect(PDB_TOK_LINE))
        return false;
    std::string parent = tokenText;
    if (unterminatedReference(name) || unterminatedReference(parent))
        return stop("unterminated variable reference");
    pdbReader.state = LEX_FOLDER_BODY;
    next();
    if (!expect(PDB_TOK_LINE_LIST))
        return false;
    std::string members = tokenText;
    // The folders of an included project file are that project's: the
    // project makefile never writes them, so they are not read either.
    bool included = pdbReader.inputs.size() > 1;
    int id = included ? -1
                      : PdbNewFolderRecord(p, name.c_str(), parent.c_str(), members.empty() ? nullptr : members.c_str());
    ReaderPending &pd = pdbReader.pending;
    if (id >= 0) {
        if (pd.uniqueId > 0)
            PdbSetUniqueId(p, id, pd.uniqueId);
        else
            PdbGetUniqueId(p, id);
        if (pd.treeIndex > 0)
            PdbSetTreeIndex(p, id, pd.treeIndex);
        if (pd.includesFolder)
            PdbMakeIncludesFolder(p, id);
        if (pd.externalFolder)
            PdbSetFolderKind(p, id, PDB_FOLDER_EXTERNAL);
        if (pd.ideFlags != PDB_IDE_FLAGS_UNSET)
            PdbSetIdeFlags(p, id, pd.ideFlags);
    }
    PdbResetPending();
    next();
    return true;
}

bool Parser::run()
{
    next();
    if (tok == PDB_TOK_ERR && !pdbReader.fatal.empty())
        return syntaxError();
    if (tok == PDB_TOK_ERR) {
        pdbError = PDB_ERR_PARSE;
        ReaderInput &in = readerInput();
        char buf[64];
        snprintf(buf, sizeof buf, "line %d\n", in.line);
        PdbAddErrorDetail(("in file - " + in.path + "\n" + buf).c_str());
        return false;
    }
    while (tok != 0) {
        bool ok = true;
        switch (tok) {
        case PDB_TOK_NL:
            next();
            continue;
        case PDB_TOK_VPATH_EXT:
            ok = vpath();
            if (ok)
                next();
            break;
        case PDB_TOK_MACROS:
            ok = macro();
            break;
        case PDB_TOK_SUFFIXES:
            ok = suffixRule();
            break;
        case PDB_TOK_TARGET:
        case PDB_TOK_WORD:
        case PDB_TOK_MACRO_EXPR:
            ok = rule();
            break;
        case PDB_TOK_FOLDER:
        case PDB_TOK_FOLDER_NAME:
            ok = folder();
            break;
        default:
            ok = syntaxError();
        }
        if (!ok)
            return false;
    }
    return true;
}

void closeIncludes()
{
    while (pdbReader.inputs.size() > 1) {
        ReaderInput &in = readerInput();
        if (in.owned && in.file)
            fclose(in.file);
        pdbReader.inputs.pop_back();
    }
}

} // namespace

void PdbStartReader(PdbProject *project, FILE *file)
{
    closeIncludes();
    pdbReader.inputs.clear();
    pdbReader.project = project;
    ReaderInput main;
    main.file = file;
    main.path = project && project->makefilePath ? project->makefilePath : "";
    pdbReader.inputs.push_back(std::move(main));
    pdbReader.finished.clear();
    pdbReader.conditions.assign(1, 0);
    pdbReader.elseSeen.assign(1, false);
    pdbReader.conditionalLines.clear();
    pdbReader.defining = false;
    pdbReader.defineDepth = 0;
    pdbReader.defineHead.clear();
    pdbReader.defineValue.clear();
    pdbReader.state = LEX_TOP;
    pdbReader.lastDefined = -1;
    pdbReader.seenRule = false;
    pdbReader.emptyRecipe = false;
    pdbReader.evalQueue.clear();
    pdbReader.fatal.clear();
    pdbReader.askedWorkingDir = false;
    pdbReader.deferred.clear();
    pdbReader.workingDirAllowed = false;
    const char *debug = getenv("YYDEBUG");
    pdbReader.trace = debug && *debug >= '1' && *debug <= '9';
    pdbReader.missingIncludes.clear();
    PdbResetPending();
    if (project)
        project->stateFlags &= ~(PDB_STATE_DEP_SECTION | PDB_STATE_OBJ_SECTION);
}

int PdbParseMakefile(void)
{
    if (pdbReader.inputs.empty() || !pdbReader.project) {
        pdbError = PDB_ERR_PARSE;
        return 1;
    }
    Parser parser;
    ruleWords.clear();
    pdbReader.parsing = true;
    bool ok = parser.run();
    pdbReader.parsing = false;
    if (ok)
        applyRuleWords(pdbReader.project);
    ruleWords.clear();
    if (ok)
        ok = checkMissingIncludes(pdbReader.project);
    pdbReader.missingIncludes.clear();
    closeIncludes();
    if (ok && pdbReader.defining) {
        pdbReader.defineValue.clear();
        pdbReader.defining = false;
    }
    PdbProject *p = pdbReader.project;
    p->stateFlags &= ~(PDB_STATE_DEP_SECTION | PDB_STATE_OBJ_SECTION);
    return ok ? 0 : 1;
}

int PdbReadMakefile(PdbProject *project, const char *path)
{
    FILE *f = fopen(path, "r");
    if (!f) {
        pdbError = errno;
        PdbAddErrorDetail((std::string("file - ") + path + "\n").c_str());
        return 1;
    }
    PdbStartReader(project, f);
    readerInput().path = path;
    int r = PdbParseMakefile();
    fclose(f);
    pdbReader.inputs.clear();
    return r;
}

void pdbReaderEval(PdbProject *p, const std::string &text)
{
    pdbNoteExpansionEffect();
    if (p && p == pdbReader.project && pdbReader.parsing && !text.empty() && !assignAtOnce(p, text))
        pdbReader.evalQueue.push_back(text + "\n");
}

void pdbReaderMessage(PdbProject *p, int level, const std::string &text)
{
    pdbNoteExpansionEffect();
    bool reading = p && p == pdbReader.project && pdbReader.parsing;
    if (level == 2) {
        if (reading && pdbReader.fatal.empty())
            pdbReader.fatal = text.empty() ? " " : text;
        return;
    }
    if (!p)
        return;
    std::string line = text;
    if (level == 1 && reading)
        line = readerInput().path + ":" + std::to_string(readerInput().line) + ": " + text;
    std::string all = p->makeMessages ? p->makeMessages : "";
    free(p->makeMessages);
    p->makeMessages = pdbStrdup(all + line + "\n");
}

namespace {

// A makefile's name as make lists it when run in the project directory:
// the path below that directory, others whole.
std::string listedName(PdbProject *p, const std::string &path)
{
    std::string dir = p->projectDir ? p->projectDir : "";
    if (!dir.empty() && path.size() > dir.size() && path.compare(0, dir.size(), dir) == 0 && dir.back() == '/')
        return path.substr(dir.size());
    return path;
}

} // namespace

std::string pdbMakefileList(PdbProject *p)
{
    if (!p || p != pdbReader.project || !pdbReader.parsing)
        return p && p->makefilePath ? listedName(p, p->makefilePath) : "";
    pdbNoteExpansionEffect(); // it grows while the makefile is read
    std::string list = listedName(p, pdbReader.inputs[0].path);
    for (auto &done : pdbReader.finished)
        list += " " + listedName(p, done);
    for (size_t k = 1; k < pdbReader.inputs.size(); k++)
        if (!pdbReader.inputs[k].evaluated)
            list += " " + listedName(p, pdbReader.inputs[k].path);
    return list;
}

int PdbReaderLine(void)
{
    return pdbReader.inputs.empty() ? 0 : readerInput().line;
}

const char *PdbReaderFile(void)
{
    return pdbReader.inputs.empty() ? "" : readerInput().path.c_str();
}
