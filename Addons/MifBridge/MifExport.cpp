/*
 * Picks the objects of each layer to export and drives a TMifMidWriter over them. The result
 * gathers one exported pair per layer written, plus errors and warnings. TExportRun walks the
 * layers and gets the ids from MifExportObjects. It writes each object and turns a failing object
 * into an error line rather than stopping. Stop requests are checked between objects, and every
 * kStopCheck ids while ids are being gathered.
 */
#include "Addons/MifBridge/MifExport.h"

#include <set>

namespace {

// Ids are gathered in steps of this many between two looks at a stop request.
constexpr std::size_t kStopCheck = 50;

class EStopped : public Exception {
public:
    EStopped() : Exception("Прервано пользователем") {}
};

// Throws EStopped, which Run catches ahead of its general handler so that the run is marked
// stopped rather than failed.
void CheckStop(const TProgress& progress) {
    if (progress.StopRequested()) throw EStopped();
}

// The stop check fires when the count reaches 50, 100 and so on.
std::vector<TM2ID> AllObjects(const TMifHost& host, const TM2ID& layer, TProgress& progress) {
    std::vector<TM2ID> ids;
    const TM2IDsEnum objects = host.Objects.GetObjectsEnum(layer);
    for (TM2ID id; objects.Next(id);) {
        ids.push_back(id);
        if (ids.size() % kStopCheck == 0) CheckStop(progress);
    }
    return ids;
}

// Without an assigned view there is no selection, so the list is empty.
std::vector<TM2ID> SelectedObjects(const TMifHost& host) {
    if (!host.View.Assigned()) return {};
    return host.View.GetSelectedObjectList().ToVector();
}

// Every object of the layer related to each selected object, each once in
// the order first met.
std::vector<TM2ID> NearSelected(const TMifHost& host, const TM2ID& layer, bool onlyEnclosed,
                                TProgress& progress) {
    // The empty-selection error reaches the caller, so no layer is exported.
    const std::vector<TM2ID> selected = SelectedObjects(host);
    if (selected.empty()) throw Exception("Нет выделенных объектов");
    TComPtr<ITerrimMapObjects> objects;
    CheckEResult(ActiveDb(host)->Get_MapObjects(objects.Put()));
    std::vector<TM2ID> ids;
    // An object near several selected objects is kept only once; `seen` is keyed by the id's
    // string.
    std::set<std::string> seen;
    for (const TM2ID& near : selected) {
        TComPtr<ITerrimMapObjectsQuery> query;
        // The same mode is passed for both of the query's mode arguments: enclosed or
        // intersecting.
        CheckEResult(objects->QueryByObject(layer.Get().c_str(), near.Get().c_str(),
                                            onlyEnclosed ? kQueryEnclosed : kQueryIntersects,
                                            onlyEnclosed ? kQueryEnclosed : kQueryIntersects,
                                            query.Put()));
        // EOF is checked before each row, and MoveNext runs after it; failures of either throw
        // through CheckEResult.
        for (BOOL eof = 0; CheckEResult(query->Get_EOF(&eof)), !eof; CheckEResult(query->MoveNext())) {
            TBStr id;
            CheckEResult(query->Get_ObjectID(id.Put()));
            if (seen.insert(id.Str()).second) ids.push_back(M2ID(id.Str()));
            if (ids.size() % kStopCheck == 0) CheckStop(progress);
        }
    }
    return ids;
}

class TExportRun {
public:
    TExportRun(const TMifHost& host, const TMifExportOptions& options,
               const TMifWriterServices& services, TProgress& progress)
        : FHost(host), FOptions(options), FServices(services), FProgress(progress) {
        // The Warning callback captures this, so the copied services are valid only while the run
        // lives. RunMifExport's temporary keeps it alive through Run.
        FWriterServices = services;
        // Warnings join the run's list, and still reach whoever listens.
        FWriterServices.Warning = [this](const std::string& warning) {
            FResult.Errors.push_back(warning);
            if (FServices.Warning) FServices.Warning(warning);
        };
    }

    // Run moves its result out, so it is meant to be called once. Pairs finished before a stop or
    // failure stay in the result.
    TMifExportResult Run() {
        try {
            for (const TMifLayerChoice& layer : Layers())
                ExportLayer(layer);
        } catch (const EStopped&) {
            FResult.Stopped = true;
        } catch (const std::exception& e) {
            FResult.Failure = e.what();
        }
        return std::move(FResult);
    }

private:
    // The selected objects' method exports the active layer alone.
    std::vector<TMifLayerChoice> Layers() const {
        if (FOptions.Selection != TMifSelection::msSelected) return FOptions.Layers;
        const TM2ID active = FHost.Project.ActiveLayer();
        if (IsNoID(active)) throw Exception("Нет активного слоя");
        for (const TMifLayerChoice& choice : FOptions.Layers)
            if (SameID(choice.Layer, active)) return {choice};
        // When the active layer is not among the chosen layers, it is exported with an empty
        // second member.
        return {TMifLayerChoice{active, std::nullopt}};
    }

