// A temporary folder for a test, removed with everything in it at the end. Its
// mode lets the server account pass through, as a local database below it needs
// when the tests run as root.
#pragma once

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace dorvane::test {

class TempFolder {
  public:
    // prefix names the folder's test, e.g. "/tmp/dorvane-dbinit-".
    explicit TempFolder(const std::string& prefix) {
        std::string tmpl = prefix + "XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder like " + tmpl);
        }
        path_ = tmpl;
        ::chmod(path_.c_str(), 0755);
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& Path() const { return path_; }

  private:
    std::string path_;
};

}  // namespace dorvane::test
