// Builtin calls in tool commands: parsing with arities and error reports,
// evaluation through the handlers, and file names that stay one word for
// /bin/sh.
#include <gtest/gtest.h>

#include "base/strpkg.h"
#include "builtins.h"
#include "toolcnf.h"

#include <X11/Intrinsic.h>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Each parsing test turns command text into nodes with BuiltinParse, writes them back as a compact
// string and compares that with the expected one, along with the messages gathered here through
// appMessageHook. The evaluation tests first register handlers by name, then expand a parsed
// command for a Node whose fields those handlers read. The message list, the hook, the handler
// table and PrjLastError are shared by all tests, so the fixtures set up and reset the first three
// around each one.
std::vector<std::string> shown;

// Any kind other than a warning gets "E:", so an expected message checks the severity as well as
// the wording.
void capture(int kind, const char *text) { shown.push_back((kind == APP_MSG_WARNING ? "W:" : "E:") + std::string(text)); }

// Recurses into the arguments, so a nested call shows as nested parentheses and a wrong tree shape
// changes the string.
std::string render(const BuiltinNode *n)
{
    // Quotes inside the text are not escaped: a text holding just one double quote comes out as
    // three.
    if (n->kind == BUILTIN_TEXT)
        return "\"" + std::string(n->text ? n->text : "") + "\"";
    std::string s = (n->entry ? n->entry->name : "?") + std::string("(");
    for (int i = 0; i < n->argCount; i++)
        s += (i ? ", " : "") + render(n->args[i]);
    return s + ")";
}

// The pieces of a parsed command, or "FAILED".
std::string parse(const char *text)
{
    // The text is a heap copy because it is released with XtFree below.
    BuiltinCommand c{nullptr, 0, XtNewString(text)};
    std::string out;
    if (BuiltinParse(nullptr, &c)) {
        out = "FAILED";
        // A failed parse must leave no nodes behind; otherwise the loop below would append pieces
        // to "FAILED".
        EXPECT_EQ(c.nodeCount, 0);
    }
    for (int i = 0; i < c.nodeCount; i++)
        out += (i ? " " : "") + render(c.nodes[i]);
    // Freeing the nodes does not release the text, which stays the caller's to free.
    BuiltinFreeNodes(&c);
    XtFree(c.text);
    return out;
}

class Builtins : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The list outlives a test, so messages of an earlier one would otherwise be compared
        // here.
        shown.clear();
        appMessageHook = capture;
    }
    void TearDown() override { appMessageHook = nullptr; }
};

