// The makefile reader's line layer: raw lines, GNU make conditionals,
// "define" blocks, and the annotation comments with their pending state.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "projectdb/pdb.h"
#include "projectdb/pdb_editmarks.h"
#include "projectdb/pdb_hooks.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_reader.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/reader_internal.h"

ReaderState pdbReader;

namespace {

const size_t kLineBuffer = 16384;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

std::string trimmed(const std::string &s)
{
    return pdbTake(PdbTrim(s.c_str()));
}

std::string withoutNewline(std::string s)
{
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r'))
        s.pop_back();
    return s;
}

long readNumber(const std::string &text)
{
    return strtol(text.c_str(), nullptr, 0);
}

// The word that follows the directive keyword (the second word of line).
std::string secondWord(const std::string &line)
{
    auto words = pdbWords(line);
    return words.size() > 1 ? std::string(words[1]) : std::string();
}

// The directive keyword line begins with, as a view of a static text; ""
// for none. Looks at the line in place: every line read comes here.
std::string_view directiveOf(std::string_view line)
{
    static constexpr std::string_view keywords[] = {"ifdef", "ifndef", "ifeq",   "ifneq",   "else",
                                                    "endif", "define", "endef", "undefine"};
    size_t i = line.find_first_not_of(" \t");
    if (i == std::string_view::npos)
        return "";
    std::string_view rest = line.substr(i);
    if (rest.size() <= 3)
        return "";
    for (std::string_view k : keywords) {
        size_t n = k.size();
        if (rest.compare(0, n, k) != 0)
            continue;
        if (rest.size() == n)
            return k;
        bool parenthesis = rest[n] == '(' && (k == "ifeq" || k == "ifneq");
        if ((isSpaceOrTab(rest[n]) || rest[n] == '\n' || parenthesis) && !readerAssignsAt(rest, n))
            return k;
    }
    return "";
}

bool isDefineLine(const std::string &line, std::string &head)
{
    std::string_view rest = line;
    for (;;) {
        if (directiveOf(rest) == "define") {
            size_t i = rest.find_first_not_of(" \t");
            head = trimmed(std::string(rest.substr(i + 6)));
            return true;
        }
        // "override define", "export define", "private define"
        size_t i = rest.find_first_not_of(" \t");
        if (i == std::string::npos)
            return false;
        bool prefixed = false;
        for (const char *prefix : {"override", "export", "private"}) {
            size_t n = strlen(prefix);
            if (rest.compare(i, n, prefix) == 0 && i + n < rest.size() && isSpaceOrTab(rest[i + n])) {
                rest = rest.substr(i + n);
                prefixed = true;
                break;
            }
        }
        if (!prefixed)
            return false;
    }
}

// Defines the macro collected between "define" and "endef". The head is
// the name, optionally followed by an assignment operator.
void finishDefine()
{
    PdbProject *p = pdbReader.project;
    auto words = pdbWords(pdbReader.defineHead);
    std::string value = pdbReader.defineValue;
    if (!value.empty() && value.back() == '\n')
        value.pop_back();
    pdbReader.defining = false;
    if (words.empty())
        return;
    int macros = p->macroCount, targets = p->targetCount;
    std::string name(words[0]);
    std::string op = words.size() > 1 ? std::string(words[1]) : "=";
    if (words.size() == 1 && name.size() > 1 && (name.back() == '=')) {
        // "define NAME=" without a blank
        op = "=";
        name.pop_back();
    }
    if (op == ":=" || op == "::=" || op == ":::=")
        PdbDefineSimpleMacro(p, name.c_str(), value.c_str());
    else if (op == "+=")
        PdbAppendMacro(name.c_str(), value.c_str(), 0, p);
    else if (op == "?=")
        PdbDefineConditionalMacro(p, name.c_str(), value.c_str());
    else
        PdbDefineMacro(name.c_str(), value.c_str(), 0, p);
    readerNoteIncluded(macros, targets);
    pdbReader.defineHead.clear();
    pdbReader.defineValue.clear();
}

// Whether the arguments of ifeq or ifneq have one of make's two forms,
// "(a,b)" or two quoted words, with nothing but a comment after them.
static bool comparisonWellFormed(const std::string &args)
{
    size_t i = args.find_first_not_of(" \t");
    if (i == std::string::npos)
        return false;
    if (args[i] == '(') {
        int depth = 0;
        bool comma = false;
        for (i++; i < args.size(); i++) {
            char c = args[i];
            if (c == '(' || c == '{')
                depth++;
            else if ((c == ')' || c == '}') && depth > 0)
                depth--;
            else if (c == ',' && depth == 0)
                comma = true;
            else if (c == ')' && depth == 0)
                break;
        }
        if (!comma || i >= args.size())
            return false;
        i++;
    } else {
        for (int n = 0; n < 2; n++) {
            i = args.find_first_not_of(" \t", i);
            if (i == std::string::npos || (args[i] != '"' && args[i] != '\''))
                return false;
            i = args.find(args[i], i + 1);
            if (i == std::string::npos)
                return false;
            i++;
        }
    }
    size_t rest = args.find_first_not_of(" \t\n", i);
    return rest == std::string::npos || args[rest] == '#';
}

// Whether the conditional KW with the text ARG after it takes its lines
// (0) or skips them (1), by the macros read so far.
int conditionTest(const std::string &kw, const std::string &arg)
{
    PdbProject *p = pdbReader.project;
    if (kw == "ifdef" || kw == "ifndef") {
        std::string name = secondWord("x " + arg);
        std::string expanded = pdbTake(PdbExpand(p, name.c_str()));
        bool defined = PdbIsMacroDefined(expanded.c_str(), p) != 0;
        // A macro defined with an empty value counts as undefined, as in make.
        if (defined) {
            if (PdbMacro *m = PdbFindMacro(p, expanded.c_str()))
                defined = m->value && *m->value;
        } else {
            defined = !pdbVariableText(p, expanded).empty(); // make's own (.FEATURES)
        }
        return (kw == "ifdef") == defined ? 0 : 1;
    }
    bool equal = PdbCompareCondition(p, arg.c_str()) != 0;
    return (kw == "ifeq") == equal ? 0 : 1;
}

// One conditional directive; true when the line was one.
bool conditionalDirective(const std::string &keyword, const std::string &line)
{
    std::vector<int> &stack = pdbReader.conditions;
    size_t start = line.find_first_not_of(" \t");
    std::string afterKeyword = line.substr(start + keyword.size());
    if (keyword == "ifdef" || keyword == "ifndef" || keyword == "ifeq" || keyword == "ifneq") {
        readerNoteLoss("conditionals (ifdef, ifeq and the like): only the branches taken now are kept");
        if (stack.back() != 0)
            stack.push_back(2);
        else if ((keyword == "ifeq" || keyword == "ifneq") && !comparisonWellFormed(afterKeyword))
            pdbReader.fatal = "invalid syntax in conditional"; // as make stops
        else
            stack.push_back(conditionTest(keyword, afterKeyword));
        if (!pdbReader.fatal.empty())
            return true;
        pdbReader.elseSeen.resize(stack.size());
        pdbReader.elseSeen.back() = false;
        return true;
    }
    // Each file closes its own conditionals, as in make.
    bool open = stack.size() > readerInput().conditionDepth;
    if (keyword == "else") {
        if (!open) {
            pdbReader.fatal = "extraneous 'else'";
            return true;
        }
        pdbReader.elseSeen.resize(stack.size());
        std::string rest = trimmed(afterKeyword);
        bool chained = readerDirectiveOf(rest).compare(0, 2, "if") == 0;
        if (pdbReader.elseSeen.back()) {
            pdbReader.fatal = "only one 'else' per conditional";
            return true;
        }
        if (!chained)
            pdbReader.elseSeen.back() = true;
        if (stack[stack.size() - 2] != 0)
            return true;
        int &top = stack.back();
        std::string inner = readerDirectiveOf(rest);
        if (!inner.empty() && inner.compare(0, 2, "if") == 0) {
            // "else ifeq (...)": tested only when no branch was taken yet.
            if (top == 1)
                top = conditionTest(inner, rest.substr(inner.size()));
            else
                top = 2;
            return true;
        }
        top = top == 1 ? 0 : 2;
        return true;
    }
    if (keyword == "endif") {
        if (!open)
            pdbReader.fatal = "extraneous 'endif'";
        else
            stack.pop_back();
        return true;
    }
    return false;
}

// One line of the file with its newline, read in pieces of the line
// buffer's size and joined (make has no line length limit); CR-LF becomes
// LF. False at the end of the file.
bool readFileLine(ReaderInput &in, std::string &line)
{
    char buffer[kLineBuffer];
    line.clear();
    while (fgets(buffer, sizeof buffer, in.file)) {
        line += buffer;
        if (!line.empty() && line.back() == '\n')
            break;
    }
    if (line.empty()) {
        in.ended = true;
        return false;
    }
    size_t crlf = line.find("\r\n");
    if (crlf != std::string::npos)
        line.replace(crlf, 2, "\n");
    return true;
}

bool isConditionalKeyword(const std::string &kw)
{
    return kw == "ifdef" || kw == "ifndef" || kw == "ifeq" || kw == "ifneq" || kw == "else";
}

// Whether line ends in a backslash that continues it (an odd run).
bool continues(const std::string &line)
{
    std::string text = withoutNewline(line);
    size_t run = 0;
    while (run < text.size() && text[text.size() - 1 - run] == '\\')
        run++;
    return run % 2 == 1;
}

// A directive line continued onto the next lines becomes one line, as
// make reads it: each backslash-newline with the blanks around it is one
// blank.
void joinContinuationLines(ReaderInput &in, std::string &line)
{
    std::string next;
    while (continues(line) && readerRawLine(in, next)) {
        in.line++;
        std::string text = withoutNewline(line);
        text.pop_back();
        while (!text.empty() && isSpaceOrTab(text.back()))
            text.pop_back();
        size_t start = next.find_first_not_of(" \t");
        line = text + " " + (start == std::string::npos ? std::string("\n") : next.substr(start));
    }
}

} // namespace

