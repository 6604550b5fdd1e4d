// The DxfBridge add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/DxfBridge/DxfBridgeAddon.h"

#include <memory>

namespace {
const std::unique_ptr<TDxfBridgeAddon> gDxfBridgeAddon = std::make_unique<TDxfBridgeAddon>();
}
