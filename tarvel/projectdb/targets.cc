// Targets: rules and prerequisite words of the project makefile.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <map>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "projectdb/pdb.h"
#include "projectdb/pdb_internal.h"
#include "projectdb/pdb_workcopy.h"
#include "projectdb/pdb_writer.h"

namespace {

// Ends with nullptr so that isNeverMerged needs no length. enterTarget passes over records with
// these names, so a further rule for one of them gets a record of its own, and PdbIsReferenced
// ignores what such rules list: being named under .PHONY does not count as being used.
const char *const neverMerged[] = {".SUFFIXES", ".IGNORE", ".PRECIOUS", ".SILENT", ".PHONY", ".NOEXPORT", nullptr};

bool isNeverMerged(const char *name)
{
    for (const char *const *n = neverMerged; *n; n++)
        if (strcmp(*n, name) == 0)
            return true;
    return false;
}

// Records of kind PDB_RULE_NAMED (words met as prerequisites) and PDB_RULE_DEPLINE (dependency
// lines) are not rules here. Removal, reference counting and garbage collection treat them
// differently for that reason.
bool isRule(const PdbTarget *t)
{
    return t->ruleKind == PDB_RULE_SINGLE || t->ruleKind == PDB_RULE_DOUBLE;
}

// A bound on the depth of the walk in findTargetLoop. A chain that reaches it is reported like a
// loop, with the last target on the stack as its start.
const int kMaxTargetStack = 10240;
// PdbCheckTargetLoop empties it and puts the checked target at the bottom. After a find, the chain
// is still on it and the names for the message are read from there, so they must be read before
// another check begins.
std::vector<int> targetStack; // the loop check's stack, shared by the whole program

std::string trimmedText(const char *text)
{
    return pdbTake(PdbTrim(text ? text : ""));
}

// Commands as a rule keeps them: a leading tab, or nothing at all.
std::string ruleCommands(const char *commands)
{
    if (!commands)
        return "";
    // Text that already starts with a tab is kept byte for byte, even when nothing but blanks
    // follows.
    if (commands[0] == '\t')
        return commands;
    // Otherwise leading blanks and empty lines go and one tab takes their place: "  cc x" becomes
    // "\tcc x", and text of blanks alone becomes "". Later lines are not touched.
    const char *s = commands;
    while (*s == ' ' || *s == '\t' || *s == '\n' || *s == '\r')
        s++;
    return *s ? std::string("\t") + s : std::string();
}

std::vector<std::string> splitWords(const std::string &text)
{
    return pdbRuleWords(text);
}

// The prerequisites of two rules of one target, as make merges them: the
// words of more are added behind old, except plain file names that the
// expansion of old already holds. References stay whole.
std::string mergeWords(PdbProject *p, const std::string &old, const std::string &more)
{
    std::string out = old;
    // The old text is expanded just for this comparison. With old "a.o b.o" and more "b.o c.o",
    // b.o is found here and the result is "a.o b.o c.o".
    std::vector<std::string> have = pdbRuleWords(pdbTake(PdbExpand(p, old.c_str())));
    for (auto &w : pdbTextWords(more.c_str())) {
        bool plain = w.find('$') == std::string::npos;
        // A word with a '$' is expanded to learn which names it brings, but the word itself is
        // what gets written, so a macro reference survives the merge.
        std::vector<std::string> names = pdbRuleWords(plain ? w : pdbTake(PdbExpand(p, w.c_str())));
        if (plain && names.size() == 1 && std::find(have.begin(), have.end(), names[0]) != have.end())
            continue;
        out += out.empty() ? w : " " + w;
        // The new names count as present from now on, so a plain word that comes twice in more, or
        // that follows a reference which already holds it, is added once.
        have.insert(have.end(), names.begin(), names.end());
    }
    return out;
}

bool isPattern(const std::string &name)
{
    return name.find('%') != std::string::npos;
}

// Whether two prerequisite texts name the same words, in order, once
// expanded.
bool samePrerequisites(PdbProject *p, const std::string &a, const std::string &b)
{
    return pdbRuleWords(pdbTake(PdbExpand(p, a.c_str()))) == pdbRuleWords(pdbTake(PdbExpand(p, b.c_str())));
}

// The id survives, so other records that list it in their deps still point here. The name is null
// afterwards and the caller must set it.
void resetRecord(PdbTarget *t, int id)
{
    pdbFreeTargetFields(t);
    *t = PdbTarget{};
    t->id = id;
    t->type = -1;
    t->ideFlags = PDB_IDE_FLAGS_UNSET;
}

// Grows the array by one entry. If realloc fails, the old array and its count stay valid and -1 is
// returned.
int appendDep(PdbTarget *t, int id)
{
    int *grown = static_cast<int *>(realloc(t->deps, (t->depCount + 1) * sizeof(int)));
    if (!grown)
        return -1;
    t->deps = grown;
    t->deps[t->depCount++] = id;
    return 0;
}

// Enters one target of a rule. grouped: the rule is a pattern rule of
// several targets, which make never lets replace an earlier rule.
PdbTarget *enterTarget(PdbProject *p, const std::string &rawName, const char *prerequisites, const char *commands,
                       int kind, bool grouped = false)
{
    std::string name = trimmedText(rawName.c_str());
    std::string cmds = ruleCommands(commands);
    // Null, empty and blank commands all count as none, and then the merge further down leaves the
    // earlier commands alone.
    bool hasCommands = commands != nullptr && !cmds.empty();
    std::string pre = prerequisites ? prerequisites : "";
    // A special name is entered as a single rule whatever kind the caller asked for, even when it
    // was met as a mere word.
    if (PdbIsSpecialTarget(name.c_str()))
        kind = PDB_RULE_SINGLE;
    int count = 0;
    int *found = PdbFindTargets(p, name.c_str(), &count);
    // A copy, so that sorting does not disturb the array PdbFindTargets returned. Slot order makes
    // the oldest fitting record the one that is reused.
    std::vector<int> ids(found, found + count);
    std::sort(ids.begin(), ids.end()); // slot order
    for (int id : ids) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t || strcmp(t->name, name.c_str()) != 0 || isNeverMerged(t->name))
            continue;
        // Such a record is not merged into: a later rule looks further and may end up with a new
        // record. A mere word just needs some record of its name, so this one will do.
        if (t->ruleKind == PDB_RULE_DOUBLE) {
            if (kind == PDB_RULE_NAMED)
                return t;
            continue;
        }
        if (t->ruleKind == PDB_RULE_NAMED) {
            if (kind == PDB_RULE_NAMED)
                return t;
            // A dependency line leaves the word's record as it is and goes on to find or make a
            // record of its own.
            if (kind == PDB_RULE_DEPLINE)
                continue;
            // The rule takes over the record of a word met earlier.
            resetRecord(t, id);
            // The record keeps both its id and its name, which is why this path, unlike the one
            // for a new record, makes no PdbNameTreeAdd call.
            t->name = pdbStrdup(name);
            t->prerequisites = pdbStrdup(pre);
            t->commands = pdbStrdup(cmds);
            t->ruleKind = kind;
            t->targetClass = PDB_CLASS_PLAIN;
            t->suffixFlags = PdbGetSuffixFlags(t->name);
            return t;
        }
        // Skips when exactly one of the two is a dependency line, so dependency lines merge with
        // each other and rules with rules. It also means that a mere word does not settle on a
        // dependency line's record.
        if (t->ruleKind == PDB_RULE_DEPLINE ? kind != PDB_RULE_DEPLINE : kind == PDB_RULE_DEPLINE)
            continue;
        // The name already has a rule; meeting it again as a word changes nothing in that rule.
        if (kind == PDB_RULE_NAMED)
            return t;
        // Pattern rules of one target are alternatives to make: each keeps
        // its prerequisites and commands, and only a rule with the same
        // prerequisites takes the place of an earlier one. A grouped rule
        // defined again is one more alternative after the first.
        if (isPattern(name) && (grouped || !samePrerequisites(p, t->prerequisites ? t->prerequisites : "", pre)))
            continue;
        // From here on the earlier record is the one to extend. Its prerequisites grow by the
        // words it lacks, and its kind stays what it was.
        std::string merged = mergeWords(p, t->prerequisites ? t->prerequisites : "", pre);
        free(t->prerequisites);
        t->prerequisites = pdbStrdup(merged);
        // As in make, a later rule without commands keeps the earlier ones.
        if (hasCommands) {
            free(t->commands);
            t->commands = pdbStrdup(cmds);
        }
        return t;
    }
    // The array may move when it grows, so a PdbTarget pointer taken before this call may dangle
    // after it. That is why callers keep ids and fetch the record again.
    PdbTarget *grown = pdbGrowArray(p->targets, p->targetCount);
    if (!grown)
        return nullptr;
    p->targets = grown;
    int index = p->targetCount++;
    PdbTarget *t = &grown[index];
    *t = PdbTarget{};
    // The id is made from the slot index, so a record must keep its slot for life;
    // PdbFreeTargetRecord empties a slot but does not close the gap.
    t->id = PdbMakeId(PDB_KIND_TARGET, index);
    t->name = pdbStrdup(name);
    t->prerequisites = pdbStrdup(pre);
    t->commands = pdbStrdup(cmds);
    t->ruleKind = kind;
    t->targetClass = PdbIsSpecialTarget(t->name) ? PDB_CLASS_SPECIAL : PDB_CLASS_PLAIN;
    t->type = -1;
    t->ideFlags = PDB_IDE_FLAGS_UNSET;
    t->suffixFlags = PdbGetSuffixFlags(t->name);
    // Later lookups by name depend on this entry, so it is made once the name and the id are both
    // set.
    PdbNameTreeAdd(&p->nameTrees[PDB_TREE_TARGETS], t->name, t->id, 1);
    return t;
}

