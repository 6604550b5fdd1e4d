#pragma once
// A private PostgreSQL server for the tests: a cluster made by initdb in a
// temporary folder, listening only on a Unix socket in that folder (no TCP
// port), with PostGIS ready in a template database, so that a fresh test
// database is one CREATE DATABASE away. Stopped and removed when the object
// goes.
//
// initdb and the server refuse to run as root (CI runs so): then they run as
// the unprivileged user "nobody", and the folder is handed to that user.

#include <string>
#include <sys/types.h>
#include <vector>

// The command line that runs a server program as the user `serverUid` /
// `serverGid` when the caller's effective user is root (euid 0), or as it
// stands otherwise.
std::vector<std::string> ServerCommand(std::vector<std::string> command, uid_t euid,
                                       uid_t serverUid, gid_t serverGid);

class TPgTestServer {
public:
    TPgTestServer();
    ~TPgTestServer();
    TPgTestServer(const TPgTestServer&) = delete;
    TPgTestServer& operator=(const TPgTestServer&) = delete;

    // The folder of the cluster and of its socket.
    const std::string& Folder() const { return FFolder; }
    // The connection text of one of the server's databases.
    std::string Location(const std::string& database) const;
    // A new, empty database, with PostGIS installed unless told otherwise;
    // its connection text.
    std::string NewDatabase(bool withPostGis = true);
    // The server's own process is owned by this user.
    uid_t ServerUid() const { return FServerUid; }

    // The server of this test program, started on first use.
    static TPgTestServer& Shared();

private:
    void Run(const std::vector<std::string>& command) const;

    std::string FFolder;
    uid_t FServerUid;
    gid_t FServerGid;
    pid_t FOwner; // a forked child never stops its parent's server
    int FDatabases = 0;
};
