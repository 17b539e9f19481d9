function answers_bench(parts)
  % Benchmarks of varnholt_taylor and varnholt_moments from Octave, one run, ratios side by side
  % (bench/answers_bench.sh runs it with single-threaded OpenBLAS; the libraries must be on the
  % path). Times are the best of several calls. parts: a cell of 'taylor', 'moments', 'orders'
  % (default all three).
  %   taylor   N5 = 10, N4 = 16, 4 slots, P = 1e5 points, order four, packed arrays, one
  %            thread, against a vectorised script: Kronecker powers of the points (blocks of
  %            points) times the reshaped full arrays, through BLAS;
  %   moments  N5 = 20, N4 = 64, one slot, packed, against one step of the fast method on the
  %            same sizes (varnholt_propagate, packed), on one thread and on the default threads;
  %   orders   one line per order 1..12: N5 = 6, N4 = 16, one slot, packed, taylor at 10^4
  %            points and moments (covariance) on one thread and on the default threads.
  if nargin < 1
    parts = {'taylor', 'moments', 'orders'};
  end
  if any(strcmp(parts, 'taylor'))
    taylor_part();
  end
  if any(strcmp(parts, 'moments'))
    moments_part();
  end
  if any(strcmp(parts, 'orders'))
    orders_part();
  end
end

function t = best_of(reps, f)
  t = inf;
  for r = 1:reps
    tic;
    f();
    t = min(t, toc);
  end
end

function D = packed_arrays(N4, slots, n, k)
  if nargin < 4
    k = 4;
  end
  rand('seed', 1);
  D = cell(1, k);
  for j = 1:k
    D{j} = reshape(rand(N4 * slots, nchoosek(n + j - 1, j)) - 0.5, N4, slots, []);
  end
end

% Y [N4*slots, P] = sum_j (1/j!) Dj_full * (H kron-power j), blocks of points so that the Kronecker
% powers of a block stay small.
function Y = kronecker_script(Dfull, H)
  rows = size(Dfull{1}, 1);
  [n, P] = size(H);
  Y = zeros(rows, P);
  block = 2000;
  for p0 = 1:block:P
    p1 = min(P, p0 + block - 1);
    Hb = H(:, p0:p1);
    W = ones(1, p1 - p0 + 1);
    for j = 1:numel(Dfull)
      % column q of W: kron(h_q, ..., h_q) in the storage order of the full arrays
      W = reshape(reshape(W, [], 1, p1 - p0 + 1) .* reshape(Hb, 1, n, []), [], p1 - p0 + 1);
      Y(:, p0:p1) += Dfull{j} * W / factorial(j);
    end
  end
end

function taylor_part()
  n = 10; N4 = 16; slots = 4; P = 1e5;
  D = packed_arrays(N4, slots, n);
  Dfull = cell(1, 4);
  for j = 1:4
    Dfull{j} = varnholt_unpack(reshape(D{j}, N4 * slots, []), n, j);
  end
  randn('seed', 2);
  H = 0.1 * randn(n, P);
  Y = varnholt_taylor(D, H, 'Threads', 1);
  Yk = kronecker_script(Dfull, H);
  err = max(abs(Y(:) - Yk(:))) / max(abs(Yk(:)));
  t_lib = best_of(5, @() varnholt_taylor(D, H, 'Threads', 1));
  t_def = best_of(5, @() varnholt_taylor(D, H));
  t_script = best_of(2, @() kronecker_script(Dfull, H));
  printf('taylor: N5 = %d, N4 = %d, %d slots, P = %g, order 4 (agree to %.1e relative)\n', ...
         n, N4, slots, P, err);
  printf('| varnholt_taylor, 1 thread | Kronecker script, 1 BLAS thread | script / taylor | varnholt_taylor, default threads |\n');
  printf('|---|---|---|---|\n');
  printf('| %.3g s | %.3g s | %.1f | %.3g s |\n', t_lib, t_script, t_script / t_lib, t_def);
end

function moments_part()
  n = 20; N4 = 64;
  D = packed_arrays(N4, 1, n);
  F = cellfun(@(A) reshape(A, N4, []), D, 'UniformOutput', false);
  rand('seed', 3);
  G = cell(1, 4);
  for j = 1:4
    G{j} = rand(n, nchoosek(n + j - 1, j)) / n^j;
  end
  B = rand(n) - 0.5;
  Sigma = B * B' / n;
  printf('\nmoments: N5 = %d, N4 = %d, one slot, packed, order 4\n', n, N4);
  printf('| threads | varnholt_moments (covariance) | variance only | one fast step (varnholt_propagate) | moments / step |\n');
  printf('|---|---|---|---|---|\n');
  for threads = [1, 0]
    t_m = best_of(10, @() varnholt_moments(D, Sigma, 'Threads', threads));
    t_v = best_of(10, @() varnholt_moments(D, Sigma, 'Output', 'variance', 'Threads', threads));
    t_s = best_of(10, @() fast_step(F, G, threads));
    label = 'default';
    if threads == 1
      label = '1';
    end
    printf('| %s | %.3g ms | %.3g ms | %.3g ms | %.2f |\n', label, 1e3 * t_m, 1e3 * t_v, ...
           1e3 * t_s, t_m / t_s);
  end
end

% One step, every order computed (four outputs asked for).
function fast_step(F, G, threads)
  D = cell(1, 4);
  [D{:}] = varnholt_propagate(F, G, 1, 'Layout', 'packed', 'Threads', threads);
end

function orders_part()
  n = 6; N4 = 16; P = 1e4;
  randn('seed', 4);
  H = 0.1 * randn(n, P);
  B = rand(n) - 0.5;
  Sigma = B * B' / n;
  printf('\norders: N5 = %d, N4 = %d, one slot, packed; taylor at P = %g points\n', n, N4, P);
  printf('| order | sorted tuples, orders 1..k | taylor, 1 thread | moments, 1 thread | moments, default threads |\n');
  printf('|---|---|---|---|---|\n');
  for k = 1:12
    D = packed_arrays(N4, 1, n, k);
    tuples = sum(arrayfun(@(j) nchoosek(n + j - 1, j), 1:k));
    reps = 3 + 7 * (k < 10);
    t_y = best_of(reps, @() varnholt_taylor(D, H, 'Threads', 1));
    t_m1 = best_of(reps, @() moments_of(D, Sigma, 1));
    t_m = best_of(reps, @() moments_of(D, Sigma, 0));
    printf('| %d | %d | %.3g ms | %.3g ms | %.3g ms |\n', k, tuples, 1e3 * t_y, 1e3 * t_m1, 1e3 * t_m);
  end
end

function moments_of(D, Sigma, threads)
  [m, C] = varnholt_moments(D, Sigma, 'Threads', threads);
end
