"""Dask arrays over raw-data streams, computed locally and on a dask.distributed cluster."""

import pickle

import numpy as np
import pytest

import zeva
import zeva.dask


def test_blocks_are_read_on_demand(recordings):
    path = recordings / "continuous.zev"
    arr = zeva.dask.from_stream(path, "elec0001", frames_per_block=777)
    with zeva.open(path) as rec:
        whole = rec.stream("elec0001").read()
    assert arr.shape == whole.shape and arr.dtype == np.int16
    assert arr.chunks[0][:2] == (777, 777) and sum(arr.chunks[0]) == whole.shape[0]
    np.testing.assert_array_equal(arr[1500:4321].compute(), whole[1500:4321])
    # The graph holds paths and frame ranges only: it survives pickling, as on a cluster.
    np.testing.assert_array_equal(pickle.loads(pickle.dumps(arr)).compute(), whole)
    sub = zeva.dask.from_stream(path, 1, channels=["A2"], physical=True)
    uv = zeva.dask.from_stream(path, "elec0001", channels=["E3", "#0"], unit="uV")
    with zeva.open(path) as rec:
        np.testing.assert_allclose(sub.compute(), rec.streams[1].read(channels=[1], physical=True))
        assert uv.dtype == np.float32
        np.testing.assert_allclose(uv.compute(), rec.streams[0].read(channels=[2, 0], unit="uV"))
    with pytest.raises(ValueError, match="uV"):
        zeva.dask.from_stream(path, "elec0001", unit="uA")
    with pytest.raises(TypeError):
        zeva.dask.from_stream(path, "trig0001")
    with pytest.raises(IndexError):
        zeva.dask.from_stream(path, 0, channels=[8])


def test_reduction_on_a_local_cluster(recordings):
    distributed = pytest.importorskip("distributed")
    path = recordings / "triggered.zev"
    with zeva.open(path) as rec:
        whole = rec.streams[0].read().astype(np.int64)
    arr = zeva.dask.from_stream(path, 0, frames_per_block=1000)
    with distributed.LocalCluster(n_workers=2, threads_per_worker=2, processes=False,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        total, peak = client.compute([arr.astype(np.int64).sum(axis=0), abs(arr).max()],
                                     sync=False)
        total = total.result(timeout=60)
        peak = peak.result(timeout=60)
    np.testing.assert_array_equal(total, whole.sum(axis=0))
    assert peak == np.abs(whole).max()


def test_a_rewritten_file_is_opened_anew(recordings, tmp_path):
    # Tasks keep recordings open per worker thread; a file written again under the same path
    # is another recording, never read through the old one's chunk table.
    path = tmp_path / "r.zev"
    path.write_bytes((recordings / "continuous.zev").read_bytes())
    first = zeva.dask.from_stream(path, "elec0001").compute(scheduler="sync")
    path.write_bytes((recordings / "digital.zev").read_bytes())
    again = zeva.dask.from_stream(path, "elec0001").compute(scheduler="sync")
    with zeva.open(recordings / "digital.zev") as rec:
        np.testing.assert_array_equal(again, rec.stream("elec0001").read())
    assert (first.shape, again.shape) == ((10000, 8), (2000, 4))
