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
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

extern "C" {
ErlToolLookupProc erlToolLookup = nullptr;
}

namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

// isspace() without its call for the bytes of ASCII, the same in every
// locale.
inline bool spaceByte(char c) {
    auto b = static_cast<unsigned char>(c);
    return b == ' ' || (b >= '\t' && b <= '\r') || (b >= 0x80 && isspace(b));
}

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

// What a matched rule makes of the line: its type.
enum Decides { DecidesNone, DecidesError, DecidesWarning, DecidesXerror, DecidesXwarning };

// A rule slot of a group: the masks of its segments.
struct Slot {
    const ErlRule *rule;
    int entry;
    Decides decides;
    uint64_t needs;             // of a rule of one line; rules of several
    const uint64_t *segments;   // lines use segments[0 .. lineCount]
};

// The slots of a group to try, and which of them a line with the texts
// MASK may match, for the masks of the last lines seen (lists of at most
// 64 slots).
struct SlotList {
    std::vector<Slot> slots;
    struct Known {
        bool valid = false;
        uint64_t mask = 0;
        uint64_t candidates = 0;
    } known[16];
};

// What the engine looks up on every line, worked out once for the tables
// read: the group that reads any output; for each group, and the group
// read before it (if any), the rules to try; and every text of every rule,
// each with a bit of the mask that one pass over a line fills with the
// texts the line holds. A segment of a rule can only match a line that
// holds all its texts, so the rules are first asked for their mask and
// only those whose texts are all there are tried, in their order.
struct Lookups {
    unsigned generation = ~0u;
    int anyGroup = 0;
    uint64_t directoryBits = 0;                // make's "Entering directory" lines
    // The texts as a tree of their bytes: node 0 the root, each node's
    // children by the class of their byte (class 0: a byte in no text, no
    // child), and the texts that end at each node.
    unsigned char byteClass[256] = {};
    size_t classCount = 1;
    std::vector<uint16_t> child;               // [node * classCount + class], 0 none
    std::vector<uint64_t> ends;                // [node]
#ifdef __SSE2__
    __m128i firstBytes[16];                    // the first bytes of all texts,
    int firstByteCount = 0;                    // 0 when there are more
#endif
    std::vector<uint64_t> segmentNeeds;        // by rule: lineCount + 1 masks
    std::vector<int> firstSegment;             // [rule index] -> in segmentNeeds
    std::vector<SlotList> slots;               // [group * (count + 1) + skipping]
    std::vector<unsigned char> slotsBuilt;
    std::vector<unsigned char> groupHasSegments; // [group - 1]: rules of several lines
};

int groupNamed(const char *name);

// Gives each distinct text of the rules a bit (the first 64: a text
// without one is not asked for, its rules are tried whether it is there
// or not) and
// each segment of each rule the mask of the texts it needs.
void findSegmentTexts(Lookups &l) {
    std::unordered_map<std::string, uint64_t> bits;
    std::vector<std::pair<std::string, uint64_t>> texts;
    auto bitOf = [&](const char *text, size_t n) -> uint64_t {
        auto [at, fresh] = bits.emplace(std::string(text, n), 0);
        if (fresh && texts.size() < 64) {
            at->second = uint64_t(1) << texts.size();
            texts.emplace_back(at->first, at->second);
        }
        return at->second;
    };
    l.directoryBits = bitOf(": Entering directory ", 21) | bitOf(": Leaving directory ", 20);
    l.firstSegment.assign(static_cast<size_t>(erlRuleCount), -1);
    l.segmentNeeds.clear();
    for (int g = 0; g < erlGroupCount; g++)
        for (int r = 0; r < erlGroups[g].ruleCount; r++) {
            const ErlRule *rule = erlGroups[g].rules[r].rule;
            if (rule->index < 0 || rule->index >= erlRuleCount || l.firstSegment[static_cast<size_t>(rule->index)] >= 0)
                continue;
            l.firstSegment[static_cast<size_t>(rule->index)] = static_cast<int>(l.segmentNeeds.size());
            uint64_t needs = 0;
            for (int k = 0; k <= rule->patternCount; k++) {
                const ErlPatternItem *it = k < rule->patternCount ? &rule->pattern[k] : nullptr;
                if (!it || it->kind == ErlNewline) {
                    l.segmentNeeds.push_back(needs);
                    needs = 0;
                } else if (it->kind == ErlText && it->length > 0) {
                    needs |= bitOf(it->text, it->length);
                }
            }
        }
    std::fill(std::begin(l.byteClass), std::end(l.byteClass), 0);
    l.classCount = 1;
    for (auto &text : texts)
        for (char c : text.first)
            if (!l.byteClass[static_cast<unsigned char>(c)])
                l.byteClass[static_cast<unsigned char>(c)] = static_cast<unsigned char>(l.classCount++);
    l.child.assign(l.classCount, 0);
    l.ends.assign(1, 0);
    // A text's bit stands for its first 64 bytes: a line that holds the
    // text holds those.
    for (auto &[text, bit] : texts) {
        size_t node = 0;
        for (size_t k = 0; k < text.size() && k < 64; k++) {
            size_t at = node * l.classCount + l.byteClass[static_cast<unsigned char>(text[k])];
            if (!l.child[at]) {
                l.child[at] = static_cast<uint16_t>(l.ends.size());  // at most 64 * 64 nodes
                l.ends.push_back(0);
                l.child.resize(l.child.size() + l.classCount, 0);
            }
            node = l.child[at];
        }
        l.ends[node] |= bit;
    }
#ifdef __SSE2__
    // The bytes that begin a text, when they are few.
    l.firstByteCount = 0;
    for (int b = 0; b < 256; b++)
        if (l.child[l.byteClass[b]]) {
            if (l.firstByteCount == 16) {
                l.firstByteCount = 0;
                break;
            }
            l.firstBytes[l.firstByteCount++] = _mm_set1_epi8(static_cast<char>(b));
        }
#endif
}