// Callback for RunThroughWords; closure is the vector to fill. Ids are stored unchecked, negative
// ones too, so whoever reads the list must skip those.
int collectDep(PdbProject *, int id, void *closure, const char *)
{
    static_cast<std::vector<int> *>(closure)->push_back(id);
    return 0;
}

} // namespace

std::string pdbRuleWord(std::string_view name)
{
    std::string out;
    for (char c : name) {
        if (c == ' ' || c == '#' || c == ':' || c == '*' || c == '?' || c == '[')
            out += '\\';
        else if (c == '$')
            out += '$';
        out += c;
    }
    return out;
}

std::vector<std::string> pdbRuleWords(std::string_view text)
{
    std::vector<std::string> out;
    std::string word;
    bool any = false;
    // Runs one step past the end, where a made-up blank closes the last word.
    for (size_t i = 0; i <= text.size(); i++) {
        char c = i < text.size() ? text[i] : ' ';
        // A backslash makes the next character part of the word, whatever it is, except a newline.
        // A backslash that ends the text has nothing to escape and is kept as a character.
        if (c == '\\' && i + 1 < text.size() && text[i + 1] != '\n') {
            word += text[++i];
            any = true;
        } else if (pdbIsBlank(c) || (c == '\\' && i + 1 < text.size())) {
            // A backslash before a newline continues the line and separates words like a blank, so
            // the newline is skipped along with it.
            if (c == '\\')
                i++;
            if (any)
                out.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    return out;
}

// Returns 0 for a usable name; otherwise adds one reason to the error detail, the first found, and
// returns EINVAL, also left in pdbError.
int pdbCheckRuleName(std::string_view name)
{
    std::string why;
    for (char c : name) {
        // Compared as unsigned, so bytes from 0x80 up, as in UTF-8 names, don't pass for control
        // characters. A zero byte is caught by this test too, before strchr could match it with
        // the end of its list.
        unsigned char u = (unsigned char)c;
        if (u < 0x20 || u == 0x7f)
            why = "holds a newline, a tab or another control character";
        else if (strchr(";=|%\\", c))
            why = std::string("holds the character '") + c + "'";
        if (!why.empty())
            break;
    }
    // The empty name has to be settled first, because the tests after it look at the first and
    // last characters.
    if (why.empty() && name.empty())
        why = "is empty";
    else if (why.empty() && (name.back() == ' ' || name.front() == ' ' || name.find("/ ") != std::string_view::npos))
        why = "begins or ends with a blank"; // make drops such blanks, and a copy is named by the last part
    else if (why.empty() && (name.front() == '~' || name.find("/~") != std::string_view::npos))
        why = "begins with '~'";
    else if (why.empty() && name.back() == ')' && name.find('(') != std::string_view::npos)
        why = "ends in parentheses, which make reads as an archive member";
    if (why.empty())
        return 0;
    PdbAddErrorDetail(("The file name '" + std::string(name) + "' can't be used in a makefile: it " + why + ".\n").c_str());
    return pdbError = EINVAL;
}

// Just ENOENT and ENOTDIR count as gone. A folder that can't be examined for another reason, such
// as missing permission, is taken to be there, and so is one of a project without
// PDB_STATE_ON_DISK.
bool pdbProjectFolderGone(PdbProject *p)
{
    struct stat st;
    return (p->stateFlags & PDB_STATE_ON_DISK) && p->projectDir && stat(p->projectDir, &st) != 0 &&
           (errno == ENOENT || errno == ENOTDIR);
}

int pdbFolderGoneError(PdbProject *p)
{
    std::string folder = p->projectDir ? p->projectDir : "";
    // One closing slash is dropped for the message; the root folder "/" keeps its own.
    if (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    PdbAddErrorDetail(("The project's folder " + folder + " is gone (renamed or removed)\n").c_str());
    return pdbError = ENOENT;
}

// True for a path at or below the project's directory or its working directory. With the project's
// folder gone, or a path that can't be normalized, the answer is false, so callers that create
// directories hold back.
bool pdbInsideProject(PdbProject *p, const std::string &path)
{
    if (pdbProjectFolderGone(p))
        return false;
    const char *normal = PdbNormalizePath(path.c_str());
    if (!normal)
        return false;
    // Both sides end in a slash before they are compared. So "/w/proj" itself counts as inside
    // "/w/proj", but "/w/proj2" does not merely because its name starts the same.
    std::string target = std::string(normal) + "/";
    for (const char *dir : {p->projectDir, p->workingDir}) {
        const char *base = dir ? PdbNormalizePath(dir) : nullptr;
        std::string prefix = base ? std::string(base) : "";
        if (prefix.empty())
            continue;
        if (prefix.back() != '/')
            prefix += '/';
        if (target.compare(0, prefix.size(), prefix) == 0)
            return true;
    }
    return false;
}

// PdbRelativeName returns a pointer into this one buffer, so a result lasts until the next call.
// Callers that need it longer copy it into a string first.
static char relativeBuffer[8192];

// name in relativeBuffer, cut to its size.
static const char *inRelativeBuffer(std::string_view name)
{
    // One byte is held back for the closing zero, so a name longer than 8191 bytes is cut without
    // an error.
    size_t n = std::min(name.size(), sizeof relativeBuffer - 1);
    memcpy(relativeBuffer, name.data(), n);
    relativeBuffer[n] = '\0';
    return relativeBuffer;
}

// Gives the name under which the project knows a file. With the project in "/w/proj", both
// "/w/proj/src/a.c" and "../proj/src/a.c" become "src/a.c", while "../x.c" stays as it is. Targets
// are entered and looked up by this form, so two spellings of one file meet in one record. path
// must not be null.
const char *PdbRelativeName(PdbProject *p, const char *path)
{
    // A name below the current directory that starts with no "~" and no
    // "." is relative already (the project's directories are absolute).
    if (path[0] != '~' && path[0] != '.' && path[0] != '/' && p->projectDir && p->projectDir[0] == '/' &&
        (!p->workingDir || p->workingDir[0] == '/'))
        return inRelativeBuffer(path);
    std::string text = path;
    if (text[0] == '~') {
        size_t slash = text.find('/');
        // "~/a" leaves user empty and means the home of the running user; "~name/a" asks for that
        // user's home. If there is no such user, the path is returned unchanged.
        std::string user = text.substr(1, slash == std::string::npos ? std::string::npos : slash - 1);
        struct passwd *pw = user.empty() ? getpwuid(getuid()) : getpwnam(user.substr(0, 4095).c_str());
        if (!pw)
            return inRelativeBuffer(path);
        text = std::string(pw->pw_dir) + (slash == std::string::npos ? "" : text.substr(slash));
        text = text.substr(0, 8189);
    }
    // As in make, "./name" is the file "name".
    while (text.size() > 2 && text.compare(0, 2, "./") == 0) {
        // Extra slashes go with the dot, so ".//a" is "a" and not "/a".
        size_t i = 2;
        while (i < text.size() && text[i] == '/')
            i++;
        text = text.substr(i);
    }
    // A path that leads back into the project names the file below it; one
    // that leads outside stays as the user gave it (written so too).
    std::string given = text;
    bool outside = false;
    if (text.compare(0, 3, "../") == 0) {
        std::string joined = std::string(p->projectDir) + "/" + text;
        if (const char *n = PdbNormalizePath(joined.c_str()))
            text = std::string(n).substr(0, 8189);
        // Taken to be outside until one of the directories below turns out to be a prefix.
        outside = true;
    }
    // result may point into text, so text must not change from here to the return.
    std::string_view result = text;
    for (const char *dir : {p->projectDir, p->workingDir}) {
        // The directory with a slash at its end: d, and "/" unless it has one.
        std::string_view d = dir ? dir : "";
        bool slash = !d.empty() && d.back() == '/';
        // n is the length of the prefix with its slash: 8 for both "/w/proj" and "/w/proj/".
        // Asking for the slash at that place keeps "/w/proj2/a.c" from matching.
        size_t n = d.size() + (slash ? 0 : 1);
        bool below = text.size() >= n && text.compare(0, d.size(), d) == 0 && (slash || text[d.size()] == '/');
        // A path that names the directory itself (no trailing slash) counts too.
        bool itself = n == text.size() + 1 && (slash ? d.compare(0, text.size(), text) == 0 : d == text);
        if (below || itself) {
            // When the path is the directory itself, n is one more than its length, so the start
            // is held to the end of the text.
            size_t i = std::min(n, text.size());
            while (i < text.size() && text[i] == '/')
                i++;
            // Nothing is left after the prefix when the path names the directory; then the
            // caller's own spelling is returned instead of an empty name.
            result = i < text.size() ? std::string_view(text).substr(i) : std::string_view(path);
            outside = false;
            break;
        }
    }
    if (outside)
        result = given;
    return inRelativeBuffer(result);
}

// Enters a target for each word of the expanded name list and returns the first one's record, or
// null if none was entered. Prerequisites of the form "pattern: prerequisites" make it a static
// pattern rule, whose prerequisites are worked out for each name.
PdbTarget *PdbCreateTargets(PdbProject *p, const char *nameList, const char *prerequisites, const char *commands,
                            int ruleKind)
{
    // One plain name without prerequisites (populating names every file it
    // finds so): it expands to itself and is one word.
    if (nameList && prerequisites && !*prerequisites && *nameList && !strpbrk(nameList, "$\\ \t\n\v\f\r")) {
        PdbTarget *t = enterTarget(p, PdbRelativeName(p, nameList), "", commands, ruleKind);
        // Looked up by id, as at the end of the long way, so the caller gets the record at its
        // present place.
        return t ? PdbGetTarget(p, t->id) : nullptr;
    }
    std::string names = pdbTake(PdbExpand(p, nameList));
    // The record receives this unexpanded text, so macro references stay in it. The expansion
    // below serves to find a colon, which may come out of a macro.
    std::string pre = prerequisites ? prerequisites : "";
    std::string targetPattern, prereqPatterns;
    bool staticPattern = false;
    if (prerequisites) {
        std::string expanded = pdbTake(PdbExpand(p, prerequisites));
        size_t colon = expanded.find(':');
        while (colon != std::string::npos && colon > 0 && expanded[colon - 1] == '\\')
            colon = expanded.find(':', colon + 1); // "\:" is part of a file name
        if (colon != std::string::npos) {
            staticPattern = true;
            targetPattern = trimmedText(expanded.substr(0, colon).c_str());
            prereqPatterns = expanded.substr(colon + 1);
        }
    }
    int firstId = -1;
    std::vector<std::string> words = splitWords(names);
    // Set when several names are all patterns. enterTarget then keeps the rule beside earlier ones
    // instead of merging it.
    bool grouped = !staticPattern && words.size() > 1 && ruleKind != PDB_RULE_NAMED &&
                   std::all_of(words.begin(), words.end(), [](const std::string &w) { return isPattern(w); });
    for (auto &word : words) {
        std::string name = PdbRelativeName(p, word.c_str());
        std::string wordPre = pre;
        if (staticPattern) {
            char *stem = nullptr;
            // A name that does not fit the target pattern gets no target and is passed over
            // silently.
            if (!PdbMatchPattern(targetPattern.c_str(), name.c_str(), &stem))
                continue;
            std::string s = stem ? stem : "";
            free(stem);
            std::vector<std::string> parts;
            // For the target pattern "%.o" and the name "src/a.o" the stem is "src/a", so the
            // prerequisites "%.c x.h" become "src/a.c x.h" for this name.
            for (auto &pat : splitWords(prereqPatterns))
                parts.push_back(pdbTake(PdbReplacePercent(pat.c_str(), s.c_str())));
            wordPre.clear();
            for (auto &part : parts)
                wordPre += (wordPre.empty() ? "" : " ") + part;
        }
        PdbTarget *t = enterTarget(p, name, prerequisites ? wordPre.c_str() : nullptr, commands, ruleKind, grouped);
        // The id is remembered and not the pointer, since entering the next word may move the
        // array.
        if (t && firstId < 0)
            firstId = t->id;
    }
    return firstId >= 0 ? PdbGetTarget(p, firstId) : nullptr;
}

// A target wins over a plain file of the same name. Targets are sought by their project-relative
// name, the file by the name as given. The result is an id, or -1 if neither is known.
int PdbFindTargetOrFile(PdbProject *p, const char *name)
{
    std::string rel = PdbRelativeName(p, name);
    int count = 0;
    int *ids = PdbFindTargets(p, rel.c_str(), &count);
    if (ids && count > 0)
        return ids[0];
    PdbFileInfo *info = PdbGetFileInfo(p, name);
    return info ? info->id : -1;
}

// Three answers: 1 for a rule, 0 for another target, -1 when id is no target at all. A caller that
// tests for nonzero would take -1 for yes.
int PdbIsRuleTarget(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    return t ? (isRule(t) ? 1 : 0) : -1;
}

int PdbIsRevisionControlled(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return -1;
    // The class is asked before the flag because PdbAddSpecialTarget sets the same flag on special
    // targets, where it marks the record that method made.
    if (t->targetClass != PDB_CLASS_COMPLEX && t->targetClass != PDB_CLASS_SOURCE && t->targetClass != PDB_CLASS_PLAIN)
        return 0;
    return (t->flags & PDB_TARGET_REVCTL) ? 1 : 0;
}

int PdbIsProjectFile(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return -1;
    // A source file carries a flag for this. For other targets a relative name is enough, since
    // PdbRelativeName has cut the project's directory off names below it.
    if (t->targetClass == PDB_CLASS_SOURCE)
        return (t->flags & PDB_TARGET_PROJECT_FILE) ? 1 : 0;
    return t->name[0] != '/';
}

// ---- dependencies ----------------------------------------------------------

// Words of text that name no object: a named-only target each, and the
// conversion graph asked about them for the rule target t.
static void convertUnknownWords(PdbProject *p, int targetId, const std::string &text)
{
    std::string expanded = pdbTake(PdbExpand(p, text.c_str()));
    for (auto &w : splitWords(expanded)) {
        // The word has lost its escapes in splitWords, and PdbCreateTargets expands and splits
        // what it gets, so pdbRuleWord must put them back. Otherwise "a b.c" would become two
        // targets.
        if (PdbFindTargetOrFile(p, w.c_str()) < 0 && !PdbFindVisibleMacro(p, w.c_str()))
            PdbCreateTargets(p, pdbRuleWord(w).c_str(), "", "", PDB_RULE_NAMED);
        // Fetched anew for each word, because creating a target may have moved the array.
        PdbTarget *t = PdbGetTarget(p, targetId);
        if (t)
            PdbConvertPrerequisite(p, t, w.c_str());
    }
}

// Reads the prerequisite text back into dependency ids; PdbRebuildPrerequisites goes the other
// way. Returns the number of dependencies, or PDB_ERR_BAD_ID. The old ids are thrown away, so a
// change made to deps alone is lost unless the text was rebuilt first.
int PdbResolveDependencies(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    std::vector<int> words;
    // A copy of the text, followed by a fresh lookup of the record after the walk, so neither
    // depends on the record staying where it was.
    std::string pre = t->prerequisites ? t->prerequisites : "";
    RunThroughWords(p, pre.c_str(), collectDep, &words);
    t = PdbGetTarget(p, id);
    free(t->deps);
    t->deps = nullptr;
    t->depCount = 0;
    bool implicit = id == p->implicitDependencies;
    std::vector<int> kept;
    for (int dep : words) {
        // Words without an object and a target that lists itself make no dependency.
        if (dep < 0 || dep == id)
            continue;
        kept.push_back(dep);
        if (implicit) {
            if (PdbTarget *d = PdbGetTarget(p, dep)) {
                // What the implicit dependencies list and has no rule is a source file. The
                // include flag set next keeps it through garbage collection, and PdbIsReferenced
                // reports it as used when asked with includeFlag.
                if (d->ruleKind == PDB_RULE_NAMED && d->targetClass == PDB_CLASS_PLAIN)
                    d->targetClass = PDB_CLASS_SOURCE;
                if ((d->ruleKind == PDB_RULE_NAMED || d->ruleKind == PDB_RULE_DEPLINE) &&
                    d->targetClass == PDB_CLASS_SOURCE)
                    d->flags |= PDB_TARGET_INCLUDE_FILE;
            }
        }
    }
    for (int dep : kept)
        appendDep(PdbGetTarget(p, id), dep);
    // Runs over kept and not over t->deps, since the conversion below works on the target. Macros
    // give their value and files their name to it; dependencies that are targets need none.
    for (int dep : kept) {
        std::string text;
        if (PdbMacro *m = PdbGetMacro(p, dep))
            text = m->value ? m->value : "";
        else if (const char *file = PdbGetFileName(p, dep))
            text = file;
        else
            continue;
        convertUnknownWords(p, id, text);
    }
    t = PdbGetTarget(p, id);
    return t->depCount;
}

// Writes the prerequisite text anew from t->deps. Bit 1 of check asks for the loop check, bit 2
// keeps words that name nothing known. Returns 0, or PDB_ERR_TARGET_LOOP with the old text still
// in place.
int PdbRebuildPrerequisites(PdbProject *p, PdbTarget *t, int check)
{
    int id = t->id;
    // Words of the old text that name nothing the project knows (a header
    // make finds by itself, say) are no dependencies: with check bit 2 they
    // keep their place behind the word before them ("" for the front). Only
    // callers whose old text still names what it named may ask for it.
    std::map<std::string, std::vector<std::string>> unknownAfter;
    std::string before;
    // If the old text is "a.o x.h b.o" and x.h is unknown, x.h is filed under "a.o". When the
    // dependencies are now b.o, a.o, the new text is "b.o a.o x.h".
    for (const std::string &w : pdbRuleWords((check & 2) && t->prerequisites ? t->prerequisites : "")) {
        if (w.find('$') == std::string::npos && PdbFindTargetOrFile(p, w.c_str()) < 0)
            unknownAfter[before].push_back(w);
        else
            before = w;
    }
    std::string text;
    auto putUnknown = [&](const std::string &key) {
        auto it = unknownAfter.find(key);
        if (it == unknownAfter.end())
            return;
        for (const std::string &w : it->second)
            text += " " + pdbRuleWord(w);
        // Erased once written, so a dependency listed twice does not bring its unknown words
        // twice.
        unknownAfter.erase(it);
    };
    putUnknown("");
    for (int i = 0; i < t->depCount; i++) {
        int dep = t->deps[i];
        std::string key;
        // The key must be spelled like the word in the old text, without escapes, or the words
        // filed behind it are not found here. An entry that names no object adds nothing, and
        // PdbRemoveChildAt counts on that for its -1.
        if (PdbTarget *d = PdbGetTarget(p, dep)) {
            key = d->name;
            text += " " + pdbRuleWord(d->name);
        } else if (PdbMacro *m = PdbGetMacro(p, dep)) {
            key = "$(" + std::string(m->name) + ")";
            text += " " + key;
        } else if (PdbGetFileName(p, dep)) {
            key = pdbTake(PdbGetObjectName(p, dep));
            text += " " + pdbRuleWord(key);
        } else {
            continue;
        }
        putUnknown(key);
    }
    while (!unknownAfter.empty())   // (the word before them is gone)
        putUnknown(unknownAfter.begin()->first);
    text = trimmedText(text.c_str());
    if ((check & 1) && PdbCheckTargetLoop(p, id, text.c_str()) != 0) {
        // The record still holds the old text, so resolving it brings back the old dependencies
        // and undoes what the caller put into deps.
        PdbResolveDependencies(p, id);
        pdbError = PDB_ERR_TARGET_LOOP;
        return PDB_ERR_TARGET_LOOP;
    }
    // The check may have run PdbPoll, so the record is fetched again before its text is replaced.
    t = PdbGetTarget(p, id);
    free(t->prerequisites);
    t->prerequisites = pdbStrdup(text);
    return 0;
}

// ---- loop check --------------------------------------------------------------

namespace {

// The objects a macro's value names, in word order.
std::vector<int> macroWordIds(PdbProject *p, PdbMacro *m)
{
    std::vector<int> ids;
    std::string value = m->value ? m->value : "";
    RunThroughWords(p, value.c_str(), collectDep, &ids);
    return ids;
}

// Depth-first walk with an explicit stack from the given first objects;
// targets go on the shared stack, macros are walked through. The loop's
// first stack position, or -1.
int findTargetLoop(PdbProject *p, std::vector<int> first)
{
    // One open object of the walk: what it lists and is still to be visited. An explicit stack
    // lets long chains grow on the heap and not on the call stack.
    struct Frame {
        std::vector<int> next; // taken from the back
        int macro;             // the macro this frame walks, or -1
    };
    std::vector<Frame> frames;
    // Sets, not lists: chains of thousands of objects are walked.
    std::unordered_set<int> finished, activeMacros;
    std::unordered_map<std::string, size_t> onStack; // target names on the stack, at their first place
    // Enters what the caller already put on the stack, the checked target itself, so a way back to
    // it is seen as a loop.
    for (size_t k = 0; k < targetStack.size(); k++)
        if (PdbTarget *s = PdbGetTarget(p, targetStack[k]))
            onStack.emplace(s->name, k);
    // Frames are emptied from the back, so reversing makes the walk follow the order of first.
    std::reverse(first.begin(), first.end());
    frames.push_back({first, -1});
    while (!frames.empty()) {
        Frame &top = frames.back();
        if (top.next.empty()) {
            if (top.macro >= 0) {
                activeMacros.erase(top.macro);
                // Finished objects were walked to the end without meeting a loop and are skipped
                // from then on, so a part shared by many targets is walked once.
                finished.insert(top.macro);
            } else if (frames.size() > 1) {
                // The first frame belongs to the checked target, which the caller put on the
                // stack, so just the deeper frames take a target off.
                finished.insert(targetStack.back());
                if (PdbTarget *s = PdbGetTarget(p, targetStack.back())) {
                    auto at = onStack.find(s->name);
                    if (at != onStack.end() && at->second == targetStack.size() - 1)
                        onStack.erase(at);
                }
                targetStack.pop_back();
            }
            frames.pop_back();
            continue;
        }
        int id = top.next.back();
        top.next.pop_back();
        if (id < 0 || finished.count(id))
            continue;
        if (PdbIdKind(id) == PDB_KIND_MACRO) {
            PdbMacro *m = PdbGetMacro(p, id);
            if (!m || activeMacros.count(id))
                continue; // a macro loop is the macro check's to report
            std::vector<int> words = macroWordIds(p, m);
            std::reverse(words.begin(), words.end());
            activeMacros.insert(id);
            frames.push_back({words, id});
            continue;
        }
        PdbTarget *t = PdbGetTarget(p, id);
        if (!t)
            continue;
        PdbPoll(p);
        t = PdbGetTarget(p, id);
        // The check leaves this mark on the targets it reaches, and PdbCollectGarbageTargets uses
        // that to find what is still needed.
        t->recordFlags |= PDB_TREC_SCRATCH;
        if ((int)targetStack.size() >= kMaxTargetStack)
            return (int)targetStack.size() - 1;
        // Names are compared and not ids, since one name can have several records, such as a rule
        // and a dependency line. The repeated target is pushed too: for a, b and a again the stack
        // is a, b, a and the result is 0.
        auto same = onStack.find(t->name);
        if (same != onStack.end()) {
            targetStack.push_back(id);
            return (int)same->second;
        }
        if (t->depCount == 0) {
            finished.insert(id); // what going on the stack and off again would leave
            continue;
        }
        // The place is noted before the push, so it is the index the target is about to get.
        onStack.emplace(t->name, targetStack.size());
        targetStack.push_back(id);
        // Dependencies are visited last to first.
        frames.push_back({std::vector<int>(t->deps, t->deps + t->depCount), -1});
    }
    return -1;
}

} // namespace

// With text, checks the dependencies the target would get from it; with null, those it has now.
// Returns 0 when there is no loop, PDB_ERR_BAD_ID for an unknown target, and otherwise what
// pdbReportChain returns for the chain found.
int PdbCheckTargetLoop(PdbProject *p, int targetId, const char *text)
{
    PdbTarget *t = PdbGetTarget(p, targetId);
    if (!t)
        return PDB_ERR_BAD_ID;
    targetStack.clear();
    targetStack.push_back(targetId);
    if (!text && t->depCount == 0)
        return 0; // nothing to walk
    std::vector<int> first;
    if (text) {
        RunThroughWords(p, text, collectDep, &first);
    } else {
        first.assign(t->deps, t->deps + t->depCount);
        // findTargetLoop reverses its list once more, so the target's own dependencies are visited
        // last to first, like those of the targets below it.
        std::reverse(first.begin(), first.end());
    }
    int found = findTargetLoop(p, first);
    if (found < 0)
        return 0;
    std::vector<std::string> names;
    for (int id : targetStack) {
        PdbTarget *s = PdbGetTarget(p, id);
        names.emplace_back(s ? s->name : "?");
    }
    return pdbReportChain(names, found, PDB_ERR_TARGET_LOOP);
}

// ---- children ------------------------------------------------------------------

void PdbFreeTargetRecord(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return;
    // The slot stays in the array, marked deleted and with its id, because ids are made from slot
    // indexes. Loops over p->targets must therefore test for PDB_TREC_DELETED.
    pdbFreeTargetFields(t);
    *t = PdbTarget{};
    t->id = id;
    t->recordFlags = PDB_TREC_DELETED;
    if (id == p->implicitDependencies)
        p->implicitDependencies = -1;
}

// Deletes the built file so that the next make builds it again. A failing unlink is ignored, so a
// file that was not built yet is no error.
int PdbRemoveTargetFile(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    if (t->suffixFlags && (*t->suffixFlags & PDB_SUFFIX_SOURCE))
        return 0; // sources are never deleted as out of date
    std::string stable = pdbTake(pdbTargetStablePath(p, t));
    if (PdbUsesWorkingDir(p) && t->name[0] != '/') {
        // The two are joined without a slash, so workingDir has to end in one. If both paths come
        // out the same, the file is removed once, below.
        std::string working = std::string(p->workingDir) + t->name;
        if (working != stable)
            unlink(working.c_str());
    }
    unlink(stable.c_str());
    return 0;
}

// Whether a live rule needs id. Besides a direct mention, an object file in the rule counts for
// its source: with a.o listed and made from a.c, a.c is in use.
int PdbIsReferenced(PdbProject *p, int id, int includeFlag)
{
    if (includeFlag) {
        PdbTarget *t = PdbGetTarget(p, id);
        if (t && t->ruleKind == PDB_RULE_NAMED && t->targetClass == PDB_CLASS_SOURCE && (t->flags & PDB_TARGET_INCLUDE_FILE))
            return 1;
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *r = &p->targets[i];
        if ((r->recordFlags & PDB_TREC_DELETED) || !isRule(r) || isNeverMerged(r->name))
            continue;
        for (int k = 0; k < r->depCount; k++) {
            if (r->deps[k] == id)
                return 1;
            PdbTarget *d = PdbGetTarget(p, r->deps[k]);
            if (d && d->targetClass == PDB_CLASS_OBJECT && d->data.object.source == id)
                return 1;
        }
    }
    return 0;
}

// Adds childId behind the parent's other children. For a target parent a child already there is
// left alone and the result is 0; a macro parent gets a word appended to its value.
int PdbInsertChild(PdbProject *p, int parentId, int childId)
{
    if (PdbTarget *t = PdbGetTarget(p, parentId)) {
        for (int i = 0; i < t->depCount; i++)
            if (t->deps[i] == childId)
                return 0;
        if (appendDep(t, childId) != 0)
            return PDB_ERR_GENERIC;
        // Bit 1, because a new child can close a loop; the rebuild then restores the old
        // dependencies itself, so returning its error is enough. Bit 2, because the old text still
        // names what it named.
        if (int err = PdbRebuildPrerequisites(p, PdbGetTarget(p, parentId), 1 | 2))
            return err;
        if (PdbMacro *m = PdbGetMacro(p, childId)) {
            std::string value = m->value ? m->value : "";
            m->flags = (m->flags | PDB_MACRO_LIST) & ~PDB_MACRO_UNVISITED;
            // Words of the macro's value may name files the project has not met; now that a target
            // lists the macro they need targets and conversion too.
            convertUnknownWords(p, parentId, value);
        }
        PdbQueueInsert(p, parentId, childId);
        // The file on disk was built without the new child.
        PdbRemoveTargetFile(p, parentId);
        return 0;
    }
    if (PdbMacro *m = PdbGetMacro(p, parentId)) {
        std::string word;
        if (PdbMacro *child = PdbGetMacro(p, childId))
            word = "$(" + std::string(child->name) + ")";
        else
            word = pdbRuleWord(pdbTake(PdbGetObjectName(p, childId)));
        if (int err = PdbAppendMacroWord(p, m->id, word.c_str()))
            return err;
        PdbQueueInsert(p, parentId, childId);
        return 0;
    }
    pdbError = PDB_ERR_BAD_ID;
    return PDB_ERR_BAD_ID;
}

// Sorts out the kinds before anything is inserted: folders take members through their own method,
// a source joining a rule goes through PdbAddFileToParent, and the rest goes to PdbInsertChild.
int PdbAddChild(PdbProject *p, int parentId, int childId)
{
    if (PdbIdKind(parentId) == PDB_KIND_FOLDER)
        return PdbAddFolderMember(p, parentId, childId);
    if (PdbIdKind(childId) == PDB_KIND_FOLDER) {
        PdbAddErrorDetail("Folder can be added to folder only.");
        pdbError = PDB_ERR_BAD_ID;
        return PDB_ERR_BAD_ID;
    }
    PdbTarget *parent = PdbGetTarget(p, parentId);
    PdbTarget *child = PdbGetTarget(p, childId);
    if (parent && child && !isRule(child) && isRule(parent) && child->targetClass == PDB_CLASS_SOURCE) {
        // A source file joins a rule as a new source, built into it through
        // the conversion graph, with its own flags and type.
        std::string path = pdbTake(PdbGetStablePath(p, childId));
        // The bits are set for what the source is not: 1 without revision control, 2 when it is no
        // project file. A source under revision control that is no project file gives 2.
        int flags = ((child->flags & PDB_TARGET_REVCTL) ? 0 : 1) | ((child->flags & PDB_TARGET_PROJECT_FILE) ? 0 : 2);
        const char *type = PdbTypeName(p, child->type);
        std::string typeName = type ? type : "";
        if (PdbAddFileToParent(p, parentId, path.c_str(), nullptr, flags, 1, type ? typeName.c_str() : nullptr) < 0) {
            pdbError = PDB_ERR_GENERIC;
            return PDB_ERR_GENERIC;
        }
        return 0;
    }
    // Between two targets without rules there is nothing to record; this counts as success.
    if (parent && child && !isRule(child) && !isRule(parent))
        return 0;
    return PdbInsertChild(p, parentId, childId);
}

// Takes one child away by position and drops its record too if nothing else uses it. A position
// out of range changes nothing and returns 0.
int PdbRemoveChildAt(PdbProject *p, int parentId, int position)
{
    if (PdbGetMacro(p, parentId)) {
        PdbRemoveMacroWordAt(p, parentId, position);
        return 0;
    }
    if (PdbIdKind(parentId) == PDB_KIND_FOLDER)
        return PdbRemoveFolderMemberAt(p, parentId, position); // deletes what is used nowhere else
    PdbTarget *t = PdbGetTarget(p, parentId);
    if (!t)
        return PDB_ERR_BAD_ID;
    if (position < 0 || position >= t->depCount)
        return 0;
    int removed = t->deps[position];
    // The entry is blanked first, then the text is written without it, then the ids are read back
    // from that text. The order matters, since resolving reads the text and would bring the child
    // back from an old one.
    t->deps[position] = -1;
    PdbRebuildPrerequisites(p, t, 2);
    PdbResolveDependencies(p, parentId);
    std::vector<int> candidates{removed};
    // The object's source is noted now, because the object's record may be freed in the loop below
    // and with it the link to the source.
    if (PdbTarget *r = PdbGetTarget(p, removed))
        if (r->targetClass == PDB_CLASS_OBJECT && r->data.object.source > 0)
            candidates.push_back(r->data.object.source);
    for (int c : candidates) {
        PdbTarget *r = PdbGetTarget(p, c);
        if (r && r->ruleKind == PDB_RULE_NAMED && c != p->implicitDependencies && !PdbIsReferenced(p, c, 1)) {
            // Must come before the record is freed, as it works from that record.
            PdbTargetBecomesFile(p, c);
            PdbFreeTargetRecord(p, c);
        }
    }
    PdbRemoveTargetFile(p, parentId);
    return 0;
}

// Queues the removals instead of making them. A parent id of 0 or less stands for the root folder.
int PdbQueueRemoveChildren(PdbProject *p, int parentId, const int *positions, int count)
{
    if (parentId <= 0)
        parentId = p->rootFolder;
    for (int i = 0; i < count; i++) {
        if (PdbGetMacro(p, parentId))
            PdbQueuePartnerWordRemoval(p, parentId, positions[i]);
        PdbQueueChange(p, PDB_CHANGE_REMOVE, parentId, positions[i]);
    }
    return 0;
}

// Deletes the object and then takes its id out of the targets that list it. Rules get a queued
// change for this, other targets lose the child at once.
int PdbDeleteObject(PdbProject *p, int id)
{
    switch (PdbIdKind(id)) {
    case PDB_KIND_FOLDER:
        return PdbDeleteFolder(p, id);
    case PDB_KIND_MACRO:
        if (PdbDeleteMacroById(p, id) != 0)
            return PDB_ERR_BAD_ID;
        break;
    case PDB_KIND_TARGET:
        if (!PdbGetTarget(p, id))
            return PDB_ERR_BAD_ID;
        PdbTargetBecomesFile(p, id);
        PdbFreeTargetRecord(p, id);
        break;
    default:
        break;
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->recordFlags & PDB_TREC_DELETED)
            continue;
        PdbPoll(p);
        int last = -1;
        for (int k = 0; k < t->depCount; k++)
            if (t->deps[k] == id)
                last = k;
        if (last < 0)
            continue;
        if (isRule(t))
            PdbQueueChange(p, PDB_CHANGE_REMOVE, t->id, last);
        else
            PdbRemoveChildAt(p, t->id, last);
    }
    return 0;
}

// order[i] is the old position of the child that comes to place i: children a, b, c with order 2,
// 0, 1 become c, a, b. For a target, a count that differs from its number of dependencies changes
// nothing and returns 0.
int PdbReorderChildren(PdbProject *p, int parentId, const int *order, int count)
{
    if (parentId <= 0 || PdbIdKind(parentId) == PDB_KIND_FOLDER)
        return PdbReorderFolder(p, parentId <= 0 ? p->rootFolder : parentId, order, count);
    if (PdbGetMacro(p, parentId)) {
        PdbReorderMacroWords(p, parentId, order, count);
        return 0;
    }
    PdbTarget *t = PdbGetTarget(p, parentId);
    if (!t)
        return PDB_ERR_BAD_ID;
    if (t->depCount != count)
        return 0;
    std::vector<int> old(t->deps, t->deps + count);
    for (int i = 0; i < count; i++) {
        if (order[i] < 0 || order[i] >= count)
            return 0;
        t->deps[i] = old[order[i]];
    }
    // No loop check is asked for, since a new order adds no dependency.
    PdbRebuildPrerequisites(p, t, 2);
    PdbQueueReorder(p, parentId, order, count);
    return 0;
}

// ---- commands, directories, special targets ----------------------------------

int PdbSetTargetCommands(PdbProject *p, int id, const char *text)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    if (!text || !*text) {
        // Emptied commands go into the working makefile at once.
        free(t->commands);
        t->commands = strdup("");
        PdbWriteWorking(p);
        return 0;
    }
    std::string out;
    if (text[0] != '\t')
        out += '\t';
    // Each newline is followed by a tab, so "cc a\nld b" is stored as "\tcc a\n\tld b\n".
    // PdbGetTargetCommands undoes this.
    for (const char *s = text; *s; s++) {
        out += *s;
        if (*s == '\n')
            out += '\t';
    }
    out += '\n';
    free(t->commands);
    t->commands = pdbStrdup(out);
    PdbInvalidateMacroMarks(p);
    return 0;
}

// Gives the commands as the user would type them, in a new string the caller frees. An unknown id
// gives null, a target without commands an empty string.
char *PdbGetTargetCommands(PdbProject *p, int id)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return nullptr;
    const char *s = t->commands ? t->commands : "";
    while (*s == ' ' || *s == '\t')
        s++;
    std::string out;
    for (; *s; s++) {
        out += *s;
        // Just one tab after a newline is dropped, so deeper indentation in a command stays.
        if (*s == '\n' && s[1] == '\t')
            s++;
    }
    if (!out.empty() && out.back() == '\n')
        out.pop_back();
    return pdbStrdup(out);
}

