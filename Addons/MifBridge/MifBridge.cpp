// The MifBridge add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/MifBridge/MifAddon.h"

#include <memory>

namespace {
const std::unique_ptr<TMifAddon> gMifAddon = std::make_unique<TMifAddon>();
}
