"""Errors that the platform raises on behalf of worker sessions."""

__all__ = ["ExecutionError", "WorkerSessionAttachError", "WorkerSessionError"]


class ExecutionError(Exception):
    """A remote call failed, or the worker refused the member; the message says why."""


class WorkerSessionError(Exception):
    """The worker session was lost or could not be used; it cannot be resumed."""


class WorkerSessionAttachError(WorkerSessionError):
    """Attaching to a running application failed; ``reason`` names the cause.

    Known reasons include "error_attach_no_instance", "error_attach_wrong_product"
    and "error_attach_refused"; the set is open.
    """

    def __init__(self, message, reason):
        super().__init__(message)
        self.reason = reason

    def __reduce__(self):
        return type(self), (str(self), self.reason)
