// Playlists loaded by real players: MPD (its own process with its own
// configuration, music folder and playlist folder, asked with mpc over TCP
// as a client on the network is), mpv (no audio output, a script lists
// what it opens), VLC and Audacious (no window, asked with audtool) load
// exactly the entries the check says they reach, and lose the ones it
// names; so does the GNOME playlist parser on the profile it serves. Every
// built-in profile's output passes its own reader's check.
#include "catalogue/TrackDetails.h"
#include "catalogue/ZEM_classes.h"
#include "playlist/PlaylistCheck.h"
#include "playlist/PlaylistOutput.h"
#include "playlist/PlaylistPaths.h"
#include "playlist/TargetProfiles.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/PrivateBus.h"
#include "tests/support/TestEnv.h"
#include "tests/support/TotemReader.h"

#include <QDir>
#include <QDirIterator>
#include <QRegularExpression>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringEncoder>
#include <QUrl>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <iostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace zemtest;

namespace {

// Names that trouble readers, among them a decomposed accent (e + U+0301).
const QStringList kNames = {
    "A/b.wav",          "A/é.wav",       "A/#09 - Song.wav", "A/d%41%42.wav", "A/e f.wav",  "A/g;h & i'j.wav",
    "A/[x] + y.wav",    "A/日本の歌.wav", "A/e\u0301t\u0301e.wav", "top.wav",
};

QString program(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// Runs a program to its end; its standard output.
QString run(const QString& exe, const QStringList& args, int* exitCode = nullptr) {
    QProcess p;
    p.start(exe, args);
    p.waitForFinished(60000);
    if (exitCode)
        *exitCode = p.exitCode();
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A music folder of real audio files of a twentieth of a second, and a playlist folder beside it.
class Music {
public:
    Music() {
        for (const QString& name : kNames) {
            QDir().mkpath(QFileInfo(path(name)).path());
            int code = -1;
            run(program("sox"), {"-n", "-r", "8000", "-c", "1", path(name), "trim", "0", "0.05"}, &code);
            EXPECT_EQ(code, 0) << name.toStdString();
        }
        QDir().mkpath(playlists());
        QFile::copy(path("top.wav"), outsideFile());
    }
    QString root() const { return dir_.path() + "/music"; }
    QString playlists() const { return dir_.path() + "/playlists"; }
    QString path(const QString& name) const { return root() + "/" + name; }
    QString outsideFile() const { return dir_.path() + "/outside.wav"; }
    QString base() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};

// MPD as the test's own process, on a port of its own.
class Mpd {
public:
    explicit Mpd(const Music& music) {
        for (int attempt = 0; attempt < 5 && !ready_; ++attempt) {
            port_ = QString::number(20000 + (getpid() * 7 + attempt * 101) % 40000);
            const QString conf = music.base() + "/mpd.conf";
            writeFile(conf, QStringLiteral("music_directory \"%1\"\nplaylist_directory \"%2\"\ndb_file \"%3/mpd.db\"\n"
                                           "state_file \"%3/mpd.state\"\nbind_to_address \"127.0.0.1\"\nport \"%4\"\n"
                                           "audio_output {\n  type \"null\"\n  name \"none\"\n}\n")
                                .arg(music.root(), music.playlists(), music.base(), port_)
                                .toUtf8());
            mpd_.start(program("mpd"), {"--no-daemon", "--stderr", conf});
            mpd_.waitForStarted();
            for (int i = 0; i < 100 && !ready_ && mpd_.state() == QProcess::Running; ++i) {
                QThread::msleep(100);
                int code = -1;
                mpc({"status"}, &code);
                ready_ = code == 0;
            }
            if (!ready_) {
                mpd_.kill();
                mpd_.waitForFinished();
            }
        }
        if (ready_)
            mpc({"update", "--wait"});
    }
    ~Mpd() {
        mpd_.terminate();
        if (!mpd_.waitForFinished(10000))
            mpd_.kill();
        mpd_.waitForFinished();
    }
    bool ready() const { return ready_; }
    // The songs a playlist puts in the queue, as their names in the music folder.
    QStringList load(const QString& name) {
        mpc({"clear"});
        mpc({"load", name});
        return mpc({"-f", "%file%", "playlist"}).split('\n', Qt::SkipEmptyParts);
    }
    void rescan() { mpc({"update", "--wait"}); }

private:
    QString mpc(const QStringList& args, int* code = nullptr) {
        return run(program("mpc"), QStringList{"-h", "127.0.0.1", "-p", port_} + args, code);
    }
    QProcess mpd_;
    QString port_;
    bool ready_ = false;
};

// The files mpv opens from a playlist, as it names them.
QStringList mpvOpens(const Music& music, const QString& playlist) {
    const QString script = music.base() + "/opened.lua";
    // A hook holds the player until it returns: the path is the file just opened, however short.
    writeFile(script, "mp.add_hook('on_preloaded', 50, function() io.stdout:write('OPENED ' .. "
                      "mp.get_property('path') .. '\\n') io.stdout:flush() end)\n");
    const QString out = run(program("mpv"), {"--no-config", "--ao=null", "--vo=null", "--really-quiet", "--script=" + script,
                                             "--playlist=" + playlist});
    QStringList opened;
    for (const QString& line : out.split('\n'))
        if (line.startsWith("OPENED ")) {
            const QString path = line.mid(7);
            opened << QFileInfo(path.startsWith("file://") ? QUrl(path).toLocalFile() : path).canonicalFilePath();
        }
    return opened;
}

// The entries the check says reach their file, as the music folder names them.
QStringList predictedSongs(const TPlaylistCheck& check, const Music& music) {
    QStringList songs;
    for (const TCheckedLine& line : check.Reaching) songs << QDir(music.root()).relativeFilePath(line.Path);
    return songs;
}

QStringList predictedFiles(const TPlaylistCheck& check) {
    QStringList files;
    for (const TCheckedLine& line : check.Reaching) files << QFileInfo(line.Path).canonicalFilePath();
    return files;
}

// One line of figures for the log: what a player loaded against what the check predicts.
void printLoaded(const char* player, const QString& file, qsizetype loaded, const TPlaylistCheck& check) {
    std::cout << player << ": " << QFileInfo(file).fileName().toStdString() << ": " << loaded << " loaded; the check: "
              << check.LinesRead << " entries, " << check.Reached << " reach their file\n";
}

QByteArray utf8(const QString& text) { return text.toUtf8(); }

// The files VLC opens from a playlist. VLC refuses to run as root: then it
// runs as "nobody", which must be able to read the folder.
QStringList vlcOpens(const Music& music, const QString& playlist) {
    QDirIterator all(music.base(), QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
    ::chmod(QFile::encodeName(music.base()).constData(), 0755);
    while (all.hasNext()) {
        const QString path = all.next();
        ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644);
    }
    QDir().mkpath(music.base() + "/home");
    ::chmod(QFile::encodeName(music.base() + "/home").constData(), 0777);
    QStringList vlc = {program("cvlc"), "--no-media-library", "-I", "dummy", "--aout=dummy", "--vout=dummy",
                       "--play-and-exit", "-vv", playlist};
    QStringList command = QStringList{"env", "HOME=" + music.base() + "/home"} + vlc;
    if (::getuid() == 0)
        command = QStringList{"runuser", "-u", "nobody", "--"} + command;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program(command.first().toUtf8().constData()), command.mid(1));
    p.waitForFinished(60000);
    static const QRegularExpression opened(QStringLiteral("`(file://.*)' successfully opened$"));
    QStringList files;
    for (const QString& line : QString::fromUtf8(p.readAll()).split('\n')) {
        const QRegularExpressionMatch m = opened.match(line);
        const QString file = m.hasMatch() ? QUrl(m.captured(1)).toLocalFile() : QString();
        if (!file.isEmpty() && file != playlist)
            files << QFileInfo(file).canonicalFilePath();
    }
    return files;
}

// Audacious without a window, on a session bus of its own with a home of
// its own, asked with audtool what a playlist file adds.
class Audacious {
public:
    explicit Audacious(const Music& music) {
        if (!bus_.ok())
            return;
        const QString home = music.base() + "/audacious-home";
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/config");
        env.insert("XDG_DATA_HOME", home + "/data");
        env.insert("XDG_CACHE_HOME", home + "/cache");
        QDir().mkpath(home);
        player_.setProcessEnvironment(env);
        player_.start(program("audacious"), {"--headless"});
        player_.waitForStarted();
        for (int i = 0; i < 100 && !ready_ && player_.state() == QProcess::Running; ++i) {
            QThread::msleep(100);
            int code = -1;
            audtool({"version"}, &code);
            ready_ = code == 0;
        }
    }
    ~Audacious() {
        if (ready_)
            audtool({"shutdown"});
        if (!player_.waitForFinished(10000))
            player_.kill();
        player_.waitForFinished();
    }
    bool ready() const { return ready_; }

    struct Loaded {
        int entries = 0;      // what the playlist file added
        QStringList playing;  // the files of the entries it opens as audio, in order
    };
    Loaded load(const QString& playlist) {
        audtool({"playlist-clear"});
        audtool({"playlist-addurl", playlist});
        // Entries are added in the background: the length is read until it holds still.
        Loaded loaded;
        loaded.entries = -1;
        for (int i = 0, still = 0; i < 100 && still < 4; ++i) {
            QThread::msleep(100);
            const int length = audtool({"playlist-length"}).trimmed().toInt();
            still = length == loaded.entries ? still + 1 : 0;
            loaded.entries = length;
        }
        for (int i = 1; i <= loaded.entries; ++i) {
            const QString n = QString::number(i);
            // The tuple is read once the entry is scanned: a codec names audio it opened.
            if (audtool({"playlist-tuple-data", "codec", n}).trimmed().isEmpty())
                continue;
            QString file = audtool({"playlist-song-filename", n});
            file.chop(1);  // its line end; blanks at its end are part of the name
            loaded.playing << QFileInfo(file).canonicalFilePath();
        }
        return loaded;
    }

private:
    QString audtool(const QStringList& args, int* code = nullptr) { return run(program("audtool"), args, code); }
    PrivateBus bus_;
    QProcess player_;
    bool ready_ = false;
};

void requirePrograms() {
    for (const char* name : {"mpd", "mpc", "mpv", "sox", "cvlc", "audacious", "audtool", "dbus-daemon"})
        ASSERT_FALSE(program(name).isEmpty()) << name << " is missing: scripts/deps.sh installs it";
}

}  // namespace

TEST(RealReaders, MpdAndMpvLoadWhatTheCheckPredicts) {
    requirePrograms();
    Music music;
    const QString a = music.root() + "/A/";
    // A playlist in the music folder holding lines each reader keeps or loses.
    const QByteArray mixed = "\xEF\xBB\xBF" + utf8("b.wav\n./#09 - Song.wav\nd%41%42.wav\n../top.wav\nA/b.wav\n" + a +
                                                   "e f.wav\n") +
                             "\xE9.wav\n" +
                             utf8("sub\\b.wav\n" + music.outsideFile() + "\ng;h & i'j.wav\n[x] + y.wav\n日本の歌.wav\n"
                                  "e\u0301t\u0301e.wav\nfile://" + a + "b.wav\n");
    writeFile(music.path("A/mixed.m3u"), mixed);
    // A stored playlist: lines from the music folder.
    writeFile(music.playlists() + "/stored.m3u",
              utf8("A/b.wav\nb.wav\n../music/top.wav\n" + a + "#09 - Song.wav\nfile://" + a + "e f.wav\n" +
                   music.outsideFile() + "\nA/日本の歌.wav\n"));
    // XSPF: an encoded location, a plain one and a relative one.
    writeFile(music.path("A/list.xspf"),
              utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\">"
                   "<trackList>\n<track><location>file://" + a + "e%20f.wav</location></track>\n"
                   "<track><location>file://" + a + "b.wav</location></track>\n"
                   "<track><location>top.wav</location></track>\n</trackList></playlist>\n"));
    writeFile(music.path("A/utf16.m3u"), QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(QString("é.wav\n../top.wav\n")));

