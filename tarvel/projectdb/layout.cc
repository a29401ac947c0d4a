// The makefile's layout: its own text cut into constructs in file order,
// each either kept as the user wrote it or the place of a macro or rule
// the model holds and the writers regenerate.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_layout.h"
#include "projectdb/reader_internal.h"

namespace {

// One logical line: its physical lines (with their newlines) and their
// text joined where a backslash continues them.
struct Line {
    std::string raw;
    std::string text;
    int first = 0; // the number of its first physical line, from 1
};

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string &s)
{
    size_t a = s.find_first_not_of(" \t\r\n");
    if (a == std::string::npos)
        return "";
    size_t b = s.find_last_not_of(" \t\r\n");
    return s.substr(a, b - a + 1);
}

// A text with runs of blanks (and continued lines) as one blank and
// without blanks at either end, a character at a time.
class Squeezed {
public:
    explicit Squeezed(std::string_view s) : s_(s) {}
    // The next character; -1 at the end.
    int next()
    {
        if (pending_ >= 0) {
            int c = pending_;
            pending_ = -1;
            return c;
        }
        while (k_ < s_.size()) {
            char c = s_[k_];
            if (c == '\\' && k_ + 1 < s_.size() && s_[k_ + 1] == '\n') {
                blank_ = any_;
                k_ += 2;
                continue;
            }
            k_++;
            if (isBlank(c) || c == '\n' || c == '\r') {
                blank_ = any_;
                continue;
            }
            any_ = true;
            if (blank_) {
                blank_ = false;
                pending_ = (unsigned char)c;
                return ' ';
            }
            return (unsigned char)c;
        }
        return -1;
    }

private:
    std::string_view s_;
    size_t k_ = 0;
    bool blank_ = false, any_ = false;
    int pending_ = -1;
};

// Whether two texts are the same but for blanks as Squeezed sees them.
bool sameSqueezed(std::string_view a, std::string_view b)
{
    Squeezed x(a), y(b);
    for (;;) {
        int c = x.next();
        if (c != y.next())
            return false;
        if (c < 0)
            return true;
    }
}

bool continues(std::string_view physical)
{
    size_t end = physical.size();
    while (end > 0 && (physical[end - 1] == '\n' || physical[end - 1] == '\r'))
        end--;
    size_t n = 0;
    while (n < end && physical[end - 1 - n] == '\\')
        n++;
    return n % 2 == 1;
}

std::vector<Line> logicalLines(const std::string &file)
{
    std::vector<Line> lines;
    size_t at = 0;
    bool open = false;
    int number = 0;
    while (at < file.size()) {
        size_t nl = file.find('\n', at);
        size_t end = nl == std::string::npos ? file.size() : nl + 1;
        std::string_view physical(file.data() + at, end - at);
        at = end;
        number++;
        if (!open)
            lines.push_back({{}, {}, number});
        Line &l = lines.back();
        l.raw += physical;
        std::string_view body = physical;
        while (!body.empty() && (body.back() == '\n' || body.back() == '\r'))
            body.remove_suffix(1);
        open = continues(physical);
        if (open)
            body.remove_suffix(1);
        if (!l.text.empty())
            l.text += ' ';
        l.text += body;
    }
    for (Line &l : lines)
        if (l.raw.empty() || l.raw.back() != '\n')
            l.raw += '\n';
    return lines;
}

// The first word of a line, ended by a blank or an opening parenthesis.
std::string firstWord(const std::string &text)
{
    size_t a = 0;
    while (a < text.size() && isBlank(text[a]))
        a++;
    size_t b = a;
    while (b < text.size() && !isBlank(text[b]) && text[b] != '(')
        b++;
    return text.substr(a, b - a);
}

// The first word of a line as make reads a directive: "" when the line
// assigns to a macro so named ("else = 1", "define := x").
std::string directiveWord(const std::string &text)
{
    std::string w = firstWord(text);
    size_t at = text.find(w) + w.size();
    return !w.empty() && readerAssignsAt(text, at) ? std::string() : w;
}

