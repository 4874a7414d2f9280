"""The number of threads the library's two-dimensional functions use, for the whole process."""
import contextlib

from . import _core


def set_num_threads(n):
    """Lets oneTBB use at most n threads (n >= 1); 0 goes back to all of them."""
    _core.set_thread_limit(n)


def get_num_threads():
    """The number of threads oneTBB may use now."""
    return _core.active_threads()


@contextlib.contextmanager
def threads(n):
    """with tavmorphop.threads(n): ... runs the block with at most n threads, then restores the
    limit that was set before. The limit is process-wide, not per Python thread."""
    previous = _core.thread_limit()
    set_num_threads(n)
    try:
        yield
    finally:
        set_num_threads(previous)
