// Name trees: unbalanced binary search trees keyed by text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "projectdb/pdb.h"

namespace {

// Beside each tree that has grown deep (by its root node, which never
// changes) its keys in order and hashed: a lookup or an insertion finds
// its place there instead of walking the tree, which keys added in order
// make as deep as it is long. The tree keeps the shape plain insertion
// gives it. Shallow trees (the macros) are walked as they are.
const int kIndexedDepth = 32;

// The nodes by key, in open addressing with each key's hash beside its
// node: a lookup touches one slot and, on a match of the hash, one key.
// Beside the slots four bits per slot, by other bits of the hash: a key
// whose bit is clear is not there, which tells most absent keys without
// a look at the slots (far bigger, and seldom in the processor's cache).
class ExactIndex {
public:
    PdbNameTree *find(const char *key, size_t hash) const
    {
        if (!mayHold(hash))
            return nullptr;
        for (size_t k = hash & mask_;; k = (k + 1) & mask_) {
            const Slot &slot = slots_[k];
            if (!slot.node)
                return nullptr;
            if (slot.hash == hash && strcmp(slot.node->key, key) == 0)
                return slot.node;
        }
    }
    // Adds a node whose key is not there yet.
    void add(PdbNameTree *node, size_t hash)
    {
        if (2 * (count_ + 1) > slots_.size())
            grow();
        place(node, hash);
        count_++;
    }

private:
    struct Slot {
        size_t hash = 0;
        PdbNameTree *node = nullptr;
    };
    std::vector<Slot> slots_ = std::vector<Slot>(64);
    size_t mask_ = 63;
    size_t count_ = 0;
    std::vector<uint64_t> bits_ = std::vector<uint64_t>(64 * 4 / 64);

    // The bit of a hash: from its high half, which picks no slot.
    size_t bitOf(size_t hash) const { return (uint64_t(hash) >> 32) & (slots_.size() * 4 - 1); }
    bool mayHold(size_t hash) const
    {
        size_t bit = bitOf(hash);
        return bits_[bit / 64] & uint64_t(1) << (bit % 64);
    }
    void place(PdbNameTree *node, size_t hash)
    {
        size_t k = hash & mask_;
        while (slots_[k].node)
            k = (k + 1) & mask_;
        slots_[k] = {hash, node};
        size_t bit = bitOf(hash);
        bits_[bit / 64] |= uint64_t(1) << (bit % 64);
    }
    void grow()
    {
        std::vector<Slot> old(slots_.size() * 2);
        old.swap(slots_);
        mask_ = slots_.size() - 1;
        bits_.assign(slots_.size() * 4 / 64, 0);
        for (const Slot &slot : old)
            if (slot.node)
                place(slot.node, slot.hash);
    }
};

size_t hashOf(std::string_view key)
{
    return std::hash<std::string_view>{}(key);
}

struct KeyIndex {
    std::map<std::string_view, PdbNameTree *> ordered;
    ExactIndex exact;
    void add(PdbNameTree *node)
    {
        ordered.emplace(node->key, node);
        exact.add(node, hashOf(node->key));
    }
};
std::unordered_map<const PdbNameTree *, KeyIndex> indexes;

// The node an indexed lookup found or made last: the same name is often
// looked up several times in a row, and its node is still in the cache
// while its slot in the index may not be.
struct LastFound {
    const KeyIndex *index = nullptr;
    size_t hash = 0;
    PdbNameTree *node = nullptr;
} lastFound;

PdbNameTree *newNode(const char *key)
{
    PdbNameTree *node = static_cast<PdbNameTree *>(calloc(1, sizeof(PdbNameTree)));
    if (!node)
        return nullptr;
    node->key = strdup(key);
    if (!node->key) {
        free(node);
        return nullptr;
    }
    return node;
}

void indexTree(PdbNameTree *root)
{
    KeyIndex &index = indexes[root];
    std::vector<PdbNameTree *> stack{root};
    while (!stack.empty()) {
        PdbNameTree *n = stack.back();
        stack.pop_back();
        index.add(n);
        for (PdbNameTree *child : {n->left, n->right})
            if (child)
                stack.push_back(child);
    }
}

// The node of key through the index; with create set, a new node linked
// where the walk would have ended.
PdbNameTree *findIndexed(KeyIndex &index, const char *key, bool create)
{
    std::string_view view = key;
    size_t hash = hashOf(view);
    if (lastFound.index == &index && lastFound.hash == hash && strcmp(lastFound.node->key, key) == 0)
        return lastFound.node;
    if (PdbNameTree *found = index.exact.find(key, hash)) {
        lastFound = {&index, hash, found};
        return found;
    }
    if (!create)
        return nullptr;
    auto next = index.ordered.lower_bound(view);
    // Greater keys lie to the left: the new key hangs left of the greatest
    // smaller key when that slot is free, else right of the least greater.
    PdbNameTree *node = newNode(key);
    if (!node)
        return nullptr;
    PdbNameTree *smaller = next == index.ordered.begin() ? nullptr : std::prev(next)->second;
    if (smaller && !smaller->left)
        smaller->left = node;
    else
        next->second->right = node;
    index.ordered.emplace_hint(next, node->key, node);
    index.exact.add(node, hash);
    lastFound = {&index, hash, node};
    return node;
}

} // namespace

