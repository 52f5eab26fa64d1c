/*
 * Tests for playlist output. The encoding tests check that a list of lines becomes the same bytes
 * whether it is encoded whole or a line at a time, that each encoding writes its mark, and that
 * existing files are decoded by their mark. Later tests drive one TPlaylistOutput bound to a
 * RecordingReporter through a run: ResetCounters, OpenPlaylistFile or StartAlbumPlaylistFile,
 * AddTrackLine and CopyAudioFile for each track, then SavePlaylistFile and ReportPlaylistFile. The
 * reporter collects the result rows, log lines and questions that the tests compare. Loops that
 * reuse the fixture call ReleaseTrackList between runs so no lines carry over.
 */
#include "catalogue/ZEM_classes.h"
#include "playlist/PlaylistOutput.h"
#include "playlist/PlaylistWriter.h"
#include "tests/playlist/RecordingReporter.h"
#include "tests/support/TestEnv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace zemtest;


// Every encoding ends the line with CR LF. Only Utf8 and Unicode put a mark first. Ascii writes
// '?' for each character outside ASCII, and Ansi does the same for characters its code page lacks,
// such as the note sign.
TEST(Encodings, EachEncodingWritesItsMarkAndBytes) {
    // The text mixes plain ASCII, a Latin-1 letter, the euro sign, a note outside Latin-1 and a
    // '+', which UTF-7 has to escape (it is written as "+-").
    const QString text = QString::fromUtf8("Café € ♫ +x");
    const struct {
        TOutputEncoding encoding;
        QByteArray expected;
    } cases[] = {
        {TOutputEncoding::Ansi, QByteArray("Caf\xE9 \x80 ? +x\r\n")},
        {TOutputEncoding::Ascii, QByteArray("Caf? ? ? +x\r\n")},
        {TOutputEncoding::Unicode, QByteArray("\xFF\xFE" "C\0a\0f\0\xE9\0 \0\xAC\x20 \0\x6B\x26 \0+\0x\0\r\0\n\0", 28)},
        {TOutputEncoding::Utf7, QByteArray("Caf+AOk +IKw +Jms +-x\r\n")},
        {TOutputEncoding::Utf8, QByteArray("\xEF\xBB\xBF") + QString(text + "\r\n").toUtf8()},
    };
    // Unicode is UTF-16 little-endian. The 11 characters plus CR LF make 13 units, or 26 bytes,
    // and the two-byte mark brings that to 28. The size is passed to the QByteArray constructor
    // because the expected bytes hold zeros.
    for (const auto& c : cases)
        EXPECT_EQ(TPlaylistOutput::EncodePlaylist({text}, c.encoding), c.expected) << int(c.encoding);
}

// A list with no lines gets no line end at all. Ansi, having no mark, gives an empty array.
TEST(Encodings, EmptyListsKeepOnlyTheirMark) {
    EXPECT_EQ(TPlaylistOutput::EncodePlaylist({}, TOutputEncoding::Utf8), QByteArray("\xEF\xBB\xBF"));
    EXPECT_EQ(TPlaylistOutput::EncodePlaylist({}, TOutputEncoding::Ansi), QByteArray());
    EXPECT_EQ(TPlaylistOutput::EncodePlaylist({}, TOutputEncoding::Unicode), QByteArray("\xFF\xFE"));
}

// A long text is turned into UTF-8 in pieces: the bytes are those of one
// conversion wherever a character pair or a stray half of one falls.
TEST(Encodings, LongTextsGiveTheBytesOfOneConversion) {
    // The music symbol lies outside the BMP, so QString stores it as a high and a low half. The
    // 65535-unit fill puts whatever follows it at index 65535, where the cases below place the
    // piece border.
    const QString pair = QString::fromUtf8("\U0001F3B5");  // two UTF-16 units
    const QString fill(65535, QChar('a'));
    const QString cases[] = {
        fill + pair + "b",                       // the pair across the pieces' border
        fill + pair.left(1) + "x" + fill,        // a lone high half at the border
        fill + "a" + pair.right(1) + QString::fromUtf8("é€") + fill + fill,  // a lone low half, three pieces
        QString(),
    };
    // The empty string checks that no piece logic adds bytes. With no mark it must give nothing.
    for (const QString& text : cases) {
        // The reference is QString::toUtf8 of the whole string, so lone halves must come out
        // exactly as that single conversion renders them.
        EXPECT_EQ(EncodeText(text, TOutputEncoding::Utf8), text.toUtf8()) << text.size();
        // With the mark flag set, the three UTF-8 mark bytes come first and the text bytes are
        // unchanged.
        EXPECT_EQ(EncodeText(text, TOutputEncoding::Utf8, true), "\xEF\xBB\xBF" + text.toUtf8()) << text.size();
    }
}

