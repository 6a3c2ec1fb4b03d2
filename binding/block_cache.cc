// The cache of large blocks (block_cache.h).
#include "block_cache.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace vibrek {
namespace {

constexpr std::size_t kMiB = std::size_t{1} << 20;
constexpr std::size_t kSizeClass = 2 * kMiB;  // one transparent huge page on x86-64 and arm64
constexpr std::size_t kMostBound = 256 * kMiB;
constexpr std::size_t kSlots = kMostBound / kSizeClass;  // every cached block is 2 MiB or more

// Right before the data of every block. A mapped block has a page of its own for it, so that its
// data starts a huge page and fills whole ones; a block from malloc has 64 bytes for it.
struct Header {
  std::size_t mapped;    // bytes of the block's mapping, the header's page included; 0: malloc
  std::size_t capacity;  // bytes of data the block holds
};
constexpr std::size_t kSmallHeader = 64;  // keeps the data of a malloc block aligned as malloc's
static_assert(sizeof(Header) <= kSmallHeader, "the header outgrows its room");

Header* header_of(void* data) {
  return reinterpret_cast<Header*>(static_cast<char*>(data) - sizeof(Header));
}

// The bytes before the data of a mapped block: one page.
std::size_t header_page() {
  static const std::size_t size = [] {
    const long queried = sysconf(_SC_PAGESIZE);
    return queried > 0 && static_cast<std::size_t>(queried) < kSizeClass
               ? static_cast<std::size_t>(queried)
               : std::size_t{4096};
  }();
  return size;
}

std::size_t bound_from_environment() {
  const char* text = std::getenv("VIBREK_RESULT_CACHE_MB");
  if (text == nullptr || *text < '0' || *text > '9') {
    return kMostBound;
  }
  char* end = nullptr;
  errno = 0;
  const unsigned long long mib = std::strtoull(text, &end, 10);
  if (*end != '\0') {
    return kMostBound;
  }
  if (errno == ERANGE || mib >= kMostBound / kMiB) {
    return kMostBound;
  }
  return static_cast<std::size_t>(mib) * kMiB;
}

// The freed blocks, oldest first. A block is in the cache or in use, never both: whoever takes it
// out owns it alone.
class Cache {
 public:
  Cache() : bound_(bound_from_environment()) {}

  std::size_t bound() const { return bound_; }

  // A cached block of exactly `mapped` bytes, the one freed last; nullptr when there is none.
  void* take(std::size_t mapped) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::size_t i = count_; i-- > 0;) {
      if (slots_[i].mapped == mapped) {
        void* const base = slots_[i].base;
        std::memmove(&slots_[i], &slots_[i + 1], (count_ - i - 1) * sizeof(Slot));
        --count_;
        held_ -= mapped;
        return base;
      }
    }
    return nullptr;
  }

  // Puts a block into the cache, or, when it exceeds the bound by itself, does not. The blocks
  // that make room for it are moved into `evicted` (room for kSlots), their number returned; the
  // caller unmaps them, and `base` too where it was not taken.
  std::size_t put(void* base, std::size_t mapped, bool* taken, void** evicted,
                  std::size_t* evicted_bytes) {
    *taken = false;
    if (mapped > bound_) {
      return 0;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    std::size_t out = 0;
    while (held_ + mapped > bound_) {  // the oldest make room
      evicted[out] = slots_[out].base;
      evicted_bytes[out] = slots_[out].mapped;
      held_ -= slots_[out].mapped;
      ++out;
    }
    std::memmove(&slots_[0], &slots_[out], (count_ - out) * sizeof(Slot));
    count_ -= out;
    slots_[count_++] = Slot{base, mapped};  // held_ <= bound_ - kSizeClass: a slot is free
    held_ += mapped;
    *taken = true;
    return out;
  }

  // Moves every cached block into `evicted`, their number returned.
  std::size_t take_all(void** evicted, std::size_t* evicted_bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t out = count_;
    for (std::size_t i = 0; i < out; ++i) {
      evicted[i] = slots_[i].base;
      evicted_bytes[i] = slots_[i].mapped;
    }
    count_ = 0;
    held_ = 0;
    return out;
  }

 private:
  struct Slot {
    void* base;
    std::size_t mapped;
  };

  const std::size_t bound_;
  std::mutex mutex_;
  Slot slots_[kSlots] = {};
  std::size_t count_ = 0;
  std::size_t held_ = 0;  // bytes of the cached blocks, never above bound_
};

// Made at first use and never destroyed: blocks are released through it until the process ends,
// after every static object has gone (arrays freed while the interpreter shuts down included).
Cache& cache() {
  static Cache* const the_cache = new Cache;
  return *the_cache;
}

// Bytes of the mapping of a block for `bytes` bytes of data: the data rounded up to its size class
// and the header's page; 0 when that exceeds size_t.
std::size_t mapped_for(std::size_t bytes) {
  if (bytes > SIZE_MAX - 2 * kSizeClass - header_page()) {
    return 0;
  }
  return (bytes + kSizeClass - 1) / kSizeClass * kSizeClass + header_page();
}

