/*
 * Starts the peer program with its stdin and stdout on two pipes and talks to it in lines: one
 * command out, one answer back. The calls block until the answer arrives, so a test knows the peer
 * has acted before it goes on. A broken pipe comes back as the answer "err pipe", which the
 * constructor and read turn into exceptions.
 */
#include "tests/support/Peer.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "platform/sys/utf.h"
#include "tests/support/Hex.h"

extern char** environ;

namespace testing_support {

Peer::Peer() {
    ::signal(SIGPIPE, SIG_IGN);  // a dead peer must fail a test, not end it
    int in[2], out[2];
    // Close-on-exec keeps these ends out of the peer and of other programs started later; the dup2
    // actions below give the peer copies on 0 and 1 without that flag. An inherited write end
    // would keep the pipe open and hide its end of file.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(FILE_PEER_PATH), nullptr};
    const int r = posix_spawn(&pid_, FILE_PEER_PATH, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    if (r != 0)
        throw std::runtime_error("cannot start " FILE_PEER_PATH);
    // A successful spawn does not prove that the peer runs, so one round trip does.
    if (send("ping") != "ok")
        throw std::runtime_error("the peer does not answer");
}

Peer::~Peer() {
    if (pid_ > 0) {
        send("exit");
        int status;
        ::waitpid(pid_, &status, 0);
    }
    ::close(to_);
    ::close(from_);
}

std::string Peer::send(const std::string& command) {
    const std::string line = command + "\n";
    if (::write(to_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
        return "err pipe";
    std::string answer;
    char c;
    for (;;) {
        // One byte at a time, so nothing past the newline is taken from the next answer.
        const ssize_t r = ::read(from_, &c, 1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return "err pipe";
        if (c == '\n')
            return answer;
        answer += c;
    }
}

std::string Peer::open(const std::u16string& path, bool shared) {
    return send(std::string("open ") + (shared ? "shared " : "exclusive ") + sys::toUtf8(path));
}

std::string Peer::lock(int64_t start, int64_t length) {
    return send("lock " + std::to_string(start) + " " + std::to_string(length));
}

std::string Peer::unlock(int64_t start, int64_t length) {
    return send("unlock " + std::to_string(start) + " " + std::to_string(length));
}

std::string Peer::read(int64_t offset, int64_t length) {
    const std::string answer = send("read " + std::to_string(offset) + " " + std::to_string(length));
    if (answer.rfind("ok", 0) != 0)
        throw std::runtime_error("peer read: " + answer);
    // Skips "ok " before the hex: "ok 6162" gives "ab". A bare "ok" gives an empty string.
    return fromHex(answer.substr(answer.size() > 3 ? 3 : answer.size()));
}

std::string Peer::write(int64_t offset, const std::string& bytes) {
    return send("write " + std::to_string(offset) + " " + toHex(bytes));
}

void Peer::kill() {
    if (pid_ <= 0)
        return;
    ::kill(pid_, SIGKILL);
    int status;
    ::waitpid(pid_, &status, 0);
    // Marks the process as reaped, so the destructor neither sends "exit" nor waits again; a
    // second kill does nothing.
    pid_ = -1;
}

}  // namespace testing_support
