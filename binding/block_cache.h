// Memory for large results, kept for the next calls: a bounded cache of freed blocks.
//
// Under glibc's default allocator a freed block of several megabytes goes back to the system, and
// the next call of the same size faults its pages in again, 4 KiB at a time. The blocks handed out
// here instead come from a cache of the blocks freed before, whose pages stay resident; the cache
// holds at most a bound's worth of them (256 MiB, or less as VIBREK_RESULT_CACHE_MB says).
//
// Blocks of 2 MiB or more are mappings of their own: the data a whole number of 2 MiB long (the
// size class; a block serves any request of its class), starting at a multiple of 2 MiB and advised
// to use transparent huge pages when mapped, after one page that holds the block's header (its kind
// and size, so that a block is released without its size being given). Smaller blocks (a result
// shrunk by ndarray.resize) come from malloc, with a 64-byte header, and are never cached.
//
// Thread safety: any thread may call any function at any time, also while the process exits;
// threads share one mutex, held only to take a block from the cache or put one in (no allocation,
// mapping or zeroing inside it). The cache is never destroyed: blocks still cached when the
// process exits are given back to the system with the process.
#ifndef VIBREK_BINDING_BLOCK_CACHE_H_
#define VIBREK_BINDING_BLOCK_CACHE_H_

#include <cstddef>

namespace vibrek {

// The most bytes the cache keeps: VIBREK_RESULT_CACHE_MB MiB, read from the environment at the
// first call of any function here and never again. A whole number from 0 to 256 is taken as it
// is (0 turns the cache off), a larger one as 256; an unset, empty or unreadable value (anything
// but decimal digits) gives the default, 256 MiB.
std::size_t block_cache_bound();

// A block of at least `bytes` bytes, its contents undefined; nullptr when no memory is left (the
// cached blocks are given back to the system and the mapping tried once more first).
void* allocate_block(std::size_t bytes);

// Like allocate_block, every byte 0.
void* allocate_zeroed_block(std::size_t count, std::size_t size);

// The block `data` resized to at least `bytes` bytes, keeping the first min(old, new) bytes: the
// same block where it is of the new size's class, else a new one (the old one released). nullptr
// when no memory is left, `data` then unchanged. A null `data` allocates.
void* reallocate_block(void* data, std::size_t bytes);

// Releases a block of allocate_block (or null): into the cache when it is mapped and fits in the
// bound (the blocks cached longest given back to the system to make room), else to the system.
void release_block(void* data);

}  // namespace vibrek

#endif  // VIBREK_BINDING_BLOCK_CACHE_H_
