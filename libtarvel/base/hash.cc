// XjtHashTable (chained, pooled entries) and Hash (buckets of search trees).
#include "base/hash.h"

#include <X11/Intrinsic.h>
#include <cstdint>
#include <cstdlib>

namespace {

// Ascending order matters, since primeFor takes the first prime that is large enough.
const unsigned int kPrimes[] = {17, 31, 67, 131, 257, 521, 1031, 2053, 4099, 8209};
const int kEntriesPerBlock = 256;

// Process-wide pool of free entries, refilled a block at a time.
XjtHashEntry *freeEntries = nullptr;

unsigned int primeFor(unsigned int size) {
  for (unsigned int p : kPrimes)
    if (p >= size)
      return p;
  // A request above the last prime gets 8209 buckets, so 10000 also gives 8209. Such a table still
  // holds any number of entries; its chains just grow longer.
  return kPrimes[sizeof kPrimes / sizeof kPrimes[0] - 1];
}

// The entry comes back with stale or uninitialised fields, so the caller must set hash, key, value
// and next. Blocks are not returned to Xt: a freed entry only goes back to the pool, where any
// table may reuse it.
XjtHashEntry *takeEntry() {
  if (!freeEntries) {
    auto *block = reinterpret_cast<XjtHashEntry *>(
        XtMalloc(kEntriesPerBlock * sizeof(XjtHashEntry)));
    for (int i = 0; i < kEntriesPerBlock; ++i)
      block[i].next = i + 1 < kEntriesPerBlock ? &block[i + 1] : nullptr;
    freeEntries = block;
  }
  XjtHashEntry *e = freeEntries;
  freeEntries = e->next;
  return e;
}

// Overwrites next with the pool link, so a caller walking a chain must read e->next before calling
// this.
void giveEntry(XjtHashEntry *e) {
  e->key = e->value = nullptr;
  e->next = freeEntries;
  freeEntries = e;
}

int sameKey(const void *a, const void *b) { return a == b; }
unsigned int keyValue(const void *key) {
  // Where pointers are wider than unsigned int the upper bits are dropped. Two keys may then share
  // a hash, but sameKey still compares the whole pointers and tells them apart.
  return static_cast<unsigned int>(reinterpret_cast<uintptr_t>(key));
}

XjtHashEntry **bucketOf(XjtHashTable t, unsigned int hash) {
  return &t->buckets[hash % t->size];
}

// Unlinks the entry at *slot, returns it to the pool; returns its key.
void *dropEntry(XjtHashTable t, XjtHashEntry **slot) {
  XjtHashEntry *e = *slot;
  // The key is read first because giveEntry clears it.
  void *key = e->key;
  *slot = e->next;
  t->count--;
  giveEntry(e);
  return key;
}

}  // namespace

