// The runtime's words that a module's sources use unqualified: its
// reference types, a body's frame and arguments, and the parameters of the
// definition tables. A module's shared header says
// `using namespace quarnel::runtime::vocabulary;`.
#pragma once

#include "definitions.hpp"

namespace quarnel::runtime::vocabulary {

using runtime::Arguments;
using runtime::cls_parameter;
using runtime::Frame;
using runtime::Handle;
using runtime::keyword_only;
using runtime::List;
using runtime::Name;
using runtime::Object;
using runtime::positional;
using runtime::self_parameter;
using runtime::var_keyword;
using runtime::var_positional;
namespace defaults = runtime::defaults;
namespace decorators = runtime::decorators;

}  // namespace quarnel::runtime::vocabulary
