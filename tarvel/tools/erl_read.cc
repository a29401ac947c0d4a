// Reader of the build-output filters file: tokenizer, parser and the
// building steps of the group, entry and rule tables.
#include "erl.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <string>

extern "C" {
// The count is a signed char, so 127 is its largest value; ErlNewGroup refuses the next group
// before the increment could overflow.
signed char erlGroupCount = 0;
ErlGroup *erlGroups = nullptr;
int erlRuleCount = 0;
// Raised after each text read, even one with an error, and after each free. A changed value tells
// a holder of pointers into the tables that they may be stale.
unsigned erlTablesGeneration = 0;
}

namespace {

// Every rule ever built, for freeing (rules never used belong to none).
ErlRule **allRules = nullptr;

// Rules point straight at these strings through ErlErrorTypeName, so a rule's type is never freed.
const char *const typeTable[] = {"none", "error", "warning", "xerror", "xwarning"};

// Longest token in bytes. A quoted text counts with both quotes, and a comment counts from its #
// up to the line end.
constexpr int tokenMax = 8191;
constexpr int stackStates = 500;

// Tokens that can be pattern items share their values with the item kinds, so the parser passes a
// token to ErlAddPatternItem as its kind without a mapping.
enum Token {
    TokEnd = 0,
    TokText = ErlText,
    TokFile = ErlFileName,
    TokNumber = ErlNumber,
    TokLine = ErlLineNumber,
    TokNewline = ErlNewline,
    TokString = ErlString,
    TokName = 300,
    TokPunct,   // text holds the character
    TokError,
    TokTooLong
};

// Reader state: the text, the lexer's position and line, the current
// section and rule, and the first error.
struct Reader {
    // Points into the caller's NUL-terminated text, which must outlive the parse.
    const char *p;
    int line = 1;
    std::string token;
    // Own copy of the section name, replaced at each header and freed by ErlReadFiltersText.
    char *section = nullptr;
    // Borrowed: the rule belongs to allRules.
    ErlRule *rule = nullptr;
    // Stays 0 while no error was met, so it also serves as the error flag; real lines start at 1.
    int errorLine = 0;
    char message[1024] = "";
    int previousKind = 0;  // kind of the last pattern item stored
};

char *copyText(const char *s, size_t n) {
    char *r = static_cast<char *>(malloc(n + 1));
    memcpy(r, s, n);
    r[n] = '\0';
    return r;
}

void ErlError(Reader &r, const char *msg) {
    if (r.errorLine)
        return;
    snprintf(r.message, sizeof r.message, "ERL error - %s", msg);
    r.errorLine = r.line;
}

// Callers cast to unsigned char first, because isalpha and isalnum are undefined for negative
// values other than EOF.
bool nameStart(int c) { return isalpha(c) || c == '_'; }
bool nameChar(int c) { return isalnum(c) || c == '_' || c == '+' || c == '-'; }

// Next token; its text in r.token.
int ErlLex(Reader &r) {
    r.token.clear();
    for (;;) {
        char c = *r.p;
        if (c == ' ' || c == '\t') {
            r.p++;
        } else if (c == '\n') {
            // Line ends are plain white space here, so a definition may run over several lines;
            // TokNewline comes only from a quoted text.
            r.line++;
            r.p++;
        } else if (c == '#') {
            const char *s = r.p;
            // Stops before the line end and leaves it to the next round of the loop, which counts
            // the line.
            while (*r.p && *r.p != '\n')
                r.p++;
            if (r.p - s > tokenMax)
                return TokTooLong;
        } else {
            break;
        }
    }
    const char *s = r.p;
    char c = *s;
    if (!c)
        return TokEnd;
    if (c == '\'' || c == '"') {
        const char *e = s + 1;
        // Only the opening quote character ends the text. A backslash does not protect it, but the
        // other kind of quote may stand inside.
        while (*e && *e != c && *e != '\n')
            e++;
        if (*e != c || e == s + 1) {  // unterminated or empty: the quote alone
            r.p = s + 1;
            r.token.assign(s, 1);
            return TokError;
        }
        r.p = e + 1;
        if (r.p - s > tokenMax)
            return TokTooLong;
        // The quotes stay in the token; the steps that store an item cut them off.
        r.token.assign(s, static_cast<size_t>(r.p - s));
        return s[1] == '\\' && s[2] == 'n' ? TokNewline : TokText;
    }
    if (c == '%') {
        char k = s[1];
        int tok = k == 'f' ? TokFile : k == 'n' ? TokNumber : k == 'l' ? TokLine : k == 's' ? TokString : 0;
        if (!tok) {
            r.p = s + 1;
            r.token.assign(s, 1);
            return TokError;
        }
        r.p = s + 2;
        // A digit from 1 to 9 joins the token, so "%s3" has three characters and plain "%s" two.
        // The item steps tell a numbered capture by that size.
        if (tok == TokString && s[2] >= '1' && s[2] <= '9')
            r.p++;
        r.token.assign(s, static_cast<size_t>(r.p - s));
        return tok;
    }
    if (nameStart(static_cast<unsigned char>(c))) {
        const char *e = s + 1;
        while (nameChar(static_cast<unsigned char>(*e)))
            e++;
        r.p = e;
        if (e - s > tokenMax)
            return TokTooLong;
        r.token.assign(s, static_cast<size_t>(e - s));
        return TokName;
    }
    r.p = s + 1;
    r.token.assign(s, 1);
    // The end of the text was handled above, so c is not NUL here; strchr would find a NUL at the
    // end of its own string and call it punctuation.
    return strchr("=,:[]+", c) ? TokPunct : TokError;
}

bool isPunct(int tok, const Reader &r, char c) { return tok == TokPunct && r.token[0] == c; }

// Building steps. Each returns false when a table limit is passed.

bool ErlNewGroup(Reader &r, const char *name) {
    if (erlGroupCount == 127) {
        ErlError(r, "Too many groups");
        return false;
    }
    // The array may move, so a reference to a group holds only until the next group is added. That
    // is why g is taken after the call.
    erlGroups = static_cast<ErlGroup *>(realloc(erlGroups, sizeof(ErlGroup) * (erlGroupCount + 1)));
    ErlGroup &g = erlGroups[erlGroupCount++];
    g.name = strdup(name);
    g.entryCount = 0;
    g.entries = nullptr;
    g.ruleCount = 0;
    g.rules = nullptr;
    return true;
}

// Adds to the newest group, so ErlNewGroup must have run before.
bool ErlNewEntry(Reader &r, const char *name) {
    ErlGroup &g = erlGroups[erlGroupCount - 1];
    if (g.entryCount == 127) {
        ErlError(r, "Too many entries");
        return false;
    }
    g.entries = static_cast<ErlEntry *>(realloc(g.entries, sizeof(ErlEntry) * (g.entryCount + 1)));
    ErlEntry &e = g.entries[g.entryCount++];
    e.name = strdup(name);
    e.ruleCount = 0;
    e.rules = nullptr;
    return true;
}

// Links one shared rule to each entry called SECTION, in whatever group. With groups A = gcc, ld
// and B = gcc, a rule under [gcc] lands in two entries. All entries must exist by then, which the
// grammar ensures by putting the groups first.
bool ErlNewRule(Reader &r, const char *section, const char *type) {
    // The zeroed memory matters: item counts, text pointers, captures and entryName are all read
    // later on the assumption that they start at 0.
    ErlRule *rule = static_cast<ErlRule *>(calloc(1, sizeof(ErlRule)));
    rule->type = type;
    rule->index = erlRuleCount;
    allRules = static_cast<ErlRule **>(realloc(allRules, sizeof(ErlRule *) * (erlRuleCount + 1)));
    // Registered before it is linked, so that the return at a full entry below still leaves the
    // rule to be freed by ErlFreeFilters.
    allRules[erlRuleCount++] = rule;
    r.rule = rule;
    // The first item of a rule has no neighbour, so the kind left by the rule before must not
    // count.
    r.previousKind = 0;
    for (int gi = 0; gi < erlGroupCount; gi++) {
        ErlGroup &g = erlGroups[gi];
        for (int ei = 0; ei < g.entryCount; ei++) {
            ErlEntry &e = g.entries[ei];
            if (strcmp(e.name, section) != 0)
                continue;
            if (e.ruleCount == 127) {
                ErlError(r, "Too many rules");
                return false;
            }
            e.rules = static_cast<ErlRule **>(realloc(e.rules, sizeof(ErlRule *) * (e.ruleCount + 1)));
            e.rules[e.ruleCount++] = rule;
            // The first matching entry gives the name. The pointer is borrowed from that entry and
            // is not freed with the rule.
            if (!rule->entryName)
                rule->entryName = e.name;
        }
    }
    return true;
}

bool variableKind(int kind) { return kind == ErlFileName || kind == ErlString; }

// Two variable items side by side have no fixed border between them: "%f, %s" is refused, "%f,
// ':', %s" is taken. The error is only recorded; parsing goes on and later rules are still built.
void ErlAddPatternItem(Reader &r, int kind, const std::string &token) {
    ErlRule *rule = r.rule;
    if (variableKind(kind) && variableKind(r.previousKind)) {
        ErlError(r, "Comments and filenames must be separated");
        return;
    }
    if (rule->patternCount >= ERL_MAX_PATTERN)
        return;
    ErlPatternItem &it = rule->pattern[rule->patternCount++];
    it.kind = kind;
    r.previousKind = kind;
    if (kind == ErlText) {
        // Cuts the quotes off: the token 'abc' has 5 characters, and 3 are copied from the second
        // one on.
        it.text = copyText(token.data() + 1, token.size() - 2);
        // Fits an unsigned short, since tokenMax leaves at most 8189 characters between the
        // quotes.
        it.length = static_cast<unsigned short>(strlen(it.text));
    }
    else if (kind == ErlNewline)
        rule->lineCount++;
    else if (kind == ErlString && token.size() == 3)
        it.capture = static_cast<unsigned char>(token[2] - '0');
}

void ErlAddOutputItem(Reader &r, int kind, const std::string &token) {
    ErlRule *rule = r.rule;
    if (rule->outputCount >= ERL_MAX_OUTPUT)
        return;
    if (kind == ErlText) {
        ErlOutputItem &it = rule->output[rule->outputCount++];
        it.text = copyText(token.data() + 1, token.size() - 2);
    } else if (token.size() == 3) {
        // Only a numbered capture makes an output item here; a plain "%s" adds nothing.
        ErlOutputItem &it = rule->output[rule->outputCount++];
        it.capture = token[2] - '0';
    }
}

// The parser: 0 when the text was accepted to its end, 1 at an error.
// The depth of the grammar's state stack is followed so that the same files
// are refused as by the table-driven parser the format was defined with.
int ErlParse(Reader &r) {
    auto syntax = [&r](int tok) {
        ErlError(r, tok == TokTooLong ? "Token too long" : "syntax error");
        return 1;
    };
    // The parser holds one token of lookahead in TOK. Each part below leaves the first token it
    // does not use there for the next part.
    int tok = ErlLex(r);
    if (tok != TokName)
        return syntax(tok);
    // Group definitions.
    while (tok == TokName) {
        if (!ErlNewGroup(r, r.token.c_str()))
            return 1;
        tok = ErlLex(r);
        if (!isPunct(tok, r, '='))
            return syntax(tok);
        for (;;) {
            tok = ErlLex(r);
            if (tok != TokName)
                return syntax(tok);
            if (!ErlNewEntry(r, r.token.c_str()))
                return 1;
            // Without a comma the token is already the name of the next group or the '[' of the
            // first section, and the outer loop decides which.
            tok = ErlLex(r);
            if (!isPunct(tok, r, ','))
                break;
        }
    }
    if (!isPunct(tok, r, '['))
        return syntax(tok);
    // Section headers and rules; ITEMS counts those after the first header.
    int items = -1;
    for (;;) {
        if (isPunct(tok, r, '[')) {
            items++;
            // The first header brings ITEMS to 0, and each later header or rule adds 1, so headers
            // are taken up to 497 and refused at 498.
            if (items + 3 > stackStates) {
                ErlError(r, "yacc stack overflow");
                return 1;
            }
            tok = ErlLex(r);
            if (tok != TokName)
                return syntax(tok);
            free(r.section);
            r.section = strdup(r.token.c_str());
            tok = ErlLex(r);
            if (!isPunct(tok, r, ']'))
                return syntax(tok);
            tok = ErlLex(r);
        } else if (tok == TokName && items >= 0) {
            items++;
            // Copied because the next ErlLex call overwrites r.token.
            std::string type = r.token;
            tok = ErlLex(r);
            if (!isPunct(tok, r, '='))
                return syntax(tok);
            const char *typeName = ErlErrorTypeName(type.c_str());
            if (!typeName) {
                ErlError(r, "Invalid error type");
                return 1;
            }
            if (!ErlNewRule(r, r.section, typeName))
                return 1;
            int patterns = 0;
            for (;;) {
                tok = ErlLex(r);
                if (tok != TokText && tok != TokNewline && tok != TokFile && tok != TokNumber &&
                    tok != TokLine && tok != TokString)
                    return syntax(tok);
                patterns++;
                // A further pattern item costs two states, itself and its comma. For the first
                // rule ITEMS is 1, so 248 items just fit (1 + 496 + 3 = 500) and 249 do not; rules
                // further down have room for fewer.
                if (items + 2 * patterns + 3 > stackStates) {
                    ErlError(r, "yacc stack overflow");
                    return 1;
                }
                ErlAddPatternItem(r, tok, r.token);
                tok = ErlLex(r);
                if (!isPunct(tok, r, ','))
                    break;
            }
            if (isPunct(tok, r, ':')) {
                int outputs = 0;
                for (;;) {
                    tok = ErlLex(r);
                    if (tok != TokText && tok != TokString)
                        return syntax(tok);
                    outputs++;
                    if (items + 2 * outputs + 5 > stackStates) {
                        ErlError(r, "yacc stack overflow");
                        return 1;
                    }
                    ErlAddOutputItem(r, tok, r.token);
                    tok = ErlLex(r);
                    if (!isPunct(tok, r, '+'))
                        break;
                }
            }
        } else if (tok == TokEnd && items >= 1) {
            return 0;
        } else {
            return syntax(tok);
        }
    }
}

// How much of a line a rule fixes: its texts, numbers and line ends.
int specificity(const ErlRule *rule) {
    int n = 0;
    for (int k = 0; k < rule->patternCount; k++)
        n += !variableKind(rule->pattern[k].kind);
    return n;
}

// The rules of every group's entries, most specific first; rules that fix
// as much keep the order of the entries and of the file.
void orderGroupRules() {
    for (int gi = 0; gi < erlGroupCount; gi++) {
        ErlGroup &g = erlGroups[gi];
        // All groups are rebuilt, not only new ones: reading again without ErlFreeFilters adds to
        // the tables already there.
        free(g.rules);
        g.ruleCount = 0;
        for (int ei = 0; ei < g.entryCount; ei++)
            g.ruleCount += g.entries[ei].ruleCount;
        g.rules = static_cast<ErlGroupRule *>(malloc(sizeof(ErlGroupRule) * (g.ruleCount ? g.ruleCount : 1)));
        int n = 0;
        for (int ei = 0; ei < g.entryCount; ei++)
            for (int ri = 0; ri < g.entries[ei].ruleCount; ri++)
                g.rules[n++] = ErlGroupRule{ei, g.entries[ei].rules[ri]};
        // The sort must be stable, as the comparison says nothing about rules of equal count.
        std::stable_sort(g.rules, g.rules + n, [](const ErlGroupRule &a, const ErlGroupRule &b) {
            return specificity(a.rule) > specificity(b.rule);
        });
    }
}

}  // namespace