extern "C" {

// Keys that equal treats as the same must give the same hash. Passing a content comparison with a
// NULL hash breaks this: equal texts at two addresses would usually land in different buckets and
// a lookup would miss.
XjtHashTable XjtAllocHashTable(unsigned int size, XjtHashEqualProc equal,
                               XjtHashProc hash) {
  auto t = reinterpret_cast<XjtHashTable>(XtMalloc(sizeof(XjtHashTableRec)));
  t->size = primeFor(size);
  t->count = 0;
  t->equal = equal ? equal : sameKey;
  t->hash = hash ? hash : keyValue;
  t->buckets = reinterpret_cast<XjtHashEntry **>(
      XtCalloc(t->size, sizeof(XjtHashEntry *)));
  return t;
}

void XjtFreeHashTable(XjtHashTable t) {
  if (!t)
    return;
  for (unsigned int i = 0; i < t->size; ++i) {
    XjtHashEntry *e = t->buckets[i];
    while (e) {
      XjtHashEntry *next = e->next;
      giveEntry(e);
      e = next;
    }
  }
  XtFree(reinterpret_cast<char *>(t->buckets));
  XtFree(reinterpret_cast<char *>(t));
}

// Grows in place and relinks the existing entries, using their stored hashes. An entry with hash
// 40 sits in bucket 6 of 17 and moves to bucket 9 of 31. Moved entries go to the tail of the new
// chain, so entries with equal keys keep their newest-first order.
void XjtResizeHashTable(XjtHashTable t, unsigned int size) {
  if (!t)
    return;
  unsigned int newSize = primeFor(size);
  unsigned int oldSize = t->size;
  if (newSize <= oldSize)
    return;
  t->buckets = reinterpret_cast<XjtHashEntry **>(XtRealloc(
      reinterpret_cast<char *>(t->buckets), newSize * sizeof(XjtHashEntry *)));
  // XtRealloc leaves the added slots uninitialised; they must be NULL before the tail walk below
  // reaches them.
  for (unsigned int i = oldSize; i < newSize; ++i)
    t->buckets[i] = nullptr;
  t->size = newSize;
  for (unsigned int i = 0; i < oldSize; ++i) {
    XjtHashEntry **slot = &t->buckets[i];
    while (*slot) {
      XjtHashEntry *e = *slot;
      unsigned int to = e->hash % newSize;
      if (to == i) {
        // Only an entry that stays advances the slot. After a move, *slot already holds the next
        // entry to examine.
        slot = &e->next;
        continue;
      }
      *slot = e->next;
      e->next = nullptr;
      XjtHashEntry **tail = &t->buckets[to];
      while (*tail)
        tail = &(*tail)->next;
      *tail = e;
    }
  }
}

void XjtAddHashEntry(XjtHashTable t, void *key, void *value) {
  if (!t)
    return;
  XjtHashEntry *e = takeEntry();
  // The stored hash lets a resize or an iterator removal find the bucket without calling the hash
  // procedure again.
  e->hash = t->hash(key);
  e->key = key;
  e->value = value;
  XjtHashEntry **slot = bucketOf(t, e->hash);
  e->next = *slot;
  *slot = e;
  t->count++;
}

void *XjtGetHashEntryIterate(XjtHashTable t, const void *key,
                             XjtHashEntry **iter) {
  if (!t)
    return nullptr;
  // Resuming follows the next link of the previous hit, so that entry must still be in the table.
  // A removed entry's next leads into the free pool.
  XjtHashEntry *e = (iter && *iter) ? (*iter)->next : *bucketOf(t, t->hash(key));
  for (; e; e = e->next) {
    if (t->equal(e->key, key)) {
      // A stored value may itself be NULL; a non-NULL *iter is what tells such a hit from the end.
      if (iter)
        *iter = e;
      return e->value;
    }
  }
  if (iter)
    *iter = nullptr;
  return nullptr;
}

void *XjtRemoveHashEntry(XjtHashTable t, const void *key) {
  if (!t)
    return nullptr;
  // The key returned is the stored pointer, not the probe, so the caller can release it.
  for (XjtHashEntry **slot = bucketOf(t, t->hash(key)); *slot; slot = &(*slot)->next)
    if (t->equal((*slot)->key, key))
      return dropEntry(t, slot);
  return nullptr;
}

void *XjtRemoveHashIterator(XjtHashTable t, XjtHashEntry **iter) {
  if (!t || !iter || !*iter)
    return nullptr;
  XjtHashEntry *target = *iter;
  // Matches the entry by address, so the right one goes even among duplicates of a key. *iter is
  // not changed and must be reset before another iteration.
  for (XjtHashEntry **slot = bucketOf(t, target->hash); *slot; slot = &(*slot)->next)
    if (*slot == target)
      return dropEntry(t, slot);
  return nullptr;
}

int XjtHashTableCount(XjtHashTable t) { return t ? t->count : 0; }
unsigned int XjtHashTableSize(XjtHashTable t) { return t ? t->size : 0; }

void *XjtMapHashTable(XjtHashTable t, XjtHashMapProc proc, void *client_data) {
  if (!t || !proc)
    return nullptr;
  for (unsigned int i = 0; i < t->size; ++i) {
    XjtHashEntry *e = t->buckets[i];
    while (e) {
      XjtHashEntry *next = e->next;  // the visitor may remove e
      // The value is copied out before the call because removing e clears it. The visitor must
      // leave the following entry in place, since next is already saved.
      void *value = e->value;
      if (proc(e->key, value, client_data))
        return value;
      e = next;
    }
  }
  return nullptr;
}

// --- Hash ---------------------------------------------------------------

Hash *HashCreate(HashCompareProc compare, HashFreeProc free_proc, int nbuckets) {
  if (nbuckets < 1)
    nbuckets = 1;
  auto *h = reinterpret_cast<Hash *>(XtMalloc(sizeof(Hash)));
  h->compare = compare;
  h->free_proc = free_proc;
  h->nbuckets = nbuckets;
  h->buckets = reinterpret_cast<HashNode **>(
      XtCalloc(static_cast<Cardinal>(nbuckets), sizeof(HashNode *)));
  return h;
}

}  // extern "C"

