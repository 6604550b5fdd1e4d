#pragma once
// The batch description of a DXF import: an XML file that names the drawings
// of one run, in order, each with an optional scheme, an optional placement
// of its own and whether it only contributes to the model:
//
//   <import-dxf>
//     <file source="plan.dxf" profile="Кварталы" ignore-import="0">
//       <transform>
//         <translate x="100" y="200"/> <scale x="2" y="2"/> <rotate angle="0.5"/>
//         <reflect x="1" y="0"/> <shear x="0.1" y="0"/>
//       </transform>
//     </file>
//   </import-dxf>
//
// A chosen DXF file is a batch of one. A relative "source" is taken from the
// batch file's folder.

#include "Addons/DxfBridge/DxfSchemes.h"
#include "TmLib/AffineMatrix.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct TDxfBatchFile {
    std::filesystem::path Source;
    std::optional<std::string> Profile;
    bool IgnoreImport = false;
    // When given, it replaces the run's chain for this file.
    std::optional<TAffineMatrix> Transform;
};

struct TDxfBatch {
    std::string Name; // the chosen file without its folder: the new map's name
    std::vector<TDxfBatchFile> Files;
};

// The batch a chosen file stands for: read from it when its extension is
// ".xml" (any case), else the file alone. An XML file that cannot be read or
// has no root "import-dxf" raises.
TDxfBatch ReadDxfBatch(const std::filesystem::path& chosen);

// The problems that keep a batch from being scanned: missing drawings and
// unknown schemes, one message each; empty when there is none.
std::vector<std::string> CheckDxfBatch(const TDxfBatch& batch, const TDxfSchemeList& schemes);

// True for a name ending in ".xml", any case.
bool IsDxfBatchName(const std::filesystem::path& path);
