"""Arguments scipy.ndimage rejects or gives a meaning of its own: same errors, outputs, results."""
import inspect

import numpy as np
import pytest
import scipy.ndimage as ndi

import tavmorphop
import tavmorphop.dask
from random_cases import FUNCTIONS

IMAGE = np.random.default_rng(3).random((6, 7)) < 0.5

REJECTED = [
    # (arguments, why scipy rejects them)
    (dict(structure=np.ones((3, 3, 3))), "structure of another rank"),
    (dict(structure=np.ones((0, 3))), "empty structure"),
    (dict(mask=np.ones((6, 6))), "mask of another shape"),
    (dict(origin=(0, 0, 0)), "an origin per axis, for the wrong number of axes"),
    (dict(iterations=1.5), "iterations not an integer"),
    (dict(input=IMAGE + 1j), "complex image"),
    (dict(output=np.zeros((6, 7), complex)), "complex output"),
    (dict(output=np.zeros((7, 6), bool)), "output of another shape"),
]


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("arguments,why", REJECTED, ids=[why for _, why in REJECTED])
def test_rejected_like_scipy(function, arguments, why):
    arguments = dict(dict(input=IMAGE), **arguments)
    with pytest.raises(Exception) as expected:
        getattr(ndi, function)(**arguments)
    with pytest.raises(type(expected.value), match=str(expected.value)):
        getattr(tavmorphop, function)(**arguments)


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("size,origin", [(3, 2), (3, -2), (2, 1), (2, -2), (4, 2), (4, -3),
                                         (1, 1), (1, -1)])
def test_origin_outside_the_structure(function, size, origin):
    """scipy 1.10 raises IndexError for some of these and reads outside the structure (or
    crashes) for the others; every one raises an error that is both."""
    with pytest.raises(tavmorphop.InvalidOriginError, match="invalid origin") as error:
        getattr(tavmorphop, function)(np.ones(7), np.ones(size), origin=origin)
    assert isinstance(error.value, IndexError) and isinstance(error.value, ValueError)


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("dtype", [bool, np.uint8, np.int64, np.float32, np.float64])
def test_output_array_is_filled_and_returned(function, dtype):
    output = np.full(IMAGE.shape, 7, dtype)
    returned = getattr(tavmorphop, function)(IMAGE, output=output)
    expected = getattr(ndi, function)(IMAGE, output=np.full(IMAGE.shape, 7, dtype))
    assert returned is output
    assert output.dtype == expected.dtype and np.array_equal(output, expected)


@pytest.mark.parametrize("function", FUNCTIONS)
def test_output_as_a_dtype_gives_bool_as_in_scipy(function):
    expected = getattr(ndi, function)(IMAGE, output=np.uint8)
    got = getattr(tavmorphop, function)(IMAGE, output=np.uint8)
    assert got.dtype == expected.dtype == bool and np.array_equal(got, expected)


@pytest.mark.parametrize("function", FUNCTIONS)
def test_output_that_is_the_input(function):
    image = IMAGE.copy()
    expected = getattr(ndi, function)(IMAGE, iterations=2)
    getattr(tavmorphop, function)(image, iterations=2, output=image)
    assert np.array_equal(image, expected)


@pytest.mark.parametrize("function", FUNCTIONS)
@pytest.mark.parametrize("array_like", [IMAGE.tolist(), IMAGE.astype(int).tolist(),
                                        [[0.0, -0.0, np.nan], [2.5, 0.0, 1e-300]]],
                         ids=["bools", "ints", "floats"])
def test_array_likes(function, array_like):
    assert np.array_equal(getattr(tavmorphop, function)(array_like),
                          getattr(ndi, function)(array_like))


@pytest.mark.parametrize("operation", ["binary_dilation", "binary_erosion"])
@pytest.mark.parametrize("value", [False, True])
@pytest.mark.parametrize("structure", [True, False])
@pytest.mark.parametrize("border_value", [0, 1])
@pytest.mark.parametrize("iterations", [1, 2, 0])
def test_zero_dimensional_images(operation, value, structure, border_value, iterations):
    """scipy 1.10 stops with a floating-point exception on 0-d images with iterations other than
    1, so the expected value is its one-step result repeated (a single element settles after
    one step)."""
    expected = getattr(ndi, operation)(np.array(value), np.array(structure),
                                       border_value=border_value)
    got = getattr(tavmorphop, operation)(np.array(value), np.array(structure),
                                         iterations=iterations, border_value=border_value)
    assert got.shape == () and bool(got) == bool(expected)


@pytest.mark.parametrize("function", FUNCTIONS)
def test_signature_is_scipys(function):
    expected = inspect.signature(getattr(ndi, function))
    assert inspect.signature(getattr(tavmorphop, function)) == expected
    assert inspect.signature(getattr(tavmorphop.dask, function)) == expected
