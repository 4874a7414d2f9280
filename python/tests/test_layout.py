"""Arrays in any axis order or direction reach the library as views; only stepped ones are copied."""
import numpy as np
import pytest

from tavmorphop._layout import library_image

BASE = np.random.default_rng(4).random((4, 5, 6)) < 0.5

VIEWS = [  # (view of BASE, copied?)
    (BASE, False),
    (np.asfortranarray(BASE), False),
    (BASE.transpose(1, 2, 0), False),
    (BASE[::-1, :, ::-1], False),
    (BASE.transpose(2, 0, 1)[:, ::-1], False),
    (BASE[:1], False),
    (BASE[:, :1, :], True),
    (BASE[:, ::2], True),
    (BASE[1:3], False),
    (BASE[:, 1:3], True),
]


@pytest.mark.parametrize("view,copied", VIEWS, ids=[str(i) for i in range(len(VIEWS))])
def test_views_are_not_copied(view, copied):
    library, layout = library_image(view)
    assert library.flags.f_contiguous
    assert np.shares_memory(library, view) != copied
    assert np.array_equal(layout.from_library(library), view)
