/*
 * Provides a test fixture that imports MIF/MID files into a host through the full pipeline: scan
 * the file, pick style choices, build targets, check the semantic mapping, then run the import.
 * The scan and targets are kept in fields, so tests can inspect what was built. The fixture also
 * has helpers that read stored objects, rows and styles back by host ID, and it writes small
 * MIF/MID pairs into the fixture folder.
 */
#pragma once
// A host over a temporary database that imports MIF/MID files as the import
// wizard's defaults do: for the import's tests and for the export's, which
// read back what they wrote.

#include "Addons/MifBridge/MifImport.h"
#include "Host/Model/tests/HostTestFixture.h"

#include <cstdlib>
#include <fstream>

namespace MifTest {

// Fixtures live in the folder named by TERRIM_TEST_FIXTURES, or in "fixtures" relative to the
// working directory.
inline std::filesystem::path Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return std::filesystem::path(folder ? folder : "fixtures") / name;
}

// Stops the import once `stopAt` objects are read.
class TStoppingProgress : public TProgress {
public:
    explicit TStoppingProgress(std::int64_t stopAt = -1)
        : TProgress(std::chrono::milliseconds(0)), FStopAt(stopAt) {}

protected:
    void Changed() override {
        // The stop is requested only during the import stage, once Done() reaches FStopAt. A
        // negative FStopAt, the default, never stops.
        if (FStopAt >= 0 && Text() == "Импорт MIF файла" && Done() >= FStopAt) RequestStop();
    }

private:
    std::int64_t FStopAt;
};

class MifHostTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        FHost = TMifHost::FromManager(FManager);
    }

    // An empty choice list falls back to the scan's defaults. The table name, even an empty one,
    // is written onto every target layer before the mapping is checked.
    TMifImportResult Import(const TMifImportSource& source, std::vector<TMifStyleChoice> choices,
                            TProgress& progress, const TTerritoryQuestion& question = {},
                            const std::string& tableName = {}) {
        FScan = ScanMifFile(source, progress);
        if (choices.empty()) choices = DefaultStyleChoices(FScan);
        FTargets = BuildTargets(choices, FScan.Header, FHost);
        for (TMifLayerSemHolder& layer : FTargets.Layers)
            layer.NewTableName = tableName;
        CheckSemanticMapping(FTargets, FScan.Header);
        return RunMifImport(source, FScan, FTargets, TMifImportOptions(), FHost, progress,
                            question);
    }
    TMifImportResult ImportFixture(const char* name, bool semantic = true) {
        TStoppingProgress progress;
        return Import({Fixture(name), semantic}, {}, progress);
    }

    // An ID that does not parse gives key 0.
    TKey Key(TIdKind kind, const TM2ID& id) { return ParseId(kind, id.Get()).value_or(0); }
    TGisStore& Store() { return FSession->Store(); }
    std::vector<TKey> LayerObjects(const TM2ID& layer) {
        return Store().LayerObjects(Key(TIdKind::ikLayer, layer));
    }
    TSemRows Rows(const TM2ID& table, TKey object) {
        return Store().ObjectRows(Key(TIdKind::ikTable, table), object);
    }
    // Reads the style of the object's first shape; at() throws when the object has no shapes.
    TKey StyleOf(TKey object) { return Store().ObjectShapes(object).at(0).StyleKey; }

    // The header declares UTF-8 and one integer column, so `body` holds only the objects, and
    // `mid` needs one value per line.
    void WriteMif(const std::string& name, const std::string& body, const std::string& mid) {
        std::ofstream(FFolder / (name + ".mif"))
            << "Version 300\nCharset \"UTF-8\"\nColumns 1\n  N Integer\nData\n"
            << body;
        std::ofstream(FFolder / (name + ".mid")) << mid;
    }

    TMifHost FHost;
    TMifScanResult FScan;
    TMifTargets FTargets;
};

} // namespace MifTest
