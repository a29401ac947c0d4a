// Records of one size and strings packed into aligned blocks.
#include "base/slab.h"

#include <cassert>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#define SL_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define SL_ASAN 1
#endif
#endif
#ifdef SL_ASAN
#include <sanitizer/asan_interface.h>
// Freed records and strings, and the parts of a block not yet handed out,
// are poisoned, so that a use after free is still reported.
#define SL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define SL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define SL_POISON(p, n) ((void)(p), (void)(n))
#define SL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

// Blocks are whole numbers of segments of SL_BLOCK_SIZE bytes, aligned to
// it; each segment starts with a pointer to its block's head, so that the
// block of anything handed out is found from its address.
const size_t kSeg = SL_BLOCK_SIZE;
const uintptr_t kMask = ~uintptr_t(kSeg - 1);
// Slab blocks grow with what the slab holds up to this size; from
// kHugeFrom on they are offered huge pages (fewer first touches).
const size_t kMaxBlock = size_t(4) << 20;
const size_t kHugeFrom = size_t(2) << 20;

// Head of every block, in its first segment.
struct Block {
  Block *self;                 // the segment head of the first segment
  Block *allPrev, *allNext;    // every block of the owner
  Block *roomPrev, *roomNext;  // slab: blocks with a free record
  void *freeList;              // slab: freed records, each holding the next
  char *bump, *segEnd;         // where the next record or string is carved
  size_t bytes;                // size of the block
  uint32_t live;               // records or strings handed out and not freed
  bool inRoom;
};

const size_t kHead = (sizeof(Block) + 15) & ~size_t(15);
const size_t kSegHead = 16;

Block *blockOf(const void *p) {
  return *reinterpret_cast<Block *const *>(reinterpret_cast<uintptr_t>(p) & kMask);
}
char *base(Block *b) { return reinterpret_cast<char *>(b); }
char *end(Block *b) { return base(b) + b->bytes; }

// A new block of at least `bytes` (whole segments), its head set and the
// rest poisoned; NULL when memory runs out.
Block *newBlock(size_t bytes) {
  bytes = (bytes + kSeg - 1) & ~size_t(kSeg - 1);
  size_t align = bytes >= kHugeFrom ? kHugeFrom : kSeg;
  void *mem = aligned_alloc(align, bytes);
  if (!mem)
    return nullptr;
#ifdef MADV_HUGEPAGE
  if (align == kHugeFrom)
    madvise(mem, bytes, MADV_HUGEPAGE);  // only advice: fine when refused
#endif
  Block *b = static_cast<Block *>(mem);
  memset(b, 0, sizeof(Block));
  b->self = b;
  b->bytes = bytes;
  b->bump = base(b) + kHead;
  b->segEnd = base(b) + kSeg;
  SL_POISON(base(b) + kHead, bytes - kHead);
  return b;
}

// Carves n bytes (n <= a segment less its head) from the block's free
// end, entering the next segment when this one is full; NULL when the
// block has no room left.
char *carve(Block *b, size_t n) {
  if (b->bump + n > b->segEnd) {
    if (b->segEnd == end(b))
      return nullptr;
    char *seg = b->segEnd;
    SL_UNPOISON(seg, kSegHead);
    *reinterpret_cast<Block **>(seg) = b;
    b->bump = seg + kSegHead;
    b->segEnd = seg + kSeg;
  }
  char *r = b->bump;
  b->bump += n;
  SL_UNPOISON(r, n);
  return r;
}

// True when carve(b, n) would find room.
bool canCarve(Block *b, size_t n) { return b->bump + n <= b->segEnd || b->segEnd != end(b); }

void releaseBlock(Block *b) {
  SL_UNPOISON(base(b), b->bytes);
  free(b);
}

void linkAll(Block **head, Block *b) {
  b->allPrev = nullptr;
  b->allNext = *head;
  if (*head)
    (*head)->allPrev = b;
  *head = b;
}

void unlinkAll(Block **head, Block *b) {
  if (b->allPrev)
    b->allPrev->allNext = b->allNext;
  else
    *head = b->allNext;
  if (b->allNext)
    b->allNext->allPrev = b->allPrev;
  b->allPrev = b->allNext = nullptr;
}

void freeAll(Block *head) {
  for (Block *b = head, *next; b; b = next) {
    next = b->allNext;
    releaseBlock(b);
  }
}

}  // namespace

struct sl_slab {
  size_t size;   // bytes of a record
  size_t count;  // records handed out
  size_t blocks; // blocks held, the spare included
  size_t bytes;  // bytes of the blocks held
  Block *all;    // blocks in use
  Block *room;   // blocks with a free or uncarved record
  Block *spare;  // an emptied block of one segment kept for the next record
};

struct sl_pool {
  size_t count;
  size_t blocks;
  Block *all;
  Block *current;  // the block strings are added to
};

