"""What the Python module reads, as JSON for the Octave tests.

    python3 python_reading.py FILE STREAM T0 T1

T0 and T1 are seconds from the recording start ("-" for no bound). A raw stream gives its
frames ("frames", a list of rows), an event stream its records (each field as a list, the
waveforms of spikes and averages trimmed to their records' lengths); both give the sweeps in
nanoseconds from the start."""
import json
import sys

import zeva


def bound(text):
    return None if text == "-" else float(text)


def main():
    path, stream, t0, t1 = sys.argv[1], sys.argv[2], bound(sys.argv[3]), bound(sys.argv[4])
    with zeva.open(path) as rec:
        s = rec.stream(stream)
        start = rec.start_time_ns
        out = {"sweeps_ns": [[int(a) - start, int(b) - start] for a, b in rec.sweeps]}
        if s.has_raw_data:
            if t0 is None and t1 is None:
                x = s.read()
            else:
                x = s.read(start_s=0.0 if t0 is None else t0, stop_s=t1)
            out["frames"] = x.astype(int).tolist()
        else:
            ev = s.events(start_s=t0, stop_s=t1)
            fields = {}
            for name in ev.dtype.names:
                column = ev[name]
                if name == "waveform" or name == "samples" and column.ndim == 2:
                    counts = ev["count"]
                    fields[name] = [[int(v) for v in row[:n]] for row, n in zip(column, counts)]
                elif column.ndim in (1, 2) and column.dtype.kind in "iuf":
                    # NaN as null; a (records, channels) column as one list per record
                    fields[name] = [[None if v != v else v for v in row] if column.ndim == 2 else
                                    (None if row != row else row) for row in column.astype(float).tolist()]
            out["events"] = fields
    json.dump(out, sys.stdout)


main()
