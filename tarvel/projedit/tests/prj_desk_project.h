// The C project of the desk tests in a project window, with the questions
// it asks recorded and answered as the test says.
#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "prjcreate.h"
#include "prjeditor.h"
#include "prjprint.h"
#include "itemviews/PrjDesk.h"
#include "prj_cproject.h"

namespace {

std::vector<std::string> questions;
int answer = 1;
std::vector<std::vector<std::string>> lists;

[[maybe_unused]] int recordQuestion(Widget, const char *, int, const char *text)
{
    questions.push_back(text);
    return answer;
}

[[maybe_unused]] Boolean approve(Widget, const char *, char **entries, int count)
{
    lists.emplace_back(entries, entries + count);
    return True;
}

// The questions with buttons and the toggle: the text, then the button
// pressed and the toggle set as the test says.
std::vector<std::string> toggleQuestions;
int toggleAnswer = 1;
Boolean toggleSet = False;

[[maybe_unused]] int recordToggleQuestion(Widget, const char *text, const char *, int, Boolean *toggle)
{
    toggleQuestions.push_back(text);
    if (toggle)
        *toggle = toggleSet;
    return toggleAnswer;
}

struct Project : ConfiguredProject {
    explicit Project(const char *working = nullptr) : ConfiguredProject("cproj", "app.mak", working)
    {
        prjDeleteQuestionProc = recordToggleQuestion;
        toggleQuestions.clear();
        toggleAnswer = 1;
        toggleSet = False;
        prjConditProc = recordQuestion;
        prjConfirmFileListProc = approve;
        questions.clear();
        lists.clear();
        answer = 1;
    }
    // A directory "dropped" with a file NAME.c saying "dropped NAME" for
    // each name.
    std::string dropped(const std::vector<std::string> &names)
    {
        std::string from = dir + "/dropped";
        mkdir(from.c_str(), 0755);
        for (const std::string &n : names)
            std::ofstream(from + "/" + n + ".c") << "dropped " << n << "\n";
        return from;
    }
    // Reserves NODE on the desk and selects its desk item too.
    void reserve(NodeItem *node, bool selectItem = true)
    {
        ASSERT_EQ(PrjCreateWorkingFile(node), 0);
        PrjAddDeskItem(node);
        auto *item = static_cast<l_node *>(PrjNodeGetDeskItem(node));
        ASSERT_TRUE(item);
        if (selectItem)
            XmPrjDeskSelectItem(window->w.desk, item);
        window->w.currentView = window->w.desk;
    }
};

// The properties notebooks asked for: the node and the page.
std::vector<std::pair<NodeItem *, int>> notebooks;
[[maybe_unused]] int recordNotebook(NodeItem *node, int pages)
{
    notebooks.emplace_back(node, pages);
    return 1;
}

[[maybe_unused]] void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path) << text;
}

[[maybe_unused]] std::string readFile(const std::string &path)
{
    return run("cat '" + path + "'");
}

[[maybe_unused]] bool exists(const std::string &path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

} // namespace
