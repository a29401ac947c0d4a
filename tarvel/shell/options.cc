// The IDE's own options as start-up and quit need them: the option text of
// the ini section "Tarvel Options" (or of TARVEL_DEFAULT_OPTIONS when the
// section is missing), kept in memory from start-up and written back by the
// quit. The options dialog's pages build on the same words.
#include <cstdlib>
#include <string>
#include <vector>

#include "base/ini.h"
#include "shell.h"

namespace {

std::vector<std::string> &words = *new std::vector<std::string>;
bool known;   // an options text was read or an option was set

// The settings of the options pages that start-up and quit read, as they
// are before anything was saved.
const char *defaults = "-espn 9095 -vspn 9090 -save_on_term -save -logo -btn1_dnd -tips -mb -tb -sb -sp 5";

std::vector<std::string> split(const std::string &text)
{
    std::vector<std::string> out;
    size_t at = 0;
    while ((at = text.find_first_not_of(" \t\n", at)) != std::string::npos) {
        size_t end = text.find_first_of(" \t\n", at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        at = end;
    }
    return out;
}

// The index of the word name, or -1.
int find(const char *name)
{
    for (size_t i = 0; i < words.size(); i++)
        if (words[i] == name)
            return (int)i;
    return -1;
}

} // namespace

void AppLoadOptions(void)
{
    words.clear();
    known = false;
    char **keys = nullptr, **values = nullptr;
    int count = 0;
    std::string text;
    if (XjtReadIni(appIniPath.c_str(), "Tarvel Options", &keys, &values, &count)) {
        // One entry is the whole option string; several are one a page.
        for (int i = 0; i < count; i++) {
            if (values[i])
                text += std::string(text.empty() ? "" : " ") + values[i];
            free(keys[i]);
            free(values[i]);
        }
        free(keys);
        free(values);
        known = true;
        words = split(text);
        return;
    }
    // The defaults, and over them TARVEL_DEFAULT_OPTIONS: its flags are
    // switched on and its values replace the defaults'.
    words = split(defaults);
    known = true;
    const char *env = getenv("TARVEL_DEFAULT_OPTIONS");
    std::vector<std::string> extra = split(env ? env : "");
    for (size_t i = 0; i < extra.size(); i++) {
        if (extra[i][0] != '-')
            continue;
        if (i + 1 < extra.size() && extra[i + 1][0] != '-') {
            AppSetOptionText(extra[i].c_str(), extra[i + 1].c_str());
            i++;
        } else {
            AppSetOptionFlag(extra[i].c_str(), True);
        }
    }
}

int AppOptionFlag(const char *name)
{
    if (!known)
        return -1;
    return find(name) >= 0;
}

void AppSetOptionFlag(const char *name, Boolean on)
{
    known = true;
    int at = find(name);
    if (on && at < 0)
        words.push_back(name);
    else if (!on && at >= 0)
        words.erase(words.begin() + at);
}

std::string AppOptionText(const char *name)
{
    int at = find(name);
    if (at < 0 || at + 1 >= (int)words.size() || words[at + 1][0] == '-')
        return "";
    return words[at + 1];
}

long AppOptionNumber(const char *name) { return strtol(AppOptionText(name).c_str(), nullptr, 10); }

void AppSetOptionNumber(const char *name, long value) { AppSetOptionText(name, std::to_string(value).c_str()); }

void AppSetOptionText(const char *name, const char *text)
{
    known = true;
    int at = find(name);
    if (at < 0) {
        words.push_back(name);
        words.push_back(text);
    } else if (at + 1 < (int)words.size() && words[at + 1][0] != '-') {
        words[at + 1] = text;
    } else {
        words.insert(words.begin() + at + 1, text);
    }
}

std::string AppOptionsString(void)
{
    std::string text;
    for (const std::string &w : words)
        text += (text.empty() ? "" : " ") + w;
    return text;
}

void AppWriteOptions(void)
{
    if (!known)
        return;
    std::string text = AppOptionsString();
    const char *key = "Options", *value = text.c_str();
    XjtDeleteIni(appIniPath.c_str(), "Tarvel Options", nullptr, nullptr);
    XjtWriteIni(appIniPath.c_str(), "Tarvel Options", &key, &value, 1);
}
