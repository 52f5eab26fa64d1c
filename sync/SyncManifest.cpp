#include "sync/SyncManifest.h"

#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

const QString TSyncManifest::kFileName = QStringLiteral(".zemlisto-sync.json");

namespace {
constexpr int kVersion = 1;
// A manifest lists a few hundred bytes a file; anything far larger is not one.
constexpr qint64 kMaxManifestBytes = qint64(256) << 20;
}  // namespace

QByteArray TSyncManifest::Bytes() const {
    QJsonArray files;
    for (auto it = Files.cbegin(); it != Files.cend(); ++it) {
        const TSyncFileRecord& r = it.value();
        QJsonObject o{{"path", it.key()}, {"size", r.Size}, {"time", r.Time}};
        if (!r.Source.isEmpty()) {
            o.insert("source", r.Source);
            o.insert("sourceSize", r.SourceSize);
            o.insert("sourceTime", r.SourceTime);
        }
        if (!r.Conversion.isEmpty())
            o.insert("conversion", r.Conversion);
        if (r.Pending)
            o.insert("pending", true);
        files.append(o);
    }
    return QJsonDocument(QJsonObject{{"zemlistoSync", kVersion}, {"files", files}}).toJson(QJsonDocument::Compact) + '\n';
}

bool TSyncManifest::Parse(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    if (!doc.isObject() || doc.object().value("zemlistoSync").toInt() != kVersion)
        return false;
    Files.clear();
    for (const QJsonValue& v : doc.object().value("files").toArray()) {
        const QJsonObject o = v.toObject();
        const QString path = o.value("path").toString();
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path.split(QLatin1Char('/')).contains(QStringLiteral("..")))
            return false;  // never a file outside the target
        TSyncFileRecord r;
        r.Source = o.value("source").toString();
        r.SourceSize = o.value("sourceSize").toInteger(-1);
        r.SourceTime = o.value("sourceTime").toInteger();
        r.Conversion = o.value("conversion").toString();
        r.Size = o.value("size").toInteger(-1);
        r.Time = o.value("time").toInteger();
        r.Pending = o.value("pending").toBool();
        Files.insert(path, r);
    }
    return true;
}

bool TSyncManifest::Load(const QString& target, QString& error) {
    Files.clear();
    const QString path = QDir(target).filePath(kFileName);
    existed_ = QFile::exists(path);
    if (!existed_)
        return true;
    QByteArray bytes;
    if (!ReadRegularFile(path, kMaxManifestBytes, bytes, error))
        return false;
    if (!Parse(bytes)) {
        error = path + QStringLiteral(": not a sync record of this program");
        return false;
    }
    return true;
}

bool TSyncManifest::Save(const QString& target, QString& error) const {
    return ReplaceFileContents(QDir(target).filePath(kFileName), Bytes(), error);
}

qint64 FileTimeMs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

bool StillAsWritten(const TSyncFileRecord& record, qint64 size, qint64 timeMs) {
    if (size != record.Size)
        return false;
    const qint64 shift = std::llabs(timeMs - record.Time);
    constexpr qint64 kFatStep = 2000;
    constexpr qint64 kQuarterHour = 15 * 60 * 1000;
    const qint64 offZone = std::min(shift % kQuarterHour, kQuarterHour - shift % kQuarterHour);
    return shift <= kFatStep || (shift <= 26 * 4 * kQuarterHour && offZone <= kFatStep);
}
