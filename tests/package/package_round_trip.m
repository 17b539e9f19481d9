function package_round_trip(tarball, build_mex_dir)
% The Octave package as a user installs it: into a throw-away prefix (pkg prefix, pkg
% local_list), loaded, every function's tests run from the installed files, the results on a
% fixed case bit-identical to the build tree's libraries, then uninstalled without a trace.
% Runs in a temporary working folder; any failure raises an error (exit status 1). Installs and
% uninstalls with -local. The system's list of packages is never written; for the round trip
% it is replaced by a copy without any varnholt package installed for all users (the other
% system packages stay: the tests of varnholt_shard load parallel), restored at the end.
libraries = {'Varnholt_v3_Mex', 'Varnholt_Mex', 'Varnholt_fast_Mex', 'varnholt_propagate'};
tested = [libraries, {'varnholt_tuples', 'varnholt_pack', 'varnholt_unpack', 'varnholt_version', ...
                      'varnholt_shard', 'varnholt_taylor', 'varnholt_moments'}];
names = [tested, {'varnholt_demo', 'varnholt_predator_prey'}];  % no tests: the demo and its model
work = tempname();
mkdir(work);
old_dir = cd(work);
prefix = fullfile(work, 'prefix');
mkdir(prefix);
system_list = pkg('global_list');
cleanup = onCleanup(@() finish(old_dir, work, system_list));
hide_global_varnholt(fullfile(prefix, 'global_packages'));

% The build tree's results first, then its folder leaves the path.
addpath(build_mex_dir);
reference = fixed_case_results(libraries);
rmpath(build_mex_dir);
clear(libraries{:});

pkg('prefix', prefix, prefix);
pkg('local_list', fullfile(prefix, 'octave_packages'));
pkg('install', '-local', tarball);
pkg('load', 'varnholt');
installed = fullfile(prefix, ['varnholt-' varnholt_version()]);
for k = 1:numel(names)
  where = which(names{k});
  if ! strncmp(where, installed, numel(installed))
    error('round_trip:path', '%s resolves to %s, not into %s', names{k}, where, installed);
  end
  if isempty(help(names{k}))
    error('round_trip:help', 'help %s is empty', names{k});
  end
end
for k = 1:numel(tested)
  [n, nmax] = test(tested{k}, 'quiet', stdout);
  printf('%s: %d of %d tests passed\n', tested{k}, n, nmax);
  if nmax == 0 || n < nmax
    error('round_trip:tests', 'tests of the installed %s failed', tested{k});
  end
end

results = fixed_case_results(libraries);
for k = 1:numel(libraries)
  for j = 1:4
    a = reference{k}{j}; b = results{k}{j};
    if ! isequal(size(a), size(b)) || ! isequal(typecast(a(:), 'uint64'), typecast(b(:), 'uint64'))
      error('round_trip:bits', 'OUT%d of the installed %s differs from the build tree', j, ...
            libraries{k});
    end
  end
end
printf('the installed libraries give the bits of the build tree on the fixed case\n');

pkg('unload', 'varnholt');
pkg('uninstall', '-local', 'varnholt');
if isfolder(installed) || ! isempty(pkg('list', 'varnholt'))
  error('round_trip:uninstall', 'the package is still installed after pkg uninstall');
end
printf('installed, loaded, tested and uninstalled\n');
end

% Order four, four slots (N2 = 1), three rows, three variables: inputs with distinct values,
% not symmetric, so that every element read counts; the fast library on two threads, the call
% by name on slots 0 to 3 in the packed layout.
function results = fixed_case_results(libraries)
in = cell(1, 8);
for k = 1:4
  in{k} = reshape(sin(1:3 * 3^k) + k, 3, 3^k);
  in{k + 4} = reshape(cos(1:3^(k + 1)) / (6 * k), 3, 3^k);
end
results = cell(size(libraries));
for k = 1:numel(libraries)
  switch libraries{k}
    case 'Varnholt_fast_Mex'
      args = [in, {3, 1, 4, 3, 3, 2}];
    case 'varnholt_propagate'
      args = {in(1:4), in(5:8), 3, 'Keep', 0:3, 'Layout', 'packed', 'Threads', 2, ...
              'CheckSymmetry', false};
    otherwise
      args = [in, {3, 1, 4, 3, 3}];
  end
  out = cell(1, 4);
  [out{:}] = feval(libraries{k}, args{:});
  results{k} = out;
end
end

% A varnholt package installed for all users is unloaded and left out of the global list
% Octave reads from now on: a copy of it in `copy`, without that package.
function hide_global_varnholt(copy)
[~, global_packages] = pkg('list');
if any(cellfun(@(p) strcmp(p.name, 'varnholt'), global_packages))
  pkg('unload', 'varnholt');
end
global_packages = global_packages(!cellfun(@(p) strcmp(p.name, 'varnholt'), global_packages));
save('-text', copy, 'global_packages');
pkg('global_list', copy);
end

function finish(old_dir, work, system_list)
pkg('global_list', system_list);
cd(old_dir);
confirm_recursive_rmdir(false, 'local');
rmdir(work, 's');
end