    void ExportLayer(const TMifLayerChoice& layer) {
        const std::string name = FHost.Db.GetLayerAttrs(layer.Layer).Name.Get();
        // A total of 0 is shown while ids are gathered, then progress restarts with the real
        // count.
        FProgress.Start("Слой " + name, 0);
        const std::vector<TM2ID> ids =
            MifExportObjects(FHost, layer.Layer, FOptions.Selection, FOptions.OnlyEnclosed, FProgress);
        // Nothing is recorded for a skipped layer, and no writer is built.
        if (ids.empty() && FOptions.SkipEmptyLayers) {
            FProgress.Finish();
            return;
        }
        TMifMidWriter writer(FHost, FOptions.Writer, layer, FWriterServices);
        FProgress.Start("Слой " + name, static_cast<std::int64_t>(ids.size()));
        // HostObjects counts only the writes that did not throw. MifObjects is taken from the
        // writer after Finish.
        TMifExportedPair pair{writer.MifPath(), 0, 0};
        try {
            for (const TM2ID& id : ids) {
                CheckStop(FProgress);
                WriteObject(writer, layer.Layer, id, pair);
                FProgress.Step();
            }
        } catch (const EStopped&) {
            // On a stop, the layer's files are still finished and listed before the stop goes on
            // to Run.
            Keep(writer, pair);
            throw;
        }
        Keep(writer, pair);
    }

    void Keep(TMifMidWriter& writer, TMifExportedPair& pair) {
        writer.Finish();
        pair.MifObjects = writer.Objects();
        FResult.Pairs.push_back(pair);
        FProgress.Finish();
    }

    void WriteObject(TMifMidWriter& writer, const TM2ID& layer, const TM2ID& id,
                     TMifExportedPair& pair) {
        // A failing object adds one error with its map, layer and id, and the export goes on. A
        // layer with no map shows a placeholder name.
        try {
            writer.WriteObject(id);
            ++pair.HostObjects;
        } catch (const std::exception& e) {
            const TM2LayerAttrs attrs = FHost.Db.GetLayerAttrs(layer);
            std::string map = "<Не известная карта>";
            if (!IsNoID(attrs.MapID)) map = FHost.Db.GetMapAttrs(attrs.MapID).Name.Get();
            FResult.Errors.push_back("Ошибка: " + std::string(e.what()) + "\r\nКарта: " + map +
                                     "\r\nСлой: " + attrs.Name.Get() + "\r\nОбъект: [" +
                                     std::string(id.Get()) + "]\r\n");
        }
    }

    const TMifHost& FHost;
    const TMifExportOptions& FOptions;
    const TMifWriterServices& FServices;
    TMifWriterServices FWriterServices;
    TProgress& FProgress;
    TMifExportResult FResult;
};

} // namespace

std::vector<TM2ID> MifExportObjects(const TMifHost& host, const TM2ID& layer,
                                    TMifSelection selection, bool onlyEnclosed,
                                    TProgress& progress) {
    // For msInView, objects in the view's zoom rectangle are returned, with onlyEnclosed deciding
    // between enclosure and intersection. For msSelected, the layer must be the active one, and
    // only selected objects on it are kept.
    switch (selection) {
    case TMifSelection::msAll:
        return AllObjects(host, layer, progress);
    case TMifSelection::msInView:
        return host.Objects.FindIntersectedObjects(layer, host.View.ZoomRect(), onlyEnclosed)
            .ToVector();
    case TMifSelection::msSelected: {
        if (!SameID(host.Project.ActiveLayer(), layer))
            throw Exception("Попытка считать выделенные объекты из неактивного слоя");
        std::vector<TM2ID> ids;
        for (const TM2ID& id : SelectedObjects(host))
            if (SameID(host.Objects.GetObjectLayerID(id), layer)) ids.push_back(id);
        return ids;
    }
    case TMifSelection::msNearSelected:
        return NearSelected(host, layer, onlyEnclosed, progress);
    }
    // Reached only for a value outside the listed cases.
    return {};
}

TMifExportResult RunMifExport(const TMifHost& host, const TMifExportOptions& options,
                              const TMifWriterServices& services, TProgress& progress) {
    return TExportRun(host, options, services, progress).Run();
}