// A plain list is encoded a line at a time: the bytes are those of its whole
// text in one conversion, in every encoding, with either line end, with and
// without a mark, wherever a character the encoding cannot hold, a stray
// half of a character pair or a UTF-7 shift falls.
TEST(Encodings, LinesGiveTheBytesOfTheWholeText) {
    const QString pair = QString::fromUtf8("\U0001F3B5");
    // Taking the halves apart lets the lists put unpaired surrogates at line starts, line ends and
    // alone on a line.
    const QChar high = pair.at(0), low = pair.at(1);
    // The lists cover no lines, empty lines, plain paths, text outside Latin-1 with pairs at
    // either end, lone halves, UTF-7 shift characters ('+', '-', '~', '\\'), and a 70000-unit line
    // ending in a high half whose low half starts the next line, with the line end between them.
    const QStringList lists[] = {
        {},
        {""},
        {"", "", ""},
        {"/Music/A/01 Song.mp3", "02 B.mp3"},
        {QString::fromUtf8("Café € ♫ Ölçü ſ 日本"), pair + "x", "x" + pair},
        {QString("a") + high, QString(low) + "b", QString("c") + high + "d" + low + low, QString(high), QString(low)},
        {QString::fromUtf8("a♫"), QString::fromUtf8("♫-"), QString::fromUtf8("♫+"), "+", "+-", "-", QString::fromUtf8("é"),
         "~\\!"},
        {QString(70000, QChar('a')) + high, QString(low) + QString(65535, QChar(0xE9)) + pair + "z"},
    };
    for (const QStringList& lines : lists) {
        for (const QString& lineEnd : {QStringLiteral("\r\n"), QStringLiteral("\n")}) {
            // LinesText joins the lines with the line end and gives the whole text. Encoding it in
            // one go is the reference for every combination below.
            const QString text = TM3uWriter::LinesText(lines, lineEnd);
            for (TOutputEncoding e : {TOutputEncoding::Ansi, TOutputEncoding::Ascii, TOutputEncoding::Unicode,
                                      TOutputEncoding::Utf7, TOutputEncoding::Utf8}) {
                for (bool mark : {false, true}) {
                    SCOPED_TRACE(testing::Message() << "encoding " << int(e) << " mark " << mark << " LF only "
                                                    << (lineEnd == "\n") << " first line "
                                                    << (lines.isEmpty() ? "" : lines.first().left(20).toStdString()));
                    // `whole` carries the mark when `mark` is set, so comparing with it checks the
                    // mark as well as the body.
                    const QByteArray whole = EncodeText(text, e, mark);
                    // EncodeLines must match the one-shot bytes exactly, so any state kept between
                    // lines (an open UTF-7 shift, a pending half of a pair) has to end the same
                    // way a single conversion ends it.
                    EXPECT_EQ(EncodeLines(lines, lineEnd, e, mark), whole);
                    // The encoder is built for one encoding and line end. Size(line) is the byte
                    // count of that line with its line end in that encoding.
                    const TLineEncoder encoder(e, lineEnd);
                    qsizetype size = mark ? ByteOrderMark(e).size() : 0;
                    // The mark's size plus each line's Size must equal the size of the whole
                    // encoding. For an empty list with the mark, that is just the mark's size (for
                    // example 3 for Utf8).
                    for (const QString& line : lines) size += encoder.Size(line);
                    EXPECT_EQ(size, whole.size());
                }
            }
        }
    }
}

// DecodeByMark chooses the decoder from the leading bytes: the UTF-8 mark, FF FE for UTF-16
// little-endian, or FE FF for big-endian. With no mark it uses the TMissingMark choice, here
// Windows-1252.
TEST(Encodings, ExistingFilesAreReadByTheirMark) {
    const QString expected = QString::fromUtf8("Ärzte\r\nb");
    EXPECT_EQ(DecodeByMark(QByteArray("\xEF\xBB\xBF") + expected.toUtf8(), TMissingMark::Windows1252), expected);
    EXPECT_EQ(DecodeByMark("\xFF\xFE" + EncodeText(expected, TOutputEncoding::Unicode), TMissingMark::Windows1252),
              expected);
    // Each UTF-16 unit is written high byte first to make a big-endian body after the FE FF mark.
    QByteArray bigEndian("\xFE\xFF");
    for (QChar c : expected)
        bigEndian.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));
    EXPECT_EQ(DecodeByMark(bigEndian, TMissingMark::Windows1252), expected);
    // Without a mark, the single Windows-1252 byte for 'Ä' decodes back to 'Ä'.
    EXPECT_EQ(DecodeByMark(QByteArray("\xC4rzte\r\nb"), TMissingMark::Windows1252), expected);
    // Here the fallback is not sniffed: the two UTF-8 bytes of 'Ä' become two Windows-1252
    // characters.
    EXPECT_EQ(DecodeByMark(expected.toUtf8(), TMissingMark::Windows1252), QString::fromUtf8("Ã„rzte\r\nb"))
        << "UTF-8 without a mark reads as Windows-1252";
    // SplitLines treats CR LF, a lone CR and a lone LF each as one line end.
    EXPECT_EQ(SplitLines("a\r\nb\rc\nd"), QStringList({"a", "b", "c", "d"}));
    // A line end at the very end of the text adds no empty last line, but the empty line between
    // two line ends is kept.
    EXPECT_EQ(SplitLines("a\r\n\r\n"), QStringList({"a", ""}));
}

// The output is checked by decoding it with the iconv program, so this test needs iconv on the
// PATH.
TEST(Encodings, Utf7DecodesBackWithTheSystemConverter) {
    const QString samples[] = {QString::fromUtf8("Hello, World!"), QString::fromUtf8("a+b-c~d\\e"),
                               QString::fromUtf8("Mötley Crüe – Dr. Feelgood/01 Kickstart.mp3"),
                               QString::fromUtf8("日本語 𝄞 music"), QString::fromUtf8("end with ü")};
    for (const QString& s : samples) {
        const QByteArray encoded = EncodeUtf7(s);
        QProcess iconv;
        iconv.start("iconv", {"-f", "UTF-7", "-t", "UTF-8"});
        ASSERT_TRUE(iconv.waitForStarted());
        iconv.write(encoded);
        // Closing the write channel gives iconv end of input. Without it iconv keeps waiting and
        // waitForFinished would time out.
        iconv.closeWriteChannel();
        ASSERT_TRUE(iconv.waitForFinished());
        EXPECT_EQ(QString::fromUtf8(iconv.readAllStandardOutput()), s) << encoded.constData();
        // UTF-7 output must be 7-bit: every byte is below 0x80.
        for (char c : encoded)
            EXPECT_LT(static_cast<unsigned char>(c), 0x80);
    }
}

