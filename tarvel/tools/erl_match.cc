// The filter engine: classifies one output line with the rules of the
// current tool's group and rewrites errors and warnings into the
// normalised error line.
#include "erl.h"

#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <charconv>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

extern "C" {
ErlToolLookupProc erlToolLookup = nullptr;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

char *copyRange(const char *s, const char *e) {
    size_t n = static_cast<size_t>(e - s);
    char *r = static_cast<char *>(malloc(n + 1));
    memcpy(r, s, n);
    r[n] = '\0';
    return r;
}

int digitsValue(const char *s, const char *e) {
    long v = 0;
    for (; s < e; s++) {
        v = v * 10 + (*s - '0');
        if (v > INT_MAX)
            v = INT_MAX;
    }
    return static_cast<int>(v);
}

const char *findText(const char *s, const char *e, const char *text, size_t n) {
    if (n == 0)
        return s;
    for (; s + n <= e; s++) {
        s = static_cast<const char *>(memchr(s, text[0], static_cast<size_t>(e - s)));
        if (!s || s + n > e)
            return nullptr;
        if (memcmp(s, text, n) == 0)
            return s;
    }
    return nullptr;
}

bool variable(int kind) { return kind == ErlFileName || kind == ErlString; }

// Forward matcher over [p, e).
bool matchForward(ErlState *st, const char *p, const char *e, int k, const ErlRule *rule) {
    while (k <= st->itemLast) {
        if (p >= e)
            return false;
        const ErlPatternItem &it = rule->pattern[k];
        if (it.kind == ErlText) {
            size_t n = it.length;
            if (static_cast<size_t>(e - p) < n || memcmp(p, it.text, n) != 0)
                return false;
            p += n;
            k++;
        } else if (it.kind == ErlNumber || it.kind == ErlLineNumber) {
            while (p < e && isspace(static_cast<unsigned char>(*p)))
                p++;
            if (p >= e || !isdigit(static_cast<unsigned char>(*p)))
                return false;
            const char *d = p;
            while (p < e && isdigit(static_cast<unsigned char>(*p)))
                p++;
            if (it.kind == ErlLineNumber)
                st->lineNumber = digitsValue(d, p);
            k++;
        } else if (variable(it.kind)) {
            const char *end = e;
            if (k < st->itemLast) {
                const ErlPatternItem &next = rule->pattern[k + 1];
                end = nullptr;
                if (next.kind == ErlText) {
                    size_t n = next.length;
                    for (const char *q = p; (q = findText(q, e, next.text, n)); q++) {
                        if (matchForward(st, q + n, e, k + 2, rule)) {
                            end = q;
                            break;
                        }
                    }
                } else if (next.kind == ErlNumber || next.kind == ErlLineNumber) {
                    const char *q = p;
                    while (q < e) {
                        if (!isdigit(static_cast<unsigned char>(*q))) {
                            q++;
                            continue;
                        }
                        const char *r = q;
                        while (r < e && isdigit(static_cast<unsigned char>(*r)))
                            r++;
                        if (next.kind == ErlLineNumber)
                            st->lineNumber = digitsValue(q, r);
                        if (matchForward(st, r, e, k + 2, rule)) {
                            end = q;
                            break;
                        }
                        q = r;
                    }
                }
                if (!end)
                    return false;
            }
            if (end == p)
                return false;
            if (it.kind == ErlFileName) {
                for (const char *c = p; c < end; c++)
                    if (isBlank(*c))
                        return false;
                free(st->fileName);
                st->fileName = copyRange(p, end);
            } else if (it.capture >= 1 && it.capture <= ERL_MAX_CAPTURES) {
                free(st->captures[it.capture]);
                st->captures[it.capture] = copyRange(p, end);
            }
            return true;
        } else {
            // A newline item inside a segment cannot be matched on one line.
            return false;
        }
    }
    return true;
}

// One attempt of RULE at segment SEG against LINE.
bool matchSegment(ErlState *st, const char *line, size_t length, const ErlRule *rule, int seg) {
    int first = 0, last = rule->patternCount - 1;
    if (rule->lineCount > 0) {
        int seen = 0, i = 0;
        while (seen < seg && i < rule->patternCount)
            if (rule->pattern[i++].kind == ErlNewline)
                seen++;
        first = i;
        // A segment that begins with a newline item (two in a row, or a
        // rule that starts with one) never matches.
        if (first < rule->patternCount && rule->pattern[first].kind == ErlNewline)
            return false;
        last = rule->patternCount - 1;
        for (int j = first; j < rule->patternCount; j++)
            if (rule->pattern[j].kind == ErlNewline) {
                last = j - 1;
                break;
            }
    }
    if (first >= rule->patternCount || last < first)
        return false;
    st->itemFirst = first;
    // Backward part: texts and numbers at the end of the segment.
    const char *e = line + length;
    while (last >= first) {
        const ErlPatternItem &it = rule->pattern[last];
        if (it.kind == ErlText) {
            size_t n = it.length;
            if (static_cast<size_t>(e - line) <= n || memcmp(e - n, it.text, n) != 0)
                return false;
            e -= n;
        } else if (it.kind == ErlNumber || it.kind == ErlLineNumber) {
            if (e == line || !isdigit(static_cast<unsigned char>(e[-1])))
                return false;
            const char *d = e;
            while (d > line && isdigit(static_cast<unsigned char>(d[-1])))
                d--;
            if (it.kind == ErlLineNumber)
                st->lineNumber = digitsValue(d, e);
            e = d;
        } else {
            break;
        }
        last--;
    }
    if (last < first)
        return false;
    st->itemLast = last;
    return matchForward(st, line, e, first, rule);
}

// What the engine looks up on every line, worked out once for the tables
// read: the group that reads any output; for a group tried after another,
// which of its entries the other has (and so has tried); and for each
// segment of each rule its longest text, which every line the segment
// matches holds. Lines are first asked for these texts, each text once a
// line, so that most rules are passed over without being tried.
struct Lookups {
    unsigned generation = ~0u;
    int anyGroup = 0;
    std::unordered_map<int, std::vector<int>> tried;  // slotsToTry
    std::vector<int> firstSegment;              // [rule index] -> its segments in segmentText
    std::vector<int> segmentText;               // text id of each segment, -1 none
    std::vector<const ErlPatternItem *> texts;  // by text id
    std::vector<signed char> present;           // of the current line: -1 not asked yet
    std::vector<std::vector<int>> slotText;     // [group][slot]: text id of the rule's first segment
};

int groupNamed(const char *name);

void findSegmentTexts(Lookups &l) {
    std::unordered_map<std::string, int> ids;
    l.firstSegment.assign(static_cast<size_t>(erlRuleCount) + 1, -1);
    l.segmentText.clear();
    for (int g = 0; g < erlGroupCount; g++)
        for (int r = 0; r < erlGroups[g].ruleCount; r++) {
            const ErlRule *rule = erlGroups[g].rules[r].rule;
            if (rule->index < 0 || rule->index >= erlRuleCount || l.firstSegment[static_cast<size_t>(rule->index)] >= 0)
                continue;
            l.firstSegment[static_cast<size_t>(rule->index)] = static_cast<int>(l.segmentText.size());
            const ErlPatternItem *longest = nullptr;
            for (int k = 0; k <= rule->patternCount; k++) {
                const ErlPatternItem *it = k < rule->patternCount ? &rule->pattern[k] : nullptr;
                if (!it || it->kind == ErlNewline) {
                    int id = -1;
                    if (longest) {
                        auto [at, fresh] = ids.emplace(std::string(longest->text, longest->length),
                                                       static_cast<int>(l.texts.size()));
                        if (fresh)
                            l.texts.push_back(longest);
                        id = at->second;
                    }
                    l.segmentText.push_back(id);
                    longest = nullptr;
                } else if (it->kind == ErlText && it->length > 0 && (!longest || it->length > longest->length)) {
                    longest = it;
                }
            }
        }
    l.present.assign(l.texts.size(), -1);
    l.slotText.assign(static_cast<size_t>(erlGroupCount), {});
    for (int g = 0; g < erlGroupCount; g++)
        for (int r = 0; r < erlGroups[g].ruleCount; r++) {
            const ErlRule *rule = erlGroups[g].rules[r].rule;
            int first = rule->index >= 0 && rule->index < erlRuleCount ? l.firstSegment[static_cast<size_t>(rule->index)] : -1;
            l.slotText[static_cast<size_t>(g)].push_back(first < 0 ? -1 : l.segmentText[static_cast<size_t>(first)]);
        }
}

// Whether the current line holds text ID, found out once a line.
inline bool holds(Lookups &l, int id, const char *line, size_t length) {
    signed char &known = l.present[static_cast<size_t>(id)];
    if (known < 0) {
        const ErlPatternItem *t = l.texts[static_cast<size_t>(id)];
        known = findText(line, line + length, t->text, t->length) != nullptr;
    }
    return known != 0;
}

Lookups &lookups() {
    static Lookups l;
    if (l.generation != erlTablesGeneration) {
        l.generation = erlTablesGeneration;
        l.anyGroup = groupNamed(ERL_ANY_OUTPUT_GROUP);
        l.tried.clear();
        l.texts.clear();
        findSegmentTexts(l);
    }
    return l;
}

// False when LINE lacks a text that segment SEG of RULE needs. A rule
// has lineCount + 1 segments.
inline bool mayMatch(Lookups &l, const ErlRule *rule, int seg, const char *line, size_t length) {
    if (rule->index < 0 || rule->index >= static_cast<int>(l.firstSegment.size()) - 1 || seg > rule->lineCount)
        return true;
    int first = l.firstSegment[static_cast<size_t>(rule->index)];
    int id = first < 0 ? -1 : l.segmentText[static_cast<size_t>(first + seg)];
    if (id < 0)
        return true;
    return holds(l, id, line, length);
}

// A new line: nothing asked of it yet.
void newLine() {
    Lookups &l = lookups();
    std::fill(l.present.begin(), l.present.end(), static_cast<signed char>(-1));
}

unsigned char &segmentOf(ErlState *st, const ErlRule *rule) {
    if (st->segmentCount < erlRuleCount) {
        st->segments = static_cast<unsigned char *>(realloc(st->segments, static_cast<size_t>(erlRuleCount)));
        memset(st->segments + st->segmentCount, 0, static_cast<size_t>(erlRuleCount - st->segmentCount));
        st->segmentCount = erlRuleCount;
    }
    return st->segments[rule->index];
}

// A rule that does not match leaves the line number as it was: numbers
// read on the way to a failed match are no line of any message.
bool matchRule(Lookups &l, ErlState *st, const char *line, size_t length, const ErlRule *rule) {
    if (rule->lineCount == 0) {  // one segment, always the first
        int lineNumber = st->lineNumber;
        if (mayMatch(l, rule, 0, line, length) && matchSegment(st, line, length, rule, 0))
            return true;
        st->lineNumber = lineNumber;
        return false;
    }
    unsigned char &seg = segmentOf(st, rule);
    int lineNumber = st->lineNumber;
    if (mayMatch(l, rule, seg, line, length) && matchSegment(st, line, length, rule, seg))
        return true;
    st->lineNumber = lineNumber;
    if (seg > 0) {
        seg = 0;
        if (mayMatch(l, rule, 0, line, length) && matchSegment(st, line, length, rule, 0))
            return true;
        st->lineNumber = lineNumber;
    }
    return false;
}

// Message text of a matched rule into BUF (ERL_TEXT_MAX + 1 bytes).
void messageText(const ErlState *st, const ErlRule *rule, char *buf) {
    size_t n = 0;
    buf[0] = '\0';
    auto add = [&](const char *s) {
        if (!s)
            return;
        size_t m = strlen(s);
        if (n + m > ERL_TEXT_MAX)
            return;
        memcpy(buf + n, s, m + 1);
        n += m;
    };
    if (rule->outputCount > 0) {
        for (int i = 0; i < rule->outputCount; i++)
            add(rule->output[i].capture ? st->captures[rule->output[i].capture] : rule->output[i].text);
    } else {
        for (int i = 1; i <= ERL_MAX_CAPTURES; i++)
            add(st->captures[i]);
    }
    size_t s = 0;
    while (buf[s] == ' ')
        s++;
    while (n > s && buf[n - 1] == ' ')
        n--;
    memmove(buf, buf + s, n - s);
    buf[n - s] = '\0';
}

bool directoryLine(const char *line, size_t n) {
    if (n < 3 || line[0] != '|' || line[1] != '/' || line[n - 1] != '/')
        return false;
    for (size_t i = 0; i < n; i++)
        if (isBlank(line[i]))
            return false;
    return true;
}

// make's "Entering directory 'P'" and "Leaving directory 'P'": the
// directory against which later relative names are completed.
bool makeDirectoryLine(ErlState *st, const char *line, size_t length) {
    if (!findText(line, line + length, "directory ", 10))
        return false;
    const char *at = strstr(line, ": Entering directory ");
    bool entering = at != nullptr;
    if (!at)
        at = strstr(line, ": Leaving directory ");
    if (!at)
        return false;
    const char *p = strchr(at + 2, ' ') + 1;
    p = strchr(p, ' ') + 1;
    // The path is quoted with ' or ` (or the UTF-8 left quote) and ends
    // with ' (or the UTF-8 right quote).
    if (*p == '\'' || *p == '`')
        p++;
    else if (strncmp(p, "\xe2\x80\x98", 3) == 0)
        p += 3;
    else
        return false;
    size_t n = strlen(p);
    if (n >= 1 && p[n - 1] == '\'')
        n -= 1;
    else if (n >= 3 && strcmp(p + n - 3, "\xe2\x80\x99") == 0)
        n -= 3;
    else
        return false;
    if (n == 0 || p[0] != '/')
        return false;
    if (entering) {
        if (n + 2 > ERL_DIRECTORY_SIZE)
            return false;
        if (st->enteredDepth < 16)
            st->enteredFrom[st->enteredDepth++] = strdup(st->directory);
        memcpy(st->directory, p, n);
        st->directory[n] = '/';
        st->directory[n + 1] = '\0';
    } else {
        // Back to the directory before the matching "Entering" line.
        size_t d = strlen(st->directory);
        if (d == n + 1 && memcmp(st->directory, p, n) == 0 && st->enteredDepth > 0) {
            char *before = st->enteredFrom[--st->enteredDepth];
            strcpy(st->directory, before);
            free(before);
        }
    }
    return true;
}

// 1-based index of the group NAME, 0 when there is none.
int groupNamed(const char *name) {
    for (int g = 0; g < erlGroupCount; g++)
        if (strcmp(erlGroups[g].name, name) == 0)
            return g + 1;
    return 0;
}

bool groupHasEntry(int group, const char *name) {
    const ErlGroup &g = erlGroups[group - 1];
    for (int e = 0; e < g.entryCount; e++)
        if (strcmp(g.entries[e].name, name) == 0)
            return true;
    return false;
}

// The rule slots of GROUP to try on a line that the group SKIPPING (0 for
// none) has already read: the rules of the entries SKIPPING does not have.
const std::vector<int> &slotsToTry(int group, int skipping) {
    auto &tried = lookups().tried;
    auto it = tried.find(group * 256 + skipping);
    if (it != tried.end())
        return it->second;
    const ErlGroup &g = erlGroups[group - 1];
    std::vector<int> slots;
    for (int i = 0; i < g.ruleCount; i++)
        if (!skipping || !groupHasEntry(skipping, g.entries[g.rules[i].entry].name))
            slots.push_back(i);
    return tried.emplace(group * 256 + skipping, std::move(slots)).first->second;
}

// The line (N characters) against the rules of GROUP, most specific first.
// An entry whose rule decided to pass ("none", or a segment of a rule of
// several lines) is done with for this line. Entries that the group
// SKIPPING also has were tried there and are passed over. Returns the
// class; an error or a warning rewrites *LINEP.
int classifyInGroup(char **linep, size_t n, ErlState *st, int group, int skipping) {
    const ErlGroup &g = erlGroups[group - 1];
    Lookups &l = lookups();
    bool done[128] = {};  // entries of a group: at most 127
    const char *line = *linep;
    const int *slotText = l.slotText[static_cast<size_t>(group - 1)].data();
    for (int i : slotsToTry(group, skipping)) {
        const ErlGroupRule &slot = g.rules[i];
        if (done[slot.entry])
            continue;
        const ErlRule *rule = slot.rule;
        // A rule of one line needs its text here; rules of several lines
        // may be at a later segment.
        if (rule->lineCount == 0 && slotText[i] >= 0 && !holds(l, slotText[i], line, n))
            continue;
        if (!matchRule(l, st, line, n, rule))
            continue;
        const char *type = rule->type;
        if (strcmp(type, "none") == 0) {
            done[slot.entry] = true;
            continue;
        }
        if (strcmp(type, "xerror") == 0)
            return 1;
        if (strcmp(type, "xwarning") == 0)
            return 2;
        if (rule->lineCount > 0) {
            unsigned char &seg = segmentOf(st, rule);
            if (seg < rule->lineCount) {
                seg++;
                done[slot.entry] = true;
                continue;
            }
        }
        ErlResetGroup(st, group);
        if (!st->fileName || st->lineNumber == 0)
            continue;
        char text[ERL_TEXT_MAX + 1];
        messageText(st, rule, text);
        bool absolute = st->fileName[0] == '/';
        const char *dir = absolute ? "" : st->directory;
        // type "dir/file" line text
        char number[16];
        char *numberEnd = std::to_chars(number, number + sizeof number, st->lineNumber).ptr;
        const std::string_view parts[] = {type, " \"", dir, st->fileName, "\" ",
                                          std::string_view(number, static_cast<size_t>(numberEnd - number)), " ", text};
        size_t len = 0;
        for (std::string_view part : parts)
            len += part.size();
        char *out = static_cast<char *>(realloc(*linep, len + 1));
        char *at = out;
        for (std::string_view part : parts)
            at = static_cast<char *>(mempcpy(at, part.data(), part.size()));
        *at = '\0';
        *linep = out;
        return strcmp(type, "error") == 0 ? 1 : 2;
    }
    return 0;
}

}  // namespace

