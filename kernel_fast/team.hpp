// A team of threads that runs the same program on every member (the calling thread is member 0)
// and meets at barriers. Work of a phase is a fixed list of items; members take items from a
// shared counter, and each item writes its own outputs, so which member runs an item never
// changes a result.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace varnholt::fast {

class Team {
 public:
  explicit Team(int members) : members_(members < 1 ? 1 : members) {}

  int members() const { return members_; }

  // Runs body(member) on every member and returns when all have finished.
  void run(const std::function<void(int member)>& body);

  // Claims the next item of the current phase; returns false when none is left.
  bool claim(std::int64_t items, std::int64_t& item) {
    item = next_.fetch_add(1, std::memory_order_relaxed);
    return item < items;
  }

  // Waits until every member has arrived, then starts the next phase with item 0.
  void barrier();

 private:
  int members_;
  std::atomic<std::int64_t> next_{0};
  std::mutex mutex_;
  std::condition_variable cv_;
  int arrived_ = 0;
  std::uint64_t generation_ = 0;
};

}  // namespace varnholt::fast
