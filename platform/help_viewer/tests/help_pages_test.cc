// The help file: its reading, and a page for every help reference the
// program attaches to its windows.
#include <gtest/gtest.h>

#include "helpfile.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <cctype>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

TEST(HelpFile, PagesNamesAnchorsAndLinks)
{
    // One page with two names, a title and an anchor, and one with neither title nor second name.
    // The links cover the forms without text, with text, into the same page, and to a page that
    // does not exist.
    HelpFile f = HelpFileParse("@comment not shown\n"
                               "@page One\n@page First\n@title The first page\n\n"
                               "Intro line.\n@anchor Mid\nSee [[Two]] and [[Two#Deep|the deep part]].\n"
                               "@@page is text\n"
                               "@page Two\nSecond [[#Top]] [[Nowhere]].\n@anchor Deep\nDeep text.\n");
    ASSERT_EQ(f.pages.size(), 2u);
    const HelpPage *one = f.find("First");
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one, f.find("One"));
    EXPECT_EQ(one->title, "The first page");
    // Blank lines at the top go; a link without text shows its page's title.
    EXPECT_EQ(one->text, "Intro line.\nSee Two and the deep part.\n@page is text\n");
    // "Intro line." and its newline are 12 characters, and the @anchor line adds none, so Mid is
    // the offset where "See" begins.
    EXPECT_EQ(one->anchors.at("Mid"), 12);
    ASSERT_EQ(one->links.size(), 2u);
    EXPECT_EQ(one->links[0].page, "Two");
    // The offsets count in the shown text, not in the source with its brackets: "Two" runs from 16
    // to 19 and "the deep part" from 24 to 37, the ends exclusive.
    EXPECT_EQ(one->text.substr(one->links[0].start, one->links[0].end - one->links[0].start), "Two");
    EXPECT_EQ(one->links[1].anchor, "Deep");
    EXPECT_EQ(one->text.substr(one->links[1].start, one->links[1].end - one->links[1].start), "the deep part");
    const HelpPage *two = f.find("Two");
    ASSERT_NE(two, nullptr);
    // Without @title the first name serves as title.
    EXPECT_EQ(two->title, "Two");
    // The parser keeps a link whose anchor does not exist; finding such links is left to
    // EveryLinkLeadsToAPageAndPlace.
    EXPECT_EQ(two->links[0].page, "");
    EXPECT_EQ(two->links[0].anchor, "Top");
    EXPECT_EQ(f.find("Nowhere"), nullptr);

    // Search ignores case; pages with the word in the title come first.
    std::vector<const HelpPage *> hits = f.search("DEEP");
    // Both hits come from the text: "the deep part" in the first page and "Deep text." in the
    // second.
    ASSERT_EQ(hits.size(), 2u);
    hits = f.search("first");
    // Only the title holds this word, so the hit shows that titles are searched as well.
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_EQ(hits[0], one);
    EXPECT_TRUE(f.search("  ").empty());
    // Starting at 1 passes over the match at 0; the next one, in capitals, is at 4.
    EXPECT_EQ(HelpFind("abc ABC", "abc", 1), 4);
    EXPECT_EQ(HelpFind("abc", "x", 0), -1);
}

// ---------------------------------------------------------------- references

struct Ref {
    // where names the source the reference was found in and is used only in the failure message.
    std::string page, anchor, where;
};

// Turns a window title into its page name: "Project Log" becomes "ProjectLog".
std::string withoutBlanks(std::string s)
{
    std::string out;
    for (char c : s)
        if (c != ' ' && c != '\t')
            out += c;
    return out;
}

// The string literals in TEXT (escapes kept as written).
std::vector<std::string> literals(const std::string &text)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < text.size(); i++) {
        if (text[i] == '\'' && i + 2 < text.size()) { // a character constant such as '"'
            // Moves to the closing quote, and the loop then steps past it: 2 characters on for
            // '"', 3 for an escaped one such as '\n'. Otherwise the quote in '"' would be taken
            // for the start of a string.
            i += text[i + 1] == '\\' ? 3 : 2;
            continue;
        }
        if (text[i] != '"')
            continue;
        std::string lit;
        for (i++; i < text.size() && text[i] != '"'; i++) {
            // A backslash takes the next character along, so an escaped quote does not end the
            // literal. deskReference relies on the backslash being kept.
            if (text[i] == '\\' && i + 1 < text.size())
                lit += text[i++];
            lit += text[i];
        }
        out.push_back(lit);
    }
    return out;
}

