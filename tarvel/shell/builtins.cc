// Builtin calls in tool commands: the table, the parser and the evaluator.
#include "builtins.h"

#include "base/strpkg.h"
#include "toolcnf.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int PrjLastError;

namespace {

char *noText(Widget, int, BuiltinNode *, void *, void *) { return nullptr; }

// The handlers are the project editor's; until it installs them a call
// gives no text.
BuiltinEntry builtinTable[] = {
    {"TarvelNodeName", noText, 1, 1},
    {"TarvelCompiledNodeName", noText, 3, 0}, // prefix and suffix are tool text
    {"TarvelPrjSrcDir", noText, 0, 1},
    {"TarvelPrjWrkDir", noText, 0, 1},
    {"TarvelEdit", noText, 0, 0},
    {"TarvelView", noText, 0, 0},
    {"TarvelExecute", noText, 0, 1},
    {"TarvelTerminal", noText, 2, 0},
    {"TarvelRunParams", noText, 0, 0},
    {nullptr, nullptr, 0, 0},
};

// "#" and the first three letters every builtin name begins with.
const char kBuiltinStart[] = "#Tar";
const size_t kMaxName = 2048;

const char *kNoBuiltin = "Can't find builtin: `%s'.";
const char *kTooFew = "Not enough arguments to `%s'.";
const char *kTooMany = "Too many arguments to `%s'.";
const char *kNoCloseParen = "Missing close paren.";
const char *kNoOpenParen = "Missing open paren.";

bool isWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

BuiltinNode *newNode(int kind, const char *text)
{
    auto *n = reinterpret_cast<BuiltinNode *>(XtCalloc(1, sizeof(BuiltinNode)));
    n->kind = kind;
    n->text = text ? XtNewString(text) : nullptr;
    return n;
}

void freeNode(BuiltinNode *n)
{
    if (!n)
        return;
    for (int i = 0; i < n->argCount; i++)
        freeNode(n->args[i]);
    XtFree(reinterpret_cast<char *>(n->args));
    XtFree(n->text);
    XtFree(reinterpret_cast<char *>(n));
}

void appendNode(BuiltinNode ***array, int *count, BuiltinNode *node)
{
    *array = reinterpret_cast<BuiltinNode **>(
        XtRealloc(reinterpret_cast<char *>(*array), static_cast<Cardinal>((*count + 1) * sizeof(BuiltinNode *))));
    (*array)[(*count)++] = node;
}

enum Token { T_END, T_TEXT, T_BUILTIN, T_OPEN, T_CLOSE, T_COMMA };

// The lexer: outside calls everything up to a builtin start is text; inside
// a call ",", "(" and ")" delimit too, white space around texts is dropped
// and double quotes enclose texts.
struct Lexer {
    const char *text;
    size_t pos = 0;
    int modes = 0;  // call modes on the stack
    int parens = 0; // P
    int sep = 0;    // F
    bool unmatched = false; // the last ")" closed no "("
    std::string value;

    bool builtinStart(size_t at) const { return strncmp(text + at, kBuiltinStart, sizeof kBuiltinStart - 1) == 0; }
    bool delimiter(size_t at) const
    {
        char c = text[at];
        return builtinStart(at) || (modes > 0 && (c == ',' || c == '(' || c == ')'));
    }

    Token next()
    {
        value.clear();
        bool inside = modes > 0;
        if (inside) {
            while (isWhite(text[pos]))
                pos++;
            if (text[pos] == '"') {
                const char *close = strchr(text + pos + 1, '"');
                if (!close) {
                    value = text + pos + 1;
                    pos = strlen(text);
                    return textToken();
                }
                value.assign(text + pos + 1, close);
                pos = static_cast<size_t>(close - text) + 1;
                if (!value.empty())
                    return textToken();
                return afterText();
            }
        }
        size_t start = pos;
        while (text[pos] && !delimiter(pos))
            pos++;
        value.assign(text + start, pos - start);
        if (inside)
            while (!value.empty() && isWhite(value.back()))
                value.pop_back();
        if (!value.empty())
            return textToken();
        if (inside && ((text[pos] == ',' && sep == 0) || (text[pos] == ')' && parens == 0)))
            return textToken();
        return afterText();
    }

    // P counts the parentheses open; it is not reset by a text, so that a
    // call with parentheses can be the last argument of another call.
    Token textToken()
    {
        if (modes > 0)
            sep = 1;
        return T_TEXT;
    }

