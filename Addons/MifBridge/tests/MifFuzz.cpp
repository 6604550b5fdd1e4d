// libFuzzer harness of the MIF/MID parser. The input is the MIF text, then,
// after the first NUL byte if there is one, the MID text. Every failure must be
// one of our exceptions; anything else (a crash, a foreign exception, a hang,
// a runaway allocation) is a finding.

#include "Addons/MifBridge/MifScan.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const size_t split = input.find('\0');
    std::istringstream mif(std::string(input.substr(0, split)));
    std::istringstream mid(split == std::string_view::npos ? std::string()
                                                           : std::string(input.substr(split + 1)));
    try {
        TMIFInfo header;
        TMIFMIDParser parser(mif, split == std::string_view::npos ? nullptr : &mid, size % 2 == 1,
                             nullptr, header);
        TMIFScanSummary summary;
        ScanMif(parser, summary);
    } catch (const Exception&) {
    }
    return 0;
}