// The target takes over the array rules and frees it later. A null array clears the rules,
// whatever count says.
int PdbSetTargetSuffixRules(PdbProject *p, int id, PdbSuffixRule *rules, int count)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t || t->targetClass != PDB_CLASS_COMPLEX)
        return pdbError = PDB_ERR_BAD_ID;
    // Handing back the target's own array must not free it; count is ignored in that case.
    if (t->suffixRules == rules)
        return 0;
    for (int i = 0; i < t->suffixRuleCount; i++)
        PdbFreeSuffixRule(&t->suffixRules[i]);
    free(t->suffixRules);
    t->suffixRules = rules;
    t->suffixRuleCount = rules ? count : 0;
    return 0;
}

// Gives a plain or complex target its three directories, turning a plain one into a complex one.
// Null clears an entry.
int PdbSetTargetDirs(PdbProject *p, int id, const char *sourceDir, const char *includeDir, const char *objectDir)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t || (t->targetClass != PDB_CLASS_COMPLEX && t->targetClass != PDB_CLASS_PLAIN))
        return PDB_ERR_BAD_ID;
    if (t->targetClass == PDB_CLASS_PLAIN) {
        for (int i = 0; i < t->suffixRuleCount; i++)
            PdbFreeSuffixRule(&t->suffixRules[i]);
        free(t->suffixRules);
        t->suffixRules = nullptr;
        t->suffixRuleCount = 0;
        t->flags = 0;
        // Cleared so that the three pointers are null before the loop below frees them.
        t->data = {};
        t->targetClass = PDB_CLASS_COMPLEX;
    }
    char **fields[] = {&t->data.complex.sourceDir, &t->data.complex.includeDir, &t->data.complex.objectDir};
    const char *values[] = {sourceDir, includeDir, objectDir};
    for (int i = 0; i < 3; i++) {
        free(*fields[i]);
        *fields[i] = values[i] ? strdup(values[i]) : nullptr;
        if (values[i] && *values[i])
            for (const char *base : {p->projectDir, p->workingDir}) {
                std::string dir = std::string(base) + values[i];
                // A directory that would lie outside the project, say through "..", is stored but
                // not created.
                if (pdbInsideProject(p, dir))
                    PdbMakeDirs(dir.c_str());
            }
    }
    return 0;
}

