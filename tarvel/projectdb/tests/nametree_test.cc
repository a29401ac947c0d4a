// Name trees: value lists, single pointers, visiting order.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "pdb_test_support.h"

TEST(NameTree, ValueListsAndUniqueAdds)
{
    PdbNameTree *root = nullptr;
    EXPECT_EQ(PdbNameTreeAdd(&root, "k", 5, 1), 1);
    EXPECT_EQ(PdbNameTreeAdd(&root, "k", 7, 1), 2);
    EXPECT_EQ(PdbNameTreeAdd(&root, "k", 7, 1), 2);
    EXPECT_EQ(PdbNameTreeAdd(&root, "k", 7, 0), 3);
    int count = -1;
    int *ids = static_cast<int *>(PdbNameTreeFind(root, "k", &count));
    ASSERT_NE(ids, nullptr);
    EXPECT_EQ(std::vector<int>(ids, ids + count), (std::vector<int>{5, 7, 7}));
    count = 99;
    EXPECT_EQ(PdbNameTreeFind(root, "absent", &count), nullptr);
    EXPECT_EQ(count, 99);
    PdbNameTreeFree(&root);
    EXPECT_EQ(root, nullptr);
}

TEST(NameTree, SetReturnsTheOldPointerWithoutFreeingIt)
{
    PdbNameTree *root = nullptr;
    char *first = strdup("one");
    EXPECT_EQ(PdbNameTreeSet(&root, "k", first), nullptr);
    char *old = static_cast<char *>(PdbNameTreeSet(&root, "k", strdup("two")));
    EXPECT_EQ(old, first);
    EXPECT_STREQ(old, "one"); // still readable: the caller frees it
    free(old);
    EXPECT_STREQ(static_cast<char *>(PdbNameTreeFind(root, "k", nullptr)), "two");
    PdbNameTreeFree(&root);
}

TEST(NameTree, VisitsPreOrderGreaterKeysFirstAndStops)
{
    PdbNameTree *root = nullptr;
    for (const char *k : {"b", "a", "c"})
        PdbNameTreeAdd(&root, k, 1, 0);
    std::vector<std::string> seen;
    auto record = [](const char *key, void *, void *closure) -> int {
        static_cast<std::vector<std::string> *>(closure)->emplace_back(key);
        return 0;
    };
    EXPECT_EQ(PdbNameTreeVisit(root, record, &seen), 0);
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "c", "a"}));
    auto stopAtC = [](const char *key, void *, void *) -> int { return strcmp(key, "c") == 0 ? 42 : 0; };
    EXPECT_EQ(PdbNameTreeVisit(root, stopAtC, nullptr), 42);
    PdbNameTreeFree(&root);
}
