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
    print("raw", raw.shape, raw.dtype, "- first frame of channel 0:", raw[0, 0])
    # Seconds from the start, channels by name ("#3" would be slot 3), values in microvolts.
    uv = elec.read(start_s=1.5, stop_s=2.0, channels=["12", "13"], unit="uV")
    print("electrodes 12 and 13 from 1.5 s:", uv.shape, uv.dtype, uv.unit, uv[0].round(1))

    # Events: one row per record, times as stamps, from the start and as sample indexes.
    spikes = rec.stream("spks0001").events(waveforms=False)
    names = [c.name for c in elec.channels]
    on13 = spikes[spikes["channel"] == names.index("13")]  # "channel" is the slot
    print(len(spikes), "spikes,", len(on13), "on electrode 13 at", on13["time_s"].round(6), "s,",
          "samples", on13["sample"])
    triggers = rec.stream("trig0001").events()
    print(len(triggers), "triggers, fields", ", ".join(triggers.dtype.names))

    # The array's geometry as a probe document for spike sorters (as zeva layout --probe).
    probe = rec.probe()["probes"][0]
    print("probe:", len(probe["contact_ids"]), "contacts in", probe["si_units"], "- the first,",
          probe["contact_ids"][0], "at", probe["contact_positions"][0], "is column",
          probe["device_channel_indices"][0], "of elec0001")

# Neo: one segment per sweep, signals, spike trains by sorted unit, trigger events.
import zeva.neo  # noqa: E402 - needs the optional package neo

block = zeva.neo.ZevaIO(path).read_block(lazy=True)
seg = block.segments[0]
signal = seg.analogsignals[0].load(time_slice=None)
ann = signal.array_annotations
print("neo:", len(block.segments), "segment,", len(seg.analogsignals), "signals,",
      signal.shape, signal.units.dimensionality, "- electrode", ann["channel_names"][1], "at",
      (ann["position_x_um"][1], ann["position_y_um"][1]), "um")
train = seg.spiketrains[0].load()
print(f"  {len(seg.spiketrains)} spike trains; the first: electrode {train.annotations['channel_name']},"
      f" unit {train.annotations['unit_id']}, {len(train)} spikes")

# dask: a lazy array over a raw stream, read block by block on demand.
import zeva.dask  # noqa: E402 - needs the optional package dask

arr = zeva.dask.from_stream(path, "elec0001", frames_per_block=25000, unit="uV")
mean = arr[:, 0].mean().compute()
print("dask:", arr.shape, arr.numblocks, f"blocks, channel 0 mean {mean:.3f} uV")