bool readerAssignsAt(std::string_view line, size_t at)
{
    while (at < line.size() && isSpaceOrTab(line[at]))
        at++;
    std::string_view rest = line.substr(std::min(at, line.size()));
    for (std::string_view op : {"=", ":=", "::=", ":::=", "+=", "?=", "!="})
        if (rest.compare(0, op.size(), op) == 0)
            return true;
    return false;
}

std::string readerDirectiveOf(const std::string &line)
{
    return std::string(directiveOf(line));
}

bool readerFollowConditional(std::vector<int> &stack, const std::string &line)
{
    std::string kw = readerDirectiveOf(line);
    if (kw.empty())
        return false;
    size_t start = line.find_first_not_of(" \t");
    std::string rest = line.substr(start + kw.size());
    if (kw == "ifdef" || kw == "ifndef" || kw == "ifeq" || kw == "ifneq") {
        stack.push_back(stack.back() != 0 ? 2 : conditionTest(kw, rest));
        return true;
    }
    if (kw == "else") {
        if (stack.size() < 2 || stack[stack.size() - 2] != 0)
            return true;
        rest = trimmed(rest);
        std::string inner = readerDirectiveOf(rest);
        int &top = stack.back();
        if (inner.compare(0, 2, "if") == 0)
            top = top == 1 ? conditionTest(inner, rest.substr(inner.size())) : 2;
        else
            top = top == 1 ? 0 : 2;
        return true;
    }
    if (kw == "endif") {
        if (stack.size() > 1)
            stack.pop_back();
        return true;
    }
    return false;
}

