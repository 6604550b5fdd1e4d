#pragma once
// What a run makes of the targets the wizard left new: the maps and layers
// (named after the file), the semantic tables of the columns mapped into a
// new table, and the styles with their painters. A new text style is made
// for each height of its target's texts as the first text of that height
// comes, since the host sizes a text by its style alone.

#include "Addons/MifBridge/MifTargets.h"
#include "TmLib/AffineMatrix.h"
#include "TmLib/Progress.h"

#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

inline constexpr const char* kNewStyleName = "Новый стиль";

// A name from the file made safe inside a double-quoted SQL name.
std::string CleanSqlName(const std::string& name);

class TMifNewTargets {
public:
    // Each item made is listed in `created` ("map 3 \"name\"", ...) in the
    // order made; the text heights are measured through `matrix`.
    TMifNewTargets(TMifTargets& targets, const TMIFInfo& header, const TMifHost& host,
                   const TAffineMatrix& matrix, TProgress& progress,
                   std::vector<std::string>& created);

    // The new maps and layers named `name`, the new tables when `semantic`,
    // and the new styles but those of texts.
    void Make(const std::string& name, bool semantic);
    // The style of an object of the target: a new text target's by the
    // height of the text.
    TM2ID StyleOf(TPropsHolder& target, const TMifObjectData& data);

private:
    void CreateMapsAndLayers(const std::string& name);
    void CreateTables();
    std::string MakeUniqueTableName(const TMifLayerSemHolder& layer);
    void CreateStyles();
    TM2ID AddStyle(const TPropsHolder& target, const TM2PainterAttrs& painter);
    std::string TextReference(const TPropsHolder& target) const;
    void Created(const std::string& text) { FCreated.push_back(text); }

    TMifTargets& FTargets;
    const TMIFInfo& FHeader;
    const TMifHost& FHost;
    const TAffineMatrix& FMatrix;
    TProgress& FProgress;
    std::vector<std::string>& FCreated;
    bool FSemantic = false;
    std::set<const TPropsHolder*> FSizedTexts;
    std::map<std::pair<const TPropsHolder*, double>, TM2ID> FTextStyles;
};
