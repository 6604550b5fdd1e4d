/*
 * Runs the addons verbs through RunTerrim with TERRIM_HOME set to a temporary folder for each
 * process. It checks that registering the Trace add-on lists it with its command's menu, toolbar
 * and bitmap, and that unregistering it leaves nothing loaded. It also checks that argument
 * mistakes and a library that does not exist give status 2.
 */
#include "Host/Cli/Terrim.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class AddonCommandsTest : public ::testing::Test {
protected:
    void SetUp() override {
        FHome =
            fs::path(::testing::TempDir()) / ("AddonCommandsTest-" + std::to_string(::getpid()));
        fs::remove_all(FHome);
        setenv("TERRIM_HOME", FHome.c_str(), 1);
    }
    void TearDown() override {
        unsetenv("TERRIM_HOME");
        fs::remove_all(FHome);
    }

    int Run(std::vector<std::string> args) {
        // Both streams are emptied, so each assertion sees only the output of the latest run.
        FOut.str("");
        FErr.str("");
        return RunTerrim(args, FOut, FErr);
    }

    fs::path FHome;
    std::ostringstream FOut, FErr;
};

TEST_F(AddonCommandsTest, RegisterThenListShowsTheAddOnAndItsCommand) {
    ASSERT_EQ(Run({"addons", "register", TERRIM_ADDON_Trace}), 0) << FErr.str();
    ASSERT_EQ(Run({"addons", "list"}), 0) << FErr.str();
    const std::string listing = FOut.str();
    EXPECT_NE(
        listing.find("{4765C33D-A13B-41E3-B40E-B1E9D3C1FC64} \"Создание объектов трассировкой\""),
        std::string::npos)
        << listing;
    EXPECT_NE(listing.find("options 48, SDK 260"), std::string::npos) << listing;
    EXPECT_NE(listing.find("menu \"С&ервис\\Трассировка\", toolbar \"Сервис\" group \"Сервис\", "
                           "bitmap 16x16, 822 bytes"),
              std::string::npos)
        << listing;

    ASSERT_EQ(Run({"addons", "unregister", TERRIM_ADDON_Trace}), 0) << FErr.str();
    ASSERT_EQ(Run({"addons", "list"}), 0);
    // After unregistering, a listing that reports no loaded add-ons shows the registration was
    // removed from the home folder.
    EXPECT_NE(FOut.str().find(": 0 loaded"), std::string::npos) << FOut.str();
}

TEST_F(AddonCommandsTest, MistakesAndMissingLibrariesAreReported) {
    // The four runs are: register without a library, list with an unexpected argument, an unknown
    // verb, and a library path that does not exist. The last one must name the file in its error.
    EXPECT_EQ(Run({"addons", "register"}), 2);
    EXPECT_EQ(Run({"addons", "list", "extra.so"}), 2);
    EXPECT_EQ(Run({"addons", "frobnicate"}), 2);
    EXPECT_EQ(Run({"addons", "register", (FHome / "libNone.so").string()}), 2);
    EXPECT_NE(FErr.str().find("libNone.so"), std::string::npos) << FErr.str();
}

} // namespace
