// XjtHashTable and Hash.
#include "base/hash.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <set>
#include <vector>

namespace {

// Checks two containers: a table of chained entries with pointer keys, and an array of buckets
// that each hold a binary tree. Small integers cast to pointers serve as keys and values of the
// first, so chains can be predicted from key modulo size and no memory needs freeing. The second
// takes the bucket number from the caller and orders elements by a comparison procedure. Several
// tests look into the buckets directly, so they depend on the layout as well as on the results.
void *tag(uintptr_t v) { return reinterpret_cast<void *>(v); }
uintptr_t val(const void *p) { return reinterpret_cast<uintptr_t>(p); }

TEST(BaseHash, BucketCountIsTheFirstPrimeNotBelowTheRequest) {
  // Each prime is requested exactly and then exceeded by one, where the size steps up: 17 stays
  // 17, 18 gives 31. Requests above 8209 stay at 8209, so a larger table gets longer chains
  // instead of more buckets.
  const struct { unsigned request, size; } rows[] = {
      {0, 17},     {17, 17},     {18, 31},     {31, 31},     {32, 67},   {67, 67},
      {68, 131},   {131, 131},   {132, 257},   {257, 257},   {258, 521}, {521, 521},
      {522, 1031}, {1031, 1031}, {1032, 2053}, {2053, 2053}, {2054, 4099},
      {4099, 4099}, {4100, 8209}, {8209, 8209}, {8210, 8209}, {100000, 8209},
      {0xffffffffu, 8209}};
  for (const auto &row : rows) {
    XjtHashTable t = XjtAllocHashTable(row.request, nullptr, nullptr);
    EXPECT_EQ(XjtHashTableSize(t), row.size) << "request " << row.request;
    XjtFreeHashTable(t);
  }
}

// At every size, keys k, k + size, k + 2 * size share a chain (the default
// hash is the key itself); all stay findable through removal and growth.
TEST(BaseHash, CollidingKeysAtEveryPrimeSurviveRemovalAndResize) {
  const unsigned primes[] = {17, 31, 67, 131, 257, 521, 1031, 2053, 4099, 8209};
  for (size_t i = 0; i < std::size(primes); ++i) {
    unsigned p = primes[i];
    SCOPED_TRACE(p);
    XjtHashTable t = XjtAllocHashTable(p, nullptr, nullptr);
    std::vector<uintptr_t> keys;
    // For p = 17 this gives 1, 18, 35, 52 in bucket 1 and 5, 22, 39, 56 in bucket 5.
    for (uintptr_t k : {1u, 5u})
      for (uintptr_t j = 0; j < 4; ++j)
        keys.push_back(k + j * p);
    for (uintptr_t k : keys)
      XjtAddHashEntry(t, tag(k), tag(k * 10));
    EXPECT_EQ(XjtHashTableCount(t), 8);
    EXPECT_EQ(t->buckets[1]->next->next->next->key, tag(1)) << "chain of four, newest first";

    EXPECT_EQ(XjtRemoveHashEntry(t, tag(1 + p)), tag(1 + p));
    EXPECT_EQ(XjtRemoveHashEntry(t, tag(1 + p)), nullptr);
    // Asking for one more than the current prime moves to the next one; at 8209 there is none, so
    // the size must stay.
    XjtResizeHashTable(t, p + 1);
    EXPECT_EQ(XjtHashTableSize(t), i + 1 < std::size(primes) ? primes[i + 1] : 8209u);
    // Only 1 + p was removed; its null result reads as 0, while the other keys still give ten
    // times themselves.
    for (uintptr_t k : keys)
      EXPECT_EQ(val(XjtGetHashEntryIterate(t, tag(k), nullptr)), k == 1 + p ? 0 : k * 10) << k;
    // Lookup starts from the bucket of the hash, so an entry left in its old bucket after a resize
    // could no longer be found.
    for (unsigned b = 0; b < t->size; ++b)
      for (XjtHashEntry *e = t->buckets[b]; e; e = e->next)
        EXPECT_EQ(e->hash % t->size, b);
    EXPECT_EQ(XjtHashTableCount(t), 7);
    XjtFreeHashTable(t);
  }
}

TEST(BaseHash, IteratorYieldsEqualKeysNewestFirst) {
  XjtHashTable t = XjtAllocHashTable(0, nullptr, nullptr);
  for (uintptr_t v : {1, 2, 3})
    XjtAddHashEntry(t, tag(42), tag(v));
  XjtAddHashEntry(t, tag(42 + 17), tag(9));  // same chain, other key
  XjtHashEntry *it = nullptr;
  std::vector<uintptr_t> got;
  // The iterator must start as null. A null value ends the loop, so this pattern suits only tables
  // whose stored values are non-null.
  while (void *v = XjtGetHashEntryIterate(t, tag(42), &it))
    got.push_back(val(v));
  EXPECT_EQ(got, (std::vector<uintptr_t>{3, 2, 1}));
  EXPECT_EQ(it, nullptr);

  // Remove the middle one through an iterator.
  it = nullptr;
  // The first call stops at value 3 and the second at value 2, the entry to be removed.
  XjtGetHashEntryIterate(t, tag(42), &it);
  XjtGetHashEntryIterate(t, tag(42), &it);
  EXPECT_EQ(val(it->value), 2u);
  EXPECT_EQ(XjtRemoveHashIterator(t, &it), tag(42));
  EXPECT_EQ(XjtRemoveHashIterator(t, nullptr), nullptr);
  it = nullptr;
  got.clear();
  while (void *v = XjtGetHashEntryIterate(t, tag(42), &it))
    got.push_back(val(v));
  EXPECT_EQ(got, (std::vector<uintptr_t>{3, 1}));
  EXPECT_EQ(XjtHashTableCount(t), 3);
  XjtFreeHashTable(t);
}

TEST(BaseHash, MapVisitsInBucketOrderAndMayRemoveTheVisitedEntry) {
  XjtHashTable t = XjtAllocHashTable(17, nullptr, nullptr);
  int calls = 0;
  auto count = [](void *, void *, void *cd) { ++*static_cast<int *>(cd); return 0; };
  EXPECT_EQ(XjtMapHashTable(t, count, &calls), nullptr);
  EXPECT_EQ(calls, 0);

  // Forty keys over 17 buckets make chains of two or three, so removal during the walk also
  // happens in the middle of a chain.
  for (uintptr_t k = 1; k <= 40; ++k)
    XjtAddHashEntry(t, tag(k), tag(k + 100));
  // A result of 0 continues the walk; anything else ends it and makes the map call return the
  // value of that entry, here 7 + 100.
  auto findSeven = [](void *key, void *, void *) { return val(key) == 7 ? 1 : 0; };
  EXPECT_EQ(val(XjtMapHashTable(t, findSeven, nullptr)), 107u);

  // The table travels as client data because a lambda with captures could not be converted to a
  // plain function pointer.
  auto removeAll = [](void *key, void *, void *cd) {
    XjtRemoveHashEntry(static_cast<XjtHashTable>(cd), key);
    return 0;
  };
  EXPECT_EQ(XjtMapHashTable(t, removeAll, t), nullptr);
  EXPECT_EQ(XjtHashTableCount(t), 0);
  XjtFreeHashTable(t);
}

TEST(BaseHash, StringKeysWithCallerProcedures) {
  auto eq = [](const void *a, const void *b) {
    return strcmp(static_cast<const char *>(a), static_cast<const char *>(b)) == 0 ? 1 : 0;
  };
  auto hash = [](const void *k) {
    unsigned h = 0;
    for (const char *p = static_cast<const char *>(k); *p; ++p)
      h = h * 31 + static_cast<unsigned char>(*p);
    return h;
  };
  XjtHashTable t = XjtAllocHashTable(4, eq, hash);
  char gcc[] = "gcc", make[] = "make";
  XjtAddHashEntry(t, gcc, tag(1));
  XjtAddHashEntry(t, make, tag(2));
  // A separate array with the same letters: it can match only through eq, not by address. Removal
  // hands back the stored key pointer, not the probe, so a caller that owns its keys can release
  // the right one.
  char probe[] = "make";
  EXPECT_EQ(val(XjtGetHashEntryIterate(t, probe, nullptr)), 2u);
  EXPECT_EQ(XjtRemoveHashEntry(t, probe), make);
  EXPECT_EQ(XjtGetHashEntryIterate(t, probe, nullptr), nullptr);
  XjtFreeHashTable(t);
}

// --- Hash ---------------------------------------------------------------

struct Elem {
  int key;
  int id;
};

// Positive when the second argument has the larger key; the tree test expects such elements on the
// right. The keys are small, so the subtraction cannot overflow.
int compareElems(const void *stored, const void *probe) {
  return static_cast<const Elem *>(probe)->key - static_cast<const Elem *>(stored)->key;
}

int destroyed = 0;
void countDestroy(void *) { ++destroyed; }

// Every node's back link points at the slot that holds it.
void expectBackLinks(HashNode *n) {
  // The loop follows the chain of equal elements and the recursion enters the subtrees, so chained
  // nodes are checked as well.
  for (; n; n = n->equal) {
    EXPECT_EQ(*n->back, n);
    if (n->left)
      expectBackLinks(n->left);
    if (n->right)
      expectBackLinks(n->right);
  }
}

TEST(BaseHash, TreeBucketsKeepEqualChainsAndSubtreesOnRemoval) {
  Hash *h = HashCreate(compareElems, countDestroy, 4);
  // The insertion order fixes the shape: 50 at the root, 30 and 70 below it, 20 and 40 under 30,
  // 60 and 80 under 70, 35 and 45 under 40. The second 50 joins the equal chain of the root.
  std::vector<Elem> e = {{50, 0}, {30, 1}, {70, 2}, {20, 3}, {40, 4}, {60, 5}, {80, 6},
                         {35, 7}, {45, 8}, {50, 9}};
  for (Elem &x : e)
    EXPECT_EQ(HashAdd(h, 1, &x), 0);
  HashNode *root = h->buckets[1];
  EXPECT_EQ(root->element, &e[0]);
  ASSERT_NE(root->equal, nullptr);
  EXPECT_EQ(root->equal->element, &e[9]);
  expectBackLinks(root);

  Elem probe{45, -1};
  EXPECT_EQ(HashFind(h, 1, &probe), &e[8]);
  // The same probe in bucket 0 finds nothing, since the search is confined to the bucket the
  // caller names.
  EXPECT_EQ(HashFind(h, 0, &probe), nullptr);

  // The tree node of 50 goes: its chained twin takes its place.
  EXPECT_EQ(HashRemove(h, 1, &e[0]), 1);
  root = h->buckets[1];
  EXPECT_EQ(root->element, &e[9]);
  EXPECT_EQ(root->left->element, &e[1]);
  EXPECT_EQ(root->right->element, &e[2]);
  expectBackLinks(root);

  // 30 has both subtrees: every other element stays findable.
  EXPECT_EQ(HashRemove(h, 1, &e[1]), 1);
  expectBackLinks(h->buckets[1]);
  for (int i : {2, 3, 4, 5, 6, 7, 8, 9}) {
    Elem p{e[static_cast<size_t>(i)].key, -1};
    EXPECT_EQ(HashFind(h, 1, &p), &e[static_cast<size_t>(i)]) << i;
  }
  Elem p30{30, -1};
  EXPECT_EQ(HashFind(h, 1, &p30), nullptr);
  EXPECT_EQ(HashRemove(h, 1, &e[1]), 0) << "not in the bucket any more";
  EXPECT_EQ(HashRemove(nullptr, 1, &e[1]), 1);
  EXPECT_EQ(HashAdd(nullptr, 1, &e[1]), 1);

  // Ten elements were added and two removed, which leaves eight. The counter is cleared here so
  // that only calls made by HashDestroy count.
  destroyed = 0;
  HashDestroy(h);
  EXPECT_EQ(destroyed, 8);
}

}  // namespace
