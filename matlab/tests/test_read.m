function test_read(folder)
% zeva.read gives the samples the C++ library reads for the same range (GetRawData), which
% are the writer's signal; channels by number and by name; physical values; the frame times.
continuous = fullfile(folder, 'continuous.zev');
triggered = fullfile(folder, 'triggered.zev');
odd = fullfile(folder, 'rate3k.zev');
cases = {
  % file        stream  t0          t1      (frame boundaries, inside frames, across chunks
  %                                          and sweeps, a period of 333 us at 3 kHz)
  continuous,   1,      [],         []
  continuous,   1,      0.01,       0.05
  continuous,   1,      0.0123456,  0.2000011
  continuous,   2,      0.39,       0.4
  continuous,   3,      0,          0.08
  triggered,    1,      [],         []
  triggered,    1,      0.05,       0.45
  triggered,    2,      0.15,       0.25
  odd,          1,      [],         []
  odd,          1,      0.1,        0.5
};
for k = 1:rows(cases)
  [path, stream, t0, t1] = cases{k, :};
  where = sprintf('%s stream %d [%g, %g)', path, stream, t0, t1);
  rec = zeva.open(path);
  s = rec.streams(stream);
  lastwarn('');
  [x, t] = zeva.read(path, stream, t0, t1);
  assert(isempty(lastwarn()), '%s: %s', where, lastwarn());
  a = t0; b = t1;
  if isempty(a), a = 0; end
  if isempty(b), b = 100; end
  expected = library_read('raw', path, stream, a, b, s.channel_count);
  if strcmp(s.kind, 'digital')
    assert(isa(x, 'uint16'), where);
    expected = typecast(expected(:), 'uint16');
    expected = reshape(expected, [], s.channel_count);
  else
    assert(isa(x, 'int16'), where);
  end
  assert(rows(x) > 0 && isequal(x, expected), '%s: %d frames, not the %d of the library', where, rows(x), rows(expected));
  % each frame's time; the first frame is the one that holds t0
  assert(isequal(size(t), [rows(x) 1]) && t(1) > a - 1 / s.sample_rate && all(t < b) && all(diff(t) > 0), where);
  % the writer's signal, frames counted over the chunks
  if isempty(t0) && ~strcmp(s.kind, 'digital')
    for c = 1:s.channel_count
      assert(isequal(x(:, c), synth_value(stream - 1, c - 1, 0:rows(x)-1)), '%s channel %d', where, c);
    end
  end
end

% Frame times: whole-microsecond periods from the chunk's start (333 us at 3 kHz).
[~, t] = zeva.read(odd, 1, 0, 0.01);
assert(max(abs(t' - (0:29) * 333e-6)) < 1e-12);

% Channels by slot number, by name and by the tool's '#slot', in the caller's order.
all = zeva.read(continuous, 'elec0001', 0.1, 0.11);
rec = zeva.open(continuous);
names = rec.streams(1).channels;
assert(isequal(zeva.read(continuous, 'elec0001', 0.1, 0.11, 'channels', [3 1 3]), all(:, [3 1 3])));
assert(isequal(zeva.read(continuous, 'elec0001', 0.1, 0.11, 'channels', int8([2 8])), all(:, [2 8])));
assert(isequal(zeva.read(continuous, 'elec0001', 0.1, 0.11, 'channels', names([5 2])), all(:, [5 2])));
assert(isequal(zeva.read(continuous, 'elec0001', 0.1, 0.11, 'channels', names{4}), all(:, 4)));
assert(isequal(zeva.read(continuous, 'elec0001', 0.1, 0.11, 'channels', {'#6', names{1}}), all(:, [7 1])));

% Physical values in the stream's unit.
volts = zeva.read(continuous, 'Electrode Raw Data', 0.1, 0.11, 'physical', true, 'channels', [1 2]);
s = rec.streams(1);
assert(isa(volts, 'double') && isequal(volts, (double(all(:, [1 2])) - s.ad_zero) * s.units_per_ad));
assert(strcmp(s.unit, 'V'));
assert_error('zeva:usage', 'digi0001 holds digital input words, which have no physical unit', ...
             @zeva.read, continuous, 'digi0001', 0, 0.01, 'physical', true);

% Ranges: empty, in the gap between two sweeps, t0 at the end of the data, and beyond it.
assert(isequal(size(zeva.read(continuous, 1, 0.2, 0.2)), [0 8]));
assert(isequal(size(zeva.read(triggered, 2, 0.15, 0.2)), [0 2]));
assert(isequal(size(zeva.read(continuous, 1, 0.4)), [0 8]));
assert_error('zeva:usage', 't1 = 0.5 s lies past the end of the data of stream elec0001 \(0.4 s\)', ...
             @zeva.read, continuous, 1, 0, 0.5);
assert_error('zeva:usage', 't0 = 1 s lies past the end', @zeva.read, continuous, 1, 1);

% Selections that name no channel: the message lists the names.
assert_error('zeva:usage', 'E1.*E8', @zeva.read, continuous, 1, 0, 0.1, 'channels', {'E9'});
assert_error('zeva:usage', 'no channel 9 in stream elec0001 \(channels 1 to 8\)', @zeva.read, continuous, 1, 0, 0.1, 'channels', 9);
assert_error('zeva:usage', 'no channel 0', @zeva.read, continuous, 1, 0, 0.1, 'channels', [1 0]);
assert_error('zeva:usage', 'no channel 1.5', @zeva.read, continuous, 1, 0, 0.1, 'channels', 1.5);
assert_error('zeva:usage', 'must be channel numbers, a channel name or a cell', @zeva.read, continuous, 1, 0, 0.1, 'channels', struct());
assert_error('zeva:usage', 'holds "spikes" records, not samples: zeva.events', @zeva.read, continuous, 'spks0001');
assert_error('zeva:usage', 'option ''physical'' must be true or false', @zeva.read, continuous, 1, 'physical', [1 1]);

% A file cut inside its data: what is there, and a warning that the rest is missing.
lastwarn('');
x = zeva.read(fullfile(folder, 'cut.zev'), 1);
[message, id] = lastwarn();
assert(strcmp(id, 'zeva:format') && ~isempty(strfind(message, 'the file may be cut short')), message);
assert(isequal(x, all_frames(continuous, rows(x))));

test_changed_file(folder);
end

function x = all_frames(path, n)
x = zeva.read(path, 1);
x = x(1:n, :);
end

function test_changed_file(folder)
% A recording read before and then replaced by another file is read anew (the gateway keeps
% recordings open between calls).
path = fullfile(folder, 'changing.zev');
copyfile(fullfile(folder, 'rate3k.zev'), path);
assert(columns(zeva.read(path, 1, 0, 0.01)) == 3);
copyfile(fullfile(folder, 'continuous.zev'), path);
assert(isequal(zeva.read(path, 1, 0, 0.01), zeva.read(fullfile(folder, 'continuous.zev'), 1, 0, 0.01)));
% the same size, another start, a later modification time
copyfile(fullfile(folder, 'part1.zev'), path);
first = zeva.open(path);
copyfile(fullfile(folder, 'part2.zev'), path);
[status, out] = system(sprintf('touch -d "+1 minute" "%s"', path));
assert(status == 0, out);
second = zeva.open(path);
expected = zeva.open(fullfile(folder, 'part2.zev'));
assert(~strcmp(first.start_text, second.start_text) && strcmp(second.start_text, expected.start_text));
delete(path);
end