bool readerRawLine(ReaderInput &in, std::string &line)
{
    if (!in.ahead.empty()) {
        line = std::move(in.ahead.front());
        in.ahead.pop_front();
        return true;
    }
    if (in.ended || !in.file)
        return false;
    return readFileLine(in, line);
}

bool readerPeekRaw(ReaderInput &in, size_t k, std::string &line)
{
    while (in.ahead.size() <= k) {
        if (in.ended || !in.file)
            return false;
        std::string l;
        if (!readFileLine(in, l))
            return false;
        in.ahead.push_back(std::move(l));
    }
    line = in.ahead[k];
    return true;
}

bool readerNextLine(std::string &out)
{
    ReaderInput &in = readerInput();
    std::string line;
    pdbReader.commentLine = false;
    while (pdbReader.fatal.empty() && readerRawLine(in, line)) {
        in.line++;
        if (pdbReader.trace)
            fprintf(stderr, "mkfl line %s:%d: %s", in.path.c_str(), in.line, line.c_str());
        // Inside a define block only nested define/endef count, and not
        // on a line that goes on from the one before (make reads them as
        // one line, whose first word is what counts).
        if (pdbReader.defining) {
            std::string head;
            bool continuing = in.continued;
            in.continued = continues(line);
            std::string kw = continuing ? std::string() : readerDirectiveOf(line);
            if (!continuing && isDefineLine(line, head)) {
                pdbReader.defineDepth++;
            } else if (kw == "endef") {
                if (pdbReader.defineDepth == 0) {
                    finishDefine();
                    continue;
                }
                pdbReader.defineDepth--;
            }
            pdbReader.defineValue += line;
            if (line.empty() || line.back() != '\n')
                pdbReader.defineValue += '\n';
            continue;
        }
        // A line that continues the one before is part of it, whatever it
        // says ("ifdef" after "PROGS = \" is a word of the value).
        bool continuing = in.continued;
        in.continued = continues(line);
        // The lines a comment goes on at (a backslash at its end) are the
        // comment's, as make reads them.
        bool commented = continuing && in.commentGoesOn;
        in.commentGoesOn = commented && in.continued;
        if (commented)
            continue;
        // A tab-indented line inside a rule is a command, whatever it says.
        if (!continuing && (pdbReader.definitionCounter == 0 || line[0] != '\t')) {
            std::string kw = readerDirectiveOf(line);
            std::string head;
            int first = in.line;
            if (isConditionalKeyword(kw)) {
                joinContinuationLines(in, line);
                in.continued = continues(line);
            }
            if (!kw.empty() && conditionalDirective(kw, line)) {
                if (pdbReader.inputs.size() == 1 && !in.evaluated)
                    pdbReader.conditionalLines.insert(first);
                continue;
            }
            if (isDefineLine(line, head)) {
                if (pdbReader.conditions.back() == 0 && !head.empty()) {
                    pdbReader.defining = true;
                    pdbReader.defineDepth = 0;
                    pdbReader.defineHead = head;
                    pdbReader.defineValue.clear();
                }
                continue;
            }
            if (kw == "endef") {
                // An endef with no define open: make stops there.
                if (pdbReader.conditions.back() == 0)
                    pdbReader.fatal = "missing separator";
                continue;
            }
            if (kw == "undefine") {
                if (pdbReader.conditions.back() == 0) {
                    std::string name = trimmed(secondWord(line));
                    if (!name.empty())
                        PdbDeleteMacro(pdbReader.project, name.c_str());
                }
                continue;
            }
        }
        if (pdbReader.conditions.back() != 0)
            continue;
        if (line.empty() || line.back() != '\n')
            line += '\n';
        // A command line of blanks is an empty recipe: "nothing to do".
        if (pdbReader.state == LEX_COMMANDS && line[0] == '\t' && line.find_first_not_of(" \t\n") == std::string::npos)
            pdbReader.emptyRecipe = true;
        // A folder annotation with no header line after it is a comment
        // like any other, as make reads it: the line is read as it stands.
        if (line[0] != '#' && pdbReader.state == LEX_FOLDER_HEADER)
            pdbReader.state = LEX_TOP;
        // A line that continues the one before is part of it (make reads
        // it so): a '#' there is no annotation of a line of its own.
        if (line[0] == '#' && !continuing) {
            int s = pdbReader.state;
            if (s == LEX_FOLDER_HEADER || s == LEX_FOLDER_BODY || s == LEX_FOLDER_PARENT) {
                line[0] = '\t';
                out = line;
                return true;
            }
            // A member edit line inside a rule belongs to that rule, which is
            // complete only when its command list has ended.
            if (pdbReader.definitionCounter > 0 && (line.compare(0, 20, "# %UserDoDeleteDep:\t") == 0 ||
                                                    line.compare(0, 20, "# %UserDoInsertDep:\t") == 0))
                pdbReader.deferred.push_back(line);
            else if (!in.evaluated) // what an $(eval) gives holds comments only
                PdbReadAnnotation(line.c_str());
            out = "\t\n";
            pdbReader.commentLine = true;
            in.commentGoesOn = in.continued;
            return true;
        }
        out = line;
        return true;
    }
    return false;
}

