import copy
import inspect
import io
import pickle
import warnings

import numpy as np
import pytest

from quarnel.core import (
    ISCLOSE_ATOL,
    ISCLOSE_RTOL,
    Color,
    File,
    _removed_argument_deprecation,
    _renamed_argument_deprecation,
)


# --- Color ------------------------------------------------------------------


class TestColor:
    @pytest.mark.parametrize("rgb", [(0, 0, 0), (221, 221, 221), (255, 0, 128), (1, 2, 3)])
    def test_is_the_tuple_of_its_components(self, rgb):
        color = Color(*rgb)
        assert isinstance(color, tuple)
        assert color == rgb and rgb == color
        assert hash(color) == hash(rgb)
        assert (color.r, color.g, color.b) == rgb
        r, g, b = color
        assert (r, g, b) == rgb
        assert repr(color) == f"Color({rgb[0]}, {rgb[1]}, {rgb[2]})"

    def test_numpy_integers_become_plain_ints(self):
        color = Color(np.uint8(200), np.int64(0), 7)
        assert color == (200, 0, 7)
        assert all(type(component) is int for component in color)

    @pytest.mark.parametrize(
        "rgb, error",
        [
            ((-1, 0, 0), ValueError),
            ((0, 256, 0), ValueError),
            ((0, 0, 1000), ValueError),
            ((0.0, 0, 0), TypeError),
            ((0, 12.5, 0), TypeError),
            ((0, 0, "255"), TypeError),
            ((None, 0, 0), TypeError),
            ((True, 0, 0), TypeError),
        ],
    )
    def test_rejects_components_that_are_not_ints_from_0_to_255(self, rgb, error):
        with pytest.raises(error):
            Color(*rgb)

    @pytest.mark.parametrize("args", [(), (1, 2), (1, 2, 3, 4), ((1, 2, 3),)])
    def test_takes_exactly_three_components(self, args):
        with pytest.raises(TypeError):
            Color(*args)

    def test_is_immutable(self):
        color = Color(1, 2, 3)
        with pytest.raises(AttributeError):
            color.r = 5
        with pytest.raises(AttributeError):
            color.alpha = 1

    def test_black(self):
        black = Color.black()
        assert type(black) is Color
        assert black == (0, 0, 0)

    def test_black_on_a_subclass_gives_the_subclass(self):
        class Shade(Color):
            pass

        assert type(Shade.black()) is Shade

    @pytest.mark.parametrize(
        "duplicate",
        [copy.copy, copy.deepcopy]
        + [
            pytest.param(lambda c, p=p: pickle.loads(pickle.dumps(c, protocol=p)), id=f"pickle-{p}")
            for p in range(pickle.HIGHEST_PROTOCOL + 1)
        ],
    )
    def test_copies_are_equal_colors(self, duplicate):
        original = Color(12, 34, 56)
        duplicate = duplicate(original)
        assert type(duplicate) is Color
        assert duplicate == original
        assert duplicate.b == 56

    def test_deepcopy_of_a_structure_holding_a_color(self):
        defaults = {"color": Color(221, 221, 221)}
        copied = copy.deepcopy(defaults)
        assert type(copied["color"]) is Color and copied == defaults


class TestHexToRgb:
    @pytest.mark.parametrize(
        "text, rgb",
        [
            ("#dddddd", (221, 221, 221)),
            ("dddddd", (221, 221, 221)),
            ("#FF0080", (255, 0, 128)),
            ("#0a0B0c", (10, 11, 12)),
            ("#000000", (0, 0, 0)),
            ("#fff", (255, 255, 255)),
            ("abc", (170, 187, 204)),
            ("#F08", (255, 0, 136)),
        ],
    )
    def test_reads_long_and_short_forms(self, text, rgb):
        result = Color.hex_to_rgb(text)
        assert type(result) is tuple
        assert result == rgb
        assert all(type(component) is int for component in result)

    @pytest.mark.parametrize(
        "text",
        [
            "",
            "#",
            "#ff",
            "#ffff",
            "#fffff",
            "#fffffff",
            "#ffffffff",
            "#ggg",
            "#12345g",
            "##fff",
            " #fff",
            "#fff\n",
            "0xffffff",
            "#+f+f+f",
            "#f_f_f_",
            "#\u0661\u0662\u0663",  # non-ASCII digits
            "red",
        ],
    )
    def test_rejects_other_text(self, text):
        with pytest.raises(ValueError, match="hex colour"):
            Color.hex_to_rgb(text)

    @pytest.mark.parametrize("value", [None, b"#ffffff", 0xFFFFFF, (255, 255, 255)])
    def test_rejects_non_text(self, value):
        with pytest.raises(TypeError):
            Color.hex_to_rgb(value)

    def test_result_makes_a_color(self):
        assert Color(*Color.hex_to_rgb("#102030")) == Color(16, 32, 48)


