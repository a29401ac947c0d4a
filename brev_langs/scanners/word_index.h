// Keyword look-up for the modules whose words are short: a word of at most
// 16 bytes is packed into two machine words and found with one hash probe
// in an index made at compile time from the module's word tables.
#ifndef BREV_LANGS_WORD_INDEX_H
#define BREV_LANGS_WORD_INDEX_H

#include <stddef.h>
#include <stdint.h>

enum { WORD_INDEX_LONGEST = 16 };

// A word packed little-endian, byte i at bits 8i of lo (i < 8) or hi; the
// bytes past its end are 0 (the words indexed hold no NUL).
struct PackedWord {
  uint64_t lo, hi;
};

// Packs the n bytes at p (1 <= n <= WORD_INDEX_LONGEST), letters in lower
// case when `fold`.
static constexpr PackedWord PackWord(const char *p, int n, bool fold)
{
  PackedWord w{0, 0};
  for (int i = 0; i < n; i++) {
    uint64_t c = (unsigned char)p[i];
    if (fold && c >= 'A' && c <= 'Z')
      c += 'a' - 'A';
    if (i < 8)
      w.lo |= c << (8 * i);
    else
      w.hi |= c << (8 * (i - 8));
  }
  return w;
}

// Index of up to 65535 words in `Slots` (a power of two, at least twice the
// words) slots; each word keeps the number given when it was added.
template <size_t Slots>
struct WordIndex {
  uint64_t lo[Slots], hi[Slots]; // the packed words
  uint16_t value[Slots];          // the word's number + 1, 0 for an empty slot
  bool complete = true;           // every word added fitted (checked where it is built)

  constexpr WordIndex() : lo(), hi(), value() {}

  static constexpr size_t slotOf(PackedWord w)
  {
    uint64_t h = (w.lo ^ (w.hi * 0x9e3779b97f4a7c15u)) * 0xff51afd7ed558ccdu;
    return (size_t)(h >> 40) & (Slots - 1);
  }

  // Adds `word` (lower case when the index is looked up folded) as number n.
  constexpr void add(const char *word, int n)
  {
    int length = 0;
    while (word[length])
      length++;
    if (length == 0 || length > WORD_INDEX_LONGEST) {
      complete = false;
      return;
    }
    PackedWord w = PackWord(word, length, false);
    size_t at = slotOf(w);
    while (value[at] && (lo[at] != w.lo || hi[at] != w.hi))
      at = (at + 1) & (Slots - 1);
    lo[at] = w.lo;
    hi[at] = w.hi;
    value[at] = (uint16_t)(n + 1);
  }

  // The number of the n bytes at p, -1 when they are no word of the index.
  constexpr int find(const char *p, int n, bool fold) const
  {
    if (n <= 0 || n > WORD_INDEX_LONGEST)
      return -1;
    PackedWord w = PackWord(p, n, fold);
    for (size_t at = slotOf(w); value[at]; at = (at + 1) & (Slots - 1))
      if (lo[at] == w.lo && hi[at] == w.hi)
        return value[at] - 1;
    return -1;
  }
};

#endif
