function v = synth_value(stream, channel, frame)
% The recording writer's synthetic signal: channel CHANNEL (from 0) of raw stream STREAM
% (its index from 0) at recorded frame FRAME (from 0, counted over the stream's chunks).
frame = double(frame(:));
v = int16(mod(frame * (2 * channel + 3) + channel * 977 + stream * 4099, 2048) - 1024);
end
