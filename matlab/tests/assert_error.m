function assert_error(id, pattern, f, varargin)
% F(VARARGIN{:}) must raise an error with the identifier ID whose message matches PATTERN.
try
  f(varargin{:});
catch err
  assert(strcmp(err.identifier, id), 'error "%s" has the identifier "%s", not "%s"', ...
         err.message, err.identifier, id);
  assert(~isempty(regexp(err.message, pattern, 'once')), 'error message "%s" does not match "%s"', ...
         err.message, pattern);
  return;
end
error('test:noerror', 'no error (%s expected)', id);
end
