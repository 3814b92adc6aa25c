/*
 * Works out the program's path and its data folder, keeps them and hands out copies. The first
 * getter call, or InitAppFolders, runs InitLocked, which reads the arguments, picks and creates
 * the folder and stores both paths; one mutex guards all of it. While the paths are held, newly
 * set arguments wait for InitAppFolders.
 */
#include "foundation/mlib/AppFolders.h"

#include <algorithm>
#include <filesystem>
#include <mutex>
#include <optional>

#include "foundation/mlib/FileError.h"
#include "platform/sys/fs.h"
#include "platform/sys/utf.h"

namespace MLib {
namespace {

struct Held {
    std::mutex mutex;
    std::optional<std::vector<std::u16string>> args;
    MPath modulePath;
    MPath dataFolder;
};

Held& held() {
    static Held h;
    return h;
}

std::vector<std::u16string> Arguments(const Held& h) {
    // Set arguments win, even an empty list; otherwise the process's own are used.
    if (h.args)
        return *h.args;
    std::vector<std::u16string> args;
    for (const std::string& arg : sys::processArguments())
        args.push_back(sys::fromUtf8(arg));
    return args;
}

std::u16string CurrentFolder() {
    return sys::fromUtf8(std::filesystem::current_path().string());
}

// The folder the switches name, or nullopt for the program's own folder.
std::optional<std::u16string> SwitchedFolder(const std::vector<std::u16string>& args) {
    // Index 0 is the program name. This loop runs first, so /C wins over /H wherever it stands.
    for (size_t i = 1; i < args.size(); ++i)
        if (args[i] == u"/C" || args[i] == u"/c")
            return CurrentFolder();
    // A /H that comes last has no folder after it and is ignored.
    for (size_t i = 1; i + 1 < args.size(); ++i)
        if (args[i] == u"/H" || args[i] == u"/h")
            return args[i + 1];
    return std::nullopt;
}

// The caller holds the mutex, which is not recursive, so nothing here may lock it again.
void InitLocked(Held& h) {
    MPath module(sys::fromUtf8(sys::programPath()));
    if (module.IsEmpty())
        throw FileError(kBadPath, u"/proc/self/exe");

    MPath data;
    if (std::optional<std::u16string> folder = SwitchedFolder(Arguments(h))) {
        std::erase(*folder, u'"');
        data = *folder;
        // mkdir level by level cannot start from a relative path.
        if (data.IsEmpty())
            data = CurrentFolder();
        else if (data.Text().front() != MPath::kSeparator)
            data = MPath(CurrentFolder()).Append(data.Text());
    } else {
        data = module;
        data.RemoveLast();
    }
    // Held without a trailing separator; the root keeps its own.
    if (data.Text().size() > 1)
        data.RemoveTrailingSeparator();
    data.CreateFolders();

    // Stored only after CreateFolders returns, so a throw above leaves the held paths as they
    // were.
    h.modulePath = std::move(module);
    h.dataFolder = std::move(data);
}

}  // namespace

void SetCommandLineArgs(std::vector<std::u16string> args) {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    h.args = std::move(args);
}

void SetCommandLineArgs(int argc, const char* const* argv) {
    std::vector<std::u16string> args;
    for (int i = 0; i < argc; ++i)
        args.push_back(sys::fromUtf8(argv[i]));
    SetCommandLineArgs(std::move(args));
}

MPath GetModulePath() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    if (h.modulePath.IsEmpty())
        InitLocked(h);
    return h.modulePath;
}

MPath GetDataFolder() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    if (h.dataFolder.IsEmpty())
        InitLocked(h);
    return h.dataFolder;
}

void InitAppFolders() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    InitLocked(h);
}

// Forgets set arguments too, so the next getter falls back to the process's own unless new ones
// are set.
void ResetAppFolders() {
    Held& h = held();
    std::lock_guard lock(h.mutex);
    h.args.reset();
    h.modulePath = MPath();
    h.dataFolder = MPath();
}

}  // namespace MLib
