"""The checks and conversions of scipy.ndimage's binary morphology arguments, with its errors."""
import functools
import operator
from collections.abc import Iterable

import numpy as np


class InvalidOriginError(ValueError, IndexError):
    """An origin that puts the center outside the structure.

    scipy.ndimage 1.10 lets some of these through (reading outside the structure) and rejects
    others with IndexError; later versions raise ValueError. This error is both.
    """


@functools.lru_cache(maxsize=None)
def default_structure(rank):
    """scipy's generate_binary_structure(rank, 1): the center and its face neighbors."""
    if rank < 1:
        structure = np.array(True)
    else:
        structure = np.add.reduce(np.abs(np.indices([3] * rank) - 1), 0) <= 1
    structure.flags.writeable = False
    return structure


def iteration_count(iterations):
    try:
        return operator.index(iterations)
    except TypeError as e:
        raise TypeError("iterations parameter should be an integer") from e


def image_array(input):
    image = np.asarray(input)
    if np.iscomplexobj(image):
        raise TypeError("Complex type not supported")
    return image


def origins_per_axis(origin, rank):
    if not isinstance(origin, str) and isinstance(origin, Iterable):
        origins = [operator.index(o) for o in origin]
        if len(origins) != rank:
            raise RuntimeError("sequence argument must have length equal to input rank")
        return origins
    return [operator.index(origin)] * rank


def structure_array(structure, rank):
    if structure is None:
        return default_structure(rank)
    structure = np.asarray(structure, dtype=bool)
    if structure.ndim != rank:
        raise RuntimeError("structure and input must have same dimensionality")
    if structure.size < 1:
        raise RuntimeError("structure must not be empty")
    return structure


def mask_array(mask, shape):
    if mask is None:
        return None
    mask = np.asarray(mask)
    if mask.shape != shape:
        raise RuntimeError("mask and input must have equal sizes")
    return np.asarray(mask != 0)


def check_origins(structure_shape, origins):
    for size, origin in zip(structure_shape, origins):
        if not -(size // 2) <= origin <= (size - 1) // 2:
            raise InvalidOriginError(
                f"invalid origin {origin} for a structure of size {size}: it must lie in "
                f"[{-(size // 2)}, {(size - 1) // 2}]")


def check_output(output, shape):
    """The output array, or None when output is anything else: scipy then returns a new bool array,
    whatever dtype was asked for."""
    if not isinstance(output, np.ndarray):
        return None
    if np.iscomplexobj(output):
        raise TypeError("Complex output type not supported")
    if output.shape != shape:
        raise RuntimeError("output shape not correct")
    return output


def centered_structure(structure, origins):
    """The structure with scipy's center (size // 2 + origin per axis) moved to the library's,
    (n - 1) // 2, by padding with false elements: odd sizes, center in the middle."""
    reaches = []
    for size, origin in zip(structure.shape, origins):
        before = size // 2 + origin
        reaches.append((before, size - 1 - before))
    if all(before == after for before, after in reaches):
        return structure
    widths = [(max(before, after) - before, max(before, after) - after)
              for before, after in reaches]
    return np.pad(structure, widths, constant_values=False)


def structure_reach(structure, origins):
    """How far the structure reaches from its center along each axis, either way."""
    return [max(size // 2 + origin, size - 1 - size // 2 - origin)
            for size, origin in zip(structure.shape, origins)]
