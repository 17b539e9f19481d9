function [F, G] = shard_cases (N4, N5)
  % Rows' and map's derivative arrays of orders one to four, symmetric in their trailing
  % indices, distinct values per sorted tuple, a contractive map; F{2} in the [N4, N5, N5] form.
  F = cell (1, 4);
  G = cell (1, 4);
  for k = 1:4
    F{k} = symmetric (reshape (sin (1:N4*N5^k) + k, N4, N5^k), N5, k);
    G{k} = symmetric (reshape (cos (1:N5^(k+1)) / (2 * N5 * k), N5, N5^k), N5, k);
  endfor
  F{2} = reshape (F{2}, N4, N5, N5);
endfunction

function A = symmetric (A, N5, k)
  dims = [N5 * ones(1, k), 1];
  for p = 1:N5^k
    idx = cell (1, k);
    [idx{:}] = ind2sub (dims, p);
    s = num2cell (sort ([idx{:}]));
    A(:, p) = A(:, sub2ind (dims, s{:}));
  endfor
endfunction