// Each buffer that is not null must hold at least 4095 bytes; a longer path is cut. A target that
// is not complex reports the project's directory for all three.
int PdbGetTargetDirs(PdbProject *p, int id, char *sourceDir, char *includeDir, char *objectDir)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    bool complex = t->targetClass == PDB_CLASS_COMPLEX;
    const char *values[] = {complex ? t->data.complex.sourceDir : nullptr, complex ? t->data.complex.includeDir : nullptr,
                            complex ? t->data.complex.objectDir : nullptr};
    char *outs[] = {sourceDir, includeDir, objectDir};
    for (int i = 0; i < 3; i++) {
        if (!outs[i])
            continue;
        // With the project in "/w/proj/", an unset directory gives "/w/proj/", "src" gives
        // "/w/proj/src", and "/usr/x" stays as it is.
        std::string v = !values[i] || !*values[i] ? std::string(p->projectDir)
                        : values[i][0] == '/'      ? std::string(values[i])
                                                   : std::string(p->projectDir) + values[i];
        snprintf(outs[i], 4095, "%s", v.c_str());
    }
    return 0;
}

int PdbAddTargetSuffixRule(PdbProject *p, int id, const char *ruleName, const char *commands)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t)
        return PDB_ERR_BAD_ID;
    // Suffix rules belong to complex targets, so a plain one is turned into one first, with no
    // directories set.
    if (t->targetClass == PDB_CLASS_PLAIN)
        PdbSetTargetDirs(p, id, nullptr, nullptr, nullptr);
    t = PdbGetTarget(p, id);
    if (t->targetClass != PDB_CLASS_COMPLEX)
        return PDB_ERR_BAD_ID;
    // The array's address is passed because adding a rule may replace the array; the new count is
    // the result.
    t->suffixRuleCount = PdbPutSuffixRule(ruleName, commands, &t->suffixRules, t->suffixRuleCount);
    return 0;
}

