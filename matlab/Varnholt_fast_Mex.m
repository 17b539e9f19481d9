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

%!function in = problem (N4, N5)
%!  ## Symmetric arrays with distinct values per sorted tuple; a contractive transition.
%!  in = cell (1, 8);
%!  for k = 1:4
%!    in{k} = reshape (sin (1:N4*N5^k) + k, N4, N5^k);
%!    in{k + 4} = reshape (cos (1:N5^(k+1)) / (2 * N5 * k), N5, N5^k);
%!  endfor
%!  for k = 2:4
%!    for a = 1:2
%!      A = in{k + 4 * (a - 1)};
%!      dims = N5 * ones (1, k);
%!      for p = 1:N5^k
%!        idx = cell (1, k);
%!        [idx{:}] = ind2sub (dims, p);
%!        s = num2cell (sort ([idx{:}]));
%!        A(:, p) = A(:, sub2ind (dims, s{:}));
%!      endfor
%!      in{k + 4 * (a - 1)} = A;
%!    endfor
%!  endfor
%!endfunction

%!test
%! ## One variable: the chain rule in closed form
%! f1 = 0.7; f2 = -1.3; f3 = 2.1; f4 = 0.4; g1 = 1.1; g2 = 0.3; g3 = -0.6; g4 = 0.9;
%! [O1, O2, O3, O4] = Varnholt_fast_Mex (f1, f2, f3, f4, g1, g2, g3, g4, 1, 0, 4, 1, 1);
%! assert (O1, g1 * f1, -4 * eps);
%! assert (O2, g1^2 * f2 + g2 * f1, -4 * eps);
%! assert (O3, g1^3 * f3 + 3 * f2 * g1 * g2 + f1 * g3, -8 * eps);
%! assert (O4, f1 * g4 + 4 * f2 * g1 * g3 + 3 * f2 * g2^2 + 6 * f3 * g1^2 * g2 + f4 * g1^4, -16 * eps);

%!test
%! ## Agrees with the exact library on symmetric inputs, slot by slot
%! in = problem (3, 3);
%! fast = cell (1, 4); exact = cell (1, 4);
%! [fast{:}] = Varnholt_fast_Mex (in{:}, 4, 1, 4, 3, 3);
%! [exact{:}] = Varnholt_v3_Mex (in{:}, 4, 1, 4, 3, 3);
%! for k = 1:4
%!   for v = 1:5
%!     d = fast{k}(:, v, :)(:) - exact{k}(:, v, :)(:);
%!     assert (norm (d, Inf) <= 1e-13 * norm (exact{k}(:, v, :)(:), Inf));
%!   endfor
%! endfor

%!test
%! ## The thread count changes no bit; computed slots are exactly symmetric
%! in = problem (7, 3);
%! one = cell (1, 4); three = cell (1, 4);
%! [one{:}] = Varnholt_fast_Mex (in{:}, 2, 0, 4, 7, 3, 1);
%! [three{:}] = Varnholt_fast_Mex (in{:}, 2, 0, 4, 7, 3, 3);
%! assert (isequal (one, three));
%! for p = perms (3:6)'
%!   assert (isequal (one{4}, permute (one{4}, [1 2 p'])));
%! endfor

%!test
%! ## Entries at decreasing trailing indices are never read; no file is touched
%! in = problem (2, 2);
%! d = tempname (); mkdir (d); old = pwd (); cd (d);
%! unwind_protect
%!   ref = cell (1, 4); chg = cell (1, 4);
%!   [ref{:}] = Varnholt_fast_Mex (in{:}, 2, 0, 4, 2, 2);
%!   in{2}(:, 2) = 99;    # IN2(:, 2, 1)
%!   in{6}(:, 2) = 99;    # IN6(:, 2, 1)
%!   in{8}(:, 10) = 99;   # IN8(:, 2, 1, 1, 2)
%!   [chg{:}] = Varnholt_fast_Mex (in{:}, 2, 0, 4, 2, 2);
%!   assert (isequal (ref, chg));
%!   assert (exist (fullfile (d, "tmp.txt"), "file"), 0);
%! unwind_protect_cleanup
%!   cd (old);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!error id=MATLAB:dblmat:nInput Varnholt_fast_Mex (1, 2, 3)
%!error id=MATLAB:dblmat:nInput Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:nOutput [a, b, c, d, e] = Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:dimension Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, NaN)
%!error id=MATLAB:dblmat:inputType Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1, int8 (2))
%!error id=MATLAB:dblmat:inputSize Varnholt_fast_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 4, 1, 2)
