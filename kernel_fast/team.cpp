#include "kernel_fast/team.hpp"

#include <thread>
#include <vector>

namespace varnholt::fast {

void Team::run(const std::function<void(int member)>& body) {
  next_.store(0);
  std::vector<std::thread> others;
  others.reserve(static_cast<std::size_t>(members_ - 1));
  for (int m = 1; m < members_; ++m) others.emplace_back(body, m);
  body(0);
  for (auto& t : others) t.join();
}

void Team::barrier() {
  if (members_ == 1) {
    next_.store(0, std::memory_order_relaxed);
    return;
  }
  std::unique_lock<std::mutex> lock(mutex_);
  const std::uint64_t generation = generation_;
  if (++arrived_ == members_) {
    arrived_ = 0;
    next_.store(0, std::memory_order_relaxed);
    ++generation_;
    cv_.notify_all();
    return;
  }
  cv_.wait(lock, [&] { return generation != generation_; });
}

}  // namespace varnholt::fast
