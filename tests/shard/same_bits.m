function ok = same_bits (a, b)
  % True when two cell arrays of double arrays match in shape and in every bit.
  ok = isequal (size (a), size (b));
  for j = 1:numel (a)
    ok = ok && isequal (size (a{j}), size (b{j})) && strcmp (class (a{j}), class (b{j})) ...
         && isequal (typecast (a{j}(:), 'uint64'), typecast (b{j}(:), 'uint64'));
  endfor
endfunction