namespace {

// Each test gets a fresh temporary folder. `reporter` is declared before `out`, so it is built
// first and already exists when `out` is constructed with a reference to it.
struct Output : ::testing::Test {
    // The output folder is not created here. Tests that need it existing call mkpath themselves.
    QString folder() const { return dir.path() + "/out"; }
    // Each audio file's content names its own relative path, so a copy's bytes show which source
    // it came from.
    QString audio(const QString& name) {
        const QString path = dir.path() + "/music/" + name;
        writeFile(path, "audio:" + name.toUtf8());
        return path;
    }
    QTemporaryDir dir;
    RecordingReporter reporter;
    TPlaylistOutput out{reporter};
};

}  // namespace

TEST_F(Output, SelectedFolderFileWithDuplicatesAndCopies) {
    QDir().mkpath(folder());
    out.SelectedFolder = folder();
    out.ResetCounters();
    // No list.m3u exists yet, so no question is asked and the run does not append.
    out.OpenPlaylistFile("mix.m3u");
    // ".m3u" is added even when the typed name already ends in it.
    EXPECT_EQ(out.M3UFileName, folder() + "/mix.m3u.m3u") << "an extension typed stays in the name";
    EXPECT_FALSE(out.AppendMode);
    EXPECT_TRUE(reporter.questions.isEmpty());

    // a and b differ only in the case of their file names. As bare names, both lines become "01
    // Song.mp3", which compare equal ignoring case.
    const QString a = audio("A/01 Song.mp3"), b = audio("B/01 SONG.mp3"), c = audio("B/02 Other.mp3");
    // A file already in the folder under c's name makes c count as already there.
    writeFile(folder() + "/02 Other.mp3", "already there");
    // A missing source still gets its line in the playlist; it only counts as not found for
    // copying.
    for (const QString& track : {a, b, c, dir.path() + "/music/missing.mp3"}) {
        out.AddTrackLine(TPlaylistOutput::TrackLine(track, true));
        out.CopyAudioFile(track);
    }
    out.SavePlaylistFile();
    out.ReportPlaylistFile(" audiofiles already in");

    // Encoding is left at its default, which the bytes show is UTF-8 with a mark and CR LF line
    // ends. The duplicate line from b is dropped.
    EXPECT_EQ(readFile(out.M3UFileName), QByteArray("\xEF\xBB\xBF" "01 Song.mp3\r\n02 Other.mp3\r\nmissing.mp3\r\n"));
    // Worked through the four tracks, going by the expected rows: a is added and copied; b is a
    // duplicate line, and its copy counts neither as copied nor as already in; c is added and
    // already there; the missing file is added and not found. That gives 3 added, 1 duplicate, 1
    // copied, 1 already in and 1 not found.
    EXPECT_EQ(out.TracksAdded, 3);
    EXPECT_EQ(out.DuplicateTracks, 1);
    EXPECT_EQ(out.FilesCopied, 1) << "a name differing only in case is already there; one already there; one missing";
    EXPECT_EQ(out.FilesNotFound, 1);
    EXPECT_EQ(readFile(folder() + "/01 Song.mp3"), QByteArray("audio:A/01 Song.mp3"));
    EXPECT_FALSE(QFileInfo::exists(folder() + "/01 SONG.mp3"));
    EXPECT_EQ(readFile(folder() + "/02 Other.mp3"), QByteArray("already there"));
    EXPECT_EQ(reporter.filesWritten, 1);
    // The rows come in this order: not found, already in, copied, and last the playlist row. The
    // not-found row has no folder.
    EXPECT_EQ(reporter.rows, (QVector<ResultRow>{
                                 {0, "audio", "1 audiofiles not found", ""},
                                 {0, "audio", "1 audiofiles already in", folder()},
                                 {0, "audio", "1 audiofiles copied to", folder()},
                                 {0, "m3u-file", "3 tracks created in", out.M3UFileName},
                             }));
}