    Mpd mpd(music);
    ASSERT_TRUE(mpd.ready()) << "MPD did not start";
    const TReaderRules mpdRules = *ReaderRulesFor("mpd");
    const TReaderRules mpvRules = *ReaderRulesFor("mpv");
    const struct {
        QString file;
        QString mpdName;  // as mpc loads it
    } playlists[] = {
        {music.path("A/mixed.m3u"), "A/mixed.m3u"},
        {music.playlists() + "/stored.m3u", "stored"},
        {music.path("A/list.xspf"), "A/list.xspf"},
        {music.path("A/utf16.m3u"), "A/utf16.m3u"},
    };
    mpd.rescan();
    int lostByMpd = 0, lostByMpv = 0;
    for (const auto& p : playlists) {
        const TPlaylistCheck mpdCheck = CheckPlaylistFile(p.file, mpdRules, {music.root()});
        const QStringList songs = mpd.load(p.mpdName);
        EXPECT_EQ(songs, predictedSongs(mpdCheck, music)) << p.file.toStdString();
        printLoaded("MPD", p.file, songs.size(), mpdCheck);
        lostByMpd += int(mpdCheck.Failures.size());
        if (p.mpdName == "stored")
            continue;  // mpv reads it from the playlist's own folder: not a file for it
        const TPlaylistCheck mpvCheck = CheckPlaylistFile(p.file, mpvRules, {});
        const QStringList opened = mpvOpens(music, p.file);
        EXPECT_EQ(opened, predictedFiles(mpvCheck)) << p.file.toStdString();
        printLoaded("mpv", p.file, opened.size(), mpvCheck);
        lostByMpv += int(mpvCheck.Failures.size());
    }
    // The check is not idle: each player loses lines here, and the check says which.
    EXPECT_GE(lostByMpd, 8);
    EXPECT_GE(lostByMpv, 4);
}

