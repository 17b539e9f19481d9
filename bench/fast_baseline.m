function [packed, full] = fast_baseline(n, N4, reps, verbose)
  % Timing baseline for the fast kernel: one chain-rule step of orders one to four written in
  % Octave one index at a time, every contraction a BLAS product on a reshaped array, and only
  % sorted tuples of the untouched indices computed (free indices sorted where a loop over the
  % first free index makes that cheap). Index tables are built once, outside the timing. Inputs
  % are symmetric random arrays. Returns the best time of reps steps with the sorted columns
  % only (packed) and with the outputs then arranged into full storage, as the library returns
  % them (full: OUTk [N4, 1, n, ..., n], each arrangement a copy of its sorted column).
  %   OPENBLAS_NUM_THREADS=1 octave-cli --eval "cd bench; fast_baseline(20, 64, 3)"
  if nargin < 3, reps = 3; end
  if nargin < 4, verbose = true; end
  rand('seed', 1);
  t = cell(1, 4);
  for k = 1:4
    t{k} = tuple_tables(n, k);
  end
  f = cell(1, 4);
  g = cell(1, 4);
  for k = 1:4
    f{k} = sym_sorted(N4, n, k, t{k});    % [N4, P_k], sorted columns
    g{k} = sym_sorted(n, n, k, t{k}) / n;  % [n, P_k]
  end
  ix = step_indices(n, t);
  packed = inf;
  full = inf;
  for r = 1:reps
    t0 = tic;
    h = chain_step(f, g, n, N4, t, ix);
    packed = min(packed, toc(t0));
    t0 = tic;
    h = chain_step(f, g, n, N4, t, ix);
    out = full_outputs(h, n, N4, t);
    full = min(full, toc(t0));
  end
  if verbose
    printf('N5 = %d, N4 = %d: %.4f s per step, %.4f s with full outputs\n', n, N4, packed, full);
  end
end

% The outputs as the library returns them: OUTk(t, 1, i1, ..., ik), every arrangement of a
% tuple the column of its sorted one (one gather through the rank table per order).
function out = full_outputs(h, n, N4, t)
  out = cell(1, 4);
  out{1} = reshape(h{1}, N4, 1, n);
  for k = 2:4
    out{k} = reshape(h{k}(:, t{k}.full), [N4, 1, n * ones(1, k)]);
  end
end

function h = chain_step(f, g, n, N4, t, ix)
  X = g{1};
  F1 = f{1};
  P2 = t{2}.count; P3 = t{3}.count; P4 = t{4}.count;
  F2 = f{2}(:, t{2}.full);                  % [N4, n*n], every arrangement
  % Order one.
  h{1} = F1 * X;
  % D1(t, a | l) = f2[., x_l].
  D1 = reshape(reshape(F2, N4 * n, n) * X, N4, n, n);
  Dl = reshape(permute(D1, [1 3 2]), N4 * n, n);   % (t, l | a)
  % Order two: f2[x, x] + f1[G2], sorted pairs only.
  H2 = reshape(Dl * X, N4, n * n);                  % (t, l, i)
  h{2} = H2(:, t{2}.canon) + F1 * g{2};
  % f3 contracted twice: B2(t, c, i | j) for sorted (i <= j) via the pair table.
  B1 = reshape(f{3}(:, ix.b1), N4 * P2, n) * X;    % (t, q2 = (b, c) | i)
  B1 = reshape(B1, N4, P2, n);
  B = B1(:, ix.pair_cb, :);                         % (t, c, b, i)
  B = reshape(permute(reshape(B, N4, n, n, n), [1 2 4 3]), N4 * n * n, n) * X;  % (t, c, i | j)
  B2 = reshape(B, N4, n, n * n)(:, :, t{2}.canon);  % (t, c, pair), sorted pairs
  B2c = reshape(permute(B2, [1 3 2]), N4 * P2, n);  % (t, pair | c)
  % Order three: f3[x, x, x] + three f2[x, G2] + f1[G3].
  H3 = reshape(B2c * X, N4, P2 * n);                % (t, pair(i, j), k)
  R = reshape(Dl * g{2}, N4, n * P2);               % (t, k, pair)
  h{3} = H3(:, ix.h3) + R(:, ix.r3(:, 1)) + R(:, ix.r3(:, 2)) + R(:, ix.r3(:, 3)) + F1 * g{3};
  % Order four, the quartic term: first index i, then j >= i, each step one BLAS product.
  A1 = reshape(reshape(f{4}(:, ix.a1), N4 * P3, n) * X, N4, P3, n);  % (t, q3 | i)
  H4 = zeros(N4, P4);
  for i = 1:n
    A2 = reshape(reshape(A1(:, ix.a2, i), N4 * P2, n) * X(:, i:n), N4, P2, n - i + 1);  % (t, q2 | j)
    for j = i:n
      A3 = reshape(A2(:, ix.pair_dc, j - i + 1), N4 * n, n) * X(:, j:n);  % (t, d | k)
      A3 = reshape(permute(reshape(A3, N4, n, n - j + 1), [1 3 2]), N4 * (n - j + 1), n);
      A4 = reshape(A3 * X, N4, (n - j + 1) * n);    % (t, k, l)
      q = ix.quartic{i, j};
      H4(:, q.to) = A4(:, q.from);
    end
  end
  % C(t, pair | pair') = f3[x, x, G2_pair'], Q = f2[G2, G2], E = f2[x_l, G3], f1[G4].
  C = reshape(B2c * g{2}, N4, P2 * P2);
  P = reshape(permute(reshape(reshape(F2, N4 * n, n) * g{2}, N4, n, P2), [1 3 2]), N4 * P2, n);
  Q = reshape(P * g{2}, N4, P2 * P2);
  E = reshape(Dl * g{3}, N4, n * P3);
  S = H4;
  for m = 1:6
    S = S + C(:, ix.c4(:, m));
  end
  for m = 1:3
    S = S + Q(:, ix.q4(:, m));
  end
  for m = 1:4
    S = S + E(:, ix.e4(:, m));
  end
  h{4} = S + F1 * g{4};