// What is copied into the selected folder and how the summary counts it:
// names compare ignoring case, as on the host's file system; only regular
// files are copied; a source that is not there is never "already in".
TEST_F(Output, CopySummaryCountsEachSourceOnceAndNeverBelowZero) {
    const QString music = dir.path() + "/music";
    // Two sources whose paths differ only in case, one plain file, and a source under Sub used
    // only for its name.
    audio("Upper/X.mp3");
    audio("lower/x.MP3");
    audio("Song.mp3");
    audio("Sub/Present.mp3");
    // A folder whose name ends in .mp3, and below it a FIFO, check that only regular files count
    // as audio.
    QDir().mkpath(music + "/Folder.mp3/inside");
    writeFile(music + "/Folder.mp3/inside/deep.mp3", "deep");
    // The FIFO must be made, or the case that uses it would test a plain missing file.
    ASSERT_EQ(::mkfifo(QFile::encodeName(music + "/fifo.mp3").constData(), 0600), 0);
    const struct {
        const char* label;
        QStringList tracks;
        QStringList inFolder;  // files the folder holds before the run
        bool bareNames;
        QVector<ResultRow> rows;
        // The rows use "F" in place of the output folder, which is only known at run time.
        QStringList after;  // the folder's files afterwards
    } cases[] = {
        {"names differing in case are one file", {"Upper/X.mp3", "lower/x.MP3"}, {}, true,
         {{0, "audio", "1 audiofiles copied to", "F"}}, {"X.mp3"}},
        {"a file already there in another case", {"Song.mp3"}, {"SONG.MP3"}, true,
         {{0, "audio", "1 audiofiles already in", "F"}, {0, "audio", "0 audiofiles copied to", "F"}}, {"SONG.MP3"}},
        {"absolute lines of one name", {"Upper/X.mp3", "lower/x.MP3"}, {}, false,
         {{0, "audio", "1 audiofiles already in", "F"}, {0, "audio", "1 audiofiles copied to", "F"}}, {"X.mp3"}},
        {"sources that are not there", {"gone.mp3", "Gone/gone.mp3", "Song.mp3"}, {}, false,
         {{0, "audio", "2 audiofiles not found", ""}, {0, "audio", "1 audiofiles copied to", "F"}}, {"Song.mp3"}},
        {"a missing source whose name is there", {"Present.mp3"}, {"present.mp3"}, true,
         {{0, "audio", "1 audiofiles already in", "F"}, {0, "audio", "0 audiofiles copied to", "F"}}, {"present.mp3"}},
        {"a folder is no audio file", {"Folder.mp3"}, {}, true,
         {{0, "audio", "1 audiofiles not found", ""}, {0, "audio", "0 audiofiles copied to", "F"}}, {}},
        {"a FIFO is never opened", {"fifo.mp3", "Song.mp3"}, {}, true,
         {{0, "audio", "1 audiofiles not found", ""}, {0, "audio", "1 audiofiles copied to", "F"}}, {"Song.mp3"}},
    };
    // Each case starts from an empty output folder holding only its `inFolder` files, cleared
    // rows, reset counters and a newly opened list.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        for (const QString& name : c.inFolder) writeFile(folder() + "/" + name, "there");
        reporter.rows.clear();
        out.SelectedFolder = folder();
        out.ResetCounters();
        out.OpenPlaylistFile("list");
        for (const QString& track : c.tracks) {
            // With bareNames the line is just the file name; without it the line is the full
            // source path, so same-named sources from different folders are not duplicate lines.
            out.AddTrackLine(TPlaylistOutput::TrackLine(music + "/" + track, c.bareNames));
            out.CopyAudioFile(music + "/" + track);
        }
        out.ReportPlaylistFile(" audiofiles already in");
        QVector<ResultRow> expected = c.rows;
        // QString::replace changes every 'F' in the field. The folder fields in the cases are only
        // "F" or empty.
        for (ResultRow& row : expected) row.folderOrFile.replace("F", folder());
        // The playlist row always comes last and uses the run's own TracksAdded.
        expected.push_back({0, "m3u-file", QString("%1 tracks created in").arg(out.TracksAdded), out.M3UFileName});
        EXPECT_EQ(reporter.rows, expected);
        EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), c.after);
        // Releasing the list here keeps one case's lines from making the next case's lines into
        // duplicates.
        out.ReleaseTrackList();
    }
}

// Lines are compared with full case folding. A fold that only set bit 0x20 would turn '[' (0x5B)
// into '{' (0x7B) and '@' (0x40) into '`' (0x60); the last case shows these stay distinct, while
// letters still match.
TEST_F(Output, DuplicateLinesMatchIgnoringCaseInEveryScript) {
    const struct {
        const char* first;
        const char* second;
        bool duplicate;
    } cases[] = {
        {"/Music/A/01 Song.mp3", "/music/a/01 SONG.MP3", true},
        {"/Music/A/01 Song.mp3", "/Music/A/01 Song.mp4", false},
        {"/Musik/Ärzte/Lied.mp3", "/musik/äRZTE/lied.mp3", true},
        {"/Musik/Ärzte/Lied.mp3", "/musik/arzte/lied.mp3", false},
        {"/Music/K.mp3", "/Music/\u212A.mp3", true},  // the Kelvin sign folds to k
        {"/Music/[a]@`{z}.mp3", "/Music/[A]@`{Z}.mp3", true},
        {"/Music/[a]@`{z}.mp3", "/Music/{a}@`[z].mp3", false},
    };
    for (const auto& c : cases) {
        // Counters are reset and the list released so that each pair starts from an empty list and
        // a duplicate count of zero.
        out.ResetCounters();
        out.ReleaseTrackList();
        out.AddTrackLine(QString::fromUtf8(c.first));
        out.AddTrackLine(QString::fromUtf8(c.second));
        EXPECT_EQ(out.DuplicateTracks, c.duplicate ? 1 : 0) << c.first << " / " << c.second;
    }
}

// Lines kept as what differs from the line before come back whole, read in
// order or one by one: shared folders, text beyond Latin-1 (alone or after a
// Latin-1 part), stray halves of character pairs, empty lines, lines larger
// than a block and enough lines to fill several blocks.
TEST(LineList, GivesBackEveryLineAsItWasAdded) {
    const QString pair = QString::fromUtf8("\U0001F3B5");
    // The lines share long prefixes, repeat one another, are shorter than the line before, and
    // hold lone halves on either side of a line boundary, alongside a 1 MiB line and a longer one
    // that goes past Latin-1.
    QStringList expected = {
        "", "/Music/A/01.mp3", "/Music/A/02.mp3", "/Music/A/02.mp3", "/Music/A", "/Music/A/01.mp3x",
        QString::fromUtf8("/Music/Ärzte/01 Café.mp3"), QString::fromUtf8("/Music/Ärzte/02 ♫.mp3"),
        QString::fromUtf8("/Music/Ärzte/03 日本.mp3"), QString::fromUtf8("/Music/Ärzte/03 日本.mp3"),
        QString::fromUtf8("/Music/Ärzte/03 日本") + pair, QString::fromUtf8("/Music/Ärzte/03 日本") + pair.at(0),
        QString(pair.at(1)) + "x", "", "", "D:\\Music\\x.mp3",
        QString(1 << 20, QChar('a')), QString(1 << 20, QChar('a')) + QString(600000, QChar(0x263A)), "short",
    };
    // 60000 generated paths share artist and album prefixes, so many consecutive lines differ only
    // near their ends.
    for (int i = 0; i < 60000; ++i)
        expected << QString("/Music/Artist %1/Album %2/%3 Title.mp3").arg(i / 70).arg(i / 12).arg(i % 12);
    TLineList lines;
    for (const QString& line : expected) lines << line;
    ASSERT_EQ(lines.size(), expected.size());
    EXPECT_EQ(lines.toList(), expected);
    // ASSERT stops at the first wrong index, so one bad decode does not flood the output with
    // thousands of failures.
    for (qsizetype i = 0; i < expected.size(); ++i)
        ASSERT_EQ(lines.at(i), expected.at(i)) << i;
    // After clear, a line that extends the one before it must still be stored against its own
    // predecessor only.
    lines.clear();
    EXPECT_TRUE(lines.isEmpty());
    EXPECT_EQ(lines.toList(), QStringList());
    lines << QString::fromUtf8("é") << QString::fromUtf8("éa");
    EXPECT_EQ(lines.toList(), QStringList({QString::fromUtf8("é"), QString::fromUtf8("éa")}));
}

