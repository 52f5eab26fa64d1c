/*
 * Classifies audio files by extension and turns a conversion setting such as "opus:96" into an
 * ffmpeg command line. It starts ffmpeg with its standard output on a given descriptor and its
 * input on /dev/null. The encoder table links each accepted format to its codec, muxer and default
 * bitrate. Parsing, bitrate, description and arguments all look formats up in that table.
 */
#include "sync/SyncConversion.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <vector>

extern char** environ;

namespace {

struct Encoder {
    const char* format;
    const char* codec;
    const char* muxer;
    int defaultKbps;
};

const Encoder kEncoders[] = {
    {"mp3", "libmp3lame", "mp3", 192},
    {"opus", "libopus", "opus", 128},
};

const Encoder* encoderFor(const QString& format) {
    for (const Encoder& e : kEncoders)
        if (format == QLatin1String(e.format))
            return &e;
    return nullptr;
}

}  // namespace

TAudioKind AudioKindOf(const QString& extension) {
    // Extensions are expected with their leading dot, and case is ignored: ".FLAC" is Lossless,
    // and "flac" without the dot is Unknown.
    static const QStringList lossless = {".flac", ".wav", ".aiff", ".aif", ".ape", ".wv", ".alac", ".tta"};
    static const QStringList lossy = {".mp3", ".m4a", ".aac", ".ogg", ".oga", ".opus", ".wma", ".mpc", ".mp2"};
    const QString ext = extension.toLower();
    return lossless.contains(ext) ? TAudioKind::Lossless : lossy.contains(ext) ? TAudioKind::Lossy : TAudioKind::Unknown;
}

QString TSyncConversion::Extension() const { return QLatin1Char('.') + Format; }

int TSyncConversion::Bitrate() const {
    const Encoder* e = encoderFor(Format);
    // An explicit rate wins; otherwise the encoder's default applies. For example, opus with Kbps
    // 0 gives 128. A format not in the table gives 0.
    return Kbps > 0 ? Kbps : e ? e->defaultKbps : 0;
}

QString TSyncConversion::Describe() const {
    return Enabled() ? QStringLiteral("ffmpeg %1 %2k").arg(Format).arg(Bitrate()) : QString();
}

QStringList TSyncConversion::Arguments(const QString& source) const {
    const Encoder* e = encoderFor(Format);
    // Only the first audio stream is encoded, with the source's tags copied across. The result
    // goes to standard output in the format's muxer.
    return {"-nostdin", "-hide_banner", "-loglevel", "error", "-i", source, "-map", "0:a:0", "-map_metadata", "0",
            "-c:a", QLatin1String(e->codec), "-b:a", QStringLiteral("%1k").arg(Bitrate()), "-f", QLatin1String(e->muxer),
            "pipe:1"};
}

bool ParseConversion(const QString& text, TSyncConversion& conversion, QString& error) {
    const QString format = text.section(QLatin1Char(':'), 0, 0).toLower();
    // Everything after the first colon is the rate, so "opus:96:x" fails toInt and is refused.
    // "mp3" alone or "mp3:0" gives 0, which means the default bitrate.
    const QString rate = text.section(QLatin1Char(':'), 1);
    bool ok = true;
    const int kbps = rate.isEmpty() ? 0 : rate.toInt(&ok);
    // For example, "opus:96" passes, while "opus:16", "opus:600" and "flac" are each refused.
    if (!encoderFor(format) || !ok || kbps < 0 || (kbps > 0 && (kbps < 32 || kbps > 512))) {
        error = QStringLiteral("--sync-convert needs mp3 or opus, optionally with a bitrate in kbit/s (32 to 512), e.g. opus:96");
        return false;
    }
    conversion = {format, kbps};
    return true;
}

QString ConverterProgram() { return QStringLiteral("ffmpeg"); }

pid_t StartConversion(const TSyncConversion& conversion, const QString& source, int outFd, int& error) {
    // The QByteArrays own the bytes that argv points into, so they must outlive the posix_spawnp
    // call.
    std::vector<QByteArray> args{QFile::encodeName(ConverterProgram())};
    for (const QString& a : conversion.Arguments(source)) args.push_back(QFile::encodeName(a));
    std::vector<char*> argv;
    for (QByteArray& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outFd, STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    // posix_spawnp searches PATH for ffmpeg and passes on this process's environment. Its error
    // code is returned in error, and the pid is -1 on failure.
    error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}
