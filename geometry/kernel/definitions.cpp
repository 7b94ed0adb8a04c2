// The module body's definitions, in source order.
#include "kernel.hpp"

namespace quarnel::geometry {

// Each table is defined next to its code as `extern const`, so it links here.
extern const rt::ClassSpec vector_class;
extern const rt::ClassSpec gltf_class;
extern const rt::ClassSpec material_class;
extern const rt::ClassSpec transformable_object_class;
extern const rt::ClassSpec group_class;
extern const rt::ClassSpec point_class;
extern const rt::FunctionSpec spherical_to_cartesian_function;
extern const rt::FunctionSpec cartesian_to_spherical_function;
extern const rt::FunctionSpec cylindrical_to_cartesian_function;
extern const rt::FunctionSpec cartesian_to_cylindrical_function;
extern const rt::FunctionSpec translation_matrix_function;
extern const rt::FunctionSpec scaling_matrix_function;
extern const rt::FunctionSpec rotation_matrix_function;
extern const rt::FunctionSpec reflection_matrix_function;
extern const rt::FunctionSpec unit_vector_function;
extern const rt::FunctionSpec mirror_object_function;

const std::vector<rt::Definition>& module_definitions() {
    static const std::vector<rt::Definition> definitions = {
        &vector_class,
        &gltf_class,
        &material_class,
        &transformable_object_class,
        &group_class,
        &point_class,
        &spherical_to_cartesian_function,
        &cartesian_to_spherical_function,
        &cylindrical_to_cartesian_function,
        &cartesian_to_cylindrical_function,
        &translation_matrix_function,
        &scaling_matrix_function,
        &rotation_matrix_function,
        &reflection_matrix_function,
        &unit_vector_function,
        &mirror_object_function,
    };
    return definitions;
}

}  // namespace quarnel::geometry
