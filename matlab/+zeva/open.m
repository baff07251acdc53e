function rec = open(varargin)
%ZEVA.OPEN  Read the header, streams and channels of a recording.
%   REC = zeva.open(PATH) reads the data file PATH and returns a struct:
%
%     path                the file
%     start               recording start, [year month day hour minute second] (UTC; the
%                         seconds with their fraction), as datevec gives it: datetime(rec.start)
%                         in MATLAB, datenum(rec.start) in either
%     start_text          the same as ISO 8601 text, '2010-06-15T12:00:00.000000000Z'
%     start_pressed, start_pressed_text   when recording was started
%     duration            seconds from the start to the stop of the recording
%     sample_rate         samples per second
%     continuous          true for a continuous recording, false for a triggered one
%     streams             struct array, one element per stream (see below)
%     sweeps              sweeps x 2: start and end of each sweep in seconds from the start,
%                         when known (sweeps_known): when the file carries its index, or
%                         asked for with 'sweeps', true
%   and header_version, comment, serial_number, data_source, electrode_channels,
%   analog_channels, digital_channels.
%
%   Each element of REC.streams holds index (the number that zeva.read and the other
%   functions take for the stream, from 1), buffer_id ('elec0001'), name, kind ('analog',
%   'digital', 'filter', 'chat', 'trigger', 'spikes', 'average', 'params', 'spkparam',
%   'bstparam'), raw (true for sample streams), sample_rate, unit ('V'), ad_zero,
%   units_per_ad, ad_bits, channel_count, and per channel slot: channels (names), hwid
%   (hardware ids), channel_id, position (x y z of each electrode as the channel headers
%   store them, in micrometres: position_unit 'um').
%
%   REC = zeva.open(PATH, 'sweeps', true) also finds the sweeps (one pass over the file's
%   chunk headers unless the file carries its index). 'index_dir', DIR keeps that index in
%   the folder DIR, where later sessions find it.
%
%   The last four recordings that the zeva functions read stay open between calls, with
%   their chunk tables and sweeps, so that reading one window or sweep after another reads
%   the headers once; a file whose size or modification time has changed is opened anew.
%   clear zeva.gateway closes them.
%
%   Errors: zeva:io (the file cannot be opened or read), zeva:format (not a data file, or
%   its header cannot be read), zeva:usage.
%
%   See also zeva.read, zeva.events, zeva.sweep, zeva.merge.
rec = zeva.gateway('open', varargin{:});
end
