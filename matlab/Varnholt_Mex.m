%VARNHOLT_MEX  Derivative arrays of orders one to four through repeated composition (legacy).
%
%   [OUT1, OUT2, OUT3, OUT4] = Varnholt_Mex(IN1, IN2, IN3, IN4, IN5, IN6, IN7, IN8, ...
%                                           N1, N2, N3, N4, N5)
%
%   Takes N4 scalar functions f_t of N5 variables (the rows) by their derivative
%   arrays of orders one to four, and a transition map g from N5 variables to N5
%   variables by its derivative arrays of orders one to four, and returns, for
%   every row and every slot v, the derivative arrays of f_t composed with v
%   copies of g (f_t o g o ... o g), computed by the multivariate chain rule up
%   to order four. Every step uses the same transition arrays: the results are
%   the derivatives of the composed maps at x0 when IN5..IN8 are those of g at
%   a fixed point x0 (g(x0) = x0) and IN1..IN4 those of f_t at x0. This is the legacy library; the
%   current library Varnholt_v3_Mex computes the same quantities (see below).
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
%     - rounding order: this library treats one row at a time and evaluates
%       every chain-rule term as nested sums; Varnholt_v3_Mex treats all rows
%       at once with Kronecker products of transition columns. Results agree
%       to rounding, not bit for bit.
%     - which orderings of the transition arrays are read: for orders two and
%       three this library reads IN6 and IN7 only at nondecreasing trailing
%       indices (IN6(m, j, k) with j <= k); order four evaluates every ordered
%       index tuple on its own and reads every ordering of IN6, IN7 and IN8.
%       Varnholt_v3_Mex reads IN6..IN8 only at nondecreasing indices.
%     - symmetry of the results: OUT2 and OUT3 are computed at sorted index
%       tuples and copied, so they are exactly symmetric. OUT4 is not forced
%       to be: permutations of its indices are equal as real numbers but are
%       computed by different sequences of operations and may differ in the
%       last bits. Varnholt_v3_Mex makes every computed slot exactly symmetric.
%     - cost: order four rounds as nested sums of about N5^8 products per row
%       and step would (its first term sums over four indices for each of the
%       N5^4 entries); this library forms each partial sum once and reuses it,
%       which brings the work close to N5^6 multiply-adds per row and step.
%       Varnholt_v3_Mex takes about N5^8/24 per row, shared over all rows:
%       it is the faster one for few variables and many rows, this library
%       from about eight variables on (at N5 = 12 and N4 = 64 it takes less
%       time than Varnholt_v3_Mex).
%     - side effect: none here. Varnholt_v3_Mex makes sure of a file "tmp.txt"
%       in the current working directory on every call: it creates it, empty,
%       when no entry of that name exists, and never opens one that does.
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
%     the function name before the message ("Varnholt_Mex: 13 input
%     required."); the identifiers are the same.
%
%   Stopping a call: Ctrl-C stops it within a fraction of a second in
%   Octave. MATLAB gives MEX files no documented way to see Ctrl-C: there a
%   call runs to its end (or to its error), so split long work into shorter
%   calls.
%
%   Example: one variable, g(x) = 2x + x^2 at its fixed point 0 (g' = 2,
%   g'' = 2), f(x) = x (f' = 1), two steps: f(g(g(x))) = 4x + 6x^2 + ...
%     [O1, O2] = Varnholt_Mex(1, 0, 0, 0, 2, 2, 0, 0, 2, 1, 2, 1, 1);
%     O1      % [1 2 4]:  slot 1 initial, slot 3 after two steps
%     O2      % [0 2 12]: second derivatives (12 = 2 * 6)
%
%   See also VARNHOLT_V3_MEX.

% Tests: run with "test Varnholt_Mex" (the library must be on the path: build/oct or build/mex).
% What the libraries share (the closed form, shapes and slots, their agreement, symmetry, the
% entries each reads, the files each touches) is tested in Varnholt_v3_Mex.m, in tables over them.

%!error id=MATLAB:dblmat:nInput Varnholt_Mex (1, 2, 3)
%!error id=MATLAB:dblmat:nOutput [a, b, c, d, e] = Varnholt_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:inputType Varnholt_Mex (1, 0, 0, 0, 1, 0, 0, int8 (0), 1, 1, 1, 1, 1)
%!error id=MATLAB:dblmat:dimension Varnholt_Mex (1, 0, 0, 0, 1, 0, 0, 0, 1, Inf, 1, 1, 1)

%!test
%! ## Identifier and full message of a size error: IN6 is needed for order two
%! try
%!   Varnholt_Mex (ones (1, 2), ones (1, 4), ones (1, 8), ones (1, 16), ones (2), ones (2, 3), ...
%!                 [], [], 1, 1, 2, 1, 2);
%!   error ("no error raised");
%! catch err
%!   assert (err.identifier, "MATLAB:dblmat:inputSize");
%!   assert (err.message, "Varnholt_Mex: Input 6 must hold at least 8 elements; it holds 6.");
%! end_try_catch
