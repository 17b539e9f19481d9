// The table of the platform routines the entry layer calls: MATLAB's 64-bit Fortran (by-reference,
// upper-case) MEX and array interface, one entry a line. Read by the compiler (gateway/mex_api.hpp
// declares the routines from it, the stand-in defines them from it), by the Windows build (the
// import libraries and the stand-in DLLs' export lists, cmake/VarnholtWin64.cmake) and by the test
// of every .mexw64 file's imports (tests/windows/mexw64_tables.sh). Keep each entry on one line.
//
// VARNHOLT_MEX_ROUTINE(library, NAME, result, (arguments)) // documentation page: what it holds
//   NAME       the name MATLAB's 64-bit Fortran interface exports: where a routine takes or
//              returns sizes or indices, its large-array form, with the suffix 730 (as
//              MXCREATENUMERICARRAY730 is named)
//   result     its width: VARNHOLT_INT4 for integer*4 (4 bytes: on x64 only the low half of the
//              result register is defined), a pointer type for mwPointer (8 bytes), std::int64_t
//              for mwSize and mwIndex (8 bytes), double for real*8, void for a subroutine
//              (__attribute__((noreturn)) for the error call)
//   arguments  each regular argument by reference, with the width of what it points to (mwPointer,
//              mwSize, mwIndex: 8 bytes; integer*4: 4 bytes); then the length of each character
//              argument by value (std::size_t), in argument order. A character argument is not
//              NUL-terminated, and a character result carries no NUL.
// Every routine here has a Fortran form in MATLAB's documentation; none is C-only, none is a
// character-valued function (an array's class is named from MXGETCLASSID:
// gateway/entry_support.hpp).
//
// VARNHOLT_HOST_EXTRA(...): the same form, for routines that MATLAB's Fortran interface lacks and
// that only the C-interface hosts (our Linux stand-in, Octave, MATLAB's C MEX API) provide; a
// build for MATLAB's own libmx and libmex (VARNHOLT_MATLAB_ROUTINES_ONLY) never calls them.
//
// Includers define both macros (and VARNHOLT_INT4) before including this file.

// clang-format off
// The thirteen-input call.
VARNHOLT_MEX_ROUTINE(mx, MXGETPR, double*, (MxArray* const* pm)) // mxGetPr (Fortran): mwPointer to the real double data
VARNHOLT_MEX_ROUTINE(mx, MXCLASSIDFROMCLASSNAME, VARNHOLT_INT4, (const char* classname, std::size_t classname_len)) // mxClassIDFromClassName (Fortran): integer*4 class id of character*(*) classname
VARNHOLT_MEX_ROUTINE(mx, MXCREATENUMERICARRAY730, MxArray*, (const std::int64_t* ndim, const std::int64_t* dims, const std::int32_t* classid, const std::int32_t* complexflag)) // mxCreateNumericArray (Fortran): mwSize ndim, mwSize dims(ndim), integer*4 classid and ComplexFlag; every element zero
VARNHOLT_MEX_ROUTINE(mex, MEXERRMSGIDANDTXT, __attribute__((noreturn)) void, (const char* errorid, const char* errormsg, std::size_t errorid_len, std::size_t errormsg_len)) // mexErrMsgIdAndTxt (C and Fortran): subroutine of two character*(*) arguments; does not return
VARNHOLT_MEX_ROUTINE(mx, MXISDOUBLE, VARNHOLT_INT4, (MxArray* const* pm)) // mxIsDouble (Fortran): integer*4, 1 or 0
VARNHOLT_MEX_ROUTINE(mx, MXISCOMPLEX, VARNHOLT_INT4, (MxArray* const* pm)) // mxIsComplex (Fortran): integer*4, 1 or 0
VARNHOLT_MEX_ROUTINE(mx, MXISSPARSE, VARNHOLT_INT4, (MxArray* const* pm)) // mxIsSparse (Fortran): integer*4, 1 or 0
VARNHOLT_MEX_ROUTINE(mx, MXGETNUMBEROFELEMENTS730, std::int64_t, (MxArray* const* pm)) // mxGetNumberOfElements (Fortran): mwPointer-wide element count
// The functions called by name add these.
VARNHOLT_MEX_ROUTINE(mx, MXGETCLASSID, VARNHOLT_INT4, (MxArray* const* pm)) // mxGetClassID (Fortran): integer*4 class id, compared with MXCLASSIDFROMCLASSNAME's
VARNHOLT_MEX_ROUTINE(mx, MXGETNUMBEROFDIMENSIONS730, std::int64_t, (MxArray* const* pm)) // mxGetNumberOfDimensions (Fortran): mwSize count of dimensions
VARNHOLT_MEX_ROUTINE(mx, MXGETDIMENSIONS730, const std::int64_t*, (MxArray* const* pm)) // mxGetDimensions (Fortran): mwPointer to the mwSize extents, not terminated
VARNHOLT_MEX_ROUTINE(mx, MXISCELL, VARNHOLT_INT4, (MxArray* const* pm)) // mxIsCell (Fortran): integer*4, 1 or 0
VARNHOLT_MEX_ROUTINE(mx, MXGETCELL730, MxArray*, (MxArray* const* pm, const std::int64_t* index)) // mxGetCell (C and Fortran): mwIndex index, one-based in Fortran as mxCalcSingleSubscript (Fortran) counts; 0 when unset or out of bounds
VARNHOLT_MEX_ROUTINE(mx, MXISCHAR, VARNHOLT_INT4, (MxArray* const* pm)) // mxIsChar (Fortran): integer*4, 1 or 0
VARNHOLT_MEX_ROUTINE(mx, MXGETSTRING730, VARNHOLT_INT4, (MxArray* const* pm, char* str, const std::int64_t* size, std::size_t str_len)) // mxGetString (C and Fortran): at most size (its strlen) characters into character*(*) str, no NUL in Fortran; integer*4 0, or 1 when not text or cut short
VARNHOLT_MEX_ROUTINE(mx, MXISLOGICAL, VARNHOLT_INT4, (MxArray* const* pm)) // mxIsLogical (Fortran): integer*4, 1 or 0
VARNHOLT_MEX_ROUTINE(mx, MXGETSCALAR, double, (MxArray* const* pm)) // mxGetScalar (C and Fortran): real*8 value of the first element (of a logical too; not of a cell, struct or empty array)
VARNHOLT_MEX_ROUTINE(mex, MEXPRINTF, VARNHOLT_INT4, (const char* message, std::size_t message_len)) // mexPrintf (C and Fortran): one character*(*) message, no format; integer*4 characters printed

// The C-interface hosts only.
VARNHOLT_HOST_EXTRA(mx, MXCREATEUNINITNUMERICARRAY730, MxArray*, (const std::int64_t* ndim, const std::int64_t* dims, const std::int32_t* classid, const std::int32_t* complexflag)) // mxCreateUninitNumericArray (C): the same, the elements left for the caller to write
VARNHOLT_HOST_EXTRA(mex, MEXISINTERACTIVE, VARNHOLT_INT4, ()) // none: 1 when a person watches the session's output
// clang-format on
