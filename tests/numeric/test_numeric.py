"""Runs the C++ tests of the numeric code (tests/numeric/*.cpp) that the build made."""

import os
import pathlib
import subprocess

import pytest

HERE = pathlib.Path(__file__).resolve().parent
BUILD = pathlib.Path(os.environ.get("QUARNEL_BUILD", "/nonexistent")) / "cmake" / "numeric-tests"
SOURCES = sorted(HERE.glob("*.cpp"))


@pytest.mark.parametrize("source", SOURCES, ids=[source.stem for source in SOURCES])
def test_numeric_program(source):
    program = BUILD / source.stem
    if not program.exists():
        pytest.skip(f"{source.stem} was not built (configure with -DQUARNEL_TEST_PROGRAMS=ON)")
    result = subprocess.run([str(program)], capture_output=True, text=True, timeout=600, check=False)
    assert result.returncode == 0, result.stderr
