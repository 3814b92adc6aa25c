/*
 * Splits a line into a command and at most one argument, applies it to each server in turn and
 * returns the text to log. Toggles and settings go to the servers' logic, while a failure is
 * queued as a scripted answer and a delay is set on the server itself. Whatever does not match,
 * including a missing or malformed argument, falls through to the help text.
 */
#include "tools/processor_sim/SimConsole.h"

#include <charconv>
#include <map>
#include <sstream>

namespace processor_sim {

namespace {

// A whole non-negative decimal number, or -1.
int NumberOf(const std::string& text) {
    // Trailing characters, as in "12x", stop the parse before the end, and a number too large for
    // int sets the error; both give -1, as does empty text.
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() && number >= 0 ? number : -1;
}

}  // namespace

std::string ApplyConsoleCommand(const std::string& line, const std::vector<SimServer*>& servers) {
    std::istringstream words(line);
    std::string command, argument, extra;
    // A third word is read only to be noticed: "delay 5 6" gets the help instead of a delay of 5.
    words >> command >> argument >> extra;
    if (servers.empty() || !extra.empty())
        return kConsoleHelp;
    // The toggles follow the first role's state, which the PIN checks may
    // have changed (a lock after too many wrong PINs), and keep the roles alike.
    ProcessorLogic& first = servers.front()->Logic();
    if (command == "element" && argument.empty()) {
        // Worked out once before the loop. Toggling each server by its own state would keep two
        // differing roles apart.
        const bool inserted = !first.SecurityElementInserted();
        for (SimServer* server : servers)
            server->Logic().SetSecurityElementInserted(inserted);
        return inserted ? "security element inserted" : "security element removed";
    }
    if (command == "lock" && argument.empty()) {
        const bool locked = !first.Locked();
        for (SimServer* server : servers)
            server->Logic().SetLocked(locked);
        return locked ? "security element locked" : "security element unlocked";
    }
    // Parsed before the command is known. A command without an argument gives -1 here, so a bare
    // "error" reaches the help.
    const int number = NumberOf(argument);
    if (command == "error" && number >= 0) {
        ScriptedAnswer scripted;
        scripted.answer = ErrorAnswer(400, "Bad Request", "", number);
        // Each role gets its own copy and fails its own next invoice. The copies queue up, so
        // giving the command twice fails two invoices.
        for (SimServer* server : servers)
            server->Script(Endpoint::CreateInvoice, scripted);
        return "the next invoice fails with " + argument;
    }
    if (command == "delay" && number >= 0) {
        // A delay of 0 sends answers at once again. Scripted answers keep their own delay.
        for (SimServer* server : servers)
            server->SetDefaultDelay(std::chrono::milliseconds(number));
        return "answers delayed by " + argument + " ms";
    }
    static const std::map<std::string, UnknownIdForm> forms = {
        {"requestid", UnknownIdForm::NamesRequestId},
        {"empty", UnknownIdForm::EmptyModelState},
        {"code", UnknownIdForm::CodeOnly}};
    if (const auto form = forms.find(argument); command == "unknown" && form != forms.end()) {
        for (SimServer* server : servers)
            server->Logic().SetUnknownIdForm(form->second);
        return "an id never signed is answered in the form " + argument;
    }
    return kConsoleHelp;
}

}  // namespace processor_sim