extern "C" {

void ErlClearCaptures(ErlState *st) {
    for (int i = 1; i <= ERL_MAX_CAPTURES; i++) {
        free(st->captures[i]);
        st->captures[i] = nullptr;
    }
    free(st->fileName);
    st->fileName = nullptr;
    st->lineNumber = 0;
}

void ErlResetGroup(ErlState *st, int group) {
    if (group < 1 || group > erlGroupCount)
        return;
    const ErlGroup &g = erlGroups[group - 1];
    for (int e = 0; e < g.entryCount; e++)
        for (int r = 0; r < g.entries[e].ruleCount; r++)
            if (g.entries[e].rules[r]->lineCount > 0)  // others never leave their first
                segmentOf(st, g.entries[e].rules[r]) = 0;
}

void ErlStateRelease(ErlState *st) {
    ErlClearCaptures(st);
    free(st->segments);
    st->segments = nullptr;
    st->segmentCount = 0;
    while (st->enteredDepth > 0)
        free(st->enteredFrom[--st->enteredDepth]);
}

int ErlMatchRule(ErlState *st, const char *text, int k, const ErlRule *rule) {
    return matchForward(st, text, text + strlen(text), k, rule);
}

int ErlClassifyLine(char **linep, ErlState *st) {
    char *line = *linep;
    size_t n = strlen(line);
    while (n > 0 && isspace(static_cast<unsigned char>(line[n - 1])))
        line[--n] = '\0';
    newLine();
    if (directoryLine(line, n)) {
        if (n - 1 < ERL_DIRECTORY_SIZE) {  // longer paths do not fit and are refused
            memcpy(st->directory, line + 1, n);
            return -1;
        }
        return 0;
    }
    if (n > 0 && !isspace(static_cast<unsigned char>(line[0]))) {
        size_t w = 0;
        while (w < n && line[w] != ':' && !isspace(static_cast<unsigned char>(line[w])))
            w++;
        char word[256];
        if (w < sizeof word) {
            memcpy(word, line, w);
            word[w] = '\0';
            const char *tool = erlToolLookup ? erlToolLookup(st->page, word) : nullptr;
            if (tool) {
                // The group of the tool's name, else of the command word
                // itself (tools named by their macro, "CXX" for "g++").
                st->group = groupNamed(tool);
                if (!st->group)
                    st->group = groupNamed(word);
                ErlClearCaptures(st);
            }
        }
    }
    int any = st->anyOutput ? lookups().anyGroup : 0;
    if (!st->group && !any)
        return 0;
    if (makeDirectoryLine(st, line, n))
        return 0;
    if (st->group) {
        if (int cls = classifyInGroup(linep, n, st, st->group, 0))
            return cls;
    }
    if (!any || any == st->group)
        return 0;
    int cls = classifyInGroup(linep, n, st, any, st->group);
    // A place read here belongs to this message only.
    if (cls)
        ErlClearCaptures(st);
    return cls;
}

}  // extern "C"
