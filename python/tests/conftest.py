import pytest


def pytest_configure(config):
    config.addinivalue_line(
        "markers", "volume: the zarr volume larger than the workers' memory (label python-volume)")


@pytest.fixture
def seeded():
    """Runs a check once per seed and names the seed of the first one that fails."""
    def run(check, seeds):
        for seed in seeds:
            try:
                check(seed)
            except AssertionError as e:
                raise AssertionError(f"seed={seed}: {e}") from e
    return run
