#include "compute/team.hpp"

#include <pthread.h>

#include <exception>
#include <mutex>
#include <new>
#include <vector>

namespace varnholt::compute {

namespace {

// A member thread runs the body and nothing else: no allocation and no free happens on it (a
// library thread object frees its state on the new thread), since the first one would give the
// allocator an arena for that thread, 64 MiB of address space each with glibc, kept after the
// call. Everything a member needs is allocated and freed by the calling thread.
struct Member {
  const std::function<void(int member)>* body;
  int index;
  pthread_t thread;
};

void* run_member(void* p) {
  const Member* m = static_cast<const Member*>(p);
  (*m->body)(m->index);
  return nullptr;
}

}  // namespace

void Team::run(const std::function<void(int member)>& body) {
  stopped_.store(false);
  running_.store(1);
  std::exception_ptr first;
  std::mutex first_mutex;
  const std::function<void(int member)> guarded = [&](int member) {
    try {
      body(member);
    } catch (...) {
      std::lock_guard<std::mutex> lock(first_mutex);
      if (!first) first = std::current_exception();
      stopped_.store(true);
      notify_all();
    }
  };
  // Members that cannot be started leave their items to the ones that run, through the item
  // counters.
  std::vector<Member> others;
  try {
    others.reserve(static_cast<std::size_t>(members_ - 1));
  } catch (const std::bad_alloc&) {
  }
  for (int m = 1; m < members_ && others.size() < others.capacity(); ++m) {
    // Counted before it starts, so that no barrier completes without it; never moved once
    // started, as the capacity is reserved.
    running_.fetch_add(1, std::memory_order_acq_rel);
    others.push_back(Member{&guarded, m, {}});
    if (pthread_create(&others.back().thread, nullptr, run_member, &others.back()) != 0) {
      others.pop_back();
      running_.fetch_sub(1, std::memory_order_acq_rel);
      break;
    }
  }
  guarded(0);
  for (Member& m : others)
    pthread_join(m.thread, nullptr);
  if (first) std::rethrow_exception(first);
}

}  // namespace varnholt::compute
