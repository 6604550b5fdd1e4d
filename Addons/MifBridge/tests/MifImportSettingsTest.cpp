/*
 * Tests saving and loading the MIF import settings document, which holds one transformation chain.
 * Each test writes into its own temporary folder. The tests check a round trip through a
 * windows-1251 XML file, how a missing or bare transform element reads back, the messages for
 * documents that are not import schemes or are malformed, and where the document lives.
 */
#include "Addons/MifBridge/MifImportSettings.h"
#include "Platform/Exceptions.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {

class MifImportSettingsTest : public ::testing::Test {
protected:
    // The process ID in the folder name keeps concurrent test runs apart. TearDown removes the
    // folder.
    void SetUp() override {
        FFolder = std::filesystem::path(::testing::TempDir()) /
                  ("MifImportSettings-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    std::filesystem::path Write(const std::string& bytes) {
        std::ofstream(FFolder / "s.xml", std::ios::binary) << bytes;
        return FFolder / "s.xml";
    }
    std::string Bytes(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        return bytes.str();
    }
    // Returns the exception text, or "no error" when loading succeeds.
    std::string LoadError(const std::string& bytes) {
        try {
            LoadMifImportSettings(Write(bytes));
        } catch (const Exception& e) {
            return e.what();
        }
        return "no error";
    }

    std::filesystem::path FFolder;
};

// The chain contains XML special characters and a Cyrillic letter, so the round trip exercises
// escaping and the 1251 encoding. Saving into "home" also shows that missing folders are created.
// An empty chain must also read back as empty.
TEST_F(MifImportSettingsTest, TheTransformationComesBackFromADocumentIn1251) {
    const std::filesystem::path path = FFolder / "home" / kMifImportSettingsFile;
    const std::string chain = "<T(100 200)S(2 2)R(1.5708)> \"Ж\" & <";
    SaveMifImportSettings(path, chain);
    EXPECT_EQ(LoadMifImportSettings(path), chain);
    const std::string bytes = Bytes(path);
    EXPECT_EQ(bytes.rfind("<?xml version=\"1.0\" encoding=\"windows-1251\"?>", 0), 0u) << bytes;
    EXPECT_NE(bytes.find("signature=\"veltra mifmid import schema\""), std::string::npos);
    EXPECT_NE(bytes.find('\xC6'), std::string::npos) << "Ж in 1251";
    SaveMifImportSettings(path, "");
    EXPECT_EQ(LoadMifImportSettings(path), "");
}

// No transform element gives nullopt, meaning keep the current chain. A transform with no params
// gives an empty chain.
TEST_F(MifImportSettingsTest, AMissingTransformKeepsTheChainAndOneWithoutParamsClearsIt) {
    const std::string root = "<root signature=\"veltra mifmid import schema\">";
    EXPECT_EQ(LoadMifImportSettings(Write(root + "</root>")), std::nullopt);
    EXPECT_EQ(LoadMifImportSettings(Write(root + "<transform/></root>")), "");
}

// The root element must be "root" and must carry the expected signature; otherwise the same "not a
// scheme" message is given. A malformed document gives a parser message that starts with the file
// name and includes the document's text.
TEST_F(MifImportSettingsTest, OtherDocumentsAreRefusedWithTheirMessages) {
    const std::string path = (FFolder / "s.xml").string();
    const std::string notScheme = "Файл \"" + path + "\" не является схемой импорта";
    EXPECT_EQ(LoadError("<options signature=\"veltra mifmid import schema\"/>"), notScheme);
    EXPECT_EQ(LoadError("<root signature=\"other\"/>"), notScheme);
    const std::string broken = LoadError("<root>\r\n<transform params=\"x\">\r\n</root>");
    EXPECT_EQ(broken.rfind("Ошибка открытия файла \"" + path + "\": ", 0), 0u) << broken;
    EXPECT_NE(broken.find("\r\n\r\n</root>"), std::string::npos) << broken;
}

// The previous TERRIM_HOME is restored, or unset if it was absent, so later tests see the original
// environment.
TEST_F(MifImportSettingsTest, TheDocumentLivesInTheUsersDataFolder) {
    const char* old = std::getenv("TERRIM_HOME");
    const std::string saved = old ? old : "";
    setenv("TERRIM_HOME", "/srv/terrim-user", 1);
    EXPECT_EQ(MifImportSettingsPath(), std::filesystem::path("/srv/terrim-user/MifBridge_imp.xml"));
    if (old)
        setenv("TERRIM_HOME", saved.c_str(), 1);
    else
        unsetenv("TERRIM_HOME");
}

} // namespace
