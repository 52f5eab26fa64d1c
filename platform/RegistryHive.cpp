#include "platform/RegistryHive.h"

#include "platform/RegFileFormat.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

RegValue RegValue::string(const QString& s) {
    RegValue v;
    v.type = RegType::String;
    v.text = s;
    return v;
}

RegValue RegValue::fromDword(quint32 d) {
    RegValue v;
    v.type = RegType::Dword;
    v.dword = d;
    return v;
}

RegValue RegValue::binary(const QByteArray& b) {
    RegValue v;
    v.type = RegType::Binary;
    v.bytes = b;
    return v;
}

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");

// Holds an exclusive flock on "<hive>.lock" for its lifetime. The hive itself
// is replaced by rename, so locking it directly would lock a stale inode.
class HiveLock {
public:
    explicit HiveLock(const QString& hivePath) {
        QDir().mkpath(QFileInfo(hivePath).absolutePath());
        const QByteArray lockPath = QFile::encodeName(hivePath + QStringLiteral(".lock"));
        fd_ = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0)
            return;
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock() {
        if (fd_ >= 0)
            ::close(fd_);  // closing releases the lock
    }
    HiveLock(const HiveLock&) = delete;
    HiveLock& operator=(const HiveLock&) = delete;

private:
    int fd_ = -1;
};

QString fullKeyPath(const QString& key) {
    QString k = key;
    while (k.startsWith(QLatin1Char('\\')))
        k.remove(0, 1);
    while (k.endsWith(QLatin1Char('\\')))
        k.chop(1);
    return k.isEmpty() ? kRoot : kRoot + QLatin1Char('\\') + k;
}

void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// Writes the whole file next to the hive, flushes it to disk and renames it
// over the hive, so readers see either the old or the new file, never a part.
// A new hive is the user's alone.
bool replaceFileAtomically(const QString& path, const QByteArray& content) {
    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return false;
    const bool existed = QFileInfo::exists(path);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (!existed && !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    if (file.write(content) != content.size() || !file.commit())
        return false;
    syncFolder(folder);
    return true;
}

QString asideName(const QString& path) {
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString name = path + QStringLiteral(".damaged-") + stamp;
    for (int n = 2; QFileInfo::exists(name); ++n)
        name = path + QStringLiteral(".damaged-") + stamp + QLatin1Char('-') + QString::number(n);
    return name;
}

// What tells one version of the hive file from another without reading it.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 modifiedNs = 0;
    qint64 changedNs = 0;
    bool operator==(const FileStamp&) const = default;
};

constexpr qint64 kSecondNs = 1'000'000'000;

qint64 nanoseconds(const timespec& t) { return qint64(t.tv_sec) * kSecondNs + t.tv_nsec; }

