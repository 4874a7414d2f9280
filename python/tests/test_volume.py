"""A zarr volume on disk several times larger than the memory of the cluster that processes it."""
import dask.array as da
import numpy as np
import pytest
import zarr

import tavmorphop
import tavmorphop.dask as tdask

pytestmark = pytest.mark.volume

SHAPE = (2048, 1024, 1024)  # 2 GiB of one-byte elements
CHUNKS = (64, 256, 256)
WORKERS, WORKER_MEMORY = 4, "256MiB"
DEPTH = 2  # opening with the cross: one step of erosion, one of dilation


def test_opening_of_a_volume_larger_than_the_workers_memory(tmp_path):
    distributed = pytest.importorskip("distributed")
    source, target = str(tmp_path / "source.zarr"), str(tmp_path / "opened.zarr")
    with distributed.LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                                  memory_limit=WORKER_MEMORY, dashboard_address=None) as cluster, \
            distributed.Client(cluster):
        random = da.random.RandomState(2027).random_sample(SHAPE, chunks=CHUNKS) < 0.5
        da.to_zarr(random, source)
        opened = tdask.binary_opening(da.from_zarr(source), border_value=1)
        da.to_zarr(opened, target)

    # Checked slab by slab against the in-memory function, each slab with the rows its result
    # depends on.
    image, result = zarr.open(source, mode="r"), zarr.open(target, mode="r")
    assert result.shape == SHAPE and result.dtype == bool
    for first in range(0, SHAPE[0], 256):
        last = min(first + 256, SHAPE[0])
        low, high = max(first - DEPTH, 0), min(last + DEPTH, SHAPE[0])
        expected = tavmorphop.binary_opening(image[low:high], border_value=1)
        assert np.array_equal(result[first:last], expected[first - low:last - low]), first