// What the MPD profiles write is loaded whole by MPD, and passes the check.
TEST(RealReaders, TheMpdProfilesPlayEverythingTheyName) {
    requirePrograms();
    Music music;
    Mpd mpd(music);
    ASSERT_TRUE(mpd.ready()) << "MPD did not start";
    for (const TTargetProfile& profile : BuiltInProfiles()) {
        if (!profile.Reader.startsWith("mpd"))
            continue;
        RecordingReporter reporter;
        TPlaylistOutput out(reporter);
        out.Choices = profile.Choices;
        out.Choices.Libraries = {music.root()};
        out.Encoding = profile.Encoding.value_or(TOutputEncoding::Utf8);
        out.SelectedFolder = profile.Reader == "mpd-stored" ? music.playlists() : music.root() + "/A";
        reporter.answerAppend = false;
        out.OpenPlaylistFile("Profile list");
        QStringList expected;
        for (const QString& name : kNames) {
            TTrackDetails d;
            d.Title = name;
            out.AddTrack(music.path(name), false, &d);
            expected << name;
        }
        out.SavePlaylistFile();
        out.ReportMissingLines();
        for (const ResultRow& row : reporter.rows) EXPECT_NE(row.kind, 2) << row.result.toStdString();
        const TPlaylistCheck check = CheckPlaylistFile(out.M3UFileName, *ReaderRulesFor(profile.Reader), {music.root()});
        EXPECT_TRUE(check.Passes()) << profile.Name.toStdString();
        mpd.rescan();
        const QString name = profile.Reader == "mpd-stored" ? QString("Profile list")
                                                             : QDir(music.root()).relativeFilePath(out.M3UFileName);
        const QStringList songs = mpd.load(name);
        EXPECT_EQ(songs, expected) << profile.Name.toStdString();
        printLoaded("MPD", out.M3UFileName, songs.size(), check);
    }
}

