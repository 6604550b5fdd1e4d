#include "Addons/MifBridge/MifScan.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

namespace {

std::filesystem::path Fixture(const char* name) {
    const char* folder = std::getenv("TERRIM_TEST_FIXTURES");
    return std::filesystem::path(folder ? folder : "fixtures") / name;
}

TEST(MifScan, CountsTypesDistinctClausesExtentAndMidRows) {
    TMIFInfo header;
    TMIFMIDParser parser(Fixture("all_objects.mif"), false, nullptr, header,
                         Fixture("all_objects.mid"));
    TMIFScanSummary summary;
    ScanMif(parser, summary);
    EXPECT_EQ(summary.Objects, 16);
    EXPECT_EQ(summary.ObjectCounts[motPoint], 3);
    EXPECT_EQ(summary.ObjectCounts[motPline], 3);
    EXPECT_EQ(summary.ObjectCounts[motText], 2);
    // Pen (1,2,0) five times and Pen (2,2,255) once.
    EXPECT_EQ(summary.Pens.Items.size(), 2u);
    EXPECT_EQ(summary.Brushes.Items.size(), 4u);
    EXPECT_EQ(summary.Symbols.Items.size(), 3u);
    EXPECT_EQ(summary.Fonts.Items.size(), 2u);
    // By kind and clauses: none; 3 points; line+arc+pline share Pen (1,2,0) except
    // the pline with its own pen, the bare arc; 4 polygonal; 2 texts.
    EXPECT_EQ(summary.Styles.Items.size(), 1u + 3 + 3 + 4 + 2);
    ASSERT_TRUE(summary.HasExtent);
    // The file's Transform 1, 1, 0.5, 0 moves every x by 0.5.
    EXPECT_TRUE(DRectIsEqual(summary.Extent, DRect(-4.5, -5, 140.5, 210)));
    EXPECT_EQ(summary.MidRows, 7);
    // Lines 3 to 6 hold fewer than 7 values; the last 9 objects have no line.
    EXPECT_EQ(summary.ShortRows, 4);
    EXPECT_EQ(summary.LongRows, 0);
    EXPECT_EQ(summary.MissingRows, 9);
}

TEST(MifScan, CollectionPartsCountAndGiveAStyleOfTheirKindEach) {
    TMIFInfo header;
    TMIFMIDParser parser(Fixture("multipoint_collection.mif"), false, nullptr, header,
                         Fixture("multipoint_collection.mid"));
    TMIFScanSummary summary;
    ScanMif(parser, summary);
    EXPECT_EQ(summary.Objects, 4);
    EXPECT_EQ(summary.ObjectCounts[motMultipoint], 1);
    EXPECT_EQ(summary.ObjectCounts[motCollection], 2);
    EXPECT_EQ(summary.ObjectCounts[motPoint], 1);
    EXPECT_EQ(summary.PartCounts[motRegion], 1);
    EXPECT_EQ(summary.PartCounts[motPline], 2);
    EXPECT_EQ(summary.PartCounts[motMultipoint], 1);
    EXPECT_EQ(summary.PartCounts[motPoint], 0);
    // The point and the multipoint share Symbol (35,255,12); the collections
    // add the region's style, one linear style for both polylines and the
    // second symbol.
    ASSERT_EQ(summary.Styles.Items.size(), 4u);
    std::vector<TMIFGeometryKind> kinds;
    for (const TMIFObjectProps& style : summary.Styles.Items)
        kinds.push_back(GeometryKind(style.ObjectType));
    EXPECT_EQ(kinds, (std::vector<TMIFGeometryKind>{mgkPoint, mgkPolygonal, mgkLinear, mgkPoint}));
    EXPECT_EQ(summary.Pens.Items.size(), 2u);
    EXPECT_EQ(summary.Brushes.Items.size(), 1u);
    EXPECT_EQ(summary.Symbols.Items.size(), 2u);
    EXPECT_TRUE(DRectIsEqual(summary.Extent, DRect(0, 0, 41, 42)));
}

TEST(MifScan, DistinctListsStopAtTheirLimit) {
    std::ostringstream text;
    text << "Version 300\nData\n";
    for (size_t i = 0; i < TMIFDistinct<TMIFPen>::kLimit + 5; ++i)
        text << "Line 0 0 1 1\n Pen (1,2," << i << ")\n";
    std::istringstream mif(text.str());
    TMIFInfo header;
    TMIFMIDParser parser(mif, nullptr, false, nullptr, header);
    TMIFScanSummary summary;
    ScanMif(parser, summary);
    EXPECT_EQ(summary.Objects, int64_t(TMIFDistinct<TMIFPen>::kLimit + 5));
    EXPECT_EQ(summary.Pens.Items.size(), TMIFDistinct<TMIFPen>::kLimit);
    EXPECT_TRUE(summary.Pens.Truncated);
    EXPECT_TRUE(summary.Styles.Truncated);
    EXPECT_EQ(summary.MidRows, 0);
}

// Requests a stop at its n-th report: the first is the start of the pass,
// then one before each object.
class TStopAtReport : public TProgress {
public:
    explicit TStopAtReport(int report) : TProgress(std::chrono::milliseconds(0)), FReport(report) {}
    int Reports = 0;

protected:
    void Changed() override {
        if (++Reports == FReport) RequestStop();
    }

private:
    int FReport;
};

TEST(MifScan, AStopEndsThePassBeforeTheNextObjectAndReadsNothingPastIt) {
    std::ostringstream text;
    text << "Version 300\nColumns 1\n  N Integer\nData\n";
    std::ostringstream rows;
    for (int i = 1; i <= 10; ++i) {
        text << "Line 0 0 " << i << " 0\n";
        rows << i << "\n";
    }
    std::istringstream mif(text.str()), mid(rows.str());
    TMIFInfo header;
    TMIFMIDParser parser(mif, &mid, false, nullptr, header);
    TMIFScanSummary summary;
    TStopAtReport progress(1 + 4); // before the fourth object
    ScanMif(parser, summary, &progress);
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(summary.Objects, 3);
    EXPECT_EQ(summary.MidRows, 3);
    EXPECT_DOUBLE_EQ(summary.Extent.x2, 3);
    EXPECT_GT(progress.Done(), 0);
    EXPECT_LT(progress.Done(), parser.MifSize());
    // The fourth object is still there to be read.
    TMIFObject next;
    ASSERT_TRUE(parser.ReadObject(next));
    EXPECT_DOUBLE_EQ(next.Data->Extent.x2, 4);
}

TEST(MifScan, AnUnstoppedPassReportsTheWholeFile) {
    TMIFInfo header;
    TMIFMIDParser parser(Fixture("all_objects.mif"), false, nullptr, header,
                         Fixture("all_objects.mid"));
    TMIFScanSummary summary;
    TStopAtReport progress(0);
    ScanMif(parser, summary, &progress);
    EXPECT_FALSE(summary.Stopped);
    EXPECT_EQ(progress.Done(), parser.MifSize());
    EXPECT_EQ(progress.Done(), int64_t(std::filesystem::file_size(Fixture("all_objects.mif"))));
    EXPECT_EQ(progress.Reports, 1 + 17 + 1); // start, before each object and the end, finish
}

} // namespace
