#include "kernel_fast/team.hpp"

#include <thread>
#include <vector>

namespace varnholt::fast {

void Team::run(const std::function<void(int member)>& body) {
  next_.store(0);
  std::vector<std::thread> others;
  others.reserve(static_cast<std::size_t>(members_ - 1));
  for (int m = 1; m < members_; ++m)
    others.emplace_back(body, m);
  body(0);
  for (auto& t : others)
    t.join();
}

}  // namespace varnholt::fast