// Where a profile's playlist goes: one folder (copies beside it, where the
// profile copies) or the album's own folder, as album-folder runs write it.
enum class TWhere { OneFolder, AlbumFolder };

// Writes the profile's playlist of the fixture's files it can name from
// there, and returns the playlist's file.
QString writeProfilePlaylist(const TTargetProfile& profile, const Music& music, TWhere where, RecordingReporter& reporter) {
    TPlaylistOutput out(reporter);
    out.Choices = profile.Choices;
    out.Choices.Reader = profile.Reader;
    out.Choices.Libraries = {music.root()};
    out.Encoding = profile.Encoding.value_or(TOutputEncoding::Utf8);
    const bool copies = TPlaylistPaths(profile.Choices, false).CopiesAudio();
    QStringList names = kNames;
    if (where == TWhere::AlbumFolder) {
        TAlbumItem album;
        album.SetAlbumID(1);
        album.SetTitle(QString::fromUtf8("Été: live ?"));
        out.StartAlbumPlaylistFile(album, music.path("A"));
        names = kNames.filter(QRegularExpression("^A/"));
    } else {
        out.SelectedFolder = profile.Reader == "mpd-stored" ? music.playlists()
                             : copies                       ? music.base() + "/stick"
                                                            : music.root();
        QDir().mkpath(out.SelectedFolder);
        reporter.answerAppend = false;
        out.OpenPlaylistFile("All of it");
    }
    for (const QString& name : names) {
        TTrackDetails d;
        d.Title = name;
        if (out.AddTrack(music.path(name), false, &d) && where == TWhere::OneFolder)
            out.CopyAudioFile(music.path(name));
    }
    out.SavePlaylistFile();
    out.ReportPlaylistFile(" audiofiles already in");
    out.ReportMissingLines();
    return out.M3UFileName;
}