end

% Sorted tuples of order k over 1..n: canon (flat index of each, first index fastest), full
% (rank of every flat index), digits (count x k, ascending) and count.
function t = tuple_tables(n, k)
  grid = cell(1, k);
  [grid{:}] = ndgrid(1:n);
  D = zeros(n^k, k);
  for m = 1:k
    D(:, m) = grid{m}(:);
  end
  weights = n .^ (0:k - 1)';
  sorted = all(diff(D, 1, 2) >= 0, 2);
  t.canon = find(sorted);
  t.count = numel(t.canon);
  rank_of = zeros(n^k, 1);
  rank_of(t.canon) = 1:t.count;
  t.full = rank_of((sort(D, 2) - 1) * weights + 1)';
  t.digits = D(t.canon, :);
  t.flat = @(d) (sort(d, 2) - 1) * weights + 1;
  t.rank = @(d) rank_of(t.flat(d));
end

% Index tables of one step (built once).
function ix = step_indices(n, t)
  P2 = t{2}.count; P3 = t{3}.count; P4 = t{4}.count;
  d2 = t{2}.digits; d3 = t{3}.digits; d4 = t{4}.digits;
  [c, b] = ndgrid(1:n, 1:n);
  ix.pair_cb = reshape(t{2}.rank([b(:), c(:)]), 1, []);  % (c fastest, b) -> pair rank
  ix.pair_dc = ix.pair_cb;                               % (d fastest, c), the same table
  [q, a] = ndgrid(1:P2, 1:n);
  ix.b1 = reshape(t{3}.rank([a(:), d2(q(:), :)]), 1, []); % (q2 fastest, a)
  ix.a2 = ix.b1;                                          % (q2 fastest, b) -> triple rank
  [q, a] = ndgrid(1:P3, 1:n);
  ix.a1 = reshape(t{4}.rank([a(:), d3(q(:), :)]), 1, []); % (q3 fastest, a)
  % Order three: H3(t, pair(i,j) + P2*(k-1)) and R(t, k + n*(pair - 1)).
  i = d3(:, 1); j = d3(:, 2); k = d3(:, 3);
  pr = @(x, y) t{2}.rank([x, y]);
  ix.h3 = pr(i, j) + P2 * (k - 1);
  ix.r3 = [k + n * (pr(i, j) - 1), j + n * (pr(i, k) - 1), i + n * (pr(j, k) - 1)];
  % Order four: C(t, pa + P2*(pb-1)), Q(t, q1 + P2*(q2-1)), E(t, l + n*(triple - 1)).
  i = d4(:, 1); j = d4(:, 2); k = d4(:, 3); l = d4(:, 4);
  cq = @(pa, pb) pa + P2 * (pb - 1);
  ij = pr(i, j); ik = pr(i, k); il = pr(i, l); jk = pr(j, k); jl = pr(j, l); kl = pr(k, l);
  ix.c4 = [cq(kl, ij), cq(jl, ik), cq(jk, il), cq(il, jk), cq(ik, jl), cq(ij, kl)];
  ix.q4 = [cq(ij, kl), cq(ik, jl), cq(il, jk)];
  tr = @(x, y, z) t{3}.rank([x, y, z]);
  ix.e4 = [l + n * (tr(i, j, k) - 1), k + n * (tr(i, j, l) - 1), j + n * (tr(i, k, l) - 1), ...
           i + n * (tr(j, k, l) - 1)];
  % The quartic loop: for first indices (i, j), the (k >= j, l >= k) entries of A4(t, k, l).
  ix.quartic = cell(n, n);
  for i = 1:n
    for j = i:n
      [kk, ll] = ndgrid(j:n, 1:n);
      keep = ll(:) >= kk(:);
      from = find(keep);
      ix.quartic{i, j}.from = from';
      ix.quartic{i, j}.to = t{4}.rank([i * ones(numel(from), 1), j * ones(numel(from), 1), ...
                                       kk(from), ll(from)])';
    end
  end
end

% Random array [lead, n^k] symmetric in its k trailing indices, as its sorted columns.
function A = sym_sorted(lead, n, k, t)
  A = rand(lead, t.count) * 2 - 1;
end