// The directories the project defines for itself, which the writers put
// at the head of the macros.
bool isOwnDirectory(const std::string &name)
{
    return name == "PROJECT_DIR" || name == "IDE_WORKING_DIR";
}

bool isConditional(const std::string &word)
{
    return word == "ifeq" || word == "ifneq" || word == "ifdef" || word == "ifndef";
}

// The directives whose lines stay as they are.
bool isKeptDirective(const std::string &word)
{
    static const char *const words[] = {"include", "-include", "sinclude", "export", "unexport", "override",
                                        "private", "vpath",    "undefine", "load",   "-load",    "else",
                                        "endif",   "endef"};
    for (const char *w : words)
        if (word == w)
            return true;
    return false;
}

// Where a line's assignment operator or rule colon stands, outside any
// reference and before a comment.
struct Operator {
    enum Kind { NONE, ASSIGN, RULE } kind = NONE;
    size_t at = 0;   // first character of the operator
    std::string op;  // "=", ":=", "+=", "::", ":" ...
};

Operator findOperator(const std::string &s)
{
    Operator o;
    int depth = 0;
    for (size_t k = 0; k < s.size(); k++) {
        char c = s[k];
        if (c == '\\' && k + 1 < s.size()) {
            k++;
            continue;
        }
        if (c == '$' && k + 1 < s.size() && (s[k + 1] == '(' || s[k + 1] == '{')) {
            depth++;
            k++;
            continue;
        }
        if (depth > 0) {
            if (c == '(' || c == '{')
                depth++;
            else if (c == ')' || c == '}')
                depth--;
            continue;
        }
        if (c == '#')
            break;
        if (c == '=') {
            o.kind = Operator::ASSIGN;
            o.at = k;
            o.op = "=";
            if (k > 0 && strchr("+?!", s[k - 1])) {
                o.at = k - 1;
                o.op = std::string(1, s[k - 1]) + "=";
            }
            return o;
        }
        if (c == ':') {
            size_t n = 1;
            while (k + n < s.size() && s[k + n] == ':')
                n++;
            if (k + n < s.size() && s[k + n] == '=') {
                o.kind = Operator::ASSIGN;
                o.at = k;
                o.op = s.substr(k, n + 1);
                return o;
            }
            o.kind = Operator::RULE;
            o.at = k;
            o.op = s.substr(k, n);
            return o;
        }
    }
    return o;
}

// Comment lines the writers make themselves (annotations and the lines
// around them), which a second reading must not keep as the user's.
bool isWrittenComment(const std::string &raw)
{
    std::string t = trimmed(raw);
    return t == "#" || raw.compare(0, 3, "# %") == 0 || t == "# DO NOT DELETE" ||
           t == "#\tFile is generated automatically! Don't edit it!" ||
           t == "# Makefile was exported from Tarvel project" ||
           t == "# Please, put object files building targets under the following line";
}

// ".c.o": two suffixes, as the reader takes a suffix rule's name.
bool isSuffixRuleName(const std::string &name)
{
    size_t k = 0;
    for (int part = 0; part < 2; part++) {
        if (k >= name.size() || name[k] != '.')
            return false;
        size_t start = ++k;
        while (k < name.size() && (isalnum((unsigned char)name[k]) || name[k] == '_'))
            k++;
        if (k == start || isdigit((unsigned char)name[start]))
            return false;
    }
    return k == name.size();
}

bool plainName(const std::string &name)
{
    return !name.empty() && name.find_first_of("$ \t:#=%()*?[") == std::string::npos;
}

// A rule target's prerequisites and commands, to be compared.
void targetTextInto(std::string &out, const PdbTarget &t)
{
    out = t.prerequisites ? t.prerequisites : "";
    out += '\n';
    out += t.commands ? t.commands : "";
}