// The mask of the texts of the rules that LINE (N bytes, followed by a
// NUL) holds: one pass over its bytes, the texts of two bytes and more
// compared only where their first two bytes stand.
// Adds to MASK the texts that begin at byte I of S (N bytes).
inline void textsAt(const Lookups &l, const unsigned char *s, size_t i, size_t n, uint64_t &mask) {
    size_t node = 0;
    for (; i < n; i++) {
        node = l.child[node * l.classCount + l.byteClass[s[i]]];
        if (!node)
            return;
        mask |= l.ends[node];
    }
}

uint64_t textsOfLine(const Lookups &l, const char *line, size_t n) {
    auto s = reinterpret_cast<const unsigned char *>(line);
    uint64_t mask = 0;
    size_t i = 0;
#ifdef __SSE2__
    // Sixteen bytes at a time: only where a text may begin.
    for (; l.firstByteCount > 0 && i + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s + i));
        __m128i hit = _mm_cmpeq_epi8(v, l.firstBytes[0]);
        for (int k = 1; k < l.firstByteCount; k++)
            hit = _mm_or_si128(hit, _mm_cmpeq_epi8(v, l.firstBytes[k]));
        for (unsigned at = static_cast<unsigned>(_mm_movemask_epi8(hit)); at; at &= at - 1)
            textsAt(l, s, i + static_cast<size_t>(__builtin_ctz(at)), n, mask);
    }
#endif
    for (; i < n; i++)
        textsAt(l, s, i, n, mask);
    return mask;
}

Lookups theLookups;

void findLookups(Lookups &l) {
    l.generation = erlTablesGeneration;
    l.anyGroup = groupNamed(ERL_ANY_OUTPUT_GROUP);
    findSegmentTexts(l);
    l.slots.assign(static_cast<size_t>(erlGroupCount + 1) * static_cast<size_t>(erlGroupCount + 1), {});
    l.slotsBuilt.assign(l.slots.size(), 0);
    l.groupHasSegments.assign(static_cast<size_t>(erlGroupCount), 0);
    for (int g = 0; g < erlGroupCount; g++)
        for (int r = 0; r < erlGroups[g].ruleCount; r++)
            if (erlGroups[g].rules[r].rule->lineCount > 0)
                l.groupHasSegments[static_cast<size_t>(g)] = 1;
}