// Every built-in profile writes what its own reader(s) find whole, in one
// folder and, for the profiles that write bare names, in album folders: the
// profile's run adds no notice, and the check passes.
TEST(RealReaders, EveryProfilesOutputPassesItsOwnReader) {
    requirePrograms();
    for (const TTargetProfile& profile : BuiltInProfiles()) {
        const bool copies = TPlaylistPaths(profile.Choices, false).CopiesAudio();
        for (const TWhere where : {TWhere::OneFolder, TWhere::AlbumFolder}) {
            if (where == TWhere::AlbumFolder && !copies)
                continue;
            Music music;
            RecordingReporter reporter;
            const QString file = writeProfilePlaylist(profile, music, where, reporter);
            const std::string label = profile.Name.toStdString() + (where == TWhere::AlbumFolder ? " (album folder)" : "");
            for (const ResultRow& row : reporter.rows)
                EXPECT_NE(row.kind, 2) << label << ": " << row.result.toStdString();
            const int names = where == TWhere::AlbumFolder ? int(kNames.filter(QRegularExpression("^A/")).size()) : int(kNames.size());
            for (const QString& word : profile.Reader.split(',')) {
                const QStringList libraries = copies ? QStringList{} : QStringList{music.root()};
                const TPlaylistCheck check = CheckPlaylistFile(file, *ReaderRulesFor(word), libraries);
                EXPECT_TRUE(check.Passes()) << label << " for " << word.toStdString() << ": "
                                            << (check.Failures.isEmpty() ? std::string() : check.Failures.first().Reason.toStdString());
                EXPECT_EQ(check.LinesRead, names) << label;
            }
            if (profile.Choices.WindowsSafeNames) {
                static const QRegularExpression fatRefuses(QStringLiteral("[\\\\:*?\"<>|]"));
                EXPECT_FALSE(QFileInfo(file).fileName().contains(fatRefuses)) << label << ": " << file.toStdString();
            }
        }
    }
}

