"""Benchmarks: the native module against plain-Python classes of the same behaviour.

Each ``bench_*.py`` module beside this file defines ``run(report)``; ``report`` is
a :class:`Report` that times callables and prints rows side by side.

    ./dev bench            all benchmarks
    ./dev bench vector     only the modules whose name contains "vector"
"""

import importlib.util
import pathlib
import sys
import timeit

HERE = pathlib.Path(__file__).resolve().parent


class Report:
    """Times pairs of callables and prints the ratio plain / native."""

    def __init__(self, repeat=7):
        self.repeat = repeat

    def best(self, function, number=None):
        """Best time per call, in seconds, over ``repeat`` rounds."""
        timer = timeit.Timer(function)
        if number is None:
            number, _ = timer.autorange()
        return min(timer.repeat(repeat=self.repeat, number=number)) / number

    def section(self, title):
        print(f"\n{title}")
        print(f"  {'operation':<28} {'native':>12} {'plain':>12} {'ratio':>8}")

    def best_pair(self, first, second):
        """Best times per call of two callables, timed in alternating rounds so
        that a slow spell of the machine hits both alike."""
        timers = [timeit.Timer(first), timeit.Timer(second)]
        numbers = [timer.autorange()[0] for timer in timers]
        best = [float("inf"), float("inf")]
        for _ in range(self.repeat):
            for i, timer in enumerate(timers):
                best[i] = min(best[i], timer.timeit(numbers[i]) / numbers[i])
        return best

    def compare(self, name, native, plain, goal=None):
        """Prints one row; ``goal`` is the ratio that native should reach."""
        t_native, t_plain = self.best_pair(native, plain)
        ratio = t_plain / t_native
        mark = ""
        if goal is not None:
            mark = "  ok" if ratio >= goal else f"  below {goal}x"
        print(f"  {name:<28} {t_native * 1e9:>9.0f} ns {t_plain * 1e9:>9.0f} ns {ratio:>7.2f}x{mark}")
        return ratio

    def row(self, name, *cells):
        print(f"  {name:<28} " + " ".join(f"{cell:>12}" for cell in cells))


def main(argv):
    sys.path.insert(0, str(HERE))
    selected = argv[1:]
    report = Report()
    for path in sorted(HERE.glob("bench_*.py")):
        if selected and not any(word in path.stem for word in selected):
            continue
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        module.run(report)


if __name__ == "__main__":
    main(sys.argv)