TEST_F(Builtins, CommandsParseIntoTextsAndCalls)
{
    struct Case {
        const char *command;
        const char *pieces;
        // Compared whole, in order; an empty list demands that the command parses silently.
        std::vector<std::string> messages;
    } cases[] = {
        {"make #TarvelNodeName(@)", "\"make \" TarvelNodeName(\"@\")", {}},
        {"cc #TarvelNodeName( @ ) -o x", "\"cc \" TarvelNodeName(\"@\") \" -o x\"", {}},
        {"#TarvelEdit", "TarvelEdit()", {}},
        {"#TarvelEdit()", "TarvelEdit()", {}},
        // White space after a name is dropped; what follows a call without
        // parentheses is read up to the next comma or parenthesis.
        {"#TarvelPrjSrcDir /src", "TarvelPrjSrcDir() \"/src\"", {}},
        {"#TarvelTerminal(\"My  title\", #TarvelExecute)", "TarvelTerminal(\"My  title\", TarvelExecute())", {}},
        {"#TarvelCompiledNodeName(,b,c)", "TarvelCompiledNodeName(\"\", \"b\", \"c\")", {}},
        {"#TarvelCompiledNodeName(-o, lib, \" \")", "TarvelCompiledNodeName(\"-o\", \"lib\", \" \")", {}},
        {"echo (a, b) done", "\"echo (a, b) done\"", {}},
        {"$(MAKE)#TarvelCompiledNodeName(,\" \",\" \")",
         "\"$(MAKE)\" TarvelCompiledNodeName(\"\", \" \", \" \")", {}},
        {"#TarvelTerminal(t, #TarvelNodeName(*))", "TarvelTerminal(\"t\", TarvelNodeName(\"*\"))", {}},
        {"#TarvelTerminal(#TarvelNodeName(*), #TarvelExecute)#TarvelRunParams()\"",
         "TarvelTerminal(TarvelNodeName(\"*\"), TarvelExecute()) TarvelRunParams() \"\"\"", {}},
        // Errors: each reported, the command left without pieces.
        {"#TarvelNodeName", "FAILED", {"E:Not enough arguments to `TarvelNodeName'."}},
        {"#TarvelNodeName()", "FAILED", {"E:Not enough arguments to `TarvelNodeName'."}},
        {"#TarvelEdit(x)", "FAILED", {"W:Too many arguments to `TarvelEdit'."}},
        {"#TarvelNodeName(@", "FAILED", {"W:Missing close paren."}},
        {"#TarvelCompiledNodeName(a,,c)", "FAILED", {"W:Missing close paren."}},
        {"#TarvelNodeName(\"\"x)", "FAILED", {"W:Missing close paren."}},
        // An argument list closed but never opened.
        {"#TarvelNodeName a)", "FAILED", {"W:Missing open paren."}},
        {"#TarvelCompiledNodeName a, b, c)", "FAILED", {"W:Missing open paren."}},
        {"#TarvelExecute)", "FAILED", {"W:Missing open paren."}},
        {"#TarvelNoSuch(1)", "FAILED", {"W:Can't find builtin: `TarvelNoSuch'."}},
        {"echo #Target", "FAILED", {"W:Can't find builtin: `Target'."}},
        {"#TarvelNoSuch #TarvelEdit(1) #TarvelExecute", "FAILED",
         {"W:Can't find builtin: `TarvelNoSuch'.", "W:Too many arguments to `TarvelEdit'."}},
    };
    for (const Case &c : cases) {
        // SetUp clears the list once per test, not once per row.
        shown.clear();
        EXPECT_EQ(parse(c.command), c.pieces) << c.command;
        // The last row expects two messages from one command, so parsing must go on past the first
        // bad call to report the second.
        EXPECT_EQ(shown, c.messages) << c.command;
    }
}

TEST_F(Builtins, ListStopsAtTheFirstFailure)
{
    // The third entry is wrong too. Were it parsed, its "Not enough arguments" message would join
    // the one expected below.
    BuiltinCommand list[3] = {{nullptr, 0, XtNewString("a #TarvelEdit")},
                              {nullptr, 0, XtNewString("#TarvelView(1)")},
                              {nullptr, 0, XtNewString("#TarvelNodeName")}};
    EXPECT_EQ(BuiltinParseList(nullptr, list, 3), 1);
    // The entry before the failure keeps its pieces: the text "a " and the call.
    EXPECT_EQ(list[0].nodeCount, 2);
    EXPECT_EQ(shown, std::vector<std::string>{"W:Too many arguments to `TarvelView'."});
    for (BuiltinCommand &c : list) {
        BuiltinFreeNodes(&c);
        XtFree(c.text);
    }
    EXPECT_EQ(BuiltinLookup("TarvelExecute")->args, 0);
    EXPECT_EQ(BuiltinLookup("TarvelTerminal")->args, 2);
    // Names are matched with regard to case, and an unknown one gives null.
    EXPECT_EQ(BuiltinLookup("tarvelexecute"), nullptr);
}

// ---------------------------------------------------------------- evaluation

struct Node {
    std::string path, srcDir, params;
    bool cancelParams = false;
    // When not 0, execute stores it in PrjLastError but still returns text, so the failure shows
    // only in that variable.
    int failure = 0;
};

