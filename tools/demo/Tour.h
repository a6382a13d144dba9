// The tour that dorvane-demo prints: one step per component feature, each a
// heading line and a few lines of what happened, on the tables and functions
// that the tour makes afresh when it starts (so a second run on the same
// database tells the same story). It uses only the public components
// (ASADbTables.h) and the class library, never the engine facade.
//
// Steps, in order: a database component logs in through OnLogin; a table in
// key order; a key search and a range; a filter; a master and its detail; an
// edit that a second connection conflicts with, refreshed and retried; a
// query with parameters; stored procedures with OUT values and with rows; a
// memo through a blob stream; cached updates through an update object.
#pragma once

#include <filesystem>
#include <string>

namespace dorvane::demo {

struct TourPlace {
    std::filesystem::path directory;     // the local database (DatabaseFile)
    std::string databaseName;            // the server database in it
    std::filesystem::path passwordFile;  // its first line is the login's password
};

// Runs every step on the database; writes the story to stdout and raises
// std::exception (vcl::EDatabaseError among them) for the first failure,
// its message naming the step. Both connections are closed on the way out.
void RunTour(const TourPlace& place);

}  // namespace dorvane::demo