// The check keeps hashes, not lines: over many lines (its table grows
// several times) it finds what a set of the case-folded lines finds.
TEST(FoldedLineIndex, FindsWhatASetOfFoldedLinesFinds) {
    // The pieces include case pairs, the Kelvin sign, 'ß' beside "ss", and ASCII characters that
    // sit 0x20 apart. The reference set decides which of these fold together.
    const QStringList pieces = {"a", "A", "b", "B", QString::fromUtf8("ä"), QString::fromUtf8("Ä"), "k", "K",
                                QString::fromUtf8("\u212A"), QString::fromUtf8("ß"), "ss", "/", "[", "{", "@", "`"};
    TLineList lines;
    QSet<QString> reference;
    TFoldedLineIndex index;
    quint32 seed = 12345;
    // A fixed-seed linear congruential generator makes the same 20000 lines on every run. Taking
    // the value shifted right by 16 keeps its higher bits.
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    int duplicates = 0;
    for (int i = 0; i < 20000; ++i) {
        QString line = "/Music/";
        // Each line gets 2 to 6 pieces after the prefix, so many random lines collide under
        // folding.
        for (quint32 n = 2 + next() % 5; n > 0; --n) line += pieces.at(next() % pieces.size());
        const bool expected = !reference.contains(line.toCaseFolded());
        reference.insert(line.toCaseFolded());
        // insert takes the list and the index the line would get (lines.size()), and returns true
        // only for a line whose folded form is new.
        ASSERT_EQ(index.insert(lines, line, lines.size()), expected) << line.toStdString();
        // Only new lines join the list, which keeps list positions in step with what the index has
        // recorded.
        if (expected)
            lines << line;
        else
            ++duplicates;
    }
    EXPECT_EQ(index.size(), reference.size());
    // More than 1000 duplicates means the duplicate path was exercised, not just insertion.
    EXPECT_GT(duplicates, 1000);
    index.clear();
    // After clear the index holds nothing, so even a line it saw before counts as new.
    EXPECT_TRUE(index.insert(lines, lines.at(0), 0));
}

// A line names no file when looking its whole path up finds no regular
// file (a link followed): lines in the same folder, in folders met again,
// in folders that are files or missing, relative ones and odd ones; and a
// whole catalogue's lines, which are looked up on several threads.
TEST_F(Output, MissingLinesAreThoseWhosePathsNameNoRegularFile) {
    const QString music = dir.path() + "/music";
    for (const char* name : {"A/1.mp3", "A/3.mp3", "B/1.mp3", "F", "A/Ünï ♫.mp3"}) writeFile(music + "/" + name, "x");
    QDir().mkpath(music + "/B/sub.mp3");
    QDir().mkpath(folder() + "/sub");
    writeFile(folder() + "/here.mp3", "x");
    writeFile(folder() + "/sub/deeper.mp3", "x");
    ASSERT_TRUE(QFile::link(music + "/A/1.mp3", music + "/B/link.mp3"));
    ASSERT_TRUE(QFile::link(music + "/A/gone.mp3", music + "/B/dangling.mp3"));
    QStringList lines = {
        music + "/A/1.mp3", music + "/A/2.mp3", music + "/A/3.mp3", QString::fromUtf8("%1/A/Ünï ♫.mp3").arg(music),
        music + "/B/1.mp3", music + "/B/sub.mp3", music + "/B/link.mp3", music + "/B/dangling.mp3",
        music + "/A/4.mp3", music + "/A/1.mp3/", music + "/F/x.mp3", music + "/none/x.mp3", music + "/A/./1.mp3",
        music + "/B/../A/3.mp3", music + "/A/1.mp3" + QChar(0) + "/x.mp3", music + "/B" + QChar(0) + "/1.mp3", "/", "here.mp3", "sub/deeper.mp3",
        "sub/none.mp3", "../music/A/1.mp3", "none.mp3", "/" + QString(5000, QChar('a')) + "/x.mp3",
    };
    // Files exist for every 35th number: i*35 for i below 2000 runs from 0 to 69965, which gives
    // 2000 files, all below 70000.
    for (int i = 0; i < 2000; ++i) writeFile(QString("%1/C/%2.mp3").arg(music).arg(i * 35), "x");
    // Each number appears once as an absolute path and once relative to the output folder.
    // Relative lines resolve to the same C folder.
    for (int i = 0; i < 70000; ++i) lines << QString("%1/C/%2.mp3").arg(music).arg(i) << QString("../music/C/%1.mp3").arg(i);
    QStringList expected;
    for (const QString& line : lines) {
        // The reference resolves relative lines against the selected folder and counts a line as
        // present only when stat succeeds and the result is a regular file.
        const QString path = line.startsWith('/') ? line : folder() + "/" + line;
        struct stat st {};
        if (!(::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISREG(st.st_mode)))
            expected << "frmMain.ReportMissingLines - " + folder() + "/list.m3u: not found: " + line;
    }
    out.SelectedFolder = folder();
    out.OpenPlaylistFile("list");
    for (const QString& line : lines) out.AddTrackLine(line);
    out.ReportMissingLines();
    EXPECT_EQ(reporter.log, expected);
    // 12 of the hand-written lines name no regular file, and each of the 68000 missing numbers is
    // missed twice: 12 + 2 × 68000 = 136012.
    EXPECT_EQ(expected.size(), 12 + 2 * (70000 - 2000));
    ASSERT_EQ(reporter.rows.size(), 1);
    // There is exactly one summary row, with the total count of missing lines.
    EXPECT_EQ(reporter.rows.first().result, QString("%1 lines name no file on this computer").arg(expected.size()));
}

