%VARNHOLT_V3_MEX  Derivative arrays of orders one to four through repeated composition.
%
%   [OUT1, OUT2, OUT3, OUT4] = Varnholt_v3_Mex(IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, ...
%                                              N1, N2, N3, N4, N5)
%
%   Takes N4 scalar functions f_t of N5 variables (the rows) by their derivative
%   arrays of orders one to four, and a transition map g from N5 variables to N5
%   variables by its derivative arrays of orders one to four, and returns, for
%   every row and every slot v, the derivative arrays of f_t composed with v
%   copies of g (f_t o g o ... o g), computed by the multivariate chain rule up
%   to order four. Every step uses the same transition arrays: the results are
%   the derivatives of the composed maps at x0 when IN5..IN8 are those of g at
%   a fixed point x0 (g(x0) = x0) and IN1..IN4 those of f_t at x0. This is the current library; the
%   legacy library Varnholt_Mex computes the same quantities (see below).
%
%   Index conventions
%     All arrays are dense real double, column-major, one-based. A run of k
%     trailing variable indices i1..ik is flattened as
%         p = i1 + (i2-1)*N5 + (i3-1)*N5^2 + (i4-1)*N5^3      (i1 fastest),
%     so an input may be passed as [N4, N5, N5] or as [N4, N5^2]: only the
%     storage order counts. Derivative arrays are stored in full: one entry for
%     every ordered tuple of indices (IN2(t, i, j) and IN2(t, j, i) both hold
%     d2 f_t / dx_i dx_j). They are derivatives, not Taylor coefficients: no
%     factorials anywhere.
%
%   Inputs
%     IN1   [N4, N5]        IN1(t, a)         = d f_t / dx_a
%     IN2   [N4, N5^2]      IN2(t, a, b)      = d2 f_t / dx_a dx_b
%     IN3   [N4, N5^3]      IN3(t, a, b, c)
%     IN4   [N4, N5^4]      IN4(t, a, b, c, d)
%     IN5   [N5, N5]        IN5(m, j)         = d g_m / dx_j   (the Jacobian)
%     IN6   [N5, N5^2]      IN6(m, j, k)      = d2 g_m / dx_j dx_k
%     IN7   [N5, N5^3]      IN7(m, j, k, l)
%     IN8   [N5, N5^4]      IN8(m, j, k, l, q)
%     N1    number of steps after the initial slot; there are N1 + N2 slots
%     N2    1: slot 1 holds IN1..IN4 themselves and slots 2..N1+1 hold the
%              results after 1..N1 steps (slot v: v-1 copies of g);
%           any other value: slots 1..N1+N2 hold the results after 1..N1+N2
%              steps (slot v: v copies of g)
%     N3    highest order computed: order one always, two when N3 >= 2, three
%           when N3 >= 3, four when N3 >= 4 (N3 <= 1 means order one only,
%           N3 > 4 means four). Orders above N3 stay zero, except slot 1 when
%           N2 = 1, which always holds the copies of IN1..IN4.
%     N4    number of rows; rows never influence each other
%     N5    number of variables
%   N1..N5 are read from the first element of inputs 9..13 and truncated
%   toward zero (3.7 gives 3, -0.5 gives 0). N4 or N5 below zero counts as
%   zero; the slot count is max(0, N1 + N2), so a negative N1 or N2 removes
%   slots (N1 = -1 with N2 = 3 gives two slots, each after v steps).
%   Only the element count of an input is checked, against the sizes above:
%   an input with more elements is read from its first elements in storage
%   order, as if reshaped. An array with more rows than N4 (or than N5 for
%   IN5..IN8) is therefore not read as its first rows but as other numbers
%   altogether; pass exactly the sizes above.
%   IN5..IN8 are needed only for the orders that are computed, and only when at
%   least one step runs: pass [] for the others.
%
%   Outputs (zero-filled, then written)
%     OUT1  [N4, N1+N2, N5]               OUT1(t, v, i)
%     OUT2  [N4, N1+N2, N5, N5]           OUT2(t, v, i, j)
%     OUT3  [N4, N1+N2, N5, N5, N5]       OUT3(t, v, i, j, k)
%     OUT4  [N4, N1+N2, N5, N5, N5, N5]   OUT4(t, v, i, j, k, l)
%   OUTk(t, v, i1, ..., ik) is the order-k derivative of row t in slot v.
%   Zero to four outputs may be requested; all four are always computed.
%
%   Reproducibility
%     Every sum and product is formed in a fixed order, so a call gives the
%     same bits on every run and every machine with IEEE double arithmetic.
%
%   How the two exact libraries differ (Varnholt_fast_Mex: see its help)
%     Both compute the same quantities when the inputs are symmetric in their
%     trailing indices, as derivative arrays are. They differ in
%     - rounding order: this library treats all rows at once and builds each
%       coefficient from Kronecker products of transition columns contracted
%       with the previous step's arrays; Varnholt_Mex treats one row at a time
%       with nested sums. Results agree to rounding, not bit for bit.
%     - which orderings of the transition arrays are read: this library reads
%       IN6..IN8 only at nondecreasing trailing indices (IN6(m, j, k) with
%       j <= k, and likewise for IN7, IN8); Varnholt_Mex reads sorted
%       orderings only for orders two and three, and every ordering at order
%       four.
%     - symmetry of the results: this library computes each sorted index tuple
%       once and copies it to every other ordering, so every computed slot of
%       OUT2, OUT3 and OUT4 is exactly symmetric, even when IN2..IN4 are not.
%       Varnholt_Mex does the same for orders two and three, but computes
%       every ordering of order four on its own, so OUT4 may differ in the last
%       bits between permutations of its indices.
%     - cost: order four takes about N5^8/24 multiply-adds per row and step;
%       Varnholt_Mex reuses partial sums and gets close to N5^6, so it is the
%       faster of the two from about eight variables on, this library for few
%       variables and many rows.
%     - side effect: this library makes sure of a file named "tmp.txt" in the
%       current working directory on every call: it is created empty when
%       missing; whatever is already there under that name (a file, a FIFO, a
%       symbolic link) is left unchanged, neither opened nor followed; the call
%       does not fail if it cannot be created. Varnholt_Mex touches no file.
%
%   Errors (identifier / message)
%     MATLAB:dblmat:nInput      13 input required.
%     MATLAB:dblmat:nOutput     Too many output arguments.
%     MATLAB:dblmat:inputType   Input K must be a real double array.
%     MATLAB:dblmat:dimension   Input K must be a finite number.
%                               (inputs 9..13; also when empty)
%     MATLAB:dblmat:dimension   Input K must be a finite number within the
%                               64-bit integer range.
%     MATLAB:dblmat:inputSize   Input K must hold at least M elements; it holds L.
%     MATLAB:dblmat:outOfMemory Not enough memory for N4 = A, N1 + N2 = B, N5 = C.
%                               (sizes beyond what 64-bit counts hold, or no
%                               room for the workspace)
%     and the platform's own out-of-memory error when an output cannot be
%     created. The counts are checked first (input count before output
%     count); no output is created before every check has passed. Octave puts
%     the function name before the message ("Varnholt_v3_Mex: 13 input
%     required."); the identifiers are the same.
%
%   Stopping a call: Ctrl-C stops it within a fraction of a second in
%   Octave. MATLAB gives MEX files no documented way to see Ctrl-C: there a
%   call runs to its end (or to its error), so split long work into shorter
%   calls.
%
%   Example: one variable, g(x) = 2x + x^2 at its fixed point 0 (g' = 2,
%   g'' = 2), f(x) = x (f' = 1), two steps: f(g(g(x))) = 4x + 6x^2 + ...
%     [O1, O2] = Varnholt_v3_Mex(1, 0, 0, 0, 2, 2, 0, 0, 2, 1, 2, 1, 1);
%     O1      % [1 2 4]:  slot 1 initial, slot 3 after two steps
%     O2      % [0 2 12]: second derivatives (12 = 2 * 6)
%
%   See also VARNHOLT_MEX.

% Tests: run with "test Varnholt_v3_Mex" (the library must be on the path: build/oct or build/mex).

%!function A = sym_fill (A, n, k)
%!  ## Makes the k trailing indices of A [R, n^k] exactly symmetric (k >= 2):
%!  ## every entry takes the value of its sorted index tuple.
%!  dims = n * ones (1, k);
%!  for p = 1:n^k
%!    idx = cell (1, k);
%!    [idx{:}] = ind2sub (dims, p);
%!    s = num2cell (sort ([idx{:}]));
%!    A(:, p) = A(:, sub2ind (dims, s{:}));
%!  endfor
%!endfunction

%!function in = problem (N4, N5, symmetric)
%!  ## Distinct values everywhere, scaled small so that many steps stay bounded.
%!  in = cell (1, 8);
%!  for k = 1:4
%!    in{k} = (1:N4*N5^k) / (N4*N5^k) + k;
%!    in{k} = reshape (in{k}, N4, N5^k) .* (1 + 0.1 * sin (1:N5^k));
%!    in{k + 4} = reshape ((1:N5^(k+1)) / N5^(k+1) - 0.3, N5, N5^k) / (N5 * k);
%!  endfor
%!  if (symmetric)
%!    for k = 2:4
%!      in{k} = sym_fill (in{k}, N5, k);
%!      in{k + 4} = sym_fill (in{k + 4}, N5, k);
%!    endfor
%!  endif
%!endfunction

%!test
%! ## One variable, one step: the chain rule in closed form, for each of the three libraries
%! ## and each highest order N3 (orders above N3 stay zero)
%! f1 = 0.7; f2 = -1.3; f3 = 2.1; f4 = 0.4; g1 = 1.1; g2 = 0.3; g3 = -0.6; g4 = 0.9;
%! want = [g1 * f1, g1^2 * f2 + g2 * f1, g1^3 * f3 + 3 * f2 * g1 * g2 + f1 * g3, ...
%!         f1 * g4 + 4 * f2 * g1 * g3 + 3 * f2 * g2^2 + 6 * f3 * g1^2 * g2 + f4 * g1^4];
%! tolerance = [4 4 8 16] * eps;
%! for library = {@Varnholt_v3_Mex, @Varnholt_Mex, @Varnholt_fast_Mex}
%!   for N3 = [2, 4]
%!     O = cell (1, 4);
%!     [O{:}] = library{1} (f1, f2, f3, f4, g1, g2, g3, g4, 1, 0, N3, 1, 1);
%!     for k = 1:4
%!       expected = want(k) * (k <= N3);
%!       assert (O{k}, expected, -tolerance(k) * (k <= N3));
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Both exact libraries: shapes, the initial slot for N2 = 1, and N2 = 0 one step ahead
%! in = problem (3, 2, true);
%! for library = {@Varnholt_v3_Mex, @Varnholt_Mex}
%!   out = cell (1, 4);
%!   [out{:}] = library{1} (in{:}, 2, 1, 4, 3, 2);
%!   for k = 1:4
%!     assert (size (out{k}), [3, 3, 2 * ones(1, k)]);
%!     assert (reshape (out{k}(:, 1, :), 3, 2^k), in{k});
%!   endfor
%!   early = cell (1, 4);
%!   [early{:}] = library{1} (in{:}, 1, 0, 4, 3, 2);
%!   for k = 1:4
%!     assert (isequal (early{k}(:, 1, :), out{k}(:, 2, :)));
%!   endfor
%! endfor

%!test
%! ## The legacy and the fast library compute the current one's quantities on symmetric inputs,
%! ## to rounding (about 1e-15 relative, as the help texts say), slot by slot
%! for c = {@Varnholt_Mex, 2, 3, 3; @Varnholt_fast_Mex, 3, 3, 4}'
%!   [library, N4, N5, steps] = c{:};
%!   in = problem (N4, N5, true);
%!   got = cell (1, 4); exact = cell (1, 4);
%!   [got{:}] = library (in{:}, steps, 1, 4, N4, N5);
%!   [exact{:}] = Varnholt_v3_Mex (in{:}, steps, 1, 4, N4, N5);
%!   for k = 1:4
%!     assert (any (got{k}(:, end, :)(:) != 0));
%!     for v = 1:steps + 1
%!       d = got{k}(:, v, :)(:) - exact{k}(:, v, :)(:);
%!       assert (norm (d, Inf) <= 1e-14 * norm (exact{k}(:, v, :)(:), Inf), ...
%!               "%s order %d slot %d", func2str (library), k, v);
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Order one over four steps is a matrix power of the Jacobian
%! in = problem (2, 3, true);
%! O1 = Varnholt_v3_Mex (in{:}, 4, 1, 1, 2, 3);
%! assert (reshape (O1(:, 5, :), 2, 3), in{1} * in{5}^4, -1e-13);

%!test
%! ## N3 = 1: only order one is computed; the higher slots keep their zeros
%! in = problem (2, 2, true);
%! [O1, O2, O3, O4] = Varnholt_v3_Mex (in{:}, 2, 1, 1, 2, 2);
%! assert (any (O1(:, 3, :)(:) != 0));
%! assert (all ([O2(:, 2:3, :)(:); O3(:, 2:3, :)(:); O4(:, 2:3, :)(:)] == 0));

%!test
%! ## Computed slots exactly symmetric even for non-symmetric inputs: every order of the
%! ## current library, orders two and three of the legacy one (N3 = its highest such order)
%! in = problem (2, 2, false);
%! s = 2:3;
%! for c = {@Varnholt_v3_Mex, 4; @Varnholt_Mex, 3}'
%!   [library, N3] = c{:};
%!   O = cell (1, N3);
%!   [O{:}] = library (in{:}, 2, 1, N3, 2, 2);
%!   assert (any (O{N3}(:, s, :)(:) != 0));
%!   for k = 2:N3
%!     slots = O{k}(:, s, :);
%!     slots = reshape (slots, [2, 2, 2 * ones(1, k)]);
%!     for p = perms (3:k+2)'
%!       assert (isequal (slots, permute (slots, [1 2 p'])), "%s order %d", func2str (library), k);
%!     endfor
%!   endfor
%! endfor

%!test
%! ## Entries at decreasing trailing indices: the current library never reads them in IN6..IN8,
%! ## the fast one nowhere, the legacy one reads sorted entries only at orders two and three and
%! ## every entry at order four. Columns: the library, the entries changed ({input, column}),
%! ## the orders that must not change, those that must.
%! in = problem (2, 2, false);
%! transition = {6, 2; 7, 2; 8, 10};   # IN6(:, 2, 1), IN7(:, 2, 1, 1), IN8(:, 2, 1, 1, 2)
%! for c = {@Varnholt_v3_Mex,   transition,            1:4, [];
%!          @Varnholt_fast_Mex, [{2, 2}; transition],  1:4, [];   # and IN2(:, 2, 1)
%!          @Varnholt_Mex,      transition,            1:3, 4}'
%!   [library, entries, unread, read] = c{:};
%!   changed = in;
%!   for e = entries'
%!     changed{e{1}}(:, e{2}) = 99;
%!   endfor
%!   ref = cell (1, 4); chg = cell (1, 4);
%!   [ref{:}] = library (in{:}, 2, 0, 4, 2, 2);
%!   [chg{:}] = library (changed{:}, 2, 0, 4, 2, 2);
%!   assert (isequal (ref(unread), chg(unread)), func2str (library));
%!   for k = read
%!     assert (! isequal (ref{k}, chg{k}), func2str (library));
%!   endfor
%! endfor

%!test
%! ## "tmp.txt" in the working directory: the current library creates it when missing and keeps
%! ## its content; the legacy and the fast library touch no file
%! d = tempname (); mkdir (d); old = pwd (); cd (d);
%! unwind_protect
%!   for library = {@Varnholt_Mex, @Varnholt_fast_Mex}
%!     library{1} (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1);
%!     assert (isempty (dir (d)(! ismember ({dir(d).name}, {".", ".."}))), func2str (library{1}));
%!   endfor
%!   Varnholt_v3_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1);
%!   assert (exist (fullfile (d, "tmp.txt"), "file") == 2);
%!   fid = fopen ("tmp.txt", "w"); fputs (fid, "kept"); fclose (fid);
%!   Varnholt_v3_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1);
%!   assert (fileread ("tmp.txt"), "kept");
%! unwind_protect_cleanup
%!   cd (old);
%!   confirm_recursive_rmdir (false, "local");
%!   rmdir (d, "s");
%! end_unwind_protect

%!error id=MATLAB:dblmat:nInput Varnholt_v3_Mex (1, 2, 3)
%!error id=MATLAB:dblmat:nInput [a, b, c, d, e] = Varnholt_v3_Mex (1, 2, 3)
%!error id=MATLAB:dblmat:nOutput [a, b, c, d, e] = Varnholt_v3_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:inputType Varnholt_v3_Mex (1, 0, 0, 0, single (1), 0, 0, 0, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:inputType Varnholt_v3_Mex (1, 0, 0, 0, 1i, 0, 0, 0, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:dimension Varnholt_v3_Mex (1, 0, 0, 0, 1, 0, 0, 0, NaN, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:dimension Varnholt_v3_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, [])
%!error id=MATLAB:dblmat:outOfMemory Varnholt_v3_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1e18, 1e6)

%!test
%! ## Identifier and full message of a size error
%! try
%!   Varnholt_v3_Mex (ones (2, 2), 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 2, 3);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "MATLAB:dblmat:inputSize");
%!   assert (err.message, "Varnholt_v3_Mex: Input 1 must hold at least 6 elements; it holds 4.");
%! end_try_catch
