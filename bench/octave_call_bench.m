function octave_call_bench(what, oct_dir, mex_dir, floor_file, this_mex_dir)
  % Calls of the libraries in Octave, timed beside their floor, printed as README tables.
  %   octave_call_bench('calls', OCT_DIR, MEX_DIR, FLOOR_FILE)
  %       each library's call (native build and MEX build) against its C++ kernel time plus
  %       one first-touch write of its outputs, both read from FLOOR_FILE (bin/call_floor)
  %   octave_call_bench('baseline', OCT_DIR)
  %       Varnholt_fast_Mex against bench/fast_baseline.m with full outputs (run once with
  %       OPENBLAS_NUM_THREADS=1 and the library on one thread, once with default threads)
  %   octave_call_bench('threads', OCT_DIR)
  %       Varnholt_fast_Mex with its default thread count against one thread
  %   octave_call_bench('exact', OCT_DIR, AVX2_DIR [, EARLIER_MEX_DIR, THIS_MEX_DIR])
  %       the exact libraries against Octave's matrix product (BLAS dgemm) on the current
  %       kernel's dominant order-four product, [N4, N5^4] x [N5^4, C(N5+3, 4)], on the
  %       processor's widest path (OCT_DIR) and on the AVX2 path (the bench-only oct-files of
  %       AVX2_DIR); the calls of one size take turns and each reports its median (run with
  %       OPENBLAS_NUM_THREADS=1). With EARLIER_MEX_DIR (the MEX files of another build) its
  %       two exact libraries and those of THIS_MEX_DIR are timed in turns on the same inputs.
  % Order four, N2 = 0 (no initial slot); medians of repeated calls after a first one.
  addpath(oct_dir);
  if nargin < 4
    floor_file = '';
  end
  if nargin < 5
    this_mex_dir = '';
  end
  switch what
    case 'calls'
      calls(oct_dir, mex_dir, floor_file);
    case 'baseline'
      baseline();
    case 'threads'
      threads_table();
    case 'exact'
      exact_against_dgemm(oct_dir, mex_dir, floor_file, this_mex_dir);
  end
end

% Median seconds of f() over at least five calls and about half a second, after one call.
function t = median_time(f)
  f();
  times = [];
  while numel(times) < 5 || (sum(times) < 0.5 && numel(times) < 200)
    t0 = tic;
    f();
    times(end + 1) = toc(t0);
  end
  t = median(times);
end

function [out1, out2, out3, out4] = call(lib, in, steps, N4, N5, threads)
  f = str2func(lib);
  if isempty(threads)
    [out1, out2, out3, out4] = f(in{:}, steps, 0, 4, N4, N5);
  else
    [out1, out2, out3, out4] = f(in{:}, steps, 0, 4, N4, N5, threads);
  end
end

function calls(oct_dir, mex_dir, floor_file)
  [kernel, touch, touch_huge] = read_floor(floor_file);
  printf(['First touch of fresh memory here: %.2f GB/s with 4 KiB pages (slowest of 15: %.2f), ' ...
          '%.2f GB/s advised for huge pages (slowest %.2f).\n\n'], touch(1) / 1e9, touch(2) / 1e9, ...
         touch_huge(1) / 1e9, touch_huge(2) / 1e9);
  printf(['| library | `N5` | `N4` | threads | Octave, native | Octave, MEX | C++ kernel | ' ...
          'first touch of outputs | native / (kernel + touch) | MEX / (kernel + touch) |\n']);
  printf('|---|---|---|---|---|---|---|---|---|---|\n');
  for c = 1:numel(kernel)
    k = kernel(c);
    in = call_inputs(k.N4, k.N5);
    threads = [];
    label = '1';
    if strcmp(k.library, 'Varnholt_fast_Mex')
      threads = k.threads;
      if k.threads == 0
        label = sprintf('default (%d)', k.used);
      end
    end
    t = zeros(1, 2);
    dirs = {oct_dir, mex_dir};
    for b = 1:2
      addpath(dirs{b});
      clear(k.library);
      t(b) = median_time(@() call(k.library, in, k.steps, k.N4, k.N5, threads));
      rmpath(dirs{b});
    end
    addpath(oct_dir);
    clear(k.library);
    bytes = 8 * k.N4 * k.steps * sum(k.N5 .^ (1:4));
    floor_s = k.seconds + bytes / touch(1);
    printf('| %s | %d | %d | %s | %s | %s | %s | %s (%.0f MB) | %.2f | %.2f |\n', k.library, ...
           k.N5, k.N4, label, ms(t(1)), ms(t(2)), ms(k.seconds), ms(bytes / touch(1)), ...
           bytes / 1e6, t(1) / floor_s, t(2) / floor_s);
    fflush(stdout);
  end
  printf('\n');
end

function s = ms(seconds)
  s = sprintf('%.3g ms', 1e3 * seconds);
end

function [kernel, touch, touch_huge] = read_floor(file)
  kernel = struct('library', {}, 'N5', {}, 'N4', {}, 'steps', {}, 'threads', {}, ...
                  'seconds', {}, 'used', {});
  touch = [NaN NaN];
  touch_huge = [NaN NaN];
  fid = fopen(file, 'r');
  while true
    line = fgetl(fid);
    if !ischar(line), break; end
    w = strsplit(line, ' ');
    switch w{1}
      case 'first_touch'
        r = [str2double(w{3}), str2double(w{4})];
        if strcmp(w{2}, 'huge'), touch_huge = r; else, touch = r; end
      case 'kernel'
        v = str2double(w(3:end));
        kernel(end + 1) = struct('library', w{2}, 'N5', v(1), 'N4', v(2), 'steps', v(3), ...
                                 'threads', v(4), 'seconds', v(5), 'used', v(6));
    end
  end
  fclose(fid);
