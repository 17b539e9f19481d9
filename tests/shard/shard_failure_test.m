function shard_failure_test ()
  % With the fixture in place of varnholt_propagate: the blocks each worker receives (rows,
  % threads), rows back in order, option errors, a block that fails and a worker that is lost,
  % each named, and no worker process nor temporary folder left behind.
  pkg load parallel
  F = {(1:29)', zeros(29, 1)};
  G = {1, 0};
  bad = {};
  record = tempname ();
  mkdir (record);
  setenv ('VARNHOLT_SHARD_RECORD', record);
  each = max (1, floor (nproc () / 3));
  splits = {
    % options                         blocks received (rows, threads)
    {'Method', 'fast'},               {16, each; 8, each; 5, each}
    {'Method', 'fast', 'Threads', 2}, {16, 2; 8, 2; 5, 2}
    {'Method', 'current'},            {10, [];  10, [];  9, []}
    {'Method', 'legacy'},             {10, [];  10, [];  9, []}
  };
  for c = 1:rows (splits)
    cellfun (@(name) delete (fullfile (record, name)), {dir(fullfile (record, 'rows-*')).name});
    [D1, D2] = varnholt_shard (F, G, 1, 'Workers', 3, splits{c, 1}{:});
    got = received_blocks (record);
    want = splits{c, 2};
    if (! isequal (got, want))
      bad{end + 1} = sprintf ('%s: blocks %s, not %s', strjoin (cellfun (@num2str, splits{c, 1}, ...
                              'UniformOutput', false), ' '), disp_blocks (got), disp_blocks (want));
    endif
    if (! isequal (D1, repmat (F{1}, [1 2])) || ! isequal (D2, repmat (F{1}, [1 2 2])))
      bad{end + 1} = sprintf ('%s: rows out of place', splits{c, 1}{2});
    endif
  endfor
  setenv ('VARNHOLT_SHARD_RECORD', '');
  confirm_recursive_rmdir (false, 'local');
  rmdir (record, 's');

  errors = {
    % call arguments                                   identifier
    {}                                                 'varnholt:shard:where'
    {'Workers', 2, 'Cluster', 3}                       'varnholt:shard:where'
    {'Workers', 0}                                     'varnholt:shard:where'
    {'Workers', 1.5}                                   'varnholt:shard:where'
    {'Workers', [2 3]}                                 'varnholt:shard:where'
    {'Cluster', 3}                                     'varnholt:shard:where'
    {'Workers', Inf}                                   'varnholt:shard:where'
    {'Workers', sparse(2)}                             'varnholt:shard:where'
    {'Workers', 2, 'Progress', 'x'}                    'varnholt:propagate:optionValue'
    {'Workers', 2, 'Progress', 2}                      'varnholt:propagate:optionValue'
    {'Workers', 2, 'Progress', [true true]}            'varnholt:propagate:optionValue'
  };
  for c = 1:rows (errors)
    bad = expect_error (bad, @() varnholt_shard (F, G, 1, errors{c, 1}{:}), errors{c, 2}, '');
  endfor

  % Row 20 fails: block 2 of 10, 10 and 9 rows. Row 25 ends its worker process: block 3.
  marked = F;
  marked{1}(20) = -1;
  bad = expect_error (bad, @() varnholt_shard (marked, G, 1, 'Workers', 3, 'Method', 'current'), ...
                      'varnholt:shard:failed', 'block 2 of 3 (rows 11 to 20) failed on a local worker: a row marked to fail');
  marked = F;
  marked{1}(25) = -2;
  bad = expect_error (bad, @() varnholt_shard (marked, G, 1, 'Workers', 3, 'Method', 'current'), ...
                      'varnholt:shard:lost', 'lost while computing block 3 of 3 (rows 21 to 29)');
  [~, children] = system (sprintf ('ps -o pid=,stat=,args= --ppid %d | grep -v " ps -o"', getpid ()));
  if (! isempty (strfind (children, 'octave')))
    bad{end + 1} = sprintf ('worker processes left after a lost worker:\n%s', children);
  endif
  left = [dir(sprintf ('/dev/shm/varnholt-shard-%d-*', getpid ())); ...
          dir(fullfile (tempdir (), sprintf ('varnholt-shard-%d-*', getpid ())))];
  if (! isempty (left))
    bad{end + 1} = sprintf ('temporary folders left after the failures: %s', strjoin ({left.name}, ' '));
  endif
  % The next call starts new workers.
  D1 = varnholt_shard (F, G, 1, 'Workers', 3);
  if (! isequal (D1, repmat (F{1}, [1 2])))
    bad{end + 1} = 'the call after a lost worker';
  endif

  if (! isempty (bad))
    error ('%s', strjoin (bad, '\n'));
  endif
  printf ('splits, errors and failures as expected\n');
endfunction


function text = disp_blocks (b)
  text = strjoin (cellfun (@(r, t) sprintf ('%d/%s', r, num2str (t)), b(:, 1), b(:, 2), ...
                           'UniformOutput', false)', ' ');
endfunction