std::string targetText(const PdbTarget &t)
{
    std::string text;
    targetTextInto(text, t);
    return text;
}

// Ends each rule in a rulesTexts text.
constexpr char kRuleEnd = '\x1e';

// By name, the prerequisites and commands of every rule target of that
// name in slot order (a special target has one for each of its rules),
// for the names wanted(name) takes.
template <typename Wanted>
std::map<std::string, std::string> rulesTexts(PdbProject *p, Wanted wanted)
{
    std::map<std::string, std::string> texts;
    for (int k = 0; k < p->targetCount; k++) {
        PdbTarget &t = p->targets[k];
        if (!(t.recordFlags & PDB_TREC_DELETED) && (t.ruleKind == PDB_RULE_SINGLE || t.ruleKind == PDB_RULE_DOUBLE) &&
            wanted(t.name))
            texts[t.name] += targetText(t) + kRuleEnd;
    }
    return texts;
}

// rulesTexts of the targets that kept lines define.
std::map<std::string, std::string> keptRulesTexts(PdbProject *p)
{
    const auto &kept = p->layout->keptTargets;
    return rulesTexts(p, [&kept](const char *name) { return kept.count(name) != 0; });
}

struct Scan {
    PdbProject *p;
    std::vector<Line> lines;
    bool annotated;
    // The lines the reader read as a conditional's directive (by their
    // first physical line); without them a line that begins with a tab is
    // taken for none.
    const std::set<int> *directives = nullptr;
    size_t i = 0;
    struct Item {
        PdbLayoutKind kind;
        std::string name;  // the candidate's name, or what kept lines define
        std::string raw;   // its lines
        std::string value; // a macro's value, a rule's prerequisites and commands, as written
        PdbLayoutKind defines = PDB_LAYOUT_KEPT;
    };
    std::vector<Item> items;
    std::unordered_map<std::string, int> macroDefs, targetDefs; // how often each name is defined

    // Whether text names only the makefile itself (its path or its name).
    bool namesOnlyItself(const std::string &text) const
    {
        std::string path = p->makefilePath ? p->makefilePath : "";
        std::string base = path.substr(path.rfind('/') + 1);
        auto words = pdbWords(text);
        for (auto word : words)
            if (word != path && word != base)
                return false;
        return !words.empty();
    }

    bool blankAt(size_t k) const { return lines[k].text.find_first_not_of(" \t\r\n") == std::string::npos; }
    // Whether the line at k can be a conditional's directive, as the reader
    // took it (a tab line among a rule's commands is a command to make).
    bool directiveAt(size_t k) const
    {
        return directives ? directives->count(lines[k].first) != 0 : lines[k].raw[0] != '\t';
    }
    bool conditionalAt(size_t k) const { return isConditional(directiveWord(lines[k].text)) && directiveAt(k); }
    bool commentAt(size_t k) const { return lines[k].raw[0] == '#'; }

    // The index after the endif or endef that closes the block opened at k.
    size_t blockEnd(size_t k, bool define)
    {
        int depth = 0;
        for (; k < lines.size(); k++) {
            if (!define && !directiveAt(k))
                continue;
            std::string w = directiveWord(lines[k].text);
            if (define) {
                bool prefixed = w == "override" || w == "export" || w == "private";
                if (w == "define" ||
                    (prefixed && firstWord(lines[k].text.substr(lines[k].text.find(w) + w.size())) == "define"))
                    depth++;
                else if (w == "endef" && --depth == 0)
                    return k + 1;
            } else if (isConditional(w)) {
                depth++;
            } else if (w == "endif" && --depth == 0) {
                return k + 1;
            }
        }
        return lines.size();
    }

