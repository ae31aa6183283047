#ifndef OZREL_LIB_IR_SHAREDSPINMUTEX_H
#define OZREL_LIB_IR_SHAREDSPINMUTEX_H

// A private header of the IR library.

#include <atomic>
#include <cstdint>
#include <thread>

namespace ozrel {
namespace detail {

/// A reader-writer lock that costs one atomic operation per side when
/// uncontended; lookups of existing storage take it shared.
class SharedSpinMutex {
public:
  void lock_shared() {
    for (unsigned spins = 0;; ++spins) {
      uint32_t state = word.load(std::memory_order_relaxed);
      if (!(state & kWriter) &&
          word.compare_exchange_weak(state, state + 1, std::memory_order_acquire,
                                     std::memory_order_relaxed))
        return;
      backoff(spins);
    }
  }
  void unlock_shared() { word.fetch_sub(1, std::memory_order_release); }
  void lock() {
    for (unsigned spins = 0;; ++spins) {
      uint32_t expected = 0;
      if (word.compare_exchange_weak(expected, kWriter, std::memory_order_acquire,
                                     std::memory_order_relaxed))
        return;
      backoff(spins);
    }
  }
  bool try_lock() {
    uint32_t expected = 0;
    return word.compare_exchange_strong(expected, kWriter, std::memory_order_acquire,
                                        std::memory_order_relaxed);
  }
  void unlock() { word.store(0, std::memory_order_release); }

private:
  static constexpr uint32_t kWriter = 0x80000000u;
  static void backoff(unsigned spins) {
    if (spins > 64)
      std::this_thread::yield();
  }
  std::atomic<uint32_t> word{0};
};

} // namespace detail
} // namespace ozrel

#endif // OZREL_LIB_IR_SHAREDSPINMUTEX_H
