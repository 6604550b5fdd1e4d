#include "Platform/TemporaryFiles.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A process id that no process has: a child that has ended.
pid_t DeadProcess() {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return child;
}

// What a writer killed while writing left is removed by the next writer of
// that name; a live writer's file, another name's and the final file stay.
TEST(TemporaryFilesTest, TheNextWriterRemovesWhatKilledWritersLeft) {
    const fs::path folder =
        fs::path(::testing::TempDir()) / ("temporary-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string dead = std::to_string(DeadProcess());
    const std::string live = std::to_string(::getppid());
    for (const std::string& name :
         {".map.gpkg." + dead + ".tmp", ".map.gpkg." + live + ".tmp",
          ".other.gpkg." + dead + ".tmp", std::string(".map.gpkg.x.tmp"), std::string("map.gpkg")})
        std::ofstream(folder / name) << "x";
    const fs::path temporary = TemporaryBeside(folder / "map.gpkg");
    EXPECT_EQ(temporary, folder / (".map.gpkg." + std::to_string(::getpid()) + ".tmp"));
    std::set<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(folder))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left,
              (std::set<std::string>{".map.gpkg." + live + ".tmp", ".other.gpkg." + dead + ".tmp",
                                     std::string(".map.gpkg.x.tmp"), std::string("map.gpkg")}));
    fs::remove_all(folder);
}

} // namespace
