function builds_side_by_side(earlier_mex_dir, this_mex_dir, cases)
  % The three libraries of two builds timed in turns in one session, on the same inputs:
  %   builds_side_by_side(EARLIER_MEX_DIR, THIS_MEX_DIR)
  %   builds_side_by_side(EARLIER_MEX_DIR, THIS_MEX_DIR, CASES)   only those rows of the table
  % Each build's MEX files are copied under a prefix of their own (a MEX file's function is named
  % by its file), so both are loaded at once and every round calls each of them once. Order
  % four, one step, no initial slot; the fast library on one thread, and once on the threads it
  % chooses itself (no fourteenth input). The exact libraries run fewer rows at N5 = 20, where a
  % call of 64 rows would take minutes. Beside the medians, the ratio of each round's two calls:
  % its median and quartiles, which show how far the noise of a shared machine reaches.
  libraries = {'Varnholt_v3_Mex', 'Varnholt_Mex', 'Varnholt_fast_Mex'};
  work = prefixed_copies({earlier_mex_dir, this_mex_dir}, {'earlier_', 'now_'}, libraries);
  cleanup = onCleanup(@() remove_prefixed_copies(work));
  % library, N5, N4, the fourteenth input ({} for none)
  sizes = {'Varnholt_v3_Mex', 12, 64, {}; 'Varnholt_v3_Mex', 20, 4, {}; ...
           'Varnholt_Mex', 12, 64, {}; 'Varnholt_Mex', 20, 8, {}; ...
           'Varnholt_fast_Mex', 12, 64, {1}; 'Varnholt_fast_Mex', 20, 64, {1}; ...
           'Varnholt_fast_Mex', 20, 64, {}};
  if nargin < 3
    cases = 1:rows(sizes);
  end
  printf(['| library | `N5` | `N4` | threads | earlier | now | now / earlier | per round: ' ...
          'median (quartiles) | rounds |\n|---|---|---|---|---|---|---|---|---|\n']);
  for s = cases
    [lib, N5, N4, extra] = sizes{s, :};
    in = call_inputs(N4, N5);
    threads = 'its own';
    if !isempty(extra)
      threads = num2str(extra{1});
    elseif !strcmp(lib, 'Varnholt_fast_Mex')
      threads = '1';
    end
    calls = {@() four_outputs(str2func(['earlier_' lib]), in, N4, N5, extra), ...
             @() four_outputs(str2func(['now_' lib]), in, N4, N5, extra)};
    [t, times] = call_turns(calls, 11, 10);
    q = quantile(times(:, 2) ./ times(:, 1), [0.25; 0.5; 0.75]);
    printf('| %s | %d | %d | %s | %.1f ms | %.1f ms | %.3f | %.3f (%.3f–%.3f) | %d |\n', lib, ...
           N5, N4, threads, 1e3 * t(1), 1e3 * t(2), t(2) / t(1), q(2), q(1), q(3), rows(times));
    fflush(stdout);
  end
end

function four_outputs(lib, in, N4, N5, extra)
  [o1, o2, o3, o4] = lib(in{:}, 1, 0, 4, N4, N5, extra{:});
end
