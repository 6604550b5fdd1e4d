#pragma once
// The scope of a check run: which layers it visits. A scope provider makes a
// layer enumerator for each run; the enumerator lists layer ids when it is
// made and skips, while walking, those that no longer exist (they still count
// in Count).
//
// The check master window hands its own provider to the checkers: a
// TTerrimDbScope whose Scope follows the window's scope list.

#include "Sdk/TerrimInterfaces.h"
#include "TmLib/RefObjects.h"

#include <functional>
#include <string>
#include <vector>

// Every vector map of every area of the application's active database, in
// the host's order.
void ForEachVectorMap(ITerrimApplication& application,
                      const std::function<void(ITerrimMap&)>& visit);

class TCheckLayerEnumerator : public TRefObject {
public:
    // The base lists nothing.
    explicit TCheckLayerEnumerator(TComPtr<ITerrimApplication> application,
                                   std::vector<std::string> layerIDs = {});

    bool Eof() const { return FIndex >= static_cast<std::ptrdiff_t>(FLayerIDs.size()); }
    // To the next id that names an existing layer; false at the end.
    bool Next();
    // Ids listed, existing or not.
    std::int32_t Count() const { return static_cast<std::int32_t>(FLayerIDs.size()); }
    // The current layer; none at the end.
    TComPtr<ITerrimLayer> Current() const;
    const std::vector<std::string>& LayerIDs() const { return FLayerIDs; }

private:
    TComPtr<ITerrimDb> ActiveDb() const;

    std::vector<std::string> FLayerIDs;
    std::ptrdiff_t FIndex = -1;
    TComPtr<ITerrimApplication> FApplication;
};

// Every layer of every vector map of every area of the active database, in
// the host's order.
class TDbLayerEnumerator : public TCheckLayerEnumerator {
public:
    explicit TDbLayerEnumerator(TComPtr<ITerrimApplication> application);
};

// The layers of the active map view's map, when it is a vector map.
class TActiveMapLayerEnumerator : public TCheckLayerEnumerator {
public:
    explicit TActiveMapLayerEnumerator(TComPtr<ITerrimApplication> application);
};

// The active layer alone.
class TActiveLayerEnumerator : public TCheckLayerEnumerator {
public:
    explicit TActiveLayerEnumerator(TComPtr<ITerrimApplication> application);
};

// Layers chosen by id, in the order given.
class TSelectedLayerEnumerator : public TCheckLayerEnumerator {
public:
    TSelectedLayerEnumerator(TComPtr<ITerrimApplication> application,
                             std::vector<std::string> layerIDs);
};

// The scope provider handed to checkers.
class TTerrimDb {
public:
    explicit TTerrimDb(TComPtr<ITerrimApplication> application)
        : Application(std::move(application)) {}
    virtual ~TTerrimDb() = default;

    TComPtr<ITerrimApplication> Application;

    virtual TRefPtr<TCheckLayerEnumerator> CreateLayerEnumerator() = 0;
    // The application's active database; none without an application.
    TComPtr<ITerrimDb> GetActiveDb() const;
};

// The kinds of scope of the check master's scope list.
enum class TCheckScope : int {
    csDatabase = 1,    // "База данных"
    csActiveMap = 2,   // "Активная карта"
    csActiveLayer = 3, // "Активный слой"
    csSelected = 4,    // "Выборочно ..."
};

class TTerrimDbScope : public TTerrimDb {
public:
    using TTerrimDb::TTerrimDb;

    // Any other value gives the empty base enumerator.
    TCheckScope Scope = TCheckScope::csDatabase;
    std::vector<std::string> SelectedLayerIDs;

    TRefPtr<TCheckLayerEnumerator> CreateLayerEnumerator() override;
};
