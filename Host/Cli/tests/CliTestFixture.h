#pragma once
// A temporary folder per test and a way to run the terrim command in-process
// and read what it printed.

#include "Host/Cli/Terrim.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        FFolder = std::filesystem::path(::testing::TempDir()) /
                  (std::string(test->test_suite_name()) + "-" + test->name() + "-" +
                   std::to_string(::getpid()));
        std::filesystem::remove_all(FFolder);
        std::filesystem::create_directories(FFolder);
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    // Writes the bytes as they are into a file of the folder; its path.
    std::string Write(const char* name, const std::string& bytes) {
        std::ofstream(FFolder / name, std::ios::binary) << bytes;
        return (FFolder / name).string();
    }
    int Run(std::vector<std::string> args) {
        FOut.str("");
        FErr.str("");
        return RunTerrim(args, FOut, FErr);
    }
    // A new empty GIS database in the folder, made by the command; its path.
    std::string Database() {
        const std::string db = (FFolder / "map.tgis").string();
        EXPECT_EQ(Run({"db", "create", db}), 0) << FErr.str();
        return db;
    }
    void ExpectOut(std::initializer_list<const char*> parts) {
        for (const char* part : parts)
            EXPECT_NE(FOut.str().find(part), std::string::npos) << part << "\n" << FOut.str();
    }

    std::filesystem::path FFolder;
    std::ostringstream FOut, FErr;
};