int PdbReadLine(char *buffer, int size, FILE *)
{
    static std::string rest;
    if (rest.empty()) {
        if (pdbReader.inputs.empty() || !readerNextLine(rest))
            return 0;
    }
    int n = (int)std::min(rest.size(), (size_t)(size > 0 ? size - 1 : 0));
    memcpy(buffer, rest.data(), n);
    if (size > 0)
        buffer[n] = '\0';
    rest.erase(0, n);
    return n;
}

// ---- ifeq / ifneq ----------------------------------------------------------------

int PdbCompareCondition(PdbProject *p, const char *text)
{
    std::string t = text ? text : "";
    std::string a, b;
    size_t paren = t.find('(');
    size_t quote = t.find_first_of("\"'");
    if (paren != std::string::npos && (quote == std::string::npos || paren < quote)) {
        size_t close = t.rfind(')');
        if (close == std::string::npos || close < paren)
            return 0;
        std::string inner = t.substr(paren + 1, close - paren - 1);
        // The comma that separates the arguments is the one outside any
        // reference; make splits at the first such comma.
        int depth = 0;
        size_t comma = std::string::npos;
        for (size_t i = 0; i < inner.size(); i++) {
            char c = inner[i];
            if (c == '(' || c == '{')
                depth++;
            else if ((c == ')' || c == '}') && depth > 0)
                depth--;
            else if (c == ',' && depth == 0) {
                comma = i;
                break;
            }
        }
        if (comma == std::string::npos)
            return 0;
        a = inner.substr(0, comma);
        b = inner.substr(comma + 1);
    } else {
        std::string args[2];
        size_t i = 0;
        for (auto &arg : args) {
            size_t open = t.find_first_of("\"'", i);
            if (open == std::string::npos)
                return 0;
            size_t close = t.find(t[open], open + 1);
            if (close == std::string::npos)
                return 0;
            arg = t.substr(open + 1, close - open - 1);
            i = close + 1;
        }
        a = args[0];
        b = args[1];
    }
    auto squeeze = [p](const std::string &s) {
        std::string e = pdbTake(PdbExpand(p, s.c_str()));
        std::string out;
        for (char c : e)
            if (!pdbIsBlank(c))
                out += c;
        return out;
    };
    return squeeze(a) == squeeze(b) ? 1 : 0;
}

// ---- pending state -------------------------------------------------------------

void readerClearPending()
{
    ReaderPending &pd = pdbReader.pending;
    for (int i = 0; i < pd.ruleCount; i++)
        PdbFreeSuffixRule(&pd.rules[i]);
    free(pd.rules);
    pd = ReaderPending{};
}

void readerFlushDeferred()
{
    std::vector<std::string> lines;
    lines.swap(pdbReader.deferred);
    for (auto &line : lines)
        PdbReadAnnotation(line.c_str());
}

void PdbResetPending(void)
{
    readerClearPending();
    pdbReader.names.clear();
    pdbReader.commands.clear();
    pdbReader.accumulator.clear();
    pdbReader.definitionCounter = 0;
}

void readerApplyPendingToTarget(PdbTarget *t)
{
    PdbProject *p = pdbReader.project;
    ReaderPending &pd = pdbReader.pending;
    int id = t->id;
    if (pd.targetClass == PDB_CLASS_COMPLEX &&
        (t->targetClass == PDB_CLASS_PLAIN || t->targetClass == PDB_CLASS_COMPLEX)) {
        // Set the fields directly: reading creates no directory.
        if (t->targetClass == PDB_CLASS_PLAIN) {
            t->data = {};
            t->targetClass = PDB_CLASS_COMPLEX;
        }
        char **fields[] = {&t->data.complex.sourceDir, &t->data.complex.includeDir, &t->data.complex.objectDir};
        const std::string *values[] = {&pd.sourceDir, &pd.includeDir, &pd.objectDir};
        for (int i = 0; i < 3; i++) {
            free(*fields[i]);
            *fields[i] = values[i]->empty() ? nullptr : pdbStrdup(*values[i]);
        }
        if (PdbSetTargetSuffixRules(p, t->id, pd.rules, pd.ruleCount) == 0) {
            pd.rules = nullptr;
            pd.ruleCount = 0;
        }
    } else if (pd.targetClass == PDB_CLASS_IMPORTED) {
        PdbSetImportedPaths(p, id, pd.hasStable ? pd.stablePath.c_str() : nullptr,
                            pd.hasWorking ? pd.workingPath.c_str() : nullptr);
    }
    if (pd.treeIndex > 0)
        PdbSetTreeIndex(p, id, pd.treeIndex);
    if (pd.ideFlags != PDB_IDE_FLAGS_UNSET)
        PdbSetIdeFlags(p, id, pd.ideFlags);
    if (pd.hasInsert)
        PdbSetEditMark(p, id, pd.insertText.c_str(), PDB_EDIT_INSERT);
    else if (pd.hasDelete)
        PdbSetEditMark(p, id, pd.deleteText.c_str(), PDB_EDIT_DELETE);
    if (pd.hasType)
        PdbSetObjectType(p, id, pd.typeName.c_str());
    if (pd.uniqueId > 0)
        PdbSetUniqueId(p, id, pd.uniqueId);
}

