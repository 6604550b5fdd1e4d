// The Explicator add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/Explicator/ExplicatorAddOn.h"

#include "Platform/Registry.h"

#include <memory>

namespace {
const std::unique_ptr<TExplicatorAddOn> gExplicatorAddOn =
    std::make_unique<TExplicatorAddOn>(TerrimHome());
}
