function test_damaged(folder)
% Recordings with damaged bytes (headers, chunk headers, records) and cut at any length:
% every function returns or raises one of its own errors, and the interpreter lives on.
warning('off', 'zeva:format');  % files cut short say so, hundreds of times
for name = {'continuous.zev', 'triggered.zev', 'events.zev'}
  f = fopen(fullfile(folder, name{1}), 'r');
  original = fread(f, Inf, 'uint8=>uint8');
  fclose(f);
  rand('state', 7);
  path = fullfile(folder, 'damaged copy.zev');
  for k = 1:150
    bytes = original;
    if mod(k, 4) == 0
      bytes = bytes(1:floor(rand() * numel(bytes)));  % cut short
    else
      % a few bytes anywhere, more of them in the headers and the first chunks
      at = [randi(numel(bytes), 1, 4), randi(min(numel(bytes), 6000), 1, 4)];
      bytes(at) = uint8(randi(256, size(at)) - 1);
    end
    f = fopen(path, 'w');
    fwrite(f, bytes, 'uint8');
    fclose(f);
    try
      rec = zeva.open(path, 'sweeps', true);
    catch err
      assert(any(strcmp(err.identifier, {'zeva:format', 'zeva:io'})), '%s %d: %s (%s)', name{1}, k, err.message, err.identifier);
      continue;
    end
    for s = 1:numel(rec.streams)
      calls = {@() zeva.events(path, s), @() zeva.read(path, s), @() zeva.read(path, s, 0.01, 0.02, 'physical', true), ...
               @() zeva.sweep(path, s, 1)};
      for c = 1:numel(calls)
        try
          calls{c}();
        catch err
          assert(strncmp(err.identifier, 'zeva:', 5) || strcmp(err.identifier, 'MATLAB:nomem'), ...
                 '%s %d stream %d call %d: %s (%s)', name{1}, k, s, c, err.message, err.identifier);
        end
      end
    end
  end
end
end
