#include "kernel_fast/first_touch.hpp"

#include <algorithm>

#include "kernel_fast/tuning.hpp"
#include "system/system_resources.hpp"

namespace varnholt::fast {

void FirstTouch::add(double* p, std::int64_t count) {
  if (!system::prefaults_pages() || p == nullptr || count <= 0) return;
  const auto begin = reinterpret_cast<std::uintptr_t>(p);
  const std::uintptr_t end = begin + sizeof(double) * static_cast<std::uintptr_t>(count);
  // Pieces on huge-page boundaries, so that each huge page comes in on one member.
  std::uintptr_t at = (begin + kTouchPage - 1) / kTouchPage * kTouchPage;
  const std::uintptr_t last = end / kTouchPage * kTouchPage;
  while (at < last) {
    const std::uintptr_t next = std::min(last, (at / kTouchBytes + 1) * kTouchBytes);
    pieces_.push_back({reinterpret_cast<char*>(at), next - at});
    at = next;
  }
}

void FirstTouch::run(std::int64_t item) const {
  // Advice only: where the system refuses (an older kernel, memory it cannot populate), the
  // stores fault the pages in as before. Memory in use already (an output buffer the caller
  // reuses) is left alone, as populating pages that are there costs time too (17 ms for 327 MB
  // here): a piece whose first page is resident is taken for such memory.
  const Piece& piece = pieces_[static_cast<std::size_t>(item)];
  if (system::page_resident(piece.begin)) return;
  system::prefault_for_writing(piece.begin, piece.bytes);
}

}  // namespace varnholt::fast
