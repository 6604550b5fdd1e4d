#pragma once
// The check master's settings per error type (whether it is checked, the
// repair preselected for it), kept as an XML document in the GIS database's
// add-on data, so that everyone who checks that database works alike:
//
//   <options>
//     <Checker Name="SpatialObjectsCheck">
//       <Extended/>
//       <DefaultAction ErrorTypeName="NearPoints" Checked="false"/>
//       <DefaultAction ErrorTypeName="ExistEqualPoints" Checked="true">Delete duplicate
//       points</DefaultAction>
//     </Checker>
//   </options>
//
// Names are matched in any case. A type whose saved action no longer exists
// keeps its default but takes its saved Checked. The document is XML 1.0 in
// code page 1251; elements it does not know are kept.

#include "AddonLib/M2Addon.h"
#include "Addons/DbAuditor/TerrimDbCheckers.h"

#include <pugixml.hpp>

#include <string>

class TCheckerConfig {
public:
    virtual ~TCheckerConfig() = default;

    // Reads the stored settings into the registry's error types. A stored
    // text that cannot be read leaves every type at its defaults (checked, no
    // repair preselected) and is kept as it is until the next Save; the
    // reason comes back, empty when all went well.
    virtual std::string Load(TTerrimDbCheck& registry) = 0;
    // Stores the registry's settings; raises when the store refuses.
    virtual void Save(const TTerrimDbCheck& registry) = 0;

    // The document's text in 1251, and its reading from one; ReadText returns
    // the parser's complaint, empty when the text was read.
    std::string Text() const;
    std::string ReadText(const std::string& text, TTerrimDbCheck& registry);
    void WriteSettings(const TTerrimDbCheck& registry);

private:
    pugi::xml_node CheckerNode(const TTerrimDbChecker& checker);

    pugi::xml_document FDocument;
};

// The configuration in the GIS database under "Veltra\TerrimBDCheckOptions".
class TBaseCheckerConfig : public TCheckerConfig {
public:
    explicit TBaseCheckerConfig(TM2GISDatabase database) : FDatabase(std::move(database)) {}

    std::string Load(TTerrimDbCheck& registry) override;
    void Save(const TTerrimDbCheck& registry) override;

    static constexpr const char* kDataName = "Veltra\\TerrimBDCheckOptions";

private:
    TM2GISDatabase FDatabase;
};