# --- File -------------------------------------------------------------------


class TestFile:
    @pytest.fixture
    def file(self):
        return File()

    def test_new_file_is_empty(self, file):
        assert file.getvalue() == b""

    @pytest.mark.parametrize(
        "chunks, content",
        [
            ([b"glTF\x02\x00\x00\x00"], b"glTF\x02\x00\x00\x00"),
            ([b"ab", bytearray(b"cd"), memoryview(b"ef")], b"abcdef"),
            ([b""], b""),
            ([], b""),
        ],
    )
    def test_holds_what_was_written(self, file, chunks, content):
        with file.open_binary() as stream:
            for chunk in chunks:
                stream.write(chunk)
        assert file.getvalue() == content
        assert type(file.getvalue()) is bytes

    def test_stream_is_a_writable_binary_stream(self, file):
        with file.open_binary() as stream:
            assert isinstance(stream, io.BufferedIOBase)
            assert stream.writable()
            assert stream.write(b"1234") == 4

    def test_opening_again_replaces_the_content(self, file):
        with file.open_binary() as stream:
            stream.write(b"first, longer content")
        with file.open_binary() as stream:
            stream.write(b"second")
        assert file.getvalue() == b"second"

    def test_content_changes_only_when_the_block_ends(self, file):
        with file.open_binary() as stream:
            stream.write(b"old")
        with file.open_binary() as stream:
            stream.write(b"new")
            assert file.getvalue() == b"old"
        assert file.getvalue() == b"new"

    @pytest.mark.parametrize("data", ["text", 7, None, [1, 2, 3]])
    def test_write_of_non_bytes_raises_and_keeps_the_content(self, file, data):
        with file.open_binary() as stream:
            stream.write(b"kept")
        with pytest.raises(TypeError):
            with file.open_binary() as stream:
                stream.write(b"lost")
                stream.write(data)
        assert file.getvalue() == b"kept"

    def test_error_in_the_block_propagates_and_keeps_the_content(self, file):
        class Boom(Exception):
            pass

        with pytest.raises(Boom):
            with file.open_binary() as stream:
                stream.write(b"partial")
                raise Boom
        assert file.getvalue() == b""

    def test_stream_is_closed_after_the_block(self, file):
        with file.open_binary() as stream:
            stream.write(b"x")
        with pytest.raises(ValueError):
            stream.write(b"y")
        assert file.getvalue() == b"x"

    def test_files_are_independent(self):
        first, second = File(), File()
        with first.open_binary() as stream:
            stream.write(b"one")
        assert second.getvalue() == b""

    def test_from_data_copies_the_bytes(self):
        data = bytearray(b"abc")
        file = File.from_data(data)
        data[0] = ord("z")
        assert file.getvalue() == b"abc"

    def test_from_data_rejects_text(self):
        with pytest.raises(TypeError):
            File.from_data("abc")


# --- tolerances -------------------------------------------------------------


@pytest.mark.parametrize("tolerance", [ISCLOSE_ATOL, ISCLOSE_RTOL])
def test_tolerances_are_non_negative_floats(tolerance):
    assert type(tolerance) is float and tolerance >= 0


# --- deprecation decorators -------------------------------------------------


def _configure(self, name=None, density=None, *, kind="standard", gloss=1.0):
    """Set up the paint."""
    return (name, density, kind, gloss)


class Paint:
    # Like a constructor that renamed `old_gloss` to `gloss` and made the
    # former third positional argument `kind` keyword-only.
    configure = _renamed_argument_deprecation("old_gloss", "gloss", 87)(
        _removed_argument_deprecation("kind", 3, 87)(_configure)
    )

    @_renamed_argument_deprecation("old_a", "a", 87)
    @_renamed_argument_deprecation("old_b", "b", 87)
    @_removed_argument_deprecation("mode", 2, 87)
    def __init__(self, first=None, *, mode="x", a=0, b=0):
        """Make a paint."""
        self.state = (first, mode, a, b)


@pytest.fixture
def paint():
    return Paint()


@pytest.fixture
def deprecations():
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        yield caught


def _no_warnings(call):
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        return call()


