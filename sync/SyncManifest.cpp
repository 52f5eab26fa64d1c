/*
 * Reads and writes the sync record kept in the target's top folder: a JSON object with a version
 * and a list of records, one per path. Bytes builds the text by hand; Parse reads it with
 * QJsonDocument and rejects any path that reaches outside the target. Load and Save read or
 * replace the whole file. StillAsWritten decides whether a file on the device still matches its
 * record.
 */
#include "sync/SyncManifest.h"

#include "platform/ReplaceFile.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cassert>
#include <charconv>
#include <iterator>
#include <sys/stat.h>

// The record sits in the target's top folder under this hidden name.
const QString TSyncManifest::kFileName = QStringLiteral(".zemlisto-sync.json");

namespace {
// Parse rejects a manifest with any other version.
constexpr int kVersion = 1;
// A manifest lists a few hundred bytes a file; anything far larger is not one.
constexpr qint64 kMaxManifestBytes = qint64(256) << 20;
}  // namespace

namespace {

// A string as QJsonDocument writes it: UTF-8, with quotes, backslashes and
// control characters escaped.
void appendJsonString(QByteArray& out, const QString& text) {
    static constexpr char kHex[] = "0123456789abcdef";
    out += '"';
    const QByteArray utf8 = text.toUtf8();
    // Most strings need no escaping and are copied as they are.
    if (std::none_of(utf8.cbegin(), utf8.cend(), [](char c) { return uchar(c) < 0x20 || c == '"' || c == '\\'; })) {
        out += utf8;
        out += '"';
        return;
    }
    for (const char c : utf8) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (uchar(c) < 0x20) {
                out += "\\u00";
                out += kHex[uchar(c) >> 4];
                out += kHex[uchar(c) & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

void appendMember(QByteArray& out, const char* key, const QString& text) {
    out += '"';
    out += key;
    out += "\":";
    appendJsonString(out, text);
    out += ',';
}

void appendMember(QByteArray& out, const char* key, qint64 number) {
    out += '"';
    out += key;
    out += "\":";
    char digits[24];
    // 24 characters are enough for any qint64, which needs at most 20 with its sign.
    const auto [end, ec] = std::to_chars(std::begin(digits), std::end(digits), number);
    assert(ec == std::errc());
    out.append(digits, end - digits);
    out += ',';
}

}  // namespace

// Written by hand, byte for byte as QJsonDocument's compact form (members in
// the order of their keys): a device with thousands of files has its
// manifest written a few times a sync, and built here it takes a tenth of the time.
QByteArray TSyncManifest::Bytes() const {
    QByteArray out;
    // Reserves about 200 bytes per record, so the output is rarely reallocated.
    out.reserve(Files.size() * 200 + 64);
    out += "{\"files\":[";
    for (auto it = Files.cbegin(); it != Files.cend(); ++it) {
        const TSyncFileRecord& r = it.value();
        out += '{';
        // Members come in alphabetical order. Conversion and the source members are left out when
        // empty, and pending when false.
        if (!r.Conversion.isEmpty())
            appendMember(out, "conversion", r.Conversion);
        appendMember(out, "path", it.key());
        if (r.Pending)
            out += "\"pending\":true,";
        appendMember(out, "size", r.Size);
        if (!r.Source.isEmpty()) {
            appendMember(out, "source", r.Source);
            appendMember(out, "sourceSize", r.SourceSize);
            appendMember(out, "sourceTime", r.SourceTime);
        }
        appendMember(out, "time", r.Time);
        // Every record ends with at least "time", so its last character is a comma, which is
        // turned into the closing brace.
        out.back() = '}';
        out += ',';
    }
    if (!Files.isEmpty())
        out.chop(1);
    out += "],\"zemlistoSync\":";
    out += QByteArray::number(kVersion);
    out += "}\n";
    return out;
}

bool TSyncManifest::Parse(const QByteArray& bytes) {
    const QJsonDocument doc = QJsonDocument::fromJson(bytes);
    // Anything but an object with this version is rejected, and Files keeps its earlier content.
    if (!doc.isObject() || doc.object().value("zemlistoSync").toInt() != kVersion)
        return false;
    Files.clear();
    using L = QLatin1StringView;
    for (const QJsonValue& v : doc.object().value(L("files")).toArray()) {
        const QJsonObject o = v.toObject();
        const QString path = o.value(L("path")).toString();
        // One bad path rejects the whole manifest. Examples: "/x", "..", "../a", "a/..", "a/../b".
        if (path.isEmpty() || path.startsWith(QLatin1Char('/')) || path == QLatin1String("..") ||
            path.startsWith(QLatin1String("../")) || path.endsWith(QLatin1String("/..")) || path.contains(QLatin1String("/../")))
            return false;  // never a file outside the target
        TSyncFileRecord r;
        r.Source = o.value(L("source")).toString();
        // Missing sizes read as -1 and missing times as 0.
        r.SourceSize = o.value(L("sourceSize")).toInteger(-1);
        r.SourceTime = o.value(L("sourceTime")).toInteger();
        r.Conversion = o.value(L("conversion")).toString();
        r.Size = o.value(L("size")).toInteger(-1);
        r.Time = o.value(L("time")).toInteger();
        r.Pending = o.value(L("pending")).toBool();
        Files.insert(path, r);
    }
    return true;
}

bool TSyncManifest::Load(const QString& target, QString& error) {
    Files.clear();
    const QString path = QDir(target).filePath(kFileName);
    // A missing manifest is a device never synced: an empty record and success.
    existed_ = QFile::exists(path);
    if (!existed_)
        return true;
    QByteArray bytes;
    // Reads at most kMaxManifestBytes; anything larger fails with the reason in `error`.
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

// 0 when the file cannot be stat'ed.
qint64 FileTimeMs(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1'000'000;
}

// The sizes must match exactly. The time may differ by up to 2 s, for file systems that store
// times in two-second steps. It may also differ by a whole number of quarter hours up to 26 hours,
// within 2 s. Example: a shift of 3,600,500 ms gives 3,600,500 % 900,000 = 500 ≤ 2000, so it
// matches; a shift of 10,000 ms does not.
bool StillAsWritten(const TSyncFileRecord& record, qint64 size, qint64 timeMs) {
    if (size != record.Size)
        return false;
    const qint64 shift = std::llabs(timeMs - record.Time);
    constexpr qint64 kFatStep = 2000;
    constexpr qint64 kQuarterHour = 15 * 60 * 1000;
    const qint64 offZone = std::min(shift % kQuarterHour, kQuarterHour - shift % kQuarterHour);
    return shift <= kFatStep || (shift <= 26 * 4 * kQuarterHour && offZone <= kFatStep);
}
