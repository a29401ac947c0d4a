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
    // The result is the length of the key's list after the call. With 1 as last argument a value
    // already present is not added, so the second 7 leaves the length at 2; with 0 it is appended
    // and the length becomes 3.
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
    // A key that is not found leaves the caller's count alone, so it must not be read after a null
    // result.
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
    // Added first, b becomes the root. The visit takes a node, then its greater keys, then its
    // smaller ones: b, c, a.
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
    // A nonzero result of the callback ends the walk and becomes the result of the visit.
    EXPECT_EQ(PdbNameTreeVisit(root, stopAtC, nullptr), 42);
    PdbNameTreeFree(&root);
}

// Keys added in any order give the tree plain insertion gives: the visit
// order of a tree of many keys matches that of a tree built by hand.
TEST(NameTree, ShapeIsThatOfPlainInsertion)
{
    // The reference tree, without balancing. Its left links lead to the greater keys.
    struct Node {
        std::string key;
        Node *left = nullptr, *right = nullptr;
    };
    std::vector<std::string> keys;
    unsigned seed = 7;
    for (int i = 0; i < 2000; i++) {
        seed = seed * 1103515245 + 12345;
        // Every third key is unique, and the others draw from 500 names, so many repeat. The
        // unsigned seed wraps in a defined way and gives the same keys on each run.
        keys.push_back(i % 3 ? "k" + std::to_string(seed % 500) : "s" + std::to_string(i));
    }
    std::vector<Node> nodes;
    // The links hold addresses of vector elements, so the vector must not reallocate while the
    // tree grows.
    nodes.reserve(keys.size());
    Node *top = nullptr;
    PdbNameTree *root = nullptr;
    for (auto &k : keys) {
        PdbNameTreeAdd(&root, k.c_str(), 1, 1);
        Node **link = &top;
        // An equal key ends the search and adds no node, just as a repeated add leaves one node in
        // the tree under test.
        while (*link && (*link)->key != k)
            link = (*link)->key < k ? &(*link)->left : &(*link)->right;
        if (!*link) {
            nodes.push_back({k});
            *link = &nodes.back();
        }
    }
    std::vector<std::string> expected, seen;
    std::vector<Node *> stack{top};
    while (!stack.empty()) {
        Node *n = stack.back();
        stack.pop_back();
        expected.push_back(n->key);
        // The stack returns the last push first, so left, with the greater keys, is pushed last.
        for (Node *child : {n->right, n->left})
            if (child)
                stack.push_back(child);
    }
    PdbNameTreeVisit(root, [](const char *key, void *, void *closure) -> int {
        static_cast<std::vector<std::string> *>(closure)->emplace_back(key);
        return 0;
    }, &seen);
    EXPECT_EQ(seen, expected);
    for (auto &k : keys)
        EXPECT_NE(PdbNameTreeFind(root, k.c_str(), nullptr), nullptr) << k;
    // "k" begins many of the keys but was not added itself; a prefix is no match.
    EXPECT_EQ(PdbNameTreeFind(root, "k", nullptr), nullptr);
    PdbNameTreeFree(&root);
}
