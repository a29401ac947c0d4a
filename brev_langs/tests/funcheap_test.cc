// Function records: blocks of ten, reuse by start line, range correction and
// reference-counted slots.
#include "funcheap.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct Heap {
  FunctionsHeap h{};
  ~Heap() { FreeFunctionsHeap(&h); }
};

int blocks(const FunctionsHeap &h)
{
  int n = 0;
  for (FunctionBlock *b = h.blocks; b; b = b->next)
    n++;
  return n;
}

TEST(LangsFunctionHeap, RecordsComeInBlocksOfTenAndAreReused)
{
  Heap hp;
  FunctionRec *recs[11];
  for (auto &r : recs)
    r = EmptyFunctionRec(&hp.h);
  EXPECT_EQ(blocks(hp.h), 2);
  EXPECT_EQ(recs[10], hp.h.blocks->block); // the eleventh from the second block
  EXPECT_EQ(GetFunctions(&hp.h), recs[10]);

  SetFunctionName(recs[3], "f");
  SetFunctionRange(recs[3], 7, 0);
  EXPECT_EQ(FindFunctionRec(&hp.h, 7), recs[3]);
  FunctionRec *fresh = FindFunctionRec(&hp.h, 8);
  EXPECT_EQ(fresh->start, 0);
  EXPECT_EQ(GetFunctions(&hp.h), fresh);

  FreeFunction(&hp.h, recs[3]);
  EXPECT_EQ(recs[3]->name, nullptr);
  EXPECT_EQ(EmptyFunctionRec(&hp.h), recs[3]); // newest freed first
  EXPECT_EQ(blocks(hp.h), 2);
}

TEST(LangsFunctionHeap, FreeingARecordOutsideTheUsedListOnlyDropsItsName)
{
  Heap hp;
  FunctionRec stray{};
  stray.start = 4;
  SetFunctionName(&stray, "x");
  FreeFunction(&hp.h, &stray);
  EXPECT_EQ(stray.name, nullptr);
  EXPECT_EQ(stray.start, 4);
  EXPECT_EQ(hp.h.freeList, nullptr);
}

TEST(LangsFunctionHeap, CorrectFunctionRangeMovesOnlyLinesAtOrBelow)
{
  Heap hp;
  struct { int start, end, wantStart, wantEnd; } rows[] = {
    {12, 20, 11, 19}, {3, 9, 3, 9}, {8, 0, 8, 0}, {10, 0, 9, 0}, {5, 10, 5, 9}};
  FunctionRec *r[5];
  for (int i = 0; i < 5; i++) {
    r[i] = EmptyFunctionRec(&hp.h);
    SetFunctionRange(r[i], rows[i].start, rows[i].end);
  }
  CorrectFunctionRange(&hp.h, 10, -1);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(r[i]->start, rows[i].wantStart) << i;
    EXPECT_EQ(r[i]->end, rows[i].wantEnd) << i;
  }
  SetFunctionRange(r[0], 0, -3); // values of 0 or below never overwrite
  EXPECT_EQ(r[0]->start, 11);
  EXPECT_EQ(r[0]->end, 19);
}

TEST(LangsFunctionHeap, SetFuncCountsReferences)
{
  Heap hp;
  FunctionRec *a = EmptyFunctionRec(&hp.h), *b = EmptyFunctionRec(&hp.h);
  FunctionRec *slot = nullptr;
  SetFunc(&hp.h, &slot, a);
  EXPECT_EQ(GetFunctionCounter(a), 1);
  SetFunc(&hp.h, &slot, a);
  EXPECT_EQ(GetFunctionCounter(a), 1);
  SetFunc(&hp.h, &slot, b); // a falls to 0 and is freed
  EXPECT_EQ(slot, b);
  EXPECT_EQ(hp.h.freeList, a);
  EXPECT_EQ(GetFunctions(&hp.h), b);
  EXPECT_EQ(IncrementFunctionCounter(nullptr), -1);
  EXPECT_EQ(DecrementFunctionCounter(nullptr), -1);
}

