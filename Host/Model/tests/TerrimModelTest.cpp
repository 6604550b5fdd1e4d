/*
 * Drives the host through its automation interfaces beside the add-on API the fixture already
 * uses, and checks that each side sees what the other wrote. This covers geometry as parts and
 * vertices, vertex and shape edits stored only at UpdateChanges, deletion, territory bounds, map
 * types, selection and the active layer, semantic tables and their SQL tables, text formatting,
 * global IDs, the user profile, styles and headless windows. SetUp reaches the application, its
 * active database and that database's map objects once the fixture is up. TearDown releases them
 * in reverse order before the fixture's own teardown. The semantic-table tests run twice, once
 * over a file store and once over a server database.
 */
#include "Host/Model/tests/HostTestFixture.h"

#include "Host/Store/Pq.h"
#include "Host/Store/tests/PgTestServer.h"
#include "Sdk/TerrimInterfaces.h"

#include <cmath>

namespace {

using C = TM2ContourCommand;

// The automation view of the host beside the add-on API view of the fixture.
class TerrimModel : public HostTest {
protected:
    void SetUp() override {
        // The fixture's SetUp must run first, because FManager and the session it queries come
        // from it.
        HostTest::SetUp();
        FApp = FManager.Query<ITerrimApplication>();
        ASSERT_TRUE(FApp);
        ASSERT_EQ(FApp->Get_ActiveDb(FDb.Put()), S_OK);
        ASSERT_EQ(FDb->Get_MapObjects(FAutoObjects.Put()), S_OK);
    }
    void TearDown() override {
        // The automation pointers are released in reverse order of acquisition while the host the
        // fixture built still exists.
        FAutoObjects.Reset();
        FDb.Reset();
        FApp.Reset();
        HostTest::TearDown();
    }

    TComPtr<ITerrimMapObject> Object(const TM2ID& id) {
        TComPtr<ITerrimMapObject> object;
        // A failed lookup is recorded together with the host's error text, but the test goes on
        // with whatever came back.
        EXPECT_EQ(FAutoObjects->GetObject(id.Get().c_str(), object.Put()), S_OK) << ErrorText();
        return object;
    }
    // Walks object, shapes, shape, contour, then part. Each step is only an EXPECT, so a failing
    // step does not stop the walk.
    TComPtr<ITerrimContourPart> Part(const TComPtr<ITerrimMapObject>& object, int shape, int part) {
        TComPtr<ITerrimShapes> shapes;
        TComPtr<ITerrimShape> item;
        TComPtr<ITerrimContour> contour;
        TComPtr<ITerrimContourPart> result;
        EXPECT_EQ(object->Get_Shapes(shapes.Put()), S_OK);
        EXPECT_EQ(shapes->Get_Item(shape, item.Put()), S_OK);
        EXPECT_EQ(item->Get_Contour(contour.Put()), S_OK);
        EXPECT_EQ(contour->Get_Item(part, result.Put()), S_OK);
        return result;
    }
    // Reads from the add-on side, that is the stored object rather than any automation copy, so
    // tests can tell pending edits from stored ones.
    std::vector<C> StoredCommands(const TM2ID& object, int shape = 0) {
        TComPtr<IM2ShapeList> list;
        TComPtr<IM2Contour> contour;
        EXPECT_EQ(FObjects->i_GetObjectShapeList(object, list.Put()), S_OK);
        EXPECT_EQ(list->i_GetContour(shape, contour.Put()), S_OK);
        std::vector<C> commands;
        C command{};
        for (HRESULT hr = contour->i_GetFirstCommand(&command); hr == S_OK;
             hr = contour->i_GetNextCommand(&command))
            commands.push_back(command);
        return commands;
    }
    TM2ID AddTable(const char* def, bool oneToOne) {
        TM2CreateTableAttrs attrs{};
        // OneToOne takes -1 for true and 0 for false. Every table gets the same user name, which
        // later lookups such as GetRecCount and FormatText use.
        attrs.OneToOne = oneToOne ? -1 : 0;
        attrs.UserTableName.Set("Владельцы");
        attrs.TableDef = def;
        TM2ID table{};
        EXPECT_EQ(FDatabase->i_AddTable(FLayer, attrs, &table), S_OK) << ErrorText();
        return table;
    }
    // Writes one text field of one row for the object. The -1 passed to i_SetObjectData is the
    // replace flag; the FormatText test passes 0 instead to add a second record.
    void SetRow(const TM2ID& object, const TM2ID& table, const char* field, const char* value) {
        TM2Variant name{}, cell{};
        name.vt = cell.vt = VT_BSTR;
        name.strVal = field;
        cell.strVal = value;
        const TM2TableData data{table, &name, 1, &cell, 1};
        ASSERT_EQ(FObjects->i_SetObjectData(object, -1, {&data, 1}), S_OK) << ErrorText();
    }

