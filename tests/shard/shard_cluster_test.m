function shard_cluster_test (library_dir, fixture_dir)
  % varnholt_shard over octave-pserver servers (run by with_cluster.sh, which starts them):
  % bit-identical to one call on three servers and on two, for each method; a block that
  % fails on its server and a server killed while its block runs, each named, the network
  % closed after either, and no process of the servers' user left but the other servers.
  pkg load parallel
  hosts = strsplit (getenv ('VARNHOLT_SHARD_HOSTS'), ' ');
  pids = str2num (getenv ('VARNHOLT_SHARD_PIDS'));
  uid = str2double (getenv ('VARNHOLT_SHARD_UID'));
  path_on_servers = @(varargin) sprintf ('addpath (''%s'');', varargin{:});
  bad = {};

  conns = pconnect (hosts, struct ('use_tls', false));
  reval (path_on_servers (library_dir), conns);
  [F, G] = shard_cases (29, 3);
  for method = {'fast', 'current', 'legacy'}
    options = {'Method', method{1}, 'Keep', [0 2 3], 'Layout', 'packed'};
    one = cell (1, 4);
    [one{:}] = varnholt_propagate (F, G, 3, options{:});
    for servers = [3, 2]
      shard = cell (1, 4);
      [shard{:}] = varnholt_shard (F, G, 3, 'Cluster', conns(1:servers + 1), options{:});
      if (! same_bits (shard, one))
        bad{end + 1} = sprintf ('%s on %d servers differs from one call', method{1}, servers);
      endif
    endfor
  endfor
  sclose (conns);

  % The fixture in place of varnholt_propagate, here and on the servers. With the exact
  % methods rows 1..29 are in blocks of 10, 10 and 9 rows: row 15 is in block 2, on the
  % second server.
  addpath (fixture_dir);
  F = {(1:29)', zeros(29, 1)};
  G = {1, 0};
  conns = pconnect (hosts, struct ('use_tls', false));
  reval (path_on_servers (fixture_dir), conns);
  % The blocks each server receives: the fast method's tiles of eight rows, the servers'
  % own thread counts unless 'Threads' is given.
  system ('mkdir -m 777 record');
  record = fullfile (pwd (), 'record');
  reval (sprintf ('setenv (''VARNHOLT_SHARD_RECORD'', ''%s'');', record), conns);
  splits = {
    % options                          blocks received (rows, threads)
    {'Method', 'fast'},                {16, []; 8, []; 5, []}
    {'Method', 'fast', 'Threads', 2},  {16, 2; 8, 2; 5, 2}
    {'Method', 'legacy'},              {10, []; 10, []; 9, []}
  };
  for c = 1:rows (splits)
    cellfun (@(name) delete (fullfile (record, name)), {dir(fullfile (record, 'rows-*')).name});
    D1 = varnholt_shard (F, G, 1, 'Cluster', conns, splits{c, 1}{:});
    if (! isequal (received_blocks (record), splits{c, 2}) || ! isequal (D1, repmat (F{1}, [1 2])))
      bad{end + 1} = sprintf ('blocks on the servers with %s', strjoin (cellfun (@num2str, ...
                              splits{c, 1}, 'UniformOutput', false), ' '));
    endif
  endfor
  reval ('setenv (''VARNHOLT_SHARD_RECORD'', '''');', conns);

  marked = F;
  marked{1}(15) = -1;
  bad = expect_error (bad, @() varnholt_shard (marked, G, 1, 'Cluster', conns, 'Method', 'current'), ...
                      'varnholt:shard:failed', ...
                      'block 2 of 3 (rows 11 to 20) failed on varnholt-server-2: a row marked to fail');
  bad = expect_closed (bad, conns, 'a failed block');

  % Block 2 waits a minute on server 2, which is killed after a few seconds: the other blocks
  % are done by then.
  conns = pconnect (hosts, struct ('use_tls', false));
  reval (path_on_servers (fixture_dir), conns);
  marked = F;
  marked{1}(15) = -3;
  system (sprintf ('(sleep 3; kill -KILL %d) &', pids(2)));
  started = tic ();
  bad = expect_error (bad, @() varnholt_shard (marked, G, 1, 'Cluster', conns, 'Method', 'current'), ...
                      'varnholt:shard:lost', 'block 2 of 3 (rows 11 to 20) on varnholt-server-2 was lost');
  if (toc (started) > 30)
    bad{end + 1} = sprintf ('the lost server was noticed after %.0f s', toc (started));
  endif
  bad = expect_closed (bad, conns, 'a lost server');

  % Left running: the servers 1 and 3 themselves, nothing else (their sessions for the closed
  % networks end, the killed server's processes are gone).
  for wait = 1:100
    [~, left] = system (sprintf ('ps -o stat=,args= -u %d | grep -v "^Z"', uid));
    lines = strsplit (strtrim (left), "\n");
    if (numel (lines) == 2 && all (! cellfun (@isempty, regexp (lines, 'octave-pserver'))))
      break
    endif
    pause (0.1);
  endfor
  if (numel (lines) != 2 || any (cellfun (@isempty, regexp (lines, 'octave-pserver'))))
    bad{end + 1} = sprintf ('left running after the lost server:\n%s', left);
  endif
  if (kill (pids(2), 0) == 0)
    bad{end + 1} = 'the killed server is still there';
  endif

  if (! isempty (bad))
    error ('%s', strjoin (bad, "\n"));
  endif
  printf ('cluster: bit-identical on 3 and 2 servers, failures named, nothing left behind\n');
endfunction

function bad = expect_closed (bad, conns, after)
  try
    info = network_get_info (conns);
  catch
    return  % it refuses a closed network
  end_try_catch
  if (any ([info.open]))
    bad{end + 1} = sprintf ('the network is still open after %s', after);
  endif
endfunction
