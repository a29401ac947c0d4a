// Speed of the base containers: appends and builds stay linear, hash
// entries come from the pool.
#include "base/hash.h"
#include "base/list.h"
#include "base/tree.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

namespace {

// Times list appends, a tree build ended by one lookup, and rounds of adding and removing hash
// entries. The list and tree loops create and destroy their container inside the timed loop, so
// both costs count, and they pass the range as N for a linear fit. The hash loop reuses one table,
// so rounds after the first start from an emptied one.
void ListAppend(benchmark::State &state) {
  for (auto _ : state) {
    l_list *list = l_create(nullptr, nullptr);
    for (int64_t i = 0; i < state.range(0); ++i)
      l_append(list, nullptr);
    benchmark::DoNotOptimize(list->tail);
    l_destroy(list);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(ListAppend)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN);

// Building a tree and then finding its last node: one renumbering.
void TreeBuildAndFind(benchmark::State &state) {
  for (auto _ : state) {
    t_tree *tree = t_create(T_PREORDER, nullptr, nullptr);
    std::vector<t_node *> nodes{t_tlink(tree, nullptr, nullptr)};
    // Node i hangs under node (i - 1) / 8: nodes 1 to 8 under the root, 9 to 16 under node 1.
    for (int64_t i = 1; i < state.range(0); ++i)
      nodes.push_back(t_tlink(tree, nodes[static_cast<size_t>((i - 1) / 8)], nullptr));
    benchmark::DoNotOptimize(t_find(tree, static_cast<int>(state.range(0) - 1)));
    t_destroy(tree);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(TreeBuildAndFind)->Range(1 << 10, 1 << 17)->Complexity(benchmark::oN);

void HashAddRemove(benchmark::State &state) {
  XjtHashTable t = XjtAllocHashTable(8209, nullptr, nullptr);
  for (auto _ : state) {
    for (uintptr_t k = 1; k <= 4096; ++k)
      XjtAddHashEntry(t, reinterpret_cast<void *>(k), nullptr);
    for (uintptr_t k = 1; k <= 4096; ++k)
      XjtRemoveHashEntry(t, reinterpret_cast<void *>(k));
  }
  XjtFreeHashTable(t);
}
BENCHMARK(HashAddRemove);

}  // namespace
