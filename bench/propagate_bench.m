function propagate_bench(part)
  % Benchmarks of varnholt_propagate from Octave, one run each, ratios side by side:
  %   'large'     N5 = 40, N4 = 100, order four, 10 steps, packed, the last step kept: time with
  %               the default threads and peak RSS beyond the inputs, against the help's formula;
  %   'baseline'  'fast', packed, N5 = 20, N4 = 64, one step, on one thread and on the default
  %               threads, against fast_baseline.m (run with the BLAS threads of the process);
  %   'tiny'      N5 = 2, N4 = 1, two steps: the call by name against the thirteen-input call.
  % bench/propagate_bench.sh runs every part with the right BLAS threads; the MEX or oct-files
  % must be on the path.
  switch part
    case 'large'
      large();
    case 'baseline'
      baseline();
    case 'tiny'
      tiny();
  end
end

function [F, G] = packed_model(N4, n)
  % Random arrays in packed layout (symmetric by construction), a contractive map.
  rand('seed', 1);
  F = cell(1, 4);
  G = cell(1, 4);
  for j = 1:4
    F{j} = rand(N4, nchoosek(n + j - 1, j));
    G{j} = rand(n, nchoosek(n + j - 1, j)) / n^j;
  end
end

function kb = proc_status(field)
  text = fileread('/proc/self/status');
  m = regexp(text, [field ':\s*(\d+)'], 'tokens', 'once');
  kb = str2double(m{1});
end

function large()
  n = 40; N4 = 100; steps = 10;
  [F, G] = packed_model(N4, n);
  base = proc_status('VmRSS');
  fid = fopen('/proc/self/clear_refs', 'w');  % resets the peak to the present RSS
  fprintf(fid, '5');
  fclose(fid);
  tic;
  D = cell(1, 4);
  [D{:}] = varnholt_propagate(F, G, steps, 'Layout', 'packed', 'Progress', false);
  seconds = toc;
  peak = proc_status('VmHWM');
  % The help's formula: outputs, rank tables, then the workspace of each thread that runs blocks
  % (8 rows), buffer by buffer, those of 2 MiB or more rounded up to whole 2 MiB pages.
  P = arrayfun(@(j) nchoosek(n + j - 1, j), 1:4);
  threads = min(nproc(), ceil(N4 / 8));
  outputs = 8 * N4 * sum(P);
  tables = 8 * sum(n .^ (1:4));
  % Two states, LIN2, D1, LIN3, B1, B2, R, A13, A2s, A3s, P1, the order-four terms; the pointers.
  buffers = 64 * [n, n, P(2:4), P(2:4), P(2), n^2, P(3), n * P(2) * ones(1, 3), 6 * P(3), ...
                  n * P(2), n^2, n * P(2), 4 * n * P(2) - P(2) + 2 * P(3)];
  huge = buffers >= 2^21;
  buffers(huge) = ceil(buffers(huge) / 2^21) * 2^21;
  workspace = threads * (sum(buffers) + 8 * n * (P(3) + P(2) + n + 1));
  printf('large: N5 = %d, N4 = %d, %d steps, packed, last kept: %.2f s (%d threads), peak RSS beyond the inputs %.0f MB (formula %.0f MB)\n', ...
         n, N4, steps, seconds, nproc(), (peak - base) / 1024, (outputs + tables + workspace) / 2^20);
end

function baseline()
  n = 20; N4 = 64;
  [F, G] = packed_model(N4, n);
  here = fileparts(mfilename('fullpath'));
  old = pwd();
  cd(here);
  script = fast_baseline(n, N4, 5);
  cd(old);
  blas = getenv('OPENBLAS_NUM_THREADS');
  if isempty(blas), blas = 'default'; end
  for threads = [1 0]
    best = inf;
    for r = 1:10
      tic;
      D = cell(1, 4);
      [D{:}] = varnholt_propagate(F, G, 1, 'Layout', 'packed', 'Threads', threads);
      best = min(best, toc);
    end
    names = {'default threads', 'one thread'};
    printf('baseline: N5 = %d, N4 = %d, one step, packed, %s: %.1f ms; fast_baseline.m (BLAS threads %s) %.1f ms: %.1fx\n', ...
           n, N4, names{1 + (threads == 1)}, 1e3 * best, blas, 1e3 * script, script / best);
  end
end

function A = symmetric_columns(A, n, j)
  % Each column of A [rows, n^j] takes the values of its sorted index tuple's column.
  dims = n * ones(1, max(j, 2));
  for p = 1:n^j
    idx = cell(1, numel(dims));
    [idx{:}] = ind2sub(dims, p);
    sorted = num2cell(sort([idx{1:j}]));
    A(:, p) = A(:, sub2ind(dims, sorted{:}, idx{j + 1:end}));
  end
end

function tiny()
  n = 2; N4 = 1; reps = 20000;
  F = cell(1, 4); G = cell(1, 4); in = cell(1, 8);
  for j = 1:4
    % Symmetric in the trailing indices, as the call by name checks.
    F{j} = symmetric_columns(reshape(sin(1:N4 * n^j), N4, []), n, j);
    G{j} = symmetric_columns(reshape(cos(1:n * n^j), n, []) / n, n, j);
    in{j} = F{j};
    in{j + 4} = G{j};
  end
  calls = {
    'fast, one thread', @() Varnholt_fast_Mex(in{:}, 2, 1, 4, N4, n, 1), ...
                        @() varnholt_propagate(F, G, 2, 'Keep', [0 1 2], 'Threads', 1);
    'current', @() Varnholt_v3_Mex(in{:}, 2, 1, 4, N4, n), ...
               @() varnholt_propagate(F, G, 2, 'Keep', [0 1 2], 'Method', 'current');
    'legacy', @() Varnholt_Mex(in{:}, 2, 1, 4, N4, n), ...
              @() varnholt_propagate(F, G, 2, 'Keep', [0 1 2], 'Method', 'legacy')};
  for c = 1:rows(calls)
    t = zeros(1, 2);
    for k = 1:2
      f = calls{c, k + 1};
      best = inf;
      for rep = 1:3
        tic;
        for r = 1:reps
          [a, b, cc, d] = f();
        end
        best = min(best, toc / reps);
      end
      t(k) = best;
    end
    printf('tiny: N5 = 2, N4 = 1, two steps, %s: thirteen inputs %.2f us, by name %.2f us (%+.2f us)\n', ...
           calls{c, 1}, 1e6 * t(1), 1e6 * t(2), 1e6 * (t(2) - t(1)));
  end
end
