// Sets the Administrator's master password of the registers run by this
// user: its transform goes as "AdminMasterPassword" into the [Settings]
// group of the register's settings file (mode 0600), never the password.
//   trob_master_password         asks the password twice on the terminal
//   trob_master_password --off   removes it: no master password logs in
// The password is read from standard input (not echoed on a terminal), so
// it stays out of the command line, the shell's history and every log.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "foundation/users/MasterPassword.h"
#include "foundation/users/UserRecord.h"
#include "platform/sys/settings_store.h"
#include "platform/sys/utf.h"

namespace {

// One line of standard input; the terminal does not echo it.
std::optional<std::string> ReadSecretLine(const char* prompt) {
    const bool terminal = ::isatty(STDIN_FILENO);
    termios saved{};
    if (terminal) {
        std::fprintf(stderr, "%s", prompt);
        ::tcgetattr(STDIN_FILENO, &saved);
        termios quiet = saved;
        quiet.c_lflag &= ~ECHO;
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    std::string line;
    const bool read = static_cast<bool>(std::getline(std::cin, line));
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        std::fprintf(stderr, "\n");
    }
    if (!read)
        return std::nullopt;
    return line;
}

}  // namespace

int main(int argc, char** argv) {
    const bool off = argc == 2 && std::strcmp(argv[1], "--off") == 0;
    if (argc > 2 || (argc == 2 && !off)) {
        std::fprintf(stderr, "upotreba: %s [--off]\n", argv[0]);
        return 2;
    }
    sys::SettingsStore store(sys::SettingsScope::User, u"Lumvar", u"Trob", u"Settings");
    const std::string file = sys::toUtf8(store.fileName());
    std::u16string password;
    if (!off) {
        const std::optional<std::string> first = ReadSecretLine("Glavna lozinka: ");
        const std::optional<std::string> second = ReadSecretLine("Ponovite lozinku: ");
        if (!first || !second || first->empty()) {
            std::fprintf(stderr, "Lozinka nije uneta.\n");
            return 1;
        }
        if (*first != *second) {
            std::fprintf(stderr, "Unete lozinke su različite.\n");
            return 1;
        }
        password = sys::fromUtf8(*first);
        if (!users::UserPasswordTransform(password)) {
            std::fprintf(stderr, "Glavna lozinka nije upisana. %s\n", sys::toUtf8(users::kPasswordCharactersText).c_str());
            return 1;
        }
    }
    if (!users::StoreAdminMasterPassword(store, password)) {
        std::fprintf(stderr, off ? "Glavna lozinka nije uklonjena iz %s.\n"
                                 : "Glavna lozinka nije upisana u %s (najviše 14 znakova).\n",
                     file.c_str());
        return 1;
    }
    std::printf(off ? "Glavna lozinka je uklonjena iz %s.\n" : "Glavna lozinka je upisana u %s.\n", file.c_str());
    return 0;
}