char *nodeName(Widget, int, BuiltinNode *call, void *node, void *)
{
    auto *n = static_cast<Node *>(node);
    std::string p = n->path, form = BuiltinArgument(call, 0);
    // For "*" the folder and the last extension go: "/p/prog.bin" becomes "prog". Any other form
    // gives the whole path.
    if (form == "*")
        p = std::filesystem::path(p).stem().string();
    return XtNewString(p.c_str());
}
char *srcDir(Widget, int, BuiltinNode *, void *node, void *) { return XtNewString(static_cast<Node *>(node)->srcDir.c_str()); }
char *execute(Widget, int, BuiltinNode *, void *node, void *)
{
    auto *n = static_cast<Node *>(node);
    if (n->failure)
        PrjLastError = n->failure;
    return XtNewString((n->path + " ").c_str());
}
// Like the project's handler: the name quoted for the shell, the blanks
// around it not.
char *compiled(Widget, int flags, BuiltinNode *, void *node, void *)
{
    std::string name = static_cast<Node *>(node)->srcDir + "/x.o";
    // This handler quotes for itself. nodeName and srcDir ignore the flags, and the shell test
    // relies on the expansion to quote their results.
    if (flags & BUILTIN_FOR_SHELL) {
        char *quoted = XjtShellQuote(name.c_str());
        name = quoted;
        XtFree(quoted);
    }
    // Blanks outside the quotes part the name from text written right against the call, so "/sub",
    // the name and "x" reach the shell as three words.
    return XtNewString((" " + name + " ").c_str());
}
char *runParams(Widget, int, BuiltinNode *, void *node, void *)
{
    auto *n = static_cast<Node *>(node);
    // A cancel is both a null result and the code 2 in PrjLastError.
    if (n->cancelParams) {
        PrjLastError = 2;
        return nullptr;
    }
    return XtNewString(n->params.c_str());
}
char *terminal(Widget, int, BuiltinNode *call, void *, void *)
{
    return XtNewString(("[" + std::string(BuiltinArgument(call, 0)) + "|" + BuiltinArgument(call, 1) + "]").c_str());
}

class Evaluation : public Builtins {
protected:
    void SetUp() override
    {
        Builtins::SetUp();
        BuiltinSetHandler("TarvelNodeName", nodeName);
        BuiltinSetHandler("TarvelPrjSrcDir", srcDir);
        BuiltinSetHandler("TarvelExecute", execute);
        BuiltinSetHandler("TarvelCompiledNodeName", compiled);
        BuiltinSetHandler("TarvelRunParams", runParams);
        BuiltinSetHandler("TarvelTerminal", terminal);
    }
    void TearDown() override
    {
        // The handler table outlasts the fixture, so each name registered in SetUp must be cleared
        // here.
        for (const char *name : {"TarvelNodeName", "TarvelPrjSrcDir", "TarvelExecute", "TarvelCompiledNodeName",
                                 "TarvelRunParams", "TarvelTerminal"})
            BuiltinSetHandler(name, nullptr);
        Builtins::TearDown();
    }
    // The command line of TEXT for NODE; "NULL" when the expansion failed.
    std::string expand(const char *text, Node &node, int flags = 0)
    {
        BuiltinCommand c{nullptr, 0, XtNewString(text)};
        // EXPECT rather than ASSERT, since ASSERT can't be used in a function that returns a
        // value.
        EXPECT_EQ(BuiltinParse(nullptr, &c), 0) << text;
        char *line = BuiltinExpand(nullptr, flags, &c, &node, nullptr);
        std::string out = line ? line : "NULL";
        // XtFree accepts null, so a failed expansion needs no check.
        XtFree(line);
        BuiltinFreeNodes(&c);
        XtFree(c.text);
        return out;
    }
};