// VLC reads M3U lines as addresses ("%41" decoded) but a file:// line or an
// XSPF location whole, and a .m3u that is not UTF-8 as Windows-1252.
TEST(RealReaders, VlcLoadsWhatTheCheckPredicts) {
    requirePrograms();
    Music music;
    const QString a = music.root() + "/A/";
    writeFile(music.path("A/lines.m3u"), utf8(a + "b.wav\n" + a + "d%41%42.wav\nd%41%42.wav\nfile://") +
                                             QUrl::toPercentEncoding(a + "#09 - Song.wav", "/") + "\n\xE9.wav\n" +
                                             utf8("g;h & i'j.wav\nc?d.wav\n../top.wav\n"));
    QFile::copy(music.path("top.wav"), music.path("A/c?d.wav"));
    QByteArray xspf = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>\n";
    for (const QString& name : kNames)
        xspf += "<track><location>file://" + QUrl::toPercentEncoding(music.path(name), "/") + "</location></track>\n";
    writeFile(music.path("A/all.xspf"), xspf + "</trackList></playlist>\n");
    const TReaderRules vlc = *ReaderRulesFor("vlc");
    int lost = 0;
    for (const QString name : {"A/lines.m3u", "A/all.xspf"}) {
        const TPlaylistCheck check = CheckPlaylistFile(music.path(name), vlc, {});
        const QStringList opened = vlcOpens(music, music.path(name));
        EXPECT_EQ(opened, predictedFiles(check)) << name.toStdString();
        printLoaded("VLC", name, opened.size(), check);
        lost += int(check.Failures.size());
    }
    EXPECT_EQ(lost, 3) << "the two lines with %41%42 and the one with \"?\"";
}

