// dorvane-dbinit: creates a local database (the directory with its private
// server's data, the database DBN and the login UID/PWD), stops a local
// database's server, and installs the catalog layer into a database on any
// server. The password comes from a file, an environment variable or a new
// random one written to a file, never from the command line, where every user
// of the machine can read it; there is no built-in password. A creation that
// fails removes what it made, so the next one starts afresh. A server that the
// tool did not start is never stopped by it.
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>

#include "CatalogLayer.h"
#include "DbError.h"
#include "LocalServer.h"
#include "SqlText.h"

using dorvane::dblib::DbError;
using dorvane::dblib::LocalServer;

namespace {

constexpr const char* kUsage =
    "usage: dorvane-dbinit create --dir DIR --dbn NAME --uid USER PASSWORD [--replace] [--keep-running]\n"
    "       dorvane-dbinit stop --dir DIR\n"
    "       dorvane-dbinit install-catalog --dir DIR --dbn NAME --uid USER PASSWORD [--keep-running]\n"
    "       dorvane-dbinit install-catalog --host HOST [--port PORT] --dbn NAME --uid USER PASSWORD\n"
    "       dorvane-dbinit --help\n"
    "PASSWORD: --password-file FILE | --password-env VAR | --new-password-file FILE\n"
    "create makes a local database (a new random password with --new-password-file);\n"
    "stop stops the server of a local database; install-catalog adds the catalog views\n"
    "to an existing database, local or over TCP (5432 unless --port).\n";

// Asked for: the text on stdout. A mistake: the text on stderr, status 2.
int Usage(bool asked) {
    std::fputs(kUsage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw DbError(-1, "Cannot read the password file " + path + ": " + std::strerror(errno));
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n'))
        line.pop_back();
    return line;
}

// A random password written to path (0600) unless path already holds one.
// The file is often in a shared folder such as /tmp: a file there that is not
// our own regular file (a planted one, or a symbolic link) is refused, and a
// new one is created exclusively, so the password never goes elsewhere and a
// password somebody else chose is never taken.
std::string NewPasswordFile(const std::string& path) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0)
            throw DbError(-1, "The password file " + path + " is not a private file of this user");
        return ReadFirstLine(path);
    }
    std::random_device rd;
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    std::string pw;
    for (int i = 0; i < 24; ++i)
        pw += alphabet[rd() % (sizeof alphabet - 1)];
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw DbError(-1, "Cannot write the password file " + path + ": " + std::strerror(errno));
    const std::string text = pw + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno;
    ::close(fd);
    if (!written) {
        ::unlink(path.c_str());
        throw DbError(-1, "Cannot write the password file " + path + ": " + std::strerror(writeError));
    }
    return pw;
}

struct PgConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};

using PgConn = std::unique_ptr<PGconn, PgConnDeleter>;

// A connection through libpq's own parameters, so that no value can change
// what another one means. sslmode: "disable" on a local socket, "prefer" over
// TCP, as the client library does.
PgConn Connect(const std::string& host, const std::string& port, const std::string& uid,
               const std::string& pw, const std::string& db, const char* sslmode) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", "connect_timeout",
                          nullptr};
    const char* values[] = {host.c_str(), port.c_str(), uid.c_str(), pw.c_str(),
                            db.c_str(),   sslmode,      "10",        nullptr};
    PgConn c(PQconnectdbParams(keys, values, 0));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw DbError(-100, std::string("Cannot connect: ") + PQerrorMessage(c.get()));
    return c;
}

PgConn ConnectLocal(const dorvane::dblib::ServerAddress& a, const std::string& uid, const std::string& pw,
                    const std::string& db) {
    return Connect(a.socketDir, a.port, uid, pw, db, "disable");
}

void CreateDatabase(PGconn* admin, const std::string& dbn) {
    const std::string sql = "CREATE DATABASE " + dorvane::dblib::QuoteIdentifier(dbn);
    PGresult* r = PQexec(admin, sql.c_str());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    const std::string err = PQresultErrorMessage(r);
    PQclear(r);
    if (!ok)
        throw DbError(-1, "Cannot create the database: " + err);
}

// Undoes a creation that failed part way: the server it started stops, and
// the directory goes (or, when it was there before, empty, its contents) with
// a password file made for it, so that a later creation starts afresh instead
// of finding a directory that is no database.
class CreationUndo {
  public:
    CreationUndo(std::string dir, bool dirExisted) : dir_(std::move(dir)), dirExisted_(dirExisted) {}
    ~CreationUndo() {
        if (done_)
            return;
        slot.reset();
        try {
            LocalServer::Stop(dir_);
        } catch (const std::exception&) {
            // what is left is removed all the same
        }
        std::error_code ec;
        if (!dirExisted_) {
            std::filesystem::remove_all(dir_, ec);
        } else {
            for (const auto& entry : std::filesystem::directory_iterator(dir_, ec))
                std::filesystem::remove_all(entry.path(), ec);
        }
        if (!passwordFile.empty())
            std::filesystem::remove(passwordFile, ec);
    }
    CreationUndo(const CreationUndo&) = delete;
    CreationUndo& operator=(const CreationUndo&) = delete;
    void Done() { done_ = true; }

    std::shared_ptr<dorvane::dblib::ClientSlot> slot;
    std::string passwordFile;  // set when this run made it

