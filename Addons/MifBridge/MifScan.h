#pragma once
// The first of the two passes over a MIF/MID pair: what the file holds,
// without keeping any object. The import's tuning wizard and the terrim
// command show it before anything is imported.

#include "Addons/MifBridge/MIFMID.h"
#include "TmLib/Progress.h"

#include <array>
#include <cstdint>
#include <vector>

// Distinct values in the order first met, up to a limit: a damaged or
// generated file may carry a style per object, and the lookups are linear.
template <class T>
struct TMIFDistinct {
    static constexpr size_t kLimit = 1000;

    std::vector<T> Items;
    bool Truncated = false; // more distinct values than kLimit were met

    void Add(const T& value) {
        for (const T& item : Items)
            if (item == value) return;
        if (Items.size() < kLimit)
            Items.push_back(value);
        else
            Truncated = true;
    }
};

struct TMIFScanSummary {
    std::array<int64_t, kMIFObjectTypeCount> ObjectCounts{};
    // The parts of all collections by their type.
    std::array<int64_t, kMIFObjectTypeCount> PartCounts{};
    int64_t Objects = 0;
    TMIFDistinct<TMIFPen> Pens;
    TMIFDistinct<TMIFBrush> Brushes;
    TMIFDistinct<TMIFSymbol> Symbols;
    TMIFDistinct<TMIFFont> Fonts;
    // Objects of one geometry kind and equal styles share an entry (as the
    // import groups them); each part of a collection counts as an object here.
    TMIFDistinct<TMIFObjectProps> Styles;
    bool HasExtent = false;
    TDRect Extent;
    // MID lines read: one per object while the MID file lasts.
    int64_t MidRows = 0;
    // Rows with fewer or more values than columns, and objects after the end
    // of the MID file.
    int64_t ShortRows = 0;
    int64_t LongRows = 0;
    int64_t MissingRows = 0;
    // The user stopped the pass: the summary holds the objects before that.
    bool Stopped = false;
};

// Reads every remaining object of the parser into the summary. With a
// progress (it may be null) the pass reports the bytes of the MIF file read
// and stops before the next object once a stop is requested.
void ScanMif(TMIFMIDParser& parser, TMIFScanSummary& summary, TProgress* progress = nullptr);
