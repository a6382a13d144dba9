// Starting, finding, sharing and stopping the private server of a local
// database (see LocalServer.h). Layout inside the directory, besides the
// server's own files:
//   dorvane.clients/control   lock held while a client starts or the watcher stops
//   dorvane.clients/slot.N    one lock per client process while it is connected
//   dorvane.dbn               the database the creation tool made
//   dorvane.socketdir         the socket folder under /tmp a deep directory's
//                             server was last given, cleared at the next start
//   server.log                the server's output
// Code that runs between fork and exec (or in the watcher, which never execs)
// uses only async-signal-safe calls on data prepared before the fork.
#include "LocalServer.h"

#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "DbError.h"

namespace dorvane::dblib {

class ClientSlot {
  public:
    ClientSlot(std::string dir, int fd) : dir_(std::move(dir)), fd_(fd) {}
    ~ClientSlot() {
        if (fd_ >= 0)
            ::close(fd_);  // releases the lock
    }
    ClientSlot(const ClientSlot&) = delete;
    ClientSlot& operator=(const ClientSlot&) = delete;

  private:
    std::string dir_;
    int fd_;
};

namespace {

constexpr int kSlots = 128;  // client processes per local database
constexpr const char* kPort = "5432";
constexpr int kIdleRoundsBeforeStop = 3;  // watcher rounds of one second

namespace fs = std::filesystem;

std::string ClientsDir(const std::string& dir) {
    return dir + "/dorvane.clients";
}

// A file descriptor closed on scope exit.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    ~Fd() { Reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int Get() const { return fd_; }
    int Release() {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void Reset() {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = -1;
    }

  private:
    int fd_;
};

std::string ErrnoText() {
    return std::strerror(errno);
}

void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

bool IsExecutable(const std::string& path) {
    return ::access(path.c_str(), X_OK) == 0;
}

// Every descriptor above stderr is closed, so a child never keeps a parent's
// lock or connection alive. Async-signal-safe.
void CloseInheritedFds(int keep = -1) {
    const long maxFd = 4096;
    for (int fd = 3; fd < maxFd; ++fd)
        if (fd != keep)
            ::close(fd);
}

// Runs argv as account (waits for it); output goes to logPath. Returns the exit status.
int RunProgram(const std::vector<std::string>& argv, const LocalServer::Account& account,
               const std::string& logPath) {
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // Never through a symbolic link: as root the folder may belong to the
    // server account, which must not steer a descriptor root opened elsewhere.
    Fd log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (log.Get() < 0)
        throw DbError(kErrStartServer, "Cannot write " + logPath + ": " + ErrnoText());
    if (account.switchUser && ::fchown(log.Get(), account.uid, account.gid) != 0) {
        // The log stays root's; the program writes through the inherited descriptor.
    }
    const pid_t pid = ::fork();
    if (pid < 0)
        throw DbError(kErrStartServer, "Cannot start " + argv[0] + ": " + ErrnoText());
    if (pid == 0) {
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        ::dup2(log.Get(), 1);
        ::dup2(log.Get(), 2);
        CloseInheritedFds();
        if (::chdir("/") != 0)
            ::_exit(126);
        if (account.switchUser) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
                ::_exit(126);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// The lines of postmaster.pid: pid, data dir, start time, port, socket dir,
// listen address, shared memory key, status.
std::vector<std::string> ReadPidFile(const std::string& dir) {
    std::ifstream in(dir + "/postmaster.pid");
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

pid_t PidOf(const std::vector<std::string>& lines) {
    return lines.empty() ? 0 : static_cast<pid_t>(std::atol(lines[0].c_str()));
}

bool ProcessAlive(pid_t pid) {
    return pid > 0 && (::kill(pid, 0) == 0 || errno == EPERM);
}

// When a process started, in seconds since the epoch; -1 when /proc cannot
// tell (the process is gone, or hidden from us).
long long ProcessStartTime(pid_t pid) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string stat;
    std::getline(statFile, stat);
    // The command name in parentheses may hold blanks and ')': the fields
    // that follow start after the last one. Field 22 is the start time in
    // clock ticks after boot; the state (field 3) comes first here.
    const size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(stat.substr(close + 1));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        if (!(fields >> field))
            return -1;
    const unsigned long long ticks = std::strtoull(field.c_str(), nullptr, 10);
    std::ifstream procStat("/proc/stat");
    std::string key;
    long long bootTime = -1;
    while (procStat >> key) {
        if (key == "btime") {
            procStat >> bootTime;
            break;
        }
        procStat.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
    }
    const long ticksPerSecond = ::sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || ticksPerSecond <= 0)
        return -1;
    return bootTime + static_cast<long long>(ticks / static_cast<unsigned long long>(ticksPerSecond));
}

// True when the live process that postmaster.pid names is provably not this
// directory's server: a pid that a crash or a reboot left in the file and that
// now belongs to another process. The file records the data directory and the
// second its server started; a server writes the file within moments of
// starting, so a process that started at another time is someone else. When
// the file or /proc cannot tell, the process counts as the server.
bool NamesStranger(const std::string& dir, const std::vector<std::string>& lines) {
    constexpr long long kStartSlackSeconds = 5;
    if (lines.size() < 3)
        return false;
    if (LocalServer::Canonical(lines[1]) != dir)
        return true;
    const long long recorded = std::atoll(lines[2].c_str());
    const long long started = ProcessStartTime(PidOf(lines));
    return recorded > 0 && started >= 0 && std::llabs(started - recorded) > kStartSlackSeconds;
}

ServerAddress AddressFromPidFile(const std::vector<std::string>& lines) {
    ServerAddress a;
    if (lines.size() >= 5) {
        a.port = lines[3];
        a.socketDir = lines[4];
    }
    return a;
}

bool Answers(const ServerAddress& a) {
    if (a.socketDir.empty())
        return false;
    const char* keys[] = {"host", "port", "dbname", "connect_timeout", nullptr};
    const char* values[] = {a.socketDir.c_str(), a.port.c_str(), "postgres", "2", nullptr};
    return PQpingParams(keys, values, 0) == PQPING_OK;
}

// The process postmaster.pid names runs and may be this directory's server:
// the file does not show it to be another process, or the socket it names
// answers (which says more than start times that a clock step may move).
bool ServerMayRun(const std::string& dir, const std::vector<std::string>& lines) {
    return ProcessAlive(PidOf(lines)) && (!NamesStranger(dir, lines) || Answers(AddressFromPidFile(lines)));
}

constexpr const char* kSocketFolderPrefix = "/tmp/dorvane-";
constexpr const char* kSocketRecord = "/dorvane.socketdir";

std::string SocketFolderPrefix(const LocalServer::Account& account) {
    return kSocketFolderPrefix + std::to_string(account.uid) + "-";
}

// True for a name that SocketDirFor makes: the prefix and six letters or digits.
bool IsOurSocketFolderName(const std::string& name, const LocalServer::Account& account) {
    const std::string prefix = SocketFolderPrefix(account);
    return name.size() == prefix.size() + 6 && name.compare(0, prefix.size(), prefix) == 0 &&
           std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the socket folder that the last server of dir was given, when it is
// one of ours: the record is the server account's to write, so only a name of
// our own pattern is touched, and nothing in it but the server's own socket
// files (left behind when that server did not end cleanly). Runs under the
// control lock, with no server running on dir.
void RemoveOldSocketFolder(const std::string& dir, const LocalServer::Account& account) {
    std::ifstream in(dir + kSocketRecord);
    std::string old;
    std::getline(in, old);
    if (!IsOurSocketFolderName(old, account))
        return;
    Fd folder(::open(old.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (folder.Get() < 0 || ::fstat(folder.Get(), &st) != 0 || st.st_uid != account.uid)
        return;
    const std::string socketName = std::string(".s.PGSQL.") + kPort;
    ::unlinkat(folder.Get(), socketName.c_str(), 0);
    ::unlinkat(folder.Get(), (socketName + ".lock").c_str(), 0);
    folder.Reset();
    ::rmdir(old.c_str());
}

// The folder the server's socket goes into. A Unix socket path holds at most
// 107 bytes, so a deep directory gets a folder under /tmp instead: a new one
// per start, with a random name that no other user can take first (mkdtemp
// makes it or picks another), given to the server account and closed to
// everyone else. Clients find it in postmaster.pid while the server runs; the
// directory keeps its name so that the next start can clear it away.
std::string SocketDirFor(const std::string& dir, const LocalServer::Account& account) {
    if (dir.size() + std::strlen("/.s.PGSQL.5432.lock") < 100)
        return dir;
    RemoveOldSocketFolder(dir, account);
    std::string pattern = SocketFolderPrefix(account) + "XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        throw DbError(kErrStartServer, "Cannot create a socket folder under /tmp: " + ErrnoText());
    const std::string name = pattern;
    // Checked and fixed through a descriptor of the folder itself, so that a
    // link swapped in after the check cannot turn root's chown or chmod onto
    // another file.
    Fd folder(::open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st {};
    if (folder.Get() < 0 || ::fstat(folder.Get(), &st) != 0 || st.st_uid != ::geteuid() ||
        (account.switchUser && ::fchown(folder.Get(), account.uid, account.gid) != 0) ||
        ::fchmod(folder.Get(), 0700) != 0)
        throw DbError(kErrStartServer, "Cannot prepare the socket folder " + name);
    // Never through a symbolic link: as root the directory is the server account's.
    Fd record(
        ::open((dir + kSocketRecord).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    const std::string text = name + "\n";
    if (record.Get() < 0 ||
        ::write(record.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw DbError(kErrStartServer, "Cannot write " + dir + kSocketRecord + ": " + ErrnoText());
    if (account.switchUser && ::fchown(record.Get(), account.uid, account.gid) != 0) {
        // The record stays root's; only clients as root read it.
    }
    return name;
}

// Server settings from the DBS switches: "-c name=value" or "name=value"
// pairs with plain setting names; anything else is ignored. Each becomes one
// argument of its own, so no value can change the command.
std::vector<std::string> ServerSettingArgs(const std::vector<std::string>& settings) {
    std::vector<std::string> out;
    for (const std::string& s : settings) {
        const size_t eq = s.find('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        const std::string name = s.substr(0, eq);
        if (!std::all_of(name.begin(), name.end(), [](char c) {
                return std::islower(static_cast<unsigned char>(c)) || c == '_' || c == '.';
            }))
            continue;
        // config_file and data_directory would bring another configuration,
        // whose hba_file could drop the login.
        if (name == "listen_addresses" || name == "unix_socket_directories" || name == "port" ||
            name == "unix_socket_permissions" || name.rfind("ssl", 0) == 0 || name == "hba_file" ||
            name == "ident_file" || name == "config_file" || name == "data_directory")
            continue;  // the private socket and the login are not negotiable
        out.push_back("-c");
        out.push_back(s);
    }
    return out;
}

struct Watch {
    char control[PATH_MAX];
    char socketFolder[PATH_MAX];  // "" when the socket is inside the directory
    char slots[kSlots][PATH_MAX];
};

// Body of the watcher process: every second, when no client process holds a
// slot for kIdleRoundsBeforeStop rounds, stop the server (holding the control
// lock, so no client starts to use it meanwhile), remove its socket folder
// under /tmp (empty once the server is gone; rmdir refuses one that is not)
// and end. Async-signal-safe.
[[noreturn]] void WatcherLoop(const Watch& w, pid_t server) {
    int idle = 0;
    for (;;) {
        struct timespec ts {
            1, 0
        };
        while (::nanosleep(&ts, &ts) != 0 && errno == EINTR) {
        }
        int status = 0;
        if (::waitpid(server, &status, WNOHANG) == server) {
            if (w.socketFolder[0] != '\0')
                ::rmdir(w.socketFolder);
            ::_exit(0);
        }
        const int ctl = ::open(w.control, O_RDWR | O_CLOEXEC);
        if (ctl < 0)
            continue;
        if (::flock(ctl, LOCK_EX) != 0) {
            ::close(ctl);
            continue;
        }
        bool busy = false;
        for (int i = 0; i < kSlots && !busy; ++i) {
            const int fd = ::open(w.slots[i], O_RDWR | O_CLOEXEC);
            if (fd < 0)
                continue;
            if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
                busy = true;
            else
                ::flock(fd, LOCK_UN);
            ::close(fd);
        }
        idle = busy ? 0 : idle + 1;
        if (idle >= kIdleRoundsBeforeStop) {
            ::kill(server, SIGINT);  // fast shutdown: clients are gone anyway
            while (::waitpid(server, &status, 0) < 0 && errno == EINTR) {
            }
            if (w.socketFolder[0] != '\0')
                ::rmdir(w.socketFolder);
            ::close(ctl);
            ::_exit(0);
        }
        ::close(ctl);
    }
}

// Starts postgres on dir, detached from this process. With autoStop the
// server runs under a watcher (see WatcherLoop).
void StartDetached(const std::string& dir, const std::string& socketDir, const StartOptions& options,
                   const LocalServer::Account& account) {
    const std::string bin = LocalServer::ServerBinDir() + "/postgres";
    std::vector<std::string> argv = {bin,
                                     "-D",
                                     dir,
                                     "-k",
                                     socketDir,
                                     "-p",
                                     kPort,
                                     "-c",
                                     "listen_addresses=",
                                     "-c",
                                     "unix_socket_permissions=0700"};
    for (std::string& s : ServerSettingArgs(options.settings))
        argv.push_back(std::move(s));
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    // Prepared before the fork: the watcher allocates nothing.
    auto watchPaths = std::make_unique<Watch>();
    Watch& watch = *watchPaths;
    const std::string clients = ClientsDir(dir);
    std::snprintf(watch.control, sizeof watch.control, "%s/control", clients.c_str());
    std::snprintf(watch.socketFolder, sizeof watch.socketFolder, "%s",
                  socketDir == dir ? "" : socketDir.c_str());
    for (int i = 0; i < kSlots; ++i)
        std::snprintf(watch.slots[i], PATH_MAX, "%s/slot.%d", clients.c_str(), i);

    const std::string logPath = dir + "/server.log";
    // The directory belongs to the server account: a symbolic link planted
    // there must not make root hand the server a descriptor of another file.
    Fd log(::open(logPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (log.Get() < 0)
        throw DbError(kErrStartServer, "Cannot write " + logPath + ": " + ErrnoText());
    if (account.switchUser && ::fchown(log.Get(), account.uid, account.gid) != 0) {
        // The server writes through the inherited descriptor all the same.
    }
    const int logFd = log.Get();
    const bool autoStop = options.autoStop;

    auto execServer = [&]() {
        const int devnull = ::open("/dev/null", O_RDONLY);
        if (devnull >= 0)
            ::dup2(devnull, 0);
        ::dup2(logFd, 1);
        ::dup2(logFd, 2);
        CloseInheritedFds();
        if (account.switchUser) {
            if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0)
                ::_exit(126);
        }
        ::execv(args[0], args.data());
        ::_exit(127);
    };

    const pid_t first = ::fork();
    if (first < 0)
        throw DbError(kErrStartServer, "Cannot start the database server: " + ErrnoText());
    if (first == 0) {
        if (::chdir("/") != 0)
            ::_exit(126);
        ::setsid();
        const pid_t watcher = ::fork();
        if (watcher != 0)
            ::_exit(watcher < 0 ? 1 : 0);
        // The watcher (or, without AutoStop, the server itself).
        if (!autoStop)
            execServer();
        const pid_t server = ::fork();
        if (server < 0)
            ::_exit(1);
        if (server == 0)
            execServer();
        CloseInheritedFds();
        const int devnull = ::open("/dev/null", O_RDWR);
        if (devnull >= 0) {
            ::dup2(devnull, 0);
            ::dup2(devnull, 1);
            ::dup2(devnull, 2);
        }
        WatcherLoop(watch, server);
    }
    int status = 0;
    while (::waitpid(first, &status, 0) < 0 && errno == EINTR) {
    }
}

std::mutex& SlotMutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, std::weak_ptr<ClientSlot>>& SlotTable() {
    static std::map<std::string, std::weak_ptr<ClientSlot>> table;
    return table;
}

void EnsureClientsDir(const std::string& dir) {
    const std::string clients = ClientsDir(dir);
    if (::mkdir(clients.c_str(), 0700) != 0 && errno != EEXIST)
        throw DbError(kErrStartServer, "Cannot create " + clients + ": " + ErrnoText());
}

// Opens (creating) a lock file of the clients folder. Neither the folder nor
// the file may be a symbolic link: running as root, the database directory
// belongs to another account, which must not make root create files elsewhere.
int OpenClientsFile(const std::string& dir, const char* name) {
    Fd folder(::open(ClientsDir(dir).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.Get() < 0)
        return -1;
    return ::openat(folder.Get(), name, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
}

// Takes a free slot lock for this process (the caller holds the control lock).
std::shared_ptr<ClientSlot> TakeSlot(const std::string& dir) {
    const std::string clients = ClientsDir(dir);
    for (int i = 0; i < kSlots; ++i) {
        const std::string path = clients + "/slot." + std::to_string(i);
        Fd fd(OpenClientsFile(dir, ("slot." + std::to_string(i)).c_str()));
        if (fd.Get() < 0)
            throw DbError(kErrStartServer, "Cannot open " + path + ": " + ErrnoText());
        if (::flock(fd.Get(), LOCK_EX | LOCK_NB) == 0)
            return std::make_shared<ClientSlot>(dir, fd.Release());
    }
    throw DbError(kErrStartServer, "Too many client processes on the local database " + dir);
}

}  // namespace

std::string LocalServer::Canonical(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(path, ec);
    if (ec)
        return path;
    fs::path w = fs::weakly_canonical(p, ec);
    std::string s = (ec ? p : w).lexically_normal().string();
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

std::string LocalServer::ServerBinDir() {
    static std::once_flag once;
    static std::string found;
    std::call_once(once, [] {
        // Debian: /usr/lib/postgresql/<major>/bin, newest major first.
        std::vector<std::pair<int, std::string>> candidates;
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator("/usr/lib/postgresql", ec)) {
            const std::string name = entry.path().filename().string();
            const int major = std::atoi(name.c_str());
            const std::string bin = entry.path().string() + "/bin";
            if (major > 0 && IsExecutable(bin + "/postgres") && IsExecutable(bin + "/initdb"))
                candidates.emplace_back(major, bin);
        }
        std::sort(candidates.begin(), candidates.end(), std::greater<>());
        if (!candidates.empty()) {
            found = candidates.front().second;
            return;
        }
        // Elsewhere the server programs sit in pg_config's bindir.
        if (FILE* p = ::popen("pg_config --bindir 2>/dev/null", "r")) {
            char buf[PATH_MAX] = {};
            if (std::fgets(buf, sizeof buf, p) != nullptr) {
                std::string bin(buf);
                while (!bin.empty() && (bin.back() == '\n' || bin.back() == '\r'))
                    bin.pop_back();
                if (IsExecutable(bin + "/postgres") && IsExecutable(bin + "/initdb"))
                    found = bin;
            }
            ::pclose(p);
        }
    });
    if (found.empty())
        throw DbError(kErrStartServer, "The PostgreSQL server programs (postgres, initdb) are not installed");
    return found;
}

LocalServer::Account LocalServer::AccountFor(const std::string& dir) {
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid(), false};
    struct stat st {};
    if (::stat(dir.c_str(), &st) != 0)
        throw DbError(kErrDatabaseNotFound, "Specified database not found: " + dir);
    if (st.st_uid == 0)
        throw DbError(kErrStartServer,
                      "The database directory " + dir +
                          " belongs to root; the server never runs as root (give the directory to the "
                          "postgres account)");
    return {st.st_uid, st.st_gid, true};
}

LocalServer::Account LocalServer::AccountForNew() {
    if (::geteuid() != 0)
        return {::geteuid(), ::getegid(), false};
    struct passwd* pw = ::getpwnam("postgres");
    if (pw == nullptr)
        throw DbError(kErrStartServer,
                      "Running as root needs the postgres account to own the database directory");
    return {pw->pw_uid, pw->pw_gid, true};
}

bool LocalServer::IsDatabaseDir(const std::string& dir) {
    struct stat st {};
    return ::stat((dir + "/PG_VERSION").c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

ServerAddress LocalServer::Running(const std::string& rawDir) {
    const std::string dir = Canonical(rawDir);
    const std::vector<std::string> lines = ReadPidFile(dir);
    if (lines.empty() || !ProcessAlive(PidOf(lines)))
        return {};
    ServerAddress a = AddressFromPidFile(lines);
    return Answers(a) ? a : ServerAddress{};
}

ServerAddress LocalServer::Attach(const std::string& rawDir, const StartOptions& options,
                                  std::shared_ptr<ClientSlot>* slot) {
    const std::string dir = Canonical(rawDir);
    if (!IsDatabaseDir(dir))
        throw DbError(kErrDatabaseNotFound, "Specified database not found: " + dir);
    const Account account = AccountFor(dir);
    EnsureClientsDir(dir);

    const std::string controlPath = ClientsDir(dir) + "/control";
    Fd control(OpenClientsFile(dir, "control"));
    if (control.Get() < 0)
        throw DbError(kErrStartServer, "Cannot open " + controlPath + ": " + ErrnoText());
    // Held while registering and starting: the watcher cannot stop the server
    // under us, and two clients cannot start two servers.
    while (::flock(control.Get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            throw DbError(kErrStartServer, "Cannot lock " + controlPath + ": " + ErrnoText());
    }
    {
        std::lock_guard<std::mutex> guard(SlotMutex());
        auto& table = SlotTable();
        std::shared_ptr<ClientSlot> mine = table[dir].lock();
        if (!mine) {
            mine = TakeSlot(dir);
            table[dir] = mine;
        }
        *slot = mine;
    }

    ServerAddress running = Running(dir);
    if (!running.socketDir.empty())
        return running;

    // A server that is starting or stopping has a pid file but does not answer yet.
    std::vector<std::string> lines = ReadPidFile(dir);
    if (!lines.empty() && ServerMayRun(dir, lines)) {
        for (int i = 0; i < 1000; ++i) {
            SleepMs(10);
            running = Running(dir);
            if (!running.socketDir.empty())
                return running;
            lines = ReadPidFile(dir);
            if (lines.empty() || !ServerMayRun(dir, lines))
                break;
        }
        if (!lines.empty() && ServerMayRun(dir, lines))
            throw DbError(kErrStartServer, "A database server runs on " + dir + " but does not answer");
    }
    // A pid file that names a live stranger is what a crash or a reboot left
    // behind. The server would take that process for another server of its
    // account and refuse to start, so the file goes first. A file that names
    // a dead process stays: the server checks it itself, also for backends of
    // a crashed server that still use the shared memory it records.
    if (!lines.empty() && ProcessAlive(PidOf(lines)) && !ServerMayRun(dir, lines) &&
        ::unlink((dir + "/postmaster.pid").c_str()) != 0 && errno != ENOENT)
        throw DbError(kErrStartServer, "Cannot remove the stale " + dir + "/postmaster.pid: " + ErrnoText());

    const std::string socketDir = SocketDirFor(dir, account);
    StartDetached(dir, socketDir, options, account);
    const ServerAddress want{socketDir, kPort};
    for (int i = 0; i < 3000; ++i) {  // up to 30 s; a start takes about 0.1 s
        lines = ReadPidFile(dir);
        if (lines.size() >= 8 && lines[7].rfind("ready", 0) == 0 && Answers(want))
            return want;
        if (lines.size() >= 8 && lines[7].rfind("stopping", 0) == 0)
            break;
        if (i > 200 && lines.empty())
            break;  // the server gave up (see its log)
        SleepMs(10);
    }
    throw DbError(kErrStartServer,
                  "Unable to start the database server on " + dir + " (see " + dir + "/server.log)");
}

bool LocalServer::Stop(const std::string& rawDir) {
    const std::string dir = Canonical(rawDir);
    std::vector<std::string> lines = ReadPidFile(dir);
    if (lines.empty())
        return false;
    const pid_t pid = PidOf(lines);
    // A stale file may name a live stranger, which is never signalled.
    if (!ServerMayRun(dir, lines))
        return false;
    if (::geteuid() == 0) {
        // As root the pid file is the server account's to write: signal only
        // a process of the directory's owner, never whatever the file names.
        struct stat proc {};
        struct stat owner {};
        if (::stat(("/proc/" + std::to_string(pid)).c_str(), &proc) != 0 ||
            ::stat(dir.c_str(), &owner) != 0 || proc.st_uid != owner.st_uid)
            throw DbError(kErrRuntime, "The process named in " + dir +
                                           "/postmaster.pid does not belong to the directory's owner");
    }
    if (::kill(pid, SIGINT) != 0)
        throw DbError(kErrRuntime, "Cannot stop the server on " + dir + ": " + ErrnoText());
    for (int i = 0; i < 3000; ++i) {
        struct stat st {};
        if (::stat((dir + "/postmaster.pid").c_str(), &st) != 0 || !ProcessAlive(pid)) {
            // Its socket folder under /tmp, once empty; the next start
            // clears it away otherwise. A new server never gets this name.
            const std::string folder = AddressFromPidFile(lines).socketDir;
            if (IsOurSocketFolderName(folder, AccountFor(dir)))
                ::rmdir(folder.c_str());
            return true;
        }
        SleepMs(10);
    }
    throw DbError(kErrRuntime, "The server on " + dir + " did not stop");
}

void LocalServer::InitCluster(const std::string& rawDir, const std::string& uid,
                              const std::string& password) {
    const std::string dir = Canonical(rawDir);
    const Account account = AccountForNew();
    std::error_code ec;
    if (fs::exists(dir, ec) && !fs::is_empty(dir, ec))
        throw DbError(kErrAlreadyExists, "The directory " + dir + " exists and is not empty");
    if (!fs::exists(dir, ec) && ::mkdir(dir.c_str(), 0700) != 0)
        throw DbError(kErrRuntime, "Cannot create " + dir + ": " + ErrnoText());
    ::chmod(dir.c_str(), 0700);
    if (account.switchUser && ::chown(dir.c_str(), account.uid, account.gid) != 0)
        throw DbError(kErrRuntime, "Cannot give " + dir + " to the postgres account: " + ErrnoText());
    if (account.switchUser) {
        // The server account must reach the directory through its parents.
        for (fs::path p = fs::path(dir).parent_path(); !p.empty() && p != p.root_path();
             p = p.parent_path()) {
            struct stat st {};
            if (::stat(p.c_str(), &st) == 0 && (st.st_mode & S_IXOTH) == 0 && st.st_uid != account.uid)
                throw DbError(kErrRuntime, "The postgres account cannot reach " + dir + " (" + p.string() +
                                               " is closed to others)");
        }
    }

    // The password reaches initdb through a private file, never a command line.
    char tmpl[] = "/tmp/dorvane-init-XXXXXX";
    if (::mkdtemp(tmpl) == nullptr)
        throw DbError(kErrRuntime, "Cannot create a temporary folder: " + ErrnoText());
    const std::string tmpDir = tmpl;
    struct Cleanup {
        std::string path;
        ~Cleanup() {
            std::error_code e;
            fs::remove_all(path, e);
        }
    } cleanup{tmpDir};
    if (account.switchUser && ::chown(tmpDir.c_str(), account.uid, account.gid) != 0)
        throw DbError(kErrRuntime, "Cannot prepare the temporary folder: " + ErrnoText());
    const std::string pwFile = tmpDir + "/pw";
    {
        Fd fd(::open(pwFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
        if (fd.Get() < 0)
            throw DbError(kErrRuntime, "Cannot write the password file: " + ErrnoText());
        const std::string text = password + "\n";
        if (::write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
            throw DbError(kErrRuntime, "Cannot write the password file");
        if (account.switchUser && ::fchown(fd.Get(), account.uid, account.gid) != 0)
            throw DbError(kErrRuntime, "Cannot prepare the password file");
    }
    const std::string logPath = tmpDir + "/initdb.log";
    const std::vector<std::string> argv = {
        ServerBinDir() + "/initdb", "-D", dir,    "-U",         uid,         "--pwfile=" + pwFile,
        "--auth=scram-sha-256",     "-E", "UTF8", "--locale=C", "--no-sync", "--no-instructions"};
    const int status = RunProgram(argv, account, logPath);
    if (status != 0) {
        std::ifstream in(logPath);
        std::stringstream text;
        text << in.rdbuf();
        std::string tail = text.str();
        if (tail.size() > 600)
            tail = tail.substr(tail.size() - 600);
        throw DbError(kErrRuntime, "initdb failed: " + tail);
    }
}

std::string LocalServer::DefaultDatabase(const std::string& dir) {
    std::ifstream in(Canonical(dir) + "/dorvane.dbn");
    std::string dbn;
    std::getline(in, dbn);
    return dbn;
}

void LocalServer::SetDefaultDatabase(const std::string& dir, const std::string& dbn) {
    const std::string path = Canonical(dir) + "/dorvane.dbn";
    // Written by the creation tool, as root into the server account's
    // directory: never through a symbolic link.
    Fd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644));
    const std::string text = dbn + "\n";
    if (fd.Get() < 0 || ::write(fd.Get(), text.data(), text.size()) != static_cast<ssize_t>(text.size()))
        throw DbError(kErrRuntime, "Cannot write " + path);
}

}  // namespace dorvane::dblib
