#pragma once
// Audio converted where the device cannot play its source: an encoder from
// Debian's packages (ffmpeg) run as a child process, writing the new file's
// bytes straight into the part file that becomes the file on the device.

#include <QString>
#include <QStringList>

#include <sys/types.h>

enum class TAudioKind { Lossless, Lossy, Unknown };
// By the file's extension (".flac", ".mp3", ...; any case).
TAudioKind AudioKindOf(const QString& extension);

struct TSyncConversion {
    QString Format;  // "mp3" or "opus"; "": nothing is converted
    int Kbps = 0;    // 0: the format's default
    bool Enabled() const { return !Format.isEmpty(); }
    QString Extension() const;  // with its dot
    int Bitrate() const;        // kbit/s
    // What the manifest records, so that another choice converts again: "ffmpeg mp3 192k".
    QString Describe() const;
    // The encoder's arguments for one source, its output on standard output.
    QStringList Arguments(const QString& source) const;
};

// "mp3", "opus", "mp3:256", "opus:96"; false with the reason otherwise.
bool ParseConversion(const QString& text, TSyncConversion& conversion, QString& error);

// The encoder the conversions run ("ffmpeg" on the path).
QString ConverterProgram();

// Starts the encoder for `source` with its standard output on `outFd`;
// the child's id, or -1 with the system's error number in `error`.
pid_t StartConversion(const TSyncConversion& conversion, const QString& source, int outFd, int& error);
