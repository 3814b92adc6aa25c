#include "platform/qt/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QtEndian>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/qt/WindowMessage.h"

namespace plat {

namespace {

// No runtime folder: a private one of our own, never a shared /tmp name
// another user could have made first. Empty when it cannot be made ours.
QString PrivateRuntimeFolder() {
    const QString folder = QDir::tempPath() + QStringLiteral("/trob-%1").arg(getuid());
    QDir().mkpath(folder);
    struct stat st {};
    const QByteArray path = QFile::encodeName(folder);
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return QString();
    ::chmod(path.constData(), 0700);
    return folder;
}

QString RuntimeFolder() {
    // Asked without the variable, Qt warns at every call.
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
        const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
        if (!runtime.isEmpty())
            return runtime;
    }
    return PrivateRuntimeFolder();
}

QByteArray Word(uint32_t value) {
    QByteArray bytes(4, '\0');
    qToLittleEndian(value, bytes.data());
    return bytes;
}

}  // namespace

void SetRuntimeFolderWhenUnset() {
    if (!qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR"))
        return;
    const QString folder = PrivateRuntimeFolder();
    if (!folder.isEmpty())
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(folder));
}

QString SingleInstanceSocket(const QString& title) {
    const QString folder = RuntimeFolder();
    return folder.isEmpty() ? QString() : folder + QLatin1Char('/') + title + QStringLiteral(".instance");
}

bool ProbeRunningInstance(const QString& title, int waitMs) {
    const QString name = SingleInstanceSocket(title);
    if (name.isEmpty())
        return false;
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(waitMs))
        return false;
    socket.write(Word(static_cast<uint32_t>(msg::kProbe)));
    socket.flush();
    QByteArray answer;
    while (answer.size() < 4 && socket.waitForReadyRead(waitMs))
        answer += socket.readAll();
    return answer.size() >= 4 && qFromLittleEndian<uint32_t>(answer.constData()) == kSingleInstanceAnswer;
}

SingleInstanceServer::SingleInstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = server_->nextPendingConnection()) {
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            connect(peer, &QLocalSocket::readyRead, peer, [peer] {
                peer->readAll();  // whatever came, the answer is the same
                peer->write(Word(kSingleInstanceAnswer));
                peer->flush();
            });
        }
    });
}

SingleInstanceServer::~SingleInstanceServer() = default;

bool SingleInstanceServer::Listen(const QString& title) {
    const QString name = SingleInstanceSocket(title);
    if (name.isEmpty())
        return false;
    // With access options Qt binds elsewhere and renames the socket into
    // place, which would silently replace a live one: probe first.
    if (ProbeRunningInstance(title))
        return false;
    QLocalServer::removeServer(name);
    return server_->listen(name);
}

}  // namespace plat
