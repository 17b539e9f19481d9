// A team of threads that runs the same program on every member (the calling thread is member 0).
// The work is a fixed list of items; members take items from a shared counter, and each item
// writes its own outputs, so which member runs an item never changes a result.
//
// A member that throws (a workspace it cannot allocate, an interrupt raised by the host's poll on
// the calling thread) stops the team: the others leave at their next check, every thread is
// joined, and the first exception is rethrown on the calling thread. Members that cannot be
// started leave their share to the others.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>

namespace varnholt::fast {

class Team {
 public:
  explicit Team(int members) : members_(members < 1 ? 1 : members) {}

  int members() const { return members_; }

  // Runs body(member) on every member and returns when all have finished.
  void run(const std::function<void(int member)>& body);

  // Claims the next item; returns false when none is left or the team has stopped.
  bool claim(std::int64_t items, std::int64_t& item) {
    if (stopped()) return false;
    item = next_.fetch_add(1, std::memory_order_relaxed);
    return item < items;
  }

  // True once a member has thrown; long items check it to leave early.
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

 private:
  int members_;
  std::atomic<std::int64_t> next_{0};
  std::atomic<bool> stopped_{false};
};

}  // namespace varnholt::fast
