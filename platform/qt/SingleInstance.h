#pragma once
// One register per user: the running one listens on a local socket in the
// user's runtime folder, named after its main window's title; a starting one
// probes it and ends when the answer comes. The server only answers: it
// never acts on what it receives.
#include <QObject>
#include <QString>
#include <cstdint>

class QLocalServer;

namespace plat {

// The fixed answer to the probe, the same on both sides.
constexpr uint32_t kSingleInstanceAnswer = 0x54524F42;  // "TROB"

// The socket's path for a title: $XDG_RUNTIME_DIR, else a private
// per-user folder (0700).
QString SingleInstanceSocket(const QString& title);

// Without $XDG_RUNTIME_DIR, points it at that private folder. Called before
// the application object: Qt's start-up asks for the runtime folder and,
// without the variable, warns and makes a /tmp folder of its own.
void SetRuntimeFolderWhenUnset();

// True when a running instance answered the probe within the wait.
bool ProbeRunningInstance(const QString& title, int waitMs = 500);

class SingleInstanceServer : public QObject {
    Q_OBJECT
public:
    explicit SingleInstanceServer(QObject* parent = nullptr);
    ~SingleInstanceServer() override;

    // Listens, user-only. A socket left by a process that died is removed
    // only after a probe got no answer. False when it cannot listen.
    bool Listen(const QString& title);

private:
    QLocalServer* server_;
};

}  // namespace plat