void* map_anonymous(std::size_t bytes) {
  void* const start =
      mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return start == MAP_FAILED ? nullptr : start;
}

// A fresh mapping of `mapped` bytes (the header's page and a multiple of kSizeClass), every byte 0,
// its data advised to use transparent huge pages; nullptr when refused. Its data starts at a
// multiple of kSizeClass, so that every 2 MiB of it can be one huge page: it is cut out of a
// mapping 2 MiB longer. Where the system has no room for that, it lies where the system puts it.
void* map_block(std::size_t mapped) {
  const std::size_t page = header_page();
  void* base = nullptr;
  if (void* const wider = map_anonymous(mapped + kSizeClass)) {
    const std::uintptr_t begin = reinterpret_cast<std::uintptr_t>(wider);
    const std::uintptr_t end = begin + mapped + kSizeClass;
    const std::uintptr_t data = (begin + page + (kSizeClass - 1)) & ~std::uintptr_t{kSizeClass - 1};
    const std::uintptr_t first = data - page;
    if (first > begin) {
      munmap(wider, first - begin);
    }
    if (end > first + mapped) {
      munmap(reinterpret_cast<void*>(first + mapped), end - (first + mapped));
    }
    base = reinterpret_cast<void*>(first);
  } else {
    base = map_anonymous(mapped);
  }
  if (base != nullptr) {  // advice only: refused where the system has none
    madvise(static_cast<char*>(base) + page, mapped - page, MADV_HUGEPAGE);
  }
  return base;
}

void unmap_all(void* const* bases, const std::size_t* mapped, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    munmap(bases[i], mapped[i]);
  }
}

// Records the block's kind and size in its header, and returns its data.
void* block_data(void* data, std::size_t mapped, std::size_t capacity) {
  Header* const header = header_of(data);
  header->mapped = mapped;
  header->capacity = capacity;
  return data;
}

void* allocate_mapped(std::size_t mapped) {
  void* base = cache().take(mapped);
  if (base == nullptr) {
    base = map_block(mapped);
  }
  if (base == nullptr) {  // give the cached blocks back, and try once more
    void* evicted[kSlots];
    std::size_t evicted_bytes[kSlots];
    const std::size_t out = cache().take_all(evicted, evicted_bytes);
    unmap_all(evicted, evicted_bytes, out);
    if (out > 0) {
      base = map_block(mapped);
    }
  }
  if (base == nullptr) {
    return nullptr;
  }
  const std::size_t page = header_page();
  return block_data(static_cast<char*>(base) + page, mapped, mapped - page);
}

void* allocate_small(std::size_t bytes) {
  void* const base = std::malloc(kSmallHeader + bytes);
  if (base == nullptr) {
    return nullptr;
  }
  return block_data(static_cast<char*>(base) + kSmallHeader, 0, bytes);
}

// Where the block's memory starts: its mapping, or what malloc handed out.
void* block_base(void* data) {
  const std::size_t before = header_of(data)->mapped != 0 ? header_page() : kSmallHeader;
  return static_cast<char*>(data) - before;
}

bool is_small(std::size_t bytes) { return bytes < kSizeClass; }

}  // namespace

std::size_t block_cache_bound() { return cache().bound(); }

void* allocate_block(std::size_t bytes) {
  if (is_small(bytes)) {
    return allocate_small(bytes);
  }
  const std::size_t mapped = mapped_for(bytes);
  return mapped == 0 ? nullptr : allocate_mapped(mapped);
}

void* allocate_zeroed_block(std::size_t count, std::size_t size) {
  if (size != 0 && count > SIZE_MAX / size) {
    return nullptr;
  }
  void* const data = allocate_block(count * size);
  if (data != nullptr) {
    std::memset(data, 0, count * size);  // a cached block holds what it held before
  }
  return data;
}

void* reallocate_block(void* data, std::size_t bytes) {
  if (data == nullptr) {
    return allocate_block(bytes);
  }
  const Header header = *header_of(data);
  if (header.mapped != 0 && !is_small(bytes) && mapped_for(bytes) == header.mapped) {
    return data;  // the same class: the block holds it already
  }
  if (header.mapped == 0 && is_small(bytes)) {
    void* const base = std::realloc(block_base(data), kSmallHeader + bytes);
    if (base == nullptr) {
      return nullptr;
    }
    return block_data(static_cast<char*>(base) + kSmallHeader, 0, bytes);
  }
  void* const moved = allocate_block(bytes);
  if (moved == nullptr) {
    return nullptr;
  }
  std::memcpy(moved, data, header.capacity < bytes ? header.capacity : bytes);
  release_block(data);
  return moved;
}

void release_block(void* data) {
  if (data == nullptr) {
    return;
  }
  const std::size_t mapped = header_of(data)->mapped;
  void* const base = block_base(data);
  if (mapped == 0) {
    std::free(base);
    return;
  }
  bool taken = false;
  void* evicted[kSlots];
  std::size_t evicted_bytes[kSlots];
  const std::size_t out = cache().put(base, mapped, &taken, evicted, evicted_bytes);
  unmap_all(evicted, evicted_bytes, out);
  if (!taken) {
    munmap(base, mapped);
  }
}

}  // namespace vibrek