extern "C" {

const char *ErlErrorTypeName(const char *word) {
    for (const char *t : typeTable)
        if (strcmp(t, word) == 0)
            return t;
    return nullptr;
}

// Returns NULL when the text was accepted, else a message from malloc that the caller frees, such
// as "x.filters (12) : ERL error - syntax error". What was built before an error stays in the
// tables and is ordered too.
char *ErlReadFiltersText(const char *text, const char *name) {
    Reader r;
    r.p = text;
    ErlParse(r);
    free(r.section);
    orderGroupRules();
    erlTablesGeneration++;
    if (!r.errorLine)
        return nullptr;
    // The first call only measures; the second prints into a buffer with one more byte for the
    // NUL.
    int n = snprintf(nullptr, 0, "%s (%d) : %s", name, r.errorLine, r.message);
    char *msg = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
    snprintf(msg, static_cast<size_t>(n) + 1, "%s (%d) : %s", name, r.errorLine, r.message);
    return msg;
}

char *ErlReadFilters(const char *path) {
    // When the file cannot be opened, the tables and their generation stay as they were.
    FILE *f = fopen(path, "r");
    if (!f) {
        int n = snprintf(nullptr, 0, "%s : File not found", path);
        char *msg = static_cast<char *>(malloc(static_cast<size_t>(n) + 1));
        snprintf(msg, static_cast<size_t>(n) + 1, "%s : File not found", path);
        return msg;
    }
    std::string text;
    char buf[8192];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0)
        text.append(buf, n);
    fclose(f);
    // A NUL byte ends the text the tokenizer sees, as it ends a line read.
    return ErlReadFiltersText(text.c_str(), path);
}

void ErlFreeFilters(void) {
    // Rules are freed through allRules, once each, because several entries can share one; the
    // entries below give up only their pointer arrays. Items without text hold a null pointer,
    // which free ignores.
    for (int i = 0; i < erlRuleCount; i++) {
        ErlRule *rule = allRules[i];
        for (int k = 0; k < rule->patternCount; k++)
            free(rule->pattern[k].text);
        for (int k = 0; k < rule->outputCount; k++)
            free(rule->output[k].text);
        free(rule);
    }
    free(allRules);
    allRules = nullptr;
    erlRuleCount = 0;
    for (int g = 0; g < erlGroupCount; g++) {
        for (int e = 0; e < erlGroups[g].entryCount; e++) {
            free(erlGroups[g].entries[e].name);
            free(erlGroups[g].entries[e].rules);
        }
        free(erlGroups[g].entries);
        free(erlGroups[g].rules);
        free(erlGroups[g].name);
    }
    free(erlGroups);
    // Pointer and counts go back to their starting values, so a new read can follow and a second
    // free does no harm.
    erlGroups = nullptr;
    erlGroupCount = 0;
    erlTablesGeneration++;
}

}  // extern "C"
