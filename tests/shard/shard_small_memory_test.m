function shard_small_memory_test ()
  % Run where /dev/shm is a tmpfs of 1 MiB (shard_small_memory in CMakeLists.txt): each block's
  % outputs (about 1.2 MB each) do not fit there, so the workers write them on disk instead; the
  % results are bit-identical to one call and no folder is left in either place.
  pkg load parallel
  [F, G] = shard_cases (200, 6);
  one = cell (1, 4);
  [one{:}] = varnholt_propagate (F, G, 1);
  shard = cell (1, 4);
  [shard{:}] = varnholt_shard (F, G, 1, 'Workers', 2);
  if (! same_bits (shard, one))
    error ('varnholt_shard with a full /dev/shm differs from one call');
  endif
  left = [dir(sprintf ('/dev/shm/varnholt-shard-%d-*', getpid ())); ...
          dir(fullfile (tempdir (), sprintf ('varnholt-shard-%d-*', getpid ())))];
  if (! isempty (left))
    error ('temporary folders left: %s', strjoin ({left.name}, ' '));
  endif
  printf ('outputs written on disk when /dev/shm is full, bit-identical to one call\n');
endfunction
