#pragma once
// Writes one layer of the map database as a MapInfo MIF/MID pair: the MIF file
// (header and geometry) and the MID file (one row of values per MIF object),
// both in code page 1251 with CR LF line ends. A host object gives one MIF
// object per style of its shapes and per exported painter of that style; arcs
// become chords within the tolerance, points go through the export's
// transformation.
//
// Both files are written beside their final names and put in place by Finish:
// a failed run never leaves a cut-short pair under the user's names. An
// object's text is gathered whole before it reaches the files, so an object
// that fails part-way leaves neither a partial MIF object nor a MID row.

#include "Addons/MifBridge/MifHost.h"
#include "TmLib/AffineMatrix.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// The characters replaced in file names and in column names by default.
inline constexpr const char* kMifFileSubstitution = "[]{}()<>+*/=&^%#@~`!?.,;:\"'$|\\№";
inline constexpr const char* kMifFieldSubstitution = " []{}()<>+-*/=&^%#@~`!?.,;:\"'$|\\№";

// The file and field naming and the other choices of the export wizard's
// options page.
struct TMifWriterSettings {
    TAffineMatrix Matrix;
    double ArcTolerance = 0.2; // map units
    std::string DateFormat = "yyyymmdd";
    bool UseFieldCaptions = false;
    bool ResolveRefFields = true;
    int RefFieldSize = 100;
    bool ExportStyleNames = false;
    bool OnlyFirstPainter = false;
    bool ExportTexts = true;
    bool SuppressWarnings = true;
    // "%m" the map's name, "%l" the layer's; a folder may lead.
    std::string FileNameFormat = "%m-%l";
    std::string FileSubstitution = kMifFileSubstitution;
    std::string FileSubstituteWith = "_";
    int FileNameLimit = 0; // 0: none
    bool OverwritePrompt = true;
    std::string FieldSubstitution = kMifFieldSubstitution;
    std::string FieldSubstituteWith = "_";
    int FieldNameLimit = 31; // 0: none
};

// What of a layer is exported: every style and painter, or only the styles
// named, each with the painters exported (by index; empty: all of them).
struct TMifLayerChoice {
    TM2ID Layer{};
    std::optional<std::map<std::string, std::vector<bool>>> Styles;
};

// The text's extent in metres on paper in the font at its own size (the
// window and the command measure with the screen's fonts).
struct TMifTextExtent {
    double Width = 0, Height = 0;
};

// What the writer asks of the person running it, and how it measures texts.
// Unset questions keep the name (as "Yes"); unset measuring takes 0.6 of the
// size per character and the size as the height.
struct TMifWriterServices {
    // "Файл ... уже существует. Перезаписать его?": true keeps the name.
    std::function<bool(const std::string& fileName)> ConfirmOverwrite;
    // A new name for the file, none to stop the export.
    std::function<std::optional<std::string>(const std::string& fileName)> AskNewName;
    std::function<TMifTextExtent(const TM2Font& font, const std::string& text)> MeasureText;
    std::function<void(const std::string& warning)> Warning;
};

// A number as MIF writes it: fixed, at most 18 significant digits, at least
// one decimal ("3.0", "-0.25").
std::string FormatMifReal(double value);
// A text inside MIF or MID double quotes: quotes doubled, CR as "\n", other
// control characters as "?".
std::string EscapeMifText(const std::string& text);
// The file name format expanded (without folder handling): "%m", "%l".
std::string ExpandMifFileName(const std::string& format, const std::string& map,
                              const std::string& layer, const std::string& substitution,
                              const std::string& substituteWith);

class TMifMidWriter {
public:
    // Reads the layer's names, fields and styles, names and creates both
    // files and writes the MIF header.
    TMifMidWriter(const TMifHost& host, const TMifWriterSettings& settings,
                  const TMifLayerChoice& choice, const TMifWriterServices& services);
    // Without Finish: removes both files.
    ~TMifMidWriter();
    TMifMidWriter(const TMifMidWriter&) = delete;
    TMifMidWriter& operator=(const TMifMidWriter&) = delete;

    // Every MIF object of one host object with its MID rows; nothing of it
    // when it fails. Returns the MIF objects written.
    int WriteObject(const TM2ID& object);
    // Closes both files and puts them in place; raises Exception on a write error.
    void Finish();

    const std::filesystem::path& MifPath() const { return FMifPath; }
    int Objects() const { return FObjects; }

private:
    struct TImpl;
    std::unique_ptr<TImpl> FImpl;
    std::filesystem::path FMifPath;
    int FObjects = 0;
};
