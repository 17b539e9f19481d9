function bad = expect_error (bad, call, identifier, text)
  % Runs call (); adds a line to the list bad unless it raises an error with this identifier
  % whose message contains text (any message when text is empty).
  try
    call ();
    bad{end + 1} = sprintf ('no error, expected %s', identifier);
  catch err
    if (! strcmp (err.identifier, identifier) || (! isempty (text) && isempty (strfind (err.message, text))))
      bad{end + 1} = sprintf ('expected %s "%s", got %s "%s"', identifier, text, ...
                              err.identifier, err.message);
    endif
  end_try_catch
endfunction