TEST_F(Output, CopiesFollowTheOrderTheyWereAskedInAndStartAfreshEachRun) {
    QDir().mkpath(folder());
    out.SelectedFolder = folder();
    out.ResetCounters();
    // More files than are queued at once; every name twice, from two folders.
    const int files = 700;
    for (int i = 0; i < files; ++i) {
        out.CopyAudioFile(audio(QString("first/%1.mp3").arg(i)));
        out.CopyAudioFile(audio(QString("second/%1.mp3").arg(i)));
    }
    // The checks read the folder only after ReleaseTrackList.
    out.ReleaseTrackList();
    // 700 names give 700 copies; the 700 sources from "second" are not copied.
    EXPECT_EQ(out.FilesCopied, files);
    EXPECT_EQ(readFile(folder() + "/0.mp3"), QByteArray("audio:first/0.mp3"));
    EXPECT_EQ(readFile(folder() + "/699.mp3"), QByteArray("audio:first/699.mp3"));

    // A file taken away between runs is copied again; the others are there.
    ASSERT_TRUE(QFile::remove(folder() + "/5.mp3"));
    // The new run resets the counters, so only the file restored in this run is counted.
    out.ResetCounters();
    for (int i : {4, 5, 6})
        out.CopyAudioFile(dir.path() + QString("/music/second/%1.mp3").arg(i));
    out.ReleaseTrackList();
    // 4 and 6 are still there from the first run, so only 5 is copied. It now holds the content
    // from "second", while 6 keeps its first-run content.
    EXPECT_EQ(out.FilesCopied, 1);
    EXPECT_EQ(readFile(folder() + "/5.mp3"), QByteArray("audio:second/5.mp3"));
    EXPECT_EQ(readFile(folder() + "/6.mp3"), QByteArray("audio:first/6.mp3"));
}

TEST_F(Output, AppendingKeepsOldLinesAndCountsDuplicates) {
    out.SelectedFolder = folder();
    // The old file has no mark, mixed line ends and one Windows-1252 byte, and it already holds
    // two lines that are equal ignoring case.
    writeFile(folder() + "/list.m3u", "X.mp3\r\nCaf\xE9.mp3\nX.MP3\r\n");
    out.ResetCounters();
    out.OpenPlaylistFile("list");
    // Opening an existing file asks one question with its path. The reporter's default answer
    // leads to append mode.
    ASSERT_EQ(reporter.questions, QStringList({folder() + "/list.m3u"}));
    ASSERT_TRUE(out.AppendMode);
    // Old lines are read back as they are, including the old duplicate pair.
    EXPECT_EQ(out.TrackList.toList(), QStringList({"X.mp3", QString::fromUtf8("Café.mp3"), "X.MP3"}));
    // "x.mp3" folds to the same line as the old "X.mp3", so it is a duplicate. "new.mp3" is the
    // one line appended.
    out.AddTrackLine("x.mp3");
    out.AddTrackLine("new.mp3");
    // Changing the encoding after opening re-encodes the whole file, old lines included, rather
    // than encoding only the new line.
    out.Encoding = TOutputEncoding::Unicode;
    out.SavePlaylistFile();
    // The caller's text, with its trailing space, shows up in the row exactly as passed.
    out.ReportPlaylistFile(" audiofiles already in ");
    EXPECT_EQ(readFile(out.M3UFileName), TPlaylistOutput::EncodePlaylist({"X.mp3", QString::fromUtf8("Café.mp3"), "X.MP3", "new.mp3"},
                                                                          TOutputEncoding::Unicode));
    // Appending reports duplicates, the lines appended and the new total of 4 (three old lines
    // plus one new), where a new file reports "tracks created in".
    EXPECT_EQ(reporter.rows, (QVector<ResultRow>{
                                 {0, "audio", "1 audiofiles already in ", folder()},
                                 {0, "audio", "0 audiofiles copied to", folder()},
                                 {0, "m3u-file", "1 duplicate tracks", out.M3UFileName},
                                 {0, "m3u-file", "1 tracks appended to", out.M3UFileName},
                                 {0, "", " now containing 4 tracks", ""},
                             }));
}

