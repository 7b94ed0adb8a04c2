"""Builds both wheels and checks that they install side by side.

The project's wheel must hold only the extension modules (no file of the
SDK's own, which the platform stand-ins play here), and installing the
stand-ins and then the project into one environment must give a package that
imports and passes the test suite.

    ./dev python .ci/check_wheels.py
"""

import os
import pathlib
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

        # Away from the development package tree, which PYTHONPATH names.
        clean = {key: value for key, value in os.environ.items() if key != "PYTHONPATH"}
        environment = scratch / "env"
        run(sys.executable, "-m", "venv", "--system-site-packages", environment, env=clean)
        python = environment / "bin" / "python"
        pip_install = [python, "-m", "pip", "install", "--quiet", "--no-deps", "--no-index"]
        run(*pip_install, platform_wheel, env=clean)
        run(*pip_install, native_wheel, env=clean)

        run(python, "-c", "import quarnel.core, quarnel.geometry; "
            f"assert quarnel.geometry.__file__.startswith({str(environment)!r}), quarnel.geometry.__file__",
            env=clean)
        run(python, "-m", "pytest", "-q", "-p", "no:cacheprovider", "tests", cwd=SOURCE, env=clean)
    print("wheels: the native wheel holds only the extension modules; both install and pass the suite")


if __name__ == "__main__":
    main()