    // Counts what the text of kept lines defines.
    void countKept(size_t from, size_t to)
    {
        for (size_t k = from; k < to; k++) {
            const std::string &t = lines[k].text;
            if (lines[k].raw[0] == '\t' || lines[k].raw[0] == '#')
                continue;
            std::string w = directiveWord(t);
            std::string rest = t;
            while (w == "export" || w == "override" || w == "private") {
                rest = rest.substr(rest.find(w) + w.size());
                w = directiveWord(rest);
            }
            if (w == "define") {
                std::string name = firstWord(rest.substr(rest.find(w) + w.size()));
                while (!name.empty() && strchr("=:+?!", name.back()))
                    name.pop_back();
                macroDefs[name]++;
                continue;
            }
            Operator o = findOperator(rest);
            if (o.kind == Operator::ASSIGN) {
                macroDefs[trimmed(rest.substr(0, o.at))]++;
            } else if (o.kind == Operator::RULE) {
                std::string names = rest.substr(0, o.at);
                for (auto word : pdbWords(names))
                    targetDefs[std::string(word)]++;
            }
        }
    }

    // Whether the line at k, among kept lines, is left out of the saved
    // project: a comment of the project's own keywords is a comment to
    // make, but the reader acts on it (an object files line would end the
    // rules, a dependencies line begin the dependencies, a folder line
    // begin a folder, a comment or description line add to the header
    // text, which the writers write themselves), so kept where it stood it
    // would read otherwise once saved, or be added again at every load.
    bool projectAnnotation(size_t k) const
    {
        const std::string &raw = lines[k].raw;
        return commentAt(k) && (raw.compare(0, 3, "# %") == 0 || trimmed(raw) == "# DO NOT DELETE");
    }

    void keep(size_t from, size_t to, PdbLayoutKind defines = PDB_LAYOUT_KEPT, const std::string &name = "")
    {
        std::string raw;
        int defineDepth = 0; // a define's lines are its value, whatever they say
        for (size_t k = from; k < to; k++) {
            std::string w = lines[k].raw[0] == '\t' ? std::string() : directiveWord(lines[k].text);
            if (w == "define" || (defineDepth == 0 && (w == "override" || w == "export" || w == "private") &&
                                  firstWord(lines[k].text.substr(lines[k].text.find(w) + w.size())) == "define"))
                defineDepth++;
            else if (w == "endef" && defineDepth > 0)
                defineDepth--;
            if (defineDepth == 0 && projectAnnotation(k))
                continue;
            raw += lines[k].raw;
        }
        countKept(from, to);
        items.push_back({PDB_LAYOUT_KEPT, name, std::move(raw), "", name.empty() ? PDB_LAYOUT_KEPT : defines});
    }

    // The end of the commands after the rule line at k: tab lines, and the
    // blank lines, comments and conditionals among them (a conditional that
    // holds a command line belongs to the commands). Sets mixed when one
    // did.
    size_t commandsEnd(size_t k, bool &mixed)
    {
        size_t end = k + 1;
        for (size_t j = k + 1; j < lines.size();) {
            bool conditional = conditionalAt(j);
            if (lines[j].raw[0] == '\t' && !conditional) {
                end = ++j;
                continue;
            }
            if (blankAt(j) || commentAt(j)) {
                j++;
                continue;
            }
            if (conditional) {
                size_t e = blockEnd(j, false);
                bool commands = false;
                for (size_t m = j; m < e; m++)
                    commands = commands || (lines[m].raw[0] == '\t' && !directiveAt(m));
                if (!commands)
                    break;
                mixed = true;
                end = j = e;
                continue;
            }
            break;
        }
        return end;
    }

