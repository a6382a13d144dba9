// A new local database in a temporary folder for the client library's
// benchmarks: the cluster with login "bench" and a random password, and the
// database "bench" made through the library itself. The server is stopped
// after the database is made, so that the benchmark's first connect starts
// it; the folder goes when the object does.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>

#include "LocalServer.h"
#include "dblib.h"

namespace dorvane::bench {

// Ends the benchmark when a client library call failed.
inline void Check(SQLCA& ca, const char* what) {
    if (ca.sqlcode < 0) {
        std::fprintf(stderr, "%s: %d %s\n", what, ca.sqlcode, ca.sqlerrmc);
        std::exit(1);
    }
}

class ScratchDatabase {
  public:
    ScratchDatabase() {
        char tmpl[] = "/tmp/dorvane-bench-XXXXXX";
        if (::mkdtemp(tmpl) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        root_ = tmpl;
        std::filesystem::permissions(root_, std::filesystem::perms(0755));
        dir_ = root_ + "/db";
        std::random_device rd;
        for (int i = 0; i < 20; ++i)
            password_ += static_cast<char>('a' + rd() % 26);
        dblib::LocalServer::InitCluster(dir_, "bench", password_);
        SQLCA ca{};
        db_init(&ca);
        db_string_connect(
            &ca, ("UID=bench;PWD=" + password_ + ";DBN=postgres;DBF=" + dir_ + ";CON=setup").c_str());
        Check(ca, "connect");
        dbpp_execute_imm(&ca, "CREATE DATABASE bench", 2);
        Check(ca, "create database");
        db_string_disconnect(&ca, "setup");
        db_fini(&ca);
        dblib::LocalServer::Stop(dir_);
        dblib::LocalServer::SetDefaultDatabase(dir_, "bench");
    }
    ~ScratchDatabase() {
        dblib::LocalServer::Stop(dir_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    ScratchDatabase(const ScratchDatabase&) = delete;
    ScratchDatabase& operator=(const ScratchDatabase&) = delete;

    const std::string& Dir() const { return dir_; }
    const std::string& Password() const { return password_; }
    // The connection string of the database "bench" under that name.
    std::string Connection(const std::string& con) const {
        return "UID=bench;PWD=" + password_ + ";DBF=" + dir_ + ";CON=" + con;
    }

  private:
    std::string root_;
    std::string dir_;
    std::string password_;
};

}  // namespace dorvane::bench
