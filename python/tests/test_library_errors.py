"""A C++ exception from the library reaches Python as an exception, never as an abort."""
import subprocess
import sys
import textwrap


def test_allocation_failure_is_memory_error():
    # The library keeps an offset per true structure element that can reach inside the image: a
    # structure of 2^27 true elements on an image as large needs about a GiB more than the
    # address space this child process is allowed.
    child = textwrap.dedent("""
        import resource
        import numpy as np
        import tavmorphop
        structure = np.ones((513, 513, 511), bool)
        image = np.ones((513, 513, 511), bool)
        with open("/proc/self/status") as status:
            used = next(int(l.split()[1]) for l in status if l.startswith("VmSize")) * 1024
        resource.setrlimit(resource.RLIMIT_AS, (used + (256 << 20),) * 2)
        try:
            tavmorphop.binary_dilation(image, structure)
        except MemoryError:
            print("MemoryError")
        print("still running")
    """)
    result = subprocess.run([sys.executable, "-c", child], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    assert result.stdout.split() == ["MemoryError", "still", "running"], result.stdout