    void statement()
    {
        const Line &l = lines[i];
        std::string w = directiveWord(l.text);
        if (conditionalAt(i)) {
            size_t e = blockEnd(i, false);
            keep(i, e);
            i = e;
            return;
        }
        const std::string &rest = l.text;
        bool prefixed = w == "override" || w == "export" || w == "private";
        std::string after = prefixed ? firstWord(rest.substr(rest.find(w) + w.size())) : w;
        if (w == "define" || (prefixed && after == "define")) {
            size_t e = blockEnd(i, true);
            auto words = pdbWords(rest);
            bool plain = !prefixed && e < lines.size() + 1 && (words.size() == 2 || (words.size() == 3 && words[2] == "="));
            std::string name = words.size() > 1 ? std::string(words[1]) : "";
            if (plain && plainName(name)) {
                std::string raw, value;
                for (size_t k = i; k < e; k++)
                    raw += lines[k].raw;
                for (size_t k = i + 1; k + 1 < e; k++)
                    value += lines[k].text + "\n";
                macroDefs[name]++;
                items.push_back({PDB_LAYOUT_MACRO, std::move(name), std::move(raw), std::move(value)});
            } else {
                keep(i, e);
            }
            i = e;
            return;
        }
        if (isKeptDirective(w) || l.raw[0] == '\t') {
            keep(i, i + 1);
            i++;
            return;
        }
        Operator o = findOperator(l.text);
        if (o.kind == Operator::ASSIGN) {
            std::string name = trimmed(l.text.substr(0, o.at));
            std::string value = l.text.substr(o.at + o.op.size());
            if ((o.op == "=" || o.op == ":=" || o.op == "::=") && plainName(name)) {
                macroDefs[name]++;
                items.push_back({PDB_LAYOUT_MACRO, std::move(name), l.raw, std::move(value)});
            } else {
                keep(i, i + 1, PDB_LAYOUT_MACRO, plainName(name) ? name : "");
            }
            i++;
            return;
        }
        if (o.kind == Operator::RULE) {
            bool mixed = false;
            size_t e = commandsEnd(i, mixed);
            std::string names = l.text.substr(0, o.at);
            std::string prerequisites = l.text.substr(o.at + o.op.size());
            auto words = pdbWords(names);
            std::string name = words.size() == 1 ? std::string(words[0]) : "";
            if (annotated && name == ".PHONY" && namesOnlyItself(prerequisites)) {
                i = e; // the writers' own line, written anew each time
                return;
            }
            if (isSuffixRuleName(name) && trimmed(prerequisites).empty() && e > i + 1 && !mixed) {
                // A suffix rule: the conversions are written together, where
                // the first one stood.
                bool first = true;
                for (auto &item : items)
                    first = first && item.kind != PDB_LAYOUT_SUFFIXES;
                if (first)
                    items.push_back({PDB_LAYOUT_SUFFIXES, "", "", ""});
                i = e;
                return;
            }
            bool held = !mixed && o.op == ":" && plainName(name) && name[0] != '.' &&
                        prerequisites.find_first_of(";|:=") == std::string::npos &&
                        findOperator(prerequisites).kind == Operator::NONE;
            if (held) {
                std::string raw, commands;
                for (size_t k = i; k < e; k++)
                    if (!projectAnnotation(k))
                        raw += lines[k].raw;
                for (size_t k = i + 1; k < e; k++)
                    if (!projectAnnotation(k))
                        commands += lines[k].raw;
                targetDefs[name]++;
                items.push_back({PDB_LAYOUT_RULE, std::move(name), std::move(raw), prerequisites + "\n" + commands});
            } else {
                // One rule of one target: its annotations can stand before
                // it (a target-specific variable or a static pattern rule
                // makes no rule of that name).
                bool one = words.size() == 1 && !mixed && name.find('$') == std::string::npos &&
                           findOperator(prerequisites).kind == Operator::NONE;
                keep(i, e, PDB_LAYOUT_RULE, one ? name : "");
            }
            i = e;
            return;
        }
        keep(i, i + 1);
        i++;
    }