// Audacious decodes each M3U and PLS line on its own (UTF-8, else
// ISO-8859-1), reads no UTF-16, skips blanks before a line but not after it,
// and plays the profile written for it whole.
TEST(RealReaders, AudaciousLoadsWhatTheCheckPredicts) {
    requirePrograms();
    Music music;
    const QString a = music.root() + "/A/";
    // Marked UTF-8 with one ANSI line; a comment, a "#" name behind "./", blanks, "\".
    writeFile(music.path("A/mixed.m3u"),
              "\xEF\xBB\xBF" + utf8("#EXTM3U\n#EXTINF:1,b\nb.wav\n#09 - Song.wav\n./#09 - Song.wav\nd%41%42.wav\n../top.wav\n") +
                  "\xE9.wav\n" +
                  utf8("日本の歌.wav\ne\u0301t\u0301e.wav\nsub\\b.wav\nb.wav  \n  e f.wav\ng;h & i'j.wav\n[x] + y.wav\nfile://") +
                  QUrl::toPercentEncoding(a + "#09 - Song.wav", "/") + "\n" + utf8(music.outsideFile() + "\nmissing.wav\n"));
    writeFile(music.path("A/ansi.m3u"), "\xE9.wav\r\n..\\top.wav\r\n../top.wav\r\nd%41%42.wav\r\n");
    writeFile(music.path("A/utf16.m3u"), QByteArray("\xFF\xFE") + QStringEncoder(QStringEncoder::Utf16LE).encode(QString("é.wav\n../top.wav\n")));
    writeFile(music.path("A/list.pls"), "[playlist]\nFile1=b.wav\nFile2=./#09 - Song.wav\nFile3=missing.wav\nFile4=\xE9.wav\n"
                                        "NumberOfEntries=4\nVersion=2\n");
    writeFile(music.path("A/list.xspf"),
              utf8("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<playlist version=\"1\" xmlns=\"http://xspf.org/ns/0/\"><trackList>\n"
                   "<track><location>file://") + QUrl::toPercentEncoding(a + "d%41%42.wav", "/") +
                  utf8("</location></track>\n<track><location>%2309%20-%20Song.wav</location></track>\n"
                       "<track><location>../top.wav</location></track>\n<track><location>gone.wav</location></track>\n"
                       "</trackList></playlist>\n"));
    // What the profile for Audacious writes.
    QStringList files = {"A/mixed.m3u", "A/ansi.m3u", "A/utf16.m3u", "A/list.pls", "A/list.xspf"};
    for (QString& file : files) file = music.path(file);
    for (const TTargetProfile& profile : BuiltInProfiles()) {
        if (profile.Reader.split(',').contains("audacious")) {
            RecordingReporter reporter;
            files << writeProfilePlaylist(profile, music, TWhere::OneFolder, reporter);
        }
    }
    ASSERT_EQ(files.size(), 6);

    Audacious audacious(music);
    ASSERT_TRUE(audacious.ready()) << "Audacious did not start";
    const TReaderRules rules = *ReaderRulesFor("audacious");
    int lost = 0, playing = 0;
    for (const QString& file : files) {
        const TPlaylistCheck check = CheckPlaylistFile(file, rules, {});
        const Audacious::Loaded loaded = audacious.load(file);
        EXPECT_EQ(loaded.playing, predictedFiles(check)) << file.toStdString();
        printLoaded("Audacious", file, loaded.playing.size(), check);
        lost += int(check.Failures.size());
        playing += int(loaded.playing.size());
    }
    EXPECT_EQ(lost, 3 + 1 + 2 + 1 + 1) << "sub\\b, the trailing blanks and missing.wav; ..\\top; UTF-16; missing.wav; gone.wav";
    EXPECT_GE(playing, 30);
}

// The GNOME playlist parser (what GNOME's players read playlists with) is
// no reader of the rules table: it takes a UTF-8 mark for part of the first
// line, decodes a file that is not UTF-8 as ISO-8859-1 whole, and leaves a
// relative XSPF location encoded. The profile written for the Linux
// desktop's players avoids all of that: the parser yields its entries in
// order, each the file that the check of each of the profile's readers
// says it reaches.
TEST(RealReaders, TheGnomeParserReadsTheLinuxDesktopProfileAsItsReadersDo) {
    requirePrograms();
    Music music;
    int profiles = 0;
    for (const TTargetProfile& profile : BuiltInProfiles()) {
        if (!profile.Reader.split(',').contains("mpv"))
            continue;
        ++profiles;
        RecordingReporter reporter;
        const QString file = writeProfilePlaylist(profile, music, TWhere::OneFolder, reporter);
        const TotemPlaylist read = ReadWithTotem(file.toStdString());
        ASSERT_TRUE(read.parsed) << file.toStdString();
        QStringList yielded;
        for (const TotemEntry& entry : read.entries) {
            const QString uri = QString::fromStdString(entry.uri);
            // A full path comes back as it stands, anything else as a file:// address.
            const QString path = uri.startsWith('/') ? uri : QString::fromStdString(LocalPathOfUri(entry.uri));
            yielded << QFileInfo(path).canonicalFilePath();
        }
        for (const QString& word : profile.Reader.split(',')) {
            const TPlaylistCheck check = CheckPlaylistFile(file, *ReaderRulesFor(word), {});
            printLoaded(("GNOME parser, checked for " + word).toUtf8().constData(), file, yielded.size(), check);
            EXPECT_EQ(check.LinesRead, kNames.size());
            EXPECT_EQ(yielded, predictedFiles(check)) << profile.Name.toStdString() << " for " << word.toStdString();
        }
    }
    EXPECT_EQ(profiles, 1);
}
