function got = received_blocks (record)
  % The blocks the fixture recorded in the folder record: {rows, threads} per call (threads []
  % when the call had no Threads option), largest first.
  listing = dir (fullfile (record, 'rows-*'));
  got = cell (numel (listing), 2);
  for k = 1:numel (listing)
    parts = strsplit (listing(k).name, '-');
    got{k, 1} = str2double (parts{2});
    got{k, 2} = str2double (parts{4});
    if (isnan (got{k, 2}))
      got{k, 2} = [];
    endif
  endfor
  [~, order] = sort (-[got{:, 1}]);
  got = got(order, :);
endfunction
