"""The command's two ways of ending early: a fault reported in one line with its exit status, and a
stop by a signal."""


class Failure(Exception):
    """A fault to report in one line and exit with the status given (2 by default)."""

    def __init__(self, message, status=2):
        Exception.__init__(self, message)
        self.status = status


class Interrupted(Exception):
    """The run was stopped by a signal."""


def raise_interrupted(signum, frame):
    raise Interrupted()