    // Whether the line at k is one the writers begin the macros of a
    // project makefile with: the project's own directories, which are
    // written anew each time (the user's own definitions are kept).
    bool writersOwnLine(size_t k)
    {
        if (!annotated || !items.empty())
            return false;
        std::string t = trimmed(lines[k].text);
        bool projectDir = t == "PROJECT_DIR = .";
        if (!projectDir && t != "IDE_WORKING_DIR = $(PROJECT_DIR)")
            return false;
        bool &seen = projectDir ? ownProjectDir : ownWorkingDir;
        if (seen)
            return false; // a second one is the user's
        return seen = true;
    }
    bool ownProjectDir = false, ownWorkingDir = false;

    void run()
    {
        while (i < lines.size()) {
            const Line &l = lines[i];
            if (annotated && l.raw.compare(0, 21, "# %ObjectFilesLinking") == 0)
                break;
            if (blankAt(i) || writersOwnLine(i)) {
                i++;
                continue;
            }
            if (l.raw[0] == '#') {
                // The user's comments stay, one block per run of lines.
                size_t e = i;
                while (e < lines.size() && commentAt(e) && !isWrittenComment(lines[e].raw))
                    e++;
                if (e > i)
                    keep(i, e);
                i = e > i ? e : i + 1;
                continue;
            }
            statement();
        }
    }

    // A candidate stays the model's only where the model holds what its
    // one definition says; otherwise its lines are kept.
    void settle()
    {
        std::string text; // reused: one buffer, not one per item
        for (Item &item : items) {
            if (item.kind == PDB_LAYOUT_MACRO) {
                // Blanks that end a value are part of it to make (of a
                // value that has more than blanks); the model keeps none.
                // The user's own project directories stay as written: the
                // model holds the program's.
                PdbMacro *m = PdbFindMacro(p, item.name.c_str());
                bool same = macroDefs[item.name] == 1 && m && !pdbFromInclude(p, m->id) && !isOwnDirectory(item.name) &&
                            sameSqueezed(m->value ? m->value : "", item.value) &&
                            (trimmed(item.value).empty() || !isBlank(item.value.back()));
                if (!same) {
                    item.kind = PDB_LAYOUT_KEPT;
                    item.defines = PDB_LAYOUT_MACRO;
                }
            } else if (item.kind == PDB_LAYOUT_RULE) {
                // Other rules of the target (named through a macro, say)
                // would show in what the model holds.
                PdbTarget *t = PdbFindRuleTarget(p, item.name.c_str());
                bool same = targetDefs[item.name] == 1 && t && t->ruleKind == PDB_RULE_SINGLE &&
                            !pdbFromInclude(p, t->id) && (targetTextInto(text, *t), sameSqueezed(text, item.value));
                if (!same) {
                    item.kind = PDB_LAYOUT_KEPT;
                    item.defines = PDB_LAYOUT_RULE;
                }
            }
        }
    }
};

} // namespace

bool pdbIsDefinableName(const char *name)
{
    if (!name || !*name)
        return false;
    int depth = 0;
    for (const char *s = name; *s; s++) {
        if (strchr(" \t\n\r#=:", *s) && depth == 0)
            return false;
        if (*s == '$' && (s[1] == '(' || s[1] == '{')) {
            depth++;
            s++;
        } else if (depth > 0 && (*s == ')' || *s == '}')) {
            depth--;
        } else if (*s == '\n') {
            return false;
        }
    }
    return depth == 0;
}

void pdbFreeLayout(PdbProject *p)
{
    delete p->layout;
    p->layout = nullptr;
}

namespace {

// The text as the reader (and make) reads it: a NUL byte ends its line's
// text and joins the next line to it.
std::string dropNulTails(std::string file)
{
    for (size_t at; (at = file.find('\0')) != std::string::npos;) {
        size_t end = file.find('\n', at);
        file.erase(at, end == std::string::npos ? std::string::npos : end + 1 - at);
    }
    return file;
}

} // namespace

