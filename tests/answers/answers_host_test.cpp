// varnholt_taylor and varnholt_moments through the stand-in host at every order: outputs the host
// creates uninitialised (filled with a marked NaN) are written in every element, with the bits of
// the C++ call, and the order options beyond the highest are refused there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/gateway/host_call.hpp"
#include "varnholt/answers.hpp"
#include "varnholt/max_order.hpp"

namespace varnholt::testing {
namespace {

// Compares bit patterns, not values: equal NaNs match, while 0.0 and -0.0 differ. The empty case
// returns before memcmp, since data() may then be null.
bool same_bits(const std::vector<double>& a, const std::vector<double>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0);
}

// Packed D1..Dk [N4, slots, C(n+j-1, j)] of exact values, as host arrays and as views.
struct Packed {
  // Owns the elements that views point into, as dims owns their extents; both must outlive any use
  // of views and keep their sizes.
  std::vector<std::vector<double>> values;
  std::vector<std::vector<std::int64_t>> dims;
  std::vector<ArrayView> views;
  standin::Array cell;
};

Packed packed_arrays(std::int64_t N4, std::int64_t slots, std::int64_t n, int k) {
  Packed p;
  std::vector<standin::Array> host;
  for (int j = 1; j <= k; ++j) {
    p.dims.push_back({N4, slots, sorted_tuple_count(n, j)});
    // For n = 2 and j = 3 there are C(4, 3) = 4 sorted tuples, so 3 * 2 * 4 = 24 elements.
    std::vector<double> v(static_cast<std::size_t>(N4 * slots * p.dims.back()[2]));
    // The remainder becomes an int before 30 is taken off, as unsigned arithmetic would wrap: i =
    // 0, j = 1 gives (11 - 30) / 32 = -0.59375, exact in binary.
    for (std::size_t i = 0; i < v.size(); ++i)
      v[i] = static_cast<double>(static_cast<int>((i * 37 + j * 11) % 61) - 30) / 32;
    // The host array is made first, because the move below empties v.
    host.push_back(standin::make_double(p.dims.back(), v));
    p.values.push_back(std::move(v));
  }
  // The pointers lead to the inner vectors' heap buffers, which stay put when p is moved out on
  // return.
  for (int j = 0; j < k; ++j)
    p.views.push_back({p.values[j].data(), p.dims[j].data(), 3});
  p.cell = standin::make_cell({1, k}, std::move(host));
  return p;
}

TEST(AnswersHost, EveryOrderWritesEveryElementWithTheBitsOfTheCppCall) {
  const standin::MexLibrary taylor_mex(library_file("varnholt_taylor"));
  const standin::MexLibrary moments_mex(library_file("varnholt_moments"));
  const std::int64_t N4 = 3, slots = 2, n = 2, P = 5;
  const std::vector<double> H = {0.5, -0.25, 0.125, 1, -0.75, 0.375, 0.25, 0.5, -1, 0.0625};
  // Symmetric and positive definite: the determinant is 0.375 * 0.25 - 0.125 * 0.125 = 0.078125.
  const std::vector<double> S = {0.375, 0.125, 0.125, 0.25};
  const std::int64_t H_dims[2] = {n, P}, S_dims[2] = {n, n};
  const standin::Array Hh = standin::make_double({n, P}, H), Sh = standin::make_double({n, n}, S);
  for (int k : {1, 4, 5, 9, kMaxOrder}) {
    SCOPED_TRACE(::testing::Message() << "order " << k);
    const Packed D = packed_arrays(N4, slots, n, k);
    const standin::CallResult y = taylor_mex.call(1, {D.cell.get(), Hh.get()});
    // A failed call ends the test here, before its outputs are indexed.
    ASSERT_TRUE(y.ok) << y.error_id << ": " << y.error_message;
    EXPECT_TRUE(same_bits(standin::values_of(y.outputs[0].get()),
                          taylor(D.views, ArrayView{H.data(), H_dims, 2}).data));
    const standin::CallResult m = moments_mex.call(2, {D.cell.get(), Sh.get()});
    ASSERT_TRUE(m.ok) << m.error_id << ": " << m.error_message;
    const MomentsResult want = moments(D.views, ArrayView{S.data(), S_dims, 2});
    EXPECT_TRUE(same_bits(standin::values_of(m.outputs[0].get()), want.mean.data));
    EXPECT_TRUE(same_bits(standin::values_of(m.outputs[1].get()), want.spread.data));
  }
  // The cell holds kMaxOrder arrays, an order the loop above has run, so only the option's value
  // is out of range.
  const Packed D = packed_arrays(N4, slots, n, kMaxOrder);
  const standin::Array name = standin::make_text("Order"),
                       beyond = standin::make_scalar(kMaxOrder + 1);
  const standin::CallResult r =
      moments_mex.call(1, {D.cell.get(), Sh.get(), name.get(), beyond.get()});
  EXPECT_EQ(r.error_id, "varnholt:moments:optionValue");
  EXPECT_EQ(r.error_message,
            "Order must be a whole number from 1 to " + std::to_string(kMaxOrder) + ".");
}

}  // namespace
}  // namespace varnholt::testing
