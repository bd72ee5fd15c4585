"""Fixtures shared by the whole suite."""

import pytest

from tovra_runtime import MetadataCore


@pytest.fixture
def core():
    """A new, empty engine."""
    return MetadataCore()
