// Memory of the blocks' line records.  The records of full blocks come
// from slabs of their own, mapped from the system: a block packed away
// gives its records back, and those of the blocks unpacked next take their
// place, so no holes are left among the memory of the blocks that stay; a
// slab whose records all went back goes back to the system.
#include "widget/doc_private.h"

#include <sanitizer/asan_interface.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif
#include <malloc.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <set>

namespace {

const size_t SlabBytes = (size_t)256 << 10;
const size_t RecordsBytes = sizeof(BeditorLine) * BEDITOR_BLOCK_LINES;

// A slab: this header, then its records' places.  Places given back are
// linked through their first word; those after `fresh` were never given out.
// The pages of the places below `made` are in memory.
struct Slab {
  void *free;
  int used, fresh, made;
};

const size_t SlabHeader = (sizeof(Slab) + 15) & ~(size_t)15;
const int SlabPlaces = (int)((SlabBytes - SlabHeader) / RecordsBytes);

char *placeAt(Slab *s, int i)
{
  return (char *)s + SlabHeader + RecordsBytes * (size_t)i;
}

// Every slab, and those with room (the lowest of which is filled first, so
// that records kept gather in few slabs), by address; made once, never
// destroyed, as blocks may be freed late in the process's exit.
std::set<Slab *> &allSlabs()
{
  static auto *slabs = new std::set<Slab *>;
  return *slabs;
}
std::set<Slab *> &roomySlabs()
{
  static auto *slabs = new std::set<Slab *>;
  return *slabs;
}
Slab *emptySlab; // one slab all of whose places are back is kept

// Set once the process has loaded BeditorLargeTextBytes of text (one large
// file, or many files kept open together): from then on the heap grows in
// large steps and is backed by huge pages where the system lets it, so
// that the store of that much text (some 3 bytes a byte) costs a fault for
// every 2 MB instead of every page.  A process that loads less keeps the
// ordinary heap and its small peak.
bool largeTexts;

// A slab's memory, and how many of its places have their pages made
// (`made`).  Once much text was loaded, slabs are cut from huge pages
// mapped and made ahead (a slab given back to the system splits its page).
void *slabMemory(int *made)
{
#if defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
  static char *ahead, *aheadEnd;
  if (largeTexts && ahead == aheadEnd) {
    void *m = mmap(nullptr, 2 * BeditorHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (m == MAP_FAILED)
      abort();
    char *from = (char *)(((uintptr_t)m + BeditorHugePage - 1) & ~(uintptr_t)(BeditorHugePage - 1));
    if (from > (char *)m)
      munmap(m, (size_t)(from - (char *)m));
    if (from + BeditorHugePage < (char *)m + 2 * BeditorHugePage)
      munmap(from + BeditorHugePage, (size_t)((char *)m + 2 * BeditorHugePage - (from + BeditorHugePage)));
    madvise(from, BeditorHugePage, MADV_HUGEPAGE);
    madvise(from, BeditorHugePage, MADV_POPULATE_WRITE);
    ahead = from;
    aheadEnd = from + BeditorHugePage;
  }
  if (ahead < aheadEnd) {
    void *m = ahead;
    ahead += SlabBytes;
    *made = SlabPlaces;
    return m;
  }
#endif
  void *m = mmap(nullptr, SlabBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED)
    abort();
  *made = 0;
  return m;
}

// Makes the pages of slab s's places from `made` on (its header's with
// the first), a step twice the places made so far (FirstPlaces at first),
// and returns how many places are made then.  A fault for each page as the
// records are first written costs more than the records' own work; the
// whole slab made at once costs a process that loads a few small files
// more than their text does.
const int FirstPlaces = 8;

int makePlaces(Slab *s, int made)
{
  int to = made < FirstPlaces ? FirstPlaces : 2 * made;
  if (to > SlabPlaces)
    to = SlabPlaces;
#if defined(MADV_POPULATE_WRITE)
  static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  uintptr_t from = (uintptr_t)(made > 0 ? placeAt(s, made) : (char *)s) & ~(page - 1);
  uintptr_t end = ((uintptr_t)placeAt(s, to) + page - 1) & ~(page - 1);
  if (end > (uintptr_t)s + SlabBytes)
    end = (uintptr_t)s + SlabBytes;
  madvise((void *)from, end - from, MADV_POPULATE_WRITE); // else the first writes fault them in
#endif
  return to;
}

Slab *newSlab()
{
  int made;
  void *m = slabMemory(&made);
  Slab *s = (Slab *)m;
  s->made = made > 0 ? made : makePlaces(s, 0);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_register_root_region(m, SlabBytes); // the records' pieces are found through it
#endif
  ASAN_POISON_MEMORY_REGION(placeAt(s, 0), RecordsBytes * SlabPlaces);
  allSlabs().insert(s);
  roomySlabs().insert(s);
  return s;
}

void dropSlab(Slab *s)
{
  allSlabs().erase(s);
  roomySlabs().erase(s);
  ASAN_UNPOISON_MEMORY_REGION(placeAt(s, 0), RecordsBytes * SlabPlaces);
#if defined(__SANITIZE_ADDRESS__)
  __lsan_unregister_root_region(s, SlabBytes);
#endif
  munmap(s, SlabBytes);
}

} // namespace

BeditorLine *BeditorNewRecords(int capacity)
{
  if (capacity != BEDITOR_BLOCK_LINES) {
    BeditorLine *r = (BeditorLine *)calloc((size_t)capacity, sizeof(BeditorLine));
    if (!r)
      abort();
    return r;
  }
  std::set<Slab *> &roomy = roomySlabs();
  Slab *s = roomy.empty() ? newSlab() : *roomy.begin();
  char *at;
  if (s->free) {
    at = (char *)s->free;
    ASAN_UNPOISON_MEMORY_REGION(at, RecordsBytes);
    memcpy(&s->free, at, sizeof s->free);
  } else {
    if (s->fresh == s->made)
      s->made = makePlaces(s, s->made);
    at = placeAt(s, s->fresh++);
    ASAN_UNPOISON_MEMORY_REGION(at, RecordsBytes);
  }
  if (s == emptySlab)
    emptySlab = nullptr;
  if (++s->used == SlabPlaces)
    roomy.erase(s);
  memset(at, 0, RecordsBytes);
  return (BeditorLine *)(void *)at;
}

void BeditorDropRecords(BeditorLine *records, int capacity)
{
  if (!records)
    return;
  if (capacity != BEDITOR_BLOCK_LINES) {
    free(records);
    return;
  }
  std::set<Slab *> &all = allSlabs();
  auto it = all.upper_bound((Slab *)(void *)records);
  if (it == all.begin())
    abort(); // not from a slab
  Slab *s = *--it;
  if ((char *)records < placeAt(s, 0) || (char *)records >= placeAt(s, SlabPlaces) ||
      ((char *)records - placeAt(s, 0)) % RecordsBytes != 0)
    abort();
  memset((void *)records, 0, RecordsBytes); // no stale pointers in what leak checks read
  memcpy(records, &s->free, sizeof s->free);
  s->free = records;
  ASAN_POISON_MEMORY_REGION(records, RecordsBytes);
  if (s->used-- == SlabPlaces)
    roomySlabs().insert(s);
  if (s->used == 0) {
    if (emptySlab)
      dropSlab(emptySlab);
    emptySlab = s;
  }
}


namespace {

// How far the heap grows at a time while the process holds large texts:
// at least two huge pages.  The system marks memory for huge pages by
// ranges of the heap that it grew in one step (the part the allocator
// writes first is not marked yet, and a range marked later is not joined
// to it), and only the huge pages that fit wholly in one such range are
// made; a step of twice the text being loaded holds its store in one range.
size_t topPad;

void setTopPad(size_t pad)
{
#if defined(M_TOP_PAD)
  const size_t least = 2 * BeditorHugePage, most = (size_t)1 << 30;
  pad = pad < least ? least : pad > most ? most : pad;
  if (pad != topPad && mallopt(M_TOP_PAD, (int)pad) == 1)
    topPad = pad;
#else
  (void)pad;
#endif
}

#if defined(MADV_POPULATE_WRITE) && defined(MADV_HUGEPAGE) && !defined(__SANITIZE_ADDRESS__)
// Whether the system may back memory marked for it with huge pages.
bool hugePagesOn()
{
  static int on = -1;
  if (on < 0) {
    char mode[128] = "";
    if (FILE *f = fopen("/sys/kernel/mm/transparent_hugepage/enabled", "r")) {
      if (!fgets(mode, sizeof mode, f))
        mode[0] = '\0';
      fclose(f);
    }
    on = mode[0] && !strstr(mode, "[never]");
  }
  return on != 0;
}
#endif

} // namespace

void BeditorExpectLargeText(size_t bytes)
{
#if defined(MADV_HUGEPAGE) && defined(M_TOP_PAD) && !defined(__SANITIZE_ADDRESS__)
  static size_t loaded;
  loaded += bytes;
  if (!largeTexts && loaded < BeditorLargeTextBytes)
    return;
  if (2 * bytes > topPad)
    setTopPad(2 * bytes);
  if (largeTexts)
    return;
  largeTexts = true;
  // Setting the pad fixes the size from which the allocator maps a block
  // of its own at its small default: every pool of a long line's block
  // would be mapped and unmapped on its own, in small pages.  Blocks up to
  // a huge page come from the heap.
  mallopt(M_MMAP_THRESHOLD, (int)BeditorHugePage);
#else
  (void)bytes;
#endif
}

void BeditorLargeTextGone()
{
  if (topPad > 2 * BeditorHugePage)
    setTopPad(2 * BeditorHugePage);
}

bool BeditorLargeTextHeap()
{
  return largeTexts;
}

void BeditorWarmHeap(size_t bytes)
{
#if defined(MADV_POPULATE_WRITE) && !defined(__SANITIZE_ADDRESS__)
  static char *warmedTo; // the heap's pages below it have been made
  static char *hugeTo;   // the heap below it has been marked for huge pages
  static const uintptr_t page = (uintptr_t)sysconf(_SC_PAGESIZE);
  char *top = (char *)sbrk(0);
  if (top == (char *)-1)
    return;
#if defined(MADV_HUGEPAGE)
  if (largeTexts && hugePagesOn()) {
    // What the heap grew by since the last call is marked as a whole, and
    // nothing is made ahead: a huge page comes with the first write into
    // it, while pages made ahead could lie beyond all the store takes.
    if (!hugeTo || hugeTo > top)
      hugeTo = (char *)(((uintptr_t)top - 1) & ~(page - 1));
    char *end = (char *)((uintptr_t)top & ~(page - 1));
    if (end > hugeTo && madvise(hugeTo, (size_t)(end - hugeTo), MADV_HUGEPAGE) == 0)
      hugeTo = end;
    return;
  }
#endif
  if (!warmedTo || warmedTo > top)
    warmedTo = (char *)(((uintptr_t)top - 1) & ~(page - 1)); // the heap's first pages are in use
  char *to = warmedTo + bytes < top ? warmedTo + bytes : top;
  to = (char *)((uintptr_t)to & ~(page - 1));
  if (to > warmedTo && madvise(warmedTo, (size_t)(to - warmedTo), MADV_POPULATE_WRITE) == 0)
    warmedTo = to;
#else
  (void)bytes;
#endif
}
