"""Binary dilation and erosion with scipy.ndimage's interface, computed by libtavmorphop_binary_tbb.

    import numpy as np, tavmorphop
    image = np.random.default_rng(0).random((4096, 4096)) < 0.5
    opened = tavmorphop.binary_opening(image, np.ones((3, 3)), iterations=2)

The results equal scipy.ndimage's bit for bit. tavmorphop.dask holds the same four functions for
dask arrays.
"""
from ._arguments import InvalidOriginError
from ._morphology import binary_closing, binary_dilation, binary_erosion, binary_opening
from ._threads import get_num_threads, set_num_threads, threads

__all__ = ["binary_dilation", "binary_erosion", "binary_opening", "binary_closing",
           "set_num_threads", "get_num_threads", "threads", "InvalidOriginError"]
