function x = library_read(kind, path, stream, a, b, channels)
% What the C++ library's own readers give, frames x channels: kind 'raw' is GetRawData of
% stream STREAM (index from 1) from A to B seconds after the start, kind 'sweep' the sweep
% reader for sweep A (from 1).
out = [tempname() '.i16'];
if strcmp(kind, 'raw')
  fixture('raw', path, sprintf('%d', stream - 1), sprintf('%d', round(a * 1e9)), sprintf('%d', round(b * 1e9)), out);
else
  fixture('sweep', path, sprintf('%d', stream - 1), sprintf('%d', a - 1), out);
end
f = fopen(out, 'r');
values = fread(f, Inf, 'int16=>int16');
fclose(f);
delete(out);
x = reshape(values, channels, [])';
end
