function [x, t] = read(varargin)
%ZEVA.READ  Samples of a raw-data stream, frames x channels.
%   X = zeva.read(PATH, STREAM) reads every frame of the stream STREAM (its index from 1 as
%   in rec.streams, its buffer id such as 'elec0001', or its name) of the recording PATH:
%   one row per frame, one column per channel, as int16 A/D values (uint16 bit words for a
%   digital stream).
%
%   X = zeva.read(PATH, STREAM, T0, T1) reads the frames from T0 up to T1, in seconds from
%   the recording start ([] or Inf for no bound): the frames that the library's GetRawData
%   gives for that range (a frame lies at its chunk's start time plus whole-microsecond
%   sample periods; the gaps between the sweeps of a triggered recording hold no frames).
%
%   Options:
%     'channels'  the channels to read, in this order: numbers (slots from 1, as in
%                 rec.streams(s).channels), or a name or a cell of names ({'E1', 'E7'});
%                 '#12' in a cell is the slot that the zeva tool numbers 12 (from 0). A
%                 name that is not there, or that could be read both ways, is an error
%                 listing the channel names.
%     'physical'  true: doubles in the stream's unit (rec.streams(s).unit, 'V' for volts),
%                 (value - ad_zero) x units_per_ad (not for digital words, which have no
%                 unit).
%
%   [X, T] = zeva.read(...) also gives the time of each frame in seconds from the start.
%
%   Example:
%     x = zeva.read('rec.zev', 'elec0001', 1.0, 1.5, 'channels', {'E1', 'E2'}, 'physical', true);
%
%   Errors: zeva:io (the file cannot be read), zeva:format (no data file, or its data are
%   damaged), zeva:usage (no such stream or channel, an event stream, bad arguments).
%
%   See also zeva.open, zeva.sweep, zeva.events.
if nargout > 1
  [x, t] = zeva.gateway('read', varargin{:});
else
  x = zeva.gateway('read', varargin{:});
end
end
