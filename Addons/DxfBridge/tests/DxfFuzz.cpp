// libFuzzer harness of the DXF reader: the scan pass and then the import pass
// over the input, read with the OEM switch when its size is odd. Every failure
// must be one of our exceptions; anything else (a crash, a foreign exception,
// a hang, a runaway allocation or recursion) is a finding.

#include "Addons/DxfBridge/ACAD13.h"

#include <cstddef>
#include <cstdint>
#include <sstream>

namespace {

// Takes what a real client takes, so the shapes are walked too.
class TFuzzClient : public TDxfImportClient {
public:
    void ObjectRead(TDxfReader&, TDxfImportObject& object) override {
        for (const TDxfImportShape& shape : object.Shapes) {
            TDRect bounds;
            shape.Contour->GetBounds(bounds);
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::istringstream stream(std::string(reinterpret_cast<const char*>(data), size));
    try {
        // A small buffer: lines and seeks cross refills.
        TDxfReader reader(stream, 64);
        reader.SetOemToAnsi(size % 2 == 1);
        TDxfFile file;
        file.Read(reader);
        TFuzzClient client;
        reader.SeekGroup(file.EntitiesPosition());
        file.Import(reader, 0, client, "ENDSEC");
    } catch (const Exception&) {
    }
    return 0;
}
