#pragma once
// A host over a fresh database in a temporary folder, with one map, one layer
// and a line style, and helpers that build geometry through the add-on API
// the way an add-on does.

#include "Host/Model/AddOnManager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

class HostTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // The database the host is made over: by default a file in FFolder.
    virtual std::string NewLocation();

    // The text an add-on shows for the last host failure: "message. [source]".
    std::string ErrorText();

    TComPtr<IM2Contour> Contour(const std::vector<TM2ContourCommand>& commands);
    TComPtr<IM2ShapeList> Shapes(const std::vector<TM2ContourCommand>& commands,
                                 const TM2ID& style);
    TComPtr<IM2ShapeList> Square(double x, double y, double side);
    TM2ID AddObject(const TComPtr<IM2ShapeList>& shapes);
    // A map of the fixture's area, added to the project, and a layer of a
    // map; their ids.
    std::string AddMap(const char* name, TM2MapType type);
    std::string AddLayer(const std::string& map, const char* name);
    std::vector<TM2ID> Items(IM2IDsList* list);

    std::filesystem::path FFolder;
    std::string FLocation;
    std::shared_ptr<THostSession> FSession;
    TComPtr<IM2AddOnManager> FManager;
    TComPtr<IM2GISDatabase> FDatabase;
    TComPtr<IM2MapProject> FProject;
    TComPtr<IM2MapObjects> FObjects;
    TComPtr<IM2MapView> FView;
    TComPtr<IM2GeometryLib> FGeometry;
    TComPtr<IM2ErrorInfo> FErrors;
    TM2ID FArea{}, FMap{}, FLayer{}, FStyle{};
};

inline bool operator==(const TM2ID& a, const TM2ID& b) { return SameID(a, b); }
inline std::ostream& operator<<(std::ostream& out, const TM2ID& id) { return out << '"' << id.Get() << '"'; }
