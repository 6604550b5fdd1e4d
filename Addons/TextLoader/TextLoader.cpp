// The TextLoader add-on library: its one add-on object lives while the library
// is loaded.
#include "Addons/TextLoader/TextLoaderAddon.h"

#include <memory>

namespace {
const std::unique_ptr<TTextLoaderAddon> gTextLoaderAddon = std::make_unique<TTextLoaderAddon>();
}