void readerNoteIncluded(int macroCount, int targetCount)
{
    PdbProject *p = pdbReader.project;
    if (!p || pdbReader.inputs.size() < 2)
        return;
    std::vector<int> ids;
    for (int i = macroCount; i < p->macroCount; i++)
        ids.push_back(p->macros[i].id);
    for (int i = targetCount; i < p->targetCount; i++)
        ids.push_back(p->targets[i].id);
    if (ids.empty())
        return;
    int *grown = static_cast<int *>(realloc(p->includedIds, (p->includedIdCount + ids.size()) * sizeof(int)));
    if (!grown)
        return;
    p->includedIds = grown;
    for (int id : ids)
        p->includedIds[p->includedIdCount++] = id;
}

void readerNoteLoss(const std::string &what)
{
    PdbProject *p = pdbReader.project;
    if (!p)
        return;
    std::string losses = p->rewriteLosses ? p->rewriteLosses : "";
    if (losses.find(what + "\n") != std::string::npos)
        return;
    free(p->rewriteLosses);
    p->rewriteLosses = pdbStrdup(losses + what + "\n");
}

// ---- annotations ---------------------------------------------------------------

namespace {

enum AnnotationCode {
    A_IMPORTED_FROM, A_VERSION, A_AUTHOR, A_CREATION_TIME, A_COMMENT, A_DESC, A_FIRST_UNIQUE_ID,
    A_USE_WORKING_DIR, A_BASE_DEPTH, A_WORKING_STABLE_LAYOUT, A_REMOVE_INCLUDES, A_SHOW, A_TREE_INDEX,
    A_UNIQUE_ID, A_DO_DELETE, A_DO_INSERT, A_DO_DELETE_DEP, A_DO_INSERT_DEP, A_TARGET_TYPE, A_IDE_FLAGS,
    A_COMPLEX, A_SRC_DIR, A_INC_DIR, A_OBJS_DIR, A_CONVERSION, A_IMPORT_STABLE, A_IMPORT_WORKING,
    A_PARENT_TARGET, A_SOURCE_TARGET, A_OBJECT_FILES, A_INCLUDES_FOLDER, A_EXTERNAL, A_FOLDER, A_TARGET_INFO,
    A_BYPASS_RCS, A_PROJECT_SPECIFIC
};

struct Annotation {
    const char *keyword;
    AnnotationCode code;
    bool hasValue;
    bool marksProject; // the first one clears the plain-makefile flag
};

// Longer keywords first where one is a prefix of another.
const Annotation annotations[] = {
    {"# %IdeImportedFrom:\t", A_IMPORTED_FROM, true, false},
    {"# %IdeVersion:\t", A_VERSION, true, true},
    {"# %IdeAuthor:\t", A_AUTHOR, true, true},
    {"# %IdeCreationTime:\t", A_CREATION_TIME, true, true},
    {"# %IdeComment:\t", A_COMMENT, true, true},
    {"# %IdeDesc:\t", A_DESC, true, true},
    {"# %FirstUniqueId:\t", A_FIRST_UNIQUE_ID, true, true},
    {"# %UseWorkingDir:\t", A_USE_WORKING_DIR, true, true},
    {"# %IdeBaseDepth:\t", A_BASE_DEPTH, true, true},
    {"# %UseWorkingStableLayout", A_WORKING_STABLE_LAYOUT, false, true},
    {"# %RemoveIncludesFolder", A_REMOVE_INCLUDES, false, true},
    {"# %ShowInProject", A_SHOW, false, true},
    {"# %TreeIndex:\t", A_TREE_INDEX, true, false},
    {"# %UniqueId:\t", A_UNIQUE_ID, true, false},
    {"# %UserDoDeleteDep:\t", A_DO_DELETE_DEP, true, true},
    {"# %UserDoInsertDep:\t", A_DO_INSERT_DEP, true, true},
    {"# %UserDoDelete:\t", A_DO_DELETE, true, true},
    {"# %UserDoInsert:\t", A_DO_INSERT, true, true},
    {"# %TargetType:\t", A_TARGET_TYPE, true, false},
    {"# %IDEFlags:\t", A_IDE_FLAGS, true, false},
    {"# %ComplexTarget", A_COMPLEX, false, true},
    {"# %SrcDir:\t", A_SRC_DIR, true, true},
    {"# %IncDir:\t", A_INC_DIR, true, true},
    {"# %ObjsDir:\t", A_OBJS_DIR, true, true},
    {"# %Conversion:\t", A_CONVERSION, true, false},
    {"# %ImportStable:\t", A_IMPORT_STABLE, true, true},
    {"# %ImportWorking:\t", A_IMPORT_WORKING, true, true},
    {"# %ParentTarget:\t", A_PARENT_TARGET, true, false},
    {"# %SourceTarget:\t", A_SOURCE_TARGET, true, false},
    {"# %ObjectFilesLinking", A_OBJECT_FILES, false, false},
    {"# %IncludesFolder", A_INCLUDES_FOLDER, false, false},
    {"# %ExternalDirectories", A_EXTERNAL, false, false},
    {"# %Folder", A_FOLDER, false, false},
    {"# %TargetInfo ", A_TARGET_INFO, true, false},
    {"# %BypassRCS", A_BYPASS_RCS, true, true},
    {"# %ProjectSpecific", A_PROJECT_SPECIFIC, true, true},
};

void replaceText(char *&field, const std::string &value)
{
    free(field);
    field = pdbStrdup(value);
}

void appendText(char *&field, const std::string &value)
{
    std::string old = field ? field : "";
    replaceText(field, old + value);
}

// The ids of targets named name in slot order; a named-only target is made
// when there is none.
std::vector<int> targetsNamed(PdbProject *p, const std::string &name)
{
    std::string rel = PdbRelativeName(p, name.c_str());
    int count = 0;
    int *ids = PdbFindTargets(p, rel.c_str(), &count);
    std::vector<int> out;
    for (int i = 0; i < count; i++)
        if (PdbGetTarget(p, ids[i]))
            out.push_back(ids[i]);
    if (out.empty()) {
        if (PdbTarget *t = PdbCreateTargets(p, pdbRuleWord(rel).c_str(), nullptr, nullptr, PDB_RULE_NAMED))
            out.push_back(t->id);
    }
    std::sort(out.begin(), out.end());
    return out;
}

void makeSource(PdbProject *p, PdbTarget *t)
{
    if (t->targetClass == PDB_CLASS_PLAIN || t->targetClass == PDB_CLASS_SOURCE) {
        if (t->targetClass == PDB_CLASS_PLAIN)
            t->flags |= PDB_TARGET_REVCTL;
        t->targetClass = PDB_CLASS_SOURCE;
    }
    PdbUpdateProjectFileFlag(p, t);
}

void targetInfo(PdbProject *p, const std::string &value)
{
    std::vector<std::string> tokens;
    std::string cur;
    for (size_t i = 0; i < value.size(); i++) {
        char c = value[i];
        if ((c == '\\' || (c == '$' && value.compare(i, 2, "$$") == 0)) && i + 1 < value.size() && tokens.empty()) {
            cur += value[++i]; // an escaped character of the name, as in a rule
            continue;
        }
        if (c == ',' || c == ' ' || c == '\t' || c == '\n') {
            if (!cur.empty())
                tokens.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty())
        tokens.push_back(cur);
    if (tokens.empty())
        return;
    std::vector<int> ids = targetsNamed(p, tokens[0]);
    if (ids.empty())
        return;
    int first = ids[0];
    // Rules of one name (".PHONY" in the makefile and in the files it
    // includes) each have a line of their own: a line with a unique id
    // goes to the first of them that has none yet.
    bool carriesId = std::any_of(tokens.begin() + 1, tokens.end(),
                                 [](const std::string &tok) { return tok.compare(0, 9, "UniqueId=") == 0; });
    if (carriesId && ids.size() > 1)
        for (int id : ids)
            if (PdbFindUniqueId(p, id) == 0) {
                first = id;
                break;
            }
    for (size_t i = 1; i < tokens.size(); i++) {
        const std::string &tok = tokens[i];
        PdbTarget *t = PdbGetTarget(p, first);
        if (!t)
            return;
        auto valueOf = [&](const char *key) -> const char * {
            size_t n = strlen(key);
            return tok.compare(0, n, key) == 0 ? tok.c_str() + n : nullptr;
        };
        if (tok == "SourceOrHeader")
            makeSource(p, t);
        else if (tok == "IncludeFile")
            t->flags |= PDB_TARGET_INCLUDE_FILE;
        else if (tok == "UseWorkingFile")
            t->flags |= PDB_TARGET_WORKING;
        else if (tok == "BypassRCS")
            t->flags &= ~PDB_TARGET_REVCTL;
        else if (const char *v = valueOf("UniqueId="))
            PdbSetUniqueId(p, first, (int)readNumber(v));
        else if (const char *v = valueOf("TreeIndex=")) // a rule kept as the user wrote it
            PdbSetTreeIndex(p, first, (int)readNumber(v));
        else if (const char *v = valueOf("TargetType="))
            PdbSetObjectType(p, first, v);
        else if (const char *v = valueOf("IDEFlags="))
            PdbSetIdeFlags(p, first, (int)(unsigned)strtoul(v, nullptr, 0));
        else if (const char *v = valueOf("UserDoInsert="))
            PdbSetEditMark(p, first, v, PDB_EDIT_INSERT);
        else if (const char *v = valueOf("UserDoDelete="))
            PdbSetEditMark(p, first, v, PDB_EDIT_DELETE);
    }
    PdbTarget *t = PdbGetTarget(p, first);
    if (!t)
        return;
    unsigned char keep = t->targetClass == PDB_CLASS_SOURCE ? 0x0f : 0x03;
    for (size_t i = 1; i < ids.size(); i++)
        if (PdbTarget *other = PdbGetTarget(p, ids[i]))
            other->flags = (unsigned char)((other->flags & ~keep) | (t->flags & keep));
}

// "# %BypassRCS\tname word" and "# %ProjectSpecific\tname word".
void oldTargetLine(PdbProject *p, const std::string &value, AnnotationCode code)
{
    auto words = pdbWords(value);
    if (words.size() < 2 || words[0].size() > 4095)
        return;
    std::string name(words[0]);
    std::string word(words[1].substr(0, 16));
    std::string rel = PdbRelativeName(p, name.c_str());
    PdbTarget *t = PdbFindRuleTarget(p, rel.c_str());
    if (!t)
        t = PdbCreateTargets(p, rel.c_str(), nullptr, nullptr, PDB_RULE_NAMED);
    if (!t)
        return;
    // The target becomes a source file with its project-file bit worked
    // out as for "# %TargetInfo ... SourceOrHeader"; the word then decides
    // its own bit.
    if (t->targetClass == PDB_CLASS_PLAIN)
        t->targetClass = PDB_CLASS_SOURCE;
    PdbUpdateProjectFileFlag(p, t);
    bool yes = word[0] == 'T' || word[0] == 't';
    if (code == A_BYPASS_RCS) {
        if (yes)
            t->flags &= ~PDB_TARGET_REVCTL;
        else
            t->flags |= PDB_TARGET_REVCTL;
    } else {
        if (yes)
            t->flags |= PDB_TARGET_PROJECT_FILE;
        else
            t->flags &= ~PDB_TARGET_PROJECT_FILE;
    }
}

// "# %UseWorkingDir:\t" dir: make it the working directory. A directory
// outside the project directory is used only when the user agrees.
void useWorkingDir(PdbProject *p, const std::string &value)
{
    std::string dir = trimmed(value);
    if (dir.empty() || dir[0] != '/')
        return;
    const char *norm = PdbNormalizePath(dir.c_str());
    if (!norm)
        return;
    dir = norm;
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    std::string projectDir = p->projectDir ? p->projectDir : "";
    if (!PdbWorkingDirAgreed(p, dir.c_str()))
        return;
    // A missing directory is made when make first needs it: reading
    // writes nothing.
    struct stat st;
    if (stat(dir.c_str(), &st) == 0 && chdir(dir.c_str()) != 0) {
        pdbError = errno;
        return;
    }
    replaceText(p->workingDir, dir);
    if (dir != projectDir)
        p->layoutFlags |= PDB_LAYOUT_WORKING_DIR;
    else
        p->layoutFlags &= ~PDB_LAYOUT_WORKING_DIR;
}

} // namespace

// PATH with its links resolved as far as it exists; the missing rest is
// kept as written. Ends with "/".
static std::string resolvedDirectory(const std::string &path)
{
    std::string known = path, rest;
    for (;;) {
        if (char *real = realpath(known.empty() ? "/" : known.c_str(), nullptr)) {
            std::string out = real;
            free(real);
            if (out.back() != '/')
                out += '/';
            out += rest;
            if (out.back() != '/')
                out += '/';
            return out;
        }
        while (known.size() > 1 && known.back() == '/')
            known.pop_back();
        size_t slash = known.rfind('/');
        if (slash == std::string::npos || known == "/")
            return path.empty() || path.back() == '/' ? path : path + "/";
        rest = known.substr(slash + 1) + (rest.empty() ? "" : "/" + rest);
        known = known.substr(0, slash + 1);
    }
}

int PdbWorkingDirAgreed(PdbProject *p, const char *dir)
{
    std::string project = resolvedDirectory(p->projectDir ? p->projectDir : "");
    std::string real = resolvedDirectory(dir ? dir : "");
    if (real.compare(0, project.size(), project) == 0)
        return 1;
    // The program's own default for the project's working tree needs no
    // agreement: the user chose that layout when making the project.
    if (pdbEditorHooks.defaultWorkingDir && p->projectDir && p->projectName)
        if (char *mine = pdbEditorHooks.defaultWorkingDir(p->projectDir, p->projectName)) {
            bool same = *mine && resolvedDirectory(mine) == real;
            free(mine);
            if (same)
                return 1;
        }
    // Asked once per reading; the folder shown is where files would go.
    if (!pdbReader.askedWorkingDir) {
        pdbReader.askedWorkingDir = true;
        std::string given = dir ? dir : "";
        if (!given.empty() && given.back() != '/')
            given += '/';
        std::string shown = "^b" + real + "^b";
        if (given != real)
            shown += " (named ^b" + given + "^b)";
        std::string question = "The working directory " + shown + " of the project lies outside its project "
                               "directory ^b" + project + "^b.\nWrite the working makefile there and use it?";
        pdbReader.workingDirAllowed = PdbAskQuestion(p, question.c_str(), PDB_ASK_YES_NO) == PDB_ANSWER_YES;
    }
    return pdbReader.workingDirAllowed ? 1 : 0;
}

void PdbReadAnnotation(const char *lineText)
{
    PdbProject *p = pdbReader.project;
    if (!p || !lineText)
        return;
    std::string line = lineText;
    // The line the project writes, alone: "# DO NOT DELETE THIS LINE --
    // make depend depends on it." of a plain makefile is a comment.
    if (line.compare(0, 15, "# DO NOT DELETE") == 0 && line.find_first_not_of(" \t\r\n", 15) == std::string::npos) {
        p->stateFlags |= PDB_STATE_DEP_SECTION;
        p->stateFlags &= ~PDB_STATE_OBJ_SECTION;
        if (PdbTarget *t = PdbCreateTargets(p, "ImplicitDependencies", nullptr, nullptr, PDB_RULE_DEPLINE))
            p->implicitDependencies = t->id;
        return;
    }
    const Annotation *a = nullptr;
    for (const Annotation &candidate : annotations)
        if (line.compare(0, strlen(candidate.keyword), candidate.keyword) == 0) {
            a = &candidate;
            break;
        }
    if (!a)
        return;
    if (a->marksProject)
        p->stateFlags &= ~PDB_STATE_PLAIN;
    // The value: after the keyword's non-blank characters and the blanks.
    size_t i = 3;
    while (i < line.size() && !pdbIsBlank(line[i]))
        i++;
    while (i < line.size() && isSpaceOrTab(line[i]))
        i++;
    std::string raw = line.substr(i); // with its newline
    std::string value = withoutNewline(raw);
    if (a->hasValue && value.empty() && a->code != A_TARGET_INFO)
        return;
    ReaderPending &pd = pdbReader.pending;
    switch (a->code) {
    case A_IMPORTED_FROM:
        replaceText(p->importedFrom, raw);
        break;
    case A_VERSION:
        if (!p->version || !*p->version)
            replaceText(p->version, value);
        break;
    case A_AUTHOR:
        replaceText(p->author, value);
        break;
    case A_CREATION_TIME:
        replaceText(p->creationTime, value);
        break;
    case A_COMMENT:
        appendText(p->comment, raw);
        break;
    case A_DESC:
        appendText(p->description, raw);
        break;
    case A_FIRST_UNIQUE_ID:
        PdbSetNextUniqueId(p, (int)readNumber(value));
        break;
    case A_USE_WORKING_DIR:
        useWorkingDir(p, value);
        break;
    case A_BASE_DEPTH:
        p->baseDepth = atoi(value.c_str());
        break;
    case A_WORKING_STABLE_LAYOUT:
        p->layoutFlags |= PDB_LAYOUT_WORKING_DIR;
        break;
    case A_REMOVE_INCLUDES:
        p->layoutFlags |= PDB_LAYOUT_NO_INCLUDES;
        break;
    case A_SHOW:
        pd.shown = true;
        break;
    case A_TREE_INDEX:
        pd.treeIndex = (int)readNumber(value);
        p->stateFlags &= ~PDB_STATE_FRESH_TREE;
        break;
    case A_UNIQUE_ID:
        pd.uniqueId = (int)readNumber(value);
        break;
    case A_DO_DELETE:
        pd.hasDelete = true;
        pd.deleteText = value;
        break;
    case A_DO_INSERT:
        pd.hasInsert = true;
        pd.insertText = value;
        break;
    case A_DO_DELETE_DEP:
    case A_DO_INSERT_DEP: {
        size_t blank = value.find_first_of(" \t");
        std::string user = value.substr(0, blank);
        std::string member = blank == std::string::npos ? "" : trimmed(value.substr(blank));
        if (pdbReader.lastDefined >= 0 && !member.empty())
            PdbAddMemberEdit(p, pdbReader.lastDefined, user.c_str(), member.c_str(),
                             a->code == A_DO_INSERT_DEP ? PDB_EDIT_INSERT : PDB_EDIT_DELETE);
        break;
    }
    case A_TARGET_TYPE:
        pd.hasType = true;
        pd.typeName = trimmed(value);
        break;
    case A_IDE_FLAGS:
        pd.ideFlags = (int)(unsigned)strtoul(value.c_str(), nullptr, 0);
        break;
    case A_COMPLEX:
        pd.targetClass = PDB_CLASS_COMPLEX;
        break;
    case A_SRC_DIR:
    case A_INC_DIR:
    case A_OBJS_DIR: {
        std::string dir = trimmed(value);
        (a->code == A_SRC_DIR ? pd.sourceDir : a->code == A_INC_DIR ? pd.includeDir : pd.objectDir) = dir;
        pd.hasDirs = true;
        break;
    }
    case A_CONVERSION: {
        size_t end = value.find_first_of(" \t");
        std::string name = value.substr(0, end);
        std::string command;
        if (end != std::string::npos)
            command = value.substr(end + 1);
        pd.ruleCount = PdbPutSuffixRule(name.c_str(), command.c_str(), &pd.rules, pd.ruleCount);
        break;
    }
    case A_IMPORT_STABLE:
        pd.targetClass = PDB_CLASS_IMPORTED;
        pd.hasStable = true;
        pd.stablePath = trimmed(value);
        break;
    case A_IMPORT_WORKING:
        pd.targetClass = PDB_CLASS_IMPORTED;
        pd.hasWorking = true;
        pd.workingPath = trimmed(value);
        break;
    case A_PARENT_TARGET:
        pd.parentTarget = (int)readNumber(value);
        break;
    case A_SOURCE_TARGET:
        pd.sourceTarget = (int)readNumber(value);
        break;
    case A_OBJECT_FILES:
        // In a plain makefile the line is a comment like any other, as make
        // reads it: the rules after it stay rules.
        if (p->stateFlags & PDB_STATE_PLAIN)
            break;
        p->stateFlags &= ~PDB_STATE_DEP_SECTION;
        p->stateFlags |= PDB_STATE_OBJ_SECTION;
        break;
    case A_INCLUDES_FOLDER:
        pd.includesFolder = true;
        break;
    case A_EXTERNAL:
        pd.externalFolder = true;
        break;
    case A_FOLDER:
        // In a plain makefile a folder line among a rule's lines is a
        // comment, as make reads it.
        if (!(p->stateFlags & PDB_STATE_PLAIN) || pdbReader.state == LEX_TOP)
            pdbReader.state = LEX_FOLDER_HEADER;
        break;
    case A_TARGET_INFO:
        targetInfo(p, value);
        break;
    case A_BYPASS_RCS:
    case A_PROJECT_SPECIFIC:
        oldTargetLine(p, value, a->code);
        break;
    }
}
