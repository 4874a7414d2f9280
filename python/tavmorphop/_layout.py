"""How a numpy array is handed to the library without a copy.

The library reads column-major arrays. A C-ordered array is one with its axes reversed; an array in
any other axis order, or walked backwards along some axes, becomes one by permuting and flipping
axes, which are views. The structure gets the same permutation and flips, and the result is viewed
back. Only arrays that no such view makes contiguous (slices with steps) are copied.
"""
import numpy as np

ONE_BYTE_TYPES = (np.dtype(bool), np.dtype(np.uint8), np.dtype(np.int8))


def as_bytes(image):
    """The image as one byte per element, nonzero meaning true; a view when it already is."""
    if image.dtype in ONE_BYTE_TYPES:
        return image
    return np.asarray(image != 0)  # a 0-d comparison gives a scalar


class Layout:
    """The axis flips and order that turn an array into a C-contiguous view."""

    def __init__(self, ndim, flips=(), order=None):
        self.flips = tuple(slice(None, None, -1) if axis in flips else slice(None)
                           for axis in range(ndim)) if flips else None
        self.order = tuple(order) if order is not None else None
        self.inverse = tuple(np.argsort(order)) if order is not None else None

    @classmethod
    def of(cls, array):
        """The layout for array, or None when array needs a copy."""
        if array.flags.c_contiguous:
            return cls(array.ndim)
        flips = [axis for axis in range(array.ndim)
                 if array.strides[axis] < 0 and array.shape[axis] > 1]
        layout = cls(array.ndim, flips)
        unflipped = array[layout.flips] if layout.flips else array
        order = sorted(range(array.ndim), key=lambda axis: -abs(unflipped.strides[axis]))
        if not unflipped.transpose(order).flags.c_contiguous:
            return None
        return cls(array.ndim, flips, order)

    def to_library(self, array):
        """The column-major view the library reads (array in numpy's axes, any strides)."""
        if self.flips:
            array = array[self.flips]
        if self.order is not None:
            array = array.transpose(self.order)
        return array.T

    def from_library(self, array):
        """The inverse of to_library."""
        array = array.T
        if self.inverse is not None:
            array = array.transpose(self.inverse)
        if self.flips:
            array = array[self.flips]
        return array


def library_image(image):
    """The image's bytes as the library reads them, and the layout that maps them back."""
    image = as_bytes(image)
    layout = Layout.of(image)
    if layout is None:
        image = np.ascontiguousarray(image)
        layout = Layout(image.ndim)
    return layout.to_library(image), layout


def library_structure(structure, layout):
    """The centered structure in the image's library axes. Flipping an axis of a structure whose
    sizes are odd and whose center is in the middle reflects its offsets along that axis, as the
    flipped image needs."""
    return np.asarray(layout.to_library(structure), order="F")