// A file without a mark is read as UTF-8 only when all of it is valid UTF-8. Otherwise the whole
// file is read as Windows-1252, including when a multi-byte character is cut short.
TEST_F(Output, AppendingReadsAFileWithoutMarkAsUtf8WhenItIsUtf8) {
    const QString unicode = QString::fromUtf8("Ünï/Crüe – ♫.mp3");
    const struct {
        const char* label;
        QByteArray old;
        QStringList lines;
    } cases[] = {
        {"UTF-8 without a mark", unicode.toUtf8() + "\r\nplain.mp3\r\n", {unicode, "plain.mp3"}},
        {"Windows-1252", "Caf\xE9 \x80.mp3\n", {QString::fromUtf8("Café €.mp3")}},
        {"ASCII", "a.mp3\r\n", {"a.mp3"}},
        {"UTF-8 cut inside a character", QByteArray("\xC3\x9C") + "n\xC3.mp3\n", {QString::fromUtf8("Ãœn\u00C3.mp3")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        out.SelectedFolder = folder();
        writeFile(folder() + "/list.m3u", c.old);
        out.ResetCounters();
        out.OpenPlaylistFile("list");
        ASSERT_TRUE(out.AppendMode);
        EXPECT_EQ(out.TrackList.toList(), c.lines);
        out.AddTrackLine("new.mp3");
        out.Encoding = TOutputEncoding::Utf8;
        out.SavePlaylistFile();
        // Saving writes the decoded old lines and the new one in UTF-8 with a mark, so after this
        // a file without a mark is no longer without one.
        EXPECT_EQ(readFile(out.M3UFileName), TPlaylistOutput::EncodePlaylist(c.lines + QStringList{"new.mp3"},
                                                                              TOutputEncoding::Utf8));
        out.ReleaseTrackList();
    }
}

TEST_F(Output, OverwriteReplacesTheOldFile) {
    out.SelectedFolder = folder();
    writeFile(folder() + "/list.m3u", "old.mp3\r\n");
    // Answering not to append gives overwrite: nothing is read from the old file.
    reporter.answerAppend = false;
    out.Encoding = TOutputEncoding::Ansi;
    out.OpenPlaylistFile("list");
    EXPECT_FALSE(out.AppendMode);
    EXPECT_TRUE(out.TrackList.isEmpty());
    out.SavePlaylistFile();
    // Ansi writes no mark, and the track list is empty, so the replaced file has zero bytes.
    EXPECT_EQ(readFile(folder() + "/list.m3u"), QByteArray());
}

// '/' in the title becomes '_' while ':' stays. A trailing separator on the folder is not doubled,
// and a folder written with backslashes is joined with a backslash.
TEST_F(Output, AlbumFilesAreNamedAfterTheTitleInTheAlbumFolder) {
    TAlbumItem album;
    album.SetTitle("AC/DC: Live");
    out.StartAlbumPlaylistFile(album, dir.path() + "/Rock");
    EXPECT_EQ(out.M3UFileName, dir.path() + "/Rock/AC_DC: Live.m3u");
    out.StartAlbumPlaylistFile(album, dir.path() + "/Rock/");
    EXPECT_EQ(out.M3UFileName, dir.path() + "/Rock/AC_DC: Live.m3u");
    out.StartAlbumPlaylistFile(album, "D:\\Music");
    EXPECT_EQ(out.M3UFileName, "D:\\Music\\AC_DC: Live.m3u");
}

TEST_F(Output, FilesThatCannotBeWrittenAreReportedAndLeaveNothingBehind) {
    const QString cwdBefore = QDir::currentPath();
    // The working folder is moved into the temporary folder so that any file written by a relative
    // path would show up in the check below.
    QDir::setCurrent(dir.path());
    TAlbumItem album;
    album.SetTitle("T");
    // The second folder, in Windows form, is not an absolute path on this host, yet nothing may be
    // written relative to the working folder.
    for (const QString& folder : {dir.path() + "/no/such/folder", QString("D:\\Music\\Album")}) {
        out.StartAlbumPlaylistFile(album, folder);
        out.AddTrackLine("01.mp3");
        try {
            out.SavePlaylistFile();
            ADD_FAILURE() << "saved into " << folder.toStdString();
        } catch (const PlaylistFileError& e) {
            EXPECT_EQ(e.path(), out.M3UFileName);
            EXPECT_FALSE(e.reason().isEmpty());
        }
    }
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList())
        << "nothing written into the working folder";
    EXPECT_EQ(reporter.filesWritten, 0);
    // The working folder is set back so later tests resolve relative paths as before.
    QDir::setCurrent(cwdBefore);
}


// A file that lacks albums or playlists that could not be read would lose
// them for good: an existing file keeps its lines, and nothing is made of
// nothing; a new file holds what was read.
TEST_F(Output, AFileLackingWhatCouldNotBeReadNeverReplacesOneOrIsMadeEmpty) {
    const struct {
        const char* label;
        bool exists;
        QStringList lines;
        // MarkUnread is given the kind of item that could not be read. Its text appears in the
        // error row.
        const char* unread;  // nullptr: everything was read
        bool written;
        const char* row;
    } cases[] = {
        {"an existing file, some albums unread", true, {"/m/a.mp3"}, "albums", false,
         "Kept as it was: not all its albums could be read"},
        {"an existing file, nothing read", true, {}, "playlists", false,
         "Kept as it was: not all its playlists could be read"},
        {"a new file, nothing read", false, {}, "albums", false, "Not written: not all its albums could be read"},
        {"a new file, some albums read", false, {"/m/a.mp3"}, "albums", true, nullptr},
        {"an existing file, everything read", true, {"/m/a.mp3"}, nullptr, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QDir(folder()).removeRecursively();
        QDir().mkpath(folder());
        const QString file = folder() + "/list.m3u";
        // The old content "old\r\n" is what must survive when the file is kept.
        if (c.exists)
            writeFile(file, "old\r\n");
        reporter.rows.clear();
        reporter.answerAppend = false;
        out.SelectedFolder = folder();
        out.ResetCounters();
        out.OpenPlaylistFile("list");
        for (const QString& line : c.lines) out.AddTrackLine(line);
        if (c.unread)
            out.MarkUnread(c.unread);
        // SavePlaylistFile returns whether the file was written. It returns false both when an
        // existing file is kept and when a new one would have been empty.
        EXPECT_EQ(out.SavePlaylistFile(), c.written);
        out.ReportPlaylistFile(" audiofiles already in");
        // Written files are UTF-8 with a mark and CR LF after each line. "(none)" stands for no
        // file at all.
        const QByteArray expected = c.written ? "\xEF\xBB\xBF" + c.lines.join("\r\n").toUtf8() + "\r\n"
                                    : c.exists  ? QByteArray("old\r\n")
                                                : QByteArray("(none)");
        EXPECT_EQ(QFileInfo::exists(file) ? readFile(file) : QByteArray("(none)"), expected);
        // The created row appears exactly when the file was written. The error rows use level 1.
        EXPECT_EQ(reporter.rows.contains(ResultRow{0, "m3u-file", QString("%1 tracks created in").arg(c.lines.size()), file}),
                  c.written);
        if (c.row) {
            EXPECT_TRUE(reporter.rows.contains(ResultRow{1, "Error", c.row, file}));
        }
        out.ReleaseTrackList();
    }
}

// A copy that fails (here on a file-size limit, as on a full disk) is an
// error with its reason, is not counted "already in", and leaves nothing
// under the copy's name.
TEST_F(Output, ACopyThatFailsIsAnErrorAndLeavesNoPartOfItself) {
    const QString small = audio("A/small.mp3");
    const QString large = dir.path() + "/music/A/large.mp3";
    // large is 256 KiB, four times the 64 KiB limit set below, so its copy must fail partway
    // through.
    writeFile(large, QByteArray(256 * 1024, 'x'));
    QDir().mkpath(folder());
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // With SIGXFSZ ignored, a write past the limit fails with an error instead of killing the test
    // process.
    const auto oldSignal = ::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old;
    limit.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limit), 0);
    out.SelectedFolder = folder();
    out.ResetCounters();
    out.OpenPlaylistFile("list");
    for (const QString& track : {large, small}) {
        out.AddTrackLine(TPlaylistOutput::TrackLine(track, true));
        out.CopyAudioFile(track);
    }
    out.ReportPlaylistFile(" audiofiles already in");
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldSignal);
    EXPECT_EQ(reporter.rows, (QVector<ResultRow>{
                                 {1, "Error", "1 audiofiles not copied: File too large", folder()},
                                 {0, "audio", "1 audiofiles copied to", folder()},
                                 {0, "m3u-file", "2 tracks created in", out.M3UFileName},
                             }));
    // Hidden entries are listed too, so a leftover partial or temporary copy would show.
    EXPECT_EQ(QDir(folder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList({"small.mp3"}));
    // The log holds one failure line naming the source and the system's reason.
    EXPECT_TRUE(reporter.log.filter("Failed to copy " + large + ": File too large").size() == 1);
    out.ReleaseTrackList();
}