int PdbSetImportedPaths(PdbProject *p, int id, const char *stablePath, const char *workingPath)
{
    PdbTarget *t = PdbGetTarget(p, id);
    if (!t || (t->targetClass != PDB_CLASS_PLAIN && t->targetClass != PDB_CLASS_IMPORTED))
        return PDB_ERR_BAD_ID;
    // data holds these two pointers just for a target imported before; in a plain one there is
    // nothing of the kind to free.
    if (t->targetClass == PDB_CLASS_IMPORTED) {
        free(t->data.imported.stablePath);
        free(t->data.imported.workingPath);
    }
    t->targetClass = PDB_CLASS_IMPORTED;
    t->data.imported.stablePath = stablePath ? strdup(stablePath) : nullptr;
    t->data.imported.workingPath = workingPath ? strdup(workingPath) : nullptr;
    return 0;
}

// Puts targetId under the special target name, using one record for the calls with the same name.
// The record is known by PDB_TARGET_REVCTL, so a special target read from the makefile without
// that flag is not picked up here.
int PdbAddSpecialTarget(PdbProject *p, const char *name, int targetId)
{
    if (!PdbIsSpecialTarget(name)) {
        PdbAddErrorDetail("Wrong special target");
        PdbAddErrorDetail(name);
        pdbError = PDB_ERR_GENERIC;
        return PDB_ERR_GENERIC;
    }
    if (!PdbGetTarget(p, targetId))
        return PDB_ERR_BAD_ID;
    int special = -1, count = 0;
    int *ids = PdbFindTargets(p, name, &count);
    for (int i = 0; i < count && special < 0; i++) {
        PdbTarget *s = PdbGetTarget(p, ids[i]);
        if (s && (s->flags & PDB_TARGET_REVCTL))
            special = s->id;
    }
    if (special < 0) {
        // For names such as .PHONY, enterTarget makes a new record here, so the additions stay
        // apart from the user's own rule.
        PdbTarget *s = enterTarget(p, name, "", "", PDB_RULE_SINGLE);
        if (!s) {
            PdbAddErrorDetail("Can't create special target");
            PdbAddErrorDetail(name);
            pdbError = PDB_ERR_GENERIC;
            return PDB_ERR_GENERIC;
        }
        s->flags |= PDB_TARGET_REVCTL;
        special = s->id;
    }
    return PdbAddChild(p, special, targetId);
}

