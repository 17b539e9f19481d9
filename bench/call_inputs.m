function in = call_inputs(N4, N5)
  % The eight arrays of a library call, with distinct values and a contractive transition.
  in = cell(1, 8);
  for k = 1:4
    in{k} = rand(N4, N5^k);
    in{k + 4} = rand(N5, N5^k) / N5;
  end
end
