"""The readers' C++ handling of ASCII lines gives exactly what the interpreter's split(), float() and int() give.

Exact str lines of ASCII text are split and converted in C++; every other
line (str subclasses, non-ASCII text) goes through the objects' own
methods. Both must agree with the plain-Python readers bit for bit, errors
included.
"""

import io
import random
import struct

import pytest

import plain_obj
import quarnel.geometry as geometry

READERS = ["_parse_vertices_and_faces_from_obj", "_parse_vertices_and_grouped_faces_from_obj",
           "_parse_obj_material_library"]


class Line(str):
    """A str subclass: its lines take the object path."""


def outcome(reader, lines):
    try:
        return ("ok", canonical(reader(Lines(lines))))
    except Exception as error:  # the exact type and message are compared
        return (type(error), str(error))


class Lines:
    def __init__(self, lines):
        self.lines = lines

    def readlines(self):
        return list(self.lines)


def canonical(value):
    """Floats by their bits, so -0.0 and NaN compare exactly."""
    if isinstance(value, float):
        return ("float", struct.pack("<d", value))
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, [canonical(v) for v in value])
    if isinstance(value, dict):
        return [(k, canonical(v)) for k, v in value.items()]
    return (type(value).__name__, value)


NUMBERS = ["0", "-0", "1", "+2", "-3.5", ".25", "7.", "1e3", "1E-3", "-2.5e+2", "1_000", "0.1", "inf", "-Infinity",
           "nan", "NaN", "1e400", "-1e-400", "4.9e-324", "123456789012345678901234567890", "0x10", "1.2.3", "e5", "١٢",
           "12345678901234567890", "x", "", "1e", "--1"]
CORNERS = ["1", "2", "3", "-1", "-2", "0", "4/1", "2//3", "3/1/2", "+1", "1_0", "٣", "99999999999999999999", "/1",
           "1.0", "-9"]
KEYWORDS = ["v", "f", "g", "usemtl", "newmtl", "Kd", "Ka", "Ks", "Ns", "d", "Tr", "Ni", "illum", "vt", "#", "V", "o"]
SPACES = [" ", "  ", "\t", "\x0b", "\x1c", " \r"]


def random_line(rng):
    keyword = rng.choice(KEYWORDS)
    pool = CORNERS if keyword == "f" else NUMBERS if keyword not in ("g", "usemtl", "newmtl") else ["a", "b", "c d"]
    words = [keyword] + [rng.choice(pool) for _ in range(rng.choice([0, 1, 2, 3, 3, 3, 4, 5]))]
    return rng.choice(["", " "]) + rng.choice(SPACES).join(words) + rng.choice(["", "\n", "\r\n", " \n"])


@pytest.mark.parametrize("seed", range(40))
@pytest.mark.parametrize("name", READERS)
def test_random_texts_match_the_plain_readers(seed, name):
    rng = random.Random(seed)
    vertices = [f"v {rng.uniform(-1e3, 1e3)!r} {rng.uniform(-1, 1):.17g} {rng.randint(-5, 5)}\n" for _ in range(6)]
    lines = vertices + [random_line(rng) for _ in range(rng.randint(1, 12))]
    native, plain = getattr(geometry, name), getattr(plain_obj, name)
    expected = outcome(plain, lines)
    assert outcome(native, lines) == expected
    # the same lines as str subclasses take the object path
    assert outcome(native, [Line(line) for line in lines]) == expected


@pytest.mark.parametrize("name", READERS)
def test_non_ascii_lines_split_on_unicode_whitespace(name):
    lines = ["v\u00a01 2\u20033\n", "v 4 5 6\u3000\n", "v 7 8 9\n", "f 1\u2028 2 3\n", "newmtl é\n", "Kd 1 0 0\n",
             "usemtl é\n", "f 3 2 1\n"]
    assert outcome(getattr(geometry, name), lines) == outcome(getattr(plain_obj, name), lines)


def test_mixed_float_texts_round_exactly():
    rng = random.Random(5)
    values = [rng.uniform(-1, 1) * 10 ** rng.randint(-30, 30) for _ in range(2000)]
    texts = [f"{v:.{rng.randint(1, 20)}g}" for v in values] + [repr(v) for v in values]
    lines = [f"v {a} {b} {c}\n" for a, b, c in zip(texts[0::3], texts[1::3], texts[2::3])]
    vertices, _ = geometry._parse_vertices_and_faces_from_obj(io.StringIO("".join(lines)))
    expected = [[float(t) for t in line.split()[1:4]] for line in lines]
    assert canonical(vertices) == canonical(expected)