// The object files made from id or, if there are none, the rules that list id directly. The result
// is a malloc'ed array the caller frees, or null with count 0.
int *PdbTargetsBuiltFrom(PdbProject *p, int id, int *count)
{
    std::vector<int> out;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (!(t->recordFlags & PDB_TREC_DELETED) && t->ruleKind == PDB_RULE_NAMED &&
            t->targetClass == PDB_CLASS_OBJECT && t->data.object.source == id)
            out.push_back(t->id);
    }
    if (out.empty())
        for (int i = 0; i < p->targetCount; i++) {
            PdbTarget *t = &p->targets[i];
            if (t->recordFlags & PDB_TREC_DELETED || !isRule(t))
                continue;
            for (int k = 0; k < t->depCount; k++)
                if (t->deps[k] == id)
                    out.push_back(t->id);
        }
    *count = (int)out.size();
    if (out.empty())
        return nullptr;
    int *arr = static_cast<int *>(malloc(out.size() * sizeof(int)));
    memcpy(arr, out.data(), out.size() * sizeof(int));
    return arr;
}

// ---- garbage ----------------------------------------------------------------------

int PdbCollectGarbageTargets(PdbProject *p, char ***paths, int *count)
{
    std::vector<std::string> collected;
    // Notes the target's files that exist on disk, in the working directory and at the stable
    // path. Files outside the project are not offered for removal.
    auto listFiles = [&](PdbTarget *t) {
        if (PdbIsProjectFile(p, t->id) != 1)
            return;
        std::string stable = pdbTake(pdbTargetStablePath(p, t));
        if (PdbUsesWorkingDir(p) && t->name[0] != '/') {
            std::string working = std::string(p->workingDir) + t->name;
            if (working != stable && access(working.c_str(), F_OK) == 0)
                collected.push_back(working);
        }
        if (access(stable.c_str(), F_OK) == 0)
            collected.push_back(stable);
    };
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if (t->recordFlags & PDB_TREC_DELETED)
            continue;
        // The starting points: rules that something else uses. The mark is also cleared on the
        // others, because earlier loop checks leave it behind.
        bool keep = t->id == p->implicitDependencies || (isRule(t) && PdbIsUsedElsewhere(p, -1, t->id));
        t = &p->targets[i];
        if (keep)
            t->recordFlags |= PDB_TREC_SCRATCH;
        else
            t->recordFlags &= ~PDB_TREC_SCRATCH;
        if (t->targetClass == PDB_CLASS_SOURCE && (t->flags & PDB_TARGET_INCLUDE_FILE))
            t->recordFlags |= PDB_TREC_SCRATCH;
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || !isRule(t) || !(t->recordFlags & PDB_TREC_SCRATCH))
            continue;
        PdbPoll(p);
        // Called for its marks and not for its result: the walk sets PDB_TREC_SCRATCH on what the
        // kept rule needs.
        PdbCheckTargetLoop(p, t->id, nullptr);
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & (PDB_TREC_DELETED | PDB_TREC_SCRATCH)) || t->id == p->implicitDependencies)
            continue;
        // Dependency lines wait for the next pass, which keeps them as long as their name still
        // has a rule.
        if (!isRule(t) && t->ruleKind != PDB_RULE_NAMED)
            continue;
        if (t->ruleKind == PDB_RULE_NAMED)
            PdbTargetBecomesFile(p, t->id);
        // The files must be listed while the record still has its name, so before it is freed.
        listFiles(&p->targets[i]);
        PdbFreeTargetRecord(p, p->targets[i].id);
    }
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || t->ruleKind != PDB_RULE_DEPLINE || t->id == p->implicitDependencies)
            continue;
        if (PdbFindRuleTarget(p, t->name))
            continue;
        PdbTargetBecomesFile(p, t->id);
        listFiles(&p->targets[i]);
        PdbFreeTargetRecord(p, p->targets[i].id);
    }
    if (paths && count) {
        // Appends to the caller's list, so *paths must be null or from malloc and *count must fit
        // it. The extra place is for the closing null, which is not counted.
        char **list = static_cast<char **>(realloc(*paths, (*count + collected.size() + 1) * sizeof(char *)));
        if (list) {
            for (auto &c : collected)
                list[(*count)++] = pdbStrdup(c);
            list[*count] = nullptr;
            *paths = list;
        }
    }
    if (p->implicitDependencies < 0)
        return 0;
    // Some of its dependencies may have been freed above, so the ids are read again from the text.
    // On success the method therefore returns the number of implicit dependencies, not 0.
    int r = PdbResolveDependencies(p, p->implicitDependencies);
    return r == PDB_ERR_BAD_ID ? 0 : r;
}

