"""The thread limit, and calls from many Python threads at once."""
from concurrent.futures import ThreadPoolExecutor

import numpy as np
import pytest
import scipy.ndimage as ndi

import tavmorphop

CASES = [  # (structure, which export it reaches on a 2-D image)
    (np.ones((3, 3), bool), "ones33"),
    (np.ones((5, 4), bool), "twod"),
    (None, "twod, cross"),
]


def test_thread_limit_is_set_read_and_restored():
    all_threads = tavmorphop.get_num_threads()
    with tavmorphop.threads(2):
        assert tavmorphop.get_num_threads() == 2
        with tavmorphop.threads(1):
            assert tavmorphop.get_num_threads() == 1
        assert tavmorphop.get_num_threads() == 2
    assert tavmorphop.get_num_threads() == all_threads
    tavmorphop.set_num_threads(3)
    assert tavmorphop.get_num_threads() == 3
    tavmorphop.set_num_threads(0)
    assert tavmorphop.get_num_threads() == all_threads


def test_negative_thread_count_is_rejected():
    with pytest.raises(ValueError, match="threads"):
        tavmorphop.set_num_threads(-1)


@pytest.mark.parametrize("structure,export", CASES, ids=[e for _, e in CASES])
def test_same_bytes_with_any_thread_count(structure, export):
    image = np.random.default_rng(11).random((700, 900)) < 0.5
    expected = ndi.binary_dilation(image, structure)
    for threads in (1, 2, 4):
        with tavmorphop.threads(threads):
            assert np.array_equal(tavmorphop.binary_dilation(image, structure), expected)


@pytest.mark.parametrize("structure,export", CASES, ids=[e for _, e in CASES])
def test_concurrent_python_threads_equal_serial_calls(structure, export):
    rng = np.random.default_rng(12)
    images = [rng.random((300 + 7 * k, 400 - 5 * k)) < 0.5 for k in range(16)]
    functions = [tavmorphop.binary_erosion, tavmorphop.binary_dilation,
                 tavmorphop.binary_opening, tavmorphop.binary_closing]
    jobs = [(functions[k % 4], image) for k, image in enumerate(images)]
    serial = [function(image, structure) for function, image in jobs]
    with ThreadPoolExecutor(max_workers=8) as pool:
        for _ in range(3):
            concurrent = list(pool.map(lambda job: job[0](job[1], structure), jobs))
            for got, expected in zip(concurrent, serial):
                assert np.array_equal(got, expected)
