"""The geometry module's frame: imports, module globals and import failures."""

import importlib
import logging
import subprocess
import sys
import textwrap
import typing

import numpy as np
import pytest

import quarnel.core as core
import quarnel.geometry as geometry
from quarnel._vendor import trimesh

PUBLIC_CLASSES = [
    "Arc", "ArcExtrusion", "ArcRevolve", "BidirectionalPattern", "CartesianAxes", "CircularExtrusion",
    "Cone", "Extrusion", "GeoPoint", "GeoPolygon", "GeoPolyline", "Group", "Line", "LineRevolve",
    "LinearPattern", "Material", "Pattern", "Point", "Polygon", "Polyline", "RDWGSConverter",
    "RectangularExtrusion", "Revolve", "Sphere", "SquareBeam", "Torus", "TransformableObject", "Triangle",
    "TriangleAssembly", "Vector",
]

FRAME_NAMES = [
    "copy", "logging", "math", "uuid", "warnings", "ABC", "abstractmethod", "tee",
    "Any", "Dict", "Iterator", "List", "Optional", "Sequence", "TextIO", "Tuple", "TypeVar", "Union", "cast",
    "Color", "ISCLOSE_ATOL", "ISCLOSE_RTOL", "File", "_renamed_argument_deprecation",
    "_removed_argument_deprecation", "np", "trimesh", "__all__", "trimesh_logger", "logger", "T",
]


def run_python(code):
    """Runs `code` in a fresh interpreter; returns its stdout."""
    result = subprocess.run(
        [sys.executable, "-c", textwrap.dedent(code)], capture_output=True, text=True, timeout=120
    )
    assert result.returncode == 0, result.stderr
    return result.stdout


def test_module_is_a_plain_module_without_docstring():
    assert geometry.__doc__ is None
    assert geometry.__name__ == "quarnel.geometry"
    assert not hasattr(geometry, "__path__")
    assert importlib.import_module("quarnel.geometry") is geometry


def test_names_are_bound_in_order():
    names = [name for name in vars(geometry) if not (name.startswith("__") and name != "__all__")]
    assert names[: len(FRAME_NAMES)] == FRAME_NAMES
    assert names[len(FRAME_NAMES)] == "Vector"


def test_bound_objects():
    for name in ("copy", "logging", "math", "uuid", "warnings"):
        assert getattr(geometry, name) is sys.modules[name]
    assert geometry.np is np and geometry.trimesh is trimesh
    for name in ("Color", "ISCLOSE_ATOL", "ISCLOSE_RTOL", "File"):
        assert getattr(geometry, name) is getattr(core, name)
    assert geometry.Any is typing.Any and geometry.cast is typing.cast
    for unbound in ("abc", "itertools", "typing", "numpy", "_vendor"):
        assert not hasattr(geometry, unbound)


def test_loggers_and_type_variable():
    assert geometry.trimesh_logger is logging.getLogger("trimesh")
    assert geometry.logger is logging.getLogger("quarnel")
    assert isinstance(geometry.T, typing.TypeVar) and geometry.T.__name__ == "T"


def test_all_lists_public_classes_in_ascii_order():
    assert type(geometry.__all__) is list
    assert geometry.__all__ == [name for name in PUBLIC_CLASSES if hasattr(geometry, name)]
    namespace = {}
    exec("from quarnel.geometry import *", namespace)
    assert sorted(set(namespace) - {"__builtins__"}) == sorted(geometry.__all__)


def test_the_body_runs_once():
    assert run_python(
        """
        import quarnel.geometry as a, importlib, sys
        b = importlib.import_module("quarnel.geometry")
        print(a is b is sys.modules["quarnel.geometry"], a.Vector is b.Vector)
        """
    ).split() == ["True", "True"]


# A stand-in vendor package whose attribute access warns, imported under
# warnings-as-errors: the module must not show, record or raise them.
NOISY_VENDOR = """
    import sys, types, warnings
    import quarnel
    vendor = types.ModuleType("quarnel._vendor")
    def __getattr__(name):
        warnings.warn("noisy vendor import", UserWarning)
        if name == "trimesh" and not BROKEN:
            import trimesh
            return trimesh
        raise AttributeError(name)
    vendor.__getattr__ = __getattr__
    sys.modules["quarnel._vendor"] = vendor
    warnings.simplefilter("error")
    before = list(warnings.filters)
"""


def test_warnings_while_importing_numerics_are_silenced_and_filters_restored():
    out = run_python(
        "BROKEN = False\n"
        + textwrap.dedent(NOISY_VENDOR)
        + textwrap.dedent(
            """
            with warnings.catch_warnings(record=True) as seen:
                import quarnel.geometry
            print(warnings.filters == before, len(seen))
            """
        )
    )
    assert out.split() == ["True", "0"]


def test_failed_import_leaves_no_module_and_a_later_import_succeeds():
    out = run_python(
        "BROKEN = True\n"
        + textwrap.dedent(NOISY_VENDOR)
        + textwrap.dedent(
            """
            try:
                import quarnel.geometry
            except ImportError as error:
                print("ImportError:", error)
            print(warnings.filters == before, "quarnel.geometry" in sys.modules)
            BROKEN = False
            import quarnel.geometry
            print(quarnel.geometry.Vector(1, 2))
            """
        )
    )
    lines = out.splitlines()
    assert lines[0] == "ImportError: cannot import name 'trimesh' from 'quarnel._vendor'"
    assert lines[1:] == ["True False", "Vector(1, 2, 0)"]


def test_missing_core_name_fails_the_import():
    out = run_python(
        """
        import quarnel.core
        del quarnel.core.File
        try:
            import quarnel.geometry
        except ImportError as error:
            print(error)
        """
    )
    assert out.startswith("cannot import name 'File' from 'quarnel.core'")