void pdbScanLayout(PdbProject *p, const char *path)
{
    pdbFreeLayout(p);
    FILE *in = path ? fopen(path, "r") : nullptr;
    if (!in)
        return;
    std::string file;
    char buffer[8192];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, in)) > 0)
        file.append(buffer, n);
    fclose(in);
    file = dropNulTails(std::move(file));
    bool plain = (p->stateFlags & PDB_STATE_PLAIN) != 0;
    bool read = pdbReader.project == p && !pdbReader.inputs.empty() && pdbReader.inputs[0].path == path;
    Scan scan{p, logicalLines(file), !plain, read ? &pdbReader.conditionalLines : nullptr, 0, {}, {}, {}};
    scan.run();
    scan.settle();
    auto *layout = new PdbLayout;
    layout->fromPlain = plain;
    // What the makefile defines of the project's own macros.
    for (const char *name : {"PROJECT_DIR", "IDE_WORKING_DIR"})
        if (scan.macroDefs[name] > 0)
            layout->userMacros.insert(name);
    for (auto &[name, value] : pdbOwnIncludeMacros(p))
        if (PdbMacro *m = PdbFindMacro(p, name.c_str()); m && !sameSqueezed(m->value ? m->value : "", value))
            layout->userMacros.insert(name);
    std::unordered_set<std::string_view> heldMacros, heldTargets; // names in scan.items
    for (auto &item : scan.items) {
        bool kept = item.kind == PDB_LAYOUT_KEPT;
        layout->items.push_back({item.kind, kept ? std::move(item.raw) : item.name, item.defines, kept ? item.name : ""});
        if (item.kind == PDB_LAYOUT_MACRO)
            heldMacros.insert(item.name);
        else if (item.kind == PDB_LAYOUT_RULE)
            heldTargets.insert(item.name);
    }
    // Everything the reading made that no held definition names came from
    // kept lines (also what an $(eval) defined) or from the open itself.
    for (int k = 0; k < p->macroCount; k++) {
        PdbMacro &m = p->macros[k];
        if (!(m.flags & PDB_MACRO_DELETED) && !heldMacros.count(m.name))
            layout->keptMacros[m.name] = m.value ? m.value : "";
    }
    for (auto &[name, text] : rulesTexts(p, [&heldTargets](const char *name) { return !heldTargets.count(name); }))
        layout->keptTargets[name] = text;
    p->layout = layout;
    // A plain makefile becomes a project imported from it (which keeps
    // make's built-in rules for its objects).
    if (plain && !p->importedFrom)
        p->importedFrom = pdbStrdup(std::string(p->makefilePath) + "\n");
    // Kept lines lose nothing of what the reader would list.
    free(p->rewriteLosses);
    p->rewriteLosses = nullptr;
}

std::string pdbLayoutLosses(PdbProject *p)
{
    std::string losses;
    if (!p->layout)
        return losses;
    std::map<std::string, std::string> texts = keptRulesTexts(p);
    for (auto &[name, text] : p->layout->keptTargets) {
        std::string now = texts.count(name) ? texts[name] : "";
        if (now.empty() && !text.empty())
            losses += "the removal of '" + name + "', whose rules are kept as written\n";
        else if (now != text)
            losses += "the changes to '" + name + "', whose rules are kept as written\n";
    }
    return losses;
}

namespace {

// The prerequisite words and the commands of a rulesTexts text.
struct RuleParts {
    std::vector<std::string> words;
    std::string commands;
};

RuleParts ruleParts(const std::string &text)
{
    RuleParts parts;
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find(kRuleEnd, at);
        std::string rule = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t line = rule.find('\n');
        std::string prerequisites = rule.substr(0, line);
        for (auto word : pdbWords(prerequisites))
            if (std::find(parts.words.begin(), parts.words.end(), word) == parts.words.end())
                parts.words.emplace_back(word);
        parts.commands += (line == std::string::npos ? "" : rule.substr(line + 1)) + kRuleEnd;
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return parts;
}

// The words of FROM missing in OTHER, quoted, joined with commas.
std::string missing(const std::vector<std::string> &from, const std::vector<std::string> &other, int *count)
{
    std::string out;
    *count = 0;
    for (auto &word : from)
        if (std::find(other.begin(), other.end(), word) == other.end()) {
            out += std::string(out.empty() ? "" : ", ") + "^b`" + word + "'^b";
            ++*count;
        }
    return out;
}

bool linkable(const std::string &word)
{
    for (const char *suffix : {".o", ".a", ".so", ".lo"}) {
        size_t n = strlen(suffix);
        if (word.size() > n && word.compare(word.size() - n, n, suffix) == 0)
            return true;
    }
    return false;
}

} // namespace

