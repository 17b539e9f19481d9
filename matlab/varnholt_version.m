function v = varnholt_version()
%VARNHOLT_VERSION  The version of the Varnholt libraries, as a character row.
%
%   v = varnholt_version()   returns, for example, '0.1.0' (major.minor.patch).
%
%   The build files and the Octave package read their version from this file.
%
%   See also VARNHOLT_V3_MEX, VARNHOLT_MEX, VARNHOLT_FAST_MEX.

v = '0.1.0';
end

%!test
%! v = varnholt_version ();
%! assert (ischar (v) && rows (v) == 1);
%! assert (! isempty (regexp (v, '^\d+\.\d+\.\d+$', 'once')));
