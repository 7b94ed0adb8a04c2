// The module body's definitions, in source order: each class and function
// once, with whether __all__ lists it.
#include "kernel.hpp"

namespace quarnel::geometry {

// Each table is defined next to its code as `extern const`, so it links here.
extern const rt::ClassSpec vector_class;
extern const rt::ClassSpec gltf_class;
extern const rt::ClassSpec material_class;
extern const rt::ClassSpec transformable_object_class;
extern const rt::ClassSpec group_class;
extern const rt::ClassSpec point_class;
extern const rt::ClassSpec line_class;
extern const rt::FunctionSpec calculate_intersection_bounded_line_with_y_function;
extern const rt::FunctionSpec calculate_intersection_extended_line_with_y_function;
extern const rt::FunctionSpec line_is_horizontal_function;
extern const rt::FunctionSpec line_is_vertical_function;
extern const rt::FunctionSpec between_bounds_function;
extern const rt::FunctionSpec x_between_bounds_function;
extern const rt::FunctionSpec y_between_bounds_function;
extern const rt::FunctionSpec point_is_on_bounded_line_function;
extern const rt::FunctionSpec calculate_intersection_extended_line_with_x_function;
extern const rt::FunctionSpec get_line_function_parameters_function;
extern const rt::FunctionSpec calculate_intersection_extended_lines_function;
extern const rt::FunctionSpec calculate_intersection_bounded_line_extended_line_function;
extern const rt::FunctionSpec calculate_intersection_bounded_lines_function;
extern const rt::ClassSpec triangle_class;
extern const rt::ClassSpec rdwgs_converter_class;
extern const rt::FunctionSpec spherical_to_cartesian_function;
extern const rt::FunctionSpec cartesian_to_spherical_function;
extern const rt::FunctionSpec cylindrical_to_cartesian_function;
extern const rt::FunctionSpec cartesian_to_cylindrical_function;
extern const rt::FunctionSpec translation_matrix_function;
extern const rt::FunctionSpec scaling_matrix_function;
extern const rt::FunctionSpec rotation_matrix_function;
extern const rt::FunctionSpec reflection_matrix_function;
extern const rt::FunctionSpec unit_vector_function;
extern const rt::FunctionSpec points_are_coplanar_function;
extern const rt::FunctionSpec lines_in_same_plane_function;
extern const rt::FunctionSpec calculate_distance_vector_function;
extern const rt::FunctionSpec mirror_object_function;
extern const rt::FunctionSpec circumference_is_clockwise_function;
extern const rt::FunctionSpec add_point_function;
extern const rt::FunctionSpec get_vertices_faces_function;
extern const rt::FunctionSpec find_overlap_function;
extern const rt::ClassSpec pattern_class;
extern const rt::ClassSpec linear_pattern_class;
extern const rt::ClassSpec bidirectional_pattern_class;
extern const rt::ClassSpec polygon_class;
extern const rt::ClassSpec triangle_assembly_class;
extern const rt::FunctionSpec current_next_function;
namespace solids {
extern const rt::ClassSpec revolve_class;
extern const rt::ClassSpec line_revolve_class;
extern const rt::ClassSpec arc_class;
extern const rt::ClassSpec arc_revolve_class;
extern const rt::FunctionSpec convert_points_for_lathe_function;
extern const rt::FunctionSpec volume_cone_function;
extern const rt::FunctionSpec surface_cone_without_base_function;
extern const rt::FunctionSpec surface_area_dome_function;
extern const rt::ClassSpec cartesian_axes_class;
extern const rt::ClassSpec extrusion_class;
extern const rt::ClassSpec arc_extrusion_class;
extern const rt::ClassSpec circular_extrusion_class;
extern const rt::ClassSpec rectangular_extrusion_class;
extern const rt::ClassSpec square_beam_class;
extern const rt::ClassSpec cone_class;
extern const rt::ClassSpec sphere_class;
extern const rt::ClassSpec torus_class;
}  // namespace solids
extern const rt::ClassSpec geo_point_class;
extern const rt::ClassSpec geo_polyline_class;
extern const rt::ClassSpec geo_polygon_class;
extern const rt::ClassSpec mesh_class;
extern const rt::FunctionSpec parse_vertices_and_faces_function;
extern const rt::ClassSpec mesh_assembly_class;
extern const rt::FunctionSpec parse_vertices_and_grouped_faces_function;
extern const rt::FunctionSpec parse_material_library_function;
extern const rt::ClassSpec polyline_class;

const std::vector<rt::Definition>& module_definitions() {
    static const std::vector<rt::Definition> definitions = {
        rt::exported(vector_class),
        rt::internal(gltf_class),
        rt::exported(material_class),
        rt::exported(transformable_object_class),
        rt::exported(group_class),
        rt::exported(point_class),
        rt::exported(line_class),
        rt::internal(calculate_intersection_bounded_line_with_y_function),
        rt::internal(calculate_intersection_extended_line_with_y_function),
        rt::internal(line_is_horizontal_function),
        rt::internal(line_is_vertical_function),
        rt::internal(between_bounds_function),
        rt::internal(x_between_bounds_function),
        rt::internal(y_between_bounds_function),
        rt::internal(point_is_on_bounded_line_function),
        rt::internal(calculate_intersection_extended_line_with_x_function),
        rt::internal(get_line_function_parameters_function),
        rt::internal(calculate_intersection_extended_lines_function),
        rt::internal(calculate_intersection_bounded_line_extended_line_function),
        rt::internal(calculate_intersection_bounded_lines_function),
        rt::exported(solids::revolve_class),
        rt::exported(solids::line_revolve_class),
        rt::exported(solids::arc_class),
        rt::exported(solids::arc_revolve_class),
        rt::exported(triangle_class),
        rt::exported(solids::cartesian_axes_class),
        rt::exported(rdwgs_converter_class),
        rt::internal(spherical_to_cartesian_function),
        rt::internal(cartesian_to_spherical_function),
        rt::internal(cylindrical_to_cartesian_function),
        rt::internal(cartesian_to_cylindrical_function),
        rt::exported(solids::extrusion_class),
        rt::exported(solids::arc_extrusion_class),
        rt::exported(solids::circular_extrusion_class),
        rt::exported(solids::rectangular_extrusion_class),
        rt::exported(solids::square_beam_class),
        rt::internal(points_are_coplanar_function),
        rt::internal(lines_in_same_plane_function),
        rt::internal(calculate_distance_vector_function),
        rt::internal(solids::convert_points_for_lathe_function),
        rt::internal(translation_matrix_function),
        rt::internal(scaling_matrix_function),
        rt::internal(rotation_matrix_function),
        rt::internal(reflection_matrix_function),
        rt::internal(unit_vector_function),
        rt::internal(mirror_object_function),
        rt::internal(solids::volume_cone_function),
        rt::internal(solids::surface_cone_without_base_function),
        rt::internal(solids::surface_area_dome_function),
        rt::internal(circumference_is_clockwise_function),
        rt::internal(add_point_function),
        rt::internal(get_vertices_faces_function),
        rt::internal(find_overlap_function),
        rt::exported(pattern_class),
        rt::exported(linear_pattern_class),
        rt::exported(bidirectional_pattern_class),
        rt::exported(polygon_class),
        rt::exported(polyline_class),
        rt::exported(solids::cone_class),
        rt::exported(solids::sphere_class),
        rt::exported(solids::torus_class),
        rt::exported(triangle_assembly_class),
        rt::internal(current_next_function),
        rt::exported(geo_point_class),
        rt::exported(geo_polyline_class),
        rt::exported(geo_polygon_class),
        rt::internal(mesh_class),
        rt::internal(parse_vertices_and_faces_function),
        rt::internal(mesh_assembly_class),
        rt::internal(parse_vertices_and_grouped_faces_function),
        rt::internal(parse_material_library_function),
    };
    return definitions;
}

}  // namespace quarnel::geometry
