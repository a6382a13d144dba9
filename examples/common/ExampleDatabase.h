// The database an example connects to, as connection parameters for a
// TASADatabase: a local database named on the command line, or without
// arguments the test database that the build's test run leaves. The password
// is read from a file, never taken from the command line, where every user of
// the machine could read it.
//
//   example [DIR DBN PASSWORD_FILE]
#pragma once

#include <cstdio>
#include <fstream>
#include <string>

#include "vcl/Classes.h"

namespace example {

inline bool AddLocalDatabase(vcl::TStrings& params, const std::string& dir, const std::string& dbn,
                             const std::string& passwordFile) {
    std::ifstream in(passwordFile);
    std::string password;
    if (!std::getline(in, password)) {
        std::fprintf(stderr, "no password in %s: name a database, or run the tests once\n",
                     passwordFile.c_str());
        return false;
    }
    params.Add("UID=dba");
    params.Add("PWD=" + password);
    params.Add("DatabaseName=" + dbn);
    params.Add("DatabaseFile=" + dir);
    return true;
}

// False (after saying why) when the arguments name no database.
inline bool DatabaseFromArguments(int argc, char** argv, vcl::TStrings& params) {
    if (argc == 4) {
        return AddLocalDatabase(params, argv[1], argv[2], argv[3]);
    }
    if (argc != 1) {
        std::fprintf(stderr, "usage: %s [DIR DBN PASSWORD_FILE]\n", argv[0]);
        return false;
    }
#ifdef DORVANE_EXAMPLE_DBF
    return AddLocalDatabase(params, DORVANE_EXAMPLE_DBF, "dorvane_test", DORVANE_EXAMPLE_PWFILE);
#else
    std::fprintf(stderr, "usage: %s DIR DBN PASSWORD_FILE\n", argv[0]);
    return false;
#endif
}

}  // namespace example
