#include "kernel_fast/team.hpp"

#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace varnholt::fast {

void Team::run(const std::function<void(int member)>& body) {
  next_.store(0);
  stopped_.store(false);
  running_.store(1);
  std::exception_ptr first;
  std::mutex first_mutex;
  auto guarded = [&](int member) {
    try {
      body(member);
    } catch (...) {
      std::lock_guard<std::mutex> lock(first_mutex);
      if (!first) first = std::current_exception();
      stopped_.store(true);
    }
  };
  std::vector<std::thread> others;
  try {
    others.reserve(static_cast<std::size_t>(members_ - 1));
    for (int m = 1; m < members_; ++m) {
      // Counted before it starts, so that no barrier completes without it.
      running_.fetch_add(1, std::memory_order_acq_rel);
      try {
        others.emplace_back(guarded, m);
      } catch (...) {
        running_.fetch_sub(1, std::memory_order_acq_rel);
        throw;
      }
    }
  } catch (...) {
    // Fewer members: the shared counter hands their items to the ones that run.
  }
  guarded(0);
  for (auto& t : others)
    t.join();
  if (first) std::rethrow_exception(first);
}

}  // namespace varnholt::fast
