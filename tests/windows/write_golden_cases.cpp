// write_golden_cases GOLDEN_FILE DIR: the cases of the stored golden bits as mexhost case folders,
// DIR/caseI (dims.txt, IN1.bin..IN8.bin), with each kernel's stored outputs beside them,
// DIR/caseI/KERNEL/OUT1.bin..OUT4.bin ("current", "legacy", "fast"); prints the case count.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "standin/case_folder.hpp"
#include "tests/golden/golden_bits.hpp"

int main(int argc, char** argv) {
  using namespace varnholt::testing;
  if (argc != 3) {
    std::cerr << "usage: write_golden_cases GOLDEN_FILE DIR\n";
    return 1;
  }
  std::ifstream file(argv[1]);
  std::string comment;
  std::getline(file, comment);
  GoldenCase c;
  int count = 0;
  while (read_golden(file, c)) {
    const std::filesystem::path dir = std::filesystem::path(argv[2]) / ("case" + std::to_string(count++));
    std::filesystem::create_directories(dir);
    const Dims& d = c.problem.d;
    std::ofstream(dir / "dims.txt") << d.N1 << ' ' << d.N2 << ' ' << d.N3 << ' ' << d.N4 << ' '
                                    << d.N5 << '\n';
    for (int k = 0; k < 8; ++k)
      standin::write_doubles((dir / ("IN" + std::to_string(k + 1) + ".bin")).string(),
                             c.problem.in[k].data(), static_cast<std::int64_t>(c.problem.in[k].size()));
    for (const char* kernel : {"current", "legacy", "fast"}) {
      std::filesystem::create_directories(dir / kernel);
      for (int k = 1; k <= 4; ++k) {
        const std::vector<double>& out = c.outputs.at(kernel + std::to_string(k));
        standin::write_doubles((dir / kernel / ("OUT" + std::to_string(k) + ".bin")).string(),
                               out.data(), static_cast<std::int64_t>(out.size()));
      }
    }
  }
  std::cout << count << "\n";
  return count > 0 ? 0 : 1;
}
