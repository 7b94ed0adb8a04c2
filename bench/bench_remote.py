"""Handle proxies and the handle connection: native against plain Python (goal: at least 1.5x).

The session is an in-memory stand-in with a fixed reply, so the figures are
the cost of the connection modules themselves, without any transport.
"""

import plain_landwork
import plain_wirelink
from quarnel.external._wirelink import _Wirelink
from quarnel.external.landwork import landwork

GOAL = 1.5


class FixedSession:
    def __init__(self, reply):
        self.reply = reply

    def open(self):
        return "bench"

    def close(self):
        pass

    def _execute(self, operation):
        return self.reply


def run(report):
    report.section("Remote connection (plain / native; goal >= 1.5x)")
    reply = {"ret": {"__handle__": 5}}
    native = landwork.LandworkConnection(FixedSession(reply))
    plain = plain_landwork.LandworkConnection(FixedSession(reply))
    n_item, p_item = native.ActiveDocument.Surfaces.Item, plain.ActiveDocument.Surfaces.Item
    n_obj, p_obj = _Wirelink(native, (), 3), plain_wirelink._Wirelink(plain, (), 3)
    numbers = [float(i) for i in range(100)]
    n_args = [[n_obj, 1.5, "a", [n_obj, 2]] for _ in range(25)]
    p_args = [[p_obj, 1.5, "a", [p_obj, 2]] for _ in range(25)]
    sentinels = [{"__handle__": i} for i in range(100)]
    cases = [
        ("c.A.B.C (attribute chain)", lambda: native.ActiveDocument.Surfaces.Item,
         lambda: plain.ActiveDocument.Surfaces.Item),
        ("proxy.Item(0) (one call)", lambda: n_item(0), lambda: p_item(0)),
        ("obj.Layer = 'x' (one set)", lambda: setattr(n_obj, "Layer", "x"), lambda: setattr(p_obj, "Layer", "x")),
        ("c.Description = 1", lambda: setattr(native, "Description", 1), lambda: setattr(plain, "Description", 1)),
        ("c.pipe (cached root)", lambda: native.pipe, lambda: plain.pipe),
        ("_encode(100 floats)", lambda: native._encode(numbers), lambda: plain._encode(numbers)),
        ("_encode(nested, proxies)", lambda: native._encode(n_args), lambda: plain._encode(p_args)),
        ("_decode(100 sentinels)", lambda: native._decode(sentinels), lambda: plain._decode(sentinels)),
        ("repr(proxy)", lambda: repr(n_item), lambda: repr(p_item)),
        ("hash(proxy)", lambda: hash(n_item), lambda: hash(p_item)),
    ]
    for name, native_call, plain_call in cases:
        report.compare(name, native_call, plain_call, GOAL)