namespace {

void enterRoom(sl_slab *s, Block *b) {
  b->roomPrev = nullptr;
  b->roomNext = s->room;
  if (s->room)
    s->room->roomPrev = b;
  s->room = b;
  b->inRoom = true;
}

void leaveRoom(sl_slab *s, Block *b) {
  if (b->roomPrev)
    b->roomPrev->roomNext = b->roomNext;
  else
    s->room = b->roomNext;
  if (b->roomNext)
    b->roomNext->roomPrev = b->roomPrev;
  b->roomPrev = b->roomNext = nullptr;
  b->inRoom = false;
}

void dropBlock(sl_slab *s, Block *b) {
  s->blocks--;
  s->bytes -= b->bytes;
  releaseBlock(b);
}

}  // namespace

extern "C" {

sl_slab *sl_slab_create(size_t size) {
  size = (size + 7) & ~size_t(7);
  if (size < sizeof(void *) || size > (kSeg - kHead) / 4)
    return nullptr;
  auto *s = static_cast<sl_slab *>(calloc(1, sizeof(sl_slab)));
  if (!s)
    return nullptr;
  s->size = size;
  return s;
}

void *sl_alloc(sl_slab *s) {
  if (!s)
    return nullptr;
  Block *b = s->room;
  if (!b) {
    if (s->spare) {
      b = s->spare;
      s->spare = nullptr;
    } else {
      // each new block as big as those held, from one segment up
      size_t bytes = kSeg;
      while (bytes < kMaxBlock && bytes < s->bytes)
        bytes *= 2;
      b = newBlock(bytes);
      if (!b)
        return nullptr;
      s->blocks++;
      s->bytes += b->bytes;
    }
    linkAll(&s->all, b);
    enterRoom(s, b);
  }
  char *r;
  if (b->freeList) {
    r = static_cast<char *>(b->freeList);
    SL_UNPOISON(r, s->size);
    b->freeList = *reinterpret_cast<void **>(r);
  } else {
    r = carve(b, s->size);
    assert(r);
  }
  memset(r, 0, s->size);
  b->live++;
  s->count++;
  if (!b->freeList && !canCarve(b, s->size))
    leaveRoom(s, b);
  return r;
}

void sl_free(sl_slab *s, void *record) {
  if (!s || !record)
    return;
  Block *b = blockOf(record);
  assert(b->live > 0);
  *static_cast<void **>(record) = b->freeList;
  b->freeList = record;
  SL_POISON(record, s->size);
  b->live--;
  s->count--;
  if (!b->inRoom)
    enterRoom(s, b);
  if (b->live)
    return;
  // the block is empty: one of one segment is kept as the spare, others freed
  leaveRoom(s, b);
  unlinkAll(&s->all, b);
  if (!s->spare && b->bytes == kSeg) {
    s->spare = b;
    return;
  }
  dropBlock(s, b);
}

void sl_slab_destroy(sl_slab *s) {
  if (!s)
    return;
  freeAll(s->all);
  if (s->spare)
    releaseBlock(s->spare);
  free(s);
}

size_t sl_slab_count(const sl_slab *s) { return s ? s->count : 0; }
size_t sl_slab_blocks(const sl_slab *s) { return s ? s->blocks : 0; }

sl_pool *sl_pool_create(void) { return static_cast<sl_pool *>(calloc(1, sizeof(sl_pool))); }

char *sl_pool_strdup(sl_pool *p, const char *s) {
  if (!p || !s)
    return nullptr;
  size_t n = strlen(s) + 1;
  Block *b = p->current;
  if (!b || b->bump + n > b->segEnd) {
    // a long string gets a block of its own, and the current one goes on
    bool own = n > (kSeg - kHead) / 4;
    b = newBlock(kHead + n);
    if (!b)
      return nullptr;
    linkAll(&p->all, b);
    p->blocks++;
    if (!own) {
      Block *old = p->current;
      p->current = b;
      if (old && !old->live) {
        unlinkAll(&p->all, old);
        releaseBlock(old);
        p->blocks--;
      }
    }
  }
  // strings are carved from the first segment only: a long one fills it
  char *d = b->bump;
  b->bump += n;
  SL_UNPOISON(d, n);
  memcpy(d, s, n);
  b->live++;
  p->count++;
  return d;
}

void sl_pool_free(sl_pool *p, char *s) {
  if (!p || !s)
    return;
  Block *b = blockOf(s);
  assert(b->live > 0);
  SL_POISON(s, strlen(s) + 1);
  b->live--;
  p->count--;
  if (b->live)
    return;
  if (b == p->current) {  // filled again from its start
    b->bump = base(b) + kHead;
    return;
  }
  unlinkAll(&p->all, b);
  releaseBlock(b);
  p->blocks--;
}

void sl_pool_destroy(sl_pool *p) {
  if (!p)
    return;
  freeAll(p->all);
  free(p);
}

size_t sl_pool_count(const sl_pool *p) { return p ? p->count : 0; }
size_t sl_pool_blocks(const sl_pool *p) { return p ? p->blocks : 0; }

}  // extern "C"
