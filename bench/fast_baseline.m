function seconds = fast_baseline(n, N4, reps)
  % Timing baseline for the fast kernel: one chain-rule step of orders one to four written in
  % Octave one index at a time, every contraction a matrix product on a reshaped array and every
  % move of an index a permute. Inputs are symmetric random arrays; the step is run reps times
  % and the best time per step is returned and printed.
  %   octave-cli --eval "cd bench; fast_baseline(20, 64, 3)"
  if nargin < 3, reps = 3; end
  rand('seed', 1);
  f = {sym_rand(N4, n, 1), sym_rand(N4, n, 2), sym_rand(N4, n, 3), sym_rand(N4, n, 4)};
  g = {sym_rand(n, n, 1) / n, sym_rand(n, n, 2) / n, sym_rand(n, n, 3) / n, sym_rand(n, n, 4) / n};
  seconds = inf;
  for r = 1:reps
    tic;
    h = chain_step(f, g, n, N4);
    seconds = min(seconds, toc);
  end
  printf('N5 = %d, N4 = %d: %.4f s per step\n', n, N4, seconds);
end

function h = chain_step(f, g, n, N4)
  X = g{1};
  G2 = reshape(g{2}, n, n^2);
  G3 = reshape(g{3}, n, n^3);
  G4 = reshape(g{4}, n, n^4);
  F1 = f{1};
  % Order one and the linear terms f1[Gk].
  h{1} = F1 * X;
  % D1(t, b, l) = f2[., x_l]: contract the last index of f2.
  D1 = reshape(reshape(f{2}, N4 * n, n) * X, N4, n, n);
  % Order two: f2[x, x] + f1[G2].
  h{2} = reshape(front(D1, 3), N4 * n, n) * X;
  h{2} = reshape(h{2}, N4, n^2) + F1 * G2;
  % f3 contracted with x twice: B2(t, c, i, j), symmetric in (i, j).
  B = front(reshape(reshape(f{3}, N4 * n^2, n) * X, N4, n, n, n), 4);
  B2 = front(reshape(reshape(B, N4 * n^2, n) * X, N4, n, n, n), 4);   % (t, j, i, c) -> (t, c, j, i)
  % Order three: f3[x, x, x] + three f2[x, G2] + f1[G3].
  R = reshape(reshape(front(D1, 3), N4 * n, n) * G2, N4, n, n, n);    % (t, k | i, j)
  h3 = reshape(permute(reshape(B2, N4, n, n^2), [1 3 2]), N4 * n^2, n) * X;  % (t, ij, k)
  h3 = reshape(h3, N4, n, n, n) + permute(R, [1 3 4 2]) + permute(R, [1 3 2 4]) + R;
  h{3} = reshape(h3, N4, n^3) + F1 * G3;
  % Order four.
  A = reshape(f{4}, N4 * n^3, n) * X;                                 % (t, a, b, c | l)
  A = reshape(front(reshape(A, N4, n, n, n, n), 5), N4 * n^3, n) * X;  % (t, l, a, b | k)
  A = reshape(front(reshape(A, N4, n, n, n, n), 5), N4 * n^3, n) * X;  % (t, k, l, a | j)
  A = reshape(front(reshape(A, N4, n, n, n, n), 5), N4 * n^3, n) * X;  % (t, j, k, l | i)
  h4 = reshape(A, N4, n, n, n, n);
  % C(t, i, j, k, l) = f3[x_i, x_j, G2_kl], six placements of the pair.
  C = reshape(reshape(permute(B2, [1 3 4 2]), N4 * n^2, n) * G2, N4, n, n, n, n);
  for p = nchoosek(1:4, 2)'
    rest = setdiff(1:4, p');
    order = zeros(1, 4);
    order([rest, p']) = 1:4;
    h4 = h4 + permute(C, [1, order + 1]);
  end
  % Q(t, i, j, k, l) = f2[G2_ij, G2_kl], three placements.
  P = reshape(reshape(permute(reshape(f{2}, N4, n, n), [1 3 2]), N4 * n, n) * G2, N4, n, n^2);
  Q = reshape(reshape(permute(P, [1 3 2]), N4 * n^2, n) * G2, N4, n, n, n, n);
  h4 = h4 + Q + permute(Q, [1 2 4 3 5]) + permute(Q, [1 2 4 5 3]);
  % E(t, l, i, j, k) = f2[x_l, G3_ijk], four placements of the single index.
  E = reshape(reshape(front(D1, 3), N4 * n, n) * G3, N4, n, n, n, n);
  h4 = h4 + permute(E, [1 3 4 5 2]) + permute(E, [1 3 4 2 5]) + permute(E, [1 3 2 4 5]) + E;
  h{4} = reshape(h4, N4, n^4) + F1 * G4;
end

% Moves the last dimension of an array to the first trailing position (after the rows).
function B = front(A, dims)
  B = permute(A, [1, dims, 2:dims - 1]);
end

% Random array [lead, n^k], symmetric in its k trailing indices.
function A = sym_rand(lead, n, k)
  A = rand([lead, n * ones(1, k), 1]) * 2 - 1;
  if k >= 2
    S = zeros(size(A));
    P = perms(1:k);
    for r = 1:rows(P)
      S = S + permute(A, [1, P(r, :) + 1]);
    end
    A = S / rows(P);
  end
  A = reshape(A, lead, n^k);
end
