function test_events(folder)
% zeva.events gives the records that `zeva events --json` lists, field by field, for every
% kind of event stream, over the whole stream and over time windows.
continuous = fullfile(folder, 'continuous.zev');
events = fullfile(folder, 'events.zev');
cases = {
  % file        stream      t0      t1
  continuous,  'trig0001',  [],     []
  continuous,  'trig0001',  0.1,    0.3
  continuous,  'spks0001',  [],     []
  continuous,  'spks0001',  0.05,   0.25
  continuous,  'spks0001',  0.3,    []
  events,      'mean0001',  [],     []
  events,      'mean0001',  0.01,   []
  events,      'para0001',  [],     []
  events,      'para0001',  0.0035, 0.02
  events,      'sppa0001',  [],     []
  events,      'bspa0001',  [],     0.0115
};
for k = 1:rows(cases)
  [path, stream, t0, t1] = cases{k, :};
  where = sprintf('%s in [%g, %g)', stream, t0, t1);
  args = {'events', '--json', path, '--stream', stream};
  if ~isempty(t0), args(end+1:end+2) = {'--from', sprintf('%.9f', t0)}; end
  if ~isempty(t1), args(end+1:end+2) = {'--to', sprintf('%.9f', t1)}; end
  listed = tool_json(args{:});
  ev = zeva.events(path, stream, t0, t1);
  if any(strcmp(listed.type, {'spikes', 'average'}))
    listed = tool_json(args{:}, '--waveforms');
  end
  rows_ = listed.events;
  if isstruct(rows_), rows_ = num2cell(rows_); end
  assert(numel(ev.time) == listed.count && numel(rows_) == listed.count, '%s: %d records, not %d', ...
         where, numel(ev.time), listed.count);
  assert(listed.count > 0, '%s: the case reads no record', where);
  assert(strcmp(ev.kind, listed.type) && strcmp(ev.stream, stream), where);
  for r = 1:numel(rows_)
    t = rows_{r};
    at = sprintf('%s record %d', where, r);
    assert(ev.time_ns(r) == t.time_ns && abs(ev.time(r) - t.time_s) < 1e-12, at);
    switch listed.type
      case 'trigger'
        same(ev, r, t, {'ad_value', 'manual_count', 'trial', 'stimulus'}, at);
      case 'spikes'
        assert(ev.channel(r) == t.channel + 1, at);
        same(ev, r, t, {'hwid', 'unit_id', 'pre_event_us', 'samples'}, at);
        assert(isequal(ev.waveform(r, 1:t.samples), int16(t.waveform(:)')), at);
        assert(all(ev.waveform(r, t.samples+1:end) == 0), at);
      case 'average'
        assert(ev.channel(r) == t.channel + 1, at);
        same(ev, r, t, {'hwid', 'time_windows', 'samples'}, at);
        assert(isequal(ev.waveform(r, 1:t.samples), int16(t.waveform(:)')), at);
        assert(all(ev.waveform(r, t.samples+1:end) == 0), at);
      case 'spkparam'
        assert(ev.channel(r) == t.channel + 1, at);
        same(ev, r, t, {'hwid', 'unit_id', 'isi', 'rate', 'timestamp'}, at);
      case 'bstparam'
        assert(ev.channel(r) == t.channel + 1 && abs(ev.burst_time(r) - t.burst_time_s) < 1e-12, at);
        same(ev, r, t, {'hwid', 'unit_id', 'marker', 'spike_frequency', 'spike_number'}, at);
      case 'params'
        channels = t.channels;
        if isstruct(channels), channels = num2cell(channels); end
        assert(numel(channels) == columns(ev.min), at);
        for c = 1:numel(channels)
          for name = {'min', 'max', 'number'}
            assert(isfield(channels{c}, name{1}) && close_to(ev.(name{1})(r, c), channels{c}.(name{1})), ...
                   '%s channel %d %s', at, c, name{1});
          end
        end
        % the analyzer computed Min, Max and Number only
        assert(isequal(sort(fieldnames(ev))', sort({'kind', 'stream', 'time', 'time_ns', 'min', 'max', 'number'})), at);
    end
  end
end

% Without waveforms the records are the same.
ev = zeva.events(continuous, 'spks0001');
bare = zeva.events(continuous, 5, [], [], 'waveforms', false);
assert(~isfield(bare, 'waveform') && isequal(bare.time_ns, ev.time_ns) && isequal(bare.samples, ev.samples));
% Times in seconds, an empty window, and t0 past the last record.
for window = {[0.2 0.2], 100, [0 0.01]}
  w = num2cell(window{1});
  none = zeva.events(continuous, 'spks0001', w{:});
  assert(isempty(none.time) && isequal(size(none.waveform, 1), 0), 'window %s', mat2str(window{1}));
end
assert(ev.time(1) > 0.01);

% Read to the end of a file cut inside its data: the records that are there, and a warning;
% none for a whole file or a window that ends within the data.
cut = fullfile(folder, 'cut.zev');
for k = 1:3
  lastwarn('');
  if k == 1
    spikes = zeva.events(cut, 'spks0001');
  elseif k == 2
    zeva.events(continuous, 'spks0001');
  else
    zeva.events(cut, 'spks0001', 0, 0.1);
  end
  [message, id] = lastwarn();
  if k == 1
    assert(strcmp(id, 'zeva:format') && ~isempty(strfind(message, 'cut short')), 'cut file: "%s"', message);
  else
    assert(isempty(message), 'case %d warns: %s', k, message);
  end
end
whole = zeva.events(continuous, 'spks0001', [], spikes.time(end) + 1e-9);
assert(numel(spikes.time) > 0 && isequal(spikes.time_ns, whole.time_ns));
end

function same(ev, r, t, names, at)
for k = 1:numel(names)
  name = names{k};
  expected = t.(name);
  if isempty(expected), expected = NaN; end  % the tool writes NaN as null
  value = ev.(name)(r);
  assert(close_to(value, expected), '%s: %s is %g, not %g', at, name, value, expected);
end
end

% Equal, or both NaN; a few units in the last place apart at most, since the interpreter's
% JSON reader does not always round a long decimal to the nearest double.
function ok = close_to(value, expected)
value = double(value);
ok = (isnan(value) && isnan(expected)) || abs(value - expected) <= 4 * eps(expected);
end
