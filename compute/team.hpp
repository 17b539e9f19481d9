// A team of threads that runs the same program on every member (the calling thread is member 0).
// The work comes as lists of items; members take items from a shared counter (ItemCounter), and
// each item writes its own outputs, so which member runs an item never changes a result.
//
// A member that throws (an interrupt raised by the host's poll on the calling thread, a workspace
// the calling thread cannot allocate) stops the team: the others leave at their next check, every
// thread is joined, and the first exception is rethrown on the calling thread. Members that
// cannot be started leave their share to the others.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace varnholt::compute {

// A member waiting for the others spins this long, then sleeps, waking every kIdleInterval to
// run its idle routine (where the calling thread polls the host).
constexpr std::chrono::microseconds kSpin{200};
constexpr std::chrono::milliseconds kIdleInterval{10};

class Team {
 public:
  explicit Team(int members) : members_(members < 1 ? 1 : members) {}

  // Runs body(member) on every member and returns when all have finished.
  void run(const std::function<void(int member)>& body);

  // True once a member has thrown; long items check it to leave early.
  bool stopped() const { return stopped_.load(std::memory_order_relaxed); }

  // Members started or being started; final once member 0 runs its body.
  int running() const { return running_.load(std::memory_order_acquire); }

  // Returns once ready() holds or the team has stopped. Spins for a fifth of a millisecond, then
  // sleeps until notify_all(), waking every kIdleInterval to run idle() (where the calling
  // thread polls the host; it may throw).
  template <class Ready, class Idle>
  void wait_until(Ready ready, Idle idle);

  // Wakes the sleeping members, after a change that one of them may wait for.
  void notify_all() {
    { const std::lock_guard<std::mutex> lock(mutex_); }
    wake_.notify_all();
  }

 private:
  int members_;
  std::atomic<int> running_{1};
  std::atomic<bool> stopped_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
};

template <class Ready, class Idle>
void Team::wait_until(Ready ready, Idle idle) {
  const auto spin_end = std::chrono::steady_clock::now() + kSpin;
  for (int i = 1; !ready() && !stopped(); ++i) {
    if (i % 64 == 0 && std::chrono::steady_clock::now() >= spin_end) {
      std::unique_lock<std::mutex> lock(mutex_);
      while (!ready() && !stopped()) {
        if (wake_.wait_for(lock, kIdleInterval) == std::cv_status::timeout) {
          lock.unlock();
          idle();
          lock.lock();
        }
      }
      return;
    }
  }
}

// The items of one list handed out in turn: each item goes to exactly one member. The last
// member to arrive at the barrier after a list resets it for the next.
class ItemCounter {
 public:
  // Claims the next item; false when none is left or the team has stopped.
  bool claim(const Team& team, std::int64_t items, std::int64_t& item) {
    if (team.stopped()) return false;
    item = next_.fetch_add(1, std::memory_order_relaxed);
    return item < items;
  }
  void reset() { next_.store(0, std::memory_order_relaxed); }

 private:
  std::atomic<std::int64_t> next_{0};
};

// A reusable barrier of the members of a team that run. Member 0 starts its body only once every
// other member is started or given up, and no wait completes before member 0 arrives, so the
// count it waits for is final by then. A waiting member also leaves once the team has stopped,
// since a member that threw never arrives.
class Barrier {
 public:
  // The last member to arrive runs last() before any member passes; the others wait as
  // Team::wait_until does, running idle() while they sleep.
  template <class Last, class Idle>
  void wait(Team& team, Last last, Idle idle) {
    const std::int64_t generation = generation_.load(std::memory_order_acquire);
    if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == team.running()) {
      arrived_.store(0, std::memory_order_relaxed);
      last();
      generation_.store(generation + 1, std::memory_order_release);
      team.notify_all();
      return;
    }
    team.wait_until([&] { return generation_.load(std::memory_order_acquire) != generation; },
                    idle);
  }

 private:
  std::atomic<int> arrived_{0};
  std::atomic<std::int64_t> generation_{0};
};

}  // namespace varnholt::compute
