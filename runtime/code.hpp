// The code objects that native functions carry, and traceback entries.
#pragma once

#include "function.hpp"

namespace quarnel::runtime {

// The code object of `definition`: an empty body with the parameter layout
// (counts, names, flags) of a `def` with these parameters.
Object make_code(const FunctionDefinition& definition, Handle parameter_names, Handle qualname,
                 const NativeFunction& layout, Handle filename);

// The annotations dict of `definition`: its annotation texts as strings.
Object make_annotations(const FunctionDefinition& definition);

// Adds an entry for `function` to the traceback of the exception being
// raised, naming its qualified name, source file and line, as compiled
// Python modules do. Leaves the exception as it is if the entry cannot be made.
void add_traceback_entry(NativeFunction* function) noexcept;

}  // namespace quarnel::runtime
