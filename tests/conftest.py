"""Fixtures shared by the whole suite."""

import importlib.metadata
from pathlib import Path

import pytest

import tovra_runtime
from tovra_runtime import MetadataCore


@pytest.fixture
def core():
    """A new, empty engine."""
    return MetadataCore()


@pytest.fixture(scope="session")
def installed_wheel():
    """The installed distribution whose module the suite imports. Tests of the wheel skip
    where the suite imports a build tree instead (the sanitizer run, a PYTHONPATH build)."""
    try:
        distribution = importlib.metadata.distribution("tovra_runtime")
    except importlib.metadata.PackageNotFoundError:
        pytest.skip("tovra_runtime is not installed from a wheel")
    module = Path(distribution.locate_file(Path(tovra_runtime.__file__).name))
    if not module.exists() or not module.samefile(tovra_runtime.__file__):
        pytest.skip("the suite imports tovra_runtime from a build tree, not from the installed wheel")
    return distribution
