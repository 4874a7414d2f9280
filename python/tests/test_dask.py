"""The dask functions against the in-memory ones on the whole array, for many chunkings."""
import dask.array as da
import numpy as np
import pytest

import tavmorphop
import tavmorphop.dask as tdask
from random_cases import FUNCTIONS

CHUNKINGS = [  # (image shape, chunks)
    ((40, 50), (7, 9)),
    ((40, 50), (40, 3)),
    ((40, 50), (1, 50)),
    ((17, 19, 23), (5, 6, 7)),
    ((200,), (13,)),
]


def random_case(rng, ndim):
    structure = rng.random(tuple(rng.integers(1, 5, ndim))) < 0.6
    origin = [int(rng.integers(-(n // 2), (n - 1) // 2 + 1)) for n in structure.shape]
    return dict(structure=structure, origin=origin, iterations=int(rng.integers(1, 4)),
                border_value=int(rng.integers(0, 2)))


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("shape,chunks", CHUNKINGS, ids=[str(c) for _, c in CHUNKINGS])
def test_equal_to_the_whole_array_in_memory(seeded, function, shape, chunks):
    def check(seed):
        rng = np.random.default_rng(seed)
        image = rng.random(shape) < 0.5
        kwargs = random_case(rng, len(shape))
        if rng.random() < 0.4:
            kwargs["mask"] = da.from_array(rng.random(shape) < 0.7, chunks=chunks[::-1])
        expected = getattr(tavmorphop, function)(
            image, **dict(kwargs, mask=None if "mask" not in kwargs else kwargs["mask"].compute()))
        got = getattr(tdask, function)(da.from_array(image, chunks=chunks), **kwargs)
        assert np.array_equal(got.compute(scheduler="threads"), expected), kwargs
    seeded(check, range(8))


def test_default_structure_on_dask():
    image = np.random.default_rng(1).random((64, 64)) < 0.5
    got = tdask.binary_closing(da.from_array(image, chunks=16)).compute(scheduler="sync")
    assert np.array_equal(got, tavmorphop.binary_closing(image))


@pytest.mark.parametrize("arguments,error", [
    (dict(iterations=0), NotImplementedError),
    (dict(output=np.zeros((8, 8), bool)), NotImplementedError),
    (dict(structure=np.ones(3)), RuntimeError),
    (dict(origin=5), tavmorphop.InvalidOriginError),
    (dict(mask=np.ones((8, 7))), RuntimeError),
])
def test_rejected_arguments(arguments, error):
    with pytest.raises(error):
        tdask.binary_dilation(da.ones((8, 8), chunks=4), **arguments)


def test_on_a_local_cluster_of_worker_processes():
    distributed = pytest.importorskip("distributed")
    rng = np.random.default_rng(5)
    image = rng.random((300, 260)) < 0.5
    structure = rng.random((5, 4)) < 0.7
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        lazy = tdask.binary_opening(da.from_array(image, chunks=(70, 90)), structure,
                                    iterations=2, border_value=1)
        got = client.compute(lazy).result()
    assert np.array_equal(got, tavmorphop.binary_opening(image, structure, iterations=2,
                                                         border_value=1))