class TestDecoratedMethods:
    def test_binds_as_a_method(self, paint):
        bound = paint.configure
        assert inspect.ismethod(bound) and bound.__self__ is paint
        assert paint.configure("n") == ("n", None, "standard", 1.0)

    @pytest.mark.parametrize(
        "function, qualname, doc",
        [
            (Paint.configure, "_configure", "Set up the paint."),
            (Paint.__init__, "Paint.__init__", "Make a paint."),
        ],
    )
    def test_keeps_the_function_metadata(self, function, qualname, doc):
        assert function.__name__ == qualname.rpartition(".")[2]
        assert function.__qualname__ == qualname
        assert function.__doc__ == doc
        assert function.__module__ == __name__
        original = inspect.unwrap(function)
        assert original is not function
        assert inspect.signature(function) == inspect.signature(original)

    def test_wraps_the_given_function(self):
        assert Paint.configure.__wrapped__.__wrapped__ is _configure

    def test_keeps_annotations_stored_as_a_dict(self):
        def function(value, *, other=None):
            return value

        annotations = {"value": "float", "other": "'Paint'", "return": "None"}
        function.__annotations__ = annotations
        wrapped = _renamed_argument_deprecation("old", "other", 87)(
            _removed_argument_deprecation("extra", 1, 87)(function)
        )
        assert wrapped.__annotations__ == annotations

    def test_keeps_lazy_annotations(self):
        def function(value: "float") -> int:
            return value

        wrapped = _removed_argument_deprecation("extra", 1, 87)(function)
        assert wrapped.__annotations__ == {"value": "float", "return": int}

    @pytest.mark.parametrize(
        "args, kwargs",
        [
            ((), {}),
            (("n",), {}),
            (("n", 2.5), {}),
            ((), {"name": "n", "density": 2.5}),
            (("n",), {"gloss": 0.2}),
            ((), {"kind": "glossy"}),
            (("n", 2.5), {"kind": "glossy", "gloss": 0.0}),
        ],
    )
    def test_passes_other_calls_through_unchanged(self, paint, args, kwargs):
        result = _no_warnings(lambda: paint.configure(*args, **kwargs))
        assert result == _configure(paint, *args, **kwargs)

    @pytest.mark.parametrize(
        "args, kwargs",
        [
            (("n", 1.0, "k", "extra"), {}),
            ((), {"colour": "red"}),
            (("n",), {"name": "m"}),
        ],
    )
    def test_calls_the_function_rejects_still_fail(self, paint, deprecations, args, kwargs):
        with pytest.raises(TypeError):
            paint.configure(*args, **kwargs)


class TestRenamedArgument:
    def test_former_keyword_is_passed_as_the_present_one(self, paint, deprecations):
        assert paint.configure("n", old_gloss=0.25) == ("n", None, "standard", 0.25)
        [warning] = deprecations
        assert warning.category is DeprecationWarning
        message = str(warning.message)
        assert "'old_gloss'" in message and "'gloss'" in message and "87" in message

    def test_both_names_is_an_error(self, paint, deprecations):
        with pytest.raises(TypeError, match="'old_gloss'.*'gloss'"):
            paint.configure(old_gloss=0.25, gloss=0.5)

    def test_former_keywords_of_stacked_decorators(self, deprecations):
        paint = Paint("p", old_a=1, old_b=2)
        assert paint.state == ("p", "x", 1, 2)
        assert sorted(str(w.message).split("'")[1] for w in deprecations) == ["old_a", "old_b"]

    def test_warning_points_at_the_caller(self, deprecations):
        Paint(old_b=2)  # through the outer wrapper and the constructor call
        [warning] = deprecations
        assert warning.filename == __file__

    def test_same_names_are_refused(self):
        with pytest.raises(ValueError):
            _renamed_argument_deprecation("gloss", "gloss", 87)


class TestRemovedArgument:
    @pytest.mark.parametrize(
        "args, kwargs, expected",
        [
            (("n", 1.0, "glossy"), {}, ("n", 1.0, "standard", 1.0)),
            (("n", 1.0, None), {"gloss": 0.5}, ("n", 1.0, "standard", 0.5)),
        ],
    )
    def test_positional_argument_is_dropped(self, paint, deprecations, args, kwargs, expected):
        assert paint.configure(*args, **kwargs) == expected
        [warning] = deprecations
        assert warning.category is DeprecationWarning
        assert "'kind'" in str(warning.message) and "87" in str(warning.message)
        assert warning.filename == __file__

    def test_dropped_together_with_a_renamed_keyword(self, deprecations):
        paint = Paint("p", "legacy-mode", old_a=3)
        assert paint.state == ("p", "x", 3, 0)
        assert len(deprecations) == 2

    def test_positional_and_keyword_is_an_error(self, paint, deprecations):
        with pytest.raises(TypeError, match="'kind'"):
            paint.configure("n", 1.0, "glossy", kind="matte")

    def test_position_counts_from_the_first_argument_of_a_function(self, deprecations):
        @_removed_argument_deprecation("scale", 1, 87)
        def area(width, height=2, *, scale=None):
            return width * height

        assert area(3, 10) == 6
        assert area(3, height=10) == 30
        assert len(deprecations) == 1

    @pytest.mark.parametrize("position", [-1, 1.0, "4", True, None])
    def test_invalid_position_is_refused(self, position):
        with pytest.raises(ValueError):
            _removed_argument_deprecation("kind", position, 87)
