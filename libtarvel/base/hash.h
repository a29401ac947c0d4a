/* Hash containers: XjtHashTable, a chained table from opaque keys to opaque
   values (Xt allocators), and Hash, fixed buckets of binary search trees
   with the bucket chosen by the caller. */
#ifndef TARVEL_BASE_HASH_H
#define TARVEL_BASE_HASH_H

#ifdef __cplusplus
extern "C" {
#endif

/* Non-zero when the stored key equals the probe key. */
typedef int (*XjtHashEqualProc)(const void *stored, const void *probe);
typedef unsigned int (*XjtHashProc)(const void *key);
/* XjtMapHashTable visitor; non-zero (true) stops the walk. */
typedef int (*XjtHashMapProc)(void *key, void *value, void *client_data);

typedef struct XjtHashEntry XjtHashEntry;
struct XjtHashEntry {
  unsigned int hash;   /* the hash procedure's result for key */
  void *key;
  void *value;
  XjtHashEntry *next;  /* next entry of the same bucket */
};

typedef struct XjtHashTableRec {
  unsigned int size;       /* bucket count, one of the table primes */
  int count;               /* entries */
  XjtHashEqualProc equal;  /* default: identical key values */
  XjtHashProc hash;        /* default: the key value itself */
  XjtHashEntry **buckets;
} XjtHashTableRec, *XjtHashTable;

/* New empty table with the first prime (17 .. 8209) not below size;
   NULL procedures take the defaults. Free with XjtFreeHashTable. */
XjtHashTable XjtAllocHashTable(unsigned int size, XjtHashEqualProc equal,
                               XjtHashProc hash);
/* Frees the table; keys and values are not touched. */
void XjtFreeHashTable(XjtHashTable table);
/* Grows the table to the prime chosen for size; never shrinks. */
void XjtResizeHashTable(XjtHashTable table, unsigned int size);
/* Adds key -> value at the head of its chain (no duplicate test). */
void XjtAddHashEntry(XjtHashTable table, void *key, void *value);
/* Value of the first entry with an equal key, 0 when none. With an
   iterator (*iter NULL to start), repeated calls give all values stored
   under equal keys, newest first, and set *iter NULL at the end. */
void *XjtGetHashEntryIterate(XjtHashTable table, const void *key,
                             XjtHashEntry **iter);
/* Removes the first entry with an equal key; its key, or 0. */
void *XjtRemoveHashEntry(XjtHashTable table, const void *key);
/* Removes the entry the iterator points at; its key, or 0. */
void *XjtRemoveHashIterator(XjtHashTable table, XjtHashEntry **iter);
int XjtHashTableCount(XjtHashTable table);
unsigned int XjtHashTableSize(XjtHashTable table);
/* Visits every entry; the value of the first one the visitor accepts, or
   0. The visitor may remove the entry it visits. */
void *XjtMapHashTable(XjtHashTable table, XjtHashMapProc proc,
                      void *client_data);

/* --- Hash: buckets of binary search trees --------------------------- */

/* Negative: the probe belongs to the left; positive: right; 0: equal. */
typedef int (*HashCompareProc)(const void *stored, const void *probe);
typedef void (*HashFreeProc)(void *element);

typedef struct HashNode HashNode;
struct HashNode {
  void *element;
  HashNode *left;
  HashNode *right;
  HashNode *equal;   /* further nodes comparing equal, newest first */
  HashNode **back;   /* the slot that points at this node */
};

typedef struct Hash {
  HashCompareProc compare;
  HashFreeProc free_proc;  /* NULL means free */
  HashNode **buckets;
  int nbuckets;
} Hash;

/* New hash with nbuckets empty buckets (XtMalloc); free with HashDestroy. */
Hash *HashCreate(HashCompareProc compare, HashFreeProc free_proc,
                 int nbuckets);
/* Stored element equal to the probe, NULL when none. */
void *HashFind(Hash *hash, int bucket, const void *probe);
/* Inserts element; 0, or 1 for a NULL hash. */
int HashAdd(Hash *hash, int bucket, void *element);
/* Removes the node holding exactly element; 1 removed (or NULL hash or
   element), 0 not in the bucket. The element is not freed. */
int HashRemove(Hash *hash, int bucket, void *element);
/* Frees every element with the free procedure, every node and the hash. */
void HashDestroy(Hash *hash);

#ifdef __cplusplus
}
#endif

#endif
