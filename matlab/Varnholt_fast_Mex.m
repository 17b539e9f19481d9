%VARNHOLT_FAST_MEX  Derivative arrays of orders one to four through repeated composition, fast.
%
%   [OUT1, OUT2, OUT3, OUT4] = Varnholt_fast_Mex(IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, ...
%                                                N1, N2, N3, N4, N5)
%   [...] = Varnholt_fast_Mex(..., N5, THREADS)
%
%   The same call, inputs, outputs, slots and meaning of N1..N5 as Varnholt_v3_Mex
%   (see "help Varnholt_v3_Mex" for the index conventions), for large models:
%   each chain-rule term is contracted one index at a time, so a step costs
%   about N4*N5^5 multiply-adds instead of about N4*N5^8/24, and the work is
%   shared among threads.
%
%   THREADS (optional, input 14): the number of threads, read from its first
%   element and truncated toward zero like inputs 9 to 13 (2.5 runs two);
%   missing or below 1 lets the library choose from the size of the call: at
%   most one per processor, only as many as make the call faster, and none
%   besides the calling thread for a small call. At most 256 threads run (a
%   larger count runs 256), and never more than the call has pieces of work
%   to share. The thread count never changes a bit of the results.
%
%   What it computes, and how it differs from the two exact libraries
%     - For inputs that are symmetric in their trailing indices, as derivative
%       arrays are, it computes the same derivative arrays as Varnholt_v3_Mex
%       and Varnholt_Mex, with its own fixed rounding order: results agree with
%       theirs to rounding (about 1e-15 relative per slot), not bit for bit.
%     - It reads IN2..IN8 only at nondecreasing trailing indices (IN2(t, a, b)
%       with a <= b, IN6(m, j, k) with j <= k, and so on): the inputs are taken
%       as symmetric, and for a non-symmetric input only its sorted entries
%       count. (Slot 1, when N2 = 1, is still an exact copy of IN1..IN4.)
%     - Every computed slot of OUT2..OUT4 is exactly symmetric.
%     - Results are bit-identical for every thread count, every run and every
%       processor: it runs on 512-bit vectors where the processor has AVX-512,
%       on AVX2 or plain code elsewhere, each product rounded before its sum.
%     - It touches no file.
%
%   Errors: those of Varnholt_v3_Mex, except that the input count must be 13
%   or 14 (MATLAB:dblmat:nInput, "13 or 14 inputs required."); THREADS is
%   checked like N1..N5 (MATLAB:dblmat:inputType, MATLAB:dblmat:dimension).
%
%   Stopping a call: Ctrl-C stops it within a fraction of a second in
%   Octave. MATLAB gives MEX files no documented way to see Ctrl-C: there a
%   call runs to its end (or to its error), so split long work into shorter
%   calls.
%
%   Example: one variable, g(x) = 2x + x^2 at its fixed point 0, f(x) = x:
%     [O1, O2] = Varnholt_fast_Mex(1, 0, 0, 0, 2, 2, 0, 0, 2, 1, 2, 1, 1, 2)
%     % O1 = [1 2 4], O2 = [0 2 12], computed with two threads
%
%   See also VARNHOLT_V3_MEX, VARNHOLT_MEX.

% Tests: run with "test Varnholt_fast_Mex" (the libraries must be on the path: build/oct or build/mex).

% What the libraries share (the closed form, agreement with the current library, the entries
% each reads, the files each touches) is tested in Varnholt_v3_Mex.m, in tables over them.

%!test
%! ## The thread count changes no bit; computed slots are exactly symmetric. 37 rows span
%! ## several row blocks (of 8, or 16 on the widest path) and a partial one, so that every
%! ## count above one splits them among threads.
%! in = cell (1, 8);
%! for k = 1:4
%!   in{k} = reshape (sin (1:37*3^k) + k, 37, 3^k);
%!   in{k + 4} = reshape (cos (1:3^(k+1)) / (6 * k), 3, 3^k);
%! endfor
%! one = cell (1, 4); more = cell (1, 4);
%! [one{:}] = Varnholt_fast_Mex (in{:}, 2, 0, 4, 37, 3, 1);
%! for t = [2, 3, 5]
%!   [more{:}] = Varnholt_fast_Mex (in{:}, 2, 0, 4, 37, 3, t);
%!   assert (isequal (one, more), "%d threads", t);
%! endfor
%! for p = perms (3:6)'
%!   assert (isequal (one{4}, permute (one{4}, [1 2 p'])));
%! endfor

%!error id=MATLAB:dblmat:nInput Varnholt_fast_Mex (1, 2, 3)
%!error id=MATLAB:dblmat:nInput Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:nOutput [a, b, c, d, e] = Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:dimension Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, NaN)
%!error id=MATLAB:dblmat:inputType Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, int8 (2))
%!error id=MATLAB:dblmat:inputSize Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 4, 1, 2)
