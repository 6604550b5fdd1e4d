#pragma once
// Writes a text DXF drawing of version AC1009, group by group: a group is its
// code (preceded by one blank) and its value on two lines ended by CR LF,
// the value in the drawing's code page (ANSI 1251, or OEM 866 when asked).
//
// The file is written beside its final name and put in place by Finish:
// a failed or stopped export never leaves a cut-short drawing under the
// user's name. The header's extents and limits are written as placeholders
// of 32 characters and rewritten in place by Finish, so the writer holds
// nothing but the current extents whatever the drawing's size.

#include "Sdk/M2Records.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

struct TDxfWriterOptions {
    char DecimalSeparator = '.';
    bool OemText = false; // code page 866 ("dos866") instead of 1251 ("ansi_1251")
};

// A number as the writer writes it: positional, no exponent, at most 18
// decimals, the shortest form that reads back exactly where one fits;
// "0", "NAN", "INF", "-INF".
std::string DxfNumber(double value, char decimalSeparator);

class TDxfWriter {
public:
    // Creates the temporary file; raises Exception when it cannot.
    TDxfWriter(std::filesystem::path path, TDxfWriterOptions options);
    // Without Finish: removes the temporary file.
    ~TDxfWriter();
    TDxfWriter(const TDxfWriter&) = delete;
    TDxfWriter& operator=(const TDxfWriter&) = delete;

    void Group(int code, std::string_view utf8);
    void Group(int code, double value);
    void Group(int code, std::int64_t value);
    void Group(int code, int value) { Group(code, std::int64_t{value}); }

    void BeginSection(std::string_view name);
    void EndSection();
    void BeginTable(std::string_view name, int count);
    void EndTable();
    // "0 type": the start of an entity, a table entry, a block ...
    void Start(std::string_view type) { Group(0, type); }

    // The HEADER section: $ACADVER AC1009, $DWGCODEPAGE, $EXTMIN/$EXTMAX and
    // $LIMMIN/$LIMMAX as placeholders (`placeholder`: the box written until
    // Finish knows better), $LTSCALE 1, $UCSXDIR/$UCSYDIR as given.
    void WriteHeader(const TM2Rect& placeholder, std::pair<double, double> xDirection,
                     std::pair<double, double> yDirection);

    // Widens the drawing's extents by a point written.
    void Extend(double x, double y);
    const std::optional<TM2Rect>& Extents() const { return FExtents; }

    // Writes 0 EOF, rewrites $EXTMIN/$EXTMAX with the extents (the
    // placeholder when nothing was written) and $LIMMIN/$LIMMAX with
    // `limits`, and renames the file into place. Raises Exception on any
    // write error.
    void Finish(const TM2Rect& limits);

    const std::filesystem::path& TemporaryPath() const { return FTemporaryPath; }

private:
    void Append(std::string_view text);
    void GroupValue(int code, std::string_view value);
    void Flush();
    // Writes the group with its value padded to a fixed width; returns the
    // value line's offset for Rewrite.
    std::streamoff Placeholder(int code, double value);
    void Rewrite(std::streamoff at, double x, double y);

    std::filesystem::path FPath, FTemporaryPath;
    TDxfWriterOptions FOptions;
    std::string FPending; // lines not yet in the file
    std::ofstream FFile;
    bool FFinished = false;
    std::optional<TM2Rect> FExtents;
    TM2Rect FPlaceholder{};
    std::streamoff FExtMin = -1, FExtMax = -1, FLimMin = -1, FLimMax = -1;
};