    // No text: the next character decides.
    Token afterText()
    {
        if (builtinStart(pos)) {
            pos++;
            if (modes > 0)
                sep = 1;
            modes++;
            size_t start = pos;
            while (text[pos] && !isWhite(text[pos]) && !delimiter(pos) && pos - start < kMaxName)
                pos++;
            value.assign(text + start, pos - start);
            while (isWhite(text[pos]))
                pos++;
            return T_BUILTIN;
        }
        switch (text[pos]) {
        case '(':
            pos++;
            sep = 0;
            parens++;
            return T_OPEN;
        case ')':
            pos++;
            unmatched = parens == 0;
            if (parens > 0)
                parens--;
            if (parens == 0)
                sep = 0;
            return T_CLOSE;
        case ',':
            pos++;
            sep = 1;
            return T_COMMA;
        default:
            return T_END;
        }
    }
};

struct Parser {
    Widget parent;
    Lexer lex;
    Token token = T_END;
    bool failed = false;
    bool syntaxError = false;

    void advance() { token = lex.next(); }

    void message(int kind, const char *format, const char *name)
    {
        char text[kMaxName + 100];
        snprintf(text, sizeof text, format, name);
        AppShowMessage(parent, kind, text);
    }

    // item: TEXT or call; appended to the innermost open call or the top.
    bool item(BuiltinNode ***array, int *count)
    {
        if (token == T_TEXT) {
            appendNode(array, count, newNode(BUILTIN_TEXT, lex.value.c_str()));
            advance();
            return true;
        }
        if (token == T_BUILTIN)
            return call(array, count);
        return false;
    }

    // After a builtin's name, whether an argument list without "(" follows:
    // texts separated by commas up to a ")" that closes no "(".  The
    // lexer is left as it was.
    bool closedWithoutOpen() const
    {
        Lexer ahead = lex;
        Token t = token;
        while (t == T_TEXT) {
            size_t at = ahead.pos;
            t = ahead.next();
            // The empty text the lexer gives before a ")" at P = 0 (it
            // stays there): that ")" closes no "(".
            if (t == T_TEXT && ahead.pos == at)
                return ahead.text[at] == ')' && ahead.parens == 0;
            if (t == T_COMMA)
                t = ahead.next();
        }
        return t == T_CLOSE && ahead.unmatched;
    }

    bool call(BuiltinNode ***array, int *count)
    {
        std::string name = lex.value;
        BuiltinNode *node = newNode(BUILTIN_CALL, nullptr);
        node->entry = BuiltinLookup(name.c_str());
        if (!node->entry) {
            message(APP_MSG_WARNING, kNoBuiltin, name.c_str());
            failed = true;
        }
        appendNode(array, count, node);
        advance(); // read in the call's mode
        if (token != T_OPEN && closedWithoutOpen()) {
            AppShowMessage(parent, APP_MSG_WARNING, kNoOpenParen);
            failed = syntaxError = true;
            return false;
        }
        if (token != T_OPEN) {
            lex.modes--;
            if (node->entry && node->entry->args != 0) {
                message(APP_MSG_ERROR, kTooFew, name.c_str());
                failed = true;
            }
            return true;
        }
        advance();
        if (token == T_TEXT || token == T_BUILTIN)
            item(&node->args, &node->argCount);
        while (!syntaxError && token == T_COMMA) {
            advance();
            if (!item(&node->args, &node->argCount))
                break;
        }
        if (syntaxError)
            return false;
        if (token != T_CLOSE) {
            AppShowMessage(parent, APP_MSG_WARNING, kNoCloseParen);
            failed = syntaxError = true;
            return false;
        }
        lex.modes--;
        if (node->entry && node->argCount < node->entry->args) {
            message(APP_MSG_ERROR, kTooFew, name.c_str());
            failed = true;
        } else if (node->entry && node->argCount > node->entry->args) {
            message(APP_MSG_WARNING, kTooMany, name.c_str());
            failed = true;
        }
        advance();
        return true;
    }
};

// Where a text spliced at the end of LINE stands for /bin/sh.
enum QuoteContext { OUTSIDE_QUOTES, IN_SINGLE_QUOTES, IN_DOUBLE_QUOTES };

QuoteContext contextAtEnd(const std::string &line)
{
    QuoteContext in = OUTSIDE_QUOTES;
    for (size_t i = 0; i < line.size(); i++) {
        char c = line[i];
        if (in == IN_SINGLE_QUOTES) {
            if (c == '\'')
                in = OUTSIDE_QUOTES;
        } else if (c == '\\') {
            i++;
        } else if (c == '"') {
            in = in == IN_DOUBLE_QUOTES ? OUTSIDE_QUOTES : IN_DOUBLE_QUOTES;
        } else if (c == '\'' && in == OUTSIDE_QUOTES) {
            in = IN_SINGLE_QUOTES;
        }
    }
    return in;
}

// NAME as one word where it stands: quoted outside quotes, its special
// characters escaped inside double quotes, its single quotes closed and
// reopened inside single quotes.
std::string quotedFor(QuoteContext where, const std::string &name)
{
    std::string out;
    switch (where) {
    case IN_DOUBLE_QUOTES:
        for (char c : name) {
            if (c == '"' || c == '\\' || c == '$' || c == '`')
                out += '\\';
            out += c;
        }
        return out;
    case IN_SINGLE_QUOTES:
        for (char c : name)
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        return out;
    default: {
        char *quoted = XjtShellQuote(name.c_str());
        out = quoted;
        XtFree(quoted);
        return out;
    }
    }
}

// Splits the blanks around a result from its core and quotes the core for
// where it stands.
char *quoteFileName(char *result, QuoteContext where = OUTSIDE_QUOTES)
{
    if (!result)
        return nullptr;
    std::string s = result;
    size_t b = 0, e = s.size();
    while (b < e && isWhite(s[b]))
        b++;
    while (e > b && isWhite(s[e - 1]))
        e--;
    if (b == e)
        return result;
    std::string out = s.substr(0, b) + quotedFor(where, s.substr(b, e - b)) + s.substr(e);
    XtFree(result);
    return XtNewString(out.c_str());
}

} // namespace

