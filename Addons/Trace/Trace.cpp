// The tracing add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/Trace/TraceAddOn.h"

#include <memory>

namespace {
const std::unique_ptr<TTraceAddOn> gTraceAddOn = std::make_unique<TTraceAddOn>();
}
