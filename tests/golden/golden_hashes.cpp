#include "tests/golden/golden_hashes.hpp"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

namespace varnholt::testing {
namespace {

// A value in [-scale, scale) for element (row, column) of input array `which`.
double value(std::uint64_t seed, int which, std::int64_t row, std::int64_t column, double scale) {
  const std::uint64_t h = mix(
      mix(mix(seed * 16 + static_cast<std::uint64_t>(which)) + static_cast<std::uint64_t>(row)) +
      static_cast<std::uint64_t>(column));
  return (static_cast<double>(h >> 11) * 0x1p-52 - 1.0) * scale;
}

// The column of the arrangement with nondecreasing indices (smallest index fastest).
std::int64_t sorted_column(std::int64_t column, std::int64_t n, int k) {
  std::int64_t d[4];
  for (int m = 0; m < k; ++m, column /= n)
    d[m] = column % n;
  for (int a = 1; a < k; ++a)
    for (int b = a; b > 0 && d[b - 1] > d[b]; --b)
      std::swap(d[b - 1], d[b]);
  std::int64_t c = 0;
  for (int m = k - 1; m >= 0; --m)
    c = c * n + d[m];
  return c;
}

struct Case {
  std::int64_t N1, N2, N3, N4, N5;
  bool symmetric;    // otherwise every arrangement of a column holds its own values
  const char* bits;  // the hashes of OUT1..OUT4, separated by spaces
};

// Inputs: IN1..IN4 [N4, N5^k], IN5..IN8 [N5, N5^k] scaled by 1/N5 to keep the steps bounded.
// Symmetric arrays take the value of the sorted arrangement in every column.
std::vector<double> input(const Case& c, int which) {
  const int k = which < 4 ? which + 1 : which - 3;
  const std::int64_t n = c.N5, lead = which < 4 ? c.N4 : c.N5;
  const double scale = which < 4 ? 1.0 : 1.0 / static_cast<double>(n);
  std::int64_t cols = 1;
  for (int m = 0; m < k; ++m)
    cols *= n;
  const std::uint64_t seed = static_cast<std::uint64_t>(c.N5 * 1000 + c.N4) * 2 + c.symmetric;
  std::vector<double> a(static_cast<std::size_t>(lead * cols));
  for (std::int64_t col = 0; col < cols; ++col) {
    const std::int64_t from = c.symmetric ? sorted_column(col, n, k) : col;
    for (std::int64_t r = 0; r < lead; ++r)
      a[static_cast<std::size_t>(r + col * lead)] = value(seed, which, r, from, scale);
  }
  return a;
}

// Sizes cover one and several row blocks, partial row vectors, column counts below and above a
// register tile, every order, and steps that feed their results into the next.
const Case kCases[] = {
    {3, 1, 4, 1, 1, true, "af82ffa21263e242 0317f0482cef3fb5 4ae39d6fe6808044 72054229b0e7cf59"},
    {4, 0, 4, 3, 2, false, "ea510f491f2d1528 90c9321c60fb7638 6df448efe2b13f79 70872f426ccc0142"},
    {2, 1, 1, 3, 5, true, "2274da21c3b2daf3 4b03d727d32d509e 65fbe840643fa5b8 9663de4c45c03467"},
    {2, 1, 2, 3, 5, true, "2274da21c3b2daf3 0dc0b64a978e30c8 65fbe840643fa5b8 9663de4c45c03467"},
    {2, 0, 3, 3, 5, false, "15954e6f04b5a6e5 af7d90d3a8487611 f9f9c5f3a24259f7 b7c0ca46af747ae5"},
    {2, 0, 4, 64, 5, false, "075669d5a41132b3 6221adf2ef58a9c4 22076d907cf8293e 42c426965f786fa8"},
    {3, 2, 4, 13, 5, true, "88689887001c1b1f 0d6955da280fdbec b8e66ccddc98a6a2 2a0d9179e69dcda4"},
    {2, 0, 4, 1, 12, true, "3a677adfc6fe8619 0089bcec6a7b7e33 aa46bffb49ec2698 54ce5f0438889d8c"},
    {1, 1, 3, 64, 12, false, "04c7ebf0932a9292 ae82ef2eb454233b 97778e016e65aba3 9101616a25720dc1"},
    {2, 0, 4, 13, 12, false, "0016827c7bbf2c12 538a60534d50d18e 1a8c14d2e756a204 b4429d633f14bb81"},
    {2, 0, 4, 64, 12, true, "da3b49de75af41dc e7ba109c1a3b8dae 3615bff6d7d7ae2e ba652e61557e4955"},
    {1, 0, 4, 3, 20, true, "e132705a91ce998a 33cff99d3fcc9a71 dc9cb814d22a7e6e abf18a30d2a3d6f0"},
    {1, 0, 4, 64, 20, false, "0477633ba146e866 d45899f7224c6bff 9a1127e3e07ceec9 43569f7d1d68f2de"},
    {2, 0, 4, 77, 12, true, "cb1fb4b2ed42ec28 8a0887e618c0aa9f d791b17b11c5a6e3 4db4743b82fa6f63"},
};

}  // namespace

std::string output_hashes(const std::vector<double> (&out)[4]) {
  return fnv1a(out[0]) + " " + fnv1a(out[1]) + " " + fnv1a(out[2]) + " " + fnv1a(out[3]);
}

std::vector<HashedCase> fast_hashed_cases() {
  std::vector<HashedCase> cases;
  for (const Case& c : kCases) {
    HashedCase h;
    h.problem.d = Dims{c.N1, c.N2, c.N3, c.N4, c.N5};
    for (int w = 0; w < 8; ++w)
      h.problem.in[w] = input(c, w);
    h.bits = c.bits;
    cases.push_back(std::move(h));
  }
  return cases;
}

}  // namespace varnholt::testing
