function builds_side_by_side(earlier_mex_dir, this_mex_dir)
  % The three libraries of two builds timed in turns in one session, on the same inputs:
  %   builds_side_by_side(EARLIER_MEX_DIR, THIS_MEX_DIR)
  % Each build's MEX files are copied under a prefix of their own (a MEX file's function is named
  % by its file), so both are loaded at once and every round calls each of them once. Order
  % four, one step, no initial slot; the fast library on one thread. The exact libraries run
  % fewer rows at N5 = 20, where a call of 64 rows would take minutes.
  libraries = {'Varnholt_v3_Mex', 'Varnholt_Mex', 'Varnholt_fast_Mex'};
  work = prefixed_copies({earlier_mex_dir, this_mex_dir}, {'earlier_', 'now_'}, libraries);
  cleanup = onCleanup(@() remove_prefixed_copies(work));
  % library, N5, N4
  sizes = {'Varnholt_v3_Mex', 12, 64; 'Varnholt_v3_Mex', 20, 4; ...
           'Varnholt_Mex', 12, 64; 'Varnholt_Mex', 20, 8; ...
           'Varnholt_fast_Mex', 12, 64; 'Varnholt_fast_Mex', 20, 64};
  printf('| library | `N5` | `N4` | earlier | now | now / earlier |\n|---|---|---|---|---|---|\n');
  for s = 1:rows(sizes)
    [lib, N5, N4] = sizes{s, :};
    in = call_inputs(N4, N5);
    extra = {};
    if strcmp(lib, 'Varnholt_fast_Mex')
      extra = {1};
    end
    calls = {@() four_outputs(str2func(['earlier_' lib]), in, N4, N5, extra), ...
             @() four_outputs(str2func(['now_' lib]), in, N4, N5, extra)};
    t = call_turns(calls, 5, 4);
    printf('| %s | %d | %d | %.1f ms | %.1f ms | %.3f |\n', lib, N5, N4, 1e3 * t(1), ...
           1e3 * t(2), t(2) / t(1));
    fflush(stdout);
  end
end

function four_outputs(lib, in, N4, N5, extra)
  [o1, o2, o3, o4] = lib(in{:}, 1, 0, 4, N4, N5, extra{:});
end
