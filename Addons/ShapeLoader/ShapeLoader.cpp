// The ShapeLoader add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/ShapeLoader/ShapeAddon.h"

#include <memory>

namespace {
const std::unique_ptr<TShapeAddon> gShapeAddon = std::make_unique<TShapeAddon>();
}
