// The grid merge of triangle corners gives exactly the scan's vertices and faces.
#include <cmath>
#include <limits>
#include <random>

#include "geometry/meshes/numeric/vertex_merge.hpp"
#include "tests/numeric/check.hpp"

using namespace quarnel::geometry::numeric;

namespace {

constexpr Tolerance package{1e-9, 1e-4};

bool same(const MergedMesh& a, const MergedMesh& b) {
    return a.faces == b.faces && a.stored_corners == b.stored_corners;
}

// Corners on a coarse lattice, jittered by about the tolerance, so that many
// corners are near-duplicates of several stored vertices at once.
std::vector<Corner> jittered_mesh(std::mt19937_64& random, std::size_t triangles, double spacing,
                                  double jitter, double offset) {
    std::uniform_int_distribution<int> lattice(0, 6);
    std::uniform_real_distribution<double> noise(-jitter, jitter);
    std::vector<Corner> corners;
    for (std::size_t i = 0; i < 3 * triangles; ++i) {
        corners.push_back({offset + lattice(random) * spacing + noise(random),
                           offset + lattice(random) * spacing + noise(random),
                           lattice(random) % 2 * spacing + noise(random)});
    }
    return corners;
}

void random_meshes_agree() {
    std::mt19937_64 random(20261227);
    for (int round = 0; round < 300; ++round) {
        std::size_t triangles = 1 + round % 40;
        double spacing = round % 3 == 0 ? 1e-4 : 1.0;
        double jitter = round % 2 == 0 ? 1.5e-4 : 3e-5;
        double offset = round % 5 == 0 ? 1e6 : 0.0;
        auto corners = jittered_mesh(random, triangles, spacing, jitter, offset);
        CHECK(same(merge(corners, package), merge_by_scan(corners, package)));
        Tolerance relative_only{1e-6, 0.0};
        CHECK(same(merge(corners, relative_only), merge_by_scan(corners, relative_only)));
    }
}

void scan_rules() {
    // Two triangles sharing an edge merge into four vertices.
    std::vector<Corner> square = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    MergedMesh mesh = merge(square, package);
    CHECK((mesh.faces == std::vector<std::int64_t>{0, 1, 2, 1, 3, 2}));
    CHECK((mesh.stored_corners == std::vector<std::size_t>{0, 1, 2, 4}));
    // Corners of one triangle never merge with each other; a later triangle
    // whose corners 1 and 2 both equal one vertex gives it to corner 1 only.
    std::vector<Corner> twins = {{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {2, 0, 0}};
    mesh = merge(twins, package);
    CHECK((mesh.faces == std::vector<std::int64_t>{0, 1, 2, 2, 3, 4}));
    CHECK(same(mesh, merge_by_scan(twins, package)));
    // A corner within tolerance of two stored vertices takes the later one.
    std::vector<Corner> between = {{0, 0, 0},      {1.5e-4, 0, 0}, {5, 5, 5},
                                   {0.8e-4, 0, 0}, {7, 0, 0},      {8, 0, 0}};
    mesh = merge(between, package);
    CHECK(mesh.faces[3] == 1);
    CHECK(same(mesh, merge_by_scan(between, package)));
}

void special_values() {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    std::vector<Corner> corners = {{inf, 0, 0},    {nan, 0, 0},  {-inf, 1, 1},  {inf, 0, 0},
                                   {nan, 0, 0},    {-inf, 1, 1}, {1e300, 0, 0}, {1e300 * (1 + 1e-10), 0, 0},
                                   {-1e-300, 0, 0}};
    MergedMesh mesh = merge(corners, package);
    CHECK(same(mesh, merge_by_scan(corners, package)));
    CHECK(mesh.faces[3] == 0 && mesh.faces[5] == 2 && mesh.faces[4] == 3);
    // Exact comparison (no tolerance at all) takes the scan and still agrees.
    Tolerance exact{0.0, 0.0};
    CHECK(same(merge(corners, exact), merge_by_scan(corners, exact)));
}

void separate_corners() {
    MergedMesh mesh = separate(2);
    CHECK((mesh.faces == std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    CHECK(mesh.stored_corners.size() == 6 && mesh.stored_corners[5] == 5);
}

// A poll that says stop the third time it is asked.
int polls = 0;
bool stop_at_third_poll() { return ++polls == 3; }

// An interrupted merge stops between triangles (or inside one, which it then
// leaves out): what it holds is the merge of the first triangles.
void interrupted_merges_hold_whole_triangles() {
    std::mt19937_64 random(7);
    auto corners = jittered_mesh(random, 200, 1.0, 1.5e-4, 0.0);
    Tolerance scanned{0.9, 0.0};  // no cell width bounds it: the scan
    for (Tolerance tolerance : {package, scanned}) {
        polls = 0;
        Interrupt interrupt(stop_at_third_poll, 16);
        MergedMesh partial = merge(corners, tolerance, interrupt);
        CHECK(interrupt.stopped() && polls == 3);
        CHECK(partial.faces.size() % 3 == 0);
        std::size_t whole = partial.faces.size() / 3;
        CHECK(whole > 0 && whole < 200);
        CHECK(same(partial, merge_by_scan(std::span<const Corner>(corners.data(), 3 * whole), tolerance)));
    }
    // the grid counts one step per triangle
    polls = 0;
    Interrupt interrupt(stop_at_third_poll, 16);
    CHECK(merge(corners, package, interrupt).faces.size() == 3 * 47);
}

void isclose_matches_math() {
    CHECK(isclose(1.0, 1.0 + 1e-5, package));
    CHECK(!isclose(1.0, 1.0 + 2e-4, package));
    CHECK(isclose(1e9, 1e9 + 0.9, {1e-9, 0.0}));
    CHECK(!isclose(std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN(),
                   package));
}

}  // namespace

int main() {
    random_meshes_agree();
    scan_rules();
    special_values();
    separate_corners();
    interrupted_merges_hold_whole_triangles();
    isclose_matches_math();
    return quarnel::native_test::report();
}
