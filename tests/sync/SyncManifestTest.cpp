// The manifest's bytes are JSON exactly as Qt's own writer makes them, for
// names with every kind of character a device's file may have, and read
// back the same.
#include "sync/SyncManifest.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

QByteArray writtenByQt(const TSyncManifest& m) {
    QJsonArray files;
    for (auto it = m.Files.cbegin(); it != m.Files.cend(); ++it) {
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
    // Compact output ends with no newline of its own, so the one the manifest's bytes end with is
    // appended here.
    return QJsonDocument(QJsonObject{{"zemlistoSync", 1}, {"files", files}}).toJson(QJsonDocument::Compact) + '\n';
}

}  // namespace

TEST(SyncManifest, BytesAreQtsCompactJsonAndReadBackTheSame) {
    const QString names[] = {
        "Artist/Album/01 Title.mp3",
        "Quote \"and\" back\\slash/x.flac",
        QString("Tab\there, line\nend, return\r, bell") + QChar(7) + QChar(0x1f) + QChar(0x7f) + ".mp3",
        QString::fromUtf8("Åsa/Über Café/ünïcödé ☃ 日本語 🎵.ogg"),
        "Playlist.m3u8",
    };
    TSyncManifest m;
    int i = 0;
    // Even records get a source whose size is past 32 bits, records 1 and 2 are pending, and only
    // record 2 has a conversion, so each optional key is present in some records and absent in
    // others.
    for (const QString& name : names) {
        TSyncFileRecord r;
        r.Size = 1000 + i;
        r.Time = 1'700'000'000'123 + i;
        if (i % 2 == 0) {
            r.Source = "/music/" + name;
            r.SourceSize = 5'000'000'000LL + i;  // beyond 32 bits
            r.SourceTime = 1'600'000'000'000 - i;
        }
        r.Conversion = i == 2 ? "ffmpeg mp3 192k" : "";
        r.Pending = i == 1 || i == 2;
        m.Files.insert(name, r);
        ++i;
    }
    EXPECT_EQ(m.Bytes(), writtenByQt(m));
    TSyncManifest back;
    ASSERT_TRUE(back.Parse(m.Bytes()));
    EXPECT_EQ(back.Files, m.Files);

    // A manifest with no records must match too, as an empty files array.
    const TSyncManifest empty;
    EXPECT_EQ(empty.Bytes(), writtenByQt(empty));
}

TEST(SyncManifest, ARecordNamingAFileOutsideTheTargetIsNotOne) {
    // A parent step that leaves the target, an absolute path, a bare or trailing .. and an empty
    // path each make the whole parse fail.
    for (const char* path : {"../x.mp3", "a/../../x.mp3", "/etc/passwd", "a/..", "..", ""}) {
        TSyncManifest m;
        const QByteArray bytes = QByteArray(R"({"files":[{"path":")") + path + R"(","size":1,"time":2}],"zemlistoSync":1})";
        EXPECT_FALSE(m.Parse(bytes)) << path;
    }
    TSyncManifest m;
    // Dots inside a segment are not a parent step, so this path parses.
    EXPECT_TRUE(m.Parse(R"({"files":[{"path":"a/..b/c..mp3","size":1,"time":2}],"zemlistoSync":1})"));
}
