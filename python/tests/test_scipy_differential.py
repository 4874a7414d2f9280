"""The four functions against scipy.ndimage on random arguments of every kind."""
import numpy as np
import pytest

import tavmorphop
from random_cases import FUNCTIONS, random_arguments, random_image, scipy_oracle


def assert_same_as_scipy(function, kwargs):
    expected = scipy_oracle(function, **kwargs)
    got = getattr(tavmorphop, function)(**kwargs)
    assert got.dtype == expected.dtype and got.shape == expected.shape
    assert np.array_equal(got, expected), (
        f"{function} differs at {np.argwhere(got != expected)[:5].tolist()}; arguments "
        f"{ {k: (v.shape, v.dtype.name, v.strides) if isinstance(v, np.ndarray) else v for k, v in kwargs.items()} }")


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("first_seed", range(0, 8000, 2000))
def test_random_arguments(seeded, function, first_seed):
    def check(seed):
        assert_same_as_scipy(function, random_arguments(np.random.default_rng(seed)))
    seeded(check, range(first_seed, first_seed + 2000))


@pytest.mark.parametrize("function", FUNCTIONS)
def test_large_two_dimensional_images(seeded, function):
    """Images large enough for the parallel interior of the two-dimensional exports."""
    def check(seed):
        rng = np.random.default_rng(seed)
        kwargs = random_arguments(rng, max_dims=2)
        shape = tuple(rng.integers(100, 400, 2))
        kwargs["input"] = random_image(rng, shape, bool)
        kwargs.pop("mask", None)
        if kwargs.get("structure") is not None and kwargs["structure"].ndim != 2:
            kwargs.pop("structure")
            kwargs["origin"] = 0
        assert_same_as_scipy(function, kwargs)
    seeded(check, range(40))


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("structure", [np.ones((3, 3), bool), None, np.ones((5, 5), bool),
                                       np.ones((2, 2), bool), np.ones((1, 7), bool)],
                         ids=["ones33", "cross", "ones55", "ones22", "row7"])
@pytest.mark.parametrize("border_value", [0, 1])
def test_common_structures(function, structure, border_value):
    rng = np.random.default_rng(7)
    image = rng.random((257, 301)) < 0.5
    expected = scipy_oracle(function, input=image, structure=structure, border_value=border_value,
                            iterations=2)
    got = getattr(tavmorphop, function)(image, structure, iterations=2, border_value=border_value)
    assert np.array_equal(got, expected)
