#include "Host/Store/tests/PgTestServer.h"

#include "Host/Store/Pq.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

const std::string kBin = "/usr/lib/postgresql/15/bin/";
const char* const kTemplate = "terrim_template";

// The user the server runs as under root.
struct passwd* Unprivileged() {
    struct passwd* nobody = ::getpwnam("nobody");
    if (!nobody) throw std::runtime_error("no user \"nobody\" to run the test server as");
    return nobody;
}

std::string ReadFile(const fs::path& path) {
    std::ostringstream text;
    text << std::ifstream(path).rdbuf();
    return text.str();
}

} // namespace

std::vector<std::string> ServerCommand(std::vector<std::string> command, uid_t euid,
                                       uid_t serverUid, gid_t serverGid) {
    if (euid != 0) return command;
    std::vector<std::string> prefixed{"/usr/bin/setpriv", "--reuid=" + std::to_string(serverUid),
                                      "--regid=" + std::to_string(serverGid), "--clear-groups",
                                      "--"};
    prefixed.insert(prefixed.end(), command.begin(), command.end());
    return prefixed;
}

TPgTestServer::TPgTestServer()
    : FServerUid(::geteuid()), FServerGid(::getegid()), FOwner(::getpid()) {
    std::string pattern = (fs::temp_directory_path() / "terrim-pg-XXXXXX").string();
    if (!::mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder for the server");
    FFolder = pattern;
    if (::geteuid() == 0) {
        const struct passwd* nobody = Unprivileged();
        FServerUid = nobody->pw_uid;
        FServerGid = nobody->pw_gid;
        fs::permissions(FFolder, fs::perms::owner_all);
        if (::chown(FFolder.c_str(), FServerUid, FServerGid) != 0)
            throw std::runtime_error("cannot hand " + FFolder + " to the server's user");
    }
    const std::string data = FFolder + "/data";
    Run({kBin + "initdb", "-D", data, "-U", "terrim", "-A", "trust", "-E", "UTF8", "--locale=C",
         "--no-sync"});
    // No TCP port: the socket in the folder is the only way in. Durability
    // is not what the tests are about: no fsync.
    Run({kBin + "pg_ctl", "-D", data, "-l", FFolder + "/server.log", "-w", "-o",
         "-c listen_addresses='' -k " + FFolder + " -c fsync=off -c full_page_writes=off",
         "start"});
    TPgConnection admin(Location("postgres"));
    admin.Execute(std::string("CREATE DATABASE ") + kTemplate);
    TPgConnection(Location(kTemplate)).Execute("CREATE EXTENSION postgis");
}

TPgTestServer::~TPgTestServer() {
    if (::getpid() != FOwner) return;
    try {
        Run({kBin + "pg_ctl", "-D", FFolder + "/data", "-m", "immediate", "-w", "stop"});
    } catch (const std::exception&) {
        // Removing the folder below takes the server's socket away too.
    }
    std::error_code ignored;
    fs::remove_all(FFolder, ignored);
}

std::string TPgTestServer::Location(const std::string& database) const {
    return "postgresql://terrim@/" + database + "?host=" + FFolder;
}

std::string TPgTestServer::NewDatabase(bool withPostGis) {
    const std::string name = "test_" + std::to_string(++FDatabases);
    TPgConnection(Location("postgres"))
        .Execute("CREATE DATABASE " + name + " TEMPLATE " +
                 (withPostGis ? kTemplate : "template1"));
    return Location(name);
}

TPgTestServer& TPgTestServer::Shared() {
    static TPgTestServer server;
    return server;
}

// Runs a server program (as the server's user) with its output in a log of
// the folder, which a failure quotes.
void TPgTestServer::Run(const std::vector<std::string>& command) const {
    const std::vector<std::string> line =
        ServerCommand(command, ::geteuid(), FServerUid, FServerGid);
    const std::string log = FFolder + "/command.log";
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start " + command.front());
    if (child == 0) {
        const int out = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || ::dup2(out, 1) < 0 || ::dup2(out, 2) < 0 || ::chdir(FFolder.c_str()) != 0)
            ::_exit(127);
        std::vector<char*> argv;
        for (const std::string& word : line)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        ::execv(argv.front(), argv.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(command.front() + " failed: " + ReadFile(log));
}
