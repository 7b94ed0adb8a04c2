// The module body's definitions, in source order: each class and function
// once, with whether __all__ lists it.
#include "geometry/geometry.hpp"

namespace quarnel::geometry {

// Each table is defined next to its code as `extern const`, so it links here.
extern const rt::ClassDefinition vector_class;
// Defined in gltf.cpp, where the methods sit in an unnamed namespace. This table is the one object
// of that file that the linker has to find.
extern const rt::ClassDefinition gltf_class;
// The type written here must be exactly the type of the definition. A mismatch between
// ClassDefinition and FunctionDefinition is an error that neither compiler nor linker is obliged
// to report, because no common header declares these objects.
extern const rt::ClassDefinition material_class;
// The constructor of this class looks up translation_matrix when it is called, not when the class
// is made. That is why translation_matrix_function may stand far below the class in the vector.
extern const rt::ClassDefinition transformable_object_class;
extern const rt::ClassDefinition group_class;
extern const rt::ClassDefinition point_class;
extern const rt::ClassDefinition line_class;
// A declaration alone compiles even if nothing defines the object, and the link fails once the
// vector refers to it. The reverse slip is silent: an object that is declared but not listed in
// the vector never becomes part of the module. A new definition therefore needs a line here and an
// entry below.
extern const rt::FunctionDefinition calculate_intersection_bounded_line_with_y_function;
extern const rt::FunctionDefinition calculate_intersection_extended_line_with_y_function;
extern const rt::FunctionDefinition line_is_horizontal_function;
extern const rt::FunctionDefinition line_is_vertical_function;
extern const rt::FunctionDefinition between_bounds_function;
extern const rt::FunctionDefinition x_between_bounds_function;
extern const rt::FunctionDefinition y_between_bounds_function;
extern const rt::FunctionDefinition point_is_on_bounded_line_function;
extern const rt::FunctionDefinition calculate_intersection_extended_line_with_x_function;
extern const rt::FunctionDefinition get_line_function_parameters_function;
extern const rt::FunctionDefinition calculate_intersection_extended_lines_function;
extern const rt::FunctionDefinition calculate_intersection_bounded_line_extended_line_function;
extern const rt::FunctionDefinition calculate_intersection_bounded_lines_function;
// The order of these declarations has no effect, only that of the vector. Triangle, for example,
// is declared before the solids here but is listed after solids::arc_revolve_class.
extern const rt::ClassDefinition triangle_class;
extern const rt::ClassDefinition rdwgs_converter_class;
// This and the next three come from conversions.cpp. In the vector they keep the same relative
// order, directly after rdwgs_converter_class.
extern const rt::FunctionDefinition spherical_to_cartesian_function;
extern const rt::FunctionDefinition cartesian_to_spherical_function;
extern const rt::FunctionDefinition cylindrical_to_cartesian_function;
extern const rt::FunctionDefinition cartesian_to_cylindrical_function;
extern const rt::FunctionDefinition translation_matrix_function;
extern const rt::FunctionDefinition scaling_matrix_function;
extern const rt::FunctionDefinition rotation_matrix_function;
extern const rt::FunctionDefinition reflection_matrix_function;
extern const rt::FunctionDefinition unit_vector_function;
extern const rt::FunctionDefinition points_are_coplanar_function;
extern const rt::FunctionDefinition lines_in_same_plane_function;
extern const rt::FunctionDefinition calculate_distance_vector_function;
extern const rt::FunctionDefinition mirror_object_function;
extern const rt::FunctionDefinition circumference_is_clockwise_function;
extern const rt::FunctionDefinition add_point_function;
extern const rt::FunctionDefinition get_vertices_faces_function;
extern const rt::FunctionDefinition find_overlap_function;
extern const rt::ClassDefinition pattern_class;
extern const rt::ClassDefinition linear_pattern_class;
extern const rt::ClassDefinition bidirectional_pattern_class;
extern const rt::ClassDefinition polygon_class;
extern const rt::ClassDefinition triangle_assembly_class;
// Its Python name is _current_next. It finds tee, next and zip when it is called, so its position
// in the vector does not depend on them.
extern const rt::FunctionDefinition current_next_function;
namespace solids {
// These objects belong to quarnel::geometry::solids, and the namespace is part of their linker
// name. Declaring one outside this block would name a different object and leave the reference
// unresolved, so the entries below also carry the solids:: prefix.
extern const rt::ClassDefinition revolve_class;
extern const rt::ClassDefinition line_revolve_class;
extern const rt::ClassDefinition arc_class;
extern const rt::ClassDefinition arc_revolve_class;
extern const rt::FunctionDefinition convert_points_for_lathe_function;
extern const rt::FunctionDefinition volume_cone_function;
extern const rt::FunctionDefinition surface_cone_without_base_function;
extern const rt::FunctionDefinition surface_area_dome_function;
extern const rt::ClassDefinition cartesian_axes_class;
extern const rt::ClassDefinition extrusion_class;
extern const rt::ClassDefinition arc_extrusion_class;
extern const rt::ClassDefinition circular_extrusion_class;
extern const rt::ClassDefinition rectangular_extrusion_class;
extern const rt::ClassDefinition square_beam_class;
extern const rt::ClassDefinition cone_class;
extern const rt::ClassDefinition sphere_class;
extern const rt::ClassDefinition torus_class;
}  // namespace solids
extern const rt::ClassDefinition geo_point_class;
extern const rt::ClassDefinition geo_polyline_class;
extern const rt::ClassDefinition geo_polygon_class;
extern const rt::ClassDefinition mesh_class;
extern const rt::FunctionDefinition parse_vertices_and_faces_function;
extern const rt::ClassDefinition mesh_assembly_class;
extern const rt::FunctionDefinition parse_vertices_and_grouped_faces_function;
extern const rt::FunctionDefinition parse_material_library_function;
// Declared last, yet listed directly after polygon_class, ahead of the cone, sphere and torus
// classes.
extern const rt::ClassDefinition polyline_class;

// Gives the one shared list by reference; callers can read it but not change it.
const std::vector<rt::Definition>& module_definitions() {
    // Built on the first call and kept until the program ends, and C++ makes that first
    // initialisation safe against concurrent calls. Building it inside the function also avoids
    // doing so while this file's own globals are initialised, when tables in other source files
    // might not be constructed yet. Each of the 71 objects declared above appears here once. Every
    // function is internal, and so are three classes: gltf_class, mesh_class and
    // mesh_assembly_class. The other classes are exported, so choosing the wrong wrapper changes
    // what a star import of the module brings in.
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
    // The reference stays valid after the return because the vector has static storage.
    return definitions;
}

}  // namespace quarnel::geometry
