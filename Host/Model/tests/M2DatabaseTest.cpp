/*
 * Tests the database interface through the fixture: the seeded map, layer and style read back,
 * unknown ids fail with the method named in the error info, tables made from three kinds of CREATE
 * TABLE text take and return rows, an unknown field is refused without losing stored rows, add-on
 * data round-trips through streams, and unique ids differ. AddTable attaches a table to the
 * fixture's layer and is the only extra helper.
 */
#include "Host/Model/tests/HostTestFixture.h"

namespace {

class M2Database : public HostTest {
protected:
    TM2ID AddTable(const char* user, bool oneToOne, const char* def) {
        TM2CreateTableAttrs attrs{};
        // OneToOne is a BOOL-style flag: -1 for true, 0 for false; it is read back later as merely
        // nonzero.
        attrs.OneToOne = oneToOne ? -1 : 0;
        attrs.UserTableName.Set(user);
        attrs.TableDef = def;
        TM2ID table{};
        EXPECT_EQ(FDatabase->i_AddTable(FLayer, attrs, &table), S_OK) << ErrorText();
        return table;
    }
};

TEST_F(M2Database, ListsAndAttributesDescribeWhatWasAdded) {
    TComPtr<IM2IDsList> maps;
    ASSERT_EQ(FDatabase->i_GetMapList(FArea, maps.Put()), S_OK);
    EXPECT_EQ(Items(maps.Get()), std::vector<TM2ID>{FMap});
    TM2MapAttrs map{};
    ASSERT_EQ(FDatabase->i_GetMapAttrs(FMap, &map), S_OK);
    EXPECT_EQ(map.Name.Get(), "Кадастр");
    EXPECT_EQ(map.MapType, kmtVect);
    EXPECT_EQ(map.AreaID, FArea);

    TM2LayerAttrs layer{};
    ASSERT_EQ(FDatabase->i_GetLayerAttrs(FLayer, &layer), S_OK);
    EXPECT_EQ(layer.MapID, FMap);
    TComPtr<IM2Style> style;
    ASSERT_EQ(FDatabase->i_GetStyle(FStyle, style.Put()), S_OK);
    TM2StyleAttrs attrs{};
    ASSERT_EQ(style->i_GetAttrs(&attrs), S_OK);
    EXPECT_EQ(attrs.Name.Get(), "Граница");
    EXPECT_EQ(attrs.MinPoints, 3);
    TComPtr<IM2IDsList> styleLayers;
    ASSERT_EQ(style->i_GetLayerList(styleLayers.Put()), S_OK);
    EXPECT_EQ(Items(styleLayers.Get()), std::vector<TM2ID>{FLayer});

    TComPtr<IM2IDsList> projectLayers;
    ASSERT_EQ(FProject->i_GetLayerList(projectLayers.Put()), S_OK);
    EXPECT_EQ(Items(projectLayers.Get()), std::vector<TM2ID>{FLayer});
}

TEST_F(M2Database, UnknownAndSentinelIdsFailWithTheReasonInTheErrorInfo) {
    // Each id must fail as a layer: no id, "*", "0", a map's id where a layer's is wanted, and a
    // layer id that was never added.
    const TM2ID bad[] = {kNoID, M2ID("*"), M2ID("0"), FMap, M2ID("L999")};
    for (const TM2ID& id : bad) {
        TM2LayerAttrs layer{};
        EXPECT_EQ(FDatabase->i_GetLayerAttrs(id, &layer), E_FAIL) << id;
        // Only the source suffix is checked, so the message wording may change without breaking
        // the test.
        EXPECT_NE(ErrorText().find(". [IM2GISDatabase.GetLayerAttrs]"), std::string::npos)
            << ErrorText();
    }
    TComPtr<IM2Style> style;
    EXPECT_EQ(FDatabase->i_GetStyle(M2ID("S999"), style.Put()), E_FAIL);
    // A failed lookup leaves the out pointer null.
    EXPECT_FALSE(style);
    TM2ID object{};
    // The square is valid, so the failure can only come from the missing layer.
    EXPECT_EQ(FObjects->i_AddObject(kNoID, Square(0, 0, 1).Get(), &object), E_FAIL)
        << "an object needs a layer";
}

TEST_F(M2Database, TablesFromEachCreationFormTakeRowsAndGiveThemBack) {
    const char* const defs[] = {
        "CREATE TABLE \"DXFTABLE_Участки\" (\"F_NAME\" CHAR(20),\"F_AREA\" FLOAT)",
        "CREATE TABLE \"parcels.shp\"(\"NAME\" CHAR(20), \"AREA\" FLOAT)",
        "CREATE TABLE \"Участки\" (\"NAME\" CHAR(20), \"AREA\" FLOAT)",
    };
    // One object gets a row in each of the three tables, so reading it back must give three
    // tables.
    const TM2ID object = AddObject(Square(0, 0, 10));
    for (const char* def : defs) {
        const TM2ID table = AddTable("Участки", true, def);
        TM2TableAttrs attrs{};
        ASSERT_EQ(FDatabase->i_GetTableAttrs(table, &attrs), S_OK);
        EXPECT_NE(attrs.OneToOne, 0);

        // Only the first definition has F_-prefixed fields; finding "F_NAME" in it picks
        // F_NAME/F_AREA there and NAME/AREA for the other two.
        const std::string prefix = std::string(def).find("F_NAME") != std::string::npos ? "F_" : "";
        const std::string nameField = prefix + "NAME", areaField = prefix + "AREA";
        TM2Variant names[2]{}, values[2]{};
        names[0].vt = names[1].vt = VT_BSTR;
        // The variants point into nameField and areaField, which live to the end of the iteration
        // and so cover the call.
        names[0].strVal = nameField.c_str();
        names[1].strVal = areaField.c_str();
        values[0].vt = VT_BSTR;
        values[0].strVal = "Луг №5";
        values[1].vt = VT_R8;
        values[1].dblVal = 100.5;
        // Two field names and two values: one row of two fields for this table.
        const TM2TableData rows{table, names, 2, values, 2};
        ASSERT_EQ(FObjects->i_SetObjectData(object, -1, {&rows, 1}), S_OK) << ErrorText();
    }

    TM2ObjectData data{};
    ASSERT_EQ(FObjects->i_GetObjectData(object, 0, &data), S_OK);
    // Three definitions gave three tables, each holding its one row of two values.
    ASSERT_EQ(data.Count, 3);
    for (int t = 0; t < data.Count; ++t) {
        const TM2TableData& table = data.Data[t];
        ASSERT_EQ(table.FieldCount, 2);
        ASSERT_EQ(table.ElemCount, 2);
        EXPECT_STREQ(table.Data[0].strVal, "Луг №5");
        EXPECT_EQ(table.Data[1].vt, VT_R8);
        EXPECT_EQ(table.Data[1].dblVal, 100.5);
    }
}

TEST_F(M2Database, UnknownFieldFailsAndKeepsWhatWasStored) {
    const TM2ID table = AddTable("Т", true, "CREATE TABLE \"t\" (\"H\" INTEGER)");
    const TM2ID object = AddObject(Square(0, 0, 1));
    TM2Variant names[1]{}, values[1]{};
    names[0].vt = VT_BSTR;
    names[0].strVal = "H";
    values[0].vt = VT_I4;
    values[0].lVal = 7;
    TM2TableData rows{table, names, 1, values, 1};
    ASSERT_EQ(FObjects->i_SetObjectData(object, -1, {&rows, 1}), S_OK);
    // Only the field name changes; the failing call must name that field in its error and leave
    // the earlier value 7 in place.
    names[0].strVal = "< новое поле >";
    EXPECT_EQ(FObjects->i_SetObjectData(object, -1, {&rows, 1}), E_FAIL);
    EXPECT_NE(ErrorText().find("< новое поле >"), std::string::npos) << ErrorText();
    TM2ObjectData data{};
    ASSERT_EQ(FObjects->i_GetObjectData(object, 0, &data), S_OK);
    ASSERT_EQ(data.Count, 1);
    EXPECT_EQ(data.Data[0].Data[0].lVal, 7);
}

TEST_F(M2Database, AddonDataTravelsThroughStreamsAndAMissingNameIsNotAFailure) {
    TComPtr<IStream> in = MakeComObject<TComMemoryStream>(std::vector<std::uint8_t>{0, 7, 0, 0xFE});
    in->Seek(0, STREAM_SEEK_END, nullptr); // the whole stream counts, wherever it stands
    ASSERT_EQ(FDatabase->i_SetAddonData("ImportDxf\\Profiles", in.Get()), S_OK);
    TComPtr<TComMemoryStream> out = MakeComObject<TComMemoryStream>();
    ASSERT_EQ(FDatabase->i_GetAddonData("ImportDxf\\Profiles", out.Get()), S_OK);
    // Zero bytes and 0xFE come back unchanged, so the data is kept as bytes, not text.
    EXPECT_EQ(out->Bytes(), (std::vector<std::uint8_t>{0, 7, 0, 0xFE}));
    TComPtr<TComMemoryStream> none = MakeComObject<TComMemoryStream>();
    // An absent name gives S_FALSE rather than E_FAIL and writes nothing to the stream.
    EXPECT_EQ(FDatabase->i_GetAddonData("Veltra\\TerrimBDCheckOptions", none.Get()), S_FALSE);
    EXPECT_TRUE(none->Bytes().empty());
}

TEST_F(M2Database, UniqueIdsNeverRepeat) {
    TM2ID a{}, b{};
    ASSERT_EQ(FDatabase->i_GetUniqueID(&a), S_OK);
    ASSERT_EQ(FDatabase->i_GetUniqueID(&b), S_OK);
    // Compared through SameID via the header's operator==; a second call must give a new id, and
    // neither may be the no-id value.
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(IsNoID(a));
}

} // namespace
