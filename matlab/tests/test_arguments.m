function test_arguments(folder)
% Whatever a call passes, each function returns or raises one of its own errors: every
% argument of every function is replaced in turn by values of every kind, and a call with
% too few arguments says what it needs.
good = fullfile(folder, 'continuous.zev');
odd = {[], {}, struct(), struct('a', {1, 2}), int8(-5), uint64(3), -1, 0, NaN, Inf, 1e30, ...
       'x', '', ['ab'; 'cd'], {'E1', 3}, {{'E1'}}, true, [1 2; 3 4], complex(1, 1), @sin, single(2), ...
       'channels', char([200 0 65])};
calls = {
  @zeva.open,   {good, 'sweeps', true}
  @zeva.read,   {good, 1, 0, 0.01, 'channels', {'E1'}, 'physical', true}
  @zeva.sweep,  {good, 1, 1, 'channels', [1 2], 'physical', false}
  @zeva.events, {good, 'spks0001', 0, 0.1, 'waveforms', false}
  @zeva.merge,  {fullfile(folder, 'merged.zev'), {good}}
};
for k = 1:rows(calls)
  [f, args] = calls{k, :};
  f(args{:});  % the call as given works
  for position = 1:numel(args)
    for v = 1:numel(odd)
      changed = args;
      changed{position} = odd{v};
      try
        f(changed{:});
      catch err
        assert(strncmp(err.identifier, 'zeva:', 5), '%s with argument %d = %s: "%s" (%s)', func2str(f), ...
               position, disp_value(odd{v}), err.message, err.identifier);
      end
    end
  end
  for n = 0:numel(args) - 1
    try
      f(args{1:n});
    catch err
      assert(strcmp(err.identifier, 'zeva:usage'), '%s with %d arguments: "%s" (%s)', func2str(f), n, ...
             err.message, err.identifier);
    end
  end
end
end

function text = disp_value(v)
text = strtrim(disp(v));
text = strrep(text, sprintf('\n'), ' ');
end