// Finds the node of key; with create set, links a new empty node where the
// search ended. NULL when absent (or when memory ran out).
static PdbNameTree *findNode(PdbNameTree **root, const char *key, bool create)
{
    if (*root && !indexes.empty()) {
        auto it = indexes.find(*root);
        if (it != indexes.end())
            return findIndexed(it->second, key, create);
    }
    PdbNameTree **link = root;
    int depth = 0;
    while (*link) {
        int c = strcmp((*link)->key, key);
        if (c == 0)
            return *link;
        link = c < 0 ? &(*link)->left : &(*link)->right;
        depth++;
    }
    if (!create)
        return nullptr;
    PdbNameTree *node = newNode(key);
    if (!node)
        return nullptr;
    *link = node;
    if (depth > kIndexedDepth)
        indexTree(*root);
    return node;
}

int PdbNameTreeAdd(PdbNameTree **root, const char *key, int value, int unique)
{
    PdbNameTree *node = findNode(root, key, true);
    if (!node)
        return 0;
    int *list = static_cast<int *>(node->values);
    if (unique)
        for (int i = 0; i < node->count; i++)
            if (list[i] == value)
                return node->count;
    int *grown = static_cast<int *>(realloc(list, (node->count + 1) * sizeof(int)));
    if (!grown)
        return 0;
    grown[node->count++] = value;
    node->values = grown;
    return node->count;
}

void *PdbNameTreeSet(PdbNameTree **root, const char *key, void *pointer)
{
    PdbNameTree *node = findNode(root, key, true);
    if (!node)
        return nullptr;
    void *old = node->values;
    node->values = pointer;
    return old;
}

void *PdbNameTreeFind(PdbNameTree *root, const char *key, int *count)
{
    PdbNameTree *node = findNode(&root, key, false);
    if (!node)
        return nullptr;
    if (count)
        *count = node->count;
    return node->values;
}

int PdbNameTreeVisit(PdbNameTree *root, PdbNameTreeVisitProc callback, void *closure)
{
    // Pre-order with an explicit stack: trees fed sorted keys degenerate
    // into long chains.
    PdbNameTree *stackSmall[64];
    PdbNameTree **stack = stackSmall;
    int cap = 64, top = 0, answer = 0;
    if (root)
        stack[top++] = root;
    while (top > 0 && answer == 0) {
        PdbNameTree *node = stack[--top];
        answer = callback(node->key, node->values, closure);
        if (top + 2 > cap) {
            int ncap = cap * 2;
            PdbNameTree **n = static_cast<PdbNameTree **>(malloc(ncap * sizeof(*n)));
            if (!n)
                break;
            memcpy(n, stack, top * sizeof(*n));
            if (stack != stackSmall)
                free(stack);
            stack = n;
            cap = ncap;
        }
        if (node->right)
            stack[top++] = node->right;
        if (node->left)
            stack[top++] = node->left;
    }
    if (stack != stackSmall)
        free(stack);
    return answer;
}

void PdbNameTreeFree(PdbNameTree **root)
{
    if (indexes.erase(*root))
        lastFound = {};
    // Iterative post-order: rotate left children away so the tree becomes a
    // right-leaning chain that is freed as it is walked.
    PdbNameTree *node = *root;
    while (node) {
        if (node->left) {
            PdbNameTree *l = node->left;
            node->left = l->right;
            l->right = node;
            node = l;
            continue;
        }
        PdbNameTree *next = node->right;
        free(node->values);
        free(node->key);
        free(node);
        node = next;
    }
    *root = nullptr;
}