// A playlist's name is a file name in its folder, whatever is typed or the
// catalogue holds; a profile's name rules hold for the designed names too;
// the cover is named beside its playlist.
TEST(PlaylistNames, NamesStayInTheirFolderAndFollowTheProfilesRules) {
    // Each '/' or '\\' becomes '_', so a typed name cannot climb out of its folder. A name that is
    // exactly ".." becomes "__", while ".." inside a longer name is kept once no separator
    // remains.
    EXPECT_EQ(TPlaylistOutput::TypedFileName("../x"), ".._x");
    EXPECT_EQ(TPlaylistOutput::TypedFileName("..\\..\\x"), ".._.._x");
    EXPECT_EQ(TPlaylistOutput::TypedFileName(".."), "__");
    EXPECT_EQ(TPlaylistOutput::TypedFileName("mix.m3u"), "mix.m3u");

    TPlaylistChoices designed;
    TPlaylistChoices car;
    // The car profile folds to ASCII and applies Windows name rules; `designed` keeps its
    // defaults.
    car.AsciiFold = true;
    car.WindowsSafeNames = true;
    const struct {
        QString title;
        QString designedName;
        QString carName;
    } cases[] = {
        {"<tag>&amp;]]>", "<tag>&amp;]]>.m3u", "_tag_&amp;]]_.m3u"},
        {"trail. . .", "trail. . ..m3u", "trail.m3u"},
        {QString::fromUtf8("Motörhead: \x01No Sleep"), QString::fromUtf8("Motörhead: \x01No Sleep.m3u"), "Motorhead_ _No Sleep.m3u"},
        {"x\\..\\..\\y", "x\\..\\..\\y.m3u", "x_.._.._y.m3u"},
    };
    for (const auto& c : cases) {
        const QString safe = TPlaylistOutput::SafeFileName(c.title);
        EXPECT_EQ(TPlaylistOutput::PlaylistFileName(designed, safe, c.title), c.designedName);
        EXPECT_EQ(TPlaylistOutput::PlaylistFileName(car, safe, c.title), c.carName);
    }
    // The cover takes the playlist's path and base name, backslashes included, and the image's
    // extension in lower case. The image's own base name is not used.
    EXPECT_EQ(TPlaylistOutput::CoverFileName("/out/x\\..\\..\\y.m3u8", "/data/AlbumImage(3).PNG"), "/out/x\\..\\..\\y.png");
    EXPECT_EQ(TPlaylistOutput::CoverFileName("D:\\Music\\Album.m3u8", "/data/a.jpg"), "D:\\Music\\Album.jpg");
}
