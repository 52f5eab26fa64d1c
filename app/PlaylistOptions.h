#pragma once
// The command line's playlist options: format, path form, slashes, line
// ends, prefix rewrite, target profile and file-name template. They start
// from the choices stored by the options dialog; a profile replaces those,
// and each option given changes its one choice.

#include "playlist/TargetProfiles.h"

#include <QCommandLineOption>
#include <QStringList>
#include <functional>
#include <optional>

struct TPlaylistOptionValues {
    std::optional<TPlaylistFormat> Format;
    bool FromPlaylist = false;  // --path from-playlist
    std::optional<TPathStyle> PathStyle;  // --path relative|absolute over a profile's path form
    bool ForwardSlashes = false;
    std::optional<TLineEnd> LineEnd;
    std::optional<std::pair<QString, QString>> Prefix;
    QString Profile;       // "" none; "list" prints the profiles
    std::optional<QString> NameTemplate;
    std::optional<bool> ByteOrderMark;  // --bom yes|no
    QStringList Libraries;              // --library DIR, repeatable
    bool ListProfiles() const { return Profile.compare(QLatin1String("list"), Qt::CaseInsensitive) == 0; }
};

// The playlist options, for the command line's parser.
QList<QCommandLineOption> PlaylistCommandLineOptions();
// Takes `arg` when it is a playlist option; `value` fetches its value (false
// when there is none). Sets `error` for a wrong value.
bool TakePlaylistOption(const QString& arg, const std::function<bool(QString&)>& value, TPlaylistOptionValues& values,
                        QString& error);
QString PlaylistOptionsHelp();

// The run's choices and the encoding a profile sets (none: as before); false
// and `error` for an unknown profile.
bool ResolvePlaylistChoices(const TPlaylistOptionValues& values, const platform::RegistryIniFile& ini,
                            TPlaylistChoices& choices, std::optional<TOutputEncoding>& encoding, QString& error);
// `--profile list`: every profile with its choices.
QString ProfileListText(const platform::RegistryIniFile& ini);
