"""Fixtures shared by the whole test suite."""

import pytest

import gltf_validation


@pytest.fixture(scope="session")
def gltf_validator(tmp_path_factory):
    """A callable ``validate(glb_bytes) -> dict`` running the Khronos glTF validator.

    Check ``report["issues"]["numErrors"]``; ``report["issues"]["messages"]``
    lists the issues. Skips the test when node or the validator package is
    missing.
    """
    try:
        return gltf_validation.make_validator(tmp_path_factory.mktemp("gltf-validator"))
    except gltf_validation.ValidatorUnavailable as reason:
        pytest.skip(f"glTF validator not available: {reason}")
