#pragma once

#include "text/trace.h"

namespace oskavin::ui {

// The program's trace, as the screens' code names it.
using oskavin::trace;
using oskavin::trace_failure;
using oskavin::trace_system_failure;

} // namespace oskavin::ui
