#include "compute/team.hpp"

#include <pthread.h>

#if defined(__GLIBCXX__)
#include <cxxabi.h>
#endif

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
#if defined(__GLIBCXX__)
    } catch (abi::__forced_unwind&) {
      // The thread is being ended (a Python interpreter at exit ends a daemon thread that asks
      // for the GIL this way): the unwind must go on, the others stop.
      stopped_.store(true);
      notify_all();
      throw;
#endif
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
  const auto join_others = [&] {
    for (Member& m : others)
      pthread_join(m.thread, nullptr);
  };
#if defined(__GLIBCXX__)
  try {
    guarded(0);
  } catch (abi::__forced_unwind&) {
    join_others();  // they read guarded and the items, which the unwind destroys
    throw;
  }
#else
  guarded(0);
#endif
  join_others();
  if (first) std::rethrow_exception(first);
}

}  // namespace varnholt::compute
