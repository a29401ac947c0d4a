// The help file's pages.
#include "helpfile.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

namespace {

bool startsWith(const std::string &s, const char *prefix) { return s.rfind(prefix, 0) == 0; }

// Strips blanks, tabs and carriage returns from both ends; a string of nothing else comes back
// empty.
std::string trimmed(const std::string &s)
{
    size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return "";
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

std::string lower(std::string s)
{
    // Works byte by byte, so the length stays the same and a position found in the lowered copy
    // also holds in the original. The cast keeps bytes above 127 from reaching tolower as negative
    // values, which is undefined.
    for (char &c : s)
        c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

// Appends LINE to PAGE's text, turning its links into their texts; a link
// without a text shows its page's title (from TITLES, by page name).
void addLine(HelpPage &page, const std::string &line, const std::map<std::string, std::string> &titles)
{
    size_t at = 0;
    while (at < line.size()) {
        size_t open = line.find("[[", at);
        // A "[[" with no "]]" after it on the same line is no link: the rest of the line is copied
        // as it stands.
        size_t close = open == std::string::npos ? std::string::npos : line.find("]]", open + 2);
        if (close == std::string::npos) {
            page.text += line.substr(at);
            break;
        }
        page.text += line.substr(at, open - at);
        std::string inner = line.substr(open + 2, close - open - 2);
        HelpLink link;
        size_t bar = inner.find('|');
        // "[[setup#paths|Paths]]" gives target "setup#paths", page "setup", anchor "paths" and
        // text "Paths". The target is trimmed, the text is not.
        std::string target = trimmed(bar == std::string::npos ? inner : inner.substr(0, bar));
        link.text = bar == std::string::npos ? "" : inner.substr(bar + 1);
        size_t hash = target.find('#');
        link.page = hash == std::string::npos ? target : target.substr(0, hash);
        link.anchor = hash == std::string::npos ? "" : target.substr(hash + 1);
        // An empty text after the bar counts as none. A link with an anchor, or to a page no one
        // named, shows its target as written.
        if (link.text.empty()) {
            auto title = titles.find(link.page);
            link.text = title != titles.end() && link.anchor.empty() ? title->second : target;
        }
        // Start and end are byte offsets into the page's text, end exclusive, so they must be
        // taken right around the append.
        link.start = static_cast<long>(page.text.size());
        page.text += link.text;
        link.end = static_cast<long>(page.text.size());
        page.links.push_back(link);
        at = close + 2;
    }
    page.text += '\n';
}

} // namespace

// The first page with the name wins. The pointer leads into pages, so it lasts only until that
// vector changes.
const HelpPage *HelpFile::find(const std::string &name) const
{
    for (const HelpPage &page : pages)
        for (const std::string &n : page.names)
            if (n == name)
                return &page;
    return nullptr;
}

// Pages with the word in their title come before those with it only in their text, each group in
// file order. A blank word finds nothing.
std::vector<const HelpPage *> HelpFile::search(const std::string &word) const
{
    std::vector<const HelpPage *> inTitle, inText;
    std::string w = trimmed(word);
    if (w.empty())
        return inTitle;
    for (const HelpPage &page : pages) {
        if (HelpFind(page.title, w, 0) >= 0)
            inTitle.push_back(&page);
        else if (HelpFind(page.text, w, 0) >= 0)
            inText.push_back(&page);
    }
    inTitle.insert(inTitle.end(), inText.begin(), inText.end());
    return inTitle;
}

long HelpFind(const std::string &text, const std::string &word, long from)
{
    // A start equal to the text's length is allowed and finds nothing.
    if (word.empty() || from < 0 || static_cast<size_t>(from) > text.size())
        return -1;
    std::string t = lower(text), w = lower(word);
    size_t at = t.find(w, static_cast<size_t>(from));
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

// Goes over the lines twice, because a link may show the title of a page further down. Both passes
// must count pages alike, or texts would land under the wrong names.
HelpFile HelpFileParse(const std::string &text)
{
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) {
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            lines.push_back(line);
        }
    }
    // First the pages' names and titles, which links show.
    HelpFile file;
    bool naming = false; // the last line was an @page line
    for (const std::string &line : lines) {
        if (startsWith(line, "@page ")) {
            // Consecutive @page lines name one page: "@page a", "@page b" make a single page with
            // two names. Any other line between them, even a blank one, starts a second page.
            if (!naming)
                file.pages.emplace_back();
            file.pages.back().names.push_back(trimmed(line.substr(6)));
            naming = true;
            continue;
        }
        naming = false;
        if (!file.pages.empty() && startsWith(line, "@title "))
            file.pages.back().title = trimmed(line.substr(7));
    }
    std::map<std::string, std::string> titles;
    for (HelpPage &page : file.pages) {
        if (page.title.empty())
            page.title = page.names.front();
        for (const std::string &name : page.names)
            titles.emplace(name, page.title);
    }
    // Then their texts.
    long index = -1;
    naming = false;
    for (const std::string &line : lines) {
        if (startsWith(line, "@page ")) {
            // Moves on only at the first @page line of a run, matching the pages made above.
            index += naming ? 0 : 1;
            naming = true;
            continue;
        }
        naming = false;
        // Lines before the first @page belong to no page and are dropped.
        if (index < 0 || startsWith(line, "@comment") || startsWith(line, "@title "))
            continue;
        HelpPage &page = file.pages[static_cast<size_t>(index)];
        // An anchor is the offset at which the next text added will start. A line beginning "@@"
        // loses one "@", so a page can show a line that starts with a directive.
        if (startsWith(line, "@anchor "))
            page.anchors[trimmed(line.substr(8))] = static_cast<long>(page.text.size());
        else if (page.text.empty() && trimmed(line).empty())
            continue; // blank lines at the top of a page
        else
            addLine(page, startsWith(line, "@@") ? line.substr(1) : line, titles);
    }
    return file;
}

bool HelpFileRead(const std::string &path, HelpFile *file, std::string *error)
{
    // When the file cannot be opened, *file is left as it was; error may be null.
    std::ifstream in(path);
    if (!in) {
        if (error)
            *error = "Cannot read the help file " + path + ".";
        return false;
    }
    std::stringstream all;
    // An empty file adds nothing here and parses to a help file without pages, which still counts
    // as read.
    all << in.rdbuf();
    *file = HelpFileParse(all.str());
    return true;
}
