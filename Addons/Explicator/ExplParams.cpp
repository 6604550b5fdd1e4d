/*
 * Lists the parameters in two tables of member pointers, one for booleans and one for texts.
 * Reading and writing walk the same names in the same order, so a new field needs only one table
 * entry. ReadExplParams starts from the defaults and overwrites only values that are present and
 * valid. TakeOverExplParams assigns the chosen parameters before it tries to save them.
 */
#include "Addons/Explicator/ExplParams.h"

#include "Platform/Registry.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

// Together with "0", this gives the fifteen patterns.
constexpr int kMaxPatternDecimals = 14;

struct TBoolField {
    const char* Name;
    bool TExplParams::*Field;
};
// Each name is both the registry value name and the field it fills.
constexpr TBoolField kBoolFields[] = {
    {"IncludeZeroSquare", &TExplParams::IncludeZeroSquare},
    {"IncludeTotalSquare", &TExplParams::IncludeTotalSquare},
    {"IncludeErrorSquare", &TExplParams::IncludeErrorSquare},
    {"IncludeBorderSquare", &TExplParams::IncludeBorderSquare},
    {"IncludeObjectSeparator", &TExplParams::IncludeObjectSeparator},
    {"UseCadastreNo", &TExplParams::UseCadastreNo},
};

struct TTextField {
    const char* Name;
    std::string TExplParams::*Field;
    // When true, a value read from the registry must be one of the rounding patterns; names are
    // taken as they are.
    bool Pattern;
};
constexpr TTextField kTextFields[] = {
    {"SquarePrecision", &TExplParams::SquarePrecision, true},
    {"AbsErrorPrecision", &TExplParams::AbsErrorPrecision, true},
    {"RelErrorPrecision", &TExplParams::RelErrorPrecision, true},
    {"CadastreNoTableName", &TExplParams::CadastreNoTableName, false},
    {"CadastreNoFields", &TExplParams::CadastreNoFields, false},
};

} // namespace

const std::vector<std::string>& RoundingPatterns() {
    // The list is built once, on the first call; initialising a function-local static is
    // thread-safe.
    static const std::vector<std::string> patterns = [] {
        std::vector<std::string> all{"0"};
        for (int d = 1; d <= kMaxPatternDecimals; ++d)
            all.push_back("0." + std::string(std::size_t(d), '0'));
        return all;
    }();
    return patterns;
}

bool IsRoundingPattern(std::string_view pattern) {
    return std::ranges::find(RoundingPatterns(), pattern) != RoundingPatterns().end();
}

int PatternDecimals(std::string_view pattern) {
    // For "0.00", 4 - 2 gives 2 decimals. For "0", the max turns -1 into 0.
    return IsRoundingPattern(pattern) ? std::max(0, int(pattern.size()) - 2) : 0;
}

double PatternTolerance(std::string_view pattern) {
    // For "0.00" (2 decimals) this gives 10^-3 = 0.001.
    return std::pow(10.0, -(PatternDecimals(pattern) + 1));
}

std::string RoundText(double value, std::string_view pattern) {
    // %f of the largest double needs 309 digits plus a sign, a point and up to 14 decimals, which
    // fits in 400.
    char text[400];
    // With "0.0", 12.36 becomes "12.4".
    std::snprintf(text, sizeof text, "%0.*f", PatternDecimals(pattern), value);
    return text;
}

TExplParams ReadExplParams(const std::filesystem::path& home) {
    TExplParams params;
    TRegistry registry(HKEY_LOCAL_MACHINE, home);
    // The key is opened without being created, so a missing key leaves every default in place.
    if (!registry.OpenKey(kExplParamsKey, false)) return params;
    for (const TBoolField& f : kBoolFields)
        if (const auto value = registry.ReadValue(f.Name))
            params.*f.Field = std::strtol(value->c_str(), nullptr, 10) != 0;
    for (const TTextField& f : kTextFields)
        if (const auto value = registry.ReadValue(f.Name); value && (!f.Pattern || IsRoundingPattern(*value)))
            params.*f.Field = *value;
    return params;
}

void WriteExplParams(const TExplParams& params, const std::filesystem::path& home) {
    TRegistry registry(HKEY_LOCAL_MACHINE, home);
    registry.OpenKey(kExplParamsKey, true);
    for (const TBoolField& f : kBoolFields)
        registry.WriteString(f.Name, params.*f.Field ? "1" : "0");
    for (const TTextField& f : kTextFields)
        registry.WriteString(f.Name, params.*f.Field);
}

std::optional<std::string> TakeOverExplParams(TExplParams& held, const TExplParams& chosen,
                                              const std::filesystem::path& home) {
    // The assignment comes first, so the session keeps the chosen parameters even when the write
    // below raises.
    held = chosen;
    try {
        WriteExplParams(chosen, home);
    } catch (const std::exception& e) {
        return "Параметры расчета экспликации действуют до конца сеанса, но не сохранены: " +
               std::string(e.what());
    }
    return std::nullopt;
}