inline Lookups &lookups() {
    if (theLookups.generation != erlTablesGeneration)
        findLookups(theLookups);
    return theLookups;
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
// read on the way to a failed match are no line of any message. MASK holds
// the texts of the line.
bool matchRule(ErlState *st, const char *line, size_t length, const Slot &slot, uint64_t mask) {
    const ErlRule *rule = slot.rule;
    auto mayMatch = [&](int seg) { return (slot.segments[seg] & ~mask) == 0; };
    int lineNumber = st->lineNumber;
    if (rule->lineCount == 0) {  // one segment, always the first
        if (matchSegment(st, line, length, rule, 0))
            return true;
        st->lineNumber = lineNumber;
        return false;
    }
    unsigned char &seg = segmentOf(st, rule);
    if (seg <= rule->lineCount && mayMatch(seg) && matchSegment(st, line, length, rule, seg))
        return true;
    st->lineNumber = lineNumber;
    if (seg > 0) {
        seg = 0;
        if (mayMatch(0) && matchSegment(st, line, length, rule, 0))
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
bool makeDirectoryLine(ErlState *st, const char *line) {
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
SlotList &slotsToTry(Lookups &l, int group, int skipping) {
    size_t at = static_cast<size_t>(group) * static_cast<size_t>(erlGroupCount + 1) + static_cast<size_t>(skipping);
    SlotList &list = l.slots[at];
    std::vector<Slot> &slots = list.slots;
    if (l.slotsBuilt[at])
        return list;
    static const uint64_t anyLine[ERL_MAX_PATTERN + 1] = {};
    const ErlGroup &g = erlGroups[group - 1];
    for (int i = 0; i < g.ruleCount; i++) {
        if (skipping && groupHasEntry(skipping, g.entries[g.rules[i].entry].name))
            continue;
        const ErlRule *rule = g.rules[i].rule;
        const uint64_t *segments = anyLine;
        if (rule->index >= 0 && rule->index < erlRuleCount && rule->lineCount <= ERL_MAX_PATTERN)
            segments = &l.segmentNeeds[static_cast<size_t>(l.firstSegment[static_cast<size_t>(rule->index)])];
        static const char *const types[] = {"none", "error", "warning", "xerror", "xwarning"};
        int decides = DecidesWarning;  // a type the table lacks: rewritten, as a warning
        for (int t = 0; t < 5; t++)
            if (strcmp(rule->type, types[t]) == 0)
                decides = t;
        slots.push_back({rule, g.rules[i].entry, static_cast<Decides>(decides), rule->lineCount == 0 ? segments[0] : 0,
                         segments});
    }
    l.slotsBuilt[at] = 1;
    return list;
}

// SLOT of GROUP on the line (N characters, its texts in MASK), unless its
// entry is DONE: -1 when it does not decide the line, else the class; an
// error or a warning rewrites *LINEP. An entry whose rule decided to pass
// ("none", or a segment of a rule of several lines) is done with for this
// line.
int trySlot(Lookups &l, char **linep, size_t n, uint64_t mask, ErlState *st, int group, const Slot &slot,
            uint64_t done[2]) {
    if (done[slot.entry >> 6] >> (slot.entry & 63) & 1)
        return -1;
    const char *line = *linep;
    if (!matchRule(st, line, n, slot, mask))
        return -1;
    const ErlRule *rule = slot.rule;
    const char *type = rule->type;
    if (slot.decides == DecidesNone) {
        done[slot.entry >> 6] |= uint64_t(1) << (slot.entry & 63);
        return -1;
    }
    if (slot.decides == DecidesXerror)
        return 1;
    if (slot.decides == DecidesXwarning)
        return 2;
    if (rule->lineCount > 0) {
        unsigned char &seg = segmentOf(st, rule);
        if (seg < rule->lineCount) {
            seg++;
            done[slot.entry >> 6] |= uint64_t(1) << (slot.entry & 63);
            return -1;
        }
    }
    if (l.groupHasSegments[static_cast<size_t>(group - 1)])
        ErlResetGroup(st, group);
    if (!st->fileName || st->lineNumber == 0)
        return -1;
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
    return slot.decides == DecidesError ? 1 : 2;
}

// Which of the slots of LIST a line with the texts MASK may match (a rule
// of one line needs all its texts; rules of several lines are asked for
// those of their current segment when tried): a bit for each slot.
uint64_t candidatesOf(SlotList &list, uint64_t mask) {
    SlotList::Known &known = list.known[(mask * 0x9e3779b97f4a7c15u) >> 60];
    if (!known.valid || known.mask != mask) {
        known.valid = true;
        known.mask = mask;
        known.candidates = 0;
        for (size_t i = 0; i < list.slots.size(); i++)
            if (!(list.slots[i].needs & ~mask))
                known.candidates |= uint64_t(1) << i;
    }
    return known.candidates;
}

// The line (N characters, its texts in MASK) against the rules of GROUP,
// most specific first. Entries that the group SKIPPING also has were tried
// there and are passed over. Returns the class; an error or a warning
// rewrites *LINEP.
int classifyInGroup(Lookups &l, char **linep, size_t n, uint64_t mask, ErlState *st, int group, int skipping) {
    uint64_t done[2] = {};  // a bit for each entry of the group: at most 127
    SlotList &list = slotsToTry(l, group, skipping);
    if (list.slots.size() <= 64) {
        for (uint64_t c = candidatesOf(list, mask); c; c &= c - 1)
            if (int cls = trySlot(l, linep, n, mask, st, group, list.slots[static_cast<size_t>(__builtin_ctzll(c))], done);
                cls >= 0)
                return cls;
        return 0;
    }
    for (const Slot &slot : list.slots)
        if (!(slot.needs & ~mask))
            if (int cls = trySlot(l, linep, n, mask, st, group, slot, done); cls >= 0)
                return cls;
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
    while (n > 0 && spaceByte(line[n - 1]))
        line[--n] = '\0';
    if (directoryLine(line, n)) {
        if (n - 1 < ERL_DIRECTORY_SIZE) {  // longer paths do not fit and are refused
            memcpy(st->directory, line + 1, n);
            return -1;
        }
        return 0;
    }
    if (n > 0 && !spaceByte(line[0])) {
        size_t w = 0;
        while (w < n && line[w] != ':' && !spaceByte(line[w]))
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
    Lookups &l = lookups();
    int any = st->anyOutput ? l.anyGroup : 0;
    if (!st->group && !any)
        return 0;
    uint64_t mask = textsOfLine(l, line, n);
    if ((mask & l.directoryBits) && makeDirectoryLine(st, line))
        return 0;
    if (st->group) {
        if (int cls = classifyInGroup(l, linep, n, mask, st, st->group, 0))
            return cls;
    }
    if (!any || any == st->group)
        return 0;
    int cls = classifyInGroup(l, linep, n, mask, st, any, st->group);
    // A place read here belongs to this message only.
    if (cls)
        ErlClearCaptures(st);
    return cls;
}

}  // extern "C"