const BuiltinEntry *BuiltinLookup(const char *name)
{
    if (!name)
        return nullptr;
    for (const BuiltinEntry *e = builtinTable; e->name; e++)
        if (strcmp(e->name, name) == 0)
            return e;
    return nullptr;
}

BuiltinProc BuiltinSetHandler(const char *name, BuiltinProc proc)
{
    for (BuiltinEntry *e = builtinTable; e->name; e++)
        if (name && strcmp(e->name, name) == 0) {
            BuiltinProc old = e->proc;
            e->proc = proc ? proc : noText;
            return old;
        }
    return nullptr;
}

void BuiltinFreeNodes(BuiltinCommand *command)
{
    if (!command)
        return;
    for (int i = 0; i < command->nodeCount; i++)
        freeNode(command->nodes[i]);
    XtFree(reinterpret_cast<char *>(command->nodes));
    command->nodes = nullptr;
    command->nodeCount = 0;
}

int BuiltinParse(Widget parent, BuiltinCommand *command)
{
    if (!command)
        return 1;
    BuiltinFreeNodes(command);
    Parser p;
    p.parent = parent;
    p.lex.text = command->text ? command->text : "";
    p.advance();
    // command: one or more items.
    while (p.token == T_TEXT || p.token == T_BUILTIN)
        if (!p.item(&command->nodes, &command->nodeCount))
            break;
    if (p.token != T_END)
        p.failed = true; // a syntax error no rule catches: no message
    if (p.failed) {
        BuiltinFreeNodes(command);
        return 1;
    }
    return 0;
}

int BuiltinParseList(Widget parent, BuiltinCommand *commands, int count)
{
    for (int i = 0; i < count; i++)
        if (BuiltinParse(parent, &commands[i]))
            return 1;
    return 0;
}

const char *BuiltinArgument(const BuiltinNode *call, int n)
{
    if (!call || n < 0 || n >= call->argCount || !call->args[n] || !call->args[n]->text)
        return "";
    return call->args[n]->text;
}

char *BuiltinEvaluate(Widget widget, int flags, BuiltinNode *call, void *node, void *other)
{
    if (!call || call->kind != BUILTIN_CALL || !call->entry)
        return nullptr;
    for (int i = 0; i < call->argCount; i++) {
        BuiltinNode *arg = call->args[i];
        if (!arg || arg->kind != BUILTIN_CALL)
            continue;
        PrjLastError = 0;
        // An argument is the outer handler's to place: it is not quoted.
        char *result = BuiltinEvaluate(widget, flags & ~BUILTIN_FOR_SHELL, arg, node, other);
        XtFree(arg->text);
        arg->text = result;
        if (PrjLastError)
            return nullptr;
    }
    PrjLastError = 0;
    char *result = call->entry->proc(widget, flags, call, node, other);
    if (result && call->entry->fileName && (flags & BUILTIN_FOR_SHELL) && !(flags & BUILTIN_QUOTED_BY_CALLER))
        result = quoteFileName(result);
    return result;
}

char *BuiltinExpand(Widget widget, int flags, BuiltinCommand *command, void *node, void *other)
{
    if (!command)
        return nullptr;
    std::string line;
    for (int i = 0; i < command->nodeCount; i++) {
        BuiltinNode *piece = command->nodes[i];
        if (piece->kind == BUILTIN_TEXT) {
            line += piece->text ? piece->text : "";
            continue;
        }
        PrjLastError = 0;
        // The file name is quoted here, where the line so far tells
        // whether it stands inside quotes.
        char *result = BuiltinEvaluate(widget, flags | BUILTIN_QUOTED_BY_CALLER, piece, node, other);
        if (result && (flags & BUILTIN_FOR_SHELL) && piece->entry && piece->entry->fileName)
            result = quoteFileName(result, contextAtEnd(line));
        int status = PrjLastError;
        if (status && !(status == 2 && !(flags & (BUILTIN_STOP_ON_CANCEL | BUILTIN_STOP_ON_CANCEL2)))) {
            XtFree(result);
            return nullptr;
        }
        if (result && !status)
            line += result;
        XtFree(result);
    }
    PrjLastError = 0;
    return XtNewString(line.c_str());
}
