"""The Civil 3D binding over the plain handle connection, for benchmarks and tests."""

from __future__ import annotations

from typing import Any

from quarnel.external.landwork.enums import *  # noqa: F401,F403 - re-exported
from quarnel.external.landwork.enums import __all__ as _enum_names

from plain_wirelink import _HandleConnection
from quarnel.external._worker import _WorkerSession

__all__ = ["LandworkConnection", "attach", "connect", *_enum_names]


class LandworkConnection(_HandleConnection):
    """A connection to Civil 3D; obtain it from ``connect`` or ``attach``."""

    _product = "Civil 3D"
    _domain_roots = ("pipe", "roadway")

    @property
    def pipe(self):
        return self._domain_root("pipe")

    @property
    def roadway(self):
        return self._domain_root("roadway")


def connect(timeout: int = 60) -> LandworkConnection:
    return LandworkConnection(_WorkerSession(worker_kind="landwork", timeout=timeout))


def attach(timeout: int = 60) -> LandworkConnection:
    return LandworkConnection(_WorkerSession(worker_kind="landwork", timeout=timeout, mode="attach"))