end

function baseline()
  blas = getenv('OPENBLAS_NUM_THREADS');
  single = strcmp(blas, '1');
  if single
    printf('One thread (OPENBLAS_NUM_THREADS=1, Varnholt_fast_Mex with THREADS = 1):\n\n');
    threads = 1;
  else
    printf('Default threads (BLAS and Varnholt_fast_Mex):\n\n');
    threads = [];
  end
  printf('| `N5` | `N4` | script, packed | script, full outputs | Varnholt_fast_Mex | script (full) / fast |\n');
  printf('|---|---|---|---|---|---|\n');
  here = fileparts(mfilename('fullpath'));
  addpath(here);
  N4 = 64;
  for N5 = [12 16 20 24]
    [packed, full] = fast_baseline(N5, N4, 3, false);
    in = call_inputs(N4, N5);
    t = median_time(@() call('Varnholt_fast_Mex', in, 1, N4, N5, threads));
    printf('| %d | %d | %s | %s | %s | %.1f |\n', N5, N4, ms(packed), ms(full), ms(t), full / t);
    fflush(stdout);
  end
  printf('\n');
end

function threads_table()
  printf('| `N5` | `N4` | steps | 1 thread | default | default / 1 thread |\n');
  printf('|---|---|---|---|---|---|\n');
  worst = 0;
  for N5 = [2 4 8 12 16 20 24]
    for N4 = [1 16 64 256]
      for steps = [1 10]
        if 8 * N4 * steps * N5^4 > 0.6e9, continue; end
        in = call_inputs(N4, N5);
        one = median_time(@() call('Varnholt_fast_Mex', in, steps, N4, N5, 1));
        dflt = median_time(@() call('Varnholt_fast_Mex', in, steps, N4, N5, []));
        worst = max(worst, dflt / one);
        printf('| %d | %d | %d | %s | %s | %.2f |\n', N5, N4, steps, ms(one), ms(dflt), dflt / one);
        fflush(stdout);
      end
    end
  end
  printf('\nworst default / 1 thread: %.2f\n\n', worst);
end

function exact_against_dgemm(oct_dir, avx2_dir, earlier_mex_dir, this_mex_dir)
  earlier = !isempty(earlier_mex_dir);
  addpath(oct_dir);
  addpath(avx2_dir);
  names = {'dgemm', 'Varnholt_v3_Mex', 'Varnholt_current_avx2', 'Varnholt_Mex', ...
           'Varnholt_legacy_avx2'};
  if earlier
    exact = {'Varnholt_v3_Mex', 'Varnholt_Mex'};
    work = prefixed_copies({earlier_mex_dir, this_mex_dir}, {'earlier_', 'now_'}, exact);
    cleanup = onCleanup(@() remove_prefixed_copies(work));
  end
  printf(['| `N5` | `N4` | dgemm | v3, AVX-512 path | v3, AVX2 path | dgemm / v3 (AVX-512) | ' ...
          'dgemm / v3 (AVX2) | legacy, AVX-512 path | legacy, AVX2 path | legacy AVX2 / AVX-512 |\n']);
  printf('|---|---|---|---|---|---|---|---|---|---|\n');
  before = {};
  for N5 = [8 12 16]
    for N4 = [16 64 256]
      A = rand(N4, N5^4);
      B = rand(N5^4, nchoosek(N5 + 3, 4));
      in = call_inputs(N4, N5);
      calls = {@() A * B};
      for k = 2:numel(names)
        calls{k} = library_call(names{k}, in, N4, N5);
      end
      t = call_turns(calls, 3, 1);
      printf('| %d | %d | %s | %s | %s | %.2f | %.2f | %s | %s | %.2f |\n', N5, N4, ms(t(1)), ...
             ms(t(2)), ms(t(3)), t(1) / t(2), t(1) / t(3), ms(t(4)), ms(t(5)), t(5) / t(4));
      fflush(stdout);
      if earlier
        % Both builds' MEX files in turns (each copies its outputs back, so they compare alike).
        e = call_turns({library_call('earlier_Varnholt_v3_Mex', in, N4, N5), ...
                        library_call('now_Varnholt_v3_Mex', in, N4, N5), ...
                        library_call('earlier_Varnholt_Mex', in, N4, N5), ...
                        library_call('now_Varnholt_Mex', in, N4, N5)}, 3, 1);
        before{end + 1} = [N5, N4, e];
      end
      clear A B;
    end
  end
  if earlier
    printf(['\nThe MEX builds of the earlier build (%s) and of this one, in turns:\n\n' ...
            '| `N5` | `N4` | v3, earlier | v3, now | v3 earlier / now | ' ...
            'legacy, earlier | legacy, now | legacy earlier / now |\n' ...
            '|---|---|---|---|---|---|---|---|\n'], earlier_mex_dir);
    for k = 1:numel(before)
      b = before{k};
      printf('| %d | %d | %s | %s | %.2f | %s | %s | %.2f |\n', b(1), b(2), ms(b(3)), ...
             ms(b(4)), b(3) / b(4), ms(b(5)), ms(b(6)), b(5) / b(6));
    end
  end
end


function f = library_call(name, in, N4, N5)
  lib = str2func(name);
  f = @() four_outputs(lib, in, N4, N5);
end

function four_outputs(lib, in, N4, N5)
  [o1, o2, o3, o4] = lib(in{:}, 1, 0, 4, N4, N5);
end
