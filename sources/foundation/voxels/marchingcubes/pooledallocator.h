#pragma once
// PooledAllocator: the allocator of an extraction's large lists. Arrays of
// ExtractionMemoryPool::kBlockMinimum bytes or more are blocks of the
// process's pool (ExtractionMemoryPool::Shared), given back when freed;
// smaller ones come from `Base` (std::allocator, or UnwrittenAllocator to
// leave resized elements unwritten), which also constructs the elements.
// A list from the pool may hold the bytes of an earlier list, so it must
// not read an element before writing it (as with UnwrittenAllocator).
//
// Thread: any, as the pool.
#include <cstddef>
#include <memory>
#include <new>
#include <type_traits>

#include "foundation/voxels/marchingcubes/extractionmemorypool.h"

template <typename T, template <typename> class Base = std::allocator>
struct PooledAllocator : Base<T> {
  using value_type = T;
  using is_always_equal = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  template <typename U>
  struct rebind {
    using other = PooledAllocator<U, Base>;
  };
  PooledAllocator() = default;
  template <typename U>
  PooledAllocator(const PooledAllocator<U, Base>&) noexcept {}

  T* allocate(size_t count) {
    if (count > std::allocator_traits<Base<T>>::max_size(*this)) throw std::bad_array_new_length();
    if (!Pooled(count)) return Base<T>::allocate(count);
    return static_cast<T*>(ExtractionMemoryPool::Shared().Take(count * sizeof(T)));
  }
  void deallocate(T* data, size_t count) noexcept {
    if (!Pooled(count)) return Base<T>::deallocate(data, count);
    ExtractionMemoryPool::Shared().Give(data);
  }

  friend bool operator==(const PooledAllocator&, const PooledAllocator&) noexcept { return true; }

 private:
  // Never overflows: `count` is within max_size.
  static bool Pooled(size_t count) { return count * sizeof(T) >= ExtractionMemoryPool::kBlockMinimum; }
};
