"""Builds both wheels, checks what they hold, and runs the README's offline route.

The project's wheel must hold only the extension modules (no file of the
SDK's own, which the platform stand-ins play here). Then the README's
commands for a machine without a package index run as written, in a copy of
the clone and away from the development package tree: installing the
stand-ins and then the project into a fresh environment must give a package
that imports from that environment and passes the test suite.

    ./dev python .ci/check_wheels.py
"""

import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

SOURCE = pathlib.Path(__file__).resolve().parent.parent
BUILD = pathlib.Path(os.environ["QUARNEL_BUILD"])


def run(*command, **options):
    print("+", " ".join(map(str, command)), flush=True)
    subprocess.run(command, check=True, **options)


def wheel_files(wheel):
    with zipfile.ZipFile(wheel) as archive:
        return {name for name in archive.namelist() if ".dist-info/" not in name}


def readme_route():
    """The README's code block that builds without isolation, as shell lines."""
    blocks, block, after_blank = [], None, True
    for line in (SOURCE / "README.md").read_text().splitlines():
        if line.startswith("    ") and (block is not None or after_blank):
            block = block if block is not None else []
            block.append(line[4:])
        elif block is not None and not line.strip():
            block.append("")
        else:
            if block is not None:
                blocks.append(block)
            block = None
        after_blank = not line.strip()
    if block is not None:
        blocks.append(block)
    (route,) = [block for block in blocks if any("--no-build-isolation" in line for line in block)]
    return [line for line in route if line]


def main():
    with tempfile.TemporaryDirectory() as scratch:
        scratch = pathlib.Path(scratch)
        wheels = scratch / "wheels"
        pip_wheel = [sys.executable, "-m", "pip", "wheel", "--quiet", "--no-deps", "--no-build-isolation"]
        run(*pip_wheel, "--wheel-dir", wheels / "platform", SOURCE / "platform")
        run(*pip_wheel, "--wheel-dir", wheels / "native", SOURCE)
        (platform_wheel,) = (wheels / "platform").glob("*.whl")
        (native_wheel,) = (wheels / "native").glob("*.whl")

        standins = {
            path.relative_to(SOURCE / "platform").as_posix()
            for path in (SOURCE / "platform" / "quarnel").rglob("*")
            if path.is_file() and "__pycache__" not in path.parts
        }
        assert wheel_files(platform_wheel) == standins, wheel_files(platform_wheel) ^ standins

        # The extension modules that the development build made, at their package paths.
        extensions = {
            path.relative_to(BUILD / "package").as_posix() for path in (BUILD / "package" / "quarnel").rglob("*.so")
        }
        assert extensions, "the development build made no extension module"
        assert wheel_files(native_wheel) == extensions, wheel_files(native_wheel) ^ extensions

        # The README's route in a copy of the clone (its environment is made
        # there), away from the development package tree, which PYTHONPATH names.
        clone = scratch / "clone"
        shutil.copytree(SOURCE, clone, ignore=shutil.ignore_patterns(".git", "build", ".venv", "__pycache__", "*.glb"))
        clean = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
        route = readme_route()
        print("+ the README's route:", *route, sep="\n    ", flush=True)
        subprocess.run(["bash", "-e", "-x", "-c", "\n".join(route)], cwd=clone, env=clean, check=True)

        environment = clone / ".venv"
        run(environment / "bin" / "python", "-c", "import quarnel.core, quarnel.geometry\n"
            "for module in quarnel.core, quarnel.geometry:\n"
            f"    assert module.__file__.startswith({str(environment)!r}), module.__file__",
            env=clean)
    print("wheels: the native wheel holds only the extension modules; the README's route installs both and passes")


if __name__ == "__main__":
    main()
