/* Packed storage for many small things of one owner: sl_slab hands out
   records of one size carved from blocks that grow with what the slab
   holds (from SL_BLOCK_SIZE to a few megabytes, the big ones offered huge
   pages), each record freed one by one onto its block's free list;
   sl_pool holds strings back to back in blocks of SL_BLOCK_SIZE. A block
   goes back to the heap (malloc) when its last record or string is freed,
   and all of them when the slab or pool is destroyed. */
#ifndef TARVEL_BASE_SLAB_H
#define TARVEL_BASE_SLAB_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct sl_slab sl_slab;
typedef struct sl_pool sl_pool;

/* Blocks are whole numbers of segments of this size, aligned to it. */
#define SL_BLOCK_SIZE 65536

/* New slab of records of `size` bytes (at most a quarter of a segment);
   NULL when memory runs out or the size is out of range. Free with
   sl_slab_destroy. */
sl_slab *sl_slab_create(size_t size);
/* A zeroed record; NULL when memory runs out. */
void *sl_alloc(sl_slab *slab);
/* Takes back a record of this slab (NULL is ignored). */
void sl_free(sl_slab *slab, void *record);
/* Frees every block, records still held included, and the slab. */
void sl_slab_destroy(sl_slab *slab);
/* Records held, and blocks the slab has from the heap. */
size_t sl_slab_count(const sl_slab *slab);
size_t sl_slab_blocks(const sl_slab *slab);

/* New empty string pool; NULL when memory runs out. Free with
   sl_pool_destroy. */
sl_pool *sl_pool_create(void);
/* A copy of s in the pool (NULL for NULL s or no memory); give it back
   with sl_pool_free, never with free or XtFree. */
char *sl_pool_strdup(sl_pool *pool, const char *s);
/* Takes back a string of this pool (NULL is ignored). */
void sl_pool_free(sl_pool *pool, char *s);
/* Frees every block, strings still held included, and the pool. */
void sl_pool_destroy(sl_pool *pool);
/* Strings held, and blocks the pool has from the heap. */
size_t sl_pool_count(const sl_pool *pool);
size_t sl_pool_blocks(const sl_pool *pool);

#ifdef __cplusplus
}
#endif

#endif
