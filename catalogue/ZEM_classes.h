/*
 * Two value classes that keep every field private behind an inline getter and setter pair. A
 * setter assigns only its own field, with no check, conversion or update of any other, so paired
 * fields such as a number and its text, or a count and its flag, agree only when the caller sets
 * both. Text getters return a const reference to the stored string, while numbers and flags return
 * by value. Neither class declares a constructor, destructor or copy operation, so records copy
 * and move member by member.
 */
#pragma once
// In-memory records of one album and one track of the catalogue. A new record
// holds 0, empty texts and false everywhere; the loaders fill the data fields,
// and a few option fields set by the caller steer the loading.

#include <QString>

// The album's label is exposed as Labelx.
class TAlbumItem {
public:
    // TRunTrackDetails::Read passes AlbumID() as the parameter of its album statements and copies
    // Title() and Genre() into every track's details. A record handed to it therefore needs these
    // three set first; an ID never set reads as 0.
    int AlbumID() const { return FAlbumID; }
    void SetAlbumID(int value) { FAlbumID = value; }
    // Text getters hand out a reference to the field itself, so a caller keeping it sees the new
    // text after a later setter call, and the reference dangles once the record is destroyed.
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& TitleSort() const { return FTitleSort; }
    void SetTitleSort(const QString& value) { FTitleSort = value; }
    int DiscCount() const { return FDiscCount; }
    void SetDiscCount(int value) { FDiscCount = value; }
    int NumberOfTracks() const { return FNumberOfTracks; }
    void SetNumberOfTracks(int value) { FNumberOfTracks = value; }
    const QString& ArtistSort() const { return FArtistSort; }
    void SetArtistSort(const QString& value) { FArtistSort = value; }
    const QString& Released() const { return FReleased; }
    void SetReleased(const QString& value) { FReleased = value; }
    // Compilation and CompilationBool are stored apart: setting the text leaves the flag as it
    // was, and the other way round.
    const QString& Compilation() const { return FCompilation; }
    void SetCompilation(const QString& value) { FCompilation = value; }
    bool CompilationBool() const { return FCompilationBool; }
    void SetCompilationBool(bool value) { FCompilationBool = value; }
    const QString& Reference() const { return FReference; }
    void SetReference(const QString& value) { FReference = value; }
    // PlayingTime defaults to 0 with no separate unknown state, so an album whose time was never
    // set reads as zero seconds here.
    int PlayingTime() const { return FPlayingTime; }
    void SetPlayingTime(int value) { FPlayingTime = value; }
    const QString& Artist() const { return FArtist; }
    void SetArtist(const QString& value) { FArtist = value; }
    const QString& Labelx() const { return FLabel; }
    void SetLabelx(const QString& value) { FLabel = value; }
    const QString& Genre() const { return FGenre; }
    void SetGenre(const QString& value) { FGenre = value; }
    const QString& ImageFn() const { return FImageFn; }
    void SetImageFn(const QString& value) { FImageFn = value; }
    int ImageType() const { return FImageType; }
    void SetImageType(int value) { FImageType = value; }
    const QString& ImageType_str() const { return FImageType_str; }
    void SetImageType_str(const QString& value) { FImageType_str = value; }
    // ImageSize, ImageHeight and ImageWidth are plain ints with no range check, so a zero or
    // negative value is kept as set.
    int ImageSize() const { return FImageSize; }
    void SetImageSize(int value) { FImageSize = value; }
    int ImageHeight() const { return FImageHeight; }
    void SetImageHeight(int value) { FImageHeight = value; }
    int ImageWidth() const { return FImageWidth; }
    void SetImageWidth(int value) { FImageWidth = value; }
    bool ImageRezSave() const { return FImageRezSave; }
    void SetImageRezSave(bool value) { FImageRezSave = value; }
    const QString& ImageFnRezised() const { return FImageFnRezised; }
    void SetImageFnRezised(const QString& value) { FImageFnRezised = value; }
    int NumberOfVideos() const { return FNumberOfVideos; }
    void SetNumberOfVideos(int value) { FNumberOfVideos = value; }
    bool Custom33() const { return FCustom33; }
    void SetCustom33(bool value) { FCustom33 = value; }
    const QString& ArtistSeparator() const { return FArtistSeparator; }
    void SetArtistSeparator(const QString& value) { FArtistSeparator = value; }
    int ResizeWidth() const { return FResizeWidth; }
    void SetResizeWidth(int value) { FResizeWidth = value; }
    bool SkipImage() const { return FSkipImage; }
    void SetSkipImage(bool value) { FSkipImage = value; }
    // ErrorMsg starts empty and changes only through SetErrorMsg; nothing in the record clears it,
    // so a reused record keeps its last message until the caller resets it.
    const QString& ErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const QString& value) { FErrorMsg = value; }

