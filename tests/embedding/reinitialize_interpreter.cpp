// Finalizes and re-initializes the interpreter in one process, importing and
// using the geometry module in every round. Exits non-zero when a round fails.
//
// numpy refuses to load twice in one process, so the later rounds give the
// module stand-ins for numpy and trimesh (which its body only imports) and
// use what runs without them.
#include <Python.h>

#include <cstdio>

namespace {

constexpr const char* first_round = R"(
import gc
import quarnel.geometry as geometry
v = geometry.Vector(1.5, 2, 3)
assert (-v).x == -1.5 and v.magnitude > 0
assert tuple(geometry.Point(1, 2)) == (1, 2, 0)
assert geometry.translation_matrix((1, 2, 3))[0, 3] == 1
geometry._GLTF.to_gltf(geometry.Group([]))
gc.collect()
)";

constexpr const char* later_round = R"(
import gc, sys, types
import quarnel
sys.modules["numpy"] = types.ModuleType("numpy")
vendor = types.ModuleType("quarnel._vendor")
vendor.trimesh = types.ModuleType("trimesh")
sys.modules["quarnel._vendor"] = vendor
import quarnel.geometry as geometry
v = geometry.Vector(1.5, 2, 3)
assert (-v).x == -1.5 and (v + v).y == 4 and v.magnitude > 0
assert list(v) == [1.5, 2, 3] and v == geometry.Vector(1.5, 2, 3)
assert geometry.Point(1, 2) == geometry.Point(1, 2) and tuple(geometry.Point(1, 2)) == (1, 2, 0)
try:
    v[3]
except IndexError:
    pass
assert geometry.Vector.__init__.__defaults__ == (0,)
gc.collect()
)";

}  // namespace

int main() {
    for (int round = 0; round < 3; ++round) {
        Py_Initialize();
        if (PyRun_SimpleString(round == 0 ? first_round : later_round) != 0) {
            std::fprintf(stderr, "round %d failed\n", round);
            return 1;
        }
        if (Py_FinalizeEx() < 0) {
            std::fprintf(stderr, "finalization of round %d failed\n", round);
            return 2;
        }
    }
    return 0;
}
