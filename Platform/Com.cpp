/*
 * Text and random forms of the GUID declared in Com.h: parsing that throws on bad text, formatting
 * in the registry form, and version 4 generation from a per-thread generator.
 */
#include "Platform/Com.h"

#include "Platform/Exceptions.h"

#include <cstdio>
#include <random>

GUID StringToGUID(std::string_view text) {
    if (const std::optional<GUID> guid = TryStringToGUID(text)) return *guid;
    throw EConvertError("'" + std::string(text) + "' is not a valid GUID");
}

std::string GUIDToString(const GUID& g) {
    // Holds the 38 characters of the registry form plus the terminating null.
    char text[39];
    std::snprintf(text, sizeof text, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1,
                  g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4],
                  g.Data4[5], g.Data4[6], g.Data4[7]);
    return text;
}

GUID CreateGUID() {
    // Seeded once per thread from random_device; thread_local gives each thread its own generator,
    // so no state is shared between threads.
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    const std::uint64_t high = generator();
    const std::uint64_t low = generator();
    GUID g{};
    g.Data1 = static_cast<std::uint32_t>(high >> 32);
    g.Data2 = static_cast<std::uint16_t>(high >> 16);
    // Version 4 (random) and the RFC 4122 variant, as the system generator gives.
    g.Data3 = static_cast<std::uint16_t>((high & 0x0FFF) | 0x4000);
    for (int k = 0; k < 8; ++k)
        g.Data4[k] = static_cast<std::uint8_t>(low >> (56 - 8 * k));
    g.Data4[0] = static_cast<std::uint8_t>((g.Data4[0] & 0x3F) | 0x80);
    return g;
}