FileStamp stampOf(const struct stat& st) {
    return {st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

std::optional<FileStamp> stampOfPath(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return std::nullopt;
    return stampOf(st);
}

// The clock the kernel stamps files with.
qint64 fileClockNow() {
    timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return nanoseconds(now);
}

// Whether every later change of the file is sure to change its stamp. A
// change within the clock tick of the one before leaves the times as they
// were, and a rewrite in place keeps the inode and may keep the size: a stamp
// that is not older than the moment its reading began proves nothing yet.
// A file system whose times end in zeros keeps whole seconds, FAT even
// seconds only, so its stamps prove something two seconds later.
bool stampSettled(const FileStamp& stamp, qint64 readStartNs) {
    const bool wholeSeconds = stamp.modifiedNs % kSecondNs == 0 && stamp.changedNs % kSecondNs == 0;
    const qint64 grain = wholeSeconds ? 2 * kSecondNs : 1;
    return std::max(stamp.modifiedNs, stamp.changedNs) + grain <= readStartNs;
}

}  // namespace

// The hive file as last read and parsed. The file stays open so that its
// inode cannot go to another file while stamps are compared: a hive replaced
// by rename several times within one clock tick could otherwise come back
// with the inode, size and times of the one that was read.
struct RegistryHive::Snapshot {
    QFile file;
    FileStamp stamp;
    bool settled = false;  // see stampSettled
    size_t bytesHash = 0;
    qsizetype bytesSize = 0;
    RegFileContent content;
};

QString RegistryHive::defaultPath() {
    const QString explicitPath = qEnvironmentVariable("ZEM_REGISTRY");
    if (!explicitPath.isEmpty())
        return explicitPath;
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/zem/HKEY_CURRENT_USER.reg");
}

RegistryHive::RegistryHive(QString path) : path_(std::move(path)) {}

RegistryHive::~RegistryHive() = default;

// The content as last read, when the file is sure to be the one read; null
// when it must be read again. The caller holds mutex_.
const RegFileContent* RegistryHive::unchangedContent() const {
    if (!snapshot_ || !snapshot_->settled)
        return nullptr;
    const std::optional<FileStamp> stamp = stampOfPath(path_);
    return stamp && *stamp == snapshot_->stamp ? &snapshot_->content : nullptr;
}

// Reads the hive while the caller holds the lock and mutex_. A reader never
// changes the file: lines that cannot be read are left out of what it gets,
// and the damage is remembered for a writer (which sets a copy aside before
// it writes) and for the program's start. Only a file read whole is kept in
// memory, so that a damaged one is seen as damaged by the next writer.
RegFileContent RegistryHive::loadLocked(Damage* damage) const {
    if (const RegFileContent* content = unchangedContent())
        return *content;
    const qint64 readStart = fileClockNow();
    auto next = std::make_unique<Snapshot>();
    next->file.setFileName(path_);
    if (!next->file.exists()) {
        snapshot_.reset();
        return {};
    }
    if (!next->file.open(QIODevice::ReadOnly)) {
        if (recoveryNote_.isEmpty())
            recoveryNote_ = QStringLiteral("Registry file %1 cannot be read (%2); settings were not loaded.")
                                .arg(path_, next->file.errorString());
        if (damage)
            damage->unreadable = true;
        snapshot_.reset();
        return {};
    }
    struct stat st {};
    if (::fstat(next->file.handle(), &st) == 0) {
        next->stamp = stampOf(st);
        next->settled = stampSettled(next->stamp, readStart);
    }
    const QByteArray bytes = next->file.readAll();
    next->bytesHash = qHash(bytes);
    next->bytesSize = bytes.size();
    if (snapshot_ && snapshot_->bytesSize == next->bytesSize && snapshot_->bytesHash == next->bytesHash) {
        next->content = std::move(snapshot_->content);  // the same text again (touched, or just written)
        snapshot_ = std::move(next);
        return snapshot_->content;
    }
    snapshot_.reset();
    if (std::optional<RegFileContent> parsed = parseRegFile(bytes, nullptr)) {
        next->content = std::move(*parsed);
        snapshot_ = std::move(next);
        return snapshot_->content;
    }
    QStringList dropped;
    RegFileContent content = parseRegFileLeniently(bytes, dropped);
    if (damage) {
        damage->bytes = bytes;
        damage->droppedLines = dropped;
    }
    return content;
}

RegFileContent RegistryHive::load() const {
    std::lock_guard guard(mutex_);
    if (const RegFileContent* content = unchangedContent())
        return *content;
    HiveLock lock(path_);
    return loadLocked(nullptr);
}

// Keeps what a write put in the file as its content, so that the next read
// need not parse it. The caller holds the lock, so the file opened is the one
// written.
void RegistryHive::rememberWritten(const RegFileContent& content, const QByteArray& bytes) {
    const qint64 readStart = fileClockNow();
    auto next = std::make_unique<Snapshot>();
    next->file.setFileName(path_);
    struct stat st {};
    if (!next->file.open(QIODevice::ReadOnly) || ::fstat(next->file.handle(), &st) != 0 || st.st_size != bytes.size()) {
        snapshot_.reset();
        return;
    }
    next->stamp = stampOf(st);
    next->settled = stampSettled(next->stamp, readStart);
    next->bytesHash = qHash(bytes);
    next->bytesSize = bytes.size();
    next->content = content;
    snapshot_ = std::move(next);
}

namespace {

// The file a write replaces: the target of a link (a settings folder kept
// elsewhere and linked in), so the link stays a link.
QString writeTarget(const QString& path) {
    const QFileInfo info(path);
    if (!info.isSymLink())
        return path;
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? info.symLinkTarget() : canonical;  // a dangling link: make its target
}

bool writeCopy(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return false;
    const bool ok = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
    file.close();
    if (!ok)
        file.remove();
    return ok;
}

}  // namespace

QString RegistryHive::noticePath() const { return path_ + QStringLiteral(".damage-notice"); }

// Keeps the damaged file as it was before a write drops its unreadable lines,
// and leaves a notice for the program to tell the user.
bool RegistryHive::setAsideLocked(const Damage& damage) {
    const QString aside = asideName(path_);
    if (!writeCopy(aside, damage.bytes))
        return false;
    const QString note = QStringLiteral("The settings file %1 was damaged: a copy of it was kept as %2, "
                                        "and the lines that could not be read (line %3) were dropped; "
                                        "every other setting was kept.")
                             .arg(path_, aside, damage.droppedLines.join(QStringLiteral(", ")));
    QFile notice(noticePath());
    if (notice.open(QIODevice::Append))
        notice.write(note.toUtf8() + '\n');
    return true;
}

bool RegistryHive::modify(const std::function<bool(RegFileContent&)>& change) {
    std::lock_guard guard(mutex_);
    HiveLock lock(path_);
    Damage damage;
    RegFileContent content = loadLocked(&damage);
    if (damage.unreadable)
        return false;  // never replace what could not be read
    const bool changed = change(content);
    if (!changed && damage.droppedLines.isEmpty())
        return true;  // nothing to change
    if (IsReadOnly())
        return false;
    if (!damage.droppedLines.isEmpty() && !setAsideLocked(damage))
        return false;
    const QByteArray bytes = writeRegFile(content);
    if (!replaceFileAtomically(writeTarget(path_), bytes))
        return false;
    rememberWritten(content, bytes);
    return true;
}

QString RegistryHive::RepairDamage() { return modify([](RegFileContent&) { return false; }) ? QString() : path_; }

QString RegistryHive::TakeDamageNotice() {
    HiveLock lock(path_);
    QFile notice(noticePath());
    if (!notice.open(QIODevice::ReadOnly))
        return QString();
    const QString text = QString::fromUtf8(notice.readAll()).trimmed();
    notice.close();
    notice.remove();
    return text;
}

// Replacing by rename needs only the folder's write right: a file the user
// made read-only is refused as writing into it would be, also for root.
bool RegistryHive::IsReadOnly() const {
    const QByteArray target = QFile::encodeName(writeTarget(path_));
    struct stat st {};
    if (::stat(target.constData(), &st) != 0)
        return false;
    return (st.st_mode & 0222) == 0 || ::access(target.constData(), W_OK) != 0;
}

std::optional<RegValue> RegistryHive::value(const QString& key, const QString& name) const {
    const RegFileContent content = load();
    const RegKeyEntry* k = content.findKey(fullKeyPath(key));
    if (!k)
        return std::nullopt;
    const RegValueEntry* v = k->findValue(name);
    if (!v)
        return std::nullopt;
    return v->value;
}

bool RegistryHive::keyExists(const QString& key) const {
    return load().keyExists(fullKeyPath(key));
}

QStringList RegistryHive::valueNames(const QString& key) const {
    const RegFileContent content = load();
    QStringList names;
    if (const RegKeyEntry* k = content.findKey(fullKeyPath(key)))
        for (const RegValueEntry& v : k->values)
            names << v.name;
    return names;
}

QStringList RegistryHive::subKeys(const QString& key) const {
    return load().subKeys(fullKeyPath(key));
}

bool RegistryHive::createKey(const QString& key) {
    const QString full = fullKeyPath(key);
    return modify([&](RegFileContent& c) {
        if (c.findKey(full))
            return false;
        c.ensureKey(full);
        return true;
    });
}

bool RegistryHive::setValue(const QString& key, const QString& name, const RegValue& v) {
    return updateValue(key, name, [&](const std::optional<RegValue>&) { return v; });
}

bool RegistryHive::updateValue(const QString& key, const QString& name,
                               const std::function<RegValue(const std::optional<RegValue>&)>& compute) {
    const QString full = fullKeyPath(key);
    return modify([&](RegFileContent& c) {
        RegKeyEntry& k = c.ensureKey(full);
        RegValueEntry* existing = k.findValue(name);
        const RegValue next = storedForm(compute(existing ? std::optional<RegValue>(existing->value) : std::nullopt));
        if (existing) {
            if (existing->value == next)
                return false;
            existing->value = next;
        } else {
            k.values.append({name, next});
        }
        return true;
    });
}

bool RegistryHive::deleteValue(const QString& key, const QString& name) {
    const QString full = fullKeyPath(key);
    return modify([&](RegFileContent& c) {
        RegKeyEntry* k = c.findKey(full);
        return k && k->removeValue(name);
    });
}

QString RegistryHive::takeRecoveryNote() {
    std::lock_guard guard(mutex_);
    QString note;
    note.swap(recoveryNote_);
    return note;
}

}  // namespace platform
