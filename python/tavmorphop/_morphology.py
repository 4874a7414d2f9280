"""scipy.ndimage's four binary morphology functions, computed by the library."""
import numpy as np

from . import _arguments as args
from ._core import Operation, morphology
from ._layout import library_image, library_structure


def _repeat(operation, image, structure, iterations, keep, outside_value):
    """Applies the operation iterations times (until nothing changes when iterations < 1) to the
    library-ordered image; elements where keep is true stay as the image has them."""
    result = np.empty(image.shape, dtype=bool, order="F")
    previous = None
    count = 0
    while True:
        source = image if previous is None else previous
        morphology(operation, source, structure, result, outside_value)
        if keep is not None:
            np.copyto(result, image, where=keep, casting="unsafe")
        count += 1
        if count == iterations:
            return result
        if iterations < 1 and previous is not None and np.array_equal(previous, result):
            return result
        if previous is None:
            previous = np.empty_like(result)
        previous, result = result, previous


def _binary_morphology(operation, input, structure, iterations, mask, output, border_value,
                       origin):
    iterations = args.iteration_count(iterations)
    image = args.image_array(input)
    origins = args.origins_per_axis(origin, image.ndim)
    structure = args.structure_array(structure, image.ndim)
    mask = args.mask_array(mask, image.shape)
    args.check_origins(structure.shape, origins)
    output = args.check_output(output, image.shape)

    library_input, layout = library_image(image)
    centered = library_structure(args.centered_structure(structure, origins), layout)
    keep = None if mask is None else layout.to_library(np.logical_not(mask, out=np.empty_like(mask)))
    result = layout.from_library(
        _repeat(operation, library_input, centered, iterations, keep, bool(border_value)))
    if output is None:
        return result
    output[...] = result
    return output


def binary_erosion(input, structure=None, iterations=1, mask=None, output=None, border_value=0,
                   origin=0, brute_force=False):
    """scipy.ndimage.binary_erosion, with the same arguments and results. brute_force changes
    nothing: both of scipy's algorithms define the same result."""
    return _binary_morphology(Operation.erode, input, structure, iterations, mask, output,
                              border_value, origin)


def binary_dilation(input, structure=None, iterations=1, mask=None, output=None, border_value=0,
                    origin=0, brute_force=False):
    """scipy.ndimage.binary_dilation, with the same arguments and results."""
    return _binary_morphology(Operation.dilate, input, structure, iterations, mask, output,
                              border_value, origin)


def binary_opening(input, structure=None, iterations=1, output=None, origin=0, mask=None,
                   border_value=0, brute_force=False):
    """scipy.ndimage.binary_opening: erosion, then dilation with the same arguments."""
    input = np.asarray(input)
    if structure is None:
        structure = args.default_structure(input.ndim)
    eroded = binary_erosion(input, structure, iterations, mask, None, border_value, origin)
    return binary_dilation(eroded, structure, iterations, mask, output, border_value, origin)


def binary_closing(input, structure=None, iterations=1, output=None, origin=0, mask=None,
                   border_value=0, brute_force=False):
    """scipy.ndimage.binary_closing: dilation, then erosion with the same arguments."""
    input = np.asarray(input)
    if structure is None:
        structure = args.default_structure(input.ndim)
    dilated = binary_dilation(input, structure, iterations, mask, None, border_value, origin)
    return binary_erosion(dilated, structure, iterations, mask, output, border_value, origin)
