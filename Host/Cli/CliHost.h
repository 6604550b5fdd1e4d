#pragma once
// The host as a verb drives it: the add-on API over the database the
// arguments opened, holding the host's error info as an initialised add-on
// does, so that the host's messages reach the user; and the styles a user
// names on the command line.

#include "AddonLib/M2Addon.h"
#include "Host/Store/GisStore.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

struct TCliHost {
    explicit TCliHost(std::unique_ptr<TGisStore> store);

    TComPtr<IM2AddOnManager> Manager;
    TM2GISDatabase Db;
    TM2MapProject Project;
    TM2MapObjects Objects;
    TM2ErrorInfoScope ErrorInfo;
};

struct TStyleChoice {
    TM2ID Style{};
    TM2ID Layer{};
    std::string Description; // for the report
};

std::string StyleName(const TCliHost& host, const TM2ID& style);
// The style named by id, or by name in exactly one layer of the project's
// maps; with the first layer of the project's maps that holds it. Raises
// EUsage when there is none, or more than one by that name.
TStyleChoice FindStyle(const TCliHost& host, const std::string& wanted);

// The layer by id, or by name in exactly one layer of the project's maps.
// Raises EUsage when there is none, or more than one by that name.
TM2ID FindLayer(const TCliHost& host, const std::string& wanted);
// The objects of the layer, or those meeting `bounds` when given.
std::vector<TM2ID> LayerObjects(const TCliHost& host, const TM2ID& layer,
                                const std::optional<TBounds>& bounds);