// Names are packed in chunks shared by every heap: each stays whole while
// other names, of this heap or another, come and go, chunks emptied on the
// way included; long names and renaming to a record's own or another
// record's name as well.
TEST(LangsFunctionHeap, NamesStayWholeWhileOthersComeAndGo)
{
  Heap one, two;
  std::vector<FunctionRec *> recs;
  std::vector<std::string> want;
  auto nameOf = [](int i) { return std::string((size_t)(i * 37 % 300), (char)('a' + i % 26)) + std::to_string(i); };
  for (int i = 0; i < 4000; i++) {
    recs.push_back(EmptyFunctionRec(i % 2 ? &one.h : &two.h));
    want.push_back(nameOf(i));
    SetFunctionName(recs.back(), want.back().c_str());
  }
  for (int i = 0; i < 4000; i++) {
    if (i % 3 == 0) {
      FreeFunction(i % 2 ? &one.h : &two.h, recs[i]);
      want[i].clear();
    } else if (i % 3 == 1) {
      SetFunctionName(recs[i], recs[i]->name); // its own name
      SetFunctionName(recs[i], recs[i + 1]->name); // another's, still named
      want[i] = want[i + 1];
    }
  }
  for (int i = 0; i < 4000; i++)
    EXPECT_EQ(recs[i]->name ? std::string(recs[i]->name) : "", want[i]) << i;
  FreeFunctionsHeap(&two.h); // every name of the other heap goes
  for (int i = 1; i < 4000; i += 2)
    EXPECT_EQ(recs[i]->name ? std::string(recs[i]->name) : "", want[i]) << i;
}

TEST(LangsFunctionHeap, UserKeywords)
{
  char words[] = " foo barx ";
  FunctionsHeap h{};
  h.userKeywords = words;
  struct { const char *w; int want; } rows[] = {
    {"foo", 1}, {"barx", 1}, {"fo", 0}, {"bar", 0}, {"Foo", 0}, {"oo", 0}};
  for (auto &r : rows)
    EXPECT_EQ(is_user_keyword(&h, r.w, (int)strlen(r.w)), r.want) << r.w;
  char noBlank[] = "foo barx ";
  h.userKeywords = noBlank;
  EXPECT_EQ(is_user_keyword(&h, "barx", 4), 0);
  h.userKeywords = nullptr;
  EXPECT_EQ(is_user_keyword(&h, "foo", 3), 0);
}

} // namespace

namespace {

// The index by start line follows every way a record's start can change.
TEST(LangsFunctionHeap, FindingByLineFollowsEveryChangeOfStart)
{
  Heap hp;
  std::vector<FunctionRec *> recs;
  for (int line = 1; line <= 300; line++) {
    FunctionRec *r = FindFunctionRec(&hp.h, line);
    SetFunctionRange(r, line, 0);
    recs.push_back(r);
  }
  EXPECT_EQ(FindFunctionRec(&hp.h, 150), recs[149]);
  CorrectFunctionRange(&hp.h, 100, +1); // 100.. move to 101..
  EXPECT_EQ(FindFunctionRec(&hp.h, 101), recs[99]);
  EXPECT_EQ(FindFunctionRec(&hp.h, 99), recs[98]);
  SetFunctionRange(recs[10], 1000, 0); // moved by its maker
  EXPECT_EQ(FindFunctionRec(&hp.h, 1000), recs[10]);
  FunctionRec *loose = EmptyFunctionRec(&hp.h); // made outside the index
  SetFunctionRange(loose, 2000, 0);
  EXPECT_EQ(FindFunctionRec(&hp.h, 2000), loose);
  FreeFunction(&hp.h, recs[200]); // from the middle of the used list
  EXPECT_EQ(FindFunctionRec(&hp.h, 202)->start, 0); // not found: a new record
  int used = 0;
  for (FunctionRec *r = GetFunctions(&hp.h); r; r = r->next)
    used++;
  EXPECT_EQ(used, 300 + 1 + 1 - 1);
}

} // namespace
