function test_help(folder)
% help zeva.<name> shows each function's description, its calls and its errors.
for name = {'open', 'read', 'events', 'sweep', 'merge'}
  text = evalc(['help zeva.' name{1}]);
  title = ['ZEVA.' upper(name{1})];
  assert(~isempty(strfind(text, title)), 'help zeva.%s has no title', name{1});
  assert(~isempty(regexp(text, ['zeva\.' name{1} '\(PATH|zeva\.merge\(OUTPUT'], 'once')), 'help zeva.%s shows no call', name{1});
  assert(~isempty(strfind(text, 'Errors: zeva:')), 'help zeva.%s names no error', name{1});
end
end
