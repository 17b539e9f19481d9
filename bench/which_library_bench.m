% The three libraries side by side on the calls that decide which to use: order four, N4 = 16
% at N5 = 4 and 12 (one step), 200 steps at N5 = 10, N4 = 5, and N5 = 20, N4 = 64 (one step);
% the fast library on one thread and on its default threads. Medians of repeated calls after a
% first one. Usage: octave-cli bench/which_library_bench.m LIBRARY_DIR (build/oct).
args = argv();
addpath(args{1});

function t = median_time(f, reps)
  f();
  times = zeros(1, reps);
  for r = 1:reps
    t0 = tic;
    f();
    times(r) = toc(t0);
  end
  t = median(times);
end

cases = [4 16 1; 12 16 1; 10 5 200; 20 64 1];  % N5 N4 steps
printf('| N5 | N4 | steps | current | legacy | fast, 1 thread | fast, default threads |\n');
printf('|---|---|---|---|---|---|---|\n');
for c = 1:rows(cases)
  N5 = cases(c, 1); N4 = cases(c, 2); steps = cases(c, 3);
  a = cell(1, 8);
  for k = 1:4
    a{k} = rand(N4, N5^k);
    a{k + 4} = rand(N5, N5^k) / (2 * N5^k);
  end
  reps = 9;
  if N5 >= 20
    reps = 3;
  end
  t = [median_time(@() Varnholt_v3_Mex(a{:}, steps, 0, 4, N4, N5), reps), ...
       median_time(@() Varnholt_Mex(a{:}, steps, 0, 4, N4, N5), reps), ...
       median_time(@() Varnholt_fast_Mex(a{:}, steps, 0, 4, N4, N5, 1), reps), ...
       median_time(@() Varnholt_fast_Mex(a{:}, steps, 0, 4, N4, N5), reps)];
  printf('| %d | %d | %d | %.3g ms | %.3g ms | %.3g ms | %.3g ms |\n', N5, N4, steps, 1e3 * t);
end
