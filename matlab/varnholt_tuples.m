%VARNHOLT_TUPLES  The sorted index tuples of the packed layout, in its order.
%
%   T = varnholt_tuples(N5, j)
%
%   T is C(N5+j-1, j) x j, one tuple i1 <= i2 <= ... <= ij per row (indices
%   1..N5), in lexicographic order with the first index slowest: the order of
%   unique(sort(U, 2), 'rows') for U every index tuple. Row r of T names
%   column r of an array of order j in packed layout (varnholt_pack,
%   varnholt_propagate with 'Layout', 'packed'). j is 1 to 12, N5 at most 1e9.
%
%   Example:
%     varnholt_tuples(3, 2)   % [1 1; 1 2; 1 3; 2 2; 2 3; 3 3]
%
%   See also VARNHOLT_PACK, VARNHOLT_UNPACK, VARNHOLT_PROPAGATE.

%!test
%! ## The order of unique(sort(U, 2), 'rows'), for every order
%! for n = 1:4
%!   orders = [1:4, 8 * (n <= 3), 12 * (n <= 2)];
%!   for j = orders(orders > 0)
%!     U = cell (1, j);
%!     [U{:}] = ndgrid (1:n);
%!     U = cell2mat (cellfun (@(u) u(:), U, "UniformOutput", false));
%!     assert (varnholt_tuples (n, j), unique (sort (U, 2), "rows"));
%!   endfor
%! endfor
%! assert (size (varnholt_tuples (0, 3)), [0, 3]);
%! assert (rows (varnholt_tuples (40, 4)), nchoosek (43, 4));
%! assert (rows (varnholt_tuples (6, 12)), nchoosek (17, 12));

%!error id=varnholt:layout:order varnholt_tuples (3, 13)
%!error id=varnholt:layout:size varnholt_tuples (-1, 2)
%!error id=varnholt:layout:nInput varnholt_tuples (3)
%!error <N5 must be a whole number from 0 to 1e9> varnholt_tuples (2e9, 1)
%!error id=varnholt:layout:outOfMemory varnholt_tuples (3000, 4)
