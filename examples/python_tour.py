"""A recording from Python: samples as numpy arrays, events as structured arrays, Neo, dask."""
import sys

import zeva

path = sys.argv[1]
with zeva.open(path) as rec:
    print(rec.start_time, f"{rec.sample_rate:.0f} Hz,", len(rec.streams), "streams")
    for s in rec.streams:
        print(f"  {s.buffer_id} {s.data_type:8} {s.channel_count:3} channels")

    # Frames [start, stop) of every channel: int16, shape (frames, channels).
    elec = rec.stream("elec0001")
    raw = elec.read(0, 25000)
    volts = elec.read(0, 25000, channels=[0, 1], physical=True)  # float32, in V
    print("raw", raw.shape, raw.dtype, "- first frame of channel 0:", raw[0, 0])
    print("channel 0 in uV:", (volts[:3, 0] * 1e6).round(1))

    # Events: one row per record; times are nanoseconds since 1601 (uint64).
    spikes = rec.stream("spks0001").events()
    on13 = spikes[spikes["channel"] == 13]
    print(len(spikes), "spikes,", len(on13), "on channel 13 at",
          ((on13["time"] - rec.start_time_ns) / 1e9).round(6), "s")
    triggers = rec.stream("trig0001").events()
    print(len(triggers), "triggers, fields", ", ".join(triggers.dtype.names))

# Neo: one segment per sweep, signals, spike trains and trigger events.
import zeva.neo  # noqa: E402 - needs the optional package neo

block = zeva.neo.ZevaIO(path).read_block(lazy=False)
signals = block.segments[0].analogsignals
print("neo:", len(block.segments), "segment,", len(signals), "signals,",
      signals[0].shape, signals[0].units.dimensionality)

# dask: a lazy array over a raw stream, read block by block on demand.
import zeva.dask  # noqa: E402 - needs the optional package dask

arr = zeva.dask.from_stream(path, "elec0001", frames_per_block=25000)
mean = arr[:, 0].mean().compute()
print("dask:", arr.shape, arr.numblocks, f"blocks, channel 0 mean {mean:.3f}")
