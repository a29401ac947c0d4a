// The tool configuration file reader: lines, keyword dispatch, blocks,
// Include, the checks after the last line, and freeing the configuration.
#include "toolcnf.h"
#include "toolcnf_internal.h"

#include "base/i18n.h"
#include "base/paths.h"
#include "base/strpkg.h"
#include "log.h"
#include "toolkit/dialogs.h"
#include "toolkit/params.h"
#include "toolkit/stddialogs.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <vector>

// Reads the tool configuration into the global appConfig and frees it again. AppReadToolConfig
// joins physical lines into statements, splitKeyword turns each into a keyword code and its
// arguments, and AppCfgApplyKeyword acts on them. While the loop runs, cfgState gives the keyword
// code access to the block state, and the current file name and line are kept for messages. Rules
// and shared divisions hold plain names during the read; they are resolved only after the last
// line, when all tools are known. Freeing follows the same distinction, since a field may hold an
// owned name or a pointer to another entry.
AppConfig *appConfig;
// When set, it receives every message from AppShowMessage and AppCfgError in place of a dialog.
void (*appMessageHook)(int kind, const char *text);
// Points at a local variable of AppReadToolConfig and is valid only during its reading loop; it is
// null again before that function returns.
CfgState *cfgState;

namespace {

// Includes deeper than this are refused, so that a file including itself
// (directly or through others) ends in a message rather than a hang.
const int kMaxIncludeDepth = 16;

// Where to go on once an included file ends: the including file, still open, its name as an owned
// copy, and the number of the line after the Include.
struct CfgIncludeEntry {
    char *name;
    FILE *file;
    unsigned long line;
};

// ---------------------------------------------------------------- name tables

int sameName(const void *stored, const void *probe)
{
    return strcmp(static_cast<const char *>(stored), static_cast<const char *>(probe)) == 0;
}

// Multiplies by 33 and adds each byte, starting from 5381; overflow just wraps. "a" gives 5381 *
// 33 + 97 = 177670, and an empty name gives 5381.
unsigned int nameHash(const void *key)
{
    unsigned int h = 5381;
    for (const unsigned char *p = static_cast<const unsigned char *>(key); *p; p++)
        h = h * 33 + *p;
    return h;
}

// The keyword table ignores case: its hash looks only at what a case-blind
// comparison keeps (the length and the folded first character).
int sameKeyword(const void *stored, const void *probe)
{
    return strcasecmp(static_cast<const char *>(stored), static_cast<const char *>(probe)) == 0;
}

unsigned int keywordHash(const void *key)
{
    const char *s = static_cast<const char *>(key);
    // "End" and "END" both give 3 * 31 + 101 = 194. Words of the same length and first letter
    // collide and are told apart by sameKeyword. The cast keeps a negative char away from tolower,
    // which is not defined for it.
    return static_cast<unsigned int>(strlen(s)) * 31u + static_cast<unsigned int>(tolower((unsigned char)s[0]));
}

// The path of an included NAME as seen from the file CURRENT.
std::string includePath(const char *current, const std::string &name)
{
    const char *slash = current ? strrchr(current, '/') : nullptr;
    // An absolute or empty name, or a current file without a directory, leaves the name as it is.
    // Otherwise the directory is put in front with its slash: "sub/a.cnf" seen from "/etc/t.cnf"
    // becomes "/etc/sub/a.cnf".
    if (!slash || name.empty() || name[0] == '/')
        return name;
    return std::string(current, static_cast<size_t>(slash - current) + 1) + name;
}

// Compares device and inode, so one file reached through a link or another spelling of its path is
// recognised. If either fstat fails, the files count as different.
bool sameFile(FILE *a, FILE *b)
{
    struct stat sa, sb;
    return fstat(fileno(a), &sa) == 0 && fstat(fileno(b), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

// Splits a statement into its keyword and arguments. Returns 0 with CODE
// set, 1 for nothing to do (empty or comment), -1 after an error message.
int splitKeyword(XjtHashTable keywords, char *statement, int *code, char **arguments)
{
    if (!*statement)
        return 1;
    if (statement[0] != '.') {
        std::string shown = statement;
        // Only the start of a long statement is quoted, so that the message keeps its closing part
        // within the 200 bytes.
        if (shown.size() > 50)
            shown = shown.substr(0, 50) + " ...";
        char text[200];
        snprintf(text, sizeof text, tvi18n_gettext("Invalid string: `%s'."), shown.c_str());
        AppCfgError(text);
        return -1;
    }
    if (statement[1] == '*')
        return 1;
    char *word = statement + 1;
    char *end = word;
    // Looking for blanks alone is enough, because readPiece has already turned tabs into blanks.
    while (*end && *end != ' ')
        end++;
    char *rest = end;
    // The blanks are skipped before the terminator is written at end; afterwards this loop would
    // stop on it at once. ".Begin Tool CC" gives the word "Begin" and the arguments "Tool CC",
    // both pointing into the caller's buffer.
    while (*rest == ' ')
        rest++;
    *end = '\0';
    *arguments = *rest ? rest : nullptr;
    auto *row = static_cast<const CfgKeywordRow *>(XjtGetHashEntryIterate(keywords, word, nullptr));
    if (!row) {
        std::string text = std::string("Invalid key word: `") + word + "'.";
        AppCfgError(text.c_str());
        return -1;
    }
    *code = row->code;
    return 0;
}

// A comma or semicolon at the end means that the statement goes on in the next line.
bool endsContinued(const std::string &s) { return !s.empty() && (s.back() == ',' || s.back() == ';'); }

// One physical line (at most 1,023 characters) as the reader takes it:
// without its newline, tabs as blanks, blanks trimmed and compressed.
std::string readPiece(const char *raw)
{
    std::vector<char> line(raw, raw + strlen(raw) + 1);
    size_t n = strlen(line.data());
    if (n && line[n - 1] == '\n')
        line[n - 1] = '\0';
    for (char &c : line)
        if (c == '\t')
            c = ' ';
    // Trimming lets a comma followed by blanks still count as a continuation. It also removes the
    // indentation of the next line, so "a, " and "  b" join to "a,b".
    stpcvt(line.data(), STP_REMOVE_LEADING | STP_REMOVE_TRAILING | STP_REDUCE_BLANKS);
    return line.data();
}

} // namespace

// ---------------------------------------------------------------- messages

void AppShowMessage(Widget parent, int kind, const char *text)
{
    if (appMessageHook) {
        appMessageHook(kind, text);
        return;
    }
    if (kind == APP_MSG_WARNING)
        XjtShowStdDialog(parent, "Warning", text, XJT_STD_WARNING);
    else
        XjtShowStdDialog(parent, "Error", text, XJT_STD_ERROR);
}

void AppCfgError(const char *text)
{
    std::string shown = text;
    // The position is put in front only while a file is being read. The checks after the last line
    // run with the name already cleared, so their messages carry no position.
    if (xjtConfigFileName && xjtConfigFileLine) {
        // The 40 extra bytes hold the brackets, colon and blanks, a line number of up to 20 digits
        // and the terminator.
        std::vector<char> buf(strlen(xjtConfigFileName) + shown.size() + 40);
        snprintf(buf.data(), buf.size(), "%s (%lu):  %s", xjtConfigFileName, xjtConfigFileLine, text);
        shown = buf.data();
    }
    if (appMessageHook) {
        appMessageHook(APP_MSG_ERROR, shown.c_str());
        return;
    }
    condit(nullptr, "Error", XJT_CONDIT_WARNING, shown.c_str(), nullptr, 0, 1, 2);
}

// ---------------------------------------------------------------- tables

XjtHashTable AppNewNameTable(unsigned int size) { return XjtAllocHashTable(size, sameName, nameHash); }

void AppAddName(XjtHashTable table, const char *key, void *value)
{
    XjtAddHashEntry(table, const_cast<char *>(key), value);
    unsigned int size = XjtHashTableSize(table);
    // Doubles the table once it holds more than two entries per slot: with size 100, the 201st
    // entry makes it 200.
    if (static_cast<unsigned int>(XjtHashTableCount(table)) > 2 * size)
        XjtResizeHashTable(table, 2 * size);
}

// Creates only what is missing, so a table that already exists keeps its entries and its size,
// whatever tableSize says. XtCalloc makes a new configuration start with zero counts and null
// pointers.
AppConfig *AppEnsureConfig(unsigned int tableSize)
{
    if (!appConfig)
        appConfig = reinterpret_cast<AppConfig *>(XtCalloc(1, sizeof(AppConfig)));
    if (!appConfig->toolTable)
        appConfig->toolTable = AppNewNameTable(tableSize);
    if (!appConfig->ruleTable)
        appConfig->ruleTable = AppNewNameTable(tableSize);
    if (!appConfig->fileTypeTable)
        appConfig->fileTypeTable = AppNewNameTable(tableSize);
    return appConfig;
}

const char *AppCfgKeywordName(int code)
{
    for (int i = 0; i < cfgKeywordCount; i++)
        if (cfgKeywords[i].code == code)
            return cfgKeywords[i].name;
    // Unknown codes give a printable text, so callers can build a message from the result without
    // testing it.
    return "Unknown key word";
}

// Like the two functions below it, returns -1 after the message, so that a keyword handler can
// report and fail in one statement.
int AppCfgMissingBegin(int code)
{
    std::string text = std::string("Missing command `Begin ") + AppCfgKeywordName(code) + "'.";
    AppCfgError(text.c_str());
    return -1;
}

int AppCfgMissingEnd(int code)
{
    std::string text = std::string("Missing `End' operand of `Begin ") + AppCfgKeywordName(code) + "' command.";
    AppCfgError(text.c_str());
    return -1;
}

int AppCfgBadArgument(int n, const char *arg)
{
    std::string text = "Invalid argument " + std::to_string(n) + " parameter `" + (arg ? arg : "") + "'.";
    AppCfgError(text.c_str());
    return -1;
}

int AppCfgEnd(void)
{
    CfgState &s = *cfgState;
    // A block is open from depth 0 upwards. Each accepted End takes one off, and below 0 an End
    // has no Begin to close.
    if (s.depth < 0) {
        AppCfgError("Missing command `Begin'.");
        return -1;
    }
    s.flags[s.lastBegun] |= CFG_CLOSED;
    // This is a flip and not a clear: it removes CFG_OPEN because the Begin has set it.
    s.flags[s.lastBegun] ^= CFG_OPEN;
    s.depth--;
    return 0;
}

// Looks in the user's own directory first, then in the installation, and falls back to the bare
// name without checking that it exists. Each way returns a fresh Xt string, which the caller frees
// with XtFree.
char *AppConfigFilePath(const char *name)
{
    std::string own = std::string(XjtGetHomeDir() ? XjtGetHomeDir() : "") + "/.tarvel/" + name;
    struct stat st;
    if (stat(own.c_str(), &st) == 0)
        return XtNewString(own.c_str());
    std::string inRoot = std::string("$(TARVEL)/") + name;
    if (char *found = XjtFindPath(inRoot.c_str(), nullptr))
        return XtNewString(found);
    return XtNewString(name);
}

// ---------------------------------------------------------------- sharing

IDECfgDivision *AppFindDivisionRef(const char *reference, IDECfgTool **tools, int count)
{
    if (!reference || !tools)
        return nullptr;
    const char *at = strchr(reference, '@');
    // Both sides of the "@" are needed: "CC@Opt" means division Opt of tool CC, while "CC", "@Opt"
    // and "CC@" find nothing.
    if (!at || at == reference || !at[1])
        return nullptr;
    std::string toolName(reference, static_cast<size_t>(at - reference));
    IDECfgTool *tool = IDECfgGetToolByName(tools, count, toolName.c_str());
    if (!tool)
        return nullptr;
    for (int i = 0; i < tool->divisionCount; i++) {
        IDECfgDivision *d = tool->divisions[i];
        // A division that is itself a reference is passed over, so the result is a page with its
        // own contents and references do not form chains.
        if (d && d->name && !strcmp(d->name, at + 1) && !d->fourth)
            return d;
    }
    return nullptr;
}

// Resolves references within the given tools by sharing the page found. If the page is not there,
// it is looked up in the global configuration and copied, so the division then has items of its
// own.
void AppLinkDivisionRefs(IDECfgTool **tools, int count)
{
    if (!tools)
        return;
    for (int t = 0; t < count; t++) {
        IDECfgTool *tool = tools[t];
        for (int i = 0; tool && i < tool->divisionCount; i++) {
            IDECfgDivision *d = tool->divisions[i];
            if (!d || !d->fourth)
                continue;
            if (IDECfgDivision *found = AppFindDivisionRef(d->fourth, tools, count)) {
                // A division already linked to this page is left alone, so a repeated call does
                // not count the reference twice.
                if (found == d || d->shared == found)
                    continue;
                // A copy's pointer to the global page was never counted.
                IDECfgFreeDivisionItems(d);
                d->shared = found;
                found->refCount++;
                continue;
            }
            if (!appConfig)
                continue;
            IDECfgDivision *global = AppFindDivisionRef(d->fourth, appConfig->tools, appConfig->toolCount);
            if (!global || global == d)
                continue;
            d->shared = nullptr;
            IDECfgCopyDivision(global, d);
            // Only a tool that is its own owner frees the reference text; in any other tool the
            // pointer is just dropped.
            if (tool->owner == tool)
                XtFree(d->fourth);
            // Without the reference text the division counts as an ordinary page: later calls skip
            // it, and AppFindDivisionRef may return it.
            d->fourth = nullptr;
        }
    }
}

// ---------------------------------------------------------------- reading

int AppReadToolConfig(const char *path)
{
    // Done before the file is opened, so appConfig and its tables exist even when the read fails
    // with -6.
    AppEnsureConfig(100);
    FILE *file = path ? fopen(path, "r") : nullptr;
    if (!file) {
        err_msg(nullptr, path ? path : "", -6);
        return -6;
    }

    XjtHashTable keywords = XjtAllocHashTable(51, sameKeyword, keywordHash);
    for (int i = 0; i < cfgKeywordCount; i++)
        XjtAddHashEntry(keywords, const_cast<char *>(cfgKeywords[i].name), const_cast<CfgKeywordRow *>(&cfgKeywords[i]));
    CfgState state;
    // No block is open at the start. The bits added below mark which keywords are remembered as
    // the last container or the last group once they have been applied.
    for (unsigned char &f : state.flags)
        f = CFG_CLOSED;
    for (int c : {KW_DIVISION, KW_OPTIONS, KW_TOOL})
        state.flags[c] |= CFG_CONTAINER;
    for (int c : {KW_ACTION, KW_CHECKBOX, KW_FILETYPE, KW_LIST, KW_MENU, KW_RADIOBOX, KW_RULE})
        state.flags[c] |= CFG_GROUP;
    cfgState = &state;

    char full[XJT_PATH_MAX];
    std::string fileName = XjtGetFullPath(full, path) ? full : path;
    // Borrows the string's buffer, so it has to be set again after each assignment to fileName, as
    // is done on entering and leaving an include.
    xjtConfigFileName = fileName.c_str();
    xjtConfigFileLine = 1;
    l_list *includes = l_create(nullptr, nullptr);

    int result = 0;
    std::string statement;
    char chunk[1024];
    for (;;) {
        bool haveLine = fgets(chunk, sizeof chunk, file) != nullptr;
        if (!haveLine) {
            if (ferror(file)) {
                err_msg(nullptr, fileName.c_str(), -4);
                result = -4;
                break;
            }
            // Text left over from a continued line is still processed when the file ends. The next
            // fgets then fails again with an empty statement, and the file is closed in that pass.
            if (statement.empty()) {
                if (!includes->count)
                    break;
                // End of an included file: go on after its Include line.
                fclose(file);
                auto *entry = static_cast<CfgIncludeEntry *>(includes->tail->data);
                file = entry->file;
                fileName = entry->name;
                XtFree(entry->name);
                xjtConfigFileName = fileName.c_str();
                xjtConfigFileLine = entry->line;
                XtFree(reinterpret_cast<char *>(entry));
                l_pop(includes);
                continue;
            }
            // A continued statement that the file ends: take it as it is.
        } else {
            statement += readPiece(chunk);
            if (endsContinued(statement)) {
                xjtConfigFileLine++;
                continue;
            }
        }

        // splitKeyword writes terminators into the text, so it gets a writable copy. The arguments
        // point into this buffer and are valid for this pass only.
        std::vector<char> buf(statement.begin(), statement.end());
        buf.push_back('\0');
        statement.clear();
        int code = -1;
        char *arguments = nullptr;
        int split = splitKeyword(keywords, buf.data(), &code, &arguments);
        if (split < 0) {
            result = -1;
            break;
        }
        if (split > 0) {
            xjtConfigFileLine++;
            continue;
        }

        // Include is handled here because it switches the file being read. Without an argument it
        // goes on to AppCfgApplyKeyword like other keywords.
        if (code == KW_INCLUDE && arguments && *arguments) {
            std::string name = arguments;
            // The length test keeps a single quote character from matching itself as both opening
            // and closing quote.
            if (name.size() >= 2 && (name[0] == '"' || name[0] == '\'') && name.back() == name[0])
                name = name.substr(1, name.size() - 2);
            // Counted before the position is saved, so reading resumes on the line after the
            // Include. The error path takes it back so that the message names the Include line
            // itself.
            xjtConfigFileLine++;
            std::string included = includePath(fileName.c_str(), name);
            FILE *next = fopen(included.c_str(), "r");
            // An include that cannot be opened is skipped without a message, and reading goes on
            // with the next line.
            if (!next)
                continue;
            // The new file is compared with the current one and with each suspended one, which
            // together form the chain of includes now open. Including a file again after it has
            // ended is therefore allowed.
            bool cycle = sameFile(next, file);
            for (l_node *n = includes->head; n && !cycle; n = n->next)
                cycle = sameFile(next, static_cast<CfgIncludeEntry *>(n->data)->file);
            // The count is that of the suspended files, so with 16 of them the next include is
            // refused: the main file plus 16 levels below it can be open.
            if (cycle || includes->count >= kMaxIncludeDepth) {
                fclose(next);
                xjtConfigFileLine--;
                std::string text = std::string(cycle ? "Recursive include of `" : "Too deeply nested include of `") +
                                   name + "'.";
                AppCfgError(text.c_str());
                result = -1;
                break;
            }
            auto *entry = reinterpret_cast<CfgIncludeEntry *>(XtCalloc(1, sizeof(CfgIncludeEntry)));
            entry->name = XtNewString(fileName.c_str());
            entry->file = file;
            entry->line = xjtConfigFileLine;
            l_append(includes, entry);
            file = next;
            char fullInc[XJT_PATH_MAX];
            fileName = XjtGetFullPath(fullInc, included.c_str()) ? fullInc : included;
            xjtConfigFileName = fileName.c_str();
            xjtConfigFileLine = 1;
            continue;
        }

        if (code == KW_BEGIN) {
            if (!arguments) {
                AppCfgMissingBegin(KW_BEGIN);
                result = -1;
                break;
            }
            // The argument is a keyword line of its own.
            arguments[-1] = '.';
            // The byte before the arguments belongs to the blanks already split off, so it can
            // take the dot. "Tool CC" is read as ".Tool CC" and gives the code of Tool with the
            // arguments "CC".
            int split2 = splitKeyword(keywords, arguments - 1, &code, &arguments);
            if (split2 != 0) {
                // A comment after Begin names no block and has had no message yet; a negative
                // result has already been reported.
                if (split2 > 0)
                    AppCfgMissingBegin(KW_BEGIN);
                result = -1;
                break;
            }
            // The block is marked open before its keyword is applied, so the handler already finds
            // it in the state. The flip below clears CFG_CLOSED because it was set.
            state.flags[code] |= CFG_OPEN;
            state.flags[code] ^= CFG_CLOSED;
            state.lastBegun = static_cast<short>(code);
            state.depth++;
        }

        if (AppCfgApplyKeyword(arguments, code) == -1) {
            result = -1;
            break;
        }
        // Recorded only after the keyword was applied, so the handler itself still sees the
        // previous container and group.
        if (state.flags[code] & CFG_CONTAINER)
            state.lastContainer = static_cast<short>(code);
        if (state.flags[code] & CFG_GROUP)
            state.lastGroup = static_cast<short>(code);
        xjtConfigFileLine++;
        if (!haveLine)
            continue;
    }

    fclose(file);
    // Empty after a normal end. After an error inside an include, the suspended files are still
    // open and are closed here, and their saved names freed.
    while (includes->count) {
        auto *entry = static_cast<CfgIncludeEntry *>(includes->tail->data);
        fclose(entry->file);
        XtFree(entry->name);
        XtFree(reinterpret_cast<char *>(entry));
        l_pop(includes);
    }
    l_destroy(includes);
    cfgState = nullptr;
    xjtConfigFileName = nullptr;
    xjtConfigFileLine = 0;
    if (result) {
        XjtFreeHashTable(keywords);
        return result;
    }

    AppConfig *cfg = appConfig;
    // The default is filled in after the read, so that a name given in the configuration takes
    // precedence.
    if (!cfg->makeTool)
        cfg->makeTool = XtNewString("MAKE");
    if (!AppToolByName(cfg->makeTool)) {
        std::string text = std::string("Missing tool: `") + cfg->makeTool + "'.\nCheck config file.";
        AppCfgError(text.c_str());
        XjtFreeHashTable(keywords);
        return -1;
    }
    // Missing tools are collected over all rules and shown in one message, instead of stopping at
    // the first.
    std::string missing;
    for (int i = 0; i < cfg->ruleCount; i++) {
        AppBuildRule *rule = cfg->rules[i];
        char *name = static_cast<char *>(rule->tool);
        // From here on the field no longer holds an owned name but a tool or null, so
        // AppFreeBuildRule must not free it. This is set even for a rule without a tool.
        rule->toolResolved = 1;
        if (!name)
            continue;
        rule->tool = AppToolByName(name);
        if (!rule->tool)
            missing += std::string("Missing tool `") + name + "' for rule `" + (rule->name ? rule->name : "") + "'.\n";
        // The old name is freed last because both the lookup and the message still need it.
        XtFree(name);
    }
    if (!missing.empty()) {
        AppCfgError((missing + "\nCheck config file.").c_str());
        XjtFreeHashTable(keywords);
        return -1;
    }
    AppLinkDivisionRefs(cfg->tools, cfg->toolCount);
    IDECfgCollectDependTools(cfg->tools, cfg->toolCount);
    XjtFreeHashTable(keywords);
    return 0;
}

// ---------------------------------------------------------------- freeing

void AppFreeAction(AppFileTypeAction *action)
{
    if (!action)
        return;
    XtFree(action->name);
    if (action->running)
        l_destroy(action->running);
    if (action->waiting)
        l_destroy(action->waiting);
    // The commands are stored by value in one block, so the contents of each are released first
    // and the block once at the end.
    for (int i = 0; i < action->commandCount; i++) {
        BuiltinFreeNodes(&action->commands[i]);
        XtFree(action->commands[i].text);
    }
    XtFree(reinterpret_cast<char *>(action->commands));
    XtFree(reinterpret_cast<char *>(action));
}

void AppFreeBuildRule(AppBuildRule *rule)
{
    if (!rule)
        return;
    XtFree(rule->name);
    XtFree(rule->text);
    XtFree(rule->sourceName);
    XtFree(rule->targetName);
    XtFree(rule->makeCommands);
    // Until the read resolved it, the tool is its name.
    if (!rule->toolResolved)
        XtFree(static_cast<char *>(rule->tool));
    // The preferred types have a flag of their own, as they are resolved separately from the tool.
    // Until then they are owned names as well.
    if (!rule->preferResolved)
        for (int i = 0; i < rule->preferCount; i++)
            XtFree(static_cast<char *>(rule->preferTypes[i]));
    XtFree(reinterpret_cast<char *>(rule->preferTypes));
    XtFree(reinterpret_cast<char *>(rule));
}

void AppFreeFileType(AppFileType *type)
{
    if (!type)
        return;
    // The entry is removed only if it is this very type, so another type registered under the same
    // name stays reachable. This must come before the name is freed, since the name is the key.
    if (appConfig && appConfig->fileTypeTable && type->name &&
        XjtGetHashEntryIterate(appConfig->fileTypeTable, type->name, nullptr) == type)
        XjtRemoveHashEntry(appConfig->fileTypeTable, type->name);
    XtFree(type->iconFile);
    XtFree(type->miniIconFile);
    for (int i = 0; type->patterns && i < type->patternCount; i++) {
        XtFree(type->patterns[i].pattern);
        XtFree(type->patterns[i].suffix);
    }
    XtFree(reinterpret_cast<char *>(type->patterns));
    XtFree(type->description);
    XtFree(type->name);
    // Names until the set-up replaced them by rules.
    if (!type->setUp)
        for (int i = 0; i < type->defaultRuleCount; i++)
            XtFree(static_cast<char *>(type->defaultRules[i]));
    XtFree(reinterpret_cast<char *>(type->defaultRules));
    XtFree(type->header);
    XtFree(type->vcHeader);
    for (int i = 0; i < type->actionCount; i++)
        AppFreeAction(type->actions[i]);
    XtFree(reinterpret_cast<char *>(type->actions));
    // The default action and the debugger are held outside the actions array, so they are freed on
    // their own.
    AppFreeAction(type->defaultAction);
    AppFreeAction(type->debugger);
    XtFree(reinterpret_cast<char *>(type->parsers));
    XtFree(type->specialTarget);
    XtFree(type->languageModule);
    XtFree(type->editAction);
    XtFree(reinterpret_cast<char *>(type));
}

void AppFreeToolConfig(void)
{
    AppConfig *cfg = appConfig;
    if (!cfg)
        return;
    // The log is made to let go of the global tools before they are freed.
    LogSetGlobalTools(nullptr, 0, nullptr);
    for (int i = 0; i < cfg->ruleCount; i++)
        AppFreeBuildRule(cfg->rules[i]);
    XtFree(reinterpret_cast<char *>(cfg->rules));
    if (cfg->ruleTable)
        XjtFreeHashTable(cfg->ruleTable);
    // References between tools are cut in a pass of their own before any tool is freed. In a
    // single loop, a tool could still refer to a page of one that is already gone.
    for (int i = 0; i < cfg->toolCount; i++)
        IDECfgDisableReferencesToTool(cfg->tools[i], cfg->tools, cfg->toolCount);
    for (int i = 0; i < cfg->toolCount; i++)
        IDECfgFreeTool(cfg->tools[i]);
    XtFree(reinterpret_cast<char *>(cfg->tools));
    if (cfg->toolTable)
        XjtFreeHashTable(cfg->toolTable);
    // With a sorted list present, fileTypes holds one more type than fileTypeCount says, and it
    // has to be freed too.
    int types = cfg->fileTypeCount + (cfg->sortedFileTypes ? 1 : 0);
    for (int i = 0; i < types; i++)
        AppFreeFileType(cfg->fileTypes[i]);
    XtFree(reinterpret_cast<char *>(cfg->fileTypes));
    // The sorted list owns only its array; the types were freed through fileTypes. The table
    // follows last, because AppFreeFileType still removes entries from it.
    XtFree(reinterpret_cast<char *>(cfg->sortedFileTypes));
    if (cfg->fileTypeTable)
        XjtFreeHashTable(cfg->fileTypeTable);
    XtFree(cfg->makeTool);
    XtFree(cfg->filterList);
    XtFree(cfg->defaultExcludeFilter);
    XtFree(reinterpret_cast<char *>(cfg));
    // Lets AppEnsureConfig build a new configuration at the next read, and makes a second call of
    // this function do nothing.
    appConfig = nullptr;
}
