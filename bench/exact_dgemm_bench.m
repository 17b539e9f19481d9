function exact_dgemm_bench(oct_dir, avx2_dir)
  % The exact libraries' calls in Octave against Octave's own matrix product (BLAS dgemm) on the
  % current kernel's dominant order-four product, [N4, N5^4] x [N5^4, C(N5+3, 4)], each on the
  % processor's widest path (the libraries of OCT_DIR) and on its AVX2 path (the bench-only
  % oct-files of AVX2_DIR). Order four, one step (N1 = 1, N2 = 0). The calls of one size take
  % turns, after one call each, and each reports its median; run with OPENBLAS_NUM_THREADS=1.
  %   exact_dgemm_bench(OCT_DIR, AVX2_DIR)
  addpath(oct_dir);
  addpath(avx2_dir);
  names = {'dgemm', 'Varnholt_v3_Mex', 'Varnholt_current_avx2', 'Varnholt_Mex', ...
           'Varnholt_legacy_avx2'};
  printf(['| `N5` | `N4` | dgemm | v3, AVX-512 path | v3, AVX2 path | dgemm / v3 (AVX-512) | ' ...
          'dgemm / v3 (AVX2) | legacy, AVX-512 path | legacy, AVX2 path | legacy AVX2 / AVX-512 |\n']);
  printf('|---|---|---|---|---|---|---|---|---|---|\n');
  for N5 = [8 12 16]
    for N4 = [16 64 256]
      A = rand(N4, N5^4);
      B = rand(N5^4, nchoosek(N5 + 3, 4));
      in = problem(N4, N5);
      calls = {@() A * B};
      for k = 2:numel(names)
        calls{k} = library_call(names{k}, in, N4, N5);
      end
      t = turns(calls);
      clear A B;
      printf('| %d | %d | %s | %s | %s | %.2f | %.2f | %s | %s | %.2f |\n', N5, N4, ms(t(1)), ...
             ms(t(2)), ms(t(3)), t(1) / t(2), t(1) / t(3), ms(t(4)), ms(t(5)), t(5) / t(4));
      fflush(stdout);
    end
  end
end

% Inputs of a call with distinct values and a contractive transition.
function in = problem(N4, N5)
  in = cell(1, 8);
  for k = 1:4
    in{k} = rand(N4, N5^k);
    in{k + 4} = rand(N5, N5^k) / N5;
  end
end

function f = library_call(name, in, N4, N5)
  lib = str2func(name);
  f = @() four_outputs(lib, in, N4, N5);
end

function four_outputs(lib, in, N4, N5)
  [o1, o2, o3, o4] = lib(in{:}, 1, 0, 4, N4, N5);
end

% Median seconds of each call: one call each, then rounds in which every call runs once, at
% least three rounds and until about a second of them.
function t = turns(calls)
  n = numel(calls);
  for k = 1:n
    calls{k}();
  end
  times = zeros(0, n);
  while rows(times) < 3 || (sum(times(:)) < 1 && rows(times) < 100)
    row = zeros(1, n);
    for k = 1:n
      t0 = tic;
      calls{k}();
      row(k) = toc(t0);
    end
    times(end + 1, :) = row;
  end
  t = median(times, 1);
end

function s = ms(seconds)
  s = sprintf('%.3g ms', 1e3 * seconds);
end