// ---- transitive lists ---------------------------------------------------------------

namespace {

// Depth-first: what id needs, each once, before what needs it.
void collectPrerequisites(PdbProject *p, int id, std::vector<int> &out, std::vector<int> &seen)
{
    if (std::find(seen.begin(), seen.end(), id) != seen.end())
        return;
    // Marked before going deeper, so a loop among the targets ends here instead of recursing for
    // ever.
    seen.push_back(id);
    std::vector<int> next;
    if (PdbTarget *t = PdbGetTarget(p, id)) {
        next.assign(t->deps, t->deps + t->depCount);
        if (t->targetClass == PDB_CLASS_OBJECT) {
            // The other records of an object file's name (its dependency lines).
            int n = 0;
            int *ids = PdbFindTargets(p, t->name, &n);
            for (int i = 0; i < n; i++)
                if (PdbTarget *o = PdbGetTarget(p, ids[i]); o && ids[i] != id)
                    next.insert(next.end(), o->deps, o->deps + o->depCount);
        }
    } else if (PdbMacro *m = PdbGetMacro(p, id)) {
        std::string value = m->value ? m->value : "";
        RunThroughWords(p, value.c_str(), collectDep, &next);
    }
    for (int d : next)
        if (d >= 0)
            collectPrerequisites(p, d, out, seen);
    // Added after what it needs: if app needs lib and lib needs x.c, the list is x.c, lib, app.
    // Macros are walked through but are not listed themselves.
    if (PdbIdKind(id) == PDB_KIND_TARGET || PdbIdKind(id) == PDB_KIND_FILE)
        out.push_back(id);
}

// Null for an empty list; otherwise the caller frees the array.
int *toArray(const std::vector<int> &v, int *count)
{
    *count = (int)v.size();
    if (v.empty())
        return nullptr;
    int *a = static_cast<int *>(malloc(v.size() * sizeof(int)));
    memcpy(a, v.data(), v.size() * sizeof(int));
    return a;
}

// Whether target (or a macro it lists) needs id, directly or deeper.
bool needs(PdbProject *p, int from, int id, std::vector<int> &seen)
{
    // An object met before can be answered with false: had id been found through it, the search
    // would have stopped there. This also ends loops.
    if (std::find(seen.begin(), seen.end(), from) != seen.end())
        return false;
    seen.push_back(from);
    std::vector<int> next;
    if (PdbTarget *t = PdbGetTarget(p, from))
        next.assign(t->deps, t->deps + t->depCount);
    else if (PdbMacro *m = PdbGetMacro(p, from)) {
        std::string value = m->value ? m->value : "";
        RunThroughWords(p, value.c_str(), collectDep, &next);
    }
    for (int d : next)
        if (d == id || (d >= 0 && needs(p, d, id, seen)))
            return true;
    return false;
}

} // namespace

// The target itself comes last in the list, after everything it needs. An id that is no target
// gives null and a count of 0.
int *PdbListPrerequisites(PdbProject *p, int id, int *count)
{
    *count = 0;
    if (!PdbGetTarget(p, id))
        return nullptr;
    std::vector<int> out, seen;
    collectPrerequisites(p, id, out, seen);
    return toArray(out, count);
}

int *PdbListDependents(PdbProject *p, int id, int *count)
{
    std::vector<int> out;
    for (int i = 0; i < p->targetCount; i++) {
        PdbTarget *t = &p->targets[i];
        if ((t->recordFlags & PDB_TREC_DELETED) || t->id == id || t->id == p->implicitDependencies)
            continue;
        // Started afresh for each target. A seen list kept from the one before would answer false
        // for shared parts that do lead to id.
        std::vector<int> seen;
        if (needs(p, t->id, id, seen))
            out.push_back(t->id);
    }
    return toArray(out, count);
}
