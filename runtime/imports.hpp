// The import statements of a module body, made through the import system.
#pragma once

#include <span>

#include "errors.hpp"

namespace quarnel::runtime {

// `import name`: returns the top-level module bound by the statement.
Object import_module(Handle globals, const char* name);

// `from module import names...` at `level` (0 absolute, 1 the sibling
// package): binds each name in `globals`, in order.
void import_from(Handle globals, const char* module, std::span<const char* const> names, int level = 0);

// `from module import name` returning the value instead of binding it.
Object import_name(Handle globals, const char* module, const char* name, int level = 0);

}  // namespace quarnel::runtime
