#pragma once
// The MIF/MID export run: the objects of each chosen layer, by the selection
// method, through one TMifMidWriter per layer. The wizard and "terrim mif
// export" both drive it.
//
// An object that fails is listed and left out; an error outside the object
// loop (naming or creating a layer's files, a selection that cannot be made)
// ends the run with what was written so far in place. A stop ends the run at
// the next object, the current layer's files keeping the objects written.

#include "Addons/MifBridge/MifMidWriter.h"
#include "TmLib/Progress.h"

#include <string>
#include <vector>

enum class TMifSelection {
    msAll = 0,             // "Все"
    msInView = 1,          // "Вписанные в окно"
    msSelected = 2,        // "Выделенные"
    msNearSelected = 3,    // "Вписанные в выдел. объекты"
};

struct TMifExportOptions {
    TMifWriterSettings Writer;
    std::vector<TMifLayerChoice> Layers;
    TMifSelection Selection = TMifSelection::msAll;
    bool OnlyEnclosed = true;       // methods 1 and 3: only objects wholly inside
    bool SkipEmptyLayers = true;    // "Не создавать файлы с 0 числом объектов"
};

struct TMifExportedPair {
    std::filesystem::path Mif;
    int HostObjects = 0; // host objects written
    int MifObjects = 0;
};

struct TMifExportResult {
    std::vector<TMifExportedPair> Pairs;
    // One per failed object: "Ошибка: ...\r\nКарта: ...\r\nСлой: ...\r\nОбъект: [id]\r\n",
    // and the writer's warnings.
    std::vector<std::string> Errors;
    // What ended the run early; empty when it ran to its end or was stopped.
    std::string Failure;
    bool Stopped = false;
};

// The ids the selection method gives for a layer, each once, in order.
// Raises the method's errors ("Нет выделенных объектов", ...).
std::vector<TM2ID> MifExportObjects(const TMifHost& host, const TM2ID& layer,
                                    TMifSelection selection, bool onlyEnclosed,
                                    TProgress& progress);

TMifExportResult RunMifExport(const TMifHost& host, const TMifExportOptions& options,
                              const TMifWriterServices& services, TProgress& progress);
