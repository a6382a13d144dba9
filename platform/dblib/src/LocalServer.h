// The local database: a directory that holds a private PostgreSQL server's data.
// The client starts a server on it when none runs (listening only on a Unix
// socket in a private directory, password login), reuses a running one (also one
// that another process started: postmaster.pid tells), and registers each client
// process in a lock slot inside the directory. A server started with AutoStop has
// a small watcher process beside it that stops it a few seconds after the last
// client process let go of its slot, whether by disconnecting or by ending.
// Running as root, every server program runs as the directory's owner.
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace dorvane::dblib {

struct ServerAddress {
    std::string socketDir;  // libpq "host"
    std::string port;
};

struct StartOptions {
    bool autoStop = false;
    std::vector<std::string> settings;  // "name=value" server settings from DBS
};

// A client process's registration with one local database; while any instance
// for a directory lives, the process holds that directory's slot lock.
class ClientSlot;

class LocalServer {
  public:
    // The folder that holds postgres and initdb (Debian keeps them beside the
    // versioned client programs). Throws DbError when none is installed.
    static std::string ServerBinDir();

    // The account the server programs run as for a directory: the caller itself,
    // or the directory's owner when running as root (never root).
    struct Account {
        uid_t uid;
        gid_t gid;
        bool switchUser;
    };
    static Account AccountFor(const std::string& dir);
    // The account a new directory is made for: the caller, or "postgres" as root.
    static Account AccountForNew();

    // True when dir holds a server's data.
    static bool IsDatabaseDir(const std::string& dir);

    // Registers this process as a client of dir and makes sure a server runs on
    // it, starting one when needed. Throws DbError on failure (nothing created
    // when dir is not a database).
    static ServerAddress Attach(const std::string& dir, const StartOptions& options,
                                std::shared_ptr<ClientSlot>* slot);

    // The address of the server running on dir, or an empty address.
    static ServerAddress Running(const std::string& dir);

    // Stops the server on dir (fast shutdown) and waits until it is gone.
    // Returns false when none ran.
    static bool Stop(const std::string& dir);

    // Creates the cluster in dir (which must not exist or be empty) with the
    // login uid/password as its owner. Throws DbError.
    static void InitCluster(const std::string& dir, const std::string& uid, const std::string& password);

    // The database a directory was created for ("" when not recorded).
    static std::string DefaultDatabase(const std::string& dir);
    static void SetDefaultDatabase(const std::string& dir, const std::string& dbn);

    // Absolute, normalised form of a path, so that one directory has one key.
    static std::string Canonical(const std::string& path);
};

}  // namespace dorvane::dblib