    TComPtr<ITerrimApplication> FApp;
    TComPtr<ITerrimDb> FDb;
    TComPtr<ITerrimMapObjects> FAutoObjects;
};

TEST_F(TerrimModel, AnObjectAddedThroughTheApiIsPartsAndVerticesHere) {
    // A ring: a line, an arc, a line, and an arc closing it; then an open line.
    const TM2ID id = AddObject(
        Shapes({C::MoveTo({0, 0}), C::LineTo({10, 0}), C::ArcTo({10, 10}, 0.5), C::LineTo({0, 10}),
                C::CloseByArc(-0.25), C::MoveTo({20, 0}), C::LineTo({30, 0})},
               FStyle));
    // The ring's five commands become one part with four vertices: the MoveTo and three drawing
    // commands. The closing arc adds no vertex but marks the part closed.
    const TComPtr<ITerrimMapObject> object = Object(id);
    TComPtr<ITerrimContourPart> ring = Part(object, 0, 0);
    std::int32_t count = 0;
    BOOL closed = 0;
    ASSERT_EQ(ring->Get_VertexCount(&count), S_OK);
    ASSERT_EQ(count, 4);
    ring->Get_Closed(&closed);
    EXPECT_NE(closed, 0);
    // Each vertex carries the edge that arrives at it. Vertex 0 therefore holds the closing arc's
    // -0.25, and vertex 2 holds the ArcTo's 0.5.
    const double expected[4][3] = {{0, 0, -0.25}, {10, 0, 0}, {10, 10, 0.5}, {0, 10, 0}};
    for (int i = 0; i < 4; ++i) {
        double x = 0, y = 0, c = 0;
        ASSERT_EQ(ring->GetVertex(i, &x, &y, &c), S_OK);
        EXPECT_EQ(x, expected[i][0]) << i;
        EXPECT_EQ(y, expected[i][1]) << i;
        EXPECT_EQ(c, expected[i][2]) << "vertex " << i << " carries the edge arriving at it";
    }
    // The second MoveTo starts a second part of the same shape. It has no close command, so the
    // part is open.
    TComPtr<ITerrimContourPart> line = Part(object, 0, 1);
    line->Get_Closed(&closed);
    EXPECT_EQ(closed, 0);

    double x2 = 0;
    ASSERT_EQ(object->Get_X2(&x2), S_OK);
    // X2 comes from the open line, which reaches x = 30.
    EXPECT_EQ(x2, 30);
    TBStr layer;
    ASSERT_EQ(object->Get_LayerID(layer.Put()), S_OK);
    EXPECT_EQ(layer.Str(), FLayer.Get());
}

TEST_F(TerrimModel, VertexEditsReachTheApiOnlyAtUpdateChanges) {
    const TM2ID id = AddObject(Square(0, 0, 1));
    TComPtr<ITerrimContourPart> part = Part(Object(id), 0, 0);
    // Index -1 appends a vertex to the unit square, whose five stored commands stay as they are
    // until UpdateChanges.
    ASSERT_EQ(part->InsertVertex(-1, 0.5, 2, 0.3), S_OK);
    EXPECT_EQ(StoredCommands(id).size(), 5u) << "pending until UpdateChanges";
    ASSERT_EQ(FAutoObjects->UpdateChanges(), S_OK);
    const std::vector<C> commands = StoredCommands(id);
    ASSERT_EQ(commands.size(), 6u);
    // The appended vertex comes back as an ArcTo with convexity 0.3 at position 4, before the
    // CloseByLine, so the close stays last.
    EXPECT_EQ(commands[4].CommandType, kcmArcTo);
    EXPECT_EQ(commands[4].Point().Y, 2);
    EXPECT_EQ(commands[4].Convexity(), 0.3);
    EXPECT_EQ(commands[5].CommandType, kcmCloseByLine);
}

// Reading a whole layer keeps only what is still held or changed: a change
// whose objects were let go is stored all the same.
TEST_F(TerrimModel, ObjectsReadAndLetGoAreNotKeptButChangesAre) {
    const TM2ID changed = AddObject(Square(0, 0, 1));
    // This edit is made through automation objects that are released at once, before
    // UpdateChanges.
    ASSERT_EQ(Part(Object(changed), 0, 0)->InsertVertex(-1, 0.5, 2, 0), S_OK);
    std::vector<TM2ID> ids;
    FObjects->i_BeginUpdate();
    for (int i = 0; i < 1000; ++i)
        ids.push_back(AddObject(Square(i, 0, 1)));
    FObjects->i_EndUpdate();
    for (const TM2ID& id : ids)
        Object(id);
    // All 1000 objects were read and let go, and fewer than 600 of them may stay in the session's
    // working set.
    EXPECT_LT(FSession->Working.Kept(), 600u);
    ASSERT_EQ(FAutoObjects->UpdateChanges(), S_OK);
    // The early edit still reaches the store although its objects were let go: 5 + 1 = 6 commands.
    EXPECT_EQ(StoredCommands(changed).size(), 6u);
}

TEST_F(TerrimModel, ARepairDeletesAShapeAndRebuildsAPart) {
    TComPtr<IM2ShapeList> shapes = Square(0, 0, 1);
    ASSERT_EQ(shapes->i_Add(-1, Contour({C::MoveTo({5, 5})}).Get(), FStyle), S_OK);
    const TM2ID id = AddObject(shapes);
    const TComPtr<ITerrimMapObject> object = Object(id);

    TComPtr<ITerrimShapes> list;
    ASSERT_EQ(object->Get_Shapes(list.Put()), S_OK);
    // Deletes the second shape, the one made of a single MoveTo.
    ASSERT_EQ(list->Delete(1), S_OK);
    TComPtr<ITerrimShape> shape;
    TComPtr<ITerrimContour> contour;
    ASSERT_EQ(list->Get_Item(0, shape.Put()), S_OK);
    ASSERT_EQ(shape->Get_Contour(contour.Put()), S_OK);
    ASSERT_EQ(contour->Clear(), S_OK);
    TComPtr<ITerrimContourPart> part;
    ASSERT_EQ(contour->Insert(-1, part.Put()), S_OK);
    // Three vertices give a right triangle with legs 4 and 3. Set_Closed(-1) then adds a
    // CloseByLine, so four commands are stored.
    for (const auto& [x, y] : {std::pair{0.0, 0.0}, {4.0, 0.0}, {4.0, 3.0}})
        part->InsertVertex(-1, x, y, 0);
    ASSERT_EQ(part->Set_Closed(-1), S_OK);
    ASSERT_EQ(FAutoObjects->UpdateChanges(), S_OK);

    TComPtr<IM2ShapeList> stored;
    ASSERT_EQ(FObjects->i_GetObjectShapeList(id, stored.Put()), S_OK);
    std::int32_t count = 0;
    stored->i_GetCount(&count);
    EXPECT_EQ(count, 1);
    const std::vector<C> commands = StoredCommands(id);
    ASSERT_EQ(commands.size(), 4u);
    EXPECT_EQ(commands[2].Point().Y, 3);
    EXPECT_EQ(commands[3].CommandType, kcmCloseByLine);
    double area = 0;
    TComPtr<IM2Contour> ring;
    stored->i_GetContour(0, ring.Put());
    ASSERT_EQ(FGeometry->i_CalcContourSquare(ring.Get(), &area), S_OK);
    // Legs 4 and 3 give an area of 4 * 3 / 2 = 6.
    EXPECT_DOUBLE_EQ(area, 6);
}

TEST_F(TerrimModel, DeletionIsSeenAtOnceHereAndStoredAtUpdateChanges) {
    const TM2ID id = AddObject(Square(0, 0, 1));
    // Deletion through automation is seen at once: the object no longer exists and GetObject
    // fails, even before UpdateChanges.
    ASSERT_EQ(FAutoObjects->DeleteObject(id.Get().c_str()), S_OK);
    BOOL exists = -1;
    ASSERT_EQ(FAutoObjects->IsObjectExists(id.Get().c_str(), &exists), S_OK);
    EXPECT_EQ(exists, 0);
    TComPtr<ITerrimMapObject> gone;
    EXPECT_EQ(FAutoObjects->GetObject(id.Get().c_str(), gone.Put()), E_FAIL);
    ASSERT_EQ(FAutoObjects->UpdateChanges(), S_OK);
    TM2ID layer{};
    // Only after UpdateChanges does the add-on side stop finding the object.
    EXPECT_EQ(FObjects->i_GetObjectLayerID(id, &layer), E_FAIL);
}

TEST_F(TerrimModel, TerritoryAndMapTypesAgreeAcrossBothViews) {
    TComPtr<ITerrimProjectView> view;
    TComPtr<ITerrimProject> project;
    TComPtr<ITerrimArea> area;
    ASSERT_EQ(FApp->Get_ActiveProjectView(view.Put()), S_OK);
    ASSERT_EQ(view->Get_Project(project.Put()), S_OK);
    ASSERT_EQ(project->Get_Area(area.Put()), S_OK);
    // The setters only change the automation copy; Update writes the bounds, which the add-on side
    // then reads back.
    area->Set_X1(-100);
    area->Set_Y1(-50);
    area->Set_X2(900);
    area->Set_Y2(700);
    ASSERT_EQ(area->Update(), S_OK);
    TM2AreaAttrs attrs{};
    ASSERT_EQ(FDatabase->i_GetAreaAttrs(FArea, &attrs), S_OK);
    EXPECT_EQ(attrs.Bounds.X1, -100);
    EXPECT_EQ(attrs.Bounds.Y2, 700);

    // The map the fixture made through the add-on API with MapType 3.
    TComPtr<ITerrimMaps> maps;
    TComPtr<ITerrimMap> map;
    ASSERT_EQ(area->Get_Maps(maps.Put()), S_OK);
    ASSERT_EQ(maps->Get_Item(0, map.Put()), S_OK);
    std::int32_t type = 0;
    ASSERT_EQ(map->Get_MapType(&type), S_OK);
    // The automation side reports the map under its own constant, kAutomationVectorMap, not the
    // add-on value.
    EXPECT_EQ(type, kAutomationVectorMap);
    TComPtr<ITerrimLayers> layers;
    TComPtr<ITerrimLayer> layer;
    ASSERT_EQ(map->Get_Layers(layers.Put()), S_OK);
    ASSERT_EQ(layers->Get_Item(0, layer.Put()), S_OK);
    TBStr layerID;
    layer->Get_ID(layerID.Put());
    EXPECT_EQ(layerID.Str(), FLayer.Get());
}

TEST_F(TerrimModel, SelectionAndActiveLayerAreShared) {
    const TM2ID id = AddObject(Square(0, 0, 1));
    TComPtr<ITerrimSelection> selection;
    ASSERT_EQ(FApp->Get_Selection(selection.Put()), S_OK);
    ASSERT_EQ(selection->SelectAlone(id.Get().c_str(), -1), S_OK);
    TComPtr<IM2IDsList> selected;
    ASSERT_EQ(FView->i_GetSelectedObjectList(selected.Put()), S_OK);
    // Selecting through automation is what the add-on view reports as its selected list.
    EXPECT_EQ(Items(selected.Get()), std::vector<TM2ID>{id});

    TComPtr<ITerrimProjectView> view;
    TComPtr<ITerrimLayerView> layerView;
    ASSERT_EQ(FApp->Get_ActiveProjectView(view.Put()), S_OK);
    // Before any layer view is set, asking for the active one gives S_FALSE rather than an error.
    EXPECT_EQ(view->Get_ActiveLayerView(layerView.Put()), S_FALSE);
    ASSERT_EQ(view->FindLayerView(FLayer.Get().c_str(), layerView.Put()), S_OK);
    // Setting the active layer view through automation changes the project's active layer on the
    // add-on side.
    ASSERT_EQ(view->Set_ActiveLayerView(layerView.Get()), S_OK);
    TM2ID active{};
    ASSERT_EQ(FProject->i_GetActiveLayer(&active), S_OK);
    EXPECT_EQ(active, FLayer);
    TComPtr<ITerrimMapView> mapView;
    ASSERT_EQ(view->Get_ActiveMapView(mapView.Put()), S_OK);
}

// The SQL table behind a semantic table over a file and over a server
// database: where the two databases answer differently (columns, types,
// indexes, the case of names), the add-on sees the same.
class TerrimSemDbTable : public TerrimModel, public ::testing::WithParamInterface<bool> {
protected:
    // The parameter is true for the server run and false for the file run.
    bool OnServer() const { return GetParam(); }
    std::string NewLocation() override {
        // A server run takes its location from a new database on the shared test server; a file
        // run keeps the fixture's own.
        return OnServer() ? TPgTestServer::Shared().NewDatabase() : TerrimModel::NewLocation();
    }
    // SQL past the host, as another program would run it.
    void Execute(const std::string& sql) {
        // On a server the SQL goes through a separate connection to FLocation; on a file it goes
        // through the store's own database handle. Either way the host's semantic-table layer is
        // bypassed.
        if (OnServer())
            TPgConnection(FLocation).Execute(sql);
        else
            FSession->Store().Database().Execute(sql);
    }
};

// Names the two instances Server and File after the parameter.
INSTANTIATE_TEST_SUITE_P(Stores, TerrimSemDbTable, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Server" : "File"; });

// The faults the semantic check looks for, each made on purpose.
TEST_P(TerrimSemDbTable, SemanticTablesShowEveryFaultTheCheckLooksFor) {
    // A one-to-one table where one object has a row and the other has none.
    const TM2ID table = AddTable("CREATE TABLE \"owners\" (\"NAME\" CHAR(40))", true);
    const TM2ID with = AddObject(Square(0, 0, 1));
    const TM2ID without = AddObject(Square(2, 2, 1));
    SetRow(with, table, "NAME", "Петров");

    TComPtr<ITerrimSemTable> sem;
    ASSERT_EQ(FDb->SemTableFromID(table.Get().c_str(), sem.Put()), S_OK);
    std::int32_t link = -1;
    sem->Get_LinkType(&link);
    EXPECT_EQ(link, kAutomationOneToOne);
    TComPtr<ITerrimSemDbTable> dbTable;
    ASSERT_EQ(sem->Get_SemDbTable(dbTable.Put()), S_OK);

    TComPtr<ITerrimSemDbFields> fields;
    ASSERT_EQ(dbTable->Get_Fields(fields.Put()), S_OK);
    std::int32_t count = 0;
    fields->Get_Count(&count);
    // The two fields are a key field and NAME, which is read at index 1.
    ASSERT_EQ(count, 2);
    TComPtr<ITerrimSemDbField> name;
    fields->Get_Item(1, name.Put());
    std::int32_t type = 0, size = 0;
    name->Get_DataType(&type);
    name->Get_DataSize(&size);
    EXPECT_EQ(type, kdtString);
    // CHAR(40) reads back as a string of size 40 on both stores.
    EXPECT_EQ(size, 40);

    // A one-to-one table lacking the row of one object.
    TComPtr<ITerrimRows> rows;
    // Only the object given a row has a non-null ID, so exactly one row comes back, and it carries
    // that object's ID.
    ASSERT_EQ(dbTable->SelectData("ID", " NOT (\"ID\" IS NULL)", rows.Put()), S_OK);
    rows->Get_Count(&count);
    ASSERT_EQ(count, 1);
    TVariant first;
    rows->GetValue(0, 0, first.Put());
    EXPECT_EQ(first.AsText(), with.Get());
    const TVariant missing = TVariant::Text(without.Get());
    // Field names in any case, as a file takes them.
    ASSERT_EQ(dbTable->InsertData("id", &missing.Value(), 1), S_OK);
    // The missing row is inserted under the field name "id" and selected back under "Id", so the
    // same code works against either store.
    ASSERT_EQ(dbTable->SelectData("Id", "", rows.Put()), S_OK);
    rows->Get_Count(&count);
    EXPECT_EQ(count, 2) << "the repair added the row";

    // The primary index, then without it.
    TComPtr<ITerrimSemDbIndexes> indexes;
    TComPtr<ITerrimSemDbIndex> primary;
    ASSERT_EQ(dbTable->Get_Indexes(indexes.Put()), S_OK);
    ASSERT_EQ(indexes->Get_Item(0, primary.Put()), S_OK);
    TBStr indexed;
    primary->Get_Fields(indexed.Put());
    EXPECT_EQ(indexed.Str(), "ID");
    // The index is dropped behind the host's back. Reading the indexes again shows none, so the
    // list is not kept from the earlier read.
    Execute("DROP INDEX \"owners$primary\"");
    ASSERT_EQ(dbTable->Get_Indexes(indexes.Put()), S_OK);
    indexes->Get_Count(&count);
    EXPECT_EQ(count, 0);

    // The SQL table dropped behind the host's back.
    TComPtr<ITerrimSemDbTables> dbTables;
    ASSERT_EQ(FDb->Get_SemDbTables(dbTables.Put()), S_OK);
    BOOL exists = 0;
    // The table is found as OWNERS and, after the drop, not found as owners, so names match in any
    // case.
    dbTables->Exists("OWNERS", &exists);
    EXPECT_NE(exists, 0);
    Execute("DROP TABLE \"owners\"");
    dbTables->Exists("owners", &exists);
    EXPECT_EQ(exists, 0);
    // The description survives, but its SQL table is gone, so asking for it fails.
    EXPECT_EQ(sem->Get_SemDbTable(dbTable.Put()), E_FAIL);

    // Deleting the description keeps nothing of it but the SQL table.
    ASSERT_EQ(sem->Delete(), S_OK);
    // Deleting the description still succeeds after its table was dropped, and SemTableExists then
    // answers false.
    FDb->SemTableExists(table.Get().c_str(), &exists);
    EXPECT_EQ(exists, 0);
}

TEST_P(TerrimSemDbTable, PrimaryIndexOfAOneToManyTableNamesBothKeys) {
    const TM2ID table = AddTable("CREATE TABLE \"repairs\" (\"YEAR\" INTEGER)", false);
    TComPtr<ITerrimSemTable> sem;
    TComPtr<ITerrimSemDbTable> dbTable;
    TComPtr<ITerrimSemDbIndexes> indexes;
    TComPtr<ITerrimSemDbIndex> primary;
    ASSERT_EQ(FDb->SemTableFromID(table.Get().c_str(), sem.Put()), S_OK);
    ASSERT_EQ(sem->Get_SemDbTable(dbTable.Put()), S_OK);
    ASSERT_EQ(dbTable->Get_Indexes(indexes.Put()), S_OK);
    ASSERT_EQ(indexes->Get_Item(0, primary.Put()), S_OK);
    TBStr fields;
    primary->Get_Fields(fields.Put());
    // A one-to-many table's primary index covers both ID and SIMID, joined by ';'.
    EXPECT_EQ(fields.Str(), "ID;SIMID");
}

TEST_F(TerrimModel, FormatTextExpandsReferencesByTableAndFieldNameOrCaption) {
    const TM2ID table = AddTable("CREATE TABLE \"owners\" (\"NAME\" CHAR(40))", false);
    // The UPDATE sets a caption on every semantic field directly in the store, past the host.
    FSession->Store().Database().Execute("UPDATE terrim_sem_fields SET caption = 'Владелец'");
    const TM2ID id = AddObject(Square(0, 0, 1));
    SetRow(id, table, "NAME", "Петров");
    TM2Variant name{}, cell{};
    name.vt = cell.vt = VT_BSTR;
    name.strVal = "NAME";
    cell.strVal = "Сидоров";
    const TM2TableData second{table, &name, 1, &cell, 1};
    // Passing 0 as the replace flag adds a record instead of overwriting the first one.
    ASSERT_EQ(FObjects->i_SetObjectData(id, 0, {&second, 1}), S_OK) << "a second record";

    TBStr text;
    // {owners.name} matches table and field in any case and gives the first record, while .2 picks
    // the second record. A reference to an unknown field, or one with no dot, is left exactly as
    // written.
    ASSERT_EQ(Object(id)->FormatText("{owners.name}, {Владельцы.NAME.2}; {OWNERS.nothing} {x}",
                                     text.Put()),
              S_OK);
    EXPECT_EQ(text.Str(), "Петров, Сидоров; {OWNERS.nothing} {x}");
}

TEST_F(TerrimModel, SemanticDataReadsWhatTheApiWrote) {
    const TM2ID table = AddTable("CREATE TABLE \"owners\" (\"NAME\" CHAR(40))", true);
    const TM2ID id = AddObject(Square(0, 0, 1));
    SetRow(id, table, "NAME", "Петров");
    TComPtr<ITerrimSemData> data;
    ASSERT_EQ(Object(id)->Get_SemData(data.Put()), S_OK);
    std::int32_t records = 0;
    // The record count is looked up by the table's user name, but the values below by its SQL
    // name.
    ASSERT_EQ(data->GetRecCount("Владельцы", &records), S_OK);
    EXPECT_EQ(records, 1);
    TVariant value;
    ASSERT_EQ(data->GetValue("owners", "NAME", 0, value.Put()), S_OK);
    EXPECT_EQ(value.AsText(), "Петров");
    // A record index past the end still gives S_OK with a null value, whereas an unknown field
    // gives E_FAIL.
    ASSERT_EQ(data->GetValue("owners", "NAME", 5, value.Put()), S_OK);
    EXPECT_TRUE(value.IsNull());
    EXPECT_EQ(data->GetValue("owners", "nothing", 0, value.Put()), E_FAIL);
}

TEST_F(TerrimModel, GlobalIdsRoundTripAndDropCacheAnswersByName) {
    TBStr space;
    std::int32_t number = 0;
    // The layer's local ID maps to an ID space written in braces plus a number, and that pair maps
    // back to the same local ID.
    ASSERT_EQ(FDb->LocalIDToGlobalID(FLayer.Get().c_str(), space.Put(), &number), S_OK);
    EXPECT_EQ(space.Str().front(), '{');
    TBStr local;
    ASSERT_EQ(FDb->GlobalIDToLocalID(space.Str().c_str(), number, local.Put()), S_OK);
    EXPECT_EQ(local.Str(), FLayer.Get());
    EXPECT_EQ(FDb->GlobalIDToLocalID("{00000000-0000-0000-0000-000000000000}", number, local.Put()),
              E_FAIL);

    TComPtr<ITerrimRows> spaces;
    ASSERT_EQ(FDb->Get_IDSpaces(spaces.Put()), S_OK);
    TVariant second;
    // The first row's second column holds the same ID-space text that the lookup above returned.
    spaces->GetValue(0, 1, second.Put());
    EXPECT_EQ(second.AsText(), space.Str());

    const TComPtr<ITerrimDispatch> late = FDb.Query<ITerrimDispatch>();
    ASSERT_TRUE(late);
    // Late-bound calls go by name: "dropcache" is accepted, and a name the database does not know
    // gives DISP_E_UNKNOWNNAME.
    EXPECT_EQ(late->InvokeByName("dropcache"), S_OK);
    EXPECT_EQ(late->InvokeByName("Explode"), DISP_E_UNKNOWNNAME);
}

TEST_F(TerrimModel, UserProfileGivesTheDefaultForAMissingKeyAndKeepsWhatIsPut) {
    TComPtr<ITerrimUserProfile> profile;
    ASSERT_EQ(FApp->Get_UserProfile(profile.Put()), S_OK);
    TBStr value;
    // A missing key returns the default the caller passes. After Put, the value is kept as a store
    // preference under the same first argument, 1.
    ASSERT_EQ(profile->Get(1, 0, "Trace.TraceWidth", "Error", value.Put()), S_OK);
    EXPECT_EQ(value.Str(), "Error");
    ASSERT_EQ(profile->Put(1, 0, "Trace.TraceWidth", "3"), S_OK);
    ASSERT_EQ(profile->Get(1, 0, "Trace.TraceWidth", "Error", value.Put()), S_OK);
    EXPECT_EQ(value.Str(), "3");
    EXPECT_EQ(FSession->Store().Preference(1, "Trace.TraceWidth"), "3") << "kept in the database";
}

TEST_F(TerrimModel, AStyleMadeHereIsAStyleOfTheApiAfterApply) {
    TComPtr<ITerrimLayer> layer;
    TComPtr<ITerrimStyles> styles;
    TComPtr<ITerrimStyle> style;
    ASSERT_EQ(FDb->LayerFromID(FLayer.Get().c_str(), layer.Put()), S_OK);
    ASSERT_EQ(layer->Get_Styles(styles.Put()), S_OK);
    // The style, its flags and its painter are built on the automation side. The add-on side then
    // finds it last in the layer's style list with the painter's pen colour.
    ASSERT_EQ(styles->Add("DASHED_1", style.Put()), S_OK);
    style->Set_Flags(1);
    TComPtr<ITerrimPainters> painters;
    TComPtr<ITerrimPainter> painter;
    ASSERT_EQ(style->Get_Painters(painters.Put()), S_OK);
    ASSERT_EQ(painters->Add(kptSimple, painter.Put()), S_OK);
    TM2PainterAttrs attrs{};
    ASSERT_EQ(painter->GetAttrs(&attrs), S_OK);
    attrs.Simple().Pen.Color = 0x0000FF;
    ASSERT_EQ(painter->SetAttrs(attrs), S_OK);
    ASSERT_EQ(style->Apply(), S_OK);
    TBStr id;
    ASSERT_EQ(style->Get_ID(id.Put()), S_OK);

    TComPtr<IM2IDsList> list;
    ASSERT_EQ(FDatabase->i_GetStyleList(FLayer, list.Put()), S_OK);
    EXPECT_EQ(Items(list.Get()).back(), M2ID(id.Str()));
    TComPtr<IM2Style> stored;
    ASSERT_EQ(FDatabase->i_GetStyle(M2ID(id.Str()), stored.Put()), S_OK);
    TM2PainterAttrs read{};
    ASSERT_EQ(stored->i_GetPainterAttrs(0, &read), S_OK);
    EXPECT_EQ(read.Simple().Pen.Color, 0x0000FF);
    TM2StyleAttrs styleAttrs{};
    stored->i_GetAttrs(&styleAttrs);
    EXPECT_EQ(styleAttrs.Name.Get(), "DASHED_1");
}

TEST_F(TerrimModel, HeadlessWindowsRecordWhatTheyAreAskedAndMoveTheView) {
    TComPtr<ITerrimMainWindow> main;
    TComPtr<ITerrimMapWindow> window;
    TComPtr<ITerrimNavigator> navigator;
    ASSERT_EQ(FApp->Get_MainWindow(main.Put()), S_OK);
    ASSERT_EQ(main->Get_MapWindow(window.Put()), S_OK);
    ASSERT_EQ(window->Get_Navigator(navigator.Put()), S_OK);
    // Fitting x from 100 to 200 centres the zoom at x = 150. On y the zoom may be wider than the
    // bounds, so only Y1 <= 100 is checked.
    ASSERT_EQ(navigator->FitWorldBounds(100, 100, 200, 180, kFitAlwaysScale), S_OK);
    TM2Rect zoom{};
    ASSERT_EQ(FView->i_GetZoomRect(&zoom), S_OK);
    EXPECT_EQ((zoom.X1 + zoom.X2) / 2, 150);
    EXPECT_LE(zoom.Y1, 100);

    TComPtr<ITerrimPaintSurface> surface;
    TComPtr<ITerrimContour> contour;
    TComPtr<ITerrimContourPart> part;
    ASSERT_EQ(window->Get_Surface(surface.Put()), S_OK);
    ASSERT_EQ(FApp->CreateContour(contour.Put()), S_OK);
    ASSERT_EQ(contour->Insert(-1, part.Put()), S_OK);
    part->InsertVertex(-1, 1, 1, 0);
    // Headless windows draw nothing; they record each request as text with its arguments in order.
    ASSERT_EQ(surface->SetPen(0, 0.5, 0, 255, 13), S_OK);
    ASSERT_EQ(surface->PaintContour(contour.Get()), S_OK);
    ASSERT_EQ(FApp->OpenWindow("MapObjectWindow", ""), S_OK);
    // PaintContour records the vertex coordinates, and OpenWindow with an empty second argument
    // leaves a trailing space.
    EXPECT_EQ(FSession->WindowRequests,
              (std::vector<std::string>{"FitWorldBounds 100 100 200 180 2", "SetPen 0 0.5 0 255 13",
                                        "PaintContour 1 1", "OpenWindow MapObjectWindow "}));
}

} // namespace
