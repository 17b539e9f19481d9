// A MEX file that imports a name MATLAB's 64-bit Fortran interface does not export, the plain
// MXGETNUMBEROFELEMENTS of a 32-bit build: the strict stand-in, as MATLAB, must not load it.
#include <cstdint>

struct MxArray;
extern "C" std::int64_t MXGETNUMBEROFELEMENTS(MxArray* const* pm);

extern "C" __declspec(dllexport) void MEXFUNCTION(const std::int64_t*, MxArray**,
                                                  const std::int64_t* nrhs, MxArray* const* prhs) {
  if (*nrhs > 0) MXGETNUMBEROFELEMENTS(prhs);
}
extern "C" __declspec(dllexport) void MEXFILEREQUIREDAPIVERSION(std::int32_t* release,
                                                                std::int32_t* api) {
  *release = 0x0002021A;
  *api = 0x07300000;
}
