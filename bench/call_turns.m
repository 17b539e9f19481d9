function [t, times] = call_turns(calls, min_rounds, seconds)
  % Median seconds of each call: one call each, then rounds in which every call runs once, the
  % order of the calls reversed every other round, at least MIN_ROUNDS rounds and until about
  % SECONDS of them (100 rounds at most). TIMES holds every round's seconds, a row per round.
  n = numel(calls);
  for k = 1:n
    calls{k}();
  end
  times = zeros(0, n);
  while rows(times) < min_rounds || (sum(times(:)) < seconds && rows(times) < 100)
    row = zeros(1, n);
    order = 1:n;
    if mod(rows(times), 2) == 1
      order = fliplr(order);
    end
    for k = order
      t0 = tic;
      calls{k}();
      row(k) = toc(t0);
    end
    times(end + 1, :) = row;
  end
  t = median(times, 1);
end