namespace {

bool badBucket(const Hash *h, int bucket) { return bucket < 0 || bucket >= h->nbuckets; }

// Slot holding the node whose element is exactly `element`, in pre-order over
// left subtree, right subtree and equal chain; NULL when absent.
HashNode **findSlot(HashNode **slot, const void *element) {
  HashNode *n = *slot;
  if (!n)
    return nullptr;
  // Identity is tested instead of compare, because elements that compare equal differ only by
  // address. The search may therefore visit the whole bucket.
  if (n->element == element)
    return slot;
  if (HashNode **s = findSlot(&n->left, element))
    return s;
  if (HashNode **s = findSlot(&n->right, element))
    return s;
  return findSlot(&n->equal, element);
}

void place(HashNode **slot, HashNode *node) {
  *slot = node;
  if (node)
    node->back = slot;
}

void destroyNodes(Hash *h, HashNode *n) {
  // Recursion covers the subtrees and the loop covers the equal chain, so many equal elements do
  // not deepen the stack.
  while (n) {
    destroyNodes(h, n->left);
    destroyNodes(h, n->right);
    HashNode *equal = n->equal;
    if (h->free_proc)
      h->free_proc(n->element);
    else
      free(n->element);
    XtFree(reinterpret_cast<char *>(n));
    n = equal;
  }
}

}  // namespace

extern "C" {

void *HashFind(Hash *h, int bucket, const void *probe) {
  if (!h || badBucket(h, bucket))
    return nullptr;
  HashNode *n = h->buckets[bucket];
  while (n) {
    // The stored element is the first argument here, in HashAdd and in HashRemove; swapping it in
    // one place would break the order. With an ascending compare, stored 5 against probe 8 is
    // negative, so 8 lies to the left of 5.
    int c = h->compare(n->element, probe);
    if (c == 0)
      return n->element;
    n = c < 0 ? n->left : n->right;
  }
  return nullptr;
}

int HashAdd(Hash *h, int bucket, void *element) {
  if (!h || badBucket(h, bucket))
    return 1;
  auto *node = reinterpret_cast<HashNode *>(XtCalloc(1, sizeof(HashNode)));
  node->element = element;
  HashNode **slot = &h->buckets[bucket];
  while (*slot) {
    HashNode *n = *slot;
    int c = h->compare(n->element, element);
    if (c == 0) {
      // The new node goes directly behind the tree node, which stays in front. Adding equal A, B
      // and C gives A, C, B, and HashFind returns A.
      place(&node->equal, n->equal);
      place(&n->equal, node);
      return 0;
    }
    slot = c < 0 ? &n->left : &n->right;
  }
  place(slot, node);
  return 0;
}

int HashRemove(Hash *h, int bucket, void *element) {
  if (!h || !element)
    return 1;
  if (badBucket(h, bucket))
    return 0;
  HashNode **slot = findSlot(&h->buckets[bucket], element);
  if (!slot)
    return 0;
  HashNode *n = *slot;
  if (n->equal) {
    // The heir compares equal to n, so it can take over both subtrees without disturbing the
    // order.
    HashNode *heir = n->equal;
    place(&heir->left, n->left);
    place(&heir->right, n->right);
    place(slot, heir);
  } else if (n->left) {
    HashNode *right = n->right;
    place(slot, n->left);
    if (right) {
      // Finds a free slot for the right subtree by comparing its root from the promoted node down.
      // With an ascending compare, removing 5 with left 8 and right 2 moves 8 up and hangs 2 on
      // its right.
      HashNode **s = slot;
      while (*s)
        s = h->compare((*s)->element, right->element) < 0 ? &(*s)->left : &(*s)->right;
      place(s, right);
    }
  } else {
    // Also covers a leaf, whose NULL right child empties the slot.
    place(slot, n->right);
  }
  XtFree(reinterpret_cast<char *>(n));
  return 1;
}

void HashDestroy(Hash *h) {
  if (!h)
    return;
  for (int i = 0; i < h->nbuckets; ++i)
    destroyNodes(h, h->buckets[i]);
  XtFree(reinterpret_cast<char *>(h->buckets));
  XtFree(reinterpret_cast<char *>(h));
}

}  // extern "C"
