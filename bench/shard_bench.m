function shard_bench(N5, N4, steps, layout)
  % varnholt_shard timed in one run: one call, local worker processes (1 to 4) and, when
  % VARNHOLT_SHARD_HOSTS names servers (bench/shard_bench.sh starts three), the cluster with
  % the same worker count as the local run beside it. Fast method, order four, one thread per
  % worker, the last step kept, inputs and outputs in the given layout. Each time is the best
  % of three after a warm-up call (worker processes started, connections open). Transfer: the
  % same call keeping step 0 only, so that no step runs and the time is that of moving the
  % same inputs and outputs; bytes are per worker, each way. One local worker is the same path
  % as four: one forked process computing every row, its outputs read back from a file. The
  % bound: forked processes that compute and return nothing.
  %   octave-cli --eval "addpath('build/oct'); cd bench; shard_bench(20, 512, 3, 'packed')"
  pkg load parallel
  [F, G] = problem(N4, N5, layout);
  base = {'Method', 'fast', 'Threads', 1, 'Layout', layout};
  run = {'Keep', steps};
  move = {'Keep', 0};
  printf('N5 = %d, N4 = %d, order 4, %d steps, fast, %s layout, one thread per worker\n', ...
         N5, N4, steps, layout);
  printf('%-28s %10s %10s\n', '', 'seconds', 'vs one');
  one = best(@() propagate(F, G, steps, [base, run]));
  printf('%-28s %10.3f %10s\n', 'varnholt_propagate', one, '');
  local = struct();
  for w = 1:4
    t = best(@() shard(F, G, steps, [{'Workers', w}, base, run]));
    local.(sprintf('w%d', w)) = t;
    printf('%-28s %10.3f %10.2f\n', sprintf('local, %d worker%s', w, repmat('s', 1, w > 1)), t, one / t);
  end
  printf('4 workers against 1: %.2fx (target >= 3)\n', local.w1 / local.w4);
  bound = [best(@() compute_only(F, G, steps, [base, run], 1)), ...
           best(@() compute_only(F, G, steps, [base, run], 4))];
  printf('forked processes computing their rows, nothing returned: 1 %.3f s, 4 %.3f s (%.2fx)\n', ...
         bound(1), bound(2), bound(1) / bound(2));
  threads = best(@() propagate(F, G, steps, [{'Method', 'fast', 'Threads', 4, 'Layout', layout}, run]));
  printf('%-28s %10.3f %10.2f\n', 'varnholt_propagate, 4 threads', threads, one / threads);
  t_move_local = best(@() shard(F, G, steps, [{'Workers', 3}, base, move]));
  printf('transfer, 3 local workers (no step run): %.3f s\n', t_move_local);
  exact_workers();
  hosts = getenv('VARNHOLT_SHARD_HOSTS');
  if isempty(hosts)
    printf('no servers: cluster not timed\n');
    return
  end
  hosts = strsplit(hosts, ' ');
  conns = pconnect(hosts, struct('use_tls', false));
  reval(sprintf('addpath (''%s'');', fileparts(which('varnholt_propagate'))), conns);
  t_cluster = best(@() shard(F, G, steps, [{'Cluster', conns}, base, run]));
  t_move_cluster = best(@() shard(F, G, steps, [{'Cluster', conns}, base, move]));
  sclose(conns);
  printf('%-28s %10.3f %10.2f\n', sprintf('cluster, %d servers', numel(hosts)), t_cluster, ...
         one / t_cluster);
  printf('cluster against local, %d workers each: %.2fx (target <= 1.5)\n', numel(hosts), ...
         t_cluster / local.(sprintf('w%d', numel(hosts))));
  [sent, back] = traffic(F, G, steps, base, numel(hosts));
  printf('transfer, %d workers (no step run): local %.3f s, cluster %.3f s; per worker %.1f MB in, %.1f MB back\n', ...
         numel(hosts), t_move_local, t_move_cluster, sent / 1e6, back / 1e6);
end

% The current method (one thread per call): N5 = 12, N4 = 256, one step, packed layout, one
% and four local workers.
function exact_workers()
  [F, G] = problem(256, 12, 'packed');
  options = {'Method', 'current', 'Layout', 'packed', 'Keep', 1};
  one = best(@() propagate(F, G, 1, options));
  four = best(@() shard(F, G, 1, [{'Workers', 4}, options]));
  printf('current, N5 = 12, N4 = 256, one step: one call %.3f s, 4 local workers %.3f s (%.2fx)\n', ...
         one, four, one / four);
end

% The bound of local workers with no transfer at all: n forked processes, each computing its
% quarter (or all) of the rows and ending without returning anything; the time until the
% last has ended.
function compute_only(F, G, steps, options, n)
  rows = size(F{1}, 1) / n;
  pids = zeros(1, n);
  for b = 1:n
    pids(b) = fork();
    if pids(b) == 0
      Fb = cellfun(@(A) A((b - 1) * rows + (1:rows), :), F, 'UniformOutput', false);
      D = cell(1, 4);
      [D{:}] = varnholt_propagate(Fb, G, steps, options{:});
      __exit__(0);
    end
  end
  for b = 1:n
    waitpid(pids(b));
  end
end

function t = best(call)
  call();
  t = inf;
  for r = 1:3
    started = tic();
    call();
    t = min(t, toc(started));
  end
end

function propagate(F, G, steps, options)
  D = cell(1, 4);
  [D{:}] = varnholt_propagate(F, G, steps, options{:});
end

function shard(F, G, steps, options)
  D = cell(1, 4);
  [D{:}] = varnholt_shard(F, G, steps, options{:});
end

% Bytes one worker of n receives (its rows of F, all of G) and sends back (its rows of one
% kept slot of each order), for the largest block.
function [sent, back] = traffic(F, G, steps, options, n)
  rows = ceil(size(F{1}, 1) / n);
  sent = 0;
  for j = 1:4
    sent = sent + 8 * (rows * numel(F{j}) / size(F{j}, 1) + numel(G{j}));
  end
  D = cell(1, 4);
  [D{:}] = varnholt_propagate(cellfun(@(A) A(1, :), F, 'UniformOutput', false), G, steps, ...
                              options{:}, 'Keep', steps);
  back = 8 * rows * sum(cellfun(@numel, D));
end

% Symmetric rows and a contractive map, distinct values; packed inputs when asked.
function [F, G] = problem(N4, N5, layout)
  F = cell(1, 4);
  G = cell(1, 4);
  for j = 1:4
    P = nchoosek(N5 + j - 1, j);
    F{j} = reshape(sin(1:N4 * P) + j, N4, P);
    G{j} = reshape(cos(1:N5 * P) / (2 * N5 * j), N5, P);
    if strcmp(layout, 'full')
      F{j} = varnholt_unpack(F{j}, N5, j);
      G{j} = varnholt_unpack(G{j}, N5, j);
    end
  end
end