std::string pdbLayoutLossAdvice(PdbProject *p)
{
    std::string advice;
    if (!p->layout)
        return advice;
    std::map<std::string, std::string> texts = keptRulesTexts(p);
    for (auto &[name, text] : p->layout->keptTargets) {
        std::string now = texts.count(name) ? texts[name] : "";
        if (now == text)
            continue;
        std::string rule = "Your rule for ^b`" + name + "'^b is kept as you wrote it, so ";
        if (now.empty()) {
            advice += rule + "it stays in the makefile although the project no longer has it.\n"
                      "Delete it from the makefile yourself when you no longer want it.\n";
            continue;
        }
        RuleParts was = ruleParts(text), is = ruleParts(now);
        int added = 0, removed = 0;
        std::string addedText = missing(is.words, was.words, &added);
        std::string removedText = missing(was.words, is.words, &removed);
        bool linked = added > 0;
        for (auto &word : is.words)
            if (std::find(was.words.begin(), was.words.end(), word) == was.words.end())
                linked = linked && linkable(word);
        std::vector<std::string> effects, steps;
        if (added)
            effects.push_back(addedText + (added > 1 ? " are" : " is") +
                              (linked ? " not linked into it" : " not added to it"));
        if (removed)
            effects.push_back(removedText + (removed > 1 ? " stay" : " stays") + " in it");
        if (was.commands != is.commands)
            effects.push_back("its changed commands are not written");
        if (added)
            steps.push_back("add " + addedText + " to that rule");
        if (removed)
            steps.push_back("take " + removedText + " out of it");
        if (was.commands != is.commands)
            steps.push_back("change its commands");
        auto join = [](const std::vector<std::string> &parts) {
            std::string out;
            for (size_t i = 0; i < parts.size(); i++)
                out += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
            return out;
        };
        std::string first = join(steps);
        if (!first.empty())
            first[0] = char(toupper((unsigned char)first[0]));
        std::string plain = name + ":";
        for (auto &word : is.words)
            plain += " " + word;
        advice += rule + join(effects) + ".\n" + first +
                  " yourself, or let the program manage the rule: make it the only rule for ^b`" + name +
                  "'^b, written plainly as\n^f" + plain + "^f\nwith its commands below it, and the program keeps it "
                  "up to date from the next time the project is opened.\n";
    }
    return advice;
}

void pdbAcceptLayoutLosses(PdbProject *p)
{
    if (!p->layout || p->layout->keptTargets.empty())
        return;
    std::map<std::string, std::string> texts = keptRulesTexts(p);
    for (auto &[name, text] : p->layout->keptTargets)
        text = texts.count(name) ? texts[name] : "";
}

bool pdbUserMacro(PdbProject *p, const char *name)
{
    return p && p->layout && name && p->layout->userMacros.count(name) != 0;
}

bool pdbMacroReferredOnly(PdbProject *p, const PdbMacro *m)
{
    return p && p->layout && m && (!m->value || !*m->value) && p->layout->referredOnly.count(m->name) != 0;
}

bool pdbMacroAnnotated(PdbProject *p, const char *name)
{
    if (!p->layout || !p->layout->keptMacros.count(name))
        return true;
    for (auto &item : p->layout->items)
        if (item.kind == PDB_LAYOUT_KEPT && item.defines == PDB_LAYOUT_MACRO && item.name == name)
            return true;
    return false;
}
