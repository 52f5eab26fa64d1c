/*
 * Tests the per-user hive that keeps keys and typed values in a regedit-format file. It covers
 * round trips of every value type, the exact text written, keeping content the hive does not
 * understand and reading the encodings regedit writes. It also covers how damaged files are read,
 * set aside and rewritten, linked and read-only files, writers in separate processes, and how a
 * reader notices changes made by others. Each test gets its own home through ScopedHome, whose
 * registryFile() is the hive's path. The helpers read and write raw bytes so the file can be
 * checked or damaged directly.
 */
#include "platform/RegistryHive.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>
#include <sys/inotify.h>
#include <unistd.h>

using platform::RegistryHive;
using platform::RegType;
using platform::RegValue;

namespace {

// Key paths are given below the root; the written file adds "HKEY_CURRENT_USER\\" in front.
const QString kKey = QStringLiteral("Software\\ZEM\\ZEMlisto");

// A file that cannot be opened reads as empty bytes.
QByteArray readBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Truncate makes shorter content fully replace longer content already there.
void writeBytes(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Prepends the UTF-16LE byte-order mark FF FE to the little-endian text.
QByteArray utf16WithBom(const QString& text) {
    QStringEncoder enc(QStringConverter::Utf16LE);
    return QByteArray("\xFF\xFE", 2) + QByteArray(enc.encode(text));
}

// Flags a file without the mark, then decodes everything after its two bytes.
QString decodeHiveFile(const QString& path) {
    const QByteArray bytes = readBytes(path);
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE")) << "hive is written as UTF-16LE with byte-order mark";
    QStringDecoder dec(QStringConverter::Utf16LE);
    return dec.decode(bytes.mid(2));
}

// Builds a value of type Other, which keeps its text after '=' as raw text.
RegValue otherValue(const QString& raw) {
    RegValue v;
    v.type = RegType::Other;
    v.raw = raw;
    return v;
}

// Lists only the names of files called "<hive name>.damaged-*" in the hive's folder.
QStringList damagedCopies(const QString& hivePath) {
    const QFileInfo info(hivePath);
    return QDir(info.absolutePath()).entryList({info.fileName() + QStringLiteral(".damaged-*")}, QDir::Files);
}

class RegistryHiveTest : public ::testing::Test {
protected:
    zemtest::ScopedHome home;
};

}  // namespace

// The first check holds with the environment ScopedHome sets up; with ZEM_REGISTRY removed, the
// default falls back to ".config/zem" under the home folder.
TEST_F(RegistryHiveTest, DefaultPathFollowsEnvironment) {
    EXPECT_EQ(RegistryHive::defaultPath(), home.registryFile());
    qunsetenv("ZEM_REGISTRY");
    EXPECT_EQ(RegistryHive::defaultPath(), home.path() + "/.config/zem/HKEY_CURRENT_USER.reg");
}

// Covers escapes, Unicode beyond the basic plane, line breaks, an empty string, the unnamed
// default value, both DWORD extremes, binary too long for one line, empty binary and raw Other
// forms, which must all come back equal.
TEST_F(RegistryHiveTest, EveryValueTypeSurvivesARoundTripThroughTheFile) {
    QByteArray longBinary;
    // char(i * 7) wraps past 127, so the binary also holds high byte values.
    for (int i = 0; i < 100; ++i)
        longBinary.append(char(i * 7));
    const struct {
        QString name;
        RegValue value;
    } cases[] = {
        {"Plain", RegValue::string("hello")},
        {"Escapes", RegValue::string(R"(C:\Music\"Best" of\)")},
        {"Unicode", RegValue::string(QString::fromUtf8("Ærø – 東京 🎵"))},
        {"Lines", RegValue::string("first\r\nsecond\nthird")},
        {"Empty", RegValue::string("")},
        {"", RegValue::string("the default value")},
        {"Zero", RegValue::fromDword(0)},
        {"Big", RegValue::fromDword(0xFFFFFFFFu)},
        {"Date", RegValue::binary(QByteArray::fromHex("0000000000f0e640"))},
        {"LongBinary", RegValue::binary(longBinary)},
        {"NoBytes", RegValue::binary(QByteArray())},
        {"Expand", otherValue("hex(2):25,00,48,00,4f,00,00,00")},
        {"Qword", otherValue("hex(b):01,00,00,00,00,00,00,00")},
    };
    {
        RegistryHive writer(home.registryFile());
        for (const auto& c : cases)
            ASSERT_TRUE(writer.setValue(kKey, c.name, c.value)) << c.name.toStdString();
    }
    // The writer is gone by now, so the reader sees only what reached the file.
    RegistryHive reader(home.registryFile());
    for (const auto& c : cases) {
        const std::optional<RegValue> v = reader.value(kKey, c.name);
        ASSERT_TRUE(v.has_value()) << c.name.toStdString();
        EXPECT_EQ(*v, c.value) << c.name.toStdString();
    }
    // The name count shows that nothing extra was read back.
    EXPECT_EQ(reader.valueNames(kKey).size(), qsizetype(std::size(cases)));
    EXPECT_EQ(reader.takeRecoveryNote(), QString());
}

// Key and value names match without case, and deleting a value that, or whose key, does not exist
// still counts as success.
TEST_F(RegistryHiveTest, NamesCompareWithoutCaseAndMissingValuesAreNoError) {
    RegistryHive hive(home.registryFile());
    ASSERT_TRUE(hive.setValue(kKey, "LogMode", RegValue::string("1")));
    EXPECT_EQ(hive.value("software\\zem\\zemlisto", "LOGMODE"), RegValue::string("1"));
    EXPECT_FALSE(hive.value(kKey, "Missing").has_value());
    EXPECT_FALSE(hive.value("Software\\Nowhere", "LogMode").has_value());
    EXPECT_TRUE(hive.deleteValue(kKey, "Missing"));
    EXPECT_TRUE(hive.deleteValue("Software\\Nowhere", "Missing"));
    EXPECT_TRUE(hive.deleteValue(kKey, "logmode"));
    EXPECT_FALSE(hive.value(kKey, "LogMode").has_value());
}

// createKey makes every missing parent, keyExists matches whole key names only, and subKeys lists
// children in the order they were created.
TEST_F(RegistryHiveTest, KeysWithParentsAndSubKeys) {
    RegistryHive hive(home.registryFile());
    EXPECT_FALSE(hive.keyExists(kKey));
    ASSERT_TRUE(hive.createKey(kKey + "\\WindowPosition"));
    ASSERT_TRUE(hive.createKey("Software\\ZEM\\Common"));
    EXPECT_TRUE(hive.keyExists(kKey));
    EXPECT_TRUE(hive.keyExists("Software\\ZEM"));
    EXPECT_TRUE(hive.keyExists(kKey + "\\WindowPosition"));
    EXPECT_FALSE(hive.keyExists("Software\\ZE"));
    EXPECT_EQ(hive.subKeys("Software\\ZEM"), QStringList({"ZEMlisto", "Common"}));
    EXPECT_EQ(hive.subKeys(kKey), QStringList({"WindowPosition"}));
    EXPECT_TRUE(hive.valueNames(kKey + "\\WindowPosition").isEmpty());
}

// Values appear in the order they were set but grouped under their key, so "Blob", set after the
// WindowPosition value, still lands in ZEMlisto's section. DWORDs are written as eight lower-case
// hex digits, and binary breaks after 22 bytes with a backslash and a two-space indent. Every line
// ends in CRLF and each section in a blank line.
TEST_F(RegistryHiveTest, WrittenFileIsARegeditImportFile) {
    RegistryHive hive(home.registryFile());
    ASSERT_TRUE(hive.setValue(kKey, "LogMode", RegValue::string("1")));
    ASSERT_TRUE(hive.setValue(kKey, "Encoding", RegValue::fromDword(0xFFFFFFFF)));
    ASSERT_TRUE(hive.setValue(kKey, "NextCheck", RegValue::binary(QByteArray::fromHex("0000000000f0e640"))));
    ASSERT_TRUE(hive.setValue(kKey, "LastSelectedFolder", RegValue::string(R"(D:\My "Music")")));
    ASSERT_TRUE(hive.setValue(kKey + "\\WindowPosition", "frmMain.Top", RegValue::fromDword(100)));
    ASSERT_TRUE(hive.setValue(kKey, "Blob", RegValue::binary(QByteArray(30, '\x11'))));
    const QString expected =
        "Windows Registry Editor Version 5.00\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\ZEM\\ZEMlisto]\r\n"
        "\"LogMode\"=\"1\"\r\n"
        "\"Encoding\"=dword:ffffffff\r\n"
        "\"NextCheck\"=hex:00,00,00,00,00,f0,e6,40\r\n"
        "\"LastSelectedFolder\"=\"D:\\\\My \\\"Music\\\"\"\r\n"
        "\"Blob\"=hex:11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,11,\\\r\n"
        "  11,11,11,11,11,11,11,11\r\n"
        "\r\n"
        "[HKEY_CURRENT_USER\\Software\\ZEM\\ZEMlisto\\WindowPosition]\r\n"
        "\"frmMain.Top\"=dword:00000064\r\n"
        "\r\n";
    EXPECT_EQ(decodeHiveFile(home.registryFile()), expected);
}

// The hand-written file uses bare LF endings, a comment, the "@" default value, continuation lines
// with different indents, unknown types, a malformed DWORD and a section under another root. The
// hive reads all of it, rewrites it with CRLF and counts none of it as damage.
TEST_F(RegistryHiveTest, ForeignContentIsKeptWhenAValueIsWritten) {
    const QString original =
        "Windows Registry Editor Version 5.00\n"
        "\n"
        "; written by hand\n"
        "[HKEY_CURRENT_USER\\Software\\Fnp\\CATraxx\\Config]\n"
        "@=\"default text\"\n"
        "\"DefaultFolderAudio\"=\"C:\\\\Music\\\\\"\n"
        "\"Multi\"=hex(7):41,00,00,00,42,00,00,00,\\\n"
        "  00,00\n"
        "\"Window\"=hex:01,02,\\\n"
        "    03,04\n"
        "\"Strange\"=qword:0000000000000001\n"
        "\"Broken\"=dword:xyz\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\n"
        "\"Kept\"=dword:00000001\n";
    writeBytes(home.registryFile(), original.toUtf8());
    RegistryHive hive(home.registryFile());
    ASSERT_TRUE(hive.setValue(kKey, "LogMode", RegValue::string("0")));

    const QString config = "Software\\Fnp\\CATraxx\\Config";
    EXPECT_EQ(hive.value(config, ""), RegValue::string("default text"));
    EXPECT_EQ(hive.value(config, "DefaultFolderAudio"), RegValue::string("C:\\Music\\"));
    // Continued hex is joined into one raw text with the backslash, break and indent removed.
    EXPECT_EQ(hive.value(config, "Multi"), otherValue("hex(7):41,00,00,00,42,00,00,00,00,00"));
    EXPECT_EQ(hive.value(config, "Window"), RegValue::binary(QByteArray::fromHex("01020304")));
    EXPECT_EQ(hive.value(config, "Strange"), otherValue("qword:0000000000000001"));
    EXPECT_EQ(hive.value(config, "Broken"), otherValue("dword:xyz"));
    EXPECT_EQ(hive.value(kKey, "LogMode"), RegValue::string("0"));
    const QString text = decodeHiveFile(home.registryFile());
    EXPECT_TRUE(text.contains("[HKEY_LOCAL_MACHINE\\Software\\Elsewhere]\r\n\"Kept\"=dword:00000001\r\n"));
    EXPECT_TRUE(text.contains("@=\"default text\"\r\n"));
    EXPECT_TRUE(damagedCopies(home.registryFile()).isEmpty());
}

// The same text stored as UTF-16LE with mark, UTF-8 with mark and plain UTF-8 must read the same,
// with no recovery note.
TEST_F(RegistryHiveTest, ReadsEveryTextEncodingRegeditWrites) {
    const QString text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\ZEM\\ZEMlisto]\r\n"
        "\"Name\"=\"Ærø\"\r\n";
    const struct {
        const char* label;
        QByteArray bytes;
    } cases[] = {
        {"UTF-16LE with mark", utf16WithBom(text)},
        {"UTF-8 with mark", QByteArray("\xEF\xBB\xBF") + text.toUtf8()},
        {"UTF-8", text.toUtf8()},
    };
    for (const auto& c : cases) {
        writeBytes(home.registryFile(), c.bytes);
        RegistryHive hive(home.registryFile());
        EXPECT_EQ(hive.value(kKey, "Name"), RegValue::string(QString::fromUtf8("Ærø"))) << c.label;
        EXPECT_EQ(hive.takeRecoveryNote(), QString()) << c.label;
    }
}

// A hive of seven values in three keys, one line each, and the same hive with
// one place damaged. Readers get every value that parses and leave the file
// alone; the first write (or the program's start) keeps a copy aside, writes
// the rest back and leaves one notice.
namespace {

// A sound hive of fourteen file lines; the trailing numbers are the positions a damage notice
// names.
const QStringList kSoundLines = {
    "Windows Registry Editor Version 5.00",                  // line 1
    "",                                                      // 2
    "[HKEY_CURRENT_USER\\Software\\Fnp\\CATraxx\\Config]",   // 3
    "\"DefaultFolderAudio\"=\"/srv/music\"",                 // 4
    "\"DefaultFolderImage\"=\"/srv/covers\"",                // 5
    "",                                                      // 6
    "[HKEY_CURRENT_USER\\Software\\ZEM\\ZEMlisto]",          // 7
    "\"Encoding\"=dword:00000003",                           // 8
    "\"CheckUpdates\"=\"0\"",                                // 9
    "\"LastFolder\"=\"/home/u/Lists\"",                      // 10
    "",                                                      // 11
    "[HKEY_CURRENT_USER\\Software\\ZEM\\Common]",            // 12
    "\"DontTell\"=\"1\"",                                    // 13
    "\"Last\"=\"end\"",                                      // 14
};

// One entry for each of the seven values in kSoundLines.
struct Setting {
    const char* key;
    const char* name;
};
const Setting kSettings[] = {
    {"Software\\Fnp\\CATraxx\\Config", "DefaultFolderAudio"}, {"Software\\Fnp\\CATraxx\\Config", "DefaultFolderImage"},
    {"Software\\ZEM\\ZEMlisto", "Encoding"},   {"Software\\ZEM\\ZEMlisto", "CheckUpdates"},
    {"Software\\ZEM\\ZEMlisto", "LastFolder"}, {"Software\\ZEM\\Common", "DontTell"},
    {"Software\\ZEM\\Common", "Last"},
};

struct Damage {
    const char* label;
    QByteArray bytes;
    QString dropped;       // the line numbers the notice names
    QStringList lost;      // names of the values that are gone
};

// Replaces the given 1-based line and joins with CRLF plus a final CRLF, so a replacement holding
// "\r\n" adds a line.
QByteArray withLine(int lineNo, const QByteArray& replacement) {
    QList<QByteArray> lines;
    for (const QString& l : kSoundLines) lines << l.toUtf8();
    lines[lineNo - 1] = replacement;
    return lines.join("\r\n") + "\r\n";
}

// A broken header costs no value. A key line without ']' takes that line and its three values,
// which then belong to no key, so the notice names four file lines. The stray text after "Last"
// becomes a fifteenth line.
std::vector<Damage> damages() {
    return {
        {"header at the start", withLine(1, "Windows Regi\x01try Editor"), "1", {}},
        {"a value in the middle", withLine(9, "\"CheckUpdates\"=\"0"), "9", {"CheckUpdates"}},
        {"a key line in the middle", withLine(7, "[HKEY_CURRENT_USER\\Software\\ZEM\\ZEMlisto"), "7, 8, 9, 10",
         {"Encoding", "CheckUpdates", "LastFolder"}},
        {"bytes that are no UTF-8 in the middle", withLine(5, "\"DefaultFolderImage\"=\"/srv/c\xff\xfevers\""), "5",
         {"DefaultFolderImage"}},
        {"the last line cut short", withLine(14, "\"La"), "14", {"Last"}},
        {"stray text at the end", withLine(14, "\"Last\"=\"end\"\r\nnonsense"), "15", {}},
    };
}

}  // namespace

// Opening and reading a damaged hive keeps every value that parses, changes no byte, sets nothing
// aside and leaves no notice.
TEST_F(RegistryHiveTest, ReadersKeepEveryValueThatParsesAndNeverTouchTheFile) {
    for (const Damage& d : damages()) {
        SCOPED_TRACE(d.label);
        writeBytes(home.registryFile(), d.bytes);
        RegistryHive hive(home.registryFile());
        for (const Setting& s : kSettings)
            EXPECT_EQ(hive.value(s.key, s.name).has_value(), !d.lost.contains(s.name)) << s.name;
        if (!d.lost.contains("Encoding")) {
            EXPECT_EQ(hive.value("Software\\ZEM\\ZEMlisto", "Encoding"), RegValue::fromDword(3));
        }
        EXPECT_EQ(readBytes(home.registryFile()), d.bytes);
        EXPECT_TRUE(damagedCopies(home.registryFile()).isEmpty());
        EXPECT_EQ(hive.TakeDamageNotice(), QString());
    }
}

// Each damage is met once by a write and once by an explicit RepairDamage at the start, and either
// must set exactly one copy aside and leave one notice.
TEST_F(RegistryHiveTest, TheFirstWriteOrTheStartKeepsACopyAndLeavesOneNotice) {
    const QString folder = QFileInfo(home.registryFile()).absolutePath();
    for (const bool writerFirst : {false, true}) {
        for (const Damage& d : damages()) {
            SCOPED_TRACE(std::string(d.label) + (writerFirst ? ", a writer first" : ", at the start"));
            // Copies from the previous case are removed first, so the count of one below belongs
            // to this case.
            for (const QString& old : damagedCopies(home.registryFile())) QFile::remove(folder + "/" + old);
            writeBytes(home.registryFile(), d.bytes);
            RegistryHive hive(home.registryFile());
            if (writerFirst)
                ASSERT_TRUE(hive.setValue("Software\\Other", "New", RegValue::string("value")));
            else
                EXPECT_EQ(hive.RepairDamage(), QString());
            const QStringList aside = damagedCopies(home.registryFile());
            ASSERT_EQ(aside.size(), 1);
            EXPECT_EQ(readBytes(folder + "/" + aside.first()), d.bytes);
            const QString notice = hive.TakeDamageNotice();
            EXPECT_TRUE(notice.contains(home.registryFile())) << notice.toStdString();
            EXPECT_TRUE(notice.contains(folder + "/" + aside.first())) << notice.toStdString();
            EXPECT_TRUE(notice.contains("(line " + d.dropped + ")")) << notice.toStdString();
            EXPECT_EQ(hive.TakeDamageNotice(), QString()) << "told once";

            // A second hive over the rewritten file finds nothing to repair and adds no copy, and
            // a value written before the repair survives it.
            RegistryHive again(home.registryFile());
            EXPECT_EQ(again.RepairDamage(), QString());
            EXPECT_EQ(damagedCopies(home.registryFile()).size(), 1) << "the rewritten hive is sound";
            EXPECT_EQ(again.TakeDamageNotice(), QString());
            for (const Setting& s : kSettings)
                EXPECT_EQ(again.value(s.key, s.name).has_value(), !d.lost.contains(s.name)) << s.name;
            EXPECT_EQ(again.value("Software\\Other", "New").has_value(), writerFirst);
        }
    }
}

// The hive is a link into another folder; a write must change the target, leave the link in place
// and leave no temporary file beside the target.
TEST_F(RegistryHiveTest, ALinkedHiveIsWrittenThroughTheLink) {
    const QString target = home.path() + "/dotfiles/zem.reg";
    writeBytes(target, kSoundLines.join("\r\n").toUtf8() + "\r\n");
    QDir().mkpath(QFileInfo(home.registryFile()).absolutePath());
    ASSERT_TRUE(QFile::link(target, home.registryFile()));
    RegistryHive hive(home.registryFile());
    ASSERT_TRUE(hive.setValue(kKey, "Added", RegValue::fromDword(1)));
    EXPECT_TRUE(QFileInfo(home.registryFile()).isSymLink());
    EXPECT_EQ(QFileInfo(home.registryFile()).symLinkTarget(), target);
    EXPECT_EQ(RegistryHive(target).value(kKey, "Added"), RegValue::fromDword(1));
    EXPECT_EQ(RegistryHive(target).value(kKey, "LastFolder"), RegValue::string("/home/u/Lists"));
    EXPECT_TRUE(QDir(QFileInfo(target).absolutePath()).entryList({"*.tmp-*"}, QDir::Files).isEmpty());
}

// A read-only hive refuses writes and reports a damaged file by returning its path from
// RepairDamage, yet reads still work. Nothing is rewritten or set aside and no notice is left.
TEST_F(RegistryHiveTest, AReadOnlyHiveIsNeverWritten) {
    const QByteArray sound = kSoundLines.join("\r\n").toUtf8() + "\r\n";
    for (const QByteArray& bytes : {sound, withLine(9, "\"CheckUpdates\"=\"0")}) {
        // The previous pass left the file read-only, so write permission is given back before the
        // bytes are written; on the first pass there may be no file yet.
        QFile::setPermissions(home.registryFile(), QFile::ReadOwner | QFile::WriteOwner);
        writeBytes(home.registryFile(), bytes);
        ASSERT_TRUE(QFile::setPermissions(home.registryFile(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        RegistryHive hive(home.registryFile());
        EXPECT_TRUE(hive.IsReadOnly());
        EXPECT_FALSE(hive.setValue(kKey, "Added", RegValue::fromDword(1)));
        EXPECT_EQ(hive.RepairDamage(), bytes == sound ? QString() : home.registryFile());
        EXPECT_EQ(readBytes(home.registryFile()), bytes);
        EXPECT_EQ(hive.value(kKey, "LastFolder"), RegValue::string("/home/u/Lists"));
        EXPECT_TRUE(damagedCopies(home.registryFile()).isEmpty());
        EXPECT_EQ(hive.TakeDamageNotice(), QString());
    }
    // Gives the owner write permission back after the loop.
    QFile::setPermissions(home.registryFile(), QFile::ReadOwner | QFile::WriteOwner);
}

// A zero-byte file is an empty hive, not damage.
TEST_F(RegistryHiveTest, EmptyFileIsAnEmptyHive) {
    writeBytes(home.registryFile(), QByteArray());
    RegistryHive hive(home.registryFile());
    EXPECT_FALSE(hive.keyExists(kKey));
    EXPECT_TRUE(damagedCopies(home.registryFile()).isEmpty());
    EXPECT_EQ(hive.takeRecoveryNote(), QString());
}

// A plain file sits where the hive's folder should be, so the write fails and the blocking file
// keeps its bytes.
TEST_F(RegistryHiveTest, UnwritableLocationReportsFailureAndKeepsTheFile) {
    const QString blocker = home.path() + "/blocker";
    writeBytes(blocker, "a file where a folder should be");
    RegistryHive hive(blocker + "/zem/HKEY_CURRENT_USER.reg");
    EXPECT_FALSE(hive.setValue(kKey, "a", RegValue::string("b")));
    EXPECT_EQ(readBytes(blocker), QByteArray("a file where a folder should be"));

}

// Four separate processes each write 100 values into two keys at once, and the final file must
// hold all 800 values beside a value seeded before them.
TEST_F(RegistryHiveTest, ConcurrentWritersInSeparateProcessesLoseNoValue) {
    constexpr int kWriters = 4;
    constexpr int kValuesEach = 100;
    {
        RegistryHive seed(home.registryFile());
        ASSERT_TRUE(seed.setValue("Software\\Seed", "Before", RegValue::fromDword(7)));
    }
    std::vector<std::unique_ptr<QProcess>> writers;
    for (int w = 0; w < kWriters; ++w) {
        auto p = std::make_unique<QProcess>();
        p->setProcessChannelMode(QProcess::ForwardedChannels);
        // The helper program named by ZEM_REGISTRY_WRITER gets the hive path, a name prefix and a
        // count; below, each name prefix+n is expected as a string under Concurrent and as DWORD n
        // under Concurrent\\Numbers.
        p->start(ZEM_REGISTRY_WRITER, {home.registryFile(), QStringLiteral("w%1_").arg(w), QString::number(kValuesEach)});
        writers.push_back(std::move(p));
    }
    for (auto& p : writers) {
        ASSERT_TRUE(p->waitForFinished(120000));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
    }
    RegistryHive hive(home.registryFile());
    EXPECT_EQ(hive.value("Software\\Seed", "Before"), RegValue::fromDword(7));
    EXPECT_EQ(hive.valueNames("Software\\ZEM\\Concurrent").size(), kWriters * kValuesEach);
    EXPECT_EQ(hive.valueNames("Software\\ZEM\\Concurrent\\Numbers").size(), kWriters * kValuesEach);
    for (int w = 0; w < kWriters; ++w) {
        for (int n = 0; n < kValuesEach; ++n) {
            const QString name = QStringLiteral("w%1_%2").arg(w).arg(n);
            EXPECT_EQ(hive.value("Software\\ZEM\\Concurrent", name), RegValue::string(name));
            EXPECT_EQ(hive.value("Software\\ZEM\\Concurrent\\Numbers", name), RegValue::fromDword(quint32(n)));
        }
    }
    const QFileInfo info(home.registryFile());
    // No "*.tmp-*" file may be left next to the hive once every writer has finished.
    EXPECT_TRUE(QDir(info.absolutePath()).entryList({info.fileName() + ".tmp-*"}).isEmpty());
    EXPECT_EQ(hive.takeRecoveryNote(), QString());
}

// A reader keeps the parsed file, and every way another program or hive can
// change the file shows on its next read: a process of its own, a hive
// replacing the file by rename with a value of the same size, and a rewrite
// in place of the same size. Changes follow reads at once (within one tick
// of the file clock) or after a pause.
TEST_F(RegistryHiveTest, AReaderSeesEveryChangeOnItsNextRead) {
    const QString round = "Software\\ZEM\\Round";
    // Zero padding to three digits keeps every round's file the same size, so the size alone never
    // shows that the file changed.
    const auto roundValue = [](int n) { return RegValue::string(QString::asprintf("value %03d", n)); };
    const QString roundFile = "Windows Registry Editor Version 5.00\r\n\r\n"
                              "[HKEY_CURRENT_USER\\Software\\ZEM\\Round]\r\n\"Now\"=\"value %1\"\r\n";
    RegistryHive other(home.registryFile());
    struct Change {
        const char* label;
        std::function<void(int)> make;
        std::function<void(RegistryHive&, int)> expect;
    } changes[] = {
        {"another process",
         [&](int n) {
             QProcess writer;
             writer.setProcessChannelMode(QProcess::ForwardedChannels);
             writer.start(ZEM_REGISTRY_WRITER, {home.registryFile(), QStringLiteral("p%1_").arg(n), "1"});
             ASSERT_TRUE(writer.waitForFinished(60000));
             ASSERT_EQ(writer.exitCode(), 0);
         },
         [](RegistryHive& reader, int n) {
             const QString name = QStringLiteral("p%1_0").arg(n);
             EXPECT_EQ(reader.value("Software\\ZEM\\Concurrent", name), RegValue::string(name));
         }},
        {"another hive, by rename, the same size",
         [&](int n) { ASSERT_TRUE(other.setValue(round, "Now", roundValue(n))); },
         [&](RegistryHive& reader, int n) { EXPECT_EQ(reader.value(round, "Now"), roundValue(n)); }},
        {"in place, the same size",
         [&](int n) { writeBytes(home.registryFile(), utf16WithBom(roundFile.arg(n, 3, 10, QLatin1Char('0')))); },
         [&](RegistryHive& reader, int n) { EXPECT_EQ(reader.value(round, "Now"), roundValue(n)); }},
    };
    for (const Change& c : changes) {
        SCOPED_TRACE(c.label);
        // Each kind of change starts with no file and a new reader.
        QFile::remove(home.registryFile());
        RegistryHive reader(home.registryFile());
        for (int n = 0; n < 40; ++n) {
            c.make(n);
            // Even rounds read with no pause, so a change within the same tick of the file clock
            // must still show.
            if (n % 2)
                QThread::msleep(10);  // past the tick: the next change is told by the file's times
            c.expect(reader, n);
        }
    }
}

// Reads are answered from memory while the file stays as it was: they do not
// so much as open it.
TEST_F(RegistryHiveTest, ReadsLeaveAnUnchangedFileAlone) {
    RegistryHive writer(home.registryFile());
    for (int n = 0; n < 20; ++n)
        ASSERT_TRUE(writer.setValue(kKey + QStringLiteral("\\Key%1").arg(n), "Value", RegValue::fromDword(n)));
    QThread::msleep(20);  // past the file clock's tick, so the file's times tell any later change
    RegistryHive reader(home.registryFile());
    ASSERT_EQ(reader.value(kKey + "\\Key7", "Value"), RegValue::fromDword(7));

    // With IN_OPEN and IN_ACCESS, any open or read of the hive file queues an event on this
    // nonblocking descriptor.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, QFile::encodeName(home.registryFile()).constData(), IN_OPEN | IN_ACCESS), 0);
    for (int n = 0; n < 1000; ++n) {
        ASSERT_EQ(reader.value(kKey + QStringLiteral("\\Key%1").arg(n % 20), "Value"), RegValue::fromDword(n % 20));
        ASSERT_TRUE(reader.keyExists(kKey));
        ASSERT_EQ(reader.subKeys(kKey).size(), 20);
    }
    char events[4096];
    // On a nonblocking inotify descriptor read returns -1 when no event is queued, so the thousand
    // rounds of reads never opened the file.
    EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the file was opened or read";
    ::close(watch);

    // Once the writer changes the file, the same reader still sees the new value.
    ASSERT_TRUE(writer.setValue(kKey + "\\Key7", "Value", RegValue::fromDword(70)));
    EXPECT_EQ(reader.value(kKey + "\\Key7", "Value"), RegValue::fromDword(70));
}

// A hive that wrote a value reads it back as another program reads the file.
TEST_F(RegistryHiveTest, AWriterReadsItsValuesAsTheFileHoldsThem) {
    // Values with an embedded NUL, a trailing NUL and raw Other forms; the file form may read back
    // differently from the value passed in.
    const RegValue cases[] = {
        RegValue::string(QString::fromLatin1("a\0b", 3)), RegValue::string(QString::fromLatin1("end\0", 4)), otherValue("dword:00000001"),
        otherValue("hex(1):41,00,00,00"), RegValue::string("plain"), otherValue("hex(2):25,00,00,00"),
    };
    RegistryHive writer(home.registryFile());
    for (const RegValue& v : cases) {
        ASSERT_TRUE(writer.setValue(kKey, "Value", v));
        // A new hive built on each line parses the file afresh, so the writer's answer is compared
        // with what the file holds, not with the value it was given.
        EXPECT_EQ(writer.value(kKey, "Value"), RegistryHive(home.registryFile()).value(kKey, "Value"))
            << (v.text + v.raw).toStdString();
    }
}
