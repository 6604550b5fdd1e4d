/*
 * Tests of TBaseCheckerConfig, which saves the checked flags and default repairs of a registry's
 * error types into the database's addon data under kDataName and loads them back. Each session
 * builds a fresh registry of the two checkers, so only the stored text carries settings from one
 * session to the next. Stored and Store read and write that addon data as raw bytes, which lets
 * the tests inspect the windows-1251 XML and plant foreign or damaged text. Load returns an empty
 * string on success and a message on failure.
 */
#include "Addons/DbAuditor/CheckerConfigs.h"
#include "AddonLib/M2Addon.h"
#include "Addons/DbAuditor/SemDataStructureChecker.h"
#include "Addons/DbAuditor/SpatialObjectCheckers.h"
#include "Host/Model/tests/HostTestFixture.h"
#include "Platform/CodePages.h"
#include "Platform/ComStreams.h"

namespace {

// A registry of its own per session, as each process has one.
std::unique_ptr<TTerrimDbCheck> Registry() {
    // A new registry on each call means flags changed in one session cannot leak into the next
    // through shared objects.
    auto registry = std::make_unique<TTerrimDbCheck>();
    registry->Register(std::make_unique<TSemDataStructureChecker>());
    registry->Register(std::make_unique<TSpatialObjectsChecker>());
    return registry;
}

TCheckerErrorType& Type(TTerrimDbCheck& registry, const char* checker, const char* type) {
    // Both lookups are dereferenced at once, so the checker and type names given must exist.
    return *registry.FindByName(checker)->ErrorTypes.FindByName(type);
}

class CheckerConfigsTest : public HostTest {
protected:
    std::string Stored() {
        const TComPtr<TComMemoryStream> stream = MakeComObject<TComMemoryStream>();
        // When no data is stored, the result is "", which the tests use to mean nothing was saved.
        if (!TM2GISDatabase(FDatabase).GetAddonData(TBaseCheckerConfig::kDataName, stream.Get()))
            return "";
        // The bytes are copied as they are, with no code-page conversion.
        return {stream->Bytes().begin(), stream->Bytes().end()};
    }
    void Store(const std::string& text) {
        const TComPtr<TComMemoryStream> stream =
            MakeComObject<TComMemoryStream>(std::vector<std::uint8_t>(text.begin(), text.end()));
        TM2GISDatabase(FDatabase).SetAddonData(TBaseCheckerConfig::kDataName, stream.Get());
    }
};

// What one session saves, the next reads from the database: the checked
// flags and the preselected repairs, names in any case.
TEST_F(CheckerConfigsTest, SettingsSavedAreReadBackInTheNextSession) {
    const TM2GISDatabase database(FDatabase);
    {
        const auto registry = Registry();
        TCheckerErrorType& near = Type(*registry, "SpatialObjectsCheck", "NearPoints");
        near.Checked = false;
        TCheckerErrorType& equal = Type(*registry, "SpatialObjectsCheck", "ExistEqualPoints");
        // The first repair action of the type becomes its default.
        equal.SetDefaultAction(&equal.RepairActions.Items(0));
        TCheckerErrorType& table = Type(*registry, "SemDataStructureCheck", "DontExistTable");
        table.Checked = false;
        table.SetDefaultAction(&table.RepairActions.Items(0));
        TBaseCheckerConfig config(database);
        // Nothing is stored yet, so Load reports no error and keeps the flags set above.
        EXPECT_EQ(config.Load(*registry), "");
        near.Checked = false; // loading an empty store changes nothing
        // Saves inside the block; the registry is destroyed when the block ends.
        config.Save(*registry);
    }
    const std::string text = Stored();
    // The saved text begins with the XML declaration in windows-1251 and the options root element.
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n<options>"))
        << text;
    // A default repair is saved with its type's checked flag and with the action's name as the
    // element text.
    EXPECT_NE(text.find("<DefaultAction ErrorTypeName=\"ExistEqualPoints\" Checked=\"true\">Delete "
                        "duplicate points</DefaultAction>"),
              std::string::npos)
        << text;
    const auto registry = Registry();
    TBaseCheckerConfig config(database);
    EXPECT_EQ(config.Load(*registry), "");
    // A new registry reads back the unchecked flag.
    EXPECT_FALSE(Type(*registry, "SpatialObjectsCheck", "NearPoints").Checked);
    EXPECT_EQ(Type(*registry, "SpatialObjectsCheck", "ExistEqualPoints").DefaultAction()->Name,
              "Delete duplicate points");
    const TCheckerErrorType& table = Type(*registry, "SemDataStructureCheck", "DontExistTable");
    EXPECT_FALSE(table.Checked);
    EXPECT_EQ(table.DefaultAction()->Name, "DeleteIndexInSemTables");
    EXPECT_TRUE(Type(*registry, "SpatialObjectsCheck", "NotInArea").Checked);
    // A type that was never changed keeps its registry defaults: checked, with no default action.
    EXPECT_EQ(Type(*registry, "SpatialObjectsCheck", "NotInArea").DefaultAction(), nullptr);
}

// A saved repair that no longer exists leaves the type's default as it was
// but still applies its checked flag; elements the master does not know are
// kept through a save.
TEST_F(CheckerConfigsTest, AnUnknownRepairKeepsTheDefaultAndForeignElementsStay) {
    // The checker and type names are lower case, so matching ignores case. Extended and Note are
    // elements the config does not handle, and the Note text is converted to the stored code page.
    Store("<?xml version=\"1.0\" encoding=\"windows-1251\"?>\r\n"
          "<options><Checker Name=\"spatialobjectscheck\"><Extended><Tolerance>0.5</Tolerance>"
          "</Extended><DefaultAction ErrorTypeName=\"existequalpoints\" Checked=\"false\">Melt "
          "points</DefaultAction></Checker><Note>" +
          Utf8ToAnsi("проверено") + "</Note></options>");
    const auto registry = Registry();
    TCheckerErrorType& equal = Type(*registry, "SpatialObjectsCheck", "ExistEqualPoints");
    // A default is set before loading so the test can see that the unknown saved action leaves it
    // in place.
    equal.SetDefaultAction(&equal.RepairActions.Items(0));
    TBaseCheckerConfig config{TM2GISDatabase(FDatabase)};
    EXPECT_EQ(config.Load(*registry), "");
    // The saved Checked="false" is still applied.
    EXPECT_FALSE(equal.Checked);
    EXPECT_EQ(equal.DefaultAction(), &equal.RepairActions.Items(0));
    config.Save(*registry);
    // Converted to UTF-8 so the Cyrillic note can be searched for.
    const std::string text = AnsiToUtf8(Stored());
    EXPECT_NE(text.find("<Tolerance>0.5</Tolerance>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Note>проверено</Note>"), std::string::npos) << text;
    // Foreign elements survive the save, but the unknown action's name is replaced by what the
    // registry holds.
    EXPECT_EQ(text.find("Melt points"), std::string::npos) << text;
}

// A damaged text is reported, the defaults are used, and the stored text
// stays as it was until settings are saved.
TEST_F(CheckerConfigsTest, ADamagedTextIsReportedAndKeptUntilASave) {
    // The text breaks off inside an element.
    const std::string damaged = "<options><Checker Name=\"SpatialObjectsCheck\"><DefaultAction";
    Store(damaged);
    const auto registry = Registry();
    TCheckerErrorType& near = Type(*registry, "SpatialObjectsCheck", "NearPoints");
    near.Checked = false;
    TBaseCheckerConfig config{TM2GISDatabase(FDatabase)};
    // A non-empty message reports the damage.
    EXPECT_NE(config.Load(*registry), "");
    // The flag set to false before loading is back to its default of true, so a failed load resets
    // the registry instead of leaving it as it was.
    EXPECT_TRUE(near.Checked);
    // The damaged text stays in the database untouched.
    EXPECT_EQ(Stored(), damaged);
    near.Checked = false;
    // Saving replaces the damaged text, and a fresh registry then loads it with no error.
    config.Save(*registry);
    const auto again = Registry();
    EXPECT_EQ(TBaseCheckerConfig(TM2GISDatabase(FDatabase)).Load(*again), "");
    EXPECT_FALSE(Type(*again, "SpatialObjectsCheck", "NearPoints").Checked);
}

} // namespace
