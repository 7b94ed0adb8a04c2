// The module body's definitions, in source order.
#include "kernel.hpp"

namespace quarnel::geometry {

// Each table is defined next to its code as `extern const`, so it links here.
extern const rt::ClassSpec vector_class;
// @gltf-extern
// @material-extern
// @transformable-extern
// @group-extern
// @point-extern
// @conversions-extern
// @matrices-extern
// @mirror-extern

const std::vector<rt::Definition>& module_definitions() {
    static const std::vector<rt::Definition> definitions = {
        &vector_class,
        // @gltf
        // @material
        // @transformable
        // @group
        // @point
        // @conversions
        // @matrices
        // @mirror
    };
    return definitions;
}

}  // namespace quarnel::geometry
