// First touch of the outputs, shared among the members before their first block. A fresh output's
// pages are otherwise faulted in by the blocks' stores and the arrangement copy, where members
// that meet on one page wait for each other and a fault may hold the process's memory map.
// Prefaulting changes no element: pages come in as the system gives them (zero), and every
// element is written later as before.
#pragma once

#include <cstdint>
#include <vector>

namespace varnholt::fast {

class FirstTouch {
 public:
  // The whole pages inside [p, p + count) of each output, in pieces of kTouchBytes.
  void add(double* p, std::int64_t count);
  std::int64_t items() const { return static_cast<std::int64_t>(pieces_.size()); }
  void run(std::int64_t item) const;

 private:
  struct Piece {
    char* begin;
    std::size_t bytes;
  };
  std::vector<Piece> pieces_;
};

}  // namespace varnholt::fast
