"""Random arguments for the four functions, and scipy.ndimage called the same way as the oracle."""
import numpy as np
import scipy.ndimage as ndi

FUNCTIONS = ["binary_dilation", "binary_erosion", "binary_opening", "binary_closing"]
DTYPES = [bool, np.uint8, np.int8, np.int64, np.float64]


def random_image(rng, shape, dtype):
    image = np.asarray(rng.random(shape) < rng.random())
    if dtype is bool:
        return image
    values = rng.integers(1, 100, shape).astype(dtype)  # any nonzero value means true
    if dtype is np.int8 or dtype is np.int64:
        values[rng.random(shape) < 0.5] *= -1
    return np.where(image, values, 0).astype(dtype)


def random_structure(rng, ndim, until_stable):
    shape = tuple(rng.integers(1, 5, ndim))
    structure = np.asarray(rng.random(shape) < rng.uniform(0.2, 1.0))
    origin = [int(rng.integers(-(n // 2), (n - 1) // 2 + 1)) for n in shape]
    if until_stable:
        # A structure whose center is true makes the iterations settle; without it scipy itself
        # may never stop.
        structure[tuple(n // 2 + o for n, o in zip(shape, origin))] = True
    return structure, origin


def random_view(rng, array):
    """The array in another memory order, or as a view with reversed axes or steps."""
    choice = rng.integers(0, 4)
    if choice == 1 and array.ndim > 0:
        return np.asfortranarray(array)
    if choice == 2 and array.ndim > 0:
        order = rng.permutation(array.ndim)
        flips = tuple(slice(None, None, -1) if rng.random() < 0.5 else slice(None)
                      for _ in range(array.ndim))
        in_memory = np.ascontiguousarray(array.transpose(order)[flips])
        return in_memory[flips].transpose(np.argsort(order))
    if choice == 3 and array.ndim > 0:
        padded = np.repeat(array, 2, axis=0)
        return padded[::2]
    return array


def random_arguments(rng, max_dims=4, max_size=9):
    """Positional arguments in scipy's order for dilation/erosion, as a dict of keywords."""
    ndim = int(rng.integers(0, max_dims + 1))
    shape = tuple(int(s) for s in rng.integers(0 if rng.random() < 0.05 else 1, max_size, ndim))
    # scipy 1.10 stops with a floating-point exception on 0-d images with iterations other than 1
    iterations = int(rng.choice([1, 1, 2, 3, 0, -1])) if ndim > 0 else 1
    structure, origin = random_structure(rng, ndim, iterations < 1)
    image = random_view(rng, random_image(rng, shape, DTYPES[rng.integers(0, len(DTYPES))]))
    kwargs = dict(input=image, iterations=iterations, border_value=int(rng.integers(0, 2)))
    if rng.random() < 0.8:
        kwargs["structure"] = structure
        scalar = ndim > 0 and len(set(origin)) == 1 and rng.random() < 0.5
        kwargs["origin"] = origin[0] if scalar else origin
    else:
        kwargs["origin"] = 0
    if rng.random() < 0.3:
        kwargs["mask"] = random_view(rng, random_image(rng, shape, bool))
    return kwargs


def scipy_oracle(function, **kwargs):
    """scipy.ndimage's result. For iterations other than 1 scipy 1.10 has two algorithms meant to
    agree. Its default one (brute_force=False) drifts from the repeated operation when an origin is
    not 0, and reads and writes outside its buffers (valgrind) with structures of even sizes or a
    mask, which can crash the interpreter later; there the oracle is scipy's repeated operation
    (brute_force=True), which shows neither."""
    structure = kwargs.get("structure")
    unsafe = (bool(np.any(np.asarray(kwargs.get("origin", 0)) != 0))
              or kwargs.get("mask") is not None
              or (structure is not None and any(n % 2 == 0 for n in np.shape(structure))))
    brute_force = kwargs.get("iterations", 1) != 1 and unsafe
    return getattr(ndi, function)(**kwargs, brute_force=brute_force)
