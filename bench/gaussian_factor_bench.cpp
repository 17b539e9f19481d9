// The Gaussian factor of moments (the symmetric eigendecomposition of Sigma and its factor)
// beside LAPACK's symmetric eigensolvers in OpenBLAS (dsyevd, divide and conquer, and dsyev,
// QL/QR), on the same dense Sigma = B B' / N5 in one run: the best of five calls each. The factor
// runs on one thread (its default) and on four; OpenBLAS on the threads OPENBLAS_NUM_THREADS gives
// it.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "engine/gaussian_factor.hpp"

#ifdef VARNHOLT_HAVE_OPENBLAS
extern "C" {
void dsyevd_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
             double* work, const int* lwork, int* iwork, const int* liwork, int* info);
void dsyev_(const char* jobz, const char* uplo, const int* n, double* a, const int* lda, double* w,
            double* work, const int* lwork, int* info);
}
#endif

namespace {

template <class Call>
double best_of_five(const Call& call) {
  double best = 1e300;
  for (int i = 0; i < 5; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    call();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

std::vector<double> covariance(int n) {
  std::mt19937_64 random(1);
  std::normal_distribution<double> normal(0, 1);
  std::vector<double> B(static_cast<std::size_t>(n) * n), S(B.size(), 0.0);
  for (double& b : B)
    b = normal(random);
  for (int j = 0; j < n; ++j)
    for (int c = 0; c < n; ++c)
      for (int i = 0; i < n; ++i)
        S[i + j * n] += B[i + c * n] * B[j + c * n] / n;
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i)
      S[i + j * n] = S[j + i * n];
  return S;
}

#ifdef VARNHOLT_HAVE_OPENBLAS
// dsyevd or dsyev with eigenvectors on a copy of S.
double lapack_seconds(const std::vector<double>& S, int n, bool divide_and_conquer) {
  std::vector<double> A, w(n), work(1);
  std::vector<int> iwork(1);
  int info = 0, lwork = -1, liwork = -1;
  A = S;
  if (divide_and_conquer) {
    dsyevd_("V", "L", &n, A.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork,
            &info);
    lwork = static_cast<int>(work[0]);
    liwork = iwork[0];
  } else {
    dsyev_("V", "L", &n, A.data(), &n, w.data(), work.data(), &lwork, &info);
    lwork = static_cast<int>(work[0]);
  }
  work.resize(lwork);
  iwork.resize(std::max(liwork, 1));
  return best_of_five([&] {
    A = S;
    if (divide_and_conquer)
      dsyevd_("V", "L", &n, A.data(), &n, w.data(), work.data(), &lwork, iwork.data(), &liwork,
              &info);
    else
      dsyev_("V", "L", &n, A.data(), &n, w.data(), work.data(), &lwork, &info);
  });
}
#endif

// The processor's model name and family, and the load average: the figures are ratios measured
// in one run on that machine.
void print_machine() {
  std::ifstream cpuinfo("/proc/cpuinfo");
  std::string line, name, family;
  while (std::getline(cpuinfo, line) && (name.empty() || family.empty())) {
    if (line.rfind("model name", 0) == 0) name = line.substr(line.find(':') + 2);
    if (line.rfind("cpu family", 0) == 0) family = line.substr(line.find(':') + 2);
  }
  std::ifstream loadavg("/proc/loadavg");
  std::string load;
  std::getline(loadavg, load);
  std::printf("%s, family %s; load average %s\n", name.c_str(), family.c_str(), load.c_str());
}

}  // namespace

int main() {
  print_machine();
  std::printf("Gaussian factor of a dense Sigma [N5, N5] against LAPACK (best of 5, seconds)\n");
  std::printf("%6s %12s %12s %12s %12s %10s\n", "N5", "factor 1 th", "factor 4 th", "dsyevd",
              "dsyev", "1 th/dsyevd");
  for (int n : {200, 400, 800, 1600}) {
    const std::vector<double> S = covariance(n);
    const double one =
        best_of_five([&] { varnholt::engine::gaussian_factor("moments", S.data(), n, 1); });
    const double four =
        best_of_five([&] { varnholt::engine::gaussian_factor("moments", S.data(), n, 4); });
#ifdef VARNHOLT_HAVE_OPENBLAS
    const double dc = lapack_seconds(S, n, true), qr = lapack_seconds(S, n, false);
#else
    const double dc = 0, qr = 0;
#endif
    std::printf("%6d %12.4f %12.4f %12.4f %12.4f %10.2f\n", n, one, four, dc, qr,
                dc > 0 ? one / dc : 0);
  }
}
