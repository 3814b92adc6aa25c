/*
 * Stores named texts, 32-bit numbers and byte strings in one group of an INI file through
 * QSettings. Reads ask the QSettings object for a variant and accept or refuse it by its type.
 * Changes go through write(), which prepares the folder and file, remembers the old values,
 * applies the change, syncs, and puts the old values back when the save fails. open() builds the
 * QSettings object and runs again whenever a clean error status is needed, so no reference to that
 * object may be kept across a write.
 */
#include "platform/sys/settings_store.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "platform/sys/utf.h"

namespace sys {
namespace {

QString toQ(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// Creates the missing levels of a folder, each private to the user.
bool makePrivateFolders(const std::string& folder) {
    // The search starts after the first character, so a leading '/' makes no level of its own:
    // "/home/u/.config" gives "/home", "/home/u", "/home/u/.config". At npos substr() returns the
    // whole path, which is the last level.
    for (size_t end = folder.find('/', 1);; end = folder.find('/', end + 1)) {
        const std::string level = folder.substr(0, end);
        if (!level.empty() && ::mkdir(level.c_str(), 0700) != 0) {
            // EEXIST also comes back for a plain file of that name, so the level must prove to be
            // a folder. stat() follows links, so a link to a folder passes.
            struct stat st;
            if (errno != EEXIST || ::stat(level.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
                return false;
        }
        if (end == std::string::npos)
            return true;
    }
}

}  // namespace

SettingsStore::SettingsStore(SettingsScope scope, std::u16string_view company, std::u16string_view application,
                             std::u16string_view group)
    : scope_(scope), company_(company), application_(application), group_(group) {
    open();
}

SettingsStore::~SettingsStore() = default;

void SettingsStore::open() {
    settings_ = std::make_unique<QSettings>(QSettings::IniFormat,
                                            scope_ == SettingsScope::User ? QSettings::UserScope : QSettings::SystemScope,
                                            toQ(company_), toQ(application_));
    // The registry never reads the machine's values for the user's.
    settings_->setFallbacksEnabled(false);
    // The group stays open as long as this object lives, so all keys below are relative to it. A
    // group "A\B" becomes "A/B", which QSettings takes as B inside A.
    QString group = toQ(group_);
    group.replace(u'\\', u'/');
    settings_->beginGroup(group);
}

std::u16string SettingsStore::fileName() const { return settings_->fileName().toStdU16String(); }

std::optional<std::u16string> SettingsStore::readString(std::u16string_view name) const {
    const QVariant value = settings_->value(toQ(name));
    // A number read from the INI file arrives as a text, while one set in this process can still
    // be an Int in QSettings' cache; both read the same here.
    switch (value.typeId()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::LongLong:
        return value.toString().toStdU16String();
    default:
        return std::nullopt;
    }
}

std::optional<int32_t> SettingsStore::readInt(std::u16string_view name) const {
    const QVariant value = settings_->value(toQ(name));
    bool number = false;
    qlonglong n = 0;
    if (value.typeId() == QMetaType::QString)
        n = value.toString().toLongLong(&number, 10);
    else if (value.typeId() == QMetaType::Int || value.typeId() == QMetaType::LongLong)
        n = value.toLongLong(&number);
    // A registry number is 32 bits either way round: 4294967295 reads as -1.
    if (!number || n < INT32_MIN || n > UINT32_MAX)
        return std::nullopt;
    // Going through uint32_t wraps both halves onto 32 bits: 2147483648 gives -2147483648, and -5
    // becomes 4294967291 and then -5 again.
    return static_cast<int32_t>(static_cast<uint32_t>(n));
}

std::optional<std::string> SettingsStore::readBinary(std::u16string_view name) const {
    const QVariant value = settings_->value(toQ(name));
    // The type is tested first because toByteArray() would also convert a text.
    if (value.typeId() != QMetaType::QByteArray)
        return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    // The length is passed along, so zero bytes inside the value survive.
    return std::string(bytes.constData(), static_cast<size_t>(bytes.size()));
}

bool SettingsStore::prepareFile() const {
    const std::string file = toUtf8(fileName());
    const size_t slash = file.rfind('/');
    // A file without a folder, or directly in "/", is refused: there would be no folder of the
    // user's to make private.
    if (slash == std::string::npos || slash == 0 || !makePrivateFolders(file.substr(0, slash)))
        return false;
    // O_EXCL creates the file with its private mode from the start and leaves an existing one
    // alone; if another process creates it first, the call ends in the EEXIST branch below.
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errno != EEXIST)
        return false;
    // A file written by hand is made private too, as far as we may.
    struct stat st;
    // The group's and others' bits are dropped and the owner's kept: 0644 becomes 0600.
    if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) && st.st_uid == ::geteuid())
        ::chmod(file.c_str(), st.st_mode & 0700);
    return true;
}

bool SettingsStore::write(const std::vector<std::u16string>& names, const std::function<void()>& change) {
    if (scope_ != SettingsScope::User || !prepareFile())
        return false;
    // QSettings keeps the first error it met, reading included; start over
    // and write only over a file it could read.
    if (settings_->status() != QSettings::NoError) {
        open();
        if (settings_->status() != QSettings::NoError)
            return false;
    }
    QStringList keys;
    std::vector<QVariant> before;
    for (const std::u16string& name : names) {
        keys.push_back(toQ(name));
        // A missing key gives an invalid QVariant, which the way back below reads as "remove it
        // again".
        before.push_back(settings_->value(keys.back()));
    }
    // The callbacks reach settings_ through this, so they act on the object open() may just have
    // put in place.
    change();
    // setValue() and remove() alone change the cache; sync() writes the file now, so that status()
    // tells whether the save worked.
    settings_->sync();
    if (settings_->status() == QSettings::NoError)
        return true;
    // The change stays pending in QSettings' cache of the file, shared by
    // every store of the process: put the old values back so no later save
    // stores it, and start over with a store whose status is clean.
    for (qsizetype i = 0; i < keys.size(); ++i) {
        if (before[i].isValid())
            settings_->setValue(keys[i], before[i]);
        else
            settings_->remove(keys[i]);
    }
    // The replaced QSettings tries to save pending changes when it is destroyed, so the old values
    // must be back before this.
    open();
    return false;
}

bool SettingsStore::writeString(std::u16string_view name, std::u16string_view text) {
    const QString key = toQ(name);
    // Capturing by reference is enough: write() runs the change before it returns.
    return write({std::u16string(name)}, [&] { settings_->setValue(key, toQ(text)); });
}

bool SettingsStore::writeInt(std::u16string_view name, int32_t value) {
    const QString key = toQ(name);
    return write({std::u16string(name)}, [&] { settings_->setValue(key, value); });
}

bool SettingsStore::writeBinary(std::u16string_view name, std::string_view bytes) {
    const QString key = toQ(name);
    return write({std::u16string(name)}, [&] {
        settings_->setValue(key, QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())));
    });
}

bool SettingsStore::deleteValue(std::u16string_view name) {
    const QString key = toQ(name);
    // Asked before write(), so deleting a missing value makes no file.
    if (scope_ != SettingsScope::User || !settings_->contains(key))
        return false;
    return write({std::u16string(name)}, [&] { settings_->remove(key); });
}

bool SettingsStore::deleteGroup() {
    if (scope_ != SettingsScope::User)
        return false;
    // allKeys() also lists the groups below, as "Sub/x", so write() can restore the whole tree
    // after a failed save.
    std::vector<std::u16string> names;
    for (const QString& key : settings_->allKeys())
        names.push_back(key.toStdU16String());
    // Nothing stored, nothing to delete: no file is made for it.
    if (names.empty())
        return true;
    // With a group open, QSettings takes an empty key to mean everything in that group.
    return write(names, [&] { settings_->remove(QString()); });
}

std::vector<std::u16string> SettingsStore::valueNames() const {
    std::vector<std::u16string> names;
    for (const QString& key : settings_->childKeys())
        names.push_back(key.toStdU16String());
    return names;
}

}  // namespace sys
