#pragma once
// Readers of the survey files: PTS point lists, SDR fixed-column records and
// RPT reports. Each hands out one surveyed point at a time: its name, x, y
// and either z (SDR, RPT) or a comment (PTS).
//
// PTS   name, x, y, comment        one point per line, split at the first
//                                   three commas (the comment keeps the rest);
//                                   empty lines skipped
// SDR   7 header lines, then every line cut at fixed columns of characters
//       (1-based):
//         name 13..20  x 21..30  y 37..46  z 53..62
//       (the name without the blanks that pad it to its column)
// RPT   an 8-character tag, then items split at every comma:
//         "STN     " a,_,b  station part a+b (cleared by fewer items)
//         "SS      " a,_,b  side-shot part a+b (likewise)
//         "XYZ     " x,y,z  a point named station part + side-shot part
//       other lines are skipped
//
// A value that does not convert raises EConvertError naming the line: the
// import ends there, with what it created kept.
//
// None of these files names its code page: unless the user gives one, a file
// is read as UTF-8 when its bytes are, else in 1251 (TextCodePage).

#include "Platform/CodePages.h"
#include "TmLib/Parsers.h"

#include <filesystem>
#include <istream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TSurveyPoint {
    std::string Name;
    double X = 0, Y = 0, Z = 0;
    std::string Comment; // PTS only
    int Line = 0;        // 1-based line of the file the point came from
};

enum class TSurveyKind { skPts, skSdr, skRpt };

// The kind of file by its extension in any case; none for another extension.
std::optional<TSurveyKind> SurveyKindOf(const std::filesystem::path& path);

class TXYZNumberInput {
public:
    virtual ~TXYZNumberInput() = default;
    TXYZNumberInput(const TXYZNumberInput&) = delete;
    TXYZNumberInput& operator=(const TXYZNumberInput&) = delete;

    // The next point; false at the end of the file.
    virtual bool ReadNextPoint(TSurveyPoint& point) = 0;

    // For progress: bytes read so far and the size of the file.
    std::int64_t Position() { return FFile.Reader().Position(); }
    std::int64_t Size() { return FFile.Reader().Size(); }
    // What the file is read in.
    TCodePage CodePage() const { return FCodePage; }

protected:
    // Reads `stream` in the code page TextCodePage gives: after a UTF-8
    // byte-order mark UTF-8, else `codePage`, else the one its bytes tell.
    TXYZNumberInput(std::unique_ptr<std::istream> stream, std::optional<TCodePage> codePage);

    bool ReadLine(std::string& line);
    // The number of the line ReadLine gave last.
    int LineNumber() const { return FFile.LineNumber() - 1; }
    // StrToRealAnySep with the line named in its error.
    double Real(std::string_view text) const;

private:
    static constexpr uint16_t kBufferSize = 10240;
    std::unique_ptr<std::istream> FStream;
    TStringFile FFile;
    TCodePage FCodePage;
};

class TInputPtsFile : public TXYZNumberInput {
public:
    TInputPtsFile(std::unique_ptr<std::istream> stream, std::optional<TCodePage> codePage)
        : TXYZNumberInput(std::move(stream), codePage) {}
    bool ReadNextPoint(TSurveyPoint& point) override;
};

// One fixed column of a line: text or a real number, its 1-based start and
// its length.
struct TSubStringInfo {
    enum TKind { skText = 0, skReal = 1 };
    TKind Kind = skText;
    int Start = 1;
    int Length = 0;
};

// Cuts lines (UTF-8, as read) into fixed columns of characters. A line shorter
// than a column gives a shorter or empty text. A real column whose number runs
// on into the characters beside it raises EConvertError instead of handing out
// a cut number.
class TStringParser {
public:
    explicit TStringParser(std::vector<TSubStringInfo> columns) : FColumns(std::move(columns)) {}
    void Parse(std::string_view line);
    const std::string& Text(int column) const { return FTexts[std::size_t(column)]; }
    double Real(int column) const { return StrToRealAnySep(Text(column)); }

private:
    // `first` and `after` are the bytes where the column starts and ends.
    void CheckWhole(std::string_view line, std::size_t first, std::size_t after,
                    const TSubStringInfo& column) const;

    std::vector<TSubStringInfo> FColumns;
    std::vector<std::string> FTexts;
};

// Name 13..20, x 21..30, y 37..46, z 53..62.
class TSdrParser : public TStringParser {
public:
    TSdrParser();
};

class TInputSdrFile : public TXYZNumberInput {
public:
    TInputSdrFile(std::unique_ptr<std::istream> stream, std::optional<TCodePage> codePage)
        : TXYZNumberInput(std::move(stream), codePage) {}
    bool ReadNextPoint(TSurveyPoint& point) override;

    static constexpr int kHeaderLines = 7;

private:
    TSdrParser FParser;
    bool FHeaderSkipped = false;
};

class TInputRptFile : public TXYZNumberInput {
public:
    TInputRptFile(std::unique_ptr<std::istream> stream, std::optional<TCodePage> codePage)
        : TXYZNumberInput(std::move(stream), codePage) {}
    bool ReadNextPoint(TSurveyPoint& point) override;

private:
    std::string FStation, FSideShot;
};

// The reader of a kind over a stream, or over a file (EInOutError when it
// cannot be opened).
std::unique_ptr<TXYZNumberInput> MakeSurveyInput(TSurveyKind kind,
                                                 std::unique_ptr<std::istream> stream,
                                                 std::optional<TCodePage> codePage);
std::unique_ptr<TXYZNumberInput> OpenSurveyFile(const std::filesystem::path& path, TSurveyKind kind,
                                                std::optional<TCodePage> codePage);

// A point as the preview lists it: "%s %f %f %s" (PTS) or "%s %f %f %f".
std::string SurveyPreviewLine(const TSurveyPoint& point, TSurveyKind kind);
