"""The four functions for dask arrays, block by block with overlapping borders.

Each block is computed in memory with its neighbors' elements within the operations' reach
around it (the structure's reach from its center, times the iterations, times the passes), so the
part kept of each block equals the whole array's result; at the array's own edges the outside
counts as border_value, as in memory. The same code runs on a distributed cluster.
"""
import dask.array as da

from . import _arguments as args
from . import _morphology

_IN_MEMORY = {
    "erosion": (_morphology.binary_erosion, 1),
    "dilation": (_morphology.binary_dilation, 1),
    "opening": (_morphology.binary_opening, 2),
    "closing": (_morphology.binary_closing, 2),
}


def _block(image, mask=None, *, operation, structure, iterations, border_value, origin):
    function = _IN_MEMORY[operation][0]
    return function(image, structure, iterations=iterations, mask=mask,
                    border_value=border_value, origin=origin)


def _lazy(name, image, structure, iterations, mask, output, border_value, origin):
    if output is not None:
        raise NotImplementedError("dask arrays are computed lazily: output must be None")
    iterations = args.iteration_count(iterations)
    if iterations < 1:
        raise NotImplementedError(
            "iterations < 1 (until nothing changes) needs the whole array: give a count")
    image = da.asarray(image)
    origins = args.origins_per_axis(origin, image.ndim)
    structure = args.structure_array(structure, image.ndim)
    args.check_origins(structure.shape, origins)
    arrays = [image]
    if mask is not None:
        mask = da.asarray(mask)
        if mask.shape != image.shape:
            raise RuntimeError("mask and input must have equal sizes")
        arrays.append(mask.rechunk(image.chunks))
    passes = _IN_MEMORY[name][1]
    depth = {axis: reach * iterations * passes
             for axis, reach in enumerate(args.structure_reach(structure, origins))}
    return da.map_overlap(_block, *arrays, depth=depth, boundary="none", dtype=bool,
                          operation=name, structure=structure, iterations=iterations,
                          border_value=border_value, origin=origins)


def binary_erosion(input, structure=None, iterations=1, mask=None, output=None, border_value=0,
                   origin=0, brute_force=False):
    """tavmorphop.binary_erosion for a dask array (mask may be one too); returns a dask array."""
    return _lazy("erosion", input, structure, iterations, mask, output, border_value, origin)


def binary_dilation(input, structure=None, iterations=1, mask=None, output=None, border_value=0,
                    origin=0, brute_force=False):
    """tavmorphop.binary_dilation for a dask array; returns a dask array."""
    return _lazy("dilation", input, structure, iterations, mask, output, border_value, origin)


def binary_opening(input, structure=None, iterations=1, output=None, origin=0, mask=None,
                   border_value=0, brute_force=False):
    """tavmorphop.binary_opening for a dask array; returns a dask array."""
    return _lazy("opening", input, structure, iterations, mask, output, border_value, origin)


def binary_closing(input, structure=None, iterations=1, output=None, origin=0, mask=None,
                   border_value=0, brute_force=False):
    """tavmorphop.binary_closing for a dask array; returns a dask array."""
    return _lazy("closing", input, structure, iterations, mask, output, border_value, origin)
