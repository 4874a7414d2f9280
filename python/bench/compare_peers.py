"""Times tavmorphop against scipy.ndimage, skimage.morphology and OpenCV on the same arrays.

Each repetition runs every contender once on the same input, back to back, so each ratio is taken
within one repetition; the table gives medians over the repetitions. Every contender's result is
checked against tavmorphop's before it is timed.
Usage: compare_peers.py [--repetitions N]
"""
import argparse
import os
import statistics
import time

import cv2
import numpy as np
import scipy.ndimage as ndi
import skimage.morphology as skm

import tavmorphop
from tavmorphop import _core
from tavmorphop._layout import library_image, library_structure


def disk(radius):
    return skm.disk(radius).astype(bool)


CASES = [  # (name, image shape, structure)
    ("4096x4096, 3x3", (4096, 4096), np.ones((3, 3), bool)),
    ("4096x4096, disk r=5", (4096, 4096), disk(5)),
    ("256^3, 3x3x3", (256, 256, 256), np.ones((3, 3, 3), bool)),
]


def contenders(operation, structure, ndim):
    """name -> function of the image; erosion counts the outside as true, as skimage and OpenCV
    do, so that all give one result."""
    border = 1 if operation == "erosion" else 0
    ours = getattr(tavmorphop, "binary_" + operation)
    peers = {
        "scipy.ndimage": lambda x: getattr(ndi, "binary_" + operation)(x, structure,
                                                                        border_value=border),
        "skimage": lambda x: getattr(skm, "binary_" + operation)(x, structure),
    }
    if ndim == 2:
        cv_operation = cv2.dilate if operation == "dilation" else cv2.erode
        kernel = structure.astype(np.uint8)
        peers["cv2"] = lambda x: cv_operation(x.view(np.uint8), kernel).view(bool)
    return ours, peers, border


def timed(function, image):
    start = time.perf_counter()
    result = function(image)
    return time.perf_counter() - start, result


def run_case(shape, structure, operation, repetitions, threads):
    image = np.random.default_rng(0).random(shape) < 0.5
    ours, peers, border = contenders(operation, structure, len(shape))
    cv2.setNumThreads(1 if threads == 1 else -1)
    with tavmorphop.threads(threads):
        reference = ours(image, structure, border_value=border)
        for name, peer in peers.items():
            assert np.array_equal(peer(image), reference), f"{name} gives another result"
        times = {name: [] for name in ["tavmorphop", *peers]}
        for _ in range(repetitions):
            times["tavmorphop"].append(timed(lambda x: ours(x, structure, border_value=border),
                                             image)[0])
            for name, peer in peers.items():
                times[name].append(timed(peer, image)[0])
    ratios = {name: statistics.median(p / o for p, o in zip(times[name], times["tavmorphop"]))
              for name in peers}
    return statistics.median(times["tavmorphop"]), ratios, image.size


def call_overhead(calls=20000):
    """Per-call time on a 64x64 image: the whole Python function, and the extension call alone."""
    image = np.random.default_rng(1).random((64, 64)) < 0.5
    structure = np.ones((3, 3), bool)
    library_input, layout = library_image(image)
    centered = library_structure(structure, layout)
    out = np.empty(library_input.shape, bool, order="F")
    results = {}
    for name, call in [
            ("tavmorphop.binary_dilation", lambda: tavmorphop.binary_dilation(image, structure)),
            ("_core.morphology alone", lambda: _core.morphology(
                _core.Operation.dilate, library_input, centered, out, False))]:
        for _ in range(1000):
            call()
        start = time.perf_counter()
        for _ in range(calls):
            call()
        results[name] = (time.perf_counter() - start) / calls
    return results


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--repetitions", type=int, default=5)
    repetitions = parser.parse_args().repetitions
    all_threads = os.cpu_count()
    print(f"repetitions: {repetitions}; all threads: {tavmorphop.get_num_threads()} "
          f"(cpu count {all_threads}); scipy.ndimage and skimage run on one thread")
    print()
    print("| image, structure | operation | threads | tavmorphop ms | ns/element "
          "| x scipy.ndimage | x skimage | x cv2 |")
    print("|---|---|---|---|---|---|---|---|")
    for name, shape, structure in CASES:
        for operation in ("dilation", "erosion"):
            for threads in (1, 0):
                seconds, ratios, size = run_case(shape, structure, operation, repetitions,
                                                 threads)
                cells = [f"{ratios[p]:.1f}" if p in ratios else "n/a"
                         for p in ("scipy.ndimage", "skimage", "cv2")]
                print(f"| {name} | {operation} | {'1' if threads == 1 else 'all'} "
                      f"| {seconds * 1e3:.2f} | {seconds * 1e9 / size:.3f} | "
                      + " | ".join(cells) + " |", flush=True)
    print()
    print("| 64x64, 3x3 dilation, all threads | us per call |")
    print("|---|---|")
    for name, seconds in call_overhead().items():
        print(f"| {name} | {seconds * 1e6:.2f} |")


if __name__ == "__main__":
    main()
