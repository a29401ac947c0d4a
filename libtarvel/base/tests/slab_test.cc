// Packed records and strings, and the tree and list over storage of the
// caller's.
#include "base/list.h"
#include "base/slab.h"
#include "base/tree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Fills a record with its number, so that overlapping records show.
void stamp(void *r, size_t size, uint32_t k) {
  for (size_t i = 0; i + sizeof k <= size; i += sizeof k) memcpy(static_cast<char *>(r) + i, &k, sizeof k);
}
bool stamped(const void *r, size_t size, uint32_t k) {
  for (size_t i = 0; i + sizeof k <= size; i += sizeof k)
    if (memcmp(static_cast<const char *>(r) + i, &k, sizeof k)) return false;
  return true;
}
bool zeroed(const void *r, size_t size) {
  for (size_t i = 0; i < size; i++)
    if (static_cast<const char *>(r)[i]) return false;
  return true;
}

// Enough records of the item view's size for blocks of every size, the
// huge-page ones included.
TEST(BaseSlab, RecordsStayApartAcrossGrowingBlocksAndGoBackOneByOne) {
  const size_t size = 248, n = 60000;
  sl_slab *s = sl_slab_create(size);
  ASSERT_NE(s, nullptr);
  std::vector<void *> r(n);
  for (size_t k = 0; k < n; k++) {
    r[k] = sl_alloc(s);
    ASSERT_NE(r[k], nullptr);
    ASSERT_TRUE(zeroed(r[k], size)) << k;
    stamp(r[k], size, uint32_t(k));
  }
  size_t grown = sl_slab_blocks(s);
  EXPECT_LT(grown, n * size / SL_BLOCK_SIZE / 4) << "blocks do not grow";
  for (size_t k = 0; k < n; k++) ASSERT_TRUE(stamped(r[k], size, uint32_t(k))) << k;

  // every other record freed, then as many taken again: the freed places
  // come back zeroed and the rest is untouched
  for (size_t k = 0; k < n; k += 2) sl_free(s, r[k]);
  EXPECT_EQ(sl_slab_count(s), n / 2);
  for (size_t k = 0; k < n; k += 2) {
    r[k] = sl_alloc(s);
    ASSERT_TRUE(zeroed(r[k], size)) << k;
    stamp(r[k], size, uint32_t(k));
  }
  EXPECT_EQ(sl_slab_blocks(s), grown) << "freed places are not reused";
  for (size_t k = 0; k < n; k++) ASSERT_TRUE(stamped(r[k], size, uint32_t(k))) << k;

  // freed one by one, every block but a one-segment spare goes back
  for (size_t k = 0; k < n; k++) sl_free(s, r[k]);
  EXPECT_EQ(sl_slab_count(s), 0u);
  EXPECT_LE(sl_slab_blocks(s), 1u);
  void *again = sl_alloc(s);
  EXPECT_TRUE(zeroed(again, size));
  sl_slab_destroy(s);  // with a record still held

  EXPECT_EQ(sl_slab_create(0), nullptr);
  EXPECT_EQ(sl_slab_create(SL_BLOCK_SIZE), nullptr);
  sl_free(nullptr, nullptr);
  EXPECT_EQ(sl_alloc(nullptr), nullptr);
}