// The cast is needed because isalnum is undefined for negative values, which a plain char may
// hold.
bool identChar(char c) { return isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// "Title|Page#Anchor": PAGE starts with a capital and holds letters and
// digits, ANCHOR letters, digits and '-'. Tips ("status|short tip") have
// blanks after the '|' and are no references.
bool deskReference(const std::string &lit, std::string *page, std::string *anchor)
{
    // "Make|Project#Run-1" gives page "Project" and anchor "Run-1", while "Save|Save the file"
    // fails at its first blank. PAGE and ANCHOR may be written even when the result is false, so
    // callers look at them only after true.
    size_t bar = lit.find('|');
    if (bar == std::string::npos || lit.find('\\') != std::string::npos)
        return false;
    std::string ref = lit.substr(bar + 1);
    size_t hash = ref.find('#');
    *page = ref.substr(0, hash);
    *anchor = hash == std::string::npos ? "" : ref.substr(hash + 1);
    if (page->empty() || !isupper(static_cast<unsigned char>((*page)[0])))
        return false;
    for (char c : *page)
        if (!isalnum(static_cast<unsigned char>(c)))
            return false;
    // A '#' with nothing after it is no reference, unlike a page without '#'.
    if (hash != std::string::npos && anchor->empty())
        return false;
    for (char c : *anchor)
        if (!isalnum(static_cast<unsigned char>(c)) && c != '-')
            return false;
    return true;
}

// The arguments of the call whose '(' is at OPEN, split at top-level commas.
std::vector<std::string> callArguments(const std::string &s, size_t open)
{
    // Starts with one empty argument, so the result is never empty and callers may read args[0]
    // unchecked. The call f(a, g(b, c), "x,y") gives three arguments; blanks and quotes stay in
    // them, and literals picks the strings out later.
    std::vector<std::string> args(1);
    // The three kinds of brackets share one count. A comma splits only at depth 1, and the bracket
    // that brings the count to 0 ends the call and is not kept.
    int depth = 1;
    bool inString = false;
    for (size_t i = open + 1; i < s.size() && depth; i++) {
        char c = s[i];
        if (inString) {
            args.back() += c;
            if (c == '\\' && i + 1 < s.size())
                args.back() += s[++i];
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
            args.back() += c;
        } else if (c == '(' || c == '[' || c == '{') {
            depth++;
            args.back() += c;
        } else if (c == ')' || c == ']' || c == '}') {
            if (--depth)
                args.back() += c;
        } else if (c == ',' && depth == 1) {
            args.emplace_back();
        } else {
            args.back() += c;
        }
    }
    return args;
}

// Finds NAME as plain text, so it may hold more than an identifier, such as "frame.create". Blanks
// may stand before the '('. A declaration has the same shape and is passed to USE as well.
void forEachCall(const std::string &s, const std::string &name,
                 const std::function<void(const std::vector<std::string> &)> &use)
{
    for (size_t at = s.find(name); at != std::string::npos; at = s.find(name, at + 1)) {
        // Here NAME is only the tail of a longer identifier. A longer one that begins with NAME
        // drops out below, as no '(' follows.
        if (at > 0 && identChar(s[at - 1]))
            continue;
        size_t open = at + name.size();
        while (open < s.size() && isspace(static_cast<unsigned char>(s[open])))
            open++;
        if (open < s.size() && s[open] == '(')
            use(callArguments(s, open));
    }
}

// Every help reference the program attaches, found in its sources:
// - desk titles "Title|Page#Anchor" (any string literal of that shape);
// - plain titles handed to the procedures that make desks (the help page
//   is the title without blanks);
// - pages given to XjtSetHelpData and showHelpPage, and the helpPages
//   tables;
// - the option pages, whose help page is the page's label: the IDE's own
//   pages and the tool pages of tarvel.cnf;
// - the revision-control options: the name of the options tool made from
//   the back ends (the title of its desk), and each back end's name (the
//   title of its own options) and long name (the label of its page), and
//   the labels of the back ends' own option pages.
std::vector<Ref> collectReferences(const fs::path &root)
{
    std::vector<Ref> refs;
    // Positions count from 0, so {3} is the fourth argument. A new procedure that takes a desk
    // title has to be added here, or its plain titles go unchecked.
    static const std::map<std::string, std::vector<size_t>> titleArgs = {
        {"CreateDesk", {3}},      {"PrjBrowseEntryDialog", {2}}, {"PrjListDialog", {1}},
        {"XjtSelectItemDialog", {1}}, {"XjtSelectListDialog", {1}}, {"inputa", {1}},
        {"inputb", {1}},          {"inputc", {1}},               {"inputd", {1}},
        {"inpute", {1}},          {"newPromptDesk", {1, 2}},     {"makeDesk", {1}},
        {"frame.create", {1}},    {"PrjNewProjectDialog", {1}},  {"makeOptionsDesk", {1}},
        {"prjPromptProc", {1}},   {"rcListDialogProc", {1}},
    };
    for (const char *dir : {"tarvel", "libtarvel", "platform", "vc_backends"}) {
        for (auto it = fs::recursive_directory_iterator(root / dir); it != fs::recursive_directory_iterator(); ++it) {
            std::string name = it->path().filename().string();
            if (it->is_directory() && (name == "tests" || name == "fuzz" || name == "bench")) {
                // Keeps the walk out of the whole directory, and so keeps the sample strings of
                // this very file from counting as references.
                it.disable_recursion_pending();
                continue;
            }
            std::string ext = it->path().extension().string();
            if (!it->is_regular_file() || (ext != ".cc" && ext != ".h"))
                continue;
            std::ifstream in(it->path());
            std::stringstream all;
            all << in.rdbuf();
            const std::string s = all.str();
            std::string where = fs::relative(it->path(), root).string();

            for (const std::string &lit : literals(s)) {
                std::string page, anchor;
                if (deskReference(lit, &page, &anchor))
                    refs.push_back({page, anchor, where});
            }
            for (const auto &call : titleArgs) {
                const auto &fn = call.first;
                const auto &positions = call.second;
                forEachCall(s, fn, [&](const std::vector<std::string> &args) {
                    for (size_t k : positions) {
                        if (k >= args.size())
                            continue;
                        // An argument may hold several literals, as in a choice between two
                        // titles; each of them needs its page.
                        std::vector<std::string> titles = literals(args[k]);
                        bool withRef = false;
                        for (const std::string &t : titles)
                            withRef = withRef || t.find('|') != std::string::npos;
                        if (withRef)
                            continue; // found as a desk reference above
                        for (const std::string &t : titles)
                            refs.push_back({withoutBlanks(t), "", where + " (" + fn + ")"});
                    }
                });
            }
            // The arguments from the second on are file, page and anchor. Values that are not
            // literals yield nothing, so a page held in a variable is not collected here.
            forEachCall(s, "XjtSetHelpData", [&](const std::vector<std::string> &args) {
                if (args.size() < 4)
                    return;
                std::vector<std::string> file = literals(args[1]), page = literals(args[2]),
                                         anchor = literals(args[3]);
                if (!file.empty() && (file[0] == "-man" || file[0] == "-MAN"))
                    return; // a manual page, not a page of ours
                for (const std::string &p : page) {
                    // The page is recorded alone and then with each anchor. Where the call chooses
                    // between two pages and two anchors, each page must have both anchors.
                    refs.push_back({p, "", where});
                    for (const std::string &a : anchor)
                        refs.push_back({p, a, where});
                }
            });
            forEachCall(s, "showHelpPage", [&](const std::vector<std::string> &args) {
                if (args.size() > 1)
                    for (const std::string &p : literals(args[1]))
                        refs.push_back({p, "", where});
            });
            // A table is read up to the first '}', so it has to be a flat list of strings.
            for (size_t at = s.find("helpPages[] = {"); at != std::string::npos;
                 at = s.find("helpPages[] = {", at + 1))
                for (const std::string &p : literals(s.substr(at, s.find('}', at) - at)))
                    refs.push_back({p, "", where});
            if (where.rfind("tarvel/revctl/", 0) == 0)
                forEachCall(s, "tool->name = XtNewString", [&](const std::vector<std::string> &args) {
                    for (const std::string &t : literals(args[0]))
                        refs.push_back({withoutBlanks(t), "", where + " (options tool)"});
                });
            for (size_t at = s.find("RCSModuleDescription "); at != std::string::npos;
                 at = s.find("RCSModuleDescription ", at + 1)) {
                // Only a definition with an initializer goes on. For a declaration the first of
                // these characters is ';', for a function it is '(', and both are passed over.
                size_t open = s.find_first_of("={;(", at);
                if (open == std::string::npos || s.compare(open, 3, "= {") != 0)
                    continue;
                std::vector<std::string> names = literals(s.substr(open, s.find('}', open) - open));
                // The first string is the back end's name, whose blanks are dropped like those of
                // a desk title. The second is a page label and is kept as written, as in "CVS
                // (Concurrent Version System)".
                if (names.size() >= 2) {
                    refs.push_back({withoutBlanks(names[0]), "", where + " (back end)"});
                    refs.push_back({names[1], "", where + " (back end page)"});
                }
            }
            if (where.rfind("vc_backends/", 0) == 0)
                forEachCall(s, "division", [&](const std::vector<std::string> &args) {
                    std::vector<std::string> title = args.size() > 1 ? literals(args[1]) : std::vector<std::string>();
                    if (!title.empty())
                        refs.push_back({title[0], "", where + " (back end's options page)"});
                });
            // PAGE is too common a word to look for in other files. The second argument holds the
            // label, which names the help page with its blanks.
            if (name == "options.cc")
                forEachCall(s, "PAGE", [&](const std::vector<std::string> &args) {
                    std::vector<std::string> title = args.size() > 1 ? literals(args[1]) : std::vector<std::string>();
                    if (!title.empty())
                        refs.push_back({title[0], "", where + " (options page)"});
                });
        }
    }
    std::ifstream cnf(root / "config" / "tarvel.cnf");
    std::string line;
    while (std::getline(cnf, line)) {
        std::vector<std::string> label = literals(line);
        // Only lines that begin a division count, and the first quoted string on such a line is
        // the label.
        if (line.rfind(".Begin Division ", 0) == 0 && !label.empty())
            refs.push_back({label[0], "", "config/tarvel.cnf (tool page)"});
    }
    return refs;
}

HelpFile installedHelp()
{
    HelpFile help;
    std::string error;
    // EXPECT and not ASSERT: the ASSERT macros return without a value, which a function with a
    // result does not allow. After a failed read the caller goes on with whatever HELP holds.
    EXPECT_TRUE(HelpFileRead(std::string(TARVEL_TEST_ROOT) + "/tarvel.help", &help, &error)) << error;
    return help;
}

TEST(HelpPages, EveryHelpReferenceOfTheProgramHasItsPage)
{
    HelpFile help = installedHelp();
    std::vector<Ref> refs = collectReferences(TARVEL_SOURCE_TREE);
    // The check below needs this: a collection that found nothing would leave MISSING empty, and
    // the test would pass without having compared anything.
    std::set<std::string> pages;
    for (const Ref &r : refs)
        pages.insert(r.page);
    // The collection finds the references of the main windows and dialogs.
    for (const char *known : {"ProjectsManager", "ProjectWindow", "WorkingWithPrj", "NodeInfo", "NewFolder",
                              "DeleteFileList", "tutorials", "Grep", "ProjectLog", "RCS", "ProcessStatus",
                              "Set general options", "Make options", "AddFiles", "SelectTool",
                              "RevisionControlOptions", "CVS (Concurrent Version System)", "Initial"})
        EXPECT_TRUE(pages.count(known)) << "the collection misses the reference " << known;
    // Gathered over all references, so one run reports every gap together with its source.
    std::string missing;
    for (const Ref &r : refs) {
        const HelpPage *page = help.find(r.page);
        if (!page)
            missing += "  page \"" + r.page + "\" (" + r.where + ")\n";
        else if (!r.anchor.empty() && !page->anchors.count(r.anchor))
            missing += "  anchor \"" + r.anchor + "\" of page \"" + r.page + "\" (" + r.where + ")\n";
    }
    EXPECT_TRUE(missing.empty()) << "help references without their place in tarvel.help:\n" << missing;
}

TEST(HelpPages, EveryLinkLeadsToAPageAndPlace)
{
    HelpFile help = installedHelp();
    // The viewer asks for this page when a request names none.
    ASSERT_NE(help.find("Contents"), nullptr);
    std::string broken;
    std::set<std::string> names;
    for (const HelpPage &page : help.pages) {
        // A name must be unique in the whole file, since find returns a single page for it.
        for (const std::string &n : page.names)
            if (!names.insert(n).second)
                broken += "  page name \"" + n + "\" twice\n";
        for (const HelpLink &link : page.links) {
            // An empty page name means the page that holds the link, so its anchor is looked up
            // there.
            const HelpPage *to = link.page.empty() ? &page : help.find(link.page);
            if (!to)
                broken += "  " + page.names.front() + " -> page \"" + link.page + "\"\n";
            else if (!link.anchor.empty() && !to->anchors.count(link.anchor))
                broken += "  " + page.names.front() + " -> \"" + link.page + "#" + link.anchor + "\"\n";
        }
        EXPECT_GT(page.text.size(), 80u) << "page " << page.names.front() << " says next to nothing";
    }
    EXPECT_TRUE(broken.empty()) << "broken links in tarvel.help:\n" << broken;
}

// The first-day tutorial walks the whole way.
TEST(HelpPages, TutorialCoversTheFirstDay)
{
    HelpFile help = installedHelp();
    const HelpPage *tutorial = help.find("tutorials");
    ASSERT_NE(tutorial, nullptr);
    // HelpFind ignores case and matches inside words, so "Run" is also found in "running". The
    // order of the steps is not checked.
    for (const char *step : {"Import Project", "Make", "error", "F5", "Alt+N", "Run", "F6", "Check-In", "F9"})
        EXPECT_GE(HelpFind(tutorial->text, step, 0), 0) << "the tutorial never mentions " << step;
}

} // namespace
