// dorvane-dbinit: creates a local database (the directory with its private
// server's data, the database DBN and the login UID/PWD), stops a local
// database's server, and installs the catalog layer into a database on any
// server. The password comes from a file, an environment variable, a new
// random one written to a file, or (visible to other users, so last) an option;
// there is no built-in password.
//
//   dorvane-dbinit create --dir D --dbn N --uid U <password> [--replace] [--keep-running]
//   dorvane-dbinit stop --dir D
//   dorvane-dbinit install-catalog (--dir D | --host H [--port P]) --dbn N --uid U <password>
// <password>: --password-file F | --password-env VAR | --new-password-file F
// (never on the command line, where every user of the machine can read it)
#include <fcntl.h>
#include <libpq-fe.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "CatalogLayer.h"
#include "DbError.h"
#include "LocalServer.h"
#include "SqlText.h"

using dorvane::dblib::DbError;
using dorvane::dblib::LocalServer;

namespace {

int Usage() {
    std::fprintf(
        stderr,
        "usage: dorvane-dbinit create --dir DIR --dbn NAME --uid USER PASSWORD [--replace] [--keep-running]\n"
        "       dorvane-dbinit stop --dir DIR\n"
        "       dorvane-dbinit install-catalog --dir DIR --dbn NAME --uid USER PASSWORD\n"
        "PASSWORD: --password-file FILE | --password-env VAR | --new-password-file FILE\n");
    return 2;
}

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    if (!in)
        throw DbError(-1, "Cannot read the password file " + path);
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
        throw DbError(-1, "Cannot write the password file " + path);
    const std::string text = pw + "\n";
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    ::close(fd);
    if (!written)
        throw DbError(-1, "Cannot write the password file " + path);
    return pw;
}

struct PgConnDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};

std::unique_ptr<PGconn, PgConnDeleter> ConnectLocal(const dorvane::dblib::ServerAddress& a,
                                                    const std::string& uid, const std::string& pw,
                                                    const std::string& db) {
    const char* keys[] = {"host", "port", "user", "password", "dbname", "sslmode", nullptr};
    const char* values[] = {a.socketDir.c_str(), a.port.c_str(), uid.c_str(), pw.c_str(),
                            db.c_str(),          "disable",      nullptr};
    std::unique_ptr<PGconn, PgConnDeleter> c(PQconnectdbParams(keys, values, 0));
    if (PQstatus(c.get()) != CONNECTION_OK)
        throw DbError(-100, std::string("Cannot connect: ") + PQerrorMessage(c.get()));
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return Usage();
    const std::string command = argv[1];
    std::map<std::string, std::string> opt;
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--replace" || a == "--keep-running") {
            opt[a] = "1";
        } else if (a.rfind("--", 0) == 0 && i + 1 < argc) {
            opt[a] = argv[++i];
        } else {
            return Usage();
        }
    }
    try {
        auto password = [&]() -> std::string {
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
            if (opt.count("--new-password-file"))
                return NewPasswordFile(opt["--new-password-file"]);
            throw DbError(-1, "No password given");
        };
        const std::string dir = opt.count("--dir") ? LocalServer::Canonical(opt["--dir"]) : "";
        if (command == "stop") {
            if (dir.empty())
                return Usage();
            std::printf(LocalServer::Stop(dir) ? "stopped the server on %s\n" : "no server runs on %s\n",
                        dir.c_str());
            return 0;
        }
        if (command != "create" && command != "install-catalog")
            return Usage();
        if (dir.empty() || !opt.count("--dbn") || !opt.count("--uid"))
            return Usage();
        const std::string dbn = opt["--dbn"], uid = opt["--uid"];
        const std::string pw = password();
        if (pw.empty())
            throw DbError(-1, "The password is empty");

        if (command == "create") {
            if (opt.count("--replace") && std::filesystem::exists(dir)) {
                if (!LocalServer::IsDatabaseDir(dir) && !std::filesystem::is_empty(dir))
                    throw DbError(-1, dir + " exists and is not a database directory; not replacing it");
                LocalServer::Stop(dir);
                std::filesystem::remove_all(dir);
            }
            LocalServer::InitCluster(dir, uid, pw);
        }
        std::shared_ptr<dorvane::dblib::ClientSlot> slot;
        const dorvane::dblib::ServerAddress a = LocalServer::Attach(dir, {}, &slot);
        if (command == "create" && dbn != "postgres") {
            auto admin = ConnectLocal(a, uid, pw, "postgres");
            const std::string sql = "CREATE DATABASE " + dorvane::dblib::QuoteIdent(dbn);
            PGresult* r = PQexec(admin.get(), sql.c_str());
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            const std::string err = PQresultErrorMessage(r);
            PQclear(r);
            if (!ok)
                throw DbError(-1, "Cannot create the database: " + err);
        }
        if (command == "create")
            LocalServer::SetDefaultDatabase(dir, dbn);
        {
            auto db = ConnectLocal(a, uid, pw, dbn);
            dorvane::dblib::InstallCatalogLayer(db.get());
        }
        if (!opt.count("--keep-running")) {
            slot.reset();
            LocalServer::Stop(dir);
        }
        std::printf("%s: database %s in %s\n", command == "create" ? "created" : "catalog layer installed",
                    dbn.c_str(), dir.c_str());
        return 0;
    } catch (const DbError& e) {
        std::fprintf(stderr, "dorvane-dbinit: %s\n", e.Message().c_str());
        return 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "dorvane-dbinit: %s\n", e.what());
        return 1;
    }
}
