#pragma once
// UnwrittenAllocator: std::allocator that leaves the elements a container
// is resized with default-initialised (unwritten for trivial types), for
// arrays whose every element is overwritten anyway: zero-filling megabytes
// first would be wasted work, and an array that several threads fill is
// then first touched by those threads instead of by one beforehand.
//
// Thread: as std::allocator.
#include <memory>
#include <new>
#include <utility>

template <typename T>
struct UnwrittenAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnwrittenAllocator<U>;
  };
  UnwrittenAllocator() = default;
  template <typename U>
  UnwrittenAllocator(const UnwrittenAllocator<U>&) noexcept {}

  template <typename U>
  void construct(U* place) {
    ::new (static_cast<void*>(place)) U;
  }
  template <typename U, typename... Arguments>
  void construct(U* place, Arguments&&... arguments) {
    ::new (static_cast<void*>(place)) U(std::forward<Arguments>(arguments)...);
  }
};
