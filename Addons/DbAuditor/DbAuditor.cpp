// The DbAuditor add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/DbAuditor/DbAuditorAddon.h"

#include <memory>

namespace {
const std::unique_ptr<TDbAuditorAddon> gDbAuditorAddon = std::make_unique<TDbAuditorAddon>();
}
