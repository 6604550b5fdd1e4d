// The LabelPlacer add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/LabelPlacer/LabelPlacerAddOn.h"

#include <memory>

namespace {
const std::unique_ptr<TLabelPlacerAddOn> gLabelPlacerAddOn = std::make_unique<TLabelPlacerAddOn>();
}