TEST_F(Evaluation, CallsAreEvaluatedInnermostFirst)
{
    Node n{"/p/prog.bin", "/src", "-v", false, 0};
    // The arguments give "prog" and "/p/prog.bin " with its blank, terminal joins them in
    // brackets, then "-v" and the lone quote follow.
    EXPECT_EQ(expand("#TarvelTerminal(#TarvelNodeName(*), #TarvelExecute)#TarvelRunParams()\"", n),
              "[prog|/p/prog.bin ]-v\"");
    // TarvelEdit has no handler here and adds nothing; the blank before it is gone from the end of
    // the line.
    EXPECT_EQ(expand("run #TarvelPrjSrcDir /bin #TarvelEdit", n), "run /src/bin");
    // A cancel drops that call's result unless the flags stop on it.
    n.cancelParams = true;
    // Both neighbouring texts keep their blank, hence two in a row.
    EXPECT_EQ(expand("x #TarvelRunParams() y", n), "x  y");
    EXPECT_EQ(expand("x #TarvelRunParams() y", n, BUILTIN_STOP_ON_CANCEL), "NULL");
    EXPECT_EQ(expand("x #TarvelRunParams() y", n, BUILTIN_STOP_ON_CANCEL2), "NULL");
    EXPECT_EQ(PrjLastError, 2);
    // A failing argument stops the call before its handler.
    n.failure = 5;
    // Flags are 0 here, so unlike a cancel this error stops the expansion without being asked to.
    EXPECT_EQ(expand("#TarvelTerminal(t, #TarvelExecute)", n), "NULL");
    EXPECT_EQ(PrjLastError, 5);
}

// What /bin/sh -c LINE writes on its standard output.
std::string shellOutput(const std::string &line)
{
    std::string out;
    // popen runs its string through a shell of its own, so LINE is quoted once for that one and
    // parsed only by the inner /bin/sh.
    char *quoted = XjtShellQuote(line.c_str());
    FILE *p = popen(("/bin/sh -c " + std::string(quoted)).c_str(), "r");
    XtFree(quoted);
    if (p) {
        char buf[1024];
        size_t k;
        while ((k = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, k);
        // A command that exits with an error fails the test even if its output is right.
        EXPECT_EQ(pclose(p), 0) << line;
    }
    return out;
}

// File names from builtins reach the shell as one word each, whatever
// blanks, quotes or command substitutions they hold.
TEST_F(Evaluation, FileNamesStayOneWordForTheShell)
{
    // A writable array, because mkdtemp fills in the X characters in place.
    char tmpl[] = "/tmp/tarvel-builtins-XXXXXX";
    std::string dir = mkdtemp(tmpl);
    // If either substitution in this name were run by the shell, it would create a file that the
    // checks below look for.
    Node n{dir + "/my prog's $(touch " + dir + "/pwned) `touch " + dir + "/pwned2`.c", dir + "/src dir", "", false, 0};
    // printf repeats its format for each argument, so every word comes out on its own line in
    // angle brackets and a split name would show as extra lines.
    std::string line = expand("printf '<%s>\\n' #TarvelNodeName(@) #TarvelPrjSrcDir /sub#TarvelCompiledNodeName(a,b,c)x",
                              n, BUILTIN_FOR_SHELL);
    EXPECT_EQ(shellOutput(line), "<" + n.path + ">\n<" + n.srcDir + "/sub>\n<" + n.srcDir + "/x.o>\n<x>\n") << line;
    // Inside double or single quotes of the command the name stays one
    // word of the quoted text.
    line = expand("printf '<%s>\\n' \"dq #TarvelNodeName(@) #TarvelPrjSrcDir()\" 'sq #TarvelNodeName(@)'", n,
                  BUILTIN_FOR_SHELL);
    // Two lines only: the first quoted text holds both names and the blank between them as one
    // word.
    EXPECT_EQ(shellOutput(line), "<dq " + n.path + " " + n.srcDir + ">\n<sq " + n.path + ">\n") << line;
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned"));
    EXPECT_FALSE(std::filesystem::exists(dir + "/pwned2"));
    // Without a shell the names are left as they are.
    EXPECT_EQ(expand("#TarvelPrjSrcDir", n), n.srcDir);
    std::filesystem::remove_all(dir);
}

} // namespace
