"""Running the Khronos glTF validator (npm package gltf-validator) from tests.

The validator runs under node through gltf_validate.js. The package is looked
up in the directory named by QUARNEL_GLTF_VALIDATOR, default
/opt/gltf-validator (where ./dev mounts it), as node_modules/gltf-validator.
"""

import itertools
import json
import os
import pathlib
import shutil
import subprocess

DEFAULT_ROOT = "/opt/gltf-validator"
ROOT_VARIABLE = "QUARNEL_GLTF_VALIDATOR"

_SCRIPT = pathlib.Path(__file__).with_name("gltf_validate.js")
# Only a guard against a hung node process; a validation takes far less.
_NODE_TIMEOUT = 300


class ValidatorUnavailable(Exception):
    """node or the gltf-validator package is not installed."""


def _package_dir():
    root = os.environ.get(ROOT_VARIABLE) or DEFAULT_ROOT
    return pathlib.Path(root) / "node_modules" / "gltf-validator"


def _run(node, *args):
    return subprocess.run(
        [node, str(_SCRIPT), *map(str, args)],
        capture_output=True,
        text=True,
        timeout=_NODE_TIMEOUT,
        check=False,
    )


def make_validator(workdir):
    """Return a callable ``validate(glb_bytes) -> dict`` giving the validator's report.

    ``report["issues"]["numErrors"]`` counts the errors; the bytes are always
    read as GLB. ``workdir`` receives the temporary GLB files. Raises
    ValidatorUnavailable when node or the package is missing and RuntimeError
    when the package is there but does not load.
    """
    node = shutil.which("node")
    if node is None:
        raise ValidatorUnavailable("node is not on PATH")
    package = _package_dir()
    if not (package / "package.json").is_file():
        raise ValidatorUnavailable(
            f"no gltf-validator package at {package} "
            f"(set {ROOT_VARIABLE} to the directory holding node_modules)"
        )
    probe = _run(node, package)
    if probe.returncode != 0:
        raise RuntimeError(f"the gltf-validator package at {package} does not load:\n{probe.stderr}")

    workdir = pathlib.Path(workdir)
    numbers = itertools.count()

    def validate(glb):
        path = workdir / f"asset-{next(numbers)}.glb"
        path.write_bytes(glb)
        try:
            result = _run(node, package, path)
        finally:
            path.unlink()
        if result.returncode != 0:
            raise RuntimeError(f"glTF validator rejected the input: {result.stderr.strip()}")
        return json.loads(result.stdout)

    validate.version = probe.stdout.strip()
    return validate
