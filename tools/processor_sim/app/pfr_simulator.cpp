// Tries the register by hand against a simulated processor on 127.0.0.1.
//   pfr_simulator --local PORT --pin PIN
//   pfr_simulator --virtual PORT --pac PAC --certs DIR
//   ... --data DIR   keeps the invoice counters there across restarts
// Both roles may run at once. Standard input takes the commands of
// SimConsole.h, and "quit" ends. One line is logged per request, PAC and PIN
// redacted.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "tools/processor_sim/CertificateKit.h"
#include "tools/processor_sim/SimConsole.h"
#include "tools/processor_sim/SimServer.h"

using namespace processor_sim;

namespace {

int Usage() {
    std::cerr << "usage: pfr_simulator [--local PORT --pin PIN] [--virtual PORT --pac PAC --certs DIR]"
                 " [--data DIR]\n";
    return 2;
}

// A TCP port in decimal digits only; 0 for anything else.
int PortOf(const std::string& text) {
    int port = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), port);
    if (error != std::errc() || end != text.data() + text.size() || port < 1 || port > 65535)
        return 0;
    return port;
}

}  // namespace

int main(int argc, char** argv) {
    int localPort = 0, virtualPort = 0;
    std::string pin, pac, certs, data;
    if (argc % 2 == 0)  // an option without its value
        return Usage();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i], value = argv[i + 1];
        if (option == "--local" && PortOf(value))
            localPort = PortOf(value);
        else if (option == "--pin")
            pin = value;
        else if (option == "--virtual" && PortOf(value))
            virtualPort = PortOf(value);
        else if (option == "--pac")
            pac = value;
        else if (option == "--certs")
            certs = value;
        else if (option == "--data" && !value.empty())
            data = value;
        else
            return Usage();
    }
    if ((!localPort && !virtualPort) || (localPort && pin.empty()) ||
        (virtualPort && (pac.empty() || certs.empty())))
        return Usage();

    std::mutex out;
    auto log = [&out](const std::string& line) {
        std::lock_guard lock(out);
        std::cout << line << std::endl;
    };
    std::unique_ptr<SimServer> local, remote;
    try {
        // Each role is a processor of its own with its own numbers.
        auto keepCounters = [&data](SimServer& server, const char* name) {
            if (data.empty())
                return;
            std::filesystem::create_directories(data);
            std::filesystem::permissions(data, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace);
            server.Logic().SetCounterFile(std::filesystem::path(data) / name);
        };
        if (localPort) {
            local = std::make_unique<SimServer>(ServerOptions{Role::Local, localPort, std::nullopt});
            keepCounters(*local, "local-counters.txt");
            local->Logic().SetPin(pin);
            local->SetLogger(log);
            local->Start();
            std::cout << "local processor:   " << local->BaseUrl() << "\n";
        }
        if (virtualPort) {
            const CertificateKit kit = LoadOrMakeCertificateKit(certs);
            remote = std::make_unique<SimServer>(
                ServerOptions{Role::Virtual, virtualPort, TlsFiles{kit.serverCert, kit.serverKey, kit.caCert}});
            keepCounters(*remote, "virtual-counters.txt");
            remote->Logic().SetPac(pac);
            remote->SetLogger(log);
            remote->Start();
            std::cout << "virtual processor: " << remote->BaseUrl() << "\n"
                      << "client PKCS#12:    " << kit.clientP12.string() << " (legacy form "
                      << kit.clientP12Legacy.string() << ")\n"
                      << "its password:      " << kit.p12Password << "\n"
                      << "CA to trust:       " << kit.caCert.string() << "\n";
        }
    } catch (const std::exception& e) {
        std::cerr << "pfr_simulator: " << e.what() << "\n";
        return 1;
    }
    std::cout << kConsoleHelp << std::endl;

    std::vector<SimServer*> servers;
    for (SimServer* server : {local.get(), remote.get()})
        if (server)
            servers.push_back(server);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream words(line);
        std::string command;
        if (!(words >> command))
            continue;
        if (command == "quit")
            break;
        log(ApplyConsoleCommand(line, servers));
    }
    if (local)
        local->Stop();
    if (remote)
        remote->Stop();
    return 0;
}