private:
    // These initialisers are what a new record reports: 0 for numbers, false for flags, and a
    // default QString, which is both null and empty.
    int FAlbumID = 0;
    QString FTitle;
    QString FTitleSort;
    int FDiscCount = 0;
    int FNumberOfTracks = 0;
    QString FArtistSort;
    QString FReleased;
    QString FCompilation;
    bool FCompilationBool = false;
    QString FReference;
    int FPlayingTime = 0;
    QString FArtist;
    QString FLabel;
    QString FGenre;
    QString FImageFn;
    int FImageType = 0;
    QString FImageType_str;
    int FImageSize = 0;
    int FImageHeight = 0;
    int FImageWidth = 0;
    bool FImageRezSave = false;
    QString FImageFnRezised;
    int FNumberOfVideos = 0;
    bool FCustom33 = false;
    QString FArtistSeparator;
    int FResizeWidth = 0;
    bool FSkipImage = false;
    QString FErrorMsg;
};

// One track; AudioFilename is the full path of its audio file.
class TTrackItem {
public:
    // TrackID and AlbumID are independent fields; nothing here checks that AlbumID names the album
    // the track belongs to, and an unset ID reads as 0.
    int TrackID() const { return FTrackID; }
    void SetTrackID(int value) { FTrackID = value; }
    int AlbumID() const { return FAlbumID; }
    void SetAlbumID(int value) { FAlbumID = value; }
    const QString& Title() const { return FTitle; }
    void SetTitle(const QString& value) { FTitle = value; }
    const QString& TitleSort() const { return FTitleSort; }
    void SetTitleSort(const QString& value) { FTitleSort = value; }
    int DiscNo() const { return FDiscNo; }
    void SetDiscNo(int value) { FDiscNo = value; }
    const QString& DiscNo_str() const { return FDiscNo_str; }
    void SetDiscNo_str(const QString& value) { FDiscNo_str = value; }
    int TrackNo() const { return FTrackNo; }
    void SetTrackNo(int value) { FTrackNo = value; }
    const QString& TrackNo_str() const { return FTrackNo_str; }
    void SetTrackNo_str(const QString& value) { FTrackNo_str = value; }
    const QString& ArtistSort() const { return FArtistSort; }
    void SetArtistSort(const QString& value) { FArtistSort = value; }
    const QString& Released() const { return FReleased; }
    void SetReleased(const QString& value) { FReleased = value; }
    int BPM() const { return FBPM; }
    void SetBPM(int value) { FBPM = value; }
    const QString& BPM_str() const { return FBPM_str; }
    void SetBPM_str(const QString& value) { FBPM_str = value; }
    const QString& Notes() const { return FNotes; }
    void SetNotes(const QString& value) { FNotes = value; }
    const QString& Lyrics() const { return FLyrics; }
    void SetLyrics(const QString& value) { FLyrics = value; }
    const QString& Version() const { return FVersion; }
    void SetVersion(const QString& value) { FVersion = value; }
    bool Live() const { return FLive; }
    void SetLive(bool value) { FLive = value; }
    bool Instrumental() const { return FInstrumental; }
    void SetInstrumental(bool value) { FInstrumental = value; }
    bool Demo() const { return FDemo; }
    void SetDemo(bool value) { FDemo = value; }
    bool Bonus() const { return FBonus; }
    void SetBonus(bool value) { FBonus = value; }
    bool Hidden() const { return FHidden; }
    void SetHidden(bool value) { FHidden = value; }
    int AudioBitRate() const { return FAudioBitRate; }
    void SetAudioBitRate(int value) { FAudioBitRate = value; }
    // Length defaults to 0 and has no null state, unlike TTrackDetails::Seconds, where -1 marks an
    // unknown playing time. A track whose length was never set reads as zero seconds here.
    int Length() const { return FLength; }
    void SetLength(int value) { FLength = value; }
    const QString& Artist() const { return FArtist; }
    void SetArtist(const QString& value) { FArtist = value; }
    const QString& Genre() const { return FGenre; }
    void SetGenre(const QString& value) { FGenre = value; }
    const QString& Composer() const { return FComposer; }
    void SetComposer(const QString& value) { FComposer = value; }
    const QString& ComposerSort() const { return FComposerSort; }
    void SetComposerSort(const QString& value) { FComposerSort = value; }
    const QString& Lyricist() const { return FLyricist; }
    void SetLyricist(const QString& value) { FLyricist = value; }
    const QString& Songwriter() const { return FSongwriter; }
    void SetSongwriter(const QString& value) { FSongwriter = value; }
    const QString& Conductor() const { return FConductor; }
    void SetConductor(const QString& value) { FConductor = value; }
    const QString& Orchestra() const { return FOrchestra; }
    void SetOrchestra(const QString& value) { FOrchestra = value; }
    const QString& OrgArtist() const { return FOrgArtist; }
    void SetOrgArtist(const QString& value) { FOrgArtist = value; }
    const QString& Subtitles() const { return FSubtitles; }
    void SetSubtitles(const QString& value) { FSubtitles = value; }
    const QString& AudioFilename() const { return FAudioFilename; }
    void SetAudioFilename(const QString& value) { FAudioFilename = value; }
    const QString& Custom17() const { return FCustom17; }
    void SetCustom17(const QString& value) { FCustom17 = value; }
    bool SplitArtists() const { return FSplitArtists; }
    void SetSplitArtists(bool value) { FSplitArtists = value; }
    // SplitArtists, Artist2 and ArtistSeparator are stored as given; no setter here splits Artist
    // or fills Artist2 from it.
    const QString& Artist2() const { return FArtist2; }
    void SetArtist2(const QString& value) { FArtist2 = value; }
    const QString& ArtistSeparator() const { return FArtistSeparator; }
    void SetArtistSeparator(const QString& value) { FArtistSeparator = value; }
    int DiscCount() const { return FDiscCount; }
    void SetDiscCount(int value) { FDiscCount = value; }
    // TotalDiscs and TotalTracks are flags held apart from the counts DiscCount and TrackCount;
    // setting a count leaves its flag as it was.
    bool TotalDiscs() const { return FTotalDiscs; }
    void SetTotalDiscs(bool value) { FTotalDiscs = value; }
    const QString& TotalSep() const { return FTotalSep; }
    void SetTotalSep(const QString& value) { FTotalSep = value; }
    bool Track2Digits() const { return FTrack2Digits; }
    void SetTrack2Digits(bool value) { FTrack2Digits = value; }
    bool TotalTracks() const { return FTotalTracks; }
    void SetTotalTracks(bool value) { FTotalTracks = value; }
    int TrackCount() const { return FTrackCount; }
    void SetTrackCount(int value) { FTrackCount = value; }
    bool SkipLookups() const { return FSkipLookups; }
    void SetSkipLookups(bool value) { FSkipLookups = value; }
    // As with the album's ErrorMsg, the message persists until the caller sets it again, because
    // no other member touches it.
    const QString& ErrorMsg() const { return FErrorMsg; }
    void SetErrorMsg(const QString& value) { FErrorMsg = value; }

private:
    int FTrackID = 0;
    int FAlbumID = 0;
    QString FTitle;
    QString FTitleSort;
    int FDiscNo = 0;
    QString FDiscNo_str;
    int FTrackNo = 0;
    QString FTrackNo_str;
    QString FArtistSort;
    QString FReleased;
    int FBPM = 0;
    QString FBPM_str;
    QString FNotes;
    QString FLyrics;
    QString FVersion;
    bool FLive = false;
    bool FInstrumental = false;
    bool FDemo = false;
    bool FBonus = false;
    bool FHidden = false;
    int FAudioBitRate = 0;
    int FLength = 0;
    QString FArtist;
    QString FGenre;
    QString FComposer;
    QString FComposerSort;
    QString FLyricist;
    QString FSongwriter;
    QString FConductor;
    QString FOrchestra;
    QString FOrgArtist;
    QString FSubtitles;
    QString FAudioFilename;
    QString FCustom17;
    bool FSplitArtists = false;
    QString FArtist2;
    QString FArtistSeparator;
    int FDiscCount = 0;
    bool FTotalDiscs = false;
    QString FTotalSep;
    bool FTrack2Digits = false;
    bool FTotalTracks = false;
    int FTrackCount = 0;
    bool FSkipLookups = false;
    QString FErrorMsg;
};
