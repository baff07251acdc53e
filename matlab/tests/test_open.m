function test_open(folder)
% zeva.open: header values of the writer's recordings, and streams and channels as the zeva
% tool lists them.
rec = zeva.open(fullfile(folder, 'continuous.zev'));
assert(isequal(rec.start, [2010 6 15 12 0 0]));
assert(strcmp(rec.start_text, '2010-06-15T12:00:00.000000000Z'));
assert(abs(rec.start_pressed(6) - 59.75) < 1e-9 && isequal(rec.start_pressed(1:5), [2010 6 15 11 59]));
assert(strcmp(rec.start_pressed_text, '2010-06-15T11:59:59.750000000Z'));
assert(abs(datenum(rec.start) - datenum(2010, 6, 15, 12, 0, 0)) < 1e-9);
assert(abs(rec.duration - 0.4) < 1e-12);
assert(rec.sample_rate == 25000 && rec.continuous);
assert(strcmp(rec.comment, 'synthetic recording') && strcmp(rec.serial_number, 'SYN-0001'));
assert(rec.electrode_channels == 8 && rec.analog_channels == 2);
% a continuous file without an index in it: the sweeps are not known until asked for
assert(~rec.sweeps_known && isequal(size(rec.sweeps), [0 2]));

trig = zeva.open(fullfile(folder, 'triggered.zev'));
assert(~trig.continuous);

for name = {'continuous.zev', 'events.zev', 'rate3k.zev'}
  path = fullfile(folder, name{1});
  rec = zeva.open(path);
  listed = tool_json('channels', '--json', path);
  assert(numel(rec.streams) == numel(listed.streams), '%s: %d streams', name{1}, numel(rec.streams));
  for k = 1:numel(listed.streams)
    s = rec.streams(k);
    t = listed.streams(k);
    where = sprintf('%s stream %d', name{1}, k);
    assert(s.index == t.index + 1, where);
    assert(strcmp(s.buffer_id, t.buffer_id) && strcmp(s.name, t.name) && strcmp(s.kind, t.data_type), where);
    assert(s.sample_rate == t.sample_rate_hz && strcmp(s.unit, t.unit), where);
    assert(s.ad_zero == t.ad_zero && s.units_per_ad == t.units_per_ad && s.ad_bits == t.ad_bits, where);
    assert(s.raw == any(strcmp(t.data_type, {'analog', 'digital', 'filter', 'chat'})), where);
    assert(s.channel_count == t.channels && numel(s.channels) == t.channels, where);
    assert(strcmp(s.position_unit, t.position_unit), where);
    channels = t.channel_list;
    if isstruct(channels)
      channels = num2cell(channels);
    end
    for c = 1:numel(channels)
      ch = channels{c};
      assert(strcmp(s.channels{ch.slot + 1}, ch.name), '%s channel %d name', where, c);
      assert(s.hwid(ch.slot + 1) == ch.hwid && s.channel_id(ch.slot + 1) == ch.id, '%s channel %d', where, c);
      assert(isequal(s.position(ch.slot + 1, :), [ch.pos_x ch.pos_y ch.pos_z]), '%s channel %d position', where, c);
    end
  end
end
end