TEST(BaseSlab, PoolStringsOfEveryLengthAndTheirBlocks) {
  sl_pool *p = sl_pool_create();
  std::vector<std::string> want;
  for (size_t len : {size_t(0), size_t(1), size_t(12), size_t(200), size_t(SL_BLOCK_SIZE / 3),
                     size_t(SL_BLOCK_SIZE + 10), size_t(3)})
    want.push_back(std::string(len, char('a' + want.size())));
  for (int k = 0; k < 20000; k++) want.push_back("file" + std::to_string(k) + ".c");
  std::vector<char *> got;
  for (const std::string &w : want) got.push_back(sl_pool_strdup(p, w.c_str()));
  for (size_t k = 0; k < want.size(); k++) ASSERT_EQ(got[k], want[k]) << k;
  EXPECT_EQ(sl_pool_count(p), want.size());
  size_t blocks = sl_pool_blocks(p);
  EXPECT_GE(blocks, 4u);  // the two long strings have blocks of their own
  EXPECT_LT(blocks, 12u);  // the short ones are packed
  EXPECT_EQ(sl_pool_strdup(p, nullptr), nullptr);

  for (size_t k = 0; k + 1 < want.size(); k++) sl_pool_free(p, got[k]);
  EXPECT_EQ(sl_pool_count(p), 1u);
  EXPECT_EQ(sl_pool_blocks(p), 1u) << "emptied blocks are kept";
  ASSERT_STREQ(got.back(), want.back().c_str());
  sl_pool_free(p, got.back());
  char *x = sl_pool_strdup(p, "again");
  EXPECT_STREQ(x, "again");
  EXPECT_EQ(sl_pool_blocks(p), 1u);
  sl_pool_destroy(p);  // with a string still held
}

std::vector<t_node *> released;
t_node *slabNode(void *arg) { return static_cast<t_node *>(sl_alloc(static_cast<sl_slab *>(arg))); }
void slabRelease(t_node *node, void *arg) {
  released.push_back(node);
  sl_free(static_cast<sl_slab *>(arg), node);
}

TEST(BaseSlab, TreeNodesComeFromTheAllocatorAndGoBackToIt) {
  released.clear();
  sl_slab *s = sl_slab_create(sizeof(t_node));
  t_tree *tree = t_create(T_PREORDER, nullptr, nullptr);
  t_set_allocator(tree, slabNode, slabRelease, s);
  t_node *root = t_tlink(tree, nullptr, nullptr);
  t_node *a = t_tlink(tree, root, nullptr);
  t_tlink(tree, a, nullptr);
  t_tlink(tree, root, nullptr);
  EXPECT_EQ(sl_slab_count(s), 4u);
  t_delete_node(tree, a);
  EXPECT_EQ(released.size(), 2u);
  EXPECT_EQ(sl_slab_count(s), 2u);
  EXPECT_EQ(t_find(tree, 1), root->first_child);
  t_destroy(tree);
  EXPECT_EQ(released.size(), 4u);
  EXPECT_EQ(sl_slab_count(s), 0u);
  sl_slab_destroy(s);
}

// Nodes of the caller's (here on the stack: the list freeing one would
// be reported) linked anywhere, positions dense.
TEST(BaseList, NodesOfTheCallersAreLinkedAndUnlinkedNeverFreed) {
  l_list *list = l_create(nullptr, nullptr);
  l_node n[5] = {};
  for (intptr_t k = 0; k < 5; k++) n[k].data = reinterpret_cast<void *>(k);
  l_link_after(list, nullptr, &n[1]);    // into the empty list
  l_link_after(list, &n[1], &n[3]);      // at the tail
  l_link_after(list, nullptr, &n[0]);    // at the head
  l_link_after(list, &n[1], &n[2]);      // in the middle
  l_link_after(list, list->tail, &n[4]);
  std::vector<intptr_t> order;
  int32_t pos = 0;
  for (l_node *x = list->head; x; x = x->next, pos++) {
    EXPECT_EQ(x->position, pos);
    order.push_back(reinterpret_cast<intptr_t>(x->data));
  }
  EXPECT_EQ(order, (std::vector<intptr_t>{0, 1, 2, 3, 4}));
  l_unlink(list, &n[0]);
  l_unlink(list, &n[2]);
  l_unlink(list, &n[4]);
  EXPECT_EQ(list->count, 2);
  EXPECT_EQ(list->head, &n[1]);
  EXPECT_EQ(n[3].position, 1);
  EXPECT_EQ(list->tail, &n[3]);
  l_unlink(list, &n[1]);
  l_unlink(list, &n[3]);
  EXPECT_EQ(list->head, nullptr);
  l_destroy(list);
}

}  // namespace