  private:
    std::string dir_;
    bool dirExisted_;
    bool done_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage(true);
    if (argc < 2)
        return Usage(false);
    const std::string command = argv[1];
    if (command == "help")
        return Usage(true);
    static const std::set<std::string> kValued = {
        "--dir",     "--dbn",           "--uid",          "--host",
        "--port",    "--password-file", "--password-env", "--new-password-file",
        "--password"};
    std::map<std::string, std::string> opt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--replace" || a == "--keep-running") {
            opt[a] = "1";
        } else if (kValued.count(a) != 0 && i + 1 < argc) {
            opt[a] = argv[++i];
        } else {
            // An option's value may be a secret typed in the wrong place: only
            // what looks like an option is named.
            if (a.rfind("--", 0) == 0 && kValued.count(a) == 0 && a.find('=') == std::string::npos)
                std::fprintf(stderr, "dorvane-dbinit: unknown option %s\n", a.c_str());
            return Usage(false);
        }
    }
    try {
        auto password = [&](std::string* madeFile) -> std::string {
            if (opt.count("--password"))
                throw DbError(-1,
                              "A password on the command line is visible to every user of this machine: "
                              "give it with --password-file, --password-env or --new-password-file");
            if (opt.count("--password-file"))
                return ReadFirstLine(opt["--password-file"]);
            if (opt.count("--password-env")) {
                const char* v = std::getenv(opt["--password-env"].c_str());
                if (v == nullptr || *v == '\0')
                    throw DbError(-1, "The variable " + opt["--password-env"] + " is not set");
                return v;
            }
            if (opt.count("--new-password-file")) {
                const std::string& file = opt["--new-password-file"];
                struct stat st {};
                const bool existed = ::lstat(file.c_str(), &st) == 0;
                std::string pw = NewPasswordFile(file);
                if (!existed && madeFile != nullptr)
                    *madeFile = file;
                return pw;
            }
            throw DbError(-1, "No password given");
        };
        const std::string dir = opt.count("--dir") ? LocalServer::Canonical(opt["--dir"]) : "";
        if (command == "stop") {
            if (dir.empty())
                return Usage(false);
            std::printf(LocalServer::Stop(dir) ? "stopped the server on %s\n" : "no server runs on %s\n",
                        dir.c_str());
            return 0;
        }
        if (command != "create" && command != "install-catalog")
            return Usage(false);
        const bool overTcp = command == "install-catalog" && opt.count("--host") != 0;
        if ((overTcp ? !dir.empty() : dir.empty()) || (!overTcp && opt.count("--port")) ||
            (command == "create" && opt.count("--host")) || !opt.count("--dbn") || !opt.count("--uid"))
            return Usage(false);
        const std::string dbn = opt["--dbn"], uid = opt["--uid"];

        if (overTcp) {
            const std::string pw = password(nullptr);
            if (pw.empty())
                throw DbError(-1, "The password is empty");
            const std::string host = opt["--host"];
            const std::string port = opt.count("--port") ? opt["--port"] : "5432";
            auto db = Connect(host, port, uid, pw, dbn, "prefer");
            dorvane::dblib::InstallCatalogLayer(db.get());
            std::printf("catalog layer installed: database %s on %s port %s\n", dbn.c_str(), host.c_str(),
                        port.c_str());
            return 0;
        }

        if (command == "install-catalog") {
            const std::string pw = password(nullptr);
            if (pw.empty())
                throw DbError(-1, "The password is empty");
            // Stopped afterwards only when this run started it.
            const bool wasRunning = !LocalServer::Running(dir).socketDir.empty();
            std::shared_ptr<dorvane::dblib::ClientSlot> slot;
            const dorvane::dblib::ServerAddress a = LocalServer::Attach(dir, {}, &slot);
            {
                auto db = ConnectLocal(a, uid, pw, dbn);
                dorvane::dblib::InstallCatalogLayer(db.get());
            }
            slot.reset();
            if (!wasRunning && !opt.count("--keep-running"))
                LocalServer::Stop(dir);
            std::printf("catalog layer installed: database %s in %s\n", dbn.c_str(), dir.c_str());
            return 0;
        }

        if (opt.count("--replace") && std::filesystem::exists(dir)) {
            if (!LocalServer::IsDatabaseDir(dir) && !std::filesystem::is_empty(dir))
                throw DbError(-1, dir + " exists and is not a database directory; not replacing it");
            LocalServer::Stop(dir);
            std::filesystem::remove_all(dir);
        }
        std::error_code ec;
        const bool dirExisted = std::filesystem::exists(dir, ec);
        if (dirExisted && !std::filesystem::is_empty(dir, ec))
            throw DbError(-1, "The directory " + dir + " exists and is not empty");
        std::string madePasswordFile;
        const std::string pw = password(&madePasswordFile);
        CreationUndo undo(dir, dirExisted);
        undo.passwordFile = madePasswordFile;
        if (pw.empty())
            throw DbError(-1, "The password is empty");
        LocalServer::InitCluster(dir, uid, pw);
        const dorvane::dblib::ServerAddress a = LocalServer::Attach(dir, {}, &undo.slot);
        if (dbn != "postgres")
            CreateDatabase(ConnectLocal(a, uid, pw, "postgres").get(), dbn);
        {
            auto db = ConnectLocal(a, uid, pw, dbn);
            dorvane::dblib::InstallCatalogLayer(db.get());
        }
        LocalServer::SetDefaultDatabase(dir, dbn);
        undo.slot.reset();
        if (!opt.count("--keep-running"))
            LocalServer::Stop(dir);
        undo.Done();
        std::printf("created: database %s in %s\n", dbn.c_str(), dir.c_str());
        return 0;
    } catch (const DbError& e) {
        std::fprintf(stderr, "dorvane-dbinit: %s\n", e.Message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dorvane-dbinit: %s\n", e.what());
        return 1;
    }
}
