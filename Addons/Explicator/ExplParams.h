#pragma once
// The parameters of an explication: which rows a run adds, how areas and
// errors are rounded, and how a parcel is labelled from its semantic data.
// They live in the machine branch of the registry, one text value per
// parameter named as the field: booleans "0"/"1" (any non-zero integer is
// true), patterns and names as they are. A missing key or value, or a
// pattern that is not one of the fifteen, gives the default.
//
// A rounding pattern is "0", "0.0", "0.00", ... up to "0." and 14 zeros
// (16 characters, so the fields are plain strings: nothing is ever cut).
// Its decimals are its length minus 2 ("0": none); the error tolerance of
// a pattern of d decimals is 10^-(d+1).

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct TExplParams {
    bool IncludeZeroSquare = false;
    bool IncludeTotalSquare = true;
    bool IncludeErrorSquare = true;
    bool IncludeBorderSquare = true;
    bool IncludeObjectSeparator = true;
    std::string SquarePrecision = "0.0";
    std::string AbsErrorPrecision = "0.00";
    std::string RelErrorPrecision = "0.00";
    bool UseCadastreNo = true;
    std::string CadastreNoTableName = "Кадастровые номера";
    std::string CadastreNoFields = "Кадастровый номер";

    bool operator==(const TExplParams&) const = default;
};

// The registry key, under HKEY_LOCAL_MACHINE.
inline constexpr std::string_view kExplParamsKey = "\\SOFTWARE\\VELTRA\\EXPLICATOR";

// The fifteen patterns, from "0" to "0.00000000000000".
const std::vector<std::string>& RoundingPatterns();
bool IsRoundingPattern(std::string_view pattern);
// Decimals of a pattern (0 for one that is not a pattern).
int PatternDecimals(std::string_view pattern);
double PatternTolerance(std::string_view pattern);
// The value with the pattern's decimals and the decimal separator of the
// current C locale ("%0.*f").
std::string RoundText(double value, std::string_view pattern);

// Reads the parameters from the registry of `home`.
TExplParams ReadExplParams(const std::filesystem::path& home);
// Writes them, creating the key; raises when the registry cannot be written.
void WriteExplParams(const TExplParams& params, const std::filesystem::path& home);
// What the parameter dialog's "ОК" does: `held` takes the chosen parameters
// for the session first, then they are written. A write that fails (no rights
// to the machine branch) loses nothing: its message is returned for the user.
std::optional<std::string> TakeOverExplParams(TExplParams& held, const TExplParams& chosen,
                                              const std::filesystem::path& home);
